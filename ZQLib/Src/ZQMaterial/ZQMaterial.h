// Materials: how a surface is drawn. A material asset ('MTRL', "Material") carries the lighting colours and terms,
// cull mode, alpha test, blend and transparency state, a render sort index, a flag word, one slot of shader
// constant data, an optional table of UV transforms, and up to 16 effect chunks ('EFCT', "Effect"), each naming a
// shader, up to 8 texture maps with their blends, and the vertex streams the shader reads.
//
// tZQMaterial is the shared half; the console's tWIIMaterial (WIIMaterial.h) derives from it, reads the effect
// chunks and turns them into TEV passes. Every material that exists at run time is a tWIIMaterial, created
// through the asset type registry.
//
// The record of an asset file (versions 1 to 5) is read field by field in the file's byte order. A version outside
// 1 to 5, a record shorter than its version's layout or a negative effect count is refused; more than 16 effects
// are reported and the first 16 kept. Colours stay in the file's form (0xAABBGGRR) until load end, where the
// console's material turns them into the engine's 0xRRGGBBAA.
//
// Materials are loaded, finalised and drawn on the main thread.
#pragma once

#include "ZQAsset/ZQAsset.h"
#include "ZQAsset/ZQAssetTypeIDs.h"
#include "ZQMatrix/ZQMatrix.h"

#include <cstdint>

class tZQBitmap;
class tZQShader;
class tZQAssetFile;

// How a material layer is combined with the result before it. The type is a plain word as the file holds it, so
// that a number outside the list is a value to refuse rather than undefined.
struct tMaterialBlend
{
    enum tBlendType : int32_t
    {
        BLEND_NONE = 0,
        BLEND_ADDITIVE = 1,
        BLEND_SUBTRACTIVE = 2,
        BLEND_AVERAGED = 3,
        BLEND_BLENDED = 4,
        BLEND_LIGHTMAP = 5,
        BLEND_MODULATEADD = 6,
        BLEND_MODULATE = 7,
    };

    int32_t m_BlendType = BLEND_NONE;
    float m_BlendValue = 0.0f; // 0 to 1 for BLEND_BLENDED
};

// A vertex stream a shader reads: its type and its index among the streams of that type.
struct tMaterialStream
{
    int32_t m_StreamType;
    int32_t m_StreamID;
};

class tZQMaterial : public tZQAssetReferenceable
{
  public:
    using tBlend = tMaterialBlend::tBlendType;

    enum tCullMode : int32_t
    {
        CULL_NONE = 0,
        CULL_CW = 1,
        CULL_CCW = 2,
        CULL_INVALID = 3,
    };

    enum tStreamType : int32_t
    {
        DATA_NONE = 0,
        DATA_POSXYZ = 1,
        DATA_NORMXYZ = 2,
        DATA_RGBA = 3,
        DATA_UV = 4,
        DATA_BUMPMATRIX = 5,
        DATA_TANXYZFLIP = 6,
        DATA_MAX = 7,
        DATA_END = -128, // ends a stream list
    };

    // Bits of the flag word.
    enum : uint16_t
    {
        FLAG_TRANSFORM_UV = 0x04,   // the material has a UV transform table
        FLAG_NO_DEPTH_TEST = 0x08,  // the TEV set-up turns the depth compare off
        FLAG_PREVIEW = 0x30,        // set by the bitmap previews' materials
        FLAG_NOT_RUNTIME = 0x200,   // set by construction; run-time creation clears it
        FLAG_HIDDEN = 0x400,
    };

    static constexpr int32_t MAX_EFFECTS = 16;
    static constexpr int32_t MAX_MAPS = 8;
    static constexpr int32_t MAX_STREAMS = 16;
    static constexpr int32_t MAX_CALLBACKS = 8;
    // The longest shader or map name an effect chunk holds.
    static constexpr int32_t MAX_NAME = 511;

    // The one slot of shader constant data.
    struct tConstantData
    {
        int8_t m_Unit;
        int8_t m_Type; // 0: the slot is free
        uint8_t m_Size; // 32-bit values
        uint8_t m_bStatic; // the values are the caller's (which must outlive the material), else an owned copy
        int16_t m_ID;
        int16_t m_EffectNum;
        void* m_pConstVal;
    };

