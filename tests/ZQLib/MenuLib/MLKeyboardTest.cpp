// The menu keyboard: the IP address checks, the caret's blinking and a start-up that binds its functions; with no
// edited control (there is never one in this program) keys change nothing. The editing rules are reached through
// the keyboard's test access, which makes a control the edited control as nothing in the program does.
#include "MLKeyboardTestAccess.h"
#include "MenuLib/MLDS.h"
#include "MenuLibTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Drives the static tMLKeyboard from two sides: its address checks are called directly with text,
// and its key handling is fed codes whose effect is read back from a control's text buffer. The
// table tests run one path: Edit sizes the field's buffer and writes the text with the caret
// inside it, Unicode changes that text in place, and the test access turns the caret back into "|"
// for comparison. The caret is thus part of the text and takes room in the buffer. Mode, saved
// text, flags and edited control are static, so the edit fixture resets them in TearDown before
// its controls go.
TEST(MLKeyboardIPTest, AddressesAsTheyAreTypedAndWhenEntered)
{
    // Forty digits are more than the 31 that one number is read from, so every text holding this
    // run must be refused by both checks, with or without a dot after it.
    const std::string longRun(40, '1');
    struct tCase
    {
        std::string Text;
        // Potential asks whether typing may go on, and looks at the number that a trailing dot has
        // just closed: "300" passes because no dot ends it yet, "300." fails because 300 is above
        // 255. An earlier fault is not looked for, so "1..3.4" still passes.
        bool Potential;
        // Valid asks for the finished address: four numbers of 0 to 255 with single dots between
        // them. A row can therefore be potential without being valid, but no row is valid without
        // being potential.
        bool Valid;
    } const cases[] = {
        {"", true, false},
        {"1", true, false},
        {"192", true, false},
        {"192.", true, false},
        {"192..", false, false},
        {".", false, false},
        {"300", true, false},
        {"300.", false, false},
        {"255.", true, false},
        {"256.", false, false},
        {"0.", true, false},
        {"192.168.0", true, false},
        {"192.168.0.1", true, true},
        {"0.0.0.0", true, true},
        {"255.255.255.255", true, true},
        {"255.255.255.256", true, false},
        {"1.2.3.4.", true, false},
        {"1.2.3.4.5", true, false},
        {"1..3.4", true, false},
        {".1.2.3", true, false},
        {"1.2.3.", true, false},
        {"192.168.0.1a", false, false},
        {"-1.2.3.4", false, false},
        {" 1.2.3.4", false, false},
        {"00000000000000000000000000001.2.3.4", true, true},
        {longRun + ".", false, false},
        {longRun, false, false},
        {"1.2.3." + longRun, false, false},
    };
    for (const tCase& c : cases)
    {
        EXPECT_EQ(tMLKeyboard::PotentiallyValidIPAddress(c.Text.c_str()), c.Potential) << '"' << c.Text << '"';
        EXPECT_EQ(tMLKeyboard::ValidIPAddress(c.Text.c_str()), c.Valid) << '"' << c.Text << '"';
    }
    // Null is a defined input for both checks and counts as no address.
    EXPECT_FALSE(tMLKeyboard::PotentiallyValidIPAddress(nullptr));
    EXPECT_FALSE(tMLKeyboard::ValidIPAddress(nullptr));
}

// Adds nothing to tMenuLibTest; it keeps the test that runs without an edited control apart from
// MLKeyboardEditTest, whose SetUp builds a screen and a field.
class MLKeyboardTest : public tMenuLibTest
{
};

