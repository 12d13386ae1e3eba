/*
 * Runs the screen from start-up through the end of each frame, and adds drawing into bitmaps,
 * frame captures and snapshot files. ZQScreen_Initialise must come first, as it brings up video
 * and graphics and builds the presets PlotBitmap draws with. ZQScreen_Ready then closes a frame:
 * it finishes the drawing, copies the embedded buffer to the display and prepares the next frame.
 * While a render buffer is set, ZQScreen_RenderBufferReady copies into that bitmap instead. The
 * module's own bitmaps sit in shared pointers until ZQScreenInternal_ReleaseBitmaps lets them go.
 */
#include "ZQScreen/ZQScreen.h"

#include "Platform/DVD/DVD.h"
#include "Platform/GX/GX.h"
#include "Platform/OS/OSCache.h"
#include "Platform/VI/VI.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQ3D/TEV.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQLight/WIILightManager.h"
#include "ZQScreen/Shared/ZQScreenInternal.h"
#include "ZQScreen/WII/MSScreenHomeMenu.h"
#include "ZQScreen/WII/MSScreenShot.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQSnd/ZQSnd.h"
#include "ZQSys/ZQSys.h"
#include "ZQThread/ZQThread.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

tMSScreen __ZQScreen = {};
tMSScreen* const g_ZQScreen = &__ZQScreen;
int32_t tZQScreen::m_FrameCount = 0;

namespace
{
float s_Gamma = 1.0f;
int32_t s_Fade = 0;
bool s_CopyFrameBuffer = false; // the previous frame was kept for the motion blur
tZQScreenReadyObserver s_ReadyObserver = nullptr;
bool s_bTakeSnapShot = false;
void (*s_fnAssetBrowser)() = nullptr;

constexpr int32_t NUM_LIGHT_BUFFERS = 3;
tWIIBitmap* s_pBMP_LastFrame = nullptr;
tWIIBitmap* s_pBMP_LightBuffer[NUM_LIGHT_BUFFERS] = {};
tWIIBitmap* s_pPostProcessRT = nullptr;
tTEV s_TEV_MotionBlur;
tTEV s_TEV_PlotLightBuffer;

// The name goes out before the work it announces, so the last one reported is the step in
// progress.
void Step(const char* name)
{
    if (s_ReadyObserver)
        s_ReadyObserver(name);
}

bool ValidPointer(const void* p, const char* pName)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const bool valid = p != nullptr && address != 0xFFFFFFFFu && address != 0xA110CCEDu;
    ZQASSERTF(valid, ("Invalid Pointer '%s' = 0x%08X", pName, static_cast<unsigned>(address)));
    return valid;
}

// Finds or creates a bitmap in "//Corvane", leaving the caller's group current.
tWIIBitmap* CreateEngineBitmap(const char* pName, long Width, long Height, long Format)
{
    tZQAssetGroup* pCurrent = tZQAssetPool::GetCurrentGroup();
    tWIIBitmap* pBitmap = nullptr;
    if (tZQAssetPool::CreateGroup("//Corvane", true) != nullptr)
        pBitmap = tWIIBitmap::CreateBitmap(pName, Width, Height, Format, false, nullptr, nullptr);
    tZQAssetPool::SetGroup(pCurrent);
    return pBitmap;
}

// The half-size copy of the last frame. Kept in the engine's own group: the group current when the blur first
// runs may belong to a screen that is released later.
tWIIBitmap* LastFrame()
{
    // Half the frame buffer, which is what the copy at the end of the frame writes into it.
    const GXRenderModeObj* mode = g_WIIScreen.pRenderMode;
    // Made on first use; a failed creation leaves null and is tried again at the next call. A 640
    // x 528 buffer gives a 320 x 264 copy.
    if (s_pBMP_LastFrame == nullptr && mode != nullptr)
        s_pBMP_LastFrame = CreateEngineBitmap("LastFrame", mode->fbWidth / 2, mode->efbHeight / 2, GX_TF_RGB565);
    return s_pBMP_LastFrame;
}

