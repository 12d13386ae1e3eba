// The release build's HUD over a real sing controller and kit driver (a small song in a throw-away data root, silent
// paced microphones, the virtual clock): the new display variables, the wait of a sixth of the next page before the
// next singers show, the later rating animations' names, the end crowd once 10 s before the end, the lyric layout
// retried at its width limits, and the highlight of the sung part of a line.
#include "Code/HUD/HUDParty.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Main.h"
#include "Code/Sing/PartyRules.h"
#include "Code/Sing/SingEd.h"
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/support/FileStartUp.h"

#include <string>
#include <vector>

extern uint32_t g_MenuTestTime;

using namespace singtest;

uint32_t singtest::tWorld::s_Now = 0;
std::vector<std::unique_ptr<tFakeStream>> singtest::tWorld::s_Streams;

namespace
{
std::vector<long> g_Crowd;
long g_BackToSelection = 0;
long g_Results = 0;

class HUDRelease : public tSingTest
{
  protected:
    void SetUp() override
    {
        static_assert(ZQ_LATER == 1, "the release flavour");
        tSingTest::SetUp();
        g_MenuTestTime = 5000;
        tScreenHUD::InitialisePreLoad();
        tScreenHUD::ResetServices();
        tScreenHUD::Services().PlaySound = [](const char*, bool) -> tSoundEntity* { return nullptr; };
        tScreenHUD::Services().EndCrowd = [](long Ending) { g_Crowd.push_back(Ending); };
        tScreenHUD::Services().BackToSongSelection = [] { ++g_BackToSelection; };
        tScreenHUD::Services().OpenResults = [] { ++g_Results; };
        g_Crowd.clear();
        g_BackToSelection = 0;
        g_Results = 0;
    }
    void TearDown() override
    {
        tScreenHUD::ResetServices();
        tScreenHUD::SetSing(nullptr);
        tSingTest::TearDown();
    }
    static long DS(int32_t Id) { return tScreenHUD::GetDataStore()->GetInteger(Id); }
    static void SetModes(long Root, long Sub)
    {
        tSingServices::Get().RootGameMode = Root;
        tSingServices::Get().SubGameMode = Sub;
    }
    static void SetSlots(std::vector<bool> Active, std::vector<bool> Backing)
    {
        for (long Slot = 0; Slot < 4; ++Slot)
        {
            tSingServices::Get().Active[Slot] = Active[Slot];
            tSingServices::Get().Backing[Slot] = Backing[Slot];
            tSingServices::Get().Members[Slot] = Active[Slot] ? 1 : 0;
        }
    }
};

// What Open shows of the parts by mode: the group modes always the lead, know-your-song the parts' displays without
// their lyric lines, pass the bomb the lead only; the next-singer places start cleared.
TEST_F(HUDRelease, OpenShowsThePartsByMode)
{
    struct
    {
        long root, sub;
        std::vector<bool> active, backing;
        long DiLe, DLLy, DiBa, DBLy, KYSL, KYSB;
    } const kCases[] = {
        {tMain::ROOTGAMEMODE_GROUP, tMain::SUBGAMEMODE_CLASSIC, {1, 0, 0, 0}, {1, 0, 0, 0}, 1, 1, 0, 0, 0, 0},
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_GROUPCOOP, {1, 1, 0, 0}, {0, 1, 0, 0}, 1, 1, 0, 0, 0, 0},
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_KNOWYOURSONG, {1, 1, 0, 0}, {0, 1, 0, 0}, 1, 0, 1, 0, 1, 1},
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_KNOWYOURSONG, {1, 0, 0, 0}, {0, 0, 0, 0}, 1, 0, 0, 0, 1, 0},
        {tMain::ROOTGAMEMODE_SHAPE, tMain::SUBGAMEMODE_CLASSIC, {1, 0, 1, 0}, {0, 0, 1, 0}, 1, 1, 1, 1, 0, 0},
        {tMain::ROOTGAMEMODE_SHAPE, tMain::SUBGAMEMODE_CLASSIC, {0, 1, 0, 0}, {0, 1, 0, 0}, 0, 0, 1, 1, 0, 0},
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_PASSTHEBOMB, {1, 1, 0, 0}, {1, 1, 0, 0}, 1, 1, 0, 0, 0, 0},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE("root " + std::to_string(c.root) + " sub " + std::to_string(c.sub));
        SetModes(c.root, c.sub);
        SetSlots(c.active, c.backing);
        for (int32_t Id : HUDVar::SNS)
            tScreenHUD::GetDataStore()->SetInteger(Id, 1);
        tScreenHUD::Open();
        EXPECT_EQ(DS(HUDVar::DiLe), c.DiLe);
        EXPECT_EQ(DS(HUDVar::DLLy), c.DLLy);
        EXPECT_EQ(DS(HUDVar::DiBa), c.DiBa);
        EXPECT_EQ(DS(HUDVar::DBLy), c.DBLy);
        EXPECT_EQ(DS(HUDVar::KYSL), c.KYSL);
        EXPECT_EQ(DS(HUDVar::KYSB), c.KYSB);
        for (int32_t Id : HUDVar::SNS)
            EXPECT_EQ(DS(Id), 0);
    }
}

