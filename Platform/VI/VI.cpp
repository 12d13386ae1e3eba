/*
 * Plays the part of the video hardware: settings are staged, latched and then shown at a retrace.
 * VISetNextFrameBuffer and VISetBlack only stage a value, VIFlush copies both to the flushed pair,
 * and VIWaitForRetrace makes that pair current, presents it and runs the callbacks. Mode and gamma
 * changes do not pass through the flush. VIInit resets what s_VI holds, callbacks and retrace
 * count included, while the host settings kept outside it survive.
 */
#include "Platform/VI/VI.h"

#include "Platform/GX/GXHostDevice.h"
#include "Platform/GX/GXRenderer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

struct VideoState
{
    GXRenderModeObj mode = GXEurgb60Hz480IntDf;
    void* next = nullptr;
    void* flushedNext = nullptr;
    void* current = nullptr;
    bool black = true;
    bool flushedBlack = true;
    bool shownBlack = true;
    int32_t gamma = 10;
    uint32_t retraces = 0;
    VIRetraceCallback pre = nullptr;
    VIRetraceCallback post = nullptr;
    tVIHostRetraceGrid grid;
};
VideoState s_VI;
uint32_t s_TvFormat = VI_EURGB60;
uint32_t s_Dtv = 0;
bool s_Paced = true;
bool s_WaitForWorkers = false;
bool s_FrameClock = false;
VIHostRetraceFn s_RetraceHook = nullptr;

// The television format sits above the low two bits of viTVmode: interlaced PAL is 1 << 2 = 4, and
// 4 >> 2 gives 1 again.
bool Is50Hz()
{
    return (s_VI.mode.viTVmode >> 2) == VI_PAL;
}

// Adding 0.5 after the clamp rounds to nearest; the largest sum, 255.5, still truncates to 255.
uint8_t ClampByte(float v)
{
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}
} // namespace

void VIInit()
{
    s_VI = VideoState();
}

void VIConfigure(const GXRenderModeObj* mode)
{
    if (mode)
        s_VI.mode = *mode;
}

void VIFlush()
{
    s_VI.flushedNext = s_VI.next;
    s_VI.flushedBlack = s_VI.black;
}

void VISetBlack(bool black)
{
    s_VI.black = black;
}

void VISetNextFrameBuffer(void* frameBuffer)
{
    s_VI.next = frameBuffer;
}

void VIWaitForRetrace()
{
    // 16683333 ns is the period of 59.94 Hz video. Unpaced runs skip the wait and leave the grid
    // untouched.
    if (s_Paced)
        std::this_thread::sleep_until(
            s_VI.grid.Show(Clock::now(), std::chrono::nanoseconds(Is50Hz() ? 20000000 : 16683333)));
    // The pre callback runs before the flushed pair is taken, so a VIFlush made in it still counts
    // for this retrace. It is given the number the post callback gets after the increment.
    if (s_VI.pre)
        s_VI.pre(s_VI.retraces + 1);
    s_VI.current = s_VI.flushedNext;
    s_VI.shownBlack = s_VI.flushedBlack;
    ++s_VI.retraces;
    if (tGXHostDevice* device = GXHost_GetDevice())
    {
        // While black, without a buffer or before the renderer is ready, texture 0 is presented,
        // so the device still gets its call.
        int w = 0, h = 0;
        const unsigned texture = (!s_VI.shownBlack && s_VI.current && GXRenderer::IsReady())
                                     ? GXRenderer::XfbTexture(s_VI.current, &w, &h)
                                     : 0;
        device->Present(texture, w, h, static_cast<float>(s_VI.gamma) / 10.0f);
    }
    if (s_RetraceHook)
        s_RetraceHook(Is50Hz() ? 50 : 60);
    if (s_VI.post)
        s_VI.post(s_VI.retraces);
}

