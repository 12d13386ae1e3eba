/*
 * Loads named requests on a background thread, or on the calling thread when there is none, and
 * delivers their callbacks from Update. A new request passes from LoadFileCustom to the waiting
 * queue, is taken by LoadingThread, loaded by LMLoadFile without the lock, and put on the
 * completed queue, which Update empties. The reference count ties these steps together: the cache
 * holds one reference, each caller one and each queue entry one, so a request cannot be destroyed
 * on its way. Methods that change the count or the lists expect the mutex to be held. Initialise
 * has to run before the first request, because it creates that mutex.
 */
#include "LoadingManager/LoadingManager.h"

#include "Platform/OS/OS.h"
#include "Platform/VI/VI.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "ZQSys/ZQSys.h"
#include "ZQThread/ZQThread.h"

#include <cstdio>
#include <cstring>

namespace
{
// The manager whose loading thread this is (null on every other thread).
thread_local tLoadingManager* t_pOwnManager = nullptr;

// Folds only the ASCII letters A to Z, whatever the locale. "Menu.AST" equals "menu.ast"; "menu"
// and "menu.ast" differ where the first one ends.
bool SameNameNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        char x = *a;
        char y = *b;
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
}

// Requests link through their own nodes into the cache's rings.
void LinkAtEnd(tLMFile* pFile, tLMFile* pHead)
{
    // The lists are rings, so the place before the head is the end. Adding there and taking from
    // the front gives oldest first.
    pFile->LinkNodeBefore(pHead);
}
} // namespace

tLoadingManager* tLoadingManager::s_pManager = nullptr;

// ---- Requests --------------------------------------------------------------------------------------------------

tLMFile::tLMFile(const char* pHeadName)
    : tZQTypedPrevNext<tLMFile>(nullptr, nullptr, true), m_pOwner(nullptr), m_LoadResult(LM_RESULT_NONE),
      m_pCBInfo(nullptr), m_RefCount(0), m_pAssetGroup(nullptr), m_pAssetGroup2(nullptr), m_pData(nullptr),
      m_DataBytes(0), m_bReleaseData(true), m_bInLMQueue(false), m_bDoNotCache(false), m_pCustomLoadCB(nullptr),
      m_pCustomLoadData(nullptr), m_Filename{}
{
    std::snprintf(m_Filename, sizeof m_Filename, "%s", pHeadName);
}

// The count starts at 1, which is the cache's own reference; the caller's is added by
// tLMFileCache::AddFile.
tLMFile::tLMFile(tLoadingManager* pOwner, const char* pFilename, tZQAssetGroup* pGroup, tZQAssetGroup* pGroup2,
                 tLMCustomLoadFn pLoadFn, void* pLoadData)
    : tZQTypedPrevNext<tLMFile>(nullptr, nullptr, false), m_pOwner(pOwner), m_LoadResult(LM_RESULT_NONE),
      m_pCBInfo(nullptr), m_RefCount(1), m_pAssetGroup(pGroup), m_pAssetGroup2(pGroup2), m_pData(nullptr),
      m_DataBytes(0), m_bReleaseData(true), m_bInLMQueue(false), m_bDoNotCache(false), m_pCustomLoadCB(pLoadFn),
      m_pCustomLoadData(pLoadData), m_Filename{}
{
    std::snprintf(m_Filename, sizeof m_Filename, "%s", pFilename);
}

tLMFile::~tLMFile()
{
    // A head is recognised by pointing to itself, which holds only while its list is empty. The
    // lists must therefore be emptied before the cache goes.
    if (GetPrev() == this) // a list head
        return;
    ZQASSERTF(m_RefCount == 0, ("6JX;Deleting tLMFile but reference count is not 0\nFilename: %s", m_Filename));
    ZQASSERTF(!m_bInLMQueue, ("7JX;Deleting tLMFile that is in a Loading Manager queue\nFilename: %s", m_Filename));
    // The flag starts true; a custom loader clears it to keep the ownership of the data it
    // returned.
    if (m_bReleaseData && m_pData != nullptr)
        tZODov::Release(m_pData);
    m_pData = nullptr;
    while (m_pCBInfo != nullptr)
    {
        tLMLoadReqCBInfo* pNext = m_pCBInfo->GetNext();
        delete m_pCBInfo;
        m_pCBInfo = pNext;
    }
    m_AssetBlock.SafeRelease();
}

