/*
 * Binds button combinations to menu controls and runs the bound control's action when the buttons
 * are released. Scans record per menu level which buttons are bound, so a frame without them ends
 * early. ShortCutsPreMove then searches the open menus from the top one down and the screen last,
 * takes the buttons away from tMenuLib and leaves the chosen code and direction in m_sShortCuts.
 * ShortCutsPostMove reads those two and carries out the action, so it has to run after
 * ShortCutsPreMove for the same user, before another user's turn overwrites them.
 */
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MenuLib.h"
#include "ZQDebug/ZQDebug.h"

#include <bit>

tMLScreen::tShortCut tMLScreen::m_sShortCuts = {};
int8_t tMLScreen::m_sShortCutOpenMenuNo = 0;
tMLBaseControl* tMLScreen::m_spCurrentShortCutOpenArea = nullptr;

namespace
{
// The buttons of each shortcut code, in code order.
constexpr uint32_t ButtonsUsedByShortcutTable[tMLScreen::NUMSHORTCUTS] = {
    0,       0x3,     0x1,     0x2,     0xC,      0x8,      0x4,      0x10,     0x20,     0x40,      0x80,
    0x100,   0x200,   0x400,   0x800,   0x3000,   0x1000,   0x2000,   0xC000,   0x4000,   0x8000,    0x10000,
    0x20000, 0xC0000, 0x40000, 0x80000, 0x300000, 0x100000, 0x200000, 0x400000, 0x800000, 0x1000000, 0x2000000,
    0x5000,  0xA000,  0x8,     0x2,     0x1,      0x4,      0,        0,        0,        0,         0,
    0,       0,       0,       0,       0,        0,        0,        0,        0,        0,         0,
};
// ShortCutsPreMove strips both bits from the released buttons when a shortcut fires, and
// ShortCutsPostMove puts ButtonSelect back for an open action.
constexpr uint32_t ButtonSelect = 0x400000;
constexpr uint32_t ButtonBack = 0x800000;

// A null control or one without a style counts as SHORTCUTACTION_NONE, so callers can compare the
// action of an empty GetResult directly.
long ActionOf(const tMLBaseControl* pCtrl)
{
    return pCtrl != nullptr && pCtrl->GetStyle() != nullptr ? pCtrl->GetStyle()->GetShortCutAction()
                                                            : static_cast<long>(tMLStyle::SHORTCUTACTION_NONE);
}

// pCtrl must not be null. Visit and Find skip a control that fails this test together with
// everything below it, whereas Scan does not ask.
bool Usable(const tMLBaseControl* pCtrl)
{
    return pCtrl->GetVisible() && !pCtrl->GetDisabled();
}

// +1 or -1 for the released button of a two-button shortcut, 0 for a one-button shortcut.
int8_t ReleaseDirection(uint32_t Buttons, uint32_t Released)
{
    if (std::popcount(Buttons) != 2)
        return 0;
    // ANDing with the two's complement isolates the lowest set bit: 0x3000 splits into low 0x1000
    // and high 0x2000.
    const uint32_t low = Buttons & (~Buttons + 1);
    const uint32_t high = Buttons & ~low;
    // For 0x3 (bits 0 and 1) the parities differ, so releasing 0x2 gives 1 and 0x1 gives -1. For
    // 0x5000 (bits 12 and 14) they agree, so releasing 0x1000 gives 1.
    const bool sameParity = (std::countr_zero(low) & 1) == (std::countr_zero(high) & 1);
    const uint32_t plus = sameParity ? low : high;
    // Releasing both buttons in one frame gives 1. Released must overlap Buttons, since no overlap
    // would read as -1.
    return (Released & plus) != 0 ? 1 : -1;
}

// The items of one radio group under pCtrl, in document order, into rResult.
struct tItemCollector
{
    tMLScreen::tFindResult& rResult;
    tMLBaseControl* pGivenChecked; // null: the item whose checked state is set
    // Once set, the current group is the wanted one, and the next group boundary ends the walk
    // instead of starting over.
    bool FoundChecked = false;
    // Ends the sibling loops at every recursion depth, which a return from one Visit could not do.
    bool Stop = false;

