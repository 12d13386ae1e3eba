// The console's material: at load end the effect chunks become TEV passes (one tTEV per drawing pass), either
// effect by effect from the built-in shader kinds, or, for a scripted material, by merging every effect into one
// and copying the passes of a shader script. Drawing a pass (ApplyPass) sends its TEV set-up with the model's
// alpha, shadow stages, colour channels, cull mode and texture matrices; Render draws every pass as a 2D quad.
//
// A material is scripted when its name holds a '$' (the script is named by the text after it), or when its first
// effect's shader name begins with "ms" and "MShader/<shader name>.tev" exists (the script is named by the rest of
// the shader name). The passes are built once and kept in MEM1.
//
// Main thread only, like the TEV state it sends.
#pragma once

#include "Platform/GX/GX.h"
#include "ZQMaterial/ZQMaterial.h"

#include <cstdint>

class tTEV;
class tWIIModel;
class tWIIBitmap;

class tWIIMaterial : public tZQMaterial
{
  public:
    // The texture matrices of the UV transforms: entry i serves transform i.
    static constexpr int32_t MAX_UV_TRANSFORMS = 5;
    static const uint32_t s_TexMtxTable[MAX_UV_TRANSFORMS];

    class tEffect : public tZQMaterial::tEffect
    {
      public:
        class tType : public tZQAsset::tChunk::tType
        {
          public:
            tType() : tZQAsset::tChunk::tType(tZQMaterial::tEffect::TypeID(), "Effect") {}
            tZQAsset::tChunk* DoCreate(int32_t LocalID, tZQAsset& rParent) override;
        };

        tEffect(int32_t UniqueID, tZQAsset& rParent) : tZQMaterial::tEffect(UniqueID, rParent) {}

        // With reference flag 1 the counterpart is made without linking it to this chunk.
        unsigned long StartReference(tZQAsset& rNew, tZQAsset& rFrom, unsigned long Flags) override;
        // Also the shader, the map count and every map, each with a reference of its own.
        bool EndReference(tZQAsset& rNew, unsigned long Flags, tZQAsset::tChunk* pRefChunk) override;
        const tZQAsset::tChunk::tType* GetType() const override;
        // Version 1: the shader name, the maps, 8 blends, 16 streams and 8 reserved words. Maps past the eighth are
        // reported and dropped; a chunk whose counts do not fit its bytes is refused. A chunk of another version is
        // reported and read no further: load end leaves it out of the material.
        bool Load(tZQAssetFile& File, long Size, long Version) override;
        bool IsOfUnknownVersion() const { return m_bUnknownVersion; }
        long Update(tZQMaterial* pMaterial, tZQBitmap& rCurrent, tZQBitmap& rNew) override;
        tZQBitmap* Update(tZQMaterial* pMaterial, long Index, tZQBitmap& rNew) override;
        // Drops the old map's reference and takes one on the new bitmap.
        void SetBitmap(long Map, tZQBitmap* pBitmap) override;
        void SetBlend(long Map, tBlend Type, float Value) override;
        void SetStream(long Stream, long ID, long Type);

        // Appends this effect to the block when the shader's needs fit in what the block has left.
        bool AddToTEV(tTEV* pTEV, long& BaseTexCoord);
        // The first DATA_UV stream's position in the stream list, or -1 (the list ends at DATA_END or 16 entries).
        long FindStream(long Type) const;

        static tType& GetChunkType();

      private:
        bool m_bUnknownVersion = false;
    };

    class tType : public tZQMaterial::tType
    {
      public:
        // Registers the effect chunk type and the asset type with the pool.
        tType();
        tZQAsset* DoCreate(const char* pName) override;
    };

    // Registers the material type ('MTRL') with its effect chunk type; later calls do nothing.
    static void Initialise();
    static tType& GetAssetType();

    explicit tWIIMaterial(const char* pName);
    ~tWIIMaterial() override;

    // ---- The asset slots ----
    void Reset() override;
    long DoGetSize() override;
    bool EndLoad(bool ErrorOccured) override;
    const tZQAsset::tType* GetType() const override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    bool EndReference(tZQAsset& rFromAsset, unsigned long Flags, bool ErrorOccured) override;

