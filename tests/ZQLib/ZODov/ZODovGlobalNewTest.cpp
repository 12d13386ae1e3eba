// The programs' plain new: linked with the same object as the programs, every plain new of this binary is a claim
// on the engine heap with the flag words of the plain operators.
#include "ZODov/ZODov.h"
#include "ZODovCapture.h"
#include "ZODovTestSupport.h"
#include "ZQDebug/ZQDebug.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

TEST(ZODovGlobalNew, PlainNewClaimsFromTheHeap)
{
    int* value = new int(5);
    ASSERT_TRUE(tZODov::CheckAddress(value));
    EXPECT_EQ(tZODov::GetSize(value), 4) << "a 4-byte object comes from the 4-byte pool";
    delete value;

    char* bytes = new char[100];
    tZODov_Block* block = tTestHeap::BlockOf(bytes);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(block->m_Flags.Has(tZODov::NEWARRAY));
    EXPECT_EQ(block->m_pMType.Get(), &tZODov::GetHeap(0)->GetImpl()->m_NormMem);
    EXPECT_EQ(block->m_Flags.GetDescriptor()->m_ID, -1);
    EXPECT_STREQ(block->m_Flags.GetDescriptor()->m_pName.Get(), "KBM");
    delete[] bytes;

    std::vector<double> numbers(1000, 1.5);
    EXPECT_TRUE(tZODov::CheckAddress(numbers.data()));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(numbers.data()) % 16, 0u);

    struct alignas(128) tWide
    {
        char m_Bytes[128];
    };
    tWide* wide = new tWide;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(wide) % 128, 0u);
    EXPECT_TRUE(tZODov::CheckAddress(wide));
    delete wide;
}

TEST(ZODovGlobalNew, MismatchedPlainOperatorsAreReported)
{
    tCapture capture;
    // The mismatches are the point here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
    void* array = operator new[](64);
    operator delete(array);
    EXPECT_EQ(capture.Count("using delete but claimed the memory using Claim or new array"), 1);
    void* single = operator new(64);
    operator delete[](single);
#pragma GCC diagnostic pop
    EXPECT_EQ(capture.Count("using delete array but claimed the memory using Claim or delete"), 1);
}

TEST(ZODovGlobalNew, AnArrayOfAGigabyteIsQuestionedAndTheNothrowFormFails)
{
    tCapture capture;
    void* huge = operator new[](size_t{1} << 30, std::nothrow);
    EXPECT_EQ(huge, nullptr);
    EXPECT_EQ(capture.Count("Claiming more than 1Gb ???"), 1);
    EXPECT_EQ(capture.LevelOf("Insufficient memory for claim"), ASSERT_FATAL);
}
