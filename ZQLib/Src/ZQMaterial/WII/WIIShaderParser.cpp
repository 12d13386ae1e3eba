// The shader-script reader: the file through the engine's file interface, the document through TinyXML-2, and one
// handler per element setting the TEV state of the active pass or stage.
#include "ZQMaterial/WIIShaderParser.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"

#include <tinyxml2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using tinyxml2::XMLElement;

namespace
{
// Names a script may carry: the asset names' length.
constexpr size_t kMaxScriptName = 31;

uint8_t Low8(uint32_t Value)
{
    return static_cast<uint8_t>(Value & 0xFFu);
}

GXBool Bool8(uint32_t Value)
{
    return static_cast<GXBool>(Low8(Value));
}
} // namespace

bool ZQMaterial_IsScriptName(const char* pName)
{
    if (pName == nullptr || pName[0] == 0)
        return false;
    const size_t length = std::strlen(pName);
    if (length > kMaxScriptName || std::strstr(pName, "..") != nullptr)
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = pName[i];
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                             c == '-' || c == '.';
        if (!allowed)
            return false;
    }
    return true;
}

// ---- The context -------------------------------------------------------------------------------------------------

tWIIShader::tTEVPass* tWIIShaderParser::tContext::GetPass() const
{
    return pShader != nullptr && Pass >= 0 ? pShader->GetPass(Pass) : nullptr;
}

tTEV::tStage* tWIIShaderParser::tContext::GetTEVStage() const
{
    tWIIShader::tTEVPass* pActive = GetPass();
    if (pActive == nullptr || TEVStage < 0 || StagePass != Pass || TEVStage >= pActive->TEV.GetNumStages())
        return nullptr;
    return pActive->TEV.GetStage(TEVStage);
}

tTEV::tIndirectStage* tWIIShaderParser::tContext::GetIndTexStage() const
{
    tWIIShader::tTEVPass* pActive = GetPass();
    if (pActive == nullptr || IndTexStage < 0 || StagePass != Pass ||
        IndTexStage >= pActive->TEV.GetNumIndirectStages())
        return nullptr;
    return pActive->TEV.GetIndirectStage(IndTexStage);
}

// ---- Life --------------------------------------------------------------------------------------------------------

tWIIShaderParser::tWIIShaderParser()
{
    BindFunctions();
    BindConstants();
}

tWIIShaderParser::~tWIIShaderParser()
{
    m_FunctionBindings.clear();
    m_ConstantBindings.clear();
}

void tWIIShaderParser::Install()
{
    tWIIShader::SetScriptReader(ReadScript);
}

bool tWIIShaderParser::ReadScript(const char* pName, tWIIShader& rShader)
{
    tWIIShaderParser parser;
    return parser.Parse(pName, &rShader, 1);
}

