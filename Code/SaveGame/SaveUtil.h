// The save file: built from the data section its derived class supplies, written, read back and checked, and the
// questions about storage (is there a file, is there room). Each operation is a small state machine that advances
// one step per Poll and reaches the storage only through the engine's asynchronous save layer (ZQSavedG).
//
// The file (big-endian): a 64-byte description (heading and description, 32 bytes each, written by the save
// layer), then the buffer: the check word, the data section's size S, the major and minor versions, the
// pre-cookie, the S bytes of the data section, the post-cookie, and padding up to a multiple of 32 bytes. The check
// word covers every byte of the buffer after it, padding included.
//
// Saving is off until the game enables it; a save request made meanwhile is dropped. A file that exists but could
// not be read (the storage reported it damaged, an input/output error or an unknown failure) is never written over
// by a later save: saving is held until the file has been read or deleted (what the player chooses then).
#pragma once

#include <cstdint>

struct _sdsgdevice;
struct _sdsgfile;

class tSaveUtil
{
  public:
    enum tResult
    {
        RES_NoResult = 0,
        RES_Success = 1,
        RES_FileNotFound = 2,
        RES_NoDevice = 3,
        RES_FatalBroken = 4,
        RES_FatalUnknown = 5,
        RES_FatalIOError = 6,
        RES_MissingCard = 7,
        RES_FileInvalid = 8,
        RES_InsufficientSpace = 9,
        RES_Failure = 10,
        RES_InsufficientNodes = 11,
        RES_NotOwner = 12,
    };

    enum tProcessState
    {
        STATE_GoIdle = 0,
        STATE_Idle = 1,
        STATE_Sync = 2,
        STATE_Autoload = 3,
        STATE_AutoloadFail = 4,
        STATE_AutoloadFileNotFound = 5,
        STATE_AutoloadSuccess = 6,
        STATE_Autosave = 7,
        STATE_AutosaveFail = 8,
        STATE_AutosaveSuccess = 9,
        STATE_CheckFreespace = 10,
        STATE_CheckFreespaceSuccess = 11,
        STATE_CheckFreespaceFail = 12,
        STATE_ChangeDevice = 13,
        STATE_ChangeDeviceResult = 14,
        STATE_ChangeDeviceFail = 15,
        STATE_ChangeDeviceSuccess = 16,
        STATE_SelectAndDelete = 17,
        STATE_SelectAndDeleteResult = 18,
        STATE_Delete = 19,
        STATE_DeleteIssue = 20,
        STATE_DeleteResult = 21,
        STATE_DeleteFail = 22,
        STATE_DeleteSuccess = 23,
        STATE_DeviceResult = 24,
        STATE_CheckExists = 25,
        STATE_CheckExistsResult = 26,
        STATE_CheckExistingSize = 27,
        STATE_CheckExistingSizeResult = 28,
        STATE_CheckSpace = 29,
        STATE_CheckSpaceResult = 30,
        STATE_ReadOpen = 31,
        STATE_ReadOpenResult = 32,
        STATE_ReadGetSizeResult = 33,
        STATE_Read = 34,
        STATE_ReadResult = 35,
        STATE_WriteOpen = 36,
        STATE_WriteOpenResult = 37,
        STATE_SetDecription = 38,
        STATE_SetDecriptionResult = 39,
        STATE_ReadDescription = 40,
        STATE_ReadDescriptionResult = 41,
        STATE_Write = 42,
        STATE_WriteResult = 43,
        STATE_Close = 44,
        STATE_CloseResult = 45,
        STATE_CloseComplete = 46,
    };

    // The fixed words of the buffer.
    static constexpr uint32_t PRE_COOKIE = 0x1ABE11ED;
    static constexpr uint32_t POST_COOKIE = 0x707A11ED;
    // Bytes of the buffer around the data section: the 16-byte header and the 4-byte post-cookie.
    static constexpr unsigned long HEADER_SIZE = 16;
    static constexpr unsigned long FOOTER_SIZE = 4;
    // The description the save layer keeps at the start of the file.
    static constexpr unsigned long DESCRIPTION_SIZE = 64;
    // A save of progress waits this long after the previous storage operation ended (a forced one does not).
    static constexpr uint32_t SAVE_INTERVAL_MS = 90000;

    tSaveUtil(unsigned short MajorVersion, unsigned short MinorVersion, const char* pFilename,
              const char* pDisplayName);
    tSaveUtil(const tSaveUtil&) = delete;
    tSaveUtil& operator=(const tSaveUtil&) = delete;

    // Supplied by the derived class: the data section, taken from the game or handed to it.
    virtual bool RestoreData(void* pData, unsigned long Size) = 0;
    virtual unsigned long GetSaveSize() = 0;
    virtual bool GetSaveData(void* pData, unsigned long Size) = 0;
    // The 64-byte description: heading and description, 32 bytes each.
    virtual const char* GetSaveDescription() = 0;
    virtual ~tSaveUtil();

    // ---- Requests ----------------------------------------------------------------------------------------------
    void TriggerAutoload();
    // Asks for a save; it starts from an idle poll once SAVE_INTERVAL_MS have passed since the last storage
    // operation, or at once when forced. Dropped while saving is off.
    void TriggerAutosave(bool Force);
    void SaveProgress(bool Force) { TriggerAutosave(Force); }
    // Both are refused while another operation runs, which keeps its result.
    void TriggerFreespace();
    void TriggerDelete();
    void SetSavingEnabled(bool bEnable, long User);

