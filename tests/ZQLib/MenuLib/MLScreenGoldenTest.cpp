// Whole screens on the headless device with the font tests' font: the stack drawn around a full-screen effect, a
// pop-up menu where the placement puts it, and the keyboard's width limit and on-screen keys. The golden frames are
// PNGs of tests/fixtures/menulib that have been looked at.
#include "MLKeyboardTestAccess.h"
#include "MLDrawTestSupport.h"
#include "MLTestStyleFont.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLFunc.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLKeyboard.h"
#include "Platform/GX/GXRenderer.h"
#include "ZQFont/ZQFont.h"
#include "ZQModel/ZQBinSort.h"
#include "ZQModel/ZQModel.h"

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace
{
using tCtrl = tMLBaseControl;

class tScreenGolden : public tControlDrawingTest
{
  protected:
    void SetUp() override
    {
        tControlDrawingTest::SetUp();
        tMLHistory::Clear();
        tMenuLib::SetEdgeSmoothing(false);
        m_pFontFiles = LoadTestStyleFont("Fonts/MLScreen");
        ASSERT_NE(m_pFontFiles, nullptr);
        tZQAssetPool::SetGroup(m_pGroup);
        m_Saved[0] = tMLScreen::m_sScreenX;
        m_Saved[1] = tMLScreen::m_sScreenY;
        m_Saved[2] = tMLScreen::m_sScreenW;
        m_Saved[3] = tMLScreen::m_sScreenH;
    }
    void TearDown() override
    {
        tMLKeyboardTestAccess::Stop();
        for (tMLScreen* p : m_Screens)
            if (tMLScreen::GetNumMenusOpen() > 0 && p == tMLHistory::GetCurrentScreen())
                p->CloseMenu(true, false, 0, true);
        tMenuLib::Get().DisableFullScreenEffectAfterScreen();
        tMenuLib::Get().Reset();
        tMLScreen::ResetClassState();
        tMLHistory::Get().Forget(tMLHistory::Get().GetCurrentScreen());
        tMLHistory::Clear();
        tMenuLib::SetEdgeSmoothing(true);
        tMLScreen::m_sScreenX = m_Saved[0];
        tMLScreen::m_sScreenY = m_Saved[1];
        tMLScreen::m_sScreenW = m_Saved[2];
        tMLScreen::m_sScreenH = m_Saved[3];
        tZQAssetPool::SetGroup(m_pGroup);
        for (auto it = m_Controls.rbegin(); it != m_Controls.rend(); ++it)
            (*it)->Release();
        m_Controls.clear();
        for (tMLScreen* p : m_Screens)
            p->Release();
        m_Screens.clear();
        tMLBaseControl::ReleaseScrollBars();
        tMLBaseControl::SetClipZone(nullptr);
        zq2dtest::StopScreen();
        tStyleTest::TearDown();
        m_pFontFiles.reset();
    }

    // The whole frame is the screen the menus lay out in.
    static void FullScreen()
    {
        tMLScreen::m_sScreenX = 0;
        tMLScreen::m_sScreenY = 0;
        tMLScreen::m_sScreenW = 640;
        tMLScreen::m_sScreenH = 480;
    }
    tMLStyle* Coloured(const char* pName, uint32_t Rgba, uint32_t Text = 0)
    {
        tZQAssetPool::SetGroup(m_pGroup);
        tMLStyle* p = Own(new tMLStyle(pName, "", false, 1, 60));
        p->SetMinWidth(0);
        p->SetMinHeight(0);
        p->SetColour(Rgba, 8, -1);
        if (Text != 0)
        {
            p->SetFontColour(Text, 8, -1);
            p->SetPadding(3);
        }
        return p;
    }
    tCtrl* Box(const char* pName, tCtrl* pParent, tMLStyle* pStyle, short X, short Y, short W, short H)
    {
        tCtrl* p = new tCtrl(pName, pStyle, tCtrl::CTRLTYPE_BASE, true);
        m_Controls.push_back(p);
        if (pParent != nullptr)
            p->AddControlInside(pParent);
        p->SetWidth(W);
        p->SetHeight(H);
        p->SetAutoPositionChildren(false);
        p->SetVisible(true);
        p->SetTransition(255);
        p->CalcPositions();
        p->SetPosition(X, Y);
        return p;
    }
    static void SetText(tCtrl* p, const char* pText, long Room = 0)
    {
        const long size = static_cast<long>(std::strlen(pText)) + 1;
        p->EnsureDataLargeEnough(size > Room ? size : Room, -1, false, true);
        std::strcpy(p->GetText(), pText);
    }
    // A screen whose controls live in a group of its name, as a loaded layout's do, with a root of the whole frame
    // that draws nothing of its own.
    tMLScreen* Screen(const std::string& Name)
    {
        tZQAssetPool::SetGroup(m_pGroup);
        tMLScreen* pScreen = new tMLScreen(Name.c_str(), false, true);
        m_Screens.push_back(pScreen);
        tZQAssetPool::CreateGroup((std::string(kGroup) + "/" + Name).c_str(), true);
        if (m_pClear == nullptr)
            m_pClear = Coloured("Clear", 0x00000000);
        pScreen->SetRoot(Box((Name + "_root").c_str(), nullptr, m_pClear, 0, 0, 640, 480));
        tZQAssetPool::SetGroup(m_pGroup);
        return pScreen;
    }
    // A screen stacked alone for the cover tests below: its event `fn` draws over the 3D scene before its controls,
    // a box.
    tMLScreen* StackCoverScreen(const std::string& Name, tMLScreen::tEventFn fn)
    {
        tZQBinSort::InitSort(tZQModel::tMesh::GetNumSortBins(), 256, 64);
        tMLScreen* pScreen = Screen(Name);
        pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_PRERENDER2D, fn);
        Box((Name + "_box").c_str(), pScreen->GetRoot(), Coloured(("S" + Name + "_box").c_str(), 0xE0D030FF), 300, 220,
            40, 40);
        LayOut(pScreen->GetRoot());
        tMenuLib::Get().DoInsertScreen(pScreen, tMLScreen::INSERT_LAST, 0, nullptr, false, false);
        return pScreen;
    }
    // One frame of the stack over `Scene` (added to the sort bins), from the screen's colour: the whole frame.
    static std::vector<uint8_t> RenderOverScene(tZQSortBinAPI& Scene)
    {
        tZQ2DBox screen;
        ZQ2D_GetScreenRect(&screen);
        ZQ2D_ClearRegion(&screen, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
        tZQBinSort::AddAPISortCall(1, &Scene, nullptr, 0, 0);
        tMenuLib::Get().Render(false);
        return zq2dtest::Capture(0, 0, 640, 480);
    }
    static void LayOut(tCtrl* pRoot)
    {
        pRoot->CalcPositions();
        pRoot->SetPosition(0, 0);
    }

    std::unique_ptr<fonttest::tFontFiles> m_pFontFiles;
    std::vector<tZQAsset*> m_Controls;
    std::vector<tMLScreen*> m_Screens;
    int16_t m_Saved[4] = {};
    tMLStyle* m_pClear = nullptr;
};

// Halves the brightness of whatever is drawn so far.
void DarkenFrame()
{
    tZQ2DCoordCol quad[4];
    quad[0].Set(0, 0, 0x00000080);
    quad[1].Set(640, 0, 0x00000080);
    quad[2].Set(0, 480, 0x00000080);
    quad[3].Set(640, 480, 0x00000080);
    ZQ2D_PlotQuad(quad, ZQ2D_PLOTMODULATEALPHA);
}

// Golden: five stacked screens, each an overlapping coloured box further right and down (red, orange, yellow,
// green, blue from the bottom); the effect after the second darkens the red and orange ones only.
TEST_F(tScreenGolden, GoldenStackSplitByTheEffect)
{
    const uint32_t colours[] = {0xD03030FF, 0xE08020FF, 0xE0D030FF, 0x30B040FF, 0x3060D0FF};
    for (int i = 0; i < 5; ++i)
    {
        const std::string name = "stack" + std::to_string(i);
        tMLScreen* pScreen = Screen(name);
        Box((name + "_box").c_str(), pScreen->GetRoot(), Coloured(("S" + name).c_str(), colours[i]),
            static_cast<short>(40 + 50 * i), static_cast<short>(40 + 40 * i), 200, 120);
        LayOut(pScreen->GetRoot());
        tMenuLib::Get().DoInsertScreen(pScreen, tMLScreen::INSERT_LAST, 0, nullptr, false, false);
    }
    tMenuLib::Get().EnableFullScreenEffectAfterScreen(1, DarkenFrame);
    ASSERT_EQ(tMenuLib::Get().GetEffectScreenNum(), 2);
    tMenuLib::Get().Render(false);
    gxgolden::Compare("menulib/stack_effect_split", zq2dtest::Capture(0, 0, 480, 360), 480, 360);
}

// Golden: a screen at the bottom right of which a blue button opens a pop-up menu downwards, at least 150 wide; there
// is no room below, so the menu of four grey items opens upwards, and it is moved left to stay inside the screen.
TEST_F(tScreenGolden, GoldenPopUpMenuFlippedAndKeptOnScreen)
{
    FullScreen();
    tMLScreen* pScreen = Screen("popup");
    tCtrl* pButton =
        Box("popup_button", pScreen->GetRoot(), Coloured("SButton", 0x4060C0FF, 0xFFFFFFFF), 560, 430, 70, 30);
    SetText(pButton, "Open");
    LayOut(pScreen->GetRoot());
    tMenuLib::Get().GoTo(pScreen, 0, false);
    tMenuLib::Get().DoGoTo();

    tMLStyle* pMenuStyle = Coloured("SMenu", 0x303030FF);
    pMenuStyle->SetPadding(2);
    tCtrl* pMenu = Box("popup_menu", nullptr, pMenuStyle, 0, 0, -1, -1);
    pMenu->SetAutoPositionChildren(true);
    tMLStyle* pItem = Coloured("SItem", 0x909090FF, 0x000000FF);
    for (int i = 0; i < 4; ++i)
    {
        tCtrl* p = Box(("popup_item" + std::to_string(i)).c_str(), pMenu, pItem, 0, 0, -100, 24);
        p->SetBreak(FORCEBREAK);
        SetText(p, ("Item " + std::to_string(i + 1)).c_str());
    }
    pScreen->OpenMenu(0, pMenu, pButton, 2, nullptr, 150);
    ASSERT_EQ(tMLScreen::GetNumMenusOpen(), 1);
    EXPECT_LE(pMenu->GetRelativeY() + pMenu->GetHeight(), 430) << "above the button";
    EXPECT_GE(pMenu->GetWidth(), 150);
    EXPECT_EQ(pMenu->GetRelativeX() + pMenu->GetWidth(), 640) << "moved left against the screen's edge";
    // Past the opening fade.
    g_MenuTestTime += 300;
    tMenuLib::Get().Render(false);
    gxgolden::Compare("menulib/popup_flipped", zq2dtest::Capture(320, 240, 320, 240), 320, 240);
}

// The width limit of typed text: a set number of pixels, none, or (by default) as many "o"s as characters may be
// typed, measured in the edited control's font, where a text is as wide as its advances ("o" 7, "m" 9, "i" 3). The
// text must stay below the limit.
TEST_F(tScreenGolden, TypingStopsAtTheWidthLimit)
{
    tMLScreen* pScreen = Screen("width");
    tCtrl* pField = Box("width_field", pScreen->GetRoot(), Coloured("SField", 0x202020FF, 0xFFFFFFFF), 0, 0, 200, 20);
    tMLKeyboard::Initialise();
    struct tCase
    {
        int32_t Pixels;
        long EditLength;
        const char* Typed;
        const char* Result;
    } const cases[] = {
        {30, 20, "mmmm", "mmm|"},     // 27 is below 30, 36 is not
        {27, 20, "mmmm", "mm|"},      // 27 is not below 27
        {0, 20, "mmmmmm", "mmmmmm|"}, // no limit
        {-1, 4, "mmmm", "mmm|"},      // four "o"s are 28 wide
        {-1, 4, "oooo", "ooo|"},      // the fourth "o" reaches the limit
        {-1, 4, "iiiii", "iiii|"},    // narrow letters: the fifth is refused by the length
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.Pixels << " " << c.Typed);
        pField->EnsureDataLargeEnough(0, 0, false, false);
        pField->EnsureDataLargeEnough(128, -1, false, true);
        pField->SetEditLength(c.EditLength);
        tMLKeyboardTestAccess::Edit(pField, "|");
        tMLKeyboardTestAccess::SetMaximumWidthPixels(c.Pixels);
        for (const char* p = c.Typed; *p != 0; ++p)
            tMLKeyboard::Unicode(*p);
        EXPECT_EQ(tMLKeyboardTestAccess::Text(pField), c.Result);
    }
}

