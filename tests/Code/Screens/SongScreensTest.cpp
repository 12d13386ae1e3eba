// The song selection, the player setup with its microphones, the loading page and the background songs, in-process
// on their layouts with the English tables: a catalogue of six entries (the shuffle entry first), the save system's
// profiles, the voice kit on virtual microphones played a frame at a time, a music manager without its worker that
// takes the music requests, and the menu tests' clock. The services still to come are watched through the screens'
// service table.
#include "Code/Audio/MusicManager.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenControllerAssign.h"
#include "Code/Screens/ScreenLoadingInGame.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "Code/Screens/ScreenMenuMusic.h"
#include "Code/Screens/ScreenSelectSong.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenSongPopUp.h"
#include "Code/Screens/Screens.h"
#include "Code/Screens/SelectSongCarousel.h"
#include "MenuLib/MLBuiltInFns.h"
#include "MenuLib/MLLayout.h"
#include "Platform/AI/AI.h"
#include "Platform/AI/AIHost.h"
#include "Platform/AX/AXHost.h"
#include "Platform/Host/HostMicrophones.h"
#include "Platform/MIX/MIX.h"
#include "Platform/NMIC/NMICHost.h"
#include "ZQCallback/ZQCallback.h"
#include "tests/Code/Sing/SgvBuilder.h"
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/GameTextTables.h"
#include "tests/support/TempDataRoot.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using tCA = tScreenControllerAssign;
using tCADS = tScreenControllerAssign::tScreenControllerAssignDS;
using tSSDS = tScreenSelectSong::tScreenSelectSongDS;

std::vector<std::string> g_Calls;
std::vector<tSong*> g_Chosen;
// The random numbers the picks draw, in order.
std::vector<long> g_Random;
size_t g_NextRandom = 0;
long Random()
{
    return g_Random.empty() ? 0 : g_Random[g_NextRandom++ % g_Random.size()];
}
void Chosen(tSong* pSong)
{
    g_Chosen.push_back(pSong);
}

void WatchServices()
{
    ScreenServices_Reset();
    tScreenServices& s = ScreenServices_Get();
    // The game state's load, watched: the song is loaded at once.
    s.LoadSong = [] { g_Calls.push_back("LoadSong"); };
    s.IsSongLoaded = [] { return !g_Calls.empty() && g_Calls.front() == "LoadSong"; };
    s.HUDOpen = [] { g_Calls.push_back("HUDOpen " + std::to_string(g_MenuTestTime)); };
    s.ProfileOpen = [](long, long, const long*, void (*)(long), bool, bool) { g_Calls.push_back("ProfileOpen"); };
}

class SongScreensTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        singtest::StartKit();
        // The voice library, stepped by nobody: the player setup's playback voice takes a voice of it.
        AXHost_SetStepped(true);
        AIInit(nullptr);
        AXInitSpecifyMem(AX_MAX_VOICES, nullptr);
        MIXInitSpecifyMem(nullptr);
        ASSERT_TRUE(WriteGameTextTables(m_Root, KARAOKE_DATA, "en", {"enGB"}));
        ZQSys_SetLanguage(ZQSYS_ENGLISH);
        tMain::Get().LoadLocalIni();
        tMain::Get().SetUpLanguage();
        WatchServices();
        for (int slot = 0; slot < 4; ++slot)
            HostMicrophones::DetachMicrophone(slot);
        LoadScreensOnce();
        Screens_InitialiseGlobalEventHandlers();
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);
        tMain::Get().SetRootGameMode(tMain::ROOTGAMEMODE_SHAPE);
        tMain::Get().SetSubGameMode(tMain::SUBGAMEMODE_CLASSIC);
        tMain::Get().SetVocalMode(tMain::LEAD_ONLY);
        tMain::Get().SetDifficulty(tMain::DIFFICULTY_MEDIUM);
        ScreenMenuMusic_SetForTests(&m_Music);
        SelectSongCarousel::SetRandom(Random);
        g_Random.clear();
        g_NextRandom = 0;
        g_Calls.clear();
        g_Chosen.clear();
        tScreenSongPopUp::ResetState();
        m_Asserts.Clear();
    }
    void TearDown() override
    {
        // The player setup's highlight may be a cell of a table row the reset below releases.
        if (tCA::GetScreen() != nullptr)
            tCA::GetScreen()->SetHighlight(-1, tMLScreen::HIGHLIGHTCHANGE_SCREENCHANGE, nullptr, -1, false);
        tMLHistory::Clear();
        tMenuLib::Get().Reset();
        tCA::ScreenControllerAssignLeave(tCA::GetScreen(), 0, nullptr, nullptr);
        for (int slot = 0; slot < 4; ++slot)
            HostMicrophones::DetachMicrophone(slot);
        ScreenMenuMusic_SetForTests(nullptr);
        SelectSongCarousel::SetRandom(nullptr);
        tMain::Get().SetSong(nullptr);
        AXHost_Quit();
        MIXHost_Quit();
        AIHost_Close();
        AXHost_SetStepped(false);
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
        // The shuffle entry and five songs; the player setup's kit runs on the first single song's annotations.
        for (const char* pName : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"})
            m_Root.Write(std::string("songs/") + pName + ".sgv",
                         tSgvBuilder::File({{"Verse 1", 0, 600}}, tSgvBuilder::FourMixPairs()));
        m_Root.Write("songs/Alpha_lead_backing.trla", singtest::SmallSong());
        m_Root.Write("songs/List.csv", "Title,Artist,Length,NameID,ID,VideoOffset,TivrelOffset,Group\n"
                                       "Shuffle,Various,00:00,Shuffle,0,0,0,1\n"
                                       "Alpha Song,Someone,03:45,Alpha,7,0,0,1\n"
                                       "Beta Song,Nobody,02:30,Beta,49,0,0,0\n"
                                       "Gamma Song,Anyone,01:05,Gamma,3,0,0,2\n"
                                       "Delta Song,Someone,04:00,Delta,4,0,0,3\n"
                                       "Epsilon Song,Nobody,00:59,Epsilon,5,0,0,4\n");
        tMain::LMSongs(params);
        ASSERT_NE(tMain::Get().GetSongs(), nullptr);
        ASSERT_EQ(tMain::Get().GetSongs()->GetNumSongs(), 6);
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tZQAssetPool::SetGroup("MenuLib");
        tMLScreen* pMain = tMLScreen::Find("main", true);
        ASSERT_NE(pMain, nullptr);
        pMain->Load(false);
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tMain::Get().InitialisePostLoad();
    }

    // Silent microphones, frame-paced, in the first Count slots; pScript plugs the second in and out.
    void AttachMicrophones(int Count, const std::vector<HostMicrophones::PlugEvent>& SecondScript = {})
    {
        for (int slot = 0; slot < Count; ++slot)
        {
            HostMicrophones::VirtualMicrophoneSpec spec;
            spec.source = HostMicrophones::SourceKind::Silence;
            spec.pacing = HostMicrophones::Pacing::PerFrame;
            if (slot == 1)
                spec.script = SecondScript;
            ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(slot, spec, nullptr));
        }
    }

    void Frame(uint32_t held0 = 0)
    {
        m_pInput->User(0).Hold(held0);
        g_MenuTestTime += 17;
        HostMicrophones::AdvanceFrame();
        tMenuLib::Get().Update(17.0f);
    }
    void GoTo(const char* pName)
    {
        tMenuLib::Get().GoTo(pName, 0, false);
        Frame();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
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
    // The song selection opened with the test's callback, resting.
    void OpenSelectSong(long SongIndex = -1)
    {
        tScreenSelectSong::Open(Chosen, tScreenSelectSong::MODE_NORMAL, SongIndex);
        Frames(2);
        ASSERT_EQ(Current(), "selectsong");
        Rest();
    }
    void Rest()
    {
        for (int i = 0; i < 600 && tScreenSelectSong::GetCurrentSong() < 0; ++i)
            Frame();
        for (int i = 0; i < 600 && tScreenSelectSong::GetScrollTarget() != tScreenSelectSong::GetScrollPosition(); ++i)
            Frame();
        Frames(2);
    }
    void Step(long Dir)
    {
        tMLBaseControl* p =
            Control(Dir < 0 ? "//MenuLib/main/selectsong/BtnLeft" : "//MenuLib/main/selectsong/BtnRight");
        ASSERT_NE(p, nullptr);
        tScreenSelectSong::LeftRightFn(p, nullptr, ACTION_MAINACTION, 0, nullptr);
        Frame();
        Rest();
    }
    static long CatalogueIndex(const tSong* pSong)
    {
        const tSongs* pSongs = tMain::Get().GetSongs();
        for (long i = 0; i < pSongs->GetNumSongs(); ++i)
            if (pSongs->GetSong(i) == pSong)
                return i;
        return -1;
    }
    static tCADS& DS() { return *tCA::GetDataStore(); }
    // The player setup entered forward with the slots cleared.
    void OpenPlayerSetup()
    {
        tCA::Open(false);
        Frames(2);
        ASSERT_EQ(Current(), "controllerassign");
    }
    // A member button of a slot's row chosen, as the menus do.
    void ChooseMember(long Slot, long Member)
    {
        tMLBaseControl* pTable = Control("//MenuLib/main/ControllerAssign/Slots");
        ASSERT_NE(pTable, nullptr);
        long row = 0;
        for (tMLBaseControl* pRow = pTable->GetChild(); pRow != nullptr; pRow = pRow->GetNext(), ++row)
            if (pRow->GetSelectFnParam() == Slot)
            {
                long place = -1;
                for (tMLBaseControl* pCell = pRow->GetChild(); pCell != nullptr; pCell = pCell->GetNext(), ++place)
                    if (place == Member)
                    {
                        tCA::SelectProfileFn(pCell, nullptr, ACTION_MAINACTION, 0, nullptr);
                        return;
                    }
            }
        FAIL() << "no member button " << Member << " in the row of slot " << Slot;
    }

    tTempDataRoot m_Root;
    tMusicManager m_Music{false};
};

// ---- the song selection ----

