// Selection: pressing and releasing select on the highlight runs its select function (or drops a dragged control
// onto it, or drags a scroll bar), back leaves the screen or closes a menu, and a control flagged AutoClick clicks
// itself once it has been highlighted long enough.
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLKeyboard.h"
#include "MenuLib/MLMenu.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

#include <cstdint>

// While set, NormalSelection drops a select release without running it, but still ends the press.
bool tMLScreen::m_sIgnoreSelectButton = false;
bool tMLScreen::m_sMoveBack = false;
tMLBaseControl* tMLScreen::m_spMoveBack = nullptr;
// In seconds. A negative value turns tool tips off, and 0 lets them open without a wait.
int8_t tMLScreen::m_sToolTipDelay = 0;
// Where the press was last taken up. During a scroll drag the Y value moves along with the
// pointer.
int16_t tMLScreen::m_PressCursorX[tMenuLib::MAXUSERS] = {};
int16_t tMLScreen::m_PressCursorY[tMenuLib::MAXUSERS] = {};
int16_t tMLScreen::m_AnalogueScroll[tMenuLib::MAXUSERS] = {};
long tMLScreen::m_sInitFade = 0;

namespace
{
constexpr uint32_t kAutoClickMS = 1000;
// A style that resets the transitions of hidden controls asks for that fade once its control was selected.
constexpr long kFadeResetHidden = 2;
bool ResetsHiddenTransitions(const tMLBaseControl* pCtrl)
{
    return pCtrl != nullptr && pCtrl->GetStyle() != nullptr && pCtrl->GetStyle()->GetResetNonVisibleTransitions();
}
} // namespace

// Returns true once the release has been consumed, even if the highlight has no select function,
// so that callers do nothing further with it.
bool tMLScreen::SecondAction(long User, unsigned long Released)
{
    tMLBaseControl* h = m_pHighlighted[User];
    if ((Released & tMenuLib::GetSecondActionButtons()) == 0 || h == nullptr)
        return false;
    SetDueReleaseSound(h->GetStyle(), false);
    if (tMLSelectFn* pFn = h->GetSelectFn())
        pFn->Call(h, nullptr, ACTION_SECONDACTION, User);
    return true;
}

void tMLScreen::OpenSubMenu(long User, tMLBaseControl* pItem, tMLBaseControl* pPressed, tMLBaseControl* pSub)
{
    // The item's function, or failing that the top menu's, runs before the sub-menu opens and so
    // can still prepare it.
    if (tMLSelectFn* pFn = pItem->GetSelectFn())
        pFn->Call(pItem, pPressed, ACTION_OPENSUBMENU, User);
    else if (tMLBaseControl* pTop = GetOpenMenu(GetNumMenusOpen() - 1);
             pTop != nullptr && pTop->GetSelectFn() != nullptr)
        pTop->GetSelectFn()->Call(pPressed, nullptr, ACTION_OPENSUBMENU, User);
    SetMuteOpenMenu(true);
    OpenMenu(User, pSub, pItem, -1, nullptr, 0);
    SetMuteOpenMenu(false);
}

