// PROVISIONAL: the screen state the input manager and the cursor read, until the rendering core replaces it.
#include "ZQScreen/ZQScreen.h"

tMSScreen __ZQScreen = {0, 0};

namespace
{
bool s_HomeMenuActive = false;
bool s_WideScreen = false;
bool s_SquashEnabled = false;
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

uint32_t ZQScreen_GetFrameCount()
{
    return s_FrameCount;
}

void MSScreenHost_CountFrame()
{
    ++s_FrameCount;
}
