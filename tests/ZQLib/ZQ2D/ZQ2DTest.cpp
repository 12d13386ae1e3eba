// 2D drawing on the headless device: the clip zone's scissor, the safe zone, lines, region clears, the origin, the
// software clip of strips, sprites turned by quarter turns, and plot types without a preset.
#include "ZQ2DTestScreen.h"

#include "Platform/GX/GXState.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

namespace
{
constexpr uint32_t kBackground = 0x202028;

class ZQ2D : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(zq2dtest::StartScreen()); }
    void TearDown() override { zq2dtest::StopScreen(); }

    // An untextured upright quad of one colour.
    static void Fill(float x1, float y1, float x2, float y2, uint32_t colour, tZQ2DPlotType type = ZQ2D_PLOTSOLID)
    {
        zq2dtest::Fill(x1, y1, x2, y2, colour, type);
    }

    static std::vector<uint32_t> Scissor()
    {
        const uint32_t* s = GXHost_GetState().scissor;
        return {s[0], s[1], s[2], s[3]};
    }
};

TEST_F(ZQ2D, ClipZoneScissorHasEvenPositionsAndSizesAndStaysOnTheScreen)
{
    struct Case
    {
        const char* name;
        bool pal528; // a 640 x 528 frame buffer
        std::optional<tZQ2DBox> box;
        tZQ2DBox zone;
        std::vector<uint32_t> scissor;
    };
    const Case cases[] = {
        {"whole screen", false, std::nullopt, {{0, 0}, {640, 480}}, {0, 0, 640, 480}},
        {"whole 528-line screen", true, std::nullopt, {{0, -24}, {640, 504}}, {0, 0, 640, 528}},
        {"virtual screen on 528 lines", true, tZQ2DBox{{0, 0}, {640, 480}}, {{0, 0}, {640, 480}}, {0, 24, 640, 480}},
        {"left edge at -10, width 5", false, tZQ2DBox{{-10, 0}, {-5, 100}}, {{-10, 0}, {-5, 100}}, {0, 0, 2, 100}},
        {"odd left 3, width 10", false, tZQ2DBox{{3, 10}, {13, 20}}, {{3, 10}, {13, 20}}, {2, 10, 12, 10}},
        {"odd top and fractions", false, tZQ2DBox{{21.5f, 41}, {60, 50}}, {{21.5f, 41}, {60, 50}}, {20, 40, 40, 10}},
        {"past the right and bottom",
         false,
         tZQ2DBox{{630, 470}, {700, 500}},
         {{630, 470}, {700, 500}},
         {630, 470, 10, 10}},
        {"wholly right of the screen", false, tZQ2DBox{{700, 0}, {720, 50}}, {{700, 0}, {720, 50}}, {700, 0, 0, 50}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A 640 x 528 target (the screen state also describes a bitmap being rendered into).
        g_ZQScreen->Height = c.pal528 ? 528 : 480;
        ZQ2D_SetClipZone(c.box ? &*c.box : nullptr);
        const tZQ2DBox* zone = ZQ2D_GetClipZone();
        EXPECT_EQ(zone->TopLeft.X, c.zone.TopLeft.X);
        EXPECT_EQ(zone->TopLeft.Y, c.zone.TopLeft.Y);
        EXPECT_EQ(zone->BotRight.X, c.zone.BotRight.X);
        EXPECT_EQ(zone->BotRight.Y, c.zone.BotRight.Y);
        EXPECT_EQ(Scissor(), c.scissor);
    }
    g_ZQScreen->Height = 480;
}

TEST_F(ZQ2D, DrawingStaysInsideTheClipZoneEvenWhenTheZoneIsOffTheScreen)
{
    const tZQ2DBox zone{{101, 51}, {110, 60}}; // odd corner: the scissor starts at (100, 50)
    ZQ2D_SetClipZone(&zone);
    Fill(0, 0, 640, 480, 0xFF0000FF);
    EXPECT_EQ(zq2dtest::Pixel(100, 50), 0xFF0000u) << "the odd first pixel is inside";
    EXPECT_EQ(zq2dtest::Pixel(109, 59), 0xFF0000u);
    EXPECT_EQ(zq2dtest::Pixel(99, 55), kBackground);
    EXPECT_EQ(zq2dtest::Pixel(112, 55), kBackground);
    EXPECT_EQ(zq2dtest::Pixel(105, 62), kBackground);

    // A zone right of the screen leaves no room: nothing at all is drawn (not the whole screen).
    const tZQ2DBox off{{700, 0}, {720, 50}};
    ZQ2D_SetClipZone(&off);
    Fill(0, 0, 640, 480, 0x00FF00FF);
    EXPECT_EQ(zq2dtest::Pixel(639, 10), kBackground);
    EXPECT_EQ(zq2dtest::Pixel(0, 10), kBackground);
    EXPECT_EQ(zq2dtest::Pixel(105, 55), 0xFF0000u);
    ZQ2D_SetClipZone(nullptr);
}

TEST_F(ZQ2D, SafeZoneFollowsTheAspect)
{
    tZQ2DBox box;
    ZQ2D_GetSafeZone(&box);
    EXPECT_EQ(box.TopLeft.X, 49.0f);
    EXPECT_EQ(box.TopLeft.Y, 46.0f);
    EXPECT_EQ(box.BotRight.X, 591.0f);
    EXPECT_EQ(box.BotRight.Y, 434.0f);

    MSScreenHost_SetWideScreen(true, true);
    ZQ2D_Initialise();
    ZQ2D_GetSafeZone(&box);
    EXPECT_EQ(box.TopLeft.X, 41.0f); // floor(320 x 0.13)
    EXPECT_EQ(box.TopLeft.Y, 31.0f); // floor(240 x 0.13)
    EXPECT_EQ(box.BotRight.X, 599.0f);
    EXPECT_EQ(box.BotRight.Y, 449.0f);
    MSScreenHost_SetWideScreen(false, true);
}

TEST_F(ZQ2D, LinesAreOpaqueWithoutAlphaAndBlendedWithIt)
{
    struct Case
    {
        float y;
        uint32_t colour;
        float width;
        uint8_t sixths;
        uint32_t expected; // the line's pixel over the background
    };
    const uint32_t halfRed =
        ((0xFF * 0x80 + 0x20 * 0x7F) / 0xFF) << 16 | ((0x20 * 0x7F) / 0xFF) << 8 | ((0x28 * 0x7F) / 0xFF);
    const Case cases[] = {
        {100, 0xFF000000, 1.0f, 6, 0xFF0000},  // alpha 0: drawn opaque, no blending
        {120, 0xFF000080, 1.0f, 6, halfRed},   // alpha 0x80: blended
        {140, 0x00FF0000, 0.5f, 6, 0x00FF00},  // half a pixel still draws one pixel
        {160, 0x0000FF00, 3.0f, 18, 0x0000FF}, // three pixels
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.y);
        ZQ2D_PlotLine(tZQ2DCoord{50, c.y + 0.5f}, tZQ2DCoord{150, c.y + 0.5f}, c.colour, c.width);
        EXPECT_EQ(GXHost_GetState().lineWidth, c.sixths);
        const uint32_t got = zq2dtest::Pixel(100, static_cast<int>(c.y));
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((c.expected >> shift) & 0xFF), 2)
                << std::hex << got;
        const int halfRows = static_cast<int>(c.sixths / 6) / 2;
        EXPECT_EQ(zq2dtest::Pixel(100, static_cast<int>(c.y) - halfRows - 1), kBackground);
        EXPECT_EQ(zq2dtest::Pixel(100, static_cast<int>(c.y) + halfRows + 1), kBackground);
    }
}

