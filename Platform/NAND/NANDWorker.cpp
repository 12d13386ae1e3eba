// The asynchronous storage calls: one worker thread runs the queued requests in order and calls each request's
// callback on that thread when it is done, as the console's storage completes requests behind the game's back.
//
// A process made by fork() has no worker even when its parent had one: the first request there starts its own.
#include "Platform/NAND/NAND.h"

#include "Platform/NAND/NANDInternal.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
// Turns each asynchronous call into a closure that one background thread runs later. A call checks
// its pointers, captures its arguments and hands the operation to Submit, which adds the callback
// and passes both to Queue. Queue gets this process's worker from Worker, which starts it on first
// use, and appends the closure under Mutex. Run takes closures from the front one at a time, so a
// request sees the effects of those queued before it. Mutex guards Requests and bRunning, which
// together tell NANDHost_WaitIdle whether work remains.
struct tWorker
{
    // Process that started the thread. A forked child inherits a non-null s_pWorker but not the
    // thread, and comparing this with getpid() is what tells the two apart.
    pid_t Owner = 0;
    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Idle;
    std::deque<std::function<void()>> Requests;
    // A request leaves the queue before it runs, so an empty queue alone does not mean the work is
    // finished.
    bool bRunning = false; // a request is being carried out

    void Run()
    {
        std::unique_lock<std::mutex> lock(Mutex);
        for (;;)
        {
            // The predicate is tested before sleeping, so a request queued before the thread got
            // here is not missed.
            Wake.wait(lock, [this] { return !Requests.empty(); });
            std::function<void()> request = std::move(Requests.front());
            Requests.pop_front();
            bRunning = true;
            // The request and its callback run unlocked, so a callback can queue another request;
            // with Mutex held, Queue would deadlock.
            lock.unlock();
            request();
            lock.lock();
            bRunning = false;
            // If the callback queued a follow-up, Requests holds 1 entry here and waiters sleep on
            // until that one has run too.
            if (Requests.empty())
                Idle.notify_all();
        }
    }
};

std::atomic<tWorker*> s_pWorker{nullptr};
std::mutex s_StartMutex;

// The worker of this process; it runs until the process ends and is never destroyed, since requests may still be
// queued when the program leaves.
tWorker* Worker()
{
    tWorker* pWorker = s_pWorker.load(std::memory_order_acquire);
    if (pWorker && pWorker->Owner == getpid())
        return pWorker;
    std::lock_guard<std::mutex> lock(s_StartMutex);
    // Another thread may have started the worker while this one waited for the lock; without the
    // second look there could be two workers and no common order.
    pWorker = s_pWorker.load(std::memory_order_acquire);
    if (pWorker && pWorker->Owner == getpid())
        return pWorker;
    // After a fork the inherited worker is left alone, since its mutex and queue are copies in
    // whatever state the fork caught them.
    pWorker = new tWorker;
    pWorker->Owner = getpid();
    std::thread(
        [pWorker]
        {
            pthread_setname_np(pthread_self(), "NAND");
            pWorker->Run();
        })
        .detach();
    // Published last: the release store pairs with the acquire loads, so a thread that sees the
    // pointer also sees Owner set.
    s_pWorker.store(pWorker, std::memory_order_release);
    return pWorker;
}
} // namespace

bool NANDImpl::Queue(std::function<void()> request)
{
    tWorker* pWorker = Worker();
    {
        std::lock_guard<std::mutex> lock(pWorker->Mutex);
        pWorker->Requests.push_back(std::move(request));
    }
    pWorker->Wake.notify_one();
    return true;
}

// Must not be called from a completion callback: bRunning stays true until that callback returns,
// so the wait would never end.
void NANDHost_WaitIdle()
{
    tWorker* pWorker = s_pWorker.load(std::memory_order_acquire);
    if (!pWorker || pWorker->Owner != getpid())
        return;
    std::unique_lock<std::mutex> lock(pWorker->Mutex);
    pWorker->Idle.wait(lock, [pWorker] { return pWorker->Requests.empty() && !pWorker->bRunning; });
}

