// The select functions and the render function that the menu library binds under fixed names at start-up, so
// that layouts navigate without game code: "//Menulib/FGoTo", "//Menulib/FMenu", "//Menulib/FOpen",
// "//Menulib/FSOpen", "//MenuLib/FPrev", "//MenuLib/FNext", "//MenuLib/FSortColumn", "//Menulib/FCloseMenu",
// "//Menulib/IncDS", "//Menulib/DecDS", "//Menulib/QuickNav", "//Menulib/SetDSOnHighlight" and
// "//MenuLib/TestRender". A function that needs a target (a screen, a menu control) takes it from its asset's user
// data; every function ignores the reasons it does not act on.
#pragma once

void MLBuiltIn_CreateFunctions();
