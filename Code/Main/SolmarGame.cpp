/*
 * Carries the start-of-game flow from the title to the main menu through the hooks and polls of
 * tGame. Work begins in one hook and its end is polled in another, as with the autoload and the
 * content check. Storage errors share one dialog, whose buttons come back through
 * DialogCallbackFunc to Answer, where the flow's state and current error decide what the answer
 * means. Initialise has to find that dialog first, so ShowDialog calls it again while it is
 * missing.
 */
#include "Code/Main/SolmarGame.h"

#include "Code/Main/DCManager.h"
#include "Code/Main/Main.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenSaveWarning.h"
#include "Code/Screens/ScreenStartMenu.h"
#include "Code/Screens/ScreenUtil.h"
#include "Code/Screens/ScreenYesNoDialog.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"
#include "ZQText/ZQText.h"

namespace
{
constexpr const char* kMainMenu = "//MenuLib/Main/mainmenu";

// Content mounted by the platform needs nothing of the game.
long DLCMounted(void*, void*)
{
    return 0;
}
} // namespace

tSolmarGame* tSolmarGame::Get()
{
    static tSolmarGame s_Game;
    return &s_Game;
}

tSolmarGame::tSolmarGame()
    : m_GameSlotState(InitialChecks), m_InitialLoadingCompleted(false), m_StartButtonPressed(false), m_pDialog(nullptr),
      m_AddedUpdateToStartMenu(false), m_pDialogCallBack(nullptr), m_AutoSaveWarningCompleted(false),
      m_bDLCMountedAdded(false), m_bOverwritePrompt(false), m_OverwriteConfirmCompleted(false)
{
}

// The callback list holds this object as its user pointer, so the entry has to go before the
// object does.
tSolmarGame::~tSolmarGame()
{
    if (m_bDLCMountedAdded)
        g_ZQCB_DLCMounted.RemoveFn(DLCMounted, this);
}

// Clears the flow's state but leaves m_pDialogCallBack and m_bDLCMountedAdded alone, because those
// registrations are still in place and the next Initialise must not make them twice. m_pDialog is
// dropped and looked up again then.
void tSolmarGame::Reset()
{
    if (m_bRegistered)
        g_ZQCB_FrameSwap.RemoveFn(Poll, this);
    m_bRegistered = false;
    m_ZQInputUserIndex = 0;
    m_CurrentErrorResult = tSaveUtil::RES_Success;
    m_bMissingCardAlreadyShown = m_bAutoSaveDlgDisplayed = m_ShowingInsufficientSpaceDialog = false;
    m_State = InitialChecks;
    m_ProcessingState = false;
    m_GameSlotState = InitialChecks;
    m_InitialLoadingCompleted = m_StartButtonPressed = m_AddedUpdateToStartMenu = m_AutoSaveWarningCompleted = false;
    m_pDialog = nullptr;
    m_ChangingDeviceState = ChangingDeviceStateIdle;
    m_bStorageDialogCancelled = m_bOverwritePrompt = m_OverwriteConfirmCompleted = false;
    m_Error = 0;
}

// May be called repeatedly, as each part runs only while its pointer or flag says it is missing.
// The mount callback is added only once the dialog has been found, because of the early return.
void tSolmarGame::Initialise()
{
    tGame::Initialise();
    if (m_pDialog == nullptr)
    {
        // Without the dialog in the loaded menus the next call tries again.
        m_pDialog = ScreenUtil_FindScreen(tScreenYesNoDialog::SCREEN_NAME);
        if (m_pDialog == nullptr)
            return;
        if (m_pDialogCallBack == nullptr)
            m_pDialogCallBack = ScreenUtil_BindSelectFn("//func/DialogCallBack", DialogCallbackFunc);
        if (m_pDialogCallBack != nullptr)
            m_pDialogCallBack->SetData(this);
    }
    if (!m_bDLCMountedAdded)
        m_bDLCMountedAdded = g_ZQCB_DLCMounted.AddFn(DLCMounted, this);
}

