// Pop-up menus, their items and separators, and tab strips.
#include "MenuLib/MLMenu.h"

#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "ZQDebug/ZQDebug.h"

// Style table of the menu being laid out. BeginItemLayout sets it and EndItemLayout puts back the
// previous one; items read it in ChooseStyle.
tMLStyle** tMLMenu::s_ppCurrentStyles = nullptr;
// Flips between 0 and 1 to stripe the items; shared by all menus, so each layout pass resets it
// first.
long tMLMenu::s_Alternate = 0;
// The strip now being laid out or drawn, through which its tabs reach the styles and the first and
// last tab.
tMLTabContainer* tMLTabContainer::s_pParsing = nullptr;

namespace
{
void AddRef(tMLStyle* pStyle)
{
    if (pStyle != nullptr)
        pStyle->IncRef();
}
// Nulls the pointer after giving up the reference, so a second call on the same slot does nothing.
void Drop(tMLStyle*& rpStyle)
{
    if (rpStyle != nullptr)
        rpStyle->DecRef();
    rpStyle = nullptr;
}

// The next visible menu item after pFrom in the menu's subtree, depth first (checked ones only when asked); with
// SkipChildren the search goes on after pFrom's own subtree.
tMLBaseControl* NextMenuItem(tMLBaseControl* pRoot, tMLBaseControl* pFrom, bool bCheckedOnly,
                             bool bSkipChildren = false)
{
    tMLBaseControl* p = pFrom;
    for (;;)
    {
        // Children of a hidden control are passed over, but the root is entered even when it is
        // hidden itself.
        if (!bSkipChildren && p->GetChild() != nullptr && (p == pRoot || p->GetVisible()))
            p = p->GetChild();
        else
        {
            // With nothing below, climb to the nearest ancestor that has a next sibling. Stopping
            // at the root keeps the walk from running on into the root's own siblings.
            while (p != nullptr && p != pRoot && p->GetNext() == nullptr)
                p = p->GetParent();
            if (p == nullptr || p == pRoot)
                return nullptr;
            p = p->GetNext();
        }
        // Skipping applies to the starting control alone; later controls are entered as usual.
        bSkipChildren = false;
        if (p->GetCtrlType() == tMLBaseControl::CTRLTYPE_MENUITEM && p->GetVisible() &&
            (!bCheckedOnly || p->GetChecked()))
            return p;
    }
}

const char* TextOrEmpty(const tMLBaseControl* p)
{
    return p != nullptr && p->GetText() != nullptr ? p->GetText() : "";
}
} // namespace

tMLBaseControl* tMLBaseControl::OpensAMenu()
{
    tMLSelectFn* pFn = GetSelectFn();
    if (pFn == nullptr || pFn->GetData() == nullptr)
        return nullptr;
    // A layout's "FMenu..." and "FOpen..." functions are bound to the built-ins with the menu as their data; the
    // data of any other function is the game's and is not looked at.
    bool bOpens = false;
    for (const char* pName : {"//Menulib/FMenu", "//Menulib/FOpen"})
    {
        tMLSelectFn* pBuiltIn = tZQAssetPool::Find<tMLSelectFn>(pName);
        if (pBuiltIn == nullptr)
            continue;
        // Either the same asset or one bound to the same function counts. The comparison has to
        // come before the DecRef, which gives back the reference from Find.
        bOpens = bOpens || pBuiltIn == pFn || (pBuiltIn->HasFunction() && pFn->IsSameFunctionAs(pBuiltIn));
        pBuiltIn->DecRef();
    }
    if (!bOpens)
        return nullptr;
    tZQAsset* pData = static_cast<tZQAsset*>(pFn->GetData());
    // The data pointer is untyped, so the asset's type is checked before the cast; an asset of
    // another type yields null.
    return pData->GetTypeID() == TypeID() ? static_cast<tMLBaseControl*>(pData) : nullptr;
}

tMLBaseControl* tMLBaseControl::FindCheckedMenuItem()
{
    // The search begins below this control, so its own checked state does not count. Null means
    // that no visible item is checked.
    return NextMenuItem(this, this, true);
}

// ---- menus -------------------------------------------------------------------------------------------------------

tMLMenu::tMLMenu(const char* pName, tMLStyle* pStyle, tMLStyle** ppStyles)
    : tMLBaseControl(pName, pStyle, CTRLTYPE_MENU, true), m_pStyles{}, m_ppSavedStyles(nullptr)
{
    Init(pStyle, ppStyles, false);
}

tMLMenu::~tMLMenu()
{
    for (tMLStyle*& p : m_pStyles)
        Drop(p);
}

