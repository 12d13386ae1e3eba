// Leaving the program: the host's work registered to finish first runs once each, in order, before the process
// ends with the exit code of the call that left.
#include "Platform/OS/OSReset.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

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
std::atomic<bool> s_bAskedToLeave{false};

// A termination signal with a power callback set asks the program to leave, and a program that does so in time ends
// with its own exit code. One whose main thread never gets that far (a hang) is ended by the signal all the same,
// half a minute on, as a program that does not handle it would be.
TEST(OSReset, ATerminationSignalEndsAProgramThatNeverLeaves)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            OSSetPowerCallback([] { s_bAskedToLeave = true; });
            std::raise(SIGTERM);
            while (!s_bAskedToLeave)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            OSShutdownSystem();
        },
        ::testing::ExitedWithCode(OS_EXIT_SHUTDOWN), "");
    EXPECT_EXIT(
        {
            OSSetPowerCallback([] {});
            std::raise(SIGTERM);
            for (;;)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        },
        ::testing::KilledBySignal(SIGTERM), "did not end within 30 s of signal " + std::to_string(SIGTERM));
}
} // namespace
