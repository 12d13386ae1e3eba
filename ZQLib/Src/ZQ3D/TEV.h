// One complete set-up of the graphics processor's texture environment and pixel pipeline: TEV stages,
// texture-coordinate generators, bound textures, swap tables, konstant colours, indirect texturing, blending,
// alpha compare, depth mode, colour and alpha writes, destination alpha, and the specular and reflection texture
// matrices. Every draw builds or reuses a tTEV and calls Apply, which sends the set-up to the hardware and skips
// whatever the hardware already holds (the module keeps a mirror of it). Code that changes the hardware state
// behind the module calls SetDirty, so that the next Apply sends everything.
//
// The limits leave one stage, one texture map and one coordinate generator of the hardware free for the depth-bias
// pass of Apply. Additions past the limits are refused (null or -1) in both builds; the development build also
// reports them. Main thread only, as the owner of the graphics processor.
#pragma once

#include "Platform/GX/GX.h"
#include "ZQMatrix/ZQMatrix.h"

#include <cstdint>

class tWIIBitmap;
class tWIIModel;
class tWIIMaterial;
struct tMaterialBlend;

class tTEV
{
  public:
    static constexpr int32_t MAX_STAGES = 15;
    static constexpr int32_t MAX_TEXCOORDS = 8;
    static constexpr int32_t MAX_TEXTURES = 7;
    static constexpr int32_t MAX_SWAPTABLES = 4;
    static constexpr int32_t MAX_KONSTANTS = 4;
    static constexpr int32_t MAX_INDIRECTSTAGES = 3;
    static constexpr int32_t MAX_INDIRECTMATRICES = 3;
    // An indirect stage's TEV stage when no stage uses it.
    static constexpr uint8_t NO_TEV_STAGE = 16;

    struct tInput
    {
        uint8_t a, b, c, d;
    };

    struct tOperation
    {
        uint8_t op, bias, scale, clamp, out_reg;
    };

    // A stage numbered 0 has no previous stage: the setters turn its previous-register inputs into the
    // rasterised colour and alpha.
    class tStage
    {
      public:
        // Konstant selections 0, no coordinate, no map, channel COLOR0A0, swap tables 0, then PASSCLR.
        void Reset();
        void SetTevColorIn(GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d);
        void SetTevAlphaIn(GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d);
        void SetTevColorOp(GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out_reg);
        void SetTevAlphaOp(GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out_reg);
        void SetTevColorOpOutput(GXTevRegID out_reg) { m_ColorOp.out_reg = static_cast<uint8_t>(out_reg); }
        void SetTevAlphaOpOutput(GXTevRegID out_reg) { m_AlphaOp.out_reg = static_cast<uint8_t>(out_reg); }
        void SetTevKColorSel(GXTevKColorSel sel) { m_TevKColorSel = static_cast<uint8_t>(sel); }
        void SetTevKAlphaSel(GXTevKAlphaSel sel) { m_TevKAlphaSel = static_cast<uint8_t>(sel); }
        void SetTevOrder(GXTexCoordID coord, GXTexMapID map, GXChannelID color);
        void SetTexCoordID(GXTexCoordID ID) { m_TexCoord = static_cast<uint8_t>(ID); }
        // The swap table of the rasterised colour, and of the texture.
        void SetColorSwapTableID(GXTevSwapSel sel) { m_Swap_Ras = static_cast<uint8_t>(sel); }
        void SetTextureSwapTableID(GXTevSwapSel sel) { m_Swap_Tex = static_cast<uint8_t>(sel); }
        void SetStageID(GXTevStageID ID) { m_StageID = static_cast<uint8_t>(ID); }
        GXTexCoordID GetTexCoordID() const { return static_cast<GXTexCoordID>(m_TexCoord); }
        GXTexMapID GetTexMapID() const { return static_cast<GXTexMapID>(m_TexMap); }
        GXTevStageID GetStageID() const { return static_cast<GXTevStageID>(m_StageID); }
        // MODULATE, DECAL, BLEND, REPLACE and PASSCLR from the previous stage's result; other modes change nothing.
        void SetTevOp(GXTevMode mode);
        // Sends the stage at its stage number.
        void Apply() const;

