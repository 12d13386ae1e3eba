// The game's screens in-process on their own layouts (data/Screens) and the English tables: the set-up passes in
// their order, the title's press, the main menu's modes, the mode choices, the yes/no dialog, the auto-save warning
// and the global handlers. The menu tests' input manager and clock stand in for the controllers and the time; the
// services not in the game yet are watched through the screens' service table, the save system and the song
// catalogue are the game's own.
#include "Code/Screens/Screens.h"
#include "Code/Main/Main.h"
#include "Code/Main/DCManager.h"
#include "Code/Main/MainTrace.h"
#include "Code/Main/SolmarGame.h"
#include "Code/Main/Songs.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenGameOptions.h"
#include "Code/Screens/ScreenJukebox.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "Code/Screens/ScreenModeChoice.h"
#include "Code/Screens/ScreenRehearse.h"
#include "Code/Screens/ScreenSaveWarning.h"
#include "Code/Screens/ScreenSelectSong.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenStartMenu.h"
#include "Code/Screens/ScreenUtil.h"
#include "Code/Screens/ScreenYesNoDialog.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLBuiltInFns.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLLayout.h"
#include "ZQCallback/ZQCallback.h"
#include "tests/Code/Sing/SgvBuilder.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/GameTextTables.h"
#include "tests/support/SaveFolder.h"
#include "tests/support/TempDataRoot.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t BACK = tMLScreen::BUTTON_BACK, BUTTON1 = tZQInput::ACTION_BUTTON1, A = tZQInput::ACTION_SELECT;

// What the services were asked, in order.
std::vector<std::string> g_Calls;
bool g_Pending = false;
// The set-up passes as the game's step observer saw them.
std::vector<std::string> g_Trace;

void Call(const std::string& what)
{
    g_Calls.push_back(what);
}

void WatchServices()
{
    ScreenServices_Reset();
    tScreenServices& s = ScreenServices_Get();
    s.CursorScreenLeave = [] { Call("ScreenLeave"); };
    s.CursorScreenEnter = [](tMLScreen* p) { Call(std::string("ScreenEnter ") + p->GetName()); };
    s.CursorSetCameraBoundsFromScreen = [](tMLScreen* p) { Call(std::string("CameraBounds ") + p->GetName()); };
    s.CursorGetPendingCameraMove = [] { return g_Pending; };
    s.CursorSetPendingCameraMove = [](bool b) { g_Pending = b; };
    s.ReleaseDanceMix = [] { Call("ReleaseDanceMix"); };
    s.CreateMix = [] { Call("CreateMix"); };
    s.ProfileOpenGroupChooser = [](void (*)(long)) { Call("ProfileOpenGroupChooser"); };
}

class ScreensTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        ASSERT_TRUE(WriteGameTextTables(m_Root, KARAOKE_DATA, "en", {"enGB"}));
        ZQSys_SetLanguage(ZQSYS_ENGLISH);
        tMain::Get().LoadLocalIni();
        tMain::Get().SetUpLanguage();
        ASSERT_NE(tMain::Get().GetMainText(), nullptr);
        WatchServices();
        LoadScreensOnce();
        Screens_InitialiseGlobalEventHandlers();
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);
        tScreenStartMenu::ResetState();
        // A controller that an earlier case left missing pauses nothing here.
        tScreenGameOptions::ResetState();
        tMain::Get().SetNumRounds(3);
        tMain::Get().StartRounds();
        g_Calls.clear();
        g_Pending = false;
    }

    // The screens are loaded as start-up loads them, once for the program: the stores and functions first, then the
    // screen set with every layout, then the screens' events.
    void LoadScreensOnce()
    {
        static bool s_bLoaded = false;
        if (s_bLoaded)
            return;
        s_bLoaded = true;
        for (const auto& entry : std::filesystem::directory_iterator(std::string(KARAOKE_DATA) + "/Screens"))
            m_Root.Write("Screens/" + entry.path().filename().string(), ReadSourceFile(entry.path().string()));
        // The HUD's layout loads its pictures.
        m_Root.Write("GUI/hud.ast", ReadSourceFile(std::string(KARAOKE_DATA) + "/GUI/hud.ast"));
        MLLayout_Install();
        tMLXML::SetLoadPollFn(nullptr, nullptr);
        tMLXML::SetLoadPercentWindow(0, 100);
        MLBuiltIn_CreateFunctions();
        tMLScreen::SetScreenSize(640, 480, 1.0f, 1.0f);
        MainTrace_SetObserver(
            [](const tMainStep& step)
            {
                const std::string phase = step.pPhase;
                if (phase.rfind("screens", 0) == 0)
                    g_Trace.push_back(phase + " " + std::to_string(step.Number) + " " + step.pName);
            });
        tLMCustomLoadParams params{};
        tMain::LMInitialisePreLoad(params);
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tZQAssetPool::SetGroup("MenuLib");
        tMLScreen* pMain = tMLScreen::Find("main", true);
        ASSERT_NE(pMain, nullptr);
        pMain->Load(false);
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tMain::Get().InitialisePostLoad();
        MainTrace_SetObserver(nullptr);
        // A catalogue of two single songs and the random entry: the second single song keeps the group high score.
        for (const char* pName : {"Alpha", "Beta"})
            m_Root.Write(std::string("songs/") + pName + ".sgv",
                         tSgvBuilder::File({{"Verse 1", 0, 600}}, tSgvBuilder::FourMixPairs()));
        m_Root.Write("songs/List.csv", "Title,Artist,Length,NameID,ID,VideoOffset,TivrelOffset,Group\n"
                                       "Shuffle,Various,00:00,Shuffle,0,0,0,0\n"
                                       "Alpha Song,Someone,03:45,Alpha,7,0,0,1\n"
                                       "Beta Song,Nobody,02:30,Beta,49,0,0,1\n");
        tMain::LMSongs(params);
        ASSERT_NE(tMain::Get().GetSongs(), nullptr);
        Screens_RegisterStartScreenEvents(tScreenStartMenu::GetScreen());
        m_Asserts.Clear();
    }

    void Frame(uint32_t held0 = 0)
    {
        m_pInput->User(0).Hold(held0);
        g_MenuTestTime += 17;
        tMenuLib::Get().Update(17.0f);
    }
    // Held for a frame, then let go.
    void Tap(uint32_t buttons)
    {
        Frame(buttons);
        Frame(0);
    }
    void GoTo(const char* pName)
    {
        tMenuLib::Get().GoTo(pName, 0, false);
        Frame();
    }
    // Asset names are kept in lower case.
    static std::string Current()
    {
        tMLScreen* p = tMLHistory::GetCurrentScreen();
        return p != nullptr ? p->GetName() : "none";
    }
    static tMLBaseControl* Control(const std::string& path)
    {
        tMLBaseControl* p = tMLBaseControl::Find(path.c_str(), false);
        if (p != nullptr)
            p->DecRef();
        return p;
    }
    // Runs a control's select function as the menus do when it is chosen.
    static void Choose(const std::string& path, tAction action = ACTION_MAINACTION)
    {
        tMLBaseControl* p = Control(path);
        ASSERT_NE(p, nullptr) << path;
        ASSERT_NE(p->GetSelectFn(), nullptr) << path;
        p->GetSelectFn()->Call(p, nullptr, action, 0);
    }
    bool Called(const std::string& what) const
    {
        for (const std::string& c : g_Calls)
            if (c == what)
                return true;
        return false;
    }

    tTempDataRoot m_Root;
};

