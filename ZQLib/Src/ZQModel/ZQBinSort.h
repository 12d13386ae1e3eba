// Render sort bins. Drawables do not draw while the scene is walked: each queues one entry per piece (a model: one
// per mesh) into the current sort-bin set with two keys. When the scene is complete the set sorts each bin with a
// two-pass bucket sort over the key range and draws it: ascending high key, then ascending low key, then queue
// order. All storage is claimed by the first InitSort; nothing is claimed per frame.
//
// Main thread only: the current set is a class-wide pointer without a lock.
#pragma once

#include <cstdint>

// Anything queued in a bin.
class tZQSortBinAPI
{
  public:
    virtual ~tZQSortBinAPI() = default;
    // Draws one queued entry; HighOrder is the high key it was drawn under.
    virtual void ProcessSortBin(void* pParam, long HighOrder) = 0;
    // Supplies a high key that was queued as -1 (asked for at sort time).
    virtual long GetHighOrderSort(void* pParam, int16_t& rHighOrder) = 0;
};

class tZQBinSort
{
  public:
    enum : long
    {
        SORT_SCENE_START = 0x01, // switch the locked cache on before drawing
        SORT_END_SCENE = 0x02,   // empty the pool, clear the scene lights, switch the locked cache off
        SORT_KEEP_LIGHTS = 0x04, // with 0x02: the scene lights stay
        SORT_SORT = 0x08,
        SORT_CLEAR = 0x10,
        SORT_PHASES_GIVEN = 0x20, // the phases are the 0x08 and 0x10 bits as given (0x20 alone: draw only)
        SORT_NO_DRAW = 0x40,      // the entries are sorted and cleared as the other bits ask, not drawn
    };

    struct tSortEntry
    {
        tZQSortBinAPI* API;
        void* m_Param;
        int16_t m_HighOrderSort;
        tSortEntry* m_pNext;
    };

    struct tMeshBin
    {
        int16_t m_FirstChain;
        int16_t m_LastChain;
        tSortEntry** m_pChain;  // m_BinSize heads, chained by low key
        tSortEntry** m_pChain2; // m_BinSize heads, chained by high key
        bool m_Used;
        bool m_Enabled;
        int16_t m_NextLowEntry;
        int16_t m_NextHighEntry;
        int32_t m_FinalBinExtent;
    };

    tZQBinSort() : m_Initialised(0) {}
    ~tZQBinSort();
    tZQBinSort(const tZQBinSort&) = delete;
    tZQBinSort& operator=(const tZQBinSort&) = delete;

    // ---- The current set ----
    static void SetSortBin(tZQBinSort* pSet) { m_pCurrentBin = pSet != nullptr ? pSet : &m_DefaultBin; }
    static tZQBinSort* GetSortBin() { return m_pCurrentBin; }
    static void InitSort(long NumBins, long BinSize, long MaxEntries)
    {
        m_pCurrentBin->DoInitSort(NumBins, BinSize, MaxEntries);
    }
    // False when the entry was not stored (reported: no storage, a key or bin out of range, the pool full).
    static bool AddAPISortCall(long Bin, tZQSortBinAPI* pAPI, void* pParam, long LowOrder, long HighOrder)
    {
        return m_pCurrentBin->DoAddAPISortCall(Bin, pAPI, pParam, LowOrder, HighOrder);
    }
    static void SortMeshList(long Flags) { m_pCurrentBin->DoSortMeshList(Flags); }
    static void Release() { m_pCurrentBin->DoRelease(); }
    // The bin's material sort counters, or null for a bin that does not exist.
    static int16_t* GetNextLowSortEntry(long Bin) { return m_pCurrentBin->NextLow(Bin); }
    static int16_t* GetNextHighSortEntry(long Bin) { return m_pCurrentBin->NextHigh(Bin); }

    // ---- This set ----
    // The first call claims the storage; every call counts, and later ones change nothing else.
    void DoInitSort(long NumBins, long BinSize, long MaxEntries);
    bool DoAddAPISortCall(long Bin, tZQSortBinAPI* pAPI, void* pParam, long LowOrder, long HighOrder);
    void DoSortMeshList(long Flags);
    // The last of the matching calls frees the storage.
    void DoRelease();

    int16_t* NextLow(long Bin);
    int16_t* NextHigh(long Bin);
    void EnableBin(long Bin, bool bEnable);
    bool IsInitialised() const { return m_Initialised > 0; }
    long GetNumBins() const { return m_NumBins; }
    long GetBinSize() const { return m_BinSize; }
    long GetMaxMeshEntries() const { return m_MaxMeshEntries; }
    long GetNumMeshEntries() const { return m_NumMeshEntries; }
    long GetCurrentSortBin() const { return m_CurrentSortBin; }
    const tMeshBin* GetBin(long Bin) const { return Bin >= 0 && Bin < m_NumBins ? &m_Bin[Bin] : nullptr; }

  private:
    int32_t m_LastFrame = 0;
    int32_t m_Initialised;
    int32_t m_CurrentSortBin = 0;
    int32_t m_BinSize = 0;
    int32_t m_NumBins = 0;
    int32_t m_MaxMeshEntries = 0;
    int32_t m_NumMeshEntries = 0;
    tSortEntry* m_pMeshEntries = nullptr;
    tMeshBin* m_Bin = nullptr;

    static tZQBinSort m_DefaultBin;
    static tZQBinSort* m_pCurrentBin;
};
