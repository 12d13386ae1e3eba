// The moves: the warp distance, the error thresholds that give ratings and scores, the debug statistics, the
// reduction to the most typical examples, and the smoothing filter and sample streams they are built from.
#include "Code/Dance/Gesture.h"
#include "Code/Dance/Graph.h"
#include "Code/Dance/KalmanFilter.h"

#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace
{
// Puts every value on the x axis with y and z at 0, so that the distance between two samples is
// just the difference of their x values and the expected results can be worked by hand. Calls
// append to the hand's stream, so a test fills each hand once per gesture.
void RecordX(tGesture& gesture, int hand, const std::vector<float>& xs)
{
    for (float x : xs)
    {
        zqvector v(x, 0.0f, 0.0f);
        gesture.Record(hand, STREAM_ACCEL, v);
    }
}

// Builds the performance side of a warp with the same layout as RecordX. The caller must keep the
// returned vector alive for as long as its data() pointer is in use.
std::vector<zqvector> Samples(const std::vector<float>& xs)
{
    std::vector<zqvector> out;
    for (float x : xs)
        out.emplace_back(x, 0.0f, 0.0f, 0.0f);
    return out;
}

// The two thresholds are in hundredths of an error: an ok of 30 makes 0.30 the first error that
// misses.
void SetThresholds(tGestureSet& set, uint8_t ok, uint8_t perfect, uint16_t score)
{
    set.m_OKRating = ok;
    set.m_PerfectRating = perfect;
    set.m_Score = score;
}
} // namespace

TEST(Gesture, TheWarpDistance)
{
    // The cost of the best path is divided by the two lengths added together. The worked warp
    // costs 1 over 3 + 3 samples, giving 1/6. Where the last cell cannot be reached its cost stays
    // at FLT_MAX, so one sample against three gives FLT_MAX / (1 + 3).
    const struct
    {
        const char* what;
        std::vector<float> example;
        std::vector<float> performance;
        // The furthest the path may stray from the diagonal. Lengths 3 and 5 put the last cell 2
        // off it, out of reach for a window of 1.
        unsigned long window;
        float expected;
    } cases[] = {
        {"identical sequences", {0.5f, 1, 2, 3, 2}, {0.5f, 1, 2, 3, 2}, 10, 0.0f},
        {"one sample against one", {4}, {1}, 10, 0.0f},
        {"one sample against three: no path", {4}, {1, 2, 3}, 10, FLT_MAX / 4},
        // D[1][1] = 1, D[1][2] = 2, D[2][1] = 1, D[2][2] = 1: the path repeats the performance's 2.
        {"a worked 3 by 3 warp", {0, 1, 2}, {0, 2, 2}, 10, 1.0f / 6},
        {"the sample 0 of either adds nothing", {9, 1, 2}, {-9, 1, 2}, 10, 0.0f},
        {"a slower performance warps onto the example", {0, 1, 2, 3}, {0, 1, 1, 2, 2, 3}, 10, 0.0f},
        {"lengths further apart than the window have no path", {0, 1, 2}, {0, 1, 2, 3, 4}, 1, FLT_MAX / 8},
    };
    for (const auto& c : cases)
    {
        tGesture gesture;
        RecordX(gesture, 0, c.example);
        const std::vector<zqvector> performance = Samples(c.performance);
        const float d = gesture.DynamicTimeWarp(0, STREAM_ACCEL, performance.data(),
                                                static_cast<unsigned long>(performance.size()), c.window, nullptr);
        EXPECT_FLOAT_EQ(d, c.expected) << c.what;
    }
}

// The order of the two warps matters: the 50 by 50 one goes first and fills its path with costs of
// 0. If the second warp took up such leftovers, it could report a finite distance where no path
// exists.
TEST(Gesture, AWarpNeverReadsCellsALongerWarpLeftBehind)
{
    tGesture longer, shorter;
    std::vector<float> ramp;
    for (int i = 0; i < 50; ++i)
        ramp.push_back(static_cast<float>(i));
    RecordX(longer, 0, ramp);
    const std::vector<zqvector> performance = Samples(ramp);
    ASSERT_FLOAT_EQ(longer.DynamicTimeWarp(0, STREAM_ACCEL, performance.data(), 50, 10, nullptr), 0.0f);
    // 40 example rows against 5 performance columns with a window of 2: the last cell is out of reach.
    RecordX(shorter, 0, std::vector<float>(ramp.begin(), ramp.begin() + 40));
    // The last cell lies 39 - 4 = 35 off the diagonal against a window of 2, and the divisor is 40
    // + 5 = 45.
    EXPECT_FLOAT_EQ(shorter.DynamicTimeWarp(0, STREAM_ACCEL, performance.data(), 5, 2, nullptr), FLT_MAX / 45);
}

