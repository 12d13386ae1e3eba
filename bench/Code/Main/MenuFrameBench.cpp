// The release game on its main menu, headless on the software rasteriser, frames following one another unpaced
// (--fast), beside the target of 5 ms of CPU a frame. An input script takes the game past the demo data's intros
// and the title to the main menu, as the whole-program tests do (the title's start press, then the auto-save
// notice's).
//
// BM_StaticMenuFrame: the release program left alone on the menu (it stands still from about frame 400): the CPU time
// of all the program's threads for a frame. One iteration runs the program twice, for a short and a long run that
// both end on the main menu, and takes the difference, so that the start-up, the intros, the way to the menu and the
// closing fade count for nothing.
//
// BM_MenuFrameDrawnAnew: the pointer moves every frame, between the first two mode buttons in turn, so that the
// highlight changes every frame too: no frame is the one before. The game runs in a child process (the release game
// itself, from its start-up), and 400 main-menu frames, after 60 that let the highlight settle, are timed from the
// step observer: the CPU time of all the process's threads (cpu_*) and the wall time (wall_*) from one frame's start
// to the next; mean, median and 99th percentile.
#include "Code/Main/MainTrace.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "Platform/Host/Pad/ScriptPad.h"
#include "Platform/WPAD/WPADHost.h"
#include "bench/support/BeforeAfter.h"
#include "bench/support/ChildFigures.h"
#include "tests/support/GameInProcess.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
constexpr int kShortRun = 480;
constexpr int kLongRun = 720;
constexpr double kTargetMs = 5.0;

// The intros end at frame 242 (tests/support/IntroFrames.h); the title then waits for a start press and the
// auto-save notice for A, as in the whole-program tests' scripts.
constexpr const char* kToTheMainMenu = "0 0 connect\n340 0 hold A\n341 0 hold\n390 0 hold A\n391 0 hold\n";

