// The screen on the headless graphics device: render modes chosen from the television format and the console
// settings, the 2D projection's 16:9 squash, the frame cycle's order, the reset fade, clear flags and gamma, the
// video mode descriptions of the registry and the retrace function.
// These tests need the headless device (EGL, Mesa): when it cannot be made they fail, they are never skipped.
#include "ZQScreen/ZQScreen.h"

#include "Platform/GX/GX.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/GX/GXState.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQSys/ZQSys.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ZQScreenTests
{
std::unique_ptr<tGXHostDevice> s_Device;

class ZQScreen : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!s_Device)
        {
            std::string error;
            s_Device = HostGfx_CreateHeadless(&error);
            ASSERT_TRUE(s_Device) << "the headless graphics device is needed: " << error;
        }
        GXHost_SetDevice(s_Device.get());
        SCHost_Reset();
        VIHost_SetPaced(false);
        VIHost_SetTvFormat(VI_EURGB60, 0);
        MSScreenHost_SetWideScreen(false, true);
    }
    void TearDown() override
    {
        ZQScreenHost_SetReadyObserver(nullptr);
        MSScreenHost_Shutdown();
        SCHost_Reset();
        VIHost_SetTvFormat(VI_EURGB60, 0);
        VIHost_SetPaced(true);
        GXHost_SetDevice(nullptr);
    }

    // The horizontal range of the 2D projection last made: the x that map to clip -1 and +1.
    static void Range2D(float* left, float* right)
    {
        Mtx44 m;
        MSScreenHost_GetProjection2D(m);
        *left = (-1.0f - m[0][3]) / m[0][0];
        *right = (1.0f - m[0][3]) / m[0][0];
    }

    static uint32_t PeekRgb(uint16_t x, uint16_t y)
    {
        uint32_t argb = 0;
        GXPeekARGB(x, y, &argb);
        return argb & 0xFFFFFF;
    }
};

TEST_F(ZQScreen, RenderModeFollowsTelevisionFormatAndSettings)
{
    struct Case
    {
        uint32_t format;
        const char* progressive;
        uint32_t cable;
        const char* euRgb60;
        uint32_t tvMode; // the chosen mode's viTVmode
        int efbHeight, xfbHeight, fps;
    } cases[] = {
        {VI_NTSC, "0", 0, "0", VI_NTSC << 2 | VI_TVMODE_INT, 480, 480, 60},
        {VI_NTSC, "1", 1, "0", VI_NTSC << 2 | VI_TVMODE_PROG, 480, 480, 60},
        {VI_NTSC, "1", 0, "0", VI_NTSC << 2 | VI_TVMODE_INT, 480, 480, 60}, // progressive needs the cable
        {VI_MPAL, "0", 0, "0", VI_MPAL << 2 | VI_TVMODE_INT, 480, 480, 60},
        {VI_PAL, "0", 0, "0", VI_PAL << 2 | VI_TVMODE_INT, 480, 574, 50},
        {VI_PAL, "0", 0, "1", VI_EURGB60 << 2 | VI_TVMODE_INT, 480, 480, 60},
        {VI_PAL, "1", 1, "1", VI_EURGB60 << 2 | VI_TVMODE_PROG, 480, 480, 60},
        {VI_EURGB60, "0", 0, "0", VI_EURGB60 << 2 | VI_TVMODE_INT, 480, 480, 60},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " progressive " << c.progressive << " cable "
                                        << c.cable << " eurgb60 " << c.euRgb60);
        VIHost_SetTvFormat(c.format, c.cable);
        ASSERT_TRUE(SCHost_Set("progressive", c.progressive));
        ASSERT_TRUE(SCHost_Set("eurgb60", c.euRgb60));
        ZQScreen_Initialise(false);
        const GXRenderModeObj* mode = g_WIIScreen.pRenderMode;
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->viTVmode, c.tvMode);
        EXPECT_EQ(mode->efbHeight, c.efbHeight);
        EXPECT_EQ(mode->xfbHeight, c.xfbHeight);
        EXPECT_EQ(MSScreen_GetRenderModeFPS(), c.fps);
        EXPECT_EQ(g_ZQScreen->Width, 640);
        EXPECT_EQ(g_ZQScreen->Height, c.efbHeight);
        EXPECT_EQ(g_ZQScreen->FrameHeight, c.efbHeight);
        EXPECT_EQ(g_ZQScreen->ClearFlags, 15u);
        // Two display buffers of the display's height, one after the other; the next frame goes to the second.
        EXPECT_EQ(static_cast<uint8_t*>(g_WIIScreen.pXFB2) - static_cast<uint8_t*>(g_WIIScreen.pXFB1),
                  640 * c.xfbHeight * 2);
        EXPECT_EQ(g_WIIScreen.pCurrentXFB, g_WIIScreen.pXFB2);
        // The frames run: each shows the buffer just copied and the buffers alternate.
        for (int frame = 0; frame < 2; ++frame)
        {
            void* copied = g_WIIScreen.pCurrentXFB;
            ZQScreen_Ready();
            EXPECT_EQ(VIGetCurrentFrameBuffer(), copied);
            EXPECT_NE(g_WIIScreen.pCurrentXFB, copied);
        }
    }
}

