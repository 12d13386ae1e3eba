// The results screen in-process on the game's layouts and English tables, drawn on the headless device: the HUD's
// end of a song hands its figures over and the results open, count them up and store the singer's new best for the
// song, part and difficulty in the profile; the forced save writes it into the save file, where it stands at its
// place in the profiles' chunk, and a load of that file brings it back to the song selection's best. Continue goes
// back to the mode's screen, Back does nothing, and the final table is compared with a golden frame (a PNG of
// tests/fixtures/screens that has been looked at).
#include "Code/Audio/MusicManager.h"
#include "Code/HUD/DanceMix.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/SaveGame/Profile.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenControllerAssign.h"
#include "Code/Screens/ScreenMenuMusic.h"
#include "Code/Screens/ScreenResults.h"
#include "Code/Screens/ScreenSelectSong.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/Screens.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLBuiltInFns.h"
#include "MenuLib/MLLayout.h"
#include "MenuLib/MLStyle.h"
#include "Platform/Host/HostMicrophones.h"
#include "ZODov/ZODov.h"
#include "ZODov/ZODovHeap.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQFMV/ZQFMV.h"
#include "ZQFont/ZQFont.h"
#include "tests/Code/SaveGame/SaveTestSupport.h"
#include "tests/Code/Sing/SgvBuilder.h"
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/GameTextTables.h"
#include "tests/support/TempDataRoot.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
using R = tScreenResults;
using tRDS = tScreenResults::tScreenResultsDS;
using tCA = tScreenControllerAssign;

constexpr long SONG_ID = 7; // "Alpha Song", the catalogue's entry 1
constexpr long MEDIUM = tMain::DIFFICULTY_MEDIUM;

