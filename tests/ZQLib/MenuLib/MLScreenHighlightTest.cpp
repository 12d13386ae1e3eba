// A demo screen built in code, driven headless by an input script through the manager's frame update: the pad
// moves the highlight, the pointer picks controls, select runs their functions; then the highlight's own rules
// (links kept or cleared, several users, unusable highlights, quick navigation).
#include "MLControlTestSupport.h"
#include "MLTestCursor.h"
#include "../ZQ2D/ZQ2DTestScreen.h"
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLHooks.h"
#include "MenuLib/MLMenu.h"
#include "MenuLib/MLScreen.h"
#include "ZQCursor/ZQCursor.h"
#include "ZQFont/ZQFont.h"
#include "ZQSnd/ZQSnd.h"

#include <string>
#include <vector>

namespace
{
using tCtrl = tMLBaseControl;
constexpr uint32_t LEFT = 0x1, RIGHT = 0x2, UP = 0x4, DOWN = 0x8, BUTTON3 = 0x40, BUTTON4 = 0x80, SELECT = 0x400000,
                   BACK = 0x800000;

struct tCall
{
    std::string Control;
    std::string Other;
    tAction Action;
    long User;
};
std::vector<tCall> g_Calls;
void Record(tMLBaseControl* pCtrl, tMLBaseControl* pOther, tAction Action, long User, void*)
{
    if (Action == ACTION_MAINACTION || Action == ACTION_AUTOCLICK || Action == ACTION_GAINEDFOCUS ||
        Action == ACTION_LOSTFOCUS || Action == ACTION_SECONDACTION || Action == ACTION_OPENSUBMENU)
        g_Calls.push_back({pCtrl->GetName(), pOther != nullptr ? pOther->GetName() : "", Action, User});
}
void* g_Veto = nullptr;
void* MouseVeto(tMLScreen*, long, void*, void*)
{
    return g_Veto;
}

class MLScreenHighlightTest : public tControlTest
{
  protected:
    void SetUp() override
    {
        tControlTest::SetUp();
        g_Calls.clear();
        g_Veto = nullptr;
        m_Styles[0]->SetAcceptHighlight(true);
        // Scrolling runs through the control animations, which reach the controls through this access.
        tMLAnim2DVec::SetControlAccess({tMLBaseControl::GetAnimValues, tMLBaseControl::SetAnimValues});
        m_pScreen = MakeScreen("demo", false);
        tZQAssetPool::CreateGroup("//MLTest/demo", true);
        m_pRoot = Place("root", nullptr, 0, 0, 640, 480, false);
        m_pScreen->SetRoot(m_pRoot);
        // The controls keep the places the test gives them.
        m_pScreen->AddUpdate(tMLScreen::UPDATE_PAUSEUPDATES);
        m_pFn = tMLBaseControl::CreateFunction("DemoSelect", Record);
        m_Owned.push_back(m_pFn);
        // Title, then a column of three buttons with a fourth beside the first.
        Place("title", m_pRoot, 0, 0, 640, 40, false);
        m_pA = Button("btna", 20, 50);
        m_pD = Button("btnd", 300, 50, true);
        m_pB = Button("btnb", 20, 80);
        m_pC = Button("btnc", 20, 110);
        Users(1);
        // The pointer's ray comes from the game's camera through the pointer's place on the video screen.
        ASSERT_TRUE(zq2dtest::StartScreen());
        AimMenuCameraAsTheGame();
        tMenuLib::Get().SetCursor(0, &m_Cursor);
        tMenuLib::Get().GoTo(m_pScreen, 0, false);
        Frame(0);
    }
    // Slots 0 to n-1, each driven by the input user of its number.
    static void Users(long n)
    {
        for (long u = 0; u < n; ++u)
        {
            tMenuLib::Get().SetAllowedUserMask(u, 1ul << u);
            tMenuLib::Get().SetCurrentUser(u, u);
        }
    }
    void TearDown() override
    {
        tMenuLib::SetNextPrevMenuViaLeftRight(false);
        tMenuLib::Get().SetCursor(0, nullptr);
        RestoreMenuVirtualWidth();
        zq2dtest::StopScreen();
        // A scroll still running goes before its control does.
        for (tCtrl* p : m_Placed)
            tMLAnim2DVec::RemoveControl(p);
        tControlTest::TearDown();
        // After the controls that refer to them.
        for (tMLStyle* p : m_ExtraStyles)
            p->Release();
    }
    // A further style of the test's own, kept until the controls are gone.
    tMLStyle* NewStyle(const char* pName)
    {
        tMLStyle* p = new tMLStyle(pName, "", false, 1, 60);
        p->IncRef();
        m_ExtraStyles.push_back(p);
        return p;
    }
    tCtrl* Place(const char* pName, tCtrl* pParent, short x, short y, short w, short h, bool Accept, bool Joins = false)
    {
        // Placed by hand: the screen's layout pass is paused (see SetUp).
        tCtrl* p = MakeControl(pName, pParent);
        m_Placed.push_back(p);
        p->SetStyle(Accept ? m_Styles[0] : m_Styles[2], false);
        p->SetLaidOut(x, y, w, h);
        if (Joins)
            p->SetLaidOutLineHeight(-1);
        return p;
    }
    tCtrl* Button(const char* pName, short x, short y, bool Joins = false)
    {
        tCtrl* p = Place(pName, m_pRoot, x, y, 200, 24, true, Joins);
        p->SetSelectFn(m_pFn);
        return p;
    }
    // One frame of the menus with the pad of user 0 holding Buttons (26 ms later than the last).
    void Frame(uint32_t Buttons, uint32_t ms = 26)
    {
        m_pInput->User(0).Hold(Buttons);
        g_MenuTestTime += ms;
        tMenuLib::Get().Update(static_cast<float>(ms));
    }
    // Press and let go.
    void Tap(uint32_t Buttons)
    {
        Frame(Buttons);
        Frame(0);
    }
    void Point(float x, float y)
    {
        m_Cursor.MoveTo(x, y);
        Frame(0);
    }
    tCtrl* Highlight(long User = 0) const { return m_pScreen->GetHighlighted(User); }
    // A pop-up menu of two items, one above the other, each calling the recording function.
    tMLMenu* TwoItemMenu(const char* pFirst, const char* pSecond, tMLMenuItem* (&rItems)[2])
    {
        tMLStyle* styles[5] = {m_Styles[0], m_Styles[0], m_Styles[0], m_Styles[0], m_Styles[0]};
        for (tMLStyle* p : styles)
            p->IncRef();
        tMLMenu* pMenu = new tMLMenu("Menu", m_Styles[2], styles);
        m_Owned.push_back(pMenu);
        const char* names[2] = {pFirst, pSecond};
        for (int i = 0; i < 2; ++i)
        {
            rItems[i] = static_cast<tMLMenuItem*>(pMenu->AddItem(names[i]));
            m_Owned.push_back(rItems[i]);
            EXPECT_TRUE(rItems[i]->AddControlInside(pMenu));
            rItems[i]->SetLaidOut(0, static_cast<short>(30 * i), 100, 24);
            rItems[i]->SetSelectFn(m_pFn);
        }
        return pMenu;
    }
    // The controls whose functions heard of a sub-menu opening, in order.
    static std::vector<std::string> SubMenuOpenings()
    {
        std::vector<std::string> names;
        for (const tCall& c : g_Calls)
            if (c.Action == ACTION_OPENSUBMENU)
                names.push_back(c.Control);
        return names;
    }
    std::vector<std::string> Selected() const
    {
        std::vector<std::string> names;
        for (const tCall& c : g_Calls)
            if (c.Action == ACTION_MAINACTION || c.Action == ACTION_AUTOCLICK)
                names.push_back(c.Control + (c.Other.empty() || c.Other == c.Control ? "" : "<" + c.Other) +
                                (c.Action == ACTION_AUTOCLICK ? "(auto)" : ""));
        return names;
    }