TEST_F(MLKeyboardTest, StartUpBindsTheKeysAndTheCaretBlinksEveryTenReads)
{
    tMenuLib::Get().Initialise(nullptr, false);
    EXPECT_STREQ(tMLKeyboard::GetCaretName(), "{//Screens/cursor_on}");
    // Twenty-one characters without the terminator; the "off" caret is one longer, which matters
    // where a buffer is full.
    EXPECT_EQ(tMLKeyboard::CaretNameLength(), 21);
    const uint16_t* pList = tMLKeyboard::GetValidateList();
    ASSERT_NE(pList, nullptr);
    // The list is in keyboard order: the apostrophe at 0, the digits 1 to 9 and then 0 at 1 to 10,
    // the hyphen at 11, and the letters from 12 starting with q.
    EXPECT_EQ(pList[0], '\'');
    EXPECT_EQ(pList[1], '1');
    EXPECT_EQ(pList[10], '0');
    EXPECT_EQ(pList[12], 'q');
    long count = 0;
    // A zero entry ends the list, so the list can hold no zero character and the count leaves the
    // terminator out.
    while (pList[count] != 0)
        ++count;
    EXPECT_EQ(count, 104) << "apostrophe, 10 digits, -, 26 letters, _, space, ., 26 capitals, 37 accented";

    // Looked up without asking for it to be made, so a result that is not null shows that start-up
    // created the function.
    tMLScreenEventFn* pRead = tMLScreenEventFn::Find("//MenuLib/FReadKeyboardInput", false);
    ASSERT_NE(pRead, nullptr);
    EXPECT_TRUE(pRead->HasFunction());
    // The timer starts at 10, so ten reads pass without a change and the eleventh swaps the caret
    // and sets the timer back to 10.
    for (int i = 0; i < 11; ++i)
        pRead->Call(nullptr, 0, nullptr, nullptr);
    EXPECT_STREQ(tMLKeyboard::GetCaretName(), "{//Screens/cursor_off}") << "the eleventh read toggles it";
    EXPECT_EQ(tMLKeyboard::GetCursorTimer(), 10);
    for (int i = 0; i < 11; ++i)
        pRead->Call(nullptr, 0, nullptr, nullptr);
    EXPECT_STREQ(tMLKeyboard::GetCaretName(), "{//Screens/cursor_on}");
    // Gives back the reference that Find took.
    pRead->DecRef();

    // An on-screen key with nothing being edited changes nothing.
    tMLSelectFn* pKey = tMLSelectFn::Find("//MenuLib/FKey", false);
    ASSERT_NE(pKey, nullptr);
    EXPECT_TRUE(pKey->HasFunction());
    tMLBaseControl* pButton = MakeControl("keyA");
    pButton->SetSelectFn(pKey);
    // The look-up's reference is given back once the button has the function; the button goes on
    // using it in the calls below.
    pKey->DecRef();
    pButton->SetSelectFnParam('a');
    pButton->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
    EXPECT_EQ(tMLKeyboard::GetEditing(), nullptr);
    // Takes the function off the button again before the fixture is torn down.
    pButton->SetSelectFn(nullptr);
}
} // namespace

namespace
{
// Left, right, clear, home and end use the control codes 1 to 5; the others are the ASCII codes of
// their keys. They are long, as Unicode's keys are, so that they mix with character codes in one
// list.
constexpr long KEY_LEFT = 1, KEY_RIGHT = 2, KEY_CLEAR = 3, KEY_HOME = 4, KEY_END = 5, KEY_BACKSPACE = 8, KEY_TAB = 9,
               KEY_ENTER = 13, KEY_ESCAPE = 27, KEY_DELETE = 127;

// A screen whose controls live in a group of its name, so that the edited field finds its screen.
class MLKeyboardEditTest : public tMenuLibTest
{
  protected:
    // The order matters: the screen comes first, then the group of its name is made current so
    // that the root and the field are created inside it, and at the end the test's own group is
    // made current again for controls that a test adds later.
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        tMenuLib::Get().Initialise(nullptr, false);
        m_pScreen = MakeScreen("kbd", false);
        tZQAssetPool::CreateGroup("//MLTest/kbd", true);
        tMLBaseControl* pRoot = MakeControl("kbd_root");
        m_pScreen->SetRoot(pRoot);
        m_pField = MakeControl("field", pRoot);
        tZQAssetPool::SetGroup(m_pGroup);
    }
    void TearDown() override
    {
        // The keyboard still points at m_pField, so it must let go of it before the base fixture
        // takes the controls down.
        tMLKeyboardTestAccess::Stop();
        tMenuLibTest::TearDown();
    }
    // Edits Text ("|" marks the caret) in a buffer of Size bytes with an edit length of EditLength.
    void Edit(const std::string& Text, long EditLength = 20, long Size = 128)
    {
        // The length tests count on a buffer of exactly Size bytes, even after a row that used a
        // larger one, so the size is first taken down to nothing and then set.
        m_pField->EnsureDataLargeEnough(0, 0, false, false);
        m_pField->EnsureDataLargeEnough(Size, -1, false, true);
        m_pField->SetEditLength(EditLength);
        // Writes straight into the control's buffer, so it has to come after the sizing; it also
        // clears the closed and cancelled flags of the row before.
        tMLKeyboardTestAccess::Edit(m_pField, Text);
        // Setting up may itself have asked for a layout; with the flag cleared here, a test that
        // finds it set knows that a key did it.
        m_pScreen->RemoveUpdate(tMLScreen::UPDATE_POSITIONONEFRAME);
    }
    void Type(const std::vector<long>& Keys)
    {
        for (long key : Keys)
            tMLKeyboard::Unicode(key);
    }
    // Widens each char to a long. Where char is signed, a byte above 127 would come out negative,
    // so accented characters are given in the tables as numbers such as 0xE9.
    static std::vector<long> Keys(const std::string& Text) { return std::vector<long>(Text.begin(), Text.end()); }

