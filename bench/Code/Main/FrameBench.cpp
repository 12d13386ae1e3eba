// The release game's frame time while a whole demo song is sung by four singers, headless: the game itself run in a
// child process from the title through the party's classic song, the player setup's four slots (each with a
// microphone singing one of the song's takes), the loading page and the HUD to the results. Frames follow one another
// unpaced (--fast), so a frame's time is the work it does: from the start of one frame to the start of the next, for
// every frame begun while the HUD is the current screen. The median and the 99th percentile are printed beside the
// 16.7 ms of a 60 Hz frame.
#include "Code/Main/MainTrace.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "bench/support/ChildFigures.h"
#include "tests/support/GameInProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
constexpr double kFrameMs = 1000.0 / 60.0;
constexpr int kSingers = 4;
// Enough frames for the road and the longest demo song; the child ends as the results open.
constexpr int kFrameLimit = 20000;

// The first remote: the title's prompt, the auto-save warning, Party, 1 round, classic, "Sing this song"; on the player
// setup each of the four slots takes a singer, then "Continue" (the bottom row's right-hand button) starts the loading
// page with the song the selection rests on, the catalogue's first.
const char* const kScript = "0 0 connect\n"
                            "100 0 hold A\n101 0 hold\n"
                            "140 0 hold A\n141 0 hold\n"
                            "180 0 hold DOWN\n181 0 hold\n"
                            "190 0 hold A\n191 0 hold\n"
                            "230 0 hold A\n231 0 hold\n"
                            "270 0 hold A\n271 0 hold\n"
                            "300 0 hold UP\n301 0 hold\n"
                            "310 0 hold A\n311 0 hold\n"
                            "340 0 hold A\n341 0 hold\n"
                            "346 0 hold DOWN\n347 0 hold\n"
                            "352 0 hold A\n353 0 hold\n"
                            "358 0 hold DOWN\n359 0 hold\n"
                            "364 0 hold A\n365 0 hold\n"
                            "370 0 hold DOWN\n371 0 hold\n"
                            "376 0 hold A\n377 0 hold\n"
                            "382 0 hold DOWN\n383 0 hold\n"
                            "388 0 hold RIGHT\n389 0 hold\n"
                            "400 0 hold A\n401 0 hold\n";
const char* const kTakes[kSingers] = {"onpitch", "octavelow", "sharp", "noise"};

// The child's side: the pipe the frame times go to, the start of the frame before and whether the HUD was up then.
int s_Pipe = -1;
std::chrono::steady_clock::time_point s_Previous;
bool s_bHudBefore = false;

void Send(double value)
{
    SendFigure(s_Pipe, value);
}

// At every frame's first step: the frame before is timed when the HUD was up at its start. The first HUD frame sends
// the number of singers the HUD sings with (negated, to tell it from a time); the first frame after the HUD ends the
// child.
void Observe(const tMainStep& step)
{
    if (std::strcmp(step.pPhase, "frame") != 0 || step.Number != 1)
        return;
    const auto now = std::chrono::steady_clock::now();
    const tMLScreen* pScreen = tMLHistory::GetCurrentScreen();
    const bool hud = pScreen != nullptr && std::strcmp(pScreen->GetName(), "hud_classic") == 0;
    if (s_bHudBefore)
        Send(std::chrono::duration<double, std::milli>(now - s_Previous).count());
    else if (hud)
    {
        int singers = 0;
        for (long slot = 0; slot < 4; ++slot)
            singers += tSingServices::Get().IsActive(slot) ? 1 : 0;
        Send(-singers);
    }
    if (s_bHudBefore && !hud)
    {
        close(s_Pipe);
        std::_Exit(0);
    }
    s_bHudBefore = hud;
    s_Previous = now;
}

[[noreturn]] void RunTheGame(int pipe, const std::string& scratch)
{
    s_Pipe = pipe;
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    std::vector<std::string> args = {"karaoke", "--fast", "--frames", std::to_string(kFrameLimit), "--data",
                                     KARAOKE_DATA, "--out", scratch + "/out", "--input", scratch + "/road.txt"};
    for (int i = 0; i < kSingers; ++i)
        args.insert(args.end(), {"--mic", std::to_string(i + 1),
                                 std::string(DEMO_TAKES) + "/TwinkleStar_" + kTakes[i] + ".wav"});
    // Status 2: the frame limit came before the results.
    RunGameInProcess(std::move(args), Observe, 2);
}

void BM_SungSongFrame(benchmark::State& state)
{
    const std::string scratch =
        (std::filesystem::temp_directory_path() / ("frame-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(scratch);
    std::ofstream(scratch + "/road.txt") << kScript;
    std::vector<double> all;
    for (auto _ : state)
    {
        const tChildFigures figures = RunChildForFigures([&](int pipe) { RunTheGame(pipe, scratch); });
        std::vector<double> times;
        int singers = 0;
        for (const double value : figures.Values)
            if (value < 0.0)
                singers = static_cast<int>(-value);
            else
                times.push_back(value);
        const int code = figures.Status;
        if (code != 0 || singers != kSingers || times.empty())
        {
            state.SkipWithError(("the game did not sing the song with four singers to the results (exit " +
                                 std::to_string(code) + ", " + std::to_string(singers) + " singers)")
                                    .c_str());
            break;
        }
        double total = 0.0;
        for (double t : times)
            total += t;
        state.SetIterationTime(total / 1000.0 / static_cast<double>(times.size()));
        all.insert(all.end(), times.begin(), times.end());
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    if (all.empty())
        return;
    std::sort(all.begin(), all.end());
    state.counters["frames"] = static_cast<double>(all.size());
    state.counters["p50_ms"] = Percentile(all, 50.0);
    state.counters["p99_ms"] = Percentile(all, 99.0);
    state.counters["max_ms"] = all.back();
    state.counters["frame_ms"] = kFrameMs;
    state.counters["p99_of_frame"] = Percentile(all, 99.0) / kFrameMs;
}
BENCHMARK(BM_SungSongFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
