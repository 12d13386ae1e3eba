/*
 * Shows and closes the tooltip of a menu control, steps a control through the items of its menu
 * without opening it, and makes the functions that lead to a screen. A tooltip is an ordinary open
 * menu: the texts go to the global store, a box control is refreshed from its data, and OpenMenu
 * places it. The box's slot then gets ToolTipClosing as its close function, so the static tooltip
 * state is cleared however the menu is closed. That state is shared by all screens, so there is
 * one tooltip at a time.
 */
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLDataType.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MenuLib.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"
#include "ZQSys/ZQSys.h"
#include "ZQText/ZQText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Set only once the box holds an open menu slot, because CloseToolTip takes it as leave to close a
// menu.
bool tMLScreen::m_sToolTipOpen = false;
bool tMLScreen::m_sToolTipOpening = false;
tMLBaseControl* tMLScreen::m_spLastToolTip = nullptr;
uint32_t tMLScreen::m_sToolTipOpenedTime = 0;
int8_t tMLScreen::m_sToolTipVisible = 10;
void (*tMLScreen::m_sToolTipCloseFn)(long, tMLBaseControl*) = nullptr;

namespace
{
// Texts of this length or more go in the box of several lines.
constexpr size_t LongToolTip = 41;
// Upper limit for a third of the text's width: a text 600 wide asks for a minimum of 200, one 1200
// wide would ask for 400 and gets 300.
constexpr float MaxToolTipMinWidth = 300.0f;

// The global store keeps the texts it is given by address; a control's text dies with the control, so the store
// is given these copies, cut to their size.
char s_ToolTipText[256];
char s_ToolTipParentText[256];

// Takes the array by reference so that sizeof gives 256, not a pointer's size. Longer text is cut
// to 255 characters and null stays null. The next call with the same buffer overwrites the text in
// place.
const char* Keep(char (&rBuffer)[256], const char* pText)
{
    if (pText == nullptr)
        return nullptr;
    std::snprintf(rBuffer, sizeof(rBuffer), "%s", pText);
    return rBuffer;
}

void SetGlobalToolTip(const char* pText, const char* pParentText)
{
    if (tMLGlobalDS* pGlobal = tMenuLib::GetGlobalDS())
    {
        pGlobal->SetToolTip(Keep(s_ToolTipText, pText));
        pGlobal->SetToolTipParentText(Keep(s_ToolTipParentText, pParentText));
    }
}

// The control of that name, without keeping a reference.
tMLBaseControl* FindControl(const char* pName)
{
    tMLBaseControl* p = tMLBaseControl::Find(pName, false);
    if (p != nullptr)
        p->DecRef();
    return p;
}

// Falls back to the ID itself when there is no main text table or it has no entry, so the result
// is null only for a null ID.
const char* LookUp(const char* pID)
{
    if (pID == nullptr)
        return nullptr;
    tZQText* pTable = tMLScreen::GetMainText();
    const char* pText = pTable != nullptr ? pTable->MessageLookUp(pID) : nullptr;
    return pText != nullptr ? pText : pID;
}
} // namespace

// Only forgets the state: no menu is closed, the saved close function is dropped without being
// called, and the global texts stay as they are.
void tMLScreen::ResetToolTips()
{
    m_sToolTipOpen = false;
    m_sToolTipOpening = false;
    m_spLastToolTip = nullptr;
    m_sToolTipOpenedTime = 0;
    m_sToolTipVisible = 10;
    m_sToolTipCloseFn = nullptr;
}

