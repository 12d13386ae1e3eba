// The audio test clock: the mixer and the OS alarms (which feed the Wii Remote speakers) both run off it, so a test
// makes exactly the audio frames and alarm calls it asks for, on its own thread, whatever the machine's speed.
// Switch it on before the voice library starts (AXInitSpecifyMem); switch it off after AXHost_Quit.
#pragma once

#include <cstdint>

namespace HostAudio
{

class tSteppedAudioClock
{
  public:
    tSteppedAudioClock();
    ~tSteppedAudioClock();
    tSteppedAudioClock(const tSteppedAudioClock&) = delete;
    tSteppedAudioClock& operator=(const tSteppedAudioClock&) = delete;

    // Moves time on by `frames` audio frames of 3 ms: each frame is mixed (with its frame callback), then the
    // alarms that fall due within it run.
    void AdvanceFrames(uint32_t frames);
};

} // namespace HostAudio