// Golden: a blue button with a tool tip; the tip's pale yellow box opens under the button, at its left edge. (A
// layout binds the box's text to the global store's tool tip; these tests empty the whole pool after each case and
// so make no global store, and the box carries the tip's text itself.)
TEST_F(tScreenGolden, GoldenToolTipUnderItsControl)
{
    FullScreen();
    tMLScreen* pScreen = Screen("tip");
    tCtrl* pButton =
        Box("tip_button", pScreen->GetRoot(), Coloured("SButton", 0x4060C0FF, 0xFFFFFFFF), 100, 100, 120, 30);
    SetText(pButton, "Play");
    pButton->EnsureDataLargeEnough(8, 32, true, false);
    std::strcpy(pButton->GetSubText(), "Starts a song");
    LayOut(pScreen->GetRoot());
    tMenuLib::Get().GoTo(pScreen, 0, false);
    tMenuLib::Get().DoGoTo();

    tZQAssetPool::CreateGroup("//screens/main", false);
    tCtrl* pBox = Box("//screens/main/CToolTipBox", nullptr, Coloured("STip", 0xF0E8A0FF, 0x000000FF), 0, 0, -1, -1);
    SetText(pBox, "Starts a song");
    tZQAssetPool::SetGroup(m_pGroup);
    pScreen->OpenToolTip(pButton);
    ASSERT_TRUE(tMLScreen::GetToolTipOpen());
    EXPECT_EQ(tMLScreen::GetOpenMenu(0), pBox);
    EXPECT_GE(pBox->GetRelativeY(), 130) << "under the button";
    g_MenuTestTime += 300;
    tMenuLib::Get().Render(false);
    gxgolden::Compare("menulib/tooltip_under_button", zq2dtest::Capture(80, 80, 240, 100), 240, 100);
    pScreen->CloseToolTip();
}

