// The screen: the frame buffer's size, the video output's aspect, the HOME button menu's presence, the camera's
// screen vectors and the 2D point type.
//
// PROVISIONAL: only what the input manager and the cursor read exists so far, with host seams to set it. The
// rendering core extends this header with the rest of the screen and replaces Shared/ZQScreenState.cpp.
#pragma once

#include "ZQVector/ZQVector.h"

#include <cstdint>

// A point of the 640 by 480 virtual screen.
struct tZQ2DCoord
{
    float X;
    float Y;
};

// The screen state. Width and Height are the frame buffer's size in pixels; Width is 0 until video is set up.
struct tMSScreen
{
    int32_t Width;
    int32_t Height;
};

extern tMSScreen __ZQScreen;

// The current camera's eye point and the screen vectors that place a frame-buffer pixel in the scene: TopLeft is
// the point of the view at the top-left pixel, RightVector and DownVector the step of one pixel.
struct zqcamera
{
    zqvector Location;
    zqvector TopLeft;
    zqvector RightVector;
    zqvector DownVector;
};

// True while the HOME button menu is on screen.
bool MSScreenHomeMenu_IsActive();
// True when the video output is 16:9.
bool MSScreen_IsWideScreen();
// True when the 16:9 projection squash is enabled.
bool MSScreen_GetWideScreenSquashEnabled();

// The number of frames presented since start-up.
uint32_t ZQScreen_GetFrameCount();

// Host seams until the video modes, the frame presentation and the HOME button menu exist.
// Counts one presented frame.
void MSScreenHost_CountFrame();
void MSScreenHost_SetHomeMenuActive(bool active);
void MSScreenHost_SetWideScreen(bool wideScreen, bool squashEnabled);
