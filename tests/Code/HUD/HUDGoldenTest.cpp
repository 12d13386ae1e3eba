// The HUD as drawn while a demo song is sung from its on-pitch take: the layout data/Screens/HUD_classic.xml with
// the HUD's pictures (data/GUI/hud.ast) and the demo font on the headless device, the sing controller and the kit on
// the virtual clock, the take in the first slot's microphone. The golden frame (a PNG of tests/fixtures/hud that has
// been looked at) shows the lyric line mid-wipe, the lead stave's bars grey behind the marker, the singer's marker
// with its trace, and the slot's score, rating and latest line rating.
#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Units.h"
#include "Code/Particles/ParticleSystem.h"
#include "Code/Sing/SingEd.h"
#include "Code/VoiceKit/SingServices.h"
#include "MenuLib/MLBuiltInFns.h"
#include "MenuLib/MLLayout.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MLXMLText.h"
#include "Platform/Host/WavReader.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQFont/ZQFont.h"
#include "Platform/OS/OSCache.h"
#include "ZQModel/ZQModel.h"
#include "ZQModel/ZQBinSort.h"
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/ZQLib/MenuLib/MLControlTestSupport.h"
#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/FreshProcessChecks.h"
#include "tests/support/GXGolden.h"
#include "voicekit/foundation/TickSource.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace singtest;

uint32_t singtest::tWorld::s_Now = 0;
std::vector<std::unique_ptr<tFakeStream>> singtest::tWorld::s_Streams;

