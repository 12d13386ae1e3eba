// Leaving the program: the host's work registered to finish first runs once each, in order, before the process
// ends with the exit code of the call that left.
#include "Platform/OS/OSReset.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace
{
void First()
{
    std::fputs("first\n", stderr);
}

void Second()
{
    std::fputs("second\n", stderr);
}

TEST(OSReset, WorkRegisteredToFinishRunsOnceEachInOrderBeforeTheProgramLeaves)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct
    {
        void (*m_Leave)();
        int m_Code;
    } const cases[] = {
        {[] { OSShutdownSystem(); }, OS_EXIT_SHUTDOWN},
        {[] { OSReturnToMenu(); }, OS_EXIT_RETURN_TO_MENU},
        {[] { OSRestart(0); }, OS_EXIT_RESTART},
    };
    for (const auto& c : cases)
        EXPECT_EXIT(
            {
                OSHostAtLeave(First);
                OSHostAtLeave(Second);
                OSHostAtLeave(First);
                c.m_Leave();
            },
            ::testing::ExitedWithCode(c.m_Code), "^first\nsecond\n$");
}
} // namespace
