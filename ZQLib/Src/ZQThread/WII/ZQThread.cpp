#include "ZQThread/ZQThread.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"

#include <new>

// The start of every engine thread's block.
struct tThreadHeaders
{
    tZQThread m_ZQThread;
    OSThread m_OSThread;
};

tZQThread* tZQThread::m_spList = nullptr;

const int32_t tZQThread::s_Priorities[PRIORITY_COUNT] = {31, 23, 15, 7, 0};

namespace
{
constexpr uint32_t kDefaultStackSize = 4096;

// What the new thread needs to start; freed by the thread itself.
struct tStartRecord
{
    void (*Fn)(void*);
    void* Data;
};

// The thread block belongs to MEM1: heap 1, normal memory, zero-filled, 4-byte alignment.
unsigned char* ClaimThreadBlock(size_t size)
{
    return ZQNEW(tZODov::NORMAL | tZODov::ZERO | 0x20 | 0x200) unsigned char[size];
}

void ReleaseThreadBlock(unsigned char* pBlock)
{
    delete[] pBlock;
}

size_t RoundUp(size_t value, size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

void* ThreadStart(void* param)
{
    tStartRecord* pStart = static_cast<tStartRecord*>(param);
    void (*fn)(void*) = pStart->Fn;
    void* data = pStart->Data;
    delete pStart;
    // The console sets its fast float-conversion registers here; the host converts in plain C++.
    fn(data);
    return nullptr;
}
} // namespace

tZQThread::tZQThread() : tZQTypedPrevNext<tZQThread>(nullptr, nullptr, false), m_ThreadID(0), m_ThreadID2(0) {}

tZQThread::~tZQThread() = default;

OSThread* tZQThread::GetOSThread()
{
    // The engine thread is the first member of the headers at the start of its block.
    return &reinterpret_cast<tThreadHeaders*>(this)->m_OSThread;
}

tZQThread* tZQThread::Create(void (*fn)(void*), void* data, uint32_t stackSize, const char* name, long)
{
    if (stackSize == 0)
        stackSize = kDefaultStackSize;
    if (!name)
        name = "Unnamed";
    stackSize = static_cast<uint32_t>(RoundUp(stackSize, 4));

    // Headers, stack, thread variables, name. The host thread runs on a stack of its own (Platform/OS), so the
    // stack area only keeps its place; the variable block is 8-aligned for the host's 8-byte longs and pointers.
    const size_t varSize = static_cast<size_t>(tZQThreadVarList::GetSize());
    const size_t nameSize = RoundUp(std::strlen(name) + 1, 4);
    const size_t stackOffset = RoundUp(sizeof(tThreadHeaders), 16);
    const size_t varOffset = RoundUp(stackOffset + stackSize, tZQThreadVarList::SLOT_ALIGN);
    const size_t nameOffset = varOffset + varSize;
    unsigned char* pBlock = ClaimThreadBlock(nameOffset + nameSize);
    if (!pBlock)
        return nullptr;
    std::memcpy(pBlock + varOffset, tZQThreadVarList::GetInitialData(), varSize);

    tThreadHeaders* pHeaders = new (pBlock) tThreadHeaders;
    tZQThread* pThread = &pHeaders->m_ZQThread;
    tStartRecord* pStart = ZQNEW(tZODov::NORMAL | tZODov::TOP) tStartRecord{fn, data};
    if (!pStart)
    {
        pHeaders->~tThreadHeaders();
        ReleaseThreadBlock(pBlock);
        return nullptr;
    }

    const bool bSuccess = OSCreateThread(&pHeaders->m_OSThread, ThreadStart, pStart, pBlock + stackOffset + stackSize,
                                         stackSize, s_Priorities[PRIORITY_NORMAL], 0);
    ZQASSERTL(bSuccess, ASSERT_CONDITION, "bSuccess");
    if (!bSuccess)
    {
        // Nothing was started: hand nothing back that looks like a running thread.
        delete pStart;
        pHeaders->~tThreadHeaders();
        ReleaseThreadBlock(pBlock);
        return nullptr;
    }

    pThread->Init(nullptr, m_spList, false);
    m_spList = pThread;
    pThread->m_ThreadID = pHeaders->m_OSThread.id;

    char* pName = reinterpret_cast<char*>(pBlock + nameOffset);
    std::memcpy(pName, name, std::strlen(name) + 1);
    // The thread has not run yet, so its slots are set on its record directly.
    pHeaders->m_OSThread.specific[0] = pName;
    pHeaders->m_OSThread.specific[1] = pBlock + varOffset;

    OSResumeThread(&pHeaders->m_OSThread);
    return pThread;
}

void tZQThread::Release()
{
    if (m_spList == this)
        m_spList = GetNext();
    tThreadHeaders* pHeaders = reinterpret_cast<tThreadHeaders*>(this);
    OSJoinThread(&pHeaders->m_OSThread, nullptr);
    pHeaders->~tThreadHeaders(); // unlinks the node
    ReleaseThreadBlock(reinterpret_cast<unsigned char*>(pHeaders));
}

void tZQThread::SetPriority(tPriority priority)
{
    if (priority >= PRIORITY_LOWEST && priority < PRIORITY_COUNT)
        OSSetThreadPriority(GetOSThread(), s_Priorities[priority]);
}

void tZQThread::Sleep(long ms)
{
    OSSleepTicks(static_cast<OSTime>(ms) * OS_BUS_CLOCK / 4000);
}

void tZQThread::SuspendAllThreads()
{
    bool enabled = OSDisableInterrupts();
    OSDisableScheduler();
    OSRestoreInterrupts(enabled);

    OSThread* pSelf = OSGetCurrentThread();
    bool bSelfListed = false;
    for (tZQThread* pThread = m_spList; pThread; pThread = pThread->GetNext())
    {
        if (pThread->GetOSThread() == pSelf)
            bSelfListed = true;
        else
            OSSuspendThread(pThread->GetOSThread());
    }

    enabled = OSDisableInterrupts();
    OSEnableScheduler();
    OSRestoreInterrupts(enabled);
    // A listed caller stops last, once the scheduler runs again, as it would on the console.
    if (bSelfListed)
        OSSuspendThread(pSelf);
}

bool tZQThread::IsGraphicsThread()
{
    // The graphics library is set up and driven by the thread that entered main.
    return OSHostIsInitialThread();
}

uint32_t tZQThread::GetCurrentThreadID()
{
    return OSGetCurrentThread()->id;
}

const char* tZQThread::GetThreadName()
{
    const char* pName = static_cast<const char*>(OSGetThreadSpecific(0));
    return pName ? pName : "Main";
}

tZQMutex::tZQMutex(const char*) : m_MutexID()
{
    OSInitMutex(&m_MutexID);
}

bool tZQMutex::Lock(tWait wait)
{
    if (wait == WAIT_NONE)
        return OSTryLockMutex(&m_MutexID);
    OSLockMutex(&m_MutexID);
    return true;
}

void tZQMutex::Unlock()
{
    OSUnlockMutex(&m_MutexID);
}

tZQEvent::tZQEvent(const char* name) : m_bSignal(false), m_bInitialLock(false), m_Mutex(name), m_Cond(), m_SignalLock()
{
    OSInitCond(&m_Cond);
    OSInitMutex(&m_SignalLock);
}

void tZQEvent::Signal()
{
    OSLockMutex(&m_SignalLock);
    m_bSignal = true;
    OSSignalCond(&m_Cond);
    OSUnlockMutex(&m_SignalLock);
}

void tZQEvent::Reset()
{
    OSLockMutex(&m_SignalLock);
    m_bSignal = false;
    OSUnlockMutex(&m_SignalLock);
}

void tZQEvent::WaitOnSignal()
{
    if (!m_bInitialLock)
    {
        m_Mutex.Lock();
        m_bInitialLock = true;
    }
    OSMutex* pOuter = m_Mutex.GetID();
    OSLockMutex(&m_SignalLock);
    while (!m_bSignal)
    {
        // Sleep without the worker's mutex (however often it is held), the flag's test and the sleep being one
        // step under the signal lock; take the worker's mutex back before the signal lock, as Signal's callers do.
        const int32_t held = pOuter->owner == OSGetCurrentThread() ? pOuter->count : 0;
        for (int32_t i = 0; i < held; ++i)
            OSUnlockMutex(pOuter);
        OSWaitCond(&m_Cond, &m_SignalLock);
        OSUnlockMutex(&m_SignalLock);
        for (int32_t i = 0; i < held; ++i)
            OSLockMutex(pOuter);
        OSLockMutex(&m_SignalLock);
    }
    OSUnlockMutex(&m_SignalLock);
}
