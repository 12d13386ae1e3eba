// The HUD's scoring, ratings, count-in, remaining time, lyric wipe, singer traces and the mix's running order,
// driven through the HUD's own entry points with its data store built and the menu tests' clock; the sounds and
// achievements it asks for are watched through its service table.
#include "Code/Achievements/Trophies.h"
#include "Code/HUD/DanceMix.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/Sing/Verses.h"
#include "Code/VoiceKit/SingServices.h"
#include "tests/Code/Sing/SgvBuilder.h"
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"
#include "tests/support/FileStartUp.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

// Storage for the static members that the sing tests' support class declares. A program may define
// them only once, so a second test source linked with this one must not repeat these two lines.
uint32_t singtest::tWorld::s_Now = 0;
std::vector<std::unique_ptr<singtest::tFakeStream>> singtest::tWorld::s_Streams;

namespace
{
using R = tGestureSet::tRating;
constexpr R N = tGestureSet::RATING_NONE, M = tGestureSet::RATING_MISS, O = tGestureSet::RATING_OK,
            G = tGestureSet::RATING_GOOD, P = tGestureSet::RATING_PERFECT;

// Filled by the lambdas in SetUp, in the order of the calls; the tests compare whole lists, so a
// sound too many fails as surely as a missing one.
std::vector<std::string> g_Sounds;
std::vector<long> g_Unlocked;

class HUD : public tMenuLibTest
{
  protected:
    // The services are replaced before ResetScores and the lists emptied after it, so whatever the
    // reset asks for is not counted against a test.
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        tSingServices::Reset();
        tScreenHUD::InitialisePreLoad();
        tScreenHUD::InitialisePostLoad();
        tScreenHUD::ResetServices();
        tScreenHUDServices& s = tScreenHUD::Services();
        s.PlaySound = [](const char* p, bool) -> tSoundEntity*
        {
            g_Sounds.push_back(p);
            return nullptr;
        };
        s.Unlock = [](long a) { g_Unlocked.push_back(a); };
        tScreenHUD::ResetScores();
        g_Sounds.clear();
        g_Unlocked.clear();
    }
    void TearDown() override
    {
        // A mix made by a test is shared by the whole program and changes how ratings are counted,
        // so it must be gone before the next test starts.
        DanceMix_Release();
        tScreenHUD::ResetServices();
        tSingServices::Reset();
        tMenuLibTest::TearDown();
    }
    // Reads a plain value, or a slot's value at the index the store was last set to; the tests of
    // slot values call SetIndex first.
    static long DS(int32_t Id) { return tScreenHUD::GetDataStore()->GetInteger(Id); }
};

TEST_F(HUD, StreaksDoubleFromTheThirdPerfectAndPlayTheirSoundsOnce)
{
    struct tCase
    {
        const char* what;
        long sub;
        std::vector<R> ratings;
        long bestScore; // 10 points a line
        long inARow;
        std::vector<std::string> sounds;
        long perfect, good, ok, bestRun, moves;
    };
    // The points passed count for a miss as well, only undoubled. P, P, P, P, M, P at 10 each
    // gives 10 + 10 + 20 + 20 + 10 + 10 = 80. A none rating adds no points and no move and leaves
    // the run standing, so N, P, N, P, N, P gives 10 + 10 + 20 = 40 with three in a row.
    const tCase Cases[] = {
        {"two perfect lines score single", tMain::SUBGAMEMODE_CLASSIC, {P, P}, 20, 2, {}, 2, 0, 0, 2, 2},
        {"the third perfect already doubles", tMain::SUBGAMEMODE_CLASSIC, {P, P, P}, 40, 3, {"multi"}, 3, 0, 0, 3, 3},
        {"a miss ends the doubling",
         tMain::SUBGAMEMODE_CLASSIC,
         {P, P, P, P, M, P},
         80,
         1,
         {"multi", "multiend"},
         5,
         0,
         0,
         4,
         6},
        {"a good line ends it too",
         tMain::SUBGAMEMODE_CLASSIC,
         {P, P, P, G, O},
         60,
         0,
         {"multi", "multiend"},
         3,
         1,
         1,
         3,
         5},
        {"none scores nothing", tMain::SUBGAMEMODE_CLASSIC, {N, P, N, P, N, P}, 40, 3, {"multi"}, 3, 0, 0, 3, 3},
        {"pass the bomb plays no streak sound", tMain::SUBGAMEMODE_PASSTHEBOMB, {P, P, P, M}, 50, 0, {}, 3, 0, 0, 3, 4},
    };
    for (const tCase& c : Cases)
    {
        // Set before ResetScores, so that each case starts its song in its own mode and with its
        // own counts at zero.
        tSingServices::Get().SubGameMode = c.sub;
        tScreenHUD::ResetScores();
        g_Sounds.clear();
        long t = 1000;
        for (R r : c.ratings)
            tScreenHUD::Score(0, r, 10, t += 500, 0);
        EXPECT_EQ(tScreenHUD::m_BestScore[0], c.bestScore) << c.what;
        EXPECT_EQ(tScreenHUD::m_PerfectsInARow[0], c.inARow) << c.what;
        EXPECT_EQ(g_Sounds, c.sounds) << c.what;
        EXPECT_EQ(tScreenHUD::m_NumPerfect[0], c.perfect) << c.what;
        EXPECT_EQ(tScreenHUD::m_NumGood[0], c.good) << c.what;
        EXPECT_EQ(tScreenHUD::m_NumOK[0], c.ok) << c.what;
        EXPECT_EQ(tScreenHUD::m_BestRun[0], c.bestRun) << c.what;
        EXPECT_EQ(tScreenHUD::m_MovesDone[0], c.moves) << c.what;
        EXPECT_EQ(tScreenHUD::m_LastTime, t) << c.what << ": a none rating still records its time";
    }
}