// Golden: an edited field over a row of on-screen keys; the keys W, E, E, backspace and T were pressed, so the field
// reads "WET" (the test font draws its glyphs as solid blocks) with the small white caret square after it.
TEST_F(tScreenGolden, GoldenOnScreenKeysTypeIntoTheField)
{
    tMLKeyboard::Initialise();
    m_Texels.push_back(gxtest::Tile(GX_TF_RGBA8, 4, 4, [](uint32_t, uint32_t) { return 0xFFFFFFFFu; }));
    tZQAssetPool::CreateGroup("//Screens", false);
    tWIIBitmap* pCaret =
        tWIIBitmap::CreateBitmap("//Screens/cursor_on", 4, 4, GX_TF_RGBA8, false, m_Texels.back().data(), nullptr);
    ASSERT_NE(pCaret, nullptr);
    tZQAssetPool::SetGroup(m_pGroup);

    tMLScreen* pScreen = Screen("keys");
    tCtrl* pField = Box("keys_field", pScreen->GetRoot(), Coloured("SField", 0x202020FF, 0xFFFFFFFF), 20, 20, 200, 20);
    pField->EnsureDataLargeEnough(64, -1, false, true);
    pField->SetEditLength(10);
    tMLKeyboardTestAccess::Edit(pField, "|");
    tMLSelectFn* pKeyFn = tMLSelectFn::Find("//MenuLib/FKey", false);
    ASSERT_NE(pKeyFn, nullptr);
    tMLStyle* pKeyStyle = Coloured("SKey", 0x707070FF, 0xFFFFFFFF);
    struct
    {
        const char* Label;
        long Key;
    } const keys[] = {{"Q", 'Q'}, {"W", 'W'}, {"E", 'E'}, {"R", 'R'}, {"T", 'T'}, {"<", 8}};
    std::vector<tCtrl*> buttons;
    for (size_t i = 0; i < std::size(keys); ++i)
    {
        tCtrl* p = Box((std::string("keys_") + std::to_string(i)).c_str(), pScreen->GetRoot(), pKeyStyle,
                       static_cast<short>(20 + 40 * i), 56, 30, 30);
        SetText(p, keys[i].Label);
        p->SetSelectFn(pKeyFn);
        p->SetSelectFnParam(keys[i].Key);
        buttons.push_back(p);
    }
    pKeyFn->DecRef();
    LayOut(pScreen->GetRoot());
    for (size_t i : {1u, 2u, 2u, 5u, 4u})
        buttons[i]->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
    EXPECT_EQ(tMLKeyboardTestAccess::Text(pField), "WET|");
    for (tCtrl* p : buttons)
        p->SetSelectFn(nullptr);
    LayOut(pScreen->GetRoot());
    tMenuLib::Get().DoInsertScreen(pScreen, tMLScreen::INSERT_LAST, 0, nullptr, false, false);
    tMenuLib::Get().Render(false);
    gxgolden::Compare("menulib/keyboard_keys", zq2dtest::Capture(0, 0, 280, 110), 280, 110);
}