namespace
{
std::string ReadFile(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream s;
    s << In.rdbuf();
    return s.str();
}

uint32_t VirtualTicks()
{
    return static_cast<uint32_t>(uint64_t(tWorld::s_Now) * (Tivrel::Foundation::kBusClock / 4u) / 1000u);
}

// The intervals (start and end in seconds, value) of a layer of an annotation file as the song tool writes it: one
// interval a line.
std::vector<std::array<double, 3>> Intervals(const std::string& Song, const std::string& Layer)
{
    std::vector<std::array<double, 3>> Out;
    const size_t From = Song.find("name=\"" + Layer + "\"");
    const size_t To = Song.find("</IntervalLayer>", From);
    for (size_t At = Song.find("<Interval ", From); At < To; At = Song.find("<Interval ", At + 1))
    {
        std::array<double, 3> v{};
        if (std::sscanf(Song.c_str() + At, "<Interval t1=\"%lf\" t2=\"%lf\" value=\"%lf\"", &v[0], &v[1], &v[2]) >= 2)
            Out.push_back(v);
    }
    return Out;
}

class HUDGolden : public tControlTest
{
  protected:
    void SetUp() override
    {
        tControlTest::SetUp();
        ASSERT_TRUE(zq2dtest::StartScreen());
        tMenuLib::Get().Initialise(nullptr, false);
        MLLayout_Install();
        tMLXML::SetLoadPollFn(nullptr, nullptr);
        tMLXML::SetLoadPercentWindow(0, 100);
        tMLBaseControl::ResetFrameClock();
        for (const char* File : {"Screens/common.xml", "Screens/HUD_classic.xml", "GUI/hud.ast", "Corvane/def_font.fnt",
                                 "Corvane/def_font.ast"})
        {
            const std::string Bytes = ReadFile(std::string(KARAOKE_DATA) + "/" + File);
            ASSERT_FALSE(Bytes.empty()) << File;
            m_Root.Write(File, Bytes);
        }
        ASSERT_NO_FATAL_FAILURE(WriteDemoSong("TwinkleStar"));
        MLBuiltIn_CreateFunctions();
        tWIIBitmap::Initialise();
        ZQFont_Initialise(2048);
        tMLStyle::SetNumFonts(2, 1);
        ASSERT_TRUE(tMLStyle::LoadFont(0, 0, "Corvane/def_font", 1.0f, 1.0f, 0.0f));
        ASSERT_TRUE(tMLStyle::LoadFont(1, 0, "Corvane/def_font", 1.5f, 1.5f, 0.0f));
        tZQAsset::FlushFinaliseList();
        tMLScreen::SetScreenSize(640, 480, 1.0f, 1.0f);
        tMenuLib::Get().SetAllowedUserMask(0, 1);
        tMenuLib::Get().SetCurrentUser(0, 0);

        tSingServices::Reset();
        tScreenHUD::InitialisePreLoad();
        tScreenHUD::ResetServices();
        tScreenHUD::Services().PlaySound = [](const char*, bool) -> tSoundEntity* { return nullptr; };
        tScreenHUD::Services().Unlock = [](long) {};
        // The player setup's colour of the first slot, red, which the singer's marker and sparks take.
        tScreenHUD::Services().SlotColour = [](long) { return 0xE03030FFul; };
        tZQAssetPool::CreateGroup("//MenuLib/Main", true);
        m_pScreen = tMLScreen::Find("HUD_classic", true);
        ASSERT_NE(m_pScreen, nullptr);
        m_Owned.push_back(m_pScreen);
        m_pScreen->Load(false);
        ASSERT_NE(m_pScreen->GetRoot(), nullptr);
        tZQAssetPool::SetGroup(m_pGroup);
        tScreenHUD::InitialisePostLoad();
        ASSERT_EQ(tScreenHUD::GetScreen(), m_pScreen);
        m_Saved = {tMLScreen::m_sScreenX, tMLScreen::m_sScreenY, tMLScreen::m_sScreenW, tMLScreen::m_sScreenH};
        tMLScreen::m_sScreenX = 0;
        tMLScreen::m_sScreenY = 0;
        tMLScreen::m_sScreenW = 640;
        tMLScreen::m_sScreenH = 480;

        StartKit();
        tWorld::s_Now = 1000;
        tWorld::s_Streams.clear();
        static const tSingEd::tHooks kHooks = {tWorld::Now, tWorld::Open, tWorld::NoBitmap, tWorld::NotPaused,
                                               tWorld::Held};
        tSingEd::SetHooks(&kHooks);
        ASSERT_NO_FATAL_FAILURE(AttachTake("TwinkleStar"));
        Tivrel::Foundation::SetTickSource(VirtualTicks);
    }
    // The demo song's annotations as the song "/songs/take".
    void WriteDemoSong(const std::string& Name)
    {
        const std::string Song = ReadFile(std::string(KARAOKE_DATA) + "/Songs/" + Name + "_lead_backing.trla");
        ASSERT_FALSE(Song.empty()) << Name;
        m_Root.Write("songs/take_lead_backing.trla", Song);
    }
    // The demo song's on-pitch take in the first slot's microphone.
    void AttachTake(const std::string& Name)
    {
        HostMicrophones::VirtualMicrophoneSpec Spec;
        Spec.source = HostMicrophones::SourceKind::WavFile;
        Spec.wavPath = std::string(ZQ_SONG_TAKES) + "/" + Name + "_onpitch.wav";
        Spec.pacing = HostMicrophones::Pacing::PerFrame;
        Spec.samplesPerFrame = 48000 / 60;
        std::string Error;
        ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(0, Spec, &Error)) << Error;
    }
    // A singer of the song "/songs/take" in the first slot's microphone: a tone on each note's pitch at 0.9 of full
    // scale, loud enough to count as singing (the takes are not), who takes a breath before each new line, letting
    // go of the line's last note in its last 150 ms.
    void AttachSinger(const std::string& Name)
    {
        const std::string Song = ReadFile(std::string(KARAOKE_DATA) + "/Songs/" + Name + "_lead_backing.trla");
        const auto Notes = Intervals(Song, "notes"), Pages = Intervals(Song, "pages");
        ASSERT_FALSE(Notes.empty() || Pages.empty()) << Name;
        std::vector<int16_t> Voice(static_cast<size_t>((Notes.back()[1] + 1.0) * 48000.0), 0);
        double Phase = 0.0;
        for (const auto& Note : Notes)
        {
            const bool LineEnd = std::any_of(Pages.begin(), Pages.end(),
                                             [&](const std::array<double, 3>& Page) { return Page[1] == Note[1]; });
            const double Hz = 440.0 * std::pow(2.0, (Note[2] - 69.0) / 12.0);
            const size_t Start = size_t(Note[0] * 48000.0);
            const size_t End = size_t((Note[1] - (LineEnd ? 0.15 : 0.0)) * 48000.0);
            for (size_t i = Start; i < End && i < Voice.size(); ++i, Phase += 2.0 * M_PI * Hz / 48000.0)
                Voice[i] = static_cast<int16_t>(0.9 * 32767.0 * std::sin(Phase));
        }
        const std::string VoicePath = m_Root.Path() + "/voice.wav";
        ASSERT_TRUE(HostAudio::WriteWavFile(VoicePath, Voice, 48000));
        HostMicrophones::VirtualMicrophoneSpec Spec;
        Spec.source = HostMicrophones::SourceKind::WavFile;
        Spec.wavPath = VoicePath;
        Spec.pacing = HostMicrophones::Pacing::PerFrame;
        Spec.samplesPerFrame = 48000 / 60;
        std::string Error;
        ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(0, Spec, &Error)) << Error;
    }
    // The demo song sung by the singer in the first slot, on the HUD opened for it.
    void SingOnTheHUD(tSingEd& rSing, const std::string& Name)
    {
        ASSERT_NO_FATAL_FAILURE(WriteDemoSong(Name));
        ASSERT_NO_FATAL_FAILURE(AttachSinger(Name));
        tSingServices::Get().Active[0] = true;
        ASSERT_TRUE(rSing.Load("/songs/take", 0, 0));
        ASSERT_NO_FATAL_FAILURE(OpenTheHUDFor(rSing));
    }
    // The HUD opened on a loaded song, as the loading page hands it over.
    void OpenTheHUDFor(tSingEd& rSing)
    {
        tScreenHUD::SetSing(&rSing);
        tScreenHUD::Open();
        tMenuLib::Get().DoGoTo();
        ASSERT_TRUE(tScreenHUD::IsSingInitialised());
    }
    void TearDown() override
    {
        Tivrel::Foundation::SetTickSource(nullptr);
        HostMicrophones::DetachMicrophone(0);
        tSingEd::SetHooks(nullptr);
        tScreenHUD::SetSing(nullptr);
        tScreenHUD::ResetServices();
        tSingServices::Reset();
        tMLScreen::m_sScreenX = m_Saved[0];
        tMLScreen::m_sScreenY = m_Saved[1];
        tMLScreen::m_sScreenW = m_Saved[2];
        tMLScreen::m_sScreenH = m_Saved[3];
        tMLScreen::ResetClassState();
        tMLXML::ReleaseCache();
        tMLXML::tDefine::ReleaseAll();
        tMenuLib::Get().Reset();
        tMLHistory::Get().Forget(tMLHistory::Get().GetCurrentScreen());
        tMLHistory::Clear();
        if (m_pScreen != nullptr)
            m_pScreen->SetRoot(nullptr);
        ReleaseControls();
        tControlTest::TearDown();
        tMLBaseControl::SetClipZone(nullptr);
        zq2dtest::StopScreen();
        tMLStyle::SetNumFonts(0, 0);
    }
    // A frame of the game at 60 a second: the clock, the microphones and the movie move on, the menus update (the
    // HUD's frame handlers run the song); drawn, over a cleared frame.
    void Frame(tSingEd& rSing, bool Draw)
    {
        const uint32_t Ms = (m_Frames + 1) * 1000 / 60 - m_Frames * 1000 / 60;
        ++m_Frames;
        tWorld::s_Now += Ms;
        g_MenuTestTime += Ms;
        if (tWorld::Movie() != nullptr)
            tWorld::Movie()->m_Time = static_cast<uint32_t>(rSing.GetGameTime() + Ms);
        HostMicrophones::AdvanceFrame();
        tMenuLib::Get().Update(float(Ms));
        if (!Draw)
        {
            // The drawing pass's handler without the drawing, which costs most.
            tScreenHUD::ScreenHUDUpdate(m_pScreen, 0, nullptr, nullptr);
            return;
        }
        tZQ2DBox All;
        ZQ2D_GetScreenRect(&All);
        ZQ2D_ClearRegion(&All, 0x101830FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
        tMenuLib::Get().DoRender(false, 0, false);
    }

    tTempDataRoot m_Root;
    tMLScreen* m_pScreen = nullptr;
    std::array<short, 4> m_Saved{};
    uint32_t m_Frames = 0;
};

