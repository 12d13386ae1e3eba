/*
 * Loads, saves, measures and deletes one save file as a state machine that Poll moves on by one
 * state per call. The game's requests leave the work to later polls. Storage calls started through
 * Request are waited for in STATE_Sync and judged in the state that follows, from m_SyncResult and
 * the storage layer's last error. The operations share states, and m_bLoading, m_bSaving and
 * m_bCheckingSpace decide which way those lead. SetupBuffer builds the file image from the derived
 * class's data before anything is written, and ProcessRestoredData checks an image that was read
 * before handing it back.
 */
#include "Code/SaveGame/SaveUtil.h"

#include "Code/SaveGame/SaveBytes.h"
#include "Code/SaveGame/SaveGameHooks.h"
#include "ZODov/ZODov.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDLList/ZQDLList.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSavedG/ZQSavedG.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// Mixed into the check word so that a file must have been written by this program to pass it.
constexpr uint32_t CHECK_MIX = 0x6B617261;
// The file buffer is claimed 32-byte aligned for the storage's transfers.
constexpr uint32_t CLAIM_ALIGN32 = tZODov::NORMAL | (5u << 8);

// Declared apart from its definition to carry the format attribute, which lets the compiler check
// the arguments against the format string.
void Log(const char* pFormat, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* pFormat, ...)
{
    // A longer message is cut to 255 characters and still terminated. The finished text is then
    // printed through "%s", so a percent sign in a file name or description is not taken as a
    // format again.
    char text[256];
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(text, sizeof text, pFormat, args);
    va_end(args);
    ZQDebug_Printf("[SAVEGAME] %s", text);
}

// Indexed by the numeric value of tResult, so the order here has to follow the enum.
const char* const s_ResultName[] = {
    "RES_NoResult",    "RES_Success",           "RES_FileNotFound", "RES_NoDevice",
    "RES_FatalBroken", "RES_FatalUnknown",      "RES_FatalIOError", "RES_MissingCard",
    "RES_FileInvalid", "RES_InsufficientSpace", "RES_Failure",      "RES_InsufficientNodes",
};

// Indexed by the numeric value of tProcessState: a state added in the middle of the enum needs its
// name at the same place here, or the log names the wrong states from there on.
const char* const s_StateName[] = {
    "STATE_GoIdle",
    "STATE_Idle",
    "STATE_Sync",
    "STATE_Autoload",
    "STATE_AutoloadFail",
    "STATE_AutoloadFileNotFound",
    "STATE_AutoloadSuccess",
    "STATE_Autosave",
    "STATE_AutosaveFail",
    "STATE_AutosaveSuccess",
    "STATE_CheckFreespace",
    "STATE_CheckFreespaceSuccess",
    "STATE_CheckFreespaceFail",
    "STATE_ChangeDevice",
    "STATE_ChangeDeviceResult",
    "STATE_ChangeDeviceFail",
    "STATE_ChangeDeviceSuccess",
    "STATE_SelectAndDelete",
    "STATE_SelectAndDeleteResult",
    "STATE_Delete",
    "STATE_DeleteIssue",
    "STATE_DeleteResult",
    "STATE_DeleteFail",
    "STATE_DeleteSuccess",
    "STATE_DeviceResult",
    "STATE_CheckExists",
    "STATE_CheckExistsResult",
    "STATE_CheckExistingSize",
    "STATE_CheckExistingSizeResult",
    "STATE_CheckSpace",
    "STATE_CheckSpaceResult",
    "STATE_ReadOpen",
    "STATE_ReadOpenResult",
    "STATE_ReadGetSizeResult",
    "STATE_Read",
    "STATE_ReadResult",
    "STATE_WriteOpen",
    "STATE_WriteOpenResult",
    "STATE_SetDecription",
    "STATE_SetDecriptionResult",
    "STATE_ReadDescription",
    "STATE_ReadDescriptionResult",
    "STATE_Write",
    "STATE_WriteResult",
    "STATE_Close",
    "STATE_CloseResult",
    "STATE_CloseComplete",
};
} // namespace

// Claims no memory: the buffer's size comes from the virtual GetSaveSize, which a derived class
// can answer only once it is constructed, so SetupBuffer claims it at the first operation. The
// file name is kept as a pointer, so the string has to outlive the utility. m_pDevice starts null,
// which keeps a pending save waiting until a load or a free-space query has found the device.
tSaveUtil::tSaveUtil(unsigned short MajorVersion, unsigned short MinorVersion, const char* pFilename,
                     const char* pDisplayName)
    : m_LastLoadSaveTime(0), m_ProcessState(STATE_Idle), m_SyncCompleteProcessState(STATE_Idle), m_SyncResult(0),
      m_pDevice(nullptr), m_bCloseRequired(false), m_pFile(nullptr), m_ReadSize(0), m_WriteSize(0), m_GotSize(0),
      m_bFileError(false), m_bLoading(false), m_bCheckingSpace(false), m_bChangingDevice(false), m_bFreeSpaceSet(false),
      m_FreeSpace(0), m_SizeToRead(0), m_SizeToWrite(0), m_bSaveDataFound(false), m_bResourcesLoaded(false),
      m_MajorVersion(MajorVersion), m_MinorVersion(MinorVersion), m_pSaveFilename(pFilename),
      m_pDisplayName(pDisplayName), m_bSaving(false), m_bSavingEnabled(false), m_bSavePending(false),
      m_bForceSave(false), m_SaveStagesStarted(false), m_pBuffer(nullptr), m_BufferSize(0), m_UnpaddedSize(0),
      m_SaveSize(0), m_CalcSize(0), m_User(-1), m_bFrameSwapPoll(false), m_ExistingSize(0), m_bExistingSizeSet(false),
      m_DeleteFile(0), m_Result(RES_NoResult), m_SavedGFatalResult(0), m_bResultFatal(false), m_bInPoll(false),
      m_bSavingHeld(false), m_BufferCapacity(0)
{
}

