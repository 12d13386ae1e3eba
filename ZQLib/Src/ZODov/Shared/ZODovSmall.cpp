// The small-block pools: 4- and 8-byte blocks from 32 KiB pages whose free slots are kept as runs.
#include "Platform/OS/OS.h"
#include "ZODov/ZODovHeap.h"
#include "ZQDebug/ZQDebug.h"

#include <atomic>

using tSmallAllocator = tZODov_HeapI::tSmallAllocator;
using tSmallAllocatorCollection = tZODov_HeapI::tSmallAllocatorCollection;

tSmallAllocatorCollection* tSmallAllocatorCollection::m_spCollections[2] = {nullptr, nullptr};

namespace
{
// One bit for every 32 KiB of the physical address space, set when a page is created there. Pages are never given
// back, so a clear bit proves that a pointer is no small block without reading the start of its 32 KiB region, which
// for an ordinary block is a line of memory that the release would not otherwise touch. A set bit still has the page
// header checked. Written under the pool mutex, read without it.
constexpr uint32_t PAGESHIFT = 15;
constexpr size_t PAGEWORDS = (size_t{1} << (32 - PAGESHIFT)) / 32;
std::atomic<uint32_t> s_PageBits[PAGEWORDS];

void MarkPage(const void* page)
{
    const uint32_t number = OSCachedToPhysical(page) >> PAGESHIFT;
    s_PageBits[number / 32].fetch_or(1u << (number % 32), std::memory_order_relaxed);
}

bool MayBePage(uint32_t physical)
{
    const uint32_t number = physical >> PAGESHIFT;
    return (s_PageBits[number / 32].load(std::memory_order_relaxed) >> (number % 32) & 1u) != 0;
}
} // namespace

int32_t tSmallAllocator::Create(tZODovAddr<tSmallAllocator>* slot, int32_t blockSize,
                                tSmallAllocatorCollection* collection)
{
    // Once both collections exist, pages are only created inside a claim that holds the heap mutex.
    const uint32_t flags =
        0x80000F00 | (tSmallAllocatorCollection::m_spCollections[1] != nullptr ? uint32_t{tZODov::NOLOCK} : 0u);
    tSmallAllocator* page = static_cast<tSmallAllocator*>(tZODov::Claim(PAGESIZE, flags, 26, "ZODov_Small"));
    if (page == nullptr)
        return 0;
    *slot = page;
    uint8_t* base = reinterpret_cast<uint8_t*>(page);
    page->m_BlocksUsed = 1;
    page->m_BlockSize = static_cast<int8_t>(blockSize);
    page->m_Padding = 0;
    page->m_pFirstBlock = base + (HEADERSIZE + blockSize - 1) / blockSize * blockSize;
    page->m_pLastBlock = base + PAGESIZE - blockSize;
    const int32_t slots = page->NumSlots();
    *page->Run(0) = tRun{static_cast<uint16_t>(slots - 1), static_cast<uint16_t>(slots - 2)};
    *page->Run(slots - 1) = tRun{0, 0};
    page->m_pFirstFree = page->Slot(0);
    page->m_pCollection = collection;
    page->m_CheckID = CHECKID;
    page->m_ppThis = slot;
    MarkPage(page);
    // The page header and every slot stay closed to the page's users until a slot is handed out.
    tZODov_NormMem::Poison(base, base + PAGESIZE);
    return slots;
}

void* tSmallAllocator::Claim()
{
    if (m_pFirstFree.m_Physical == m_pLastBlock.m_Physical)
        return nullptr;
    uint8_t* block = m_pFirstFree;
    const int32_t index = IndexOf(block);
    const tRun run = *Run(index);
    if (run.m_End != index + 1)
    {
        *Run(index + 1) = run;
        m_pFirstFree = Slot(index + 1);
    }
    else
        m_pFirstFree = Slot(run.m_Next);
    ++m_BlocksUsed;
    tZODov_NormMem::Expose(block, block + m_BlockSize);
    return block;
}