TEST_F(HUD, TwoSlotsOnTheirThirdPerfectAtOneTimeGiveOneSound)
{
    tSingServices::Get().Active[1] = true;
    // Both slots reach their third perfect at 3000, one call after the other. The second call must
    // not repeat the sound the first has just asked for at that same time.
    for (long t : {1000, 2000, 3000})
    {
        tScreenHUD::Score(0, P, 5, t, 0);
        tScreenHUD::Score(1, P, 5, t, 0);
    }
    EXPECT_EQ(g_Sounds, std::vector<std::string>{"multi"});
    // The same holds for the end of the streaks: two runs break at 4000, and one "multiend" is
    // heard.
    tScreenHUD::Score(0, M, 0, 4000, 0);
    tScreenHUD::Score(1, M, 0, 4000, 0);
    EXPECT_EQ(g_Sounds, (std::vector<std::string>{"multi", "multiend"}));
}

TEST_F(HUD, AchievementsAndGoldNotesAndADecidedGame)
{
    // Nine perfect lines with a gold note each, the last argument, unlock nothing. The tenth
    // brings two more, so the golds come to 9 + 2 = 11.
    for (int i = 0; i < 9; ++i)
        tScreenHUD::Score(0, P, 1, 1000 + i, 1);
    EXPECT_TRUE(g_Unlocked.empty());
    tScreenHUD::Score(0, P, 1, 2000, 2);
    EXPECT_EQ(g_Unlocked, std::vector<long>{tTrophies::ACH_FLAWLESS_VOICE});
    EXPECT_EQ(tScreenHUD::m_NumGolds[0], 11);
    g_Unlocked.clear();
    // The miss restarts the count of lines without one. Otherwise the ten perfect lines above
    // would count towards the twenty, and the unlock would come early.
    tScreenHUD::Score(0, M, 0, 2100, 0);
    // Good and OK take turns, which shows that neither breaks the run; the twentieth line, below,
    // unlocks.
    for (int i = 0; i < 19; ++i)
        tScreenHUD::Score(0, i % 2 ? O : G, 1, 3000 + i, 0);
    EXPECT_TRUE(g_Unlocked.empty()) << "19 lines without a miss";
    tScreenHUD::Score(0, O, 1, 4000, 0);
    EXPECT_EQ(g_Unlocked, std::vector<long>{tTrophies::ACH_MR_CONSISTENT});

    const long Moves = tScreenHUD::m_MovesDone[0];
    tScreenHUD::GetDataStore()->SetInteger(HUDVar::TWon, 1);
    // The score is dropped, yet its time is still recorded: the move count stays and the last time
    // becomes 5000.
    tScreenHUD::Score(0, P, 100, 5000, 0);
    EXPECT_EQ(tScreenHUD::m_MovesDone[0], Moves) << "nothing is scored once a party game is decided";
    EXPECT_EQ(tScreenHUD::m_LastTime, 5000);
}