    void Restart(int8_t Group)
    {
        rResult.m_pFirst = rResult.m_pLast = nullptr;
        rResult.m_pChecked = rResult.m_pBeforeChecked = rResult.m_pAfterChecked = nullptr;
        rResult.m_RadioGroup = Group;
    }
    void Add(tMLBaseControl* pItem)
    {
        const bool checked = pGivenChecked != nullptr ? pItem == pGivenChecked : pItem->GetChecked();
        if (rResult.m_pFirst == nullptr)
            rResult.m_pFirst = pItem;
        if (checked && rResult.m_pChecked == nullptr)
        {
            rResult.m_pChecked = pItem;
            // m_pLast still names the previous item here, so it must be updated after this. For
            // items A, B, C with B checked, before becomes A and after becomes C; with A checked,
            // before stays null and GetResult wraps round to m_pLast.
            rResult.m_pBeforeChecked = rResult.m_pLast;
            FoundChecked = true;
        }
        else if (rResult.m_pChecked != nullptr && rResult.m_pAfterChecked == nullptr)
            rResult.m_pAfterChecked = pItem;
        rResult.m_pLast = pItem;
    }
    // Walks depth first: a control, then its children, then its next sibling. Without a checked
    // item the last group met is what remains in rResult.
    void Visit(tMLBaseControl* pCtrl)
    {
        for (tMLBaseControl* p = pCtrl; p != nullptr && !Stop; p = p->GetNext())
        {
            if (!Usable(p))
                continue;
            const int8_t group = static_cast<int8_t>(p->GetRadioGroup());
            if (p->GetCtrlType() == tMLBaseControl::CTRLTYPE_MENUITEM)
            {
                // -1 means that no group is chosen yet, so the first usable item decides it.
                if (rResult.m_RadioGroup == -1)
                    rResult.m_RadioGroup = group;
                else if (group != rResult.m_RadioGroup)
                {
                    if (FoundChecked)
                    {
                        Stop = true;
                        return;
                    }
                    Restart(group);
                }
                Add(p);
            }
            else if (group != 0 && group != rResult.m_RadioGroup)
            {
                if (FoundChecked)
                {
                    Stop = true;
                    return;
                }
                // A control that is no menu item but carries another non-zero group also ends the
                // group; -1 lets the next item choose a new one.
                Restart(-1);
            }
            Visit(p->GetChild());
        }
    }
};
} // namespace

uint32_t tMLScreen::ButtonsUsedByShortcut(long ShortCut)
{
    return ShortCut >= 0 && ShortCut < NUMSHORTCUTS ? ButtonsUsedByShortcutTable[ShortCut] : 0;
}

void tMLScreen::tFindResult::Clear()
{
    *this = {};
    // Zero would not do as the empty mark, because Visit accepts 0 as the group of a menu item.
    m_RadioGroup = -1;
}

// Picks the control that a step in direction Dir lands on, wrapping at both ends. With nothing
// checked, a negative Dir starts at the last control and any other at the first.
tMLBaseControl* tMLScreen::tFindResult::GetResult(long Dir, bool Update)
{
    if (m_InValid != 0 || m_pFirst == nullptr)
        return nullptr;
    if (m_pChecked == nullptr)
        return Dir < 0 ? m_pLast : m_pFirst;
    if (Dir == 0)
        return m_pChecked;
    tMLBaseControl* pResult = nullptr;
    if (Dir > 0)
    {
        // The wrapped neighbour is stored, so a later call finds it directly. With a single
        // control the step lands on that same control.
        if (m_pAfterChecked == nullptr)
            m_pAfterChecked = m_pFirst;
        pResult = m_pAfterChecked;
    }
    else
    {
        if (m_pBeforeChecked == nullptr)
            m_pBeforeChecked = m_pLast;
        pResult = m_pBeforeChecked;
    }
    // Rebuilds the result round the new control so that the next call steps on from there. pResult
    // is held in a local because the rebuild overwrites these members.
    if (Update && pResult != nullptr)
        UpdateMenuShortCuts(pResult->GetRoot(), pResult, *this);
    return pResult;
}

// Adds to rResult without emptying it, so old pointers must be cleared beforehand.
void tMLScreen::ScanMenuShortCuts(tMLBaseControl* pControl, tFindResult& rResult)
{
    tItemCollector collector{rResult, nullptr};
    collector.Visit(pControl);
}

// Like ScanMenuShortCuts, but pChecked stands in for the item whose checked state is set. The old
// radio group is kept as the starting guess, and Visit replaces it when the items show another.
void tMLScreen::UpdateMenuShortCuts(tMLBaseControl* pControl, tMLBaseControl* pChecked, tFindResult& rResult)
{
    rResult.m_pChecked = rResult.m_pBeforeChecked = rResult.m_pAfterChecked = nullptr;
    rResult.m_pFirst = rResult.m_pLast = nullptr;
    tItemCollector collector{rResult, pChecked};
    collector.Visit(pControl);
}

