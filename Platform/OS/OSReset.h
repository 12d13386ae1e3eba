// Host implementation of the console's reset button, power button and the calls that leave the program.
//
// On the host the power button is the process's termination signals: SIGINT and SIGTERM call the power callback
// (from the signal handler, so the callback may only set lock-free flags). The program leaves with an exit code
// that says where the console would have gone: 0 for a shutdown, a distinct code for the others, so a launcher can
// restart the program or go back to its menu.
#pragma once

#include <cstdint>

constexpr int OS_EXIT_SHUTDOWN = 0;
constexpr int OS_EXIT_RESTART = 65;
constexpr int OS_EXIT_RETURN_TO_MENU = 66;
constexpr int OS_EXIT_RETURN_TO_DATA_MANAGER = 67;

using OSPowerCallback = void (*)();

// Sets the callback of the power button (SIGINT, SIGTERM); returns the previous one. With no callback set the
// signals end the process as they normally would.
OSPowerCallback OSSetPowerCallback(OSPowerCallback callback);

// Non-zero while the reset button is held down.
uint32_t OSGetResetButtonState();

// Leave the program: output is flushed and the process ends at once with the matching OS_EXIT_ code. Static
// destructors are not run: other engine threads are suspended, not ended, at this point.
[[noreturn]] void OSShutdownSystem();
[[noreturn]] void OSReturnToMenu();
[[noreturn]] void OSReturnToDataManager();
[[noreturn]] void OSRestart(uint32_t resetCode);

// ---- Host only -------------------------------------------------------------------------------------------------
// The power button pressed by the host (the window closed): the power callback runs as for SIGINT; with none set
// the program shuts down.
void OSHostPressPowerButton();
// Work the host must finish before the process ends (files still being written by threads of its own): the
// functions run, in the order registered, when the program leaves through the calls above. At most 8.
void OSHostAtLeave(void (*fn)());
// Presses (true) or releases (false) the reset button.
void OSHostSetResetButton(bool down);
// Scripts the button for tests: the next reads report these states, one per read, then the pressed or released
// state set last.
void OSHostScriptResetButton(const bool* states, int32_t count);
