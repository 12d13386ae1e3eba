// The processor's data-cache calls. The host has no cache to manage, but a flush or store is the console's
// signal that the CPU has written memory another unit (the graphics processor) is about to read, so the host
// passes those ranges to a listener: the graphics layer drops textures uploaded from them.
#pragma once

#include <cstdint>

void DCFlushRange(void* start, uint32_t nBytes);
void DCFlushRangeNoSync(void* start, uint32_t nBytes);
void DCStoreRange(void* start, uint32_t nBytes);
void DCStoreRangeNoSync(void* start, uint32_t nBytes);
void DCInvalidateRange(void* start, uint32_t nBytes);

// Called for every flushed or stored range, on the thread that flushed it. Null removes the listener.
using tOSHostCacheWriteListener = void (*)(const void* start, uint32_t nBytes);
void OSHost_SetCacheWriteListener(tOSHostCacheWriteListener listener);