    tMLScreen* m_pScreen = nullptr;
    tMLBaseControl* m_pField = nullptr;
};

TEST_F(MLKeyboardEditTest, KeysEditTheTextAroundTheCaret)
{
    // The code 0x10041 must be refused as a whole: cut to the 16 bits of the list's entries it
    // would be 0x41, an 'A', and would be typed. An accented character is stored as two bytes, so
    // 0xE9 becomes \xE9\x41 and the caret may not stop between them.
    struct tCase
    {
        const char* Text;
        std::vector<long> Keys;
        const char* Result;
    } const cases[] = {
        {"|", Keys("abc"), "abc|"},
        {"ab|cd", Keys("X"), "abX|cd"},
        {"ab|cd", {KEY_BACKSPACE}, "a|cd"},
        {"ab|cd", {KEY_TAB}, "a|cd"},
        {"|abc", {KEY_BACKSPACE}, "|abc"},
        {"ab|cd", {KEY_LEFT}, "a|bcd"},
        {"|ab", {KEY_LEFT}, "|ab"},
        {"ab|cd", {KEY_RIGHT}, "abc|d"},
        {"abcd|", {KEY_RIGHT}, "abcd|"},
        {"ab|cd", {KEY_HOME}, "|abcd"},
        {"ab|cd", {KEY_END}, "abcd|"},
        {"ab|cd", {KEY_DELETE}, "ab|d"},
        {"abcd|", {KEY_DELETE}, "abcd|"},
        {"ab|cd", {KEY_CLEAR}, "|"},
        {"ab|cd", {KEY_HOME, 'Z', KEY_END, ' ', 'Y'}, "Zabcd Y|"},
        // Not in the list of characters that may be typed.
        {"a|", Keys("!#{"), "a|"},
        {"a|", {0x4E2D, 0x10041, 0x20AC}, "a|"},
        // A space is refused at the start only.
        {"|ab", Keys(" "), "|ab"},
        {"a|", Keys(" b"), "a b|"},
        // A two-byte character moves and goes as one.
        {"a|", {0xE9}, "a\xE9\x41|"},
        {"a|", {0xE9, KEY_LEFT}, "a|\xE9\x41"},
        {"a|", {0xE9, KEY_LEFT, KEY_DELETE}, "a|"},
        {"a|", {0xE9, KEY_BACKSPACE}, "a|"},
        {"|\xE9\x41z", {KEY_RIGHT}, "\xE9\x41|z"},
        // Keys that do nothing.
        {"ab|", {0, 6, 7, 11, 12, 14, 26, -1, -3, -4, -1000}, "ab|"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.Text);
        Edit(c.Text);
        Type(c.Keys);
        EXPECT_EQ(tMLKeyboardTestAccess::Text(m_pField), c.Result);
        // Asked for even when the key changed nothing, as in the rows with refused keys.
        EXPECT_TRUE(m_pScreen->GetUpdate(tMLScreen::UPDATE_POSITIONONEFRAME)) << "every key lays the screen out";
        EXPECT_FALSE(tMLKeyboardTestAccess::Closed());
    }
}

