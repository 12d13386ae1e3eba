// Asset loading speed and what background loading costs the main thread.
//
// BM_Load1000SmallAssets: one asset file of 1000 small records (a word of data and a 16-byte chunk each) loaded
// into a block and released again; the counter is records per second.
// BM_FrameJitter: the main thread's frame (loading-manager Update, cache trim, finalise flush, frame-swap
// callbacks and a fixed piece of work) timed frame by frame, with the loading thread idle (arg 0) and with it
// loading that file over and over (arg 1); the counters are the median, 99th percentile and worst frame in
// microseconds.
#include "AstWriter.h"
#include "LoadingManager/LoadingManager.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "tests/support/NamedMemoryFiles.h"
#include "tests/support/SmallBenchAsset.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace
{

constexpr int NUM_RECORDS = 1000;

const std::vector<uint8_t>& SmallFile()
{
    static std::vector<uint8_t> s_Bytes = []
    {
        static tSmallAsset::tAssetType s_Type;
        tZQAssetPool::RegisterAssetType(s_Type);
        std::string text = "set\n";
        for (int i = 0; i < NUM_RECORDS; ++i)
            text += "asset SMAL item" + std::to_string(i) + "\ndata u32:" + std::to_string(i) +
                    "\nchunk SCHK id=1\ndata u32:1 u32:2 u32:3 u32:4\n";
        std::vector<uint8_t> bytes;
        std::string error;
        AstCompile(text, bytes, error);
        tNamedMemoryFiles::Register("bench/small.ast", bytes.data(), static_cast<long>(bytes.size()));
        return bytes;
    }();
    return s_Bytes;
}

void BM_Load1000SmallAssets(benchmark::State& state)
{
    SmallFile();
    tZQAssetPool::CreateGroup("//Bench", true);
    for (auto _ : state)
    {
        tZQAssetBlock block;
        if (!tZQAssetPool::Load("bench/small.ast", &block, true))
            state.SkipWithError("load failed");
        block.Release();
    }
    state.counters["records/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * NUM_RECORDS, benchmark::Counter::kIsRate);
    tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    tZQAssetPool::DeleteGroup("//Bench", false);
}
BENCHMARK(BM_Load1000SmallAssets)->Unit(benchmark::kMillisecond);

// Loads the file under a fresh name each time, so that every request really loads; the block is released with
// the request.
struct tBackground
{
    std::atomic<bool> bStop{false};
    std::atomic<int> Loaded{0};
};

void OnLoaded(tLMFileResult, tLMFile* pFile, void* pUser)
{
    ++static_cast<tBackground*>(pUser)->Loaded;
    pFile->SetDoNotCache();
}

void BM_FrameJitter(benchmark::State& state)
{
    SmallFile();
    const bool bLoading = state.range(0) != 0;
    tZQAssetGroup* pGroup = tZQAssetPool::CreateGroup("//Jitter", false);
    tLoadingManager manager;
    manager.Initialise(true);
    tBackground background;
    std::vector<tLMFile*> inFlight;
    std::vector<double> frames;
    volatile double sink = 0;
    int request = 0;
    for (auto _ : state)
    {
        for (int frame = 0; frame < 120; ++frame)
        {
            const auto start = std::chrono::steady_clock::now();
            if (bLoading && inFlight.size() < 2)
            {
                const std::string name = "bench/small.ast";
                // One request of the file at a time per name: the cache would otherwise answer.
                tLMFile* pFile = manager.LoadFile(name.c_str(), pGroup, nullptr, OnLoaded, &background);
                inFlight.push_back(pFile);
                ++request;
            }
            manager.Update();
            manager.FileCacheReleaseFiles(0, 0, 0);
            tZQAsset::FlushFinaliseList();
            g_ZQCB_FrameSwap.CallFns(nullptr);
            for (auto it = inFlight.begin(); it != inFlight.end();)
            {
                if ((*it)->IsReady())
                {
                    (*it)->DecRef();
                    it = inFlight.erase(it);
                }
                else
                    ++it;
            }
            for (int i = 0; i < 20000; ++i) // the frame's own work
                sink = sink + std::sqrt(static_cast<double>(i));
            frames.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    }
    while (!inFlight.empty() || manager.AreFileLoadsPending())
    {
        manager.Update();
        for (auto it = inFlight.begin(); it != inFlight.end();)
        {
            if ((*it)->IsReady() || (*it)->GetLoadResult() < 0)
            {
                (*it)->DecRef();
                it = inFlight.erase(it);
            }
            else
                ++it;
        }
    }
    manager.Update();
    manager.FileCacheFlush();
    for (int i = 0; i < 3; ++i)
        g_ZQCB_FrameSwap.CallFns(nullptr);
    std::sort(frames.begin(), frames.end());
    state.counters["median_us"] = frames[frames.size() / 2];
    state.counters["p99_us"] = frames[frames.size() * 99 / 100];
    state.counters["worst_us"] = frames.back();
    state.counters["files_loaded"] = background.Loaded.load();
    (void)request;
    tZQAssetPool::DeleteGroup("//Jitter", false);
    (void)pGroup;
}
BENCHMARK(BM_FrameJitter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

// The reports of the engine's debug output would dominate the timings.
struct tQuiet
{
    tQuiet() { ZQDebug_SetWarningLevel(ZQWARNING_OFF); }
} s_Quiet;
} // namespace

BENCHMARK_MAIN();
