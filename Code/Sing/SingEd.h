// The controller of one sung song: its load (the sung range snapped to lyric pages, the annotations read into the
// voice kit through its driver, the movie opened 4000 ms before the range), its clock, which runs from the system
// timer and is pulled back to the movie when the two drift more than 300 ms apart while the kit is pulled to the
// clock less the player's lag, the pause with its 4-second replay, and the end 500 ms before the range's end.
//
// Also the reader of a song's header file ("%s.sgv" beside the song's movie and annotations), which the song
// catalogue's verse tables are read through. The header: an optional word "SKIP", the magic "Sgv ", a version
// word, then from version 7 one word and two short strings, and from version 8 two more words; the chunks follow
// (tDanceEd::SkipChunksUntil). Words are big-endian.
#pragma once

#include "Code/VoiceKit/SongGraph.h"
#include "Code/VoiceKit/TivrelBase.h"
#include "ZQFMV/ZQFMV.h"
#if ZQ_LATER
#include "LoadingManager/LoadingManager.h"
#endif

#include <atomic>
#include <cstdint>

class tSoundCrowd;
class tZQAssetFile;
class tZQBitmap;
namespace ParticleSystem
{
class tParticleEffect;
}

class tSingEd
{
  public:
    static constexpr unsigned long SGV_MAGIC = 0x53677620; // "Sgv "
    // The newest header version this game knows; newer ones are reported and read as if known.
    static constexpr long SGV_NEWEST_VERSION = 10;
    // The count-down before the sung range, the replay of a pause, the drift left alone and the early end.
    static constexpr unsigned long LEAD_IN_MS = 4000;
    static constexpr unsigned long REWIND_MS = 4000;
    static constexpr long SYNC_MS = 300;
    static constexpr long END_EARLY_MS = 500;
#if ZQ_LATER
    // The release build's windows: the clock is pulled to the movie when it runs more than 300 ms behind it or 150
    // ms ahead; the kit is paused when it runs more than 150 ms ahead of the clock less the lag, and sought to 300
    // ms beyond it when it lags more than 300 ms. A frame of 100 ms or more is not added to the clock.
    static constexpr long VIDEO_BEHIND_MS = 300;
    static constexpr long VIDEO_AHEAD_MS = 150;
    static constexpr long KIT_AHEAD_MS = 150;
    static constexpr long KIT_BEHIND_MS = 300;
    static constexpr unsigned long FRAME_GAP_MS = 100;
    static constexpr unsigned long END_LATE_MS = 50;
#endif

    using tDifficulty = tTivrelBase::tDifficulty;

    // What the controller reaches outside itself for: the system timer, the movie kit, the movie's bitmap and the
    // actions the first menu user holds (tZQInput::tAction bits; the pause button is ACTION_WINGRIGHT). The
    // defaults are the engine's; tests put a virtual clock, movie and remote in their place.
    struct tHooks
    {
        uint32_t (*pGetTime)();
        tZQFMV::tStream* (*pOpenStream)(const char* pPath, unsigned long SeekTime, float Volume);
        tZQBitmap* (*pCreateBitmap)(long Width, long Height);
        bool (*pHardwarePaused)();
        uint32_t (*pMenuUserHeld)();
    };
    static void SetHooks(const tHooks* pHooks); // null: the engine's

    explicit tSingEd(tDifficulty Difficulty);
    virtual ~tSingEd();
    tSingEd(const tSingEd&) = delete;
    tSingEd& operator=(const tSingEd&) = delete;

