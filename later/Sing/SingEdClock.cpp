// The release build's load, clock and pause. The song loads on the loading manager's background thread ("LoadSing")
// while the main thread draws; IsLoadDone and IsLoaded tell the main thread when it may use what the load built.
// The clock is pulled to the movie when it runs more than 300 ms behind it or more than 150 ms ahead of it; the kit
// is paused while it runs more than 150 ms ahead of the clock less the lag and sought when it lags more than 300
// ms; a stalled frame (100 ms or more) is not added to the clock; the song ends at its own end.
//
// Another screen over the song's pauses the song with a replay until the song's screen is back; a driver whose
// microphone failed to open is replaced then. In the mix mode a stage that ends early fades its picture out, and
// the next stage's song is loaded into this controller and started in its place.
#include "Code/Sing/SingEd.h"

#include "Code/Audio/SoundCrowd.h"

#include "Code/Sing/SingEdHooks.h"
#include "Code/Sing/SongDataReport.h"
#include "Code/VoiceKit/SingServices.h"
#include "Code/VoiceKit/TivrelDrivers.h"
#include "LoadingManager/LoadingManager.h"
#include "Platform/WPAD/WPAD.h"
#include "ZQInput/ZQInput.h"
#include "ZQThread/ZQThread.h"

#include <cstdio>

using Tivrel::VoiceMelodyScoring::E_PAUSED;
using Tivrel::VoiceMelodyScoring::E_STARTED;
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

void ShowLyrics(const tTivrelBase* pDriver)
{
    if (tSingServices::Get().pShowLyrics != nullptr)
        tSingServices::Get().pShowLyrics(pDriver);
}

// The crowd sound of the song's last 10 seconds.
constexpr unsigned long END_CROWD_MS = 10000;
} // namespace

// A controller let go of, or loaded again, while its load still runs would have the loading thread write into it.
void tSingEd::WaitForLoad()
{
    while (m_bLoadQueued && !IsLoadDone())
        tZQThread::Sleep(1);
    m_bLoadQueued = false;
}

bool tSingEd::Load(const char* pPath, unsigned long VideoOffset, unsigned long TivrelOffset)
{
    WaitForLoad();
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
    // A finished "LoadSing" stays in the file cache: without the flush the next song would join it and never load.
    tLoadingManager* pManager = tLoadingManager::Get();
    if (pManager != nullptr)
        pManager->FileCacheFlush();
    if (!m_bLoaded)
        LoadParticles();
    m_bLoaded = false;
    // The sung range is the player's choice, read here so that the loading thread reads no setting the menus write.
    tSingServices& rServices = tSingServices::Get();
    rServices.ChooseSungRange();
    m_nSongTime = rServices.RehearseStart;
    m_nSongEnd = rServices.RehearseEnd;
    if (rServices.RootGameMode == tSingServices::ROOTGAMEMODE_GROUP)
    {
        // A song sung again (or the next of the round) keeps no audience of the one before.
        delete m_pCrowd;
        m_pCrowd = new tSoundCrowd(CrowdLevel(rServices.GroupRound));
    }
    tLMFile* pRequest = pManager != nullptr
                            ? pManager->LoadFileCustom("LoadSing", nullptr, nullptr, LMSing, this, nullptr, nullptr)
                            : nullptr;
    if (pRequest != nullptr)
    {
        m_bLoadQueued = true;
        // Requests are shared by name: one that is already over is an earlier song's load, finished but not yet
        // handed back, which will not run again. This song is then loaded here.
        const bool bJoined = !pRequest->IsPending() && !IsLoadDone();
        pRequest->SetDoNotCache();
        pRequest->DecRef();
        if (bJoined)
            Loading();
    }
    else
        Loading(); // no loading manager to run it: the load is done here
    m_bSeeking = false;
    return true;
}

tLMFileResult tSingEd::LMSing(tLMCustomLoadParams& rParams)
{
    static_cast<tSingEd*>(rParams.m_pLoadFnData)->Loading();
    return LM_RESULT_LOADED;
}

