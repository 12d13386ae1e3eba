// The loading manager against the main thread: background loads, hand-over in Update, the cache, suspension.
#include "LoadingManager/LoadingManager.h"

#include "../ZQAsset/AssetTestSupport.h"
#include "Platform/VI/VI.h"
#include "ZQThread/ZQThread.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Polls until the condition holds; bounded so that a fault fails instead of hanging.
template <class F> bool WaitFor(F condition)
{
    for (int i = 0; i < 5000; ++i)
    {
        if (condition())
            return true;
        tZQThread::Sleep(1);
    }
    return condition();
}

// A custom loader's view of one request: it waits at its gate and passes a suspend point at every step.
struct tWork
{
    std::atomic<bool> Open{true};
    std::atomic<int> Loads{0};
    std::atomic<int> Steps{0};
    std::atomic<bool> OnMainThread{false};
    int StepCount = 0;
    tLoadingManager::tSuspendCheckLocation Where = tLoadingManager::SUSPEND_CHECK_OTHER;
    tLMFileResult Result = LM_RESULT_LOADED;
    // A further request the loader makes itself, and whether that one loaded before the loader returned.
    tLoadingManager* pManager = nullptr;
    tWork* pNested = nullptr;
    bool bNestedDone = false;
};

tLMFileResult Loader(tLMCustomLoadParams& rParams)
{
    tWork& w = *static_cast<tWork*>(rParams.m_pLoadFnData);
    ++w.Loads;
    w.OnMainThread = tZQThread::IsGraphicsThread();
    while (!w.Open.load())
        tZQThread::Sleep(1);
    for (int i = 0; i < w.StepCount; ++i)
    {
        ++w.Steps;
        tLoadingManager::LoadingSuspendedCheck(w.Where);
    }
    if (w.pNested != nullptr)
    {
        tLMFile* pFile = w.pManager->LoadFileCustom("nested", nullptr, nullptr, Loader, w.pNested, nullptr, nullptr);
        w.bNestedDone = pFile->GetLoadResult() == LM_RESULT_LOADED;
        pFile->DecRef();
    }
    return w.Result;
}

struct tCalls
{
    std::vector<std::string> Names;
    std::vector<tLMFileResult> Results;
    bool bOffMainThread = false;
};

void Callback(tLMFileResult result, tLMFile* pFile, void* pUser)
{
    tCalls& c = *static_cast<tCalls*>(pUser);
    c.Names.push_back(pFile->GetFilename());
    c.Results.push_back(result);
    c.bOffMainThread = c.bOffMainThread || !tZQThread::IsGraphicsThread();
}

class LoadingManagerTest : public tAssetTest
{
  protected:
    tLMFile* Request(const char* pName, tWork& w, tCalls* pCalls = nullptr)
    {
        return m_Manager.LoadFileCustom(pName, nullptr, nullptr, Loader, &w, pCalls ? Callback : nullptr, pCalls);
    }
    // Loaded and waiting for Update: the loading thread has nothing left.
    bool Idle()
    {
        return WaitFor([&] { return !m_Manager.AreFileLoadsPending(); });
    }

    void SetUp() override
    {
        tAssetTest::SetUp();
        m_Manager.Initialise(true);
    }

    tLoadingManager m_Manager;
};
} // namespace

