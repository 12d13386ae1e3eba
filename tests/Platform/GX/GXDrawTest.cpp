// Drawing through the GX calls on the headless device (EGL without a surface, Mesa's software renderer). These
// tests need that device: when it cannot be made they fail, they are never skipped.
#include "Platform/GX/GX.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/GX/GXState.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/Host/Gfx/HostPng.h"
#include "Platform/OS/OSCache.h"
#include "tests/Platform/GX/GXGoldenScene.h"
#include "tests/support/GXTestTiler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::unique_ptr<tGXHostDevice> s_Device;
std::vector<uint8_t> s_Fifo(256 * 1024);
std::vector<uint8_t> s_Xfb(kGoldenXfbBytes);

class GXDraw : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!s_Device)
        {
            std::string error;
            s_Device = HostGfx_CreateHeadless(&error);
            ASSERT_TRUE(s_Device) << "the headless graphics device is needed: " << error;
        }
        GXHost_SetDevice(s_Device.get());
        GXInit(s_Fifo.data(), static_cast<uint32_t>(s_Fifo.size()));
        ASSERT_TRUE(GXRenderer::IsReady());
        GXGoldenScene_Set2D();
    }

    static void ClearTo(GXColor colour)
    {
        GXSetCopyClear(colour, 0xFFFFFF);
        GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
        GXSetDispCopySrc(0, 0, 640, 480);
        GXSetDispCopyDst(640, 480);
        GXSetDispCopyYScale(1.0f);
        GXCopyDisp(s_Xfb.data(), GX_TRUE);
        GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    }

    static void SolidSetup()
    {
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetNumChans(1);
        GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
        GXSetNumTexGens(0);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    }

    // A quad at eye depth -z (0 near, 1 far under the 2D projection).
    static void Rect(float x, float y, float w, float h, uint32_t colour, float z = 0.0f)
    {
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        GXPosition3f32(x, y, -z);
        GXColor1u32(colour);
        GXPosition3f32(x + w, y, -z);
        GXColor1u32(colour);
        GXPosition3f32(x + w, y + h, -z);
        GXColor1u32(colour);
        GXPosition3f32(x, y + h, -z);
        GXColor1u32(colour);
        GXEnd();
    }

    static uint32_t Peek(int x, int y)
    {
        uint32_t argb = 0;
        GXPeekARGB(static_cast<uint16_t>(x), static_cast<uint16_t>(y), &argb);
        return argb;
    }
};

TEST_F(GXDraw, SceneMatchesTheGoldenPicture)
{
    GXGoldenScene_Draw(s_Xfb.data());
    int w = 0, h = 0;
    const unsigned texture = GXRenderer::XfbTexture(s_Xfb.data(), &w, &h);
    ASSERT_NE(texture, 0u);
    ASSERT_EQ(w, kGoldenWidth);
    ASSERT_EQ(h, kGoldenHeight);
    std::vector<uint8_t> actual;
    ASSERT_TRUE(GXRenderer::ReadTexture(texture, w, h, &actual));

    const std::string goldenPath = std::string(ZQ_TEST_FIXTURES) + "/gx/golden_scene.png";
    std::vector<uint8_t> golden;
    int gw = 0, gh = 0;
    std::string error;
    const bool haveGolden = HostPng_Read(goldenPath, &golden, &gw, &gh, &error);
    int worst = 0;
    size_t differing = 0;
    if (haveGolden && gw == w && gh == h)
        for (size_t i = 0; i < actual.size(); ++i)
        {
            const int d = std::abs(static_cast<int>(actual[i]) - static_cast<int>(golden[i]));
            worst = std::max(worst, d);
            if (d > 3)
                ++differing;
        }
    if (!haveGolden || gw != w || gh != h || differing > 0)
    {
        HostPng_Write("gx_golden_scene_actual.png", actual.data(), w, h, nullptr);
        ADD_FAILURE() << (haveGolden ? "the frame differs from " + goldenPath : error) << ": " << differing
                      << " channel values off by more than 3 (worst " << worst
                      << "); the frame drawn is in gx_golden_scene_actual.png of the test's folder";
    }
}