// A rated line holds the next-singer indicator still for a sixth of the next page: a change of the next singers
// arriving 100 ms after the line is counted down from the line, and shows on the first frame after the one on which
// the wait ran out.
TEST_F(HUDRelease, TheNextSingersWaitASixthOfThePageAfterARatedLine)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_EASY);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    tScreenHUD::SetSing(&Sing);
    tTivrelBase* pDriver = Sing.GetTivrelMgr();
    ASSERT_NE(pDriver, nullptr);
    StartSong(Sing);
    for (int f = 0; f < 200 && pDriver->GetNextPageTime(0) == 0; ++f)
        Frame(Sing);
    const unsigned long Page = pDriver->GetNextPageTime(0);
    ASSERT_GT(Page, 600u);
    const unsigned long Wait = Page / 6;
    const unsigned long Rated = g_MenuTestTime;
    tScreenHUD::Score(0, tGestureSet::RATING_OK, 10, 0, 0);
    EXPECT_EQ(tScreenHUD::GetNextPlayerWait(), Wait);

    unsigned long Now = Rated + 100;
    EXPECT_FALSE(tScreenHUD::NextSingersDue(Now));
    EXPECT_EQ(tScreenHUD::GetNextPlayerWait(), Wait - 100) << "counted from the rated line";
    unsigned long RanOut = 0;
    for (int Frame = 0; Frame < 1000; ++Frame)
    {
        Now += 17;
        const bool WaitLeft = tScreenHUD::GetNextPlayerWait() != 0;
        const bool Due = tScreenHUD::NextSingersDue(Now);
        if (WaitLeft)
        {
            EXPECT_FALSE(Due) << "the frame that counts the wait down changes nothing";
            if (tScreenHUD::GetNextPlayerWait() == 0)
                RanOut = Now;
            continue;
        }
        EXPECT_TRUE(Due);
        EXPECT_EQ(Now, RanOut + 17) << "shown on the frame after the wait ran out";
        EXPECT_GE(Now - Rated, Wait);
        break;
    }
    EXPECT_NE(RanOut, 0u);
    tScreenHUD::SetSing(nullptr);
    tScreenHUD::Score(0, tGestureSet::RATING_OK, 10, 0, 0);
    EXPECT_EQ(tScreenHUD::GetNextPlayerWait(), 0u) << "no wait is started without a song";
}

