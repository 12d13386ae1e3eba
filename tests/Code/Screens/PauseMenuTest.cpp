// The pause screen on its layout: the pause-state word as controllers and microphones go and come back, the texts
// of its message, the fatal microphone error, and back with its quit question. Controllers go and come through the
// engine's callback lists, as the menus' input poll reports them; microphones through the voice kit's callbacks
// while a song's singing controller exists.
#include "Code/HUD/ScreenHUD.h"
#include "Code/Screens/ScreenGameOptions.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenUtil.h"
#include "Code/Screens/ScreenYesNoDialog.h"
#include "Code/Sing/SingEd.h"
#include "Code/VoiceKit/SingServices.h"
#include "tests/Code/Screens/FrontEndTestSupport.h"
#include "tests/Code/Sing/SingTestSupport.h"
#include "Platform/NMIC/NMICHost.h"
#include "MenuLib/MLHistory.h"
#include "ZQCallback/ZQCallback.h"

#include <memory>

namespace
{
using tGO = tScreenGameOptions;
using tDS = tScreenGameOptions::tScreenGameOptionsDS;
constexpr uint32_t BACK = tZQInput::ACTION_BACK;

class PauseMenuTest : public tFrontEndTest
{
  protected:
    void SetUp() override
    {
        tFrontEndTest::SetUp();
        // The fixture's tear-down takes the global handlers away; the start-up installs this one once.
        tMLScreenEventFn* pPause = tMLScreenEventFn::Find(tGO::PAUSE_FN_NAME, false);
        ASSERT_NE(pPause, nullptr);
        pPause->DecRef();
        tMLScreen::SetGlobalEvent(tMenuLib::EVENT_POSTREADINPUT, pPause);
        tGO::ResetState();
        tSingServices::Reset();
        tGO::InitialisePreLoad();
        GoTo(tScreenMainMenu::SCREEN_NAME);
        ASSERT_EQ(Current(), "mainmenu");
    }
    void TearDown() override
    {
        tScreenHUD::SetSing(nullptr);
        m_pSing.reset();
        tSingServices::Reset();
        tGO::ResetState();
        tFrontEndTest::TearDown();
    }
    static void Removed(uint32_t mask) { g_ZQCB_UsersPadRemoved.CallFns(&mask); }
    static void Inserted(uint32_t mask) { g_ZQCB_UsersPadInserted.CallFns(&mask); }
    static long Var(int32_t id) { return tGO::GetDataStore()->GetInteger(id); }
    static long Disconnected(int n) { return Var(tDS::VAR_DISCONNECTED1 + n - 1); }
    static std::string Text() { return tGO::GetDataStore()->GetString(tDS::VAR_DISCONNECTTEXT); }
    // A song being sung by the first Players slots.
    void Sing(int Players)
    {
        tSingServices& s = tSingServices::Get();
        for (int i = 0; i < 4; ++i)
            s.Active[i] = i < Players;
        m_pSing = std::make_unique<tSingEd>(tTivrelBase::DIFFICULTY_HARD);
        tScreenHUD::SetSing(m_pSing.get());
    }

