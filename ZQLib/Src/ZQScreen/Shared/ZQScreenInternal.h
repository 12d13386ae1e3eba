// What the two halves of the screen share inside the module.
#pragma once

#include "ZQ2D/ZQ2DTypes.h"
#include "ZQ3D/TEV.h"

// Makes the texture-environment state stale after graphics state was changed behind it.
inline void ZQScreenInternal_TevSetDirty()
{
    tTEV::SetDirty();
}

// Lets go of the bitmaps the frame cycle made (last frame, light buffers, post-process target) when the video is
// shut down.
void ZQScreenInternal_ReleaseBitmaps();
// Keeps the screen's 2D clip zone while rendering goes to a bitmap.
void MSScreenInternal_SaveScreenClipZone(const tZQ2DBox& Box);
