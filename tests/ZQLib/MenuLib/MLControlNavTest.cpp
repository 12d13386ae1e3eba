// Highlight navigation and hit testing on trees placed by hand: positions and sizes are set directly, as the
// layout pass would leave them.
#include "MLControlTestSupport.h"
#include "MLTestCursor.h"
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLCursorInfo.h"
#include "MenuLib/MLScreen.h"
#include "ZQFont/ZQFont.h"

#include <vector>

namespace
{
using tCtrl = tMLBaseControl;

// Checks where the highlight goes and which control a pointer ray hits, on small control trees
// whose boxes each test sets itself. The fixture hangs a root of 640 by 480 on a screen, and
// Place, Area and Links add controls to it with known positions, scroll offsets and links. A test
// then calls UpDown, LeftRight, FindHighlightableControl or HitTest and compares the control
// returned. Moves may also start a scroll animation, which Settle runs to its end before offsets
// are read. Tear-down depends on the lists that Place and Links keep, and must use them while the
// controls still exist.
class MLControlNavTest : public tControlTest
{
  protected:
    void SetUp() override
    {
        // Has to come first: the base creates the styles, and m_Styles[0] is used below.
        tControlTest::SetUp();
        m_pScreen = MakeScreen("nav", false);
        tZQAssetPool::CreateGroup("//MLTest/nav", true);
        m_pRoot = MakeControl("root");
        m_pRoot->SetLaidOut(0, 0, 640, 480);
        m_pScreen->SetRoot(m_pRoot);
        // Place gives this style to a control when Accept is true, so that argument decides which
        // controls can be found.
        m_Styles[0]->SetAcceptHighlight(true);
        // Scroll animations read and write a control's values through these two functions, so
        // Settle needs them to move an offset.
        tMLAnim2DVec::SetControlAccess({tMLBaseControl::GetAnimValues, tMLBaseControl::SetAnimValues});
    }
    void TearDown() override
    {
        // The link arrays are vectors local to a test body and are already destroyed here, so the
        // controls are detached from them before anything else touches them.
        for (tCtrl* p : m_Linked)
            p->SetLinks(nullptr, 0);
        // The manager's animation list is reset before the controls go: their scroll animations go first.
        for (tCtrl* p : m_Placed)
            tMLAnim2DVec::RemoveControl(p);
        // Comes last because the base releases the controls and styles, and both loops above still
        // call into the controls.
        tControlTest::TearDown();
    }
    // A control placed in its parent's content; Accept gives it the highlightable style; Joins continues the line
    // of the control before it.
    tCtrl* Place(const char* pName, tCtrl* pParent, short x, short y, short w, short h, bool Accept = true,
                 bool Joins = false)
    {
        // A null parent gives a loose control outside the screen's tree.
        tCtrl* p = MakeControl(pName, pParent);
        m_Placed.push_back(p);
        p->SetLaidOut(x, y, w, h);
        // A line height of -1 is what puts a control on the line before it. An equal y is not
        // enough: "ul" and "ur" both lie at y 0, and "ur" still passes Joins.
        if (Joins)
            p->SetLaidOutLineHeight(-1);
        if (Accept)
            p->SetStyle(m_Styles[0], false);
        return p;
    }
    // A scrolling area of the given window height and content height, scrolled to Offset.
    tCtrl* Area(const char* pName, tCtrl* pParent, short y, short h, short total, short offset)
    {
        // Always at x 0 and 300 wide, and placed with Accept false so that moves look for its
        // children. With h 100, total 400 and offset 100, the window shows content from y 100 to
        // 200.
        tCtrl* p = Place(pName, pParent, 0, y, 300, h, false);
        p->SetScrollV(false, true);
        p->SetScrollContent(total, offset);
        return p;
    }
    void Links(tCtrl* pCtrl, std::vector<tZQFontLink>& links)
    {
        // The control is given the vector's own storage, so the caller must keep the vector alive
        // and unresized for as long as the test uses the links.
        pCtrl->SetLinks(links.data(), static_cast<long>(links.size()));
        m_Linked.push_back(pCtrl);
    }
    // Runs the scroll animation of an area to its end; the offset it reached.
    static short Settle(tCtrl* pArea)
    {
        // When no scroll animation is found, the loop is skipped and the present offset is
        // returned. The limit of 2000 steps turns an animation that never finishes into a failed
        // expectation instead of a hang.
        tMLAnim2DVec* pAnim = tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_SCROLL, pArea, false);
        for (int i = 0; pAnim != nullptr && i < 2000; ++i)
            if (pAnim->DoAdvance(16.0f) == tMLAnimInstance::ANIMSTATE_Finished)
                break;
        return pArea->GetVScrollOffset();
    }
    static tZQFontLink Link(const char* pTarget, float l, float t, float r, float b)
    {
        // Value-initialised, so the fields not set here are zero. Only the target's pointer is
        // stored, so its text must outlive the link.
        tZQFontLink k{};
        k.m_pLink = pTarget;
        k.m_Box.Set(l, t, r, b);
        return k;
    }
    tMLScreen* m_pScreen = nullptr;
    tCtrl* m_pRoot = nullptr;
    std::vector<tCtrl*> m_Linked;
    // The controls made by Place, in order of creation. The root and controls made directly with
    // MakeControl are not in it.
    std::vector<tCtrl*> m_Placed;
};

