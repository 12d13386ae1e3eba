/*
 * Supplies the callbacks that menu controls run by name on their main action or on gaining focus:
 * changing screen, opening and closing menus, sorting a column, changing a data-store value and
 * drawing a test outline. A handler is given the control, the action and an untyped user pointer;
 * Target turns that pointer into a screen or menu, and GetSelectFnParam on the control supplies a
 * number. Handlers that change a value or a sort order then ask the control's screen for an
 * update. MLBuiltIn_CreateFunctions binds the names and can be run again, since Bind leaves a name
 * that has a function alone.
 */
#include "MenuLib/MLBuiltInFns.h"

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLDS.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLTable.h"
#include "MenuLib/MenuLib.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQDebug/ZQDebug.h"

#include <strings.h>

namespace
{
using tVar = tZQVars::tVar;

// The user data as an asset of the given type; null for anything else, so a target of the wrong kind does nothing.
template <class T> T* Target(void* pData)
{
    tZQAsset* pAsset = static_cast<tZQAsset*>(pData);
    // The type ids must be equal before the static_cast, because the user data arrives as a bare
    // void pointer and the cast itself checks nothing.
    return pAsset != nullptr && pAsset->GetTypeID() == T::TypeID() ? static_cast<T*>(pAsset) : nullptr;
}

tMLScreen* CurrentScreen()
{
    return tMLHistory::Get().GetCurrentScreen();
}

bool MenuIsEmpty(const tMLBaseControl* pMenu)
{
    // Nothing to show means neither a child nor a text; either one is enough for the menu to count
    // as filled.
    return pMenu->GetChild() == nullptr && pMenu->GetText() == nullptr;
}

void UpdateText(tMLBaseControl* pControl)
{
    // A control that is on no screen is skipped: its variable has changed, but there is nobody to
    // ask for a redraw.
    if (tMLScreen* pScreen = pControl->GetScreen())
        pScreen->AddUpdate(tMLScreen::UPDATE_TEXTONEFRAME);
}

void GoToFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void* pData)
{
    tMLScreen* pScreen = Target<tMLScreen>(pData);
    // The final false is the one difference from SOpenFn, which passes true to the same GoTo.
    if (Action == ACTION_MAINACTION && pScreen != nullptr && pControl != nullptr)
        tMenuLib::Get().GoTo(pScreen, pControl->GetSelectFnParam(), false);
}

void SOpenFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void* pData)
{
    tMLScreen* pScreen = Target<tMLScreen>(pData);
    if (Action == ACTION_MAINACTION && pScreen != nullptr && pControl != nullptr)
        tMenuLib::Get().GoTo(pScreen, pControl->GetSelectFnParam(), true);
}

void MenuFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void* pData)
{
    tMLBaseControl* pMenu = Target<tMLBaseControl>(pData);
    tMLScreen* pScreen = CurrentScreen();
    if (pMenu == nullptr || pControl == nullptr || pScreen == nullptr)
        return;
    // Gaining focus opens the menu under the control's root and does not ask whether it is empty;
    // the main action opens it under whatever CheckCtrlInOpenMenuOrScreen returns, and only if it
    // has content.
    if (Action == ACTION_GAINEDFOCUS)
        pScreen->OpenMenu(User, pMenu, pControl->GetRoot(), -1, nullptr, 0);
    else if (Action == ACTION_MAINACTION && !MenuIsEmpty(pMenu))
        pScreen->OpenMenu(User, pMenu, pScreen->CheckCtrlInOpenMenuOrScreen(pControl), -1, nullptr, 0);
}

void OpenFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void* pData)
{
    tMLBaseControl* pMenu = Target<tMLBaseControl>(pData);
    tMLScreen* pScreen = CurrentScreen();
    if (Action != ACTION_MAINACTION || pMenu == nullptr || pControl == nullptr || pScreen == nullptr ||
        MenuIsEmpty(pMenu))
        return;
    // Works as a toggle: with no menu open it opens pMenu, and with pMenu among the open ones it
    // closes. If only other menus are open, nothing happens.
    if (!tMLScreen::MenusOpen())
    {
        // A control named CStop, in any letter case, does not own the menu itself; the control
        // that this user has highlighted does.
        tMLBaseControl* pOwner = strcasecmp(pControl->GetName(), "CStop") == 0
                                     ? pScreen->GetHighlighted(User)
                                     : pScreen->CheckCtrlInOpenMenuOrScreen(pControl);
        pScreen->OpenMenu(User, pMenu, pOwner, 5, nullptr, 0);
        tMLScreen::SetAutoCloseMenu(false);
    }
    else if (tMLScreen::IsMenuOpen(pMenu) >= 0)
        pScreen->CloseMenu(true, false, 0, false);
}

void PrevFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    // A select parameter of 0 passes true as the first argument, any other value passes false.
    if (Action == ACTION_MAINACTION && pControl != nullptr)
        tMLHistory::Prev(pControl->GetSelectFnParam() == 0, 1L, false);
}

void NextFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action == ACTION_MAINACTION)
        ZQASSERT(false, "Next screen not re-implimented yet.");
}

void SortColumnFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action != ACTION_MAINACTION || pControl == nullptr)
        return;
    if (pControl->GetCtrlType() != tMLBaseControl::CTRLTYPE_TABLED)
    {
        ZQASSERT(false, "SortColumn should only be used by TD controls");
        return;
    }
    // Counts the TD cells from this one back to the start of the row. Starting at -1 makes the
    // index zero-based: the first cell gives 0, and a cell with two TD cells before it gives 2.
    // Siblings of other types are not counted.
    long column = -1;
    for (tMLBaseControl* p = pControl; p != nullptr; p = p->GetPrev())
        if (p->GetCtrlType() == tMLBaseControl::CTRLTYPE_TABLED)
            ++column;
    static_cast<tMLTableD*>(pControl)->SetSortColumn(column, 0);
    if (tMLScreen* pScreen = pControl->GetScreen())
        pScreen->AddUpdate(tMLScreen::UPDATE_TEXTANDPOSITIONONEFRAME);
}

void CloseFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void* pData)
{
    // The user data serves only as a flag here: non-null becomes true for CloseMenu, and the
    // pointer is not followed.
    if (Action == ACTION_MAINACTION)
        if (tMLScreen* pScreen = CurrentScreen())
            pScreen->CloseMenu(pData != nullptr, false, 0, false);
}

// Adds Delta to the control's bound variable and keeps the result between 0 and the control's
// select parameter. With a limit of 10, a value of 10 plus 1 becomes 11 and is cut to 10; a value
// of 0 minus 1 goes back to 0.
void DeltaDS(tMLBaseControl* pControl, int32_t Delta)
{
    tVar* pVar = pControl->GetVariable();
    tMLDS* pStore = pControl->GetValues();
    if (pVar == nullptr || pStore == nullptr)
        return;
    const int32_t limit = pControl->GetSelectFnParam();
    if (pVar->GetVarType() == tVar::TYPE_FLOAT)
    {
        float value = pVar->GetFloat(pStore->GetValues()) + static_cast<float>(Delta);
        if (value > static_cast<float>(limit))
            value = static_cast<float>(limit);
        // The lower bound is applied last and so wins over a negative limit: with a limit of -3, a
        // value of 5 first becomes -3 and then 0.
        if (value < 0.0f)
            value = 0.0f;
        pVar->SetFloat(pStore->GetValues(), value);
    }
    else if (pVar->GetVarType() == tVar::TYPE_INTEGER)
    {
        // Widened so that a value at the ends of the range does not overflow on its way to the clamp.
        int64_t value = int64_t{pVar->GetInteger(pStore->GetValues())} + Delta;
        if (value > limit)
            value = limit;
        if (value < 0)
            value = 0;
        pVar->SetInteger(pStore->GetValues(), static_cast<int32_t>(value));
    }
    else
    {
        ZQASSERT(false, "Variable type not supported in DeltaDS()");
        return;
    }
    UpdateText(pControl);
}

void IncDSFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action == ACTION_MAINACTION && pControl != nullptr)
        DeltaDS(pControl, 1);
}

void DecDSFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action == ACTION_MAINACTION && pControl != nullptr)
        DeltaDS(pControl, -1);
}

void QuickNavFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*)
{
    tMLScreen* pScreen = CurrentScreen();
    if (Action != ACTION_MAINACTION || pControl == nullptr || pScreen == nullptr)
        return;
    pScreen->MoveToNextQuickNavArea(User, 0, pControl->GetSelectFnParam());
    pScreen->MouseOver(User, pControl);
}

void SetDSOnHighlightFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long, void*)
{
    // Reacts to focus rather than to the main action, and writes the select parameter as it is,
    // without the clamping that DeltaDS does.
    if (Action != ACTION_GAINEDFOCUS || pControl == nullptr)
        return;
    tVar* pVar = pControl->GetVariable();
    tMLDS* pStore = pControl->GetValues();
    if (pVar == nullptr || pStore == nullptr)
        return;
    if (pVar->GetVarType() == tVar::TYPE_FLOAT)
        pVar->SetFloat(pStore->GetValues(), static_cast<float>(pControl->GetSelectFnParam()));
    else if (pVar->GetVarType() == tVar::TYPE_INTEGER)
        pVar->SetInteger(pStore->GetValues(), pControl->GetSelectFnParam());
    else
    {
        ZQASSERT(false, "Variable type not supported in SetDSOnHighlightFn()");
        return;
    }
    UpdateText(pControl);
}

// The outline of a box of the control's size, in yellow, for seeing where a hooks control draws.
bool TestRenderFn(tMLBaseControl* pControl, unsigned long, float, void*)
{
    if (pControl == nullptr)
        return true;
    // Called while the control draws its content: the render offset is where that content starts, its parents'
    // scrolling taken off.
    const float x = tMLBaseControl::GetRenderOffsetX(), y = tMLBaseControl::GetRenderOffsetY();
    const float w = pControl->GetWidth(), h = pControl->GetHeight();
    const tZQ2DCoord corners[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    // The modulo closes the outline: the fourth line runs from corner 3 back to corner 0.
    for (int i = 0; i < 4; ++i)
        ZQ2D_PlotLine(corners[i], corners[(i + 1) % 4], 0xFFFF00FFu, 5.0f);
    return true;
}

// A name already bound (by the game, or by an earlier start-up) keeps its binding.
template <class Sig> void Bind(const char* pName, typename Sig::tFnWithVoid fn)
{
    if (Sig* pExisting = Sig::Find(pName, false))
    {
        // Read before DecRef, since giving the reference back may free the object. An entry that
        // exists without a function falls through and is given one below.
        const bool bound = pExisting->HasFunction();
        pExisting->DecRef();
        if (bound)
            return;
    }
    // The reference that Create returns is given back at once, as no pointer to the function is
    // kept here.
    if (Sig* pFn = Sig::Create(pName, fn))
        pFn->DecRef();
}
} // namespace

void MLBuiltIn_CreateFunctions()
{
    Bind<tMLSelectFn>("//Menulib/FGoTo", GoToFn);
    Bind<tMLSelectFn>("//Menulib/FMenu", MenuFn);
    Bind<tMLSelectFn>("//Menulib/FOpen", OpenFn);
    Bind<tMLSelectFn>("//Menulib/FSOpen", SOpenFn);
    Bind<tMLSelectFn>("//MenuLib/FPrev", PrevFn);
    Bind<tMLSelectFn>("//MenuLib/FNext", NextFn);
    Bind<tMLSelectFn>("//MenuLib/FSortColumn", SortColumnFn);
    Bind<tMLSelectFn>("//Menulib/FCloseMenu", CloseFn);
    Bind<tMLSelectFn>("//Menulib/IncDS", IncDSFn);
    Bind<tMLSelectFn>("//Menulib/DecDS", DecDSFn);
    Bind<tMLSelectFn>("//Menulib/QuickNav", QuickNavFn);
    Bind<tMLSelectFn>("//Menulib/SetDSOnHighlight", SetDSOnHighlightFn);
    Bind<tMLRenderFn>("//MenuLib/TestRender", TestRenderFn);
}
