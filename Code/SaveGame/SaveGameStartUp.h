// Where the game's start-up and main loop reach the save code, in the order they do so. Each is one call at one
// place of tMain:
//
//   SaveGame_StartUp(hooks)   start-up, before the loading starts: the hooks (text tables, game state, clocks), the
//                             display name, polling from the frame swaps (the main loop is not running yet), the
//                             free-space query and the save layer (which the polls wait for).
//   <screens' RegisterSaveChunk calls>, then
//   SaveGame_CommitChunks()   once every chunk is registered (the options and fitness screens register theirs).
//   SaveGame_StartMainLoop()  when start-up hands over to the main loop: polling moves there.
//   SaveGame_Update()         every frame, in the main loop's game updates.
//
// The start-of-game flow then enables saving, loads the file and reads the results (tSaveUtil).
#pragma once

struct tSaveGameHooks;

void SaveGame_StartUp(const tSaveGameHooks& Hooks);
void SaveGame_CommitChunks();
void SaveGame_StartMainLoop();
void SaveGame_Update();