// The CPU seconds (user and system, all threads) of a run of the given frames; below 0 when it fails.
double RunSeconds(int frames, const std::string& out, const std::string& input)
{
    std::vector<std::string> args = {KARAOKE_REL, "--fast",     "--frames", std::to_string(frames),
                                     "--data",    KARAOKE_DATA, "--out",    out,
                                     "--input",   input};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, KARAOKE_REL, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1.0;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_StaticMenuFrame(benchmark::State& state)
{
    const std::string out =
        (std::filesystem::temp_directory_path() / ("menuframe-" + std::to_string(getpid()))).string();
    const std::string input = out + "-input.txt";
    std::ofstream(input, std::ios::binary) << kToTheMainMenu;
    double total = 0.0;
    for (auto _ : state)
    {
        // Each run starts from a fresh storage, so that each finds no save file and shows the auto-save notice.
        std::error_code ignored;
        std::filesystem::remove_all(out, ignored);
        const double shortRun = RunSeconds(kShortRun, out, input);
        std::filesystem::remove_all(out, ignored);
        const double longRun = RunSeconds(kLongRun, out, input);
        if (shortRun < 0.0 || longRun < 0.0)
        {
            state.SkipWithError("the release program did not run to its end");
            break;
        }
        const double perFrame = (longRun - shortRun) / (kLongRun - kShortRun);
        state.SetIterationTime(perFrame);
        total += perFrame;
    }
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    std::filesystem::remove(input, ignored);
    const double ms = 1000.0 * total / static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_frame"] = ms;
    state.counters["x_target"] = ms / kTargetMs;
}
BENCHMARK(BM_StaticMenuFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- The menu drawn anew ------------------------------------------------------------------------------------------

constexpr int kSettleFrames = 60; // main-menu frames before the first timed one (the highlight's first moves)
constexpr int kTimedFrames = 400;
constexpr double kTargetP99Ms = 8.0;

// To the main menu: the title's start press, then A every 30 polls on the auto-save notice, whose button waits for
// the save (later on a loaded machine). The script is replaced as the main menu comes up, before any press there.
std::string ToTheMenuScript()
{
    std::string script = "0 0 connect\n340 0 hold A\n341 0 hold\n";
    for (int poll = 390; poll < 3000; poll += 30)
        script += std::to_string(poll) + " 0 hold A\n" + std::to_string(poll + 1) + " 0 hold\n";
    return script;
}

// The pointer in the remote's units (-1 to 1 across the 640 x 480 screen).
float PointerX(float x)
{
    return (x - 320.0f) / 320.0f;
}
float PointerY(float y)
{
    return (y - 240.0f) / 240.0f;
}

// On the main menu: the pointer over the first and the second mode button in turn (268 wide from x 56, 40 high from
// y 116 and 162: data/Screens/MainMenu.xml), a little further right at each poll.
std::string MovingScript()
{
    std::string script = "0 0 connect\n";
    char line[96];
    for (int poll = 0; poll < 4 * (kSettleFrames + kTimedFrames); ++poll)
    {
        const float x = 120.0f + static_cast<float>(poll % 64) * 2.0f;
        const float y = poll % 2 ? 182.0f : 136.0f;
        std::snprintf(line, sizeof line, "%d 0 pointer %.4f %.4f\n", poll, PointerX(x), PointerY(y));
        script += line;
    }
    return script;
}

// The child's side: the pipe the figures go to, the start of the frame before (CPU and wall clock), the main-menu
// frames so far (0 until the menu is up) and whether the frame before was one.
int s_Pipe = -1;
double s_PreviousCpu = 0.0;
std::chrono::steady_clock::time_point s_PreviousWall;
int s_MenuFrames = 0;
bool s_bMenuBefore = false;

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void Send(double value)
{
    SendFigure(s_Pipe, value);
}

// At every frame's first step. The main menu's first frame swaps the pointer's script in; then each main-menu frame
// after the settling ones is timed (its CPU time, then its wall time), and the last ends the child. A frame off the
// main menu once it is up ends the child at once, untimed.
void Observe(const tMainStep& step)
{
    if (std::strcmp(step.pPhase, "frame") != 0 || step.Number != 1)
        return;
    const double cpu = ProcessCpuSeconds();
    const auto wall = std::chrono::steady_clock::now();
    const tMLScreen* pScreen = tMLHistory::GetCurrentScreen();
    const bool menu = pScreen != nullptr && std::strcmp(pScreen->GetName(), "mainmenu") == 0;
    if (menu && s_MenuFrames == 0)
    {
        auto* pPad = dynamic_cast<tScriptPad*>(WPADHost_GetDevice());
        const std::string script = MovingScript();
        std::string error;
        if (pPad == nullptr || !pPad->Load(script.data(), script.size(), &error))
            std::_Exit(4);
    }
    if (s_MenuFrames > 0 && !menu)
        std::_Exit(5);
    if (s_bMenuBefore && s_MenuFrames > kSettleFrames)
    {
        Send(1000.0 * (cpu - s_PreviousCpu));
        Send(std::chrono::duration<double, std::milli>(wall - s_PreviousWall).count());
    }
    if (s_MenuFrames >= kSettleFrames + kTimedFrames)
    {
        close(s_Pipe);
        std::_Exit(0);
    }
    if (menu)
        ++s_MenuFrames;
    s_bMenuBefore = menu;
    s_PreviousCpu = cpu;
    s_PreviousWall = wall;
}

[[noreturn]] void RunTheGame(int pipe, const std::string& scratch)
{
    s_Pipe = pipe;
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, 1);
    dup2(quiet, 2);
    // Status 2: the frame limit came first.
    RunGameInProcess({"karaoke", "--fast", "--frames", "3000", "--data", KARAOKE_DATA, "--out", scratch + "/out",
                      "--input", scratch + "/menu.txt"},
                     Observe, 2);
}

void BM_MenuFrameDrawnAnew(benchmark::State& state)
{
    const std::string scratch =
        (std::filesystem::temp_directory_path() / ("menu-anew-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(scratch);
    std::ofstream(scratch + "/menu.txt") << ToTheMenuScript();
    std::vector<double> cpu, wall;
    for (auto _ : state)
    {
        const tChildFigures figures = RunChildForFigures([&](int pipe) { RunTheGame(pipe, scratch); });
        const std::vector<double>& values = figures.Values;
        const int code = figures.Status;
        if (code != 0 || values.size() != 2 * kTimedFrames)
        {
            state.SkipWithError(("the game did not stay on the main menu to the last timed frame (exit " +
                                 std::to_string(code) + ", " +
                                 std::to_string(values.size() / 2) + " frames)")
                                    .c_str());
            break;
        }
        double total = 0.0;
        for (size_t i = 0; i + 1 < values.size(); i += 2)
        {
            cpu.push_back(values[i]);
            wall.push_back(values[i + 1]);
            total += values[i];
        }
        state.SetIterationTime(total / 1000.0 / static_cast<double>(values.size() / 2));
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    if (cpu.empty())
        return;
    double sum = 0.0;
    for (double c : cpu)
        sum += c;
    std::sort(cpu.begin(), cpu.end());
    std::sort(wall.begin(), wall.end());
    state.counters["frames"] = static_cast<double>(cpu.size());
    state.counters["cpu_mean_ms"] = sum / static_cast<double>(cpu.size());
    state.counters["cpu_p50_ms"] = Percentile(cpu, 50.0);
    state.counters["cpu_p99_ms"] = Percentile(cpu, 99.0);
    state.counters["wall_p50_ms"] = Percentile(wall, 50.0);
    state.counters["wall_p99_ms"] = Percentile(wall, 99.0);
    state.counters["x_target"] = sum / static_cast<double>(cpu.size()) / kTargetMs;
    state.counters["p99_x_target"] = Percentile(cpu, 99.0) / kTargetP99Ms;
}
BENCHMARK(BM_MenuFrameDrawnAnew)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCH_MAIN_WITH_BEFORE()
