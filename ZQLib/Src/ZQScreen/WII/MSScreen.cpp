/*
 * Runs the Wii's video output: it chooses the render mode, owns the two frame buffers and the GX
 * FIFO, and takes each frame from drawing to display. MSScreen_Initialise has to come first,
 * because MSScreen_InitGX and MSScreen_InitVI use the mode and buffers it sets up. A frame then
 * ends either in MSScreen_Ready, which waits for the GPU and the retrace, or in the retrace
 * callbacks, which wait for neither. The projection and cull mode last sent are remembered so that
 * repeated requests can skip GX calls, and MSScreen_SetDirty forgets the projection.
 */
#include "ZQScreen/WII/WIIScreen.h"

#include "Platform/DVD/DVD.h"
#include "Platform/OS/OS.h"
#include "Platform/OS/OSCache.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"
#include "ZODov/ZODov.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"
#include "ZQScreen/Shared/ZQScreenInternal.h"
#include "ZQSys/ZQSys.h"
#include "ZQText/ZQFontEncode.h"

#include <cstring>

tWIIScreen g_WIIScreen;

namespace
{
constexpr uint32_t kFifoSize = 0x40000;
constexpr uint32_t kAligned32 = 5u << 8; // claim flag: 32-byte alignment

GXRenderModeObj s_RenderMode;
void* s_pXfbBlock = nullptr;
void* s_pFifo = nullptr;
GXFifoObj* s_pFifoObj = nullptr;
float s_ViewportOrigin[2] = {0.0f, 0.0f};
int32_t s_ProjectionMode = MSSCREEN_PROJECTION_NONE;
// The squash that s_ProjMat2D was built with; MSScreen_Set2D compares it with the new request to
// decide whether the matrix still fits.
bool s_ProjectionSquash = false;
bool s_bProjMat2DValid = false;
Mtx44 s_ProjMat2D;
Mtx s_ViewMat2D;
bool s_ProjectionSquashEnable = true;
bool s_bWidescreen = false;
int32_t RenderModeFPS = 60;
float FPS = 60.0f;
int32_t s_CurrentCull = -1; // none sent yet: the first request is always sent
int32_t s_CullSends = 0;
int32_t iNumFrames = 0;
long s_SetDirtyCount = 0;
bool s_bInitialised = false;
tZQ2DBox OldClipZone = {{0.0f, 0.0f}, {640.0f, 480.0f}};
tWIIBitmap* s_pWhiteTexture = nullptr;
tWIIBitmap* s_pBlackTexture = nullptr;
const char** s_ppDiskErrorMessages = nullptr;
// The release build's frame-rate count.
tMSScreenTickClock s_fnFrameRateClock = nullptr;
bool s_bFrameRateStarted = false;
OSTick s_FrameRateWindowStart = 0;
int32_t s_FramesThisWindow = 0;
int32_t s_FrameRate = 0;
zqfontstyle fs;
bool fsInitialised = false;

constexpr long kDiskErrorTextBytes = 2048;
const char* const kMissingDiskErrorText = "TEXT ERROR - PREPARE TO FAIL LOTCHECK";

uint32_t XfbBytes()
{
    // The width is rounded up to a multiple of 16 and each pixel takes two bytes: 640 x 480 needs
    // 614400 bytes, and a width of 650 would count as 656.
    const uint32_t width = (static_cast<uint32_t>(s_RenderMode.fbWidth) + 15u) & ~15u;
    return width * s_RenderMode.xfbHeight * 2u;
}

// The viewport over the frame buffer, with the field's half-line jitter when the mode renders by fields.
void SetFrameBufferViewport()
{
    const float width = s_RenderMode.fbWidth;
    const float height = s_RenderMode.efbHeight;
    // The jitter depends on which field is shown next, so the viewport has to be sent again for
    // each frame; MSScreen_PreRender does that.
    if (s_RenderMode.field_rendering)
        GXSetViewportJitter(s_ViewportOrigin[0], s_ViewportOrigin[1], width, height, 0.0f, 1.0f, VIGetNextField());
    else
        GXSetViewport(s_ViewportOrigin[0], s_ViewportOrigin[1], width, height, 0.0f, 1.0f);
}

// The 8 x 8 4-bit intensity textures "White" and "Black" in "//Corvane", the caller's group kept.
void CreateWhiteAndBlack()
{
    tZQAssetGroup* pCurrent = tZQAssetPool::GetCurrentGroup();
    // If the group can't be made, both pointers stay null, which MSScreenHost_Shutdown allows for.
    if (tZQAssetPool::CreateGroup("//Corvane", true) != nullptr)
    {
        // Two texels share a byte, so 8 x 8 takes 32 bytes. That is one whole I4 tile, and as all
        // texels are equal their order does not matter.
        uint8_t texels[8 * 8 / 2];
        std::memset(texels, 0xFF, sizeof texels);
        s_pWhiteTexture = tWIIBitmap::CreateBitmap("White", 8, 8, GX_TF_I4, false, texels, nullptr);
        std::memset(texels, 0x00, sizeof texels);
        s_pBlackTexture = tWIIBitmap::CreateBitmap("Black", 8, 8, GX_TF_I4, false, texels, nullptr);
    }
    tZQAssetPool::SetGroup(pCurrent);
}

void SetDisplayCopy()
{
    // Stretches the drawn lines over the frame buffer's lines; 480 to 574 is a factor of roughly
    // 1.196. The destination uses the line count GX returns for that scale, so the copy and its
    // target agree.
    const float yScale = GXGetYScaleFactor(s_RenderMode.efbHeight, s_RenderMode.xfbHeight);
    const uint32_t lines = GXSetDispCopyYScale(yScale);
    GXSetDispCopySrc(0, 0, s_RenderMode.fbWidth, s_RenderMode.efbHeight);
    GXSetDispCopyDst(s_RenderMode.fbWidth, static_cast<uint16_t>(lines));
    GXSetCopyFilter(s_RenderMode.aa, s_RenderMode.sample_pattern, GX_TRUE, s_RenderMode.vfilter);
}

} // namespace

