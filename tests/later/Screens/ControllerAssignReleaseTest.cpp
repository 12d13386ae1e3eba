// The release build's player setup in-process on its layout with the English tables, the voice kit on virtual
// microphones and the menu tests' clock: the microphone numbers kept in slot order, the re-check of the count after
// a handled change, the profile screen visited without a second load, the group modes' way back, and the kit driver
// built on the loading manager's thread while nobody can act on the screen or leave it half built (the "threads"
// label runs this program under ThreadSanitizer); with it, the front end's release details around it (the group's
// quit button, the main menu, song selection's modes and the jukebox-only songs). Built with NO_ANNOTATION, the data
// root lacks the annotation file the screen's kit runs on, and the failed load is reported.
#include "Code/Audio/MusicManager.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenControllerAssign.h"
#include "Code/Screens/ScreenGroup.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "Code/Screens/ScreenMenuMusic.h"
#include "Code/Screens/ScreenProfile.h"
#include "Code/Screens/ScreenSelectSong.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/Screens.h"
#include "LoadingManager/LoadingManager.h"
#include "MenuLib/MLBuiltInFns.h"
#include "MenuLib/MLLayout.h"
#include "Platform/Host/HostMicrophones.h"
#include "ZQInput/ZQInput.h"
#include "tests/Code/Sing/SgvBuilder.h"
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/GameTextTables.h"
#include "tests/support/TempDataRoot.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
using tCA = tScreenControllerAssign;
using tCADS = tScreenControllerAssign::tScreenControllerAssignDS;
using Tivrel::VoiceMelodyScoring::KaraokeEngine;

long g_ProfileOpens = 0;

