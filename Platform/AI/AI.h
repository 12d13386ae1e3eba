// Host implementation of the console's audio interface: the output that the mixer's frames are played through.
// The device behind it is the host's choice (AIHost.h): a WAV file, the SDL2 audio device, or none (the frames are
// dropped).
#pragma once

#include <cstdint>

// The rate of the mixed output in samples per second.
constexpr uint32_t AI_SAMPLE_RATE = 32000;

// Opens the installed output device for 16-bit stereo at AI_SAMPLE_RATE. The argument (a stack for the console's
// audio interrupt) is not used. Safe to call more than once: later calls do nothing. A device that cannot be opened
// is reported on stderr and dropped; the program runs on without sound output.
void AIInit(void* stack);
bool AICheckInit();
