/*
 * Walks the scoring layer in step with the karaoke time and turns finished rap notes into verdicts
 * and points. While the time lies inside the current note, FillNote appends samples to that note's
 * own lists; once it has passed, OnNoteEnd has JudgeNote compare them, then updates the song
 * statistics and the running score. Start must succeed first, since it finds the song and places
 * the iterator, which then only moves forward. The verdict stays in the note, so
 * ComputeGlobalScore can add up points without the running total.
 */
#include "voicekit/scoring/RapScorer.h"

#include "voicekit/scoring/KaraokeEngine.h"
#include "voicekit/scoring/KaraokePlayer.h"
#include "voicekit/scoring/KaraokeSong.h"
#include "voicekit/scoring/ScoreMath.h"
#include "voicekit/scoring/Statistics.h"

namespace Tivrel::VoiceMelodyScoring
{

namespace
{
// The sampling time lags the karaoke time by half a pitch window (the centre of the analysed samples).
const TivDate kAnalysisDelay = TivDate::FromSeconds(560 / 16000.0 * 0.5);
const TivDate O_RAPSCORING_LATENCY = TivDate::FromSeconds(0.0);

constexpr float kEnergyFloor = 0.1f;
constexpr float kNormalisedPeak = 0.9f;
constexpr float kQualityFloor = 0.65f;
constexpr float kLouderEnergy = 0.3f;
constexpr uint32_t kMaxShift = 5;
constexpr uint32_t kConstantSlack = 4;
constexpr uint32_t kEndingSlack = 2;

} // namespace

// If a track's rap notes weigh 5 golden seconds in all, the multiplier is 1000 / 5 = 200, and a
// note of 2.5 s with golden weight 2 earns 200 x 500 = 100,000 points.
uint32_t RapScorer::NotePoints(const MelodyNote& note, float m)
{
    const float w = note.IsNoteGolden() ? static_cast<float>(note.GetGoldenWeight()) : 1.0f;
    return ScorePoints(m, 100.0f * note.GetNoteDuration().GetSecondsAsFloat() * w);
}

RapScorer::RapScorer(KaraokePlayer* player) : m_pPlayer(player) {}

// The score is cleared before the song is looked up, so a failed start leaves 0 points and a null
// song, on which FrameProcess does nothing.
uint32_t RapScorer::Start()
{
    m_bPaused = 0;
    m_iGlobalRapScore = 0;
    m_pSong = m_pPlayer->GetEngine().GetKaraokeSong();
    if (m_pSong == nullptr)
        return VMS_ERR_NO_KARAOKE_SONG;
    m_oCurrentNote = m_pSong->GetAnnotationAtTime(m_pPlayer->GetMelodyNoteTrackName(), m_pSong->GetSongStart());
    return VMS_OK;
}

uint32_t RapScorer::Pause()
{
    m_bPaused = 1;
    return VMS_OK;
}

uint32_t RapScorer::Resume()
{
    m_bPaused = 0;
    return VMS_OK;
}

uint32_t RapScorer::Stop()
{
    m_bPaused = 1;
    return VMS_OK;
}

uint32_t RapScorer::FrameProcess()
{
    if (m_bPaused != 0 || m_pSong == nullptr)
        return VMS_OK;
    m_oNow = m_pPlayer->GetEngine().GetCurrentKaraokeTime();
    auto within = [this]() {
        return !m_oCurrentNote.IsNull() && m_oCurrentNote.GetStartTime() <= m_oNow &&
               m_oNow < m_oCurrentNote.GetEndTime();
    };
    if (within()) {
        FillNote(m_oCurrentNote.GetValueAs<MelodyNote>());
        return VMS_OK;
    }
    // Several notes may have ended since the last frame; they are judged in order. At exactly its
    // end time a note is neither filled nor closed, so its verdict waits for a later frame.
    while (!m_oCurrentNote.IsNull() && m_oCurrentNote.GetEndTime() < m_oNow) {
        OnNoteEnd(m_oCurrentNote.GetValueAs<MelodyNote>());
        m_oCurrentNote.Next();
    }
    if (within())
        FillNote(m_oCurrentNote.GetValueAs<MelodyNote>());
    return VMS_OK;
}

void RapScorer::FillNote(MelodyNote* note)
{
    if (note == nullptr || note->GetNoteType() != E_RAP || m_pFeatureCalculator == nullptr)
        return;
    // The features describe audio centred 17.5 ms back (560 / 16000 / 2 s), so the reference is
    // read at that earlier time.
    const TivDate t = m_oNow - kAnalysisDelay - O_RAPSCORING_LATENCY;
    AnnotationIterator it = m_pSong->GetAnnotationAtTime(m_pPlayer->GetRapTrackName(), t);
    if (it.IsNull())
        return;
    const uint8_t* reference = it.GetValueAs<uint8_t>();
    if (reference == nullptr)
        return;
    // The three lists grow together, after the last early return, so one index means the same
    // frame in each; JudgeNote relies on this.
    note->PushPitchEnergy(m_pFeatureCalculator->PitchEnergy());
    note->PushPitchQuality(m_pFeatureCalculator->PitchQuality());
    note->PushReferenceRapPrint(*reference);
}

bool RapScorer::JudgeNote(MelodyNote& note, bool& silent)
{
    auto& energies = note.GetPitchEnergiesList();
    const auto& qualities = note.GetPitchQualitiesList();
    const auto& reference = note.GetReferenceRapPrintList();
    auto& singer = note.GetPlayerRapPrintList();
    silent = false;

    float max = 0.0f;
    for (float e : energies)
        if (e > max)
            max = e;
    if (max < kEnergyFloor)
        max = 0.0f;
    // Makes the print independent of the singer's level: with a peak of 0.5, an energy of 0.2
    // becomes 0.36 and prints 2, 0.1 becomes 0.18 and prints 1, 0.05 becomes 0.09 and prints 0,
    // given enough quality. A peak under the floor is not scaled up, so such a note prints all 0.
    if (max > 0.0f)
        for (float& e : energies)
            e = kNormalisedPeak * e / max;

    singer.clear();
    for (uint32_t j = 0; j < energies.size(); ++j) {
        const float e = energies[j];
        uint8_t print = 0;
        if (e >= kEnergyFloor && j < qualities.size() && qualities[j] >= kQualityFloor)
            print = e < kLouderEnergy ? 1 : 2;
        singer.push_back(print);
    }

    // The singer may be up to kMaxShift frames early or late; half of the overlapping frames must agree.
    const uint32_t length = singer.size() < reference.size() ? singer.size() : reference.size();
    bool validated = false;
    for (uint32_t s = 0; s <= kMaxShift && !validated; ++s) {
        if (length <= s + 1)
            continue;
        // First the singer is taken to be s frames early, then s frames late. Reference 0 1 2 1
        // and singer 1 2 1 0 agree nowhere at s = 0, but at s = 1 all three overlapping frames
        // agree and the match succeeds.
        const uint32_t n = length - s;
        uint32_t count = 0;
        for (uint32_t j = 0; j < n; ++j)
            count += singer[j] == reference[j + s] ? 1 : 0;
        if (static_cast<float>(count) / static_cast<float>(n) >= 0.5f) {
            validated = true;
            break;
        }
        count = 0;
        for (uint32_t k = s; k < s + n; ++k)
            count += singer[k] == reference[k - s] ? 1 : 0;
        if (static_cast<float>(count) / static_cast<float>(n) >= 0.5f)
            validated = true;
    }

    const uint32_t L = reference.size();
    uint32_t c[3] = {0, 0, 0}, p[3] = {0, 0, 0};
    for (uint8_t r : reference)
        if (r < 3)
            ++c[r];
    for (uint8_t v : singer)
        if (v < 3)
            ++p[v];
    const uint32_t S = singer.size();
    auto allOf = [&](int value) { return p[value] == S; };
    // The length is tested first because the unsigned subtraction would wrap for a short note.
    // With 10 reference frames, a singer holding one value throughout is rejected when fewer than
    // 6 of them have that value.
    auto fewer = [&](uint32_t count) { return L > kConstantSlack && count < L - kConstantSlack; };

    if (c[2] > 1 && p[2] == 0)
        validated = false;
    if (allOf(0)) {
        validated = false;
        silent = true;
    }
    if (fewer(c[0]) && allOf(0))
        validated = false;
    if (fewer(c[1]) && allOf(1))
        validated = false;
    if (fewer(c[2]) && allOf(2))
        validated = false;

    // Counts the drops from each voiced level to 0. Two more than the reference has are tolerated:
    // against 1 drop, 3 still pass and 4 reject the note.
    uint32_t ref10 = 0, ref20 = 0, sing10 = 0, sing20 = 0;
    for (uint32_t i = 0; i + 1 < L; ++i) {
        if (reference[i + 1] == 0) {
            ref10 += reference[i] == 1 ? 1 : 0;
            ref20 += reference[i] == 2 ? 1 : 0;
        }
        if (i + 1 < S && singer[i + 1] == 0) {
            sing10 += singer[i] == 1 ? 1 : 0;
            sing20 += singer[i] == 2 ? 1 : 0;
        }
    }
    if (sing10 > ref10 + kEndingSlack || sing20 > ref20 + kEndingSlack)
        validated = false;

    // Comes last so that it overrides the rejections above: a reference with 0s and no 1 or 2 is
    // validated whatever was sung, even when silent is true.
    if (c[0] > 0 && c[1] == 0 && c[2] == 0)
        validated = true;
    return validated;
}

void RapScorer::OnNoteEnd(MelodyNote* note)
{
    if (note == nullptr || note->GetNoteType() != E_RAP || note->GetReferenceRapPrintList().empty())
        return;
    bool silent = false;
    const bool validated = JudgeNote(*note, silent);
    m_bSilentNote = silent ? 1 : 0;
    note->SetRapNoteValidated(validated ? 1 : 0);

    SongStats* stats = m_pPlayer->GetEngine().GetSongStatistics(m_pPlayer->GetPlayerNumber());
    if (stats != nullptr) {
        // A silent note can also be validated and then counts as both silent and good, so the
        // three kinds may add up to more than the total.
        stats->iNumberOfTotalRapStates += 1;
        if (silent)
            stats->iNumberOfSilenceRapStates += 1;
        if (validated)
            stats->iNumberOfGoodRapStates += 1;
        else if (!silent)
            stats->iNumberOfBadRapStates += 1;
    }
    if (validated)
        m_iGlobalRapScore += NotePoints(*note, m_pSong->GetScoreMultiplierRap(m_pPlayer->GetMidiTrackName()));
}

uint32_t RapScorer::ComputeGlobalScore(uint32_t& score, const TivDate& date) const
{
    score = 0;
    KaraokeSong* song = m_pPlayer->GetEngine().GetKaraokeSong();
    if (song == nullptr)
        return 0;
    const float m = song->GetScoreMultiplierRap(m_pPlayer->GetMidiTrackName());
    AnnotationIterator it = song->GetAnnotationAtTime(m_pPlayer->GetMelodyNoteTrackName(), song->GetSongStart());
    uint32_t sum = 0;
    while (!it.IsNull() && it.HasNext() && it.GetEndTime() <= date) {
        const MelodyNote* note = it.GetValueAs<MelodyNote>();
        if (note != nullptr && note->GetNoteType() == E_RAP && note->GetRapNoteValidated() != 0)
            sum += NotePoints(*note, m);
        it.Next();
    }
    score = sum;
    return 0;
}

} // namespace Tivrel::VoiceMelodyScoring