void tWIIShaderParser::BindFunctions()
{
    m_FunctionBindings["WiiShader"] = &tWIIShaderParser::ParseWiiShader;
    m_FunctionBindings["Pass"] = &tWIIShaderParser::ParsePass;
    m_FunctionBindings["CullMode"] = &tWIIShaderParser::ParseCullMode;
    m_FunctionBindings["AlphaCompare"] = &tWIIShaderParser::ParseAlphaCompare;
    m_FunctionBindings["AlphaUpdate"] = &tWIIShaderParser::ParseAlphaUpdate;
    m_FunctionBindings["ColorUpdate"] = &tWIIShaderParser::ParseColorUpdate;
    m_FunctionBindings["BlendMode"] = &tWIIShaderParser::ParseBlendMode;
    m_FunctionBindings["DstAlpha"] = &tWIIShaderParser::ParseDstAlpha;
    m_FunctionBindings["ZMode"] = &tWIIShaderParser::ParseZMode;
    m_FunctionBindings["Texture"] = &tWIIShaderParser::ParseTexture;
    m_FunctionBindings["KColor"] = &tWIIShaderParser::ParseKColor;
    m_FunctionBindings["TexCoord"] = &tWIIShaderParser::ParseTexCoord;
    m_FunctionBindings["TevStage"] = &tWIIShaderParser::ParseTevStage;
    m_FunctionBindings["IndTexMtx"] = &tWIIShaderParser::ParseIndTexMtx;
    m_FunctionBindings["IndTexStage"] = &tWIIShaderParser::ParseIndTexStage;
    m_FunctionBindings["TevOrder"] = &tWIIShaderParser::ParseTevOrder;
    m_FunctionBindings["TevOp"] = &tWIIShaderParser::ParseTevOp;
    m_FunctionBindings["TevColorIn"] = &tWIIShaderParser::ParseTevColorIn;
    m_FunctionBindings["TevAlphaIn"] = &tWIIShaderParser::ParseTevAlphaIn;
    m_FunctionBindings["TevColorOp"] = &tWIIShaderParser::ParseTevColorOp;
    m_FunctionBindings["TevAlphaOp"] = &tWIIShaderParser::ParseTevAlphaOp;
    m_FunctionBindings["TevKColorSel"] = &tWIIShaderParser::ParseTevKColorSel;
    m_FunctionBindings["TevKAlphaSel"] = &tWIIShaderParser::ParseTevKAlphaSel;
    m_FunctionBindings["IndTexOrder"] = &tWIIShaderParser::ParseIndTexOrder;
    m_FunctionBindings["IndTexCoordScale"] = &tWIIShaderParser::ParseIndTexCoordScale;
    m_FunctionBindings["TevIndirect"] = &tWIIShaderParser::ParseTevIndirect;
    m_FunctionBindings["TexMtx"] = &tWIIShaderParser::ParseTexMtx;
    m_FunctionBindings["SpecularMtx"] = &tWIIShaderParser::ParseSpecularMtx;
    m_FunctionBindings["ReflectionMtx"] = &tWIIShaderParser::ParseReflectionMtx;
    m_FunctionBindings["SwapTable"] = &tWIIShaderParser::ParseSwapTable;
    m_FunctionBindings["SwapMode"] = &tWIIShaderParser::ParseSwapMode;
}

// ---- The walk ----------------------------------------------------------------------------------------------------

bool tWIIShaderParser::Parse(const char* pName, tWIIShader* pShader, unsigned long reserveSize)
{
    ZQASSERT(pShader != nullptr, "8QJX; Invalid shader");
    ZQASSERT(pName != nullptr, "8^; Invalid filename (NULL)");
    if (pShader == nullptr || pName == nullptr)
        return false;

    const int32_t reserve = reserveSize == 0 ? 1 : (reserveSize > 64 ? 64 : static_cast<int32_t>(reserveSize));
    pShader->ResetPasses(reserve);
    tContext context{pShader, static_cast<uint32_t>(reserve), -1, -1, -1, -1, this};

    if (!ZQMaterial_IsScriptName(pName))
    {
        ZQASSERTF(false, ("7QJX; Shader script name '%.40s' refused: a script is a plain name inside MShader/", pName));
        return false;
    }
    char path[tFileSystem::MAX_PATH];
    void* pBuffer = nullptr;
    std::snprintf(path, sizeof path, "MShader/MS%s%s", pName, ".tev");
    long size = ZQFile_ReadAll(path, tZODov::NORMAL, &pBuffer, 1);
    if (pBuffer == nullptr)
    {
        std::snprintf(path, sizeof path, "MShader/%s%s", pName, ".tev");
        size = ZQFile_ReadAll(path, tZODov::NORMAL, &pBuffer, 1);
    }
    if (pBuffer == nullptr)
    {
        ZQASSERTF(false, ("6QJX;Error loading file '%s'", path));
        return false;
    }

    tinyxml2::XMLDocument document;
    // Errors of the reader are not looked at: whatever elements it delivered are walked.
    document.Parse(static_cast<const char*>(pBuffer), static_cast<size_t>(size < 0 ? 0 : size));
    tZODov::Release(pBuffer);
    XMLElement* pRoot = document.FirstChildElement();
    return pRoot == nullptr || RecurseParse(&context, pRoot);
}