// The rating animations restarted for a slot: last man standing's own sets per slot, the group mode's "g_" names
// and the plain ones, the slot's copy marked by its index.
TEST_F(HUDRelease, KillAnimNames)
{
    struct
    {
        long root, sub, slot;
        std::vector<std::string> names;
    } const kCases[] = {
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_LASTMANSTANDING, 0,
         {"miss2", "ok2", "great2", "perfect2", "lms_anims_container_2"}},
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_LASTMANSTANDING, 3,
         {"miss5", "ok5", "great5", "perfect5", "lms_anims_container_5"}},
        {tMain::ROOTGAMEMODE_GROUP, tMain::SUBGAMEMODE_LASTMANSTANDING, 1,
         {"miss3", "ok3", "great3", "perfect3", "lms_anims_container_3"}},
        {tMain::ROOTGAMEMODE_GROUP, tMain::SUBGAMEMODE_CLASSIC, 0,
         {"g_Miss", "g_Ok", "g_Great", "g_Perfect", "lms_anims_container"}},
        {tMain::ROOTGAMEMODE_GROUP, tMain::SUBGAMEMODE_JUDGED, 2,
         {"g_Miss[1:2]", "g_Ok[1:2]", "g_Great[1:2]", "g_Perfect[1:2]", "lms_anims_container[1:2]"}},
        {tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_CLASSIC, 1,
         {"Miss[1:1]", "Ok[1:1]", "Great[1:1]", "Perfect[1:1]", "lms_anims_container[1:1]"}},
        {tMain::ROOTGAMEMODE_SHAPE, tMain::SUBGAMEMODE_CLASSIC, 0,
         {"Miss", "Ok", "Great", "Perfect", "lms_anims_container"}},
    };
    for (const auto& c : kCases)
    {
        SetModes(c.root, c.sub);
        for (long Anim = 0; Anim < 5; ++Anim)
        {
            char Path[96];
            tScreenHUD::RatingAnimPath(c.slot, Anim, Path, sizeof Path);
            EXPECT_EQ(std::string(Path), std::string(tScreenHUD::SCREEN_NAME) + "/" + c.names[Anim])
                << "root " << c.root << " sub " << c.sub << " slot " << c.slot;
        }
        tScreenHUD::m_PerfectGoodOk[c.slot] = tGestureSet::RATING_OK;
        tScreenHUD::KillAnim(c.slot); // no such control here: skipped
        EXPECT_EQ(tScreenHUD::m_PerfectGoodOk[c.slot], tGestureSet::RATING_NONE);
    }
}

// The crowd's end by the mode: a plain cheer except in group co-op; judged rounds add the outcome.
TEST_F(HUDRelease, TheEndCrowdByMode)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_EASY);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    tScreenHUD::SetSing(&Sing);
    struct
    {
        long sub, crosses, round;
        float judge; // of the judges' range
        std::vector<long> endings;
    } const kCases[] = {
        {tMain::SUBGAMEMODE_CLASSIC, 0, 0, 0.0f, {1}},
        {tMain::SUBGAMEMODE_GROUPCOOP, 0, 0, 0.0f, {}},
        {tMain::SUBGAMEMODE_JUDGED, 3, 4, 0.9f, {1, 1}},
        {tMain::SUBGAMEMODE_JUDGED, 3, 5, 0.9f, {1, 2}},
        {tMain::SUBGAMEMODE_JUDGED, 2, 5, 0.81f, {1, 4}},
        {tMain::SUBGAMEMODE_JUDGED, 0, 0, 0.8f, {1, 3}},
    };
    for (const auto& c : kCases)
    {
        SetModes(tMain::ROOTGAMEMODE_GROUP, c.sub);
        tScreenHUD::GetDataStore()->SetInteger(HUDVar::NCro, static_cast<int32_t>(c.crosses));
        tSingServices::Get().GroupRound = c.round;
        HUDParty_Rules().SetJudgePosition(c.judge * tPartyRules::JUDGE_MAX_POSITION);
        g_Crowd.clear();
        tScreenHUD::PlayEndCrowdSound();
        EXPECT_EQ(g_Crowd, c.endings) << "sub " << c.sub << " crosses " << c.crosses << " round " << c.round;
    }
    tScreenHUD::SetSing(nullptr);
}

