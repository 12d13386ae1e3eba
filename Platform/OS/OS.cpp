/*
 * Gives the rest of the program a console-style clock, calendar conversion and text output on top
 * of the host's C and POSIX calls. The wall clock is read once, to fix a starting tick count in
 * local time since 2000-01-01; later times add the monotonic clock's progress to it, so a host
 * clock or daylight-saving change while running does not make them jump. Calendar conversion works
 * on ticks alone and applies no time zone, since that offset is already in the starting count.
 * OSInit should run early, as it fixes that start.
 */
#include "Platform/OS/OS.h"

#include "Platform/OS/OSThread.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace
{
// Seconds from 1970-01-01 to 2000-01-01, the console's epoch.
constexpr int64_t kEpochOffsetSeconds = 946684800;

struct tTimeBase
{
    OSTime Origin;          // time base value at the anchor instant
    struct timespec Anchor; // host monotonic clock at that instant
};

tTimeBase MakeTimeBase()
{
    struct timespec wall = {};
    tTimeBase base = {};
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &base.Anchor);
    struct tm local = {};
    localtime_r(&wall.tv_sec, &local);
    // tm_gmtoff is the zone's offset east of UTC in seconds, so the sum counts local seconds since
    // the 2000 epoch.
    const int64_t localSeconds = static_cast<int64_t>(wall.tv_sec) + local.tm_gmtoff - kEpochOffsetSeconds;
    base.Origin = OSSecondsToTicks(localSeconds) + OSNanosecondsToTicks(wall.tv_nsec);
    return base;
}

const tTimeBase& TimeBase()
{
    // A function-local static is initialised once even when threads race here, so all callers
    // share one anchor.
    static const tTimeBase s_Base = MakeTimeBase();
    return s_Base;
}

// Rounds down where plain division rounds towards zero: -1 / 7 gives -1, not 0. Dates before an
// epoch depend on it.
int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12).
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // Years run from March, which puts the leap day last: 2000-01-01 counts as month 10 of 1999,
    // day 306, and comes out as 10957.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = FloorDiv(year, 400);
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1; // from 1 March
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The date of a day count since 1970-01-01 (month 1 to 12).
void CivilFromDays(int64_t days, int64_t& year, int64_t& month, int64_t& day)
{
    days += 719468; // count from 0000-03-01
    const int64_t era = FloorDiv(days, 146097);
    const int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing; the last day of an era, 146096, becomes 145999 and
    // so stays in year 399.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100); // from 1 March
    const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}
} // namespace

void OSInit()
{
    static std::atomic<bool> s_Done{false};
    if (s_Done.exchange(true))
        return;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    TimeBase();
    OSGetCurrentThread();
}

void OSVReport(const char* format, va_list args)
{
    std::vfprintf(stdout, format, args);
}

void OSReport(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    OSVReport(format, args);
    va_end(args);
}

void OSPanic(const char* file, int line, const char* format, ...)
{
    // abort need not flush stdio buffers, so earlier reports are written out first.
    std::fflush(stdout);
    std::fprintf(stderr, "PANIC %s(%d): ", file, line);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::abort();
}

OSTime OSGetTime()
{
    const tTimeBase& base = TimeBase();
    struct timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t seconds = static_cast<int64_t>(now.tv_sec) - base.Anchor.tv_sec;
    int64_t nanoseconds = static_cast<int64_t>(now.tv_nsec) - base.Anchor.tv_nsec;
    // Borrows a second: from 5.9 s to 7.1 s gives 2 s and -0.8 s, which becomes 1 s and 0.2 s.
    if (nanoseconds < 0)
    {
        nanoseconds += 1000000000;
        --seconds;
    }
    return base.Origin + OSSecondsToTicks(seconds) + OSNanosecondsToTicks(nanoseconds);
}

OSTick OSGetTick()
{
    return static_cast<OSTick>(static_cast<uint64_t>(OSGetTime()));
}

void OSTicksToCalendarTime(OSTime ticks, OSCalendarTime* calendar)
{
    // Flooring keeps the remainders non-negative: tick -1 falls in the last second of 1999-12-31.
    const int64_t seconds = FloorDiv(ticks, OS_TIMER_CLOCK);
    const int64_t subTicks = ticks - seconds * OS_TIMER_CLOCK;
    const int64_t days = FloorDiv(seconds, 86400);
    const int64_t secondOfDay = seconds - days * 86400;
    const int64_t daysSince1970 = days + kEpochOffsetSeconds / 86400;

    int64_t year = 0, month = 0, day = 0;
    CivilFromDays(daysSince1970, year, month, day);

    const int64_t microseconds = OSTicksToMicroseconds(subTicks);
    calendar->sec = static_cast<int32_t>(secondOfDay % 60);
    calendar->min = static_cast<int32_t>(secondOfDay / 60 % 60);
    calendar->hour = static_cast<int32_t>(secondOfDay / 3600);
    calendar->mday = static_cast<int32_t>(day);
    calendar->mon = static_cast<int32_t>(month - 1);
    calendar->year = static_cast<int32_t>(year);
    calendar->wday =
        static_cast<int32_t>(daysSince1970 - FloorDiv(daysSince1970 + 4, 7) * 7 + 4); // 1970-01-01: Thursday
    calendar->yday = static_cast<int32_t>(daysSince1970 - DaysFromCivil(year, 1, 1));
    calendar->msec = static_cast<int32_t>(microseconds / 1000);
    calendar->usec = static_cast<int32_t>(microseconds % 1000);
}
