/*
 * Runs threads, locks and semaphores on top of pthreads, with their state in records that callers
 * own. A created thread enters HostThreadStart, sleeps there until its suspend count reaches 0,
 * runs its function, then publishes the result for OSJoinThread or frees its own host state when
 * detached. Blocking calls loop around KernelWait, which sleeps on an object's condition variable
 * and gives up both the kernel lock and, if held, the interrupt lock. Because a thread stops only
 * where this code tests its suspend count, suspending another thread takes effect at that thread's
 * next such test. Where both locks are needed, the interrupt lock comes first and the kernel lock
 * second.
 */
#include "Platform/OS/OSThread.h"

#include "Platform/OS/OSProtect.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>

// Every thread, mutex, condition and semaphore keeps its state under one host lock, the "kernel" lock; each
// object has a host condition variable its waiters sleep on. A wait releases the kernel lock atomically, so a
// state change made under the lock is never missed by a thread about to wait for it.

struct OSHostThread
{
    pthread_t Handle;
    pthread_cond_t Wake; // resumption and the end of the thread
    OSThreadStartFunction Function;
    void* Param;
    bool Foreign; // a thread this layer did not create: never joined or detached
    bool Detached;
    // Set under the kernel lock once the function has returned; join and detach decide by it
    // whether there is still something to wait for.
    bool Ended;
    // Claimed by the first joiner, so a second join returns false and a later detach does nothing:
    // the host state has exactly one party that frees it.
    bool Joining;
};

namespace
{
pthread_mutex_t g_Kernel = PTHREAD_MUTEX_INITIALIZER;
std::atomic<uint32_t> g_NextThreadId{1};
// Creations still to be failed on purpose; OSCreateThread counts it down to 0.
std::atomic<int32_t> g_FailCreations{0};
std::atomic<int32_t> g_SchedulerDisableCount{0};

std::mutex g_Interrupts;
// Whether this thread owns g_Interrupts. A std::mutex cannot be asked that and must not be locked
// twice by one thread, so the flag is tested before each lock or unlock.
thread_local bool t_HoldsInterrupts = false;
// The mutexes the thread owns, each counted once however often it has locked it.
thread_local int32_t t_MutexesOwned = 0;

thread_local OSThread* t_pCurrent = nullptr;
struct tForeignThread
{
    OSThread Record;
    OSHostThread Host;
};
// Lives in thread-local storage, so a pointer to this record is valid only as long as the thread
// it describes.
thread_local tForeignThread t_Foreign = {};

constexpr int32_t kForeignPriority = 16;

// Holds the kernel lock for a scope. The lock is not recursive: code inside the scope must not
// call a function that takes it again, or the thread blocks on itself.
class tKernelLock
{
  public:
    tKernelLock() { pthread_mutex_lock(&g_Kernel); }
    ~tKernelLock() { pthread_mutex_unlock(&g_Kernel); }
    tKernelLock(const tKernelLock&) = delete;
    tKernelLock& operator=(const tKernelLock&) = delete;
};

void ReleaseInterruptsForWait(bool& held)
{
    held = t_HoldsInterrupts;
    if (held)
    {
        t_HoldsInterrupts = false;
        g_Interrupts.unlock();
    }
}

// Called with the kernel lock held; the interrupt lock is always taken before the kernel lock.
void RetakeInterruptsAfterWait(bool held)
{
    if (held)
    {
        // The kernel lock is dropped first because a thread holding the interrupt lock may be
        // waiting for the kernel lock; keeping it here would deadlock the two. Other threads can
        // change state in this gap.
        pthread_mutex_unlock(&g_Kernel);
        g_Interrupts.lock();
        t_HoldsInterrupts = true;
        pthread_mutex_lock(&g_Kernel);
    }
}

// Sleeps on `cond` with the kernel lock held by the caller. Callers re-test their condition afterwards.
void KernelWait(pthread_cond_t* cond)
{
    // The interrupt lock goes before the sleep, since the thread that is to bring the wake-up may
    // need it to get that far.
    bool interrupts = false;
    ReleaseInterruptsForWait(interrupts);
    pthread_cond_wait(cond, &g_Kernel);
    RetakeInterruptsAfterWait(interrupts);
}

// The cooperative suspension point, with the kernel lock held.
void StopWhileSuspended(OSThread* self)
{
    // A loop, because Wake is also broadcast for the thread's end and the count may have been
    // raised again before this thread got the lock back.
    while (self->suspend > 0)
        KernelWait(&self->host->Wake);
}

void* HostThreadStart(void* arg)
{
    OSThread* thread = static_cast<OSThread*>(arg);
    t_pCurrent = thread;
    OSHostRecordThreadStack(thread); // so the stack guard can protect this thread's stack from another thread
    // Both are copied out under the lock and the function is called after its release, as that
    // function will itself call into this layer.
    OSThreadStartFunction function = nullptr;
    void* param = nullptr;
    {
        tKernelLock lock;
        StopWhileSuspended(thread);
        thread->state = OS_THREAD_STATE_RUNNING;
        function = thread->host->Function;
        param = thread->host->Param;
    }
    void* result = function(param);
    OSHostForgetThreadStack(thread);

    OSHostThread* host = nullptr;
    {
        // Result, state and Ended change in one locked step, so a joiner that sees Ended also sees
        // the result. For a detached thread the host pointer is taken out of the record here, and
        // the record is not touched after the lock is released.
        tKernelLock lock;
        thread->result = result;
        thread->state = OS_THREAD_STATE_ENDED;
        thread->host->Ended = true;
        if (thread->host->Detached)
        {
            host = thread->host;
            thread->host = nullptr;
        }
        else
            pthread_cond_broadcast(&thread->host->Wake);
    }
    if (host)
    {
        pthread_cond_destroy(&host->Wake);
        delete host;
    }
    return result;
}
} // namespace

