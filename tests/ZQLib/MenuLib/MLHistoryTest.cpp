// The navigation history over screens built in code: going to screens, back and to sub-screens, with their focus
// events, sounds and remembered highlights; and the highlight memory itself.
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLOldHighlight.h"
#include "MenuLib/MLStyle.h"
#include "MenuLibTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Drives the menu library's navigation over small screens built in code and checks the history,
// the screen stack, the focus events, the sounds and the highlights after each step. Going to a
// screen and going back both end in callbacks that append to the global lists here, which the
// fixture clears before each test. The tests of the highlight memory use the same screens but
// store and look up controls directly, without navigating. A last table checks the progress bar's
// value and needs no fixture.
std::vector<std::string> g_Sounds;
std::vector<std::string> g_Events;
// What the screens answer when they lose focus. Null lets the history keep the screen; a test sets
// it to -1 to have the screen left out.
void* g_LoseFocusResult = nullptr;
// The highlight change reason of a cursor move.
constexpr long ReasonCursor = 7;

void* RecordSound(const char* pName, bool)
{
    g_Sounds.push_back(pName);
    return nullptr;
}

// The callback is given the screen and a parameter but not which event it is, so each event gets
// its own instance through E. An entry reads like "a:LoseFocus(0)". Only losing focus can answer
// something other than null.
template <int E> void* RecordEvent(tMLScreen* pScreen, long Param, void*, void*)
{
    g_Events.push_back(std::string(pScreen->GetName()) + ":" + tMenuLib::s_pEventNames[E] + "(" +
                       std::to_string(Param) + ")");
    return E == tMenuLib::EVENT_LOSEFOCUS ? g_LoseFocusResult : nullptr;
}

class MLHistoryTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        tMenuLib::Get().Initialise(nullptr, false);
        tMenuLib::Get().SetCurrentUser(0, 0);
        tZQAssetPool::SetGroup(m_pGroup);
        tMLScreen::SetPlaySoundCallback(RecordSound);
        // The lists are global and outlive a test, and start-up may add to them, so they are
        // emptied after the library is running.
        g_Sounds.clear();
        g_Events.clear();
        g_LoseFocusResult = nullptr;
        m_Asserts.Clear();
        // The buttons take the highlight, as a layout's buttons do through their style.
        tMLStyle::Initialise();
        m_pButtonStyle = new tMLStyle("button", "", false, 1, 60);
        // The fixture's own reference, given back in TearDown.
        m_pButtonStyle->IncRef();
        m_pButtonStyle->SetAcceptHighlight(true);
    }
    void TearDown() override
    {
        // Taken out first, so that nothing done during tear-down is recorded and the callback does
        // not stay set for other tests.
        tMLScreen::SetPlaySoundCallback(nullptr);
        tMenuLibTest::TearDown();
        // Released after the base's tear-down, so that the style outlasts any buttons still
        // standing until then.
        m_pButtonStyle->Release();
    }
    tMLStyle* m_pButtonStyle = nullptr;

    // A screen whose controls live in a group of its name, as a loaded layout's do, so that they find their
    // screen: a root with NumButtons highlightable buttons "<name>0", "<name>1", ...
    tMLScreen* Screen(const char* pName, int NumButtons = 3)
    {
        tMLScreen* pScreen = MakeScreen(pName, false);
        // The new group becomes the current one, so the root and buttons made below land in it
        // until the test's group is selected again.
        tZQAssetPool::CreateGroup((std::string("//MLTest/") + pName).c_str(), true);
        tMLBaseControl* pRoot = MakeControl((std::string(pName) + "_root").c_str());
        pScreen->SetRoot(pRoot);
        tMLSelectFn* pFn = tMLSelectFn::Find("//MenuLib/FNext", false);
        for (int i = 0; i < NumButtons; ++i)
        {
            tMLBaseControl* pButton = MakeControl((pName + std::to_string(i)).c_str(), pRoot);
            pButton->SetSelectFn(pFn);
            pButton->SetStyle(m_pButtonStyle, false);
        }
        // Find was told not to create, so it may have returned null; otherwise its reference is
        // dropped once the buttons have been given the function.
        if (pFn != nullptr)
            pFn->DecRef();
        tZQAssetPool::SetGroup(m_pGroup);
        pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_GAINFOCUS, RecordEvent<tMenuLib::EVENT_GAINFOCUS>);
        pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_LOSEFOCUS, RecordEvent<tMenuLib::EVENT_LOSEFOCUS>);
        pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_OPENSCREEN, RecordEvent<tMenuLib::EVENT_OPENSCREEN>);
        pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, RecordEvent<tMenuLib::EVENT_CLOSESCREEN>);
        return pScreen;
    }
    // Counts along the root's children from 0, which is the order they were made in: Button(a, 2)
    // is "a2". Gives null when Index is past the last child, and needs a screen that has a root.
    static tMLBaseControl* Button(tMLScreen* pScreen, int Index)
    {
        tMLBaseControl* p = pScreen->GetRoot()->GetChild();
        for (int i = 0; i < Index && p != nullptr; ++i)
            p = p->GetNext();
        return p;
    }
    static std::string Highlight(tMLScreen* pScreen, long User = 0)
    {
        tMLBaseControl* p = pScreen->GetHighlighted(User);
        return p != nullptr ? p->GetName() : "none";
    }
    static void Go(tMLScreen* pScreen, bool SubScreen = false)
    {
        tMenuLib::Get().GoTo(pScreen, 0, SubScreen);
        // Carries out the change just asked for, so a test can look at the result at once without
        // running an update.
        tMenuLib::Get().DoGoTo();
    }
    // Bottom of the stack first: a sub-screen b opened over a gives {"a", "b"}.
    static std::vector<std::string> Stack()
    {
        std::vector<std::string> names;
        for (long i = 0; i < tMenuLib::Get().GetNumScreens(); ++i)
            names.push_back(tMenuLib::Get().GetScreen(i)->GetName());
        return names;
    }
    static long Count(const std::vector<std::string>& v, const char* p)
    {
        long n = 0;
        for (const std::string& s : v)
            n += s == p;
        return n;
    }
};