// The texture copy format that puts the frame buffer into a bitmap of its own format: intensity bitmaps take
// the red channel.
uint32_t CopyFormatOf(const tWIIBitmap& rBitmap)
{
    const int32_t format = rBitmap.GetImageFormat();
    switch (format)
    {
    case GX_TF_I4:
        return GX_CTF_R4;
    case GX_TF_I8:
        return GX_CTF_R8;
    default:
        return static_cast<uint32_t>(format);
    }
}

// One stage: the texture's colour with the rasterised alpha, no depth test.
void BuildPlotTextureTev(tTEV& rTev, bool bBlend)
{
    // The reset lets ZQScreen_CreateLightBuffers build the presets again without adding a second
    // stage. The empty texture slot is number 0, which PlotBitmap fills.
    rTev.Reset();
    rTev.AddTexture(nullptr);
    rTev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    tTEV::tStage* pStage = rTev.AddStage();
    pStage->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    // The stage adds its last input to a mix of the first three. With those at zero the texture's
    // colour passes unchanged, and the alpha is the one PlotBitmap puts into the material colour.
    pStage->SetTevColorIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    pStage->SetTevAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
    pStage->SetTevColorOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    pStage->SetTevAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    // Blending gives texture x alpha + frame x (1 - alpha): an alpha of 60 lays 60/255, about 24
    // %, of the bitmap over the frame.
    if (bBlend)
        rTev.SetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    else
        rTev.SetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    rTev.SetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
}

// Draws the bitmap through the preset over a rectangle of the 2D projection (no squash, no fog), unlit, in white
// with the given alpha.
void PlotBitmap(tTEV& rTev, tWIIBitmap* pBitmap, float X0, float Y0, float X1, float Y1, uint8_t Alpha)
{
    rTev.SetTexture(0, pBitmap);
    rTev.Apply();
    // With the lights off and GX_SRC_REG as the source, the colour comes from the material
    // register set on the next line. That is how Alpha reaches the blend, since the vertices carry
    // no colour.
    tWIILightManager::Get().DisableLights(GX_SRC_REG);
    GXSetChanMatColor(GX_COLOR0A0, GXColor{255, 255, 255, Alpha});
    MSScreen_Set2D(false, true);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    GXPosition2f32(X0, Y0);
    GXTexCoord2f32(0.0f, 0.0f);
    GXPosition2f32(X1, Y0);
    GXTexCoord2f32(1.0f, 0.0f);
    GXPosition2f32(X1, Y1);
    GXTexCoord2f32(1.0f, 1.0f);
    GXPosition2f32(X0, Y1);
    GXTexCoord2f32(0.0f, 1.0f);
    GXEnd();
}
} // namespace

void ZQScreen_Initialise(bool)
{
    VIInit();
    MSScreen_Initialise();
    MSScreen_InitGX();
    MSScreen_InitVI();
    // Opens the first frame; ZQScreen_Ready calls this only near its end, for the frame that
    // follows.
    MSScreen_PreRender();
    ZQScreen_CreateLightBuffers();
}

