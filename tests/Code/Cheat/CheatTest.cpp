// The button-sequence cheats, fed frame by frame through input user 0 as the main loop feeds them: which sequences
// complete, what the finish-song cheats write into the singing screen's statistics, and that the release build
// follows no sequence at all.
#include "Code/Cheat/Cheat.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr uint32_t U = tZQInput::ACTION_UP, D = tZQInput::ACTION_DOWN, L = tZQInput::ACTION_LEFT,
                   R = tZQInput::ACTION_RIGHT, A = tZQInput::ACTION_BUTTON1, B = tZQInput::ACTION_BUTTON2;
#if ZQ_DEVTOOLS
constexpr bool kCheats = true;
#else
constexpr bool kCheats = false;
#endif

tCheatScores g_Scores;
bool g_bSinging = true;
long g_CheatRating = -1;

class CheatTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_pInput = new tFakeInput;
        ResetScores();
        tCheat::SetScoresHook({[](long Slot, tCheatScores& r)
                               {
                                   if (!g_bSinging || Slot != 0)
                                       return false;
                                   r = g_Scores;
                                   return true;
                               },
                               [](long, const tCheatScores& s) { g_Scores = s; }, [](long s) { g_CheatRating = s; },
                               []() -> tSingEd* { return nullptr; }});
    }
    static void ResetScores()
    {
        tCheat::Get()->Initialise();
        g_Scores = tCheatScores{};
        g_Scores.m_MaxRating = 40;
        g_Scores.m_TotalMaxRating = 60;
        g_Scores.m_BestRun = 7;
        g_Scores.m_NumOK = g_Scores.m_NumGood = g_Scores.m_NumPerfect = 3;
        g_Scores.m_Rating = 4;
        g_CheatRating = -1;
        g_bSinging = true;
    }
    void TearDown() override
    {
        tCheat::SetScoresHook({});
        delete m_pInput;
    }
    // Each step held for a frame and let go the next, as a player presses buttons.
    void Press(const std::vector<uint32_t>& steps)
    {
        for (uint32_t step : steps)
        {
            m_pInput->User(0).Hold(step);
            tCheat::Get()->Update();
            m_pInput->User(0).Hold(0);
            tCheat::Get()->Update();
        }
    }
    static std::vector<uint32_t> Sequence(tCheat::Cheats cheat)
    {
        const uint32_t* p = tCheat::GetSequence(cheat);
        return std::vector<uint32_t>(p, p + tCheat::STEPS);
    }

    tFakeInput* m_pInput = nullptr;
};

TEST_F(CheatTest, EverySequenceIsSixStepsAndNoTwoAreAlike)
{
    for (int a = 0; a < tCheat::CHEAT_MAX; ++a)
    {
        const uint32_t* p = tCheat::GetSequence(static_cast<tCheat::Cheats>(a));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p[tCheat::STEPS], tCheat::END) << a;
        for (int b = a + 1; b < tCheat::CHEAT_MAX; ++b)
            EXPECT_NE(Sequence(static_cast<tCheat::Cheats>(a)), Sequence(static_cast<tCheat::Cheats>(b))) << a << b;
    }
}