// The preview of the resting song plays looping; a step fades it out and the next song's preview starts once the
// carousel rests there. The shuffle entry plays nothing of its own.
TEST_F(SongScreensTest, TheMiddleSongsPreviewPlaysWhenTheCarouselRests)
{
    OpenSelectSong();
    EXPECT_EQ(tScreenSelectSong::GetNumEntries(), 6);
    EXPECT_EQ(tScreenSelectSong::GetShuffleEntry(), 0);
    EXPECT_EQ(tScreenSelectSong::GetShuffleNumber(), 0);
    EXPECT_EQ(tScreenSelectSong::GetCurrentSong(), 0);
    tSSDS* pDS = tScreenSelectSong::GetDataStore();
    Step(1);
    EXPECT_EQ(tScreenSelectSong::GetCurrentSong(), 1);
    EXPECT_EQ(m_Music.GetCurrentSongNum(), 1);
    EXPECT_TRUE(m_Music.GetLoop());
    EXPECT_FLOAT_EQ(m_Music.GetVolume(), 0.85f);
    EXPECT_STREQ(pDS->GetString(tSSDS::VAR_NAME), "Alpha Song");
    EXPECT_STREQ(pDS->GetString(tSSDS::VAR_ARTIST), "Someone");
    EXPECT_STREQ(pDS->GetString(tSSDS::VAR_LENGTH), "3:45");
    EXPECT_EQ(pDS->GetInteger(tSSDS::VAR_SCROLLING), 0);
    // A step to another song asks the music to fade out at once.
    tMLBaseControl* pRight = Control("//MenuLib/main/selectsong/BtnRight");
    tScreenSelectSong::LeftRightFn(pRight, nullptr, ACTION_MAINACTION, 0, nullptr);
    EXPECT_EQ(m_Music.GetEndState(), tMusicManager::END_STOP_REQUESTED);
    Frame();
    EXPECT_EQ(tScreenSelectSong::GetCurrentSong(), -1);
    EXPECT_EQ(pDS->GetInteger(tSSDS::VAR_SCROLLING), 1);
    Rest();
    EXPECT_EQ(m_Music.GetCurrentSongNum(), 2);
    EXPECT_STREQ(pDS->GetString(tSSDS::VAR_NAME), "Beta Song");
    // The covers follow: the middle cover shows the middle entry's picture.
    EXPECT_STREQ(pDS->GetString(tSSDS::VAR_COVER, 6), "//songs/covers/Beta");
    EXPECT_EQ(tScreenSelectSong::GetNumVideoControls(), 15);
}

// Going forward starts at entry 0; a requested entry spins there; going back keeps the last confirmed entry.
TEST_F(SongScreensTest, EnteringForwardStartsAtTheFirstEntryAndBackKeepsTheConfirmedOne)
{
    OpenSelectSong(4);
    EXPECT_EQ(tScreenSelectSong::GetCurrentSong(), 4);
    EXPECT_EQ(tScreenSelectSong::GetScrollPosition(), 4.0f) << "rests on the entry after its spin";
    OpenSelectSong();
    EXPECT_EQ(tScreenSelectSong::GetCurrentSong(), 0);
    Step(-1);
    Step(-1);
    EXPECT_EQ(tScreenSelectSong::GetCurrentSong(), 4);
    tScreenSelectSong::ContinueFn(nullptr, nullptr, ACTION_MAINACTION, 0, nullptr);
    ASSERT_EQ(g_Chosen.size(), 1u);
    EXPECT_EQ(CatalogueIndex(g_Chosen[0]), 4);
    EXPECT_EQ(tMain::Get().GetSong(), g_Chosen[0]);
    Step(1);
    GoTo(tScreenMainMenu::SCREEN_NAME);
    tMLHistory::Prev(true, 1, false);
    Frames(2);
    ASSERT_EQ(Current(), "selectsong");
    EXPECT_EQ(tScreenSelectSong::GetCurrentSong(), 4) << "back on the confirmed entry";
    OpenSelectSong();
    EXPECT_EQ(tScreenSelectSong::GetCurrentSong(), 0);
}

// The shuffle entry picks a listed song at random: never the shuffle entry, never the last confirmed entry and never
// the one before it; in the group co-op the shuffle entry itself is confirmed.
TEST_F(SongScreensTest, TheShuffleEntryPicksNeitherItselfNorTheLastTwoSongs)
{
    OpenSelectSong();
    ASSERT_EQ(tScreenSelectSong::GetCurrentSong(), 0);
    struct tCase
    {
        std::vector<long> draws;
        long expected;
    };
    // Confirmed in turn: the previous entry starts as 0 (the shuffle entry, where the carousel starts).
    const tCase cases[] = {
        {{0, 3}, 3},    // the shuffle entry is refused
        {{3, 0, 2}, 2}, // the last confirmed song (3) is refused
        {{2, 3, 4}, 4}, // the last (2) and the one before it (3) are refused
        {{4, 2, 1}, 1}, {{1, 4, 1, 5}, 5},
    };
    for (const tCase& c : cases)
    {
        g_Random = c.draws;
        g_NextRandom = 0;
        g_Chosen.clear();
        tScreenSelectSong::SetCurrentSong(0);
        tScreenSelectSong::ContinueFn(nullptr, nullptr, ACTION_MAINACTION, 0, nullptr);
        ASSERT_EQ(g_Chosen.size(), 1u);
        EXPECT_EQ(CatalogueIndex(g_Chosen[0]), c.expected);
        EXPECT_EQ(tScreenSelectSong::GetPreviousSong(), c.expected);
    }
    // Draws that never find a song end in the first song that fits, in list order.
    g_Random = {0};
    g_Chosen.clear();
    tScreenSelectSong::SetCurrentSong(0);
    tScreenSelectSong::ContinueFn(nullptr, nullptr, ACTION_MAINACTION, 0, nullptr);
    ASSERT_EQ(g_Chosen.size(), 1u);
    EXPECT_EQ(CatalogueIndex(g_Chosen[0]), 2); // 1 was confirmed before 5, 5 just now
    tMain::Get().SetRootGameMode(tMain::ROOTGAMEMODE_GROUP);
    tMain::Get().SetSubGameMode(tMain::SUBGAMEMODE_GROUPCOOP);
    OpenSelectSong();
    // Only songs with a group number are listed: Beta has none.
    EXPECT_EQ(tScreenSelectSong::GetNumEntries(), 5);
    g_Chosen.clear();
    tScreenSelectSong::ContinueFn(nullptr, nullptr, ACTION_MAINACTION, 0, nullptr);
    ASSERT_EQ(g_Chosen.size(), 1u);
    EXPECT_EQ(g_Chosen[0]->GetType(), tSong::SONGTYPE_RANDOM);
    EXPECT_TRUE(m_Asserts.Messages().empty()) << m_Asserts.Messages().front();
}

