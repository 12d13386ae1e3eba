// The release build's bar (the syllable up to 127 characters, no debug texts), and the paged graph's re-layout for
// new widths, which keeps the bars already built.
#include "Code/VoiceKit/SongGraph.h"

#include "voicekit/scoring/MelodyNote.h"

#include <cstdio>

using Tivrel::VoiceMelodyScoring::MelodyNote;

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
}

void tSongGraphPaged::Restart(const float*, float MaxNoteHeight, float MaxTimeWidth, float MaxScoreWidth)
{
    // The lowest positions keep the values Start was given.
    const float OldTimeWidth = m_fTimeWidth;
    const float OldScoreWidth = m_fScoreWidth;
    const float NewStart = 0.5f * (MaxTimeWidth - MaxScoreWidth);
    // Bars laid out over no width at all hold no positions to scale (every one sits at the page's left and the
    // speeds are 0): they are left as they are, and the next page is spread over the new width.
    const bool Rescale = OldScoreWidth != 0.0f;
    const float Ratio = Rescale ? MaxScoreWidth / OldScoreWidth : 1.0f;
    for (int Part = 0; Part < NUM_PARTS; ++Part)
    {
        m_fMarkersPosX[Part] = 0.0f;
        if (Rescale)
        {
            m_fSpeed[Part] *= Ratio;
            for (tGraphData(*pBars)[NUM_BARS] : {&m_GraphDataArray[Part], &m_GraphDataNextArray[Part]})
                for (tGraphData& rBar : *pBars)
                {
                    // An empty record stays empty.
                    if (rBar.vecCoords[0].X == 0.0f && rBar.vecCoords[1].X == 0.0f)
                        continue;
                    for (zqvector& rPoint : rBar.vecCoords)
                        rPoint.X =
                            ((rPoint.X + 0.5f * OldTimeWidth - m_fStartPosX[Part]) * Ratio) - 0.5f * MaxScoreWidth;
                }
        }
        m_fStartPosX[Part] = NewStart;
    }
    m_fTimeWidth = MaxTimeWidth;
    m_fFreqHeight = MaxNoteHeight;
    m_fScoreWidth = MaxScoreWidth;
}
