/*
 * Reports flushed and stored ranges to a single replaceable listener, synchronously on the calling
 * thread.
 */
#include "Platform/OS/OSCache.h"

#include <atomic>

namespace
{
std::atomic<tOSHostCacheWriteListener> s_Listener{nullptr};

void Written(const void* start, uint32_t nBytes)
{
    // One load serves both test and call, so a concurrent removal cannot turn the pointer null in
    // between.
    if (tOSHostCacheWriteListener listener = s_Listener.load(std::memory_order_acquire))
        listener(start, nBytes);
}
} // namespace

void DCFlushRange(void* start, uint32_t nBytes)
{
    Written(start, nBytes);
}

void DCFlushRangeNoSync(void* start, uint32_t nBytes)
{
    Written(start, nBytes);
}

void DCStoreRange(void* start, uint32_t nBytes)
{
    Written(start, nBytes);
}

void DCStoreRangeNoSync(void* start, uint32_t nBytes)
{
    Written(start, nBytes);
}

// Invalidating signals no CPU write, so the listener is not told.
void DCInvalidateRange(void*, uint32_t) {}

void OSHost_SetCacheWriteListener(tOSHostCacheWriteListener listener)
{
    s_Listener.store(listener, std::memory_order_release);
}
