// The rehearse and pause screen in-process on its layout with the game's other screens, the English tables and the
// HUD: the rehearse mode's verse choice sung as a range, the pause taken on the HUD by the remote's pause button with
// its replay, the pause menu's percentages and actions with their questions, and golden frames of both faces (PNGs of
// tests/fixtures/screens that have been looked at). The sing controller runs on the virtual clock and movie, the kit
// on paced virtual microphones; ZQSys_GetTime is the menu tests' clock.
#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/Screens/HUDHandOver.h"
#include "Code/SaveGame/Profile.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenControllerAssign.h"
#include "Code/Screens/ScreenGameOptions.h"
#include "Code/Screens/ScreenLoadingInGame.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "Code/Screens/ScreenMenuMusic.h"
#include "Code/Screens/ScreenRehearse.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenYesNoDialog.h"
#include "Code/Screens/Screens.h"
#include "Code/Sing/Verses.h"
#include "Code/Audio/MusicManager.h"
#include "MenuLib/MLBuiltInFns.h"
#include "MenuLib/MLLayout.h"
#include "MenuLib/MLStyle.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQFont/ZQFont.h"
#include "Platform/Host/WavReader.h"
#include "tests/Code/Sing/SgvBuilder.h"
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/GXGolden.h"
#include "tests/support/GameTextTables.h"
#include "tests/support/TempDataRoot.h"
#include "voicekit/foundation/TickSource.h"

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using namespace singtest;

uint32_t singtest::tWorld::s_Now = 0;
std::vector<std::unique_ptr<tFakeStream>> singtest::tWorld::s_Streams;