void tSolmarGame::InitialiseStartMenu()
{
    Initialise();
    GetDCManager()->CloseContent();
    // Switches saving back on, so a choice to go on without saving lasts only until the title is
    // set up again. StartButtonPressed repeats the call with the player's index.
    GetSaveData()->SetSavingEnabled(true, -1);
    m_StartButtonPressed = false;
    tScreenStartMenu::FinishedLoading();
    tScreenStartMenu::SetAttractModeTimer(ZQSys_GetTime());
    tMLScreen::Update(false);
}

// Adds the title's update once, however often it is called. Without a title screen the flag stays
// false and a later call tries again.
void tSolmarGame::WaitForStartButtonPress()
{
    tMLScreen* pTitle = tScreenStartMenu::GetScreen();
    if (pTitle != nullptr && !m_AddedUpdateToStartMenu)
    {
        m_AddedUpdateToStartMenu = true;
        pTitle->AddUpdate(tMLScreen::UPDATE_TEXTONEFRAME);
    }
}

void tSolmarGame::StartButtonPressed()
{
    tGame::StartButtonPressed();
    m_GameSlotState = MainGameScreens;
    GetSaveData()->ClearProfilesAndUser();
    tMenuLib& lib = tMenuLib::Get();
    for (long user = 1; user < tMenuLib::MAXUSERS; ++user)
        lib.SetAllowedUserMask(user, 0);
    lib.SetAllowedUserMask(0, ~0ul);
    const long input = m_ZQInputUserIndex;
    // Allows menu user 0 just the input of the player who pressed start: index 2 gives mask 4. An
    // index outside 0 to 31 gives mask 0, which also keeps the shift within the type's width.
    lib.SetAllowedUserMask(0, input >= 0 && input < 32 ? 1ul << input : 0ul);
    for (long user = 1; user < tMenuLib::MAXUSERS; ++user)
        lib.SetAllowedUserMask(user, 0);
    GetSaveData()->SetSavingEnabled(true, m_ZQInputUserIndex);
    tScreenStartMenu::SetLoaded(false);
}

void tSolmarGame::CheckDLC()
{
    tDCManager* pManager = GetDCManager();
    if (pManager->IsDCSupported())
        pManager->StartCheckDC();
}

// Unsupported content counts as completed, so the flow does not wait for a check that CheckDLC did
// not start.
bool tSolmarGame::IsDLCCompleted()
{
    tDCManager* pManager = GetDCManager();
    return !pManager->IsDCSupported() || pManager->CheckDC();
}

void tSolmarGame::LoadGameStarted()
{
    GetSaveData()->TriggerAutoload();
}

bool tSolmarGame::IsLoadingGameCompleted()
{
    return !GetSaveData()->Busy();
}

// With saving off there is nothing to warn about, so the main menu opens at once. Otherwise the
// completed flag is cleared before the notice opens, so that an earlier acknowledgement does not
// count for it.
void tSolmarGame::ShowAutoSaveDialog()
{
    if (!GetSaveData()->IsSavingEnabled())
    {
        tMenuLib::Get().GoTo(kMainMenu, 0, false);
        return;
    }
    m_bAutoSaveDlgDisplayed = true;
    m_AutoSaveWarningCompleted = false;
    // The notice's frame is shown (the store's argument says whether it shows).
    if (tScreenSaveWarning::GetDataStore() != nullptr)
        tScreenSaveWarning::GetDataStore()->HideWarningFrame(true);
    tMenuLib::Get().GoTo(tScreenSaveWarning::SCREEN_NAME, 0, false);
}

void tSolmarGame::LoadingCompleted()
{
    m_GameSlotState = MainGameScreens;
    tMenuLib::Get().GoTo(kMainMenu, 0, false);
}

void tSolmarGame::SetStartButtonPressed(bool Pressed, long InputUser)
{
    m_StartButtonPressed = Pressed;
    m_ZQInputUserIndex = InputUser;
}

void tSolmarGame::OnStartScreen()
{
    if (m_State == GamerTagSelectionCompleted)
        return;
    SetState(InitialLoadingCompleted);
    tScreenStartMenu::ResetStartButtonPressedBy();
}

