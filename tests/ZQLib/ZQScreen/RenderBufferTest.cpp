// Drawing into bitmaps and copying the frame buffer on the headless graphics device: render buffers, the
// half-size capture, the intensity copies, the motion blur's last-frame copy, and the bitmaps the screen's set-up
// makes. Pixel values are read from the bitmaps' own texel layout. These tests need the headless device (EGL,
// Mesa): when it cannot be made they fail, they are never skipped.
#include "ZQScreen/ZQScreen.h"

#include "Platform/DVD/DVD.h"
#include "Platform/GX/GX.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/GX/GXTexture.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQ3D/TEV.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQLight/WIILightManager.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "tests/support/FreshProcessChecks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::unique_ptr<tGXHostDevice> s_BufferDevice;

class RenderBuffer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!s_BufferDevice)
        {
            std::string error;
            s_BufferDevice = HostGfx_CreateHeadless(&error);
            ASSERT_TRUE(s_BufferDevice) << "the headless graphics device is needed: " << error;
        }
        GXHost_SetDevice(s_BufferDevice.get());
        SCHost_Reset();
        VIHost_SetPaced(false);
        VIHost_SetTvFormat(VI_EURGB60, 0);
        MSScreenHost_SetWideScreen(false, true);
        tWIIBitmap::Initialise();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        ZQScreen_Initialise(false);
        ASSERT_EQ(g_ZQScreen->Width, 640);
        ASSERT_EQ(g_ZQScreen->Height, 480);
    }
    void TearDown() override
    {
        ZQScreenHost_SetReadyObserver(nullptr);
        if (g_WIIScreen.pRenderBuffer != nullptr)
            ZQScreen_SetRenderBuffer(nullptr);
        for (tWIIBitmap* p : m_Bitmaps)
            p->Release();
        MSScreenHost_Shutdown();
        SCHost_Reset();
        VIHost_SetPaced(true);
        GXHost_SetDevice(nullptr);
    }

    tWIIBitmap* Make(const char* pName, long width, long height, long format)
    {
        tWIIBitmap* p = tWIIBitmap::CreateBitmap(pName, width, height, format, false, nullptr, nullptr);
        if (p != nullptr)
            m_Bitmaps.push_back(p);
        return p;
    }

    // A quad of one colour (0xRRGGBBAA) in the 2D projection of the current target, written as it is.
    static void Quad(float x0, float y0, float x1, float y1, uint32_t rgba)
    {
        MSScreen_Set2D(false, true);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetNumChans(1);
        GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
        GXSetNumTexGens(0);
        GXSetNumIndStages(0);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
        GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
        GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
        GXSetColorUpdate(GX_TRUE);
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        GXPosition2f32(x0, y0);
        GXColor1u32(rgba);
        GXPosition2f32(x1, y0);
        GXColor1u32(rgba);
        GXPosition2f32(x1, y1);
        GXColor1u32(rgba);
        GXPosition2f32(x0, y1);
        GXColor1u32(rgba);
        GXEnd();
        tTEV::SetDirty();
        tWIILightManager::SetDirty();
    }

    static uint32_t PeekRgb(uint16_t x, uint16_t y)
    {
        uint32_t argb = 0;
        GXPeekARGB(x, y, &argb);
        return argb & 0xFFFFFF;
    }

    // A texel of an intensity bitmap, read from the processor's tile layout: 8 x 8 texels of 4 bits or 8 x 4 of 8
    // bits per 32-byte tile, tiles left to right, then down.
    static uint32_t Intensity(const tWIIBitmap& b, int x, int y)
    {
        const auto* data = static_cast<const uint8_t*>(b.GetImageData());
        const int format = b.GetImageFormat();
        const int tileW = 8;
        const int tileH = format == GX_TF_I4 ? 8 : 4;
        const int tilesX = (b.GetWidth() + tileW - 1) / tileW;
        const int tile = (y / tileH) * tilesX + x / tileW;
        const int i = (y % tileH) * tileW + x % tileW;
        if (format == GX_TF_I4)
        {
            const uint8_t byte = data[tile * 32 + i / 2];
            return (i % 2 == 0) ? byte >> 4 : byte & 0xF;
        }
        return data[tile * 32 + i];
    }

    // A texel of a colour bitmap as 0xRRGGBBAA, through the graphics layer's decoder.
    static uint32_t Colour(const tWIIBitmap& b, int x, int y)
    {
        std::vector<uint8_t> rgba(static_cast<size_t>(b.GetWidth()) * b.GetHeight() * 4);
        EXPECT_TRUE(GXHost_DecodeTexture(static_cast<const uint8_t*>(b.GetImageData()),
                                         static_cast<size_t>(b.GetImageSize(false)), b.GetWidth(), b.GetHeight(),
                                         b.GetImageFormat(), nullptr, rgba.data()));
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * b.GetWidth() + x) * 4];
        return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    }

    std::vector<tWIIBitmap*> m_Bitmaps;
};

