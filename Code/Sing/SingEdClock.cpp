// The development build's load, clock and pause: the song is read on the calling thread; the clock is pulled to the
// movie when the two drift more than 300 ms apart, and the kit is sought to the clock less the lag when it drifts
// more than 300 ms either way; a new microphone pauses the song; the song ends 500 ms before its range's end.
//
// Another screen over the song's (the pause menu, a microphone's message) pauses the song with a replay until the
// song's screen is back. In the mix mode a stage that ends early fades its picture out, and the next stage's song is
// loaded into this controller and started in its place.
#include "Code/Sing/SingEd.h"

#include "Code/Audio/SoundCrowd.h"

#include "Code/Sing/SingEdHooks.h"
#include "Code/Sing/SongDataReport.h"
#include "Code/VoiceKit/KitFrames.h"
#include "Code/VoiceKit/SingServices.h"
#include "Platform/OS/OS.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQInput/ZQInput.h"
#include "ZQScreen/ZQScreen.h"

#include <cstdio>

using Tivrel::VoiceMelodyScoring::E_PAUSED;
using Tivrel::VoiceMelodyScoring::E_STARTED;
using Tivrel::VoiceMelodyScoring::E_STOPPED;
using Tivrel::VoiceMelodyScoring::KaraokeEngine;

namespace
{
const tSingEd::tHooks& Hooks()
{
    return SingEd_Hooks();
}

bool IsState(tZQFMV::tStream* pStream, tZQFMV::tState State)
{
    return SingEd_IsState(pStream, State);
}

// The kit empties its microphones wherever its clock is set and hears them from there, its clock following the
// first one's samples. Each place it is set to is reported: with the microphones' reports of where they were emptied
// and what their rings lost, it says what of each singer the kit heard at which time of the song.
void MoveKit(tTivrelBase& rTivrel, unsigned long Time, tTivrelBase::tSungData* pSung)
{
    const bool Moves = rTivrel.GetKaraokeEngine() != nullptr && KaraokeEngine::GetEngineState() != E_PAUSED;
    const unsigned long From = rTivrel.GetTime();
    rTivrel.Seek(Time, pSung);
    if (Moves)
        OSReport("sing: frame %ld, the kit moved from %.3f s to %.3f s of the song\n",
                 long(tZQScreen::GetFrameCount()), From / 1000.0, rTivrel.GetTime() / 1000.0);
}
} // namespace

// The load runs on the calling thread: nothing is left running when it returns.
void tSingEd::WaitForLoad() {}

bool tSingEd::Load(const char* pPath, unsigned long VideoOffset, unsigned long TivrelOffset)
{
    m_bLoaded = false;
    m_bLoadFailed = false;
    m_bLoadDone = false;
    m_nVideoOffset = VideoOffset;
    m_nTivrelOffset = TivrelOffset;
    const int Length = std::snprintf(m_cPath, sizeof m_cPath, "%s", pPath != nullptr ? pPath : "");
    if (Length < 0 || Length >= static_cast<int>(sizeof m_cPath))
    {
        SongData_Report("Song path '%.64s...' is longer than %d characters", pPath, int(sizeof m_cPath) - 1);
        m_cPath[0] = '\0';
        m_bLoadFailed = true;
        m_bLoadDone = true;
        return false;
    }
    tSingServices& rServices = tSingServices::Get();
    rServices.ChooseSungRange();
    m_nSongTime = rServices.RehearseStart;
    m_nSongEnd = rServices.RehearseEnd;

    if (m_pTivrelMgr == nullptr || !m_pTivrelMgr->LoadKaraoke(m_pSongGraph, m_cPath, m_eDifficulty))
    {
        // A song whose annotations cannot be read cannot be sung: the load fails here rather than leaving a
        // song that never scores.
        m_bLoadFailed = true;
        m_bLoadDone = true;
        return false;
    }
    m_nSongTime = m_pTivrelMgr->GetClosestPageTime(m_nSongTime, m_nSongEnd, m_nVideoOffset != 0);
    if (rServices.RootGameMode == tSingServices::ROOTGAMEMODE_GROUP)
    {
        // A song sung again (or the next of the round) keeps no audience of the one before.
        delete m_pCrowd;
        m_pCrowd = new tSoundCrowd(CrowdLevel(rServices.GroupRound));
    }
    if (m_nSongTime < m_nVideoOffset + LEAD_IN_MS)
        m_nSongTime = 0;

    const unsigned long Position = (m_nSongTime >= LEAD_IN_MS ? m_nSongTime - LEAD_IN_MS : 0) +
                                   (m_nSongTime != 0 ? m_nVideoOffset - m_nTivrelOffset : m_nVideoOffset);
    LoadParticles();
    m_pStream = Hooks().pOpenStream(m_cPath, Position, 0.0f);
    if (m_pStream != nullptr)
        m_pStream->Pause(true);
    if (Tivrel::tTivSoundPlayer* pPlayer = tTivrelBase::GetSoundPlayer())
        pPlayer->Start();
    m_bLoadDone = true;
    return true;
}

