// The asset browser's bitmap previews: the viewer's zoom steps, the palette's rows and entry decoding, and the
// drawn panel and swatches (golden PNGs of tests/fixtures/zqbitmap that have been looked at).
#include "ZODov/ZODov.h"
#include "ZQBitmap/WIIBitmap.h"

#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
TEST(BitmapPreview, ZoomStepsInAndOut)
{
    const struct
    {
        int32_t from, in, out;
    } steps[] = {{1, 2, 1},    {2, 3, 1},    {15, 16, 14},    {16, 18, 14},
                 {62, 64, 60}, {64, 68, 60}, {124, 128, 120}, {128, 128, 124}};
    for (const auto& s : steps)
    {
        EXPECT_EQ(ZQBitmap_PreviewZoomIn(s.from), s.in) << s.from;
        EXPECT_EQ(ZQBitmap_PreviewZoomOut(s.from), s.out) << s.from;
    }
}

TEST(BitmapPreview, PaletteRowsAndEntries)
{
    const struct
    {
        int32_t size, rows;
    } sizes[] = {{1, 1}, {16, 1}, {17, 2}, {256, 16}, {1000, 16}};
    for (const auto& s : sizes)
        EXPECT_EQ(ZQBitmap_PreviewClutRows(s.size), s.rows) << s.size;

    const struct
    {
        uint16_t entry;
        uint32_t colour;
    } entries[] = {
        {0xFFFF, 0xFFFFFFFF}, // top bit set: 5-bit white, opaque
        {0xFC00, 0xFF0000FF}, // 5-bit red
        {0x8421, 0x080808FF}, // 1 in each 5-bit field widens to 8
        {0x7FFF, 0xFFFFFFFF}, // top bit clear: 4-bit white, 3-bit alpha 7 -> 255
        {0x0F00, 0xFF000000}, // 4-bit red, alpha 0
        {0x3123, 0x1122336D}, // alpha 3 -> 96 + 12 + 1 = 0x6D
    };
    for (const auto& e : entries)
        EXPECT_EQ(ZQBitmap_DecodeRGB5A3(e.entry), e.colour) << std::hex << e.entry;
}

class BitmapPreviewGolden : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(zq2dtest::StartScreen()); }
    void TearDown() override
    {
        for (tWIIBitmap* p : m_Bitmaps)
            p->Release();
        zq2dtest::StopScreen();
    }
    std::vector<tWIIBitmap*> m_Bitmaps;
};

// A 64 x 32 picture of stripes with its panel, and a 16-entry palette's two grids: one row each, Y moved by 52.
TEST_F(BitmapPreviewGolden, PanelAndPaletteSwatches)
{
    zq2dtest::tBitmaps made;
    tWIIBitmap* pStripes =
        made.Make("stripes", 64, 32, [](int x, int y) { return ((x / 8 + y / 8) % 2) ? 0xFFE04040u : 0xFF40A0E0u; });
    ASSERT_NE(pStripes, nullptr);
    tZQ2DBox clip;
    clip.Set(20.0f, 40.0f, 620.0f, 440.0f); // as the browser sets it: the area right of its rows
    ZQ2D_SetClipZone(&clip);
    float x = 24.0f, y = 40.0f;
    pStripes->Preview(x, y);
    ZQ2D_SetClipZone(nullptr);
    EXPECT_GT(y, 40.0f);

    uint16_t* pClut = static_cast<uint16_t*>(ZQCLAIM(16 * 2, tZODov::NORMAL));
    for (int i = 0; i < 16; ++i)
        pClut[i] = static_cast<uint16_t>(i < 8 ? 0x8000 | (i * 4) << 10 | (31 - i * 4) : (i - 8) << 12 | 0x0F0);
    tWIIBitmap* pIndexed = tWIIBitmap::CreateBitmap("indexed", 8, 8, GX_TF_C4, true, nullptr, pClut);
    ASSERT_NE(pIndexed, nullptr);
    m_Bitmaps.push_back(pIndexed);
    tZQAsset::tChunk* pChunk = pIndexed->FindChunk(0, static_cast<int32_t>(ZQAsset_FourCC("CLUT")), true);
    ASSERT_NE(pChunk, nullptr);
    float cx = 330.0f, cy = 300.0f;
    pChunk->Preview(cx, cy);
    EXPECT_FLOAT_EQ(cy, 352.0f);
    gxgolden::Compare("zqbitmap/preview", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
}
} // namespace
