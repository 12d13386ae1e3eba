// The heap: turns a claim flag word into a memory type, size and alignment, serves 4- and 8-byte claims from the
// small-block pools, falls back from one memory type to the next, enforces that a block is released by the operation
// that matches its claim, and serialises all of it with one mutex shared by every heap.
#include "ZODov/ZODovHeap.h"
#include "ZQDebug/ZQDebug.h"

#include <atomic>
#include <cstring>

#if ZQ_HEAP_POISON
#include <sanitizer/asan_interface.h>
#endif

const char* tZODov_HeapI::m_pValidError = nullptr;
const void* tZODov_HeapI::m_pMemoryOverwrite = nullptr;

namespace
{
// Every heap that exists, so that a block's memory-type word can be checked before it is called through.
constexpr int32_t MAXHEAPS = 16;
// A null entry is a free slot. The slots are atomics because the constructor, the destructor and
// IsMemType touch them without the heap mutex.
std::atomic<tZODov_HeapI*> s_Heaps[MAXHEAPS];

// Works in 64 bits so that the sum cannot overflow: 5 gives 8, and 2147483647 gives 2147483648,
// which the callers compare with INT32_MAX before they narrow the result.
int64_t RoundUp4(int64_t size)
{
    return (size + 3) & ~int64_t{3};
}

// Holds the heap mutex for a scope and remembers in m_bHeld whether this object took it. Lock and
// Unlock therefore do nothing when the state is already the one asked for, and the destructor
// never gives back a mutex that was released early or not taken.
class tHeapLock
{
  public:
    // With take false the object starts without the mutex. Claim uses this when the caller holds
    // the mutex already, or to put off taking it.
    explicit tHeapLock(bool take = true) : m_bHeld(take)
    {
        if (m_bHeld)
            ZODov_LockHeapMutex();
    }
    ~tHeapLock() { Unlock(); }
    void Lock()
    {
        if (!m_bHeld)
            ZODov_LockHeapMutex();
        m_bHeld = true;
    }
    void Unlock()
    {
        if (m_bHeld)
            ZODov_UnlockHeapMutex();
        m_bHeld = false;
    }
    tHeapLock(const tHeapLock&) = delete;
    tHeapLock& operator=(const tHeapLock&) = delete;

  private:
    bool m_bHeld;
};

// The memory types open a claim's whole data: its size rounded up to whole words, and without post cookies what is
// left up to the next block. The bytes beyond the size asked close again here, so that a read past the end of a
// claim is reported however its size rounds.
void CloseSlack(void* data, int64_t size, int64_t dataSize)
{
    uint8_t* const bytes = static_cast<uint8_t*>(data);
    // For 5 bytes asked in a data area of 8, bytes 5 to 7 are closed. When both sizes agree there
    // is nothing to close.
    if (data != nullptr && size < dataSize)
        tZODov_NormMem::Poison(bytes + size, bytes + dataSize);
}

// How many of a block's first bytes its owner may use: all of them, or under AddressSanitizer those before the first
// closed one (the size asked, within the sanitizer's 8-byte granules).
int32_t UsableBytes(const void* data, int32_t bytes)
{
#if ZQ_HEAP_POISON
    // The sanitizer returns the address of the first closed byte, or null when the whole range is
    // open, so the distance from data is the usable size: a first closed byte at data + 13 gives
    // 13.
    if (data != nullptr && bytes > 0)
        if (const void* closed = __asan_region_is_poisoned(const_cast<void*>(data), static_cast<size_t>(bytes)))
            return static_cast<int32_t>(static_cast<const uint8_t*>(closed) - static_cast<const uint8_t*>(data));
#else
    (void)data;
#endif
    return bytes;
}

// Releases a small block to its page under the pool mutex.
void ReleaseSmall(tZODov_HeapI::tSmallAllocator* page, void* data)
{
    // The pool mutex alone guards a page. Release and DeleteRelease come here before they take the
    // heap mutex, so giving back a small block does not wait for work on the larger ones.
    ZODov_LockPoolMutex();
    page->Release(data);
    ZODov_UnlockPoolMutex();
}

#if ZQ_DEVTOOLS
uint32_t ReportAddress(const void* p)
{
    // An address with no physical counterpart is reported by the low 32 bits of its host pointer,
    // which is what the 8-digit format has room for.
    const uint32_t physical = OSCachedToPhysical(p);
    return physical != OS_PHYSICAL_INVALID ? physical : static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}
#endif
} // namespace

