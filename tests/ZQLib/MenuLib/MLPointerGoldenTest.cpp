// The pointer drawn over the menus at the end of a frame: the control under it is the one the hit test finds and
// shows highlighted, and the pointer bitmap lies on top of it (a PNG of tests/fixtures/menulib that has been looked
// at).
#include "MLDrawTestSupport.h"
#include "MLTestCursor.h"

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLCursorInfo.h"
#include "ZQWorld/ZQWorldNode.h"
#include "ZQWorld/ZQWorldVolumes.h"

#include <cmath>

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
        RestoreMenuVirtualWidth();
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
    // The controls belong to no screen: the ray goes straight into their plane.
    tTestCursor cursor;
    cursor.SetStraightRay(true);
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

// The pointer of the game, its ray cast from the tilted menu camera, over a screen drawn flat and over the same
// screen placed facing the camera at two depths: at every point the screen's pointer step highlights the control
// whose colour was drawn under the pointer, and nothing over the bare panel. A screen at a depth has its container
// placed there; a flat one leaves its container (and the 3D content hanging in it) where it is in the world.
TEST_F(MLPointerGoldenTest, ThePointerHighlightsTheControlDrawnUnderItFlatAndAtADepth)
{
    tZQWorldNode_List::Initialise();
    tZQWorldAPI_BoundingBox::Initialise();
    AimMenuCameraAsTheGame();
    tZQAssetPool::SetGroup(m_pGroup);
    tMLScreen* pScreen = new tMLScreen("pointed", false, true);
    ASSERT_NE(pScreen->GetWorldNode(), nullptr);
    tMLStyle* pPanel = Coloured("Bare", 0x404048FF, 0x404048FF);
    pPanel->SetAcceptHighlight(false);
    tCtrl* pRoot = Place("Root", nullptr, pPanel, 0, 0, 640, 480);
    pScreen->SetRoot(pRoot);
    const struct
    {
        const char* pName;
        uint32_t Colour;
        short X, Y, W, H;
    } buttons[] = {{"NW", 0xC03030FF, 10, 10, 300, 200},  {"NE", 0x30C030FF, 330, 10, 300, 200},
                   {"SW", 0x3030C0FF, 10, 270, 300, 200}, {"SE", 0xC0C030FF, 330, 270, 300, 200},
                   {"Mid", 0xC030C0FF, 280, 200, 80, 80}};
    std::vector<std::pair<tCtrl*, uint32_t>> drawnAs;
    for (const auto& b : buttons)
        drawnAs.emplace_back(Place(b.pName, pRoot, Coloured((std::string("Style") + b.pName).c_str(), b.Colour, b.Colour), b.X, b.Y, b.W, b.H),
                             b.Colour >> 8);
    tCtrl::StartFrame(17);
    pRoot->Draw(nullptr, 255, 0xFFFFFFFF);
    tCtrl::EndFrame();

    tMenuLib& rLib = tMenuLib::Get();
    tTestCursor cursor;
    rLib.SetCursor(0, &cursor);
    rLib.SetAllowedUserMask(0, 1);
    rLib.SetCurrentUser(0, 0);
    const struct
    {
        float X, Y;
    } points[] = {{15.5f, 14.5f},   {305.5f, 205.5f}, {334.5f, 14.5f}, {625.5f, 60.5f},  {20.5f, 465.5f},
                  {600.5f, 440.5f}, {320.5f, 240.5f}, {283.5f, 203.5f}, {356.5f, 276.5f}, {320.5f, 230.5f},
                  {5.5f, 5.5f},     {320.5f, 100.5f}, {636.5f, 476.5f}, {160.5f, 240.5f}};
    for (const float depth : {0.0f, 250.0f, 4000.0f})
    {
        pScreen->SetScreenSpace(depth);
        for (const auto& p : points)
        {
            cursor.MoveTo(p.X, p.Y);
            rLib.SetMouseMoved(0, true);
            pScreen->PointerMovement(0);
            const uint32_t drawn = zq2dtest::Pixel(static_cast<int>(p.X), static_cast<int>(p.Y));
            tCtrl* pExpected = nullptr;
            for (const auto& d : drawnAs)
                if (d.second == drawn)
                    pExpected = d.first;
            tCtrl* pHit = pScreen->GetHighlighted(0);
            EXPECT_EQ(pHit, pExpected) << "depth " << depth << " at " << p.X << "," << p.Y << ": drawn " << std::hex
                                       << drawn << ", hit " << (pHit != nullptr ? pHit->GetName() : "none");
            EXPECT_EQ(pScreen->GetRCursorX(0), static_cast<int>(p.X)) << "depth " << depth;
            EXPECT_EQ(pScreen->GetRCursorY(0), static_cast<int>(p.Y)) << "depth " << depth;
        }
        // Where the container is: facing the camera at the depth, or left in the world for a flat screen.
        const msmatrix* pContainer = pScreen->GetWorldNode()->GetWorldMatrix();
        msmatrix facing;
        tMLScreen::GetFacingMatrix(&facing, depth != 0.0f ? depth : 1.0f);
        const msmatrix& rExpected = depth != 0.0f ? facing : *ZQMatrix_GetUnity();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(pContainer->m34[r][c], rExpected.m34[r][c], 1e-3f) << "depth " << depth;
    }
    rLib.SetCursor(0, nullptr);
    pScreen->Release();
}
} // namespace
