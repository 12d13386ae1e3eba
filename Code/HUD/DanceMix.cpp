/*
 * Draws a song for each of the four stages, different ones where the catalogue allows it, and lays
 * their mix sections end to end as lengths and start times. Build does this once, in the
 * constructor; afterwards only the current stage changes, through NextSong and ResetToStart. Both
 * end in MakeCurrent, which hands the stage's song to tMain if the mix was built from the game's
 * own catalogue. A global pointer owns the current mix, so a pointer from DanceMix_Get dies when
 * another mix is created or set.
 */
#include "Code/HUD/DanceMix.h"

#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/Sing/Verses.h"
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQDebug/ZQDebug.h"

namespace
{
tDanceMix* g_pDanceMix = nullptr;

bool CatalogueUsable(void* pContext, long Index)
{
    const tSong* pSong = static_cast<tSongs*>(pContext)->GetSong(Index);
    return pSong != nullptr && pSong->GetVerses() != nullptr && pSong->GetType() == tSong::SONGTYPE_SINGLE;
}
const tVerses* CatalogueVerses(void* pContext, long Index)
{
    const tSong* pSong = static_cast<tSongs*>(pContext)->GetSong(Index);
    return pSong != nullptr ? pSong->GetVerses() : nullptr;
}
tSong* CatalogueSong(void* pContext, long Index)
{
    return static_cast<tSongs*>(pContext)->GetSong(Index);
}

// Without a song list the count is 0 and the callbacks are null. Build then calls none of them,
// which is why it can use Usable without a null test.
tDanceMix::tCatalogue GameCatalogue()
{
    tSongs* pSongs = tMain::Get().GetSongs();
    if (pSongs == nullptr)
        return {0, nullptr, nullptr, nullptr, nullptr};
    return {pSongs->GetNumSongs(), pSongs, CatalogueUsable, CatalogueVerses, CatalogueSong};
}
} // namespace

// The flag has to be set before Build, which ends in MakeCurrent. The other constructor leaves it
// false, so its mix never changes tMain's song.
tDanceMix::tDanceMix() : m_bSetsSong(true)
{
    Build(GameCatalogue(), ZQAlgebra_Rnd);
}

tDanceMix::tDanceMix(const tCatalogue& Catalogue, tRandomFn pRandom)
{
    Build(Catalogue, pRandom);
}

long tDanceMix::GetMixPair(long Stage)
{
    static const long Pairs[NUM_STAGES] = {0, 1, 1, 2};
    return Stage >= 0 && Stage < NUM_STAGES ? Pairs[Stage] : 0;
}

void tDanceMix::Build(const tCatalogue& Catalogue, tRandomFn pRandom)
{
    m_CurrentSong = 0;
    m_TotalLength = 0;
    const long Count = Catalogue.Count;
    if (Count < NUM_STAGES)
    {
        ZQASSERTL(false, ASSERT_DEFAULT, "There are not enough songs for mix mode, using the first song for all mixes");
        for (long Stage = 0; Stage < NUM_STAGES; ++Stage)
            m_Index[Stage] = 0;
    }
    else
    {
        for (long Stage = 0; Stage < NUM_STAGES; ++Stage)
        {
            auto Taken = [&](long Index)
            {
                for (long Earlier = 0; Earlier < Stage; ++Earlier)
                    if (m_Index[Earlier] == Index)
                        return true;
                return false;
            };
            // A catalogue with fewer than four usable songs would keep a random draw going for ever: the draw is
            // bounded, then the catalogue is walked in order, and without a fresh song an earlier stage's song (or
            // entry 0 when none is usable at all) sings the stage again.
            long Chosen = -1;
            // With 10 entries at most 80 draws are made; one that is out of range, unusable or
            // already taken uses up a try.
            for (long Try = 0; Try < 8 * Count && Chosen < 0; ++Try)
            {
                const long Index = pRandom(static_cast<uint32_t>(Count));
                if (Index >= 0 && Index < Count && Catalogue.Usable(Catalogue.pContext, Index) && !Taken(Index))
                    Chosen = Index;
            }
            for (long Index = 0; Index < Count && Chosen < 0; ++Index)
                if (Catalogue.Usable(Catalogue.pContext, Index) && !Taken(Index))
                    Chosen = Index;
            // With only two usable songs A and B, drawn in that order, the stages become A, B, B,
            // B.
            if (Chosen < 0)
                Chosen = Stage > 0 ? m_Index[Stage - 1] : 0;
            m_Index[Stage] = Chosen;
        }
    }
    for (long Stage = 0; Stage < NUM_STAGES; ++Stage)
    {
        // False only for an empty catalogue, where index 0 has no entry; song and verses are then
        // null and the length is 0.
        const bool Exists = m_Index[Stage] < Count;
        m_pSongs[Stage] =
            Exists && Catalogue.Song != nullptr ? Catalogue.Song(Catalogue.pContext, m_Index[Stage]) : nullptr;
        m_pVerses[Stage] =
            Exists && Catalogue.Verses != nullptr ? Catalogue.Verses(Catalogue.pContext, m_Index[Stage]) : nullptr;
        const long Pair = GetMixPair(Stage);
        const long Length =
            m_pVerses[Stage] != nullptr ? m_pVerses[Stage]->GetMixEnd(Pair) - m_pVerses[Stage]->GetMixStart(Pair) : 0;
        m_StageLength[Stage] = static_cast<int32_t>(Length);
        // Lengths of 30000, 25000 and 20000 give starts of 0, 30000 and 55000 for the first three
        // stages.
        m_StageStart[Stage] = m_TotalLength;
        m_TotalLength += m_StageLength[Stage];
    }
    MakeCurrent();
}

void tDanceMix::MakeCurrent()
{
    if (!m_bSetsSong)
        return;
    tMain::Get().SetSong(m_pSongs[m_CurrentSong]);
    tMain::Get().SetUseShortVersion(false);
}

long tDanceMix::GetCurrentStart() const
{
    const tVerses* pVerses = m_pVerses[m_CurrentSong];
    return pVerses != nullptr ? pVerses->GetMixStart(GetMixPair()) : 0;
}

long tDanceMix::GetCurrentEnd() const
{
    const tVerses* pVerses = m_pVerses[m_CurrentSong];
    return pVerses != nullptr ? pVerses->GetMixEnd(GetMixPair()) : 0;
}

void tDanceMix::ResetToStart()
{
    m_CurrentSong = 0;
    MakeCurrent();
}

bool tDanceMix::NextSong()
{
    if (m_CurrentSong >= NUM_STAGES - 1)
        return false;
    ++m_CurrentSong;
    MakeCurrent();
    return true;
}

tDanceMix* DanceMix_Get()
{
    return g_pDanceMix;
}

void DanceMix_Create()
{
    DanceMix_Release();
    g_pDanceMix = new tDanceMix();
}

void DanceMix_Release()
{
    delete g_pDanceMix;
    g_pDanceMix = nullptr;
}

// Passing the mix already held must change nothing: releasing it first would delete the object
// about to be installed. Null just ends the current mix.
void DanceMix_Set(tDanceMix* pMix)
{
    if (pMix == g_pDanceMix)
        return;
    DanceMix_Release();
    g_pDanceMix = pMix;
}