bool tSingEd::IsLoaded()
{
    if (m_pBitmap == nullptr)
    {
        ZQASSERTL(m_pStream != nullptr, ASSERT_CONDITION, "m_pStream");
        if (m_pStream == nullptr)
            return false;
        TakeStreamPicture();
    }
    return m_bLoaded;
}

void tSingEd::Update()
{
    const bool Exiting = IsExiting();
    const bool Mixing = IsMixing();
    const unsigned long Now = Hooks().pGetTime();
    if (Exiting || Mixing)
    {
        if (IsState(m_pStream, tZQFMV::PLAYING))
        {
            const unsigned long t = m_nPrevTime + (Now - m_nFrameTime);
            m_pSongGraph->Update(t);
            if (tSingServices::Get().pCountDown != nullptr)
                tSingServices::Get().pCountDown(t, m_nPauseTime);
        }
        return;
    }
    if (m_nFrameTime != 0)
    {
        m_nGameTime += Now - m_nFrameTime;
        m_nPrevTime = m_nGameTime;
    }
    m_nFrameTime = Now;
    if (m_pStream == nullptr)
    {
        m_bExit = true;
        return;
    }
    KaraokeEngine* pKit = m_pTivrelMgr->GetKaraokeEngine();
    const unsigned long Lag = ProfileLag();
    if (IsState(m_pStream, tZQFMV::PLAYING) && !m_bPauseGame)
    {
        const unsigned long Ahead = m_pSongGraph->GetTimeAhead();
        long Display = long(m_nGameTime) - long(Ahead);
        const unsigned long MovieTime = m_pStream->GetTime();
        const unsigned long Video = (MovieTime >= m_nVideoOffset ? MovieTime - m_nVideoOffset : 0) + m_nTivrelOffset;
        if (Video != 0 && (Display - long(Video) > SYNC_MS || Display - long(Video) < -SYNC_MS))
        {
            Display = long(Video);
            m_nGameTime = Video + Ahead;
        }
        const long Kit = long(m_pTivrelMgr->GetTime());
        if (pKit != nullptr && KaraokeEngine::GetEngineState() == E_PAUSED)
        {
            if (Kit <= long(m_nGameTime) - long(Lag))
            {
                KitFrames_Resumed(m_pTivrelMgr->GetTime());
                pKit->Resume();
                m_nPauseTime = 0;
            }
        }
        else if (m_pTivrelMgr->IsIgnoringScore())
        {
            if (m_nPauseTime <= m_nGameTime - Lag)
                m_pTivrelMgr->SetIgnoreScoring(false);
        }
        else if (Kit != 0)
        {
            const long Target = Display - long(Lag);
            const long d = Target - Kit;
            if (d > SYNC_MS)
                MoveKit(*m_pTivrelMgr, static_cast<unsigned long>(Target + SYNC_MS), m_Note);
            else if (d < -SYNC_MS)
                MoveKit(*m_pTivrelMgr, static_cast<unsigned long>(Target > 0 ? Target : 0), m_Note);
        }
    }
    else if ((IsState(m_pStream, tZQFMV::PAUSED) || IsState(m_pStream, tZQFMV::READY)) && m_nGameTime >= m_nIntroTime)
    {
        if (!Hooks().pHardwarePaused())
        {
            m_bPauseGame = false;
            m_pStream->Pause(false);
        }
        if (pKit != nullptr && KaraokeEngine::GetEngineState() != E_PAUSED)
        {
            const bool Starts = KaraokeEngine::GetEngineState() == E_STOPPED;
            // A kit that was hearing the song waits where it stands for the movie to catch up.
            const bool Waits = KaraokeEngine::GetEngineState() == E_STARTED;
            if (Starts)
                KitFrames_Report(true);
            pKit->SetCurrentKaraokeTime(m_pTivrelMgr->GetSeekTime());
            m_pTivrelMgr->SetLastNumMicrophonesConnected(tTivrelBase::GetNumberOfAvailableMicrophones());
            pKit->Start();
            if (Waits)
                KitFrames_Paused(m_pTivrelMgr->GetTime());
            pKit->Pause();
            if (Starts)
                OSReport("sing: frame %ld, the kit starts at %.3f s of the song\n", long(tZQScreen::GetFrameCount()),
                         m_pTivrelMgr->GetTime() / 1000.0);
        }
    }

    const bool WasExit = m_bExit;
    if (long(m_nGameTime) >= long(m_nSongEnd) - END_EARLY_MS)
        m_bExit = true;
    else if (IsState(m_pStream, tZQFMV::FINISHED))
        m_bExit = true;
    if (!m_bExit && tSingServices::Get().pTimer != nullptr)
        tSingServices::Get().pTimer(m_nGameTime);
    const long LastTime = m_nLastTime;
    m_nLastTime = long(m_nGameTime);

    const bool Stopping = UpdateSongEnd(LastTime, WasExit, 1.0f);
    // A song over is heard no more; a mix's next song starts the voice again as it loads.
    if (m_bExit || m_bLoadMix)
        if (Tivrel::tTivSoundPlayer* pPlayer = tTivrelBase::GetSoundPlayer())
            pPlayer->Stop();
    EndFrame(Stopping);
}