// The heap object lies at the front of the memory it manages: size counts from this, the object
// included, and the blocks start behind it. The memory types get their back pointer, debug
// counters, names and inherited flags before normal memory is laid out.
tZODov_HeapI::tZODov_HeapI(tZODov_Heap* parent, int32_t size)
{
    m_NormMem.m_pHeap = this;
    m_ByPassMem.m_pHeap = this;
    m_SlowMem.m_pHeap = this;
    m_NormMem.SetDebugVars(&m_DebugVars.m_Types[0]);
    m_ByPassMem.SetDebugVars(&m_DebugVars.m_Types[1]);
    m_SlowMem.SetDebugVars(&m_DebugVars.m_Types[2]);
    m_NormMem.m_pMemTypeName = "Normal";
    m_ByPassMem.m_pMemTypeName = "ByPass";
    m_SlowMem.m_pMemTypeName = "Slow";
    if (parent != nullptr)
    {
        // A child heap starts with its parent's debug features, for normal memory alone; the other
        // two types are not copied.
        tZODov_HeapI* parentImpl = parent->GetImpl();
        m_NormMem.m_Flags = parentImpl->m_NormMem.m_Flags;
        m_NormMem.m_EmptyFlags = parentImpl->m_NormMem.m_EmptyFlags;
    }

    uint8_t* self = reinterpret_cast<uint8_t*>(this);
    const uintptr_t firstAddress = (reinterpret_cast<uintptr_t>(self + sizeof(*this)) + 3) & ~uintptr_t{3};
    // The end address stays FREEHEADER bytes short of the region and is rounded down, so a header
    // of that size placed there still lies inside it. The start is rounded up for the same reason:
    // neither end may leave the region.
    const uintptr_t endAddress = (reinterpret_cast<uintptr_t>(self + size) - tZODov_Flags::FREEHEADER) & ~uintptr_t{3};
    m_NormMem.Initialise(reinterpret_cast<tZODov_Block*>(firstAddress), reinterpret_cast<tZODov_Block*>(endAddress));

    for (std::atomic<tZODov_HeapI*>& slot : s_Heaps)
    {
        // A failed exchange writes the slot's content into the expected value, so it is set to
        // null afresh for each slot. The exchange also keeps two heaps built at the same time from
        // taking one slot.
        tZODov_HeapI* empty = nullptr;
        if (slot.compare_exchange_strong(empty, this))
            break;
    }
    // Features 0 under a mask of one bit clears just that bit, and for bypass memory alone; its
    // other features keep their values.
    SetDebugFeatures(0, tZODov_Flags::CLEARRELEASE, tZODov::BYPASS);
}

tZODov_HeapI::~tZODov_HeapI()
{
    // The exchange succeeds just on the slot that holds this heap, so other heaps' entries stay.
    // From then on IsMemType no longer accepts this heap's memory types.
    for (std::atomic<tZODov_HeapI*>& slot : s_Heaps)
    {
        tZODov_HeapI* self = this;
        if (slot.compare_exchange_strong(self, nullptr))
            break;
    }
}

// Compares addresses and never reads through p, so a word from a damaged block can be passed in.
// It takes no mutex.
bool tZODov_HeapI::IsMemType(const void* p)
{
    for (const std::atomic<tZODov_HeapI*>& slot : s_Heaps)
    {
        const tZODov_HeapI* heap = slot.load(std::memory_order_acquire);
        if (heap != nullptr && (p == &heap->m_NormMem || p == &heap->m_ByPassMem || p == &heap->m_SlowMem))
            return true;
    }
    return false;
}

// Alignments here are powers of two given by their exponent. The natural one grows while twice its
// bytes still fit in the size, up to the host's: from 2, a size of 12 passes 8 <= 12 and reaches
// 3, then stops at 16 > 12, giving 8-byte alignment. A stricter request wins. The shift is done in
// 64 bits so that it cannot overflow for sizes near INT32_MAX.
int32_t tZODov_HeapI::AlignmentFor(int32_t roundedSize, int32_t requested)
{
    int32_t natural = m_MinimumAlignment;
    while (natural < m_HostAlignment && (int64_t{2} << natural) <= roundedSize)
        ++natural;
    return requested > natural ? requested : natural;
}

// Each test wants all bits of the type's value set, and bypass is tested first, so it wins for a
// word that passes both tests. Whatever passes neither, 0 included, means normal memory.
tZODov_MemType* tZODov_HeapI::GetMemType(uint32_t flags)
{
    if ((flags & tZODov::BYPASS) == tZODov::BYPASS)
        return &m_ByPassMem;
    if ((flags & tZODov::SLOW) == tZODov::SLOW)
        return &m_SlowMem;
    return &m_NormMem;
}

// The types form a ring: normal, bypass, slow and back to normal. Claim and Realloc start anywhere
// on it and stop when they are back at their first type, so a request is tried once on each.
tZODov_MemType* tZODov_HeapI::NextMemType(tZODov_MemType* memType)
{
    if (memType == &m_NormMem)
        return &m_ByPassMem;
    if (memType == &m_ByPassMem)
        return &m_SlowMem;
    return &m_NormMem;
}

tZODov_Block* tZODov_HeapI::GetBlock(const void* data) const
{
    // Checked before the lock so that an address outside the heaps' memory is turned away without
    // waiting for the mutex. FindBlock tests it again because its other callers go there directly.
    if (!CheckGlobalAddress(data))
        return nullptr;
    tHeapLock lock;
    return FindBlock(data);
}

