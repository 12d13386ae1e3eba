// The driver's frame: the kit run, the sung-data records, the ratings of finished lyric pages, seeking, and the
// lyric lines of the current, next and following pages of each part.
#include "Code/VoiceKit/KitFrames.h"
#include "Code/VoiceKit/SingServices.h"
#include "Code/VoiceKit/SongGraph.h"
#include "Code/VoiceKit/TivrelBase.h"
#include "ZQSys/ZQSys.h"
#include "voicekit/scoring/MelodyNote.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace Tivrel::VoiceMelodyScoring;
using Tivrel::Foundation::TivString;

namespace
{
// Appends a syllable to a line; a line that is full keeps what it holds (the text is cut, never overrun).
void Append(char (&Line)[tTivrelBase::LINE_SIZE], const AnnotationIterator& Syllable)
{
    const TivString* pText = Syllable.GetValueAs<TivString>();
    if (pText == nullptr)
        return;
    const size_t Used = std::strlen(Line);
    if (Used + 1 >= sizeof Line)
        return;
    std::snprintf(Line + Used, sizeof Line - Used, "%s", pText->GetString());
}

// The line of one page: the syllables that start before the page ends; both iterators are left past the page.
void TakePage(AnnotationIterator& rSyllable, AnnotationIterator& rPage, char (&Line)[tTivrelBase::LINE_SIZE])
{
    Line[0] = '\0';
    const TivDate End = rPage.GetEndTime();
    while (!rSyllable.IsNull() && rSyllable.GetStartTime() < End)
    {
        Append(Line, rSyllable);
        rSyllable.Next();
    }
    rPage.Next();
}

bool IsShape()
{
    return tSingServices::Get().RootGameMode == tSingServices::ROOTGAMEMODE_SHAPE;
}
} // namespace

void tTivrelBase::RatePage(tSungData& rSung, unsigned long Time)
{
    if (rSung.nMaxPageScore != 0 && !IsShape())
    {
        const unsigned long Got = rSung.nGlobalScore > rSung.nPrevScore ? rSung.nGlobalScore - rSung.nPrevScore : 0;
        const tGestureSet::tRating Rating = GetRating(float(Got), float(rSung.nMaxPageScore));
        if (tSingServices::Get().pScore != nullptr)
            tSingServices::Get().pScore(rSung.nSlot, Rating, Got, rSung.nMaxPageScore, Time, rSung.nGoldNotes);
    }
    rSung.nPrevScore = rSung.nGlobalScore;
    rSung.nMaxPageScore = 0;
    rSung.nGoldNotes = 0;
}

void tTivrelBase::CountGoldNote(tSungData& rSung, float NoteEnd)
{
    if (rSung.fGoldCountedEnd == NoteEnd)
        return;
    rSung.fGoldCountedEnd = NoteEnd;
    ++rSung.nGoldNotes;
}

void tTivrelBase::RateOpenPages(unsigned long Time, tSungData* pSung)
{
    if (m_pKaraokeEngine == nullptr || !m_bLoaded || m_bIgnoreScoring || IsShape())
        return;
    const TivDate Now = m_pKaraokeEngine->GetCurrentKaraokeTime();
    for (long i = 0; i < NumActivePlayers(); ++i)
    {
        tSungData& s = pSung[i];
        if (m_nSingingSlot != 0 && (s.nSlot < 0 || !((m_nSingingSlot >> s.nSlot) & 1)))
            continue;
        const KaraokePlayer* pPlayer = m_pKaraokeEngine->GetPlayer(static_cast<uint8_t>(i + 1));
        uint32_t Score = 0;
        if (pPlayer != nullptr && pPlayer->ComputeGlobalScore(Score, Now) == VMS_OK && Score > s.nGlobalScore)
            s.nGlobalScore = Score;
        RatePage(s, Time);
    }
}

