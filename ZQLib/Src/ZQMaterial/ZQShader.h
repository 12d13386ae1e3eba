// Shader assets ('SHDR', "Shader"): how one effect of a material becomes TEV state. The name alone chooses the
// form: one of the 13 built-in kinds ("UNTEXTURED", "TEXTURED", "BUMP"..., any case), whose TEV program is fixed
// here and appended effect by effect to the pass a material builds (AddToTEV); or a scripted shader (any other
// name), whose complete passes come from a shader script when the asset is made and are copied whole into a
// material (CopyTEVs). A shader has no record data of its own: everything is built by the constructor.
//
// The built-in kinds are made in the group "//Corvane" by Initialise; scripted shaders are made by name when an
// effect first names them and live while referenced. The script reader is installed by the shader-script module
// (SetScriptReader); without one, a scripted shader holds no passes and a material that uses it gets none.
#pragma once

#include "ZQ3D/TEV.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQAsset/ZQAssetTypeIDs.h"
#include "ZQMaterial/WIIMaterial.h"

#include <cstdint>

class tZQShader : public tZQAsset
{
  public:
    static uint32_t TypeID() { return ZQAssetTypeID::Shader; }
    // The shader of that name in the current group (or the group its path names), with a reference for the
    // caller; with Create a missing one is made.
    static tZQShader* Find(const char* pName, bool Create);

    explicit tZQShader(const char* pName) : tZQAsset(pName) {}
    // Complete when constructed: finalised at once.
    bool EndLoad(bool) override { return true; }
};

class tWIIShader : public tZQShader
{
  public:
    enum tShaderID : int32_t
    {
        SHADER_UNTEXTURED = 0,
        SHADER_TEXTUREDQ = 1,
        SHADER_TEXTURED = 2,
        SHADER_REFLECTION = 3,
        SHADER_REFLECTIONMASK = 4,
        SHADER_BUMP = 5,
        SHADER_DUALPASS = 6,
        SHADER_TRIPASS = 7,
        SHADER_QUADPASS = 8,
        SHADER_SELFILLUMINATION = 9,
        SHADER_DEPTHSHADER = 10,
        SHADER_SPECULARMASK = 11,
        SHADER_SPECULARMASKDUP = 12,
        NUM_BUILT_IN = 13,
        SHADER_SCRIPTED = 14,
    };

    // One scripted pass: its complete TEV set-up (textures not bound) and the texture entries that bind them when a
    // material takes it: entry k becomes texture map k; 0 to 7 a map of the material's effect, 8 the specular
    // lookup, -1 none.
    struct tTEVPass
    {
        static constexpr int32_t MAX_TEXTURE_ENTRIES = 8;
        static constexpr int32_t TEXTURE_SPECULAR = 8;
        static constexpr int32_t TEXTURE_NONE = -1;

        tTEVPass();
        tTEV TEV;
        int32_t nTextures;
        int32_t TextureIndex[MAX_TEXTURE_ENTRIES];
    };

    // Fills a scripted shader's passes from the script of that (lower-case) name; false when there is none.
    using tScriptReader = bool (*)(const char* pName, tWIIShader& rShader);

    class tType : public tZQAsset::tType
    {
      public:
        tType() : tZQAsset::tType(TypeID(), "Shader") {}
        tZQAsset* DoCreate(const char* pName) override;
    };

    // Registers the shader type and makes the 13 built-in kinds in "//Corvane" (the current group is kept).
    static void Initialise();
    static tType& GetAssetType();
    // The index of the built-in kind of that name, ignoring case, or SHADER_SCRIPTED.
    static long GetShaderID(const char* pName);
    static const char* GetBuiltInName(long ID);
    // The shader-script module's reader; null: none.
    static void SetScriptReader(tScriptReader pReader);

    explicit tWIIShader(const char* pName);
    ~tWIIShader() override;

    const tZQAsset::tType* GetType() const override;
    void Reset() override {}
    long DoGetSize() override { return static_cast<long>(sizeof(tWIIShader)); }

    long GetShaderID() const { return m_ShaderID; }
    long GetNumStagesReqd() const { return m_nStagesReqd; }
    long GetNumIndirectStagesReqd() const { return m_nIndStagesReqd; }
    long GetNumTexturesReqd() const { return m_nTexturesReqd; }
    long GetNumTexGensReqd() const { return m_nTexGensReqd; }
    bool IsSpecular() const { return m_ShaderID == SHADER_SPECULARMASK || m_ShaderID == SHADER_SPECULARMASKDUP; }
    bool IsUntextured() const { return m_ShaderID == SHADER_UNTEXTURED; }
    // A scripted shader: its pass array exists, even with no pass in it.
    bool IsScripted() const { return m_pPass != nullptr; }

    // Appends this kind's program for one effect; BaseTexCoord counts the model's UV sets that earlier effects of
    // the same block read, and is read and advanced. False when the kind cannot be added.
    bool AddToTEV(tTEV* pTEV, tWIIMaterial::tEffect* pEffect, long& BaseTexCoord);
    // Gives the material one TEV block per scripted pass, its textures bound from the material's first effect.
    bool CopyTEVs(tWIIMaterial* pMaterial);

    // ---- What the script reader fills ----
    long GetNumPasses() const { return m_nPasses; }
    tTEVPass* GetPass(long i) const { return i >= 0 && i < m_nPasses ? &m_pPass[i] : nullptr; }
    // Opens the next pass (a reset TEV set-up, no texture entries), growing the array by one when it is full;
    // null when it cannot be claimed.
    tTEVPass* AddPass();
    // Drops every pass and claims a fresh array of Reserve passes (at least 1).
    bool ResetPasses(int32_t Reserve);
    int32_t GetNumAllocatedPasses() const { return m_nAllocatedPasses; }
    tZQMaterial::tCullMode GetCullMode() const { return m_CullMode; }
    void SetCullMode(tZQMaterial::tCullMode Mode) { m_CullMode = Mode; }

  private:
    bool AddReflectionMask(tTEV* pTEV, tWIIMaterial::tEffect* pEffect, long& BaseTexCoord);
    bool AddBump(tTEV* pTEV, tWIIMaterial::tEffect* pEffect, long& BaseTexCoord);
    bool AddSpecularMask(tTEV* pTEV, tWIIMaterial::tEffect* pEffect, long& BaseTexCoord);
    bool ClaimPassArray(int32_t Count);

    int32_t m_ShaderID;
    int32_t m_nStagesReqd;
    int32_t m_nIndStagesReqd;
    int32_t m_nTexturesReqd;
    int32_t m_nTexGensReqd;
    int32_t m_nPasses;
    tTEVPass* m_pPass;
    int32_t m_nAllocatedPasses;
    tZQMaterial::tCullMode m_CullMode;
};