void tSingEd::Loading()
{
    if (m_pTivrelMgr == nullptr || !m_pTivrelMgr->LoadKaraoke(m_pSongGraph, m_cPath, m_eDifficulty))
    {
        // A song whose annotations cannot be read cannot be sung: the caller goes back to the song selection.
        m_bLoadFailed.store(true, std::memory_order_release);
        m_bLoadDone.store(true, std::memory_order_release);
        return;
    }
    m_nSongTime = m_pTivrelMgr->GetClosestPageTime(m_nSongTime, m_nSongEnd, m_nVideoOffset != 0);
    if (m_nSongTime < m_nVideoOffset + LEAD_IN_MS)
        m_nSongTime = 0;
    const unsigned long Position = (m_nSongTime >= LEAD_IN_MS ? m_nSongTime - LEAD_IN_MS : 0) +
                                   (m_nSongTime != 0 ? m_nVideoOffset - m_nTivrelOffset : m_nVideoOffset);
    m_pStream = Hooks().pOpenStream(m_cPath, Position, 0.0f);
    if (m_pStream != nullptr)
        m_pStream->Pause(true);
    // Only a request: the audio frame sets the voice up.
    if (Tivrel::tTivSoundPlayer* pPlayer = tTivrelBase::GetSoundPlayer())
        pPlayer->Start();
    m_bLoadDone.store(true, std::memory_order_release);
}

bool tSingEd::IsLoaded()
{
    tLoadingManager* pManager = tLoadingManager::Get();
    if ((pManager != nullptr && pManager->AreFileLoadsPending()) || !IsLoadDone())
        return false;
    if (m_pStream != nullptr && m_pBitmap == nullptr)
    {
        // The song's first frame may start the movie before this is asked with no load pending (the loading thread
        // still ending its step, or the decoder quicker than the HUD): a playing movie gets its picture as it is.
        if (IsState(m_pStream, tZQFMV::PLAYING))
        {
            m_pBitmap = Hooks().pCreateBitmap(m_pStream->GetWidth(), m_pStream->GetHeight());
            m_bLoaded = m_pBitmap != nullptr;
        }
        else
            TakeStreamPicture();
    }
    return m_bLoaded;
}

void tSingEd::ResetTivrel()
{
    // The lyric lines shown are the old driver's: they go with it.
    ShowLyrics(nullptr);
    delete m_pTivrelMgr;
    m_pTivrelMgr = new tTivrelPaged();
    if (!m_pTivrelMgr->LoadKaraoke(m_pSongGraph, m_cPath, m_eDifficulty))
    {
        // The song read a moment ago cannot be read again: it ends rather than running unscored.
        m_bExit = true;
        return;
    }
    // The snapped start is not taken again: the song goes on from where it is.
    m_pTivrelMgr->GetClosestPageTime(tSingServices::Get().RehearseStart, m_nSongEnd, m_nVideoOffset != 0);
    unsigned long t = m_nSongTime;
    if (t != 0)
    {
        const float Lag = tSingServices::Get().GetProfileLag();
        if (float(t) > Lag)
            t = static_cast<unsigned long>(float(t) - Lag);
    }
    m_pTivrelMgr->StartKaraoke(t + m_nTivrelOffset, 0);
    ShowLyrics(m_pTivrelMgr);
    if (Tivrel::tTivSoundPlayer* pPlayer = tTivrelBase::GetSoundPlayer())
        pPlayer->Start();
}

bool tSingEd::IsPaused() const
{
    return m_bPauseGame || m_bOtherScreen || SingEd_InHomeMenu();
}

// The song's screen is back on top: a driver whose microphone failed to open is replaced, and the microphones
// pulled out meanwhile are opened again.
void tSingEd::BackOnTop()
{
    if (m_pTivrelMgr == nullptr)
        return;
    if (m_pTivrelMgr->NeedsRestart())
        ResetTivrel();
    if (m_pTivrelMgr != nullptr)
        m_pTivrelMgr->ReopenMicrophones();
}

