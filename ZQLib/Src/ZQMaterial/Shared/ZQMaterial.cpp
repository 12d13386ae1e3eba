// The shared material: the record of an asset file, the fields and their defaults, the colour conversions, the
// constant slot, UV transforms, bitmap replacement, render sort keys and references, and the effect chunk's shared
// fields.
#include "ZQMaterial/ZQMaterial.h"

#include "ZODov/ZODov.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQMaterial/ZQShader.h"

#include <cstring>

// Holds the platform-independent half of a material: it reads the record, owns the constant slot
// and the UV transform table, and moves bitmap references when maps are swapped. StartLoad fills
// the fields from the file with the colours still in file byte order; the platform's load end
// converts them and builds what is drawn. Work on effects goes through GetEffect, which gives null
// here, so the loops check for that and a platform class supplies the real table. Buffers the
// material claimed are freed by it, while static constant data stays the caller's.
bool tZQMaterial::m_bReverseCullMode = false;

namespace
{
// The record's bytes by version (index 1 to 5).
constexpr long kRecordSize[6] = {0, 36, 40, 40, 28, 32};

void DropRef(tZQAsset* pAsset)
{
    if (pAsset != nullptr)
        pAsset->DecRef();
}
} // namespace

// ---- The effect chunk --------------------------------------------------------------------------------------------

tZQMaterial::tEffect::tEffect(int32_t UniqueID, tZQAsset& rParent)
    : tChunk(UniqueID, rParent), m_pShader(nullptr), m_pBitmap{}, m_Blend{}, m_Stream{}, m_NumMaps(0)
{
    // An end mark in the first entry makes the stream list empty; without it a reader would take
    // the zeroed entries for streams.
    m_Stream[0].m_StreamType = DATA_END;
}

tZQMaterial::tEffect::~tEffect()
{
    Reset();
}

// Drops the effect's references and nulls the pointers, so the destructor may run it again without
// dropping them twice. Blends, streams and the map count stay as they are.
void tZQMaterial::tEffect::Reset()
{
    DropRef(m_pShader);
    m_pShader = nullptr;
    for (tZQBitmap*& p : m_pBitmap)
    {
        DropRef(p);
        p = nullptr;
    }
}

bool tZQMaterial::tEffect::Load(tZQAssetFile&, long, long)
{
    return false;
}

void tZQMaterial::tEffect::SetShader(tZQShader* pShader)
{
    // The new reference is taken before the old one is dropped. Setting the shader already held
    // takes a count of 1 to 2 and back to 1; the other order would pass through 0 and could free
    // it.
    if (pShader != nullptr)
        pShader->IncRef();
    DropRef(m_pShader);
    m_pShader = pShader;
}

unsigned long tZQMaterial::tEffect::StartReference(tZQAsset&, tZQAsset&, unsigned long)
{
    return 7;
}

bool tZQMaterial::tEffect::EndReference(tZQAsset&, unsigned long, tZQAsset::tChunk* pRefChunk)
{
    // No target chunk counts as success. Otherwise it must be an effect, as the cast is not
    // checked, and it receives the blends and streams but not the shader, the maps or their count.
    if (pRefChunk == nullptr)
        return true;
    tEffect& rRef = static_cast<tEffect&>(*pRefChunk);
    std::memcpy(rRef.m_Blend, m_Blend, sizeof m_Blend);
    std::memcpy(rRef.m_Stream, m_Stream, sizeof m_Stream);
    return true;
}

// ---- Life ------------------------------------------------------------------------------------------------------

tZQMaterial* tZQMaterial::Find(const char* pName, bool Create)
{
    return static_cast<tZQMaterial*>(tZQAssetPool::Find(pName, TypeID(), Create));
}

tZQMaterial::tZQMaterial(const char* pName)
    : tZQAssetReferenceable(pName), m_ConstData{}, m_NumCallbacks(0), m_pUsageContext{}, m_pUsageCallback{},
      m_Ambient(0), m_Diffuse(0x90909090u), m_Specular(0xE0E0E0E0u), m_Shininess(1.0f), m_SpecularPower(1.0f),
      m_IndexOfRefraction(1.0f), m_CullMode(CULL_CW), m_NumEffects(0), m_SortIndex(-1), m_AlphaRef(0),
      m_AlphaFunc(4), m_Flags(FLAG_NOT_RUNTIME), m_Transparent(0), m_WriteMask(0), m_pTransformUV(nullptr),
      m_TransformUVSize(0)
{
    ClearConstData();
}

