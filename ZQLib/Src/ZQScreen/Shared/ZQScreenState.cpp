// PROVISIONAL: the screen state the input manager, the cursor, the camera and culling read, until the video set-up
// replaces it.
#include "ZQScreen/ZQScreen.h"

// Keeps the screen size, two display flags and two counters as plain variables that other modules
// set, count up and read back. The size starts at 0 x 0 and nothing here writes it.
tMSScreen __ZQScreen = {0, 0};

namespace
{
bool s_HomeMenuActive = false;
bool s_WideScreen = false;
bool s_SquashEnabled = false;
long s_SetDirtyCount = 0;
uint32_t s_FrameCount = 0;
} // namespace

bool MSScreenHomeMenu_IsActive()
{
    return s_HomeMenuActive;
}

bool MSScreen_IsWideScreen()
{
    return s_WideScreen;
}

bool MSScreen_GetWideScreenSquashEnabled()
{
    return s_SquashEnabled;
}

void MSScreenHost_SetHomeMenuActive(bool active)
{
    s_HomeMenuActive = active;
}

void MSScreenHost_SetWideScreen(bool wideScreen, bool squashEnabled)
{
    s_WideScreen = wideScreen;
    s_SquashEnabled = squashEnabled;
}

void ZQ2D_GetScreenRect(tZQ2DBox* pBox)
{
    // Centres the screen in the 640 x 480 virtual space: a Height of 448 gives offY 16, so the box
    // runs from 16 to 464. A size of 0 shrinks it to the point 320, 240.
    const int32_t offX = (640 - __ZQScreen.Width) / 2;
    const int32_t offY = (480 - __ZQScreen.Height) / 2;
    pBox->TopLeft = {static_cast<float>(offX), static_cast<float>(offY)};
    pBox->BotRight = {static_cast<float>(640 - offX), static_cast<float>(480 - offY)};
}

void MSScreen_SetDirty()
{
    ++s_SetDirtyCount;
}

long MSScreenHost_GetSetDirtyCount()
{
    return s_SetDirtyCount;
}

uint32_t ZQScreen_GetFrameCount()
{
    return s_FrameCount;
}

void MSScreenHost_CountFrame()
{
    ++s_FrameCount;
}
