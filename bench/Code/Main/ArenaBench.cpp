// The engine heap's peak while four singers sing the longest demo song, headless: the game itself (with the programs'
// plain new, every claim of the game on the heap) run in a child process from the title through the party's classic
// song, the player setup's four slots (each with a microphone singing one of the song's takes), the loading page and
// the HUD to the results, unpaced (--fast). The heaps' claimed bytes (headers included) are read at every step of
// every frame; the highest of the MEM2 heap (the default arena of 64 MiB) and of the MEM1 heap are printed beside
// their arenas' sizes, with the free bytes at the MEM2 peak. Built for each program's flavour.
#include "Code/Main/MainTrace.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "Platform/OS/OSArena.h"
#include "ZODov/ZODov.h"
#include "ZQSys/ZQSys.h"
#include "tests/support/FourSingerRoad.h"
#include "tests/support/IntroFrames.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kSingers = 4;
constexpr int kFrameLimit = 20000;
constexpr uint32_t kMem1Heap = 0x20; // heap number 1 + 1 in the claim flags' heap field

// What the child sends at its end.
struct tPeaks
{
    double Mem2 = 0, Mem2FreeAtPeak = 0, Mem1 = 0;
    int SawHud = 0, SawResults = 0;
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
    const tMLScreen* pScreen = tMLHistory::GetCurrentScreen();
    const char* name = pScreen != nullptr ? pScreen->GetName() : "";
    s_Peaks.SawHud |= std::strcmp(name, "hud_classic") == 0;
    if (std::strcmp(name, "results") == 0)
    {
        // A second of the results, which count up and store the bests.
        if (++s_Peaks.SawResults == 60)
        {
            if (write(s_Pipe, &s_Peaks, sizeof s_Peaks) != static_cast<ssize_t>(sizeof s_Peaks))
                std::_Exit(3);
            std::_Exit(0);
        }
    }
}

[[noreturn]] void RunTheGame(int pipe, const std::string& scratch, const std::string& song)
{
    s_Pipe = pipe;
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    std::vector<std::string> args = {
        "karaoke", "--fast",         "--frames", std::to_string(kFrameLimit), "--data", scratch + "/data",
        "--out",   scratch + "/out", "--input",  scratch + "/road.txt"};
    for (int i = 0; i < kSingers; ++i)
        args.insert(args.end(), {"--mic", std::to_string(i + 1),
                                 std::string(DEMO_TAKES) + "/" + song + "_" + kFourSingerTakes[i] + ".wav"});
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    MainTrace_SetObserver(Observe);
    ZQSys_Main(static_cast<int>(args.size()), argv.data());
    std::_Exit(2);
}

void BM_ArenaPeakFourSingers(benchmark::State& state)
{
    const std::string scratch =
        (std::filesystem::temp_directory_path() / ("arena-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(scratch);
    std::ofstream(scratch + "/road.txt") << AfterIntros(kFourSingerScript);
    const std::string song = DemoDataWithLongestSongFirst(KARAOKE_DATA, scratch + "/data").NameID;
    tPeaks peaks;
    for (auto _ : state)
    {
        int fds[2];
        if (pipe(fds) != 0)
        {
            state.SkipWithError("no pipe");
            break;
        }
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0)
        {
            close(fds[0]);
            RunTheGame(fds[1], scratch, song);
        }
        close(fds[1]);
        const bool got = read(fds[0], &peaks, sizeof peaks) == static_cast<ssize_t>(sizeof peaks);
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || !peaks.SawHud)
        {
            state.SkipWithError(("the game did not sing " + song + " with four singers to the results (exit " +
                                 std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")")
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