TEST_F(ZQ2D, ClearRegionWritesOnlyTheBoxAndNothingWithoutFlags)
{
    const tZQ2DBox box{{10, 10}, {30, 20}};
    ZQ2D_ClearRegion(&box, 0x00FF00FF, 0);
    EXPECT_EQ(zq2dtest::Pixel(15, 15), kBackground);
    ZQ2D_ClearRegion(&box, 0x00FF00FF, ZQ2D_CLEAR_COLOUR);
    EXPECT_EQ(zq2dtest::Pixel(10, 10), 0x00FF00u);
    EXPECT_EQ(zq2dtest::Pixel(29, 19), 0x00FF00u);
    EXPECT_EQ(zq2dtest::Pixel(30, 15), kBackground);
    EXPECT_EQ(zq2dtest::Pixel(15, 20), kBackground);
}

TEST_F(ZQ2D, OriginMovesEveryPlottedPoint)
{
    ZQ2D_SetOrigin(200, 100);
    EXPECT_EQ(ZQ2D_GetOrigin()->X, 200.0f);
    Fill(0, 0, 10, 10, 0xFFFFFFFF);
    EXPECT_EQ(zq2dtest::Pixel(205, 105), 0xFFFFFFu);
    EXPECT_EQ(zq2dtest::Pixel(5, 5), kBackground);
}