    tMLScreen* m_pScreen = nullptr;
    std::vector<tCtrl*> m_Placed;
    tCtrl* m_pRoot = nullptr;
    tMLSelectFn* m_pFn = nullptr;
    tCtrl *m_pA = nullptr, *m_pB = nullptr, *m_pC = nullptr, *m_pD = nullptr;
    tTestCursor m_Cursor;
    std::vector<tMLStyle*> m_ExtraStyles;
};

TEST_F(MLScreenHighlightTest, ThePadMovesTheHighlightAndSelectRunsTheFunction)
{
    ASSERT_EQ(tMLHistory::Get().GetCurrentScreen(), m_pScreen);
    EXPECT_EQ(Highlight(), m_pA) << "the first highlightable control";
    EXPECT_EQ(m_pA->GetState(), MLSTATE_OVER);
    const struct
    {
        uint32_t Pad;
        tCtrl* Expected;
    } script[] = {
        {DOWN, m_pB},
        {DOWN, m_pC},
        {DOWN, m_pC},
        {UP, m_pB},
        {UP, m_pA},
        {RIGHT, m_pD},
        {DOWN, m_pB},
        {UP, m_pD} /* the column of the cursor */,
        {LEFT, m_pA},
        {LEFT, m_pA},
        {LEFT | DOWN, m_pA} /* left only */,
    };
    int step = 0;
    for (const auto& s : script)
    {
        Tap(s.Pad);
        EXPECT_EQ(Highlight(), s.Expected)
            << "step " << step << ": " << (Highlight() != nullptr ? Highlight()->GetName() : "none");
        ++step;
    }
    EXPECT_EQ(m_pB->GetState(), MLSTATE_NORMAL) << "a control left behind returns to normal";

    Frame(SELECT);
    EXPECT_EQ(m_pA->GetState(), MLSTATE_CLICKED) << "held select shows the press";
    EXPECT_TRUE(Selected().empty()) << "nothing runs before the release";
    Frame(0);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"btna"}));
    EXPECT_EQ(g_Calls.back().User, 0);
}

TEST_F(MLScreenHighlightTest, ThePointerPicksControlsAndEmptySpaceDropsTheHighlightUntilThePadIsUsed)
{
    Point(120, 122); // btnC
    EXPECT_EQ(Highlight(), m_pC);
    EXPECT_EQ(m_pScreen->GetVCursorX(0), 120);
    EXPECT_EQ(m_pScreen->GetVCursorY(0), 122);
    Tap(SELECT);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"btnc"}));

    Point(600, 400);
    EXPECT_EQ(Highlight(), nullptr) << "nothing under the pointer";
    EXPECT_EQ(m_pScreen->GetHighlightedBeforeMouseOver(0), m_pC);
    Tap(UP);
    EXPECT_EQ(Highlight(), m_pB) << "the pad continues from the control highlighted before";

    // A screen handler may keep the highlight where it is.
    g_Veto = m_pScreen;
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_MOUSEHIGHLIGHT, MouseVeto);
    Point(30, 60);
    EXPECT_EQ(Highlight(), m_pB);
    g_Veto = nullptr;
    Point(31, 60);
    EXPECT_EQ(Highlight(), m_pA);

    // Within the digital time-out after a pad move the pointer is ignored.
    tMenuLib::Get().SetDigitalLockTimeOut(500);
    Tap(DOWN);
    EXPECT_EQ(Highlight(), m_pB);
    Point(120, 122);
    EXPECT_EQ(Highlight(), m_pB);
    tMenuLib::Get().SetDigitalLockTimeOut(0);
}

TEST_F(MLScreenHighlightTest, ReleasingOnAnotherControlSelectsOnlyWhatMayBeDragged)
{
    Point(30, 90); // btnB
    Frame(SELECT);
    m_Cursor.MoveTo(30, 120); // slide to btnC, select still held
    Frame(SELECT);
    EXPECT_EQ(m_pB->GetState(), MLSTATE_NORMAL) << "a control that may not be dragged lets go";
    Frame(0);
    EXPECT_TRUE(Selected().empty());

    m_pA->SetAllowDrag(true);
    Point(30, 60);
    Frame(SELECT);
    m_Cursor.MoveTo(30, 120);
    Frame(SELECT);
    EXPECT_EQ(m_pA->GetState(), MLSTATE_CLICKED) << "the dragged control";
    EXPECT_EQ(m_pC->GetState(), MLSTATE_OVER) << "the drop target";
    Frame(0);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"btnc<btna"}))
        << "the target's function, given the dragged control";
}

TEST_F(MLScreenHighlightTest, AnAutoClickControlClicksOnceASecondAfterItWasHighlighted)
{
    // A second user elsewhere on the screen must not make it click again.
    Users(2);
    Frame(0);
    m_pB->SetAutoClick(true);
    Tap(DOWN);
    ASSERT_EQ(Highlight(), m_pB);
    for (int i = 0; i < 30; ++i)
        Frame(0);
    EXPECT_TRUE(Selected().empty()) << "780 ms";
    for (int i = 0; i < 10; ++i)
        Frame(0);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"btnb(auto)"}));
    for (int i = 0; i < 60; ++i)
        Frame(0);
    EXPECT_EQ(Selected().size(), 1u) << "once";
    Tap(DOWN);
    Tap(UP);
    for (int i = 0; i < 45; ++i)
        Frame(0);
    EXPECT_EQ(Selected().size(), 2u) << "again after the highlight left it";
}

TEST_F(MLScreenHighlightTest, SetHighlightKeepsOrClearsTheLinkAndServesEveryUser)
{
    static tZQFontLink s_Links[3] = {};
    m_pC->SetLinks(s_Links, 3);
    m_pC->SetHighlightedLink(2);
    m_pScreen->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_CURSOR, m_pC, 0, false);
    EXPECT_EQ(m_pC->GetHighlightedLink(), 2) << "link 0 keeps";
    m_pScreen->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_CURSOR, m_pB, 0, false);
    m_pScreen->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_CURSOR, m_pC, -1, false);
    EXPECT_EQ(m_pC->GetHighlightedLink(), -1) << "-1 clears";
    m_pC->SetLinks(nullptr, 0);

    Users(2);
    m_pScreen->SetHighlight(-1, tMLScreen::HIGHLIGHTCHANGE_CURSOR, m_pD, -1, false);
    for (long u = 0; u < tMenuLib::MAXUSERS; ++u)
        EXPECT_EQ(Highlight(u), m_pD) << "user " << u << ", active or not";
    m_pScreen->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_CURSOR, m_pA, -1, false);
    EXPECT_EQ(m_pD->GetState(), MLSTATE_OVER) << "still user 1's highlight";
    m_pScreen->SetHighlight(1, tMLScreen::HIGHLIGHTCHANGE_CURSOR, m_pA, -1, false);
    EXPECT_EQ(m_pD->GetState(), MLSTATE_NORMAL);
}