void MSScreen_InitRenderMode(GXRenderModeObj* mode)
{
    // A mode passed in is copied, so the caller need not keep it. Its horizontal origin and width
    // are still replaced further down to suit the aspect ratio.
    if (mode)
    {
        s_RenderMode = *mode;
    }
    else
    {
        const uint32_t format = VIGetTvFormat();
        // Progressive output needs both the user's setting and a component cable; with only one of
        // them the interlaced mode is used.
        const bool progressive = SCGetProgressiveMode() == 1 && VIGetDTVStatus() == 1;
        switch (format)
        {
        case VI_NTSC:
            s_RenderMode = progressive ? GXNtsc480Prog : GXNtsc480IntDf;
            break;
        case VI_MPAL:
            s_RenderMode = progressive ? GXMpal480Prog : GXMpal480IntDf;
            break;
        case VI_PAL:
        case VI_EURGB60:
            // A PAL console runs at 60 Hz only if the user's setting asks for it, while the
            // EURGB60 format is 60 Hz in any case.
            if (format == VI_EURGB60 || SCGetEuRgb60Mode() == 1)
            {
                s_RenderMode = progressive ? GXEurgb60Hz480Prog : GXEurgb60Hz480IntDf;
            }
            else
            {
                // 480 lines drawn, stretched over the 574 lines of the PAL picture.
                s_RenderMode = GXPal528IntDf;
                s_RenderMode.efbHeight = 480;
                s_RenderMode.xfbHeight = 574;
                s_RenderMode.viYOrigin = 0;
                s_RenderMode.viHeight = 574;
            }
            break;
        default:
            OSPanic(__FILE__, __LINE__, "MSScreen_InitRenderMode : invalid TV format\n");
        }
    }
    // The TV format sits above the two scan-mode bits of viTVmode: interlaced PAL is 4, and 4 >> 2
    // gives VI_PAL, hence 50. EURGB60 is a format of its own and so counts as 60.
    RenderModeFPS = (s_RenderMode.viTVmode >> 2) == VI_PAL ? 50 : 60;
    FPS = static_cast<float>(RenderModeFPS);
    s_bWidescreen = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9;
    // Both settings are centred in a 720-pixel line: 17 + 686 + 17 and 25 + 670 + 25.
    if (s_bWidescreen)
    {
        s_RenderMode.viXOrigin = 17;
        s_RenderMode.viWidth = 686;
    }
    else
    {
        s_RenderMode.viXOrigin = 25;
        s_RenderMode.viWidth = 670;
    }
    g_WIIScreen.pRenderMode = &s_RenderMode;
    // This only stages the mode; it takes hold at a retrace after VIFlush, as in MSScreen_InitVI.
    VIConfigure(&s_RenderMode);
}