uint32_t Word(const std::string& bytes, size_t at)
{
    const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

class ResultsScreenTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        ASSERT_TRUE(zq2dtest::StartScreen());
        singtest::StartKit();
        ASSERT_TRUE(WriteGameTextTables(m_Root, KARAOKE_DATA, "en", {"enGB"}));
        ZQSys_SetLanguage(ZQSYS_ENGLISH);
        tMain::Get().LoadLocalIni();
        tMain::Get().SetUpLanguage();
        ScreenServices_Reset();
        for (int slot = 0; slot < 4; ++slot)
            HostMicrophones::DetachMicrophone(slot);
        LoadScreensOnce();
        Screens_InitialiseGlobalEventHandlers();
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);
        tMain::Get().SetRootGameMode(tMain::ROOTGAMEMODE_DANCE);
        tMain::Get().SetSubGameMode(tMain::SUBGAMEMODE_CLASSIC);
        tMain::Get().SetVocalMode(tMain::LEAD_ONLY);
        tMain::Get().SetDifficulty(tMain::DIFFICULTY_MEDIUM);
        tMain::Get().SetNumRounds(1);
        tMain::Get().StartRounds();
        ScreenMenuMusic_SetForTests(&m_Music);
        m_Saved = {tMLScreen::m_sScreenX, tMLScreen::m_sScreenY, tMLScreen::m_sScreenW, tMLScreen::m_sScreenH};
        tMLScreen::m_sScreenX = 0;
        tMLScreen::m_sScreenY = 0;
        tMLScreen::m_sScreenW = 640;
        tMLScreen::m_sScreenH = 480;
        // Every profile back at its defaults, saving on over an empty storage.
        tSaveSystem* pSave = GetSaveData();
        pSave->ResetAllChunks();
        pSave->SetSavingEnabled(true, 0);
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
        DanceMix_Release();
        // A save the case started ends in its own storage.
        RunUntilIdle(*GetSaveData());
        GetSaveData()->SetSavingEnabled(false, -1);
        tSingServices::Reset();
        tScreenHUD::ResetScores();
        tMain::Get().SetSong(nullptr);
        tMLScreen::m_sScreenX = m_Saved[0];
        tMLScreen::m_sScreenY = m_Saved[1];
        tMLScreen::m_sScreenW = m_Saved[2];
        tMLScreen::m_sScreenH = m_Saved[3];
        zq2dtest::StopScreen();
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
        for (const char* file : {"Corvane/def_font.fnt", "Corvane/def_font.ast"})
            m_Root.Write(file, ReadSourceFile(std::string(KARAOKE_DATA) + "/" + file));
        MLLayout_Install();
        tMLXML::SetLoadPollFn(nullptr, nullptr);
        tMLXML::SetLoadPercentWindow(0, 100);
        MLBuiltIn_CreateFunctions();
        tMLStyle::Initialise();
        tWIIBitmap::Initialise();
        ZQFont_Initialise(2048);
        tMLScreen::SetScreenSize(640, 480, 1.0f, 1.0f);
        tLMCustomLoadParams params{};
        tMain::LMInitialisePreLoad(params);
        for (const char* pName : {"Alpha", "Beta"})
            m_Root.Write(std::string("songs/") + pName + ".sgv",
                         tSgvBuilder::File({{"Verse 1", 0, 600}}, tSgvBuilder::FourMixPairs()));
        m_Root.Write("songs/Alpha_lead_backing.trla", singtest::SmallSong());
        m_Root.Write("songs/List.csv", "Title,Artist,Length,NameID,ID,VideoOffset,TivrelOffset,Group\n"
                                       "Shuffle,Various,00:00,Shuffle,0,0,0,1\n"
                                       "Alpha Song,Someone,03:45,Alpha,7,0,0,1\n"
                                       "Beta Song,Nobody,02:30,Beta,49,0,0,0\n");
        tMain::LMSongs(params);
        ASSERT_NE(tMain::Get().GetSongs(), nullptr);
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tZQAssetPool::SetGroup("MenuLib");
        tMLScreen* pMain = tMLScreen::Find("main", true);
        ASSERT_NE(pMain, nullptr);
        pMain->Load(false);
        tZQAsset::FlushFinaliseList();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tMain::Get().InitialisePostLoad();
        // The save data laid out once, as start-up does.
        tMain::Get().RegisterSaveChunks();
    }

    void Frame(uint32_t held0 = 0, bool draw = false)
    {
        m_pInput->User(0).Hold(held0);
        g_MenuTestTime += 17;
        HostMicrophones::AdvanceFrame();
        tMenuLib::Get().Update(17.0f);
        if (draw)
        {
            tZQ2DBox all;
            ZQ2D_GetScreenRect(&all);
            ZQ2D_ClearRegion(&all, 0x000000FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
            tMenuLib::Get().DoRender(false, 0, false);
        }
        tMLBaseControl::EndFrame();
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
    static tRDS& DS() { return *R::GetDataStore(); }

    // The road to the song's end: the dance mode's choice, the song chosen on the song selection, the player setup with
    // a singer in each of the first Singers slots (microphones plugged in), its continue, then the HUD as it is while
    // the song is sung.
    void SingUpToTheEnd(int Singers)
    {
        // The mode's screen leads to the song selection.
        tMenuLib::Get().GoTo("//MenuLib/Main/dance", 0, false);
        Frame();
        tMain::Get().SetSong(tMain::Get().GetSongs()->GetSong(1));
        tScreenSelectSong::Open(nullptr, tScreenSelectSong::MODE_NORMAL, 1);
        Frames(2);
        ASSERT_EQ(Current(), "selectsong");
        for (int slot = 0; slot < Singers; ++slot)
        {
            HostMicrophones::VirtualMicrophoneSpec spec;
            spec.source = HostMicrophones::SourceKind::Silence;
            spec.pacing = HostMicrophones::Pacing::PerFrame;
            ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(slot, spec, nullptr));
        }
        tCA::Open(false);
        Frames(2);
        ASSERT_EQ(Current(), "controllerassign");
        for (int slot = 0; slot < Singers; ++slot)
            ChooseFirstMember(slot);
        Frame();
        for (int slot = 0; slot < Singers; ++slot)
            ASSERT_GE(tCA::GetProfileIndex(slot, 0), 0) << slot;
        // The player setup's continue makes the slots the singing layer's; the HUD takes them as the song starts.
        tCA::ContinueFn(nullptr, nullptr, ACTION_MAINACTION, 0, nullptr);
        Frame();
        ASSERT_EQ(Current(), "loadingingame");
        tScreenHUD::ResetScores();
        tMenuLib::Get().GoTo(tScreenHUD::SCREEN_NAME, 0, false);
        Frames(2);
        ASSERT_EQ(Current(), "hud_classic");
    }
    void ChooseFirstMember(long Slot)
    {
        tMLBaseControl* pTable = Control("//MenuLib/main/ControllerAssign/Slots");
        ASSERT_NE(pTable, nullptr);
        for (tMLBaseControl* pRow = pTable->GetChild(); pRow != nullptr; pRow = pRow->GetNext())
            if (pRow->GetSelectFnParam() == Slot)
            {
                tMLBaseControl* pCell = pRow->GetChild() != nullptr ? pRow->GetChild()->GetNext() : nullptr;
                ASSERT_NE(pCell, nullptr);
                tCA::SelectProfileFn(pCell, nullptr, ACTION_MAINACTION, 0, nullptr);
                return;
            }
        FAIL() << "no row for slot " << Slot;
    }
    // What the HUD holds for a slot at the song's end: its lines rated OK, good and perfect, of Lines lines.
    static void Sang(long Slot, long OK, long Good, long Perfect, long Lines, float Score, long Golds, long BestRun)
    {
        tScreenHUD::m_NumOK[Slot] = OK;
        tScreenHUD::m_NumGood[Slot] = Good;
        tScreenHUD::m_NumPerfect[Slot] = Perfect;
        tScreenHUD::m_NumGolds[Slot] = Golds;
        tScreenHUD::m_BestRun[Slot] = BestRun;
        tScreenHUD::m_fScore[Slot] = Score;
        tScreenHUD::m_DisplayScore[Slot] = Score;
        tScreenHUD::m_BestScore[Slot] = static_cast<long>(Score);
        tScreenHUD::m_MaxRating[Slot] = 4 * Lines;
        tScreenHUD::m_TotalMaxRating[Slot] = 0;
    }
    // Frames until the results have stored the high scores (or 20 s of them).
    void CountUp()
    {
        for (int i = 0; i < 1200 && !R::HighScoresChecked(); ++i)
            Frame();
        ASSERT_TRUE(R::HighScoresChecked());
    }
    // The assertion reports but those of the sounds, which the test's data has none of (neither their bank nor their
    // definitions), and of the singers' playback voice, for which the test's world has no mixer voice.
    std::vector<std::string> Reports() const
    {
        std::vector<std::string> reports;
        for (const std::string& m : m_Asserts.Messages())
            if (m.find("SOUND ERROR") == std::string::npos && m.find("Corvane/WII.ZQF") == std::string::npos &&
                m.find("Voice Acquisition failed") == std::string::npos)
                reports.push_back(m);
        return reports;
    }

    tTempDataRoot m_Root;
    // Each case saves into a storage of its own; the game's save system is the program's.
    tGameSaveFolder m_Storage;
    tMusicManager m_Music{false};
    std::array<short, 4> m_Saved{};
};

