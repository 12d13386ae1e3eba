// Claim/release and realloc throughput of tZODov beside glibc malloc, on the same sequence of sizes and slots, and a
// game-like pattern (about 2000 live blocks of 16 bytes to 256 KiB per thread, 100 claims and releases a frame), each
// with one and four threads. At the end each pair is printed with the time per operation of all threads together
// (wall clock over every thread's operations) and the ratio of tZODov's time to malloc's.
#include "ZODov/ZODov.h"

#include "bench/support/RunsReporter.h"

#include <benchmark/benchmark.h>

#include <cmath>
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

// The game-like pattern: sizes log-uniform within bands, most of them small.
constexpr int GAME_LIVE = 2000;
constexpr int GAME_FRAME = 100; // claims and releases a frame
constexpr int GAME_SEQUENCE = 1 << 15;

std::vector<tStep> MakeGameSequence(uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const auto logUniform = [&](double low, double high)
    { return static_cast<int32_t>(std::exp(std::log(low) + unit(rng) * (std::log(high) - std::log(low)))); };
    std::vector<tStep> steps(GAME_SEQUENCE);
    for (tStep& step : steps)
    {
        const double kind = unit(rng);
        int32_t size;
        if (kind < 0.60)
            size = logUniform(16, 128);
        else if (kind < 0.90)
            size = logUniform(128, 4096);
        else if (kind < 0.99)
            size = logUniform(4096, 65536);
        else
            size = logUniform(65536, 262144);
        step = tStep{static_cast<int>(rng() % GAME_LIVE), size};
    }
    return steps;
}

// One iteration is one frame: 100 blocks released and 100 claimed, each touched at its first and last byte.
template <class tAllocator> void GameFrame(benchmark::State& state)
{
    const std::vector<tStep> steps = MakeGameSequence(777 + static_cast<uint32_t>(state.thread_index()));
    std::vector<void*> slots(GAME_LIVE, nullptr);
    std::vector<int32_t> sizes(GAME_LIVE, 0);
    size_t next = 0;
    // The live set is built before timing starts.
    for (int i = 0; i < GAME_LIVE; ++i)
    {
        const tStep& step = steps[next++];
        slots[i] = tAllocator::Claim(step.m_Size);
        sizes[i] = step.m_Size;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < GAME_FRAME; ++i)
        {
            const tStep& step = steps[next++ & (GAME_SEQUENCE - 1)];
            tAllocator::Release(slots[step.m_Slot]);
            char* data = static_cast<char*>(tAllocator::Claim(step.m_Size));
            data[0] = 1;
            data[step.m_Size - 1] = 1;
            slots[step.m_Slot] = data;
            sizes[step.m_Slot] = step.m_Size;
        }
    }
    for (void* data : slots)
        tAllocator::Release(data);
    state.SetItemsProcessed(state.iterations() * GAME_FRAME);
}

void Register()
{
    // ZODOV_BENCH_OPERATIONS=n runs each case for exactly n operations (a frame of the game-like pattern counts
    // GAME_FRAME of them) instead of for a time, so that two builds compared under Callgrind do the same work from
    // the same heap states (bench/tools/heap_costs sets it).
    const char* operations = std::getenv("ZODOV_BENCH_OPERATIONS");
    const long fixed = operations != nullptr ? std::atol(operations) : 0;
    const auto add = [fixed](const char* name, void (*run)(benchmark::State&), int threads, int perIteration)
    {
        benchmark::internal::Benchmark* bench =
            benchmark::RegisterBenchmark(name, run)->Threads(threads)->UseRealTime();
        if (fixed > 0)
            bench->Iterations(fixed / perIteration > 0 ? fixed / perIteration : 1);
    };
    for (int threads : {1, 4})
    {
        add("ZODov/ClaimRelease", ClaimRelease<tZODovAllocator>, threads, 1);
        add("malloc/ClaimRelease", ClaimRelease<tMallocAllocator>, threads, 1);
        add("ZODov/Realloc", Realloc<tZODovAllocator>, threads, 1);
        add("malloc/Realloc", Realloc<tMallocAllocator>, threads, 1);
        add("ZODov/GameFrame", GameFrame<tZODovAllocator>, threads, GAME_FRAME);
        add("malloc/GameFrame", GameFrame<tMallocAllocator>, threads, GAME_FRAME);
    }
}

// Prints each pair with the time per operation of all threads together (the inverse of its items per second, which
// counts every thread's operations over the wall-clock time) and their ratio. With repetitions the median is kept;
// otherwise the single run.
void PrintRatios(const std::vector<tRunsReporter::Run>& runs)
{
    std::map<std::string, double> times;
    std::map<std::string, double> medians;
    for (const tRunsReporter::Run& run : runs)
    {
        const double* rate = tRunsReporter::Counter(run, "items_per_second");
        if (run.error_occurred || rate == nullptr || *rate <= 0)
            continue;
        const std::string name = run.run_name.str();
        const double perOperation = 1e9 / *rate;
        if (run.run_type == tRunsReporter::Run::RT_Aggregate && run.aggregate_name == "median")
            medians[name] = perOperation;
        else if (run.run_type == tRunsReporter::Run::RT_Iteration)
            times[name] = perOperation;
    }
    for (const auto& [name, time] : medians)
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
    std::printf("(%s flavour; ns per operation of all threads together, wall clock; an operation is a claim and "
                "a release, or a realloc; ratio = tZODov / malloc)\n",
                ZQ_DEVTOOLS ? "development" : "release");
    // Scaling: the time per operation of four threads together against one thread's, for each allocator (1 or
    // less: four threads are no slower per operation than one).
    std::printf("\n%-40s %12s %12s\n", "four threads / one thread", "tZODov", "malloc");
    for (const auto& [name, time] : times)
    {
        const size_t at = name.find("threads:4");
        if (name.rfind("ZODov/", 0) != 0 || at == std::string::npos)
            continue;
        const std::string one = name.substr(0, at) + "threads:1";
        const std::string operation = name.substr(6, at - 6 - 1);
        const auto single = times.find(one);
        const auto malloc4 = times.find("malloc/" + name.substr(6));
        const auto malloc1 = times.find("malloc/" + one.substr(6));
        if (single == times.end() || malloc4 == times.end() || malloc1 == times.end() || single->second <= 0 ||
            malloc1->second <= 0)
            continue;
        std::printf("%-40s %12.2f %12.2f\n", operation.c_str(), time / single->second,
                    malloc4->second / malloc1->second);
    }
}
} // namespace

int main(int argc, char** argv)
{
    // Four threads of the game-like pattern hold about 30 MiB at once: room for them beside everything else, set
    // before the first claim builds the heap.
    setenv("ZQ_MEM2_SIZE", "512M", 0);
    benchmark::Initialize(&argc, argv);
    Register();
    tRunsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter.Runs());
    benchmark::Shutdown();
    return 0;
}
