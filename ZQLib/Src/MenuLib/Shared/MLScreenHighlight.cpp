// Each menu user's highlight on a screen: setting and checking it, the direction buttons' moves through the
// controls' neighbour search, the cursor position that follows the highlight, and quick navigation between areas.
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQInput/ZQInput.h"
#include "ZQScreen/ZQScreen.h"

#include <cstdint>
#include <cstdlib>

// Set once the sound for a blocked move has played and cleared by the next successful move, so a
// direction held against an edge sounds once. One flag serves all users.
bool tMLScreen::m_sPlayedNoMove = false;
// Set when a direction is handled with button 4 held, so that letting go of button 4 afterwards is
// not also taken as a jump to the next area.
bool tMLScreen::m_sQuickNaved = false;
// Bits 0 to 2 hold a user's automatic move for this frame, bits 8 to 10 the one from the frame
// before. ProcessUserInput shifts them along: a value of 3 becomes 0x300.
uint32_t tMLScreen::m_sPendingMove[tMenuLib::MAXUSERS] = {};

namespace
{
void PlayOver(tMLBaseControl* pCtrl)
{
    if (pCtrl != nullptr && pCtrl->GetStyle() != nullptr)
        pCtrl->GetStyle()->PlayOver();
}
// A control counts as inside itself, and a null control is inside nothing.
bool InsideOf(tMLBaseControl* pCtrl, tMLBaseControl* pAncestor)
{
    for (; pCtrl != nullptr; pCtrl = pCtrl->GetParent())
        if (pCtrl == pAncestor)
            return true;
    return false;
}
// A sibling that belongs to a short-cut area of its own is no neighbour.
bool OwnShortCut(const tMLBaseControl* pCtrl)
{
    const long sc = pCtrl->GetStyle() != nullptr ? pCtrl->GetStyle()->GetShortCut() : 0;
    // The button 4 short cut is exempt, so areas stepped through with that button still count as
    // neighbours.
    return sc != tMLStyle::SHORTCUT_NONE && sc != tMLStyle::SHORTCUT_BUTTON4;
}
} // namespace

// Gives a reference, so callers can clear the entry or let a neighbour search fill it in. Row 0
// serves the screen without menus and row n the state with n menus open, so each depth keeps its
// own bar. The user is not checked here and must be in range.
tMLBaseControl*& tMLScreen::ScrollingBarEntry(long User)
{
    long level = m_sNumOpenMenus;
    if (level < 0 || level > MAXMENUS)
        level = 0;
    return m_pScrollingBar[level][User];
}

tMLBaseControl* tMLScreen::GetScrollingBar(long User) const
{
    if (User < 0 || User >= tMenuLib::MAXUSERS)
        return nullptr;
    long level = m_sNumOpenMenus;
    if (level < 0 || level > MAXMENUS)
        level = 0;
    return m_pScrollingBar[level][User];
}

