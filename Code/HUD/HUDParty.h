// The HUD's side of the party modes: it owns the one set of contest rules (Code/Sing/PartyRules.h), answers what
// they ask of the game (clock, sounds, the player setup, the singing driver, the rope, the judges' meter and the
// bombs of the HUD's layout) and runs them: per rated line from the scoring, per frame from the sing controller
// (through tSingServices::pPartyFrame), the bomb's flight and fuse from the HUD's frame handlers. After each step
// the rules' lives, decision, crosses and bomb state go to the HUD's data store, where the party layout
// (data/Screens/HUD_party.xml) reads them.
//
// The winners of a song are the rules' (every slot until they decide); the hand-over to the results reads them
// with HUDParty_GetWinningSlots.
#pragma once

class tPartyRules;

tPartyRules& HUDParty_Rules();

// A new song (not the next song of a mix): the rules back to the start, the judges of the group round set up, every
// slot winning until the rules say otherwise.
void HUDParty_Reset();
// The HUD opens over a new song: in pass the bomb the bomb goes to a random team and the backing is hidden.
void HUDParty_Open();

// A rated line, before the streaks (pass the bomb, the rope, the judges); false when the rules no longer score it.
void HUDParty_Rating(long Slot, long Rating, long CurrentTime);
// Last man standing, after the streaks: false when the slot is out of lives and scores nothing more.
bool HUDParty_Lives(long Slot, long Rating, long PerfectsInARow);

// The sing controller's frame: the rules' timers at game time Time (LastTime the previous frame's); true when the
// song is to stop now (a decided game, a lost round, or the song's end).
bool HUDParty_SingFrame(unsigned long Time, long LastTime, bool Running);
// The HUD is back on top (after the pause menu, say): the time away is not the bomb's.
void HUDParty_GainFocus();
// The HUD's frame handlers: the bomb's flight after the input, its fuse while the song runs.
void HUDParty_PostReadInput(float FrameSeconds);
void HUDParty_Update(bool SongOver);

// The song is let go: the pictures the store hands the layout are given back.
void HUDParty_ReleasePictures();

// The development build's finish-song cheat: the judges' meter and crosses of the chosen star rating.
void HUDParty_SetCheatRating(long Stars);

int HUDParty_GetWinningSlots();
// The judges' meter over its maximum (0 to 1), handed to the group round's end.
float HUDParty_JudgeFraction();
