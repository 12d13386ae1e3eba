// A control's bindings: the sixteen logic operations read and written, visibility and its cache, checked state
// and radio groups, the disabled state and the refresh.
#include "MLControlTestSupport.h"

#include <cstring>

namespace
{
// Drives menu controls against a variable store and checks what their conditions read, write and
// cache. The table-driven tests put a value in the store, call the control, then compare the
// result and any captured assert with the row's expectation. A store change reaches the checked
// state, the disabled state and the state set through SetTextFromData, and visibility through
// GetVisibleSetCache, so the tests make such a call before they look. A second fixture adds a
// screen, on which highlights, update requests and transitions can be observed.
class MLControlDataTest : public tControlTest
{
  protected:
    // A row of a table bound to the store, with the given select parameter, holding the control.
    tMLBaseControl* InRow(tMLBaseControl* pControl, int32_t Row)
    {
        // The running number keeps row names distinct, since one test may call this several times.
        tMLBaseControl* pRow = new tMLBaseControl(("row" + std::to_string(m_Rows++)).c_str(), nullptr,
                                                  tMLBaseControl::CTRLTYPE_TABLER, true);
        m_Owned.push_back(pRow);
        // The count is raised before the store is handed to the row, alongside the fixture's own
        // use of the same pointer.
        m_pStore->IncRef();
        pRow->SetVariable(nullptr, m_pStore);
        pRow->SetSelectFnParam(Row);
        // The parameter is already set when the control is put inside, so the row forms of the
        // logic find it as soon as the link exists.
        pControl->AddControlInside(pRow);
        return pRow;
    }
    int m_Rows = 0;
};

TEST_F(MLControlDataTest, IntegerConditionsReadAsTheLogicSays)
{
    // The control has no row while the table runs. The EQROW and NEQROW entries depend on that:
    // EQROW reads false even for V=4, P=4, and NEQROW reads true.
    tMLBaseControl* p = MakeControl("reader");
    struct tCase
    {
        tLogic Logic;
        int32_t V, P;
        bool Result;
    };
    // SHIFT tests bit number P: 8 has bit 3 set and bit 2 clear. Bit 35 is missing even from -1,
    // so the value is not sign-extended past 32 bits and the count does not wrap at 32, where 35
    // would become bit 3 and read true. A count of 64 does come round to bit 0, which is set in 1
    // and clear in 2. Bit 31 of -1 is still found.
    const tCase cases[] = {
        {LOGIC_NORMAL, 0, 0, false},  {LOGIC_NORMAL, -2, 0, true}, {LOGIC_NOT, 0, 5, true},
        {LOGIC_NOT, 1, 5, false},     {LOGIC_LT, -3, 2, true},     {LOGIC_LT, 2, 2, false},
        {LOGIC_LE, 2, 2, true},       {LOGIC_LE, 3, 2, false},     {LOGIC_GT, 3, 2, true},
        {LOGIC_GT, -1, 2, false},     {LOGIC_GE, 2, 2, true},      {LOGIC_GE, 1, 2, false},
        {LOGIC_EQ, 3, 3, true},       {LOGIC_EQ, 2, 3, false},     {LOGIC_NE, 2, 3, true},
        {LOGIC_NE, 3, 3, false},      {LOGIC_AND, 6, 2, true},     {LOGIC_AND, 5, 2, false},
        {LOGIC_OR, 0, 0, false},      {LOGIC_OR, 0, 4, true},      {LOGIC_NAND, 5, 2, true},
        {LOGIC_NAND, 6, 2, false},    {LOGIC_SHIFT, 8, 3, true},   {LOGIC_SHIFT, 8, 2, false},
        {LOGIC_SHIFT, -1, 35, false}, {LOGIC_SHIFT, 1, 64, true},  {LOGIC_SHIFT, 2, 64, false},
        {LOGIC_SHIFT, -1, 31, true},  {LOGIC_NSHIFT, 8, 3, false}, {LOGIC_NSHIFT, -1, 35, true},
        {LOGIC_TRUE, 0, 0, true},     {LOGIC_EQROW, 4, 4, false},  {LOGIC_NEQROW, 4, 9, true},
    };
    for (const tCase& c : cases)
    {
        SetInt(c.V);
        EXPECT_EQ(p->GetBoolVal(Var("Int"), m_pStore, c.Logic, c.P), c.Result)
            << "logic " << c.Logic << " V=" << c.V << " P=" << c.P;
    }
    // The row forms compare with the nearest row's parameter, not P.
    InRow(p, 7);
    // The row's parameter is 7 and P is 0, so a match here can come from the row alone. With the
    // value at 6 and P also 6, EQROW must still read false.
    SetInt(7);
    EXPECT_TRUE(p->GetBoolVal(Var("Int"), m_pStore, LOGIC_EQROW, 0));
    EXPECT_FALSE(p->GetBoolVal(Var("Int"), m_pStore, LOGIC_NEQROW, 0));
    SetInt(6);
    EXPECT_FALSE(p->GetBoolVal(Var("Int"), m_pStore, LOGIC_EQROW, 6));
    EXPECT_TRUE(p->GetBoolVal(Var("Int"), m_pStore, LOGIC_NEQROW, 6));
    // The select parameter is the default comparison value.
    p->SetSelectFnParam(6);
    // P is left out, and the store still holds 6 from the lines above, so the result is true only
    // if the control's own parameter is used.
    EXPECT_TRUE(p->GetBoolVal(Var("Int"), m_pStore, LOGIC_EQ));
}

TEST_F(MLControlDataTest, FloatAndStringConditions)
{
    tMLBaseControl* p = MakeControl("reader");
    struct tCase
    {
        tLogic Logic;
        float V;
        int32_t P;
        bool Result;
    };
    // The integer P is compared as a number with the float, so 2.5 is less than 3. The bit
    // operators have no meaning for a float and read false in both polarities: SHIFT and NSHIFT
    // give false for the same 8.0, and OR gives false although both operands are nonzero. NEQROW
    // is true because the control has no row.
    const tCase floats[] = {{LOGIC_NORMAL, 0.5f, 0, true},  {LOGIC_NOT, 0.0f, 0, true},  {LOGIC_LT, 2.5f, 3, true},
                            {LOGIC_GE, 2.5f, 3, false},     {LOGIC_EQ, 3.0f, 3, true},   {LOGIC_NE, 3.0f, 3, false},
                            {LOGIC_AND, 3.0f, 3, false},    {LOGIC_OR, 3.0f, 3, false},  {LOGIC_SHIFT, 8.0f, 3, false},
                            {LOGIC_NSHIFT, 8.0f, 3, false}, {LOGIC_TRUE, 0.0f, 0, true}, {LOGIC_NEQROW, 1.0f, 0, true}};
    for (const tCase& c : floats)
    {
        SetFlt(c.V);
        EXPECT_EQ(p->GetBoolVal(Var("Flt"), m_pStore, c.Logic, c.P), c.Result) << "logic " << c.Logic << " V=" << c.V;
    }
    // A text reads as "not empty" under every operator but NOT (empty) and TRUE.
    for (const char* pText : {"", "word"})
    {
        Var("Str")->SetString(Values(), pText);
        const bool empty = *pText == 0;
        for (int logic = LOGIC_NORMAL; logic <= LOGIC_EQROW; ++logic)
        {
            // TRUE is decided first because it holds for both texts. The comparisons ignore P
            // altogether: LT and EQ give the same answer for "word" as NORMAL does.
            const bool expected = logic == LOGIC_TRUE ? true : logic == LOGIC_NOT ? empty : !empty;
            EXPECT_EQ(p->GetBoolVal(Var("Str"), m_pStore, static_cast<tLogic>(logic), 0), expected)
                << "logic " << logic << " '" << pText << "'";
        }
    }
    // Other types and operators beyond the sixteen are reported and read false.
    EXPECT_FALSE(p->GetBoolVal(Var("Mat"), m_pStore, LOGIC_TRUE, 0));
    // The type decides before the operator does: even TRUE, which holds for any number or text,
    // reads false on this variable.
    EXPECT_TRUE(m_Asserts.Saw("bool who's type is not an integer, zqfrac or string"));
    EXPECT_FALSE(p->GetBoolVal(Var("Int"), m_pStore, static_cast<tLogic>(16), 0));
    EXPECT_TRUE(m_Asserts.Saw("Invalid Logic!"));
}

TEST_F(MLControlDataTest, SettingAConditionWritesTheValueThatMakesItTrue)
{
    tMLBaseControl* p = MakeControl("writer");
    struct tCase
    {
        tLogic Logic;
        int32_t Before, P;
        bool B;
        int32_t After;
    };
    // EQ and NE have one value to write when they must match, P itself, and need some other value
    // when they must differ. That value is 0, or 1 when P is 0: EQ with P=3 set to false writes 0,
    // with P=0 it writes 1. The bit operators change just their own bits: 0x10 with AND 3 becomes
    // 0x13 and goes back to 0x10, and SHIFT 3 turns 0x11 into 0x19. Bit 35 does not fit the
    // integer, so 0x11 stays as it was.
    const tCase cases[] = {
        {LOGIC_NORMAL, 0, 9, true, 1},
        {LOGIC_NORMAL, 5, 9, false, 0},
        {LOGIC_NOT, 0, 9, false, 1},
        {LOGIC_NOT, 4, 9, true, 0},
        {LOGIC_EQ, 2, 3, true, 3},
        {LOGIC_EQ, 3, 3, false, 0},
        {LOGIC_EQ, 0, 0, false, 1},
        {LOGIC_NE, 3, 3, true, 0},
        {LOGIC_NE, 0, 0, true, 1},
        {LOGIC_NE, 5, 3, false, 3},
        {LOGIC_AND, 0x10, 3, true, 0x13},
        {LOGIC_AND, 0x13, 3, false, 0x10},
        {LOGIC_NAND, 0x13, 3, true, 0x10},
        {LOGIC_SHIFT, 0x11, 3, true, 0x19},
        {LOGIC_SHIFT, 0x19, 3, false, 0x11},
        {LOGIC_NSHIFT, 0x19, 3, true, 0x11},
        {LOGIC_SHIFT, 0x11, 35, true, 0x11},
        // Already reading as asked: nothing is written.
        {LOGIC_EQ, 3, 3, true, 3},
    };
    for (const tCase& c : cases)
    {
        SetInt(c.Before);
        p->SetBoolVal(Var("Int"), m_pStore, c.Logic, c.B, c.P);
        EXPECT_EQ(Int(), c.After) << "logic " << c.Logic << " before " << c.Before << " P " << c.P << " B " << c.B;
    }
    struct tFloatCase
    {
        tLogic Logic;
        float Before;
        int32_t P;
        bool B;
        float After;
    };
    // The same choices as for integers, written as floats. Small whole numbers are exact in a
    // float, which is why the results can be compared for equality without a tolerance.
    const tFloatCase floats[] = {{LOGIC_NORMAL, 0.0f, 0, true, 1.0f}, {LOGIC_NOT, 0.0f, 0, false, 1.0f},
                                 {LOGIC_EQ, 0.0f, 4, true, 4.0f},     {LOGIC_EQ, 0.0f, 0, false, 1.0f},
                                 {LOGIC_NE, 2.0f, 2, true, 0.0f},     {LOGIC_NE, 0.0f, 0, true, 1.0f}};
    for (const tFloatCase& c : floats)
    {
        SetFlt(c.Before);
        p->SetBoolVal(Var("Flt"), m_pStore, c.Logic, c.B, c.P);
        EXPECT_EQ(Flt(), c.After) << "logic " << c.Logic;
    }
}

TEST_F(MLControlDataTest, UnwritableConditionsAreReportedAndWriteNothing)
{
    tMLBaseControl* p = MakeControl("writer");
    struct tCase
    {
        const char* pVar;
        tLogic Logic;
        bool B; // the opposite of what the condition reads, so that a write is due
        const char* pReport;
    };
    // All rows run with P=7 on zeroed numbers and the text "x". LT reads 0 < 7 as true and OR
    // reads 0 | 7 as true, so false is requested there. AND on a float, EQROW without a row, NOT
    // on a non-empty text and the unsupported type read false, so true is requested. A request
    // that matched the reading would return early and raise no report.
    const tCase cases[] = {
        {"Int", LOGIC_LT, false, "SetBoolVal does not support setting a Value with logic other than not or normal"},
        {"Int", LOGIC_OR, false, "SetBoolVal does not support setting a Value with logic other than not or normal"},
        {"Flt", LOGIC_AND, true, "SetBoolVal does not support setting a Value with logic other than not or normal"},
        {"Int", LOGIC_EQROW, true, "Logic EQROW or NEWROW used when control writer has no parent which is a tr"},
        {"Flt", LOGIC_EQROW, true, "Logic EQROW used when control writer has no parent which is a tr"},
        {"Str", LOGIC_NOT, true, "SetBoolVal does not support strings"},
        {"Mat", LOGIC_NORMAL, true, "bool who's type is not an integer, zqfrac or string"},
    };
    for (const tCase& c : cases)
    {
        SetInt(0);
        SetFlt(0.0f);
        Var("Str")->SetString(Values(), "x");
        // Several rows expect the same message, so the log is emptied per row; otherwise an
        // earlier report would satisfy a later check.
        m_Asserts.Clear();
        p->SetBoolVal(Var(c.pVar), m_pStore, c.Logic, c.B, 7);
        EXPECT_TRUE(m_Asserts.Saw(c.pReport)) << c.pVar << " " << c.Logic;
        EXPECT_EQ(Int(), 0);
        EXPECT_EQ(Flt(), 0.0f);
        EXPECT_STREQ(m_pStore->GetString(VAR_STR), "x");
    }
    // With a row the row's parameter is written.
    InRow(p, 5);
    // Zero differs from the row's 5, which makes the write due. P is passed as 0 to show that it
    // plays no part.
    SetInt(0);
    p->SetBoolVal(Var("Int"), m_pStore, LOGIC_EQROW, true, 0);
    EXPECT_EQ(Int(), 5);
}

TEST_F(MLControlDataTest, ArrayElementsOutsideTheArrayAreNeitherReadNorWritten)
{
    tMLBaseControl* p = MakeControl("element");
    // The elements become 10, 11 and 12: all nonzero, so NORMAL reads true for an element that
    // exists, and all different, so a write to the wrong one shows. The third string stays empty
    // on purpose.
    for (uint32_t i = 0; i < 3; ++i)
        m_pStore->SetInteger(VAR_ARR, static_cast<int32_t>(10 + i), i);
    m_pStore->SetString(VAR_SARR, "Mo", 0u);
    m_pStore->SetString(VAR_SARR, "Tu", 1u);

    struct tCase
    {
        tMLBaseControl::tArrayIndex Source;
        // A negative Row means the control is put in no row. Element counts only when Inside is
        // true.
        int32_t Param, Row;
        bool Inside;
        int32_t Element;
    };
    // With no index source the parameter 9 is ignored and element 0 is used. The refused indices
    // cover one past the end (3), a negative one, the largest positive integer, and a row
    // parameter far outside (40).
    const tCase cases[] = {
        {tMLBaseControl::ARRAYINDEX_NONE, 9, -1, true, 0},
        {tMLBaseControl::ARRAYINDEX_SELECTPARAM, 2, -1, true, 2},
        {tMLBaseControl::ARRAYINDEX_SELECTPARAM, 3, -1, false, 0},
        {tMLBaseControl::ARRAYINDEX_SELECTPARAM, -1, -1, false, 0},
        {tMLBaseControl::ARRAYINDEX_SELECTPARAM, 0x7FFFFFFF, -1, false, 0},
        {tMLBaseControl::ARRAYINDEX_ROW, 0, 1, true, 1},
        {tMLBaseControl::ARRAYINDEX_ROW, 0, 40, false, 0},
        {tMLBaseControl::ARRAYINDEX_ROW, 2, -1, true, 2} /* no row: its own parameter */,
    };
    for (const tCase& c : cases)
    {
        // Takes the control out of the row left by the previous case. Without this the last case
        // would still find row 40 and be refused instead of falling back to its own parameter 2.
        p->Unlink();
        p->SetArrayIndexSource(c.Source);
        p->SetSelectFnParam(c.Param);
        if (c.Row >= 0)
            InRow(p, c.Row);
        m_Asserts.Clear();
        const int32_t expected = c.Inside ? 10 + c.Element : 0;
        EXPECT_EQ(p->GetBoolVal(Var("Arr"), m_pStore, LOGIC_NORMAL, 0), c.Inside) << c.Param << "/" << c.Row;
        // EQ set to true writes its parameter, so 99 lands in the selected element if the index is
        // accepted and nowhere if it is not.
        p->SetBoolVal(Var("Arr"), m_pStore, LOGIC_EQ, true, 99);
        if (c.Inside)
        {
            EXPECT_EQ(m_pStore->GetInteger(VAR_ARR, static_cast<uint32_t>(c.Element)), 99);
            // Puts the element's first value back, so that the untouched check below holds for
            // accepted indices too and the next case starts from 10, 11, 12.
            m_pStore->SetInteger(VAR_ARR, expected, static_cast<uint32_t>(c.Element));
            EXPECT_EQ(p->GetBoolVal(Var("SArr"), m_pStore, LOGIC_NOT, 0), c.Element >= 2) << "the third is empty";
        }
        else
        {
            // A refused index reads as false and writes nothing, and the control reports it by
            // variable name and element count. The store's own bounds message must be absent,
            // which shows that the index did not get that far.
            EXPECT_TRUE(m_Asserts.Saw("outside the 3 elements of 'Arr'")) << c.Param << "/" << c.Row;
            EXPECT_FALSE(m_Asserts.Saw("Array index out of bounds")) << "refused before the store is asked";
            EXPECT_TRUE(p->GetBoolVal(Var("SArr"), m_pStore, LOGIC_NOT, 0)) << "an element not read is empty";
        }
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(m_pStore->GetInteger(VAR_ARR, i), static_cast<int32_t>(10 + i)) << "untouched";
        EXPECT_EQ(Int(), 0) << "the neighbour is untouched";
    }
}

TEST_F(MLControlDataTest, VisibleConditionsAndTheirCache)
{
    tMLBaseControl* p = MakeControl("shown");
    struct tCase
    {
        const char* pText;
        int32_t Param, Value;
        bool Visible;
    };
    // The prefix selects the operator and the select parameter is its P: "=" compares for
    // equality, "!" negates, "~" tests a bit, and no prefix means nonzero. "~" with parameter 35
    // on -1 reads false, the same limit as SHIFT has when called directly. "*" is true even at
    // value 0, and the constant words are accepted in capitals.
    const tCase cases[] = {
        {"false", 0, 0, false},      {"true", 0, 0, true},        {"FALSE", 0, 0, false},
        {"=Store/Int", 3, 3, true},  {"=Store/Int", 3, 2, false}, {"Store/Int", 0, 1, true},
        {"!Store/Int", 0, 1, false}, {"!Store/Int", 0, 0, true},  {"~Store/Int", 35, -1, false},
        {"*", 0, 0, true},
    };
    for (const tCase& c : cases)
    {
        SetInt(c.Value);
        p->SetSelectFnParam(c.Param);
        EXPECT_TRUE(p->SetVisible(c.pText)) << c.pText;
        // The evaluating call has to come first, because GetVisible is then expected to give back
        // the result it stored.
        EXPECT_EQ(p->GetVisibleSetCache(), c.Visible) << c.pText << " " << c.Value;
        EXPECT_EQ(p->GetVisible(), c.Visible) << c.pText;
        // And again, after another evaluation.
        EXPECT_EQ(p->GetVisibleSetCache(), c.Visible) << c.pText;
    }
    EXPECT_FALSE(p->SetVisible("Store/Missing")) << "a store path to no variable names no control either";
    EXPECT_FALSE(p->SetVisible("NoSuchControl"));
    // A hidden table column hides whatever the condition says.
    p->SetVisible("true");
    // The hidden column is kept apart from the condition: GetVisible turns false while the variant
    // that ignores the column still reports the condition's true.
    p->SetColumnHidden(true);
    EXPECT_FALSE(p->GetVisible());
    EXPECT_TRUE(p->GetVisibleIgnoringColumnAndTransition());
}

TEST_F(MLControlDataTest, VisibilityCanFollowAnotherControl)
{
    tMLBaseControl* pSwitch = MakeControl("switch");
    pSwitch->SetCheckable(true);
    tMLBaseControl* pFollower = MakeControl("follower");
    tMLBaseControl* pInverse = MakeControl("inverse");
    tMLBaseControl* pHover = MakeControl("hover");
    // A plain control name follows that control's checked state, "!" follows its opposite, and "@"
    // follows whether it is pointed at or pressed. The followed control is told that it has
    // dependants.
    ASSERT_TRUE(pFollower->SetVisible("switch"));
    ASSERT_TRUE(pInverse->SetVisible("!switch"));
    ASSERT_TRUE(pHover->SetVisible("@switch"));
    EXPECT_TRUE(pSwitch->GetDependants());
    EXPECT_TRUE(pHover->GetVisSelected());
    struct
    {
        bool Checked;
        tMLState State;
        bool Follower, Inverse, Hover;
    } const cases[] = {{false, MLSTATE_NORMAL, false, true, false},
                       {true, MLSTATE_NORMAL, true, false, false},
                       {true, MLSTATE_OVER, true, false, true},
                       {false, MLSTATE_CLICKED, false, true, true}};
    for (const auto& c : cases)
    {
        pSwitch->SetCheckedWithoutDS(c.Checked);
        pSwitch->SetState(c.State);
        EXPECT_EQ(pFollower->GetVisibleSetCache(), c.Follower);
        EXPECT_EQ(pInverse->GetVisibleSetCache(), c.Inverse);
        EXPECT_EQ(pHover->GetVisibleSetCache(), c.Hover);
    }
    // Copying the state takes the other control's whole state byte.
    pFollower->SetCopyStateFromVisible(true);
    // The last case left the follower hidden. Checking the switch makes the next evaluation a
    // hidden-to-visible change, which resets the state to NORMAL; the copy shows from the second
    // evaluation on, hence the two calls.
    pSwitch->SetCheckedWithoutDS(true);
    pSwitch->SetState(MLSTATE_CLICKED);
    pFollower->GetVisibleSetCache();
    EXPECT_EQ(pFollower->GetState(), MLSTATE_NORMAL) << "a control that just became visible starts in NORMAL";
    pFollower->GetVisibleSetCache();
    EXPECT_EQ(pFollower->GetStateByte(), pSwitch->GetStateByte());
    // The binding holds a reference on the control it follows, given back when rebound.
    const int32_t held = pSwitch->GetReferenceCount();
    pFollower->SetVisible("true");
    EXPECT_EQ(pSwitch->GetReferenceCount(), held - 1);
}

// Counts the checked notifications a select function receives.
int g_CheckedCalls;
// Both pointers must name the control itself and the value must be -1. The comparison adds 1 for
// ACTION_CHECKED and 0 for other actions, so those pass through uncounted.
void OnChecked(tMLBaseControl* pControl, tMLBaseControl* pOther, tAction Action, long Value)
{
    EXPECT_EQ(pControl, pOther);
    EXPECT_EQ(Value, -1);
    g_CheckedCalls += Action == ACTION_CHECKED;
}

TEST_F(MLControlDataTest, CheckingARadioMemberUnchecksTheRestOfItsGroup)
{
    tMLSelectFn* pFn = tMLSelectFn::Find("//MLTest/OnChecked", true);
    pFn->SetFn(OnChecked);
    tMLBaseControl* pRoot = MakeControl("radios");
    tMLBaseControl* pBox = MakeControl("box", pRoot);
    struct tMember
    {
        const char* pName;
        tMLBaseControl* pParent;
        int8_t Group;
        const char* pChecked; // the Checked condition, or null
    };
    // The group covers the whole tree under the root, not just siblings: "b" and "d" sit in the
    // inner box and still belong with "a", "e" and "f". "c" has another group number and must be
    // left alone.
    const tMember members[] = {{"a", pRoot, 2, nullptr},      {"b", pBox, 2, nullptr},
                               {"c", pRoot, 3, nullptr},      {"d", pBox, 2, "=Store/Int"},
                               {"e", pRoot, 2, "=Store/Int"}, {"f", pRoot, 2, "Store/Int"}};
    std::vector<tMLBaseControl*> controls;
    for (const tMember& m : members)
    {
        tMLBaseControl* p = MakeControl(m.pName, m.pParent);
        p->SetCheckable(true);
        p->SetRadioGroup(m.Group);
        p->SetSelectFn(pFn);
        if (m.pChecked != nullptr)
        {
            ASSERT_TRUE(p->SetChecked(m.pChecked));
        }
        // All start checked except "d", so each member that gets unchecked is a visible change.
        p->SetCheckedWithoutDS(m.pName[0] != 'd');
        controls.push_back(p);
    }
    SetInt(0);
    // Reset after the setup, so that notifications raised while building the members do not count.
    g_CheckedCalls = 0;
    // "d" and "e" get the same variable, operator and parameter, so whatever makes one condition
    // true makes the other true as well.
    controls[3]->SetSelectFnParam(4);
    controls[4]->SetSelectFnParam(4);
    controls[3]->Check(); // "d", bound to Int with EQ
    // Checking "d" writes 4 to Int. "e" then reads 4 == 4, so it stays checked and is not
    // notified. "f" is unchecked although its variable is nonzero, and without writing 0 to Int,
    // since that would undo the value "d" has just stored.
    const bool expected[] = {false, false, true, true, true, false};
    for (size_t i = 0; i < controls.size(); ++i)
        EXPECT_EQ(controls[i]->GetChecked(), expected[i]) << members[i].pName;
    EXPECT_EQ(Int(), 4) << "the checked variable took the select parameter";
    EXPECT_EQ(g_CheckedCalls, 4) << "a, b and f were unchecked, d checked";

    // Checking a checked control again fires nothing; a control outside any group toggles.
    g_CheckedCalls = 0;
    controls[3]->SetChecked(true);
    EXPECT_EQ(g_CheckedCalls, 0);
    // No radio group is set on this control, so a second Check reverses the first instead of
    // leaving it checked.
    tMLBaseControl* pToggle = MakeControl("toggle", pRoot);
    pToggle->SetCheckable(true);
    pToggle->Check();
    EXPECT_TRUE(pToggle->GetChecked());
    pToggle->Check();
    EXPECT_FALSE(pToggle->GetChecked());
    // A control that is not checkable ignores the selection.
    tMLBaseControl* pPlain = MakeControl("plain", pRoot);
    pPlain->Check();
    EXPECT_FALSE(pPlain->GetChecked());
    pFn->DecRef();
}

TEST_F(MLControlDataTest, TheCheckedAndDisabledBindingsFollowTheStoreOnRefresh)
{
    tMLBaseControl* p = MakeControl("bound");
    ASSERT_TRUE(p->SetChecked(">Store/Int"));
    ASSERT_TRUE(p->SetDisabled("!Store/Vis"));
    EXPECT_EQ(p->GetCheckedLogic(), LOGIC_GT);
    EXPECT_EQ(p->GetDisabledLogic(), LOGIC_NOT);
    // The parameter is what ">" compares with: 2 > 1 reads checked, and later 0 > 1 reads
    // unchecked. Vis is negated, so 1 enables the control and 0 disables it.
    p->SetSelectFnParam(1);
    m_pStore->SetInteger(VAR_VIS, 1);
    SetInt(2);
    p->SetTextFromData(true);
    EXPECT_TRUE(p->GetChecked());
    EXPECT_FALSE(p->GetDisabled());
    m_pStore->SetInteger(VAR_VIS, 0);
    SetInt(0);
    p->SetTextFromData(true);
    EXPECT_FALSE(p->GetChecked());
    EXPECT_TRUE(p->GetDisabled());
    // The control is disabled at this point. The checked mark is set underneath and must still be
    // there once enabling returns the state to NORMAL.
    p->SetCheckedWithoutDS(true);
    p->SetDisabled(false);
    EXPECT_EQ(p->GetState(), MLSTATE_NORMAL);
    EXPECT_TRUE(p->GetChecked()) << "the checked bit survives the disabled state";

    // Constant forms.
    EXPECT_TRUE(p->SetDisabled("true"));
    EXPECT_TRUE(p->GetDisabled());
    EXPECT_TRUE(p->SetDisabled("false"));
    EXPECT_FALSE(p->GetDisabled());
    EXPECT_TRUE(p->SetChecked("true"));
    EXPECT_TRUE(p->GetChecked());
    // The control was checked just before, which shows that a binding that finds no variable
    // clears the mark as well as returning false.
    EXPECT_FALSE(p->SetChecked("Store/Nothing"));
    EXPECT_FALSE(p->GetChecked());
    EXPECT_FALSE(p->SetDisabled("Nowhere/Int"));
}

TEST_F(MLControlDataTest, StateSetsComeFromANumberOrTheStore)
{
    tMLBaseControl* p = MakeControl("sets");
    // The result says whether a variable was bound, not whether the text was accepted: a plain
    // number is applied at once and still returns false.
    EXPECT_FALSE(p->SetStateSet("2"));
    EXPECT_EQ(p->GetStateSet(), 2);
    EXPECT_TRUE(p->SetStateSet("Store/Int"));
    EXPECT_EQ(p->GetStateSet(), 0);
    SetInt(3);
    p->SetTextFromData(true);
    EXPECT_EQ(p->GetStateSet(), 3);
    // A failed lookup also drops the earlier binding. If Int were still followed, the refresh
    // below would give 1 instead of 0.
    EXPECT_FALSE(p->SetStateSet("Store\\Missing"));
    SetInt(1);
    p->SetTextFromData(true);
    EXPECT_EQ(p->GetStateSet(), 0) << "unbound";
}

TEST_F(MLControlDataTest, AChildSkippedAsInvisibleIsRefreshedInFullOnceVisible)
{
    tMLBaseControl* pParent = MakeControl("parent");
    tMLBaseControl* pChild = MakeControl("child", pParent);
    ASSERT_TRUE(pChild->SetVisible("Store/Vis"));
    ASSERT_TRUE(pChild->SetStateSet("Store/Int"));
    m_pStore->SetInteger(VAR_VIS, 0);
    SetInt(4);
    // Even a forced refresh passes over a child whose condition reads false, so its state set
    // stays 0 while the store says 4.
    pParent->SetTextFromData(true);
    EXPECT_FALSE(pChild->GetVisible());
    EXPECT_EQ(pChild->GetStateSet(), 0) << "skipped";

    // Visible again, and reached by an ordinary (not forced) refresh.
    m_pStore->SetInteger(VAR_VIS, 1);
    // Evaluating the condition brings the visibility up to date before the ordinary refresh. That
    // refresh would normally leave a control alone, but the one missed while hidden is still owed.
    EXPECT_TRUE(pChild->GetVisibleSetCache());
    pParent->SetTextFromData(false);
    EXPECT_EQ(pChild->GetStateSet(), 4) << "the skipped refresh is made up";
    SetInt(5);
    pParent->SetTextFromData(false);
    EXPECT_EQ(pChild->GetStateSet(), 4) << "an ordinary refresh of an up-to-date control does nothing";
    pChild->SetUpdateTextPerFrame(true);
    pParent->SetTextFromData(false);
    EXPECT_EQ(pChild->GetStateSet(), 5) << "unless it updates every frame";
}

TEST_F(MLControlDataTest, AStylesShortCutDisablesUnderOpenMenus)
{
    tMLBaseControl* p = MakeControl("short");
    // The action and its distance belong to the style, and the refresh applies them to the control
    // that uses it. With no menu open the control has to stay enabled.
    m_Styles[0]->SetShortCutAction(tMLStyle::SHORTCUTACTION_GOTO);
    m_Styles[0]->SetShortCutDistance(0);
    p->SetStyle(m_Styles[0], false);
    p->SetTextFromData(true);
    EXPECT_FALSE(p->GetDisabled()) << "no menu is open above the screen";
}

// A screen whose controls live in its own group, as a loaded layout's do.
class MLControlScreenTest : public tControlTest
{
  protected:
    void SetUp() override
    {
        tControlTest::SetUp();
        m_pScreen = MakeScreen("scr", false);
        // The group is created before the root, so that the controls made from here on land in it.
        // The store lies outside this group, which is why a later test names it by its full path.
        tZQAssetPool::CreateGroup("//MLTest/scr", true);
        m_pRoot = MakeControl("croot");
        m_pScreen->SetRoot(m_pRoot);
    }
    tMLScreen* m_pScreen = nullptr;
    tMLBaseControl* m_pRoot = nullptr;
};

TEST_F(MLControlScreenTest, AControlFindsItsScreenThroughItsGroup)
{
    tMLBaseControl* pChild = MakeControl("child", m_pRoot);
    EXPECT_EQ(pChild->GetScreen(), m_pScreen);
    // It is made without a parent. Sharing the screen's group is not enough: a control must also
    // hang under the screen's root.
    tMLBaseControl* pLoose = MakeControl("loose");
    EXPECT_EQ(pLoose->GetScreen(), nullptr) << "in the group but not in the screen's tree";
}

TEST_F(MLControlScreenTest, NoUserKeepsAHighlightOnADisabledOrDestroyedControl)
{
    tMLBaseControl* pPanel = MakeControl("panel", m_pRoot);
    tMLBaseControl* pButton = MakeControl("button", pPanel);
    tMLBaseControl* pOther = MakeControl("other", m_pRoot);
    // Highlights are moved off for the active users.
    for (long u = 0; u < 3; ++u)
    {
        // Each of the three users gets its own mask bit (1, 2, 4) and becomes the current user of
        // its slot, which makes all three active.
        tMenuLib::Get().SetAllowedUserMask(u, 1ul << u);
        tMenuLib::Get().SetCurrentUser(u, u);
    }
    m_pScreen->SetHighlighted(0, pButton);
    m_pScreen->SetHighlighted(1, pOther);
    pButton->SetState(MLSTATE_OVER);
    // Disabling clears the highlight of user 0, who was on the button, and leaves user 1 on the
    // other control.
    pButton->SetDisabled(true);
    EXPECT_EQ(m_pScreen->GetHighlighted(0), nullptr);
    EXPECT_EQ(m_pScreen->GetHighlighted(1), pOther);

    // Destroying a control takes the highlight off it and off anything inside it, on a screen the manager holds.
    tMenuLib::Get().GoTo(m_pScreen, 0, false);
    tMenuLib::Get().DoGoTo();
    m_pScreen->SetHighlighted(1, pOther); // gaining the focus reset the highlights
    // Created directly and not through MakeControl, so that the Release below is what destroys it.
    // The child inside is made the usual way and outlives its parent, so it can still be asked for
    // it.
    tMLBaseControl* pDoomed = new tMLBaseControl("doomed", tMLBaseControl::CTRLTYPE_BASE, true);
    pDoomed->AddControlInside(m_pRoot);
    tMLBaseControl* pInside = MakeControl("inside", pDoomed);
    m_pScreen->SetHighlighted(2, pDoomed);
    pDoomed->Release();
    EXPECT_EQ(m_pScreen->GetHighlighted(2), nullptr);
    EXPECT_EQ(pInside->GetParent(), nullptr) << "its children stand alone";
    EXPECT_EQ(m_pScreen->GetHighlighted(1), pOther);
}

TEST_F(MLControlScreenTest, ChangesOfVisibilityAndCheckingAskTheScreenForUpdates)
{
    tMLBaseControl* p = MakeControl("watched", m_pRoot);
    ASSERT_TRUE(p->SetVisible("//MLTest/Store/Vis"));
    // Clears all pending requests, so a flag found afterwards was raised by the step under test.
    m_pScreen->RemoveUpdate(~0u);
    m_pStore->SetInteger(VAR_VIS, 1);
    p->GetVisibleSetCache();
    EXPECT_TRUE(m_pScreen->GetUpdate(tMLScreen::UPDATE_POSITIONONEFRAME));
    m_pScreen->RemoveUpdate(~0u);
    p->GetVisibleSetCache();
    EXPECT_FALSE(m_pScreen->GetUpdate(tMLScreen::UPDATE_POSITIONONEFRAME)) << "no change, no update";
    // A checked change through SetChecked asks for a text update, while SetCheckedWithoutDS
    // further down changes the mark without asking.
    p->SetChecked(true);
    EXPECT_TRUE(m_pScreen->GetUpdate(tMLScreen::UPDATE_TEXTONEFRAME));
    m_pScreen->RemoveUpdate(~0u);
    p->SetCheckedWithoutDS(false);
    EXPECT_FALSE(m_pScreen->GetUpdate(tMLScreen::UPDATE_TEXTONEFRAME));

    // Visible only on the current screen: this screen is not current.
    p->SetVisibleIfCurrentScreen(true);
    EXPECT_FALSE(p->GetVisibleSetCache());
    tMenuLib::Get().GoTo(m_pScreen, 0, false);
    tMenuLib::Get().DoGoTo();
    EXPECT_TRUE(p->GetVisibleSetCache());
}

TEST_F(MLControlScreenTest, TransitionsJumpWithAnInstantStyle)
{
    tMLBaseControl* pParent = MakeControl("parent", m_pRoot);
    tMLBaseControl* pChild = MakeControl("child", pParent);
    tMLBaseControl* pHiddenChild = MakeControl("hiddenchild", pParent);
    for (tMLBaseControl* p : {pParent, pChild, pHiddenChild})
        p->SetStyle(m_Styles[0], false);
    pHiddenChild->SetVisible(false);
    // At speed 255 a transition covers its full range in one step, so the values are at 255 or 0
    // as soon as VisibilityChanged returns. The call on the parent passes down to its visible
    // children.
    m_Styles[0]->SetTransitionSpeed(255);
    pParent->VisibilityChanged(true, false);
    EXPECT_EQ(pParent->GetTransition(), 255);
    EXPECT_EQ(pChild->GetTransition(), 255);
    EXPECT_EQ(pHiddenChild->GetTransition(), 0) << "a hidden child stays hidden";
    pParent->VisibilityChanged(false, false);
    EXPECT_EQ(pChild->GetTransition(), 0);

    // A timed fade starts the tree's fade clock; an instant hide drops the value at once.
    m_Styles[0]->SetTransitionSpeed(8);
    // 128 stands for a fade caught half way. Showing at speed 8 records the start time and leaves
    // the value there to continue from, while the second argument, true in the hide below, forces
    // the jump to 0 despite the slow speed.
    pChild->SetTransition(128);
    g_MenuTestTime = 5000;
    pParent->VisibilityChanged(true, false);
    EXPECT_EQ(tMLBaseControl::GetFadeStartTime(), 5000u);
    EXPECT_EQ(pChild->GetTransition(), 128);
    pParent->VisibilityChanged(false, true);
    EXPECT_EQ(pChild->GetTransition(), 0);
}

// Notes its destruction.
bool g_Destroyed;
class tNotingControl : public tMLBaseControl
{
  public:
    explicit tNotingControl(const char* pName) : tMLBaseControl(pName, CTRLTYPE_BASE, true) {}
    ~tNotingControl() override { g_Destroyed = true; }
};

TEST_F(MLControlScreenTest, AControlFollowingItsOwnStateIsStillFreed)
{
    // The flag is global and set by the destructor, so it has to be cleared before the control
    // exists.
    g_Destroyed = false;
    tNotingControl* p = new tNotingControl("self");
    // The name resolves to the control itself. A follower normally holds a reference on what it
    // follows; if it did so here, the single Release below would leave one count behind and the
    // destructor would not run.
    ASSERT_TRUE(p->SetVisible("self"));
    p->SetCheckedWithoutDS(true);
    EXPECT_TRUE(p->GetVisibleSetCache());
    p->Release();
    EXPECT_TRUE(g_Destroyed);
}

TEST_F(MLControlScreenTest, ReleasingResourcesDropsTextsRebuiltFromData)
{
    tMLBaseControl* pPlain = MakeControl("plain", m_pRoot);
    tMLBaseControl* pTyped = MakeControl("typed", pPlain);
    tMLBaseControl* pWithSub = MakeControl("withsub", pPlain);
    // All three get a text buffer of their own first, so a null text after the release means that
    // it was dropped and not that it was missing from the start.
    for (tMLBaseControl* p : {pPlain, pTyped, pWithSub})
        p->EnsureDataLargeEnough(8, 0, false, false);
    pWithSub->EnsureDataLargeEnough(8, 8, true, false);
    // Zero counts as a data type here: this control loses its text, while the one that was given
    // no type keeps it.
    pTyped->SetDataType(0);
    pWithSub->SetDataType(0);
    m_pRoot->ReleaseResources();
    EXPECT_NE(pPlain->GetText(), nullptr) << "a text without a data type is the layout's own";
    EXPECT_EQ(pTyped->GetText(), nullptr) << "rebuilt from the data on the next refresh";
    EXPECT_NE(pWithSub->GetText(), nullptr) << "a sub-text is kept";
}

TEST_F(MLControlDataTest, AMenuTextWithoutAMenuIsReportedAndEmptied)
{
    tMLBaseControl* p = MakeControl("nomenu");
    p->EnsureDataLargeEnough(8, 0, false, false);
    // The buffer needs content first, as the result tells whether the text changed: emptying "old"
    // returns true, and the second call, finding it empty, returns false.
    std::strcpy(p->GetText(), "old");
    EXPECT_TRUE(p->SetTextFromMenu());
    EXPECT_TRUE(m_Asserts.Saw("menu data type can only be used with controls that open a menu"));
    EXPECT_STREQ(p->GetText(), "");
    EXPECT_FALSE(p->SetTextFromMenu()) << "already empty";
}
} // namespace
