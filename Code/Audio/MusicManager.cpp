/*
 * Plays one background song at a time by passing a request along in steps. Play only records the
 * wanted song and its settings; PollBackgroundSongs turns that into a load request once no stream
 * is open, the worker opens the file, and later polls start it, fade it and close it. EndSong
 * closes the stream and releases the worker to look for the next request. A change of song
 * therefore takes several polls, and nothing is opened or closed inside Play or Stop.
 */
#include "Code/Audio/MusicManager.h"

#include "Code/Audio/SoundEntity.h"
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQThread/ZQThread.h"

#include <cstdio>
#include <cstring>

tZQThread* tMusicManager::m_pThread = nullptr;
std::atomic<bool> tMusicManager::bEndThread{false};
// Set by the poll once the path and start are written, cleared by the worker once the stream is
// stored.
std::atomic<bool> tMusicManager::bLoadSong{false};
// True while a stream is open; it keeps the worker in its inner sleep loop, away from the mutex.
std::atomic<bool> tMusicManager::bPlayingSong{false};
// The volume being heard now, moved one step per poll towards m_fVolume or down to 0.
float tMusicManager::fCurrentVolume = 0.0f;
const tMusicSongList* tMusicManager::s_pSongs = nullptr;

namespace
{
constexpr uint32_t kWorkerStack = 0x10000;

// Holds the load mutex for a scope when it was free, without waiting.
class tTryLock
{
  public:
    // The result of the try is kept, so the destructor unlocks only a mutex that this object took.
    explicit tTryLock(tZQMutex& rMutex) : m_rMutex(rMutex), m_bHeld(rMutex.Lock(tZQMutex::WAIT_NONE)) {}
    ~tTryLock()
    {
        if (m_bHeld)
            m_rMutex.Unlock();
    }
    tTryLock(const tTryLock&) = delete;
    tTryLock& operator=(const tTryLock&) = delete;
    bool Held() const { return m_bHeld; }

  private:
    tZQMutex& m_rMutex;
    bool m_bHeld;
};

// The song's path "/songs/<ID name>" in Path; false (reported) when the name is missing or the path would not fit:
// a cut name could be another song's file.
bool MakeSongPath(const char* pIDName, char (&Path)[tMusicManager::PATH_SIZE])
{
    if (pIDName == nullptr || pIDName[0] == 0)
        return false;
    const int n = std::snprintf(Path, sizeof Path, "/songs/%s", pIDName);
    // snprintf returns the length the whole text needs, so a cut shows as n of 32 or more: a
    // 24-character name gives 7 + 24 = 31 and fits with its terminator, 25 gives 32 and is
    // refused.
    if (n < 0 || static_cast<size_t>(n) >= sizeof Path)
    {
        ZQASSERTF(false, ("3@;The song name \"%.64s\" is too long for a music path (at most %d characters)", pIDName,
                          static_cast<int>(sizeof Path) - 8));
        Path[0] = 0;
        return false;
    }
    return true;
}
} // namespace

tZQMutex& tMusicManager::LoadMutex()
{
    // Lives as long as the program: the worker may hold it until the moment it ends.
    static tZQMutex s_Mutex("tMusicManagerSongsLoad");
    return s_Mutex;
}

tMusicManager::tMusicManager(bool bWithWorker)
    : m_pStoppingEntity(nullptr), m_pStream(nullptr), m_cBackgroundSong{}, m_bPlayNewSong(false), m_bLoop(false),
      m_nEndSong(END_PLAYING), m_nSongNum(-1), m_fStartPos(0.0f), m_fDuration(0.0f), m_fVolume(0.0f),
      m_fFadeInSpeed(0.0f), m_fFadeOutSpeed(0.0f), m_cLoadPath{}, m_LoadStartMs(0), m_bWorker(bWithWorker)
{
    // Only the manager Get makes has the worker; the sound manager's (made with the program's static objects)
    // plays nothing.
    if (!m_bWorker)
        return;
    EndThread();
    // EndThread leaves this flag true, and a new worker that saw it so would leave its loop at
    // once.
    bEndThread = false;
    m_pThread = tZQThread::Create(MusicSongThreadFn, this, kWorkerStack, "MusicMgr songs");
    if (m_pThread != nullptr)
        m_pThread->SetPriority(tZQThread::PRIORITY_LOW);
}

tMusicManager::~tMusicManager()
{
    if (m_bWorker)
        EndThread();
}

tMusicManager* tMusicManager::Get()
{
    static tMusicManager s_Manager(true);
    return &s_Manager;
}

void tMusicManager::EndThread()
{
    // The worker is told to end and waited for before anything it uses goes.
    bEndThread = true;
    if (m_pThread != nullptr)
    {
        m_pThread->Release();
        // Lets a later call skip the release, and makes HasWorker answer false.
        m_pThread = nullptr;
    }
}

