// Shortcuts: the buttons of each code, which control a shortcut reaches, the direction a two-button shortcut steps
// in, the buttons kept from movement, and the actions in the two passes around movement and selection.
#include "MenuLib/MLStyle.h"
#include "MenuLibTestSupport.h"

#include <string>
#include <vector>

namespace
{
// Binds controls to shortcut codes through their styles, feeds a frame's held and released buttons
// to the screen, and checks what the shortcut passes did. The passes leave their outcome in a
// static record: the code that acted, the step direction and the controls found, which Index and
// Target read back. A frame sets the buttons, lays the screen out unless told not to, and then
// runs the pass before movement and the one after it, in that order. The same two passes run in
// two rounds, before and after selection. Codes are raw numbers, cast to the style's own type when
// a style is made.
enum : long
{
    SC_LR = 1,
    SC_UD = 4,
    SC_BUTTON1 = 7,
    SC_BUTTON2 = 8,
    SC_WING = 15,
    SC_UD2 = 26,
    SC_BACK = 30,
    SC_LEFTWINGS = 33,
};

class MLShortcutsTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        tMLStyle::Initialise();
        tZQAssetPool::SetGroup(m_pGroup);
        m_pScreen = MakeScreen("sc");
        tMenuLib::Get().GoTo(m_pScreen, 0, false);
        tMenuLib::Get().DoGoTo();
    }
    void TearDown() override
    {
        // Gives back the one reference that Style took for each entry.
        for (tMLStyle* p : m_Styles)
            p->Release();
        tMenuLibTest::TearDown();
    }
    // Distance is how many open menus above the control the shortcut can reach past: with 0, one
    // open menu is enough to cut it off. The fixture keeps the reference taken here until
    // TearDown.
    tMLStyle* Style(long ShortCut, tMLStyle::tShortCutAction Action, signed char Distance = 0)
    {
        // The name comes from the number of styles so far, Style0, Style1 and so on, so no two in
        // a test are alike.
        tMLStyle* p = new tMLStyle(("Style" + std::to_string(m_Styles.size())).c_str(), "", false, 1, 60);
        p->IncRef();
        p->SetShortCut(static_cast<tMLStyle::tShortCut>(ShortCut));
        p->SetShortCutAction(Action);
        p->SetShortCutDistance(Distance);
        m_Styles.push_back(p);
        return p;
    }
    // The control is made checkable because the checked state does two jobs here: it shows that a
    // main action ran, and it is the place a step starts from.
    tMLBaseControl* Bound(const char* pName, tMLBaseControl* pParent, tMLStyle* pStyle)
    {
        tMLBaseControl* p = MakeControl(pName, pParent);
        p->SetStyle(pStyle, false);
        p->SetCheckable(true);
        return p;
    }
    // One frame's shortcut passes for user 0 with these buttons held and released.
    void Frame(uint32_t Held, uint32_t Released, bool Post = false, bool Layout = true)
    {
        tMenuLib& rLib = tMenuLib::Get();
        rLib.SetButtons(0, Held);
        rLib.SetReleasedButtons(0, Released);
        if (Layout)
            m_pScreen->UpdateTextAndPosition();
        // Both passes get the same round: Post is false for the one before selection and true for
        // the one after. No movement runs between them.
        m_pScreen->ShortCutsPreMove(0, Post);
        m_pScreen->ShortCutsPostMove(0, Post);
    }
    // Gives -1 when no shortcut acted in the last passes.
    static long Index() { return tMLScreen::GetShortCuts().m_Index; }
    // The step direction picks the control among those found for the code. The test for a negative
    // index has to come first, since -1 would read in front of the array.
    static tMLBaseControl* Target()
    {
        const tMLScreen::tShortCut& r = tMLScreen::GetShortCuts();
        return r.m_Index < 0 ? nullptr : tMLScreen::GetShortCuts().m_FindResult[r.m_Index].GetResult(r.m_Dir, false);
    }

    tMLScreen* m_pScreen = nullptr;
    // Holds one reference per entry; its size also supplies the next style's name.
    std::vector<tMLStyle*> m_Styles;
};

// A two-button code gives both bits, as code 4 gives 0xC, which is 0x4 and 0x8. The two need not
// be neighbours: code 33 gives 0x5000, which is 0x1000 and 0x4000. Codes without buttons, and
// numbers such as -1 and 255, give 0.
TEST(MLShortcutButtonsTest, EachCodeUsesItsButtons)
{
    struct tCase
    {
        long Code;
        uint32_t Buttons;
    } const cases[] = {{0, 0},          {1, 0x3},      {4, 0xC},       {7, 0x10},      {14, 0x800},
                       {15, 0x3000},    {21, 0x10000}, {26, 0x300000}, {29, 0x400000}, {30, 0x800000},
                       {32, 0x2000000}, {33, 0x5000},  {34, 0xA000},   {38, 0x4},      {39, 0},
                       {54, 0},         {55, 0},       {-1, 0},        {255, 0}};
    for (const tCase& c : cases)
        EXPECT_EQ(tMLScreen::ButtonsUsedByShortcut(c.Code), c.Buttons) << c.Code;
}

