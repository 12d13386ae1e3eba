// The release build's HOME menu over scripted remotes, with its own clock: the refusal icon's fade and end, the
// finished callback and the display gamma on the way back to the game, the number of updates a frame gets, and
// the overlay as drawn (a golden PNG of tests/fixtures/zqscreen that has been looked at).
#include "ZQScreen/WII/MSScreenHomeMenu.h"

#include "tests/ZQLib/ZQ2D/ZQ2DTestScreen.h"
#include "tests/ZQLib/ZQInput/InputTestSupport.h"

#include <gtest/gtest.h>

namespace
{
uint32_t s_MenuTime = 0;
uint32_t MenuClock()
{
    return s_MenuTime;
}

int s_Finished = 0;
void Finished(void*)
{
    ++s_Finished;
}

bool Refuse(void*)
{
    return false;
}

class HomeMenu : public tInputTest
{
  protected:
    void SetUp() override
    {
        tInputTest::SetUp();
        ASSERT_TRUE(zq2dtest::StartScreen());
        s_MenuTime = 5000;
        s_Finished = 0;
        MSScreenHostHomeMenu_SetClock(MenuClock);
        MSScreenHomeMenu_Initialise();
        MSScreenHomeMenu_SetActivateCallback(nullptr, nullptr);
        MSScreenHomeMenu_SetFinishedCallback(Finished, nullptr);
        ZQScreen_SetGamma(1.8f, false);
    }
    void TearDown() override
    {
        MSScreenHomeMenu_Initialise();
        MSScreenHomeMenu_SetFinishedCallback(nullptr, nullptr);
        MSScreenHostHomeMenu_SetClock(nullptr);
        ZQScreen_SetGamma(1.0f, false);
        zq2dtest::StopScreen();
        tInputTest::TearDown();
    }

    // One frame of Ms milliseconds: the input poll at its end, then the menu's poll of the next frame.
    void Step(uint32_t Ms)
    {
        s_MenuTime += Ms;
        Frame();
        MSScreenHomeMenu_Poll();
    }

    // Past the first 1500 ms with HOME up, then HOME pressed at the script's poll 3 (one poll a step); the
    // script's later lines follow.
    void OpenWithHome(const std::string& later = "")
    {
        Script("0 0 connect\n3 0 hold HOME\n5 0 hold\n" + later);
        Step(16);   // starts the clock
        Step(1600); // the wait is over
        Step(16);   // HOME up: it may count from now on
        ASSERT_FALSE(MSScreenHomeMenu_IsActive());
        Step(16);
        ASSERT_TRUE(MSScreenHomeMenu_IsActive());
    }
};

TEST_F(HomeMenu, ARefusedMenuShowsTheIconFor1500MsThenTheGameGoesOn)
{
    MSScreenHomeMenu_SetActivateCallback(Refuse, nullptr);
    OpenWithHome();
    EXPECT_TRUE(MSScreenHomeMenu_IsRefused());
    const struct
    {
        uint32_t step;
        float alpha;
        bool active;
    } steps[] = {{125, 0.5f, true}, {875, 1.0f, true}, {400, 0.4f, true}, {100, 0.0f, false}};
    // The icon's clock starts at the refusal's first drawing.
    uint32_t elapsed = 0;
    for (const auto& s : steps)
    {
        elapsed += s.step;
        SCOPED_TRACE(elapsed);
        Step(s.step);
        EXPECT_EQ(MSScreenHomeMenu_IsActive(), s.active);
        if (s.active)
        {
            EXPECT_NEAR(MSScreenHomeMenu_GetBanAlpha(), s.alpha, 1e-4f);
        }
    }
    EXPECT_FLOAT_EQ(ZQScreen_GetGamma(), 1.8f) << "the gamma kept on opening";
    EXPECT_EQ(s_Finished, 0);
}

TEST_F(HomeMenu, BackToTheGameCallsTheFinishedCallbackOnceAndRestoresTheGamma)
{
    OpenWithHome("8 0 hold HOME\n10 0 hold\n");
    EXPECT_FLOAT_EQ(ZQScreen_GetGamma(), 1.0f) << "gamma 1 while the menu is open";
    EXPECT_FALSE(MSScreenHomeMenu_IsRefused());
    for (int i = 0; i < 8; ++i)
        Step(16);
    EXPECT_FALSE(MSScreenHomeMenu_IsActive());
    EXPECT_EQ(s_Finished, 1);
    EXPECT_FLOAT_EQ(ZQScreen_GetGamma(), 1.8f);
}

TEST_F(HomeMenu, TheOverlayAsDrawn)
{
    OpenWithHome("5 0 pointer -0.31 0.08\n");
    Step(16);
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    ZQ2D_ClearRegion(&screen, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
    Step(16); // the pointer on "Console Menu" gives it the focus
    gxgolden::Compare("zqscreen/homemenu", zq2dtest::Capture(0, 0, 640, 480), 640, 480);
}

TEST(HomeMenuUpdates, AFrameGetsOneToFourUpdatesByItsLength)
{
    const struct
    {
        uint32_t ms;
        int32_t fps;
        int32_t updates;
    } cases[] = {{0, 60, 1}, {16, 60, 1}, {33, 60, 2}, {50, 60, 3}, {100, 60, 4}, {1000, 60, 4}, {45, 50, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(MSScreenHomeMenu_UpdatesFor(c.ms, c.fps), c.updates) << c.ms << " ms at " << c.fps;
}
} // namespace
