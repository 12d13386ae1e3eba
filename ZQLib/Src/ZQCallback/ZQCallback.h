// Named lists of callbacks the engine calls at one kind of event (frame swap, shutdown, assertion close, ...).
// Any module adds its function to a list; the module that owns the event calls the whole list.
#pragma once

class tZQCallBack
{
  public:
    using tFn = long (*)(void* data, void* userData);

    class tZQCallBackFn
    {
      public:
        // m_pFn(data, m_pUserData); 0 when there is no function.
        long CallFn(void* data) { return m_pFn ? m_pFn(data, m_pUserData) : 0; }

        tZQCallBackFn* m_pNext;
        void* m_pUserData;
        tFn m_pFn;
    };

    // An empty list named `name` ("unknown" for null), linked at the head of the chain of all lists.
    explicit tZQCallBack(const char* name);
    // Removes every entry, then leaves the chain.
    ~tZQCallBack();
    tZQCallBack(const tZQCallBack&) = delete;
    tZQCallBack& operator=(const tZQCallBack&) = delete;

    // Adds fn at the head of the list (the last added is called first); false when the entry cannot be claimed.
    bool AddFn(tFn fn, void* userData);
    // Removes the first entry whose function and context both match; nothing when none does.
    void RemoveFn(tFn fn, void* userData);
    void RemoveAllFns();
    // Calls the entries in order, stopping at the first non-zero result, which it returns; 0 when all returned 0.
    // The lock is released around each call, so a callback may block, add to or remove from any list (its own
    // entry or any other) and call other lists.
    long CallFns(void* data);

    const char* GetName() const { return m_pName; }
    bool IsCalling() const { return m_bCalling; }
    tZQCallBack* GetNextList() const { return m_pNext; }
    static tZQCallBack* GetFirstList() { return s_pFirstCallBack; }

  private:
    struct tWalk; // a CallFns in progress on this list

    void Unlink(tZQCallBackFn* pNode, tZQCallBackFn* pPrev);

    tZQCallBackFn* m_pFirstNode;
    tZQCallBack* m_pNext;
    bool m_bCalling;
    const char* m_pName;
    tWalk* m_pWalks;

    static tZQCallBack* s_pFirstCallBack;
};

extern tZQCallBack g_ZQCB_Shutdown;
extern tZQCallBack g_ZQCB_VSync;
extern tZQCallBack g_ZQCB_FrameSwap;
extern tZQCallBack g_ZQCB_Focus;
extern tZQCallBack g_ZQCB_ModeChange;
extern tZQCallBack g_ZQCB_LostDevice;
extern tZQCallBack g_ZQCB_AssertClose;
extern tZQCallBack g_ZQCB_MenuLibFrame;
extern tZQCallBack g_ZQCB_PreDeleteVolatileHeap;
extern tZQCallBack g_ZQCB_PauseMusic;
extern tZQCallBack g_ZQCB_UsersPadRemoved;
extern tZQCallBack g_ZQCB_UsersPadInserted;
extern tZQCallBack g_ZQCB_PostZQReg;
extern tZQCallBack g_ZQCB_MemoryCardRemoved;
extern tZQCallBack g_ZQCB_MemoryCardInserted;
extern tZQCallBack g_ZQCB_SoundLoadingProgress;
extern tZQCallBack g_ZQCB_FileReadProgress;
extern tZQCallBack g_ZQCB_EnterSleepMode;
extern tZQCallBack g_ZQCB_ReturnedFromSleepMode;
extern tZQCallBack g_ZQCB_NetworkCableRemoved;
extern tZQCallBack g_ZQCB_NetworkConnectionLost;
extern tZQCallBack g_ZQCB_LowBattery;
extern tZQCallBack g_ZQCB_HighBattery;
extern tZQCallBack g_ZQCB_InputDeviceConnected;
extern tZQCallBack g_ZQCB_StorageDeviceChanged;
extern tZQCallBack g_ZQCB_SystemMenuOpen;
extern tZQCallBack g_ZQCB_SystemMenuClose;
extern tZQCallBack g_ZQCB_DLCMounted;
extern tZQCallBack g_ZQCB_IncomingConnection;
extern tZQCallBack g_ZQCB_DisconnectedConnection;
extern tZQCallBack g_ZQCB_LiveInitialise;
extern tZQCallBack g_ZQCB_AvatarChanged;
extern tZQCallBack g_ZQCB_UserSignInChange;
extern tZQCallBack g_ZQCB_GamerSignIn;
extern tZQCallBack g_ZQCB_GamerSignOut;
extern tZQCallBack g_ZQCB_ConnectionChanged;
extern tZQCallBack g_ZQCB_SignInUIDisplayed;
extern tZQCallBack g_ZQCB_GamerJoiningSession;
extern tZQCallBack g_ZQCB_GamerJoinedSession;
extern tZQCallBack g_ZQCB_GamerLeftSession;
extern tZQCallBack g_ZQCB_SessionStarting;
extern tZQCallBack g_ZQCB_SessionEnded;
extern tZQCallBack g_ZQCB_GamerStateChanged;
extern tZQCallBack g_ZQCB_GameInvitationPending;
extern tZQCallBack g_ZQCB_GameInvitationAccepted;
extern tZQCallBack g_ZQCB_GameInvitationReceived;
extern tZQCallBack g_ZQCB_UserProfileSettingsChanged;
extern tZQCallBack g_ZQCB_ContentInstalled;
extern tZQCallBack g_ZQCB_FriendAddedToProfile;
extern tZQCallBack g_ZQCB_FriendRemovedFromProfile;
extern tZQCallBack g_ZQCB_MutedListChanged;
extern tZQCallBack g_ZQCB_VoiceChatChanged;
extern tZQCallBack g_ZQCB_QOSReceived;
extern tZQCallBack g_ZQCB_LobbySearchResultsChanged;
extern tZQCallBack g_ZQCB_MountExtendedFileSystems;
extern tZQCallBack g_ZQCB_PostVramInit;
extern tZQCallBack g_ZQCB_ScreenReady;