// The high-score rows: the best profile by default, a chosen profile instead, the chosen one again back to the
// best; ranks count the better active profiles, and a score of 0 has no rank.
TEST_F(SongScreensTest, HighScoreRowsShowTheBestOrTheChosenProfileWithTheirRanks)
{
    tSaveSystem* pSave = tSaveSystem::Get();
    ASSERT_NE(pSave, nullptr);
    const long medium = tMain::DIFFICULTY_MEDIUM;
    struct tProfileSet
    {
        const char* name;
        long score;
    };
    const tProfileSet profiles[] = {{"Ann", 5000}, {"Bob", 8000}, {"Cy", 0}};
    for (long i = 0; i < 10; ++i)
        pSave->GetProfile(tSaveSystem::PROFILE_PLAYER, i)->SetActive(false);
    for (long i = 0; i < 3; ++i)
    {
        tProfile* p = pSave->GetProfile(tSaveSystem::PROFILE_PLAYER, i);
        p->SetActive(true);
        p->SetName(profiles[i].name);
        p->SetScoreAndPercent(7, false, medium, profiles[i].score, profiles[i].score / 100);
    }
    OpenSelectSong();
    Step(1); // Alpha Song, ID 7
    tSSDS* pDS = tScreenSelectSong::GetDataStore();
    struct tCase
    {
        long chosen; // the profile chosen for the lead row, -1 none
        const char* name;
        long score;
        const char* rank;
        long filter; // after the choice
    };
    const tCase cases[] = {
        {-1, "Bob", 8000, "1st", -1},
        {0, "Ann", 5000, "2nd", 0},
        {0, "Bob", 8000, "1st", -1}, // the shown profile again: back to the best
        {2, "Cy", 0, "-", 2},
    };
    for (const tCase& c : cases)
    {
        if (c.chosen >= 0)
        {
            tScreenSelectSong::ViewHighScoresFn(Control("//MenuLib/main/selectsong/LeadName"), nullptr,
                                                ACTION_MAINACTION, 0, nullptr);
            tScreenSelectSong::SelectedProfile(c.chosen);
        }
        Frame();
        EXPECT_EQ(tScreenSelectSong::GetFilter(0), c.filter) << c.chosen;
        EXPECT_STREQ(pDS->GetString(tSSDS::VAR_LEADHINAME), c.name) << c.chosen;
        EXPECT_EQ(pDS->GetInteger(tSSDS::VAR_LEADHISCORE), c.score) << c.chosen;
        EXPECT_EQ(pDS->GetInteger(tSSDS::VAR_LEADPERCENT), c.score / 100) << c.chosen;
        EXPECT_STREQ(pDS->GetString(tSSDS::VAR_LEADPOSITION), c.rank) << c.chosen;
        // The player setup's first profile number follows the lead row.
        const long shown = c.filter >= 0 ? c.filter : 1;
        EXPECT_EQ(tCA::GetDataStore()->GetInteger(tCADS::VAR_PNUM, 0), shown + 1) << c.chosen;
    }
    // A song without a backing part shows an empty backing row.
    EXPECT_STREQ(pDS->GetString(tSSDS::VAR_BACKHINAME), "");
    EXPECT_EQ(pDS->GetInteger(tSSDS::VAR_BACKHISCORE), 0);
    EXPECT_STREQ(pDS->GetString(tSSDS::VAR_BACKPOSITION), "-");
    for (long i = 0; i < 3; ++i)
        pSave->GetProfile(tSaveSystem::PROFILE_PLAYER, i)->SetScoreAndPercent(7, false, medium, 0, 0);
}

// Without a callback the confirmed song goes on to the player setup, keeping its assignments.
TEST_F(SongScreensTest, ConfirmingOpensThePlayerSetup)
{
    AttachMicrophones(1);
    tScreenSelectSong::Open(nullptr, tScreenSelectSong::MODE_NORMAL, -1);
    Frames(2);
    Rest();
    Step(1);
    tScreenSelectSong::ContinueFn(nullptr, nullptr, ACTION_MAINACTION, 0, nullptr);
    Frames(2);
    EXPECT_EQ(Current(), "controllerassign");
    EXPECT_EQ(CatalogueIndex(tMain::Get().GetSong()), 1);
}

// ---- the player setup ----

