// Pop-up menu placement: the geometry case by case, the guarantee that a menu stays on the layout rectangle
// whatever the anchor and sizes, and the screen's preparation of a menu about to open.
#include "MenuLib/MLMenuPlace.h"
#include "MenuLibTestSupport.h"

#include <string>
#include <vector>

namespace
{
// The 1920 by 1080 layout rectangle centred on the origin.
constexpr int32_t SX = -960, SY = -540, SW = 1920, SH = 1080;

// Runs one placement against the fixed rectangle, whose edges are x -960 to 960 and y -540 to 540.
// The inputs are all plain fields, so they must be set before Calc, which leaves its results in
// the same object.
tMLMenuPlace Place(int32_t Direction, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom, int32_t W, int32_t H)
{
    tMLMenuPlace p;
    p.Left = Left;
    p.Top = Top;
    p.Right = Right;
    p.Bottom = Bottom;
    p.Width = W;
    p.Height = H;
    p.Direction = Direction;
    p.ScreenX = SX;
    p.ScreenY = SY;
    p.ScreenW = SW;
    p.ScreenH = SH;
    p.Calc();
    return p;
}

// Each row gives one anchor and menu size with the exact result. For the drop-down near the
// bottom, 440 + 300 passes 540, so the menu ends at the anchor's top instead: 400 - 300 = 100.
TEST(MLMenuPlaceTest, DirectionsFlipsAndScrolling)
{
    struct tCase
    {
        const char* pWhat;
        // Dir is the direction asked for: 0 centred, 1 up, 2 down, 3 left, 4 right, 5 centred
        // without fade. L, T, R and B are the anchor's edges, W and H the menu's full size.
        int32_t Dir, L, T, R, B, W, H;
        // Fade is the side the menu really opened on, so a flipped menu reports the opposite of
        // Dir; -1 means no fade.
        int32_t X, Y, Fade;
        bool Scroll;
        // The height left for a scrolling menu. With the anchor at 100 to 140 there is 640 above
        // and 400 below, so a menu 900 high goes above with room 640. Rows that don't scroll hold
        // -1, which is not compared.
        int32_t Room;
    } const cases[] = {
        {"drop-down with room", 2, 0, 0, 200, 40, 200, 300, 0, 40, 2, false, -1},
        {"drop-down near the bottom opens upward", 2, 0, 400, 200, 440, 200, 300, 0, 100, 1, false, -1},
        {"drop-down fitting neither way scrolls from the top", 2, 0, 100, 200, 140, 200, 900, 0, -540, 1, true, 640},
        {"drop-down fitting neither way scrolls below", 2, 0, -100, 200, -60, 200, 900, 0, -60, 2, true, 600},
        {"left at the left edge flips right", 3, -960, 0, -760, 40, 300, 100, -760, 0, 4, false, -1},
        {"left with room", 3, 0, 0, 200, 40, 300, 100, -300, 0, 3, false, -1},
        {"right at the right edge flips left", 4, 760, 0, 960, 40, 300, 100, 460, 0, 3, false, -1},
        {"right with room", 4, 0, 0, 200, 40, 300, 100, 200, 0, 4, false, -1},
        {"right, no room either side", 4, -100, 0, 100, 40, 1000, 100, -40, 0, 4, false, -1},
        {"beside, too low, ends level with the anchor's bottom", 4, 0, 400, 200, 440, 300, 300, 200, 140, 4, false, -1},
        {"beside, too tall for below, pushed up to the bottom edge", 4, 0, 0, 200, 40, 300, 600, 200, -60, 4, false,
         -1},
        {"up with room", 1, 0, 0, 200, 40, 200, 300, 0, -300, 1, false, -1},
        {"up without room opens below", 1, 0, -500, 200, -460, 200, 300, 0, -460, 2, true, 1000},
        {"centred", 0, 0, 0, 200, 40, 400, 200, -200, -100, 0, false, -1},
        {"centred without fade", 5, 0, 0, 200, 40, 400, 200, -200, -100, -1, false, -1},
        // The layout rectangle holds whatever the layout asks:
        {"wider than the screen starts at its left edge", 2, 100, 0, 300, 40, 2400, 100, -960, 40, 2, false, -1},
        {"centred and larger than the screen", 0, 0, 0, 10, 10, 3000, 2000, -960, -540, 0, true, 1080},
        {"anchor far below the screen: centred", 2, 0, 3000, 200, 3040, 200, 300, 0, -150, 1, false, -1},
        {"anchor far right", 4, 5000, 0, 5200, 40, 300, 100, 660, 0, 3, false, -1},
        {"anchor far above, opening up", 1, 0, -4000, 200, -3960, 200, 300, 0, -540, 2, true, 1080},
        {"unknown direction opens downwards", 7, 0, 0, 200, 40, 200, 300, 0, 40, 2, false, -1},
    };
    for (const tCase& c : cases)
    {
        const tMLMenuPlace p = Place(c.Dir, c.L, c.T, c.R, c.B, c.W, c.H);
        EXPECT_EQ(p.X, c.X) << c.pWhat;
        EXPECT_EQ(p.Y, c.Y) << c.pWhat;
        EXPECT_EQ(p.FadeType, c.Fade) << c.pWhat;
        EXPECT_EQ(p.ScrollV, c.Scroll) << c.pWhat;
        if (c.Scroll)
        {
            EXPECT_EQ(p.ScrollRoom, c.Room) << c.pWhat;
        }
    }
}

// Sweeps 10 directions, 12 by 12 anchor positions and 8 by 8 sizes, 92160 placements, checking
// only the bounds and not the exact spot.
TEST(MLMenuPlaceTest, EveryMenuStaysOnTheLayoutRectangle)
{
    const int32_t positions[] = {-5000, -980, -960, -700, -200, 0, 300, 500, 540, 800, 960, 5000};
    // 1079 and 1080 sit on either side of filling the height, 1500 fits across but not down, and
    // 4000 fits neither way.
    const int32_t sizes[] = {0, 1, 150, 500, 1079, 1080, 1500, 4000};
    long checked = 0;
    // The range runs past both ends of the known directions 0 to 5, so unknown values must stay in
    // bounds too.
    for (int32_t dir = -1; dir <= 8; ++dir)
        for (int32_t x : positions)
            for (int32_t y : positions)
                for (int32_t w : sizes)
                    for (int32_t h : sizes)
                    {
                        const tMLMenuPlace p = Place(dir, x, y, x + 200, y + 40, w, h);
                        const std::string what = "dir " + std::to_string(dir) + " at " + std::to_string(x) + "," +
                                                 std::to_string(y) + " size " + std::to_string(w) + "x" +
                                                 std::to_string(h);
                        // ASSERT rather than EXPECT ends the test at the first bad placement,
                        // instead of reporting thousands of them.
                        ASSERT_GE(p.X, SX) << what;
                        ASSERT_GE(p.Y, SY) << what;
                        // A menu wider than the rectangle can only be held at the left edge, so
                        // its right edge is checked just for widths up to 1920.
                        if (w <= SW)
                        {
                            ASSERT_LE(p.X + w, SX + SW) << what;
                        }
                        // The height needs no such condition: a menu that is too tall scrolls, and
                        // ShownHeight rather than h is what must fit.
                        ASSERT_LE(p.Y + p.ShownHeight(), SY + SH) << what;
                        ASSERT_GE(p.FadeType, -1) << what;
                        ASSERT_LE(p.FadeType, 4) << what;
                        if (p.ScrollV)
                        {
                            ASSERT_GE(p.ScrollRoom, 0) << what;
                            ASSERT_LE(p.ScrollRoom, SH) << what;
                        }
                        ++checked;
                    }
    EXPECT_GT(checked, 0);
}

// A direction of 0 or more is used as it stands if known, so 1 with arrow 4 stays 1. With -1 the
// arrow decides, and with -2 it does so too, except that arrow 0 gives 2. Anything unknown, such
// as 9, -3 or arrow 6, falls back to 2, downwards.
TEST(MLMenuPlaceTest, DirectionsFromTheAnchorsStyle)
{
    struct tCase
    {
        long Dir, Arrow;
        int32_t Expected;
    } const cases[] = {{-1, 3, 3}, {-1, 0, 0}, {-2, 0, 2}, {-2, 4, 4}, {1, 4, 1}, {-1, 6, 2}, {9, 0, 2}, {-3, 1, 2}};
    for (const tCase& c : cases)
        EXPECT_EQ(tMLMenuPlace::ResolveDirection(c.Dir, c.Arrow), c.Expected) << c.Dir << " with arrow " << c.Arrow;
}

// Global because the sound callback is a plain function and can't carry a fixture pointer; SetUp
// empties it for each test.
std::vector<std::string> g_PlaceSounds;
void* RecordPlaceSound(const char* pName, bool)
{
    g_PlaceSounds.push_back(pName);
    return nullptr;
}

// The layout rectangle, the sound callback and the mute flag are static in tMLScreen and outlive a
// test, so the fixture saves or resets them around each case.
class MLMenuPlaceScreenTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        tZQAssetPool::SetGroup(m_pGroup);
        tMLScreen::SetPlaySoundCallback(RecordPlaceSound);
        g_PlaceSounds.clear();
        m_Saved[0] = tMLScreen::m_sScreenX;
        m_Saved[1] = tMLScreen::m_sScreenY;
        m_Saved[2] = tMLScreen::m_sScreenW;
        m_Saved[3] = tMLScreen::m_sScreenH;
    }
    // A screen placing its menus on 640 by 480 from the origin (a new screen takes the rectangle other cases may
    // have changed).
    tMLScreen* PlacingScreen()
    {
        tMLScreen* pScreen = MakeScreen("s");
        tMLScreen::m_sScreenX = 0;
        tMLScreen::m_sScreenY = 0;
        tMLScreen::m_sScreenW = 640;
        tMLScreen::m_sScreenH = 480;
        return pScreen;
    }
    void TearDown() override
    {
        tMLScreen::SetPlaySoundCallback(nullptr);
        tMLScreen::SetMuteOpenMenu(false);
        tMLScreen::m_sScreenX = m_Saved[0];
        tMLScreen::m_sScreenY = m_Saved[1];
        tMLScreen::m_sScreenW = m_Saved[2];
        tMLScreen::m_sScreenH = m_Saved[3];
        tMenuLibTest::TearDown();
    }
    // The rectangle as found, in the order x, y, width, height; SetUp and TearDown must agree on
    // it.
    int16_t m_Saved[4] = {};
};