bool tWIIShaderParser::RecurseParse(tContext* pContext, XMLElement* pElement)
{
    bool ok = true;
    for (XMLElement* p = pElement; p != nullptr && ok; p = p->NextSiblingElement())
    {
        bool handled = true;
        const auto found = m_FunctionBindings.find(p->Name());
        if (found != m_FunctionBindings.end())
            handled = (this->*(found->second))(p, pContext);
        bool children = true;
        if (XMLElement* pChild = p->FirstChildElement())
            children = RecurseParse(pContext, pChild);
        ok = handled && children;
    }
    return ok;
}

// ---- Attributes --------------------------------------------------------------------------------------------------

uint32_t tWIIShaderParser::LookUpConstant(const char* pName)
{
    // A name the table lacks reads as 0 and is remembered as such.
    return m_ConstantBindings[pName != nullptr ? pName : ""];
}

uint32_t tWIIShaderParser::ReadConstant(XMLElement* pElement, const char* pAttribute)
{
    const char* pText = pElement->Attribute(pAttribute);
    ZQASSERTF(pText != nullptr, ("8QJX; %s variable not set: corrupt script file?", pAttribute));
    if (pText == nullptr)
        return 0;
    return LookUpConstant(pText);
}

int32_t tWIIShaderParser::ReadInteger(XMLElement* pElement, const char* pAttribute)
{
    const char* pText = pElement->Attribute(pAttribute);
    ZQASSERTF(pText != nullptr, ("8QJX; %s variable not set: corrupt script file?", pAttribute));
    if (pText == nullptr)
        return 0;
    // Leading sign, digits up to the first other character; text without a number reads as 0, and a number past
    // the 32-bit range as the nearest end of it.
    const long value = std::strtol(pText, nullptr, 10);
    return static_cast<int32_t>(value < INT32_MIN ? INT32_MIN : (value > INT32_MAX ? INT32_MAX : value));
}

float tWIIShaderParser::ReadFloat(XMLElement* pElement, const char* pAttribute)
{
    const char* pText = pElement->Attribute(pAttribute);
    ZQASSERTF(pText != nullptr, ("8QJX; %s variable not set: corrupt script file?", pAttribute));
    if (pText == nullptr)
        return 0.0f;
    return std::strtof(pText, nullptr);
}

uint32_t tWIIShaderParser::ReadColour(XMLElement* pElement, const char* pAttribute)
{
    const char* pText = pElement->Attribute(pAttribute);
    ZQASSERTF(pText != nullptr, ("8QJX; %s variable not set: corrupt script file?", pAttribute));
    unsigned int rgb[3] = {0, 0, 0};
    if (pText != nullptr)
        std::sscanf(pText, "%2x%2x%2x", &rgb[0], &rgb[1], &rgb[2]);
    return ((rgb[0] & 0xFFu) << 24) | ((rgb[1] & 0xFFu) << 16) | ((rgb[2] & 0xFFu) << 8) | 0xFFu;
}

// ---- Context checks ----------------------------------------------------------------------------------------------

bool tWIIShaderParser::CheckElement(XMLElement* pElement, tContext* pContext)
{
    ZQASSERT(pElement != nullptr, "8QJX; Xml element is NULL");
    ZQASSERT(pContext != nullptr, "8QJX; pContext is NULL");
    return pElement != nullptr && pContext != nullptr;
}

bool tWIIShaderParser::NeedPass(XMLElement* pElement, tContext* pContext)
{
    if (!CheckElement(pElement, pContext))
        return false;
    const bool pass = pContext->GetPass() != nullptr;
    ZQASSERT(pass, "8QJX; No active TEV pass");
    return pass;
}

