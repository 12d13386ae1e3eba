// The asset browser's bitmap previews: the viewer's zoom steps, the palette's rows and entry decoding, the drawn
// panel and swatches, and a cube map's faces (golden PNGs of tests/fixtures/zqbitmap that have been looked at).
#include "BitmapTestSupport.h"
#include "ZODov/ZODov.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQMaterial/ZQShader.h"

#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"
#include "tests/support/FileStartUp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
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

// The previews draw through their materials, which read the shipped shader scripts; the browser's asset file and
// bitmaps are loaded through the pool as the game's are.
class BitmapPreviewGolden : public BitmapTest
{
  protected:
    void SetUp() override
    {
        BitmapTest::SetUp();
        ASSERT_TRUE(zq2dtest::StartScreen());
        tWIIMaterial::Initialise();
        tWIIShader::Initialise();
        for (const char* pScript : {"MSTexturePreview.tev", "MSCubeMapPreview.tev"})
        {
            std::ifstream in(std::string(ZQ_DATA_DIR) + "/MShader/" + pScript, std::ios::binary);
            m_Scripts.emplace_back(std::string("MShader/") + pScript,
                                   std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
            ASSERT_FALSE(m_Scripts.back().second.empty()) << pScript;
        }
        for (const auto& s : m_Scripts)
            tNamedMemoryFiles::Register(s.first.c_str(), s.second.data(), static_cast<long>(s.second.size()));
    }
    void TearDown() override
    {
        for (tWIIBitmap* p : m_Bitmaps)
            p->Release();
        // The materials hold references on the bitmaps they drew last.
        ForceReleaseAssets([](const tZQAsset& a) { return a.GetTypeID() == tZQMaterial::TypeID(); });
        for (const auto& s : m_Scripts)
            tNamedMemoryFiles::Forget(s.first.c_str());
        zq2dtest::StopScreen();
        BitmapTest::TearDown();
    }
    // The preview material of that name, made by the preview, and the bitmap its pass drew last.
    static const tZQBitmap* DrawnThrough(const char* pMaterial)
    {
        tZQMaterial* p = tZQMaterial::Find(pMaterial, false);
        if (p == nullptr)
            return nullptr;
        p->DecRef();
        auto* pWii = static_cast<tWIIMaterial*>(p);
        EXPECT_EQ(pWii->GetNumPasses(), 1) << pMaterial;
        return pWii->GetNumPasses() == 1 && pWii->GetPass(0)->GetNumTextures() > 0 ? pWii->GetPass(0)->GetTexture(0)
                                                                                   : nullptr;
    }
    std::vector<tWIIBitmap*> m_Bitmaps;
    std::vector<std::pair<std::string, std::string>> m_Scripts;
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
    EXPECT_EQ(DrawnThrough("//Corvane/TexturePreview"), pStripes) << "the picture is drawn through its material";
    EXPECT_EQ(ZQ2D_GetTexturedMaterial(), nullptr) << "and the plots after it through their presets again";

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
    EXPECT_TRUE(m_Reports.All().empty()) << m_Reports.All().front();
    gxgolden::Compare("zqbitmap/preview", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
}

// The six faces of a cube map: each face is a cell of the cube's picture, three across and two down, shown with
// its own texels through the cube-map preview material, with its label over it. Every cell is a colour of its own
// with a white square at its top-left corner, so a face drawn turned or from the wrong cell shows at once.
TEST_F(BitmapPreviewGolden, CubeMapFacesShowTheirCells)
{
    static const uint32_t kCell[6] = {0xFFE03030, 0xFF30C030, 0xFF3050E0, 0xFFE0C030, 0xFFC030C0, 0xFF30C0C0};
    const auto texel = [](uint32_t x, uint32_t y)
    {
        const uint32_t cx = x % 32, cy = y % 32;
        if (cx < 8 && cy < 8)
            return 0xFFFFFFFFu;
        if (cx == 0 || cy == 0 || cx == 31 || cy == 31)
            return 0xFF000000u;
        return kCell[(y / 32) * 3 + x / 32];
    };
    tRecord cube;
    cube.Width = 96;
    cube.Height = 64;
    cube.Depth = 32;
    cube.Alpha = 8;
    cube.Filter = 0;
    cube.Type = BITMAP_CUBE;
    ASSERT_TRUE(Load(cube.Text("Sky") + Chunk("IMAG", "Rev", "hex:" + Hex(gxtest::Tile(GX_TF_RGBA8, 96, 64, texel)))));
    tWIIBitmap* pCube = Get("Sky");
    ASSERT_NE(pCube, nullptr);
    ASSERT_TRUE(pCube->IsCube());
    tZQ2DBox clip;
    clip.Set(20.0f, 40.0f, 620.0f, 440.0f);
    ZQ2D_SetClipZone(&clip);
    float x = 24.0f, y = 40.0f;
    pCube->Preview(x, y);
    ZQ2D_SetClipZone(nullptr);
    EXPECT_EQ(DrawnThrough("//Corvane/CubeMapPreview"), pCube);
    EXPECT_EQ(ZQ2D_GetTexturedMaterial(), nullptr);
    // Faces of side 32 from 8 left of the picture's place (620 - 96), 36 apart, the second row 52 lower.
    for (int face = 0; face < 6; ++face)
    {
        const int left = 516 + (face % 3) * 36, top = 40 + (face / 3) * 52;
        EXPECT_EQ(zq2dtest::Pixel(left + 24, top + 12), kCell[face] & 0xFFFFFF) << "face " << face;
        EXPECT_EQ(zq2dtest::Pixel(left + 3, top + 3), 0xFFFFFFu) << "face " << face << " upright, from its corner";
    }
    EXPECT_TRUE(m_Reports.All().empty()) << m_Reports.All().front();
    gxgolden::Compare("zqbitmap/cube", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
}
} // namespace