int32_t tLMFile::GetReferenceCount() const
{
    return m_RefCount;
}

void tLMFile::SetDoNotCache()
{
    m_bDoNotCache = true;
}

bool tLMFile::IsPending() const
{
    const tLMFileResult result = GetLoadResult();
    // The result is stored after the data and the size, so a thread that sees one here can also
    // read those two.
    if (result == LM_RESULT_NONE)
        return true;
    return result == LM_RESULT_LOADED && !m_AssetBlock.AreAssetsAllValid();
}

bool tLMFile::IsReady() const
{
    return !IsPending() && GetLoadResult() == LM_RESULT_LOADED;
}

bool tLMFile::CompareFilename(const char* pName) const
{
    return SameNameNoCase(m_Filename, pName);
}

void tLMFile::DecRef()
{
    // LMDecRef may delete this request, so the manager needed for unlocking is read first.
    tLoadingManager* pManager = m_pOwner;
    pManager->LockMutex();
    LMDecRef();
    pManager->UnlockMutex();
}

void tLMFile::LMIncRef()
{
    ZQASSERT(m_pOwner->IsMutexHeld(), "6JX;Called from outside mutex");
    // A count of 1 means only the cache holds the request. The next reference moves it to the
    // referenced list, out of reach of ReleaseOldest.
    if (m_RefCount == 1)
    {
        UnLinkNodeFwd();
        LinkAtEnd(this, &m_pOwner->m_Cache.m_RefFiles);
    }
    ++m_RefCount;
}

void tLMFile::LMDecRef()
{
    ZQASSERT(m_pOwner->IsMutexHeld(), "6JX;Called from outside mutex");
    if (m_RefCount <= 0)
    {
        ZQASSERT(false, "5^JX;Calling DecRef but ref count already 0");
        return;
    }
    --m_RefCount;
    // Only the step from 2 to 1 matters: the last user or queue entry has let go and the cache
    // alone is left. From 3 to 2 nothing moves.
    if (m_RefCount != 1)
        return;
    if (m_bDoNotCache)
        DoRelease();
    else
    {
        // Linking at the end makes the request the newest of the unreferenced ones, so it is the
        // last to be released.
        UnLinkNodeFwd();
        LinkAtEnd(this, &m_pOwner->m_Cache.m_UnrefFiles);
    }
}

// Gives up the cache's reference, the last one, and deletes the object. Callers must not touch the
// request afterwards. The count is cleared first because the destructor asserts that it is 0.
void tLMFile::DoRelease()
{
    ZQASSERTF(m_RefCount == 1,
              ("5JX;tLMFile::DoRelease called but reference count is not 1\nFilename: %s", m_Filename));
    m_RefCount = 0;
    UnLinkNodeFwd();
    delete this;
}

void tLMFile::LMAddCallback(tLMLoadReqCBInfo* pInfo)
{
    // The first entry becomes the ring's head and later ones go before it, that is at the end, so
    // callbacks run in the order they were added.
    if (m_pCBInfo == nullptr)
    {
        pInfo->Init(nullptr, nullptr, true);
        m_pCBInfo = pInfo;
    }
    else
        pInfo->LinkNodeBefore(m_pCBInfo);
}

// Update takes the whole list under the lock and walks it without. A callback added meanwhile
// starts a new ring on the request and does not disturb that walk.
tLMLoadReqCBInfo* tLMFile::LMRemoveCallbackList()
{
    tLMLoadReqCBInfo* pFirst = m_pCBInfo;
    m_pCBInfo = nullptr;
    if (pFirst != nullptr)
    {
        // Open the ring so that the walk ends.
        tLMLoadReqCBInfo* pLast = pFirst->GetPrev();
        pLast->SetNext(nullptr);
        pFirst->SetPrev(nullptr);
    }
    return pFirst;
}

