// Host implementation of the Wii Remote management calls the engine makes: the allocator hooks, auto sleep, device
// information, the rumble motor, disconnection and the speaker. The remotes themselves are the host input device
// installed through WPADHost.h, their speakers the host speakers installed there.
#pragma once

#include <cstdint>

constexpr int32_t WPAD_CHANNELS = 4;

// Results.
enum : int32_t
{
    WPAD_RESULT_OK = 0,
    WPAD_RESULT_NO_REMOTE = -1,
    WPAD_RESULT_REFUSED = -2, // the speaker cannot do that now (play while it is off, an unknown command)
    WPAD_RESULT_BAD_CHANNEL = -4,
};

// Motor commands.
enum : uint32_t
{
    WPAD_MOTOR_OFF = 0,
    WPAD_MOTOR_ON = 1,
};

// Speaker commands.
enum : uint32_t
{
    WPAD_SPEAKER_OFF = 0,
    WPAD_SPEAKER_ON = 1,   // powered, silent
    WPAD_SPEAKER_PLAY = 4, // takes a stream from now on (a new stream: the decoder starts afresh)
};

// Bytes of one speaker packet: 40 samples at 4 bits.
constexpr uint16_t WPAD_SPEAKER_PACKET_BYTES = 20;

// Device information of a remote.
struct WPADInfo
{
    int32_t lowBat;  // non-zero: the batteries are low
    uint8_t battery; // level 0 (empty) to 4 (full)
};

using WPADAlloc = void* (*)(uint32_t size);
using WPADFree = int32_t (*)(void* block);
using WPADInfoCallback = void (*)(int32_t chan, int32_t result);
using WPADCallback = void (*)(int32_t chan, int32_t result);

// The hooks through which the library claims memory; the host library keeps its state statically and only records
// them.
void WPADRegisterAllocator(WPADAlloc alloc, WPADFree free);
// Minutes without input before an idle remote is switched off; recorded, remotes are never switched off here.
void WPADSetAutoSleepTime(uint8_t minutes);
// Starts the channel's count towards its auto sleep again, as input from the remote does: a program whose players
// hold their remotes still (singing into a microphone) keeps them awake this way.
void WPADResetAutoSleepTimeCount(int32_t chan);
// Starts a request for the channel's device information. The answer is written into info and the callback called
// (with WPAD_RESULT_OK, or WPAD_RESULT_NO_REMOTE when no remote is there, info then untouched) at the next KPADRead
// of the channel, as the console completes it later. Returns WPAD_RESULT_OK, or WPAD_RESULT_BAD_CHANNEL for a bad
// channel.
int32_t WPADGetInfoAsync(int32_t chan, WPADInfo* info, WPADInfoCallback callback);
// Starts (WPAD_MOTOR_ON) or stops (WPAD_MOTOR_OFF) the channel's rumble motor.
void WPADControlMotor(int32_t chan, uint32_t command);
// Disconnects the channel's remote: it delivers nothing until it is connected again (see the device in use).
void WPADDisconnect(int32_t chan);

// Carries out a speaker command for the channel's remote and calls the callback (when given) with the result before
// returning: WPAD_RESULT_OK, WPAD_RESULT_NO_REMOTE when no remote is connected there, WPAD_RESULT_REFUSED for play
// while the speaker is off or an unknown command. Returns the same result, or WPAD_RESULT_BAD_CHANNEL (without
// calling back) for a bad channel. A remote that disconnects has its speaker switched off. Any thread.
int32_t WPADControlSpeaker(int32_t chan, uint32_t command, WPADCallback callback);
// True while the channel's speaker plays (connected, switched on, told to play). Any thread.
bool WPADCanSendStreamData(int32_t chan);
// Sends a packet of encoded samples (Platform/WENC) to the channel's playing speaker: WPAD_RESULT_OK, or
// WPAD_RESULT_NO_REMOTE when it is not playing (nothing is sent). Any thread.
int32_t WPADSendStreamData(int32_t chan, const void* data, uint16_t length);

// Host queries for tests and tools.
bool WPADHost_IsMotorOn(int32_t chan);
uint32_t WPADHost_GetAutoSleepTime();
// The channel's count towards its auto sleep: reads of its connected remote since a button was held or the count
// was reset (0 for a bad channel).
uint32_t WPADHost_GetAutoSleepCount(int32_t chan);
bool WPADHost_HasAllocator();
