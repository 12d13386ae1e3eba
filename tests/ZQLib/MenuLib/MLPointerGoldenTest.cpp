// The pointer drawn over the menus at the end of a frame: the control under it is the one the hit test finds and
// shows highlighted, and the pointer bitmap lies on top of it (a PNG of tests/fixtures/menulib that has been looked
// at).
#include "MLDrawTestSupport.h"
#include "MLTestCursor.h"

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLCursorInfo.h"

#include <string>
#include <vector>

namespace
{
using tCtrl = tMLBaseControl;

class MLPointerGoldenTest : public tControlDrawingTest
{
  protected:
    void TearDown() override
    {
        tZQAssetPool::SetGroup(m_pGroup);
        tMenuLib::Get().SetCursor(0, nullptr);
        tMenuLib::Get().Reset();
        tMLScreen::ResetClassState();
        for (auto it = m_Controls.rbegin(); it != m_Controls.rend(); ++it)
            (*it)->Release();
        m_Controls.clear();
        tMLBaseControl::SetClipZone(nullptr);
        zq2dtest::StopScreen();
        tStyleTest::TearDown();
    }
    tMLStyle* Coloured(const char* pName, uint32_t Normal, uint32_t Over)
    {
        tZQAssetPool::SetGroup(m_pGroup);
        tMLStyle* p = Own(new tMLStyle(pName, "", false, 1, 60));
        p->SetMinWidth(0);
        p->SetMinHeight(0);
        p->SetColour(Normal, 8, -1);
        p->SetColour(Over, MLSTATE_OVER, -1);
        p->SetAcceptHighlight(true);
        return p;
    }
    tCtrl* Place(const char* pName, tCtrl* pParent, tMLStyle* pStyle, short x, short y, short w, short h)
    {
        tZQAssetPool::SetGroup(m_pGroup);
        tCtrl* p = new tCtrl(pName, pStyle, tCtrl::CTRLTYPE_BASE, true);
        m_Controls.push_back(p);
        if (pParent != nullptr)
            p->AddControlInside(pParent);
        p->SetLaidOut(x, y, w, h);
        p->SetVisible(true);
        p->SetTransition(255);
        return p;
    }
    std::vector<tCtrl*> m_Controls;
};

// A 10 x 15 arrow: white inside a black edge, its tip at the top-left texel.
uint32_t ArrowTexel(uint32_t x, uint32_t y)
{
    const uint32_t edge = y * 2 / 3;
    if (y >= 15 || x > edge)
        return 0x00000000;
    return x == 0 || x == edge || y == 14 ? 0xFF000000 : 0xFFFFFFFF;
}

TEST_F(MLPointerGoldenTest, ThePointerIsDrawnOverTheButtonItHighlights)
{
    tCtrl* pRoot = Place("Root", nullptr, Coloured("Panel", 0x404048FF, 0x404048FF), 0, 0, 200, 110);
    tMLStyle* pButton = Coloured("Button", 0x3050A0FF, 0xE0C040FF);
    Place("Top", pRoot, pButton, 20, 20, 160, 30);
    tCtrl* pBottom = Place("Bottom", pRoot, pButton, 20, 60, 160, 30);
    tTestCursor cursor;
    cursor.MoveTo(100.0f, 72.0f);
    tMenuLib::Get().SetCursor(0, &cursor);
    tMLScreen::SetMouseCursor(Bitmap("Arrow", 16, 16, ArrowTexel));

    // The control under the pointer is the one highlighted.
    tMLCursorInfo info;
    ASSERT_TRUE(info.InitCursor(&cursor));
    tCtrl* pHit = pRoot->HitTest(info, true, 0);
    ASSERT_EQ(pHit, pBottom);
    pHit->SetState(MLSTATE_OVER);

    tCtrl::StartFrame(17);
    pRoot->Draw(pHit, 255, 0xFFFFFFFF);
    tCtrl::EndFrame();
    EXPECT_EQ(zq2dtest::Pixel(30, 30), 0x3050A0u) << "the other button as it is";
    EXPECT_EQ(zq2dtest::Pixel(150, 80), 0xE0C040u) << "the highlighted button";
    EXPECT_EQ(zq2dtest::Pixel(101, 76), 0xFFFFFFu) << "the pointer's inside";
    gxgolden::Compare("menulib/pointer_over_button", zq2dtest::Capture(0, 0, 200, 110), 200, 110);

    // Without a bitmap the front end draws the pointers: nothing is plotted.
    tMLScreen::SetMouseCursor(nullptr);
    tCtrl::StartFrame(17);
    pRoot->Draw(pHit, 255, 0xFFFFFFFF);
    tCtrl::EndFrame();
    EXPECT_EQ(zq2dtest::Pixel(101, 76), 0xE0C040u);
}
} // namespace