tZQMaterial::~tZQMaterial()
{
    // The UV table is owned outright, but constant values are freed just when the slot holds a
    // copy, which ReleaseConstValues decides.
    delete[] m_pTransformUV;
    ReleaseConstValues();
}

void tZQMaterial::Reset()
{
    m_NumEffects = 0;
    delete[] m_pTransformUV;
    m_pTransformUV = nullptr;
    m_TransformUVSize = 0;
}

void tZQMaterial::ClearConstData()
{
    // Overwrites the slot, pointer included, without freeing anything. A slot that owns a copy
    // must go through ReleaseConstValues first.
    m_ConstData = tConstantData{};
}

void tZQMaterial::ReleaseConstValues()
{
    // A type of 0 means the slot is free, and static values belong to the caller, so neither is
    // released. Type and size are kept, so the slot itself stays taken.
    if (m_ConstData.m_Type != 0 && !m_ConstData.m_bStatic && m_ConstData.m_pConstVal != nullptr)
        tZODov::Release(m_ConstData.m_pConstVal);
    m_ConstData.m_pConstVal = nullptr;
}

// ---- Loading ---------------------------------------------------------------------------------------------------

bool tZQMaterial::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    if (Version < 1 || Version > 5)
    {
        // The record is skipped so that the file stands behind it. Leaving here also keeps the
        // version within the size table's index range.
        File.Skip(DataSize);
        ZQASSERTF(false, ("Unknown version %d in material asset", static_cast<int>(Version)));
        return false;
    }
    // The sizes follow from the reads below. Version 1 has three colours (12), shininess (4), four
    // unused floats (16) and the effect count (4), which makes 36. Versions 2 and 3 add the cull
    // mode for 40; version 4 has one power in place of the four floats, giving 28; version 5 adds
    // the refraction for 32.
    const long expected = kRecordSize[Version];
    ZQASSERTF(DataSize == expected, ("Material asset size (%d) does not match expected size (%d)",
                                     static_cast<int>(DataSize), static_cast<int>(expected)));
    // The chunks follow the record: a record shorter than its layout would read them as material fields.
    if (DataSize < expected)
        return false;

    // Everything is read into locals first, so a failed read leaves the material untouched. Power,
    // refraction and cull mode start from the current fields, and a version that lacks them keeps
    // those values.
    uint32_t colours[3] = {};
    float shininess = 0.0f;
    float power = m_SpecularPower;
    float refraction = m_IndexOfRefraction;
    uint32_t cull = static_cast<uint32_t>(m_CullMode);
    int32_t effects = 0;
    bool ok = File.Get32s(colours, 3) && File.Get32(&shininess);
    if (ok && Version <= 3)
    {
        // Versions 1 to 3 hold four floats where later ones hold the specular power. They are read
        // just to step past them.
        float discarded[4];
        ok = File.Get32s(discarded, 4);
    }
    else if (ok)
        ok = File.Get32(&power);
    if (ok && Version >= 2)
        ok = File.Get32(&cull);
    if (ok && Version == 5)
        ok = File.Get32(&refraction);
    ok = ok && File.Get32(&effects);
    if (!ok)
        return false;
    if (effects < 0)
    {
        ZQASSERTF(false, ("@;Material asset '%s' names %d effects", GetName(), static_cast<int>(effects)));
        return false;
    }
    ZQASSERTF(effects <= MAX_EFFECTS, ("More than %d shaders in material", static_cast<int>(MAX_EFFECTS)));

    m_Ambient = colours[0];
    m_Diffuse = colours[1];
    m_Specular = colours[2];
    m_Shininess = shininess;
    m_SpecularPower = power;
    m_IndexOfRefraction = refraction;
    // The number from the file is stored unchecked; the code that applies the cull mode has to
    // test its range.
    m_CullMode = static_cast<tCullMode>(cull);
    // The console's effect table holds 16: the first 16 are kept.
    m_NumEffects = effects <= MAX_EFFECTS ? effects : MAX_EFFECTS;
    return true;
}

