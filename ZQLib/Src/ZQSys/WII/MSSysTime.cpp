// The engine's clock in milliseconds since start-up, the fast tick counter and the calendar date, on the OS
// time base (bus clock / 4 ticks per second).
//
// Where the frames are the program's clock (VIHost_GetFrameClock: headless runs, and --fast), the engine's clock
// follows the frames shown instead, each a 60 Hz frame, as the movie kit's clock does: what a run shows at a frame is
// then the same on any machine, however long the frames take to draw.
#include "ZQSys/ZQSys.h"

#include "Platform/OS/OS.h"
#include "Platform/VI/VI.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebugRemote.h"
#include "ZQSys/WII/MSSysInternal.h"

#include <atomic>

namespace
{
OSTime s_StartTime = 0;
tZQRTC s_Date;
// Frame swaps since the timers were set up, from the main thread's callback; other threads read the clock too.
std::atomic<uint32_t> s_FramesShown{0};
std::atomic<bool> s_bFramesCounted{false};
constexpr uint64_t kFrameClockRate = 60;

long CountFrame(void*, void*)
{
    s_FramesShown.fetch_add(1, std::memory_order_relaxed);
    return 0;
}
} // namespace

void MSSys_InitialiseTimers()
{
    s_StartTime = OSGetTime();
    s_FramesShown.store(0, std::memory_order_relaxed);
    g_ZQCB_FrameSwap.RemoveFn(CountFrame, nullptr);
    g_ZQCB_FrameSwap.AddFn(CountFrame, nullptr);
    s_bFramesCounted.store(true);
}

// A replayed run reads the recorded clock; a recorded run records the clock it read.
uint32_t ZQSys_GetTime()
{
    uint32_t time = s_bFramesCounted.load() && VIHost_GetFrameClock()
                        ? static_cast<uint32_t>(s_FramesShown.load(std::memory_order_relaxed) * 1000ull / kFrameClockRate)
                        : MSSysState::ElapsedMilliseconds(s_StartTime, OSGetTime());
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