tSaveUtil::~tSaveUtil()
{
    // The frame-swap list holds a plain pointer to this object, so the entry has to go before the
    // object does. Without an entry the call does nothing.
    PollViaFrameSwapCallback(false);
    if (m_pBuffer)
        tZODov::Release(m_pBuffer);
}

// ---- Names -----------------------------------------------------------------------------------------------------

const char* tSaveUtil::GetResultName(tResult Result)
{
    // The range check lets the log print a value that has no name instead of reading past the
    // table.
    const long index = static_cast<long>(Result);
    return index >= 0 && index < static_cast<long>(sizeof s_ResultName / sizeof s_ResultName[0]) ? s_ResultName[index]
                                                                                                 : "unknown";
}

const char* tSaveUtil::GetStateName(tProcessState State)
{
    const long index = static_cast<long>(State);
    return index >= 0 && index < static_cast<long>(sizeof s_StateName / sizeof s_StateName[0]) ? s_StateName[index]
                                                                                               : "unknown";
}

// ---- Requests --------------------------------------------------------------------------------------------------

void tSaveUtil::TriggerAutoload()
{
    ZQASSERT(!Busy(), "4;Save util is still processing, autoload request will be ignored");
    if (Busy())
        return;
    // Holding saving does not change this flag, so a file that could not be read can still be
    // loaded again, and a load that succeeds is what lifts the hold.
    if (m_bSavingEnabled)
        SetProcessState(STATE_Autoload, STATE_Idle);
    else
    {
        // Nothing to load.
        ClearResult();
        // The result is there at once, without a poll and without touching the storage, so a
        // caller waiting for the load's outcome gets one.
        SetResult(RES_Success);
    }
}

// Only notes the wish: the save starts from CheckForPendingSave once the utility is idle. Several
// requests before that become one save, and a request made during another operation is kept. While
// saving is not enabled the request is dropped, not remembered.
void tSaveUtil::TriggerAutosave(bool Force)
{
    if (!IsSavingEnabled())
        return;
    m_bSavePending = true;
    // Or-ed in, so that a later request without force does not take back the haste of an earlier
    // one.
    m_bForceSave |= Force;
}

// A query or deletion asked for while another operation runs is refused outright: the running operation's result
// is what the game is waiting to read.
void tSaveUtil::TriggerFreespace()
{
    ZQASSERT(!Busy(), "4;Save util is still processing, free space query will be ignored");
    if (!Busy())
        SetProcessState(STATE_CheckFreespace, STATE_Idle);
}

// Removes the save file and then its banner, in two rounds through STATE_DeleteIssue. A deletion
// that succeeds also lifts a hold on saving.
void tSaveUtil::TriggerDelete()
{
    ZQASSERT(!Busy(), "4;Save util is still processing, delete request will be ignored");
    if (!Busy())
        SetProcessState(STATE_Delete, STATE_Idle);
}

void tSaveUtil::SetSavingEnabled(bool bEnable, long User)
{
    ZQASSERT(!Busy(), "6;Save util is still processing!");
    // The banner's pictures stay loaded while saving is off: the next poll would only read them from the disc
    // again, and by then the menus' music may be streaming from it.
    if (!bEnable)
        User = -1;
    else if (!m_bResourcesLoaded && ZQSavedG_IsInitialised())
    {
        // Loaded here when the storage layer is already up; otherwise the first poll after its
        // start does it. m_bResourcesLoaded keeps the two places from loading twice.
        ZQSavedG_LoadResources();
        m_bResourcesLoaded = true;
    }
    m_bSavingEnabled = bEnable;
    m_User = User;
    // Cleared first because SetResult keeps the first result it is given: without this, the
    // outcome of an earlier operation would stay in place of the success.
    ClearResult();
    SetResult(RES_Success);
}

// ---- Driving ---------------------------------------------------------------------------------------------------

void tSaveUtil::PollViaFrameSwapCallback(bool bEnable)
{
    // Asking for the present state changes nothing, so the callback is in the list once at most
    // and Poll is not run twice per frame by repeated calls.
    if (bEnable == m_bFrameSwapPoll)
        return;
    if (bEnable)
        g_ZQCB_FrameSwap.AddFn(FrameSwapCallback, this);
    else
        g_ZQCB_FrameSwap.RemoveFn(FrameSwapCallback, this);
    m_bFrameSwapPoll = bEnable;
}

long tSaveUtil::FrameSwapCallback(void*, void* pUserData)
{
    // The list hands the frame's data first and the pointer given with the entry (the utility) second.
    if (pUserData)
        static_cast<tSaveUtil*>(pUserData)->Poll();
    return 0;
}

// Starts the pending save if the utility is idle and the save is due. It is due when forced, by
// the argument or by the request, or when more than SAVE_INTERVAL_MS has passed since the utility
// last became idle. A save that is not due stays pending and is looked at again by each idle poll.
void tSaveUtil::CheckForPendingSave(bool Force)
{
    if (m_ProcessState != STATE_Idle || !m_bSavePending)
        return;
    m_SaveStagesStarted = true;
    // The difference is cut to 32 unsigned bits, so it stays right when the clock wraps: a last
    // time of 0xFFFFFF00 and a present time of 0x100 give 0x200, which is 512 ms.
    if (!Force && !m_bForceSave && static_cast<uint32_t>(SaveGame_GetTime() - m_LastLoadSaveTime) <= SAVE_INTERVAL_MS)
        return;
    m_bForceSave = false;
    ZQASSERTL(!m_bSaving, ASSERT_FATAL, "This should not happen!");
    // A save does not look for the device itself; it uses the one found by an earlier load or
    // free-space query. Without one the request stays pending.
    if (IsSavingEnabled() && m_pDevice)
    {
        m_bSaving = true;
        // Cleared before the save runs, not after: a request made while this save is being written
        // sets it again and leads to another save, which picks up what has changed since.
        m_bSavePending = false;
        SetProcessState(STATE_Autosave, STATE_Idle);
        // Takes the first step at once when the call comes from outside a poll. Called from Step,
        // this returns immediately because m_bInPoll is set, and the next poll goes on.
        Poll();
    }
}