// A frame drawn into a bitmap: the 2D projection spans the bitmap, the copy takes the bitmap's own format (the
// intensity formats read the red channel, not the brightness), the embedded buffer is cleared afterwards, and
// the screen comes back with its own size.
TEST_F(RenderBuffer, DrawingIntoABitmapGivesItsPixels)
{
    struct Case
    {
        long format;
        uint32_t left, right; // expected texels of the two halves
    };
    // Left half 0xC04020, right half 0x30E090.
    const Case cases[] = {
        {GX_TF_RGBA8, 0xC04020FF, 0x30E090FF},
        {GX_TF_I8, 0xC0, 0x30},
        {GX_TF_I4, 0xC, 0x3},
    };
    ZQScreen_Clear(0x000000FF, ZQSCREEN_CLEAR_COLOUR, ZQSCREEN_CLEAR_COLOUR);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        tWIIBitmap* pTarget = Make(("//RT/Target" + std::to_string(c.format)).c_str(), 64, 32, c.format);
        ASSERT_NE(pTarget, nullptr);
        ZQScreen_SetRenderBuffer(pTarget);
        EXPECT_EQ(g_ZQScreen->Width, 64);
        EXPECT_EQ(g_ZQScreen->Height, 32);
        EXPECT_EQ(g_ZQScreen->FrameHeight, 32);
        Quad(0, 0, 32, 32, 0xC04020FF);
        Quad(32, 0, 64, 32, 0x30E090FF);
        ZQScreen_RenderBufferReady();
        ZQScreen_SetRenderBuffer(nullptr);
        EXPECT_EQ(g_ZQScreen->Width, 640);
        EXPECT_EQ(g_ZQScreen->Height, 480);

        for (int y : {0, 15, 31})
            for (int x : {0, 31, 32, 63})
            {
                const uint32_t texel = c.format == GX_TF_RGBA8 ? Colour(*pTarget, x, y) : Intensity(*pTarget, x, y);
                EXPECT_EQ(texel, x < 32 ? c.left : c.right) << x << ", " << y;
            }
        EXPECT_EQ(PeekRgb(10, 10), 0u) << "the copy clears the embedded buffer";
        EXPECT_EQ(PeekRgb(40, 10), 0u);
    }
}

// While a bitmap is drawn into, the 2D clip zone is the whole bitmap; back on the screen it is the one the screen
// had before.
TEST_F(RenderBuffer, ClipZoneCoversTheBitmapAndComesBack)
{
    tWIIBitmap* pTarget = Make("//RT/Clip", 64, 32, GX_TF_RGBA8);
    ASSERT_NE(pTarget, nullptr);
    const tZQ2DBox screenZone = {{100, 100}, {200, 200}};
    ZQ2D_SetClipZone(&screenZone);
    ZQScreen_SetRenderBuffer(pTarget);
    const GXHostState& state = GXHost_GetState();
    EXPECT_EQ(state.scissor[0], 0u);
    EXPECT_EQ(state.scissor[1], 0u);
    EXPECT_EQ(state.scissor[2], 64u);
    EXPECT_EQ(state.scissor[3], 32u);
    ZQScreen_SetRenderBuffer(nullptr);
    const tZQ2DBox* pZone = ZQ2D_GetClipZone();
    EXPECT_FLOAT_EQ(pZone->TopLeft.X, 100.0f);
    EXPECT_FLOAT_EQ(pZone->BotRight.Y, 200.0f);
    EXPECT_EQ(state.scissor[0], 100u);
    EXPECT_EQ(state.scissor[2], 100u);
    ZQ2D_SetClipZone(nullptr);
}

TEST_F(RenderBuffer, ReadyWithoutARenderBufferEndsTheFrame)
{
    const int32_t count = ZQScreen_GetFrameCount();
    ZQScreen_SetRenderBuffer(nullptr); // already on the screen: nothing changes
    EXPECT_EQ(g_WIIScreen.pRenderBuffer, nullptr);
    ZQScreen_RenderBufferReady();
    EXPECT_EQ(ZQScreen_GetFrameCount(), count + 1);
}

