// The menu music as the song screens reach it: the music manager that plays songs while the sound manager exists,
// or the one a test hands in; null when there is neither. The manager plays catalogue songs by catalogue index,
// through the song list given here.
#pragma once

class tMusicManager;

tMusicManager* ScreenMenuMusic_Get();
// A manager (made without its worker) to take the music requests in place of the game's; null goes back.
void ScreenMenuMusic_SetForTests(tMusicManager* pManager);
// Points the music managers at the game's catalogue: song n is catalogue song n, and the song selection's shuffle
// entry is the shuffle number.
void ScreenMenuMusic_UseCatalogue();