namespace
{
using R = tScreenRehearse;
using tDS = tScreenRehearse::tScreenRehearseDS;

uint32_t VirtualTicks()
{
    return static_cast<uint32_t>(uint64_t(tWorld::s_Now) * (Tivrel::Foundation::kBusClock / 4u) / 1000u);
}

// The catalogue: a small song of four verses, each a lyric page of one or two notes (verses from frames 0, 168, 420
// and 720: 0, 2803, 7007 and 12012 ms, to 17017 ms) and a last verse without words, and the demo song the on-pitch
// take sings.
constexpr long kSmall = 0, kTwinkle = 1;

std::string SmallSongOfFourVerses()
{
    struct tNote
    {
        const char *t1, *t2, *note, *lyric;
    };
    const tNote Notes[] = {{"0.5", "1.4", "57", "Twin"},  {"1.7", "2.6", "60", "kle "},  {"3.0", "4.1", "64", "lit"},
                           {"4.4", "5.3", "62", "tle "}, {"7.5", "8.5", "60", "how "}, {"9.0", "10.0", "62", "I "},
                           {"12.5", "13.5", "64", "won"}, {"14.0", "15.0", "62", "der "}};
    const char* const Pages[][2] = {{"0", "2.803"}, {"2.803", "7.007"}, {"7.007", "12.012"}, {"12.012", "17.017"}};
    std::string NoteLayer, LyricLayer, PageLayer;
    for (const tNote& n : Notes)
    {
        NoteLayer += std::string("\t\t<Interval t1=\"") + n.t1 + "\" t2=\"" + n.t2 + "\" value=\"" + n.note + "\" />\n";
        LyricLayer += std::string("\t\t<Interval t1=\"") + n.t1 + "\" t2=\"" + n.t2 + "\" value=\"" + n.lyric + "\" />\n";
    }
    for (const auto& p : Pages)
        PageLayer += std::string("\t\t<Interval t1=\"") + p[0] + "\" t2=\"" + p[1] + "\" value=\"\" />\n";
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<AnnotationFile version=\"2.0\">\n"
           "\t<IntervalLayer datatype=\"UINT8\" name=\"notes\">\n" +
           NoteLayer + "\t</IntervalLayer>\n\t<IntervalLayer datatype=\"STRING\" name=\"lyrics\">\n" + LyricLayer +
           "\t</IntervalLayer>\n\t<IntervalLayer datatype=\"STRING\" name=\"pages\">\n" + PageLayer +
           "\t</IntervalLayer>\n</AnnotationFile>\n";
}

class RehearseScreenTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        // No movie of an earlier test is open while the files are read.
        tWorld::s_Streams.clear();
        StartKit();
        ASSERT_TRUE(WriteGameTextTables(m_Root, KARAOKE_DATA, "en", {"enGB"}));
        ZQSys_SetLanguage(ZQSYS_ENGLISH);
        tMain::Get().LoadLocalIni();
        tMain::Get().SetUpLanguage();
        ScreenServices_Reset();
        // The game state loads the songs the loading page asks for, as start-up has it do.
        tMain::JoinSongServices();
        for (int Slot = 0; Slot < 4; ++Slot)
            HostMicrophones::DetachMicrophone(Slot);
        LoadScreensOnce();
        WriteSongs();
        // The singing layer's defaults, with the hooks the screens installed as they started.
        tSingServices::Reset();
        HUDHandOver_InitialisePreLoad();
        R::InitialisePreLoad();
        Screens_InitialiseGlobalEventHandlers();
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);
        tMain::Get().SetRootGameMode(tMain::ROOTGAMEMODE_PLAY);
        tMain::Get().SetSubGameMode(tMain::SUBGAMEMODE_CLASSIC);
        tMain::Get().SetVocalMode(tMain::LEAD_ONLY);
        tMain::Get().SetDifficulty(tMain::DIFFICULTY_MEDIUM);
        ScreenMenuMusic_SetForTests(&m_Music);
        tWorld::s_Now = 1000;
        tWorld::s_Streams.clear();
        tWorld::s_Held = 0;
        static const tSingEd::tHooks kHooks = {tWorld::Now, tWorld::Open, tWorld::Picture, tWorld::NotPaused,
                                               tWorld::Held};
        tSingEd::SetHooks(&kHooks);
        Tivrel::Foundation::SetTickSource(VirtualTicks);
        m_Asserts.Clear();
    }
    void TearDown() override
    {
        for (long Slot = 0; Slot < 4; ++Slot)
            tScreenControllerAssign::GetDataStore()->m_SlotActive[Slot] = false;
        EndSong();
        Tivrel::Foundation::SetTickSource(nullptr);
        tSingEd::SetHooks(nullptr);
        for (int Slot = 0; Slot < 4; ++Slot)
            HostMicrophones::DetachMicrophone(Slot);
        ScreenMenuMusic_SetForTests(nullptr);
        tMain::Get().SetSong(nullptr);
        ScreenServices_Reset();
        tMenuLibTest::TearDown();
    }

    // Every screen of the game loaded once, drawn on the headless device with the demo font.
    void LoadScreensOnce()
    {
        static bool s_bLoaded = false;
        if (s_bLoaded)
            return;
        s_bLoaded = true;
        ASSERT_TRUE(zq2dtest::StartScreen());
        tMenuLib::Get().Initialise(nullptr, false);
        tWIIBitmap::Initialise();
        ZQFont_Initialise(2048);
        for (const auto& Entry : std::filesystem::directory_iterator(std::string(KARAOKE_DATA) + "/Screens"))
            m_Root.Write("Screens/" + Entry.path().filename().string(), ReadSourceFile(Entry.path().string()));
        for (const char* pFile : {"GUI/hud.ast", "Corvane/def_font.fnt", "Corvane/def_font.ast", "Corvane/Def_txtr.ast"})
        {
            const std::string Bytes = ReadSourceFile(std::string(KARAOKE_DATA) + "/" + pFile);
            ASSERT_FALSE(Bytes.empty()) << pFile;
            m_Root.Write(pFile, Bytes);
        }
        // The default texture the panels and buttons are filled with, as start-up loads it.
        tTEV::Initialise();
        MLLayout_Install();
        tMLXML::SetLoadPollFn(nullptr, nullptr);
        tMLXML::SetLoadPercentWindow(0, 100);
        MLBuiltIn_CreateFunctions();
        tMLScreen::SetScreenSize(640, 480, 1.0f, 1.0f);
        tLMCustomLoadParams Params{};
        tMain::LMInitialisePreLoad(Params);
        WriteSongs();
        tMain::LMSongs(Params);
        ASSERT_NE(tMain::Get().GetSongs(), nullptr);
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tZQAssetPool::SetGroup("MenuLib");
        tMLScreen* pMain = tMLScreen::Find("main", true);
        ASSERT_NE(pMain, nullptr);
        pMain->Load(false);
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tZQAsset::FlushFinaliseList();
        tMain::Get().InitialisePostLoad();
        tMLStyle::SetNumFonts(2, 1);
        ASSERT_TRUE(tMLStyle::LoadFont(0, 0, "Corvane/def_font", 1.0f, 1.0f, 0.0f));
        ASSERT_TRUE(tMLStyle::LoadFont(1, 0, "Corvane/def_font", 1.5f, 1.5f, 0.0f));
        tZQAsset::FlushFinaliseList();
        tMLScreen::m_sScreenX = 0;
        tMLScreen::m_sScreenY = 0;
        tMLScreen::m_sScreenW = 640;
        tMLScreen::m_sScreenH = 480;
    }

    // The songs' files, in every test's data root (the catalogue and its verse tables are read once).
    void WriteSongs()
    {
        m_Root.Write("songs/Small.sgv", tSgvBuilder::File({{"Verse 1", 0, 168},
                                                           {"Verse 2", 168, 252},
                                                           {"Chorus 1", 420, 300},
                                                           {"Chorus 2", 720, 300},
                                                           {"Verse 3", 1020, 60}},
                                                          tSgvBuilder::FourMixPairs()));
        m_Root.Write("songs/Small_lead_backing.trla", SmallSongOfFourVerses());
        for (const char* pFile : {"TwinkleStar.sgv", "TwinkleStar_lead_backing.trla"})
        {
            const std::string Bytes = ReadSourceFile(std::string(KARAOKE_DATA) + "/Songs/" + pFile);
            ASSERT_FALSE(Bytes.empty()) << pFile;
            m_Root.Write(std::string("songs/") + pFile, Bytes);
        }
        m_Root.Write("songs/List.csv", "Title,Artist,Length,NameID,ID,VideoOffset,TivrelOffset,Group\n"
                                       "Small Song,Someone,00:17,Small,7,0,0,1\n"
                                       "Twinkle Twinkle,Traditional,01:40,TwinkleStar,0,0,0,1\n");
    }

    // The menus back to no screen. A highlight on a row of the lists goes first: the rows go with the screens.
    static void ResetMenus()
    {
        for (tMLScreen* pScreen : {R::GetScreen(), tScreenControllerAssign::GetScreen()})
            if (pScreen != nullptr)
                pScreen->SetHighlight(-1, tMLScreen::HIGHLIGHTCHANGE_SCREENCHANGE, nullptr, -1, false);
        tMLHistory::Clear();
        tMenuLib::Get().Reset();
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);
        R::Close();
    }
    // The assertions a test raised beyond those of the test's world (no sound bank, no voice for the playback).
    std::vector<std::string> Reports() const
    {
        std::vector<std::string> Out;
        for (const std::string& m : m_Asserts.Messages())
            if (m.find("Voice Acquisition failed") == std::string::npos && m.find("ZQF") == std::string::npos &&
                m.find("SOUND ERROR") == std::string::npos && m.find("during movie playback") == std::string::npos)
                Out.push_back(m);
        return Out;
    }

    static tSong* Song(long Index) { return tMain::Get().GetSongs()->GetSong(Index); }

    // Silent microphones, frame-paced, in the first Count slots.
    static void SilentMicrophones(int Count)
    {
        for (int Slot = 0; Slot < Count; ++Slot)
        {
            HostMicrophones::VirtualMicrophoneSpec Spec;
            Spec.source = HostMicrophones::SourceKind::Silence;
            Spec.pacing = HostMicrophones::Pacing::PerFrame;
            Spec.samplesPerFrame = 48000 / 60;
            ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(Slot, Spec, nullptr));
        }
    }

    // A frame of the game at 60 a second: the clock, the microphones and the movie move on, the menus update (the
    // HUD's frame handlers run the song while it is current, its drawing pass's handler without the drawing).
    void Frame()
    {
        const uint32_t Ms = (m_Frames + 1) * 1000 / 60 - m_Frames * 1000 / 60;
        ++m_Frames;
        tWorld::s_Now += Ms;
        g_MenuTestTime += Ms;
        if (tSingEd* pSing = tScreenHUD::GetSing(); pSing != nullptr && tWorld::Movie() != nullptr &&
                                                    tWorld::Movie()->GetState() == tZQFMV::PLAYING)
            tWorld::Movie()->m_Time = static_cast<uint32_t>(pSing->GetGameTime() + Ms);
        HostMicrophones::AdvanceFrame();
        tMenuLib::Get().Update(float(Ms));
        if (tMLHistory::GetCurrentScreen() == tScreenHUD::GetScreen())
            tScreenHUD::ScreenHUDUpdate(tScreenHUD::GetScreen(), 0, nullptr, nullptr);
    }
    // Drawn until the screens' fade-in (255 steps at 60 a second) is over, in frames of a quarter of a second: only
    // the menus move on (the song, if any, waits under the pause menu).
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
        {
            g_MenuTestTime += 250;
            tMenuLib::Get().Update(250.0f);
            tZQ2DBox All;
            ZQ2D_GetScreenRect(&All);
            ZQ2D_ClearRegion(&All, 0x101830FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
            tMenuLib::Get().DoRender(false, 0, false);
        }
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
    static tMLBaseControl* Control(const std::string& Path)
    {
        tMLBaseControl* p = tMLBaseControl::Find(Path.c_str(), false);
        if (p != nullptr)
            p->DecRef();
        return p;
    }
    static tMLBaseControl* RehearseControl(const char* pId) { return Control(std::string("//MenuLib/main/rehearse/") + pId); }
    // The rows of the list as shown: each row's cells in order (the mark, the name, the four percentages).
    static std::vector<tMLBaseControl*> Rows()
    {
        std::vector<tMLBaseControl*> Out;
        tMLBaseControl* pTable = RehearseControl("Verses");
        for (tMLBaseControl* pRow = pTable != nullptr ? pTable->GetChild() : nullptr; pRow != nullptr;
             pRow = pRow->GetNext())
            if (pRow->GetVisible())
                Out.push_back(pRow);
        return Out;
    }
    static tMLBaseControl* Cell(tMLBaseControl* pRow, int Place)
    {
        tMLBaseControl* pCell = pRow->GetChild();
        for (int i = 0; pCell != nullptr && i < Place; ++i)
            pCell = pCell->GetNext();
        return pCell;
    }
    static std::string Text(tMLBaseControl* p) { return p != nullptr && p->GetText() != nullptr ? p->GetText() : ""; }
    static std::string Title() { return Text(RehearseControl("Title")); }
    static bool Shown(const char* pId)
    {
        tMLBaseControl* p = RehearseControl(pId);
        return p != nullptr && p->GetVisible();
    }
    // A row chosen as the menus choose it: the row, highlighted and pressed whole, calls its select function.
    void ChooseRow(size_t Shown)
    {
        const std::vector<tMLBaseControl*> List = Rows();
        ASSERT_LT(Shown, List.size());
        ASSERT_NE(List[Shown]->GetSelectFn(), nullptr);
        List[Shown]->GetSelectFn()->Call(List[Shown], nullptr, ACTION_MAINACTION, 0);
        Frame();
    }
    // A button of the screen pressed: its select function with the menus' accept action.
    void Press(const char* pId)
    {
        tMLBaseControl* p = RehearseControl(pId);
        ASSERT_NE(p, nullptr) << pId;
        ASSERT_NE(p->GetSelectFn(), nullptr) << pId;
        p->GetSelectFn()->Call(p, nullptr, ACTION_MAINACTION, 0);
        Frames(2);
    }
    void Answer(bool Yes)
    {
        ASSERT_EQ(Current(), "profile_confirmation");
        tMLBaseControl* p = Control(std::string("//MenuLib/main/profile_confirmation/") + (Yes ? "BtnYes" : "BtnNo"));
        ASSERT_NE(p, nullptr);
        tScreenYesNoDialog::tScreenYesNoDialogDS::YesNoClickBtn(p, nullptr, ACTION_MAINACTION, 0, nullptr);
        Frames(2);
    }

    // The song sung on the HUD over the main menu by the first slot, whole.
    void SingOnTheHUD(long Index)
    {
        tMenuLib::Get().GoTo(tScreenMainMenu::SCREEN_NAME, 0, false);
        Frame();
        tMain::Get().SetSong(Song(Index));
        ASSERT_TRUE(tScreenHUD::StartSong(Index == kSmall ? "/songs/Small" : "/songs/TwinkleStar", 1, 1, 0,
                                          tTivrelBase::DIFFICULTY_MEDIUM));
        Frame();
        ASSERT_EQ(Current(), "hud_classic");
        ASSERT_NE(tScreenHUD::GetSing(), nullptr);
    }
    // The song sung until its clock reaches Ms.
    void SingUntil(unsigned long Ms)
    {
        for (int i = 0; i < 60 * 200 && tScreenHUD::GetSing()->GetGameTime() < Ms; ++i)
            Frame();
        ASSERT_GE(tScreenHUD::GetSing()->GetGameTime(), Ms);
    }
    // The remote's pause button held for a frame, then the pause fades in until the pause menu is up.
    void Pause()
    {
        tWorld::s_Held = tZQInput::ACTION_WINGRIGHT;
        Frame();
        tWorld::s_Held = 0;
        for (int i = 0; i < 200 && Current() != "rehearse"; ++i)
            Frame();
        ASSERT_EQ(Current(), "rehearse");
    }

    // The song as the game sings it: a party's song chosen, the first slot's singer set up in the player setup, which
    // continues to the loading page; the loading page loads the song through the game state and opens the HUD over
    // it.
    void SingThroughTheLoadingPage(long Index)
    {
        // A party's classic song (the play mode's songs are the jukebox's, which sings none).
        tMain::Get().SetRootGameMode(tMain::ROOTGAMEMODE_PARTY);
        tMain::Get().SetSubGameMode(tMain::SUBGAMEMODE_CLASSIC);
        tMenuLib::Get().GoTo(tScreenMainMenu::SCREEN_NAME, 0, false);
        Frame();
        tMain::Get().SetSong(Song(Index));
        tScreenControllerAssign::Open(true);
        Frames(2);
        ASSERT_EQ(Current(), "controllerassign");
        tScreenControllerAssign::GetDataStore()->m_SlotActive[0] = true;
        tScreenControllerAssign::ContinueFn(nullptr, nullptr, ACTION_MAINACTION, 0, nullptr);
        for (int i = 0; i < 600 && Current() != "hud_classic"; ++i)
            Frame();
        ASSERT_EQ(Current(), "hud_classic");
        ASSERT_NE(tScreenHUD::GetSing(), nullptr);
    }
    // The song let go and the menus back to none, for the next song of a test.
    void EndSong()
    {
        tScreenHUD::ReleaseSong();
        for (int i = 0; i < 3; ++i)
            tZQAsset::DoQueuedSafeReleases(nullptr, nullptr);
        tWorld::s_Streams.clear();
        ResetMenus();
    }

    tTempDataRoot m_Root;
    tMusicManager m_Music{false};
    uint32_t m_Frames = 0;
};