// Moves the highlight of one user, or of every user when User is negative; a null pControl clears
// it. The old control and its parents lose focus first, then states and tables change, then the
// new control and its parents gain focus, and the event handlers are told last. A Link of 0 keeps
// the link the control already has.
void tMLScreen::SetHighlight(long User, tHighlightChangeReason Reason, tMLBaseControl* pControl, long Link,
                             bool SetCursorToIt)
{
    tMenuLib& rLib = tMenuLib::Get();
    const long first = User < 0 ? 0 : User;
    const long last = User < 0 ? tMenuLib::MAXUSERS - 1 : User;
    if (User >= tMenuLib::MAXUSERS)
        return;
    for (long u = first; u <= last; ++u)
    {
        tMLBaseControl* pOld = m_pHighlighted[u];
        // Nothing happens for a user already on this control: no focus call, no event, and Link is
        // not applied. Callers rely on this to keep a press or a scrolling bar.
        if (pOld == pControl)
            continue;
        rLib.SetLastHighlightChangeTimeToNow(u);
        // These calls go from the old control outwards while m_pHighlighted still names it, so
        // select functions see the state before the change.
        if (pOld != nullptr)
            for (tMLBaseControl* c = pOld; c != nullptr; c = c->GetParent())
                if (c->GetGainFocus())
                    c->CallSelectFn(nullptr, ACTION_LOSTFOCUS, u);
        CloseToolTip();
        // A control another allowed user still presses or highlights keeps its state.
        auto otherUser = [&](tMLBaseControl* pCtrl, bool Pressed)
        {
            for (long o = 0; o < tMenuLib::MAXUSERS; ++o)
                if (o != u && rLib.GetAllowedUserMask(o) != 0 &&
                    (Pressed ? m_spSelectDown[o] : m_pHighlighted[o]) == pCtrl)
                    return true;
            return false;
        };
        // The pointer moving on while select is held keeps the press: the release then selects nothing, or
        // drops a draggable control onto the new highlight.
        const bool keepPress = Reason == HIGHLIGHTCHANGE_MOUSE && pControl != nullptr;
        tMLBaseControl* pPressed = m_spSelectDown[u];
        if (!keepPress && pPressed != nullptr && !pPressed->GetDisabled() && !otherUser(pPressed, true))
            pPressed->SetState(MLSTATE_NORMAL);
        if (pOld != nullptr && !pOld->GetDisabled() && !otherUser(pOld, false))
            pOld->SetState(MLSTATE_NORMAL);
        if (!keepPress)
            m_spSelectDown[u] = nullptr;
        // Dropped before the cursor is placed, because SetCursor would otherwise follow the bar's
        // thumb instead of the new control.
        ScrollingBarEntry(u) = nullptr;
        m_pHighlighted[u] = pControl;
        // CheckUserHighlight looks for a replacement only when this and the highlight itself are
        // both null.
        m_pHighlightBeforeMouseOver[u] = pControl;
        // A user who is not allowed or not signed on still has the pointer stored above, but the
        // control gets no focus, link or state from them.
        if (pControl != nullptr && rLib.GetAllowedUserMask(u) != 0 && rLib.GetCurrentUser(u) >= 0)
        {
            if (Link != 0)
                pControl->SetHighlightedLink(Link);
            if (pControl->GetGainFocus())
                pControl->GainFocus(u, true);
            // Only a normal control is raised, so a clicked or disabled state survives being
            // highlighted.
            if (pControl->GetState() == MLSTATE_NORMAL)
                pControl->SetState(MLSTATE_OVER);
            for (tMLBaseControl* c = pControl->GetParent(); c != nullptr; c = c->GetParent())
                if (c->GetGainFocus())
                    c->GainFocus(u, true);
            if (SetCursorToIt)
            {
                SetCursor(u, true, true);
                m_sResetCursor = true;
            }
        }
        // The change is told at the current modal level only, then globally.
        void* pUser = reinterpret_cast<void*>(static_cast<intptr_t>(u));
        // An out-of-range modal level uses row 0. The user number travels as the pointer's value,
        // so a handler has to convert it back and must not dereference it.
        if (tMLScreenEventFn* pFn =
                m_pEvents[m_sModal >= 0 && m_sModal < MAXMODALLEVELS ? m_sModal : 0][tMenuLib::EVENT_HIGHLIGHTCHANGE])
            pFn->Call(this, Reason, pControl, pUser);
        if (tMLScreenEventFn* pFn = m_spGlobalEvents[tMenuLib::EVENT_HIGHLIGHTCHANGE])
            pFn->Call(this, Reason, pControl, pUser);
    }
}

// Picks the highlight afresh from the whole root tree, for one user or, with a negative User, for
// each of them.
void tMLScreen::ResetHighlight(long User, tHighlightChangeReason Reason)
{
    const long first = User < 0 ? 0 : User;
    const long last = User < 0 ? tMenuLib::MAXUSERS - 1 : User;
    for (long u = first; u <= last && u < tMenuLib::MAXUSERS; ++u)
    {
        m_pHighlightBeforeMouseOver[u] = nullptr;
        SetHighlight(u, Reason, m_OldHighlight.FindHighlightableControl(Reason, u, m_pRoot, false), -1, true);
        // Stamped again because SetHighlight returns before its own stamp when the search finds
        // the control that is already highlighted.
        tMenuLib::Get().SetLastHighlightChangeTimeToNow(u);
    }
}

