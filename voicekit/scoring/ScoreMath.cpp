/*
 * Turns multipliers and weighted seconds into whole points, and blends a player's two scores by
 * first converting each multiplier back to its track's weight.
 */
#include "voicekit/scoring/ScoreMath.h"

#include "voicekit/foundation/KitNumbers.h"

#include <cmath>

namespace Tivrel::VoiceMelodyScoring
{

namespace
{

// A multiplier of 0 is no record for the track: it weighs nothing, as does an infinite one.
float TrackWeight(float multiplier)
{
    // Written as a negation so that a NaN multiplier is caught too.
    if (!(multiplier > 0.0f))
        return 0.0f;
    const float weight = 1000.0f / multiplier;
    return std::isfinite(weight) ? weight : 0.0f;
}

} // namespace

uint32_t ScorePoints(float multiplier, float value)
{
    return Foundation::TruncateToUInt32(multiplier * value + 0.5f);
}

uint32_t MixGlobalScore(float pitchMultiplier, float rapMultiplier, uint32_t pitchScore, uint32_t rapScore)
{
    const float wp = TrackWeight(pitchMultiplier);
    const float wr = TrackWeight(rapMultiplier);
    if (wr + wp == 0.0f)
        return 0; // 0/0: nothing to weigh
    // Multipliers 10 and 40 give weights 100 and 25, so scores 80,000 and 40,000 mix to 9,000,000
    // / 125 = 72,000.
    const float mixed = (wp * static_cast<float>(pitchScore) + wr * static_cast<float>(rapScore)) / (wr + wp);
    return Foundation::TruncateToUInt32(0.5f + mixed);
}

uint32_t MixGlobalScoreTruncated(float pitchMultiplier, float rapMultiplier, uint32_t pitchScore, uint32_t rapScore)
{
    const float wp = TrackWeight(pitchMultiplier);
    const float wr = TrackWeight(rapMultiplier);
    if (wr + wp == 0.0f)
        return 0;
    // Weights 1 and 1 with scores 3 and 4 give 7 / 2 = 3.5, hence 3 here but 4 in MixGlobalScore.
    const uint32_t sum =
        Foundation::TruncateToUInt32(wp * static_cast<float>(pitchScore) + wr * static_cast<float>(rapScore));
    return Foundation::TruncateToUInt32(static_cast<float>(sum) / (wr + wp));
}

} // namespace Tivrel::VoiceMelodyScoring