// Takes over the caller's references in ppStyles without adding any, so a caller that keeps its
// own must add one per style first, as CreateCopy does. A null table leaves every slot empty.
void tMLMenu::Init(tMLStyle* pStyle, tMLStyle** ppStyles, bool bInit)
{
    if (bInit)
        tMLBaseControl::Init(pStyle);
    for (long i = 0; i < NUM_STYLES; ++i)
    {
        Drop(m_pStyles[i]);
        m_pStyles[i] = ppStyles != nullptr ? ppStyles[i] : nullptr;
    }
    s_Alternate = 0;
}

tMLBaseControl* tMLMenu::AddItem(const char* pName)
{
    // The item takes its own reference on its style.
    s_Alternate ^= 1;
    return new tMLMenuItem(pName, m_pStyles[s_Alternate], this);
}

tMLBaseControl* tMLMenu::AddSeperator(const char* pName)
{
    return new tMLBaseControl(pName, m_pStyles[STYLE_SEPERATOR], CTRLTYPE_BASE, true);
}

// Saves the outer table in this menu so that layouts of different menus can nest. There is one
// save slot per menu, so each call needs its EndItemLayout before the next on the same menu.
void tMLMenu::BeginItemLayout()
{
    m_ppSavedStyles = s_ppCurrentStyles;
    s_Alternate = 0;
    s_ppCurrentStyles = m_pStyles;
}

void tMLMenu::EndItemLayout()
{
    s_ppCurrentStyles = m_ppSavedStyles;
    m_ppSavedStyles = nullptr;
}

// Finds the entry whose select parameter equals Value and returns its text, or "" if there is
// none. Data texts are refreshed first so that the result is current. With items of parameters 1,
// 2 and 3, Value 2 returns the second item's text.
const char* tMLMenu::GetMenuEnum(long Value)
{
    SetTextFromData(true);
    for (tMLBaseControl* p = NextMenuItem(this, this, false); p != nullptr;)
    {
        // Only a row inside the menu decides for its items.
        tMLBaseControl* pRow = p->FindParentDataStoreRow();
        bool bInside = false;
        // Climb from the row until a parent is this menu. A row that encloses the whole menu fails
        // this test, and the item's own parameter is used instead.
        for (tMLBaseControl* a = pRow; a != nullptr && !bInside; a = a->GetParent())
            bInside = a->GetParent() == this;
        if (!bInside)
            pRow = p;
        if (pRow->GetSelectFnParam() == Value)
            return TextOrEmpty(p);
        // The search goes on after the row (an item's own children hold no other entries of it).
        p = NextMenuItem(this, pRow, false, pRow != p);
    }
    return "";
}

// Unlike the overload with a value, this goes by the checked state: the first visible checked item
// in depth-first order supplies the text.
const char* tMLMenu::GetMenuEnum()
{
    SetTextFromData(true);
    return TextOrEmpty(FindCheckedMenuItem());
}

// Items choose their style while being measured, so this menu's table has to be current for the
// whole base call.
void tMLMenu::CalcMinHorizontalSize()
{
    BeginItemLayout();
    tMLBaseControl::CalcMinHorizontalSize();
    EndItemLayout();
}

tMLBaseControl* tMLMenu::CreateCopy(const char* pName)
{
    tMLStyle* styles[NUM_STYLES];
    for (long i = 0; i < NUM_STYLES; ++i)
    {
        // The new menu takes over these references, so each style gets one more here; the source
        // keeps its own.
        styles[i] = m_pStyles[i];
        AddRef(styles[i]);
    }
    return new tMLMenu(pName, GetStyle(), styles);
}

void tMLMenu::CopyFrom(tMLBaseControl* pSrc)
{
    tMLBaseControl::CopyFrom(pSrc);
    if (pSrc == nullptr || pSrc == this || pSrc->GetCtrlType() != CTRLTYPE_MENU)
        return;
    for (long i = 0; i < NUM_STYLES; ++i)
    {
        tMLStyle* pStyle = static_cast<tMLMenu*>(pSrc)->m_pStyles[i];
        // The new reference is taken before the old one is dropped: if both menus share the style,
        // its count cannot reach zero in between.
        AddRef(pStyle);
        Drop(m_pStyles[i]);
        m_pStyles[i] = pStyle;
    }
}

// ---- menu items --------------------------------------------------------------------------------------------------

tMLMenuItem::tMLMenuItem(const char* pName, tMLStyle* pStyle, tMLMenu* pMenu)
    : tMLBaseControl(pName, pStyle, CTRLTYPE_MENUITEM, true), m_pSubMenu(nullptr)
{
    Init(pStyle, pMenu, false);
}

