// The release build's frame-rate count: the frames of each window of 1000 ms of the platform's tick counter, across
// the counter's wrap; and the release frame cycle, which has neither the asset browser nor the screenshot service.
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQScreen/ZQScreen.h"

#include "Platform/GX/GX.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/OS/OS.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
uint32_t s_Ticks = 0;
uint32_t Ticks()
{
    return s_Ticks;
}

// Frames of Ms milliseconds each.
void Frames(int count, double ms)
{
    static double s_Carry = 0.0;
    for (int i = 0; i < count; ++i)
    {
        MSScreen_CalculateFrameRate();
        s_Carry += ms * (OS_TIMER_CLOCK / 1000);
        s_Ticks += static_cast<uint32_t>(s_Carry);
        s_Carry -= static_cast<uint32_t>(s_Carry);
    }
}

TEST(FrameRate, EachWindowOf1000MsCountsItsFrames)
{
    const struct
    {
        uint32_t StartTicks;
        double FrameMs;
        int Expected;
    } cases[] = {
        {0, 1000.0 / 60.0, 60},
        {0, 20.0, 50},
        {0, 1000.0 / 30.0, 30},
        {0xFFFFFFFFu - 20000000u, 1000.0 / 60.0, 60}, // the tick counter wraps within the window
    };
    for (const auto& c : cases)
    {
        s_Ticks = c.StartTicks;
        MSScreenHost_SetFrameRateClock(Ticks);
        Frames(c.Expected, c.FrameMs);
        EXPECT_EQ(MSScreenHost_GetFrameRate(), 0) << c.FrameMs << ": the first window has not ended";
        Frames(1, c.FrameMs); // the first frame of the next window ends the first
        EXPECT_EQ(MSScreenHost_GetFrameRate(), c.Expected) << c.FrameMs;
        Frames(c.Expected * 3, c.FrameMs);
        EXPECT_EQ(MSScreenHost_GetFrameRate(), c.Expected) << c.FrameMs << ": later windows alike";
    }
    // A stall: the window that holds it counts only its frames.
    s_Ticks = 0;
    MSScreenHost_SetFrameRateClock(Ticks);
    Frames(30, 1000.0 / 60.0);
    Frames(1, 600.0);
    Frames(1, 1000.0 / 60.0);
    EXPECT_EQ(MSScreenHost_GetFrameRate(), 31);
    MSScreenHost_SetFrameRateClock(nullptr);
}

// Needs the headless graphics device (EGL, Mesa): without it the test fails.
TEST(FrameRate, TheReleaseFrameCycleHasNoAssetBrowserOrScreenshotService)
{
    std::string error;
    std::unique_ptr<tGXHostDevice> device = HostGfx_CreateHeadless(&error);
    ASSERT_TRUE(device) << "the headless graphics device is needed: " << error;
    GXHost_SetDevice(device.get());
    SCHost_Reset();
    VIHost_SetPaced(false);
    ZQScreen_Initialise(false);
    static std::vector<std::string> s_Steps;
    static int s_Opened = 0;
    ZQScreen_SetAssetBrowserFn([] { ++s_Opened; });
    ZQScreenHost_SetReadyObserver([](const char* step) { s_Steps.emplace_back(step); });
    ZQScreen_Ready();
    ZQScreenHost_SetReadyObserver(nullptr);
    ZQScreen_SetAssetBrowserFn(nullptr);
    ASSERT_FALSE(s_Steps.empty());
    EXPECT_EQ(s_Steps.back(), "drawing done cleared");
    EXPECT_EQ(std::count(s_Steps.begin(), s_Steps.end(), "MSScreen_HIOScreenshot"), 0);
    EXPECT_EQ(s_Opened, 0);
    MSScreenHost_Shutdown();
    VIHost_SetPaced(true);
    GXHost_SetDevice(nullptr);
}
} // namespace
