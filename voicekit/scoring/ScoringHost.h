// What the scoring model reads of the engine that runs a song: the song, the karaoke time, and each player's
// layer names, running scores, page number and lyrics-detector state. The karaoke engine implements it and
// installs itself as the current host; the notes' maximum scores and the page and song statistics read it.
// Player numbers are 1-based.
#pragma once

#include "voicekit/foundation/TivDate.h"
#include "voicekit/foundation/TivString.h"

#include <cstdint>

namespace Tivrel::VoiceMelodyScoring
{

using Foundation::TivDate;
using Foundation::TivString;

class KaraokeSong;

class ScoringHost
{
  public:
    virtual ~ScoringHost();

    // The song being sung, or null.
    virtual KaraokeSong* GetKaraokeSong() const = 0;
    virtual TivDate GetCurrentKaraokeTime() const = 0;
    // The player's scoring layer ("P%d_%s" of the player and its note track).
    virtual TivString GetMelodyNoteLayerName(uint8_t player) const = 0;
    // The player's note track ("notes"), the key of the song's score multipliers.
    virtual TivString GetPlayerMidiTrackName(uint8_t player) const = 0;
    // The player's page layer ("pages").
    virtual TivString GetPlayerPagesTrackName(uint8_t player) const = 0;
    virtual uint32_t GetGlobalPitchScore(uint8_t player) = 0;
    virtual uint32_t GetGlobalRapScore(uint8_t player) = 0;
    virtual uint32_t GetGlobalScore(uint8_t player) = 0;
    // The 1-based number of the player's current page; 0 while no statistics exist.
    virtual uint16_t GetCurrentPageNumber(uint8_t player) = 0;
    // The melody scorer's lyrics-detector state: 0 silent, 1 sound not clearly sung, 2 clearly sung.
    virtual uint32_t GetPlayerLyricsDetectorState(uint8_t player) = 0;

    // The host that GetMaxScore(player) asks; null until one is installed. The host is not owned.
    static ScoringHost* GetCurrent() { return s_pCurrent; }
    static void SetCurrent(ScoringHost* host) { s_pCurrent = host; }

  private:
    static ScoringHost* s_pCurrent;
};

} // namespace Tivrel::VoiceMelodyScoring