void tSmallAllocator::Release(void* p)
{
    const int32_t slots = NumSlots();
    const uint8_t* block = static_cast<const uint8_t*>(p);
    // The last two slots are never handed out; a pointer between slots is none of this page's blocks.
    if (block < m_pFirstBlock.Get() || block >= Slot(slots - 2) || (block - m_pFirstBlock.Get()) % m_BlockSize != 0)
    {
        ZQASSERT(false, "Address not managed by allocator");
        return;
    }
    const int32_t index = IndexOf(block);
    int32_t previous = -1;
    int32_t next = IndexOf(m_pFirstFree);
    for (int32_t steps = 0; next < index && steps < slots; ++steps)
    {
        previous = next;
        next = Run(next)->m_Next;
    }
    // A block inside a free run has been released before: releasing it again would corrupt the runs.
    if (next == index || (previous >= 0 && index < Run(previous)->m_End))
    {
        ZQASSERT(false, "7;You tried to release a small block that is already free. Perhaps you have released it "
                        "already?");
        return;
    }
    // The sanitizer closes 8 bytes at a time, all of them or a tail: a 4-byte block in the second half of 8 is closed
    // from the start of the 8 when the slot before it is free (or is the page header's last word), else the first
    // half, free, would stay readable for good once this block goes.
    const uint8_t* closeFrom = block;
    const uintptr_t halfway = reinterpret_cast<uintptr_t>(block) & 7;
    if (halfway != 0 && (index == 0 || (previous >= 0 && index == Run(previous)->m_End)))
        closeFrom = block - halfway;
    if (previous < 0)
    {
        if (index + 1 == next)
            *Run(index) = *Run(next);
        else
            *Run(index) = tRun{static_cast<uint16_t>(next), static_cast<uint16_t>(index + 1)};
        m_pFirstFree = Slot(index);
    }
    else if (index == Run(previous)->m_End)
    {
        if (index + 1 == next)
            *Run(previous) = tRun{Run(next)->m_Next, Run(next)->m_End};
        else
            ++Run(previous)->m_End;
    }
    else if (index + 1 == next)
    {
        *Run(index) = *Run(next);
        Run(previous)->m_Next = static_cast<uint16_t>(index);
    }
    else
    {
        *Run(index) = tRun{Run(previous)->m_Next, static_cast<uint16_t>(index + 1)};
        Run(previous)->m_Next = static_cast<uint16_t>(index);
    }
    --m_BlocksUsed;
    tZODov_NormMem::Poison(closeFrom, block + m_BlockSize);
}

tSmallAllocator* tSmallAllocator::GetSmallAllocator(const void* p)
{
    if (!tZODov_HeapI::CheckNormalHeapAddress(p) || !MayBePage(OSCachedToPhysical(p)))
        return nullptr;
    tSmallAllocator* page =
        reinterpret_cast<tSmallAllocator*>(reinterpret_cast<uintptr_t>(p) & ~static_cast<uintptr_t>(PAGESIZE - 1));
    if (page->m_CheckID != CHECKID)
        return nullptr;
    const tZODovAddr<tSmallAllocator>* slot = page->m_ppThis;
    if (!tZODov_HeapI::CheckGlobalAddress(slot) || (reinterpret_cast<uintptr_t>(slot) & 3) != 0)
        return nullptr;
    return slot->Get() == page ? page : nullptr;
}

bool tSmallAllocator::Check() const
{
    const int32_t slots = NumSlots();
    int32_t used = 0;
    int32_t free = 0;
    int32_t position = 0;
    int32_t run = IndexOf(m_pFirstFree);
    for (int32_t steps = 0; run != slots - 1; ++steps)
    {
        if (run < position || run > slots - 2 || steps >= slots)
            return false;
        const tRun record = *Run(run);
        if (record.m_End <= run || record.m_End > slots - 1)
            return false;
        used += run - position;
        free += record.m_End - run;
        position = record.m_End;
        run = record.m_Next;
    }
    used += slots - 1 - position;
    return used == m_BlocksUsed && used + free + 1 == slots;
}

void tSmallAllocatorCollection::Initialise()
{
    tSmallAllocatorCollection* fourBytes = new (tZODov::NORMAL, 270, "ZODov_Small") tSmallAllocatorCollection(4);
    // Pool claims read the collections under the pool mutex alone, from threads that may already see the heap.
    ZODov_LockPoolMutex();
    m_spCollections[0] = fourBytes;
    ZODov_UnlockPoolMutex();
    tSmallAllocatorCollection* eightBytes = new (tZODov::NORMAL, 271, "ZODov_Small") tSmallAllocatorCollection(8);
    ZODov_LockPoolMutex();
    m_spCollections[1] = eightBytes;
    ZODov_UnlockPoolMutex();
}

