// The console's video output calls on the host. The display buffers are the targets of GXCopyDisp: the frame
// shown is the one copied into the buffer named by VISetNextFrameBuffer, from the retrace after VIFlush. At each
// retrace the frame goes to the graphics device (a window, or nowhere when headless, and to PNG files when asked).
// Retraces come at the video mode's rate (60 or 50 a second) of the host's steady clock.
#pragma once

#include "Platform/GX/GX.h"

#include <chrono>
#include <cstdint>

constexpr uint32_t VI_NTSC = 0;
constexpr uint32_t VI_PAL = 1;
constexpr uint32_t VI_MPAL = 2;
constexpr uint32_t VI_DEBUG = 3;
constexpr uint32_t VI_DEBUG_PAL = 4;
constexpr uint32_t VI_EURGB60 = 5;

constexpr uint32_t VI_TVMODE_INT = 0; // the low two bits of a render mode's viTVmode: interlaced
constexpr uint32_t VI_TVMODE_DS = 1;  // non-interlaced (double strike)
constexpr uint32_t VI_TVMODE_PROG = 2;

constexpr uint32_t VI_FIELD_ABOVE = 1;
constexpr uint32_t VI_FIELD_BELOW = 0;

typedef void (*VIRetraceCallback)(uint32_t retraceCount);

void VIInit();
void VIConfigure(const GXRenderModeObj* mode);
// The settings made since the last flush take effect at the next retrace.
void VIFlush();
void VISetBlack(bool black);
void VISetNextFrameBuffer(void* frameBuffer);
void VIWaitForRetrace();
VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback callback);
VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback callback);
uint32_t VIGetRetraceCount();
uint32_t VIGetNextField();
uint32_t VIGetTvFormat();
// 1 when a digital (component) cable is connected.
uint32_t VIGetDTVStatus();
// The buffer being shown. Its memory is filled with the shown picture in the display buffer's format (YUV 4:2:2,
// two bytes a pixel, Y0 U Y1 V) when asked for, so the caller can read it.
void* VIGetCurrentFrameBuffer();
// Gamma in tenths (10 is 1.0), clamped to 1 .. 30.
void VISetGamma(int32_t gammaTenths);
int32_t VIGetGamma();

// Fills a display buffer's memory with the picture last copied into it, as VIGetCurrentFrameBuffer does for the one
// shown (nothing for a buffer nothing was copied into).
void VIHost_FillFrameBuffer(void* frameBuffer);

// Host settings: the television format and cable the console reports (default EURGB60, no digital cable), and
// whether retraces wait for the clock (default) or come at once (tests, benchmarks).
void VIHost_SetTvFormat(uint32_t format, uint32_t dtvStatus);
void VIHost_SetPaced(bool paced);
bool VIHost_GetPaced();
// The paced retraces: a grid of periods from the first wait. A frame ready before its retrace is shown at it; one
// ready after it is shown at once, the grid keeping its phase, so that the next frame still has until its own; one
// more than four periods behind is shown at once too and the grid starts again from it (later frames do not rush to
// catch up with a long stall).
struct tVIHostRetraceGrid
{
    std::chrono::steady_clock::time_point Next{};
    bool bStarted = false;
    // The moment a frame ready at `now` is shown; the grid moves on to the retrace after it.
    std::chrono::steady_clock::time_point Show(std::chrono::steady_clock::time_point now,
                                               std::chrono::nanoseconds period);
};
// Whether a frame waits for the work of other threads that it needs (the loading manager's loads, the storage's
// requests, a movie's decoding stopping) rather than going on while that work runs in real time (default). Headless
// and unpaced runs wait, so that what a run shows at each frame does not depend on how busy the machine is.
void VIHost_SetWaitForWorkers(bool wait);
bool VIHost_GetWaitForWorkers();
// Whether the program's clock is its frames, each retrace a frame of the video mode's rate whatever the wall clock
// says: always when retraces come at once, and in any run set so (headless runs, which still wait for the clock
// when they can keep up with it). The engine's time, the movies and the sound then follow the frames, so a run
// shows and plays the same at each frame however busy the machine is.
void VIHost_SetFrameClock(bool frames);
bool VIHost_GetFrameClock();
// Run at each retrace after the frame is shown, with the video mode's retraces a second (null: none): the host's
// sound follows the frames through it.
using VIHostRetraceFn = void (*)(uint32_t retracesPerSecond);
void VIHost_SetRetraceHook(VIHostRetraceFn hook);