// A group song with its crowd: the end crowd starts once, on the first frame 10 s or less before the song's end.
TEST_F(HUDRelease, TheEndCrowdStartsOnce10SecondsBeforeTheEnd)
{
    SetModes(tMain::ROOTGAMEMODE_GROUP, tMain::SUBGAMEMODE_CLASSIC);
    SetSlots({1, 0, 0, 0}, {0, 0, 0, 0});
    m_Root.Write("songs/t_1P.trla", SmallSong()); // a group sings the one-part annotations
    ASSERT_TRUE(tScreenHUD::StartSong("/songs/t", 1, 0b0001, 0, tTivrelBase::DIFFICULTY_EASY));
    tSingEd* pSing = tScreenHUD::GetSing();
    ASSERT_NE(pSing, nullptr);
    ASSERT_NE(pSing->GetCrowd(), nullptr) << "a group song has its crowd";
    tScreenHUD::ScreenHUDEnter(nullptr, 0, nullptr, nullptr);
    tScreenHUD::ScreenHUDPreFrame(nullptr, 0, nullptr, nullptr);
    ASSERT_NE(pSing->GetTivrelMgr(), nullptr);
    ASSERT_NE(pSing->GetTivrelMgr()->GetCurrentSong(), nullptr);
    const unsigned long End = Tivrel_Ms(pSing->GetTivrelMgr()->GetCurrentSong()->GetSongEnd());
    ASSERT_GT(End, 10000u);
    unsigned long CheeredAt = 0;
    for (int f = 0; f < 2000 && !pSing->IsExit(); ++f)
    {
        tWorld::s_Now += 16;
        g_MenuTestTime += 16;
        HostMicrophones::AdvanceFrame();
        const size_t Before = g_Crowd.size();
        tScreenHUD::ScreenHUDPreFrame(nullptr, 0, nullptr, nullptr);
        if (g_Crowd.size() != Before && CheeredAt == 0)
            CheeredAt = pSing->GetGameTime();
    }
    EXPECT_EQ(g_Crowd, std::vector<long>{1}) << "once";
    EXPECT_GE(CheeredAt + 10000, End);
    EXPECT_LT(CheeredAt + 10000, End + 16 * 2) << "on the first frame within 10 s of the end";
    tScreenHUD::ReleaseSong();
}

// A song sung to its end in the menus' order of handlers (the pre-frame, then the update) opens the results, also
// when its movie has no picture: the end of the song does not wait for one.
TEST_F(HUDRelease, ASongWhoseMovieHasNoPictureStillEndsAtItsResults)
{
    SetModes(tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_CLASSIC);
    SetSlots({1, 0, 0, 0}, {0, 0, 0, 0});
    ASSERT_TRUE(tScreenHUD::StartSong("/songs/t", 1, 0b0001, 0, tTivrelBase::DIFFICULTY_EASY));
    tSingEd* pSing = tScreenHUD::GetSing();
    ASSERT_NE(pSing, nullptr);
    tScreenHUD::GetDataStore()->SetInteger(HUDVar::Debu, 0); // as once the layouts are loaded
    tScreenHUD::ScreenHUDEnter(nullptr, 0, nullptr, nullptr);
    int Frames = 0;
    for (; Frames < 3000 && g_Results == 0; ++Frames)
    {
        tWorld::s_Now += 16;
        g_MenuTestTime += 16;
        HostMicrophones::AdvanceFrame();
        if (tWorld::Movie() != nullptr)
            tWorld::Movie()->m_Time = static_cast<uint32_t>(pSing->GetGameTime() + 16);
        tScreenHUD::ScreenHUDPreFrame(nullptr, 0, nullptr, nullptr);
        tScreenHUD::ScreenHUDUpdate(nullptr, 0, nullptr, nullptr);
    }
    EXPECT_FALSE(pSing->IsLoaded()) << "no picture was made of the movie";
    EXPECT_TRUE(pSing->IsExit());
    EXPECT_EQ(g_Results, 1) << "the results open after " << Frames << " frames";
    tScreenHUD::ReleaseSong();
}

