// Golden frames of 2D drawing: clip zones at even coordinates, the software clip of strips and textured quads,
// and sprites turned by quarter turns. The goldens are PNGs of tests/fixtures/zq2d that have been looked at.
#include "ZQ2DTestScreen.h"

#include <gtest/gtest.h>

namespace
{
class ZQ2DGolden : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(zq2dtest::StartScreen()); }
    void TearDown() override { zq2dtest::StopScreen(); }

    static void Fill(float x1, float y1, float x2, float y2, uint32_t colour)
    {
        zq2dtest::Fill(x1, y1, x2, y2, colour);
    }

    static void Frame(float x1, float y1, float x2, float y2, uint32_t colour)
    {
        ZQ2D_PlotLine(tZQ2DCoord{x1, y1}, tZQ2DCoord{x2, y1}, colour);
        ZQ2D_PlotLine(tZQ2DCoord{x2, y1}, tZQ2DCoord{x2, y2}, colour);
        ZQ2D_PlotLine(tZQ2DCoord{x2, y2}, tZQ2DCoord{x1, y2}, colour);
        ZQ2D_PlotLine(tZQ2DCoord{x1, y2}, tZQ2DCoord{x1, y1}, colour);
    }
};

// Every zone is filled by a quad over the whole screen. Odd left and top edges move out to the even pixel before
// them and the size grows to keep the far edge; a zone hanging off the left keeps at least two columns.
TEST_F(ZQ2DGolden, ClipZonesAtEvenCoordinates)
{
    struct Zone
    {
        tZQ2DBox box;
        uint32_t colour;
    };
    const Zone zones[] = {
        {{{3, 5}, {13, 15}}, 0xFF4040FF},     // odd left and top: from (2, 4), 12 x 12
        {{{20, 4}, {30, 14}}, 0x40FF40FF},    // even: exactly the box
        {{{37.5f, 7}, {52, 19}}, 0x4040FFFF}, // fractions are cut: left 37 -> 36
        {{{-10, 24}, {-5, 40}}, 0xFFFF40FF},  // off the left, width 5: two columns at the edge
        {{{-4, 44}, {12, 56}}, 0xFF40FFFF},   // partly off the left: 8 columns remain
        {{{61, 25}, {62, 26}}, 0x40FFFFFF},   // one odd pixel: a 2 x 2 block from (60, 24)
    };
    for (const Zone& z : zones)
    {
        ZQ2D_SetClipZone(&z.box);
        Fill(-100, -100, 740, 580, z.colour);
    }
    // Clearing takes the clip zone too.
    const tZQ2DBox clearZone{{71, 31}, {90, 50}};
    ZQ2D_SetClipZone(&clearZone);
    ZQ2D_Clear(0xFFFFFFFF, ZQ2D_CLEAR_COLOUR);
    ZQ2D_SetClipZone(nullptr);
    gxgolden::Compare("zq2d/clip_zones", zq2dtest::Capture(0, 0, 96, 64), 96, 64);
}

// A software clip zone (framed in grey just outside it) cuts an untextured strip crossing its right edge, a
// textured quad hanging out on the left (the texture keeps its scale) and a sprite turned a quarter turn hanging
// out at the bottom; a strip whose first and last points are inside is drawn whole though it leaves the zone.
TEST_F(ZQ2DGolden, SoftwareClip)
{
    zq2dtest::tBitmaps bitmaps;
    tWIIBitmap* pChecks =
        bitmaps.Make("Checks", 8, 8, [](uint32_t x, uint32_t y) { return ((x ^ y) & 1) ? 0xFFE0E0E0u : 0xFF8020C0u; });
    tWIIBitmap* pSprite =
        bitmaps.Make("Wide", 32, 16, [](uint32_t x, uint32_t y) { return zq2dtest::Quadrants(x, y, 32, 16); });
    ASSERT_NE(pChecks, nullptr);
    ASSERT_NE(pSprite, nullptr);

    const tZQ2DBox zone{{40, 20}, {200, 140}};
    Frame(38.5f, 18.5f, 201.5f, 141.5f, 0x808080FF);
    ZQ2D_SetSoftwareClipZone(&zone);

    tZQ2DCoordCol strip[8];
    const uint32_t colours[4] = {0xFF0000FF, 0xFFFF00FF, 0x00FF00FF, 0x00FFFFFF};
    for (int i = 0; i < 4; ++i)
    {
        strip[2 * i].Set(150.0f + 24.0f * i, 30, colours[i]);
        strip[2 * i + 1].Set(150.0f + 24.0f * i, 50, colours[i]);
    }
    ZQ2D_PlotStrip(strip, 8, ZQ2D_PLOTSOLID);

    tZQ2DCoordColUV quad[4];
    quad[0].Set(10, 60, 0, 0, 0xFFFFFFFF);
    quad[1].Set(74, 60, 1, 0, 0xFFFFFFFF);
    quad[2].Set(10, 124, 0, 1, 0xFFFFFFFF);
    quad[3].Set(74, 124, 1, 1, 0xFFFFFFFF);
    ZQ2D_PlotTexturedQuad(pChecks, quad, ZQ2D_PLOTSOLID);

    ZQ2D_SpritePlot(pSprite, 120, 120, ZQ2D_PLOTSOLID, 0xFFFFFFFF, 1);

    // First and last points inside: not clipped, though the middle ones reach out of the top.
    tZQ2DCoordCol whole[4];
    whole[0].Set(90, 40, 0xFF8000FF);
    whole[1].Set(110, 4, 0xFF8000FF);
    whole[2].Set(90, 50, 0xFF8000FF);
    whole[3].Set(110, 50, 0xFF8000FF);
    ZQ2D_PlotStrip(whole, 4, ZQ2D_PLOTSOLID);

    ZQ2D_SetSoftwareClipZone(nullptr);
    gxgolden::Compare("zq2d/soft_clip", zq2dtest::Capture(0, 0, 240, 160), 240, 160);
}

// A 32 x 16 sprite (red, green, blue, white quadrants clockwise from the top-left) turned 0 to 3 quarter turns,
// then stretched over a box with the direct form and tinted through the modulating plot type.
TEST_F(ZQ2DGolden, Rotate90)
{
    zq2dtest::tBitmaps bitmaps;
    tWIIBitmap* pSprite =
        bitmaps.Make("Wide", 32, 16, [](uint32_t x, uint32_t y) { return zq2dtest::Quadrants(x, y, 32, 16); });
    ASSERT_NE(pSprite, nullptr);
    for (int turn = 0; turn < 4; ++turn)
        ZQ2D_SpritePlot(pSprite, 8.0f + 44.0f * turn, 8, ZQ2D_PLOTSOLID, 0xFFFFFFFF, turn);
    const tZQ2DBox stretched{{8, 48}, {72, 72}};
    ZQ2D_SpriteScale(pSprite, &stretched, ZQ2D_PLOTSOLID, 0xFFFFFFFF);
    const tZQ2DBox tinted{{96, 48}, {160, 72}};
    ZQ2D_SpriteScale(pSprite, &tinted, ZQ2D_PLOTMODULATE, 0x808080FF, 0);
    gxgolden::Compare("zq2d/rotate90", zq2dtest::Capture(0, 0, 184, 80), 184, 80);
}
} // namespace