// Runs without the mutex, on the loading thread or on the caller's. The caller of this method must
// hold a reference, as nothing else keeps the request alive meanwhile. The result is stored last
// in each branch, since storing it is what ends the pending state for other threads.
void tLMFile::LMLoadFile()
{
    ZQDebug_Printf("LM %s Load\n", m_Filename);
    const OSTime start = OSGetTime();
    if (m_pCustomLoadCB != nullptr)
    {
        tLMCustomLoadParams params{m_pCustomLoadData, m_Filename,  m_pAssetGroup, &m_AssetBlock,
                                   m_pData,           m_DataBytes, m_bReleaseData};
        // The loader works on a copy of the fields, and its changes count only once copied back.
        // It must return something other than LM_RESULT_NONE: that value leaves the request
        // pending, and Update does not pass a pending request at the front of its queue.
        const tLMFileResult result = m_pCustomLoadCB(params);
        m_pData = params.m_pData;
        m_DataBytes = params.m_DataBytes;
        m_bReleaseData = params.m_bReleaseData;
        m_LoadResult.store(result);
    }
    else
    {
        const char* pExtension = std::strrchr(m_Filename, '.');
        // The extension picks the kind of load: "table.bin" is read into memory as it is, while
        // "menu.ast" and the bare name "menu" go to the asset pool.
        if (pExtension != nullptr && !SameNameNoCase(pExtension, ".ast"))
        {
            void* pData = nullptr;
            const long length = ZQFile_ReadAll(m_Filename, tZODov::NORMAL, &pData, 0);
            // An empty file counts as missing: a length of 0 takes the other branch, where a
            // buffer that was handed out all the same is released.
            if (length >= 1)
            {
                m_pData = static_cast<unsigned char*>(pData);
                m_DataBytes = static_cast<int32_t>(length);
                m_LoadResult.store(LM_RESULT_LOADED);
            }
            else
            {
                if (pData != nullptr)
                    tZODov::Release(pData);
                m_LoadResult.store(LM_RESULT_NO_FILE);
            }
        }
        else
        {
            // The asset pool takes its groups from settings rather than from arguments of Load, so
            // they are set around the call and the earlier ones remembered.
            tZQAssetGroup* pSavedGroup = tZQAssetPool::GetCurrentGroup();
            tZQAssetGroup* pSavedSecond = tZQAssetPool::GetSecondarySearchGroup();
            if (m_pAssetGroup != nullptr)
                tZQAssetPool::SetGroup(m_pAssetGroup);
            if (m_pAssetGroup2 != nullptr)
                tZQAssetPool::SetSecondarySearchGroup(m_pAssetGroup2);
            const bool bLoaded = tZQAssetPool::Load(m_Filename, &m_AssetBlock, true);
            if (pSavedGroup != nullptr)
                tZQAssetPool::SetGroup(pSavedGroup);
            if (m_pAssetGroup2 != nullptr)
                tZQAssetPool::SetSecondarySearchGroup(pSavedSecond);
            m_LoadResult.store(bLoaded ? LM_RESULT_LOADED : LM_RESULT_NO_FILE);
        }
    }
    ZQDebug_Printf("LM %s End\n", m_Filename);
    ZQDebug_Printf("Time to load\t%s\t%u\r\n", m_Filename,
                   static_cast<unsigned>(OSTicksToMilliseconds(OSGetTime() - start)));
}

// ---- The file cache --------------------------------------------------------------------------------------------

tLMFileCache::tLMFileCache() : m_RefFiles("List head node"), m_UnrefFiles("List head node") {}

// Looks through the referenced list first, then the unreferenced one. A cancelled request is
// passed over, so asking for its name again creates a new one. The result carries no reference of
// its own; the caller adds one before it unlocks.
tLMFile* tLMFileCache::Find(const char* pName)
{
    for (tLMFile* pHead : {&m_RefFiles, &m_UnrefFiles})
        for (tLMFile* p = pHead->GetNext(); p != pHead; p = p->GetNext())
            if (p->GetLoadResult() != LM_RESULT_CANCELLED && p->CompareFilename(pName))
                return p;
    return nullptr;
}

