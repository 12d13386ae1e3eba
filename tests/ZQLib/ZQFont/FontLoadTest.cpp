// The font reader: versions 3 to 5, the character map and its replacement, kerning rows, and fonts refused whole
// when a count, index or value does not fit the file.
#include "FontTestSupport.h"

#include "ZQFont/ZQFontPlot.h"

#include <cstring>
#include <limits>

using namespace fonttest;

TEST_F(FontTest, EachVersionLoadsWithTheFieldsItLacksFilledIn)
{
    struct
    {
        int Version;
        int32_t GlyphSpacing; // written
        int32_t Border;       // written
        int32_t ExpectSpacing, ExpectBorder;
    } cases[] = {{3, 7, 5, 1, 0}, {4, 7, 5, 7, 0}, {5, 7, 5, 7, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Version);
        fontwriter::tFontFile f = MakeFont(c.Version, true);
        f.GlyphSpacing = c.GlyphSpacing;
        f.GlyphRenderBorder = c.Border;
        f.ExtraLineHeight = 3;
        msfont* p = Load(f);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Version, c.Version);
        EXPECT_EQ(p->Height, kHeight);
        EXPECT_EQ(p->BaseLine, kBaseLine);
        EXPECT_EQ(p->NoOfChars, 99);
        EXPECT_EQ(p->ExtraLineHeight, 3);
        EXPECT_EQ(p->GlyphSpacing, c.ExpectSpacing);
        EXPECT_EQ(p->GlyphRenderBorder, c.ExpectBorder);
        EXPECT_EQ(p->NoOfTextures, 1);
        ASSERT_NE(p->pAssetBlock, nullptr);
        // The glyphs, map and kerning follow the header wherever the version puts them.
        EXPECT_EQ(p->Characters['W' - 32].Width, 10.0f);
        EXPECT_EQ(p->Characters[98].Width, 7.0f);
        EXPECT_EQ(ZQFont_FixupUnicode(p, kEuro), 98);
        ASSERT_NE(p->pKerning, nullptr);
        EXPECT_EQ(ZQFont_GetKernedWidth(p, 'A', 'V'), 3);
        // The last kerning byte of the last row is read from the file's end.
        EXPECT_EQ(p->pKerning[98 * 128 + 98], 8);
    }
    EXPECT_FALSE(m_Reports.Saw("refused"));
}

TEST_F(FontTest, KerningRowsShorterThanTheStrideAreReadWithTheirPadding)
{
    // 99 glyphs with ShiftChars 7: each row is 99 bytes and 29 more.
    fontwriter::tFontFile f = MakeFont(5, true);
    f.Kerning[5 * 128 + 98] = 42;
    f.Kerning[5 * 128 + 100] = 99; // padding: never a pair
    f.Kerning[98 * 128 + 0] = 17;
    msfont* p = Load(f);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(ZQFont_GetKernedWidth(p, 5 + 32, 98 + 32), 42);
    EXPECT_EQ(ZQFont_GetKernedWidth(p, 98 + 32, 32), 17);
    // Glyph 100 does not exist: the width and spacing of glyph 5 stand in.
    EXPECT_EQ(ZQFont_GetKernedWidth(p, 5 + 32, 100 + 32), 1 + 6);
}

TEST_F(FontTest, KerningCodesAndFallbacks)
{
    msfont* p = Load(MakeFont(5, true));
    ASSERT_NE(p, nullptr);
    // 128 counts as the space (code 32), on either side.
    EXPECT_EQ(ZQFont_GetKernedWidth(p, 128, 'a'), ZQFont_GetKernedWidth(p, 32, 'a'));
    EXPECT_EQ(ZQFont_GetKernedWidth(p, 'a', 128), ZQFont_GetKernedWidth(p, 'a', 32));
    // A second code below 32 falls back to width plus spacing; a first code below 32 gives 0.
    EXPECT_EQ(ZQFont_GetKernedWidth(p, 'W', 10), 10 + 1);
    EXPECT_EQ(ZQFont_GetKernedWidth(p, 9, 'a'), 0);
    // Without a table: width plus spacing.
    fontwriter::tFontFile plain = MakeFont(5, false);
    plain.GlyphSpacing = 2;
    msfont* q = Load(plain);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->pKerning, nullptr);
    EXPECT_EQ(ZQFont_GetKernedWidth(q, 'A', 'V'), 6 + 2);
}

TEST_F(FontTest, CharacterMapWithAndWithoutReplacement)
{
    msfont* p = Load(MakeFont(5, false));
    ASSERT_NE(p, nullptr);
    struct
    {
        uint16_t Replacement;
        uint16_t Char;
        long Fixup, WErr, NoReplacement;
    } cases[] = {
        {0, kEAcute, 97, 97, 97},
        {0, kMissing, 0, -1, -1},
        {0, 'a', 'a' - 32, 'a' - 32, 'a' - 32},
        {'?', kMissing, '?' - 32, '?' - 32, -1},
        {kEuro, kMissing, 98, 98, -1},
        {kMissing, kMissing, 0, -1, -1}, // a replacement the font lacks itself
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Char);
        ZQFont_SetUnmappedCharReplacement(c.Replacement, nullptr);
        EXPECT_EQ(ZQFont_FixupUnicode(p, c.Char), c.Fixup);
        EXPECT_EQ(ZQFont_FixupUnicodeWErr(p, c.Char), c.WErr);
        EXPECT_EQ(ZQFont_FixupUnicodeWErrNoReplacement(p, c.Char), c.NoReplacement);
    }
    // Characters listed as unmapped take the replacement although the font has them.
    static const uint16_t kList[] = {kEAcute, 0};
    ZQFont_SetUnmappedCharReplacement('?', kList);
    EXPECT_TRUE(IsCharToTreatAsUnmapped(kEAcute));
    EXPECT_EQ(ZQFont_FixupUnicode(p, kEAcute), '?' - 32);
}

