// The menus' layout plane and camera, and the time step of their update. Start-up sets the layout up where the
// game's screens are placed; the frame steps the menus.
#pragma once

// After the game's layout rectangle and camera are set: the layouts are drawn in the 640 x 480 virtual screen, seen
// by a camera of their own.
void GameMenus_SetUpLayout();
// The time step of the menus' update: the whole time passed, or, where the frames are the clock (headless runs,
// --fast), one 60 Hz frame, so that a scripted walk repeats exactly.
float GameMenus_MenuStep();
