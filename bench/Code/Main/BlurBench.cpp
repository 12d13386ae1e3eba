// The full-screen menu blur per frame at 640 x 480 on the headless device, beside the 16.7 ms of a 60 Hz frame: each
// iteration draws a frame of 2D drawing closed by the frame cycle, and the same frame with the blur at full strength
// applied over it (the frame-buffer copy, the half-size copy, the four downsamples, the five levels
// gathered at half size and the draw back over the screen). The counters give each frame's time, the blur's own
// share (the second minus the first, timed in the same iterations) and that share as a fraction of 16.7 ms; the
// cpu_* counters the same in CPU time of all the process's threads (the rasteriser's included), which a busy machine
// leaves as it is where it stretches the wall time. Every frame ends with its drawing finished. With
// ZQ_BENCH_BEFORE an earlier build's bench runs beside this one (bench/support/BeforeAfter.h).
//
// BM_BlurUnderPopup is the frame as a player meets it under a pop-up: the same screen under the blur frame after
// frame, a pop-up over it whose highlight moves every frame, frames compared with the last as the game draws them;
// /0 draws every frame anew (what every such frame cost before the part under the pop-up was kept), /1 as the game
// does. BM_PopupWithoutBlur is the same frame without the blur, for the blur's share. BM_BlurRamp is the default
// blur-out's 34 frames from sharp to settled under the same moving pop-up, per frame, with the CPU time of the frames
// that gather the levels (their weights changing: the first 17) and of those where the tint alone changes.
#include "Code/Main/Blur.h"
#include "MenuLib/MenuLib.h"
#include "Platform/GX/GX.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/VI/VI.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQScreen/ZQScreen.h"
#include "bench/support/BeforeAfter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