// Finds a block from its data address; the caller holds the heap mutex. The word before the data,
// behind any pre-cookies, holds the block's 32-bit address. That word is not believed until the
// block it names points back at the same data and passes IsValid, so a stray address gives null.
tZODov_Block* tZODov_HeapI::FindBlock(const void* data) const
{
    if (!CheckGlobalAddress(data) || (reinterpret_cast<uintptr_t>(data) & 3) != 0)
        return nullptr;
    const uint32_t* lowest = static_cast<const uint32_t*>(OSPhysicalToCached(OS_PHYSICAL_LO));
    const uint32_t* word = static_cast<const uint32_t*>(data) - 1;
    // Steps back over however many cookie words lie before the data. The lower bound keeps the
    // walk inside the memory when it meets nothing but cookies.
    while (word >= lowest && *word == m_PreCookie)
        --word;
    // The bound is tested before the word is read: for data at the very start of the memory, word
    // already lies below it. Zero or a value that is not a multiple of 4 cannot be a block's
    // address.
    if (word < lowest || *word == 0 || (*word & 3) != 0)
        return nullptr;
    tZODov_Block* block = tZODovAddr<tZODov_Block>{*word}.Get();
    // The order matters: the address has to be known as the heaps' own before m_pData is read
    // through it.
    if (!CheckGlobalAddress(block) || block->m_pData.Get() != data || !block->IsValid(this))
        return nullptr;
    return block;
}

// Takes a block out of its memory type's list of claims, which runs from m_pFirstClaim to
// m_pLastFragClaim. It reads the block's links and memory type, so it has to run before
// StartRelease. A block that carries no links is left alone.
void tZODov_HeapI::FragRelease(tZODov_Block* block)
{
    tZODov_FragPtrs* frag = block->m_Flags.GetFragPtrs();
    if (frag == nullptr)
        return;
    tZODov_MemType* memType = block->m_pMType;
    tZODov_Block* previous = frag->GetPrev();
    tZODov_Block* next = frag->m_pNext;
    if (previous != nullptr)
    {
        tZODov_FragPtrs* previousFrag = previous->m_Flags.GetFragPtrs();
        ZQASSERTL(previousFrag != nullptr && previousFrag->m_pNext.Get() == block, ASSERT_CONDITION,
                  "(pFragPrev)&&(pFragPrev->m_pNext == pBlock)");
        if (previousFrag != nullptr)
            previousFrag->m_pNext = next;
    }
    else
        memType->m_pFirstClaim = next;
    if (next != nullptr)
    {
        tZODov_FragPtrs* nextFrag = next->m_Flags.GetFragPtrs();
        ZQASSERTL(nextFrag != nullptr && nextFrag->GetPrev() == block, ASSERT_CONDITION,
                  "(pFragNext)&&((((uint32)pFragNext->m_pPrev) & ~1) == (uint32)pBlock)");
        // The low bit of m_pPrev is a mark, not part of the address: it records that a block
        // claimed before this one has gone while this one stayed. Releasing B from A, B, C leaves
        // C with A's address plus 1; releasing A from A, B leaves B with 1, a mark and no
        // predecessor.
        if (nextFrag != nullptr)
            nextFrag->m_pPrev = frag->m_pPrev | 1;
        // Reached when a later claim is still in the list. With FRAGCHECK on, blocks are thus
        // expected back in the reverse order of their claims.
        ZQASSERT(!memType->m_Flags.Has(tZODov_Flags::FRAGCHECK), "Fragmentation occured.");
    }
    else
        memType->m_pLastFragClaim = previous;
    frag->m_pNext = nullptr;
    frag->m_pPrev = 0;
}