// The layout's animations: a rating makes the slot's rating controls start their animation again (its copy of the
// row, not another slot's), and the gold animation starts once per gold note and is made ready again once it has
// finished and the player's note has changed.
void CheckAnimations()
{
    auto Control = [](const char* pName)
    {
        tMLBaseControl* p = tMLBaseControl::Find((std::string(tScreenHUD::SCREEN_NAME) + "/" + pName).c_str(), false);
        if (p != nullptr)
            p->DecRef();
        return p;
    };
    tMLBaseControl* pPerfect = Control("Perfect");
    tMLBaseControl* pMiss = Control("Miss");
    tMLBaseControl* pOtherSlot = Control("Perfect[1:1]");
    ASSERT_TRUE(pPerfect != nullptr && pMiss != nullptr && pOtherSlot != nullptr);
    for (tMLBaseControl* p : {pPerfect, pMiss, pOtherSlot})
        p->SetCheckedTransition(255, true);
    tScreenHUD::Score(0, tGestureSet::RATING_GOOD, 10, 1000, 0);
    EXPECT_EQ(pPerfect->GetCheckedTransition(), 0);
    EXPECT_FALSE(pPerfect->GetChecked());
    EXPECT_EQ(pMiss->GetCheckedTransition(), 0);
    EXPECT_EQ(pOtherSlot->GetCheckedTransition(), 255) << "slot 1's row is left alone";
    EXPECT_EQ(tScreenHUD::m_PerfectGoodOk[0], tGestureSet::RATING_GOOD);

    tMLBaseControl* pGold = Control("gold_multi_01");
    ASSERT_NE(pGold, nullptr);
    tMLDS* pDS = tScreenHUD::GetDataStore();
    tTivrelBase::tSungData Sung{};
    struct
    {
        float EndTime;
        bool OnGold, Finished;
        long GoldLead;
        int Transition;
    } const Steps[] = {
        {2.0f, true, false, 1, 0},    // a gold note starts the animation
        {2.0f, true, true, 1, 255},   // the same note: nothing more, even once the animation is over
        {3.0f, false, true, 0, 0},    // the next note: the finished animation is made ready again
        {4.0f, true, false, 1, 0},    // the next gold note starts it again
        {5.0f, false, false, 1, 100}, // still playing: left as it is
    };
    pDS->SetInteger(HUDVar::GldL, 0);
    for (const auto& s : Steps)
    {
        Sung.fEndTime = s.EndTime;
        Sung.bOnGoldNote = s.OnGold;
        pGold->SetCheckedTransition(s.Finished ? 255 : (s.Transition == 100 ? 100 : 0), false);
        tScreenHUD::RenderGoldMultiplier(0, 0, Sung);
        EXPECT_EQ(pDS->GetInteger(HUDVar::GldL), s.GoldLead) << s.EndTime;
        EXPECT_EQ(pGold->GetCheckedTransition(), s.Transition) << s.EndTime;
    }
    EXPECT_EQ(pDS->GetInteger(HUDVar::GldB), 0) << "the backing stave's stays";
}

// The HUD as the program's first song shows it. The layout is read once, by start-up; read again by a later case, the
// styles it finds already defined are redefined, and a redefined style without a picture has no default width, so
// the slots' table shares its columns otherwise: the case runs in a fresh child process, whatever an earlier case
// read. The child sets the HUD up itself; the parent, which only waits for it, sets nothing up, so that the cases
// after it find the program as if it had not run (the HUD finds its controls once, in the first layout it is given).
class HUDGoldenFirstSong : public HUDGolden
{
  protected:
    static bool InTheChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }
    void SetUp() override
    {
        if (InTheChild())
            HUDGolden::SetUp();
    }
    void TearDown() override
    {
        if (InTheChild())
            HUDGolden::TearDown();
    }
};