TEST_F(MLControlNavTest, AVerticalListStopsAtItsEndsUnlessTheScreenWraps)
{
    tCtrl* items[4];
    for (int i = 0; i < 4; ++i)
        items[i] = Place(("item" + std::to_string(i)).c_str(), m_pRoot, 0, static_cast<short>(i * 20), 100, 20);
    const struct
    {
        int From;
        bool Up;
        bool Wrap;
        // At an end without wrapping the expected item is the starting one: UpDown returns the
        // control it was called on, not null.
        int To;
    } cases[] = {
        {0, false, false, 1}, {2, true, false, 1}, {3, false, false, 3},
        {0, true, false, 0},  {3, false, true, 0}, {0, true, true, 3},
    };
    for (const auto& c : cases)
    {
        // Bit 0x2 of the screen flags turns wrapping on. It is set again for each case, so no case
        // inherits it from the one before.
        m_pScreen->SetScreenFlags(c.Wrap ? 0x2 : 0);
        // A non-null dummy, never dereferenced here: finding null afterwards proves that UpDown
        // wrote to it.
        tCtrl* pScroll = reinterpret_cast<tCtrl*>(1);
        EXPECT_EQ(items[c.From]->UpDown(c.Up, 50, 0, &pScroll, tCtrl::NORMALNAV, -1), items[c.To])
            << "from " << c.From << (c.Up ? " up" : " down") << (c.Wrap ? " wrapping" : "");
        EXPECT_EQ(pScroll, nullptr) << "the arrow pointer is cleared";
    }
}

TEST_F(MLControlNavTest, TiesOnALineGoToTheFirstInScanOrderAndInsideWins)
{
    // Line 0: two controls; line 1: one wide control; line 2: two controls. Both pairs lie 6 from x = 55.
    tCtrl* pUL = Place("ul", m_pRoot, 0, 0, 50, 20);
    // The left control's last pixel is x 49 and this one starts at 61, so from 55 the distances
    // are 55 - 49 = 6 and 61 - 55 = 6. From 56 they are 7 and 5, which breaks the tie.
    tCtrl* pUR = Place("ur", m_pRoot, 61, 0, 50, 20, true, true);
    // Lies between the two pairs and spans both, so one starting control serves for both
    // directions.
    tCtrl* pMid = Place("mid", m_pRoot, 0, 20, 200, 20);
    tCtrl* pDL = Place("dl", m_pRoot, 0, 40, 50, 20);
    tCtrl* pDR = Place("dr", m_pRoot, 61, 40, 50, 20, true, true);
    const struct
    {
        bool Up;
        short RefX;
        tCtrl* Expected;
        // Going up, the line is scanned from its right end, so the first of two equals is the
        // right-hand one.
        const char* Why;
    } cases[] = {
        {false, 55, pDL, "down: the leftmost of equals"},
        {true, 55, pUR, "up: the rightmost of equals"},
        {false, 70, pDR, "inside the span: distance 0"},
        {true, 10, pUL, "inside the span: distance 0"},
        {false, 56, pDR, "nearer by one"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pMid->UpDown(c.Up, c.RefX, 0, nullptr, tCtrl::NORMALNAV, -1), c.Expected) << c.Why;
}

// Counts how often the callback was asked. It is a global because the callback is a plain
// function, and the test resets it before counting.
int g_PreGainFocus;
// The function returns nothing, so it refuses through a static flag on the control class, which
// the navigation code reads after the call. Other actions are left alone.
void RefusingFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action == ACTION_PREGAINFOCUS)
    {
        ++g_PreGainFocus;
        tMLBaseControl::SetIgnoreAcceptHighlight(true);
    }
}