void tLMFileCache::AddFile(tLMFile* pFile)
{
    ZQASSERT(pFile->m_RefCount == 1, "6JX;tLMFileCache::AddFile assumes file passed to it will have ref count of 1");
    // LMIncRef unlinks the request when the count leaves 1, so it has to be in a list already. It
    // enters the unreferenced list and moves at once to the other, with a count of 2: cache and
    // caller.
    LinkAtEnd(pFile, &m_UnrefFiles);
    pFile->LMIncRef();
}

void tLMFileCache::FileHasRefs(tLMFile* pFile)
{
    pFile->UnLinkNodeFwd();
    LinkAtEnd(pFile, &m_RefFiles);
}

void tLMFileCache::FileHasNoRefs(tLMFile* pFile)
{
    pFile->UnLinkNodeFwd();
    LinkAtEnd(pFile, &m_UnrefFiles);
}

bool tLMFileCache::ReleaseOldest()
{
    tLMFile* pOldest = m_UnrefFiles.GetNext();
    // In a ring, a head whose next node is itself has no entries.
    if (pOldest == &m_UnrefFiles)
        return false;
    pOldest->DoRelease();
    return true;
}

bool tLMFileCache::ReleaseFiles(long DesiredFreeMem, long, long)
{
    while (tZODov::AmountFree(tZODov::NORMAL, false) < DesiredFreeMem)
        if (!ReleaseOldest())
            return false;
    return true;
}

// Queued requests survive this, because their queue entry holds a reference and keeps them in the
// other list.
void tLMFileCache::ReleaseAllUnreferenced()
{
    while (ReleaseOldest())
    {
    }
}

bool tLMFileCache::IsEmpty() const
{
    return m_RefFiles.GetNext() == &m_RefFiles && m_UnrefFiles.GetNext() == &m_UnrefFiles;
}

// ---- The manager -----------------------------------------------------------------------------------------------

tLoadingManager::tLoadingManager()
    : m_bEnableAsyncLoad(false), m_bInitialised(false), m_pCurrentReq(nullptr), m_pMutex(nullptr),
      m_bDebugIsMutexLocked(false), m_pThread(nullptr), m_pEvent(nullptr), m_LoadingThreadID(0),
      m_bThreadRunning(false), m_bExitThread(false), m_bSuspendLoading(false), m_bSuspendedLoading(false),
      m_SuspendRequestType(SUSPEND_ANY), m_pPCREvent(nullptr), m_pPCRFunc(nullptr), m_pPCRData(nullptr)
{
}

tLoadingManager::~tLoadingManager()
{
    // The program's manager lives as long as the program; others end their thread here.
    if (m_pThread != nullptr)
    {
        // The flag is set before the signal, so that the woken thread finds it and leaves its loop
        // instead of waiting again.
        m_bExitThread.store(true);
        m_pEvent->Signal();
        m_pThread->Release();
        m_pThread = nullptr;
    }
    if (m_pMutex == nullptr)
        return;
    LockMutex();
    for (std::deque<tLMFile*>* pQueue : {&m_FileReqQueue, &m_FileReqComplete})
    {
        while (!pQueue->empty())
        {
            tLMFile* pFile = pQueue->front();
            pQueue->pop_front();
            // Dropping the queue's reference moves a request without users to the unreferenced
            // list, which is emptied next. One that a user still holds stays behind and trips the
            // assertion below.
            SetFileRefByLM(pFile, false);
        }
    }
    m_Cache.ReleaseAllUnreferenced();
    UnlockMutex();
    ZQASSERT(m_Cache.IsEmpty(), "6JX;Loading manager destroyed while requests are still referenced");
    delete m_pPCREvent;
    delete m_pEvent;
    delete m_pMutex;
}

void tLoadingManager::Init()
{
    ZQASSERT(s_pManager == nullptr, "6^JX;Init already called");
    if (s_pManager == nullptr)
        s_pManager = new tLoadingManager;
}