// Finds a new highlight for each user whose highlight is pControl or lies inside it. The search
// goes through the siblings and then climbs a level at a time; if it runs out of parents, the
// highlight becomes null. pParent, when given, takes the place of the control's own parent as the
// starting level.
void tMLScreen::CheckHighlight(long User, tMLBaseControl* pControl, tMLBaseControl* pParent)
{
    ZQASSERTL(pControl != nullptr, ASSERT_FATAL, "pCtrl");
    if (pControl == nullptr || User >= tMenuLib::MAXUSERS)
        return;
    const long first = User < 0 ? 0 : User;
    const long last = User < 0 ? tMenuLib::Get().GetNumActiveUsers() - 1 : User;
    for (long u = first; u <= last; ++u)
    {
        if (!InsideOf(m_pHighlighted[u], pControl))
            continue;
        tMLBaseControl* c = pControl;
        tMLBaseControl* p = pParent != nullptr ? pParent : pControl->GetParent();
        tMLBaseControl* pCandidate = nullptr;
        while (pCandidate == nullptr && c != nullptr)
        {
            // The loop runs to the top without stopping, so c ends as the outermost hidden or
            // disabled ancestor. Siblings below that one could not be shown or used, so the search
            // starts beside it.
            for (tMLBaseControl* a = p; a != nullptr; a = a->GetParent())
                if (!a->GetVisibleIgnoringTransition() || a->GetDisabled())
                {
                    c = a;
                    p = a->GetParent();
                }
            // An area with a short cut of its own is not left sideways: its siblings are skipped
            // and the search goes on one level up.
            if (OwnShortCut(c))
            {
                c = p;
                p = p != nullptr ? p->GetParent() : nullptr;
                continue;
            }
            auto search = [&](tMLBaseControl* s)
            {
                if (OwnShortCut(s))
                    return false;
                tMLBaseControl* f = s->FindHighlightableControl(u, false, tMenuLib::DEFCURSOR_NONE);
                // Anything inside pControl is refused, since that is the part the highlight has to
                // leave.
                if (f != nullptr && f != pControl && !InsideOf(f, pControl))
                    pCandidate = f;
                return pCandidate != nullptr;
            };
            // Earlier siblings come first, nearest first, and later ones only if none of those
            // will do: from the third of five controls the order is 2, 1, 4, 5.
            for (tMLBaseControl* s = c->GetPrev(); s != nullptr && !search(s); s = s->GetPrev())
            {
            }
            for (tMLBaseControl* s = c->GetNext(); pCandidate == nullptr && s != nullptr && !search(s);
                 s = s->GetNext())
            {
            }
            c = p;
            p = p != nullptr ? p->GetParent() : nullptr;
        }
        SetHighlight(u, HIGHLIGHTCHANGE_OLDHIGHLIGHTINVALID, pCandidate, -1, true);
    }
}

// Puts the cursor position on the highlighted control, on the chosen axes only. A negative User
// covers the active users, and users without a highlight keep their position.
void tMLScreen::SetCursor(long User, bool SetX, bool SetY)
{
    const long first = User < 0 ? 0 : User;
    const long last = User < 0 ? tMenuLib::Get().GetNumActiveUsers() - 1 : User;
    for (long u = first; u <= last && u < tMenuLib::MAXUSERS; ++u)
    {
        tMLBaseControl* h = m_pHighlighted[u];
        if (h == nullptr)
            continue;
        tMLBaseControl* pBar = ScrollingBarEntry(u);
        if (pBar == nullptr)
        {
            const long n = std::labs(static_cast<long>(h->GetNumLinks()));
            if (h->GetHighlightedLink() >= n)
                h->SetHighlightedLink(n);
            const long link = h->GetHighlightedLink();
            long x, y;
            // A highlighted link gives its own centre; otherwise the control's centre is used, so
            // a control at x 100 that is 60 wide gives 130.
            if (link >= 0 && h->GetLinks() != nullptr)
            {
                x = h->GetLinkCentreX(link);
                y = h->GetLinkCentreY(link);
            }
            else
            {
                x = h->GetScreenX() + h->GetWidth() / 2;
                y = h->GetScreenY() + h->GetHeight() / 2;
            }
            if (SetX)
                m_VCursorX[u] = static_cast<int16_t>(x);
            if (SetY)
                m_VCursorY[u] = static_cast<int16_t>(y);
        }
        else if (SetY)
            m_VCursorY[u] = static_cast<int16_t>(pBar->GetScrollThumbCentre());
    }
}

