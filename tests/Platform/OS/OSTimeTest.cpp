#include "Platform/OS/OS.h"

#include <gtest/gtest.h>

#include <ctime>

TEST(OSTime, ClockRatesAreTheConsoles)
{
    EXPECT_EQ(OS_BUS_CLOCK, 243000000);
    EXPECT_EQ(OS_TIMER_CLOCK, 60750000);
    // The engine's own conversions, which must agree with the helpers exactly.
    for (int64_t ms : {0LL, 1LL, 16LL, 999LL, 1000LL, 123456789LL})
    {
        const int64_t ticks = ms * OS_BUS_CLOCK / 4000;
        EXPECT_EQ(OSMillisecondsToTicks(ms), ticks);
        EXPECT_EQ(OSTicksToMilliseconds(ticks), ms);
        EXPECT_EQ(ticks / (OS_BUS_CLOCK / 4000), ms);
        // A tick short of the next millisecond still reads as this one.
        EXPECT_EQ(OSTicksToMilliseconds(OSMillisecondsToTicks(ms + 1) - 1), ms);
    }
}

TEST(OSTime, SubMillisecondConversionsStayExact)
{
    struct
    {
        int64_t ticks, microseconds, nanoseconds;
    } const cases[] = {
        {243, 4, 4000},                  // 60.75 ticks per microsecond
        {60750000, 1000000, 1000000000}, // one second
        {47932479, 789012, 789012000},   // 486 ticks per 8 us
        {1, 0, 16},                      // one tick is 16.46 ns
        {OSSecondsToTicks(86400), 86400000000LL, 86400000000000LL},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(OSTicksToMicroseconds(c.ticks), c.microseconds) << c.ticks;
        EXPECT_EQ(OSTicksToNanoseconds(c.ticks), c.nanoseconds) << c.ticks;
        if (c.ticks != 1)
        {
            EXPECT_EQ(OSMicrosecondsToTicks(c.microseconds), c.ticks);
            EXPECT_EQ(OSNanosecondsToTicks(c.nanoseconds), c.ticks);
        }
    }
    EXPECT_EQ(OSTicksToSeconds(OSSecondsToTicks(70)), 70);
}

TEST(OSTime, CalendarConversion)
{
    struct
    {
        OSTime ticks;
        int year, mon, mday, hour, min, sec, wday, yday, msec, usec;
    } const cases[] = {
        {0, 2000, 0, 1, 0, 0, 0, 6, 0, 0, 0}, // the epoch, a Saturday
        {OSSecondsToTicks(762525296) + OSMicrosecondsToTicks(789012), 2024, 1, 29, 12, 34, 56, 4, 59, 789, 12},
        {OSSecondsToTicks(-1), 1999, 11, 31, 23, 59, 59, 5, 364, 0, 0},     // before the epoch
        {OSSecondsToTicks(31536000), 2000, 11, 31, 0, 0, 0, 0, 365, 0, 0},  // last day of a leap year
        {OSSecondsToTicks(1200798848), 2038, 0, 19, 3, 14, 8, 2, 18, 0, 0}, // past the 32-bit seconds wrap
    };
    for (const auto& c : cases)
    {
        OSCalendarTime t = {};
        OSTicksToCalendarTime(c.ticks, &t);
        EXPECT_EQ(t.year, c.year);
        EXPECT_EQ(t.mon, c.mon);
        EXPECT_EQ(t.mday, c.mday);
        EXPECT_EQ(t.hour, c.hour);
        EXPECT_EQ(t.min, c.min);
        EXPECT_EQ(t.sec, c.sec);
        EXPECT_EQ(t.wday, c.wday);
        EXPECT_EQ(t.yday, c.yday);
        EXPECT_EQ(t.msec, c.msec);
        EXPECT_EQ(t.usec, c.usec);
    }
}

TEST(OSTime, TimeBaseFollowsTheLocalWallClockAndNeverGoesBack)
{
    const time_t before = time(nullptr);
    const OSTime now = OSGetTime();
    const time_t after = time(nullptr);
    struct tm local = {};
    localtime_r(&before, &local);
    // Seconds since 2000-01-01 local time, as the host sees them.
    const int64_t localBefore = static_cast<int64_t>(before) + local.tm_gmtoff - 946684800;
    const int64_t localAfter = static_cast<int64_t>(after) + local.tm_gmtoff - 946684800;
    EXPECT_GE(OSTicksToSeconds(now), localBefore - 1);
    EXPECT_LE(OSTicksToSeconds(now), localAfter + 1);

    OSTime last = OSGetTime();
    for (int i = 0; i < 1000; ++i)
    {
        const OSTime next = OSGetTime();
        ASSERT_GE(next, last);
        last = next;
    }
    // The tick counter is the low word of the time base.
    const OSTime t0 = OSGetTime();
    const OSTick tick = OSGetTick();
    const OSTime t1 = OSGetTime();
    EXPECT_TRUE(static_cast<uint32_t>(tick - static_cast<uint32_t>(t0)) <= static_cast<uint32_t>(t1 - t0));
}
