// The seam between the host's Wii Remote library (KPAD.h, WPAD.h) and the devices that play the remotes: an input
// script for headless runs and tests, or keyboard, mouse and game controllers in a window (Platform/Host/Pad).
// Exactly one device is installed at a time; with none, no remote is ever connected. Each remote's speaker is a
// device of its own (tWPADHostSpeaker, Platform/Host/Audio); a speaker without one drops what it is sent.
#pragma once

#include "Platform/WPAD/KPAD.h"
#include "Platform/WPAD/WPAD.h"

class tWPADHostDevice
{
  public:
    virtual ~tWPADHostDevice() = default;

    // The samples the channel's remote delivers in this read, oldest first, at most max of them; 0 while no remote
    // is connected. Fills hold, acc, pos, horizon, dist, dpd_valid_fg, data_format, wpad_err and the extension's
    // sticks and acceleration; the library works out the rest. Called once per KPADRead of the channel, so each call
    // is one poll of that channel.
    virtual int32_t Read(int32_t chan, KPADStatus* samples, int32_t max) = 0;
    // The channel's device information; false when no remote is connected there.
    virtual bool GetInfo(int32_t chan, WPADInfo* info) = 0;
    // The rumble motor of the channel changed.
    virtual void SetMotor(int32_t chan, bool on) {}
    // The program disconnected the channel's remote.
    virtual void Disconnect(int32_t chan) {}
};

// Installs the device (not owned; null removes it) and forgets the per-channel history of the library (previous
// samples, pending information requests, motor states).
void WPADHost_SetDevice(tWPADHostDevice* device);
tWPADHostDevice* WPADHost_GetDevice();

// A remote's speaker. Called with the library's speaker lock held, from whichever thread sends.
class tWPADHostSpeaker
{
  public:
    virtual ~tWPADHostSpeaker() = default;
    // The speaker was told to play: a new stream starts (the encoder starts afresh with its next packet).
    virtual void Start() {}
    // One packet of the stream (WENC.h).
    virtual void Receive(const uint8_t* data, uint16_t length) = 0;
    // The speaker was switched off, or its remote went away.
    virtual void Stop() {}
};

// Installs the channel's speaker (not owned; null removes it). Any thread.
void WPADHost_SetSpeaker(int32_t chan, tWPADHostSpeaker* speaker);
// The channel's speaker state, for tests: switched on, and playing.
bool WPADHost_IsSpeakerOn(int32_t chan);
bool WPADHost_IsSpeakerPlaying(int32_t chan);
// KPADRead's view of a connection change, passed to the speakers (which are used from other threads).
void WPADHost_SpeakerConnection(int32_t chan, bool connected);