TEST_F(MLControlNavTest, ControlsThatCannotTakeTheHighlightAreSkipped)
{
    tCtrl* pTop = Place("top", m_pRoot, 0, 0, 100, 20);
    tCtrl* pMid = Place("mid", m_pRoot, 0, 20, 100, 20);
    tCtrl* pInner = Place("inner", pMid, 0, 0, 100, 20);
    tCtrl* pBottom = Place("bottom", m_pRoot, 0, 40, 100, 20);
    // Place gave it the highlightable style. Without one it is only a container, so a move down
    // looks inside it and finds the inner control.
    pMid->SetStyle(nullptr, false);
    tMLSelectFn* pFn = tMLBaseControl::CreateFunction("Refusing", RefusingFn);
    ASSERT_NE(pFn, nullptr);
    // Put on the fixture's list of owned assets, so the test does not release it itself.
    m_Owned.push_back(pFn);

    EXPECT_EQ(pTop->UpDown(false, 50, 0, nullptr, tCtrl::NORMALNAV, -1), pInner) << "a container is entered";
    const struct
    {
        const char* Case;
        void (*Apply)(tCtrl* pMid, tCtrl* pInner);
        // Each case is undone before the next one, so a skip is caused by that one setting. The
        // first two act on the container and the third on the inner control itself.
        void (*Undo)(tCtrl* pMid, tCtrl* pInner);
    } cases[] = {
        {"disabled container", [](tCtrl* m, tCtrl*) { m->SetDisabled(true); },
         [](tCtrl* m, tCtrl*) { m->SetDisabled(false); }},
        {"invisible container", [](tCtrl* m, tCtrl*) { m->SetVisible(false); },
         [](tCtrl* m, tCtrl*) { m->SetVisible(true); }},
        {"hidden scroll bar", [](tCtrl*, tCtrl* i) { i->SetHideScrollBar(true); },
         [](tCtrl*, tCtrl* i) { i->SetHideScrollBar(false); }},
    };
    pTop->SetRadioGroup(0);
    pBottom->SetRadioGroup(0);
    for (const auto& c : cases)
    {
        c.Apply(pMid, pInner);
        EXPECT_EQ(pTop->UpDown(false, 50, 0, nullptr, tCtrl::NORMALNAV, -1), pBottom) << c.Case;
        c.Undo(pMid, pInner);
    }
    // Only the group's members count; a container of another group is still entered.
    pInner->SetRadioGroup(3);
    pBottom->SetRadioGroup(4);
    // The third argument is the wanted group. With 3 the inner control matches, although its
    // container was never put in group 3; with 4 it is passed over and the bottom control is next.
    EXPECT_EQ(pTop->UpDown(false, 50, 3, nullptr, tCtrl::NORMALNAV, -1), pInner);
    EXPECT_EQ(pTop->UpDown(false, 50, 4, nullptr, tCtrl::NORMALNAV, -1), pBottom);
    // Back to group 0, which the remaining moves ask for.
    pInner->SetRadioGroup(0);
    pBottom->SetRadioGroup(0);

    // A select function refusing ACTION_PREGAINFOCUS skips the control for a user; user -1 never asks it.
    pInner->SetSelectFn(pFn);
    g_PreGainFocus = 0;
    EXPECT_EQ(pTop->UpDown(false, 50, 0, nullptr, tCtrl::NORMALNAV, -1), pInner);
    EXPECT_EQ(g_PreGainFocus, 0);
    // The only change from the call above is the user, 0 instead of -1. The callback now runs and
    // refuses, so the move goes on to the bottom control.
    EXPECT_EQ(pTop->UpDown(false, 50, 0, nullptr, tCtrl::NORMALNAV, 0), pBottom);
    // Only that it was asked matters; the number of times is left open.
    EXPECT_GT(g_PreGainFocus, 0);
    pInner->SetSelectFn(nullptr);
}

