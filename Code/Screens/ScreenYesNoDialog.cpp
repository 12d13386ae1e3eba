/*
 * Shows one shared dialog whose texts and answer callback are set by whoever needs a question
 * asked. The caller first calls Reset, then sets the button texts, then calls Open; Reset empties
 * all three buttons, so it has to come first. Open parks the callback until DialogYesNoEnter makes
 * it the live one, YesNoClickBtn sends the answer to it, and DialogYesNoLeave clears callback and
 * texts for the next user. The text buffers are static and the data store points straight at them.
 */
#include "Code/Screens/ScreenYesNoDialog.h"

#include "Code/Main/Main.h"
#include "Code/Screens/ScreenServices.h"
#include "Code/Screens/ScreenUtil.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZQText/ZQFontEncode.h"

#include <algorithm>

char tScreenYesNoDialog::m_acButtonText[3][BUTTON_TEXT_SIZE] = {};
char tScreenYesNoDialog::m_acGeneralText[GENERAL_TEXT_SIZE] = {};
char tScreenYesNoDialog::m_acTitleText[TITLE_TEXT_SIZE] = {};
tMLScreen* tScreenYesNoDialog::m_pScreen = nullptr;
tScreenYesNoDialog::tScreenYesNoDialogDS* tScreenYesNoDialog::m_pScreenYesNoDialogDS = nullptr;
// The live callback answers clicks; the pending one waits from Open until the dialog is entered.
// Both are plain pointers on which no reference is taken here.
tMLSelectFn* tScreenYesNoDialog::m_pBtnCallback = nullptr;
tMLSelectFn* tScreenYesNoDialog::m_pPendingCallback = nullptr;

namespace
{
using tDS = tScreenYesNoDialog::tScreenYesNoDialogDS;
const tZQVars::tVarCreationItemVariableSize kVars[] = {
    {tZQVars::tVar::TYPE_CONSTPSTRING, "Button1", tDS::VAR_BUTTON1, 0, 0},
    {tZQVars::tVar::TYPE_CONSTPSTRING, "Button2", tDS::VAR_BUTTON2, 0, 0},
    {tZQVars::tVar::TYPE_CONSTPSTRING, "Button3", tDS::VAR_BUTTON3, 0, 0},
    {tZQVars::tVar::TYPE_CONSTPSTRING, "Title", tDS::VAR_TITLE, 0, 0},
    {tZQVars::tVar::TYPE_CONSTPSTRING, "GenTextString", tDS::VAR_GENERALTEXT, 0, 0},
    {tZQVars::tVar::TYPE_INTEGER, "GeneralTextToggle", tDS::VAR_GENERALTEXTTOGGLE, 1, 0},
    {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0, 0},
};

// A plain copy cut to the buffer, whole characters only.
void Copy(char* pDest, const char* pSrc, long Size)
{
    // Makes a null source give an empty text.
    pDest[0] = 0;
    if (pSrc != nullptr)
        ZQFont_EncodeStringNCopy(reinterpret_cast<unsigned char*>(pDest), reinterpret_cast<const unsigned char*>(pSrc),
                                 Size);
    // Ends the text whatever the copy wrote: with a Size of 8, byte 7 is zero and at most 7 bytes
    // of text remain.
    pDest[Size - 1] = 0;
}
} // namespace

tDS::tScreenYesNoDialogDS(const char* pName) : tMLDS(pName, true), m_pYesNoClickBtn(nullptr)
{
    CreateVarsFromList(kVars);
    // The texts are the dialog's own buffers, shown as they change.
    SetString(VAR_BUTTON1, tScreenYesNoDialog::m_acButtonText[0]);
    SetString(VAR_BUTTON2, tScreenYesNoDialog::m_acButtonText[1]);
    SetString(VAR_BUTTON3, tScreenYesNoDialog::m_acButtonText[2]);
    SetString(VAR_TITLE, tScreenYesNoDialog::m_acTitleText);
    SetString(VAR_GENERALTEXT, tScreenYesNoDialog::m_acGeneralText);
    SetInteger(VAR_GENERALTEXTTOGGLE, 0);
    // Unlike the title's store, this one keeps the pointer, so it holds the reference until its
    // destructor.
    m_pYesNoClickBtn = ScreenUtil_BindSelectFn("//func/yesnoclickbtn", YesNoClickBtn);
    if (m_pYesNoClickBtn != nullptr)
        m_pYesNoClickBtn->SetData(this);
}

tDS::~tScreenYesNoDialogDS()
{
    if (m_pYesNoClickBtn != nullptr)
        m_pYesNoClickBtn->DecRef();
}