TEST_F(ZQ2D, SoftwareClipTestsOnlyTheStripsFirstAndLastPoints)
{
    const tZQ2DBox zone{{100, 100}, {200, 200}};
    ZQ2D_SetSoftwareClipZone(&zone);
    ASSERT_NE(ZQ2D_GetSoftwareClipZone(), nullptr);
    // Two quads: the middle points reach far below the zone; the first and last are inside.
    tZQ2DCoordCol inside[6];
    inside[0].Set(110, 110, 0xFF0000FF);
    inside[1].Set(110, 300, 0xFF0000FF);
    inside[2].Set(130, 110, 0xFF0000FF);
    inside[3].Set(130, 300, 0xFF0000FF);
    inside[4].Set(150, 110, 0xFF0000FF);
    inside[5].Set(150, 120, 0xFF0000FF);
    ZQ2D_PlotStrip(inside, 6, ZQ2D_PLOTSOLID);
    EXPECT_EQ(zq2dtest::Pixel(120, 250), 0xFF0000u) << "drawn unclipped";

    // The same strip with its first point outside is clamped to the zone.
    inside[0].Set(50, 110, 0x00FF00FF);
    for (tZQ2DCoordCol& p : inside)
        p.Colour = 0x00FF00FF;
    ZQ2D_PlotStrip(inside, 6, ZQ2D_PLOTSOLID);
    EXPECT_EQ(zq2dtest::Pixel(120, 150), 0x00FF00u);
    EXPECT_EQ(zq2dtest::Pixel(120, 250), 0xFF0000u) << "nothing new below the zone";
    EXPECT_EQ(zq2dtest::Pixel(80, 112), kBackground) << "nothing left of the zone";

    ZQ2D_SetSoftwareClipZone(nullptr);
    EXPECT_EQ(ZQ2D_GetSoftwareClipZone(), nullptr);
}

