// The engine heap's peak while four singers sing the longest demo song, headless: the game itself (with the programs'
// plain new, every claim of the game on the heap) run in a child process from the title through the party's classic
// song, the player setup's four slots (each with a microphone singing one of the song's takes), the loading page and
// the HUD to the results, unpaced (--fast). The heaps' claimed bytes (headers included) are read at every step of
// every frame; the highest of the MEM2 heap (the default arena of 64 MiB) and of the MEM1 heap are printed beside
// their arenas' sizes, with the free bytes at the MEM2 peak. Built for each program's flavour.
#include "Code/Main/MainTrace.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "Platform/OS/OSArena.h"
#include "ZODov/ZODov.h"
#include "bench/support/ChildFigures.h"
#include "bench/support/FourSingerChild.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
constexpr uint32_t kMem1Heap = 0x20; // heap number 1 + 1 in the claim flags' heap field

// What the child measures, sent as figures (in this order) once the results have been up a second.
struct tPeaks
{
    double Mem2 = 0, Mem2FreeAtPeak = 0, Mem1 = 0;
    int Singers = 0, SawResults = 0; // the most slots active at once; the results' frames seen
};

int s_Pipe = -1;
tPeaks s_Peaks;

void Observe(const tMainStep& step)
{
    const double mem2 = tZODov::UsedMem(tZODov::NORMAL, true);
    if (mem2 > s_Peaks.Mem2)
    {
        s_Peaks.Mem2 = mem2;
        s_Peaks.Mem2FreeAtPeak = tZODov::FreeMem(tZODov::NORMAL);
    }
    s_Peaks.Mem1 = std::max<double>(s_Peaks.Mem1, tZODov::UsedMem(tZODov::NORMAL | kMem1Heap, true));
    if (std::strcmp(step.pPhase, "frame") != 0 || step.Number != 1)
        return;
    int singers = 0;
    for (long slot = 0; slot < 4; ++slot)
        singers += tSingServices::Get().IsActive(slot) ? 1 : 0;
    s_Peaks.Singers = std::max(s_Peaks.Singers, singers);
    const tMLScreen* pScreen = tMLHistory::GetCurrentScreen();
    const char* name = pScreen != nullptr ? pScreen->GetName() : "";
    if (std::strcmp(name, "results") == 0)
    {
        // A second of the results, which count up and store the bests.
        if (++s_Peaks.SawResults == 60)
        {
            for (const double figure : {s_Peaks.Mem2, s_Peaks.Mem2FreeAtPeak, s_Peaks.Mem1, double(s_Peaks.Singers)})
                SendFigure(s_Pipe, figure);
            std::_Exit(0);
        }
    }
}

void BM_ArenaPeakFourSingers(benchmark::State& state)
{
    const std::string scratch =
        (std::filesystem::temp_directory_path() / ("arena-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(scratch);
    const std::string song = DemoDataWithLongestSongFirst(KARAOKE_DATA, scratch + "/data").NameID;
    tPeaks peaks;
    for (auto _ : state)
    {
        const tChildFigures figures = RunChildForFigures(
            [&](int pipe)
            {
                s_Pipe = pipe;
                benchsupport::SingWithFourMicrophones(scratch, scratch + "/data", DEMO_TAKES, song, Observe);
            });
        if (figures.Values.size() == 4)
            peaks = {figures.Values[0], figures.Values[1], figures.Values[2], static_cast<int>(figures.Values[3])};
        if (figures.Status != 0 || figures.Values.size() != 4 || peaks.Singers != 4)
        {
            state.SkipWithError(("the game did not sing " + song + " with four singers to the results (" +
                                 ChildEnd(figures) + ", " + std::to_string(peaks.Singers) + " singers); " +
                                 benchsupport::KeepFourSingerChildLog(scratch))
                                    .c_str());
            break;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    constexpr double MiB = 1024.0 * 1024.0;
    state.SetLabel(song);
    state.counters["mem2_peak_MiB"] = peaks.Mem2 / MiB;
    state.counters["mem2_arena_MiB"] = OS_MEM2_CONSOLE_SIZE / MiB;
    state.counters["mem2_free_at_peak_MiB"] = peaks.Mem2FreeAtPeak / MiB;
    state.counters["mem2_peak_of_arena"] = peaks.Mem2 / OS_MEM2_CONSOLE_SIZE;
    state.counters["mem1_peak_MiB"] = peaks.Mem1 / MiB;
    state.counters["mem1_arena_MiB"] = OS_MEM1_CONSOLE_SIZE / MiB;
}
BENCHMARK(BM_ArenaPeakFourSingers)->Iterations(1)->Unit(benchmark::kSecond);
} // namespace

BENCHMARK_MAIN();
