// The release build's frame details: the file cache is trimmed every frame to the same fixed margin, 5 MiB free
// with a block of 2.5 MiB, whatever the heap's size; and the main thread sleeps 2 ms after the menus' update, which
// leaves the loading and audio threads room on a busy frame.
#include "Code/Main/Main.h"

#include "LoadingManager/LoadingManager.h"
#include "ZQThread/ZQThread.h"

namespace
{
constexpr long kWantedFreeMemory = 5242880;
constexpr long kWantedContiguous = 2621440;
constexpr unsigned long kSleepMs = 2;
} // namespace

void tMain::TrimFileCache()
{
    if (tLoadingManager* pManager = tLoadingManager::Get())
        pManager->FileCacheReleaseFiles(kWantedFreeMemory, kWantedContiguous, 0);
}

void tMain::AfterMenuUpdate()
{
    tZQThread::Sleep(kSleepMs);
}