void tMusicManager::MusicSongThreadFn(void* pData)
{
    auto* pThis = static_cast<tMusicManager*>(pData);
    while (!bEndThread)
    {
        LoadMutex().Lock(tZQMutex::WAIT_INFINITE);
        if (bLoadSong)
        {
            // Opened with the mutex held, so the poll's try fails for as long as this takes and
            // the path and start cannot change meanwhile.
            tZQFMV::tStream* pStream =
                tZQFMV::OpenStream(pThis->m_cLoadPath, tZQFMV::NORMAL, true, pThis->m_LoadStartMs, 0.0f);
            pThis->m_pStream = pStream;
            bLoadSong = false;
            // Without a stream there is nothing to wait for: the next request must find the worker looking.
            bPlayingSong = pStream != nullptr;
        }
        // Given up before sleeping, so that the main thread's try can succeed between two looks.
        LoadMutex().Unlock();
        tZQThread::Sleep(WORKER_SLEEP_MS);
        // Waits here until EndSong clears the flag; a request made after that is seen at the next
        // look.
        while (bPlayingSong && !bEndThread)
            tZQThread::Sleep(WORKER_SLEEP_MS);
    }
}

// The song is looked up by m_nSongNum. If that fails, the new volume and fades stay but the old
// positions are kept.
void tMusicManager::SetPositions(float fVolume, float fFadeIn, float fFadeOut, float fStart, float fDuration)
{
    m_fVolume = ZQAlgebra_MinMax(fVolume, 0.0f, 1.0f);
    m_fFadeInSpeed = ZQAlgebra_MinMax(fFadeIn, 0.0f, 1.0f);
    m_fFadeOutSpeed = ZQAlgebra_MinMax(fFadeOut, 0.0f, 1.0f);
    fStart = ZQAlgebra_MinMax(fStart, 0.0f, 1.0f);
    // Staying below 1 puts the end position short of the song's length, so the fade-out can begin
    // before the stream runs out.
    fDuration = ZQAlgebra_MinMax(fDuration, 0.0f, 0.99f);
    const char* pIDName = nullptr;
    long lengthSeconds = 0;
    if (m_nSongNum < 0 || s_pSongs == nullptr ||
        !s_pSongs->GetSong(static_cast<unsigned long>(m_nSongNum), &pIDName, &lengthSeconds))
        return;
    const float length = static_cast<float>(lengthSeconds) * 1000.0f;
    m_fStartPos = fStart * length;
    // Despite its name this is an end position in ms, not a length: a 200 s song with start 0.25
    // and duration 0.5 starts at 50000 and ends at 50000 + 150000 * 0.5 = 125000.
    m_fDuration = m_fStartPos + (length - m_fStartPos) * fDuration;
}

void tMusicManager::Play(unsigned long nSongNum, bool bLoop, float fVolume, float fFadeIn, float fFadeOut, float fStart,
                         float fDuration)
{
    const long shuffle = s_pSongs != nullptr ? s_pSongs->GetShuffleNumber() : -1;
    const bool bShuffle = shuffle >= 0 && nSongNum == static_cast<unsigned long>(shuffle);
    const bool bStreamOpen = m_pStream.load() != nullptr;
    // With no stream open the same song goes on from here, so a song that has ended can be asked
    // for again.
    if (bStreamOpen && (static_cast<long>(nSongNum) == m_nSongNum || bShuffle))
        return;
    char path[PATH_SIZE] = {};
    if (!bShuffle)
    {
        const char* pIDName = nullptr;
        long lengthSeconds = 0;
        if (s_pSongs == nullptr || !s_pSongs->GetSong(nSongNum, &pIDName, &lengthSeconds))
        {
            ZQASSERTF(false, ("3^;No song %lu to play as music", nSongNum));
            return;
        }
        if (!MakeSongPath(pIDName, path))
            return;
    }
    // Another song's file, or nothing open: the new one is opened once the current one has faded out. The whole
    // path is compared: one song's name may begin another's. The shuffle entry has no file of its own and opens
    // nothing.
    if (!bShuffle && (!bStreamOpen || std::strcmp(m_cLoadPath, path) != 0))
        m_bPlayNewSong = true;
    // Takes back an earlier stop. If another song is wanted, the poll asks for the stop again
    // itself while the old one plays.
    m_nEndSong = END_PLAYING;
    m_bLoop = bLoop;
    if (bShuffle)
        return;
    // Must be set before SetPositions, which takes the song's length from this number.
    m_nSongNum = static_cast<long>(nSongNum);
    SetPositions(fVolume, fFadeIn, fFadeOut, fStart, fDuration);
    // Only the wanted path changes here; the poll copies it to m_cLoadPath when it makes the
    // request.
    std::memcpy(m_cBackgroundSong, path, sizeof m_cBackgroundSong);
}

void tMusicManager::Continue(bool bLoop, float fVolume, float fFadeIn, float fFadeOut, float fStart, float fDuration)
{
    // A song that is stopping stays unlooped; otherwise reaching its end during the fade would
    // start it again.
    if (m_nEndSong != END_STOP_REQUESTED)
        m_bLoop = bLoop;
    SetPositions(fVolume, fFadeIn, fFadeOut, fStart, fDuration);
}

void tMusicManager::Stop(float fFadeOut)
{
    m_fFadeOutSpeed = ZQAlgebra_MinMax(fFadeOut, 0.0f, 1.0f);
    Stop();
}