TEST_F(ScreensTest, SetUpPassesRunInTheirFixedOrders)
{
    std::vector<std::string> expected = {
        "screens pre-load 1 tScreenStartMenu",
        "screens pre-load 2 tScreenProfile",
        "screens pre-load 3 tScreenShapeUp",
        "screens pre-load 4 tScreenGroup",
        "screens pre-load 5 tScreenMainMenu",
        "screens pre-load 6 tScreenDance",
        "screens pre-load 7 tScreenParty",
        "screens pre-load 8 tScreenRehearse",
        "screens pre-load 9 tScreenOptionsMain",
        "screens pre-load 10 tScreenRounds",
        "screens pre-load 11 tScreenSaveWarning",
        "screens pre-load 12 tScreenYesNoDialog",
        "screens pre-load 13 tScreenGameOptions",
        "screens pre-load 14 tScreenCredits",
        "screens pre-load 15 tScreenCalibrate",
        "screens pre-load 16 tScreenSelectSong",
        "screens pre-load 17 tScreenControllerAssign",
        "screens pre-load 18 tScreenLoadingInGame",
        "screens pre-load 19 tScreenHUD",
        "screens pre-load 20 tScreenJukebox",
        "screens pre-load 21 tScreenSongPopUp",
        "screens pre-load 22 tScreenResults",
        "screens pre-load 23 tScreenDebug",
        "screens post-load 1 tScreenMainMenu",
        "screens post-load 2 tScreenDance",
        "screens post-load 3 tScreenParty",
        "screens post-load 4 tScreenRehearse",
        "screens post-load 5 tScreenOptionsMain",
        "screens post-load 6 tScreenRounds",
        "screens post-load 7 tScreenProfile",
        "screens post-load 8 tScreenShapeUp",
        "screens post-load 9 tScreenGroup",
        "screens post-load 10 tScreenGameOptions",
        "screens post-load 11 tScreenSaveWarning",
        "screens post-load 12 tScreenYesNoDialog",
        "screens post-load 13 tScreenStartMenu",
        "screens post-load 14 tScreenNotification",
        "screens post-load 15 tScreenCredits",
        "screens post-load 16 tScreenCalibrate",
        "screens post-load 17 tScreenSelectSong",
        "screens post-load 18 tScreenControllerAssign",
        "screens post-load 19 tScreenLoadingInGame",
        "screens post-load 20 tScreenHUD",
        "screens post-load 21 tScreenResults",
        "screens post-load 22 tScreenDebug",
        "screens post-load 23 tScreenJukebox",
        "screens post-load 24 tScreenSongPopUp",
    };
    // A build without the developer's tools has no debug screen to set up; the steps after it keep their numbers.
    if (!ZQ_DEVTOOLS)
        std::erase_if(expected, [](const std::string& line) { return line.ends_with(" tScreenDebug"); });
    EXPECT_EQ(g_Trace, expected);
    // Every screen of the set was found by its own pass.
    EXPECT_NE(tScreenStartMenu::GetScreen(), nullptr);
    EXPECT_NE(tScreenMainMenu::GetScreen(), nullptr);
    EXPECT_NE(tScreenRounds::GetScreen(), nullptr);
    EXPECT_NE(tScreenParty::GetScreen(), nullptr);
    EXPECT_NE(tScreenDance::GetScreen(), nullptr);
    EXPECT_NE(tScreenYesNoDialog::GetScreen(), nullptr);
    EXPECT_NE(tScreenNotification::GetScreen(), nullptr);
    EXPECT_NE(tScreenRehearse::GetScreen(), nullptr);
    EXPECT_NE(tScreenRehearse::GetDataStore(), nullptr);
    EXPECT_EQ(tSingServices::Get().pOpenPauseMenu, &tScreenRehearse::OpenPauseMenu) << "the pause opens the screen";
    EXPECT_EQ(tScreenMainMenu::GetDataStore()->GetInteger(tScreenMainMenu::tMainMenuDS::VAR_DEBUG), 1);
}

