/*
 * Keeps the trail of visited menu screens and moves along it, forwards through GoTo and back
 * through Prev. Top-level entries form a linked list, and an entry can own one child, used for a
 * sub-screen. The position in the trail is static, so calls through the object from Get act on the
 * same entries. Both directions first run LoseFocus, which saves highlights and event data in the
 * outgoing entry, and then ChangeScreen, which inserts the screen and gives it focus. Entries hold
 * plain screen pointers, which ScreenDestroyed clears.
 */
#include "MenuLib/MLHistory.h"

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MenuLib.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

namespace
{
// A marker compared with an entry's m_pData, not an address. GoTo deletes an entry that carries
// it, unless the new screen opens as a sub-screen.
void* const DropOnGoOn = reinterpret_cast<void*>(-1);
constexpr uint32_t ChangeSoundGapMS = 100;
} // namespace

tMLHistory* tMLHistory::m_spFirstEntry = nullptr;
tMLHistory* tMLHistory::m_spCurrentEntry = nullptr;
tMLScreen* tMLHistory::m_spCurrentScreen = nullptr;
tMLHistory::tChangeScreenReason tMLHistory::m_sChangeScreenReason = tMLHistory::CHANGESCREEN_GOTO;
tMLScreen* tMLHistory::m_spChangeScreenTo = nullptr;
bool tMLHistory::m_sOpenAsSubScreen = false;
const char* tMLHistory::m_spPlaySound = nullptr;
uint32_t tMLHistory::LastChangeTime = 0;

tMLHistory::tMLHistory(tClassWide)
    : m_pScreen(nullptr), m_pData(nullptr), m_Data1(0), m_pChild(nullptr), m_pParent(nullptr)
{
}

tMLHistory& tMLHistory::Get()
{
    static tMLHistory s_ClassWide{tClassWide{}};
    return s_ClassWide;
}

tMLHistory& tMenuLib::GetHistory()
{
    return tMLHistory::Get();
}

// Links a top-level entry behind the current root and makes it current, so ChangeScreen can ignore
// the pointer from new. With A and B listed and A current, a new C gives A, C, B, and RemoveAfter
// deletes B.
tMLHistory::tMLHistory() : m_pScreen(nullptr), m_pData(nullptr), m_Data1(0), m_pChild(nullptr), m_pParent(nullptr)
{
    if (tMLHistory* pRoot = GetRootHistory())
        LinkNodeAfter(pRoot);
    m_spCurrentEntry = this;
    if (m_spFirstEntry == nullptr)
        m_spFirstEntry = this;
    RemoveAfter();
}

// A parent owns one child, so an existing child chain is deleted first. The new entry is not made
// current here; ChangeScreen does that.
tMLHistory::tMLHistory(tMLHistory* pParent)
    : m_pScreen(nullptr), m_pData(nullptr), m_Data1(0), m_pChild(nullptr), m_pParent(pParent)
{
    if (pParent != nullptr)
    {
        delete pParent->m_pChild;
        pParent->m_pChild = this;
    }
}

tMLHistory::~tMLHistory()
{
    // Children go first: if the current entry lies below, each destructor passes m_spCurrentEntry
    // up to its parent, and this one then passes it on.
    delete m_pChild;
    if (m_pParent != nullptr && m_pParent->m_pChild == this)
        m_pParent->m_pChild = nullptr;
    if (m_spCurrentEntry == this)
        m_spCurrentEntry = m_pParent != nullptr ? m_pParent : GetPrev();
    if (m_spFirstEntry == this)
        m_spFirstEntry = GetNext();
    if (m_pScreen != nullptr)
    {
        m_pScreen->ClearHighlightHistory(-1);
        m_pScreen->ReleaseHistory(m_Data1, m_pData);
    }
    if (m_pParent == nullptr && (GetPrev() != nullptr || GetNext() != nullptr))
        UnLinkNodeFwd();
}

tMLHistory* tMLHistory::Deepest()
{
    tMLHistory* p = this;
    while (p->m_pChild != nullptr)
        p = p->m_pChild;
    return p;
}