void MSScreen_Initialise()
{
    // A second call first gives back the buffers and textures of the previous one; clearing the
    // structures before that would lose track of what was set up.
    if (s_bInitialised)
        MSScreenHost_Shutdown();
    __ZQScreen = tMSScreen{};
    g_WIIScreen = tWIIScreen{};
    MSScreen_InitRenderMode(nullptr);

    const uint32_t xfbBytes = XfbBytes();
    // One block holds both frame buffers. A line is a multiple of 16 pixels, or 32 bytes, so the
    // second buffer, starting xfbBytes in, keeps the 32-byte alignment of the first.
    s_pXfbBlock = ZQCLAIM(static_cast<int32_t>(xfbBytes * 2), tZODov::DEFAULT | kAligned32);
    // The GPU writes to memory behind the CPU cache. Dirty cache lines left over this block could
    // otherwise be written back later on top of a picture.
    DCFlushRange(s_pXfbBlock, xfbBytes * 2);
    g_WIIScreen.pXFB1 = s_pXfbBlock;
    g_WIIScreen.pXFB2 = static_cast<uint8_t*>(s_pXfbBlock) + xfbBytes;
    // Copies begin with the second buffer because MSScreen_InitVI puts the first one on display.
    g_WIIScreen.pCurrentXFB = g_WIIScreen.pXFB2;

    s_pFifo = ZQCLAIM(static_cast<int32_t>(kFifoSize), tZODov::DEFAULT | kAligned32);
    DCFlushRange(s_pFifo, kFifoSize);
    s_pFifoObj = GXInit(s_pFifo, kFifoSize);

    g_WIIScreen.FirstFrame = true;
    __ZQScreen.Colour = 0;
    __ZQScreen.ClearFlags = 15;
    g_WIIScreen.Blur = tBlur{};

    g_WIIScreen.pCurrentVSyncFunc = nullptr;
    g_WIIScreen.pChangeToVSyncFunc = nullptr;
    // Both function pointers are null by now, so the callback returns at once until
    // pChangeToVSyncFunc is set.
    VISetPostRetraceCallback(MSScreen_VSyncCallback);
    // GXInit has put the GPU back to its defaults, so the remembered modes no longer describe it.
    // Keeping them would make the next matching request skip its GX calls.
    s_ProjectionMode = MSSCREEN_PROJECTION_NONE;
    s_bProjMat2DValid = false;
    s_CurrentCull = -1;
    s_CullSends = 0;
    iNumFrames = 0;
    CreateWhiteAndBlack();
    s_bInitialised = true;
}

void MSScreen_InitGX()
{
    __ZQScreen.Width = 640;
    __ZQScreen.Height = s_RenderMode.efbHeight;
    __ZQScreen.FrameHeight = s_RenderMode.efbHeight;
    SetFrameBufferViewport();
    GXSetScissor(0, 0, s_RenderMode.fbWidth, s_RenderMode.efbHeight);
    SetDisplayCopy();
    GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
    // The copy also clears the embedded frame buffer, so drawing starts on a clean one. It relies
    // on the copy source and destination set just before.
    GXCopyDisp(g_WIIScreen.pCurrentXFB, GX_TRUE);
    GXSetDispCopyGamma(GX_GM_1_0);
}

void MSScreen_InitVI()
{
    // The picture stays black until the first MSScreen_SwapBuffers, so the unfilled frame buffer
    // is not seen.
    VISetBlack(true);
    VISetNextFrameBuffer(g_WIIScreen.pXFB1);
    VIFlush();
    VIWaitForRetrace();
    // The low bit marks a non-interlaced mode, which gets a second retrace to settle.
    if (s_RenderMode.viTVmode & 1)
        VIWaitForRetrace();
}