TEST_F(MLKeyboardEditTest, LengthLimitsAndDeleteAllOnFirstPress)
{
    // Sizes are built from the caret's length because the caret lies in the same buffer: 21 + 4 =
    // 25 bytes hold the caret, three characters and the terminator.
    const long caret = tMLKeyboard::CaretNameLength();
    struct tCase
    {
        const char* Text;
        // Counted in bytes of text without the caret: at a limit of 3, "ab" has room for 'd' but
        // not for the two bytes of 0xE9.
        long EditLength;
        long Size;
        // Arms the replacement of the whole text by the first key that passes the character tests.
        // The deletion comes before the length check, so with a limit of 0 the old text goes and
        // the new key is still refused.
        bool DeleteAll;
        std::vector<long> Keys;
        const char* Result;
        bool DeleteAllAfter;
    } const cases[] = {
        {"abc|", 3, 128, false, Keys("d"), "abc|", false},
        {"ab|", 3, 128, false, Keys("cd"), "abc|", false},
        {"ab|", 3, 128, false, {0xE9}, "ab|", false}, // two bytes do not fit the last one
        {"a|", 3, 128, false, {0xE9}, "a\xE9\x41|", false},
        // The text's buffer is the tighter limit: room for the caret and three bytes.
        {"abc|", 20, caret + 4, false, Keys("d"), "abc|", false},
        {"ab|", 20, caret + 4, false, Keys("cd"), "abc|", false},
        // The first printable key replaces the whole text, even one refused as too long.
        {"old|", 20, 128, true, Keys("x"), "x|", false},
        {"o|ld", 20, 128, true, Keys("xy"), "xy|", false},
        {"abc|", 0, 128, true, Keys("x"), "|", false},
        // A caret move first keeps the text.
        {"old|", 20, 128, true, {KEY_LEFT, 'x'}, "olx|d", false},
        {"old|", 20, 128, true, {KEY_HOME, 'x'}, "x|old", false},
        {"old|", 20, 128, true, {KEY_DELETE, 'x'}, "oldx|", false},
        // Refused keys, backspace and clear leave it armed.
        {"old|", 20, 128, true, {'!', KEY_BACKSPACE}, "ol|", true},
        {"old|", 20, 128, true, {' '}, " |", false}, // the space is tested against the text before it goes
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Text << " edit " << c.EditLength << " size " << c.Size);
        Edit(c.Text, c.EditLength, c.Size);
        // Must be set for every row, since the key presses of the row before may have switched it
        // off.
        tMLKeyboardTestAccess::SetDeleteAllOnFirstPress(c.DeleteAll);
        Type(c.Keys);
        EXPECT_EQ(tMLKeyboardTestAccess::Text(m_pField), c.Result);
        EXPECT_EQ(tMLKeyboardTestAccess::DeleteAllOnFirstPress(), c.DeleteAllAfter);
    }
}

TEST_F(MLKeyboardEditTest, LettersTurnCapsLockOffDigitsSpacesAndApostrophesDoNot)
{
    tMLGlobalDS* pGlobal = tMenuLib::GetGlobalDS();
    ASSERT_NE(pGlobal, nullptr);
    struct tCase
    {
        long Key;
        tMLKeyboard::tInputMode Mode;
        long EditLength;
        // 1 is the value set before the key and -1 the value after it was turned off, so a row
        // expecting 1 says that the key left caps lock alone.
        long CapsLock;
    } const cases[] = {
        {'7', tMLKeyboard::INPUT_TEXT, 20, 1},       {' ', tMLKeyboard::INPUT_TEXT, 20, 1},
        {'\'', tMLKeyboard::INPUT_TEXT, 20, 1},      {'a', tMLKeyboard::INPUT_TEXT, 20, -1},
        {'-', tMLKeyboard::INPUT_TEXT, 20, -1},      {0xE9, tMLKeyboard::INPUT_TEXT, 20, -1},
        {'!', tMLKeyboard::INPUT_TEXT, 20, 1},       // not typed at all
        {'a', tMLKeyboard::INPUT_TEXT, 2, 1},        // too long: refused before the caps lock
        {'a', tMLKeyboard::INPUT_IPADDRESS, 20, -1}, // passed the limits, refused as an address
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.Key);
        // The text already has two characters, so an edit length of 2 refuses the key at the
        // length check, before caps lock is touched.
        Edit("x1|", c.EditLength);
        tMLKeyboard::SetInputMode(c.Mode);
        pGlobal->SetCapsLock(1);
        tMLKeyboard::Unicode(c.Key);
        EXPECT_EQ(pGlobal->GetInteger(tMLGlobalDS::VAR_CAPSLOCK), c.CapsLock);
    }
}