// Runs one state of the machine, so an operation needs many polls to finish. Before the storage
// layer is initialised it does nothing, and a request simply waits in its state.
void tSaveUtil::Poll()
{
    // Step can come back here through CheckForPendingSave. Without this guard the inner call would
    // run a second state while the outer one is still in the middle of its own.
    if (m_bInPoll || !ZQSavedG_IsInitialised())
        return;
    m_bInPoll = true;
    if (!m_bResourcesLoaded)
    {
        ZQSavedG_LoadResources();
        m_bResourcesLoaded = true;
    }
    Step();
    m_bInPoll = false;
}

// The first parameter is unnamed and unused: it is there so that the storage call can be written
// as an argument, and is thus made before the state changes. Its return value is ignored; the
// outcome is read after the sync.
void tSaveUtil::Request(unsigned long, tProcessState FollowUp)
{
    SetProcessState(STATE_Sync, FollowUp);
}

// The fail state of the running operation, for states that several operations pass through. Saving
// is the last case, taken when none of the other flags is set.
tSaveUtil::tProcessState tSaveUtil::FailState() const
{
    if (m_bCheckingSpace)
        return STATE_CheckFreespaceFail;
    if (m_bChangingDevice)
        return STATE_ChangeDeviceFail;
    if (m_bLoading)
        return STATE_AutoloadFail;
    return STATE_AutosaveFail;
}

