#include "Code/Sing/SingEd.h"

#include "Code/Audio/SoundCrowd.h"
#include "Code/Audio/SoundManager.h"
#include "Code/Sing/SingEdHooks.h"

#include "Code/Particles/ParticleSystem.h"
#include "Code/Sing/SongDataReport.h"
#include "Code/VoiceKit/SingServices.h"
#include "Code/VoiceKit/TivrelDrivers.h"
#include "MenuLib/MenuLib.h"
#include "Platform/VI/VI.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQ2D/ZQ2DTypes.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "ZQInput/ZQInput.h"
#include "ZQSys/ZQSys.h"
#include "ZQThread/ZQThread.h"

#include <cstdio>
#include <cstring>

using Tivrel::VoiceMelodyScoring::E_PAUSED;
using Tivrel::VoiceMelodyScoring::KaraokeEngine;

namespace
{
// How long unpaced frames wait for the song's movie to open (a movie that takes longer is dealt with as when paced).
constexpr unsigned long MOVIE_OPEN_WAIT_MS = 5000;
// The mix's last stage: an early end there ends the mix.
constexpr long LAST_MIX_STAGE = 3;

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
    return SingEd_Hooks();
}

bool IsState(tZQFMV::tStream* pStream, tZQFMV::tState State)
{
    return SingEd_IsState(pStream, State);
}
} // namespace

const tSingEd::tHooks& SingEd_Hooks()
{
    return *s_pHooks;
}

bool SingEd_IsState(tZQFMV::tStream* pStream, tZQFMV::tState State)
{
    return pStream != nullptr && pStream->GetState() == State;
}

bool SingEd_InHomeMenu()
{
    return tSoundManager::Exists() && tSoundManager::Get()->GetIsInHomeScreenSet();
}

bool SingEd_OtherScreenOnTop()
{
    const tSingServices& rServices = tSingServices::Get();
    return rServices.pOtherScreenOnTop != nullptr && rServices.pOtherScreenOnTop();
}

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
    const float Lag = tSingServices::Get().GetProfileLag();
    return Lag > 0.0f ? static_cast<unsigned long>(Lag) : 0;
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
    // The microphones there are as the song starts are known ones: only one plugged in after this is new and pauses
    // the song. Opening the players' microphones changes their states, which the kit reports as connections.
    m_pTivrelMgr->SetLastNumMicrophonesConnected(tTivrelBase::GetNumberOfAvailableMicrophones());
    tSingServices::Get().NewMicConnected = false;
    m_nFrameTime = 0;
    m_nGameTime = m_nIntroTime = Intro;
    m_nLastTime = long(Intro);
    m_nPauseTime = t;
    m_bPlaying = true;
    if (m_pStream != nullptr)
        m_pStream->SetVolume(1.0f);
}

// The movie's sound fades as the screen blurs. A controller outside the game (no screen to blur) counts the blur
// up by its speed each frame of a suspended song, to 1.0.
void tSingEd::AdvanceBlur()
{
    const tSingServices& rServices = tSingServices::Get();
    if (rServices.pBlurValue != nullptr)
        m_fBlur = rServices.pBlurValue();
    else
        m_fBlur = m_fBlur + m_fBlurSpeed < 1.0f ? m_fBlur + m_fBlurSpeed : 1.0f;
    if (m_pStream != nullptr)
        m_pStream->SetVolume(1.0f - m_fBlur);
}