// ---- the rehearse mode ----

TEST_F(RehearseScreenTest, TheRehearseModeSingsOnlyTheChosenVerses)
{
    SilentMicrophones(1);
    tMenuLib::Get().GoTo(tScreenMainMenu::SCREEN_NAME, 0, false);
    Frame();
    tMain::Get().SetRootGameMode(tMain::ROOTGAMEMODE_REHEARSE);
    // The song selection's choice in the rehearse mode.
    R::SelectedSongFn(Song(kSmall));
    Frames(2);
    ASSERT_EQ(Current(), "rehearse");
    EXPECT_EQ(tMain::Get().GetSong(), Song(kSmall));
    EXPECT_EQ(Title(), "Choose the first verse to rehearse");
    EXPECT_FALSE(Shown("BtnContinue"));
    EXPECT_FALSE(Shown("BtnQuit"));
    EXPECT_FALSE(Shown("BtnBackToGame"));
    // Six rows, five shown at a time: the arrows move the list by a row, and no further than its end.
    const struct
    {
        const char* arrow;
        std::vector<std::string> names;
    } scrolls[] = {
        {nullptr, {"Whole song", "Verse 1", "Verse 2", "Chorus 1", "Chorus 2"}},
        {"BtnDown", {"Verse 1", "Verse 2", "Chorus 1", "Chorus 2", "Verse 3"}},
        {"BtnDown", {"Verse 1", "Verse 2", "Chorus 1", "Chorus 2", "Verse 3"}},
        {"BtnUp", {"Whole song", "Verse 1", "Verse 2", "Chorus 1", "Chorus 2"}},
    };
    for (const auto& c : scrolls)
    {
        if (c.arrow != nullptr)
            Press(c.arrow);
        const std::vector<tMLBaseControl*> List = Rows();
        ASSERT_EQ(List.size(), c.names.size()) << (c.arrow != nullptr ? c.arrow : "opened");
        for (size_t i = 0; i < List.size(); ++i)
        {
            EXPECT_EQ(Text(Cell(List[i], 1)), c.names[i]) << (c.arrow != nullptr ? c.arrow : "opened") << ", " << i;
            for (int Column = 2; Column < 6; ++Column)
                EXPECT_EQ(Text(Cell(List[i], Column)), "") << "no percentages before a song";
        }
    }

    // The first chorus to the last verse, below the rows first shown.
    ChooseRow(3);
    EXPECT_EQ(Title(), "Now choose the last verse");
    EXPECT_FALSE(Shown("BtnContinue"));
    Press("BtnDown");
    ChooseRow(4);
    EXPECT_EQ(Title(), "Ready: these verses will be sung");
    ASSERT_TRUE(Shown("BtnContinue"));
    const std::vector<tMLBaseControl*> List = Rows();
    const bool kChosen[] = {false, false, true, true, true};
    ASSERT_EQ(List.size(), 5u);
    for (size_t i = 0; i < List.size(); ++i)
        EXPECT_EQ(Cell(List[i], 0)->GetVisible(), kChosen[i]) << "the mark of row " << i + 1;

    // Continue: the player setup, then the loading page, then the HUD sings the range.
    Press("BtnContinue");
    ASSERT_EQ(Current(), "controllerassign");
    EXPECT_EQ(tSingServices::Get().RehearseStart, 7007ul) << "the first chorus's start";
    EXPECT_EQ(tSingServices::Get().RehearseEnd, 18018ul) << "the last verse's end";
    tScreenControllerAssign::GetDataStore()->m_SlotActive[0] = true; // the first slot sings
    tScreenControllerAssign::ContinueFn(nullptr, nullptr, ACTION_MAINACTION, 0, nullptr);
    for (int i = 0; i < 600 && Current() != "hud_classic"; ++i)
        Frame();
    ASSERT_EQ(Current(), "hud_classic");
    tSingEd* pSing = tScreenHUD::GetSing();
    ASSERT_NE(pSing, nullptr);
    EXPECT_EQ(pSing->GetSongTime(), 7007ul) << "the range starts at its first page";
    EXPECT_EQ(pSing->GetSongStart(), 3007ul) << "after a lead-in of 4 s";
    const unsigned long End = pSing->GetSongEnd();
    EXPECT_GE(End, 17017ul) << "the range ends after the second chorus's page";
    // The remaining time shown is the range's: 11 s.
    EXPECT_STREQ(tScreenHUD::GetDataStore()->GetString(HUDVar::Mins), "0");
    EXPECT_STREQ(tScreenHUD::GetDataStore()->GetString(HUDVar::Secs), "11");
    // Sung from the lead-in to the end of the range, which ends the song; the song is let go with the HUD, so its
    // clock is read while the HUD still holds it.
    unsigned long Sung = 0;
    for (int i = 0; i < 60 * 30 && Current() == "hud_classic"; ++i)
    {
        Sung = pSing->GetGameTime();
        Frame();
    }
    EXPECT_NE(Current(), "hud_classic") << "the range has an end";
    EXPECT_EQ(tScreenHUD::GetSing(), nullptr) << "the song went with the HUD";
    EXPECT_GE(long(Sung), long(End) - 500);
    EXPECT_LT(Sung, End);
    EXPECT_EQ(Reports(), std::vector<std::string>{});
}

