// The console's effect chunk: reading the record, sharing it with references, following bitmap changes into the
// material's passes, and placing the effect into a pass through its shader.
#include "ZQMaterial/WIIMaterial.h"

#include "ZQ3D/TEV.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFMV/ZQFMV.h"
#include "ZQMaterial/ZQShader.h"

#include <cstdio>
#include <cstring>

namespace
{
// After the map names: 8 blends and 16 streams of two words each, then 8 reserved words.
constexpr long kFixedTail = (8 * 2 + 16 * 2 + 8) * 4;

// Records the reason and hands back false, so a failing read in Load can report and leave in one
// return statement.
bool Refuse(const char* pText)
{
    tZQAssetErr::Set(pText);
    return false;
}

// The bitmap a map name stands for, with a reference: a loaded bitmap, a movie for a name of one, or the default.
tZQBitmap* ResolveMap(const char* pName)
{
    // An empty name means the slot has no map. It stays null and does not fall through to the
    // default bitmap.
    if (pName[0] == 0)
        return nullptr;
    // Already loaded bitmaps win, so a stream is opened only for an .avi name that Find does not
    // know.
    if (tZQBitmap* pBitmap = tZQBitmap::Find(pName))
        return pBitmap;
    if (std::strstr(pName, ".avi") != nullptr)
        if (tZQBitmap* pMovie = tZQFMV::AddStream(pName))
        {
            // The movie goes with its last user.
            pMovie->tZQAsset::SetFlags(static_cast<uint8_t>(pMovie->tZQAsset::GetFlags() | tZQAsset::FLAG_RELEASE));
            return pMovie;
        }
    // Reached by an unknown name and also by a movie whose stream could not be added.
    return tZQBitmap::Find(tWIIBitmap::DEFAULT_BITMAP);
}
} // namespace

tZQAsset::tChunk* tWIIMaterial::tEffect::tType::DoCreate(int32_t LocalID, tZQAsset& rParent)
{
    return new tWIIMaterial::tEffect(LocalID, rParent);
}

tWIIMaterial::tEffect::tType& tWIIMaterial::tEffect::GetChunkType()
{
    // Built on the first call and shared by every effect, so GetType returns the same address for
    // all of them.
    static tType s_Type;
    return s_Type;
}

const tZQAsset::tChunk::tType* tWIIMaterial::tEffect::GetType() const
{
    return &GetChunkType();
}

