// The running order of the mix party mode: four stages, each a mix section of a different song sung one after the
// other. Stage 0 sings section 0 of its song, stages 1 and 2 section 1, stage 3 section 2; the sections' start and
// end times come from the songs' verse tables. The rehearse range of a stage is its section; the HUD and the sing
// controller move on to the next stage when one ends.
//
// One mix exists at a time: DanceMix_Create (which releases an older one) when the mix mode is chosen,
// DanceMix_Release when another is, DanceMix_Get for the current one (null outside the mix mode).
#pragma once

#include <cstdint>

class tSong;
class tSongs;
class tVerses;

class tDanceMix
{
  public:
    static constexpr long NUM_STAGES = 4;

    // The songs the stages are drawn from: Count entries, of which Usable(i) says whether entry i may sing a
    // stage (it exists, has verses and is a single song) and Verses(i) gives its verse table.
    struct tCatalogue
    {
        long Count;
        void* pContext;
        bool (*Usable)(void* pContext, long Index);
        const tVerses* (*Verses)(void* pContext, long Index);
        tSong* (*Song)(void* pContext, long Index);
    };
    // A random number 0 .. Range - 1.
    using tRandomFn = int32_t (*)(uint32_t Range);

    // The game's catalogue and random numbers; the current song becomes stage 0's.
    tDanceMix();
    tDanceMix(const tCatalogue& Catalogue, tRandomFn pRandom);

    static long GetMixPair(long Stage);
    long GetMixPair() const { return GetMixPair(m_CurrentSong); }
    long GetCurrentStart() const;
    long GetCurrentEnd() const;
    long GetCurrentSongIndex() const { return m_CurrentSong; }
    void ResetToStart();
    // False on the last stage (nothing changes); otherwise the next stage and its song become current.
    bool NextSong();

    tSong* GetSong(long Stage) const { return m_pSongs[Stage]; }
    long GetCatalogueIndex(long Stage) const { return m_Index[Stage]; }
    long GetTotalLength() const { return m_TotalLength; }
    long GetStageLength(long Stage) const { return m_StageLength[Stage]; }
    long GetStageStart(long Stage) const { return m_StageStart[Stage]; }
    long GetCurrentStageStart() const { return m_StageStart[m_CurrentSong]; }

  private:
    void Build(const tCatalogue& Catalogue, tRandomFn pRandom);
    void MakeCurrent();

    tSong* m_pSongs[NUM_STAGES] = {};
    const tVerses* m_pVerses[NUM_STAGES] = {};
    long m_Index[NUM_STAGES] = {};
    int32_t m_TotalLength = 0;
    int32_t m_StageLength[NUM_STAGES] = {};
    int32_t m_StageStart[NUM_STAGES] = {};
    int32_t m_CurrentSong = 0;
    bool m_bSetsSong = false;
};

tDanceMix* DanceMix_Get();
void DanceMix_Create();
void DanceMix_Release();
// Makes a mix built elsewhere (from a catalogue of its own) the current one, taking it over; the older one goes.
void DanceMix_Set(tDanceMix* pMix);
