/*
 * Runs one frame of the current screen and keeps the stack of pop-up menus in static state that
 * screens share. Process plays a sound left due earlier, polls input, applies queued highlights
 * and then handles each active user's input, so a highlight queued with DelayedSetHighlight waits
 * for its next run. OpenMenu pushes a menu on top, or slides a preview in below the menu it
 * belongs to. CloseMenu takes levels off, returns the highlight to the opener, passes on a chosen
 * value and calls the level's close function.
 */
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLDataType.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

namespace
{
// The value chosen in a closed drop-down menu goes to the control that shows it, found from user 0's highlight (the
// opener, once the menu has closed): the control's bound integer takes it and its text shows the menu's entry for it.
// When the highlight lies in a data-store row, the row's item is the value for the opener of the next menu down:
// returns whether there is one, with Value replaced.
bool GiveMenuValue(tMLBaseControl* pHighlight, long& Value)
{
    const long menuType = tMLDataType::Find("menu");
    // A negative type index skips only the binding step; the row test further down still runs.
    tMLBaseControl* pShows = menuType >= 0 ? pHighlight->FindCtrlInheritsRenderStateOfDataType(menuType) : nullptr;
    if (pShows != nullptr && pShows->GetVariable() != nullptr && pShows->GetValues() != nullptr)
    {
        const tZQVars::tVar::tType type = pShows->GetVariable()->GetVarType();
        // The menu type binds integers only: anything else was refused with the layout and is left alone here.
        if (type == tZQVars::tVar::TYPE_INTEGER || type == tZQVars::tVar::TYPE_INTEGERARRAY)
        {
            pShows->GetVariable()->SetInteger(pShows->GetValues()->GetValues(), static_cast<int32_t>(Value));
            if (pShows->SetTextFromMenu())
                if (tMLScreen* pScreen = pShows->GetScreen())
                    pScreen->AddUpdate(tMLScreen::UPDATE_TEXTANDPOSITIONONEFRAME);
        }
    }
    tMLBaseControl* pRow = pHighlight->FindParentDataStoreRow();
    if (pRow == nullptr)
        return false;
    // CloseMenu feeds this result into its next round, so with nested menus the row's parameter,
    // not the value first chosen, reaches the control below.
    Value = pRow->GetSelectFnParam();
    return true;
}
} // namespace

// Levels 0 to m_sNumOpenMenus - 1 are live, the last being the top, and the arrays below are
// indexed by level.
long tMLScreen::m_sNumOpenMenus = 0;
tMLBaseControl* tMLScreen::m_spOpenMenus[MAXMENUS] = {};
bool tMLScreen::m_sUseLRAsSelBack[MAXMENUS] = {};
void (*tMLScreen::m_spMenuCloseFn[MAXMENUS])(long, tMLBaseControl*) = {};
// Parked here by SetMenuCloseFn until OpenMenu moves it into the new level's slot and clears it,
// so it serves one menu.
void (*tMLScreen::m_spNextMenuCloseFn)(long, tMLBaseControl*) = nullptr;
// The opener is kept as name, group and type, and GetMenuParent looks it up afresh on each call,
// so no control pointer is stored for it.
tZQAssetName tMLScreen::m_sMenuParentNames[MAXMENUS];
tZQAssetGroup* tMLScreen::m_spMenuParentGroups[MAXMENUS] = {};
uint32_t tMLScreen::m_spMenuParentTypes[MAXMENUS] = {};
// One bit per level: with levels 0 and 2 closing automatically the mask is 5.
uint32_t tMLScreen::m_sAutoCloseMenu = 0;
uint32_t tMLScreen::m_sMenuFadeTime = 0;
long tMLScreen::m_sMenuFadeType = -1;
bool tMLScreen::m_sMuteOpenMenu = false;
bool tMLScreen::m_sPlayCloseMenu = false;
tMLStyle* tMLScreen::m_sReleaseSoundStyle = nullptr;
bool tMLScreen::m_sReleaseDragged = false;
// The control on which each user's press began, null while no press is being tracked. The release
// code compares it with the highlight to tell a click from a drag.
tMLBaseControl* tMLScreen::m_spSelectDown[tMenuLib::MAXUSERS] = {};
tMLBaseControl* tMLScreen::m_spNewHighlight[tMenuLib::MAXUSERS] = {};
long tMLScreen::m_sNewLinkNo[tMenuLib::MAXUSERS] = {};
// One bit per user. It is needed beside m_spNewHighlight because a queued null highlight is a
// valid request.
uint32_t tMLScreen::m_sDelayedHighlights = 0;
uint32_t tMLScreen::m_sEnsureHighlightVisible = 0;
bool tMLScreen::m_sResetCursor = false;
long tMLScreen::s_ProcessDepth = 0;

