/*
 * Keeps the movie clock by adding up the stretches between pauses: Pause banks the finished
 * stretch in total_count, and GetTime adds the running one to it. The CriSmpTimer underneath is
 * created at the first Start, so until then Pause does nothing and is not remembered.
 */
#include "ZQFMV/WII/CriSmpMv/CriSmpMvSystemTimer.h"

CriSmpMvSystemTimer* CriSmpMvSystemTimer::Create(CriHeap heap)
{
    return CriSmpMvSystemTimerLoc::Create(heap);
}

CriSmpMvSystemTimerLoc* CriSmpMvSystemTimerLoc::Create(CriHeap heap)
{
    auto* timer = new (heap, "CriSmpMvSystemTimerLoc", 4) CriSmpMvSystemTimerLoc;
    if (timer)
        timer->heap = heap;
    return timer;
}

void CriSmpMvSystemTimerLoc::Start()
{
    if (!smptim)
        smptim = CriSmpTimer::Create();
    total_count = 0;
    if (smptim)
        smptim->Start();
}

void CriSmpMvSystemTimerLoc::Stop()
{
    if (smptim)
        smptim->Stop();
    total_count = 0;
}

void CriSmpMvSystemTimerLoc::Pause(long flag)
{
    if (!smptim || flag == pause_flag)
        return;
    if (flag == 1)
    {
        smptim->Stop();
        // Read after the stop, so the stretch is final when it is banked: stretches of 2000000 and
        // 500000 counts give 2500000.
        smptim->GetTime(time_count, time_unit);
        total_count += time_count;
    }
    else
        smptim->Start();
    pause_flag = static_cast<int32_t>(flag);
}

void CriSmpMvSystemTimerLoc::GetTime(unsigned long long& count, unsigned long long& unit)
{
    if (!smptim)
    {
        count = 0;
        unit = 1000;
        return;
    }
    if (pause_flag != 1)
    {
        smptim->GetTime(time_count, time_unit);
        count = total_count + time_count;
    }
    else
        count = total_count;
    // A unit of 0 is never passed on, since callers divide by it.
    unit = time_unit ? time_unit : 1000000;
}

void CriSmpMvSystemTimerLoc::Destroy()
{
    heap = nullptr;
    if (smptim)
        smptim->Destroy();
    smptim = nullptr;
    delete this;
}