// A singer's song ends on the HUD: the results open with the HUD's figures, count them up to the final table,
// store the score as the singer's new best for the song, lead part and medium difficulty and save at once. The
// save file holds the best at its place in the first chunk, and a load of the file brings it back to the song
// selection after it was lost from memory.
TEST_F(ResultsScreenTest, TheSongsEndShowsTheResultsAndTheNewBestIsSavedAndShownAgain)
{
    // As the game starts: the load finds no file (and finds the storage the save goes to).
    ASSERT_EQ(LoadNow(*GetSaveData()), tSaveUtil::RES_FileNotFound);
    SingUpToTheEnd(1);
    const long profile = tCA::GetProfileIndex(0, 0);
    tProfile* pProfile = GetSaveData()->GetProfile(tSaveSystem::PROFILE_PLAYER, profile);
    ASSERT_NE(pProfile, nullptr);
    pProfile->SetScoreAndPercent(SONG_ID, false, MEDIUM, 5000, 40);
    Sang(0, 3, 2, 5, 10, 6543.7f, 2, 4);

    tScreenHUD::SongOver();
    Frame();
    ASSERT_EQ(Current(), "results");
    EXPECT_EQ(R::GetStage(), R::STAGE_LASTRESULTS) << "a single singer sees the final table at once";
    DS().SetIndex(0, nullptr);
    EXPECT_EQ(DS().GetInteger(R::STAT_SCORE), -1) << "the score is not counted yet";
    CountUp();
    Frames(60); // the gold notes count last
    EXPECT_EQ(DS().GetInteger(tRDS::VAR_ALLO), 1);
    EXPECT_EQ(DS().GetInteger(tRDS::VAR_ALLR), 1);
    // The row of slot 0 as the layout shows it.
    DS().SetIndex(0, nullptr);
    const struct
    {
        int32_t id;
        int32_t value;
    } shown[] = {{R::STAT_OK, 3},        {R::STAT_GOOD, 2},
                 {R::STAT_PERFECT, 5},   {R::STAT_BESTRUN, 4},
                 {R::STAT_GOLDS, 2},     {R::STAT_SCORE, 6543},
                 {R::STAT_ACCURACY, 67}, {tRDS::VAR_SACT, 1},
                 {tRDS::VAR_BEST, 1},    {tRDS::VAR_RATM, 65},
                 {tRDS::VAR_RATP, 69},   {tRDS::VAR_CONT, static_cast<int32_t>(tCA::GetControllerNumber(0, 0))}};
    for (const auto& s : shown)
        EXPECT_EQ(DS().GetInteger(s.id), s.value) << std::hex << s.id;
    EXPECT_STREQ(DS().GetString(tRDS::VAR_NAME), pProfile->GetName());
    DS().SetIndex(1, nullptr);
    EXPECT_EQ(DS().GetInteger(tRDS::VAR_SACT), 0) << "nobody sang in slot 1";
    EXPECT_EQ(DS().GetInteger(tRDS::VAR_BEST), 0) << "an empty row shows no new best";

    // The new best is in the profile and, once the save has run, in the file.
    EXPECT_EQ(pProfile->GetScore(SONG_ID, false, MEDIUM), 6543);
    EXPECT_EQ(pProfile->GetPercent(SONG_ID, false, MEDIUM), 67);
    EXPECT_EQ(pProfile->GetScore(SONG_ID, true, MEDIUM), 0) << "the backing part keeps its own best";
    RunUntilIdle(*GetSaveData());
    EXPECT_EQ(GetSaveData()->GetResult(), tSaveUtil::RES_Success);
    const std::string file = m_Storage.Get("KTRV");
    // The description, the file's header, chunk 20's header, then the player records of 14141 bytes.
    const size_t records = 64 + 16 + 12;
    ASSERT_GT(file.size(), records + 10 * 14141);
    EXPECT_EQ(Word(file, records - 12), 20u);
    const size_t entry = static_cast<size_t>((SONG_ID * 2 + 1) * 3 + MEDIUM); // lead is part 1
    const size_t record = records + static_cast<size_t>(profile) * 14141;
    EXPECT_EQ(Word(file, record + 49 + 4 * entry), 6543u);
    EXPECT_EQ(static_cast<uint8_t>(file[record + 1249 + entry]), 67);

    // Continue leads back to the mode's screen and leaves the results behind.
    R::ContinueFn(Control("//MenuLib/Main/Results/BtnContinue"), nullptr, ACTION_MAINACTION, 0, nullptr);
    Frame();
    EXPECT_EQ(Current(), "dance");

    // The best is lost from memory, and the file brings it back: the song selection shows it.
    pProfile->SetScoreAndPercent(SONG_ID, false, MEDIUM, 0, 0);
    ASSERT_EQ(LoadNow(*GetSaveData()), tSaveUtil::RES_Success);
    EXPECT_EQ(pProfile->GetScore(SONG_ID, false, MEDIUM), 6543);
    tScreenSelectSong::Open(nullptr, tScreenSelectSong::MODE_NORMAL, 1);
    Frames(30);
    ASSERT_EQ(Current(), "selectsong");
    tScreenSelectSong::tScreenSelectSongDS* pSelect = tScreenSelectSong::GetDataStore();
    EXPECT_EQ(pSelect->GetInteger(tScreenSelectSong::tScreenSelectSongDS::VAR_LEADHISCORE), 6543);
    EXPECT_STREQ(pSelect->GetString(tScreenSelectSong::tScreenSelectSongDS::VAR_LEADHINAME), pProfile->GetName());
    EXPECT_EQ(Reports(), std::vector<std::string>());
}

