// Scores one player's singing against the sung notes of the player's scoring layer, once per host frame: each
// frame is judged against the note current at the karaoke time, appended to that note, and the note rescored;
// short gaps in a note's display states are filled; finished notes join the running pitch score once the singer
// moves on to a later note. It also keeps the last 90 frames of voice activity for the lyrics detector.
#pragma once

#include "voicekit/foundation/MemoryManager.h"
#include "voicekit/scoring/AnnotationIterator.h"
#include "voicekit/scoring/MelodyNote.h"
#include "voicekit/signal/FeatureCalculator.h"

#include <cstdint>
#include <deque>

namespace Tivrel::VoiceMelodyScoring
{

class KaraokePlayer;
class KaraokeEngine;
struct SongStats;

enum msVocalStates : int32_t
{
    E_VS_SILENCE = 0,
    E_VS_VOICED = 1,
    E_VS_NOISE = 2,
};

class MelodyScorer : public FrameUpdateListener
{
  public:
    static const float s_fMinimumEnergyTreshold;
    static const float s_fMinimumEnergyNoiseTreshold;
    static const float s_fMinimumEnergyPitchTreshold;
    static const float s_fMinimumPitchQualityTreshold;
    // The measured duration of the last host frame in milliseconds; player 1's scorer measures it.
    static float s_fFrameDuration;
    static constexpr float TimeTolerance_Polishing = 0.35f;
    static constexpr float TimeTolerance_EndPolishing = 0.30f;
    static constexpr float SILENCE_DURATION = 2.0f;
    static constexpr uint32_t kHistoryLength = 90;

    MelodyScorer(const KaraokePlayer& player, const KaraokeEngine& engine, FeatureCalculator* calculator,
                 uint8_t playerNumber, uint16_t sampleRate);
    ~MelodyScorer() override;

    virtual void SetEffect(const char* name);
    virtual SignalProcessing::Effect* GetEffect();

    uint32_t Start();
    uint32_t Resume();
    uint32_t Pause();
    uint32_t Stop();
    uint32_t FrameProcess();
    void OnFrameUpdate() override;
    uint32_t SwitchMidiTrack();

    void SetMelodicTolerance(float semitones) { m_fMelodicTolerance = semitones; }
    float GetMelodicTolerance() const { return m_fMelodicTolerance; }
    uint32_t GetGlobalPitchScore() const { return m_iGlobalPitchScore; }
    uint32_t ComputeGlobalScore(uint32_t& score, const TivDate& date) const;
    uint32_t GetGlobalState() const { return m_iLyricsDetectorState; }
    float GetPitchInMidi() const;
    float GetEnergy() const;
    FeatureCalculator* GetFeatureCalculator() const { return m_pFeatureCalculator; }

    // The frame-level decisions, exposed for the tests.
    vmsScoringState ComputeAccuracyAndState(float delta, msVocalStates vocal) const;
    static vmsGraphicalState ComputeGraphicalState(vmsScoringState state);
    static void OnFramePolish(MelodyNote& note);
    static void EndPolishing(MelodyNote& note);
    static void ComputeMelodyNoteScore(MelodyNote& note, SongStats* stats, uint8_t& pitchScore, uint8_t& tempScore);
    // A sung note's points before the track's multiplier: its pitch score x its weight x its golden weight.
    static float NoteValue(const MelodyNote& note);
    // Pushes one vocal state into the history (dropping the oldest past 90) and recomputes the detector state.
    void PushVocalState(msVocalStates state);
    uint32_t GetHistorySize() const { return static_cast<uint32_t>(m_oVocalStates.size()); }

  private:
    float ComputeVoiceMidiPitch() const;
    msVocalStates ComputeVocalState() const;
    void ComputeLyricsDetectorGlobalState();
    void UpdateMelodyNote(const AnnotationIterator& it, const TivDate& now);
    void UpdateRythmAndMelodyGlobalScore(const AnnotationIterator& it);
    SongStats* Stats() const;

    const KaraokePlayer& m_rPlayer;
    FeatureCalculator* m_pFeatureCalculator;
    AnnotationIterator m_oCurrentNote;
    AnnotationIterator m_oLastSettledNote;
    AnnotationIterator m_oWorkIterator;
    float m_fMelodicTolerance = 1.0f;
    uint32_t m_iGlobalPitchScore = 0;
    vmsGraphicalState m_ePreviousGraphicalState = E_GRAPHICAL_STATE_EMPTY;
    TivString m_sMidiTrackName;
    std::deque<msVocalStates, Foundation::STLAllocator<msVocalStates>> m_oVocalStates;
    uint32_t m_iLyricsDetectorState = 0; // silent until the first scored frame
    uint8_t m_iPlayerNumber;
};

} // namespace Tivrel::VoiceMelodyScoring