// Small plain claims try the pools first; the rest, and those the pools cannot serve, go to the
// memory type named in flags and then round the ring of types. With NOLOCK the caller must already
// hold the heap mutex, and it is neither taken nor given back here. The result is null for a
// negative size or when no type has room.
void* tZODov_HeapI::Claim(int32_t size, uint32_t flags, int32_t line, const char* file)
{
    // Taken before the low-memory reports, which read the counters that other threads' claims and releases write. The
    // release build has no reports: a claim from the small-block pools does not take the heap mutex at all.
    const bool locking = (flags & tZODov::NOLOCK) == 0;
#if ZQ_DEVTOOLS
    tHeapLock lock(locking);
    {
        // Each report is tied to the heap's total, with a limit of about a tenth of it: 10MB for
        // heaps of 100MB and up, down to 64KB for those of 640KB and up. A large heap can set off
        // several: with 100MB in total and 3MB free, the 10MB and 5MB reports fire and the 2MB one
        // does not.
        const int32_t free = m_NormMem.m_InclusiveFree;
        const int32_t total = free + m_NormMem.m_ClaimedInclusive;
        const int32_t heap = tZODov::GetCurrentHeap();
        ZQASSERTF(!(total >= 0x6400000 && free <= 10 << 20), ("Heap %d: Less than %s left", heap, "10MB"));
        ZQASSERTF(!(total >= 0x3200000 && free <= 5 << 20), ("Heap %d: Less than %s left", heap, "5MB"));
        ZQASSERTF(!(total >= 0x1400000 && free <= 2 << 20), ("Heap %d: Less than %s left", heap, "2MB"));
        ZQASSERTF(!(total >= 0xA00000 && free <= 1 << 20), ("Heap %d: Less than %s left", heap, "1MB"));
        ZQASSERTF(!(total >= 0x500000 && free <= 512 << 10), ("Heap %d: Less than %s left", heap, "512KB"));
        ZQASSERTF(!(total >= 0x280000 && free <= 256 << 10), ("Heap %d: Less than %s left", heap, "256KB"));
        ZQASSERTF(!(total >= 0x140000 && free <= 128 << 10), ("Heap %d: Less than %s left", heap, "128KB"));
        ZQASSERTF(!(total >= 0xA0000 && free <= 64 << 10), ("Heap %d: Less than %s left", heap, "64KB"));
    }
#else
    tHeapLock lock(false);
#endif
    ZQASSERTF(size >= 0, ("8;Attempting to claim negative amount\nRequested %d bytes", size));
    if (size < 0)
        return nullptr; // a negative size is a caller's fault, never a claim

    ZQASSERT(!m_Lock || m_LockMarkedOnly, "The heap is locked and you have tried to claim memory from it.");
    // A claim of zero bytes is served as one byte, so it still yields an address of its own that
    // can be released.
    if (size == 0)
        size = 1;
    const uint32_t memTypeField = flags & tZODov::MEMTYPEMASK;
    // Bits 8 to 12 of flags hold the alignment as a power of two: 5 asks for 32 bytes. Zero, or
    // anything below the minimum, becomes the minimum.
    int32_t alignment = static_cast<int32_t>((flags >> 8) & 31);
    if (alignment < m_MinimumAlignment)
        alignment = m_MinimumAlignment;
    ZQASSERT(alignment <= 20, "7;Check alignment, did you really want to align to greater than 1MB ?");
    const int32_t bank = static_cast<int32_t>(flags & tZODov::BANKMASK);
    const int64_t rounded = RoundUp4(size);
    if (file == nullptr)
        file = "KBM";

    tZODov_Block* block = nullptr;
    tZODov_MemType* memType = GetMemType(flags);
    // A size that no longer fits 32 bits after rounding skips all the types and ends in the
    // failure below with block still null.
    if (rounded <= INT32_MAX)
    {
        const int32_t roundedSize = static_cast<int32_t>(rounded);
        // The alignment is settled before the pool test, which depends on it: an 8-byte claim that
        // asks for 16-byte alignment fails 16 <= 8 and goes to a memory type. ClaimSmall is given
        // neither alignment nor flags, which is also why claims with ZERO stay out of the pools.
        alignment = AlignmentFor(roundedSize, alignment);
        if ((roundedSize == 4 || roundedSize == 8) &&
            (memTypeField == tZODov::NORMAL || memTypeField == tZODov::DEFAULT) &&
            (int64_t{1} << alignment) <= roundedSize && (flags & tZODov::ZERO) == 0)
        {
            // The pools have a mutex of their own, which comes after the heap mutex: a caller that holds the heap
            // mutex keeps it, any other claim lets it go first.
            if (locking)
                lock.Unlock();
            // Null from the pools is not a failure yet: the claim goes on as an ordinary one.
            if (void* small = tSmallAllocatorCollection::ClaimSmall(size, roundedSize))
                return small;
        }
        // Takes the mutex back after a pool attempt, or for the first time where it was not taken
        // at the top. If it is still held, this does nothing.
        if (locking)
            lock.Lock();
        tZODov_MemType* const first = memType;
        // Tries each type once. A claim for slow memory, for example, goes to slow, then normal,
        // then bypass; memType is left on the type that served it.
        do
        {
            block = memType->StartClaim(roundedSize, flags, alignment, bank, line, file, nullptr, 0);
            if (block == nullptr)
                memType = NextMemType(memType);
        } while (block == nullptr && memType != first);
    }
    if (block != nullptr)
    {
        memType->UpdateCheckCount();
        // Uses the size the caller asked for, not the rounded one, so a claim of 13 bytes has
        // everything from byte 13 on closed.
        CloseSlack(block->m_pData, size, block->GetDataSize());
        return block->m_pData;
    }
    // The mutex is let go before the failure is reported, so the report does not keep other
    // threads out of the heap.
    lock.Unlock();
    ZQASSERTL(false, ASSERT_FATAL, "Insufficient memory for claim");
    return nullptr;
}

// Pool slots are told apart first and need no heap mutex. For other blocks the order is fixed:
// budget, check count and claim list all read the block, so StartRelease, which gives it up, comes
// last. Null is ignored, and an address without a block is reported and otherwise left alone.
void tZODov_HeapI::Release(void* data)
{
    if (data == nullptr)
        return;
    if (tSmallAllocator* page = tSmallAllocator::GetSmallAllocator(data))
    {
        ReleaseSmall(page, data);
        return;
    }
    tHeapLock lock;
    tZODov_Block* block = FindBlock(data);
    if (block == nullptr)
    {
#if ZQ_DEVTOOLS
        ZQDebug_Printf("Trying to release address 0x%08x\n", ReportAddress(data));
#endif
        ZQASSERT(
            false,
            "7;You tried to release a block of memory not managed by ZODov. Perhaps you have released it already?");
        return;
    }
    // Blocks claimed without a descriptor have no budget entry to clear.
    if (const tZODov_Descriptor* descriptor = block->m_Flags.GetDescriptor())
        tZODov_Budget::ClearDescriptor(block->GetDataSize(), descriptor->m_BudgetID);
    ZQASSERT(!block->m_Flags.Has(tZODov::NEW | tZODov::NEWARRAY),
             "9;You tried to release a block of memory using Release but claimed the memory using new. You must claim "
             "using Claim to release with Release");
    tZODov_MemType* memType = block->m_pMType;
    memType->UpdateCheckCount();
    FragRelease(block);
    memType->StartRelease(block);
}

