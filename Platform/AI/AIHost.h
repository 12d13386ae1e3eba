// The seam between the host's audio interface (AI.h) and the devices that play its frames (Platform/Host/Audio).
// One device is installed at a time, before AIInit opens it; with none, frames are dropped.
#pragma once

#include <cstdint>
#include <string>

class tAIHostDevice
{
  public:
    virtual ~tAIHostDevice() = default;

    // Prepares to play interleaved 16-bit stereo at `rate`. False, with the reason in *error, when it cannot.
    virtual bool Open(uint32_t rate, std::string* error) = 0;
    // Plays `frames` stereo sample pairs. A device that paces itself returns only when it has room for them, so the
    // mixer runs at the device's speed; other devices return at once and the mixer keeps time by the host clock.
    virtual void Play(const int16_t* stereo, uint32_t frames) = 0;
    virtual bool PacesItself() const { return false; }
    // Finishes the output (AIHost_Close); the device is not played again.
    virtual void Close() {}
};

// Installs the device (not owned; null removes it). A device installed after AIInit is opened at once.
void AIHost_SetDevice(tAIHostDevice* device);
tAIHostDevice* AIHost_GetDevice();
// Hands one mixed frame to the open device, if any.
void AIHost_Play(const int16_t* stereo, uint32_t frames);
// True when the open device sets the pace.
bool AIHost_DevicePacesItself();
// Closes the open device and forgets AIInit, so a test can start the output afresh.
void AIHost_Close();
