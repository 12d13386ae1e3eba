// The frame time the main loop measures once a frame (tMain::UpdateFrameTime) and the units the game reads from it,
// on the test's clock (ZQSys_GetTime is the menu tests' clock, MenuLibTestClock.cpp).
#include "Code/Main/Main.h"
#include "Code/Main/Units.h"
#include "ZQAnim/ZQAnim.h"

#include <gtest/gtest.h>

extern uint32_t g_MenuTestTime;

namespace
{
struct tFrameCase
{
    const char* name;
    uint32_t elapsed; // ms since the previous measurement
    int32_t lastFrameMs;
    float fps;
    unsigned long deltaMilli;
    float delta;
};

// Each case follows a first measurement, so the clock has a previous time stamp.
TEST(FrameTime, EachFrameIsMeasuredAndClampedTo100Ms)
{
    const tFrameCase cases[] = {
        {"a 60 Hz frame", 17, 17, 1000.0f / 17.0f, 17, 0.017f},
        {"a 50 Hz frame", 20, 20, 50.0f, 20, 0.02f},
        {"exactly 100 ms", 100, 100, 10.0f, 100, 0.1f},
        {"a stall of 250 ms", 250, 100, 10.0f, 100, 0.1f},
        {"a stall of a minute", 60000, 100, 10.0f, 100, 0.1f},
        {"two calls within 1 ms", 0, 17, 60.0f, 16, 1.0f / 60.0f},
        {"1 ms", 1, 1, 1000.0f, 1, 0.001f},
    };
    g_MenuTestTime = 5000;
    tMain::Get().UpdateFrameTime();
    for (const tFrameCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_MenuTestTime += c.elapsed;
        tMain::Get().UpdateFrameTime();
        EXPECT_EQ(g_LastFrameTimeMS, c.lastFrameMs);
        EXPECT_FLOAT_EQ(g_FramesPerSecond, c.fps);
        EXPECT_FLOAT_EQ(g_fFrameTime, 1000.0f / c.fps);
        EXPECT_FLOAT_EQ(g_fInvFrameTime, 1.0f / c.fps);
        EXPECT_EQ(FrameDeltaMilli(), c.deltaMilli);
        EXPECT_NEAR(FrameDelta(), c.delta, 1e-6f);
    }
}

// The clock wraps after 2^32 ms; a frame across the wrap is as long as any other.
TEST(FrameTime, AFrameAcrossTheClocksWrapIsMeasuredAsItsLength)
{
    g_MenuTestTime = 0xFFFFFFF0u;
    tMain::Get().UpdateFrameTime();
    g_MenuTestTime = 0x10u;
    tMain::Get().UpdateFrameTime();
    EXPECT_EQ(g_LastFrameTimeMS, 32);
}

TEST(FrameTime, UnitsFollowTheFrameRateTheyAreGiven)
{
    const float rates[] = {60.0f, 30.0f, 12.5f};
    for (float fps : rates)
    {
        g_ZQAnimFPS = 0.0f;
        Units_SetFPS(fps);
        EXPECT_FLOAT_EQ(g_FramesPerSecond, fps);
        // Animations keep their own rate whatever the game's.
        EXPECT_EQ(g_ZQAnimFPS, 30.0f);
        EXPECT_FLOAT_EQ(g_fFrameTime, 1000.0f / fps);
        EXPECT_FLOAT_EQ(g_fInvFrameTime, 1.0f / fps);
    }
    // Slower than 10 a second still counts as at most 0.1 s.
    Units_SetFPS(4.0f);
    EXPECT_FLOAT_EQ(FrameDelta(), 0.1f);
    EXPECT_EQ(FrameDeltaMilli(), 100u);
}
} // namespace
