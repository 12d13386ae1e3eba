// Host implementation of the console operating-system calls the engine makes: start-up, reports and panics,
// the time base and calendar conversion. Threads and locks are in OSThread.h.
#pragma once

#include <cstdarg>
#include <cstdint>

// Brings the host layer up: line-buffered console output, the time base, the record of the initial thread.
// Safe to call more than once; every call after the first does nothing.
void OSInit();

// Prints on the host console (stdout), as the console's report channel did.
void OSReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
void OSVReport(const char* format, va_list args);
// Prints "PANIC file(line): message" on stderr and aborts the process.
[[noreturn]] void OSPanic(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));

// ---- Time base -------------------------------------------------------------------------------------------------
// The console's clocks: the bus runs at 243 MHz and the time base counts at a quarter of that. Every conversion
// below works in whole ticks so that code written for the console gets the same numbers here, e.g.
// milliseconds = ticks / (OS_BUS_CLOCK / 4000).

using OSTime = int64_t;  // ticks since 2000-01-01 00:00:00 local time
using OSTick = uint32_t; // the low 32 bits of the time base

constexpr int64_t OS_BUS_CLOCK = 243000000;
constexpr int64_t OS_TIMER_CLOCK = OS_BUS_CLOCK / 4; // 60,750,000 ticks per second

// A microsecond is 60.75 ticks; the factor 8 keeps the arithmetic integral (60.75 * 8 = 486).
constexpr int64_t OS_TICKS_PER_8_MICROSECONDS = OS_TIMER_CLOCK / 125000;

constexpr int64_t OSTicksToSeconds(int64_t ticks)
{
    return ticks / OS_TIMER_CLOCK;
}
constexpr int64_t OSTicksToMilliseconds(int64_t ticks)
{
    return ticks / (OS_TIMER_CLOCK / 1000);
}
constexpr int64_t OSTicksToMicroseconds(int64_t ticks)
{
    return (ticks * 8) / OS_TICKS_PER_8_MICROSECONDS;
}
constexpr int64_t OSTicksToNanoseconds(int64_t ticks)
{
    return (ticks * 8000) / OS_TICKS_PER_8_MICROSECONDS;
}
constexpr int64_t OSSecondsToTicks(int64_t seconds)
{
    return seconds * OS_TIMER_CLOCK;
}
constexpr int64_t OSMillisecondsToTicks(int64_t ms)
{
    return ms * (OS_TIMER_CLOCK / 1000);
}
constexpr int64_t OSMicrosecondsToTicks(int64_t us)
{
    return (us * OS_TICKS_PER_8_MICROSECONDS) / 8;
}
constexpr int64_t OSNanosecondsToTicks(int64_t ns)
{
    return (ns * OS_TICKS_PER_8_MICROSECONDS) / 8000;
}

// The time base: monotonic, never goes back, anchored to the host's wall clock when first read, so that
// calendar conversion gives the local date and time.
OSTime OSGetTime();
// The low 32 bits of the time base; wraps about every 70.7 seconds.
OSTick OSGetTick();

// Calendar time of a time base value.
struct OSCalendarTime
{
    int32_t sec;  // 0 to 59
    int32_t min;  // 0 to 59
    int32_t hour; // 0 to 23
    int32_t mday; // 1 to 31
    int32_t mon;  // 0 to 11
    int32_t year; // e.g. 2024
    int32_t wday; // 0 (Sunday) to 6
    int32_t yday; // 0 to 365
    int32_t msec; // 0 to 999
    int32_t usec; // 0 to 999
};

void OSTicksToCalendarTime(OSTime ticks, OSCalendarTime* calendar);

// Sleeps the calling thread for at least the given number of ticks (nothing for 0 or less).
void OSSleepTicks(OSTime ticks);
