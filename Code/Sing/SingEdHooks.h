// What the sing controller's sources share: the hooks in use (the engine's, or a test's) and a movie's state test.
#pragma once

#include "Code/Sing/SingEd.h"

const tSingEd::tHooks& SingEd_Hooks();
// Whether there is a movie and it is in the state.
bool SingEd_IsState(tZQFMV::tStream* pStream, tZQFMV::tState State);