// ---- the pause menu ----

TEST_F(RehearseScreenTest, ThePauseButtonOpensThePauseMenuWithAReplayAndBackToTheSongResumesIt)
{
    SilentMicrophones(1);
    SingOnTheHUD(kSmall);
    tSingEd* pSing = tScreenHUD::GetSing();
    // The verses' highest sums: one ratable page each, every page counted in the verse it starts in; the verse
    // without words has none.
    const long kPerfect = tGestureSet::RATING_PERFECT;
    for (long Verse = 0; Verse < 5; ++Verse)
        EXPECT_EQ(tScreenHUD::GetVerseMaxRating(0, Verse), Verse < 4 ? kPerfect : 0) << "verse " << Verse;

    SingUntil(7500); // into the first chorus
    const unsigned long Before = pSing->GetGameTime();
    Pause();
    const unsigned long PausedAt = pSing->GetPauseTime();
    EXPECT_TRUE(R::IsPaused());
    EXPECT_TRUE(pSing->IsPaused());
    EXPECT_GT(PausedAt, Before) << "scoring waits for the pause's moment";
    EXPECT_LE(PausedAt, Before + 17);
    EXPECT_EQ(pSing->GetGameTime(), PausedAt - 4000) << "the replay starts 4 s before the pause";
    EXPECT_EQ(Title(), "Choose the first verse to rehearse");
    EXPECT_TRUE(Shown("BtnBackToGame"));
    EXPECT_TRUE(Shown("BtnRestart"));
    EXPECT_TRUE(Shown("BtnQuit"));
    EXPECT_FALSE(Shown("BtnContinue"));
    EXPECT_FALSE(Shown("BtnQuitAndRehearse"));

    // The lone singer's figures stand in the last column, under their name; the silent singer has 0 of each page
    // sung so far, a verse not started shows nothing.
    const char* const kColumns[] = {"Column0", "Column1", "Column2", "Column3"};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(Text(RehearseControl(kColumns[c])), c == 3 ? "P1" : "") << c;
    const std::vector<tMLBaseControl*> List = Rows();
    ASSERT_EQ(List.size(), 5u);
    // The figures are those of the song up to the replay's start, where the song goes on.
    const bool kStarted[] = {true, true, true, false, false};
    for (size_t Row = 0; Row < List.size(); ++Row)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(Text(Cell(List[Row], 2 + c)), c == 3 && kStarted[Row] ? "0%" : "")
                << "row " << Row << ", column " << c;

    // Back to the song: the HUD is current again, the song plays on from the replay and scoring resumes at the
    // moment of the pause.
    Press("BtnBackToGame");
    ASSERT_EQ(Current(), "hud_classic");
    EXPECT_FALSE(R::IsPaused());
    EXPECT_FALSE(pSing->IsPaused());
    EXPECT_TRUE(pSing->IsPlaying());
    EXPECT_EQ(tScreenHUD::GetSing(), pSing) << "the song goes on, not again";
    SingUntil(PausedAt + 500);
    EXPECT_FALSE(pSing->IsCountDown());
    EXPECT_EQ(Reports(), std::vector<std::string>{});
}

