// Golden frame of sliders drawn on the headless device. The golden is a PNG of tests/fixtures/menulib that has been
// looked at.
#include "MLStyleTestSupport.h"
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLSlider.h"

#include "../ZQ2D/ZQ2DTestScreen.h"

namespace
{
class tSliderGolden : public tStyleTest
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

// Top: a horizontal bar from x 8 to 208 over a grey back style, range 0 to 100, parts 25 (red) and 60 (green): red
// over 8 to 58, green over 58 to 128, the grey back beyond. Below it the same bar flipped: green over 88 to 158, red
// over 158 to 208. Right: a vertical bar 16 wide from y 8 to 72 with one blue part at 50: blue over its top half.
TEST_F(tSliderGolden, PartsFillTheirStretchesOverTheBackStyle)
{
    tZQAssetPool::SetGroup(m_pGroup);
    tMLStyle* pStyle = Own(new tMLStyle("SliderStyle", "", false, 1, 60));
    pStyle->SetColour(0xFFFFFFFF, MLStates::NORMAL, 0);
    tMLStyle* pBack = Own(new tMLStyle("SliderBack", "", false, 1, 60));
    pBack->SetColour(0x808080FF, MLStates::NORMAL, 0);
    struct
    {
        bool flipped, vertical;
        std::vector<const char*> values, colours;
        float x0, y0, x1, y1;
    } const bars[] = {
        {false, false, {"25", "60"}, {"FFFF0000", "FF00FF00"}, 8, 8, 208, 24},
        {true, false, {"25", "60"}, {"FFFF0000", "FF00FF00"}, 8, 32, 208, 48},
        {false, true, {"50"}, {"FF0000FF"}, 216, 8, 232, 72},
    };
    std::vector<tMLSlider*> sliders;
    int n = 0;
    for (const auto& bar : bars)
    {
        tMLSlider* p = new tMLSlider(("Slider" + std::to_string(n++)).c_str(), pStyle);
        sliders.push_back(p);
        ASSERT_TRUE(p->SetSliderNumParts(static_cast<long>(bar.values.size())));
        p->SetSliderIsFlipped(bar.flipped);
        p->SetSliderIsVertical(bar.vertical);
        pBack->IncRef();
        p->SetSliderBackStyle(pBack);
        for (size_t i = 0; i < bar.values.size(); ++i)
        {
            p->SetSliderPartVariable(tMLSlider::tSliderPart::VAR_VALUE, bar.values[i], static_cast<long>(i));
            p->SetSliderPartVariable(tMLSlider::tSliderPart::VAR_COLOUR, bar.colours[i], static_cast<long>(i));
        }
        tMLAnimTransition t{};
        t.m_Coords[0] = bar.x0;
        t.m_Coords[1] = bar.y0;
        t.m_Coords[2] = bar.x1;
        t.m_Coords[3] = bar.y1;
        t.m_Modulate = 0xFFFFFFFF;
        p->Draw_Background(t, MLSTATE_NORMAL, 0.0f);
    }
    EXPECT_EQ(zq2dtest::Pixel(30, 16), 0xFF0000u);
    EXPECT_EQ(zq2dtest::Pixel(100, 16), 0x00FF00u);
    EXPECT_EQ(zq2dtest::Pixel(150, 16), 0x808080u);
    EXPECT_EQ(zq2dtest::Pixel(50, 40), 0x808080u);
    EXPECT_EQ(zq2dtest::Pixel(120, 40), 0x00FF00u);
    EXPECT_EQ(zq2dtest::Pixel(180, 40), 0xFF0000u);
    EXPECT_EQ(zq2dtest::Pixel(224, 20), 0x0000FFu);
    EXPECT_EQ(zq2dtest::Pixel(224, 60), 0x808080u);
    gxgolden::Compare("menulib/slider_parts", zq2dtest::Capture(0, 0, 240, 80), 240, 80);
    for (tMLSlider* p : sliders)
        p->Release();
}
} // namespace