bool tWIIShaderParser::NeedTEVStage(XMLElement* pElement, tContext* pContext)
{
    if (!NeedPass(pElement, pContext))
        return false;
    const bool stage = pContext->GetTEVStage() != nullptr;
    ZQASSERT(stage, "8QJX; No active TEV stage");
    const bool indirect = pContext->GetIndTexStage() != nullptr;
    ZQASSERT(!indirect, "8QJX; Indirect Texture stage cannot be active");
    return stage && !indirect;
}

bool tWIIShaderParser::NeedIndTexStage(XMLElement* pElement, tContext* pContext)
{
    if (!NeedPass(pElement, pContext))
        return false;
    const bool stage = pContext->GetTEVStage() != nullptr;
    ZQASSERT(!stage, "8QJX; TEV stage cannot be active");
    const bool indirect = pContext->GetIndTexStage() != nullptr;
    ZQASSERT(indirect, "8QJX; No active Indirect Texture stage");
    return !stage && indirect;
}

// ---- Structure ---------------------------------------------------------------------------------------------------

bool tWIIShaderParser::ParseWiiShader(XMLElement* pElement, tContext* pContext)
{
    if (!CheckElement(pElement, pContext))
        return true;
    ZQASSERT(pContext->Pass < 0, "8QJX; TEV is not NULL");
    ZQASSERT(pContext->TEVStage < 0, "8QJX; pTEVStage is not NULL");
    ZQASSERT(pContext->IndTexStage < 0, "8QJX; pIndTexStage is not NULL");
    ZQASSERT(pContext->pShader->GetNumPasses() == 0, "8QJX; pShader->nPasses should be 0");
    return true;
}

bool tWIIShaderParser::ParsePass(XMLElement* pElement, tContext* pContext)
{
    if (!CheckElement(pElement, pContext))
        return true;
    tWIIShader* pShader = pContext->pShader;
    if (pShader->AddPass() == nullptr)
    {
        ZQASSERT(false, "8QJX; No memory for another TEV pass");
        return true;
    }
    pContext->nAllocatedTEVs = static_cast<uint32_t>(pShader->GetNumAllocatedPasses());
    pContext->Pass = static_cast<int32_t>(pShader->GetNumPasses() - 1);
    return true;
}

bool tWIIShaderParser::ParseCullMode(XMLElement* pElement, tContext* pContext)
{
    if (!CheckElement(pElement, pContext))
        return true;
    const uint32_t mode = ReadConstant(pElement, "mode");
    // CULL_ALL draws nothing on the console; a script that asks for it gets both sides.
    pContext->pShader->SetCullMode(static_cast<tZQMaterial::tCullMode>(mode == 0xFFFFFFFFu ? 0 : mode));
    return true;
}

bool tWIIShaderParser::ParseTevStage(XMLElement* pElement, tContext* pContext)
{
    if (!NeedPass(pElement, pContext))
        return true;
    tTEV& rTEV = pContext->GetPass()->TEV;
    // A pass whose stages are all taken has no active stage: what would set the next one is skipped.
    pContext->TEVStage = rTEV.AddStage() != nullptr ? rTEV.GetNumStages() - 1 : -1;
    pContext->IndTexStage = -1;
    pContext->StagePass = pContext->Pass;
    return true;
}

bool tWIIShaderParser::ParseIndTexStage(XMLElement* pElement, tContext* pContext)
{
    if (!NeedPass(pElement, pContext))
        return true;
    tTEV& rTEV = pContext->GetPass()->TEV;
    pContext->IndTexStage = rTEV.AddIndirectStage() != nullptr ? rTEV.GetNumIndirectStages() - 1 : -1;
    pContext->TEVStage = -1;
    pContext->StagePass = pContext->Pass;
    return true;
}

// ---- Pass state --------------------------------------------------------------------------------------------------

