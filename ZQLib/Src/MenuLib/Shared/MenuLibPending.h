// PENDING: stand-ins for the calls the menu library makes into parts that do not exist yet (the control
// library's highlight search and drawing; the screens' highlight movement, pointer handling, selection,
// shortcuts, tool tips and menu placement; the menu world and camera of the rendering and scene-graph work).
// Each names the call it stands for; when the part lands, its call replaces the stand-in's body at this one
// place, and the stand-in goes.
#pragma once

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"

#include <cstdint>

class tMLScreen;
class tZQText;

namespace MenuLibPending
{
// tMLControl3::Initialise() (3D controls).
inline void InitialiseControlClasses() {}

// The menu world: the containers "//Menulib/World" and "//MenuLib/WorldNonScreen", the secondary sort bin, the
// 2D materials and the default clip zone. Nothing is drawn yet.
inline void CreateWorldAndMaterials() {}
// tMenuLib::AddNode / RemoveNode of a screen's container node, and RefreshLightList().
inline void AttachScreenNode(tMLScreen*) {}
inline void DetachScreenNode(tMLScreen*) {}
inline void RefreshLightList() {}



// The play-sound callback that the game installs on the screens (DefaultPlaySound until it does), when menu sounds
// are on. No sound is played yet.
inline void PlayMenuSound(const char*) {}


// ---- control text and drawing ----

// tMLScreen::GetMainText() / GetTRCText() (screen string tables).
inline tZQText* ScreenTextTable(bool TRC)
{
    return TRC ? tMLScreen::GetTRCText() : tMLScreen::GetMainText();
}


// ---- history, highlight memory, placement, shortcuts, tool tips (mlscreens) ----
// The model meshes' sort and draw with the menu camera (models): no model is drawn yet.
inline void SortMeshList(unsigned long, bool) {}
// ---- highlight navigation, hit testing, highlight, pointer and selection ----
// The node matrix of a 3D control (tMLControl3: its node setting, screen space and negate matrix) and the world
// matrix of a screen's world node (menu world): neither exists yet, so no control lies on a 3D plane.
inline bool Control3Matrix(tMLBaseControl*, union msmatrix*)
{
    return false;
}
inline const union msmatrix* ScreenWorldMatrix(tMLScreen*)
{
    return nullptr;
}
} // namespace MenuLibPending

#include "ZQScreen/ZQScreen.h"

namespace MenuLibPending
{
// ZQ2D_GetSafeZone(box) (2D drawing): the TV-safe zone. Until the 2D module has one, the whole screen.
inline void GetSafeZone(tZQ2DBox* pBox)
{
    ZQ2D_GetScreenRect(pBox);
}
} // namespace MenuLibPending
