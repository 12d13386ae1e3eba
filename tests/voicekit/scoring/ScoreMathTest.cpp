#include "voicekit/scoring/ScoreMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tivrel::VoiceMelodyScoring;

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
} // namespace

TEST(ScoreMath, CombinedScoreWeighsPitchAndRapByTheirTracksTotalWeights)
{
    // Weights 30 and 10 (multipliers 1000/30 and 1000/10): (30 x 803 + 10 x 401) / 40 = 702.5.
    EXPECT_EQ(MixGlobalScore(1000.0f / 30.0f, 100.0f, 803, 401), 703u);
    EXPECT_EQ(MixGlobalScoreTruncated(1000.0f / 30.0f, 100.0f, 803, 401), 702u);
    // A track without rap notes (infinite rap multiplier) scores its pitch score alone, and the reverse.
    EXPECT_EQ(MixGlobalScore(12.5f, kInfinity, 99999, 0), 99999u);
    EXPECT_EQ(MixGlobalScore(kInfinity, 12.5f, 0, 4321), 4321u);
    EXPECT_EQ(MixGlobalScoreTruncated(kInfinity, 12.5f, 0, 4321), 4321u);
}

// A track with neither sung nor rap notes has both weights 0: the mean is 0/0, a NaN that must not become a
// score. Such a track scores 0; so does one the song holds no multipliers for.
TEST(ScoreMath, ATrackWithNothingToWeighScoresZero)
{
    EXPECT_EQ(MixGlobalScore(kInfinity, kInfinity, 0, 0), 0u);
    EXPECT_EQ(MixGlobalScoreTruncated(kInfinity, kInfinity, 0, 0), 0u);
    EXPECT_EQ(MixGlobalScore(0.0f, 0.0f, 500, 500), 0u);
    EXPECT_EQ(MixGlobalScore(0.0f, 10.0f, 500, 300), 300u); // no pitch record: the pitch score weighs nothing
}

TEST(ScoreMath, NotePointsAreRoundedAndNeverANaN)
{
    EXPECT_EQ(ScorePoints(2.0f, 150.0f), 300u);
    EXPECT_EQ(ScorePoints(133.68984f, 100.0f), 13369u);
    EXPECT_EQ(ScorePoints(kInfinity, 0.0f), 0u); // a note weighing 0 on a track whose notes all weigh 0
    EXPECT_EQ(ScorePoints(std::nanf(""), 10.0f), 0u);
}
