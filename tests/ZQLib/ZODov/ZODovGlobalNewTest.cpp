// The programs' plain new: linked with the same object as the programs, every plain new of this binary is a claim
// on the engine heap with the flag words of the plain operators.
#include "Platform/OS/OSArena.h"
#include "ZODov/ZODov.h"
#include "ZODovCapture.h"
#include "ZODovTestSupport.h"
#include "ZQDebug/ZQDebug.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <thread>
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

// A host device's memory is the host's: inside a scope plain new claims outside the heap, whatever the nesting, and a
// block claimed there goes back to the host allocator wherever it is deleted. The scope is its thread's alone: another
// thread claims from the heap meanwhile, as does this one once the scope has closed.
TEST(ZODovGlobalNew, InsideAHostMemoryScopePlainNewClaimsHostMemory)
{
    std::vector<int16_t>* samples = nullptr;
    int* elsewhere = nullptr;
    {
        const OSHostMemoryScope outer;
        {
            const OSHostMemoryScope inner;
        }
        samples = new std::vector<int16_t>(48000, 7);
        std::thread([&] { elsewhere = new int(1); }).join();
    }
    EXPECT_FALSE(tZODov::CheckAddress(samples));
    EXPECT_FALSE(tZODov::CheckAddress(samples->data()));
    EXPECT_TRUE(tZODov::CheckAddress(elsewhere));
    delete elsewhere;
    int* after = new int(2);
    EXPECT_TRUE(tZODov::CheckAddress(after));
    delete after;
    // Grown outside the scope: the larger block is the heap's, and the host's is given back.
    samples->resize(96000, 7);
    EXPECT_TRUE(tZODov::CheckAddress(samples->data()));
    EXPECT_EQ((*samples)[47999], 7);
    delete samples;
}
