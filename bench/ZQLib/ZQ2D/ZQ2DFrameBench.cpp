// Frame time at 640 x 480 on the headless device: a frame of 2D drawing closed by the frame cycle, beside an empty
// frame (only the frame cycle) timed in the same iterations.
//
// BM_Frame/0: the empty frame alone. BM_Frame/1: 200 nine-patches of a 16 x 16 skin with four guidelines, in boxes
// of varied sizes over the screen. BM_Frame/2: the same nine-patches, then three captures of the frame buffer, as a
// frame with shadows, a menu drawn into a bitmap and a post-process pass would make them: a half-size 8-bit
// intensity copy into a light buffer, a half-size RGB565 copy, and a full-size 32-bit copy into the post-process
// target. The counters of the drawn scenes give the empty frame timed alongside and the ratio of the two.
#include "AstWriter.h"
#include "Platform/GX/GX.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQScreen/ZQScreen.h"
#include "tests/support/GXTestTiler.h"
#include "tests/support/NamedMemoryFiles.h"

#include <benchmark/benchmark.h>

#include <chrono>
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
};

constexpr int NUM_PATCHES = 200;

// The screen and the skin, made once for the program.
tZQBitmap* Setup(std::string* pError)
{
    static std::unique_ptr<tGXHostDevice> s_Device;
    static std::vector<uint8_t> s_File;
    static tZQBitmap* s_pSkin = nullptr;
    if (s_pSkin != nullptr)
        return s_pSkin;
    s_Device = HostGfx_CreateHeadless(pError);
    if (!s_Device)
        return nullptr;
    GXHost_SetDevice(s_Device.get());
    VIHost_SetPaced(false);
    tWIIBitmap::Initialise();
    ZQScreen_Initialise(false);
    ZQ2D_Initialise();

    const std::vector<uint8_t> texels = gxtest::Tile(GX_TF_RGBA8, 16, 16,
                                                     [](uint32_t x, uint32_t y)
                                                     {
                                                         const bool border = x < 4 || x >= 12 || y < 4 || y >= 12;
                                                         return border ? 0xFF3070C0u | (x * 8u) << 16 : 0xC0E0E0E0u;
                                                     });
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
        const float x = static_cast<float>((i % 20) * 31);
        const float y = static_cast<float>((i / 20) * 46);
        const tZQ2DBox box{
            {x, y}, {x + 40.0f + static_cast<float>(i % 7) * 6.0f, y + 40.0f + static_cast<float>(i % 5) * 4.0f}};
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

double TimeFrame(tScene scene, const tZQBitmap& rSkin, const tThreeCaptures& rCaptures)
{
    const auto start = std::chrono::steady_clock::now();
    if (scene != SCENE_EMPTY)
        DrawNinePatches(rSkin);
    if (scene == SCENE_CAPTURES)
        rCaptures.Capture();
    ZQScreen_Ready();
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
    double sceneTotal = 0.0, emptyTotal = 0.0;
    for (auto _ : state)
    {
        const double t = TimeFrame(scene, *pSkin, s_Captures);
        state.SetIterationTime(t);
        sceneTotal += t;
        if (scene != SCENE_EMPTY)
            emptyTotal += TimeFrame(SCENE_EMPTY, *pSkin, s_Captures);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["frame_ms"] = 1000.0 * sceneTotal / n;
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
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