using tStrings = std::vector<std::string>;

TEST_F(MLHistoryTest, BackReturnsToTheScreenBeforeWithTheHighlightLeftThere)
{
    tMLScreen* pA = Screen("a");
    tMLScreen* pB = Screen("b");
    Go(pA);
    EXPECT_EQ(Highlight(pA), "a0") << "a screen gained first highlights its first highlightable control";
    // Moved off the first button, so that a restored highlight (a2) can be told from the default
    // one (a0).
    pA->SetHighlighted(0, Button(pA, 2));
    g_Events.clear();
    Go(pB);
    // The old screen is finished with before the new one opens. The parameter is 0 when going on;
    // on the way back below, the screen being left gets 2 and the one returned to still gets 0.
    EXPECT_EQ(g_Events, (tStrings{"a:LoseFocus(0)", "a:CloseScreen(0)", "b:OpenScreen(0)", "b:GainFocus(0)"}));
    EXPECT_EQ(Stack(), tStrings{"b"});
    EXPECT_EQ(Highlight(pA), "none") << "a screen losing focus loses its highlights";
    EXPECT_EQ(Highlight(pB), "b0");
    EXPECT_EQ(tMLHistory::GetPrevScreen(), pA);

    g_Events.clear();
    // The result is the number of steps gone back. The long literal picks the overload that counts
    // steps, not the one that takes a screen.
    EXPECT_EQ(tMLHistory::Prev(false, 1L, false), 1);
    EXPECT_EQ(g_Events, (tStrings{"b:LoseFocus(2)", "b:CloseScreen(2)", "a:OpenScreen(0)", "a:GainFocus(0)"}));
    EXPECT_EQ(Stack(), tStrings{"a"});
    EXPECT_EQ(tMLHistory::GetCurrentScreen(), pA);
    EXPECT_EQ(Highlight(pA), "a2") << "back restores the highlight";
    EXPECT_EQ(tMLHistory::GetChangeScreenReason(), tMLHistory::CHANGESCREEN_PREV);

    // A remembered control that can no longer take the highlight is not restored.
    Go(pB);
    // Disabled while b is showing, after a2 was remembered, so the check has to be made on return;
    // the highlight then falls back to a0.
    Button(pA, 2)->SetState(MLSTATE_DISABLED);
    tMLHistory::Prev(false, 1L, false);
    EXPECT_EQ(Highlight(pA), "a0");
}

