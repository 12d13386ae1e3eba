// Reports from other threads are shown by the main thread at its frame swaps; the headless screen prints the
// reporting thread's stack trace.
#include "ZQDebug/ZQDebug.h"

#include "ZODov/ZODov.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebugTestSupport.h"
#include "ZQThread/ZQThread.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct tScreenCall
{
    std::string Text;
    tAssertLevel Level;
    bool bBreak;
    bool bOnGraphicsThread;
};

std::vector<tScreenCall> s_Calls;
long s_Answer = 0;

long RecordingScreen(const char* text, tAssertLevel level, bool bBreak)
{
    s_Calls.push_back({text, level, bBreak, tZQThread::IsGraphicsThread()});
    return s_Answer;
}

struct tWorkerResult
{
    const char* Message;
    long IgnoreFlag = -1;
    std::atomic<bool> bDone{false};
};

void WorkerReports(void* data)
{
    tWorkerResult& result = *static_cast<tWorkerResult*>(data);
    long ignore = 0;
    MSDebug_AssertFired("Worker.cpp", 5, "Stream", result.Message, &ignore, ASSERT_ERROR);
    result.IgnoreFlag = ignore;
    result.bDone = true;
}

class HandOverTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_Registry.Install();
        ZQDebug_Initialise();
        // Names come from the program itself, whatever map an earlier test loaded.
        tTempDataRoot root;
        root.Write("none.map", ".text section layout\n");
        ZQDebug_LoadSymbols("none");
        ZQDebug_SetScreenFn(RecordingScreen);
        s_Calls.clear();
        s_Answer = 0;
    }
    void TearDown() override
    {
        ZQDebug_SetScreenFn(nullptr);
        tTestRegistry::Uninstall();
    }

    // Runs frame swaps on this (the main) thread until the worker has its answer.
    void SwapFramesUntilDone(tWorkerResult& result, long& frames)
    {
        frames = 0;
        while (!result.bDone)
        {
            g_ZQCB_FrameSwap.CallFns(nullptr);
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    tTestRegistry m_Registry;
};

TEST_F(HandOverTest, AWorkersReportIsShownByTheMainThreadAndTheWorkerTakesItsAnswer)
{
    for (long answer : {0L, 1L})
    {
        SCOPED_TRACE(answer);
        s_Calls.clear();
        s_Answer = answer;
        tWorkerResult result;
        result.Message = "Stream underrun";
        tZQThread* thread = tZQThread::Create(WorkerReports, &result, 0x10000, "Streamer");
        ASSERT_NE(thread, nullptr);
        long frames = 0;
        SwapFramesUntilDone(result, frames);
        thread->Release();
        ASSERT_EQ(s_Calls.size(), 1u);
        EXPECT_TRUE(s_Calls[0].bOnGraphicsThread);
        EXPECT_NE(s_Calls[0].Text.find("Stream underrun"), std::string::npos);
        EXPECT_NE(s_Calls[0].Text.find("Thread: Streamer"), std::string::npos);
        EXPECT_EQ(s_Calls[0].Level, ASSERT_ERROR);
        EXPECT_EQ(result.IgnoreFlag, answer); // 1: skip from now on
    }
}

struct tDirectReport
{
    const char* Text;
    long Result = -1;
    std::atomic<bool> bDone{false};
};

void WorkerShowsScreen(void* data)
{
    tDirectReport& report = *static_cast<tDirectReport*>(data);
    report.Result = MSDebug_ScreenAssert(report.Text, ASSERT_WARNING, false);
    report.bDone = true;
}

long AnswerByText(const char* text, tAssertLevel level, bool bBreak)
{
    RecordingScreen(text, level, bBreak);
    return std::string(text) == "skip me" ? 1 : 0;
}

TEST_F(HandOverTest, ReportsOfTwoWorkersAreShownOneAfterTheOtherEachWithItsOwnAnswer)
{
    ZQDebug_SetScreenFn(AnswerByText);
    tDirectReport first, second;
    first.Text = "skip me";
    second.Text = "continue me";
    tZQThread* a = tZQThread::Create(WorkerShowsScreen, &first, 0x10000, "A");
    tZQThread* b = tZQThread::Create(WorkerShowsScreen, &second, 0x10000, "B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    while (!first.bDone || !second.bDone)
    {
        g_ZQCB_FrameSwap.CallFns(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    a->Release();
    b->Release();
    ASSERT_EQ(s_Calls.size(), 2u);
    EXPECT_TRUE(s_Calls[0].bOnGraphicsThread);
    EXPECT_TRUE(s_Calls[1].bOnGraphicsThread);
    EXPECT_NE(s_Calls[0].Text, s_Calls[1].Text);
    EXPECT_EQ(first.Result, 1);
    EXPECT_EQ(second.Result, 0);
}

TEST_F(HandOverTest, NothingIsShownWithoutAFrameSwap)
{
    tDirectReport report;
    report.Text = "waiting";
    tZQThread* thread = tZQThread::Create(WorkerShowsScreen, &report, 0x10000, "Waiter");
    ASSERT_NE(thread, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(report.bDone);
    EXPECT_TRUE(s_Calls.empty());
    while (!report.bDone)
    {
        g_ZQCB_FrameSwap.CallFns(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    thread->Release();
    EXPECT_EQ(s_Calls.size(), 1u);
}

TEST_F(HandOverTest, TheMainThreadsOwnReportIsShownAtOnce)
{
    long ignore = 0;
    MSDebug_AssertFired("Main.cpp", 9, "Frame", "on the main thread", &ignore, ASSERT_ERROR);
    ASSERT_EQ(s_Calls.size(), 1u);
    EXPECT_NE(s_Calls[0].Text.find("on the main thread"), std::string::npos);
}

__attribute__((noinline)) void ReportFromHere()
{
    long ignore = 0;
    MSDebug_AssertFired("Here.cpp", 1, "Here", "traced", &ignore, ASSERT_ERROR);
    asm volatile("");
}

void WorkerReportsFromHere(void* data)
{
    ReportFromHere();
    static_cast<std::atomic<bool>*>(data)->store(true);
}

TEST_F(HandOverTest, TheHeadlessScreenPrintsTheReportingThreadsStack)
{
    ZQDebug_SetScreenFn(nullptr);
    std::atomic<bool> done{false};
    ::testing::internal::CaptureStdout();
    tZQThread* thread = tZQThread::Create(WorkerReportsFromHere, &done, 0x10000, "Tracer");
    ASSERT_NE(thread, nullptr);
    while (!done)
    {
        g_ZQCB_FrameSwap.CallFns(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    thread->Release();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\"traced\""), std::string::npos) << out;
    EXPECT_NE(out.find("Callstack (symbol data loaded)\n"), std::string::npos) << out;
    // The worker's own frames, not the main thread's.
    EXPECT_NE(out.find(" (anonymous namespace)::ReportFromHere()\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" (anonymous namespace)::WorkerReportsFromHere(void*)\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("SwapFramesUntilDone"), std::string::npos) << out;
}

struct tClaimer
{
    std::atomic<bool> bGo{false};
    std::atomic<bool> bDone{false};
};

void WorkerClaims(void* data)
{
    tClaimer& claimer = *static_cast<tClaimer*>(data);
    while (!claimer.bGo)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    void* claimed = tZODov::Claim(64, tZODov::NORMAL, __LINE__, __FILE__);
    tZODov::Release(claimed);
    claimer.bDone = true;
}

// A worker claims from the locked heap: its report, raised inside the heap, waits for the main thread's next frame,
// and the main thread releases a block before that frame. The worker must have let go of the heap by then, or neither thread
// ever goes on: the case runs in a child process that a timer ends if it hangs.
TEST_F(HandOverTest, AReportRaisedInsideTheHeapByAWorkerLetsTheMainThreadUseTheHeap)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        alarm(20);
        tClaimer claimer;
        tZQThread* thread = tZQThread::Create(WorkerClaims, &claimer, 0x10000, "Claimer");
        if (thread == nullptr)
            _exit(2);
        // Released while the heap is locked: a release takes the heap's mutex but raises no report of its own.
        void* kept = tZODov::Claim(64, tZODov::NORMAL, __LINE__, __FILE__);
        tZODov::Lock(true, false);
        const long before = g_TotalAssertFails;
        claimer.bGo = true;
        // The worker is inside the heap, raising its report.
        while (g_TotalAssertFails == before)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        tZODov::Release(kept);
        while (!claimer.bDone)
        {
            g_ZQCB_FrameSwap.CallFns(nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        thread->Release();
        tZODov::Lock(false, false);
        bool shown = false;
        for (const tScreenCall& call : s_Calls)
            shown = shown || (call.Text.find("The heap is locked") != std::string::npos &&
                              call.Text.find("Thread: Claimer") != std::string::npos && call.bOnGraphicsThread);
        _exit(shown ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "the threads hung (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the worker's report was not shown by the main thread";
}
struct tLockHolder
{
    tZQMutex* pMutex = nullptr;
    std::atomic<bool> bLocked{false};
    std::atomic<bool> bDone{false};
    long IgnoreFlag = -1;
};

void WorkerReportsHoldingALock(void* data)
{
    tLockHolder& holder = *static_cast<tLockHolder*>(data);
    holder.pMutex->Lock(tZQMutex::WAIT_INFINITE);
    holder.bLocked = true;
    long ignore = 0;
    MSDebug_AssertFired("Sound.cpp", 7, "AudioFrame", "no memory for the frame", &ignore, ASSERT_ERROR);
    holder.IgnoreFlag = ignore;
    holder.pMutex->Unlock();
    holder.bDone = true;
}

std::vector<std::string> s_Observed;

// A worker reports while it owns a lock, and the main thread waits for that lock before its next frame swap (a sound
// thread in its audio frame, the main thread asking the sound for its state). The worker must not wait for the main
// thread: its report is printed on its own thread and answered "continue", it lets go of the lock and the main thread
// goes on. The case runs in a child process that a timer ends if the threads hang.
TEST_F(HandOverTest, AWorkerOwningALockPrintsItsReportAndGoesOnWithoutTheMainThread)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        alarm(20);
        s_Observed.clear();
        ZQDebug_SetReportObserver([](const tZQDebugReport& report) { s_Observed.push_back(report.pConsoleText); });
        tZQMutex mutex("Sound");
        tLockHolder holder;
        holder.pMutex = &mutex;
        tZQThread* thread = tZQThread::Create(WorkerReportsHoldingALock, &holder, 0x10000, "Sound");
        if (thread == nullptr)
            _exit(2);
        while (!holder.bLocked)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        mutex.Lock(tZQMutex::WAIT_INFINITE);
        mutex.Unlock();
        while (!holder.bDone)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        thread->Release();
        ZQDebug_SetReportObserver(nullptr);
        const bool printed = s_Observed.size() == 1 && s_Observed[0].find("Thread: Sound") != std::string::npos &&
                             s_Observed[0].find("no memory for the frame") != std::string::npos;
        // Nothing reached the drawn screen, which only the main thread may show.
        _exit(printed && s_Calls.empty() && holder.IgnoreFlag == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "the threads hung (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the worker's report was not printed on its own thread";
}
} // namespace
