// The party rules on scripted scores: a host with a clock the test moves, random numbers the test chooses, and a
// record of the sounds, winners, results and singing slots the rules asked for.
#include "Code/Sing/PartyRules.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace
{
// Plays the rules' surroundings from public fields: getters hand back what a test has set, and
// requests such as sounds, winners and results are recorded for checking afterwards. The rules
// work on this object itself, so changing a field between two calls changes what they see next.
// Each test declares the host before the rules that refer to it, so it outlives them. The defaults
// are a running classic song in play mode with a lead line shown and slots 0 and 2 singing.
class tScriptedHost : public tPartyRules::tHost
{
  public:
    // Milliseconds, moved only by the tests. It is separate from the song time handed to Score and
    // UpdateTime: the waits after a decision and the bomb's timer follow this clock, while
    // invincibility follows song time.
    uint32_t m_Now = 100000;
    std::deque<long> m_Randoms; // handed out in order; 0 once used up
    std::vector<std::string> m_Sounds;
    // Bit masks with bit n for slot n, so 4 | 8 is slots 2 and 3. Tests read back(), the latest
    // mask, which needs at least one call to have been made.
    std::vector<int> m_Winners;
    std::vector<long> m_CrowdEnds;
    std::vector<long> m_SingingSlots;
    long m_Root = tPartyRules::ROOTGAMEMODE_PLAY;
    long m_Sub = tPartyRules::SUBGAMEMODE_CLASSIC;
    // Slots 0 and 1 form team A, slots 2 and 3 team B, so the default has one singer in each team.
    bool m_Active[4] = {true, false, true, false};
    long m_Members[4] = {1, 1, 1, 1};
    long m_Shown[4] = {};
    long m_Round = 0;
    bool m_Controller = true, m_Paused = false, m_LeadLine = true;
    // How long, in milliseconds of song time, a slot is shielded after losing a life; -1 switches
    // the shield off so that misses can follow one another closely.
    long m_Span = 1000;
    int m_Results = 0;
    // Without a rope the tug of war is not decided during the song, however far the position goes;
    // a test that wants the decision in mid-song sets this and fills in m_Rope.
    bool m_HasRope = false;
    tPartyRules::tBar m_Rope;
    long m_RopeX = 0;

    uint32_t Now() override { return m_Now; }
    long Random(long Range) override
    {
        // An empty queue gives 0, which lies in any positive range, so tests need to queue only
        // the draws they care about. Values are used up in call order: an extra draw in the rules
        // would shift the later ones.
        long r = 0;
        if (!m_Randoms.empty())
        {
            r = m_Randoms.front();
            m_Randoms.pop_front();
        }
        // A queued value outside the range asked for fails the test but is still returned. This
        // also checks the rules: a queued 4999 passes only if they ask for a range of at least
        // 5000.
        EXPECT_TRUE(Range <= 0 || (r >= 0 && r < Range)) << r << " out of " << Range;
        return r;
    }
    void PlaySound(const char* pName) override { m_Sounds.emplace_back(pName); }
    long RootGameMode() override { return m_Root; }
    long SubGameMode() override { return m_Sub; }
    bool IsActive(long Slot) override { return m_Active[Slot]; }
    long GetNumMembers(long Slot) override { return m_Members[Slot]; }
    // Offset by 10 so that a colour cannot be mistaken for a slot number or for the 0 that means
    // no colour.
    long SlotColourID(long Slot) override { return 10 + Slot; }
    long GetShownScore(long Slot) override { return m_Shown[Slot]; }
    long GetGroupRound() override { return m_Round; }
    bool HasSingController() override { return m_Controller; }
    bool IsPaused() override { return m_Paused; }
    bool LeadLineShown() override { return m_LeadLine; }
    long InvincibleSpan(long) override { return m_Span; }
    unsigned long FirstMoveStarts() override { return 0; }
    void SetWinningSlots(int Mask) override { m_Winners.push_back(Mask); }
    void OpenResults() override { ++m_Results; }
    void SetSingingSlot(long Slot) override { m_SingingSlots.push_back(Slot); }
    void RestScoring() override {}
    void EndCrowd(long Level) override { m_CrowdEnds.push_back(Level); }
    void UpdateCrowd(float, long) override {}
    // Says yes to any name, so no test here covers a choice that depends on a missing bitmap.
    bool BitmapExists(const char*) override { return true; }
    void AllowTOWAnim(bool) override {}
    void ProcessScreen() override {}
    void DebugEarlyExitForces() override {}
    bool GetRope(tPartyRules::tBar& rBar) override
    {
        // The bar is copied out whatever the answer; the return value alone tells the rules
        // whether there is a rope.
        rBar = m_Rope;
        return m_HasRope;
    }
    void SetRopeX(long x) override { m_RopeX = x; }
    bool GetMeter(tPartyRules::tBar&) override { return false; }
    void SetMeterX(long) override {}
    void PlaceBomb(long, long, long) override {}
    void GetBombPosition(long Team, float& rx, float& ry) override
    {
        rx = Team == 0 ? -100.0f : 100.0f;
        ry = 0.0f;
    }
    float ScreenHeight() override { return 480.0f; }

    long Count(const std::string& Sound) const
    {
        long n = 0;
        for (const std::string& s : m_Sounds)
            n += s == Sound ? 1 : 0;
        return n;
    }
};

// Ratings as Score takes them. They also index the five momentum changes of the judges' rows;
// rating 3 is valid there but has no name here because no scripted line uses it.
constexpr long MISS = 0, OK = 1, GOOD = 2, PERFECT = 4;

// ---- last man standing ----

TEST(PartyRules, LastManStandingEndsThreeSecondsAfterTheLastLifeGoes)
{
    tScriptedHost host;
    host.m_Sub = tPartyRules::SUBGAMEMODE_LASTMANSTANDING;
    tPartyRules rules(host);
    // Lives are dealt by mode and by active slot, so both are set on the host beforehand. The
    // other last man standing tests rely on the ten lives a newly built object already has.
    rules.ResetScores();
    ASSERT_EQ(rules.GetLives(0), 10);
    ASSERT_EQ(rules.GetLives(1), 0) << "an inactive slot has no lives";

    // Slot 2 misses a line every two seconds, each after its invincibility (one second) has run out; slot 0 sings
    // well. The game is open until slot 2's tenth miss.
    long Time = 10000;
    // The first miss, at 10000, shields slot 2 until 11000 and the next comes at 12000, so all ten
    // count. The host clock moves by the same 2000 ms because the wait after the decision is
    // measured on it.
    for (int Miss = 1; Miss <= 10; ++Miss)
    {
        rules.UpdateTime(Time, Time);
        EXPECT_TRUE(rules.Score(2, MISS, Time, 0, false));
        EXPECT_TRUE(rules.Score(0, GOOD, Time, 0, false));
        EXPECT_EQ(rules.GetLives(2), 10 - Miss);
        const bool Stop = rules.GameModeEarlyExit(true);
        EXPECT_FALSE(Stop);
        EXPECT_EQ(rules.IsDecided(), Miss == 10) << "after miss " << Miss;
        Time += 2000;
        host.m_Now += 2000;
    }
    // Ten misses make nine ordinary sounds and one final one: the last life has its own sound in
    // place of the usual one.
    EXPECT_EQ(host.Count("loselife"), 9);
    EXPECT_EQ(host.Count("lifeover"), 1);
    EXPECT_EQ(host.m_Winners.back(), 1) << "slot 0, with the most lives, wins";
    EXPECT_FALSE(rules.Score(2, PERFECT, Time, 3, false)) << "a slot out of lives is not scored";

    // Decided 2000 ms ago: the song runs on until 3000 ms have passed.
    const struct
    {
        uint32_t after;
        bool stop;
    } ends[] = {{2000, false}, {3000, false}, {3001, true}};
    // The loop moved the clock on by 2000 ms after the tenth miss, so taking that off gives the
    // moment of the decision. The limit is strict: at exactly 3000 ms the song still runs, at 3001
    // it stops.
    const uint32_t Decided = host.m_Now - 2000;
    for (const auto& c : ends)
    {
        host.m_Now = Decided + c.after;
        EXPECT_EQ(rules.GameModeEarlyExit(true), c.stop) << c.after << " ms after the decision";
    }
}

TEST(PartyRules, LastManStandingInAPartyIsDecidedWhenOneTeamSurvives)
{
    // Lives left are ten minus the misses. The first row leaves 7, 5, 0, 0: team A alone survives,
    // which decides a party but not play mode, where slots 0 and 1 are still rivals (last row). In
    // the second row slots 2 and 3 tie at 6, so both bits are set.
    const struct
    {
        const char* what;
        long root;
        long lives[4]; // misses per slot (each costs a life)
        bool decided;
        int winners;
    } cases[] = {
        {"party: only team A has lives", tPartyRules::ROOTGAMEMODE_PARTY, {3, 5, 10, 10}, true, 1},
        {"party: only team B has lives", tPartyRules::ROOTGAMEMODE_PARTY, {10, 10, 4, 4}, true, 4 | 8},
        {"party: both teams have lives", tPartyRules::ROOTGAMEMODE_PARTY, {3, 10, 10, 9}, false, 1},
        {"play: two survivors go on", tPartyRules::ROOTGAMEMODE_PLAY, {3, 5, 10, 10}, false, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        tScriptedHost host;
        host.m_Sub = tPartyRules::SUBGAMEMODE_LASTMANSTANDING;
        host.m_Root = c.root;
        for (bool& a : host.m_Active)
            a = true;
        host.m_Span = -1; // no invincibility
        tPartyRules rules(host);
        for (long s = 0; s < 4; ++s)
            for (long m = 0; m < c.lives[s]; ++m)
                rules.Score(s, MISS, 1000 + m, 0, false);
        // False even in the decided rows, because the clock has not moved since the decision and
        // the three seconds are still to run.
        EXPECT_FALSE(rules.GameModeEarlyExit(true));
        EXPECT_EQ(rules.IsDecided(), c.decided);
        // The mask is kept up to date before any decision: the third row leaves 7, 0, 0, 1 lives
        // and already names slot 0 as the leader.
        EXPECT_EQ(host.m_Winners.back(), c.winners);
    }
}

TEST(PartyRules, InvincibilityShieldsAMissAndBlinksInItsLastSecond)
{
    tScriptedHost host;
    host.m_Sub = tPartyRules::SUBGAMEMODE_LASTMANSTANDING;
    host.m_Span = 3000;
    tPartyRules rules(host);
    rules.Score(0, MISS, 5000, 0, false); // invincible until 8000
    ASSERT_EQ(rules.GetLives(0), 9);

    rules.UpdateTime(6000, 6000);
    rules.Score(0, MISS, 6000, 0, false);
    EXPECT_EQ(rules.GetLives(0), 9) << "a miss inside the window costs nothing";

    // The icon stays on until less than 1000 ms are left, then shows while the count of whole
    // hundreds left is odd: 850 left gives 8, off; 799 gives 7, on. Exactly 1000 left is still
    // steady, and the shield includes its last millisecond, 8000. The step back from 7901 to 7850
    // shows that the answer depends on the time given, not on earlier frames.
    const struct
    {
        long time;
        bool invincible;
        long icon;
    } frames[] = {
        {6999, true, 1}, {7000, true, 1}, {7001, true, 1}, // 999 left: 9 hundreds, odd
        {7100, true, 1}, {7150, true, 0},                  // 900 left: odd; 850: even
        {7201, true, 1}, {7301, true, 0}, {7901, true, 0}, // 799, 699, 99 left
        {7850, true, 1}, {8000, true, 0}, {8001, false, 0},
    };
    for (const auto& f : frames)
    {
        rules.UpdateTime(f.time, f.time);
        EXPECT_EQ(rules.IsInvincible(0), f.invincible) << f.time;
        EXPECT_EQ(rules.GetDisplayInvincible(0), f.icon) << f.time;
    }
    rules.Score(0, MISS, 8001, 0, false);
    EXPECT_EQ(rules.GetLives(0), 8) << "after the window a miss costs a life again";
}

TEST(PartyRules, EveryThirdPerfectInARunGivesALifeBackUpToTen)
{
    tScriptedHost host;
    host.m_Sub = tPartyRules::SUBGAMEMODE_LASTMANSTANDING;
    host.m_Span = -1;
    tPartyRules rules(host);
    rules.Score(0, MISS, 1, 0, false);
    rules.Score(0, MISS, 2, 0, false);
    ASSERT_EQ(rules.GetLives(0), 8);
    // The run length is Score's fourth argument. Runs 3 and 6 each add a life to the 8 left,
    // giving 10; run 9 would add another but the cap holds it at 10.
    const long expected[] = {8, 8, 9, 9, 9, 10, 10, 10, 10};
    for (long Run = 1; Run <= 9; ++Run)
    {
        rules.Score(0, PERFECT, 10 + Run, Run, false);
        EXPECT_EQ(rules.GetLives(0), expected[Run - 1]) << "run " << Run;
    }
}

// ---- tug of war ----

TEST(PartyRules, TugOfWarIsWonBeyondThreeHundredAndEndsThreeSecondsLater)
{
    // Team A pulls the position below zero, team B above it. In the second row slot 0 has no
    // partner, so its pulls count double and 40 lines do what takes team B's pair 80.
    const struct
    {
        const char* what;
        bool active[4];
        std::vector<std::pair<long, long>> lines; // slot, rating
        int winners;
        long aWin, bWin;
    } cases[] = {
        {"team B pulls past 300",
         {true, true, true, true},
         std::vector<std::pair<long, long>>(80, {2, PERFECT}),
         4,
         0,
         1},
        {"a lone singer of team A pulls twice as hard",
         {true, false, true, true},
         std::vector<std::pair<long, long>>(40, {0, PERFECT}),
         1,
         1,
         0},
        {"rope in the middle at the end", {true, false, true, false}, {{0, OK}, {2, OK}}, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        tScriptedHost host;
        host.m_Sub = tPartyRules::SUBGAMEMODE_TUGOFWAR;
        for (int s = 0; s < 4; ++s)
            host.m_Active[s] = c.active[s];
        tPartyRules rules(host);
        // Each line is followed by a frame; the pulls' momentum then decays with no crowd kick (it stays above
        // the kick region while the pulls come).
        long Time = 1000;
        for (const auto& l : c.lines)
        {
            rules.Score(l.first, l.second, Time, 0, false);
            // The frame's draw is fixed at 0, which keeps the rope's path the same in each run.
            host.m_Randoms.push_back(0);
            rules.UpdateTime(Time, Time);
            Time += 16;
        }
        const float Position = rules.GetTOWPosition();
        if (c.aWin != 0)
            EXPECT_LE(Position, -300.0f);
        else if (c.bWin != 0)
            EXPECT_GE(Position, 300.0f);
        else
            EXPECT_TRUE(Position > -300.0f && Position < 300.0f) << Position;
        EXPECT_FALSE(rules.IsDecided()) << "without the rope's controls only the end decides";

        // The argument tells whether the song is still running. With false the rope's position
        // decides at once and the answer is true without the three-second wait.
        EXPECT_TRUE(rules.GameModeEarlyExit(false));
        EXPECT_TRUE(rules.IsDecided());
        // A tug of war names its winner by a single bit, 1 for team A and 4 for team B: the first
        // row gives 4 although slot 3 is active too. Last man standing sets a bit for each tied
        // slot instead.
        EXPECT_EQ(host.m_Winners.back(), c.winners);
        EXPECT_EQ(rules.GetAWin(), c.aWin);
        EXPECT_EQ(rules.GetBWin(), c.bWin);
        EXPECT_EQ(host.Count("tugwin"), 1);
        EXPECT_FALSE(rules.Score(0, PERFECT, Time, 0, false)) << "a decided rope no longer moves";
    }
}

TEST(PartyRules, TugOfWarRopeLeavingItsRangeDecidesAndTheSongEndsAfterTheFall)
{
    tScriptedHost host;
    host.m_Sub = tPartyRules::SUBGAMEMODE_TUGOFWAR;
    host.m_HasRope = true;
    host.m_Rope.MarkerX = 0;
    host.m_Rope.MarkerWidth = 20;
    host.m_Rope.BarWidth = 20;
    host.m_Rope.RangeWidth = 20; // the moving control leaves the range 10 units off centre: a position of 400
    tPartyRules rules(host);
    long Time = 1000;
    // The time limit allows about 6200 frames, so a rope that never leaves its range fails the
    // assertion below rather than looping for ever.
    while (!rules.IsDecided() && Time < 100000)
    {
        rules.Score(2, PERFECT, Time, 0, false);
        host.m_Randoms.push_back(0);
        rules.UpdateTime(Time, Time);
        // Half the range, 10 units, stands for a position of 400, hence the factor 0.025. The cast
        // drops the fraction: a position of 390 is 9.75 units and puts the control at 9.
        EXPECT_EQ(host.m_RopeX, static_cast<long>(rules.GetTOWPosition() * 0.025f));
        Time += 16;
    }
    ASSERT_TRUE(rules.IsDecided());
    EXPECT_GT(rules.GetTOWPosition(), 400.0f);
    EXPECT_EQ(rules.GetBWin(), 1);
    EXPECT_EQ(host.m_Winners.back(), 4);

    // The loop never moved the host clock, so its present value is exactly the time of the
    // decision.
    const uint32_t Decided = host.m_Now;
    const struct
    {
        uint32_t after;
        bool stop;
        const char* icon;
    } frames[] = {{0, false, "//gui/hud/tow_fall_blue_01"},
                  {250, false, "//gui/hud/tow_fall_blue_03"},
                  {2999, false, "//gui/hud/tow_fall_blue_05"},
                  {3000, false, "//gui/hud/tow_fall_blue_05"},
                  {3001, true, "//gui/hud/tow_fall_blue_05"}};
    for (const auto& f : frames)
    {
        host.m_Now = Decided + f.after;
        // The song time is the same in each of these frames: the falling animation advances with
        // the host clock alone, and its last picture stays up until the song stops.
        rules.UpdateTime(Time, Time);
        EXPECT_STREQ(rules.GetTeamIcon(1), f.icon) << f.after;
        EXPECT_EQ(rules.GameModeEarlyExit(true), f.stop) << f.after;
    }
}

// ---- judges ----

TEST(PartyRules, JudgesStartFromTheRoundsRowClampedToTheTable)
{
    const struct
    {
        long round;
        float position;
        long acceptable, maxTolerance;
        float change[5];
    } cases[] = {
        {0, 5000.0f, 1000, 10000, {-6, -2, 2, 0, 6}},
        {5, 7000.0f, 3500, 7000, {-8, -4, 1, 0, 3}},
        {9, 8600.0f, 5500, 4600, {-16, -8, 0, 0, 3}},
        {12, 8600.0f, 5500, 4600, {-16, -8, 0, 0, 3}}, // past the table: its last row
        {-2, 5000.0f, 1000, 10000, {-6, -2, 2, 0, 6}},
    };
    for (const auto& c : cases)
    {
        // 0 and -1 only select which end of the random part is tried. With a maximum of 10000, a
        // draw of 0 gives 5000 and a draw of 4999 gives 9999.
        for (long r : {0L, -1L})
        {
            tScriptedHost host;
            tPartyRules rules(host);
            // The tolerance is half the maximum plus a random part below half: both ends of that part.
            host.m_Randoms.push_back(r < 0 ? c.maxTolerance / 2 - 1 : 0);
            rules.InitJudges(c.round);
            EXPECT_FLOAT_EQ(rules.GetJudgePosition(), c.position) << c.round;
            EXPECT_EQ(rules.GetAcceptableCrowdLevel(), c.acceptable) << c.round;
            EXPECT_EQ(rules.GetMaxTollerance(), c.maxTolerance) << c.round;
            EXPECT_EQ(rules.GetTollerance(), r < 0 ? c.maxTolerance - 1 : c.maxTolerance / 2) << c.round;
            for (int i = 0; i < 5; ++i)
                EXPECT_FLOAT_EQ(rules.GetMomentumChange(i), c.change[i]) << c.round << " rating " << i;
        }
    }
}

TEST(PartyRules, AQuietCrowdEarnsCrossesAndTheThirdEndsAnEarlyRound)
{
    tScriptedHost host;
    host.m_Sub = tPartyRules::SUBGAMEMODE_JUDGED;
    host.m_Active[2] = false; // one singer
    tPartyRules rules(host);
    host.m_Randoms.push_back(0);
    rules.InitJudges(0); // tolerance 5000 ms
    // Misses drive the meter to the floor.
    long Time = 1000;
    for (int i = 0; i < 20; ++i)
        rules.Score(0, MISS, Time, 0, false);
    // The steps run on from one another. 240 and 12 frames make 5040 ms, just past the tolerance,
    // so the first cross falls at the very end of the third step. The next 8000 ms lie inside the
    // grace. The fifth step needs 1960 + 5000 = 6960 of its 8000 ms for the second cross, leaving
    // 1040 ms of new grace used; the last needs 8960 + 5000 = 13960 of its 16000 ms.
    const struct
    {
        bool leadLine;
        long frames; // 20 ms frames
        long crosses;
    } steps[] = {
        {false, 2000, 0}, // no line shown: the tolerance holds
        {true, 240, 0},   // 4800 ms below the level
        {true, 12, 1},    // past 5000 ms: a cross
        {true, 400, 1},   // the 10 s grace after a cross
        {true, 400, 2},   // the grace's last 1960 ms, then 5000 ms more
        {true, 800, 3},
    };
    for (const auto& s : steps)
    {
        host.m_LeadLine = s.leadLine;
        for (long f = 0; f < s.frames; ++f)
        {
            // A draw of 0 keeps any tolerance drawn along the way at its minimum, 5000 ms in round
            // 0, which the step lengths count on.
            host.m_Randoms.push_back(0);
            rules.UpdateTime(Time, Time);
            Time += 20;
            host.m_Now += 20;
        }
        EXPECT_EQ(rules.GetCrosses(), s.crosses) << "at " << Time;
        if (s.crosses < 3)
        {
            EXPECT_FALSE(rules.GameModeEarlyExit(true));
        }
    }
    EXPECT_EQ(host.Count("buzzer"), 3);
    EXPECT_TRUE(rules.GameModeEarlyExit(true)) << "three crosses in round 0 end it";
    EXPECT_EQ(host.m_CrowdEnds.back(), 1);

    // The round is asked of the host at each call, so changing it here alters the answer although
    // InitJudges was given round 0 and the three crosses stand.
    host.m_Round = 5;
    EXPECT_FALSE(rules.GameModeEarlyExit(true)) << "from round 5 on crosses do not end the round";
}

TEST(PartyRules, TheJudgesEndingCrowdFollowsCrossesAndTheMeter)
{
    // The cheat rating sets crosses and meter together, which gives a known state without singing.
    // At 60 % of the meter two crosses still earn crowd level 3 and a third drops it to 2; the
    // test above, with three crosses and the meter at its floor, ends at 1.
    const struct
    {
        long stars;
        long crosses;
        float fraction;
        long crowd;
    } cases[] = {
        {5, 0, 1.0f, 4}, // the meter full, no cross
        {4, 0, 0.6f, 3},
        {2, 2, 0.6f, 3}, // two crosses and 60 % of the meter
        {1, 3, 0.6f, 2},
    };
    for (const auto& c : cases)
    {
        tScriptedHost host;
        host.m_Sub = tPartyRules::SUBGAMEMODE_GROUPCOOP;
        host.m_Round = 6;
        tPartyRules rules(host);
        rules.SetCheatRating(c.stars);
        EXPECT_EQ(rules.GetCrosses(), c.crosses) << c.stars;
        EXPECT_FLOAT_EQ(rules.GetJudgePosition(), c.fraction * 10000.0f) << c.stars;
        EXPECT_TRUE(rules.GameModeEarlyExit(false));
        EXPECT_EQ(host.m_CrowdEnds.back(), c.crowd) << c.stars;
    }
}

// ---- pass the bomb ----

// Runs 20 ms frames of the bomb's timer until it explodes or the frame limit passes; the sung time it took.
long FramesToExplosion(tScriptedHost& host, tPartyRules& rules, long Frames)
{
    // Counts the frame that sets the bomb off as well. A return of 0 can mean that the bomb was
    // already exploding or that no line was sung, so callers check IsExploding themselves. The
    // 3000 frames they pass are 60 s, longer than the longest fuse.
    long Sung = 0;
    for (long f = 0; f < Frames && !rules.IsExploding(); ++f)
    {
        host.m_Now += 20;
        rules.UpdatePassTheBomb();
        if (host.m_LeadLine && !host.m_Paused)
            Sung += 20;
    }
    return Sung;
}

TEST(PartyRules, TheBombExplodesAfterThirtyToFortyFiveSecondsOfSungLines)
{
    // The fuse is 30000 ms plus the draw, and it is only looked at every 20 ms: 44999 is passed on
    // the frame that reaches 45000.
    const struct
    {
        long random;
        long explodesAt;
    } cases[] = {{0, 30000}, {7000, 37000}, {14999, 45000}};
    for (const auto& c : cases)
    {
        tScriptedHost host;
        host.m_Sub = tPartyRules::SUBGAMEMODE_PASSTHEBOMB;
        tPartyRules rules(host);
        host.m_Randoms = {c.random, 0};
        rules.InitPassTheBomb();
        ASSERT_EQ(rules.GetBombTeam(), 0);
        EXPECT_EQ(host.m_SingingSlots.back(), 0);

        // Time without a lead line or while paused does not burn the fuse.
        host.m_LeadLine = false;
        EXPECT_EQ(FramesToExplosion(host, rules, 3000), 0);
        host.m_LeadLine = true;
        host.m_Paused = true;
        for (int i = 0; i < 3000; ++i)
        {
            host.m_Now += 20;
            rules.UpdatePassTheBomb();
        }
        EXPECT_FALSE(rules.IsExploding());
        host.m_Paused = false;

        const long Sung = FramesToExplosion(host, rules, 3000);
        EXPECT_EQ(Sung, c.explodesAt) << c.random;
        // The helper stops as soon as the explosion begins, so the life is taken at its start and
        // not after the animation.
        EXPECT_EQ(rules.GetBombLives(0), 2);
        EXPECT_EQ(host.Count("pass_bomb_explode"), 1);
    }
}

// Each turn burns a fuse in team A's hands, lets the explosion play out, and has team B pass the
// bomb back so that team A loses all three lives. Only the first fuse's draw is queued; later
// draws find the queue empty and get 0, which keeps each fuse at 30 s, within the 3000 frames
// allowed.
TEST(PartyRules, ThirdExplosionForOneTeamOpensTheResultsWithTheOtherTeamWinning)
{
    tScriptedHost host;
    host.m_Sub = tPartyRules::SUBGAMEMODE_PASSTHEBOMB;
    for (bool& a : host.m_Active)
        a = true;
    tPartyRules rules(host);
    host.m_Randoms = {0, 0};
    rules.InitPassTheBomb();
    ASSERT_EQ(rules.GetTeamSize(0), 2);
    ASSERT_EQ(rules.GetBombTeam(), 0);
    for (int Explosion = 1; Explosion <= 3; ++Explosion)
    {
        FramesToExplosion(host, rules, 3000);
        ASSERT_TRUE(rules.IsExploding());
        EXPECT_EQ(rules.GetBombLives(0), 3 - Explosion);
        EXPECT_EQ(rules.GetExplosionVisible(0), 1);
        EXPECT_EQ(rules.GetBombVisible(0), 0);
        // A perfect line does not pass a bomb that is going off.
        rules.Score(0, PERFECT, 0, 1, false);
        // The explosion's fourteen frames of 60 ms.
        for (int f = 0; f < 20 && rules.IsExploding(); ++f)
        {
            // One step is one picture of the explosion. Fourteen are needed and the loop allows
            // twenty, so an explosion that does not finish is caught by the check after it.
            host.m_Now += 60;
            rules.UpdatePassTheBomb();
        }
        EXPECT_FALSE(rules.IsExploding());
        // The third explosion takes the last life and opens the results, so there is no handover
        // to check and nothing to pass back.
        if (Explosion < 3)
        {
            EXPECT_EQ(rules.GetBombTeam(), 1) << "the bomb goes on to the other team";
            EXPECT_EQ(host.m_Results, 0);
            // Team B passes it straight back with a perfect line.
            rules.Score(2, PERFECT, 0, 1, false);
            EXPECT_EQ(rules.GetBombTeam(), 0);
        }
    }
    EXPECT_EQ(rules.GetBombLives(0), 0);
    EXPECT_EQ(host.m_Results, 1);
    EXPECT_EQ(host.m_Winners.back(), 4 | 8) << "team B's slots win";
    // The bomb changes teams four times, twice after an explosion and twice on team B's perfect
    // line, but the sound is played only twice: it does not go with every handover.
    EXPECT_EQ(host.Count("pass_bomb_next"), 2);
    // Team A's singer moved on each time the bomb left it: slots 0, 1, 0 after two passes away.
    EXPECT_EQ(rules.GetNextPlayerSlot(0), 0);
    EXPECT_EQ(rules.GetNextPlayerSlot(1), 2);
}

// The holder's slot number and colour follow the bomb: each team's next singer in turn, the colour the player setup
// gives that slot.
TEST(PartyRules, TheNextSingersNumberAndColourFollowTheBomb)
{
    tScriptedHost host;
    host.m_Sub = tPartyRules::SUBGAMEMODE_PASSTHEBOMB;
    for (bool& a : host.m_Active)
        a = true;
    tPartyRules rules(host);
    EXPECT_EQ(rules.GetNextPlayerColour(), 0) << "nobody holds a bomb yet";
    host.m_Randoms = {0, 0};
    rules.InitPassTheBomb();
    // The turns alternate between teams and, within a team, between its singers: slots 0, 2, 1, 3
    // and then 0 again. The text is the slot number counted from 1, and the colour is the host's
    // 10 plus the slot, so slot 2 gives "3" and 12.
    const struct
    {
        long Scorer;       // the slot whose perfect line passes the bomb on (-1: none, the start)
        const char* pText; // who sings next
        long Colour;
    } steps[] = {{-1, "1", 10}, {0, "3", 12}, {2, "2", 11}, {1, "4", 13}, {3, "1", 10}};
    for (const auto& step : steps)
    {
        if (step.Scorer >= 0)
            rules.Score(step.Scorer, PERFECT, 0, 1, false);
        EXPECT_STREQ(rules.GetNextPlayerString(), step.pText) << step.Scorer;
        EXPECT_EQ(rules.GetNextPlayerColour(), step.Colour) << step.Scorer;
    }
}

TEST(PartyRules, TheFuseAnimatesFromNineSecondsLeftAndFasterNearTheEnd)
{
    tScriptedHost host;
    host.m_Sub = tPartyRules::SUBGAMEMODE_PASSTHEBOMB;
    tPartyRules rules(host);
    host.m_Randoms = {0, 0};
    rules.InitPassTheBomb();
    // Frames of 20 ms: count the fuse frame changes in each whole second left.
    std::vector<long> Changes(31, 0);
    long Frame = rules.GetBombFrame();
    while (!rules.IsExploding())
    {
        host.m_Now += 20;
        rules.UpdatePassTheBomb();
        if (rules.GetBombFrame() != Frame)
        {
            // The time left is read after the update, so a change is counted in the second the
            // frame has reached: 980 ms left goes to counter 0, 1000 to counter 1.
            ++Changes[rules.GetBombTimeRemaining() / 1000];
            Frame = rules.GetBombFrame();
        }
    }
    for (long s = 9; s <= 30; ++s)
        EXPECT_EQ(Changes[s], 0) << s << " s left";
    // Speed 1 (8 and 7 s left): a 60 ms frame every three 20 ms frames; speed 5 (the last second): every frame.
    EXPECT_NEAR(Changes[8], 17, 1);
    // A second holds fifty 20 ms frames and 50 / 3 is 16.7, so the count depends on where the
    // cycle stood when the second began; hence the margin of one.
    EXPECT_NEAR(Changes[7], 17, 1);
    EXPECT_NEAR(Changes[6], 25, 1); // speed 2: every other frame
    EXPECT_EQ(Changes[4], 50);      // speed 3 and more: every frame
    // At most one change can be seen per update, so higher speeds cannot push the count above 50.
    EXPECT_EQ(Changes[2], 50);
    EXPECT_EQ(Changes[0], 49); // the fiftieth frame explodes
}

// ---- the other modes ----

TEST(PartyRules, OtherModesEndWithEveryTiedHighestShownScoreWinning)
{
    // Each active slot that equals the best score gets its bit: 900 twice gives 2 | 4. In the
    // second row slot 1's 9999 is passed over and the two active zeros tie, and a lone singer with
    // 0 still wins.
    const struct
    {
        long sub;
        bool active[4];
        long shown[4];
        int winners;
    } cases[] = {
        {tPartyRules::SUBGAMEMODE_CLASSIC, {true, true, true, true}, {500, 900, 900, 100}, 2 | 4},
        {tPartyRules::SUBGAMEMODE_MIX, {true, false, true, false}, {0, 9999, 0, 0}, 1 | 4}, // inactive ignored
        {tPartyRules::SUBGAMEMODE_KNOWYOURSONG, {false, false, false, true}, {0, 0, 0, 0}, 8},
    };
    for (const auto& c : cases)
    {
        tScriptedHost host;
        host.m_Sub = c.sub;
        for (int s = 0; s < 4; ++s)
        {
            host.m_Active[s] = c.active[s];
            host.m_Shown[s] = c.shown[s];
        }
        tPartyRules rules(host);
        // While the song runs these modes have nothing that could end it early; the winners are
        // checked after the call that reports the song's end.
        EXPECT_FALSE(rules.GameModeEarlyExit(true));
        EXPECT_TRUE(rules.GameModeEarlyExit(false));
        EXPECT_EQ(host.m_Winners.back(), c.winners) << c.sub;
        rules.DebugEarlyExit();
        EXPECT_TRUE(rules.GameModeEarlyExit(true)) << "the debug early exit stops a running song";
    }
}
} // namespace
