// Builds a player's scoring layer from a song's note layer: one MelodyNote per note, and fillers or silences for
// the gaps, covering the whole song without a hole; and computes the track's score multipliers, which make a
// perfect performance of the track's sung notes worth about 100,000 points, and as much for its rap notes.
#pragma once

#include "voicekit/foundation/TivDate.h"
#include "voicekit/foundation/TivString.h"
#include "voicekit/scoring/MelodyNote.h"

#include <cstdint>

namespace Tivrel::VoiceMelodyScoring
{

class KaraokeSong;

// Notes and gaps no longer than this are not scored (30 ms).
extern const TivDate O_ZNE_DURATION;

class PreProcessor
{
  public:
    // Builds the layer layerName from the song's note layer track (MIDI pitches, 0 for a rap note) and its
    // optional track + "_golden" layer (golden weights), replaces any layer of that name and records the track's
    // multipliers in the song. 0 on success; 19 without an annotation file or when a note or golden layer does
    // not hold "UINT8" intervals; 18 when the note layer is missing or empty from the song's start, or the golden
    // layer exists but is empty from there; 4 when memory ran out (the old layer, if any, is then kept).
    static uint32_t PreProcess(KaraokeSong& song, const TivString& track, const TivString& layerName);

    // Sets the track's multipliers: 1000 / (sum of golden weight x seconds) over the layer's sung notes within
    // the song, and the same over its rap notes; a sum of 0 gives an infinite multiplier. A layer with no
    // element within the song sets nothing.
    static void ComputeScoreMultipliers(KaraokeSong& song, const TivString& track, MelodyNoteLayer& layer);
};

} // namespace Tivrel::VoiceMelodyScoring