bool OSCreateThread(OSThread* thread, OSThreadStartFunction function, void* param, void* stackBase, uint32_t stackSize,
                    int32_t priority, uint16_t attr)
{
    if (!thread || !function || priority < OS_PRIORITY_MIN || priority > OS_PRIORITY_MAX)
        return false;
    // Uses up one injected failure per call. A failed exchange reloads `fail`, so with a count of
    // 2 and three callers at once, exactly two fail and the third goes on.
    for (int32_t fail = g_FailCreations.load(); fail > 0;)
        if (g_FailCreations.compare_exchange_weak(fail, fail - 1))
            return false;

    OSHostThread* host = new OSHostThread{};
    pthread_cond_init(&host->Wake, nullptr);
    host->Function = function;
    host->Param = param;
    host->Detached = (attr & OS_THREAD_ATTR_DETACH) != 0;

    *thread = OSThread{};
    thread->host = host;
    thread->id = g_NextThreadId.fetch_add(1);
    thread->priority = priority;
    // Starts at 1, so the new host thread stops in HostThreadStart until a first OSResumeThread
    // brings the count to 0.
    thread->suspend = 1;
    thread->attr = attr;
    thread->state = OS_THREAD_STATE_READY;
    thread->stackBase = stackBase;
    thread->stackSize = stackSize;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // The caller's size counts only above the minimum: a request for 64 KiB gets 1 MiB, one for 2
    // MiB gets 2 MiB.
    pthread_attr_setstacksize(&attributes, stackSize > OS_HOST_MIN_STACK ? stackSize : OS_HOST_MIN_STACK);
    pthread_attr_setdetachstate(&attributes, host->Detached ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE);
    int error = 0;
    {
        // The new thread starts by taking the kernel lock, so it sees the record complete.
        tKernelLock lock;
        error = pthread_create(&host->Handle, &attributes, HostThreadStart, thread);
        if (error != 0)
        {
            // The record is put back to the never-created state, so a later join or detach on it
            // finds no host and returns.
            thread->host = nullptr;
            thread->state = OS_THREAD_STATE_NONE;
        }
    }
    pthread_attr_destroy(&attributes);
    if (error != 0)
    {
        pthread_cond_destroy(&host->Wake);
        delete host;
        return false;
    }
    return true;
}

