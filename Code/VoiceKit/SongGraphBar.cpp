// The development build's bar: the syllable cut to 15 characters, and the note's times and pitch as texts for the
// debug display.
#include "Code/VoiceKit/SongGraph.h"

#include "voicekit/scoring/MelodyNote.h"

#include <cstdio>

using Tivrel::VoiceMelodyScoring::MelodyNote;

namespace
{
unsigned long Ms(const Tivrel::Foundation::TivDate& Date)
{
    return static_cast<unsigned long>(Date.GetMilliSecondsAsFloat());
}
} // namespace

void tSongGraphBase::FillBar(tGraphData& rBar, unsigned char Part, const MelodyNote& Note, const char* pSyllable,
                             float X0, float X1) const
{
    rBar.bIsNote = true;
    rBar.bIsRapNote = Note.IsRapNote();
    rBar.bIsGoldNote = Note.IsNoteGolden();
    const float Y = GetNotePositionY(Part, Note.GetMidiPitch());
    rBar.vecCoords[0] = zqvector(X0, Y, 0.0f);
    rBar.vecCoords[1] = zqvector(X1, Y, 0.0f);
    // A long syllable is cut to what the bar holds.
    std::snprintf(rBar.cSyllable, sizeof rBar.cSyllable, "%s", pSyllable != nullptr ? pSyllable : "");
    // Times beyond seven digits (over 2.7 hours) cannot be shown; the text is cut rather than overrun.
    std::snprintf(rBar.cTimeStart, sizeof rBar.cTimeStart, "%lu", Ms(Note.GetStartTime()));
    std::snprintf(rBar.cNoteValue, sizeof rBar.cNoteValue, "%d", int(Note.GetMidiPitch()));
    std::snprintf(rBar.cTimeEnd, sizeof rBar.cTimeEnd, "%lu", Ms(Note.GetEndTime()));
}
