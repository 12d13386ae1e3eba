#include "Platform/OS/OSAlarm.h"

#include "Platform/OS/OSThread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// The set alarms form one list under s_Mutex. The alarm thread sleeps until the earliest firing (or a change of
// the list), then takes the interrupt lock before it looks at the list again, so that a caller holding the
// interrupt lock never waits for a handler that waits for that lock.

namespace
{
// Never destroyed: the alarm thread may still sleep on them while the process ends.
std::mutex& s_Mutex = *new std::mutex;
std::condition_variable& s_Changed = *new std::condition_variable;  // the list changed, or the clock mode
std::condition_variable& s_Finished = *new std::condition_variable; // a handler returned
OSAlarm* s_pHead = nullptr;
OSAlarm* s_pRunning = nullptr;   // the alarm whose handler is running
std::thread::id s_RunningThread; // ... and where
bool s_ThreadStarted = false;
bool s_Manual = false;
OSTime s_ManualNow = 0;

OSTime NowLocked()
{
    return s_Manual ? s_ManualNow : OSGetTime();
}

void Unlink(OSAlarm* alarm)
{
    for (OSAlarm** link = &s_pHead; *link; link = &(*link)->next)
        if (*link == alarm)
        {
            *link = alarm->next;
            break;
        }
    alarm->next = nullptr;
    alarm->armed = false;
}

OSAlarm* EarliestLocked()
{
    OSAlarm* earliest = nullptr;
    for (OSAlarm* alarm = s_pHead; alarm; alarm = alarm->next)
        if (!earliest || alarm->fire < earliest->fire)
            earliest = alarm;
    return earliest;
}

// Runs the alarm's handler once; the caller holds s_Mutex (released around the call) and the interrupt lock.
void RunLocked(std::unique_lock<std::mutex>& lock, OSAlarm* alarm)
{
    const OSAlarmHandler handler = alarm->handler;
    alarm->fire += alarm->period;
    s_pRunning = alarm;
    s_RunningThread = std::this_thread::get_id();
    lock.unlock();
    handler(alarm, nullptr);
    lock.lock();
    s_pRunning = nullptr;
    s_Finished.notify_all();
    if (!s_Manual && alarm->armed)
    {
        // After a stall the host clock does not replay every missed period: the alarm keeps its phase.
        const OSTime behind = OSGetTime() - alarm->fire;
        if (behind >= alarm->period)
            alarm->fire += (behind / alarm->period) * alarm->period;
    }
}

void AlarmThread()
{
    std::unique_lock<std::mutex> lock(s_Mutex);
    for (;;)
    {
        OSAlarm* next = s_Manual ? nullptr : EarliestLocked();
        if (!next)
        {
            s_Changed.wait(lock);
            continue;
        }
        const OSTime wait = next->fire - OSGetTime();
        if (wait > 0)
        {
            s_Changed.wait_for(lock, std::chrono::nanoseconds(OSTicksToNanoseconds(wait)));
            continue;
        }
        lock.unlock();
        const bool enabled = OSDisableInterrupts();
        lock.lock();
        next = s_Manual ? nullptr : EarliestLocked();
        if (next && next->fire <= OSGetTime())
            RunLocked(lock, next);
        lock.unlock();
        OSRestoreInterrupts(enabled);
        lock.lock();
    }
}

void StartThreadLocked()
{
    if (s_ThreadStarted)
        return;
    s_ThreadStarted = true;
    std::thread(AlarmThread).detach();
}
} // namespace

void OSCreateAlarm(OSAlarm* alarm)
{
    OSCancelAlarm(alarm);
    *alarm = OSAlarm{};
}

void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler)
{
    if (!alarm || !handler || period <= 0)
        return;
    // Callers give the start on the host's time base; the distance from now carries over to the alarm clock.
    const OSTime fromNow = start - OSGetTime();
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (alarm->armed)
        Unlink(alarm);
    const OSTime now = NowLocked();
    OSTime fire = now + fromNow;
    if (fromNow <= 0)
        fire += ((-fromNow) / period + 1) * period;
    alarm->handler = handler;
    alarm->period = period;
    alarm->fire = fire;
    alarm->armed = true;
    alarm->next = s_pHead;
    s_pHead = alarm;
    StartThreadLocked();
    s_Changed.notify_all();
}

void OSCancelAlarm(OSAlarm* alarm)
{
    if (!alarm)
        return;
    std::unique_lock<std::mutex> lock(s_Mutex);
    if (alarm->armed)
        Unlink(alarm);
    alarm->handler = nullptr;
    while (s_pRunning == alarm && s_RunningThread != std::this_thread::get_id())
        s_Finished.wait(lock);
    s_Changed.notify_all();
}

void OSHostUseManualAlarmClock(bool manual)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (manual == s_Manual)
        return;
    const OSTime from = NowLocked();
    s_Manual = manual;
    if (manual)
        s_ManualNow = 0;
    const OSTime to = NowLocked();
    for (OSAlarm* alarm = s_pHead; alarm; alarm = alarm->next)
        alarm->fire += to - from;
    s_Changed.notify_all();
}

void OSHostAdvanceAlarmClock(OSTime ticks)
{
    const bool enabled = OSDisableInterrupts();
    std::unique_lock<std::mutex> lock(s_Mutex);
    if (s_Manual && ticks > 0)
    {
        const OSTime target = s_ManualNow + ticks;
        for (;;)
        {
            OSAlarm* next = EarliestLocked();
            if (!next || next->fire > target || !s_Manual)
                break;
            s_ManualNow = next->fire;
            RunLocked(lock, next);
        }
        if (s_Manual)
            s_ManualNow = target;
    }
    lock.unlock();
    OSRestoreInterrupts(enabled);
}
