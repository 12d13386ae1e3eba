// The platform half of the memory interface: the two heaps over the console's arenas.
#include "Platform/OS/OSArena.h"
#include "ZODov/ZODovHeap.h"

tZODov_Heap* g_pWIIGlobalHeap = nullptr;
tZODov_Heap* g_pWIIArena1Heap = nullptr;
uint32_t spStart = 0;
uint32_t spEnd = 0;

void tZODov_SetDebugFeatures(tZODov_Heap* heap)
{
#if ZQ_DEVTOOLS
    heap->SetDebugFeatures(0x5FC, tZODov_Flags::FEATUREMASK, 0);
#else
    heap->SetDebugFeatures(0, tZODov_Flags::FEATUREMASK, 0);
#endif
}

tZODov_Heap* ZODov_GetHeapByNumber(int32_t number)
{
    if (g_pWIIGlobalHeap == nullptr)
    {
        // Nothing survives a host restart, so the saved region is empty and there is no reset data to hand on.
        void* savedStart = nullptr;
        void* savedEnd = nullptr;
        OSGetSavedRegion(&savedStart, &savedEnd);

        uint8_t* lo = static_cast<uint8_t*>(OSGetMEM2ArenaLo());
        uint8_t* hi = static_cast<uint8_t*>(OSGetMEM2ArenaHi());
        spEnd = OSCachedToPhysical(hi);
        spStart = OSCachedToPhysical(lo);
        tZODov_Heap* heap = new (lo) tZODov_HeapI(nullptr, static_cast<int32_t>(spEnd - spStart));
        g_pWIIGlobalHeap = heap;
        tZODov::m_pGlobalHeap_DoNotUseInCode = heap;
        tZODov_SetDebugFeatures(heap);
        OSSetMEM2ArenaLo(hi);
        tZODov_HeapI::tSmallAllocatorCollection::Initialise();
    }
    if (number == 1)
    {
        if (g_pWIIArena1Heap == nullptr)
        {
            uint8_t* hi = static_cast<uint8_t*>(OSGetMEM1ArenaHi()) - 128; // the top 128 bytes stay with the OS
            uint8_t* lo = static_cast<uint8_t*>(OSGetMEM1ArenaLo());
            tZODov_Heap* heap = new (lo) tZODov_HeapI(nullptr, static_cast<int32_t>(hi - lo));
            g_pWIIArena1Heap = heap;
            tZODov_SetDebugFeatures(heap);
            OSSetMEM1ArenaLo(hi);
        }
        return g_pWIIArena1Heap;
    }
    return g_pWIIGlobalHeap;
}

tZODov_Heap* tZODov::GetGlobalHeap()
{
    return ZODov_GetHeapByNumber(GetCurrentHeap());
}