void tLoadingManager::Initialise(bool bEnableAsync)
{
    ZQASSERT(!m_bInitialised, "6^JX;Initialise already called");
    if (m_bInitialised)
        return;
    m_bInitialised = true;
    m_bEnableAsyncLoad = bEnableAsync;
    // The mutex and the events must exist before the thread is created, since it uses them at
    // once. Several methods also take a null mutex as the sign that this call has not happened
    // yet.
    m_pMutex = new tZQMutex("tLoadingManager");
    m_pEvent = new tZQEvent("tLoadingManagerWakeUp");
    m_pPCREvent = new tZQEvent("PCR Event");
    m_bThreadRunning.store(false);
    m_bExitThread.store(false);
    if (!bEnableAsync)
        return;
    m_pThread = tZQThread::Create(LoadingThreadFn, this, 0x10000, "Background loading");
    if (m_pThread == nullptr)
    {
        // Without a thread every request loads on its caller's thread.
        m_bEnableAsyncLoad = false;
        return;
    }
    m_pThread->SetPriority(tZQThread::PRIORITY_LOWEST);
    if (this == s_pManager)
        MSSys_ProtectStack(m_pThread->GetOSThread(), 1, "Loading Manager");
}

bool tLoadingManager::IsLoadingThread() const
{
    // The thread-local pointer is set by LoadingThread itself, so the test needs no lock and tells
    // several managers apart.
    return t_pOwnManager == this;
}

bool tLoadingManager::InQueue(const std::deque<tLMFile*>& rQueue, const tLMFile* pFile)
{
    for (const tLMFile* p : rQueue)
        if (p == pFile)
            return true;
    return false;
}

bool tLoadingManager::DoLockMutex(bool bForce)
{
    // Waits only when forced; otherwise a busy mutex gives false at once and the flag stays as it
    // is.
    if (!m_pMutex->Lock(bForce ? tZQMutex::WAIT_INFINITE : tZQMutex::WAIT_NONE))
        return false;
    ZQASSERT(!m_bDebugIsMutexLocked.load(), "LM mutex issue");
    m_bDebugIsMutexLocked.store(true);
    return true;
}

void tLoadingManager::DoUnlockMutex()
{
    ZQASSERT(m_bDebugIsMutexLocked.load(), "LM mutex issue");
    // Cleared while the mutex is still held, or the next thread to lock could find the flag still
    // set and trip its assertion.
    m_bDebugIsMutexLocked.store(false);
    m_pMutex->Unlock();
}

void tLoadingManager::LockMutex()
{
    DoLockMutex(true);
}

bool tLoadingManager::TryLockMutex()
{
    return DoLockMutex(false);
}

void tLoadingManager::UnlockMutex()
{
    DoUnlockMutex();
}

void tLoadingManager::SetFileRefByLM(tLMFile* pFile, bool bIsRef)
{
    // The flag goes first: dropping the reference can delete the request, and its destructor
    // asserts that the flag is clear.
    pFile->DebugSetIsInLMQueue(bIsRef);
    if (bIsRef)
        pFile->LMIncRef();
    else
        pFile->LMDecRef();
}

tLMLoadReqCBInfo* tLoadingManager::NewCBInfo()
{
    return new tLMLoadReqCBInfo;
}

void tLoadingManager::RemoveCBInfo(tLMLoadReqCBInfo* pInfo)
{
    delete pInfo;
}

void tLoadingManager::CallFileResultCB(tLMFile* pFile, tLMLoadReqCBInfo* pInfo)
{
    ZQASSERT(!m_bDebugIsMutexLocked.load(), "6JX;Called from inside mutex");
    if (pInfo->m_pCallback != nullptr)
        pInfo->m_pCallback(pFile->GetLoadResult(), pFile, pInfo->m_pUserData);
}

tLMFile* tLoadingManager::LoadFile(const char* pFilename, tZQAssetGroup* pAssetGroup, tZQAssetGroup* pAssetGroup2,
                                   tLMResultFn pCallback, void* pUserData)
{
    return LoadFileCustom(pFilename, pAssetGroup, pAssetGroup2, nullptr, nullptr, pCallback, pUserData);
}

