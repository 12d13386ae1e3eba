// The song selection's carousel arithmetic: which entry each cover shows, the steps and spins, the tick sound's pace,
// the covers' slide, the rank texts and the bounded random draw.
#include "Code/Screens/SelectSongCarousel.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using namespace SelectSongCarousel;

// With 5 entries or more the 15 covers run round the list with the middle cover (6) on the entry at the position;
// with fewer the entries sit around covers 3 to 5 and the rest stay empty.
TEST(SelectSongCarousel, EachCoverShowsItsEntry)
{
    struct tCase
    {
        long n;
        float position;
        std::vector<long> expected; // covers 0 to 14
    };
    const tCase cases[] = {
        {11, 0.0f, {5, 6, 7, 8, 9, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {11, 3.0f, {8, 9, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}},
        // Part way between two entries the covers show the lower one's picture.
        {11, 3.75f, {8, 9, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}},
        {11, -1.0f, {4, 5, 6, 7, 8, 9, 10, 0, 1, 2, 3, 4, 5, 6, 7}},
        {11, 24.0f, {7, 8, 9, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {5, 0.0f, {4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3}},
        {3, 0.0f, {-1, -1, 0, 1, 2, -1, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {3, 1.0f, {-1, 0, 1, 2, -1, -1, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {1, 0.0f, {-1, -1, 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {0, 0.0f, std::vector<long>(15, -1)},
    };
    for (const tCase& c : cases)
    {
        std::vector<long> got;
        for (long i = 0; i < 15; ++i)
            got.push_back(SongNumberForIcon(i, 15, c.n, c.position));
        EXPECT_EQ(got, c.expected) << c.n << " entries at " << c.position;
    }
}

// A requested entry is reached by at least a quarter turn, the short way round otherwise.
TEST(SelectSongCarousel, ARequestedEntrySpinsAtLeastAQuarterTurn)
{
    struct tCase
    {
        long p, n, target;
    };
    const tCase cases[] = {
        {0, 11, -11}, {1, 11, -10}, {2, 11, 2},  {5, 11, 5},   {6, 11, -5},
        {9, 11, -2},  {10, 11, 10}, {8, 11, -3}, {3, 20, -17}, {0, 3, 0},
    };
    for (const tCase& c : cases)
    {
        const long t = SpinTarget(c.p, c.n);
        EXPECT_EQ(t, c.target) << c.p << " of " << c.n;
        EXPECT_EQ(Wrap(t, c.n), c.p) << "the target lands on the entry";
        EXPECT_GE(std::labs(t), c.n / 4) << c.p << " of " << c.n;
    }
}

// With at most 5 entries the arrows wrap from one end to the other; with more the target runs on and the display
// wraps.
TEST(SelectSongCarousel, StepsWrapOnlyForShortLists)
{
    struct tCase
    {
        float target;
        long dir, lastEntry;
        float expected;
    };
    const tCase cases[] = {
        {0.0f, -1, 4, 4.0f},  {4.0f, 1, 4, 0.0f}, {2.0f, 1, 4, 3.0f},     {0.0f, -1, 0, 0.0f},
        {0.0f, -1, 5, -1.0f}, {5.0f, 1, 5, 6.0f}, {-7.0f, -1, 10, -8.0f},
    };
    for (const tCase& c : cases)
        EXPECT_EQ(StepTarget(c.target, c.dir, c.lastEntry), c.expected)
            << c.target << " " << c.dir << " " << c.lastEntry;
}

// The tick plays when the whole position changes while moving, at most once per 40 ms.
TEST(SelectSongCarousel, TheTickPlaysAtMostOncePer40Ms)
{
    struct tStep
    {
        float position, velocity;
        unsigned long now;
        bool plays;
    };
    const tStep steps[] = {
        {0.2f, 0.01f, 1000, true},  // 1000.7 -> 1000 differs from the start
        {0.4f, 0.01f, 1010, false}, // same whole position
        {0.6f, 0.01f, 1020, false}, // a new one, but only 20 ms later
        {1.6f, 0.01f, 1041, true},  // 41 ms after the last tick
        {2.6f, 0.01f, 1081, false}, // exactly 40 ms: not more
        {3.6f, 0.0f, 1200, false},  // resting
        {4.6f, 0.02f, 1300, true},
    };
    tTick tick;
    for (const tStep& s : steps)
        EXPECT_EQ(tick.Step(s.position, s.velocity, s.now), s.plays) << s.position << " at " << s.now;
}

TEST(SelectSongCarousel, CoversSlideAndRanksReadAsTexts)
{
    EXPECT_EQ(Interpolate(1.0f, 100.0f, 200.0f), 200);
    EXPECT_EQ(Interpolate(0.0f, 100.0f, 200.0f), 100);
    EXPECT_EQ(Interpolate(0.25f, 100.0f, 200.0f), 125);
    EXPECT_EQ(Interpolate(0.5f, 96.0f, 24.0f), 60);
    EXPECT_EQ(Interpolate(0.3f, 0.0f, 10.0f), 3); // truncated
    EXPECT_STREQ(RankKey(1), "rank_01");
    EXPECT_STREQ(RankKey(10), "rank_10");
    EXPECT_EQ(RankKey(0), nullptr);
    EXPECT_EQ(RankKey(-1), nullptr);
    EXPECT_EQ(RankKey(11), nullptr);
}

std::vector<long> g_Sequence;
size_t g_Next = 0;
long Sequence()
{
    return g_Sequence[g_Next++ % g_Sequence.size()];
}
long g_Draws = 0;
bool OddOnly(long e, const void* pNone)
{
    ++g_Draws;
    return pNone == nullptr && (e & 1) != 0;
}
bool Nothing(long, const void*)
{
    ++g_Draws;
    return false;
}

// The draw takes the first accepted number of the sequence; after its tries it takes the first accepted entry in
// order, and with none it gives up instead of drawing forever.
TEST(SelectSongCarousel, TheRandomDrawIsBounded)
{
    struct tCase
    {
        std::vector<long> sequence;
        long n, tries;
        bool (*accept)(long, const void*);
        long expected, draws;
    };
    const tCase cases[] = {
        {{4, 8, 13}, 10, 64, OddOnly, 3, 3}, // 13 mod 10
        {{-3}, 10, 64, OddOnly, 7, 1},       // a negative number wraps into the list
        {{2, 4, 6}, 10, 5, OddOnly, 1, 7},   // 5 refused draws, then 0 and 1 in order
        {{0}, 10, 64, Nothing, -1, 74},      // nothing fits: 64 draws and one look at each entry
        {{1}, 0, 64, OddOnly, -1, 0},        // no entries
    };
    for (const tCase& c : cases)
    {
        g_Sequence = c.sequence;
        g_Next = 0;
        g_Draws = 0;
        EXPECT_EQ(DrawAvailable(c.n, c.tries, Sequence, c.accept), c.expected) << c.n << " " << c.tries;
        EXPECT_EQ(g_Draws, c.draws);
    }
    SetRandom(Sequence);
    g_Sequence = {42};
    EXPECT_EQ(Random(), 42);
    SetRandom(nullptr);
}
} // namespace