// The first input user, in order 0 to 3, whose button 1 was let go since the last look wins, whatever the others
// hold.
TEST_F(ScreensTest, ButtonOneReleaseIsCreditedToTheFirstReleasingUser)
{
    struct tCase
    {
        const char* what;
        uint32_t before[4];
        uint32_t after[4];
        long expected;
    };
    const tCase cases[] = {
        {"controller 3 lets go while 1 and 2 hold", {A, BACK, BUTTON1, 0}, {A, BACK, 0, 0}, 2},
        {"two let go: the lower user", {0, BUTTON1, 0, BUTTON1}, {0, 0, 0, 0}, 1},
        {"a press is not a release", {0, 0, 0, 0}, {BUTTON1, 0, 0, 0}, -1},
        {"another button let go", {A, 0, 0, 0}, {0, 0, 0, 0}, -1},
        {"button 1 still held with another let go", {BUTTON1 | A, 0, 0, 0}, {BUTTON1, 0, 0, 0}, -1},
    };
    for (const tCase& c : cases)
    {
        for (uint32_t u = 0; u < 4; ++u)
            m_pInput->User(u).Hold(c.before[u]);
        tScreenStartMenu::GetButtonReleased();
        for (uint32_t u = 0; u < 4; ++u)
            m_pInput->User(u).Hold(c.after[u]);
        EXPECT_EQ(tScreenStartMenu::GetButtonReleased(), c.expected) << c.what;
    }
    for (uint32_t u = 0; u < 4; ++u)
        m_pInput->User(u).Hold(0);
}

// While start-up loads, the title waits and takes no press; once loaded it shows the prompt, and the first release
// of button 1 is handed to the game flow once. Entering the title sets the flow back to setting the title up.
TEST_F(ScreensTest, TitleHandsTheFirstPressToTheFlowOnceLoaded)
{
    tSolmarGame* pFlow = tSolmarGame::Get();
    pFlow->Reset();
    pFlow->SetState(tGame::MainGameScreens);
    GoTo(tScreenStartMenu::SCREEN_NAME);
    ASSERT_EQ(Current(), "startmenu");
    EXPECT_EQ(pFlow->GetState(), tGame::InitialLoadingCompleted);
    // The logo lies beneath the title.
    tMLScreen* pLogo = tMLScreen::Find(tScreenStartMenu::LOGO_SCREEN_NAME, false);
    ASSERT_NE(pLogo, nullptr);
    pLogo->DecRef();
    EXPECT_EQ(tMenuLib::Get().GetScreenIndex(pLogo) + 1, tMenuLib::Get().GetScreenIndex(tScreenStartMenu::GetScreen()));

    auto message = [] { return std::string(tScreenStartMenu::GetDataStore()->GetString(MLDS_ID("Mess"))); };
    EXPECT_EQ(message(), "Loading, please wait...");
    m_pInput->User(1).Hold(BUTTON1);
    Frame();
    m_pInput->User(1).Hold(0);
    Frame();
    Frame();
    EXPECT_EQ(tScreenStartMenu::GetStartPressedBy(), -1);
    EXPECT_FALSE(pFlow->IsStartButtonPressed());

    tScreenStartMenu::FinishedLoading();
    EXPECT_EQ(message(), "Press the A Button to start");
    m_pInput->User(2).Hold(BUTTON1);
    Frame();
    m_pInput->User(2).Hold(0);
    Frame();
    Frame();
    Frame();
    EXPECT_EQ(tScreenStartMenu::GetStartPressedBy(), 2);
    EXPECT_TRUE(pFlow->IsStartButtonPressed());
    EXPECT_EQ(pFlow->GetZQInputUserIndex(), 2);
    // Handed once: the flow forgetting the press does not bring it back.
    pFlow->SetStartButtonPressed(false, -1);
    Frame();
    Frame();
    EXPECT_FALSE(pFlow->IsStartButtonPressed());
    pFlow->Reset();
}

// A pause left behind by a pause screen that went on forward (here straight to the title) would hold the start-of-game
// flow, which does not advance while the game is paused: the press that starts the game clears it, and the flow
// takes the press.
TEST_F(ScreensTest, TheTitlesPressClearsAPauseLeftBehind)
{
    tSolmarGame* pFlow = tSolmarGame::Get();
    pFlow->Reset();
    GoTo(tScreenMainMenu::SCREEN_NAME);
    uint32_t gone = 1u << 1;
    g_ZQCB_UsersPadRemoved.CallFns(&gone);
    Frame();
    ASSERT_EQ(Current(), "options");
    ASSERT_TRUE(tScreenGameOptions::IsPauseMenuOpen());
    GoTo(tScreenStartMenu::SCREEN_NAME);
    ASSERT_EQ(Current(), "startmenu");
    ASSERT_TRUE(tScreenGameOptions::IsPauseMenuOpen()) << "the pause screen went forward, not back";
    pFlow->SetState(tGame::WaitForStartButton);
    tScreenStartMenu::FinishedLoading();
    Tap(BUTTON1);
    Frame();
    EXPECT_FALSE(tScreenGameOptions::IsPauseMenuOpen());
    EXPECT_TRUE(pFlow->IsStartButtonPressed());
    tGame::Poll(nullptr, pFlow);
    EXPECT_EQ(pFlow->GetState(), tGame::WaitForCalibration) << "the flow is no longer held";
    pFlow->Reset();
}