bool tZQMaterial::EndLoad(bool)
{
    return true;
}

// ---- Colours ---------------------------------------------------------------------------------------------------

uint32_t tZQMaterial::ConvertColourAssetToMSRGBA(uint32_t Colour)
{
    // Reverses the four bytes: 0x11223344 becomes 0x44332211.
    return (Colour >> 24) | ((Colour >> 8) & 0xFF00u) | ((Colour << 8) & 0xFF0000u) | (Colour << 24);
}

uint32_t tZQMaterial::ConvertColourMSRGBAToAsset(uint32_t Colour)
{
    // Reversing the bytes twice gives the first value back, so one function serves both
    // directions.
    return ConvertColourAssetToMSRGBA(Colour);
}

// ---- Constants -------------------------------------------------------------------------------------------------

void tZQMaterial::SetConstantData(long Unit, long Reg, void* pValues, long Type, unsigned long Size, bool bStatic,
                                  long EffectNum)
{
    // Size counts 32-bit values, so a matrix takes 64 bytes; it is kept in a byte and must stay
    // below 256. The material has one slot, known by unit, register and effect: the same three
    // update it, and others are refused while it is taken.
    ZQASSERT(Type != 3 || Size == 16, "Size of Matrix must be 16");
    tConstantData& c = m_ConstData;
    const bool used = c.m_Type != 0;
    if (used && c.m_Unit == Unit && c.m_ID == Reg && c.m_EffectNum == EffectNum)
    {
        if ((c.m_bStatic != 0) != bStatic || c.m_Size != Size || Type == 0)
        {
            // The old values must go before m_bStatic changes, because that flag tells whether the
            // slot owns them.
            ReleaseConstValues();
            c.m_Size = static_cast<uint8_t>(Size);
            c.m_bStatic = bStatic ? 1 : 0;
            // Size 0 or type 0 on the matching slot empties it, which makes room for a constant
            // with another unit, register or effect.
            if (Size == 0 || Type == 0)
            {
                ClearConstData();
                return;
            }
            if (!bStatic)
                c.m_pConstVal = ZQCLAIM(static_cast<int32_t>(Size * 4), tZODov::NORMAL);
        }
        // Static values are not copied, so the caller must keep them alive while the slot points
        // at them. Otherwise the values are copied into the slot's own buffer, and a null pValues
        // leaves that buffer as it is.
        if (bStatic)
            c.m_pConstVal = pValues;
        else if (c.m_pConstVal != nullptr && pValues != nullptr)
            std::memcpy(c.m_pConstVal, pValues, Size * 4);
        return;
    }
    if (used)
    {
        ZQASSERT(false, "Too much constant data has been set for this material");
        return;
    }
    if (Type == 0 || Size == 0)
        return;
    c.m_Unit = static_cast<int8_t>(Unit);
    c.m_ID = static_cast<int16_t>(Reg);
    c.m_Type = static_cast<int8_t>(Type);
    c.m_Size = static_cast<uint8_t>(Size);
    c.m_bStatic = bStatic ? 1 : 0;
    c.m_EffectNum = static_cast<int16_t>(EffectNum);
    if (bStatic)
        c.m_pConstVal = pValues;
    else
    {
        // If the claim fails, the slot stays taken with a null pointer, so whoever reads the
        // values has to check it.
        c.m_pConstVal = ZQCLAIM(static_cast<int32_t>(Size * 4), tZODov::NORMAL);
        if (c.m_pConstVal != nullptr && pValues != nullptr)
            std::memcpy(c.m_pConstVal, pValues, Size * 4);
    }
}

void tZQMaterial::SetMShaderConstant(long Unit, long Reg, void* pValues, long Type, unsigned long Size, bool bStatic,
                                     long EffectNum)
{
    SetConstantData(Unit, Reg, pValues, Type, Size, bStatic, EffectNum);
}

// ---- Effects, blends and the alpha test --------------------------------------------------------------------------

tZQMaterial::tEffect* tZQMaterial::GetEffect(long)
{
    return nullptr;
}

void tZQMaterial::SetAlphaTest(unsigned long AlphaRef, unsigned long AlphaFunc)
{
    m_AlphaRef = static_cast<uint32_t>(AlphaRef);
    m_AlphaFunc = static_cast<uint32_t>(AlphaFunc);
}

