/*
 * Turns a part's position in the song's annotation layers into note bars for the song graph. Seek
 * in the base class calls SeekPlayerData to place the iterators, and UpdateParts then calls
 * ProcessNextNotes for each part, which goes on from wherever they were left. The state both share
 * is m_LatestMelody[Part], whose iterators for pages, notes, syllables and golden notes are
 * stepped forward here; a null iterator means that layer has nothing more. A note is joined with a
 * syllable and a golden weight in a temporary MelodyNote and handed to CalculateLine.
 */
#include "Code/VoiceKit/TivrelDrivers.h"

#include "Code/VoiceKit/SingServices.h"
#include "Code/VoiceKit/SongGraph.h"
#include "voicekit/scoring/MelodyNote.h"

using namespace Tivrel::VoiceMelodyScoring;
using Tivrel::Foundation::TivString;

namespace
{
bool IsShape()
{
    return tSingServices::Get().RootGameMode == tSingServices::ROOTGAMEMODE_SHAPE;
}

// Gives an empty text when the annotation holds no string. Callers step the iterator on before
// they use the result, so the text must not depend on the iterator's position.
const char* Text(const AnnotationIterator& Lyric)
{
    const TivString* pText = Lyric.GetValueAs<TivString>();
    return pText != nullptr ? pText->GetString() : "";
}

// The bar of the note under the iterator, built on the spot: a value of 0 is a rap note, a golden weight above 1 a
// golden note.
MelodyNote NoteOf(const AnnotationIterator& Note, unsigned long Golden)
{
    const uint8_t* pValue = Note.GetValueAs<uint8_t>();
    // A note without a value is read as 0 too and so becomes a rap note.
    const uint8_t v = pValue != nullptr ? *pValue : 0;
    return MelodyNote(v, v != 0 ? E_NOTE : E_RAP, Note.GetStartTime(), Note.GetEndTime(),
                      static_cast<uint16_t>(Golden));
}

unsigned long GoldenValue(const AnnotationIterator& Golden)
{
    const uint8_t* pValue = Golden.GetValueAs<uint8_t>();
    return pValue != nullptr ? *pValue : 0;
}
} // namespace

// ---- paged ----

tTivrelPaged::~tTivrelPaged()
{
    // The constructor leaves the engine null when the kit is not initialised, and then there is no
    // run to end.
    if (m_pKaraokeEngine != nullptr)
        EndKaraoke();
}

// True means the melody position was set anew, even if no bars could be built; Seek then rates the
// page that was left.
bool tTivrelPaged::SeekPlayerData(unsigned long Time, unsigned char Part)
{
    if (!FindClosestLatestMelody(Part, Time))
        return false;
    LatestMelody& M = m_LatestMelody[Part];
    if (m_pSongGraph == nullptr || M.PageIter.IsNull())
        return true;
    m_pSongGraph->Reset(Part);
    m_pSongGraph->SetTimeToElapse(Part, Tivrel_Ms(M.PageIter.GetEndTime() - M.PageIter.GetStartTime()));
    if (!IsShape())
    {
        const char* pSyllable = "";
        // A note ending exactly with the page still belongs to it: on a page from 4000 to 8000 ms,
        // one ending at 8000 is taken and one ending at 8001 stops the loop.
        while (!M.noteIter.IsNull() && M.noteIter.GetEndTime() <= M.PageIter.GetEndTime())
        {
            // Syllables are paired with notes by order, at most one for each note, not by
            // comparing their start times.
            if (!M.lyricIter.IsNull() && M.lyricIter.GetEndTime() <= M.PageIter.GetEndTime())
            {
                pSyllable = Text(M.lyricIter);
                M.lyricIter.Next();
            }
            unsigned long g = 0;
            if (!M.goldNoteIter.IsNull() && M.noteIter.GetStartTime() >= M.goldNoteIter.GetStartTime())
            {
                g = GoldenValue(M.goldNoteIter);
                if (M.goldNoteIter.GetEndTime() >= M.noteIter.GetEndTime())
                    M.goldNoteIter.Next();
            }
            const MelodyNote Note = NoteOf(M.noteIter, g);
            m_pSongGraph->CalculateLine(Part, &Note, pSyllable, Tivrel_Ms(M.PageIter.GetStartTime()));
            M.noteIter.Next();
        }
    }
    m_pSongGraph->BeginNewPageMarker(Part, 0, Time);
    // From here PageIter runs one page ahead of the shown one, which is the page ProcessNextNotes
    // fills.
    M.PageIter.Next();
    if (!M.PageIter.IsNull())
        m_pSongGraph->SetTimeToElapse(Part, Tivrel_Ms(M.PageIter.GetEndTime() - M.PageIter.GetStartTime()));
    return true;
}

