// Normal memory: placement of claims, the split thresholds, top-down claims, coalescing, resizing in place and
// reallocation.
#include "ZODovCapture.h"
#include "ZODovTestSupport.h"
#include "ZQDebug/ZQDebug.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The largest gap or leftover, in bytes, that stays inside a claimed block. One word more, T + 4,
// becomes a free block of its own, which is why the tests below try both values.
constexpr int32_t T = tZODov_NormMem::SPLITTHRESHOLD;
// The fast pointer array has two halves of this length: forward pointers at k and backward
// pointers at N + k.
constexpr int32_t N = tZODov_FastPtrs::NUMCLASSES;

// Returns how many bytes p must move up to reach a multiple of align, from 0 to align - 1. With p
// % 64 == 24 the gap is 40; an aligned p gives 0 rather than 64.
int32_t GapTo(const void* p, int32_t align)
{
    const int32_t misalignment = static_cast<int32_t>(reinterpret_cast<uintptr_t>(p) % align);
    return misalignment != 0 ? align - misalignment : 0;
}

// The byte values wrap at 256, and as 3 is odd they repeat only after 256 bytes. Data shifted by a
// shorter distance therefore fails HasPattern. Seed 9 gives 9, 12, 15 and so on.
void Pattern(uint8_t* data, int32_t size, uint8_t seed)
{
    for (int32_t i = 0; i < size; ++i)
        data[i] = static_cast<uint8_t>(seed + 3 * i);
}

bool HasPattern(const uint8_t* data, int32_t size, uint8_t seed)
{
    for (int32_t i = 0; i < size; ++i)
        if (data[i] != static_cast<uint8_t>(seed + 3 * i))
            return false;
    return true;
}
} // namespace

TEST(ZODovNormMem, FirstClaimOfANewHeapTakesTheFirstBlock)
{
    tTestHeap heap(1 << 20);
    tZODov_NormMem& memory = heap.Mem();
    tZODov_Block* first = memory.m_pStart;
    // The end block is counted as free next to the one large block, yet it adds nothing to
    // m_InclusiveFree. The other tests rely on this when they compare counts.
    EXPECT_EQ(memory.m_NumFreeBlocks, 2);
    EXPECT_EQ(memory.m_InclusiveFree, first->GetSize());

    uint8_t* data = heap.Claim(100);
    EXPECT_EQ(tTestHeap::BlockOf(data), first);
    tZODov_Block* rest = memory.FirstFree();
    EXPECT_EQ(rest, first->m_pNext.Get());
    EXPECT_TRUE(rest->IsEmpty());
    EXPECT_EQ(rest->m_pNext.Get(), memory.m_pEnd);
    // The remainder is the only free block: the forward pointers of every class it reaches are on it, those of the
    // classes beyond on the end block; every backward pointer is on it.
    memory.RefreshFastPtrs();
    // Class k asks for at least 16 << k bytes, so a free block of 100 bytes would serve classes 0
    // to 2 (16, 32 and 64) but not class 3 (128). The 64-bit constant keeps the shift from
    // overflowing at high classes.
    for (int32_t k = 0; k < N; ++k)
    {
        EXPECT_EQ(memory.m_FastPtrs.m_pPtrs[k], rest->GetSize() >= (int64_t{16} << k) ? rest : memory.m_pEnd)
            << "class " << k;
        EXPECT_EQ(memory.m_FastPtrs.m_pPtrs[N + k], rest) << "backward class " << k;
    }
    EXPECT_TRUE(NormalMemoryInvariants(heap.Get()));
}

