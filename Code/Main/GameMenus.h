// The demo menus (data/Screens): until the game's own screens land, their screen set "main" stands in for the
// game's first screen. Start-up calls these at the places where the game's screens are set up (GamePending.h).
#pragma once

// Before the screens load (on the loading thread): the stores and the select functions the demo layouts name.
void GameMenus_InitialisePreLoad();
// After the game's layout rectangle and camera are set: the demo layouts are drawn in the 640 x 480 virtual screen,
// seen by a camera of their own.
void GameMenus_SetUpLayout();
// After the screens load: the screens' events, and the pause of their videos while the HOME menu is open.
void GameMenus_InitialisePostLoad();
// The first screen: its name from the "MenuLib" group, and its full path.
const char* GameMenus_FirstScreenName();
const char* GameMenus_FirstScreenPath();
// The time step of the menus' update: the whole time passed, or, with unpaced frames (--fast), one 60 Hz frame, so
// that a scripted walk repeats exactly.
float GameMenus_MenuStep();