// Takes the same path as Release but expects the mark of new or of new array on the block, as
// array says. Pool slots leave before that test, so a mismatch between the two is not noticed for
// them.
void tZODov_HeapI::DeleteRelease(void* data, bool array)
{
    if (data == nullptr)
        return;
    if (tSmallAllocator* page = tSmallAllocator::GetSmallAllocator(data))
    {
        ReleaseSmall(page, data);
        return;
    }
    tHeapLock lock;
    tZODov_Block* block = FindBlock(data);
    if (block == nullptr)
    {
        ZQASSERT(false, "7^QJ;You tried to release a block of memory not managed by ZODov. Perhaps you have released "
                        "it already?");
        return;
    }
    if (const tZODov_Descriptor* descriptor = block->m_Flags.GetDescriptor())
        tZODov_Budget::ClearDescriptor(block->GetDataSize(), descriptor->m_BudgetID);
#if ZQ_DEVTOOLS
    if (array)
        ZQASSERT(block->m_Flags.Has(tZODov::NEWARRAY),
                 "9;You tried to release a block of memory using delete array but claimed the memory using Claim or "
                 "delete. You must claim using new array to release with delete array");
    else
        ZQASSERT(block->m_Flags.Has(tZODov::NEW),
                 "9;You tried to release a block of memory using delete but claimed the memory using Claim or new "
                 "array. You must claim using new to release with delete");
#else
    (void)array;
#endif
    tZODov_MemType* memType = block->m_pMType;
    memType->UpdateCheckCount();
    FragRelease(block);
    memType->StartRelease(block);
}