TEST(ZODovNormMem, AnAlignmentGapIsKeptUpToTheThresholdAndSplitOffBeyond)
{
    // The gap to a 64-byte boundary is at most 63, so this list works only while T + 4 stays below
    // 64.
    for (int32_t gap : {0, 40, T, T + 4, 60})
    {
        tTestHeap heap(1 << 20);
        // A first claim sized so that the free block after it needs the wanted gap for 64-byte aligned data.
        uint8_t* start = Bytes(heap.Mem().m_pStart) + heap.HeaderSize();
        start += GapTo(start, 16);
        // Where unaligned data of the second block would fall within 64 bytes if the first claim
        // had 16 bytes. The filler then adds what is missing to reach 64 - gap. With phase 24 and
        // gap 0 that is (64 - 24 + 128) % 64 = 40, so the filler is 56 and the next data lands on
        // a boundary. The 128 keeps the left side of % from going negative.
        const int64_t phase = reinterpret_cast<uintptr_t>(start + 16 + heap.PostSize() + heap.HeaderSize()) % 64;
        const int32_t fillerSize = 16 + static_cast<int32_t>(((64 - gap) - phase + 128) % 64);
        ASSERT_EQ(heap.Claim(fillerSize), start);
        tZODov_Block* first = heap.Mem().FirstFree();
        // Confirms the computed layout before the real claim, so a change in header or post size
        // shows up here and not as a wrong split decision below.
        ASSERT_EQ(GapTo(Bytes(first) + heap.HeaderSize(), 64), gap);

        const int32_t freeBlocks = heap.Mem().m_NumFreeBlocks;
        uint8_t* data = heap.Claim(16, tZODov::NORMAL | 0x600);
        tZODov_Block* block = tTestHeap::BlockOf(data);
        ASSERT_NE(block, nullptr) << gap;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 64, 0u) << gap;
        // Beyond the threshold the gap becomes a free block at the old address and the claimed
        // block starts right before its data, adding one free block. Otherwise the block keeps the
        // old address and the gap lies between header and data.
        if (gap > T)
        {
            EXPECT_EQ(Distance(first, block), gap);
            EXPECT_TRUE(first->IsEmpty());
            EXPECT_EQ(first->GetSize(), gap);
            EXPECT_EQ(Distance(block, data), heap.HeaderSize());
            EXPECT_EQ(heap.Mem().m_NumFreeBlocks, freeBlocks + 1);
        }
        else
        {
            EXPECT_EQ(block, first) << gap;
            EXPECT_EQ(Distance(block, data), heap.HeaderSize() + gap);
            EXPECT_EQ(heap.Mem().m_NumFreeBlocks, freeBlocks);
        }
        EXPECT_TRUE(NormalMemoryInvariants(heap.Get())) << gap;
    }
}

TEST(ZODovNormMem, ARemainderIsKeptUpToTheThresholdAndSplitOffBeyond)
{
    for (int32_t remainder : {0, 40, T, T + 4, 100})
    {
        tTestHeap heap(1 << 20);
        heap.Claim(256);
        uint8_t* hole = heap.Claim(1000);
        // Keeps the hole apart from the free space above. Without this claim the release would
        // merge the two, and the size computed from the hole would be far too large.
        uint8_t* after = heap.Claim(256);
        tZODov_Block* free = tTestHeap::BlockOf(hole);
        heap->Release(hole);
        ASSERT_TRUE(free->IsEmpty());
        const int32_t gap = GapTo(Bytes(free) + heap.HeaderSize(), 16);
        // Works back from the whole block to the data size that leaves exactly the wanted
        // remainder. If the hole is just header, gap, 1000 bytes and post section, remainders of
        // 0, 40 and 100 give sizes of 1000, 960 and 900.
        const int32_t size = free->GetSize() - heap.HeaderSize() - gap - heap.PostSize() - remainder;
        const int32_t freeBlocks = heap.Mem().m_NumFreeBlocks;

        uint8_t* data = heap.Claim(size);
        tZODov_Block* block = tTestHeap::BlockOf(data);
        ASSERT_EQ(block, free) << remainder;
        // A split swaps the hole for a smaller free block, so the count stays. A kept remainder
        // uses up the hole and the count drops by one, while GetDataSize still reports only the
        // requested size.
        if (remainder > T)
        {
            tZODov_Block* tail = block->m_pNext;
            EXPECT_TRUE(tail->IsEmpty());
            EXPECT_EQ(tail->GetSize(), remainder);
            EXPECT_EQ(tail->m_pNext.Get(), tTestHeap::BlockOf(after));
            EXPECT_EQ(heap.Mem().m_NumFreeBlocks, freeBlocks);
        }
        else
        {
            EXPECT_EQ(block->m_pNext.Get(), tTestHeap::BlockOf(after)) << remainder;
            EXPECT_EQ(block->GetDataSize(), size) << "the remainder holds post-cookie words";
            EXPECT_EQ(heap.Mem().m_NumFreeBlocks, freeBlocks - 1);
        }
        EXPECT_TRUE(NormalMemoryInvariants(heap.Get())) << remainder;
    }
}