// The order matters. Blur and overlay are drawn before GXDrawDone and the display copy, or they
// would miss the picture; the last-frame copy follows the display copy because it clears the
// embedded buffer.
void ZQScreen_Ready()
{
    // Development switches that nothing changes: the light-buffer overlay and the display copy's gamma code.
    static bool SHOW_LIGHTBUFFERS = false;
    static GXGamma GLOBAL_GAMMA = GX_GM_1_0;

    Step("debug hooks");
    if (g_BreakOnReady)
        ZQDebug_Break();

    Step("tZQAsset::FlushFinaliseList");
    tZQAsset::FlushFinaliseList();

    Step("MSScreen_CalculateFrameRate");
    MSScreen_CalculateFrameRate();

    Step("clear the retrace function");
    g_WIIScreen.pCurrentVSyncFunc = nullptr;

    Step("motion blur");
    // Nothing in the engine sets the blur (the game draws its own from captured frames), so the amount stays 0.
    const int32_t blur = std::clamp<int32_t>(MSScreen_UpdateBlur(), 0, 240);
    // The amount is the old frame's alpha. The cap of 240 leaves at least 15/255 of the new frame
    // visible.
    if (blur > 0)
    {
        // The first blurred frame has no copy to draw yet; the flag set below makes this frame
        // keep one for the next. Without blur the flag drops, so a later start cannot show an old
        // picture.
        if (s_CopyFrameBuffer)
            MSScreen_RenderBlur(static_cast<unsigned char>(blur));
        s_CopyFrameBuffer = true;
    }
    else
    {
        s_CopyFrameBuffer = false;
    }

    Step("light-buffer overlay");
    if (SHOW_LIGHTBUFFERS)
    {
        for (int32_t i = 0; i < NUM_LIGHT_BUFFERS; ++i)
        {
            const float x = 32.0f + 160.0f * static_cast<float>(i);
            if (s_pBMP_LightBuffer[i] != nullptr)
                PlotBitmap(s_TEV_PlotLightBuffer, s_pBMP_LightBuffer[i], x, 316.0f, x + 128.0f, 444.0f, 255);
        }
    }

    Step("MSSys_DoResetCheck");
    MSSys_DoResetCheck(true);

    Step("MSScreenHomeMenu_Poll");
    MSScreenHomeMenu_Poll();

    Step("tZQSnd::Poll");
    if (tZQSnd::Created())
        tZQSnd::Get()->Poll();

    Step("MSScreen_PostRender");
    MSScreen_PostRender();

    Step("copy filter and gamma");
    const GXRenderModeObj* mode = g_WIIScreen.pRenderMode;
    // Set again for each frame, because the texture copies here and in the capture functions
    // switch the vertical filter off and may change the gamma.
    GXSetCopyFilter(mode->aa, mode->sample_pattern, GX_TRUE, mode->vfilter);
    GXSetDispCopyGamma(GLOBAL_GAMMA);

    Step("GXDrawDone");
    // Waits until the graphics processor has finished the queued drawing. Only then is
    // bDrawingDone set, and it stays set until the next frame is prepared and the swap callbacks
    // have run.
    GXDrawDone();
    __ZQScreen.bDrawingDone = true;

    Step("MSScreen_StartFrameCopy");
    // The second argument is false when the blur still needs the embedded buffer's contents; the
    // last-frame copy then clears it through GXCopyTex.
    MSScreen_StartFrameCopy(true, !s_CopyFrameBuffer);
    Step("MSScreen_SwapBuffers");
    MSScreen_SwapBuffers(true);

    Step("last-frame copy");
    if (s_CopyFrameBuffer)
    {
        // The embedded buffer still holds the frame: a box-filtered half-size copy, which clears it.
        tWIIBitmap* pLast = LastFrame();
        if (pLast != nullptr)
        {
            GXSetDispCopyGamma(GX_GM_1_0);
            GXSetCopyFilter(mode->aa, mode->sample_pattern, GX_FALSE, mode->vfilter);
            GXSetTexCopySrc(0, 0, mode->fbWidth, mode->efbHeight);
            const int32_t format = pLast->GetImageFormat();
            GXSetTexCopyDst(mode->fbWidth / 2, mode->efbHeight / 2,
                            format == GX_TF_I8 ? GX_CTF_G8 : static_cast<uint32_t>(format), GX_TRUE);
            GXCopyTex(pLast->GetImageData(), GX_TRUE);
        }
    }

#if ZQ_DEVTOOLS
    Step("MSScreen_HIOScreenshot");
    MSScreen_HIOScreenshot();
#endif

    Step("snapshot");
    if (s_bTakeSnapShot)
        ZQScreen_DoSnapShot();

    Step("MSScreen_PreRender");
    MSScreen_PreRender();
    ZQScreenInternal_TevSetDirty();

    Step("tMSScreen::IncFrameCount");
    tMSScreen::IncFrameCount();

    Step("g_ZQCB_FrameSwap");
    g_ZQCB_FrameSwap.CallFns(nullptr);

    Step("MSSys_CheckDriveStatus");
    MSSys_CheckDriveStatus();

    Step("drawing done cleared");
    __ZQScreen.bDrawingDone = false;

#if ZQ_DEVTOOLS
    // Last, so that the browser's own frames start from a finished one: everything above has run for this frame.
    Step("asset browser");
    if (s_fnAssetBrowser)
        s_fnAssetBrowser();
#endif
}

