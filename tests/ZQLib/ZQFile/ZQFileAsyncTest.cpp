// The asynchronous file jobs. A file system whose reads wait at a gate the test opens holds the "AsyncFile"
// worker inside a job while the test fills the queue, so every order below is fixed without timing.
#include "ZQFileTestSupport.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A latch that opens once: m_bOpen is never set back, so after Open() each later Pass() returns
// without blocking. One condition variable serves both the thread held in Pass() and the test
// waiting for its arrival, which is why both sides use notify_all.
class tGate
{
  public:
    // The arrival is counted and announced before the wait, under the same mutex, so
    // WaitForSomeoneWaiting() cannot miss a thread that is already held here.
    void Pass()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        ++m_Waiting;
        m_Changed.notify_all();
        m_Changed.wait(lock, [this] { return m_bOpen; });
    }
    // Returns at once if a thread arrived earlier, since the count is kept and no notification has
    // to be caught.
    void WaitForSomeoneWaiting()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [this] { return m_Waiting > 0; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_bOpen = true;
        m_Changed.notify_all();
    }

  private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_bOpen = false;
    // Counts arrivals and never goes down, even after the gate has opened.
    int m_Waiting = 0;
};

// Opens any name; its reads wait at the gate, then deliver zeros.
class tGatedFileSystem : public tFileSystem
{
  public:
    // CreateFileHandles() is called from this constructor because virtual calls made while the
    // base is being constructed would not reach the CreateFileHandle() override below.
    explicit tGatedFileSystem(tGate& gate) : m_Gate(gate) { CreateFileHandles(); }
    uint32_t GetType() const override { return ZQFile_FourCC("tGat"); }
    tFileHandle* CreateFileHandle() override { return new tHandle(this); }
    uint32_t GetFileSystemFlags() const override { return FSFLAG_READ | FSFLAG_ASYNC; }

  private:
    class tHandle : public tFileHandle
    {
      public:
        explicit tHandle(tGatedFileSystem* pOwner) : tFileHandle(pOwner), m_pOwner(pOwner) {}
        void CloseFile() override { m_bOpen = false; }
        bool OpenRead(const char*, unsigned long) override { return m_bOpen = true; }
        // Lengths do not pass the gate, so a length job can only be held up by a read in front of
        // it. The 100 is the number expected in the "length" log entries.
        long Length() const override { return 100; }
        long Position() const override { return 0; }
        bool SeekForward(long) override { return false; }
        bool IsOpen() const override { return m_bOpen; }
        long Read(void* pDest, long Bytes) override
        {
            // Blocks the calling thread before the buffer is touched, so the buffer must stay
            // alive until the gate has opened and the read has reported.
            m_pOwner->m_Gate.Pass();
            std::memset(pDest, 0, static_cast<size_t>(Bytes));
            return Bytes;
        }

      private:
        tGatedFileSystem* m_pOwner;
        bool m_bOpen = false;
    };

    // Held by reference: the gate must outlive the file system, so the tests declare the gate
    // first.
    tGate& m_Gate;
};

// What the callbacks saw, in the order the worker called them.
class tLog
{
  public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Entries.push_back(entry);
        m_Changed.notify_all();
    }
    // Returns a copy of the whole log from its beginning, which may hold more than count entries.
    // There is no time limit: a callback that never comes hangs the test here.
    std::vector<std::string> WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Changed.wait(lock, [&] { return m_Entries.size() >= count; });
        return m_Entries;
    }

  private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<std::string> m_Entries;
};

// The user pointer of every job: the log and the name its callback writes.
struct tJob
{
    tLog* pLog;
    std::string Name;
};

// Shared by reads, seeks and lengths: a 4-byte read named "held read" logs "held read 4".
void OnCount(tFileSystem::tFileHandle*, void* pUser, long value)
{
    tJob* pJob = static_cast<tJob*>(pUser);
    pJob->pLog->Add(pJob->Name + " " + std::to_string(value));
}

void OnClose(void* pUser)
{
    tJob* pJob = static_cast<tJob*>(pUser);
    pJob->pLog->Add(pJob->Name);
}