// Must not be called with the mutex held. A new background request has a count of 3 on return if
// it still waits: cache, caller and queue. Update takes it to 2, and the caller's DecRef to 1,
// where it stays cached. A caller may also let go first; the queue's reference then keeps the
// request until Update is done with it.
tLMFile* tLoadingManager::LoadFileCustom(const char* pFilename, tZQAssetGroup* pAssetGroup, tZQAssetGroup* pAssetGroup2,
                                         tLMCustomLoadFn pLoadFn, void* pLoadFnData, tLMResultFn pCallback,
                                         void* pUserData)
{
    if (pFilename == nullptr)
        return nullptr;
    const bool bLoaderThread = IsLoadingThread();
    LockMutex();
    tLMFile* pFile = m_Cache.Find(pFilename);
    const bool bNew = pFile == nullptr;
    if (!bNew)
    {
        // The reference is taken under the same lock as the search, so the request cannot be
        // released in between. Its groups, loader and loader data stay those of the first call.
        pFile->LMIncRef();
        ZQASSERTF(pFile->m_pAssetGroup == pAssetGroup,
                  ("6JX;Repeat file load request has different asset group.\nThe new asset group will be "
                   "ignored.\nFile: %s",
                   pFilename));
        ZQASSERTF(pFile->m_pCustomLoadCB == pLoadFn,
                  ("6JX;Repeat file load request has different custom loading callback.\nThe new callback will be "
                   "ignored.\nFile: %s",
                   pFilename));
    }
    else
    {
        // A cut name would be another request's name: it is refused.
        if (std::strlen(pFilename) >= static_cast<size_t>(tLMFile::FILENAME_SIZE))
        {
            // Names of up to 127 characters fit beside the terminator. The lock is released first,
            // so that the assertion does not report while holding it.
            UnlockMutex();
            ZQASSERTF(false, ("5JX;tLMFile filename buffer too small (%s)", pFilename));
            return nullptr;
        }
        pFile = new tLMFile(this, pFilename, pAssetGroup, pAssetGroup2, pLoadFn, pLoadFnData);
        m_Cache.AddFile(pFile);
    }

    if (pCallback != nullptr)
    {
        tLMLoadReqCBInfo* pInfo = NewCBInfo();
        pInfo->m_pCallback = pCallback;
        pInfo->m_pUserData = pUserData;
        // The callback is attached before the request is queued below, so the load cannot finish
        // without it.
        pFile->LMAddCallback(pInfo);
        if (!bNew)
        {
            if (pFile->IsPending())
            {
                ZQASSERT(pFile == m_pCurrentReq || InQueue(m_FileReqQueue, pFile) || InQueue(m_FileReqComplete, pFile),
                         "6JX;Pending LM file isn't on expected queue");
            }
            else if (!InQueue(m_FileReqComplete, pFile))
            {
                // A finished request that Update has already handed over goes back on the
                // completed queue, just to have the new callback called. Without a callback
                // nothing is queued, and the caller can use the result at once.
                m_FileReqComplete.push_back(pFile);
                SetFileRefByLM(pFile, true);
            }
        }
    }

    if (bNew)
    {
        // The loading thread must not queue a request for itself: a loader that waited for the
        // result would block the only thread able to produce it.
        if (m_bEnableAsyncLoad && !bLoaderThread)
        {
            m_FileReqQueue.push_back(pFile);
            SetFileRefByLM(pFile, true);
            m_pEvent->Signal();
        }
        else
        {
            // Loaded at once on this thread; the callbacks still wait for Update.
            pFile->LMIncRef(); // held across the unlocked load
            UnlockMutex();
            pFile->LMLoadFile();
            LockMutex();
            // The queue takes its reference before the temporary one is dropped, so the count
            // never falls to the cache's own in between.
            m_FileReqComplete.push_back(pFile);
            SetFileRefByLM(pFile, true);
            pFile->LMDecRef();
            m_pEvent->Signal();
        }
    }
    UnlockMutex();
    // Called after unlocking, because the wait takes the mutex itself to look at the queues.
    WaitForQueuedLoads();
    return pFile;
}

