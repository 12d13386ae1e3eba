// The control's tree links, copying, style defaults and text block.
#include "MLControlTestSupport.h"
#include "MenuLib/MLAnim.h"

#include <cstring>

namespace
{
// The tests build small control trees under the fixture's group and check how the controls link,
// search, copy, take style defaults, swap row data and keep their text. Most controls come from
// MakeControl; those a test makes by new or Copy go into m_Owned by hand. Reported faults are read
// back through m_Asserts, which some tests clear first so that an earlier message cannot satisfy a
// later check. Tests that need the refresh, animation or tool tip machinery first call Initialise
// and then select the group again.
class MLControlTreeTest : public tControlTest
{
  protected:
    // Walks the sibling chain and returns the names in order, checking on the way that every child
    // points back to pParent and to the sibling before it. The first child must therefore have a
    // null previous link. Comparing the returned list thus tests the forward, backward and parent
    // links together.
    std::vector<std::string> Children(const tMLBaseControl* pParent)
    {
        std::vector<std::string> names;
        const tMLBaseControl* pPrev = nullptr;
        for (const tMLBaseControl* p = pParent->GetChild(); p != nullptr; p = p->GetNext())
        {
            EXPECT_EQ(p->GetParent(), pParent) << p->GetName();
            EXPECT_EQ(p->GetPrev(), pPrev) << p->GetName();
            names.push_back(p->GetName());
            pPrev = p;
        }
        return names;
    }
};

TEST_F(MLControlTreeTest, AFreshControlHasTheInitialSettings)
{
    tMLBaseControl* p = MakeControl("fresh");
    EXPECT_EQ(p->GetCtrlType(), tMLBaseControl::CTRLTYPE_BASE);
    EXPECT_TRUE(p->GetVisible());
    EXPECT_TRUE(p->GetAutoPositionChildren());
    EXPECT_EQ(p->GetLineHeight(), -1);
    EXPECT_EQ(p->GetBreak(), OPTIONALBREAK);
    EXPECT_EQ(p->GetFromStyle(), 255);
    EXPECT_EQ(p->GetMainTextID(), 0xFFFF);
    EXPECT_EQ(p->GetSubTextID(), 0xFFFF);
    EXPECT_EQ(p->GetDataType(), 255);
    EXPECT_EQ(p->GetScrollMaxRequiredHeight(), 70);
    EXPECT_EQ(p->GetHighlightedLink(), -1);
    EXPECT_EQ(p->GetText(), nullptr);
    EXPECT_EQ(p->GetVisibleLogic(), LOGIC_EQ) << "Visible starts as \"true\"";
    // Find hands out a reference along with the pointer, which is why DecRef follows; without it
    // the control would keep one reference too many.
    tMLBaseControl* pFound = tMLBaseControl::Find("fresh", false);
    EXPECT_EQ(pFound, p);
    pFound->DecRef();
}

TEST_F(MLControlTreeTest, TypeAndPackedFieldsKeepTheirBits)
{
    // Built directly because a control type other than the base one is wanted here, so it has to
    // be added to m_Owned by hand.
    tMLBaseControl* p = new tMLBaseControl("video", tMLBaseControl::CTRLTYPE_VIDEO, true);
    m_Owned.push_back(p);
    p->SetMove(tMLBaseControl::DIR_START);
    p->SetDefaultCursor(tMenuLib::DEFCURSOR_LOWPRIORITY);
    p->SetArrayIndexSource(tMLBaseControl::ARRAYINDEX_ROW);
    p->SetScrollH(tMLBaseControl::SCROLLH_AUTOALLWAYS);
    p->SetBreak(PARAGRAPHBREAK);
    EXPECT_EQ(p->GetCtrlType(), tMLBaseControl::CTRLTYPE_VIDEO);
    EXPECT_EQ(p->GetMove(), tMLBaseControl::DIR_START);
    EXPECT_EQ(p->GetDefaultCursor(), tMenuLib::DEFCURSOR_LOWPRIORITY);
    EXPECT_EQ(p->GetArrayIndexSource(), tMLBaseControl::ARRAYINDEX_ROW);
    EXPECT_EQ(p->GetScrollH(), tMLBaseControl::SCROLLH_AUTOALLWAYS);
    EXPECT_EQ(p->GetBreak(), PARAGRAPHBREAK);
    // The shift leaves bit 27 and upwards. 15 is binary 1111, so after the setters above bits 27
    // to 30 are all set and bit 31 is clear.
    EXPECT_EQ(p->GetFlags2() >> 27, 15u);
    struct
    {
        tMLBaseControl::tZBufferSetting Setting;
        uint32_t Bits;
    } const zCases[] = {{tMLBaseControl::ZBUFFER_TEST, 0x200},
                        {tMLBaseControl::ZBUFFER_IGNORE, 0x4000200},
                        {tMLBaseControl::ZBUFFER_INHERIT, 0}};
    // The order matters: TEST sets bit 9 alone, IGNORE adds bit 26, and INHERIT must then clear
    // both again. The mask 0x4000200 keeps the other flags out of the comparison.
    for (const auto& c : zCases)
    {
        p->SetZBuffer(c.Setting);
        EXPECT_EQ(p->GetZBuffer(), c.Setting);
        EXPECT_EQ(p->GetFlags() & 0x4000200u, c.Bits);
    }
    // Scrolling: automatic, on (back at the top), off.
    p->SetScrollV(true, false);
    EXPECT_FALSE(p->GetScrollVManual());
    // The first argument asks for automatic scrolling and the second switches it on by hand, so
    // (false, true) reads as manual and (false, false) as no scrolling at all.
    p->SetScrollV(false, true);
    EXPECT_TRUE(p->GetScrollV());
    EXPECT_TRUE(p->GetScrollVManual());
    p->SetScrollV(false, false);
    EXPECT_FALSE(p->GetScrollV());
}

TEST_F(MLControlTreeTest, LinkingKeepsParentsAndSiblingsConsistent)
{
    tMLBaseControl* pRoot = MakeControl("root");
    tMLBaseControl* pA = MakeControl("a", pRoot);
    tMLBaseControl* pB = MakeControl("b", pRoot);
    tMLBaseControl* pC = MakeControl("c");
    // A control made with a parent is appended after the children already there, so creation order
    // is the starting order.
    EXPECT_EQ(Children(pRoot), (std::vector<std::string>{"a", "b"}));

    // The new parent is taken from the neighbour: pC had none and becomes a child of pRoot. The
    // next two calls move it while it is still linked, with no Unlink before them, so linking must
    // first take it out of its old place or it would show up twice.
    EXPECT_TRUE(pC->AddControlBefore(pA));
    EXPECT_EQ(Children(pRoot), (std::vector<std::string>{"c", "a", "b"})) << "before the first child: first";
    EXPECT_TRUE(pC->AddControlAfter(pA));
    EXPECT_EQ(Children(pRoot), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_TRUE(pC->AddControlAfter(pB));
    EXPECT_EQ(Children(pRoot), (std::vector<std::string>{"a", "b", "c"})) << "after the last child: last";

    pA->Unlink();
    EXPECT_EQ(Children(pRoot), (std::vector<std::string>{"b", "c"})) << "the next sibling becomes the first child";
    EXPECT_EQ(pA->GetParent(), nullptr);
    EXPECT_EQ(pA->GetNext(), nullptr) << "no link is left to a neighbour that may move or go";

    // A null neighbour is accepted here and simply leaves the control without parent or siblings,
    // whereas AddControlBefore reports a null and refuses it.
    EXPECT_TRUE(pB->AddControlAfter(nullptr));
    EXPECT_EQ(pB->GetParent(), nullptr);
    EXPECT_EQ(pB->GetNext(), nullptr);
    EXPECT_EQ(pB->GetPrev(), nullptr);
    EXPECT_EQ(Children(pRoot), (std::vector<std::string>{"c"}));
    EXPECT_EQ(pC->GetRoot(), pRoot);

    // A control unlinked twice, its old neighbours moved in between, leaves them where they now are.
    tMLBaseControl* pX = MakeControl("x", pRoot);
    // The root now holds c, x, y. Had pX kept its links after the first Unlink, the second would
    // join c to y again and pull y back into the root's list, although y has moved under pA by
    // then.
    tMLBaseControl* pY = MakeControl("y", pRoot);
    pX->Unlink();
    pY->AddControlInside(pA);
    pX->Unlink();
    EXPECT_EQ(Children(pRoot), (std::vector<std::string>{"c"}));
    EXPECT_EQ(Children(pA), (std::vector<std::string>{"y"}));
}

TEST_F(MLControlTreeTest, LinkingAControlIntoItsOwnSubtreeOrNowhereIsRefused)
{
    tMLBaseControl* pRoot = MakeControl("root");
    tMLBaseControl* pChild = MakeControl("child", pRoot);
    tMLBaseControl* pGrandChild = MakeControl("grand", pChild);
    // Linking a control below its own descendant, or below itself, would close a loop that no
    // longer hangs from the root, and a walk up the parents would not end. The call returns false
    // and must leave the old links alone.
    EXPECT_FALSE(pChild->AddControlInside(pGrandChild));
    EXPECT_FALSE(pChild->AddControlInside(pChild));
    EXPECT_EQ(pChild->GetParent(), pRoot) << "left where it was";
    EXPECT_EQ(pGrandChild->GetParent(), pChild);

    // The two null cases are reported at different levels: default for AddControlInside, fatal for
    // AddControlBefore. Levels().back() is the latest report, so each level has to be checked
    // before the next failing call.
    EXPECT_FALSE(pChild->AddControlInside(nullptr));
    EXPECT_EQ(m_Asserts.Levels().back(), ASSERT_DEFAULT);
    EXPECT_FALSE(pChild->AddControlBefore(nullptr));
    EXPECT_TRUE(m_Asserts.Saw("Null pointer passed to AddControlBefore"));
    EXPECT_EQ(m_Asserts.Levels().back(), ASSERT_FATAL);
    EXPECT_EQ(pChild->GetParent(), pRoot);
}

TEST_F(MLControlTreeTest, SearchesGoDepthFirstAndSkipWhatTheyAreToldTo)
{
    tMLSelectFn* pFn = tMLSelectFn::Find("//MLTest/Pick", true);
    tMLBaseControl* pRoot = MakeControl("root");
    tMLBaseControl* pHidden = MakeControl("hidden", pRoot);
    tMLBaseControl* pInHidden = MakeControl("inhidden", pHidden);
    tMLBaseControl* pDisabled = MakeControl("disabled", pRoot);
    tMLBaseControl* pLast = MakeControl("last", pRoot);
    // All three carry the same function, so the result shows which control the search reaches
    // first and which ones it passed over. pInHidden is itself visible; only its parent gets
    // hidden below.
    for (tMLBaseControl* p : {pInHidden, pDisabled, pLast})
        p->SetSelectFn(pFn);
    pHidden->SetVisible(false);
    pDisabled->SetDisabled(true);
    // The second argument skips hidden controls with everything below them, and the third skips
    // disabled ones. Each further true moves the result on: pInHidden, then pDisabled, then pLast.
    EXPECT_EQ(pRoot->SearchForSelectFn(pFn, false, false), pInHidden);
    EXPECT_EQ(pRoot->SearchForSelectFn(pFn, true, false), pDisabled);
    EXPECT_EQ(pRoot->SearchForSelectFn(pFn, true, true), pLast);
    EXPECT_EQ(pLast->SearchForSelectFn(pFn, false, false), nullptr) << "the control itself is not searched";

    // Both parent and child are sortable, and the deeper one has to win. pHidden is still
    // invisible here, so this search does not pass over hidden controls.
    pInHidden->SetSort(true);
    pHidden->SetSort(true);
    EXPECT_EQ(pRoot->FindSortableControl(), pInHidden) << "a child's subtree before the control itself";
    pFn->DecRef();
}

TEST_F(MLControlTreeTest, ACopyIsNamedPlacedAndFlaggedAsAsked)
{
    tMLBaseControl* pParent = MakeControl("parent");
    tMLBaseControl* pChild = MakeControl("child", pParent);
    MakeControl("grand", pChild);
    pChild->SetCheckable(true);
    pChild->SetChecked(true);
    // The state is changed after checking the control, so the copy can show that the two are kept
    // apart: OVER is dropped while the checked bit is carried over.
    pChild->SetState(MLSTATE_OVER);
    pChild->SetSelectFnParam(7);
    // The sizes count the terminating zero: "Hello" needs 6 bytes and "sub" needs 4, so both parts
    // are filled exactly.
    pChild->EnsureDataLargeEnough(6, 4, false, false);
    std::strcpy(pChild->GetText(), "Hello");
    std::strcpy(pChild->GetSubText(), "sub");

    tZQAssetPool::CreateGroup("//MLTest/Copies", false);
    // Selected again so that m_pGroup is surely the current group when Copy starts; the check
    // after the copy relies on it.
    tZQAssetPool::SetGroup(m_pGroup);
    // The part of the prefix up to the last slash chooses the group, and only the rest goes into
    // the name: "pre_" + "parent" + "_s" gives "pre_parent_s". The first true asks for the
    // children too, and they get the same prefix, suffix and group.
    tMLBaseControl* pCopy = pParent->Copy("//MLTest/Copies/pre_", "_s", true, nullptr);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(tZQAssetPool::GetCurrentGroup(), m_pGroup) << "the current group is given back";
    EXPECT_STREQ(pCopy->GetName(), "pre_parent_s");
    ASSERT_NE(pCopy->GetGroup(), nullptr);
    EXPECT_STREQ(pCopy->GetGroup()->GetName(), "copies");
    EXPECT_TRUE(pCopy->GetNoSave());
    EXPECT_FALSE(pParent->GetNoSave());

    tMLBaseControl* pChildCopy = pCopy->GetChild();
    ASSERT_NE(pChildCopy, nullptr);
    EXPECT_STREQ(pChildCopy->GetName(), "pre_child_s");
    EXPECT_STREQ(pChildCopy->GetGroup()->GetName(), "copies");
    ASSERT_NE(pChildCopy->GetChild(), nullptr);
    EXPECT_STREQ(pChildCopy->GetChild()->GetName(), "pre_grand_s");
    EXPECT_EQ(pChildCopy->GetState(), MLSTATE_NORMAL) << "a copy starts in NORMAL";
    EXPECT_TRUE(pChildCopy->GetChecked()) << "but keeps its checked bit";
    EXPECT_EQ(pChildCopy->GetSelectFnParam(), 7);
    EXPECT_TRUE(pChildCopy->GetCheckable());
    EXPECT_EQ(pChildCopy->GetNumLinks(), 0);
    // Sharing the block would let a change or release of one control's text reach the other, so
    // the pointers must differ while the contents match.
    ASSERT_NE(pChildCopy->GetText(), pChild->GetText()) << "a block of its own";
    EXPECT_STREQ(pChildCopy->GetText(), "Hello");
    EXPECT_STREQ(pChildCopy->GetSubText(), "sub");

    // A second copy under the same name is made unique.
    tMLBaseControl* pAgain = pParent->Copy("//MLTest/Copies/pre_", "_s", false, nullptr);
    EXPECT_STRNE(pAgain->GetName(), "pre_parent_s");
    // "pre_parent_s" is 12 characters long, so the requested name must remain as the beginning and
    // whatever makes it unique comes after it.
    EXPECT_EQ(std::strncmp(pAgain->GetName(), "pre_parent_s", 12), 0) << pAgain->GetName();
    EXPECT_EQ(pAgain->GetChild(), nullptr);
    // Every copied control is added on its own, the child and grandchild included, just as each
    // control made by the fixture is owned separately from its place in the tree.
    for (tMLBaseControl* p : {pCopy, pChildCopy, pChildCopy->GetChild(), pAgain})
        m_Owned.push_back(p);
}

// A derived class whose copies keep their own type.
class tMenuItem : public tMLBaseControl
{
  public:
    explicit tMenuItem(const char* pName) : tMLBaseControl(pName, CTRLTYPE_MENUITEM, true) {}
    // Copy gets its new object from this override, so the copy is a tMenuItem with the type set by
    // its constructor. CopyFrom transfers settings but leaves that type alone.
    tMLBaseControl* CreateCopy(const char* pName) override { return new tMenuItem(pName); }
};

TEST_F(MLControlTreeTest, CopyFromKeepsTheCopysOwnType)
{
    tMLBaseControl* pBase = MakeControl("base");
    pBase->SetGainFocus(true);
    tMenuItem* pItem = new tMenuItem("item");
    m_Owned.push_back(pItem);
    pItem->CopyFrom(pBase);
    EXPECT_EQ(pItem->GetCtrlType(), tMLBaseControl::CTRLTYPE_MENUITEM);
    EXPECT_TRUE(pItem->GetGainFocus());
    tMLBaseControl* pCopy = pItem->Copy("c_", "", false, nullptr);
    m_Owned.push_back(pCopy);
    EXPECT_EQ(pCopy->GetCtrlType(), tMLBaseControl::CTRLTYPE_MENUITEM);
}

TEST_F(MLControlTreeTest, StyleDefaultsFollowTheFromStyleBits)
{
    // Each default set through the style's own setters.
    struct tDefaults
    {
        int16_t InitialWidth, InitialHeight, LineHeight;
        tMLStyle::tBreak Break;
        bool Checkable;
        tMenuLib::tDefaultCursor DefaultCursor;
        bool DelayRender;
    };
    // Has to run before a control takes the style. A later setter call does not reach controls
    // that already hold the style until UpdateControlsUsingStyle is called, as the test on
    // redefined styles shows.
    const auto give = [](tMLStyle* pStyle, const tDefaults& d)
    {
        pStyle->SetInitialWidth(d.InitialWidth);
        pStyle->SetInitialHeight(d.InitialHeight);
        pStyle->SetLineHeight(d.LineHeight);
        pStyle->SetBreak(d.Break);
        pStyle->SetCheckableDefault(d.Checkable);
        pStyle->SetDefaultCursor(d.DefaultCursor);
        pStyle->SetDelayRender(d.DelayRender);
    };
    tMLStyle* const first = m_Styles[0];
    give(first, {120, 40, 30, tMLStyle::FORCEBREAK, true, tMenuLib::DEFCURSOR_ANY, true});
    tMLStyle* const second = m_Styles[1];
    give(second, {200, 50, 20, tMLStyle::PARAGRAPHBREAK, false, tMenuLib::DEFCURSOR_CHECKED, false});

    struct tCase
    {
        const char* pName;
        uint8_t Cleared; // bits a layout gave explicitly
        bool bApplySecond;
        int16_t Width, Height, LineHeight;
        tMLBreak Break;
        bool Checkable;
    };
    // The two styles differ in every value compared, so each expected number tells where it came
    // from. In "width given", 75 is the layout's, while 50 and 20 are the second style's. In
    // "break and checkable given", NOBREAK and true stay although the second style says
    // PARAGRAPHBREAK and false.
    const tCase cases[] = {
        // The first style is applied whatever the flag says.
        {"first only", 0, false, 120, 40, 30, FORCEBREAK, true},
        // Replacing it without the flag keeps every default from the first.
        {"kept", 0, false, 120, 40, 30, FORCEBREAK, true},
        // With the flag, the new style's defaults arrive, except those the layout gave.
        {"applied", 0, true, 200, 50, 20, PARAGRAPHBREAK, false},
        {"width given", tMLBaseControl::FROMSTYLE_WIDTH, true, 75, 50, 20, PARAGRAPHBREAK, false},
        {"break and checkable given", tMLBaseControl::FROMSTYLE_BREAK | tMLBaseControl::FROMSTYLE_CHECKABLE, true, 200,
         50, 20, NOBREAK, true},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const tCase& c = cases[i];
        tMLBaseControl* p = MakeControl(("styled" + std::to_string(i)).c_str());
        // A new control has all its from-style bits set (255), meaning that every default may come
        // from a style. The bits are cleared before SetStyle, because a bit still set would let
        // the style overwrite the explicit value.
        p->ClearFromStyle(c.Cleared);
        if (c.Cleared & tMLBaseControl::FROMSTYLE_WIDTH)
            p->SetWidth(75);
        if (c.Cleared & tMLBaseControl::FROMSTYLE_BREAK)
            p->SetBreak(NOBREAK);
        if (c.Cleared & tMLBaseControl::FROMSTYLE_CHECKABLE)
            p->SetCheckable(true);
        p->SetStyle(first, false);
        // Only the first case stops at one style. The others replace it, and bApplySecond decides
        // whether the new defaults are taken or only the style pointer changes.
        if (i > 0)
            p->SetStyle(second, c.bApplySecond);
        EXPECT_EQ(p->GetInitialWidth(), c.Width) << c.pName;
        EXPECT_EQ(p->GetInitialHeight(), c.Height) << c.pName;
        EXPECT_EQ(p->GetLineHeight(), c.LineHeight) << c.pName;
        EXPECT_EQ(p->GetBreak(), c.Break) << c.pName;
        EXPECT_EQ(p->GetCheckable(), c.Checkable) << c.pName;
    }
    // One reference per control that holds the style; given back when they go.
    EXPECT_EQ(References(first), 1);
    // Five controls took the first style and four then exchanged it for the second, which leaves 1
    // and 4. An exchange must therefore release the old style as well as hold the new one.
    EXPECT_EQ(References(second), 4);
    tMLBaseControl* pStyled = MakeControl("styledcopy");
    // styled0 is the one control still holding the first style. CopyFrom takes a reference of its
    // own, so the count goes from 1 to 2, and setting a null style gives it back.
    tMLBaseControl* pSource = tMLBaseControl::Find("styled0", false);
    pStyled->CopyFrom(pSource);
    pSource->DecRef();
    EXPECT_EQ(References(first), 2);
    pStyled->SetStyle(nullptr, false);
    EXPECT_EQ(References(first), 1);
}

TEST_F(MLControlTreeTest, ARedefinedStyleRefreshesOnlyItsOwnControls)
{
    // Start-up installs the refresh the styles call after a redefinition.
    tMenuLib::Get().Initialise(nullptr, false);
    // Initialise may leave another group current. The controls made below have to be in m_pGroup,
    // since that is the group handed to UpdateControlsUsingStyle.
    tZQAssetPool::SetGroup(m_pGroup);
    m_Styles[0]->SetInitialWidth(100);
    m_Styles[1]->SetInitialWidth(60);
    tMLBaseControl* pOwn = MakeControl("own");
    tMLBaseControl* pGiven = MakeControl("given");
    tMLBaseControl* pOther = MakeControl("other");
    pGiven->ClearFromStyle(tMLBaseControl::FROMSTYLE_WIDTH);
    pGiven->SetWidth(75);
    pOwn->SetStyle(m_Styles[0], false);
    pGiven->SetStyle(m_Styles[0], false);
    pOther->SetStyle(m_Styles[1], false);

    m_Styles[0]->SetInitialWidth(300);
    m_Styles[0]->SetLineHeight(24);
    m_Styles[1]->SetInitialWidth(90);
    // The setters above change only the styles. This call carries the first style's values to the
    // controls in the group that hold it, still respecting their from-style bits. pOther stays at
    // 60 although its style now says 90, because its own style is never asked to refresh.
    m_Styles[0]->UpdateControlsUsingStyle(m_pGroup);
    EXPECT_EQ(pOwn->GetInitialWidth(), 300);
    EXPECT_EQ(pOwn->GetLineHeight(), 24);
    EXPECT_EQ(pGiven->GetInitialWidth(), 75) << "a width the layout gave stays";
    EXPECT_EQ(pGiven->GetLineHeight(), 24);
    EXPECT_EQ(pOther->GetInitialWidth(), 60) << "another style's control is not refreshed";
}

TEST_F(MLControlTreeTest, TwoDAnimationsDriveTheControlAndDieWithIt)
{
    // Start-up installs the animations' access to the control's values; each update steps the manager's list.
    tMenuLib::Get().Initialise(nullptr, false);
    tZQAssetPool::SetGroup(m_pGroup);
    tMLBaseControl* pGone = MakeControl("gone");
    tMLBaseControl* pKept = MakeControl("kept");
    pGone->SetPosition(10, 20);
    pKept->SetWidth(40);
    pKept->SetHeight(30);

    // With true, Find makes the animation if there is none and reads its start from the control,
    // so the position and size must be set beforehand.
    tMLAnim2DVec* pMove = tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_POSITION, pGone, true);
    ASSERT_NE(pMove, nullptr);
    EXPECT_EQ(pMove->GetCurrentX(), 10.0f) << "read from the control";
    EXPECT_EQ(pMove->GetCurrentY(), 20.0f);
    pMove->SetTarget(110.0f, 20.0f, 0.05f);
    tMLAnim2DVec* pGrow = tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_INITIALSIZE, pKept, true);
    ASSERT_NE(pGrow, nullptr);
    EXPECT_EQ(pGrow->GetCurrentX(), 40.0f);
    EXPECT_EQ(pGrow->GetCurrentY(), 30.0f);
    pGrow->SetTarget(200.0f, 30.0f, 0.05f);

