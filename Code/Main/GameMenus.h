// The game's menus: the menu library's start-up with the first screen "main" (Screens/main.xml and the screens it
// loads), the functions the demo screens name, and the menus' part of each frame.
#pragma once

// Once, before the first frame: starts the menu library with one pointer cursor for input user 0, loads the screen
// set "main" through the loading manager and queues its first screen. A set that cannot be loaded is reported and
// the program ends with exit code 1.
void GameMenus_StartUp();
// Once a frame, before the frame is shown: the menus' update (screen changes, input, handlers) and drawing.
void GameMenus_Frame();