bool ZQScreen_Clear(uint32_t Colour, uint32_t Flags, uint32_t Selection)
{
    // Selection picks the flags to change and the rest keep their value: old flags 3, Selection 6
    // and Flags 4 give (3 & ~6) | (4 & 6) = 1 | 4 = 5. The colour is stored only when its bit is
    // in both arguments.
    __ZQScreen.ClearFlags = (__ZQScreen.ClearFlags & ~Selection) | (Flags & Selection);
    if ((Selection & ZQSCREEN_CLEAR_COLOUR) && (Flags & ZQSCREEN_CLEAR_COLOUR))
        __ZQScreen.Colour = Colour;
    return true;
}

uint32_t ZQScreen_GetClearFlags()
{
    return __ZQScreen.ClearFlags;
}

uint32_t ZQScreen_GetColour()
{
    return __ZQScreen.Colour;
}

void ZQScreen_SetColour(uint32_t Colour)
{
    __ZQScreen.Colour = Colour;
}

void ZQScreen_WaitFinishedDrawing()
{
    GXDrawDone();
}

void ZQScreen_RecordPrimitivesEnd() {}

void ZQScreen_SetGamma(float Gamma, bool Immediate)
{
    ZQASSERTF(Gamma > 0.0f, ("Invalid Gamma (%.03f)", static_cast<double>(Gamma)));
    s_Gamma = std::clamp(Gamma, 0.1f, 3.0f);
    // The video interface takes tenths, so 2.2 becomes 22, and the clamp keeps the value within 1
    // to 30.
    VISetGamma(static_cast<int32_t>(10.0f * s_Gamma));
    if (Immediate)
    {
        // Video settings take effect at a retrace after VIFlush; without Immediate the new gamma
        // waits for the next flush made elsewhere.
        VIFlush();
        VIWaitForRetrace();
    }
}

float ZQScreen_GetGamma()
{
    return s_Gamma;
}

void ZQScreen_SetFade(float FadeLevel)
{
    s_Fade = static_cast<int32_t>(255.0f * FadeLevel);
}

int32_t ZQScreen_GetFrameCount()
{
    return tZQScreen::GetFrameCount();
}

void ZQ2D_GetScreenRect(tZQ2DBox* pBox)
{
    // The visible area is centred in 640 x 480: a 576 x 448 screen gives offsets 32 and 16, so the
    // box runs from (32, 16) to (608, 464).
    const int32_t offX = (640 - __ZQScreen.Width) / 2;
    const int32_t offY = (480 - __ZQScreen.Height) / 2;
    pBox->TopLeft = {static_cast<float>(offX), static_cast<float>(offY)};
    pBox->BotRight = {static_cast<float>(640 - offX), static_cast<float>(480 - offY)};
}

void MSScreenHost_CountFrame()
{
    tZQScreen::IncFrameCount();
}

void ZQScreen_SetAssetBrowserFn(void (*fn)())
{
    s_fnAssetBrowser = fn;
}

void ZQScreenHost_SetReadyObserver(tZQScreenReadyObserver observer)
{
    s_ReadyObserver = observer;
}

// ---- Render buffers and captures -------------------------------------------------------------------------------

void ZQScreen_SetRenderBuffer(tZQBitmap* pRenderBuffer, bool, tZQBitmap*, unsigned long)
{
    ZQASSERT(tZQThread::IsGraphicsThread(), "6^XJ;Do not render from a thread that does not own the graphics");
    if (pRenderBuffer == nullptr && g_WIIScreen.pRenderBuffer == nullptr)
        return;
    if (pRenderBuffer != nullptr)
        ZQASSERTF(pRenderBuffer->GetCompressionType() == tZQBitmap::COMPRESSION_NONE,
                  ("7XJ;Cannot render to compressed surfaces (%s)", pRenderBuffer->GetName()));
    // Only the step from screen to buffer saves the clip zone; going from one buffer to another
    // keeps the screen's saved zone. The test needs the old pRenderBuffer, so it comes before the
    // assignment.
    if (pRenderBuffer != nullptr && g_WIIScreen.pRenderBuffer == nullptr)
        MSScreenInternal_SaveScreenClipZone(*ZQ2D_GetClipZone());
    // Bitmaps are only ever created as the console's class.
    g_WIIScreen.pRenderBuffer = static_cast<tWIIBitmap*>(pRenderBuffer);
    MSScreen_RenderBufferChanged();
    if (pRenderBuffer != nullptr)
    {
        ZQ2D_SetClipZone(nullptr);
    }
    else
    {
        const tZQ2DBox screenClipZone = *MSScreen_GetScreenClipZone();
        ZQ2D_SetClipZone(&screenClipZone);
    }
}