    struct tTransformUV
    {
        const tZQBitmap* pBitmap; // the map this transform belongs to; null: every map
        msmatrix Transform;
        bool bUseVertexPositions; // the coordinates come from the vertex positions instead of a UV stream
    };

    // An effect chunk: a shader, up to 8 maps with their blends, and the streams the shader reads.
    class tEffect : public tZQAsset::tChunk
    {
      public:
        static int32_t TypeID() { return static_cast<int32_t>(ZQAsset_FourCC("EFCT")); }

        tEffect(int32_t UniqueID, tZQAsset& rParent);
        ~tEffect() override;

        // The chunk slots.
        // Every effect is shared as a counterpart chunk that references this one.
        unsigned long StartReference(tZQAsset& rNew, tZQAsset& rFrom, unsigned long Flags) override;
        // Copies the blends and the streams into pRefChunk.
        bool EndReference(tZQAsset& rNew, unsigned long Flags, tZQAsset::tChunk* pRefChunk) override;
        // Drops the shader's reference and every map's, and empties the map slots.
        void Reset() override;
        // Nothing to read at this level.
        bool Load(tZQAssetFile& File, long Size, long Version) override;

        // The platform effect's operations (tWIIMaterial::tEffect).
        // Every map equal to rCurrent becomes rNew, in the maps and in the material's passes; the count replaced.
        virtual long Update(tZQMaterial* pMaterial, tZQBitmap& rCurrent, tZQBitmap& rNew) = 0;
        // Map Index becomes rNew; the bitmap it held, or null when the slot was empty.
        virtual tZQBitmap* Update(tZQMaterial* pMaterial, long Index, tZQBitmap& rNew) = 0;
        virtual void SetBitmap(long Map, tZQBitmap* pBitmap) = 0;
        virtual void SetBlend(long Map, tBlend Type, float Value) = 0;

        tZQShader* GetShader() const { return m_pShader; }
        // Takes a reference on the new shader and drops the old one's.
        void SetShader(tZQShader* pShader);
        uint32_t GetNumMaps() const { return m_NumMaps; }
        void SetNumMaps(uint32_t NumMaps) { m_NumMaps = NumMaps; }
        // Null for an index outside 0 to 7.
        tZQBitmap* GetBitmap(long i) const { return i >= 0 && i < MAX_MAPS ? m_pBitmap[i] : nullptr; }
        tMaterialBlend* GetBlend(long i) { return i >= 0 && i < MAX_MAPS ? &m_Blend[i] : nullptr; }
        const tMaterialBlend* GetBlend(long i) const { return i >= 0 && i < MAX_MAPS ? &m_Blend[i] : nullptr; }
        tMaterialStream* GetStream(long i) { return i >= 0 && i < MAX_STREAMS ? &m_Stream[i] : nullptr; }
        const tMaterialStream* GetStream(long i) const { return i >= 0 && i < MAX_STREAMS ? &m_Stream[i] : nullptr; }

        // The asset browser's text: the shader, each map, the blends of the maps and the streams up to the end of
        // the list (Debug/ZQMaterialPreview.cpp).
        void Preview(float& X, float& Y) override;
        void PreviewLines(void (*pLine)(void* pContext, const char* pText), void* pContext) const;

      protected:
        tZQShader* m_pShader;
        tZQBitmap* m_pBitmap[MAX_MAPS];
        tMaterialBlend m_Blend[MAX_MAPS];
        tMaterialStream m_Stream[MAX_STREAMS];
        uint32_t m_NumMaps;
    };

    class tType : public tZQAsset::tType
    {
      public:
        tType() : tZQAsset::tType(TypeID(), "Material") {}
    };

    static uint32_t TypeID() { return ZQAssetTypeID::Material; }
    // The material of that name in the current group (or the group its path names), with a reference for the
    // caller; with Create, a missing one is made through the type registry.
    static tZQMaterial* Find(const char* pName, bool Create);
    static tZQMaterial* Create(const char* pName) { return Find(pName, true); }