// The logo belongs to the title: it lies beneath the title while the title shows and goes with it, so that no later
// screen that lets what lies beneath show through (the HUD over its song's movie) shows the game's name; the title
// entered again puts it back.
TEST_F(ScreensTest, TheLogoGoesWithTheTitle)
{
    tMLScreen* pLogo = tMLScreen::Find(tScreenStartMenu::LOGO_SCREEN_NAME, false);
    ASSERT_NE(pLogo, nullptr);
    pLogo->DecRef();
    GoTo(tScreenStartMenu::SCREEN_NAME);
    ASSERT_EQ(Current(), "startmenu");
    EXPECT_GE(tMenuLib::Get().GetScreenIndex(pLogo), 0);
    GoTo(tScreenMainMenu::SCREEN_NAME);
    ASSERT_EQ(Current(), "mainmenu");
    EXPECT_LT(tMenuLib::Get().GetScreenIndex(pLogo), 0) << "the logo stays beneath the screens after the title";
    GoTo(tScreenStartMenu::SCREEN_NAME);
    ASSERT_EQ(Current(), "startmenu");
    EXPECT_EQ(tMenuLib::Get().GetScreenIndex(pLogo) + 1, tMenuLib::Get().GetScreenIndex(tScreenStartMenu::GetScreen()));
}

// Back is taken away on the title, the main menu, the dialog and the auto-save warning; elsewhere it goes back.
TEST_F(ScreensTest, BackIsSwallowedWhereItMustNotLeave)
{
    struct tCase
    {
        const char* screen;
        const char* expectedAfterBack;
    };
    const tCase cases[] = {
        {tScreenStartMenu::SCREEN_NAME, "startmenu"},
        {tScreenMainMenu::SCREEN_NAME, "mainmenu"},
        {tScreenSaveWarning::SCREEN_NAME, "autosave_warning"},
        {tScreenDance::SCREEN_NAME, "rounds"},
    };
    for (const tCase& c : cases)
    {
        tMLHistory::Clear();
        tMenuLib::Get().Reset();
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);
        GoTo(tScreenRounds::SCREEN_NAME);
        GoTo(c.screen);
        Tap(BACK);
        Frame();
        EXPECT_EQ(Current(), c.expectedAfterBack) << c.screen;
    }
}

TEST_F(ScreensTest, MainMenuModesStartTheirFirstScreens)
{
    struct tCase
    {
        const char* button;
        tMain::tRootGameMode mode;
        const char* screen; // the screen that follows, or null when a service of another screen is asked
        const char* service;
        // The song selection's callback and mode, for the modes that open it.
        tScreenSelectSong::tSelectedFn callback;
        tScreenSelectSong::tMode songMode;
    };
    const tCase cases[] = {
        {"BtnGroup", tMain::ROOTGAMEMODE_GROUP, nullptr, "ProfileOpenGroupChooser", nullptr,
         tScreenSelectSong::MODE_NORMAL},
        {"BtnDance", tMain::ROOTGAMEMODE_DANCE, "dance", nullptr, nullptr, tScreenSelectSong::MODE_NORMAL},
        {"BtnParty", tMain::ROOTGAMEMODE_PARTY, "rounds", nullptr, nullptr, tScreenSelectSong::MODE_NORMAL},
        // The fitness button leads to the planner, whose "Sing" button sings in the fitness mode.
        {"BtnFitness", tMain::ROOTGAMEMODE_SHAPE, "shape_up_main", nullptr, nullptr, tScreenSelectSong::MODE_NORMAL},
        {"//MenuLib/Main/shape_up_main/BtnShapeUpSing", tMain::ROOTGAMEMODE_SHAPE, "selectsong", nullptr, nullptr,
         tScreenSelectSong::MODE_NORMAL},
        {"BtnRehearse", tMain::ROOTGAMEMODE_REHEARSE, "selectsong", nullptr, tScreenRehearse::SelectedSongFn,
         tScreenSelectSong::MODE_NORMAL},
        {"BtnJukebox", tMain::ROOTGAMEMODE_PLAY, "selectsong", nullptr, tScreenJukebox::SelectSongCallback,
         tScreenSelectSong::MODE_JUKEBOX},
    };
    for (const tCase& c : cases)
    {
        tMLHistory::Clear();
        tMenuLib::Get().Reset();
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);
        // An earlier mode left its callback in the song selection.
        tScreenSelectSong::Open([](tSong*) {}, tScreenSelectSong::MODE_JUKEBOX, -1);
        GoTo(tScreenMainMenu::SCREEN_NAME);
        tMain::Get().SetSubGameMode(tMain::SUBGAMEMODE_TUGOFWAR);
        g_Calls.clear();
        Choose(std::string(c.button).rfind("//", 0) == 0 ? std::string(c.button)
                                                          : std::string("//MenuLib/main/MainMenu/") + c.button);
        Frame();
        EXPECT_EQ(tMain::Get().GetRootGameMode(), c.mode) << c.button;
        EXPECT_EQ(tMain::Get().GetSubGameMode(), tMain::SUBGAMEMODE_CLASSIC) << c.button;
        // What an earlier mode left in the song selection is forgotten.
        EXPECT_EQ(tScreenSelectSong::GetSelectedFn(), c.callback) << c.button;
        if (c.screen != nullptr && std::string(c.screen) == "selectsong")
        {
            EXPECT_EQ(tScreenSelectSong::GetMode(), c.songMode) << c.button;
        }
        EXPECT_TRUE(Called("ReleaseDanceMix")) << c.button;
        if (c.screen != nullptr)
            EXPECT_EQ(Current(), c.screen) << c.button;
        else
        {
            EXPECT_EQ(Current(), "mainmenu") << c.button;
            EXPECT_TRUE(Called(c.service)) << c.button;
        }
    }
}

// The group mode makes the catalogue's group high-score song current before the group is chosen.
TEST_F(ScreensTest, TheGroupModeSingsTheCatalogueGroupHighScoreSong)
{
    tSongs* pSongs = tMain::Get().GetSongs();
    ASSERT_EQ(pSongs->GetGroupHiScoreSongIndex(), 2);
    tMain::Get().SetSong(pSongs->GetSong(0));
    GoTo(tScreenMainMenu::SCREEN_NAME);
    Choose("//MenuLib/main/MainMenu/BtnGroup");
    ASSERT_NE(tMain::Get().GetSong(), nullptr);
    EXPECT_EQ(tMain::Get().GetSong()->GetID(), 49);
    EXPECT_EQ(g_Calls.back(), "ProfileOpenGroupChooser") << "the song is set before the chooser opens";
    tMain::Get().SetSong(nullptr);
}