// A null handle is how a failed open shows itself here.
void OnOpen(tFileSystem::tFileHandle* pHandle, void* pUser)
{
    tJob* pJob = static_cast<tJob*>(pUser);
    pJob->pLog->Add(pJob->Name + (pHandle ? " opened" : " failed"));
}

using AsyncTest = tFileTest;

TEST_F(AsyncTest, TheSeventeenthJobWaitsUntilTheWorkerFreesASlot)
{
    tGate gate;
    tGatedFileSystem gated(gate);
    tLog log;
    tFileSystem::tFileHandle* pHandle = tFileSystem::OpenRead("gated", 0, nullptr);
    ASSERT_NE(pHandle, nullptr);
    ASSERT_EQ(pHandle->GetParentFileSystem(), &gated);

    char buffer[4];
    tJob held{&log, "held read"};
    pHandle->ReadAsync(buffer, 4, OnCount, &held);
    gate.WaitForSomeoneWaiting(); // the worker is inside the first job, which keeps its slot
    // Sized up front so that the addresses handed to the jobs stay valid. With the held read these
    // 15 make 16 jobs, and the next one finds no slot.
    std::vector<tJob> lengths(15);
    for (size_t i = 0; i < lengths.size(); ++i)
    {
        lengths[i] = tJob{&log, "length " + std::to_string(i)};
        pHandle->LengthAsync(OnCount, &lengths[i]);
    }

    // Set only after LengthAsync has returned, so false means the calling thread is still stalled
    // inside it.
    std::atomic<bool> bQueued{false};
    tJob late{&log, "late length"};
    std::thread seventeenth(
        [&]
        {
            pHandle->LengthAsync(OnCount, &late);
            bQueued = true;
        });
    WaitForReport("Async job pool is full, stalling");
    // No slot can come free before this check, because the worker stays in the first job until the
    // gate opens.
    EXPECT_FALSE(bQueued);
    gate.Open();
    seventeenth.join();
    EXPECT_TRUE(bQueued);

    const std::vector<std::string> entries = log.WaitFor(17);
    ASSERT_EQ(entries.size(), 17u);
    EXPECT_EQ(entries.front(), "held read 4");
    for (size_t i = 0; i < lengths.size(); ++i)
        EXPECT_EQ(entries[i + 1], "length " + std::to_string(i) + " 100");
    EXPECT_EQ(entries.back(), "late length 100");
    EXPECT_EQ(Reports("Async job pool is full, stalling"), 1);
    pHandle->Close();
}

TEST_F(AsyncTest, ClosesRunAfterEveryOtherJobOfAPass)
{
    tGate gate;
    tGatedFileSystem gated(gate);
    tLog log;
    tFileSystem::tFileHandle* pGated = tFileSystem::OpenRead("gated", 0, nullptr);
    ASSERT_NE(pGated, nullptr);
    // The disc files, below the gated file system.
    tFileSystem* pDisc = gated.GetNextFileSystem();
    // Starting the opens below from this file system matters: the gated one accepts any name and
    // would take them itself.
    while (pDisc && pDisc->GetType() != ZQFile_FourCC("WiLe"))
        pDisc = pDisc->GetNextFileSystem();
    ASSERT_NE(pDisc, nullptr);
    tFileSystem::tFileHandle* pTen = tFileSystem::OpenRead("Ten.bin", 0, pDisc);
    tFileSystem::tFileHandle* pList = tFileSystem::OpenRead("Songs/List.csv", 0, pDisc);
    ASSERT_NE(pTen, nullptr);
    ASSERT_NE(pList, nullptr);

    char held[4], ten[4];
    tJob jobs[] = {{&log, "held read"}, {&log, "close ten"},  {&log, "read ten"},
                   {&log, "seek ten"},  {&log, "close list"}, {&log, "length ten"}};
    pGated->ReadAsync(held, 4, OnCount, &jobs[0]);
    // With the worker held here, the five jobs below are all queued before it can look for more
    // work.
    gate.WaitForSomeoneWaiting();
    // Posted ahead of the read, seek and length on the same handle, which would find it closed if
    // jobs simply ran in posting order.
    pTen->CloseAsync(OnClose, &jobs[1]);
    pTen->ReadAsync(ten, 4, OnCount, &jobs[2]);
    pTen->SeekForwardAsync(2, OnCount, &jobs[3]);
    pList->CloseAsync(OnClose, &jobs[4]);
    pTen->LengthAsync(OnCount, &jobs[5]);
    gate.Open();

    // The seek reports the new position: 4 bytes read plus 2 skipped gives 6. The two closes keep
    // their posting order between themselves.
    EXPECT_EQ(log.WaitFor(6), (std::vector<std::string>{"held read 4", "read ten 4", "seek ten 6", "length ten 10",
                                                        "close ten", "close list"}));
    EXPECT_EQ(std::string(ten, 4), "0123");
    EXPECT_EQ(pDisc->GetNumHandles(), 0);
    pGated->Close();
}