// Golden: a screen's list of eight rows (pink and lilac), taller than its 80 pixels and scrolled 36 down, with the
// scroll bar the control class made its styles for at start-up, 30 wide: the test only colours those styles, as a
// layout naming them would. The frame shows the dark blue bar beside the rows with its white thumb.
TEST_F(tScreenGolden, GoldenScrolledListWithTheStartUpScrollBar)
{
    tMLScreen* pScreen = Screen("scroll");
    const char* const names[] = {"//menulib/main/S_ScrollVTop", "//menulib/main/S_ScrollVBody",
                                 "//menulib/main/S_ScrollVBottom", "//menulib/main/S_ScrollVThumb"};
    const uint32_t colours[] = {0xA0A0A0FF, 0x203070FF, 0xA0A0A0FF, 0xF0F0F0FF};
    for (int i = 0; i < 4; ++i)
    {
        tMLStyle* p = tMLStyle::Find(names[i], false);
        ASSERT_NE(p, nullptr) << names[i] << " is made when the first control is";
        p->SetColour(colours[i], 8, -1);
        p->DecRef();
    }
    tCtrl* pList = Box("scroll_list", pScreen->GetRoot(), Coloured("SList", 0x383838FF), 40, 30, 120, 80);
    pList->SetAutoPositionChildren(true);
    pList->SetScrollV(true, false);
    pList->SetScrollMaxRequiredHeight(80);
    for (int i = 0; i < 8; ++i)
    {
        tCtrl* p = Box(("scroll_row" + std::to_string(i)).c_str(), pList,
                       Coloured(("SRow" + std::to_string(i)).c_str(), i % 2 ? 0xB090E0FF : 0xF0A0B0FF), 0, 0, -100, 18);
        p->SetAutoPositionChildren(true);
        p->SetBreak(FORCEBREAK);
    }
    LayOut(pScreen->GetRoot());
    ASSERT_TRUE(pList->GetScrollV());
    EXPECT_EQ(tCtrl::GetVScrollBarWidth(), 30);
    pList->SetVScrollOffset(36);
    tMenuLib::Get().DoInsertScreen(pScreen, tMLScreen::INSERT_LAST, 0, nullptr, false, false);
    tMenuLib::Get().Render(false);
    gxgolden::Compare("menulib/scroll_startup_bar", zq2dtest::Capture(0, 0, 240, 160), 240, 160);
}

// Golden: edge smoothing blends the stack drawn half a pixel down and right over the stack as first drawn, so each
// box's edges are half-coloured lines. Two screens (a green box, a red box over it), drawn without and then with the
// darkening effect after the first screen, which leaves the green box dark and the red one bright.
TEST_F(tScreenGolden, GoldenEdgeSmoothingWithAndWithoutTheEffect)
{
    tMenuLib::SetEdgeSmoothing(true);
    const uint32_t colours[] = {0x30B040FF, 0xD03030FF};
    for (int i = 0; i < 2; ++i)
    {
        const std::string name = "smooth" + std::to_string(i);
        tMLScreen* pScreen = Screen(name);
        Box((name + "_box").c_str(), pScreen->GetRoot(), Coloured(("S" + name).c_str(), colours[i]),
            static_cast<short>(10 + 30 * i), static_cast<short>(10 + 20 * i), 60, 40);
        LayOut(pScreen->GetRoot());
        tMenuLib::Get().DoInsertScreen(pScreen, tMLScreen::INSERT_LAST, 0, nullptr, false, false);
    }
    struct tCase
    {
        bool Effect;
        const char* Golden;
    } const cases[] = {{false, "menulib/edge_smoothing"}, {true, "menulib/edge_smoothing_effect"}};
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.Golden);
        // The frame starts from the screen's colour, which the second pass is cleared to as well.
        ZQScreen_SetColour(0x202028FF);
        tZQ2DBox screen;
        ZQ2D_GetScreenRect(&screen);
        ZQ2D_ClearRegion(&screen, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
        tMenuLib::Get().DisableFullScreenEffectAfterScreen();
        if (c.Effect)
            tMenuLib::Get().EnableFullScreenEffectAfterScreen(0, DarkenFrame);
        tMenuLib::Get().Render(false);
        if (!c.Effect)
        {
            EXPECT_EQ(zq2dtest::Pixel(40, 20), 0x30B040u) << "inside the green box";
            EXPECT_EQ(zq2dtest::Pixel(100, 5), 0x202028u) << "the background";
            const uint32_t edge = zq2dtest::Pixel(70, 20);
            EXPECT_NE(edge, 0x30B040u) << "the box's right edge is blended";
            EXPECT_NE(edge, 0x202028u) << "the box's right edge is blended";
        }
        gxgolden::Compare(c.Golden, zq2dtest::Capture(0, 0, 120, 90), 120, 90);
    }
}

