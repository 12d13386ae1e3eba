// The engine's new forms: objects placed with ZQNEW come from the heap with their source line and file and go back
// with plain delete; in tests plain new keeps the host allocator.
#include "ZODov/ZODov.h"
#include "ZODovCapture.h"
#include "ZODovTestSupport.h"
#include "ZQDebug/ZQDebug.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Counts tCounted destructor runs. The first test resets it to 0 just before its first delete, so
// it reads 1 after that and 1 + 5 = 6 after the array of five is deleted.
int s_Destroyed = 0;

struct tCounted
{
    int m_Value = 7;
    ~tCounted() { ++s_Destroyed; }
};

struct alignas(64) tWide
{
    float m_Lanes[16];
};

// 256 << 20 is 268435456 bytes, more than the heap can supply. A new expression skips the
// constructor on null only if its allocation function is declared non-throwing, so the null result
// below depends on that.
struct tHuge
{
    tHuge()
    {
        m_Bytes[0] = 1; // never runs: the claim fails
    }
    uint8_t m_Bytes[256 << 20];
};
} // namespace

TEST(ZODovNew, PlacedObjectsComeFromTheHeapAndGoBackWithDelete)
{
    tZODov_NormMem& memory = tZODov::GetHeap(0)->GetImpl()->m_NormMem;
    // Measured as a baseline because the global heap may already hold other claims; each delete
    // below has to bring the count back to it.
    const int32_t claimed = memory.m_ClaimedBlocks;
    tCapture capture;
    // Has to stay directly above the ZQNEW line: the block's descriptor ID is compared with this
    // number, so a line inserted between the two breaks the test.
    const int line = __LINE__ + 1;
    tCounted* object = ZQNEW(tZODov::NORMAL | tZODov::ZERO) tCounted;
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->m_Value, 7);
    tZODov_Block* block = tTestHeap::BlockOf(object);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->m_Flags.Has(tZODov::NEW));
    EXPECT_EQ(block->m_Flags.GetDescriptor()->m_ID, line);
    EXPECT_STREQ(block->m_Flags.GetDescriptor()->m_pName.Get(), __FILE__);
    EXPECT_EQ(memory.m_ClaimedBlocks, claimed + 1);
    s_Destroyed = 0;
    delete object;
    EXPECT_EQ(s_Destroyed, 1);
    EXPECT_EQ(memory.m_ClaimedBlocks, claimed);

    tCounted* array = ZQNEW(tZODov::NORMAL) tCounted[5];
    EXPECT_TRUE(tZODov::CheckAddress(array));
    delete[] array;
    EXPECT_EQ(s_Destroyed, 6);
    EXPECT_EQ(memory.m_ClaimedBlocks, claimed);

    tWide* wide = ZQNEW(tZODov::NORMAL | 0x600) tWide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 64, 0u);
    delete wide;
    EXPECT_EQ(memory.m_ClaimedBlocks, claimed);
    EXPECT_TRUE(capture.Reports().empty());
}

TEST(ZODovNew, AFailedPlacedClaimConstructsNothing)
{
    tCapture capture;
    tHuge* huge = ZQNEW(tZODov::NORMAL) tHuge;
    EXPECT_EQ(huge, nullptr);
    EXPECT_EQ(capture.LevelOf("Insufficient memory for claim"), ASSERT_FATAL);
}

TEST(ZODovNew, PlainNewKeepsTheHostAllocatorInTests)
{
    // Plain delete also returns heap objects in the first test, so it has to cope with pointers of
    // both origins.
    int* value = new int(5);
    EXPECT_FALSE(tZODov::CheckAddress(value));
    delete value;
    char* bytes = new char[100];
    EXPECT_FALSE(tZODov::CheckAddress(bytes));
    delete[] bytes;
}