int32_t MSScreen_GetRenderModeFPS()
{
    return RenderModeFPS;
}

void MSScreen_SetViewportOrigin(float XOrigin, float YOrigin)
{
    // Only stored here; it takes effect when the viewport is next sent, for instance by
    // MSScreen_PreRender or MSScreen_RenderBufferChanged.
    s_ViewportOrigin[0] = XOrigin;
    s_ViewportOrigin[1] = YOrigin;
}

void MSScreen_RenderBufferChanged()
{
    // Call this after changing pRenderBuffer: a target brings its own size, and null goes back to
    // the frame buffer and its virtual width of 640.
    if (const tWIIBitmap* pTarget = g_WIIScreen.pRenderBuffer)
    {
        GXSetViewport(s_ViewportOrigin[0], s_ViewportOrigin[1], pTarget->GetWidth(), pTarget->GetHeight(), 0.0f, 1.0f);
        __ZQScreen.Width = pTarget->GetWidth();
        __ZQScreen.Height = pTarget->GetHeight();
        __ZQScreen.FrameHeight = pTarget->GetHeight();
    }
    else
    {
        SetFrameBufferViewport();
        __ZQScreen.Width = 640;
        __ZQScreen.Height = s_RenderMode.efbHeight;
        __ZQScreen.FrameHeight = s_RenderMode.efbHeight;
    }
    GXFlush();
    // The 2D matrix is built from the target's size. Without this, MSScreen_Set2D could return
    // early and draw with the extents of the previous target.
    MSScreen_SetDirty();
}

void MSScreen_PreRender()
{
    SetFrameBufferViewport();
    // The CPU may have rewritten vertices or texels in memory since the last frame; the GPU would
    // go on using its stale cached copies.
    GXInvalidateVtxCache();
    GXInvalidateTexAll();
}

void MSScreen_PostRender() {}

void MSScreen_StartFrameCopy(bool bStartCopy, bool bClear)
{
    // The colour is packed with red in the top byte and alpha in the lowest, so 0x000000FF is
    // opaque black. The depth value 0xFFFFFF is the farthest a 24-bit buffer holds.
    const uint32_t c = __ZQScreen.Colour;
    GXSetCopyClear(GXColor{static_cast<uint8_t>(c >> 24), static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                           static_cast<uint8_t>(c)},
                   0xFFFFFF);
    const uint32_t flags = __ZQScreen.ClearFlags;
    // The clear that goes with a copy obeys the write masks, so ClearFlags is applied by setting
    // them. They stay set this way afterwards, even when no copy is started.
    GXSetZMode(GX_FALSE, GX_ALWAYS, (flags & ZQSCREEN_CLEAR_DEPTH) ? GX_TRUE : GX_FALSE);
    GXSetColorUpdate((flags & ZQSCREEN_CLEAR_COLOUR) ? GX_TRUE : GX_FALSE);
    GXSetAlphaUpdate((flags & ZQSCREEN_CLEAR_ALPHA) ? GX_TRUE : GX_FALSE);
    if (bStartCopy)
        GXCopyDisp(g_WIIScreen.pCurrentXFB, bClear ? GX_TRUE : GX_FALSE);
    ZQScreenInternal_TevSetDirty();
}

void MSScreen_SwapBuffers(bool bWaitVSync)
{
    VISetNextFrameBuffer(g_WIIScreen.pCurrentXFB);
    if (g_WIIScreen.FirstFrame)
    {
        // Black is lifted in the same flush that presents the first finished frame, so both take
        // effect together.
        VISetBlack(false);
        g_WIIScreen.FirstFrame = false;
    }
    VIFlush();
    if (bWaitVSync)
        VIWaitForRetrace();
    // The next copy goes to the buffer that was not just handed to the display. This happens at
    // once, whether or not the retrace was waited for.
    g_WIIScreen.pCurrentXFB = g_WIIScreen.pCurrentXFB == g_WIIScreen.pXFB1 ? g_WIIScreen.pXFB2 : g_WIIScreen.pXFB1;
}

