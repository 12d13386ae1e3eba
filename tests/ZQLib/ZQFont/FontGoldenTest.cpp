// Golden frames of drawn text, from a font the font tool builds from the demo TrueType font: the text, outline and
// shadow passes over the distance-field pages, blur, and the layout's drawing (background, border, first-character
// box, highlighted link, sprites, ellipses, rotations, the software clip) and the fallback font.
#include "FontTestSupport.h"

#include "ZQFont/ZQFontPlot.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQMaterial/ZQShader.h"

using namespace fonttest;

namespace FontGoldenTests
{
class FontGolden : public FontTest
{
  protected:
    void SetUp() override
    {
        FontTest::SetUp();
        static fontwriter::tFontFile s_File;
        static std::vector<fontwriter::tPage> s_Pages;
        static bool s_bBuilt = false;
        if (!s_bBuilt)
        {
            std::string error;
            ASSERT_TRUE(fontwriter::BuildFromTrueType(ZQ_DEMO_TTF, 18, 4, s_File, s_Pages, error)) << error;
            s_bBuilt = true;
        }
        m_Files.push_back(std::make_unique<tFontFiles>("Fonts/DejaVu", fontwriter::FontFileBytes(s_File), s_Pages));
        m_pFont = ZQFont_LoadFont("Fonts/DejaVu");
        ASSERT_NE(m_pFont, nullptr);
        tZQAsset::FlushFinaliseList();
        m_Fonts.push_back(m_pFont);
        gxgolden::Clear({0x30, 0x38, 0x48, 0xFF});
    }

    zqfontstyle Style(uint32_t Colour = 0xFFFFFFFF) const
    {
        zqfontstyle s;
        s.pFont = m_pFont;
        s.FGColour = Colour;
        return s;
    }

