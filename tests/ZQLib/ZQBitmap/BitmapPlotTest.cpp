// Bitmaps plotted through 2D drawing on the headless device: ClipColour, the background position, subsets, the
// plain, three- and nine-patch forms chosen by the box and the guidelines, the coloured form, tiled outlines and
// outlines built from a corner. The goldens are PNGs of tests/fixtures/zq2d that have been looked at; the device
// must be there (the tests fail, never skip, without it).
#include "BitmapTestSupport.h"

#include "../ZQ2D/ZQ2DTestScreen.h"

namespace
{
constexpr uint32_t kBackground = 0x202028;

// 16 x 16 texels with guidelines at 4 and 12 both ways: corners red, green, blue, yellow clockwise from the top-left
// (each with a white texel at the image's outer corner), edges striped across their length (cyan columns on the
// top and bottom, magenta rows on the sides), a grey check in the middle.
uint32_t NinePatchTexel(uint32_t x, uint32_t y)
{
    const bool left = x < 4, right = x >= 12, top = y < 4, bottom = y >= 12;
    if ((x == 0 || x == 15) && (y == 0 || y == 15))
        return 0xFFFFFFFF;
    if (top && left)
        return 0xFFE03030;
    if (top && right)
        return 0xFF30E030;
    if (bottom && right)
        return 0xFF3030E0;
    if (bottom && left)
        return 0xFFE0E030;
    if (top || bottom)
        return (x & 1) ? 0xFF00C0C0 : 0xFF006060;
    if (left || right)
        return (y & 1) ? 0xFFC000C0 : 0xFF600060;
    return ((x / 2 + y / 2) & 1) ? 0xFF909090 : 0xFF505050;
}

// A corner image for the outline built from one corner: the 6 x 6 corner (orange, white at the outer texel), a
// vertical edge 4 texels wide below it (rows 6 to 15, striped by row) and a horizontal edge 4 texels high right of it
// (columns 6 to 15, striped by column). Guidelines a = 4, b = 6, c = 4, d = 6.
uint32_t CornerTexel(uint32_t x, uint32_t y)
{
    if (x == 0 && y == 0)
        return 0xFFFFFFFF;
    if (x < 6 && y < 6)
        return 0xFFF08020;
    if (x < 4 && y >= 6)
        return (y & 1) ? 0xFF20A0F0 : 0xFF104060 + (y << 4);
    if (y < 4 && x >= 6)
        return (x & 1) ? 0xFF80F020 : 0xFF406010 + (x << 4);
    return 0x00000000;
}

std::string Texels(uint32_t (*texel)(uint32_t, uint32_t))
{
    return Chunk("IMAG", "Rev", "hex:" + Hex(gxtest::Tile(GX_TF_RGBA8, 16, 16, texel)));
}

// A 16 x 16 RGBA8 record sampled nearest, with guidelines given as (position, orientation) pairs.
tRecord GuideRecord(const std::vector<std::pair<int, int>>& guides, int clampX = 1, int clampY = 1)
{
    tRecord r;
    r.Width = r.Height = 16;
    r.Depth = 32;
    r.Alpha = 8;
    r.Filter = 0;
    r.ClampX = clampX;
    r.ClampY = clampY;
    if (!guides.empty())
    {
        r.Extra = tZQBitmap::EXTRA_GUIDELINES;
        r.Tail = "data i32:" + std::to_string(guides.size());
        for (const auto& g : guides)
            r.Tail += " i16:" + std::to_string(g.first) + " i16:" + std::to_string(g.second);
    }
    return r;
}

const std::vector<std::pair<int, int>> kNineGuides = {{4, 0}, {12, 0}, {4, 1}, {12, 1}};

class BitmapPlot : public BitmapTest
{
  protected:
    void SetUp() override
    {
        BitmapTest::SetUp();
        ASSERT_TRUE(zq2dtest::StartScreen());
    }
    void TearDown() override
    {
        zq2dtest::StopScreen();
        BitmapTest::TearDown();
    }

    static tZQ2DBox Box(float x1, float y1, float x2, float y2)
    {
        tZQ2DBox b;
        b.Set(x1, y1, x2, y2);
        return b;
    }