// Runs on every frame in which select is held. The first call records the pressed control; later
// ones find it in m_spSelectDown and only scroll or update the pressed look.
void tMLScreen::PressHighlight(long User, bool PlaySound)
{
    ZQASSERTL(User >= 0, ASSERT_FATAL, "User>=0");
    if (User < 0 || User >= tMenuLib::MAXUSERS)
        return;
    tMLBaseControl* pPressed = m_spSelectDown[User];
    tMLBaseControl* pBar = ScrollingBarEntry(User);
    tMLBaseControl* h = m_pHighlighted[User];
    if (pPressed != nullptr)
    {
        if (pBar != nullptr)
        {
            // Dragging a scroll bar: the content follows the pointer from where the press was last taken up.
            long offset = m_AnalogueScroll[User] + (m_PressCursorY[User] - m_RCursorY[User]);
            // The furthest the content can move: 500 units in a bar of 200 gives 300. Content that
            // fits gives 0, which pins the offset and counts as being at the bottom.
            long max = pBar->GetTotalHeight() - pBar->GetHeight();
            if (max < 0)
                max = 0;
            // Moving the pointer up raises the offset: from 295, a press at Y 100 and a pointer at
            // Y 90 give 305, cut to 300.
            offset = offset < 0 ? 0 : offset > max ? max : offset;
            pBar->ScrollVTo(static_cast<short>(offset));
            m_AnalogueScroll[User] = static_cast<int16_t>(offset);
            pBar->SetScrollAtBottom(offset >= max);
            // The movement so far is now in m_AnalogueScroll, so the start point moves to the
            // pointer; otherwise the next frame would add the same distance again.
            m_PressCursorY[User] = m_RCursorY[User];
        }
        if (PlaySound && pPressed->GetStyle() != nullptr)
            pPressed->GetStyle()->PlayPress(pPressed->GetAllowDrag() && pPressed != h);
        if (pPressed == h)
        {
            if (pBar == nullptr)
                h->SetState(MLSTATE_CLICKED);
        }
        else if (h != nullptr)
        {
            // The highlight left the pressed control with select still down. Without dragging, the
            // new highlight takes over the pressed look, yet m_spSelectDown keeps the old control,
            // so the release selects neither unless the highlight returns.
            if (!pPressed->GetAllowDrag())
            {
                if (!pPressed->GetDisabled())
                    pPressed->SetState(MLSTATE_NORMAL);
                if (pBar == nullptr)
                    h->SetState(MLSTATE_CLICKED);
            }
            else
            {
                // A dragged control stays pressed while the possible target shows as highlighted
                // only.
                if (!pPressed->GetDisabled())
                    pPressed->SetState(MLSTATE_CLICKED);
                h->SetState(MLSTATE_OVER);
            }
        }
        return;
    }
    if (pBar == nullptr && h != nullptr)
    {
        if (h->GetStyle() != nullptr)
            h->GetStyle()->PlayPress(false);
        h->SetState(MLSTATE_CLICKED);
        m_spSelectDown[User] = h;
        m_PressCursorX[User] = m_RCursorX[User];
        m_PressCursorY[User] = m_RCursorY[User];
    }
    else if (pBar != nullptr)
    {
        // The bar itself is recorded as pressed, and the drag continues from its present scroll
        // offset.
        m_spSelectDown[User] = pBar;
        m_PressCursorX[User] = m_RCursorX[User];
        m_PressCursorY[User] = m_RCursorY[User];
        m_AnalogueScroll[User] = pBar->GetVScrollOffset();
    }
}

void tMLScreen::RunSelect(long User, tMLBaseControl* pControl, tMLBaseControl* pPressed, tAction Action)
{
    // An editable control (or part) is typed into instead of selected.
    if (pControl->FindCtrlInheritsRenderStateEditable() != nullptr)
    {
        tMLKeyboard::Open();
        return;
    }
    // Requested before the select function runs, so the text of dependent controls is refreshed
    // even if that function leaves the screen.
    if (pControl->GetDependants())
        AddUpdate(UPDATE_TEXTONEFRAME);
    m_sMoveBack = false;
    m_spMoveBack = pPressed;
    if (tMLSelectFn* pFn = pControl->GetSelectFn())
        pFn->Call(pControl, pPressed, Action, User);
}

// Finishes a press. The highlight is selected if it is the pressed control, or if the pressed
// control may be dragged, which makes this a drop; a scroll drag selects nothing. Clearing
// m_spSelectDown is left to NormalSelection.
void tMLScreen::ReleaseSelect(long User)
{
    tMLStyle::StopDragSound();
    tMLBaseControl* pPressed = m_spSelectDown[User];
    if (pPressed != nullptr && !pPressed->GetDisabled())
        pPressed->SetState(MLSTATE_NORMAL);
    tMLBaseControl* h = m_pHighlighted[User];
    if (h == nullptr || pPressed == nullptr || (h != pPressed && !pPressed->GetAllowDrag()) ||
        ScrollingBarEntry(User) != nullptr)
        return;
    // Read before the select function runs, since that may change the controls.
    const bool resetFade = ResetsHiddenTransitions(pPressed);
    if (h->GetStyle() != nullptr)
        h->GetStyle()->PlayRelease(h != pPressed);
    if (h->GetStyle() != nullptr && h->GetStyle()->GetCheckableDefault())
        h->Check();
    tMenuLib& rLib = tMenuLib::Get();
    // Menu count, current screen and queued screen changes are noted here and compared after the
    // call. If one differs, the automatic move is left out, as it would act on something other
    // than what was selected.
    const long menus = GetNumMenusOpen();
    tMLScreen* pCurrent = tMLHistory::Get().GetCurrentScreen();
    const long gotos = rLib.GetNumGoTosInQueue();
    RunSelect(User, h, pPressed, ACTION_MAINACTION);
    // The control's automatic move runs next frame, unless the select function changed what is shown.
    if (GetNumMenusOpen() == menus && tMLHistory::Get().GetCurrentScreen() == pCurrent &&
        rLib.GetNumGoTosInQueue() == gotos && m_pHighlighted[User] != nullptr)
        m_sPendingMove[User] = (m_sPendingMove[User] & ~7u) | static_cast<uint32_t>(m_pHighlighted[User]->GetMove());
    if (resetFade)
        m_sInitFade = kFadeResetHidden;
}

