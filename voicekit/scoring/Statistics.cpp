/*
 * Updates one player's page and song statistics, frame by frame. ComputeStatistics advances the
 * page and note iterators kept in the song record, takes the scores from the host, hands a note
 * that has just ended to AddNoteStats, and tallies the page being left when the page iterator
 * moves. The order matters: the ended note is counted before that page is judged, and the
 * first-frame flags are cleared only after the steps that test them. The page record is remembered
 * by address, so it must still exist at the next call.
 */
#include "voicekit/scoring/Statistics.h"

#include "voicekit/scoring/KaraokeSong.h"
#include "voicekit/scoring/MelodyNote.h"
#include "voicekit/scoring/ScoringHost.h"

namespace Tivrel::VoiceMelodyScoring
{

namespace
{

// Moves the iterator on once the element it points at has ended; past the last one it becomes null.
void StepWhenEnded(AnnotationIterator& it, const TivDate& now)
{
    // At most one element is passed per call, so after a jump in time the iterator catches up over
    // several frames.
    if (it.GetEndTime() < now) {
        if (it.HasNext())
            it.Next();
        else
            it = AnnotationIterator::NullIterator;
    }
}

float Percentage(uint32_t count, float divisor)
{
    return 100.0f * static_cast<float>(count) / divisor;
}

} // namespace

void ComputeStatistics(PageStats& page, SongStats& song, uint8_t player, ScoringHost& host, uint8_t lyricsFlag)
{
    // The player argument counts from 0, the host from 1.
    const uint8_t n = static_cast<uint8_t>(player + 1);
    const TivDate now = host.GetCurrentKaraokeTime();
    const KaraokeSong* karaokeSong = host.GetKaraokeSong();
    const TivDate songStart = karaokeSong != nullptr ? karaokeSong->GetSongStart() : TivDate::ZeroTime;
    const TivDate songEnd = karaokeSong != nullptr ? karaokeSong->GetSongEnd() : TivDate::ZeroTime;

    if (song.bFirstFrame != 0 && karaokeSong != nullptr) {
        song.oCurrentPage = karaokeSong->GetAnnotationAtTime(host.GetPlayerPagesTrackName(n), songStart);
        song.oCurrentMelodyNote = karaokeSong->GetAnnotationAtTime(host.GetMelodyNoteLayerName(n), songStart);
    }

    // The copy is taken before stepping, so a later difference between the two shows that the page
    // changed in this frame.
    song.oPreviousPage = song.oCurrentPage;
    StepWhenEnded(song.oCurrentPage, now);

    if (page.bFirstFrame != 0) {
        page.oStartTime = song.oCurrentPage.GetStartTime();
        // Baselines for the page's own scores, subtracted below: with 1,000 at the page's first
        // frame and 1,250 now, the page has earned 250.
        page.iInitialPitchScore = host.GetGlobalPitchScore(n);
        page.iInitialRapScore = host.GetGlobalRapScore(n);
        page.iInitialScore = host.GetGlobalScore(n);
        page.bHasToBeDetected = lyricsFlag;
        if (lyricsFlag == 0)
            page.oGlobalLyricsDetectorState = E_NOT_TO_BE_DETECTED;
    }

    song.oElapsedTime = now - songStart;
    // Must precede UpdateLyricsDetector, which compares it with the page's duration.
    page.oElapsedTime = now - page.oStartTime;

    UpdateLyricsDetector(host.GetPlayerLyricsDetectorState(n), &page);

    song.iGlobalPitchScore = host.GetGlobalPitchScore(n);
    song.iGlobalRapScore = host.GetGlobalRapScore(n);
    song.iGlobalScore = host.GetGlobalScore(n);
    page.iGlobalPitchScore = static_cast<uint16_t>(song.iGlobalPitchScore - page.iInitialPitchScore);
    page.iGlobalRapScore = static_cast<uint16_t>(song.iGlobalRapScore - page.iInitialRapScore);
    page.iGlobalScore = static_cast<uint16_t>(song.iGlobalScore - page.iInitialScore);

    song.oPreviousMelodyNote = song.oCurrentMelodyNote;
    StepWhenEnded(song.oCurrentMelodyNote, now);

    // A note that finishes in the first frame of a new page belongs to the page before.
    if (song.oPreviousMelodyNote != song.oCurrentMelodyNote) {
        MelodyNote* finished = song.oPreviousMelodyNote.GetValueAs<MelodyNote>();
        if (finished != nullptr && (finished->IsPitchNote() || finished->IsRapNote()))
            AddNoteStats(finished, page.bFirstFrame != 0 ? song.pPreviousPageStats : &page, &song);
    }

    const uint16_t pageNumber = host.GetCurrentPageNumber(n);
    // The current page counts as elapsed only from the song's end on: on page 3 the value is 2
    // before the end and 3 after.
    song.iNumberOfPagesElapsed = now >= songEnd ? pageNumber : static_cast<uint16_t>(pageNumber - 1);

    // Judged after AddNoteStats, as the page's last note may end in this very frame and clear a
    // flag. pPreviousPageStats still points at the page being left, and a page without a finished
    // sung note counts as neither perfect nor zero.
    if (song.oPreviousPage != song.oCurrentPage && song.pPreviousPageStats != nullptr && song.bFirstFrame == 0) {
        const PageStats& left = *song.pPreviousPageStats;
        if (left.bIsPagePerfect != 0 && left.iNumberOfSingingNotesElapsed != 0)
            ++song.iNumberOfPerfectPages;
        else if (left.bIsPageZero != 0 && left.iNumberOfSingingNotesElapsed != 0)
            ++song.iNumberOfZeroPages;
    }

    song.pPreviousPageStats = &page;
    page.bFirstFrame = 0;
    song.bFirstFrame = 0;

    // Both kinds share one divisor: each is a share of all the states and rap notes counted for the player.
    const float divisor = static_cast<float>(song.iNumberOfTotalStates + song.iNumberOfTotalRapStates);
    // With 90 states and 10 rap notes the divisor is 100, so 45 good states give 45 percent, not
    // 50. Testing the count first also avoids dividing 0 by 0.
    const bool states = song.iNumberOfTotalStates != 0;
    song.fSilenceStatesPercentage = states ? Percentage(song.iNumberOfSilenceStates, divisor) : 0.0f;
    song.fGoodStatesPercentage = states ? Percentage(song.iNumberOfGoodStates, divisor) : 0.0f;
    song.fTooLowStatesPercentage = states ? Percentage(song.iNumberOfTooLowStates, divisor) : 0.0f;
    song.fTooHighStatesPercentage = states ? Percentage(song.iNumberOfTooHighStates, divisor) : 0.0f;
    const bool rapStates = song.iNumberOfTotalRapStates != 0;
    song.fSilenceRapStatesPercentage = rapStates ? Percentage(song.iNumberOfSilenceRapStates, divisor) : 0.0f;
    song.fGoodRapStatesPercentage = rapStates ? Percentage(song.iNumberOfGoodRapStates, divisor) : 0.0f;
    song.fBadRapStatesPercentage = rapStates ? Percentage(song.iNumberOfBadRapStates, divisor) : 0.0f;
}

void AddNoteStats(MelodyNote* note, PageStats* page, SongStats* song)
{
    if (note == nullptr || song == nullptr)
        return;
    const TivDate duration = note->GetNoteDuration();
    const bool sung = note->GetNoteType() == E_NOTE;
    const bool rap = note->GetNoteType() == E_RAP;
    // A note finishing before any page record exists (statistics started mid-song) counts for the song only.
    PageStats scratch;
    PageStats& p = page != nullptr ? *page : scratch;
    // Read before the increment below, since the running mean needs the number of earlier notes;
    // the page's count is raised only at the end and needs no copy.
    const uint16_t songSungBefore = song->iNumberOfSingingNotesElapsed;

    if (sung) {
        p.oElapsedSingingDuration = p.oElapsedSingingDuration + duration;
        song->oElapsedSingingDuration = song->oElapsedSingingDuration + duration;
        ++song->iNumberOfSingingNotesElapsed;
    } else if (rap) {
        p.oElapsedRapDuration = p.oElapsedRapDuration + duration;
        song->oElapsedRapDuration = song->oElapsedRapDuration + duration;
        ++song->iNumberOfRapNotesElapsed;
    }

    // A rap note is never perfect nor zero, so it clears both page flags.
    if (note->IsNotePerfect()) {
        ++p.iNumberOfPerfectNotes;
        ++song->iNumberOfPerfectNotes;
    } else {
        p.bIsPagePerfect = 0;
    }
    const bool zero = note->IsNoteZero();
    if (zero) {
        ++p.iNumberOfZeroNotes;
        ++song->iNumberOfZeroNotes;
    } else {
        p.bIsPageZero = 0;
    }

    // Running means over the finished sung notes; zero notes count in k without adding a distance.
    if (sung && !zero) {
        const float d = note->GetDistanceFromPerfectPitch();
        const float pageCount = static_cast<float>(p.iNumberOfSingingNotesElapsed);
        // A mean of 0.4 over 3 notes and a new distance of 0.8 give (0.4 x 3 + 0.8) / 4 = 0.5.
        p.fAverageDistanceFromPerfectPitch = (p.fAverageDistanceFromPerfectPitch * pageCount + d) / (pageCount + 1.0f);
        const float songCount = static_cast<float>(songSungBefore);
        song->fAverageDistanceFromPerfectPitch =
            (song->fAverageDistanceFromPerfectPitch * songCount + d) / (songCount + 1.0f);
    }

    if (sung) {
        const auto& states = note->GetStatesList();
        if (!states.empty()) {
            uint32_t low = 0;
            uint32_t high = 0;
            for (vmsScoringState state : states) {
                low += state == E_PITCH_LOW_ ? 1 : 0;
                high += state == E_PITCH_HIGH_ ? 1 : 0;
            }
            const float size = static_cast<float>(states.size());
            // More than half is required, so at most one of the two applies: 6 low states of 10
            // make the note too low, while 5 low and 5 high make it neither.
            if (static_cast<float>(low) / size > 0.5f) {
                ++p.iNumberOfTooLowNotes;
                ++song->iNumberOfTooLowNotes;
            } else if (static_cast<float>(high) / size > 0.5f) {
                ++p.iNumberOfTooHighNotes;
                ++song->iNumberOfTooHighNotes;
            }
        }
        ++p.iNumberOfSingingNotesElapsed;
    } else if (rap) {
        ++p.iNumberOfRapNotesElapsed;
    }
}

// Settles the verdict of a page marked for detection at the first call at or after three quarters
// of its duration, for instance 6 s into an 8 s page, from the state passed in that call. Leaving
// E_NOT_READY keeps later calls from changing it. oDuration is only read here, so it must be set
// beforehand.
void UpdateLyricsDetector(uint32_t detectorState, PageStats* page)
{
    if (page == nullptr || detectorState > 2)
        return;
    page->iCurrentLyricsDetectorState = static_cast<uint8_t>(detectorState);
    if (page->oElapsedTime.GetSecondsAsFloat() >= 0.75f * page->oDuration.GetSecondsAsFloat() &&
        page->oGlobalLyricsDetectorState == E_NOT_READY && page->bHasToBeDetected != 0)
        page->oGlobalLyricsDetectorState = detectorState == 1 ? E_VALIDATED : E_NOT_VALIDATED;
}

} // namespace Tivrel::VoiceMelodyScoring
