// Golden frame of the video control drawing a bitmap picture on the headless device, in three aspect modes. The
// golden is a PNG of tests/fixtures/menulib that has been looked at.
#include "MLStyleTestSupport.h"
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLVideo.h"

#include "../ZQ2D/ZQ2DTestScreen.h"

namespace
{
class tVideoGolden : public tStyleTest
{
  protected:
    void SetUp() override
    {
        tStyleTest::SetUp();
        ASSERT_TRUE(zq2dtest::StartScreen());
    }
    void TearDown() override
    {
        zq2dtest::StopScreen();
        tStyleTest::TearDown();
    }
};

// A 32 x 18 picture (16:9: red, green, white and blue quarters inside a yellow frame) in three 64 x 48 boxes, left
// to right: letterboxed (full width, 36 high, 6 below the top), cropped (the middle 24 x 18 texels over the whole
// box) and squashed over the whole box, the last tinted by its colour 0xFF8080FF (red kept, green and blue halved).
TEST_F(tVideoGolden, AspectModesAndColour)
{
    tWIIBitmap* pPicture =
        Bitmap("Picture", 32, 18, [](uint32_t x, uint32_t y) { return zq2dtest::Quadrants(x, y, 32, 18); });
    ASSERT_NE(pPicture, nullptr);
    pPicture->TransferIMAG();
    tZQAssetPool::SetGroup(m_pGroup);
    tMLStyle* pStyle = Own(new tMLStyle("VideoStyle", "", false, 1, 60));
    pStyle->SetColour(0xFFFFFFFF, MLStates::NORMAL, 0);
    struct
    {
        tMLVideo::tAspect aspect;
        const char* colour;
        float x0;
    } const videos[] = {
        {tMLVideo::ASPECT_LETTERBOX, "FFFFFFFF", 8},
        {tMLVideo::ASPECT_CROP, "FFFFFFFF", 80},
        {tMLVideo::ASPECT_SQUASH, "FFFF8080", 152},
    };
    // The controls go before their style at the end of the case.
    std::vector<tMLVideo*> controls;
    int n = 0;
    for (const auto& v : videos)
    {
        tMLVideo* pVideo = new tMLVideo(("Video" + std::to_string(n++)).c_str(), pStyle);
        controls.push_back(pVideo);
        pVideo->SetVideoVariable(tMLVideo::VAR_VIDEO, Path("Picture").c_str());
        pVideo->SetVideoAspect(v.aspect);
        pVideo->SetVideoVariable(tMLVideo::VAR_COLOUR, v.colour);
        ASSERT_NE(pVideo->GetBitmap(), nullptr) << "a path naming a loaded bitmap shows it";
        tMLAnimTransition t{};
        t.m_Coords[0] = v.x0;
        t.m_Coords[1] = 8.0f;
        t.m_Coords[2] = v.x0 + 64.0f;
        t.m_Coords[3] = 56.0f;
        t.m_Modulate = 0xFFFFFFFF;
        pVideo->Draw_Background(t, MLSTATE_NORMAL, 0.0f);
        EXPECT_EQ(pVideo->GetStream(), nullptr) << "a bitmap opens no stream";
    }
    EXPECT_EQ(zq2dtest::Pixel(40, 10), zq2dtest::Pixel(4, 4)) << "above the letterboxed picture: the background";
    EXPECT_EQ(zq2dtest::Pixel(20, 24), 0xFF0000u) << "the letterboxed picture's red quarter";
    gxgolden::Compare("menulib/video_fit_modes", zq2dtest::Capture(0, 0, 224, 64), 224, 64);
    for (tMLVideo* p : controls)
        p->Release();
}
} // namespace