// A cancelled group choice goes back to the main menu; the highlighted button's texts show beside the buttons.
TEST_F(ScreensTest, MainMenuHelpTextsAndTheCancelledGroupChoice)
{
    GoTo(tScreenMainMenu::SCREEN_NAME);
    tMLBaseControl* pParty = Control("//MenuLib/main/MainMenu/BtnParty");
    ASSERT_NE(pParty, nullptr);
    tScreenMainMenu::SelectMainMenu(pParty, nullptr, ACTION_GAINEDFOCUS, 0, nullptr);
    tMLDS* pStore = tScreenMainMenu::GetDataStore();
    EXPECT_STREQ(pStore->GetString(MLDS_ID("Mess")), "Party");
    EXPECT_STREQ(pStore->GetString(MLDS_ID("SMes")), pParty->GetSubText());
    tScreenMainMenu::SelectMainMenu(pParty, nullptr, ACTION_LOSTFOCUS, 0, nullptr);
    EXPECT_STREQ(pStore->GetString(MLDS_ID("Mess")), "Choose a game");

    GoTo(tScreenRounds::SCREEN_NAME);
    ASSERT_EQ(Current(), "rounds");
    tScreenMainMenu::SelectedGroup(-1);
    Frame();
    EXPECT_EQ(Current(), "mainmenu");
}

// The help panel follows the highlight however it moves: the first remote's DOWN from "Group" to "Party" and on to
// "Fitness" (a button that opens its planner, not a mode), the pointer's highlight on "Dance", and no highlight at
// all (the pointer off the buttons), which gives the screen's own texts back.
TEST_F(ScreensTest, TheMainMenuHelpFollowsTheHighlight)
{
    GoTo(tScreenMainMenu::SCREEN_NAME);
    tMLScreen* pScreen = tScreenMainMenu::GetScreen();
    ASSERT_NE(pScreen, nullptr);
    const tMLDS* pStore = tScreenMainMenu::GetDataStore();
    auto Shown = [&] { return std::string(pStore->GetString(MLDS_ID("Mess"))); };
    auto Help = [&] { return std::string(pStore->GetString(MLDS_ID("SMes"))); };
    ASSERT_EQ(pScreen->GetHighlighted(0), Control("//MenuLib/main/MainMenu/BtnGroup"));
    Tap(tZQInput::ACTION_DOWN);
    EXPECT_EQ(pScreen->GetHighlighted(0), Control("//MenuLib/main/MainMenu/BtnParty"));
    EXPECT_EQ(Shown(), "Party");
    EXPECT_EQ(Help(), ScreenUtil_MainText("mainmenu_party_help"));
    for (int i = 0; i < 3; ++i)
        Tap(tZQInput::ACTION_DOWN);
    EXPECT_EQ(Shown(), "Fitness");
    EXPECT_EQ(Help(), ScreenUtil_MainText("mainmenu_fitness_help"));
    pScreen->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_MOUSE, Control("//MenuLib/main/MainMenu/BtnDance"), -1, false);
    EXPECT_EQ(Shown(), "Dance");
    pScreen->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_MOUSE, nullptr, -1, false);
    EXPECT_EQ(Shown(), "Choose a game");
    EXPECT_EQ(Help(), ScreenUtil_MainText("mainmenu_help"));
}

TEST_F(ScreensTest, RoundsStartThePartyWithItsTitleAndBackText)
{
    GoTo(tScreenMainMenu::SCREEN_NAME);
    GoTo(tScreenRounds::SCREEN_NAME);
    tMain::Get().NextRound();
    Choose("//MenuLib/main/Rounds/BtnRounds5");
    Frame();
    ASSERT_EQ(Current(), "party");
    EXPECT_EQ(tMain::Get().GetNumRounds(), 5);
    EXPECT_EQ(tMain::Get().GetRound(), 0); // the rounds start again
    EXPECT_STREQ(tScreenParty::GetTitle(), "Party game: round 1 of 5");
    EXPECT_STREQ(tScreenParty::GetDataStore()->GetString(tScreenParty::VAR_BACKTEXT), "Back");
}

// Before the first round Back goes straight back; after a round it asks first, and "yes" returns to the main menu,
// "no" to the party screen.
TEST_F(ScreensTest, PartyBackAsksOnceARoundHasBeenPlayed)
{
    for (long answer : {0L, 1L, 2L})
    {
        tMLHistory::Clear();
        tMenuLib::Get().Reset();
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);
        tMain::Get().StartRounds();
        GoTo(tScreenMainMenu::SCREEN_NAME);
        GoTo(tScreenRounds::SCREEN_NAME);
        GoTo(tScreenParty::SCREEN_NAME);
        if (answer == 0)
        {
            Tap(BACK);
            Frame();
            EXPECT_EQ(Current(), "rounds");
            continue;
        }
        tMain::Get().NextRound();
        GoTo(tScreenParty::SCREEN_NAME); // the party screen of the next round
        EXPECT_STREQ(tScreenParty::GetDataStore()->GetString(tScreenParty::VAR_BACKTEXT), "Quit");
        Tap(BACK);
        Frame();
        ASSERT_EQ(Current(), "profile_confirmation");
        EXPECT_STREQ(tScreenYesNoDialog::GetTitleText(), "Quit?");
        EXPECT_STREQ(tScreenYesNoDialog::GetButtonText(0), "Yes");
        EXPECT_STREQ(tScreenYesNoDialog::GetButtonText(1), "No");
        Choose(answer == 1 ? "//MenuLib/main/profile_confirmation/BtnYes"
                           : "//MenuLib/main/profile_confirmation/BtnNo");
        Frame();
        EXPECT_EQ(Current(), answer == 1 ? "mainmenu" : "party") << answer;
        // Leaving the dialog forgot its texts.
        EXPECT_STREQ(tScreenYesNoDialog::GetTitleText(), "");
        EXPECT_STREQ(tScreenYesNoDialog::GetButtonText(0), "");
    }
}