TEST_F(HUD, EasingClosesLargeGapsQuicklyAndNeverPassesItsTarget)
{
    // A step is the speed times the natural logarithm of the gap, but not less than 0.2. From 50
    // to 100 at speed 0.25 that is 0.25 x 3.91, about 0.98. With a gap of 0.5 the logarithm is
    // negative and the minimum takes over, 9.5 to 9.7; from 9.9 the minimum would reach 10.1, so
    // the result is held at 10.
    struct
    {
        long dest;
        float cur, speed, want;
    } const Cases[] = {
        {1000, 0.0f, 10.0f, 10.0f * std::log(1000.0f)}, // about 69 a frame
        {100, 50.0f, 0.25f, 50.0f + 0.25f * std::log(50.0f)},
        {10, 9.5f, 0.25f, 9.7f},   // below the minimum step: 0.2
        {10, 9.9f, 10.0f, 10.0f},  // never past the target
        {10, 30.0f, 10.0f, 10.0f}, // above the target: snaps down
        {0, 0.0f, 10.0f, 0.0f},
    };
    // The tolerance is for float rounding in the logarithm; the cases differ from each other by
    // far more.
    for (const auto& c : Cases)
        EXPECT_NEAR(tScreenHUD::UpdateValue(c.dest, c.cur, c.speed), c.want, 1e-4f) << c.dest << " from " << c.cur;
}

TEST_F(HUD, RatingsStarsAndTeamsWithALoneSingerDoubled)
{
    tSingServices::Get().Active[0] = true;
    tSingServices::Get().Active[1] = true;
    tSingServices::Get().Active[2] = true;
    tScreenHUD::m_MaxRating[0] = 40;
    tScreenHUD::m_MaxRating[1] = 0;
    tScreenHUD::m_MaxRating[2] = 20;
    tScreenHUD::m_DisplayRating[0] = 30.0f;
    tScreenHUD::m_DisplayRating[1] = 12.0f;
    tScreenHUD::m_DisplayRating[2] = 13.0f;
    // A rating is the displayed rating as a percentage of the slot's maximum: 30 of 40 is 75, and
    // 13 of 20 is 65. A maximum of 0 gives 0 instead of a division by it.
    EXPECT_EQ(tScreenHUD::GetRating(0), 75);
    EXPECT_EQ(tScreenHUD::GetRating(1), 0) << "a slot without a maximum";
    EXPECT_EQ(tScreenHUD::GetRating(2), 65);
    tScreenHUD::m_DisplayScore[0] = 100.0f;
    tScreenHUD::m_DisplayScore[1] = 50.5f;
    tScreenHUD::m_DisplayScore[2] = 70.25f;
    // Slots 0 and 1 add up to 150.5 and the fraction is dropped. Slot 2 has no partner, so its
    // 70.25 counts twice, 140.5, and shows as 140.
    EXPECT_EQ(tScreenHUD::GetTeamScore(0), 150);
    EXPECT_EQ(tScreenHUD::GetTeamScore(1), 140) << "slot 2 sings alone for team B";
    // A team's rating is the sum of its slots' ratings, 75 + 0, not their average. The lone
    // singer's 65 is doubled to 130, so a team's figure can exceed 100.
    EXPECT_EQ(tScreenHUD::GetTeamRating(0), 75);
    EXPECT_EQ(tScreenHUD::GetTeamRating(1), 130);

    // The store is pointed at slot 0 before its values are read; the second block below does the
    // same for slot 3.
    tScreenHUD::GetDataStore()->SetIndex(0, nullptr);
    EXPECT_EQ(DS(HUDVar::Rate), 75);
    // RatM and RatP lie 2 below and 2 above the rating of 75.
    EXPECT_EQ(DS(HUDVar::RatM), 73);
    EXPECT_EQ(DS(HUDVar::RatP), 77);
    EXPECT_EQ(DS(HUDVar::Star), 3);
    EXPECT_EQ(DS(HUDVar::Scor), 100);
    EXPECT_EQ(tScreenHUD::GetDataStore()->GetInteger(HUDVar::SAct, 1), 1);
    tScreenHUD::GetDataStore()->SetIndex(3, nullptr);
    EXPECT_EQ(tScreenHUD::GetDataStore()->GetInteger(HUDVar::SAct, 4), 0);
    // An inactive slot still answers with a colour, 255, instead of failing.
    EXPECT_EQ(tScreenHUD::GetDataStore()->GetInteger(HUDVar::SCol, 4), 255);
}

TEST_F(HUD, RatingsAShownRatingRaisesItsFlag)
{
    tScreenHUD::Score(0, G, 1, 1000, 0);
    tScreenHUD::GetDataStore()->SetIndex(0, nullptr);
    EXPECT_EQ(DS(HUDVar::Good[0]), 1);
    EXPECT_EQ(DS(HUDVar::Perf[0]), 0);
    // The flag stays up until the slot's animation is killed. SetIndex is called again after each
    // change, before the flags are read back.
    tScreenHUD::KillAnim(0);
    tScreenHUD::GetDataStore()->SetIndex(0, nullptr);
    EXPECT_EQ(DS(HUDVar::Good[0]), 0);
    tSingServices::Get().SubGameMode = tMain::SUBGAMEMODE_LASTMANSTANDING;
    tScreenHUD::Score(0, M, 1, 2000, 0);
    tScreenHUD::GetDataStore()->SetIndex(0, nullptr);
    // Slot 0 writes set 0 in the mode above but set 1 here, so a screen that reads the wrong set
    // would show nothing.
    EXPECT_EQ(DS(HUDVar::Miss[1]), 1) << "last man standing writes the slot's own set";
    EXPECT_EQ(DS(HUDVar::Miss[0]), 0);
}