// Climbs from the current entry, not from this object, to its top-level entry; null while the
// trail is empty.
tMLHistory* tMLHistory::GetRootHistory()
{
    tMLHistory* p = m_spCurrentEntry;
    while (p != nullptr && p->m_pParent != nullptr)
        p = p->m_pParent;
    return p;
}

// Works from m_spCurrentEntry, whichever object it is called on. The loop over later top-level
// entries ends because each destructor unlinks its entry.
void tMLHistory::RemoveAfter()
{
    tMLHistory* pCurrent = m_spCurrentEntry;
    if (pCurrent == nullptr)
        return;
    delete pCurrent->m_pChild;
    tMLHistory* pRoot = GetRootHistory();
    while (tMLHistory* pNext = pRoot->GetNext())
        delete pNext;
}

void tMLHistory::PlayMenuSound(const char* pName)
{
    if (tMLScreen::tPlaySoundFn fn = tMLScreen::GetPlaySoundCallback())
        fn(pName, false);
}

void tMLHistory::PlaySound()
{
    if (m_spPlaySound == nullptr)
        return;
    const char* pName = m_spPlaySound;
    // Cleared before the callback runs, so the request plays once and one made inside the callback
    // is not wiped.
    m_spPlaySound = nullptr;
    PlayMenuSound(pName);
}

void tMLHistory::MuteChangeScreen()
{
    // ChangeScreen then takes its sound as just played and stays silent for the next 100 ms.
    LastChangeTime = ZQSys_GetTime();
}

void tMLHistory::SetDataStore()
{
    tMLGlobalDS* pGlobal = tMenuLib::GetGlobalDS();
    if (pGlobal == nullptr)
        return;
    tMLHistory* pRoot = GetRootHistory();
    const bool allowed = tMenuLib::GetAllowNextPrevButtons();
    pGlobal->SetNextPrev(allowed && pRoot != nullptr && pRoot->GetNext() != nullptr,
                         allowed && pRoot != nullptr && pRoot->GetPrev() != nullptr);
}

void tMLHistory::Next()
{
    ZQASSERT(false, "Next screen not re-implimented yet.");
}

tMLScreen* tMLHistory::GetPrevScreen()
{
    tMLHistory* pBack = m_spCurrentEntry != nullptr ? Back(m_spCurrentEntry) : nullptr;
    return pBack != nullptr ? pBack->m_pScreen : nullptr;
}

void tMLHistory::GoTo(tMLScreen* pScreen, long Data1, void* pData, bool Silent)
{
    tMenuLib& rLib = tMenuLib::Get();
    rLib.GetCurrentScreenIndex();
    if (!Silent)
    {
        m_spPlaySound = "GoTo";
        tMLScreen::MuteReleaseSound();
    }
    if (pScreen == nullptr)
        return;
    if (pScreen->GetRoot() == nullptr)
    {
        ZQASSERTF(false, ("Tried to go to screen %s which has no root control", pScreen->GetAName().GetName()));
        return;
    }
    // Must come before the drop test below: the lose-focus result is stored in the entry's
    // m_pData, where DropOnGoOn is looked for.
    LoseFocus(CHANGESCREEN_GOTO, pScreen);
    if (m_spCurrentEntry != nullptr)
        m_spCurrentEntry->RemoveAfter();
    if (!m_sOpenAsSubScreen)
    {
        tMLHistory* pEntry = m_spCurrentEntry;
        // Climbs to the root, reading each parent first because the entry may be deleted. Deletion
        // takes children along: if P has child C and only P is marked, both go and the entry
        // before P becomes current.
        while (pEntry != nullptr)
        {
            tMLHistory* pParent = pEntry->m_pParent;
            if (pEntry->m_pScreen != nullptr)
                rLib.RemoveScreen(pEntry->m_pScreen, pEntry);
            // A screen that asked not to be come back to leaves the history once the player goes on.
            if (pEntry->m_pData == DropOnGoOn)
            {
                m_spCurrentEntry = pParent != nullptr ? pParent : pEntry->GetPrev();
                delete pEntry;
            }
            pEntry = pParent;
        }
    }
    if (!pScreen->GetDontClearHighlightHistoryOnGoto())
        pScreen->ClearHighlightHistory(-1);
    ChangeScreen(CHANGESCREEN_GOTO, pScreen, Data1, pData, nullptr);
}