// Turns direction buttons, or the previous frame's automatic move, into a highlight move. While an
// automatic move is waiting for this frame, buttons and pointer are both ignored; that move is
// acted on a frame later, when it has become the previous one. The result is true only when a side
// step inside a chain of menus also selects the item, which MenuSelection needs to know.
bool tMLScreen::Movement(long User)
{
    ZQASSERTL(User >= 0, ASSERT_FATAL, "User>=0");
    if (User < 0 || User >= tMenuLib::MAXUSERS)
        return false;
    tMenuLib& rLib = tMenuLib::Get();
    const uint32_t pending = m_sPendingMove[User] & 7u;
    const uint32_t previous = m_sPendingMove[User] >> 8 & 7u;
    bool selectedByMove = false;
    tMLBaseControl* h = m_pHighlighted[User];
    if (pending == tMLBaseControl::DIR_NONE && h != nullptr)
    {
        const unsigned long buttons = rLib.GetButtons(User);
        const bool modifier = (buttons & BUTTON_4) != 0;
        // The select function may move the highlight, so it is read again and can be null from
        // here on.
        h->CallSelectFn(nullptr, ACTION_PREMOVEMENT, User);
        h = m_pHighlighted[User];
        tMLBaseControl* pPressed = m_spSelectDown[User];
        // While a draggable control is pressed, the neighbour searches are given its radio group;
        // otherwise they get 0.
        const long group = pPressed != nullptr && pPressed->GetAllowDrag() ? pPressed->GetRadioGroup() : 0;
        long dir = tMLBaseControl::DIR_NONE;
        // One direction is taken per frame, tested in the order left, right, up, down: left and up
        // held together move left.
        if ((buttons & BUTTON_LEFT) != 0 || previous == tMLBaseControl::DIR_LEFT)
            dir = tMLBaseControl::DIR_LEFT;
        else if ((buttons & BUTTON_RIGHT) != 0 || previous == tMLBaseControl::DIR_RIGHT)
            dir = tMLBaseControl::DIR_RIGHT;
        else if ((buttons & BUTTON_UP) != 0 || previous == tMLBaseControl::DIR_UP)
            dir = tMLBaseControl::DIR_UP;
        else if ((buttons & BUTTON_DOWN) != 0 || previous == tMLBaseControl::DIR_DOWN)
            dir = tMLBaseControl::DIR_DOWN;
        tMLBaseControl*& rBar = ScrollingBarEntry(User);
        if (h != nullptr && (dir == tMLBaseControl::DIR_UP || dir == tMLBaseControl::DIR_DOWN))
        {
            const bool up = dir == tMLBaseControl::DIR_UP;
            const long oldLink = h->GetHighlightedLink();
            // The search aims from the stored cursor x, and a vertical move updates only y
            // afterwards. Starting at x 320 and passing a control centred at 100, the next step
            // down still aims from 320.
            tMLBaseControl* r = h->UpDown(up, m_VCursorX[User], group, &rBar,
                                          modifier ? tMLBaseControl::QUICKNAV : tMLBaseControl::NORMALNAV, User);
            bool moved = r != h || r->GetHighlightedLink() != oldLink;
            // If the quick search found nothing, an ordinary step is tried, so holding button 4
            // does not block a move that would work without it.
            if (!moved && modifier)
            {
                r = h->UpDown(up, m_VCursorX[User], group, &rBar, tMLBaseControl::NORMALNAV, User);
                moved = r != h || r->GetHighlightedLink() != oldLink;
            }
            // A search that takes up a scrolling bar may stay on the same control. SetHighlight
            // then returns early and keeps the bar, and SetCursor moves to its thumb.
            if (moved || rBar != nullptr)
            {
                rLib.SetDigitalInputTimeToNow(User);
                PlayOver(r);
                // The link the neighbour search chose is kept (0 keeps a control's link).
                SetHighlight(User, HIGHLIGHTCHANGE_CURSOR, r, 0, false);
                SetCursor(User, false, true);
                m_sPlayedNoMove = false;
            }
            else
            {
                // A blocked move leaves the cursor on the edge it ran into: for a control at y 200
                // with height 40, that is 200 going up and 240 going down.
                m_VCursorY[User] = static_cast<int16_t>(h->GetScreenY() + (up ? 0 : h->GetHeight()));
                if (!m_sPlayedNoMove)
                    PlaySwitchedSound("NoMove");
                m_sPlayedNoMove = true;
            }
            if (modifier)
                m_sQuickNaved = true;
        }
        else if (h != nullptr && (dir == tMLBaseControl::DIR_LEFT || dir == tMLBaseControl::DIR_RIGHT))
        {
            const bool left = dir == tMLBaseControl::DIR_LEFT;
            const long step = left ? -1 : 1;
            // With button 4 held, the automatic menu gets the first chance, and the neighbour
            // search runs only if it declines. Without button 4 the order is reversed: the menu is
            // tried further down, after the search and the side step have failed.
            if (!(modifier && AutoMenu(User, h, step, true, nullptr)))
            {
                bool rowChanged = false;
                const long oldLink = h->GetHighlightedLink();
                tMLBaseControl* r = h->LeftRight(left, m_VCursorY[User], rowChanged, group, &rBar, modifier, User);
                bool moved = r != h || r->GetHighlightedLink() != oldLink;
                if (!moved && modifier)
                {
                    r = h->LeftRight(left, m_VCursorY[User], rowChanged, group, &rBar, false, User);
                    moved = r != h || r->GetHighlightedLink() != oldLink;
                }
                // Tried only when no neighbour was found, so moves inside a menu come before moves
                // between menus.
                if (!moved && SideStepMenu(User, left, r))
                {
                    moved = true;
                    // A step along a menu bar closed the menus; only a step within a chain selects the item.
                    selectedByMove = MenusOpen();
                }
                if (moved)
                {
                    rLib.SetDigitalInputTimeToNow(User);
                    PlayOver(r);
                    SetHighlight(User, HIGHLIGHTCHANGE_CURSOR, r, 0, true);
                    m_sPlayedNoMove = false;
                }
                else if (!modifier && h->GetStyle() != nullptr && h->GetStyle()->GetAllowAutoMenu() &&
                         AutoMenu(User, h, step, true, nullptr))
                {
                }
                else
                {
                    if (!m_sPlayedNoMove)
                        PlaySwitchedSound("NoMove");
                    m_sPlayedNoMove = true;
                }
                SetCursor(User, true, rowChanged);
            }
            if (modifier)
                m_sQuickNaved = true;
        }
        // A release that ends a combination with a direction only clears the flag; a plain tap of
        // button 4 jumps to the next area with that short cut.
        if ((rLib.GetReleasedButtons(User) & BUTTON_4) != 0)
        {
            if (!m_sQuickNaved)
                MoveToNextQuickNavArea(User, tMLStyle::SHORTCUT_BUTTON4, 0);
            else
                m_sQuickNaved = false;
        }
    }
    if (pending == tMLBaseControl::DIR_NONE)
        PointerMovement(User);
    return selectedByMove;
}