class ControllerAssignRelease : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        static_assert(ZQ_LATER == 1, "the release flavour");
        tMenuLibTest::SetUp();
        singtest::StartKit();
        ASSERT_TRUE(WriteGameTextTables(m_Root, KARAOKE_DATA, "en", {"enGB"}));
        ZQSys_SetLanguage(ZQSYS_ENGLISH);
        tMain::Get().LoadLocalIni();
        tMain::Get().SetUpLanguage();
        ScreenServices_Reset();
        ScreenServices_Get().ProfileOpen = [](long, long, const long*, void (*)(long), bool, bool)
        { ++g_ProfileOpens; };
        g_ProfileOpens = 0;
        for (int slot = 0; slot < 4; ++slot)
            HostMicrophones::DetachMicrophone(slot);
        LoadScreensOnce();
        Screens_InitialiseGlobalEventHandlers();
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);
        SetModes(tMain::ROOTGAMEMODE_SHAPE, tMain::SUBGAMEMODE_CLASSIC);
        tMain::Get().SetVocalMode(tMain::LEAD_ONLY);
        ScreenMenuMusic_SetForTests(&m_Music);
        m_Asserts.Clear();
    }
    void TearDown() override
    {
        if (tCA::GetScreen() != nullptr)
            tCA::GetScreen()->SetHighlight(-1, tMLScreen::HIGHLIGHTCHANGE_SCREENCHANGE, nullptr, -1, false);
        tMLHistory::Clear();
        tMenuLib::Get().Reset();
        tCA::ScreenControllerAssignLeave(tCA::GetScreen(), 0, nullptr, nullptr);
        for (int slot = 0; slot < 4; ++slot)
            HostMicrophones::DetachMicrophone(slot);
        ScreenMenuMusic_SetForTests(nullptr);
        tMenuLibTest::TearDown();
    }

    void LoadScreensOnce()
    {
        static bool s_bLoaded = false;
        if (s_bLoaded)
            return;
        s_bLoaded = true;
        for (const auto& entry : std::filesystem::directory_iterator(std::string(KARAOKE_DATA) + "/Screens"))
            m_Root.Write("Screens/" + entry.path().filename().string(), ReadSourceFile(entry.path().string()));
        MLLayout_Install();
        tMLXML::SetLoadPollFn(nullptr, nullptr);
        tMLXML::SetLoadPercentWindow(0, 100);
        MLBuiltIn_CreateFunctions();
        tMLScreen::SetScreenSize(640, 480, 1.0f, 1.0f);
        tLMCustomLoadParams params{};
        tMain::LMInitialisePreLoad(params);
        // The screen's kit runs on the catalogue's first single song's annotations.
        m_Root.Write("songs/Alpha.sgv", tSgvBuilder::File({{"Verse 1", 0, 600}}, tSgvBuilder::FourMixPairs()));
#ifndef NO_ANNOTATION
        m_Root.Write("songs/Alpha_lead_backing.trla", singtest::SmallSong());
#endif
        m_Root.Write("songs/List.csv", "Title,Artist,Length,NameID,ID,VideoOffset,TivrelOffset,Group\n"
                                       "Shuffle,Various,00:00,Shuffle,0,0,0,1\n"
                                       "Alpha Song,Someone,03:45,Alpha,7,0,0,1\n"
                                       // No verses: it can only be played in the jukebox.
                                       "Beta Song,Someone,02:30,Beta,8,0,0,1\n");
        tMain::LMSongs(params);
        ASSERT_NE(tMain::Get().GetSongs(), nullptr);
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tZQAssetPool::SetGroup("MenuLib");
        tMLScreen* pMain = tMLScreen::Find("main", true);
        ASSERT_NE(pMain, nullptr);
        pMain->Load(false);
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tMain::Get().InitialisePostLoad();
    }

    static void SetModes(tMain::tRootGameMode Root, tMain::tSubGameMode Sub)
    {
        tMain::Get().SetRootGameMode(Root);
        tMain::Get().SetSubGameMode(Sub);
    }
    // Silent microphones, frame-paced, in the given host slots.
    static void Attach(std::initializer_list<int> Slots)
    {
        for (int slot : Slots)
        {
            HostMicrophones::VirtualMicrophoneSpec spec;
            spec.source = HostMicrophones::SourceKind::Silence;
            spec.pacing = HostMicrophones::Pacing::PerFrame;
            ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(slot, spec, nullptr));
        }
    }
    void Frame()
    {
        g_MenuTestTime += 17;
        HostMicrophones::AdvanceFrame();
        // The main loop's pump of finished requests.
        if (tLoadingManager* pManager = tLoadingManager::Get())
            pManager->Update();
        tMenuLib::Get().Update(17.0f);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    void GoTo(const char* pName)
    {
        tMenuLib::Get().GoTo(pName, 0, false);
        Frames(2);
    }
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
    static tCADS& DS() { return *tCA::GetDataStore(); }
    // The player setup entered forward with the slots cleared, its load done.
    void OpenPlayerSetup()
    {
        tCA::Open(false);
        Frames(2);
        ASSERT_EQ(Current(), "controllerassign");
        for (int i = 0; i < 2000 && !tCA::IsLoaded(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(tCA::IsLoaded());
        Frames(2);
        ASSERT_EQ(DS().GetInteger(tCADS::VAR_LOADING), 0);
    }
    // The member button of a slot's row.
    tMLBaseControl* MemberButton(long Slot, long Member)
    {
        tMLBaseControl* pTable = Control("//MenuLib/main/ControllerAssign/Slots");
        if (pTable == nullptr)
            return nullptr;
        for (tMLBaseControl* pRow = pTable->GetChild(); pRow != nullptr; pRow = pRow->GetNext())
            if (pRow->GetSelectFnParam() == Slot)
            {
                long place = -1;
                for (tMLBaseControl* pCell = pRow->GetChild(); pCell != nullptr; pCell = pCell->GetNext(), ++place)
                    if (place == Member)
                        return pCell;
            }
        return nullptr;
    }
    void ChooseMember(long Slot, long Member)
    {
        tMLBaseControl* pButton = MemberButton(Slot, Member);
        ASSERT_NE(pButton, nullptr) << "slot " << Slot << " member " << Member;
        tCA::SelectProfileFn(pButton, nullptr, ACTION_MAINACTION, 0, nullptr);
    }
    void RemoveMember(long Slot, long Member)
    {
        tMLBaseControl* pButton = MemberButton(Slot, Member);
        ASSERT_NE(pButton, nullptr);
        tCA::GetScreen()->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_SCREENCHANGE, pButton, -1, false);
        tCA::RemoveProfileFn(nullptr, nullptr, ACTION_MAINACTION, 0, nullptr);
    }
    static std::vector<long> Mics()
    {
        std::vector<long> numbers;
        for (long s = 0; s < 4; ++s)
            numbers.push_back(tCA::GetTivrelPlayerNumber(s));
        return numbers;
    }

    tTempDataRoot m_Root;
    tMusicManager m_Music{false};
};

#ifndef NO_ANNOTATION

// The sort on its own: the numbers after an emptied slot close up, then the held numbers rise in slot order; a slot
// without a number keeps its place.
TEST_F(ControllerAssignRelease, SortMicSlotsKeepsTheNumbersInSlotOrder)
{
    struct
    {
        std::vector<long> before;
        long removed;
        std::vector<long> after;
    } const kCases[] = {
        {{-1, 2, 3, -1}, 0, {-1, 1, 2, -1}},  // {1, 2, 3, -1} with slot 0 emptied
        {{3, 1, -1, 2}, -1, {1, 2, -1, 3}},   // slot 0 took the free number 3
        {{4, 3, 2, 1}, -1, {1, 2, 3, 4}},     //
        {{1, -1, 3, 4}, 1, {1, -1, 2, 3}},    // the middle slot emptied
        {{1, 2, 3, -1}, 3, {1, 2, 3, -1}},    // the last slot: nothing after it closes up
        {{-1, -1, -1, -1}, -1, {-1, -1, -1, -1}},
    };
    for (const auto& c : kCases)
    {
        for (long s = 0; s < 4; ++s)
            DS().m_TivrelPlayerNumber[s] = c.before[s];
        DS().SortMicSlots(c.removed);
        EXPECT_EQ(Mics(), c.after) << ::testing::PrintToString(c.before) << " removed " << c.removed;
    }
}

// The sort as the screen runs it: a slot taking a microphone, a slot emptied by removing its member, and the
// microphone count dropping.
TEST_F(ControllerAssignRelease, TheSlotsMicrophonesFollowTheirOrder)
{
    Attach({0, 1, 2});
    OpenPlayerSetup();
    ASSERT_EQ(tCA::GetNumMicsAttached(), 3);
    ChooseMember(1, 0);
    ChooseMember(3, 0);
    EXPECT_EQ(Mics(), (std::vector<long>{-1, 1, -1, 2}));
    ChooseMember(0, 0);
    EXPECT_EQ(Mics(), (std::vector<long>{1, 2, -1, 3})) << "slot 0 took 3, then the numbers were sorted";

    ChooseMember(2, 0);
    tCA::GetScreen()->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_SCREENCHANGE, nullptr, -1, false);
    tCA::ScreenControllerAssignLeave(tCA::GetScreen(), 0, nullptr, nullptr);
    tMLHistory::Clear();
    tMenuLib::Get().Reset();

    Attach({3});
    OpenPlayerSetup();
    for (long s = 0; s < 4; ++s)
        ChooseMember(s, 0);
    ASSERT_EQ(Mics(), (std::vector<long>{1, 2, 3, 4}));
    HostMicrophones::DetachMicrophone(3);
    HostMicrophones::DetachMicrophone(2);
    Frames(2);
    EXPECT_EQ(tCA::GetNumMicsAttached(), 2);
    EXPECT_EQ(Mics(), (std::vector<long>{1, 2, -1, -1}));
    EXPECT_FALSE(tCA::IsActive(2));
    EXPECT_FALSE(tCA::IsActive(3));

    HostMicrophones::DetachMicrophone(1);
    Frames(2);
    Attach({1, 2});
    Frames(2);
    ASSERT_EQ(tCA::GetNumMicsAttached(), 3);
    ChooseMember(1, 0);
    ChooseMember(2, 0);
    ASSERT_EQ(Mics(), (std::vector<long>{1, 2, 3, -1}));
    RemoveMember(0, 0);
    EXPECT_FALSE(tCA::IsActive(0));
    EXPECT_EQ(Mics(), (std::vector<long>{-1, 1, 2, -1}));
}