TEST(ZODovNormMem, ATopClaimEndsAtTheHighestAlignedPositionOfTheHighestFittingBlock)
{
    {
        tTestHeap heap(1 << 20);
        tZODov_Block* end = heap.Mem().m_pEnd;
        uint8_t* data = heap.Claim(100, tZODov::NORMAL | tZODov::TOP | 0x500);
        tZODov_Block* block = tTestHeap::BlockOf(data);
        // The bytes between the end of the claim and the end block. Less than 32 proves the
        // position is the highest possible, since moving up by one more alignment step would run
        // into the end block.
        const int64_t slack = Distance(data + 100 + heap.PostSize(), end);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 32, 0u);
        EXPECT_GE(slack, 0);
        EXPECT_LT(slack, 32);
        EXPECT_EQ(block->m_pNext.Get(), end);
        EXPECT_TRUE(heap.Mem().m_pStart->IsEmpty()) << "the space below is split off";
        EXPECT_EQ(heap.Mem().m_pStart->m_pNext.Get(), block);
        EXPECT_TRUE(NormalMemoryInvariants(heap.Get()));
    }
    {
        // Two holes: the higher one is too small, so the claim goes to the top of the lower one.
        tTestHeap heap(1 << 20);
        uint8_t* low = heap.Claim(4000);
        uint8_t* separator = heap.Claim(64);
        uint8_t* high = heap.Claim(200);
        heap.Claim(64);
        // Uses up the space above the last small claim; left free, it would be the highest fitting
        // block and take the top claim. The 200-byte hole is then the higher candidate, but too
        // small for 1000 bytes.
        heap.Claim(heap->LargestBlock(tZODov::NORMAL));
        heap->Release(low);
        heap->Release(high);
        uint8_t* data = heap.Claim(1000, tZODov::NORMAL | tZODov::TOP);
        tZODov_Block* block = tTestHeap::BlockOf(data);
        ASSERT_NE(block, nullptr);
        EXPECT_LT(data, separator);
        EXPECT_EQ(block->m_pNext.Get(), tTestHeap::BlockOf(separator));
        EXPECT_LT(Distance(data + 1000 + heap.PostSize(), tTestHeap::BlockOf(separator)), 16);
        EXPECT_TRUE(NormalMemoryInvariants(heap.Get()));
    }
}

TEST(ZODovNormMem, ReleaseCoalescesWithFreeNeighboursButNeverWithTheEndBlock)
{
    tTestHeap heap(1 << 20);
    uint8_t* a = heap.Claim(200);
    uint8_t* b = heap.Claim(200);
    uint8_t* c = heap.Claim(200);
    uint8_t* d = heap.Claim(200);
    heap->Release(a);
    heap->Release(c);
    // The free blocks are now a, c, the space after d and the end block. Releasing b joins a, b
    // and c into one, so 4 becomes 3; d is still claimed and stops the merge there.
    const int32_t freeBlocks = heap.Mem().m_NumFreeBlocks;
    heap->Release(b);
    EXPECT_EQ(heap.Mem().m_NumFreeBlocks, freeBlocks - 1);
    tZODov_Block* merged = heap.Mem().m_pStart;
    EXPECT_TRUE(merged->IsEmpty());
    EXPECT_EQ(merged->m_pNext.Get(), tTestHeap::BlockOf(d));
    EXPECT_TRUE(NormalMemoryInvariants(heap.Get()));

    // The last claimed block before the end block.
    uint8_t* last = heap.Claim(heap->LargestBlock(tZODov::NORMAL | 0x400));
    ASSERT_NE(last, nullptr);
    tZODov_Block* lastBlock = tTestHeap::BlockOf(last);
    EXPECT_EQ(lastBlock->m_pNext.Get(), heap.Mem().m_pEnd);
    // The block below is still claimed, so the only possible merge partner is the end block. The
    // count rising by one shows that it stayed separate, although it counts as free itself.
    const int32_t before = heap.Mem().m_NumFreeBlocks;
    heap->Release(last);
    EXPECT_TRUE(lastBlock->IsEmpty());
    EXPECT_EQ(lastBlock->m_pNext.Get(), heap.Mem().m_pEnd);
    EXPECT_EQ(heap.Mem().m_pEnd->m_pPrev.Get(), lastBlock);
    EXPECT_EQ(heap.Mem().m_NumFreeBlocks, before + 1);
    EXPECT_TRUE(NormalMemoryInvariants(heap.Get()));
}