// Every start and resume fades the picture in; a song left for the next of a mix fades it out.
void tSingEd::FadeVideo()
{
    if (m_bFadeVideo && m_fVideoFade != 0.0f)
        UpdateVideoFade(0.0f);
    else if (!m_bFadeVideo && m_fVideoFade != 1.0f)
        UpdateVideoFade(1.0f);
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

void tSingEd::SeekVideoOnce(bool OpenPauseMenu)
{
    if (m_bPauseSought)
        return;
    m_bPauseSought = true;
    SeekVideo();
    if (OpenPauseMenu && tSingServices::Get().pOpenPauseMenu != nullptr)
        tSingServices::Get().pOpenPauseMenu();
}

void tSingEd::UpdateVideo()
{
    if (m_pStream == nullptr || m_pBitmap == nullptr || Hooks().pHardwarePaused())
        return;
    if ((IsState(m_pStream, tZQFMV::PLAYING) || IsState(m_pStream, tZQFMV::PAUSED)) &&
        m_pStream->GetNextFrame(m_pBitmap) != nullptr)
        m_bVideoOpaque = m_pStream->FrameOpaque();
}

// Whether the next frame's RenderVideo will plot the movie as a cover again, as far as is known before the frame is
// drawn: the song on (as the HUD asks before it plots), faded in, a frame without a translucent texel in its bitmap.
// The menus check after drawing that it did.
bool tSingEd::VideoCoverHolds(const void* pSing)
{
    const tSingEd& rSing = *static_cast<const tSingEd*>(pSing);
    const tTivrelBase* pDriver = rSing.IsLoadDone() ? rSing.m_pTivrelMgr : nullptr;
    return rSing.m_bPlaying && (pDriver == nullptr || pDriver->IsKaraokeSongLoaded()) && rSing.m_pBitmap != nullptr &&
           rSing.m_bVideoOpaque && rSing.m_fVideoFade >= 1.0f && rSing.m_pBitmap->GetExtraInfoFlags() == 0;
}

void tSingEd::RenderVideo()
{
    UpdateVideo();
    const tSingServices& rServices = tSingServices::Get();
    // The whole 640 x 480 virtual screen on a 16:9 picture; on a 4:3 one the movie is letter-boxed to 16:9.
    const bool Wide = rServices.pWideScreen != nullptr && rServices.pWideScreen();
    tZQ2DBox Box;
    Box.Set(0.0f, Wide ? 0.0f : 60.0f, 640.0f, Wide ? 480.0f : 420.0f);
    float Alpha = 255.0f * m_fVideoFade;
    Alpha = Alpha < 0.0f ? 0.0f : (Alpha > 255.0f ? 255.0f : Alpha);
    // The staves fade with the movie.
    if (rServices.pSetFade != nullptr)
        rServices.pSetFade(static_cast<unsigned char>(Alpha));
    if (m_pBitmap == nullptr)
        return;
    const unsigned long Level = static_cast<unsigned long>(Alpha);
    // The 2D layer's own blend (no material of a caller's in place) at no alpha leaves every pixel as it was, and
    // it writes no depth: a movie faded out, or not yet faded in, is not drawn.
    const bool PlainBlend = ZQ2D_GetTexturedMaterial() == nullptr;
    if (Level == 0 && PlainBlend)
        return;
    m_pBitmap->PlotScaled(&Box, tZQBitmap::PLOTMODULATEALPHA, 0xFFFFFF00ul | Level, 1.0f);
    // At full alpha a frame without a translucent texel, plotted as one plain quad, hides what lies under it: the
    // menus' second pass leaves the 3D scene out there, and while the movie goes on so, the next frame's first pass.
    if (Level == 255 && PlainBlend && m_bVideoOpaque && m_pBitmap->GetExtraInfoFlags() == 0)
    {
        tMenuLib::Get().NoteCover(Box.TopLeft.X, Box.TopLeft.Y, Box.BotRight.X, Box.BotRight.Y, VideoCoverHolds, this);
        m_bCoverNoted = true;
    }
}

void tSingEd::BlurOut(float Speed)
{
    m_fBlurSpeed = Speed;
    if (tSingServices::Get().pBlurOut != nullptr)
        tSingServices::Get().pBlurOut(Speed);
}

void tSingEd::FinishLoadOnFrameClock()
{
    if (!VIHost_GetFrameClock())
        return;
    WaitForLoad();
    if (!IsLoadDone())
        return;
    for (unsigned long Waited = 0; IsState(m_pStream, tZQFMV::WAITING) && Waited < MOVIE_OPEN_WAIT_MS; ++Waited)
        tZQThread::Sleep(1);
}

void tSingEd::ReleaseVideo()
{
    if (m_bCoverNoted)
        tMenuLib::Get().ForgetCover(this);
    m_bCoverNoted = false;
    if (m_pStream != nullptr)
    {
        m_pStream->Close();
        m_pStream = nullptr;
    }
    if (m_pBitmap != nullptr)
    {
        m_pBitmap->SafeRelease();
        m_pBitmap = nullptr;
        m_bVideoOpaque = false;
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
    WaitForLoad();
    ParticleSystem::tParticleManager& rManager = ParticleSystem::tParticleManager::GetInstance();
    rManager.Release(m_pNormalParticleFx);
    rManager.Release(m_pMultiplierParticleFx);
    m_pNormalParticleFx = nullptr;
    m_pMultiplierParticleFx = nullptr;
    ReleaseSong();
}

// The song without the session's particle effects: the playback voice stopped, the driver, graph and sung notes,
// the movie with its picture, and the audience.
void tSingEd::ReleaseSong()
{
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

// Where a pause leaves the clock, the same in both builds: the resume point and the movie's seek, and, for a
// pause without a replay, scoring off until the song runs again. Returns the clock's time on resuming.
unsigned long tSingEd::PauseTimes(bool Rewind)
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
    return r;
}

// The movie's picture, made once its stream is ready (the song is loaded then); a stream that failed to start is
// closed and reported, and the load counts as failed.
void tSingEd::TakeStreamPicture()
{
    if (IsState(m_pStream, tZQFMV::FAIL))
    {
        m_pStream->Close();
        m_pStream = nullptr;
        SongData_Report("Failed to start stream. (%s)", m_cPath);
        m_bLoadFailed = true;
        return;
    }
    if (!Hooks().pHardwarePaused() && (IsState(m_pStream, tZQFMV::READY) || IsState(m_pStream, tZQFMV::PAUSED)))
    {
        m_pBitmap = Hooks().pCreateBitmap(m_pStream->GetWidth(), m_pStream->GetHeight());
        m_bVideoOpaque = false;
        m_pStream->Pause(true);
        m_bLoaded = m_pBitmap != nullptr;
    }
}

// The end of a song's frame, the same in both builds: the count-down, the driver's frame (none while seeking), the
// pages still open rated when the song stops in this frame (it stops before its last page ends, by the party rules or the movie's
// end, and that page's last note is counted then), the graph and the pause button.
void tSingEd::EndFrame(bool Stopping)
{
    if (tSingServices::Get().pCountDown != nullptr)
        tSingServices::Get().pCountDown(m_nGameTime, m_nPauseTime);
    if (!m_bSeeking)
        m_pTivrelMgr->Update(m_nGameTime, m_Note);
    if (Stopping)
        m_pTivrelMgr->RateOpenPages(m_nGameTime, m_Note);
    m_bSeeking = false;
    m_pSongGraph->Update(m_nGameTime);
    UpdateInput();
}

// The song's end in this frame, the same in both builds: the party rules may end the song early (a decided game, a
// lost round); a song over blurs out slowly. In the mix mode a stage over makes way for the next stage's song, to a
// record's scratch, and the mix's last stage blurs out faster. True when the song stops in this frame.
bool tSingEd::UpdateSongEnd(long LastTime, bool WasExit, float ScratchVolume)
{
    tSingServices& rServices = tSingServices::Get();
    if (rServices.pPartyFrame != nullptr && rServices.pPartyFrame(m_nGameTime, LastTime, !m_bExit))
        m_bExit = true;
    if (!m_bExit)
        return false;
    const long Stage = rServices.pMixStage != nullptr ? rServices.pMixStage() : -1;
    if (Stage >= 0 && Stage < LAST_MIX_STAGE)
    {
        if (rServices.pShowNextMixSong != nullptr)
            rServices.pShowNextMixSong();
        if (tSoundManager::Exists())
            tSoundManager::PlaySound("scratch", false, false, ScratchVolume);
        m_bExit = false;
        m_bLoadMix = true;
        m_bFadeVideo = true;
    }
    else
        BlurOut(Stage >= 0 ? 0.04f : 0.007f);
    return !WasExit;
}

// The mix's change of song once the stage's picture has faded out: the next stage made current and its song loaded
// into this controller in place of the one before, then started once it is loaded. A next song that cannot be had or
// loaded ends the mix as its last stage does.
void tSingEd::SwitchMixSong()
{
    tSingServices& rServices = tSingServices::Get();
    if (!m_bMixSwitching && m_fVideoFade == 0.0f)
    {
        char Path[sizeof m_cPath] = {};
        unsigned long VideoOffset = 0, TivrelOffset = 0;
        if (rServices.pNextMixSong == nullptr || !rServices.pNextMixSong(Path, sizeof Path, VideoOffset, TivrelOffset))
        {
            m_bLoadMix = m_bFadeVideo = false;
            m_bExit = true;
            BlurOut(0.04f);
            return;
        }
        // Nothing of the stage's song may be shown once it goes; the remaining time goes on from it.
        if (rServices.pMixSongGoing != nullptr)
            rServices.pMixSongGoing();
        ReleaseSong();
        Initialise(m_eDifficulty);
        Load(Path, VideoOffset, TivrelOffset);
        m_bMixSwitching = true;
        return;
    }
    if (!m_bMixSwitching)
        return;
    if (CannotBeSung())
    {
        m_bMixSwitching = m_bLoadMix = m_bFadeVideo = false;
        m_bExit = true;
        BlurOut(0.04f);
    }
    else if (IsLoaded())
    {
        m_bMixSwitching = m_bLoadMix = m_bFadeVideo = m_bPlaying = false;
        if (rServices.pMixSongLoaded != nullptr)
            rServices.pMixSongLoaded();
    }
}
