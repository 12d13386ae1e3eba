// PENDING: stand-ins for the calls the menu library makes into parts that do not exist yet (the screens' placement
// in the world).
// Each names the call it stands for; when the part lands, its call replaces the stand-in's body at this one
// place, and the stand-in goes.
#pragma once

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLStyle.h"

#include <cstdint>

class tMLScreen;

namespace MenuLibPending
{
// tMLScreen::GetMatrix(): the world matrix of the screen's container, placed by the screen-space matrix at the
// screen's depth. The container exists, but nothing places it yet: its identity matrix would put the screens'
// 2D drawing and the pointer's hit through the menu camera at the world's origin, so screens stay flat.
inline const union msmatrix* ScreenWorldMatrix(tMLScreen*)
{
    return nullptr;
}
} // namespace MenuLibPending
