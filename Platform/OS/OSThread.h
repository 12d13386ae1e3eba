// Host implementation of the console's threads and locks: threads with suspend counts, priorities and two
// thread-specific slots, recursive mutexes, condition variables, semaphores, the scheduler switch and the
// interrupt switch.
//
// How the host differs from the console, and why it is still sound for the engine:
// - Every thread runs on a host thread with a stack of its own of at least OS_HOST_MIN_STACK bytes; the stack the
//   caller hands in keeps its place in the caller's memory but is not run on (64-bit frames and the sanitizers
//   need far more room than a console stack gives).
// - Priorities are recorded and reported back; the host scheduler does not honour them.
// - Suspension is cooperative: a thread that suspends itself stops at once; another thread stops at its next
//   call into this layer (lock, wait, sleep, yield) and stays there until resumed. The engine suspends threads
//   only before it leaves the program, and a thread stopped inside this layer holds no host lock.
// - The scheduler switch is a recorded count only: threads keep running.
// - "Interrupts disabled" is one process-wide recursive lock: code between OSDisableInterrupts and
//   OSRestoreInterrupts on one thread does not run at the same time as such code on another. A thread that blocks
//   inside this layer gives the lock up while it sleeps and takes it back before returning, as a console thread
//   switch would.
#pragma once

#include "Platform/OS/OS.h"

#include <pthread.h>

#include <cstdint>

// Smallest stack a host thread is given, whatever the caller asks for.
constexpr uint32_t OS_HOST_MIN_STACK = 1024 * 1024;

constexpr int32_t OS_PRIORITY_MIN = 0;  // highest priority
constexpr int32_t OS_PRIORITY_MAX = 31; // lowest priority

constexpr uint16_t OS_THREAD_ATTR_DETACH = 0x0001; // nobody joins the thread; it cleans up when it ends

// Thread states.
constexpr uint16_t OS_THREAD_STATE_NONE = 0;    // never created, or joined
constexpr uint16_t OS_THREAD_STATE_READY = 1;   // created, not yet started (suspended) or runnable
constexpr uint16_t OS_THREAD_STATE_RUNNING = 2; // its function has been entered
constexpr uint16_t OS_THREAD_STATE_ENDED = 8;   // its function has returned; waiting to be joined

constexpr int32_t OS_THREAD_SPECIFIC_MAX = 2;

struct OSHostThread; // the host side of a thread, owned by this layer

using OSThreadStartFunction = void* (*)(void* param);

struct OSThread
{
    OSHostThread* host; // host state, from creation until joined (or until a detached thread ends)
    uint32_t id;        // unique and never reused for the life of the process; 0 until first used
    int32_t priority;   // recorded only
    int32_t suspend;    // suspend count: the thread runs only while it is 0
    uint16_t attr;      // OS_THREAD_ATTR_*
    uint16_t state;     // OS_THREAD_STATE_*
    void* stackBase;    // highest address of the stack the caller gave (recorded)
    uint32_t stackSize; // its size (recorded)
    void* result;       // the function's return value once ended
    void* specific[OS_THREAD_SPECIFIC_MAX];
};

// Creates a thread that starts suspended: OSResumeThread starts it. Returns false, touching nothing else of the
// process, when the priority is out of range or the host cannot create the thread.
bool OSCreateThread(OSThread* thread, OSThreadStartFunction function, void* param, void* stackBase, uint32_t stackSize,
                    int32_t priority, uint16_t attr);
// Decrements the suspend count (not below 0); the thread runs again when it reaches 0. Returns the count before.
int32_t OSResumeThread(OSThread* thread);
// Increments the suspend count. A thread suspending itself stops here until resumed. Returns the count before.
int32_t OSSuspendThread(OSThread* thread);
// Waits until the thread has ended, hands back its return value and releases the host state. False for a
// detached thread or one that was never created.
bool OSJoinThread(OSThread* thread, void** result);
// Nobody will join the thread: it releases its host state itself when it ends.
void OSDetachThread(OSThread* thread);
bool OSIsThreadTerminated(OSThread* thread);
bool OSIsThreadSuspended(OSThread* thread);
bool OSSetThreadPriority(OSThread* thread, int32_t priority);
int32_t OSGetThreadPriority(OSThread* thread);
// The calling thread's record. Threads not created here (the initial thread, host library threads) get a record
// of their own on first use, at priority 16.
OSThread* OSGetCurrentThread();
// The calling thread's slots 0 and 1; both null for a new thread. Out-of-range slots read null and ignore writes.
void OSSetThreadSpecific(int32_t index, void* value);
void* OSGetThreadSpecific(int32_t index);
void OSYieldThread();

// Recorded only; return the disable count before the call.
int32_t OSDisableScheduler();
int32_t OSEnableScheduler();

// Returns whether interrupts were enabled (this thread did not hold the lock) before the call.
bool OSDisableInterrupts();
bool OSEnableInterrupts();
// Gives the lock back when `enabled` (the result of the matching OSDisableInterrupts) says it was free before.
bool OSRestoreInterrupts(bool enabled);

// Recursive mutex: its owner may lock it again and unlocks as often. A zero-filled OSMutex is a valid unlocked
// mutex; there is nothing to destroy.
struct OSMutex
{
    OSThread* owner;
    int32_t count;
    pthread_cond_t released; // host: woken when the mutex becomes free
};

void OSInitMutex(OSMutex* mutex);
void OSLockMutex(OSMutex* mutex);
// Unlocking a mutex the caller does not own does nothing.
void OSUnlockMutex(OSMutex* mutex);
bool OSTryLockMutex(OSMutex* mutex);
// Host only: how many mutexes the calling thread owns now (a mutex locked again by its owner counts once). A thread
// that owns one must not wait for another thread that may be waiting for it.
int32_t OSHostMutexesOwned();

// Condition variable: OSSignalCond wakes every thread waiting at that moment; a wait returns only after a signal.
// A zero-filled OSCond is valid.
struct OSCond
{
    uint32_t generation;
    pthread_cond_t changed;
};

void OSInitCond(OSCond* cond);
// The caller owns `mutex`; it is released entirely while the caller sleeps and taken back with the same count.
void OSWaitCond(OSCond* cond, OSMutex* mutex);
void OSSignalCond(OSCond* cond);

struct OSSemaphore
{
    int32_t count;
    pthread_cond_t changed;
};

void OSInitSemaphore(OSSemaphore* semaphore, int32_t count);
// Waits until the count is positive, then decrements it. Returns the count before the decrement.
int32_t OSWaitSemaphore(OSSemaphore* semaphore);
// Decrements a positive count without waiting. Returns the count before (0 or less: nothing taken).
int32_t OSTryWaitSemaphore(OSSemaphore* semaphore);
// Increments the count and wakes a waiter. Returns the count before.
int32_t OSSignalSemaphore(OSSemaphore* semaphore);
int32_t OSGetSemaphoreCount(OSSemaphore* semaphore);

// ---- Host only -------------------------------------------------------------------------------------------------
// Fault injection: the next `count` calls of OSCreateThread fail as if the host had no room for a thread.
void OSHostFailThreadCreation(int32_t count);
// True on the process's initial thread (the one that entered main).
bool OSHostIsInitialThread();
