/*
 * Backs both emulated memories with one anonymous host mapping and hands out their bounds. The
 * first bound getter or setter to run enters Arenas, whose static calls ClaimHostMemory: it reads
 * the two sizes, maps and aligns the block, then publishes the address and size that
 * OSCachedToPhysical tests. Later calls read or move the recorded bounds only. Independent of
 * this, a per-thread count tracks open OSHostMemoryScope objects.
 */
#include "Platform/OS/OSArena.h"

#include "Platform/OS/OS.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZQ_OS_ARENA_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZQ_OS_ARENA_LSAN 1
#endif
#if ZQ_OS_ARENA_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace OSArenaDetail
{
// While the size is 0, OSCachedToPhysical finds no offset below it and rejects every pointer, so
// pointers can be tested before the claim.
std::atomic<uintptr_t> s_HostLo{0};
std::atomic<uintptr_t> s_HostSize{0};
} // namespace OSArenaDetail

namespace
{
// Mapped above MEM2 so that a header read near the arena's end never leaves the mapping.
constexpr uint64_t GUARD_SIZE = 64u << 10;
// Largest total the 32-bit physical space can hold above OS_PHYSICAL_LO.
constexpr uint64_t PHYSICAL_SPACE = 0xFFFF0000ull - OS_PHYSICAL_LO;
// A heap's sizes are signed 32-bit values, so one arena stays below 2 GiB.
constexpr uint64_t ARENA_LIMIT = 0x7FF00000ull;

struct tArenas
{
    unsigned char* m_pMEM1Lo;
    unsigned char* m_pMEM1Hi;
    unsigned char* m_pMEM2Lo;
    unsigned char* m_pMEM2Hi;
};

uint64_t RoundUp(uint64_t value, uint64_t align)
{
    // The mask works only for a power-of-two align. With 1 MiB, 30,000,000 becomes 30,408,704 (29
    // MiB).
    return (value + align - 1) & ~(align - 1);
}

// A count rather than a flag, so that closing an inner scope leaves the outer one in force.
thread_local int t_HostMemoryScopes = 0;

} // namespace

OSHostMemoryScope::OSHostMemoryScope()
{
    ++t_HostMemoryScopes;
}

OSHostMemoryScope::~OSHostMemoryScope()
{
    --t_HostMemoryScopes;
}

bool OSInHostMemoryScope()
{
    return t_HostMemoryScopes > 0;
}

uint64_t OSArenaDetail::ReadSizeSetting(const char* name, uint64_t consoleSize)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0')
        return consoleSize;
    // strtoull sets errno on overflow but does not clear it on success, so a stale error would
    // reject a good value.
    errno = 0;
    char* end = nullptr;
    const unsigned long long number = std::strtoull(text, &end, 10);
    uint64_t shift = 0;
    if (end != text && (*end == 'K' || *end == 'k'))
        shift = 10, ++end;
    else if (end != text && (*end == 'M' || *end == 'm'))
        shift = 20, ++end;
    else if (end != text && (*end == 'G' || *end == 'g'))
        shift = 30, ++end;
    // Comparing against the shifted limit keeps the later shift from overflowing: for M the limit
    // is 2047, so 2047M passes and 2048M does not. The minus sign needs its own test because
    // strtoull accepts it and wraps the value.
    if (end == text || *end != '\0' || errno != 0 || text[0] == '-' || number > (ARENA_LIMIT >> shift))
    {
        OSReport("OSArena: %s=\"%s\" is not a size this host can emulate (at most 2047M); using %llu bytes\n", name,
                 text, static_cast<unsigned long long>(consoleSize));
        return consoleSize;
    }
    const uint64_t size = static_cast<uint64_t>(number) << shift;
    if (size < consoleSize)
    {
        OSReport("OSArena: %s=%s is below the console's %llu bytes; using %llu bytes\n", name, text,
                 static_cast<unsigned long long>(consoleSize), static_cast<unsigned long long>(consoleSize));
        return consoleSize;
    }
    return size;
}