// Level 0 is the screen and level n the n-th open menu. Bits are only added here, so a level being
// refreshed needs a call with a null pControl first.
void tMLScreen::tShortCut::Scan(tMLBaseControl* pControl, long Level)
{
    // Levels beyond the screen and its ten menus have no entry.
    if (Level < 0 || Level > MAXMENUS)
        return;
    if (pControl == nullptr)
    {
        for (long& rExists : m_Exists)
            rExists &= ~(1L << Level);
        m_ButtonsUsed[Level] = 0;
        return;
    }
    for (tMLBaseControl* p = pControl; p != nullptr; p = p->GetNext())
    {
        // A control built in code may have no style: it binds no shortcut.
        const tMLStyle* pStyle = p->GetStyle();
        if (pStyle != nullptr && pStyle->GetShortCutAction() > tMLStyle::SHORTCUTACTION_AREA)
        {
            const long code = pStyle->GetShortCut();
            if (code >= 0 && code < NUMSHORTCUTS)
            {
                m_Exists[code] |= 1L << Level;
                // Hidden and disabled controls count too, so this mask may hold more buttons than
                // Find will match; it serves as a quick early test.
                m_ButtonsUsed[Level] |= ButtonsUsedByShortcut(code);
            }
        }
        if (p->GetChild() != nullptr)
            Scan(p->GetChild(), Level);
    }
}

void tMLScreen::tShortCut::Reset()
{
    for (tFindResult& r : m_FindResult)
        r.Clear();
}

// Collects, per shortcut code, the controls that can answer it. Distance counts the menus lying
// above this one, and a style answers up to its own shortcut distance. Siblings of pControl itself
// are not visited.
void tMLScreen::tShortCut::Find(tMLBaseControl* pControl, long Distance)
{
    if (pControl == nullptr || !Usable(pControl))
        return;
    const tMLStyle* pStyle = pControl->GetStyle();
    if (pStyle != nullptr && pStyle->GetShortCutAction() > tMLStyle::SHORTCUTACTION_AREA &&
        pStyle->GetShortCutDistance() >= Distance)
    {
        const long code = pStyle->GetShortCut();
        if (code >= 0 && code < NUMSHORTCUTS)
        {
            tFindResult& r = m_FindResult[code];
            if (r.m_pFirst == nullptr)
            {
                r.m_pFirst = pControl;
                // The first distance at which a code turns up claims it. As ShortCutsPreMove
                // searches the nearest menu first, a control farther down cannot displace one
                // above it.
                r.m_MenuNo = static_cast<int8_t>(Distance);
                r.m_pLast = pControl;
                if (pControl->GetChecked())
                    r.m_pChecked = pControl;
            }
            else if (r.m_MenuNo == Distance)
            {
                if (r.m_pChecked == nullptr && pControl->GetChecked())
                {
                    r.m_pChecked = pControl;
                    r.m_pBeforeChecked = r.m_pLast;
                }
                else if (r.m_pChecked != nullptr && r.m_pAfterChecked == nullptr)
                    r.m_pAfterChecked = pControl;
                r.m_pLast = pControl;
            }
        }
    }
    for (tMLBaseControl* p = pControl->GetChild(); p != nullptr; p = p->GetNext())
        Find(p, Distance);
}

void tMLScreen::ResetShortCuts()
{
    m_sShortCuts = {};
    m_sShortCuts.Reset();
    // 0 is a valid code, so "nothing fired" has to be -1.
    m_sShortCuts.m_Index = -1;
    m_sShortCutOpenMenuNo = 0;
    m_spCurrentShortCutOpenArea = nullptr;
}

void tMLScreen::RescanMenuShortCuts()
{
    // Level 0 is left alone, so the screen's own shortcuts survive a change of menus.
    for (long level = 1; level <= MAXMENUS; ++level)
        m_sShortCuts.Scan(nullptr, level);
    for (long i = 0; i < m_sNumOpenMenus && i < MAXMENUS; ++i)
        if (m_spOpenMenus[i] != nullptr)
            m_sShortCuts.Scan(m_spOpenMenus[i], i + 1);
}

uint32_t tMLScreen::GetAndZeroShortCutButtons(long User)
{
    if (User < 0 || User >= tMenuLib::MAXUSERS)
        return 0;
    // Reading empties the store, so a press gathered by ShortCutsPreMove is handed out once.
    const uint32_t buttons = m_sShortCuts.m_PrevButtons[User];
    m_sShortCuts.m_PrevButtons[User] = 0;
    return buttons;
}