    tReports m_Reports;
};

TEST(ClipColour, MixesEachByteRoundingDown)
{
    struct Case
    {
        uint32_t a, b;
        float ratio;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x00000000, 0xFFFFFFFF, 0.5f, 0x7F7F7F7F},  {0xFF00FF00, 0x00FF00FF, 0.25f, 0xBF3FBF3F},
        {0x12345678, 0x9ABCDEF0, 0.0f, 0x12345678},  {0x12345678, 0x9ABCDEF0, 1.0f, 0x9ABCDEF0},
        {0x10203040, 0x20406080, -1.0f, 0x10203040}, // outside 0 to 1: held at the nearer colour
        {0x10203040, 0x20406080, 3.0f, 0x20406080},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipColour(c.a, c.b, c.ratio), c.expected) << std::hex << c.a << " " << c.b << " " << c.ratio;
}

TEST_F(BitmapPlot, BackgroundIsCentredWithHalvesRoundedTowardZero)
{
    zq2dtest::tBitmaps bitmaps;
    for (int width : {500, 501})
    {
        SCOPED_TRACE(width);
        tWIIBitmap* p =
            bitmaps.Make("BG" + std::to_string(width), width, 300, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
        ASSERT_NE(p, nullptr);
        ZQ2D_ClearRegion(ZQ2D_GetClipZone(), 0x202028FF, ZQ2D_CLEAR_COLOUR);
        EXPECT_TRUE(p->PlotAsBG(tZQBitmap::PLOTSOLID, 0xFFFFFFFF));
        EXPECT_EQ(zq2dtest::Pixel(70, 90), 0xFFFFFFu);
        EXPECT_EQ(zq2dtest::Pixel(69, 90), kBackground);
        EXPECT_EQ(zq2dtest::Pixel(70, 89), kBackground);
        EXPECT_EQ(zq2dtest::Pixel(70 + width - 1, 389), 0xFFFFFFu);
        EXPECT_EQ(zq2dtest::Pixel(70 + width, 389), kBackground);
    }
}

TEST_F(BitmapPlot, SubsetIsCutToTheSpriteWithItsColours)
{
    zq2dtest::tBitmaps bitmaps;
    tWIIBitmap* p = bitmaps.Make("White", 16, 16, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; });
    ASSERT_NE(p, nullptr);
    // Left colours black, right white; half the subset lies left of the sprite.
    tZQBitmap::tSubSet half{-8, 0, 8, 16, 0x000000FF, 0x000000FF, 0xFFFFFFFF, 0xFFFFFFFF};
    const tZQ2DBox box = Box(100, 100, 164, 116);
    EXPECT_TRUE(p->PlotSubSet(&half, &box, tZQBitmap::PLOTMODULATE));
    EXPECT_EQ(zq2dtest::Pixel(131, 108), kBackground) << "the screen edge moved in by half the box";
    const uint32_t first = zq2dtest::Pixel(132, 108);
    EXPECT_NEAR(static_cast<int>(first >> 16), 0x7F, 3) << "the left colours are halfway to the right ones";
    EXPECT_NEAR(static_cast<int>(zq2dtest::Pixel(163, 108) >> 16), 0xFF, 4);

    tZQBitmap::tSubSet outside{16, 0, 24, 16, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
    const tZQ2DBox box2 = Box(200, 100, 232, 116);
    EXPECT_FALSE(p->PlotSubSet(&outside, &box2, tZQBitmap::PLOTMODULATE));
    EXPECT_EQ(zq2dtest::Pixel(210, 108), kBackground);
}

// Which form the box form takes is decided on the box's size cut to whole pixels: a box 16.9 wide is not wider
// than a 16-texel sprite, one 17 wide is.
TEST_F(BitmapPlot, BoxFormComparesTheTruncatedBoxWithTheSprite)
{
    ASSERT_TRUE(Load(GuideRecord(kNineGuides).Text("Nine") +
                     Chunk("IMAG", "Rev",
                           "hex:" + Hex(gxtest::Tile(GX_TF_RGBA8, 16, 16,
                                                     [](uint32_t x, uint32_t) { return 0xFF000000u | x << 20; })))));
    tWIIBitmap* p = Get("Nine");
    ASSERT_NE(p, nullptr);
    struct Case
    {
        float width;
        uint32_t texel; // the texel column at pixel 7 of the box
    };
    const Case cases[] = {
        {16.9f, 7}, // the plain quad: 7.5 / 16.9 of 16 texels
        {17.0f, 3}, // a three-patch along x: a border of 4 texels at 2 pixels each
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.width);
        const tZQ2DBox box = Box(300, 300, 300 + c.width, 316);
        EXPECT_TRUE(p->PlotScaled(&box, tZQBitmap::PLOTSOLID, 0xFFFFFFFF, 2.0f));
        EXPECT_EQ(zq2dtest::Pixel(307, 308) >> 20, c.texel);
    }
}