void tMLHistory::ChangeScreen(tChangeScreenReason Reason, tMLScreen* pScreen, long Data1, void* pData,
                              const tMLOldHighlight* pOldHighlight)
{
    const uint32_t now = ZQSys_GetTime();
    // Unsigned subtraction survives a clock wrap: from 0xFFFFFFF0 to 0x50 is 96 ms, so no sound. A
    // gap of exactly 100 is silent too, and a silent change does not restart the gap.
    if (now - LastChangeTime > ChangeSoundGapMS)
    {
        PlayMenuSound("UI_GENERIC_CHANGESCREEN");
        LastChangeTime = now;
    }
    ZQASSERT(pScreen != m_spCurrentScreen, "Are you sure you want to change to the screen you were already on?");
    m_sChangeScreenReason = Reason;
    pScreen->ResetAutoClick();
    // Going back adds no entry: PrevStep has already made the target current, and it is refilled
    // below.
    if (Reason == CHANGESCREEN_GOTO)
    {
        if (m_sOpenAsSubScreen && m_spCurrentEntry != nullptr)
        {
            tMLHistory* pChild = new tMLHistory(m_spCurrentEntry);
            m_spCurrentEntry = pChild;
        }
        else
        {
            new tMLHistory();
        }
        m_spCurrentEntry->RemoveAfter();
    }
    tMLHistory* pEntry = m_spCurrentEntry;
    pEntry->m_pScreen = pScreen;
    pEntry->m_pData = pData;
    pEntry->m_Data1 = static_cast<int32_t>(Data1);
    if (pOldHighlight != nullptr)
        pScreen->CopyOldHighlightFrom(pOldHighlight);

    tMenuLib& rLib = tMenuLib::Get();
    // A negative insert position means directly above the current screen, so current index 2 gives
    // 3; without a current index the screen goes last.
    long position = pScreen->GetInsertPosition();
    if (position < 0)
    {
        const long current = rLib.GetCurrentScreenIndex();
        position = current >= 0 ? current + 1 : static_cast<long>(tMLScreen::INSERT_LAST);
    }
    m_spCurrentScreen = pScreen;
    rLib.DoInsertScreen(pScreen, position, Data1, pData, false, true);

    for (long u = 0; u < tMenuLib::MAXUSERS; ++u)
        rLib.SetLastInputTimeToNow(u);
    for (long u = 0; u < rLib.GetNumActiveUsers(); ++u)
        rLib.SetLastHighlightChangeTimeToNow(u);
    SetDataStore();
    pScreen->AddUpdate(tMLScreen::UPDATE_TEXTONEFRAME);
    pScreen->CallEvent(tMenuLib::EVENT_GAINFOCUS, 0, nullptr, nullptr);
    pScreen->CloseToolTip();
    if (tMLBaseControl* pRoot = pScreen->GetRoot())
        pRoot->SetTextFromData(true);
    pScreen->ResetHighlight(-1, tMLScreen::HIGHLIGHTCHANGE_SCREENCHANGE);
}