bool tWIIMaterial::tEffect::Load(tZQAssetFile& File, long Size, long Version)
{
    // A later exporter's chunk: the material goes on without it.
    m_bUnknownVersion = Version != 1;
    ZQASSERTF(!m_bUnknownVersion, ("Unknown Effect chunk version %d", static_cast<int>(Version)));
    // Leaves without setting an error text, unlike the failures below; only the flag has changed
    // by now.
    if (m_bUnknownVersion)
        return false;
    const long start = File.GetCurrentPtr();
    // Bytes of this chunk still unread, counted from where its data began, so the map count is
    // checked against the chunk and not the whole file.
    const auto left = [&]() { return Size - (File.GetCurrentPtr() - start); };

    char name[MAX_NAME + 1];
    if (!File.GetStringRounded(name, sizeof name))
        return Refuse("Effect chunk ends in its shader name");
    // An empty shader name leaves m_pShader alone; AddToTEV turns an effect with a null shader
    // away.
    if (name[0] != 0)
        m_pShader = tZQShader::Find(name, true);

    // The count is bounded before it drives the loop. The fixed tail is (16 + 32 + 8) * 4 = 224
    // bytes, so with 240 bytes left at most (240 - 224) / 4 = 4 names fit. The tail is compared
    // first because a negative remainder would become a huge unsigned limit.
    uint32_t maps = 0;
    if (!File.Get32(&maps))
        return Refuse("Effect chunk ends before its map count");
    // Every name takes at least 4 bytes, and the blends, streams and reserved words follow them.
    if (left() < kFixedTail || maps > static_cast<uint32_t>((left() - kFixedTail) / 4))
        return Refuse("Effect chunk names more maps than it holds");
    ZQASSERTF(maps <= static_cast<uint32_t>(MAX_MAPS), ("Number of maps in material (%d) greater than MAX_PASSES (%d)",
                                                        static_cast<int>(maps), static_cast<int>(MAX_MAPS)));
    // Runs over the full count, not just the slots, since the blends start only after the last
    // name.
    for (uint32_t i = 0; i < maps; ++i)
    {
        if (!File.GetStringRounded(name, sizeof name))
            return Refuse("Effect chunk ends in a map name");
        // Maps past the eighth have no slot: their names are read and dropped.
        if (i < static_cast<uint32_t>(MAX_MAPS))
            m_pBitmap[i] = ResolveMap(name);
    }
    // Counts names, including empty ones, up to the slot limit: 10 names in the record give 8
    // here.
    m_NumMaps = maps < static_cast<uint32_t>(MAX_MAPS) ? maps : static_cast<uint32_t>(MAX_MAPS);

    for (tMaterialBlend& rBlend : m_Blend)
        if (!File.Get32(&rBlend.m_BlendType) || !File.Get32(&rBlend.m_BlendValue))
            return Refuse("Effect chunk ends in its blends");
    // The record holds the type before the ID, the reverse of SetStream's arguments.
    for (tMaterialStream& rStream : m_Stream)
        if (!File.Get32(&rStream.m_StreamType) || !File.Get32(&rStream.m_StreamID))
            return Refuse("Effect chunk ends in its streams");
    // A zero value becomes 1 for every type except BLEND_BLENDED, which keeps its zero. This
    // covers all the blends, also those past m_NumMaps.
    for (tMaterialBlend& rBlend : m_Blend)
        if (rBlend.m_BlendType != tMaterialBlend::BLEND_BLENDED && rBlend.m_BlendValue == 0.0f)
            rBlend.m_BlendValue = 1.0f;
    if (!File.Skip(8 * 4))
        return Refuse("Effect chunk ends in its reserved words");
    return true;
}

// ---- References --------------------------------------------------------------------------------------------------

unsigned long tWIIMaterial::tEffect::StartReference(tZQAsset&, tZQAsset&, unsigned long Flags)
{
    return (Flags & 1) != 0 ? 3 : 7;
}

bool tWIIMaterial::tEffect::EndReference(tZQAsset& rNew, unsigned long Flags, tZQAsset::tChunk* pRefChunk)
{
    // The base class goes first, and nothing is copied into the reference if it fails.
    if (!tZQMaterial::tEffect::EndReference(rNew, Flags, pRefChunk))
        return false;
    if (pRefChunk == nullptr)
        return true;
    tEffect& rRef = static_cast<tEffect&>(*pRefChunk);
    rRef.SetShader(m_pShader);
    rRef.m_NumMaps = m_NumMaps;
    // Goes through every slot, not just m_NumMaps, so a null here also clears what the reference
    // held. SetBitmap gives the reference its own count on each bitmap.
    for (long i = 0; i < MAX_MAPS; ++i)
        rRef.SetBitmap(i, m_pBitmap[i]);
    return true;
}

// ---- Maps, blends and streams ------------------------------------------------------------------------------------

void tWIIMaterial::tEffect::SetBitmap(long Map, tZQBitmap* pBitmap)
{
    if (Map < 0 || Map >= MAX_MAPS)
        return;
    // The new bitmap is counted before the old one is released. Setting the same bitmap again then
    // goes 1, 2, 1 and never touches zero.
    if (pBitmap != nullptr)
        pBitmap->IncRef();
    if (m_pBitmap[Map] != nullptr)
        m_pBitmap[Map]->DecRef();
    m_pBitmap[Map] = pBitmap;
}

void tWIIMaterial::tEffect::SetBlend(long Map, tBlend Type, float Value)
{
    if (Map < 0 || Map >= MAX_MAPS)
        return;
    m_Blend[Map].m_BlendType = Type;
    m_Blend[Map].m_BlendValue = Value;
}

