// Host side of the voice library (AX.h): how frames are driven, and the levels the mixer and articulation libraries
// give the voices.
#pragma once

#include "Platform/AX/AX.h"

#include <cstdint>

// ---- Frames -----------------------------------------------------------------------------------------------------
// Stepped mode (set before AXInitSpecifyMem): no mixer thread; frames are made only by AXHost_StepFrames, on the
// caller's thread, so a test runs the mixer by its own clock and gets the same samples every time.
void AXHost_SetStepped(bool stepped);
bool AXHost_IsStepped();
// Stepped mode: makes `frames` frames, each mixed, its frame callback run and handed to the output device.
void AXHost_StepFrames(uint32_t frames);
// Frames made since AXInitSpecifyMem.
uint64_t AXHost_GetFrameCount();
// Run by the mixer after each frame's callback, outside the interrupt lock, before the frame goes to the output (null:
// none). A library whose callback wakes a thread to refill its voices waits here, where it wants to, until that
// thread has done so: the next frame then never plays what the thread had no time to replace.
using AXHostAfterFrameFn = void (*)();
void AXHost_SetAfterFrame(AXHostAfterFrameFn fn);
// Sound that follows the pictures (headless runs, whose clock is their frames): the mixer thread makes a frame only
// as the retraces allow, 1/60 s (or 1/50 s) of sound each, and each retrace waits until the mixer has made its sound
// (for a second at most: a mixer stuck behind a lock is then no longer waited for until it has caught up). So a
// run's sound is the same at each frame however busy the machine is, and keeps no time of its own. Off (default):
// the mixer thread makes frames by the wall clock, or as fast as a device that paces itself takes them.
void AXHost_SetFollowRetraces(bool follow);
// A retrace of a video mode with `retracesPerSecond` a second: lets the mixer make its sound and waits for it.
void AXHost_Retrace(uint32_t retracesPerSecond);
// Stops making frames (the mixer thread ends; call it without the interrupt lock), frees every voice, forgets the
// frame callback, the mode and the remote speakers' mixes. AXInitSpecifyMem may then start afresh.
void AXHost_Quit();

// ---- Levels -----------------------------------------------------------------------------------------------------
// The gains a voice is mixed with, Q15 (32768 = 0 dB, at most 65535): the main output's left and right, and each
// Wii Remote speaker's mix (used while the voice's rmtOn is set). All 0 after the voice is acquired.
struct AXHostVoiceGains
{
    int32_t main[2];
    int32_t remote[AX_MAX_REMOTES];
};

void AXHost_SetVoiceGains(AXVPB* voice, const AXHostVoiceGains& gains);
AXHostVoiceGains AXHost_GetVoiceGains(const AXVPB* voice);

// Changes every time the voice is acquired or freed, so a library that set a voice up can tell whether it still
// belongs to the same holder (0 for a pointer that is not a voice).
uint32_t AXHost_GetVoiceGeneration(const AXVPB* voice);
// True when the pointer is one of the library's voices.
bool AXHost_IsVoice(const AXVPB* voice);
// Voice `index` (0 to AX_MAX_VOICES - 1), null beyond.
AXVPB* AXHost_GetVoice(uint32_t index);
