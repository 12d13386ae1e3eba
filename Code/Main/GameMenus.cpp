// The menus' layout plane and camera, and the menus' time step.
#include "Code/Main/GameMenus.h"

#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "Platform/VI/VI.h"
#include "ZQCamera/ZQCamera.h"

#include <cfloat>
#include <cmath>

// The layouts are measured in the 640 x 480 virtual screen, with their own art at one texel a unit, and use the
// whole screen from its top left corner (the 2D origin at 0, 0): their rectangle, inside which pop-up menus are kept,
// is the whole screen's, not one centred on the origin as SetScreenSize's is. Until the screens are placed in the
// camera's world by their own matrix, the camera looks straight at the layout plane from the distance at which that
// plane fills the view, so that the pointer's ray meets it at the layout position under the pointer.
void GameMenus_SetUpLayout()
{
    tMLScreen::SetScreenSize(640, 480, 1.0f, 1.0f);
    tMLScreen::SetSafeZone(false);
    tMenuLib::Get().SetTexelSize(1.0f);
    tMLScreen::SetDefaultClipZone(tZQ2DBox{{0.0f, 0.0f}, {640.0f, 480.0f}});
    zqcamera* pCamera = tMenuLib::Get().GetCamera();
    const float distance = 240.0f / std::tan(ZQCamera_GetFovf(pCamera) / 2.0f);
    pCamera->Location = zqvector(320.0f, 240.0f, -distance);
    pCamera->Target = zqvector(320.0f, 240.0f, 0.0f);
    pCamera->Up = zqvector(0.0f, -1.0f, 0.0f);
    pCamera->bUpdateMatrices = true;
    ZQCamera_SetCurrent(nullptr, pCamera);
}

float GameMenus_MenuStep()
{
    return VIHost_GetFrameClock() ? 1000.0f / 60.0f : FLT_MAX;
}
