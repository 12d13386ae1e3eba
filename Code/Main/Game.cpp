/*
 * Runs the flow from start-up into play: Initialise puts Poll on the frame-swap list, and from
 * then on Poll calls Step, which does the work of m_State and chooses the state for a later frame.
 * When a load ends, the save system's result goes through StepLoadResult, then StepSlot, and
 * during play StepWatch. These share m_CurrentErrorResult, the result being dealt with, and
 * m_Error, which decides whether a new result is taken, an answer is awaited or the flow goes on.
 */
#include "Code/Main/Game.h"

#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenCalibrate.h"
#include "Code/Screens/ScreenGameOptions.h"
#include "MenuLib/MLHistory.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"

// Static, so a dialog's answer can set it without the game object. The constructor leaves it
// alone; the flow clears it before the title and before each load.
long tGame::m_Error = 0;

namespace
{
bool IsError(tSaveUtil::tResult Result)
{
    return Result != tSaveUtil::RES_Success && Result != tSaveUtil::RES_NoResult;
}

// A missing or unreadable file counts as a finished load with the game's default data.
bool IsFinishedLoad(tSaveUtil::tResult Result)
{
    return Result == tSaveUtil::RES_FileNotFound || Result == tSaveUtil::RES_FatalBroken ||
           Result == tSaveUtil::RES_FatalUnknown || Result == tSaveUtil::RES_FatalIOError;
}
} // namespace

tGame::tGame()
    : m_ZQInputUserIndex(0), m_CurrentErrorResult(tSaveUtil::RES_Success), m_bMissingCardAlreadyShown(false),
      m_bAutoSaveDlgDisplayed(false), m_ShowingInsufficientSpaceDialog(false), m_State(InitialChecks),
      m_bStartupCheckComplete(true), m_ProcessingState(false), m_bProfileChanged(false), m_bContentInstalled(false),
      m_bRegistered(false), m_ChangingDeviceState(ChangingDeviceStateIdle), m_bStorageDialogCancelled(false)
{
}

tGame::~tGame()
{
    // The list holds a plain pointer to this object, so Poll must come off before it is gone; a
    // game that never registered has nothing to remove.
    if (m_bRegistered)
        g_ZQCB_FrameSwap.RemoveFn(Poll, this);
}

// The title screen sets the flow up again each time it is shown: Poll stays on the list once, so that it still
// steps once a frame.
void tGame::Initialise()
{
    if (m_bRegistered)
        return;
    m_bRegistered = g_ZQCB_FrameSwap.AddFn(Poll, this);
}

void tGame::ProfileChanged(tZQGamer*)
{
    m_bProfileChanged = true;
    DisplayProfileChangedDialog();
}

void tGame::ContentInstalled()
{
    m_bContentInstalled = true;
    DisplayContentInstalledDialog();
}

void tGame::SetState(tState State)
{
    // A request made during InitialLoading is dropped, so a caller cannot skip the wait for
    // IsInitialLoadingComplete; Step writes m_State directly and is not held back.
    if (m_State != InitialLoading)
        m_State = State;
}

long tGame::Poll(void*, void* pUserData)
{
    tGame* pGame = static_cast<tGame*>(pUserData);
    // The flow stands still while the pause menu is open. m_ProcessingState turns away a nested
    // call, so a step that itself causes a frame swap cannot start a second one inside the first.
    if (pGame == nullptr || tScreenGameOptions::IsPauseMenuOpen() || pGame->m_ProcessingState)
        return 0;
    pGame->m_ProcessingState = true;
    pGame->Step();
    pGame->m_ProcessingState = false;
    return 0;
}