// Handles the present state. A state either starts a storage call through Request, naming the
// state that will judge it, or sets the next state directly; in both cases the next state runs in
// a later poll.
void tSaveUtil::Step()
{
    // Read once, before the switch. In a result state it is the error left by the call that
    // STATE_Sync has just seen finish; the states that start a call do not look at it.
    const unsigned long error = ZQSavedG_GetLastError();
    switch (m_ProcessState)
    {
    case STATE_GoIdle:
        // Idle has to be set first, since CheckForPendingSave does nothing in any other state.
        // Entering it also stamps the time, so a save that is not forced waits the full interval
        // after the operation that just ended.
        SetProcessState(STATE_Idle, STATE_Idle);
        CheckForPendingSave(false);
        break;
    case STATE_Idle:
        CheckForPendingSave(false);
        break;
    case STATE_Sync:
        // Until the layer reports the call as finished the state stays as it is, and the next poll
        // asks again. The call's value arrives in m_SyncResult: a pointer or a size, depending on
        // the call.
        if (ZQSavedG_Sync(true, &m_SyncResult) == 1)
            SetProcessState(m_SyncCompleteProcessState, m_SyncCompleteProcessState);
        break;

    // ---- Load ----
    case STATE_Autoload:
        ClearResult();
        m_bLoading = true;
        // The first state of each operation sets all four flags. m_bLoading stays set after a load
        // has ended, so an operation that left it alone would be led down the load's path by the
        // shared states.
        m_bSaving = m_bCheckingSpace = m_bChangingDevice = false;
        // Sizes the buffer without filling it: m_BufferSize is what the file's size is compared
        // with later.
        SetupBuffer(false);
        Log("Savedata size is %d, buffer is %d, calcsize is %d\n", static_cast<int>(m_SaveSize),
            static_cast<int>(m_BufferSize), static_cast<int>(m_CalcSize));
        Request(ZQSavedG_GetDevice(0), STATE_DeviceResult);
        break;
    case STATE_AutoloadFail:
        // A file that is there but could not be read stays as it is until the player decides about it.
        if (m_bResultFatal && !m_bSavingHeld)
        {
            m_bSavingHeld = true;
            Log("The save file could not be read: saving is held until it is read or deleted\n");
        }
        SetProcessState(STATE_GoIdle, STATE_Idle);
        break;
    case STATE_AutoloadSuccess:
        m_bSavingHeld = false;
        SetProcessState(STATE_GoIdle, STATE_Idle);
        break;
    case STATE_AutoloadFileNotFound:
        m_bSavingHeld = false;
        SetResult(RES_FileNotFound);
        SetProcessState(STATE_GoIdle, STATE_Idle);
        break;

    // ---- Save ----
    case STATE_Autosave:
        ClearResult();
        m_bSaving = true;
        m_bLoading = m_bCheckingSpace = m_bChangingDevice = false;
        // The game's data is copied into the buffer here, before the first storage call, so what
        // the game changes while the file is being written does not end up half in the file.
        SetupBuffer(true);
        Log("Savedata size is %d, buffer is %d, calcsize is %d\n", static_cast<int>(m_SaveSize),
            static_cast<int>(m_BufferSize), static_cast<int>(m_CalcSize));
        // No device request comes before this, unlike in a load: CheckForPendingSave starts a save
        // only with a device at hand.
        SetProcessState(STATE_CheckExists, STATE_Idle);
        break;
    case STATE_AutosaveFail:
    case STATE_AutosaveSuccess:
        SetProcessState(STATE_GoIdle, STATE_Idle);
        m_bSaving = false;
        break;

    // ---- Free space ----
    case STATE_CheckFreespace:
        ClearResult();
        SetupBuffer(false);
        m_bCheckingSpace = true;
        m_bLoading = m_bSaving = m_bChangingDevice = false;
        Request(ZQSavedG_GetDevice(0), STATE_DeviceResult);
        break;
    case STATE_CheckFreespaceSuccess:
    case STATE_CheckFreespaceFail:
        m_bCheckingSpace = false;
        SetProcessState(STATE_GoIdle, STATE_Idle);
        break;

    // ---- Delete ----
    case STATE_Delete:
        ClearResult();
        m_bLoading = m_bSaving = m_bCheckingSpace = m_bChangingDevice = false;
        m_DeleteFile = 0;
        SetProcessState(STATE_DeleteIssue, STATE_Idle);
        break;
    case STATE_DeleteIssue:
    {
        const char* pName = m_DeleteFile == 1 ? "banner.bin" : m_pSaveFilename;
        // Counted up before the deletion is judged: after the save file it is 1 and
        // STATE_DeleteResult comes back here for banner.bin, after that it is 2 and the deletion
        // is complete. An error in the first round ends it without trying the banner.
        ++m_DeleteFile;
        Request(ZQSavedG_DeleteFile(m_pDevice, pName), STATE_DeleteResult);
        break;
    }
    case STATE_DeleteResult:
        // STATE_Delete clears m_bSaving, so the flag tells a save that clears the way for its new
        // file from a deletion the game asked for.
        if (m_bSaving)
        {
            // A save's removal of a file of another size: the save goes on as a save of a new file.
            if (error != 0)
            {
                SetSavedGResult();
                SetProcessState(STATE_AutosaveFail, STATE_Idle);
                break;
            }
            m_bSaveDataFound = false;
            m_ExistingSize = 0;
            m_bExistingSizeSet = true;
            SetProcessState(STATE_CheckSpace, STATE_Idle);
            break;
        }
        if (error != 0)
        {
            SetSavedGResult();
            SetProcessState(STATE_DeleteFail, STATE_Idle);
        }
        else
            SetProcessState(m_DeleteFile == 1 ? STATE_DeleteIssue : STATE_DeleteSuccess, STATE_Idle);
        break;
    case STATE_DeleteSuccess:
        // Nothing is left to protect.
        m_bSavingHeld = false;
        SetProcessState(STATE_GoIdle, STATE_Idle);
        break;
    case STATE_DeleteFail:
        SetProcessState(STATE_GoIdle, STATE_Idle);
        break;

    // ---- The device, the file's existence and the room for it ----
    case STATE_DeviceResult:
        if (error != 0)
        {
            // Code 1 gets its own result here: SetSavedGResult would turn it into RES_MissingCard.
            if (error == 1)
                SetResult(RES_NoDevice);
            else
                SetSavedGResult();
            m_pDevice = nullptr;
            // Only a load and a free-space query ask for the device, so whatever is not the query
            // is a load.
            SetProcessState(m_bCheckingSpace ? STATE_CheckFreespaceFail : STATE_AutoloadFail, STATE_Idle);
            break;
        }
        m_pDevice = reinterpret_cast<_sdsgdevice*>(m_SyncResult);
        // No error but no device either counts as having no file, not as a failure.
        if (!m_pDevice)
            SetProcessState(STATE_AutoloadFileNotFound, STATE_Idle);
        else
            SetProcessState(m_bCheckingSpace ? STATE_CheckExistingSize : STATE_CheckExists, STATE_Idle);
        break;
    case STATE_CheckExists:
        Request(ZQSavedG_GetFiles(m_pDevice, m_pSaveFilename), STATE_CheckExistsResult);
        break;
    case STATE_CheckExistsResult:
        StepCheckExistsResult(error);
        break;
    case STATE_CheckExistingSize:
        Request(ZQSavedG_FileSize(m_pDevice, m_pSaveFilename), STATE_CheckExistingSizeResult);
        break;
    case STATE_CheckExistingSizeResult:
        if (m_bSaving)
        {
            StepSaveExistingSizeResult(error);
            break;
        }
        if (error == 0)
        {
            m_ExistingSize = m_SyncResult;
            m_bExistingSizeSet = true;
            Log("Savegame size on disc is %d\n", static_cast<int>(m_ExistingSize));
            SetProcessState(STATE_CheckSpace, STATE_Idle);
            break;
        }
        if (error == 3)
        {
            // The size is known to be 0 even though the query ends as failed, so
            // GetExistingFileSize can be asked afterwards.
            m_ExistingSize = 0;
            m_bExistingSizeSet = true;
        }
        SetSavedGResult();
        SetProcessState(STATE_CheckFreespaceFail, STATE_Idle);
        break;
    case STATE_CheckSpace:
        // Set to 0 and marked as set before the answer is in: GetFreeDeviceSpace gives 0 until
        // then, not the figure of an earlier query.
        m_FreeSpace = 0;
        m_bFreeSpaceSet = true;
        Request(ZQSavedG_GetFreeSpace(m_pDevice), STATE_CheckSpaceResult);
        break;
    case STATE_CheckSpaceResult:
        StepCheckSpaceResult(error);
        break;

    // ---- Reading ----
    case STATE_ReadOpen:
        Request(ZQSavedG_OpenFile(m_pDevice, m_pSaveFilename, FileMode_Read, nullptr), STATE_ReadOpenResult);
        break;
    case STATE_ReadOpenResult:
        m_pFile = nullptr;
        m_bFileError = false;
        // The file can be gone although it was in the list. That ends the load as having no file,
        // which does not hold saving back.
        if (error == 3)
            SetProcessState(STATE_AutoloadFileNotFound, STATE_Idle);
        else if (error != 0)
        {
            SetSavedGResult();
            SetProcessState(STATE_AutoloadFail, STATE_Idle);
        }
        else if (!(m_pFile = reinterpret_cast<_sdsgfile*>(m_SyncResult)))
        {
            SetResult(RES_Failure);
            SetProcessState(STATE_AutoloadFail, STATE_Idle);
        }
        else
        {
            // From here on there is an open file, so failures no longer go straight to the fail
            // state: they set m_bFileError and go through STATE_Close, and STATE_CloseComplete
            // picks the fail state.
            m_bCloseRequired = true;
            Request(ZQSavedG_GetSize(m_pFile), STATE_ReadGetSizeResult);
        }
        break;
    case STATE_ReadGetSizeResult:
        if (error == 0)
        {
            m_GotSize = m_SyncResult;
            Log("GetSize reports %d, we are expecting %d padded to %d\n", static_cast<int>(m_GotSize),
                static_cast<int>(m_SaveSize), static_cast<int>(m_BufferSize));
            // Checked before reading, because STATE_Read asks for exactly m_BufferSize bytes. A
            // longer file would otherwise be cut to that size without notice.
            if (m_GotSize != m_BufferSize)
            {
                Log("The save file '%s' is refused: it holds %lu bytes after its description, not %lu\n",
                    m_pSaveFilename, m_GotSize, m_BufferSize);
                m_bFileError = true;
                SetResult(RES_FileInvalid);
                SetProcessState(STATE_Close, STATE_Idle);
            }
            else
                SetProcessState(STATE_ReadDescription, STATE_Idle);
            break;
        }
        SetSavedGResult();
        m_bFileError = true;
        SetProcessState(STATE_Close, STATE_Idle);
        break;
    case STATE_ReadDescription:
        Request(ZQSavedG_GetDescription(m_pFile), STATE_ReadDescriptionResult);
        break;
    case STATE_ReadDescriptionResult:
        if (error != 0)
        {
            SetSavedGResult();
            m_bFileError = true;
            SetProcessState(STATE_Close, STATE_Idle);
            break;
        }
        if (m_SyncResult)
        {
            // The description is the file's data: printed as text, within its 64 bytes.
            char description[DESCRIPTION_SIZE + 1] = {};
            // Copies all 64 bytes whether or not the text ends earlier. The array has one byte
            // more and starts zeroed, so the text is terminated even when it fills them all.
            std::memcpy(description, reinterpret_cast<const char*>(m_SyncResult), DESCRIPTION_SIZE);
            Log("Description: %s\n", description);
        }
        SetProcessState(STATE_Read, STATE_Idle);
        break;
    case STATE_Read:
        m_SizeToRead = static_cast<long>(m_BufferSize);
        m_ReadSize = 0;
        // The buffer is null when SetupBuffer could not claim it. The file is open by now, so it
        // still has to be closed.
        if (!m_pBuffer)
        {
            SetResult(RES_Failure);
            m_bFileError = true;
            SetProcessState(STATE_Close, STATE_Idle);
            break;
        }
        Log("Reading %d padded to %d\n", static_cast<int>(m_SaveSize), static_cast<int>(m_BufferSize));
        Request(ZQSavedG_Read(m_pFile, m_pBuffer, m_BufferSize), STATE_ReadResult);
        break;
    case STATE_ReadResult:
        if (error != 0)
        {
            SetSavedGResult();
            m_bFileError = true;
        }
        else if (!m_bFileError)
        {
            // Only what was read is judged: the rest of the buffer may still hold the last save's image.
            m_ReadSize = m_SyncResult;
            // This puts the data into the game, so the load has done its work before the file is
            // closed. A short read is refused there, since the size has to match the buffer's.
            if (!ProcessRestoredData(m_pBuffer, m_ReadSize))
            {
                m_bFileError = true;
                SetResult(RES_FileInvalid);
            }
        }
        SetProcessState(STATE_Close, STATE_Idle);
        break;

    // ---- Writing ----
    case STATE_WriteOpen:
        Request(ZQSavedG_OpenFile(m_pDevice, m_pSaveFilename, FileMode_Write, nullptr), STATE_WriteOpenResult);
        break;
    case STATE_WriteOpenResult:
        m_pFile = nullptr;
        // Each opened file starts without an error: a failure of the last one would otherwise make
        // STATE_CloseComplete report this save as failed.
        m_bFileError = false;
        if (error != 0)
        {
            SetSavedGResult();
            SetProcessState(STATE_AutosaveFail, STATE_Idle);
        }
        else if (!(m_pFile = reinterpret_cast<_sdsgfile*>(m_SyncResult)))
        {
            SetResult(RES_Failure);
            SetProcessState(STATE_AutosaveFail, STATE_Idle);
        }
        else
        {
            m_bCloseRequired = true;
            SetProcessState(STATE_SetDecription, STATE_Idle);
        }
        break;
    case STATE_SetDecription:
        Request(ZQSavedG_SetDescription(m_pFile, GetSaveDescription()), STATE_SetDecriptionResult);
        break;
    case STATE_SetDecriptionResult:
        if (error != 0)
        {
            // Recorded before the close, because the first result stands: a close that succeeds
            // offers RES_Success afterwards, and it is ignored.
            SetSavedGResult();
            m_bFileError = true;
            SetProcessState(STATE_Close, STATE_Idle);
        }
        else
            SetProcessState(STATE_Write, STATE_Idle);
        break;
    case STATE_Write:
        m_SizeToWrite = static_cast<long>(m_BufferSize);
        m_WriteSize = 0;
        if (!m_pBuffer)
        {
            SetResult(RES_Failure);
            m_bFileError = true;
            SetProcessState(STATE_Close, STATE_Idle);
            break;
        }
        Log("Writing %d padded to %d\n", static_cast<int>(m_SaveSize), static_cast<int>(m_BufferSize));
        Request(ZQSavedG_Write(m_pFile, m_pBuffer, m_BufferSize), STATE_WriteResult);
        break;
    case STATE_WriteResult:
        if (error != 0)
        {
            SetSavedGResult();
            m_bFileError = true;
        }
        else
            m_WriteSize = m_SyncResult;
        SetProcessState(STATE_Close, STATE_Idle);
        break;

    // ---- Closing ----
    case STATE_Close:
    {
        // A storage failure has closed the file already; there is nothing left to close then.
        const bool bOpen = m_bCloseRequired && m_pFile && m_pFile->bActive;
        // Cleared before the call, so a file is closed once at most, even if the close fails.
        m_bCloseRequired = false;
        if (bOpen)
            Request(ZQSavedG_CloseFile(m_pFile), STATE_CloseResult);
        else
            SetProcessState(STATE_CloseComplete, STATE_Idle);
        break;
    }
    case STATE_CloseResult:
        // For a load the close no longer matters, as the data is already in the game. For a save
        // it does: a file that could not be closed is not taken as written. RES_Success only takes
        // hold when no earlier state has set a result.
        if (error == 0 || m_bLoading)
            SetResult(RES_Success);
        else
        {
            SetSavedGResult();
            m_bFileError = true;
        }
        SetProcessState(STATE_CloseComplete, STATE_Idle);
        break;
    case STATE_CloseComplete:
        // The close is shared by reading and writing, and m_bFileError carries whatever went wrong
        // since the file was opened to this point.
        if (m_bLoading)
            SetProcessState(m_bFileError ? STATE_AutoloadFail : STATE_AutoloadSuccess, STATE_Idle);
        else if (m_bSaving)
            SetProcessState(m_bFileError ? STATE_AutosaveFail : STATE_AutosaveSuccess, STATE_Idle);
        else
            SetProcessState(STATE_GoIdle, STATE_Idle);
        break;

    default:
        // States that have a name but no case, such as STATE_SelectAndDelete, end here, and the
        // machine returns to idle.
        ZQASSERT(false, "6;Default case");
        SetProcessState(STATE_Idle, STATE_Idle);
        break;
    }
}