void tTivrelBase::Seek(unsigned long Time, tSungData* pSung)
{
    m_SeekTime = TivDate::FromMilliseconds(static_cast<uint32_t>(Time));
    if (m_pKaraokeEngine == nullptr || !m_bLoaded)
        return;
    // The kit refuses a time outside its song and would start again from 0: a long frame at the song's very end
    // moves the kit on past it, and the song's clock must not run back to the start there.
    if (m_pCurrentSong != nullptr && m_SeekTime > m_pCurrentSong->GetSongEnd())
        m_SeekTime = m_pCurrentSong->GetSongEnd();
    else if (m_pCurrentSong != nullptr && m_SeekTime < m_pCurrentSong->GetSongStart())
        m_SeekTime = m_pCurrentSong->GetSongStart();
    if (KaraokeEngine::GetEngineState() != E_PAUSED)
    {
        KitFrames_Report(true);
        m_pKaraokeEngine->Stop();
        m_pKaraokeEngine->SetCurrentKaraokeTime(m_SeekTime);
        m_pKaraokeEngine->Start();
    }
    bool Changed[2] = {false, false};
    bool Sought[2] = {false, false};
    for (long i = 0; i < NumActivePlayers(); ++i)
    {
        const unsigned char Part = m_PlayerData[i].IsBacking ? 1 : 0;
        if (!Sought[Part])
        {
            char Note[NAME_SIZE], Page[NAME_SIZE], Gold[NAME_SIZE], Lyric[NAME_SIZE];
            GetAnnoationNames(static_cast<unsigned char>(i), Note, Page, Gold, Lyric, false);
            LatestMelody& rMelody = m_LatestMelody[Part];
            std::snprintf(rMelody.cNoteLayerName, NAME_SIZE, "%s", Note);
            std::snprintf(rMelody.cGoldNoteLayerName, NAME_SIZE, "%s", Gold);
            std::snprintf(rMelody.cLyricsLayerName, NAME_SIZE, "%s", Lyric);
            std::snprintf(rMelody.cPageLayerName, NAME_SIZE, "%s", Page);
            Sought[Part] = true;
            Changed[Part] = SeekPlayerData(Time, Part);
        }
        if (Changed[Part])
            RatePage(pSung[i], Time);
    }
}

// ---- lyric lines ----

void tTivrelBase::GetCurrentAndNextLyrics(unsigned char Part)
{
    Lyrics& L = m_Lyrics[Part];
    if (L.pageIter.IsNull())
        return;
    L.currentSyllable = L.lyricIter;
    L.currentPageIter = L.pageIter;
    TakePage(L.lyricIter, L.pageIter, L.cStrCurrent);
    if (!L.pageIter.IsNull())
        TakePage(L.lyricIter, L.pageIter, L.cStrNext);
    L.cStrNextHidden[0] = '\0';
}

void tTivrelBase::GetNextSyllable(unsigned char Part, unsigned long Time)
{
    Lyrics& L = m_Lyrics[Part];
    if (!L.currentSyllable.IsNull() && !L.currentPageIter.IsNull() && Time > Tivrel_Ms(L.currentSyllable.GetEndTime()) &&
        Time < Tivrel_Ms(L.currentPageIter.GetEndTime()))
    {
        AnnotationIterator Next = L.currentSyllable;
        Next.Next();
        if (!Next.IsNull() && !(Next.GetStartTime() > L.currentPageIter.GetEndTime()))
            L.currentSyllable = Next;
    }
    if (!L.pageIter.IsNull() && !L.lyricIter.IsNull() && L.lyricIter.GetEndTime() <= L.pageIter.GetEndTime())
    {
        Append(L.cStrNextHidden, L.lyricIter);
        L.lyricIter.Next();
    }
}

