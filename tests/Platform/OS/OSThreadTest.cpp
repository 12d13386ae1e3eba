/*
 * Tests threads, mutexes, condition variables, semaphores and the interrupt lock by running small
 * thread functions against the test's own thread. A typical test creates a thread, which starts
 * suspended, resumes it, joins it and then reads what it left in a struct passed as its parameter.
 * The join is what makes those plain fields ready to read and lets the struct live on the test's
 * stack. Tests that change state of the shared main thread, such as its priority or a specific
 * slot, put it back at the end.
 */
#include "Platform/OS/OSThread.h"

#include "Platform/OS/OSProtect.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
void* ReturnParam(void* param)
{
    return param;
}

struct tSelfSuspend
{
    std::atomic<bool> passed{false};
};

void* SuspendSelf(void* param)
{
    // The call returns only after another thread resumes this one, so passed stays false until
    // then.
    OSSuspendThread(OSGetCurrentThread());
    static_cast<tSelfSuspend*>(param)->passed = true;
    return nullptr;
}

struct tSlots
{
    // Starts as a non-null marker, so a null found later was really read by the thread and not
    // just left over.
    void* seen[2] = {reinterpret_cast<void*>(1), reinterpret_cast<void*>(1)};
    void* afterSet = nullptr;
};

void* ReadSlots(void* param)
{
    tSlots* slots = static_cast<tSlots*>(param);
    slots->seen[0] = OSGetThreadSpecific(0);
    slots->seen[1] = OSGetThreadSpecific(1);
    OSSetThreadSpecific(1, slots);
    slots->afterSet = OSGetThreadSpecific(1);
    return nullptr;
}

// The new thread stays suspended until the caller resumes it, so a join without a resume would
// wait for a thread that never runs. Priority 16 lies inside the accepted range.
bool StartThread(OSThread* thread, OSThreadStartFunction function, void* param, uint16_t attr = 0)
{
    return OSCreateThread(thread, function, param, nullptr, 4096, 16, attr);
}
} // namespace

TEST(OSThread, CreatedSuspendedRunsWhenResumedAndJoinsWithItsResult)
{
    OSThread thread;
    int token = 0;
    ASSERT_TRUE(StartThread(&thread, ReturnParam, &token));
    EXPECT_TRUE(OSIsThreadSuspended(&thread));
    EXPECT_FALSE(OSIsThreadTerminated(&thread));
    EXPECT_NE(thread.id, 0u);
    EXPECT_NE(thread.id, OSGetCurrentThread()->id);
    // The return value is the suspend count before the call: 1 from creation, now 0.
    EXPECT_EQ(OSResumeThread(&thread), 1);
    void* result = nullptr;
    ASSERT_TRUE(OSJoinThread(&thread, &result));
    EXPECT_EQ(result, &token);
    EXPECT_TRUE(OSIsThreadTerminated(&thread));
    EXPECT_FALSE(OSJoinThread(&thread, &result)) << "a thread is joined once";
}

TEST(OSThread, RefusesBadPrioritiesAndInjectedHostFailures)
{
    OSThread thread;
    // 32 and -1 lie just outside the range 0 to 31.
    EXPECT_FALSE(OSCreateThread(&thread, ReturnParam, nullptr, nullptr, 4096, 32, 0));
    EXPECT_FALSE(OSCreateThread(&thread, ReturnParam, nullptr, nullptr, 4096, -1, 0));

    OSHostFailThreadCreation(1);
    EXPECT_FALSE(StartThread(&thread, ReturnParam, nullptr));
    ASSERT_TRUE(StartThread(&thread, ReturnParam, nullptr)) << "only the next creation fails";
    OSResumeThread(&thread);
    EXPECT_TRUE(OSJoinThread(&thread, nullptr));
}

TEST(OSThread, SelfSuspendedThreadWaitsForResume)
{
    OSThread thread;
    tSelfSuspend state;
    ASSERT_TRUE(StartThread(&thread, SuspendSelf, &state));
    OSResumeThread(&thread);
    // The resume above already took the creation count to 0, so a suspended state seen here can
    // only come from the thread's own call.
    while (!OSIsThreadSuspended(&thread))
        OSYieldThread();
    EXPECT_FALSE(state.passed) << "a suspended thread does not run on";
    EXPECT_EQ(OSResumeThread(&thread), 1);
    OSJoinThread(&thread, nullptr);
    EXPECT_TRUE(state.passed);
    EXPECT_EQ(OSResumeThread(&thread), 0) << "resuming a running thread changes nothing";
}