// A slot takes at most 4 members and all slots at most 8 (4 in the group modes); a new member takes the lowest free
// profile and activates it under "Profile %d".
TEST_F(SongScreensTest, SlotsKeepTheirMemberLimits)
{
    AttachMicrophones(4);
    tSaveSystem* pSave = tSaveSystem::Get();
    for (long i = 0; i < 10; ++i)
        pSave->GetProfile(tSaveSystem::PROFILE_PLAYER, i)->SetActive(false);
    struct tCase
    {
        tMain::tRootGameMode root;
        tMain::tSubGameMode sub;
        long total;
    };
    const tCase cases[] = {
        {tMain::ROOTGAMEMODE_SHAPE, tMain::SUBGAMEMODE_CLASSIC, 8},
        {tMain::ROOTGAMEMODE_GROUP, tMain::SUBGAMEMODE_CLASSIC, 4},
        {tMain::ROOTGAMEMODE_DANCE, tMain::SUBGAMEMODE_GROUPCOOP, 4},
    };
    for (const tCase& c : cases)
    {
        tMain::Get().SetRootGameMode(c.root);
        tMain::Get().SetSubGameMode(c.sub);
        OpenPlayerSetup();
        EXPECT_EQ(tCA::GetMaxTotalPlayers(), c.total);
        // The "add" place of every slot four times, then a fifth member asked for directly (no button offers it).
        for (long s = 0; s < 4; ++s)
        {
            for (long i = 0; i < 4 && tCA::GetNumMembers(s) < 4; ++i)
                ChooseMember(s, tCA::GetNumMembers(s));
            DS().AddMember(s);
        }
        EXPECT_EQ(DS().GetTotalMembers(), c.total) << c.root;
        EXPECT_EQ(tCA::GetNumMembers(0), 4) << c.root;
        EXPECT_EQ(tCA::GetNumMembers(1), c.total - 4) << c.root;
        for (long m = 0; m < 4; ++m)
            EXPECT_EQ(tCA::GetProfileIndex(0, m), m);
        EXPECT_STREQ(tCA::GetProfileName(0, 2), "Profile 2");
        // Once the limit is reached an available slot offers no "add" place.
        Frame();
        ASSERT_TRUE(tCA::IsAvailable(3));
        DS().SetIndex(3, nullptr);
        EXPECT_STREQ(DS().GetString(tCADS::VAR_NAME, 0), "") << c.root;
        // Player numbers run over the first members of every slot before any second member.
        EXPECT_EQ(tCA::GetPlayerNumber(0, 0), 0);
        EXPECT_EQ(tCA::GetPlayerNumber(1, 0), c.total > 4 ? 1 : -1);
        EXPECT_EQ(tCA::GetPlayerNumber(0, 1), c.total > 4 ? 2 : 1);
    }
}

// The "add" name shows on the first empty place of an available slot, while fewer than the most members exist.
TEST_F(SongScreensTest, TheAddNameShowsOnOneEmptyPlace)
{
    AttachMicrophones(2);
    OpenPlayerSetup();
    ChooseMember(0, 0);
    DS().SetIndex(0, nullptr);
    EXPECT_STREQ(DS().GetString(tCADS::VAR_NAME, 1), "Add a singer");
    EXPECT_STREQ(DS().GetString(tCADS::VAR_NAME, 2), "");
    EXPECT_EQ(DS().GetInteger(tCADS::VAR_PNUM, 0), tCA::GetProfileIndex(0, 0) + 1);
    EXPECT_EQ(DS().GetInteger(tCADS::VAR_PNUM, 1), 0);
    // A slot without a microphone shows nothing.
    DS().SetIndex(3, nullptr);
    EXPECT_TRUE(tCA::IsAvailable(3));
    ChooseMember(1, 0);
    DS().SetIndex(3, nullptr);
    EXPECT_FALSE(tCA::IsAvailable(3));
    EXPECT_STREQ(DS().GetString(tCADS::VAR_NAME, 0), "");
}

TEST_F(SongScreensTest, WhichSlotsSingTheBackingPart)
{
    struct tCase
    {
        tMain::tRootGameMode root;
        tMain::tSubGameMode sub;
        tMain::tRootVocalMode vocal;
        bool song;
        bool backing[4];
    };
    const tCase cases[] = {
        {tMain::ROOTGAMEMODE_SHAPE, tMain::SUBGAMEMODE_CLASSIC, tMain::LEAD_AND_BACKING, true, {0, 0, 1, 1}},
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_CLASSIC, tMain::LEAD_AND_BACKING, true, {0, 1, 0, 1}},
        {tMain::ROOTGAMEMODE_SHAPE, tMain::SUBGAMEMODE_CLASSIC, tMain::BACKING_ONLY, true, {1, 1, 1, 1}},
        {tMain::ROOTGAMEMODE_SHAPE, tMain::SUBGAMEMODE_CLASSIC, tMain::LEAD_ONLY, true, {0, 0, 0, 0}},
        {tMain::ROOTGAMEMODE_GROUP, tMain::SUBGAMEMODE_CLASSIC, tMain::BACKING_ONLY, true, {0, 0, 0, 0}},
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_MIX, tMain::BACKING_ONLY, true, {0, 0, 0, 0}},
        {tMain::ROOTGAMEMODE_SHAPE, tMain::SUBGAMEMODE_CLASSIC, tMain::BACKING_ONLY, false, {0, 0, 0, 0}},
    };
    for (const tCase& c : cases)
    {
        tMain::Get().SetRootGameMode(c.root);
        tMain::Get().SetSubGameMode(c.sub);
        tMain::Get().SetVocalMode(c.vocal);
        tMain::Get().SetSong(c.song ? tMain::Get().GetSongs()->GetSong(1) : nullptr);
        for (long s = 0; s < 4; ++s)
            EXPECT_EQ(tCA::IsBacking(s), c.backing[s]) << c.root << " " << c.sub << " " << c.vocal << " slot " << s;
    }
}

