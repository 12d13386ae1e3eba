// Helpers shared by the memory manager's tests: heap invariants walked from the outside.
#pragma once

#include "ZODov/ZODovHeap.h"

#include <gtest/gtest.h>

#include <set>

// Every fact normal memory promises after any operation: blocks tile the range, free blocks are never adjacent (the
// end block excepted), the free list and the index hold exactly the free blocks in address order with their sizes,
// and the counters add up.
inline ::testing::AssertionResult NormalMemoryInvariants(tZODov_HeapI* heap)
{
    // Held until the single return at the bottom: failures are stored in result and leave loops by
    // break, because an early return would keep the mutex locked.
    ZODov_LockHeapMutex();
    tZODov_NormMem& memory = heap->m_NormMem;
    std::set<const tZODov_Block*> freeBlocks;
    int64_t freeTotal = 0, claimedTotal = 0, claimedUser = 0, claimedBlocks = 0;
    const tZODov_Block* previous = nullptr;
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    for (const tZODov_Block* block = memory.m_pStart; block != memory.m_pEnd; block = block->m_pNext)
    {
        // The next block must lie strictly higher, otherwise a damaged link could send this walk
        // round forever. The back link must name the block just visited, null for the first.
        if (block->m_pNext.Get() <= block || block->m_pPrev.Get() != previous)
        {
            result = ::testing::AssertionFailure() << "blocks do not tile at " << block;
            break;
        }
        if (block->IsEmpty())
        {
            if (previous != nullptr && previous->IsEmpty())
            {
                result = ::testing::AssertionFailure() << "two adjacent free blocks at " << block;
                break;
            }
            freeBlocks.insert(block);
            freeTotal += block->GetSize();
        }
        else
        {
            claimedTotal += block->GetSize();
            claimedUser += block->GetDataSize();
            ++claimedBlocks;
        }
        previous = block;
    }
    // The loop stops before the end block, so its back link is tested here. An earlier failure
    // skips this, as previous is then stale.
    if (result && memory.m_pEnd->m_pPrev.Get() != previous)
        result = ::testing::AssertionFailure() << "the end block does not follow the last block";
    if (result)
    {
        size_t listed = 0;
        const tZODov_Block* last = nullptr;
        for (tZODov_Block* block = memory.FirstFree(); block != memory.m_pEnd; block = block->GetNextFree())
        {
            // Addresses must rise strictly, which also stops a cyclic list from looping endlessly.
            // The first free block must have a null predecessor, since last starts as null.
            if (!freeBlocks.count(block) || block <= last || block->GetPrevFree() != last)
            {
                result = ::testing::AssertionFailure() << "free list broken at " << block;
                break;
            }
            if (memory.m_FreeIndex.SizeOf(block) != block->GetSize())
            {
                result = ::testing::AssertionFailure()
                         << "the index holds " << memory.m_FreeIndex.SizeOf(block) << " for the free block of "
                         << block->GetSize() << " at " << block;
                break;
            }
            last = block;
            ++listed;
        }
        // Listed blocks are known to be free and distinct, so an equal count proves that none is
        // missing. With no free blocks, the end block's predecessor must be null.
        if (result && (listed != freeBlocks.size() || memory.m_pEnd->GetPrevFree() != last))
            result = ::testing::AssertionFailure() << "free list holds " << listed << " of " << freeBlocks.size();
        // Sizes were looked up per listed block; the count additionally exposes index entries that
        // belong to no free block.
        if (result && static_cast<size_t>(memory.m_FreeIndex.Count()) != freeBlocks.size())
            result = ::testing::AssertionFailure() << "the index holds " << memory.m_FreeIndex.Count() << " of "
                                                   << freeBlocks.size() << " free blocks";
    }
    // The counter includes the end block, which the walk leaves out: two free blocks require a
    // value of 3.
    if (result && static_cast<int64_t>(freeBlocks.size()) + 1 != memory.m_NumFreeBlocks)
        result = ::testing::AssertionFailure()
                 << "m_NumFreeBlocks " << memory.m_NumFreeBlocks << " for " << freeBlocks.size() << " free blocks";
    if (result && freeTotal != memory.m_InclusiveFree)
        result = ::testing::AssertionFailure() << "m_InclusiveFree " << memory.m_InclusiveFree << " for " << freeTotal;
    if (result && (claimedTotal != memory.m_ClaimedInclusive || claimedUser != memory.m_ClaimedUser ||
                   claimedBlocks != memory.m_ClaimedBlocks))
        result = ::testing::AssertionFailure()
                 << "claimed counters " << memory.m_ClaimedInclusive << "/" << memory.m_ClaimedUser << "/"
                 << memory.m_ClaimedBlocks << " for " << claimedTotal << "/" << claimedUser << "/" << claimedBlocks;
    // Runs before Check and while the mutex is still held, even if an earlier test has failed.
    memory.RefreshFastPtrs();
    if (result && !memory.m_FastPtrs.Check(heap))
        result = ::testing::AssertionFailure() << "fast pointers fail their check";
    ZODov_UnlockHeapMutex();
    return result;
}