TEST(ZODovNormMem, ResizeInPlaceShrinksOrGrowsIntoAFreeSuccessor)
{
    struct tCase
    {
        int32_t m_NewSize;
        bool m_Succeeds;
        // True if the cut-off tail becomes a free block; false if the block keeps its full size
        // and only its data size shrinks.
        bool m_Splits;
    };
    // A block of 200 data bytes followed by a claimed block.
    const tCase cases[] = {
        {200, false, false},    // the same size fails
        {260, false, false},    // growing without a free successor fails
        {196, true, false},     // a shrink of 4
        {200 - T, true, false}, // a shrink of the threshold
        {155, true, false},     // 45 rounds up to 156: still the threshold
        {200 - T - 4, true, true}, {16, true, true},
    };
    for (const tCase& c : cases)
    {
        tTestHeap heap(1 << 20);
        uint8_t* data = heap.Claim(200);
        uint8_t* guard = heap.Claim(64);
        Pattern(data, 200, 9);
        tZODov_Block* block = tTestHeap::BlockOf(data);
        const int32_t blockSize = block->GetSize();
        const int32_t freeBlocks = heap.Mem().m_NumFreeBlocks;
        // With flags 0 the call resizes in place or returns null. Null leaves the block and its
        // contents as they were, so the caller still owns the old pointer.
        void* result = heap->Realloc(data, c.m_NewSize, 0, 1, "test");
        EXPECT_EQ(result != nullptr, c.m_Succeeds) << c.m_NewSize;
        if (!c.m_Succeeds)
        {
            EXPECT_EQ(block->GetDataSize(), 200);
            EXPECT_TRUE(HasPattern(data, 200, 9));
            continue;
        }
        // Sizes are rounded up to whole words: (155 + 3) & ~3 is 156, which turns a shrink of 45
        // bytes into one of 44.
        const int32_t rounded = (c.m_NewSize + 3) & ~3;
        EXPECT_EQ(result, data);
        EXPECT_EQ(block->GetDataSize(), rounded);
        EXPECT_TRUE(HasPattern(data, rounded, 9));
        EXPECT_EQ(block->GetSize() < blockSize, c.m_Splits) << c.m_NewSize;
        // The claimed guard follows the block, so a cut-off tail has nothing to merge with and
        // adds exactly one free block.
        EXPECT_EQ(heap.Mem().m_NumFreeBlocks, freeBlocks + (c.m_Splits ? 1 : 0));
        if (c.m_Splits)
        {
            EXPECT_EQ(block->m_pNext->m_pNext.Get(), tTestHeap::BlockOf(guard));
        }
        EXPECT_TRUE(NormalMemoryInvariants(heap.Get())) << c.m_NewSize;
    }
}