// A highlight held without input opens its tool tip once: not again for the control whose tip opened last, and not
// over another tip. With menus open the wait must be strictly longer than the delay.
bool tMLScreen::ToolTipDue(long User, tMLBaseControl* pHighlight, bool bStrictlyLonger) const
{
    // Only a control with non-empty sub-text has a tip to show.
    const char* pSubText = pHighlight->GetSubText();
    if (pSubText == nullptr || *pSubText == 0 || pHighlight == m_spLastToolTip || m_sToolTipOpen ||
        m_sToolTipDelay < 0 || tMLHistory::GetCurrentScreen() != this)
        return false;
    const uint32_t waited = ZQSys_GetTime() - tMenuLib::Get().GetLastInputTime(User);
    const uint32_t delay = static_cast<uint32_t>(m_sToolTipDelay) * 1000u;
    // With a delay of 2, exactly 2000 ms is enough on a plain screen, while an open menu needs at
    // least one more.
    return bStrictlyLonger ? waited > delay : waited >= delay;
}

// Handles a user's buttons while no menu takes them. The tests are in order of priority and at
// most one acts per call: held select, released select, second action, automatic click, back, then
// the tool tip.
void tMLScreen::NormalSelection(long User)
{
    ZQASSERTL(User >= 0, ASSERT_FATAL, "User>=0");
    if (User < 0 || User >= tMenuLib::MAXUSERS)
        return;
    tMenuLib& rLib = tMenuLib::Get();
    const unsigned long held = rLib.GetButtons(User);
    const unsigned long released = rLib.GetReleasedButtons(User);
    if ((held & BUTTON_SELECT) != 0)
    {
        PressHighlight(User, true);
        return;
    }
    if ((released & BUTTON_SELECT) != 0)
    {
        if (!m_sIgnoreSelectButton)
            ReleaseSelect(User);
        // ReleaseSelect plays its sound directly, so one still waiting for the next frame is
        // discarded.
        ForgetReleaseSound();
        m_spSelectDown[User] = nullptr;
        return;
    }
    if (SecondAction(User, released))
        return;
    tMLBaseControl* h = m_pHighlighted[User];
    // The last control clicked this way is excluded, or it would click itself again on every frame
    // after the first second.
    if (h != nullptr && h->GetAutoClick() && h != m_pLastAutoClick &&
        ZQSys_GetTime() - rLib.GetLastHighlightChangeTime(User) > kAutoClickMS)
    {
        m_pLastAutoClick = h;
        h->Check();
        RunSelect(User, h, nullptr, ACTION_AUTOCLICK);
        if (ResetsHiddenTransitions(h))
            m_sInitFade = kFadeResetHidden;
        return;
    }
    // The shift is done before the mask: an ignore mask of 2 blocks user 1's back button and
    // leaves user 0's working.
    if ((released & BUTTON_BACK) != 0 && tMenuLib::GetAllowNextPrevButtons() &&
        (rLib.GetIgnoreUserMask() >> User & 1u) == 0)
    {
        // Back together with BUTTON_4, held or just released, goes forward in the history instead.
        if (((released | held) & BUTTON_4) == 0)
            tMLHistory::Prev(true, 1, false);
        else
        {
            tMLHistory::Next();
            m_sQuickNaved = true;
        }
        return;
    }
    if (h != nullptr && ToolTipDue(User, h, false))
        OpenToolTip(h);
}