TEST_F(BitmapPlot, Patches)
{
    ASSERT_TRUE(Load(GuideRecord(kNineGuides).Text("Nine") + Texels(NinePatchTexel) +
                     GuideRecord({{4, 0}, {12, 0}}).Text("Columns") + Texels(NinePatchTexel) +
                     GuideRecord({{4, 1}, {12, 1}}).Text("Rows") + Texels(NinePatchTexel)));
    tWIIBitmap* pNine = Get("Nine");
    tWIIBitmap* pColumns = Get("Columns");
    tWIIBitmap* pRows = Get("Rows");
    ASSERT_TRUE(pNine && pColumns && pRows);
    const auto solid = tZQBitmap::PLOTSOLID;
    // Four guidelines: no larger than the sprite (plain), only taller (along y), only wider (along x), both.
    tZQ2DBox b = Box(4, 4, 18, 18);
    pNine->PlotScaled(&b, solid, 0xFFFFFFFF, 2.0f);
    b = Box(24, 4, 40, 64);
    pNine->PlotScaled(&b, solid, 0xFFFFFFFF, 2.0f);
    b = Box(48, 4, 128, 20);
    pNine->PlotScaled(&b, solid, 0xFFFFFFFF, 2.0f);
    b = Box(136, 4, 236, 64);
    pNine->PlotScaled(&b, solid, 0xFFFFFFFF, 2.0f);
    // Two guidelines: columns or rows only.
    b = Box(48, 28, 128, 64);
    pColumns->PlotScaled(&b, solid, 0xFFFFFFFF, 2.0f);
    b = Box(4, 72, 40, 140);
    pRows->PlotScaled(&b, solid, 0xFFFFFFFF, 2.0f);
    // The coloured form: the whole texture with four corner colours, split at the guidelines.
    tZQ2DBoxColUV coloured{};
    coloured.TopLeft.Set(48, 72, 0.0f, 0.0f, 0);
    coloured.BotRight.Set(148, 140, 1.0f, 1.0f, 0);
    coloured.m_Colour[0] = 0xFFFFFFFF;
    coloured.m_Colour[1] = 0xFF8080FF;
    coloured.m_Colour[2] = 0x8080FFFF;
    coloured.m_Colour[3] = 0x404040FF;
    EXPECT_TRUE(pNine->PlotScaled(&coloured, tZQBitmap::PLOTMODULATE));
    // A zero-height coloured box draws nothing.
    coloured.Set(160, 72, 236, 72);
    EXPECT_FALSE(pNine->PlotScaled(&coloured, tZQBitmap::PLOTMODULATE));
    gxgolden::Compare("zq2d/patches", zq2dtest::Capture(0, 0, 240, 144), 240, 144);
}

TEST_F(BitmapPlot, Outlines)
{
    ASSERT_TRUE(Load(GuideRecord(kNineGuides, 0, 0).Text("Nine") + Texels(NinePatchTexel) +
                     GuideRecord({{4, 0}, {12, 0}}, 0, 0).Text("Columns") + Texels(NinePatchTexel) +
                     GuideRecord({{4, 0}, {6, 0}, {4, 1}, {6, 1}}, 0, 0).Text("Corner") + Texels(CornerTexel) +
                     GuideRecord({{4, 0}, {6, 0}, {4, 1}, {6, 1}}, 0, 1).Text("CornerClampY") + Texels(CornerTexel)));
    tWIIBitmap* pNine = Get("Nine");
    tWIIBitmap* pColumns = Get("Columns");
    tWIIBitmap* pCorner = Get("Corner");
    tWIIBitmap* pCornerClampY = Get("CornerClampY");
    ASSERT_TRUE(pNine && pColumns && pCorner && pCornerClampY);
    const auto solid = tZQBitmap::PLOTSOLID;
    // Tiles of 16 pixels (8 texels at 2 pixels each): the middle spans are 2.5 tiles across and 1.5 down, so the
    // last tile of each edge is cut in half, its texture ending halfway between the guidelines.
    tZQ2DBox b = Box(4, 4, 60, 44);
    EXPECT_TRUE(pNine->PlotTiledOutline(&b, solid, 0xFFFFFFFF, 2.0f));
    // Without four guidelines: the scaled image instead, and a report.
    b = Box(68, 4, 140, 44);
    EXPECT_TRUE(pColumns->PlotTiledOutline(&b, solid, 0xFFFFFFFF, 2.0f));
    EXPECT_EQ(m_Reports.Count("Bitmap must contain 2 vertical and 2 horizontal guides"), 1);
    // From one corner, mirrored: edges repeated (tiles of 20 pixels, the last cut), then the sides stretched.
    b = Box(4, 52, 100, 130);
    EXPECT_TRUE(pCorner->PlotOutlineFromCorner(&b, solid, 0xFFFFFFFF, 2.0f));
    b = Box(108, 52, 204, 130);
    EXPECT_TRUE(pCornerClampY->PlotOutlineFromCorner(&b, solid, 0xFFFFFFFF, 2.0f));
    gxgolden::Compare("zq2d/outlines", zq2dtest::Capture(0, 0, 208, 136), 208, 136);
}

