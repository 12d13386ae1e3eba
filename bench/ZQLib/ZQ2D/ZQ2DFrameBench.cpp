// Frame time at 640 x 480 on the headless device: a frame of 2D drawing closed by the frame cycle, beside an empty
// frame (only the frame cycle) timed in the same iterations, and beside SDL2's renderers on the same software
// rasteriser.
//
// BM_Frame/0: the empty frame alone. BM_Frame/1: 200 nine-patches of a 16 x 16 skin with four guidelines, in boxes
// of varied sizes over the screen. BM_Frame/2: the same nine-patches, then three captures of the frame buffer, as a
// frame with shadows, a menu drawn into a bitmap and a post-process pass would make them: a half-size 8-bit
// intensity copy into a light buffer, a half-size RGB565 copy, and a full-size 32-bit copy into the post-process
// target. BM_Frame/3: the least a menu frame drawn with edge smoothing can cost: one opaque backdrop over the whole
// screen, the first pass captured into the post-process target (the frame cleared), the backdrop again half a pixel
// on, and the first pass blended back over it at half alpha, as the menus draw every frame; no panel, text or 3D
// scene. The counters of the drawn scenes give the empty frame timed alongside and the ratio of the two. Every
// frame ends with its drawing finished.
//
// The references, in a window of SDL2's offscreen video driver (or of the X server DISPLAY names): BM_SDLFrame/0, a
// clear and present of SDL2's OpenGL renderer; BM_SDLFrame/1, the same 200 nine-patches (nine copies of the skin's
// parts each) by the OpenGL renderer; BM_SDLFrame/2, by SDL2's software renderer. Each GL frame ends with glFinish.
// cpu_ms counts the CPU time of all the process's threads (the rasteriser's too). The ratios are printed at the end.
#include "AstWriter.h"
#include "Platform/GX/GX.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQScreen/ZQScreen.h"
#include "bench/support/RunsReporter.h"
#include "tests/support/GXTestTiler.h"
#include "tests/support/NamedMemoryFiles.h"

#include <SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
enum tScene
{
    SCENE_EMPTY = 0,
    SCENE_NINE_PATCHES = 1,
    SCENE_CAPTURES = 2,
    SCENE_EDGE_SMOOTHED_FLOOR = 3,
};

constexpr int NUM_PATCHES = 200;

std::unique_ptr<tGXHostDevice> s_Device;

double ProcessSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The skin's 16 x 16 RGBA8 texels: a coloured border four texels wide around a light centre.
uint32_t SkinTexel(uint32_t x, uint32_t y)
{
    const bool border = x < 4 || x >= 12 || y < 4 || y >= 12;
    return border ? 0xFF3070C0u | (x * 8u) << 16 : 0xC0E0E0E0u;
}

// The boxes of the nine-patches.
void PatchBox(int i, float* x0, float* y0, float* x1, float* y1)
{
    *x0 = static_cast<float>((i % 20) * 31);
    *y0 = static_cast<float>((i / 20) * 46);
    *x1 = *x0 + 40.0f + static_cast<float>(i % 7) * 6.0f;
    *y1 = *y0 + 40.0f + static_cast<float>(i % 5) * 4.0f;
}

