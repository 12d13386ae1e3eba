// The frame-time units the whole game reads: the last frame's duration, measured once a frame by the main loop and
// never taken as longer than 100 ms, so that one long stall (disc access, the HOME menu) cannot move anything a
// whole second at once.
#pragma once

#include <cstdint>

extern int32_t g_LastFrameTimeMS; // 1 to 100; 17 before the first frame
extern float g_FramesPerSecond;   // 1 until the first Units_SetFPS
extern float g_fFrameTime;        // ms per frame
extern float g_fInvFrameTime;     // seconds per frame

// Sets the units for a frame rate, and the animation system's rate to 30.
void Units_SetFPS(float fps);
// The frame time in seconds, at most 0.1.
float FrameDelta();
// The frame time in whole ms, at most 100.
unsigned long FrameDeltaMilli();