TEST_F(ZQScreen, WideScreenPlacementAndSquashedSpan)
{
    ASSERT_TRUE(SCHost_Set("aspect", "16:9"));
    ZQScreen_Initialise(false);
    EXPECT_TRUE(MSScreen_IsWideScreen());
    EXPECT_EQ(g_WIIScreen.pRenderMode->viXOrigin, 17);
    EXPECT_EQ(g_WIIScreen.pRenderMode->viWidth, 686);

    struct Case
    {
        bool wide, squashSwitch, squashAsked;
        float left, right;
    } cases[] = {
        {true, true, true, -106.666667f, 746.666667f},
        {true, true, false, 0.0f, 640.0f},
        {true, false, true, 0.0f, 640.0f},
        {false, true, true, 0.0f, 640.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "wide " << c.wide << " switch " << c.squashSwitch << " asked "
                                        << c.squashAsked);
        MSScreenHost_SetWideScreen(c.wide, c.squashSwitch);
        MSScreen_Set2D(c.squashAsked, true);
        EXPECT_EQ(MSScreen_GetProjectionMode(), MSSCREEN_PROJECTION_2D);
        float left = 0, right = 0;
        Range2D(&left, &right);
        EXPECT_NEAR(left, c.left, 0.01f);
        EXPECT_NEAR(right, c.right, 0.01f);
    }

    ASSERT_TRUE(SCHost_Set("aspect", "4:3"));
    ZQScreen_Initialise(false);
    EXPECT_FALSE(MSScreen_IsWideScreen());
    EXPECT_EQ(g_WIIScreen.pRenderMode->viXOrigin, 25);
    EXPECT_EQ(g_WIIScreen.pRenderMode->viWidth, 670);
}

TEST_F(ZQScreen, ProjectionSwitchSendsOnlyOnChange)
{
    ZQScreen_Initialise(false);
    zqcamera camera;
    ZQCamera_Initialise(&camera);
    ZQCamera_SetCurrent(nullptr, &camera);
    MSScreen_Set3D();
    EXPECT_EQ(MSScreen_GetProjectionMode(), MSSCREEN_PROJECTION_3D);
    EXPECT_EQ(GXHost_GetState().projectionType, static_cast<uint32_t>(GX_PERSPECTIVE));
    EXPECT_FLOAT_EQ(GXHost_GetState().projection[0][0], ZQCamera_GetCurrent()->MSCamera.ProjMatrix.m44[0][0]);

    MSScreen_Set2D(false, true);
    EXPECT_EQ(GXHost_GetState().projectionType, static_cast<uint32_t>(GX_ORTHOGRAPHIC));
    // Already in place: a change made behind the screen's back is not undone until the state is made stale.
    Mtx44 other;
    C_MTXOrtho(other, 0, 1, 0, 1, 0, 1);
    GXSetProjection(other, GX_ORTHOGRAPHIC);
    MSScreen_Set2D(false, true);
    EXPECT_FLOAT_EQ(GXHost_GetState().projection[0][0], other[0][0]);
    MSScreen_SetDirty();
    MSScreen_Set2D(false, true);
    EXPECT_FLOAT_EQ(GXHost_GetState().projection[0][0], 2.0f / 640.0f);
}

TEST_F(ZQScreen, CullModeIsSentOnlyWhenItChanges)
{
    ZQScreen_Initialise(false);
    const int32_t before = MSScreenHost_GetCullModeSends();
    MSScreen_SetCullMode(GX_CULL_BACK);
    MSScreen_SetCullMode(GX_CULL_BACK);
    EXPECT_EQ(MSScreenHost_GetCullModeSends(), before + 1);
    EXPECT_EQ(GXHost_GetState().cullMode, GX_CULL_BACK);
    MSScreen_SetCullMode(GX_CULL_NONE);
    EXPECT_EQ(MSScreenHost_GetCullModeSends(), before + 2);
}