bool tWIIShaderParser::ParseAlphaCompare(XMLElement* pElement, tContext* pContext)
{
    if (!NeedPass(pElement, pContext))
        return true;
    const uint32_t comp0 = ReadConstant(pElement, "comp0");
    const uint8_t ref0 = Low8(static_cast<uint32_t>(ReadInteger(pElement, "ref0")));
    const uint32_t op = ReadConstant(pElement, "op");
    const uint32_t comp1 = ReadConstant(pElement, "comp1");
    const uint8_t ref1 = Low8(static_cast<uint32_t>(ReadInteger(pElement, "ref1")));
    pContext->GetPass()->TEV.SetAlphaCompare(static_cast<GXCompare>(comp0), ref0, static_cast<GXAlphaOp>(op),
                                             static_cast<GXCompare>(comp1), ref1);
    return true;
}

bool tWIIShaderParser::ParseAlphaUpdate(XMLElement* pElement, tContext* pContext)
{
    if (!NeedPass(pElement, pContext))
        return true;
    pContext->GetPass()->TEV.SetAlphaUpdate(Bool8(ReadConstant(pElement, "update_enable")));
    return true;
}

bool tWIIShaderParser::ParseColorUpdate(XMLElement* pElement, tContext* pContext)
{
    if (!NeedPass(pElement, pContext))
        return true;
    pContext->GetPass()->TEV.SetColourUpdate(Bool8(ReadConstant(pElement, "update_enable")));
    return true;
}

bool tWIIShaderParser::ParseBlendMode(XMLElement* pElement, tContext* pContext)
{
    if (!NeedPass(pElement, pContext))
        return true;
    const uint32_t type = ReadConstant(pElement, "type");
    const uint32_t src = ReadConstant(pElement, "src_factor");
    const uint32_t dst = ReadConstant(pElement, "dst_factor");
    const uint32_t op = ReadConstant(pElement, "op");
    pContext->GetPass()->TEV.SetBlendMode(static_cast<GXBlendMode>(type), static_cast<GXBlendFactor>(src),
                                          static_cast<GXBlendFactor>(dst), static_cast<GXLogicOp>(op));
    return true;
}

bool tWIIShaderParser::ParseDstAlpha(XMLElement* pElement, tContext* pContext)
{
    if (!NeedPass(pElement, pContext))
        return true;
    const GXBool enable = Bool8(ReadConstant(pElement, "enable"));
    const uint8_t alpha = Low8(static_cast<uint32_t>(ReadInteger(pElement, "alpha")));
    pContext->GetPass()->TEV.SetDstAlpha(enable, alpha);
    return true;
}

bool tWIIShaderParser::ParseZMode(XMLElement* pElement, tContext* pContext)
{
    if (!NeedPass(pElement, pContext))
        return true;
    const GXBool compare = Bool8(ReadConstant(pElement, "compare_enable"));
    const uint32_t func = ReadConstant(pElement, "func");
    const GXBool update = Bool8(ReadConstant(pElement, "update_enable"));
    pContext->GetPass()->TEV.SetZMode(compare, static_cast<GXCompare>(func), update);
    return true;
}

bool tWIIShaderParser::ParseTexture(XMLElement* pElement, tContext* pContext)
{
    if (!NeedPass(pElement, pContext))
        return true;
    tWIIShader::tTEVPass* pPass = pContext->GetPass();
    const uint32_t source = ReadConstant(pElement, "src");
    // A pass binds at most as many textures as a TEV set-up holds; the entry table has no room past them.
    if (pPass->nTextures >= tTEV::MAX_TEXTURES)
    {
        ZQASSERTF(false, ("7QJX; More than %d Texture elements in a pass", static_cast<int>(tTEV::MAX_TEXTURES)));
        return true;
    }
    // Any value is recorded: the material binds the default texture for one that names no map slot.
    pPass->TextureIndex[pPass->nTextures++] = static_cast<int32_t>(source);
    return true;
}