TEST_F(MLControlNavTest, APageMoveGoesToTheFurthestLineWithinTheTruncatedThreshold)
{
    // A 350-pixel window: down, the furthest line whose bottom is at most 399 below the window's top; up, the
    // furthest whose top is at most 49 above it (single-precision thresholds, truncated: not 400 and 50).
    const struct
    {
        bool Up;
        short Offset;
        short Near, Far; // the window y of the two candidate lines' far edge
        // Far always lies one pixel beyond Near. When Far is still within the limit it must be
        // chosen; when it is just past it, the move must stop at Near. The four cases thus pin the
        // limit to the pixel in both directions.
        bool ExpectNear;
    } cases[] = {
        {false, 0, 398, 399, false},
        {false, 0, 399, 400, true},
        {true, 500, -48, -49, false},
        {true, 500, -49, -50, true},
    };
    // Numbers the controls of each case, so that names such as "page0" and "page1" stay distinct.
    int n = 0;
    for (const auto& c : cases)
    {
        const std::string k = std::to_string(n++);
        tCtrl* pArea = Area(("page" + k).c_str(), m_pRoot, 0, 350, 2000, c.Offset);
        tCtrl *pStart, *pNear, *pFar;
        const short h = 10;
        if (!c.Up)
        {
            pStart = Place(("start" + k).c_str(), pArea, 0, 0, 100, h);
            // Near and Far give the bottom edge when moving down, so the height is taken off: a
            // bottom of 398 means y 388. The offset is 0, so content and window positions are the
            // same.
            pNear = Place(("near" + k).c_str(), pArea, 0, static_cast<short>(c.Near - h), 100, h);
            pFar = Place(("far" + k).c_str(), pArea, 0, static_cast<short>(c.Far - h), 100, h);
            // A line well past the limit, so the far candidate is not simply the last one in the
            // area.
            Place(("beyond" + k).c_str(), pArea, 0, 1000, 100, h);
        }
        else
        {
            // Tree order must follow the lines from top to bottom, so going up the controls are
            // created in reverse: beyond, far, near, start.
            Place(("beyond" + k).c_str(), pArea, 0, 0, 100, h);
            // Window positions become content positions by adding the offset: a top at -49 with
            // offset 500 is y 451.
            pFar = Place(("far" + k).c_str(), pArea, 0, static_cast<short>(c.Offset + c.Far), 100, h);
            pNear = Place(("near" + k).c_str(), pArea, 0, static_cast<short>(c.Offset + c.Near), 100, h);
            pStart = Place(("start" + k).c_str(), pArea, 0, c.Offset, 100, h);
        }
        EXPECT_EQ(pStart->UpDown(c.Up, 50, 0, nullptr, tCtrl::QUICKNAV, -1), c.ExpectNear ? pNear : pFar)
            << (c.Up ? "up" : "down") << " near " << c.Near << " far " << c.Far;
        // The next case places its area at the same spot, so this one is taken out of the tree
        // first.
        pArea->Unlink();
        m_Asserts.Clear();
    }
}

TEST_F(MLControlNavTest, TopBottomGoesToTheLastLineAndScrollsThereInOneStep)
{
    // Twenty rows of 20 fill the content height of 400 exactly; the last one covers y 380 to 400.
    tCtrl* pArea = Area("list", m_pRoot, 0, 100, 400, 0);
    tCtrl* items[20];
    for (int i = 0; i < 20; ++i)
        items[i] = Place(("row" + std::to_string(i)).c_str(), pArea, 0, static_cast<short>(i * 20), 100, 20);
    EXPECT_EQ(items[0]->UpDown(false, 50, 0, nullptr, tCtrl::TOPBOTTOMNAV, -1), items[19]);
    // Also lets the scroll finish, so the move back up starts from offset 300.
    EXPECT_EQ(Settle(pArea), 300) << "the end of the list: total 400 less the 100-pixel window";
    EXPECT_EQ(items[19]->UpDown(true, 50, 0, nullptr, tCtrl::TOPBOTTOMNAV, -1), items[0]);
    EXPECT_EQ(Settle(pArea), 0);
}

TEST_F(MLControlNavTest, AnAreaWithoutScrollJumpIsEnteredOnlyAtTheEndItShows)
{
    tCtrl* pAbove = Place("above", m_pRoot, 0, 0, 100, 20);
    tCtrl* pArea = Area("nojump", m_pRoot, 20, 40, 200, 0);
    tCtrl* pFirst = Place("first", pArea, 0, 0, 100, 20);
    Place("second", pArea, 0, 20, 100, 20);
    tCtrl* pBelow = Place("below", m_pRoot, 0, 60, 100, 20);
    // Set after placing; the two moves below differ only in the scroll offset.
    pArea->SetNoScrollJumpTopBot(true);
    EXPECT_EQ(pAbove->UpDown(false, 50, 0, nullptr, tCtrl::NORMALNAV, -1), pFirst) << "at its top";
    // The window is 40 high and now shows content from y 60 to 100, so both rows are above it and
    // the area no longer shows its top end.
    pArea->SetScrollContent(200, 60);
    EXPECT_EQ(pAbove->UpDown(false, 50, 0, nullptr, tCtrl::NORMALNAV, -1), pBelow) << "scrolled: skipped";
}