TEST_F(MLScreenHighlightTest, AnUnusableHighlightMovesToTheNearestPreviousThenNextThenUp)
{
    tCtrl* pPanel = Place("panel", m_pRoot, 0, 200, 300, 100, false);
    tCtrl* p1 = Place("p1", pPanel, 0, 0, 100, 20, true);
    tCtrl* p2 = Place("p2", pPanel, 0, 20, 100, 20, true);
    tCtrl* p3 = Place("p3", pPanel, 0, 40, 100, 20, true);
    const struct
    {
        tCtrl* Disable;
        tCtrl* Expected;
    } steps[] = {{p2, p1}, {p1, p3}, {p3, m_pC}};
    m_pScreen->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_CURSOR, p2, -1, false);
    for (const auto& s : steps)
    {
        m_pScreen->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_CURSOR, s.Disable, -1, false);
        s.Disable->SetDisabled(true);
        EXPECT_EQ(Highlight(), s.Expected) << s.Disable->GetName();
    }
}

TEST_F(MLScreenHighlightTest, Button4AloneJumpsToTheNextAreaButNotAfterServingAsAModifier)
{
    tMLStyle* pArea = m_Styles[1];
    pArea->SetQuickNavDefault(true);
    pArea->SetShortCut(tMLStyle::SHORTCUT_BUTTON4);
    tCtrl* pZone = Place("zone", m_pRoot, 0, 300, 300, 100, false);
    pZone->SetStyle(pArea, false);
    tCtrl* pInZone = Place("inzone", pZone, 0, 0, 100, 20, true);
    ASSERT_EQ(Highlight(), m_pA);
    Tap(BUTTON4);
    EXPECT_EQ(Highlight(), pInZone) << "pressed and let go alone";
    m_pScreen->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_CURSOR, m_pA, -1, true);
    Frame(BUTTON4);
    Frame(BUTTON4 | RIGHT);
    EXPECT_EQ(Highlight(), m_pD);
    Frame(0);
    EXPECT_EQ(Highlight(), m_pD) << "used as a modifier: no jump on release";
}
} // namespace