void tTivrelBase::SwapLyrics(unsigned char Part, unsigned long Time)
{
    const tSingServices& rServices = tSingServices::Get();
    if (rServices.IsGroupMode() && Part != 0)
        return;
    Lyrics& L = m_Lyrics[Part];
    if (L.currentPageIter.IsNull() || !(Time > Tivrel_Ms(L.currentPageIter.GetEndTime())))
        return;
    L.currentPageIter.Next();
    if (!L.currentPageIter.IsNull() && !L.pageIter.IsNull())
    {
        while (!L.lyricIter.IsNull() && L.lyricIter.GetEndTime() < L.pageIter.GetEndTime())
        {
            Append(L.cStrNextHidden, L.lyricIter);
            L.lyricIter.Next();
        }
    }
    std::memcpy(L.cStrCurrent, L.cStrNext, sizeof L.cStrCurrent);
    std::memcpy(L.cStrNext, L.cStrNextHidden, sizeof L.cStrNext);
    L.cStrNextHidden[0] = '\0';
    L.bSwap = true;
    if (!L.pageIter.IsNull())
        L.pageIter.Next();

    if (!rServices.IsGroupMode())
        return;
    m_nSingingPlayer = m_nNextSingingPlayer;
    m_nSingingSlot = m_nNextSingingSlot;
    m_nNextSingingSlot = 0;
    AnnotationIterator N = m_LatestMelody[Part].PageIter;
    if (!N.IsNull())
        N.Next();
    if (N.IsNull())
    {
        m_nNextSingingPlayer = 0;
        return;
    }
    long k = 0;
    for (long j = 0; j < NumActivePlayers(); ++j)
    {
        char Note[NAME_SIZE], Page[NAME_SIZE], Gold[NAME_SIZE], Lyric[NAME_SIZE];
        GetAnnoationNames(static_cast<unsigned char>(j), Note, Page, Gold, Lyric, false);
        const AnnotationIterator A = At(Page, N.GetStartTime());
        const AnnotationIterator B = A.IsNull() ? A : At(Lyric, A.GetStartTime());
        const long Slot = m_PlayerData[j].nSlotNumber;
        for (long m = 0; m < rServices.GetNumMembers(Slot); ++m, ++k)
        {
            if (k >= 4)
                break;
            char SNote[NAME_SIZE], SPage[NAME_SIZE], SGold[NAME_SIZE], SLyric[NAME_SIZE];
            GetAnnoationNames(static_cast<unsigned char>(k), SNote, SPage, SGold, SLyric, true);
            const AnnotationIterator D = B.IsNull() ? B : At(SLyric, B.GetStartTime(), true);
            const bool Sings = !D.IsNull() && Tivrel_Ms(D.GetStartTime()) == Tivrel_Ms(B.GetStartTime());
            if (Sings)
            {
                m_nNextSingingPlayer = static_cast<unsigned char>(m_nNextSingingPlayer | (1u << k));
                if (Slot >= 0)
                    m_nNextSingingSlot = static_cast<unsigned char>(m_nNextSingingSlot | (1u << Slot));
            }
            else
                m_nNextSingingPlayer = static_cast<unsigned char>(m_nNextSingingPlayer & ~(1u << k));
        }
    }
}

bool tTivrelBase::FindClosestLatestMelody(unsigned char Part, unsigned long Time)
{
    Lyrics& L = m_Lyrics[Part];
    LatestMelody& rMelody = m_LatestMelody[Part];
    const auto SetUp = [&](const AnnotationIterator& Page, const AnnotationIterator& Lyric)
    {
        L.pageIter = Page;
        L.lyricIter = Lyric;
        rMelody.PageIter = Page;
        rMelody.lyricIter = Lyric;
        rMelody.noteIter = Page.IsNull() ? Page : At(rMelody.cNoteLayerName, Page.GetStartTime());
        rMelody.goldNoteIter = Page.IsNull() ? Page : At(rMelody.cGoldNoteLayerName, Page.GetStartTime());
        GetCurrentAndNextLyrics(Part);
    };
    if (L.currentPageIter.IsNull())
    {
        const AnnotationIterator Page = At(rMelody.cPageLayerName, m_SeekTime);
        const AnnotationIterator Lyric = Page.IsNull() ? Page : At(rMelody.cLyricsLayerName, Page.GetStartTime());
        SetUp(Page, Lyric);
        return true;
    }
    m_SeekTime = TivDate::FromMilliseconds(static_cast<uint32_t>(Time));
    const unsigned long Start = Tivrel_Ms(L.currentPageIter.GetStartTime());
    const unsigned long End = Tivrel_Ms(L.currentPageIter.GetEndTime());
    if (Time < End && Time >= Start)
        return false;
    const AnnotationIterator P = At(rMelody.cPageLayerName, m_SeekTime);
    if (P.IsNull())
        return false;
    const float Ps = float(Tivrel_Ms(P.GetStartTime()));
    if (std::fabs(float(Time) - Ps) < std::fabs(float(Time) - float(Start)))
    {
        SwapLyrics(Part, Time);
        SetUp(P, At(rMelody.cLyricsLayerName, P.GetStartTime()));
        return true;
    }
    return false;
}