// Looks for the save file in the list of names the storage returned. A file that is there leads to
// reading in a load and to the size check in a save. Without one, both go on to the space check: a
// save to see whether the file fits, a load so that its result can tell "no file" from "no room
// for one".
void tSaveUtil::StepCheckExistsResult(unsigned long Error)
{
    tZQDLList* pList = reinterpret_cast<tZQDLList*>(m_SyncResult);
    if (Error == 0)
    {
        m_bSaveDataFound = false;
        for (tZQDLList* pNode = pList; pNode; pNode = pNode->GetNext())
        {
            const char* pName = static_cast<const char*>(pNode->GetData());
            ZQASSERT(pName && *pName, "7;NULL filename in GetFiles list");
            // Compared without regard to case, so "ktrv" in the list is found for the name "KTRV".
            if (pName && strcasecmp(pName, m_pSaveFilename) == 0)
            {
                m_bSaveDataFound = true;
                ZQSavedG_CheckBanner(m_pDevice, GetSaveDescription());
                // Synced on the spot instead of through STATE_Sync, with a local for the value,
                // which nobody reads. A banner that fails does not stop the operation.
                unsigned long ignored = 0;
                ZQSavedG_Sync(false, &ignored);
                break;
            }
        }
        if (!m_bSaveDataFound)
        {
            // A file held back as unreadable is no longer there: nothing is left to protect.
            if (m_bLoading)
                m_bSavingHeld = false;
            SetProcessState(STATE_CheckSpace, STATE_Idle);
        }
        else if (m_bChangingDevice)
            SetProcessState(STATE_ChangeDeviceSuccess, STATE_Idle);
        else if (m_bLoading)
            SetProcessState(STATE_ReadOpen, STATE_Idle);
        else
            SetProcessState(STATE_CheckExistingSize, STATE_Idle);
    }
    else if (Error == 3)
    {
        // Code 3 means the same as a list without the name, and here the existing size is known to
        // be 0 as well.
        m_bSaveDataFound = false;
        m_ExistingSize = 0;
        m_bExistingSizeSet = true;
        if (m_bLoading)
            m_bSavingHeld = false;
        SetProcessState(STATE_CheckSpace, STATE_Idle);
    }
    else
    {
        SetSavedGResult();
        SetProcessState(m_bChangingDevice ? STATE_ChangeDeviceFail
                        : m_bLoading      ? STATE_AutoloadFail
                                          : STATE_AutosaveFail,
                        STATE_Idle);
    }
    // The list belongs to this method once it has been returned, and the names are read from its
    // nodes, so it is released only after the search, on every path.
    if (pList)
        pList->ReleaseList();
}

