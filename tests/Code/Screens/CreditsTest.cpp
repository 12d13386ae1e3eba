// The credits: the rows read from credits.txt (lines, headings, keys of the credits table, the pairing into rows),
// the faults of outside text (texts and keys too long for their room), and the screen on its layout with the demo
// font: scrolling to the bottom and leaving, the quit button taken on its release, the HOME menu's pause, and a
// golden frame of the credits scrolling (a PNG of tests/fixtures/screens that has been looked at).
#include "Code/Screens/ScreenCredits.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLStyle.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQFont/ZQFont.h"
#include "ZQText/ZQText.h"
#include "ZQScreen/ZQScreen.h"
#include "tests/Code/Screens/FrontEndTestSupport.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"

#include <array>
#include <string>
#include <vector>

namespace
{
using tCredits = tScreenCredits;
constexpr uint32_t BUTTON1 = tZQInput::ACTION_BUTTON1, SELECT = tZQInput::ACTION_SELECT;

// The bytes of a credits file: a byte-order unit, then each char16_t of the text little-endian.
std::string File(const std::u16string& text, char16_t bom = u'\uFEFF')
{
    std::string out;
    for (char16_t c : bom + text)
    {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
    }
    return out;
}

struct tRow
{
    std::string Text;
    std::string Text2; // "-" for a one-entry row
    long Style;
    bool operator==(const tRow&) const = default;
};

std::ostream& operator<<(std::ostream& os, const tRow& r)
{
    return os << "{\"" << r.Text << "\", \"" << r.Text2 << "\", " << r.Style << "}";
}

std::vector<tRow> Rows()
{
    std::vector<tRow> rows;
    for (long i = 0; i < tCredits::GetNumRows(); ++i)
        rows.push_back({tCredits::GetText(i), tCredits::HasSecondEntry(i) ? tCredits::GetText2(i) : "-",
                        tCredits::GetStyle(i)});
    return rows;
}

class Credits : public tFrontEndTest
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(zq2dtest::StartScreen());
        tWIIBitmap::Initialise();
        static bool s_bFonts = false;
        if (!s_bFonts)
        {
            ZQFont_Initialise(2048);
            s_bFonts = true;
        }
        s_bWithFont = true;
        tMLStyle::Initialise();
        tFrontEndTest::SetUp();
        // The control accessors start-up installs with the menus, through which the scroll animation moves.
        tMLAnim2DVec::SetControlAccess({tMLBaseControl::GetAnimValues, tMLBaseControl::SetAnimValues});
        tZQAsset::FlushFinaliseList();
        m_Saved = {tMLScreen::m_sScreenX, tMLScreen::m_sScreenY, tMLScreen::m_sScreenW, tMLScreen::m_sScreenH};
        tMLScreen::m_sScreenX = 0;
        tMLScreen::m_sScreenY = 0;
        tMLScreen::m_sScreenW = 640;
        tMLScreen::m_sScreenH = 480;
        MSScreenHost_SetHomeMenuActive(false);
        GoTo(tScreenMainMenu::SCREEN_NAME);
    }
    void TearDown() override
    {
        MSScreenHost_SetHomeMenuActive(false);
        tCredits::Release();
        tMLScreen::m_sScreenX = m_Saved[0];
        tMLScreen::m_sScreenY = m_Saved[1];
        tMLScreen::m_sScreenW = m_Saved[2];
        tMLScreen::m_sScreenH = m_Saved[3];
        tFrontEndTest::TearDown();
        zq2dtest::StopScreen();
    }
    static void Parse(const std::string& bytes)
    {
        tCredits::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<long>(bytes.size()),
                        tMain::Get().GetCreditsText());
    }
    static tMLBaseControl* Scroll() { return Control(tCredits::SCROLL_NAME); }
    static short Offset() { return Scroll()->GetVScrollOffset(); }
    static short Bottom()
    {
        tMLBaseControl* p = Scroll();
        return static_cast<short>(p->GetTotalHeight() - p->GetInternalHeight(p->GetHeight()));
    }
    // Credits of n rows of two plain entries.
    static void ParseRows(int n)
    {
        std::u16string text;
        for (int i = 0; i < n; ++i)
            text += u"Role\r\nName\r\n";
        Parse(File(text));
    }
    void OpenCredits()
    {
        GoTo(tCredits::SCREEN_NAME);
        ASSERT_EQ(Current(), "credits");
        Frame();
    }
    std::vector<uint8_t> Draw()
    {
        tZQ2DBox all;
        ZQ2D_GetScreenRect(&all);
        ZQ2D_ClearRegion(&all, 0x101830FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
        tMenuLib::Get().DoRender(false, 0, false);
        return zq2dtest::Capture(0, 0, 640, 480);
    }

    std::array<short, 4> m_Saved{};
};