// A score that does not beat the stored best changes neither the profile nor the file: nothing is saved.
TEST_F(ResultsScreenTest, AScoreBelowTheBestStoresAndSavesNothing)
{
    ASSERT_EQ(LoadNow(*GetSaveData()), tSaveUtil::RES_FileNotFound);
    SingUpToTheEnd(1);
    tProfile* pProfile = GetSaveData()->GetProfile(tSaveSystem::PROFILE_PLAYER, tCA::GetProfileIndex(0, 0));
    pProfile->SetScoreAndPercent(SONG_ID, false, MEDIUM, 9000, 90);
    Sang(0, 3, 2, 5, 10, 6543.0f, 2, 4);
    tScreenHUD::SongOver();
    CountUp();
    DS().SetIndex(0, nullptr);
    EXPECT_EQ(DS().GetInteger(tRDS::VAR_BEST), 0);
    EXPECT_EQ(pProfile->GetScore(SONG_ID, false, MEDIUM), 9000);
    EXPECT_EQ(pProfile->GetPercent(SONG_ID, false, MEDIUM), 90);
    RunUntilIdle(*GetSaveData());
    EXPECT_FALSE(m_Storage.Exists("KTRV")) << "no new best, no save";
}

// The stages of a mix are parts of songs: however well they were sung, no best is stored and nothing is saved.
TEST_F(ResultsScreenTest, AMixOfSongsStoresNoBest)
{
    ASSERT_EQ(LoadNow(*GetSaveData()), tSaveUtil::RES_FileNotFound);
    SingUpToTheEnd(1);
    DanceMix_Create();
    while (DanceMix_Get()->NextSong())
    {
    }
    ASSERT_NE(tMain::Get().GetSong(), nullptr);
    const long id = tMain::Get().GetSong()->GetID();
    tProfile* pProfile = GetSaveData()->GetProfile(tSaveSystem::PROFILE_PLAYER, tCA::GetProfileIndex(0, 0));
    Sang(0, 0, 0, 10, 10, 9999.0f, 0, 10);
    tScreenHUD::SongOver();
    Frame();
    ASSERT_EQ(Current(), "results");
    CountUp();
    EXPECT_FALSE(R::IsPersonalBest(0));
    EXPECT_EQ(pProfile->GetScore(id, false, MEDIUM), 0);
    RunUntilIdle(*GetSaveData());
    EXPECT_FALSE(m_Storage.Exists("KTRV"));
}