tMLMenuItem::tMLMenuItem(const char* pName) : tMLMenuItem(pName, nullptr, nullptr) {}

tMLMenuItem::~tMLMenuItem()
{
    if (m_pSubMenu != nullptr)
        m_pSubMenu->DecRef();
}

// Also detaches the submenu, so it has to be set again after a re-initialisation.
void tMLMenuItem::Init(tMLStyle* pStyle, tMLMenu*, bool bInit)
{
    if (bInit)
        tMLBaseControl::Init(pStyle);
    if (m_pSubMenu != nullptr)
        m_pSubMenu->DecRef();
    m_pSubMenu = nullptr;
}

// Takes over the caller's reference to pMenu and releases the one held before; null just clears
// the submenu.
void tMLMenuItem::SetSubMenu(tMLBaseControl* pMenu)
{
    if (m_pSubMenu != nullptr)
        m_pSubMenu->DecRef();
    m_pSubMenu = pMenu;
}

// A submenu set explicitly wins over one opened by the select function. No reference is added for
// the caller.
tMLBaseControl* tMLMenuItem::GetSubMenu()
{
    return m_pSubMenu != nullptr ? m_pSubMenu : OpensAMenu();
}

void tMLMenuItem::ChooseStyle()
{
    tMLStyle** ppStyles = tMLMenu::s_ppCurrentStyles;
    const uintptr_t bits = reinterpret_cast<uintptr_t>(ppStyles);
    // Without a usable table the item keeps the style it has, and the stripe does not advance.
    if (ppStyles == nullptr || bits == 0xFFFFFFFFu || bits == 0xA110CCEDu)
    {
        ZQASSERTF(false, ("Invalid Pointer '%s' = 0x%08X", "tMLMenu::m_ppCurrentStyles", static_cast<unsigned>(bits)));
        return;
    }
    const bool bAlternate = tMLMenu::s_Alternate == 1;
    tMLStyle* pStyle;
    if (GetSubMenu() == nullptr)
        pStyle = ppStyles[bAlternate ? tMLMenu::STYLE_ITEMALT : tMLMenu::STYLE_ITEM];
    else
        pStyle = ppStyles[bAlternate ? tMLMenu::STYLE_ITEMALTSUB : tMLMenu::STYLE_ITEMSUB];
    SetStyle(pStyle, false);
    // Hidden items do not advance the stripe. With A visible, B hidden and C visible, A gets the
    // plain style and C the alternate one, as if B were absent.
    if (GetVisible())
        tMLMenu::s_Alternate ^= 1;
}

void tMLMenuItem::CalcMinHorizontalSize()
{
    // The style has to be settled before the base class measures the item with it.
    ChooseStyle();
    tMLBaseControl::CalcMinHorizontalSize();
}

tMLBaseControl* tMLMenuItem::CreateCopy(const char* pName)
{
    return new tMLMenuItem(pName);
}

void tMLMenuItem::CopyFrom(tMLBaseControl* pSrc)
{
    tMLBaseControl::CopyFrom(pSrc);
    if (pSrc == nullptr || pSrc == this || pSrc->GetCtrlType() != CTRLTYPE_MENUITEM)
        return;
    tMLBaseControl* pSub = static_cast<tMLMenuItem*>(pSrc)->m_pSubMenu;
    // Source and copy share one submenu, and SetSubMenu keeps the reference added here.
    if (pSub != nullptr)
        pSub->IncRef();
    SetSubMenu(pSub);
}

// ---- tabs --------------------------------------------------------------------------------------------------------

tMLTabContainer::tMLTabContainer(const char* pName, tMLStyle* pStyle, tMLStyle** ppStyles)
    : tMLBaseControl(pName, pStyle, CTRLTYPE_TABCONTAINER, true), m_pStyles{}, m_pFirst(nullptr), m_pLast(nullptr),
      m_pSavedParsing(nullptr)
{
    Init(pStyle, ppStyles, false);
}

tMLTabContainer::~tMLTabContainer()
{
    for (tMLStyle*& p : m_pStyles)
        Drop(p);
}

// As with menus, the references in ppStyles pass to the strip.
void tMLTabContainer::Init(tMLStyle* pStyle, tMLStyle** ppStyles, bool bInit)
{
    if (bInit)
        tMLBaseControl::Init(pStyle);
    SetWidth(-100);
    for (long i = 0; i < NUM_STYLES; ++i)
    {
        Drop(m_pStyles[i]);
        m_pStyles[i] = ppStyles != nullptr ? ppStyles[i] : nullptr;
    }
}