// Works in two ways. With flags the data may move, within its memory type or to another, and the
// new address is returned. With flags of 0 it must stay where it is, so the result is data itself
// or null. Null data is a plain claim, or null when flags is 0 as well.
void* tZODov_HeapI::Realloc(void* data, int32_t size, uint32_t flags, int32_t line, const char* file)
{
    ZQASSERT(!m_Lock || m_LockMarkedOnly, "You have tried to reallocate a block of memory in a heap that is locked.");
    if (data == nullptr)
        return flags == 0 ? nullptr : Claim(size, flags, line, file);
    ZQASSERT(size != 0, "You may not reallocate a block to zero bytes");
    if (size < 0)
        return nullptr;

    if (tSmallAllocator* page = tSmallAllocator::GetSmallAllocator(data))
    {
        // A pool slot has a fixed size and cannot be resized in place.
        if (flags == 0)
            return nullptr;
        // Claimed before the pool mutex is taken: the claim may need the heap mutex, which comes
        // first in the locking order, and the pool mutex itself.
        void* moved = tZODov::Claim(size, flags, line, file);
        if (moved == nullptr)
            return nullptr;
        // The whole slot is copied, the bytes beyond its claim's size included: the release closes them again. The
        // slot's shadow is shared with its neighbour's, so it opens under the pool mutex.
        ZODov_LockPoolMutex();
        tZODov_NormMem::Expose(data, static_cast<uint8_t*>(data) + page->m_BlockSize);
        // Copies the smaller of the two sizes: growing a slot of 8 to 20 bytes copies 8, shrinking
        // it to 4 copies 4.
        std::memcpy(moved, data, static_cast<size_t>(size < page->m_BlockSize ? size : page->m_BlockSize));
        page->Release(data);
        ZODov_UnlockPoolMutex();
        return moved;
    }

    tHeapLock lock;
    tZODov_Block* block = FindBlock(data);
    if (block == nullptr)
        return nullptr;
    tZODov_MemType* memType = block->m_pMType;
    // Counted up before the comparison, so the number to stop on is that of the reallocation now
    // starting.
    ++memType->m_CurReallocNum;
    ZQASSERT(memType->m_CurReallocNum != memType->m_StopOnReallocNum, "Stop on realloc");

    memType->UpdateCheckCount();
    bool checked = false;
    // The check runs before this call changes the block, so damage found here was done earlier. It
    // is recorded further down, once the resulting block is known.
    if (memType->NeedToCheck())
    {
        if (!memType->CheckIntegrity(memType->m_Flags.Has(tZODov_Flags::THOROUGHCHECK)))
            ZQASSERT(false, "Heap corrupt due to overwrite in your code.");
        checked = true;
    }
    tZODov_Descriptor* descriptor = block->m_Flags.GetDescriptor();
    // The memory types copy and move the whole old data, its bytes beyond the size asked included: they are opened
    // for that, and closed again when the data stays where it was.
    const int32_t oldSize = block->GetDataSize();
    // Has to be read before Expose, which opens the whole data and would hide how much the caller
    // could use. A failed call closes the bytes from here on again.
    const int32_t oldUsable = UsableBytes(data, oldSize);
    tZODov_NormMem::Expose(data, static_cast<uint8_t*>(data) + oldSize);

    if (flags != 0)
    {
        // A caller that passes a line of -1 or no file keeps the values of the original claim,
        // taken from its descriptor.
        if (descriptor != nullptr)
        {
            if (line == -1)
                line = descriptor->m_ID;
            if (file == nullptr)
                file = descriptor->m_pName.Get();
        }
        if (file == nullptr)
            file = "KBM";
        int32_t alignment = static_cast<int32_t>((flags >> 8) & 31);
        if (alignment < m_MinimumAlignment)
            alignment = m_MinimumAlignment;
        ZQASSERT(alignment <= 20, "7;Check alignment, did you really want to align to greater than 1MB ?");
        const int32_t bank = static_cast<int32_t>(flags & tZODov::BANKMASK);
        const int64_t rounded = RoundUp4(size);
        tZODov_Block* result = nullptr;
        tZODov_MemType* candidate = GetMemType(flags);
        if (rounded <= INT32_MAX)
        {
            const int32_t roundedSize = static_cast<int32_t>(rounded);
            alignment = AlignmentFor(roundedSize, alignment);
            tZODov_MemType* const first = candidate;
            do
            {
                // Another memory type gets a new claim that is handed the old data and its size,
                // and the old block is released after that claim succeeds. The block's own type
                // does the whole job in its Realloc. Release takes the heap mutex a second time
                // here, which works because it is recursive.
                if (candidate != memType)
                {
                    result = candidate->StartClaim(roundedSize, flags, alignment, bank, line, file, data,
                                                   block->GetDataSize());
                    if (result != nullptr)
                        Release(data);
                }
                else
                    result = memType->Realloc(block, roundedSize, flags, alignment, bank, line, file);
                if (result == nullptr)
                    candidate = NextMemType(candidate);
            } while (result == nullptr && candidate != first);
        }
        // Recorded on the type that was checked, the old block's, even when the data ended up in
        // another one.
        if (checked)
            memType->RecordCheck(tZODov_MemType::CTREALLOC, memType->m_CurReallocNum, result);
        if (result == nullptr)
        {
            // The caller keeps the old data after a failure, so its slack is closed at the old
            // limit and not at the size asked for now.
            CloseSlack(data, oldUsable, oldSize);
            return nullptr;
        }
        candidate->UpdateCheckCount();
        CloseSlack(result->m_pData, size, result->GetDataSize());
        return result->m_pData;
    }

    // The budget number is saved before Resize changes the block; -1 stands for a block without a
    // descriptor.
    const int32_t budget = descriptor != nullptr ? descriptor->m_BudgetID : -1;
    if (checked)
        memType->RecordCheck(tZODov_MemType::CTREALLOC, memType->m_CurReallocNum, block);
    tZODov_Block* resized = memType->Resize(block, size);
    if (resized == nullptr)
    {
        CloseSlack(data, oldUsable, oldSize);
        return nullptr;
    }
    // The data did not move, so the same address now gets the limit that fits the new size.
    CloseSlack(data, size, resized->GetDataSize());
    lock.Unlock();
    tZODov_Budget::ClearDescriptor(oldSize, budget);
    if (descriptor != nullptr)
        tZODov_Budget::SetDescriptor(resized->GetDataSize(), descriptor);
    return data;
}

void tZODov_HeapI::PrintBreakDown(bool unmarkedOnly, unsigned long)
{
    {
        // Held across all three sections, so they show the heap at one moment.
        tHeapLock lock;
        ZQDebug_Printf("Sort currently ignored\n");
        ZQDebug_Printf("<h1> Heap 0x%X to 0x%X ordered by address</h1>\n", OSCachedToPhysical(this),
                       OSCachedToPhysical(m_NormMem.m_pEnd));
        ZQDebug_Printf("<h1> Normal memory 0x%X to 0x%X</h1>\n", OSCachedToPhysical(m_NormMem.m_pStart),
                       OSCachedToPhysical(m_NormMem.m_pEnd));
        m_NormMem.PrintBreakDown(unmarkedOnly);
        ZQDebug_Printf("<h1> ByPass Memory</h1>\n");
        m_ByPassMem.PrintBreakDown(unmarkedOnly);
        ZQDebug_Printf("<h1> Slow Memory</h1>\n");
        m_SlowMem.PrintBreakDown(unmarkedOnly);
    }
    ZQDebug_Printf("<hr>\n");
}

namespace
{
// Optional viewer called by Debug with the normal memory; while it is null, Debug does nothing.
tZODovHeapViewFn s_fnHeapView = nullptr;
} // namespace

void ZODov_SetHeapView(tZODovHeapViewFn view)
{
    s_fnHeapView = view;
}

void tZODov_HeapI::Debug()
{
    if (s_fnHeapView != nullptr)
        s_fnHeapView(m_NormMem);
}

void tZODov_HeapI::Mark(bool mark)
{
    // Keeps the blocks in place while the iterator walks them; no claim or release by another
    // thread can come between.
    tHeapLock lock;
    for (tZODov_Iterator it(this); !it.End();)
        it.GetAndProgress()->m_Flags.SetMark(mark);
}

