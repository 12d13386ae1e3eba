// Run-time materials: the image of an asset file with one material record and one effect chunk per effect, written
// in memory exactly as the tools write it and loaded through a memory path, so that the material goes through the
// same loader and load end as one from disc.
//
// The image is written in the console's byte order into a buffer of NumEffects x 512 + 168 bytes. Nothing is
// written past its end: the room is checked before each write, and a build that does not fit is reported and not
// loaded. A build that asks for more than 16 effects, or gets more effects than it asked for, is not loaded
// either; a second ClaimData while a build is in progress is refused and leaves that build alone.
#include "ZQMaterial/ZQMaterial.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"

#include <cstring>

namespace
{
// The build in progress (one in the whole program).
uint8_t* s_pAssetBuffer = nullptr;
uint8_t* s_pCurrBuffer = nullptr;
uint8_t* s_pCurrBufferEnd = nullptr;
uint8_t* s_pMaterialAsset = nullptr; // the record's chunk-bytes word
uint8_t* s_pProperties = nullptr;    // the 28 bytes of record data
long s_CurrentEffect = 0;
long s_AnnouncedEffects = 0;
long s_EffectsBefore = 0; // the material's count before ClaimData, given back when the build fails
bool s_bOverrun = false;
bool s_bTooManyEffects = false;
const tZQMaterial* s_pOwner = nullptr; // the material the build is for

constexpr uint32_t kBufferFlags = 0x80200400u; // normal memory, from the top, 16-byte aligned
constexpr long kEffectBytes = 512;
constexpr long kFixedBytes = 168;
constexpr long kRecordDataBytes = 28;

void StoreWord(uint8_t* p, uint32_t Value)
{
    p[0] = static_cast<uint8_t>(Value >> 24);
    p[1] = static_cast<uint8_t>(Value >> 16);
    p[2] = static_cast<uint8_t>(Value >> 8);
    p[3] = static_cast<uint8_t>(Value);
}

uint32_t FloatWord(float Value)
{
    uint32_t w;
    std::memcpy(&w, &Value, 4);
    return w;
}

// True when Bytes more fit; otherwise the build is marked as overrun and nothing more is written.
bool Room(long Bytes)
{
    if (s_bOverrun || s_pCurrBufferEnd - s_pCurrBuffer < Bytes)
    {
        s_bOverrun = true;
        return false;
    }
    return true;
}

void PutWord(uint32_t Value)
{
    if (!Room(4))
        return;
    StoreWord(s_pCurrBuffer, Value);
    s_pCurrBuffer += 4;
}

void PutName(const char* pName)
{
    const char* p = pName != nullptr ? pName : "";
    const long length = static_cast<long>(std::strlen(p));
    if (!Room((length / 4 + 1) * 4))
        return;
    s_pCurrBuffer = reinterpret_cast<uint8_t*>(tZQMaterial::CopyName(reinterpret_cast<char*>(s_pCurrBuffer), p));
}

void EndBuild()
{
    if (s_pAssetBuffer != nullptr)
        tZODov::Release(s_pAssetBuffer);
    s_pAssetBuffer = s_pCurrBuffer = s_pCurrBufferEnd = s_pMaterialAsset = s_pProperties = nullptr;
    s_CurrentEffect = 0;
    s_AnnouncedEffects = 0;
    s_bOverrun = false;
    s_bTooManyEffects = false;
    s_pOwner = nullptr;
}
} // namespace

char* tZQMaterial::CopyName(char* pDst, const char* pSrc)
{
    const size_t length = std::strlen(pSrc);
    std::memcpy(pDst, pSrc, length);
    const size_t padded = (length / 4 + 1) * 4;
    std::memset(pDst + length, 0, padded - length);
    return pDst + padded;
}

void tZQMaterial::ClaimData(long NumEffects)
{
    ZQASSERTF(NumEffects <= MAX_EFFECTS, ("Maximum number of effects is %d", static_cast<int>(MAX_EFFECTS)));
    ZQASSERT(s_pAssetBuffer == nullptr, "Can only create one material at a time");
    // The build in progress belongs to another caller (or to an earlier call on this material): it stays as it
    // is, and this one does not start. More effects than a material holds would load as a damaged material.
    if (s_pAssetBuffer != nullptr || NumEffects > MAX_EFFECTS)
        return;
    if (NumEffects < 0)
        NumEffects = 0;
    const long size = NumEffects * kEffectBytes + kFixedBytes;
    s_pAssetBuffer = static_cast<uint8_t*>(ZQCLAIM(static_cast<int32_t>(size), kBufferFlags));
    if (s_pAssetBuffer == nullptr)
        return;
    std::memset(s_pAssetBuffer, 0, static_cast<size_t>(size));
    s_pCurrBuffer = s_pAssetBuffer;
    s_pCurrBufferEnd = s_pAssetBuffer + size;
    s_EffectsBefore = m_NumEffects;
    m_NumEffects = static_cast<int32_t>(NumEffects);
    s_AnnouncedEffects = NumEffects;
    s_CurrentEffect = 0;
    s_pOwner = this;

    PutWord(ZQAsset_FourCC("ZQAS"));
    PutWord(ZQAsset_FourCC("SETF"));
    PutWord(1);
    PutWord(1);
    PutWord(TypeID());
    PutWord(4);
    PutWord(kRecordDataBytes);
    s_pMaterialAsset = s_pCurrBuffer;
    PutWord(0);
    PutName(GetName());
    s_pProperties = s_pCurrBuffer;
    if (Room(kRecordDataBytes))
        s_pCurrBuffer += kRecordDataBytes;
}