    void Initialise(tDifficulty Difficulty);
    tDifficulty GetDifficulty() const { return m_eDifficulty; }
    // Prepares the song at pPath ("/songs/NAME"): false, with a report, when its annotations cannot be read or
    // the kit refuses them; the song cannot be sung then and the caller goes back to the song selection.
    // The release build queues the work on the loading manager ("LoadSing") and answers true unless the path does
    // not fit; a song that then cannot be read is reported by IsLoadFailed once IsLoadDone.
    bool Load(const char* pPath, unsigned long VideoOffset, unsigned long TivrelOffset);
    bool IsLoaded();
    bool IsLoadFailed() const { return m_bLoadFailed.load(std::memory_order_acquire); }
    // The load has ended, well or not: what it built may be used from here on.
    bool IsLoadDone() const { return m_bLoadDone.load(std::memory_order_acquire); }
    // The load has ended without a song to sing: its annotations, or its movie, could not be read.
    bool CannotBeSung() const { return IsLoadDone() && (IsLoadFailed() || m_pStream == nullptr); }
#if ZQ_LATER
    // The background load's step: runs Loading on the controller in the parameters.
    static tLMFileResult LMSing(tLMCustomLoadParams& rParams);
    // The load's work, on the loading thread.
    void Loading();
    // Replaces the driver after a microphone failed to open, and starts it again at the song's time.
    void ResetTivrel();
    void RestartSongGraph(const float* pLowestNotePos, float MaxNoteHeight, float MaxTimeWidth, float MaxScoreWidth);
    bool IsCrowdEnd() const { return m_bCrowdEnd; }
#endif
    bool IsLoadingMix() const { return m_bLoadMix; }
    // Where the frames are the program's clock (headless runs, --fast: tests and tools) the load, and the opening of
    // its movie, are waited for here: the frames then follow the song, and what each one shows does not hang on the
    // loading thread's or the movie decoder's pace. A window's frames wait for nothing.
    void FinishLoadOnFrameClock();
    void Start(tSongGraphBase::tGraphData (*&rpBars)[tSongGraphBase::NUM_BARS], const float* pBasePos, float Height,
               float Width, float ScoreWidth);
    void Update();
    // While the song plays, the pause button of the first menu user, or a microphone newly plugged in, pauses it
    // with the pause menu and the 4-second replay.
    void UpdateInput();
    void Paused(bool PauseMenu, bool Rewind);
    void Resume();
    bool IsExiting();
    bool IsMixing();
    void RenderVideo();
    static bool VideoCoverHolds(const void* pSing);
    void UpdateVideo();
    void UpdateVideoFade(float Target);
    void SeekVideo();
    void ReleaseVideo();
    bool IsVideoReleased() const { return m_pStream == nullptr; }
    void BlurOut(float Speed);
    void Release();

    static tZQAssetFile* LoadHeader(const char* pPath, long& rVersion);

    // The audience of a group-career round, made with the round's song: its size (the crowd level 0 to 3) grows
    // with the round. Outside the group career there is none and these do nothing.
    static long CrowdLevel(long GroupRound);
    tSoundCrowd* GetCrowd() const { return m_pCrowd; }
    void UpdateCrowd(float ExciteLevel, long Dir);
    void EndCrowd(long Ending);

    tTivrelBase* GetTivrelMgr() const { return m_pTivrelMgr; }
    tSongGraphBase* GetSongGraphBase() const { return m_pSongGraph; }
    tZQFMV::tStream* GetStream() const { return m_pStream; }
    unsigned long GetGameTime() const { return m_nGameTime; }
    unsigned long GetSongStart() const { return m_nIntroTime; }
    unsigned long GetSongEnd() const { return m_nSongEnd; }
    unsigned long GetSongTime() const { return m_nSongTime; }
    unsigned long GetPauseTime() const { return m_nPauseTime; }
    unsigned long GetVideoSeek() const { return m_nVideoSeek; }
    bool IsPlaying() const { return m_bPlaying; }
    void SetPlaying(bool b) { m_bPlaying = b; }
    bool IsExit() const { return m_bExit; }
#if ZQ_LATER
    // Also while another screen or the HOME menu is over the song.
    bool IsPaused() const;
#else
    bool IsPaused() const { return m_bPauseGame || m_bPauseMenu; }
#endif
    bool IsCountDown() const { return m_nGameTime < m_nPauseTime || m_nGameTime < m_nIntroTime; }
    tTivrelBase::tSungData* GetPlayerVocalData(unsigned char Player) { return &m_Note[Player & 3]; }
    void SetNewVocalPosY(unsigned char Player, float y) { m_Note[Player & 3].fNewPosY = y; }
    float GetVideoFade() const { return m_fVideoFade; }
    // The blur the song's end and the pause menu ask for, as far as it has gone (0.0 to 1.0).
    float GetBlurValue() const { return m_fBlur; }
    const char* GetPath() const { return m_cPath; }
    // The singers' particle bursts: the normal effect ("ParticleTest.xml") and the multiplier's ("ParticleChain.xml"),
    // loaded with the first song of the session and freed with it (null when a file is missing or refused).
    ParticleSystem::tParticleEffect* GetNormalParticleFx() const { return m_pNormalParticleFx; }
    ParticleSystem::tParticleEffect* GetMultiplierParticleFx() const { return m_pMultiplierParticleFx; }
    static constexpr const char* NORMAL_PARTICLE_FILE = "ParticleTest.xml";
    static constexpr const char* MULTIPLIER_PARTICLE_FILE = "ParticleChain.xml";

