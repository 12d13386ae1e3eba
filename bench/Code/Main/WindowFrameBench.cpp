// The release game in a window, paced at 60 Hz as a player sees it, under the X server named by DISPLAY (a virtual
// one: xvfb-run -s "-screen 0 1280x720x24"). Without a display both benchmarks skip with a message.
//
// BM_WindowSungSong: a whole demo song sung by four singers, the game run in a child process from its start-up in a
// window (--window, no --fast), each slot's microphone a file delivered by the wall clock (bench/support/
// FourSingerChild.h). The remote's presses are given screen by screen as each screen comes up (a paced window's
// screens come after as many frames as the machine allows, so a script counted in frames from the start would press
// too early or too late). While the HUD is up the moment each frame is on screen (its buffer swap returned, or the
// window was left showing that same picture) is taken from the window's presented hook: the gaps between presented
// frames (how many exceed 25 ms, the largest, median and 99th percentile), and the samples the microphones' rings
// dropped over the HUD's frames (the host microphone library's counters: all of them, a ring nobody reads while the
// kit pauses included, and those lost between two of the game's reads, the ones the game's own "microphones: slot N
// lost" reports add up to). The kit keeps no count of its own: what it has no room for stays in the library's ring.
// The machine's load average is taken as the benchmark starts: a busy machine makes frames late that a quiet one
// shows on time.
//
// BM_IdleMenuWindowVsHeadless: the same road to the main menu, then the menu left alone: the CPU time of all the
// game's threads a frame over kIdleFrames frames after kIdleSettleFrames, in the window and headless (both paced,
// the same build in the same run), and their difference.
//
// With ZQ_BENCH_BEFORE the earlier build's bench runs beside (bench/support/BeforeAfter.h); a build of an earlier
// commit needs the window's presented hook (Platform/Host/Gfx/HostGfx.h) added to build this bench.
#include "Code/Main/MainTrace.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/Host/Pad/ScriptPad.h"
#include "Platform/NMIC/NMICHost.h"
#include "Platform/VI/VI.h"
#include "Platform/WPAD/WPADHost.h"
#include "bench/support/BeforeAfter.h"
#include "bench/support/ChildFigures.h"
#include "bench/support/FourSingerChild.h"
#include "tests/support/GameInProcess.h"
#include "ZQScreen/ZQScreen.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sched.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr double kLateGapMs = 25.0;
constexpr int kSingers = 4;
constexpr int kSlots = 4;
// A child still running after this long is stopped (SIGALRM): the road or the song went wrong.
constexpr unsigned kSongTimeLimitSeconds = 900;
constexpr unsigned kMenuTimeLimitSeconds = 240;
// The idle menu: left alone this many frames (its fade-in, the background song's pop-up rising 5 s after the last
// press), then timed over as many again.
constexpr int kIdleSettleFrames = 600;
constexpr int kIdleFrames = 300;
constexpr double kIdleTargetMs = 2.0;

// ---- The road, screen by screen --------------------------------------------------------------------------------

// Presses held for one poll, the first at poll `at`, then each `step` polls after the one before.
std::string Presses(std::vector<const char*> keys, int at, int step)
{
    std::string script;
    for (const char* key : keys)
    {
        script += std::to_string(at) + " 0 hold " + key + "\n" + std::to_string(at + 1) + " 0 hold\n";
        at += step;
    }
    return script;
}

// The script a screen gets as it comes up: its presses, then the last one again every two seconds or so (a press
// while the screen still fades in, or its loads still run, is not taken) until the next screen replaces the script.
std::string ScreenScript(std::vector<const char*> keys, int at = 60, int step = 6)
{
    std::vector<const char*> again(30, keys.back());
    const int last = at + step * static_cast<int>(keys.size() - 1);
    return "0 0 connect\n" + Presses(keys, at, step) + Presses(again, last + 120, 120);
}

struct tRoadStep
{
    const char* pScreen;
    std::string Script;
};

