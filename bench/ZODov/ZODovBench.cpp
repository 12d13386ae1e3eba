// Claim/release and realloc throughput of tZODov beside glibc malloc, on the same sequence of sizes and slots, with
// one and four threads. Each pair is printed with the ratio of tZODov's time to malloc's at the end.
#include "ZODov/ZODov.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr int SLOTS = 1024;       // live blocks per thread
constexpr int SEQUENCE = 1 << 14; // precomputed (slot, size) steps

struct tStep
{
    int m_Slot;
    int32_t m_Size;
};

// Sizes as engine code claims them: many pool-sized and small objects, some buffers, a few large ones.
std::vector<tStep> MakeSequence(uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<tStep> steps(SEQUENCE);
    for (tStep& step : steps)
    {
        const uint32_t kind = rng() % 100;
        int32_t size;
        if (kind < 30)
            size = 4 + static_cast<int32_t>(rng() % 5);
        else if (kind < 80)
            size = 16 + static_cast<int32_t>(rng() % 241);
        else if (kind < 98)
            size = 256 + static_cast<int32_t>(rng() % 1793);
        else
            size = 2048 + static_cast<int32_t>(rng() % 14337);
        step = tStep{static_cast<int>(rng() % SLOTS), size};
    }
    return steps;
}

struct tZODovAllocator
{
    static void* Claim(int32_t size) { return tZODov::Claim(size, tZODov::NORMAL, __LINE__, __FILE__); }
    static void Release(void* data) { tZODov::Release(data); }
    static void* Realloc(void* data, int32_t size)
    {
        return tZODov::Realloc(data, size, tZODov::NORMAL, __LINE__, __FILE__);
    }
};

struct tMallocAllocator
{
    static void* Claim(int32_t size) { return std::malloc(static_cast<size_t>(size)); }
    static void Release(void* data) { std::free(data); }
    static void* Realloc(void* data, int32_t size) { return std::realloc(data, static_cast<size_t>(size)); }
};

// Each iteration releases the block in a slot and claims a new one there, touching its first byte.
template <class tAllocator> void ClaimRelease(benchmark::State& state)
{
    const std::vector<tStep> steps = MakeSequence(1234 + static_cast<uint32_t>(state.thread_index()));
    std::vector<void*> slots(SLOTS, nullptr);
    size_t next = 0;
    for (auto _ : state)
    {
        const tStep& step = steps[next++ & (SEQUENCE - 1)];
        tAllocator::Release(slots[step.m_Slot]);
        void* data = tAllocator::Claim(step.m_Size);
        static_cast<char*>(data)[0] = 1;
        slots[step.m_Slot] = data;
    }
    for (void* data : slots)
        tAllocator::Release(data);
    state.SetItemsProcessed(state.iterations());
}

// Each iteration resizes the block in a slot, keeping its contents.
template <class tAllocator> void Realloc(benchmark::State& state)
{
    const std::vector<tStep> steps = MakeSequence(4321 + static_cast<uint32_t>(state.thread_index()));
    std::vector<void*> slots(SLOTS, nullptr);
    for (int i = 0; i < SLOTS; ++i)
        slots[i] = tAllocator::Claim(64);
    size_t next = 0;
    for (auto _ : state)
    {
        const tStep& step = steps[next++ & (SEQUENCE - 1)];
        void* data = tAllocator::Realloc(slots[step.m_Slot], step.m_Size);
        static_cast<char*>(data)[0] = 1;
        slots[step.m_Slot] = data;
    }
    for (void* data : slots)
        tAllocator::Release(data);
    state.SetItemsProcessed(state.iterations());
}

void Register()
{
    for (int threads : {1, 4})
    {
        benchmark::RegisterBenchmark("ZODov/ClaimRelease", ClaimRelease<tZODovAllocator>)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("malloc/ClaimRelease", ClaimRelease<tMallocAllocator>)
            ->Threads(threads)
            ->UseRealTime();
        benchmark::RegisterBenchmark("ZODov/Realloc", Realloc<tZODovAllocator>)->Threads(threads)->UseRealTime();
        benchmark::RegisterBenchmark("malloc/Realloc", Realloc<tMallocAllocator>)->Threads(threads)->UseRealTime();
    }
}

// Keeps each run's time per operation so that the pairs can be compared after the console output.
class tRatioReporter : public benchmark::ConsoleReporter
{
  public:
    // With repetitions the median is kept; otherwise the single run.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_Medians[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                m_Times[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const
    {
        std::map<std::string, double> times = m_Times;
        for (const auto& [name, time] : m_Medians)
            times[name] = time;
        std::printf("\n%-40s %12s %12s %8s\n", "operation", "tZODov ns", "malloc ns", "ratio");
        for (const auto& [name, time] : times)
        {
            if (name.rfind("ZODov/", 0) != 0)
                continue;
            const auto other = times.find("malloc/" + name.substr(6));
            if (other != times.end() && other->second > 0)
                std::printf("%-40s %12.1f %12.1f %8.2f\n", name.substr(6).c_str(), time, other->second,
                            time / other->second);
        }
        std::printf("(%s flavour; ratio = tZODov time / malloc time per operation, wall clock)\n",
                    ZQ_DEVTOOLS ? "development" : "release");
    }

  private:
    std::map<std::string, double> m_Times;
    std::map<std::string, double> m_Medians;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Register();
    tRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
