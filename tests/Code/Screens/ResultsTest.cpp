// The results' count-up, winners, stages, personal bests and achievements on handed-over performances, with a
// scripted host: a clock the test moves, the modes, the tally and the profiles' stored bests as the test sets them,
// and a record of what the results stored, unlocked, saved and played.
#include "Code/Screens/ScreenResults.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace
{
using R = tScreenResults;

// Stands in for the game around the results: questions are answered from public members that a
// test sets beforehand, and effects are written to members that it reads afterwards. By default
// slots 0 and 2 sing, one for each team. Tests with several cases assign a fresh tScriptedHost
// over the old one, which resets every member but keeps the object's address, so the pointer
// registered in SetUp still holds.
class tScriptedHost : public tScreenResults::tHost
{
  public:
    // Milliseconds, moved by the tests in steps of 16. It starts above zero, which lets the stage
    // test use 0 for "not announced yet".
    uint32_t m_Now = 50000;
    long m_Root = 5, m_Sub = R::SUBGAMEMODE_CLASSIC;
    bool m_Mix = false;
    long m_Round = 0, m_Rounds = 1, m_Wins[2] = {};
    long m_QuitHidden = 0; // times the group career's quit button was hidden
    long m_SongID = 7;
    bool m_Active[4] = {true, false, true, false};
    bool m_Backing[4] = {};
    bool m_Profile[4] = {true, true, true, true};
    // A slot, song and part without an entry reads as a best of 0, so a first positive score beats
    // it. The difficulty is not part of the key.
    std::map<std::tuple<long, long, bool>, long> m_Best; // slot, song, backing -> stored best
    std::vector<std::string> m_Stored;
    std::vector<long> m_Unlocked;
    int m_Saves = 0;
    std::vector<std::string> m_Sounds;
    bool m_WholeSong = true;

    uint32_t Now() override { return m_Now; }
    long RootGameMode() override { return m_Root; }
    long SubGameMode() override { return m_Sub; }
    bool InDanceMix() override { return m_Mix; }
    long GetRound() override { return m_Round; }
    long GetNumRounds() override { return m_Rounds; }
    long GetTeamWins(long Team) override { return m_Wins[Team]; }
    void SetTeamWins(long Team, long Wins) override { m_Wins[Team] = Wins; }
    long GetDifficulty() override { return 1; }
    long GetSongID() override { return m_SongID; }
    bool IsActive(long Slot) override { return m_Active[Slot]; }
    bool IsBacking(long Slot) override { return m_Backing[Slot]; }
    bool HasActiveProfile(long Slot) override { return m_Profile[Slot]; }
    long GetProfileScore(long Slot, long SongID, bool Backing, long) override
    {
        const auto it = m_Best.find({Slot, SongID, Backing});
        return it != m_Best.end() ? it->second : 0;
    }
    // Leaves a readable line for the tests to compare and also updates m_Best, so a later read in
    // the same run sees the new score. A second store of the same score would still add a second
    // line to m_Stored.
    void SetProfileScoreAndPercent(long Slot, long SongID, bool Backing, long Difficulty, long Score,
                                   long Percent) override
    {
        m_Stored.push_back("slot " + std::to_string(Slot) + " song " + std::to_string(SongID) +
                           (Backing ? " backing" : " lead") + " difficulty " + std::to_string(Difficulty) + ": " +
                           std::to_string(Score) + " " + std::to_string(Percent) + "%");
        m_Best[{Slot, SongID, Backing}] = Score;
    }
    void SetBackingAndLeadCompleted(long, long) override {}
    // This -1 reaches the table unchanged: the count-up test expects it as the final STAT_SHAPEUP
    // value.
    long GetShapeUpPercent(long) override { return -1; }
    bool RehearsingWholeSong() override { return m_WholeSong; }
    // Keeps each achievement once, in the order of first unlocking, so tests compare which ones
    // were unlocked and not how often the call was made.
    void Unlock(long Achievement) override
    {
        if (std::find(m_Unlocked.begin(), m_Unlocked.end(), Achievement) == m_Unlocked.end())
            m_Unlocked.push_back(Achievement);
    }
    void SaveProgress() override { ++m_Saves; }
    void PlaySound(const char* pName) override { m_Sounds.emplace_back(pName); }
    void StartCountUpSound() override { m_Sounds.emplace_back("countup"); }
    void StopCountUpSound() override { m_Sounds.emplace_back("countup stop"); }
    bool BlurAtTarget() override { return true; }
    const char* ProfileName(long Slot) override { return m_Names[Slot]; }
    long ControllerNumber(long Slot) override { return Slot + 1; }
    unsigned long ControllerColour(long Slot) override { return 0x10101000u + static_cast<unsigned long>(Slot); }
    // Gives 1 to 4 for the controllers, while SlotColourID gives 5 for slots 0 and 1 and 6 for
    // slots 2 and 3. With no overlap, the colour built in ColourFromID shows which of the two was
    // asked: slot 2 as a singer ends as 0xAB000003, as a team 0xAB000006.
    long ControllerColourID(long Slot) override { return Slot + 1; }
    long SlotColourID(long Slot) override { return Slot < 2 ? 5 : 6; }
    unsigned long ColourFromID(long ColourID) override { return 0xAB000000u + static_cast<unsigned long>(ColourID); }
    // Writes the key and its argument in angle brackets, so nested lookups stay visible: "Cy"
    // gives "<Cy>", and that as the argument of "PlayerWins$0" gives "<PlayerWins$0:<Cy>>". The
    // returned pointer is good only until the next call. The new text is complete before it
    // replaces m_Message, so pArg may itself be the result of the previous call.
    const char* Message(const char* pKey, const char* pArg) override
    {
        m_Message = std::string("<") + pKey + (pArg != nullptr ? std::string(":") + pArg : "") + ">";
        return m_Message.c_str();
    }
    void SetRoleVar(long) override {}
    void NextRound() override { ++m_Round; }
    void HideGroupQuitButton() override { ++m_QuitHidden; }

    const char* m_Names[4] = {"Ada", "Bea", "Cy", "Di"};
    std::string m_Message;

    // Matches the whole name, so counting "countup" does not include "countup stop".
    long Count(const std::string& Sound) const { return long(std::count(m_Sounds.begin(), m_Sounds.end(), Sound)); }
    bool Unlocked(long a) const { return std::find(m_Unlocked.begin(), m_Unlocked.end(), a) != m_Unlocked.end(); }
};

// Lines of a slot: OK, good and perfect counts; the maximum is what all of them perfect would give.
R::tSlotFigures Lines(long OK, long Good, long Perfect, float Score, long Golds = 0, long BestRun = 0)
{
    R::tSlotFigures f;
    f.NumOK = OK;
    f.NumGood = Good;
    f.NumPerfect = Perfect;
    f.NumGolds = Golds;
    f.BestRun = BestRun;
    f.DisplayScore = Score;
    f.BestScore = static_cast<long>(Score);
    // Four points a line is the most a line can give. The accuracies expected below follow from 1
    // point for an OK line, 2 for a good one and 4 for a perfect one.
    f.MaxRating = 4 * (OK + Good + Perfect);
    return f;
}

// The results are driven through static calls and keep their state between tests, so the fixture
// supplies the host and the input anew each time, and Run takes one performance through to its
// end.
class ResultsTest : public ::testing::Test
{
  protected:
    void SetUp() override { R::SetHost(&m_Host); }
    // The host is a member of the fixture and dies with it, so the results must not keep the
    // pointer after the test.
    void TearDown() override { R::SetHost(nullptr); }
    // Opens the results on the performance and runs 16 ms frames until the high scores are stored (or a minute).
    void Run(const R::tPerformance& p, int Winners)
    {
        // The winners and the performance are handed over before CalculateStats, which starts the
        // results on them.
        R::SetWinningSlots(Winners);
        R::SetPerformance(p);
        R::CalculateStats();
        // The limit of 4000 frames at 16 ms is 64 seconds of scripted time, so results that never
        // finish fail the check below instead of hanging the test.
        for (int f = 0; f < 4000 && !R::HighScoresChecked(); ++f)
        {
            R::Update();
            // Sampled after each update, so the vectors hold one entry a frame, with long runs of
            // the same value. They grow over repeated calls of Run within a test.
            m_Reveals.push_back(R::GetRevealStat());
            m_Stages.push_back(R::GetStage());
            m_Host.m_Now += 16;
        }
        ASSERT_TRUE(R::HighScoresChecked());
    }
    tScriptedHost m_Host;
    std::vector<long> m_Reveals;
    std::vector<long> m_Stages;
};

// Places the two singers in slots 0 and 2, one in each team. Slots 1 and 3 keep their default
// figures, and the team scores are given separately, not summed from the singers.
R::tPerformance Song(const R::tSlotFigures& a, const R::tSlotFigures& b, long TeamA = 0, long TeamB = 0)
{
    R::tPerformance p;
    p.HasSong = true;
    p.Slot[0] = a;
    p.Slot[2] = b;
    p.TeamScore[0] = TeamA;
    p.TeamScore[1] = TeamB;
    return p;
}

TEST_F(ResultsTest, AccuracyWeighsOKGoodAndPerfectLinesAgainstTheMostTheyCouldGive)
{
    // In the mix, 2 OK, 1 good and 1 perfect line give 2 + 2 + 4 = 8 of 4 * 4 = 16 points, so 50
    // %. The last case has a maximum of 0 and must come out as 0.
    const struct
    {
        const char* what;
        long ok, good, perfect;
        float accuracy;
    } cases[] = {
        {"every line perfect", 0, 0, 12, 100.0f},
        {"only OK lines", 8, 0, 0, 25.0f},
        {"only good lines", 0, 5, 0, 50.0f},
        {"a mix", 2, 1, 1, 100.0f * 8.0f / 16.0f},
        {"no rated line: nothing to divide by", 0, 0, 0, 0.0f},
    };
    for (const auto& c : cases)
    {
        m_Host = tScriptedHost();
        m_Host.m_Active[2] = false;
        Run(Song(Lines(c.ok, c.good, c.perfect, 1000.0f), R::tSlotFigures()), 1);
        // GetStat is the computed figure and GetDisplayStat the one shown while counting. By the
        // end of Run both must agree.
        EXPECT_FLOAT_EQ(R::GetStat(0, R::STAT_ACCURACY), c.accuracy) << c.what;
        EXPECT_FLOAT_EQ(R::GetDisplayStat(0, R::STAT_ACCURACY), c.accuracy) << c.what << ": counted up to it";
    }
    EXPECT_EQ(R::Accuracy(0.0f, 0.0f, 0.0f, 0.0f), 0.0f);
}

TEST_F(ResultsTest, TheFiguresCountUpOneAfterAnotherWithTheScoreToItsSound)
{
    Run(Song(Lines(3, 2, 4, 4500.0f, 2, 3), Lines(1, 1, 1, 900.0f)), 1);
    // The order the statistics are revealed in, each once.
    std::vector<long> Order;
    // Folds runs of the same statistic into one entry. One that came back later would be added
    // again, so the comparison also proves that each is revealed only once.
    for (long r : m_Reveals)
        if (Order.empty() || Order.back() != r)
            Order.push_back(r);
    const std::vector<long> Expected = {R::STAT_OK,      R::STAT_GOOD,  R::STAT_PERFECT,      R::STAT_BESTRUN,
                                        R::STAT_SHAPEUP, R::STAT_SCORE, R::STAT_PERSONALBEST, R::STAT_GOLDS};
    EXPECT_EQ(Order, Expected);
    // Two singers' scores count up here, yet the sound starts and stops once for both.
    EXPECT_EQ(m_Host.Count("countup"), 1);
    EXPECT_EQ(m_Host.Count("countup stop"), 1);
    const struct
    {
        long stat;
        float value;
    } finals[] = {{R::STAT_OK, 3},       {R::STAT_GOOD, 2},     {R::STAT_PERFECT, 4}, {R::STAT_BESTRUN, 3},
                  {R::STAT_SHAPEUP, -1}, {R::STAT_SCORE, 4500}, {R::STAT_GOLDS, 2}};
    for (const auto& f : finals)
        EXPECT_FLOAT_EQ(R::GetDisplayStat(0, f.stat), f.value) << "statistic " << f.stat;
    EXPECT_FLOAT_EQ(R::GetDisplayStat(2, R::STAT_SCORE), 900.0f);
    // The slider is scaled to the best score, which stands at 1000: 900 of 4500 gives 200.
    EXPECT_FLOAT_EQ(R::GetDisplayStat(2, R::STAT_SCORESLIDER), 1000.0f * 900.0f / 4500.0f);
    EXPECT_EQ(R::GetMaxScore(), 4500);
}

TEST_F(ResultsTest, TheStagesFollowWhoWonAndWhen)
{
    const struct
    {
        const char* what;
        long sub;
        bool active[4];
        long teamA, teamB;
        // One bit for each slot: 1 is slot 0, 2 is slot 1, 4 is slot 2, and 15 is all four. In the
        // classic cases all bits are set and the team scores decide; in the tug of war these bits
        // decide, so team A wins with 100 against 9000.
        int winners; // set by the rules during the song
        long firstStage;
        long winsA, winsB;
        bool draw;
    } cases[] = {
        {"classic: team A's higher score wins",
         R::SUBGAMEMODE_CLASSIC,
         {true, false, true, false},
         5000,
         3000,
         15,
         R::STAGE_FIRSTRESULTS,
         1,
         0,
         false},
        {"classic: equal team scores are a draw for both",
         R::SUBGAMEMODE_CLASSIC,
         {true, false, true, false},
         4000,
         4000,
         15,
         R::STAGE_FIRSTRESULTS,
         1,
         1,
         true},
        {"tug of war: decided in the song",
         R::SUBGAMEMODE_TUGOFWAR,
         {true, false, true, false},
         100,
         9000,
         1,
         R::STAGE_WINLOSEDRAW,
         1,
         0,
         false},
        {"a single player goes straight to the final table",
         R::SUBGAMEMODE_CLASSIC,
         {true, false, false, false},
         5000,
         0,
         1,
         R::STAGE_LASTRESULTS,
         0,
         0,
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Host = tScriptedHost();
        m_Stages.clear();
        std::copy(std::begin(c.active), std::end(c.active), m_Host.m_Active);
        m_Host.m_Sub = c.sub;
        R::SetWinningSlots(c.winners);
        R::SetPerformance(Song(Lines(1, 1, 1, float(c.teamA)), Lines(1, 1, 1, float(c.teamB)), c.teamA, c.teamB));
        R::CalculateStats();
        EXPECT_EQ(R::GetStage(), c.firstStage);
        // Stays 0 when the announcement is already the first stage, as in the tug of war, because
        // no update enters it. The duration is then not measured.
        uint32_t Announced = 0;
        for (int f = 0; f < 4000 && !R::HighScoresChecked(); ++f)
        {
            // Taken before the update so that a change of stage can be pinned to the frame that
            // made it.
            const long Before = R::GetStage();
            R::Update();
            if (Before != R::STAGE_WINLOSEDRAW && R::GetStage() == R::STAGE_WINLOSEDRAW)
                Announced = m_Host.m_Now;
            if (Before == R::STAGE_WINLOSEDRAW && R::GetStage() == R::STAGE_LASTRESULTS && Announced != 0)
            {
                // 4000 is exactly 250 frames of 16 ms, and the stage is still held at that point;
                // it ends on the next frame, at 4016.
                EXPECT_EQ(m_Host.m_Now - Announced, 4000u + 16u) << "the announcement stays a little over 4 s";
            }
            if (R::GetStage() == R::STAGE_WINLOSEDRAW)
            {
                EXPECT_EQ(R::ShowDraw(), c.draw);
                EXPECT_EQ(R::ShowWinLose(), !c.draw);
            }
            m_Host.m_Now += 16;
        }
        ASSERT_TRUE(R::HighScoresChecked());
        EXPECT_EQ(R::GetStage(), R::STAGE_LASTRESULTS);
        // A draw credits both teams with a win, while a single player's results leave both counts
        // at 0.
        EXPECT_EQ(m_Host.m_Wins[0], c.winsA);
        EXPECT_EQ(m_Host.m_Wins[1], c.winsB);
        EXPECT_EQ(m_Host.Count("winning"), c.firstStage == R::STAGE_LASTRESULTS ? 0 : 1)
            << "the announcement's sound, when there is an announcement";
        EXPECT_TRUE(R::AllowContinue());
    }
}

// The announcement names the winning team in the party modes, else the first winning singer (a name that is a
// message key shows as its message), or the red team when no singer sang among the winners.
TEST_F(ResultsTest, TheAnnouncementNamesTheWinner)
{
    // Winner bits 4 mean slot 2, whose name is "Cy". Bits 2 mean slot 1, which is not active, so
    // no singer can be named and the red team stands in, although the root mode is not the party.
    const struct
    {
        const char* what;
        long root;
        int winners;
        long teamA, teamB;
        const char* message;
        unsigned long colour;
    } cases[] = {
        {"a party won by the blue team", R::ROOTGAMEMODE_PARTY, 4, 1000, 3000, "<TeamWins$0:<Blue_Team>>", 0xAB000006},
        {"a party won by the red team", R::ROOTGAMEMODE_PARTY, 1, 3000, 1000, "<TeamWins$0:<Red_Team>>", 0xAB000005},
        {"the second singer won", 5, 4, 1000, 3000, "<PlayerWins$0:<Cy>>", 0xAB000003},
        {"no singer among the winners", 5, 2, 3000, 1000, "<PlayerWins$0:<Red_Team>>", 0xAB000005},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Host = tScriptedHost();
        m_Host.m_Root = c.root;
        m_Host.m_Rounds = 3;
        // The message belongs to the results and not to the host, so a fresh host does not clear
        // the previous case's text.
        R::EmptyWinMessage();
        R::SetWinningSlots(c.winners);
        R::SetPerformance(Song(Lines(1, 1, 1, float(c.teamA)), Lines(1, 1, 1, float(c.teamB)), c.teamA, c.teamB));
        R::CalculateStats();
        // Stops on the first frame of the announcement, so the message and the colour must be
        // ready as soon as the stage is entered.
        for (int f = 0; f < 4000 && R::GetStage() != R::STAGE_WINLOSEDRAW; ++f)
        {
            R::Update();
            m_Host.m_Now += 16;
        }
        ASSERT_TRUE(R::ShowWinLose());
        EXPECT_STREQ(R::GetWinMessage(), c.message);
        EXPECT_EQ(R::GetWinColour(), c.colour) << "the team's or the winner's controller's colour";
    }
}

TEST_F(ResultsTest, OnlyAScoreAboveTheStoredBestIsAPersonalBestAndIsStoredAndSaved)
{
    const struct
    {
        const char* what;
        long stored;
        bool backing;
        bool best;
    } cases[] = {
        {"above the stored best", 4999, false, true},
        {"equal to it", 5000, false, false},
        {"below it", 6000, false, false},
        {"the backing part keeps its own best", 6000, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Host = tScriptedHost();
        m_Host.m_Active[2] = false;
        m_Host.m_Backing[0] = c.backing;
        // The stored best is always entered for the lead part. The backing case therefore finds no
        // entry, compares with 0, and 5000 is a best despite the 6000.
        m_Host.m_Best[{0, 7, false}] = c.stored;
        Run(Song(Lines(2, 0, 2, 5000.0f), R::tSlotFigures()), 1);
        EXPECT_EQ(R::IsPersonalBest(0), c.best);
        EXPECT_EQ(m_Host.Count("thumbup"), c.best ? 1 : 0) << "once, the frame the score passes the best";
        EXPECT_EQ(m_Host.m_Saves, c.best ? 1 : 0) << "a new best is saved at once";
        if (c.best)
        {
            ASSERT_EQ(m_Host.m_Stored.size(), 1u);
            // 2 OK and 2 perfect lines give 2 + 8 = 10 of 16 points. That is 62.5 %, and the
            // stored percentage drops the fraction: 62.
            EXPECT_EQ(m_Host.m_Stored[0], std::string("slot 0 song 7") + (c.backing ? " backing" : " lead") +
                                              " difficulty 1: 5000 " + std::to_string(100 * 10 / 16) + "%");
        }
        else
        {
            EXPECT_TRUE(m_Host.m_Stored.empty());
        }
    }
}

TEST_F(ResultsTest, AProfileMissingOrInactiveIsNeverAPersonalBest)
{
    // Slot 0 still sings, and 9000 would beat the missing best of 0, so only the lack of a profile
    // can keep the score from being stored.
    m_Host.m_Profile[0] = false;
    m_Host.m_Active[2] = false;
    Run(Song(Lines(0, 0, 4, 9000.0f), R::tSlotFigures()), 1);
    EXPECT_FALSE(R::IsPersonalBest(0));
    EXPECT_TRUE(m_Host.m_Stored.empty());
    EXPECT_EQ(m_Host.m_Saves, 0);
}

TEST_F(ResultsTest, APartyTeamOfOneScoresDoubleAndADecidedPartyAllowsNoReplay)
{
    m_Host.m_Root = R::ROOTGAMEMODE_PARTY;
    m_Host.m_Rounds = 3;
    // Rounds count from 0, so this is the second of three. Red's win here makes it 2 to 0, and the
    // one round left cannot bring blue level.
    m_Host.m_Round = 1;
    m_Host.m_Wins[0] = 1;
    Run(Song(Lines(1, 1, 1, 3000.0f), Lines(1, 1, 1, 1000.0f), 6000, 2000), 1);
    EXPECT_FLOAT_EQ(R::GetStat(0, R::STAT_SCORE), 6000.0f) << "slot 1 is empty: slot 0 counts double";
    EXPECT_EQ(m_Host.m_Wins[0], 2);
    EXPECT_TRUE(R::PartyFinished()) << "2 to 0 with one round left";
    EXPECT_FALSE(R::AllowReplay());
    EXPECT_TRUE(m_Host.Unlocked(R::ACH_PARTY_ON));
    EXPECT_TRUE(m_Host.Unlocked(R::ACH_TAVU_GET_STARTED));
}

TEST_F(ResultsTest, NobodyScoringGivesEmptySlidersAndTeamAccuracies)
{
    // Slots 0 and 2 are active but have default figures, so both the best score and the maximum
    // rating, the divisors of slider and accuracy, are zero.
    R::tPerformance p;
    p.HasSong = true;
    Run(p, 15);
    for (long Row = 0; Row < R::ROWS; ++Row)
    {
        EXPECT_EQ(R::GetDisplayStat(Row, R::STAT_SCORESLIDER), 0.0f) << Row;
        EXPECT_FALSE(std::isnan(R::GetDisplayStat(Row, R::STAT_ACCURACY))) << Row;
        EXPECT_FALSE(std::isnan(R::GetDisplayStat(Row, R::STAT_SCORESLIDER))) << Row;
    }
    // Row 4 lies beyond the singers' slots 0 to 3, among the rows for the teams.
    EXPECT_EQ(R::GetDisplayStat(4, R::STAT_ACCURACY), 0.0f);
}

TEST_F(ResultsTest, AchievementsFollowTheModeThePartAndTheAccuracy)
{
    // The first case sits exactly on the limit: 1 perfect and 2 OK lines give 6 of 12 points, 50
    // %. Four OK lines give only 4 of 16. The last case is perfect on the lead part too, but a
    // rehearsal of a few verses earns only its own achievement.
    const struct
    {
        const char* what;
        long root, sub;
        bool backing;
        bool wholeSong;
        long perfect, ok;
        std::vector<long> unlocked;
    } cases[] = {
        {"know your song at 50 %", 5, R::SUBGAMEMODE_KNOWYOURSONG, false, true, 1, 2, {R::ACH_KNOW_YOUR_SONG}},
        {"know your song below 50 %", 5, R::SUBGAMEMODE_KNOWYOURSONG, false, true, 0, 4, {}},
        {"every lead line perfect", 5, R::SUBGAMEMODE_CLASSIC, false, true, 5, 0, {R::ACH_PITCH_PERFECT}},
        {"every backing line perfect", 5, R::SUBGAMEMODE_CLASSIC, true, true, 5, 0, {}},
        {"a rehearsal of a few verses",
         R::ROOTGAMEMODE_REHEARSE,
         R::SUBGAMEMODE_CLASSIC,
         false,
         false,
         5,
         0,
         {R::ACH_PRACTICE_MAKES_PERFECT}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Host = tScriptedHost();
        m_Host.m_Active[2] = false;
        m_Host.m_Root = c.root;
        m_Host.m_Sub = c.sub;
        m_Host.m_Backing[0] = c.backing;
        m_Host.m_WholeSong = c.wholeSong;
        Run(Song(Lines(c.ok, 0, c.perfect, 2000.0f), R::tSlotFigures()), 1);
        // Sorted because the order of unlocking does not matter here. The whole list is compared,
        // so an achievement too many fails as well as a missing one.
        std::vector<long> Unlocked = m_Host.m_Unlocked;
        std::sort(Unlocked.begin(), Unlocked.end());
        EXPECT_EQ(Unlocked, c.unlocked);
        if (!c.wholeSong)
        {
            EXPECT_TRUE(m_Host.m_Stored.empty()) << "part of a song sets no best";
        }
    }
}
} // namespace