void tMLHistory::LoseFocus(tChangeScreenReason Reason, tMLScreen* pChangeToScreen)
{
    while (tMLScreen::MenusOpen())
    {
        const long before = tMLScreen::GetNumMenusOpen();
        if (m_spCurrentScreen == nullptr)
            break;
        m_spCurrentScreen->CloseMenu(false, false, 0, true);
        if (tMLScreen::GetNumMenusOpen() >= before)
            break; // a close that closes nothing would never end
    }
    m_sChangeScreenReason = Reason;
    m_spChangeScreenTo = pChangeToScreen;
    tMLScreen* pScreen = m_spCurrentScreen;
    if (pScreen == nullptr)
        return;
    pScreen->AddUpdate(tMLScreen::UPDATE_TEXTONEFRAME);
    for (long u = 0; u < tMenuLib::MAXUSERS; ++u)
    {
        // If the highlight is missing or mouse-only, the control highlighted before the mouse-over
        // is stored instead, and coming back restores from that.
        tMLBaseControl* pHighlight = pScreen->GetHighlighted(u);
        if (pHighlight == nullptr || (pHighlight->GetStyle() != nullptr && pHighlight->GetStyle()->GetMouseOnly()))
            pHighlight = pScreen->GetHighlightedBeforeMouseOver(u);
        pScreen->StoreOldHighlight(u, pScreen->GetRoot(), pHighlight);
    }
    tMLHistory* pEntry = m_spCurrentEntry;
    void* pResult = pScreen->CallEvent(tMenuLib::EVENT_LOSEFOCUS, Reason,
                                       reinterpret_cast<void*>(static_cast<intptr_t>(pEntry ? pEntry->m_Data1 : 0)),
                                       pEntry ? pEntry->m_pData : nullptr);
    if (pEntry != nullptr)
    {
        pEntry->m_pData = pResult;
        pEntry->m_OldHighlight.CopyFrom(pScreen->GetOldHighlight());
    }
    // Cleared only after the highlights were stored and the screen had its lose-focus event.
    for (long u = 0; u < tMenuLib::MAXUSERS; ++u)
        pScreen->SetHighlight(u, tMLScreen::HIGHLIGHTCHANGE_SCREENCHANGE, nullptr, -1, true);
    if (Reason == CHANGESCREEN_PREV && !pScreen->GetDontClearHighlightHistoryOnGoto())
        pScreen->ClearHighlightHistory(-1);
}

void tMLHistory::CallLeaveEvent()
{
    if (m_pScreen == nullptr)
        return;
    void* pResult = m_pScreen->CallEvent(tMenuLib::EVENT_CLOSESCREEN, m_sChangeScreenReason,
                                         reinterpret_cast<void*>(static_cast<intptr_t>(m_Data1)), m_pData);
    // A null result leaves a DropOnGoOn marker in place; any other data is overwritten, even by
    // null.
    if (pResult != nullptr || m_pData != DropOnGoOn)
        m_pData = pResult;
}

// Finds the entry one step back without changing the trail: the parent, else the deepest child of
// the previous top-level entry. With A holding child A1, followed by B, the steps from B are A1,
// A, null.
tMLHistory* tMLHistory::Back(tMLHistory* pEntry)
{
    // An entry whose screen was destroyed is passed over.
    do
    {
        if (pEntry->m_pParent != nullptr)
            pEntry = pEntry->m_pParent;
        else if (pEntry->GetPrev() != nullptr)
            pEntry = pEntry->GetPrev()->Deepest();
        else
            return nullptr;
    } while (pEntry->m_pScreen == nullptr);
    return pEntry;
}