void tMLScreen::ResetClassState()
{
    ResetShortCuts();
    ResetToolTips();
    m_sNumOpenMenus = 0;
    for (long i = 0; i < MAXMENUS; ++i)
    {
        m_spOpenMenus[i] = nullptr;
        m_sUseLRAsSelBack[i] = false;
        m_spMenuCloseFn[i] = nullptr;
        m_sMenuParentNames[i] = tZQAssetName();
        m_spMenuParentGroups[i] = nullptr;
        m_spMenuParentTypes[i] = 0;
    }
    m_spNextMenuCloseFn = nullptr;
    m_sAutoCloseMenu = 0;
    m_sMenuFadeType = -1;
    m_sPlayCloseMenu = false;
    ForgetReleaseSound();
    for (long u = 0; u < tMenuLib::MAXUSERS; ++u)
    {
        m_spSelectDown[u] = nullptr;
        m_spNewHighlight[u] = nullptr;
        // -1 is also what the direct SetHighlight calls here pass when no link is involved.
        m_sNewLinkNo[u] = -1;
    }
    m_sDelayedHighlights = 0;
    m_sEnsureHighlightVisible = 0;
    m_sResetCursor = false;
    ResetMovementState();
}

// ---- processing ------------------------------------------------------------------------------------------------

void tMLScreen::Process()
{
    // A select function or event that processes screens from inside this call is refused; the frame goes on.
    if (s_ProcessDepth > m_sModal)
    {
        ZQASSERT(false, "tMLScreen::Poll called from within tMLScreen::Poll, take a look at the call stack, it's "
                        "likely you care processing screens within a selectfn or event.");
        return;
    }
    // The refusal above returns before this count, so the depth stays balanced. With m_sModal at
    // 0, a nested call finds 1 > 0 and is refused; with m_sModal at 1, one nested call gets
    // through.
    ++s_ProcessDepth;
    if (tMLHistory::Get().GetCurrentScreen() == this && m_pRoot != nullptr)
    {
        // The closing sound wins over a release sound that is also due: choosing a menu entry can
        // request both, and only one is played.
        if (m_sPlayCloseMenu)
        {
            PlaySwitchedSound("BackAMenu");
            m_sPlayCloseMenu = false;
            ForgetReleaseSound();
        }
        else if (m_sReleaseSoundStyle != nullptr)
        {
            m_sReleaseSoundStyle->PlayRelease(m_sReleaseDragged);
            ForgetReleaseSound();
        }
        tMenuLib& rLib = tMenuLib::Get();
        rLib.PollInput();
        // The visible time is in seconds, so 3 closes the tip once more than 3000 ms have passed;
        // zero or less leaves it open as far as time is concerned.
        if (m_sToolTipOpen && m_sToolTipVisible > 0 &&
            ZQSys_GetTime() - m_sToolTipOpenedTime > static_cast<uint32_t>(m_sToolTipVisible) * 1000u)
            CloseToolTip();
        UpdateTextAndPosition();

        const long users = rLib.GetNumActiveUsers();
        for (long u = 0; u < users; ++u)
            if ((m_sDelayedHighlights & (1u << u)) != 0)
            {
                SetHighlight(u, HIGHLIGHTCHANGE_CURSOR, m_spNewHighlight[u], m_sNewLinkNo[u], true);
                m_spNewHighlight[u] = nullptr;
                m_sEnsureHighlightVisible |= 1u << u;
            }
        // The whole mask is cleared, so a request for a user beyond the active count is dropped
        // rather than kept for a later frame.
        m_sDelayedHighlights = 0;

        for (long u = 0; u < users; ++u)
            CheckUserHighlight(u);
#if ZQ_DEVTOOLS
        // The layout rectangle moved or sized by hand takes the frame's input, every user's: once a frame, as it
        // reads user 0 alone.
        const bool resized = users > 0 && DebugResize(DEBUGRESIZE_POSITION, DEBUGRESIZE_SIZE);
#else
        constexpr bool resized = false;
#endif
        for (long u = 0; u < users; ++u)
        {
            // Tested anew for each user because an earlier user's selection may have changed the
            // screen. The remaining users' input is then not run against this screen, and their
            // pressed controls fall back to the highlighted look.
            if (tMLHistory::Get().GetCurrentScreen() == this)
            {
                if (!resized)
                    ProcessUserInput(u);
            }
            else if (m_pHighlighted[u] != nullptr && m_pHighlighted[u]->GetState() == MLSTATE_CLICKED)
                m_pHighlighted[u]->SetState(MLSTATE_OVER);
        }
        // Tool tips follow user 0's highlight. Forgetting the control as well lets its tip open
        // again when the highlight returns to it.
        if (m_spLastToolTip != nullptr && m_spLastToolTip != m_pHighlighted[0])
        {
            CloseToolTip();
            m_spLastToolTip = nullptr;
        }
        m_sResetCursor = false;
    }
    --s_ProcessDepth;
}

