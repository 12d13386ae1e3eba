// The menu music: a song of the catalogue streamed from its music-video file ("/songs/<ID name>") as a movie stream
// with sound only, from a start fraction to an end fraction of the song, fading in and out, optionally looping.
// Screens ask it to play a song, to go on with new settings, or to stop.
//
// Opening a stream can take long, so the worker thread "MusicMgr songs" opens it, while the main thread's poll
// (from the sound manager's) drives the volume, the end and the loop. The two share the stream and the load request
// under the mutex "tMusicManagerSongsLoad": the worker waits for it and holds it while it opens a stream; the main
// thread only tries it and skips its work for the frame when it is held, so it never waits for an open. The path and
// start of a load are handed to the worker with the request, so a Play during an open changes nothing the worker
// reads.
//
// What the manager knows of the catalogue comes through tMusicSongList (SetSongList).
//
// Two managers exist: the sound manager's (tSoundManager::GetMusicManager) and the one Get makes; only the second
// has the worker and plays songs. They share the mutex, the worker and the flags below.
#pragma once

#include "ZQFMV/ZQFMV.h"

#include <atomic>
#include <cstdint>

class tSoundEntity;
class tZQThread;
class tZQMutex;

// What the music manager needs of the song catalogue and of the song list.
class tMusicSongList
{
  public:
    virtual ~tMusicSongList() = default;
    // The song's ID name (the file its music comes from) and its length in seconds; false when there is no such
    // song.
    virtual bool GetSong(unsigned long nSongNum, const char** ppIDName, long* pLengthSeconds) const = 0;
    // The song number standing for the song list's shuffle entry; -1 when there is none.
    virtual long GetShuffleNumber() const = 0;
};

class tMusicManager
{
  public:
    enum tMusic : int32_t
    {
        tMusic_NONE = 0,
        tMusic_TITLE = 1,
        tMusic_GAME = 2,
    };
    // What m_nEndSong says.
    enum : uint8_t
    {
        END_PLAYING = 0,
        END_STOP_REQUESTED = 1,
        END_POSITION_REACHED = 2,
    };
    // "/songs/" and an ID name of at most this many characters fit the path.
    static constexpr int32_t PATH_SIZE = 32;
    // The worker's sleep between its looks at the load request.
    static constexpr long WORKER_SLEEP_MS = 100;

    // With the worker only for the manager Get makes.
    explicit tMusicManager(bool bWithWorker = false);
    ~tMusicManager();
    tMusicManager(const tMusicManager&) = delete;
    tMusicManager& operator=(const tMusicManager&) = delete;

    // The manager the screens use, made (with its worker) on the first call.
    static tMusicManager* Get();
    // The catalogue the songs come from (null: none, nothing plays). Kept, not copied.
    static void SetSongList(const tMusicSongList* pSongs) { s_pSongs = pSongs; }
    // Ends the worker and waits for it.
    static void EndThread();
    // Whether the worker runs (it is made with the manager Get makes and ended by EndThread).
    static bool HasWorker() { return m_pThread != nullptr; }

    // fStart and fDuration are fractions of the song: it plays from fStart of its length to fDuration of the way
    // from there to its end. Volume, fades and fStart are kept to 0-1, fDuration to 0-0.99; the fades are volume
    // steps per frame. A song already playing, or the shuffle entry, changes nothing; another song fades the
    // current one out first. A song whose path does not fit is refused (reported).
    void Play(unsigned long nSongNum, bool bLoop, float fVolume, float fFadeIn, float fFadeOut, float fStart,
              float fDuration);
    // New settings for the current song, without restarting it.
    void Continue(bool bLoop, float fVolume, float fFadeIn, float fFadeOut, float fStart, float fDuration);
    // Fades out (at the stored speed, or the given one, kept to 0-1) and ends; no loop, no new song.
    void Stop();
    void Stop(float fFadeOut);
    // True when no stream is open or it has finished (false while a load is pending or the worker holds the lock).
    bool IsEnded();
    // True unless a music sound entity is still fading out.
    bool HasStopped();
    long GetCurrentSongNum() const { return m_nSongNum; }
    // The title and game music have no body: nothing happens.
    void SwitchMusic(tMusic Music);
    // Once a frame from the sound manager's poll.
    void PollBackgroundSongs();

    // What the poll and the tests look at.
    const char* GetBackgroundSong() const { return m_cBackgroundSong; }
    float GetStartPos() const { return m_fStartPos; }
    float GetEndPos() const { return m_fDuration; }
    float GetVolume() const { return m_fVolume; }
    float GetFadeInSpeed() const { return m_fFadeInSpeed; }
    float GetFadeOutSpeed() const { return m_fFadeOutSpeed; }
    bool GetLoop() const { return m_bLoop; }
    uint8_t GetEndState() const { return m_nEndSong; }
    bool IsNewSongWanted() const { return m_bPlayNewSong; }
    tZQFMV::tStream* GetStream() const { return m_pStream.load(); }
    static float GetCurrentVolume() { return fCurrentVolume; }
    static bool IsPlayingSong() { return bPlayingSong.load(); }
    static bool IsLoadPending() { return bLoadSong.load(); }

  private:
    static void MusicSongThreadFn(void* pData);
    // Stops and closes the stream; the worker goes back to waiting for a load. Under the load mutex.
    void EndSong();
    // Clamps the settings and works out the start and end positions in ms for the current song.
    void SetPositions(float fVolume, float fFadeIn, float fFadeOut, float fStart, float fDuration);
    static tZQMutex& LoadMutex();

    tSoundEntity* m_pStoppingEntity; // a music sound fading out: none, while the title and game music have no body
    std::atomic<tZQFMV::tStream*> m_pStream; // written by the worker under the load mutex
    char m_cBackgroundSong[PATH_SIZE];
    bool m_bPlayNewSong;
    bool m_bLoop;
    uint8_t m_nEndSong;
    long m_nSongNum;
    float m_fStartPos;
    float m_fDuration;
    float m_fVolume;
    float m_fFadeInSpeed;
    float m_fFadeOutSpeed;
    // The load handed to the worker: written by the poll while no load is pending, read by the worker while one is.
    char m_cLoadPath[PATH_SIZE];
    unsigned long m_LoadStartMs;
    bool m_bWorker; // this manager's worker is the thread below

    static tZQThread* m_pThread;
    static std::atomic<bool> bEndThread;
    static std::atomic<bool> bLoadSong;
    static std::atomic<bool> bPlayingSong;
    static float fCurrentVolume; // main thread only
    static const tMusicSongList* s_pSongs;
};
