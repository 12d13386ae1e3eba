// The memory interface: heap selection by claim flags and the thread's current heap, and the byte utilities.
#include "ZODov/ZODov.h"

#include "ZODov/ZODovHeap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQThread/ZQThread.h"

#include <pthread.h>

#include <cstring>

tZODov_Heap* tZODov::m_pGlobalHeap_DoNotUseInCode = nullptr;

// The thread's current heap number and the heap number of its last heap selection; both start at 0. They are
// registered with the thread-variable list by static initialisation, before any engine thread starts; a claim made
// before that reads the zero-filled main-thread value, which is the same 0.
namespace
{
tZQThreadVar<int32_t> m_HeapNum(0);
tZQThreadVar<int32_t> m_HeapNumberLastUsed(0);

// One recursive mutex for every heap, taken by every claim and release. It is initialised statically, so claims made
// by static constructors (before any constructor of this file has run) already lock it, and it is never destroyed.
// A plain host mutex rather than the OS layer's: that one routes every lock through one kernel lock and a condition
// variable, which costs the heap about three times as much under contention from four threads (bench/ZODov).
pthread_mutex_t s_HeapMutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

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
    pthread_mutex_lock(&s_HeapMutex);
}

void ZODov_UnlockHeapMutex()
{
    pthread_mutex_unlock(&s_HeapMutex);
}

tZODov_Heap* tZODov::GetHeap(uint32_t flags)
{
    // The heap field selects without touching the thread's current heap number, which stays as it was.
    const int32_t number =
        (flags & 0xFF) > 15 ? static_cast<int32_t>((flags & HEAPMASK) >> 4) - 1 : static_cast<int32_t&>(m_HeapNum);
    m_HeapNumberLastUsed = number;
    return ZODov_GetHeapByNumber(number);
}

void tZODov::SetCurrentHeap(int32_t heap)
{
    m_HeapNum = heap;
}

int32_t tZODov::GetCurrentHeap()
{
    return m_HeapNum;
}

int32_t tZODov::GetHeapNumberLastUsed()
{
    return m_HeapNumberLastUsed;
}

void* tZODov::Claim(int32_t size, uint32_t flags, int32_t line, const char* file)
{
    return GetHeap(flags)->Claim(size, flags, line, file);
}

void tZODov::Release(void* data)
{
    GetGlobalHeap()->Release(data);
}

void tZODov::DeleteRelease(void* data, bool array)
{
    GetGlobalHeap()->DeleteRelease(data, array);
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
    ZODov_LockHeapMutex();
    const bool poolsIntact = tZODov_HeapI::tSmallAllocatorCollection::Check();
    ZODov_UnlockHeapMutex();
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
    GetGlobalHeap()->Debug();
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