void tMLScreen::OpenToolTip(tMLBaseControl* pControl)
{
    if (pControl == nullptr)
        return;
    m_spLastToolTip = pControl;
    m_sToolTipOpenedTime = ZQSys_GetTime();
    m_sMuteOpenMenu = true;
    tMLScreen::MuteReleaseSound();

    const char* pText = pControl->GetSubText();
    if (pControl->GetSelectFn() != nullptr)
        pControl->CallSelectFn(nullptr, ACTION_TOOLTIP, -1);
    const char* pParentText = pControl->GetText();
    tMLBaseControl* pBox = nullptr;
    // A text that starts with a slash is also a path. A function of that name is called first,
    // then a control of that name becomes the box; if there is none, the path itself is shown as
    // plain text.
    if (pText != nullptr && (pText[0] == '/' || pText[0] == '\\'))
    {
        if (tMLSelectFn* pFn = tMLSelectFn::Find(pText, false))
        {
            if (pFn->HasFunction())
                pFn->Call(pControl, nullptr, ACTION_TOOLTIP, -1);
            pFn->DecRef();
        }
        pBox = FindControl(pText);
    }
    if (pBox == nullptr)
        SetGlobalToolTip(pText, pParentText);
    else if (tMLGlobalDS* pGlobal = tMenuLib::GetGlobalDS())
        pGlobal->SetToolTipParentText(Keep(s_ToolTipParentText, pParentText));

    if (pText != nullptr && pText[0] != 0)
    {
        float width = 0.0f;
        if (pBox == nullptr)
        {
            // 40 characters still go in the plain box with a minimum width of 0; from 41 on the
            // text is measured. A control's own box never gets here and also keeps 0.
            if (std::strlen(pText) >= LongToolTip)
            {
                pBox = FindControl("//screens/main/CToolTipBoxML");
                // A style without a font measures in the font module's default font at its default scale.
                const zqfontstyle defaultFont;
                width = ZQFont_GetWidth(&defaultFont, pText, nullptr);
            }
            else
                pBox = FindControl("//screens/main/CToolTipBox");
        }
        if (pBox != nullptr)
        {
            // The global texts must be set before this, since a box that shows them picks them up
            // here.
            pBox->SetTextFromData(true);
            // The box opens like a drop-down under the control, so it is placed inside the screen like one.
            const long minWidth = static_cast<long>(std::min(width / 3.0f, MaxToolTipMinWidth));
            m_sToolTipOpening = true;
            const long before = m_sNumOpenMenus;
            OpenMenu(0, pBox, pControl, 2, nullptr, minWidth);
            // OpenMenu may open nothing. Only a count that grew and still fits the array proves
            // that the last slot is this box; otherwise another menu's close function would be
            // replaced.
            if (m_sNumOpenMenus > before && m_sNumOpenMenus <= MAXMENUS)
            {
                m_sToolTipCloseFn = m_spMenuCloseFn[m_sNumOpenMenus - 1];
                m_spMenuCloseFn[m_sNumOpenMenus - 1] = ToolTipClosing;
                m_sToolTipOpen = true;
            }
        }
        Update(false);
    }
    else
    {
        SetGlobalToolTip(m_pResetToolTip, m_pResetToolTipParentText);
        m_sToolTipOpen = false;
        Update(false);
    }
    m_sMuteOpenMenu = false;
    m_sToolTipOpening = false;
}

void tMLScreen::CloseToolTip()
{
    if (m_sToolTipOpen && m_sNumOpenMenus > 0)
    {
        // The earlier mute state is put back rather than cleared, as the caller may already be
        // muting menu sounds.
        const bool muted = m_sMuteOpenMenu;
        m_sMuteOpenMenu = true;
        CloseMenu(false, false, 0, false);
        m_sMuteOpenMenu = muted;
    }
    m_sToolTipOpen = false;
    SetGlobalToolTip(m_pResetToolTip != nullptr ? LookUp(m_pResetToolTip) : nullptr,
                     m_pResetToolTipParentText != nullptr ? LookUp(m_pResetToolTipParentText) : nullptr);
}

void tMLScreen::ToolTipClosing(long Param, tMLBaseControl*)
{
    m_sToolTipOpen = false;
    if (m_sToolTipCloseFn != nullptr)
    {
        // The saved function is taken out before the call, so it runs once even if it closes or
        // opens another tooltip itself.
        void (*fn)(long, tMLBaseControl*) = m_sToolTipCloseFn;
        m_sToolTipCloseFn = nullptr;
        tMLBaseControl* pTop = m_sNumOpenMenus > 0 && m_spOpenMenus[m_sNumOpenMenus - 1] != nullptr
                                   ? m_spOpenMenus[m_sNumOpenMenus - 1]->GetRoot()
                                   : nullptr;
        fn(Param, pTop);
    }
}