// The order the frame cycle's steps run in: assets are finished before anything is shown, the reset check comes
// before the copy, the frame is counted after the swap and before the callbacks, and the drive check after them.
TEST_F(ZQScreen, ReadyRunsItsStepsInOrder)
{
    ZQScreen_Initialise(false);
    static std::vector<std::string> s_Steps;
    static int32_t s_CountInCallback = -1;
    static bool s_DrawingDoneInCallback = false;
    s_Steps.clear();
    ZQScreenHost_SetReadyObserver([](const char* step) { s_Steps.emplace_back(step); });
    auto callback = [](void*, void*) -> long
    {
        s_Steps.emplace_back("callback");
        s_CountInCallback = ZQScreen_GetFrameCount();
        s_DrawingDoneInCallback = g_ZQScreen->bDrawingDone;
        return 0;
    };
    ASSERT_TRUE(g_ZQCB_FrameSwap.AddFn(callback, nullptr));
    const int32_t count = ZQScreen_GetFrameCount();
    const uint32_t retraces = VIGetRetraceCount();
    ZQScreen_Ready();
    g_ZQCB_FrameSwap.RemoveFn(callback, nullptr);

    const std::vector<std::string> expected = {
        "debug hooks",
        "tZQAsset::FlushFinaliseList",
        "MSScreen_CalculateFrameRate",
        "clear the retrace function",
        "motion blur",
        "light-buffer overlay",
        "MSSys_DoResetCheck",
        "MSScreenHomeMenu_Poll",
        "tZQSnd::Poll",
        "MSScreen_PostRender",
        "copy filter and gamma",
        "GXDrawDone",
        "MSScreen_StartFrameCopy",
        "MSScreen_SwapBuffers",
        "last-frame copy",
        "MSScreen_HIOScreenshot",
        "snapshot",
        "MSScreen_PreRender",
        "tMSScreen::IncFrameCount",
        "g_ZQCB_FrameSwap",
        "callback",
        "MSSys_CheckDriveStatus",
        "drawing done cleared",
        "asset browser",
    };
    EXPECT_EQ(s_Steps, expected);
    EXPECT_EQ(ZQScreen_GetFrameCount(), count + 1);
    EXPECT_EQ(s_CountInCallback, count + 1) << "the callbacks see the frame just presented";
    EXPECT_TRUE(s_DrawingDoneInCallback);
    EXPECT_FALSE(g_ZQScreen->bDrawingDone);
    EXPECT_EQ(VIGetRetraceCount(), retraces + 1) << "one retrace waited for each frame";
}

TEST_F(ZQScreen, ClearColourReachesTheShownFrame)
{
    ZQScreen_Initialise(false);
    ZQScreen_Clear(0x336699FF, ZQSCREEN_CLEAR_COLOUR, ZQSCREEN_CLEAR_COLOUR);
    ZQScreen_Ready(); // the copy clears the embedded buffer to the clear colour
    ZQScreen_Ready(); // ... which this frame shows
    auto* yuv = static_cast<uint8_t*>(VIGetCurrentFrameBuffer());
    ASSERT_NE(yuv, nullptr);
    // 0x336699: Y = 16 + 0.257 R + 0.504 G + 0.098 B.
    EXPECT_NEAR(yuv[0], 16 + 0.257 * 0x33 + 0.504 * 0x66 + 0.098 * 0x99, 1.0);
    EXPECT_EQ(PeekRgb(320, 240), 0x336699u);
}

TEST_F(ZQScreen, ResetFadeDarkensOverSeventeenFramesThenBlacksOut)
{
    ZQScreen_Initialise(false);
    ZQ2D_Initialise(); // the fade draws through 2D, set up next at start-up
    ZQScreen_Clear(0xFFFFFFFF, ZQSCREEN_CLEAR_COLOUR, ZQSCREEN_CLEAR_COLOUR);
    ZQScreen_Ready(); // the embedded buffer is white from here
    std::vector<uint32_t> red;
    for (int call = 0; call < 17; ++call)
    {
        EXPECT_FALSE(MSScreen_ResetFade(false)) << "call " << call;
        red.push_back(PeekRgb(320, 240) >> 16);
    }
    EXPECT_TRUE(MSScreen_ResetFade(false));
    EXPECT_TRUE(MSScreen_ResetFade(true));
    // The quads of alpha 0, 15, 31, ... 255 pile up over white, each darkening what the last one left.
    double expected = 255.0;
    for (size_t i = 0; i < red.size(); ++i)
    {
        const double alpha = static_cast<int>(15.9375 * static_cast<double>(i));
        expected *= 1.0 - alpha / 255.0;
        EXPECT_NEAR(red[i], expected, 3.0) << "call " << i;
    }
    EXPECT_EQ(red.front(), 255u) << "the first quad is transparent";
    EXPECT_EQ(red.back(), 0u);
}