void tZQMaterial::AddEffect(const char* pShader, long NumMaps, const char** ppMap, const long* pStream,
                            const long* pBlend)
{
    ZQASSERT(s_pAssetBuffer != nullptr && s_pOwner == this, "Must call tZQMaterial::ClaimData first");
    if (s_pAssetBuffer == nullptr || s_pOwner != this)
        return;
    ZQASSERTF(s_CurrentEffect < s_AnnouncedEffects,
              ("Maximum number of effects (%d) exceeded", static_cast<int>(s_AnnouncedEffects)));
    // The record announces the count ClaimData was given: an extra chunk would not be read as this material's.
    if (s_CurrentEffect >= s_AnnouncedEffects)
    {
        s_bTooManyEffects = true;
        return;
    }

    PutWord(static_cast<uint32_t>(tEffect::TypeID()));
    PutWord(1);
    PutWord(static_cast<uint32_t>(s_CurrentEffect + 1));
    uint8_t* pSize = s_pCurrBuffer;
    PutWord(0);
    uint8_t* pPayload = s_pCurrBuffer;

    PutName(pShader);
    PutWord(static_cast<uint32_t>(NumMaps));
    for (long i = 0; i < NumMaps; ++i)
        PutName(ppMap != nullptr ? ppMap[i] : nullptr);

    bool bBlends = pBlend != nullptr;
    for (int i = 0; i < MAX_MAPS; ++i)
    {
        long type = 0, value = 0;
        if (bBlends)
        {
            type = pBlend[2 * i];
            value = pBlend[2 * i + 1];
            if (type == tMaterialBlend::BLEND_NONE && value == 0)
                bBlends = false;
        }
        PutWord(static_cast<uint32_t>(type));
        PutWord(FloatWord(static_cast<float>(value) * (1.0f / 256.0f)));
    }

    // Each stream's ID is its index among the streams of its type so far.
    long counters[DATA_MAX] = {};
    bool bStreams = true;
    for (int i = 0; i < MAX_STREAMS; ++i)
    {
        long type = 0, id = 0;
        if (bStreams)
        {
            type = pStream != nullptr ? pStream[i] : static_cast<long>(DATA_END);
            if (type == DATA_END)
                bStreams = false;
            else if (type >= 0 && type < DATA_MAX)
                id = counters[type]++;
            else
            {
                ZQASSERTF(false, ("Stream type (%d) out of range", static_cast<int>(type)));
                // The list ends here, so that the chunk keeps its layout.
                type = DATA_END;
                bStreams = false;
            }
        }
        PutWord(static_cast<uint32_t>(type));
        PutWord(static_cast<uint32_t>(id));
    }
    for (int i = 0; i < 8; ++i)
        PutWord(0);

    if (!s_bOverrun)
        StoreWord(pSize, static_cast<uint32_t>(s_pCurrBuffer - pPayload));
    ++s_CurrentEffect;
    ZQASSERT(!s_bOverrun, "Buffer overrun when creating material");
}

void tZQMaterial::Process()
{
    ZQASSERT(s_pAssetBuffer != nullptr && s_pOwner == this, "Must call tZQMaterial::ClaimData first");
    if (s_pAssetBuffer == nullptr || s_pOwner != this)
        return;
    ZQASSERT(!s_bOverrun, "Buffer overrun when creating material");
    ZQASSERTF(!s_bTooManyEffects,
              ("Maximum number of effects (%d) exceeded", static_cast<int>(s_AnnouncedEffects)));
    if (s_bOverrun || s_bTooManyEffects)
    {
        // Half an image, or one whose record does not tell its chunks, would load as a damaged material: the
        // material stays as it was.
        m_NumEffects = static_cast<int32_t>(s_EffectsBefore);
        EndBuild();
        return;
    }

    uint8_t* p = s_pProperties;
    StoreWord(p + 0, ConvertColourMSRGBAToAsset(m_Ambient));
    StoreWord(p + 4, ConvertColourMSRGBAToAsset(m_Diffuse));
    StoreWord(p + 8, ConvertColourMSRGBAToAsset(m_Specular));
    StoreWord(p + 12, FloatWord(m_Shininess));
    StoreWord(p + 16, FloatWord(m_SpecularPower));
    StoreWord(p + 20, static_cast<uint32_t>(m_CullMode));
    StoreWord(p + 24, static_cast<uint32_t>(s_AnnouncedEffects));
    StoreWord(s_pMaterialAsset, static_cast<uint32_t>(s_pCurrBuffer - (s_pProperties + kRecordDataBytes)));

    // The load sets the count again.
    m_NumEffects = 0;
    char path[256];
    ZQFile_CreateMemPath(s_pAssetBuffer, static_cast<long>(s_pCurrBuffer - s_pAssetBuffer), path);
    m_Flags = static_cast<uint16_t>(m_Flags & ~FLAG_NOT_RUNTIME);
    tZQAssetGroup* pCurrent = tZQAssetPool::GetCurrentGroup();
    tZQAssetPool::SetGroup(GetGroup());
    tZQAssetPool::Load(path, nullptr, true);
    tZQAssetPool::SetGroup(pCurrent);
    ZQFile_ReleaseMemPath(path);
    EndBuild();
}
