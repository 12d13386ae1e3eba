// PENDING: stand-ins for the calls the menu library makes into parts that do not exist yet (the 3D controls, the
// menu world of the scene graph and the models' sort bins).
// Each names the call it stands for; when the part lands, its call replaces the stand-in's body at this one
// place, and the stand-in goes.
#pragma once

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLStyle.h"

#include <cstdint>

class tMLScreen;

namespace MenuLibPending
{
// tMLControl3::Initialise() (3D controls).
inline void InitialiseControlClasses() {}

// The menu world: the containers "//Menulib/World" and "//MenuLib/WorldNonScreen", the secondary sort bin and the
// 2D materials. Nothing is drawn yet.
inline void CreateWorldAndMaterials() {}
// tMenuLib::AddNode / RemoveNode of a screen's container node, and RefreshLightList().
inline void AttachScreenNode(tMLScreen*) {}
inline void DetachScreenNode(tMLScreen*) {}
inline void RefreshLightList() {}

// The model meshes' sort and draw with the menu camera (models): no model is drawn yet.
inline void SortMeshList(unsigned long, bool) {}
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
