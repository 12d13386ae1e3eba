/*
 * Measures the time from a start to now, or to a stop, on the clock that Start picked. Each
 * reading goes through Elapsed, which places a pending start before it subtracts.
 */
#include "ZQFMV/WII/CriSmp/CriSmpTimer.h"

#include "Platform/OS/OS.h"
#include "ZODov/ZODov.h"
#include "ZQFMV/WII/ZQFMVInternal.h"

CriSmpTimer* CriSmpTimer::Create()
{
    CriSmpTimerLoc* timer = ZQNEW(tZODov::NORMAL) CriSmpTimerLoc;
    if (timer)
        timer->Start();
    return timer;
}

void CriSmpTimerLoc::Destroy()
{
    delete this;
}

int64_t CriSmpTimerLoc::Now() const
{
    return frames ? ZQFMV_FrameClockMicroseconds() : OSTicksToMicroseconds(OSGetTime());
}

void CriSmpTimerLoc::PlaceStart()
{
    bool pending = true;
    if (start_pending.compare_exchange_strong(pending, false))
        start_cnt = Now();
}

void CriSmpTimerLoc::Start()
{
    frames = ZQFMV_FollowsFrames();
    start_cnt = Now();
    start_pending = frames.load();
    cnt_flag = 1;
}

void CriSmpTimerLoc::Stop()
{
    // A timer stopped before its first reading gets its start here; otherwise a later Elapsed
    // would place the start after the stop.
    PlaceStart();
    stop_cnt = Now();
    cnt_flag = 0;
}

int64_t CriSmpTimerLoc::Elapsed()
{
    PlaceStart();
    return (cnt_flag ? Now() : stop_cnt.load()) - start_cnt;
}

float CriSmpTimerLoc::GetElapseMsTime()
{
    return static_cast<float>(Elapsed()) / 1000.0f;
}

void CriSmpTimerLoc::PrintElapseMsTime()
{
    OSReport("Elapse Time = %f\n", static_cast<double>(GetElapseMsTime()));
}

void CriSmpTimerLoc::GetTime(unsigned long long& count, unsigned long long& unit)
{
    unit = 1000000;
    const int64_t elapsed = Elapsed();
    // A negative difference would wrap to a huge unsigned count, so it is given as 0.
    count = elapsed > 0 ? static_cast<unsigned long long>(elapsed) : 0;
}
