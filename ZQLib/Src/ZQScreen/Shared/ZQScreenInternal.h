// What the two halves of the screen share inside the module.
#pragma once

#include "ZQ3D/TEV.h"

// Makes the texture-environment state stale after graphics state was changed behind it.
inline void ZQScreenInternal_TevSetDirty()
{
    tTEV::SetDirty();
}