TEST_F(ZQScreen, ClearFlagsAndColour)
{
    ZQScreen_Initialise(false);
    EXPECT_EQ(ZQScreen_GetColour(), 0u);
    EXPECT_TRUE(ZQScreen_Clear(0xFF0000FF, 0, ZQSCREEN_CLEAR_COLOUR));
    EXPECT_EQ(ZQScreen_GetClearFlags(), 14u) << "colour clearing off";
    EXPECT_EQ(ZQScreen_GetColour(), 0u) << "the colour is kept";
    EXPECT_TRUE(ZQScreen_Clear(0xFF0000FF, ZQSCREEN_CLEAR_COLOUR, ZQSCREEN_CLEAR_COLOUR));
    EXPECT_EQ(ZQScreen_GetClearFlags(), 15u);
    EXPECT_EQ(ZQScreen_GetColour(), 0xFF0000FFu);
    ZQScreen_Clear(0x00FF00FF, ZQSCREEN_CLEAR_COLOUR, ZQSCREEN_CLEAR_DEPTH);
    EXPECT_EQ(ZQScreen_GetColour(), 0xFF0000FFu) << "colour not selected";
}

TEST_F(ZQScreen, GammaIsClampedAndReachesTheVideoOutput)
{
    ZQScreen_Initialise(false);
    ZQScreen_SetGamma(5.0f, false);
    EXPECT_FLOAT_EQ(ZQScreen_GetGamma(), 3.0f);
    EXPECT_EQ(VIGetGamma(), 30);
    const long fails = g_TotalAssertFails;
    ZQScreen_SetGamma(0.0f, true);
    EXPECT_EQ(g_TotalAssertFails, fails + 1) << "a gamma of 0 is misuse";
    EXPECT_FLOAT_EQ(ZQScreen_GetGamma(), 0.1f);
    EXPECT_EQ(VIGetGamma(), 1);
    ZQScreen_SetGamma(1.0f, false);
    EXPECT_EQ(VIGetGamma(), 10);
}

// Registry entries for the time of one test.
class tRegistryEntries
{
  public:
    explicit tRegistryEntries(std::vector<tZQSys_Registry> entries) : m_Entries(std::move(entries))
    {
        m_pSaved = __ZQSys.pRegistry;
        m_SavedCount = __ZQSys.NumRegs;
        __ZQSys.pRegistry = m_Entries.data();
        __ZQSys.NumRegs = static_cast<int32_t>(m_Entries.size());
    }
    ~tRegistryEntries()
    {
        __ZQSys.pRegistry = m_pSaved;
        __ZQSys.NumRegs = m_SavedCount;
    }

  private:
    std::vector<tZQSys_Registry> m_Entries;
    tZQSys_Registry* m_pSaved;
    int32_t m_SavedCount;
};

std::vector<int32_t> Fields(const tZQScreenMode& m)
{
    return {m.m_Width, m.m_Height, m.m_Freq, m.m_AaLevel, m.m_ZBuffer, m.m_DispDepth, m.m_RenderDepth};
}

