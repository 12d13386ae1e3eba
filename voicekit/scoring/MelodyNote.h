// The scored note: one note of a player's part with its reference pitch, kind, times and golden weight, and the
// per-frame evidence the scorers gather while it is current. Notes live in the player's scoring layer, an
// interval layer of MelodyNote values that the pre-processor builds in the song's annotation file.
#pragma once

#include "voicekit/annotation/IntervalLayer.h"
#include "voicekit/foundation/TivDate.h"
#include "voicekit/foundation/TivString.h"
#include "voicekit/scoring/FrameArray.h"

#include <cstdint>

namespace Tivrel::VoiceMelodyScoring
{

using Foundation::TivDate;
using Foundation::TivString;

class KaraokeSong;

enum vmsMelodyNoteType : uint32_t
{
    E_NOT_EVALUATED = 0, // not scored: lead-in, short gaps, very short notes, the tail
    E_SILENCE = 1,       // a rest between notes
    E_NOTE = 2,          // a sung note, scored on pitch
    E_RAP = 3,           // a spoken note, scored on rhythm prints
};

enum vmsScoringState : uint32_t
{
    E_SILENCE_ = 0,
    E_NOISE_ = 1,
    E_PITCH_OK_ = 2,
    E_PITCH_LOW_ = 3,
    E_PITCH_HIGH_ = 4,
};

enum vmsGraphicalState : uint32_t
{
    E_GRAPHICAL_STATE_EMPTY = 0,
    E_GRAPHICAL_STATE_OK = 1,
    E_GRAPHICAL_STATE_LOW = 2,
    E_GRAPHICAL_STATE_HIGH = 3,
};

// The signed distance from pitch b to pitch a in semitones, folded into one octave: [-6, 6]. An octave error
// costs nothing (72.3 against 60 gives 0.3).
float ComputeDeltaMidiPitchMod12(float a, float b);

class MelodyNote
{
  public:
    // The per-note arrays assume 60 frames a second.
    static constexpr uint32_t kFramesPerSecond = 60;
    // The verdicts count a note's frames in 16 bits, so a note keeps at most this many (about 18 minutes).
    static constexpr uint32_t kMaxFrames = 65535;

    // Per player (0 to 3): whether a note of that player ended in the current frame. Written by the melody
    // scorer.
    struct GraphicalFeedback
    {
        uint8_t bNoteEnded = 0;
    };
    static GraphicalFeedback s_oGraphicalFeedback[4];

    MelodyNote();
    // The per-frame arrays get room for the note's frames (rap arrays only for a rap note).
    MelodyNote(uint8_t midiPitch, vmsMelodyNoteType type, TivDate start, TivDate end);
    // goldenWeight is kept in 8 bits.
    MelodyNote(uint8_t midiPitch, vmsMelodyNoteType type, TivDate start, TivDate end, uint16_t goldenWeight);
    // A copy gets the source's values, arrays and frame limit, but starts with no running score.
    MelodyNote(const MelodyNote& other);
    MelodyNote& operator=(const MelodyNote& other);
    ~MelodyNote() = default;

    // The frame count of a note of that length: seconds x 60 + 1, at most kMaxFrames.
    static uint32_t FrameCapacity(TivDate duration);

    uint8_t GetMidiPitch() const { return m_iMidiPitch; }
    vmsMelodyNoteType GetNoteType() const { return m_eNoteType; }
    float GetWeight() const { return m_fWeight; }
    uint8_t GetGoldenWeight() const { return m_iGoldenWeight; }
    float GetPitch() const { return m_fPitch; }
    TivDate GetStartTime() const { return m_oStartTime; }
    TivDate GetEndTime() const { return m_oEndTime; }
    TivDate GetNoteDuration() const { return m_oEndTime - m_oStartTime; }
    // The running score while the note is sung, not the share of on-pitch display states.
    uint8_t GetMelodicScore() const { return m_iTempScore; }
    uint8_t GetPitchScore() const { return m_iPitchScore; }
    uint8_t GetRapNoteValidated() const { return m_bRapNoteValidated; }
    // Neither is changed by any operation: 0.
    float GetMaxEnergy() const { return m_fMaxEnergy; }
    uint8_t GetSilencePercentage() const { return m_iSilencePercentage; }

    bool IsPitchNote() const { return m_eNoteType == E_NOTE; }
    bool IsRapNote() const { return m_eNoteType == E_RAP; }
    bool IsNoteGolden() const { return m_iGoldenWeight > 1; }

    // The scorers write these as they go.
    void SetPitchScore(uint8_t score) { m_iPitchScore = score; }
    void SetTempScore(uint8_t score) { m_iTempScore = score; }
    void SetWeight(float seconds) { m_fWeight = seconds; }
    void SetRapNoteValidated(uint8_t validated) { m_bRapNoteValidated = validated; }