// Continue needs a slot on each team in the party, two slots in last man standing and pass the bomb, one otherwise;
// the hint says what is missing.
TEST_F(SongScreensTest, ContinueNeedsTheSingersTheModeWants)
{
    struct tCase
    {
        tMain::tRootGameMode root;
        tMain::tSubGameMode sub;
        bool active[4];
        bool allowed;
        const char* hint;
    };
    const tCase cases[] = {
        {tMain::ROOTGAMEMODE_SHAPE, tMain::SUBGAMEMODE_CLASSIC, {0, 0, 0, 0}, false, "Choose a place to sing."},
        {tMain::ROOTGAMEMODE_SHAPE, tMain::SUBGAMEMODE_CLASSIC, {0, 0, 1, 0}, true, ""},
        {tMain::ROOTGAMEMODE_PARTY,
         tMain::SUBGAMEMODE_CLASSIC,
         {1, 1, 0, 0},
         false,
         "Each team needs at least one singer."},
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_CLASSIC, {0, 1, 0, 1}, true, ""},
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_CLASSIC, {0, 0, 0, 0}, false, "Choose a place to sing."},
        {tMain::ROOTGAMEMODE_DANCE, tMain::SUBGAMEMODE_LASTMANSTANDING, {1, 0, 0, 0}, false, "Choose a place to sing."},
        {tMain::ROOTGAMEMODE_DANCE, tMain::SUBGAMEMODE_PASSTHEBOMB, {1, 0, 0, 1}, true, ""},
    };
    AttachMicrophones(4);
    OpenPlayerSetup();
    for (const tCase& c : cases)
    {
        tMain::Get().SetRootGameMode(c.root);
        tMain::Get().SetSubGameMode(c.sub);
        for (long s = 0; s < 4; ++s)
            DS().m_SlotActive[s] = c.active[s];
        DS().UpdateAllowContinue();
        EXPECT_EQ(DS().GetInteger(tCADS::VAR_ACON), c.allowed ? 1 : 0) << c.root << " " << c.sub;
        EXPECT_STREQ(DS().GetString(tCADS::VAR_HINT), c.hint) << c.root << " " << c.sub;
    }
    for (long s = 0; s < 4; ++s)
        DS().m_SlotActive[s] = false;
}

// Without a microphone no slot is available and the hint asks for one, a normal state that reports no assertion
// while the screen stays or is left; a microphone plugged in meanwhile makes the first slot available, and pulled
// out again it leaves the screen as it was, reporting nothing either. With 2
// microphones and slots 0, 1 and 3 active, slot 3 is cleared and no free slot is available.
TEST_F(SongScreensTest, SlotsFollowTheMicrophones)
{
    OpenPlayerSetup();
    Frames(30);
    EXPECT_EQ(tCA::GetNumMicsAttached(), 0);
    for (long s = 0; s < 4; ++s)
        EXPECT_FALSE(tCA::IsAvailable(s)) << s;
    EXPECT_STREQ(DS().GetString(tCADS::VAR_HINT), "Please connect a USB microphone.");
    AttachMicrophones(1);
    Frames(2);
    EXPECT_EQ(tCA::GetNumMicsAttached(), 1);
    EXPECT_TRUE(tCA::IsAvailable(0));
    HostMicrophones::DetachMicrophone(0);
    Frames(2);
    EXPECT_EQ(tCA::GetNumMicsAttached(), 0);
    Frames(30);
    tCA::ScreenControllerAssignLeave(tCA::GetScreen(), 0, nullptr, nullptr);
    EXPECT_EQ(m_Asserts.Messages(), std::vector<std::string>{}) << "a missing microphone is no fault";

    AttachMicrophones(4);
    OpenPlayerSetup();
    ASSERT_EQ(tCA::GetNumMicsAttached(), 4);
    for (long s : {0L, 1L, 3L})
        ChooseMember(s, 0);
    EXPECT_EQ(tCA::GetTivrelPlayerNumber(3), 3);
    HostMicrophones::DetachMicrophone(3);
    HostMicrophones::DetachMicrophone(2);
    Frames(2);
    EXPECT_EQ(tCA::GetNumMicsAttached(), 2);
    EXPECT_TRUE(tCA::IsActive(0));
    EXPECT_TRUE(tCA::IsActive(1));
    // Slot 3's kit player is gone: the slot is switched off, its members kept for when it is chosen again.
    EXPECT_FALSE(tCA::IsActive(3));
    EXPECT_EQ(tCA::GetNumMembers(3), 1);
    EXPECT_EQ(tCA::GetTivrelPlayerNumber(3), -1);
    EXPECT_FALSE(tCA::IsAvailable(2));
    EXPECT_FALSE(tCA::IsAvailable(3));
}

// The singers hear themselves while they try their microphones: the playback voice runs from the screen's entry to
// its end.
TEST_F(SongScreensTest, TheSingersPlaybackVoiceRunsWhileThePlayerSetupIsShown)
{
    AttachMicrophones(1);
    OpenPlayerSetup();
    Tivrel::tTivSoundPlayer* pVoice = tTivrelBase::GetSoundPlayer();
    ASSERT_NE(pVoice, nullptr);
    EXPECT_TRUE(pVoice->IsPlaying());
    Frames(3);
    EXPECT_TRUE(pVoice->IsPlaying());
    GoTo(tScreenMainMenu::SCREEN_NAME);
    ASSERT_EQ(Current(), "mainmenu");
    EXPECT_FALSE(pVoice->IsPlaying());
    EXPECT_EQ(m_Asserts.Messages(), std::vector<std::string>{});
}