int32_t OSResumeThread(OSThread* thread)
{
    tKernelLock lock;
    const int32_t before = thread->suspend;
    // Only the step from 1 to 0 wakes the thread; 2 to 1 leaves it asleep, and a count of 0 stays
    // 0. It is a broadcast because a joiner may sleep on the same condition, and a single signal
    // could reach the joiner instead.
    if (before > 0 && --thread->suspend == 0 && thread->host)
        pthread_cond_broadcast(&thread->host->Wake);
    return before;
}

int32_t OSSuspendThread(OSThread* thread)
{
    OSThread* self = OSGetCurrentThread();
    tKernelLock lock;
    // For another thread this only raises the count and returns without waiting for it to stop.
    // For the caller itself, a count of 0 becomes 1 and the next step sleeps until a resume takes
    // it back to 0.
    const int32_t before = thread->suspend++;
    if (thread == self)
        StopWhileSuspended(self);
    return before;
}

bool OSJoinThread(OSThread* thread, void** result)
{
    OSHostThread* host = nullptr;
    {
        tKernelLock lock;
        host = thread->host;
        if (!host || host->Foreign || host->Detached || host->Joining)
            return false;
        host->Joining = true;
        while (!host->Ended)
            KernelWait(&host->Wake);
    }
    // Done without the kernel lock, because the ending thread must still release that lock before
    // it can exit. `host` stays valid: Joining keeps everyone else from freeing it.
    pthread_join(host->Handle, nullptr);
    {
        tKernelLock lock;
        if (result)
            *result = thread->result;
        thread->host = nullptr;
        thread->state = OS_THREAD_STATE_NONE;
    }
    pthread_cond_destroy(&host->Wake);
    delete host;
    return true;
}

void OSDetachThread(OSThread* thread)
{
    OSHostThread* ended = nullptr;
    {
        tKernelLock lock;
        OSHostThread* host = thread->host;
        if (!host || host->Foreign || host->Detached || host->Joining)
            return;
        host->Detached = true;
        thread->attr |= OS_THREAD_ATTR_DETACH;
        // An ended thread was created joinable and has already passed its own clean-up, so it is
        // reaped here. Otherwise the detach happens under the kernel lock, and the thread cannot
        // end between this test and the flag it will read.
        if (host->Ended)
        {
            ended = host;
            thread->host = nullptr;
        }
        else
            pthread_detach(host->Handle);
    }
    if (ended)
    {
        pthread_join(ended->Handle, nullptr);
        pthread_cond_destroy(&ended->Wake);
        delete ended;
    }
}

bool OSIsThreadTerminated(OSThread* thread)
{
    tKernelLock lock;
    // A record that was joined or whose creation failed has state NONE and counts as terminated
    // too.
    return thread->state == OS_THREAD_STATE_ENDED || thread->state == OS_THREAD_STATE_NONE;
}

bool OSIsThreadSuspended(OSThread* thread)
{
    tKernelLock lock;
    // Reports the count, not whether the thread has stopped yet: it may still be running towards
    // its next suspension point.
    return thread->suspend > 0;
}

bool OSSetThreadPriority(OSThread* thread, int32_t priority)
{
    if (priority < OS_PRIORITY_MIN || priority > OS_PRIORITY_MAX)
        return false;
    tKernelLock lock;
    thread->priority = priority;
    return true;
}

int32_t OSGetThreadPriority(OSThread* thread)
{
    tKernelLock lock;
    return thread->priority;
}

