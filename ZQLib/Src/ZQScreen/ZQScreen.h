// The screen: the size rendering goes to, the clear colour and flags, the frame cycle that closes every frame
// (ZQScreen_Ready), the frame counter, the display gamma, and the video output's aspect and 2D projection squash.
//
// The main loop draws a frame and then calls ZQScreen_Ready once; everything here runs on the graphics (main)
// thread. ZQScreen_Initialise sets the video up once at start-up (WII/WIIScreen.h holds the platform half).
#pragma once

#include "ZQ2D/ZQ2DTypes.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

class tZQBitmap;

// ClearFlags bits: what the copy at the end of a frame clears in the embedded frame buffer.
constexpr uint32_t ZQSCREEN_CLEAR_COLOUR = 1;
constexpr uint32_t ZQSCREEN_CLEAR_ALPHA = 2;
constexpr uint32_t ZQSCREEN_CLEAR_DEPTH = 4;

// The frame counter: presented frames, from 0.
class tZQScreen
{
  public:
    static int32_t GetFrameCount() { return m_FrameCount; }
    static void IncFrameCount() { ++m_FrameCount; }

  private:
    static int32_t m_FrameCount;
};

// The screen state. Width is 640 and Height and FrameHeight the embedded frame buffer's height, or the size of
// the bitmap being rendered into; Width is 0 until video is set up.
struct tMSScreen
{
    int32_t Width;
    int32_t Height;
    int32_t FrameHeight;
    uint32_t ClearFlags; // ZQSCREEN_CLEAR_ bits; 15 after set-up
    uint32_t Colour;     // the clear colour, 0xRRGGBBAA
    bool bDrawingDone;   // from the end of drawing to the end of the frame-swap callbacks

    static void IncFrameCount() { tZQScreen::IncFrameCount(); }
};

extern tMSScreen __ZQScreen;
extern tMSScreen* const g_ZQScreen;

// ---- The frame cycle -------------------------------------------------------------------------------------------
// Sets the video up: render mode, display and command buffers, graphics and video output, the first frame's
// preparation. The flag is not used.
void ZQScreen_Initialise(bool);
// Ends the frame: finishes loaded assets, runs the reset check, shows the frame at the next retrace, prepares the
// next frame, counts it and calls the frame-swap callbacks.
void ZQScreen_Ready();
// The selected bits of ClearFlags take the values of Flags; when colour clearing is selected and switched on,
// Colour becomes the clear colour. Returns true.
bool ZQScreen_Clear(uint32_t Colour, uint32_t Flags, uint32_t Selection);
uint32_t ZQScreen_GetClearFlags();
uint32_t ZQScreen_GetColour();
void ZQScreen_SetColour(uint32_t Colour);
// Waits until the graphics processor has drawn everything sent.
void ZQScreen_WaitFinishedDrawing();
void ZQScreen_RecordPrimitivesEnd();
// Display gamma, clamped to 0.1 .. 3.0 (a gamma of 0 or less is misuse). With Immediate the change shows from the
// next retrace, which is waited for.
void ZQScreen_SetGamma(float Gamma, bool Immediate);
float ZQScreen_GetGamma();
// Stores 255 x FadeLevel; nothing in the frame reads it.
void ZQScreen_SetFade(float FadeLevel);
int32_t ZQScreen_GetFrameCount();

// ---- Render buffers and captures -------------------------------------------------------------------------------
// Drawing into a bitmap during a frame, on the graphics thread only: ZQScreen_SetRenderBuffer(bitmap), drawing,
// ZQScreen_RenderBufferReady(), ZQScreen_SetRenderBuffer(null); the bitmap is then an ordinary texture. The bitmap
// must be uncompressed and no larger than the embedded frame buffer; the other three arguments are not used here.
void ZQScreen_SetRenderBuffer(tZQBitmap* pRenderBuffer, bool = false, tZQBitmap* = nullptr, unsigned long = 0);
// Copies what was drawn into the render buffer (its own format; 4- and 8-bit intensity bitmaps take the red
// channel) and clears the embedded buffer. Without a render buffer it ends the frame like ZQScreen_Ready.
void ZQScreen_RenderBufferReady();
// Null: there is no screen-sized render buffer on this platform.
tZQBitmap* ZQScreen_GetScreenSizeRenderBuffer();
// (Re)creates the three 320 x 240 8-bit intensity light buffers "//Corvane/LightBuffer0" .. 2 used by shadows, and
// the texture set-ups that draw them and the motion blur. Start-up runs it once.
void ZQScreen_CreateLightBuffers();
// The full-screen 32-bit post-process target "//Corvane/framebuffer", created on the first call.
tZQBitmap* ZQScreen_GetPostProcessRT();
// Draws the previous frame's half-size copy ("//Corvane/LastFrame", made on first use) over the screen, blended
// by BlurAlpha.
void MSScreen_RenderBlur(unsigned char BlurAlpha);
// Copies the embedded frame buffer into the bitmap: its own size from the top-left corner, or with Mip a
// box-filtered half-size copy of twice its size; with Depth the 16-bit depth instead of colour; with Clear the
// embedded buffer is cleared afterwards. A null bitmap is reported and nothing is copied.
void MSScreen_CaptureFrameBuffer(tZQBitmap* pBitmap, bool Mip, bool Clear, bool Depth);