void LeaveFrame() {}

// With edge smoothing and a full-screen effect, the screens above the effect point are drawn once in each pass: a
// half-transparent box there blends over the picture below it once, as it does without the effect (an effect that
// changes nothing, so that the two frames must agree).
TEST_F(tScreenGolden, EdgeSmoothingDrawsTheScreensAboveTheEffectOnce)
{
    tMenuLib::SetEdgeSmoothing(true);
    const uint32_t colours[] = {0x30B040FF, 0xD0303080};
    for (int i = 0; i < 2; ++i)
    {
        const std::string name = "once" + std::to_string(i);
        tMLScreen* pScreen = Screen(name);
        Box((name + "_box").c_str(), pScreen->GetRoot(), Coloured(("S" + name).c_str(), colours[i]),
            static_cast<short>(10 + 30 * i), static_cast<short>(10 + 20 * i), 60, 40);
        LayOut(pScreen->GetRoot());
        tMenuLib::Get().DoInsertScreen(pScreen, tMLScreen::INSERT_LAST, 0, nullptr, false, false);
    }
    uint32_t pixels[2][2] = {};
    for (const bool effect : {false, true})
    {
        ZQScreen_SetColour(0x202028FF);
        tZQ2DBox screen;
        ZQ2D_GetScreenRect(&screen);
        ZQ2D_ClearRegion(&screen, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
        tMenuLib::Get().DisableFullScreenEffectAfterScreen();
        if (effect)
            tMenuLib::Get().EnableFullScreenEffectAfterScreen(0, LeaveFrame);
        tMenuLib::Get().Render(false);
        pixels[effect][0] = zq2dtest::Pixel(50, 40); // the red box over the green one
        pixels[effect][1] = zq2dtest::Pixel(90, 60); // the red box over the background
    }
    for (int p = 0; p < 2; ++p)
        for (int shift : {16, 8, 0})
        {
            const int without = static_cast<int>(pixels[0][p] >> shift & 0xFF);
            const int with = static_cast<int>(pixels[1][p] >> shift & 0xFF);
            EXPECT_NEAR(with, without, 2) << "pixel " << p << ", channel " << shift;
        }
}

// With edge smoothing, the second pass leaves out what the first covered with one fill over the whole frame: a
// screen under another whose box fills the frame opaquely is drawn in the first pass only, and the frame is the top
// screen's alone, every pixel. A cover that lets anything through (translucent, a row or a column short) leaves every
// draw of the screen below in both passes, and a translucent one shows it.
TEST_F(tScreenGolden, EdgeSmoothingLeavesOutOfItsSecondPassOnlyWhatAFillOverTheWholeFrameHides)
{
    tMenuLib::SetEdgeSmoothing(true);
    FullScreen();
    // Below: a red box over the whole frame (its edges are where a cover a pixel short lets it through) and a
    // green one in the middle.
    tMLScreen* pBelow = Screen("under");
    Box("under_all", pBelow->GetRoot(), Coloured("SUnderAll", 0xD03030FF), 0, 0, 640, 480);
    Box("under_mid", pBelow->GetRoot(), Coloured("SUnderMid", 0x30B040FF), 200, 150, 240, 180);
    LayOut(pBelow->GetRoot());
    struct tCase
    {
        const char* Name;
        uint32_t Rgba;
        short X, Y, W, H;
        bool Hides;
    } const cases[] = {
        {"opaque", 0x2040A0FF, 0, 0, 640, 480, true},
        {"beyond", 0x2040A0FF, -8, -8, 656, 496, true},
        {"translucent", 0x2040A0F0, 0, 0, 640, 480, false},
        {"row_short", 0x2040A0FF, 0, 0, 640, 479, false},
        {"column_short", 0x2040A0FF, 1, 0, 639, 480, false},
    };
    tMenuLib& lib = tMenuLib::Get();
    // The draws sent and the whole frame, for the given stack.
    auto render = [&lib](std::initializer_list<tMLScreen*> Stack, std::vector<uint8_t>* pFrame)
    {
        for (tMLScreen* p : Stack)
            lib.DoInsertScreen(p, tMLScreen::INSERT_LAST, 0, nullptr, false, false);
        tZQ2DBox screen;
        ZQ2D_GetScreenRect(&screen);
        ZQ2D_ClearRegion(&screen, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
        const uint64_t before = GXRenderer::GetStats().draws;
        lib.Render(false);
        const uint64_t draws = GXRenderer::GetStats().draws - before;
        if (pFrame != nullptr)
            *pFrame = zq2dtest::Capture(0, 0, 640, 480);
        while (lib.GetNumScreens() > 0)
            lib.RemoveScreen(0L, nullptr);
        return draws;
    };
    const uint64_t none = render({}, nullptr);
    const uint64_t belowTwice = render({pBelow}, nullptr) - none;
    ASSERT_EQ(belowTwice, 4u) << "two boxes, each pass";
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        const std::string name = std::string("cover_") + c.Name;
        tMLScreen* pTop = Screen(name);
        Box((name + "_fill").c_str(), pTop->GetRoot(), Coloured(("S" + name).c_str(), c.Rgba), c.X, c.Y, c.W, c.H);
        Box((name + "_box").c_str(), pTop->GetRoot(), Coloured(("S" + name + "_box").c_str(), 0xE0D030FF), 300,
            220, 40, 40);
        LayOut(pTop->GetRoot());
        std::vector<uint8_t> alone, stacked;
        const uint64_t top = render({pTop}, &alone);
        const uint64_t both = render({pBelow, pTop}, &stacked);
        if (c.Hides)
        {
            EXPECT_EQ(both, top + belowTwice / 2) << "the screen below in the first pass only";
            EXPECT_TRUE(stacked == alone) << "the frame is the top screen's alone";
        }
        else
        {
            EXPECT_EQ(both, top + belowTwice) << "the screen below in both passes";
            EXPECT_FALSE(stacked == alone) << "the screen below shows";
        }
    }
}

// The 3D scene of the rows test below: every row of the frame a stripe of its own, translucent (a row drawn twice
// blends twice), the first and last columns marked; counts how often the scene is drawn.
class tStripedScene : public tZQSortBinAPI
{
  public:
    int m_Drawn = 0;
    void ProcessSortBin(void*, long) override
    {
        ++m_Drawn;
        const tZQ2DCoord origin = *ZQ2D_GetOrigin();
        ZQ2D_SetOrigin(0.0f, 0.0f);
        for (int y = 0; y < 480; ++y)
            Quad(0.0f, static_cast<float>(y), 640.0f, static_cast<float>(y + 1),
                 y % 3 == 0 ? 0xC0402090u : (y % 3 == 1 ? 0x20C0A090u : 0x4060E090u));
        Quad(0.0f, 0.0f, 1.0f, 480.0f, 0xF0F02090u);
        Quad(639.0f, 0.0f, 640.0f, 480.0f, 0x20F0F090u);
        ZQ2D_SetOrigin(origin.X, origin.Y);
    }
    long GetHighOrderSort(void*, int16_t& rHigh) override
    {
        rHigh = 0;
        return 0;
    }
    static void Quad(float X0, float Y0, float X1, float Y1, uint32_t Rgba)
    {
        zq2dtest::Fill(X0, Y0, X1, Y1, Rgba, ZQ2D_PLOTMODULATEALPHA);
    }
};

// The cover the screen above draws from its own event, as the song's movie is drawn, and whether it says so.
struct tDrawnCover
{
    float X0, Y0, X1, Y1;
    uint32_t Rgba;
    bool Noted;
};
tDrawnCover s_Cover{};

void* DrawCover(tMLScreen*, long, void*, void*)
{
    tStripedScene::Quad(s_Cover.X0, s_Cover.Y0, s_Cover.X1, s_Cover.Y1, s_Cover.Rgba);
    if (s_Cover.Noted)
        tMenuLib::Get().NoteCover(s_Cover.X0, s_Cover.Y0, s_Cover.X1, s_Cover.Y1);
    return nullptr;
}

// With edge smoothing, a cover across the whole width that the first pass drew opaquely spares the second pass the
// 3D scene in the rows it hides (drawn above and below it, each band apart): the frame is every pixel the same as
// drawing it whole, the scene's rows at the cover's edges, its first and last columns included. A cover not across
// the whole width, translucent or cut by a clip zone leaves the scene whole; one said to be opaque that is not shows
// the fault in the picture.
TEST_F(tScreenGolden, EdgeSmoothingLeavesTheSceneOutOfItsSecondPassOnlyInTheRowsACoverAcrossTheWidthHides)
{
    tMenuLib::SetEdgeSmoothing(true);
    FullScreen();
    tStripedScene scene;
    tMLScreen* pTop = StackCoverScreen("band_cover", DrawCover);
    tMenuLib& lib = tMenuLib::Get();
    // The whole frame, and how often the scene was drawn.
    auto render = [&](const tDrawnCover& Cover, std::vector<uint8_t>* pFrame)
    {
        s_Cover = Cover;
        scene.m_Drawn = 0;
        *pFrame = RenderOverScene(scene);
        return scene.m_Drawn;
    };
    struct tCase
    {
        const char* Name;
        tDrawnCover Cover;
        int Drawn;     // the scene's draws: once in the first pass, once a band in the second
        bool SameFrame; // the frame the same as with the cover not noted
    } const cases[] = {
        {"middle", {0.0f, 60.0f, 640.0f, 420.0f, 0x2040A0FF, true}, 3, true},
        {"odd_rows", {0.0f, 61.0f, 640.0f, 419.0f, 0x2040A0FF, true}, 3, true},
        {"between_rows", {0.0f, 60.5f, 640.0f, 419.5f, 0x2040A0FF, true}, 3, true},
        {"beyond_the_sides", {-8.0f, 100.0f, 648.0f, 200.0f, 0x2040A0FF, true}, 3, true},
        {"from_the_top", {0.0f, -4.0f, 640.0f, 300.0f, 0x2040A0FF, true}, 2, true},
        {"to_the_bottom", {0.0f, 200.0f, 640.0f, 480.0f, 0x2040A0FF, true}, 2, true},
        {"column_short", {1.0f, 60.0f, 640.0f, 420.0f, 0x2040A0FF, true}, 2, true},
        {"not_said", {0.0f, 60.0f, 640.0f, 420.0f, 0x2040A0FF, false}, 2, true},
        {"said_but_translucent", {0.0f, 60.0f, 640.0f, 420.0f, 0x2040A0F0, true}, 3, false},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> drawn, whole;
        tDrawnCover unsaid = c.Cover;
        unsaid.Noted = false;
        EXPECT_EQ(render(unsaid, &whole), 2) << "drawn whole in both passes";
        EXPECT_EQ(render(c.Cover, &drawn), c.Drawn);
        EXPECT_EQ(drawn == whole, c.SameFrame);
    }
    // A clip zone cutting the cover short, or a fill that lets the scene through, leaves it whole.
    std::vector<uint8_t> frame;
    tZQ2DBox clip;
    clip.Set(0.0f, 0.0f, 639.0f, 480.0f);
    ZQ2D_SetClipZone(&clip);
    EXPECT_EQ(render({0.0f, 60.0f, 640.0f, 420.0f, 0x2040A0FF, true}, &frame), 2) << "clipped";
    ZQ2D_SetClipZone(nullptr);
    Box("band_fill", pTop->GetRoot(), Coloured("SBandFill", 0x2040A0F0), 0, 60, 640, 360);
    LayOut(pTop->GetRoot());
    EXPECT_EQ(render({0.0f, 0.0f, 0.0f, 0.0f, 0x00000000, false}, &frame), 2) << "a translucent fill";
    tCtrl* pFill = Box("band_opaque", pTop->GetRoot(), Coloured("SBandOpaque", 0x2040A0FF), 0, 60, 640, 360);
    LayOut(pTop->GetRoot());
    EXPECT_EQ(render({0.0f, 0.0f, 0.0f, 0.0f, 0x00000000, false}, &frame), 3) << "an opaque fill";
    pFill->SetVisible(false);
    lib.RemoveScreen(0L, nullptr);
    tZQBinSort::Release();
}

// The cover a screen draws from its own event with a promise, as the song's movie is drawn: whether the promise is
// given, what it says the next frame before that frame is drawn, and the cover itself.
struct tPromisedCover
{
    tDrawnCover Cover;
    bool Promised, Holds;
};
tPromisedCover s_Promised{};

bool PromiseHolds(const void* pOwner)
{
    return static_cast<const tPromisedCover*>(pOwner)->Holds;
}

void* DrawPromisedCover(tMLScreen*, long, void*, void*)
{
    const tDrawnCover& c = s_Promised.Cover;
    tStripedScene::Quad(c.X0, c.Y0, c.X1, c.Y1, c.Rgba);
    if (c.Noted)
        tMenuLib::Get().NoteCover(c.X0, c.Y0, c.X1, c.Y1, s_Promised.Promised ? PromiseHolds : nullptr, &s_Promised);
    return nullptr;
}

// The 3D scene of the test below: the rows test's stripes, and the rows each draw was clipped to (-1 -1: whole).
class tClippedScene : public tStripedScene
{
  public:
    std::vector<std::pair<int, int>> m_Rows;
    void ProcessSortBin(void* p, long High) override
    {
        const tZQ2DBox* pClip = ZQ2D_GetClipZone();
        tZQ2DBox screen;
        ZQ2D_GetScreenRect(&screen);
        if (pClip->TopLeft.Y == screen.TopLeft.Y && pClip->BotRight.Y == screen.BotRight.Y)
            m_Rows.emplace_back(-1, -1);
        else
            m_Rows.emplace_back(static_cast<int>(pClip->TopLeft.Y), static_cast<int>(pClip->BotRight.Y));
        tStripedScene::ProcessSortBin(p, High);
    }
};

// With edge smoothing, a cover noted with a promise that it will be drawn again spares the next frame's first pass
// too the scene in its rows, while its drawer says before the frame that it holds and nothing stacked has changed.
// A promise broken as the frame draws (the cover not drawn, drawn translucent, over fewer rows, or not promised
// again) has the first pass drawn again whole: every frame is the one drawn with nothing promised.
TEST_F(tScreenGolden, EdgeSmoothingLeavesTheSceneOutOfTheFirstPassUnderACoverPromisedTheFrameBefore)
{
    tMenuLib::SetEdgeSmoothing(true);
    FullScreen();
    // The frame starts from the screen's colour, as the first pass drawn again does.
    ZQScreen_SetColour(0x202028FF);
    tClippedScene scene;
    StackCoverScreen("promised_cover", DrawPromisedCover);
    tMenuLib& lib = tMenuLib::Get();
    // One frame: the rows of each draw of the scene, and the whole frame.
    auto render = [&](const tPromisedCover& Promised, std::vector<uint8_t>* pFrame)
    {
        s_Promised = Promised;
        scene.m_Rows.clear();
        *pFrame = RenderOverScene(scene);
        return scene.m_Rows;
    };
    // The same cover drawn with nothing promised the frame before.
    auto unpromised = [&](tDrawnCover Cover)
    {
        std::vector<uint8_t> frame;
        lib.ForgetCover(&s_Promised);
        render({Cover, false, false}, &frame);
        return frame;
    };
    using tRows = std::vector<std::pair<int, int>>;
    const tRows whole{{-1, -1}}, around{{0, 60}, {420, 480}}, secondAround{{0, 61}, {420, 480}};
    auto join = [](std::initializer_list<tRows> Parts)
    {
        tRows out;
        for (const tRows& p : Parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const tDrawnCover opaque{0.0f, 60.0f, 640.0f, 420.0f, 0x2040A0FF, true};
    const tDrawnCover translucent{0.0f, 60.0f, 640.0f, 420.0f, 0x2040A0F0, false};
    const tDrawnCover shorter{0.0f, 60.0f, 640.0f, 400.0f, 0x2040A0FF, true};
    const tDrawnCover none{0.0f, 0.0f, 0.0f, 0.0f, 0x00000000, false};
    struct tCase
    {
        const char* Name;
        tPromisedCover Next; // the frame drawn after one that promised the opaque cover
        bool Trusted;        // the first pass drawn around the rows
        bool Redrawn;        // and then again whole
    } const cases[] = {
        {"kept", {opaque, true, true}, true, false},
        {"drawn_without_a_new_promise", {opaque, false, true}, true, true},
        {"said_not_to_hold", {opaque, true, false}, false, false},
        {"not_drawn", {none, true, true}, true, true},
        {"translucent", {translucent, true, true}, true, true},
        {"over_fewer_rows", {shorter, true, true}, true, true},
    };
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> frame;
        const std::vector<uint8_t> first = unpromised(opaque);
        EXPECT_EQ(render({opaque, true, true}, &frame), join({whole, secondAround})) << "promised, not yet trusted";
        EXPECT_TRUE(frame == first);
        const std::vector<uint8_t> expected = unpromised(c.Next.Cover);
        EXPECT_EQ(render({opaque, true, true}, &frame), join({whole, secondAround}));
        const tRows rows = render(c.Next, &frame);
        const bool coversAgain = c.Next.Cover.Noted && c.Next.Cover.Rgba == 0x2040A0FF;
        const tRows second = coversAgain ? (c.Next.Cover.Y1 == 420.0f ? secondAround : tRows{{0, 61}, {400, 480}})
                                         : whole;
        const tRows firstPass = c.Trusted ? (c.Redrawn ? join({around, whole}) : around) : whole;
        EXPECT_EQ(rows, join({firstPass, second}));
        EXPECT_TRUE(frame == expected) << "the frame as drawn with nothing promised";
    }
    // Taken only while nothing stacked changed: a screen put above it, or the promise forgotten.
    std::vector<uint8_t> frame;
    render({opaque, true, true}, &frame);
    tMLScreen* pAbove = Screen("above_the_cover");
    Box("above_box", pAbove->GetRoot(), Coloured("SAboveBox", 0x30E0D0FF), 100, 100, 40, 40);
    LayOut(pAbove->GetRoot());
    lib.DoInsertScreen(pAbove, tMLScreen::INSERT_LAST, 0, nullptr, false, false);
    EXPECT_EQ(render({opaque, true, true}, &frame), join({whole, secondAround})) << "a screen above";
    EXPECT_EQ(render({opaque, true, true}, &frame), join({around, secondAround}));
    lib.RemoveScreen(1L, nullptr);
    EXPECT_EQ(render({opaque, true, true}, &frame), join({whole, secondAround})) << "the screen above gone";
    lib.ForgetCover(&s_Promised);
    EXPECT_EQ(render({opaque, true, true}, &frame), join({whole, secondAround})) << "forgotten";
    lib.ForgetCover(&s_Promised);
    lib.RemoveScreen(0L, nullptr);
    tZQBinSort::Release();
}

// A screen's own background picture is drawn centred on the screen, under its controls.
TEST_F(tScreenGolden, AScreensBackgroundIsDrawnUnderIt)
{
    tMLScreen* pScreen = Screen("withbg");
    Box("withbg_box", pScreen->GetRoot(), Coloured("SWithBG", 0x3060D0FF), 300, 200, 20, 20);
    LayOut(pScreen->GetRoot());
    pScreen->SetBackground(Solid("Background", 128, 64, 0xFFD03030));
    tMenuLib::Get().GoTo(pScreen, 0, false);
    tMenuLib::Get().DoGoTo();
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    ZQ2D_ClearRegion(&screen, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
    tMenuLib::Get().Render(false);
    EXPECT_EQ(zq2dtest::Pixel(260, 215), 0xD03030u) << "the picture, 128 x 64 round the centre";
    EXPECT_EQ(zq2dtest::Pixel(310, 210), 0x3060D0u) << "the controls over it";
    EXPECT_EQ(zq2dtest::Pixel(250, 200), 0x202028u) << "outside the picture";
    pScreen->SetBackground(nullptr);
}

// The layout rectangle follows the TV-safe zone while it is switched on.
TEST_F(tScreenGolden, TheLayoutRectangleIsTheSafeZoneWhenAsked)
{
    tZQ2DBox safe, whole;
    ZQ2D_GetSafeZone(&safe);
    ZQ2D_GetScreenRect(&whole);
    ASSERT_GT(safe.TopLeft.X, whole.TopLeft.X);
    tMLScreen::SetSafeZone(true);
    EXPECT_EQ(tMLScreen::GetLayoutRect().TopLeft.X, safe.TopLeft.X);
    EXPECT_EQ(tMLScreen::GetLayoutRect().BotRight.Y, safe.BotRight.Y);
    tMLScreen::SetSafeZone(false);
    EXPECT_EQ(tMLScreen::GetLayoutRect().TopLeft.X, whole.TopLeft.X);
    EXPECT_EQ(tMLScreen::GetLayoutRect().BotRight.Y, whole.BotRight.Y);
}
} // namespace