    // ---- The material's slots ----
    // Sets konstant register Reg (Size 1 or 4) or loads a matrix (Size 8 or 12) in pass EffectNum at once; no copy
    // is kept.
    void SetConstantData(long Unit, long Reg, void* pValues, long Type, unsigned long Size, bool bStatic,
                         long EffectNum) override;
    // The same with the register 12 lower, so that shader scripts name the konstant selections K0 to K3.
    void SetMShaderConstant(long Unit, long Reg, void* pValues, long Type, unsigned long Size, bool bStatic,
                            long EffectNum) override;
    void ApplyConstantData() override {}
    tEffect* GetEffect(long nEffect) override;
    void Render(float X, float Y, float Width, float Height) override;
    // Stores both and programs pass 0's alpha compare; the reference is the low byte for functions 1 to 6.
    void SetAlphaTest(unsigned long AlphaRef, unsigned long AlphaFunc) override;
    void SetBlendMode(long BlendMode) override;
    // The first reflection stage of pass 0 reads the first UV set through the identity instead.
    void ConvertReflectionToDiffuse(long) override;
    bool SetTransformUV(bool bEnable, const tZQBitmap* const* ppBitmaps, long NumBitmaps,
                        bool bUseVertexPositions) override;

    // ---- Passes ----
    long GetNumPasses() const { return m_WII.nTEVs; }
    // Pass i, or null (reported) outside 0 to GetNumPasses() - 1.
    tTEV* GetPass(long i) const;
    long GetLoadedBlendType() const { return m_LoadedBlendType; }
    bool GetOverrideAlpha() const { return m_bOverrideAlpha; }
    void SetOverrideAlpha(bool bOverride) { m_bOverrideAlpha = bOverride; }
    long GetMaterialAlpha() const { return m_MaterialAlpha; }

    // Sets the hardware for pass iPass: the model's alpha, the pass's TEV set-up, the shadow stages of the model's
    // lights (a shadow receiver drawn without depth bias), the colour channels, cull mode and texture matrices.
    void ApplyPass(long iPass, long BiasZ, tWIIModel* pModel, msmatrix* pModelView, bool ShadowReceiver);
    // The cull table's mode for the cull mode, mirrored when m_bReverseCullMode is set.
    void ApplyCullMode() const;
    // Loads the UV transforms' matrices.
    void ApplyTextureMatrix();
    // A model alpha below 255 makes the material transparent and blends pass 0 by it; 255 restores what was loaded.
    void ApplyModelAlpha(tWIIModel* pModel);
    // The material colour a pass gives: the diffuse colour for an untextured first effect or a model with an
    // instance colour, else white; with ApplyBlend and the alpha override, scaled by the first effect's blend value.
    void GetDiffuseColour(const tTEV* pTEV, tWIIModel* pModel, GXColor& rDiffuse, bool ApplyBlend);
    // Programs a block's blending from a material blend type (BLEND_MODULATE and unknown types change nothing).
    static void SetBlendMode(tTEV* pTEV, tBlend BlendType);

    // ---- Building steps of load end ----
    // Run-time creation's AddEffect stays visible beside the building step of the same name.
    using tZQMaterial::AddEffect;
    // Appends the effect to pTEV, or to the pass after it when it does not fit.
    void AddEffect(tEffect* pEffect, tTEV* pTEV, long& BaseTexCoord);
    // A stage adding channel 1's colour times the specular lookup "//Corvane/specular" to ColorIn, into
    // OutputRegister; false when the block has no room for it.
    bool AddSpecularTexLookup(tTEV* pTEV, GXTevColorArg ColorIn, GXTevRegID OutputRegister);

    // The material's TEV array: a run-time owner (a scripted shader's copy) replaces it through these.
    // Releases the passes; then claims Count fresh ones (none for 0). False when the claim fails.
    bool ClaimPasses(long Count);
    void SetNumPasses(long Count) { m_WII.nTEVs = static_cast<int32_t>(Count); }

  private:
    void ReleasePasses();
    // Merges the effects and copies the passes of the script's shader.
    void BuildScripted(const char* pScriptName);
    void BuildBuiltIn();
    // Makes the effects one merged effect (unique ID 1) holding every map and stream, in effect order.
    tEffect* MergeEffects();

    struct tWIIData
    {
        int32_t nTEVs;
        tTEV* pTEVs;
    };

    tWIIData m_WII;
    // The blocks the array holds (nTEVs of them are passes while load end builds them).
    int32_t m_NumClaimed;
    tEffect* m_pEffect[MAX_EFFECTS];
    int32_t m_LoadedBlendType;
    bool m_bOverrideAlpha;
    int32_t m_MaterialAlpha;
};
