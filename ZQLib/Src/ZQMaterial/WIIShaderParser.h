// Shader scripts: the ".tev" files of "MShader/" that describe a scripted shader's complete TEV set-up as XML, one
// or more Pass elements each with its blend, depth, alpha and write state, texture entries, konstant colours,
// tex-coord generators, TEV and indirect stages, matrices and swap tables. tWIIShaderParser reads one script into
// the passes of one tWIIShader: the file comes through the engine's file interface into the engine heap, TinyXML-2
// parses it from that buffer, and the elements are walked in document order, one handler per element name.
//
// Elements are dispatched by name wherever they stand; what an element acts on is the context at the moment it is
// reached: the active pass (opened by Pass), the active TEV stage (TevStage) or indirect stage (IndTexStage) of
// that pass. An element whose context is missing is reported and skipped in both builds; an element name the
// parser does not know is skipped and its children are still walked. Values that select a graphics setting are
// written as names of the constant table (BindConstants); a name the table lacks reads as 0.
//
// Script names come from data (a material's name after '$', a shader name after "ms"): only names that stay inside
// "MShader/" are read (ZQMaterial_IsScriptName). A parser is made for one shader, on the thread that makes it.
#pragma once

#include "ZQMaterial/ZQShader.h"

#include <cstdint>
#include <map>
#include <string>

namespace tinyxml2
{
class XMLElement;
}

// True for a name that may follow "MShader/" (and "MShader/MS"): 1 to 31 characters of letters, digits, '_', '-'
// and '.', with no "..". Anything else could leave the folder or name a path of another file system.
bool ZQMaterial_IsScriptName(const char* pName);

class tWIIShaderParser
{
  public:
    // The state of one parse. The active stages are kept as indices into the active pass, never as addresses: the
    // pass array moves when a Pass element grows it, and a stage of an earlier pass is no stage of the active one.
    struct tContext
    {
        tWIIShader* pShader;
        uint32_t nAllocatedTEVs;
        int32_t Pass;        // the active pass, -1 before the first Pass element
        int32_t TEVStage;    // the active TEV stage of the pass StagePass, or -1
        int32_t IndTexStage; // the active indirect stage of the pass StagePass, or -1
        int32_t StagePass;
        tWIIShaderParser* pParser;

        tWIIShader::tTEVPass* GetPass() const;
        tTEV::tStage* GetTEVStage() const;
        tTEV::tIndirectStage* GetIndTexStage() const;
    };

    using tElementHandler = bool (tWIIShaderParser::*)(tinyxml2::XMLElement* pElement, tContext* pContext);

    tWIIShaderParser();
    ~tWIIShaderParser();
    tWIIShaderParser(const tWIIShaderParser&) = delete;
    tWIIShaderParser& operator=(const tWIIShaderParser&) = delete;

    // The shader script reader that tWIIShader calls for every scripted shader it makes.
    static void Install();
    static bool ReadScript(const char* pName, tWIIShader& rShader);

    // Reads "MShader/MS<name>.tev", or failing that "MShader/<name>.tev", into the shader's passes (a fresh array
    // of reserveSize passes, at least 1). False only when neither file can be read (or the name is refused); a
    // script with faults yields the passes it opened.
    bool Parse(const char* pName, tWIIShader* pShader, unsigned long reserveSize);
    // Handles the element, then its children, then each following sibling in the same way, stopping after the
    // first whose handler or descendants failed.
    bool RecurseParse(tContext* pContext, tinyxml2::XMLElement* pElement);

    // The number of names in the tables (the constant table grows by each unknown name looked up).
    size_t GetNumElementNames() const { return m_FunctionBindings.size(); }
    size_t GetNumConstantNames() const { return m_ConstantBindings.size(); }
    // The value of a constant name; 0 (and entered with 0) for a name the table lacks.
    uint32_t LookUpConstant(const char* pName);

    // Attribute readers; a missing attribute is reported and reads as 0.
    uint32_t ReadConstant(tinyxml2::XMLElement* pElement, const char* pAttribute);
    int32_t ReadInteger(tinyxml2::XMLElement* pElement, const char* pAttribute);
    float ReadFloat(tinyxml2::XMLElement* pElement, const char* pAttribute);
    // "RRGGBB" in hexadecimal; fields that cannot be read are 0; alpha is always 255.
    uint32_t ReadColour(tinyxml2::XMLElement* pElement, const char* pAttribute);

  private:
    void BindFunctions();
    void BindConstants();

    // The context checks of the element table: an active pass; an active TEV stage; an active indirect stage.
    static bool CheckElement(tinyxml2::XMLElement* pElement, tContext* pContext);
    static bool NeedPass(tinyxml2::XMLElement* pElement, tContext* pContext);
    static bool NeedTEVStage(tinyxml2::XMLElement* pElement, tContext* pContext);
    static bool NeedIndTexStage(tinyxml2::XMLElement* pElement, tContext* pContext);

    bool ParseWiiShader(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParsePass(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseCullMode(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseAlphaCompare(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseAlphaUpdate(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseColorUpdate(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseBlendMode(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseDstAlpha(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseZMode(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseTexture(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseKColor(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseTexCoord(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseTevStage(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseIndTexMtx(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseIndTexStage(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseTevOrder(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseTevOp(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseTevColorIn(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseTevAlphaIn(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseTevColorOp(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseTevAlphaOp(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseTevKColorSel(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseTevKAlphaSel(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseIndTexOrder(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseIndTexCoordScale(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseTevIndirect(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseTexMtx(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseSpecularMtx(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseReflectionMtx(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseSwapTable(tinyxml2::XMLElement* pElement, tContext* pContext);
    bool ParseSwapMode(tinyxml2::XMLElement* pElement, tContext* pContext);

    std::map<std::string, tElementHandler> m_FunctionBindings;
    std::map<std::string, uint32_t> m_ConstantBindings;
};