        tInput m_ColorIn;
        tInput m_AlphaIn;
        tOperation m_ColorOp;
        tOperation m_AlphaOp;
        uint8_t m_TevKColorSel;
        uint8_t m_TevKAlphaSel;
        uint8_t m_TexCoord;      // GXTexCoordID
        uint8_t m_TexMap;        // GXTexMapID
        uint8_t m_ColourChannel; // GXChannelID
        uint8_t m_Swap_Ras;
        uint8_t m_Swap_Tex;
        uint8_t m_StageID;
    };

    // Generator i writes texture coordinate i.
    class tTexGen
    {
      public:
        void SetParams(GXTexGenType Func, GXTexGenSrc SrcParam, uint32_t MtxID, GXBool Normalise, uint32_t PTMtxID);
        void SetSrcParam(GXTexGenSrc SrcParam) { m_SrcParam = static_cast<uint8_t>(SrcParam); }
        void SetMtxID(uint32_t MtxID) { m_MtxID = MtxID; }
        GXTexGenType GetFunc() const { return static_cast<GXTexGenType>(m_Func); }
        GXTexGenSrc GetSrcParam() const { return static_cast<GXTexGenSrc>(m_SrcParam); }
        uint32_t GetMtxID() const { return m_MtxID; }

        uint8_t m_Func;     // GXTexGenType
        uint8_t m_SrcParam; // GXTexGenSrc
        uint32_t m_MtxID;   // GXTexMtx
        uint8_t m_Normalise;
        uint32_t m_PTMtxID; // GXPTTexMtx
    };

    class tSwapTable
    {
      public:
        // Red, green, blue, alpha.
        void Reset() { SetParams(GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA); }
        void SetParams(GXTevColorChan Red, GXTevColorChan Green, GXTevColorChan Blue, GXTevColorChan Alpha);
        bool operator!=(const tSwapTable& o) const
        {
            return m_Red != o.m_Red || m_Green != o.m_Green || m_Blue != o.m_Blue || m_Alpha != o.m_Alpha;
        }

        uint8_t m_Red, m_Green, m_Blue, m_Alpha; // GXTevColorChan
    };

    class tIndirectStage
    {
      public:
        // No coordinate, no map, scales 1, no TEV stage, everything else 0.
        void Reset();
        void SetIndTexOrder(GXTexCoordID coord, GXTexMapID map);
        void SetIndTexCoordScale(GXIndTexScale scale_s, GXIndTexScale scale_t);
        void SetTevIndirect(GXTevStageID tev_stage, GXIndTexFormat format, GXIndTexBiasSel bias, GXIndTexMtxID matrix,
                            GXIndTexWrap wrap_s, GXIndTexWrap wrap_t, GXBool add_prev, GXBool utc_lod,
                            GXIndTexAlphaSel alpha_sel);
        void SetTexCoordID(GXTexCoordID ID) { m_TexCoord = static_cast<uint8_t>(ID); }
        GXTexCoordID GetTexCoordID() const { return static_cast<GXTexCoordID>(m_TexCoord); }

        uint8_t m_TexCoord, m_TexMap, m_ScaleS, m_ScaleT, m_TevStage, m_IndTexMtx, m_Format, m_Bias, m_WrapS, m_WrapT,
            m_AddPrev, m_UTC_LOD, m_AlphaSel;
    };

    class tIndirectMatrix
    {
      public:
        // Rows (0.5, 0, 0) and (0, 0.5, 0), scale exponent 1.
        void Reset();
        // Copies two rows of three.
        void SetParams(const float pOffsetMtx[2][3], int8_t ScaleExp);

        float m_OffsetMtx[2][3];
        int8_t m_ScaleExp;
    };

    // ---- Life cycle ----
    // Loads the default textures ("Corvane/Def_txtr", into the group "//Corvane") at start-up.
    static void Initialise();
    tTEV();
    tTEV(const tTEV&) = default;
    // Copies every field, stage numbers included.
    tTEV& operator=(const tTEV&) = default;
    // The defaults: no blending, colour writes only, depth test and writes on (LEQUAL), no alpha test, one
    // identity swap table and nothing else. Full also builds the depth-bias texture once.
    void Reset(bool Full = false);
    // Forgets what the hardware holds: the next Apply sends everything.
    static void SetDirty();