TEST_F(GXDraw, ClearsAndDrawsReachTheFrameBuffer)
{
    ClearTo({0x11, 0x22, 0x33, 0xFF});
    EXPECT_EQ(Peek(0, 0), 0xFF112233u);
    EXPECT_EQ(Peek(639, 479), 0xFF112233u);
    SolidSetup();
    Rect(100, 50, 20, 10, 0xC0FF10FF);
    EXPECT_EQ(Peek(100, 50), 0xFFC0FF10u) << "top-left pixel of the quad";
    EXPECT_EQ(Peek(119, 59), 0xFFC0FF10u) << "bottom-right pixel of the quad";
    EXPECT_EQ(Peek(120, 50), 0xFF112233u) << "right of the quad";
    EXPECT_EQ(Peek(100, 60), 0xFF112233u) << "below the quad (rows count from the top)";

    // The scissor keeps drawing inside it; colour update off keeps the colour.
    GXSetScissor(0, 0, 110, 480);
    Rect(100, 100, 20, 10, 0x0000FFFF);
    EXPECT_EQ(Peek(105, 105), 0xFF0000FFu);
    EXPECT_EQ(Peek(115, 105), 0xFF112233u);
    GXSetScissor(0, 0, 640, 480);
    GXSetColorUpdate(GX_FALSE);
    Rect(200, 200, 10, 10, 0xFFFFFFFF);
    EXPECT_EQ(Peek(205, 205), 0xFF112233u);
    GXSetColorUpdate(GX_TRUE);
}

TEST_F(GXDraw, LinesAreAsWideAsAskedInSixthsOfAPixel)
{
    ClearTo({0, 0, 0, 0xFF});
    SolidSetup();
    struct Case
    {
        uint8_t width; // sixths of a pixel
        int rows;      // rows a horizontal line covers
    } cases[] = {{6, 1}, {18, 3}, {3, 1}};
    int x = 10;
    for (const Case& c : cases)
    {
        GXSetLineWidth(c.width, GX_TO_ZERO);
        GXBegin(GX_LINES, GX_VTXFMT0, 2);
        GXPosition3f32(static_cast<float>(x), 100.5f, 0);
        GXColor1u32(0xFFFFFFFF);
        GXPosition3f32(static_cast<float>(x + 20), 100.5f, 0);
        GXColor1u32(0xFFFFFFFF);
        GXEnd();
        int covered = 0;
        for (int y = 95; y < 106; ++y)
            covered += (Peek(x + 10, y) & 0xFFFFFF) != 0 ? 1 : 0;
        EXPECT_EQ(covered, c.rows) << "line width " << static_cast<int>(c.width);
        x += 40;
    }
}

TEST_F(GXDraw, DepthTestKeepsTheNearerSurface)
{
    ClearTo({0, 0, 0, 0xFF});
    SolidSetup();
    struct Case
    {
        GXCompare func;
        uint32_t expected; // at the overlap: far red drawn first, then near green
    } cases[] = {{GX_LEQUAL, 0xFF00FF00}, {GX_GREATER, 0xFFFF0000}, {GX_ALWAYS, 0xFF00FF00}, {GX_NEVER, 0xFF000000}};
    for (const Case& c : cases)
    {
        ClearTo({0, 0, 0, 0xFF});
        GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
        Rect(10, 10, 40, 40, 0xFF0000FF, 0.5f);
        if (c.func == GX_NEVER)
        {
            ClearTo({0, 0, 0, 0xFF});
            GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
            Rect(10, 10, 40, 40, 0x000000FF, 0.5f);
        }
        GXSetZMode(GX_TRUE, c.func, GX_TRUE);
        Rect(30, 30, 40, 40, 0x00FF00FF, 0.25f);
        EXPECT_EQ(Peek(40, 40), c.expected) << "depth function " << c.func;
        uint32_t z = 0;
        GXPeekZ(60, 60, &z);
        if (c.func != GX_NEVER && c.func != GX_GREATER)
        {
            EXPECT_NEAR(static_cast<double>(z), 0.25 * 0xFFFFFF, 0x200) << "depth written by the near quad";
        }
    }
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
}