namespace
{
// A null callback or block is refused before anything is queued. The operation finishes before cb
// is entered, and its return value becomes the callback's result.
int32_t Submit(NANDAsyncCallback cb, NANDCommandBlock* block, std::function<int32_t()> operation)
{
    if (!cb || !block)
        return NAND_RESULT_INVALID;
    return NANDImpl::Queue([cb, block, operation = std::move(operation)] { cb(operation(), block); })
               ? NAND_RESULT_OK
               : NAND_RESULT_ALLOC_FAILED;
}
} // namespace

int32_t NANDCreateAsync(const char* path, uint8_t, uint8_t, NANDAsyncCallback cb, NANDCommandBlock* block)
{
    if (!path)
        return NAND_RESULT_INVALID;
    // The name is copied because the caller's string may be gone by the time the worker runs.
    return Submit(cb, block, [name = std::string(path)] { return NANDImpl::Create(name.c_str()); });
}

int32_t NANDOpenAsync(const char* path, NANDFileInfo* info, uint8_t accType, NANDAsyncCallback cb,
                      NANDCommandBlock* block)
{
    if (!path || !info)
        return NAND_RESULT_INVALID;
    return Submit(cb, block,
                  [name = std::string(path), info, accType] { return NANDImpl::Open(name.c_str(), info, accType); });
}

int32_t NANDCloseAsync(NANDFileInfo* info, NANDAsyncCallback cb, NANDCommandBlock* block)
{
    if (!info)
        return NAND_RESULT_INVALID;
    return Submit(cb, block, [info] { return NANDImpl::Close(info); });
}

int32_t NANDReadAsync(NANDFileInfo* info, void* buffer, uint32_t length, NANDAsyncCallback cb, NANDCommandBlock* block)
{
    if (!info)
        return NAND_RESULT_INVALID;
    return Submit(cb, block, [info, buffer, length] { return NANDImpl::Read(info, buffer, length); });
}

int32_t NANDWriteAsync(NANDFileInfo* info, const void* buffer, uint32_t length, NANDAsyncCallback cb,
                       NANDCommandBlock* block)
{
    if (!info)
        return NAND_RESULT_INVALID;
    // Only the pointer is captured, so the bytes are read when the worker gets here; the caller
    // must leave them unchanged until the callback.
    return Submit(cb, block, [info, buffer, length] { return NANDImpl::Write(info, buffer, length); });
}

int32_t NANDSeekAsync(NANDFileInfo* info, int32_t offset, int32_t whence, NANDAsyncCallback cb, NANDCommandBlock* block)
{
    if (!info)
        return NAND_RESULT_INVALID;
    return Submit(cb, block, [info, offset, whence] { return NANDImpl::Seek(info, offset, whence); });
}

int32_t NANDTellAsync(NANDFileInfo* info, NANDAsyncCallback cb, NANDCommandBlock* block)
{
    if (!info)
        return NAND_RESULT_INVALID;
    return Submit(cb, block, [info] { return NANDImpl::Tell(info); });
}

int32_t NANDGetLengthAsync(NANDFileInfo* info, uint32_t* length, NANDAsyncCallback cb, NANDCommandBlock* block)
{
    if (!info || !length)
        return NAND_RESULT_INVALID;
    return Submit(cb, block, [info, length] { return NANDImpl::GetLength(info, length); });
}

int32_t NANDDeleteAsync(const char* path, NANDAsyncCallback cb, NANDCommandBlock* block)
{
    if (!path)
        return NAND_RESULT_INVALID;
    return Submit(cb, block, [name = std::string(path)] { return NANDImpl::Delete(name.c_str()); });
}

int32_t NANDReadDirAsync(const char* path, char* nameList, uint32_t* num, NANDAsyncCallback cb, NANDCommandBlock* block)
{
    // A null nameList is let through, as it asks for the count alone.
    if (!path || !num)
        return NAND_RESULT_INVALID;
    return Submit(cb, block,
                  [name = std::string(path), nameList, num] { return NANDImpl::ReadDir(name.c_str(), nameList, num); });
}

int32_t NANDGetAvailableAreaAsync(uint32_t* freeBlocks, uint32_t* freeEntries, NANDAsyncCallback cb,
                                  NANDCommandBlock* block)
{
    if (!freeBlocks || !freeEntries)
        return NAND_RESULT_INVALID;
    return Submit(cb, block, [freeBlocks, freeEntries] { return NANDImpl::GetAvailableArea(freeBlocks, freeEntries); });
}