// The pause menu opens with its resume button highlighted, so that the remote's A, as the menus read it, goes straight
// back to the song; the rehearse screen before a song keeps the list's first row, the whole song.
TEST_F(RehearseScreenTest, APressOfAOnThePauseMenuResumesTheSong)
{
    SilentMicrophones(1);
    SingOnTheHUD(kSmall);
    tSingEd* pSing = tScreenHUD::GetSing();
    SingUntil(7500);
    Pause();
    EXPECT_EQ(tMLHistory::GetCurrentScreen()->GetHighlighted(0), RehearseControl("BtnBackToGame"));
    m_pInput->User(0).Hold(tZQInput::ACTION_SELECT);
    Frame();
    m_pInput->User(0).Hold(0);
    Frames(2);
    ASSERT_EQ(Current(), "hud_classic");
    EXPECT_FALSE(pSing->IsPaused());
    EXPECT_TRUE(pSing->IsPlaying());

    // Paused again, it starts there again.
    SingUntil(pSing->GetGameTime() + 1000);
    Pause();
    EXPECT_EQ(tMLHistory::GetCurrentScreen()->GetHighlighted(0), RehearseControl("BtnBackToGame"));
}

TEST_F(RehearseScreenTest, ThePauseMenuAsksBeforeItQuitsRestartsOrRehearses)
{
    SilentMicrophones(1);
    const struct
    {
        const char* what;
        const char* button;
        std::vector<size_t> rows; // chosen first
        bool yes;
        const char* question;
        const char* screen; // where the answer leads
        bool songKept;
    } cases[] = {
        {"quit, no", "BtnQuit", {}, false, "Quit?", "rehearse", true},
        {"quit, yes", "BtnQuit", {}, true, "Quit?", "mainmenu", false},
        {"start again, no", "BtnRestart", {}, false, "Start again?", "rehearse", true},
        {"start again, yes", "BtnRestart", {}, true, "Start again?", "loadingingame", true},
        {"rehearse, no", "BtnQuitAndRehearse", {2, 2}, false, "Rehearse?", "rehearse", true},
        {"rehearse, yes", "BtnQuitAndRehearse", {2, 2}, true, "Rehearse?", "loadingingame", true},
    };
    for (const auto& c : cases)
    {
        tMain::Get().SetRootGameMode(tMain::ROOTGAMEMODE_PLAY);
        SingOnTheHUD(kSmall);
        SingUntil(5000);
        Pause();
        for (size_t Row : c.rows)
            ChooseRow(Row);
        Press(c.button);
        EXPECT_EQ(Text(Control("//MenuLib/main/profile_confirmation/DialogTitle")), c.question) << c.what;
        Answer(c.yes);
        EXPECT_EQ(Current(), c.screen) << c.what;
        EXPECT_EQ(tScreenHUD::GetSing() != nullptr, c.songKept) << c.what;
        if (std::string(c.button) == "BtnQuitAndRehearse")
        {
            const bool Rehearsing = c.yes;
            EXPECT_EQ(tMain::Get().GetRootGameMode() == tMain::ROOTGAMEMODE_REHEARSE, Rehearsing) << c.what;
            if (Rehearsing)
            {
                EXPECT_EQ(tSingServices::Get().RootGameMode, tSingServices::ROOTGAMEMODE_REHEARSE);
                EXPECT_EQ(tSingServices::Get().RehearseStart, 2803ul) << "the second verse alone";
                EXPECT_EQ(tSingServices::Get().RehearseEnd, 7007ul) << c.what;
            }
        }
        EndSong();
    }
    EXPECT_EQ(Reports(), std::vector<std::string>{});
}