// StartButtonPressed and LoadingCompleted also set m_GameSlotState to MainGameScreens. After
// either of them this returns at once and leaves the state, m_Error and the save result as they
// are.
void tSolmarGame::CompletedGameSlotSelection()
{
    if (m_GameSlotState == MainGameScreens)
        return;
    m_GameSlotState = MainGameScreens;
    SetState(MainGameScreens);
    m_Error = 0;
    GetSaveData()->ClearResult();
}

// Rounds up twice, first to 16 KiB blocks and then to groups of eight. 131072 bytes are 8 small
// blocks and give 1; 131073 bytes are 9 and give 2. Zero bytes give 0.
unsigned long tSolmarGame::BlocksNeeded(unsigned long Bytes)
{
    const unsigned long blocks16k = (Bytes + 16383) / 16384;
    return (blocks16k + 7) / 8;
}

void tSolmarGame::ShowDialog(const char* pBody, const char* pButtonOne, const char* pButtonTwo)
{
    if (m_pDialog == nullptr)
        Initialise();
    tScreenYesNoDialog::Reset(nullptr, pBody);
    tScreenYesNoDialog::SetButtonOneText(pButtonOne);
    if (pButtonTwo != nullptr)
        tScreenYesNoDialog::SetButtonTwoText(pButtonTwo);
    ZQDebug_Printf("[SAVEGAME] Dialog: %s\n", pBody);
    tScreenYesNoDialog::Open(m_pDialogCallBack);
}

// The order of the buttons is tied to Answer, where 1 turns saving off and 2 deletes the file.
void tSolmarGame::Error_FileInvalid()
{
    ShowDialog(ScreenUtil_TRCText("NAND_07"), ScreenUtil_TRCText("NAND_07b"), ScreenUtil_TRCText("NAND_07c"));
}

// The flag is set before the dialog opens, so a repeated report of the error does not open it
// again. Without a text table the message's name is shown.
void tSolmarGame::Error_InsufficientSpace()
{
    if (m_ShowingInsufficientSpaceDialog)
        return;
    m_ShowingInsufficientSpaceDialog = true;
    const unsigned long blocks = BlocksNeeded(GetSaveData()->GetRealActualSaveFileSize());
    const tZQText* pTable = tMain::Get().GetTRCText();
    const char* pBody = pTable != nullptr ? pTable->MessageToString("NAND_02", blocks) : "NAND_02";
    ShowDialog(pBody, ScreenUtil_TRCText("NAND_02b"), ScreenUtil_TRCText("NAND_02c"));
}

void tSolmarGame::Error_InsufficientNodes()
{
    ShowDialog(ScreenUtil_TRCText("NAND_03"), ScreenUtil_TRCText("NAND_03b"), ScreenUtil_TRCText("NAND_03c"));
}

void tSolmarGame::Error_NotOwner()
{
    ShowDialog(ScreenUtil_TRCText("not_owner"), ScreenUtil_MainText("ok"), nullptr);
}

// No storage: the player goes on without saving or goes back to the title, rather than the flow waiting for an
// answer that nothing would ask for.
void tSolmarGame::Error_NoDevice()
{
    ShowDialog(ScreenUtil_TRCText("no_storage_saving_disabled"), ScreenUtil_MainText("answer_yes"),
               ScreenUtil_MainText("answer_no"));
}

// The storage went missing: the player is told and goes on without saving.
void tSolmarGame::Error_MissingCard()
{
    tGame::Error_MissingCard();
    ShowDialog(ScreenUtil_TRCText("missing_storage_saving_disabled"), ScreenUtil_MainText("ok"), nullptr);
}

// Reacts to the main action alone. The data pointer is the one Initialise set; when it is null the
// single game object takes the answer.
void tSolmarGame::DialogCallbackFunc(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void* pData)
{
    if (Action != ACTION_MAINACTION || pControl == nullptr)
        return;
    tSolmarGame* pGame = pData != nullptr ? static_cast<tSolmarGame*>(pData) : Get();
    pGame->Answer(pControl->GetSelectFnParam());
}

