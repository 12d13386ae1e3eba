// What the player setup's two kit files share (the development one in Code/Screens, the release one in later/):
// the engine when it exists, its error checks, and the engine set up with one player per microphone.
#pragma once

#include "Code/VoiceKit/TivrelDrivers.h"

#include <cstdint>

namespace ControllerAssignKit
{
Tivrel::VoiceMelodyScoring::KaraokeEngine* Engine();
void CheckError(uint32_t Code);
// A kit result where a player's microphone is missing is no fault here: with none plugged in, or one just pulled
// out, that is what this screen shows (the count of microphones, checked every frame, rebuilds the players).
void CheckErrorBesidesMissingMicrophone(uint32_t Code);
// The engine with one player per microphone, on the note layer "notes" and the page layer "pages".
void SetUpPlayers(tTivrelBase* pDriver, long Count);
} // namespace ControllerAssignKit