TEST_F(HUDGoldenFirstSong, TheHUDWhileTheTakeIsSungAndItsAnimations)
{
    auto FirstSong = [&]
    {
        tSingServices::Get().Active[0] = true;
        tSingEd Sing(tTivrelBase::DIFFICULTY_HARD);
        ASSERT_TRUE(Sing.Load("/songs/take", 0, 0));
        ASSERT_NO_FATAL_FAILURE(OpenTheHUDFor(Sing));
        ASSERT_NE(tScreenHUD::GetSing(), nullptr) << "the layout's staves have usable widths";
        // Sung on until the second lyric page has been rated, then drawn every frame (the wipe measures each syllable
        // as it is drawn) until the singer is heard a second and a half into the third page.
        while (tScreenHUD::m_MovesDone[0] < 2 && m_Frames < 60 * 60)
            Frame(Sing, false);
        ASSERT_GE(tScreenHUD::m_MovesDone[0], 2);
        auto IntoPage = [&]
        {
            const tTivrelBase::Lyrics L = Sing.GetTivrelMgr()->GetLyrics(0);
            const unsigned long Start = L.currentPageIter.IsNull() ? 0 : Tivrel_Ms(L.currentPageIter.GetStartTime());
            return long(Sing.GetGameTime()) - long(Start);
        };
        // Captured once the singer has been heard for six frames in a row, a second and a half into a page.
        const unsigned long Page = Sing.GetTivrelMgr()->GetCurrentPageTime(0);
        int Heard = 0;
        do
        {
            Frame(Sing, true);
            Heard = Sing.GetPlayerVocalData(0)->bIsSinging ? Heard + 1 : 0;
        } while ((Sing.GetTivrelMgr()->GetCurrentPageTime(0) == Page || IntoPage() < 1500 || Heard < 6) &&
                 m_Frames < 60 * 90);
        ASSERT_TRUE(Sing.GetPlayerVocalData(0)->bIsSinging);
        EXPECT_GT(tScreenHUD::GetRating(0), 0);
        gxgolden::Compare("hud/hud_sung_take", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
        CheckAnimations();
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunCaseAndExit(FirstSong), ::testing::ExitedWithCode(0), "");
}

// A song sung again: the singer reaches the song's first golden note (ending at 21.875 s), which starts the gold
// animation, and quits; the HUD is opened for the same song again, the animation over by then. The notes before the
// golden one make it ready, and the golden note starts it again, as every golden note of a song does.
TEST_F(HUDGolden, TheFirstGoldenNoteStartsTheGoldAnimationAgainWhenTheSongIsSungAgain)
{
    tMLBaseControl* pGold =
        tMLBaseControl::Find((std::string(tScreenHUD::SCREEN_NAME) + "/gold_multi_01").c_str(), false);
    ASSERT_NE(pGold, nullptr);
    pGold->DecRef();
    tMLDS* pDS = tScreenHUD::GetDataStore();
    tTivrelBase::tSungData Before{}, Golden{};
    Before.fEndTime = 20.625f;
    Golden.fEndTime = 21.875f;
    Golden.bOnGoldNote = true;
    for (const char* pWhich : {"first time", "sung again"})
    {
        tScreenHUD::Open();
        tMenuLib::Get().DoGoTo();
        pGold->SetCheckedTransition(255, false); // the last animation is over
        tScreenHUD::RenderGoldMultiplier(0, 0, Before);
        EXPECT_EQ(pDS->GetInteger(HUDVar::GldL), 0) << pWhich;
        EXPECT_EQ(pGold->GetCheckedTransition(), 0) << pWhich << ": made ready";
        tScreenHUD::RenderGoldMultiplier(0, 0, Golden);
        EXPECT_EQ(pDS->GetInteger(HUDVar::GldL), 1) << pWhich << ": started by the golden note";
    }
}

// A song whose first lyric page starts well after the song (Amazing Grace's, at 3.714 s, after two bars of
// introduction): the stave's passed area and the singer's marker move from the page's start, in step with the lyric
// wipe and the voice, not from the song's start. The golden frame (looked at) is taken mid-page, the wipe inside
// "sweet" and the grey passed area and the singer's marker on the note of "sweet", where the voice is.
TEST_F(HUDGolden, TheStavesKeepInStepWithTheWordsOnAFirstPageThatStartsLate)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_HARD);
    ASSERT_NO_FATAL_FAILURE(SingOnTheHUD(Sing, "AmazingGrace"));
    auto PageStart = [&]
    {
        const tTivrelBase::Lyrics L = Sing.GetTivrelMgr()->GetLyrics(0);
        return L.currentPageIter.IsNull() ? 0ul : Tivrel_Ms(L.currentPageIter.GetStartTime());
    };
    ASSERT_EQ(PageStart(), 3714ul) << "the first page starts late";
    // "sweet" is sung from 10.714 s to 12.143 s; a frame a third of a second into it, once the singer is heard. The
    // page is drawn from its start on: the wipe moves on as its syllables are drawn.
    while (Sing.GetGameTime() < 3500 && m_Frames < 60 * 30)
        Frame(Sing, false);
    int Heard = 0;
    do
    {
        Frame(Sing, true);
        Heard = Sing.GetPlayerVocalData(0)->bIsSinging ? Heard + 1 : 0;
    } while ((Sing.GetGameTime() < 11050 || Heard < 6) && m_Frames < 60 * 30);
    ASSERT_TRUE(Sing.GetPlayerVocalData(0)->bIsSinging);
    ASSERT_EQ(PageStart(), 3714ul) << "still the first page";
    gxgolden::Compare("hud/hud_late_first_page", zq2dtest::Capture(0, 128, 640, 352), 640, 352);
}

