// The emulated arenas: size settings, bounds, and the 32-bit physical addresses of host pointers.
#include "Platform/OS/OSArena.h"
#include "tests/support/FreshProcessChecks.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

TEST(OSArena, SizeSettingsAcceptSuffixesAndNeverGoBelowTheConsole)
{
    struct tCase
    {
        const char* m_Text; // null: unset
        uint64_t m_Size;
    };
    const uint64_t console = OS_MEM2_CONSOLE_SIZE;
    const tCase cases[] = {
        {nullptr, console},
        {"", console},
        {"96M", 96ull << 20},
        {"96m", 96ull << 20},
        {"100000000", 100000000},
        {"131072K", 128ull << 20},
        {"1G", 1ull << 30},
        {"2047M", 2047ull << 20},
        {"2048M", console},
        {"5G", console},
        {"99999999999999999999999", console},
        {"16M", console},
        {"-1", console},
        {"64MB", console},
        {"abc", console},
        {"M", console},
    };
    for (const tCase& c : cases)
    {
        if (c.m_Text != nullptr)
            setenv("ZQ_TEST_SIZE", c.m_Text, 1);
        else
            unsetenv("ZQ_TEST_SIZE");
        EXPECT_EQ(OSArenaDetail::ReadSizeSetting("ZQ_TEST_SIZE", console), c.m_Size)
            << (c.m_Text != nullptr ? c.m_Text : "unset");
    }
    unsetenv("ZQ_TEST_SIZE");
}

// The arenas are claimed once a process, at the first arena call, and their owners move the bounds for good: the
// checks run in a fresh child process, so they see the settings they set whatever ran before in this one.
void ArenasFollowTheSettingsChecks()
{
    setenv("ZQ_MEM1_SIZE", "40M", 1);
    setenv("ZQ_MEM2_SIZE", "not a size", 1);
    uint8_t* lo1 = static_cast<uint8_t*>(OSGetMEM1ArenaLo());
    uint8_t* hi1 = static_cast<uint8_t*>(OSGetMEM1ArenaHi());
    uint8_t* lo2 = static_cast<uint8_t*>(OSGetMEM2ArenaLo());
    uint8_t* hi2 = static_cast<uint8_t*>(OSGetMEM2ArenaHi());
    EXPECT_EQ(hi1 - lo1, 40 << 20);
    EXPECT_EQ(hi2 - lo2, OS_MEM2_CONSOLE_SIZE);
    EXPECT_LE(hi1, lo2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(lo1) % OS_PHYSICAL_ALIGN, 0u);

    EXPECT_EQ(OSCachedToPhysical(lo1), OS_PHYSICAL_LO);
    EXPECT_EQ(OSCachedToPhysical(hi2 - 1), OS_PHYSICAL_LO + static_cast<uint32_t>(hi2 - 1 - lo1));
    EXPECT_EQ(OSPhysicalToCached(OSCachedToPhysical(lo2 + 12345)), lo2 + 12345);
    EXPECT_NE(OSCachedToPhysical(hi2), OS_PHYSICAL_INVALID) << "a header read just past MEM2 stays mapped";
    int local = 0;
    EXPECT_EQ(OSCachedToPhysical(&local), OS_PHYSICAL_INVALID);
    EXPECT_EQ(OSCachedToPhysical(nullptr), OS_PHYSICAL_INVALID);
    EXPECT_EQ(OSCachedToPhysical(lo1 - 1), OS_PHYSICAL_INVALID);

    // Both arenas are memory the program can use.
    lo1[0] = 1;
    hi1[-1] = 2;
    lo2[0] = 3;
    hi2[-1] = 4;
    EXPECT_EQ(lo1[0] + hi1[-1] + lo2[0] + hi2[-1], 10);

    // The owner of an arena moves its bounds.
    OSSetMEM2ArenaLo(hi2);
    EXPECT_EQ(OSGetMEM2ArenaLo(), hi2);
    OSSetMEM1ArenaHi(hi1 - 128);
    EXPECT_EQ(OSGetMEM1ArenaHi(), hi1 - 128);
    void* start = lo1;
    void* end = lo1;
    OSGetSavedRegion(&start, &end);
    EXPECT_EQ(start, nullptr);
    EXPECT_EQ(end, nullptr);
}

TEST(OSArena, TheArenasFollowTheSettingsAndHavePhysicalAddresses)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunChecksAndExit(ArenasFollowTheSettingsChecks), ::testing::ExitedWithCode(0), "");
}
} // namespace
