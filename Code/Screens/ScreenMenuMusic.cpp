#include "Code/Screens/ScreenMenuMusic.h"

#include "Code/Audio/MusicManager.h"
#include "Code/Audio/SoundManager.h"
#include "Code/Main/Main.h"
#include "Code/Main/Songs.h"
#include "Code/Screens/ScreenSelectSong.h"
#include "ZQCallback/ZQCallback.h"

namespace
{
tMusicManager* s_pTestManager = nullptr;

class tCatalogueList : public tMusicSongList
{
  public:
    bool GetSong(unsigned long nSongNum, const char** ppIDName, long* pLengthSeconds) const override
    {
        const tSongs* pSongs = tMain::Get().GetSongs();
        if (pSongs == nullptr || nSongNum >= static_cast<unsigned long>(pSongs->GetNumSongs()))
            return false;
        const tSong* pSong = pSongs->GetSong(static_cast<long>(nSongNum));
        if (pSong == nullptr)
            return false;
        *ppIDName = pSong->GetIDName();
        *pLengthSeconds = pSong->GetLength();
        return true;
    }
    long GetShuffleNumber() const override { return tScreenSelectSong::GetShuffleNumber(); }
};

const tCatalogueList s_Catalogue;

// The menu music's stream runs a sound thread of its own, which must not outlive the frames: the shutdown waits
// (a frame at a time, a few seconds at most) until the music has faded out and its stream is closed. Then the
// worker that opens the streams ends too, before the movie kit it opens them with goes: left running, it could
// open one in the instant the kit shuts down.
constexpr long kMaxShutdownFrames = 180;
long s_ShutdownFrames = 0;

long ShutdownCallback(void* pData, void*)
{
    tMusicManager* pMusic = ScreenMenuMusic_Get();
    if (pData != nullptr || pMusic == nullptr)
        return 0;
    if (!pMusic->IsEnded() && s_ShutdownFrames < kMaxShutdownFrames)
    {
        ++s_ShutdownFrames;
        pMusic->Stop(1.0f);
        return 1;
    }
    tMusicManager::EndThread();
    return 0;
}
} // namespace

tMusicManager* ScreenMenuMusic_Get()
{
    if (s_pTestManager != nullptr)
        return s_pTestManager;
    return tSoundManager::Exists() ? tMusicManager::Get() : nullptr;
}

void ScreenMenuMusic_SetForTests(tMusicManager* pManager)
{
    s_pTestManager = pManager;
}

void ScreenMenuMusic_UseCatalogue()
{
    tMusicManager::SetSongList(&s_Catalogue);
    static bool s_bRegistered = false;
    if (!s_bRegistered)
        s_bRegistered = g_ZQCB_Shutdown.AddFn(ShutdownCallback, nullptr);
}