void tSingEd::BackOnTop()
{
    if (m_pTivrelMgr != nullptr)
        m_pTivrelMgr->ReopenMicrophones();
}

bool tSingEd::IsExiting()
{
    if (SingEd_OtherScreenOnTop())
    {
        if (!m_bOtherScreen)
        {
            // The song waits with a replay until its screen is back.
            m_bOtherScreen = true;
            Paused(false, true);
        }
        if (m_pTivrelMgr != nullptr)
            if (KaraokeEngine* pKit = m_pTivrelMgr->GetKaraokeEngine())
                pKit->CheckMicrophonesStatus();
    }
    else if (m_bOtherScreen)
    {
        m_bOtherScreen = false;
        BackOnTop();
        Resume();
    }
    if (!m_bExit && !m_bOtherScreen && !m_bPauseMenu && !SingEd_InHomeMenu())
        return false;
    AdvanceBlur();
    if (m_fBlur < 1.0f)
    {
        if (m_bOtherScreen)
            SeekVideoOnce(false);
    }
    else if (m_bPauseMenu)
        SeekVideoOnce(true);
    else if (m_bExit)
        m_bPlaying = false;
    UpdateVideo();
    return true;
}

bool tSingEd::IsMixing()
{
    FadeVideo();
    if (!m_bLoadMix)
        return false;
    SwitchMixSong();
    UpdateVideo();
    return true;
}

void tSingEd::UpdateInput()
{
    if (!m_bPlaying)
        return;
    tSingServices& rServices = tSingServices::Get();
    const uint32_t Held = Hooks().pMenuUserHeld != nullptr ? Hooks().pMenuUserHeld() : 0;
    if ((Held & tZQInput::ACTION_WINGRIGHT) != 0 || rServices.NewMicConnected)
    {
        // The audience falls silent under the pause menu; it starts again with the song.
        if (m_pCrowd != nullptr)
            m_pCrowd->Reset();
        rServices.NewMicConnected = false;
        Paused(true, true);
    }
}

void tSingEd::Paused(bool PauseMenu, bool Rewind)
{
    const unsigned long r = PauseTimes(Rewind);
    if (m_pTivrelMgr != nullptr)
    {
        MoveKit(*m_pTivrelMgr, m_nGameTime, m_Note);
        m_nGameTime = r;
    }
    if (PauseMenu && !m_bPauseGame)
    {
        m_bPauseMenu = true;
        BlurOut(0.02f);
    }
}

void tSingEd::Resume()
{
    m_nFrameTime = 0;
    m_fVideoFade = 0.0f;
    m_bPauseMenu = false;
    m_bFadeVideo = false;
    m_fBlur = 0.0f;
    m_fBlurSpeed = 0.0f;
    m_bPauseSought = false;
}