// The half-size capture averages each 2 x 2 block of the frame buffer: a region of one-pixel stripes of red 200
// and 0 becomes 100. The full-size capture copies its own size from the top-left corner. Intensity bitmaps take
// the red channel; a depth capture takes the depth.
TEST_F(RenderBuffer, CapturesCopyTheFrameBuffer)
{
    tWIIBitmap* pHalf = Make("//RT/Half", 320, 240, GX_TF_I8);
    tWIIBitmap* pFull = Make("//RT/Full", 64, 32, GX_TF_I4);
    tWIIBitmap* pDepth = Make("//RT/Depth", 64, 32, GX_TF_Z16);
    ASSERT_TRUE(pHalf && pFull && pDepth);

    Quad(0, 0, 320, 480, 0xC81020FF); // red 200
    Quad(320, 0, 640, 480, 0x000000FF);
    for (int x = 320; x < 640; x += 2)
        Quad(static_cast<float>(x), 0, static_cast<float>(x + 1), 480, 0xC81020FF);

    MSScreen_CaptureFrameBuffer(pFull, false, false, false);
    MSScreen_CaptureFrameBuffer(pDepth, false, false, true);
    MSScreen_CaptureFrameBuffer(pHalf, true, true, false);

    for (int y : {0, 100, 239})
    {
        EXPECT_EQ(Intensity(*pHalf, 0, y), 200u);
        EXPECT_EQ(Intensity(*pHalf, 159, y), 200u);
        EXPECT_NEAR(Intensity(*pHalf, 160, y), 100.0, 1.0) << "box-filtered";
        EXPECT_NEAR(Intensity(*pHalf, 319, y), 100.0, 1.0);
    }
    EXPECT_EQ(Intensity(*pFull, 0, 0), 0xCu) << "the red channel's top four bits";
    EXPECT_EQ(Intensity(*pFull, 63, 31), 0xCu);
    std::vector<uint32_t> depth(64 * 32);
    ASSERT_TRUE(GXHost_DecodeDepth(static_cast<const uint8_t*>(pDepth->GetImageData()),
                                   static_cast<size_t>(pDepth->GetImageSize(false)), 64, 32, GX_TF_Z16, depth.data()));
    // The host's depth copy keeps the top 8 bits of the low 16 of its 24-bit depth.
    EXPECT_GE(depth[0], 0xFF00u) << "nothing drawn in depth: the cleared (far) depth";
    EXPECT_GE(depth[64 * 32 - 1], 0xFF00u);
    EXPECT_EQ(PeekRgb(100, 100), 0u) << "the half-size capture was asked to clear";

    const long fails = g_TotalAssertFails;
    MSScreen_CaptureFrameBuffer(nullptr, true, true, false);
    EXPECT_EQ(g_TotalAssertFails, fails + 1) << "a null bitmap is reported and nothing is copied";
}

// While the blur is on, each frame's half-size copy is drawn over the next frame, blended by the blur amount.
TEST_F(RenderBuffer, MotionBlurDrawsTheLastFrameOverTheNext)
{
    g_WIIScreen.Blur = tBlur{0.5f, 0.5f, 0.0f, 0.5f, 0.0f}; // held at 127
    static uint32_t s_BeforeCopy = 0;
    ZQScreenHost_SetReadyObserver(
        [](const char* step)
        {
            if (std::string(step) == "MSScreen_StartFrameCopy")
                s_BeforeCopy = PeekRgb(320, 240);
        });

    Quad(0, 0, 640, 480, 0xFF0000FF);
    ZQScreen_Ready(); // red is kept as the last frame
    EXPECT_EQ(s_BeforeCopy, 0xFF0000u) << "nothing was kept before the first frame";
    tZQBitmap* pLast = tZQBitmap::Find("//Corvane/LastFrame");
    ASSERT_NE(pLast, nullptr);
    const auto* pLastFrame = static_cast<tWIIBitmap*>(pLast);
    EXPECT_EQ(pLastFrame->GetWidth(), 320);
    EXPECT_EQ(pLastFrame->GetHeight(), 240);
    EXPECT_EQ(Colour(*pLastFrame, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(Colour(*pLastFrame, 319, 239), 0xFF0000FFu);
    pLast->DecRef();

    Quad(0, 0, 640, 480, 0x0000FFFF);
    ZQScreen_Ready();
    const uint32_t red = s_BeforeCopy >> 16, blue = s_BeforeCopy & 0xFF;
    EXPECT_NEAR(red, 127.0, 2.0);
    EXPECT_NEAR(blue, 128.0, 2.0);

    g_WIIScreen.Blur = tBlur{};
    Quad(0, 0, 640, 480, 0x0000FFFF);
    ZQScreen_Ready();
    EXPECT_EQ(s_BeforeCopy, 0x0000FFu) << "with the blur off nothing is drawn over the frame";
}

// A snapshot requested during a frame is written once, at its end, as the first free numbered file: the header
// and the shown frame in YUV. The number to try next is kept for the life of the process, so the case runs in a fresh
// child process, where it starts at 0.
TEST_F(RenderBuffer, SnapShotWritesTheShownFrameOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunChecksAndExit(
                    []
                    {
                        namespace fs = std::filesystem;
                        const fs::path root = fs::path(testing::TempDir()) / ("zqscreen_snapshots_" + std::to_string(::getpid()));
                        fs::remove_all(root);
                        fs::create_directories(root);
                        std::ofstream(root / "SHOT0000.yuv") << "an earlier run's";
                        DVDHost_SetOutputRoot(root.c_str());

                        ZQScreen_Clear(0x336699FF, ZQSCREEN_CLEAR_COLOUR, ZQSCREEN_CLEAR_COLOUR);
                        ZQScreen_Ready(); // the copy clears the embedded buffer to the clear colour, which the next frame shows
                        ZQScreen_SnapShot();
                        EXPECT_FALSE(fs::exists(root / "SHOT0001.yuv")) << "written at the end of the frame, not before";
                        ZQScreen_Ready();
                        ZQScreen_Ready();
                        DVDHost_SetOutputRoot(nullptr);

                        std::ifstream in(root / "SHOT0001.yuv", std::ios::binary);
                        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                        ASSERT_EQ(bytes.size(), 16u + 640u * 480u * 2u);
                        const uint8_t header[16] = {'N', 'G', 'C', 0, 'Y', 'U', 'V', 0, 0, 0, 0x02, 0x80, 0, 0, 0x01, 0xE0};
                        EXPECT_TRUE(std::equal(header, header + 16, bytes.begin()));
                        // 0x336699: Y = 16 + 0.257 R + 0.504 G + 0.098 B.
                        EXPECT_NEAR(bytes[16], 16 + 0.257 * 0x33 + 0.504 * 0x66 + 0.098 * 0x99, 1.0);
                        EXPECT_NEAR(bytes[16 + 2 * (640 * 240 + 320)], bytes[16], 1.0);
                        std::ifstream earlier(root / "SHOT0000.yuv");
                        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(earlier)), std::istreambuf_iterator<char>()),
                                  "an earlier run's");
                        EXPECT_FALSE(fs::exists(root / "SHOT0002.yuv")) << "one request, one file";
                        fs::remove_all(root);
                    }),
                ::testing::ExitedWithCode(0), "");
}

