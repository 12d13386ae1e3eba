// Golden frames of style drawing on the headless device: plain coloured backgrounds, the highlight drawn as two
// layers (different bitmaps) or one cross-faded layer (the same bitmap), side images with their margins and the
// pulse, and skins drawn unscaled. The goldens are PNGs of tests/fixtures/menulib that have been looked at.
#include "MLStyleTestSupport.h"

#include "../ZQ2D/ZQ2DTestScreen.h"
#include "../ZQBitmap/BitmapTestSupport.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQ3D/TEV.h"
#include "ZQMaterial/ZQShader.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/NamedMemoryFiles.h"

#include <fstream>
#include <iterator>

namespace
{
namespace S = MLStates;

class tStyleGolden : public tStyleTest
{
  protected:
    void SetUp() override
    {
        tStyleTest::SetUp();
        ASSERT_TRUE(zq2dtest::StartScreen());
    }
    void TearDown() override
    {
        zq2dtest::StopScreen();
        tStyleTest::TearDown();
    }
    // A bitmap ready for drawing.
    template <typename RawAt> tWIIBitmap* Texture(const std::string& name, int w, int h, RawAt rawAt)
    {
        tWIIBitmap* p = Bitmap(name, w, h, rawAt);
        if (p != nullptr)
            p->TransferIMAG();
        return p;
    }
    tWIIBitmap* Plain(const std::string& name, int w, int h, uint32_t argb)
    {
        return Texture(name, w, h, [argb](uint32_t, uint32_t) { return argb; });
    }
};

// Left to right in the top row: a skin without bitmaps in its red background colour; the same with alpha 0 (nothing);
// normal (blue checks) and over (yellow) bitmaps at highlight 0.5: the checks with the yellow over them at half
// alpha; one white bitmap in both states, coloured blue when normal and red when over, at 0.5: one purple layer.
// Bottom row: a grey background with a red left image (margins 2 and 4), a green right image (margin 3 on its left)
// and a blue centre image, each vertically centred on the content box; the same while highlighted (a lighter grey) with
// the left image pulsing, at its darkest; and a skin's bitmap drawn unscaled at its own size.
TEST_F(tStyleGolden, BackgroundsHighlightsAndSideImages)
{
    Texture("Checks", 8, 8, [](uint32_t x, uint32_t y) { return ((x / 2 + y / 2) & 1) ? 0xFF2040C0u : 0xFF102060u; });
    Plain("Checks_over", 8, 8, 0xFFFFE000);
    Plain("White", 4, 4, 0xFFFFFFFF);
    Plain("LeftArrow", 8, 8, 0xFFE02020);
    Plain("RightArrow", 6, 10, 0xFF20E020);
    Plain("Dot", 6, 6, 0xFF4080FF);
    Texture("Badge", 12, 12, [](uint32_t x, uint32_t y) { return zq2dtest::Quadrants(x, y, 12, 12); });

    tMLStyle* pPlain = Own(new tMLStyle("Plain", "", false, 1, 60));
    pPlain->SetColour(0xE03030FF, S::NORMAL, 0);
    pPlain->Draw(8, 8, 40, 24, S::NORMAL, 0, 0.0f, 0xFFFFFFFF, false);
    pPlain->Draw(56, 8, 40, 24, S::NORMAL, 0, 0.0f, 0xFFFFFF00, false);

    tMLStyle* pTwo = Own(new tMLStyle("Two", Path("Checks").c_str(), false, 1, 60));
    pTwo->SetColour(0xFFFFFFFF, S::OVER, 0);
    pTwo->Draw(104, 8, 40, 24, S::OVER, 0, 0.5f, 0xFFFFFFFF, false);

    tMLStyle* pOne = Own(new tMLStyle("One", Path("White").c_str(), false, 1, 60));
    pOne->SetColour(0x0000FFFF, S::NORMAL, 0);
    pOne->SetColour(0xFF0000FF, S::OVER, 0);
    pOne->Draw(152, 8, 40, 24, S::OVER, 0, 0.5f, 0xFFFFFFFF, false);

    tMLStyle* pSides = Own(new tMLStyle("Sides", Path("White").c_str(), false, 1, 60));
    pSides->SetColour(0x606060FF, S::NORMAL, 0);
    pSides->SetColour(0x909090FF, S::OVER, 0);
    pSides->SetGraphic(0, ("^" + Path("LeftArrow") + ",2,4").c_str(), tMLStyle::IMAGE_LEFT, 1, 60);
    pSides->SetGraphic(0, (Path("RightArrow") + ",3,0").c_str(), tMLStyle::IMAGE_RIGHT, 1, 60);
    pSides->SetGraphic(0, Path("Dot").c_str(), tMLStyle::IMAGE_CENTRE, 1, 60);
    pSides->SetPadding(2);
    pSides->Draw(8, 48, 88, 28, S::NORMAL, 0, 0.0f, 0xFFFFFFFF, true);
    g_MenuTestTime = 1024; // the pulse at its darkest: the left image at 156 / 255
    pSides->Draw(104, 48, 88, 28, S::OVER, 0, 1.0f, 0xFFFFFFFF, true);

    tMLRectRender* pBadge = Own(tMLRectRender::MakeOrFind(Path("Badge").c_str(), 1, 60.0f));
    pBadge->Draw(204, 56, S::NORMAL, 0xFFFFFFFF);

    gxgolden::Compare("menulib/style_backgrounds", zq2dtest::Capture(0, 0, 224, 84), 224, 84);
}

// A skin with an alpha bitmap takes its colour from the skin and its alpha from the alpha bitmap, through the menus'
// own two-texture material made from the demo data's shader script: left of the alpha bitmap's edge the red skin is
// drawn whole, right of it nothing is. Drawing puts the textured material it found back.
TEST_F(tStyleGolden, AnAlphaSkinIsCutOutByItsAlphaBitmap)
{
    std::ifstream in(std::string(ZQ_DEMO_DATA) + "/MShader/MS2dTexturedAlpha.tev", std::ios::binary);
    const std::string script{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(script.empty());
    tNamedMemoryFiles::Register("MShader/MS2dTexturedAlpha.tev", script.data(), static_cast<long>(script.size()));
    // Materials as the program's start-up readies them.
    tTEV::Initialise();
    tWIIMaterial::Initialise();
    tWIIShader::Initialise();
    tMenuLib::CreateMaterials();
    tNamedMemoryFiles::Forget("MShader/MS2dTexturedAlpha.tev");
    auto* pMaterial = static_cast<tWIIMaterial*>(tMenuLib::GetAlphaMaterial());
    ASSERT_NE(pMaterial, nullptr);
    ASSERT_EQ(pMaterial->GetNumPasses(), 1);
    EXPECT_EQ(pMaterial->GetPass(0)->GetNumTextures(), 2) << "the picture and its alpha";
    pMaterial->DecRef();

    Plain("Red", 8, 8, 0xFFE02020);
    Texture("HalfCut", 8, 8, [](uint32_t x, uint32_t) { return x < 4 ? 0xFFFFFFFFu : 0x00FFFFFFu; });
    tMLStyle* pCut = Own(new tMLStyle("Cut", Path("Red").c_str(), false, 1, 60));
    pCut->SetGraphic(0, Path("HalfCut").c_str(), tMLStyle::IMAGE_ALPHA, 1, 60);
    pCut->SetColour(0xFFFFFFFF, S::NORMAL, 0);
    tZQMaterial* pBefore = ZQ2D_GetTexturedMaterial();
    pCut->Draw(16, 16, 64, 32, S::NORMAL, 0, 0.0f, 0xFFFFFFFF, false);
    EXPECT_EQ(ZQ2D_GetTexturedMaterial(), pBefore);
    EXPECT_EQ(zq2dtest::Pixel(24, 32), 0xE02020u) << "opaque half";
    EXPECT_EQ(zq2dtest::Pixel(72, 32), 0x202028u) << "cut half: the cleared frame";
    EXPECT_FALSE(m_Asserts.Saw("Alpha bitmap not supported"));
}

// 16 x 16 texels, guidelines at 4 and 12 both ways: a red border four texels wide round a grey middle.
uint32_t BorderTexel(uint32_t x, uint32_t y)
{
    return (x < 4 || x >= 12 || y < 4 || y >= 12) ? 0xFFE04040u : 0xFF909090u;
}

// A bitmap record with its guidelines, as the asset compiler takes it.
std::string NinePatch(const char* pName, const std::vector<std::pair<int, int>>& guides, int clampX)
{
    tRecord r;
    r.Width = r.Height = 16;
    r.Depth = 32;
    r.Alpha = 8;
    r.Filter = 0;
    r.ClampX = clampX;
    r.Extra = tZQBitmap::EXTRA_GUIDELINES;
    r.Tail = "data i32:" + std::to_string(guides.size());
    for (const auto& g : guides)
        r.Tail += " i16:" + std::to_string(g.first) + " i16:" + std::to_string(g.second);
    return r.Text(pName) + Chunk("IMAG", "Rev", "hex:" + Hex(gxtest::Tile(GX_TF_RGBA8, 16, 16, BorderTexel)));
}

// A skin whose bitmap has four guidelines and repeats in X draws only its border (the middle stays the frame's
// dark background); clamped in X, or with two guidelines, the bitmap is stretched over the box, middle and all.
TEST_F(tStyleGolden, NinePatchSkinsDrawTheirOutlineOrStretch)
{
    const std::vector<std::pair<int, int>> four = {{4, 0}, {12, 0}, {4, 1}, {12, 1}}, two = {{4, 0}, {12, 0}};
    tZQAssetBlock block;
    {
        tAssetFileImage file("Skins.ast", "set order=big\n" + NinePatch("Outline", four, 0) +
                                              NinePatch("Clamped", four, 1) + NinePatch("Columns", two, 0));
        tZQAssetPool::SetGroup(m_pGroup);
        ASSERT_TRUE(tZQAssetPool::Load("Skins", &block, true));
    }
    const char* names[] = {"Outline", "Clamped", "Columns"};
    for (int i = 0; i < 3; ++i)
    {
        tMLRectRender* pSkin = Own(tMLRectRender::MakeOrFind(Path(names[i]).c_str(), 1, 60.0f));
        ASSERT_NE(pSkin->GetZQBitmap(S::NORMAL), nullptr) << names[i];
        const float x = 8.0f + 64.0f * static_cast<float>(i);
        pSkin->DrawScaled(x, 8.0f, x + 56.0f, 48.0f, S::NORMAL, 0xFFFFFFFF, tZQBitmap::PLOTMODULATEALPHA);
    }
    EXPECT_EQ(zq2dtest::Pixel(36, 28), 0x202028u);  // the outline's empty middle
    EXPECT_EQ(zq2dtest::Pixel(100, 28), 0x909090u); // stretched: the grey middle
    EXPECT_EQ(zq2dtest::Pixel(164, 28), 0x909090u);
    gxgolden::Compare("menulib/skin_nine_patches", zq2dtest::Capture(0, 0, 200, 56), 200, 56);
    block.Release();
}
} // namespace
