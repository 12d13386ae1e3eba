// The loading manager: named requests loaded on the "Background loading" thread while the main thread draws:
// asset files into asset groups, other files into memory, and any work through a custom loader. Requests are
// shared by name (without regard to case) and reference-counted; a finished request stays in the file cache after
// its last user lets go, until memory runs short or the cache is flushed. Results and callbacks reach the main
// thread only through Update, in completion order. The main thread may suspend the background load at defined
// points. Where frames wait for the work they need (headless runs, Platform/VI), a request the main thread queues
// is loaded before the call returns, and the queue left by a suspension before loading resumes: every request is
// then ready at the same frame however busy the machine is, and the loading thread still does the work.
//
// One mutex guards the queues, the cache lists, the current request and every request's count and callbacks; it is
// never held while a request loads or a callback runs. The suspension flags are atomic.
#pragma once

#include "ZQAsset/ZQAsset.h"
#include "ZQDLList/ZQDLList.h"

#include <atomic>
#include <cstdint>
#include <deque>

class tZQThread;
class tZQMutex;
class tZQEvent;
class tLMFile;
class tLoadingManager;

enum tLMFileResult
{
    LM_RESULT_NONE = 0,
    LM_RESULT_LOADED = 1,
    LM_RESULT_NO_FILE = -1,
    LM_RESULT_ERROR = -2,
    LM_RESULT_CANCELLED = -3,
};

// What a custom loader gets; the data, its size and the release flag are copied back into the request.
struct tLMCustomLoadParams
{
    void* m_pLoadFnData;
    const char* m_pFilename;
    tZQAssetGroup* m_pAssetGroup;
    tZQAssetBlock* m_pAssetBlock;
    unsigned char* m_pData;
    int32_t m_DataBytes;
    bool m_bReleaseData;
};

using tLMCustomLoadFn = tLMFileResult (*)(tLMCustomLoadParams&);
using tLMResultFn = void (*)(tLMFileResult, tLMFile*, void*);

class tLMLoadReqCBInfo : public tZQTypedPrevNext<tLMLoadReqCBInfo>
{
  public:
    tLMResultFn m_pCallback = nullptr;
    void* m_pUserData = nullptr;
};

// One request and its result.
class tLMFile : public tZQTypedPrevNext<tLMFile>
{
  public:
    static constexpr int FILENAME_SIZE = 128;

    // Drops a caller's reference.
    void DecRef();
    // True until the load ended and, for a loaded asset file, every asset of its block is finalised.
    bool IsPending() const;
    bool IsReady() const;
    tLMFileResult GetLoadResult() const { return static_cast<tLMFileResult>(m_LoadResult.load()); }
    unsigned char* GetFileData() const { return m_pData; }
    int32_t GetFileSize() const { return m_DataBytes; }
    tZQAssetBlock* GetAssetBlock() { return &m_AssetBlock; }
    tZQAssetGroup* GetAssetGroup() const { return m_pAssetGroup; }
    const char* GetFilename() const { return m_Filename; }
    tLMCustomLoadFn GetCustomLoadCB() const { return m_pCustomLoadCB; }
    int32_t GetReferenceCount() const;
    // Destroy the request when its last user drops it instead of caching it.
    void SetDoNotCache();

  private:
    friend class tLoadingManager;
    friend class tLMFileCache;
    explicit tLMFile(const char* pHeadName);
    tLMFile(tLoadingManager* pOwner, const char* pFilename, tZQAssetGroup* pGroup, tZQAssetGroup* pGroup2,
            tLMCustomLoadFn pLoadFn, void* pLoadData);
    ~tLMFile() override;

    void LMIncRef();
    void LMDecRef();
    void DoRelease();
    void LMAddCallback(tLMLoadReqCBInfo* pInfo);
    // Takes the callback ring off the request; its first entry, or null.
    tLMLoadReqCBInfo* LMRemoveCallbackList();
    void LMLoadFile();
    bool CompareFilename(const char* pName) const;
    void DebugSetIsInLMQueue(bool b) { m_bInLMQueue = b; }

    tLoadingManager* m_pOwner;
    std::atomic<int32_t> m_LoadResult;
    tLMLoadReqCBInfo* m_pCBInfo;
    int32_t m_RefCount;
    tZQAssetBlock m_AssetBlock;
    tZQAssetGroup* m_pAssetGroup;
    tZQAssetGroup* m_pAssetGroup2;
    unsigned char* m_pData;
    int32_t m_DataBytes;
    bool m_bReleaseData;
    bool m_bInLMQueue;
    bool m_bDoNotCache;
    tLMCustomLoadFn m_pCustomLoadCB;
    void* m_pCustomLoadData;
    char m_Filename[FILENAME_SIZE];
};