TEST(OSThread, SpecificSlotsArePerThreadAndStartEmpty)
{
    int mine = 0;
    OSSetThreadSpecific(1, &mine);
    OSThread thread;
    tSlots slots;
    ASSERT_TRUE(StartThread(&thread, ReadSlots, &slots));
    OSResumeThread(&thread);
    OSJoinThread(&thread, nullptr);
    EXPECT_EQ(slots.seen[0], nullptr);
    EXPECT_EQ(slots.seen[1], nullptr);
    EXPECT_EQ(slots.afterSet, &slots);
    EXPECT_EQ(OSGetThreadSpecific(1), &mine);
    EXPECT_EQ(OSGetThreadSpecific(2), nullptr);
    // The slot belongs to the main thread, which outlives this test, and would otherwise keep the
    // address of a dead local.
    OSSetThreadSpecific(1, nullptr);
}

TEST(OSThread, PrioritiesAreRecorded)
{
    OSThread* self = OSGetCurrentThread();
    const int32_t before = OSGetThreadPriority(self);
    EXPECT_TRUE(OSSetThreadPriority(self, 3));
    EXPECT_EQ(OSGetThreadPriority(self), 3);
    // A refused priority must leave the recorded one at 3.
    EXPECT_FALSE(OSSetThreadPriority(self, 40));
    EXPECT_EQ(OSGetThreadPriority(self), 3);
    OSSetThreadPriority(self, before);
}

namespace
{
struct tDetached
{
    OSSemaphore done;
};

void* SignalDone(void* param)
{
    OSSignalSemaphore(&static_cast<tDetached*>(param)->done);
    return nullptr;
}
} // namespace

TEST(OSThread, DetachedThreadIsNotJoined)
{
    static tDetached state; // outlives the thread, which may still be leaving after the signal
    static OSThread thread;
    OSInitSemaphore(&state.done, 0);
    ASSERT_TRUE(StartThread(&thread, SignalDone, &state, OS_THREAD_ATTR_DETACH));
    // Asked while the thread is still suspended, so the refusal must come at once; waiting for the
    // thread to end would hang here.
    EXPECT_FALSE(OSJoinThread(&thread, nullptr));
    OSResumeThread(&thread);
    OSWaitSemaphore(&state.done);
}

namespace
{
struct tTryLock
{
    OSMutex* mutex;
    bool gotIt;
};

void* TryLockOnce(void* param)
{
    tTryLock* t = static_cast<tTryLock*>(param);
    t->gotIt = OSTryLockMutex(t->mutex);
    // Released by the thread that took it, so the probe leaves the mutex as it found it.
    if (t->gotIt)
        OSUnlockMutex(t->mutex);
    return nullptr;
}

// Reports whether the mutex is free to others. The caller can't find out by trying it itself,
// since an owner's own try succeeds and only raises the count.
bool TryLockFromAnotherThread(OSMutex* mutex)
{
    tTryLock t = {mutex, false};
    OSThread thread;
    StartThread(&thread, TryLockOnce, &t);
    OSResumeThread(&thread);
    OSJoinThread(&thread, nullptr);
    return t.gotIt;
}
} // namespace

TEST(OSMutex, RecursiveOwnerAndTryLockFromAnotherThread)
{
    OSMutex mutex;
    OSInitMutex(&mutex);
    EXPECT_TRUE(TryLockFromAnotherThread(&mutex));
    OSLockMutex(&mutex);
    EXPECT_TRUE(OSTryLockMutex(&mutex)) << "the owner may lock again";
    EXPECT_EQ(mutex.count, 2);
    EXPECT_FALSE(TryLockFromAnotherThread(&mutex));
    OSUnlockMutex(&mutex);
    EXPECT_FALSE(TryLockFromAnotherThread(&mutex)) << "still held once";
    OSUnlockMutex(&mutex);
    EXPECT_TRUE(TryLockFromAnotherThread(&mutex));
    OSUnlockMutex(&mutex); // not the owner: nothing happens
    EXPECT_EQ(mutex.owner, nullptr);
}