// The party's road of tests/support/FourSingerRoad.h: the title, the auto-save warning, Party, one round, classic,
// "Sing this song" on the catalogue's first song; on the player setup each of the four slots takes a singer, then
// "Continue" (the bottom row's right-hand button). With bToMenuOnly the road ends on the main menu, pressing nothing
// there.
std::vector<tRoadStep> Road(bool bToMenuOnly)
{
    std::vector<tRoadStep> road = {{"startmenu", ScreenScript({"A"})}, {"autosave_warning", ScreenScript({"A"})}};
    if (bToMenuOnly)
    {
        road.push_back({"mainmenu", "0 0 connect\n"});
        return road;
    }
    road.push_back({"mainmenu", ScreenScript({"DOWN", "A"}, 60, 10)});
    road.push_back({"rounds", ScreenScript({"A"})});
    road.push_back({"party", ScreenScript({"A"})});
    road.push_back({"selectsong", ScreenScript({"A"}, 90)});
    road.push_back(
        {"controllerassign", ScreenScript({"A", "DOWN", "A", "DOWN", "A", "DOWN", "A", "DOWN", "RIGHT", "A"}, 90)});
    return road;
}

// ---- The child's side ------------------------------------------------------------------------------------------

int s_Pipe = -1;
std::vector<tRoadStep> s_Road;
std::string s_Screen;   // the current screen at the frame before
int s_ScreenFrames = 0; // frames begun on it

// The current screen's name ("" for none); a screen of the road that has just come up gets its presses. The window's
// first frame ends the child with status 6 unless the window is on the X server: with none to reach, SDL falls back
// to a video driver that shows nothing.
const char* FollowRoad()
{
    static bool s_bChecked = false;
    if (!s_bChecked && HostGfx_IsWindowed())
    {
        const char* pDriver = SDL_GetCurrentVideoDriver();
        if (pDriver == nullptr || std::strcmp(pDriver, "x11") != 0)
        {
            std::printf("bench: the window is not on an X server (SDL's video driver: %s)\n",
                        pDriver != nullptr ? pDriver : "none");
            std::_Exit(6);
        }
    }
    s_bChecked = true;
    const tMLScreen* pScreen = tMLHistory::GetCurrentScreen();
    const char* pName = pScreen != nullptr ? pScreen->GetName() : "";
    if (s_Screen == pName)
    {
        ++s_ScreenFrames;
        return pName;
    }
    s_Screen = pName;
    s_ScreenFrames = 1;
    std::printf("bench: screen '%s'\n", pName);
    for (const tRoadStep& step : s_Road)
        if (s_Screen == step.pScreen)
        {
            auto* pPad = dynamic_cast<tScriptPad*>(WPADHost_GetDevice());
            std::string error;
            if (pPad == nullptr || !pPad->Load(step.Script.data(), step.Script.size(), &error))
            {
                std::printf("bench: the script pad refused the road's presses (%s)\n", error.c_str());
                std::_Exit(4);
            }
        }
    return pName;
}

double Milliseconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return 1000.0 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-6;
}

// The song: the moments frames were presented while the HUD was up, each HUD frame's CPU time, the microphones'
// drops over the HUD (dropped: all; between reads: those the game lost to reads too far apart).
bool s_bHud = false;
std::vector<double> s_Presented;
std::vector<double> s_FrameCpu;
// The moment each of a HUD frame's steps began (Code/Main/MainLoop.cpp's kFrameSteps), frame after frame.
constexpr int kFrameSteps = 13;
std::vector<double> s_StepStarts;
// The moments within each HUD frame's last step (ZQScreen_Ready): the engine's wait for drawing to be done begins,
// the display copy is started, the buffers are swapped (the wait for the retrace begins), and the retrace is reached
// (the sleep ended; the present follows). kReadyMarks of them a frame.
constexpr int kReadyMarks = 4;
std::vector<double> s_ReadyMarks;
// The GL programs each HUD frame built (a program built on its first draw costs the frame its compiling).
std::vector<double> s_FramePrograms;
uint64_t s_PreviousPrograms = 0;
double s_PreviousCpu = 0.0;
int s_HudSingers = 0;
uint64_t s_Dropped[kSlots] = {}, s_DroppedBetweenReads[kSlots] = {};
uint64_t s_LastDropped[kSlots] = {}, s_LastBetweenReads[kSlots] = {};

// Every retrace's frame counts, a still one the window was left showing included: each is on screen from then on.
// The idle menu's timed frames the window was painted for (the others left it showing the same picture).
bool s_bIdleTiming = false;
int s_IdlePainted = 0;

void Presented(bool bNewPicture)
{
    if (s_bIdleTiming && bNewPicture)
        ++s_IdlePainted;
    if (s_bHud)
        s_Presented.push_back(Milliseconds(CLOCK_MONOTONIC));
}

