// The asynchronous file jobs: 16 slots served by the "AsyncFile" worker thread, which calls each job's callback on
// its own thread. A full queue makes the caller wait until the worker frees a slot.
#include "ZQFile/ZQFile.h"

#include "ZQDebug/ZQDebug.h"
#include "ZQThread/ZQThread.h"

#include <cstring>

namespace
{
constexpr long kFilenameSize = 256;
constexpr uint32_t kWorkerStackSize = 64 * 1024;

// A request lives in its slot from Lock until the worker has run it. m_Type alone tells whether
// the slot is free, and it decides which of the other fields Process reads; those a request does
// not set keep their defaults.
class tAsyncJob
{
  public:
    enum eJobType : int32_t
    {
        NONE = 0,
        OPEN = 1,
        LENGTH = 2,
        SEEK = 3,
        READ = 4,
        CLOSE = 5,
    };
    static constexpr int kQueueSize = 16;

    // A free job with the queue's mutex held; the caller fills it, sets its type last and calls Unlock.
    static tAsyncJob* Lock();
    static void Unlock();

    eJobType m_Type = NONE;
    char m_Filename[kFilenameSize] = {};
    tFileSystem::tFileHandle* m_pFileHandle = nullptr;
    tFileSystem::tOpenCallback m_pOpenCallback = nullptr;
    tFileSystem::tCountCallback m_pLengthCallback = nullptr;
    tFileSystem::tCountCallback m_pSeekCallback = nullptr;
    tFileSystem::tCountCallback m_pReadCallback = nullptr;
    tFileSystem::tCloseCallback m_pCloseCallback = nullptr;
    void* m_pUser = nullptr;
    unsigned long m_Flag = 0;
    long m_Offset = 0;
    long m_ReadSize = 0;
    void* m_pReadBuffer = nullptr;

  private:
    static void Worker(void*);
    static bool RunPass();
    static void Process(const tAsyncJob& job);

    static tAsyncJob s_Queue[kQueueSize];
    static tZQThread* s_pThread;
};

tAsyncJob tAsyncJob::s_Queue[tAsyncJob::kQueueSize];
tZQThread* tAsyncJob::s_pThread = nullptr;

// Built at the first call, so it does not depend on the order in which the globals of different
// files are constructed. Work does the same for the event.
tZQMutex& JobMutex()
{
    static tZQMutex s_Mutex("tAsyncJob Mutex");
    return s_Mutex;
}

tZQEvent& Work()
{
    static tZQEvent s_Work("tAsynJob Event");
    return s_Work;
}

// Loops until a slot is free and returns with the mutex held. Each call must be paired with Unlock
// after only a few assignments, because the worker needs the mutex to take and to free slots.
tAsyncJob* tAsyncJob::Lock()
{
    bool bReported = false;
    for (;;)
    {
        JobMutex().Lock();
        // The worker starts with the first job. The mutex is held here, so two callers cannot
        // start two workers; if Create fails the pointer stays null and the next round or call
        // tries again.
        if (!s_pThread)
        {
            s_pThread = tZQThread::Create(Worker, nullptr, kWorkerStackSize, "AsyncFile");
            if (s_pThread)
                s_pThread->SetPriority(tZQThread::PRIORITY_LOWEST);
        }
        for (tAsyncJob& job : s_Queue)
            if (job.m_Type == NONE)
                return &job;
        // Released before the sleep: the worker must get the mutex to clear a slot, or this wait
        // would not end.
        JobMutex().Unlock();
        // Once per waiting caller: the worker frees a slot at the end of each job.
        if (!bReported)
            ZQASSERT(false, "Async job pool is full, stalling");
        bReported = true;
        tZQThread::Sleep(5);
    }
}

void tAsyncJob::Unlock()
{
    Work().Signal();
    JobMutex().Unlock();
}

void tAsyncJob::Worker(void*)
{
    for (;;)
    {
        Work().WaitOnSignal();
        // The reset comes before the passes, so a job queued while they run sets the event again
        // and the next wait returns at once. Resetting after them could wipe out the signal of a
        // job the last pass had not seen.
        Work().Reset();
        while (RunPass())
        {
        }
    }
}

// One pass over the queue: every job but the closes in queue order, then the closes, so a close queued behind a
// read of the same file never runs first. Types are read under the mutex; a job keeps its slot until it has run.
bool tAsyncJob::RunPass()
{
    bool bProcessed = false;
    for (int closes = 0; closes < 2; ++closes)
        for (tAsyncJob& slot : s_Queue)
        {
            // The job runs from this copy with the mutex released, so other threads can queue work
            // during a slow read and a callback may queue a further job. The slot itself keeps its
            // type meanwhile, so Lock does not hand it out.
            tAsyncJob job;
            JobMutex().Lock();
            // In the first round (closes 0) a READ compares false with false and is taken, while a
            // CLOSE compares true with false and is left; in the second round it is the other way
            // about.
            const bool bTake = slot.m_Type != NONE && (slot.m_Type == CLOSE) == (closes == 1);
            if (bTake)
                job = slot;
            JobMutex().Unlock();
            if (!bTake)
                continue;
            Process(job);
            JobMutex().Lock();
            // A whole default job is written back, not just the type, so the next request in this
            // slot inherits no callback, user pointer or buffer from this one.
            slot = tAsyncJob();
            JobMutex().Unlock();
            Work().Signal();
            bProcessed = true;
        }
    return bProcessed;
}

void tAsyncJob::Process(const tAsyncJob& job)
{
    tFileSystem::tFileHandle* pHandle = job.m_pFileHandle;
    switch (job.m_Type)
    {
    case OPEN:
        if (pHandle->OpenRead(job.m_Filename, job.m_Flag))
        {
            if (job.m_pOpenCallback)
                job.m_pOpenCallback(pHandle, job.m_pUser);
        }
        else
        {
            // After a failed open the handle is closed first, and the callback then gets null in
            // its place as the sign of failure.
            pHandle->Close();
            if (job.m_pOpenCallback)
                job.m_pOpenCallback(nullptr, job.m_pUser);
        }
        break;
    case LENGTH:
    {
        const long length = pHandle->Length();
        if (job.m_pLengthCallback)
            job.m_pLengthCallback(pHandle, job.m_pUser, length);
        break;
    }
    case SEEK:
    {
        // The seek's own result is not passed on: the callback gets the position reached, and must
        // judge by that.
        pHandle->SeekForward(job.m_Offset);
        const long position = pHandle->Position();
        if (job.m_pSeekCallback)
            job.m_pSeekCallback(pHandle, job.m_pUser, position);
        break;
    }
    case READ:
    {
        const long read = pHandle->Read(job.m_pReadBuffer, job.m_ReadSize);
        if (job.m_pReadCallback)
            job.m_pReadCallback(pHandle, job.m_pUser, read);
        break;
    }
    case CLOSE:
        pHandle->Close();
        if (job.m_pCloseCallback)
            job.m_pCloseCallback(job.m_pUser);
        break;
    case NONE:
        break;
    }
}
} // namespace