// Handles left and right where a menu has no neighbour on that side, either along a menu bar or
// between a menu and its sub-menu. On success it adds a select release to the user's buttons, so
// the selection step later in the same frame acts as if select had been let go, and rResult names
// the control to highlight.
bool tMLScreen::SideStepMenu(long User, bool Left, tMLBaseControl*& rResult)
{
    const long n = GetNumMenusOpen();
    tMenuLib& rLib = tMenuLib::Get();
    if (tMenuLib::GetNextPrevMenuViaLeftRight() && m_sShortCutOpenMenuNo != 0 && n > 0)
    {
        // A menu bar opened by a shortcut: the menu's opener hands over to its neighbour on the bar, which opens
        // its own menu through this frame's selection.
        long level = 0;
        // Finds the topmost open menu whose auto-close bit is clear: with three menus open and a
        // mask of binary 100, that is level 1. If every bit is set, level 0 is used.
        for (long i = n - 1; i >= 0; --i)
            if ((m_sAutoCloseMenu >> i & 1u) == 0)
            {
                level = i;
                break;
            }
        tMLBaseControl* pOpener = GetMenuParent(level);
        tMLBaseControl* pNext = pOpener != nullptr ? pOpener->FindNextPrevMenuOpen(!Left, true, false) : nullptr;
        if (pNext != nullptr)
        {
            // The number is zero while the menus close and is then put back, because the test
            // above needs it for the next step along the bar.
            const int8_t openedAt = m_sShortCutOpenMenuNo;
            m_sShortCutOpenMenuNo = 0;
            CloseMenu(true, false, 0, false);
            m_sShortCutOpenMenuNo = openedAt;
            // Cleared first so that the change to pNext is a full one; SetHighlight would skip it
            // if closing the menus had already put the highlight there.
            SetHighlight(User, HIGHLIGHTCHANGE_CLOSEMENU, nullptr, -1, false);
            // Highlighted before it is pressed: the move's own highlight change would otherwise drop the press.
            SetHighlight(User, HIGHLIGHTCHANGE_CURSOR, pNext, -1, true);
            m_spSelectDown[User] = pNext;
            rLib.SetReleasedButtons(User, rLib.GetReleasedButtons(User) | BUTTON_SELECT);
            pNext->EnsureVisible(nullptr, false);
            rResult = pNext;
            return true;
        }
    }
    tMLBaseControl* h = m_pHighlighted[User];
    // The remaining cases need a menu and a sub-menu, so at least two open entries.
    if (n < 2 || h == nullptr)
        return false;
    if (!Left)
    {
        // A focused item shows its sub-menu as a preview under its own menu: right opens it for real, through
        // this frame's selection.
        if (!h->GetGainFocus() || GetMenuParent(n - 2) != GetOpenMenu(n - 1))
            return false;
        // rResult is left as it came in, the current highlight. Movement then sets the same
        // control again, which SetHighlight ignores, and so this press is kept.
        m_spSelectDown[User] = h;
    }
    else
    {
        // Left from a sub-menu whose opener took the focus goes back to the opener.
        tMLBaseControl* pOpener = GetMenuParent(n - 1);
        if (pOpener == nullptr || !pOpener->GetGainFocus())
            return false;
        h->SetState(MLSTATE_CLICKED);
        rResult = pOpener;
    }
    rLib.SetReleasedButtons(User, rLib.GetReleasedButtons(User) | BUTTON_SELECT);
    return true;
}

