// The full-screen menu blur per frame at 640 x 480 on the headless device, beside the 16.7 ms of a 60 Hz frame:
// BM_BlurFrame/0 is a frame of 2D drawing closed by the frame cycle; BM_BlurFrame/1 the same frame with the blur at
// full strength applied over it (the frame-buffer copy, the half-size copy, the four downsamples, the five levels
// gathered at half size and the two draws back over the screen). The counters give each frame's time, the blur's own share (the second minus the first,
// timed in the same iterations) and that share as a fraction of 16.7 ms. Every frame ends with its drawing finished.
#include "Code/Main/Blur.h"
#include "MenuLib/MenuLib.h"
#include "Platform/GX/GX.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/VI/VI.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQScreen/ZQScreen.h"

#include <benchmark/benchmark.h>

#include <chrono>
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
    // Every frame drawn, as the references draw each (an unchanged frame is otherwise not drawn again).
    GXRenderer::SetReuseFrames(false);
    FrontEnd::tBlur::Initialise();
    // The default blur-out, ramped to where it settles.
    FrontEnd::tBlur::SetBlur(1.0f);
    FrontEnd::tBlur::SetBlurSpeed(0.03f);
    FrontEnd::tBlur::SetBlurBrightness(0.5f);
    FrontEnd::tBlur::SetBlurPercentOfBrightness(0.5f);
    for (int i = 0; i < 40; ++i)
        FrontEnd::tBlur::BeginFrame();
    s_bDone = true;
    return true;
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

double TimeFrame(bool blur)
{
    const auto start = std::chrono::steady_clock::now();
    DrawScene();
    if (blur)
    {
        FrontEnd::tBlur::BeginFrame();
        FrontEnd::tBlur::Apply();
    }
    ZQScreen_Ready();
    GXDrawDone();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BlurFrame(benchmark::State& state)
{
    std::string error;
    if (!Setup(&error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const bool blur = state.range(0) != 0;
    double total = 0.0, plain = 0.0;
    for (auto _ : state)
    {
        const double t = TimeFrame(blur);
        if (blur)
            plain += TimeFrame(false);
        total += t;
        state.SetIterationTime(t);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = 1000.0 * total / n;
    if (blur)
    {
        const double blurMs = 1000.0 * (total - plain) / n;
        state.counters["plain_ms"] = 1000.0 * plain / n;
        state.counters["blur_ms"] = blurMs;
        state.counters["of_16.7ms"] = blurMs / kFrameBudgetMs;
    }
}
BENCHMARK(BM_BlurFrame)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