namespace
{
tArenas ClaimHostMemory()
{
    uint64_t mem1 = RoundUp(OSArenaDetail::ReadSizeSetting("ZQ_MEM1_SIZE", OS_MEM1_CONSOLE_SIZE), OS_PHYSICAL_ALIGN);
    uint64_t mem2 = RoundUp(OSArenaDetail::ReadSizeSetting("ZQ_MEM2_SIZE", OS_MEM2_CONSOLE_SIZE), OS_PHYSICAL_ALIGN);
    // Each size can be valid alone and the sum still too large: 2047M twice is 4094 MiB, while
    // slightly under 4032 MiB fits above OS_PHYSICAL_LO.
    if (mem1 + mem2 + GUARD_SIZE > PHYSICAL_SPACE)
    {
        OSReport("OSArena: MEM1 (%llu) and MEM2 (%llu) together exceed the 32-bit address space; using the console's "
                 "sizes\n",
                 static_cast<unsigned long long>(mem1), static_cast<unsigned long long>(mem2));
        mem1 = OS_MEM1_CONSOLE_SIZE;
        mem2 = OS_MEM2_CONSOLE_SIZE;
    }
    const uint64_t size = mem1 + mem2 + GUARD_SIZE;

    // Over-reserve so that the start can be aligned; the slack stays reserved and unused.
    const uint64_t reserve = size + OS_PHYSICAL_ALIGN;
    // MAP_NORESERVE sets no swap aside for the block, and anonymous pages read as zero until
    // written.
    void* mapping = mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED)
        OSPanic(__FILE__, __LINE__, "OSArena: cannot claim %llu bytes of host memory for the arenas: %s",
                static_cast<unsigned long long>(reserve), std::strerror(errno));
    // Rounding up skips less than 1 MiB, which the extra OS_PHYSICAL_ALIGN in the reservation
    // covers.
    const uintptr_t lo = RoundUp(reinterpret_cast<uintptr_t>(mapping), OS_PHYSICAL_ALIGN);
#if ZQ_OS_ARENA_LSAN
    // Host-allocator blocks referenced only from engine memory are still reachable.
    __lsan_register_root_region(reinterpret_cast<void*>(lo), size);
#endif

    OSArenaDetail::s_HostLo.store(lo, std::memory_order_relaxed);
    OSArenaDetail::s_HostSize.store(size, std::memory_order_release);
    unsigned char* base = reinterpret_cast<unsigned char*>(lo);
    // MEM2 starts where MEM1 ends; the guard belongs to neither arena.
    return tArenas{base, base + mem1, base + mem1, base + mem1 + mem2};
}

tArenas& Arenas()
{
    // Initialisation of a local static runs once even when threads race here; the others wait for
    // it.
    static tArenas s_Arenas = ClaimHostMemory();
    return s_Arenas;
}
} // namespace

void* OSGetMEM1ArenaLo()
{
    return Arenas().m_pMEM1Lo;
}

void* OSGetMEM1ArenaHi()
{
    return Arenas().m_pMEM1Hi;
}

void OSSetMEM1ArenaLo(void* lo)
{
    // Moves the bound only: memory below it stays mapped and keeps its physical addresses.
    Arenas().m_pMEM1Lo = static_cast<unsigned char*>(lo);
}

void OSSetMEM1ArenaHi(void* hi)
{
    Arenas().m_pMEM1Hi = static_cast<unsigned char*>(hi);
}

void* OSGetMEM2ArenaLo()
{
    return Arenas().m_pMEM2Lo;
}

void* OSGetMEM2ArenaHi()
{
    return Arenas().m_pMEM2Hi;
}

void OSSetMEM2ArenaLo(void* lo)
{
    Arenas().m_pMEM2Lo = static_cast<unsigned char*>(lo);
}

void OSSetMEM2ArenaHi(void* hi)
{
    Arenas().m_pMEM2Hi = static_cast<unsigned char*>(hi);
}

void OSGetSavedRegion(void** start, void** end)
{
    *start = nullptr;
    *end = nullptr;
}