TEST_F(MLKeyboardEditTest, IPModeTypesOnlyWhatCanStillBecomeAnAddress)
{
    // Set once for all rows: Edit leaves the mode as it is, and TearDown puts it back to free
    // text.
    tMLKeyboard::SetInputMode(tMLKeyboard::INPUT_IPADDRESS);
    // Exactly the longest number that is read. Its first 30 digits accept one more, the full 31
    // accept neither a digit nor a dot.
    const std::string run31(31, '1');
    struct tCase
    {
        const std::string Text;
        std::vector<long> Keys;
        const std::string Result;
    } const cases[] = {
        {"|", Keys("192."), "192.|"},
        {"|", Keys("192.."), "192.|"},
        {"|", Keys("300."), "300|"},
        {"|", Keys("255.0.12.7"), "255.0.12.7|"},
        {"|", Keys("1a2 b"), "12|"},
        {"|", Keys("."), "|"},
        // Only the number before a trailing dot is checked while typing; enter checks the whole address.
        {"1.|2", Keys("."), "1..|2"},
        // Numbers are read from 31 digits at most: the 32nd is refused, and nothing is read past the buffer.
        {run31.substr(1) + "|", Keys("1"), run31 + "|"},
        {run31 + "|", Keys("1"), run31 + "|"},
        {run31 + "|", Keys("."), run31 + "|"},
        {"1." + run31 + "|", Keys("1"), "1." + run31 + "|"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.Text);
        // The longest text here has 33 characters, so 100 and 200 keep the ordinary length limits
        // out of play and a refusal comes from the address check.
        Edit(c.Text, 100, 200);
        Type(c.Keys);
        EXPECT_EQ(tMLKeyboardTestAccess::Text(m_pField), c.Result);
    }
}

TEST_F(MLKeyboardEditTest, EnterAndEscapeCloseTheEditWhenTheAddressAllows)
{
    struct tCase
    {
        tMLKeyboard::tInputMode Mode;
        const char* Text;
        long Key;
        bool Closed;
        bool Cancelled;
        const char* Result;
    } const cases[] = {
        {tMLKeyboard::INPUT_TEXT, "any|thing", KEY_ENTER, true, false, "any|thing"},
        {tMLKeyboard::INPUT_TEXT, "any|thing", 10, true, false, "any|thing"},
        {tMLKeyboard::INPUT_TEXT, "any|thing", KEY_ESCAPE, true, true, "any|thing"},
        {tMLKeyboard::INPUT_IPADDRESS, "192.168.0|", KEY_ENTER, false, false, "192.168.0|"},
        {tMLKeyboard::INPUT_IPADDRESS, "192.168.0.1|", KEY_ENTER, true, false, "192.168.0.1|"},
        {tMLKeyboard::INPUT_IPADDRESS, "192.1|68.0.1", 10, true, false, "192.1|68.0.1"},
        {tMLKeyboard::INPUT_IPADDRESS, "192.168.0.256|", KEY_ENTER, false, false, "192.168.0.256|"},
        // Cancelled with an address that is not valid: the text before the edit comes back, with no caret.
        {tMLKeyboard::INPUT_IPADDRESS, "1.2|", KEY_ESCAPE, true, true, "10.0.0.1"},
        {tMLKeyboard::INPUT_IPADDRESS, "1.2.3.4|", KEY_ESCAPE, true, true, "1.2.3.4|"},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.Text);
        Edit(c.Text);
        tMLKeyboard::SetInputMode(c.Mode);
        // The text that a cancelled edit falls back on when the typed address is not valid; with a
        // valid address, or in free text, the typed text stays.
        tMLKeyboardTestAccess::SetSaveText("10.0.0.1");
        tMLKeyboard::Unicode(c.Key);
        EXPECT_EQ(tMLKeyboardTestAccess::Closed(), c.Closed);
        EXPECT_EQ(tMLKeyboardTestAccess::Cancelled(), c.Cancelled);
        EXPECT_EQ(tMLKeyboardTestAccess::Text(m_pField), c.Result);
    }
    // After the restore the text has no caret: further keys change nothing.
    Edit("1.2|");
    tMLKeyboard::Unicode(KEY_ESCAPE);
    tMLKeyboard::Unicode('5');
    tMLKeyboard::Unicode(KEY_CLEAR);
    EXPECT_EQ(tMLKeyboardTestAccess::Text(m_pField), "10.0.0.1");
}

