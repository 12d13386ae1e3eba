// Frame time of the frame cycle at 640 x 480 on the headless device, unpaced (frames follow one another as fast as
// they are drawn, like --fast): an empty frame (ZQScreen_Ready alone) beside a frame that also makes three
// captures of the frame buffer, as a frame with shadows, a menu drawn into a bitmap and a post-process pass would:
// a half-size 8-bit intensity copy into a light buffer, a half-size RGB565 copy, and a full-size 32-bit copy into
// the post-process target. The scene drawn before the captures is a function of its own (DrawScene) so that other
// scenes can be timed with the same captures. At the end the ratio of each frame to the empty one is printed.
#include "Platform/GX/GX.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQScreen/ZQScreen.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace
{
// The screen set up once for the program on the headless device.
bool SetUpScreen()
{
    static std::unique_ptr<tGXHostDevice> s_Device;
    static bool s_bReady = false;
    if (!s_Device)
    {
        std::string error;
        s_Device = HostGfx_CreateHeadless(&error);
        if (!s_Device)
        {
            std::fprintf(stderr, "the headless graphics device is needed: %s\n", error.c_str());
            return false;
        }
        GXHost_SetDevice(s_Device.get());
        VIHost_SetPaced(false);
        VIHost_SetTvFormat(VI_EURGB60, 0);
        tWIIBitmap::Initialise();
        ZQScreen_Initialise(false);
        s_bReady = true;
    }
    return s_bReady;
}

// What the frame draws before its captures; the empty frame draws nothing.
void DrawScene() {}

// The three captures, made before the frame ends. None clears the frame buffer: the frame is still shown.
struct tThreeCaptures
{
    tZQBitmap* pLightBuffer = nullptr;
    tZQBitmap* pHalf = nullptr;
    tZQBitmap* pFull = nullptr;

    tThreeCaptures()
    {
        pLightBuffer = tZQBitmap::Find("//Corvane/LightBuffer0");
        pHalf = tWIIBitmap::CreateBitmap("//ScreenBench/Half", 320, 240, GX_TF_RGB565, false, nullptr, nullptr);
        pFull = ZQScreen_GetPostProcessRT();
    }
    ~tThreeCaptures()
    {
        if (pLightBuffer != nullptr)
            pLightBuffer->DecRef();
        if (pHalf != nullptr)
            pHalf->Release();
    }
    bool Valid() const { return pLightBuffer && pHalf && pFull; }
    void Capture() const
    {
        MSScreen_CaptureFrameBuffer(pLightBuffer, true, false, false);
        MSScreen_CaptureFrameBuffer(pHalf, true, false, false);
        MSScreen_CaptureFrameBuffer(pFull, false, false, false);
    }
};

void BM_EmptyFrame(benchmark::State& state)
{
    if (!SetUpScreen())
    {
        state.SkipWithError("no headless graphics device");
        return;
    }
    for (auto _ : state)
    {
        DrawScene();
        ZQScreen_Ready();
    }
    GXDrawDone();
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FrameWithThreeCaptures(benchmark::State& state)
{
    if (!SetUpScreen())
    {
        state.SkipWithError("no headless graphics device");
        return;
    }
    const tThreeCaptures captures;
    if (!captures.Valid())
    {
        state.SkipWithError("the capture bitmaps could not be made");
        return;
    }
    for (auto _ : state)
    {
        DrawScene();
        captures.Capture();
        ZQScreen_Ready();
    }
    GXDrawDone();
}
BENCHMARK(BM_FrameWithThreeCaptures)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Keeps each frame's real time so that the frames can be compared with the empty one after the console output.
class tRatioReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_Times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    void PrintRatios() const
    {
        const auto empty = m_Times.find("BM_EmptyFrame/real_time");
        if (empty == m_Times.end() || empty->second <= 0.0)
            return;
        std::printf("\n%-40s %12s %8s\n", "frame", "us", "ratio");
        for (const auto& [name, time] : m_Times)
            std::printf("%-40s %12.1f %8.2f\n", name.c_str(), time, time / empty->second);
        std::printf("(real time per frame, unpaced; ratio = frame / empty frame)\n");
    }

  private:
    std::map<std::string, double> m_Times;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    tRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
