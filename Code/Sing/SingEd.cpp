#include "Code/Sing/SingEd.h"

#include "Code/Audio/SoundCrowd.h"
#include "Code/Particles/ParticleSystem.h"
#include "Code/Sing/SongDataReport.h"
#include "Code/VoiceKit/SingServices.h"
#include "Code/VoiceKit/TivrelDrivers.h"
#include "MenuLib/MenuLib.h"
#include "ZQ2D/ZQ2DTypes.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "ZQInput/ZQInput.h"
#include "ZQSys/ZQSys.h"

#include <cstdio>
#include <cstring>

using Tivrel::VoiceMelodyScoring::E_PAUSED;
using Tivrel::VoiceMelodyScoring::KaraokeEngine;

namespace
{
tZQFMV::tStream* OpenMovie(const char* pPath, unsigned long SeekTime, float Volume)
{
    return tZQFMV::OpenStream(pPath, tZQFMV::NORMAL, true, SeekTime, Volume);
}

tZQBitmap* CreateMovieBitmap(long Width, long Height)
{
    return tZQBitmap::CreateBitmap("//FMV", static_cast<unsigned long>(Width), static_cast<unsigned long>(Height),
                                   BITMAP_MOVIE, 2, nullptr, nullptr, 0, 0);
}

uint32_t MenuUserHeld()
{
    const long User = tMenuLib::Get().GetCurrentUser(0);
    tZQInput::tUser* pUser = User >= 0 ? tZQInput::Get()->GetUser(static_cast<uint32_t>(User)) : nullptr;
    const tZQInput::tReadData* pRead = pUser != nullptr ? pUser->ReadInput() : nullptr;
    return pRead != nullptr ? pRead->m_Pressed : 0;
}

const tSingEd::tHooks kEngineHooks = {ZQSys_GetTime, OpenMovie, CreateMovieBitmap, CRI_HardwarePaused, MenuUserHeld};
const tSingEd::tHooks* s_pHooks = &kEngineHooks;

const tSingEd::tHooks& Hooks()
{
    return *s_pHooks;
}

bool IsState(tZQFMV::tStream* pStream, tZQFMV::tState State)
{
    return pStream != nullptr && pStream->GetState() == State;
}
} // namespace

void tSingEd::SetHooks(const tHooks* pHooks)
{
    s_pHooks = pHooks != nullptr ? pHooks : &kEngineHooks;
}

tSingEd::tSingEd(tDifficulty Difficulty)
    : m_pTivrelMgr(nullptr), m_pCrowd(nullptr), m_pSongGraph(nullptr), m_pStream(nullptr), m_pBitmap(nullptr),
      m_pNormalParticleFx(nullptr), m_pMultiplierParticleFx(nullptr), m_bSeeking(false), m_nSeekTime(0),
      m_fVideoFade(0.0f), m_nVideoOffset(0), m_nTivrelOffset(0), m_nSongTime(0), m_nIntroTime(0), m_nGameTime(0),
      m_nFrameTime(0), m_nPauseTime(0), m_nVideoSeek(0), m_nSongEnd(0), m_nLastTime(0),
      m_eDifficulty(Difficulty), m_cPath{}, m_bExit(false), m_bLoaded(false), m_bPlaying(false), m_bPauseMenu(false),
      m_bOtherScreen(false), m_bPauseGame(false), m_bRewind(false), m_bLoadMix(false), m_bFadeVideo(false),
      m_bLoadFailed(false), m_nPrevTime(0), m_nFadeFrame(0), m_fBlur(0.0f), m_fBlurSpeed(0.0f), m_bPauseSought(false)
{
    Initialise(Difficulty);
    m_cPath[0] = '\0';
}

tSingEd::~tSingEd()
{
    Release();
}

void tSingEd::Initialise(tDifficulty Difficulty)
{
    // The scrolling display is an option this game does not offer: songs are shown a page at a time.
    m_pSongGraph = new tSongGraphPaged();
    m_pTivrelMgr = new tTivrelPaged();
    m_eDifficulty = Difficulty;
}

unsigned long tSingEd::ProfileLag() const
{
    const float Lag = tSingServices::Get().ProfileLag;
    return Lag > 0.0f ? static_cast<unsigned long>(Lag) : 0;
}