// A handled microphone change asks for one more check of the count more than 100 ms later, which finds nothing new
// and ends the wait. A second change inside the window is handled at once and ends it too: so does a plug, which
// the kit reports twice (the count at once, its callback a frame later).
TEST_F(ControllerAssignRelease, AMicrophoneChangeIsCheckedAgainAfterMoreThan100Ms)
{
    Attach({0, 1});
    OpenPlayerSetup();
    ASSERT_EQ(tCA::GetNumMicsAttached(), 2);
    // The screen's first look at a kit that has just started finds the two plugged microphones as a change and asks
    // for its own re-check: let that end first, whatever the cases run before this one left behind.
    Frames(8);
    EXPECT_EQ(tCA::GetMicCheckTimer(), 0u);

    HostMicrophones::DetachMicrophone(1);
    Frame();
    ASSERT_EQ(tCA::GetNumMicsAttached(), 1);
    const unsigned long armed = tCA::GetMicCheckTimer();
    ASSERT_EQ(armed, g_MenuTestTime) << "the change asks for a re-check";
    // 17 ms a frame: the sixth frame after is 102 ms later, the first beyond 100 ms.
    for (int f = 1; f <= 7; ++f)
    {
        Frame();
        const unsigned long elapsed = g_MenuTestTime - armed;
        EXPECT_EQ(tCA::GetMicCheckTimer(), elapsed > 100 ? 0u : armed) << elapsed << " ms after the change";
        EXPECT_EQ(tCA::GetNumMicsAttached(), 1);
        EXPECT_EQ(KaraokeEngine::GetInstance()->GetNumberOfPlayers(), 1) << "the re-check restarts nothing";
    }
    Frames(10);
    EXPECT_EQ(tCA::GetMicCheckTimer(), 0u) << "the re-check asks for no other";

    HostMicrophones::DetachMicrophone(0);
    Frame();
    ASSERT_EQ(tCA::GetNumMicsAttached(), 0);
    ASSERT_NE(tCA::GetMicCheckTimer(), 0u);
    Frame();
    Attach({0});
    Frame();
    EXPECT_EQ(tCA::GetNumMicsAttached(), 1) << "the second change is handled at once";
    EXPECT_EQ(tCA::GetMicCheckTimer(), 0u) << "and ends the wait";
    EXPECT_EQ(KaraokeEngine::GetInstance()->GetNumberOfPlayers(), 1);

    Frames(10);
    Attach({1});
    Frame();
    EXPECT_EQ(tCA::GetNumMicsAttached(), 2);
    EXPECT_NE(tCA::GetMicCheckTimer(), 0u) << "the count's change";
    Frame();
    EXPECT_EQ(tCA::GetMicCheckTimer(), 0u) << "the kit's callback for the same plug";
    EXPECT_EQ(tCA::GetNumMicsAttached(), 2);
    EXPECT_EQ(KaraokeEngine::GetInstance()->GetNumberOfPlayers(), 2);
}