// Returns 1 after moving, or 0 with nothing changed when no earlier entry has a screen.
long tMLHistory::PrevStep(bool AllowNext, bool bKeepCurrOpen)
{
    tMenuLib& rLib = tMenuLib::Get();
    tMLHistory* pCurrent = m_spCurrentEntry;
    tMLHistory* pTarget = pCurrent != nullptr ? Back(pCurrent) : nullptr;
    if (pTarget == nullptr)
        return 0;
    LoseFocus(CHANGESCREEN_PREV, pTarget->m_pScreen);
    if (!bKeepCurrOpen && m_spCurrentScreen != nullptr)
        rLib.RemoveScreen(m_spCurrentScreen, pCurrent);
    // Back to another top-level entry: the chain under the target is stacked again, oldest first; the target
    // itself comes in through ChangeScreen.
    tMLHistory* pTargetRoot = pTarget;
    while (pTargetRoot->m_pParent != nullptr)
        pTargetRoot = pTargetRoot->m_pParent;
    tMLHistory* pCurrentRoot = pCurrent;
    while (pCurrentRoot->m_pParent != nullptr)
        pCurrentRoot = pCurrentRoot->m_pParent;
    // Under the same root the target is an ancestor of the current entry, and nothing is stacked
    // again. Otherwise, with A over A1 over A2 and target A2, the loop inserts A, then A1.
    if (pTargetRoot != pCurrentRoot)
        for (tMLHistory* p = pTargetRoot; p != pTarget && p != nullptr; p = p->m_pChild)
            if (p->m_pScreen != nullptr)
                rLib.DoInsertScreen(p->m_pScreen, p->m_pScreen->GetInsertPosition(), p->m_Data1, p->m_pData, false,
                                    true);
    // Set before ChangeScreen and RemoveAfter, since both work on m_spCurrentEntry.
    m_spCurrentEntry = pTarget;
    ChangeScreen(CHANGESCREEN_PREV, pTarget->m_pScreen, pTarget->m_Data1, pTarget->m_pData, &pTarget->m_OldHighlight);
    if (!AllowNext)
        pTarget->RemoveAfter();
    for (long u = 0; u < tMenuLib::MAXUSERS; ++u)
        rLib.SetLastInputTimeToNow(u);
    return 1;
}

// The sound plays once per call, even if no step can be taken. The result may be less than
// NumScreens.
long tMLHistory::Prev(bool AllowNext, long NumScreens, bool bKeepCurrOpen)
{
    PlayMenuSound("UI_GENERIC_TRANSITION_BACK#");
    long steps = 0;
    for (long i = 0; i < NumScreens; ++i)
    {
        if (PrevStep(AllowNext, bKeepCurrOpen) == 0)
            break;
        ++steps;
    }
    return steps;
}

// Counts the steps to pScreen, then takes them. From C in A, B, C, asking for A gives 2 steps; a
// screen not in the trail also gives 2 and so ends on the oldest entry.
long tMLHistory::Prev(bool AllowNext, tMLScreen* pScreen, bool bKeepCurrOpen)
{
    ZQASSERT(pScreen != nullptr, "Null pScreen passsed to tMLHistory::Prev");
    long steps = 0;
    tMLHistory* p = m_spCurrentEntry;
    while (p != nullptr && p->m_pScreen != pScreen)
    {
        p = Back(p);
        if (p == nullptr)
            break;
        ++steps;
    }
    return Prev(AllowNext, steps, bKeepCurrOpen);
}

void tMLHistory::Forget(const tMLScreen* pScreen)
{
    if (pScreen != nullptr && m_spCurrentScreen == pScreen)
        m_spCurrentScreen = nullptr;
    if (pScreen != nullptr && m_spChangeScreenTo == pScreen)
        m_spChangeScreenTo = nullptr;
}

// Matching entries stay linked but lose their screen, so Back passes over them and their
// destructors do not call the dead screen.
void tMLHistory::ScreenDestroyed(const tMLScreen* pScreen)
{
    Forget(pScreen);
    for (tMLHistory* pTop = m_spFirstEntry; pTop != nullptr; pTop = pTop->GetNext())
        for (tMLHistory* p = pTop; p != nullptr; p = p->m_pChild)
            if (p->m_pScreen == pScreen)
            {
                p->m_pScreen = nullptr;
                p->m_pData = nullptr;
            }
}

void tMLHistory::Clear()
{
    tMLHistory* pFirst = m_spFirstEntry;
    if (pFirst != nullptr)
    {
        // The first entry is deleted last because the loop reaches the others through it.
        while (tMLHistory* pNext = pFirst->GetNext())
            delete pNext;
        delete pFirst;
    }
    m_spFirstEntry = nullptr;
    m_spCurrentEntry = nullptr;
    m_spCurrentScreen = nullptr;
    m_spChangeScreenTo = nullptr;
    m_sChangeScreenReason = CHANGESCREEN_GOTO;
    m_sOpenAsSubScreen = false;
    m_spPlaySound = nullptr;
    LastChangeTime = 0;
}