TEST_F(FontTest, ReplacementCopiesOverEmptyAndListedGlyphs)
{
    static const uint16_t kList[] = {kEuro, 0};
    ZQFont_SetUnmappedCharReplacement('#', kList);
    // Loaded after the replacement was set: DEL (an empty glyph) and the euro sign become copies of '#'.
    msfont* p = Load(MakeFont(5, true));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Characters[127 - 32].Width, Width('#'));
    EXPECT_EQ(p->Characters[98].Width, Width('#'));
    EXPECT_EQ(p->Characters[98].TopLeftU, p->Characters['#' - 32].TopLeftU);
    // Their kerning rows and columns are the replacement's.
    EXPECT_EQ(ZQFont_GetKernedWidth(p, 127, 'a'), Width('#') + 1);
    EXPECT_EQ(p->pKerning[('a' - 32) * 128 + 95], p->pKerning[('a' - 32) * 128 + ('#' - 32)]);
    // Glyphs with a size are left alone.
    EXPECT_EQ(p->Characters['a' - 32].Width, 6.0f);
}

TEST_F(FontTest, BadFontsAreRefusedWholeWithAReport)
{
    struct tCase
    {
        const char* What;
        void (*Change)(fontwriter::tFontFile&);
    };
    const tCase cases[] = {
        {"no glyphs", [](fontwriter::tFontFile& f) { f.NoOfCharsOverride = 0; }},
        {"64000 glyphs", [](fontwriter::tFontFile& f) { f.NoOfCharsOverride = 64000; }},
        {"more glyphs than the file holds", [](fontwriter::tFontFile& f) { f.NoOfCharsOverride = 5000; }},
        {"legacy version", [](fontwriter::tFontFile& f) { f.Version = 2; }},
        {"map page out of range", [](fontwriter::tFontFile& f) { f.MapTable[0x41] = 3; }},
        {"map page count beyond the file", [](fontwriter::tFontFile& f) { f.MappingsOverride = 200; }},
        {"map names a missing glyph", [](fontwriter::tFontFile& f) { f.Pages[0][0x41] = 500; }},
        {"kerning stride too short", [](fontwriter::tFontFile& f) { f.ShiftChars = 6; }},
        {"kerning cut short", [](fontwriter::tFontFile& f) { f.Kerning.resize(f.Kerning.size() - 1); }},
        {"kerning flag without a table",
         [](fontwriter::tFontFile& f)
         {
             f.Kerning.clear();
             f.KerningFlag = 1;
         }},
        {"more pages than the page file holds", [](fontwriter::tFontFile& f) { f.NoOfTextures = 2; }},
        {"page count negative", [](fontwriter::tFontFile& f) { f.NoOfTextures = -1; }},
        {"glyph value not finite",
         [](fontwriter::tFontFile& f) { f.Glyphs[3][1] = std::numeric_limits<float>::infinity(); }},
        {"glyph value out of range", [](fontwriter::tFontFile& f) { f.Glyphs[3][0] = 3.0e9f; }},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.What);
        m_Reports.Clear();
        fontwriter::tFontFile f = MakeFont(5, true);
        c.Change(f);
        EXPECT_EQ(Load(f), nullptr);
        EXPECT_TRUE(m_Reports.Saw("Fonts/F")) << "the report names the file";
        EXPECT_TRUE(m_Reports.Saw("refused"));
        // Nothing stopped the program: the reports stay below the stopping levels.
        for (tAssertLevel level : m_Reports.Levels())
            EXPECT_LT(static_cast<int>(level), 8);
    }
}

TEST_F(FontTest, EveryCutOfAFontIsRefused)
{
    const std::vector<uint8_t> whole = fontwriter::FontFileBytes(MakeFont(3, true));
    ASSERT_NE(LoadBytes(whole), nullptr);
    for (size_t size = 0; size < whole.size(); size += (size < 400 ? 1 : 97))
    {
        SCOPED_TRACE(size);
        EXPECT_EQ(LoadBytes(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(size))), nullptr);
    }
}

TEST_F(FontTest, MissingFilesAreReported)
{
    EXPECT_EQ(ZQFont_LoadFont("Fonts/NotThere"), nullptr);
    EXPECT_TRUE(m_Reports.Saw("Failed to load FNT file 'Fonts/NotThere.fnt'"));
    // The font file without its pages.
    const std::vector<uint8_t> fnt = fontwriter::FontFileBytes(MakeFont(5, false));
    tNamedMemoryFiles::Register("Fonts/NoPages.fnt", fnt.data(), static_cast<long>(fnt.size()));
    m_Reports.Clear();
    EXPECT_EQ(ZQFont_LoadFont("Fonts/NoPages"), nullptr);
    EXPECT_TRUE(m_Reports.Saw("Failed to load font texture file 'Fonts/NoPages'"));
    tNamedMemoryFiles::Forget("Fonts/NoPages.fnt");
}