    // ---- Adding ----
    tStage* AddStage();
    // Null is allowed: the slot is filled later. Returns the slot, or -1.
    int32_t AddTexture(tWIIBitmap* pTexture);
    int32_t AddTexCoordGen(GXTexGenType Func, GXTexGenSrc SrcParam, uint32_t MtxID, GXBool Normalise, uint32_t PTMtxID);
    int32_t AddSwapTable(GXTevColorChan Red, GXTevColorChan Green, GXTevColorChan Blue, GXTevColorChan Alpha);
    tIndirectStage* AddIndirectStage();
    tIndirectMatrix* AddIndirectMatrix();
    // Forgets every konstant: the next one added is konstant 0 again.
    void ClearKonstants() { m_NumKonstants = 0; }

    // ---- Konstants (selector numbers as the graphics library numbers them) ----
    // An 8-bit value: a fixed fraction, a component already holding it, or a newly claimed component.
    bool AddKonstant8(uint8_t Value, GXTevKColorSel* pTevKColorSel, GXTevKAlphaSel* pTevKAlphaSel);
    // A colour (red, green, blue) as one konstant.
    bool AddKonstant24(const GXColor& rColour, GXTevKColorSel* pTevKColorSel);
    // A colour with alpha; optimised, it shares components with other values.
    bool AddKonstant32(const GXColor& rColour, GXTevKColorSel* pTevKColorSel, GXTevKAlphaSel* pTevKAlphaSel,
                       bool bOptimiseRegisters);
    // Rewrite components that an Add claimed (material constants changed at run time); false for components
    // never claimed and for selectors that name none.
    bool SetKonstant32(const GXColor& rColour, GXTevKColorSel TevKColorSel);
    bool SetKonstantColour8(uint8_t Value, GXTevKColorSel TevKColorSel);

    // ---- Material set-up ----
    // Programs a stage that combines a material layer (TexC, TexA) with the previous result (PrevC). False for
    // an unsupported blend type, or when a blend value needs a konstant and none is free; the stage then stays.
    bool SetBlendSettings(tStage* pStage, const tMaterialBlend* pBlend, GXTevColorArg PrevC, GXTevColorArg TexC,
                          GXTevColorArg TexA, GXTevRegID OutputReg);
    // Orders the generators by type, so that derived generators (bump maps) follow those they read.
    void SortTexCoordGens();
    // Makes this object a one-stage copy of another's base texture, for a mesh's light-buffer pass.
    void CopyLightBufferParams(const tTEV* pSrc);

    // ---- Getting ----
    tStage* GetStage(int32_t iStage);
    tTexGen* GetTexGen(int32_t iCoord);
    tWIIBitmap* GetTexture(int32_t iTexture);
    tSwapTable* GetSwapTable(int32_t iTable);
    tIndirectStage* GetIndirectStage(int32_t iStage);
    tIndirectMatrix* GetIndirectMatrix(int32_t iMatrix);
    int32_t GetNumStages() const { return m_NumStages; }
    int32_t GetNumTextures() const { return m_NumTextures; }
    int32_t GetNumTexGens() const { return m_NumTexGens; }
    int32_t GetNumSwapTables() const { return m_NumSwapTables; }
    int32_t GetNumIndirectStages() const { return m_NumIndirectStages; }
    int32_t GetNumIndirectMatrices() const { return m_NumIndirectMatrices; }
    int32_t GetNumKonstants() const { return m_NumKonstants; }
    int32_t GetNumRemainingStages() const { return MAX_STAGES - m_NumStages; }
    int32_t GetNumRemainingTexGens() const { return MAX_TEXCOORDS - m_NumTexGens; }
    int32_t GetNumRemainingTextures() const { return MAX_TEXTURES - m_NumTextures; }
    int32_t GetNumRemainingIndirectStages() const { return MAX_INDIRECTSTAGES - m_NumIndirectStages; }
    uint32_t GetSpecularMtxID() const { return m_SpecularMatrixID; }
    uint32_t GetReflectionMtxID() const { return m_ReflectionMatrixID; }
    GXColor GetKonstant(int32_t k) const { return m_Konstants[k & 3]; }
    // Bits 24 to 31 alpha, 16 to 23 red, 8 to 15 green, 0 to 7 blue: all ones where the component is in use.
    uint32_t GetKonstantMask(int32_t k) const { return m_KonstantMask[k & 3]; }
    bool IsModified() const { return m_bModified; }
    bool IsAlphaTest() const { return m_bAlphaTest; }