TEST_F(HUD, CountInDigitsAtTheirMilliseconds)
{
    struct
    {
        // A digit changes 400 ms after the whole second, so 3399 to 2400 ms left show 3, 2399 to
        // 1400 show 2 and 1399 to 400 show 1. In numbers it is (left + 600) / 1000 rounded down:
        // 2400 gives 3, 2399 gives 2. From 3400 up, where that would give 4, nothing shows yet.
        long left, digit;
    } const Down[] = {{4000, 0}, {3400, 0}, {3399, 3}, {2400, 3}, {2399, 2}, {1400, 2},
                      {1399, 1}, {400, 1},  {399, 0},  {0, 0},    {-500, 0}};
    // The times run downwards as in a real count-in. The order matters because the digit already
    // showing decides whether a nearly finished one may still appear.
    for (const auto& c : Down)
    {
        tScreenHUD::UpdateCountDown(10000 - c.left, 10000);
        EXPECT_EQ(DS(HUDVar::Coun), c.digit) << c.left << " ms left";
    }
    // Starting with 2500 ms left: 3 would show for under 600 ms, so it waits for 2.
    tScreenHUD::GetDataStore()->SetInteger(HUDVar::Coun, 0);
    // By the table above, 2500 and 2400 ms left would show 3. With nothing showing yet, 3 would
    // last only 100 ms from 2500, so the digit stays 0 until 2399 brings in 2.
    for (const auto& c : {std::pair<long, long>{2500, 0}, {2400, 0}, {2399, 2}, {1500, 2}})
    {
        // A different zero time from the loop above, so this is a count-in of its own.
        tScreenHUD::UpdateCountDown(20000 - c.first, 20000);
        EXPECT_EQ(DS(HUDVar::Coun), c.second) << c.first << " ms left after a late start";
    }
}

TEST_F(HUD, CountInSoundPlaysOnceAndAgainAfterTheZeroMovesAway)
{
    // Seven updates towards the same zero ask for the sound once, so it is remembered for that
    // zero and not played at each frame.
    for (long left : {5000, 3500, 3000, 2500, 2000, 1700, 1000})
        tScreenHUD::UpdateCountDown(10000 - left, 10000);
    EXPECT_EQ(g_Sounds, std::vector<std::string>{"rehearseintro"});
    // The zero moves from 10000 to 14000, leaving 4000 ms here and 2500 ms in the next call, both
    // still above the 1750 ms the sound needs.
    tScreenHUD::UpdateCountDown(10000, 14000); // a pause moved the zero 4 s ahead
    tScreenHUD::UpdateCountDown(11500, 14000);
    EXPECT_EQ(g_Sounds, (std::vector<std::string>{"rehearseintro", "rehearseintro"}));
    g_Sounds.clear();
    tScreenHUD::UpdateCountDown(0, 1700); // late: under 1750 ms left, no sound
    EXPECT_TRUE(g_Sounds.empty());
}

TEST_F(HUD, RemainingTimeShowsWholeSecondsAndStopsAtZero)
{
    // The range is set before ScreenSetup, which fills in the first minutes and seconds from it:
    // 185.7 s count as 185, shown as 3 and "05". The seconds are padded to two digits, the minutes
    // are not.
    tSingServices::Get().RehearseStart = 10000;
    tSingServices::Get().RehearseEnd = 10000 + 185700;
    tScreenHUD::ScreenSetup();
    const tMLDS* pDS = tScreenHUD::GetDataStore();
    EXPECT_STREQ(pDS->GetString(HUDVar::Mins), "3");
    EXPECT_STREQ(pDS->GetString(HUDVar::Secs), "05");
    EXPECT_EQ(DS(HUDVar::Timr), 1) << "hidden outside a mix";
    // The range and the elapsed time are each cut to whole seconds before subtracting: 185 - 65 =
    // 120, which is 2:00. Subtracting the milliseconds first would leave 119701 and show 1:59.
    tScreenHUD::UpdateTimerBar(10000 + 65999);
    EXPECT_STREQ(pDS->GetString(HUDVar::Mins), "2");
    EXPECT_STREQ(pDS->GetString(HUDVar::Secs), "00");
    // 299 ms past the end the elapsed time still counts as 185 s, so the difference is exactly 0.
    tScreenHUD::UpdateTimerBar(10000 + 185999);
    EXPECT_STREQ(pDS->GetString(HUDVar::Secs), "00");
    // 190 whole seconds of 185 would give a negative time, so the text is left as it was.
    tScreenHUD::UpdateTimerBar(10000 + 190000);
    EXPECT_STREQ(pDS->GetString(HUDVar::Mins), "0") << "past the end the last value stays";
    EXPECT_STREQ(pDS->GetString(HUDVar::Secs), "00");
    tScreenHUD::UpdateTimerBar(0);
    EXPECT_STREQ(pDS->GetString(HUDVar::Mins), "3") << "before the range: all of it left";
    tSingServices::Get().RehearseEnd = 10000 + 754000; // a long medley: 12 min 34 s
    // The new range takes effect through ScreenSetup: 754 s are 12 x 60 + 34.
    tScreenHUD::ScreenSetup();
    EXPECT_STREQ(pDS->GetString(HUDVar::Mins), "12");
    EXPECT_STREQ(pDS->GetString(HUDVar::Secs), "34");
}