TEST(Gesture, AHandWithoutSamplesMatchesNothingAndAnOverlongWarpIsRefused)
{
    tGesture gesture;
    RecordX(gesture, 0, {1, 2});
    const std::vector<zqvector> performance = Samples({1, 2});
    // An empty hand gives FLT_MAX itself, not divided by any length.
    EXPECT_EQ(gesture.DynamicTimeWarp(1, STREAM_ACCEL, performance.data(), 2, 10, nullptr), FLT_MAX);
    std::vector<zqvector> many(GestureSize, zqvector(1.0f, 0.0f, 0.0f, 0.0f));
    tAssertCapture asserts;
    // A performance of GestureSize samples is already too long. It is reported once and still
    // returns a huge distance, so a caller looking for the smallest error will not pick it.
    EXPECT_GT(gesture.DynamicTimeWarp(0, STREAM_ACCEL, many.data(), GestureSize, 10, nullptr), 1e30f);
    EXPECT_EQ(asserts.Messages().size(), 1u);
}

TEST(Gesture, TheWarpFeedsItsDiagonalIntoAGraph)
{
    tGesture gesture;
    RecordX(gesture, 0, {0, 1, 2});
    const std::vector<zqvector> performance = Samples({0, 2, 2});
    tGraph graph(600, 3, "Best Score");
    // The graph receives the diagonal cells from index 1 on. Three samples therefore give two
    // values, D[1][1] = 1 and D[2][2] = 1, and leave the write position at 2.
    gesture.DynamicTimeWarp(0, STREAM_ACCEL, performance.data(), 3, 10, &graph);
    EXPECT_EQ(graph.GetWritePosition(0), 2u);
    EXPECT_FLOAT_EQ(graph.GetValue(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(graph.GetValue(0, 1), 1.0f);
}

TEST(GestureSet, ScoresAndRatingsOfAnError)
{
    // OK 30, perfect 13, score 100: the score's band edge is 0.198, the rating's 0.215.
    tGestureSet set;
    SetThresholds(set, 30, 13, 100);
    // The scores follow two straight lines: from 400 at 0.13 down to 200 at 0.198, then down to
    // 100 just short of 0.30, where they drop to 0. An error of 0.15 gives 400 - 200 x 0.02 /
    // 0.068 = 341. The rating changes halfway between the thresholds, (30 + 13) / 2 = 21.5
    // hundredths, so 0.20 is on the lower score line yet still GOOD.
    const struct
    {
        float error;
        long score;
        tGestureSet::tRating rating;
    } cases[] = {
        {0.0f, 400, tGestureSet::RATING_PERFECT}, {0.10f, 400, tGestureSet::RATING_PERFECT},
        {0.15f, 341, tGestureSet::RATING_GOOD},   {0.20f, 198, tGestureSet::RATING_GOOD},
        {0.22f, 178, tGestureSet::RATING_OK},     {0.25f, 149, tGestureSet::RATING_OK},
        {0.30f, 0, tGestureSet::RATING_MISS},     {1.0f, 0, tGestureSet::RATING_MISS},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(set.GetScore(c.error), c.score) << c.error;
        EXPECT_EQ(set.GetRating(c.error), c.rating) << c.error;
    }
}

TEST(GestureSet, DebugStatisticsKeepTheSmallestAndLargestErrorInHundredths)
{
    tGestureSet set;
    for (float e : {0.25f, 0.07f, 1.5f, -0.2f})
        set.UpdateDebugInfo(e);
    EXPECT_EQ(set.m_NumMovesSoFar, 4u);
    // The total takes the errors unclamped, while the smallest and largest are held to 0 .. 100:
    // -20 becomes 0 and 150 becomes 100.
    EXPECT_FLOAT_EQ(set.m_TotalError, 25.0f + 7.0f + 150.0f - 20.0f);
    EXPECT_EQ(set.m_SmallestError, 0);
    EXPECT_EQ(set.m_LargestError, 100);
    // An error that is not a number counts as 0 in the hundredths.
    tGestureSet odd;
    // A fresh set is needed here, since the extremes already kept in the first one would hide what
    // this error does.
    odd.UpdateDebugInfo(__builtin_nanf(""));
    EXPECT_EQ(odd.m_SmallestError, 0);
    EXPECT_EQ(odd.m_LargestError, 0);
}

TEST(GestureSet, NamesIconsAndTheExampleCursor)
{
    tGestureSet set, original;
    set.SetName("a name much longer than the thirty-one characters a move keeps");
    EXPECT_EQ(std::string(set.GetName()).size(), 31u);
    original.SetName("clap");
    EXPECT_STREQ(set.GetIconName(), set.GetName());
    set.m_pCopiedFrom = &original;
    EXPECT_STREQ(set.GetIconName(), "clap");
    tGesture* first = set.CreateGesture();
    tGesture* second = set.CreateGesture();
    EXPECT_EQ(set.GetFirst(), first);
    EXPECT_EQ(set.GetNext(), second);
    // Once past the last example the cursor stays there, so further calls keep returning null
    // until GetFirst starts it again.
    EXPECT_EQ(set.GetNext(), nullptr);
    EXPECT_EQ(set.GetNext(), nullptr);
    EXPECT_EQ(set.Get(2), nullptr);
}

TEST(GestureSet, ReduceKeepsTheMostTypicalExamples)
{
    // Three close takes of a move and one take of something else: the odd one has the largest total distance.
    tGestureSet set;
    const std::vector<std::vector<float>> takes = {
        {0, 0.1f, 0.2f, 0.3f}, {0, 0.1f, 0.21f, 0.3f}, {0, 0.5f, 0.5f, 0.5f}, {0, 0.11f, 0.2f, 0.3f}};
    std::vector<tGesture*> made;
    for (const auto& take : takes)
    {
        made.push_back(set.CreateGesture());
        RecordX(*made.back(), 0, take);
        RecordX(*made.back(), 1, take);
    }
    set.Reduce(3);
    ASSERT_EQ(set.GetNumGestures(), 3u);
    // The survivors keep their order and their addresses. The third take differs from the first by
    // 0.4 + 0.3 + 0.2 = 0.9 along the path, the close takes from each other by 0.02 at most.
    EXPECT_EQ(set.Get(0), made[0]);
    EXPECT_EQ(set.Get(1), made[1]);
    EXPECT_EQ(set.Get(2), made[3]);
}

TEST(GestureSet, ReduceKeepsALoneExampleAndCutsToSixteen)
{
    tGestureSet single;
    RecordX(*single.CreateGesture(), 0, {0, 50, -50});
    // A lone example has no other to be compared with and must stay, however large its values are.
    single.Reduce(1);
    EXPECT_EQ(single.GetNumGestures(), 1u);

    tGestureSet many;
    for (int i = 0; i < 20; ++i)
        RecordX(*many.CreateGesture(), 0, {0, 1, 2});
    tAssertCapture asserts;
    // One more than the limit: the request is reported and then treated as 16.
    many.Reduce(17);
    EXPECT_TRUE(asserts.Saw("Count <= MaxNum"));
    EXPECT_EQ(many.GetNumGestures(), 16u); // identical takes: every total is 0 and all stay
}

TEST(KalmanFilter, StepsFromRestAndFromASetValue)
{
    tKalmanFilter<zqvector> filter;
    zqvector z(100.0f, -100.0f, 0.0f);
    const zqvector first = filter.Filter(z);
    // The gain of the first step from an estimate of 0, about 0.034, so an input of 100 comes out
    // as about 3.4.
    const float k = 0.022f / (0.022f + 0.617f);
    EXPECT_NEAR(first.X, 100.0f * k, 1e-4f);
    EXPECT_NEAR(first.Y, -100.0f * k, 1e-4f);
    EXPECT_FLOAT_EQ(first.Z, 0.0f);
    // The estimate closes on a steady input.
    zqvector last;
    for (int i = 0; i < 200; ++i)
        last = filter.Filter(z);
    EXPECT_NEAR(last.X, 100.0f, 1.0f);

    filter.Reset();
    zqvector start(10.0f, 10.0f, 10.0f);
    // With the estimate set to the input itself there is nothing to correct, and the output must
    // equal it exactly.
    filter.Set(start);
    zqvector same = start;
    EXPECT_FLOAT_EQ(filter.Filter(same).X, 10.0f);
}

TEST(SensorStream, RecordingGrowsBy180AndStopsAt600)
{
    tSensorStream stream;
    // The 181st sample is the first that does not fit in 180, so the reads below also prove that
    // growing kept the earlier samples.
    for (int i = 0; i < 181; ++i)
    {
        zqvector v(static_cast<float>(i), 0.0f, 0.0f);
        stream.Record(v);
    }
    EXPECT_EQ(stream.GetCapacity(), 360);
    ASSERT_EQ(stream.GetLength(), 181);
    for (int i = 0; i < 181; ++i)
        ASSERT_FLOAT_EQ(stream.GetSample(static_cast<unsigned long>(i)).X, static_cast<float>(i));
    // Offers 519 more samples where only 419 fit; the rest are dropped without disturbing the peak
    // at index 180.
    for (int i = 181; i < 700; ++i)
    {
        zqvector v(1.0f, 0.0f, 0.0f);
        stream.Record(v);
    }
    EXPECT_EQ(stream.GetLength(), GestureSize);
    EXPECT_EQ(stream.GetPeakIndex(), 180u);
    EXPECT_FLOAT_EQ(stream.GetPathLength(), 180.0f + 179.0f); // up 1 a step to 180, then down to 1
}

TEST(SensorStream, EndScalesToThePeakAndLeavesAStillStreamAlone)
{
    tSensorStream stream;
    for (float x : {3.0f, -4.0f, 2.0f})
    {
        zqvector v(x, 0.0f, 0.0f);
        stream.Record(v);
    }
    stream.End();
    EXPECT_FLOAT_EQ(stream.GetPeak(), 4.0f);
    EXPECT_FLOAT_EQ(stream.GetSample(1).X, -1.0f);
    // The average is of the magnitudes before scaling, (3 + 4 + 2) / 3 = 3. The signed mean would
    // be 1/3.
    EXPECT_FLOAT_EQ(stream.GetAverage().X, 3.0f);

    tSensorStream still;
    zqvector zero(0.0f, 0.0f, 0.0f);
    still.Record(zero);
    // The peak is 0 here, and dividing by it would turn the samples into NaN.
    still.End();
    EXPECT_EQ(still.GetPeak(), 0.0f);
    EXPECT_EQ(still.GetSample(0).X, 0.0f);
}

TEST(Graph, SeriesWrapAndTheRangeTakesInTheOrigin)
{
    tGraph graph(600, 3, "Best Score");
    EXPECT_STREQ(graph.GetName(), "Best Score");
    for (int i = 0; i < 601; ++i)
        graph.AddValue(1, static_cast<float>(i + 1));
    EXPECT_FLOAT_EQ(graph.GetValue(1, 0), 601.0f); // the first value was overwritten
    EXPECT_EQ(graph.GetWritePosition(1), 1u);
    float lo = 0, hi = 0;
    graph.GetRange(0, lo, hi);
    // Neither bound comes closer to 0 than 1, as the all-zero graph below also shows with -1 and
    // 1.
    EXPECT_FLOAT_EQ(lo, -1.0f);
    EXPECT_FLOAT_EQ(hi, 601.0f);
    // The two newest values lie on both sides of the ring's end: 600 in slot 599 and 601 in slot
    // 0.
    graph.GetRange(2, lo, hi); // the two newest: 600 and 601 (series 1), zeros elsewhere
    EXPECT_FLOAT_EQ(hi, 601.0f);

    tGraph zeros(10, 1, nullptr);
    zeros.GetRange(0, lo, hi);
    EXPECT_FLOAT_EQ(lo, -1.0f);
    EXPECT_FLOAT_EQ(hi, 1.0f);
    EXPECT_STREQ(zeros.GetName(), "");

    tAssertCapture asserts;
    zeros.AddValue(1, 5.0f);
    EXPECT_TRUE(asserts.Saw("Graph < m_NumGraphs"));
    tGraph tooMany(4, 17, "x");
    EXPECT_TRUE(asserts.Saw("NumGraphs <= MAX_GRAPHS"));
    // Too many series are reported and cut to the maximum, so the graph is still built.
    EXPECT_EQ(tooMany.GetNumGraphs(), tGraph::MAX_GRAPHS);
}