namespace
{
TEST_F(MLScreenHighlightTest, PointingAtAScrollBarRecordsItAndDraggingItScrollsTheList)
{
    tCtrl* pList = Place("list", m_pRoot, 300, 200, 200, 100, false);
    pList->SetScrollV(false, true);
    pList->SetScrollContent(400, 0);
    Place("row0", pList, 0, 0, 100, 20, true);
    const short bar = tMLBaseControl::GetVScrollBarWidth();
    ASSERT_GT(bar, 0);
    // The points lie in the middle of their layout units: the ray from the camera meets the plane a few hundredths
    // of a unit either side of where the pointer is, and the drag counts whole units.
    Point(499.5f, 250.5f); // on the bar strip, right of its left edge
    EXPECT_EQ(m_pScreen->GetScrollingBar(0), pList) << "recorded as the scroll control";
    EXPECT_EQ(Highlight(), m_pA) << "not highlighted";
    Frame(SELECT);
    m_Cursor.MoveTo(499.5f, 200.5f);
    Frame(SELECT); // dragged 50 up: the content follows by 50
    for (int i = 0; i < 200; ++i)
        Frame(SELECT, 16);
    EXPECT_EQ(pList->GetVScrollOffset(), 50);
    EXPECT_FALSE(pList->GetScrollAtBottom());
    Frame(0);
    EXPECT_TRUE(Selected().empty()) << "a bar drag selects nothing";
}
// Released buttons other than select: the second action runs on the highlight, back with button 4 asks for the
// forward history (which reports that it has none) and leaves the screen where it is.
TEST_F(MLScreenHighlightTest, SecondActionAndForwardButtonsActOnTheHighlight)
{
    tMenuLib::SetAllowNextPrevButtons(true);
    const struct
    {
        uint32_t Pad;
        size_t SecondActions;
        bool AskedForward;
    } cases[] = {
        {BUTTON3, 1, false},
        {BACK | BUTTON4, 0, true},
        {DOWN, 0, false},
    };
    for (const auto& c : cases)
    {
        g_Calls.clear();
        m_Asserts.Clear();
        Tap(c.Pad);
        size_t second = 0;
        for (const tCall& k : g_Calls)
            if (k.Action == ACTION_SECONDACTION)
            {
                ++second;
                EXPECT_EQ(k.Control, "btna");
                EXPECT_EQ(k.User, 0);
            }
        EXPECT_EQ(second, c.SecondActions) << "pad " << c.Pad;
        EXPECT_TRUE(Selected().empty()) << "the main action does not run";
        EXPECT_EQ(m_Asserts.Saw("Next screen not re-implimented yet."), c.AskedForward) << "pad " << c.Pad;
        EXPECT_EQ(tMLHistory::Get().GetCurrentScreen(), m_pScreen);
        if (c.Pad != DOWN)
        {
            EXPECT_EQ(Highlight(), m_pA);
        }
    }
    EXPECT_EQ(Highlight(), m_pB);
    tMenuLib::SetAllowNextPrevButtons(false);
}

// Selecting a control whose style resets hidden transitions starts that fade on the root: a hidden control's
// half-run transition is dropped, a shown one keeps its own.
TEST_F(MLScreenHighlightTest, SelectingAControlWhoseStyleResetsHiddenTransitionsResetsThem)
{
    tCtrl* pHidden = Place("hidden", m_pRoot, 400, 300, 50, 20, false);
    pHidden->SetVisible(false);
    tCtrl* pShown = Place("shown", m_pRoot, 400, 340, 50, 20, false);
    for (const bool reset : {false, true})
    {
        m_Styles[0]->SetResetNonVisibleTransitions(reset);
        pHidden->SetTransition(200);
        pShown->SetTransition(200);
        Tap(SELECT);
        EXPECT_EQ(pHidden->GetTransition(), reset ? 0 : 200) << "reset " << reset;
        EXPECT_EQ(pShown->GetTransition(), 200) << "reset " << reset;
    }
    m_Styles[0]->SetResetNonVisibleTransitions(false);
}
// Select on a menu item that has a sub-menu opens the sub-menu (the item's function hears of it) instead of choosing
// the item; an item without one is chosen and closes the menu.
TEST_F(MLScreenHighlightTest, ChoosingAnItemWithASubMenuOpensIt)
{
    tMLMenuItem* items[2] = {};
    tMLMenu* pMenu = TwoItemMenu("withsub", "plain", items);
    tCtrl* pSub = Place("sub", nullptr, 0, 0, 100, 60, false);
    Place("subitem", pSub, 0, 0, 100, 24, true);
    pSub->IncRef();
    items[0]->SetSubMenu(pSub);

    const struct
    {
        tMLMenuItem* Item;
        long MenusOpen;
        std::vector<std::string> Chosen;
        std::vector<std::string> OpenSubMenu;
    } cases[] = {
        {items[0], 2, {}, {"withsub"}}, {items[1], 0, {"plain"}, {}}, // chosen: the menu closes
    };
    for (const auto& c : cases)
    {
        g_Calls.clear();
        m_pScreen->OpenMenu(0, pMenu, m_pA, -1, nullptr, 0);
        ASSERT_EQ(tMLScreen::GetNumMenusOpen(), 1);
        m_pScreen->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_OPENMENU, c.Item, -1, true);
        Tap(SELECT);
        EXPECT_EQ(tMLScreen::GetNumMenusOpen(), c.MenusOpen) << c.Item->GetName();
        if (c.MenusOpen == 2)
        {
            EXPECT_EQ(tMLScreen::GetOpenMenu(1), pSub);
        }
        EXPECT_EQ(Selected(), c.Chosen) << c.Item->GetName();
        EXPECT_EQ(SubMenuOpenings(), c.OpenSubMenu) << c.Item->GetName();
        while (tMLScreen::GetNumMenusOpen() > 0)
            m_pScreen->CloseMenu(true, false, 0, true);
    }
    items[0]->SetSubMenu(nullptr);
}
// Inside a menu chain, left and right that find no neighbour step sideways: right on a focused item opens the
// sub-menu it previews (its function hears of the opening, nothing is chosen), left from a sub-menu returns to the
// focused item that opened it and the sub-menu falls back to a preview. Items that do not take the focus, and
// openers outside the chain, stay put.
TEST_F(MLScreenHighlightTest, LeftAndRightStepIntoAndOutOfSubMenusOfFocusedItems)
{
    tMLMenuItem* items[2] = {};
    tMLMenu* pMenu = TwoItemMenu("focused", "plain", items);
    items[0]->SetGainFocus(true);
    tCtrl* pSub = Place("sub", nullptr, 120, 0, 100, 60, false);
    tCtrl* pSubItem = Place("subitem", pSub, 120, 0, 100, 24, true);
    pSub->IncRef();
    items[0]->SetSubMenu(pSub);

    // Each case starts from the menu opened from a plain button, with the focused item, highlighted first, showing
    // its sub-menu as a preview under the menu.
    const struct
    {
        tCtrl* Start;
        std::vector<uint32_t> Pads;
        tCtrl* Highlight;
        tCtrl* Below; // the open menus, bottom to top; none: not looked at
        tCtrl* Top;
        std::vector<std::string> OpenSubMenu;
    } cases[] = {
        {items[0], {RIGHT}, pSubItem, pMenu, pSub, {"focused"}},
        {items[0], {RIGHT, RIGHT}, pSubItem, pMenu, pSub, {"focused"}}, // the sub-menu's item takes no focus
        // Back on the opener, whose regained focus asks for its preview again.
        {items[0], {RIGHT, LEFT}, items[0], nullptr, nullptr, {"focused", "focused"}},
        {items[1], {RIGHT}, items[1], pSub, pMenu, {}}, // no focus: right opens nothing
        {items[1], {LEFT}, items[1], pSub, pMenu, {}},  // the menu's opener is a plain button
    };
    for (const auto& c : cases)
    {
        const std::string name = std::string(c.Start->GetName()) + " pads " + std::to_string(c.Pads.size());
        m_pScreen->OpenMenu(0, pMenu, m_pA, -1, nullptr, 0);
        ASSERT_EQ(Highlight(), items[0]);
        ASSERT_EQ(tMLScreen::GetNumMenusOpen(), 2) << "the focused item shows its sub-menu";
        ASSERT_EQ(tMLScreen::GetOpenMenu(0), pSub);
        ASSERT_EQ(Highlight(), items[0]) << "a preview takes no highlight";
        m_pScreen->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_CURSOR, c.Start, -1, true);
        g_Calls.clear();
        for (uint32_t pad : c.Pads)
            Tap(pad);
        EXPECT_EQ(Highlight(), c.Highlight)
            << name << ": " << (Highlight() != nullptr ? Highlight()->GetName() : "none");
        if (c.Top != nullptr)
        {
            ASSERT_EQ(tMLScreen::GetNumMenusOpen(), 2) << name;
            EXPECT_EQ(tMLScreen::GetOpenMenu(0), c.Below) << name;
            EXPECT_EQ(tMLScreen::GetOpenMenu(1), c.Top) << name;
        }
        EXPECT_EQ(SubMenuOpenings(), c.OpenSubMenu) << name;
        EXPECT_TRUE(Selected().empty()) << name << ": a sideways step chooses nothing";
        while (tMLScreen::GetNumMenusOpen() > 0)
            m_pScreen->CloseMenu(true, false, 0, true);
    }
    items[0]->SetSubMenu(nullptr);
}
// The pad moving the highlight onto a focus-taking item inside an open pop-up menu shows the item's sub-menu as a
// preview under the menu, once however often it comes back; select on the item then opens the sub-menu for real
// (its function hears of it) and still chooses the item, which closes the chain.
TEST_F(MLScreenHighlightTest, MovingOntoAFocusedMenuItemPreviewsItsSubMenuAndChoosingItOpensIt)
{
    tMLMenuItem* items[2] = {};
    tMLMenu* pMenu = TwoItemMenu("plain", "focused", items);
    items[1]->SetGainFocus(true);
    tCtrl* pSub = Place("sub", nullptr, 120, 0, 100, 60, false);
    Place("subitem", pSub, 120, 0, 100, 24, true);
    pSub->IncRef();
    items[1]->SetSubMenu(pSub);

    m_pScreen->OpenMenu(0, pMenu, m_pA, -1, nullptr, 0);
    ASSERT_EQ(Highlight(), items[0]);
    ASSERT_EQ(tMLScreen::GetNumMenusOpen(), 1);
    const struct
    {
        uint32_t Pad;
        tCtrl* Highlight;
        long MenusOpen;
        tCtrl* Below; // the bottom menu while two are open
        size_t OpenSubMenuCalls;
        std::vector<std::string> Chosen;
    } steps[] = {
        {DOWN, items[1], 2, pSub, 1, {}},
        {UP, items[0], 2, pSub, 1, {}}, // the preview stays while the highlight is on a plain item
        {DOWN, items[1], 2, pSub, 2, {}},
        // Opened for real (the third call); closing the chain hands the item its focus back on the way out, which
        // asks for the preview once more before the item's menu closes too.
        {SELECT, m_pA, 0, nullptr, 4, {"focused"}},
    };
    int step = 0;
    for (const auto& s : steps)
    {
        Tap(s.Pad);
        EXPECT_EQ(Highlight(), s.Highlight)
            << "step " << step << ": " << (Highlight() != nullptr ? Highlight()->GetName() : "none");
        EXPECT_EQ(tMLScreen::GetNumMenusOpen(), s.MenusOpen) << "step " << step;
        if (s.MenusOpen == 2)
        {
            EXPECT_EQ(tMLScreen::GetOpenMenu(0), s.Below) << "step " << step;
            EXPECT_EQ(tMLScreen::GetOpenMenu(1), pMenu) << "step " << step;
        }
        EXPECT_EQ(SubMenuOpenings(), std::vector<std::string>(s.OpenSubMenuCalls, "focused")) << "step " << step;
        EXPECT_EQ(Selected(), s.Chosen) << "step " << step;
        ++step;
    }
    while (tMLScreen::GetNumMenusOpen() > 0)
        m_pScreen->CloseMenu(true, false, 0, true);
    items[1]->SetSubMenu(nullptr);
}

