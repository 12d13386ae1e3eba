// The 3D set-up of start-up: the global ambient colour and light multiplier of the hardware light manager.
#pragma once

// Calls ZQ3D_Initialise2. Start-up calls it once.
void ZQ3D_Initialise();
// The global ambient from the registry key "ambient" (0xRRGGBBAA, grey 0x80 with alpha 0 when missing) and the
// multiplier 1.
void ZQ3D_Initialise2();