    // ---- Driving -----------------------------------------------------------------------------------------------
    void Poll();
    void CheckForPendingSave(bool Force);
    void PollViaFrameSwapCallback(bool bEnable);
    // The frame-swap entry: polls the utility given as the entry's user data; returns 0.
    static long FrameSwapCallback(void* pData, void* pUserData);

    // ---- Queries -----------------------------------------------------------------------------------------------
    bool Busy() const { return m_ProcessState != STATE_Idle; }
    // A forced save has been asked for and has not started yet.
    bool IsForcedSavePending() const { return m_bSavePending && m_bForceSave; }
    tResult GetResult() const { return m_Result; }
    void ClearResult();
    // Off until the game enables it, and while a file that could not be read is kept.
    bool IsSavingEnabled() const { return m_bSavingEnabled && !m_bSavingHeld; }
    // Saving waits because the save file could not be read (the result then says why).
    bool IsSavingHeld() const { return m_bSavingHeld; }
    bool GetSaveStagesStarted() const { return m_SaveStagesStarted; }
    unsigned long GetSaveFileSize() const;
    unsigned long GetRealActualSaveFileSize() const { return m_CalcSize; }
    long GetFreeDeviceSpace() const;
    unsigned long GetExistingFileSize() const;
    bool GetExistingFileSet() const { return m_bExistingSizeSet; }
    unsigned short GetMajorVersion() const { return m_MajorVersion; }
    unsigned short GetMinorVersion() const { return m_MinorVersion; }
    void SetDisplayName(const char* pName) { m_pDisplayName = pName; }
    const char* GetDisplayName() const { return m_pDisplayName; }
    const char* GetSaveFilename() const { return m_pSaveFilename; }
    tProcessState GetProcessState() const { return m_ProcessState; }
    long GetUser() const { return m_User; }
    // The enumerators' names for debug output; "unknown" for others.
    static const char* GetResultName(tResult Result);
    static const char* GetStateName(tProcessState State);

    // ---- Building blocks ---------------------------------------------------------------------------------------
    // Sizes the buffer for the data section; with bSave builds the whole buffer from the game's data of now.
    void SetupBuffer(bool bSave);
    void RecalcBufferSize() { SetupBuffer(false); }
    // Checks a buffer read from the file and hands its data section to RestoreData; false (nothing handed on)
    // when any check fails.
    bool ProcessRestoredData(void* pBuffer, unsigned long Size);
    // The check word of Size bytes (the buffer from its byte 4 on).
    static unsigned long CalcCRC(const void* pData, unsigned long Size);
    void SetResult(tResult Result);
    void SetSavedGResult();
    void SetProcessState(tProcessState State, tProcessState SyncCompleteState);
    // The file buffer (GetSaveFileSize bytes) as the last SetupBuffer left it.
    const void* GetBuffer() const { return m_pBuffer; }

  private:
    // Calls a save-layer request and waits in STATE_Sync for it, then enters FollowUp.
    void Request(unsigned long Call, tProcessState FollowUp);
    void Step();
    void StepCheckExistsResult(unsigned long Error);
    void StepCheckSpaceResult(unsigned long Error);
    // A save's measure of the file already there: written over when it has the save's size, else deleted first.
    void StepSaveExistingSizeResult(unsigned long Error);
    // The operation's fail state.
    tProcessState FailState() const;

    unsigned long m_LastLoadSaveTime;
    tProcessState m_ProcessState;
    tProcessState m_SyncCompleteProcessState;
    unsigned long m_SyncResult;
    _sdsgdevice* m_pDevice;
    bool m_bCloseRequired;
    _sdsgfile* m_pFile;
    unsigned long m_ReadSize;
    unsigned long m_WriteSize;
    unsigned long m_GotSize;
    bool m_bFileError;
    bool m_bLoading;
    bool m_bCheckingSpace;
    bool m_bChangingDevice;
    bool m_bFreeSpaceSet;
    unsigned long m_FreeSpace;
    long m_SizeToRead;
    long m_SizeToWrite;
    bool m_bSaveDataFound;
    bool m_bResourcesLoaded;
    unsigned short m_MajorVersion;
    unsigned short m_MinorVersion;
    const char* m_pSaveFilename;
    const char* m_pDisplayName;
    bool m_bSaving;
    bool m_bSavingEnabled;
    bool m_bSavePending;
    bool m_bForceSave;
    bool m_SaveStagesStarted;
    void* m_pBuffer;
    unsigned long m_BufferSize;
    unsigned long m_UnpaddedSize;
    unsigned long m_SaveSize;
    unsigned long m_CalcSize;
    long m_User;
    bool m_bFrameSwapPoll;
    unsigned long m_ExistingSize;
    bool m_bExistingSizeSet;
    long m_DeleteFile;
    tResult m_Result;
    unsigned long m_SavedGFatalResult;
    bool m_bResultFatal;
    bool m_bInPoll;
    // The save file could not be read: no save is written over it until it is read or deleted.
    bool m_bSavingHeld;
    // The size of the claimed buffer, which is reused until a larger one is needed.
    unsigned long m_BufferCapacity;
};