void tMLScreen::SetDueReleaseSound(tMLStyle* pStyle, bool Dragged)
{
    // The new style gains its reference before the old one loses its own. If both are the same
    // style, the reverse order could drop the last reference to it.
    if (pStyle != nullptr)
        pStyle->IncRef();
    if (m_sReleaseSoundStyle != nullptr)
        m_sReleaseSoundStyle->DecRef();
    m_sReleaseSoundStyle = pStyle;
    m_sReleaseDragged = Dragged;
}

void tMLScreen::MuteReleaseSound()
{
    ForgetReleaseSound();
    tMLStyle::MuteReleaseSound();
}

// Queues a highlight for the next Process of the current screen. A second request for the same
// user before then replaces the first, and a null control empties the highlight.
void tMLScreen::DelayedSetHighlight(long User, tMLBaseControl* pControl, long Link)
{
    ZQASSERTL(User >= 0, ASSERT_DEFAULT, "User>=0");
    if (User < 0 || User >= tMenuLib::MAXUSERS)
        return;
    m_spNewHighlight[User] = pControl;
    m_sNewLinkNo[User] = Link;
    m_sDelayedHighlights |= 1u << User;
}

// ---- pop-up menus ----------------------------------------------------------------------------------------------

tMLBaseControl* tMLScreen::GetOpenMenu(long Index)
{
    // Out-of-range levels give null, so callers may pass the menu count minus one even when
    // nothing is open.
    return Index >= 0 && Index < m_sNumOpenMenus ? m_spOpenMenus[Index] : nullptr;
}

// Returns the menu's level, not a yes or no: 0 is a valid answer for the bottom menu, so callers
// must test for >= 0.
long tMLScreen::IsMenuOpen(const tMLBaseControl* pMenu)
{
    for (long i = 0; i < m_sNumOpenMenus; ++i)
        if (m_spOpenMenus[i] == pMenu)
            return i;
    return -1;
}