TEST_F(HUD, MembersOfASlotShowInTurnEveryTwoSeconds)
{
    tSingServices::Get().Active[1] = true;
    tSingServices::Get().Members[0] = 3;
    tSingServices::Get().Members[1] = 1;
    std::vector<long> Shown0, Shown1;
    // Eight steps of half a second make 4 s. The member is noted after the fourth and the eighth,
    // just as each 2 s turn is complete.
    for (int f = 0; f < 8; ++f)
    {
        tScreenHUD::UpdateMembers(0.5f);
        if (f % 4 == 3)
        {
            Shown0.push_back(tScreenHUD::GetActiveMember(0));
            Shown1.push_back(tScreenHUD::GetActiveMember(1));
        }
    }
    // One step of 2 s must do the same as four of half a second. It is slot 0's third turn, so
    // member 2 gives way to member 0 again.
    tScreenHUD::UpdateMembers(2.0f);
    Shown0.push_back(tScreenHUD::GetActiveMember(0));
    EXPECT_EQ(Shown0, (std::vector<long>{1, 2, 0}));
    // A slot with a single member has nobody to change to and stays at 0.
    EXPECT_EQ(Shown1, (std::vector<long>{0, 0}));
}

TEST_F(HUD, WipeFollowsTheSyllableTimeAndRestartsOnANewPage)
{
    // Carried through all the calls below: it remembers where the current syllable's wipe began,
    // so the calls build on each other and cannot be reordered.
    tScreenHUD::LyricData d{};
    // Count-in: nothing highlighted.
    EXPECT_EQ(tScreenHUD::WipeStep(d, 600, 500, 900, 100, 60.0f, true, 1), 1);
    // Before the syllable the width stands.
    EXPECT_EQ(tScreenHUD::WipeStep(d, 400, 500, 900, 100, 60.0f, false, 7), 7);
    // A 400 ms syllable 60 wide: 200 ms in, 30 more than where it began (1).
    EXPECT_EQ(tScreenHUD::WipeStep(d, 700, 500, 900, 100, 60.0f, false, 1), 31);
    // 1 ms of 400 over a width of 60 would add only 0.15, which would leave the wipe standing.
    EXPECT_EQ(tScreenHUD::WipeStep(d, 501, 500, 900, 100, 60.0f, false, 1), 2) << "at least 1 pixel";
    // The next syllable starts from the measured end of this one.
    EXPECT_EQ(tScreenHUD::WipeStep(d, 1000, 1000, 1200, 100, 40.0f, false, 31), 31) << "not begun at its start";
    // The syllable before began at 1 and is 60 wide, so its end is at 61 although the wipe had
    // only reached 31. The new one starts from 61 and adds its minimum of 1.
    EXPECT_EQ(tScreenHUD::WipeStep(d, 1001, 1000, 1200, 100, 40.0f, false, 31), 62);
    // Half of the 200 ms adds half of the 40 to the base of 61, not to the 31 passed in.
    EXPECT_EQ(tScreenHUD::WipeStep(d, 1100, 1000, 1200, 100, 40.0f, false, 31), 81);
    // A syllable without length is highlighted whole at once.
    EXPECT_EQ(tScreenHUD::WipeStep(d, 1300, 1250, 1250, 100, 20.0f, false, 81), 121);
    // A new page starts from 1 even when its first syllable begins at once.
    EXPECT_EQ(tScreenHUD::WipeStep(d, 2000, 2000, 2400, 2000, 60.0f, false, 121), 1);
    // Half of the first syllable on the new page: 30 more than the base of 1. The widths of the
    // old page no longer count.
    EXPECT_EQ(tScreenHUD::WipeStep(d, 2200, 2000, 2400, 2000, 60.0f, false, 1), 31);
}

