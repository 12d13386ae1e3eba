// The index of normal memory's free blocks by address (see tZODov_FreeIndex in ZODovHeap.h). Every operation runs
// under the heap mutex.
#include "Platform/OS/OS.h"
#include "ZODov/ZODovHeap.h"

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cerrno>
#include <cstring>

namespace
{
// Twice a size, rounded up to the block sizes' multiple of 4; 0 for a size no block reaches.
uint32_t Wanted(int64_t size)
{
    if (size < 1)
        size = 1;
    size = (size + 3) & ~int64_t{3};
    return size > INT32_MAX ? 0 : 2 * static_cast<uint32_t>(size);
}

// A mask with bit i set when entry i of the 16 at group is at least entry.
uint32_t AtLeast(const uint32_t* group, uint32_t entry)
{
#if defined(__SSE2__)
    // Unsigned comparison through the signed one: both sides with the sign bit flipped. The sixteen results (0 or -1)
    // are narrowed to bytes in order and read as one mask.
    const __m128i flip = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
    const __m128i wanted = _mm_xor_si128(_mm_set1_epi32(static_cast<int32_t>(entry)), flip);
    const __m128i* lanes = reinterpret_cast<const __m128i*>(group);
    const auto below = [&](int32_t i)
    { return _mm_cmpgt_epi32(wanted, _mm_xor_si128(_mm_loadu_si128(lanes + i), flip)); };
    const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(below(0), below(1)), _mm_packs_epi32(below(2), below(3)));
    return ~static_cast<uint32_t>(_mm_movemask_epi8(bytes)) & 0xFFFFu;
#else
    uint32_t mask = 0;
    for (int32_t i = 0; i < 16; ++i)
        mask |= static_cast<uint32_t>(group[i] >= entry) << i;
    return mask;
#endif
}

uint32_t Largest(const uint32_t* group)
{
#if defined(__SSE2__)
    const __m128i flip = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
    const auto larger = [](__m128i a, __m128i b)
    {
        const __m128i aBelow = _mm_cmpgt_epi32(b, a);
        return _mm_or_si128(_mm_and_si128(aBelow, b), _mm_andnot_si128(aBelow, a));
    };
    const __m128i* lanes = reinterpret_cast<const __m128i*>(group);
    __m128i largest = larger(
        larger(_mm_xor_si128(_mm_loadu_si128(lanes), flip), _mm_xor_si128(_mm_loadu_si128(lanes + 1), flip)),
        larger(_mm_xor_si128(_mm_loadu_si128(lanes + 2), flip), _mm_xor_si128(_mm_loadu_si128(lanes + 3), flip)));
    largest = larger(largest, _mm_shuffle_epi32(largest, _MM_SHUFFLE(1, 0, 3, 2)));
    largest = larger(largest, _mm_shuffle_epi32(largest, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(largest)) ^ 0x80000000u;
#else
    uint32_t largest = 0;
    for (int32_t i = 0; i < 16; ++i)
        largest = group[i] > largest ? group[i] : largest;
    return largest;
#endif
}
} // namespace

tZODov_FreeIndex::~tZODov_FreeIndex()
{
    if (m_pMapping != nullptr)
        munmap(m_pMapping, m_MappedSize);
}

void tZODov_FreeIndex::Initialise(const void* start, const void* end)
{
    static_assert(FAN == 16, "the group scans read 16 entries");
    if (m_pMapping != nullptr)
        munmap(m_pMapping, m_MappedSize);
    m_pBase = static_cast<const uint8_t*>(start);
    const size_t span = static_cast<size_t>(static_cast<const uint8_t*>(end) - m_pBase);
    size_t padded[MAXLEVELS] = {};
    size_t total = 0;
    m_NumLevels = 0;
    for (size_t entries = (span >> CELLSHIFT) + 1;; entries = (entries + FAN - 1) >> FANSHIFT)
    {
        m_Sizes[m_NumLevels] = entries;
        padded[m_NumLevels] = (entries + FAN - 1) & ~static_cast<size_t>(FAN - 1);
        total += padded[m_NumLevels];
        ++m_NumLevels;
        if (entries <= static_cast<size_t>(FAN) || m_NumLevels == MAXLEVELS)
            break;
    }
    const size_t page = 4096;
    m_MappedSize = (total * sizeof(uint32_t) + page - 1) & ~(page - 1);
    // Reserved, not committed: only the cells of blocks that are ever free are touched.
    m_pMapping =
        mmap(nullptr, m_MappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m_pMapping == MAP_FAILED)
        OSPanic(__FILE__, __LINE__, "ZODov: cannot reserve %zu bytes of host memory for a heap's free-block index: %s",
                m_MappedSize, std::strerror(errno));
    uint32_t* next = static_cast<uint32_t*>(m_pMapping);
    for (int32_t level = 0; level < m_NumLevels; ++level)
    {
        m_pLevels[level] = next;
        next += padded[level];
    }
    m_Count = 0;
    for (int32_t k = 0; k < NUMCLASSES; ++k)
    {
        m_LowHint[k] = NOLOW;
        m_HighHint[k] = NONE;
    }
}