OSThread* OSGetCurrentThread()
{
    if (!t_pCurrent)
    {
        OSThread* thread = &t_Foreign.Record;
        thread->host = &t_Foreign.Host;
        thread->host->Foreign = true;
        thread->id = g_NextThreadId.fetch_add(1);
        thread->priority = kForeignPriority;
        thread->state = OS_THREAD_STATE_RUNNING;
        t_pCurrent = thread;
    }
    return t_pCurrent;
}

void OSSetThreadSpecific(int32_t index, void* value)
{
    if (index >= 0 && index < OS_THREAD_SPECIFIC_MAX)
        OSGetCurrentThread()->specific[index] = value;
}

void* OSGetThreadSpecific(int32_t index)
{
    if (index < 0 || index >= OS_THREAD_SPECIFIC_MAX)
        return nullptr;
    return OSGetCurrentThread()->specific[index];
}

void OSYieldThread()
{
    OSThread* self = OSGetCurrentThread();
    {
        tKernelLock lock;
        StopWhileSuspended(self);
    }
    sched_yield();
}

void OSSleepTicks(OSTime ticks)
{
    OSThread* self = OSGetCurrentThread();
    {
        tKernelLock lock;
        StopWhileSuspended(self);
    }
    // Zero or negative ticks skip the sleep, but both suspension tests still run.
    if (ticks > 0)
    {
        bool interrupts = false;
        ReleaseInterruptsForWait(interrupts);
        const int64_t nanoseconds = OSTicksToNanoseconds(ticks);
        // Splits into whole seconds and the rest: 1500000000 ns becomes 1 s and 500000000 ns.
        struct timespec wait = {static_cast<time_t>(nanoseconds / 1000000000),
                                static_cast<long>(nanoseconds % 1000000000)};
        // An interrupted nanosleep writes the remaining time back into `wait`, so the loop sleeps
        // only what is left.
        while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
        {
        }
        // The kernel lock is not held here, so the interrupt lock can be taken directly without
        // breaking the lock order.
        if (interrupts)
        {
            g_Interrupts.lock();
            t_HoldsInterrupts = true;
        }
    }
    tKernelLock lock;
    StopWhileSuspended(self);
}

int32_t OSDisableScheduler()
{
    return g_SchedulerDisableCount.fetch_add(1);
}

int32_t OSEnableScheduler()
{
    int32_t count = g_SchedulerDisableCount.load();
    // Never goes below 0: at 2 it stores 1 and returns 2, at 0 it changes nothing and returns 0. A
    // failed exchange reloads `count`.
    while (count > 0 && !g_SchedulerDisableCount.compare_exchange_weak(count, count - 1))
    {
    }
    return count;
}

bool OSDisableInterrupts()
{
    // A nested disable returns false and is not counted. Restoring with that false keeps the lock
    // held; only the outer call's true releases it.
    if (t_HoldsInterrupts)
        return false;
    g_Interrupts.lock();
    t_HoldsInterrupts = true;
    return true;
}

bool OSEnableInterrupts()
{
    if (!t_HoldsInterrupts)
        return true;
    t_HoldsInterrupts = false;
    g_Interrupts.unlock();
    return false;
}

bool OSRestoreInterrupts(bool enabled)
{
    return enabled ? OSEnableInterrupts() : OSDisableInterrupts();
}

void OSInitMutex(OSMutex* mutex)
{
    tKernelLock lock;
    mutex->owner = nullptr;
    mutex->count = 0;
    pthread_cond_init(&mutex->released, nullptr);
}

void OSLockMutex(OSMutex* mutex)
{
    OSThread* self = OSGetCurrentThread();
    tKernelLock lock;
    StopWhileSuspended(self);
    if (mutex->owner == self)
    {
        ++mutex->count;
        return;
    }
    // The owner is tested again after each wake-up, since a release wakes all waiters and just one
    // of them can take the mutex.
    while (mutex->owner)
        KernelWait(&mutex->released);
    mutex->owner = self;
    mutex->count = 1;
    ++t_MutexesOwned;
}