// A video mode is named by the registry key "vmode" ("pal" when absent) or by the caller, and described by the
// registry key of its name; settings it leaves out keep the defaults W640 H528 F50 A0 Z24 D16 R32.
TEST_F(ZQScreen, VideoModesAreReadFromTheirRegistryDescriptions)
{
    char vmode[] = "vmode", ntscName[] = "ntsc", palName[] = "PAL", wideName[] = "wide", badName[] = "bad",
         longName[] = "long", numeric[] = "numeric";
    char ntsc[] = "ntsc", ntscText[] = "W640 H480 F60 A1", palText[] = " Z16   R24 ", wideText[] = "W854 D16",
         badText[] = "F55 Q3 H-2 W700 Z24x R", longText[] = "W1 H2 F60 A3 Z16 D16 R24 W4 A5";
    const tRegistryEntries registry({{vmode, ntsc, 0},
                                     {ntscName, ntscText, 0},
                                     {palName, palText, 0},
                                     {wideName, wideText, 0},
                                     {badName, badText, 0},
                                     {longName, longText, 0},
                                     {numeric, nullptr, 7}});
    const struct
    {
        const char* pID;
        bool bRead;
        std::vector<int32_t> Expected; // width, height, frequency, anti-aliasing, depth, display, render
        const char* pReport;
    } cases[] = {
        {nullptr, true, {640, 480, 60, 1, 24, 16, 32}, nullptr},
        {"pal", true, {640, 528, 50, 0, 16, 16, 24}, nullptr},
        {"wide", true, {854, 528, 50, 0, 24, 16, 32}, nullptr},
        {"bad", false, {700, 528, 50, 0, 24, 16, 32}, "Invalid setting 'F' in video mode"},
        {"long", false, {4, 2, 60, 3, 16, 16, 24}, "has more than 8 settings"},
        {"missing", false, {640, 528, 50, 0, 24, 16, 32}, "Video mode not found in ZQScreen_GetModeDescrip"},
        {"numeric", false, {640, 528, 50, 0, 24, 16, 32}, "Video mode not found in ZQScreen_GetModeDescrip"},
    };
    for (const auto& c : cases)
    {
        tAssertCapture capture;
        tZQScreenMode mode;
        EXPECT_EQ(ZQScreen_GetModeDescrip(&mode, c.pID), c.bRead) << (c.pID ? c.pID : "vmode");
        EXPECT_EQ(Fields(mode), c.Expected) << (c.pID ? c.pID : "vmode");
        if (c.pReport)
            EXPECT_TRUE(capture.Saw(c.pReport)) << (c.pID ? c.pID : "vmode");
        else
            EXPECT_TRUE(capture.Messages().empty()) << (c.pID ? c.pID : "vmode");
    }
    {
        // Without "vmode" the mode is "pal".
        const tRegistryEntries noDefault({{palName, palText, 0}});
        tZQScreenMode mode;
        EXPECT_TRUE(ZQScreen_GetModeDescrip(&mode, nullptr));
        EXPECT_EQ(mode.m_ZBuffer, 16);
    }
}

// A retrace function, when one is set, runs at each retrace; the frame drawn so far is then copied and shown from
// the next retrace, and the frame-swap callbacks run. Without one the retrace does nothing more.
TEST_F(ZQScreen, ARetraceFunctionRunsAtEachRetraceAndShowsTheFrame)
{
    ZQScreen_Initialise(false);
    ZQScreen_Ready();
    static int s_Runs = 0, s_Swaps = 0;
    s_Runs = s_Swaps = 0;
    auto swap = [](void*, void*) -> long
    {
        ++s_Swaps;
        return 0;
    };
    ASSERT_TRUE(g_ZQCB_FrameSwap.AddFn(swap, nullptr));
    void* const pNext = g_WIIScreen.pCurrentXFB;

    VIWaitForRetrace();
    EXPECT_EQ(s_Runs, 0);
    EXPECT_EQ(s_Swaps, 0);
    EXPECT_EQ(g_WIIScreen.pCurrentXFB, pNext);

    g_WIIScreen.pChangeToVSyncFunc = [] { ++s_Runs; };
    VIWaitForRetrace();
    EXPECT_EQ(s_Runs, 1);
    EXPECT_EQ(s_Swaps, 1);
    EXPECT_EQ(g_WIIScreen.pCurrentVSyncFunc, g_WIIScreen.pChangeToVSyncFunc);
    EXPECT_NE(g_WIIScreen.pCurrentXFB, pNext) << "the copy went to the next buffer, which is shown from now on";
    VIWaitForRetrace(); // shows it
    EXPECT_EQ(VIGetCurrentFrameBuffer(), pNext);
    EXPECT_EQ(s_Runs, 2);

    g_WIIScreen.pChangeToVSyncFunc = nullptr;
    VIWaitForRetrace();
    EXPECT_EQ(s_Runs, 2);
    EXPECT_EQ(s_Swaps, 2);
    EXPECT_EQ(g_WIIScreen.pCurrentVSyncFunc, nullptr);
    g_ZQCB_FrameSwap.RemoveFn(swap, nullptr);
}

TEST_F(ZQScreen, TheDevelopmentBuildCountsNoFrameRate)
{
    static uint32_t s_Ticks = 0;
    MSScreenHost_SetFrameRateClock([] { return s_Ticks; });
    for (int i = 0; i < 200; ++i, s_Ticks += 1012500)
        MSScreen_CalculateFrameRate();
    EXPECT_EQ(MSScreenHost_GetFrameRate(), 0);
    MSScreenHost_SetFrameRateClock(nullptr);
}

} // namespace ZQScreenTests