// A scripted pull of microphone 2 while slots 0 and 1 sing on kit players 1 and 2 rebuilds the engine for one player
// and switches slot 1 off at once; plugging it back makes the slot available again. The same happens after the
// screen was left for the profile screen and came back.
TEST_F(SongScreensTest, PullingMicrophoneTwoSwitchesItsSlotOffAndPluggingItBackBringsItBack)
{
    for (bool comeBack : {false, true})
    {
        SCOPED_TRACE(comeBack ? "after coming back to the screen" : "entered forward");
        // 800 samples a frame at 48 kHz: the script's clock moves 16.7 ms a frame.
        AttachMicrophones(2, {{500, false}, {1000, true}});
        OpenPlayerSetup();
        ChooseMember(0, 0);
        ChooseMember(1, 0);
        EXPECT_EQ(tCA::GetTivrelPlayerNumber(0), 1);
        EXPECT_EQ(tCA::GetTivrelPlayerNumber(1), 2);
        if (comeBack)
        {
            GoTo(tScreenMainMenu::SCREEN_NAME);
            EXPECT_EQ(tCA::GetDriver(), nullptr);
            tMLHistory::Prev(true, 1, false);
            Frames(2);
            ASSERT_EQ(Current(), "controllerassign");
            EXPECT_TRUE(tCA::IsActive(1)) << "the slots stay as the players left them";
        }
        while (NMICHost::IsPlugged(1))
            Frame();
        Frame();
        EXPECT_EQ(tCA::GetNumMicsAttached(), 1);
        EXPECT_TRUE(tCA::IsActive(0));
        EXPECT_FALSE(tCA::IsActive(1));
        EXPECT_EQ(tCA::GetTivrelPlayerNumber(1), -1);
        EXPECT_FALSE(tCA::IsAvailable(1));
        EXPECT_EQ(Tivrel::VoiceMelodyScoring::KaraokeEngine::GetInstance()->GetNumberOfPlayers(), 1);
        while (!NMICHost::IsPlugged(1))
            Frame();
        Frame();
        EXPECT_EQ(tCA::GetNumMicsAttached(), 2);
        EXPECT_TRUE(tCA::IsAvailable(1));
        EXPECT_FALSE(tCA::IsActive(1));
        EXPECT_EQ(Tivrel::VoiceMelodyScoring::KaraokeEngine::GetInstance()->GetNumberOfPlayers(), 2);
        tCA::ScreenControllerAssignLeave(tCA::GetScreen(), 0, nullptr, nullptr);
        tMLHistory::Clear();
        tMenuLib::Get().Reset();
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);
    }
}

// Removing the last member switches the slot off; the remove button on an empty place goes back one screen.
TEST_F(SongScreensTest, RemovingMembers)
{
    AttachMicrophones(2);
    GoTo(tScreenMainMenu::SCREEN_NAME);
    OpenPlayerSetup();
    ChooseMember(0, 0);
    ChooseMember(0, 1);
    ASSERT_EQ(tCA::GetNumMembers(0), 2);
    const long second = tCA::GetProfileIndex(0, 1);
    DS().RemoveMember(0, 0);
    EXPECT_EQ(tCA::GetNumMembers(0), 1);
    EXPECT_EQ(tCA::GetProfileIndex(0, 0), second);
    EXPECT_EQ(tCA::GetProfileIndex(0, 1), -1);
    // The remove button itself highlighted: no member to remove.
    tCA::GetScreen()->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_SCREENCHANGE,
                                   Control("//MenuLib/main/ControllerAssign/BtnRemove"), -1, false);
    tCA::RemoveProfileFn(nullptr, nullptr, ACTION_MAINACTION, 0, nullptr);
    Frames(2);
    EXPECT_EQ(tCA::GetNumMembers(0), 1);
    EXPECT_EQ(Current(), "mainmenu");
}

// ---- the loading page ----

// Continue stops the player setup's engine before the song loads, and the HUD opens once the song is loaded and more
// than 2000 ms have passed since the page opened, however fast the load.
TEST_F(SongScreensTest, TheLoadingPageWaitsForTheKitAndTheMinimumTime)
{
    AttachMicrophones(1);
    tMain::Get().SetSong(tMain::Get().GetSongs()->GetSong(1));
    OpenPlayerSetup();
    ChooseMember(0, 0);
    const uint32_t opened = g_MenuTestTime;
    tCA::ContinueFn(nullptr, nullptr, ACTION_MAINACTION, 0, nullptr);
    EXPECT_EQ(tScreenLoadingInGame::GetMinTime(), 2000u);
    Frame();
    ASSERT_EQ(Current(), "loadingingame");
    EXPECT_TRUE(tSingServices::Get().IsActive(0));
    EXPECT_EQ(tSingServices::Get().GetNumActivePlayers(), 1);
    std::vector<std::string> hud;
    for (int i = 0; i < 200; ++i)
    {
        Frame();
        for (const std::string& c : g_Calls)
            if (c.rfind("HUDOpen", 0) == 0)
                hud.push_back(c);
        if (!hud.empty())
            break;
    }
    ASSERT_FALSE(hud.empty());
    EXPECT_EQ(g_Calls.front(), "LoadSong");
    EXPECT_EQ(Tivrel::VoiceMelodyScoring::KaraokeEngine::GetEngineState(), Tivrel::VoiceMelodyScoring::E_STOPPED);
    const uint32_t at = static_cast<uint32_t>(std::stoul(hud.front().substr(8)));
    EXPECT_GT(at - opened, 2000u);
    EXPECT_LE(at - opened, 2000u + 17u + 17u);
    tSingServices::Reset();
}

// ---- background songs ----