// The storage keeps whatever lies past the end of the bytes written over a file, so a save written over a longer
// file would keep its tail and be refused by every later load for its size. A file of any size but the save's is
// refused by a load anyway: removing it first loses nothing that could be read. A file of the save's size is
// written over as it is (beside it, then renamed), so that an interrupted save leaves it whole.
void tSaveUtil::StepSaveExistingSizeResult(unsigned long Error)
{
    if (Error == 0)
    {
        m_ExistingSize = m_SyncResult;
        m_bExistingSizeSet = true;
        Log("Savegame size on disc is %d\n", static_cast<int>(m_ExistingSize));
        // The same size goes straight to writing, without a space check.
        if (m_ExistingSize == m_BufferSize)
        {
            SetProcessState(STATE_WriteOpen, STATE_Idle);
            return;
        }
        Log("The save file '%s' holds %lu bytes after its description, not %lu: it is deleted before the save is "
            "written\n",
            m_pSaveFilename, m_ExistingSize, m_BufferSize);
        // STATE_DeleteResult sees m_bSaving and goes on to the space check, so the save does not
        // touch banner.bin or the count in m_DeleteFile.
        Request(ZQSavedG_DeleteFile(m_pDevice, m_pSaveFilename), STATE_DeleteResult);
        return;
    }
    if (Error == 3)
    {
        // Gone since it was listed: a new file is written.
        m_bSaveDataFound = false;
        m_ExistingSize = 0;
        m_bExistingSizeSet = true;
        SetProcessState(STATE_CheckSpace, STATE_Idle);
        return;
    }
    SetSavedGResult();
    SetProcessState(STATE_AutosaveFail, STATE_Idle);
}

void tSaveUtil::StepCheckSpaceResult(unsigned long Error)
{
    // Code 10, too few nodes, comes with a usable figure and is not treated as a failed call; the
    // branches below turn it into a result of its own where the game asked about space or loaded.
    if (Error != 0 && Error != 10)
    {
        SetSavedGResult();
        SetProcessState(FailState(), STATE_Idle);
        return;
    }
    m_FreeSpace = m_SyncResult;
    Log("ZQSavedG_GetFreeSpace() Reported %u Bytes free\n", static_cast<unsigned>(m_FreeSpace));
    if (m_bCheckingSpace)
    {
        SetResult(Error == 10 ? RES_InsufficientNodes : RES_Success);
        SetProcessState(STATE_CheckFreespaceSuccess, STATE_Idle);
    }
    else if (m_FreeSpace < m_CalcSize)
    {
        SetResult(RES_InsufficientSpace);
        SetProcessState(FailState(), STATE_Idle);
    }
    else if (m_bChangingDevice)
        SetProcessState(STATE_ChangeDeviceSuccess, STATE_Idle);
    else if (m_bSaving)
        SetProcessState(STATE_WriteOpen, STATE_Idle);
    else
    {
        // Only a load that found no file gets this far. RES_FileNotFound thus also says that a new
        // file would fit, while RES_InsufficientSpace above says that it would not.
        SetResult(Error == 10 ? RES_InsufficientNodes : RES_FileNotFound);
        SetProcessState(STATE_AutoloadFail, STATE_Idle);
    }
}