// A control of the menu bar whose select function opens its menu.
class tBarButton : public tMLBaseControl
{
  public:
    tBarButton(const char* pName, tMLBaseControl* pMenu) : tMLBaseControl(pName, CTRLTYPE_BUTTON, true), m_pMenu(pMenu)
    {
    }
    tMLBaseControl* OpensAMenu() override { return m_pMenu; }

  private:
    tMLBaseControl* m_pMenu;
};
tMLScreen* g_pBarScreen = nullptr;
void OpenBarMenu(tMLBaseControl* pCtrl, tMLBaseControl*, tAction Action, long User, void*)
{
    if (Action == ACTION_MAINACTION && g_pBarScreen != nullptr && pCtrl->OpensAMenu() != nullptr)
        g_pBarScreen->OpenMenu(User, pCtrl->OpensAMenu(), pCtrl, -1, nullptr, 0);
}

// A menu bar whose menus a shortcut opened: left and right that find nothing inside a menu close it and open the
// neighbouring menu of the bar (round the ends), while the manager allows it; otherwise they stay put, as they do in
// a menu the pad opened.
TEST_F(MLScreenHighlightTest, LeftAndRightStepAlongAMenuBarThatAShortcutOpened)
{
    constexpr uint32_t BUTTON1 = 0x10;
    tMLStyle* pBarStyle = m_Styles[1];
    pBarStyle->SetAcceptHighlight(true);
    pBarStyle->SetShortCut(tMLStyle::SHORTCUT_BUTTON1);
    pBarStyle->SetShortCutAction(tMLStyle::SHORTCUTACTION_OPEN);
    g_pBarScreen = m_pScreen;
    tMLSelectFn* pOpenFn = tMLBaseControl::CreateFunction("OpenBarMenu", OpenBarMenu);
    m_Owned.push_back(pOpenFn);
    tCtrl* pBar = Place("bar", m_pRoot, 0, 440, 640, 40, false);
    const char* names[3] = {"file", "edit", "view"};
    tCtrl* menus[3] = {};
    tCtrl* firstItems[3] = {};
    tCtrl* buttons[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        const short x = static_cast<short>(100 * i);
        menus[i] = Place((std::string(names[i]) + "menu").c_str(), nullptr, x, 300, 100, 60, false);
        firstItems[i] = Place((std::string(names[i]) + "1").c_str(), menus[i], x, 300, 100, 24, true);
        Place((std::string(names[i]) + "2").c_str(), menus[i], x, 330, 100, 24, true);
        tCtrl* p = new tBarButton(names[i], menus[i]);
        m_Owned.push_back(p);
        m_Placed.push_back(p);
        ASSERT_TRUE(p->AddControlInside(pBar));
        p->SetStyle(pBarStyle, false);
        p->SetLaidOut(x, 0, 100, 40);
        p->SetSelectFn(pOpenFn);
        buttons[i] = p;
    }
    tMLScreen::GetShortCuts().Scan(nullptr, 0);
    tMLScreen::GetShortCuts().Scan(m_pRoot, 0);

    const struct
    {
        bool ViaLeftRight;
        bool ByShortcut; // else the pad highlights "file" and selects it
        std::vector<uint32_t> Pads;
        int Open; // the bar menu open at the end
    } cases[] = {
        {true, true, {RIGHT}, 1},       {true, true, {RIGHT, RIGHT}, 2}, {true, true, {RIGHT, LEFT}, 0},
        {true, true, {LEFT}, 2}, // round the start of the bar
        {true, true, {DOWN, RIGHT}, 1}, {false, true, {RIGHT}, 0},       {true, false, {RIGHT}, 0},
    };
    for (const auto& c : cases)
    {
        std::string name = std::string(c.ViaLeftRight ? "via" : "not via") + (c.ByShortcut ? " shortcut" : " pad");
        for (uint32_t pad : c.Pads)
            name += pad == RIGHT ? " R" : pad == LEFT ? " L" : " D";
        tMenuLib::SetNextPrevMenuViaLeftRight(c.ViaLeftRight);
        if (c.ByShortcut)
        {
            Tap(BUTTON1);
            ASSERT_EQ(tMLScreen::GetShortCutOpenMenuNo(), 1) << name;
        }
        else
        {
            m_pScreen->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_CURSOR, buttons[0], -1, true);
            Tap(SELECT);
        }
        ASSERT_EQ(tMLScreen::GetNumMenusOpen(), 1) << name;
        ASSERT_EQ(tMLScreen::GetOpenMenu(0), menus[0]) << name;
        g_Calls.clear();
        for (uint32_t pad : c.Pads)
            Tap(pad);
        ASSERT_EQ(tMLScreen::GetNumMenusOpen(), 1) << name;
        EXPECT_EQ(tMLScreen::GetOpenMenu(0), menus[c.Open]) << name;
        EXPECT_EQ(tMLScreen::GetMenuParent(0), buttons[c.Open]) << name;
        EXPECT_EQ(Highlight(), firstItems[c.Open])
            << name << ": " << (Highlight() != nullptr ? Highlight()->GetName() : "none");
        EXPECT_TRUE(Selected().empty()) << name << ": no item is chosen";
        while (tMLScreen::GetNumMenusOpen() > 0)
            m_pScreen->CloseMenu(true, false, 0, true);
        tMLScreen::ResetShortCuts();
        tMLScreen::GetShortCuts().Scan(m_pRoot, 0);
        m_pScreen->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_CURSOR, m_pA, -1, true);
    }
    tMenuLib::SetNextPrevMenuViaLeftRight(false);
    g_pBarScreen = nullptr;
}
// A scrolled panel inside another scrolled panel: pressing on its bar puts the cursor on the middle of its thumb,
// where the bar draws it (below the panel's place on screen, which the outer scroll moved up), and dragging the
// thumb scrolls the inner panel alone.
TEST_F(MLScreenHighlightTest, TheThumbOfANestedScrolledPanelIsFoundWhereItIsDrawnAndDragsItsPanel)
{
    tCtrl* pOuter = Place("outer", m_pRoot, 300, 150, 300, 300, false);
    pOuter->SetScrollV(false, true);
    pOuter->SetScrollContent(600, 40);
    tCtrl* pInner = Place("inner", pOuter, 20, 100, 200, 100, false);
    pInner->SetScrollV(false, true);
    pInner->SetScrollContent(400, 0);
    Place("innerrow", pInner, 0, 0, 100, 20, true);
    // 150 down the screen, 100 into the outer panel's content, of which 40 are scrolled away.
    ASSERT_EQ(pInner->GetScreenY(), 210);
    ASSERT_EQ(pInner->GetScreenX(), 320);

    // A bar skin whose track lies between its two arrows: the thumb covers the quarter of the track that the 100
    // of 400 show, at the top of the track.
    auto height = [](const char* pStyle)
    {
        tMLStyle* p = tMLStyle::Find(pStyle, false);
        const long h = p != nullptr ? p->GetDefaultHeight() : 0;
        if (p != nullptr)
            p->DecRef();
        return h;
    };
    const long less = height("//menulib/main/S_ScrollVTop");
    const long more = height("//menulib/main/S_ScrollVBottom");
    tMLStyle* pBody = tMLStyle::Find("//menulib/main/S_ScrollVBody", false);
    ASSERT_NE(pBody, nullptr);
    const short padTop = pBody->GetPadTop(), padBottom = static_cast<short>(pBody->GetPadHeight() - padTop);
    pBody->SetPadding(0, static_cast<short>(more), 0, static_cast<short>(less));
    const long track = 100 - less - more;
    const long centre = 210 + more + track / 4 / 2;
    EXPECT_EQ(pInner->GetScrollThumbCentre(), centre);
    // Where the bar draws its thumb: inside the body style's inner box.
    EXPECT_EQ(centre, 210 + pBody->GetInternalTop() + pBody->GetInternalHeight(100) / 4 / 2);

    Point(519, 290); // on the inner panel's bar, right of its left edge
    ASSERT_EQ(m_pScreen->GetScrollingBar(0), pInner);
    Frame(SELECT);
    EXPECT_EQ(m_pScreen->GetVCursorY(0), centre) << "the press puts the cursor on the thumb";
    m_Cursor.MoveTo(519, 260);
    Frame(SELECT); // dragged 30 up, still on the bar: the inner content follows by 30
    for (int i = 0; i < 200; ++i)
        Frame(SELECT, 16);
    EXPECT_EQ(pInner->GetVScrollOffset(), 30);
    EXPECT_EQ(pOuter->GetVScrollOffset(), 40) << "the outer panel stays where it was";
    Frame(0);
    EXPECT_TRUE(Selected().empty()) << "a bar drag selects nothing";
    pBody->SetPadding(0, padTop, 0, padBottom);
    pBody->DecRef();
}
// A hooks control in a row is stepped onto and off sideways like any control. Its own move links are asked first,
// but neither a layout nor code can set them (a copy takes them from another hooks control, whose links are unset
// too), so the row decides; the copy behaves the same.
TEST_F(MLScreenHighlightTest, SidewaysMovesOverAHooksControlFollowTheRow)
{
    tMLHooks* pHooks = new tMLHooks("hooks", m_Styles[0]);
    m_Owned.push_back(pHooks);
    m_Placed.push_back(pHooks);
    ASSERT_TRUE(pHooks->AddControlInside(m_pRoot));
    // The row of btnc: btnc, the hooks control, its copy.
    pHooks->SetLaidOut(250, 110, 100, 24);
    pHooks->SetLaidOutLineHeight(-1);
    tCtrl* pCopy = pHooks->CreateCopy("hookscopy");
    m_Owned.push_back(pCopy);
    m_Placed.push_back(pCopy);
    pCopy->CopyFrom(pHooks);
    ASSERT_TRUE(pCopy->AddControlInside(m_pRoot));
    pCopy->SetLaidOut(400, 110, 100, 24);
    pCopy->SetLaidOutLineHeight(-1);
    const struct
    {
        tCtrl* Start;
        uint32_t Pad;
        tCtrl* Expected;
    } cases[] = {
        {m_pC, RIGHT, pHooks}, {pHooks, RIGHT, pCopy}, {pCopy, RIGHT, pCopy},
        {pCopy, LEFT, pHooks}, {pHooks, LEFT, m_pC},   {pHooks, UP, m_pB},
    };
    for (const auto& c : cases)
    {
        m_pScreen->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_CURSOR, c.Start, -1, true);
        Tap(c.Pad);
        EXPECT_EQ(Highlight(), c.Expected) << c.Start->GetName() << " pad " << c.Pad << ": "
                                           << (Highlight() != nullptr ? Highlight()->GetName() : "none");
    }
}
} // namespace