// Serves all the dialog's buttons in two stages: before a button gains the highlight it may refuse
// the user, and on the main action it delivers the answer.
void tDS::YesNoClickBtn(tMLBaseControl* pControl, tMLBaseControl* pControl2, tAction Action, long User, void*)
{
    if (Action == ACTION_PREGAINFOCUS)
    {
        // A dance paused by one player is answered by that player alone.
        const long pausedBy = ScreenServices_Get().DancePausedByInputUser();
        // The menu user is turned into an input user before comparing. If input user 2 paused, a
        // menu user driven by input user 0 is refused; a negative pausedBy means no such limit.
        if (pausedBy >= 0 && tMenuLib::Get().GetCurrentUser(User) != pausedBy)
            tMLBaseControl::SetIgnoreAcceptHighlight(true);
        return;
    }
    if (Action != ACTION_MAINACTION)
        return;
    // Without a callback, a dialog with only its first button is a plain message, and the click
    // goes back one screen. If button two or three has a text, the click leaves the dialog open,
    // as nobody is there to take the choice.
    if (tScreenYesNoDialog::m_pBtnCallback != nullptr)
        tScreenYesNoDialog::m_pBtnCallback->Call(pControl, pControl2, Action, User);
    else if (tScreenYesNoDialog::m_acButtonText[1][0] == 0 && tScreenYesNoDialog::m_acButtonText[2][0] == 0)
        tMLHistory::Prev(true, 1, false);
    // The callback may have put new texts into the buffers, so the layout is renewed after it and
    // not before.
    ScreenUtil_Relayout();
}

long tScreenYesNoDialog::InitialisePreLoad()
{
    if (m_pScreenYesNoDialogDS == nullptr)
        m_pScreenYesNoDialogDS = new tScreenYesNoDialogDS("//Menulib/Main/yesnodialog/YesNoDialogDS");
    return 1;
}

long tScreenYesNoDialog::InitialisePostLoad()
{
    m_pScreen = ScreenUtil_FindScreen(SCREEN_NAME);
    // Without its layout the dialog stays unusable but start-up goes on: Open then does nothing,
    // and the text setters still fill the buffers.
    if (m_pScreen == nullptr)
        return 1;
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, DialogYesNoLeave);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, DialogYesNoEnter);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, DialogYesNoUpdatePostReadInput);
    return 1;
}

// Null for either text empties it. The callback is left alone, so a callback can prepare a
// follow-up question while its own click is still being handled.
void tScreenYesNoDialog::Reset(const char* pTitle, const char* pText)
{
    for (char* pButton : m_acButtonText)
        pButton[0] = 0;
    Copy(m_acTitleText, pTitle, TITLE_TEXT_SIZE);
    Copy(m_acGeneralText, pText, GENERAL_TEXT_SIZE);
    ScreenUtil_RequestUpdate(m_pScreen);
}

void tScreenYesNoDialog::SetButtonOneText(const char* pText)
{
    Copy(m_acButtonText[0], pText, BUTTON_TEXT_SIZE);
    ScreenUtil_RequestUpdate(m_pScreen);
}

void tScreenYesNoDialog::SetButtonTwoText(const char* pText)
{
    Copy(m_acButtonText[1], pText, BUTTON_TEXT_SIZE);
    ScreenUtil_RequestUpdate(m_pScreen);
}

void tScreenYesNoDialog::SetButtonThreeText(const char* pText)
{
    Copy(m_acButtonText[2], pText, BUTTON_TEXT_SIZE);
    ScreenUtil_RequestUpdate(m_pScreen);
}

void tScreenYesNoDialog::Open(tMLSelectFn* pCallback)
{
    if (m_pScreen == nullptr)
        return;
    // Already on screen, so no enter event is counted on to move a pending callback: the new one
    // goes live at once, and the highlight starts afresh for the new question.
    if (tMLHistory::GetCurrentScreen() == m_pScreen)
    {
        m_pBtnCallback = pCallback;
        m_pScreen->ResetHighlight(-1, tMLScreen::HIGHLIGHTCHANGE_RESETHIGHLIGHT);
        return;
    }
    // Must be set before GoTo, because DialogYesNoEnter picks it up from here.
    m_pPendingCallback = pCallback;
    tMenuLib::Get().GoTo(m_pScreen, 0, true);
}

void* tScreenYesNoDialog::DialogYesNoEnter(tMLScreen* pScreen, long, void*, void*)
{
    tMain& main = tMain::Get();
    if (!main.IsCursorEnabled())
        main.RenableCursor();
    // Taken over and cleared in one go, so a later entry without Open does not inherit this
    // callback.
    m_pBtnCallback = m_pPendingCallback;
    m_pPendingCallback = nullptr;
    ScreenUtil_PlaySound("UI_GENERIC_TRANSITION_FORWARD#");
    // The index just below the dialog, but at least 0: a dialog at index 3 gives 2, one at index 0
    // gives 0 instead of -1.
    main.SetDefaultBlurOut(std::max(0L, tMenuLib::Get().GetScreenIndex(pScreen) - 1));
    return nullptr;
}

void* tScreenYesNoDialog::DialogYesNoLeave(tMLScreen*, long, void*, void*)
{
    // Only the live callback is dropped; one parked by Open for the next entry survives.
    m_pBtnCallback = nullptr;
    // Empties the shared buffers, so the next question cannot show a button left over from this
    // one.
    Reset(nullptr, nullptr);
    tMain::Get().SetDefaultBlurBackIn();
    return reinterpret_cast<void*>(-1);
}

void* tScreenYesNoDialog::DialogYesNoUpdatePostReadInput(tMLScreen*, long, void*, void*)
{
    // Done each time input has been read, so menu code that looks at the held buttons afterwards
    // does not see Back while the question is up.
    ScreenUtil_SwallowHeldBack();
    return nullptr;
}