TEST_F(HUD, MarkersFadeAndTracesStartAgainOnANewPage)
{
    // While singing, the time has no effect. After that the marker stays opaque for 100 ms, drops
    // at once to 102 and fades evenly to 0 at 500 ms; 300 ms is half-way through the fade and
    // gives 51.
    struct
    {
        bool singing;
        unsigned long ms;
        long alpha;
    } const Cases[] = {{true, 5000, 255}, {false, 0, 255}, {false, 99, 255}, {false, 100, 102},
                       {false, 300, 51},  {false, 500, 0}, {false, 501, 0}};
    for (const auto& c : Cases)
        EXPECT_EQ(tScreenHUD::MarkerAlpha(c.singing, c.ms), c.alpha) << c.ms;

    // The traces are shared and last beyond one test, so the index checked below counts from this
    // call.
    tScreenHUD::ClearTraces();
    tScreenHUD::AddTracePoint(0, 10.0f, 5.0f, 0xFF0000FF, true);
    tScreenHUD::AddTracePoint(0, 12.0f, 6.0f, 0xFF0000FF, true);
    tScreenHUD::AddTracePoint(0, 14.0f, 0.0f, 0xFF000000, false);
    tScreenHUD::AddTracePoint(0, 16.0f, 8.0f, 0xFF0000FF, true);
    EXPECT_EQ(tScreenHUD::GetTraceIndex(0), 4);
    // The invisible third point was added at height 0. When a visible one follows, it takes over
    // that point's height of 8, so the line does not start with a stroke from 0.
    EXPECT_EQ(tScreenHUD::GetTrace(0)[2].y, 8.0f) << "no jump up from an invisible point";
    // 40 more points, moving steadily to the right, test the limit of the trace: the index must
    // stay below TRACE_POINTS.
    for (int i = 0; i < 40; ++i)
        tScreenHUD::AddTracePoint(0, 20.0f + float(i), 1.0f, 0xFF0000FF, true);
    EXPECT_GE(tScreenHUD::GetTraceIndex(0), 1);
    EXPECT_LT(tScreenHUD::GetTraceIndex(0), tScreenHUD::TRACE_POINTS);
    // The last x was 59, so 3 is a step back. The old trace is dropped and this point becomes the
    // first of a new one.
    tScreenHUD::AddTracePoint(0, 3.0f, 1.0f, 0xFF0000FF, true);
    EXPECT_EQ(tScreenHUD::GetTraceIndex(0), 1) << "the marker jumped back: a new page";
    // The points of the old page are wiped as well, not just left behind the index.
    EXPECT_EQ(tScreenHUD::GetTrace(0)[5].Colour, 0u);
}

// A catalogue of test entries: usable ones have mix sections of lengths 1000 x (index + 1) per pair.
struct tFakeCatalogue
{
    // Indexed by catalogue position. It needs at least as many entries as the catalogue's Count,
    // because the Usable callback reads it without a range check.
    std::vector<bool> usable;
};
// Counts the calls to the draw, and for Cycle it also decides the answer, so it is set to 0 before
// a mix whose draws matter.
long g_Draws = 0;
// The worst draw for the mix: it keeps naming the same song, here one that is not usable, so a
// draw that simply repeats until it succeeds would never end.
int32_t AlwaysZero(uint32_t)
{
    ++g_Draws;
    return 0;
}
// A predictable draw that goes through the range in order; with six songs and the counter at 0 it
// answers 0, 1, 2, 3.
int32_t Cycle(uint32_t Range)
{
    return static_cast<int32_t>(g_Draws++ % Range);
}

