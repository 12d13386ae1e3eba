// The calibration message on its layout with the English tables: opened with nobody calibrating it hides itself and
// the screen beneath stays current; shown for a user it stands above the current screen with its message, a new
// message changes only the text, and hiding it takes it away again.
#include "Code/Screens/ScreenCalibrate.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "MenuLib/MLDS.h"
#include "ZQText/ZQText.h"
#include "tests/Code/Screens/FrontEndTestSupport.h"

namespace
{
using tCal = tScreenCalibrate;

class Calibrate : public tFrontEndTest
{
  protected:
    void SetUp() override
    {
        tFrontEndTest::SetUp();
        GoTo(tScreenMainMenu::SCREEN_NAME);
        ASSERT_EQ(Current(), "mainmenu");
    }
    void TearDown() override
    {
        tCal::Hide();
        Frame();
        tCal::SetCalibrationUser(-1);
        tFrontEndTest::TearDown();
    }
    static long Vis() { return tCal::GetDataStore()->GetInteger(tCal::VAR_SCREENVIS); }
    static std::string Message() { return tCal::GetDataStore()->GetString(MLDS_ID("msgT")); }
    static bool OnStack() { return tMenuLib::Get().GetScreenIndex(tCal::GetScreen()) >= 0; }
};

TEST_F(Calibrate, NobodyCalibratingHidesTheScreenAtOnce)
{
    ASSERT_NE(tCal::GetScreen(), nullptr);
    const struct
    {
        const char* pWhat;
        bool KeepOpen;
    } cases[] = {{"gone to", false}, {"opened above", true}};
    for (const auto& c : cases)
    {
        tMenuLib::Get().GoTo(tCal::SCREEN_NAME, 0, c.KeepOpen);
        for (int i = 0; i < 3; ++i)
            Frame();
        EXPECT_FALSE(tCal::GetVisible()) << c.pWhat;
        EXPECT_EQ(Vis(), 0) << c.pWhat;
        EXPECT_FALSE(OnStack()) << c.pWhat;
        EXPECT_EQ(Current(), "mainmenu") << c.pWhat;
        EXPECT_EQ(tCal::GetCalibrationUser(), -1) << c.pWhat;
    }
}

TEST_F(Calibrate, AMessageStandsAboveTheCurrentScreenUntilHidden)
{
    // Hiding what is not shown changes nothing.
    tCal::Hide();
    Frame();
    EXPECT_EQ(Current(), "mainmenu");

    tCal::SetCalibrationUser(0);
    tCal::DisplayMessage(tCal::CALIBRATE_MESSAGE_START);
    Frame();
    Frame();
    EXPECT_TRUE(tCal::GetVisible());
    EXPECT_EQ(Vis(), 1);
    EXPECT_TRUE(OnStack());
    EXPECT_EQ(Current(), "calibration");
    EXPECT_TRUE(tMenuLib::Get().GetScreenIndex(tScreenMainMenu::GetScreen()) >= 0) << "the screen beneath stays open";
    EXPECT_EQ(Message(), "Hold the controller still and point it at the screen.");

    // A second message while shown: the text only.
    const long depth = tMenuLib::Get().GetNumScreens();
    tCal::DisplayMessage(tCal::CALIBRATE_MESSAGE_SUCCESS);
    Frame();
    EXPECT_EQ(Message(), "Calibration complete.");
    EXPECT_EQ(tMenuLib::Get().GetNumScreens(), depth);
    EXPECT_EQ(Current(), "calibration");

    tCal::Hide();
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_FALSE(tCal::GetVisible());
    EXPECT_EQ(Vis(), 0);
    EXPECT_EQ(Current(), "mainmenu");
    EXPECT_EQ(tCal::GetCalibrationUser(), -1) << "leaving forgets the user";
}

TEST_F(Calibrate, EveryMessageHasItsText)
{
    for (int m = 0; m < tCal::CALIBRATE_MESSAGE_MAX; ++m)
    {
        const char* pKey = tCal::GetMessageKey(static_cast<tCal::tCalibrateMessage>(m));
        ASSERT_NE(pKey, nullptr);
        EXPECT_STRNE(tMain::Get().GetTRCText()->MessageLookUp(pKey), pKey) << pKey;
    }
    EXPECT_EQ(tCal::GetMessageKey(tCal::CALIBRATE_MESSAGE_MAX), nullptr);
}
} // namespace