void MSScreen_SetDirty()
{
    ++s_SetDirtyCount;
    // Makes the next MSScreen_Set2D or MSScreen_Set3D send its projection again, for use after GX
    // state was changed elsewhere. The remembered cull mode is kept.
    s_ProjectionMode = MSSCREEN_PROJECTION_NONE;
    s_bProjMat2DValid = false;
}

int32_t MSScreen_GetProjectionMode()
{
    return s_ProjectionMode;
}

void MSScreen_Set2D(bool WideScreenSquash, bool DisableFog)
{
    const bool squash = WideScreenSquash && s_bWidescreen && s_ProjectionSquashEnable;
    if (s_ProjectionMode == MSSCREEN_PROJECTION_2D && s_ProjectionSquash == squash)
    {
        // Culling can change while the projection stays 2D, so it is still requested on this short
        // path.
        MSScreen_SetCullMode(GX_CULL_NONE);
        return;
    }
    if (!s_bProjMat2DValid || s_ProjectionSquash != squash)
    {
        const tWIIBitmap* pTarget = g_WIIScreen.pRenderBuffer;
        if (pTarget)
        {
            C_MTXOrtho(s_ProjMat2D, 0.0f, pTarget->GetHeight(), 0.0f, pTarget->GetWidth(), 0.0f, 1.0f);
        }
        else
        {
            const float width = s_RenderMode.fbWidth;
            const float height = s_RenderMode.efbHeight;
            // The squash adds a sixth of the width on each side: 640 becomes -106.7 to 746.7, a
            // span of 853.3 or 4/3 of 640. A 4:3 layout then keeps its proportions on a 16:9
            // picture. Render targets ignore the squash.
            const float left = squash ? -width / 6.0f : 0.0f;
            const float right = squash ? width * 7.0f / 6.0f : width;
            C_MTXOrtho(s_ProjMat2D, 0.0f, height, left, right, 0.0f, 1.0f);
        }
        C_MTXIdentity(s_ViewMat2D);
        s_bProjMat2DValid = true;
    }
    // Stored only now, because the test above needs the value the old matrix was built with.
    s_ProjectionSquash = squash;
    GXSetProjection(s_ProjMat2D, GX_ORTHOGRAPHIC);
    GXLoadPosMtxImm(s_ViewMat2D, GX_PNMTX0);
    GXSetCurrentMtx(GX_PNMTX0);
    const zqcamera* camera = ZQCamera_GetCurrent();
    ZQCamera_ActivateFog(camera, !DisableFog && camera->Fog != 0);
    s_ProjectionMode = MSSCREEN_PROJECTION_2D;
    MSScreen_SetCullMode(GX_CULL_NONE);
}

void MSScreen_Set3D()
{
    const zqcamera* camera = ZQCamera_GetCurrent();
    // The camera's matrix is sent only on entering 3D. A matrix changed while already in 3D is not
    // picked up until the mode is left or MSScreen_SetDirty is called.
    if (s_ProjectionMode != MSSCREEN_PROJECTION_3D)
    {
        GXSetProjection(camera->MSCamera.ProjMatrix.m44, GX_PERSPECTIVE);
        s_ProjectionMode = MSSCREEN_PROJECTION_3D;
    }
    ZQCamera_ActivateFog(camera, camera->Fog != 0);
}

void MSScreen_SetCullMode(GXCullMode CullMode)
{
    // Skips the call when the GPU is already in this mode. That holds only while cull changes go
    // through here, since GX calls made elsewhere would leave s_CurrentCull out of date.
    if (s_CurrentCull == static_cast<int32_t>(CullMode))
        return;
    s_CurrentCull = static_cast<int32_t>(CullMode);
    ++s_CullSends;
    GXSetCullMode(CullMode);
}

void MSScreen_EnableWideScreenSquash(bool Enable)
{
    // Nothing needs invalidating: MSScreen_Set2D works out the squash afresh and rebuilds the
    // matrix if it differs.
    s_ProjectionSquashEnable = Enable;
}

bool MSScreen_GetWideScreenSquashEnabled()
{
    return s_ProjectionSquashEnable;
}

bool MSScreen_IsWideScreen()
{
    return s_bWidescreen;
}

