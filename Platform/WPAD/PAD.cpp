/*
 * Controller-port initialisation that sets up nothing, so calling it changes no state.
 */
#include "Platform/WPAD/PAD.h"

void PADInit() {}