// Walks the tree from pFrom and gives the control to highlight in the next quick navigation area,
// or null. ShortCut and Param narrow the match, and 0 in either accepts any value.
tMLBaseControl* tMLScreen::FindNextQuickNav(long User, tMLBaseControl* pFrom, long ShortCut, long Param)
{
    ZQASSERTL(User >= 0, ASSERT_FATAL, "User>=0");
    if (User < 0 || pFrom == nullptr)
        return nullptr;
    tMLBaseControl* pRoot = pFrom->GetRoot();
    // Goes to the first child, else to the next sibling of the control or its nearest ancestor
    // that has one, else back to the root. Children of hidden or disabled controls are not
    // entered. For a root holding A with a1 and a2, followed by B, the walk from a1 is a2, B,
    // root, A, and it stops on reaching a1.
    auto next = [&](tMLBaseControl* c) -> tMLBaseControl*
    {
        if (c->GetChild() != nullptr && c->GetVisibleIgnoringTransition() && !c->GetDisabled())
            return c->GetChild();
        for (; c != nullptr && c != pRoot; c = c->GetParent())
            if (c->GetNext() != nullptr)
                return c->GetNext();
        return pRoot;
    };
    for (tMLBaseControl* c = next(pFrom); c != pFrom; c = next(c))
    {
        if (!c->GetVisibleIgnoringTransition() || c->GetDisabled() || !c->GetQuickNav())
        {
            if (c == pRoot && pFrom == pRoot)
                break;
            continue;
        }
        const long sc = c->GetStyle() != nullptr ? c->GetStyle()->GetShortCut() : 0;
        if ((ShortCut != 0 && sc != ShortCut) || (Param != 0 && c->GetSelectFnParam() != Param))
            continue;
        // The first matching area decides: if nothing in it can take the highlight, the result is
        // null and later areas are not tried.
        tMLBaseControl* pTarget = m_OldHighlight.FindHighlightableControl(HIGHLIGHTCHANGE_QUICKNAV, User, c, true);
        if (pTarget == nullptr)
            return nullptr;
        if (pTarget->HowVisible(false) > 0)
            pTarget->EnsureVisible(nullptr, false);
        // Needed here as well, because SetHighlight does not clear the bar when the target is
        // already highlighted.
        ScrollingBarEntry(User) = nullptr;
        return pTarget;
    }
    return nullptr;
}