void tGame::Step()
{
    tSaveSystem* pSave = GetSaveData();
    // One state is handled per call, so a change made here takes effect on the next frame: from
    // StartButtonIsPressed the flow passes CheckGamerTag, CheckGamerTagCompleted,
    // GamerTagSelectionCompleted and GamerTagNotLive, and handles CheckDLCStart five frames later.
    switch (m_State)
    {
    case InitialChecks:
        m_bStartupCheckComplete = true;
        m_State = InitialLoading;
        break;
    case InitialLoading:
        if (IsInitialLoadingComplete())
            m_State = InitialLoadingCompleted;
        break;
    case InitialLoadingCompleted:
        pSave->CheckForPendingSave(true);
        if (!pSave->Busy())
        {
            InitialiseStartMenu();
            m_State = WaitForStartButton;
            m_bMissingCardAlreadyShown = false;
            m_Error = 0;
        }
        break;
    case WaitForStartButton:
        WaitForStartButtonPress();
        if (IsStartButtonPressed())
            m_State = WaitForCalibration;
        break;
    case WaitForCalibration:
        m_State = StartButtonIsPressed;
        break;
    case StartButtonIsPressed:
        ZQDebug_Printf("[SAVEGAME] Start Button Pressed.\n");
        StartButtonPressed();
        m_State = CheckGamerTag;
        break;
    case CheckGamerTag:
        m_State = CheckGamerTagCompleted;
        break;
    case CheckGamerTagCompleted:
        ZQDebug_Printf("[SAVEGAME] Check Gamertag has loaded.\n");
        m_State = GamerTagSelectionCompleted;
        break;
    case GamerTagSelectionCompleted:
        m_State = GamerTagNotLive;
        break;
    case GamerTagNotLive:
        m_State = CheckDLCStart;
        break;
    case CheckDLCStart:
        ZQDebug_Printf("[SAVEGAME] Begin checking for DLC.\n");
        CheckDLC();
        m_State = CheckDLCInProcess;
        break;
    case CheckDLCInProcess:
        if (IsDLCCompleted())
            m_State = LoadGameStart;
        break;
    case LoadGameStart:
        if (!pSave->Busy())
        {
            ZQDebug_Printf("[SAVEGAME] Start loading save game data.\n");
            ZQDebug_Printf("[SAVEGAME] Loading is in process.\n");
            LoadGameStarted();
            m_ShowingInsufficientSpaceDialog = false;
            m_Error = 0;
            m_State = LoadGameInProcess;
        }
        break;
    case LoadGameInProcess:
        if (IsLoadingGameCompleted())
            m_State = LoadGameCompleted;
        break;
    case LoadGameCompleted:
        StepLoadResult();
        break;
    case AutoSaveDialogShow:
        ZQDebug_Printf("[SAVEGAME] Show AutoSave Dialog.\n");
        if (pSave->IsSavingEnabled())
        {
            // The notice waits until the calibration message has gone.
            const tMLScreen* pCalibration = tScreenCalibrate::GetScreen();
            if (pCalibration != nullptr && tMLHistory::GetCurrentScreen() == pCalibration)
                break;
            ShowAutoSaveDialog();
            m_State = AutoSaveDialogInProcess;
        }
        else
        {
            LoadingCompleted();
            m_State = SelectGameSlot;
        }
        break;
    case AutoSaveDialogInProcess:
        if (IsAutoSaveDialogCompleted())
        {
            m_State = SelectGameSlot;
            LoadingCompleted();
        }
        break;
    case ConfirmOverwriteShow:
        // The flow never waits without a question up: the overwrite question is asked here, and its answer moves the
        // flow on (the concrete class's dialog answer).
        ShowConfirmOverwriteMessage();
        m_State = ConfirmOverwrite;
        break;
    case SelectGameSlot:
    case CreateGameSlot:
    case DeleteGameSlot:
    case NameGameSlot:
        // The device-change step runs only with the save system idle, since it reads the last
        // result. While busy, the test passes on to StepSlot, which returns by itself.
        if (!pSave->Busy() && !ProcessChangeDeviceStates(this))
            break;
        // Tested again because the device-change step can return true after moving m_State to
        // LoadGameInProcess or AutoSaveDialogShow, which StepSlot would overwrite. The range
        // relies on the four slot states being consecutive, 24 to 27.
        if (m_State >= SelectGameSlot && m_State <= NameGameSlot)
            StepSlot();
        break;
    case MainGameScreens:
        if (!pSave->Busy() && !ProcessChangeDeviceStates(this))
            break;
        if (m_State == MainGameScreens)
            StepWatch();
        break;
    // ConfirmOverwrite has no case, so the flow rests there until something else changes m_State.
    default:
        break;
    }
}

void tGame::TakeResult(tSaveSystem* pSave)
{
    m_CurrentErrorResult = pSave->GetResult();
    if (IsError(m_CurrentErrorResult))
        m_Error = 1;
    // m_Error is already 1 here for an error, so a reporter that needs no answer can change it
    // during the call.
    DispatchError();
    // Nothing is asked about a finished load, and an error left open for it would keep every later one from being
    // looked at while the game is played.
    if (IsFinishedLoad(m_CurrentErrorResult))
        m_Error = 0;
}