// A layout pass clears the first and last tab so that NoteLaidOut can record them afresh. Drawing
// passes false because it needs the pair found by the last layout. The outer strip is saved so
// that strips can nest.
void tMLTabContainer::BeginParsing(bool bLayout)
{
    m_pSavedParsing = s_pParsing;
    s_pParsing = this;
    if (bLayout)
    {
        m_pFirst = nullptr;
        m_pLast = nullptr;
    }
}

void tMLTabContainer::EndParsing()
{
    s_pParsing = m_pSavedParsing;
    m_pSavedParsing = nullptr;
}

bool tMLTabContainer::SetVerticalPosition()
{
    BeginParsing(true);
    const bool bResult = tMLBaseControl::SetVerticalPosition();
    EndParsing();
    return bResult;
}

uint8_t tMLTabContainer::Draw(tMLBaseControl* pHighlighted, unsigned char Alpha, unsigned long Colour)
{
    BeginParsing(false);
    const uint8_t result = tMLBaseControl::Draw(pHighlighted, Alpha, Colour);
    EndParsing();
    return result;
}

tMLBaseControl* tMLTabContainer::CreateCopy(const char* pName)
{
    tMLStyle* styles[NUM_STYLES];
    for (long i = 0; i < NUM_STYLES; ++i)
    {
        styles[i] = m_pStyles[i];
        AddRef(styles[i]);
    }
    return new tMLTabContainer(pName, GetStyle(), styles);
}

void tMLTabContainer::CopyFrom(tMLBaseControl* pSrc)
{
    tMLBaseControl::CopyFrom(pSrc);
    if (pSrc == nullptr || pSrc == this || pSrc->GetCtrlType() != CTRLTYPE_TABCONTAINER)
        return;
    for (long i = 0; i < NUM_STYLES; ++i)
    {
        tMLStyle* pStyle = static_cast<tMLTabContainer*>(pSrc)->m_pStyles[i];
        AddRef(pStyle);
        Drop(m_pStyles[i]);
        m_pStyles[i] = pStyle;
    }
}

tMLTab::tMLTab(const char* pName, tMLStyle* pStyle) : tMLBaseControl(pName, pStyle, CTRLTYPE_TAB, true)
{
    Init(pStyle, false);
}

void tMLTab::Init(tMLStyle* pStyle, bool bInit)
{
    if (bInit)
        tMLBaseControl::Init(pStyle);
    SetWidth(-1);
}

// Relies on tabs being reported in strip order: the first visible one is kept and the last is
// overwritten each time, so A, B, C leaves A and C.
void tMLTab::NoteLaidOut()
{
    tMLTabContainer* pStrip = tMLTabContainer::s_pParsing;
    if (pStrip == nullptr || !GetVisible())
        return;
    if (pStrip->m_pFirst == nullptr)
        pStrip->m_pFirst = this;
    pStrip->m_pLast = this;
}

void tMLTab::ChooseStyle()
{
    tMLTabContainer* pStrip = tMLTabContainer::s_pParsing;
    if (pStrip == nullptr)
        return;
    tMLStyle* pStyle = pStrip->m_pStyles[tMLTabContainer::STYLE_NORMAL];
    // A lone visible tab is both first and last, and gets the first style because that is tested
    // first.
    if (this == pStrip->m_pFirst)
        pStyle = pStrip->m_pStyles[tMLTabContainer::STYLE_FIRST];
    else if (this == pStrip->m_pLast)
        pStyle = pStrip->m_pStyles[tMLTabContainer::STYLE_LAST];
    bool bChanged = false;
    if (pStyle != GetStyle())
    {
        SetStyle(pStyle, false);
        bChanged = true;
    }
    if (GetInitialWidth() != -100)
    {
        SetWidth(-100);
        bChanged = true;
    }
    // A new style or width makes the finished layout stale, so positions are updated once more.
    // Asking only on a change keeps every draw from requesting another update.
    if (bChanged)
        if (tMLScreen* pScreen = GetScreen())
            pScreen->AddUpdate(tMLScreen::UPDATE_POSITIONONEFRAME);
}

// The style is chosen at drawing time because the last tab is not known until the whole strip has
// been laid out.
uint8_t tMLTab::Draw(tMLBaseControl* pHighlighted, unsigned char Alpha, unsigned long Colour)
{
    ChooseStyle();
    return tMLBaseControl::Draw(pHighlighted, Alpha, Colour);
}

tMLBaseControl* tMLTab::CreateCopy(const char* pName)
{
    return new tMLTab(pName, nullptr);
}