// The layout's widths: the first layout takes a stave up to 1920 wide, a retry one up to 1980; a stave without width
// is retried. With no layout at all the song still starts, and the HUD keeps retrying instead of leaving it.
TEST_F(HUDRelease, TheLyricLayoutIsRetriedAtItsWidthLimits)
{
    struct
    {
        long stave, next;
        bool first;
        long verdict;
    } const kCases[] = {
        {1920, 600, true, -1}, {1921, 600, true, 1921}, {600, 1921, true, 600}, {0, 600, true, 0},
        {1980, 600, false, -1}, {1981, 600, false, 1981}, {600, 1981, false, 600}, {0, 0, false, 0},
        {1, 1980, false, -1},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(tScreenHUD::LayoutVerdict(c.stave, c.next, c.first), c.verdict)
            << c.stave << " / " << c.next << (c.first ? " first" : " retry");

    SetModes(tMain::ROOTGAMEMODE_SHAPE, tMain::SUBGAMEMODE_CLASSIC);
    ASSERT_TRUE(tScreenHUD::StartSong("/songs/t", 1, 0b0001, 0, tTivrelBase::DIFFICULTY_EASY));
    tScreenHUD::ScreenHUDEnter(nullptr, 0, nullptr, nullptr);
    for (int f = 0; f < 5; ++f)
    {
        tWorld::s_Now += 16;
        tScreenHUD::ScreenHUDPreFrame(nullptr, 0, nullptr, nullptr);
        tScreenHUD::ScreenHUDUpdate(nullptr, 0, nullptr, nullptr);
        EXPECT_EQ(tScreenHUD::GetInitialiseSing(), 0) << "a stave without width is retried every frame";
    }
    EXPECT_TRUE(tScreenHUD::IsSingInitialised()) << "the song started all the same";
    EXPECT_EQ(g_BackToSelection, 0);
    EXPECT_NE(tScreenHUD::GetSing(), nullptr);
    tScreenHUD::ReleaseSong();
}

// The highlight of the sung part: 1 before the page's first lyric, growing through a syllable from the measured
// end of the one before, held during a count-in, reset on a new page but not on the first page seen. (The clip
// to the front control shows in the release program's golden frame of the HUD.)
TEST_F(HUDRelease, TheHighlightGrowsWithTheSongAndHoldsDuringACountIn)
{
    tScreenHUD::LyricData Data{};
    struct
    {
        unsigned long now, start, end, page, first;
        bool countDown;
        float syllable;
        long current, width;
        const char* why;
    } const kSteps[] = {
        {100, 500, 1400, 50, 500, false, 40.0f, 7, 1, "before the page's first lyric"},
        {500, 500, 1400, 50, 500, false, 40.0f, 1, 1, "the syllable starts"},
        {950, 500, 1400, 50, 500, false, 40.0f, 1, 21, "half-way: 1 + 20"},
        {1400, 500, 1400, 50, 500, false, 40.0f, 21, 41, "its end"},
        {2000, 1700, 2600, 50, 500, false, 30.0f, 41, 51, "a third of the next syllable, from 41"},
        {2300, 1700, 2600, 50, 500, true, 30.0f, 3, 51, "a count-in holds the width drawn last"},
        {3000, 2900, 4100, 2800, 2900, false, 20.0f, 56, 2, "a new page starts again"},
    };
    for (const auto& s : kSteps)
        EXPECT_EQ(tScreenHUD::HighlightStep(Data, s.now, s.start, s.end, s.page, s.first, s.countDown, s.syllable,
                                            s.current),
                  s.width)
            << s.why;
    EXPECT_EQ(Data.nPrevPageTime, 2800u);

    tScreenHUD::LyricData First{};
    First.nTotalWidth = 5;
    First.nPrevLength = 9;
    EXPECT_EQ(tScreenHUD::HighlightStep(First, 2850, 2900, 4100, 2800, 2900, true, 20.0f, 3), 9)
        << "the first page seen keeps the record";
}
} // namespace