bool tWIIShaderParser::ParseKColor(XMLElement* pElement, tContext* pContext)
{
    if (!NeedPass(pElement, pContext))
        return true;
    const uint32_t colour = ReadColour(pElement, "colour");
    const GXColor c{static_cast<uint8_t>(colour >> 24), static_cast<uint8_t>(colour >> 16),
                    static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)};
    // Past the fourth register the colour is dropped.
    pContext->GetPass()->TEV.AddKonstant32(c, nullptr, nullptr, false);
    return true;
}

bool tWIIShaderParser::ParseTexCoord(XMLElement* pElement, tContext* pContext)
{
    if (!NeedPass(pElement, pContext))
        return true;
    const uint32_t func = ReadConstant(pElement, "func");
    const uint32_t source = ReadConstant(pElement, "src_param");
    const uint32_t mtx = ReadConstant(pElement, "mtx");
    const GXBool normalise = Bool8(ReadConstant(pElement, "normalize"));
    const uint32_t postMtx = ReadConstant(pElement, "postmtx");
    pContext->GetPass()->TEV.AddTexCoordGen(static_cast<GXTexGenType>(func), static_cast<GXTexGenSrc>(source), mtx,
                                            normalise, postMtx);
    return true;
}

bool tWIIShaderParser::ParseIndTexMtx(XMLElement* pElement, tContext* pContext)
{
    if (!NeedPass(pElement, pContext))
        return true;
    static const char* const kNames[2][3] = {{"m0_0", "m0_1", "m0_2"}, {"m1_0", "m1_1", "m1_2"}};
    float matrix[2][3];
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            matrix[r][c] = ReadFloat(pElement, kNames[r][c]);
    const int8_t scale = static_cast<int8_t>(Low8(static_cast<uint32_t>(ReadInteger(pElement, "scale"))));
    if (tTEV::tIndirectMatrix* pMatrix = pContext->GetPass()->TEV.AddIndirectMatrix())
        pMatrix->SetParams(matrix, scale);
    return true;
}

bool tWIIShaderParser::ParseTexMtx(XMLElement* pElement, tContext* pContext)
{
    if (!NeedPass(pElement, pContext))
        return true;
    static const char* const kNames[3][4] = {
        {"m0_0", "m0_1", "m0_2", "m0_3"}, {"m1_0", "m1_1", "m1_2", "m1_3"}, {"m2_0", "m2_1", "m2_2", "m2_3"}};
    float matrix[3][4];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            matrix[r][c] = ReadFloat(pElement, kNames[r][c]);
    const uint32_t id = ReadConstant(pElement, "mtxID");
    const uint32_t type = ReadConstant(pElement, "type");
    // Loaded into the graphics processor now; the pass records nothing of it.
    tTEV::SetTextureMtx(id, static_cast<GXTexMtxType>(type), matrix);
    return true;
}

bool tWIIShaderParser::ParseSpecularMtx(XMLElement* pElement, tContext* pContext)
{
    if (!NeedPass(pElement, pContext))
        return true;
    pContext->GetPass()->TEV.SetSpecularShader(ReadConstant(pElement, "mtxID"));
    return true;
}

bool tWIIShaderParser::ParseReflectionMtx(XMLElement* pElement, tContext* pContext)
{
    if (!NeedPass(pElement, pContext))
        return true;
    pContext->GetPass()->TEV.SetReflectionShader(ReadConstant(pElement, "mtxID"));
    return true;
}

bool tWIIShaderParser::ParseSwapTable(XMLElement* pElement, tContext* pContext)
{
    if (!NeedPass(pElement, pContext))
        return true;
    const uint32_t red = ReadConstant(pElement, "red");
    const uint32_t green = ReadConstant(pElement, "green");
    const uint32_t blue = ReadConstant(pElement, "blue");
    const uint32_t alpha = ReadConstant(pElement, "alpha");
    pContext->GetPass()->TEV.AddSwapTable(static_cast<GXTevColorChan>(red), static_cast<GXTevColorChan>(green),
                                          static_cast<GXTevColorChan>(blue), static_cast<GXTevColorChan>(alpha));
    return true;
}