    explicit tZQMaterial(const char* pName);
    ~tZQMaterial() override;

    // ---- The asset slots ----
    // The number of effects and the UV table go; colours, flags and the constant slot stay.
    void Reset() override;
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool EndLoad(bool ErrorOccured) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    // Copies the source's colours, terms, cull mode, effect count, sort index, flags, transparency and constant
    // slot (alpha test, write mask and UV transforms are not shared); false when a chunk failed.
    bool EndReference(tZQAsset& rFromAsset, unsigned long Flags, bool ErrorOccured) override;

    // ---- The material's own slots ----
    // Keeps one slot of constants for a unit, register and effect; Type 3 is a matrix of Size 16.
    virtual void SetConstantData(long Unit, long Reg, void* pValues, long Type, unsigned long Size, bool bStatic,
                                 long EffectNum);
    virtual void SetMShaderConstant(long Unit, long Reg, void* pValues, long Type, unsigned long Size, bool bStatic,
                                    long EffectNum);
    virtual void ApplyConstantData() = 0;
    // Effect nEffect, or null (this level has none).
    virtual tEffect* GetEffect(long nEffect);
    virtual void SetWriteMask(long Mask) { m_WriteMask = static_cast<int32_t>(Mask); }
    virtual void ResetSort() { m_SortIndex = -1; }
    // A material keeps the first low-order key it is given (the next free one) until ResetSort.
    virtual void Sort(short& rNextLowEntry, short& rUnused, short& rLowOrderSort, short& rHighOrderSort);
    virtual void PrimeForRendering() {}
    // Draws the material as a 2D quad (nothing at this level).
    virtual void Render(float, float, float, float) {}
    virtual void ReleaseRendering() {}
    virtual void SetAmbient(unsigned long Colour) { m_Ambient = static_cast<uint32_t>(Colour); }
    virtual void SetDiffuse(unsigned long Colour) { m_Diffuse = static_cast<uint32_t>(Colour); }
    // 0xRRGGBBAA; a non-zero red, green or blue turns the specular highlight on.
    virtual void SetSpecular(unsigned long Colour) { m_Specular = static_cast<uint32_t>(Colour); }
    virtual void SetShininess(float Shininess) { m_Shininess = Shininess; }
    virtual void SetSpecularPower(float Power) { m_SpecularPower = Power; }
    virtual void SetIndexOfRefraction(float Index) { m_IndexOfRefraction = Index; }
    virtual void SetAlphaTest(unsigned long AlphaRef, unsigned long AlphaFunc);
    // The blend type of blend 0 of effect 0.
    virtual void SetBlendMode(long BlendMode);
    virtual void ConvertReflectionToDiffuse(long) {}
    // Switches the UV transform table on (one identity entry per bitmap given, or one for every map) or off;
    // true when anything changed. With bitmaps, only when some effect uses one of them.
    virtual bool SetTransformUV(bool bEnable, const tZQBitmap* const* ppBitmaps, long NumBitmaps,
                                bool bUseVertexPositions);

    // ---- Fields ----
    uint16_t GetFlags() const { return m_Flags; }
    void SetFlags(long Flags) { m_Flags = static_cast<uint16_t>(Flags); }
    bool GetHidden() const { return (m_Flags & FLAG_HIDDEN) != 0; }
    int16_t GetSortIndex() const { return m_SortIndex; }
    void SetSortIndex(long Index) { m_SortIndex = static_cast<int16_t>(Index); }
    bool IsTransparent() const { return m_Transparent != 0; }
    void SetTransparent(bool bTransparent) { m_Transparent = bTransparent ? 1 : 0; }
    tCullMode GetCullMode() const { return m_CullMode; }
    void SetCullMode(long Mode) { m_CullMode = static_cast<tCullMode>(Mode); }
    long GetWriteMask() const { return m_WriteMask; }
    uint32_t GetAmbient() const { return m_Ambient; }
    uint32_t GetDiffuse() const { return m_Diffuse; }
    uint32_t GetSpecular() const { return m_Specular; }
    float GetShininess() const { return m_Shininess; }
    float GetSpecularPower() const { return m_SpecularPower; }
    float GetIndexOfRefraction() const { return m_IndexOfRefraction; }
    uint32_t GetAlphaRef() const { return m_AlphaRef; }
    uint32_t GetAlphaFunc() const { return m_AlphaFunc; }
    long GetNumEffects() const { return m_NumEffects; }
    // The UV transform table while flag 0x04 is set, else null.
    tTransformUV* GetTransformUV() const { return (m_Flags & FLAG_TRANSFORM_UV) != 0 ? m_pTransformUV : nullptr; }
    long GetTransformUVSize() const { return m_TransformUVSize; }
    const tConstantData& GetConstData() const { return m_ConstData; }
    void ClearConstData();