TEST_F(GXDraw, TextureCopiesWriteTheFrameBufferInTheAskedFormat)
{
    ClearTo({0, 0, 0, 0xFF});
    SolidSetup();
    // Four 2 x 2 pixel blocks of different colours in an 8 x 4 region at (64, 32).
    const uint32_t colours[4] = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0x808080FF};
    for (int i = 0; i < 4; ++i)
        Rect(64.0f + 2 * i, 32, 2, 4, colours[i]);
    for (int i = 0; i < 4; ++i)
        Rect(72.0f + 2 * i, 32, 2, 4, 0x102030FF * (i + 1) | 0xFF);

    // Full size, RGBA8: every texel equals the frame buffer's pixel.
    std::vector<uint8_t> tex(GXGetTexBufferSize(16, 4, GX_TF_RGBA8, GX_FALSE, 0), 0xCD);
    GXSetTexCopySrc(64, 32, 16, 4);
    GXSetTexCopyDst(16, 4, GX_TF_RGBA8, GX_FALSE);
    GXCopyTex(tex.data(), GX_FALSE);
    std::vector<uint8_t> rgba(16 * 4 * 4);
    ASSERT_TRUE(GXHost_DecodeTexture(tex.data(), tex.size(), 16, 4, GX_TF_RGBA8, nullptr, rgba.data()));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const uint32_t argb = Peek(64 + x, 32 + y);
            const uint8_t* p = &rgba[(y * 16 + x) * 4];
            EXPECT_EQ((static_cast<uint32_t>(p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2], argb)
                << "texel " << x << "," << y;
        }

    // Half size (box filter over 2 x 2): each texel is one block's colour; green channel as 8-bit intensity.
    std::vector<uint8_t> half(GXGetTexBufferSize(4, 2, GX_CTF_G8, GX_FALSE, 0), 0xCD);
    GXSetTexCopySrc(64, 32, 8, 4);
    GXSetTexCopyDst(4, 2, GX_CTF_G8, GX_TRUE);
    GXCopyTex(half.data(), GX_FALSE);
    const uint8_t greens[4] = {0x00, 0xFF, 0x00, 0x80};
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(half[y * 8 + x], greens[x]) << "texel " << x << "," << y; // one 8 x 4 tile, rows of 8

    // A copy with clearing clears the source rectangle only.
    GXSetCopyClear({0x40, 0x50, 0x60, 0xFF}, 0xFFFFFF);
    GXSetTexCopySrc(64, 32, 8, 4);
    GXSetTexCopyDst(8, 4, GX_TF_RGB565, GX_FALSE);
    std::vector<uint8_t> rgb565(GXGetTexBufferSize(8, 4, GX_TF_RGB565, GX_FALSE, 0));
    GXCopyTex(rgb565.data(), GX_TRUE);
    EXPECT_EQ(rgb565[0], 0xF8) << "red as RGB565, big-endian";
    EXPECT_EQ(rgb565[1], 0x00);
    EXPECT_EQ(Peek(64, 32), 0xFF405060u);
    EXPECT_EQ(Peek(72, 32), 0xFF102030u);
}

