// The conversions of the scoring from weighted seconds to points, shared by the scorers and the player.
#pragma once

#include <cstdint>

namespace Tivrel::VoiceMelodyScoring
{

// multiplier x value to the nearest point. A track whose notes of a kind all weigh 0 has an infinite
// multiplier; such a product, and any other that is not a number, gives 0 points.
uint32_t ScorePoints(float multiplier, float value);

// A player's combined score: its pitch and rap scores weighted by their tracks' total weights (1000 divided by
// each multiplier, the total golden weight x seconds of the track's sung and of its rap notes), to the nearest
// point. A track with neither sung nor rap notes weighs nothing either way and scores 0; a multiplier of 0 (no
// record for the track) weighs nothing.
uint32_t MixGlobalScore(float pitchMultiplier, float rapMultiplier, uint32_t pitchScore, uint32_t rapScore);
// The same, truncated twice (the weighted sum, then the mean) as the replay recomputation has it.
uint32_t MixGlobalScoreTruncated(float pitchMultiplier, float rapMultiplier, uint32_t pitchScore, uint32_t rapScore);

} // namespace Tivrel::VoiceMelodyScoring
