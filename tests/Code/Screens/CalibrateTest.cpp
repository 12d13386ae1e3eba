// The calibration message on its layout with the English tables: opened with nobody calibrating it hides itself and
// the screen beneath stays current; shown for a user it stands above the current screen with its message, a new
// message changes only the text, and hiding it takes it away again; the calibrating user's pointer is hidden while it
// is up, and the start-of-game flow's auto-save notice waits for it.
#include "Code/Main/Cursor.h"
#include "Code/Main/SolmarGame.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenCalibrate.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "Code/Screens/ScreenStartMenu.h"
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

// The pointer of the user who calibrates is not drawn while the message is up, and is drawn again once it has gone.
TEST_F(Calibrate, TheCalibratingUsersPointerIsHiddenWhileTheMessageIsUp)
{
    // Menu user 0's pointer, given back to the menus whatever the case's end.
    struct tUserCursor : tCursor
    {
        tUserCursor()
        {
            SetMenuLibUser(0);
            tMenuLib::Get().SetCursor(0, this);
        }
        ~tUserCursor() override { tMenuLib::Get().SetCursor(0, nullptr); }
    } cursor;
    cursor.Poll();
    ASSERT_TRUE(cursor.ShouldThisCursorRender());

    tCal::SetCalibrationUser(0);
    tCal::DisplayMessage(tCal::CALIBRATE_MESSAGE_START);
    Frame();
    Frame();
    ASSERT_EQ(Current(), "calibration");
    EXPECT_EQ(tCal::GetCalibrationCursor(), &cursor);
    EXPECT_FALSE(cursor.ShouldThisCursorRender());

    tCal::Hide();
    for (int i = 0; i < 3; ++i)
        Frame();
    ASSERT_EQ(Current(), "mainmenu");
    EXPECT_EQ(tCal::GetCalibrationCursor(), nullptr);
    EXPECT_TRUE(cursor.ShouldThisCursorRender());
}

// The start-of-game flow shows its auto-save notice only once the calibration message has gone.
TEST_F(Calibrate, TheAutoSaveNoticeWaitsUntilTheMessageHasGone)
{
    tSaveSystem* pSave = GetSaveData();
    const bool saving = pSave->IsSavingEnabled();
    pSave->SetSavingEnabled(true, 0);
    tSolmarGame* pFlow = tSolmarGame::Get();
    pFlow->Reset();
    // The notice follows the title's start press.
    GoTo(tScreenStartMenu::SCREEN_NAME);
    tCal::SetCalibrationUser(0);
    tCal::DisplayMessage(tCal::CALIBRATE_MESSAGE_START);
    Frame();
    Frame();
    ASSERT_EQ(Current(), "calibration");
    pFlow->SetState(tGame::AutoSaveDialogShow);
    for (int i = 0; i < 3; ++i)
    {
        tGame::Poll(nullptr, pFlow);
        Frame();
    }
    EXPECT_EQ(pFlow->GetState(), tGame::AutoSaveDialogShow);
    EXPECT_EQ(Current(), "calibration");

    tCal::Hide();
    for (int i = 0; i < 3; ++i)
        Frame();
    ASSERT_EQ(Current(), "startmenu");
    tGame::Poll(nullptr, pFlow);
    Frame();
    EXPECT_EQ(pFlow->GetState(), tGame::AutoSaveDialogInProcess);
    EXPECT_EQ(Current(), "autosave_warning");
    pFlow->Reset();
    pSave->SetSavingEnabled(saving, saving ? 0 : -1);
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