void tMLScreen::SetAutoCloseMenu(bool b)
{
    if (m_sNumOpenMenus <= 0)
        return;
    // Acts on the top menu only: with three menus open the bit is 1 << 2, which is 4.
    const uint32_t bit = 1u << (m_sNumOpenMenus - 1);
    m_sAutoCloseMenu = b ? (m_sAutoCloseMenu | bit) : (m_sAutoCloseMenu & ~bit);
}

// With Top set, the function replaces that of the top menu and is dropped when none is open;
// otherwise it waits for the next menu to open.
void tMLScreen::SetMenuCloseFn(void (*fn)(long, tMLBaseControl*), bool Top)
{
    if (!Top)
        m_spNextMenuCloseFn = fn;
    else if (m_sNumOpenMenus > 0)
        m_spMenuCloseFn[m_sNumOpenMenus - 1] = fn;
}

void tMLScreen::SetMenuParent(long Index, tMLBaseControl* pControl)
{
    // Checked against the array size, not the number of open menus, because MenuSelection also
    // writes the slot just above the top.
    const bool inRange = Index >= 0 && Index < MAXMENUS;
    ZQASSERT(inRange, "7QJ;Index out of range - memory overwrite");
    if (!inRange)
        return;
    // Null clears the slot; the null group is what GetMenuParent takes as "no opener".
    if (pControl == nullptr)
    {
        m_sMenuParentNames[Index] = tZQAssetName();
        m_spMenuParentGroups[Index] = nullptr;
        m_spMenuParentTypes[Index] = 0;
        return;
    }
    m_sMenuParentNames[Index] = pControl->GetAName();
    m_spMenuParentGroups[Index] = pControl->GetGroup();
    m_spMenuParentTypes[Index] = pControl->GetTypeID();
}

tMLBaseControl* tMLScreen::GetMenuParent(long Index)
{
    const bool inRange = Index >= 0 && Index < MAXMENUS;
    ZQASSERT(inRange, "7QJ;Index out of range");
    if (!inRange || m_spMenuParentGroups[Index] == nullptr)
        return nullptr;
    tZQAsset* pAsset = m_spMenuParentGroups[Index]->FindAsset(m_sMenuParentNames[Index], m_spMenuParentTypes[Index]);
    if (pAsset == nullptr)
        return nullptr;
    // The reference that came with the lookup is given back at once, so the caller gets a borrowed
    // pointer and must not release it.
    pAsset->DecRef();
    return static_cast<tMLBaseControl*>(pAsset);
}

// Copies a level's entry and leaves the source as it was. Callers shifting several levels must
// therefore start at the end next to the free slot, or they would overwrite entries not yet
// copied.
void tMLScreen::MoveMenu(long To, long From)
{
    if (To < 0 || To >= MAXMENUS || From < 0 || From >= MAXMENUS)
        return;
    m_spOpenMenus[To] = m_spOpenMenus[From];
    m_sMenuParentNames[To] = m_sMenuParentNames[From];
    m_spMenuParentGroups[To] = m_spMenuParentGroups[From];
    m_spMenuParentTypes[To] = m_spMenuParentTypes[From];
    m_spMenuCloseFn[To] = m_spMenuCloseFn[From];
    // Moving level 2 to level 1 with mask 4 gives bit 1 and a new mask of 6; the stale source bit
    // is left for the caller to clear or overwrite.
    const uint32_t bit = (m_sAutoCloseMenu >> From) & 1u;
    m_sAutoCloseMenu = (m_sAutoCloseMenu & ~(1u << To)) | (bit << To);
}

// Takes out any level and closes the gap. With four menus, removing level 1 moves 2 to 1 and 3 to
// 2, then clears slot 3. At least one menu must be open.
void tMLScreen::RemoveMenuEntry(long Index)
{
    for (long i = Index; i + 1 < m_sNumOpenMenus; ++i)
        MoveMenu(i, i + 1);
    // Lowered before the clearing below, since the new count is the index of the slot just
    // vacated.
    --m_sNumOpenMenus;
    m_spOpenMenus[m_sNumOpenMenus] = nullptr;
    m_spMenuCloseFn[m_sNumOpenMenus] = nullptr;
    SetMenuParent(m_sNumOpenMenus, nullptr);
    m_sAutoCloseMenu &= ~(1u << m_sNumOpenMenus);
    RescanMenuShortCuts();
}

