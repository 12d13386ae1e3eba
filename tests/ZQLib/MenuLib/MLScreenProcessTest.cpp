// The current screen's processing and the stack of pop-up menus it opens.
#include "MenuLib/MLStyle.h"
#include "MenuLibTestSupport.h"

namespace
{
// Puts one screen in place as the current one and drives its processing by hand or through the
// library's Update, then checks what that did to menus, highlights and the layout rectangle. The
// open menus, their parents, the process depth and the queued highlights are reached through
// static calls on tMLScreen, so they are not tied to the screen object a test holds. Styles have
// to be initialised before one is made, and the screen has to be current and have a root before
// Process runs its events.
class MLScreenProcessTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        tZQAssetPool::SetGroup(m_pGroup);
        tMLStyle::Initialise();
        // The fixture takes a reference of its own, given back in TearDown, so the pointer stays
        // usable whatever the controls do with theirs.
        m_pMenuStyle = new tMLStyle("menustyle", "", false, 1, 60);
        m_pMenuStyle->IncRef();
        m_pScreen = MakeScreen("proc");
        // Controls are laid out as they open: they carry a style, as a layout's do.
        m_pScreen->GetRoot()->SetStyle(m_pMenuStyle, false);
        // GoTo is followed by DoGoTo so that the screen is already current when the test body
        // starts; Process on a screen that is not current runs none of its events.
        tMenuLib::Get().GoTo(m_pScreen, 0, false);
        tMenuLib::Get().DoGoTo();
    }
    void TearDown() override
    {
        // The base teardown goes first and the style references are given back after it, so the
        // styles outlast it. The null checks are needed because two of the styles exist only in
        // tests that asked for them.
        tMenuLibTest::TearDown();
        if (m_pMenuStyle != nullptr)
            m_pMenuStyle->Release();
        if (m_pStyle != nullptr)
            m_pStyle->Release();
        if (m_pItemStyle != nullptr)
            m_pItemStyle->Release();
    }
    // A menu: a root of its own with one item that takes the highlight, styled, as a layout's are (opening lays it
    // out).
    tMLBaseControl* Menu(const std::string& name)
    {
        // Made on first use and shared by later menus: eleven calls still leave one style and one
        // reference to release.
        if (m_pItemStyle == nullptr)
        {
            m_pItemStyle = new tMLStyle("itemstyle", "", false, 1, 60);
            m_pItemStyle->IncRef();
            m_pItemStyle->SetAcceptHighlight(true);
        }
        tMLBaseControl* pMenu = MakeControl(name.c_str());
        pMenu->SetStyle(m_pMenuStyle, false);
        MakeControl((name + "_item").c_str(), pMenu)->SetStyle(m_pItemStyle, false);
        return pMenu;
    }
    tMLScreen* m_pScreen = nullptr;
    tMLStyle* m_pMenuStyle = nullptr;
    // Stays null except in the test that queues highlights, which makes it itself.
    tMLStyle* m_pStyle = nullptr;
    tMLStyle* m_pItemStyle = nullptr;
};

// Counts runs of the hook below. The hook is a plain function and cannot reach the fixture, so the
// count lives outside it and each test sets it to 0 first.
int g_PostReadInput;
// Runs as a screen event in the middle of processing, so its Process call is a nested one. If that
// call were let through, the event would fire again and the count would pass 1.
void* ProcessAgain(tMLScreen* pScreen, long, void*, void*)
{
    ++g_PostReadInput;
    pScreen->Process();
    return nullptr;
}

TEST_F(MLScreenProcessTest, ProcessingFromInsideProcessingIsRefused)
{
    g_PostReadInput = 0;
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, ProcessAgain);
    tMenuLib::Get().Update(16.0f);
    EXPECT_EQ(g_PostReadInput, 1) << "the inner call did not process";
    EXPECT_TRUE(m_Asserts.Saw("tMLScreen::Poll called from within tMLScreen::Poll"));
    EXPECT_EQ(m_Asserts.Levels().back(), ASSERT_DEFAULT) << "reported, not a stop";
    // The refused call must leave the depth balanced, or the frame that follows would look nested
    // too.
    EXPECT_EQ(tMLScreen::GetProcessDepth(), 0);
    // The next frame processes as usual.
    m_Asserts.Clear();
    // Takes the hook off, so this frame has no nested call and any assert would come from state
    // left by the last one.
    m_pScreen->SetScreenEvent(tMenuLib::EVENT_POSTREADINPUT, nullptr);
    tMenuLib::Get().Update(16.0f);
    EXPECT_TRUE(m_Asserts.Messages().empty());
}