// A private heap built inside a block of heap 0, so that a test sees only its own blocks.
class tTestHeap
{
  public:
    // Has all the bits of QUIET plus 0x580.
    static constexpr uint32_t DEV = 0x5FC;  // the development build's features
    static constexpr uint32_t QUIET = 0x7C; // claim number, cookies, descriptor, clears: no automatic checks

    // regionFlags are added to the claim of the heap's range (TOP: the same place in every process).
    explicit tTestHeap(int32_t size, uint32_t features = QUIET, uint32_t regionFlags = 0)
    {
        m_pRegion =
            static_cast<uint8_t*>(tZODov::Claim(size, tZODov::NORMAL | 0xC00 | regionFlags, __LINE__, __FILE__));
        // The heap object sits at the start of its own range, so a test can claim less than size
        // bytes in total.
        m_pHeap = new (m_pRegion) tZODov_HeapI(nullptr, size);
        // Set before the first claim, so that a test's blocks all start out with the same
        // features.
        m_pHeap->SetDebugFeatures(features, tZODov_Flags::FEATUREMASK, 0);
    }
    ~tTestHeap()
    {
        // Placement new needs an explicit destructor call, and it must come before the release
        // because the object lives inside that region.
        m_pHeap->~tZODov_HeapI();
        tZODov::Release(m_pRegion);
    }
    // A copy would destroy the same heap and release the same region a second time.
    tTestHeap(const tTestHeap&) = delete;
    tTestHeap& operator=(const tTestHeap&) = delete;

    tZODov_HeapI* operator->() const { return m_pHeap; }
    tZODov_HeapI* Get() const { return m_pHeap; }
    tZODov_NormMem& Mem() const { return m_pHeap->m_NormMem; }
    uint8_t* Claim(int32_t size, uint32_t flags = tZODov::NORMAL, int32_t line = 1, const char* file = "test")
    {
        return static_cast<uint8_t*>(m_pHeap->Claim(size, flags, line, file));
    }
    static tZODov_Block* BlockOf(const void* data)
    {
        // The lookup goes through the global heap even for data claimed from a private one, so no
        // tTestHeap instance is needed.
        return tZODov::m_pGlobalHeap_DoNotUseInCode->GetImpl()->GetBlock(data);
    }
    // Follows the heap's current flags; blocks claimed before a feature change may have a
    // different header size.
    int32_t HeaderSize() const { return Mem().m_Flags.GetSize(); }
    int32_t PostSize() const { return Mem().m_Flags.GetPostSize(); }

  private:
    uint8_t* m_pRegion;
    tZODov_HeapI* m_pHeap;
};

inline uint8_t* Bytes(const void* p)
{
    return static_cast<uint8_t*>(const_cast<void*>(p));
}

inline int64_t Distance(const void* from, const void* to)
{
    // Signed and counted in bytes: from 0x1000 to 0x1040 gives 64, the reverse gives -64.
    return Bytes(to) - Bytes(from);
}
