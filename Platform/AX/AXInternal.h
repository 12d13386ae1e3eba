// State shared by the voice library's files. Everything here is guarded by the interrupt lock
// (OSDisableInterrupts), which the mixer holds for a whole frame.
#pragma once

#include "Platform/AX/AXHost.h"

#include <cstdint>

namespace AXInternal
{
struct tVoiceHost
{
    uint32_t Generation;
    uint64_t AcquiredAt; // order of acquisition, for choosing among voices of equal priority
    AXHostVoiceGains Gains;
    bool Stealing;           // the voice is being handed to a new holder: the old one's free is ignored
    bool BadAddressReported; // a stop for an address outside audio memory was reported
};

extern AXVPB s_Voices[AX_MAX_VOICES];
extern tVoiceHost s_Host[AX_MAX_VOICES];
extern uint32_t s_VoiceCount; // voices made ready by AXInitSpecifyMem

// Remote speakers' mixes: one ring per remote written in step, with one read position.
constexpr uint32_t kRmtRing = 1024;
extern int16_t s_RmtRing[AX_MAX_REMOTES][kRmtRing];
extern uint64_t s_RmtWritten;
extern uint64_t s_RmtRead;

// Mixes one frame of every running voice into `stereo` (AX_FRAME_SAMPLES interleaved pairs) and appends
// AX_RMT_FRAME_SAMPLES to each remote's ring.
void MixFrame(int16_t* stereo);

inline int16_t Clamp16(int64_t value)
{
    return static_cast<int16_t>(value > 32767 ? 32767 : (value < -32768 ? -32768 : value));
}

inline uint32_t Join(uint16_t hi, uint16_t lo)
{
    return (static_cast<uint32_t>(hi) << 16) | lo;
}
} // namespace AXInternal