// Finished and loading requests: referenced ones (count 2 or more) and those held by the cache alone (count 1),
// each list oldest first.
class tLMFileCache
{
  public:
    tLMFileCache();
    tLMFile* Find(const char* pName);
    void AddFile(tLMFile* pFile);
    void FileHasRefs(tLMFile* pFile);
    void FileHasNoRefs(tLMFile* pFile);
    // Destroys unreferenced requests, oldest first, until the heap has DesiredFreeMem bytes free.
    bool ReleaseFiles(long DesiredFreeMem, long DesiredContiguousBlock, long DesiredFreeVideoMem);
    // Destroys the oldest unreferenced request; false when there is none.
    bool ReleaseOldest();
    void ReleaseAllUnreferenced();
    bool IsEmpty() const;

  private:
    friend class tLMFile;
    tLMFile m_RefFiles;
    tLMFile m_UnrefFiles;
};

class tLoadingManager
{
  public:
    enum tSuspendRequestType
    {
        SUSPEND_ANY = 0,
        SUSPEND_OUTSIDE_ASSET_LOAD = 1,
    };
    enum tSuspendCheckLocation
    {
        SUSPEND_CHECK_AFTER_ASSET = 0,
        SUSPEND_CHECK_AFTER_LMFILE = 1,
        SUSPEND_CHECK_OTHER = 2,
    };

    // Creates the manager that Get returns.
    static void Init();
    static tLoadingManager* Get() { return s_pManager; }

    tLoadingManager();
    ~tLoadingManager();
    tLoadingManager(const tLoadingManager&) = delete;
    tLoadingManager& operator=(const tLoadingManager&) = delete;

    // Creates the lock, the events and, with bEnableAsync, the loading thread.
    void Initialise(bool bEnableAsync);
    // Queues a request or joins the request of that name; the request with one reference for the caller. Null
    // when the name does not fit a request's name buffer.
    tLMFile* LoadFileCustom(const char* pFilename, tZQAssetGroup* pAssetGroup, tZQAssetGroup* pAssetGroup2,
                            tLMCustomLoadFn pLoadFn, void* pLoadFnData, tLMResultFn pCallback, void* pUserData);
    tLMFile* LoadFile(const char* pFilename, tZQAssetGroup* pAssetGroup, tZQAssetGroup* pAssetGroup2,
                      tLMResultFn pCallback, void* pUserData);
    // The main thread's pump: hands over finished requests in completion order and calls their callbacks.
    void Update();
    bool AreFileLoadsPending() const;
    void FileCacheFlush();
    bool FileCacheReleaseFiles(long DesiredFreeMem, long DesiredContiguousBlock, long DesiredFreeVideoMem);
    void SuspendLoading(bool bSuspend, tSuspendRequestType Type);
    // Called from the file and asset readers on any thread; stops only the loading thread.
    static void LoadingSuspendedCheck(tSuspendCheckLocation Location);
    tZQThread* GetThread() const { return m_pThread; }
    // True while the loading thread is stopped by a suspension or idle.
    bool IsLoadingSuspended() const { return m_bSuspendedLoading.load(); }
    // Whether the calling thread is this manager's loading thread.
    bool IsLoadingThread() const;

  private:
    friend class tLMFile;
    void LockMutex();
    bool TryLockMutex();
    void UnlockMutex();
    bool DoLockMutex(bool bForce);
    void DoUnlockMutex();
    bool IsMutexHeld() const { return m_bDebugIsMutexLocked.load(); }
    void SetFileRefByLM(tLMFile* pFile, bool bIsRef);
    tLMLoadReqCBInfo* NewCBInfo();
    void RemoveCBInfo(tLMLoadReqCBInfo* pInfo);
    void CallFileResultCB(tLMFile* pFile, tLMLoadReqCBInfo* pInfo);
    static void LoadingThreadFn(void* pData);
    void LoadingThread();
    void DoLoadingSuspendedCheck(tSuspendCheckLocation Location);
    static bool InQueue(const std::deque<tLMFile*>& rQueue, const tLMFile* pFile);
    // Where frames wait for the work they need (VIHost_GetWaitForWorkers), the main thread waits here until the
    // loading thread has loaded every queued request, unless loading is suspended.
    void WaitForQueuedLoads() const;

    bool m_bEnableAsyncLoad;
    bool m_bInitialised;
    tLMFile* m_pCurrentReq;
    std::deque<tLMFile*> m_FileReqQueue;
    std::deque<tLMFile*> m_FileReqComplete;
    tZQMutex* m_pMutex;
    std::atomic<bool> m_bDebugIsMutexLocked;
    tLMFileCache m_Cache;
    tZQThread* m_pThread;
    tZQEvent* m_pEvent;
    std::atomic<uint32_t> m_LoadingThreadID;
    std::atomic<bool> m_bThreadRunning;
    std::atomic<bool> m_bExitThread;
    std::atomic<bool> m_bSuspendLoading;
    std::atomic<bool> m_bSuspendedLoading;
    std::atomic<int32_t> m_SuspendRequestType;
    tZQEvent* m_pPCREvent;
    void (*m_pPCRFunc)(void*);
    void* m_pPCRData;

    static tLoadingManager* s_pManager;
};