    // The arrays themselves, which the scorers edit in place.
    FrameArray<vmsScoringState>& GetStatesList() { return m_oStatesList; }
    FrameArray<float>& GetSungNotesList() { return m_oSungNotesList; }
    FrameArray<vmsGraphicalState>& GetGraphicalStatesList() { return m_oGraphicalStatesList; }
    FrameArray<float>& GetEnergiesList() { return m_oEnergiesList; }
    FrameArray<float>& GetPitchEnergiesList() { return m_oPitchEnergiesList; }
    FrameArray<float>& GetPitchQualitiesList() { return m_oPitchQualitiesList; }
    FrameArray<uint8_t>& GetReferenceRapPrintList() { return m_oReferenceRapPrintList; }
    FrameArray<uint8_t>& GetPlayerRapPrintList() { return m_oPlayerRapPrintList; }
    const FrameArray<vmsScoringState>& GetStatesList() const { return m_oStatesList; }
    const FrameArray<float>& GetSungNotesList() const { return m_oSungNotesList; }
    const FrameArray<vmsGraphicalState>& GetGraphicalStatesList() const { return m_oGraphicalStatesList; }
    const FrameArray<float>& GetEnergiesList() const { return m_oEnergiesList; }
    const FrameArray<float>& GetPitchEnergiesList() const { return m_oPitchEnergiesList; }
    const FrameArray<float>& GetPitchQualitiesList() const { return m_oPitchQualitiesList; }
    const FrameArray<uint8_t>& GetReferenceRapPrintList() const { return m_oReferenceRapPrintList; }
    const FrameArray<uint8_t>& GetPlayerRapPrintList() const { return m_oPlayerRapPrintList; }

    // One entry per frame, each dropped once its array is full.
    void PushState(vmsScoringState state) { m_oStatesList.push_back(state); }
    void PushSungNote(float midi) { m_oSungNotesList.push_back(midi); }
    void PushGraphicalState(vmsGraphicalState state) { m_oGraphicalStatesList.push_back(state); }
    void PushEnergy(float energy) { m_oEnergiesList.push_back(energy); }
    void PushPitchEnergy(float energy) { m_oPitchEnergiesList.push_back(energy); }
    void PushPitchQuality(float quality) { m_oPitchQualitiesList.push_back(quality); }
    void PushReferenceRapPrint(uint8_t print) { m_oReferenceRapPrintList.push_back(print); }
    void PushPlayerRapPrint(uint8_t print) { m_oPlayerRapPrintList.push_back(print); }

    // The most points the note can give player (1-based) of the current scoring host's song; 0 for anything
    // but a sung note, and 0 without a host, a song or a multiplier for the player's track.
    uint32_t GetMaxScore(uint8_t player) const;
    // The same against a song and a note track named directly.
    uint32_t GetMaxScore(const KaraokeSong& song, const TivString& track) const;

    // More than 80 % of the scoring states on pitch (sung notes only).
    bool IsNotePerfect() const;
    // No scoring state with a pitch at all (sung notes only).
    bool IsNoteZero() const;
    // The mean folded distance in semitones of the sung pitches from the reference; 0.0 without any.
    float GetDistanceFromPerfectPitch() const;

    // 0 before the start, 1 from the end on, the elapsed share in between.
    float GetNoteProgress(const TivDate& date) const;
    // The gathered entry at the date's share of the note; 0.0 while nothing was gathered.
    float GetSungNoteAt(const TivDate& date) const;
    float GetEnergyAt(const TivDate& date) const;

  private:
    void Reserve();
    float EntryAt(const FrameArray<float>& list, const TivDate& date) const;

    FrameArray<vmsScoringState> m_oStatesList;
    FrameArray<float> m_oSungNotesList;
    FrameArray<vmsGraphicalState> m_oGraphicalStatesList;
    FrameArray<float> m_oEnergiesList;
    TivDate m_oStartTime;
    TivDate m_oEndTime;
    float m_fPitch = 0.0f;
    float m_fWeight = 0.0f;
    float m_fMaxEnergy = 0.0f;
    vmsMelodyNoteType m_eNoteType = E_NOT_EVALUATED;
    uint8_t m_iGoldenWeight = 1;
    uint8_t m_iPitchScore = 0;
    uint8_t m_iMidiPitch = 0;
    uint8_t m_iTempScore = 0;
    uint8_t m_iSilencePercentage = 0;
    FrameArray<float> m_oPitchEnergiesList;
    FrameArray<float> m_oPitchQualitiesList;
    FrameArray<uint8_t> m_oReferenceRapPrintList;
    FrameArray<uint8_t> m_oPlayerRapPrintList;
    uint8_t m_bRapNoteValidated = 0;
};

// A player's scoring layer: the song's notes of one part as MelodyNote intervals covering the whole song.
using MelodyNoteLayer = AnnotationLibrary::IntervalLayer<MelodyNote>;

} // namespace Tivrel::VoiceMelodyScoring

namespace Tivrel::AnnotationLibrary
{
extern template class Interval<VoiceMelodyScoring::MelodyNote>;
extern template class IntervalLayer<VoiceMelodyScoring::MelodyNote>;
} // namespace Tivrel::AnnotationLibrary
