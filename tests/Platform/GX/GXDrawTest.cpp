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

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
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

    // Texture map 0 as it is, through texture coordinate 0 from the vertices' positions and coordinates (x, y).
    static void TextureSetup()
    {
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
    }

    static void TexturedRect(float x, float y, float w, float h)
    {
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        GXPosition2f32(x, y);
        GXTexCoord2f32(0, 0);
        GXPosition2f32(x + w, y);
        GXTexCoord2f32(1, 0);
        GXPosition2f32(x + w, y + h);
        GXTexCoord2f32(1, 1);
        GXPosition2f32(x, y + h);
        GXTexCoord2f32(0, 1);
        GXEnd();
    }

    // The display copy of the whole 640 x 480 frame, as RGBA rows from the top.
    static std::vector<uint8_t> DisplayCopy()
    {
        GXSetDispCopySrc(0, 0, 640, 480);
        GXSetDispCopyDst(640, 480);
        GXSetDispCopyYScale(1.0f);
        GXCopyDisp(s_Xfb.data(), GX_FALSE);
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        const unsigned texture = GXRenderer::XfbTexture(s_Xfb.data(), &w, &h);
        EXPECT_TRUE(texture != 0 && w == 640 && h == 480 && GXRenderer::ReadTexture(texture, w, h, &rgba));
        return rgba;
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
    TextureSetup();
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

// A program built ahead (at a moment that shows nothing) is the one the draw later uses: the draw builds none then.
// Building ahead draws, uploads and records nothing, and draws after it draw again.
TEST_F(GXDraw, ProgramsBuiltAheadAreTheOnesTheDrawsUseAndNothingIsDrawn)
{
    ClearTo({0, 0, 0, 0xFF});
    SolidSetup();
    GXSetAlphaCompare(GX_GEQUAL, 5, GX_AOP_OR, GX_NEVER, 0); // a program no other case builds
    const GXRenderer::Stats before = GXRenderer::GetStats();
    GXHost_BeginBuildingProgramsOnly();
    Rect(0, 0, 8, 8, 0xFFFFFFFF);
    GXHost_EndBuildingProgramsOnly();
    const GXRenderer::Stats ahead = GXRenderer::GetStats();
    EXPECT_EQ(ahead.programsBuilt, before.programsBuilt + 1);
    EXPECT_EQ(ahead.draws, before.draws);
    EXPECT_EQ(ahead.textureUploads, before.textureUploads);
    EXPECT_EQ(Peek(4, 4), 0xFF000000u) << "building ahead drew";
    Rect(0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(Peek(4, 4), 0xFFFFFFFFu);
    const GXRenderer::Stats after = GXRenderer::GetStats();
    EXPECT_EQ(after.programsBuilt, ahead.programsBuilt) << "the draw built a program of its own";
    EXPECT_EQ(after.draws, ahead.draws + 1);
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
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

// Draws that read the same state wait and go to GL as one draw, their primitives in order: blended one over the
// other they give what separate draws give. A changed value sends what waits first.
TEST_F(GXDraw, DrawsOfTheSameStateAreSentAsOneInTheirOrder)
{
    ClearTo({0, 0, 0, 0xFF});
    SolidSetup();
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
    GXRenderer::ResetStats();
    const uint32_t colours[3] = {0xFF000080, 0x0000FF80, 0x00FF0080};
    for (int i = 0; i < 3; ++i)
        Rect(10.0f + 5 * i, 10.0f + 5 * i, 20, 20, colours[i]);
    const uint32_t overlap = Peek(22, 22);
    EXPECT_EQ(GXRenderer::GetStats().draws, 3u);
    EXPECT_EQ(GXRenderer::GetStats().glDraws, 1u);
    // Each colour over what is there, in the order drawn.
    double rgb[3] = {0, 0, 0};
    const double a = 0x80 / 255.0;
    for (uint32_t c : colours)
        for (int k = 0; k < 3; ++k)
            rgb[k] = ((c >> (24 - 8 * k)) & 0xFF) * a + rgb[k] * (1 - a);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(static_cast<double>((overlap >> (16 - 8 * k)) & 0xFF), rgb[k], 1.0) << "channel " << k;

    GXRenderer::ResetStats();
    Rect(100, 10, 4, 4, 0xFFFFFFFF);
    GXSetTevColor(GX_TEVREG0, {1, 2, 3, 4}); // a value the program reads
    Rect(110, 10, 4, 4, 0xFFFFFFFF);
    Rect(120, 10, 4, 4, 0xFFFFFFFF);
    GXDrawDone();
    EXPECT_EQ(GXRenderer::GetStats().glDraws, 2u);
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
}

// Vertices are sent packed with what their program reads, each flush after the last in buffers kept from frame to
// frame: draws of two vertex layouts in turn, each sent on its own, fill those buffers several times over, and every
// draw still reaches its own pixels.
TEST_F(GXDraw, DrawsInTurnOfTwoVertexLayoutsEachKeepTheirVertices)
{
    ClearTo({0, 0, 0, 0xFF});
    SolidSetup();
    GXRenderer::ResetStats();
    // 800 draws of 32 vertices, of 24 or 32 bytes packed: over 300 kB for each layout.
    constexpr int kColumns = 40, kRows = 20, kQuads = 8; // cells of 16 x 24 pixels
    auto colour = [](int i)
    { return static_cast<uint32_t>(i & 0xFF) << 24 | static_cast<uint32_t>(i >> 8) << 16 | 0x40FF; };
    for (int i = 0; i < kColumns * kRows; ++i)
    {
        // Every other draw generates a coordinate from the vertices' second texture coordinate, which no stage
        // uses: the pixels are the same, the program and its vertex layout are not.
        GXSetNumTexGens(static_cast<uint8_t>(i & 1));
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY);
        const float x = static_cast<float>(i % kColumns * 16 + 2), y = static_cast<float>(i / kColumns * 24 + 2);
        GXBegin(GX_QUADS, GX_VTXFMT0, 4 * kQuads);
        for (int q = 0; q < kQuads; ++q)
        {
            // The same rectangle again and again, each a little narrower.
            const float right = x + 12 - static_cast<float>(q);
            const float corners[4][2] = {{x, y}, {right, y}, {right, y + 20}, {x, y + 20}};
            for (const auto& corner : corners)
            {
                GXPosition3f32(corner[0], corner[1], 0);
                GXColor1u32(colour(i));
            }
        }
        GXEnd();
    }
    GXDrawDone();
    EXPECT_EQ(GXRenderer::GetStats().glDraws, static_cast<uint64_t>(kColumns * kRows));
    int wrong = 0;
    for (int i = 0; i < kColumns * kRows; ++i)
    {
        const uint32_t expected = 0xFF000000u | colour(i) >> 8;
        const uint32_t got = Peek(i % kColumns * 16 + 6, i / kColumns * 24 + 12);
        if (got != expected && ++wrong <= 5)
            ADD_FAILURE() << "draw " << i << ": 0x" << std::hex << got << ", not 0x" << expected;
    }
    EXPECT_EQ(wrong, 0);
    GXSetNumTexGens(0);
}

// Draws of one state join into one GL draw past what 16-bit indices can number and past the size the vertex buffer
// had: the first and the last draw of the batch both reach their pixels.
TEST_F(GXDraw, ABatchOfMoreVerticesThanSixteenBitsNumberIsDrawnWhole)
{
    ClearTo({0, 0, 0, 0xFF});
    SolidSetup();
    GXRenderer::ResetStats();
    constexpr int kQuads = 20000; // 80000 vertices
    Rect(10, 10, 10, 10, 0xFF0000FF);
    for (int i = 1; i < kQuads - 1; ++i)
        Rect(100, 100, 10, 10, 0x00FF00FF);
    Rect(200, 200, 10, 10, 0x0000FFFF);
    GXDrawDone();
    EXPECT_EQ(GXRenderer::GetStats().glDraws, 1u);
    EXPECT_EQ(Peek(15, 15), 0xFFFF0000u);
    EXPECT_EQ(Peek(105, 105), 0xFF00FF00u);
    EXPECT_EQ(Peek(205, 205), 0xFF0000FFu);
}

// A batch of thousands of quads, as an emitter's sprites come, is drawn as one with every quad in its place and over
// the one before it: quad i fills its 8 x 8 cell and the left half of the next, where quad i + 1 must cover it.
TEST_F(GXDraw, ALargeBatchDrawsEveryPrimitiveInItsOrder)
{
    ClearTo({0, 0, 0, 0xFF});
    SolidSetup();
    GXRenderer::ResetStats();
    constexpr int kColumns = 80, kRows = 60; // 4800 quads, 28800 indices
    auto colour = [](int i)
    { return static_cast<uint32_t>(i & 0xFF) << 24 | static_cast<uint32_t>(i >> 8) << 16 | 0x40FF; };
    GXBegin(GX_QUADS, GX_VTXFMT0, 4 * kColumns * kRows);
    for (int i = 0; i < kColumns * kRows; ++i)
    {
        const float x = static_cast<float>(i % kColumns * 8), y = static_cast<float>(i / kColumns * 8);
        const float corners[4][2] = {{x, y}, {x + 12, y}, {x + 12, y + 8}, {x, y + 8}};
        for (const auto& corner : corners)
        {
            GXPosition3f32(corner[0], corner[1], 0);
            GXColor1u32(colour(i));
        }
    }
    GXEnd();
    GXDrawDone();
    EXPECT_EQ(GXRenderer::GetStats().draws, 1u);
    EXPECT_EQ(GXRenderer::GetStats().glDraws, 1u);
    int wrong = 0;
    for (int i = 0; i < kColumns * kRows; ++i)
    {
        const uint32_t expected = 0xFF000000u | colour(i) >> 8;
        const int x = i % kColumns * 8, y = i / kColumns * 8 + 4;
        // Its own part of the cell, and the part the quad before it covered first.
        for (int at : {x + 6, x + 2})
        {
            const uint32_t got = Peek(at, y);
            if (got != expected && ++wrong <= 5)
                ADD_FAILURE() << "quad " << i << " at " << at << ": 0x" << std::hex << got << ", not 0x" << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// Blending by the source's alpha where the stages always leave 255 in it changes nothing, so it is left out and the
// draw joins the unblended draws of its program; any source that may hold less than 255 (a vertex, a texel, the
// material's colour, a konstant) keeps it.
// Draws that neither test nor write depth go to the colour buffer alone: the depth that draws before them wrote is
// there for the draws after them, and what they drew is in the same picture.
TEST_F(GXDraw, DepthWrittenBeforeDrawsWithoutDepthStillHidesWhatLiesBehind)
{
    ClearTo({0, 0, 0, 0xFF});
    SolidSetup();
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    Rect(10, 10, 40, 40, 0xFF0000FF, 0.25f); // near red, depth written
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    Rect(0, 0, 100, 100, 0x0000FFFF, 0.9f); // blue over all, depth left alone
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    Rect(30, 30, 40, 40, 0x00FF00FF, 0.5f); // green between: hidden where the red wrote depth
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    GXDrawDone();
    EXPECT_EQ(Peek(40, 40), 0xFF0000FFu) << "behind the depth the red wrote: the blue stays";
    EXPECT_EQ(Peek(60, 60), 0xFF00FF00u) << "in front of the cleared depth: green";
    EXPECT_EQ(Peek(5, 5), 0xFF0000FFu) << "the blue alone";
    uint32_t z = 0;
    GXPeekZ(20, 20, &z);
    EXPECT_NEAR(static_cast<double>(z), 0.25 * 0xFFFFFF, 0x200) << "the red's depth, through the blue";
    GXPeekZ(60, 60, &z);
    EXPECT_NEAR(static_cast<double>(z), 0.5 * 0xFFFFFF, 0x200) << "the green's depth";
}

// Into the game's format without alpha, opaque draws write whole pixels; the stages' alpha still decides the alpha
// test and the blending of the draws that blend.
TEST_F(GXDraw, InAFormatWithoutAlphaTheStagesAlphaStillTestsAndBlends)
{
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    GXSetAlphaUpdate(GX_FALSE);
    ClearTo({0, 0, 0, 0xFF});
    SolidSetup();
    GXSetAlphaCompare(GX_GREATER, 0x80, GX_AOP_AND, GX_ALWAYS, 0);
    Rect(10, 10, 8, 8, 0xFF000040); // alpha 0x40: fails the test
    Rect(20, 10, 8, 8, 0x00FF00C0); // alpha 0xC0: passes
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    Rect(30, 10, 8, 8, 0x0000FF00); // opaque draw of alpha 0: written whole
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
    Rect(30, 10, 8, 8, 0xFF000080); // half red over the blue
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
    GXDrawDone();
    EXPECT_EQ(Peek(14, 14), 0xFF000000u) << "discarded by the alpha test";
    EXPECT_EQ(Peek(24, 14), 0xFF00FF00u) << "passed the alpha test";
    const uint32_t mixed = Peek(34, 14);
    EXPECT_NEAR(static_cast<double>((mixed >> 16) & 0xFF), 128.0, 1.0) << "red blended by the source's alpha";
    EXPECT_NEAR(static_cast<double>(mixed & 0xFF), 127.0, 1.0) << "blue under it, by one less the source's alpha";
    const std::vector<uint8_t> rgba = DisplayCopy();
    ASSERT_EQ(rgba.size(), 640u * 480u * 4u);
    const size_t at = (static_cast<size_t>(14) * 640 + 34) * 4;
    EXPECT_EQ(rgba[at + 3], 0xFF) << "a format without alpha copies opaque";
}

TEST_F(GXDraw, BlendingByAnAlwaysOpaqueSourceIsLeftOut)
{
    auto blend = [] { GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP); };
    auto noBlend = [] { GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP); };
    // Each colour channel of the pixel against the source over the black clear with the source's alpha.
    auto expectOver = [](uint32_t argb, uint32_t rgba, const char* what)
    {
        const double a = (rgba & 0xFF) / 255.0;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(static_cast<double>((argb >> (16 - 8 * k)) & 0xFF), ((rgba >> (24 - 8 * k)) & 0xFF) * a, 1.0)
                << what << ", channel " << k;
    };

    // Vertex colours: opaque ones join the unblended draw that follows; one translucent vertex keeps the blending.
    ClearTo({0, 0, 0, 0xFF});
    SolidSetup();
    GXRenderer::ResetStats();
    blend();
    Rect(10, 10, 8, 8, 0x80C040FF);
    noBlend();
    Rect(20, 10, 8, 8, 0x4080C0FF);
    GXDrawDone();
    EXPECT_EQ(GXRenderer::GetStats().glDraws, 1u) << "opaque vertices";
    EXPECT_EQ(Peek(14, 14), 0xFF80C040u);
    GXRenderer::ResetStats();
    blend();
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const uint32_t corners[4] = {0x80C040FF, 0x80C040FF, 0x80C04040, 0x80C040FF};
    const float xs[4] = {40, 72, 72, 40}, ys[4] = {10, 10, 42, 42};
    for (int i = 0; i < 4; ++i)
    {
        GXPosition3f32(xs[i], ys[i], 0);
        GXColor1u32(corners[i]);
    }
    GXEnd();
    noBlend();
    Rect(80, 10, 8, 8, 0x4080C0FF);
    GXDrawDone();
    EXPECT_EQ(GXRenderer::GetStats().glDraws, 2u) << "a translucent vertex";
    const uint32_t nearTranslucent = Peek(71, 41);
    EXPECT_LT((nearTranslucent >> 16) & 0xFF, 0x78u) << "blended towards the black under it";

    // The material's alpha as the channel's: 0x80 blends.
    ClearTo({0, 0, 0, 0xFF});
    SolidSetup();
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    GXSetChanMatColor(GX_COLOR0A0, {0x80, 0xC0, 0x40, 0x80});
    blend();
    Rect(10, 50, 8, 8, 0xFFFFFFFF);
    expectOver(Peek(14, 54), 0x80C04080, "material alpha");
    GXSetChanMatColor(GX_COLOR0A0, {0x80, 0xC0, 0x40, 0xFF});
    Rect(20, 50, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(Peek(24, 54), 0xFF80C040u) << "opaque material";

    // A konstant alpha through the stage: 0x40 blends.
    SolidSetup();
    GXSetTevKColor(GX_KCOLOR0, {0, 0, 0, 0x40});
    GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_K0_A);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
    Rect(30, 50, 8, 8, 0x80C040FF);
    expectOver(Peek(34, 54), 0x80C04040, "konstant alpha");

    // Texels: an opaque texture joins the unblended draws; one texel of alpha 0x40 keeps the blending, wherever it
    // lies among the texels (each place among four neighbours in decoding order, and past the last whole four).
    struct
    {
        uint32_t m_W, m_H, m_X, m_Y, m_Alpha;
    } const texelCases[] = {
        {4, 4, 3, 3, 0xFF}, {4, 4, 3, 3, 0x40}, {4, 4, 0, 0, 0x40},
        {4, 4, 1, 2, 0x40}, {4, 4, 2, 1, 0x40}, {5, 3, 4, 2, 0x40},
    };
    for (const auto& c : texelCases)
    {
        ClearTo({0, 0, 0, 0xFF});
        std::vector<uint8_t> texels = gxtest::Tile(
            GX_TF_RGBA8, c.m_W, c.m_H,
            [&](uint32_t x, uint32_t y) { return (x == c.m_X && y == c.m_Y ? c.m_Alpha << 24 : 0xFF000000u) | 0x80C040u; });
        DCFlushRange(texels.data(), static_cast<uint32_t>(texels.size()));
        TextureSetup();
        GXTexObj obj;
        GXInitTexObj(&obj, texels.data(), static_cast<uint16_t>(c.m_W), static_cast<uint16_t>(c.m_H), GX_TF_RGBA8,
                     GX_CLAMP, GX_CLAMP, GX_FALSE);
        GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
        GXLoadTexObj(&obj, GX_TEXMAP0);
        GXRenderer::ResetStats();
        blend();
        TexturedRect(100, 100, 16, 16);
        noBlend();
        TexturedRect(120, 100, 16, 16);
        GXDrawDone();
        const std::string what = std::to_string(c.m_W) + " x " + std::to_string(c.m_H) + ", texel alpha " +
                                 std::to_string(c.m_Alpha) + " at " + std::to_string(c.m_X) + ", " +
                                 std::to_string(c.m_Y);
        EXPECT_EQ(GXRenderer::GetStats().glDraws, c.m_Alpha == 0xFF ? 1u : 2u) << what;
        // An opaque texel's pixel, and the centre of the chosen texel's.
        const int opaqueX = c.m_X == 0 ? 115 : 100, opaqueY = c.m_Y == 0 ? 115 : 100;
        EXPECT_EQ(Peek(opaqueX, opaqueY), 0xFF80C040u) << what;
        const int px = 100 + static_cast<int>((c.m_X + 0.5) * 16.0 / c.m_W);
        const int py = 100 + static_cast<int>((c.m_Y + 0.5) * 16.0 / c.m_H);
        expectOver(Peek(px, py), 0x80C04000u | c.m_Alpha, what.c_str());
    }
    noBlend();
}

// A blend by the source's alpha of a texel whose alpha the stages make one value (an opaque texture modulated by
// white at an alpha) is drawn by the texel alone with that alpha as the blend's constant: the frame is the one the
// stages' program blends, byte for byte, over every texel and background value, read one texel a pixel or filtered
// between texels (half a texel off, as the edge smoothing blends its first pass back; scaled). Draws the stages make
// anything else of (a tinted colour, texels of several alphas) and a mirrored texture filtered keep their program.
TEST_F(GXDraw, ABlendOfATexelByOneAlphaGivesTheStagesBytes)
{
    constexpr int kW = 64, kH = 32;
    uint32_t seed = 777;
    auto random = [&seed]
    {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    std::vector<uint32_t> front(kW * kH), back(kW * kH);
    for (uint32_t& p : front)
        p = random() | 0xFF000000u;
    for (uint32_t& p : back)
        p = random() | 0xFF000000u;
    // Every value of a channel meets every alpha asked: the 256 greys in the first four rows.
    for (uint32_t i = 0; i < 256; ++i)
        front[i] = 0xFF000000u | i * 0x010101u;
    auto texture = [&](const std::vector<uint32_t>& argb)
    {
        return gxtest::Tile(GX_TF_RGBA8, kW, kH, [&](uint32_t x, uint32_t y) { return argb[y * kW + x]; });
    };
    std::vector<uint8_t> frontTex = texture(front), backTex = texture(back);
    std::vector<uint32_t> mixed = front;
    mixed[5] = (mixed[5] & 0xFFFFFFu) | 0x80000000u; // one texel of another alpha
    std::vector<uint8_t> mixedTex = texture(mixed);
    for (std::vector<uint8_t>* t : {&frontTex, &backTex, &mixedTex})
        DCFlushRange(t->data(), static_cast<uint32_t>(t->size()));

    struct Case
    {
        const char* what;
        uint32_t colour; // the vertices' RGBA
        GXBlendFactor src, dst;
        const std::vector<uint8_t>* texels;
        float scale; // of the quad: 1 is one texel a pixel
        float offset; // of the quad from whole pixels
        GXTexWrapMode wrap;
        bool texelOnly;
    };
    const Case cases[] = {
        {"half over", 0xFFFFFF7F, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, &frontTex, 1.0f, 0.0f, GX_CLAMP, true},
        {"a quarter over", 0xFFFFFF40, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, &frontTex, 1.0f, 0.0f, GX_CLAMP, true},
        {"almost opaque", 0xFFFFFFFE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, &frontTex, 1.0f, 0.0f, GX_CLAMP, true},
        {"added by alpha", 0xFFFFFF7F, GX_BL_SRCALPHA, GX_BL_ONE, &frontTex, 1.0f, 0.0f, GX_CLAMP, true},
        {"under by alpha", 0xFFFFFF33, GX_BL_INVSRCALPHA, GX_BL_SRCALPHA, &frontTex, 1.0f, 0.0f, GX_CLAMP, true},
        {"half a texel off", 0xFFFFFF7F, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, &frontTex, 1.0f, 0.5f, GX_CLAMP, true},
        {"scaled, repeated", 0xFFFFFF7F, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, &frontTex, 1.37f, 0.25f, GX_REPEAT, true},
        {"tinted", 0xFFC0FF7F, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, &frontTex, 1.0f, 0.0f, GX_CLAMP, false},
        {"texels of two alphas", 0xFFFFFF7F, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, &mixedTex, 1.0f, 0.0f, GX_CLAMP, false},
        {"mirrored, filtered", 0xFFFFFF7F, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, &frontTex, 1.5f, 0.0f, GX_MIRROR, false},
    };
    const auto draw = [&](const Case& c, bool texelOnly)
    {
        GXRenderer::SetTexelOnly(texelOnly);
        ClearTo({0x20, 0x40, 0x60, 0xFF});
        // The texture modulated by the vertices' colour.
        TextureSetup();
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetNumChans(1);
        GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
        auto quad = [](const std::vector<uint8_t>& texels, GXTexFilter filter, GXTexWrapMode wrap, float size,
                       float offset, uint32_t colour)
        {
            GXTexObj obj;
            GXInitTexObj(&obj, const_cast<uint8_t*>(texels.data()), kW, kH, GX_TF_RGBA8, wrap, wrap, GX_FALSE);
            GXInitTexObjLOD(&obj, filter, filter, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
            GXLoadTexObj(&obj, GX_TEXMAP0);
            const float x0 = 16 + offset, x1 = x0 + kW * size, y0 = 16 + offset, y1 = y0 + kH * size;
            const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
            const float ss[4] = {0, 1, 1, 0}, ts[4] = {0, 0, 1, 1};
            GXBegin(GX_QUADS, GX_VTXFMT0, 4);
            for (int i = 0; i < 4; ++i)
            {
                GXPosition2f32(xs[i], ys[i]);
                GXColor1u32(colour);
                GXTexCoord2f32(ss[i], ts[i]);
            }
            GXEnd();
        };
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
        quad(backTex, GX_NEAR, GX_CLAMP, 2.0f, 0.0f, 0xFFFFFFFF);
        GXRenderer::ResetStats();
        GXSetBlendMode(GX_BM_BLEND, c.src, c.dst, GX_LO_NOOP);
        quad(*c.texels, GX_LINEAR, c.wrap, c.scale, c.offset, c.colour);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
        GXDrawDone();
        const uint64_t texelOnlyDraws = GXRenderer::GetStats().texelOnlyDraws;
        GXRenderer::SetTexelOnly(true);
        return std::make_pair(DisplayCopy(), texelOnlyDraws);
    };
    for (const Case& c : cases)
    {
        const auto [stages, stagesDraws] = draw(c, false);
        const auto [texel, texelDraws] = draw(c, true);
        EXPECT_EQ(stagesDraws, 0u) << c.what;
        EXPECT_EQ(texelDraws, c.texelOnly ? 1u : 0u) << c.what;
        ASSERT_EQ(stages.size(), texel.size()) << c.what;
        size_t differing = 0;
        for (size_t i = 0; i < stages.size(); ++i)
            differing += stages[i] != texel[i];
        EXPECT_EQ(differing, 0u) << c.what;
    }
    // The texture memory goes back to the heap: what the renderer made of it is forgotten, as a program does before
    // it writes other texels there.
    for (std::vector<uint8_t>* t : {&frontTex, &backTex, &mixedTex})
        DCFlushRange(t->data(), static_cast<uint32_t>(t->size()));
    GXDrawDone();
}

// Each program keeps the values it was last sent: two programs drawn in turn with their own colours, then one of
// them with a new colour, each draw shows its own.
// A linearly filtered texture met one texel a pixel is read by the nearest texel: each pixel's centre falls on a
// texel's centre, where both give the texel. Quads met otherwise (half a texel off, scaled, mirrored, one corner
// moved) and a wide line along the texture (whose pixels across take the coordinates of its middle, between two
// rows of texels) keep the linear filter, so that the whole frame is the one drawn with every filter as asked.
TEST_F(GXDraw, ATextureMetOneTexelAPixelGivesItsTexelsWhateverItsFilter)
{
    constexpr int kW = 64, kH = 32;
    std::vector<uint8_t> tex(GXGetTexBufferSize(kW, kH, GX_TF_RGBA8, GX_FALSE, 0));
    uint32_t seed = 12345;
    for (uint8_t& b : tex)
    {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 16);
    }
    std::vector<uint8_t> texels(kW * kH * 4);
    ASSERT_TRUE(GXHost_DecodeTexture(tex.data(), tex.size(), kW, kH, GX_TF_RGBA8, nullptr, texels.data()));
    struct Quad
    {
        float x[4], y[4], s[4], t[4];
        bool oneTexelAPixel;
    };
    auto box = [](float x, float y, float w, float h, float s0, float t0, float s1, float t1, bool one) {
        return Quad{{x, x + w, x + w, x}, {y, y, y + h, y + h}, {s0, s1, s1, s0}, {t0, t0, t1, t1}, one};
    };
    const float u = 1.0f / kW, v = 1.0f / kH;
    std::vector<Quad> quads = {
        box(8, 8, kW, kH, 0, 0, 1, 1, true),                         // the whole texture
        box(100, 8, 40, 20, 8 * u, 4 * v, 48 * u, 24 * v, true),     // a part of it
        box(160, 8, 2 * kW, 2 * kH, -0.5f, -0.5f, 1.5f, 1.5f, true), // beyond its edges, clamped
        box(8.5f, 60, kW, kH, 0, 0, 1, 1, false),                    // half a pixel off
        box(100, 60.25f, kW, kH, 0, 0, 1, 1, false),                 // a quarter of a pixel off
        box(200, 100, 2 * kW, 2 * kH, 0, 0, 1, 1, false),            // twice the size
        box(8, 100, kW, kH, 1, 0, 0, 1, false),                      // mirrored
        box(400, 8, kW - 1, kH, 0, 0, 1, 1, false),                  // a column short
    };
    Quad skewed = box(400, 100, kW, kH, 0, 0, 1, 1, false);
    skewed.x[2] += 1.0f; // one corner a pixel along
    quads.push_back(skewed);

    const auto draw = [&](bool nearest)
    {
        GXRenderer::SetNearestAtTexelCentres(nearest);
        GXRenderer::ResetStats();
        ClearTo({0x20, 0x40, 0x60, 0xFF});
        TextureSetup();
        GXTexObj obj;
        GXInitTexObj(&obj, tex.data(), kW, kH, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
        GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
        GXLoadTexObj(&obj, GX_TEXMAP0);
        for (const Quad& q : quads)
        {
            GXBegin(GX_QUADS, GX_VTXFMT0, 4);
            for (int i = 0; i < 4; ++i)
            {
                GXPosition2f32(q.x[i], q.y[i]);
                GXTexCoord2f32(q.s[i], q.t[i]);
            }
            GXEnd();
        }
        // Two sprites of one draw, each one texel a pixel at an offset of its own.
        GXBegin(GX_QUADS, GX_VTXFMT0, 8);
        for (const float x0 : {300.0f, 340.0f})
        {
            const float s0 = x0 == 300.0f ? 0.0f : 16 * u;
            const float xs[4] = {x0, x0 + 16, x0 + 16, x0}, ss[4] = {s0, s0 + 16 * u, s0 + 16 * u, s0};
            const float ys[4] = {200, 200, 216, 216}, ts[4] = {0, 0, 16 * v, 16 * v};
            for (int i = 0; i < 4; ++i)
            {
                GXPosition2f32(xs[i], ys[i]);
                GXTexCoord2f32(ss[i], ts[i]);
            }
        }
        GXEnd();
        // A line two pixels wide along a row boundary of the texture, its ends one texel a pixel.
        GXSetLineWidth(12, GX_TO_ZERO);
        GXBegin(GX_LINES, GX_VTXFMT0, 2);
        GXPosition2f32(400, 200);
        GXTexCoord2f32(0, 16 * v);
        GXPosition2f32(400 + kW, 200);
        GXTexCoord2f32(1, 16 * v);
        GXEnd();
        GXSetLineWidth(6, GX_TO_ZERO);
        GXDrawDone();
        const uint64_t nearestReads = GXRenderer::GetStats().nearestReads;
        std::vector<uint8_t> frame = DisplayCopy();
        GXRenderer::SetNearestAtTexelCentres(true);
        return std::make_pair(frame, nearestReads);
    };
    const auto [filtered, filteredNearest] = draw(false);
    const auto [fast, fastNearest] = draw(true);
    EXPECT_EQ(filteredNearest, 0u);
    EXPECT_EQ(fastNearest, 4u) << "the three quads met one texel a pixel and the sprites' draw";
    ASSERT_EQ(filtered.size(), fast.size());
    EXPECT_TRUE(filtered == fast) << "the frame drawn with every filter as asked differs";

    // The quads met one texel a pixel show the texels themselves (clamped past the edges).
    const auto texel = [&](int s, int t)
    {
        s = std::clamp(s, 0, kW - 1);
        t = std::clamp(t, 0, kH - 1);
        const uint8_t* p = &texels[(t * kW + s) * 4];
        return std::vector<uint8_t>(p, p + 3);
    };
    const auto pixel = [&](int x, int y)
    { return std::vector<uint8_t>(&fast[(y * 640 + x) * 4], &fast[(y * 640 + x) * 4] + 3); };
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
        {
            ASSERT_EQ(pixel(8 + x, 8 + y), texel(x, y)) << x << "," << y;
            ASSERT_EQ(pixel(160 + x, 8 + y), texel(x - kW / 2, y - kH / 2)) << x << "," << y;
            if (x < 40 && y < 20)
            {
                ASSERT_EQ(pixel(100 + x, 8 + y), texel(8 + x, 4 + y)) << x << "," << y;
            }
            if (x < 16 && y < 16)
            {
                ASSERT_EQ(pixel(300 + x, 200 + y), texel(x, y)) << x << "," << y;
                ASSERT_EQ(pixel(340 + x, 200 + y), texel(16 + x, y)) << x << "," << y;
            }
        }
}

TEST_F(GXDraw, ProgramsDrawnInTurnKeepTheirOwnValues)
{
    ClearTo({0, 0, 0, 0xFF});
    SolidSetup();
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
    GXSetNumChans(1);
    GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
    struct
    {
        bool m_Compare; // a second program: the alpha test is code
        GXColor m_Colour;
        uint32_t m_Want;
    } const draws[] = {
        {false, {0xFF, 0, 0, 0xFF}, 0xFFFF0000}, {true, {0, 0xFF, 0, 0xFF}, 0xFF00FF00},
        {false, {0xFF, 0, 0, 0xFF}, 0xFFFF0000}, {true, {0, 0xFF, 0, 0xFF}, 0xFF00FF00},
        {false, {0, 0, 0xFF, 0xFF}, 0xFF0000FF}, {true, {0, 0xFF, 0, 0xFF}, 0xFF00FF00},
    };
    for (size_t i = 0; i < std::size(draws); ++i)
    {
        GXSetAlphaCompare(draws[i].m_Compare ? GX_GREATER : GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
        GXSetChanMatColor(GX_COLOR0A0, draws[i].m_Colour);
        Rect(10.0f * static_cast<float>(i), 0, 8, 8, 0);
    }
    for (size_t i = 0; i < std::size(draws); ++i)
        EXPECT_EQ(Peek(10 * static_cast<int>(i) + 4, 4), draws[i].m_Want) << "draw " << i;
    GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
}

// A context whose state was changed behind the graphics layer's back draws correctly once the layer is told.
TEST_F(GXDraw, StateChangedOutsideTheLayerIsSetAgainWhenForgotten)
{
    ClearTo({0, 0, 0, 0xFF});
    SolidSetup();
    Rect(0, 0, 8, 8, 0xFF0000FF);
    GXDrawDone();
    // What a device presenting a frame might leave behind.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ZERO, GL_ZERO);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 1, 1);
    glUseProgram(0);
    GXRenderer::ForgetGLState();
    Rect(20, 0, 8, 8, 0x00FF00FF);
    EXPECT_EQ(Peek(24, 4), 0xFF00FF00u);
    EXPECT_EQ(Peek(4, 4), 0xFFFF0000u);
}

// Without filter or gamma the display copy moves the frame buffer's pixels as they are: alpha too when the buffer
// has alpha, opaque when it has none, by a blit wherever the alpha is known opaque. The deflicker filter mixes each
// line with the lines above and below it (the first and last lines with themselves).
TEST_F(GXDraw, DisplayCopyWithoutFilterOrGammaMovesTheFramesPixels)
{
    const uint8_t plain[7] = {0, 0, 21, 22, 21, 0, 0};
    const uint8_t deflicker[7] = {8, 8, 10, 12, 10, 8, 8};
    struct
    {
        const char* m_pName;
        GXPixelFmt m_DrawFormat, m_CopyFormat;
        const uint8_t* m_Filter;
        bool m_Blit, m_Fetch, m_Filtered;
    } const cases[] = {
        {"with alpha", GX_PF_RGBA6_Z24, GX_PF_RGBA6_Z24, plain, true, false, false},
        {"without alpha", GX_PF_RGB8_Z24, GX_PF_RGB8_Z24, plain, true, false, false},
        {"without alpha, the filter off", GX_PF_RGB8_Z24, GX_PF_RGB8_Z24, nullptr, true, false, false},
        {"alpha drawn, then a format without", GX_PF_RGBA6_Z24, GX_PF_RGB8_Z24, plain, false, true, false},
        {"deflicker filter", GX_PF_RGB8_Z24, GX_PF_RGB8_Z24, deflicker, false, false, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        GXSetPixelFmt(c.m_DrawFormat, GX_ZC_LINEAR);
        ClearTo({0x10, 0x20, 0x30, 0x40});
        SolidSetup();
        for (int i = 0; i < 32; ++i)
            Rect(static_cast<float>(i * 20), static_cast<float>(i * 15), 20, 15,
                 0x08102040u * static_cast<uint32_t>(i + 1) | static_cast<uint32_t>(i * 8));
        GXSetPixelFmt(c.m_CopyFormat, GX_ZC_LINEAR);
        GXSetCopyFilter(GX_FALSE, nullptr, c.m_Filter ? GX_TRUE : GX_FALSE, c.m_Filter);
        GXSetDispCopyGamma(GX_GM_1_0);
        GXRenderer::ResetStats();
        const std::vector<uint8_t> rgba = DisplayCopy();
        ASSERT_EQ(rgba.size(), 640u * 480u * 4u);
        EXPECT_EQ(GXRenderer::GetStats().copyBlits, c.m_Blit ? 1u : 0u);
        EXPECT_EQ(GXRenderer::GetStats().copyFetches, c.m_Fetch ? 1u : 0u);
        EXPECT_EQ(GXRenderer::GetStats().copyFiltered, c.m_Filtered ? 1u : 0u);
        size_t differing = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
            {
                const uint8_t* p = &rgba[(static_cast<size_t>(y) * 640 + x) * 4];
                if (c.m_Filter != deflicker)
                {
                    const uint32_t argb = static_cast<uint32_t>(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
                    differing += argb != Peek(x, y) ? 1 : 0;
                    continue;
                }
                const uint32_t lines[3] = {Peek(x, std::max(y - 1, 0)), Peek(x, y), Peek(x, std::min(y + 1, 479))};
                for (int k = 0; k < 3; ++k)
                {
                    const int shift = 16 - 8 * k;
                    const double want = (16.0 * ((lines[0] >> shift) & 0xFF) + 32.0 * ((lines[1] >> shift) & 0xFF) +
                                         16.0 * ((lines[2] >> shift) & 0xFF)) /
                                        64.0;
                    differing += std::abs(p[k] - want) > 1.0 ? 1 : 0;
                }
                differing += p[3] != 0xFF ? 1 : 0;
            }
        EXPECT_EQ(differing, 0u);
    }
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    GXSetCopyFilter(GX_FALSE, nullptr, GX_FALSE, nullptr);
}

// The deflicker filter in whole numbers, the same bytes on the CPU and in the shader: each channel of the line
// above, the line and the line below weighted in 64ths, +32 >> 6, held at 255, the first and last lines their own
// neighbours; a format without alpha comes out with the alpha of the weights' sum. Lines of one colour each are
// laid by copy clears; the expected bytes are worked by hand.
TEST_F(GXDraw, DisplayCopyFilterSumsLinesInWholeNumbersOnTheCpuAndInTheShader)
{
    struct tLine
    {
        uint8_t m_In[4];
        uint8_t m_Out[4];
    };
    struct
    {
        const char* m_pName;
        GXPixelFmt m_Format;
        uint8_t m_Filter[7];
        std::vector<tLine> m_Lines;
    } const cases[] = {
        // 16, 32, 16. Line 4's green, 16 * 200 + 32 * 1 = 3232, is 50.5 sixty-fourths: halfway rounds up.
        {"deflicker, opaque",
         GX_PF_RGB8_Z24,
         {8, 8, 10, 12, 10, 8, 8},
         {{{0, 0, 0, 0xFF}, {64, 64, 64, 0xFF}},
          {{255, 255, 255, 0xFF}, {153, 128, 128, 0xFF}},
          {{100, 1, 2, 0xFF}, {115, 114, 73, 0xFF}},
          {{3, 200, 31, 0xFF}, {27, 101, 16, 0xFF}},
          {{0, 1, 0, 0xFF}, {1, 51, 8, 0xFF}},
          {{0, 0, 0, 0xFF}, {0, 0, 0, 0xFF}}}},
        // 20, 64, 20: the weights add up to 104, sums above 255 are held there; alpha is filtered as a channel.
        {"weights above 64, with alpha",
         GX_PF_RGBA6_Z24,
         {10, 10, 21, 22, 21, 10, 10},
         {{{200, 10, 0, 128}, {255, 33, 0, 168}},
          {{255, 64, 1, 0}, {255, 147, 2, 120}},
          {{40, 255, 3, 255}, {148, 255, 35, 255}},
          {{90, 20, 100, 60}, {131, 106, 132, 158}}}},
        // 0, 30, 0: without alpha the copy's alpha is 30 / 64 of 255.
        {"weights below 64, opaque",
         GX_PF_RGB8_Z24,
         {0, 0, 10, 10, 10, 0, 0},
         {{{255, 255, 0, 0xFF}, {120, 120, 0, 120}}, {{64, 128, 1, 0xFF}, {30, 60, 0, 120}}}},
    };
    const bool wasOnCpu = GXRenderer::FiltersOnCpu();
    std::vector<uint8_t> lineXfb(640 * 2);
    for (const bool onCpu : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.m_pName) + (onCpu ? ", on the CPU" : ", in the shader"));
            GXRenderer::SetFiltersOnCpu(onCpu);
            GXSetPixelFmt(c.m_Format, GX_ZC_LINEAR);
            GXSetCopyFilter(GX_FALSE, nullptr, GX_FALSE, nullptr);
            GXSetColorUpdate(GX_TRUE);
            GXSetAlphaUpdate(GX_TRUE);
            const int lines = static_cast<int>(c.m_Lines.size());
            for (int y = 0; y < lines; ++y)
            {
                const uint8_t* in = c.m_Lines[static_cast<size_t>(y)].m_In;
                GXSetCopyClear({in[0], in[1], in[2], in[3]}, 0xFFFFFF);
                GXSetDispCopySrc(0, static_cast<uint16_t>(y), 640, 1);
                GXSetDispCopyDst(640, 1);
                GXSetDispCopyYScale(1.0f);
                GXCopyDisp(lineXfb.data(), GX_TRUE);
            }
            GXSetCopyFilter(GX_FALSE, nullptr, GX_TRUE, c.m_Filter);
            GXSetDispCopySrc(0, 0, 640, static_cast<uint16_t>(lines));
            GXSetDispCopyDst(640, static_cast<uint16_t>(lines));
            GXRenderer::ResetStats();
            GXCopyDisp(s_Xfb.data(), GX_FALSE);
            EXPECT_EQ(GXRenderer::GetStats().copyFiltered, 1u);
            int w = 0, h = 0;
            std::vector<uint8_t> rgba;
            const unsigned texture = GXRenderer::XfbTexture(s_Xfb.data(), &w, &h);
            ASSERT_TRUE(texture != 0 && w == 640 && h == lines && GXRenderer::ReadTexture(texture, w, h, &rgba));
            for (int y = 0; y < lines; ++y)
                for (const int x : {0, 317, 639})
                {
                    const uint8_t* want = c.m_Lines[static_cast<size_t>(y)].m_Out;
                    const uint8_t* p = &rgba[(static_cast<size_t>(y) * 640 + x) * 4];
                    EXPECT_EQ(std::vector<int>(p, p + 4), std::vector<int>(want, want + 4))
                        << "line " << y << ", x " << x;
                }
        }
    GXRenderer::SetFiltersOnCpu(wasOnCpu);
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    GXSetCopyFilter(GX_FALSE, nullptr, GX_FALSE, nullptr);
}

// A display copy of a part that a clear left in one colour, with nothing drawn since, is made by filling the copy
// with that colour filtered, and gives the bytes the filter gives; a draw anywhere over the buffer ends that.
TEST_F(GXDraw, DisplayCopyOfAClearedFrameIsItsColourFiltered)
{
    const uint8_t deflicker[7] = {8, 8, 10, 12, 10, 8, 8};
    const uint8_t above64[7] = {10, 10, 21, 22, 21, 10, 10};
    const uint8_t below64[7] = {0, 0, 10, 10, 10, 0, 0};
    struct
    {
        const char* m_pName;
        GXPixelFmt m_Format;
        const uint8_t* m_Filter;
        GXColor m_Clear;
        uint8_t m_Out[4];
    } const cases[] = {
        {"no filter, with alpha", GX_PF_RGBA6_Z24, nullptr, {0x10, 0x20, 0x30, 0x40}, {0x10, 0x20, 0x30, 0x40}},
        {"deflicker, opaque", GX_PF_RGB8_Z24, deflicker, {0x10, 0x20, 0x30, 0x40}, {0x10, 0x20, 0x30, 0xFF}},
        // 104 * 200 / 64 = 325, held at 255; 104 * 3 / 64 = 4.875, rounded to 5; 104 * 100 / 64 = 162.5, rounded up.
        {"weights above 64, with alpha", GX_PF_RGBA6_Z24, above64, {200, 3, 0, 100}, {255, 5, 0, 163}},
        {"weights below 64, opaque", GX_PF_RGB8_Z24, below64, {255, 64, 1, 0}, {120, 30, 0, 120}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_pName);
        GXSetPixelFmt(c.m_Format, GX_ZC_LINEAR);
        GXSetCopyFilter(GX_FALSE, nullptr, GX_FALSE, nullptr);
        GXSetColorUpdate(GX_TRUE);
        GXSetAlphaUpdate(GX_TRUE);
        ClearTo(c.m_Clear);
        GXSetCopyFilter(GX_FALSE, nullptr, c.m_Filter ? GX_TRUE : GX_FALSE, c.m_Filter);
        for (const bool drawn : {false, true})
        {
            SCOPED_TRACE(drawn ? "after a draw" : "nothing drawn");
            if (drawn)
            {
                // A draw of nothing visible (a quad off the buffer) still ends what is known of its pixels.
                SolidSetup();
                Rect(-100, -100, 10, 10, 0xFFFFFFFF);
            }
            GXRenderer::ResetStats();
            const std::vector<uint8_t> rgba = DisplayCopy();
            ASSERT_EQ(rgba.size(), 640u * 480u * 4u);
            EXPECT_EQ(GXRenderer::GetStats().copyCleared, drawn ? 0u : 1u);
            size_t differing = 0;
            for (size_t i = 0; i < rgba.size(); ++i)
                differing += rgba[i] != c.m_Out[i % 4] ? 1 : 0;
            EXPECT_EQ(differing, 0u) << int(rgba[0]) << " " << int(rgba[1]) << " " << int(rgba[2]) << " "
                                     << int(rgba[3]);
        }
    }
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    GXSetCopyFilter(GX_FALSE, nullptr, GX_FALSE, nullptr);

    // A clear to the values the buffer held before a draw still clears what the draw wrote, colour and depth.
    ClearTo({0x20, 0x40, 0x60, 0xFF});
    ClearTo({0x20, 0x40, 0x60, 0xFF});
    SolidSetup();
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    Rect(10, 10, 40, 40, 0xFF0000FF, 0.5f);
    EXPECT_EQ(Peek(20, 20), 0xFFFF0000u);
    ClearTo({0x20, 0x40, 0x60, 0xFF});
    EXPECT_EQ(Peek(20, 20), 0xFF204060u);
    uint32_t z = 0;
    GXPeekZ(20, 20, &z);
    EXPECT_EQ(z, 0xFFFFFFu);
}

// A copy of the frame buffer as an RGBA8 or RGB565 texture is drawn from what the copy made, without being decoded
// from memory and uploaded again, and looks as the decoded one does (an RGB565 one cut to its bits as decoding cuts
// them: the colours' low bits are set so that the cut shows).
TEST_F(GXDraw, ATextureCopyIsDrawnWithoutDecodingItAgain)
{
    for (const uint32_t format : {static_cast<uint32_t>(GX_TF_RGBA8), static_cast<uint32_t>(GX_TF_RGB565)})
    {
        SCOPED_TRACE(format == GX_TF_RGBA8 ? "RGBA8" : "RGB565");
        ClearTo({0, 0, 0, 0xFF});
        SolidSetup();
        for (int i = 0; i < 4; ++i)
            Rect(8.0f * i, 0, 8, 32, (0x47C38500u + static_cast<uint32_t>(i) * 0x31114100u) | 0xFF);
        std::vector<uint8_t> tex(GXGetTexBufferSize(32, 32, format, GX_FALSE, 0));
        const auto copyOut = [&]
        {
            GXSetTexCopySrc(0, 0, 32, 32);
            GXSetTexCopyDst(32, 32, format, GX_FALSE);
            GXRenderer::ResetStats();
            GXCopyTex(tex.data(), GX_FALSE);
            EXPECT_EQ(GXRenderer::GetStats().copiesKept, 1u);
        };
        copyOut();

        TextureSetup();
        GXTexObj obj;
        GXInitTexObj(&obj, tex.data(), 32, 32, static_cast<GXTexFmt>(format), GX_CLAMP, GX_CLAMP, GX_FALSE);
        GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
        GXLoadTexObj(&obj, GX_TEXMAP0);
        TexturedRect(100, 0, 32, 32);
        EXPECT_EQ(GXRenderer::GetStats().textureUploads, 0u);
        // The same memory flushed: decoded from memory and uploaded.
        DCFlushRange(tex.data(), static_cast<uint32_t>(tex.size()));
        TexturedRect(200, 0, 32, 32);
        GXDrawDone();
        EXPECT_EQ(GXRenderer::GetStats().textureUploads, 1u);
        std::vector<uint8_t> rgba(32 * 32 * 4);
        ASSERT_TRUE(GXHost_DecodeTexture(tex.data(), tex.size(), 32, 32, format, nullptr, rgba.data()));
        const auto memoryAt = [&](int x, int y)
        {
            const uint8_t* p = &rgba[(y * 32 + x) * 4];
            return (static_cast<uint32_t>(p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
        };
        for (int y = 0; y < 32; y += 3)
            for (int x = 0; x < 32; x += 3)
            {
                EXPECT_EQ(Peek(100 + x, y), memoryAt(x, y)) << x << "," << y;
                EXPECT_EQ(Peek(200 + x, y), memoryAt(x, y)) << x << "," << y;
            }
        EXPECT_EQ(Peek(4, 4) == Peek(104, 4), format == GX_TF_RGBA8);

        // A new copy into the same memory: draws show the new pixels, from the kept texture drawn into (or filled)
        // again, and the memory holds them too.
        SolidSetup();
        Rect(0, 0, 32, 16, 0x2754E3FF);
        copyOut();
        TextureSetup();
        GXLoadTexObj(&obj, GX_TEXMAP0);
        TexturedRect(300, 0, 32, 32);
        GXDrawDone();
        EXPECT_EQ(GXRenderer::GetStats().textureUploads, 0u);
        ASSERT_TRUE(GXHost_DecodeTexture(tex.data(), tex.size(), 32, 32, format, nullptr, rgba.data()));
        for (int y = 0; y < 32; y += 3)
            for (int x = 0; x < 32; x += 3)
                EXPECT_EQ(Peek(300 + x, y), memoryAt(x, y)) << "memory at " << x << "," << y;
        EXPECT_EQ(Peek(310, 4), format == GX_TF_RGBA8 ? 0xFF2754E3u : 0xFF2155E7u);
    }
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
// Frames drawn with frame reuse on and off: each frame is what the scene draws for its number, ended by a wait for
// drawing and a display copy that clears for the next, into two display buffers in turn. Both ways must give the
// same pictures and leave the same bytes in the capture's memory, frame by frame.
struct ReuseRun
{
    std::vector<std::vector<uint8_t>> pictures;
    std::vector<std::vector<uint8_t>> captures;
    std::vector<std::vector<uint8_t>> halves;
    uint64_t reused = 0;
    uint64_t keptTaken = 0, keptRestored = 0;
};

class GXFrameReuse : public GXDraw
{
  protected:
    void TearDown() override { GXRenderer::SetReuseFrames(true); }

    static inline std::vector<uint8_t> s_Capture =
        std::vector<uint8_t>(GXGetTexBufferSize(64, 64, GX_TF_RGBA8, GX_FALSE, 0));
    static inline std::vector<uint8_t> s_Second = std::vector<uint8_t>(kGoldenXfbBytes);
    static inline std::vector<uint8_t> s_Texture =
        std::vector<uint8_t>(GXGetTexBufferSize(32, 32, GX_TF_I8, GX_FALSE, 0));
    static inline std::vector<uint8_t> s_Half =
        std::vector<uint8_t>(GXGetTexBufferSize(64, 32, GX_TF_RGB565, GX_FALSE, 0));

    // The display copy that ends a frame, clearing colour, alpha and depth for the next unless told to leave depth.
    static void EndFrame(void* xfb, bool clearDepth = true)
    {
        GXDrawDone();
        GXSetCopyClear(GXColor{20, 30, 40, 0xFF}, 0xFFFFFF);
        GXSetColorUpdate(GX_TRUE);
        GXSetAlphaUpdate(GX_TRUE);
        GXSetZMode(GX_FALSE, GX_ALWAYS, clearDepth ? GX_TRUE : GX_FALSE);
        GXSetDispCopySrc(0, 0, 640, 480);
        GXSetDispCopyDst(640, 480);
        GXSetDispCopyYScale(1.0f);
        GXCopyDisp(xfb, GX_TRUE);
    }

    // Copies the top left 64 x 64 into the capture buffer, clearing it.
    static void Capture() { CopyTopLeft(s_Capture.data(), 64, 64, GX_TF_RGBA8, false); }

    // Copies the top left (w x h, or twice that halved) into the memory in the format, clearing it when asked.
    static void CopyTopLeft(void* dest, uint16_t w, uint16_t h, uint32_t format, bool half, bool clear = true)
    {
        GXSetTexCopySrc(0, 0, half ? 2 * w : w, half ? 2 * h : h);
        GXSetTexCopyDst(w, h, format, half ? GX_TRUE : GX_FALSE);
        GXCopyTex(dest, clear ? GX_TRUE : GX_FALSE);
    }

    // Draws the capture half see-through over (x, y).
    static void BlendCapture(float x, float y)
    {
        TextureSetup();
        GXSetNumChans(1);
        GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
        GXSetChanMatColor(GX_COLOR0A0, GXColor{255, 255, 255, 128});
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
        GXTexObj obj;
        GXInitTexObj(&obj, s_Capture.data(), 64, 64, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
        GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
        GXLoadTexObj(&obj, GX_TEXMAP0);
        TexturedRect(x, y, 64, 64);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
    }

    // Copies the top left 128 x 64 at half size in RGB565 into the half buffer, as a blur's halving does.
    static void CaptureHalf() { CopyTopLeft(s_Half.data(), 64, 32, GX_TF_RGB565, true, false); }

    // Draws the half copy filtered back to twice its size at (x, y).
    static void DrawHalf(float x, float y) { DrawMemory(s_Half.data(), 64, 32, GX_TF_RGB565, GX_LINEAR, x, y, 2); }

    // Draws the intensity texture the program writes in memory.
    static void DrawTexture(float x, float y) { DrawMemory(s_Texture.data(), 32, 32, GX_TF_I8, GX_NEAR, x, y, 1); }

    // Draws a w x h texture in memory as it is at (x, y), scaled, sampled by the filter.
    static void DrawMemory(const void* data, uint16_t w, uint16_t h, uint32_t format, GXTexFilter filter, float x,
                           float y, float scale)
    {
        TextureSetup();
        GXTexObj obj;
        GXInitTexObj(&obj, data, w, h, format, GX_CLAMP, GX_CLAMP, GX_FALSE);
        GXInitTexObjLOD(&obj, filter, filter, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
        GXLoadTexObj(&obj, GX_TEXMAP0);
        TexturedRect(x, y, scale * w, scale * h);
    }

    template <class Scene> static ReuseRun Run(bool reuse, int frames, Scene scene, bool clearDepth = true)
    {
        GXRenderer::SetReuseFrames(reuse);
        std::fill(s_Capture.begin(), s_Capture.end(), 0);
        DCFlushRange(s_Capture.data(), static_cast<uint32_t>(s_Capture.size()));
        std::fill(s_Texture.begin(), s_Texture.end(), 0x40);
        DCFlushRange(s_Texture.data(), static_cast<uint32_t>(s_Texture.size()));
        std::fill(s_Half.begin(), s_Half.end(), 0);
        DCFlushRange(s_Half.data(), static_cast<uint32_t>(s_Half.size()));
        // A frame unlike any scene's, so that the first frame is drawn.
        SolidSetup();
        Rect(0, 0, 640, 480, 0x000000FF);
        EndFrame(s_Second.data());
        GXRenderer::ResetStats();
        ReuseRun run;
        for (int i = 0; i < frames; ++i)
        {
            GXSetScissor(0, 0, 640, 480);
            scene(i);
            void* xfb = i % 2 ? s_Second.data() : s_Xfb.data();
            EndFrame(xfb, clearDepth);
            int w = 0, h = 0;
            std::vector<uint8_t> rgba;
            const unsigned texture = GXRenderer::XfbTexture(xfb, &w, &h);
            EXPECT_TRUE(texture != 0 && GXRenderer::ReadTexture(texture, w, h, &rgba));
            run.pictures.push_back(std::move(rgba));
            run.captures.push_back(s_Capture);
            run.halves.push_back(s_Half);
        }
        run.reused = GXRenderer::GetStats().framesReused;
        run.keptTaken = GXRenderer::GetStats().keptTaken;
        run.keptRestored = GXRenderer::GetStats().keptRestored;
        GXRenderer::SetReuseFrames(true);
        return run;
    }

    // Runs the scene both ways: the same pictures and memory, frame by frame; gives the run with reuse.
    template <class Scene> static ReuseRun CompareRuns(int frames, Scene scene, bool clearDepth = true)
    {
        const ReuseRun drawn = Run(false, frames, scene, clearDepth);
        ReuseRun reused = Run(true, frames, scene, clearDepth);
        EXPECT_EQ(drawn.reused, 0u);
        EXPECT_EQ(drawn.keptRestored, 0u);
        for (int i = 0; i < frames; ++i)
        {
            EXPECT_TRUE(drawn.pictures[i] == reused.pictures[i]) << "picture of frame " << i;
            EXPECT_TRUE(drawn.captures[i] == reused.captures[i]) << "capture memory after frame " << i;
            EXPECT_TRUE(drawn.halves[i] == reused.halves[i]) << "half copy memory after frame " << i;
        }
        return reused;
    }

    // The same; gives the frames reused.
    template <class Scene> static uint64_t Compare(int frames, Scene scene, bool clearDepth = true)
    {
        return CompareRuns(frames, scene, clearDepth).reused;
    }
};

TEST_F(GXFrameReuse, FramesTheSameAsTheLastAreNotDrawnAgain)
{
    GXRenderer::SetReuseFrames(true);
    const auto scene = [](int)
    {
        SolidSetup();
        Rect(10, 10, 100, 50, 0xC04020FF);
        DrawTexture(200, 100);
    };
    EXPECT_EQ(Compare(5, scene), 4u);
    // Nothing of a reused frame reaches GL.
    SolidSetup();
    Rect(10, 10, 100, 50, 0xC04020FF);
    DrawTexture(200, 100);
    EndFrame(s_Xfb.data());
    GXRenderer::ResetStats();
    SolidSetup();
    Rect(10, 10, 100, 50, 0xC04020FF);
    DrawTexture(200, 100);
    EndFrame(s_Second.data());
    EXPECT_EQ(GXRenderer::GetStats().glDraws, 0u);
    EXPECT_EQ(GXRenderer::GetStats().framesReused, 1u);
}

TEST_F(GXFrameReuse, AnyDifferenceDrawsTheFrame)
{
    // Frame 2 draws in another colour, frame 4 draws the texture after the CPU wrote it anew: each of them and the
    // frame after it differ from the frame before.
    const auto scene = [](int i)
    {
        SolidSetup();
        Rect(10, 10, 100, 50, i == 2 ? 0x20C040FF : 0xC04020FF);
        if (i == 4)
        {
            std::fill(s_Texture.begin(), s_Texture.end(), 0xC0);
            DCFlushRange(s_Texture.data(), static_cast<uint32_t>(s_Texture.size()));
        }
        DrawTexture(200, 100);
    };
    // Reused: frames 1, 5 and 6 (frame 3 differs from 2; frames 4 reads another texture).
    EXPECT_EQ(Compare(7, scene), 3u);
    const ReuseRun run = Run(true, 7, scene);
    EXPECT_FALSE(run.pictures[1] == run.pictures[2]);
    EXPECT_FALSE(run.pictures[3] == run.pictures[4]);
    const size_t texel = (110 * 640 + 210) * 4;
    EXPECT_EQ(run.pictures[3][texel], 0x40);
    EXPECT_EQ(run.pictures[4][texel], 0xC0);
    EXPECT_EQ(run.pictures[6][texel], 0xC0);
}

TEST_F(GXFrameReuse, AKonstantNoStageReadsDoesNotSetFramesApart)
{
    // What an earlier pass left in the konstants (a tint that ramps) changes every frame; the rectangle's stage
    // reads none of them: the frames after the first are the same.
    const auto scene = [](int i)
    {
        GXSetTevKColor(GX_KCOLOR0, GXColor{static_cast<uint8_t>(40 * i), 0, 0, 255});
        SolidSetup();
        Rect(10, 10, 100, 50, 0xC04020FF);
    };
    EXPECT_EQ(Compare(4, scene), 3u);
}

TEST_F(GXFrameReuse, ACapturedAndBlendedFrameIsReusedWithItsCaptureInMemory)
{
    // The scene captured (the capture clears), drawn again half a pixel on, with the capture blended over it.
    const auto scene = [](int)
    {
        SolidSetup();
        Rect(5, 5, 40, 30, 0xE0A020FF);
        Capture();
        SolidSetup();
        Rect(6, 6, 40, 30, 0x2080E0FF);
        BlendCapture(0, 0);
    };
    EXPECT_EQ(Compare(4, scene), 3u);
    const ReuseRun run = Run(true, 4, scene);
    // The capture memory holds the first pass (a pixel of the rectangle, encoded as RGBA8 tiles).
    std::vector<uint8_t> rgba(64 * 64 * 4);
    ASSERT_TRUE(GXHost_DecodeTexture(run.captures[3].data(), run.captures[3].size(), 64, 64, GX_TF_RGBA8, nullptr,
                                     rgba.data()));
    const uint8_t* p = &rgba[(20 * 64 + 20) * 4];
    EXPECT_EQ(p[0], 0xE0);
    EXPECT_EQ(p[1], 0xA0);
    EXPECT_EQ(p[2], 0x20);
}

TEST_F(GXFrameReuse, AFrameReadingTheLastFramesCaptureIsDrawnUntilThePictureSettles)
{
    // Each frame blends the last frame's capture, moved 8 pixels right, over a dark square whose left edge it then
    // lights, and captures the result: the light spreads right band by band, halving, until the picture stops
    // changing; only then are frames reused.
    const auto scene = [](int)
    {
        SolidSetup();
        Rect(0, 0, 64, 64, 0x202020FF);
        BlendCapture(8, 0);
        SolidSetup();
        Rect(0, 0, 8, 64, 0xF0F0F0FF);
        Capture();
    };
    const uint64_t reused = Compare(20, scene);
    const ReuseRun run = Run(true, 20, scene);
    // The capture clears what it copies: the light shows in its memory.
    for (int i = 1; i < 8; ++i)
        EXPECT_FALSE(run.captures[i - 1] == run.captures[i]) << "frame " << i << " spreads the light further";
    EXPECT_TRUE(run.captures[8] == run.captures[19]);
    EXPECT_GT(reused, 0u);
    EXPECT_LT(reused, 15u);
}

TEST_F(GXFrameReuse, AFrameDrawingOverWhatItDidNotClearIsAlwaysDrawn)
{
    // Depth is not cleared: the rectangle passes the depth test on the first frame only, so the second frame's
    // picture differs from the first although the frames are the same.
    const auto scene = [](int)
    {
        SolidSetup();
        GXSetZMode(GX_TRUE, GX_LESS, GX_TRUE);
        Rect(10, 10, 100, 50, 0xC04020FF, 0.5f);
        GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    };
    // The depth buffer starts cleared to the farthest.
    ClearTo({0, 0, 0, 0xFF});
    EXPECT_EQ(Compare(3, scene, false), 0u);
    const ReuseRun run = Run(true, 3, scene, false);
    EXPECT_FALSE(run.pictures[0] == run.pictures[1]);
}

// A frame in three parts, as a pop-up over a blurred screen draws it: what lies under (a rectangle, depth written
// in front of where the top moves, a halved RGB565 copy drawn back, a texture from memory), a keep; a middle part
// (a tinted band, as the blur's weights ramp), a keep; the top (a square moving through the depth written under
// it). Each part changes on the frames a case says: the pictures and memory are those of frames drawn anew, and
// the parts that did not change start from what was kept.
struct KeepCase
{
    const char* name;
    int underChangesAt; // the under part's rectangle another colour on this frame only (-1: never)
    int textureAt;      // the CPU rewrites the texture under on this frame (-1: never)
    int middleSettlesAt; // the middle band changes every frame until this one
    bool topMoves;
    uint64_t taken, restored, reused;
};

TEST_F(GXFrameReuse, TheKeptPartOfAFrameGivesThePicturesOfFramesDrawnAnew)
{
    // Seven frames, frame 0 drawn whole. A frame starts from the later keep when both parts under it are the last
    // frame's, from the first when only the under part is, and is reused whole when nothing changed.
    const KeepCase cases[] = {
        {"still under, settled middle, moving top", -1, -1, 0, true, 2, 6, 0},
        {"still under, ramping middle, moving top", -1, -1, 4, true, 2 + 4, 6, 0},
        {"under changed on frame 3", 3, -1, 0, true, 2 + 2 * 2, 4, 0},
        {"texture under rewritten on frame 3", -1, 3, 0, true, 2 + 2, 5, 0},
        {"nothing moves", -1, -1, 0, false, 2, 0, 6},
    };
    for (const KeepCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto scene = [&c](int i)
        {
            SolidSetup();
            Rect(5, 5, 100, 40, i == c.underChangesAt ? 0x20C040FF : 0xC04020FF);
            GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
            Rect(0, 100, 300, 60, 0x406080FF, 0.5f);
            GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
            CaptureHalf();
            DrawHalf(200, 200);
            if (i == c.textureAt)
            {
                std::fill(s_Texture.begin(), s_Texture.end(), 0xC0);
                DCFlushRange(s_Texture.data(), static_cast<uint32_t>(s_Texture.size()));
            }
            DrawTexture(400, 300);
            GXHost_KeepFrameSoFar();
            SolidSetup();
            const int step = std::min(i, c.middleSettlesAt);
            Rect(0, 300, 640, 20, 0x101010FFu + static_cast<uint32_t>(step) * 0x10101000u);
            GXHost_KeepFrameSoFar();
            SolidSetup();
            GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
            Rect(c.topMoves ? static_cast<float>(20 + 12 * i) : 20.0f, 90, 80, 80, 0xF0F040FF, 0.7f);
            GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
        };
        const ReuseRun run = CompareRuns(7, scene);
        EXPECT_EQ(run.keptTaken, c.taken);
        EXPECT_EQ(run.keptRestored, c.restored);
        EXPECT_EQ(run.reused, c.reused);
        // The top passes the depth written under it only where that is farther: part of the square is hidden.
        const std::vector<uint8_t>& last = run.pictures.back();
        const size_t x = c.topMoves ? 20 + 12 * 6 : 20;
        EXPECT_EQ(last[(95 * 640 + x + 5) * 4], 0xF0) << "the square above the depth written under";
        EXPECT_EQ(last[(120 * 640 + x + 5) * 4], 0x40) << "the square behind the depth written under";
    }
}

TEST_F(GXFrameReuse, KeepingElsewhereLeavesRoomForTheNextKeep)
{
    // Frames keeping at four points of their own, then frames keeping at one other point: those still start from
    // what they kept once they draw the same under it.
    const auto fourKeeps = [](int)
    {
        SolidSetup();
        for (int k = 0; k < 4; ++k)
        {
            Rect(10.0f + 20.0f * static_cast<float>(k), 10, 10, 10, 0x80A0C0FF);
            GXHost_KeepFrameSoFar();
        }
    };
    const auto oneKeep = [](int i)
    {
        SolidSetup();
        Rect(5, 5, 100, 40, 0xC04020FF);
        DrawTexture(200, 100);
        GXHost_KeepFrameSoFar();
        SolidSetup();
        Rect(static_cast<float>(20 + 12 * i), 90, 80, 80, 0xF0F040FF);
    };
    const ReuseRun drawn = Run(false, 4, oneKeep);
    EXPECT_EQ(Run(true, 3, fourKeeps).keptTaken, 4u);
    const ReuseRun kept = Run(true, 4, oneKeep);
    EXPECT_EQ(kept.keptRestored, 3u);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(drawn.pictures[i] == kept.pictures[i]) << "picture of frame " << i;
}

TEST_F(GXFrameReuse, APeekSeesTheFramesOwnDraws)
{
    for (int i = 0; i < 3; ++i)
    {
        SolidSetup();
        Rect(10, 10, 100, 50, 0xC04020FF);
        EXPECT_EQ(Peek(20, 20), 0xFFC04020u) << "frame " << i;
        EndFrame(i % 2 ? s_Second.data() : s_Xfb.data());
    }
}

} // namespace
