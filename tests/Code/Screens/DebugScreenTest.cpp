// The development build's debug screen on its layout: entering it gives the game a fresh sing controller, the song
// selection opened from it comes back to it (also when cancelled) without touching that controller, and leaving it
// backwards lets the controller go; the titles of the dance editor's modes.
#include "Code/Dance/DanceEd.h"
#include "Code/Dance/RawData.h"
#include "Code/Screens/ScreenDebug.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "Code/Screens/ScreenSelectSong.h"
#include "tests/Code/Dance/DanceToolSession.h"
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

// A developer's session with a dance controller: "Record song" loads the chosen song's dance and chooses the
// full-dance recorder, which the screen runs as the controller's frame (a scripted performer records three seconds
// of motion, and the save is written) before the tools menu is back; a mode button ("Save TGA": reset) runs and
// ends at once. While a tool runs, the menus get no buttons.
TEST_F(DebugScreen, TheModeButtonsRunTheDanceToolsOfAGivenController)
{
    if (!ZQ_DEVTOOLS)
        GTEST_SKIP() << "the development build's screen";
    tDanceEd::tHooks hooks;
    hooks.pOpenStream = [](const char*, unsigned long, float) -> tZQFMV::tStream* { return nullptr; };
    tDanceEd::SetHooks(hooks);
    tDanceEd::InitRaw();
    tDanceEd::s_pRaw[0]->Reset();
    tDanceEd dance;
    tMain::Get().SetDance(&dance);
    dancesession::tSession session;
    dancesession::StartSession(session);

    GoTo(tSD::SCREEN_NAME);
    ASSERT_EQ(Current(), "debug");
    Choose("//MenuLib/Main/Debug/BtnDebugRecordSong");
    Frame();
    ASSERT_EQ(Current(), "selectsong");
    tScreenSelectSong::GetSelectedFn()(tMain::Get().GetSongs()->GetSong(1));
    EXPECT_EQ(dance.GetMode(), tDanceEd::FULLDANCERECORD);
    tMenuLib::Get().SetButtons(0, tMLScreen::BUTTON_BACK);
    tSD::ScreenDebugPostReadInput(nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(tMenuLib::Get().GetButtons(0), 0u) << "the tool has the controllers";
    Frame();
    EXPECT_EQ(Current(), "debug");
    // The menus' drawing pass runs the screen's update handler: the recorder's session runs as its frame.
    tSD::ScreenDebugUpdate(nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(dance.GetMode(), tDanceEd::MAINMENU);
    EXPECT_EQ(session.saves, 1);
    EXPECT_TRUE(dancesession::Shown(session, "Recording Motion"));
    EXPECT_NEAR(static_cast<double>(tDanceEd::s_pRaw[0]->GetLength()), 180.0, 2.0);

    Choose("//MenuLib/Main/Debug/BtnDebugTGA");
    EXPECT_EQ(dance.GetMode(), tDanceEd::OUTPUTVIDEOTGA);
    tSD::ScreenDebugUpdate(nullptr, 0, nullptr, nullptr);
    EXPECT_EQ(dance.GetMode(), tDanceEd::MAINMENU);

    tMain::Get().SetDance(nullptr);
    ::DanceTools::SetHooks(tDanceToolHooks());
    tDanceEd::SetHooks(tDanceEd::tHooks());
    tDanceEd::ReleaseRaw();
    dancesession::s_pSession = nullptr;
}
} // namespace
