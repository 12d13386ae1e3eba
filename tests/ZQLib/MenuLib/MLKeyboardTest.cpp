// The menu keyboard: the IP address checks, the caret's blinking and a start-up that binds its functions; with no
// edited control (there is never one in this program) keys change nothing.
#include "MenuLib/MLKeyboard.h"
#include "MenuLibTestSupport.h"

#include <string>

namespace
{
TEST(MLKeyboardIPTest, AddressesAsTheyAreTypedAndWhenEntered)
{
    const std::string longRun(40, '1');
    struct tCase
    {
        std::string Text;
        bool Potential;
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
    EXPECT_FALSE(tMLKeyboard::PotentiallyValidIPAddress(nullptr));
    EXPECT_FALSE(tMLKeyboard::ValidIPAddress(nullptr));
}

class MLKeyboardTest : public tMenuLibTest
{
};

TEST_F(MLKeyboardTest, StartUpBindsTheKeysAndTheCaretBlinksEveryTenReads)
{
    tMenuLib::Get().Initialise(nullptr, false);
    EXPECT_STREQ(tMLKeyboard::GetCaretName(), "{//Screens/cursor_on}");
    EXPECT_EQ(tMLKeyboard::CaretNameLength(), 21);
    const uint16_t* pList = tMLKeyboard::GetValidateList();
    ASSERT_NE(pList, nullptr);
    EXPECT_EQ(pList[0], '\'');
    EXPECT_EQ(pList[1], '1');
    EXPECT_EQ(pList[10], '0');
    EXPECT_EQ(pList[12], 'q');
    long count = 0;
    while (pList[count] != 0)
        ++count;
    EXPECT_EQ(count, 104) << "apostrophe, 10 digits, -, 26 letters, _, space, ., 26 capitals, 37 accented";

    tMLScreenEventFn* pRead = tMLScreenEventFn::Find("//MenuLib/FReadKeyboardInput", false);
    ASSERT_NE(pRead, nullptr);
    EXPECT_TRUE(pRead->HasFunction());
    for (int i = 0; i < 11; ++i)
        pRead->Call(nullptr, 0, nullptr, nullptr);
    EXPECT_STREQ(tMLKeyboard::GetCaretName(), "{//Screens/cursor_off}") << "the eleventh read toggles it";
    EXPECT_EQ(tMLKeyboard::GetCursorTimer(), 10);
    for (int i = 0; i < 11; ++i)
        pRead->Call(nullptr, 0, nullptr, nullptr);
    EXPECT_STREQ(tMLKeyboard::GetCaretName(), "{//Screens/cursor_on}");
    pRead->DecRef();

    // An on-screen key with nothing being edited changes nothing.
    tMLSelectFn* pKey = tMLSelectFn::Find("//MenuLib/FKey", false);
    ASSERT_NE(pKey, nullptr);
    EXPECT_TRUE(pKey->HasFunction());
    tMLBaseControl* pButton = MakeControl("keyA");
    pButton->SetSelectFn(pKey);
    pKey->DecRef();
    pButton->SetSelectFnParam('a');
    pButton->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
    EXPECT_EQ(tMLKeyboard::GetEditing(), nullptr);
    pButton->SetSelectFn(nullptr);
}
} // namespace