// Continue leads to the mode's screen: the song selection after a song chosen from it, the party's next round
// (or, once the party is decided, the main menu: the party's closing page is not in the game), the dance choice,
// the main menu after the fitness mode, and the song selection after a rehearsal of a song chosen there.
TEST_F(ResultsScreenTest, ContinueLeadsToTheModesScreen)
{
    const struct
    {
        const char* what;
        tMain::tRootGameMode root;
        long rounds, winsA, winsB;
        const char* screen;
        long round; // after continue
    } cases[] = {
        {"a song of the jukebox's mode", tMain::ROOTGAMEMODE_PLAY, 1, 0, 0, "selectsong", 0},
        {"the dance choice", tMain::ROOTGAMEMODE_DANCE, 1, 0, 0, "dance", 0},
        {"the fitness mode", tMain::ROOTGAMEMODE_SHAPE, 1, 0, 0, "mainmenu", 0},
        {"a rehearsal", tMain::ROOTGAMEMODE_REHEARSE, 1, 0, 0, "selectsong", 0},
        {"a party still open", tMain::ROOTGAMEMODE_PARTY, 3, 1, 0, "party", 1},
        {"a decided party", tMain::ROOTGAMEMODE_PARTY, 1, 1, 0, "well_done", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        tMLHistory::Clear();
        for (const char* pScreen :
             {"//MenuLib/Main/mainmenu", "//MenuLib/Main/party", "//MenuLib/Main/dance", "//MenuLib/Main/selectsong"})
        {
            tMenuLib::Get().GoTo(pScreen, 0, false);
            Frame();
        }
        tMain::Get().SetRootGameMode(c.root);
        tMain::Get().SetNumRounds(c.rounds);
        tMain::Get().StartRounds();
        tMain::Get().SetTeamWins(0, c.winsA);
        tMain::Get().SetTeamWins(1, c.winsB);
        R::SetWinningSlots(1);
        R::Open();
        Frame();
        ASSERT_EQ(Current(), "results");
        R::ContinueFn(Control("//MenuLib/Main/Results/BtnContinue"), nullptr, ACTION_MAINACTION, 0, nullptr);
        Frame();
        EXPECT_EQ(Current(), c.screen);
        EXPECT_EQ(tMain::Get().GetRound(), c.round);
    }
    tMenuLib::SetAllowNextPrevButtons(true);
}

// "Sing again" opens the loading page for the song again and starts the party's next round, unless the party is
// decided: then it does nothing.
TEST_F(ResultsScreenTest, SingAgainLoadsTheSongAgainUnlessThePartyIsDecided)
{
    const struct
    {
        const char* what;
        tMain::tRootGameMode root;
        long rounds, winsA;
        const char* screen;
        long round;
    } cases[] = {
        {"a song of the dance choice", tMain::ROOTGAMEMODE_DANCE, 1, 0, "loadingingame", 0},
        {"a party still open", tMain::ROOTGAMEMODE_PARTY, 3, 1, "loadingingame", 1},
        {"a decided party", tMain::ROOTGAMEMODE_PARTY, 1, 1, "results", 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        tMain::Get().SetRootGameMode(c.root);
        tMain::Get().SetNumRounds(c.rounds);
        tMain::Get().StartRounds();
        tMain::Get().SetTeamWins(0, c.winsA);
        tMenuLib::Get().GoTo("//MenuLib/Main/selectsong", 0, false);
        Frame();
        R::Open();
        Frame();
        ASSERT_EQ(Current(), "results");
        R::ReplayFn(Control("//MenuLib/Main/Results/BtnReplay"), nullptr, ACTION_MAINACTION, 0, nullptr);
        Frame();
        EXPECT_EQ(Current(), c.screen);
        EXPECT_EQ(tMain::Get().GetRound(), c.round);
    }
}

// A song sung to its end lets go of its controller, kit, voices and movie once the HUD gives way to the results, so
// the next song loads on a clean slate: two songs in a row leave nothing behind, in the engine's heaps or as open
// streams, and the second is sung as well as the first.
TEST_F(ResultsScreenTest, TheSongIsLetGoAfterItsResultsAndTheNextOneLoads)
{
    // This test's data root holds the song's files too.
    m_Root.Write("songs/Alpha.sgv", tSgvBuilder::File({{"Verse 1", 0, 600}}, tSgvBuilder::FourMixPairs()));
    m_Root.Write("songs/Alpha_lead_backing.trla", singtest::SmallSong());
    tMenuLib::Get().GoTo("//MenuLib/Main/dance", 0, false);
    Frame();
    tMain::Get().SetSong(tMain::Get().GetSongs()->GetSong(1));
    // What a song leaves behind is counted in the bytes its claims asked for and in claimed blocks: the heap's
    // inclusive figure also holds the tails too small to split off that a claim takes with it, and those hang on
    // where in the free memory the next song's claims happen to land.
    int32_t Held[2] = {}, Released[2] = {}, Asked[2] = {}, Blocks[2] = {};
    for (int Song = 0; Song < 2; ++Song)
    {
        SCOPED_TRACE(Song == 0 ? "the first song" : "the second song");
        tMenuLib::Get().GoTo("//MenuLib/Main/selectsong", 0, false);
        Frame();
        ASSERT_TRUE(tScreenHUD::StartSong("/songs/Alpha", 1, 0b0001, 0, tTivrelBase::DIFFICULTY_EASY));
        ASSERT_NE(tScreenHUD::GetSing(), nullptr);
        tMenuLib::Get().GoTo(tScreenHUD::SCREEN_NAME, 0, false);
        Frames(30);
        ASSERT_EQ(Current(), "hud_classic");
        ASSERT_NE(tScreenHUD::GetSing(), nullptr) << "the song is held while it is sung";
        Held[Song] = tZODov::UsedMem(0, true);
        tScreenHUD::SongOver();
        Frame();
        ASSERT_EQ(Current(), "results");
        EXPECT_EQ(tScreenHUD::GetSing(), nullptr) << "the HUD has let go of the song";
        EXPECT_FALSE(tScreenHUD::IsSingInitialised());
        Released[Song] = tZODov::UsedMem(0, true);
        Asked[Song] = tZODov::UsedMem(0, false);
        Blocks[Song] = tZODov::GetGlobalHeap()->NumBlocks(0, true);
        EXPECT_LT(Released[Song], Held[Song]) << "the song's kit and voices lived in the engine's heaps";
        EXPECT_EQ(tZQFMV::tStream::GetStreamCount(), 0) << "no movie stream is left open";
        R::ContinueFn(Control("//MenuLib/Main/Results/BtnContinue"), nullptr, ACTION_MAINACTION, 0, nullptr);
        Frames(2);
        EXPECT_EQ(Current(), "dance");
    }
    EXPECT_LE(Asked[1], Asked[0]) << "a second song leaves no more in the engine's heaps than the first";
    EXPECT_LE(Blocks[1], Blocks[0]) << "a second song leaves no more claims in the engine's heaps than the first";
    EXPECT_EQ(Reports(), std::vector<std::string>());
}

// Back, held or let go, leaves the results where they are.
TEST_F(ResultsScreenTest, BackDoesNothingOnTheResults)
{
    tMenuLib::Get().GoTo("//MenuLib/Main/selectsong", 0, false);
    Frame();
    R::Open();
    Frame();
    ASSERT_EQ(Current(), "results");
    for (int i = 0; i < 3; ++i)
    {
        Frame(tMLScreen::BUTTON_BACK);
        Frame();
    }
    EXPECT_EQ(Current(), "results");
}

// A party's round counts up in the team view first, where the singers' rows are hidden behind their teams': a new
// best shows on neither the hidden rows nor the teams', and only on the singer's own row of the final table.
TEST_F(ResultsScreenTest, ThePartysTeamViewShowsNoNewBestOnTheSingersHiddenRows)
{
    SingUpToTheEnd(2);
    tMain::Get().SetRootGameMode(tMain::ROOTGAMEMODE_PARTY);
    tMain::Get().SetNumRounds(3);
    tMain::Get().StartRounds();
    Sang(0, 3, 2, 5, 10, 6543.0f, 2, 4);
    Sang(1, 6, 3, 1, 10, 2710.0f, 0, 2);
    tScreenHUD::SongOver();
    for (int i = 0; i < 1200 && !(R::IsPersonalBest(0) && R::IsPersonalBest(1)); ++i)
        Frame();
    ASSERT_EQ(R::GetStage(), R::STAGE_FIRSTRESULTS);
    ASSERT_TRUE(R::IsPersonalBest(0) && R::IsPersonalBest(1)) << "both scores beat the empty profiles' bests";
    ASSERT_EQ(DS().GetNumIndices(0), R::ROWS);
    for (long Row = 0; Row < R::ROWS; ++Row)
    {
        SCOPED_TRACE(Row);
        DS().SetIndex(Row, nullptr);
        EXPECT_EQ(DS().GetInteger(tRDS::VAR_SACT), Row >= 4 ? 1 : 0);
        EXPECT_EQ(DS().GetInteger(tRDS::VAR_BEST), 0);
    }
    CountUp();
    ASSERT_EQ(R::GetStage(), R::STAGE_LASTRESULTS);
    for (long Row = 0; Row < 2; ++Row)
    {
        SCOPED_TRACE(Row);
        DS().SetIndex(Row, nullptr);
        EXPECT_EQ(DS().GetInteger(tRDS::VAR_SACT), 1);
        EXPECT_EQ(DS().GetInteger(tRDS::VAR_BEST), 1);
    }
}

// A finished party closes on the group career's "Well done!" page, made the party's: its heading, the winning team
// as the results named it, and no group, career message or quit button of the career; its Next leaves it.
TEST_F(ResultsScreenTest, AFinishedPartyClosesOnTheWellDonePageWithItsWinner)
{
    tMain::Get().SetRootGameMode(tMain::ROOTGAMEMODE_PARTY);
    tMain::Get().SetNumRounds(1);
    tMain::Get().StartRounds();
    // Slots 0 and 1 sing for the red team, slot 2 for the blue one, which scores less.
    SingUpToTheEnd(3);
    Sang(0, 3, 2, 5, 10, 6543.0f, 2, 4);
    Sang(1, 3, 2, 1, 10, 2000.0f, 0, 1);
    Sang(2, 2, 1, 0, 10, 1500.0f, 0, 1);
    tScreenHUD::SongOver();
    for (int i = 0; i < 600 && Current() != "results"; ++i)
        Frame();
    for (int i = 0; i < 1800 && R::GetStage() != R::STAGE_LASTRESULTS; ++i)
        Frame();
    ASSERT_EQ(R::GetStage(), R::STAGE_LASTRESULTS);
    ASSERT_EQ(Current(), "results");
    EXPECT_TRUE(R::PartyFinished());
    R::ContinueFn(Control("//MenuLib/Main/Results/BtnContinue"), nullptr, ACTION_MAINACTION, 0, nullptr);
    Frames(2);
    ASSERT_EQ(Current(), "well_done");
    auto Shown = [](const char* pId)
    {
        const tMLBaseControl* p = Control(std::string("//MenuLib/Main/well_done/") + pId);
        return p != nullptr && p->GetVisible();
    };
    auto Text = [](const char* pId)
    {
        const tMLBaseControl* p = Control(std::string("//MenuLib/Main/well_done/") + pId);
        return std::string(p != nullptr && p->GetText() != nullptr ? p->GetText() : "");
    };
    EXPECT_TRUE(Shown("PartyHeading"));
    EXPECT_EQ(Text("PartyHeading"), "Party");
    EXPECT_TRUE(Shown("PartyWinner"));
    EXPECT_EQ(Text("PartyWinner"), "Red team wins!");
    EXPECT_TRUE(Shown("WellDoneTitle"));
    for (const char* pCareer : {"WellDoneHeading", "WellDoneGroup", "WellDoneMessage", "BtnWellDoneQuit"})
        EXPECT_FALSE(Shown(pCareer)) << pCareer;
    Frames(300); // the next button shows after a few seconds
    ASSERT_TRUE(Shown("BtnWellDoneNext"));
    tMLBaseControl* pNext = Control("//MenuLib/Main/well_done/BtnWellDoneNext");
    pNext->GetSelectFn()->Call(pNext, nullptr, ACTION_MAINACTION, 0);
    Frames(2);
    EXPECT_NE(Current(), "well_done");
}

// Two singers of a song, the first of whom beat their best: the page naming the winner (the higher score), then the
// final table once the count-up is over, each drawn and compared with its golden.
TEST_F(ResultsScreenTest, TheWinnerAndTheFinalTableAsDrawn)
{
    SingUpToTheEnd(2);
    GetSaveData()
        ->GetProfile(tSaveSystem::PROFILE_PLAYER, tCA::GetProfileIndex(1, 0))
        ->SetScoreAndPercent(SONG_ID, false, MEDIUM, 9000, 90);
    Sang(0, 3, 2, 5, 10, 6543.0f, 2, 4);
    Sang(1, 6, 3, 1, 10, 2710.0f, 0, 2);
    tScreenHUD::SongOver();
    for (int i = 0; i < 1200 && R::GetStage() != R::STAGE_WINLOSEDRAW; ++i)
        Frame();
    ASSERT_EQ(R::GetStage(), R::STAGE_WINLOSEDRAW);
    EXPECT_TRUE(R::ShowWinLose());
    EXPECT_STREQ(
        R::GetWinMessage(),
        (std::string(GetSaveData()->GetProfile(tSaveSystem::PROFILE_PLAYER, tCA::GetProfileIndex(0, 0))->GetName()) +
         " wins!")
            .c_str());
    for (int i = 0; i < 20; ++i)
        Frame(0, true);
    gxgolden::Compare("screens/results_winner", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
    CountUp();
    for (int i = 0; i < 20; ++i)
        Frame(0, true);
    gxgolden::Compare("screens/results_final_table", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
}
} // namespace