void tZODov_HeapI::Mark(void* data, bool mark)
{
    tHeapLock lock;
    if (tZODov_Block* block = FindBlock(data))
        block->m_Flags.SetMark(mark);
}

int32_t tZODov_HeapI::LargestBlock(uint32_t flags)
{
    tHeapLock lock;
    // Decoded and raised as in Claim, so the answer is for the alignment a real claim would get.
    // It covers the one type that flags names, without Claim's fallback to the others.
    int32_t alignment = static_cast<int32_t>((flags >> 8) & 31);
    if (alignment < m_MinimumAlignment)
        alignment = m_MinimumAlignment;
    // A large claim gets the host's alignment as well.
    alignment = AlignmentFor(INT32_MAX, alignment);
    return GetMemType(flags)->LargestBlock(alignment, static_cast<int32_t>(flags & tZODov::BANKMASK));
}

void tZODov_HeapI::SetConstant(void* data, bool constant)
{
    if (tZODov_Block* block = GetBlock(data))
        block->m_Flags.SetConstant(constant);
}

int32_t tZODov_HeapI::UsedMem(uint32_t flags, bool inclusive)
{
    tZODov_MemType* memType = GetMemType(flags);
    return inclusive ? memType->m_ClaimedInclusive : memType->m_ClaimedUser;
}

int32_t tZODov_HeapI::FreeMem(uint32_t flags)
{
    return GetMemType(flags)->FreeMem();
}

int32_t tZODov_HeapI::NumBlocks(uint32_t flags, bool claimed)
{
    tZODov_MemType* memType = GetMemType(flags);
    return claimed ? memType->m_ClaimedBlocks : memType->m_NumFreeBlocks;
}

// Not the heap mutex: this sets the state that the assertions in Claim and Realloc test. While it
// is locked they object to new claims and reallocations, unless markedOnly is set.
void tZODov_HeapI::Lock(bool lock, bool markedOnly)
{
    m_Lock = lock;
    m_LockMarkedOnly = markedOnly;
}

// True means intact. Flags of 0 checks all three types and stops at the first bad one; otherwise
// the named type alone is checked. Types that pass are noted as last checked by the user. A
// thorough check also fails on fragmentation, and looks for it in all the types whichever one was
// named.
bool tZODov_HeapI::CheckIntegrity(bool thorough, uint32_t flags)
{
    tHeapLock lock;
    if (flags != 0)
    {
        tZODov_MemType* memType = GetMemType(flags);
        if (!memType->CheckIntegrity(thorough))
            return false;
        memType->m_CheckedType = tZODov_MemType::CTUSER;
        return !(thorough && CheckForFragmentation(0));
    }
    for (tZODov_MemType* memType :
         {static_cast<tZODov_MemType*>(&m_NormMem), static_cast<tZODov_MemType*>(&m_ByPassMem),
          static_cast<tZODov_MemType*>(&m_SlowMem)})
    {
        if (!memType->CheckIntegrity(thorough))
            return false;
        memType->m_CheckedType = tZODov_MemType::CTUSER;
    }
    return !(thorough && CheckForFragmentation(0));
}

// True means fragmented. With flags of 0 the search ends at the first type that is.
bool tZODov_HeapI::CheckForFragmentation(uint32_t flags)
{
    tHeapLock lock;
    if (flags == 0)
        return m_NormMem.CheckForFragmentation() || m_ByPassMem.CheckForFragmentation() ||
               m_SlowMem.CheckForFragmentation();
    return GetMemType(flags)->CheckForFragmentation();
}

bool tZODov_HeapI::IsValid(const void* data)
{
    return GetBlock(data) != nullptr;
}

// Gives 0 for null, for an address outside the heaps' memory and for one without a block.
// Otherwise the answer depends on the build: a claim of 13 bytes on an 8-byte boundary gives 13
// under the sanitizer, and without it the whole data size, at least 16.
int32_t tZODov_HeapI::GetSize(const void* data)
{
    if (data == nullptr)
        return 0;
    // Under AddressSanitizer a block holds what its claim asked for, as the sanitizer's own blocks do: the bytes
    // beyond it are closed, and a caller that copies a whole block copies those it may read.
    if (const tSmallAllocator* page = tSmallAllocator::GetSmallAllocator(data))
    {
        // A pool slot shares its shadow granule with a neighbour that another thread may claim or release meanwhile:
        // the shadow is read under the pool mutex, as it is written.
        ZODov_LockPoolMutex();
        const int32_t usable = UsableBytes(data, page->m_BlockSize);
        ZODov_UnlockPoolMutex();
        return usable;
    }
    if (!CheckGlobalAddress(data))
        return 0;
    // Held while the shadow is read as well: a claim or release beside the block rewrites the shadow under it.
    tHeapLock lock;
    if (const tZODov_Block* block = FindBlock(data))
        return UsableBytes(data, block->GetDataSize());
    return 0;
}

