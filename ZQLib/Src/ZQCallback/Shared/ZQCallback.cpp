/*
 * Keeps named lists of function and context pairs and calls a list's entries in order until one
 * returns non-zero. A list joins one static chain when constructed and leaves it when destroyed. A
 * single mutex covers changes to the lists and the steps of a walk, but it is given up while a
 * callback runs. CallFns therefore hangs a walk record on its list, and Unlink moves that record
 * past an entry it frees.
 */
#include "ZQCallback/ZQCallback.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQThread/ZQThread.h"

namespace
{
// One recursive mutex guards every list and the chain of lists. It is released around each callback.
class tCallbackLock
{
  public:
    tCallbackLock() { Acquire(); }
    ~tCallbackLock() { Release(); }
    tCallbackLock(const tCallbackLock&) = delete;
    tCallbackLock& operator=(const tCallbackLock&) = delete;

    static void Acquire()
    {
        Mutex()->Lock(tZQMutex::WAIT_INFINITE);
        // The count changes only while the mutex is held, after Lock here and before Unlock in
        // Release, so it needs no protection of its own.
        ++m_Count;
    }

    static void Release()
    {
        ZQASSERTL(m_Count > 0, ASSERT_FATAL, "Lock/Unlock mismatch");
        if (m_Count <= 0)
            return;
        --m_Count;
        Mutex()->Unlock();
    }

  private:
    // The mutex is not deleted, so the global lists' destructors can still lock it at program
    // exit.
    static tZQMutex* Mutex()
    {
        // Made on first use, whichever static construction gets here first. Plain new: the programs route it to
        // the engine heap with the default claim flags.
        static tZQMutex* s_pMutex = new tZQMutex("CallbackMutex");
        return s_pMutex;
    }

    static long m_Count;
};

// A constant initialiser: the count is already zero when a list in another source file is
// constructed before this file's statics.
long tCallbackLock::m_Count = 0;

// Checked only in ZQ_DEVTOOLS builds: 255 entries pass, 256 raise the assertion. AddFn itself sets
// no limit.
constexpr long kMaxCalledEntries = 256;
} // namespace

// A CallFns in progress: the entry it will call next. Removals move it on when they take that entry away, so a
// walk never reaches a freed entry, whichever entry a callback (or another thread) removes.
struct tZQCallBack::tWalk
{
    // Null when the entry being called is the last one.
    tZQCallBackFn* m_pNextNode;
    // Links the walks running on the same list, whether nested inside a callback or on other
    // threads.
    tWalk* m_pNextWalk;
};

tZQCallBack* tZQCallBack::s_pFirstCallBack = nullptr;

// The name pointer is kept, not copied, so the string must outlive the list.
tZQCallBack::tZQCallBack(const char* name)
    : m_pFirstNode(nullptr), m_pNext(nullptr), m_bCalling(false), m_pName(name ? name : "unknown"), m_pWalks(nullptr)
{
    tCallbackLock lock;
    m_pNext = s_pFirstCallBack;
    s_pFirstCallBack = this;
}

tZQCallBack::~tZQCallBack()
{
    // Runs before the lock below is taken, as it locks for itself. No CallFns may be in progress
    // on this list by now, since it goes back to m_pWalks after its callback returns.
    RemoveAllFns();
    tCallbackLock lock;
    for (tZQCallBack** ppList = &s_pFirstCallBack; *ppList; ppList = &(*ppList)->m_pNext)
    {
        if (*ppList == this)
        {
            *ppList = m_pNext;
            break;
        }
    }
}

// Duplicates are not looked for: a pair added twice is called twice and needs two RemoveFn calls.
// An entry added during a walk goes in at the head, behind the walk, so it is first called by the
// next CallFns.
bool tZQCallBack::AddFn(tFn fn, void* userData)
{
    tCallbackLock lock;
    tZQCallBackFn* pNode = ZQNEW(tZODov::NORMAL) tZQCallBackFn;
    if (!pNode)
        return false;
    pNode->m_pFn = fn;
    pNode->m_pUserData = userData;
    pNode->m_pNext = m_pFirstNode;
    m_pFirstNode = pNode;
    return true;
}

