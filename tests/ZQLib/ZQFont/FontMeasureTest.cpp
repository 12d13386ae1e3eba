// Measuring text: advances with and without kerning, italics and scales, tags, links, sprites, new lines, the
// widest word, one character's width, heights, and the measurements without any font.
#include "FontTestSupport.h"

#include "ZQText/ZQFontEncode.h"

using namespace fonttest;

namespace
{
// The length is the encoder's return value, so the buffer needs no closing zero. The euro sign,
// for one, fills three of the four bytes.
std::string Encoded(uint16_t c)
{
    unsigned char bytes[4] = {};
    const long n = ZQFont_EncodeChar(c, bytes);
    return std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(n));
}
} // namespace

TEST_F(FontTest, MeasuringCases)
{
    // The sprite has to exist before the loop: a tag whose sprite is not found is measured as '#',
    // 7 + 1 = 8 wide, and not as 16.
    MakeSprite(16, 20);
    msfont* pKerned = Load(MakeFont(5, true));
    msfont* pPlain = Load(MakeFont(5, false));
    ASSERT_NE(pKerned, nullptr);
    ASSERT_NE(pPlain, nullptr);
    const std::string eAcute = Encoded(kEAcute);
    struct
    {
        const char* What;
        // With the table, 'A' before 'V' advances 3 and 'V' its width plus 1: 3 + 7 = 10. Without
        // it, both advance width plus spacing: 7 + 7 = 14.
        bool bKerned;
        std::string Text;
        // Italic 5 on "abc" makes each advance 8 and adds the shear once at the end: 3 * 8 + 5 =
        // 29.
        float Italic, XScale;
        // MinWidth is the widest word: "a bb" is 7 + 5 + 14 = 26 wide, its widest word 14. A
        // sprite 20 high is centred on the line of 10, so it reaches from -5 to 15.
        float Width, MinWidth, Top, Bottom;
        // A space splits a link in two, so "a b" inside one link counts 2.
        long Links;
    } cases[] = {
        {"plain", true, "abc", 0, 1, 21, 21, 0, 10, 0},
        {"kerned pair", true, "AV", 0, 1, 10, 10, 0, 10, 0},
        {"no kerning table", false, "AV", 0, 1, 14, 14, 0, 10, 0},
        {"words", true, "a bb", 0, 1, 26, 14, 0, 10, 0},
        {"italic", true, "abc", 5, 1, 29, 29, 0, 10, 0}, // each advance 1 wider, then the shear
        {"scaled", true, "abc", 0, 2, 42, 42, 0, 10, 0},
        {"two braces are one", true, "{{a", 0, 1, 11, 11, 0, 10, 0},
        {"missing sprite is a number sign", true, "{Nothing}a", 0, 1, 15, 15, 0, 10, 0},
        {"hash tag is nothing", true, "{#note}a", 0, 1, 7, 7, 0, 10, 0},
        {"hidden text", true, "[hidden]a", 0, 1, 7, 7, 0, 10, 0},
        {"mapped character", true, eAcute + "a", 0, 1, 13, 13, 0, 10, 0},
        {"new line ends a line with kerning", true, "a\nbbb", 0, 1, 21, 21, 0, 10, 0},
        {"new line does not without", false, "a\nbbb", 0, 1, 28, 21, 0, 10, 0},
        {"tall sprite", true, "a{Star}", 0, 1, 23, 23, -5, 15, 0},
        {"link", true, "{go/}ab{}c", 0, 1, 21, 21, 0, 10, 1},
        {"space inside a link counts", true, "{go/}a b{}", 0, 1, 19, 7, 0, 10, 2},
        {"no sprite while a link is open", true, "{go/}a{Star}b", 0, 1, 14, 14, 0, 10, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.What);
        zqfontstyle style;
        style.pFont = c.bKerned ? pKerned : pPlain;
        style.m_Italic = c.Italic;
        style.m_XScale = c.XScale;
        const char* p = c.Text.c_str();
        // No case expects 99, so a result the call failed to write would show.
        float top = 99, bottom = 99, minWidth = 99;
        EXPECT_FLOAT_EQ(ZQFont_GetWidthAndAdvance(&style, &p, -1, top, bottom, &minWidth), c.Width);
        EXPECT_FLOAT_EQ(minWidth, c.MinWidth);
        EXPECT_FLOAT_EQ(top, c.Top);
        EXPECT_FLOAT_EQ(bottom, c.Bottom);
        // The count takes no style or string: it belongs to the measurement just made, so it is
        // read before the next one.
        EXPECT_EQ(ZQFont_GetNumLinks(), c.Links);
        EXPECT_EQ(*p, 0) << "the whole string is read";
    }
}

