// Normal memory: the blocks of a heap in address order, the address-ordered free list and the index that finds the
// first fit, coalescing on release, resizing in place and the deferred clear area.
#include "ZODov/ZODovHeap.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdio>
#include <cstring>

#if ZQ_HEAP_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace
{
// The fast pointer table holds two halves: entries 0 to N - 1 point forward, to the lowest free
// block of each size class, and entries N to 2N - 1 point backward, to the highest.
constexpr int32_t N = tZODov_FastPtrs::NUMCLASSES;

uint8_t* Bytes(const void* p)
{
    return static_cast<uint8_t*>(const_cast<void*>(p));
}

uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// Rounds up to a whole number of 4-byte words: 13 becomes 16 and 16 stays 16. The sum is made in
// 64 bits, so a size near the 32-bit limit does not wrap.
int64_t RoundUp4(int64_t size)
{
    return (size + 3) & ~int64_t{3};
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Fast pointers

void tZODov_FastPtrs::Refresh(const tZODov_FreeIndex& index, tZODov_Block* end)
{
    // The end block stands above every block: a backward pointer of a class without blocks stays where the class
    // below it points, so that the backward pointers do not grow with the class.
    for (int32_t k = 0; k < N; ++k)
    {
        tZODov_Block* lowest = index.First(GetSize(k), nullptr);
        tZODov_Block* highest = index.Last(GetSize(k), nullptr);
        m_pPtrs[k] = lowest != nullptr ? lowest : end;
        m_pPtrs[N + k] = highest != nullptr ? highest : (k > 0 ? m_pPtrs[N + k - 1] : end);
    }
}

// Walks the free list from both ends and compares it with the fast pointers. It reads the table as
// it stands, so the caller refreshes it first, as CheckMemTypeData does. The end block closes the
// forward walk and is not counted in either direction.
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
        // One block may serve several classes, so k moves past each pointer that names it. The
        // class k then reached must be too large for the block. If classes 0 and 1 point at a
        // 40-byte block, k becomes 2 and 40 < 64 passes; a 64-byte block there would mean that
        // pointer 2 missed it.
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
    // Classes too large for the free blocks present point at the end block, which the walk does
    // not visit, so they are skipped here. If k still falls short of N, some pointer names a block
    // that the list does not contain.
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
    // With no backward pointer for the smallest class, the walk starts from the end block's own
    // backward link, so that a block still linked there is found.
    tZODov_Block* backStart = m_pPtrs[N] == end ? end->GetPrevFree() : m_pPtrs[N];
    int32_t backwardCount = 0;
    for (tZODov_Block* block = backStart; block != nullptr;)
    {
        if (!memory.InRange(block))
            return false;
        if (!visit(backward, k, backwardCount, block))
            return false;
        // The backward walk stops at the block where the forward walk began, so both cover the
        // same stretch and their counts can be compared.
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
// Poisoning

void tZODov_NormMem::Poison(const void* start, const void* end)
{
#if ZQ_HEAP_POISON
    if (end > start)
        __asan_poison_memory_region(start, static_cast<size_t>(Bytes(end) - Bytes(start)));
#else
    (void)start;
    (void)end;
#endif
}

// Opens a range to the sanitizer and does nothing in builds without heap poisoning. An empty or
// reversed range is ignored, which lets callers pass computed bounds without testing them first.
void tZODov_NormMem::Expose(const void* start, const void* end)
{
#if ZQ_HEAP_POISON
    if (end > start)
        __asan_unpoison_memory_region(start, static_cast<size_t>(Bytes(end) - Bytes(start)));
#else
    (void)start;
    (void)end;
#endif
}

// ---------------------------------------------------------------------------------------------------------------------
// Normal memory

tZODov_Block* tZODov_NormMem::FirstFree() const
{
    // A minimum size of 1 accepts whatever block the index holds. With none left the end block is
    // returned instead of null, so a loop over the free list needs just the one stop condition.
    tZODov_Block* block = m_FreeIndex.First(1, nullptr);
    return block != nullptr ? block : m_pEnd;
}

tZODov_Block* tZODov_NormMem::LastFree() const
{
    tZODov_Block* block = m_FreeIndex.Last(1, nullptr);
    return block != nullptr ? block : m_pEnd;
}

void tZODov_NormMem::RefreshFastPtrs()
{
    m_FastPtrs.Refresh(m_FreeIndex, m_pEnd);
}

// Turns the span between two headers into one large free block followed by the end block. The end
// block is marked empty for good: it terminates the free list, is never merged and is not inserted
// in the index as a free block.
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
    // The end block is included in this count but not in m_InclusiveFree, so a completely claimed
    // heap still counts one free block.
    m_NumFreeBlocks = 2;
    m_FreeIndex.Initialise(first, end);
    m_FreeIndex.Insert(first, first->GetSize());
    RefreshFastPtrs();
    Poison(first, Bytes(end) + tZODov_Flags::FREEHEADER);
}

// Confirms that both free neighbours point back at the block before a claim rewrites their links.
// The range tests come first because the later tests read through those pointers. The previous
// link may be null for the first free block, but the next link may not, since the end block closes
// the list.
bool tZODov_NormMem::FreeLinksIntact(tZODov_Block* block) const
{
    tZODov_Block* previous = block->GetPrevFree();
    tZODov_Block* next = block->GetNextFree();
    if (!InRange(next))
        ReportBadLink(block->GetNextFreeAddress(), block, false);
    else if (previous != nullptr && !InRange(previous))
        ReportBadLink(block->GetPrevFreeAddress(), block, true);
    else if (previous != nullptr && previous->GetNextFree() != block)
        ReportBadLink(previous->GetNextFreeAddress(), previous, false);
    else if (next->GetPrevFree() != block)
        ReportBadLink(next->GetPrevFreeAddress(), next, true);
    else
        return true;
    return false;
}

// Finds a free block, places the data in it and returns what is left over in front and behind to
// the free list. The alignment is an exponent, so 4 asks for 16 bytes. Null is returned, with the
// heap unchanged, when nothing fits or the block found has damaged links. Old data, if given, is
// copied before the new headers are written, as it may lie inside the block being claimed.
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

    // The first fit: the lowest free block that holds the data with its alignment (the highest, top-down). The index
    // yields the blocks large enough in address order; only the alignment can still turn one down.
    const int64_t wanted = need + headerSize;
    tZODov_Block* block = topDown ? m_FreeIndex.Last(wanted, nullptr) : m_FreeIndex.First(wanted, nullptr);
    int64_t avail = 0;
    uint8_t* start = nullptr;
    for (;; block = topDown ? m_FreeIndex.Last(wanted, block) : m_FreeIndex.First(wanted, block))
    {
        if (block == nullptr)
            return nullptr;
        avail = block->GetSize() - headerSize;
        start = Bytes(block) + headerSize;
        // A misaligned start costs the padding up to the next boundary. With 16-byte alignment, a
        // start 8 bytes past a boundary and a need of 68, the block must offer 68 + 16 - 8 = 76
        // bytes.
        const uintptr_t misalignment = Address(start) & mask;
        if (avail >= need && (misalignment == 0 || need + align - static_cast<int64_t>(misalignment) <= avail))
            break;
    }
    // The headers the set-up below writes lie far apart: the free block's neighbours in address order and on the free
    // list, and where a split leaves the rest. Asked for together, their cache misses overlap instead of following
    // one another.
    if (!topDown)
    {
        const uintptr_t misalignment = Address(start) & mask;
        const int64_t gap = misalignment != 0 ? align - static_cast<int64_t>(misalignment) : 0;
        if (avail - need - gap > SPLITTHRESHOLD)
            __builtin_prefetch(start + gap + need, 1);
    }
    __builtin_prefetch(block->m_pNext.Get(), 1);
    __builtin_prefetch(block->GetPrevFree(), 1);
    __builtin_prefetch(block->GetNextFree(), 1);
    if (!block->IsEmpty())
    {
        ZQASSERT(false, "Fast pointers should always point to free memory");
        return nullptr;
    }
    if (!FreeLinksIntact(block))
        return nullptr;

    // Everything the set-up needs from the free block is read now: the copy below may overwrite its links.
    tZODov_Block* const found = block;
    tZODov_Block* const previous = found->m_pPrev;
    tZODov_Block* const next = found->m_pNext;
    tZODov_Block* const previousFree = found->GetPrevFree();
    tZODov_Block* const nextFree = found->GetNextFree();

    // The gap is the distance from the first possible data address to the chosen one. Top-down,
    // the data is pushed to the end and rounded down: start 0x1008, avail 200, need 68 and 16-byte
    // alignment give 0x108C, then 0x1080, a gap of 120 with 12 bytes left behind. The fit test
    // above keeps the rounding from going below start.
    int64_t gap;
    if (!topDown)
        gap = (Address(start) & mask) != 0 ? align - static_cast<int64_t>(Address(start) & mask) : 0;
    else
        gap = static_cast<int64_t>(((Address(start) + static_cast<uintptr_t>(avail - need)) & ~mask) - Address(start));
    const int64_t gapFound = gap;
    uint8_t* const data = start + gap;
    // Only the data changes state: the rest of the free block stays closed as it was, headers included (the heap
    // writes those without the sanitizer's checks). The data (to the post cookie, or without cookies to where the
    // next block will start) is opened before the copy and the fill reach it.
    const bool splitsTail = avail - need - gapFound > SPLITTHRESHOLD;
    Expose(data, m_Flags.Has(tZODov_Flags::COOKIES) || splitsTail ? data + size : Bytes(next));

    int32_t copied = 0;
    if (oldData != nullptr && oldDataSize > 0)
    {
        copied = oldDataSize < size ? oldDataSize : size;
        // Source and target can overlap when a reallocation claims the space it has just released,
        // so this has to be memmove.
        std::memmove(data, oldData, static_cast<size_t>(copied));
    }

    tZODov_Block* frontFree = nullptr;
    // A wide gap becomes a free block of its own at the old address, and the claimed header moves
    // up by the gap, which leaves the data address unchanged. A narrow gap stays inside the
    // claimed block, between its header and its data.
    if (gap > SPLITTHRESHOLD)
    {
        frontFree = found;
        block = reinterpret_cast<tZODov_Block*>(Bytes(found) + gap);
        frontFree->SetUpEmpty(previous, block, this, previousFree, nextFree);
        RemoveClearArea(Bytes(frontFree), Bytes(frontFree) + tZODov_Flags::FREEHEADER);
        ++m_NumFreeBlocks;
        gap = 0;
    }

    tZODov_Block* tail = nullptr;
    if (splitsTail)
        tail = reinterpret_cast<tZODov_Block*>(Bytes(block) + headerSize + gap + need);

    block->m_Flags = m_Flags;
    block->SetUpClaimed(frontFree != nullptr ? frontFree : previous, tail != nullptr ? tail : next, size,
                        Bytes(block) + headerSize + gap, this, flags, line, file, copied);
    // The whole claimed block leaves the pending fill area, or FlushClearArea would overwrite live
    // data. For the free pieces in front and behind just the headers are taken out, because their
    // bodies still have to be filled.
    RemoveClearArea(Bytes(block), Bytes(tail != nullptr ? tail : next));

    if (tail != nullptr)
    {
        tail->SetUpEmpty(block, next, this, frontFree != nullptr ? frontFree : previousFree, nextFree);
        RemoveClearArea(Bytes(tail), Bytes(tail) + tZODov_Flags::FREEHEADER);
    }
    else
    {
        if (frontFree == nullptr)
        {
            if (previousFree != nullptr)
                previousFree->SetNextFree(nextFree);
            nextFree->SetPrevFree(previousFree);
        }
        // The free block count changes by one less than the number of free pieces left: -1 when
        // the block is used whole, 0 with a piece in front or behind, and +1 with both.
        --m_NumFreeBlocks;
    }

    // The index follows the same cases. A front piece keeps its address and just shrinks, a lone
    // tail takes over the entry of the block it came from, and a block used whole loses its entry.
    if (frontFree != nullptr)
    {
        m_FreeIndex.SetSize(frontFree, frontFree->GetSize());
        if (tail != nullptr)
            m_FreeIndex.Insert(tail, tail->GetSize());
    }
    else if (tail != nullptr)
        m_FreeIndex.Move(found, tail, tail->GetSize());
    else
        m_FreeIndex.Erase(found);
    m_InclusiveFree -= block->GetSize();
    return block;
}

void tZODov_NormMem::Release(tZODov_Block* block)
{
    DoRelease(block, true);
}

// Frees a block and merges it with free neighbours on either side, then returns the resulting free
// block, which starts at the predecessor if that was free. With clearNow false the fill is left
// pending and nothing is closed, so that Realloc can still copy the old data out. The claimed-side
// counters are not touched here.
tZODov_Block* tZODov_NormMem::DoRelease(tZODov_Block* block, bool clearNow)
{
    // Both the size and the end are read before the merge, while the block still ends at its own
    // successor.
    m_InclusiveFree += block->GetSize();
    uint8_t* clearStart = Bytes(block) + tZODov_Flags::FREEHEADER;
    uint8_t* clearEnd = block->GetEnd();
    // The bytes whose state the release changes: the block itself (its neighbours are closed already, free or not).
    uint8_t* const blockStart = Bytes(block);
    uint8_t* const blockEnd = block->GetEnd();

    tZODov_Block* start = block;
    tZODov_Block* previous = block->m_pPrev;
    tZODov_Block* next = block->m_pNext;
    tZODov_Block* newNext = next;
    tZODov_Block* previousFree = nullptr;
    tZODov_Block* nextFree = nullptr;
    bool linked = false;
    bool mergedNext = false;

    if (previous != nullptr && previous->IsEmpty())
    {
        start = previous;
        previousFree = previous->GetPrevFree();
        nextFree = previous->GetNextFree();
        // The released block's header now lies inside the merged block, so it is filled too. The
        // predecessor's own body is left out of the range.
        clearStart = Bytes(block);
        --m_NumFreeBlocks;
        linked = true;
    }
    if (next->IsEmpty())
    {
        if (next != m_pEnd)
        {
            // The successor is swallowed whole, but the fill reaches just past its header, as its
            // body was free already. If the predecessor merges as well, the previous link comes
            // from that one and the next link from this one.
            newNext = next->m_pNext;
            clearEnd = Bytes(next) + tZODov_Flags::FREEHEADER;
            if (!linked)
                previousFree = next->GetPrevFree();
            nextFree = next->GetNextFree();
            --m_NumFreeBlocks;
            mergedNext = true;
        }
        else
        {
            if (!linked)
                previousFree = m_pEnd->GetPrevFree();
            nextFree = m_pEnd;
        }
        linked = true;
    }
    // With no free neighbour to take links from, the place on the address-ordered list comes from
    // the index: the next free block above, or the end block, and whatever precedes it.
    if (!linked)
    {
        nextFree = m_FreeIndex.Above(block);
        if (nextFree == nullptr)
            nextFree = m_pEnd;
        previousFree = nextFree->GetPrevFree();
    }

    // A block merged into its free predecessor keeps that block's place on the free list: the free neighbours' links
    // to it already hold, and are not written again (they lie elsewhere in memory, most often out of the cache).
    const bool keepsPrevious = start != block;
    const bool keepsNext = keepsPrevious && !mergedNext;
    start->SetUpEmpty(start->m_pPrev, newNext, this, keepsPrevious ? nullptr : previousFree,
                      keepsNext ? nullptr : nextFree);
    start->SetPrevFree(previousFree);
    start->SetNextFree(nextFree);
    ++m_NumFreeBlocks;
    // The count first drops for each merged neighbour and then rises by one: +1 with no merge, 0
    // with one and -1 with both. The index must end with a single entry for the merged block, so
    // the successor's entry is erased when the predecessor's is kept, and moved when it is not.
    if (start != block)
    {
        if (mergedNext)
            m_FreeIndex.Erase(next);
        m_FreeIndex.SetSize(start, start->GetSize());
    }
    else if (mergedNext)
        m_FreeIndex.Move(next, start, start->GetSize());
    else
        m_FreeIndex.Insert(start, start->GetSize());

    const bool clear = m_Flags.Has(tZODov_Flags::CLEARRELEASE) && clearStart < clearEnd;
    if (clear && !clearNow)
    {
        // A release inside a reallocation: the caller fills what the new claim leaves free, and shades the range.
        m_pClearStart = clearStart;
        m_pClearEnd = clearEnd;
        m_pClearGapStart = nullptr;
        m_pClearGapEnd = nullptr;
        return start;
    }
    if (clear)
    {
        Expose(clearStart, clearEnd);
        tZODov::Clear(clearStart, static_cast<int32_t>(clearEnd - clearStart),
                      static_cast<int32_t>(tZODov_HeapI::m_ClearReleasedMemoryValue));
    }
    // The fill may have opened the header of a merged successor beyond the block's own end, so the
    // closing range is extended to cover it.
    if (clearNow)
        Poison(blockStart, clear && clearEnd > blockEnd ? clearEnd : blockEnd);
    return start;
}

// Cuts a range out of the pending fill area, which is held as one span with at most one gap. From
// an area 100 to 200, cutting 90 to 120 moves the start to 120, cutting 180 to 200 moves the end
// to 180, and cutting 140 to 160 opens a gap. A later cut inside the area must touch that gap,
// which holds because Claim cuts the block and then the tail header directly behind it.
void tZODov_NormMem::RemoveClearArea(uint8_t* start, uint8_t* end)
{
    if (m_pClearStart == nullptr)
        return;
    if (start <= m_pClearStart)
    {
        if (end > m_pClearStart)
        {
            m_pClearStart = end;
            // If the cut reaches into the gap, the piece before the gap is gone. The area then
            // begins at the end of the cut or of the gap, whichever is higher, and the gap is
            // dropped.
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
    // An area cut away completely is reset to null, the state that means no fill is pending.
    if (m_pClearStart >= m_pClearEnd)
        m_pClearStart = m_pClearEnd = m_pClearGapStart = m_pClearGapEnd = nullptr;
}

// Fills what remains of the pending area, on both sides of the gap if there is one, and forgets
// it. It has to run after the old data has been copied out, since it may fill over the place where
// that data lay.
void tZODov_NormMem::FlushClearArea()
{
    if (m_pClearStart != nullptr)
    {
        const int32_t value = static_cast<int32_t>(tZODov_HeapI::m_ClearReleasedMemoryValue);
        Expose(m_pClearStart, m_pClearEnd); // the caller closes the range again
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

// The exclusive figure takes one free header off for each counted block, the end block among them.
// Straight after Initialise it is the first block's size less two headers.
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
    // The address of the live counter is handed out, so a reader sees later claims and releases
    // without asking again.
    vars->m_pAmountFree = &m_InclusiveFree;
}

// Returns the largest data size a single free block could hold at the given alignment exponent,
// after header, post data and alignment padding, or 0 if there is none. The step limit ends the
// walk if a damaged link makes the list loop.
int32_t tZODov_NormMem::LargestBlock(int32_t alignment, int32_t)
{
    const int64_t align = int64_t{1} << alignment;
    const uintptr_t mask = static_cast<uintptr_t>(align - 1);
    const int64_t headerSize = m_Flags.GetSize();
    const int64_t postSize = m_Flags.GetPostSize();
    int64_t best = 0;
    int32_t steps = 0;
    for (tZODov_Block* block = FirstFree(); block != m_pEnd && InRange(block) && steps <= m_NumFreeBlocks;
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

// Grows or shrinks a block without moving its data, so the caller's pointer stays valid. A free
// successor is first absorbed whole, and the surplus is then split off again as a new free block.
// Null means that the size cannot be had here and that nothing has been changed.
tZODov_Block* tZODov_NormMem::Resize(tZODov_Block* block, int32_t size)
{
    ZQASSERT(size != 0, "You can not reallocate a block to zero bytes");
    const int64_t newSize = RoundUp4(size);
    tZODov_Block* next = block->m_pNext;
    const int64_t extra = (next->IsEmpty() && next != m_pEnd) ? next->GetSize() : 0;
    const int64_t dataSize = block->GetDataSize();
    // The new size must be strictly below the space at hand. With 100 data bytes and a free
    // successor of 60, a request for 156 goes ahead, while 157 rounds to 160 and is turned down.
    if (newSize >= dataSize + extra)
        return nullptr;

    // The old data size leaves the counter now and the new one is added at the end, read back from
    // the block once its new end has been set.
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
        m_FreeIndex.Erase(next);
    }

    tZODov_Block* split = nullptr;
    uint8_t* clearStart = nullptr;
    uint8_t* clearEnd = nullptr;
    if (extra + dataSize - newSize > SPLITTHRESHOLD)
    {
        split = reinterpret_cast<tZODov_Block*>(data + newSize + block->m_Flags.GetPostSize());
        tZODov_Block* previousFree = successorPrevFree;
        tZODov_Block* nextFree = successorNextFree;
        // When nothing was absorbed there are no free links to inherit, so the split block's
        // neighbours on the free list are looked up by address.
        if (extra == 0)
        {
            nextFree = m_FreeIndex.Above(block);
            if (nextFree == nullptr)
                nextFree = m_pEnd;
            previousFree = nextFree->GetPrevFree();
        }
        block->m_pNext = split;
        split->SetUpEmpty(block, newNext, this, previousFree, nextFree);
        if (m_Flags.Has(tZODov_Flags::CLEARRELEASE))
        {
            clearStart = Bytes(split) + tZODov_Flags::FREEHEADER;
            // After an absorbed successor the fill ends just past its old header, because the rest
            // was free before. In a plain shrink it ends where the old data did.
            clearEnd = extra > 0 ? Bytes(next) + tZODov_Flags::FREEHEADER : oldDataEnd;
            if (clearEnd > clearStart)
            {
                Expose(clearStart, clearEnd);
                tZODov::Clear(clearStart, static_cast<int32_t>(clearEnd - clearStart),
                              static_cast<int32_t>(tZODov_HeapI::m_ClearReleasedMemoryValue));
            }
        }
        const int32_t splitSize = split->GetSize();
        m_InclusiveFree += splitSize;
        m_ClaimedInclusive -= splitSize;
        ++m_NumFreeBlocks;
        m_FreeIndex.Insert(split, splitSize);
    }

    // The marks behind the data move with its end. SetCookies returns the word that receives the
    // block's own address, which is stored in the m_Physical form.
    uint32_t* backPointer = block->m_Flags.SetCookies(block, data + newSize);
    tZODovAddr<tZODov_Block> self{};
    self = block;
    *backPointer = self.m_Physical;
    m_ClaimedUser += block->GetDataSize();

    // Only the data's end moves: the bytes between the old and the new end change state, and the filled free space
    // closes again.
    uint8_t* const newDataEnd = data + block->GetDataSize();
    if (newDataEnd > oldDataEnd)
        Expose(oldDataEnd, newDataEnd);
    else
        Poison(newDataEnd, oldDataEnd);
    if (clearEnd > clearStart)
        Poison(clearStart, clearEnd);
    return block;
}

// Takes one of two routes. If the block together with its free neighbours cannot hold the new
// size, a new block is claimed while the old one still stands, and a failure leaves the old block
// claimed. Otherwise the block is released first and claimed again, so that the new block can use
// the merged space.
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
    // An aligned start needs more than the bare size, and a misaligned one needs a full alignment
    // step extra: a need of 72 at 16-byte alignment takes 88. An exact fit passes just for
    // alignment exponent 0, where the second test becomes avail >= need.
    const bool fits = (aligned && avail > need) || avail >= need + align - (aligned ? 1 : 0);

    uint8_t* data = block->m_pData;
    const int32_t dataSize = block->GetDataSize();
    const tZODov_Descriptor* descriptor = block->m_Flags.GetDescriptor();
    if (!fits)
    {
        // StartClaim receives the old data here, so the old block may be released only after it
        // has returned a block.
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
    // A claimed header can be shorter than a free one, and the data words below linksEnd would
    // then be overwritten by the free links. The buffer holds 8 bytes, so the data must start no
    // more than 8 bytes before the end of the free header.
    const int32_t savedLength = data < linksEnd ? static_cast<int32_t>(linksEnd - data) : 0;
    std::memcpy(saved, data, static_cast<size_t>(savedLength));

    if (m_pCheckedClaim == block)
        m_pCheckedClaim = nullptr;
    // DoRelease adjusts just the free counters, so the claimed counters, the budget and the
    // fragment record are settled here, while the block's header is still intact.
    m_ClaimedInclusive -= block->GetSize();
    m_ClaimedUser -= dataSize;
    --m_ClaimedBlocks;
    if (descriptor != nullptr)
        tZODov_Budget::ClearDescriptor(dataSize, descriptor->m_BudgetID);
    m_pHeap->FragRelease(block);
    // What the release and the deferred fill open: the block, and the header of a free block after it that merges.
    uint8_t* const oldStart = Bytes(block);
    uint8_t* const oldEnd = next->IsEmpty() && next != m_pEnd ? Bytes(next) + tZODov_Flags::FREEHEADER : block->GetEnd();
    DoRelease(block, false);

    // The merged block alone satisfies the request, so this claim is expected to succeed, though
    // the first fit may choose another block. The old bytes are still readable because the release
    // neither filled nor closed them.
    tZODov_Block* moved =
        StartClaim(static_cast<int32_t>(roundedSize), flags, alignment, bank, line, file, data, copyLength);
    ZQASSERTL(moved != nullptr, ASSERT_CONDITION, "pBlock");
    // The copy made by the claim may have carried free links in its first words, so the saved
    // bytes are put back over them, limited to the copied length when the block shrinks.
    if (moved != nullptr)
        std::memcpy(moved->m_pData.Get(), saved,
                    static_cast<size_t>(savedLength < copyLength ? savedLength : copyLength));
    // The order matters: the fill opens the old range, the range is then closed as a whole, and
    // the new data is opened last because it may lie within it.
    FlushClearArea();
    // The old block closes, except where the new data lies over it.
    Poison(oldStart, oldEnd);
    if (moved != nullptr)
        Expose(moved->m_pData.Get(), moved->m_pData.Get() + moved->GetDataSize());
    return moved;
}

// Checks that the links stay in range and do not loop in either direction before handing over to
// the full check of the fast pointers. Each link is taken by address, so that a report can name
// the overwritten word itself.
bool tZODov_NormMem::CheckMemTypeData(bool)
{
    // Claim and DoRelease keep just the free index up to date, so the fast pointers may be stale
    // until they are rebuilt here.
    RefreshFastPtrs();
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
    // snprintf returns the length the full text would have had, which can exceed the buffer. The
    // length is cut to 1023 so that the text appended next starts at the terminator and stays
    // inside the array.
    if (length < 0 || length >= static_cast<int>(sizeof text))
        length = static_cast<int>(sizeof text) - 1;
    LastValidErrorMsg(text + length, text + sizeof text);
    ZQASSERTF(false, ("%s", text));
}