namespace
{
std::vector<tMLState> g_StatesOnLeaving;
void NoteStateOnLeaving(tMLBaseControl* pCtrl, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action == ACTION_LOSTFOCUS)
        g_StatesOnLeaving.push_back(pCtrl->GetState());
}

// Closing a menu that holds the highlights hands every user's highlight back to the opener: the entry left shows
// as pressed while it loses the focus, and an opener disabled while its menu was open passes the highlights on to
// its neighbour at once.
TEST_F(MLScreenHighlightTest, ClosingAMenuHandsTheHighlightsBackToAUsableOpener)
{
    Users(2);
    Frame(0);
    tMLSelectFn* pNote = tMLBaseControl::CreateFunction("NoteStateOnLeaving", NoteStateOnLeaving);
    m_Owned.push_back(pNote);
    tCtrl* pMenu = Place("menu", nullptr, 400, 300, 100, 60, false);
    tCtrl* pItem = Place("item", pMenu, 400, 300, 100, 24, true);
    pItem->SetGainFocus(true);
    pItem->SetSelectFn(pNote);
    const struct
    {
        bool DisableOpener;
        tCtrl* Expected;
    } cases[] = {{false, m_pA}, {true, m_pD}};
    for (const auto& c : cases)
    {
        const char* name = c.DisableOpener ? "opener disabled" : "opener usable";
        m_pScreen->SetHighlight(-1, tMLScreen::HIGHLIGHTCHANGE_CURSOR, m_pA, -1, true);
        m_pScreen->OpenMenu(0, pMenu, m_pA, -1, nullptr, 0);
        ASSERT_EQ(Highlight(0), pItem) << name;
        m_pScreen->SetHighlight(1, tMLScreen::HIGHLIGHTCHANGE_CURSOR, pItem, -1, false);
        if (c.DisableOpener)
            m_pA->SetDisabled(true);
        g_StatesOnLeaving.clear();
        m_pScreen->CloseMenu(true, false, 0, true);
        EXPECT_EQ(tMLScreen::GetNumMenusOpen(), 0) << name;
        for (long u = 0; u < 2; ++u)
            EXPECT_EQ(Highlight(u), c.Expected)
                << name << ", user " << u << ": " << (Highlight(u) != nullptr ? Highlight(u)->GetName() : "none");
        EXPECT_EQ(g_StatesOnLeaving, (std::vector<tMLState>{MLSTATE_CLICKED, MLSTATE_CLICKED})) << name;
        EXPECT_EQ(pItem->GetState(), MLSTATE_NORMAL) << name << ": no user highlights it any more";
        m_pA->SetDisabled(false);
    }
}

