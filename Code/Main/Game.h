// The start-of-game flow: a state machine, stepped once a frame from the engine's frame-swap callbacks, that waits
// for start-up loading, shows the title and waits for start, checks downloaded content, loads the save file, shows
// the auto-save notice the first time and hands over to the main menu; afterwards it watches the save utility for
// errors while the game is played. What is shown and waited on at each step is the concrete class's (tSolmarGame,
// SolmarGame.h); the flow itself never shows text.
//
// A storage-device change (StorageDeviceChanged) is followed while the game is played: the new device is measured, a
// save file on it is loaded as the first one was, or, when the auto-save notice has already been shown, the player is
// asked whether to overwrite it (ShowConfirmOverwriteMessage) or to play on without saving.
//
// Storage errors: a result that needs the player's answer sets tGame::m_Error to 1 and calls the concrete class's
// reporter, which puts up a dialog; the dialog's answer sets m_Error to 2 and the flow goes on. Every result that
// holds the flow is reported, so the flow never waits without a dialog up.
#pragma once

#include "Code/SaveGame/SaveUtil.h"

class tSaveSystem;
class tZQGamer;

class tGame
{
  public:
    enum tState
    {
        InitialChecks = 0,
        InitialLoading = 1,
        InitialLoadingCompleted = 2,
        WaitForStartButton = 3,
        WaitForCalibration = 4,
        StartButtonIsPressed = 5,
        CheckAchievementTrophyStatus = 6,
        ShowingAchievementStatusDialog = 7,
        CheckGamerTag = 8,
        CheckGamerTagCompleted = 9,
        NoGamerTagNoSaveShowDialog = 10,
        NoGamerTagNoSaveWaitForDialog = 11,
        GamerTagSelectionCompleted = 12,
        GamerTagNotLive = 13,
        GamerTagNotLiveWaitForDialog = 14,
        CheckDLCStart = 15,
        CheckDLCInProcess = 16,
        LoadGameStart = 17,
        LoadGameInProcess = 18,
        LoadGameCompleted = 19,
        ConfirmOverwriteShow = 20,
        ConfirmOverwrite = 21,
        AutoSaveDialogShow = 22,
        AutoSaveDialogInProcess = 23,
        SelectGameSlot = 24,
        CreateGameSlot = 25,
        DeleteGameSlot = 26,
        NameGameSlot = 27,
        MainGameScreens = 28,
    };

    // The steps after the player has chosen another storage device.
    enum tChangingDeviceState
    {
        ChangingDeviceStateIdle = 0,
        WaitingForFreeSpace = 1,
        WaitingForExistingSize = 2,
    };

    tGame();
    virtual ~tGame();
    tGame(const tGame&) = delete;
    tGame& operator=(const tGame&) = delete;

    // Puts Poll on the frame-swap list (once, however often it is called).
    virtual void Initialise();
    virtual void ProfileChanged(tZQGamer*);
    virtual void ContentInstalled();
    virtual void DisplayNotSignedInWarning(long) = 0;
    virtual void Error_FileNotFound() = 0;
    virtual void Error_NoDevice() = 0;
    virtual void Error_FatalBroken() = 0;
    virtual void Error_FatalUnknown() = 0;
    virtual void Error_FatalIOError() = 0;
    virtual void Error_MissingCard() {}
    virtual void Error_FileInvalid() = 0;
    virtual void Error_InsufficientSpace() = 0;
    virtual void Error_Failure() = 0;
    virtual void Error_InsufficientNodes() = 0;
    virtual void Error_NotOwner() = 0;
    virtual bool IsInitialLoadingComplete() = 0;
    virtual bool IsStartButtonPressed() = 0;
    virtual bool IsDLCCompleted() { return true; }
    virtual bool IsLoadingGameCompleted() = 0;
    virtual void InitialiseStartMenu() = 0;
    virtual void LoadGameStarted() = 0;
    virtual void LoadingCompleted() = 0;
    virtual void StartButtonPressed() {}
    virtual void DisplayNoGamerTagWarning() = 0;
    virtual void CheckDLC() {}
    virtual void ShowConfirmOverwriteMessage() = 0;
    virtual void ShowAutoSaveDialog() {}
    virtual void ShowAchievementStatusDialog() = 0;
    virtual bool IsShowingAchievementStatusDialog() = 0;
    virtual bool IsConfirmOverwriteMessageCompleted() = 0;
    virtual bool IsAutoSaveDialogCompleted() { return true; }
    virtual tState IsSelectingGameSlotCompleted() = 0;
    virtual void DisplayProfileChangedDialog() {}
    virtual void DisplayContentInstalledDialog() {}
    virtual void WaitForStartButtonPress() = 0;

    // The frame-swap callback; pUserData is the tGame. Always 0, so the callbacks after it still run.
    static long Poll(void* pData, void* pUserData);

    // Another storage device was chosen: once the game is past its first load, the flow measures the device and,
    // when it holds a save file, loads it (or, with the auto-save notice already shown, asks whether to overwrite it).
    // This platform has one storage; only tests change it.
    void StorageDeviceChanged() { m_ChangingDeviceState = WaitingForFreeSpace; }
    tChangingDeviceState GetChangingDeviceState() const { return m_ChangingDeviceState; }
    // One device-change step, run by the flow's step in the slot states and while the game is played with the save
    // utility idle; false ends that step.
    static bool ProcessChangeDeviceStates(tGame* game);

    // Ignored while the flow waits for start-up loading.
    void SetState(tState State);
    tState GetState() const { return m_State; }
    tSaveUtil::tResult GetCurrentError() const { return m_CurrentErrorResult; }
    bool IsStartupCheckComplete() const { return m_bStartupCheckComplete; }
    long GetZQInputUserIndex() const { return m_ZQInputUserIndex; }

    // The hand-shake with the dialogs: 0 no error open, 1 waiting for the player's answer, 2 answered.
    static long m_Error;

  protected:
    // One step of the current state.
    void Step();
    // Takes the save system's last result into m_CurrentErrorResult and reports it (with no error open).
    void TakeResult(tSaveSystem* pSave);
    // Calls the reporter of m_CurrentErrorResult.
    void DispatchError();
    void StepLoadResult();
    void StepSlot();
    void StepWatch();

    long m_ZQInputUserIndex;
    tSaveUtil::tResult m_CurrentErrorResult;
    bool m_bMissingCardAlreadyShown;
    bool m_bAutoSaveDlgDisplayed;
    bool m_ShowingInsufficientSpaceDialog;
    tState m_State;
    bool m_bStartupCheckComplete;
    bool m_ProcessingState;
    bool m_bProfileChanged;
    bool m_bContentInstalled;
    bool m_bRegistered;
    tChangingDeviceState m_ChangingDeviceState;
    bool m_bStorageDialogCancelled;
};
