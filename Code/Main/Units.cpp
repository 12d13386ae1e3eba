/*
 * Keeps the frame rate, the frame time and its inverse in step, and hands out the frame time
 * capped at 100 ms.
 */
#include "Code/Main/Units.h"

#include "ZQAnim/ZQAnim.h"

int32_t g_LastFrameTimeMS = 17;
float g_FramesPerSecond = 1.0f;
float g_fFrameTime = 1000.0f / 60.0f;
float g_fInvFrameTime = 1.0f / 60.0f;

void Units_SetFPS(float fps)
{
    g_FramesPerSecond = fps;
    g_fFrameTime = 1000.0f / fps;
    g_fInvFrameTime = 1.0f / fps;
    g_ZQAnimFPS = 30.0f;
}

float FrameDelta()
{
    const float seconds = 0.001f * g_fFrameTime;
    return seconds > 0.1f ? 0.1f : seconds;
}

unsigned long FrameDeltaMilli()
{
    // The cast drops the fraction: 16.67 ms gives 16.
    const unsigned long ms = static_cast<unsigned long>(g_fFrameTime);
    return ms > 100 ? 100 : ms;
}