// What the software clip zone cuts off must look as if the hardware scissor had cut it: the texture keeps its scale,
// upright or turned.
TEST_F(ZQ2D, SoftwareClipKeepsTheTexturesScale)
{
    zq2dtest::tBitmaps bitmaps;
    tWIIBitmap* pStripes = bitmaps.Make(
        "Stripes", 16, 16, [](uint32_t x, uint32_t y) { return ((x + y / 4) & 1) ? 0xFFFF8000u : 0xFF0040C0u; });
    tWIIBitmap* pSprite =
        bitmaps.Make("Wide", 32, 16, [](uint32_t x, uint32_t y) { return zq2dtest::Quadrants(x, y, 32, 16); });
    ASSERT_TRUE(pStripes && pSprite);
    const float us[4] = {0, 1, 0, 1}, vs[4] = {0, 0, 1, 1};
    struct Case
    {
        const char* name;
        std::function<void(float top)> draw; // hangs out of the zone (100, top + 30)-(300, top + 190)
    };
    const Case cases[] = {
        {"upright quad, out on the left, top and bottom",
         [&](float top)
         {
             tZQ2DCoordColUV q[4];
             for (int i = 0; i < 4; ++i)
                 q[i].Set(36 + 128 * us[i], top + 128 * vs[i], us[i], vs[i], 0xFFFFFFFF);
             ZQ2D_PlotTexturedQuad(pStripes, q, ZQ2D_PLOTSOLID);
         }},
        {"sprite turned a quarter, out on the left and the bottom",
         [&](float top) { ZQ2D_SpritePlot(pSprite, 84, top + 150, ZQ2D_PLOTSOLID, 0xFFFFFFFF, 1); }},
        {"sprite turned three quarters, out on the right and the top",
         [&](float top) { ZQ2D_SpritePlot(pSprite, 290, top + 10, ZQ2D_PLOTSOLID, 0xFFFFFFFF, 3); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ZQ2D_ClearRegion(ZQ2D_GetClipZone(), 0x202028FF, ZQ2D_CLEAR_COLOUR);
        // Cut by the software clip zone, then the same drawn whole and cut by the scissor 240 pixels lower.
        const tZQ2DBox zone{{100, 30}, {300, 190}};
        ZQ2D_SetSoftwareClipZone(&zone);
        c.draw(0);
        ZQ2D_SetSoftwareClipZone(nullptr);
        const tZQ2DBox lower{{100, 270}, {300, 430}};
        ZQ2D_SetClipZone(&lower);
        c.draw(240);
        ZQ2D_SetClipZone(nullptr);
        const std::vector<uint8_t> soft = zq2dtest::Capture(60, 0, 280, 220);
        const std::vector<uint8_t> hard = zq2dtest::Capture(60, 240, 280, 220);
        ASSERT_EQ(soft.size(), hard.size());
        size_t differing = 0;
        for (size_t i = 0; i < soft.size(); ++i)
            differing += std::abs(soft[i] - hard[i]) > 3 ? 1 : 0;
        // Texels land on the same pixels; at most a line where a texel edge meets the cut may round differently.
        EXPECT_LE(differing, 4u * 220u);
    }
}

TEST_F(ZQ2D, SpritesTurnByQuarterTurns)
{
    zq2dtest::tBitmaps bitmaps;
    tWIIBitmap* pSprite =
        bitmaps.Make("Wide", 32, 16, [](uint32_t x, uint32_t y) { return zq2dtest::Quadrants(x, y, 32, 16); });
    ASSERT_NE(pSprite, nullptr);
    // The colour in each corner of the drawn box (top-left, top-right, bottom-right, bottom-left), just inside the
    // frame: red, green, blue, white turn clockwise with the image.
    struct Case
    {
        int32_t rotate;
        uint32_t corners[4];
    };
    const uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF;
    const Case cases[] = {
        {0, {R, G, B, W}},  {1, {W, R, G, B}}, {2, {B, W, R, G}}, {3, {G, B, W, R}}, {4, {R, G, B, W}}, // a whole turn
        {-1, {G, B, W, R}}, // a quarter turn back
    };
    float x = 20;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rotate);
        ZQ2D_SpritePlot(pSprite, x, 20, ZQ2D_PLOTSOLID, 0xFFFFFFFF, c.rotate);
        const bool sideways = (c.rotate & 1) != 0;
        const int w = sideways ? 16 : 32, h = sideways ? 32 : 16;
        const int x0 = static_cast<int>(x);
        EXPECT_EQ(zq2dtest::Pixel(x0 + 2, 22), c.corners[0]);
        EXPECT_EQ(zq2dtest::Pixel(x0 + w - 3, 22), c.corners[1]);
        EXPECT_EQ(zq2dtest::Pixel(x0 + w - 3, 20 + h - 3), c.corners[2]);
        EXPECT_EQ(zq2dtest::Pixel(x0 + 2, 20 + h - 3), c.corners[3]);
        EXPECT_EQ(zq2dtest::Pixel(x0 + w, 22), kBackground) << "the box is the turned sprite's width";
        EXPECT_EQ(zq2dtest::Pixel(x0 + 2, 20 + h), kBackground) << "and its height";
        x += 48;
    }
}

TEST_F(ZQ2D, PlotTypesWithoutAPresetDrawNothing)
{
    tAssertCapture reports;
    for (int type : {0, 6, 9, 200}) // invalid, modulate-RGB, past the last, far past
    {
        SCOPED_TRACE(type);
        reports.Clear();
        Fill(10, 10, 40, 40, 0xFFFFFFFF, static_cast<tZQ2DPlotType>(type));
        EXPECT_EQ(zq2dtest::Pixel(20, 20), kBackground);
        EXPECT_TRUE(reports.Saw("No 2D preset for plot type"));
    }
}

TEST_F(ZQ2D, WorldMatrixIsKeptWhileTwoDIsInThreeD)
{
    EXPECT_EQ(ZQ2D_Get3D(), nullptr);
    msmatrix m = *ZQMatrix_GetUnity();
    m.gc.X = 12.0f;
    ZQ2D_Set3D(&m);
    ASSERT_NE(ZQ2D_Get3D(), nullptr);
    EXPECT_EQ(ZQ2D_Get3D()->gc.X, 12.0f);
    EXPECT_EQ(MS2D_Get3D(), ZQ2D_Get3D());
    m.gc.X = 0.0f;
    EXPECT_EQ(ZQ2D_Get3D()->gc.X, 12.0f) << "a copy is kept";
    ZQ2D_Set3D(nullptr);
    EXPECT_EQ(ZQ2D_Get3D(), nullptr);
}
} // namespace