// The profile screen opened from a member keeps the kit driver; coming back by Back neither loads again nor plays
// anything new. Coming back from any other screen finds the driver gone and builds none.
TEST_F(ControllerAssignRelease, TheProfileScreenRoundTripKeepsTheDriver)
{
    Attach({0});
    tMenuLib::Get().GoTo(tScreenMainMenu::SCREEN_NAME, 0, false);
    Frames(2);
    OpenPlayerSetup();
    ChooseMember(0, 0);
    tTivrelBase* pDriver = tCA::GetDriver();
    ASSERT_NE(pDriver, nullptr);
    ChooseMember(0, 0); // the member's own button: the profile screen
    ASSERT_EQ(g_ProfileOpens, 1);
    EXPECT_TRUE(tCA::IsProfileScreenOpen());
    GoTo("//MenuLib/Main/Profile");
    ASSERT_EQ(Current(), "profile");
    EXPECT_EQ(tCA::GetDriver(), pDriver) << "leaving for the profile screen keeps the driver";
    tMLHistory::Prev(true, 1, false);
    Frames(2);
    ASSERT_EQ(Current(), "controllerassign");
    EXPECT_EQ(tCA::GetDriver(), pDriver) << "no second load";
    EXPECT_FALSE(tCA::IsProfileScreenOpen());
    EXPECT_EQ(DS().GetInteger(tCADS::VAR_LOADING), 0);
    EXPECT_TRUE(tCA::IsActive(0));
    EXPECT_EQ(tCA::GetTivrelPlayerNumber(0), 1);

    tCA::GetScreen()->SetHighlight(-1, tMLScreen::HIGHLIGHTCHANGE_SCREENCHANGE, nullptr, -1, false);
    GoTo(tScreenMainMenu::SCREEN_NAME);
    EXPECT_EQ(tCA::GetDriver(), nullptr) << "any other way out takes the driver down";
    tMLHistory::Prev(true, 1, false);
    Frames(2);
    ASSERT_EQ(Current(), "controllerassign");
    EXPECT_EQ(tCA::GetDriver(), nullptr) << "coming back from elsewhere builds none";
    EXPECT_EQ(DS().GetInteger(tCADS::VAR_LOADING), 0);
}