TEST_F(MLControlNavTest, LeftAndRightStayOnAnAutomaticLineAndPreferTheVisibleWindow)
{
    // An automatically positioned row of three inside a row of two containers.
    tCtrl* pLeftBox = Place("leftbox", m_pRoot, 0, 0, 300, 100, false);
    tCtrl* pRightBox = Place("rightbox", m_pRoot, 300, 0, 300, 300, false, true);
    // The box now counts as an automatic row, so "c" must not be reached from "b" by moving right,
    // although it is the next control in the same box.
    pLeftBox->SetAutoPositionChildren(true);
    tCtrl* a = Place("a", pLeftBox, 0, 0, 50, 20);
    tCtrl* b = Place("b", pLeftBox, 50, 0, 50, 20, true, true);
    tCtrl* c = Place("c", pLeftBox, 0, 20, 50, 20); // the box's second line
    // The right box scrolls: its near line (y 0..20) is scrolled out of view, a farther one (y 100) is visible.
    pRightBox->SetScrollV(false, true);
    // The window shows content from y 90 to 390: the line at 100 appears at y 10, level with the
    // row being left, while the line at 0 lies 90 above the window.
    pRightBox->SetScrollContent(400, 90);
    tCtrl* pHidden = Place("hiddenline", pRightBox, 0, 0, 50, 20);
    tCtrl* pShown = Place("shownline", pRightBox, 0, 100, 50, 20);
    bool rowChanged = false;
    tCtrl* pScroll = nullptr;
    // The first argument is true for left and false for right; 10 is the reference y, the middle
    // of the first row.
    EXPECT_EQ(a->LeftRight(false, 10, rowChanged, 0, &pScroll, false, -1), b);
    EXPECT_EQ(b->LeftRight(true, 10, rowChanged, 0, &pScroll, false, -1), a);
    pScroll = nullptr;
    tCtrl* r = b->LeftRight(false, 10, rowChanged, 0, &pScroll, false, -1);
    EXPECT_NE(r, c) << "never onto the next line of the automatic container";
    EXPECT_EQ(r, pShown) << "the visible line wins over the nearer hidden one";
    EXPECT_NE(r, pHidden);
    pScroll = nullptr;
    EXPECT_EQ(a->LeftRight(true, 10, rowChanged, 0, &pScroll, false, -1), a) << "nothing to the left: stays";
}

TEST_F(MLControlNavTest, AHideScrollBarControlIsReachedOnlyByEnteringSideways)
{
    tCtrl* pFrom = Place("from", m_pRoot, 0, 0, 50, 20);
    // Joined to the line of "from", so a move to the right can enter it.
    tCtrl* pBox = Place("box", m_pRoot, 100, 0, 200, 200, false, true);
    tCtrl* pFlagged = Place("flagged", pBox, 0, 0, 50, 20);
    Place("other", pBox, 0, 150, 50, 20);
    pFlagged->SetHideScrollBar(true);
    // Lies at y 300, under the box that ends at 200, so the move out of it goes up into the box.
    tCtrl* pAbove = Place("abovebox", m_pRoot, 0, 300, 50, 20);
    bool rowChanged = false;
    EXPECT_EQ(pFrom->LeftRight(false, 10, rowChanged, 0, nullptr, false, -1), pFlagged) << "entered at its line";
    // The reference x of 110 is within the flagged control, which covers 100 to 150 in the root,
    // so its position does not rule it out. The result is only required to be another control.
    EXPECT_NE(pAbove->UpDown(true, 110, 0, nullptr, tCtrl::NORMALNAV, -1), pFlagged) << "never by a vertical move";
}

TEST_F(MLControlNavTest, TheFirstHighlightPrefersCheckedThenAnyThenClickedThenNearest)
{
    tCtrl* pPlain = Place("plain", m_pRoot, 0, 0, 100, 20);
    tCtrl* pClicked = Place("clicked", m_pRoot, 0, 20, 100, 20);
    tCtrl* pChecked = Place("checked", m_pRoot, 0, 40, 100, 20);
    pClicked->SetState(MLSTATE_CLICKED);
    pChecked->SetCheckedWithoutDS(true);
    // The last argument is the caller's preference: asking for checked passes over the clicked
    // control, while the same tree without a preference gives the clicked one.
    EXPECT_EQ(m_pRoot->FindHighlightableControl(-1, false, tMenuLib::DEFCURSOR_CHECKED), pChecked);
    EXPECT_EQ(m_pRoot->FindHighlightableControl(-1, false, tMenuLib::DEFCURSOR_NONE), pClicked);
    // Cleared because a clicked control would otherwise still win over the first in the tree.
    pClicked->SetState(MLSTATE_NORMAL);
    EXPECT_EQ(m_pRoot->FindHighlightableControl(-1, false, tMenuLib::DEFCURSOR_NONE), pPlain) << "first in tree";
    pPlain->SetDefaultCursor(tMenuLib::DEFCURSOR_ANY);
    pChecked->SetDefaultCursor(tMenuLib::DEFCURSOR_ANY);
    // Two controls now ask for the default cursor equally, and the one earlier in the tree gets
    // it.
    EXPECT_EQ(m_pRoot->FindHighlightableControl(-1, false, tMenuLib::DEFCURSOR_NONE), pPlain);

    // Only low-priority controls, in a scrolling area: the nearest to view when visible ones are preferred.
    for (tCtrl* p : {pPlain, pClicked, pChecked})
        p->SetVisible(false);
    // The window shows content from y 100 to 140, so "near" is in view and "far", at 0 to 20, is
    // not.
    tCtrl* pArea = Area("lowarea", m_pRoot, 0, 40, 400, 100);
    tCtrl* pFar = Place("far", pArea, 0, 0, 100, 20);
    tCtrl* pNear = Place("near", pArea, 0, 100, 100, 20);
    for (tCtrl* p : {pFar, pNear})
        p->SetDefaultCursor(tMenuLib::DEFCURSOR_LOWPRIORITY);
    EXPECT_EQ(m_pRoot->FindHighlightableControl(-1, true, tMenuLib::DEFCURSOR_NONE), pNear);
    // Without the preference for visible controls, tree order decides again and "far" comes first.
    EXPECT_EQ(m_pRoot->FindHighlightableControl(-1, false, tMenuLib::DEFCURSOR_NONE), pFar);
}

