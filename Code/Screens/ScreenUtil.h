// What every game screen shares: the global screen-event handlers that run for every screen after its own
// (tScreenUtil), and the small helpers the screens' handlers use: their sounds, swallowing the Back button, their
// texts from the game's tables, finding their layout screens.
#pragma once

#include "MenuLib/MLFunc.h"
#include "MenuLib/MenuLib.h"

#include <cstdint>

class tMLScreen;
class tMLBaseControl;
enum tAction : int32_t;

class tScreenUtil
{
  public:
    // Finds or makes the functions "//fn/Glb_GainFocus", "//fn/Glb_LoseFocus", "//fn/Glb_CloseScreen",
    // "//fn/Glb_OpenScreen" and "//fn/Glb_PostEnterUpdate", binds the handlers below to them and installs them as the
    // global handlers of their events. Once, before the title screen is entered.
    static void InitialiseGlobalEventHandlers();

    static void* GainFocus(tMLScreen* pScreen, long Param, void* p1, void* p2);
    // The cursor of menu user 0 leaves its screen; a camera move it was waiting for is forgotten.
    static void* LoseFocus(tMLScreen* pScreen, long Param, void* p1, void* p2);
    static void* CloseScreen(tMLScreen* pScreen, long Param, void* p1, void* p2);
    static void* OpenScreen(tMLScreen* pScreen, long Param, void* p1, void* p2);
    // For the screen current in the history only: the cursor of menu user 0 enters it (unless a camera move is
    // pending) and takes its camera bounds from it.
    static void* PostEnterUpdate(tMLScreen* pScreen, long Param, void* p1, void* p2);
};

// Plays a menu or game sound at volume 1 through the game's sound manager, when it exists.
void ScreenUtil_PlaySound(const char* pName);
// Takes the Back button out of the held buttons of all four menu users (this frame's).
void ScreenUtil_SwallowHeldBack();
// Takes the Back button out of the released buttons of all four menu users.
void ScreenUtil_SwallowReleasedBack();
// The text of a key in the main (front-end) or the system-message table; the key itself without a table.
const char* ScreenUtil_MainText(const char* pKey);
const char* ScreenUtil_TRCText(const char* pKey);
// Binds the select function of that name (made when missing); binding again, as a second start-up pass does, is
// quiet. Returns the function, which lives for the whole run.
tMLSelectFn* ScreenUtil_BindSelectFn(const char* pPath,
                                     void (*fn)(tMLBaseControl*, tMLBaseControl*, tAction, long, void*));
// The screen of that name with no reference kept (screens live for the whole run), or null.
tMLScreen* ScreenUtil_FindScreen(const char* pName);
// Re-lays the current screen out after its store changed; a screen that may not be current is asked for a text
// update on its next layout.
void ScreenUtil_Relayout();
void ScreenUtil_RequestUpdate(tMLScreen* pScreen);
