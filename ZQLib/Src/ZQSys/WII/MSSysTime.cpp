// The engine's clock in milliseconds since start-up, the fast tick counter and the calendar date, on the OS
// time base (bus clock / 4 ticks per second).
#include "ZQSys/ZQSys.h"

#include "Platform/OS/OS.h"
#include "ZQDebug/ZQDebugRemote.h"
#include "ZQSys/WII/MSSysInternal.h"

namespace
{
OSTime s_StartTime = 0;
tZQRTC s_Date;
} // namespace

void MSSys_InitialiseTimers()
{
    s_StartTime = OSGetTime();
}

// A replayed run reads the recorded clock; a recorded run records the clock it read.
uint32_t ZQSys_GetTime()
{
    uint32_t time = MSSysState::ElapsedMilliseconds(s_StartTime, OSGetTime());
    tZQDebugRemote& remote = tZQDebugRemote::Get();
    tRemoteValue value;
    if (remote.GetPlayback().GetActive())
    {
        tRemoteType type = RT_SYSTIME;
        if (remote.GetPlayback().Get(&type, &value))
            time = value.m_u32;
    }
    if (remote.GetRecord().GetActive())
    {
        value.m_u32 = time;
        remote.GetRecord().Send(RT_SYSTIME, value);
    }
    return time;
}

uint32_t ZQSys_TimeDiff(uint32_t from, uint32_t to)
{
    return to - from;
}

uint32_t ZQSys_GetFastTime()
{
    return OSGetTick();
}

uint32_t ZQSys_GetFastTimeFrequency()
{
    return static_cast<uint32_t>(OS_BUS_CLOCK / 4);
}

void ZQSys_Sleep(int32_t ms)
{
    OSSleepTicks(static_cast<int64_t>(ms) * OS_BUS_CLOCK / 4000);
}

tZQRTC* ZQSys_GetDate()
{
    OSCalendarTime calendar = {};
    OSTicksToCalendarTime(OSGetTime(), &calendar);
    s_Date.m_Year = static_cast<int16_t>(calendar.year);
    s_Date.m_Month = static_cast<int8_t>(calendar.mon + 1);
    s_Date.m_Day = static_cast<int8_t>(calendar.mday);
    s_Date.m_Hour = static_cast<int8_t>(calendar.hour);
    s_Date.m_Minute = static_cast<int8_t>(calendar.min);
    s_Date.m_Second = static_cast<int8_t>(calendar.sec);
    s_Date.m_DayOfWeek = static_cast<int8_t>(calendar.wday);
    s_Date.m_DayOfYear = static_cast<int16_t>(calendar.yday);
    return &s_Date;
}