TEST_F(MLScreenProcessTest, OnlyTheCurrentScreenWithARootIsProcessed)
{
    g_PostReadInput = 0;
    tMLScreen* pOther = MakeScreen("other");
    pOther->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, ProcessAgain);
    // This screen was never gone to, so its hook must not run. The second half keeps the screen
    // current but takes away its root.
    pOther->Process();
    EXPECT_EQ(g_PostReadInput, 0);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, ProcessAgain);
    m_pScreen->SetRoot(nullptr);
    m_pScreen->Process();
    EXPECT_EQ(g_PostReadInput, 0);
}

TEST_F(MLScreenProcessTest, TenMenusOpenAndAnEleventhIsRefused)
{
    tMLBaseControl* pOpener = MakeControl("opener", m_pScreen->GetRoot());
    pOpener->SetStyle(m_pMenuStyle, false);
    std::vector<tMLBaseControl*> menus;
    // Slots run from 0 to 9. The tenth menu must open without an assert, which puts the limit
    // after it and not at it.
    for (int i = 0; i < 10; ++i)
    {
        menus.push_back(Menu("menu" + std::to_string(i)));
        m_pScreen->OpenMenu(0, menus.back(), pOpener, 0, nullptr, 0);
    }
    ASSERT_EQ(tMLScreen::GetNumMenusOpen(), 10);
    EXPECT_TRUE(m_Asserts.Messages().empty());
    EXPECT_EQ(pOpener->GetState(), MLSTATE_CLICKED);

    tMLBaseControl* pEleventh = Menu("menu10");
    m_pScreen->OpenMenu(0, pEleventh, pOpener, 0, nullptr, 0);
    EXPECT_TRUE(m_Asserts.Saw("Maximum number of menus open on this screen"));
    EXPECT_EQ(m_Asserts.Levels().back(), ASSERT_DEFAULT) << "reported, not a stop";
    EXPECT_EQ(tMLScreen::GetNumMenusOpen(), 10);
    // IsMenuOpen gives -1 for a menu that is not on the stack. The checks after it show that the
    // refusal left the ten entries, and the parent in slot 9, as they were.
    EXPECT_EQ(tMLScreen::IsMenuOpen(pEleventh), -1);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(tMLScreen::GetOpenMenu(i), menus[i]) << i;
    EXPECT_EQ(tMLScreen::GetMenuParent(9), pOpener);
}

std::vector<tMLBaseControl*> g_Closed;
// Records the closed menus in the order they close, which lets the test check the order as well as
// the number.
void NoteClose(long value, tMLBaseControl* pMenu)
{
    EXPECT_EQ(value, 0);
    g_Closed.push_back(pMenu);
}

TEST_F(MLScreenProcessTest, ClosingAllStopsAtAMenuThatDoesNotCloseWithTheChain)
{
    g_Closed.clear();
    tMLBaseControl* pOpener = MakeControl("opener", m_pScreen->GetRoot());
    tMLBaseControl* pMenus[3] = {Menu("m0"), Menu("m1"), Menu("m2")};
    for (tMLBaseControl* pMenu : pMenus)
    {
        // Set ahead of each opening, so that all three menus report their closing.
        tMLScreen::SetMenuCloseFn(NoteClose, false);
        m_pScreen->OpenMenu(0, pMenu, pOpener, 0, nullptr, 0);
        // The setting applies to the menu on top, so it has to be made after m0 opens and before
        // m1 covers it.
        if (pMenu == pMenus[0])
            tMLScreen::SetAutoCloseMenu(false);
    }
    // A fixed clock makes the fade time exact: closing at 5000 leaves 4500, a start 500 in the
    // past.
    g_MenuTestTime = 5000;
    // Closes from the top down: m2, then m1, then it stops at m0, which stays open in slot 0.
    m_pScreen->CloseMenu(true, false, 0, false);
    EXPECT_EQ(g_Closed, (std::vector<tMLBaseControl*>{pMenus[2], pMenus[1]}));
    EXPECT_EQ(tMLScreen::GetNumMenusOpen(), 1);
    EXPECT_EQ(tMLScreen::GetOpenMenu(0), pMenus[0]);
    EXPECT_EQ(tMLScreen::GetMenuFadeTime(), 4500u) << "the menus left open are drawn without an opening fade";
    EXPECT_TRUE(tMLScreen::GetCloseMenuSoundDue());

    // With the first argument false a single menu is closed, and m0 goes although it held out
    // against the chain.
    m_pScreen->CloseMenu(false, false, 0, true);
    EXPECT_EQ(tMLScreen::GetNumMenusOpen(), 0);
    EXPECT_EQ(g_Closed.size(), 3u);
}