// Returns true only if another item was chosen. When the step finds no item, or the one already
// checked, nothing is played, checked or stored, though the menu's ACTION_PREAUTOMENU call has
// been made by then.
bool tMLScreen::AutoMenu(long User, tMLBaseControl* pControl, long Dir, bool NeedMenuType, const char* pSound)
{
    ZQASSERT(User >= 0, "User>=0");
    if (User < 0 || User >= tMenuLib::MAXUSERS || pControl == nullptr)
        return false;
    tMLBaseControl* pMenu = pControl->OpensAMenu();
    if (pMenu == nullptr)
        return false;
    const long menuType = tMLDataType::Find("menu");
    // The control that holds the value may be this one or one tied to it by inherited render
    // state. It may be null when NeedMenuType is false; the item is then checked and its action
    // run, but no value is stored.
    tMLBaseControl* pValue =
        pControl->GetDataType() == menuType ? pControl : pControl->FindCtrlInheritsRenderStateOfDataType(menuType);
    if (NeedMenuType && (pValue == nullptr || pValue->GetDataType() != menuType))
        return false;
    if (pMenu->GetCtrlType() != tMLBaseControl::CTRLTYPE_MENU)
        return false;
    pMenu->CallSelectFn(nullptr, ACTION_PREAUTOMENU, User);
    pMenu->SetTextFromData(true);
    tFindResult items{};
    items.Clear();
    items.m_InValid = 0;
    items.m_MenuNo = -1;
    ScanMenuShortCuts(pMenu->GetChild(), items);
    tMLBaseControl* pItem = items.GetResult(Dir, false);
    if (pItem == nullptr || pItem == items.m_pChecked)
        return false;
    if (pSound != nullptr && s_pPlaySoundCallback != nullptr)
        s_pPlaySoundCallback(pSound, false);
    pItem->Check();
    if (pItem->GetCtrlType() == tMLBaseControl::CTRLTYPE_MENUITEM && pValue != nullptr)
    {
        // A row value wins over the select function's parameter: with parameter 3 and row 7, 7 is
        // stored.
        int32_t value = pItem->GetSelectFnParam();
        int32_t row = 0;
        if (pItem->GetRowValue(&row))
            value = row;
        if (pValue->GetVariable() != nullptr && pValue->GetValues() != nullptr)
        {
            pValue->GetValues()->SetInteger(pValue->GetVariable()->GetID(), value);
            pValue->SetTextFromData(true);
            if (tMLScreen* pScreen = pValue->GetScreen())
                pScreen->AddUpdate(UPDATE_TEXTANDPOSITIONONEFRAME);
        }
    }
    // The item's own function comes first; without one the menu's function is called and told
    // which item it was.
    if (pItem->GetSelectFn() != nullptr)
        pItem->CallSelectFn(nullptr, ACTION_MAINACTION, User);
    else
        pMenu->CallSelectFn(pItem, ACTION_MAINACTION, User);
    return true;
}

// Finds or makes a function named after the group's path and the screen: path "//a", screen "b"
// and Open true give "//a/FSOpenb". The reference from Find is given back on each way out, so the
// caller doesn't own the result.
tMLSelectFn* tMLScreen::GetGoToFunc(bool Open)
{
    const char* pWord = Open ? "SOpen" : "GoTo";
    char path[256] = {};
    if (GetGroup() != nullptr)
        GetGroup()->GetPath(path, static_cast<long>(sizeof(path)), nullptr);
    char name[320];
    // A path too long for the name would name another function: none is made then.
    const int length = std::snprintf(name, sizeof(name), "%s/F%s%s", path, pWord, GetName());
    if (length < 0 || static_cast<size_t>(length) >= sizeof(name))
        return nullptr;
    if (tMLSelectFn* pExisting = tMLSelectFn::Find(name, false))
    {
        pExisting->DecRef();
        return pExisting;
    }
    char builtInName[32];
    std::snprintf(builtInName, sizeof(builtInName), "//MenuLib/F%s", pWord);
    tMLSelectFn* pBuiltIn = tMLSelectFn::Find(builtInName, true);
    tMLSelectFn* pFn = tMLSelectFn::Find(name, true);
    if (pFn != nullptr)
    {
        if (pBuiltIn != nullptr)
            pFn->SetFn(pBuiltIn);
        // The built-in function is shared by all screens; this data tells it which screen is
        // meant.
        pFn->SetData(this);
        pFn->DecRef();
    }
    if (pBuiltIn != nullptr)
        pBuiltIn->DecRef();
    return pFn;
}
