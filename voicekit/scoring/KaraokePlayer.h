// One singer: the feature calculator on the singer's microphone, the melody and rap scorers, and the names of
// the song layers the singer is scored against (the note track, its "_rap" companion, the player's scoring
// layer "P%d_%s" and the page layer).
#pragma once

#include "voicekit/scoring/MelodyScorer.h"
#include "voicekit/scoring/RapScorer.h"

#include <cstdint>

namespace Tivrel::VoiceMelodyScoring
{

class KaraokeEngine;

TivString MidiTrack2MelodyTrack(uint8_t player, const TivString& track);

// Owns the calculator and the melody scorer through raw pointers, which is why copying is deleted:
// two copies would delete the same objects. The engine is only referenced and must outlive the
// player.
class KaraokePlayer final
{
  public:
    // Applies to the note track name as passed in, before "_rap" or the "P%d_" prefix is added: a
    // length of 60 passes, 61 is refused.
    static constexpr uint32_t kMaxTrackNameLength = 60;

    KaraokePlayer(KaraokeEngine& engine, uint8_t playerNumber, uint16_t sampleRate);
    ~KaraokePlayer();
    KaraokePlayer(const KaraokePlayer&) = delete;
    KaraokePlayer& operator=(const KaraokePlayer&) = delete;

    virtual void SetEffect(const char* name);
    virtual SignalProcessing::Effect* GetEffect();

    // buffers and length matter only when fromMicrophone is false.
    void SetFeatureCalculator(bool fromMicrophone, uint8_t player, const int16_t** buffers, uint32_t length,
                              uint16_t sampleRate);
    uint32_t Init(const TivString& noteTrack, const TivString& pagesTrack, float difficulty, zrComputeMode mode);
    void SetDifficulty(float difficulty);
    void SetComputeMode(zrComputeMode mode);
    uint32_t SetMidiTrack(const TivString& track);
    uint32_t LoadMidiTrack(const TivString& track);
    uint32_t EraseMidiTrack(const TivString& layer);
    uint32_t Start();
    uint32_t Resume();
    uint32_t Stop();
    uint32_t Pause();
    uint32_t FrameProcess();
    bool IsOpen();
    uint32_t ReOpen();
    float GetPitchInMidi() const;
    float GetEnergy() const;
    TivDate GetDate() const;
    TivString GetMidiTrackName() const { return m_sNoteTrack; }
    TivString GetMelodyNoteTrackName() const { return m_sMelodyNoteTrack; }
    TivString GetPagesTrackName() const { return m_sPagesTrack; }
    TivString GetRapTrackName() const { return m_sRapTrack; }
    uint32_t GetLyricsDetectorGlobalState() const;
    int16_t* GetMicrophoneData();
    uint32_t GetMicrophoneDataSize() const { return m_iMicrophoneDataSize; }
    void ClearMicrophoneBuffers();
    uint32_t GetGlobalPitchScore() const;
    uint32_t GetGlobalRapScore() const;
    uint32_t GetGlobalScore() const;
    uint32_t ComputeGlobalPitchScore(uint32_t& score, const TivDate& date) const;
    uint32_t ComputeGlobalRapScore(uint32_t& score, const TivDate& date) const;
    uint32_t ComputeGlobalScore(uint32_t& score, const TivDate& date) const;

    KaraokeEngine& GetEngine() const { return m_rEngine; }
    uint8_t GetPlayerNumber() const { return m_iPlayerNumber; }
    // This pointer and the one from GetFeatureCalculator go stale at the next SetFeatureCalculator
    // call, which deletes both objects.
    MelodyScorer* GetMelodyScorer() const { return m_pMelodyScorer; }
    RapScorer& GetRapScorer() { return m_oRapScorer; }
    FeatureCalculator* GetFeatureCalculator() const { return m_pFeatureCalculator; }

  private:
    FeatureCalculator* m_pFeatureCalculator = nullptr;
    KaraokeEngine& m_rEngine;
    TivString m_sNoteTrack;
    TivString m_sRapTrack;
    TivString m_sMelodyNoteTrack;
    TivString m_sPagesTrack;
    MelodyScorer* m_pMelodyScorer = nullptr;
    // Keeps the address of this player from construction on, so the player must stay where it was
    // created.
    RapScorer m_oRapScorer;
    // Initialised after m_oRapScorer, since members follow declaration order; the rap scorer's
    // constructor cannot rely on it.
    uint8_t m_iPlayerNumber;
    // Borrowed from the calculator and not deleted here; only GetMicrophoneData refreshes it.
    int16_t* m_pLastMicrophoneData = nullptr;
    // Stays 0 until the first FrameProcess that succeeds.
    uint32_t m_iMicrophoneDataSize = 0;
};

} // namespace Tivrel::VoiceMelodyScoring