namespace
{
struct tQueue
{
    OSMutex mutex;
    OSCond cond;
    int items = 0;
    int consumed = 0;
};

void* Consume(void* param)
{
    tQueue* q = static_cast<tQueue*>(param);
    OSLockMutex(&q->mutex);
    OSLockMutex(&q->mutex); // held twice across the waits
    while (q->consumed < 1000)
    {
        // Signals sent while this thread is not waiting wake nobody, so items, changed under the
        // mutex, is what carries them. If three items arrive before the first lock, the loop takes
        // all three without waiting.
        while (q->items == 0)
            OSWaitCond(&q->cond, &q->mutex);
        --q->items;
        ++q->consumed;
    }
    // Read before the unlocks. The wait must release both levels, or the producer could never
    // lock, and then restore them, so 2 is expected.
    const int32_t count = q->mutex.count;
    OSUnlockMutex(&q->mutex);
    OSUnlockMutex(&q->mutex);
    return reinterpret_cast<void*>(static_cast<intptr_t>(count));
}
} // namespace

TEST(OSCond, NoSignalIsLostAndTheWaitKeepsTheLockCount)
{
    tQueue q;
    OSInitMutex(&q.mutex);
    OSInitCond(&q.cond);
    OSThread thread;
    ASSERT_TRUE(StartThread(&thread, Consume, &q));
    OSResumeThread(&thread);
    for (int i = 0; i < 1000; ++i)
    {
        OSLockMutex(&q.mutex);
        ++q.items;
        OSSignalCond(&q.cond);
        OSUnlockMutex(&q.mutex);
    }
    void* count = nullptr;
    // A lost wake-up would leave the consumer waiting and this join would not return.
    OSJoinThread(&thread, &count);
    EXPECT_EQ(q.consumed, 1000);
    EXPECT_EQ(reinterpret_cast<intptr_t>(count), 2);
}

TEST(OSSemaphore, CountsAndReturnsTheCountBefore)
{
    OSSemaphore s;
    OSInitSemaphore(&s, 2);
    EXPECT_EQ(OSTryWaitSemaphore(&s), 2);
    EXPECT_EQ(OSWaitSemaphore(&s), 1);
    // A try at 0 returns 0 and takes nothing, so the signal below also finds 0 and raises it to 1.
    EXPECT_EQ(OSTryWaitSemaphore(&s), 0);
    EXPECT_EQ(OSGetSemaphoreCount(&s), 0);
    EXPECT_EQ(OSSignalSemaphore(&s), 0);
    EXPECT_EQ(OSGetSemaphoreCount(&s), 1);
}

namespace
{
struct tHandshake
{
    OSSemaphore ready;
    OSSemaphore go;
    long shared = 0;
};

void* HoldInterruptsAcrossAWait(void* param)
{
    tHandshake* h = static_cast<tHandshake*>(param);
    const bool enabled = OSDisableInterrupts();
    OSSignalSemaphore(&h->ready);
    OSWaitSemaphore(&h->go); // blocking gives the interrupt lock up, as a thread switch would
    ++h->shared;
    OSRestoreInterrupts(enabled);
    return nullptr;
}

void* AddUnderInterruptLock(void* param)
{
    tHandshake* h = static_cast<tHandshake*>(param);
    for (int i = 0; i < 20000; ++i)
    {
        const bool enabled = OSDisableInterrupts();
        // A plain read, add and write: without the lock two threads could read the same value and
        // lose an addition.
        h->shared = h->shared + 1;
        OSRestoreInterrupts(enabled);
    }
    return nullptr;
}
} // namespace

TEST(OSInterrupts, NestedDisableAndRestore)
{
    // Disable, restore and enable return the state before the call, true for enabled. The sequence
    // ends with interrupts enabled, as the next tests expect.
    EXPECT_TRUE(OSDisableInterrupts());
    EXPECT_FALSE(OSDisableInterrupts());
    EXPECT_FALSE(OSRestoreInterrupts(false)) << "inner restore keeps them disabled";
    EXPECT_FALSE(OSRestoreInterrupts(true));
    EXPECT_TRUE(OSDisableInterrupts()) << "the outer restore enabled them";
    EXPECT_FALSE(OSEnableInterrupts());
    EXPECT_TRUE(OSEnableInterrupts());
}

