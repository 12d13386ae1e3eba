// The HOME button menu, run from the frame cycle (ZQScreen_Ready calls MSScreenHomeMenu_Poll once a frame, on the
// main thread). The release build opens it when a user presses HOME (after letting go of it first, and not in the
// first 1500 ms); the development build never opens it. The game decides through the activate callback: false
// refuses the menu, and a refusal icon shows for 1500 ms instead. While the menu is open the game's sounds are
// paused and the controller ports give the users nothing; the player's choice returns to the game (sounds resume,
// the finished callback runs), to the console's menu or resets.
#pragma once

#include <cstdint>

// The selections: back to the game, the console's menu, reset.
constexpr int32_t MSSCREENHOMEMENU_SELECT_GAME = 0;
constexpr int32_t MSSCREENHOMEMENU_SELECT_MENU = 1;
constexpr int32_t MSSCREENHOMEMENU_SELECT_RESET = 2;
constexpr int32_t MSSCREENHOMEMENU_NUM_SELECTIONS = 3;

// Start-up: the menu closed, HOME ignored for the next 1500 ms.
void MSScreenHomeMenu_Initialise();
// Once a frame: the HOME press test, then the open menu's updates (1 to 4, by the time since the last frame) and
// drawing, or the refusal icon.
void MSScreenHomeMenu_Poll();
// The HOME press test and the opening.
void MSScreenHomeMenu_Activate();
// True while the menu or the refusal icon is on screen (declared in ZQScreen.h).
bool MSScreenHomeMenu_IsActive();
// True while the refusal icon is on screen.
bool MSScreenHomeMenu_IsRefused();
void MSScreenHomeMenu_SetActivateCallback(bool (*fnCallback)(void*), void* pData);
void MSScreenHomeMenu_SetFinishedCallback(void (*fnCallback)(void*), void* pData);
// The heap bits (0x10 heap 0, 0x20 heap 1) of the menu's claims, which are 32-byte aligned.
void MSScreenHomeMenu_SetHeap(long HeapFlag);
void* MSScreenHomeMenu_Alloc(long Size);
// Draws the refusal icon Elapsed ms after the refusal: fading in over 250 ms, shown until 1250, fading out until
// 1500; after that it closes the refused menu and draws nothing.
void MSScreenHomeMenu_RenderBanIcon(uint32_t Elapsed);
float MSScreenHomeMenu_GetBanAlpha();
// How many menu updates a frame of ElapsedMs gets at Fps frames a second: rounded to whole frames, 1 to 4.
int32_t MSScreenHomeMenu_UpdatesFor(uint32_t ElapsedMs, int32_t Fps);

// ---- Host only -------------------------------------------------------------------------------------------------
// The millisecond clock the menu measures with (null: ZQSys_GetTime), for tests.
using tMSScreenHomeMenuClock = uint32_t (*)();
void MSScreenHostHomeMenu_SetClock(tMSScreenHomeMenuClock fnClock);