// Clears the completed flag before asking, because the flow polls it through
// IsConfirmOverwriteMessageCompleted and an old answer would otherwise count for the new question.
void tSolmarGame::ShowConfirmOverwriteMessage()
{
    m_bOverwritePrompt = true;
    m_OverwriteConfirmCompleted = false;
    ShowDialog(ScreenUtil_TRCText("corrupted_save"), ScreenUtil_TRCText("overwrite_save"),
               ScreenUtil_TRCText("continue_without_saving"));
}

// Marks the question as answered whichever way it went. Overwriting moves on to the state in
// m_GameSlotState with m_Error 0; declining turns saving off and sets m_Error to 2.
void tSolmarGame::AnswerOverwrite(long Answer)
{
    m_bOverwritePrompt = false;
    m_OverwriteConfirmCompleted = true;
    if (Answer == 1)
    {
        // Saving stays on: the game's next save writes over the device's file.
        SetState(IsSelectingGameSlotCompleted());
        m_Error = 0;
        return;
    }
    tScreenYesNoDialog::Reset(nullptr, ScreenUtil_TRCText("corrupted_save"));
    tScreenYesNoDialog::SetButtonOneText(ScreenUtil_TRCText("overwrite_save"));
    tScreenYesNoDialog::SetButtonTwoText(ScreenUtil_TRCText("continue_without_saving"));
    // The load runs again with saving off, which finds nothing to load and goes on to the main menu.
    if (GetState() != MainGameScreens)
        SetState(LoadGameStart);
    GetSaveData()->SetSavingEnabled(false, -1);
    m_Error = 2;
}

void tSolmarGame::Answer(long Answer)
{
    if (Answer != 1 && Answer != 2)
        return;
    tSaveSystem* pSave = GetSaveData();
    // The state is read once, before AnswerOverwrite can change it. An overwrite answer therefore
    // does not run into the error switch below, even when it has just moved the flow to
    // MainGameScreens.
    const tState state = GetState();
    if (state == ConfirmOverwrite)
        AnswerOverwrite(Answer);
    const bool answered = state == LoadGameCompleted || state == SelectGameSlot || state == MainGameScreens;
    bool backToTitle = false;
    if (answered)
    {
        // What 1 and 2 mean depends on the error. Branches that turn saving off or delete the file
        // set m_Error to 2; those that leave for data management or the title do not touch it.
        switch (GetCurrentError())
        {
        case tSaveUtil::RES_FileInvalid:
        case tSaveUtil::RES_Failure:
            if (Answer == 1)
                pSave->SetSavingEnabled(false, -1);
            else
                pSave->TriggerDelete();
            m_Error = 2;
            break;
        case tSaveUtil::RES_InsufficientSpace:
        case tSaveUtil::RES_InsufficientNodes:
            if (Answer == 1)
            {
                pSave->SetSavingEnabled(false, -1);
                m_Error = 2;
            }
            else
                MSSys_ReturnToDataManager();
            break;
        case tSaveUtil::RES_NotOwner:
        case tSaveUtil::RES_MissingCard:
            pSave->SetSavingEnabled(false, -1);
            m_Error = 2;
            break;
        case tSaveUtil::RES_NoDevice:
            if (Answer == 1)
            {
                pSave->SetSavingEnabled(false, -1);
                m_Error = 2;
            }
            else
                backToTitle = true;
            break;
        default:
            break;
        }
    }
    // The answer closes the dialog; the flow's next screen change, if any, follows from the screen beneath.
    if (m_pDialog != nullptr && tMLHistory::GetCurrentScreen() == m_pDialog)
        tMLHistory::Prev(true, 1, false);
    // Waits until the dialog has been closed. Clearing the start press makes the title wait for a
    // new one, which may come from another player.
    if (backToTitle)
    {
        m_StartButtonPressed = false;
        SetState(InitialLoadingCompleted);
        tScreenStartMenu::ResetStartButtonPressedBy();
    }
}
