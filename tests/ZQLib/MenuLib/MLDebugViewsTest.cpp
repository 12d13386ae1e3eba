// What the asset browser shows of the menu library (development build): a control drawn where it sits with its
// boundary and its properties, the "Display Control" walk through a tree, a screen's root, and a style's and a
// skin's properties. The golden frames are PNGs of tests/fixtures/menulib that have been looked at.
#include "MLDrawTestSupport.h"
#include "MLTestStyleFont.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLRectRender.h"
#include "MenuLib/MLScreen.h"
#include "ZQAsset/Debug/ZQAssetDebug.h"
#include "ZQInput/ZQInput.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using tCtrl = tMLBaseControl;

class tDebugViews : public tControlDrawingTest
{
  protected:
    void SetUp() override
    {
        tControlDrawingTest::SetUp();
        m_pFontFiles = LoadTestStyleFont("Fonts/MLViews");
        ASSERT_NE(m_pFontFiles, nullptr);
        tZQAssetPool::SetGroup(m_pGroup);
    }
    void TearDown() override
    {
        tZQAssetPool::SetGroup(m_pGroup);
        for (auto it = m_Controls.rbegin(); it != m_Controls.rend(); ++it)
            (*it)->Release();
        m_Controls.clear();
        tMLBaseControl::SetClipZone(nullptr);
        zq2dtest::StopScreen();
        tStyleTest::TearDown();
        m_pFontFiles.reset();
    }
    tMLStyle* Coloured(const char* pName, uint32_t Rgba, short Padding = 0)
    {
        tZQAssetPool::SetGroup(m_pGroup);
        tMLStyle* p = Own(new tMLStyle(pName, "", false, 1, 60));
        p->SetMinWidth(0);
        p->SetMinHeight(0);
        p->SetColour(Rgba, 8, -1);
        p->SetFontColour(0xFFFFFFFF, 8, -1);
        if (Padding != 0)
            p->SetPadding(Padding);
        return p;
    }
    tCtrl* Box(const char* pName, tCtrl* pParent, tMLStyle* pStyle, short X, short Y, short W, short H)
    {
        tZQAssetPool::SetGroup(m_pGroup);
        tCtrl* p = new tCtrl(pName, pStyle, tCtrl::CTRLTYPE_BASE, true);
        m_Controls.push_back(p);
        if (pParent != nullptr)
            p->AddControlInside(pParent);
        p->SetWidth(W);
        p->SetHeight(H);
        p->SetVisible(true);
        p->SetTransition(255);
        p->CalcPositions();
        p->SetPosition(X, Y);
        return p;
    }
    // A panel with padding at the right of the frame holding three boxes in a column, the second with a text.
    tCtrl* Panel()
    {
        tCtrl* pPanel = Box("Panel", nullptr, Coloured("SPanel", 0x404050FF, 6), 400, 40, 200, 150);
        const uint32_t colours[] = {0xC04040FF, 0x40A040FF, 0x4060C0FF};
        for (int i = 0; i < 3; ++i)
            m_Boxes[i] = Box(("Box" + std::to_string(i)).c_str(), pPanel,
                             Coloured(("SBox" + std::to_string(i)).c_str(), colours[i]), 10, static_cast<short>(10 + 45 * i),
                             120, 35);
        const char* pText = "Play";
        m_Boxes[1]->EnsureDataLargeEnough(static_cast<long>(std::strlen(pText)) + 1, -1, false, true);
        std::strcpy(m_Boxes[1]->GetText(), pText);
        return pPanel;
    }
    static void Clear()
    {
        tZQ2DBox screen;
        ZQ2D_GetScreenRect(&screen);
        ZQ2D_ClearRegion(&screen, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
    }

    std::unique_ptr<fonttest::tFontFiles> m_pFontFiles;
    std::vector<tZQAsset*> m_Controls;
    tCtrl* m_Boxes[3] = {};
};

// Golden: the second box of a padded panel previewed alone, where it sits in the panel (at the right), outlined in
// white, and its properties from the top left, line by line, the text's quotes and the style's path among them.
TEST_F(tDebugViews, GoldenControlPreview)
{
    Panel();
    Clear();
    float x = 8.0f, y = 8.0f;
    m_Boxes[1]->Preview(x, y);
    EXPECT_EQ(x, 8.0f);
    EXPECT_GT(y, 200.0f) << "the properties' lines, one below the other";
    tZQ2DBox box;
    m_Boxes[1]->GetBoundary(&box);
    EXPECT_EQ(box.TopLeft.X, 400.0f + 6.0f + 10.0f) << "inside the panel's padding";
    EXPECT_EQ(box.TopLeft.Y, 40.0f + 6.0f + 55.0f);
    EXPECT_EQ(zq2dtest::Pixel(480, 120), 0x40A040u) << "the box itself";
    gxgolden::Compare("menulib/debug_control_preview", zq2dtest::Capture(0, 0, 640, 320), 640, 320);
}

// Without a style the properties are not shown: it is reported instead.
TEST_F(tDebugViews, AControlWithoutAStyleIsReported)
{
    tCtrl* p = Box("Bare", nullptr, nullptr, 10, 10, 50, 20);
    float x = 0.0f, y = 0.0f;
    m_Asserts.Clear();
    p->Preview(x, y);
    EXPECT_TRUE(m_Asserts.Saw("Control bare has no style"));
    EXPECT_TRUE(m_Asserts.Saw("!m_pStyle in tMLBaseControl::Preview"));
    EXPECT_EQ(y, 0.0f);
}

// "Display Control": the pad walks the tree from the control shown, one child outlined in blue at a time.
TEST_F(tDebugViews, DisplayControlWalksTheTree)
{
    tCtrl* pPanel = Panel();
    tZQAssetDebugList list;
    pPanel->DebugSelectAsset(list);
    ASSERT_EQ(list.GetNumRows(), 1);
    EXPECT_STREQ(list.GetRows()->GetString(0), "Display Control");
    EXPECT_EQ(list.GetRows()->m_pUserData, pPanel);

    tMLControlWalk walk(pPanel);
    const struct
    {
        uint32_t Pressed;
        bool Goes;
        tCtrl* Shown;
        tCtrl* Current;
    } steps[] = {
        {tZQInput::ACTION_DOWN, true, pPanel, m_Boxes[1]},
        {tZQInput::ACTION_DOWN, true, pPanel, m_Boxes[2]},
        {tZQInput::ACTION_DOWN, true, pPanel, m_Boxes[2]}, // the last child
        {tZQInput::ACTION_UP, true, pPanel, m_Boxes[1]},
        {tZQInput::ACTION_RIGHT, true, m_Boxes[1], nullptr}, // shown: the child, which has none of its own
        {tZQInput::ACTION_LEFT, true, pPanel, m_Boxes[1]},
        {tZQInput::ACTION_LEFT, true, pPanel, m_Boxes[1]}, // the panel has no parent
        {tZQInput::ACTION_BACK, false, pPanel, m_Boxes[1]},
    };
    int step = 0;
    for (const auto& s : steps)
    {
        EXPECT_EQ(walk.Step(s.Pressed), s.Goes) << "step " << step;
        EXPECT_EQ(walk.GetShown(), s.Shown) << "step " << step;
        EXPECT_EQ(walk.GetCurrent(), s.Current) << "step " << step;
        ++step;
    }

    // Golden: the panel shown with its middle box outlined in blue.
    Clear();
    walk.Draw();
    EXPECT_EQ(zq2dtest::Pixel(470, 100), 0x0000FFu) << "the current child's top edge";
    gxgolden::Compare("menulib/debug_display_control", zq2dtest::Capture(380, 20, 240, 200), 240, 200);
}

// Golden: a screen's line names its root control by path, a style's and a skin's lines give their settings.
TEST_F(tDebugViews, GoldenScreenStyleAndSkinPreviews)
{
    tZQAssetPool::SetGroup(m_pGroup);
    tMLScreen* pScreen = new tMLScreen("viewed", false, true);
    tZQAssetPool::CreateGroup((std::string(kGroup) + "/viewed").c_str(), true);
    tCtrl* pRoot = Box("croot", nullptr, Coloured("SRoot", 0x303040FF), 0, 0, 100, 100);
    pScreen->SetRoot(pRoot);
    tZQAssetPool::SetGroup(m_pGroup);
    tMLStyle* pStyle = Coloured("SViewed", 0x80C0E0FF, 4);
    tMLRectRender* pSkin = Own(new tMLRectRender("Skin", "", false));
    pSkin->SetFrames(3);
    pSkin->SetFPS(12);

    Clear();
    float x = 8.0f, y = 8.0f;
    pScreen->Preview(x, y);
    const float afterScreen = y;
    EXPECT_GT(afterScreen, 8.0f);
    pStyle->Preview(x, y);
    const float afterStyle = y;
    EXPECT_GT(afterStyle, afterScreen + 100.0f) << "a line for each setting and set";
    pSkin->Preview(x, y);
    EXPECT_GT(y, afterStyle);
    gxgolden::Compare("menulib/debug_screen_style_skin", zq2dtest::Capture(0, 0, 400, 300), 400, 300);

    // A screen without a root shows nothing.
    pScreen->SetRoot(nullptr);
    float y2 = 8.0f;
    pScreen->Preview(x, y2);
    EXPECT_EQ(y2, 8.0f);
    tZQAssetPool::SetGroup(m_pGroup);
    pScreen->Release();
}
} // namespace