    tMenuLib::Get().Update(16.0f);
    // The control stores whole numbers, so the animation's float is cut, not rounded: 14.9 would
    // be written as 14. After a single update the value must lie strictly between start and
    // target, which shows that the step is gradual.
    EXPECT_EQ(pGone->GetRelativeX(), static_cast<short>(pMove->GetCurrentX())) << "written back to the control";
    EXPECT_GT(pGone->GetRelativeX(), 10);
    EXPECT_LT(pGone->GetRelativeX(), 110);
    EXPECT_EQ(pGone->GetRelativeY(), 20);
    EXPECT_GT(pKept->GetInitialWidth(), 40);
    EXPECT_EQ(pKept->GetInitialHeight(), 30);

    // The moving control goes mid-way; its animation goes with it, the other one runs on.
    std::erase(m_Owned, pGone);
    // The control was taken out of m_Owned first, so that it is not released a second time with
    // the others.
    pGone->Release();
    // With false, Find only looks and makes nothing, so null shows that the animation went away
    // together with its control. The list head must then be the one that is left.
    EXPECT_EQ(tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_POSITION, pGone, false), nullptr);
    ASSERT_EQ(tMenuLib::Get().GetAnimList(), pGrow);
    const short before = pKept->GetInitialWidth();
    // The limit of 200 updates keeps a never-ending animation from hanging the test. The exact
    // width of 200 checked afterwards means that the last step lands on the target and does not
    // stop just short of it.
    for (int i = 0; i < 200 && tMenuLib::Get().GetAnimList() != nullptr; ++i)
        tMenuLib::Get().Update(16.0f);
    EXPECT_EQ(tMenuLib::Get().GetAnimList(), nullptr) << "the remaining animation arrives and ends";
    EXPECT_GT(pKept->GetInitialWidth(), before);
    EXPECT_EQ(pKept->GetInitialWidth(), 200);
}