// ---- the song as the game sings it ----

// The song chosen and loaded on the loading page is the game state's controller, which the HUD sings; over the song
// the pointers are hidden, and each slot shows its first singer's controller number and colour.
TEST_F(RehearseScreenTest, TheLoadingPageLoadsTheSongThatTheHUDSings)
{
    SilentMicrophones(1);
    // The menus show the pointers, as the game's start leaves them.
    if (!tMain::Get().IsCursorEnabled())
        tMain::Get().RenableCursor();
    SingThroughTheLoadingPage(kSmall);
    EXPECT_EQ(tMain::Get().GetSing(), tScreenHUD::GetSing()) << "the game state's controller";
    EXPECT_FALSE(tMain::Get().IsCursorEnabled()) << "no pointer over the song";
    tScreenHUD::tScreenHUDDS* pDS = tScreenHUD::GetDataStore();
    const long Controller = tScreenControllerAssign::GetControllerNumber(0, 0);
    EXPECT_EQ(pDS->GetInteger(HUDVar::Con[0]), Controller);
    EXPECT_EQ(pDS->GetInteger(HUDVar::Cont, 1), Controller) << "slot 1's element";
    EXPECT_EQ(pDS->GetInteger(HUDVar::CCol, 1), int32_t(tScreenControllerAssign::GetControllerColour(0, 0)));
    EXPECT_EQ(pDS->GetInteger(HUDVar::Con[1]), 0) << "an empty slot has no controller";
    EXPECT_EQ(pDS->GetInteger(HUDVar::SUPo), 0) << "no fitness points in a song";
    SingUntil(5000);
    Pause();
    EXPECT_TRUE(tMain::Get().IsCursorEnabled()) << "the pause menu shows the pointers";
    Press("BtnBackToGame");
    ASSERT_EQ(Current(), "hud_classic");
    EXPECT_FALSE(tMain::Get().IsCursorEnabled());
    EndSong();
    EXPECT_EQ(tMain::Get().GetSing(), nullptr) << "the controller goes with the song";
    EXPECT_EQ(Reports(), std::vector<std::string>{});
}

