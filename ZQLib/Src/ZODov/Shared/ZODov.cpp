// The memory interface: heap selection by claim flags and the thread's current heap, and the byte utilities.
#include "ZODov/ZODov.h"

#include "ZODov/ZODovHeap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQThread/ZQThread.h"

#include <linux/futex.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

tZODov_Heap* tZODov::m_pGlobalHeap_DoNotUseInCode = nullptr;

// The thread's current heap number and the heap number of its last heap selection; both start at 0. They are
// registered with the thread-variable list by static initialisation, before any engine thread starts; a claim made
// before that reads the zero-filled main-thread value, which is the same 0. Both live in one thread variable: a claim
// reads the first and writes the second, and finding the thread's value costs more than using it.
namespace
{
struct tHeapNumbers
{
    int32_t m_HeapNum;
    int32_t m_HeapNumberLastUsed;
};
tZQThreadVar<tHeapNumbers> s_HeapNumbers(tHeapNumbers{0, 0});

// The main thread and every thread the engine did not create share one value of each, which those threads read and
// write at the same time: every access is atomic (relaxed; each number stands alone).
struct tHeapNumber
{
    std::atomic_ref<int32_t> m_Value;

    int32_t Load() const { return m_Value.load(std::memory_order_relaxed); }
    void Store(int32_t value) { m_Value.store(value, std::memory_order_relaxed); }
};

tHeapNumber HeapNumber(int32_t& number)
{
    return tHeapNumber{std::atomic_ref<int32_t>(number)};
}

tHeapNumbers& HeapNumbers()
{
    return s_HeapNumbers;
}

// A recursive mutex: one for every heap, taken once by every claim and release, and one for the small-block pools. A
// heap operation holds it for well under a microsecond, so a thread that finds it taken spins, reading the word without
// writing it, for several operations' time before it sleeps in the kernel (with four threads claiming at once, a
// shorter spin put most waits to sleep, and the wake-ups cost more than the operations); most waits end without a
// system call. State 0 is free,
// 1 held, 2 held with sleepers: the release of a state-2 mutex wakes exactly one of them. The woken thread marks the
// mutex 2 again when it has to sleep anew or takes it, so there is one wake in flight at a time, not one per release
// while threads sleep (a separate count of sleepers, tried, woke one on every release and was several times slower with
// four threads). A release does not hand the mutex to a chosen thread: whoever takes it first has it, so a thread that
// claims and releases in a loop keeps the heap's data in its cache instead of passing every line of it from core to
// core.
//
// While the process has a single thread, nothing can contend for it, and it is taken and released with plain stores,
// as the C library does for its own locks; the first thread the process starts ends that for good, and from then on
// every lock and release is atomic (a release after the change still sees the state a plain store left).
//
// The development build's reports raised while the mutex is held are raised once it is let go (ZQDebug_HoldReports):
// a report from a thread other than the main one waits for the main thread's next frame, and the main thread's next
// claim would wait for this mutex.
//
// It is constant-initialised, so claims made by static constructors (before any constructor of this file has run)
// already lock it, and it is never destroyed. A host mutex rather than the OS layer's: that one routes every lock
// through one kernel lock and a condition variable. It has a cache line of its own, so that threads spinning on it
// do not slow the holder's writes to the data beside it.
class alignas(64) tHeapMutex
{
  public:
    constexpr tHeapMutex() = default;

    void Lock()
    {
        const void* self = ThreadTag();
        if (m_Owner.load(std::memory_order_relaxed) == self)
        {
            ++m_Depth;
            return;
        }
        uint32_t expected = 0;
        if (__libc_single_threaded)
            m_State.store(1, std::memory_order_relaxed);
        else if (!m_State.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed))
            Wait();
        m_Owner.store(self, std::memory_order_relaxed);
        m_Depth = 1;
#if ZQ_DEVTOOLS
        ZQDebug_HoldReports();
#endif
    }