TEST(ZODovNormMem, ResizeGrowsIntoAFreeSuccessorAndSplitsOrAbsorbsIt)
{
    tTestHeap heap(1 << 20);
    uint8_t* data = heap.Claim(200);
    uint8_t* successor = heap.Claim(400);
    uint8_t* guard = heap.Claim(64);
    Pattern(data, 200, 1);
    tZODov_Block* block = tTestHeap::BlockOf(data);
    heap->Release(successor);
    const int32_t freeBlocks = heap.Mem().m_NumFreeBlocks;

    // Growing by 100 bytes takes them from the front of the free successor. What remains of it is
    // large enough to stay a free block, so the count does not change.
    EXPECT_EQ(heap->Realloc(data, 300, 0, 1, "test"), data);
    EXPECT_TRUE(HasPattern(data, 200, 1));
    EXPECT_EQ(block->GetDataSize(), 300);
    EXPECT_TRUE(block->m_pNext->IsEmpty());
    EXPECT_EQ(heap.Mem().m_NumFreeBlocks, freeBlocks);
    EXPECT_TRUE(NormalMemoryInvariants(heap.Get()));

    // All but a word of the successor: too little is left to split off, so the block absorbs it.
    const int32_t limit = block->GetDataSize() + block->m_pNext->GetSize();
    EXPECT_EQ(heap->Realloc(data, limit - 4, 0, 1, "test"), data);
    EXPECT_EQ(block->m_pNext.Get(), tTestHeap::BlockOf(guard));
    EXPECT_EQ(heap.Mem().m_NumFreeBlocks, freeBlocks - 1);
    EXPECT_TRUE(HasPattern(data, 200, 1));
    EXPECT_EQ(heap->Realloc(data, limit, 0, 1, "test"), nullptr) << "nothing left to grow into";
    EXPECT_TRUE(NormalMemoryInvariants(heap.Get()));
}

TEST(ZODovNormMem, ReallocMovesIntoAFreePredecessorKeepingEveryByte)
{
    // Without debug sections the data starts right after the header, where a free block keeps its links.
    for (uint32_t features : {0u, tTestHeap::QUIET})
    {
        tTestHeap heap(1 << 20, features);
        uint8_t* before = heap.Claim(256);
        uint8_t* data = heap.Claim(256);
        heap.Claim(64);
        Pattern(data, 256, 77);
        // Leaves a free predecessor that cannot hold 400 bytes by itself, while the 64-byte claim
        // blocks growth upwards. Only the predecessor and the block together, with 256 data bytes
        // each, are big enough.
        heap->Release(before);
        uint8_t* moved = static_cast<uint8_t*>(heap->Realloc(data, 400, tZODov::NORMAL, 1, "test"));
        ASSERT_NE(moved, nullptr) << features;
        EXPECT_LT(moved, data) << "the merged space starts at the predecessor";
        EXPECT_TRUE(HasPattern(moved, 256, 77)) << features;
        EXPECT_GE(heap->GetSize(moved), 400);
        // The moved block and the 64-byte claim; the old block must not be counted any more.
        EXPECT_EQ(heap.Mem().m_ClaimedBlocks, 2);
        EXPECT_TRUE(NormalMemoryInvariants(heap.Get())) << features;
        EXPECT_TRUE(heap->CheckIntegrity(true, 0));
    }
}

TEST(ZODovNormMem, ReallocIntoAFreeSuccessorKeepsTheWordsUnderTheFreeLinks)
{
    // Without debug sections a block's data can start right after its 24-byte header, on the word where a free
    // block keeps its next link: the release that merges the successor writes there before the data is claimed again.
    tTestHeap heap(1 << 20, 0);
    uint8_t* data = nullptr;
    // Data is 16-byte aligned, so with a 24-byte header there is no gap only if the block starts 8
    // bytes past a multiple of 16. Sizes growing by 4 shift the start of each next block until
    // that happens. The loop must stop at the first match, so that the block found is the last one
    // claimed and has free space behind it.
    for (int32_t size = 64; data == nullptr && size < 64 + 64; size += 4)
    {
        uint8_t* candidate = heap.Claim(size);
        if (Distance(tTestHeap::BlockOf(candidate), candidate) == heap.HeaderSize())
            data = candidate;
    }
    ASSERT_NE(data, nullptr);
    // Read back from the heap because the loop's own size has gone out of scope, and was already
    // raised by 4 after the match.
    const int32_t size = heap->GetSize(data);
    ASSERT_TRUE(tTestHeap::BlockOf(data)->m_pNext->IsEmpty());
    Pattern(data, size, 31);
    uint8_t* moved = static_cast<uint8_t*>(heap->Realloc(data, size + 100, tZODov::NORMAL, 1, "test"));
    EXPECT_EQ(moved, data) << "the block grows where it is";
    EXPECT_TRUE(HasPattern(moved, size, 31));
    EXPECT_TRUE(NormalMemoryInvariants(heap.Get()));
}