TEST_F(MLShortcutsTest, ATwoButtonShortcutStepsByTheButtonReleased)
{
    // In most pairs the lower bit steps back and the higher one on, as 0x1 gives -1 and 0x2 gives
    // 1. SC_LEFTWINGS is the other way round: 0x1000 steps on and 0x4000 back. A one-button code
    // has no direction and gives 0.
    struct tCase
    {
        long Code;
        uint32_t Released;
        int Dir;
    } const cases[] = {{SC_LR, 0x1, -1},     {SC_LR, 0x2, 1},           {SC_UD, 0x8, 1},
                       {SC_UD, 0x4, -1},     {SC_UD2, 0x200000, 1},     {SC_UD2, 0x100000, -1},
                       {SC_WING, 0x2000, 1}, {SC_LEFTWINGS, 0x1000, 1}, {SC_LEFTWINGS, 0x4000, -1},
                       {SC_BUTTON1, 0x10, 0}};
    tMLBaseControl* pRoot = m_pScreen->GetRoot();
    int n = 0;
    for (const tCase& c : cases)
    {
        // Three candidates, none checked: a step back reaches the last, a step on (or none) the first.
        tMLStyle* pStyle = Style(c.Code, tMLStyle::SHORTCUTACTION_GOTO);
        tMLBaseControl* pFirst = Bound(("f" + std::to_string(n)).c_str(), pRoot, pStyle);
        Bound(("m" + std::to_string(n)).c_str(), pRoot, pStyle);
        tMLBaseControl* pLast = Bound(("l" + std::to_string(n)).c_str(), pRoot, pStyle);
        Frame(0, c.Released);
        EXPECT_EQ(Index(), c.Code) << c.Code << " " << c.Released;
        EXPECT_EQ(tMLScreen::GetShortCuts().m_Dir, c.Dir) << c.Code << " " << c.Released;
        EXPECT_EQ(Target(), c.Dir < 0 ? pLast : pFirst) << c.Code << " " << c.Released;
        EXPECT_EQ(tMenuLib::Get().GetReleasedButtons(0), 0u) << "the shortcut's buttons are used up";
        // The first two cases share a code, as others do, so controls left visible would join the
        // next search and change which is first and last. GetNext reaches the middle one, made
        // between the two.
        for (tMLBaseControl* p : {pFirst, pFirst->GetNext(), pLast})
            p->SetVisible(false); // out of the next case
        ++n;
    }
}

TEST_F(MLShortcutsTest, StepsWrapAroundTheCheckedCandidate)
{
    // One style on all three makes them candidates of one shortcut, in the order a, b, c.
    tMLStyle* pStyle = Style(SC_LR, tMLStyle::SHORTCUTACTION_MAINACTION);
    tMLBaseControl* pRoot = m_pScreen->GetRoot();
    tMLBaseControl* pA = Bound("a", pRoot, pStyle);
    tMLBaseControl* pB = Bound("b", pRoot, pStyle);
    tMLBaseControl* pC = Bound("c", pRoot, pStyle);
    struct tCase
    {
        tMLBaseControl* pChecked;
        uint32_t Released;
        // From b the steps are plain, on to c and back to a. The last two cases wrap: on from c
        // gives a, and back from a gives c.
        tMLBaseControl* pExpected;
    } const cases[] = {{pB, 0x2, pC}, {pB, 0x1, pA}, {pC, 0x2, pA}, {pA, 0x1, pC}};
    for (const tCase& c : cases)
    {
        // The main action of the case before checked its target, so the marks are set afresh to
        // leave one starting point.
        for (tMLBaseControl* p : {pA, pB, pC})
            p->SetCheckedWithoutDS(p == c.pChecked);
        Frame(0, c.Released);
        EXPECT_EQ(Target(), c.pExpected) << c.pChecked->GetName() << " " << c.Released;
        EXPECT_TRUE(c.pExpected->GetChecked()) << "the main action toggles the target";
    }
}