    msfont* m_pFont = nullptr;
};

constexpr int kCellSize = 32;

// Draws each string at the top left of its own 32 x 32 cell of the frame (20 cells a row) and returns every
// cell's pixels, so that each character can be told apart from the others.
std::vector<std::vector<uint8_t>> DrawInCells(zqfontstyle Style, const std::vector<std::string>& Texts)
{
    gxgolden::Clear({0, 0, 0, 0xFF});
    constexpr int kPerRow = gxgolden::kWidth / kCellSize;
    for (size_t i = 0; i < Texts.size(); ++i)
        ZQFont_Plot(&Style, 600, static_cast<float>(i % kPerRow * kCellSize + 4),
                    static_cast<float>(i / kPerRow * kCellSize + 4), Texts[i].c_str(), true, nullptr);
    const int rows = static_cast<int>((Texts.size() + kPerRow - 1) / kPerRow);
    const std::vector<uint8_t> frame = gxgolden::Capture(0, 0, gxgolden::kWidth, rows * kCellSize);
    std::vector<std::vector<uint8_t>> cells;
    for (size_t i = 0; i < Texts.size() && !frame.empty(); ++i)
    {
        std::vector<uint8_t>& cell = cells.emplace_back();
        for (int y = 0; y < kCellSize; ++y)
        {
            const size_t at = ((i / kPerRow * kCellSize + y) * gxgolden::kWidth + i % kPerRow * kCellSize) * 4;
            cell.insert(cell.end(), frame.begin() + static_cast<long>(at),
                        frame.begin() + static_cast<long>(at) + kCellSize * 4);
        }
    }
    return cells;
}

// The pixels of a cell that the text lit (a bright green channel on the black frame).
size_t LitPixels(const std::vector<uint8_t>& Cell)
{
    size_t lit = 0;
    for (size_t i = 1; i < Cell.size(); i += 4)
        lit += Cell[i] > 96 ? 1 : 0;
    return lit;
}

// Every text drew something, and no two texts drew the same picture.
void ExpectEachDrawnAndDistinct(const std::vector<std::string>& Texts, const std::vector<std::vector<uint8_t>>& Cells)
{
    ASSERT_EQ(Cells.size(), Texts.size());
    for (size_t i = 0; i < Texts.size(); ++i)
    {
        EXPECT_GT(LitPixels(Cells[i]), 0u) << "'" << Texts[i] << "' draws nothing";
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(Cells[i], Cells[j]) << "'" << Texts[i] << "' draws the same picture as '" << Texts[j] << "'";
    }
}

TEST_F(FontGolden, TextOutlineAndShadowPasses)
{
    zqfontstyle text = Style();
    ZQFont_Plot(&text, 600, 10, 10, "Text pass: Karaoke night!", true, nullptr);

    zqfontstyle outline = Style(0xFFE040FF);
    outline.m_OutlineColour = 0x000000FF;
    outline.m_OutlineWidth = 40;
    ZQFont_Plot(&outline, 600, 10, 40, "Outline pass under the text", true, nullptr);

    zqfontstyle shadow = Style();
    shadow.ShadowColour = 0x000000C0;
    shadow.m_ShadowXOffset = 3;
    shadow.m_ShadowYOffset = 3;
    shadow.m_ShadowBlur = 0.5f;
    ZQFont_Plot(&shadow, 600, 10, 70, "Soft shadow pass", true, nullptr);

    zqfontstyle all = Style(0x40C0FFFF);
    all.ShadowColour = 0x000000FF;
    all.m_ShadowXOffset = 2;
    all.m_ShadowYOffset = 2;
    all.m_OutlineColour = 0xFFFFFFFF;
    all.m_OutlineWidth = 25;
    all.m_TextBlur = 0.3f;
    all.m_XTextScale = all.m_YTextScale = 1.5f;
    ZQFont_Plot(&all, 600, 10, 100, "All three, scaled", true, nullptr);

    zqfontstyle thin = Style();
    thin.m_OutlineColour = 0;
    thin.m_TextBlur = 0.0f;
    thin.m_Italic = 4;
    ZQFont_Plot(&thin, 600, 10, 140, "Italic and \xE9\x41t\xE9\x41 (mapped characters)", true, nullptr);
    gxgolden::Compare("zqfont/passes", gxgolden::Capture(0, 0, 400, 170), 400, 170);
}

TEST_F(FontGolden, LayoutDrawing)
{
    MakeSprite(12, 24);
    // Background, border and a box behind the first character; centred and justified lines.
    zqfontstyle boxed = Style();
    boxed.Format = ZQFONT_BORDER | ZQFONT_FULLSPACE;
    boxed.BGColour = 0x102060C0;
    boxed.BorderWidth = 4;
    boxed.BorderColour = 0xFFFFFFFF;
    boxed.m_FirstCharBGColour = 0xC03030FF;
    boxed.m_FirstCharWidth = 20;
    ZQFont_Plot(&boxed, 180, 10, 10, "Once upon a time the words were spread out to the edge.", true, nullptr);

    // A highlighted link between two others, and a tinted and a plain sprite.
    zqfontstyle links = Style();
    tZQFontLink found[4] = {};
    ZQFont_Plot(&links, 300, 220, 10, "{a/}One{} {b/}Two{} {c/}Three{} {Star#} {Star}", false, found);
    ZQFont_DoPlot(1, 0xFF8000FF);

    // Four lines in a clip two lines high end in three dots; a line cut on the right ends in three dots.
    const tZQ2DBox clip{{220, 40}, {420, 84}};
    ZQ2D_SetClipZone(&clip);
    zqfontstyle ellipsis = Style();
    ellipsis.Format = ZQFONT_ELLIPSIS_BOTTOM;
    ZQFont_Plot(&ellipsis, 190, 220, 40, "First line of four\nSecond line here\nThird\nFourth", true, nullptr);
    ZQ2D_SetClipZone(nullptr);
    const tZQ2DBox right{{220, 100}, {380, 130}};
    ZQ2D_SetClipZone(&right);
    zqfontstyle cut = Style(0xA0FFA0FF);
    cut.Format = ZQFONT_ELLIPSIS_RIGHT;
    ZQFont_Plot(&cut, 1000, 220, 104, "A line far too long for its clip", true, nullptr);
    ZQ2D_SetClipZone(nullptr);

    // Turned a quarter either way, centred, right-aligned.
    zqfontstyle up = Style(0xFFFF80FF);
    up.Format = ZQFONT_ROTATE_CCW90;
    ZQFont_Plot(&up, 200, 20, 300, "Upwards", true, nullptr);
    zqfontstyle down = Style(0x80FFFFFF);
    down.Format = ZQFONT_ROTATE_CW90;
    ZQFont_Plot(&down, 200, 80, 150, "Downwards", true, nullptr);
    zqfontstyle centre = Style();
    centre.Format = ZQFONT_CENTRE;
    ZQFont_Plot(&centre, 200, 300, 160, "Centred\non two lines", true, nullptr);
    zqfontstyle r = Style();
    r.Format = ZQFONT_RIGHT | ZQFONT_BOTTOM;
    ZQFont_Plot(&r, 200, 430, 280, "Right, bottom", true, nullptr);

    // The software clip cuts glyph quads through their middle.
    const tZQ2DBox soft{{100, 240}, {180, 262}};
    ZQ2D_SetSoftwareClipZone(&soft);
    zqfontstyle clipped = Style();
    ZQFont_Plot(&clipped, 400, 90, 240, "Clipped softly", true, nullptr);
    ZQ2D_SetSoftwareClipZone(nullptr);
    gxgolden::Compare("zqfont/layout", gxgolden::Capture(0, 0, 440, 310), 440, 310);
}

TEST_F(FontGolden, FallbackFont)
{
    gMSFont.pDefaultFont = nullptr;
    zqfontstyle fallback;
    fallback.FGColour = 0xFFFFFFFF;
    ZQFont_Plot(&fallback, 300, 10, 10, "ABCDEFGHIJKLMNOPQRSTUVWXYZ\n0123456789 /:\"_'-.(),*\nWii remote", true,
                nullptr);
    gxgolden::Compare("zqfont/fallback", gxgolden::Capture(0, 0, 240, 60), 240, 60);
}

// A font given a material of its own is drawn by the material's first pass: here a plain textured one blended by
// alpha, so the glyph pages' distance fields show soft instead of thresholded, in the vertex colours; the font set-up
// draws the line under it as always.
TEST_F(FontGolden, FontDrawnByItsOwnMaterial)
{
    tWIIMaterial::Initialise();
    tWIIShader::Initialise();
    tZQAssetPool::CreateGroup("//FontMaterial", true);
    tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    tZQMaterial* pMaterial = tZQMaterial::Create("//FontMaterial/Soft");
    ASSERT_NE(pMaterial, nullptr);
    const char* maps[] = {tWIIBitmap::DEFAULT_BITMAP};
    const long streams[] = {tZQMaterial::DATA_RGBA, tZQMaterial::DATA_UV, tZQMaterial::DATA_END};
    const long blends[] = {tMaterialBlend::BLEND_AVERAGED, 0, tMaterialBlend::BLEND_NONE, 0};
    pMaterial->ClaimData(1);
    pMaterial->AddEffect("TEXTURED", 1, maps, streams, blends);
    pMaterial->SetCullMode(tZQMaterial::CULL_NONE);
    pMaterial->SetSpecular(0);
    pMaterial->Process();
    ASSERT_EQ(static_cast<tWIIMaterial*>(pMaterial)->GetNumPasses(), 1);

    m_pFont->pCustomMaterial = pMaterial;
    zqfontstyle own = Style(0xFFD040FF);
    ZQFont_Plot(&own, 600, 10, 10, "Drawn by its own material", true, nullptr);
    m_pFont->pCustomMaterial = nullptr;
    zqfontstyle plain = Style(0xFFD040FF);
    ZQFont_Plot(&plain, 600, 10, 40, "Drawn by the font set-up", true, nullptr);
    gxgolden::Compare("zqfont/own_material", gxgolden::Capture(0, 0, 300, 70), 300, 70);
    pMaterial->Release();
}

// Every printable ASCII character of a font the tool builds from the demo TrueType font (as the build makes the
// default font) draws its own glyph through the file, the character map and the drawing passes.
TEST_F(FontGolden, EveryPrintableAsciiCharacterDrawsItsOwnGlyph)
{
    std::vector<std::string> texts;
    for (char c = 33; c < 127; ++c)
        texts.emplace_back(c == '{' || c == '[' ? 2 : 1, c); // alone they open a sprite or hidden text
    ExpectEachDrawnAndDistinct(texts, DrawInCells(Style(), texts));
}

// The fallback font draws each of its letters, digits and punctuation marks, and the narrow i of "Wii", each with
// its own picture.
TEST_F(FontGolden, EveryFallbackCharacterDrawsItsOwnGlyph)
{
    gMSFont.pDefaultFont = nullptr;
    zqfontstyle fallback;
    fallback.FGColour = 0xFFFFFFFF;
    std::vector<std::string> texts;
    for (const char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/:\"_'-.(),*"))
        texts.emplace_back(1, c);
    texts.emplace_back("Wii");
    std::vector<std::vector<uint8_t>> cells = DrawInCells(fallback, texts);
    ASSERT_EQ(cells.size(), texts.size());
    // The second narrow i of "Wii" starts 10 pixels right of where a character starts (a whole advance for the W,
    // half of one for the first i, drawn 2 to the left); moved back by that, alone in its cell (the first i left
    // out), it is compared with the other glyphs.
    std::vector<uint8_t>& narrow = cells.back();
    for (size_t y = 0; y < kCellSize; ++y)
        for (size_t x = 0; x < kCellSize; ++x)
            for (size_t c = 0; c < 4; ++c)
                narrow[(y * kCellSize + x) * 4 + c] =
                    x >= 4 && x + 10 < kCellSize ? narrow[(y * kCellSize + x + 10) * 4 + c] : cells[0][c];
    texts.back() = "narrow i of Wii";
    ExpectEachDrawnAndDistinct(texts, cells);
    // A lower-case letter draws its upper-case glyph; a character the fallback font lacks only advances.
    const std::vector<std::vector<uint8_t>> more = DrawInCells(fallback, {"a", "q", "<"});
    ASSERT_EQ(more.size(), 3u);
    EXPECT_EQ(more[0], cells[0]);
    EXPECT_EQ(more[1], cells[16]);
    EXPECT_EQ(LitPixels(more[2]), 0u);
}

} // namespace FontGoldenTests