TEST_F(MLControlTreeTest, TheTextBlockGrowsKeepsAndReleasesAsAsked)
{
    tMLBaseControl* p = MakeControl("text");
    p->EnsureDataLargeEnough(8, 10, false, false);
    ASSERT_NE(p->GetText(), nullptr);
    EXPECT_EQ(p->GetMainSize(), 8);
    EXPECT_EQ(p->GetSubSize(), 10);
    // Both texts share one block, with the sub text directly behind the main part. Growing the
    // main part therefore moves the sub text as well, and a pointer fetched earlier may go stale.
    EXPECT_EQ(p->GetSubText(), p->GetText() + 8);
    std::strcpy(p->GetText(), "Main");
    std::strcpy(p->GetSubText(), "Sub text");

    char* pBlock = p->GetText();
    // The arguments are the main size, the sub size, and whether to keep each text. 5 fits into
    // the present 8, and -1 does not shrink the sub part, so the block stays in place.
    p->EnsureDataLargeEnough(5, -1, true, true);
    EXPECT_EQ(p->GetText(), pBlock) << "large enough: nothing changes";
    EXPECT_EQ(p->GetMainSize(), 8);

    // 20 exceeds 8, so the block is laid out anew and the sub text moves from offset 8 to offset
    // 20. Asking for only 4 bytes of sub text must not cut the 10 already there, or "Sub text"
    // would no longer fit.
    p->EnsureDataLargeEnough(20, 4, true, true);
    EXPECT_EQ(p->GetMainSize(), 20);
    EXPECT_EQ(p->GetSubSize(), 10) << "a larger sub part is kept when the main part grows";
    EXPECT_STREQ(p->GetText(), "Main");
    EXPECT_STREQ(p->GetSubText(), "Sub text");

    p->EnsureDataLargeEnough(20, 16, false, true);
    EXPECT_EQ(p->GetMainSize(), 20) << "the main part is large enough and stays";
    EXPECT_STREQ(p->GetText(), "") << "not kept";
    EXPECT_STREQ(p->GetSubText(), "Sub text");

    // The wide variant: a leading 0 byte, then the type's bytes.
    p->EnsureDataLargeEnough(0, 0, false, false);
    // Asking for 0 and 0 releases the block, and both text pointers become null rather than
    // pointing at empty strings.
    EXPECT_EQ(p->GetText(), nullptr);
    EXPECT_EQ(p->GetSubText(), nullptr);
    p->EnsureDataLargeEnough(-4, 0, false, false);
    // A negative main size marks the wide variant and is stored with its sign. The leading 0 makes
    // the block read as an empty string to code that expects plain text.
    EXPECT_EQ(p->GetMainSize(), -4);
    EXPECT_EQ(p->GetText()[0], 0);
    EXPECT_EQ(p->GetText()[1], 0);
    EXPECT_EQ(p->GetSubText(), nullptr);

    // Sizes the header cannot hold are refused, and the block stays as it was.
    m_Asserts.Clear();
    // 40000 is beyond a signed 16-bit value and 70000 beyond any 16-bit value. The keep flags are
    // set, yet nothing may be reallocated, so the main size still reads -4 afterwards.
    p->EnsureDataLargeEnough(40000, 0, true, true);
    p->EnsureDataLargeEnough(10, 70000, true, true);
    EXPECT_TRUE(m_Asserts.Saw("too large"));
    EXPECT_EQ(p->GetMainSize(), -4);
}

