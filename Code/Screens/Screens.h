// The game screens' two initialisation passes in their fixed orders. The pre-load pass (during start-up's loading,
// before the layouts are read) makes every screen's data store and named functions, so that the layouts find them;
// the post-load pass (after the layouts are read) finds each screen and installs its event handlers. Each step
// reports itself to the game's step observer (MainTrace.h) in the phases "screens pre-load" and "screens
// post-load"; a screen this build leaves out is skipped, unreported.
#pragma once

class tMLScreen;

void Screens_InitialisePreLoad();
void Screens_InitialisePostLoad();
// The title screen's handlers, registered by the start-up once the title screen exists.
void Screens_RegisterStartScreenEvents(tMLScreen* pStartScreen);
// The global handlers of every screen, installed by the start-up before the title screen is entered.
void Screens_InitialiseGlobalEventHandlers();