TEST_F(MLMenuPlaceScreenTest, OpeningAMenuPlacesItAndPlaysTheOpenSound)
{
    tMLScreen* pScreen = PlacingScreen();
    tMLBaseControl* pButton = MakeControl("button", pScreen->GetRoot());
    pButton->SetPosition(100, 50);
    tMLBaseControl* pMenu = MakeControl("menu");
    pScreen->OpenMenu(0, pMenu, pButton, tMLMenuPlace::DIR_RIGHT, nullptr, 0);
    EXPECT_EQ(g_PlaceSounds, std::vector<std::string>{"OpenMenu"});
    EXPECT_EQ(tMLScreen::GetMenuFadeType(), tMLMenuPlace::DIR_RIGHT);
    EXPECT_EQ(pMenu->GetParent(), nullptr) << "out of the temporary parent";
    EXPECT_EQ(pMenu->GetRelativeX(), 100) << "to the right of its anchor (nothing is laid out: zero sizes)";
    EXPECT_EQ(pMenu->GetRelativeY(), 50);
    EXPECT_EQ(tMLScreen::GetNumMenusOpen(), 1);

    tMLScreen::SetMuteOpenMenu(true);
    tMLBaseControl* pSecond = MakeControl("second");
    // The centred direction without fade is reported as fade type -1, not as its own number.
    pScreen->OpenMenu(0, pSecond, pButton, tMLMenuPlace::DIR_CENTRE_NOFADE, nullptr, 0);
    EXPECT_EQ(g_PlaceSounds.size(), 1u) << "muted";
    EXPECT_EQ(tMLScreen::GetMenuFadeType(), -1);
}