TEST_F(MLShortcutsTest, AHeldShortcutButtonNeverReachesMovement)
{
    Bound("tab", m_pScreen->GetRoot(), Style(SC_LR, tMLStyle::SHORTCUTACTION_NEXT));
    // Holds 0xA: 0x2 belongs to the bound shortcut and 0x8 does not, so movement is left with 0x8.
    Frame(0x2 | 0x8, 0);
    EXPECT_EQ(tMenuLib::Get().GetButtons(0), 0x8u) << "down is no shortcut here";
    // The bit taken from movement is kept apart for the user. Reading it also clears it, so the
    // second read gives 0.
    EXPECT_EQ(tMLScreen::GetAndZeroShortCutButtons(0), 0x2u);
    EXPECT_EQ(tMLScreen::GetAndZeroShortCutButtons(0), 0u);
    EXPECT_EQ(Index(), -1) << "held, not released";
}

TEST_F(MLShortcutsTest, TheNearestLevelOwnsAShortcut)
{
    tMLBaseControl* pOnScreen =
        Bound("onscreen", m_pScreen->GetRoot(), Style(SC_BUTTON1, tMLStyle::SHORTCUTACTION_GOTO));
    tMLBaseControl* pButton = MakeControl("opener", m_pScreen->GetRoot());
    tMLBaseControl* pMenu = MakeControl("menu");
    tMLBaseControl* pInMenu = Bound("inmenu", pMenu, Style(SC_BUTTON1, tMLStyle::SHORTCUTACTION_GOTO));
    // The layout pass disables the screen's controls under an open menu; the distance rule is looked at without
    // it.
    m_pScreen->UpdateTextAndPosition();
    m_pScreen->OpenMenu(0, pMenu, pButton, 2, nullptr, 0);
    Frame(0, 0x10, false, false);
    EXPECT_EQ(Target(), pInMenu) << "the open menu's control wins";

    // With the menu's own control hidden, the one left with this code sits a level below the open
    // menu.
    pInMenu->SetVisible(false);
    Frame(0, 0x10, false, false);
    EXPECT_EQ(Index(), -1) << "the screen's control does not reach past the open menu";
    // One menu is open, so a distance of 1 is just enough; the style it replaces had 0.
    pOnScreen->SetStyle(Style(SC_BUTTON1, tMLStyle::SHORTCUTACTION_GOTO, 1), false);
    Frame(0, 0x10, false, false);
    EXPECT_EQ(Target(), pOnScreen) << "its distance reaches the screen's level";
    // The count of open menus is static, so the menu is closed here and not left on the stack.
    m_pScreen->CloseMenu(true, false, 0, true);
}

TEST_F(MLShortcutsTest, ACloseMenusShortcutIgnoresItsReleaseUntilAllIsLetGo)
{
    // Two menus will be open above this control, so it needs a distance of 2 to be reached at all.
    tMLBaseControl* pBack =
        Bound("back", m_pScreen->GetRoot(), Style(SC_BACK, tMLStyle::SHORTCUTACTION_MAINCLOSEMENUS, 2));
    tMLBaseControl* pOpener = MakeControl("opener", m_pScreen->GetRoot());
    for (const char* pName : {"m1", "m2"})
    {
        tMLBaseControl* pMenu = MakeControl(pName);
        m_pScreen->OpenMenu(0, pMenu, pOpener, 2, nullptr, 0);
        // The next menu opens from an item inside this one, which makes the two a chain and not
        // two menus of one opener.
        pOpener = MakeControl((std::string(pName) + "_item").c_str(), pMenu);
    }
    ASSERT_EQ(tMLScreen::GetNumMenusOpen(), 2);
    // This action works on the press, while the button is held; the other shortcuts here wait for
    // the release.
    Frame(0x800000, 0);
    EXPECT_EQ(tMLScreen::GetNumMenusOpen(), 0) << "held: the menus close";
    Frame(0, 0x800000);
    EXPECT_EQ(Index(), -1) << "its release does nothing";
    EXPECT_FALSE(pBack->GetChecked());
    // A frame with nothing held and nothing released ends the ignoring. The same release that did
    // nothing two frames earlier now reaches the control and checks it.
    Frame(0, 0);
    Frame(0, 0x800000);
    EXPECT_EQ(Target(), pBack) << "after everything was let go the shortcut acts again";
    EXPECT_TRUE(pBack->GetChecked());
}

