// Host implementation of the console's periodic alarms: a handler called again and again at a fixed period, "in
// interrupt context".
//
// On the host the handlers run on one alarm thread of this layer, each with interrupts disabled (the process-wide
// interrupt lock of OSThread.h held), so a handler never runs at the same time as code that disables interrupts.
// Tests can take the alarms off the host clock: with the manual clock, time stands still until the test advances it,
// and the handlers due run on the test's thread.
#pragma once

#include "Platform/OS/OS.h"

struct OSContext; // the interrupted context; the host has none to give (handlers get null)
struct OSAlarm;

using OSAlarmHandler = void (*)(OSAlarm* alarm, OSContext* context);

// A zero-filled OSAlarm is a valid idle alarm. Owned by the caller; it must stay where it is while it is set.
struct OSAlarm
{
    OSAlarmHandler handler; // null while idle
    OSTime fire;            // next firing, on the alarm clock
    OSTime period;
    OSAlarm* next; // the queue of set alarms
    bool armed;
};

void OSCreateAlarm(OSAlarm* alarm);
// Calls handler at start + k * period for every k that puts the call after now (the first call comes at most one
// period from now when start has passed). A period of 0 or less, or a null handler, sets nothing. Setting an alarm
// that is set already moves it.
void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler);
// Stops the alarm. When its handler is running on another thread, waits until it has returned; afterwards the
// handler is not called again and the alarm's memory may be reused. Cancelling an idle alarm does nothing.
void OSCancelAlarm(OSAlarm* alarm);

// ---- Host only -------------------------------------------------------------------------------------------------
// Switches the alarms to the manual clock (true) or back to the host clock. The manual clock starts at 0 and moves
// only with OSHostAdvanceAlarmClock; alarms already set keep their distance from "now" across the switch.
void OSHostUseManualAlarmClock(bool manual);
// Manual clock only: moves it on by `ticks`, running every handler that falls due on the way, in time order, on the
// calling thread (with interrupts disabled, as the alarm thread would).
void OSHostAdvanceAlarmClock(OSTime ticks);