void OSUnlockMutex(OSMutex* mutex)
{
    OSThread* self = OSGetCurrentThread();
    tKernelLock lock;
    if (mutex->owner != self)
        return;
    if (--mutex->count == 0)
    {
        mutex->owner = nullptr;
        --t_MutexesOwned;
        pthread_cond_broadcast(&mutex->released);
    }
}

bool OSTryLockMutex(OSMutex* mutex)
{
    OSThread* self = OSGetCurrentThread();
    tKernelLock lock;
    if (mutex->owner == self)
    {
        ++mutex->count;
        return true;
    }
    // Unlike OSLockMutex this neither sleeps nor stops for a pending suspension.
    if (mutex->owner)
        return false;
    mutex->owner = self;
    mutex->count = 1;
    ++t_MutexesOwned;
    return true;
}

int32_t OSHostMutexesOwned()
{
    return t_MutexesOwned;
}

void OSInitCond(OSCond* cond)
{
    tKernelLock lock;
    cond->generation = 0;
    pthread_cond_init(&cond->changed, nullptr);
}

void OSWaitCond(OSCond* cond, OSMutex* mutex)
{
    OSThread* self = OSGetCurrentThread();
    tKernelLock lock;
    // Remembers the recursion depth: a mutex locked 3 times is freed at once for others and comes
    // back with count 3. A caller that does not own it gets 0, and the mutex is left alone.
    // t_MutexesOwned stays as it is, since the same thread takes the mutex back before returning.
    const int32_t held = mutex->owner == self ? mutex->count : 0;
    if (held)
    {
        mutex->owner = nullptr;
        mutex->count = 0;
        pthread_cond_broadcast(&mutex->released);
    }
    // Read under the same kernel lock that the wait releases, so no signal slips in between. With
    // generation 4 on entry, a spurious wake-up still finds 4 and sleeps on; a signal makes it 5
    // and ends the loop.
    const uint32_t generation = cond->generation;
    while (cond->generation == generation)
        KernelWait(&cond->changed);
    StopWhileSuspended(self);
    if (held)
    {
        while (mutex->owner)
            KernelWait(&mutex->released);
        mutex->owner = self;
        mutex->count = held;
    }
}

void OSSignalCond(OSCond* cond)
{
    tKernelLock lock;
    ++cond->generation;
    pthread_cond_broadcast(&cond->changed);
}

void OSInitSemaphore(OSSemaphore* semaphore, int32_t count)
{
    tKernelLock lock;
    semaphore->count = count;
    pthread_cond_init(&semaphore->changed, nullptr);
}

int32_t OSWaitSemaphore(OSSemaphore* semaphore)
{
    OSThread* self = OSGetCurrentThread();
    tKernelLock lock;
    StopWhileSuspended(self);
    while (semaphore->count <= 0)
        KernelWait(&semaphore->changed);
    // The lock is held from the last test to this decrement, so no other waiter takes the same
    // unit. A count of 2 returns 2 and leaves 1.
    return semaphore->count--;
}

int32_t OSTryWaitSemaphore(OSSemaphore* semaphore)
{
    tKernelLock lock;
    const int32_t before = semaphore->count;
    if (before > 0)
        --semaphore->count;
    return before;
}

int32_t OSSignalSemaphore(OSSemaphore* semaphore)
{
    tKernelLock lock;
    const int32_t before = semaphore->count++;
    // Wakes all waiters, who re-test the count: going from 0 to 1 lets one through and the rest
    // sleep again.
    pthread_cond_broadcast(&semaphore->changed);
    return before;
}

int32_t OSGetSemaphoreCount(OSSemaphore* semaphore)
{
    tKernelLock lock;
    return semaphore->count;
}

void OSHostFailThreadCreation(int32_t count)
{
    g_FailCreations.store(count > 0 ? count : 0);
}

bool OSHostIsInitialThread()
{
    // On Linux the initial thread's id equals the process id; other threads have ids of their own.
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}