TEST_F(MLKeyboardEditTest, AnAddressTooLongForTheWorkBuffersIsReportedAndNotAccepted)
{
    tMLKeyboard::SetInputMode(tMLKeyboard::INPUT_IPADDRESS);
    std::string dots;
    // Two characters a turn, so the loop ends at exactly 300.
    while (dots.size() < 300)
        dots += "1.";
    // Two halves of 200 characters each fit where 300 do not, but joined they make 400. This
    // separates the report for the text before the caret from the one for the joined address.
    const std::string half = dots.substr(0, 200);
    struct tCase
    {
        std::string Text;
        long Key;
        const char* Report;
        bool Restored;
    } const cases[] = {
        {dots + "|", KEY_ENTER, "'InputStr'", false},
        {half + "|" + half, KEY_ENTER, "'FinalStr'", false},
        {dots + "|", KEY_ESCAPE, "'InputStr'", true},
        {half + "|" + half, KEY_ESCAPE, "'FinalStr'", true},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.Report);
        m_Asserts.Clear();
        // The longest text needs 400 + 21 + 1 = 422 bytes with its caret and terminator, so 512
        // hold it; the keyboard's own work buffers are what overflows.
        Edit(c.Text, 255, 512);
        tMLKeyboardTestAccess::SetSaveText("10.0.0.1");
        tMLKeyboard::Unicode(c.Key);
        EXPECT_TRUE(m_Asserts.Saw(std::string("fixed size char array ") + c.Report +
                                  " is smaller than the string being copied into it"));
        EXPECT_EQ(tMLKeyboardTestAccess::Closed(), c.Key == KEY_ESCAPE)
            << "an address that cannot be read is no address";
        // Enter leaves the long text as it was; escape closes the edit and brings the saved
        // address back.
        EXPECT_EQ(tMLKeyboardTestAccess::Text(m_pField), c.Restored ? "10.0.0.1" : c.Text);
    }
}

TEST_F(MLKeyboardEditTest, TheCaretBlinksInsideTheEditedText)
{
    tMLScreenEventFn* pRead = tMLScreenEventFn::Find("//MenuLib/FReadKeyboardInput", false);
    ASSERT_NE(pRead, nullptr);
    Edit("ab|c");
    for (int i = 0; i < 11; ++i)
        pRead->Call(nullptr, 0, nullptr, nullptr);
    // Read raw and not through the test access, which would show both carets as "|".
    EXPECT_STREQ(m_pField->GetText(), "ab{//Screens/cursor_off}c");
    tMLKeyboard::Unicode('x');
    EXPECT_STREQ(m_pField->GetText(), "abx{//Screens/cursor_off}c") << "keys work with either caret";
    for (int i = 0; i < 11; ++i)
        pRead->Call(nullptr, 0, nullptr, nullptr);
    EXPECT_STREQ(m_pField->GetText(), "abx{//Screens/cursor_on}c");

    // A full buffer has no room for the longer caret: it stays on, nothing is written past the buffer.
    const long size = tMLKeyboard::CaretNameLength() + 3;
    // 21 + 3 = 24 bytes are just filled by "ab", the "on" caret and the terminator; the "off"
    // caret would need 25.
    Edit("ab|", 20, size);
    for (int i = 0; i < 11; ++i)
        pRead->Call(nullptr, 0, nullptr, nullptr);
    EXPECT_STREQ(m_pField->GetText(), "ab{//Screens/cursor_on}");
    // The caret's name must stay in step with the text, because the keyboard finds its place by
    // searching for it.
    EXPECT_STREQ(tMLKeyboard::GetCaretName(), "{//Screens/cursor_on}");
    pRead->DecRef();
}

TEST_F(MLKeyboardEditTest, OnScreenKeysTypeTheirSelectParameter)
{
    tMLSelectFn* pKey = tMLSelectFn::Find("//MenuLib/FKey", false);
    ASSERT_NE(pKey, nullptr);
    tMLBaseControl* pButton = MakeControl("keyA");
    pButton->SetSelectFn(pKey);
    pKey->DecRef();
    Edit("|");
    // The characters are cast to long so that the list has one element type with KEY_LEFT.
    for (long key : {long('h'), long('i'), KEY_LEFT})
    {
        pButton->SetSelectFnParam(key);
        pButton->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
    }
    pButton->SetSelectFnParam('x');
    pButton->CallSelectFn(nullptr, ACTION_SECONDACTION, 0);
    EXPECT_EQ(tMLKeyboardTestAccess::Text(m_pField), "h|i") << "only the main action types";
    pButton->SetSelectFn(nullptr);
}

TEST_F(MLKeyboardEditTest, ATextThatLostItsCaretTakesNoKeys)
{
    Edit("ab|");
    // Overwrites text and caret together, as a program setting the control's text during an edit
    // would.
    std::strcpy(m_pField->GetText(), "replaced");
    Type({'x', KEY_BACKSPACE, KEY_CLEAR, KEY_HOME});
    EXPECT_STREQ(m_pField->GetText(), "replaced");
    // The keys still ask for a layout although they found no caret to work at.
    EXPECT_TRUE(m_pScreen->GetUpdate(tMLScreen::UPDATE_POSITIONONEFRAME));
}
} // namespace