// Removes previews that lie below level From, starting Keep + 1 levels down and stopping at the
// first entry that is not a preview. A preview is known by its opener being a root control, one
// without a parent. From 0 means start from the top.
long tMLScreen::ClosePreviewMenus(long From, long Keep)
{
    long i = From == 0 ? m_sNumOpenMenus - 1 : From;
    for (; i >= Keep + 1; --i)
    {
        const long entry = i - (Keep + 1);
        if (entry < 0 || entry >= m_sNumOpenMenus)
            break;
        tMLBaseControl* pParent = GetMenuParent(entry);
        if (pParent == nullptr || pParent->GetParent() != nullptr)
            break;
        RemoveMenuEntry(entry);
    }
    return i;
}

// Returns the control if it belongs to this screen or to an open menu, and otherwise user 0's
// highlight, which may be null.
tMLBaseControl* tMLScreen::CheckCtrlInOpenMenuOrScreen(tMLBaseControl* pControl) const
{
    if (pControl != nullptr)
    {
        tMLBaseControl* pRoot = pControl->GetRoot();
        if (pRoot == m_pRoot || IsMenuOpen(pRoot) >= 0)
            return pControl;
    }
    return m_pHighlighted[0];
}

void tMLScreen::OpenMenu(long User, tMLBaseControl* pMenu, tMLBaseControl* pParent, long Direction,
                         tMLBaseControl* pAnchor, long MinWidth)
{
    ZQASSERTL(User >= 0, ASSERT_DEFAULT, "User>=0");
    if (User < 0 || User >= tMenuLib::MAXUSERS || pMenu == nullptr)
        return;
    // A menu beyond the ten the stack holds is refused with a report; the open ones stay as they are.
    if (m_sNumOpenMenus >= MAXMENUS)
    {
        ZQASSERT(false, "Maximum number of menus open on this screen");
#if !ZQ_DEVTOOLS
        ZQDebug_Printf("MenuLib: %d pop-up menus already open, menu %s refused\n", MAXMENUS, pMenu->GetName());
#endif
        return;
    }
    // Tool tips open through this function too, so the one being opened must not trigger the
    // close.
    if (!m_sToolTipOpening)
        CloseToolTip();
    m_sMenuFadeTime = ZQSys_GetTime();
    m_sMenuFadeType = Direction;

    // An opener that is itself the root of an open menu marks a preview. An ordinary entry has a
    // parent, and the screen's own root is excluded, so both take the normal path further down.
    const bool preview =
        pParent != nullptr && pParent->GetParent() == nullptr && pParent != m_pRoot && IsMenuOpen(pParent) >= 0;
    if (preview)
    {
        const long k = IsMenuOpen(pParent);
        // The preview shows beside the entry it belongs to: the user's highlight in the top menu (the focused
        // entry that asked for it), or, lower down, the entry its menu opens on, shown pressed.
        tMLBaseControl* pBeside = pParent;
        if (k == m_sNumOpenMenus - 1)
        {
            if (m_pHighlighted[User] != nullptr)
                pBeside = m_pHighlighted[User];
        }
        else if (tMLBaseControl* pEntry = FindDefaultMenuCtrl(pParent))
        {
            pEntry->SetState(MLSTATE_CLICKED);
            pBeside = pEntry;
        }
        PositionMenu(pMenu, pParent, Direction, pBeside, MinWidth);
        m_sMenuFadeType = -1;
        while (m_sNumOpenMenus > k + 1 && GetMenuParent(k + 1) != nullptr && GetMenuParent(k + 1)->GetRoot() != pParent)
            RemoveMenuEntry(k + 1);
        // Everything above the opener's menu goes, which leaves that menu on top.
        while (m_sNumOpenMenus > k + 1)
            RemoveMenuEntry(k + 1);
        const bool kIsPreview =
            k >= 1 && GetMenuParent(k - 1) != nullptr && GetMenuParent(k - 1)->GetParent() == nullptr;
        if (kIsPreview)
            ClosePreviewMenus(k, 1);
        if (m_sNumOpenMenus >= MAXMENUS)
            return;
        // Makes room beneath the opener's menu, working from the top down so that nothing is
        // overwritten. With only menu A open and k at 0, A moves to level 1 and the preview takes
        // level 0, so A stays on top and keeps the input.
        for (long i = m_sNumOpenMenus; i > k; --i)
            MoveMenu(i, i - 1);
        ++m_sNumOpenMenus;
        m_spOpenMenus[k] = pMenu;
        SetMenuParent(k, pParent);
        m_sAutoCloseMenu |= 1u << k;
        m_spMenuCloseFn[k] = m_spNextMenuCloseFn;
        m_spNextMenuCloseFn = nullptr;
        RescanMenuShortCuts();
        // A preview takes no highlight; its first entry shows pressed, and takes the focus when it asks for it.
        if (tMLBaseControl* pDefault = FindDefaultMenuCtrl(pMenu))
        {
            pDefault->SetState(MLSTATE_CLICKED);
            if (pDefault->GetGainFocus())
                pDefault->GainFocus(User, false);
        }
        return;
    }

    PositionMenu(pMenu, pParent, Direction, pAnchor, MinWidth);
    // The press that led here is forgotten, so that it is not matched against a highlight inside
    // the new menu.
    m_spSelectDown[User] = nullptr;
    // Drops previews lying under the top menu before the push. A stack of preview and A becomes A
    // alone, and the new menu then lands directly above A.
    while (m_sNumOpenMenus >= 2)
    {
        tMLBaseControl* pBelowParent = GetMenuParent(m_sNumOpenMenus - 2);
        if (pBelowParent == nullptr || pBelowParent->GetParent() != nullptr)
            break;
        RemoveMenuEntry(m_sNumOpenMenus - 2);
    }
    if (m_sNumOpenMenus >= MAXMENUS)
        return;
    const long top = m_sNumOpenMenus++;
    m_spOpenMenus[top] = pMenu;
    SetMenuParent(top, pParent);
    // Menus close automatically by default; SetAutoCloseMenu(false) called after opening clears
    // the bit for this level.
    m_sAutoCloseMenu |= 1u << top;
    m_spMenuCloseFn[top] = m_spNextMenuCloseFn;
    m_spNextMenuCloseFn = nullptr;
    RescanMenuShortCuts();
    // A tool tip takes no highlight.
    if (m_sToolTipOpening)
        return;
    // The opener keeps its pressed look while its menu is open.
    if (pParent != nullptr)
        pParent->SetState(MLSTATE_CLICKED);
    tMLBaseControl* pDefault = FindDefaultMenuCtrl(pMenu);
    // The highlight stays empty; the next Process looks for one again.
    ZQASSERT(pDefault != nullptr, "Highlightable control not found");
    SetHighlight(User, HIGHLIGHTCHANGE_OPENMENU, pDefault, -1, true);
}