    std::unique_ptr<tSingEd> m_pSing;
};

TEST_F(PauseMenuTest, ARemoteGoneOnAMenuPausesWithItsMessageUntilItIsBack)
{
    Removed(1u << 2);
    EXPECT_EQ(tGO::GetPauseMenuState(), 0x40);
    EXPECT_TRUE(tGO::IsPauseMenuOpen());
    Frame();
    EXPECT_EQ(Current(), "options");
    EXPECT_EQ(Disconnected(3), 4) << "the bit's value itself";
    EXPECT_EQ(Disconnected(1), 0);
    EXPECT_EQ(Var(tDS::VAR_DISCONNECTDIALOG), 1);
    EXPECT_EQ(Var(tDS::VAR_SHOWMENU), 0) << "the player did not open the menu";
    EXPECT_EQ(Var(tDS::VAR_DISPLAYQUIT), 0);
    EXPECT_EQ(Text(), ScreenUtil_TRCText("CONT_10"));
    EXPECT_EQ(tGO::GetPadsDisconnected(), 4);
    // A second remote joins the message; the first one back leaves the other's.
    Removed(1u << 0);
    EXPECT_EQ(tGO::GetPauseMenuState(), 0x50);
    EXPECT_EQ(Disconnected(1), 1);
    Inserted(1u << 2);
    EXPECT_EQ(tGO::GetPauseMenuState(), 0x10);
    EXPECT_EQ(Disconnected(3), 0);
    Frame();
    EXPECT_EQ(Current(), "options");
    Inserted(1u << 0);
    EXPECT_EQ(tGO::GetPauseMenuState(), 0);
    EXPECT_FALSE(tGO::IsPauseMenuOpen());
    Frame();
    EXPECT_EQ(Current(), "mainmenu") << "the last reason gone closes the pause screen";
}

// A platform's sign-in dialog over the game (no platform here shows one, but its callback list is the engine's)
// pauses it on the pause screen, with neither the player's menu nor a disconnect message, until the dialog goes; a
// remote gone meanwhile keeps the pause once the dialog has gone.
TEST_F(PauseMenuTest, ASignInDialogPausesTheGameUntilItGoes)
{
    bool Shown = true;
    g_ZQCB_SignInUIDisplayed.CallFns(&Shown);
    EXPECT_EQ(tGO::GetPauseMenuState(), tGO::PAUSE_SIGNIN);
    Frame();
    EXPECT_EQ(Current(), "options");
    EXPECT_EQ(Var(tDS::VAR_SHOWMENU), 0);
    EXPECT_EQ(Var(tDS::VAR_DISCONNECTDIALOG), 0);
    Shown = false;
    g_ZQCB_SignInUIDisplayed.CallFns(&Shown);
    EXPECT_EQ(tGO::GetPauseMenuState(), 0);
    Frame();
    EXPECT_EQ(Current(), "mainmenu");

    Shown = true;
    g_ZQCB_SignInUIDisplayed.CallFns(&Shown);
    Removed(1u << 1);
    EXPECT_EQ(tGO::GetPauseMenuState(), tGO::PAUSE_SIGNIN | 0x20);
    Shown = false;
    g_ZQCB_SignInUIDisplayed.CallFns(&Shown);
    EXPECT_EQ(tGO::GetPauseMenuState(), 0x20) << "the remote is still missing";
    Frame();
    EXPECT_EQ(Current(), "options");
    Inserted(1u << 1);
    Frame();
    EXPECT_EQ(Current(), "mainmenu");
}

TEST_F(PauseMenuTest, AMicrophoneUnpluggedWhileTwoSingAsksForTwoUntilItIsBack)
{
    // Without a song's singing controller microphones do not pause.
    tGO::MicrophoneDisconnectedCallBack(2);
    EXPECT_EQ(tGO::GetPauseMenuState(), 0);

    Sing(2);
    tGO::MicrophoneDisconnectedCallBack(2);
    EXPECT_EQ(tGO::GetPauseMenuState(), 0x10000);
    EXPECT_EQ(tGO::GetMicsDisconnected(), 2);
    Frame();
    EXPECT_EQ(Current(), "options");
    EXPECT_EQ(Text(), "This song needs 2 USB microphones. Please connect them to go on.");
    EXPECT_EQ(Var(tDS::VAR_DISPLAYQUIT), 1) << "singing cannot go on without it: quitting is offered";
    EXPECT_EQ(Var(tDS::VAR_DISCONNECTDIALOG), 1);
    tGO::MicrophoneConnectedCallBack(2);
    EXPECT_EQ(tGO::GetPauseMenuState(), 0);
    EXPECT_FALSE(tGO::NewMicConnected());
    Frame();
    EXPECT_EQ(Current(), "mainmenu");
}

TEST_F(PauseMenuTest, OneSingerMissingTheMicrophoneIsAskedForOne)
{
    Sing(1);
    tGO::MicrophoneDisconnectedCallBack(1);
    EXPECT_EQ(Text(), ScreenUtil_TRCText("NMIC_2_1_1a"));
    // A remote gone as well: its message takes over and quitting is not offered.
    Removed(1u << 1);
    EXPECT_EQ(tGO::GetPauseMenuState(), 0x10020);
    EXPECT_EQ(Text(), ScreenUtil_TRCText("CONT_10"));
    EXPECT_EQ(Var(tDS::VAR_DISPLAYQUIT), 0);
}

TEST_F(PauseMenuTest, TheFatalMicrophoneErrorReplacesEveryOtherReason)
{
    Removed(1u << 1);
    Sing(2);
    tGO::MicrophoneDisconnectedCallBack(1);
    ASSERT_EQ(tGO::GetPauseMenuState(), 0x10020);
    tGO::ShowFatalMicrophoneError();
    EXPECT_EQ(tGO::GetPauseMenuState(), 0x20000);
    EXPECT_EQ(Text(), ScreenUtil_TRCText("NMIC_2_10_1"));
    EXPECT_EQ(Var(tDS::VAR_DISPLAYQUIT), 0);
    EXPECT_EQ(Var(tDS::VAR_DISCONNECTDIALOG), 1);
}

TEST_F(PauseMenuTest, BackDoesNothingOnThePauseMenuUnlessAMicrophoneIsMissingWhenItAsksToQuit)
{
    GoTo(tGO::SCREEN_NAME);
    EXPECT_EQ(Current(), "options");
    EXPECT_EQ(tGO::GetPauseMenuState(), 1) << "the player opened the menu";
    EXPECT_EQ(Var(tDS::VAR_DISPLAYQUIT), 0);
    for (int i = 0; i < 3; ++i)
        Frame(BACK);
    Frame();
    EXPECT_EQ(Current(), "options");

    Sing(2);
    tGO::MicrophoneDisconnectedCallBack(2);
    Frame(BACK);
    Frame();
    EXPECT_EQ(Current(), "profile_confirmation");
    EXPECT_STREQ(tScreenYesNoDialog::GetTitleText(), ScreenUtil_MainText("question_quit_title"));
    // "No" goes back to the pause screen; "yes" leaves for the main menu.
    Choose("//MenuLib/Main/profile_confirmation/BtnNo");
    Frame();
    EXPECT_EQ(Current(), "options");
    Choose("//menulib/main/options/BtnPauseQuit");
    Frame();
    ASSERT_EQ(Current(), "profile_confirmation");
    Choose("//MenuLib/Main/profile_confirmation/BtnYes");
    Frame();
    EXPECT_EQ(Current(), "mainmenu");
}

TEST_F(PauseMenuTest, ContinueClosesThePlayersMenuAndClearsTheWord)
{
    GoTo(tGO::SCREEN_NAME);
    ASSERT_EQ(tGO::GetPauseMenuState(), 1);
    Choose("//menulib/main/options/BtnPauseResume");
    Frame();
    EXPECT_EQ(Current(), "mainmenu");
    EXPECT_EQ(tGO::GetPauseMenuState(), 0);
}

// While the game is paused the menu background behind it stands still: a remote gone holds it until the last missing
// remote is back, and a step back out of the pause screen, which ends the pause by itself, lets it go on as well.
TEST_F(PauseMenuTest, ThePauseHoldsTheMenuBackgroundStill)
{
    static tMLScreen* s_pBackground = nullptr;
    s_pBackground = ScreenUtil_FindScreen("//MenuLib/Main/background_home");
    ASSERT_NE(s_pBackground, nullptr);
    s_pBackground->RemoveUpdate(tMLScreen::UPDATE_PAUSEUPDATES);
    ScreenServices_Get().GetMenuBackground = [] { return s_pBackground; };
    const auto Still = [] { return s_pBackground->GetUpdate(tMLScreen::UPDATE_PAUSEUPDATES); };

    Removed(1u << 2);
    EXPECT_TRUE(Still());
    Frame();
    Removed(1u << 0);
    Inserted(1u << 2);
    EXPECT_TRUE(Still()) << "a remote is still missing";
    Inserted(1u << 0);
    EXPECT_FALSE(Still());
    Frame();
    ASSERT_EQ(Current(), "mainmenu");

    Removed(1u << 1);
    Frame();
    ASSERT_EQ(Current(), "options");
    ASSERT_TRUE(Still());
    tMLHistory::Prev(true, 1, false);
    Frame();
    EXPECT_EQ(Current(), "mainmenu");
    EXPECT_EQ(tGO::GetPauseMenuState(), 0);
    EXPECT_FALSE(Still()) << "the pause is over";
    Inserted(1u << 1);
    EXPECT_FALSE(Still());
}

// A microphone whose driver has failed for good, met as a song starts and opens its singers' microphones: the kit's
// fatal answer shows the fatal microphone message at once, in the development build as in the release build.
TEST_F(PauseMenuTest, AMicrophoneBrokenForGoodShowsTheFatalMessageAsTheSongStarts)
{
    struct tBroken : NMICHost::Device
    {
        const char* Name() const override { return "broken"; }
        bool IsBroken() const override { return true; }
    } Broken;
    singtest::StartKit();
    m_Root.Write("songs/t_lead_backing.trla", singtest::SmallSong());
    HostMicrophones::DetachMicrophone(0);
    NMICHost::Attach(0, &Broken, true);
    tSingServices::Get().Active[0] = true;
    {
        tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
        ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
        tSongGraphBase::tGraphData(*pBars)[tSongGraphBase::NUM_BARS] = nullptr;
        const float Base[2] = {100.0f, 200.0f};
        Sing.Resume();
        Sing.Start(pBars, Base, 80.0f, 600.0f, 500.0f);
        EXPECT_EQ(tGO::GetPauseMenuState(), 0x20000);
        EXPECT_EQ(Text(), ScreenUtil_TRCText("NMIC_2_10_1"));
        EXPECT_EQ(Var(tDS::VAR_DISCONNECTDIALOG), 1);
    }
    NMICHost::Detach(0);
}

TEST_F(PauseMenuTest, AMissingRemoteSeenAsTheHUDOpensPausesOnlyWhileNoSongIsSung)
{
    // The menus' poll finds no remote of input user 1 once all were there.
    tMenuLib::Get().SetInsertionUserMask(0xF);
    tMenuLib::Get().SetAllowedUserMask(1, 2);
    tMenuLib::Get().SetCurrentUser(1, 1);
    Frame();
    m_pInput->User(1).Connect(false);
    Frame();
    const uint32_t missing = tMenuLib::GetNoPadConnected();
    ASSERT_NE(missing, 0u);
    // The poll's own report already paused; forget it to see what the HUD's look finds.
    tGO::ResetState();
    tGO::PauseIfPadDisconnected();
    EXPECT_EQ(tGO::GetPauseMenuState(), static_cast<long>(missing) << 4);
    EXPECT_EQ(Var(tDS::VAR_DISCONNECTDIALOG), 1);
    m_pInput->User(1).Connect(true);
}
} // namespace
