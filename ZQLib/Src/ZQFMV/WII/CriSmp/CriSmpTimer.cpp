#include "ZQFMV/WII/CriSmp/CriSmpTimer.h"

#include "Platform/OS/OS.h"
#include "ZODov/ZODov.h"

namespace
{
int64_t NowMicroseconds()
{
    return OSTicksToMicroseconds(OSGetTime());
}
} // namespace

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

void CriSmpTimerLoc::Start()
{
    start_cnt = NowMicroseconds();
    cnt_flag = 1;
}

void CriSmpTimerLoc::Stop()
{
    stop_cnt = NowMicroseconds();
    cnt_flag = 0;
}

int64_t CriSmpTimerLoc::Elapsed() const
{
    return (cnt_flag ? NowMicroseconds() : stop_cnt) - start_cnt;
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
    count = elapsed > 0 ? static_cast<unsigned long long>(elapsed) : 0;
}