// The switches: on once the whole sequence has been newly pressed in order, and on for good. A stray press in the
// middle starts the sequence again, and is not itself taken as a first step; extra buttons pressed with a step still
// count for it; a button held on does not count again.
TEST_F(CheatTest, SwitchesNeedTheirWholeSequenceInOrder)
{
    struct tCase
    {
        const char* what;
        std::vector<uint32_t> presses;
        bool stars, debug;
    };
    const std::vector<uint32_t> stars = Sequence(tCheat::CHEAT_CHANGE_STARS);
    const std::vector<uint32_t> debug = Sequence(tCheat::CHEAT_DISPLAY_DEBUG);
    std::vector<uint32_t> broken = {stars[0], stars[1], stars[2], B};
    broken.insert(broken.end(), stars.begin() + 3, stars.end());
    std::vector<uint32_t> withExtras;
    for (uint32_t step : debug)
        withExtras.push_back(step | B);
    std::vector<uint32_t> restarted = {stars[0], stars[1], B};
    restarted.insert(restarted.end(), stars.begin(), stars.end());
    const tCase cases[] = {
        {"stars", stars, true, false},
        {"debug", debug, false, true},
        {"five steps only", std::vector<uint32_t>(stars.begin(), stars.end() - 1), false, false},
        {"a stray press in the middle", broken, false, false},
        {"extra buttons with each step", withExtras, false, true},
        {"started again after a stray press", restarted, true, false},
    };
    for (const tCase& c : cases)
    {
        tCheat::Get()->Initialise();
        Press(c.presses);
        EXPECT_EQ(tCheat::Get()->ChangeStarsActive(), kCheats && c.stars) << c.what;
        EXPECT_EQ(tCheat::Get()->DisplayDebugActive(), kCheats && c.debug) << c.what;
    }

    // Held down, a step is pressed once.
    tCheat::Get()->Initialise();
    for (uint32_t step : stars)
        for (int frame = 0; frame < 3; ++frame)
        {
            m_pInput->User(0).Hold(frame < 2 ? step : 0);
            tCheat::Get()->Update();
        }
    EXPECT_EQ(tCheat::Get()->ChangeStarsActive(), kCheats);
    // And a switch stays on.
    Press({U, D, A, B, L, R});
    EXPECT_EQ(tCheat::Get()->ChangeStarsActive(), kCheats);
}

// The finish-song cheats on a song of total rating weight 100: the hit counts, score and rating each percentage
// makes, and the forced star rating; "as is" leaves the statistics and the rating alone.
TEST_F(CheatTest, FinishSongCheatsWriteTheirResult)
{
    struct tCase
    {
        tCheat::Cheats cheat;
        long ok, good, perfect, score, rating, stars;
    };
    const tCase cases[] = {
        {tCheat::CHEAT_FINISH_SONG_5_PERCENT, 5, 0, 0, 500, 1, 2},
        {tCheat::CHEAT_FINISH_SONG_50_PERCENT, 25, 13, 0, 5000, 5, 3},
        {tCheat::CHEAT_FINISH_SONG_80_PERCENT, 0, 15, 13, 8000, 8, 4},
        {tCheat::CHEAT_FINISH_SONG_100_PERCENT, 0, 0, 25, 10000, 10, 5},
        {tCheat::CHEAT_FINISH_SONG_AS_IS, 3, 3, 3, 0, 4, -1},
    };
    for (const tCase& c : cases)
    {
        ResetScores();
        Press(Sequence(c.cheat));
        if (!kCheats)
        {
            EXPECT_EQ(g_Scores.m_BestRun, 7) << c.cheat;
            EXPECT_EQ(g_CheatRating, -1) << c.cheat;
            continue;
        }
        EXPECT_EQ(g_Scores.m_BestRun, 0) << c.cheat;
        EXPECT_EQ(g_Scores.m_NumOK, c.ok) << c.cheat;
        EXPECT_EQ(g_Scores.m_NumGood, c.good) << c.cheat;
        EXPECT_EQ(g_Scores.m_NumPerfect, c.perfect) << c.cheat;
        EXPECT_EQ(static_cast<long>(g_Scores.m_DisplayScore), c.score) << c.cheat;
        EXPECT_EQ(g_Scores.m_BestScore, c.score == 0 ? 0 : 10000) << c.cheat;
        EXPECT_EQ(g_Scores.m_Rating, c.rating) << c.cheat;
        EXPECT_EQ(g_CheatRating, c.stars) << c.cheat;
    }
}

// Without a song being sung the finish-song cheats touch nothing.
TEST_F(CheatTest, FinishSongWithoutASongLeavesTheStatistics)
{
    g_bSinging = false;
    tCheat::Get()->FinishSong(100.0f, 5);
    EXPECT_EQ(g_Scores.m_NumPerfect, 3);
    EXPECT_EQ(g_CheatRating, -1);
}
} // namespace