TEST_F(GXDraw, FlushedTextureMemoryIsReadAgain)
{
    ClearTo({0, 0, 0, 0xFF});
    std::vector<uint8_t> texels = gxtest::Tile(GX_TF_RGB565, 8, 8, [](uint32_t, uint32_t) { return 0xF800u; });
    DCFlushRange(texels.data(), static_cast<uint32_t>(texels.size()));
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXSetNumChans(0);
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    GXTexObj obj;
    GXInitTexObj(&obj, texels.data(), 8, 8, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    auto draw = []
    {
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        GXPosition2f32(0, 0);
        GXTexCoord2f32(0, 0);
        GXPosition2f32(8, 0);
        GXTexCoord2f32(1, 0);
        GXPosition2f32(8, 8);
        GXTexCoord2f32(1, 1);
        GXPosition2f32(0, 8);
        GXTexCoord2f32(0, 1);
        GXEnd();
    };
    draw();
    EXPECT_EQ(Peek(4, 4), 0xFFFF0000u);
    const uint64_t uploads = GXRenderer::GetStats().textureUploads;
    draw();
    EXPECT_EQ(GXRenderer::GetStats().textureUploads, uploads) << "unchanged memory is not uploaded again";
    texels = gxtest::Tile(GX_TF_RGB565, 8, 8, [](uint32_t, uint32_t) { return 0x001Fu; });
    GXInitTexObj(&obj, texels.data(), 8, 8, GX_TF_RGB565, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    DCFlushRange(texels.data(), static_cast<uint32_t>(texels.size()));
    draw();
    EXPECT_EQ(Peek(4, 4), 0xFF0000FFu) << "memory flushed after writing is read again";
}

TEST_F(GXDraw, EqualStatesShareOneGeneratedProgram)
{
    ClearTo({0, 0, 0, 0xFF});
    SolidSetup();
    GXRenderer::ResetStats();
    for (int i = 0; i < 10; ++i)
        Rect(static_cast<float>(i), 0, 1, 1, 0xFFFFFFFF);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP); // no change to the program
    GXSetTevKColor(GX_KCOLOR1, {1, 2, 3, 4});                                   // a uniform, not code
    Rect(20, 0, 1, 1, 0xFFFFFFFF);
    GXSetAlphaCompare(GX_GREATER, 10, GX_AOP_AND, GX_ALWAYS, 0); // code
    Rect(21, 0, 1, 1, 0xFFFFFFFF);
    const GXRenderer::Stats stats = GXRenderer::GetStats();
    EXPECT_EQ(stats.shaderLookups, 12u);
    EXPECT_EQ(stats.shaderHits + stats.programsBuilt, 12u);
    EXPECT_LE(stats.programsBuilt, 2u);
    EXPECT_GE(stats.shaderHits, 10u);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
}

TEST_F(GXDraw, LaterFramesOfTheSameDrawingBuildNoProgram)
{
    GXGoldenScene_Draw(s_Xfb.data());
    GXRenderer::ResetStats();
    GXGoldenScene_Draw(s_Xfb.data());
    GXGoldenScene_Draw(s_Xfb.data());
    const GXRenderer::Stats stats = GXRenderer::GetStats();
    EXPECT_EQ(stats.programsBuilt, 0u);
    EXPECT_EQ(stats.shaderHits, stats.shaderLookups);
    EXPECT_GT(stats.shaderLookups, 40u);
}

TEST_F(GXDraw, DisplayCopyScalesLinesAndAppliesGamma)
{
    ClearTo({0x40, 0x40, 0x40, 0xFF});
    const float scale = GXGetYScaleFactor(480, 574);
    EXPECT_EQ(GXGetNumXfbLines(480, scale), 574);
    GXSetDispCopySrc(0, 0, 640, 480);
    GXSetDispCopyDst(640, 574);
    EXPECT_EQ(GXSetDispCopyYScale(scale), 574u);
    GXSetDispCopyGamma(GX_GM_2_2);
    std::vector<uint8_t> pal(640 * 574 * 2);
    GXCopyDisp(pal.data(), GX_FALSE);
    int w = 0, h = 0;
    const unsigned texture = GXRenderer::XfbTexture(pal.data(), &w, &h);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 574);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(GXRenderer::ReadTexture(texture, w, h, &rgba));
    // 0x40 / 255 to the power 1 / 2.2 is about 0.533: 136.
    EXPECT_NEAR(rgba[0], 136, 2);
    GXSetDispCopyGamma(GX_GM_1_0);
}

TEST_F(GXDraw, StateRecordsTheTevPresetsWithTheFirstStageRule)
{
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    GXSetTevOp(GX_TEVSTAGE1, GX_PASSCLR);
    const GXHostState& s = GXHost_GetState();
    EXPECT_EQ(s.tev[0].colorIn.d, GX_CC_RASC);
    EXPECT_EQ(s.tev[0].alphaIn.d, GX_CA_RASA);
    EXPECT_EQ(s.tev[1].colorIn.d, GX_CC_CPREV);
    EXPECT_EQ(s.tev[1].alphaIn.d, GX_CA_APREV);
    GXSetTevOp(GX_TEVSTAGE1, GX_MODULATE);
    EXPECT_EQ(s.tev[1].colorIn.b, GX_CC_CPREV);
    EXPECT_EQ(s.tev[1].colorIn.c, GX_CC_TEXC);
}
} // namespace