void tLoadingManager::Update()
{
    WaitForQueuedLoads();
    if (m_pPCRFunc != nullptr)
    {
        void (*pFunc)(void*) = m_pPCRFunc;
        m_pPCRFunc = nullptr;
        pFunc(m_pPCRData);
        m_pPCREvent->Signal();
    }
    if (m_pMutex == nullptr)
        return;
    for (;;)
    {
        LockMutex();
        // Stops at the first request that is still pending, even if later ones are ready; this
        // keeps the callbacks in completion order. A loaded asset file holds up the queue until
        // its assets are valid.
        if (m_FileReqComplete.empty() || m_FileReqComplete.front()->IsPending())
        {
            UnlockMutex();
            return;
        }
        tLMFile* pFile = m_FileReqComplete.front();
        m_FileReqComplete.pop_front();
        tLMLoadReqCBInfo* pInfo = pFile->LMRemoveCallbackList();
        // Callbacks run unlocked, so they may load or drop requests. One that asks again for a
        // finished request puts it back on the queue, and this same loop then serves it.
        UnlockMutex();
        while (pInfo != nullptr)
        {
            // The next entry is read and cut loose first, because this one is deleted after its
            // callback.
            tLMLoadReqCBInfo* pNext = pInfo->GetNext();
            pInfo->SetNext(nullptr);
            if (pNext != nullptr)
                pNext->SetPrev(nullptr);
            CallFileResultCB(pFile, pInfo);
            RemoveCBInfo(pInfo);
            pInfo = pNext;
        }
        LockMutex();
        // The queue's reference lasted through the callbacks, so the request stayed valid even if
        // one of them dropped its user's. This may now delete it.
        SetFileRefByLM(pFile, false);
        UnlockMutex();
    }
}

bool tLoadingManager::AreFileLoadsPending() const
{
    tLoadingManager* pThis = const_cast<tLoadingManager*>(this);
    if (m_pMutex == nullptr)
        return false;
    pThis->LockMutex();
    // LoadingThread changes the queue and the current request under one lock, so a request on its
    // way between them is not overlooked. Completed requests do not count: false does not mean
    // that their callbacks have run.
    const bool bPending = m_pCurrentReq != nullptr || !m_FileReqQueue.empty();
    pThis->UnlockMutex();
    return bPending;
}

void tLoadingManager::FileCacheFlush()
{
    if (m_pMutex == nullptr)
        return;
    LockMutex();
    m_Cache.ReleaseAllUnreferenced();
    UnlockMutex();
}

// Releases one request at a time and measures the heap again. With 900 bytes free and 1000 wanted,
// releases of 60 and 50 bytes give 960, then 1010, and the result is true. False means that the
// mutex was busy or nothing unreferenced was left; requests already released stay released.
bool tLoadingManager::FileCacheReleaseFiles(long DesiredFreeMem, long DesiredContiguousBlock, long DesiredFreeVideoMem)
{
    if (m_pMutex == nullptr)
        return false;
    for (;;)
    {
        if (tZODov::AmountFree(tZODov::NORMAL, false) >= DesiredFreeMem)
            return true;
        // Never waits: the once-a-frame call must not stall behind the loading thread.
        if (!TryLockMutex())
            return false;
        const bool bReleased = m_Cache.ReleaseOldest();
        UnlockMutex();
        if (!bReleased)
            return false;
    }
    (void)DesiredContiguousBlock;
    (void)DesiredFreeVideoMem;
}

void tLoadingManager::SuspendLoading(bool bSuspend, tSuspendRequestType Type)
{
    // Suspensions do not nest: a repeated one changes nothing, not even the type, and a single
    // resume ends it.
    if (bSuspend == m_bSuspendLoading.load())
        return;
    // The type is stored before the flag, so the loading thread never sees a new suspension with
    // the type of an earlier one.
    m_SuspendRequestType.store(Type);
    m_bSuspendLoading.store(bSuspend);
    if (!bSuspend)
        WaitForQueuedLoads();
}