// ---- TEV stage state ---------------------------------------------------------------------------------------------

bool tWIIShaderParser::ParseTevOrder(XMLElement* pElement, tContext* pContext)
{
    if (!NeedTEVStage(pElement, pContext))
        return true;
    const uint32_t coord = ReadConstant(pElement, "coord");
    const uint32_t map = ReadConstant(pElement, "map");
    const uint32_t colour = ReadConstant(pElement, "color");
    pContext->GetTEVStage()->SetTevOrder(static_cast<GXTexCoordID>(coord), static_cast<GXTexMapID>(map),
                                         static_cast<GXChannelID>(colour));
    return true;
}

bool tWIIShaderParser::ParseTevOp(XMLElement* pElement, tContext* pContext)
{
    if (!NeedTEVStage(pElement, pContext))
        return true;
    pContext->GetTEVStage()->SetTevOp(static_cast<GXTevMode>(ReadConstant(pElement, "mode")));
    return true;
}

bool tWIIShaderParser::ParseTevColorIn(XMLElement* pElement, tContext* pContext)
{
    if (!NeedTEVStage(pElement, pContext))
        return true;
    const uint32_t a = ReadConstant(pElement, "a");
    const uint32_t b = ReadConstant(pElement, "b");
    const uint32_t c = ReadConstant(pElement, "c");
    const uint32_t d = ReadConstant(pElement, "d");
    pContext->GetTEVStage()->SetTevColorIn(static_cast<GXTevColorArg>(a), static_cast<GXTevColorArg>(b),
                                           static_cast<GXTevColorArg>(c), static_cast<GXTevColorArg>(d));
    return true;
}

bool tWIIShaderParser::ParseTevAlphaIn(XMLElement* pElement, tContext* pContext)
{
    if (!NeedTEVStage(pElement, pContext))
        return true;
    const uint32_t a = ReadConstant(pElement, "a");
    const uint32_t b = ReadConstant(pElement, "b");
    const uint32_t c = ReadConstant(pElement, "c");
    const uint32_t d = ReadConstant(pElement, "d");
    pContext->GetTEVStage()->SetTevAlphaIn(static_cast<GXTevAlphaArg>(a), static_cast<GXTevAlphaArg>(b),
                                           static_cast<GXTevAlphaArg>(c), static_cast<GXTevAlphaArg>(d));
    return true;
}

bool tWIIShaderParser::ParseTevColorOp(XMLElement* pElement, tContext* pContext)
{
    if (!NeedTEVStage(pElement, pContext))
        return true;
    const uint32_t op = ReadConstant(pElement, "op");
    const uint32_t bias = ReadConstant(pElement, "bias");
    const uint32_t scale = ReadConstant(pElement, "scale");
    const GXBool clamp = Bool8(ReadConstant(pElement, "clamp"));
    const uint32_t out = ReadConstant(pElement, "out");
    pContext->GetTEVStage()->SetTevColorOp(static_cast<GXTevOp>(op), static_cast<GXTevBias>(bias),
                                           static_cast<GXTevScale>(scale), clamp, static_cast<GXTevRegID>(out));
    return true;
}

bool tWIIShaderParser::ParseTevAlphaOp(XMLElement* pElement, tContext* pContext)
{
    if (!NeedTEVStage(pElement, pContext))
        return true;
    const uint32_t op = ReadConstant(pElement, "op");
    const uint32_t bias = ReadConstant(pElement, "bias");
    const uint32_t scale = ReadConstant(pElement, "scale");
    const GXBool clamp = Bool8(ReadConstant(pElement, "clamp"));
    const uint32_t out = ReadConstant(pElement, "out");
    pContext->GetTEVStage()->SetTevAlphaOp(static_cast<GXTevOp>(op), static_cast<GXTevBias>(bias),
                                           static_cast<GXTevScale>(scale), clamp, static_cast<GXTevRegID>(out));
    return true;
}

