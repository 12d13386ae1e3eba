// The release game's frame time while a whole demo song is sung by four singers, headless: the game itself run in a
// child process from the title through the party's classic song, the player setup's four slots (each with a
// microphone singing one of the song's takes), the loading page and the HUD to the results. Frames follow one another
// unpaced (--fast), so a frame's time is the work it does: from the start of one frame to the start of the next, for
// every frame begun while the HUD is the current screen. The median and the 99th percentile are printed beside the
// 16.7 ms of a 60 Hz frame: of the wall time, and of the CPU time of all the game's threads (cpu_*), which a busy
// machine leaves as it is where it stretches the wall time. With ZQ_BENCH_BEFORE the same song is sung by an earlier
// build's game too (bench/support/BeforeAfter.h).
#include "Code/Main/MainTrace.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "bench/support/BeforeAfter.h"
#include "bench/support/ChildFigures.h"
#include "bench/support/FourSingerChild.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

// The child's side: the pipe the frame times go to, the start of the frame before (wall and CPU clocks) and whether
// the HUD was up then.
int s_Pipe = -1;
std::chrono::steady_clock::time_point s_Previous;
double s_PreviousCpu = 0.0;
bool s_bHudBefore = false;

double ProcessCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return 1000.0 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-6;
}

void Send(double value)
{
    SendFigure(s_Pipe, value);
}

// At every frame's first step: the frame before is timed when the HUD was up at its start (its wall time, then its CPU
// time). The first HUD frame sends
// the number of singers the HUD sings with (negated, to tell it from a time); the first frame after the HUD ends the
// child.
void Observe(const tMainStep& step)
{
    if (std::strcmp(step.pPhase, "frame") != 0 || step.Number != 1)
        return;
    const auto now = std::chrono::steady_clock::now();
    const double cpu = ProcessCpuMs();
    const tMLScreen* pScreen = tMLHistory::GetCurrentScreen();
    const bool hud = pScreen != nullptr && std::strcmp(pScreen->GetName(), "hud_classic") == 0;
    if (s_bHudBefore)
    {
        Send(std::chrono::duration<double, std::milli>(now - s_Previous).count());
        Send(cpu - s_PreviousCpu);
    }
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
    s_PreviousCpu = cpu;
}

void BM_SungSongFrame(benchmark::State& state)
{
    const std::string scratch =
        (std::filesystem::temp_directory_path() / ("frame-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(scratch);
    std::vector<double> all, allCpu;
    for (auto _ : state)
    {
        const tChildFigures figures = RunChildForFigures(
            [&](int pipe)
            {
                s_Pipe = pipe;
                benchsupport::SingWithFourMicrophones(scratch, KARAOKE_DATA, DEMO_TAKES, "TwinkleStar", Observe);
            });
        // The singers' count (negative), then a wall time and a CPU time for each frame.
        std::vector<double> times, cpu;
        int singers = 0;
        const std::vector<double>& values = figures.Values;
        size_t at = 0;
        if (!values.empty() && values[0] < 0.0)
            singers = static_cast<int>(-values[at++]);
        for (; at + 1 < values.size(); at += 2)
        {
            times.push_back(values[at]);
            cpu.push_back(values[at + 1]);
        }
        const int code = figures.Status;
        if (code != 0 || singers != kSingers || times.empty() || at != values.size())
        {
            state.SkipWithError(("the game did not sing the song with four singers to the results (" +
                                 ChildEnd(figures) + ", " + std::to_string(singers) + " singers); " +
                                 benchsupport::KeepFourSingerChildLog(scratch))
                                    .c_str());
            break;
        }
        double total = 0.0;
        for (double t : times)
            total += t;
        state.SetIterationTime(total / 1000.0 / static_cast<double>(times.size()));
        all.insert(all.end(), times.begin(), times.end());
        allCpu.insert(allCpu.end(), cpu.begin(), cpu.end());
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
    std::sort(allCpu.begin(), allCpu.end());
    state.counters["cpu_p50_ms"] = Percentile(allCpu, 50.0);
    state.counters["cpu_p99_ms"] = Percentile(allCpu, 99.0);
    state.counters["cpu_max_ms"] = allCpu.back();
}
BENCHMARK(BM_SungSongFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCH_MAIN_WITH_BEFORE()