TEST_F(ScreensTest, SubModesOfThePartyAndTheDance)
{
    struct tCase
    {
        const char* button;
        tMain::tRootGameMode root;
        tMain::tSubGameMode sub;
        const char* screen; // the screen that follows
    };
    const tCase cases[] = {
        {"//MenuLib/main/Party/BtnTugOfWar", tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_TUGOFWAR, "selectsong"},
        {"//MenuLib/main/Party/BtnMix", tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_MIX, "controllerassign"},
        {"//MenuLib/main/Dance/BtnLastMan", tMain::ROOTGAMEMODE_DANCE, tMain::SUBGAMEMODE_LASTMANSTANDING,
         "selectsong"},
        {"//MenuLib/main/Dance/BtnMix", tMain::ROOTGAMEMODE_DANCE, tMain::SUBGAMEMODE_MIX, "controllerassign"},
        {"//MenuLib/main/Dance/BtnGroupCoop", tMain::ROOTGAMEMODE_GROUP, tMain::SUBGAMEMODE_GROUPCOOP,
         "selectsong"},
    };
    for (const tCase& c : cases)
    {
        tMain::Get().SetRootGameMode(c.root == tMain::ROOTGAMEMODE_PARTY ? tMain::ROOTGAMEMODE_PARTY
                                                                         : tMain::ROOTGAMEMODE_DANCE);
        g_Calls.clear();
        GoTo(c.root == tMain::ROOTGAMEMODE_PARTY ? tScreenParty::SCREEN_NAME : tScreenDance::SCREEN_NAME);
        Choose(c.button);
        Frame();
        EXPECT_EQ(tMain::Get().GetRootGameMode(), c.root) << c.button;
        EXPECT_EQ(tMain::Get().GetSubGameMode(), c.sub) << c.button;
        EXPECT_EQ(Current(), c.screen) << c.button;
        const bool mix = c.sub == tMain::SUBGAMEMODE_MIX;
        // The mix skips the song selection with a new mix; the others let any mix go.
        EXPECT_EQ(Called("CreateMix"), mix) << c.button;
        EXPECT_EQ(Called("ReleaseDanceMix"), !mix) << c.button;
    }
}

tMLSelectFn* g_pFirst = nullptr;
tMLSelectFn* g_pSecond = nullptr;
std::vector<long> g_Answers;
void Answer(tMLBaseControl* pControl, tMLBaseControl*, tAction, long, void*)
{
    g_Answers.push_back(pControl->GetSelectFnParam());
}

TEST_F(ScreensTest, DialogCallbacksAndButtonsWithoutOne)
{
    if (g_pFirst == nullptr)
    {
        g_pFirst = tMLBaseControl::CreateFunction("//ScreensTest/First", Answer);
        g_pSecond = tMLBaseControl::CreateFunction("//ScreensTest/Second", Answer);
    }
    g_Answers.clear();
    GoTo(tScreenMainMenu::SCREEN_NAME);

    // Opened again while shown: the callback changes, no screen change is queued.
    tScreenYesNoDialog::Reset("Title", "Text");
    tScreenYesNoDialog::SetButtonOneText("One");
    tScreenYesNoDialog::SetButtonTwoText("Two");
    tScreenYesNoDialog::Open(g_pFirst);
    Frame();
    ASSERT_EQ(Current(), "profile_confirmation");
    EXPECT_EQ(tScreenYesNoDialog::GetCallback(), g_pFirst);
    tScreenYesNoDialog::Open(g_pSecond);
    EXPECT_EQ(tMenuLib::Get().GetNumGoTosInQueue(), 0);
    EXPECT_EQ(tScreenYesNoDialog::GetCallback(), g_pSecond);
    Choose("//MenuLib/main/profile_confirmation/BtnNo");
    EXPECT_EQ(g_Answers, std::vector<long>{2});

    // Back never closes it.
    Tap(BACK);
    Frame();
    EXPECT_EQ(Current(), "profile_confirmation");

    // Without a callback two buttons do nothing...
    tScreenYesNoDialog::Open(nullptr);
    Choose("//MenuLib/main/profile_confirmation/BtnYes");
    Frame();
    EXPECT_EQ(Current(), "profile_confirmation");
    // ... and one button closes the dialog.
    tScreenYesNoDialog::Reset("Title", "Text");
    tScreenYesNoDialog::SetButtonOneText("OK");
    Choose("//MenuLib/main/profile_confirmation/BtnOnly");
    Frame();
    EXPECT_EQ(Current(), "mainmenu");
    EXPECT_EQ(tScreenYesNoDialog::GetCallback(), nullptr);
    EXPECT_STREQ(tScreenYesNoDialog::GetGeneralText(), "");
    // The dialog's entry went with it: back from the main menu's next screen returns to the main menu.
    GoTo(tScreenRounds::SCREEN_NAME);
    Tap(BACK);
    Frame();
    EXPECT_EQ(Current(), "mainmenu");
}

