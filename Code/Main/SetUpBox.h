// Where a full-screen picture goes: centred on the 640 x 480 virtual screen, covering it with its proportions kept
// as seen on the television (4:3, or 16:9 on a widescreen console); what extends beyond the screen is cut off.
#pragma once

#include "ZQ2D/ZQ2DTypes.h"

class tZQBitmap;

void SetUpBox(tZQ2DBox& rBox, tZQBitmap* pPicture, float Width, float Height);
