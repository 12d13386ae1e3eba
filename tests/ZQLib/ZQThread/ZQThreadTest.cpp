/*
 * Exercises threads, per-thread variables, mutexes and events by starting threads and comparing
 * what they leave in probe structs. Data travels through the void pointer given to
 * tZQThread::Create, and Release serves as the join, so results are read after it returns.
 * Whatever a thread waits for must be signalled before its Release, otherwise the test hangs,
 * which is also how a lost wake-up shows. WaitOnSignal returns with the event's mutex locked, so
 * waiters have to unlock it. The thread list and the block of thread variables are shared by the
 * whole process.
 */
#include "ZQThread/ZQThread.h"

#include "ZQDebug/ZQDebug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace
{
// Registered during static construction, as the engine's own thread variables are.
tZQThreadVar<long> s_Counter(7);
tZQThreadVar<void*> s_Pointer(nullptr);

// Runs fn to its end on a new thread. fn must finish without help from the caller, which is
// blocked in Release until then. Note that name and stack come in the opposite order to Create.
void RunAndJoin(void (*fn)(void*), void* data, const char* name = nullptr, uint32_t stack = 0)
{
    tZQThread* pThread = tZQThread::Create(fn, data, stack, name);
    // ASSERT leaves only this helper, not the test that called it, so the test goes on with its
    // probe unchanged.
    ASSERT_NE(pThread, nullptr);
    pThread->Release();
}

// Has to run on the thread in question, because GetThreadName answers for whichever thread calls
// it.
void ReadName(void* data)
{
    *static_cast<std::string*>(data) = tZQThread::GetThreadName();
}
} // namespace

TEST(ZQThread, NamesDefaultToUnnamedAndMain)
{
    std::string name;
    RunAndJoin(ReadName, &name);
    EXPECT_EQ(name, "Unnamed");
    RunAndJoin(ReadName, &name, "Background loading", 65536);
    EXPECT_EQ(name, "Background loading");
    EXPECT_STREQ(tZQThread::GetThreadName(), "Main");
}

TEST(ZQThread, CreateListsNewestFirstAndReleaseUnlinks)
{
    struct tGate
    {
        tZQEvent go{"go"};
        static void Wait(void* data)
        {
            tGate* gate = static_cast<tGate*>(data);
            gate->go.WaitOnSignal();
            // The wait came back with the mutex locked, and the thread must not end while still
            // owning it.
            gate->go.GetMutex().Unlock();
        }
    } gate;
    // Each thread waits on its own event so both are alive while the list is looked at.
    tGate gate2;
    tZQThread* a = tZQThread::Create(tGate::Wait, &gate, 0, "A");
    tZQThread* b = tZQThread::Create(tGate::Wait, &gate2, 0, "B");
    ASSERT_TRUE(a && b);
    // The newest thread is the head and GetNext leads to older ones.
    EXPECT_EQ(tZQThread::GetList(), b);
    EXPECT_EQ(b->GetNext(), a);
    EXPECT_NE(a->GetID(), b->GetID());
    EXPECT_NE(a->GetID(), tZQThread::GetCurrentThreadID());
    EXPECT_EQ(a->GetOSThread()->priority, tZQThread::s_Priorities[tZQThread::PRIORITY_NORMAL]);
    a->SetPriority(tZQThread::PRIORITY_HIGHEST);
    // Priorities run downwards: 0 is the most urgent and 31 the least.
    EXPECT_EQ(a->GetOSThread()->priority, 0);
    b->SetPriority(tZQThread::PRIORITY_LOWEST);
    EXPECT_EQ(b->GetOSThread()->priority, 31);

    // Signal first, then Release: the other way round, Release would wait for a thread that is
    // still waiting for its signal. B, the head, goes first, so A must move up and have no
    // predecessor.
    gate2.go.Signal();
    b->Release();
    EXPECT_EQ(tZQThread::GetList(), a);
    EXPECT_EQ(a->GetPrev(), nullptr);
    gate.go.Signal();
    a->Release();
    // The list is empty although the main thread is running, so it holds created threads only.
    EXPECT_EQ(tZQThread::GetList(), nullptr);
}

TEST(ZQThread, FailedOSCreationReturnsNullAndLeavesNothing)
{
    const long before = g_TotalAssertFails;
    // Makes the next thread creation fail, so Create takes its error path: null returned, one
    // report, and ReadName not run.
    OSHostFailThreadCreation(1);
    std::string name = "untouched";
    tZQThread* pThread = tZQThread::Create(ReadName, &name, 0, "Doomed");
    EXPECT_EQ(pThread, nullptr);
    EXPECT_EQ(tZQThread::GetList(), nullptr) << "nothing linked";
    EXPECT_EQ(g_TotalAssertFails, before + 1) << "the failure is reported";
    EXPECT_EQ(name, "untouched");
    // The block and start record were freed: the leak checker at exit would report them otherwise.
}