// The screen and the skin, made once for the program.
tZQBitmap* Setup(std::string* pError)
{
    static std::vector<uint8_t> s_File;
    static tZQBitmap* s_pSkin = nullptr;
    if (s_pSkin != nullptr)
    {
        // An SDL2 reference may have made its own context current since.
        if (!s_Device->MakeCurrent())
        {
            *pError = "the headless context cannot be made current";
            return nullptr;
        }
        return s_pSkin;
    }
    s_Device = HostGfx_CreateHeadless(pError);
    if (!s_Device)
        return nullptr;
    GXHost_SetDevice(s_Device.get());
    VIHost_SetPaced(false);
    tWIIBitmap::Initialise();
    ZQScreen_Initialise(false);
    ZQ2D_Initialise();
    // Every frame drawn, as the references draw each (an unchanged frame is otherwise not drawn again).
    GXRenderer::SetReuseFrames(false);

    const std::vector<uint8_t> texels = gxtest::Tile(GX_TF_RGBA8, 16, 16, SkinTexel);
    std::string hex;
    char b[3];
    for (uint8_t v : texels)
    {
        std::snprintf(b, sizeof b, "%02X", v);
        hex += b;
    }
    // A 16 x 16 RGBA8 bitmap record with guidelines at 4 and 12 both ways, and its image chunk.
    const std::string text = "set order=big\nasset BMAP Skin version=4\n"
                             "data i16:16 i16:16 i16:16 i16:16 i16:0 i16:0\n"
                             "data u8:3 u8:3 u8:1 u8:0 u8:32 u8:8 u8:1 u8:1 u8:0 u8:0 u8:0 u8:0 u8:128\n"
                             "data u8:4 u8:0 u8:2 u8:0\n"
                             "data i32:4 i16:4 i16:0 i16:12 i16:0 i16:4 i16:1 i16:12 i16:1\n"
                             "chunk IMAG id=1\ndata id:Rev hex:" +
                             hex + "\n";
    if (!AstCompile(text, s_File, *pError))
        return nullptr;
    tNamedMemoryFiles::Register("bench/skin.ast", s_File.data(), static_cast<long>(s_File.size()));
    tZQAssetPool::CreateGroup("//Bench2D", true);
    static tZQAssetBlock s_Block;
    if (!tZQAssetPool::Load("bench/skin.ast", &s_Block, true))
    {
        *pError = "the skin did not load";
        return nullptr;
    }
    s_pSkin = tZQBitmap::Find("//Bench2D/Skin");
    if (s_pSkin == nullptr)
        *pError = "the skin is not in the pool";
    return s_pSkin;
}

void DrawNinePatches(const tZQBitmap& rSkin)
{
    for (int i = 0; i < NUM_PATCHES; ++i)
    {
        tZQ2DBox box;
        PatchBox(i, &box.TopLeft.X, &box.TopLeft.Y, &box.BotRight.X, &box.BotRight.Y);
        rSkin.PlotScaled(&box, tZQBitmap::PLOTMODULATEALPHA, 0xFFFFFFFF, 1.5f);
    }
}

// The three captures' bitmaps, made once. None of the captures clears the frame buffer: the frame is still shown.
struct tThreeCaptures
{
    tZQBitmap* pLightBuffer = tZQBitmap::Find("//Corvane/LightBuffer0");
    tZQBitmap* pHalf = tWIIBitmap::CreateBitmap("//Bench2D/Half", 320, 240, GX_TF_RGB565, false, nullptr, nullptr);
    tZQBitmap* pFull = ZQScreen_GetPostProcessRT();

    bool Valid() const { return pLightBuffer && pHalf && pFull; }
    void Capture() const
    {
        MSScreen_CaptureFrameBuffer(pLightBuffer, true, false, false);
        MSScreen_CaptureFrameBuffer(pHalf, true, false, false);
        MSScreen_CaptureFrameBuffer(pFull, false, false, false);
    }
};

void DrawBackdrop(const tZQBitmap& rSkin)
{
    tZQ2DBox box;
    box.TopLeft = {0.0f, 0.0f};
    box.BotRight = {640.0f, 480.0f};
    rSkin.PlotScaled(&box, tZQBitmap::PLOTSOLID, 0xFFFFFFFF, 1.0f);
}

// The two passes of the edge smoothing over the backdrop alone.
void DrawEdgeSmoothedBackdrop(const tZQBitmap& rSkin, tZQBitmap* pTarget)
{
    DrawBackdrop(rSkin);
    MSScreen_CaptureFrameBuffer(pTarget, false, true, false);
    MSScreen_SetViewportOrigin(0.5f, 0.5f);
    MSScreen_RenderBufferChanged();
    DrawBackdrop(rSkin);
    ZQ2D_SpritePlot(pTarget, 0.0f, 0.0f, ZQ2D_PLOTMODULATEALPHA, 0xFFFFFF7F);
    MSScreen_SetViewportOrigin(0.0f, 0.0f);
    MSScreen_RenderBufferChanged();
}