TEST_F(AsyncTest, AnAsynchronousOpenReadsThroughTheDiscOrReportsNoHandle)
{
    tLog log;
    struct tOpened
    {
        tLog* pLog;
        tFileSystem::tFileHandle* pHandle;
    } opened{&log, nullptr};
    // The name differs in case and slash from "Songs/List.csv" yet must reach the same file, as
    // the comparison with kListCsv confirms.
    tFileSystem::OpenReadAsync(
        "SONGS\\list.csv",
        [](tFileSystem::tFileHandle* pHandle, void* pUser)
        {
            // Stored before the log entry is added: the log's mutex then guarantees that the test
            // thread sees the handle once WaitFor(1) returns.
            static_cast<tOpened*>(pUser)->pHandle = pHandle;
            static_cast<tOpened*>(pUser)->pLog->Add("opened");
        },
        &opened, 0, nullptr);
    log.WaitFor(1);
    ASSERT_NE(opened.pHandle, nullptr);
    EXPECT_EQ(opened.pHandle->GetParentFileSystem()->GetType(), ZQFile_FourCC("WiLe"));
    // One less than the array's size leaves out the terminating null.
    std::string bytes(sizeof kListCsv - 1, '\0');
    tJob read{&log, "read"};
    opened.pHandle->ReadAsync(bytes.data(), static_cast<long>(bytes.size()), OnCount, &read);
    // The log is never cleared, so the counts waited for run on through the test: open 1, read 2,
    // close 3, missing file 4.
    EXPECT_EQ(log.WaitFor(2).back(), "read " + std::to_string(bytes.size()));
    EXPECT_EQ(bytes, kListCsv);
    tJob close{&log, "closed"};
    opened.pHandle->CloseAsync(OnClose, &close);
    EXPECT_EQ(log.WaitFor(3).back(), "closed");

    tJob missing{&log, "missing"};
    tFileSystem::OpenReadAsync("Songs/Missing.csv", OnOpen, &missing, 0, nullptr);
    EXPECT_EQ(log.WaitFor(4).back(), "missing failed");
    // Names too long for the chain, or for the job, are refused at once, on this thread.
    const std::string tooLongForTheChain(300, 'a'), tooLongForTheJob(257, 'a');
    tJob refused{&log, "chain"}, refusedJob{&log, "job"};
    tFileSystem::OpenReadAsync(tooLongForTheChain.c_str(), OnOpen, &refused, 0, nullptr);
    tFileSystem::OpenReadAsync(tooLongForTheJob.c_str(), OnOpen, &refusedJob, 0, nullptr);
    // Both refusals still run their callbacks, with a null handle, and in call order because they
    // happen on this thread.
    const std::vector<std::string> entries = log.WaitFor(6);
    EXPECT_EQ(entries[4], "chain failed");
    EXPECT_EQ(entries[5], "job failed");

    tFileSystem* pDisc = tFileSystem::GetRootFileSystem();
    while (pDisc->GetType() != ZQFile_FourCC("WiLe"))
        pDisc = pDisc->GetNextFileSystem();
    // Neither the finished close nor the failed opens may leave a disc handle in use.
    EXPECT_EQ(pDisc->GetNumHandles(), 0);
}
} // namespace