void tZQMaterial::SetBlendMode(long BlendMode)
{
    if (tEffect* pEffect = GetEffect(0))
        pEffect->GetBlend(0)->m_BlendType = static_cast<int32_t>(BlendMode);
}

// ---- Sorting ---------------------------------------------------------------------------------------------------

void tZQMaterial::Sort(short& rNextLowEntry, short&, short& rLowOrderSort, short& rHighOrderSort)
{
    // An index of -1 means none was given yet. With the next entry at 5, the first call takes 5
    // and moves the counter to 6; later calls return 5 again and leave the counter alone.
    if (m_SortIndex == -1)
        m_SortIndex = rNextLowEntry++;
    rLowOrderSort = m_SortIndex;
    rHighOrderSort = 0;
}

// ---- UV transforms ---------------------------------------------------------------------------------------------

bool tZQMaterial::SetTransformUV(bool bEnable, const tZQBitmap* const* ppBitmaps, long NumBitmaps, bool)
{
    // The result tells whether anything changed, and a platform class can use it to skip its own
    // update. Switching off reports true just when the flag was set.
    if (!bEnable)
    {
        const bool wasSet = (m_Flags & FLAG_TRANSFORM_UV) != 0;
        delete[] m_pTransformUV;
        m_pTransformUV = nullptr;
        m_TransformUVSize = 0;
        m_Flags = static_cast<uint16_t>(m_Flags & ~FLAG_TRANSFORM_UV);
        return wasSet;
    }
    // A table needs an entry.
    if (NumBitmaps < 1)
        return false;
    if (ppBitmaps != nullptr)
    {
        // Only a material that draws one of the bitmaps takes transforms for them.
        bool uses = false;
        for (long e = 0; e < m_NumEffects && !uses; ++e)
        {
            const tEffect* pEffect = GetEffect(e);
            for (long m = 0; pEffect != nullptr && m < MAX_MAPS && !uses; ++m)
                for (long b = 0; b < NumBitmaps && !uses; ++b)
                {
                    const tZQBitmap* pMap = pEffect->GetBitmap(m);
                    // Bitmaps are matched by name here, not by address. Null maps and null list
                    // entries match nothing.
                    uses = pMap != nullptr && ppBitmaps[b] != nullptr &&
                           pMap->GetAName().Compare(ppBitmaps[b]->GetAName()) == 0;
                }
        }
        if (!uses)
            return false;
    }
    bool changed = (m_Flags & FLAG_TRANSFORM_UV) == 0;
    // A table of the right size is reused, so transforms set earlier survive a repeated call.
    // Another size starts again with unit matrices.
    if (m_pTransformUV == nullptr || m_TransformUVSize != NumBitmaps)
    {
        delete[] m_pTransformUV;
        m_pTransformUV = ZQNEW(tZODov::NORMAL) tTransformUV[NumBitmaps];
        if (m_pTransformUV == nullptr)
        {
            m_TransformUVSize = 0;
            m_Flags = static_cast<uint16_t>(m_Flags & ~FLAG_TRANSFORM_UV);
            return changed;
        }
        m_TransformUVSize = static_cast<int32_t>(NumBitmaps);
        for (long i = 0; i < NumBitmaps; ++i)
        {
            m_pTransformUV[i].pBitmap = nullptr;
            m_pTransformUV[i].Transform = *ZQMatrix_GetUnity();
            m_pTransformUV[i].bUseVertexPositions = false;
        }
        changed = true;
    }
    if (ppBitmaps != nullptr)
    {
        for (long i = 0; i < NumBitmaps; ++i)
            if (m_pTransformUV[i].pBitmap != ppBitmaps[i])
            {
                m_pTransformUV[i].pBitmap = ppBitmaps[i];
                changed = true;
            }
    }
    else if (m_pTransformUV[0].pBitmap != nullptr)
    {
        m_pTransformUV[0].pBitmap = nullptr;
        changed = true;
    }
    m_Flags |= FLAG_TRANSFORM_UV;
    return changed;
}