// The options' audio lag, kept in the first player profile, starts the kit that far before the song's range, so that
// it hears the singers that much later: the second verse rehearsed, a take sung 100 ms late scores as the take sung
// on time does when the lag is 100 ms, and clearly otherwise when it is 0 (the kit hears a microphone a little after
// the song, so the take on time is not the one that scores best).
TEST_F(RehearseScreenTest, TheFirstProfilesLagMeetsATakeSungThatLate)
{
    HostAudio::WavAudio Take;
    std::string Error;
    ASSERT_TRUE(HostAudio::ReadWavFile(std::string(ZQ_SONG_TAKES) + "/TwinkleStar_onpitch.wav", Take, Error)) << Error;
    const tVerses* pVerses = Song(kTwinkle)->GetVerses();
    ASSERT_NE(pVerses, nullptr);
    ASSERT_GE(pVerses->GetNumVerses(), 2);
    const tVerses::tVerse& Second = pVerses->GetVerse(1);
    const struct
    {
        const char* what;
        long lateMs, lagMs;
    } Runs[] = {{"on time", 0, 0}, {"100 ms late, a lag of 100 ms", 100, 100}, {"100 ms late", 100, 0}};
    long Score[3] = {};
    tProfile* pFirst = GetSaveData()->GetProfile(tSaveSystem::PROFILE_PLAYER, 0);
    // The range starts at the verse's first page (its start in whole frames of the header's, to a few milliseconds); the
    // song's clock starts the lead-in before it, as the HUD opens.
    const unsigned long Range = static_cast<unsigned long>(Second.m_StartTime);
    ASSERT_GT(Range, tSingEd::LEAD_IN_MS) << "a verse after the song's start";
    const size_t From = static_cast<size_t>(Range - tSingEd::LEAD_IN_MS) * 48;
    ASSERT_LT(From, Take.samples.size());
    for (int r = 0; r < 3; ++r)
    {
        pFirst->SetLagValue(float(Runs[r].lagMs));
        // The take from the lead-in's start, late by the run's time, in the microphone as the song loads.
        std::vector<int16_t> Samples(static_cast<size_t>(Runs[r].lateMs * 48), 0);
        Samples.insert(Samples.end(), Take.samples.begin() + static_cast<std::ptrdiff_t>(From), Take.samples.end());
        const std::string Path = std::string(m_Root.Path()) + "/take.wav";
        ASSERT_TRUE(HostAudio::WriteWavFile(Path, Samples, HostAudio::kWavOutputRate));
        HostMicrophones::VirtualMicrophoneSpec Spec;
        Spec.source = HostMicrophones::SourceKind::WavFile;
        Spec.wavPath = Path;
        Spec.pacing = HostMicrophones::Pacing::PerFrame;
        Spec.samplesPerFrame = 48000 / 60;
        ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(0, Spec, &Error)) << Error;
        tMenuLib::Get().GoTo(tScreenMainMenu::SCREEN_NAME, 0, false);
        tMain::Get().SetSong(Song(kTwinkle));
        tSingServices& Sing = tSingServices::Get();
        Sing.RootGameMode = tSingServices::ROOTGAMEMODE_REHEARSE;
        Sing.RehearseStart = Range;
        Sing.RehearseEnd = static_cast<unsigned long>(Second.m_StartTime + Second.m_Length);
        ASSERT_TRUE(tScreenHUD::StartSong("/songs/TwinkleStar", 1, 1, 0, tTivrelBase::DIFFICULTY_MEDIUM))
            << Runs[r].what;
        ASSERT_NEAR(double(tScreenHUD::GetSing()->GetSongTime()), double(Range), 20.0) << "the verse's first page";
        Frame();
        ASSERT_EQ(Current(), "hud_classic");
        SingUntil(tScreenHUD::GetSing()->GetSongEnd() - 1000);
        Score[r] = tScreenHUD::m_BestScore[0];
        EndSong();
        HostMicrophones::DetachMicrophone(0);
    }
    pFirst->SetLagValue(0.0f);
    ASSERT_GT(Score[0], 0);
    // The kit's clock and microphones run on the test's virtual clock and frames, so every run scores the same.
    EXPECT_NEAR(double(Score[1]), double(Score[0]), 0.03 * double(Score[0])) << "the lag meets the lateness";
    EXPECT_GT(std::abs(double(Score[2] - Score[0])), 0.06 * double(Score[0])) << "without it the lateness shows";
    EXPECT_GT(std::abs(double(Score[2] - Score[1])), 0.05 * double(Score[1])) << "the lag changes the late take's";
}