TEST_F(HUD, MixDrawIsBoundedAndStagesFollowEachOther)
{
    static tFakeCatalogue Fake;
    tDanceMix::tCatalogue c{};
    c.pContext = &Fake;
    // The context pointer brings the fake back, so changing Fake.usable between two mixes changes
    // what the next one may draw.
    c.Usable = [](void* p, long i) -> bool { return static_cast<tFakeCatalogue*>(p)->usable[size_t(i)]; };
    c.Verses = [](void*, long) -> const tVerses* { return nullptr; };
    c.Song = [](void*, long) -> tSong* { return nullptr; };

    // Five songs of which only two are usable and the draw always answers 0: the draw still ends.
    Fake.usable = {false, true, false, true, false};
    c.Count = 5;
    g_Draws = 0;
    tDanceMix Few(c, AlwaysZero);
    // At most 160 draws for the four stages, after which the mix has to find its songs without the
    // draw.
    EXPECT_LE(g_Draws, 4 * 8 * 5);
    // The draw named only song 0, which is not usable, so stages 0 and 1 take the two usable songs
    // in catalogue order.
    EXPECT_EQ(Few.GetCatalogueIndex(0), 1);
    EXPECT_EQ(Few.GetCatalogueIndex(1), 3);
    EXPECT_EQ(Few.GetCatalogueIndex(2), 3) << "without a fresh song the previous stage's sings again";
    EXPECT_EQ(Few.GetCatalogueIndex(3), 3);

    Fake.usable = {true, true, true, true, true, true};
    c.Count = 6;
    g_Draws = 0;
    tDanceMix Mix(c, Cycle);
    EXPECT_EQ(Mix.GetCatalogueIndex(0), 0);
    EXPECT_EQ(Mix.GetCatalogueIndex(1), 1);
    EXPECT_EQ(Mix.GetCatalogueIndex(3), 3);
    // The mix starts on stage 0, so three steps reach the last of the four stages. A fourth step
    // is refused and changes nothing.
    for (long s : {1L, 2L, 3L})
        EXPECT_TRUE(Mix.NextSong()) << s;
    EXPECT_EQ(Mix.GetCurrentSongIndex(), 3);
    EXPECT_FALSE(Mix.NextSong());
    EXPECT_EQ(Mix.GetCurrentSongIndex(), 3) << "the last stage stays";
    Mix.ResetToStart();
    EXPECT_EQ(Mix.GetCurrentSongIndex(), 0);
    // Four stages share three pairs of mix sections: the two middle stages both use pair 1.
    EXPECT_EQ((std::vector<long>{tDanceMix::GetMixPair(0), tDanceMix::GetMixPair(1), tDanceMix::GetMixPair(2),
                                 tDanceMix::GetMixPair(3)}),
              (std::vector<long>{0, 1, 1, 2}));

    // Has to exist before the mix is built, since the message comes from the constructor.
    tAssertCapture Asserts;
    // Three songs cannot fill four stages, even with every one of them usable, so each stage gets
    // song 0.
    c.Count = 3;
    tDanceMix Short(c, Cycle);
    EXPECT_TRUE(Asserts.Saw("There are not enough songs for mix mode, using the first song for all mixes"));
    for (long s = 0; s < 4; ++s)
        EXPECT_EQ(Short.GetCatalogueIndex(s), 0);
}

TEST_F(HUD, MixPercentagesCountInFifths)
{
    DanceMix_Create(); // the game's (empty) catalogue: stage 0 current
    tSingServices::Get().SubGameMode = tMain::SUBGAMEMODE_MIX;
    ASSERT_NE(DanceMix_Get(), nullptr);
    // 30 of 40 is 75 per cent of this song, of which the whole mix's rating counts a fifth, 15.
    // GetMixPercent gives the song's own 75.
    tScreenHUD::m_MaxRating[0] = 40;
    tScreenHUD::m_DisplayRating[0] = 30.0f;
    EXPECT_EQ(tScreenHUD::GetRating(0), 15) << "a fifth of 75";
    EXPECT_EQ(tScreenHUD::GetMixPercent(0, 0), 75);
    EXPECT_EQ(tScreenHUD::GetMixPercent(0, 1), -1) << "not sung yet";
    tScreenHUD::m_fScore[0] = 500.0f;
    // The stage moves on first, then ResetScores puts the finished song away: its 75 per cent, and
    // its maximum of 40 added to the total. Unlike in a single song, the score itself is not
    // cleared.
    DanceMix_Get()->NextSong();
    tScreenHUD::ResetScores();
    EXPECT_EQ(tScreenHUD::m_fScore[0], 500.0f) << "the score carries on";
    EXPECT_EQ(tScreenHUD::m_TotalMaxRating[0], 40);
    tScreenHUD::m_MaxRating[0] = 20;
    tScreenHUD::m_DisplayRating[0] = 10.0f;
    // The song being sung has 10 of 20, 50 per cent, so the sum is 50 / 5 + 75 / 5 = 10 + 15.
    EXPECT_EQ(tScreenHUD::GetRating(0), 25) << "a fifth of 50 and a fifth of 75";
    EXPECT_EQ(tScreenHUD::GetMixPercent(0, 0), 75);
    EXPECT_EQ(tScreenHUD::GetMixPercent(0, 1), 50);
    // A slot without a maximum stores 0 for its song rather than dividing by it.
    tScreenHUD::m_MaxRating[0] = 0;
    DanceMix_Get()->NextSong();
    tScreenHUD::ResetScores();
    EXPECT_EQ(tScreenHUD::GetMixPercent(0, 1), 0);
}