TEST(OSInterrupts, ExcludeOtherThreads)
{
    // The semaphores are not set up here because AddUnderInterruptLock uses only shared.
    tHandshake h;
    OSThread a, b;
    ASSERT_TRUE(StartThread(&a, AddUnderInterruptLock, &h));
    ASSERT_TRUE(StartThread(&b, AddUnderInterruptLock, &h));
    OSResumeThread(&a);
    OSResumeThread(&b);
    OSJoinThread(&a, nullptr);
    OSJoinThread(&b, nullptr);
    EXPECT_EQ(h.shared, 40000);
}

TEST(OSInterrupts, ABlockedHolderLetsOthersIn)
{
    tHandshake h;
    OSInitSemaphore(&h.ready, 0);
    OSInitSemaphore(&h.go, 0);
    OSThread thread;
    ASSERT_TRUE(StartThread(&thread, HoldInterruptsAcrossAWait, &h));
    OSResumeThread(&thread);
    // Once this returns, the other thread has disabled interrupts and is at, or on its way to, its
    // wait on go.
    OSWaitSemaphore(&h.ready);
    const bool enabled = OSDisableInterrupts(); // would never return if the sleeping holder kept the lock
    // The state returned is this thread's own: true, although the other thread had disabled
    // interrupts too.
    EXPECT_TRUE(enabled);
    OSSignalSemaphore(&h.go);
    OSRestoreInterrupts(enabled);
    OSJoinThread(&thread, nullptr);
    EXPECT_EQ(h.shared, 1);
}

TEST(OSScheduler, DisableCountIsRecorded)
{
    EXPECT_EQ(OSDisableScheduler(), 0);
    EXPECT_EQ(OSDisableScheduler(), 1);
    EXPECT_EQ(OSEnableScheduler(), 2);
    EXPECT_EQ(OSEnableScheduler(), 1);
    // The count was already 0 after the call before, so this one returns 0 and leaves it there.
    EXPECT_EQ(OSEnableScheduler(), 0) << "never below 0";
}

TEST(OSSleep, SleepsAtLeastTheTicksAsked)
{
    const OSTime start = OSGetTime();
    OSSleepTicks(OSMillisecondsToTicks(3));
    // Only the lower bound is checked, as a busy host may wake the thread late.
    EXPECT_GE(OSGetTime() - start, OSMillisecondsToTicks(3));
}

TEST(OSThread, InitialThreadIsKnown)
{
    EXPECT_TRUE(OSHostIsInitialThread());
    OSThread thread;
    struct tAnswer
    {
        static void* Ask(void*) { return reinterpret_cast<void*>(static_cast<intptr_t>(OSHostIsInitialThread())); }
    };
    ASSERT_TRUE(StartThread(&thread, tAnswer::Ask, nullptr));
    OSResumeThread(&thread);
    // Non-null to begin with, so the null expected below proves that the thread answered false.
    void* answer = reinterpret_cast<void*>(1);
    OSJoinThread(&thread, &answer);
    EXPECT_EQ(answer, nullptr);
}

TEST(OSThread, ItsStackIsKnownToItsCreatorAtOnce)
{
    // Asked straight after creation, before the new thread has necessarily run a line: the answer must not depend
    // on who gets there first.
    for (int round = 0; round < 20; ++round)
    {
        OSThread thread;
        ASSERT_TRUE(StartThread(&thread, ReturnParam, nullptr));
        void* low = nullptr;
        size_t size = 0;
        EXPECT_TRUE(OSHostGetThreadStack(&thread, &low, &size)) << "round " << round;
        EXPECT_NE(low, nullptr);
        EXPECT_GE(size, OS_HOST_MIN_STACK);
        OSResumeThread(&thread);
        OSJoinThread(&thread, nullptr);
    }
    // Zeroed and never passed to OSCreateThread, so there is no stack to report.
    OSThread never = {};
    void* low = nullptr;
    size_t size = 0;
    EXPECT_FALSE(OSHostGetThreadStack(&never, &low, &size));
}