// In the group modes Back leaves the player setup for the main menu, or for the song selection in group co-op; the
// Back select function goes one screen back in group co-op and in the other root modes.
TEST_F(ControllerAssignRelease, GroupBackTargets)
{
    Attach({0});
    struct
    {
        tMain::tRootGameMode root;
        tMain::tSubGameMode sub;
        bool selectFn; // the Back select function, else the first user's released Back
        const char* expected;
    } const kCases[] = {
        {tMain::ROOTGAMEMODE_GROUP, tMain::SUBGAMEMODE_CLASSIC, false, "mainmenu"},
        {tMain::ROOTGAMEMODE_GROUP, tMain::SUBGAMEMODE_GROUPCOOP, false, "selectsong"},
        {tMain::ROOTGAMEMODE_GROUP, tMain::SUBGAMEMODE_CLASSIC, true, "mainmenu"},
        {tMain::ROOTGAMEMODE_GROUP, tMain::SUBGAMEMODE_GROUPCOOP, true, "party"},
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_CLASSIC, true, "party"},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(std::string(c.selectFn ? "select function" : "released Back") + " to " + c.expected);
        SetModes(c.root, c.sub);
        for (const char* pScreen :
             {"//MenuLib/Main/mainmenu", "//MenuLib/Main/selectsong", "//MenuLib/Main/Party"})
        {
            tMenuLib::Get().GoTo(pScreen, 0, false);
            Frames(2);
        }
        OpenPlayerSetup();
        if (c.selectFn)
            tCA::BackFn(nullptr, nullptr, ACTION_MAINACTION, 0, nullptr);
        else
        {
            tMenuLib::Get().SetReleasedButtons(0, tZQInput::ACTION_BACK);
            tCA::ScreenControllerAssignUpdate(tCA::GetScreen(), 0, nullptr, nullptr);
            EXPECT_EQ(tMenuLib::Get().GetReleasedButtons(0) & tZQInput::ACTION_BACK, 0u) << "the Back is taken";
        }
        Frames(2);
        EXPECT_EQ(Current(), c.expected);
        tCA::GetScreen()->SetHighlight(-1, tMLScreen::HIGHLIGHTCHANGE_SCREENCHANGE, nullptr, -1, false);
        tMLHistory::Clear();
        tMenuLib::Get().Reset();
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);
    }
}