bool tSingEd::IsExiting()
{
    if (SingEd_OtherScreenOnTop())
    {
        if (!m_bOtherScreen)
        {
            // The song waits with a replay; a song fading out for the mix's next only holds its picture.
            m_bOtherScreen = true;
            if (m_bLoadMix)
            {
                if (m_fVideoFade != 0.0f && m_pStream != nullptr)
                    m_pStream->Pause(true);
            }
            else
                Paused(false, true);
        }
        if (!m_bSeeking && m_pTivrelMgr != nullptr)
            if (KaraokeEngine* pKit = m_pTivrelMgr->GetKaraokeEngine())
                pKit->CheckMicrophonesStatus();
    }
    else if (m_bOtherScreen)
    {
        m_bPauseMenu = false;
        m_bOtherScreen = false;
        if (m_bLoadMix)
        {
            BackOnTop();
            if (m_pStream != nullptr)
                m_pStream->Pause(false);
        }
        else
            Resume();
    }
    if (!m_bExit && !m_bOtherScreen && !m_bPauseMenu && !SingEd_InHomeMenu())
        return false;
    if (m_pCrowd != nullptr)
        m_pCrowd->Reset();
    if (m_bLoadMix)
        return true;
    AdvanceBlur();
    if (m_bOtherScreen)
    {
        if (m_fBlur < 1.0f)
            SeekVideoOnce(false);
    }
    else if (m_bPauseMenu)
        SeekVideoOnce(true);
    else if (m_bExit && (m_fBlur == 0.0f || m_fBlur >= 1.0f))
        m_bPlaying = false;
    return true;
}

bool tSingEd::IsMixing()
{
    if (!m_bOtherScreen)
        FadeVideo();
    if (!m_bLoadMix)
        return false;
    if (!m_bOtherScreen)
        SwitchMixSong();
    return true;
}

void tSingEd::RestartSongGraph(const float* pLowestNotePos, float MaxNoteHeight, float MaxTimeWidth,
                               float MaxScoreWidth)
{
    if (m_pSongGraph != nullptr)
        m_pSongGraph->Restart(pLowestNotePos, MaxNoteHeight, MaxTimeWidth, MaxScoreWidth);
}