void MSScreenHost_SetWideScreen(bool wideScreen, bool squashEnabled)
{
    s_bWidescreen = wideScreen;
    s_ProjectionSquashEnable = squashEnabled;
    // Forgets the projection as MSScreen_SetDirty does, but without adding to its count.
    s_bProjMat2DValid = false;
    s_ProjectionMode = MSSCREEN_PROJECTION_NONE;
}

// Advances the blur by one frame and returns it scaled to 255, so 0.5 gives 127. Speed is per
// second: at 60 frames a second a Speed of 3 moves the blur 0.05 a call. Once at Target it holds
// for Duration seconds, then ReturnTo becomes the new target.
int32_t MSScreen_UpdateBlur()
{
    tBlur& b = g_WIIScreen.Blur;
    const float frameTime = 1.0f / FPS;
    if (b.Blur == b.Target)
    {
        if (b.Blur != b.ReturnTo)
        {
            b.Duration -= frameTime;
            if (b.Duration <= 0.0f)
                b.Target = b.ReturnTo;
        }
    }
    else if (b.Blur < b.Target)
    {
        b.Blur += b.Speed * frameTime;
        // Stopping exactly on the target is what lets the equality test above succeed; an
        // overshoot would swing back and forth around it.
        if (b.Blur > b.Target)
            b.Blur = b.Target;
    }
    else
    {
        b.Blur -= b.Speed * frameTime;
        if (b.Blur < b.Target)
            b.Blur = b.Target;
    }
    return static_cast<int32_t>(255.0f * b.Blur);
}

// Call once a frame until it returns true, which means the fade is over or there is nothing to
// fade. bResetThisFrame skips the fade and goes black immediately.
bool MSScreen_ResetFade(bool bResetThisFrame)
{
    if (!s_bInitialised)
        return true; // nothing is shown before the video is set up
    if (bResetThisFrame)
    {
        GXDrawDone();
        GXAbortFrame();
        GXDrawDone();
        VISetBlack(true);
        VIFlush();
        VIWaitForRetrace();
        return true;
    }
    if (iNumFrames < 17)
    {
        // The 17 steps run from 0 to 16: step 1 gives alpha 15, step 8 gives 127 and step 16
        // exactly 255. The counter restarts only in MSScreen_Initialise, so later calls go
        // straight to black.
        const uint32_t alpha = static_cast<uint32_t>(15.9375f * static_cast<float>(iNumFrames));
        ++iNumFrames;
        // With the squash on, x from 0 to 640 would cover only the middle three quarters of a 16:9
        // picture and leave the sides visible. The setting is put back after the strip.
        const bool squash = s_ProjectionSquashEnable;
        s_ProjectionSquashEnable = false;
        // Black over the visible screen, more opaque at every step.
        tZQ2DBox screen;
        ZQ2D_GetScreenRect(&screen);
        tZQ2DCoordCol strip[4];
        // The value fills only the low alpha byte, so red, green and blue are 0 and the colour is
        // black.
        strip[0].Set(screen.TopLeft.X, screen.TopLeft.Y, alpha);
        strip[1].Set(screen.BotRight.X, screen.TopLeft.Y, alpha);
        strip[2].Set(screen.TopLeft.X, screen.BotRight.Y, alpha);
        strip[3].Set(screen.BotRight.X, screen.BotRight.Y, alpha);
        ZQ2D_PlotStrip(strip, 4, ZQ2D_PLOTMODULATEALPHA);
        s_ProjectionSquashEnable = squash;
        return false;
    }
    VISetBlack(true);
    VIFlush();
    return true;
}

void MSScreen_Ready()
{
    // Comes ahead of the set-up test, so the reset check runs even when there is no video yet.
    MSSys_DoResetCheck(true);
    if (!s_bInitialised)
        return; // before the video is set up there is no frame to show
    g_WIIScreen.pCurrentVSyncFunc = nullptr;
    MSScreen_PostRender();
    MSScreen_StartFrameCopy(true, true);
    // Waits until the GPU has finished the copy; swapping earlier could show a partly written
    // buffer.
    GXDrawDone();
    MSScreen_SwapBuffers(true);
    MSScreen_PreRender();
    ZQScreenInternal_TevSetDirty();
    // Runs last, so the callbacks find the buffers swapped and the viewport ready for the next
    // frame.
    g_ZQCB_FrameSwap.CallFns(nullptr);
}