// Changes the features in mask and keeps the rest, for one memory type or, with memType 0, for all
// three. Returns the previous word, that of slow memory when all were changed, or -1 when memType
// names no type.
int32_t tZODov_HeapI::SetDebugFeatures(uint32_t features, uint32_t mask, uint32_t memType)
{
    tHeapLock lock;
    mask &= tZODov_Flags::FEATUREMASK;
    tZODov_MemType* selected[3] = {};
    int32_t count = 0;
    if (memType == 0)
    {
        selected[count++] = &m_NormMem;
        selected[count++] = &m_ByPassMem;
        selected[count++] = &m_SlowMem;
    }
    else if ((memType & tZODov::MEMTYPEMASK) == tZODov::SLOW)
        selected[count++] = &m_SlowMem;
    else if ((memType & tZODov::MEMTYPEMASK) == tZODov::BYPASS)
        selected[count++] = &m_ByPassMem;
    else if ((memType & tZODov::MEMTYPEMASK) == tZODov::NORMAL)
        selected[count++] = &m_NormMem;
    if (count == 0)
    {
        ZQASSERT(false, "You failed to pass a valid memtype to SetDebugFeatures()");
        return -1;
    }
    uint32_t previous = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        previous = selected[i]->m_EmptyFlags.m_Value;
        // With previous bits 0110, mask 0011 and features 0001 the new word is 0101: the low two
        // bits come from features, the upper two stay.
        const uint32_t word = (features & mask) | (previous & ~mask);
        // Both words carry the same features and differ in the EMPTY bit alone: set in the flags
        // for free blocks, clear in those for claimed ones.
        selected[i]->m_EmptyFlags.m_Value = word | tZODov_Flags::EMPTY;
        selected[i]->m_Flags.m_Value = word & ~tZODov_Flags::EMPTY;
    }
    return static_cast<int32_t>(previous);
}

tZODov_HeapI* tZODov_HeapI::GetImpl()
{
    return this;
}

int32_t tZODov_HeapI::AmountFree(uint32_t flags, bool inclusive)
{
    return GetMemType(flags)->AmountFree(inclusive);
}

void tZODov_HeapI::SetCurClaimNum(int32_t number, uint32_t flags)
{
    // A flags of 0 means all three types here, not normal memory as it does in GetMemType. The
    // other counter setters below follow the same rule.
    if (flags != 0)
        GetMemType(flags)->m_CurClaimNum = number;
    else
        m_NormMem.m_CurClaimNum = m_ByPassMem.m_CurClaimNum = m_SlowMem.m_CurClaimNum = number;
}

void tZODov_HeapI::SetCurReleaseNum(int32_t number, uint32_t flags)
{
    if (flags != 0)
        GetMemType(flags)->m_CurReleaseNum = number;
    else
        m_NormMem.m_CurReleaseNum = m_ByPassMem.m_CurReleaseNum = m_SlowMem.m_CurReleaseNum = number;
}

int32_t tZODov_HeapI::StopOnClaimNum(int32_t number, uint32_t flags)
{
    // Sets the number to stop on and returns the current one, so a caller can see how far the
    // count has come. When all three types are set, the count returned is normal memory's.
    if (flags != 0)
    {
        GetMemType(flags)->m_StopOnClaimNum = number;
        return GetMemType(flags)->m_CurClaimNum;
    }
    m_NormMem.m_StopOnClaimNum = m_ByPassMem.m_StopOnClaimNum = m_SlowMem.m_StopOnClaimNum = number;
    return m_NormMem.m_CurClaimNum;
}

int32_t tZODov_HeapI::StopOnReleaseNum(int32_t number, uint32_t flags)
{
    if (flags != 0)
    {
        GetMemType(flags)->m_StopOnReleaseNum = number;
        return GetMemType(flags)->m_CurReleaseNum;
    }
    m_NormMem.m_StopOnReleaseNum = m_ByPassMem.m_StopOnReleaseNum = m_SlowMem.m_StopOnReleaseNum = number;
    return m_NormMem.m_CurReleaseNum;
}

tTreeSize* tZODov_HeapI::CalcTreeBreakdown(bool unmarkedOnly)
{
    tHeapLock lock;
    // The tree is reset before the walk fills it, both under one hold of the mutex. Normal memory
    // alone is counted.
    tTreeSize::Init();
    return m_NormMem.CalcTreeBreakdown(unmarkedOnly);
}

void tZODov_HeapI::DumpClaimList(bool unmarkedOnly)
{
    // The walk claims its own table, so it holds the (recursive) mutex: no other thread changes the list under it.
    tHeapLock lock;
    m_NormMem.DumpClaimList(unmarkedOnly);
}

bool tZODov_HeapI::CheckAddress(const void* p)
{
    return CheckGlobalAddress(p);
}

// Budgets are not kept per heap: this and the next three calls go to the static functions of
// tZODov_Budget, the class Release and Realloc report to, whichever heap they are made on.
void tZODov_HeapI::PushBudget(int32_t budget, int32_t subID, const char* description)
{
    tZODov_Budget::Push(budget, subID, description);
}

void tZODov_HeapI::PopBudget()
{
    tZODov_Budget::Pop();
}

void tZODov_HeapI::SetBudgetID(int32_t budget, const char* name, uint32_t limit)
{
    tZODov_Budget::SetBudgetID(budget, name, limit);
}

int32_t tZODov_HeapI::GetBudgetUse(int32_t budget)
{
    return tZODov_Budget::GetBudgetUse(budget);
}