// The verse records over a real sing controller and a catalogue song of two verses (0 to 2.8 s and 2.8 to 7 s) whose
// pages run on to 12 s: a line rated after the last verse's end still counts for the last verse, and the verse
// pointer stays on it rather than running past the song's verses.
class HUDVerses : public singtest::tSingTest
{
  protected:
    // The song files are written before the catalogue is built from them, and the song is made the
    // current one last, once the checks have shown that it was found and has its verses.
    void SetUp() override
    {
        tSingTest::SetUp();
        tScreenHUD::InitialisePreLoad();
        tScreenHUD::ResetServices();
        tScreenHUD::Services().PlaySound = [](const char*, bool) -> tSoundEntity* { return nullptr; };
        // A verse is given by its start and its length in sixtieths of a second: 168 is 2.8 s, and
        // 168 + 252 = 420 is 7 s.
        m_Root.Write("songs/t.sgv",
                     tSgvBuilder::File({{"verse one", 0, 168}, {"verse two", 168, 252}}, tSgvBuilder::FourMixPairs()));
        // The NameID "t" is what ties this row to the file songs/t.sgv.
        m_Root.Write("songs/List.csv", "Title,Artist,Length,NameID,ID,VideoOffset,TivrelOffset,Group\n"
                                       "Small Song,Someone,00:12,t,7,0,0,1\n");
        m_pSongs = std::make_unique<tSongs>("/songs", nullptr);
        ASSERT_EQ(m_pSongs->GetNumSongs(), 1);
        ASSERT_NE(m_pSongs->GetSong(0)->GetVerses(), nullptr);
        tMain::Get().SetSong(m_pSongs->GetSong(0));
    }
    // Releases in the order of use: first the HUD's song, then the current song's pointer, and
    // only then the catalogue that owns it, so nothing is left pointing at a freed song.
    void TearDown() override
    {
        tScreenHUD::ReleaseSong();
        tMain::Get().SetSong(nullptr);
        m_pSongs.reset();
        tScreenHUD::ResetServices();
        tSingTest::TearDown();
    }
    // The song's clock run on to Ms, the movie keeping up with it.
    void SingTo(unsigned long Ms)
    {
        tSingEd& rSing = *tScreenHUD::GetSing();
        // The bound on the frames turns a song clock that stands still into a failure of the check
        // below instead of an endless loop.
        for (int f = 0; f < 2000 && rSing.GetGameTime() < Ms; ++f)
        {
            // The movie is set 16 ms ahead of the song before each frame. There may be no movie,
            // in which case the frame runs without it.
            if (singtest::tFakeStream* pMovie = singtest::tWorld::Movie())
                pMovie->m_Time = static_cast<uint32_t>(rSing.GetGameTime() + 16);
            Frame(rSing);
        }
        ASSERT_GE(rSing.GetGameTime(), Ms);
    }
    // Owns the song that the program's current song points to, so it must live until TearDown has
    // cleared that pointer.
    std::unique_ptr<tSongs> m_pSongs;
};

TEST_F(HUDVerses, TheVersePointerStaysOnTheLastVersePastItsEnd)
{
    ASSERT_TRUE(tScreenHUD::StartSong("/songs/t", 1, 1, 0, tTivrelBase::DIFFICULTY_EASY));
    StartSong(*tScreenHUD::GetSing());
    // As the staves start the song: the records follow it from the verse it starts in.
    tScreenHUD::StartVerseRecords(tScreenHUD::GetSing()->GetSongTime());
    // Inside verse one, which ends at 2.8 s, so the OK goes to verse 0.
    SingTo(1000);
    tScreenHUD::Score(0, O, 10, 1000, 0);
    EXPECT_EQ(tScreenHUD::GetVersePos(0), 0);
    // The kit rated the song's first page as it ended (a miss: nobody sings), after verse one's end: the pointer has
    // moved on to verse two.
    SingTo(4000);
    tScreenHUD::Score(0, G, 10, 4000, 0);
    EXPECT_EQ(tScreenHUD::GetVersePos(0), 1);
    // Past the end of verse two, the last.
    SingTo(8000);
    // One second after the last verse's end at 7 s: there is no third verse to move to, so the
    // pointer must stay at 1.
    tScreenHUD::Score(0, P, 10, 8000, 0);
    EXPECT_EQ(tScreenHUD::GetVersePos(0), 1);
    SingTo(10000);
    tScreenHUD::Score(0, O, 10, 10000, 0);
    EXPECT_EQ(tScreenHUD::GetVersePos(0), 1) << "still the last verse";
    EXPECT_EQ(tScreenHUD::GetVerseRating(0, 0), O);
    // A verse's rating is the sum of its lines' rating values, here the lines at 4000, 8000 and
    // 10000. The kit's own miss leaves no trace in either verse's sum.
    EXPECT_EQ(tScreenHUD::GetVerseRating(0, 1), G + P + O) << "the lines after the last verse count for it";
}
} // namespace