void tZQMaterial::SetTransformUVParam(long Rot, float TransU, float TransV, float ScaleU, float ScaleV,
                                      tZQBitmap* pBitmap)
{
    for (long i = 0; i < m_TransformUVSize && m_pTransformUV != nullptr; ++i)
    {
        tTransformUV& t = m_pTransformUV[i];
        // A null on either side matches, so just two different bitmaps rule each other out. In a
        // table of A and B, naming B changes the second entry, and naming none changes both.
        if (pBitmap != nullptr && t.pBitmap != nullptr && t.pBitmap != pBitmap)
            continue;
        ZQMatrix_CreateIRST(&t.Transform, 0, 0, static_cast<int32_t>(Rot), ScaleU, ScaleV, 1.0f, TransU, TransV, 0.0f);
        t.bUseVertexPositions = false;
    }
}

// ---- Bitmap replacement ----------------------------------------------------------------------------------------

bool tZQMaterial::ChangeBitmap(tZQBitmap& rCurrent, tZQBitmap& rNew)
{
    bool changed = false;
    for (long e = 0; e < m_NumEffects; ++e)
    {
        tEffect* pEffect = GetEffect(e);
        if (pEffect == nullptr)
            continue;
        bool uses = false;
        for (long m = 0; m < MAX_MAPS && !uses; ++m)
            uses = pEffect->GetBitmap(m) == &rCurrent;
        if (!uses)
            continue;
        const long replaced = pEffect->Update(this, rCurrent, rNew);
        // Update reports how many maps it swapped, and each swap moves one reference: two replaced
        // maps give the new bitmap two more and the old one two fewer.
        for (long i = 0; i < replaced; ++i)
        {
            rNew.IncRef();
            rCurrent.DecRef();
        }
        changed = changed || replaced > 0;
    }
    return changed;
}

tZQBitmap* tZQMaterial::ChangeBitmap(long EffectNum, long MapNum, tZQBitmap& rNew)
{
    tEffect* pEffect = EffectNum >= 0 && EffectNum < m_NumEffects ? GetEffect(EffectNum) : nullptr;
    if (pEffect == nullptr)
        return nullptr;
    tZQBitmap* pOld = pEffect->Update(this, MapNum, rNew);
    if (pOld != nullptr)
    {
        rNew.IncRef();
        pOld->DecRef();
    }
    // The effect's reference to the old bitmap is already dropped, so a caller that wants to use
    // the result, and not just test it for null, needs a reference of its own.
    return pOld;
}

// ---- References ------------------------------------------------------------------------------------------------

bool tZQMaterial::StartReference(tZQAsset&, unsigned long)
{
    return true;
}

bool tZQMaterial::EndReference(tZQAsset& rFromAsset, unsigned long, bool ErrorOccured)
{
    // The type test comes before the cast below, which relies on it.
    if (ErrorOccured || rFromAsset.GetTypeID() != TypeID())
        return false;
    const tZQMaterial& rFrom = static_cast<const tZQMaterial&>(rFromAsset);
    m_Ambient = rFrom.m_Ambient;
    m_Diffuse = rFrom.m_Diffuse;
    m_Specular = rFrom.m_Specular;
    m_Shininess = rFrom.m_Shininess;
    m_SpecularPower = rFrom.m_SpecularPower;
    m_IndexOfRefraction = rFrom.m_IndexOfRefraction;
    m_CullMode = rFrom.m_CullMode;
    m_NumEffects = rFrom.m_NumEffects;
    m_SortIndex = rFrom.m_SortIndex;
    m_Flags = rFrom.m_Flags;
    m_Transparent = rFrom.m_Transparent;
    // The slot's own values are released before the copy overwrites their pointer. The copy then
    // shares the source's buffer until the claim below replaces it; without that, both materials
    // would free the same memory. If the claim fails, the slot is emptied.
    ReleaseConstValues();
    m_ConstData = rFrom.m_ConstData;
    if (m_ConstData.m_Type != 0 && !m_ConstData.m_bStatic && rFrom.m_ConstData.m_pConstVal != nullptr)
    {
        m_ConstData.m_pConstVal = ZQCLAIM(static_cast<int32_t>(m_ConstData.m_Size * 4), tZODov::NORMAL);
        if (m_ConstData.m_pConstVal != nullptr)
            std::memcpy(m_ConstData.m_pConstVal, rFrom.m_ConstData.m_pConstVal, m_ConstData.m_Size * 4u);
        else
            ClearConstData();
    }
    return true;
}
