// The engine's threads and locks over the OS layer: threads whose header, stack, thread variables and name live in
// one heap block, recursive mutexes, events a worker waits on, and variables with one value per engine thread.
#pragma once

#include "Platform/OS/OSThread.h"
#include "ZQDLList/ZQDLList.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

class tZQThread : public tZQTypedPrevNext<tZQThread>
{
  public:
    enum tPriority
    {
        PRIORITY_LOWEST = 0,
        PRIORITY_LOW,
        PRIORITY_NORMAL,
        PRIORITY_HIGH,
        PRIORITY_HIGHEST,
        PRIORITY_COUNT
    };

    // Creates and starts a thread running fn(data) at normal priority. A stack size of 0 means 4096 bytes, a
    // null name "Unnamed". The last argument means nothing on this platform. Returns null, with nothing left
    // behind, when the OS cannot create the thread.
    static tZQThread* Create(void (*fn)(void*), void* data, uint32_t stackSize, const char* name, long unused = 0);
    // Waits for the thread to end and frees its block. The thread must not release itself.
    void Release();
    void SetPriority(tPriority priority);

    static void Sleep(long ms);
    // Suspends every engine thread (the calling thread keeps running when it is the main thread, which is not in
    // the list). Used before the program leaves for a reset or shutdown.
    static void SuspendAllThreads();
    static bool IsGraphicsThread();
    static uint32_t GetCurrentThreadID();
    uint32_t GetID() const { return m_ThreadID; }
    // The calling thread's name: its engine name, or "Main" for a thread without one.
    static const char* GetThreadName();

    // The live engine threads, newest first.
    static tZQThread* GetList() { return m_spList; }

    // The thread's OS record.
    OSThread* GetOSThread();

    // The OS priority of each tPriority.
    static const int32_t s_Priorities[PRIORITY_COUNT];

  private:
    friend struct tThreadHeaders;
    tZQThread();
    ~tZQThread() override;

    uint32_t m_ThreadID;  // handle of the OS thread of this engine thread
    uint32_t m_ThreadID2; // not used on this platform (0)

    static tZQThread* m_spList;
};

class tZQMutex
{
  public:
    enum tWait
    {
        WAIT_NONE = 0,    // only try
        WAIT_INFINITE = 1 // block
    };

    // The name is not kept.
    explicit tZQMutex(const char* name = nullptr);
    tZQMutex(const tZQMutex&) = delete;
    tZQMutex& operator=(const tZQMutex&) = delete;

    // WAIT_INFINITE blocks and returns true; WAIT_NONE returns whether the mutex was free (or already the caller's)
    // and is now held. Recursive: the owner may lock again and unlocks as often.
    bool Lock(tWait wait = WAIT_INFINITE);
    void Unlock();
    OSMutex* GetID() { return &m_MutexID; }

  private:
    OSMutex m_MutexID;
};

// A signalled flag that one worker thread waits on and any thread signals. The worker keeps the event's mutex
// from its first wait on and gives it up only while it sleeps, so whoever locks GetMutex() runs only while the
// worker waits. Workers loop: Reset(), WaitOnSignal(), do the queued work.
class tZQEvent
{
  public:
    explicit tZQEvent(const char* name = nullptr);
    tZQEvent(const tZQEvent&) = delete;
    tZQEvent& operator=(const tZQEvent&) = delete;

    // Sets the flag and wakes the waiter. Never waits for the worker to finish its work.
    void Signal();
    void Reset();
    // Returns at once when the flag is set (it stays set), else sleeps until a signal.
    void WaitOnSignal();
    tZQMutex& GetMutex() { return m_Mutex; }

  private:
    bool m_bSignal;
    bool m_bInitialLock;
    tZQMutex m_Mutex;
    OSCond m_Cond;
    // Orders the flag's test against Signal without the worker's mutex, so a producer never blocks on the
    // worker's work and no wake-up between the test and the sleep is lost.
    OSMutex m_SignalLock;
};

// The registry of thread variables: every engine thread's variable block starts as a copy of the initial block.
class tZQThreadVarList
{
  public:
    static constexpr long MAX_SIZE = 256;
    // Every variable takes a multiple of this, so that 8-byte values (longs and pointers here) stay aligned.
    static constexpr long SLOT_ALIGN = 8;

    // Appends a variable of `size` bytes with its initial contents; returns its offset in the block, or -1 when
    // the block has no room left (the variable then keeps one value for all threads).
    static long Add(unsigned long size, const void* initial);
    static long GetSize() { return s_ThreadVarsSize; }
    static const unsigned char* GetInitialData() { return s_ThreadVarInitial; }

  private:
    static long s_ThreadVarsSize;
    alignas(SLOT_ALIGN) static unsigned char s_ThreadVarInitial[MAX_SIZE];
};

// A variable with one value per engine thread; threads without a variable block (the main thread and threads
// the engine did not create) share the main-thread value. Construct these as statics, before any engine thread
// exists.
template <class T> class tZQThreadVar
{
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= tZQThreadVarList::SLOT_ALIGN &&
                      alignof(T) <= tZQThreadVarList::SLOT_ALIGN,
                  "a thread variable holds a small plain value");

  public:
    tZQThreadVar(const T& value) : m_DataOffset(0), m_InitialValue(value), m_MainThreadValue(value)
    {
        m_DataOffset = tZQThreadVarList::Add(sizeof(T), &m_InitialValue);
    }

    operator T&() { return Ref(); }
    tZQThreadVar& operator=(const T& value)
    {
        Ref() = value;
        return *this;
    }

  private:
    T& Ref()
    {
        unsigned char* pBlock = static_cast<unsigned char*>(OSGetThreadSpecific(1));
        if (!pBlock || m_DataOffset < 0)
            return m_MainThreadValue;
        return *std::launder(reinterpret_cast<T*>(pBlock + m_DataOffset));
    }

    long m_DataOffset;
    T m_InitialValue;
    T m_MainThreadValue;
};