    void Unlock()
    {
        if (--m_Depth != 0)
            return;
        m_Owner.store(nullptr, std::memory_order_relaxed);
        if (__libc_single_threaded)
            m_State.store(0, std::memory_order_relaxed);
        else if (m_State.exchange(0, std::memory_order_release) == 2)
            Futex(FUTEX_WAKE_PRIVATE, 1);
#if ZQ_DEVTOOLS
        ZQDebug_ReleaseReports();
#endif
    }

  private:
    static constexpr int SPINS = 2000;

    // A word unique to the calling thread while it runs.
    static const void* ThreadTag()
    {
        static thread_local char t_Tag;
        return &t_Tag;
    }

    static void Pause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    void Futex(int operation, uint32_t value)
    {
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_State), operation, value, nullptr, nullptr, 0);
    }

    void Wait()
    {
        for (int spin = 0; spin < SPINS; ++spin)
        {
            uint32_t state = m_State.load(std::memory_order_relaxed);
            if (state == 0 &&
                m_State.compare_exchange_weak(state, 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
            Pause();
        }
        // Marked as having sleepers from here on: the holder's release wakes one.
        while (m_State.exchange(2, std::memory_order_acquire) != 0)
            Futex(FUTEX_WAIT_PRIVATE, 2);
    }

    std::atomic<uint32_t> m_State{0};
    std::atomic<const void*> m_Owner{nullptr};
    int32_t m_Depth = 0;
};
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the futex word");

constinit tHeapMutex s_HeapMutex;
// The pools' own: a claim or release of a pool block, a third of the program's claims, does not wait for the heap.
constinit tHeapMutex s_PoolMutex;

uint32_t s_CRCTable[256];
bool s_CRCTableBuilt = false;

uint32_t Reflect(uint32_t value, int bits)
{
    uint32_t result = 0;
    for (int i = 0; i < bits; ++i)
        if (value & (1u << i))
            result |= 1u << (bits - 1 - i);
    return result;
}

void BuildCRCTable()
{
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t crc = Reflect(i, 8) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        s_CRCTable[i] = Reflect(crc, 32);
    }
    s_CRCTableBuilt = true;
}
} // namespace

void ZODov_LockHeapMutex()
{
    s_HeapMutex.Lock();
}

void ZODov_UnlockHeapMutex()
{
    s_HeapMutex.Unlock();
}

void ZODov_LockPoolMutex()
{
    s_PoolMutex.Lock();
}

void ZODov_UnlockPoolMutex()
{
    s_PoolMutex.Unlock();
}

tZODov_Heap* tZODov::GetHeap(uint32_t flags)
{
    // The heap field selects without touching the thread's current heap number, which stays as it was.
    tHeapNumbers& numbers = HeapNumbers();
    const int32_t number =
        (flags & 0xFF) > 15 ? static_cast<int32_t>((flags & HEAPMASK) >> 4) - 1 : HeapNumber(numbers.m_HeapNum).Load();
    // Threads the engine did not create share one value: stored only when it changes, it is not written on every
    // claim from every thread.
    tHeapNumber lastUsed = HeapNumber(numbers.m_HeapNumberLastUsed);
    if (lastUsed.Load() != number)
        lastUsed.Store(number);
    return ZODov_HeapByNumber(number);
}

void tZODov::SetCurrentHeap(int32_t heap)
{
    HeapNumber(HeapNumbers().m_HeapNum).Store(heap);
}

int32_t tZODov::GetCurrentHeap()
{
    return HeapNumber(HeapNumbers().m_HeapNum).Load();
}

int32_t tZODov::GetHeapNumberLastUsed()
{
    return HeapNumber(HeapNumbers().m_HeapNumberLastUsed).Load();
}

void* tZODov::Claim(int32_t size, uint32_t flags, int32_t line, const char* file)
{
    return GetHeap(flags)->Claim(size, flags, line, file);
}

