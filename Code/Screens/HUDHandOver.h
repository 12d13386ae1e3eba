// What the HUD is handed and what it hands back: when the loading page is done, the song the song selection chose
// with the player setup's slots and the chosen difficulty; while the song is sung, the player setup's names, profiles
// and colours; at the song's end, the performance and the winners for the results screen, which it opens.
#pragma once

// The loading page is done: the HUD sings the song loaded on it. A song that cannot be sung sends the player back to
// the song selection.
void HUDHandOver_OpenHUD();
// The HUD's services and the singing layer's that the player setup, the profiles and the screens answer.
void HUDHandOver_JoinServices();
// The screens' pre-load step of the HUD: its services joined, then its data store built.
long HUDHandOver_InitialisePreLoad();
// Back to the song selection, from wherever the song was sung.
void HUDHandOver_BackToSongSelection();
// The song is over: the performance and the winners go to the results, which open.
void HUDHandOver_SongOver();