// ---- Results and states ----------------------------------------------------------------------------------------

void tSaveUtil::ClearResult()
{
    m_Result = RES_NoResult;
    m_bResultFatal = false;
}

// Keeps the first result of an operation, with one exception: a fatal extended error of the
// storage layer replaces what is there, and after that nothing changes it until ClearResult. For
// example, RES_FileInvalid from the check of the data stays when the close then offers
// RES_Success.
void tSaveUtil::SetResult(tResult Result)
{
    if (m_bResultFatal)
        return;
    // Remembered before the change, so the log can tell a result that was set from one that came
    // too late.
    const tResult earlier = m_Result;
    if (m_Result == RES_NoResult)
        m_Result = Result;
    switch (ZQSavedG_GetLastErrorEx())
    {
    case ZQSavedG_ErrorEx_Broken:
        m_Result = RES_FatalBroken;
        m_bResultFatal = true;
        break;
    case ZQSavedG_ErrorEx_Unknown:
        m_Result = RES_FatalUnknown;
        m_bResultFatal = true;
        break;
    case ZQSavedG_ErrorEx_IOError:
        m_Result = RES_FatalIOError;
        m_bResultFatal = true;
        break;
    default:
        break;
    }
    if (m_bResultFatal)
        m_SavedGFatalResult = static_cast<unsigned long>(ZQSavedG_GetLastErrorEx());
    if (earlier != RES_NoResult)
        Log("SavedGame Result == %s (this was ignored as %s is already set)\n", GetResultName(Result),
            GetResultName(earlier));
    else
        Log("SavedGame Result == %s%s\n", GetResultName(m_Result), m_bResultFatal ? "   this is a fatal error" : "");
}

// Turns the storage layer's last error into a result. These are the same codes that Step compares
// with directly, such as 3 for a file that is not there and 10 for too few nodes. Code 0 leaves
// the result as it is.
void tSaveUtil::SetSavedGResult()
{
    switch (ZQSavedG_GetLastError())
    {
    case 0:
        break;
    case 1:
        SetResult(RES_MissingCard);
        break;
    case 2:
        // The layer reports a damaged storage with this code: it is a result the game must see, and a fatal one.
        SetResult(RES_FatalBroken);
        break;
    case 3:
        SetResult(RES_FileNotFound);
        break;
    case 4:
        SetResult(RES_FileInvalid);
        break;
    case 5:
        SetResult(RES_InsufficientSpace);
        break;
    case 6:
        ZQASSERT(false, "Shouldnt be getting ZQSavedG_NotPS2Card");
        break;
    case 7:
    case 8:
        SetResult(RES_Failure);
        break;
    case 9:
        ZQASSERT(false, "Shouldnt be getting ZQSavedG_SleepFail");
        break;
    case 10:
        SetResult(RES_InsufficientNodes);
        break;
    case 11:
        SetResult(RES_NotOwner);
        break;
    default:
        ZQASSERT(false, "7;Unknown error reported by ZQSavedG_GetLastError");
        break;
    }
}

// The second state matters only with STATE_Sync, as the one to enter when the call has finished;
// elsewhere STATE_Idle is passed as a filler.
void tSaveUtil::SetProcessState(tProcessState State, tProcessState SyncCompleteState)
{
    ZQDebug_Printf("[SAVEGAME] Current State [%s] (%s)\n", GetStateName(State), GetStateName(SyncCompleteState));
    // The autosave interval runs from here, the moment an operation of any kind ends, so a
    // free-space query or a deletion puts off a save that is not forced too. Staying idle does not
    // move the time.
    if (State == STATE_Idle && m_ProcessState != STATE_Idle)
        m_LastLoadSaveTime = SaveGame_GetTime();
    m_ProcessState = State;
    m_SyncCompleteProcessState = SyncCompleteState;
}

// ---- Queries ---------------------------------------------------------------------------------------------------

unsigned long tSaveUtil::GetSaveFileSize() const
{
    // The padded size, header and footer included, as SetupBuffer last worked it out; before the
    // first operation there is none.
    ZQASSERT(m_BufferSize != 0, "7;Querying save file size but it is not yet setup");
    return m_BufferSize;
}

long tSaveUtil::GetFreeDeviceSpace() const
{
    ZQASSERT(m_bFreeSpaceSet, "7;Querying free space but it is not yet setup");
    // Limited to what a signed 32-bit number holds: 3,000,000,000 free bytes are given as
    // 2,147,483,647 instead of a negative number.
    return m_FreeSpace > 0x7FFFFFFFul ? 0x7FFFFFFF : static_cast<long>(m_FreeSpace);
}

unsigned long tSaveUtil::GetExistingFileSize() const
{
    ZQASSERT(m_bExistingSizeSet, "7;Querying existing size but it is not yet known");
    return m_ExistingSize;
}

// ---- The buffer ------------------------------------------------------------------------------------------------

