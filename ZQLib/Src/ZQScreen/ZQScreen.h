// The screen: the frame buffer's size, the video output's aspect, the HOME button menu's presence, the projection
// state and the 2D point and box types.
//
// PROVISIONAL: only what the input manager, the cursor, the camera and culling read exists so far, with host seams
// to set it. The video set-up extends this header with the rest of the screen and replaces Shared/ZQScreenState.cpp;
// ZQ2D_GetScreenRect moves to the 2D module.
#pragma once

#include "ZQVector/ZQVector.h"

#include <cstdint>

// A point of the 640 by 480 virtual screen.
struct tZQ2DCoord
{
    float X;
    float Y;
};

struct tZQ2DBox
{
    tZQ2DCoord TopLeft;
    tZQ2DCoord BotRight;
};

// The screen state. Width and Height are the frame buffer's size in pixels; Width is 0 until video is set up.
struct tMSScreen
{
    int32_t Width;
    int32_t Height;
};

extern tMSScreen __ZQScreen;

// True while the HOME button menu is on screen.
bool MSScreenHomeMenu_IsActive();
// True when the video output is 16:9.
bool MSScreen_IsWideScreen();
// True when the 16:9 projection squash is enabled.
bool MSScreen_GetWideScreenSquashEnabled();

// The visible frame buffer in the 640 by 480 virtual screen, which is centred on it: with offX = (640 - Width) / 2
// and offY = (480 - Height) / 2 (integer division), TopLeft (offX, offY) and BotRight (640 - offX, 480 - offY).
void ZQ2D_GetScreenRect(tZQ2DBox* pBox);
// Forgets the projection last sent, so that the next 2D or 3D set-up sends it again.
void MSScreen_SetDirty();
// The number of frames presented since start-up.
uint32_t ZQScreen_GetFrameCount();

// Host seams until the video modes, the frame presentation and the HOME button menu exist.
// Counts one presented frame.
void MSScreenHost_CountFrame();
void MSScreenHost_SetHomeMenuActive(bool active);
void MSScreenHost_SetWideScreen(bool wideScreen, bool squashEnabled);
// How many times MSScreen_SetDirty has been called.
long MSScreenHost_GetSetDirtyCount();