namespace
{
// The starting values differ from the expected ones (0 against 7, a non-null pointer against
// null), so a probe that was never filled in fails the test.
struct tVarProbe
{
    long counterAtStart = 0;
    void* pointerAtStart = reinterpret_cast<void*>(1);
    long counterAfterSet = 0;
};

void ProbeVars(void* data)
{
    tVarProbe* probe = static_cast<tVarProbe*>(data);
    // Both variables are read before they are written, to catch the values the thread started
    // with.
    probe->counterAtStart = s_Counter;
    probe->pointerAtStart = s_Pointer;
    s_Counter = 99;
    s_Pointer = probe;
    probe->counterAfterSet = s_Counter;
}
} // namespace

TEST(ZQThreadVar, EachEngineThreadHasItsOwnValue)
{
    EXPECT_EQ(static_cast<long>(s_Counter), 7);
    s_Counter = 40;
    tVarProbe probe;
    RunAndJoin(ProbeVars, &probe);
    EXPECT_EQ(probe.counterAtStart, 7) << "a new thread starts from the initial value";
    EXPECT_EQ(probe.pointerAtStart, nullptr);
    EXPECT_EQ(probe.counterAfterSet, 99);
    EXPECT_EQ(static_cast<long>(s_Counter), 40) << "the main thread's value is its own";
    EXPECT_EQ(static_cast<void*>(s_Pointer), nullptr);
    // The cast to a reference reaches the calling thread's own copy, so the addition changes it in
    // place: 40 + 2 = 42.
    static_cast<long&>(s_Counter) += 2;
    EXPECT_EQ(static_cast<long>(s_Counter), 42);
    // Puts the initial value back, since the first check of this test expects 7 if it is run again
    // in the same process.
    s_Counter = 7;
    EXPECT_GE(tZQThreadVarList::GetSize(), 16);
}

TEST(ZQThreadVar, AFullBlockRefusesTheNextVariable)
{
    // Fill what is left; the variable that does not fit keeps one shared value instead of writing past the block.
    const long room = (tZQThreadVarList::MAX_SIZE - tZQThreadVarList::GetSize()) / tZQThreadVarList::SLOT_ALIGN;
    const long filler = 0;
    for (long i = 0; i < room; ++i)
        EXPECT_GE(tZQThreadVarList::Add(sizeof filler, &filler), 0);
    EXPECT_EQ(tZQThreadVarList::GetSize(), tZQThreadVarList::MAX_SIZE);
    EXPECT_EQ(tZQThreadVarList::Add(sizeof filler, &filler), -1);
    tZQThreadVar<long> late(5);
    late = 6;
    EXPECT_EQ(static_cast<long>(late), 6);
}

namespace
{
struct tLockProbe
{
    tZQMutex* mutex;
    bool got;
};

void TryLock(void* data)
{
    tLockProbe* probe = static_cast<tLockProbe*>(data);
    // WAIT_NONE returns at once with the outcome. Only a successful attempt may be unlocked, and
    // by this same thread.
    probe->got = probe->mutex->Lock(tZQMutex::WAIT_NONE);
    if (probe->got)
        probe->mutex->Unlock();
}

// The mutex is recursive, so its owner would succeed in any attempt; whether it is held can only
// be seen from another thread.
bool TryLockElsewhere(tZQMutex& mutex)
{
    tLockProbe probe = {&mutex, false};
    RunAndJoin(TryLock, &probe);
    return probe.got;
}
} // namespace

TEST(ZQMutex, TryLockFromAnotherThread)
{
    tZQMutex mutex("test");
    EXPECT_TRUE(TryLockElsewhere(mutex)) << "free";
    EXPECT_TRUE(mutex.Lock(tZQMutex::WAIT_INFINITE));
    EXPECT_TRUE(mutex.Lock(tZQMutex::WAIT_NONE)) << "recursive for its owner";
    EXPECT_FALSE(TryLockElsewhere(mutex));
    // Two locks need two unlocks; after the first the count is still one and others stay shut out.
    mutex.Unlock();
    EXPECT_FALSE(TryLockElsewhere(mutex)) << "still held once";
    mutex.Unlock();
    EXPECT_TRUE(TryLockElsewhere(mutex));
}

namespace
{
void WaitOnce(void* data)
{
    tZQEvent* event = static_cast<tZQEvent*>(data);
    event->WaitOnSignal();
    event->GetMutex().Unlock();
}

// A worker in the engine's pattern: Reset, WaitOnSignal, take the queued work, until told to stop.
struct tWorker
{
    tZQEvent event{"work"};
    // Guards queued and stop, which the producer and the worker both change or read.
    tZQMutex queueLock{"queue"};
    long queued = 0;
    long done = 0;
    bool stop = false;

    static void Run(void* data)
    {
        tWorker* w = static_cast<tWorker*>(data);
        for (;;)
        {
            // Reset must come before the queue is read. A signal sent after it makes the coming
            // wait return at once, and work queued before it is picked up below. Resetting after
            // the read could erase a signal for work not yet seen, and the worker would sleep on
            // it.
            w->event.Reset();
            w->queueLock.Lock();
            // Copied under the same lock that takes the queue, so work queued before stop was set
            // is counted before the loop ends.
            const bool stop = w->stop;
            w->done += w->queued;
            w->queued = 0;
            w->queueLock.Unlock();
            if (stop)
                break;
            w->event.WaitOnSignal();
        }
        w->event.GetMutex().Unlock();
    }
};
} // namespace