void tWIIMaterial::tEffect::SetStream(long Stream, long ID, long Type)
{
    if (Stream < 0 || Stream >= MAX_STREAMS)
        return;
    m_Stream[Stream].m_StreamID = static_cast<int32_t>(ID);
    m_Stream[Stream].m_StreamType = static_cast<int32_t>(Type);
}

long tWIIMaterial::tEffect::FindStream(long Type) const
{
    // The first DATA_END closes the list, so entries behind it are not found, and asking for
    // DATA_END itself gives -1. With duplicates the lowest index wins.
    for (long i = 0; i < MAX_STREAMS && m_Stream[i].m_StreamType != DATA_END; ++i)
        if (m_Stream[i].m_StreamType == Type)
            return i;
    return -1;
}

// Swaps one bitmap for another in all slots and in all passes already built. Reference counts are
// not touched here. The result counts slots only: a bitmap in two slots and three pass textures
// returns 2.
long tWIIMaterial::tEffect::Update(tZQMaterial* pMaterial, tZQBitmap& rCurrent, tZQBitmap& rNew)
{
    long count = 0;
    for (tZQBitmap*& p : m_pBitmap)
        if (p == &rCurrent)
        {
            p = &rNew;
            ++count;
        }
    // With a null material only the slots change. Otherwise it must be a tWIIMaterial, and rNew a
    // tWIIBitmap, as the casts are unchecked.
    tWIIMaterial* pWii = static_cast<tWIIMaterial*>(pMaterial);
    for (long i = 0; pWii != nullptr && i < pWii->GetNumPasses(); ++i)
    {
        tTEV* pPass = pWii->GetPass(i);
        for (int32_t t = 0; t < pPass->GetNumTextures(); ++t)
            if (pPass->GetTexture(t) == &rCurrent)
                pPass->SetTexture(t, static_cast<tWIIBitmap*>(&rNew));
    }
    return count;
}

tZQBitmap* tWIIMaterial::tEffect::Update(tZQMaterial* pMaterial, long Index, tZQBitmap& rNew)
{
    // Null tells the caller that nothing was replaced, either for a bad index or an empty slot.
    if (Index < 0 || Index >= MAX_MAPS || m_pBitmap[Index] == nullptr)
        return nullptr;
    tZQBitmap* pOld = m_pBitmap[Index];
    m_pBitmap[Index] = &rNew;
    bool found = false;
    tWIIMaterial* pWii = static_cast<tWIIMaterial*>(pMaterial);
    // Both loops stop at the first texture that matches, so one call changes one slot and at most
    // one pass texture.
    for (long i = 0; pWii != nullptr && i < pWii->GetNumPasses() && !found; ++i)
    {
        tTEV* pPass = pWii->GetPass(i);
        for (int32_t t = 0; t < pPass->GetNumTextures() && !found; ++t)
            if (pPass->GetTexture(t) == pOld)
            {
                pPass->SetTexture(t, static_cast<tWIIBitmap*>(&rNew));
                found = true;
            }
    }
    ZQASSERT(found, "Couldn't find bitmap in TEV's");
    // The replaced bitmap goes back to the caller with its reference count unchanged.
    return pOld;
}

// ---- Into a pass -------------------------------------------------------------------------------------------------

bool tWIIMaterial::tEffect::AddToTEV(tTEV* pTEV, long& BaseTexCoord)
{
    tWIIShader* pShader = static_cast<tWIIShader*>(m_pShader);
    if (pShader == nullptr || pTEV == nullptr)
        return false;
    // All four needs are checked before the shader touches the pass, so a refusal here leaves the
    // pass as it was. An exact fit is accepted: 2 stages needed with 2 remaining passes, 3 does
    // not.
    if (pShader->GetNumStagesReqd() > pTEV->GetNumRemainingStages() ||
        pShader->GetNumIndirectStagesReqd() > pTEV->GetNumRemainingIndirectStages() ||
        pShader->GetNumTexturesReqd() > pTEV->GetNumRemainingTextures() ||
        pShader->GetNumTexGensReqd() > pTEV->GetNumRemainingTexGens())
        return false;
    // BaseTexCoord travels on by reference, so a change the shader makes to it reaches the caller.
    return pShader->AddToTEV(pTEV, this, BaseTexCoord);
}