TEST_F(MLControlNavTest, HitTestBoxesAreHalfOpenAndTheLastSiblingWins)
{
    // Covers x from 100 up to but not including 150, and y from 100 up to but not including 140.
    // So 149.9 is inside, while 150 and 99.5 are outside.
    tCtrl* pBox = Place("box", m_pRoot, 100, 100, 50, 40);
    const struct
    {
        float X, Y;
        bool Inside;
    } points[] = {
        {100, 100, true},  {149, 139, true},    {150, 120, false},
        {120, 140, false}, {99.5f, 120, false}, {149.9f, 139.9f, true},
    };
    for (const auto& p : points)
    {
        tMLCursorInfo cursor;
        // The ray runs straight through the plane z = 0 on which the controls lie, so it meets
        // them at exactly X, Y.
        cursor.InitRay(zqvector(p.X, p.Y, -1.0f), zqvector(p.X, p.Y, 1.0f));
        EXPECT_EQ(m_pRoot->HitTest(cursor, true, -1), p.Inside ? pBox : nullptr) << p.X << "," << p.Y;
    }
    // Overlapping siblings: the later one; a child outside its parent's box is still found.
    tCtrl* pOver = Place("over", m_pRoot, 120, 110, 50, 40);
    tCtrl* pOutside = Place("outside", pBox, 200, 0, 20, 20); // at 300,100 in the root
    const struct
    {
        float X, Y;
        // The point (125, 115) is inside both boxes and goes to the later sibling. The point (400,
        // 400) is inside the root, which is not itself returned as a hit.
        tCtrl* Expected;
    } hits[] = {{125, 115, pOver}, {105, 105, pBox}, {305, 105, pOutside}, {400, 400, nullptr}};
    for (const auto& h : hits)
    {
        tMLCursorInfo cursor;
        cursor.InitRay(zqvector(h.X, h.Y, -5.0f), zqvector(h.X, h.Y, 5.0f));
        EXPECT_EQ(m_pRoot->HitTest(cursor, true, -1), h.Expected) << h.X << "," << h.Y;
    }
}

TEST_F(MLControlNavTest, ATextWithLinksIsHitOnlyOnALinkAndAScrollBarOnlyRightOfItsEdge)
{
    tCtrl* pText = Place("text", m_pRoot, 0, 0, 300, 60, false);
    // Boxes are relative to the text, which lies at the root's origin, so they can be compared
    // directly with the points below. The gap from x 60 to 100 belongs to no link.
    std::vector<tZQFontLink> links = {Link("a", 10, 10, 60, 30), Link("b", 100, 10, 150, 30)};
    Links(pText, links);
    tCtrl* pList = Place("list", m_pRoot, 0, 100, 200, 100, false);
    // The list is 200 wide and the fixture's scroll bar 20, so the bar begins at 200 - 20 = 180.
    // The edge itself does not count: 181 hits the list and 180 does not.
    pList->SetScrollV(false, true);
    pList->SetScrollContent(400, 0);
    Place("row", pList, 0, 0, 100, 20);
    const struct
    {
        float X, Y;
        tCtrl* Expected;
        long Link;
    } cases[] = {
        {20, 20, pText, 0},    {120, 20, pText, 1},   {80, 20, nullptr, -1},   {50, 150, nullptr, -1},
        {190, 150, pList, -1}, {181, 150, pList, -1}, {180, 150, nullptr, -1}, {50, 110, nullptr, -1},
    };
    for (const auto& c : cases)
    {
        // HitTest sets the highlighted link, so it is cleared first; otherwise an index left by an
        // earlier case could satisfy the check.
        pText->SetHighlightedLink(-1);
        tMLCursorInfo cursor;
        cursor.InitRay(zqvector(c.X, c.Y, -1.0f), zqvector(c.X, c.Y, 1.0f));
        tCtrl* pHit = m_pRoot->HitTest(cursor, true, -1);
        if (c.Expected == nullptr && c.X == 50 && c.Y == 110)
            EXPECT_NE(pHit, pList) << "a row of the list answers, not the list";
        else
            EXPECT_EQ(pHit, c.Expected) << c.X << "," << c.Y;
        if (c.Expected == pText)
        {
            EXPECT_EQ(pText->GetHighlightedLink(), c.Link);
        }
    }
    // With the bar hidden the strip starts at the inner area's right edge.
    pList->SetHideScrollBar(true);
    tMLCursorInfo cursor;
    cursor.InitRay(zqvector(190, 150, -1.0f), zqvector(190, 150, 1.0f));
    // With no bar to take off, the edge moves from 180 to 200, so x 190, a hit before, is now
    // inside the list and hits nothing.
    EXPECT_EQ(m_pRoot->HitTest(cursor, true, -1), nullptr);
}