bool tSingEd::Load(const char* pPath, unsigned long VideoOffset, unsigned long TivrelOffset)
{
    m_bLoaded = false;
    m_bLoadFailed = false;
    m_nVideoOffset = VideoOffset;
    m_nTivrelOffset = TivrelOffset;
    const int Length = std::snprintf(m_cPath, sizeof m_cPath, "%s", pPath != nullptr ? pPath : "");
    if (Length < 0 || Length >= static_cast<int>(sizeof m_cPath))
    {
        SongData_Report("Song path '%.64s...' is longer than %d characters", pPath, int(sizeof m_cPath) - 1);
        m_cPath[0] = '\0';
        m_bLoadFailed = true;
        return false;
    }
    tSingServices& rServices = tSingServices::Get();
    if (rServices.RootGameMode != tSingServices::ROOTGAMEMODE_REHEARSE)
        rServices.ResetRehearse();
    m_nSongTime = rServices.RehearseStart;
    m_nSongEnd = rServices.RehearseEnd;

    if (m_pTivrelMgr == nullptr || !m_pTivrelMgr->LoadKaraoke(m_pSongGraph, m_cPath, m_eDifficulty))
    {
        // A song whose annotations cannot be read cannot be sung: the load fails here rather than leaving a
        // song that never scores.
        m_bLoadFailed = true;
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
    return true;
}

bool tSingEd::IsLoaded()
{
    if (m_pBitmap == nullptr)
    {
        ZQASSERTL(m_pStream != nullptr, ASSERT_CONDITION, "m_pStream");
        if (m_pStream == nullptr)
            return false;
        if (IsState(m_pStream, tZQFMV::FAIL))
        {
            m_pStream->Close();
            m_pStream = nullptr;
            SongData_Report("Failed to start stream. (%s)", m_cPath);
            m_bLoadFailed = true;
            return false;
        }
        if (!Hooks().pHardwarePaused() &&
            (IsState(m_pStream, tZQFMV::READY) || IsState(m_pStream, tZQFMV::PAUSED)))
        {
            m_pBitmap = Hooks().pCreateBitmap(m_pStream->GetWidth(), m_pStream->GetHeight());
            m_pStream->Pause(true);
            m_bLoaded = m_pBitmap != nullptr;
        }
    }
    return m_bLoaded;
}

void tSingEd::Start(tSongGraphBase::tGraphData (*&rpBars)[tSongGraphBase::NUM_BARS], const float* pBasePos,
                    float Height, float Width, float ScoreWidth)
{
    unsigned long t = m_nSongTime;
    unsigned long Intro = 0;
    if (t != 0)
    {
        const unsigned long Lag = ProfileLag();
        Intro = t > LEAD_IN_MS ? t - LEAD_IN_MS : t;
        if (t > Lag)
            t -= Lag;
    }
    m_pSongGraph->Start(t, rpBars, pBasePos, Height, Width, ScoreWidth);
    m_pTivrelMgr->StartKaraoke(t, 0);
    tSingServices::Get().NewMicConnected = false;
    m_nFrameTime = 0;
    m_nGameTime = m_nIntroTime = Intro;
    m_nLastTime = long(Intro);
    m_nPauseTime = t;
    m_bPlaying = true;
    if (m_pStream != nullptr)
        m_pStream->SetVolume(1.0f);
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
                m_pTivrelMgr->Seek(static_cast<unsigned long>(Target + SYNC_MS), m_Note);
            else if (d < -SYNC_MS)
                m_pTivrelMgr->Seek(static_cast<unsigned long>(Target > 0 ? Target : 0), m_Note);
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
            pKit->SetCurrentKaraokeTime(m_pTivrelMgr->GetSeekTime());
            m_pTivrelMgr->SetLastNumMicrophonesConnected(tTivrelBase::GetNumberOfAvailableMicrophones());
            pKit->Start();
            pKit->Pause();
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

    // The party rules may end the song early (a decided game, a lost round); a song over blurs out slowly and the
    // singers are heard no more.
    if (tSingServices::Get().pPartyFrame != nullptr &&
        tSingServices::Get().pPartyFrame(m_nGameTime, LastTime, !m_bExit))
        m_bExit = true;
    if (m_bExit)
    {
        BlurOut(0.007f);
        if (Tivrel::tTivSoundPlayer* pPlayer = tTivrelBase::GetSoundPlayer())
            pPlayer->Stop();
    }
    if (tSingServices::Get().pCountDown != nullptr)
        tSingServices::Get().pCountDown(m_nGameTime, m_nPauseTime);
    if (!m_bSeeking)
        m_pTivrelMgr->Update(m_nGameTime, m_Note);
    // The song stops before its last page ends, so that page is rated as it stops, its last note counted.
    if (m_bExit && !WasExit)
        m_pTivrelMgr->RateOpenPages(m_nGameTime, m_Note);
    m_bSeeking = false;
    m_pSongGraph->Update(m_nGameTime);
    UpdateInput();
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
    unsigned long r = 0;
    m_bRewind = Rewind;
    if (m_nGameTime < m_nIntroTime)
        m_nPauseTime = m_nIntroTime;
    else if (Rewind)
    {
        const unsigned long MovieTime = m_pStream != nullptr ? m_pStream->GetTime() : 0;
        const long v = long(MovieTime) - long(m_nVideoOffset);
        if (m_nPauseTime > m_nGameTime)
        {
            // Paused again within the replay: back to the first resume point less the replay.
            r = m_nPauseTime > REWIND_MS ? m_nPauseTime - REWIND_MS : 0;
            const long Back = m_nGameTime < r ? 0 : long(m_nGameTime - r);
            m_nVideoSeek = v - Back > 0 ? static_cast<unsigned long>(v - Back) : 0;
        }
        else
        {
            m_nPauseTime = m_nGameTime;
            r = m_nGameTime > REWIND_MS ? m_nGameTime - REWIND_MS : 0;
            m_nVideoSeek = v > long(REWIND_MS) ? static_cast<unsigned long>(v - long(REWIND_MS)) : 0;
        }
    }
    else
    {
        m_nPauseTime = m_nGameTime + REWIND_MS;
        if (m_nPauseTime > m_nSongEnd)
            m_nPauseTime = m_nSongEnd;
        m_pTivrelMgr->SetIgnoreScoring(true);
    }
    if (m_pTivrelMgr != nullptr)
    {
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
    m_nFrameTime = 0;
    m_fVideoFade = 0.0f;
    m_bPauseMenu = false;
    m_bFadeVideo = false;
    m_fBlur = 0.0f;
    m_fBlurSpeed = 0.0f;
    m_bPauseSought = false;
}

bool tSingEd::IsExiting()
{
    if (!m_bExit && !m_bOtherScreen && !m_bPauseMenu)
        return false;
    m_fBlur = m_fBlur + m_fBlurSpeed < 1.0f ? m_fBlur + m_fBlurSpeed : 1.0f;
    if (m_pStream != nullptr)
        m_pStream->SetVolume(1.0f - m_fBlur);
    if (m_fBlur >= 1.0f)
    {
        if (m_bPauseMenu)
        {
            // Once: the movie waits at the replay's start and the pause menu opens over the song.
            if (!m_bPauseSought)
            {
                m_bPauseSought = true;
                SeekVideo();
                if (tSingServices::Get().pOpenPauseMenu != nullptr)
                    tSingServices::Get().pOpenPauseMenu();
            }
        }
        else if (m_bExit)
            m_bPlaying = false;
    }
    UpdateVideo();
    return true;
}

bool tSingEd::IsMixing()
{
    if (m_bFadeVideo && m_fVideoFade != 0.0f)
        UpdateVideoFade(0.0f);
    else if (!m_bFadeVideo && m_fVideoFade != 1.0f)
        UpdateVideoFade(1.0f);
    if (!m_bLoadMix)
        return false;
    UpdateVideo();
    return true;
}

void tSingEd::UpdateVideoFade(float Target)
{
    const unsigned long Now = Hooks().pGetTime();
    if (m_nFadeFrame == 0)
        m_nFadeFrame = Now;
    const float Elapsed = float(Now - m_nFadeFrame);
    if (Target >= 1.0f)
        m_fVideoFade = m_fVideoFade + 0.001f * Elapsed < Target ? m_fVideoFade + 0.001f * Elapsed : Target;
    else
        m_fVideoFade = m_fVideoFade - 0.001f * Elapsed > Target ? m_fVideoFade - 0.001f * Elapsed : Target;
    m_nFadeFrame = m_fVideoFade == Target ? 0 : Now;
    if (m_pStream != nullptr)
        m_pStream->SetVolume(m_fVideoFade);
}

void tSingEd::SeekVideo()
{
    if (m_pStream != nullptr)
        m_pStream->Close();
    m_pStream = Hooks().pOpenStream(m_cPath, m_nVideoSeek + m_nVideoOffset, 1.0f);
    m_pSongGraph->Seek(m_nGameTime);
    if (m_pStream != nullptr && !Hooks().pHardwarePaused() && !IsState(m_pStream, tZQFMV::PAUSED))
        m_pStream->Pause(true);
}

void tSingEd::UpdateVideo()
{
    if (m_pStream == nullptr || m_pBitmap == nullptr || Hooks().pHardwarePaused())
        return;
    if (IsState(m_pStream, tZQFMV::PLAYING) || IsState(m_pStream, tZQFMV::PAUSED))
        m_pStream->GetNextFrame(m_pBitmap);
}

void tSingEd::RenderVideo()
{
    UpdateVideo();
    if (m_pBitmap == nullptr)
        return;
    // The 640 x 480 virtual screen, letter-boxed to 16:9.
    tZQ2DBox Box;
    Box.Set(0.0f, 60.0f, 640.0f, 420.0f);
    float Alpha = 255.0f * m_fVideoFade;
    Alpha = Alpha < 0.0f ? 0.0f : (Alpha > 255.0f ? 255.0f : Alpha);
    m_pBitmap->PlotScaled(&Box, tZQBitmap::PLOTMODULATEALPHA, 0xFFFFFF00ul | static_cast<unsigned long>(Alpha), 1.0f);
}

void tSingEd::BlurOut(float Speed)
{
    // The screen blur comes with the front end; until then the song's end and the pause menu count it as done
    // after as many frames as the speed asks for.
    m_fBlurSpeed = Speed;
}

void tSingEd::ReleaseVideo()
{
    if (m_pStream != nullptr)
    {
        m_pStream->Close();
        m_pStream = nullptr;
    }
    if (m_pBitmap != nullptr)
    {
        m_pBitmap->SafeRelease();
        m_pBitmap = nullptr;
    }
    delete m_pCrowd;
    m_pCrowd = nullptr;
}

long tSingEd::CrowdLevel(long GroupRound)
{
    // Small halls for the first rounds, the arena for the last ones; rounds past the table play the arena.
    static constexpr long kLevels[] = {0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    constexpr long kRounds = static_cast<long>(sizeof kLevels / sizeof kLevels[0]);
    return kLevels[GroupRound < 0 ? 0 : (GroupRound >= kRounds ? kRounds - 1 : GroupRound)];
}

void tSingEd::UpdateCrowd(float ExciteLevel, long Dir)
{
    if (m_pCrowd != nullptr)
        m_pCrowd->UpdateCrowd(ExciteLevel, Dir);
}

void tSingEd::EndCrowd(long Ending)
{
    if (m_pCrowd != nullptr)
        m_pCrowd->EndCrowd(Ending);
}

// Once a session: a second song of the same controller keeps the effects it has, so that no song adds more.
void tSingEd::LoadParticles()
{
    ParticleSystem::tParticleManager& rManager = ParticleSystem::tParticleManager::GetInstance();
    ParticleSystem::tParticleManager::LoadPictures();
    // A data folder without the effects (as the tests' own) sings without particles.
    if (m_pNormalParticleFx == nullptr && ZQFile_GetSize(NORMAL_PARTICLE_FILE) > 0)
        m_pNormalParticleFx = rManager.LoadParticleEffect(NORMAL_PARTICLE_FILE);
    if (m_pMultiplierParticleFx == nullptr && ZQFile_GetSize(MULTIPLIER_PARTICLE_FILE) > 0)
        m_pMultiplierParticleFx = rManager.LoadParticleEffect(MULTIPLIER_PARTICLE_FILE);
}

void tSingEd::Release()
{
    ParticleSystem::tParticleManager& rManager = ParticleSystem::tParticleManager::GetInstance();
    rManager.Release(m_pNormalParticleFx);
    rManager.Release(m_pMultiplierParticleFx);
    m_pNormalParticleFx = nullptr;
    m_pMultiplierParticleFx = nullptr;
    if (Tivrel::tTivSoundPlayer* pPlayer = tTivrelBase::GetSoundPlayer())
        pPlayer->Stop();
    delete m_pTivrelMgr;
    m_pTivrelMgr = nullptr;
    delete m_pSongGraph;
    m_pSongGraph = nullptr;
    for (tTivrelBase::tSungData& rNote : m_Note)
        rNote = tTivrelBase::tSungData();
    ReleaseVideo();
}
