// The console time base the kit's clocks read: a 32-bit tick counter running at a quarter of the bus clock.
// The host's OS layer does not publish its tick counter yet, so the kit reads the host's monotonic clock at the
// console's rate here; this is the one place to switch to the OS call. Tests install a counter of their own.
#pragma once

#include <cstdint>

namespace Tivrel::Foundation
{

// The console's bus clock in Hz; the tick counter runs at a quarter of it.
constexpr uint32_t kBusClock = 243000000u;

uint32_t GetTickCounter();
uint32_t GetBusClock();

using TickSourceFunction = uint32_t (*)();
// Replaces the tick counter (null puts the host's back).
void SetTickSource(TickSourceFunction source);

// Whole microseconds in a tick difference, by the console's conversion: ticks x 8 in 32 bits (so it wraps above
// 2^29 ticks), divided by (bus clock / 4) / 125,000.
uint32_t TicksToMicroseconds(uint32_t ticks);

} // namespace Tivrel::Foundation