void MSScreen_SetDiskErrorMessages(const char** ppMessages)
{
    // Only the pointer is kept, so the table must outlive its use. It needs four entries: no disc,
    // wrong disc, retry and fatal error, in that order.
    s_ppDiskErrorMessages = ppMessages;
}

const char* MSScreen_GetDriveStatusErrorMessage(long iDriveStatus)
{
    int entry = 0;
    switch (iDriveStatus)
    {
    case DVD_STATE_FATAL_ERROR:
        entry = 3;
        break;
    case DVD_STATE_NO_DISK:
        entry = 0;
        break;
    case DVD_STATE_WRONG_DISK:
        entry = 1;
        break;
    case DVD_STATE_RETRY:
        entry = 2;
        break;
    default:
        // If execution continues past the assert, entry is still 0 and the text for a missing disc
        // is returned.
        ZQASSERTF(false, ("Invalid iDriveStatus (%d)", static_cast<int>(iDriveStatus)));
        break;
    }
    // Without a table the screen still comes up (with the stand-in) rather than reading through a null table.
    if (s_ppDiskErrorMessages == nullptr || s_ppDiskErrorMessages[entry] == nullptr)
        return kMissingDiskErrorText;
    return s_ppDiskErrorMessages[entry];
}

void MSScreen_DisplayDriveStatusErrorMessage(long iDriveStatus)
{
    if (!s_bInitialised)
        return; // a disc read before the video is set up: there is no screen to draw on yet
    ZQASSERTF(s_ppDiskErrorMessages != nullptr,
              ("8^XJ;You MUST call MSScreen_SetDiskErrorMessages prior to displaying disk errors"));
    ZQ2D_Clear(0x000000FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
    if (!fsInitialised)
    {
        fs = zqfontstyle();
        fs.FGColour = 0xFFFFFFFF;
        fs.Format = ZQFONT_CENTRE | ZQFONT_MIDDLE;
        fs.m_XScale = fs.m_YScale = 1.6f;
        fsInitialised = true;
    }
    const char* pText = MSScreen_GetDriveStatusErrorMessage(iDriveStatus);

    // The game may have placed 2D drawing in the 3D scene; the message goes on the flat screen.
    const msmatrix* pWorld = ZQ2D_Get3D();
    msmatrix saved;
    // The matrix is copied before ZQ2D_Set3D(nullptr), as pWorld may point at the very storage
    // that call changes.
    if (pWorld != nullptr)
        saved = *pWorld;
    ZQ2D_Set3D(nullptr);
    unsigned char encoded[kDiskErrorTextBytes];
    ZQFont_EncodeStringHIGHASCII(encoded, reinterpret_cast<const unsigned char*>(pText), kDiskErrorTextBytes);
    ZQFont_Plot(&fs, 480.0f, 320.0f, 200.0f, reinterpret_cast<const char*>(encoded), true, nullptr);
    if (pWorld != nullptr)
        ZQ2D_Set3D(&saved);
}

#if ZQ_DEVTOOLS
// Counts nothing in this build, so MSScreenHost_GetFrameRate stays at 0.
void MSScreen_CalculateFrameRate() {}
#else
void MSScreen_CalculateFrameRate()
{
    // The frames of each window of 1000 ms; the tick counter wraps, so windows are measured as tick differences.
    const OSTick now = s_fnFrameRateClock ? s_fnFrameRateClock() : OSGetTick();
    // The first call only opens a window, as there is no earlier tick to measure from.
    if (!s_bFrameRateStarted)
    {
        s_bFrameRateStarted = true;
        s_FrameRateWindowStart = now;
        s_FramesThisWindow = 0;
    }
    else if (OSTicksToMilliseconds(static_cast<OSTick>(now - s_FrameRateWindowStart)) >= 1000)
    {
        s_FrameRate = s_FramesThisWindow;
        s_FramesThisWindow = 0;
        s_FrameRateWindowStart = now;
    }
    // The frame that closes a window belongs to the next one. With calls 10 ms apart, those at 0
    // to 990 ms make 100; the call at 1000 ms reports 100 and starts again at 1.
    ++s_FramesThisWindow;
}
#endif

int32_t MSScreenHost_GetFrameRate()
{
    return s_FrameRate;
}

void MSScreenHost_SetFrameRateClock(tMSScreenTickClock fnClock)
{
    s_fnFrameRateClock = fnClock;
    // Ticks from two different clocks can't be subtracted, so counting starts over. A null clock
    // goes back to OSGetTick.
    s_bFrameRateStarted = false;
    s_FrameRateWindowStart = 0;
    s_FramesThisWindow = 0;
    s_FrameRate = 0;
}

// ---- Retrace callbacks -------------------------------------------------------------------------------------------

void MSScreen_VSyncCallback(uint32_t)
{
    // A new function is taken up only at a retrace, so it never changes in the middle of a frame.
    // This runs in the interrupt handler, so the function called must not wait.
    g_WIIScreen.pCurrentVSyncFunc = g_WIIScreen.pChangeToVSyncFunc;
    if (g_WIIScreen.pCurrentVSyncFunc == nullptr)
        return;
    g_WIIScreen.pCurrentVSyncFunc();
    MSScreen_VSyncSwap();
}

void MSScreen_VSyncSwap()
{
    MSScreen_StartFrameCopy(true, true);
    // The callback is installed before the draw-done token is sent; otherwise the GPU could finish
    // before anyone is listening. GXSetDrawDone returns without waiting.
    GXSetDrawDoneCallback(MSScreen_DrawingDone);
    GXSetDrawDone();
}

void MSScreen_DrawingDone()
{
    // Removed on arrival, so a later draw-done from elsewhere does not swap the buffers again.
    GXSetDrawDoneCallback(nullptr);
    // Already at a retrace: the copy is shown from the next one without waiting for it.
    MSScreen_SwapBuffers(false);
    MSScreen_PreRender();
    ZQScreenInternal_TevSetDirty();
    g_ZQCB_FrameSwap.CallFns(nullptr);
}

const tZQ2DBox* MSScreen_GetScreenClipZone()
{
    // Points at the live box, whose contents change with the next
    // MSScreenInternal_SaveScreenClipZone; copy it to keep it.
    return &OldClipZone;
}

void MSScreenInternal_SaveScreenClipZone(const tZQ2DBox& Box)
{
    OldClipZone = Box;
}

void* MSScreen_Alloc(uint32_t Size)
{
    // Release the block with MSScreen_Free, which also accepts null.
    return ZQCLAIM(static_cast<int32_t>(Size), tZODov::DEFAULT | kAligned32);
}

void MSScreen_Free(void* pBlock)
{
    if (pBlock)
        tZODov::Release(pBlock);
}

void MSScreenHost_GetProjection2D(Mtx44 out)
{
    // Holds zeros until MSScreen_Set2D has built the matrix for the first time.
    std::memcpy(out, s_ProjMat2D, sizeof(Mtx44));
}

long MSScreenHost_GetSetDirtyCount()
{
    return s_SetDirtyCount;
}

int32_t MSScreenHost_GetCullModeSends()
{
    return s_CullSends;
}

void MSScreenHost_Shutdown()
{
    if (!s_bInitialised)
        return;
    // The GPU may still be reading the FIFO or writing a frame buffer, and both are released
    // below.
    GXDrawDone();
    VISetBlack(true);
    VISetNextFrameBuffer(nullptr);
    VIFlush();
    MSScreen_Free(s_pXfbBlock);
    MSScreen_Free(s_pFifo);
    s_pXfbBlock = s_pFifo = nullptr;
    s_pFifoObj = nullptr;
    ZQScreenInternal_ReleaseBitmaps();
    for (tWIIBitmap** pp : {&s_pWhiteTexture, &s_pBlackTexture})
    {
        if (*pp)
            (*pp)->Release();
        *pp = nullptr;
    }
    VISetPostRetraceCallback(nullptr);
    g_WIIScreen = tWIIScreen{};
    // With the flag down a second call returns at once, and MSScreen_Initialise can set everything
    // up again.
    s_bInitialised = false;
}