void tSaveUtil::SetupBuffer(bool bSave)
{
    // Asked anew for each operation. The image is a check word, the data size, the two version
    // numbers and a guard word, then the data, a second guard word and the padding.
    m_SaveSize = GetSaveSize();
    m_UnpaddedSize = m_SaveSize + HEADER_SIZE + FOOTER_SIZE;
    // Rounded up to a multiple of 32: 100 bytes become 128, while 96 stay 96.
    m_BufferSize = (m_UnpaddedSize + 31) / 32 * 32;
    m_CalcSize = ZQSavedG_CalcSize(static_cast<long>(m_BufferSize), false);
    Log("CalSize reported %dBytes from a query of %dBytes\n", static_cast<int>(m_CalcSize),
        static_cast<int>(m_BufferSize));
    // The buffer is kept between operations and replaced only when it is too small. When the claim
    // fails the capacity becomes 0, so the next operation tries again, and this one ends with
    // RES_Failure when it comes to read or write.
    if (!m_pBuffer || m_BufferCapacity < m_BufferSize)
    {
        if (m_pBuffer)
            tZODov::Release(m_pBuffer);
        m_pBuffer = ZQCLAIM(static_cast<int32_t>(m_BufferSize), CLAIM_ALIGN32);
        m_BufferCapacity = m_pBuffer ? m_BufferSize : 0;
    }
    if (!bSave || !m_pBuffer)
        return;
    uint8_t* pBuffer = static_cast<uint8_t*>(m_pBuffer);
    SaveGame_PutWord(pBuffer, 0);
    SaveGame_PutWord(pBuffer + 4, static_cast<uint32_t>(m_SaveSize));
    SaveGame_PutHalf(pBuffer + 8, m_MajorVersion);
    SaveGame_PutHalf(pBuffer + 10, m_MinorVersion);
    SaveGame_PutWord(pBuffer + 12, PRE_COOKIE);
    // Written before the data, so that data running past its size destroys it and the comparison
    // below notices.
    SaveGame_PutWord(pBuffer + HEADER_SIZE + m_SaveSize, POST_COOKIE);
    // The padding is covered by the check word, so it is given a fixed content.
    std::memset(pBuffer + m_UnpaddedSize, 0, m_BufferSize - m_UnpaddedSize);
    GetSaveData(pBuffer + HEADER_SIZE, m_SaveSize);
    // Looks at the words on both sides of the data after the derived class has filled it in; a
    // changed one means that it wrote outside its m_SaveSize bytes.
    const bool bIntact =
        SaveGame_GetWord(pBuffer + HEADER_SIZE + m_SaveSize) == POST_COOKIE &&
        SaveGame_GetWord(pBuffer + 4) == m_SaveSize && SaveGame_GetHalf(pBuffer + 8) == m_MajorVersion &&
        SaveGame_GetHalf(pBuffer + 10) == m_MinorVersion && SaveGame_GetWord(pBuffer + 12) == PRE_COOKIE;
    ZQASSERT(bIntact, "8;Savedata has overflown its buffer");
    static_cast<void>(bIntact);
    // Starts after the check word itself, so storing the word does not change what it covers. For
    // a 128-byte buffer that is 124 bytes: sizes, versions, guard words, data and padding.
    const uint32_t check = static_cast<uint32_t>(CalcCRC(pBuffer + 4, m_BufferSize - 4));
    SaveGame_PutWord(pBuffer, check);
    Log("Writing CRC %08x\n", static_cast<unsigned>(check));
}

// Checks an image from the outside in and hands its data to RestoreData only when the size, check
// word, data size, version and guard words are all right. The order matters: each check relies on
// the ones before it, and nothing of the game is changed until the last step.
bool tSaveUtil::ProcessRestoredData(void* pBuffer, unsigned long Size)
{
    // Every refusal says why, so that a damaged file can be told from one of another version.
    const auto refuse = [this](const char* pWhy)
    {
        Log("The save file '%s' is refused: %s\n", m_pSaveFilename, pWhy);
        return false;
    };
    // Comes first because everything below reads at fixed places in the buffer, and Size - 4 would
    // wrap for a size below 4.
    if (!pBuffer || Size != m_BufferSize || Size < HEADER_SIZE + FOOTER_SIZE)
        return refuse("it is not of the save's size");
    const uint8_t* p = static_cast<const uint8_t*>(pBuffer);
    const uint32_t stored = SaveGame_GetWord(p);
    const uint32_t computed = static_cast<uint32_t>(CalcCRC(p + 4, Size - 4));
    Log("Read CRC %08x, Expected %08x\n", static_cast<unsigned>(stored), static_cast<unsigned>(computed));
    if (stored != computed)
        return refuse("its check word does not match its contents");
    // The second half makes sure that the guard word after the data, read further down, lies
    // inside the buffer.
    if (SaveGame_GetWord(p + 4) != m_SaveSize || m_SaveSize + HEADER_SIZE + FOOTER_SIZE > Size)
        return refuse("its data section is not of the save's size");
    const uint16_t major = SaveGame_GetHalf(p + 8), minor = SaveGame_GetHalf(p + 10);
    // Both numbers have to be equal: a program of version 1.14 refuses a file of 1.13 as well as
    // one of 1.15. There is no conversion, so any change of the layout needs a new number.
    if (major != m_MajorVersion || minor != m_MinorVersion)
    {
        Log("The save file '%s' is refused: it is of version %u.%u, not %u.%u\n", m_pSaveFilename, major, minor,
            m_MajorVersion, m_MinorVersion);
        return false;
    }
    if (SaveGame_GetWord(p + 12) != PRE_COOKIE || SaveGame_GetWord(p + HEADER_SIZE + m_SaveSize) != POST_COOKIE)
        return refuse("the words around its data section are not the save's");
    if (!RestoreData(static_cast<uint8_t*>(pBuffer) + HEADER_SIZE, m_SaveSize))
        return refuse("its chunks are not the game's, or hold values the game cannot take");
    return true;
}

// The length is mixed in along with the constant, so writer and reader have to pass the same
// range: both leave out the first 4 bytes and give Size - 4. The mask keeps the result to 32 bits
// where unsigned long is wider, as the word in the file holds no more.
unsigned long tSaveUtil::CalcCRC(const void* pData, unsigned long Size)
{
    return (tZODov::CalcCRC(pData, static_cast<int32_t>(Size)) ^ CHECK_MIX ^ static_cast<uint32_t>(Size)) &
           0xFFFFFFFFul;
}