TEST(ZODovNormMem, ReallocMovesToANewBlockWhenTheNeighboursCannotHoldIt)
{
    tTestHeap heap(1 << 20);
    uint8_t* data = heap.Claim(256);
    heap.Claim(64);
    Pattern(data, 256, 5);
    // Moving claims one block and releases another, so the count has to be the same afterwards.
    const int32_t claimed = heap.Mem().m_ClaimedBlocks;
    uint8_t* moved = static_cast<uint8_t*>(heap->Realloc(data, 4000, tZODov::NORMAL, 1, "test"));
    ASSERT_NE(moved, nullptr);
    EXPECT_GT(moved, data);
    EXPECT_TRUE(HasPattern(moved, 256, 5));
    EXPECT_EQ(heap.Mem().m_ClaimedBlocks, claimed);
    EXPECT_TRUE(heap.Mem().m_pStart->IsEmpty()) << "the old block was released";

    // Where the shrunk data ends up is left open; only the first 100 bytes have to survive.
    uint8_t* shrunk = static_cast<uint8_t*>(heap->Realloc(moved, 100, tZODov::NORMAL, 1, "test"));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_TRUE(HasPattern(shrunk, 100, 5));
    EXPECT_TRUE(NormalMemoryInvariants(heap.Get()));

    // A null pointer has no block to resize, so flags 0 yields null, whereas naming a memory type
    // turns the call into an ordinary claim.
    EXPECT_EQ(heap->Realloc(nullptr, 100, 0, 1, "test"), nullptr);
    EXPECT_NE(heap->Realloc(nullptr, 100, tZODov::NORMAL, 1, "test"), nullptr);
}

TEST(ZODovNormMem, FreeAmountsDifferByTheFreeHeaders)
{
    tTestHeap heap(1 << 20);
    uint8_t* blocks[8];
    for (uint8_t*& block : blocks)
        block = heap.Claim(300);
    // Every released block has claimed neighbours, so none of them merge and four separate holes
    // remain.
    for (int i = 0; i < 8; i += 2)
        heap->Release(blocks[i]);
    // The four holes, the space after the last claim and the end block make six free blocks, so
    // the two amounts differ by six times FREEHEADER.
    EXPECT_EQ(heap->AmountFree(tZODov::NORMAL, true) - heap->AmountFree(tZODov::NORMAL, false),
              tZODov_Flags::FREEHEADER * heap.Mem().m_NumFreeBlocks);
    EXPECT_EQ(heap->FreeMem(tZODov::NORMAL), heap->AmountFree(tZODov::NORMAL, true));
    EXPECT_EQ(heap->NumBlocks(tZODov::NORMAL, false), heap.Mem().m_NumFreeBlocks);
    EXPECT_EQ(heap->NumBlocks(tZODov::NORMAL, true), 4);
    EXPECT_EQ(heap->UsedMem(tZODov::NORMAL, false), 4 * 300);
}

TEST(ZODovNormMem, LargestBlockIsTheLargestClaimThatFits)
{
    tTestHeap heap(1 << 20);
    heap.Claim(1000);
    const int32_t largest = heap->LargestBlock(tZODov::NORMAL);
    {
        tCapture capture;
        // The failed claim must leave the heap as it was, or the claim of exactly the largest size
        // below would not succeed.
        EXPECT_EQ(heap.Claim(largest + 16), nullptr);
        EXPECT_EQ(capture.LevelOf("Insufficient memory for claim"), ASSERT_FATAL);
    }
    uint8_t* data = heap.Claim(largest);
    ASSERT_NE(data, nullptr);
    // The end block still counts as free at this point, but it offers no space to claim, so the
    // result is 0.
    EXPECT_EQ(heap->LargestBlock(tZODov::NORMAL), 0);
    heap->Release(data);
    EXPECT_EQ(heap->LargestBlock(tZODov::NORMAL), largest);
}