// Jumps to the next matching area, starting at the root when the user has no highlight. When there
// is nowhere else to go the no-move sound plays, and the result is then null or the control
// already highlighted.
tMLBaseControl* tMLScreen::MoveToNextQuickNavArea(long User, long ShortCut, long Param)
{
    ZQASSERTL(User >= 0, ASSERT_FATAL, "User>=0");
    if (User < 0 || User >= tMenuLib::MAXUSERS)
        return nullptr;
    tMLBaseControl* h = m_pHighlighted[User];
    tMLBaseControl* pFound = FindNextQuickNav(User, h != nullptr ? h : m_pRoot, ShortCut, Param);
    if (pFound != nullptr && pFound != h)
    {
        // Stored while the old control is still at hand, so that a later search through
        // m_OldHighlight has it on record for its area.
        PushOldHighlight(User, h, pFound);
        PlayOver(pFound);
        SetHighlight(User, HIGHLIGHTCHANGE_QUICKNAV, pFound, -1, true);
        return pFound;
    }
    // Puts the highlight back if the search changed it on the way.
    if (m_pHighlighted[User] != h)
        SetHighlight(User, HIGHLIGHTCHANGE_CURSOR, h, -1, true);
    PlaySwitchedSound("NoMove");
    return pFound;
}

void tMLScreen::PushOldHighlight(long User, tMLBaseControl* pFrom, tMLBaseControl* pTo)
{
    ZQASSERTL(User >= 0, ASSERT_FATAL, "User>=0");
    if (User < 0 || pFrom == nullptr || pTo == nullptr)
        return;
    tMLBaseControl* pFromArea = pFrom->FindParentArea();
    tMLBaseControl* pToArea = pTo->FindParentArea();
    // Moves within one area are not recorded, nor are moves to a control outside any area.
    if (pFromArea != pToArea && pToArea != nullptr)
        m_OldHighlight.Store(User, pFromArea, pFrom);
}

// Makes sure the user's highlight can still be used, then supplies one if it is missing. The
// highlight is read again after each step, because the step before may have replaced it.
void tMLScreen::CheckUserHighlight(long User)
{
    tMLBaseControl* h = m_pHighlighted[User];
    if (h != nullptr)
    {
        bool unusable = !h->GetAcceptHighlight(false, 0, false, true, User);
        // A control is also unusable when any parent is hidden or disabled.
        for (tMLBaseControl* c = h; c != nullptr && !unusable; c = c->GetParent())
            unusable = !c->GetVisibleIgnoringTransition() || c->GetDisabled();
        const long n = std::labs(static_cast<long>(h->GetNumLinks()));
        // Links count from 0, so with three links a highlighted link of 3 no longer exists.
        if (!unusable && n > 0 && h->GetHighlightedLink() >= n)
            unusable = true;
        if (unusable)
            CheckHighlight(User, h, nullptr);
    }
    h = m_pHighlighted[User];
    // A null highlight is left alone while the control from before the pointer moved is still
    // remembered. With menus open the new one comes from the topmost menu, so the highlight does
    // not land behind it.
    if (h == nullptr && m_pHighlightBeforeMouseOver[User] == nullptr)
    {
        tMLBaseControl* pNew =
            MenusOpen()
                ? FindDefaultMenuCtrl(GetOpenMenu(GetNumMenusOpen() - 1))
                : m_OldHighlight.FindHighlightableControl(HIGHLIGHTCHANGE_OLDHIGHLIGHTINVALID, User, m_pRoot, false);
        SetHighlight(User, HIGHLIGHTCHANGE_OLDHIGHLIGHTINVALID, pNew, -1, true);
        if (pNew != nullptr)
            pNew->EnsureVisible(nullptr, false);
    }
    h = m_pHighlighted[User];
    // The pressed control keeps its state so that the press stays visible; others go back to
    // normal, and ProcessUserInput raises the highlighted one again.
    if (h != nullptr && h != m_spSelectDown[User] && !h->GetDisabled())
        h->SetState(MLSTATE_NORMAL);
    if (h != nullptr)
        h->CheckIfLinkNeedsToBeHighlighted();
}

