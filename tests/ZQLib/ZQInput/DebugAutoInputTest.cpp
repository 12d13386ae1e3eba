// Automatic soak-test input on user 0, switched on by the registry key "soaktest".
#include "InputTestSupport.h"

#include "ZQAlgebra/ZQAlgebra.h"

using I = tZQInput;

namespace DebugAutoInputTests
{
class DebugAutoInputTest : public tInputTest
{
  protected:
    void SetUp() override
    {
        tInputTest::SetUp();
        ZQAlgebra_SetRand(12345);
    }

    // Ends a frame and reads user 0's sample of the next.
    const I::tReadData& Next()
    {
        Frame();
        return Read(0);
    }
};

constexpr uint32_t kDirections = I::ACTION_DPAD_ALL | I::ACTION_DPAD2_ALL;

TEST_F(DebugAutoInputTest, WithoutTheKeyNothingPlays)
{
    for (int frame = 0; frame < 200; ++frame)
        ASSERT_EQ(Next().m_Pressed, 0u) << frame;
    EXPECT_FALSE(DebugAutoInput.m_On);
    EXPECT_EQ(DebugAutoInput.m_Seed, 1000u);
}

TEST_F(DebugAutoInputTest, AtZeroItPlaysFromTheFirstFrameAndRealInputNeverPausesIt)
{
    SetReg("soaktest", 0);
    Script("0 0 connect\n0 0 hold 1\n");
    Next();
    EXPECT_TRUE(DebugAutoInput.m_On);
    EXPECT_NE(DebugAutoInput.m_Seed, 1000u); // the private sequence moved on in the first frame

    int automatic = 0;
    for (int frame = 0; frame < 500; ++frame)
    {
        const I::tReadData& d = Next();
        EXPECT_TRUE(d.m_Pressed & I::ACTION_BUTTON3) << frame; // the real button is always there
        if (d.m_Pressed & ~I::ACTION_BUTTON3)
            ++automatic;
    }
    EXPECT_GT(automatic, 50);
    EXPECT_EQ(DebugAutoInput.m_Delay, 0u);
}

TEST_F(DebugAutoInputTest, ADelayWaitsForQuietFramesAndRealInputRestartsIt)
{
    SetReg("soaktest", 300);
    Script("0 0 connect\n"
           "400 0 hold A\n"
           "401 0 hold\n");
    for (int frame = 0; frame < 300; ++frame)
    {
        ASSERT_EQ(Next().m_Pressed, 0u) << frame;
        ASSERT_EQ(DebugAutoInput.m_Seed, 1000u) << frame;
    }
    Next(); // frame 300: the wait is over
    EXPECT_NE(DebugAutoInput.m_Seed, 1000u);
    for (int frame = 301; frame < 400; ++frame)
        Next();

    // Poll 400 is read in frame 401: A pressed, and the wait starts again.
    const uint32_t seed = DebugAutoInput.m_Seed;
    EXPECT_EQ(Next().m_Pressed, I::ACTION_BUTTON1 | I::ACTION_SELECT);
    EXPECT_EQ(DebugAutoInput.m_Delay, 300u);
    for (int frame = 0; frame < 300; ++frame)
    {
        ASSERT_EQ(Next().m_Pressed, 0u) << frame;
        ASSERT_EQ(DebugAutoInput.m_Seed, seed) << frame;
    }
    Next();
    EXPECT_NE(DebugAutoInput.m_Seed, seed);
}

TEST_F(DebugAutoInputTest, OnlyUserZeroIsDriven)
{
    SetReg("soaktest", 0);
    uint32_t user0 = 0;
    for (int frame = 0; frame < 300; ++frame)
    {
        Frame();
        user0 |= Read(0).m_Pressed;
        for (uint32_t n = 1; n < I::NUM_USERS; ++n)
            ASSERT_EQ(Read(n).m_Pressed, 0u) << "user " << n << ", frame " << frame;
    }
    EXPECT_NE(user0, 0u);
}

TEST_F(DebugAutoInputTest, WhatTheAutomaticInputPresses)
{
    SetReg("soaktest", 0);
    const uint32_t allowed = I::ACTION_SELECT | I::ACTION_BACK | I::ACTION_BUTTON_ALL | I::ACTION_WING_ALL |
                             I::ACTION_START | I::ACTION_STOP | I::ACTION_STICK | I::ACTION_STICK2 |
                             I::ACTION_DPAD_ALL | I::ACTION_UP2 | I::ACTION_DOWN2 | I::ACTION_LEFT2;
    bool sawWeak = false, sawLongHold = false;
    uint32_t seen = 0;
    std::vector<uint32_t> first;
    for (int frame = 0; frame < 5000; ++frame)
    {
        const I::tReadData& d = Next();
        first.push_back(d.m_Pressed);
        seen |= d.m_Pressed;
        ASSERT_EQ(d.m_Pressed & ~allowed, 0u) << frame; // never ACTION_RIGHT2
        if (d.m_Pressed & I::ACTION_START)
        {
            ASSERT_EQ(d.m_Pressed & kDirections, 0u) << frame;
        }
        for (int32_t i = 0; i < I::NUM_DIGITAL; ++i)
        {
            if (d.m_Pressed & (1u << i))
            {
                ASSERT_EQ(d.m_AnalogueValues[i], DebugAutoInput.m_AnalogueValue) << frame;
            }
        }
        // Pressed even where the value alone would not press.
        if (d.m_Pressed != 0 && DebugAutoInput.m_AnalogueValue <= 0.1f)
            sawWeak = true;
        if (DebugAutoInput.m_ButtonTimer >= 50)
            sawLongHold = true;
    }
    EXPECT_TRUE(sawWeak);
    EXPECT_TRUE(sawLongHold);
    EXPECT_EQ(seen & I::ACTION_DPAD_ALL, static_cast<uint32_t>(I::ACTION_DPAD_ALL));

    // The same seeds give the same run.
    DebugAutoInput.Reset();
    ZQAlgebra_SetRand(12345);
    for (int frame = 0; frame < 5000; ++frame)
        ASSERT_EQ(Next().m_Pressed, first[frame]) << frame;
}

TEST_F(DebugAutoInputTest, StartHeldCarriesNoDirections)
{
    SetReg("soaktest", 0);
    Next();
    // Buttons and directions both still held for a while.
    DebugAutoInput.m_Button = I::ACTION_START | I::ACTION_BUTTON2;
    DebugAutoInput.m_ButtonTimer = 10;
    DebugAutoInput.m_MoveButton = I::ACTION_UP;
    DebugAutoInput.m_MoveTimer = 10;
    const I::tReadData& d = Next();
    EXPECT_EQ(d.m_Pressed, I::ACTION_START | I::ACTION_BUTTON2);
    EXPECT_FLOAT_EQ(d.m_YOffset, 0.0f);
    EXPECT_EQ(DebugAutoInput.m_MoveButton, 0);

    DebugAutoInput.m_Button = I::ACTION_BUTTON2;
    DebugAutoInput.m_MoveButton = I::ACTION_UP;
    DebugAutoInput.m_AnalogueValue = 0.05f;
    const I::tReadData& e = Next();
    EXPECT_EQ(e.m_Pressed, I::ACTION_UP | I::ACTION_BUTTON2); // pressed although the value is only 0.05
    EXPECT_FLOAT_EQ(e.m_AnalogueValues[I::INDEX_UP], 0.05f);
    EXPECT_FLOAT_EQ(e.m_YOffset, 0.05f); // and the direction reaches the stick through its link
}

} // namespace DebugAutoInputTests
