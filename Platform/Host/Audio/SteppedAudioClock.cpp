/*
 * Switches the mixer and the OS alarms to manual stepping for the lifetime of the object, and
 * moves both on together from the caller's thread.
 */
#include "Platform/Host/Audio/SteppedAudioClock.h"

#include "Platform/AX/AXHost.h"
#include "Platform/OS/OSAlarm.h"

namespace HostAudio
{

namespace
{
// 3 ms in ticks of the time base, exactly: 60,750,000 * 96 / 32000.
constexpr OSTime kFrameTicks = OS_TIMER_CLOCK * AX_FRAME_SAMPLES / AX_SAMPLE_RATE;
static_assert(OS_TIMER_CLOCK * AX_FRAME_SAMPLES % AX_SAMPLE_RATE == 0, "a frame is a whole number of ticks");
} // namespace

tSteppedAudioClock::tSteppedAudioClock()
{
    AXHost_SetStepped(true);
    OSHostUseManualAlarmClock(true);
}

tSteppedAudioClock::~tSteppedAudioClock()
{
    OSHostUseManualAlarmClock(false);
    AXHost_SetStepped(false);
}

void tSteppedAudioClock::AdvanceFrames(uint32_t frames)
{
    for (uint32_t i = 0; i < frames; ++i)
    {
        // Frame by frame rather than all at once, so alarms due in one frame run before the next
        // is mixed.
        AXHost_StepFrames(1);
        OSHostAdvanceAlarmClock(kFrameTicks);
    }
}

} // namespace HostAudio