// The warning's button waits while the game's save system is busy (here with the free-space query start-up asks for)
// and can be used from the first frame after; confirming hides the warning and tells the flow.
TEST_F(ScreensTest, AutoSaveWarningButtonWaitsForTheSave)
{
    using tDS = tScreenSaveWarning::tSaveWarningDS;
    tDS* pStore = tScreenSaveWarning::GetDataStore();
    tMLBaseControl* pButton = Control("//MenuLib/main/autosave_warning/BtnWarnOK");
    ASSERT_NE(pButton, nullptr);
    tSaveFolder storage;
    tSaveSystem* pSave = GetSaveData();
    pSave->TriggerFreespace();
    ASSERT_TRUE(pSave->Busy());
    GoTo(tScreenSaveWarning::SCREEN_NAME);
    Frame();
    EXPECT_EQ(pStore->GetInteger(tDS::VAR_BUTTONFLAG), 0);
    EXPECT_EQ(pStore->GetInteger(tDS::VAR_SHOWSCREEN), 1);
    EXPECT_TRUE(pButton->GetDisabled());
    Frame();
    EXPECT_EQ(pStore->GetInteger(tDS::VAR_BUTTONFLAG), 0) << "still busy";
    for (int i = 0; i < 100 && pSave->Busy(); ++i)
    {
        pSave->Poll();
        NANDHost_WaitIdle();
    }
    ASSERT_FALSE(pSave->Busy());
    EXPECT_EQ(pSave->GetResult(), tSaveUtil::RES_FileNotFound) << "an empty storage: no save yet";
    Frame();
    EXPECT_EQ(pStore->GetInteger(tDS::VAR_BUTTONFLAG), 1);
    Frame();
    EXPECT_FALSE(pButton->GetDisabled());

    tSolmarGame::Get()->SetIsAutoSaveWarningCompleted(false);
    Choose("//MenuLib/main/autosave_warning/BtnWarnOK");
    EXPECT_EQ(pStore->GetInteger(tDS::VAR_SHOWSCREEN), 0);
    EXPECT_TRUE(tSolmarGame::Get()->IsAutoSaveDialogCompleted());
}

// The confirm callback of a sign-in dialog, which a layout may bind to the dialog's buttons (no layout here does, and
// no platform shows one): button 1 plays on without saving from the profile chooser, button 2 goes back to the title,
// any other button and any other action do nothing.
TEST_F(ScreensTest, TheSignInDialogsConfirmCallbackPlaysWithoutSavingOrGoesBackToTheTitle)
{
    tMLSelectFn* pFn = tMLSelectFn::Find("//func/X360SignInDlgConfirmCallBack", false);
    ASSERT_NE(pFn, nullptr) << "the title's store makes it";
    pFn->DecRef();
    tMLBaseControl* pButton = MakeControl("SignInButton");
    tSaveSystem* pSave = GetSaveData();
    const bool Saving = pSave->IsSavingEnabled();
    pSave->SetSavingEnabled(true, 0);
    GoTo(tScreenMainMenu::SCREEN_NAME);
    for (int32_t Param : {0, 3})
    {
        pButton->SetSelectFnParam(Param);
        pFn->Call(pButton, nullptr, ACTION_MAINACTION, 0);
        Frame();
        EXPECT_EQ(Current(), "mainmenu") << Param;
    }
    pButton->SetSelectFnParam(1);
    pFn->Call(pButton, nullptr, ACTION_SECONDACTION, 0);
    Frame();
    EXPECT_EQ(Current(), "mainmenu") << "only the main action answers";
    EXPECT_TRUE(pSave->IsSavingEnabled());
    pFn->Call(pButton, nullptr, ACTION_MAINACTION, 0);
    Frame();
    EXPECT_EQ(Current(), "profile");
    EXPECT_FALSE(pSave->IsSavingEnabled()) << "played on without saving";
    pButton->SetSelectFnParam(2);
    pFn->Call(pButton, nullptr, ACTION_MAINACTION, 0);
    Frame();
    EXPECT_EQ(Current(), "startmenu");
    pSave->SetSavingEnabled(Saving, Saving ? 0 : -1);
}

// The global post-enter handler serves the screen current in the history only, and a pending camera move keeps the
// cursor out of it; leaving a screen forgets the pending move.
TEST_F(ScreensTest, GlobalHandlersFollowTheCurrentScreen)
{
    GoTo(tScreenStartMenu::SCREEN_NAME);
    // The logo inserted beneath the title is not entered.
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"ScreenEnter startmenu", "CameraBounds startmenu"}));

    // Leaving forgets a move that was pending.
    g_Calls.clear();
    g_Pending = true;
    GoTo(tScreenMainMenu::SCREEN_NAME);
    EXPECT_FALSE(g_Pending);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"ScreenLeave", "ScreenEnter mainmenu", "CameraBounds mainmenu"}));

    // A camera move asked for while the title is being entered: the cursor is not told of the title, but it takes
    // the title's bounds all the same.
    tMLHistory::Clear();
    tMenuLib::Get().Reset();
    tMenuLib::Get().SetAllowedUserMask(0, 1);
    tMenuLib::Get().SetCurrentUser(0, 0);
    ScreenServices_Get().ProfileSetSelectedProfile = [](long) { g_Pending = true; };
    g_Calls.clear();
    GoTo(tScreenStartMenu::SCREEN_NAME);
    EXPECT_EQ(g_Calls, std::vector<std::string>{"CameraBounds startmenu"});
}

// From the title, the options and the calibration open for whoever is there; any other screen is user 0's.
TEST_F(ScreensTest, TitleLeavesTheInsertedUsersForTheOptions)
{
    for (const char* next : {"//MenuLib/main/options", tScreenMainMenu::SCREEN_NAME})
    {
        tMLHistory::Clear();
        tMenuLib::Get().Reset();
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);
        GoTo(tScreenStartMenu::SCREEN_NAME);
        tMenuLib::Get().SetInsertionUserMask(6);
        GoTo(next);
        EXPECT_EQ(tMenuLib::Get().GetInsertionUserMask(),
                  std::string(next).find("options") != std::string::npos ? 6u : 1u)
            << next;
    }
}