// After a menu closes each user's cursor is on the user's highlight, also when the highlight was not in the menu.
TEST_F(MLScreenHighlightTest, ClosingAMenuPutsTheCursorOnTheHighlight)
{
    tCtrl* pMenu = Place("menu", nullptr, 400, 300, 100, 60, false);
    Place("item", pMenu, 400, 300, 100, 24, true);
    m_pScreen->OpenMenu(0, pMenu, m_pA, -1, nullptr, 0);
    ASSERT_NE(m_pScreen->GetVCursorY(0), 122) << "on the menu's entry";
    m_pScreen->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_CURSOR, m_pC, -1, false);
    m_pScreen->CloseMenu(true, false, 0, true);
    EXPECT_EQ(Highlight(), m_pC) << "the highlight was not in the menu: it stays";
    EXPECT_EQ(m_pScreen->GetVCursorX(0), 120);
    EXPECT_EQ(m_pScreen->GetVCursorY(0), 122);
}

// A highlight that moves on by itself, handed back by a closing menu, makes its move as the frames go on, unless a
// screen change is queued (the move would land on the next screen).
TEST_F(MLScreenHighlightTest, AnOpenerThatMovesOnByItselfMovesAfterItsMenuCloses)
{
    tCtrl* pMenu = Place("menu", nullptr, 400, 300, 100, 60, false);
    Place("item", pMenu, 400, 300, 100, 24, true);
    m_pA->SetMove(tMLBaseControl::DIR_DOWN);
    const struct
    {
        bool ScreenChangeQueued;
        tCtrl* Expected;
    } cases[] = {{false, m_pB}, {true, m_pA}};
    for (const auto& c : cases)
    {
        const char* name = c.ScreenChangeQueued ? "screen change queued" : "nothing queued";
        m_pScreen->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_CURSOR, m_pA, -1, true);
        m_pScreen->OpenMenu(0, pMenu, m_pA, -1, nullptr, 0);
        if (c.ScreenChangeQueued)
            tMenuLib::Get().GoTo(m_pScreen, 0, false);
        m_pScreen->CloseMenu(true, false, 0, true);
        ASSERT_EQ(Highlight(), m_pA) << name;
        // Requested for the next frame, which hands it on as its own automatic move to the frame after.
        Frame(0);
        Frame(0);
        ASSERT_EQ(tMLHistory::Get().GetCurrentScreen(), m_pScreen) << name;
        EXPECT_EQ(Highlight(), c.Expected)
            << name << ": " << (Highlight() != nullptr ? Highlight()->GetName() : "none");
    }
}

// A menu of a shortcut-opened area gives, when it closes, each user the highlight from before the shortcut, and
// remembers the area's control for the next visit; a menu the pad opened leaves the highlight on its opener.
TEST_F(MLScreenHighlightTest, ClosingTheMenuAShortcutOpenedReturnsToWhereTheShortcutCameFrom)
{
    constexpr uint32_t BUTTON1 = 0x10;
    tMLStyle* pAreaStyle = NewStyle("AreaStyle");
    pAreaStyle->SetQuickNavDefault(true);
    tMLStyle* pOpenStyle = NewStyle("OpenStyle");
    pOpenStyle->SetAcceptHighlight(true);
    pOpenStyle->SetShortCut(tMLStyle::SHORTCUT_BUTTON1);
    pOpenStyle->SetShortCutAction(tMLStyle::SHORTCUTACTION_OPEN);
    g_pBarScreen = m_pScreen;
    tMLSelectFn* pOpenFn = tMLBaseControl::CreateFunction("OpenBarMenu", OpenBarMenu);
    m_Owned.push_back(pOpenFn);
    tCtrl* pZone = Place("zone", m_pRoot, 0, 300, 300, 100, false);
    pZone->SetStyle(pAreaStyle, false);
    Place("z1", pZone, 0, 300, 100, 20, true);
    tCtrl* pZ2 = Place("z2", pZone, 0, 320, 100, 20, true);
    tCtrl* pBar = Place("bar", m_pRoot, 0, 440, 640, 40, false);
    pBar->SetStyle(pAreaStyle, false);
    tCtrl* pMenu = Place("filemenu", nullptr, 0, 200, 100, 60, false);
    tCtrl* pMenuItem = Place("file1", pMenu, 0, 200, 100, 24, true);
    tCtrl* pFile = new tBarButton("file", pMenu);
    m_Owned.push_back(pFile);
    m_Placed.push_back(pFile);
    ASSERT_TRUE(pFile->AddControlInside(pBar));
    pFile->SetStyle(pOpenStyle, false);
    pFile->SetLaidOut(0, 440, 100, 40);
    pFile->SetSelectFn(pOpenFn);
    tMLScreen::GetShortCuts().Scan(nullptr, 0);
    tMLScreen::GetShortCuts().Scan(m_pRoot, 0);

    const struct
    {
        bool ByShortcut; // else the pad highlights "file" and selects it
        tCtrl* Expected;
    } cases[] = {{true, pZ2}, {false, pFile}};
    for (const auto& c : cases)
    {
        const char* name = c.ByShortcut ? "by shortcut" : "by pad";
        m_pScreen->SetHighlight(0, tMLScreen::HIGHLIGHTCHANGE_CURSOR, c.ByShortcut ? pZ2 : pFile, -1, true);
        Tap(c.ByShortcut ? BUTTON1 : SELECT);
        ASSERT_EQ(tMLScreen::GetNumMenusOpen(), 1) << name;
        ASSERT_EQ(Highlight(), pMenuItem) << name;
        ASSERT_EQ(tMLScreen::GetShortCutOpenMenuNo(), c.ByShortcut ? 1 : 0) << name;
        m_pScreen->CloseMenu(true, false, 0, true);
        EXPECT_EQ(Highlight(), c.Expected)
            << name << ": " << (Highlight() != nullptr ? Highlight()->GetName() : "none");
        EXPECT_EQ(tMLScreen::GetShortCutOpenMenuNo(), 0) << name;
        EXPECT_EQ(tMLScreen::GetCurrentShortCutOpenArea(), nullptr) << name;
        if (c.ByShortcut)
        {
            tMLOldHighlight* pBarMemory = m_pScreen->GetOldHighlight()->Find(pBar);
            ASSERT_NE(pBarMemory, nullptr) << "the bar's control is remembered for going back";
            EXPECT_EQ(pBarMemory->Use(tMLScreen::HIGHLIGHTCHANGE_SHORTCUT, 0), pFile);
        }
    }
    g_pBarScreen = nullptr;
}

// Each user moves from where that user's own highlight put its cursor: a second user's column is not the first
// user's.
TEST_F(MLScreenHighlightTest, EachUserMovesFromTheirOwnCursor)
{
    Users(2);
    Frame(0);
    ASSERT_EQ(Highlight(1), m_pA);
    Tap(RIGHT);
    ASSERT_EQ(Highlight(0), m_pD);
    EXPECT_EQ(m_pScreen->GetVCursorX(0), 400);
    const auto tapUser1 = [this](uint32_t Pad)
    {
        m_pInput->User(1).Hold(Pad);
        Frame(0);
        m_pInput->User(1).Hold(0);
        Frame(0);
    };
    tapUser1(DOWN);
    EXPECT_EQ(Highlight(1), m_pB);
    EXPECT_EQ(m_pScreen->GetVCursorX(1), 120) << "user 1's column";
    EXPECT_EQ(m_pScreen->GetVCursorX(0), 400) << "user 0's column stays";
    tapUser1(UP);
    EXPECT_EQ(Highlight(1), m_pA) << "up from user 1's own column, not to user 0's control beside it";
    Tap(DOWN);
    EXPECT_EQ(Highlight(0), m_pB) << "user 0 goes down from the control on the right";
}