TEST_F(MLControlTreeTest, TheToolTipFollowsTheSubTextItShows)
{
    // Start-up makes the global store that keeps the tool tip.
    tMenuLib::Get().Initialise(nullptr, false);
    tZQAssetPool::SetGroup(m_pGroup);
    ASSERT_NE(tMenuLib::GetGlobalDS(), nullptr);
    tMLBaseControl* p = MakeControl("tip");
    p->EnsureDataLargeEnough(4, 6, false, false);
    std::strcpy(p->GetSubText(), "Help");
    // The store keeps the pointer, not a copy of the text. Growing the sub part from 6 to 40 moves
    // the text, so EnsureDataLargeEnough has to update the store or the tool tip would point into
    // the old block; releasing the block must set it to null.
    tMenuLib::GetGlobalDS()->SetToolTip(p->GetSubText());
    p->EnsureDataLargeEnough(4, 40, false, true);
    EXPECT_EQ(tMenuLib::GetGlobalDS()->GetToolTip(), p->GetSubText()) << "moved with the block";
    EXPECT_STREQ(tMenuLib::GetGlobalDS()->GetToolTip(), "Help");
    p->EnsureDataLargeEnough(0, 0, false, false);
    EXPECT_EQ(tMenuLib::GetGlobalDS()->GetToolTip(), nullptr);
}