namespace
{
constexpr double kFrameBudgetMs = 1000.0 / 60.0;

std::unique_ptr<tGXHostDevice> s_Device;

bool Setup(std::string* pError)
{
    static bool s_bDone = false;
    if (s_bDone)
        return true;
    s_Device = HostGfx_CreateHeadless(pError);
    if (!s_Device)
        return false;
    GXHost_SetDevice(s_Device.get());
    VIHost_SetPaced(false);
    tWIIBitmap::Initialise();
    ZQScreen_Initialise(false);
    ZQ2D_Initialise();
    FrontEnd::tBlur::Initialise();
    s_bDone = true;
    return true;
}

// The default blur-out, from sharp; ramped to where it settles unless told not to.
void DefaultBlurOut(bool settled)
{
    FrontEnd::tBlur::Reset();
    FrontEnd::tBlur::SetBlur(1.0f);
    FrontEnd::tBlur::SetBlurSpeed(0.03f);
    FrontEnd::tBlur::SetBlurBrightness(0.5f);
    FrontEnd::tBlur::SetBlurPercentOfBrightness(0.5f);
    for (int i = 0; settled && i < 40; ++i)
        FrontEnd::tBlur::BeginFrame();
}

// A pop-up in the middle of the screen: a panel with five entries, the highlighted one lit, moving with the frame.
void DrawPopup(int frame)
{
    tZQ2DBox panel;
    panel.Set(160.0f, 120.0f, 480.0f, 360.0f);
    ZQ2D_ClearRegion(&panel, 0x303848FFu, ZQ2D_CLEAR_COLOUR);
    for (int i = 0; i < 5; ++i)
    {
        tZQ2DBox entry;
        const float top = 140.0f + 42.0f * static_cast<float>(i);
        entry.Set(180.0f, top, 460.0f, top + 32.0f);
        ZQ2D_ClearRegion(&entry, i == frame % 5 ? 0xE0C040FFu : 0x506070FFu, ZQ2D_CLEAR_COLOUR);
    }
}

// A frame of menu-like drawing: bands of colour over the screen.
void DrawScene()
{
    for (int i = 0; i < 24; ++i)
    {
        tZQ2DBox box;
        box.Set(static_cast<float>(i * 26), static_cast<float>((i * 37) % 400), static_cast<float>(i * 26 + 120),
                static_cast<float>((i * 37) % 400 + 80));
        ZQ2D_ClearRegion(&box, 0x203080FFu + static_cast<uint32_t>(i) * 0x07050300u, ZQ2D_CLEAR_COLOUR);
    }
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The frame's wall time; its CPU time is added to *pCpu. The pop-up drawn over the blur with its highlight on entry
// `popup`, when that is not negative.
double TimeFrame(bool blur, double* pCpu, int popup = -1)
{
    const double cpuStart = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    DrawScene();
    if (blur)
    {
        FrontEnd::tBlur::BeginFrame();
        FrontEnd::tBlur::Apply();
    }
    if (popup >= 0)
        DrawPopup(popup);
    ZQScreen_Ready();
    GXDrawDone();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    *pCpu += ProcessCpuSeconds() - cpuStart;
    return wall;
}

void BM_BlurFrame(benchmark::State& state)
{
    std::string error;
    if (!Setup(&error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    // Every frame drawn, as the references draw each (an unchanged frame is otherwise not drawn again).
    GXRenderer::SetReuseFrames(false);
    DefaultBlurOut(true);
    double total = 0.0, plain = 0.0, cpu = 0.0, cpuPlain = 0.0;
    for (auto _ : state)
    {
        const double t = TimeFrame(true, &cpu);
        plain += TimeFrame(false, &cpuPlain);
        total += t;
        state.SetIterationTime(t);
    }
    const double n = static_cast<double>(state.iterations());
    const double blurMs = 1000.0 * (total - plain) / n;
    state.counters["frame_ms"] = 1000.0 * total / n;
    state.counters["plain_ms"] = 1000.0 * plain / n;
    state.counters["blur_ms"] = blurMs;
    state.counters["of_16.7ms"] = blurMs / kFrameBudgetMs;
    state.counters["cpu_frame_ms"] = 1000.0 * cpu / n;
    state.counters["cpu_plain_ms"] = 1000.0 * cpuPlain / n;
    state.counters["cpu_blur_ms"] = 1000.0 * (cpu - cpuPlain) / n;
}
BENCHMARK(BM_BlurFrame)->UseManualTime()->Unit(benchmark::kMillisecond);

void PopupFrames(benchmark::State& state, bool blur)
{
    std::string error;
    if (!Setup(&error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    GXRenderer::SetReuseFrames(state.range(0) != 0);
    DefaultBlurOut(true);
    double total = 0.0, cpu = 0.0;
    int frame = 0;
    // The frame before the first timed one: the first differs from it as every later one from its last.
    TimeFrame(blur, &cpu, frame++);
    cpu = 0.0;
    GXRenderer::ResetStats();
    for (auto _ : state)
    {
        const double t = TimeFrame(blur, &cpu, frame++);
        total += t;
        state.SetIterationTime(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = 1000.0 * total / n;
    state.counters["cpu_frame_ms"] = 1000.0 * cpu / n;
    state.counters["kept_restored"] = static_cast<double>(GXRenderer::GetStats().keptRestored) / n;
    GXRenderer::SetReuseFrames(true);
}

void BM_BlurUnderPopup(benchmark::State& state)
{
    PopupFrames(state, true);
}
BENCHMARK(BM_BlurUnderPopup)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PopupWithoutBlur(benchmark::State& state)
{
    PopupFrames(state, false);
}
BENCHMARK(BM_PopupWithoutBlur)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The default blur-out's ramp under the moving pop-up, 34 frames from sharp to settled; each iteration one ramp.
void BM_BlurRamp(benchmark::State& state)
{
    std::string error;
    if (!Setup(&error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    GXRenderer::SetReuseFrames(state.range(0) != 0);
    constexpr int kRampFrames = 34;
    // The levels' weights reach their full values on the 17th frame; the tint goes on darkening to the 34th.
    constexpr int kLevelFrames = 17;
    double total = 0.0, cpu = 0.0, cpuLevels = 0.0;
    int frame = 0;
    GXRenderer::ResetStats();
    for (auto _ : state)
    {
        DefaultBlurOut(false);
        double t = 0.0;
        for (int i = 0; i < kRampFrames; ++i)
        {
            const double before = cpu;
            t += TimeFrame(true, &cpu, frame++);
            if (i < kLevelFrames)
                cpuLevels += cpu - before;
        }
        total += t;
        state.SetIterationTime(t);
    }
    const double iterations = static_cast<double>(state.iterations());
    const double n = iterations * kRampFrames;
    state.counters["frame_ms"] = 1000.0 * total / n;
    state.counters["cpu_frame_ms"] = 1000.0 * cpu / n;
    // Per frame while the levels' weights change, and once they have settled (the tint alone changing).
    state.counters["cpu_levels_ramp_ms"] = 1000.0 * cpuLevels / (iterations * kLevelFrames);
    state.counters["cpu_tint_ramp_ms"] = 1000.0 * (cpu - cpuLevels) / (iterations * (kRampFrames - kLevelFrames));
    state.counters["kept_restored"] = static_cast<double>(GXRenderer::GetStats().keptRestored) / n;
    GXRenderer::SetReuseFrames(true);
}
BENCHMARK(BM_BlurRamp)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

BENCH_MAIN_WITH_BEFORE()
