// State the console half of the system services shares between its files.
#pragma once

#include "Platform/OS/OS.h"

#include <atomic>
#include <cstdint>

namespace MSSysState
{
// The requests that leave the program, set by the power and reset buttons, the HOME button menu and the game.
// Written from the power signal, so lock-free atomics.
extern std::atomic<bool> s_bRequireReset;
extern std::atomic<bool> s_bRequireReturnToMenu;
extern std::atomic<bool> s_bRequireShutdown;
extern std::atomic<bool> s_bRequireReturnToDataManager;
extern std::atomic<bool> s_bConsoleButtonsEnabled;
extern std::atomic<bool> s_bDiskErrorDetected;
extern long s_LCCount;

// Milliseconds from one time-base value to a later one, computed in 64 bits and kept in 32 (it wraps after 49.7
// days, as the engine's clock does).
inline uint32_t ElapsedMilliseconds(OSTime start, OSTime now)
{
    return static_cast<uint32_t>((now - start) / (OS_BUS_CLOCK / 4000));
}
} // namespace MSSysState

// Stops the vibration of every input user: nothing may rumble through a reset fade or a drive error screen.
void MSSys_StopAllVibration();