TEST_F(MLHistoryTest, ThePrevBuiltInGoesBack)
{
    tMLScreen* pA = Screen("a");
    tMLScreen* pB = Screen("b");
    Go(pA);
    Go(pB);
    tMLBaseControl* pBack = Button(pB, 1);
    tMLSelectFn* pPrev = tMLSelectFn::Find("//MenuLib/FPrev", false);
    ASSERT_NE(pPrev, nullptr);
    pBack->SetSelectFn(pPrev);
    pPrev->DecRef();
    // No DoGoTo follows: the built-in has gone back by the time the call returns.
    pBack->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
    EXPECT_EQ(tMLHistory::GetCurrentScreen(), pA);
    EXPECT_EQ(Stack(), tStrings{"a"});
}

TEST_F(MLHistoryTest, ChangeSoundsAreSpacedAndTheBackSoundAlwaysPlays)
{
    tMLScreen* pA = Screen("a");
    tMLScreen* pB = Screen("b");
    tMLScreen* pC = Screen("c");
    Go(pA);
    // The test clock has not moved since the change to a, so this change falls within the spacing
    // and adds no sound.
    Go(pB);
    EXPECT_EQ(Count(g_Sounds, "UI_GENERIC_CHANGESCREEN"), 1) << "two changes within 100 ms sound once";
    EXPECT_STREQ(tMLHistory::GetPendingSound(), "GoTo");
    tMLHistory::PlaySound();
    tMLHistory::PlaySound();
    EXPECT_EQ(Count(g_Sounds, "GoTo"), 1) << "the pending sound plays once, at the drawing pass";

    // Well past the 100 ms spacing, so that the mute alone explains the silence when going to c.
    g_MenuTestTime += 500;
    tMLHistory::MuteChangeScreen();
    Go(pC);
    EXPECT_EQ(Count(g_Sounds, "UI_GENERIC_CHANGESCREEN"), 1) << "muted just before the change";
    g_MenuTestTime += 500;
    // Another 500 ms on, the mute no longer holds and the count goes from 1 to 2.
    Go(pA);
    EXPECT_EQ(Count(g_Sounds, "UI_GENERIC_CHANGESCREEN"), 2);

    // Back from the first entry: nothing changes, but the back sound plays.
    tMLHistory::Clear();
    // The stack is emptied as well as the history, so that a becomes the first entry with nothing
    // before it.
    tMenuLib::Get().Reset();
    Go(pA);
    g_Sounds.clear();
    EXPECT_EQ(tMLHistory::Prev(false, 1L, false), 0);
    EXPECT_EQ(g_Sounds, tStrings{"UI_GENERIC_TRANSITION_BACK#"});
    EXPECT_EQ(tMLHistory::GetCurrentScreen(), pA);
    EXPECT_EQ(Stack(), tStrings{"a"});
}

TEST_F(MLHistoryTest, AScreenThatAsksNotToBeReturnedToLeavesTheHistoryWhenThePlayerGoesOn)
{
    tMLScreen* pA = Screen("a");
    tMLScreen* pB = Screen("b");
    tMLScreen* pC = Screen("c");
    Go(pA);
    // The answer of a as it loses focus to b: do not come back to me.
    g_LoseFocusResult = reinterpret_cast<void*>(-1);
    Go(pB);
    // Put back before going to c, otherwise b would leave the history too.
    g_LoseFocusResult = nullptr;
    EXPECT_EQ(tMLHistory::GetPrevScreen(), nullptr);
    EXPECT_EQ(tMLHistory::Prev(false, 1L, false), 0);
    Go(pC);
    EXPECT_EQ(tMLHistory::GetPrevScreen(), pB);
    // Five steps are asked for but one is possible; the result counts the steps taken, not those
    // asked for.
    EXPECT_EQ(tMLHistory::Prev(false, 5L, false), 1) << "only b is left to go back to";
    EXPECT_EQ(tMLHistory::GetCurrentScreen(), pB);
}