void ZQScreen_RenderBufferReady()
{
    tWIIBitmap* pTarget = g_WIIScreen.pRenderBuffer;
    // With no render buffer set this ends a whole frame. Otherwise the bitmap stays the target
    // after the copy, and the caller returns to the screen with ZQScreen_SetRenderBuffer(nullptr).
    if (pTarget == nullptr)
    {
        ZQScreen_Ready();
        return;
    }
    const GXRenderModeObj* mode = g_WIIScreen.pRenderMode;
    // The graphics processor writes straight to memory. Dropping the cached lines keeps the CPU
    // from reading old pixels or writing them back over the copy.
    if (pTarget->GetImageData() != nullptr)
        DCInvalidateRange(pTarget->GetImageData(), static_cast<uint32_t>(pTarget->GetImageSize(false)));
    GXSetCopyFilter(mode->aa, mode->sample_pattern, GX_FALSE, mode->vfilter);
    const uint16_t width = static_cast<uint16_t>(pTarget->GetWidth());
    const uint16_t height = static_cast<uint16_t>(pTarget->GetHeight());
    GXSetTexCopySrc(0, 0, width, height);
    GXSetTexCopyDst(width, height, CopyFormatOf(*pTarget), GX_FALSE);
    MSScreen_StartFrameCopy(false, false);
    GXCopyTex(pTarget->GetImageData(), GX_TRUE);
}

tZQBitmap* ZQScreen_GetScreenSizeRenderBuffer()
{
    return nullptr;
}

void MSScreen_CaptureFrameBuffer(tZQBitmap* pBitmap, bool Mip, bool Clear, bool Depth)
{
    if (!ValidPointer(pBitmap, "pBMP"))
        return;
    tWIIBitmap* pTarget = static_cast<tWIIBitmap*>(pBitmap);
    const GXRenderModeObj* mode = g_WIIScreen.pRenderMode;
    if (pTarget->GetImageData() != nullptr)
        DCInvalidateRange(pTarget->GetImageData(), static_cast<uint32_t>(pTarget->GetImageSize(false)));
    const uint16_t width = static_cast<uint16_t>(pTarget->GetWidth());
    const uint16_t height = static_cast<uint16_t>(pTarget->GetHeight());
    // With Mip the source is twice as large each way and the copy averages 2 x 2 pixels into one:
    // a 320 x 240 bitmap takes 640 x 480 of the frame.
    const uint16_t scale = Mip ? 2 : 1;
    GXSetTexCopySrc(0, 0, static_cast<uint16_t>(width * scale), static_cast<uint16_t>(height * scale));
    GXSetDispCopyGamma(GX_GM_1_0);
    GXSetCopyFilter(mode->aa, mode->sample_pattern, GX_FALSE, mode->vfilter);
    GXSetTexCopyDst(width, height, Depth ? static_cast<uint32_t>(GX_TF_Z16) : CopyFormatOf(*pTarget),
                    Mip ? GX_TRUE : GX_FALSE);
    MSScreen_StartFrameCopy(false, false);
    GXCopyTex(pTarget->GetImageData(), Clear ? GX_TRUE : GX_FALSE);
}

void MSScreen_RenderBlur(unsigned char BlurAlpha)
{
    tWIIBitmap* pLast = LastFrame();
    if (pLast == nullptr)
        return;
    const GXRenderModeObj* mode = g_WIIScreen.pRenderMode;
    PlotBitmap(s_TEV_MotionBlur, pLast, 0.0f, 0.0f, static_cast<float>(mode->fbWidth),
               static_cast<float>(mode->efbHeight), BlurAlpha);
}