// Post selects which targets this call serves: SHORTCUTACTION_MAINPOSTITEMS when true, the other
// actions when false.
void tMLScreen::ShortCutsPreMove(long User, bool Post)
{
    ZQASSERT(User >= 0, "User>=0");
    if (User < 0 || User >= tMenuLib::MAXUSERS)
        return;
    tShortCut& rSC = m_sShortCuts;
    // Cleared before the early returns below, so ShortCutsPostMove cannot act on a result left
    // from an earlier frame.
    rSC.m_Index = -1;
    rSC.m_ShortCutPressed = false;
    const long numOpen = m_sNumOpenMenus < 0 ? 0 : (m_sNumOpenMenus > MAXMENUS ? MAXMENUS : m_sNumOpenMenus);
    uint32_t used = 0;
    for (long level = 0; level <= numOpen; ++level)
        used |= rSC.m_ButtonsUsed[level];
    tMenuLib& rLib = tMenuLib::Get();
    const uint32_t held = static_cast<uint32_t>(rLib.GetButtons(User) | rLib.GetNoDebounceButtons(User));
    const uint32_t released = static_cast<uint32_t>(rLib.GetReleasedButtons(User));
    if (((held | released) & used) == 0)
        return;

    rSC.Reset();
    // With two menus open, menu 1 is searched at distance 0, menu 0 at distance 1 and the screen
    // at distance 2.
    for (long i = numOpen - 1; i >= 0; --i)
        rSC.Find(m_spOpenMenus[i], numOpen - 1 - i);
    rSC.Find(m_pRoot, numOpen);

    for (long code = 0; code < NUMSHORTCUTS; ++code)
    {
        tFindResult& rResult = rSC.m_FindResult[code];
        const uint32_t bits = ButtonsUsedByShortcut(code);
        if (rResult.m_pFirst == nullptr || ((held | released) & bits) == 0)
            continue;
        rSC.m_ShortCutPressed = true;
        tMLBaseControl* pTarget = rResult.GetResult(rSC.m_Dir, false);
        const bool postItems = ActionOf(pTarget) == tMLStyle::SHORTCUTACTION_MAINPOSTITEMS;
        if (postItems != Post)
        {
            // m_Index is still -1 and m_ShortCutPressed becomes false, so the next
            // ShortCutsPostMove lifts this flag again.
            rSC.m_IgnoreShortcut = true;
            rSC.m_ShortCutPressed = false;
            break;
        }
        if ((held & bits) != 0)
        {
            // Held shortcut buttons move from rLib to m_PrevButtons, where
            // GetAndZeroShortCutButtons fetches them.
            rSC.m_PrevButtons[User] |= held & bits;
            rLib.SetButtons(User, rLib.GetButtons(User) & ~bits);
            if (ActionOf(pTarget) == tMLStyle::SHORTCUTACTION_MAINCLOSEMENUS)
            {
                // Closes the menus above the one holding the target: with three open and a
                // distance of 2, one stays. For a target on the screen the distance equals numOpen
                // and none stays.
                const long keep = numOpen - rResult.m_MenuNo;
                while (m_sNumOpenMenus > (keep < 0 ? 0 : keep))
                {
                    const long before = m_sNumOpenMenus;
                    CloseMenu(false, false, 0, false);
                    // Keeps the release that ends this press from firing as well; the flag holds
                    // while the shortcut stays pressed.
                    rSC.m_IgnoreShortcut = true;
                    // Guards against an endless loop when CloseMenu leaves the count unchanged.
                    if (m_sNumOpenMenus >= before)
                        break;
                }
            }
        }
        if ((released & bits) != 0 && !rSC.m_IgnoreShortcut)
        {
            rSC.m_Dir = ReleaseDirection(bits, released);
            pTarget = rResult.GetResult(rSC.m_Dir, false);
            rSC.m_Index = static_cast<int8_t>(code);
            if ((released & ButtonSelect) != 0)
                m_spSelectDown[User] = nullptr;
            // Select and back go too, so one release does not count both as a shortcut and as an
            // ordinary button.
            rLib.SetReleasedButtons(User, released & ~(bits | ButtonSelect | ButtonBack));
            if (ActionOf(pTarget) == tMLStyle::SHORTCUTACTION_OPEN)
            {
                tMLBaseControl* pArea = pTarget->FindParentArea();
                if (pArea != nullptr && pArea == m_spCurrentShortCutOpenArea)
                {
                    // The shortcut that opened the area closes it again.
                    CloseMenu(true, false, 0, false);
                    m_spCurrentShortCutOpenArea = nullptr;
                    m_sShortCutOpenMenuNo = 0;
                    rSC.m_Index = -1;
                }
                else if (m_sNumOpenMenus == 0)
                {
                    // Remembered so that the same shortcut can recognise its own area and close it
                    // next time.
                    m_spCurrentShortCutOpenArea = pArea;
                    m_sShortCutOpenMenuNo = static_cast<int8_t>(m_sNumOpenMenus + 1);
                    tMLBaseControl* pOld = m_pHighlighted[User];
                    tMLBaseControl* pHighlight = pTarget;
                    // Prefers the control remembered for this area over the bound one, provided
                    // the remembered node sits directly under the area.
                    if (pArea != nullptr)
                        if (tMLOldHighlight* pNode = m_OldHighlight.Find(pArea))
                            if (pNode->GetParent() == pArea)
                                if (tMLBaseControl* pRemembered = m_OldHighlight.FindHighlightableControl(
                                        tMLScreen::HIGHLIGHTCHANGE_SHORTCUT, User, pArea, false))
                                    pHighlight = pRemembered;
                    // pOld was read beforehand because SetHighlight changes the highlight.
                    PushOldHighlight(User, pOld, pHighlight);
                    SetHighlight(User, HIGHLIGHTCHANGE_SHORTCUT, pHighlight, -1, true);
                    if (m_spSelectDown[User] == nullptr)
                        m_spSelectDown[User] = pHighlight;
                    m_pScrollingBar[m_sNumOpenMenus][User] = nullptr;
                    PressHighlight(User, true);
                    SetCursor(User, true, true);
                }
                else
                    rSC.m_Index = -1;
            }
            // One release fires at most one shortcut, the lowest matching code.
            break;
        }
    }
}