  private:
    unsigned long ProfileLag() const;
    void LoadParticles();
    unsigned long PauseTimes(bool Rewind);
    void TakeStreamPicture();
    void EndFrame(bool Stopping);
    bool UpdateSongEnd(long LastTime, bool WasExit, float ScratchVolume);
    void SwitchMixSong();
    // Once per pause: the movie waits at the replay's start (each opening starts a decoder) and, when asked, the
    // pause menu opens over the song.
    void SeekVideoOnce(bool OpenPauseMenu);
    void AdvanceBlur();
    void FadeVideo();
    void ReleaseSong();
    // Waits for a load still running on the loading thread, which writes into this controller.
    void WaitForLoad();
    // The song's screen is back on top: the microphones pulled out meanwhile are opened again (the release build
    // also replaces a driver whose microphone failed to open).
    void BackOnTop();

    tTivrelBase* m_pTivrelMgr;
    tSoundCrowd* m_pCrowd;
    tSongGraphBase* m_pSongGraph;
    tZQFMV::tStream* m_pStream;
    tZQBitmap* m_pBitmap;
    bool m_bVideoOpaque = false; // the movie's bitmap holds a frame with no translucent texel
    bool m_bCoverNoted = false;  // the menus were told the movie covers the frame (they hold on to this controller)
    ParticleSystem::tParticleEffect* m_pNormalParticleFx;
    ParticleSystem::tParticleEffect* m_pMultiplierParticleFx;
    tTivrelBase::tSungData m_Note[4];
    bool m_bSeeking;
    long m_nSeekTime;
    float m_fVideoFade;
    unsigned long m_nVideoOffset;
    unsigned long m_nTivrelOffset;
    unsigned long m_nSongTime;
    unsigned long m_nIntroTime;
    unsigned long m_nGameTime;
    unsigned long m_nFrameTime;
    unsigned long m_nPauseTime;
    unsigned long m_nVideoSeek;
    unsigned long m_nSongEnd;
    long m_nLastTime;
    tDifficulty m_eDifficulty;
    char m_cPath[255];
    bool m_bExit, m_bLoaded, m_bPlaying, m_bPauseMenu, m_bOtherScreen, m_bPauseGame, m_bRewind, m_bLoadMix,
        m_bFadeVideo;
#if ZQ_LATER
    // The end-of-song crowd sound was asked for (once in the controller's life, across the songs of a mix).
    bool m_bCrowdEnd = false;
#endif
    // The mix's next song is being loaded in place of the one before.
    bool m_bMixSwitching = false;
    // Written by the load (the loading thread in the release build), read on the main thread.
    std::atomic<bool> m_bLoadFailed{false};
    std::atomic<bool> m_bLoadDone{false};
#if ZQ_LATER
    bool m_bLoadQueued = false; // a load was queued on the loading manager (main thread only)
#endif
    // The game time the clock keeps while the song is suspended, and the time stamp of the video fade.
    unsigned long m_nPrevTime;
    unsigned long m_nFadeFrame;
    float m_fBlur;
    float m_fBlurSpeed;
    bool m_bPauseSought;
};
