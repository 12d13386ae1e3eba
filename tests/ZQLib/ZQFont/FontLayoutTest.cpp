// The layout of text into lines: the bounding boxes of wrap, hyphens, justification, alignments, rotations, line
// spacing, scales, sprites and links; text longer than the buffers, control codes, and the fallback font.
#include "FontTestSupport.h"

#include "ZODov/ZODov.h"
#include "ZQFont/Shared/ZQFontLayoutState.h"

#include <cstring>
#include <string>

using namespace fonttest;

namespace
{
// The origin is not zero and differs in x and y, so a layout that forgot or swapped the offsets
// would fail.
constexpr float kOrgX = 100.0f;
constexpr float kOrgY = 50.0f;

struct tBox
{
    float Left, Top, Right, Bottom;
};

void ExpectBox(const tZQ2DBox& actual, const tBox& expected)
{
    EXPECT_FLOAT_EQ(actual.TopLeft.X, expected.Left);
    EXPECT_FLOAT_EQ(actual.TopLeft.Y, expected.Top);
    EXPECT_FLOAT_EQ(actual.BotRight.X, expected.Right);
    EXPECT_FLOAT_EQ(actual.BotRight.Y, expected.Bottom);
}
} // namespace

// Advances in the test font are the glyph width plus 1: "a" 7, a space 5, "-" 5; lines are 10 high.
TEST_F(FontTest, LayoutBoxes)
{
    // The sprite is 16 wide and 20 high, twice the height of a line of text.
    MakeSprite(16, 20);
    msfont* pFont = Load(MakeFont(5, true));
    ASSERT_NE(pFont, nullptr);
    struct
    {
        const char* What;
        // The three glyphs of "aaa" start at 0, 7 and 14 and the last is 6 wide, so the box ends
        // at 20, but the advances sum to 21. Right alignment moves the start back by 21, and
        // centring by half of that, 10.5, which puts the right edge at 9.5.
        uint32_t Format;
        // At 30, four letters end at 27 and a fifth would end at 34, so the line breaks before it.
        // Justifying stretches the advances to the full 30, and the gap of 1 after the last glyph
        // leaves the box at 29. For "a a a" in 40, the advances sum to 31, so the two spaces share
        // 9.
        float MaxWidth;
        // In the tab case the second letter starts at 32 and ends at 38. In the tag case the
        // double brace draws a single one, which starts at 7 and ends at 10.
        const char* Text;
        tBox Box; // relative to the origin
        // Counts lines that hold characters: "aaa\n\naaa" is 30 high but has 2.
        long Lines;
        // Added between lines and not after the last: 10 + 4 + 10 gives 24.
        int32_t LineSpacing = 0;
        // Used for both axes, so 2 turns 20 x 10 into 40 x 20.
        float XScale = 1.0f;
    } cases[] = {
        {"one line", 0, 100, "aaa", {0, 0, 20, 10}, 1},
        {"wrap at a space", 0, 30, "aaa aaa", {0, 0, 20, 20}, 2},
        {"a long word breaks before the overflowing character", 0, 30, "aaaaaa", {0, 0, 27, 20}, 2},
        {"a hyphen stays on its line", 0, 30, "aa-aaaa", {0, 0, 27, 20}, 2},
        {"right: the line's width is its advances", ZQFONT_RIGHT, 100, "aaa", {-21, 0, 0, 10}, 1}, // the box starts at
                                                                                                   // the origin
        {"centre", ZQFONT_CENTRE, 100, "aaa", {-10.5f, 0, 9.5f, 10}, 1},
        {"full spreads every character", ZQFONT_FULL, 30, "aaa aaa", {0, 0, 29, 20}, 2},
        {"full space widens the spaces", ZQFONT_FULLSPACE, 40, "a a a aaaaa", {0, 0, 39, 20}, 2},
        {"full space needs two spaces", ZQFONT_FULLSPACE, 50, "aaa aaa aaa", {0, 0, 46, 20}, 2},
        {"last line not justified", ZQFONT_FULL, 100, "aaa", {0, 0, 20, 10}, 1},
        {"a line ending at a new line is justified", ZQFONT_FULL, 30, "aaa\naaa", {0, 0, 29, 20}, 2},
        {"bottom", ZQFONT_BOTTOM, 100, "aaa", {0, -10, 20, 0}, 1},
        {"middle", ZQFONT_MIDDLE, 100, "aaa", {0, -5, 20, 5}, 1},
        {"baseline", ZQFONT_BASELINE, 100, "aaa", {0, -8, 20, 2}, 1},
        {"counter-clockwise", ZQFONT_ROTATE_CCW90, 100, "aaa", {0, -20, 10, 0}, 1},
        {"clockwise", ZQFONT_ROTATE_CW90, 100, "aaa", {-10, 0, 0, 20}, 1},
        {"line spacing between lines only", 0, 30, "aaa aaa", {0, 0, 20, 24}, 2, 4},
        {"layout scale", 0, 100, "aaa", {0, 0, 40, 20}, 1, 0, 2.0f},
        {"an empty line takes room", 0, 100, "aaa\n\naaa", {0, 0, 20, 30}, 2},
        {"a tall sprite raises its line", 0, 100, "a{Star}a", {0, 0, 29, 20}, 1},
        {"no sprites keeps the gap", ZQFONT_NOSPRITES, 100, "a{Star}a", {0, 0, 29, 20}, 1},
        {"tab to the next stop", 0, 100, "a\ta", {0, 0, 38, 10}, 1},
        {"tags take no room", 0, 100, "{#x}[hidden]a{{", {0, 0, 10, 10}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        zqfontstyle style;
        style.pFont = pFont;
        style.Format = c.Format;
        style.LineSpacing = c.LineSpacing;
        style.m_XScale = c.XScale;
        style.m_YScale = c.XScale;
        const tZQ2DBox* pBox = ZQFont_Plot(&style, c.MaxWidth, kOrgX, kOrgY, c.Text, false, nullptr);
        ASSERT_NE(pBox, nullptr);
        ExpectBox(*pBox, {kOrgX + c.Box.Left, kOrgY + c.Box.Top, kOrgX + c.Box.Right, kOrgY + c.Box.Bottom});
        // The layout is a global that the next plot overwrites, so it is checked straight after
        // its own plot.
        EXPECT_EQ(g_ZQFontLayout.NumLines, c.Lines);
    }
    // The cases contain tabs and new lines, which are part of normal text and must not set off the
    // warning.
    EXPECT_FALSE(m_Reports.Saw("control code"));
}

TEST_F(FontTest, LayoutLineRecords)
{
    MakeSprite(16, 20);
    msfont* pFont = Load(MakeFont(5, true));
    ASSERT_NE(pFont, nullptr);
    zqfontstyle style;
    style.pFont = pFont;
    style.LineSpacing = 2;
    // The letter and the sprite take 7 + 16 = 23 and the space brings it to 28, so "aa-" no longer
    // fits in 30 and starts the second line; "aaaa" goes to the third.
    ZQFont_Plot(&style, 30, 0, 0, "a{Star} aa-aaaa", false, nullptr);
    ASSERT_EQ(g_ZQFontLayout.NumLines, 3);
    const msfont_line& first = g_ZQFontLayout.pLines[0];
    const msfont_line& second = g_ZQFontLayout.pLines[1];
    const msfont_line& third = g_ZQFontLayout.pLines[2];
    // "a", the sprite and "aa-" would not fit: the first line is "a" and the sprite, centred on the taller line.
    EXPECT_TRUE(first.m_EmbededSpritesFound);
    // m_EndChar is one past the last character, so the difference is the count. A sprite takes one
    // record, like a letter.
    EXPECT_EQ(first.m_EndChar - first.m_pFirstChar, 2);
    // The text is 10 high on a line of 20, so it starts (20 - 10) / 2 = 5 down.
    EXPECT_FLOAT_EQ(first.m_YPos, 5);
    // The sprite's 20 exceeds the text's 10 + 2, and the spacing is not added on top of it.
    EXPECT_FLOAT_EQ(first.m_Height, 20);
    EXPECT_FLOAT_EQ(first.m_MaxXPos, 23);
    // "aa-" and "aaaa", the hyphen kept on its line.
    EXPECT_FALSE(second.m_EmbededSpritesFound);
    EXPECT_EQ(second.m_EndChar - second.m_pFirstChar, 3);
    // Advances are summed here, 7 + 7 + 5, so the gap after the last character is included, unlike
    // in the bounding box.
    EXPECT_FLOAT_EQ(second.m_MaxXPos, 19);
    EXPECT_FLOAT_EQ(second.m_YPos, 20);
    EXPECT_FLOAT_EQ(second.m_Height, 12);
    // The second line starts where the first ends: the space at which the text wrapped has no
    // record in either.
    EXPECT_EQ(second.m_pFirstChar, first.m_EndChar);
    EXPECT_EQ(third.m_EndChar - third.m_pFirstChar, 4);
    // 20 for the first line and 12 for the second.
    EXPECT_FLOAT_EQ(third.m_YPos, 32);
    EXPECT_FLOAT_EQ(third.m_Height, 10); // the last line loses its spacing
}

TEST_F(FontTest, LinksAndTheirBoxes)
{
    msfont* pFont = Load(MakeFont(5, true));
    ASSERT_NE(pFont, nullptr);
    struct
    {
        const char* What;
        uint32_t Format;
        float MaxWidth;
        const char* Text;
        // Relative to the origin, one for each line a link touches. In "x{go/}aa{}" the x takes 7,
        // so the link runs from 7 to 7 + 7 + 6 = 20. Turned counter-clockwise the same run goes
        // upwards, from -7 to -20; clockwise it goes down from 7 to 20.
        std::vector<tBox> Boxes;
        // A link that wraps is listed once per line, so its target appears twice.
        std::vector<std::string> Targets;
    } cases[] = {
        {"one link", 0, 100, "x{go/}aa{}y", {{7, 0, 20, 10}}, {"go/"}},
        {"two links on a line", 0, 100, "{one/}a{} {two/}b{}", {{0, 0, 6, 10}, {12, 0, 18, 10}}, {"one/", "two/"}},
        {"a link across a wrap", 0, 30, "{one/}aaa aaa{}", {{0, 0, 20, 10}, {0, 10, 20, 20}}, {"one/", "one/"}},
        {"counter-clockwise", ZQFONT_ROTATE_CCW90, 100, "x{go/}aa{}", {{0, -20, 10, -7}}, {"go/"}},
        {"clockwise", ZQFONT_ROTATE_CW90, 100, "x{go/}aa{}", {{-10, 7, 0, 20}}, {"go/"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        zqfontstyle style;
        style.pFont = pFont;
        style.Format = c.Format;
        tZQFontLink links[8] = {};
        ZQFont_Plot(&style, c.MaxWidth, kOrgX, kOrgY, c.Text, false, links);
        // An assertion and not an expectation, because the loop below indexes links by the
        // expected count.
        ASSERT_EQ(ZQFont_GetNumLinks(), static_cast<long>(c.Boxes.size()));
        for (size_t i = 0; i < c.Boxes.size(); ++i)
        {
            SCOPED_TRACE(i);
            const tBox& b = c.Boxes[i];
            ExpectBox(links[i].m_Box, {kOrgX + b.Left, kOrgY + b.Top, kOrgX + b.Right, kOrgY + b.Bottom});
            ASSERT_NE(links[i].m_pLink, nullptr);
            // The target's own length limits the comparison, so whatever follows it at m_pLink is
            // not looked at.
            EXPECT_EQ(std::string(links[i].m_pLink, c.Targets[i].size()), c.Targets[i]);
            // m_pLast is the last character itself and not one past it, so a link over a single
            // letter may have both equal.
            EXPECT_LE(links[i].m_CharPos.m_pFirst, links[i].m_CharPos.m_pLast);
        }
    }
    // Without a links array no link is counted.
    zqfontstyle style;
    style.pFont = pFont;
    ZQFont_Plot(&style, 100, 0, 0, "{go/}a{}", false, nullptr);
    // The plots above left a count above zero, so this also shows that each plot starts the count
    // afresh.
    EXPECT_EQ(ZQFont_GetNumLinks(), 0);
}

TEST_F(FontTest, NothingToDrawGivesAnEmptyBoxAtTheOrigin)
{
    msfont* pFont = Load(MakeFont(5, true));
    ASSERT_NE(pFont, nullptr);
    zqfontstyle style;
    style.pFont = pFont;
    for (const char* text : {"", "aaa"})
    {
        SCOPED_TRACE(text);
        // Entirely right of the screen for the second.
        const float x = *text == 0 ? kOrgX : 700.0f;
        // The box shrinks to a point at the position passed in, even for text that has a width but
        // lies off the screen.
        ExpectBox(*ZQFont_Plot(&style, 100, x, kOrgY, text, true, nullptr), {x, kOrgY, x, kOrgY});
    }
    // Null text is accepted and treated like the empty string.
    ExpectBox(*ZQFont_Plot(&style, 100, kOrgX, kOrgY, nullptr, true, nullptr), {kOrgX, kOrgY, kOrgX, kOrgY});
}

TEST_F(FontTest, ControlCodesAreSkippedWithAWarning)
{
    msfont* pFont = Load(MakeFont(5, true));
    ASSERT_NE(pFont, nullptr);
    zqfontstyle style;
    style.pFont = pFont;
    // Drops what loading the font may have reported, so the checks below see the plot's reports
    // alone.
    m_Reports.Clear();
    // The literal is split after \x1b because the b that follows is a hexadecimal digit and would
    // become part of the escape.
    const tZQ2DBox* pBox = ZQFont_Plot(&style, 100, 0, 0,
                                       "a\x01\x1b"
                                       "b\rc",
                                       true, nullptr);
    // "a", "b" and "c" at 0, 7 and 14; the carriage return takes no room either.
    ExpectBox(*pBox, {0, 0, 20, 10});
    EXPECT_TRUE(m_Reports.Saw("control code"));
    // Skipping a code may warn but must not be reported as anything graver, so each recorded level
    // has to stay under 8.
    for (tAssertLevel level : m_Reports.Levels())
        EXPECT_LT(static_cast<int>(level), 8);
}

TEST_F(FontTest, TextLongerThanTheClaimedBuffersIsCut)
{
    // The buffers keep the size of the first initialisation; a later, longer one only raises the limit.
    tZODov::Release(gMSFont.pCharacters);
    tZODov::Release(gMSFont.m_pVertexArray);
    // With null pointers and a claimed count of 0 the next initialisation claims its buffers anew,
    // here for 16 characters.
    gMSFont.pCharacters = nullptr;
    gMSFont.m_pVertexArray = nullptr;
    gMSFont.m_ClaimedChars = 0;
    ZQFont_Initialise(16);
    ZQFont_Initialise(2048);
    // The limit is now 2048 while the buffers still hold 16, so code that trusted MaxChars alone
    // would write past them.
    EXPECT_EQ(gMSFont.MaxChars, 2048);
    msfont* pFont = Load(MakeFont(5, true));
    ASSERT_NE(pFont, nullptr);
    zqfontstyle style;
    style.pFont = pFont;
    // 100 lies between the two sizes, so the cut can come from the claimed size alone.
    const std::string text(100, 'a');
    const tZQ2DBox* pBox = ZQFont_Plot(&style, 10000, 0, 0, text.c_str(), true, nullptr);
    // 16 characters: the last at 15 x 7.
    ExpectBox(*pBox, {0, 0, 15 * 7 + 6, 10});
    // Drawing fills the vertex array, which was claimed for 16 characters too, so the cut has to
    // hold here as well.
    ZQFont_DoPlot(-1, 0);
    // Wrapped into lines, the cut still holds.
    pBox = ZQFont_Plot(&style, 30, 0, 0, text.c_str(), true, nullptr);
    // Four letters fit in a width of 30, so the 16 that are kept make four lines of 10.
    EXPECT_FLOAT_EQ(pBox->BotRight.Y, 40);

    // The small buffers are given back and claimed again at 2048, since gMSFont is shared and
    // later tests need the room.
    tZODov::Release(gMSFont.pCharacters);
    tZODov::Release(gMSFont.m_pVertexArray);
    gMSFont.pCharacters = nullptr;
    gMSFont.m_pVertexArray = nullptr;
    gMSFont.m_ClaimedChars = 0;
    ZQFont_Initialise(2048);
}

TEST_F(FontTest, ABadDefaultFontIsRefusedAndTheFallbackFontDraws)
{
    const std::vector<uint8_t> bad = {10, 7, 8, 5, 0, 0, 0, 0}; // no glyphs
    tNamedMemoryFiles::Register("Fonts/Broken.fnt", bad.data(), static_cast<long>(bad.size()));
    // Kept so that the default can be put back at the end.
    const char* pPath = gMSFont.m_pPath;
    // This names the default font; the initialisation below is what tries to load it, so the
    // report is looked for after that call.
    ZQFont_SetDefault("Fonts/Broken", 1.0f);
    m_Reports.Clear();
    ZQFont_Initialise(2048);
    // With no default font, a plot with a null style falls back to the built-in glyphs.
    EXPECT_EQ(gMSFont.pDefaultFont, nullptr);
    EXPECT_TRUE(m_Reports.Saw("Fonts/Broken.fnt"));
    for (tAssertLevel level : m_Reports.Levels())
        EXPECT_LT(static_cast<int>(level), 8);
    // 8 a character, 14 a line, from the truncated origin.
    ExpectBox(*ZQFont_Plot(nullptr, 640, 10.5f, 20, "abc", true, nullptr), {10, 20, 34, 34});
    // "ab" is 2 x 8 = 16 wide, ending at 26. "Wii" at full advances would take 24 and end at 34,
    // so the box also proves that the i is narrow. Two lines of 14 reach from 20 to 48.
    ExpectBox(*ZQFont_Plot(nullptr, 640, 10, 20, "ab\nWii", true, nullptr), {10, 20, 26, 48});
    // A width narrower than a glyph (or none, before the screen is set up) puts one character on each line.
    ExpectBox(*ZQFont_Plot(nullptr, -64, 10, 20, "abc", false, nullptr), {10, 20, 18, 62});
    // The default path is restored before the broken file is forgotten, so no later initialisation
    // looks for it.
    ZQFont_SetDefault(pPath, 1.0f);
    tNamedMemoryFiles::Forget("Fonts/Broken.fnt");
}

TEST_F(FontTest, DrawingALayoutAgainKeepsItsSprites)
{
    MakeSprite(16, 20);
    msfont* pFont = Load(MakeFont(5, true));
    ASSERT_NE(pFont, nullptr);
    zqfontstyle style;
    style.pFont = pFont;
    // The text gives four records, a, sprite, b, sprite, so the sprites are at 1 and 3. The #
    // marks the second one as tinted.
    ZQFont_Plot(&style, 200, 10, 10, "a{Star}b{Star#}", true, nullptr);
    ASSERT_EQ(g_ZQFontLayout.NumLines, 1);
    // Stays usable through the loop because ZQFont_DoPlot draws the existing layout and does not
    // build a new one.
    const msfont_charpos* pChars = g_ZQFontLayout.pLines[0].m_pFirstChar;
    // The sprites stay in the layout however often it is drawn; the tinted one keeps its mark.
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(ZQFontLayout_Sprite(pChars[1]), m_pSprite);
        EXPECT_FALSE(ZQFontLayout_IsTinted(pChars[1]));
        EXPECT_EQ(ZQFontLayout_Sprite(pChars[3]), m_pSprite);
        EXPECT_TRUE(ZQFontLayout_IsTinted(pChars[3]));
        // Drawn after the checks, so the first round looks at the layout as the plot left it and
        // the later rounds at what a redraw left.
        ZQFont_DoPlot(-1, 0);
    }
}