void tTivrelPaged::ProcessNextNotes(unsigned long, unsigned char Part)
{
    LatestMelody& M = m_LatestMelody[Part];
    if (M.PageIter.IsNull() || m_pSongGraph == nullptr)
        return;
    // SwapLyrics sets this flag, and UpdateParts calls it just before this method. The prepared
    // page is closed and PageIter moves on, with no note added in this call.
    if (m_Lyrics[Part].bSwap)
    {
        m_pSongGraph->BeginNewPageMarker(Part, 0, 0);
        M.PageIter.Next();
        if (!M.PageIter.IsNull())
            m_pSongGraph->SetTimeToElapse(Part, Tivrel_Ms(M.PageIter.GetEndTime() - M.PageIter.GetStartTime()));
        return;
    }
    if (IsShape() || M.noteIter.IsNull() || !(M.noteIter.GetStartTime() < M.PageIter.GetEndTime()))
        return;
    const unsigned long PageEnd = Tivrel_Ms(M.PageIter.GetEndTime());
    const char* pSyllable = "";
    if (!M.lyricIter.IsNull() && Tivrel_Ms(M.lyricIter.GetStartTime()) <= PageEnd)
    {
        pSyllable = Text(M.lyricIter);
        M.lyricIter.Next();
    }
    unsigned long g = 0;
    const unsigned long NoteStart = Tivrel_Ms(M.noteIter.GetStartTime());
    // The golden span includes its start but not its end: with 1000 to 1500 ms, a note starting at
    // 1000 is golden and one starting at 1500 is not.
    if (!M.goldNoteIter.IsNull() && Tivrel_Ms(M.goldNoteIter.GetStartTime()) <= PageEnd &&
        Tivrel_Ms(M.goldNoteIter.GetStartTime()) <= NoteStart && NoteStart < Tivrel_Ms(M.goldNoteIter.GetEndTime()))
    {
        g = GoldenValue(M.goldNoteIter);
        M.goldNoteIter.Next();
    }
    if (NoteStart <= PageEnd)
    {
        const MelodyNote Note = NoteOf(M.noteIter, g);
        m_pSongGraph->CalculateLine(Part, &Note, pSyllable, Tivrel_Ms(M.PageIter.GetStartTime()));
        M.noteIter.Next();
    }
}

// ---- scrolling ----

tTivrelScroll::~tTivrelScroll()
{
    if (m_pKaraokeEngine != nullptr)
        EndKaraoke();
}

// Always returns false, so Seek does not rate a page for this form. The order of the loops
// matters: notes are aligned to the syllable found, then golden notes to the note found.
bool tTivrelScroll::SeekPlayerData(unsigned long Time, unsigned char Part)
{
    FindClosestLatestMelody(Part, Time);
    LatestMelody& M = m_LatestMelody[Part];
    // A page already under way is skipped: at 5000 ms, one that began at 4800 is passed over and
    // one beginning at 5000 is kept.
    while (!M.PageIter.IsNull() && Tivrel_Ms(M.PageIter.GetStartTime()) < Time)
        M.PageIter.Next();
    while (!M.lyricIter.IsNull() && Tivrel_Ms(M.lyricIter.GetStartTime()) < Time)
        M.lyricIter.Next();
    while (!M.noteIter.IsNull() && !M.lyricIter.IsNull() && M.noteIter.GetEndTime() < M.lyricIter.GetEndTime())
        M.noteIter.Next();
    if (m_pCurrentSong != nullptr && m_pCurrentSong->LayerExists(TivString(M.cGoldNoteLayerName)))
        while (!M.goldNoteIter.IsNull() && !M.noteIter.IsNull() && M.goldNoteIter.GetEndTime() < M.noteIter.GetEndTime())
            M.goldNoteIter.Next();
    return false;
}

void tTivrelScroll::ProcessNextNotes(unsigned long Time, unsigned char Part)
{
    LatestMelody& M = m_LatestMelody[Part];
    const char* pSyllable = "";
    // Each layer gives at most one item a call, and a syllable or golden weight reaches the graph
    // only with a note taken in the same call.
    if (!M.lyricIter.IsNull() && Tivrel_Ms(M.lyricIter.GetStartTime()) <= Time)
    {
        pSyllable = Text(M.lyricIter);
        M.lyricIter.Next();
    }
    unsigned long g = 0;
    if (!M.goldNoteIter.IsNull() && Tivrel_Ms(M.goldNoteIter.GetStartTime()) <= Time)
    {
        g = GoldenValue(M.goldNoteIter);
        M.goldNoteIter.Next();
    }
    if (!M.noteIter.IsNull() && Tivrel_Ms(M.noteIter.GetStartTime()) <= Time)
    {
        m_bDisplayPage[Part] = true;
        const MelodyNote Note = NoteOf(M.noteIter, g);
        if (m_pSongGraph != nullptr)
            m_pSongGraph->CalculateLine(Part, &Note, pSyllable, Time);
        M.noteIter.Next();
    }
    // Checked after the note, so a note falling due in the same call counts for the ending page.
    // The marker carries the page's own end: a page ending at 8000 ms and noticed at 8016 is
    // marked at 8000. A page without a shown note gets no marker but is still stepped over.
    if (!M.PageIter.IsNull() && Tivrel_Ms(M.PageIter.GetEndTime()) <= Time)
    {
        if (m_bDisplayPage[Part])
        {
            m_bDisplayPage[Part] = false;
            if (m_pSongGraph != nullptr)
                m_pSongGraph->BeginNewPageMarker(Part, Tivrel_Ms(M.PageIter.GetEndTime()), Time);
        }
        M.PageIter.Next();
    }
}