void tGame::DispatchError()
{
    switch (m_CurrentErrorResult)
    {
    case tSaveUtil::RES_FileNotFound:
        Error_FileNotFound();
        break;
    case tSaveUtil::RES_NoDevice:
        Error_NoDevice();
        break;
    case tSaveUtil::RES_FatalBroken:
        Error_FatalBroken();
        break;
    case tSaveUtil::RES_FatalUnknown:
        Error_FatalUnknown();
        break;
    case tSaveUtil::RES_FatalIOError:
        Error_FatalIOError();
        break;
    case tSaveUtil::RES_MissingCard:
        Error_MissingCard();
        break;
    case tSaveUtil::RES_FileInvalid:
    case tSaveUtil::RES_Failure:
        Error_FileInvalid();
        break;
    case tSaveUtil::RES_InsufficientSpace:
        Error_InsufficientSpace();
        break;
    case tSaveUtil::RES_InsufficientNodes:
        Error_InsufficientNodes();
        break;
    case tSaveUtil::RES_NotOwner:
        Error_NotOwner();
        break;
    default:
        break;
    }
}

void tGame::StepLoadResult()
{
    tSaveSystem* pSave = GetSaveData();
    // A result is taken only with no error open. An error that needs an answer leaves 1, so later
    // frames wait below without reporting it again; the answer, 2, skips this and goes on with the
    // same m_CurrentErrorResult.
    if (m_Error == 0)
    {
        // Logged before it is reported, so that the log reads in the order things happened.
        ZQDebug_Printf("[SAVEGAME] Result from GetSaveData() is %d.\n", static_cast<int>(pSave->GetResult()));
        TakeResult(pSave);
    }
    if (m_Error == 1)
        return;
    if (pSave->Busy())
        return;
    // An answered RES_FileInvalid or RES_InsufficientSpace loads again through LoadGameStart and
    // LoadGameInProcess, with m_Error back at 0 so that this step takes the new result.
    if (m_CurrentErrorResult == tSaveUtil::RES_FileInvalid || m_CurrentErrorResult == tSaveUtil::RES_InsufficientSpace)
    {
        if (m_CurrentErrorResult == tSaveUtil::RES_InsufficientSpace)
            m_ShowingInsufficientSpaceDialog = false;
        ZQDebug_Printf("[SAVEGAME] Now Idle, Reset state back to LoadGameStart.\n");
        m_CurrentErrorResult = tSaveUtil::RES_Success;
        m_State = LoadGameStart;
        m_Error = 0;
        return;
    }
    ZQDebug_Printf("[SAVEGAME] Load Completed.\n");
    m_CurrentErrorResult = tSaveUtil::RES_Success;
    // Three ways on: a notice already shown but not finished is waited for, one not yet shown is
    // put up if saving is enabled, and otherwise loading ends at once.
    if (m_bAutoSaveDlgDisplayed && !IsAutoSaveDialogCompleted())
        m_State = AutoSaveDialogInProcess;
    else if (!m_bAutoSaveDlgDisplayed && pSave->IsSavingEnabled())
        m_State = AutoSaveDialogShow;
    else
    {
        m_State = SelectGameSlot;
        LoadingCompleted();
    }
}

void tGame::StepSlot()
{
    tSaveSystem* pSave = GetSaveData();
    m_ShowingInsufficientSpaceDialog = false;
    if (pSave->Busy())
        return;
    // An answered error stays at 2 until StepWatch clears it, so the slot steps do not take the
    // old result and report it twice.
    if (m_Error == 0)
        TakeResult(pSave);
    if (m_Error == 0 || m_Error == 2)
    {
        if (m_CurrentErrorResult == tSaveUtil::RES_FileInvalid ||
            m_CurrentErrorResult == tSaveUtil::RES_InsufficientSpace)
        {
            ZQDebug_Printf("[SAVEGAME] Retry loading.\n");
            m_CurrentErrorResult = tSaveUtil::RES_Success;
            m_Error = 0;
            return;
        }
        m_CurrentErrorResult = tSaveUtil::RES_Success;
    }
    m_State = IsSelectingGameSlotCompleted();
}