// Golden notes that end a line, sung by the singer who breathes before each line. Amazing Grace's second line ends
// on two golden notes ("me" and its held end): the first runs into the second, the second into the breath before
// the next line, so the singer is no longer heard when the next note starts. Each golden note sung through its end
// counts once, on its own page, and the HUD's count (what the results and the profiles get) holds both.
TEST_F(HUDGolden, GoldenNotesSungThroughTheirEndAtALinesEndAreCounted)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_HARD);
    ASSERT_NO_FATAL_FAILURE(SingOnTheHUD(Sing, "AmazingGrace"));
    while (tScreenHUD::m_MovesDone[0] < 1 && m_Frames < 60 * 60)
        Frame(Sing, false);
    ASSERT_EQ(tScreenHUD::m_MovesDone[0], 1);
    EXPECT_EQ(tScreenHUD::m_NumGolds[0], 0) << "the first page has no golden note";
    while (tScreenHUD::m_MovesDone[0] < 2 && m_Frames < 60 * 60)
        Frame(Sing, false);
    ASSERT_EQ(tScreenHUD::m_MovesDone[0], 2);
    EXPECT_EQ(tScreenHUD::m_NumGolds[0], 2) << "the second page's two golden notes";
}

// A song of two parts (Are You Sleeping, a round: the backing part enters two bars after the lead) shows both staves,
// each part's bars on its own stave: the lead's golden notes ("ding, dang, dong", the end of its first round, the
// song's lowest notes) at the foot of the lead stave, and the backing part's "ding, dang, dong" two bars later at the
// foot of the backing stave, not on the strip between the staves or on the lead stave. The golden frame (looked at)
// is taken on the backing's "ding, dang, dong". The singer of the lead is not heard in this fixture once a second
// slot is open, so no marker shows: the bars are what is looked at.
TEST_F(HUDGolden, EachPartsBarsAndGoldenNotesStayOnTheirOwnStave)
{
    // The player setup's choice: the second slot sings the backing part (silent here).
    tSingServices::Get().Active[1] = true;
    tSingServices::Get().Backing[1] = true;
    tSingEd Sing(tTivrelBase::DIFFICULTY_HARD);
    ASSERT_NO_FATAL_FAILURE(SingOnTheHUD(Sing, "AreYouSleeping"));
    tMLBaseControl* pStaves[2] = {
        tMLBaseControl::Find((std::string(tScreenHUD::SCREEN_NAME) + "/stave_lead").c_str(), false),
        tMLBaseControl::Find((std::string(tScreenHUD::SCREEN_NAME) + "/stave_backing").c_str(), false)};
    for (tMLBaseControl* p : pStaves)
    {
        ASSERT_NE(p, nullptr);
        p->DecRef();
    }
    // Every bar of each part lies inside its own stave; the lead's page holds the golden notes given.
    auto CheckBars = [&](unsigned long Time, int LeadGolden)
    {
        while (Sing.GetGameTime() < Time - 500 && m_Frames < 60 * 40)
            Frame(Sing, false);
        while (Sing.GetGameTime() < Time && m_Frames < 60 * 40)
            Frame(Sing, true);
        ASSERT_GE(Sing.GetGameTime(), Time);
        for (int Part = 0; Part < 2; ++Part)
        {
            const float Top = pStaves[Part]->GetScreenY(), Bottom = Top + pStaves[Part]->GetCurrentHeight();
            const auto& Bars = Sing.GetSongGraphBase()->GetBars(static_cast<unsigned char>(Part));
            int Notes = 0, Golden = 0;
            for (const tSongGraphBase::tGraphData& Bar : Bars)
                if (Bar.bIsNote)
                {
                    ++Notes;
                    Golden += Bar.bIsGoldNote ? 1 : 0;
                    EXPECT_GE(Bar.vecCoords[0].Y, Top) << Time << " ms, part " << Part << ", " << Bar.cSyllable;
                    EXPECT_LE(Bar.vecCoords[0].Y, Bottom) << Time << " ms, part " << Part << ", " << Bar.cSyllable;
                }
            EXPECT_GT(Notes, 0) << Time << " ms, part " << Part;
            EXPECT_EQ(Golden, Part == 0 ? LeadGolden : 0) << Time << " ms, part " << Part;
        }
    };
    ASSERT_NO_FATAL_FAILURE(CheckBars(18700, 6));
    ASSERT_NO_FATAL_FAILURE(CheckBars(23500, 0));
    gxgolden::Compare("hud/hud_two_parts_golden_notes", zq2dtest::Capture(0, 144, 640, 256), 640, 256);
}