// ---- Video mode descriptions --------------------------------------------------------------------------------------
// A video mode as the registry describes it. The video set-up follows the television format and the console
// settings instead; nothing in the program reads these.
struct tZQScreenMode
{
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_Freq;        // 50 or 60
    int32_t m_AaLevel;     // anti-aliasing
    int32_t m_ZBuffer;     // depth bits, 16 or 24
    int32_t m_DispDepth;   // display depth, 16
    int32_t m_RenderDepth; // 24 or 32
};
// The mode named pID (null: the one the registry key "vmode" names, "pal" by default), from the registry key of that
// name: up to 8 space-separated settings of a letter and a number, W width, H height, F frequency, A anti-aliasing,
// Z depth bits, D display depth, R render depth, over the defaults "W640 H528 F50 A0 Z24 D16 R32". A mode the
// registry lacks, or a setting that is unknown or out of range, is reported (the defaults stand for it) and gives
// false.
bool ZQScreen_GetModeDescrip(tZQScreenMode* pMode, const char* pID);

// ---- Development tools ---------------------------------------------------------------------------------------
// Called at the end of every ZQScreen_Ready in the development build (null: nothing): the asset browser's test for
// its opening buttons, which the development build installs. The browser presents its own frames from inside it.
void ZQScreen_SetAssetBrowserFn(void (*fn)());

// ---- Snapshots -------------------------------------------------------------------------------------------------
// Requests a snapshot: at the end of this frame the frame shown is written under the output root as the first
// free "SHOT%04d.yuv": "NGC\0", "YUV\0", the width and the height (big-endian 32-bit words), then the display
// buffer's pixels (YUV 4:2:2, two bytes each), row after row.
void ZQScreen_SnapShot();
// Writes the snapshot now (the frame cycle calls it); a file that cannot be created is reported and skipped.
void ZQScreen_DoSnapShot();

// ---- Aspect and squash -----------------------------------------------------------------------------------------
// True while the HOME button menu is on screen.
bool MSScreenHomeMenu_IsActive();
// True when the video output is 16:9 (the console's aspect setting, read at start-up).
bool MSScreen_IsWideScreen();
// The 16:9 squash of the 2D projection: on at start.
void MSScreen_EnableWideScreenSquash(bool Enable);
bool MSScreen_GetWideScreenSquashEnabled();

// The visible frame buffer in the 640 by 480 virtual screen, which is centred on it: with offX = (640 - Width) / 2
// and offY = (480 - Height) / 2 (integer division), TopLeft (offX, offY) and BotRight (640 - offX, 480 - offY).
void ZQ2D_GetScreenRect(tZQ2DBox* pBox);
// Forgets the projection last sent, so that the next 2D or 3D set-up sends it again.
void MSScreen_SetDirty();

// ---- Host only -------------------------------------------------------------------------------------------------
// Counts one presented frame without presenting one (tests).
void MSScreenHost_CountFrame();
// Sets whether the HOME button menu counts as on screen (tests of what it holds back).
void MSScreenHost_SetHomeMenuActive(bool active);
// Sets the aspect and the squash switch (tests; start-up reads the aspect from the console settings).
void MSScreenHost_SetWideScreen(bool wideScreen, bool squashEnabled);
// Called with the name of each step of ZQScreen_Ready as it starts (null: none).
using tZQScreenReadyObserver = void (*)(const char* step);
void ZQScreenHost_SetReadyObserver(tZQScreenReadyObserver observer);
// How many times MSScreen_SetDirty has been called.
long MSScreenHost_GetSetDirtyCount();
