// Scores one player's rap notes by rhythm: while a rap note is current it samples the reference print of the
// song's "_rap" layer and the singer's pitch energy and quality each frame; when the note ends the singer's
// frames become a print of the same alphabet (0 unvoiced, 1 quieter, 2 louder), which is matched against the
// reference with up to 5 frames of slack and a set of rejection rules. A validated note earns its whole value.
#pragma once

#include "voicekit/scoring/AnnotationIterator.h"
#include "voicekit/scoring/MelodyNote.h"
#include "voicekit/signal/FeatureCalculator.h"

#include <cstdint>

namespace Tivrel::VoiceMelodyScoring
{

class KaraokePlayer;
class KaraokeSong;
struct SongStats;

class RapScorer
{
  public:
    explicit RapScorer(KaraokePlayer* player);

    void SetFeatureCalculator(FeatureCalculator* calculator) { m_pFeatureCalculator = calculator; }
    uint32_t Start();
    uint32_t Pause();
    uint32_t Resume();
    uint32_t Stop();
    uint32_t FrameProcess();
    uint32_t GetGlobalScore() const { return m_iGlobalRapScore; }
    uint32_t ComputeGlobalScore(uint32_t& score, const TivDate& date) const;
    void FillNote(MelodyNote* note);
    void OnNoteEnd(MelodyNote* note);

    // The verdict of a finished rap note: builds the singer's print from the note's energies and qualities
    // (normalising the energies in place) and applies the match and rejection rules. silent tells that the
    // singer's print was all 0.
    static bool JudgeNote(MelodyNote& note, bool& silent);
    // What a validated rap note earns with the track's rap multiplier: 100 points a second, times the golden
    // weight of a golden note.
    static uint32_t NotePoints(const MelodyNote& note, float multiplier);

  private:
    KaraokePlayer* m_pPlayer;
    FeatureCalculator* m_pFeatureCalculator = nullptr;
    KaraokeSong* m_pSong = nullptr;
    AnnotationIterator m_oCurrentNote;
    TivDate m_oNow;
    uint8_t m_bPaused = 0;
    uint32_t m_iGlobalRapScore = 0;
    uint8_t m_bSilentNote = 0;
};

} // namespace Tivrel::VoiceMelodyScoring