TEST(ZQEvent, SignalBeforeWaitIsNotLost)
{
    tZQEvent event("early");
    event.Signal();
    RunAndJoin(WaitOnce, &event); // would hang if the early signal were lost

    tZQEvent mine("mine");
    mine.Signal();
    mine.WaitOnSignal();
    mine.WaitOnSignal(); // not reset: still signalled, returns at once, holding the event's mutex
    EXPECT_FALSE(TryLockElsewhere(mine.GetMutex())) << "the waiter keeps the mutex";
    // Clears the signal that let the second wait through, so the next wait depends on the new
    // Signal.
    mine.Reset();
    mine.Signal();
    mine.WaitOnSignal();
    mine.GetMutex().Unlock();
}

TEST(ZQEvent, ProducerNeverLosesAWakeUpAndNeverWaitsForTheWork)
{
    tWorker worker;
    tZQThread* thread = tZQThread::Create(tWorker::Run, &worker, 0, "Worker");
    ASSERT_NE(thread, nullptr);
    // Several signals may merge into one wake-up. The total still comes out right because the
    // worker takes the whole queued count each time, not one item per signal.
    for (int i = 0; i < 2000; ++i)
    {
        worker.queueLock.Lock();
        ++worker.queued;
        worker.queueLock.Unlock();
        worker.event.Signal();
    }
    worker.queueLock.Lock();
    worker.stop = true;
    worker.queueLock.Unlock();
    worker.event.Signal();
    thread->Release(); // hangs if a wake-up were lost
    // Read without the lock, which is fine here because the worker has ended.
    EXPECT_EQ(worker.done, 2000);
}

TEST(ZQEvent, SignalFromAHolderOfTheEventMutexDoesNotDeadlock)
{
    // A thread that locks GetMutex() runs only while the worker waits; it may signal while holding it.
    tWorker worker;
    tZQThread* thread = tZQThread::Create(tWorker::Run, &worker, 0, "Worker");
    ASSERT_NE(thread, nullptr);
    // The event mutex is taken before queueLock, the same order as in a worker that has returned
    // from its wait; reversing it here could deadlock the two.
    worker.event.GetMutex().Lock();
    worker.queueLock.Lock();
    worker.stop = true;
    worker.queueLock.Unlock();
    worker.event.Signal();
    // Needed before Release: a waiting worker has to get this mutex back before WaitOnSignal can
    // return.
    worker.event.GetMutex().Unlock();
    thread->Release();
    SUCCEED();
}

namespace
{
struct tSuspendProbe
{
    tZQEvent started{"started"};
    // Atomic because the thread and the test touch these at the same time without a lock.
    std::atomic<long> spins{0};
    std::atomic<bool> quit{false};
};

void SpinWithYields(void* data)
{
    tSuspendProbe* probe = static_cast<tSuspendProbe*>(data);
    probe->started.Signal();
    while (!probe->quit)
    {
        ++probe->spins;
        OSYieldThread();
    }
}
} // namespace

TEST(ZQThread, SuspendAllThreadsSuspendsEveryListedThreadButTheCaller)
{
    tSuspendProbe p1, p2;
    tZQThread* a = tZQThread::Create(SpinWithYields, &p1, 0, "A");
    tZQThread* b = tZQThread::Create(SpinWithYields, &p2, 0, "B");
    ASSERT_TRUE(a && b);
    // Makes sure both threads are really running before they are suspended. It also leaves the
    // test holding both event mutexes, which are unlocked at the end, before the events are
    // destroyed.
    p1.started.WaitOnSignal();
    p2.started.WaitOnSignal();
    tZQThread::SuspendAllThreads();
    EXPECT_TRUE(OSIsThreadSuspended(a->GetOSThread()));
    EXPECT_TRUE(OSIsThreadSuspended(b->GetOSThread()));
    EXPECT_FALSE(OSIsThreadSuspended(OSGetCurrentThread()));
    p1.quit = true;
    p2.quit = true;
    // A suspended thread cannot see quit, so both must be resumed before Release, which would
    // otherwise wait forever.
    OSResumeThread(a->GetOSThread());
    OSResumeThread(b->GetOSThread());
    a->Release();
    b->Release();
    p1.started.GetMutex().Unlock();
    p2.started.GetMutex().Unlock();
}

TEST(ZQThread, SleepAndGraphicsThread)
{
    const OSTime start = OSGetTime();
    tZQThread::Sleep(2);
    // OS_BUS_CLOCK / 4000 is the number of time ticks in a millisecond, so this asks for at least
    // two. There is no upper bound, as a sleep may run longer.
    EXPECT_GE(OSGetTime() - start, 2 * OS_BUS_CLOCK / 4000);
    EXPECT_TRUE(tZQThread::IsGraphicsThread());
    // Starts as true so that the check fails if the thread never writes its answer.
    bool onWorker = true;
    RunAndJoin([](void* data) { *static_cast<bool*>(data) = tZQThread::IsGraphicsThread(); }, &onWorker);
    EXPECT_FALSE(onWorker);
}