// A lyric page wider than the line's widths hold (songs are the users' data): two syllables of 950 "W", together
// far wider in the lyric font than 32767 pixels. The highlight grows through the first syllable, reaches the widest
// line in the second and stays there, drawn clipped to the screen: never a width that wrapped round.
TEST_F(HUDGolden, ALyricPageWiderThanALineHoldsIsHighlightedClipped)
{
    const std::string W(950, 'W');
    m_Root.Write("songs/wide_lead_backing.trla",
                 "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<AnnotationFile version=\"2.0\">\n"
                 "<IntervalLayer datatype=\"UINT8\" name=\"notes\">\n"
                 "<Interval t1=\"1.0\" t2=\"2.5\" value=\"60\" />\n<Interval t1=\"3.0\" t2=\"4.5\" value=\"62\" />\n"
                 "</IntervalLayer>\n<IntervalLayer datatype=\"STRING\" name=\"lyrics\">\n"
                 "<Interval t1=\"1.0\" t2=\"2.5\" value=\"" +
                     W + "\" />\n<Interval t1=\"3.0\" t2=\"4.5\" value=\"" + W +
                     "\" />\n"
                     "</IntervalLayer>\n<IntervalLayer datatype=\"STRING\" name=\"pages\">\n"
                     "<Interval t1=\"0\" t2=\"6\" value=\"\" />\n</IntervalLayer>\n</AnnotationFile>\n");
    tSingServices::Get().Active[0] = true;
    tSingEd Sing(tTivrelBase::DIFFICULTY_EASY);
    ASSERT_TRUE(Sing.Load("/songs/wide", 0, 0));
    ASSERT_NO_FATAL_FAILURE(OpenTheHUDFor(Sing));
    tMLBaseControl* pFront =
        tMLBaseControl::Find((std::string(tScreenHUD::SCREEN_NAME) + "/front_lyrics_current_lead").c_str(), false);
    ASSERT_NE(pFront, nullptr);
    pFront->DecRef();
    const tMLStyle* pStyle = pFront->GetStyle();
    ASSERT_NE(pStyle, nullptr);
    const float Syllable =
        ZQFont_GetWidth(pStyle->GetZQFontStyle(pStyle->GetFontSizeState(), 0, 0xFFFFFFFF, 0.0f), W.c_str(), nullptr);
    ASSERT_GT(2.0f * Syllable, 32767.0f) << "the page is wider than a line holds";
    ASSERT_LT(Syllable, 32767.0f);
    // Drawn mid-way through each syllable, and after the second has ended, where the line would be wider than a short
    // holds.
    const struct
    {
        unsigned long At;
        long Lowest, Highest;
    } Steps[] = {
        {1750, long(0.4f * Syllable), long(0.6f * Syllable)},
        {3750, long(1.4f * Syllable), long(1.6f * Syllable)},
        {5000, 32767, 32767},
    };
    for (const auto& Step : Steps)
    {
        while (Sing.GetGameTime() < Step.At && m_Frames < 60 * 10)
            Frame(Sing, false);
        Frame(Sing, true);
        EXPECT_GE(pFront->GetCurrentWidth(), Step.Lowest) << Step.At;
        EXPECT_LE(pFront->GetCurrentWidth(), Step.Highest) << Step.At;
    }
}

// The singer's sparks, with the demo's effects and pictures in the data root. Each drawn frame in which the singer
// is on a note triggers the normal burst at the marker: a block released there comes out of the first emitter in the
// slot's colour at the marker's point, and it is moved once in its first frame although both staves (lead and
// backing) are drawn. Once the slot has sung three perfect lines in a row the multiplier's burst comes instead.
// The golden frame (looked at) shows the multiplier's ring and stars in flight behind the marker.
TEST_F(HUDGolden, TheSingerSparksAtTheMarkerOnItsNotes)
{
    using ParticleSystem::tEmitter;
    using ParticleSystem::tParticle;
    for (const char* File : {tSingEd::NORMAL_PARTICLE_FILE, tSingEd::MULTIPLIER_PARTICLE_FILE, "GUI/particles.ast"})
    {
        const std::string Bytes = ReadFile(std::string(KARAOKE_DATA) + "/" + File);
        ASSERT_FALSE(Bytes.empty()) << File;
        m_Root.Write(File, Bytes);
    }
    ParticleSystem::SeedRandom(1);
    tSingServices::Get().Active[0] = true;
    tSingEd Sing(tTivrelBase::DIFFICULTY_HARD);
    ASSERT_TRUE(Sing.Load("/songs/take", 0, 0));
    ParticleSystem::tParticleEffect* pNormal = Sing.GetNormalParticleFx();
    ParticleSystem::tParticleEffect* pChain = Sing.GetMultiplierParticleFx();
    ASSERT_TRUE(pNormal != nullptr && pChain != nullptr);
    tEmitter* pSparks = pNormal->GetEmitter(0);
    tEmitter* pRing = pChain->GetEmitter(0);
    ASSERT_TRUE(pSparks != nullptr && pRing != nullptr);
    ASSERT_NE(pSparks->m_pParticleBitmap, nullptr) << "the pictures are loaded with the effects";
    ASSERT_NO_FATAL_FAILURE(OpenTheHUDFor(Sing));
    ASSERT_NE(tScreenHUD::GetSing(), nullptr);
    ASSERT_EQ(tScreenHUD::GetDataStore()->GetInteger(HUDVar::DiBa), 1) << "the backing stave is drawn too";
    tMLBaseControl* pDead =
        tMLBaseControl::Find((std::string(tScreenHUD::SCREEN_NAME) + "/dead_area_lead").c_str(), false);
    ASSERT_NE(pDead, nullptr);
    pDead->DecRef();
    const unsigned long SlotRGB = tScreenHUD::Services().SlotColour(0) & 0xFFFFFF00ul;

    // Sung undrawn into the second page, until the singer is on a note.
    while ((tScreenHUD::m_MovesDone[0] < 1 || !Sing.GetPlayerVocalData(0)->bOnNote) && m_Frames < 60 * 60)
        Frame(Sing, false);
    ASSERT_TRUE(Sing.GetPlayerVocalData(0)->bOnNote);

    // The blocks an emitter released in the frame just drawn: its particles with their whole lifetime.
    auto Fresh = [](const tEmitter* pEmitter)
    {
        std::vector<const tParticle*> Out;
        for (unsigned long i = 0; i < pEmitter->GetMaxParticles(); ++i)
            if (pEmitter->GetParticle(i)->nLifeTime == pEmitter->m_nDeathTime)
                Out.push_back(pEmitter->GetParticle(i));
        return Out;
    };
    // Draws frames until `Want` releases of `pExpected` at the marker have been seen; none of `pOther`.
    auto SingAndCheck = [&](tEmitter* pExpected, tEmitter* pOther, bool Multiplier, int Want)
    {
        int Releases = 0;
        std::vector<unsigned long> Tracked; // indices of the last release, checked a frame later
        for (int Drawn = 0; Releases < Want && Drawn < 60 * 20; ++Drawn)
        {
            // The run of perfect lines the slot has sung, whatever the take's lines are rated.
            tScreenHUD::m_PerfectsInARow[0] = Multiplier ? 3 : 0;
            Frame(Sing, true);
            for (unsigned long i : Tracked)
                EXPECT_EQ(pExpected->GetParticle(i)->nLifeTime, pExpected->m_nDeathTime - FrameDeltaMilli())
                    << "moved once in its first frame";
            Tracked.clear();
            EXPECT_TRUE(Fresh(pOther).empty()) << "the other burst is not triggered";
            const tTivrelBase::tSungData& Sung = *Sing.GetPlayerVocalData(0);
            const std::vector<const tParticle*> Released = Fresh(pExpected);
            if (Released.empty())
                continue;
            EXPECT_TRUE(Sung.bOnNote);
            EXPECT_EQ(Released.size() % pExpected->GetReleaseAmount(), 0u);
            const float X = float(pDead->GetScreenX() + pDead->GetCurrentWidth());
            for (const tParticle* p : Released)
            {
                EXPECT_FLOAT_EQ(p->vec3Position.X, X + pExpected->m_vecOffset.X);
                EXPECT_FLOAT_EQ(p->vec3Position.Y, Sung.fNewPosY + pExpected->m_vecOffset.Y);
                EXPECT_EQ(p->colour & 0xFFFFFF00ul, SlotRGB) << std::hex << p->colour;
                Tracked.push_back(static_cast<unsigned long>(p - pExpected->GetParticle(0)));
            }
            ++Releases;
        }
        EXPECT_EQ(Releases, Want);
    };
    SingAndCheck(pSparks, pRing, false, 3);
    SingAndCheck(pRing, pSparks, true, 2);
    // A few frames on, once the singer is heard again: the multiplier's burst in flight behind the marker.
    for (int i = 0; i < 60 && (i < 4 || !Sing.GetPlayerVocalData(0)->bIsSinging); ++i)
        Frame(Sing, true);
    ASSERT_TRUE(Sing.GetPlayerVocalData(0)->bIsSinging);
    EXPECT_GT(pRing->GetParticleAmount(), 0u);
    // The staves and lyrics only: the score panel above them keeps animation state from any test run before.
    gxgolden::Compare("hud/hud_sparks", zq2dtest::Capture(0, 128, 640, 352), 640, 352);
}