void tMLScreen::ShortCutsPostMove(long User, bool)
{
    ZQASSERT(User >= 0, "User>=0");
    if (User < 0 || User >= tMenuLib::MAXUSERS)
        return;
    tShortCut& rSC = m_sShortCuts;
    if (rSC.m_Index < 0 || rSC.m_Index >= NUMSHORTCUTS)
    {
        // The ignore flag outlives the press and falls in the first frame without a pressed
        // shortcut.
        if (!rSC.m_ShortCutPressed)
            rSC.m_IgnoreShortcut = false;
        return;
    }
    if (rSC.m_IgnoreShortcut)
        return;
    tMLBaseControl* pTarget = rSC.m_FindResult[rSC.m_Index].GetResult(rSC.m_Dir, false);
    if (pTarget == nullptr)
        return;
    tMenuLib& rLib = tMenuLib::Get();
    switch (ActionOf(pTarget))
    {
    case tMLStyle::SHORTCUTACTION_OPEN:
        // The open itself is left to the select handling: ShortCutsPreMove has already highlighted
        // and pressed the control, and this supplies the release.
        rLib.SetReleasedButtons(User, rLib.GetReleasedButtons(User) | ButtonSelect);
        break;
    case tMLStyle::SHORTCUTACTION_NEXT:
    {
        // A one-button shortcut has direction 0 and steps forward.
        const long dir = rSC.m_Dir == 0 ? 1 : rSC.m_Dir;
        AutoMenu(User, pTarget, dir, false, dir < 0 ? "TabsLeft" : "TabsRight");
        break;
    }
    case tMLStyle::SHORTCUTACTION_MAINACTION:
    case tMLStyle::SHORTCUTACTION_MAINCLOSEMENUS:
    case tMLStyle::SHORTCUTACTION_MAINPOSTITEMS:
    {
        // If this user's highlight sits on a control bound to the same code, the highlight of all
        // users follows to the target; otherwise it stays where it is.
        tMLBaseControl* pHighlight = m_pHighlighted[User];
        if (pHighlight != nullptr && pHighlight->GetStyle() != nullptr &&
            pHighlight->GetStyle()->GetShortCut() == rSC.m_Index)
            for (long u = 0; u < tMenuLib::MAXUSERS; ++u)
                SetHighlight(u, HIGHLIGHTCHANGE_SHORTCUT, pTarget, -1, true);
        pTarget->Check();
        pTarget->CallSelectFn(nullptr, ACTION_MAINACTION, User);
        break;
    }
    case tMLStyle::SHORTCUTACTION_PREVSCREEN:
        tMLHistory::Prev(true, 1L, false);
        break;
    default:
        break;
    }
}