void tTivrelBase::UpdateParts(unsigned long Time, tSungData* pSung, bool EndLines)
{
    const long Players = NumActivePlayers();
    for (unsigned char Part = 0; Part < 2; ++Part)
    {
        GetNextSyllable(Part, Time);
        bool Ended = false;
        if (EndLines && !m_Lyrics[Part].currentPageIter.IsNull())
            Ended = Time > Tivrel_Ms(m_Lyrics[Part].currentPageIter.GetEndTime());
        for (long i = 0; i < Players; ++i)
        {
            if (m_PlayerData[i].IsBacking != (Part == 1))
                continue;
            tSungData& s = pSung[i];
            s.nSlot = m_PlayerData[i].nSlotNumber;
            s.bIsSinging = false;
            if (m_nSingingSlot != 0 && (s.nSlot < 0 || !((m_nSingingSlot >> s.nSlot) & 1)))
                continue;
            const uint8_t p = static_cast<uint8_t>(i + 1);
            s.bIsSinging = IsPlayerSinging(static_cast<unsigned char>(i));
            if (Ended)
                RatePage(s, Time);
            // The kit's score is followed in every scored frame, not only in those loud enough to count as
            // singing: the singing level (a mean square of 0.1 of full scale) lies far above the level the kit
            // scores a voice from, and a singer the kit scores would otherwise see the points of quiet pages lost.
            if (!m_bIgnoreScoring && !IsShape())
                s.nGlobalScore = m_pKaraokeEngine->GetGlobalScore(p);
            MelodyNote* pNote = m_pKaraokeEngine->GetCurrentNoteToSing(p);
            if (pNote == nullptr)
                continue;
            // A note is new once it starts where the last counted one ended or later: a note that follows the
            // previous one without a gap counts too, or a legato page would be rated against its first note alone.
            if (s.fEndTime <= pNote->GetStartTime().GetSecondsAsFloat())
            {
                if (s.bOnGoldNote)
                {
                    CountGoldNote(s, s.fEndTime);
                    s.bOnGoldNote = false;
                }
                s.nMaxPageScore += pNote->GetMaxScore(p);
                s.fEndTime = pNote->GetEndTime().GetSecondsAsFloat();
            }
            if (!s.bIsSinging)
            {
                s.bOnNote = s.bOnGoldNote = false;
                continue;
            }
            if (m_bIgnoreScoring)
                continue;
            uint8_t Score = 0;
            m_pKaraokeEngine->GetCurrentNoteScore(p, Score);
            if (!IsShape())
            {
                s.bOnNote = pNote->GetNoteType() == E_NOTE && Score != 0;
                s.nGlobalScore = m_pKaraokeEngine->GetGlobalScore(p);
            }
            s.fOldPosY = s.fNewPosY;
            if (m_pSongGraph != nullptr)
                s.fNewPosY = m_pSongGraph->GetNotePositionY(Part, m_pKaraokeEngine->GetCurrentSungNote(p));
            s.nSingingTimestamp = ZQSys_GetTime();
            s.fDistance = 0.0f;
            if (s.bOnNote && !IsShape())
            {
                s.bOnGoldNote = pNote->IsNoteGolden();
                // A golden note sung up to its end counts there, also when the voice lets go of it with the note
                // (as a line's last note before a rest is sung): the release fades below the singing level in the
                // note's last moments, so waiting for the next note to find the singer still on it would miss it.
                const float GoldEnd = pNote->GetEndTime().GetSecondsAsFloat();
                if (s.bOnGoldNote &&
                    m_pKaraokeEngine->GetCurrentKaraokeTime().GetSecondsAsFloat() + GOLD_RELEASE_S >= GoldEnd)
                    CountGoldNote(s, GoldEnd);
                if (m_pSongGraph != nullptr)
                    s.fNewPosY = m_pSongGraph->GetNotePositionY(Part, pNote->GetMidiPitch());
            }
        }
        if (Ended)
            SwapLyrics(Part, Time);
        ProcessNextNotes(Time, Part);
    }
}