// What a counter rose by since `last`; a slot opened again starts its counter from nothing.
uint64_t Rise(uint64_t now, uint64_t& last)
{
    const uint64_t rise = now >= last ? now - last : now;
    last = now;
    return rise;
}

void ReadyStep(const char* pStep)
{
    if (s_bHud && (std::strcmp(pStep, "GXDrawDone") == 0 || std::strcmp(pStep, "MSScreen_StartFrameCopy") == 0 ||
                   std::strcmp(pStep, "MSScreen_SwapBuffers") == 0))
        s_ReadyMarks.push_back(Milliseconds(CLOCK_MONOTONIC));
}

void Retrace(uint32_t)
{
    if (s_bHud)
        s_ReadyMarks.push_back(Milliseconds(CLOCK_MONOTONIC));
}

void SendSong()
{
    SendFigure(s_Pipe, -s_HudSingers);
    for (int slot = 0; slot < kSlots; ++slot)
    {
        SendFigure(s_Pipe, static_cast<double>(s_Dropped[slot]));
        SendFigure(s_Pipe, static_cast<double>(s_DroppedBetweenReads[slot]));
    }
    SendFigure(s_Pipe, static_cast<double>(s_Presented.size()));
    for (double t : s_Presented)
        SendFigure(s_Pipe, t);
    SendFigure(s_Pipe, static_cast<double>(s_StepStarts.size()));
    for (double t : s_StepStarts)
        SendFigure(s_Pipe, t);
    SendFigure(s_Pipe, static_cast<double>(s_FramePrograms.size()));
    for (double n : s_FramePrograms)
        SendFigure(s_Pipe, n);
    SendFigure(s_Pipe, static_cast<double>(s_ReadyMarks.size()));
    for (double t : s_ReadyMarks)
        SendFigure(s_Pipe, t);
    for (double c : s_FrameCpu)
        SendFigure(s_Pipe, c);
    close(s_Pipe);
    std::_Exit(0);
}

// At every frame's first step: the road followed; on the HUD the frame before timed and the microphones' counters
// read; the first frame after the HUD sends it all and ends the child.
void ObserveSong(const tMainStep& step)
{
    if (std::strcmp(step.pPhase, "frame") != 0)
        return;
    if (step.Number != 1)
    {
        if (s_bHud)
            s_StepStarts.push_back(Milliseconds(CLOCK_MONOTONIC));
        return;
    }
    const double start = Milliseconds(CLOCK_MONOTONIC);
    // The video layer's start forgets the callback: set again at every frame (the game sets none).
    VISetPreRetraceCallback(Retrace);
    const bool hud = std::strcmp(FollowRoad(), "hud_classic") == 0;
    const double cpu = Milliseconds(CLOCK_PROCESS_CPUTIME_ID);
    if (s_bHud)
        s_FrameCpu.push_back(cpu - s_PreviousCpu);
    const uint64_t programs = GXRenderer::GetStats().programsBuilt;
    if (s_bHud)
        s_FramePrograms.push_back(static_cast<double>(programs - s_PreviousPrograms));
    s_PreviousPrograms = programs;
    s_PreviousCpu = cpu;
    if (s_bHud && !hud)
        SendSong();
    if (hud)
    {
        if (!s_bHud)
            for (long slot = 0; slot < kSlots; ++slot)
                s_HudSingers += tSingServices::Get().IsActive(slot) ? 1 : 0;
        for (int slot = 0; slot < kSlots; ++slot)
        {
            const uint64_t dropped = NMICHost::GetDroppedSamples(slot);
            const uint64_t between = NMICHost::GetDroppedBetweenReads(slot);
            if (!s_bHud)
            {
                s_LastDropped[slot] = dropped;
                s_LastBetweenReads[slot] = between;
            }
            s_Dropped[slot] += Rise(dropped, s_LastDropped[slot]);
            s_DroppedBetweenReads[slot] += Rise(between, s_LastBetweenReads[slot]);
        }
    }
    if (hud)
        s_StepStarts.push_back(start);
    s_bHud = hud;
}

// The idle menu: the CPU and wall clocks at the first timed frame's start.
double s_IdleCpuStart = 0.0, s_IdleWallStart = 0.0;

