// The game's start-of-game flow (tGame, Game.h) with what it shows: the title's set-up and its start press, the
// menus handed to the player who pressed start, the save file loaded through the save utility, the auto-save notice,
// the main menu, and the storage dialogs with their answers. The dialogs are the game's one question dialog
// (tScreenYesNoDialog) with texts from the system-message and front-end tables.
//
// Answers (the chosen button's select parameter): on a damaged file, 1 goes on without saving and 2 deletes the file
// and its banner, after which the load runs again and finds nothing (the game's defaults); on a full storage, 1 goes
// on without saving and 2 leaves for the console's data management; on a missing storage (none, or not the game's
// to use) 1 goes on without saving and 2 goes back to the title; on a save file found on a storage device chosen
// while the game is played, 1 overwrites it with the game in progress at the next save and 2 goes on without saving.
// An answered dialog is closed.
#pragma once

#include "Code/Main/Game.h"
#include "MenuLib/MLFunc.h"

class tMLScreen;
class tMLBaseControl;
enum tAction : int32_t;

class tSolmarGame : public tGame
{
  public:
    // Online presence kinds; this platform reports none.
    enum tPresence : int32_t
    {
        PRESENCE_MENUS = 0,
    };

    tSolmarGame();
    ~tSolmarGame() override;

    // The one flow, made on first use (after the engine's callback lists, so it leaves them before they go).
    static tSolmarGame* Get();

    // ---- the flow's hooks ----
    void Initialise() override;
    void DisplayNotSignedInWarning(long) override {}
    void Error_FileNotFound() override {}
    void Error_NoDevice() override;
    void Error_FatalBroken() override {}
    void Error_FatalUnknown() override {}
    void Error_FatalIOError() override {}
    void Error_MissingCard() override;
    void Error_FileInvalid() override;
    void Error_InsufficientSpace() override;
    void Error_Failure() override {}
    void Error_InsufficientNodes() override;
    void Error_NotOwner() override;
    bool IsInitialLoadingComplete() override { return m_InitialLoadingCompleted; }
    bool IsStartButtonPressed() override { return m_StartButtonPressed; }
    bool IsDLCCompleted() override;
    bool IsLoadingGameCompleted() override;
    void InitialiseStartMenu() override;
    void LoadGameStarted() override;
    void LoadingCompleted() override;
    void StartButtonPressed() override;
    void DisplayNoGamerTagWarning() override {}
    void CheckDLC() override;
    void ShowConfirmOverwriteMessage() override;
    void ShowAutoSaveDialog() override;
    void ShowAchievementStatusDialog() override {}
    bool IsShowingAchievementStatusDialog() override { return false; }
    bool IsConfirmOverwriteMessageCompleted() override { return m_OverwriteConfirmCompleted; }
    bool IsAutoSaveDialogCompleted() override { return m_AutoSaveWarningCompleted; }
    tState IsSelectingGameSlotCompleted() override { return m_GameSlotState; }
    void WaitForStartButtonPress() override;

    // ---- called by start-up and the screens ----
    void SetIsInitialLoadingComplete(bool Complete) { m_InitialLoadingCompleted = Complete; }
    // The title: InputUser pressed start.
    void SetStartButtonPressed(bool Pressed, long InputUser);
    // The auto-save notice was acknowledged.
    void SetIsAutoSaveWarningCompleted(bool Completed) { m_AutoSaveWarningCompleted = Completed; }
    // The title has been entered: the flow sets it up again.
    void OnStartScreen();
    // The main menu has the focus: the way to it is over.
    void CompletedGameSlotSelection();
    void SetPresence(long, tPresence, bool) {}

    // The question dialog's answer.
    static void DialogCallbackFunc(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void* pData);
    // The number of 128 KiB blocks a save file of that many bytes takes on the storage (whole 16 KiB blocks).
    static unsigned long BlocksNeeded(unsigned long Bytes);

    // Back to the state of a program that has just started (tests run the flow more than once).
    void Reset();

  private:
    void Answer(long Answer);
    // The answer to the overwrite question: 1 overwrites, 2 plays on without saving.
    void AnswerOverwrite(long Answer);
    // Fills and opens the question dialog; pButtonTwo null for one button.
    void ShowDialog(const char* pBody, const char* pButtonOne, const char* pButtonTwo);

    tState m_GameSlotState;
    bool m_InitialLoadingCompleted;
    bool m_StartButtonPressed;
    tMLScreen* m_pDialog;
    bool m_AddedUpdateToStartMenu;
    tMLSelectFn* m_pDialogCallBack;
    bool m_AutoSaveWarningCompleted;
    bool m_bDLCMountedAdded;
    // The overwrite question is up, and it has been answered.
    bool m_bOverwritePrompt;
    bool m_OverwriteConfirmCompleted;
};