// The song's end: the last page is rated as the controller stops, which raises the score at once, and the HUD goes
// on through the controller's fade-out, easing the shown score up to it, before it hands over to the results, which
// count up to the shown score: the results show what the HUD showed last, and that is the whole score.
struct tAtResults
{
    int Calls = 0;
    float Shown = -1.0f, Score = -1.0f;
    bool Playing = true;
};
// A movie whose every frame is a picture of one colour: opaque or not as the test says (and as the frame says of
// itself), written into the bitmap the controller gives it.
class tFramedStream : public tFakeStream
{
  public:
    using tFakeStream::tFakeStream;
    inline static uint8_t s_Alpha = 0xFF;
    void* GetNextFrame(tZQBitmap* pBitmap) override
    {
        auto* pImage = pBitmap != nullptr ? static_cast<uint8_t*>(static_cast<tWIIBitmap*>(pBitmap)->GetImageData())
                                          : nullptr;
        if (pImage == nullptr)
            return nullptr;
        // Tiles of 4 x 4 texels: 32 bytes of alpha and red pairs, then 32 of green and blue.
        const int Bytes = pBitmap->GetWidth() * pBitmap->GetHeight() * 4;
        for (int i = 0; i < Bytes; i += 64)
            for (int t = 0; t < 16; ++t)
            {
                pImage[i + 2 * t] = s_Alpha, pImage[i + 2 * t + 1] = 0x80;
                pImage[i + 32 + 2 * t] = 0x40, pImage[i + 33 + 2 * t] = 0xC0;
            }
        DCFlushRangeNoSync(pImage, static_cast<uint32_t>(Bytes));
        return pImage;
    }
    bool FrameOpaque() const override { return s_Alpha == 0xFF; }
    static tZQFMV::tStream* Open(const char*, unsigned long Seek, float)
    {
        tWorld::s_Streams.push_back(std::make_unique<tFramedStream>(Seek));
        return tWorld::s_Streams.back().get();
    }
};

// The 3D scene under the HUD: each time it is drawn, whole ('W') or within rows ('P', a clip zone set).
class tCountedScene : public tZQSortBinAPI
{
  public:
    std::string m_Drawn;
    void ProcessSortBin(void*, long) override
    {
        const tZQ2DBox* pClip = ZQ2D_GetClipZone();
        tZQ2DBox All;
        ZQ2D_GetScreenRect(&All);
        m_Drawn += pClip->TopLeft.Y == All.TopLeft.Y && pClip->BotRight.Y == All.BotRight.Y ? 'W' : 'P';
    }
    long GetHighOrderSort(void*, int16_t& rHigh) override
    {
        rHigh = 0;
        return 0;
    }
};