// Closes the top menu whatever its own auto-close bit. With All it goes on while the menu then on
// top has its bit set: three levels with mask 5 lose level 2 and stop at level 1, whose bit is
// clear.
void tMLScreen::CloseMenu(bool All, bool SetValue, long Value, bool Quiet)
{
    while (m_sNumOpenMenus >= 2)
    {
        tMLBaseControl* pBelowParent = GetMenuParent(m_sNumOpenMenus - 2);
        // Same preview test as in OpenMenu, except that a menu opened from the screen's root is a
        // real level and must stay.
        if (pBelowParent == nullptr || pBelowParent->GetParent() != nullptr || pBelowParent == m_pRoot)
            break;
        RemoveMenuEntry(m_sNumOpenMenus - 2);
    }
    m_sMenuFadeTime = ZQSys_GetTime() - 500;
    // Only a request: the next Process plays the sound.
    if (m_sNumOpenMenus > 0 && !m_sMuteOpenMenu && !Quiet)
        m_sPlayCloseMenu = true;
    while (m_sNumOpenMenus > 0)
    {
        const long top = m_sNumOpenMenus - 1;
        tMLBaseControl* pMenu = m_spOpenMenus[top];
        // Taking the entry off the stack forgets the level's shortcuts and its close function.
        void (*closeFn)(long, tMLBaseControl*) = m_spMenuCloseFn[top];
        m_sUseLRAsSelBack[top] = false;
        // Looked up before the entry is removed, because removal clears or reuses this slot.
        tMLBaseControl* pParent = GetMenuParent(top);
        const bool userInside = m_pHighlighted[0] != nullptr && m_pHighlighted[0]->GetRoot() == pMenu;
        if (userInside)
        {
            // The entry chosen shows as pressed while the highlight leaves it (its lost-focus call sees it so).
            m_pHighlighted[0]->SetState(MLSTATE_CLICKED);
            RemoveMenuEntry(top);
            SetHighlight(-1, HIGHLIGHTCHANGE_CLOSEMENU, pParent, -1, true);
        }
        else
            RemoveMenuEntry(top);
        // The opener may have been disabled while its menu was open (by the entry's own function, say).
        if (m_pHighlighted[0] != nullptr && m_pHighlighted[0]->GetDisabled())
            CheckHighlight(-1, m_pHighlighted[0], nullptr);
        // Runs after the highlight has gone back to the opener, since GiveMenuValue starts its
        // search from there. Its result decides whether the next level down is given a value too.
        if (SetValue && m_pHighlighted[0] != nullptr && pMenu != nullptr &&
            pMenu->GetCtrlType() == tMLBaseControl::CTRLTYPE_MENU)
            SetValue = GiveMenuValue(m_pHighlighted[0], Value);
        // Called once the level is off the stack, so the function sees the menu as closed.
        if (closeFn != nullptr)
            closeFn(0, pMenu);
        // The count is read again because the close function may have changed the stack. The zero
        // test must precede the shift, which would otherwise be by -1.
        if (!All || m_sNumOpenMenus == 0 || (m_sAutoCloseMenu & (1u << (m_sNumOpenMenus - 1))) == 0)
            break;
    }

    tMenuLib& rLib = tMenuLib::Get();
    const long users = rLib.GetNumActiveUsers();
    // The level a shortcut opened is gone: each user returns to where the shortcut took them from.
    if (m_sShortCutOpenMenuNo != 0 && m_sNumOpenMenus < m_sShortCutOpenMenuNo)
    {
        m_sShortCutOpenMenuNo = 0;
        m_spCurrentShortCutOpenArea = nullptr;
        for (long u = 0; u < users; ++u)
        {
            tMLBaseControl* pWas = m_pHighlighted[u];
            m_OldHighlight.PopQuickNav(u, this);
            if (pWas != nullptr)
                PushOldHighlight(u, pWas, m_pHighlighted[u]);
        }
    }
    for (long u = 0; u < users; ++u)
    {
        SetCursor(u, true, true);
        // The low three bits hold the direction and the others are kept: a pending 13 with
        // direction 3 becomes 8 | 3, which is 11.
        tMLBaseControl* h = m_pHighlighted[u];
        // A control that moves on by itself does so next frame, unless a screen change is coming.
        if (h != nullptr && h->GetMove() != tMLBaseControl::DIR_NONE && rLib.GetNumGoTosInQueue() == 0)
            m_sPendingMove[u] = (m_sPendingMove[u] & ~7u) | static_cast<uint32_t>(h->GetMove());
    }
}
