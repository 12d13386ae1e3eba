/*
 * Shows calibration messages on a menu screen of their own and takes that screen away again. All
 * state is static, shared by one screen and one data store, through which texts and flags reach
 * the layout. Showing a message opens the screen if it is not yet visible; the open handler then
 * prepares a calibration, or hides the screen at once when no user has been set. The close handler
 * undoes what opening did to the cursor and the blur, and clears the user.
 */
#include "Code/Screens/ScreenCalibrate.h"

#include "Code/Main/Cursor.h"
#include "Code/Main/Main.h"
#include "Code/Screens/ScreenGameOptions.h"
#include "Code/Screens/ScreenUtil.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZQDebug/ZQDebug.h"

tMLScreen* tScreenCalibrate::m_pScreen = nullptr;
tMLDS* tScreenCalibrate::m_pDS = nullptr;
// Indexed by tCalibrateMessage, so the order must follow the enumerators; the entries are text
// keys, turned into the displayed text by ScreenUtil_TRCText.
const char* const tScreenCalibrate::m_CalibrateMessage[CALIBRATE_MESSAGE_MAX] = {
    "calibrate_start",   "calibrate_failed_no_sphere", "calibrate_failed_too_bright", "calibrate_failed_motion",
    "calibrate_bright",  "calibrate_motion",           "calibrate_success",           "pseye_no_connect",
    "pseye_sphere_not_visible", "Calibration_corners"};
// -1 means that nobody calibrates; the open handler tests for it.
long tScreenCalibrate::m_CalibrationZQUser = -1;
bool tScreenCalibrate::m_bVisible = false;
bool tScreenCalibrate::m_bCalibrating = false;
bool tScreenCalibrate::m_bCalibrated = false;
long tScreenCalibrate::m_Buttons = 0;
long tScreenCalibrate::m_SuccessTimer = 0;
long tScreenCalibrate::m_bOrigPauseState = 0;
long tScreenCalibrate::m_CornersClicked = 0;
bool tScreenCalibrate::m_bFourCornering = false;
bool tScreenCalibrate::m_bWarning = false;
tCursor* tScreenCalibrate::m_pCalibrationCursor = nullptr;

namespace
{
using tVar = tZQVars::tVar;
constexpr int32_t VAR_MESSAGE = MLDS_ID("msgT");
constexpr int32_t VAR_CORNERSCLICKED = MLDS_ID("crnc");
constexpr int32_t VAR_WARNING = MLDS_ID("Warn");
constexpr int32_t VAR_TOGGLEEYEPOS = MLDS_ID("SEPo");

// The identifiers must match those the setters write to. The TYPE_INVALID entry closes the list
// and has to stay last.
const tZQVars::tVarCreationItem kVars[] = {
    {tVar::TYPE_INTEGER, "ScreenVis", tScreenCalibrate::VAR_SCREENVIS, 0},
    {tVar::TYPE_CONSTPSTRING, "MesssageTxt", VAR_MESSAGE, 0},
    {tVar::TYPE_CONSTPSTRING, "ButtonTxt", MLDS_ID("btnT"), 0},
    {tVar::TYPE_INTEGER, "CornersVisible", MLDS_ID("crnv"), 0},
    {tVar::TYPE_INTEGER, "CornersClicked", VAR_CORNERSCLICKED, 0},
    {tVar::TYPE_INTEGER, "ShowingWarning", VAR_WARNING, 0},
    {tVar::TYPE_INTEGER, "ShowToggleEyePos", VAR_TOGGLEEYEPOS, 0},
    {tVar::TYPE_INVALID, nullptr, 0, 0},
};

void RequestUpdate()
{
    if (tMLScreen* pScreen = tScreenCalibrate::GetScreen())
        pScreen->AddUpdate(tMLScreen::UPDATE_TEXTANDPOSITIONONEFRAME);
}
} // namespace

long tScreenCalibrate::InitialiseDataStores()
{
    // A second call keeps the existing store and its values.
    if (m_pDS != nullptr)
        return 1;
    m_pDS = new tMLDS(DS_NAME, true);
    m_pDS->CreateVarsFromList(kVars);
    m_pDS->SetString(VAR_MESSAGE, "");
    m_pDS->SetString(MLDS_ID("btnT"), "");
    return 1;
}

long tScreenCalibrate::InitialiseEvents()
{
    // The screen lives for the whole run: the reference of the find is kept.
    if (m_pScreen == nullptr)
        m_pScreen = tMLScreen::Find(SCREEN_NAME, false);
    // A menu without this screen still yields 1; m_pScreen then stays null, which the showing and
    // hiding methods test for.
    if (m_pScreen == nullptr)
        return 1;
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, OnScreenOpen);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, OnScreenClose);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_GAINFOCUS, OnGainFocus);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_LOSEFOCUS, OnLoseFocus);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, OnPostReadInput);
    return 1;
}

const char* tScreenCalibrate::GetMessageKey(tCalibrateMessage Message)
{
    return Message >= 0 && Message < CALIBRATE_MESSAGE_MAX ? m_CalibrateMessage[Message] : nullptr;
}