// The caller holds the lock, and pPrev must be the entry directly before pNode, or null when pNode
// is the head.
void tZQCallBack::Unlink(tZQCallBackFn* pNode, tZQCallBackFn* pPrev)
{
    if (pPrev)
        pPrev->m_pNext = pNode->m_pNext;
    else
        m_pFirstNode = pNode->m_pNext;
    // Has to happen before the delete. With A, B, C listed and A being called, the walk waits at
    // B; removing B moves it to C, and removing C as well moves it to null, which ends the walk.
    for (tWalk* pWalk = m_pWalks; pWalk; pWalk = pWalk->m_pNextWalk)
        if (pWalk->m_pNextNode == pNode)
            pWalk->m_pNextNode = pNode->m_pNext;
    delete pNode;
}

// A call that CallFns has already copied out on another thread can still run after this returns,
// so the context must stay valid until then.
void tZQCallBack::RemoveFn(tFn fn, void* userData)
{
    tCallbackLock lock;
    tZQCallBackFn* pPrev = nullptr;
    for (tZQCallBackFn* pNode = m_pFirstNode; pNode; pPrev = pNode, pNode = pNode->m_pNext)
    {
        if (pNode->m_pFn == fn && pNode->m_pUserData == userData)
        {
            Unlink(pNode, pPrev);
            // The loop cannot go on from here, because pNode has been freed.
            return;
        }
    }
}

void tZQCallBack::RemoveAllFns()
{
    tCallbackLock lock;
    // Taking entries from the head carries a waiting walk along entry by entry until it reaches
    // null, so the CallFns in progress stops after its current callback.
    while (m_pFirstNode)
        Unlink(m_pFirstNode, nullptr);
}

long tZQCallBack::CallFns(void* data)
{
    tCallbackLock::Acquire();
    m_bCalling = true;

#if ZQ_DEVTOOLS
    long numFunc = 0;
    for (tZQCallBackFn* pNode = m_pFirstNode; pNode; pNode = pNode->m_pNext)
    {
        ZQASSERTL(pNode != nullptr && pNode->m_pFn != nullptr, ASSERT_CONDITION, "pNode!=NULL&&pNode->m_pFn!=NULL");
        ++numFunc;
    }
    ZQASSERTL(numFunc < kMaxCalledEntries, ASSERT_FATAL, "NumFunc<256");
#endif

    tWalk walk = {nullptr, m_pWalks};
    m_pWalks = &walk;
    long result = 0;
    for (tZQCallBackFn* pNode = m_pFirstNode; pNode; pNode = walk.m_pNextNode)
    {
        // Set while the lock is still held, so a removal made during the callback finds the walk
        // and can correct it.
        walk.m_pNextNode = pNode->m_pNext;
        // Copy the entry: once the lock is released it may be removed before or during the call.
        tZQCallBackFn entry = *pNode;
        // A callback that calls another list takes the count from 0 to 1 again, so that inner
        // CallFns also frees the mutex fully around its own callbacks.
        tCallbackLock::Release();
        result = entry.CallFn(data);
        tCallbackLock::Acquire();
        // Both ways out of the loop arrive below with the lock held.
        if (result != 0)
            break;
    }

    // The record is searched for rather than popped: another thread may have put its own walk in
    // front of this one. It lives on this stack frame, so it must be off the list before the
    // return.
    for (tWalk** ppWalk = &m_pWalks; *ppWalk; ppWalk = &(*ppWalk)->m_pNextWalk)
    {
        if (*ppWalk == &walk)
        {
            *ppWalk = walk.m_pNextWalk;
            break;
        }
    }
    m_bCalling = m_pWalks != nullptr; // another thread may still be calling this list
    tCallbackLock::Release();
    return result;
}