// Another screen over the song (the message of a microphone pulled out) holds it with the replay of the pause,
// without the pause menu, until the HUD is back on top; then the song sings on from the replay.
TEST_F(RehearseScreenTest, AnotherScreenOverTheSongHoldsItWithAReplay)
{
    SilentMicrophones(1);
    SingThroughTheLoadingPage(kSmall);
    tSingEd* pSing = tScreenHUD::GetSing();
    SingUntil(7500);
    const unsigned long Before = pSing->GetGameTime();
    tScreenGameOptions::MicrophoneDisconnectedCallBack(1);
    Frames(2);
    ASSERT_EQ(Current(), "options");
    EXPECT_GE(pSing->GetPauseTime(), Before) << "scoring waits for the moment the message came";
    const unsigned long Held = pSing->GetGameTime();
    EXPECT_EQ(Held + tSingEd::REWIND_MS, pSing->GetPauseTime()) << "the replay starts 4 s before";
    Frames(60);
    EXPECT_EQ(pSing->GetGameTime(), Held) << "the song is held";
    EXPECT_FALSE(R::IsPaused()) << "no pause menu";
    tScreenGameOptions::MicrophoneConnectedCallBack(1);
    Frames(2);
    ASSERT_EQ(Current(), "hud_classic");
    Frames(30);
    EXPECT_GT(pSing->GetGameTime(), Held) << "the song sings on from the replay";
    EXPECT_LT(pSing->GetGameTime(), pSing->GetPauseTime());
    EndSong();
    tScreenGameOptions::ResetState();
}

// The pause menu's debug way out, a named function of the layout's: back to the song, which ends at once and hands
// over to the results.
TEST_F(RehearseScreenTest, TheDebugEarlyExitEndsTheSongFromThePauseMenu)
{
    SilentMicrophones(1);
    SingThroughTheLoadingPage(kSmall);
    tSingEd* pSing = tScreenHUD::GetSing();
    SingUntil(5000);
    Pause();
    tMLSelectFn* pFn = tMLSelectFn::Find("//menulib/main/Rehearse/DebugEarlyExit", false);
    ASSERT_NE(pFn, nullptr);
    pFn->Call(nullptr, nullptr, ACTION_MAINACTION, 0);
    pFn->DecRef();
    Frames(2);
    ASSERT_EQ(Current(), "hud_classic");
    Frames(2);
    EXPECT_TRUE(pSing->IsExit()) << "the song ends";
    for (int i = 0; i < 300 && Current() != "results"; ++i)
        Frame();
    EXPECT_EQ(Current(), "results");
    EndSong();
}

// ---- golden frames ----

TEST_F(RehearseScreenTest, TheRehearseFaceReadsWell)
{
    tMain::Get().SetRootGameMode(tMain::ROOTGAMEMODE_REHEARSE);
    tMenuLib::Get().GoTo(tScreenMainMenu::SCREEN_NAME, 0, false);
    Frame();
    R::SelectedSongFn(Song(kTwinkle));
    Frames(2);
    ASSERT_EQ(Current(), "rehearse");
    ChooseRow(2);
    ChooseRow(3);
    Settle();
    gxgolden::Compare("screens/rehearse_choice", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
}

TEST_F(RehearseScreenTest, ThePauseFaceShowsThePercentagesSoFar)
{
    HostMicrophones::VirtualMicrophoneSpec Spec;
    Spec.source = HostMicrophones::SourceKind::WavFile;
    Spec.wavPath = std::string(ZQ_SONG_TAKES) + "/TwinkleStar_onpitch.wav";
    Spec.pacing = HostMicrophones::Pacing::PerFrame;
    Spec.samplesPerFrame = 48000 / 60;
    std::string Error;
    ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(0, Spec, &Error)) << Error;
    SingOnTheHUD(kTwinkle);
    const tVerses* pVerses = Song(kTwinkle)->GetVerses();
    ASSERT_NE(pVerses, nullptr);
    ASSERT_GE(pVerses->GetNumVerses(), 3);
    // Paused a few seconds into the second verse.
    SingUntil(static_cast<unsigned long>(pVerses->GetVerse(1).m_StartTime) + 6000);
    Pause();
    const std::vector<tMLBaseControl*> List = Rows();
    ASSERT_GE(List.size(), 4u);
    // The on-pitch take sings the first verse well; the verse not started shows nothing.
    const std::string First = Text(Cell(List[1], 5));
    ASSERT_FALSE(First.empty());
    EXPECT_GE(std::stol(First), 50) << First;
    EXPECT_FALSE(Text(Cell(List[0], 5)).empty()) << "the song so far";
    EXPECT_FALSE(Text(Cell(List[2], 5)).empty()) << "the verse being sung";
    EXPECT_EQ(Text(Cell(List[3], 5)), "") << "a verse not started";
    Settle();
    gxgolden::Compare("screens/rehearse_pause", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
}
} // namespace