void tLoadingManager::WaitForQueuedLoads() const
{
    // The loading thread must not wait here: during a load it is itself the current request's
    // worker and would wait for its own end.
    if (!m_bEnableAsyncLoad || m_pThread == nullptr || IsLoadingThread() || !VIHost_GetWaitForWorkers())
        return;
    // A suspension ends the wait, since the stopped thread would not empty the queue. The mutex is
    // held only inside the query, so the loading thread can take it between two looks.
    while (!m_bSuspendLoading.load() && AreFileLoadsPending())
    {
        // A load that reports a fault hands the report to this thread and waits for its answer, which a frame swap
        // would give: it is answered here instead, or the two threads would wait for each other.
        MSDebug_MainThreadAssertionFn(nullptr, nullptr);
        tZQThread::Sleep(1);
    }
}

void tLoadingManager::LoadingSuspendedCheck(tSuspendCheckLocation Location)
{
    // The pointer is null on every thread but a loading thread, so readers can call this from
    // anywhere without being stopped.
    if (t_pOwnManager != nullptr)
        t_pOwnManager->DoLoadingSuspendedCheck(Location);
}

void tLoadingManager::DoLoadingSuspendedCheck(tSuspendCheckLocation Location)
{
    auto mustStop = [this, Location]
    {
        if (!m_bSuspendLoading.load())
            return false;
        // SUSPEND_ANY stops at each location. With SUSPEND_OUTSIDE_ASSET_LOAD a check at
        // SUSPEND_CHECK_OTHER passes and the thread runs on to the end of the asset or file.
        if (m_SuspendRequestType.load() == SUSPEND_ANY)
            return true;
        return Location == SUSPEND_CHECK_AFTER_ASSET || Location == SUSPEND_CHECK_AFTER_LMFILE;
    };
    if (!mustStop())
        return;
    m_bSuspendedLoading.store(true);
    // The exit flag ends the wait too; otherwise a manager destroyed during a suspension would
    // leave its thread here.
    while (m_bSuspendLoading.load() && !m_bExitThread.load())
        tZQThread::Sleep(10);
    m_bSuspendedLoading.store(false);
}

void tLoadingManager::LoadingThreadFn(void* pData)
{
    static_cast<tLoadingManager*>(pData)->LoadingThread();
}

void tLoadingManager::LoadingThread()
{
    // Set before any load, as the suspension checks and IsLoadingThread rely on it.
    t_pOwnManager = this;
    m_LoadingThreadID.store(tZQThread::GetCurrentThreadID());
    m_bThreadRunning.store(true);
    bool bWaited = false;
    while (!m_bExitThread.load())
    {
        LockMutex();
        if (m_FileReqQueue.empty())
        {
            UnlockMutex();
            // Idle counts as suspended for IsLoadingSuspended, since the thread touches no request
            // while it waits.
            m_bSuspendedLoading.store(true);
            m_pEvent->WaitOnSignal();
            bWaited = true;
            m_bSuspendedLoading.store(false);
            continue;
        }
        tLMFile* pFile = m_FileReqQueue.front();
        m_FileReqQueue.pop_front();
        m_pCurrentReq = pFile;
        // Reset under the lock that LoadFileCustom holds while it queues and signals. A request
        // queued earlier is found by the next pass without waiting, and a later one signals again,
        // so no wake-up is lost.
        m_pEvent->Reset();
        UnlockMutex();
        // The request is already the current one here, so it counts as pending throughout a
        // suspension. If the manager is being destroyed, the check returns and this request is
        // still loaded before the loop ends.
        DoLoadingSuspendedCheck(SUSPEND_CHECK_AFTER_LMFILE);
        pFile->LMLoadFile();
        LockMutex();
        // Cleared under the same lock that adds the request to the completed queue, so others see
        // it in one place or the other.
        m_pCurrentReq = nullptr;
        m_FileReqComplete.push_back(pFile); // the queue's reference moves with it
        UnlockMutex();
    }
    // The event's worker lock is taken by the first wait and kept; it goes with the thread.
    if (bWaited)
        m_pEvent->GetMutex().Unlock();
    m_bThreadRunning.store(false);
    t_pOwnManager = nullptr;
}