// At every frame's first step: the road followed to the main menu, then its frames timed; any other screen once the
// menu was up ends the child with status 5.
void ObserveIdleMenu(const tMainStep& step)
{
    if (std::strcmp(step.pPhase, "frame") != 0 || step.Number != 1)
        return;
    const bool wasMenu = s_Screen == "mainmenu";
    const bool menu = std::strcmp(FollowRoad(), "mainmenu") == 0;
    if (wasMenu && !menu)
    {
        std::printf("bench: the main menu gave way to '%s'\n", s_Screen.c_str());
        std::_Exit(5);
    }
    if (!menu)
        return;
    if (s_ScreenFrames == kIdleSettleFrames + 1)
    {
        s_IdleCpuStart = Milliseconds(CLOCK_PROCESS_CPUTIME_ID);
        s_IdleWallStart = Milliseconds(CLOCK_MONOTONIC);
        s_bIdleTiming = true;
    }
    else if (s_ScreenFrames == kIdleSettleFrames + kIdleFrames + 1)
    {
        SendFigure(s_Pipe, (Milliseconds(CLOCK_PROCESS_CPUTIME_ID) - s_IdleCpuStart) / kIdleFrames);
        SendFigure(s_Pipe, (Milliseconds(CLOCK_MONOTONIC) - s_IdleWallStart) / kIdleFrames);
        SendFigure(s_Pipe, static_cast<double>(s_IdlePainted));
        close(s_Pipe);
        std::_Exit(0);
    }
}

// The child's common start: the pipe, the road, the time limit, and no sound device (a virtual X server's machine
// has none; SDL_AUDIODRIVER given to the bench still wins).
void StartChild(int pipe, bool bToMenuOnly, unsigned limitSeconds)
{
    s_Pipe = pipe;
    s_Road = Road(bToMenuOnly);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    s_Presented.reserve(1 << 17);
    s_FrameCpu.reserve(1 << 17);
    s_StepStarts.reserve(kFrameSteps << 17);
    s_ReadyMarks.reserve(kReadyMarks << 17);
    ZQScreenHost_SetReadyObserver(ReadyStep);
    HostGfx_SetPresentedHook(Presented);
    alarm(limitSeconds);
}

// ---- The bench's side ------------------------------------------------------------------------------------------