// The start-of-game flow from the title to the main menu, stepped as the frame swaps step it, with a storage fault
// injected into the load of a save file that is there. Whatever the fault, the flow does not wait without asking:
// either the load counts as finished (the file is left alone), or a question is up, and its first answer closes it
// and the game goes on without saving to the main menu. Either way no error is left open, so later ones are seen.
TEST_F(ScreensTest, StorageFaultsDuringTheLoadEndOnTheMainMenu)
{
    struct tCase
    {
        const char* what;
        tNANDHostCall call;
        int32_t result;
        const char* dialog; // the question's body, or null for none
        const char* button; // the control that answers it
    };
    const tCase cases[] = {
        {"refused permission", NANDHOST_OPEN, NAND_RESULT_ACCESS, "The save file is damaged", "BtnYes"},
        {"input/output error", NANDHOST_READ, NAND_RESULT_ECC_CRIT, nullptr, nullptr},
        {"damaged storage", NANDHOST_READ, NAND_RESULT_CORRUPT, nullptr, nullptr},
        // The storage's limit on open files counts as a full storage.
        {"too many open files", NANDHOST_OPEN, NAND_RESULT_MAXFD, "There is not enough free space to save.", "BtnYes"},
    };
    tSolmarGame* pFlow = tSolmarGame::Get();
    tSaveSystem* pSave = GetSaveData();
    for (const tCase& c : cases)
    {
        tSaveFolder storage;
        storage.Put("KTRV", std::string(4096, '\x33'));
        // Saving off: the title's set-up takes the save layer's resources afresh for this storage.
        pSave->SetSavingEnabled(false, -1);
        tMLHistory::Clear();
        tMenuLib::Get().Reset();
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);
        pFlow->Reset();
        pFlow->Initialise();
        pFlow->SetIsInitialLoadingComplete(true);
        auto step = [&]
        {
            Frame();
            tGame::Poll(nullptr, pFlow);
            pSave->Poll();
            NANDHost_WaitIdle();
        };
        GoTo(tScreenStartMenu::SCREEN_NAME);
        for (int i = 0; i < 20 && pFlow->GetState() != tGame::WaitForStartButton; ++i)
            step();
        ASSERT_EQ(pFlow->GetState(), tGame::WaitForStartButton) << c.what;
        NANDHost_InjectFault(c.call, c.result, -1, "KTRV");
        pFlow->SetStartButtonPressed(true, 0);
        for (int i = 0; i < 200 && Current() != "profile_confirmation" && Current() != "mainmenu"; ++i)
            step();
        if (c.dialog != nullptr)
        {
            ASSERT_EQ(Current(), "profile_confirmation") << c.what;
            EXPECT_EQ(std::string(tScreenYesNoDialog::GetGeneralText()).rfind(c.dialog, 0), 0u)
                << c.what << ": " << tScreenYesNoDialog::GetGeneralText();
            EXPECT_EQ(tGame::m_Error, 1) << c.what;
            // Nothing else happens while the question is up.
            for (int i = 0; i < 10; ++i)
                step();
            EXPECT_EQ(Current(), "profile_confirmation") << c.what;
            NANDHost_Reset();
            NANDHost_SetSaveRoot(storage.Path().c_str());
            Choose(std::string("//MenuLib/main/profile_confirmation/") + c.button);
            for (int i = 0; i < 50 && Current() != "mainmenu"; ++i)
                step();
            EXPECT_FALSE(pSave->IsSavingEnabled()) << c.what;
        }
        EXPECT_EQ(Current(), "mainmenu") << c.what;
        EXPECT_EQ(pFlow->GetState(), tGame::MainGameScreens) << c.what;
        EXPECT_EQ(tGame::m_Error, 0) << c.what;
        EXPECT_TRUE(std::filesystem::exists(storage.Path() + "/KTRV")) << c.what;
        NANDHost_Reset();
    }
    pFlow->Reset();
    // A file that could not be read holds the program's saving back until a load reads one or finds none: a storage
    // without a file lets it go, as the next case expects to find it.
    {
        tSaveFolder none;
        pSave->SetSavingEnabled(true, 0);
        pSave->TriggerAutoload();
        for (int i = 0; i < 100 && pSave->Busy(); ++i)
        {
            pSave->Poll();
            NANDHost_WaitIdle();
        }
        EXPECT_FALSE(pSave->IsSavingHeld());
    }
    pSave->SetSavingEnabled(false, -1);
}

// The full-storage question names the room the save needs in blocks of 128 KiB, counted from whole 16 KiB blocks.
TEST(SolmarGame, BlocksNeededRoundsUpTwice)
{
    const struct
    {
        unsigned long bytes, blocks;
    } cases[] = {{0, 0}, {1, 1}, {16384, 1}, {131072, 1}, {131073, 2}, {131072 + 16384, 2}, {1376256, 11}};
    for (const auto& c : cases)
        EXPECT_EQ(tSolmarGame::BlocksNeeded(c.bytes), c.blocks) << c.bytes;
}

// No worker looks for downloadable content here: a check is never issued, counts as complete at once and finds
// nothing damaged, and closing finds nothing open; the flow's content check passes in one step.
TEST(SolmarGame, TheDownloadedContentCheckIsCompleteAtOnce)
{
    tDCManager* pManager = GetDCManager();
    ASSERT_EQ(pManager, GetDCManager());
    EXPECT_FALSE(pManager->StartCheckDC());
    EXPECT_FALSE(pManager->IsIssued());
    EXPECT_TRUE(pManager->CheckDC());
    EXPECT_FALSE(pManager->IsCorruptedDLC());
    pManager->CloseContent();
    tSolmarGame* pFlow = tSolmarGame::Get();
    pFlow->CheckDLC();
    EXPECT_TRUE(pFlow->IsDLCCompleted());
}
} // namespace