void tSingEd::Update()
{
    // The game time of the last frame that moved the clock: the bars go on moving while the song is suspended.
    const bool Busy = IsExiting() || IsMixing();
    const unsigned long Now = Hooks().pGetTime();
    const unsigned long Step = Now - m_nFrameTime;
    if (Busy)
    {
        if (IsState(m_pStream, tZQFMV::PLAYING))
        {
            const unsigned long t = m_nPrevTime + Step;
            m_pSongGraph->Update(t);
            if (tSingServices::Get().pCountDown != nullptr)
                tSingServices::Get().pCountDown(t, m_nPauseTime);
        }
        return;
    }
    // A stalled frame does not move the clock: the movie and the kit would be left behind by it.
    if (m_nFrameTime != 0 && Step < FRAME_GAP_MS)
    {
        m_nGameTime += Step;
        m_nPrevTime = m_nGameTime;
    }
    m_nFrameTime = Now;
    if (m_pStream == nullptr)
    {
        m_bExit = true;
        return;
    }
    KaraokeEngine* pKit = m_pTivrelMgr->GetKaraokeEngine();
    const long Lag = static_cast<long>(ProfileLag());
    if (IsState(m_pStream, tZQFMV::PLAYING) && !m_bPauseGame)
    {
        const unsigned long Ahead = m_pSongGraph->GetTimeAhead();
        long Target = long(m_nGameTime) - long(Ahead);
        const unsigned long MovieTime = m_pStream->GetTime();
        const unsigned long Video = (MovieTime >= m_nVideoOffset ? MovieTime - m_nVideoOffset : 0) + m_nTivrelOffset;
        const long Drift = Target - long(Video);
        if (Video != 0 && (Drift < -VIDEO_BEHIND_MS || Drift > VIDEO_AHEAD_MS))
        {
            Target = long(Video);
            m_nGameTime = Video + Ahead;
        }
        const long Kit = long(m_pTivrelMgr->GetTime());
        if (pKit != nullptr && KaraokeEngine::GetEngineState() == E_PAUSED)
        {
            if (Kit <= long(m_nGameTime) - Lag + KIT_AHEAD_MS)
            {
                pKit->Resume();
                m_nPauseTime = 0;
            }
        }
        else if (m_pTivrelMgr->IsIgnoringScore())
        {
            if (m_nPauseTime <= m_nGameTime - static_cast<unsigned long>(Lag))
                m_pTivrelMgr->SetIgnoreScoring(false);
        }
        else if (pKit != nullptr && Kit != 0)
        {
            const long d = (Target - Lag) - Kit;
            if (d < -KIT_AHEAD_MS)
                pKit->Pause();
            else if (d > KIT_BEHIND_MS)
                m_pTivrelMgr->Seek(static_cast<unsigned long>(Target - Lag + KIT_BEHIND_MS), m_Note);
        }
    }
    else if ((IsState(m_pStream, tZQFMV::PAUSED) || IsState(m_pStream, tZQFMV::READY)) && m_nGameTime >= m_nIntroTime)
    {
        if (!Hooks().pHardwarePaused())
        {
            m_bPauseGame = false;
            m_pStream->Pause(false);
            if (pKit != nullptr && KaraokeEngine::GetEngineState() != E_PAUSED)
            {
                pKit->SetCurrentKaraokeTime(m_pTivrelMgr->GetSeekTime());
                pKit->Start();
                pKit->Pause();
            }
        }
    }
    else if (m_bPauseGame)
    {
        if (tSingServices::Get().pCountDown != nullptr)
            tSingServices::Get().pCountDown(m_nGameTime, m_nIntroTime);
        return;
    }

    const bool WasExit = m_bExit;
    if (IsState(m_pStream, tZQFMV::FINISHED))
        m_bExit = true;
    if (m_nGameTime >= m_nSongEnd + END_LATE_MS && KaraokeEngine::GetEngineState() == E_STARTED)
    {
        if (pKit != nullptr)
            pKit->Pause();
        m_bExit = true;
    }
    tSingServices& rServices = tSingServices::Get();
    if (!m_bExit && rServices.pTimer != nullptr)
        rServices.pTimer(m_nGameTime);
    const long LastTime = m_nLastTime;
    m_nLastTime = long(m_nGameTime);
    if (m_pCrowd != nullptr && !m_bCrowdEnd && m_nGameTime + END_CROWD_MS >= m_nSongEnd)
    {
        m_bCrowdEnd = true;
        if (rServices.pEndCrowd != nullptr)
            rServices.pEndCrowd();
    }

    // The playback voice goes on until the controller goes.
    EndFrame(UpdateSongEnd(LastTime, WasExit, 0.6f));
}

void tSingEd::UpdateInput()
{
    // A microphone plugged in no longer pauses the song: the driver's microphone check answers it.
    if (!m_bPlaying)
        return;
    // The singers hold their remotes still: they are kept awake while the song plays.
    WPADResetAutoSleepTimeCount(0);
    const uint32_t Held = Hooks().pMenuUserHeld != nullptr ? Hooks().pMenuUserHeld() : 0;
    if ((Held & tZQInput::ACTION_WINGRIGHT) != 0)
    {
        // The audience falls silent under the pause menu; it starts again with the song.
        if (m_pCrowd != nullptr)
            m_pCrowd->Reset();
        Paused(true, true);
    }
}

void tSingEd::Paused(bool PauseMenu, bool Rewind)
{
    const unsigned long r = PauseTimes(Rewind);
    if (m_pTivrelMgr != nullptr)
    {
        // The kit waits, paused, for the replayed clock to come back to it rather than being sought back.
        if (KaraokeEngine* pKit = m_pTivrelMgr->GetKaraokeEngine())
            pKit->Pause();
        m_pTivrelMgr->Seek(m_nGameTime, m_Note);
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
    // The song's screen is back on top of a song under way (also after a screen that replaced it, as the pause
    // menu does).
    if (m_bPlaying)
        BackOnTop();
    m_nFrameTime = 0;
    m_fVideoFade = 0.0f;
    m_bPauseMenu = false;
    m_bFadeVideo = false;
    m_fBlur = 0.0f;
    m_fBlurSpeed = 0.0f;
    m_bPauseSought = false;
    if (m_pSongGraph != nullptr)
        m_pSongGraph->Seek(m_nGameTime);
}