TEST_F(BitmapPlot, OutlinesEndOnEmptyEdgesAndLongBorders)
{
    // Guidelines 4, 4 leave the top and bottom edges no texels: one stretched tile, not an endless loop.
    ASSERT_TRUE(Load(GuideRecord({{4, 0}, {4, 0}, {4, 1}, {12, 1}}, 0, 0).Text("Empty") + Texels(NinePatchTexel) +
                     GuideRecord(kNineGuides, 0, 0).Text("Nine") + Texels(NinePatchTexel)));
    tWIIBitmap* pEmpty = Get("Empty");
    tWIIBitmap* pNine = Get("Nine");
    ASSERT_TRUE(pEmpty && pNine);
    tZQ2DBox b = Box(10, 10, 90, 60);
    EXPECT_TRUE(pEmpty->PlotTiledOutline(&b, tZQBitmap::PLOTSOLID, 0xFFFFFFFF, 2.0f));
    EXPECT_EQ(zq2dtest::Pixel(13, 13), 0xE03030u) << "the top-left corner";
    EXPECT_EQ(zq2dtest::Pixel(86, 56), 0x3030E0u) << "the bottom-right corner";

    // A border of tiles 4 pixels long needs some 1900 vertices: it is drawn whole, in several strips.
    b = Box(10, 100, 630, 140);
    EXPECT_TRUE(pNine->PlotTiledOutline(&b, tZQBitmap::PLOTSOLID, 0xFFFFFFFF, 0.5f));
    EXPECT_GE(m_Reports.Count("Index < MaxCoords"), 1);
    const uint32_t topEdge = zq2dtest::Pixel(625, 100);
    EXPECT_TRUE(topEdge == 0x00C0C0u || topEdge == 0x006060u) << std::hex << topEdge;
    const uint32_t bottomEdge = zq2dtest::Pixel(625, 139);
    EXPECT_TRUE(bottomEdge == 0x00C0C0u || bottomEdge == 0x006060u) << std::hex << bottomEdge;
}

TEST_F(BitmapPlot, OutlineFromCornerNeedsTwoOrFourGuidelines)
{
    ASSERT_TRUE(Load(GuideRecord({{4, 0}, {6, 0}, {4, 1}}, 0, 0).Text("Three") + Texels(CornerTexel) +
                     GuideRecord({}, 0, 0).Text("None") + Texels(CornerTexel)));
    for (const char* name : {"Three", "None"})
    {
        SCOPED_TRACE(name);
        m_Reports.Clear();
        tWIIBitmap* p = Get(name);
        ASSERT_NE(p, nullptr);
        const tZQ2DBox b = Box(10, 10, 90, 60);
        EXPECT_FALSE(p->PlotOutlineFromCorner(&b, tZQBitmap::PLOTSOLID, 0xFFFFFFFF, 2.0f));
        EXPECT_EQ(zq2dtest::Pixel(11, 11), kBackground);
        EXPECT_EQ(m_Reports.Count("Bitmap must contain 2 vertical and 2 horizontal guides"), 1);
    }
}

TEST_F(BitmapPlot, SlicesNotYetValidDrawNothing)
{
    tRecord sliced = GuideRecord({});
    sliced.Extra = tZQBitmap::EXTRA_SLICES;
    sliced.Tail = "data i32:2 rstr:SliceA rstr:SliceB";
    ASSERT_TRUE(Load(sliced.Text("Sliced") + Texels(NinePatchTexel)));
    tWIIBitmap* p = Get("Sliced");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->Plot(20, 20, tZQBitmap::PLOTSOLID, 0xFFFFFFFF));
    const tZQ2DBox b = Box(20, 20, 80, 80);
    EXPECT_FALSE(p->PlotScaled(&b, tZQBitmap::PLOTSOLID, 0xFFFFFFFF, 1.0f));
    EXPECT_EQ(zq2dtest::Pixel(30, 30), kBackground);
}
} // namespace