TEST_F(MLControlNavTest, LinkStepsGoRowByRow)
{
    tCtrl* pText = Place("links", m_pRoot, 0, 0, 300, 100, false);
    tCtrl* pBelow = Place("belowlinks", m_pRoot, 0, 120, 100, 20);
    // Gives each link a target address of its own, in storage that outlasts the test body.
    static const char s_Text[] = "abcde";
    std::vector<tZQFontLink> links = {
        Link(s_Text, 0, 0, 40, 20),       Link(s_Text + 1, 50, 0, 90, 20), Link(s_Text + 2, 0, 20, 40, 40),
        Link(s_Text + 3, 50, 20, 90, 40), Link(s_Text + 4, 0, 40, 40, 60),
    };
    Links(pText, links);
    // Loose on purpose: it only supplies the page size for the paging modes and takes no part in
    // the moves.
    tCtrl* pArea = Area("window", nullptr, 0, 350, 350, 0);
    const struct
    {
        long From;
        bool Up;
        tCtrl::tQuickNav Mode;
        bool Area;
        // An index into the links, or -1 when the move leaves the text. Steps land on the first
        // link of a row: down from 1 gives 2, and up from 3 gives 0, not 1. Paging down from 0
        // gives -1, since all three rows fit in one page.
        long Expected;
    } cases[] = {
        {1, false, tCtrl::NORMALNAV, false, 2}, {4, false, tCtrl::NORMALNAV, false, -1},
        {0, true, tCtrl::NORMALNAV, false, -1}, {3, true, tCtrl::NORMALNAV, false, 0},
        {2, true, tCtrl::PAGEUPDOWN, true, 0},  {0, false, tCtrl::PAGEUPDOWN, true, -1},
        {2, false, tCtrl::QUICKNAV, true, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pText->FindQuickNavLink(c.From, true, c.Up, c.Mode, c.Area ? pArea : nullptr), c.Expected)
            << "from " << c.From << (c.Up ? " up" : " down") << " mode " << c.Mode;
    EXPECT_TRUE(m_Asserts.Saw("Bug!. Tell QJ!")) << "a mode it does not handle is reported";

    // The highlighted link is kept in range.
    const struct
    {
        // An index past the end becomes the last one, so 5 and 9 both give 4, while -1 stays as no
        // link.
        long Set, Expected;
    } sets[] = {{5, 4}, {9, 4}, {-1, -1}, {2, 2}};
    for (const auto& s : sets)
    {
        pText->SetHighlightedLink(s.Set);
        EXPECT_EQ(pText->GetHighlightedLink(), s.Expected);
    }
    tCtrl* pNoLinks = Place("nolinks", nullptr, 0, 200, 10, 10);
    // With no links there is no last index to fall back on, so the result is -1.
    pNoLinks->SetHighlightedLink(3);
    EXPECT_EQ(pNoLinks->GetHighlightedLink(), -1);

    // Moving down through the text goes link row by link row, then leaves it.
    pText->SetHighlightedLink(1);
    // The same control is returned and only its highlighted link changes. Here the reference x
    // counts, unlike in FindQuickNavLink: 60 lies inside link 3, from 50 to 90, so the step from 1
    // goes to 3 and not to 2.
    EXPECT_EQ(pText->UpDown(false, 60, 0, nullptr, tCtrl::NORMALNAV, -1), pText);
    EXPECT_EQ(pText->GetHighlightedLink(), 3) << "the link of the next row nearest x";
    pText->SetHighlightedLink(4);
    EXPECT_EQ(pText->UpDown(false, 60, 0, nullptr, tCtrl::NORMALNAV, -1), pBelow);
}

// A button in a scrolled panel inside a scrolled, padded panel: its screen box, the pointer and the scrolling that
// brings it into view all agree on where it is.
TEST_F(MLControlNavTest, AControlInNestedScrolledPanelsIsHitWhereItsScreenBoxLies)
{
    // Ten pixels at the sides and five at top and bottom. Both panels use this style, so the
    // padding enters the sums below twice.
    m_Styles[1]->SetPadding(10, 5, 10, 5);
    tCtrl* pOuter = Area("outer", m_pRoot, 30, 200, 600, 100);
    // Area always places at x 0 with width 300, so the box is set again to give the panel a
    // horizontal position too.
    pOuter->SetLaidOut(40, 30, 300, 200);
    pOuter->SetStyle(m_Styles[1], false);
    pOuter->SetHScrollOffset(15);
    tCtrl* pInner = Area("inner", pOuter, 150, 120, 400, 60);
    pInner->SetLaidOut(20, 150, 200, 120);
    pInner->SetStyle(m_Styles[1], false);
    tCtrl* pButton = Place("button", pInner, 30, 100, 50, 20);
    // Content origins in the root: outer (40+10-15, 30+5-100) = (35, -65); inner's box at (55, 85), its content
    // at (65, 90-60) = (65, 30); the button at (95, 130).
    EXPECT_EQ(pOuter->GetVertOffset(), 65);
    EXPECT_EQ(pInner->GetVertOffset(), -30);
    EXPECT_EQ(pInner->GetHorizOffset(), -65);
    EXPECT_EQ(pButton->GetScreenX(), 95);
    EXPECT_EQ(pButton->GetScreenY(), 130);
    tZQ2DBox rect;
    pButton->GetRect(&rect);
    EXPECT_EQ(rect.TopLeft.Y, 130.0f);
    // The screen y of 130 plus half the height of 20.
    EXPECT_EQ(pButton->GetCentreY(), 140);

    const struct
    {
        float X, Y;
        // The button covers x 95 to 145 and y 130 to 150. Leaving out the inner scroll of 60 would
        // move it down to y 190, and leaving out the outer scroll of 15 and 100 would put it at
        // (110, 230); a point is tested in each of those places.
        tCtrl* Expected;
    } points[] = {
        {95, 130, pButton},  {144.9f, 149.9f, pButton}, {145, 140, nullptr},
        {120, 150, nullptr}, {110, 190, nullptr}, // where it would lie without the inner scroll
        {125, 230, nullptr},                      // without either scroll
    };
    for (const auto& p : points)
    {
        tMLCursorInfo cursor;
        cursor.InitRay(zqvector(p.X, p.Y, -1.0f), zqvector(p.X, p.Y, 1.0f));
        EXPECT_EQ(m_pRoot->HitTest(cursor, true, -1), p.Expected) << p.X << "," << p.Y;
    }

    // Made visible from below the inner window, the button ends inside it and is hit at its new screen box.
    pButton->SetLaidOut(30, 300, 50, 20);
    pButton->EnsureVisible(nullptr, false);
    // Either panel may have been set scrolling, so both are run to their end before any screen
    // position is read.
    Settle(pInner);
    Settle(pOuter);
    const long windowTop = pInner->GetScreenY() + pInner->GetInternalTop();
    const long top = pButton->GetScreenY();
    EXPECT_GE(top, windowTop);
    // The inner panel is 120 high, less 5 of padding at top and bottom, which leaves a window of
    // 110.
    EXPECT_LE(top + pButton->GetHeight(), windowTop + 110);
    EXPECT_EQ(pButton->HowVisible(false), 0);
    tMLCursorInfo cursor;
    // Aimed 5 pixels inside the corner, at the position read after scrolling, so the hit test and
    // the reported screen box must agree.
    cursor.InitRay(zqvector(static_cast<float>(pButton->GetScreenX() + 5), static_cast<float>(top + 5), -1.0f),
                   zqvector(static_cast<float>(pButton->GetScreenX() + 5), static_cast<float>(top + 5), 1.0f));
    EXPECT_EQ(m_pRoot->HitTest(cursor, true, -1), pButton);
}

TEST_F(MLControlNavTest, AControlOffA3DPlaneLiesOnItsScreensPlaneAndALooseOneHasNoMatrix)
{
    AimMenuCameraAsTheGame();
    tCtrl* p = Place("flat", m_pRoot, 0, 0, 10, 10);
    ASSERT_NE(m_pScreen->GetMatrix(), nullptr);
    // Copied by value, so the comparison does not depend on what the control's own GetMatrix does
    // afterwards.
    const msmatrix screen = *m_pScreen->GetMatrix();
    const msmatrix* pMatrix = p->GetMatrix();
    ASSERT_NE(pMatrix, nullptr);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(pMatrix->m44[r][c], screen.m44[r][c]) << r << "," << c;
    // Made without a parent, so there is no screen above it to take a matrix from.
    tCtrl* pLoose = MakeControl("loose");
    EXPECT_EQ(pLoose->GetMatrix(), nullptr) << "no screen";
    // Undoes the camera set-up at the start, so the changed virtual width does not carry over into
    // later tests.
    RestoreMenuVirtualWidth();
}
} // namespace