TEST_F(MLHistoryTest, ASubScreenOpensOverItsParentAndBackGivesTheParentItsHighlight)
{
    tMLScreen* pA = Screen("a");
    tMLScreen* pB = Screen("b");
    Go(pA);
    pA->SetHighlighted(0, Button(pA, 1));
    // Opened as a sub-screen, b goes on the stack above a instead of replacing it.
    Go(pB, true);
    EXPECT_EQ(Stack(), (tStrings{"a", "b"}));
    tMLHistory* pEntry = tMLHistory::GetCurrentEntry();
    ASSERT_NE(pEntry, nullptr);
    ASSERT_NE(pEntry->GetParent(), nullptr);
    EXPECT_EQ(pEntry->GetParent()->GetScreen(), pA);
    EXPECT_EQ(pEntry->GetParent()->GetChild(), pEntry);
    EXPECT_EQ(tMLHistory::GetPrevScreen(), pA);

    // With true the entry for b stays as the child of a's entry; with false, as in the second
    // round below, it is dropped.
    EXPECT_EQ(tMLHistory::Prev(true, 1L, false), 1);
    EXPECT_EQ(Stack(), tStrings{"a"}) << "only the sub-screen leaves";
    EXPECT_EQ(Highlight(pA), "a1");
    ASSERT_NE(tMLHistory::GetCurrentEntry()->GetChild(), nullptr) << "kept for going forward";

    Go(pB, true);
    tMLHistory::Prev(false, 1L, false);
    EXPECT_EQ(tMLHistory::GetCurrentEntry()->GetChild(), nullptr) << "forward entries dropped";
}

TEST_F(MLHistoryTest, BackToAnEntryWithASubScreenChainStacksTheChainAgain)
{
    tMLScreen* pA = Screen("a");
    tMLScreen* pB = Screen("b");
    tMLScreen* pC = Screen("c");
    Go(pA);
    Go(pB, true);
    // Set on the top screen of the chain, to show that the return restores the highlight there and
    // not just on the parent.
    pB->SetHighlighted(0, Button(pB, 2));
    Go(pC);
    EXPECT_EQ(Stack(), tStrings{"c"}) << "going on takes the whole chain off the stack";
    // The screen before c is the top of the chain, b, not its root a.
    EXPECT_EQ(tMLHistory::GetPrevScreen(), pB);
    // One step brings back both screens, since the chain is a single entry in the line of history
    // with b hanging below a.
    EXPECT_EQ(tMLHistory::Prev(true, 1L, false), 1);
    EXPECT_EQ(Stack(), (tStrings{"a", "b"}));
    EXPECT_EQ(tMLHistory::GetCurrentScreen(), pB);
    EXPECT_EQ(Highlight(pB), "b2");
    ASSERT_NE(tMLHistory::GetRootHistory(), nullptr);
    EXPECT_NE(tMLHistory::GetRootHistory()->GetNext(), nullptr) << "Prev(true) keeps the forward entry";

    // Back by screen: from b to a is one step; a screen not in the history goes back as far as it can.
    EXPECT_EQ(tMLHistory::Prev(false, pA, false), 1);
    EXPECT_EQ(tMLHistory::GetCurrentScreen(), pA);
    EXPECT_EQ(tMLHistory::GetRootHistory()->GetNext(), nullptr) << "Prev(false) drops the forward entries";
    Go(pB);
    Go(pC);
    m_Asserts.Clear();
    // The history is now a, b, c as separate entries. A null screen matches none of them, so it
    // goes back to the start: c to b to a, two steps.
    EXPECT_EQ(tMLHistory::Prev(false, static_cast<tMLScreen*>(nullptr), false), 2);
    EXPECT_TRUE(m_Asserts.Saw("Null pScreen passsed to tMLHistory::Prev"));
    EXPECT_EQ(tMLHistory::GetCurrentScreen(), pA);
}

