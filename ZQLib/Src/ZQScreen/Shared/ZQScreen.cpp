#include "ZQScreen/ZQScreen.h"

#include "Platform/GX/GX.h"
#include "Platform/VI/VI.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQScreen/Shared/ZQScreenInternal.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQSnd/ZQSnd.h"
#include "ZQSys/ZQSys.h"

#include <algorithm>

tMSScreen __ZQScreen = {};
tMSScreen* const g_ZQScreen = &__ZQScreen;
int32_t tZQScreen::m_FrameCount = 0;

namespace
{
float s_Gamma = 1.0f;
int32_t s_Fade = 0;
bool s_HomeMenuActive = false;
bool s_CopyFrameBuffer = false; // the previous frame was kept for the motion blur
tZQScreenReadyObserver s_ReadyObserver = nullptr;

void Step(const char* name)
{
    if (s_ReadyObserver)
        s_ReadyObserver(name);
}
} // namespace

void ZQScreen_Initialise(bool)
{
    VIInit();
    MSScreen_Initialise();
    MSScreen_InitGX();
    MSScreen_InitVI();
    MSScreen_PreRender();
}

void ZQScreen_Ready()
{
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
    const int32_t blur = std::clamp<int32_t>(MSScreen_UpdateBlur(), 0, 240);
    // Nothing in the engine sets the blur (the game draws its own from captured frames), so the amount stays 0.
    // PENDING: drawing the kept frame over this one needs the last-frame bitmap that comes with the bitmaps.
    s_CopyFrameBuffer = false;
    (void)blur;

    Step("MSSys_DoResetCheck");
    MSSys_DoResetCheck(true);

    // PENDING: the HOME button menu's poll takes its place here once the menu exists.
    Step("MSScreenHomeMenu_Poll");

    Step("tZQSnd::Poll");
    if (tZQSnd::Created())
        tZQSnd::Get()->Poll();

    Step("MSScreen_PostRender");
    MSScreen_PostRender();

    Step("copy filter and gamma");
    const GXRenderModeObj* mode = g_WIIScreen.pRenderMode;
    GXSetCopyFilter(mode->aa, mode->sample_pattern, GX_TRUE, mode->vfilter);
    GXSetDispCopyGamma(GX_GM_1_0);

    Step("GXDrawDone");
    GXDrawDone();
    __ZQScreen.bDrawingDone = true;

    Step("MSScreen_StartFrameCopy");
    MSScreen_StartFrameCopy(true, !s_CopyFrameBuffer);
    Step("MSScreen_SwapBuffers");
    MSScreen_SwapBuffers(true);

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
}

bool ZQScreen_Clear(uint32_t Colour, uint32_t Flags, uint32_t Selection)
{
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
    VISetGamma(static_cast<int32_t>(10.0f * s_Gamma));
    if (Immediate)
    {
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
    const int32_t offX = (640 - __ZQScreen.Width) / 2;
    const int32_t offY = (480 - __ZQScreen.Height) / 2;
    pBox->TopLeft = {static_cast<float>(offX), static_cast<float>(offY)};
    pBox->BotRight = {static_cast<float>(640 - offX), static_cast<float>(480 - offY)};
}

bool MSScreenHomeMenu_IsActive()
{
    return s_HomeMenuActive;
}

void MSScreenHost_SetHomeMenuActive(bool active)
{
    s_HomeMenuActive = active;
}

void MSScreenHost_CountFrame()
{
    tZQScreen::IncFrameCount();
}

void ZQScreenHost_SetReadyObserver(tZQScreenReadyObserver observer)
{
    s_ReadyObserver = observer;
}