// Constructed in this order when the program's statics are constructed.
tZQCallBack g_ZQCB_Shutdown("Shutdown");
tZQCallBack g_ZQCB_VSync("VSync");
tZQCallBack g_ZQCB_FrameSwap("FrameSwap");
tZQCallBack g_ZQCB_Focus("Focus");
tZQCallBack g_ZQCB_ModeChange("ModeChange");
tZQCallBack g_ZQCB_LostDevice("LostDevice");
tZQCallBack g_ZQCB_AssertClose("AssertClose");
tZQCallBack g_ZQCB_MenuLibFrame("MenuLibFrame");
tZQCallBack g_ZQCB_PreDeleteVolatileHeap("PreDeleteVolatileHeap");
tZQCallBack g_ZQCB_PauseMusic("PauseMusic");
tZQCallBack g_ZQCB_UsersPadRemoved("UsersPadRemoved");
tZQCallBack g_ZQCB_UsersPadInserted("UsersPadInserted");
tZQCallBack g_ZQCB_PostZQReg("PostZQReg");
tZQCallBack g_ZQCB_MemoryCardRemoved("MemoryCardRemoved");
tZQCallBack g_ZQCB_MemoryCardInserted("MemoryCardInserted");
tZQCallBack g_ZQCB_SoundLoadingProgress("SoundLoadingProgress");
tZQCallBack g_ZQCB_FileReadProgress("FileReadProgress");
tZQCallBack g_ZQCB_EnterSleepMode("EnterSleepMode");
tZQCallBack g_ZQCB_ReturnedFromSleepMode("ReturnedFromSleepMode");
tZQCallBack g_ZQCB_NetworkCableRemoved("NetworkCableRemoved");
tZQCallBack g_ZQCB_NetworkConnectionLost("NetworkConnectionLost");
tZQCallBack g_ZQCB_LowBattery("LowBattery");
tZQCallBack g_ZQCB_HighBattery("HighBattery");
tZQCallBack g_ZQCB_InputDeviceConnected("InputDeviceConnected");
tZQCallBack g_ZQCB_StorageDeviceChanged("StorageDeviceChanged");
tZQCallBack g_ZQCB_SystemMenuOpen("SystemMenuOpen");
tZQCallBack g_ZQCB_SystemMenuClose("SystemMenuClose");
tZQCallBack g_ZQCB_DLCMounted("DLCMounted");
tZQCallBack g_ZQCB_IncomingConnection("IncomingConnection");
tZQCallBack g_ZQCB_DisconnectedConnection("DisconnectedConnection");
tZQCallBack g_ZQCB_LiveInitialise("LiveInitialise");
tZQCallBack g_ZQCB_AvatarChanged("AvatarChanged");
tZQCallBack g_ZQCB_UserSignInChange("UserSignInChange");
tZQCallBack g_ZQCB_GamerSignIn("GamerSignIn");
tZQCallBack g_ZQCB_GamerSignOut("GamerSignOut");
tZQCallBack g_ZQCB_ConnectionChanged("ConnectionChanged");
tZQCallBack g_ZQCB_SignInUIDisplayed("SignInUIDisplayed");
tZQCallBack g_ZQCB_GamerJoiningSession("GamerJoiningSession");
tZQCallBack g_ZQCB_GamerJoinedSession("GamerJoinedSession");
tZQCallBack g_ZQCB_GamerLeftSession("GamerLeftSession");
tZQCallBack g_ZQCB_SessionStarting("SessionStarting");
tZQCallBack g_ZQCB_SessionEnded("SessionEnded");
tZQCallBack g_ZQCB_GamerStateChanged("GamerStateChanged");
tZQCallBack g_ZQCB_GameInvitationPending("GameInvitationPending");
tZQCallBack g_ZQCB_GameInvitationAccepted("GameInvitationAccepted");
tZQCallBack g_ZQCB_GameInvitationReceived("GameInvitationReceived");
tZQCallBack g_ZQCB_UserProfileSettingsChanged("UserProfileSettingsChanged");
tZQCallBack g_ZQCB_ContentInstalled("ContentInstalled");
tZQCallBack g_ZQCB_FriendAddedToProfile("FriendAddedToProfile");
tZQCallBack g_ZQCB_FriendRemovedFromProfile("FriendRemovedFromProfile");
tZQCallBack g_ZQCB_MutedListChanged("MutedListChanged");
tZQCallBack g_ZQCB_VoiceChatChanged("VoiceChatChanged");
tZQCallBack g_ZQCB_QOSReceived("QOSReceived");
tZQCallBack g_ZQCB_LobbySearchResultsChanged("LobbySearchResultsChanged");
tZQCallBack g_ZQCB_MountExtendedFileSystems("MountExtendedFileSystems");
tZQCallBack g_ZQCB_PostVramInit("PostVramInit");
// Last constructed in this file, so it stands before the others defined here in the chain and is
// destroyed first.
tZQCallBack g_ZQCB_ScreenReady("ScreenReady");