TEST_F(MLHistoryTest, RefusedChanges)
{
    tMLScreen* pA = Screen("a");
    // Made without Screen(), so it has no root control; the change is refused and both history and
    // stack stay as they were.
    tMLScreen* pNoRoot = MakeScreen("noroot", false);
    Go(pA);
    Go(pNoRoot);
    EXPECT_TRUE(m_Asserts.Saw("Tried to go to screen noroot which has no root control"));
    EXPECT_EQ(tMLHistory::GetCurrentScreen(), pA);
    EXPECT_EQ(Stack(), tStrings{"a"});
    tMLHistory::Next();
    EXPECT_TRUE(m_Asserts.Saw("Next screen not re-implimented yet."));
    EXPECT_EQ(tMLHistory::GetCurrentScreen(), pA);

    // A screen destroyed while in the history is never gone back to.
    tMLScreen* pGone = Screen("gone");
    Go(pGone);
    Go(pA);
    tMenuLib::Get().RemoveScreen(pGone, nullptr);
    // The test releases this screen itself, so it must leave the fixture's list first or it would
    // be released a second time at tear-down.
    for (size_t i = 0; i < m_Owned.size(); ++i)
        if (m_Owned[i] == pGone)
        {
            m_Owned.erase(m_Owned.begin() + static_cast<long>(i));
            break;
        }
    pGone->Release();
    // The history was a, gone, a. The middle entry is passed over, and going back from the second
    // a to the first counts as one step.
    EXPECT_EQ(tMLHistory::GetPrevScreen(), pA) << "the entry before the destroyed screen's";
    EXPECT_EQ(tMLHistory::Prev(false, 1L, false), 1);
    EXPECT_EQ(tMLHistory::GetCurrentScreen(), pA);
    EXPECT_EQ(Stack(), tStrings{"a"});
}

// ---- highlight memory ----

class MLOldHighlightTest : public MLHistoryTest
{
};

TEST_F(MLOldHighlightTest, StoreUseAndRelease)
{
    tMLScreen* pA = Screen("a", 4);
    tMLBaseControl* pRoot = pA->GetRoot();
    // The menu and its item go into a's group like the screen's other controls, so that they find
    // their screen.
    tZQAssetPool::SetGroup("//MLTest/a");
    tMLBaseControl* pMenu = MakeControl("menu", pRoot);
    tMLSelectFn* pFn = tMLSelectFn::Find("//MenuLib/FNext", false);
    tMLBaseControl* pItem = MakeControl("item", pMenu);
    pItem->SetSelectFn(pFn);
    pItem->SetStyle(m_pButtonStyle, false);
    pFn->DecRef();
    tZQAssetPool::SetGroup(m_pGroup);

    tMLOldHighlight memory;
    // Stored for user 1 alone: the first node, unlike one added later, leaves the other users
    // empty, as the check for user 0 shows.
    memory.Store(1, pRoot, Button(pA, 2));
    EXPECT_EQ(memory.GetParent(), pRoot) << "the empty first node takes the first parent";
    EXPECT_STREQ(memory.GetHighlightedName(1), "a2");
    EXPECT_STREQ(memory.GetHighlightedName(0), "");

    // A new parent's node remembers the control for all four users, in second place.
    memory.Store(0, pMenu, pItem);
    tMLOldHighlight* pNode = memory.GetNextNode();
    ASSERT_NE(pNode, nullptr);
    EXPECT_EQ(pNode->GetParent(), pMenu);
    for (long u = 0; u < 4; ++u)
        EXPECT_STREQ(pNode->GetHighlightedName(u), "item") << u;
    EXPECT_EQ(memory.Find(pMenu), pNode);

    // User 1 has a2 remembered under the root, so it is found ahead of a0, the first control that
    // could take the highlight.
    EXPECT_EQ(memory.FindHighlightableControl(ReasonCursor, 1, pRoot, true), Button(pA, 2));
    EXPECT_EQ(memory.FindHighlightableControl(ReasonCursor, 0, pRoot, true), Button(pA, 0))
        << "nothing remembered for user 0 under the root: its first highlightable control";

    // Hidden or disabled, the control itself or an ancestor: not used.
    struct tCase
    {
        const char* pWhat;
        tMLBaseControl* pCtrl;
        bool bHide;
    } const cases[] = {{"hidden item", pItem, true},
                       {"disabled item", pItem, false},
                       {"hidden menu", pMenu, true},
                       {"disabled menu", pMenu, false}};
    // Each case spoils one control, expects nothing for user 2, then undoes both kinds of change,
    // whichever was made. The second check proves the item usable again, so the next case starts
    // clean, and shows that Use refuses the control without forgetting it.
    for (const tCase& c : cases)
    {
        if (c.bHide)
            c.pCtrl->SetVisible(false);
        else
            c.pCtrl->SetState(MLSTATE_DISABLED);
        EXPECT_EQ(pNode->Use(ReasonCursor, 2), nullptr) << c.pWhat;
        c.pCtrl->SetVisible(true);
        c.pCtrl->SetState(MLSTATE_NORMAL);
        EXPECT_EQ(pNode->Use(ReasonCursor, 2), pItem) << c.pWhat;
    }

    // Storing nothing for every user of a node after the first deletes it.
    for (long u = 0; u < 4; ++u)
        memory.Store(u, pMenu, nullptr);
    EXPECT_EQ(memory.GetNextNode(), nullptr);

    // Builds the second node again, so that clearing has more than the first node to deal with.
    memory.Store(3, pMenu, pItem);
    ASSERT_NE(memory.GetNextNode(), nullptr);
    // -1 stands for all users at once, where a user number clears just that user.
    memory.ClearHighlightHistory(-1);
    EXPECT_EQ(memory.GetNextNode(), nullptr) << "every node released";
    EXPECT_EQ(memory.GetParent(), nullptr);
    for (long u = 0; u < 4; ++u)
        EXPECT_EQ(memory.Find(pRoot)->Use(ReasonCursor, u), nullptr);
}

