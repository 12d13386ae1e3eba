/*
 * Queues draw callbacks into numbered bins and runs them in key order, bin by bin.
 * DoAddAPISortCall takes an entry from one pool shared by all bins and links it into its bin's
 * low-key chain; DoSortMeshList moves the entries into high-key chains, calls ProcessSortBin along
 * them and empties them. The pool is rewound only by SORT_END_SCENE, so its size limits what a
 * whole scene can queue. DoInitSort must come first, and each call to it is paired with a
 * DoRelease.
 */
#include "ZQModel/ZQBinSort.h"

#include "ZQDebug/ZQDebug.h"
#include "ZQLight/ZQLight.h"
#include "ZQSys/ZQSys.h"

tZQBinSort tZQBinSort::m_DefaultBin;
tZQBinSort* tZQBinSort::m_pCurrentBin = &tZQBinSort::m_DefaultBin;

tZQBinSort::~tZQBinSort()
{
    // A set that goes with the program frees what its users did not release.
    if (m_Initialised > 0)
    {
        // Forcing the count to 1 makes this one release the last, however many users are still
        // counted.
        m_Initialised = 1;
        DoRelease();
    }
}

void tZQBinSort::DoInitSort(long NumBins, long BinSize, long MaxEntries)
{
    // Only the first call sets the sizes; later calls just add a user, and their arguments are
    // ignored.
    if (m_Initialised++ > 0)
        return;
    m_NumBins = NumBins > 0 ? static_cast<int32_t>(NumBins) : 0;
    // Keys are 16-bit, so a bin holds at most 32767 key values.
    m_BinSize = BinSize > 0 ? static_cast<int32_t>(BinSize < 0x7FFF ? BinSize : 0x7FFF) : 0;
    m_MaxMeshEntries = MaxEntries > 0 ? static_cast<int32_t>(MaxEntries) : 0;
    m_NumMeshEntries = 0;
    m_pMeshEntries = new tSortEntry[static_cast<size_t>(m_MaxMeshEntries)];
    m_Bin = new tMeshBin[static_cast<size_t>(m_NumBins)];
    for (int32_t i = 0; i < m_NumBins; ++i)
    {
        tMeshBin& bin = m_Bin[i];
        // First above last marks an empty key range, so the sort's downward walk has nothing to
        // visit.
        bin.m_FirstChain = static_cast<int16_t>(m_BinSize);
        bin.m_LastChain = 0;
        bin.m_pChain = new tSortEntry*[static_cast<size_t>(m_BinSize)];
        // Zeroed here because the sort pushes onto these chains without clearing them first;
        // m_pChain is instead cleared when a bin is first used.
        bin.m_pChain2 = new tSortEntry*[static_cast<size_t>(m_BinSize)]();
        bin.m_Used = false;
        bin.m_Enabled = true;
        bin.m_NextLowEntry = 0;
        bin.m_NextHighEntry = 0;
        bin.m_FinalBinExtent = -1;
    }
}

void tZQBinSort::DoRelease()
{
    if (m_Initialised <= 0)
        return;
    // Storage goes with the last user. The nulls and zeros set below let a later DoInitSort start
    // afresh.
    if (--m_Initialised > 0)
        return;
    for (int32_t i = 0; i < m_NumBins; ++i)
    {
        delete[] m_Bin[i].m_pChain;
        delete[] m_Bin[i].m_pChain2;
    }
    delete[] m_Bin;
    delete[] m_pMeshEntries;
    m_Bin = nullptr;
    m_pMeshEntries = nullptr;
    m_NumBins = 0;
    m_BinSize = 0;
    m_MaxMeshEntries = 0;
    m_NumMeshEntries = 0;
}

bool tZQBinSort::DoAddAPISortCall(long Bin, tZQSortBinAPI* pAPI, void* pParam, long LowOrder, long HighOrder)
{
    // Every check reports and refuses the entry: a stored entry outside the storage would overwrite memory.
    if (m_Initialised <= 0 || m_pMeshEntries == nullptr)
    {
        ZQASSERT(false, "ZQSortBin has not been initialised, has tZQBinSort::InitSort been called from the application ?");
        return false;
    }
    if (LowOrder < 0 || LowOrder >= m_BinSize)
    {
        ZQASSERT(false, "7^XJ;LowSortOrder is invalid");
        return false;
    }
    // A high key of -1 is accepted and means that the entry's API is asked for the key at sort
    // time; a low key has no such form.
    if (HighOrder < -1 || HighOrder >= m_BinSize)
    {
        ZQASSERT(false, "7^XJ;HighOrderSort is invalid");
        return false;
    }
    if (m_NumMeshEntries >= m_MaxMeshEntries)
    {
        ZQASSERT(false, "7^ZX;Too many meshes to store, memory overwriting");
        return false;
    }
    if (Bin < 0 || Bin >= m_NumBins)
    {
        ZQASSERT(false, "7^ZX;Invalid BinNumber");
        return false;
    }
    // The slot is taken after all the checks, so a refused call uses up none of the pool.
    tSortEntry* pEntry = &m_pMeshEntries[m_NumMeshEntries++];
    pEntry->API = pAPI;
    pEntry->m_Param = pParam;
    tMeshBin& bin = m_Bin[Bin];
    if (!bin.m_Used)
    {
        for (int32_t k = 0; k < m_BinSize; ++k)
            bin.m_pChain[k] = nullptr;
        bin.m_Used = true;
        bin.m_FirstChain = static_cast<int16_t>(m_BinSize);
        bin.m_LastChain = 0;
    }
    pEntry->m_HighOrderSort = static_cast<int16_t>(HighOrder);
    if (LowOrder < bin.m_FirstChain)
        bin.m_FirstChain = static_cast<int16_t>(LowOrder);
    if (LowOrder > bin.m_LastChain)
        bin.m_LastChain = static_cast<int16_t>(LowOrder);
    pEntry->m_pNext = bin.m_pChain[LowOrder];
    bin.m_pChain[LowOrder] = pEntry;
    return true;
}