void tZODov_FreeIndex::Set(size_t cell, uint32_t entry)
{
    uint32_t old = m_pLevels[0][cell];
    m_pLevels[0][cell] = entry;
    if (entry != 0)
    {
        // The hints of the block's classes now reach it. The hints stay ordered by class (a larger class's first
        // block lies no lower, its last no higher), so the first hint that already reaches it ends each walk.
        const int64_t at = static_cast<int64_t>(cell);
        const int32_t top = ClassOf(entry);
        for (int32_t k = top; k >= 0 && m_LowHint[k] > at; --k)
            m_LowHint[k] = at;
        for (int32_t k = top; k >= 0 && m_HighHint[k] < at; --k)
            m_HighHint[k] = at;
    }
    // The levels above follow: a larger entry climbs while it exceeds its group's largest; a smaller one that was
    // its group's largest has the group looked at again, as far up as the largest changes.
    size_t index = cell;
    for (int32_t level = 1; level < m_NumLevels; ++level)
    {
        const size_t group = index >> FANSHIFT;
        const uint32_t above = m_pLevels[level][group];
        uint32_t largest;
        if (entry >= above)
            largest = entry;
        else if (old < above)
            break; // another entry of the group is its largest, unchanged
        else
            largest = Largest(m_pLevels[level - 1] + (group << FANSHIFT));
        if (largest == above)
            break;
        m_pLevels[level][group] = largest;
        old = above;
        entry = largest;
        index = group;
    }
}

void tZODov_FreeIndex::Move(const tZODov_Block* from, const tZODov_Block* to, int32_t size)
{
    const size_t old = CellOf(from);
    const size_t cell = CellOf(to);
    const uint32_t entry = EntryFor(to, size);
    if (old == cell)
    {
        Set(cell, entry);
        return;
    }
    // The new entry first. When it is the larger, the old one is then no group's largest and its removal stops at the
    // first level. When it is the smaller (a claim from the front of a free block), it stops at the first level
    // below the old one's largest, and the old one's removal, which looks its groups over again anyway, finds it
    // there: the levels above are written once, not lowered by the removal and raised again.
    Set(cell, entry);
    Set(old, 0);
}

int64_t tZODov_FreeIndex::Next(uint32_t entry, int32_t level, size_t index) const
{
    // Up: the first entry from index on, in its group or in the groups after it at the levels above.
    for (;; index = (index >> FANSHIFT) + 1, ++level)
    {
        if (level >= m_NumLevels || index >= m_Sizes[level])
            return NONE;
        const size_t group = index & ~static_cast<size_t>(FAN - 1);
        const uint32_t mask = AtLeast(m_pLevels[level] + group, entry) & (0xFFFFu << (index & (FAN - 1)));
        if (mask != 0)
        {
            index = group + static_cast<size_t>(__builtin_ctz(mask));
            break;
        }
    }
    // Down: the first entry of each group below that is large enough (there is one: the entry above is its largest).
    for (; level > 0; --level)
        index = (index << FANSHIFT) +
                static_cast<size_t>(__builtin_ctz(AtLeast(m_pLevels[level - 1] + (index << FANSHIFT), entry)));
    return static_cast<int64_t>(index);
}

