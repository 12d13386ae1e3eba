/*
 * Tests alarm timing, cancelling and locking through handlers that add to the shared counter
 * s_Fired. The fixture zeroes the counters and selects a manual clock, so most tests step time by
 * exact ticks and check the count straight after. The last two go back to the host clock, where
 * another thread calls the handler, so they poll or sleep instead.
 */
#include "Platform/OS/OSAlarm.h"

#include "Platform/OS/OSThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
constexpr OSTime kPeriod = OS_TIMER_CLOCK / 150; // the remote speakers' period

std::atomic<int> s_Fired{0};
std::atomic<int> s_FiredWithInterruptsEnabled{0};

void Count(OSAlarm*, OSContext* context)
{
    ++s_Fired;
    // The handler runs "in interrupt context": the interrupt lock is already held.
    const bool enabled = OSDisableInterrupts();
    // OSDisableInterrupts returns the state it replaced, so true means the handler was entered
    // without the lock.
    if (enabled)
        ++s_FiredWithInterruptsEnabled;
    OSRestoreInterrupts(enabled);
    EXPECT_EQ(context, nullptr);
}

void CancelSelfOnThird(OSAlarm* alarm, OSContext*)
{
    if (++s_Fired == 3)
        OSCancelAlarm(alarm);
}

class OSAlarmTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        s_Fired = 0;
        s_FiredWithInterruptsEnabled = 0;
        OSHostUseManualAlarmClock(true);
    }
    void TearDown() override
    {
        // The alarm lives in the fixture, so it must be idle before the fixture is destroyed.
        OSCancelAlarm(&m_Alarm);
        OSHostUseManualAlarmClock(false);
    }
    OSAlarm m_Alarm = {};
};

TEST_F(OSAlarmTest, PeriodicAlarmFiresOncePerPeriodOnTheManualClock)
{
    OSCreateAlarm(&m_Alarm);
    OSSetPeriodicAlarm(&m_Alarm, OSGetTime(), kPeriod, Count);
    // With a start of now, the first call is due one period on. This step and the next add up to
    // exactly kPeriod.
    OSHostAdvanceAlarmClock(kPeriod - 1 - kPeriod / 2);
    EXPECT_EQ(s_Fired, 0) << "not before the first period";
    OSHostAdvanceAlarmClock(kPeriod / 2 + 1);
    EXPECT_EQ(s_Fired, 1);
    // One large step must make up ten separate calls: 1 + 10 = 11.
    OSHostAdvanceAlarmClock(10 * kPeriod);
    EXPECT_EQ(s_Fired, 11);
    EXPECT_EQ(s_FiredWithInterruptsEnabled, 0);
}

TEST_F(OSAlarmTest, AStartInTheFutureDelaysTheFirstCall)
{
    OSCreateAlarm(&m_Alarm);
    OSSetPeriodicAlarm(&m_Alarm, OSGetTime() + 5 * kPeriod, kPeriod, Count);
    OSHostAdvanceAlarmClock(4 * kPeriod);
    EXPECT_EQ(s_Fired, 0);
    // Time now stands at 6 periods, and calls fell due at 5 and 6.
    OSHostAdvanceAlarmClock(2 * kPeriod);
    EXPECT_EQ(s_Fired, 2) << "at the start, then one period later";
}

TEST_F(OSAlarmTest, CancelStopsItAndResettingMovesIt)
{
    OSCreateAlarm(&m_Alarm);
    OSSetPeriodicAlarm(&m_Alarm, OSGetTime(), kPeriod, Count);
    OSHostAdvanceAlarmClock(3 * kPeriod);
    EXPECT_EQ(s_Fired, 3);
    OSCancelAlarm(&m_Alarm);
    OSHostAdvanceAlarmClock(3 * kPeriod);
    EXPECT_EQ(s_Fired, 3);
    OSCancelAlarm(&m_Alarm); // idle: nothing happens

    OSSetPeriodicAlarm(&m_Alarm, OSGetTime(), 2 * kPeriod, Count);
    OSSetPeriodicAlarm(&m_Alarm, OSGetTime(), kPeriod, Count); // set again: moved, not doubled
    OSHostAdvanceAlarmClock(4 * kPeriod);
    // 3 from before plus 4 at kPeriod; had the 2 * kPeriod setting lived on, its 2 calls would
    // make 9.
    EXPECT_EQ(s_Fired, 7);
}

TEST_F(OSAlarmTest, AHandlerMayCancelItsOwnAlarm)
{
    OSCreateAlarm(&m_Alarm);
    OSSetPeriodicAlarm(&m_Alarm, OSGetTime(), kPeriod, CancelSelfOnThird);
    OSHostAdvanceAlarmClock(10 * kPeriod);
    EXPECT_EQ(s_Fired, 3);
}

TEST_F(OSAlarmTest, BadArgumentsSetNothing)
{
    OSCreateAlarm(&m_Alarm);
    OSSetPeriodicAlarm(&m_Alarm, OSGetTime(), 0, Count);
    OSSetPeriodicAlarm(&m_Alarm, OSGetTime(), kPeriod, nullptr);
    OSSetPeriodicAlarm(nullptr, OSGetTime(), kPeriod, Count);
    OSHostAdvanceAlarmClock(5 * kPeriod);
    EXPECT_EQ(s_Fired, 0);
}

TEST_F(OSAlarmTest, OnTheHostClockTheAlarmThreadCallsItAndCancelWaitsForTheHandler)
{
    OSHostUseManualAlarmClock(false);
    OSCreateAlarm(&m_Alarm);
    OSSetPeriodicAlarm(&m_Alarm, OSGetTime(), OSMillisecondsToTicks(1), Count);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s_Fired < 3 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    OSCancelAlarm(&m_Alarm);
    // Copied after the cancel has returned, so a later call shows as a difference.
    const int fired = s_Fired;
    EXPECT_GE(fired, 3);
    EXPECT_EQ(s_FiredWithInterruptsEnabled, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(s_Fired, fired) << "no call after the cancel returned";
}

TEST_F(OSAlarmTest, HoldingTheInterruptLockKeepsTheHandlerOut)
{
    OSHostUseManualAlarmClock(false);
    // Taken before the alarm is set, so that no call can slip in first.
    const bool enabled = OSDisableInterrupts();
    OSCreateAlarm(&m_Alarm);
    OSSetPeriodicAlarm(&m_Alarm, OSGetTime(), OSMillisecondsToTicks(1), Count);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(s_Fired, 0);
    OSCancelAlarm(&m_Alarm); // with the lock held: must not wait for a handler that cannot run
    OSRestoreInterrupts(enabled);
}
} // namespace
