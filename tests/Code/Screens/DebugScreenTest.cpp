// The development build's debug screen on its layout: entering it gives the game a fresh sing controller, the song
// selection opened from it comes back to it (also when cancelled) without touching that controller, and leaving it
// backwards lets the controller go; the titles of the dance editor's modes.
#include "Code/Screens/ScreenDebug.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "Code/Screens/ScreenSelectSong.h"
#include "tests/Code/Screens/FrontEndTestSupport.h"

namespace
{
using tSD = tScreenDebug;

class DebugScreen : public tFrontEndTest
{
  protected:
    void SetUp() override
    {
        tFrontEndTest::SetUp();
        GoTo(tScreenMainMenu::SCREEN_NAME);
    }
    void TearDown() override
    {
        tMain::Get().ReleaseSong();
        tFrontEndTest::TearDown();
    }
};

TEST_F(DebugScreen, EachDanceEditorModeHasItsTitleButTheExit)
{
    const char* const titles[] = {"Debug Menu", "Edit", "Record", "Create Moves", "Auto Create", "Play", "Save TGA"};
    for (long mode = 0; mode < 7; ++mode)
        EXPECT_STREQ(tSD::TitleOf(mode), titles[mode]) << mode;
    EXPECT_EQ(tSD::TitleOf(7), nullptr) << "the exit keeps the title it had";
    EXPECT_EQ(tSD::TitleOf(-1), nullptr);
}

TEST_F(DebugScreen, TheSongSelectionComesBackWithoutReplacingTheDebugController)
{
    if (!ZQ_DEVTOOLS)
        GTEST_SKIP() << "the development build's screen";
    ASSERT_EQ(tMain::Get().GetSing(), nullptr);
    GoTo(tSD::SCREEN_NAME);
    ASSERT_EQ(Current(), "debug");
    EXPECT_STREQ(tSD::GetDataStore()->GetString(tSD::tScreenDebugDS::VAR_TITLE), "Debug - Main Menu");
    tSingEd* pSing = tMain::Get().GetSing();
    ASSERT_NE(pSing, nullptr) << "entering starts a controller to debug";

    // Loading a song and recording one both go through the song selection; cancelling it comes back.
    for (const char* pButton : {"BtnDebugLoad", "BtnDebugRecordSong"})
    {
        Choose(std::string("//MenuLib/Main/Debug/") + pButton);
        Frame();
        ASSERT_EQ(Current(), "selectsong") << pButton;
        EXPECT_EQ(tScreenSelectSong::GetMode(), tScreenSelectSong::MODE_NORMAL);
        ASSERT_NE(tScreenSelectSong::GetSelectedFn(), nullptr);
        tScreenSelectSong::GetSelectedFn()(nullptr);
        Frame();
        EXPECT_EQ(Current(), "debug") << pButton;
        EXPECT_EQ(tMain::Get().GetSing(), pSing) << "coming back keeps the controller";
    }
    // A chosen song comes back the same way (no dance editor to load it into here).
    Choose("//MenuLib/Main/Debug/BtnDebugLoad");
    Frame();
    tScreenSelectSong::GetSelectedFn()(tMain::Get().GetSongs()->GetSong(1));
    Frame();
    EXPECT_EQ(Current(), "debug");
    EXPECT_EQ(tMain::Get().GetSing(), pSing);

    // Without a dance editor the menus keep their buttons, and a mode button changes nothing.
    Choose("//MenuLib/Main/Debug/BtnDebugPlay");
    tMenuLib::Get().SetButtons(0, tMLScreen::BUTTON_BACK);
    tSD::ScreenDebugPostReadInput(nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(tMenuLib::Get().GetButtons(0), static_cast<unsigned long>(tMLScreen::BUTTON_BACK));
    EXPECT_EQ(tSD::GetDataStore()->GetInteger(tSD::tScreenDebugDS::VAR_MODE), 0);

    Choose("//MenuLib/Main/Debug/BtnDebugBack");
    Frame();
    EXPECT_EQ(Current(), "mainmenu");
    EXPECT_EQ(tMain::Get().GetSing(), nullptr) << "leaving backwards lets the controller go";
}
} // namespace