// Moves or resizes the screen by one unit per call from the held buttons of user 0, and returns
// whether anything changed. Position wins if both button sets are held, and right and down win
// over left and up.
bool tMLScreen::DebugResize(unsigned long PosButtons, unsigned long SizeButtons)
{
    const unsigned long held = tMenuLib::Get().GetNoDebounceButtons(0);
    const bool pos = (held & PosButtons) != 0;
    const bool size = (held & SizeButtons) != 0;
    const int dx = (held & BUTTON_RIGHT) != 0 ? 1 : (held & BUTTON_LEFT) != 0 ? -1 : 0;
    const int dy = (held & BUTTON_DOWN) != 0 ? 1 : (held & BUTTON_UP) != 0 ? -1 : 0;
    if ((!pos && !size) || (dx == 0 && dy == 0))
        return false;
    int16_t& rX = pos ? m_sScreenX : m_sScreenW;
    int16_t& rY = pos ? m_sScreenY : m_sScreenH;
    rX = static_cast<int16_t>(rX + dx);
    rY = static_cast<int16_t>(rY + dy);
    AddUpdate(UPDATE_POSITIONONEFRAME);
    return true;
}

// Runs one user's input for a frame. The order matters: short cuts before the move can set up an
// automatic move, Movement may add a press or release, and the selection step then acts on it. The
// second pair of short-cut calls runs after selection.
void tMLScreen::ProcessUserInput(long User)
{
    tMenuLib& rLib = tMenuLib::Get();
#if ZQ_DEVTOOLS
    constexpr unsigned long kSnapShot = tZQInput::ACTION_STOP | tZQInput::ACTION_LEFT;
    // Compared with the whole mask, because both actions have to be held together.
    if ((rLib.GetNoDebounceButtons(User) & kSnapShot) == kSnapShot)
        ZQScreen_SnapShot();
#endif
    tMLBaseControl* pPressedBefore = m_spSelectDown[User];
    ShortCutsPreMove(User, false);
    const bool moved = Movement(User);
    ShortCutsPostMove(User, false);
    // This frame's automatic move becomes the previous one.
    m_sPendingMove[User] = (m_sPendingMove[User] & 7u) << 8;
    // The record goes once no user highlights the control: another user's pass must not let it click again.
    if (m_pLastAutoClick != nullptr)
    {
        bool held = false;
        for (long u = 0; u < rLib.GetNumActiveUsers() && !held; ++u)
            held = m_pHighlighted[u] == m_pLastAutoClick;
        if (!held)
            m_pLastAutoClick = nullptr;
    }
    // With menus open the selection also needs to know whether the move itself selected an item.
    if (!MenusOpen())
        NormalSelection(User);
    else
        MenuSelection(User, moved);
    ShortCutsPreMove(User, true);
    ShortCutsPostMove(User, true);
    tMLBaseControl* h = m_pHighlighted[User];
    if (h != nullptr && rLib.GetCurrentUser(User) >= 0)
    {
        // A highlight whose scrolling bar is in use is not raised to the over state.
        if (h->GetState() == MLSTATE_NORMAL && ScrollingBarEntry(User) == nullptr)
            h->SetState(MLSTATE_OVER);
        h->CheckIfLinkNeedsToBeHighlighted();
    }
    if (m_sInitFade != 0 && m_pRoot != nullptr)
        m_sInitFade = m_pRoot->InitFade(m_sInitFade);
    // The cursor jumps to the control on the frame a press begins, or when SetHighlight has asked
    // for it.
    if ((pPressedBefore == nullptr && m_spSelectDown[User] != nullptr) || m_sResetCursor)
        SetCursor(User, true, true);
}

// Passes -1 as no particular user; a null menu gives null.
tMLBaseControl* tMLScreen::FindDefaultMenuCtrl(tMLBaseControl* pMenu)
{
    return pMenu != nullptr ? pMenu->FindHighlightableControl(-1, false, tMenuLib::DEFCURSOR_NONE) : nullptr;
}