void ZQScreen_CreateLightBuffers()
{
    for (tWIIBitmap*& pBuffer : s_pBMP_LightBuffer)
    {
        if (pBuffer != nullptr)
            pBuffer->Release();
        pBuffer = nullptr;
    }
    for (int32_t i = 0; i < NUM_LIGHT_BUFFERS; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "LightBuffer%d", static_cast<int>(i));
        s_pBMP_LightBuffer[i] = CreateEngineBitmap(name, 320, 240, GX_TF_I8);
    }
    // The blur blends over the new frame, while the overlay is opaque. Both presets must be built
    // before ZQScreen_Ready draws with them.
    BuildPlotTextureTev(s_TEV_MotionBlur, true);
    BuildPlotTextureTev(s_TEV_PlotLightBuffer, false);
}

tZQBitmap* ZQScreen_GetPostProcessRT()
{
    // Takes the screen size at the first request; a later change of Width or Height has no effect
    // on it until ZQScreenInternal_ReleaseBitmaps has run.
    if (s_pPostProcessRT == nullptr)
        s_pPostProcessRT = static_cast<tWIIBitmap*>(
            tZQBitmap::CreateBitmap("//Corvane/framebuffer", static_cast<unsigned long>(g_ZQScreen->Width),
                                    static_cast<unsigned long>(g_ZQScreen->Height), BITMAP_RENDERBUFFER,
                                    tZQBitmap::BTYPE_8888, nullptr, nullptr, 0, 0));
    return s_pPostProcessRT;
}

void ZQScreenInternal_ReleaseBitmaps()
{
    for (tWIIBitmap** pp :
         {&s_pBMP_LastFrame, &s_pBMP_LightBuffer[0], &s_pBMP_LightBuffer[1], &s_pBMP_LightBuffer[2], &s_pPostProcessRT})
    {
        if (*pp != nullptr)
            (*pp)->Release();
        *pp = nullptr;
    }
    // The target may be one of the bitmaps just released. Dropping s_CopyFrameBuffer keeps the
    // next blurred frame from drawing a newly made LastFrame that nothing has filled.
    g_WIIScreen.pRenderBuffer = nullptr;
    s_CopyFrameBuffer = false;
}

// ---- Snapshots -------------------------------------------------------------------------------------------------

void ZQScreen_SnapShot()
{
    s_bTakeSnapShot = true;
}

void ZQScreen_DoSnapShot()
{
    static int32_t s_ShotNo = 0;
    // Cleared before anything can fail, so a file that cannot be opened is not tried again every
    // frame.
    s_bTakeSnapShot = false;
    char name[32];
    // The number carries on between calls and passes over names that exist, so earlier shots are
    // not overwritten.
    do
    {
        std::snprintf(name, sizeof name, "SHOT%04d.yuv", static_cast<int>(s_ShotNo++));
    } while (DVDHost_OutputFileExists(name));
    std::FILE* pFile = DVDHost_OpenOutputFile(name, "wb");
    if (pFile == nullptr)
        return;
    const uint32_t width = static_cast<uint32_t>(g_ZQScreen->Width);
    const uint32_t height = static_cast<uint32_t>(g_ZQScreen->FrameHeight);
    uint8_t header[16] = {'N', 'G', 'C', 0, 'Y', 'U', 'V', 0};
    // Width and height are stored with the most significant byte first, whatever the host's order:
    // 640 = 0x280 becomes 00 00 02 80.
    for (int i = 0; i < 4; ++i)
    {
        header[8 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        header[12 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    std::fwrite(header, 1, sizeof header, pFile);
    // Two bytes per pixel: 640 x 480 gives 614400 bytes after the header. Without a current frame
    // buffer the file holds the header alone.
    if (const void* pShown = VIGetCurrentFrameBuffer())
        std::fwrite(pShown, 1, static_cast<size_t>(width) * height * 2, pFile);
    std::fclose(pFile);
}
