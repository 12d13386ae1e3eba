// The release build's heap: no debug sections, no fill patterns, no checks and no reports; failures are nulls.
#include "ZODov/ZODov.h"
#include "ZODovTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ZODovRelease, BlocksCarryNoDebugSections)
{
    for (uint32_t heapField : {0x10u, 0x20u})
    {
        tZODov_NormMem& memory = tZODov::GetHeap(heapField)->GetImpl()->m_NormMem;
        EXPECT_EQ(memory.m_Flags.m_Value, 0u);
        uint8_t* data = static_cast<uint8_t*>(tZODov::Claim(100, tZODov::NORMAL | heapField, __LINE__, __FILE__));
        tZODov_Block* block = tTestHeap::BlockOf(data);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(memory.m_Flags.GetSize(), tZODov_Flags::FIXEDHEADER + 4);
        EXPECT_EQ(memory.m_Flags.GetPostSize(), 0);
        EXPECT_EQ(block->m_Flags.GetDescriptor(), nullptr);
        EXPECT_EQ(block->m_Flags.GetCookies(), nullptr);
        EXPECT_LT(Distance(block, data), memory.m_Flags.GetSize() + 16);
        tZODov::Release(data);
    }
}

TEST(ZODovRelease, MemoryIsNeitherFilledOnClaimNorOnRelease)
{
    tTestHeap heap(1 << 20, 0);
    uint8_t* data = heap.Claim(256);
    std::memset(data, 0x5A, 256);
    // The released block's free header (with its list links) may lie over the first data words; the rest is kept.
    const int32_t kept =
        static_cast<int32_t>(Distance(data, Bytes(tTestHeap::BlockOf(data)) + tZODov_Flags::FREEHEADER));
    heap->Release(data);
    uint8_t* again = heap.Claim(256);
    ASSERT_EQ(again, data);
    for (int i = kept > 0 ? kept : 0; i < 256; ++i)
        ASSERT_EQ(again[i], 0x5A) << i;
}

TEST(ZODovRelease, FailuresAreNullsAndMismatchesAreReleased)
{
    tTestHeap heap(1 << 20, 0);
    EXPECT_EQ(heap.Claim(-8), nullptr);
    EXPECT_EQ(heap.Claim(4 << 20), nullptr);
    const int32_t claimed = heap.Mem().m_ClaimedBlocks;
    uint8_t* data = heap.Claim(64);
    heap->DeleteRelease(data, true);
    EXPECT_EQ(heap.Mem().m_ClaimedBlocks, claimed);
    EXPECT_TRUE(NormalMemoryInvariants(heap.Get()));
}

TEST(ZODovRelease, ClaimsSetUpTheirBlocksWithoutSections)
{
    tTestHeap heap(1 << 20, 0);
    // Dirty memory first, so that a zero fill has something to clear.
    uint8_t* dirty = heap.Claim(512);
    std::memset(dirty, 0x5A, 512);
    heap->Release(dirty);

    struct tCase
    {
        uint32_t m_Flags;
        uint32_t m_BlockBits; // NEW and NEWARRAY bits the block keeps
        bool m_Zeroed;
    };
    const tCase cases[] = {
        {tZODov::NORMAL, 0, false},
        {tZODov::NORMAL | tZODov::ZERO, 0, true},
        {tZODov::NORMAL | tZODov::NEW, tZODov::NEW, false},
        {tZODov::NORMAL | tZODov::NEWARRAY | tZODov::ZERO, tZODov::NEWARRAY, true},
    };
    for (const tCase& c : cases)
    {
        uint8_t* data = heap.Claim(300, c.m_Flags);
        ASSERT_EQ(data, dirty) << std::hex << c.m_Flags;
        tZODov_Block* block = tTestHeap::BlockOf(data);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->m_pData.Get(), data);
        EXPECT_EQ(block->m_Flags.m_Value & (tZODov::NEW | tZODov::NEWARRAY), c.m_BlockBits);
        EXPECT_GE(block->GetDataSize(), 300);
        if (c.m_Zeroed)
            for (int i = 0; i < block->GetDataSize(); ++i)
                ASSERT_EQ(data[i], 0) << i;
        else
            EXPECT_EQ(data[299], 0x5A);
        std::memset(data, 0x5A, 300);
        heap->Release(data);
        EXPECT_TRUE(NormalMemoryInvariants(heap.Get()));
    }

    // A zero-filled claim that receives a moved block's contents keeps them and clears only the rest.
    uint8_t* first = heap.Claim(64);
    uint8_t* wall = heap.Claim(64); // keeps the first block from growing in place
    for (int i = 0; i < 64; ++i)
        first[i] = static_cast<uint8_t>(i + 1);
    uint8_t* moved = static_cast<uint8_t*>(heap->Realloc(first, 400, tZODov::NORMAL | tZODov::ZERO, 1, "test"));
    ASSERT_NE(moved, nullptr);
    ASSERT_NE(moved, first);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(moved[i], i + 1) << i;
    for (int i = 64; i < 400; ++i)
        ASSERT_EQ(moved[i], 0) << i;
    heap->Release(moved);
    heap->Release(wall);
    EXPECT_TRUE(NormalMemoryInvariants(heap.Get()));
}