// With the loading manager's thread: while the step waits, "Loading" is 1, the slots show no members, every user's
// released buttons are dropped each frame and the microphone displays stay empty; leaving then waits for the step,
// which builds the driver, and takes it down. Entered again, the step runs again on the thread.
TEST_F(ControllerAssignRelease, TheKitIsBuiltOnTheLoadingThreadWhileNobodyActs)
{
    if (tLoadingManager::Get() == nullptr)
    {
        tLoadingManager::Init();
        tLoadingManager::Get()->Initialise(true);
    }
    tLoadingManager* pManager = tLoadingManager::Get();
    ASSERT_NE(pManager->GetThread(), nullptr);
    Attach({0, 1});
    for (int visit = 0; visit < 2; ++visit)
    {
        SCOPED_TRACE("visit " + std::to_string(visit));
        pManager->SuspendLoading(true, tLoadingManager::SUSPEND_ANY);
        tCA::Open(false);
        Frames(2);
        ASSERT_EQ(Current(), "controllerassign");
        EXPECT_FALSE(tCA::IsLoaded());
        EXPECT_EQ(DS().GetInteger(tCADS::VAR_LOADING), 1);
        for (int f = 0; f < 3; ++f)
        {
            for (long user = 0; user < 4; ++user)
                tMenuLib::Get().SetReleasedButtons(user, tZQInput::ACTION_BACK | tZQInput::ACTION_BUTTON1);
            tCA::ScreenControllerAssignUpdate(tCA::GetScreen(), 0, nullptr, nullptr);
            for (long user = 0; user < 4; ++user)
                EXPECT_EQ(tMenuLib::Get().GetReleasedButtons(user), 0u) << "user " << user;
            Frame();
        }
        EXPECT_EQ(Current(), "controllerassign");
        EXPECT_FALSE(tCA::IsLoaded()) << "the step still waits";
        pManager->SuspendLoading(false, tLoadingManager::SUSPEND_ANY);
        if (visit == 0)
        {
            // Leaving at once waits for the step and then takes its driver down.
            tCA::ScreenControllerAssignLeave(tCA::GetScreen(), 0, nullptr, nullptr);
            EXPECT_TRUE(tCA::IsLoaded() || tCA::GetDriver() == nullptr);
            EXPECT_EQ(tCA::GetDriver(), nullptr);
        }
        else
        {
            for (int i = 0; i < 5000 && !tCA::IsLoaded(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_TRUE(tCA::IsLoaded());
            Frames(2);
            EXPECT_EQ(DS().GetInteger(tCADS::VAR_LOADING), 0);
            EXPECT_EQ(tCA::GetNumMicsAttached(), 2);
            EXPECT_TRUE(tCA::IsAvailable(0));
            EXPECT_NE(tCA::GetDriver(), nullptr);
        }
        tCA::GetScreen()->SetHighlight(-1, tMLScreen::HIGHLIGHTCHANGE_SCREENCHANGE, nullptr, -1, false);
        tMLHistory::Clear();
        tMenuLib::Get().Reset();
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);
    }
}

// The front end around the player setup in the release build: the group screen's quit button shown again for a
// game being set up, the main menu letting the last song's controller go, song selection's "KaraokeMode", the
// high-score tables' song-selection mode and the songs that only the jukebox lists.
TEST_F(ControllerAssignRelease, TheQuitButtonShowsAgainForEveryGameSetUp)
{
    SetModes(tMain::ROOTGAMEMODE_GROUP, tMain::SUBGAMEMODE_CLASSIC);
    tScreenGroup::HideQuitButton();
    ASSERT_EQ(tScreenGroup::GetDataStore()->GetInteger(tScreenGroup::VAR_SHOWQUIT), 0);
    OpenPlayerSetup();
    EXPECT_EQ(tScreenGroup::GetDataStore()->GetInteger(tScreenGroup::VAR_SHOWQUIT), 1);
}

TEST_F(ControllerAssignRelease, TheMainMenuLetsTheLastSongsControllerGo)
{
    tMain::Get().StartDebug();
    ASSERT_NE(tMain::Get().GetSing(), nullptr);
    GoTo(tScreenMainMenu::SCREEN_NAME);
    ASSERT_EQ(Current(), "mainmenu");
    EXPECT_EQ(tMain::Get().GetSing(), nullptr);
}

TEST_F(ControllerAssignRelease, SongSelectionsKaraokeModeIsOffOnlyInTheFitnessMode)
{
    using tSSDS = tScreenSelectSong::tScreenSelectSongDS;
    const struct
    {
        tMain::tRootGameMode root;
        int32_t karaoke;
    } kCases[] = {{tMain::ROOTGAMEMODE_SHAPE, 0},
                  {tMain::ROOTGAMEMODE_PARTY, 1},
                  {tMain::ROOTGAMEMODE_GROUP, 1},
                  {tMain::ROOTGAMEMODE_PLAY, 1}};
    for (const auto& c : kCases)
    {
        SetModes(c.root, tMain::SUBGAMEMODE_CLASSIC);
        tScreenSelectSong::GetDataStore()->SetInteger(tSSDS::VAR_KARAOKEMODE, 7);
        tScreenSelectSong::SelectSongScreenEnter(tScreenSelectSong::GetScreen(), -1, nullptr, nullptr);
        EXPECT_EQ(tScreenSelectSong::GetDataStore()->GetInteger(tSSDS::VAR_KARAOKEMODE), c.karaoke) << c.root;
    }
}

TEST_F(ControllerAssignRelease, TheHighScoreTablesSetSongSelectionsMode)
{
    using tSSDS = tScreenSelectSong::tScreenSelectSongDS;
    tSSDS* pSongs = tScreenSelectSong::GetDataStore();
    const struct
    {
        void (*selected)(long);
        bool filter;
        int32_t mode;
    } kCases[] = {{nullptr, true, 1}, {nullptr, false, 0}, {[](long) {}, true, 5}};
    for (const auto& c : kCases)
    {
        pSongs->SetInteger(tSSDS::VAR_MODE, 5);
        tScreenProfile::Open(tSaveSystem::PROFILE_PLAYER, -1, nullptr, c.selected, false, c.filter);
        EXPECT_EQ(pSongs->GetInteger(tSSDS::VAR_MODE), c.mode)
            << (c.selected != nullptr ? "a selection" : "the tables") << (c.filter ? " filtered" : "");
        tMLHistory::Clear();
        tMenuLib::Get().Reset();
    }
}

TEST_F(ControllerAssignRelease, ASongWithoutVersesIsListedOnlyInTheJukebox)
{
    const tSongs* pSongs = tMain::Get().GetSongs();
    ASSERT_EQ(pSongs->GetNumSongs(), 3);
    EXPECT_FALSE(pSongs->GetSong(1)->IsJukeboxOnly());
    EXPECT_TRUE(pSongs->GetSong(2)->IsJukeboxOnly());
    EXPECT_FALSE(pSongs->GetSong(0)->IsJukeboxOnly()) << "the shuffle entry";
    const struct
    {
        tMain::tRootGameMode root;
        tMain::tSubGameMode sub;
        std::vector<long> listed;
    } kCases[] = {
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_CLASSIC, {0, 1}},
        {tMain::ROOTGAMEMODE_SHAPE, tMain::SUBGAMEMODE_CLASSIC, {0, 1}},
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_GROUPCOOP, {0, 1}},
        {tMain::ROOTGAMEMODE_PLAY, tMain::SUBGAMEMODE_CLASSIC, {0, 1, 2}},
    };
    for (const auto& c : kCases)
    {
        SetModes(c.root, c.sub);
        tScreenSelectSong::FilterSongs();
        std::vector<long> listed;
        for (long i = 0; i < tScreenSelectSong::GetNumEntries(); ++i)
            listed.push_back(tScreenSelectSong::GetEntry(i));
        EXPECT_EQ(listed, c.listed) << "root " << c.root << " sub " << c.sub;
    }
}

#else

// Without the annotation file the kit cannot start: the load is reported, the screen shows the microphone error
// and keeps Continue off, and Back still leaves it.
TEST_F(ControllerAssignRelease, AFailedLoadIsReportedAndShowsTheMicrophoneError)
{
    Attach({0});
    tMenuLib::Get().GoTo(tScreenMainMenu::SCREEN_NAME, 0, false);
    Frames(2);
    ::testing::internal::CaptureStdout();
    OpenPlayerSetup();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(tCA::HasLoadFailed());
    EXPECT_EQ(tCA::GetDriver(), nullptr);
    EXPECT_NE(printed.find("the voice kit could not be started"), std::string::npos) << printed;
    EXPECT_STREQ(DS().GetString(tCADS::VAR_HINT), "Please connect a USB microphone.");
    EXPECT_EQ(DS().GetInteger(tCADS::VAR_ACON), 0);
    for (long s = 0; s < 4; ++s)
        EXPECT_FALSE(tCA::IsAvailable(s)) << s;
    tCA::BackFn(nullptr, nullptr, ACTION_MAINACTION, 0, nullptr);
    Frames(2);
    EXPECT_EQ(Current(), "mainmenu") << "the players can still go back";
}

#endif
} // namespace