// With edge smoothing, the song's movie spares the second pass the 3D scene under it (drawn only in the rows above
// and below it) once it covers them: playing, faded in to full alpha, a frame in its bitmap without a translucent
// texel; and from the frame after, while it goes on so, the first pass too. Fading in, a translucent frame or none
// yet, the scene is drawn whole in both passes; a song stopped or started again is drawn whole from its first
// frame.
TEST_F(HUDGolden, TheMovieHidesTheSceneUnderItOnlyOnceFadedInWithAnOpaqueFrame)
{
    static const tSingEd::tHooks kHooks = {tWorld::Now, tFramedStream::Open, tWorld::Picture, tWorld::NotPaused,
                                           tWorld::Held};
    tSingEd::SetHooks(&kHooks);
    tFramedStream::s_Alpha = 0xFF;
    tSingServices::Get().Active[0] = true;
    tSingEd Sing(tTivrelBase::DIFFICULTY_HARD);
    ASSERT_TRUE(Sing.Load("/songs/take", 0, 0));
    // The movie's bitmap made, as the loading page waits for it.
    ASSERT_TRUE(Sing.IsLoaded());
    ASSERT_NO_FATAL_FAILURE(OpenTheHUDFor(Sing));
    tZQBinSort::InitSort(tZQModel::tMesh::GetNumSortBins(), 256, 64);
    tCountedScene Scene;
    // A frame drawn as the game draws it, both passes: how the scene was drawn in it.
    auto Drawn = [&]
    {
        Frame(Sing, false);
        Scene.m_Drawn.clear();
        tZQBinSort::AddAPISortCall(1, &Scene, nullptr, 0, 0);
        tMenuLib::Get().Render(false);
        return Scene.m_Drawn;
    };
    std::vector<std::string> Seen;
    while (m_Frames < 60 * 4 && (Seen.empty() || Seen.back() != "WPP"))
        Seen.push_back(Drawn());
    ASSERT_FALSE(Seen.empty());
    EXPECT_EQ(Seen.back(), "WPP") << "faded in: the scene above and below the movie in the second pass";
    EXPECT_GT(Seen.size(), 30u) << "whole while the movie fades in, over a second";
    for (size_t i = 0; i + 1 < Seen.size(); ++i)
        EXPECT_EQ(Seen[i], "WW") << "frame " << i;
    EXPECT_EQ(Drawn(), "PPPP") << "and from the next frame in the first pass";
    EXPECT_EQ(Drawn(), "PPPP");
    tFramedStream::s_Alpha = 0xF0;
    EXPECT_EQ(Drawn(), "WW") << "a translucent frame";
    tFramedStream::s_Alpha = 0xFF;
    EXPECT_EQ(Drawn(), "WPP");
    EXPECT_EQ(Drawn(), "PPPP");
    // Started again after a pause: the movie fades in anew.
    Sing.Resume();
    Seen = {Drawn()};
    EXPECT_EQ(Seen[0], "WW");
    while (m_Frames < 60 * 8 && Seen.back() != "WPP")
        Seen.push_back(Drawn());
    EXPECT_GT(Seen.size(), 30u);
    EXPECT_EQ(Seen.back(), "WPP");
    EXPECT_EQ(Drawn(), "PPPP");
    // Stopped: the HUD plots the movie no more.
    Sing.SetPlaying(false);
    EXPECT_EQ(Drawn(), "WW");
    tZQBinSort::Release();
}

tAtResults g_AtResults;
const tSingEd* g_pResultsSing = nullptr;

TEST_F(HUDGolden, TheResultsOpenOnceTheShownScoreHasReachedTheLastPagesPoints)
{
    // A tone on the small song's A: heard on pitch at the easy tolerance on the first note and on the 67 that ends
    // the second page, whose points join the score on the third page, rated as the song stops.
    HostMicrophones::DetachMicrophone(0);
    HostMicrophones::VirtualMicrophoneSpec Spec;
    Spec.source = HostMicrophones::SourceKind::Tone;
    Spec.toneHz = 440.0;
    Spec.toneAmplitude = 0.9;
    Spec.pacing = HostMicrophones::Pacing::PerFrame;
    ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(0, Spec, nullptr));
    m_Root.Write("songs/t_lead_backing.trla", SmallSong());
    tSingServices::Get().Active[0] = true;
    tSingEd Sing(tTivrelBase::DIFFICULTY_EASY);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    g_AtResults = {};
    g_pResultsSing = &Sing;
    tScreenHUD::Services().OpenResults = []
    {
        ++g_AtResults.Calls;
        g_AtResults.Shown = tScreenHUD::m_DisplayScore[0];
        g_AtResults.Score = tScreenHUD::m_fScore[0];
        g_AtResults.Playing = g_pResultsSing->IsPlaying();
    };
    ASSERT_NO_FATAL_FAILURE(OpenTheHUDFor(Sing));
    float BeforeTheEnd = 0.0f;
    while (!Sing.IsExit() && m_Frames < 60 * 30)
    {
        BeforeTheEnd = tScreenHUD::m_fScore[0];
        Frame(Sing, false);
    }
    ASSERT_TRUE(Sing.IsExit());
    ASSERT_GT(tScreenHUD::m_fScore[0], BeforeTheEnd) << "the last page's points come as the song stops";
    while (g_AtResults.Calls == 0 && m_Frames < 60 * 40)
        Frame(Sing, false);
    g_pResultsSing = nullptr;
    ASSERT_EQ(g_AtResults.Calls, 1);
    EXPECT_FALSE(g_AtResults.Playing) << "the results wait for the song's fade-out";
    EXPECT_EQ(long(g_AtResults.Shown), long(g_AtResults.Score)) << "the shown score has caught up";
}
} // namespace
