// Per-player statistics of a sung song: one SongStats for the whole song and one PageStats per lyric page
// (an interval of the player's page layer). The engine sizes the records and fills their fixed parts ("engine"
// below) when a song starts, and calls ComputeStatistics once per frame and player; the melody and rap scorers
// add their state counts to the SongStats directly.
#pragma once

#include "voicekit/foundation/TivDate.h"
#include "voicekit/scoring/AnnotationIterator.h"

#include <cstdint>

namespace Tivrel::VoiceMelodyScoring
{

using Foundation::TivDate;

class MelodyNote;
class ScoringHost;

enum LyricsDetectorStates : uint32_t
{
    E_NOT_VALIDATED = 0,
    E_VALIDATED = 1,
    E_NOT_READY = 2,
    E_NOT_TO_BE_DETECTED = 3,
};

struct PageStats
{
    uint8_t bFirstFrame = 1; // until the page's first ComputeStatistics
    uint16_t iSilenceStates = 0;
    uint16_t iNormalStates = 0;
    uint16_t iHumStates = 0;
    uint8_t bHasToBeDetected = 0; // the page's lyrics are to be spoken and detected
    uint8_t iCurrentLyricsDetectorState = 1;
    TivDate oDuration;        // engine
    TivDate oSingingDuration; // engine
    TivDate oRapDuration;     // engine
    TivDate oElapsedTime;
    TivDate oElapsedSingingDuration;
    TivDate oElapsedRapDuration;
    TivDate oStartTime;
    uint16_t iNumberOfSingingNotes = 0; // engine
    uint16_t iNumberOfRapNotes = 0;     // engine
    uint16_t iNumberOfSingingNotesElapsed = 0;
    uint16_t iNumberOfRapNotesElapsed = 0;
    uint16_t iNumberOfPerfectNotes = 0;
    uint16_t iNumberOfZeroNotes = 0;
    uint16_t iNumberOfTooLowNotes = 0;
    uint16_t iNumberOfTooHighNotes = 0;
    uint8_t bIsPagePerfect = 1; // until a finished note is not perfect
    uint8_t bIsPageZero = 1;    // until a finished note is not zero
    // Points gained since the page's first frame, kept in 16 bits.
    uint16_t iGlobalPitchScore = 0;
    uint16_t iGlobalRapScore = 0;
    uint16_t iGlobalScore = 0;
    // The player's scores at the page's first frame.
    uint32_t iInitialPitchScore = 0;
    uint32_t iInitialRapScore = 0;
    uint32_t iInitialScore = 0;
    float fAverageDistanceFromPerfectPitch = 0.0f;
    LyricsDetectorStates oGlobalLyricsDetectorState = E_NOT_READY;
};

struct SongStats
{
    AnnotationIterator oPreviousMelodyNote;
    AnnotationIterator oCurrentMelodyNote; // on the player's scoring layer
    AnnotationIterator oPreviousPage;
    AnnotationIterator oCurrentPage; // on the player's page layer
    uint8_t bFirstFrame = 1;
    PageStats* pPreviousPageStats = nullptr; // the page record of the previous frame, not owned
    TivDate oDuration;        // engine
    TivDate oSingingDuration; // engine
    TivDate oRapDuration;     // engine
    TivDate oElapsedTime;
    TivDate oElapsedSingingDuration;
    TivDate oElapsedRapDuration;
    uint16_t iNumberOfSingingNotes = 0; // engine
    uint16_t iNumberOfRapNotes = 0;     // engine
    uint16_t iNumberOfSingingNotesElapsed = 0;
    uint16_t iNumberOfRapNotesElapsed = 0;
    uint16_t iNumberOfPerfectNotes = 0;
    uint16_t iNumberOfZeroNotes = 0;
    uint16_t iNumberOfTooLowNotes = 0;
    uint16_t iNumberOfTooHighNotes = 0;
    uint32_t iNumberOfTotalStates = 0;   // melody scorer
    uint32_t iNumberOfSilenceStates = 0; // melody scorer
    uint32_t iNumberOfGoodStates = 0;    // melody scorer
    uint32_t iNumberOfTooLowStates = 0;  // melody scorer
    uint32_t iNumberOfTooHighStates = 0; // melody scorer
    float fSilenceStatesPercentage = 0.0f;
    float fGoodStatesPercentage = 0.0f;
    float fTooLowStatesPercentage = 0.0f;
    float fTooHighStatesPercentage = 0.0f;
    uint32_t iNumberOfTotalRapStates = 0;   // rap scorer
    uint32_t iNumberOfSilenceRapStates = 0; // rap scorer
    uint32_t iNumberOfGoodRapStates = 0;    // rap scorer
    uint32_t iNumberOfBadRapStates = 0;     // rap scorer
    float fSilenceRapStatesPercentage = 0.0f;
    float fGoodRapStatesPercentage = 0.0f;
    float fBadRapStatesPercentage = 0.0f;
    uint16_t iNumberOfPages = 0;              // engine
    uint16_t iNumberOfRapPages = 0;           // engine
    uint16_t iNumberOfSingingPages = 0;       // engine
    uint16_t iNumberOfPagesElapsed = 0;
    uint16_t iNumberOfRapPagesElapsed = 0;     // engine
    uint16_t iNumberOfSingingPagesElapsed = 0; // engine
    uint16_t iNumberOfPerfectPages = 0;
    uint16_t iNumberOfZeroPages = 0;
    uint32_t iGlobalPitchScore = 0;
    uint32_t iGlobalRapScore = 0;
    uint32_t iGlobalScore = 0;
    float fAverageDistanceFromPerfectPitch = 0.0f;
    uint16_t iNumberOfValidatedPages = 0;
};

// One frame of statistics of player (0-based; the host's player number is player + 1). page is the record of
// the player's current page; lyricsFlag tells that the current page's lyrics are to be detected ("L").
void ComputeStatistics(PageStats& page, SongStats& song, uint8_t player, ScoringHost& host, uint8_t lyricsFlag);

// Counts one finished sung or rap note into the page record (when there is one) and the song record.
void AddNoteStats(MelodyNote* note, PageStats* page, SongStats* song);

// One frame of the page's lyrics detector, given the melody scorer's state (0 silent, 1 sound not clearly
// sung, 2 clearly sung): three quarters into a page to be detected, the page is validated when the singer makes
// sound that is not clear singing, and not validated otherwise; the verdict is taken once.
void UpdateLyricsDetector(uint32_t detectorState, PageStats* page);

} // namespace Tivrel::VoiceMelodyScoring