// No background song starts on the screens that play their own music or none; elsewhere a song of the first
// catalogue size - 2 starts, not the shuffle song and not the song that played last, unless none of catalogue size
// - 1 draws finds such a song: then the last draw plays all the same, so that the menus never fall silent. (The
// test's music manager has no stream, so its music has always ended: each frame on an allowed screen takes the next
// song.)
TEST_F(SongScreensTest, BackgroundSongsStartOnlyWhereAllowed)
{
    ASSERT_NE(tScreenSongPopUp::GetScreen(), nullptr);
    tScreenSongPopUp::EnsureScreenVisible();
    OpenSelectSong();
    tScreenSongPopUp::ResetState();
    Frames(3);
    EXPECT_EQ(tScreenSongPopUp::GetBackgroundSong(), -1) << "none on the song selection";
    struct tCase
    {
        std::vector<long> draws;
        long expected;
    };
    const tCase cases[] = {
        {{0, 2}, 2},          // 0 is the shuffle song
        {{2, 5, 3}, 1},       // 2 played last; 5 wraps to 1 of the first 4
        {{1, 1, 1, 1, 1}, 1}, // nothing new in 5 draws: the last one
    };
    // The first frame enters the main menu and takes the first song.
    tMenuLib::Get().GoTo(tScreenMainMenu::SCREEN_NAME, 0, false);
    for (const tCase& c : cases)
    {
        g_Random = c.draws;
        g_NextRandom = 0;
        Frame();
        EXPECT_EQ(tScreenSongPopUp::GetBackgroundSong(), c.expected);
        EXPECT_EQ(m_Music.GetCurrentSongNum(), c.expected);
        EXPECT_FALSE(m_Music.GetLoop());
        EXPECT_FLOAT_EQ(m_Music.GetVolume(), 0.85f);
    }
    EXPECT_TRUE(m_Asserts.Messages().empty());
}

// The pop-up shows the background song once nobody has touched a controller for 5 s, and goes after 5 s, or at once
// when a button is held after its first second. (The test's music has always ended: it is taken away once the song
// has started, so that nothing starts the next one.)
TEST_F(SongScreensTest, ThePopUpShowsTheBackgroundSongWhenLeftAloneAndGoesAgain)
{
    ASSERT_NE(tScreenSongPopUp::GetScreen(), nullptr);
    tScreenSongPopUp::EnsureScreenVisible();
    tMLDS* pDS = tScreenSongPopUp::GetDataStore();
    // 5 s is the 294th frame of 17 ms; the pop-up's pre-frame handler sees a button held in the frame after.
    const struct
    {
        const char* what;
        int pressAfter; // frames after it shows, or -1 for none
        int goneAfter;
    } cases[] = {{"left alone", -1, 294}, {"a button held after a second", 70, 71}};
    for (const auto& c : cases)
    {
        tScreenSongPopUp::ResetState();
        ScreenMenuMusic_SetForTests(&m_Music);
        g_Random = {2};
        g_NextRandom = 0;
        GoTo(tScreenMainMenu::SCREEN_NAME);
        ASSERT_EQ(tScreenSongPopUp::GetBackgroundSong(), 2) << c.what;
        ScreenMenuMusic_SetForTests(nullptr);
        Frame(tZQInput::ACTION_DOWN);
        const uint32_t touched = g_MenuTestTime;
        int frames = 0;
        while (!tScreenSongPopUp::IsPoppedUp() && frames < 1000)
        {
            Frame();
            ++frames;
        }
        ASSERT_TRUE(tScreenSongPopUp::IsPoppedUp()) << c.what;
        EXPECT_GE(g_MenuTestTime - touched, tScreenSongPopUp::SHOW_AFTER_MS) << c.what;
        EXPECT_LT(g_MenuTestTime - touched, tScreenSongPopUp::SHOW_AFTER_MS + 2 * 17) << c.what;
        EXPECT_EQ(pDS->GetInteger(tScreenSongPopUp::VAR_VISIBLE), 1) << c.what;
        EXPECT_STREQ(pDS->GetString(tScreenSongPopUp::VAR_TRACK), "Beta Song") << c.what;
        EXPECT_STREQ(pDS->GetString(tScreenSongPopUp::VAR_ARTIST), "Nobody") << c.what;
        EXPECT_STREQ(pDS->GetString(tScreenSongPopUp::VAR_ALBUM), "//songs/covers/Beta") << c.what;
        for (frames = 1; frames < 1000; ++frames)
        {
            Frame(frames == c.pressAfter ? static_cast<uint32_t>(tZQInput::ACTION_BUTTON1) : 0u);
            if (!tScreenSongPopUp::IsPoppedUp())
                break;
        }
        EXPECT_EQ(frames, c.goneAfter) << c.what;
        EXPECT_EQ(pDS->GetInteger(tScreenSongPopUp::VAR_VISIBLE), 0) << c.what;
        Frames(400);
        EXPECT_FALSE(tScreenSongPopUp::IsPoppedUp()) << c.what << ": shown once a song";
    }
}

// ---- shut-down ----

// The shut-down waits for the menu music to end (the test's manager has always ended); then the music's worker,
// which opens the songs' streams with the movie kit, ends as well, before the movie kit's own shut-down. The game
// shuts down once a process and its music worker does not come back, so the whole shut-down list runs in a child
// process of its own (started afresh, as the worker is a thread a fork would not copy).
TEST_F(SongScreensTest, TheShutDownEndsTheMusicWorkerOnceTheMusicHasEnded)
{
    OpenSelectSong(); // the song selection gives the music its catalogue and joins the shut-down
    tMusicManager::Get();
    ASSERT_TRUE(tMusicManager::HasWorker());
    ASSERT_TRUE(m_Music.IsEnded());
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const long pending = g_ZQCB_Shutdown.CallFns(nullptr);
            const bool ended = !tMusicManager::HasWorker();
            std::fprintf(stderr, "shut-down: %ld callbacks pending, the music worker %s\n", pending,
                         ended ? "ended" : "left running");
            std::fflush(nullptr);
            std::_Exit(pending == 0 && ended ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "shut-down: 0 callbacks pending, the music worker ended");
    GTEST_FLAG_SET(death_test_style, style);
}
} // namespace
