// Placement: every claim takes the block that the first-fit walk over the free blocks in address order chooses (the
// lowest that holds the data with its alignment; top-down, the highest). The walk lives here as the reference; the
// heap finds the block through its index. A seeded random mix of claims, releases, resizes and reallocations runs
// with the development build's block sections and without any (where free blocks can be as small as their header).
#include "ZODovCapture.h"
#include "ZODovTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
// The free block the first-fit walk chooses for a claim, or null when none holds it.
tZODov_Block* WalkFirstFit(const tZODov_NormMem& memory, int32_t size, int32_t alignment, bool topDown)
{
    const int64_t align = int64_t{1} << alignment;
    const int64_t headerSize = memory.m_Flags.GetSize();
    const int64_t need = ((int64_t{size} + 3) & ~int64_t{3}) + memory.m_Flags.GetPostSize();
    tZODov_Block* chosen = nullptr;
    for (tZODov_Block* block = memory.m_pStart; block != memory.m_pEnd; block = block->m_pNext)
    {
        if (!block->IsEmpty())
            continue;
        const int64_t avail = block->GetSize() - headerSize;
        const int64_t misalignment = static_cast<int64_t>(reinterpret_cast<uintptr_t>(Bytes(block) + headerSize) &
                                                          static_cast<uintptr_t>(align - 1));
        if (avail >= need && (misalignment == 0 || need + align - misalignment <= avail))
        {
            chosen = block;
            if (!topDown)
                break;
        }
    }
    return chosen;
}

int32_t FitRandomSize(std::mt19937& rng)
{
    const uint32_t kind = rng() % 100;
    if (kind < 45)
        return static_cast<int32_t>(rng() % 40) + 1;
    if (kind < 85)
        return static_cast<int32_t>(rng() % 600) + 41;
    if (kind < 97)
        return static_cast<int32_t>(rng() % 8000) + 641;
    return static_cast<int32_t>(rng() % 120000) + 8641;
}

struct tFitLive
{
    uint8_t* m_pData;
    int32_t m_Size;
};

// Runs the mix on a private heap; returns the number of claims checked against the walk.
int FitRunMix(uint32_t features, uint32_t seed, int operations)
{
    tTestHeap heap(1 << 20, features);
    tZODov_NormMem& memory = heap.Mem();
    std::mt19937 rng(seed);
    std::vector<tFitLive> live;
    static const uint32_t alignments[] = {0x000, 0x000, 0x000, 0x300, 0x400, 0x600, 0x800};
    tCapture capture; // claims that nothing holds report before they fail
    int checked = 0;
    for (int op = 0; op < operations; ++op)
    {
        const uint32_t kind = rng() % 100;
        if (live.empty() || (kind < 45 && live.size() < 400))
        {
            const int32_t size = FitRandomSize(rng);
            uint32_t flags = tZODov::NORMAL | alignments[rng() % 7];
            if (rng() % 5 == 0)
                flags |= tZODov::TOP;
            if (size <= 8)
                flags |= tZODov::ZERO; // past the small-block pools, which are not this heap's
            const int32_t requested = static_cast<int32_t>((flags >> 8) & 31);
            const int32_t alignment = tZODov_HeapI::AlignmentFor(
                (size + 3) & ~3,
                requested > tZODov_HeapI::m_MinimumAlignment ? requested : tZODov_HeapI::m_MinimumAlignment);
            tZODov_Block* expected = WalkFirstFit(memory, size, alignment, (flags & tZODov::TOP) != 0);
            const tZODov_Block* expectedEnd = expected != nullptr ? expected->m_pNext.Get() : nullptr;
            uint8_t* data = heap.Claim(size, flags);
            ++checked;
            if (expected == nullptr)
            {
                EXPECT_EQ(data, nullptr) << "op " << op << ": nothing holds " << size << " bytes";
                continue;
            }
            tZODov_Block* block = data != nullptr ? tTestHeap::BlockOf(data) : nullptr;
            EXPECT_TRUE(block != nullptr && block >= expected && block < expectedEnd)
                << "op " << op << ": a claim of " << size << " bytes (flags 0x" << std::hex << flags << std::dec
                << ") went to " << block << ", the walk chose the free block " << expected << " to " << expectedEnd;
            if (data == nullptr)
                return checked;
            live.push_back(tFitLive{data, size});
        }
        else if (kind < 85)
        {
            const size_t index = rng() % live.size();
            heap->Release(live[index].m_pData);
            live[index] = live.back();
            live.pop_back();
        }
        else
        {
            // In place (flags 0) or anywhere, through the heap's own realloc.
            tFitLive& block = live[rng() % live.size()];
            const int32_t size = FitRandomSize(rng);
            const uint32_t flags = rng() % 2 == 0 ? 0u : static_cast<uint32_t>(tZODov::NORMAL);
            if (void* moved = heap->Realloc(block.m_pData, size, flags, 1, "test"))
                block = tFitLive{static_cast<uint8_t*>(moved), size};
        }
        if (op % 500 == 0)
        {
            EXPECT_TRUE(NormalMemoryInvariants(heap.Get())) << "op " << op;
            if (::testing::Test::HasFailure())
                return checked;
        }
    }
    EXPECT_TRUE(NormalMemoryInvariants(heap.Get()));
    for (const tFitLive& block : live)
        heap->Release(block.m_pData);
    EXPECT_TRUE(NormalMemoryInvariants(heap.Get()));
    EXPECT_EQ(memory.m_NumFreeBlocks, 2) << "everything released is one free block again";
    return checked;
}
} // namespace

TEST(ZODovFirstFit, EveryClaimTakesTheBlockTheWalkChooses)
{
    struct tCase
    {
        const char* m_Name;
        uint32_t m_Features;
    };
    const tCase cases[] = {{"development sections", tTestHeap::QUIET}, {"no sections", 0}};
    for (const tCase& c : cases)
        for (uint32_t seed : {11u, 12u})
        {
            SCOPED_TRACE(c.m_Name);
            SCOPED_TRACE(seed);
            EXPECT_GT(FitRunMix(c.m_Features, seed, 5000), 1500);
            if (HasFailure())
                return;
        }
}
