// What the sing controller's sources share: the hooks in use (the engine's, or a test's), a movie's state test and
// what the controller asks of the screens around the song.
#pragma once

#include "Code/Sing/SingEd.h"

const tSingEd::tHooks& SingEd_Hooks();
// Whether there is a movie and it is in the state.
bool SingEd_IsState(tZQFMV::tStream* pStream, tZQFMV::tState State);
// The HOME menu is over the game: its sound manager mutes the game meanwhile.
bool SingEd_InHomeMenu();
// Another screen than the song's is current.
bool SingEd_OtherScreenOnTop();