tSmallAllocatorCollection::tSmallAllocatorCollection(int32_t blockSize)
    : m_CurAllocator(0), m_NumAllocators(NUMALLOCATORS), m_BlockSize(static_cast<int8_t>(blockSize)),
      m_Padding(0), m_ppAllocators{}, m_BlocksPerAllocator(0)
{
    m_ppAllocators = static_cast<tZODovAddr<tSmallAllocator>*>(
        tZODov::Claim(NUMALLOCATORS * static_cast<int32_t>(sizeof(tZODovAddr<tSmallAllocator>)),
                      tZODov::NORMAL | tZODov::ZERO, 14, "ZODov_Small"));
    if (m_ppAllocators.Get() != nullptr)
        m_BlocksPerAllocator = static_cast<int16_t>(tSmallAllocator::Create(&m_ppAllocators.Get()[0], blockSize, this));
}

void* tSmallAllocatorCollection::ClaimFromPages(int32_t& emptySlot)
{
    emptySlot = -1;
    tZODovAddr<tSmallAllocator>* slots = m_ppAllocators;
    if (slots == nullptr)
        return nullptr;
    if (tSmallAllocator* page = slots[m_CurAllocator])
        if (void* block = page->Claim())
            return block;
    for (int32_t i = (m_CurAllocator + 1) % m_NumAllocators; i != m_CurAllocator; i = (i + 1) % m_NumAllocators)
    {
        tSmallAllocator* page = slots[i];
        if (page == nullptr)
        {
            if (emptySlot < 0)
                emptySlot = i;
            continue;
        }
        if (void* block = page->Claim())
        {
            m_CurAllocator = static_cast<int16_t>(i);
            return block;
        }
    }
    return nullptr;
}

void* tSmallAllocatorCollection::Claim()
{
    int32_t empty = -1;
    if (void* block = ClaimFromPages(empty))
        return block;
    tZODovAddr<tSmallAllocator>* slots = m_ppAllocators;
    if (empty < 0 || tSmallAllocator::Create(&slots[empty], m_BlockSize, this) == 0)
        return nullptr;
    m_CurAllocator = static_cast<int16_t>(empty);
    return slots[empty].Get()->Claim();
}

// The bytes of a slot beyond the size asked are closed before the pool mutex goes: two 4-byte slots share one of
// the sanitizer's 8-byte granules, and another thread claiming or releasing the other slot rewrites the same shadow.
void* tSmallAllocatorCollection::ClaimSmall(int32_t size, int32_t roundedSize)
{
    ZODov_LockPoolMutex();
    tSmallAllocatorCollection* collection = m_spCollections[(roundedSize - 1) >> 2];
    int32_t empty = -1;
    uint8_t* block = static_cast<uint8_t*>(collection != nullptr ? collection->ClaimFromPages(empty) : nullptr);
    if (block != nullptr)
        tZODov_NormMem::Poison(block + size, block + roundedSize);
    ZODov_UnlockPoolMutex();
    if (block != nullptr || empty < 0)
        return block;
    // A new page is a heap claim: the heap mutex comes first. Another thread may have made a page meanwhile; Claim
    // looks at every page again before it makes one.
    ZODov_LockHeapMutex();
    ZODov_LockPoolMutex();
    block = static_cast<uint8_t*>(collection->Claim());
    if (block != nullptr)
        tZODov_NormMem::Poison(block + size, block + roundedSize);
    ZODov_UnlockPoolMutex();
    ZODov_UnlockHeapMutex();
    return block;
}

bool tSmallAllocatorCollection::Check()
{
    for (tSmallAllocatorCollection* collection : m_spCollections)
    {
        if (collection == nullptr || collection->m_ppAllocators.Get() == nullptr)
            continue;
        for (int32_t i = 0; i < collection->m_NumAllocators; ++i)
        {
            const tSmallAllocator* page = collection->GetAllocator(i);
            if (page != nullptr && !page->Check())
            {
                // The console stops here for good; a fatal report does the same once the assertion system is up.
                ZQASSERTL(false, ASSERT_FATAL, "Memory overwrite");
#if !ZQ_DEVTOOLS
                OSPanic(__FILE__, __LINE__, "Memory overwrite");
#endif
                return false;
            }
        }
    }
    return true;
}