TEST_F(Credits, LinesHeadingsAndKeysMakeTheRows)
{
    const struct
    {
        const char* pWhat;
        std::u16string Text;
        std::vector<tRow> Rows;
    } cases[] = {
        {"level-3 heading: prefix and spaces skipped", u"h3.  Ann Example", {{"Ann Example", "-", 3}}},
        {"h9., h0. and hx. are plain lines", u"h9. Nine\nh0.Zero\nhx.", {{"h9. Nine", "h0.Zero", 0}, {"hx.", "-", 0}}},
        {"every heading level 1 to 8", u"h1.a\nh8.b", {{"a", "-", 1}, {"b", "-", 8}}},
        {"four plain lines: two rows of two", u"a\nb\nc\nd", {{"a", "b", 0}, {"c", "d", 0}}},
        {"plain, heading, plain: three rows of one", u"a\nh2.B\nc", {{"a", "-", 0}, {"B", "-", 2}, {"c", "-", 0}}},
        {"a last line after a full row stands alone", u"a\nb\nc", {{"a", "b", 0}, {"c", "-", 0}}},
        {"CR LF, CR and LF each end one line", u"a\r\nb\rc\nd\r\n", {{"a", "b", 0}, {"c", "d", 0}}},
        {"LF CR leaves an empty line between", u"a\n\rb", {{"a", "", 0}, {"b", "-", 0}}},
        {"a 0 unit ends a line", std::u16string(u"a\0b", 3), {{"a", "b", 0}}},
        {"a key between colons, the rest ignored", u":credits_thanks:and more",
         {{"Thank you for playing!", "-", 0}}},
        {"a colon only at the start: the rest is the key", u":credits_title", {{"Credits", "-", 0}}},
        {"a key the table does not know shows itself", u":no_such_key:", {{"no_such_key", "-", 0}}},
        {"a heading's text may be a key", u"h2. :credits_title:", {{"Credits", "-", 2}}},
        {"characters in the font's encoding", u"\u00e9t\u00e9", {{"\xE9\x41t\xE9\x41", "-", 0}}},
        {"an empty line is a line", u"\n\nx", {{"", "", 0}, {"x", "-", 0}}},
        {"nothing after the byte-order unit", u"", {}},
    };
    for (const auto& c : cases)
    {
        Parse(File(c.Text));
        EXPECT_EQ(Rows(), c.Rows) << c.pWhat;
    }
    // The first unit is skipped whatever it holds.
    Parse(File(u"a\nb", u'X'));
    EXPECT_EQ(Rows(), (std::vector<tRow>{{"a", "b", 0}}));
    // An odd last byte makes a unit with the zero behind the file.
    Parse(File(u"ab") + "c");
    EXPECT_EQ(Rows(), (std::vector<tRow>{{"abc", "-", 0}}));
    // Nothing at all, or a file shorter than its byte-order unit.
    Parse("");
    EXPECT_EQ(tCredits::GetNumRows(), 0);
    Parse("\xFF");
    EXPECT_EQ(tCredits::GetNumRows(), 0);
    EXPECT_TRUE(m_Asserts.Messages().empty());
}

// The text buffer has as many bytes as the file: a looked-up text longer than the room left is cut at a whole
// character instead of stopping the game, and a key longer than its buffer is cut too.
TEST_F(Credits, TextsTooLongForTheirRoomAreCut)
{
    // ":credits_songs:" is 16 units with the byte-order unit, 32 bytes: 30 are left for the text.
    Parse(File(u":credits_songs:"));
    ASSERT_EQ(tCredits::GetNumRows(), 1);
    const std::string full = tMain::Get().GetCreditsText()->MessageLookUp("credits_songs");
    ASSERT_GT(full.size(), 30u);
    EXPECT_EQ(tCredits::GetText(0), full.substr(0, 30));

    // A key of 300 units: cut to the key buffer, shown as itself (the table does not know it).
    Parse(File(u":" + std::u16string(300, u'k') + u":"));
    ASSERT_EQ(tCredits::GetNumRows(), 1);
    EXPECT_EQ(tCredits::GetText(0), std::string(tCredits::KEY_SIZE - 1, 'k'));

    // Lines of characters that take three bytes each in the font's encoding need more room than the file has: the
    // text is cut and nothing is written past the buffer.
    Parse(File(std::u16string(40, u'\u4e00') + u"\n" + std::u16string(40, u'\u4e01')));
    ASSERT_EQ(tCredits::GetNumRows(), 1);
    EXPECT_EQ(std::string(tCredits::GetText(0)).size(), 40u * 3);
    EXPECT_LT(std::string(tCredits::GetText2(0)).size(), 40u * 3);
    EXPECT_EQ(std::string(tCredits::GetText2(0)).size() % 3, 0u);
    EXPECT_TRUE(m_Asserts.Messages().empty());
}