TEST_F(MLControlTreeTest, CompareAndCopyReportsAnyChange)
{
    // "longer" against "long" is the case to watch: the first four characters agree and only the
    // end of the source differs. That must count as a change, and the buffer must be terminated at
    // the new, shorter length.
    struct
    {
        const char *pBefore, *pSource;
        long Changed;
    } const cases[] = {{"same", "same", 0}, {"same", "sane", 1}, {"longer", "long", 1}, {"", "new", 1}, {"", "", 0}};
    for (const auto& c : cases)
    {
        char buffer[16];
        std::strcpy(buffer, c.pBefore);
        EXPECT_EQ(tMLBaseControl::CompareAndCopy(buffer, c.pSource), c.Changed) << c.pBefore << " " << c.pSource;
        EXPECT_STREQ(buffer, c.pSource);
    }
}

TEST_F(MLControlTreeTest, SwappingReplicasExchangesRowDataAndReportsAShapeMismatch)
{
    tMLBaseControl* pA = MakeControl("rowa");
    tMLBaseControl* pA1 = MakeControl("rowa1", pA);
    tMLBaseControl* pB = MakeControl("rowb");
    tMLBaseControl* pB1 = MakeControl("rowb1", pB);
    pA->SetSelectFnParam(1);
    pB->SetSelectFnParam(2);
    // The state set is given as text and read back as the number 3. It is set on the child only,
    // so finding it on pB1 later proves that the swap goes down the tree pair by pair.
    pA1->SetStateSet("3");
    pA->SetState(MLSTATE_OVER);
    pB->SetDisabled(true);
    pA->EnsureDataLargeEnough(4, 0, false, false);
    std::strcpy(pA->GetText(), "a");
    // Parameters and text blocks change sides, so pA receives pB's missing text as null. The
    // states are filtered on the way: DISABLED is carried across, while OVER arrives as NORMAL.
    pA->RecursiveSwapData(pB);
    EXPECT_EQ(pA->GetSelectFnParam(), 2);
    EXPECT_EQ(pB->GetSelectFnParam(), 1);
    EXPECT_EQ(pA->GetText(), nullptr);
    EXPECT_STREQ(pB->GetText(), "a");
    EXPECT_EQ(pA->GetState(), MLSTATE_DISABLED) << "a disabled state travels and stays";
    EXPECT_EQ(pB->GetState(), MLSTATE_NORMAL) << "any other becomes NORMAL";
    EXPECT_EQ(pB1->GetStateSet(), 3);
    EXPECT_EQ(pA1->GetStateSet(), 0);

    // rowa now has two children and rowb one, so the pairwise walk runs out of partners on one
    // side, which has to be reported.
    MakeControl("rowa2", pA);
    m_Asserts.Clear();
    pA->RecursiveSwapData(pB);
    EXPECT_TRUE(m_Asserts.Saw("Out of sync replication"));
}

TEST_F(MLControlTreeTest, ADuplicateNameIsReportedAndStillRegistered)
{
    MakeControl("twin");
    tMLBaseControl* pSecond = MakeControl("twin");
    // Checked in two pieces because the group's path stands between them in the message. The
    // second control is still made and put into the group, so a duplicate name is reported but not
    // refused.
    EXPECT_TRUE(m_Asserts.Saw("Control name '"));
    EXPECT_TRUE(m_Asserts.Saw("/twin' already exists"));
    EXPECT_EQ(pSecond->GetGroup(), m_pGroup);
}
} // namespace