// The screen's set-up makes White and Black, the three light buffers and (on demand) the post-process target.
TEST_F(RenderBuffer, SetUpMakesTheEngineBitmaps)
{
    struct Case
    {
        const char* path;
        int width, height, format;
    };
    const Case cases[] = {
        {"//Corvane/White", 8, 8, GX_TF_I4},
        {"//Corvane/Black", 8, 8, GX_TF_I4},
        {"//Corvane/LightBuffer0", 320, 240, GX_TF_I8},
        {"//Corvane/LightBuffer1", 320, 240, GX_TF_I8},
        {"//Corvane/LightBuffer2", 320, 240, GX_TF_I8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        tZQBitmap* p = tZQBitmap::Find(c.path);
        ASSERT_NE(p, nullptr);
        const auto* b = static_cast<tWIIBitmap*>(p);
        EXPECT_EQ(b->GetWidth(), c.width);
        EXPECT_EQ(b->GetHeight(), c.height);
        EXPECT_EQ(b->GetImageFormat(), c.format);
        EXPECT_TRUE(b->IsValid());
        p->DecRef();
    }
    tZQBitmap* pWhite = tZQBitmap::Find("//Corvane/White");
    tZQBitmap* pBlack = tZQBitmap::Find("//Corvane/Black");
    ASSERT_TRUE(pWhite && pBlack);
    EXPECT_EQ(Intensity(*static_cast<tWIIBitmap*>(pWhite), 7, 7), 0xFu);
    EXPECT_EQ(Intensity(*static_cast<tWIIBitmap*>(pBlack), 7, 7), 0u);
    pWhite->DecRef();
    pBlack->DecRef();

    tZQBitmap* pTarget = ZQScreen_GetPostProcessRT();
    ASSERT_NE(pTarget, nullptr);
    EXPECT_EQ(ZQScreen_GetPostProcessRT(), pTarget) << "made once";
    EXPECT_EQ(pTarget->GetWidth(), 640);
    EXPECT_EQ(pTarget->GetHeight(), 480);
    EXPECT_EQ(static_cast<tWIIBitmap*>(pTarget)->GetImageFormat(), GX_TF_RGBA8);
    tZQBitmap* pFound = tZQBitmap::Find("//Corvane/framebuffer");
    EXPECT_EQ(pFound, pTarget);
    if (pFound != nullptr)
        pFound->DecRef();
    EXPECT_EQ(ZQScreen_GetScreenSizeRenderBuffer(), nullptr);
}
} // namespace