TEST_F(LoadingManagerTest, ThreeRequestsLoadInTheBackgroundAndAreHandedOverByUpdate)
{
    tWork a, b, c;
    a.Open = b.Open = c.Open = false;
    tCalls calls;
    tLMFile* pA = Request("a", a, &calls);
    tLMFile* pB = Request("b", b, &calls);
    tLMFile* pC = Request("c", c, &calls);
    ASSERT_TRUE(pA && pB && pC);
    EXPECT_TRUE(m_Manager.AreFileLoadsPending());
    EXPECT_TRUE(pA->IsPending());

    a.Open = true;
    // The loader sets a request's result before it queues the request for Update to hand over: Update is asked until
    // it has something to hand over.
    ASSERT_TRUE(WaitFor(
        [&]
        {
            m_Manager.Update();
            return !calls.Names.empty();
        }));
    EXPECT_FALSE(pA->IsPending());
    EXPECT_EQ(calls.Names, std::vector<std::string>{"a"});

    c.Open = true;
    b.Open = true;
    ASSERT_TRUE(Idle());
    EXPECT_EQ(calls.Names.size(), 1u) << "nothing is handed over outside Update";
    m_Manager.Update();
    EXPECT_EQ(calls.Names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(calls.bOffMainThread);
    EXPECT_FALSE(a.OnMainThread || b.OnMainThread || c.OnMainThread) << "the loads ran on the loading thread";
    EXPECT_EQ(calls.Results, (std::vector<tLMFileResult>{LM_RESULT_LOADED, LM_RESULT_LOADED, LM_RESULT_LOADED}));
    for (tLMFile* p : {pA, pB, pC})
    {
        EXPECT_TRUE(p->IsReady());
        EXPECT_EQ(p->GetReferenceCount(), 2) << "the caller and the cache";
        p->DecRef();
    }
}

TEST_F(LoadingManagerTest, RequestsOfOneNameShareOneLoad)
{
    tWork w;
    w.Open = false;
    tCalls calls;
    tLMFile* pFirst = Request("Songs/List.dat", w, &calls);
    tLMFile* pSecond = Request("SONGS/LIST.DAT", w, &calls);
    EXPECT_EQ(pFirst, pSecond);
    w.Open = true;
    ASSERT_TRUE(Idle());
    m_Manager.Update();
    EXPECT_EQ(w.Loads.load(), 1);
    EXPECT_EQ(calls.Names.size(), 2u) << "both callbacks from the same Update";
    pFirst->DecRef();
    pSecond->DecRef();

    // Cached with count 1: a new request with a callback joins it without loading, called back at the next Update.
    EXPECT_EQ(pFirst->GetReferenceCount(), 1);
    tLMFile* pAgain = Request("songs/list.dat", w, &calls);
    EXPECT_EQ(pAgain, pFirst);
    EXPECT_EQ(calls.Names.size(), 2u);
    m_Manager.Update();
    EXPECT_EQ(calls.Names.size(), 3u);
    EXPECT_EQ(w.Loads.load(), 1);
    pAgain->DecRef();

    // A request dropped at once still gets its callback and stays cached.
    tWork other;
    Request("dropped", other, &calls)->DecRef();
    ASSERT_TRUE(Idle());
    m_Manager.Update();
    EXPECT_EQ(calls.Names.back(), "dropped");
    tLMFile* pCached = Request("dropped", other);
    EXPECT_EQ(other.Loads.load(), 1);
    pCached->DecRef();

    m_Manager.FileCacheFlush();
    tLMFile* pReloaded = Request("dropped", other);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(other.Loads.load(), 2) << "flushed from the cache, loaded again";
    m_Manager.Update();
    pReloaded->DecRef();
}

TEST_F(LoadingManagerTest, DoNotCacheAndCacheRelease)
{
    tWork w;
    tLMFile* pFile = Request("once", w);
    pFile->SetDoNotCache();
    ASSERT_TRUE(Idle());
    m_Manager.Update(); // the queue lets go
    pFile->DecRef();    // count 1: destroyed
    tLMFile* pNew = Request("once", w);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(w.Loads.load(), 2);
    m_Manager.Update();
    pNew->DecRef();
    // Cached requests go oldest first until the heap has what is asked; an impossible target frees them all.
    EXPECT_FALSE(m_Manager.FileCacheReleaseFiles(0x7FFFFFFF, 0x280000, 0));
    tLMFile* pAfter = Request("once", w);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(w.Loads.load(), 3);
    EXPECT_TRUE(m_Manager.FileCacheReleaseFiles(0, 0, 0));
    m_Manager.Update();
    pAfter->DecRef();
}

TEST_F(LoadingManagerTest, NamesThatDoNotFitAreRefused)
{
    tWork w;
    const std::string name(tLMFile::FILENAME_SIZE, 'n');
    EXPECT_EQ(Request(name.c_str(), w), nullptr);
    EXPECT_EQ(m_Reports.Count("tLMFile filename buffer too small"), 1);
    const std::string fits(tLMFile::FILENAME_SIZE - 1, 'n');
    tLMFile* pFile = Request(fits.c_str(), w);
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(Request((fits + "x").c_str(), w), nullptr) << "not joined to the request of its first 127 characters";
    ASSERT_TRUE(Idle());
    m_Manager.Update();
    pFile->DecRef();
}

TEST_F(LoadingManagerTest, SynchronousLoadsStillWaitForUpdate)
{
    tLoadingManager sync;
    sync.Initialise(false);
    tWork w;
    tCalls calls;
    tLMFile* pFile = sync.LoadFileCustom("now", nullptr, nullptr, Loader, &w, Callback, &calls);
    EXPECT_EQ(w.Loads.load(), 1);
    EXPECT_TRUE(w.OnMainThread.load());
    EXPECT_TRUE(pFile->IsReady());
    EXPECT_TRUE(calls.Names.empty());
    EXPECT_FALSE(sync.AreFileLoadsPending()) << "finished requests waiting for Update do not count";
    sync.Update();
    EXPECT_EQ(calls.Names.size(), 1u);
    pFile->DecRef();

    // The loading thread asking for a further file loads it at once, on itself.
    tWork outer, nested;
    outer.pManager = &m_Manager;
    outer.pNested = &nested;
    tLMFile* pOuter = Request("outer", outer);
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(outer.bNestedDone);
    EXPECT_FALSE(nested.OnMainThread.load());
    m_Manager.Update();
    pOuter->DecRef();
}

// Where frames wait for the work they need (headless runs), a request the main thread queues is loaded, still on the
// loading thread, by the time the call returns; one queued while loading is suspended waits, and lifting the
// suspension returns once it is loaded. The callbacks still wait for Update, in order.
TEST_F(LoadingManagerTest, WhereFramesWaitForWorkersQueueingAndResumingReturnWithTheRequestsLoaded)
{
    struct tWaiting
    {
        tWaiting() { VIHost_SetWaitForWorkers(true); }
        ~tWaiting() { VIHost_SetWaitForWorkers(false); }
    } waiting;
    tWork slow, later;
    slow.Open = later.Open = false;
    tCalls calls;
    // The loads are held at their gates for a while by another thread: queueing must wait that long.
    std::thread opener(
        [&]
        {
            tZQThread::Sleep(50);
            slow.Open = true;
        });
    tLMFile* pSlow = Request("slow", slow, &calls);
    EXPECT_TRUE(slow.Open.load());
    EXPECT_EQ(slow.Loads.load(), 1);
    EXPECT_FALSE(pSlow->IsPending());
    EXPECT_FALSE(slow.OnMainThread.load()) << "loaded on the loading thread";
    EXPECT_FALSE(m_Manager.AreFileLoadsPending());
    opener.join();

    m_Manager.SuspendLoading(true, tLoadingManager::SUSPEND_ANY);
    tLMFile* pLater = Request("later", later, &calls);
    EXPECT_TRUE(pLater->IsPending()) << "a suspended load is not waited for";
    opener = std::thread(
        [&]
        {
            tZQThread::Sleep(50);
            later.Open = true;
        });
    m_Manager.SuspendLoading(false, tLoadingManager::SUSPEND_ANY);
    EXPECT_TRUE(later.Open.load());
    EXPECT_FALSE(pLater->IsPending());
    EXPECT_FALSE(m_Manager.AreFileLoadsPending());
    opener.join();

    EXPECT_TRUE(calls.Names.empty()) << "nothing is handed over outside Update";
    m_Manager.Update();
    EXPECT_EQ(calls.Names, (std::vector<std::string>{"slow", "later"}));
    pSlow->DecRef();
    pLater->DecRef();
}

TEST_F(LoadingManagerTest, SuspendAnyStopsAtTheNextFileOperation)
{
    tWork w;
    w.Open = false;
    w.StepCount = 50;
    tLMFile* pFile = Request("long", w);
    ASSERT_TRUE(WaitFor([&] { return w.Loads.load() == 1; }));
    m_Manager.SuspendLoading(true, tLoadingManager::SUSPEND_ANY);
    w.Open = true;
    ASSERT_TRUE(WaitFor([&] { return m_Manager.IsLoadingSuspended(); }));
    const int stoppedAt = w.Steps.load();
    EXPECT_EQ(stoppedAt, 1) << "stopped at the first suspend point inside the load";
    tZQThread::Sleep(20);
    EXPECT_EQ(w.Steps.load(), stoppedAt);
    EXPECT_TRUE(pFile->IsPending());
    m_Manager.SuspendLoading(false, tLoadingManager::SUSPEND_ANY);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(w.Steps.load(), 50);
    m_Manager.Update();
    pFile->DecRef();
}

TEST_F(LoadingManagerTest, SuspendOutsideAssetLoadKeepsReadingUntilASetEnds)
{
    tWork inside, after;
    inside.Open = false;
    inside.StepCount = 30;
    after.StepCount = 3;
    after.Where = tLoadingManager::SUSPEND_CHECK_AFTER_ASSET;
    tLMFile* pInside = Request("inside", inside);
    tLMFile* pAfter = Request("after", after);
    ASSERT_TRUE(WaitFor([&] { return inside.Loads.load() == 1; }));
    m_Manager.SuspendLoading(true, tLoadingManager::SUSPEND_OUTSIDE_ASSET_LOAD);
    inside.Open = true;
    // The first request reads on through its file operations and the thread stops before the next request.
    ASSERT_TRUE(WaitFor([&] { return !pInside->IsPending() && m_Manager.IsLoadingSuspended(); }));
    EXPECT_EQ(inside.Steps.load(), 30);
    EXPECT_EQ(after.Loads.load(), 0);
    EXPECT_TRUE(m_Manager.AreFileLoadsPending());
    // Repeating the request changes nothing; lifting it lets the next request run up to its first set end.
    m_Manager.SuspendLoading(true, tLoadingManager::SUSPEND_OUTSIDE_ASSET_LOAD);
    m_Manager.SuspendLoading(false, tLoadingManager::SUSPEND_ANY);
    ASSERT_TRUE(WaitFor([&] { return after.Loads.load() == 1; }));
    m_Manager.SuspendLoading(true, tLoadingManager::SUSPEND_OUTSIDE_ASSET_LOAD);
    ASSERT_TRUE(WaitFor([&] { return m_Manager.IsLoadingSuspended() || !pAfter->IsPending(); }));
    m_Manager.SuspendLoading(false, tLoadingManager::SUSPEND_ANY);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(after.Steps.load(), 3);
    m_Manager.Update();
    pInside->DecRef();
    pAfter->DecRef();
}

TEST_F(LoadingManagerTest, AssetFilesAreReadyOnlyOnceFinalised)
{
    tAssetFileImage file("Load/Deferred.ast", "set\nasset TDEF First\ndata u32:1\nset\nasset TAST Second\n");
    tZQAssetGroup* pGroup = tZQAssetPool::CreateGroup("//LM", false);
    tCalls calls;
    tLMFile* pFile = m_Manager.LoadFile("Load/Deferred", pGroup, nullptr, Callback, &calls);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(pFile->GetLoadResult(), LM_RESULT_LOADED);
    EXPECT_TRUE(pFile->IsPending()) << "its first asset waits for the graphics thread";
    m_Manager.Update();
    EXPECT_TRUE(calls.Names.empty());
    EXPECT_TRUE(tZQAsset::FlushFinaliseList());
    EXPECT_TRUE(pFile->IsReady());
    m_Manager.Update();
    EXPECT_EQ(calls.Names.size(), 1u);
    ASSERT_EQ(pFile->GetAssetBlock()->GetNumAssetsInBlock(0), 2);
    EXPECT_EQ(pFile->GetAssetBlock()->GetAsset(0)->GetGroup(), pGroup) << "loaded into the request's group";
    EXPECT_EQ(tZQAssetPool::GetCurrentGroup(), tZQAssetPool::GetRoot());

    // A missing file ends with LM_RESULT_NO_FILE and its callback still runs.
    tLMFile* pMissing = m_Manager.LoadFile("Load/Missing.ast", pGroup, nullptr, Callback, &calls);
    ASSERT_TRUE(Idle());
    m_Manager.Update();
    EXPECT_EQ(calls.Results.back(), LM_RESULT_NO_FILE);
    pMissing->DecRef();

    // Dropped from the cache, its assets are safe-released: gone after three frame swaps.
    pFile->DecRef();
    m_Manager.FileCacheFlush();
    EXPECT_NE(tZQAssetPool::GetGroup("//LM")->GetNumAssets(), 0);
    for (int i = 0; i < 3; ++i)
        g_ZQCB_FrameSwap.CallFns(nullptr);
    EXPECT_EQ(tZQAssetPool::GetGroup("//LM")->GetNumAssets(), 0);
    tZQAssetPool::DeleteGroup("//LM", false);
}

TEST_F(LoadingManagerTest, PlainFilesAreReadWholeThroughTheFileChain)
{
    const std::string text = "Title,Artist\nOne,Two\n";
    tNamedMemoryFiles::Register("Load/Songs.csv", text.data(), static_cast<long>(text.size()));
    tNamedMemoryFiles::Register("Load/Empty.txt", text.data(), 0);
    tCalls calls;
    // Names compare as the chain's do: case and separator differences still find the file.
    tLMFile* pFile = m_Manager.LoadFile("LOAD\\songs.CSV", nullptr, nullptr, Callback, &calls);
    tLMFile* pEmpty = m_Manager.LoadFile("Load/Empty.txt", nullptr, nullptr, Callback, &calls);
    tLMFile* pMissing = m_Manager.LoadFile("Load/Missing.txt", nullptr, nullptr, Callback, &calls);
    ASSERT_TRUE(Idle());
    m_Manager.Update();
    ASSERT_EQ(calls.Results.size(), 3u);

    EXPECT_EQ(pFile->GetLoadResult(), LM_RESULT_LOADED);
    ASSERT_EQ(pFile->GetFileSize(), static_cast<int32_t>(text.size()));
    ASSERT_NE(pFile->GetFileData(), nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pFile->GetFileData()), text.size()), text)
        << "a copy of the file's bytes, not the registered block";
    EXPECT_NE(static_cast<const void*>(pFile->GetFileData()), static_cast<const void*>(text.data()));

    EXPECT_EQ(pEmpty->GetLoadResult(), LM_RESULT_NO_FILE) << "an empty file loads nothing";
    EXPECT_EQ(pEmpty->GetFileData(), nullptr);
    EXPECT_EQ(pMissing->GetLoadResult(), LM_RESULT_NO_FILE);
    EXPECT_EQ(pMissing->GetFileData(), nullptr);

    pFile->DecRef();
    pEmpty->DecRef();
    pMissing->DecRef();
    m_Manager.FileCacheFlush();
    tNamedMemoryFiles::Forget("Load/Songs.csv");
    tNamedMemoryFiles::Forget("Load/Empty.txt");
}