TEST_F(FontTest, MeasuringStopsAfterMaxCharsAndAdvancesTheString)
{
    msfont* p = Load(MakeFont(5, true));
    ASSERT_NE(p, nullptr);
    zqfontstyle style;
    style.pFont = p;
    const std::string text = "ab" + Encoded(kEuro) + "cd";
    const char* s = text.c_str();
    float top = 0, bottom = 0;
    // The limit counts characters, not bytes: three characters move the pointer 2 + 3 = 5 bytes.
    EXPECT_FLOAT_EQ(ZQFont_GetWidthAndAdvance(&style, &s, 3, top, bottom, nullptr), 7 + 7 + 8);
    EXPECT_EQ(s, text.c_str() + 5);
    EXPECT_FLOAT_EQ(ZQFont_GetWidth(&style, "abc", nullptr), 21);
}

TEST_F(FontTest, OneCharacterWidthGoesThroughTheMap)
{
    msfont* p = Load(MakeFont(5, true));
    ASSERT_NE(p, nullptr);
    zqfontstyle style;
    style.pFont = p;
    style.m_XTextScale = 2;
    const std::string text = Encoded(kEAcute) + "W" + Encoded(kMissing);
    const char* s = text.c_str();
    // One character's width leaves out the spacing: 5 * 2 = 10, where a whole-string advance would
    // start from 6.
    EXPECT_FLOAT_EQ(ZQFont_GetOneCharWidth(&style, &s), 10);
    EXPECT_FLOAT_EQ(ZQFont_GetOneCharWidth(&style, &s), 20);
    // SetUp cleared the replacement, so the unmapped character is 0 wide, yet the pointer still
    // moves past it.
    EXPECT_FLOAT_EQ(ZQFont_GetOneCharWidth(&style, &s), 0);
    EXPECT_EQ(*s, 0);
    s = "a";
    EXPECT_FLOAT_EQ(ZQFont_GetOneCharWidth(nullptr, &s), 0);
}

TEST_F(FontTest, HeightsAndTheDefaultFont)
{
    msfont* p = Load(MakeFont(5, true));
    ASSERT_NE(p, nullptr);
    zqfontstyle style;
    style.pFont = p;
    style.m_YScale = 2;
    style.m_YTextScale = 1.5f;
    // Both scales apply when the flag is true, 10 * 2 * 1.5 = 30; false gives the font's own
    // height.
    EXPECT_FLOAT_EQ(ZQFont_GetHeight(&style, true), 30);
    EXPECT_FLOAT_EQ(ZQFont_GetHeight(&style, false), 10);
    // No font at all: 8 a character, 14 a line.
    ASSERT_EQ(gMSFont.pDefaultFont, nullptr);
    EXPECT_FLOAT_EQ(ZQFont_GetHeight(nullptr, true), 14);
    EXPECT_FLOAT_EQ(ZQFont_GetWidth(nullptr, "abc", nullptr), 24);
    // The default font at its scale stands in for a style without a font.
    gMSFont.pDefaultFont = p;
    // The null font leaves the default set above in place and changes only its scale.
    ZQFont_SetDefault(nullptr, 2.0f);
    EXPECT_FLOAT_EQ(ZQFont_GetHeight(nullptr, true), 20);
    EXPECT_FLOAT_EQ(ZQFont_GetWidth(nullptr, "abc", nullptr), 42);
    zqfontstyle noFont;
    EXPECT_FLOAT_EQ(ZQFont_GetWidth(&noFont, "ab", nullptr), 28);
    // The default is global and TearDown releases this font, so both settings are put back for the
    // tests that follow.
    ZQFont_SetDefault(nullptr, 1.0f);
    gMSFont.pDefaultFont = nullptr;
}