bool tWIIShaderParser::ParseTevKColorSel(XMLElement* pElement, tContext* pContext)
{
    if (!NeedTEVStage(pElement, pContext))
        return true;
    pContext->GetTEVStage()->SetTevKColorSel(static_cast<GXTevKColorSel>(ReadConstant(pElement, "sel")));
    return true;
}

bool tWIIShaderParser::ParseTevKAlphaSel(XMLElement* pElement, tContext* pContext)
{
    if (!NeedTEVStage(pElement, pContext))
        return true;
    pContext->GetTEVStage()->SetTevKAlphaSel(static_cast<GXTevKAlphaSel>(ReadConstant(pElement, "sel")));
    return true;
}

bool tWIIShaderParser::ParseSwapMode(XMLElement* pElement, tContext* pContext)
{
    if (!NeedTEVStage(pElement, pContext))
        return true;
    const uint32_t ras = ReadConstant(pElement, "ras_sel");
    const uint32_t tex = ReadConstant(pElement, "tex_sel");
    tTEV::tStage* pStage = pContext->GetTEVStage();
    pStage->SetColorSwapTableID(static_cast<GXTevSwapSel>(ras));
    pStage->SetTextureSwapTableID(static_cast<GXTevSwapSel>(tex));
    return true;
}

// ---- Indirect stage state ----------------------------------------------------------------------------------------

bool tWIIShaderParser::ParseIndTexOrder(XMLElement* pElement, tContext* pContext)
{
    if (!NeedIndTexStage(pElement, pContext))
        return true;
    const uint32_t coord = ReadConstant(pElement, "tex_coord");
    const uint32_t map = ReadConstant(pElement, "tex_map");
    pContext->GetIndTexStage()->SetIndTexOrder(static_cast<GXTexCoordID>(coord), static_cast<GXTexMapID>(map));
    return true;
}

bool tWIIShaderParser::ParseIndTexCoordScale(XMLElement* pElement, tContext* pContext)
{
    if (!NeedIndTexStage(pElement, pContext))
        return true;
    const uint32_t s = ReadConstant(pElement, "scale_s");
    const uint32_t t = ReadConstant(pElement, "scale_t");
    pContext->GetIndTexStage()->SetIndTexCoordScale(static_cast<GXIndTexScale>(s), static_cast<GXIndTexScale>(t));
    return true;
}

bool tWIIShaderParser::ParseTevIndirect(XMLElement* pElement, tContext* pContext)
{
    if (!NeedIndTexStage(pElement, pContext))
        return true;
    const uint32_t stage = ReadConstant(pElement, "tev_stage");
    const uint32_t format = ReadConstant(pElement, "format");
    const uint32_t bias = ReadConstant(pElement, "bias_sel");
    const uint32_t mtx = ReadConstant(pElement, "mtx");
    const uint32_t wrapS = ReadConstant(pElement, "wrap_s");
    const uint32_t wrapT = ReadConstant(pElement, "wrap_t");
    const GXBool addPrev = Bool8(ReadConstant(pElement, "add_prev"));
    const GXBool lod = Bool8(ReadConstant(pElement, "utc_lod"));
    const uint32_t alpha = ReadConstant(pElement, "alpha_sel");
    pContext->GetIndTexStage()->SetTevIndirect(static_cast<GXTevStageID>(stage), static_cast<GXIndTexFormat>(format),
                                               static_cast<GXIndTexBiasSel>(bias), static_cast<GXIndTexMtxID>(mtx),
                                               static_cast<GXIndTexWrap>(wrapS), static_cast<GXIndTexWrap>(wrapT),
                                               addPrev, lod, static_cast<GXIndTexAlphaSel>(alpha));
    return true;
}
