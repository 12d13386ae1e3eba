// Host implementation of the console's controller-port initialisation. The classic controller ports have no device
// on this host; the Wii Remotes are in KPAD.h and WPAD.h.
#pragma once

void PADInit();
