/*
 * Implements the scored note: its times and reference pitch, the per-frame arrays and the verdicts
 * drawn from them. Construction reserves the arrays from the note's length, the scorers then add
 * entries frame by frame, and the query methods read whatever has been gathered so far. Only the
 * maximum score needs data from outside the note, namely the song's multiplier for the track.
 */
#include "voicekit/scoring/MelodyNote.h"

#include "voicekit/foundation/KitNumbers.h"
#include "voicekit/foundation/PitchUnits.h"
#include "voicekit/scoring/KaraokeSong.h"
#include "voicekit/scoring/ScoringHost.h"

#include <cmath>

namespace Tivrel::AnnotationLibrary
{
// The header declares both templates extern, so files including it rely on the code generated
// here; without these lines they would fail to link.
template class Interval<VoiceMelodyScoring::MelodyNote>;
template class IntervalLayer<VoiceMelodyScoring::MelodyNote>;
} // namespace Tivrel::AnnotationLibrary

namespace Tivrel::VoiceMelodyScoring
{

MelodyNote::GraphicalFeedback MelodyNote::s_oGraphicalFeedback[4];

float ComputeDeltaMidiPitchMod12(float a, float b)
{
    const float d = a - b;
    // Rounding down leaves a fraction from 0 up to 1 even when d is negative, so the whole part
    // can be folded as an integer and the fraction added back.
    const int32_t n = Foundation::TruncateToInt32(std::floor(d));
    const int32_t m = n % 12; // C++ keeps the sign of n: -13 gives -1
    float r = static_cast<float>(m) + (d - static_cast<float>(n));
    // r lies between -11 and 12 here, so one step of 12 is enough: 60 against 69 gives -9, which
    // becomes 3.
    if (r > 6.0f)
        r -= 12.0f;
    else if (r < -6.0f)
        r += 12.0f;
    return r;
}

MelodyNote::MelodyNote() = default;

MelodyNote::MelodyNote(uint8_t midiPitch, vmsMelodyNoteType type, TivDate start, TivDate end)
    : MelodyNote(midiPitch, type, start, end, 1)
{
}

MelodyNote::MelodyNote(uint8_t midiPitch, vmsMelodyNoteType type, TivDate start, TivDate end, uint16_t goldenWeight)
    : m_oStartTime(start), m_oEndTime(end), m_fPitch(Foundation::Midi2Freq(static_cast<float>(midiPitch))),
      m_eNoteType(type), m_iGoldenWeight(static_cast<uint8_t>(goldenWeight)), m_iMidiPitch(midiPitch)
{
    // Reads the times and the type, so it has to run after the initialisers.
    Reserve();
}

MelodyNote::MelodyNote(const MelodyNote& other)
{
    *this = other;
}

// Members are copied by hand, so a new one must be added here or copies lose it. m_iTempScore is
// left out, and a copy-constructed note therefore starts at 0.
MelodyNote& MelodyNote::operator=(const MelodyNote& other)
{
    if (this == &other)
        return *this;
    m_iMidiPitch = other.m_iMidiPitch;
    m_fPitch = other.m_fPitch;
    m_eNoteType = other.m_eNoteType;
    m_iPitchScore = other.m_iPitchScore;
    m_fWeight = other.m_fWeight;
    m_iGoldenWeight = other.m_iGoldenWeight;
    m_fMaxEnergy = other.m_fMaxEnergy;
    m_oStartTime = other.m_oStartTime;
    m_oEndTime = other.m_oEndTime;
    m_oStatesList = other.m_oStatesList;
    m_oSungNotesList = other.m_oSungNotesList;
    m_oGraphicalStatesList = other.m_oGraphicalStatesList;
    m_oEnergiesList = other.m_oEnergiesList;
    m_oPitchEnergiesList = other.m_oPitchEnergiesList;
    m_oPitchQualitiesList = other.m_oPitchQualitiesList;
    m_oReferenceRapPrintList = other.m_oReferenceRapPrintList;
    m_oPlayerRapPrintList = other.m_oPlayerRapPrintList;
    m_bRapNoteValidated = other.m_bRapNoteValidated;
    return *this;
}

uint32_t MelodyNote::FrameCapacity(TivDate duration)
{
    // Half a second gives 0.5 x 60 + 1 = 31; the extra one makes room for a partly covered frame.
    const float frames = duration.GetSecondsAsFloat() * static_cast<float>(kFramesPerSecond) + 1.0f;
    const uint32_t count = Foundation::TruncateToUInt32(frames);
    return count < kMaxFrames ? count : kMaxFrames;
}

void MelodyNote::Reserve()
{
    const uint32_t frames = FrameCapacity(GetNoteDuration());
    m_oStatesList.reserve(frames);
    m_oSungNotesList.reserve(frames);
    m_oGraphicalStatesList.reserve(frames);
    m_oEnergiesList.reserve(frames);
    if (m_eNoteType == E_RAP) {
        m_oPitchEnergiesList.reserve(frames);
        m_oPitchQualitiesList.reserve(frames);
        m_oReferenceRapPrintList.reserve(frames);
        m_oPlayerRapPrintList.reserve(frames);
    }
}

uint32_t MelodyNote::GetMaxScore(uint8_t player) const
{
    if (m_eNoteType != E_NOTE)
        return 0;
    ScoringHost* host = ScoringHost::GetCurrent();
    if (host == nullptr)
        return 0;
    const KaraokeSong* song = host->GetKaraokeSong();
    if (song == nullptr)
        return 0;
    // The host supplies the name of the player's note track, under which the song stores the
    // multiplier.
    return GetMaxScore(*song, host->GetPlayerMidiTrackName(player));
}

// Adding 0.5 before truncating rounds to the nearest point. Weight 2, 1.5 s and a multiplier of 3
// give 2 x 150 x 3 = 900.
uint32_t MelodyNote::GetMaxScore(const KaraokeSong& song, const TivString& track) const
{
    if (m_eNoteType != E_NOTE)
        return 0;
    const float multiplier = song.GetScoreMultiplierPitch(track);
    const float seconds = GetNoteDuration().GetSecondsAsFloat();
    // A track whose sung notes all weigh 0 has an infinite multiplier: 0 x infinity is no score, not a NaN.
    return Foundation::TruncateToUInt32(static_cast<float>(m_iGoldenWeight) * (100.0f * seconds) * multiplier + 0.5f);
}

bool MelodyNote::IsNotePerfect() const
{
    if (m_eNoteType != E_NOTE || m_oStatesList.empty())
        return false;
    uint32_t ok = 0;
    for (vmsScoringState state : m_oStatesList)
        ok += state == E_PITCH_OK_ ? 1 : 0;
    // The share must exceed 0.8: 8 of 10 states fail, 9 of 10 pass. The empty test above prevents
    // a division by zero.
    return static_cast<float>(ok) / static_cast<float>(m_oStatesList.size()) > 0.8f;
}

// A sung note without any states counts as zero, since nothing on pitch, low or high was found.
bool MelodyNote::IsNoteZero() const
{
    if (m_eNoteType != E_NOTE)
        return false;
    for (vmsScoringState state : m_oStatesList) {
        if (state == E_PITCH_OK_ || state == E_PITCH_LOW_ || state == E_PITCH_HIGH_)
            return false;
    }
    return true;
}

// Entries at or below 0 carry no pitch and are left out of the mean: 61, 0 and 59 against 60 give
// 2 / 2 = 1. A result of 0.0 can also mean that nothing was sung.
float MelodyNote::GetDistanceFromPerfectPitch() const
{
    float sum = 0.0f;
    uint16_t count = 0; // never wraps: a note keeps at most kMaxFrames entries
    if (m_iMidiPitch != 0) {
        for (float sung : m_oSungNotesList) {
            if (sung > 0.0f) {
                sum += std::fabs(ComputeDeltaMidiPitchMod12(sung, static_cast<float>(m_iMidiPitch)));
                ++count;
            }
        }
    }
    return count == 0 ? 0.0f : sum / static_cast<float>(count);
}

float MelodyNote::GetNoteProgress(const TivDate& date) const
{
    // Testing the end first gives a note of zero length a progress of 1, and the division below is
    // reached only when the end lies after the start.
    if (date >= m_oEndTime)
        return 1.0f;
    if (date <= m_oStartTime)
        return 0.0f;
    return static_cast<float>((date - m_oStartTime) / (m_oEndTime - m_oStartTime));
}

// Spreads the entries gathered so far over the whole note, so an index is not a frame number while
// the note is still filling. Five entries at progress 0.5 give 0.5 x 4 = 2, the middle one. The
// empty test also keeps size() - 1 from wrapping around.
float MelodyNote::EntryAt(const FrameArray<float>& list, const TivDate& date) const
{
    if (list.empty())
        return 0.0f;
    const uint32_t index =
        Foundation::TruncateToUInt32(GetNoteProgress(date) * static_cast<float>(list.size() - 1));
    return list[index < list.size() ? index : list.size() - 1];
}

float MelodyNote::GetSungNoteAt(const TivDate& date) const
{
    return EntryAt(m_oSungNotesList, date);
}

float MelodyNote::GetEnergyAt(const TivDate& date) const
{
    return EntryAt(m_oEnergiesList, date);
}

} // namespace Tivrel::VoiceMelodyScoring