void tZQBinSort::DoSortMeshList(long Flags)
{
    if (m_Initialised <= 0)
        return;
    if (Flags & SORT_SCENE_START)
        MSSys_LCEnable();
    // A call naming no phase sorts and clears. SORT_PHASES_GIVEN alone does neither, and so
    // redraws what an earlier sort without a clear left in the high-key chains.
    if ((Flags & (SORT_SORT | SORT_CLEAR | SORT_PHASES_GIVEN)) == 0)
        Flags |= SORT_SORT | SORT_CLEAR;
    const bool bSort = (Flags & SORT_SORT) != 0;
    const bool bClear = (Flags & SORT_CLEAR) != 0;
    const bool bDraw = (Flags & SORT_NO_DRAW) == 0;
    for (int32_t b = 0; b < m_NumBins; ++b)
    {
        m_CurrentSortBin = b;
        tMeshBin& bin = m_Bin[b];
        if (!bin.m_Used)
            continue;
        if (bSort)
        {
            // The low chains hold the newest entry first; walking the low keys from the top and pushing each
            // entry at the front of its high-key chain leaves that chain in ascending low key, and within one low
            // key in queue order.
            int32_t extent = bin.m_FinalBinExtent;
            // Example: A (low 2), B (low 1) and C (low 1), queued in that order with high key 5.
            // Low chain 1 holds C, B. Pushing A, then C, then B at the front of high chain 5
            // leaves B, C, A, which is the drawing order.
            for (int32_t low = bin.m_LastChain; low >= bin.m_FirstChain; --low)
            {
                tSortEntry* pFirst = bin.m_pChain[low];
                bin.m_pChain[low] = nullptr;
                for (tSortEntry* p = pFirst; p != nullptr;)
                {
                    // Saved first, because m_pNext is reused below to link the high-key chain.
                    tSortEntry* pNext = p->m_pNext;
                    int16_t high = p->m_HighOrderSort;
                    if (high == -1 && p->API != nullptr)
                        p->API->GetHighOrderSort(p->m_Param, high);
                    // Also catches a -1 left unresolved because API is null. The entry is dropped
                    // from drawing, but its pool slot stays taken until the scene ends.
                    if (high < 0 || high >= m_BinSize)
                    {
                        ZQASSERT(false, "7^XJ;HighOrderSort is invalid");
                        p = pNext;
                        continue;
                    }
                    p->m_HighOrderSort = high;
                    p->m_pNext = bin.m_pChain2[high];
                    bin.m_pChain2[high] = p;
                    if (high > extent)
                        extent = high;
                    p = pNext;
                }
            }
            bin.m_FirstChain = static_cast<int16_t>(m_BinSize);
            bin.m_LastChain = 0;
            // The counters handed out by NextLow and NextHigh restart with each sort of a used
            // bin.
            bin.m_NextLowEntry = 0;
            bin.m_NextHighEntry = 0;
            bin.m_FinalBinExtent = extent;
        }
        for (int32_t high = 0; high <= bin.m_FinalBinExtent && high < m_BinSize; ++high)
        {
            // A disabled bin or SORT_NO_DRAW skips only the callbacks; the chains are still
            // cleared. The link is read after ProcessSortBin returns, so the callback must leave
            // its entry intact.
            if (bin.m_Enabled && bDraw)
                for (tSortEntry* p = bin.m_pChain2[high]; p != nullptr; p = p->m_pNext)
                    if (p->API != nullptr)
                        p->API->ProcessSortBin(p->m_Param, high);
            if (bClear)
                bin.m_pChain2[high] = nullptr;
        }
        // Marking the bin unused makes the next add wipe the low-key chains, so a clear without a
        // sort also discards entries not yet sorted.
        if (bClear)
        {
            bin.m_FinalBinExtent = -1;
            bin.m_Used = false;
        }
    }
    // Bins should be cleared by now: a chain kept past this point links to pool slots that the
    // next entries overwrite.
    if (Flags & SORT_END_SCENE)
    {
        m_NumMeshEntries = 0;
        if ((Flags & SORT_KEEP_LIGHTS) == 0)
            tZQLight::ClearLights();
        MSSys_LCDisable();
    }
}

// Returns the live counter, not a copy, so the caller can advance it; the pointer dies with the
// last DoRelease. Null means an invalid bin or no storage.
int16_t* tZQBinSort::NextLow(long Bin)
{
    return m_Initialised > 0 && Bin >= 0 && Bin < m_NumBins ? &m_Bin[Bin].m_NextLowEntry : nullptr;
}

int16_t* tZQBinSort::NextHigh(long Bin)
{
    return m_Initialised > 0 && Bin >= 0 && Bin < m_NumBins ? &m_Bin[Bin].m_NextHighEntry : nullptr;
}

// The setting lasts until changed or the storage is released, as neither sorting nor clearing
// resets it.
void tZQBinSort::EnableBin(long Bin, bool bEnable)
{
    if (m_Initialised > 0 && Bin >= 0 && Bin < m_NumBins)
        m_Bin[Bin].m_Enabled = bEnable;
}
