// The release build's frame of the driver: the microphones are polled every frame, the parts are scored and
// their lines ended whenever the kit is not stopped (also while it is paused to wait for the picture), and a page
// is rated OK above 1%, GOOD above 10% and PERFECT above 20% of its points.
#include "Code/VoiceKit/SingServices.h"
#include "Code/VoiceKit/SongGraph.h"
#include "Code/VoiceKit/TivrelBase.h"
#include "ZQSys/ZQSys.h"
#include "voicekit/scoring/MelodyNote.h"

using namespace Tivrel::VoiceMelodyScoring;

namespace
{
bool IsShape()
{
    return tSingServices::Get().RootGameMode == tSingServices::ROOTGAMEMODE_SHAPE;
}
} // namespace

tGestureSet::tRating tTivrelBase::GetRating(float Got, float Max)
{
    const float Percent = 100.0f * (Got / Max);
    if (Percent > 20.0f)
        return tGestureSet::RATING_PERFECT;
    if (Percent > 10.0f)
        return tGestureSet::RATING_GOOD;
    if (Percent > 1.0f)
        return tGestureSet::RATING_OK;
    return tGestureSet::RATING_MISS;
}

void tTivrelBase::Update(unsigned long Time, tSungData* pSung)
{
    m_Lyrics[0].bSwap = m_Lyrics[1].bSwap = false;
    if (m_pKaraokeEngine == nullptr || !m_bLoaded)
        return;
    UpdateMicrophoneCheck();
    const vmsKaraokeEngineState State = KaraokeEngine::GetEngineState();
    if (State == E_STARTED)
    {
        // The monitor mix goes to the loudspeakers; taken every frame, with or without a voice to play it, so
        // that it does not pile up.
        uint32_t Values = m_pKaraokeEngine->GetProcessedDataLength();
        if (Values / 2 > 0)
        {
            if (Values > m_pKaraokeEngine->GetStereoDataLength())
                Values = m_pKaraokeEngine->GetStereoDataLength();
            const int16_t* pStereo = m_pKaraokeEngine->TakeProcessedData();
            if (s_pTivSoundPlayer != nullptr)
                s_pTivSoundPlayer->WriteStereoSamples(pStereo, Values / 2);
        }
    }

    const long Players = NumActivePlayers();
    for (unsigned char Part = 0; Part < 2; ++Part)
    {
        GetNextSyllable(Part, Time);
        bool Ended = false;
        // Lines are scored and ended while the kit is paused to wait for the picture, too.
        if (State != E_STOPPED && !m_Lyrics[Part].currentPageIter.IsNull())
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
                    ++s.nGoldNotes;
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
                if (m_pSongGraph != nullptr)
                    s.fNewPosY = m_pSongGraph->GetNotePositionY(Part, pNote->GetMidiPitch());
            }
        }
        if (Ended)
            SwapLyrics(Part, Time);
        ProcessNextNotes(Time, Part);
    }
}