TEST_F(MLOldHighlightTest, ClearingOneUserMovesTheSecondNodeIntoTheFirst)
{
    tMLScreen* pA = Screen("a");
    tMLScreen* pB = Screen("b");
    tMLOldHighlight memory;
    memory.Store(0, pA->GetRoot(), Button(pA, 1));
    memory.Store(1, pB->GetRoot(), Button(pB, 2));
    // The first node remembered a1 for user 0 alone and is now empty. The second was made new for
    // b's root and so holds b2 for all four users; it still has three of them and moves up into
    // the first place.
    memory.ClearHighlightHistory(0);
    EXPECT_EQ(memory.GetParent(), pB->GetRoot());
    EXPECT_STREQ(memory.GetHighlightedName(1), "b2");
    EXPECT_EQ(memory.GetNextNode(), nullptr);

    tMLOldHighlight copy;
    copy.CopyFrom(&memory);
    EXPECT_EQ(copy.GetParent(), pB->GetRoot());
    EXPECT_STREQ(copy.GetHighlightedName(1), "b2");
    // Compared with the source and not with a number, as what matters is that the copy takes the
    // link number along.
    EXPECT_EQ(copy.GetHighlightLinkNum(1), memory.GetHighlightLinkNum(1));
}

TEST(MLProgressTest, TheBarOnlyMovesForwardsUnlessReset)
{
    struct tCase
    {
        // From 60, a lower value such as 40 is ignored and 80 is taken, while 0 and -5 are taken
        // although they are lower: zero or less resets the bar.
        long Start, Set, Expected;
    } const cases[] = {{60, 40, 60}, {60, 0, 0}, {60, 80, 80}, {60, -5, -5}, {0, 10, 10}};
    for (const tCase& c : cases)
    {
        // The value is shared by the whole class and survives from case to case. Without this
        // reset the 80 left by the third case would make the next start of 60 be ignored.
        tMLProgress::SetTimerBarValue(0);
        tMLProgress::SetTimerBarValue(c.Start);
        tMLProgress::SetTimerBarValue(c.Set);
        EXPECT_EQ(tMLProgress::GetTimerBarValue(), c.Expected) << c.Start << " then " << c.Set;
    }
}
} // namespace
