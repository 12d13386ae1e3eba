// The game's full save (20 profiles, the motion recording, the front end's two small chunks): building the file
// image from the game's data, writing it through the save layer to a storage folder (each file flushed to the
// disk and renamed into place, the banner likewise), and loading it back. Rates are bytes of the file per second;
// the file's size, its data section and the storage it needs are printed at the end.
#include "Code/SaveGame/SaveSystem.h"

#include "Code/SaveGame/SaveGameHooks.h"
#include "Platform/NAND/NAND.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSavedG/ZQSavedG.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
struct tWord
{
    int32_t Value = 0;
    static void Reset(void* p) { static_cast<tWord*>(p)->Value = 0; }
    // Writes the value high byte first whatever the host's byte order: 0x01020304 becomes 01 02 03
    // 04. It fills exactly four bytes, which must agree with the size of 4 given to
    // RegisterSaveData.
    static void Save(void* pData, unsigned long, void* p)
    {
        const uint32_t v = static_cast<uint32_t>(static_cast<tWord*>(p)->Value);
        static_cast<uint8_t*>(pData)[0] = static_cast<uint8_t>(v >> 24);
        static_cast<uint8_t*>(pData)[1] = static_cast<uint8_t>(v >> 16);
        static_cast<uint8_t*>(pData)[2] = static_cast<uint8_t>(v >> 8);
        static_cast<uint8_t*>(pData)[3] = static_cast<uint8_t>(v);
    }
    // Accepts the chunk without reading it, so Value keeps what it had and a load costs next to
    // nothing here.
    static bool Load(const void*, unsigned long, void*) { return true; }
};

class tBench
{
  public:
    tBench()
    {
        // The debug output of every step would be what is measured.
        ZQDebug_SetWarningLevel(ZQWARNING_OFF);
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string; m_Folder then takes its own copy of the finished path.
        std::string pattern = (std::filesystem::temp_directory_path() / "zqsavebench-XXXXXX").string();
        m_Folder = mkdtemp(pattern.data());
        NANDHost_SetSaveRoot(m_Folder.c_str());
        ZQSavedG_Initialise(nullptr);
        // The addresses of m_Options and m_Fitness are handed over here, so a tBench must stay
        // where it was built.
        m_System.RegisterSaveData(tSaveSystem::SID_Options, 4, 1, nullptr, tWord::Reset, tWord::Save, tWord::Load,
                                  "Options", false, &m_Options);
        m_System.RegisterSaveData(tSaveSystem::SID_ShapeUp, 4, 1, nullptr, tWord::Reset, tWord::Save, tWord::Load,
                                  "Options", false, &m_Fitness);
        m_System.Commit();
        // Every song of every player profile gets a score, song 5 for example 1005, so the image
        // is built from filled profiles.
        for (long i = 0; i < tSaveSystem::NUM_PROFILES; ++i)
            for (long song = 0; song < tProfile::MAX_SONGS; ++song)
                m_System.GetProfile(tSaveSystem::PROFILE_PLAYER, i)
                    ->SetScoreAndPercent(song, false, 1, 1000 + song, 50);
        m_System.SetSavingEnabled(true, 0);
        // The folder is new, so this first autoload has no earlier save to read; it is run to its
        // end here to keep it out of the timings.
        m_System.TriggerAutoload();
        RunUntilIdle();
    }
    ~tBench()
    {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which would end the program
        // from inside a destructor.
        std::filesystem::remove_all(m_Folder, ignored);
    }

    // Drives a triggered save or load to completion. Polling comes before the Busy test, so a
    // request made just before the call gets at least one step.
    void RunUntilIdle()
    {
        do
        {
            m_System.Poll();
            NANDHost_WaitIdle();
        } while (m_System.Busy());
    }

    tSaveSystem m_System;
    tWord m_Options, m_Fitness;
    std::string m_Folder;
};

tBench& Bench()
{
    // Built on first use and shared by all the benchmarks and main; each benchmark calls this
    // ahead of its loop, so setup is never timed. Its destructor removes the folder at exit.
    static tBench s_Bench;
    return s_Bench;
}

void BM_BuildSaveImage(benchmark::State& state)
{
    tSaveSystem& system = Bench().m_System;
    for (auto _ : state)
    {
        system.SetupBuffer(true);
        benchmark::DoNotOptimize(system.GetBuffer());
    }
    // Counts the buffer alone, without the 64 bytes of description that the write and load rates
    // add.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(system.GetSaveFileSize()));
}
BENCHMARK(BM_BuildSaveImage)->Unit(benchmark::kMillisecond);

void BM_WriteSave(benchmark::State& state)
{
    tBench& bench = Bench();
    for (auto _ : state)
    {
        bench.m_System.TriggerAutosave(true);
        bench.RunUntilIdle();
        if (bench.m_System.GetResult() != tSaveUtil::RES_Success)
            state.SkipWithError("the save failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bench.m_System.GetSaveFileSize() + 64));
}
// Wall clock time sets the rate, because waiting for the disk uses no CPU time.
BENCHMARK(BM_WriteSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadSave(benchmark::State& state)
{
    tBench& bench = Bench();
    // Writes a save outside the timed loop, so this case also works when a filter runs it alone.
    bench.m_System.TriggerAutosave(true);
    bench.RunUntilIdle();
    for (auto _ : state)
    {
        bench.m_System.TriggerAutoload();
        bench.RunUntilIdle();
        if (bench.m_System.GetResult() != tSaveUtil::RES_Success)
            state.SkipWithError("the load failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(bench.m_System.GetSaveFileSize() + 64));
}
BENCHMARK(BM_LoadSave)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    tSaveSystem& system = Bench().m_System;
    // The block count is an integer division, so a partial block would be dropped: 40000 bytes
    // would print as 2.
    std::printf("save file: %lu bytes (data section %lu, buffer %lu, description 64); storage needed with the "
                "banner: %lu bytes (%lu blocks of 16 KiB)\n",
                system.GetSaveFileSize() + 64, system.GetSaveSize(), system.GetSaveFileSize(),
                system.GetRealActualSaveFileSize(), system.GetRealActualSaveFileSize() / 16384);
    benchmark::Shutdown();
    return 0;
}
