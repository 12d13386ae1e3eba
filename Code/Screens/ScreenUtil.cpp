/*
 * Holds the default behaviour behind every screen and the helpers that the screens' own handlers
 * call. InitialiseGlobalEventHandlers walks a table and installs the tScreenUtil functions as
 * global events; of these, LoseFocus and PostEnterUpdate work as a pair that takes the menu cursor
 * off one screen and puts it on the next. The free functions wrap the sound manager, the button
 * masks, the text tables and the search for functions and screens, and several of them accept a
 * missing object quietly.
 */
#include "Code/Screens/ScreenUtil.h"

#include "Code/Audio/SoundManager.h"
#include "Code/Main/Main.h"
#include "Code/Screens/ScreenServices.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLFunc.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "Platform/OS/OS.h"
#include "ZQText/ZQText.h"

namespace
{
struct tGlobalHandler
{
    const char* pName;
    tMenuLib::tEvents Event;
    tMLScreen::tEventFn fn;
};
// One row for each global event; a new handler needs only a row here, as the installer walks the
// whole table.
const tGlobalHandler kGlobalHandlers[] = {
    {"//fn/Glb_GainFocus", tMenuLib::EVENT_GAINFOCUS, tScreenUtil::GainFocus},
    {"//fn/Glb_LoseFocus", tMenuLib::EVENT_LOSEFOCUS, tScreenUtil::LoseFocus},
    {"//fn/Glb_CloseScreen", tMenuLib::EVENT_CLOSESCREEN, tScreenUtil::CloseScreen},
    {"//fn/Glb_OpenScreen", tMenuLib::EVENT_OPENSCREEN, tScreenUtil::OpenScreen},
    {"//fn/Glb_PostEnterUpdate", tMenuLib::EVENT_OPENSCREENPOSTUPDATE, tScreenUtil::PostEnterUpdate},
};

// The result is not a copy: without a table it is the caller's own key pointer, valid only as long
// as that key.
const char* LookUp(tZQText* pTable, const char* pKey)
{
    if (pKey == nullptr)
        return "";
    return pTable != nullptr ? pTable->MessageLookUp(pKey) : pKey;
}
} // namespace

void tScreenUtil::InitialiseGlobalEventHandlers()
{
    for (const tGlobalHandler& handler : kGlobalHandlers)
    {
        // The functions live for the whole run: the reference the find gives is the global event's.
        tMLScreenEventFn* pFn = tMLScreenEventFn::Find(handler.pName, true);
        // One function that cannot be had does not keep the others from being installed.
        if (pFn == nullptr)
            continue;
        pFn->SetFn(handler.fn);
        tMLScreen::SetGlobalEvent(handler.Event, pFn);
    }
}

void* tScreenUtil::GainFocus(tMLScreen*, long, void*, void*)
{
    return nullptr;
}

void* tScreenUtil::LoseFocus(tMLScreen*, long, void*, void*)
{
    tScreenServices& services = ScreenServices_Get();
    services.CursorScreenLeave();
    // A move left pending would make the next PostEnterUpdate skip CursorScreenEnter, and the
    // cursor would not enter the new screen.
    services.CursorSetPendingCameraMove(false);
    return nullptr;
}

void* tScreenUtil::CloseScreen(tMLScreen*, long, void*, void*)
{
    return nullptr;
}

void* tScreenUtil::OpenScreen(tMLScreen* pScreen, long, void*, void*)
{
    // What the menus do, for whoever watches the development build's output (the walks of the menus).
    if (ZQ_DEVTOOLS && pScreen != nullptr)
        OSReport("menus: screen '%s' opened\n", pScreen->GetName());
    return nullptr;
}

void* tScreenUtil::PostEnterUpdate(tMLScreen* pScreen, long, void*, void*)
{
    // Sub-screens and screens inserted beneath the current one leave the cursor where it is.
    if (pScreen == nullptr || pScreen != tMLHistory::GetCurrentScreen())
        return nullptr;
    tScreenServices& services = ScreenServices_Get();
    if (!services.CursorGetPendingCameraMove())
        services.CursorScreenEnter(pScreen);
    // Set even while a camera move is pending, since only the cursor's entry has to wait for that
    // move.
    services.CursorSetCameraBoundsFromScreen(pScreen);
    return nullptr;
}

void ScreenUtil_PlaySound(const char* pName)
{
    // Before the sound manager exists a request is dropped, not queued.
    if (tSoundManager::Exists())
        tSoundManager::PlaySound(pName, false, false, tSoundManager::MENU_SOUND_VOLUME);
}

void ScreenUtil_SwallowHeldBack()
{
    tMenuLib& lib = tMenuLib::Get();
    // Only the Back bit is cleared. The cast widens it before the ~, so all the other bits of the
    // unsigned long are ones in the mask and survive.
    for (long user = 0; user < tMenuLib::MAXUSERS; ++user)
        lib.SetButtons(user, lib.GetButtons(user) & ~static_cast<unsigned long>(tMLScreen::BUTTON_BACK));
}

// Held and released buttons are separate masks: clearing Back here leaves it in the held ones, and
// the other way round.
void ScreenUtil_SwallowReleasedBack()
{
    tMenuLib& lib = tMenuLib::Get();
    for (long user = 0; user < tMenuLib::MAXUSERS; ++user)
        lib.SetReleasedButtons(user,
                               lib.GetReleasedButtons(user) & ~static_cast<unsigned long>(tMLScreen::BUTTON_BACK));
}

const char* ScreenUtil_MainText(const char* pKey)
{
    return LookUp(tMain::Get().GetMainText(), pKey);
}

const char* ScreenUtil_TRCText(const char* pKey)
{
    return LookUp(tMain::Get().GetTRCText(), pKey);
}

tMLSelectFn* ScreenUtil_BindSelectFn(const char* pPath,
                                     void (*fn)(tMLBaseControl*, tMLBaseControl*, tAction, long, void*))
{
    tMLSelectFn* pFn = tMLSelectFn::Find(pPath, false);
    if (pFn == nullptr)
        return tMLBaseControl::CreateFunction(pPath, fn);
    // The function exists already, perhaps made under this name by a layout, so only its target is
    // replaced and whoever holds it reaches the new one.
    pFn->SetFn(fn);
    return pFn;
}

tMLScreen* ScreenUtil_FindScreen(const char* pName)
{
    tMLScreen* pScreen = tMLScreen::Find(pName, false);
    // The reference from the find is given back here, so callers must not call DecRef on the
    // result.
    if (pScreen != nullptr)
        pScreen->DecRef();
    return pScreen;
}

void ScreenUtil_Relayout()
{
    tMLScreen::Update(false);
}

void ScreenUtil_RequestUpdate(tMLScreen* pScreen)
{
    // Null is accepted so that texts can be set before their screen has been found.
    if (pScreen != nullptr)
        pScreen->AddUpdate(tMLScreen::UPDATE_TEXTONEFRAME);
}
