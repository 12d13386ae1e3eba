// The logic-token reader, the built-in select functions and the common attribute table.
#include "MLControlTestSupport.h"
#include "MenuLib/MLAttributes.h"

#include <cstring>
#include <functional>
#include <set>

namespace
{
// ParseLogic gets the address of the caller's text pointer and moves that pointer past the
// operator it reads. Each case therefore checks two results: the token, and how many characters
// were consumed. Words such as TRUE consume nothing, symbols consume one or two.
TEST(MLLogicTest, OperatorsAreReadFromTheFrontOfTheText)
{
    struct tCase
    {
        const char* pText;
        tLogic Logic;
        int Advance;
    };
    // Two-character operators have to be tried before their one-character prefixes: "!=x" is
    // LOGIC_NE and advances 2, while "!x" is LOGIC_NOT and advances 1. Words match on their
    // opening letters in either case, so "trueish" and "falsy" count but "tru" is too short. "("
    // stands for less-than. Text with no operator, or empty text, gives LOGIC_NORMAL and leaves
    // the pointer alone.
    const tCase cases[] = {
        {"TRUE", LOGIC_EQ, 0},    {"true", LOGIC_EQ, 0},    {"trueish", LOGIC_EQ, 0},     {"False", LOGIC_NE, 0},
        {"falsy", LOGIC_NE, 0},   {"*", LOGIC_TRUE, 1},     {"#4", LOGIC_AND, 1},         {"!=x", LOGIC_NE, 2},
        {"!#x", LOGIC_NAND, 2},   {"!^x", LOGIC_NEQROW, 2}, {"!~x", LOGIC_NSHIFT, 2},     {"!x", LOGIC_NOT, 1},
        {"(=5", LOGIC_LE, 2},     {"(>5", LOGIC_NE, 2},     {"(5", LOGIC_LT, 1},          {"|x", LOGIC_OR, 1},
        {">=x", LOGIC_GE, 2},     {">x", LOGIC_GT, 1},      {"=^x", LOGIC_EQROW, 2},      {"==x", LOGIC_EQ, 2},
        {"=x", LOGIC_EQ, 1},      {"~x", LOGIC_SHIFT, 1},   {"Store/x", LOGIC_NORMAL, 0}, {"", LOGIC_NORMAL, 0},
        {"tru", LOGIC_NORMAL, 0}, {"!", LOGIC_NOT, 1},      {"(", LOGIC_LT, 1},           {"=", LOGIC_EQ, 1},
        {">", LOGIC_GT, 1},
    };
    for (const tCase& c : cases)
    {
        const char* p = c.pText;
        EXPECT_EQ(tMenuLib::ParseLogic(&p), c.Logic) << c.pText;
        // This compares addresses, not characters, so the pointer must still lie within the same
        // string, exactly Advance characters in.
        EXPECT_EQ(p, c.pText + c.Advance) << c.pText;
    }
    // Null differs from empty: a null text, or no text pointer at all, reads as LOGIC_EQ, whereas
    // "" reads as LOGIC_NORMAL.
    const char* pNull = nullptr;
    EXPECT_EQ(tMenuLib::ParseLogic(&pNull), LOGIC_EQ);
    EXPECT_EQ(pNull, nullptr);
    EXPECT_EQ(tMenuLib::ParseLogic(nullptr), LOGIC_EQ);
}

class MLBuiltInFnsTest : public tControlTest
{
  protected:
    void SetUp() override
    {
        tControlTest::SetUp();
        tMenuLib::Get().Initialise(nullptr, false);
        tZQAssetPool::SetGroup(m_pGroup);
        // Cleared last, so that a later Saw() can only match an assert raised after the set-up.
        m_Asserts.Clear();
    }
    // A control bound to a built-in by name, as a layout binds it.
    tMLBaseControl* Bound(const char* pName, const char* pFunction, int32_t Param)
    {
        tMLBaseControl* p = MakeControl(pName);
        // EXPECT rather than ASSERT, because GoogleTest's fatal checks return without a value and
        // so can't be used in a function that returns a pointer.
        EXPECT_TRUE(MLAttributes_Apply(p, "SelectFn", pFunction)) << pFunction;
        p->SetSelectFnParam(Param);
        return p;
    }
};

// The screen's name is whatever follows the FGoTo or FSOpen prefix, so both cases lead to
// "Target". The queued entries differ only in whether the current screen stays open.
TEST_F(MLBuiltInFnsTest, GoToAndSubScreenQueueTheirScreenWithTheSelectParameter)
{
    struct
    {
        const char* pFunction;
        bool bKeepOpen;
    } const cases[] = {{"FGoToTarget", false}, {"FSOpenTarget", true}};
    for (const auto& c : cases)
    {
        // Empties the queue left by the previous case; the counts of 0 and 1 below depend on it.
        tMenuLib::Get().Reset();
        tMLBaseControl* p = Bound(c.pFunction, c.pFunction, 42);
        tMLScreen* pTarget = tMLScreen::Find("Target", false);
        ASSERT_NE(pTarget, nullptr);
        // Gives back the reference that Find added. The pointer stays good for the comparison
        // below because the control's bound function holds a reference of its own.
        pTarget->DecRef();
        p->CallSelectFn(nullptr, ACTION_GAINEDFOCUS, 0);
        EXPECT_EQ(tMenuLib::Get().GetNumGoTosInQueue(), 0) << "only the main action acts";
        p->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
        ASSERT_EQ(tMenuLib::Get().GetNumGoTosInQueue(), 1) << c.pFunction;
        EXPECT_EQ(tMenuLib::Get().GetGoTo(0).m_pGoToScreen, pTarget);
        EXPECT_EQ(tMenuLib::Get().GetGoTo(0).m_Data1, 42);
        EXPECT_EQ(tMenuLib::Get().GetGoTo(0).m_KeepCurScreenOpen, c.bKeepOpen);
    }
}

TEST_F(MLBuiltInFnsTest, AControlHoldsOneReferenceOnItsFunctionsTarget)
{
    tMLBaseControl* pFirst = Bound("first", "FGoToShared", 0);
    tMLScreen* pTarget = tMLScreen::Find("Shared", false);
    // The baseline already includes the reference from Find and the one held through pFirst. If it
    // were 2, the later counts would be 3 after the second control, 4 after the copy, and 1 once
    // all three let go.
    const int32_t withOne = pTarget->GetReferenceCount();
    tMLBaseControl* pSecond = Bound("second", "FGoToShared", 0);
    EXPECT_EQ(pTarget->GetReferenceCount(), withOne + 1) << "the second control shares the function";
    tMLBaseControl* pCopy = pSecond->Copy("copy_", "", false, nullptr);
    m_Owned.push_back(pCopy);
    EXPECT_EQ(pTarget->GetReferenceCount(), withOne + 2);
    pFirst->SetSelectFn(nullptr);
    pSecond->SetSelectFn(nullptr);
    pCopy->SetSelectFn(nullptr);
    // One below the baseline: pFirst's share has gone too, and what this test still holds is the
    // reference from Find, dropped on the next line.
    EXPECT_EQ(pTarget->GetReferenceCount(), withOne - 1);
    pTarget->DecRef();
}

TEST_F(MLBuiltInFnsTest, IncAndDecStayBetweenZeroAndTheSelectParameter)
{
    struct tCase
    {
        const char* pVar;
        const char* pFunction;
        // Double holds the values of both variable types exactly. A float would round 2147483647
        // up to 2147483648 and spoil the limit case.
        double Before;
        int32_t Param;
        double After;
    };
    // IncDS adds one and stops at the select parameter; DecDS subtracts one and stops at zero. A
    // value already over the limit is pulled down to it, so 9 with limit 5 becomes 5. Floats stop
    // on the limit as well: 2.5 + 1 would be 3.5 but gives 3.0, and 0.5 - 1 gives 0.0. At
    // 2147483647 the result must hold still rather than wrap.
    const tCase cases[] = {
        {"Int", "//Menulib/IncDS", 5, 5, 5},     {"Int", "//Menulib/IncDS", 2, 5, 3},
        {"Int", "//Menulib/DecDS", 0, 5, 0},     {"Int", "//Menulib/DecDS", 3, 5, 2},
        {"Int", "//Menulib/IncDS", 9, 5, 5},     {"Int", "//Menulib/IncDS", 2147483647, 2147483647, 2147483647},
        {"Flt", "//Menulib/IncDS", 2.5, 3, 3.0}, {"Flt", "//Menulib/DecDS", 0.5, 3, 0.0},
        {"Flt", "//Menulib/IncDS", 1.0, 3, 2.0},
    };
    int n = 0;
    for (const tCase& c : cases)
    {
        tMLBaseControl* p = Bound(("delta" + std::to_string(n++)).c_str(), c.pFunction, c.Param);
        ASSERT_TRUE(MLAttributes_Apply(p, "Data", (std::string("Store/") + c.pVar).c_str()));
        if (c.pVar[0] == 'I')
            SetInt(static_cast<int32_t>(c.Before));
        else
            SetFlt(static_cast<float>(c.Before));
        // Gaining focus must not count as a step: 2 with limit 5 has to end at 3, not 4.
        p->CallSelectFn(nullptr, ACTION_GAINEDFOCUS, 0);
        p->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
        if (c.pVar[0] == 'I')
            EXPECT_EQ(Int(), static_cast<int32_t>(c.After)) << c.pFunction << " " << c.Before;
        else
            EXPECT_EQ(Flt(), static_cast<float>(c.After)) << c.pFunction << " " << c.Before;
    }
    // A string variable can be bound as data, but stepping it is reported through an assert.
    tMLBaseControl* pText = Bound("text", "//Menulib/IncDS", 3);
    ASSERT_TRUE(MLAttributes_Apply(pText, "Data", "Store/Str"));
    pText->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
    EXPECT_TRUE(m_Asserts.Saw("Variable type not supported in DeltaDS()"));
}

// The reverse of the stepping functions: this one acts on gaining focus and ignores the main
// action. The parameter is written as it stands, with no lower limit, so -2 arrives as -2.0f in
// the float.
TEST_F(MLBuiltInFnsTest, SetDSOnHighlightWritesTheSelectParameterOnFocus)
{
    tMLBaseControl* pInt = Bound("int", "//Menulib/SetDSOnHighlight", 6);
    tMLBaseControl* pFlt = Bound("flt", "//Menulib/SetDSOnHighlight", -2);
    ASSERT_TRUE(MLAttributes_Apply(pInt, "Data", "Store/Int"));
    ASSERT_TRUE(MLAttributes_Apply(pFlt, "Data", "Store/Flt"));
    // The main action goes first, while both variables are still zero, so that a write on the
    // wrong action would show.
    pInt->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
    pFlt->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
    EXPECT_EQ(Int(), 0);
    EXPECT_EQ(Flt(), 0.0f);
    pInt->CallSelectFn(nullptr, ACTION_GAINEDFOCUS, 0);
    pFlt->CallSelectFn(nullptr, ACTION_GAINEDFOCUS, 0);
    EXPECT_EQ(Int(), 6);
    EXPECT_EQ(Flt(), -2.0f);
}

TEST_F(MLBuiltInFnsTest, FunctionsGivenTheWrongControlReport)
{
    Bound("next", "//MenuLib/FNext", 0)->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
    EXPECT_TRUE(m_Asserts.Saw("Next screen not re-implimented yet."));
    // MakeControl's plain control is not a TD control, which is what the sort function insists on.
    Bound("sort", "//MenuLib/FSortColumn", 0)->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
    EXPECT_TRUE(m_Asserts.Saw("SortColumn should only be used by TD controls"));
}

TEST_F(MLBuiltInFnsTest, OpenTogglesAMenuUnderTheSelectedControlOrTheHighlight)
{
    tMLScreen* pScreen = MakeScreen("menus");
    tMenuLib::Get().GoTo(pScreen, 0, false);
    // GoTo puts the screen in the queue and DoGoTo carries the change out, so the screen is in
    // place before any menu is opened on it.
    tMenuLib::Get().DoGoTo();
    tZQAssetPool::SetGroup(m_pGroup);
    tMLBaseControl* pMenu = MakeControl("MenuA");
    // The child gives the menu an item; without an item or text it would not open.
    MakeControl("MenuA_item", pMenu);
    tMLBaseControl* pHighlight = MakeControl("highlight", pScreen->GetRoot());
    for (const char* pOpener : {"opener", "CSTOP"})
    {
        tMLBaseControl* p = Bound(pOpener, "FOpenMenuA", 0);
        p->AddControlInside(pScreen->GetRoot());
        // Opening and closing a menu moves the highlight: put it back before each press.
        pScreen->SetHighlighted(0, pHighlight);
        p->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
        ASSERT_EQ(tMLScreen::GetNumMenusOpen(), 1) << pOpener;
        EXPECT_EQ(tMLScreen::GetOpenMenu(0), pMenu);
        // The menu normally hangs under the control that was pressed. A control named "CSTOP" is
        // the exception: the screen's highlighted control becomes the parent instead.
        EXPECT_EQ(tMLScreen::GetMenuParent(0), pOpener[0] == 'C' ? pHighlight : p) << pOpener;
        // The same action on the same control closes the menu, which also leaves none open for the
        // next opener.
        p->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
        EXPECT_EQ(tMLScreen::GetNumMenusOpen(), 0) << "a second press closes it";
    }
    // A menu with neither items nor text opens nothing.
    MakeControl("Empty");
    Bound("emptyopener", "FOpenEmpty", 0)->CallSelectFn(nullptr, ACTION_MAINACTION, 0);
    EXPECT_EQ(tMLScreen::GetNumMenusOpen(), 0);
}

// ---- the attribute table ---------------------------------------------------------------------------------------

TEST_F(MLBuiltInFnsTest, TheAttributeTableHasEachNameOnceAndFindsThemInAnyCase)
{
    long count = 0;
    const tMLControlAttribute* pTable = MLAttributes_GetTable(&count);
    ASSERT_GT(count, 0);
    EXPECT_STREQ(pTable[0].pName, "LineHeight") << "applied in the layout's order";
    std::set<std::string> names;
    for (long i = 0; i < count; ++i)
    {
        std::string lower = pTable[i].pName;
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which a plain char can hold.
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        // insert reports false for a repeat, so two names that differ only in case fail here. Such
        // a pair would make a lookup that ignores case ambiguous.
        EXPECT_TRUE(names.insert(lower).second) << pTable[i].pName;
        // Find must return the table's own entry, so the addresses are compared rather than the
        // names.
        EXPECT_EQ(MLAttributes_Find(lower.c_str()), &pTable[i]);
    }
    EXPECT_EQ(MLAttributes_Find("NoSuchAttribute"), nullptr);
    EXPECT_FALSE(MLAttributes_Apply(MakeControl("x"), "NoSuchAttribute", "1"));
}

TEST_F(MLBuiltInFnsTest, AttributesDriveTheirSetters)
{
    using tCheck = std::function<void(tMLBaseControl*)>;
    using C = tMLBaseControl;
    struct tCase
    {
        const char* pName;
        const char* pValue;
        // What MLAttributes_Apply returns. It says whether the value was accepted, not whether it
        // was a recognised word: Break="sideways" is accepted and gives NOBREAK, while
        // ZTest="maybe" is refused and leaves ZBUFFER_INHERIT.
        bool Applied;
        tCheck Check;
    };
    // Numbers may be hexadecimal, so SelectParam "0x10" is 16 and "10" is 10, while "ten" is
    // accepted as 0. Editable refuses 300 and leaves the length at 0. A refusal can still go with
    // a changed look: Visible="Nobody" returns false and the control is not visible.
    const tCase cases[] = {
        {"LineHeight", "12", true, [](C* p) { EXPECT_EQ(p->GetLineHeight(), 12); }},
        {"Break", "Force", true, [](C* p) { EXPECT_EQ(p->GetBreak(), FORCEBREAK); }},
        {"Break", "sideways", true, [](C* p) { EXPECT_EQ(p->GetBreak(), NOBREAK); }},
        {"ZTest", "IGNORE", true, [](C* p) { EXPECT_EQ(p->GetZBuffer(), C::ZBUFFER_IGNORE); }},
        {"ZTest", "maybe", false, [](C* p) { EXPECT_EQ(p->GetZBuffer(), C::ZBUFFER_INHERIT); }},
        {"Move", "left", true, [](C* p) { EXPECT_EQ(p->GetMove(), C::DIR_LEFT); }},
        {"DefaultCursor", "lowpriority", true,
         [](C* p) { EXPECT_EQ(p->GetDefaultCursor(), tMenuLib::DEFCURSOR_LOWPRIORITY); }},
        {"HideScrollBar", "True", true, [](C* p) { EXPECT_TRUE(p->GetHideScrollBar()); }},
        {"HideScrollBar", "yes", true, [](C* p) { EXPECT_FALSE(p->GetHideScrollBar()); }},
        {"VScroll", "auto", true, [](C* p) { EXPECT_FALSE(p->GetScrollVManual()); }},
        {"VScroll", "on", true, [](C* p) { EXPECT_TRUE(p->GetScrollV()); }},
        {"HScroll", "onifclipped", true, [](C* p) { EXPECT_EQ(p->GetScrollH(), C::SCROLLH_AUTOALLWAYS); }},
        {"HScroll", "clip", true, [](C* p) { EXPECT_EQ(p->GetScrollH(), C::SCROLLH_CLIP); }},
        {"SelectParam", "0x10", true, [](C* p) { EXPECT_EQ(p->GetSelectFnParam(), 16); }},
        {"SelectParam", "10", true, [](C* p) { EXPECT_EQ(p->GetSelectFnParam(), 10); }},
        {"SelectParam", "ten", true, [](C* p) { EXPECT_EQ(p->GetSelectFnParam(), 0); }},
        {"StateSet", "3", true, [](C* p) { EXPECT_EQ(p->GetStateSet(), 3); }},
        {"Visible", "false", true, [](C* p) { EXPECT_FALSE(p->GetVisible()); }},
        {"Visible", "Nobody", false, [](C* p) { EXPECT_FALSE(p->GetVisible()); }},
        {"Disabled", "true", true, [](C* p) { EXPECT_TRUE(p->GetDisabled()); }},
        {"Checked", "Store/Missing", false, [](C* p) { EXPECT_FALSE(p->GetChecked()); }},
        {"Data", "Store/Flt", true, [](C* p) { EXPECT_STREQ(p->GetVariable()->GetName(), "Flt"); }},
        {"Data", "Store\\[rows]", true,
         [](C* p)
         {
             // A bracketed name after the separator binds a set of values, not a single variable,
             // so exactly one of the two pointers is set.
             EXPECT_EQ(p->GetVariable(), nullptr);
             EXPECT_NE(p->GetValues(), nullptr);
         }},
        {"Data", "NoSeparator", false, [](C* p) { EXPECT_EQ(p->GetValues(), nullptr); }},
        {"Data", "Store/Nope", false, [](C* p) { EXPECT_EQ(p->GetValues(), nullptr); }},
        {"Editable", "8", true, [](C* p) { EXPECT_EQ(p->GetEditLength(), 8); }},
        {"Editable", "300", false, [](C* p) { EXPECT_EQ(p->GetEditLength(), 0); }},
        {"Dragable", "true", true, [](C* p) { EXPECT_TRUE(p->GetAllowDrag()); }},
        {"TextUpdate", "true", true, [](C* p) { EXPECT_TRUE(p->GetUpdateTextPerFrame()); }},
        {"Checkable", "true", true, [](C* p) { EXPECT_TRUE(p->GetCheckable()); }},
        {"ArrayIndexFromRow", "true", true, [](C* p) { EXPECT_EQ(p->GetArrayIndexSource(), C::ARRAYINDEX_ROW); }},
        {"ArrayIndexSource", "SelectParam", true,
         [](C* p) { EXPECT_EQ(p->GetArrayIndexSource(), C::ARRAYINDEX_SELECTPARAM); }},
        {"AutoPosChildren", "false", true, [](C* p) { EXPECT_FALSE(p->GetAutoPositionChildren()); }},
        {"DelayRender", "true", true, [](C* p) { EXPECT_TRUE(p->GetDelayRender()); }},
        {"ScrollHeight", "90", true, [](C* p) { EXPECT_EQ(p->GetScrollMaxRequiredHeight(), 90); }},
        {"RadioGroup", "2", true,
         [](C* p)
         {
             EXPECT_EQ(p->GetRadioGroup(), 2);
             EXPECT_TRUE(p->GetCheckable()) << "a radio member becomes checkable";
         }},
        {"Width", "menulib", true, [](C* p) { EXPECT_EQ(p->GetInitialWidth(), tMLScreen::m_sScreenW); }},
        {"Height", "80", true, [](C* p) { EXPECT_EQ(p->GetInitialHeight(), 80); }},
        {"Pos", "12,-7", true,
         [](C* p)
         {
             EXPECT_EQ(p->GetRelativeX(), 12);
             EXPECT_EQ(p->GetRelativeY(), -7);
         }},
        {"Pos", "12", false, [](C* p) { EXPECT_EQ(p->GetRelativeX(), 0); }},
    };
    int n = 0;
    for (const tCase& c : cases)
    {
        // A fresh control for each case, so no setting carries over from one attribute to the
        // next.
        tMLBaseControl* p = MakeControl(("attr" + std::to_string(n++)).c_str());
        EXPECT_EQ(MLAttributes_Apply(p, c.pName, c.pValue), c.Applied) << c.pName << "=" << c.pValue;
        c.Check(p);
    }
    // A draggable radio member stays not checkable.
    tMLBaseControl* pDrag = MakeControl("drag");
    // Dragable goes in first, so that RadioGroup meets a control that already allows dragging and
    // leaves Checkable off.
    MLAttributes_Apply(pDrag, "Dragable", "true");
    MLAttributes_Apply(pDrag, "RadioGroup", "2");
    EXPECT_FALSE(pDrag->GetCheckable());
}

TEST_F(MLBuiltInFnsTest, SizeAttributesStopTheStyleGivingThem)
{
    // Each attribute owns one bit of the from-style mask, which starts at 255. Setting the
    // attribute clears its bit: Width leaves 254, DelayRender leaves 127. The value does not
    // matter, so even "no", "none" or "odd" takes the property away from the style.
    struct
    {
        const char* pName;
        const char* pValue;
        uint8_t Bit;
    } const cases[] = {{"Width", "10", 0x1},       {"Height", "10", 0x2},     {"LineHeight", "10", 0x4},
                       {"Break", "none", 0x8},     {"Checkable", "no", 0x10}, {"DefaultCursor", "odd", 0x40},
                       {"DelayRender", "no", 0x80}};
    int n = 0;
    for (const auto& c : cases)
    {
        tMLBaseControl* p = MakeControl(("size" + std::to_string(n++)).c_str());
        MLAttributes_Apply(p, c.pName, c.pValue);
        // ~c.Bit is promoted to int and comes out negative; masking with 255 brings it back into a
        // byte.
        EXPECT_EQ(p->GetFromStyle(), static_cast<uint8_t>(255 & ~c.Bit)) << c.pName;
    }
}

TEST_F(MLBuiltInFnsTest, ScaledLayoutsKeepSmallOffsetsSigned)
{
    const int16_t w = tMLScreen::m_sScreenW, h = tMLScreen::m_sScreenH;
    tMLScreen::SetScreenSize(w, h, 0.5f, 0.5f);
    struct
    {
        const char* pPos;
        // At half scale, fractions are cut towards zero: -3 becomes -1.5 and then -1, and 7
        // becomes 3.5 and then 3. An offset of -1 would be cut to 0, but it must stay -1, while a
        // true 0 stays 0.
        int16_t X, Y;
    } const cases[] = {{"-1,0", -1, 0}, {"-3,7", -1, 3}, {"40,-40", 20, -20}};
    int n = 0;
    for (const auto& c : cases)
    {
        tMLBaseControl* p = MakeControl(("pos" + std::to_string(n++)).c_str());
        ASSERT_TRUE(MLAttributes_Apply(p, "Pos", c.pPos));
        EXPECT_EQ(p->GetRelativeX(), c.X) << c.pPos;
        EXPECT_EQ(p->GetRelativeY(), c.Y) << c.pPos;
    }
    tMLBaseControl* p = MakeControl("scaledwidth");
    MLAttributes_Apply(p, "Width", "100");
    EXPECT_EQ(p->GetInitialWidth(), 50);
    // The scale is static state shared by every screen, so it goes back to 1 for the tests that
    // follow.
    tMLScreen::SetScreenSize(w, h, 1.0f, 1.0f);
}
} // namespace
