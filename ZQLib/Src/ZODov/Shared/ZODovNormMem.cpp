// Normal memory: the blocks of a heap in address order, the address-ordered free list, the fast pointers that start
// each first-fit search near its size class, coalescing on release, resizing in place and the deferred clear area.
#include "ZODov/ZODovHeap.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr int32_t N = tZODov_FastPtrs::NUMCLASSES;

uint8_t* Bytes(const void* p)
{
    return static_cast<uint8_t*>(const_cast<void*>(p));
}

uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

int64_t RoundUp4(int64_t size)
{
    return (size + 3) & ~int64_t{3};
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Fast pointers

int32_t tZODov_FastPtrs::ClassOf(int64_t size)
{
    int32_t k = 0;
    while (k < NUMCLASSES - 1 && size >= (int64_t{16} << (k + 1)))
        ++k;
    return k;
}

void tZODov_FastPtrs::Initialise(tZODov_Block* first, tZODov_Block* end)
{
    for (int32_t k = 0; k < N; ++k)
    {
        m_pPtrs[k] = first;
        m_pPtrs[N + k] = end;
    }
}

int32_t tZODov_FastPtrs::UpdateClaim(int32_t handle, tZODov_Block* block)
{
    const int32_t halfEnd = handle < N ? N : 2 * N;
    const int64_t size = block->GetSize();
    while (handle < halfEnd && size >= GetSize(handle))
        m_pPtrs[handle++] = block;
    return handle;
}

void tZODov_FastPtrs::LastUpdateClaim(int32_t handle, tZODov_Block* nextFree, tZODov_Block* frontFree,
                                      tZODov_Block* claimed)
{
    tZODov_Block** forward = m_pPtrs;
    tZODov_Block** backward = m_pPtrs + N;
    if (handle < N)
    {
        if (frontFree == nullptr)
            for (int32_t k = 0; k < handle; ++k)
                if (forward[k] == claimed)
                    forward[k] = nextFree;
        for (int32_t k = handle; k < N; ++k)
            if (forward[k] <= claimed)
                forward[k] = nextFree;
        for (int32_t k = 0; k < N; ++k)
            if (backward[k] == claimed || (frontFree != nullptr && backward[k] == frontFree))
                backward[k] = nextFree;
        return;
    }
    if (frontFree == nullptr)
        for (int32_t k = 0; k < N && forward[k] <= claimed; ++k)
            if (forward[k] == claimed)
                forward[k] = nextFree;
    const int32_t start = handle - N;
    for (int32_t k = 0; k < start; ++k)
        if (backward[k] == claimed || (frontFree != nullptr && backward[k] == frontFree))
            backward[k] = nextFree;
    const tZODov_Block* lowest = frontFree != nullptr ? frontFree : claimed;
    for (int32_t k = start; k < N; ++k)
        if (backward[k] >= lowest)
            backward[k] = nextFree;
}

void tZODov_FastPtrs::UpdateRelease(tZODov_Block* block)
{
    const int64_t size = block->GetSize();
    const tZODov_Block* next = block->m_pNext;
    tZODov_Block** forward = m_pPtrs;
    tZODov_Block** backward = m_pPtrs + N;

    int32_t k = 0;
    while (k < N && forward[k] <= block)
        ++k;
    while (k < N && size >= (int64_t{16} << k))
        forward[k++] = block;
    while (k < N && forward[k] < next)
        forward[k++] = block;

    k = 0;
    while (k < N && backward[k] >= next)
        ++k;
    while (k < N && backward[k] > block)
        backward[k++] = block;
    while (k < N && size >= (int64_t{16} << k))
        backward[k++] = block;
}

void tZODov_FastPtrs::UpdateResize(tZODov_Block* block, tZODov_Block* freeBlock)
{
    // The end block has no successor and no space: only pointers up to it are moved.
    const bool isEnd = freeBlock->m_pNext.m_Physical == 0;
    const uint8_t* limit = isEnd ? Bytes(freeBlock) + 1 : Bytes(freeBlock->m_pNext.Get());
    const int64_t size = isEnd ? 0 : freeBlock->GetSize();
    for (int32_t k = 0; k < N; ++k)
    {
        tZODov_Block*& forward = m_pPtrs[k];
        if (forward > block && Bytes(forward) < limit)
            forward = freeBlock;
        else if (size >= (int64_t{16} << k) && forward > freeBlock)
            forward = freeBlock;
        tZODov_Block*& backward = m_pPtrs[N + k];
        if (backward > block && Bytes(backward) < limit)
            backward = freeBlock;
        else if (size >= (int64_t{16} << k) && backward < freeBlock)
            backward = freeBlock;
    }
}

tZODov_Block* tZODov_FastPtrs::GetClosestFreeBlock(tZODov_Block* block) const
{
    tZODov_Block* found = m_pPtrs[N - 1];
    for (int32_t k = 0; k < N; ++k)
        if (m_pPtrs[k] > block)
        {
            found = m_pPtrs[k];
            break;
        }
    while (found < block)
        found = found->GetNextFree();
    while (found->GetPrevFree() != nullptr && found->GetPrevFree() > block)
        found = found->GetPrevFree();
    return found;
}

bool tZODov_FastPtrs::Check(const tZODov_HeapI* heap) const
{
    const tZODov_NormMem& memory = heap->m_NormMem;
    tZODov_Block* end = memory.m_pEnd;
    for (tZODov_Block* pointer : m_pPtrs)
        if (pointer == nullptr || !memory.InRange(pointer) || !pointer->IsValid(heap))
            return false;

    const tZODov_Block* const* forward = m_pPtrs;
    const tZODov_Block* const* backward = m_pPtrs + N;
    const tZODov_Block* lowest = nullptr;
    const tZODov_Block* highest = nullptr;
    // A walk longer than the free blocks counted is a loop made by an overwritten link.
    const int32_t bound = memory.m_NumFreeBlocks + 1;
    // Both walks check each free block alike: the fast pointers met so far must be in step with its size, it must
    // be free, and it widens the span the free list covers.
    const auto visit = [&](const tZODov_Block* const* ptrs, int32_t& k, int32_t& count, const tZODov_Block* block)
    {
        while (k < N && ptrs[k] == block)
            ++k;
        if (k < N && block->GetSize() >= (int64_t{16} << k))
        {
            ZQASSERT(false, "Fast access pointers out of sync.");
            return false;
        }
        if (!block->IsEmpty())
        {
            ZQASSERT(false, "Fast access pointers pointing to claimed memory! Invalid Heap state!");
            return false;
        }
        ++count;
        if (lowest == nullptr || block < lowest)
            lowest = block;
        if (highest == nullptr || block > highest)
            highest = block;
        return true;
    };

    int32_t k = 0;
    int32_t forwardCount = 0;
    for (tZODov_Block* block = m_pPtrs[0]; block != end;)
    {
        if (!visit(forward, k, forwardCount, block))
            return false;
        tZODov_Block* next = block->GetNextFree();
        if (!memory.InRange(next) || forwardCount > bound)
        {
            memory.ReportBadLink(block->GetNextFreeAddress(), block, false);
            return false;
        }
        block = next;
    }
    while (k < N && forward[k] == end)
        ++k;
    if (k < N)
    {
        ZQASSERT(false, "Not all fast access pointers are valid");
        return false;
    }

    k = 0;
    while (k < N && backward[k] == end)
        ++k;
    tZODov_Block* backStart = m_pPtrs[N] == end ? end->GetPrevFree() : m_pPtrs[N];
    int32_t backwardCount = 0;
    for (tZODov_Block* block = backStart; block != nullptr;)
    {
        if (!memory.InRange(block))
            return false;
        if (!visit(backward, k, backwardCount, block))
            return false;
        if (block == m_pPtrs[0])
            break;
        tZODov_Block* previous = block->GetPrevFree();
        if ((previous != nullptr && !memory.InRange(previous)) || backwardCount > bound)
        {
            memory.ReportBadLink(block->GetPrevFreeAddress(), block, true);
            return false;
        }
        block = previous;
    }
    if (k < N)
    {
        ZQASSERT(false, "Not all fast access pointers are valid");
        return false;
    }

    if (lowest != nullptr)
    {
        ZQASSERT(lowest == m_pPtrs[0], "There's a free block before the first forward fast pointer.");
        ZQASSERT(highest == backStart, "There's a free block after the first backward fast pointer.");
    }
    ZQASSERT(forwardCount == backwardCount,
             "Number of free blocks different between scanning back and scanning forwards.");
    return true;
}

// ---------------------------------------------------------------------------------------------------------------------
// Normal memory

void tZODov_NormMem::Initialise(tZODov_Block* first, tZODov_Block* end)
{
    m_pStart = first;
    m_pEnd = end;
    first->m_pNext = end; // set first so that the set-up's link check holds
    first->SetUpEmpty(nullptr, end, this, nullptr, end);
    end->SetUpEmpty(first, nullptr, this, first, nullptr);
    first->SetNextFree(end);
    end->SetPrevFree(first);
    end->SetNextFree(nullptr);
    m_InclusiveFree = first->GetSize();
    m_NumFreeBlocks = 2;
    m_FastPtrs.Initialise(first, end);
}

tZODov_Block* tZODov_NormMem::Claim(int32_t size, uint32_t flags, int32_t alignment, int32_t bank, int32_t line,
                                    const char* file, const void* oldData, int32_t oldDataSize)
{
    // Every address of this host's arenas lies above the highest bank start (OS_PHYSICAL_LO), so the bank never binds.
    (void)bank;
    const int64_t align = int64_t{1} << alignment;
    const uintptr_t mask = static_cast<uintptr_t>(align - 1);
    const int64_t headerSize = m_Flags.GetSize();
    const int64_t need = int64_t{size} + m_Flags.GetPostSize();
    const bool topDown = (flags & tZODov::TOP) != 0;

    int32_t handle = m_FastPtrs.GetStartHandle(need + headerSize, !topDown);
    tZODov_Block* block = m_FastPtrs.GetBlock(handle);
    if (topDown && block == m_pEnd && m_pEnd->GetPrevFree() != nullptr)
        block = m_pEnd->GetPrevFree();

    int64_t avail = 0;
    uint8_t* start = nullptr;
    for (;;)
    {
        if (block == m_pEnd)
            return nullptr;
        ZQASSERT(block->IsEmpty(), "Fast pointers should always point to free memory");
        avail = block->GetSize() - headerSize;
        start = Bytes(block) + headerSize;
        const uintptr_t misalignment = Address(start) & mask;
        if (avail >= need && (misalignment == 0 || need + align - static_cast<int64_t>(misalignment) <= avail))
            break;
        handle = m_FastPtrs.UpdateClaim(handle, block);
        if (topDown && block == m_FastPtrs.m_pPtrs[0])
            return nullptr;
        tZODovAddr<tZODov_Block>* link = topDown ? block->GetPrevFreeAddress() : block->GetNextFreeAddress();
        tZODov_Block* next = *link;
        if (!InRange(next))
        {
            ReportBadLink(link, block, topDown);
            return nullptr;
        }
        block = next;
    }

    // Everything the set-up needs from the free block is read now: the copy below may overwrite its links.
    tZODov_Block* const found = block;
    tZODov_Block* const previous = found->m_pPrev;
    tZODov_Block* const next = found->m_pNext;
    tZODov_Block* const previousFree = found->GetPrevFree();
    tZODov_Block* const nextFree = found->GetNextFree();

    int64_t gap;
    if (!topDown)
        gap = (Address(start) & mask) != 0 ? align - static_cast<int64_t>(Address(start) & mask) : 0;
    else
        gap = static_cast<int64_t>(((Address(start) + static_cast<uintptr_t>(avail - need)) & ~mask) - Address(start));
    const int64_t gapFound = gap;

    int32_t copied = 0;
    if (oldData != nullptr && oldDataSize > 0)
    {
        copied = oldDataSize < size ? oldDataSize : size;
        std::memmove(start + gap, oldData, static_cast<size_t>(copied));
    }

    tZODov_Block* frontFree = nullptr;
    if (gap > SPLITTHRESHOLD)
    {
        frontFree = found;
        block = reinterpret_cast<tZODov_Block*>(Bytes(found) + gap);
        frontFree->SetUpEmpty(previous, block, this, previousFree, nextFree);
        RemoveClearArea(Bytes(frontFree), Bytes(frontFree) + tZODov_Flags::FREEHEADER);
        ++m_NumFreeBlocks;
        if (!topDown)
            handle = m_FastPtrs.UpdateClaim(handle, frontFree);
        gap = 0;
    }

    tZODov_Block* tail = nullptr;
    if (avail - need - gapFound > SPLITTHRESHOLD)
        tail = reinterpret_cast<tZODov_Block*>(Bytes(block) + headerSize + gap + need);

    block->m_Flags = m_Flags;
    block->SetUpClaimed(frontFree != nullptr ? frontFree : previous, tail != nullptr ? tail : next, size,
                        Bytes(block) + headerSize + gap, this, flags, line, file, copied);
    RemoveClearArea(Bytes(block), Bytes(tail != nullptr ? tail : next));

    tZODov_Block* followingFree;
    if (tail != nullptr)
    {
        tail->SetUpEmpty(block, next, this, frontFree != nullptr ? frontFree : previousFree, nextFree);
        RemoveClearArea(Bytes(tail), Bytes(tail) + tZODov_Flags::FREEHEADER);
        followingFree = tail;
    }
    else
    {
        if (frontFree == nullptr)
        {
            if (previousFree != nullptr)
                previousFree->SetNextFree(nextFree);
            nextFree->SetPrevFree(previousFree);
        }
        --m_NumFreeBlocks;
        followingFree = nextFree;
    }

    m_FastPtrs.LastUpdateClaim(handle, followingFree, frontFree, block);
    m_InclusiveFree -= block->GetSize();
    return block;
}

void tZODov_NormMem::Release(tZODov_Block* block)
{
    DoRelease(block, true);
}

void tZODov_NormMem::DoRelease(tZODov_Block* block, bool clearNow)
{
    m_InclusiveFree += block->GetSize();
    uint8_t* clearStart = Bytes(block) + tZODov_Flags::FREEHEADER;
    uint8_t* clearEnd = block->GetEnd();

    tZODov_Block* start = block;
    tZODov_Block* previous = block->m_pPrev;
    tZODov_Block* next = block->m_pNext;
    tZODov_Block* newNext = next;
    tZODov_Block* previousFree = nullptr;
    tZODov_Block* nextFree = nullptr;
    bool linked = false;

    if (previous != nullptr && previous->IsEmpty())
    {
        start = previous;
        previousFree = previous->GetPrevFree();
        nextFree = previous->GetNextFree();
        clearStart = Bytes(block);
        --m_NumFreeBlocks;
        linked = true;
    }
    if (next->IsEmpty())
    {
        if (next != m_pEnd)
        {
            newNext = next->m_pNext;
            clearEnd = Bytes(next) + tZODov_Flags::FREEHEADER;
            if (!linked)
                previousFree = next->GetPrevFree();
            nextFree = next->GetNextFree();
            --m_NumFreeBlocks;
        }
        else
        {
            if (!linked)
                previousFree = m_pEnd->GetPrevFree();
            nextFree = m_pEnd;
        }
        linked = true;
    }
    if (!linked)
    {
        nextFree = m_FastPtrs.GetClosestFreeBlock(block);
        previousFree = nextFree->GetPrevFree();
    }

    start->SetUpEmpty(start->m_pPrev, newNext, this, previousFree, nextFree);
    ++m_NumFreeBlocks;
    m_FastPtrs.UpdateRelease(start);

    if (!m_Flags.Has(tZODov_Flags::CLEARRELEASE) || clearStart >= clearEnd)
        return;
    if (clearNow)
    {
        tZODov::Clear(clearStart, static_cast<int32_t>(clearEnd - clearStart),
                      static_cast<int32_t>(tZODov_HeapI::m_ClearReleasedMemoryValue));
        return;
    }
    m_pClearStart = clearStart;
    m_pClearEnd = clearEnd;
    m_pClearGapStart = nullptr;
    m_pClearGapEnd = nullptr;
}

void tZODov_NormMem::RemoveClearArea(uint8_t* start, uint8_t* end)
{
    if (m_pClearStart == nullptr)
        return;
    if (start <= m_pClearStart)
    {
        if (end > m_pClearStart)
        {
            m_pClearStart = end;
            if (m_pClearGapStart != nullptr && m_pClearGapStart < end)
            {
                if (m_pClearGapEnd > end)
                    m_pClearStart = m_pClearGapEnd;
                m_pClearGapStart = m_pClearGapEnd = nullptr;
            }
        }
    }
    else if (start < m_pClearEnd && end >= m_pClearEnd)
    {
        m_pClearEnd = start;
        if (m_pClearGapStart != nullptr && m_pClearGapEnd >= start)
        {
            if (m_pClearGapStart < start)
                m_pClearEnd = m_pClearGapStart;
            m_pClearGapStart = m_pClearGapEnd = nullptr;
        }
    }
    else if (start < m_pClearEnd)
    {
        if (m_pClearGapStart == nullptr)
        {
            m_pClearGapStart = start;
            m_pClearGapEnd = end;
        }
        else
        {
            if (start < m_pClearGapStart)
            {
                ZQASSERTL(end >= m_pClearGapStart, ASSERT_CONDITION, "pEnd >=m_pClearGapStart");
                m_pClearGapStart = start;
            }
            else
                ZQASSERTL(start <= m_pClearGapEnd, ASSERT_CONDITION, "pStart <= m_pClearGapEnd");
            if (end > m_pClearGapEnd)
                m_pClearGapEnd = end;
        }
    }
    if (m_pClearStart >= m_pClearEnd)
        m_pClearStart = m_pClearEnd = m_pClearGapStart = m_pClearGapEnd = nullptr;
}

void tZODov_NormMem::FlushClearArea()
{
    if (m_pClearStart != nullptr)
    {
        const int32_t value = static_cast<int32_t>(tZODov_HeapI::m_ClearReleasedMemoryValue);
        if (m_pClearGapStart == nullptr)
            tZODov::Clear(m_pClearStart, static_cast<int32_t>(m_pClearEnd - m_pClearStart), value);
        else
        {
            tZODov::Clear(m_pClearStart, static_cast<int32_t>(m_pClearGapStart - m_pClearStart), value);
            tZODov::Clear(m_pClearGapEnd, static_cast<int32_t>(m_pClearEnd - m_pClearGapEnd), value);
        }
    }
    m_pClearStart = m_pClearEnd = m_pClearGapStart = m_pClearGapEnd = nullptr;
}

bool tZODov_NormMem::CheckAddress(const void* p) const
{
    return p >= static_cast<const void*>(m_pStart) && p <= static_cast<const void*>(m_pEnd);
}

int32_t tZODov_NormMem::AmountFree(bool inclusive) const
{
    return inclusive ? m_InclusiveFree : m_InclusiveFree - m_NumFreeBlocks * tZODov_Flags::FREEHEADER;
}

int32_t tZODov_NormMem::FreeMem() const
{
    return m_InclusiveFree;
}

void tZODov_NormMem::SetDebugVars(tZODov_DebugVarsPerType* vars)
{
    tZODov_MemType::SetDebugVars(vars);
    vars->m_pAmountFree = &m_InclusiveFree;
}

int32_t tZODov_NormMem::LargestBlock(int32_t alignment, int32_t)
{
    const int64_t align = int64_t{1} << alignment;
    const uintptr_t mask = static_cast<uintptr_t>(align - 1);
    const int64_t headerSize = m_Flags.GetSize();
    const int64_t postSize = m_Flags.GetPostSize();
    int64_t best = 0;
    int32_t steps = 0;
    for (tZODov_Block* block = m_FastPtrs.m_pPtrs[0]; block != m_pEnd && InRange(block) && steps <= m_NumFreeBlocks;
         block = block->GetNextFree(), ++steps)
    {
        const int64_t avail = block->GetSize() - headerSize - postSize;
        if (avail > best)
        {
            const uintptr_t misalignment = Address(Bytes(block) + headerSize) & mask;
            const int64_t usable = avail - (misalignment != 0 ? align - static_cast<int64_t>(misalignment) : 0);
            if (usable > best)
                best = usable;
        }
    }
    return static_cast<int32_t>(best);
}

tZODov_Block* tZODov_NormMem::Resize(tZODov_Block* block, int32_t size)
{
    ZQASSERT(size != 0, "You can not reallocate a block to zero bytes");
    const int64_t newSize = RoundUp4(size);
    tZODov_Block* next = block->m_pNext;
    const int64_t extra = (next->IsEmpty() && next != m_pEnd) ? next->GetSize() : 0;
    const int64_t dataSize = block->GetDataSize();
    if (newSize >= dataSize + extra)
        return nullptr;

    m_ClaimedUser -= static_cast<int32_t>(dataSize);
    uint8_t* data = block->m_pData;
    uint8_t* const oldDataEnd = data + dataSize;
    tZODov_Block* successorPrevFree = nullptr;
    tZODov_Block* successorNextFree = nullptr;
    tZODov_Block* newNext = next;
    if (extra > 0)
    {
        successorPrevFree = next->GetPrevFree();
        successorNextFree = next->GetNextFree();
        if (successorPrevFree != nullptr)
            successorPrevFree->SetNextFree(successorNextFree);
        successorNextFree->SetPrevFree(successorPrevFree);
        --m_NumFreeBlocks;
        m_InclusiveFree -= static_cast<int32_t>(extra);
        m_ClaimedInclusive += static_cast<int32_t>(extra);
        newNext = next->m_pNext;
        block->m_pNext = newNext;
        newNext->m_pPrev = block;
    }

    tZODov_Block* split = nullptr;
    if (extra + dataSize - newSize > SPLITTHRESHOLD)
    {
        split = reinterpret_cast<tZODov_Block*>(data + newSize + block->m_Flags.GetPostSize());
        tZODov_Block* previousFree = successorPrevFree;
        tZODov_Block* nextFree = successorNextFree;
        if (extra == 0)
        {
            nextFree = m_FastPtrs.GetClosestFreeBlock(block);
            previousFree = nextFree->GetPrevFree();
        }
        block->m_pNext = split;
        split->SetUpEmpty(block, newNext, this, previousFree, nextFree);
        if (m_Flags.Has(tZODov_Flags::CLEARRELEASE))
        {
            uint8_t* clearStart = Bytes(split) + tZODov_Flags::FREEHEADER;
            uint8_t* clearEnd = extra > 0 ? Bytes(next) + tZODov_Flags::FREEHEADER : oldDataEnd;
            if (clearEnd > clearStart)
                tZODov::Clear(clearStart, static_cast<int32_t>(clearEnd - clearStart),
                              static_cast<int32_t>(tZODov_HeapI::m_ClearReleasedMemoryValue));
        }
        const int32_t splitSize = split->GetSize();
        m_InclusiveFree += splitSize;
        m_ClaimedInclusive -= splitSize;
        ++m_NumFreeBlocks;
    }

    uint32_t* backPointer = block->m_Flags.SetCookies(block, data + newSize);
    tZODovAddr<tZODov_Block> self{};
    self = block;
    *backPointer = self.m_Physical;
    m_ClaimedUser += block->GetDataSize();

    if (split != nullptr)
        m_FastPtrs.UpdateResize(block, split);
    else if (extra > 0)
        m_FastPtrs.UpdateResize(block, successorNextFree);
    return block;
}

tZODov_Block* tZODov_NormMem::Realloc(tZODov_Block* block, int32_t size, uint32_t flags, int32_t alignment,
                                      int32_t bank, int32_t line, const char* file)
{
    const int64_t roundedSize = RoundUp4(size);
    const int64_t headerSize = m_Flags.GetSize();
    const int64_t need = roundedSize + m_Flags.GetPostSize();
    const int64_t align = int64_t{1} << alignment;
    tZODov_Block* previous = block->m_pPrev;
    tZODov_Block* next = block->m_pNext;
    const bool previousFree = previous != nullptr && previous->IsEmpty();
    int64_t total = block->GetSize();
    if (next->IsEmpty() && next != m_pEnd)
        total += next->GetSize();
    if (previousFree)
        total += previous->GetSize();
    // The merged free block starts at the previous block when that one is free: its data start decides the fit.
    const uint8_t* start = Bytes(previousFree ? previous : block) + headerSize;
    const bool aligned = (Address(start) & static_cast<uintptr_t>(align - 1)) == 0;
    const int64_t avail = total - headerSize;
    const bool fits = (aligned && avail > need) || avail >= need + align - (aligned ? 1 : 0);

    uint8_t* data = block->m_pData;
    const int32_t dataSize = block->GetDataSize();
    const tZODov_Descriptor* descriptor = block->m_Flags.GetDescriptor();
    if (!fits)
    {
        tZODov_Block* moved =
            StartClaim(static_cast<int32_t>(roundedSize), flags, alignment, bank, line, file, data, dataSize);
        if (moved != nullptr)
        {
            if (descriptor != nullptr)
                tZODov_Budget::ClearDescriptor(dataSize, descriptor->m_BudgetID);
            m_pHeap->FragRelease(block);
            StartRelease(block);
        }
        return moved;
    }

    const int32_t copyLength = dataSize < roundedSize ? dataSize : static_cast<int32_t>(roundedSize);
    // The free-block links that the release writes may lie over the first data words.
    uint8_t saved[8];
    uint8_t* const linksEnd = Bytes(block) + tZODov_Flags::FREEHEADER;
    const int32_t savedLength = data < linksEnd ? static_cast<int32_t>(linksEnd - data) : 0;
    std::memcpy(saved, data, static_cast<size_t>(savedLength));

    if (m_pCheckedClaim == block)
        m_pCheckedClaim = nullptr;
    m_ClaimedInclusive -= block->GetSize();
    m_ClaimedUser -= dataSize;
    --m_ClaimedBlocks;
    if (descriptor != nullptr)
        tZODov_Budget::ClearDescriptor(dataSize, descriptor->m_BudgetID);
    m_pHeap->FragRelease(block);
    DoRelease(block, false);

    tZODov_Block* moved =
        StartClaim(static_cast<int32_t>(roundedSize), flags, alignment, bank, line, file, data, copyLength);
    ZQASSERTL(moved != nullptr, ASSERT_CONDITION, "pBlock");
    if (moved != nullptr)
        std::memcpy(moved->m_pData.Get(), saved,
                    static_cast<size_t>(savedLength < copyLength ? savedLength : copyLength));
    FlushClearArea();
    return moved;
}

bool tZODov_NormMem::CheckMemTypeData(bool)
{
    const int32_t bound = m_NumFreeBlocks + 1;
    int32_t steps = 0;
    for (tZODov_Block* block = m_FastPtrs.m_pPtrs[0]; block != m_pEnd; ++steps)
    {
        tZODovAddr<tZODov_Block>* link = block->GetNextFreeAddress();
        tZODov_Block* next = *link;
        if (!InRange(next) || steps > bound)
        {
            ReportBadLink(link, block, false);
            return false;
        }
        block = next;
    }
    steps = 0;
    tZODov_Block* block = m_FastPtrs.m_pPtrs[N];
    if (block != m_pEnd)
        for (; block != m_pStart; ++steps)
        {
            tZODovAddr<tZODov_Block>* link = block->GetPrevFreeAddress();
            tZODov_Block* previous = *link;
            if (previous == nullptr)
                break;
            if (!InRange(previous) || steps > bound)
            {
                ReportBadLink(link, block, true);
                return false;
            }
            block = previous;
        }
    return m_FastPtrs.Check(m_pHeap);
}

void tZODov_NormMem::ReportBadLink(const void* link, const tZODov_Block* block, bool backward) const
{
    char text[1024];
    int length = std::snprintf(text, sizeof text,
                               "8;\nMEMORY OVERWRITE DETECTED at 0x%x in the Normal Memory of Heap %d\n,%spointer in "
                               "the block header is invalid.\nThe block's debug data is as follows:\n%s",
                               OSCachedToPhysical(link), tZODov::GetCurrentHeap(),
                               backward ? "The Previous " : "The Next ", block->GetDebugString());
    if (length < 0 || length >= static_cast<int>(sizeof text))
        length = static_cast<int>(sizeof text) - 1;
    LastValidErrorMsg(text + length, text + sizeof text);
    ZQASSERTF(false, ("%s", text));
}