// A release finds the block from its data pointer and hands it to the memory type its header names, whichever heap
// that belongs to: every heap releases every heap's blocks alike. So releases go through heap 0 without reading the
// thread's current heap.
void tZODov::Release(void* data)
{
    ZODov_HeapByNumber(0)->Release(data);
}

void tZODov::DeleteRelease(void* data, bool array)
{
    ZODov_HeapByNumber(0)->DeleteRelease(data, array);
}

void* tZODov::Realloc(void* data, int32_t size, uint32_t flags, int32_t line, const char* file)
{
    return GetHeap(flags)->Realloc(data, size, flags, line, file);
}

int32_t tZODov::GetSize(const void* data)
{
    return GetGlobalHeap()->GetSize(data);
}

bool tZODov::CheckAddress(const void* p)
{
    return tZODov_HeapI::CheckGlobalAddress(p);
}

bool tZODov::CheckIntegrity(bool thorough, uint32_t flags)
{
    GetGlobalHeap(); // the pools exist once heap 0 does
    ZODov_LockPoolMutex();
    const bool poolsIntact = tZODov_HeapI::tSmallAllocatorCollection::Check();
    ZODov_UnlockPoolMutex();
    if ((flags & 0xFF) > 15)
        return GetHeap(flags)->CheckIntegrity(thorough, flags) && poolsIntact;
    bool intact = poolsIntact;
    tZODov_Heap* heap0 = nullptr;
    for (int32_t number = 0; number <= 7; ++number)
    {
        tZODov_Heap* heap = ZODov_GetHeapByNumber(number);
        if (number == 0)
            heap0 = heap;
        else if (heap == heap0)
            break;
        if (!heap->CheckIntegrity(thorough, flags))
            intact = false;
    }
    return intact;
}

int32_t tZODov::UsedMem(uint32_t flags, bool inclusive)
{
    return GetHeap(flags)->UsedMem(flags, inclusive);
}

int32_t tZODov::FreeMem(uint32_t flags)
{
    return GetHeap(flags)->FreeMem(flags);
}

int32_t tZODov::AmountFree(uint32_t flags, bool inclusive)
{
    return GetHeap(flags)->AmountFree(flags, inclusive);
}

int32_t tZODov::LargestBlock(uint32_t flags)
{
    return GetHeap(flags)->LargestBlock(flags);
}

void tZODov::Lock(bool lock, bool markedOnly)
{
    GetGlobalHeap()->Lock(lock, markedOnly);
}

void tZODov::Debug()
{
    GetHeap(0)->Debug();
}

tTreeSize* tZODov::CalcTreeBreakdown(bool unmarkedOnly)
{
    return GetGlobalHeap()->CalcTreeBreakdown(unmarkedOnly);
}

void tZODov::Mark(bool mark)
{
    GetGlobalHeap()->Mark(mark);
}

void tZODov::DumpClaimList(bool unmarkedOnly)
{
    GetGlobalHeap()->DumpClaimList(unmarkedOnly);
}

void tZODov::Clear(void* data, int32_t size, int32_t value)
{
    ZQASSERTF(size >= 0, ("6;Trying to clear %d bytes", size));
    if (size < 1)
        return;
    std::memset(data, value & 0xFF, static_cast<size_t>(size));
}

void tZODov::Copy(void* destination, const void* source, int32_t count)
{
    if (count > 0)
        std::memmove(destination, source, static_cast<size_t>(count));
}

int32_t tZODov::Compare(const void* a, const void* b, int32_t count)
{
    return count > 0 ? std::memcmp(a, b, static_cast<size_t>(count)) : 0;
}

uint32_t tZODov::CalcCRC(const void* data, int32_t length)
{
    if (!s_CRCTableBuilt)
        BuildCRCTable();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (int32_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ s_CRCTable[(crc & 0xFF) ^ bytes[i]];
    return ~crc;
}
