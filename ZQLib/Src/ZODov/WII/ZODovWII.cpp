// The platform half of the memory interface: the two heaps over the console's arenas.
#include "Platform/OS/OSArena.h"
#include "ZODov/ZODovHeap.h"
#include "ZQSys/ZQSys.h"

#include <atomic>

tZODov_Heap* g_pWIIGlobalHeap = nullptr;
tZODov_Heap* g_pWIIArena1Heap = nullptr;
std::atomic<uint32_t> spStart{0};
std::atomic<uint32_t> spEnd{0};

void tZODov_SetDebugFeatures(tZODov_Heap* heap)
{
#if ZQ_DEVTOOLS
    heap->SetDebugFeatures(0x5FC, tZODov_Flags::FEATUREMASK, 0);
#else
    heap->SetDebugFeatures(0, tZODov_Flags::FEATUREMASK, 0);
#endif
}

namespace
{
// A heap pointer is set once, after its heap is built; it is read without the mutex.
tZODov_Heap* Load(tZODov_Heap*& heap)
{
    return std::atomic_ref<tZODov_Heap*>(heap).load(std::memory_order_acquire);
}

void Publish(tZODov_Heap*& heap, tZODov_Heap* built)
{
    std::atomic_ref<tZODov_Heap*>(heap).store(built, std::memory_order_release);
}

void BuildGlobalHeap()
{
    // Nothing survives a host restart, so the saved region is empty and the reset data starts cleared.
    void* savedStart = nullptr;
    void* savedEnd = nullptr;
    OSGetSavedRegion(&savedStart, &savedEnd);
    MSSys_InitResetData(savedStart,
                        static_cast<uint32_t>(static_cast<uint8_t*>(savedEnd) - static_cast<uint8_t*>(savedStart)));

    uint8_t* lo = static_cast<uint8_t*>(OSGetMEM2ArenaLo());
    uint8_t* hi = static_cast<uint8_t*>(OSGetMEM2ArenaHi());
    spStart.store(OSCachedToPhysical(lo), std::memory_order_relaxed);
    spEnd.store(OSCachedToPhysical(hi), std::memory_order_release);
    tZODov_Heap* heap =
        new (lo) tZODov_HeapI(nullptr, static_cast<int32_t>(OSCachedToPhysical(hi) - OSCachedToPhysical(lo)));
    tZODov::m_pGlobalHeap_DoNotUseInCode = heap;
    tZODov_SetDebugFeatures(heap);
    OSSetMEM2ArenaLo(hi);
    Publish(g_pWIIGlobalHeap, heap);
    tZODov_HeapI::tSmallAllocatorCollection::Initialise();
}

void BuildArena1Heap()
{
    uint8_t* hi = static_cast<uint8_t*>(OSGetMEM1ArenaHi()) - 128; // the top 128 bytes stay with the OS
    uint8_t* lo = static_cast<uint8_t*>(OSGetMEM1ArenaLo());
    tZODov_Heap* heap = new (lo) tZODov_HeapI(nullptr, static_cast<int32_t>(hi - lo));
    tZODov_SetDebugFeatures(heap);
    OSSetMEM1ArenaLo(hi);
    Publish(g_pWIIArena1Heap, heap);
}
} // namespace

// The heaps are built by the first claim that needs them. Any host thread may make that claim (not only the main
// thread during static initialisation), so they are built under the heap mutex.
tZODov_Heap* ZODov_GetHeapByNumber(int32_t number)
{
    if (Load(g_pWIIGlobalHeap) == nullptr)
    {
        ZODov_LockHeapMutex();
        if (Load(g_pWIIGlobalHeap) == nullptr)
            BuildGlobalHeap();
        ZODov_UnlockHeapMutex();
    }
    if (number == 1)
    {
        if (Load(g_pWIIArena1Heap) == nullptr)
        {
            ZODov_LockHeapMutex();
            if (Load(g_pWIIArena1Heap) == nullptr)
                BuildArena1Heap();
            ZODov_UnlockHeapMutex();
        }
        return Load(g_pWIIArena1Heap);
    }
    return Load(g_pWIIGlobalHeap);
}

tZODov_Heap* tZODov::GetGlobalHeap()
{
    return ZODov_GetHeapByNumber(GetCurrentHeap());
}
