// Host implementation of the console's memory protection ranges and their error handler, which the engine's
// stack guard uses.
//
// Four channels, each guarding one range against all access. The host protects whole 4 KiB pages: the pages
// covering a range are made inaccessible when they are mapped (a host thread's stack is), so a range must lie on
// pages that hold nothing else (the deepest page of a host thread's stack holds nothing else); a range that is not
// mapped yet (the deepest part of the initial thread's stack, which the host grows on demand up to its limit) is
// watched only, since the host faults there anyway. A fault inside a guarded range, or up to 64 KiB below it
// (a large stack frame jumps past the range), calls the protection error handler with the channel's bit
// (1 << channel) and the faulting address. The handler runs on a signal stack of its own, so it can run after
// the thread's stack overflowed. Faults anywhere else go to whatever handled them before.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t OS_PROTECT_CHAN0 = 0;
constexpr uint32_t OS_PROTECT_CHAN1 = 1;
constexpr uint32_t OS_PROTECT_CHAN2 = 2;
constexpr uint32_t OS_PROTECT_CHAN3 = 3;

constexpr uint32_t OS_PROTECT_CONTROL_NONE = 0; // no access at all

using OSProtectionErrorHandler = void (*)(uint32_t channelBits, uintptr_t address);

// Guards the range on the channel (replacing what the channel guarded before). False for a channel outside 0 to 3.
bool OSProtectRange(uint32_t channel, void* address, uint32_t size, uint32_t control);
// Sets the handler of faults in guarded ranges; returns the previous one.
OSProtectionErrorHandler OSSetProtectionErrorHandler(OSProtectionErrorHandler handler);

// ---- Host only -------------------------------------------------------------------------------------------------
struct OSThread;

// The stack a host thread runs on: its lowest usable address and its size. Known for the calling thread, and for
// another thread once that thread has recorded it.
bool OSHostGetThreadStack(OSThread* thread, void** low, size_t* size);
// Hook for the thread layer: called on a new host thread before its function runs, it records the thread's stack
// (so another thread can guard it) and gives the thread a signal stack (so the protection handler can run after
// the stack overflowed). OSHostForgetThreadStack is called as the thread ends.
void OSHostRecordThreadStack(OSThread* thread);
void OSHostForgetThreadStack(OSThread* thread);