void tGame::StepWatch()
{
    tSaveSystem* pSave = GetSaveData();
    if (pSave->Busy())
        return;
    // Read on each idle frame, even with an error open, but reported only while m_Error is 0, so a
    // failure awaiting its answer does not call its reporter again.
    m_CurrentErrorResult = pSave->GetResult();
    if (IsError(m_CurrentErrorResult) && m_Error == 0)
    {
        // Raised first, then settled by the case: 0 where nothing is asked, 2 where saving is off
        // and the error is dropped in this same step, otherwise left to the reporter and its
        // dialog.
        m_Error = 1;
        switch (m_CurrentErrorResult)
        {
        case tSaveUtil::RES_FileNotFound:
            Error_FileNotFound();
            m_Error = 0;
            break;
        case tSaveUtil::RES_NoDevice:
            // Without saving there is nothing to ask.
            if (pSave->IsSavingEnabled())
                Error_NoDevice();
            else
                m_Error = 2;
            break;
        case tSaveUtil::RES_FatalBroken:
            Error_FatalBroken();
            m_Error = 0;
            break;
        case tSaveUtil::RES_FatalUnknown:
            Error_FatalUnknown();
            m_Error = 0;
            break;
        case tSaveUtil::RES_FatalIOError:
            Error_FatalIOError();
            m_Error = 0;
            break;
        case tSaveUtil::RES_MissingCard:
        case tSaveUtil::RES_FileInvalid:
        case tSaveUtil::RES_Failure:
            // The reports alternate: with each earlier error closed, the first such result calls
            // Error_MissingCard, the second Error_NoDevice and the third Error_MissingCard again.
            if (m_bMissingCardAlreadyShown)
            {
                m_bMissingCardAlreadyShown = false;
                m_CurrentErrorResult = tSaveUtil::RES_NoDevice;
                Error_NoDevice();
            }
            else
            {
                m_bMissingCardAlreadyShown = true;
                Error_MissingCard();
            }
            break;
        case tSaveUtil::RES_InsufficientSpace:
            if (pSave->IsSavingEnabled())
                Error_InsufficientSpace();
            else
                m_Error = 2;
            break;
        case tSaveUtil::RES_InsufficientNodes:
            Error_InsufficientNodes();
            m_Error = 0;
            break;
        case tSaveUtil::RES_NotOwner:
            // Reported as during loading: without it the flow would hold the error with nobody asked.
            Error_NotOwner();
            break;
        default:
            break;
        }
    }
    // Handles both an answer given since the last frame and the 2 set above. Back at 0, the watch
    // can report the next error.
    if (m_Error == 2)
    {
        m_CurrentErrorResult = tSaveUtil::RES_Success;
        m_Error = 0;
    }
}

bool tGame::ProcessChangeDeviceStates(tGame* game)
{
    tSaveSystem* pSave = GetSaveData();
    switch (game->m_ChangingDeviceState)
    {
    case WaitingForFreeSpace:
    {
        // Success starts the measurement, whose result the next stage reads. A failure gives up
        // the device change but still returns true with m_Error at 0, so StepSlot or StepWatch can
        // report it in this same step.
        const tSaveUtil::tResult Result = pSave->GetResult();
        if (Result == tSaveUtil::RES_Success || Result == tSaveUtil::RES_NoResult)
        {
            pSave->TriggerFreespace();
            game->m_ChangingDeviceState = WaitingForExistingSize;
        }
        else
            game->m_ChangingDeviceState = ChangingDeviceStateIdle;
        m_Error = 0;
        return true;
    }
    case WaitingForExistingSize:
    {
        // Back to idle before the checks, so each way out below ends the device change and it is
        // handled once.
        game->m_ChangingDeviceState = ChangingDeviceStateIdle;
        game->m_CurrentErrorResult = tSaveUtil::RES_Success;
        m_Error = 0;
        // The size is the new device's only when its measurement succeeded; a failed one is left to the watch to
        // report.
        const tSaveUtil::tResult Result = pSave->GetResult();
        const bool Measured = Result == tSaveUtil::RES_Success || Result == tSaveUtil::RES_NoResult;
        if (!pSave->IsSavingEnabled() || !Measured || pSave->GetExistingFileSize() == 0)
            return true;
        if (game->m_bAutoSaveDlgDisplayed)
        {
            game->m_State = ConfirmOverwriteShow;
            game->m_bMissingCardAlreadyShown = false;
            // False makes Step stop here, so the overwrite question is asked on the next frame.
            return false;
        }
        if (ZQ_LATER)
        {
            // The release build loads the device's file and judges it as the first load was; the auto-save notice
            // can only follow that judgement.
            game->m_bStorageDialogCancelled = false;
            pSave->TriggerAutoload();
            // LoadGameStart is passed over because the load is already triggered; LoadGameStarted
            // is therefore not called for it.
            game->m_State = LoadGameInProcess;
            return true;
        }
        game->m_State = AutoSaveDialogShow;
        return true;
    }
    default:
        return true;
    }
}