TEST_F(MLScreenProcessTest, MenuParentsAreFoundAgainByNameAndIndicesAreChecked)
{
    tMLBaseControl* pOpener = MakeControl("opener", m_pScreen->GetRoot());
    // No menu is open here: a parent slot can be set and cleared whatever the size of the stack.
    tMLScreen::SetMenuParent(3, pOpener);
    EXPECT_EQ(tMLScreen::GetMenuParent(3), pOpener);
    tMLScreen::SetMenuParent(3, nullptr);
    EXPECT_EQ(tMLScreen::GetMenuParent(3), nullptr);
    tMLScreen::SetMenuParent(10, pOpener);
    EXPECT_TRUE(m_Asserts.Saw("Index out of range - memory overwrite"));
    EXPECT_EQ(tMLScreen::GetMenuParent(-1), nullptr);
    EXPECT_TRUE(m_Asserts.Saw("Index out of range"));
}

TEST_F(MLScreenProcessTest, QueuedHighlightsApplyOnlyForActiveUsers)
{
    tMLBaseControl* pA = MakeControl("a", m_pScreen->GetRoot());
    tMLBaseControl* pB = MakeControl("b", m_pScreen->GetRoot());
    // A control that can keep the highlight through the highlight check.
    m_pStyle = new tMLStyle("Highlightable", "", false, 1, 60);
    m_pStyle->IncRef();
    m_pStyle->SetAcceptHighlight(true);
    pA->SetStyle(m_pStyle, false);
    // Bit 1 of the mask allows user 1. With user 0 that makes two active users, and user 2 stays
    // outside.
    tMenuLib::Get().SetAllowedUserMask(1, 0x2);
    tMenuLib::Get().SetCurrentUser(1, 1);
    ASSERT_EQ(tMenuLib::Get().GetNumActiveUsers(), 2);
    tMLScreen::DelayedSetHighlight(1, pA, -1);
    tMLScreen::DelayedSetHighlight(2, pB, -1);
    EXPECT_EQ(m_pScreen->GetHighlighted(1), nullptr) << "not before the next processing";
    m_pScreen->Process();
    EXPECT_EQ(m_pScreen->GetHighlighted(1), pA);
    EXPECT_EQ(m_pScreen->GetHighlighted(2), nullptr) << "user 2 is not active: the request is dropped";
    m_pScreen->Process();
    EXPECT_EQ(m_pScreen->GetHighlighted(2), nullptr);
}

#if ZQ_DEVTOOLS
// The development build's hand resize: while user 0 holds a position button with a direction, the layout rectangle
// moves one unit a frame however many users are active, and no user's input is processed that frame.
TEST_F(MLScreenProcessTest, AHeldResizeMovesTheLayoutRectangleOneUnitAFrame)
{
    // Two users are active on purpose: a move made once per user would show as two units a frame.
    tMenuLib::Get().SetCurrentUser(0, 0);
    tMenuLib::Get().SetAllowedUserMask(1, 0x2);
    tMenuLib::Get().SetCurrentUser(1, 1);
    ASSERT_EQ(tMenuLib::Get().GetNumActiveUsers(), 2);
    m_pScreen->Process(); // nothing held yet: what is held from here on is a new press
    // The rectangle is static and outlives the test, so the start values serve both for the checks
    // and for putting it back at the end.
    const int16_t x = tMLScreen::m_sScreenX, y = tMLScreen::m_sScreenY, w = tMLScreen::m_sScreenW;
    m_pInput->User(0).Hold(tZQInput::ACTION_BUTTON6 | tZQInput::ACTION_RIGHT | tZQInput::ACTION_UP);
    m_pScreen->Process();
    EXPECT_EQ(tMLScreen::m_sScreenX, x + 1);
    EXPECT_EQ(tMLScreen::m_sScreenY, y - 1);
    // The buttons are still held from the frame before, so x goes on from x + 1 to x + 2 without a
    // new press.
    m_pScreen->Process();
    EXPECT_EQ(tMLScreen::m_sScreenX, x + 2);
    EXPECT_EQ(tMLScreen::m_sScreenW, w) << "a position button moves, it does not size";
    m_pInput->User(0).Hold(0);
    m_pScreen->Process();
    EXPECT_EQ(tMLScreen::m_sScreenX, x + 2) << "nothing held: nothing moves";
    tMLScreen::m_sScreenX = x;
    tMLScreen::m_sScreenY = y;
}
#endif
} // namespace
