// The development build's frame details: the file cache is trimmed every frame so that loading always finds 5 MiB
// of the default heap free (a heap larger than 64 MiB keeps 64 MiB more), and nothing waits after the menus' update.
#include "Code/Main/Main.h"

#include "LoadingManager/LoadingManager.h"
#include "ZODov/ZODov.h"

namespace
{
constexpr long kWantedFreeMemory = 5242880;
constexpr long kLargeHeap = 67108864;
constexpr long kWantedContiguous = 2621440;
} // namespace

void tMain::TrimFileCache()
{
    long wanted = kWantedFreeMemory;
    if (static_cast<long>(tZODov::FreeMem(tZODov::NORMAL)) + tZODov::UsedMem(tZODov::NORMAL, false) > kLargeHeap)
        wanted += kLargeHeap;
    if (tLoadingManager* pManager = tLoadingManager::Get())
        pManager->FileCacheReleaseFiles(wanted, kWantedContiguous, 0);
}

void tMain::AfterMenuUpdate() {}