// More rows than the first room of 512: the row arrays grow and every line is kept, in order.
TEST_F(Credits, ManyRowsAreAllKept)
{
    std::u16string text;
    for (int i = 0; i < 1300; ++i)
        text += u"h1." + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u"\n";
    Parse(File(text));
    ASSERT_EQ(tCredits::GetNumRows(), 1300);
    for (long i = 0; i < 1300; ++i)
        ASSERT_EQ(tCredits::GetText(i), std::string(1, static_cast<char>('A' + i % 26))) << i;
    EXPECT_EQ(tCredits::GetStyle(1299), 1);
}

// The start-up loader's path: the file through the file layer; a missing one gives no rows.
TEST_F(Credits, LoadReadsTheFileOrLeavesNoRows)
{
    m_Root.Write("credits.txt", File(u"h1.:credits_title:\r\nLeft\r\nRight\r\n"));
    tCredits::Load("credits.txt");
    EXPECT_EQ(Rows(), (std::vector<tRow>{{"Credits", "-", 1}, {"Left", "Right", 0}}));
    tCredits::Load("no_credits_here.txt");
    EXPECT_EQ(tCredits::GetNumRows(), 0);
}

TEST_F(Credits, TheScreenScrollsToTheBottomAndLeaves)
{
    ParseRows(24);
    OpenCredits();
    ASSERT_NE(Scroll(), nullptr);
    ASSERT_GT(Bottom(), 200);
    EXPECT_TRUE(tCredits::IsReadyToScroll());
    tMLAnim2DVec* pAnim = tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_SCROLL, Scroll(), false);
    ASSERT_NE(pAnim, nullptr);
    short last = Offset();
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_GT(Offset(), last);
    // At most the top speed: 0.075 units a millisecond.
    last = Offset();
    Frame();
    EXPECT_LE(Offset() - last, 2 + static_cast<int>(17 * tCredits::SCROLL_SPEED));
    for (int i = 0; i < 1000 && Current() == "credits"; ++i)
        Frame();
    EXPECT_EQ(Current(), "mainmenu");
    EXPECT_EQ(Offset(), 0) << "the offsets are reset for the next visit";
}

TEST_F(Credits, ButtonsLeaveOnTheirReleaseAndTheHomeMenuPauses)
{
    ParseRows(60);
    for (uint32_t button : {BUTTON1, SELECT})
    {
        OpenCredits();
        for (int i = 0; i < 30; ++i)
            Frame(button);
        EXPECT_EQ(Current(), "credits") << "held";
        Frame(0);
        EXPECT_EQ(Current(), "mainmenu") << "let go";
    }

    OpenCredits();
    for (int i = 0; i < 60; ++i)
        Frame();
    MSScreenHost_SetHomeMenuActive(true);
    Frame();
    const short paused = Offset();
    EXPECT_GT(paused, 0);
    EXPECT_EQ(tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_SCROLL, Scroll(), false), nullptr);
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_EQ(Offset(), paused);
    EXPECT_EQ(Current(), "credits") << "a pause is not the bottom";
    MSScreenHost_SetHomeMenuActive(false);
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_GT(Offset(), paused) << "resumed from where it stood";
    tMenuLib::Get().GoTo(tScreenMainMenu::SCREEN_NAME, 0, false);
    Frame();
}

// The demo credits a few seconds in: the title heading and the first two-column rows rising through the panel.
TEST_F(Credits, GoldenWhileScrolling)
{
    m_Root.Write("credits.txt", ReadSource(std::string(KARAOKE_DATA) + "/credits.txt"));
    tCredits::Load("credits.txt");
    ASSERT_GT(tCredits::GetNumRows(), 10);
    OpenCredits();
    for (int i = 0; i < 130; ++i)
        Frame();
    ASSERT_EQ(Current(), "credits");
    gxgolden::Compare("screens/credits_scrolling", Draw(), 640, 480);
}
} // namespace
