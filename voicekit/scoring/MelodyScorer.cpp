/*
 * Turns the feature calculator's energy, pitch and pitch quality into a verdict per frame, and
 * those verdicts into note scores and a running total. Start or Resume places the note iterators;
 * FrameProcess then has to run each frame, first moving the current note up to the karaoke time
 * and then running the calculator. OnFrameUpdate does the judging and appends to the note's state
 * lists; the polishing methods edit the graphical list, and ComputeMelodyNoteScore counts both.
 * The frame duration is shared by all scorers, so the gap limits of every player depend on player
 * 1's measurement.
 */
#include "voicekit/scoring/MelodyScorer.h"

#include "voicekit/foundation/ClockTime.h"
#include "voicekit/foundation/PitchUnits.h"
#include "voicekit/scoring/KaraokeEngine.h"
#include "voicekit/scoring/KaraokePlayer.h"
#include "voicekit/scoring/KaraokeSong.h"
#include "voicekit/scoring/ScoreMath.h"
#include "voicekit/scoring/Statistics.h"

#include <cmath>

namespace Tivrel::VoiceMelodyScoring
{

// Far below the 0.05 limits, so a frame can carry a sung pitch and still be judged silent: an
// energy of 0.01 passes this gate but ends as E_VS_SILENCE.
const float MelodyScorer::s_fMinimumEnergyTreshold = 7e-05f;
const float MelodyScorer::s_fMinimumEnergyNoiseTreshold = 0.05f;
const float MelodyScorer::s_fMinimumEnergyPitchTreshold = 0.05f;
const float MelodyScorer::s_fMinimumPitchQualityTreshold = 0.5f;
float MelodyScorer::s_fFrameDuration = 16.67f;

MelodyScorer::MelodyScorer(const KaraokePlayer& player, const KaraokeEngine&, FeatureCalculator* calculator,
                           uint8_t playerNumber, uint16_t)
    : m_rPlayer(player), m_pFeatureCalculator(calculator), m_iPlayerNumber(playerNumber)
{
    if (m_pFeatureCalculator != nullptr)
        m_pFeatureCalculator->SetMelodyScorer(this);
}

MelodyScorer::~MelodyScorer()
{
    m_oVocalStates.clear();
    // Another scorer may have registered with the same calculator since, and its registration has
    // to survive, so only this scorer's own is undone.
    if (m_pFeatureCalculator != nullptr && m_pFeatureCalculator->GetMelodyScorer() == this)
        m_pFeatureCalculator->SetMelodyScorer(nullptr);
}

void MelodyScorer::SetEffect(const char* name)
{
    m_pFeatureCalculator->SetEffect(name);
}

SignalProcessing::Effect* MelodyScorer::GetEffect()
{
    return m_pFeatureCalculator->GetEffect();
}

SongStats* MelodyScorer::Stats() const
{
    return m_rPlayer.GetEngine().GetSongStatistics(m_iPlayerNumber);
}

uint32_t MelodyScorer::Start()
{
    KaraokeSong* song = m_rPlayer.GetEngine().GetKaraokeSong();
    if (song == nullptr)
        return VMS_ERR_NO_KARAOKE_SONG;
    m_sMidiTrackName = m_rPlayer.GetMidiTrackName();
    // Looked up at the default TivDate. The iterator marks the first note not yet added to the
    // running score, so at the start it equals the current note.
    m_oLastSettledNote = song->GetAnnotationAtTime(m_rPlayer.GetMelodyNoteTrackName(), TivDate());
    uint32_t r = m_pFeatureCalculator->StartReading();
    m_oCurrentNote = m_oLastSettledNote;
    m_iGlobalPitchScore = 0;
    m_ePreviousGraphicalState = E_GRAPHICAL_STATE_EMPTY;
    return r;
}

// Repeats Start's reset but keeps the MIDI track name. As the iterators go back to the default
// date, the next FrameProcess walks forward over the notes already past, and the settling loop in
// OnFrameUpdate adds them again from their stored states, which rebuilds the total zeroed here.
uint32_t MelodyScorer::Resume()
{
    KaraokeSong* song = m_rPlayer.GetEngine().GetKaraokeSong();
    if (song == nullptr)
        return VMS_ERR_NO_KARAOKE_SONG;
    m_oLastSettledNote = song->GetAnnotationAtTime(m_rPlayer.GetMelodyNoteTrackName(), TivDate());
    uint32_t r = m_pFeatureCalculator->StartReading();
    m_oCurrentNote = m_oLastSettledNote;
    m_iGlobalPitchScore = 0;
    m_ePreviousGraphicalState = E_GRAPHICAL_STATE_EMPTY;
    return r;
}

uint32_t MelodyScorer::Pause()
{
    return m_pFeatureCalculator->StopReading();
}

// Unlike Pause, this drops the voice history; the detector state itself keeps its value until the
// next PushVocalState.
uint32_t MelodyScorer::Stop()
{
    m_oVocalStates.clear();
    return m_pFeatureCalculator->StopReading();
}

// Returns 1 without a song or an annotation at the calculator's date; the iterators then stay on
// the old notes, though the track name has already changed. On success both iterators jump to the
// new note, so old notes not yet settled never reach the running score, which is otherwise kept.
uint32_t MelodyScorer::SwitchMidiTrack()
{
    KaraokeSong* song = m_rPlayer.GetEngine().GetKaraokeSong();
    AnnotationIterator it;
    if (song != nullptr)
        it = song->GetAnnotationAtTime(m_rPlayer.GetMelodyNoteTrackName(), m_pFeatureCalculator->GetDate());
    m_sMidiTrackName = m_rPlayer.GetMidiTrackName();
    if (it.IsNull())
        return 1;
    m_oLastSettledNote = it;
    m_oCurrentNote = it;
    return 0;
}

uint32_t MelodyScorer::FrameProcess()
{
    // Players 1 to 4 use slots 0 to 3; the mask keeps other numbers in that range, so player 5
    // would share slot 0.
    uint8_t& ended = MelodyNote::s_oGraphicalFeedback[(m_iPlayerNumber - 1) & 3].bNoteEnded;
    ended = 0;

    // Shared by all scorers but advanced only by player 1's. If each scorer advanced it, the
    // result would be the time between two players' calls, not a whole frame.
    static Foundation::ClockTime s_oLastFrame = Foundation::ClockTime::GetCurentClockTime();
    if (m_iPlayerNumber == 1) {
        Foundation::ClockTime now = Foundation::ClockTime::GetCurentClockTime();
        s_fFrameDuration = Foundation::ClockTime::GetTimeAsMillisecondsBetween(s_oLastFrame, now);
        s_oLastFrame = now;
    }

    const KaraokeEngine& engine = m_rPlayer.GetEngine();
    if (engine.GetKaraokeSong() == nullptr)
        return VMS_ERR_NO_KARAOKE_SONG;

    const TivDate now = engine.GetCurrentKaraokeTime();
    // Several short notes can end within one frame, so this loops, and each sung one gets its
    // final polish before it is left. It runs ahead of the calculator so that OnFrameUpdate finds
    // the note of the present time. The last annotation has no successor and stays current.
    while (!m_oCurrentNote.IsNull() && m_oCurrentNote.GetEndTime() < now && m_oCurrentNote.HasNext()) {
        ended = 1;
        MelodyNote* note = m_oCurrentNote.GetValueAs<MelodyNote>();
        if (note != nullptr && note->GetNoteType() == E_NOTE)
            EndPolishing(*note);
        m_oCurrentNote.Next();
    }

    uint32_t r = m_pFeatureCalculator->FrameProcess();

    if (ended == 0 && !m_oCurrentNote.IsNull()) {
        MelodyNote* note = m_oCurrentNote.GetValueAs<MelodyNote>();
        if (note != nullptr && note->GetNoteType() == E_NOTE)
            OnFramePolish(*note);
    }
    return r;
}

float MelodyScorer::GetPitchInMidi() const
{
    return ComputeVoiceMidiPitch();
}

float MelodyScorer::GetEnergy() const
{
    return m_pFeatureCalculator->Energy();
}

// Returns 0 for no usable pitch, both on too little energy and when the calculator reports 0, so
// the conversion from frequency never receives a zero.
float MelodyScorer::ComputeVoiceMidiPitch() const
{
    if (m_pFeatureCalculator->PitchEnergy() < s_fMinimumEnergyTreshold)
        return 0.0f;
    float pitch = m_pFeatureCalculator->Pitch();
    if (pitch == 0.0f)
        return 0.0f;
    return Foundation::Freq2Midi(pitch);
}

msVocalStates MelodyScorer::ComputeVocalState() const
{
    float energy = m_pFeatureCalculator->PitchEnergy();
    if (energy < s_fMinimumEnergyNoiseTreshold)
        return E_VS_SILENCE;
    // Both energy limits are 0.05, so a frame that gets here has enough energy and the quality
    // decides: 0.49 gives noise, 0.5 gives voiced.
    if (energy < s_fMinimumEnergyPitchTreshold || m_pFeatureCalculator->PitchQuality() < s_fMinimumPitchQualityTreshold)
        return E_VS_NOISE;
    return E_VS_VOICED;
}

void MelodyScorer::PushVocalState(msVocalStates state)
{
    if (m_oVocalStates.size() >= kHistoryLength)
        m_oVocalStates.pop_back();
    // Index 0 is the latest frame; the silence window in ComputeLyricsDetectorGlobalState counts
    // from there.
    m_oVocalStates.push_front(state);
    ComputeLyricsDetectorGlobalState();
}

void MelodyScorer::ComputeLyricsDetectorGlobalState()
{
    const size_t size = m_oVocalStates.size();
    // The window comes to 120 frames but is cut to the entries held, at most 90, so state 0 needs
    // a history of nothing but silence. Otherwise a single noise frame gives 1. Without noise,
    // more than a third must be voiced for 2: of 90 entries, 31 voiced give 2 and 30 give 1.
    size_t w = static_cast<size_t>(SILENCE_DURATION * 60.0f);
    if (w > size)
        w = size;
    size_t s = 0, n = 0, v = 0;
    for (size_t i = 0; i < size; ++i) {
        msVocalStates state = m_oVocalStates[i];
        if (i < w && state == E_VS_SILENCE)
            ++s;
        if (state == E_VS_NOISE)
            ++n;
        else if (state == E_VS_VOICED)
            ++v;
    }
    if (s == w)
        m_iLyricsDetectorState = 0;
    else if (n != 0)
        m_iLyricsDetectorState = 1;
    else if (v > size / 3)
        m_iLyricsDetectorState = 2;
    else
        m_iLyricsDetectorState = 1;
}

vmsScoringState MelodyScorer::ComputeAccuracyAndState(float delta, msVocalStates vocal) const
{
    if (vocal == E_VS_SILENCE)
        return E_SILENCE_;
    if (vocal == E_VS_NOISE)
        return E_NOISE_;
    // The tolerance itself is already a miss: at the default of 1.0, a delta of 0.99 is OK, 1.0 is
    // high and -1.0 is low.
    if (std::fabs(delta) < m_fMelodicTolerance)
        return E_PITCH_OK_;
    if (delta <= -m_fMelodicTolerance)
        return E_PITCH_LOW_;
    return E_PITCH_HIGH_;
}

vmsGraphicalState MelodyScorer::ComputeGraphicalState(vmsScoringState state)
{
    switch (state) {
    case E_PITCH_OK_:
        return E_GRAPHICAL_STATE_OK;
    case E_PITCH_LOW_:
        return E_GRAPHICAL_STATE_LOW;
    case E_PITCH_HIGH_:
        return E_GRAPHICAL_STATE_HIGH;
    // Silence and noise both become EMPTY, which the polishing methods treat as a gap.
    default:
        return E_GRAPHICAL_STATE_EMPTY;
    }
}

void MelodyScorer::OnFrameUpdate()
{
    if (m_oCurrentNote.IsNull())
        return;
    const float voice = ComputeVoiceMidiPitch();
    const msVocalStates vocal = ComputeVocalState();
    // Comes before the note type check, so the voice history also advances while the current
    // annotation is not a sung note.
    PushVocalState(vocal);

    MelodyNote* note = m_oCurrentNote.GetValueAs<MelodyNote>();
    if (note == nullptr || note->GetNoteType() != E_NOTE)
        return;

    float delta = 0.0f;
    if (vocal == E_VS_VOICED)
        delta = ComputeDeltaMidiPitchMod12(voice, static_cast<float>(note->GetMidiPitch()));
    const vmsScoringState state = ComputeAccuracyAndState(delta, vocal);
    const vmsGraphicalState graphical = ComputeGraphicalState(state);
    m_ePreviousGraphicalState = graphical;

    // State and graphical state are pushed once each per frame; EndPolishing pairs the two lists
    // by counting from their ends, so they have to grow together.
    note->PushState(state);
    note->PushSungNote(voice);
    note->PushGraphicalState(graphical);
    note->PushEnergy(m_pFeatureCalculator->Energy());

    const TivDate now = m_rPlayer.GetEngine().GetCurrentKaraokeTime();
    UpdateMelodyNote(m_oCurrentNote, now);

    // Walks back to the first unsettled note, then forward, settling each note short of the
    // current one. With A unsettled and C current, A and B are settled and C becomes the next to
    // settle, so no note is added twice. Rescoring first picks up what EndPolishing changed after
    // the note's last frame.
    if (m_oCurrentNote != m_oLastSettledNote) {
        m_oWorkIterator = m_oCurrentNote;
        while (m_oWorkIterator != m_oLastSettledNote && m_oWorkIterator.HasPrevious())
            m_oWorkIterator.Previous();
        while (m_oWorkIterator != m_oCurrentNote) {
            UpdateMelodyNote(m_oWorkIterator, now);
            UpdateRythmAndMelodyGlobalScore(m_oWorkIterator);
            m_oWorkIterator.Next();
        }
        m_oLastSettledNote = m_oWorkIterator;
    }
}

void MelodyScorer::UpdateMelodyNote(const AnnotationIterator& it, const TivDate& now)
{
    MelodyNote* note = it.GetValueAs<MelodyNote>();
    if (note == nullptr)
        return;
    uint8_t pitchScore = 0, tempScore = 0;
    ComputeMelodyNoteScore(*note, Stats(), pitchScore, tempScore);
    note->SetPitchScore(pitchScore);
    note->SetTempScore(tempScore);
    TivDate sung = now - note->GetStartTime();
    TivDate length = note->GetEndTime() - note->GetStartTime();
    // The weight is the time sung so far, capped at the note's length: half a second into a
    // two-second note it is 0.5, and after the end 2.
    note->SetWeight((sung < length ? sung : length).GetSecondsAsFloat());
}

void MelodyScorer::ComputeMelodyNoteScore(MelodyNote& note, SongStats* stats, uint8_t& pitchScore, uint8_t& tempScore)
{
    const auto& states = note.GetStatesList();
    uint32_t ok = 0;
    for (vmsScoringState s : states)
        ok += s == E_PITCH_OK_ ? 1 : 0;
    const uint32_t c = states.capacity(), sz = states.size();
    // Missed frames are taken out of the capacity: with capacity 60, 30 states and 20 OK, it is 20
    // / (60 - 10), so 40. The test for ok == 0 also keeps the divisor from reaching zero when the
    // list is full of misses.
    tempScore = ok == 0 ? 0 : static_cast<uint8_t>(static_cast<int>(100.0 * ok / (c - (sz - ok)) + 0.5));

    const auto& g = note.GetGraphicalStatesList();
    uint16_t gOk = 0;
    uint32_t empty = 0, low = 0, high = 0;
    for (vmsGraphicalState s : g) {
        gOk += s == E_GRAPHICAL_STATE_OK ? 1 : 0;
        empty += s == E_GRAPHICAL_STATE_EMPTY ? 1 : 0;
        low += s == E_GRAPHICAL_STATE_LOW ? 1 : 0;
        high += s == E_GRAPHICAL_STATE_HIGH ? 1 : 0;
    }
    // Counts the polished list, so filled gaps can score as hits, and truncates where the line
    // above for tempScore rounds: 2 of 3 gives 66.
    pitchScore = g.size() == 0 ? 0 : static_cast<uint8_t>(static_cast<int>(100.0 * gOk / g.size()));
    if (stats != nullptr) {
        stats->iNumberOfTotalStates += g.size();
        stats->iNumberOfSilenceStates += empty;
        stats->iNumberOfGoodStates += gOk;
        stats->iNumberOfTooLowStates += low;
        stats->iNumberOfTooHighStates += high;
    }
}

void MelodyScorer::UpdateRythmAndMelodyGlobalScore(const AnnotationIterator& it)
{
    MelodyNote* note = it.GetValueAs<MelodyNote>();
    if (note == nullptr || note->GetNoteType() != E_NOTE)
        return;
    KaraokeSong* song = m_rPlayer.GetEngine().GetKaraokeSong();
    const float m = song == nullptr ? 0.0f : song->GetScoreMultiplierPitch(m_sMidiTrackName);
    // The multiplier is applied note by note here but once to the whole sum in ComputeGlobalScore,
    // so the two totals need not match to the point.
    m_iGlobalPitchScore += ScorePoints(m, NoteValue(*note));
}

float MelodyScorer::NoteValue(const MelodyNote& note)
{
    // A pitch score of 80 over 1.5 seconds with golden weight 2 gives 240.
    return static_cast<float>(note.GetPitchScore()) * note.GetWeight() * static_cast<float>(note.GetGoldenWeight());
}

// Recounts from the scores stored in the notes, without touching the running total. Notes ending
// after the date are left out, and with no song the score is 0 and the result still 0.
uint32_t MelodyScorer::ComputeGlobalScore(uint32_t& score, const TivDate& date) const
{
    score = 0;
    KaraokeSong* song = m_rPlayer.GetEngine().GetKaraokeSong();
    if (song == nullptr)
        return 0;
    AnnotationIterator it = song->GetAnnotationAtTime(m_rPlayer.GetMelodyNoteTrackName(), song->GetSongStart());
    uint32_t sum = 0;
    while (!it.IsNull() && it.HasNext() && it.GetEndTime() <= date) {
        const MelodyNote* note = it.GetValueAs<MelodyNote>();
        if (note != nullptr && note->GetNoteType() == E_NOTE)
            sum += ScorePoints(1.0f, NoteValue(*note));
        it.Next();
    }
    score = ScorePoints(song->GetScoreMultiplierPitch(m_sMidiTrackName), static_cast<float>(sum));
    return 0;
}

// Fills a short gap once singing resumes, using the state that follows it: OK, EMPTY, EMPTY, LOW
// becomes OK, LOW, LOW, LOW. A gap reaching back to the note's first frame is filled too.
void MelodyScorer::OnFramePolish(MelodyNote& note)
{
    auto& g = note.GetGraphicalStatesList();
    const uint32_t n = g.size();
    if (n <= 1 || g[n - 1] == E_GRAPHICAL_STATE_EMPTY)
        return;
    uint32_t k = 0;
    while (k + 1 < n && g[n - 2 - k] == E_GRAPHICAL_STATE_EMPTY)
        ++k;
    // At 16.67 ms per frame, 20 empty frames (333 ms) are filled, while 21 (just over 350 ms) stay
    // a gap.
    if (k == 0 || k * s_fFrameDuration > 1000.0f * TimeTolerance_Polishing)
        return;
    const vmsGraphicalState last = g[n - 1];
    for (uint32_t i = n - 1 - k; i < n; ++i)
        g[i] = last;
}

// Works on the gap at the end of a note, which no later frame can close, so it extends the state
// before the gap instead. The list is cut and rebuilt to its former length n.
void MelodyScorer::EndPolishing(MelodyNote& note)
{
    auto& g = note.GetGraphicalStatesList();
    const auto& states = note.GetStatesList();
    const uint32_t n = g.size();
    if (n == 0)
        return;
    uint32_t t = 0;
    // One entry is always left, so back() stays valid; in an all-empty note that entry is EMPTY
    // and nothing gets filled.
    while (g.size() > 1 && g.back() == E_GRAPHICAL_STATE_EMPTY) {
        g.pop_back();
        ++t;
    }
    const vmsGraphicalState last = g.back();
    bool tookEmpty = false;
    for (uint32_t j = 0; j < t; ++j) {
        // If states holds fewer than t entries this can wrap to a huge number, which the size
        // check then rejects. Noise directly after the last sung frame takes that frame's state;
        // from the first other frame on, the rest stays empty.
        const uint32_t index = states.size() - t + j;
        const bool noise = index < states.size() && states[index] == E_NOISE_;
        if (noise && !tookEmpty) {
            g.push_back(last);
        } else {
            tookEmpty = true;
            g.push_back(E_GRAPHICAL_STATE_EMPTY);
        }
    }
    uint32_t i = 0;
    while (i < n && g[n - 1 - i] == E_GRAPHICAL_STATE_EMPTY)
        ++i;
    if (i >= n)
        return;
    const uint32_t p = n - 1 - i;
    // The remaining tail is filled if short enough: 17 frames of 16.67 ms (283 ms) are, 18 (just
    // over 300 ms) are not.
    if (g[p] != E_GRAPHICAL_STATE_EMPTY && t > 0 && i * s_fFrameDuration <= 1000.0f * TimeTolerance_EndPolishing) {
        for (uint32_t k = p + 1; k < n; ++k)
            g[k] = g[p];
    }
}

} // namespace Tivrel::VoiceMelodyScoring
