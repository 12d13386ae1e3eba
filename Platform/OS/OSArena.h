// The console's two memory arenas (MEM1 and MEM2), emulated by one block of host memory claimed at start-up.
//
// The console kept addresses in 32-bit words; the engine's heap headers still do. On this host an address inside the
// arenas is named by its "physical address": a 32-bit offset into the emulated memory, of which MEM1 and MEM2 are two
// ranges. OSCachedToPhysical and OSPhysicalToCached convert between host pointers and these words; a pointer outside
// the emulated memory has no physical address (OS_PHYSICAL_INVALID), which no range check accepts.
//
// The arena sizes are settings: the environment variables ZQ_MEM1_SIZE and ZQ_MEM2_SIZE (bytes, or with a K, M or G
// suffix). The console's sizes (24 MiB and 64 MiB) are the defaults and the smallest sizes accepted.
#pragma once

#include <atomic>
#include <cstdint>

// The console's arena sizes: defaults and lower bounds of the settings.
constexpr uint32_t OS_MEM1_CONSOLE_SIZE = 24u << 20;
constexpr uint32_t OS_MEM2_CONSOLE_SIZE = 64u << 20;
// The lowest physical address of the emulated memory. Everything below it is unmapped, so a word of 0 is never a
// valid address, and every address lies above the 60 MiB that the heap's memory banks can ask for.
constexpr uint32_t OS_PHYSICAL_LO = 64u << 20;
// Host pointers and physical addresses agree in their low bits up to this alignment.
constexpr uint32_t OS_PHYSICAL_ALIGN = 1u << 20;
constexpr uint32_t OS_PHYSICAL_INVALID = 0xFFFFFFFFu;

// Arena bounds. The first call of any of these claims the host memory (reading the settings).
void* OSGetMEM1ArenaLo();
void* OSGetMEM1ArenaHi();
void OSSetMEM1ArenaLo(void* lo);
void OSSetMEM1ArenaHi(void* hi);
void* OSGetMEM2ArenaLo();
void* OSGetMEM2ArenaHi();
void OSSetMEM2ArenaLo(void* lo);
void OSSetMEM2ArenaHi(void* hi);

// The area the console preserves across a reset. Nothing survives a restart of a host process, so the region is
// empty: both bounds are null.
void OSGetSavedRegion(void** start, void** end);

namespace OSArenaDetail
{
// Reads a size setting from the environment: bytes, or a number with a K, M or G suffix. Unset gives the console's
// size; a malformed value, one below the console's size or one above 2047 MiB is reported and gives the console's.
uint64_t ReadSizeSetting(const char* name, uint64_t consoleSize);

// Host address of the first byte of emulated memory and the mapped size; 0 until the memory is claimed. Whichever
// thread first asks for an arena claims the memory while others may already test pointers (a release of a host
// block asks whether it lies in the arenas): the size is published after the address, and read before it.
extern std::atomic<uintptr_t> s_HostLo;
extern std::atomic<uintptr_t> s_HostSize;
} // namespace OSArenaDetail

// The host's devices keep their memory outside the arenas, as the console's devices kept theirs outside its memory (a
// virtual microphone's recording, for one): while a thread holds a scope, the programs' plain new claims from the
// host allocator rather than the engine's heap. Scopes nest; each belongs to the thread that opened it.
class OSHostMemoryScope
{
  public:
    OSHostMemoryScope();
    ~OSHostMemoryScope();
    OSHostMemoryScope(const OSHostMemoryScope&) = delete;
    OSHostMemoryScope& operator=(const OSHostMemoryScope&) = delete;
};
// Whether the calling thread holds a scope.
bool OSInHostMemoryScope();

// The 32-bit physical address of a host pointer into the arenas (or the small guard area above MEM2), or
// OS_PHYSICAL_INVALID for any other pointer (null included).
inline uint32_t OSCachedToPhysical(const void* p)
{
    const uintptr_t size = OSArenaDetail::s_HostSize.load(std::memory_order_acquire);
    const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - OSArenaDetail::s_HostLo.load(std::memory_order_relaxed);
    return offset < size ? static_cast<uint32_t>(offset) + OS_PHYSICAL_LO : OS_PHYSICAL_INVALID;
}

// The host pointer of a physical address returned by OSCachedToPhysical.
inline void* OSPhysicalToCached(uint32_t physical)
{
    return reinterpret_cast<void*>(OSArenaDetail::s_HostLo.load(std::memory_order_relaxed) +
                                   (physical - OS_PHYSICAL_LO));
}
