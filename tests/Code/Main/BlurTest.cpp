// The blur's ramp and weights: the default blur-out's levels at full weight after 17 frames and its tint at 128
// after 34, the weights of a low blur, and a sharp frame removing the effect.
#include "Code/Main/Blur.h"
#include "MenuLib/MenuLib.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"

#include <cmath>

namespace
{
class BlurTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        FrontEnd::tBlur::Reset();
    }
    void TearDown() override
    {
        FrontEnd::tBlur::Reset();
        tMenuLibTest::TearDown();
    }
    static void DefaultBlurOut()
    {
        FrontEnd::tBlur::SetBlur(1.0f);
        FrontEnd::tBlur::SetBlurSpeed(0.03f);
        FrontEnd::tBlur::SetBlurBrightness(0.5f);
        FrontEnd::tBlur::SetBlurPercentOfBrightness(0.5f);
    }
};

TEST_F(BlurTest, TheDefaultBlurOutWeighsTheLevelsFullyAfter17FramesAndDarkensTo128After34)
{
    DefaultBlurOut();
    const float full[6] = {1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.1f};
    int levelsFull = 0, tintDone = 0;
    for (int frame = 1; frame <= 40; ++frame)
    {
        FrontEnd::tBlur::BeginFrame();
        bool atFull = true;
        for (int i = 0; i < 6; ++i)
            atFull = atFull && std::fabs(FrontEnd::tBlur::GetParam(i) - full[i]) < 1e-6f;
        if (atFull && levelsFull == 0)
            levelsFull = frame;
        if (FrontEnd::tBlur::GetTintGrey() == 128u && tintDone == 0)
            tintDone = frame;
        FrontEnd::tBlur::Apply(); // no bitmaps here: only the frame's flag is consumed
    }
    EXPECT_EQ(levelsFull, 17);
    EXPECT_EQ(tintDone, 34);
    EXPECT_TRUE(FrontEnd::tBlur::GetBlurAtTarget());
    EXPECT_EQ(FrontEnd::tBlur::GetTintGrey(), 128u);
}

TEST_F(BlurTest, ALowBlurGivesItsAmountAndWeights)
{
    FrontEnd::tBlur::SetBlur(0.1f);
    FrontEnd::tBlur::SetBlurSpeed(0.1f);
    FrontEnd::tBlur::BeginFrame();
    EXPECT_FLOAT_EQ(FrontEnd::tBlur::GetBlurAmount(), 0.4f);
    const float weights[6] = {1.0f, 0.32f, 0.24f, 0.16f, 0.08f, 0.04f};
    const unsigned alphas[6] = {255, 81, 61, 40, 20, 10};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_NEAR(FrontEnd::tBlur::GetParam(i), weights[i], 1e-6f) << i;
        EXPECT_EQ(static_cast<unsigned>(255.0f * FrontEnd::tBlur::GetParam(i)), alphas[i]) << i;
    }
    EXPECT_TRUE(FrontEnd::tBlur::IsTargetSet());
}

TEST_F(BlurTest, ASharpFrameRemovesTheEffectAndAFrameNobodyAppliedIsReported)
{
    // A screen registers the effect; a frame without blur takes it away again, so registering it anew is no
    // overwrite.
    tMenuLib::Get().InsertScreen(MakeScreen("under"), 0, false);
    tMenuLib::Get().EnableFullScreenEffectAfterScreen(0, FrontEnd::tBlur::Apply);
    FrontEnd::tBlur::BeginFrame();
    EXPECT_FALSE(FrontEnd::tBlur::IsTargetSet());
    tMenuLib::Get().EnableFullScreenEffectAfterScreen(0, FrontEnd::tBlur::Apply);
    EXPECT_FALSE(m_Asserts.Saw("already set"));
    tMenuLib::Get().DisableFullScreenEffectAfterScreen();

    FrontEnd::tBlur::SetBlur(0.5f);
    FrontEnd::tBlur::SetBlurSpeed(0.5f);
    FrontEnd::tBlur::BeginFrame();
    FrontEnd::tBlur::EndFrame();
    EXPECT_TRUE(m_Asserts.Saw("Blur value was set, but no screen applied it"));

    FrontEnd::tBlur::SetBlur(1.5f);
    EXPECT_TRUE(m_Asserts.Saw("Out of range blur value"));
    EXPECT_FLOAT_EQ(FrontEnd::tBlur::GetBlurAmount(), 1.0f);
}
} // namespace