// The menu sounds go through the screens' player while the switch is on: a move into nothing plays "NoMove" once
// until a move succeeds; a pop-up menu's close sound ("BackAMenu") and a chosen entry's release sound wait for the
// next frame, where the close sound stands for both; a second action's release sound waits for the next frame.
std::vector<std::string> g_Sounds;
void* RecordSound(const char* pName, bool Claim)
{
    g_Sounds.push_back(std::string(pName) + (Claim ? " (claimed)" : ""));
    return nullptr;
}

TEST_F(MLScreenHighlightTest, MenuSoundsPlayThroughTheScreensPlayer)
{
    g_Sounds.clear();
    tMLScreen::SetPlaySoundCallback(RecordSound);
    const struct
    {
        uint32_t Pad;
        std::vector<std::string> Sounds;
    } steps[] = {
        {LEFT, {"NoMove"}},
        {LEFT, {}}, // once until a move succeeds
        {DOWN, {"UI_GENERIC_HIGHLIGHT_1"}},
        {LEFT, {"NoMove"}},
    };
    int step = 0;
    for (const auto& s : steps)
    {
        g_Sounds.clear();
        Tap(s.Pad);
        EXPECT_EQ(g_Sounds, s.Sounds) << "step " << step++;
    }
    tMLScreen::m_sSound = false;
    g_Sounds.clear();
    Tap(UP);
    Tap(UP);
    EXPECT_TRUE(g_Sounds.empty()) << "switched off";
    tMLScreen::m_sSound = true;

    // An entry chosen in a pop-up menu closes it: one sound, the close sound, on the next frame.
    tMLMenuItem* items[2] = {};
    tMLMenu* pMenu = TwoItemMenu("one", "two", items);
    m_pScreen->OpenMenu(0, pMenu, m_pA, -1, nullptr, 0);
    Frame(SELECT);
    g_Sounds.clear();
    Frame(0);
    ASSERT_EQ(tMLScreen::GetNumMenusOpen(), 0);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"one"}));
    EXPECT_TRUE(g_Sounds.empty()) << "nothing yet";
    EXPECT_TRUE(tMLScreen::GetCloseMenuSoundDue());
    Frame(0);
    EXPECT_EQ(g_Sounds, (std::vector<std::string>{"BackAMenu"}));
    EXPECT_EQ(tMLScreen::GetDueReleaseSound(), nullptr);

    // A second action: its release sound on the next frame (the press sound first, so that one is due).
    m_pA->GetStyle()->PlayPress(false);
    g_Sounds.clear();
    Frame(BUTTON3);
    Frame(0);
    EXPECT_EQ(tMLScreen::GetDueReleaseSound(), m_pA->GetStyle());
    EXPECT_TRUE(g_Sounds.empty());
    Frame(0);
    EXPECT_EQ(g_Sounds, (std::vector<std::string>{"UI_GENERIC_RELEASED_1"}));
    tMLScreen::SetPlaySoundCallback(tMLScreen::DefaultPlaySound);
}

// The screens' own players play through the engine's sound system; until the game has started it, they play
// nothing and do not start it themselves.
TEST_F(MLScreenHighlightTest, TheDefaultPlayersLeaveASoundSystemNotStartedAlone)
{
    ASSERT_EQ(tMLScreen::GetPlaySoundCallback(), &tMLScreen::DefaultPlaySound);
    ASSERT_EQ(tMLScreen::GetStopSoundCallback(), &tMLScreen::DefaultStopSound);
    ASSERT_FALSE(tZQSnd::Created());
    EXPECT_EQ(tMLScreen::DefaultPlaySound("UI_GENERIC_HIGHLIGHT_1", false), nullptr);
    EXPECT_EQ(tMLScreen::DefaultPlaySound("UI_GENERIC_DRAG_1", true), nullptr);
    tMLScreen::DefaultStopSound(nullptr, 10);
    EXPECT_FALSE(tZQSnd::Created());
}

// A preview of a sub-menu is placed beside the entry it belongs to, not beside the menu that holds the entry; its
// first entry shows pressed.
TEST_F(MLScreenHighlightTest, APreviewOpensBesideItsEntry)
{
    tMLMenuItem* items[2] = {};
    tMLMenu* pMenu = TwoItemMenu("first", "second", items);
    // Their sub-menus open to the right of them (the menu gives its items their style).
    m_Styles[0]->SetMenuArrow(4);
    tCtrl* subs[2] = {};
    tCtrl* subItems[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        const std::string name = "sub" + std::to_string(i);
        subs[i] = Place(name.c_str(), nullptr, 0, 0, 100, 60, false);
        subItems[i] = Place((name + "item").c_str(), subs[i], 0, 0, 100, 24, true);
        subs[i]->IncRef();
        items[i]->SetGainFocus(true);
        items[i]->SetSubMenu(subs[i]);
    }
    m_pScreen->OpenMenu(0, pMenu, m_pA, -1, nullptr, 0);
    ASSERT_EQ(Highlight(), items[0]);
    ASSERT_EQ(tMLScreen::IsMenuOpen(subs[0]), 0) << "the first entry's preview, under its menu";
    const short firstY = subs[0]->GetRelativeY();
    EXPECT_EQ(subItems[0]->GetState(), MLSTATE_CLICKED);
    Tap(DOWN);
    ASSERT_EQ(Highlight(), items[1]);
    ASSERT_EQ(tMLScreen::IsMenuOpen(subs[1]), 0) << "the second entry's preview took the first one's place";
    EXPECT_EQ(tMLScreen::GetNumMenusOpen(), 2);
    EXPECT_EQ(subs[1]->GetRelativeY() - firstY, items[1]->GetRelativeY() - items[0]->GetRelativeY())
        << "beside its own entry";
    EXPECT_EQ(Highlight(), items[1]) << "a preview takes no highlight";
    while (tMLScreen::GetNumMenusOpen() > 0)
        m_pScreen->CloseMenu(true, false, 0, true);
    for (tMLMenuItem* p : items)
        p->SetSubMenu(nullptr);
}

// A menu that offers nothing to highlight is reported; the highlight is left empty for the next frame to fill.
TEST_F(MLScreenHighlightTest, AMenuWithNothingToHighlightIsReported)
{
    tCtrl* pEmpty = Place("empty", nullptr, 0, 0, 100, 60, false);
    Place("label", pEmpty, 0, 0, 100, 24, false);
    m_pScreen->OpenMenu(0, pEmpty, m_pA, -1, nullptr, 0);
    EXPECT_TRUE(m_Asserts.Saw("Highlightable control not found"));
    EXPECT_EQ(Highlight(), nullptr);
    m_pScreen->CloseMenu(true, false, 0, true);
}
} // namespace