std::string Scratch(const char* pName)
{
    const std::string scratch =
        (std::filesystem::temp_directory_path() / (std::string(pName) + "-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(scratch);
    return scratch;
}

// False, with the benchmark skipped, when there is no display to open a window on.
bool HaveDisplay(benchmark::State& state)
{
    const char* pDisplay = std::getenv("DISPLAY");
    if (pDisplay != nullptr && *pDisplay != '\0')
        return true;
    state.SkipWithError("no display (DISPLAY is not set): run the bench under a virtual X server, "
                        "xvfb-run -s \"-screen 0 1280x720x24\" bench_WindowFrame");
    return false;
}

// The machine's load average over the last minute, and the cores this process may run on.
void LoadCounters(benchmark::State& state)
{
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
    {
        state.counters["load1"] = load[0];
        state.counters["load5"] = load[1];
    }
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0)
        state.counters["cpus"] = CPU_COUNT(&cpus);
}

std::string Failure(const std::string& what, const tChildFigures& figures, const std::string& scratch)
{
    std::string end = ChildEnd(figures);
    if (figures.Signal == SIGALRM)
        end += ": the time limit";
    else if (figures.Status == 6)
        end += ": the window could not be opened on the display " + std::string(std::getenv("DISPLAY"));
    return what + " (" + end + "); " + benchsupport::KeepFourSingerChildLog(scratch);
}

// Each gap over kLateGapMs (the first kLatePrinted of them, then how many more): the HUD frame it ended, when in the
// song, and where the frame's time went: from the last present to its first step, each step (Code/Main/MainLoop.cpp's
// order), and the last step (ZQScreen_Ready) split: its start to the wait for drawing to be done, that wait (the
// rasteriser ending the frame), the display copy, the swap to the retrace (the sleep, nothing once the frame is late)
// and the present to the moment it was on screen; the GL programs it built, and its CPU time of all threads.
constexpr int kLatePrinted = 40;

void PrintLateFrames(const std::vector<double>& presented, const std::vector<double>& starts,
                     const std::vector<double>& programs, const std::vector<double>& marks,
                     const std::vector<double>& cpu)
{
    const size_t frames = std::min(presented.size(), starts.size() / kFrameSteps);
    // Marks are of every HUD frame or of none (a build whose engine does not report its steps).
    const bool marked = marks.size() / kReadyMarks >= frames;
    int late = 0;
    for (size_t i = 1; i < frames; ++i)
    {
        const double gap = presented[i] - presented[i - 1];
        if (gap <= kLateGapMs || ++late > kLatePrinted)
            continue;
        const double* t = &starts[i * kFrameSteps];
        std::printf("late frame %zu at %.2f s: gap %.1f ms; after the last present %.1f; steps", i,
                    (presented[i] - presented[0]) / 1000.0, gap, t[0] - presented[i - 1]);
        for (int s = 0; s + 1 < kFrameSteps; ++s)
            std::printf(" %d:%.1f", s + 1, t[s + 1] - t[s]);
        std::printf(" 13 to shown:%.1f", presented[i] - t[kFrameSteps - 1]);
        if (marked)
        {
            const double* m = &marks[i * kReadyMarks];
            std::printf(" (to draw-done %.1f, draw-done %.1f, copy %.1f, sleep %.1f, present %.1f)",
                        m[0] - t[kFrameSteps - 1], m[1] - m[0], m[2] - m[1], m[3] - m[2], presented[i] - m[3]);
        }
        std::printf("; programs built %.0f; cpu %.1f ms\n", i < programs.size() ? programs[i] : 0.0,
                    i < cpu.size() ? cpu[i] : 0.0);
    }
    if (late > kLatePrinted)
        std::printf("late frames not listed: %d\n", late - kLatePrinted);
    std::printf("frames that built programs (frame: programs, gap ms):");
    for (size_t i = 1; i < std::min(programs.size(), presented.size()); ++i)
        if (programs[i] > 0)
            std::printf(" %zu: %.0f, %.1f;", i, programs[i], presented[i] - presented[i - 1]);
    std::printf("\n");
}

void BM_WindowSungSong(benchmark::State& state)
{
    if (!HaveDisplay(state))
        return;
    LoadCounters(state);
    const std::string scratch = Scratch("window-song");
    std::vector<double> gaps, cpu;
    double dropped = 0.0, droppedBetweenReads = 0.0, presentedMs = 0.0, programsBuilt = 0.0;
    for (auto _ : state)
    {
        const tChildFigures figures = RunChildForFigures(
            [&](int pipe)
            {
                StartChild(pipe, false, kSongTimeLimitSeconds);
                benchsupport::tFourSingerRun run;
                run.Options = {"--window"};
                run.Script = "0 0 connect\n";
                run.FrameLimit = 60 * static_cast<int>(kSongTimeLimitSeconds);
                benchsupport::SingWithFourMicrophones(scratch, KARAOKE_DATA, DEMO_TAKES, "TwinkleStar", ObserveSong,
                                                      run);
            });
        // The singers' count (negative), each slot's drops (all, between reads); the presented frames' moments, the
        // HUD frames' step starts, programs built and moments within their last step, each block after its count;
        // then each HUD frame's CPU time.
        const std::vector<double>& values = figures.Values;
        size_t at = std::min<size_t>(1 + 2 * kSlots, values.size());
        auto block = [&]
        {
            const size_t n = at < values.size() ? static_cast<size_t>(values[at]) : 0;
            const size_t from = std::min(at + 1, values.size()), to = std::min(from + n, values.size());
            at = to;
            return std::vector<double>(values.begin() + static_cast<long>(from),
                                       values.begin() + static_cast<long>(to));
        };
        const std::vector<double> moments = block(), starts = block(), programs = block(), marks = block();
        const std::vector<double> frameCpu(values.begin() + static_cast<long>(at), values.end());
        const int singers = values.empty() ? 0 : static_cast<int>(-values[0]);
        if (figures.Status != 0 || singers != kSingers || moments.size() < 2)
        {
            state.SkipWithError(Failure("the game did not sing the song with four singers to the results in a window "
                                        "(" +
                                            std::to_string(singers) + " singers, " + std::to_string(moments.size()) +
                                            " frames presented)",
                                        figures, scratch)
                                    .c_str());
            break;
        }
        for (int slot = 0; slot < kSlots; ++slot)
        {
            dropped += values[1 + 2 * slot];
            droppedBetweenReads += values[2 + 2 * slot];
        }
        for (size_t i = 1; i < moments.size(); ++i)
            gaps.push_back(moments[i] - moments[i - 1]);
        presentedMs += moments.back() - moments.front();
        PrintLateFrames(moments, starts, programs, marks, frameCpu);
        for (double n : programs)
            programsBuilt += n;
        cpu.insert(cpu.end(), frameCpu.begin(), frameCpu.end());
        state.SetIterationTime((moments.back() - moments.front()) / 1000.0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    if (gaps.empty())
        return;
    state.counters["frames"] = static_cast<double>(gaps.size() + 1);
    state.counters["fps"] = 1000.0 * static_cast<double>(gaps.size()) / presentedMs;
    state.counters["late_gt25ms"] =
        static_cast<double>(std::count_if(gaps.begin(), gaps.end(), [](double g) { return g > kLateGapMs; }));
    std::sort(gaps.begin(), gaps.end());
    state.counters["gap_p50_ms"] = Percentile(gaps, 50.0);
    state.counters["gap_p99_ms"] = Percentile(gaps, 99.0);
    state.counters["gap_max_ms"] = gaps.back();
    state.counters["mic_dropped"] = dropped;
    state.counters["mic_dropped_between_reads"] = droppedBetweenReads;
    state.counters["hud_programs_built"] = programsBuilt;
    if (!cpu.empty())
    {
        std::sort(cpu.begin(), cpu.end());
        state.counters["cpu_p50_ms"] = Percentile(cpu, 50.0);
        state.counters["cpu_p99_ms"] = Percentile(cpu, 99.0);
    }
}
BENCHMARK(BM_WindowSungSong)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The idle menu's CPU and wall time a frame (milliseconds) and the frames the window was painted for, in a window or
// headless (none); empty with the reason in `error` when the run failed.
std::vector<double> IdleMenu(bool bWindow, const std::string& scratch, std::string* error)
{
    const tChildFigures figures = RunChildForFigures(
        [&](int pipe)
        {
            StartChild(pipe, true, kMenuTimeLimitSeconds);
            std::ofstream(scratch + "/road.txt") << "0 0 connect\n";
            benchsupport::SendChildOutputToLog(scratch);
            std::vector<std::string> args = {"karaoke",        "--frames",   "20000",
                                             "--data",         KARAOKE_DATA, "--out",
                                             scratch + "/out", "--input",    scratch + "/road.txt"};
            if (bWindow)
                args.push_back("--window");
            RunGameInProcess(std::move(args), ObserveIdleMenu, 2);
        });
    if (figures.Status == 0 && figures.Values.size() == 3)
        return figures.Values;
    *error = Failure(std::string("the game did not stay on the main menu ") + (bWindow ? "in a window" : "headless") +
                         " to its last timed frame",
                     figures, scratch);
    return {};
}

void BM_IdleMenuWindowVsHeadless(benchmark::State& state)
{
    if (!HaveDisplay(state))
        return;
    LoadCounters(state);
    const std::string scratch = Scratch("window-menu");
    double window = 0.0, headless = 0.0, windowWall = 0.0, painted = 0.0;
    for (auto _ : state)
    {
        std::string error;
        const std::vector<double> inWindow = IdleMenu(true, scratch, &error);
        const std::vector<double> alone = inWindow.empty() ? inWindow : IdleMenu(false, scratch, &error);
        if (alone.empty())
        {
            state.SkipWithError(error.c_str());
            break;
        }
        window += inWindow[0];
        windowWall += inWindow[1];
        painted += inWindow[2];
        headless += alone[0];
        state.SetIterationTime(inWindow[0] / 1000.0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
    if (state.iterations() == 0 || window == 0.0)
        return;
    const double n = static_cast<double>(state.iterations());
    state.counters["window_cpu_ms"] = window / n;
    state.counters["headless_cpu_ms"] = headless / n;
    state.counters["difference_ms"] = (window - headless) / n;
    state.counters["difference_x_target"] = (window - headless) / n / kIdleTargetMs;
    state.counters["window_wall_ms"] = windowWall / n;
    state.counters["window_painted_frames"] = painted / n;
}
BENCHMARK(BM_IdleMenuWindowVsHeadless)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCH_MAIN_WITH_BEFORE()