double TimeFrame(tScene scene, const tZQBitmap& rSkin, const tThreeCaptures& rCaptures)
{
    const auto start = std::chrono::steady_clock::now();
    if (scene == SCENE_EDGE_SMOOTHED_FLOOR)
        DrawEdgeSmoothedBackdrop(rSkin, rCaptures.pFull);
    else if (scene != SCENE_EMPTY)
        DrawNinePatches(rSkin);
    if (scene == SCENE_CAPTURES)
        rCaptures.Capture();
    ZQScreen_Ready();
    GXDrawDone();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Frame(benchmark::State& state)
{
    std::string error;
    const tZQBitmap* pSkin = Setup(&error);
    if (pSkin == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    static const tThreeCaptures s_Captures;
    if (!s_Captures.Valid())
    {
        state.SkipWithError("the capture bitmaps could not be made");
        return;
    }
    const tScene scene = static_cast<tScene>(state.range(0));
    double sceneTotal = 0.0, emptyTotal = 0.0, cpuTotal = 0.0;
    GXRenderer::ResetStats();
    for (auto _ : state)
    {
        const double cpu = ProcessSeconds();
        const double t = TimeFrame(scene, *pSkin, s_Captures);
        cpuTotal += ProcessSeconds() - cpu;
        state.SetIterationTime(t);
        sceneTotal += t;
        if (scene != SCENE_EMPTY)
            emptyTotal += TimeFrame(SCENE_EMPTY, *pSkin, s_Captures);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = 1000.0 * sceneTotal / n;
    state.counters["cpu_ms"] = 1000.0 * cpuTotal / n;
    // The GX draws of a frame and the GL draws they were sent as (the empty frames timed alongside included).
    const GXRenderer::Stats stats = GXRenderer::GetStats();
    const double frames = scene != SCENE_EMPTY ? 2.0 * n : n;
    state.counters["gx_draws"] = static_cast<double>(stats.draws) / frames;
    state.counters["gl_draws"] = static_cast<double>(stats.glDraws) / frames;
    if (scene != SCENE_EMPTY && emptyTotal > 0.0)
    {
        state.counters["empty_ms"] = 1000.0 * emptyTotal / n;
        state.counters["x_empty"] = sceneTotal / emptyTotal;
    }
}
BENCHMARK(BM_Frame)
    ->Arg(SCENE_EMPTY)
    ->Arg(SCENE_NINE_PATCHES)
    ->Arg(SCENE_CAPTURES)
    ->Arg(SCENE_EDGE_SMOOTHED_FLOOR)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- SDL2's renderers ---------------------------------------------------------------------------------------------

struct tSDLReference
{
    SDL_Window* pWindow = nullptr;
    SDL_Renderer* pRenderer = nullptr;
    SDL_Texture* pSkin = nullptr;
    bool bGL = false;
};

// A hidden 640 x 480 window with the renderer named ("opengl" or "software") and the skin as its texture; null with
// the reason when SDL2 cannot make them.
tSDLReference* SDLReference(const char* pDriver, std::string* pError)
{
    static std::map<std::string, tSDLReference> s_References;
    auto found = s_References.find(pDriver);
    if (found != s_References.end())
        return &found->second;
    if (!SDL_WasInit(SDL_INIT_VIDEO))
    {
        if (std::getenv("DISPLAY") == nullptr)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        {
            *pError = std::string("SDL2 video: ") + SDL_GetError();
            return nullptr;
        }
    }
    tSDLReference r;
    r.bGL = std::string(pDriver) == "opengl";
    r.pWindow = SDL_CreateWindow("reference", 0, 0, 640, 480, SDL_WINDOW_HIDDEN | (r.bGL ? SDL_WINDOW_OPENGL : 0));
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, pDriver);
    r.pRenderer = r.pWindow ? SDL_CreateRenderer(r.pWindow, -1, 0) : nullptr;
    SDL_RendererInfo info{};
    if (r.pRenderer == nullptr || SDL_GetRendererInfo(r.pRenderer, &info) != 0 || std::string(info.name) != pDriver)
    {
        *pError = std::string("SDL2 has no ") + pDriver + " renderer here: " + SDL_GetError();
        return nullptr;
    }
    std::vector<uint32_t> pixels(16 * 16);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            pixels[y * 16 + x] = SkinTexel(x, y); // ARGB
    r.pSkin = SDL_CreateTexture(r.pRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, 16, 16);
    SDL_UpdateTexture(r.pSkin, nullptr, pixels.data(), 16 * 4);
    SDL_SetTextureBlendMode(r.pSkin, SDL_BLENDMODE_BLEND);
    // Scaled with bilinear filtering, as the skin's bitmap is drawn (SDL2's default is the nearest texel).
    SDL_SetTextureScaleMode(r.pSkin, SDL_ScaleModeLinear);
    return &(s_References[pDriver] = r);
}

// The skin's nine parts (guidelines at 4 and 12) into the box, the borders 1.5 times their size.
void SDLNinePatch(SDL_Renderer* pRenderer, SDL_Texture* pSkin, float x0, float y0, float x1, float y1)
{
    const int src[4] = {0, 4, 12, 16};
    const float dx[4] = {x0, x0 + 6.0f, x1 - 6.0f, x1};
    const float dy[4] = {y0, y0 + 6.0f, y1 - 6.0f, y1};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            const SDL_Rect from{src[column], src[row], src[column + 1] - src[column], src[row + 1] - src[row]};
            const SDL_FRect to{dx[column], dy[row], dx[column + 1] - dx[column], dy[row + 1] - dy[row]};
            SDL_RenderCopyF(pRenderer, pSkin, &from, &to);
        }
}

void BM_SDLFrame(benchmark::State& state)
{
    const int variant = static_cast<int>(state.range(0));
    std::string error;
    tSDLReference* r = SDLReference(variant == 2 ? "software" : "opengl", &error);
    if (r == nullptr)
    {
        state.SkipWithError(error.c_str());
        return;
    }
    auto frame = [&]
    {
        SDL_SetRenderDrawColor(r->pRenderer, 0x30, 0x38, 0x48, 0xFF);
        SDL_RenderClear(r->pRenderer);
        if (variant != 0)
            for (int i = 0; i < NUM_PATCHES; ++i)
            {
                float x0, y0, x1, y1;
                PatchBox(i, &x0, &y0, &x1, &y1);
                SDLNinePatch(r->pRenderer, r->pSkin, x0, y0, x1, y1);
            }
        SDL_RenderPresent(r->pRenderer);
        if (r->bGL)
            glFinish();
    };
    frame(); // the renderer builds its shaders on first use
    double total = 0.0, cpuTotal = 0.0;
    for (auto _ : state)
    {
        const double cpu = ProcessSeconds();
        const auto start = std::chrono::steady_clock::now();
        frame();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpuTotal += ProcessSeconds() - cpu;
        state.SetIterationTime(t);
        total += t;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = 1000.0 * total / n;
    state.counters["cpu_ms"] = 1000.0 * cpuTotal / n;
    state.SetLabel(variant == 0 ? "OpenGL clear and present" : variant == 1 ? "OpenGL, 200 nine-patches"
                                                                            : "software, 200 nine-patches");
}
BENCHMARK(BM_SDLFrame)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// A frame of ours beside a reference's, wall clock and CPU, from their runs' frame_ms and cpu_ms.
void PrintRatio(const tRunsReporter& reporter, const char* pWhat, const char* pOurs, const char* pReference,
                const char* pTheirs)
{
    const auto timed = [](const tRunsReporter::Run& run)
    { return tRunsReporter::Counter(run, "frame_ms") != nullptr && tRunsReporter::Counter(run, "cpu_ms") != nullptr; };
    const tRunsReporter::Run* ours = reporter.Find(pOurs, timed);
    const tRunsReporter::Run* theirs = reporter.Find(pTheirs, timed);
    if (ours == nullptr || theirs == nullptr)
        return;
    const double oursWall = *tRunsReporter::Counter(*ours, "frame_ms");
    const double oursCpu = *tRunsReporter::Counter(*ours, "cpu_ms");
    const double theirsWall = *tRunsReporter::Counter(*theirs, "frame_ms");
    const double theirsCpu = *tRunsReporter::Counter(*theirs, "cpu_ms");
    if (theirsWall <= 0.0 || theirsCpu <= 0.0)
        return;
    std::printf("%s: %.3f ms (%.3f ms of CPU), %s %.3f ms (%.3f ms of CPU): %.2fx (%.2fx of CPU)\n", pWhat, oursWall,
                oursCpu, pReference, theirsWall, theirsCpu, oursWall / theirsWall, oursCpu / theirsCpu);
}
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    tRunsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatio(reporter, "an empty frame", "BM_Frame/0/manual_time", "SDL2's OpenGL clear and present",
               "BM_SDLFrame/0/manual_time");
    PrintRatio(reporter, "200 nine-patches", "BM_Frame/1/manual_time", "SDL2's OpenGL renderer",
               "BM_SDLFrame/1/manual_time");
    PrintRatio(reporter, "200 nine-patches", "BM_Frame/1/manual_time", "SDL2's software renderer",
               "BM_SDLFrame/2/manual_time");
    benchmark::Shutdown();
    return 0;
}