void tMLScreen::MenuSelection(long User, bool Moved)
{
    ZQASSERTL(User >= 0, ASSERT_FATAL, "User>=0");
    if (User < 0 || User >= tMenuLib::MAXUSERS)
        return;
    tMenuLib& rLib = tMenuLib::Get();
    const unsigned long held = rLib.GetButtons(User);
    const unsigned long released = rLib.GetReleasedButtons(User);
    const long top = GetNumMenusOpen() - 1;
    // A level with this flag also takes right as select and left as back; top is -1 when no menu
    // is open, hence the range test.
    const bool lrSelBack = top >= 0 && m_sUseLRAsSelBack[top];
    if ((held & BUTTON_SELECT) != 0)
    {
        PressHighlight(User, true);
        return;
    }
    if ((released & BUTTON_SELECT) != 0 || (lrSelBack && (released & BUTTON_RIGHT) != 0))
    {
        tMLBaseControl* pPressed = m_spSelectDown[User];
        if (pPressed != nullptr && !pPressed->GetDisabled())
            pPressed->SetState(MLSTATE_NORMAL);
        // Cleared first so that the test near the end of this branch can tell whether this
        // selection queued a sound.
        ForgetReleaseSound();
        tMLBaseControl* h = m_pHighlighted[User];
        bool resetFade = false;
        if (h != nullptr && h == pPressed)
        {
            resetFade = ResetsHiddenTransitions(h);
            tMLStyle::StopDragSound();
        }
        // An item with a sub-menu opens it instead of being chosen, unless it takes the focus (its sub-menu is
        // then open already) and was not reached by a sideways press.
        tMLBaseControl* pSub = h != nullptr && h == pPressed && h->GetCtrlType() == tMLBaseControl::CTRLTYPE_MENUITEM
                                   ? static_cast<tMLMenuItem*>(h)->GetSubMenu()
                                   : nullptr;
        if (pSub != nullptr && (!h->GetGainFocus() || Moved))
        {
            OpenSubMenu(User, h, pPressed, pSub);
            // Keeps the item from also being chosen below.
            h = nullptr;
        }
        else if (pSub != nullptr && top >= 1 && GetMenuParent(top - 1) == GetOpenMenu(top))
        {
            // The focused item's preview under its menu opens for real, and the item is still chosen.
            OpenSubMenu(User, h, pPressed, pSub);
        }
        if (h != nullptr && h == pPressed)
        {
            // The menu and its function are fetched now because CloseMenu takes the level off the
            // stack before they are used.
            tMLBaseControl* pTopMenu = GetOpenMenu(top);
            tMLSelectFn* pMenuFn = pTopMenu != nullptr ? pTopMenu->GetSelectFn() : nullptr;
            // Records the chosen entry one slot above the top, where GetMenuParent can still find
            // it after its menu has closed. With ten menus open that slot does not exist, so the
            // write is skipped.
            if (top + 1 < MAXMENUS)
                SetMenuParent(top + 1, h);
            if ((m_sAutoCloseMenu >> top & 1u) != 0)
            {
                // An entry in a table's item row stands for the row's item.
                const tMLBaseControl* pRow = h->FindParentDataStoreRow();
                // Closing comes before the select function, so that function runs with this menu
                // gone and may open another or change the screen without having it closed again
                // here.
                CloseMenu(true, pTopMenu != nullptr && pTopMenu->GetCtrlType() == tMLBaseControl::CTRLTYPE_MENU,
                          (pRow != nullptr ? pRow : h)->GetSelectFnParam(), false);
            }
            // With right held, the entry closes its menu but its select function is not run.
            if ((held & BUTTON_RIGHT) == 0)
            {
                SetDueReleaseSound(h->GetStyle(), false);
                h->Check();
                const bool own = h->GetSelectFn() != nullptr;
                RunSelect(User, h, pPressed, ACTION_MAINACTION);
                // The menu's function serves as a fallback for entries without one of their own.
                if (!own && pMenuFn != nullptr)
                    pMenuFn->Call(h, nullptr, ACTION_MAINACTION, User);
                if (h->GetDependants())
                    Update(true);
            }
        }
        if (resetFade)
            m_sInitFade = kFadeResetHidden;
        m_spSelectDown[User] = nullptr;
        if (m_sReleaseSoundStyle == nullptr)
            tMLStyle::MuteReleaseSound();
        return;
    }
    if (SecondAction(User, released))
        return;
    if ((released & BUTTON_BACK) != 0 || (lrSelBack && (released & BUTTON_LEFT) != 0))
    {
        tMLBaseControl* pOpener = GetMenuParent(top);
        // When the opener takes the focus on being highlighted, closing one level would only land
        // on it again, so the levels beneath that close automatically go too.
        CloseMenu(GetNumMenusOpen() > 1 && pOpener != nullptr && pOpener->GetGainFocus(), false, 0, false);
        return;
    }
    if (tMLBaseControl* h = m_pHighlighted[User]; h != nullptr && ToolTipDue(User, h, true))
        OpenToolTip(h);
}

// Called from ResetClassState to return the selection and pointer state to its starting values, so
// nothing from an earlier session of screens carries over.
void tMLScreen::ResetMovementState()
{
    m_sPlayedNoMove = false;
    m_sQuickNaved = false;
    m_sIgnoreSelectButton = false;
    m_sMoveBack = false;
    m_spMoveBack = nullptr;
    m_sToolTipDelay = 0;
    m_sInitFade = 0;
    // With no bitmap set, PlotMouseCursor draws nothing.
    m_pMouseCursor = nullptr;
    for (long u = 0; u < tMenuLib::MAXUSERS; ++u)
    {
        m_PressCursorX[u] = m_PressCursorY[u] = 0;
        m_AnalogueScroll[u] = 0;
        m_sPendingMove[u] = 0;
    }
    tMLBaseControl::SetIgnoreAcceptHighlight(false);
}