// The name is converted and copied before this returns, so the caller's string need not outlive
// the call. A null name, a failed conversion or a result over 255 characters queues nothing: the
// handle is closed and the callback runs with null on the calling thread, before the return, not
// on the worker.
void tFileSystem::tFileHandle::OpenReadAsync(const char* pFilename, tOpenCallback pCallback, void* pUser,
                                             unsigned long Flag)
{
    char name[MAX_PATH];
    if (!pFilename || !ConvertFileName(pFilename, name) || std::strlen(name) >= static_cast<size_t>(kFilenameSize))
    {
        ZQDebug_Printf("Asynchronous open refused: the name does not fit in %d characters\n",
                       static_cast<int>(kFilenameSize - 1));
        Close();
        if (pCallback)
            pCallback(nullptr, pUser);
        return;
    }
    tAsyncJob* pJob = tAsyncJob::Lock();
    pJob->m_pFileHandle = this;
    pJob->m_pOpenCallback = pCallback;
    pJob->m_pUser = pUser;
    pJob->m_Flag = Flag;
    std::memcpy(pJob->m_Filename, name, std::strlen(name) + 1);
    pJob->m_Type = tAsyncJob::OPEN;
    tAsyncJob::Unlock();
}

void tFileSystem::tFileHandle::LengthAsync(tCountCallback pCallback, void* pUser)
{
    tAsyncJob* pJob = tAsyncJob::Lock();
    pJob->m_pFileHandle = this;
    pJob->m_pLengthCallback = pCallback;
    pJob->m_pUser = pUser;
    pJob->m_Type = tAsyncJob::LENGTH;
    tAsyncJob::Unlock();
}

void tFileSystem::tFileHandle::SeekForwardAsync(long Offset, tCountCallback pCallback, void* pUser)
{
    tAsyncJob* pJob = tAsyncJob::Lock();
    pJob->m_pFileHandle = this;
    pJob->m_pSeekCallback = pCallback;
    pJob->m_pUser = pUser;
    pJob->m_Offset = Offset;
    pJob->m_Type = tAsyncJob::SEEK;
    tAsyncJob::Unlock();
}

// pDest must stay valid until the callback has run, since the worker writes to it later. Bytes
// goes to Read as given, without the clamp to the file's end that ZQFile_ReadBytes makes.
void tFileSystem::tFileHandle::ReadAsync(void* pDest, long Bytes, tCountCallback pCallback, void* pUser)
{
    tAsyncJob* pJob = tAsyncJob::Lock();
    pJob->m_pFileHandle = this;
    pJob->m_pReadCallback = pCallback;
    pJob->m_pUser = pUser;
    pJob->m_pReadBuffer = pDest;
    pJob->m_ReadSize = Bytes;
    pJob->m_Type = tAsyncJob::READ;
    tAsyncJob::Unlock();
}

// The callback gets only pUser, as the handle has been closed by the time it runs.
void tFileSystem::tFileHandle::CloseAsync(tCloseCallback pCallback, void* pUser)
{
    tAsyncJob* pJob = tAsyncJob::Lock();
    pJob->m_pFileHandle = this;
    pJob->m_pCloseCallback = pCallback;
    pJob->m_pUser = pUser;
    pJob->m_Type = tAsyncJob::CLOSE;
    tAsyncJob::Unlock();
}