TEST_F(MLShortcutsTest, PostItemShortcutsActAfterSelectionAndOthersBefore)
{
    tMLBaseControl* pPost =
        Bound("post", m_pScreen->GetRoot(), Style(SC_BUTTON1, tMLStyle::SHORTCUTACTION_MAINPOSTITEMS));
    tMLBaseControl* pMain = Bound("main", m_pScreen->GetRoot(), Style(SC_BUTTON2, tMLStyle::SHORTCUTACTION_MAINACTION));
    struct tCase
    {
        uint32_t Released;
        tMLBaseControl* pCtrl;
        bool ActsBefore;
    } const cases[] = {{0x10, pPost, false}, {0x20, pMain, true}};
    for (const tCase& c : cases)
    {
        c.pCtrl->SetCheckedWithoutDS(false);
        Frame(0, c.Released, false);
        EXPECT_EQ(c.pCtrl->GetChecked(), c.ActsBefore) << c.pCtrl->GetName() << " before movement";
        // The passes are called directly because Frame would set the released button again. For
        // the post control this round is the one that checks it; for the main control it must do
        // nothing, as a second toggle would uncheck it.
        m_pScreen->ShortCutsPreMove(0, true);
        m_pScreen->ShortCutsPostMove(0, true);
        EXPECT_TRUE(c.pCtrl->GetChecked()) << c.pCtrl->GetName() << " after selection";
    }
}

TEST_F(MLShortcutsTest, AnOpenShortcutOpensItsAreaAndThenClosesIt)
{
    tMLStyle* pArea = Style(0, tMLStyle::SHORTCUTACTION_NONE);
    // The mark goes on the panel, not on the control with the shortcut, and the panel is what the
    // first press reports as the open area.
    pArea->SetQuickNavDefault(true);
    tMLBaseControl* pPanel = Bound("panel", m_pScreen->GetRoot(), pArea);
    tMLBaseControl* pOpen = Bound("open", pPanel, Style(SC_BUTTON2, tMLStyle::SHORTCUTACTION_OPEN));
    // The shortcut does not finish the job itself: it highlights the control, marks it as dragged
    // and adds select to the released buttons, which makes it look like a press let go on that
    // control.
    Frame(0, 0x20);
    EXPECT_EQ(tMLScreen::GetCurrentShortCutOpenArea(), pPanel);
    EXPECT_EQ(tMLScreen::GetShortCutOpenMenuNo(), 1);
    EXPECT_EQ(m_pScreen->GetHighlighted(0), pOpen);
    EXPECT_EQ(tMLScreen::GetDragging(0), pOpen) << "pressed";
    EXPECT_NE(tMenuLib::Get().GetReleasedButtons(0) & tMenuLib::ACTION_SELECT, 0u) << "selection takes it from here";

    Frame(0, 0x20);
    EXPECT_EQ(tMLScreen::GetCurrentShortCutOpenArea(), nullptr) << "the second press closes the area";
    EXPECT_EQ(Index(), -1);
}

TEST_F(MLShortcutsTest, APrevScreenShortcutGoesBack)
{
    tMLScreen* pNext = MakeScreen("next");
    tMenuLib::Get().GoTo(pNext, 0, false);
    tMenuLib::Get().DoGoTo();
    tMLScreen* pSaved = m_pScreen;
    // Frame works on m_pScreen, so the new screen takes its place for the passes and the first one
    // is put back at the end.
    m_pScreen = pNext;
    Bound("back", pNext->GetRoot(), Style(SC_BACK, tMLStyle::SHORTCUTACTION_PREVSCREEN));
    Frame(0, 0x800000);
    EXPECT_EQ(tMLHistory::GetCurrentScreen(), pSaved);
    m_pScreen = pSaved;
}

// A control whose style acts on a shortcut is disabled while more menus are open above it than the shortcut's
// distance reaches; a style with an action but no shortcut never is.
TEST_F(MLShortcutsTest, OnlyAShortcutOutOfReachDisablesItsControl)
{
    tMLBaseControl* pWith = Bound("with", m_pScreen->GetRoot(), Style(SC_BUTTON1, tMLStyle::SHORTCUTACTION_OPEN));
    // Has the same action and the same distance of 0 as the other control, so the shortcut code is
    // the one difference that can decide the result.
    tMLBaseControl* pWithout =
        Bound("without", m_pScreen->GetRoot(), Style(tMLStyle::SHORTCUT_NONE, tMLStyle::SHORTCUTACTION_OPEN));
    tMLBaseControl* pMenu = MakeControl("menu");
    m_pScreen->OpenMenu(0, pMenu, pWith, 0, nullptr, 0);
    ASSERT_EQ(tMLScreen::GetNumMenusOpen(), 1);
    // The disabled state comes out of the layout pass, so an update is asked for and the pass is
    // run after the menu has opened. One open menu is more than distance 0 reaches, which disables
    // the first control.
    m_pScreen->AddUpdate(tMLScreen::UPDATE_TEXTONEFRAME);
    m_pScreen->UpdateTextAndPosition();
    EXPECT_TRUE(pWith->GetDisabled()) << "a menu above it, distance 0";
    EXPECT_FALSE(pWithout->GetDisabled());
    m_pScreen->CloseMenu(true, false, 0, true);
}
} // namespace