// Only marks the end: the stream plays on until the poll has faded it to 0 and closed it.
void tMusicManager::Stop()
{
    m_nEndSong = END_STOP_REQUESTED;
    // Cleared because a stream that finishes by itself during the fade is restarted on this flag
    // alone.
    m_bLoop = false;
    m_bPlayNewSong = false;
}

bool tMusicManager::IsEnded()
{
    tTryLock lock(LoadMutex());
    if (!lock.Held() || bLoadSong)
        return false;
    tZQFMV::tStream* pStream = m_pStream.load();
    return pStream == nullptr || pStream->GetState() == tZQFMV::FINISHED;
}

bool tMusicManager::HasStopped()
{
    if (m_pStoppingEntity == nullptr)
        return true;
    tZQSnd_Handle* pHandle = m_pStoppingEntity->GetHandle();
    // An entity without a handle counts as ended. Once ended it is reset here, so this query also
    // gives the sound back.
    if (pHandle != nullptr && pHandle->GetState() != tZQSnd::FINISHED && pHandle->GetState() != tZQSnd::INTERRUPTED)
        return false;
    m_pStoppingEntity->Reset();
    m_pStoppingEntity = nullptr;
    return true;
}

void tMusicManager::SwitchMusic(tMusic)
{
}

void tMusicManager::EndSong()
{
    // Taking the pointer out and storing null is one step, so a closed stream is not left in
    // m_pStream. Without a stream only the flag is cleared.
    if (tZQFMV::tStream* pStream = m_pStream.exchange(nullptr))
    {
        pStream->Stop();
        pStream->Close();
    }
    bPlayingSong = false;
}

void tMusicManager::PollBackgroundSongs()
{
    // The mutex stays held to the end of the poll, so the worker cannot act on a request before it
    // is complete.
    tTryLock lock(LoadMutex());
    if (!lock.Held() || bLoadSong)
        return;
    tZQFMV::tStream* pStream = m_pStream.load();
    if (pStream == nullptr)
    {
        if (m_bPlayNewSong)
        {
            std::memcpy(m_cLoadPath, m_cBackgroundSong, sizeof m_cLoadPath);
            m_LoadStartMs = static_cast<unsigned long>(m_fStartPos);
            bLoadSong = true;
            m_bPlayNewSong = false;
            // Forgets the stop that ended the previous song; otherwise the new one would begin to
            // fade out as soon as it played.
            m_nEndSong = END_PLAYING;
        }
        return;
    }
    switch (pStream->GetState())
    {
    case tZQFMV::BUFFERING:
        // A song replaced while still buffering has not been heard yet, so it is closed without a
        // fade.
        if (m_bPlayNewSong)
            EndSong();
        break;
    case tZQFMV::READY:
    case tZQFMV::PAUSED:
        if (!CRI_HardwarePaused())
        {
            // Playback begins silent and the PLAYING case raises the volume. A stream that was
            // paused midway fades in from 0 again too.
            fCurrentVolume = 0.0f;
            pStream->SetVolume(0.0f);
            pStream->Pause(false);
        }
        break;
    case tZQFMV::PLAYING:
    {
        pStream->GetNextFrame();
        pStream->SetVolume(fCurrentVolume);
        // Turns the wish for another song into a fade-out of this one; m_bPlayNewSong stays set,
        // so the new song is requested after the close.
        if (m_bPlayNewSong)
            m_nEndSong = END_STOP_REQUESTED;
        // An end position of 0 means none is set, and the song plays until its stream finishes.
        if (m_fDuration > 0.0f && static_cast<float>(pStream->GetTime()) >= m_fDuration)
            m_nEndSong = END_POSITION_REACHED;
        if (m_nEndSong == END_PLAYING)
        {
            // Min keeps the last step from overshooting: a target of 0.5 with steps of 0.2 gives
            // 0.2, 0.4, 0.5.
            if (fCurrentVolume < m_fVolume)
                fCurrentVolume = ZQAlgebra_Min(fCurrentVolume + m_fFadeInSpeed, m_fVolume);
            break;
        }
        if (fCurrentVolume > 0.0f)
            fCurrentVolume = ZQAlgebra_Max(fCurrentVolume - m_fFadeOutSpeed, 0.0f);
        // Closed in the same poll that reaches 0. A song stopped before it was audible is already
        // at 0 and closes at once.
        if (fCurrentVolume <= 0.0f)
        {
            // Only a song that reached its end position repeats, not one that was stopped.
            const bool bAgain = m_nEndSong == END_POSITION_REACHED && m_bLoop;
            EndSong();
            // Looping does not rewind: the next poll requests the file again, from m_fStartPos.
            if (bAgain)
                m_bPlayNewSong = true;
        }
        break;
    }
    case tZQFMV::FINISHED:
        EndSong();
        if (m_bLoop)
            m_bPlayNewSong = true;
        break;
    // Not looped, so a file that fails is not reopened over and over; a different song already
    // wanted is still loaded by the next poll.
    case tZQFMV::FAIL:
        EndSong();
        break;
    default:
        break;
    }
}
