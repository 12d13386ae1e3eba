/*
 * Runs the autosave warning: it shows the screen, holds its button back while the save system or
 * the keyboard is busy, and tells the game once the player has closed it. The pre-load step makes
 * the data store and binds the close function; the post-load step hooks the handlers to the
 * screen. From then on the handlers talk to the layout through that store's integers, asking for a
 * relayout after a change. Gaining focus lowers the button flag if work is going on, and the
 * update raises it when the work ends.
 */
#include "Code/Screens/ScreenSaveWarning.h"

#include "Code/Keyboard/KeyboardManager.h"
#include "Code/Main/SolmarGame.h"
#include "Code/Main/Main.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenUtil.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"

tScreenSaveWarning::tSaveWarningDS* tScreenSaveWarning::m_pSaveWarningDS = nullptr;
tMLScreen* tScreenNotification::m_pScreen = nullptr;

namespace
{
using tDS = tScreenSaveWarning::tSaveWarningDS;
// The entry with the null name ends the list, so new variables go above it.
const tZQVars::tVarCreationItem kVars[] = {
    {tZQVars::tVar::TYPE_INTEGER, "ButtonFlag", tDS::VAR_BUTTONFLAG, 0},
    {tZQVars::tVar::TYPE_INTEGER, "WarnBoxToggle", tDS::VAR_WARNBOXTOGGLE, 0},
    {tZQVars::tVar::TYPE_INTEGER, "ShowText", tDS::VAR_SHOWTEXT, 0},
    {tZQVars::tVar::TYPE_INTEGER, "ShowScreen", tDS::VAR_SHOWSCREEN, 0},
    {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0},
};

// The save utility at work, or the keyboard still loading its files: the warning's button waits for both.
bool Busy()
{
    return GetSaveData()->Busy() || tKeyboardManager::Get().BusyLoadingFiles();
}
} // namespace

tDS::tSaveWarningDS(const char* pName) : tMLDS(pName, true)
{
    CreateVarsFromList(kVars);
    // The switches all start at 1. This loop also runs over the closing entry, hence the test for
    // a name.
    for (const tZQVars::tVarCreationItem& item : kVars)
        if (item.pName != nullptr)
            SetInteger(item.ID, 1);
}

tDS::~tSaveWarningDS() = default;

void tDS::ShowText(bool Show)
{
    SetInteger(VAR_SHOWTEXT, Show ? 1 : 0);
    ScreenUtil_Relayout();
}

void tDS::HideWarningFrame(bool Show)
{
    // True writes 1 and false writes 0, the same sense as in ShowText.
    SetInteger(VAR_WARNBOXTOGGLE, Show ? 1 : 0);
    ScreenUtil_Relayout();
}

long tScreenSaveWarning::InitialisePreLoad()
{
    // Made once; a repeated call keeps the existing store and its values.
    if (m_pSaveWarningDS == nullptr)
        m_pSaveWarningDS = new tSaveWarningDS("//Menulib/Main/autosave_warning/SaveWarningDS");
    // The pointer is not kept here, so the reference that came with it is given back.
    if (tMLSelectFn* pFn =
            ScreenUtil_BindSelectFn("//menulib/main/autosave_warning/CloseAutoSaveWarning", CloseAutoSaveWarning))
        pFn->DecRef();
    return 1;
}

long tScreenSaveWarning::InitialisePostLoad()
{
    tMLScreen* pScreen = ScreenUtil_FindScreen(SCREEN_NAME);
    // A missing screen is not an error: no handlers are hooked and the result is still 1.
    if (pScreen == nullptr)
        return 1;
    pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_GAINFOCUS, SaveWarningGainFocus);
    pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, SaveWarningUpdate);
    pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_LOSEFOCUS, SaveWarningLoseFocus);
    return 1;
}

void tScreenSaveWarning::CloseAutoSaveWarning(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    // Actions other than the main one leave the warning open and the game unnotified.
    if (Action != ACTION_MAINACTION || m_pSaveWarningDS == nullptr)
        return;
    m_pSaveWarningDS->SetInteger(tDS::VAR_SHOWSCREEN, 0);
    ScreenUtil_Relayout();
    tSolmarGame::Get()->SetIsAutoSaveWarningCompleted(true);
}

void* tScreenSaveWarning::SaveWarningGainFocus(tMLScreen*, long, void*, void*)
{
    if (m_pSaveWarningDS == nullptr)
        return nullptr;
    m_pSaveWarningDS->SetInteger(tDS::VAR_SHOWSCREEN, 1);
    ScreenUtil_Relayout();
    tMain& main = tMain::Get();
    if (!main.IsCursorEnabled())
        main.RenableCursor();
    // The flag is only lowered here. When nothing is busy it keeps its value, which is 1 from the
    // constructor or from an earlier update.
    if (Busy())
        m_pSaveWarningDS->SetInteger(tDS::VAR_BUTTONFLAG, 0);
    ScreenUtil_PlaySound("UI_GENERIC_TRANSITION_FORWARD#");
    ScreenUtil_Relayout();
    return nullptr;
}

void* tScreenSaveWarning::SaveWarningUpdate(tMLScreen*, long, void*, void*)
{
    // The flag is tested first, so Busy() is asked only while the button is held back. Once
    // raised, the flag stays at 1 even if new work starts, until the screen gains focus again
    // during such work.
    if (m_pSaveWarningDS != nullptr && m_pSaveWarningDS->GetInteger(tDS::VAR_BUTTONFLAG) == 0 && !Busy())
    {
        m_pSaveWarningDS->SetInteger(tDS::VAR_BUTTONFLAG, 1);
        ScreenUtil_Relayout();
    }
    // Runs on every update, whatever the state of the store or the button.
    ScreenUtil_SwallowHeldBack();
    return nullptr;
}

void* tScreenSaveWarning::SaveWarningLoseFocus(tMLScreen*, long, void*, void*)
{
    return reinterpret_cast<void*>(-1);
}

long tScreenNotification::InitialisePostLoad()
{
    // The result is 1 even when the screen is not found, so users of m_pScreen have to allow for
    // null.
    m_pScreen = ScreenUtil_FindScreen(SCREEN_NAME);
    return 1;
}