    // ---- Setting pixel state (a change marks the object modified; SetBlendMode always does) ----
    void SetBlendMode(GXBlendMode Type, GXBlendFactor SrcFactor, GXBlendFactor DstFactor, GXLogicOp LogicOp);
    void SetColourUpdate(GXBool Update);
    void SetAlphaUpdate(GXBool Update);
    void SetDstAlpha(GXBool Enable, uint8_t Value);
    void SetZMode(GXBool Enable, GXCompare CompareFn, GXBool Write);
    // Also works out whether the compare can reject pixels at all.
    void SetAlphaCompare(GXCompare Comp0, uint8_t Ref0, GXAlphaOp Op, GXCompare Comp1, uint8_t Ref1);
    void SetTexture(int32_t iTexture, tWIIBitmap* pTexture);
    // The texture matrices that Apply fills for the specular and the reflection generators (GX_IDENTITY: none).
    void SetSpecularShader(uint32_t mtxID);
    void SetReflectionShader(uint32_t mtxID);
    // Loads a texture matrix into the hardware at once.
    static void SetTextureMtx(uint32_t id, GXTexMtxType type, const float mtx[][4]);

    // ---- Applying ----
    // ZBias raises every drawn pixel's depth by that many 24-bit depth units (0 for none). The model's and
    // material's flags can turn the depth test and writes off; the model and material also feed the specular
    // set-up, and pModelView the reflection set-up.
    void Apply(long ZBias = 0, const tWIIModel* pModel = nullptr, const tWIIMaterial* pMaterial = nullptr,
               const msmatrix* pModelView = nullptr);
    void SetupSpecularShader(const tWIIModel* pModel, const tWIIMaterial* pMaterial);
    void SetupReflectionShader(const msmatrix* pModelView);

  private:
    bool FindComponent(uint8_t Value, uint32_t* pSelector) const;

    bool m_bModified;
    GXBlendMode m_BlendType;
    GXBlendFactor m_BlendSrcFactor;
    GXBlendFactor m_BlendDstFactor;
    GXLogicOp m_BlendLogicOp;
    uint8_t m_ColourUpdate;
    uint8_t m_AlphaUpdate;
    uint8_t m_DstAlpha_Enable;
    uint8_t m_DstAlpha_Value;
    uint8_t m_ZTest_Enable;
    GXCompare m_ZTest_Func;
    uint8_t m_ZTest_Write;
    bool m_bAlphaTest;
    GXCompare m_AlphaTest_Comp0;
    uint8_t m_AlphaTest_Ref0;
    GXAlphaOp m_AlphaTest_Op;
    GXCompare m_AlphaTest_Comp1;
    uint8_t m_AlphaTest_Ref1;
    uint32_t m_SpecularMatrixID;   // GXTexMtx
    uint32_t m_ReflectionMatrixID; // GXTexMtx
    int32_t m_NumSwapTables;
    tSwapTable m_SwapTables[MAX_SWAPTABLES];
    int32_t m_NumKonstants;
    uint32_t m_KonstantMask[MAX_KONSTANTS];
    GXColor m_Konstants[MAX_KONSTANTS];
    int32_t m_NumTextures;
    tWIIBitmap* m_pTextures[MAX_TEXTURES];
    int32_t m_NumTexGens;
    tTexGen m_TexGens[MAX_TEXCOORDS];
    int32_t m_NumStages;
    tStage m_Stages[MAX_STAGES];
    int32_t m_NumIndirectStages;
    tIndirectStage m_IndirectStages[MAX_INDIRECTSTAGES];
    int32_t m_NumIndirectMatrices;
    tIndirectMatrix m_IndirectMatrices[MAX_INDIRECTMATRICES];
};