void tScreenCalibrate::SetVisible(bool bVisible)
{
    // The flag is kept even when there is no data store, since DisplayMessage and Hide decide by
    // it.
    m_bVisible = bVisible;
    if (m_pDS != nullptr)
        m_pDS->SetInteger(VAR_SCREENVIS, bVisible ? 1 : 0);
    RequestUpdate();
}

void tScreenCalibrate::SetWarning(bool Warning)
{
    m_bWarning = Warning;
    if (m_pDS != nullptr)
        m_pDS->SetInteger(VAR_WARNING, Warning ? 1 : 0);
}

void tScreenCalibrate::DisplayMessage(tCalibrateMessage Message)
{
    const char* pKey = GetMessageKey(Message);
    ZQASSERT(pKey != nullptr, "tScreenCalibrate: Message enum out of range!");
    // Where the assertion does not stop the program, an unknown message leaves both text and
    // screen as they were.
    if (pKey == nullptr)
        return;
    if (m_pDS != nullptr)
        m_pDS->SetString(VAR_MESSAGE, ScreenUtil_TRCText(pKey));
    // Only a message that finds the screen hidden opens it; later ones just change the text. The
    // flag is set before GoTo because the open handler calls DisplayMessage itself and must not
    // start a second opening.
    if (!m_bVisible)
    {
        ZQDebug_Printf("tScreenCalibrate::Show\n");
        SetVisible(true);
        if (m_pScreen != nullptr)
        {
            m_pScreen->SetInsertPosition(tMLScreen::INSERT_LAST);
            tMenuLib::Get().GoTo(m_pScreen, 0, true);
        }
    }
    RequestUpdate();
}

void tScreenCalibrate::Hide()
{
    ZQDebug_Printf("tScreenCalibrate::Hide\n");
    if (!m_bVisible)
        return;
    // Cleared before the screen is removed, so a further Hide during the removal returns at the
    // test above.
    SetVisible(false);
    if (m_pScreen == nullptr)
        return;
    // If the screen is the current one, the history steps back by one; otherwise it is taken out
    // from among the others and the current screen stays.
    if (tMLHistory::GetCurrentScreen() == m_pScreen)
        tMLHistory::Prev(false, 1, false);
    else
        tMenuLib::Get().RemoveScreen(m_pScreen, nullptr);
}

void* tScreenCalibrate::OnScreenOpen(tMLScreen* pScreen, long, void*, void*)
{
    if (m_pDS != nullptr)
        m_pDS->SetInteger(VAR_TOGGLEEYEPOS, 1);
    // The blur is set for the position just beneath this screen, never below 0: index 3 gives 2,
    // while index 0 would give -1 and becomes 0.
    const long index = tMenuLib::Get().GetScreenIndex(pScreen) - 1;
    tMain::Get().SetDefaultBlurOut(index > 0 ? index : 0);
    m_bOrigPauseState = tScreenGameOptions::GetPauseMenuState();
    if (m_CalibrationZQUser == -1)
    {
        // Shown for the history's sake only: nobody calibrates in this game.
        m_bVisible = true;
        // Hide does nothing while the flag is false, so it is raised first; the screen may have
        // been opened without DisplayMessage.
        Hide();
        return nullptr;
    }
    m_Buttons = -1;
    m_bCalibrating = false;
    m_bCalibrated = false;
    m_bVisible = true;
    m_pCalibrationCursor = nullptr;
    tMenuLib& lib = tMenuLib::Get();
    // Stops at the first match that has a usable cursor. The cast gives null for a cursor of
    // another type, so the pointer may still be null after the loop and is tested before each use.
    for (long user = 0; user < 4 && m_pCalibrationCursor == nullptr; ++user)
        if (lib.GetCurrentUser(user) == m_CalibrationZQUser)
            m_pCalibrationCursor = dynamic_cast<tCursor*>(lib.GetCursor(user));
    SetButtonText();
    if (m_pDS != nullptr)
        m_pDS->SetInteger(VAR_CORNERSCLICKED, 0);
    DisplayMessage(CALIBRATE_MESSAGE_START);
    if (m_pCalibrationCursor != nullptr)
    {
        // The cursor stays hidden for as long as the screen is open; the close handler shows it
        // again.
        m_pCalibrationCursor->SetForceHideAtRendering(true);
        m_pCalibrationCursor->SetCursorType(tCursor::tCursorType_GlowModel);
    }
    m_bFourCornering = false;
    SetWarning(false);
    m_CornersClicked = 0;
    m_SuccessTimer = 0;
    return reinterpret_cast<void*>(-1);
}

void* tScreenCalibrate::OnScreenClose(tMLScreen*, long, void*, void*)
{
    tMain::Get().SetDefaultBlurBackIn();
    if (m_pCalibrationCursor != nullptr)
    {
        m_pCalibrationCursor->SetForceHideAtRendering(false);
        m_pCalibrationCursor->SetCursorType(tCursor::tCursorType_GlowModel);
    }
    // With the user back at -1, the next opening hides itself unless a user is set first.
    SetCalibrationUser(-1);
    m_bVisible = false;
    // Dropped so that no later call reaches a cursor from an earlier calibration.
    m_pCalibrationCursor = nullptr;
    tMain::Get().UpdateMotionColours();
    return reinterpret_cast<void*>(-1);
}