int64_t tZODov_FreeIndex::Previous(uint32_t entry, int32_t level, int64_t index) const
{
    for (;; index = (index >> FANSHIFT) - 1, ++level)
    {
        if (level >= m_NumLevels || index < 0)
            return NONE;
        if (static_cast<size_t>(index) >= m_Sizes[level])
            index = static_cast<int64_t>(m_Sizes[level]) - 1;
        const size_t at = static_cast<size_t>(index);
        const size_t group = at & ~static_cast<size_t>(FAN - 1);
        const uint32_t mask = AtLeast(m_pLevels[level] + group, entry) & (0xFFFFu >> (FAN - 1 - (at & (FAN - 1))));
        if (mask != 0)
        {
            index = static_cast<int64_t>(group) + (31 - __builtin_clz(mask));
            break;
        }
    }
    for (; level > 0; --level)
        index = (index << FANSHIFT) +
                (31 - __builtin_clz(AtLeast(m_pLevels[level - 1] + (static_cast<size_t>(index) << FANSHIFT), entry)));
    return index;
}

void tZODov_FreeIndex::Insert(const tZODov_Block* block, int32_t size)
{
    const size_t cell = CellOf(block);
    if (m_pLevels[0][cell] == 0)
        ++m_Count;
    Set(cell, EntryFor(block, size));
}

void tZODov_FreeIndex::Erase(const tZODov_Block* block)
{
    const size_t cell = CellOf(block);
    if (m_pLevels[0][cell] == 0)
        return;
    --m_Count;
    Set(cell, 0);
}

void tZODov_FreeIndex::SetSize(const tZODov_Block* block, int32_t size)
{
    Set(CellOf(block), EntryFor(block, size));
}

tZODov_Block* tZODov_FreeIndex::First(int64_t size, const tZODov_Block* after) const
{
    const uint32_t entry = Wanted(size);
    if (entry == 0)
        return nullptr;
    int64_t cell;
    if (after != nullptr)
        cell = Next(entry, 0, CellOf(after) + 1);
    else
    {
        // From the class's first block, found from its hint, which it then becomes; no block of a larger class
        // lies below it either.
        const int32_t k = ClassOf(entry);
        int64_t first = m_LowHint[k];
        if (first == NOLOW)
            return nullptr;
        // A hint left on the class's first block (most are) is that block: no walk.
        if (m_pLevels[0][first] < ClassEntry(k))
        {
            first = Next(ClassEntry(k), 0, static_cast<size_t>(first));
            if (first == NONE)
                first = NOLOW;
            for (int32_t larger = k; larger < NUMCLASSES && m_LowHint[larger] < first; ++larger)
                m_LowHint[larger] = first;
            if (first == NOLOW)
                return nullptr;
        }
        // The class's first block is often large enough itself: then it is the answer, without a second walk.
        cell = m_pLevels[0][first] >= entry ? first : Next(entry, 0, static_cast<size_t>(first));
    }
    return cell != NONE ? BlockAt(static_cast<size_t>(cell)) : nullptr;
}

tZODov_Block* tZODov_FreeIndex::Last(int64_t size, const tZODov_Block* before) const
{
    const uint32_t entry = Wanted(size);
    if (entry == 0)
        return nullptr;
    int64_t cell;
    if (before != nullptr)
        cell = Previous(entry, 0, static_cast<int64_t>(CellOf(before)) - 1);
    else
    {
        const int32_t k = ClassOf(entry);
        int64_t last = m_HighHint[k];
        if (last == NONE)
            return nullptr;
        if (m_pLevels[0][last] < ClassEntry(k))
        {
            last = Previous(ClassEntry(k), 0, last);
            for (int32_t larger = k; larger < NUMCLASSES && m_HighHint[larger] > last; ++larger)
                m_HighHint[larger] = last;
            if (last == NONE)
                return nullptr;
        }
        cell = m_pLevels[0][last] >= entry ? last : Previous(entry, 0, last);
    }
    return cell != NONE ? BlockAt(static_cast<size_t>(cell)) : nullptr;
}

tZODov_Block* tZODov_FreeIndex::Above(const void* p) const
{
    // A free block may start later in p's own cell.
    const size_t cell = CellOf(p);
    if (m_pLevels[0][cell] != 0 && static_cast<const void*>(BlockAt(cell)) > p)
        return BlockAt(cell);
    const int64_t next = Next(Wanted(1), 0, cell + 1);
    return next != NONE ? BlockAt(static_cast<size_t>(next)) : nullptr;
}

int32_t tZODov_FreeIndex::SizeOf(const tZODov_Block* block) const
{
    const size_t cell = CellOf(block);
    const uint32_t entry = m_pLevels[0][cell];
    return entry != 0 && BlockAt(cell) == block ? static_cast<int32_t>((entry & ~7u) >> 1) : 0;
}