// Opens one menu more than MAXMENUS and expects the count to stop at the limit, with the last menu
// reported as not open.
TEST_F(MLMenuPlaceScreenTest, TheEleventhMenuIsRefused)
{
    tMLScreen* pScreen = PlacingScreen();
    tMLBaseControl* pButton = MakeControl("button", pScreen->GetRoot());
    std::vector<tMLBaseControl*> menus;
    // Each menu opens from an item of the one before.
    tMLBaseControl* pOpener = pButton;
    for (int i = 0; i < tMLScreen::MAXMENUS + 1; ++i)
    {
        tMLBaseControl* pMenu = MakeControl(("menu" + std::to_string(i)).c_str());
        pScreen->OpenMenu(0, pMenu, pOpener, tMLMenuPlace::DIR_DOWN, nullptr, 0);
        menus.push_back(pMenu);
        // The next opener must lie inside the menu just opened, so that the menus stack up as a
        // chain.
        pOpener = MakeControl(("item" + std::to_string(i)).c_str(), pMenu);
    }
    EXPECT_EQ(tMLScreen::GetNumMenusOpen(), tMLScreen::MAXMENUS);
    EXPECT_TRUE(m_Asserts.Saw("Maximum number of menus open on this screen"));
    EXPECT_EQ(tMLScreen::IsMenuOpen(menus.back()), -1);
    // The open menus are counted statically, so they are all closed here to keep them from
    // reaching the next test. The false means no value is handed to the openers.
    pScreen->CloseMenu(true, false, 0, true);
}
} // namespace