// With a period of 16.7 ms and Next at 100 ms, a frame ready at 90 is shown at 100 and one ready
// at 105 at 105; either way Next becomes 116.7. One ready at 180 is past 166.8, so Next restarts
// at 180 and moves on to 196.7.
Clock::time_point tVIHostRetraceGrid::Show(Clock::time_point now, std::chrono::nanoseconds period)
{
    if (!bStarted)
    {
        Next = now + period;
        bStarted = true;
    }
    else if (now > Next + period * 4)
        Next = now; // shown at once: waiting a period more would make the frame later still
    const Clock::time_point shown = std::max(now, Next);
    Next += period;
    return shown;
}

VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback callback)
{
    VIRetraceCallback old = s_VI.pre;
    s_VI.pre = callback;
    return old;
}

VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback callback)
{
    VIRetraceCallback old = s_VI.post;
    s_VI.post = callback;
    return old;
}

uint32_t VIGetRetraceCount()
{
    return s_VI.retraces;
}

uint32_t VIGetNextField()
{
    if ((s_VI.mode.viTVmode & 3) != VI_TVMODE_INT)
        return VI_FIELD_ABOVE;
    return (s_VI.retraces & 1) ? VI_FIELD_BELOW : VI_FIELD_ABOVE;
}

uint32_t VIGetTvFormat()
{
    return s_TvFormat;
}

uint32_t VIGetDTVStatus()
{
    return s_Dtv;
}

void* VIGetCurrentFrameBuffer()
{
    void* shown = s_VI.current;
    VIHost_FillFrameBuffer(shown);
    return shown;
}

// The picture is written at the size the renderer reports, up to w * h * 2 bytes, so the buffer
// needs that much room.
void VIHost_FillFrameBuffer(void* frameBuffer)
{
    void* shown = frameBuffer;
    int w = 0, h = 0;
    const unsigned texture = (shown && GXRenderer::IsReady()) ? GXRenderer::XfbTexture(shown, &w, &h) : 0;
    std::vector<uint8_t> rgba;
    if (texture && GXRenderer::ReadTexture(texture, w, h, &rgba))
    {
        // Two pixels share one U and one V: Y0 U Y1 V.
        auto* out = static_cast<uint8_t*>(shown);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x + 1 < w; x += 2)
            {
                const uint8_t* p0 = &rgba[(static_cast<size_t>(y) * w + x) * 4];
                const uint8_t* p1 = p0 + 4;
                auto luma = [](const uint8_t* p) { return 16.0f + 0.257f * p[0] + 0.504f * p[1] + 0.098f * p[2]; };
                // Chroma comes from the average of the pair, while each pixel keeps its own luma.
                // A white pair gives luma 16 + 0.859 * 255 = 235 and both chroma values 128.
                const float r = (p0[0] + p1[0]) * 0.5f, g = (p0[1] + p1[1]) * 0.5f, b = (p0[2] + p1[2]) * 0.5f;
                uint8_t* o = out + (static_cast<size_t>(y) * w + x) * 2;
                o[0] = ClampByte(luma(p0));
                o[1] = ClampByte(128.0f - 0.148f * r - 0.291f * g + 0.439f * b);
                o[2] = ClampByte(luma(p1));
                o[3] = ClampByte(128.0f + 0.439f * r - 0.368f * g - 0.071f * b);
            }
    }
}

void VISetGamma(int32_t gammaTenths)
{
    s_VI.gamma = std::clamp<int32_t>(gammaTenths, 1, 30);
}

int32_t VIGetGamma()
{
    return s_VI.gamma;
}

void VIHost_SetTvFormat(uint32_t format, uint32_t dtvStatus)
{
    s_TvFormat = format;
    s_Dtv = dtvStatus;
}

bool VIHost_GetPaced()
{
    return s_Paced;
}

void VIHost_SetPaced(bool paced)
{
    s_Paced = paced;
}

bool VIHost_GetWaitForWorkers()
{
    return s_WaitForWorkers;
}

void VIHost_SetWaitForWorkers(bool wait)
{
    s_WaitForWorkers = wait;
}

void VIHost_SetFrameClock(bool frames)
{
    s_FrameClock = frames;
}

bool VIHost_GetFrameClock()
{
    return s_FrameClock || !s_Paced;
}

void VIHost_SetRetraceHook(VIHostRetraceFn hook)
{
    s_RetraceHook = hook;
}
