// The development build's frame of the driver: the kit runs while started (the microphones are only checked
// otherwise), the parts are scored while the kit runs, and a page is rated OK above 1%, GOOD above 21% and PERFECT
// above 71% of its points.
#include "Code/VoiceKit/KitFrames.h"
#include "Code/VoiceKit/SingServices.h"
#include "Code/VoiceKit/SongGraph.h"
#include "Code/VoiceKit/TivrelBase.h"
#include "ZQSys/ZQSys.h"
#include "voicekit/scoring/MelodyNote.h"

using namespace Tivrel::VoiceMelodyScoring;

tGestureSet::tRating tTivrelBase::GetRating(float Got, float Max)
{
    const float Percent = 100.0f * (Got / Max);
    if (Percent <= 1.0f)
        return tGestureSet::RATING_MISS;
    if (Percent <= 21.0f)
        return tGestureSet::RATING_OK;
    if (Percent <= 71.0f)
        return tGestureSet::RATING_GOOD;
    return tGestureSet::RATING_PERFECT;
}

void tTivrelBase::Update(unsigned long Time, tSungData* pSung)
{
    m_Lyrics[0].bSwap = m_Lyrics[1].bSwap = false;
    if (m_pKaraokeEngine == nullptr || !m_bLoaded)
        return;
    const vmsKaraokeEngineState State = KaraokeEngine::GetEngineState();
    if (State == E_STARTED)
    {
        KitFrames_Begin(*m_pKaraokeEngine);
        m_pKaraokeEngine->FrameProcess();
        KitFrames_End(*m_pKaraokeEngine);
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
    else
        m_pKaraokeEngine->CheckMicrophonesStatus();

    UpdateParts(Time, pSung, State == E_STARTED);
}
