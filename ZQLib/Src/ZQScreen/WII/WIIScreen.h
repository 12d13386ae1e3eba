// The platform half of the screen: the video mode chosen from the television format and the console settings,
// the two display buffers and the graphics command buffer, the graphics and video set-up, the per-frame steps the
// frame cycle calls (prepare, copy, swap at retrace), the 2D projection with the 16:9 squash, the cached cull
// mode, the engine's motion-blur state, the fade to black before a reset and the disc-error screen.
#pragma once

#include "Platform/GX/GX.h"
#include "ZQScreen/ZQScreen.h"

#include <cstdint>

class tWIIBitmap;

struct tBlur
{
    float Blur;
    float Target;
    float Speed;
    float ReturnTo;
    float Duration;
};

struct tWIIScreen
{
    GXRenderModeObj* pRenderMode; // the private copy of the mode in use
    bool FirstFrame;              // the video output is still black
    tWIIBitmap* pRenderBuffer;    // the bitmap rendering goes to; null for the screen
    void* pXFB1;
    void* pXFB2;
    void* pCurrentXFB; // the display buffer the next frame is copied into
    // A function run at each retrace, after which the frame drawn so far is copied and shown at once: the retrace
    // callback takes pChangeToVSyncFunc into pCurrentVSyncFunc at each retrace. Nothing in the program sets one.
    void (*pCurrentVSyncFunc)();
    void (*pChangeToVSyncFunc)();
    tBlur Blur;
};

extern tWIIScreen g_WIIScreen;

// Projection modes last sent.
constexpr int32_t MSSCREEN_PROJECTION_NONE = 0;
constexpr int32_t MSSCREEN_PROJECTION_2D = 1;
constexpr int32_t MSSCREEN_PROJECTION_3D = 2;

void MSScreen_Initialise();
// Chooses the mode: null by the television format and the console settings, else a copy of the given mode; then
// the wide-screen placement; configures the video output. Stops the program on an unknown television format.
void MSScreen_InitRenderMode(GXRenderModeObj* mode);
void MSScreen_InitGX();
void MSScreen_InitVI();
// 60 or 50.
int32_t MSScreen_GetRenderModeFPS();
void MSScreen_SetViewportOrigin(float XOrigin, float YOrigin);
void MSScreen_RenderBufferChanged();
void MSScreen_PreRender();
void MSScreen_PostRender();
void MSScreen_StartFrameCopy(bool bStartCopy, bool bClear);
void MSScreen_SwapBuffers(bool bWaitVSync);
// The 2D projection over the embedded buffer (or the render buffer); with WideScreenSquash on a 16:9 display,
// while the squash switch is on, the picture is narrowed to three quarters and centred.
void MSScreen_Set2D(bool WideScreenSquash, bool DisableFog);
// The current camera's projection, sent unless the 3D projection is already in place; fog follows the camera.
void MSScreen_Set3D();
int32_t MSScreen_GetProjectionMode();
// The cull mode, sent only when it differs from the last one sent.
void MSScreen_SetCullMode(GXCullMode CullMode);
// The blur amount of this frame, 0 .. 255.
int32_t MSScreen_UpdateBlur();
// One step of the fade to black before a reset; true when the screen is black.
bool MSScreen_ResetFade(bool bResetThisFrame);
// The disc-error texts in the console's language, given by the game at start-up and kept (not copied): entry 0 no
// disc, 1 wrong disc, 2 retry, 3 fatal error.
void MSScreen_SetDiskErrorMessages(const char** ppMessages);
// Clears the screen to black and draws the message for the drive status in the middle of it.
void MSScreen_DisplayDriveStatusErrorMessage(long iDriveStatus);
// The text the disc-error screen shows for a drive status (8-bit characters); a status without a message of its
// own reports it and takes the no-disc text, and a missing text (or no table at all) gives a stand-in.
const char* MSScreen_GetDriveStatusErrorMessage(long iDriveStatus);
// The short frame shown while the disc-error screen is up.
void MSScreen_Ready();
// The release build counts the frames of each window of 1000 ms (MSScreenHost_GetFrameRate gives the last full
// window's count); the development build's does nothing.
void MSScreen_CalculateFrameRate();
// The video output's post-retrace callback: runs the retrace function when one is set, then MSScreen_VSyncSwap.
void MSScreen_VSyncCallback(uint32_t RetraceCount);
// Copies the frame (clearing the embedded buffer) and, once drawing is done, MSScreen_DrawingDone.
void MSScreen_VSyncSwap();
// Shows the copied frame from the next retrace without waiting, prepares the next frame and calls the frame-swap
// callbacks.
void MSScreen_DrawingDone();
// The screen's 2D clip zone, saved while rendering goes to a bitmap.
const tZQ2DBox* MSScreen_GetScreenClipZone();
void* MSScreen_Alloc(uint32_t Size);
void MSScreen_Free(void* pBlock);

// ---- Host only -------------------------------------------------------------------------------------------------
// The release build's frame rate: the frames of the last full window of 1000 ms (0 before one has passed, and
// always in the development build).
int32_t MSScreenHost_GetFrameRate();
// The tick counter the frame-rate count reads (null: OSGetTick); restarts the count (tests).
using tMSScreenTickClock = uint32_t (*)();
void MSScreenHost_SetFrameRateClock(tMSScreenTickClock fnClock);
// The 2D projection matrix last made, for tests.
void MSScreenHost_GetProjection2D(Mtx44 out);
// How many times a cull mode was sent to the graphics processor.
int32_t MSScreenHost_GetCullModeSends();
// Forgets the set-up so that ZQScreen_Initialise can run again (tests): frees the buffers, restarts the fade.
void MSScreenHost_Shutdown();