    // Sets the matrix of every transform entry, or of those belonging to pBitmap (entries of no bitmap always
    // follow): rotation Rot about Z in 4096ths of a turn, scale (ScaleU, ScaleV) and translation (TransU, TransV).
    void SetTransformUVParam(long Rot, float TransU, float TransV, float ScaleU, float ScaleV, tZQBitmap* pBitmap);

    // Replaces a bitmap in every effect that uses it, moving one reference per replaced map; true when any changed.
    bool ChangeBitmap(tZQBitmap& rCurrent, tZQBitmap& rNew);
    // Replaces map MapNum of effect EffectNum; the bitmap it held, or null.
    tZQBitmap* ChangeBitmap(long EffectNum, long MapNum, tZQBitmap& rNew);

    // File form 0xAABBGGRR and engine form 0xRRGGBBAA: the four bytes reversed, either way.
    static uint32_t ConvertColourAssetToMSRGBA(uint32_t Colour);
    static uint32_t ConvertColourMSRGBAToAsset(uint32_t Colour);

    // ---- Run-time creation (ZQMaterialCreate.cpp) ----
    // A material no asset file holds is written as an asset-file image in memory and loaded through the same
    // loader as one from disc: ClaimData(effects), AddEffect once per effect, optionally the colours, terms and
    // cull mode, then Process. One material at a time in the whole program, on one thread.
    void ClaimData(long NumEffects);
    // pStream: stream types ended by DATA_END (null: none); pBlend: pairs {type, value in 1/256} ended by
    // {BLEND_NONE, 0} (null: none).
    void AddEffect(const char* pShader, long NumMaps, const char** ppMap, const long* pStream, const long* pBlend);
    // Completes the image and loads it into this material; its passes are built when it returns.
    void Process();
    // pSrc without its terminator, then 1 to 4 zero bytes so that the length written is a multiple of 4; returns
    // the position after them.
    static char* CopyName(char* pDst, const char* pSrc);

    // ---- The asset browser's preview (Debug/ZQMaterialPreview.cpp) ----
    // The settings, then each effect chunk's shader and maps, one line each.
    void Preview(float& X, float& Y) override;
    void PreviewLines(void (*pLine)(void* pContext, const char* pText), void* pContext) const;
    // The 3D preview model: there is none on this platform, so these do nothing and nothing is ever released.
    void CreatePreview() {}
    void PlotPreview() {}
    static void ReleasePreview();
    // Frames of the preview timer.
    static long PreviewCreate;
    static long PreviewWait;

    // Mirrors every cull mode (the console's material reads it).
    static bool m_bReverseCullMode;

  protected:
    // Releases the owned copy of the constant values, if any.
    void ReleaseConstValues();

    tConstantData m_ConstData;
    int32_t m_NumCallbacks;
    void* m_pUsageContext[MAX_CALLBACKS];
    void (*m_pUsageCallback[MAX_CALLBACKS])(void*);
    uint32_t m_Ambient;
    uint32_t m_Diffuse;
    uint32_t m_Specular;
    float m_Shininess;
    float m_SpecularPower;
    float m_IndexOfRefraction;
    tCullMode m_CullMode;
    int32_t m_NumEffects;
    int16_t m_SortIndex;
    uint32_t m_AlphaRef;
    uint32_t m_AlphaFunc;
    uint16_t m_Flags;
    int16_t m_Transparent;
    int32_t m_WriteMask;
    tTransformUV* m_pTransformUV;
    int32_t m_TransformUVSize;
};
