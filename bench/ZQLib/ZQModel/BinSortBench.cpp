// The render sort bins at the game's size (256 keys, 2048 entries): queueing a frame's entries, sorting and
// dispatching them, and the whole frame; beside it a comparison sort of the same entries (std::stable_sort by bin,
// high key, low key) as a yardstick. items_per_second counts entries.
#include "ZQModel/ZQBinSort.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr long kBins = 5;
constexpr long kKeys = 256;
constexpr long kEntries = 2048;

// High is -1 for an entry whose high key has to be asked of its sink through GetHighOrderSort.
struct tQueued
{
    long Bin, Low, High;
};

class tSink : public tZQSortBinAPI
{
  public:
    void ProcessSortBin(void* pParam, long HighOrder) override
    {
        // Summing both arguments gives each dispatch a result that the benchmarks can hand to
        // DoNotOptimize.
        m_Sum += reinterpret_cast<uintptr_t>(pParam) + static_cast<uintptr_t>(HighOrder);
    }
    long GetHighOrderSort(void* pParam, int16_t& rHigh) override
    {
        // Keeps the key within the 256 keys, 0 to 255: parameter 300 gives 44.
        rHigh = static_cast<int16_t>(reinterpret_cast<uintptr_t>(pParam) & 0xFF);
        return rHigh;
    }
    uintptr_t m_Sum = 0;
};

// The fixed seed gives each benchmark the same entries, with about one in ten left at High = -1.
// The initialiser draws from left to right, and an entry with an open high key takes one draw
// fewer.
std::vector<tQueued> Frame()
{
    std::mt19937 random(5);
    std::uniform_int_distribution<long> bin(0, kBins - 1), key(0, kKeys - 1), open(0, 9);
    std::vector<tQueued> entries(kEntries);
    for (tQueued& e : entries)
        e = {bin(random), key(random), open(random) == 0 ? -1 : key(random)};
    return entries;
}

// Installs its own bin set for the length of one benchmark. The set is registered through static
// calls, so two fixtures must not be alive at once.
class tBinsFixture
{
  public:
    tBinsFixture()
    {
        // The set is installed before InitSort sizes it, and the destructor goes the other way:
        // Release while the set is still current, then the pointer is cleared before m_Set is
        // destroyed.
        tZQBinSort::SetSortBin(&m_Set);
        tZQBinSort::InitSort(kBins, kKeys, kEntries);
    }
    ~tBinsFixture()
    {
        tZQBinSort::Release();
        tZQBinSort::SetSortBin(nullptr);
    }
    void Queue(const std::vector<tQueued>& entries)
    {
        // The parameter is the index plus one, so it is never null and tells the entries apart. A
        // full frame equals the entry count given to InitSort, so the callers sort between two
        // calls.
        for (size_t i = 0; i < entries.size(); ++i)
            tZQBinSort::AddAPISortCall(entries[i].Bin, &m_Sink, reinterpret_cast<void*>(i + 1), entries[i].Low,
                                       entries[i].High);
    }
    tZQBinSort m_Set;
    tSink m_Sink;
};

void BM_Queue(benchmark::State& state)
{
    const std::vector<tQueued> entries = Frame();
    tBinsFixture bins;
    for (auto _ : state)
    {
        bins.Queue(entries);
        // The frame just queued still has to be sorted and dispatched before the next one, but
        // outside the measured time.
        state.PauseTiming();
        tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_KEEP_LIGHTS);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries);
}

void BM_SortAndDispatch(benchmark::State& state)
{
    const std::vector<tQueued> entries = Frame();
    tBinsFixture bins;
    for (auto _ : state)
    {
        // The reverse of BM_Queue: filling the bins is left out of the time, and sorting with
        // dispatch is measured.
        state.PauseTiming();
        bins.Queue(entries);
        state.ResumeTiming();
        tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_KEEP_LIGHTS);
    }
    benchmark::DoNotOptimize(bins.m_Sink.m_Sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries);
}

void BM_QueueSortDispatch(benchmark::State& state)
{
    const std::vector<tQueued> entries = Frame();
    tBinsFixture bins;
    for (auto _ : state)
    {
        bins.Queue(entries);
        tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_KEEP_LIGHTS);
    }
    benchmark::DoNotOptimize(bins.m_Sink.m_Sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries);
}

// The yardstick: the same frame gathered into a vector, ordered by a stable comparison sort and dispatched.
void BM_ComparisonSortYardstick(benchmark::State& state)
{
    const std::vector<tQueued> entries = Frame();
    tSink sink;
    // Carries the parameter along, since sorting moves an entry away from the index it was made
    // from.
    struct tEntry
    {
        long Bin, Low, High;
        void* pParam;
    };
    std::vector<tEntry> queued;
    // Together with clear(), which keeps the capacity, this spares the timed loop any growth of
    // the vector.
    queued.reserve(kEntries);
    for (auto _ : state)
    {
        queued.clear();
        for (size_t i = 0; i < entries.size(); ++i)
            queued.push_back({entries[i].Bin, entries[i].Low, entries[i].High, reinterpret_cast<void*>(i + 1)});
        // Open high keys are filled in on the copy, so entries keeps its -1 values and each
        // iteration pays for the lookups again.
        for (tEntry& e : queued)
            if (e.High == -1)
            {
                int16_t high = 0;
                sink.GetHighOrderSort(e.pParam, high);
                e.High = high;
            }
        // Bin decides first, then High, then Low: within a bin, High 3 with Low 9 goes before High
        // 4 with Low 0. Entries equal in all three stay in queueing order, as the sort is stable.
        std::stable_sort(queued.begin(), queued.end(), [](const tEntry& a, const tEntry& b) {
            if (a.Bin != b.Bin)
                return a.Bin < b.Bin;
            if (a.High != b.High)
                return a.High < b.High;
            return a.Low < b.Low;
        });
        for (const tEntry& e : queued)
            sink.ProcessSortBin(e.pParam, e.High);
    }
    benchmark::DoNotOptimize(sink.m_Sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kEntries);
}
} // namespace

BENCHMARK(BM_Queue);
BENCHMARK(BM_SortAndDispatch);
BENCHMARK(BM_QueueSortDispatch);
BENCHMARK(BM_ComparisonSortYardstick);
BENCHMARK_MAIN();
