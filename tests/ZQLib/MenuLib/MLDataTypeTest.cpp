// Display data types over a control that keeps its text block like the control tree does: each type's text,
// cached value, requested sizes and sort key, and the text values that must stay inside their areas.
#include "MenuLib/MLDataType.h"

#include "ZQVars/ZQVars.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using tVar = tZQVars::tVar;

// Each id names one variable that the fixture creates in SetUp, and the controls find their
// variable by it.
constexpr int32_t ID_INT = 1, ID_FLOAT = 2, ID_STRING = 3, ID_ARRAY = 4, ID_NAMES = 5;

// A control with one bound variable, its text block laid out as the types expect (see MLDataType.h).
class tFakeControl : public tMLDataTypeControl
{
  public:
    // The order matters: the type's index gives the size of the block, and InitMemory can write
    // only once the block exists, because GetDataTypeMemory uses both the index and m_Text.
    tFakeControl(tZQVars& Vars, int32_t VarID, const char* pType) : m_Vars(Vars), m_pVar(Vars.FindVar(VarID))
    {
        m_Index = tMLDataType::Find(pType);
        // A positive size is the whole block. A negative one counts the type's own bytes, with one
        // byte put in front for the empty text's terminator: -4 would give 1 - (-4) = 5 bytes.
        const long size = tMLDataType::GetMinSpaceRequired(m_Index);
        // A negative size: an empty text, then the type's bytes.
        m_Text.assign(static_cast<size_t>(size < 0 ? 1 - size : size), '\0');
        tMLDataType::GetDataType(m_Index)->InitMemory(GetDataTypeMemory());
    }
    // Passes on the type's own answer, which the tests read as "something changed".
    bool Update() { return tMLDataType::GetDataType(m_Index)->UpdateText(this); }
    // Stops at the first terminator, so a value the type caches behind its text never shows up in
    // the comparison.
    std::string Text() const { return m_Text.data(); }

    const char* GetDataTypeControlName() const override { return "fake"; }
    long GetDataTypeIndex() const override { return m_Index; }
    const tVar* GetDataVar() const override { return m_pVar; }
    const tVar::tValue* GetDataValues() const override { return m_Vars.GetValues(); }
    long GetDataArrayIndex() const override { return m_ArrayIndex; }
    char* GetDataTypeMemory() override
    {
        // Must agree with the size worked out in the constructor: a type with a negative size
        // starts after the one-byte empty text, any other at the start of the block.
        return m_Text.data() + (tMLDataType::GetMinSpaceRequired(m_Index) < 0 ? 1 : 0);
    }
    const char* GetDataText() const override { return m_Text.data(); }
    char* ReserveText(long Size, bool) override
    {
        // The block grows but never shrinks, and its old bytes are kept. Growing may move it, so
        // pointers taken earlier from GetDataText or GetDataTypeMemory must be fetched again.
        if (m_Text.size() < static_cast<size_t>(Size))
            m_Text.resize(static_cast<size_t>(Size), '\0');
        return m_Text.data();
    }
    long GetEditExtra() const override { return 0; }
    bool GetTextChanging() const override { return m_TextChanging; }
    void SetTextChanging(bool b) override { m_TextChanging = b; }
    bool GetHideWhenTextChanges() const override { return m_HideWhenTextChanges; }
    long GetDataTransition() const override { return m_Transition; }
    void SetDataTransition(long t) override { m_Transition = t; }
    bool GetTransitionHidden() const override { return m_TransitionHidden; }
    void SetVisibleFlag(bool b) override { m_Visible = b; }
    // Counted rather than acted on: no frames run here, so a test calls Update itself when the
    // next one is due.
    void RequestTextUpdateNextFrame() override { ++m_UpdatesRequested; }
    void SetRequestedWidth(short w) override { m_Width = w; }
    void SetRequestedHeight(short h) override { m_Height = h; }
    void SetRequestedLineHeight(short h) override { m_LineHeight = h; }
    long GetDataSelectFnParam() const override { return m_SelectParam; }
    // Counts the call and answers true, which is what lets Update of a "menu" control report a
    // change.
    bool SetTextFromMenu() override { return ++m_MenuRefreshes > 0; }

    // Held by reference, and m_pVar points to a variable looked up in it, so the set must outlive
    // the control.
    tZQVars& m_Vars;
    const tVar* m_pVar;
    long m_Index;
    std::vector<char> m_Text;
    // Picks the element when the variable is an array; a test sets it before the first Update.
    long m_ArrayIndex = 0;
    bool m_TextChanging = false;
    bool m_HideWhenTextChanges = false;
    long m_Transition = 0;
    bool m_TransitionHidden = false;
    bool m_Visible = true;
    int m_UpdatesRequested = 0;
    short m_Width = 0, m_Height = 0, m_LineHeight = 0;
    // Read by the "Opp" types as the full size they subtract from; the size cases show 0 working
    // as 100.
    long m_SelectParam = 0;
    int m_MenuRefreshes = 0;
};

class MLDataTypeTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The last number is the element count of the two arrays, so indexes 0 to 2 and 0 to 1 may
        // be used. The TYPE_INVALID row ends the list and must stay last.
        const tZQVars::tVarCreationItemVariableSize items[] = {
            {tVar::TYPE_INTEGER, "Int", ID_INT, 0, 0},
            {tVar::TYPE_FLOAT, "Float", ID_FLOAT, 0, 0},
            {tVar::TYPE_STRING, "String", ID_STRING, 0, 0},
            {tVar::TYPE_INTEGERARRAY, "Array", ID_ARRAY, 0, 3},
            {tVar::TYPE_CONSTPSTRINGARRAY, "Names", ID_NAMES, 0, 2},
            {tVar::TYPE_INVALID, nullptr, 0, 0, 0},
        };
        ASSERT_TRUE(m_Vars.CreateVarsFromList(items));
    }
    void SetFloat(float f) { m_Vars.FindVar(ID_FLOAT)->SetFloat(m_Vars.GetValues(), f); }

    tZQVars m_Vars;
    tAssertCapture m_Asserts;
};

TEST_F(MLDataTypeTest, TypesAreRegisteredInOrderAndFoundIgnoringCase)
{
    // The position in this list is the type's index, which the alias table below and the Find
    // checks rely on. A type added in the middle shifts all of them.
    const char* names[] = {"blank",          "integer",       "decimal0",        "decimal1",
                           "decimal2",       "decimal4",      "integerDash",     "integerNonZero",
                           "menu",           "percent",       "percentDash",     "SetHeight",
                           "SetNegHeight",   "SetNegLHeight", "SetNegHeightOpp", "SetNegLHeightOpp",
                           "SetWidth",       "SetNegWidth",   "SetNegWidthOpp",  "BarL",
                           "BarR",           "ratio",         "ratioDash",       "sortString",
                           "sortStringWide", "string",        "CAPSstring"};
    // Stops the test on a different count, since the loop below reads 27 names and 27 types.
    ASSERT_EQ(tMLDataType::GetNumDataTypes(), 27);
    for (long i = 0; i < 27; ++i)
        EXPECT_STREQ(tMLDataType::GetDataType(i)->GetName(), names[i]);
    EXPECT_EQ(tMLDataType::Find("INTEGER"), 1);
    EXPECT_EQ(tMLDataType::Find("percentdash"), 10);
    EXPECT_EQ(tMLDataType::Find("nonsense"), tMLDataType::NOTYPE);

    // Layout names that differ from the type's own: "zqfrac" gives decimal0, "floatPrecOne"
    // decimal1, and the two IntegerArray names give integer and integerNonZero with the array flag
    // set. "ratio" is a plain name that must still be found.
    struct tAlias
    {
        const char* name;
        long index;
        bool array;
    } aliases[] = {{"zqfrac", 2, false},
                   {"floatPrecOne", 3, false},
                   {"IntegerArray", 1, true},
                   {"IntegerArrayNonZero", 7, true},
                   {"ratio", 21, false}};
    for (const tAlias& a : aliases)
    {
        // Starts as the opposite of the expected answer, so the check fails if FindForLayout
        // leaves the flag unwritten, for false as well as for true.
        bool array = !a.array;
        EXPECT_EQ(tMLDataType::FindForLayout(a.name, &array), a.index) << a.name;
        EXPECT_EQ(array, a.array) << a.name;
    }
    // One past the last index: the answer is null and an assert is raised.
    EXPECT_EQ(tMLDataType::GetDataType(27), nullptr);
    EXPECT_TRUE(m_Asserts.Saw("Data type out of range (QJ)"));
}

TEST_F(MLDataTypeTest, IntegerTypesFormatTheValue)
{
    // The percent types take the low byte as a signed number and then clamp it to 0-100: 0x1FF32
    // keeps 0x32, which is 50, and 120 becomes 100. The ratio types show hundredths, and the sign
    // must survive a zero whole part, as in -5 giving "-0.05". The Dash types replace a negative
    // value with "-".
    struct tCase
    {
        const char* type;
        int32_t value;
        const char* text;
    } cases[] = {
        {"integer", 7, "7"},          {"integer", -2147483647 - 1, "-2147483648"},
        {"integerDash", -3, "-"},     {"integerDash", 12, "12"},
        {"integerNonZero", 0, ""},    {"integerNonZero", 5, "5"},
        {"percent", 150, "0%"}, // low byte -106, clamped to 0
        {"percent", 100, "100%"},     {"percent", -5, "0%"},
        {"percent", 0x1FF32, "50%"},  {"percentDash", -5, "-"},
        {"percentDash", 120, "100%"}, {"ratio", 1234, "12.34"},
        {"ratio", 5, "0.05"},         {"ratio", -1234, "-12.34"},
        {"ratio", -5, "-0.05"},       {"ratio", -100, "-1.00"},
        {"ratioDash", -1, "-"},       {"ratioDash", 250, "2.50"},
    };
    for (const tCase& c : cases)
    {
        m_Vars.SetInteger(ID_INT, c.value);
        // A new control for each case, so no cached value or text carries over from the case
        // before.
        tFakeControl control(m_Vars, ID_INT, c.type);
        control.Update();
        EXPECT_EQ(control.Text(), c.text) << c.type << " " << c.value;
    }
}

TEST_F(MLDataTypeTest, AnUnchangedValueCostsNothingUnlessTheTextIsChanging)
{
    tFakeControl control(m_Vars, ID_INT, "integer");
    // No Update has run yet: this "0" comes from InitMemory in the constructor.
    EXPECT_EQ(control.Text(), "0");
    m_Vars.SetInteger(ID_INT, 7);
    EXPECT_TRUE(control.Update());
    EXPECT_EQ(control.Text(), "7");
    EXPECT_FALSE(control.Update());
    // The value is still 7, so the cache alone would skip the work. The flag forces the text to be
    // written again, and Update clears it afterwards.
    control.m_TextChanging = true;
    EXPECT_TRUE(control.Update());
    EXPECT_EQ(control.Text(), "7");
    EXPECT_FALSE(control.m_TextChanging);
}

TEST_F(MLDataTypeTest, DecimalTypesStayInsideTheirArea)
{
    // The digits are rounded, not chopped: 2.6 gives "3", and the exact tie -0.25 goes to the even
    // digit, "-0.2". In full, 1.0e9 with four decimals is 15 characters, of which the first 11
    // remain. The 5 ending the last case is a true digit of the nearest float to -3.0e38.
    struct tCase
    {
        const char* type;
        float value;
        const char* text;
    } cases[] = {
        {"decimal2", 3.14159f, "3.14"},
        {"decimal4", 0.5f, "0.5000"},
        {"decimal0", 2.6f, "3"},
        {"decimal1", -0.25f, "-0.2"},
        // Wider than the 11 characters the area holds: cut, the cached value behind it untouched.
        {"decimal4", 1.0e9f, "1000000000."},
        {"decimal4", -3.0e38f, "-3000000005"},
    };
    for (const tCase& c : cases)
    {
        SetFloat(c.value);
        tFakeControl control(m_Vars, ID_FLOAT, c.type);
        EXPECT_TRUE(control.Update()) << c.type << " " << c.value;
        EXPECT_EQ(control.Text(), c.text) << c.type << " " << c.value;
        // The cached float survived the text: the same value again changes nothing.
        EXPECT_FALSE(control.Update()) << c.type << " " << c.value;
    }
    // Starts at a value GetSort should not leave behind, so the SORT_FLOAT check proves it was
    // written.
    tMLDataType::tSortType sort = tMLDataType::SORT_NOTSETYET;
    SetFloat(-7.9f);
    tFakeControl control(m_Vars, ID_FLOAT, "decimal2");
    // The fraction is dropped towards zero, so -7.9 gives -7, not -8. No Update is needed first:
    // the key comes from the variable, not from the cached text.
    EXPECT_EQ(tMLDataType::GetSort(&control, &sort), -7);
    EXPECT_EQ(sort, tMLDataType::SORT_FLOAT);
    SetFloat(1.0e20f);
    // 1.0e20 does not fit in 32 bits, and a plain cast of it would be undefined, so the key is
    // held at the largest integer.
    EXPECT_EQ(tMLDataType::GetSort(&control, &sort), INT32_MAX);
}

TEST_F(MLDataTypeTest, SizeTypesSetTheRequestedSize)
{
    // The Neg types negate the value. The Opp types give value minus full size, the full size
    // being the select parameter, or 100 when that is 0: 40 gives 40 - 100 = -60, and with 200 it
    // gives 40 - 200 = -160. BarL behaves like SetNegWidth and BarR like SetNegWidthOpp: 25 gives
    // -25 and -75.
    struct tCase
    {
        const char* type;
        long selectParam;
        int32_t value;
        short width, height, lineHeight;
    } cases[] = {
        {"SetWidth", 0, 30, 30, 0, 0},
        {"SetNegWidth", 0, 30, -30, 0, 0},
        {"SetNegWidthOpp", 0, 30, -70, 0, 0},
        {"SetHeight", 0, 12, 0, 12, 0},
        {"SetNegHeight", 0, 12, 0, -12, 0},
        {"SetNegHeightOpp", 0, 40, 0, -60, 0},
        {"SetNegHeightOpp", 200, 40, 0, -160, 0},
        {"SetNegLHeight", 0, 9, 0, 0, -9},
        {"SetNegLHeightOpp", 50, 9, 0, 0, -41},
        {"BarL", 0, 25, -25, 0, 0},
        {"BarR", 0, 25, -75, 0, 0},
    };
    for (const tCase& c : cases)
    {
        m_Vars.SetInteger(ID_INT, c.value);
        tFakeControl control(m_Vars, ID_INT, c.type);
        // Has to be set before Update, which works out the size from it.
        control.m_SelectParam = c.selectParam;
        EXPECT_TRUE(control.Update()) << c.type;
        EXPECT_EQ(control.m_Width, c.width) << c.type;
        EXPECT_EQ(control.m_Height, c.height) << c.type;
        EXPECT_EQ(control.m_LineHeight, c.lineHeight) << c.type;
        // The value is cached, so the same one again requests nothing.
        EXPECT_FALSE(control.Update()) << c.type;
        EXPECT_EQ(control.Text(), "") << c.type;
    }
    // The first refresh with the initial value changes nothing.
    m_Vars.SetInteger(ID_INT, -1);
    tFakeControl control(m_Vars, ID_INT, "SetNegWidth");
    // The variable holds -1, the value the cache starts with, so a new control sees no difference.
    EXPECT_FALSE(control.Update());
}

TEST_F(MLDataTypeTest, BarValuesOutOfRangeAreReportedAndRefused)
{
    for (const char* type : {"BarL", "BarR"})
    {
        // 256 is the first value above the range and -1 the first below it; 300 lies well outside.
        for (const long value : {256L, 300L, -1L})
        {
            m_Vars.SetInteger(ID_INT, 25);
            tFakeControl control(m_Vars, ID_INT, type);
            // A valid 25 first gives the control a width other than 0, so the check below can tell
            // "kept" from "never set".
            ASSERT_TRUE(control.Update()) << type;
            const short width = control.m_Width;
            // Drops earlier reports, so the one looked for below must come from this refused
            // value. The "fake" in it is the name GetDataTypeControlName returns.
            m_Asserts.Clear();
            m_Vars.SetInteger(ID_INT, value);
            EXPECT_FALSE(control.Update()) << type << " " << value;
            EXPECT_EQ(control.m_Width, width) << type << " " << value;
            EXPECT_TRUE(m_Asserts.Saw("Value of fake out of range (0-255)")) << type << " " << value;
        }
    }
}

TEST_F(MLDataTypeTest, StringTypesShowTheirText)
{
    // sortString takes its first character as the key and shows the rest. sortStringWide reads
    // eight hex digits as a signed 32-bit key and shows what follows: "0000001Fname" gives 0x1F =
    // 31 and "name", while "ffffffffx" gives -1 and "x".
    struct tCase
    {
        const char* type;
        const char* value;
        const char* text;
        tMLDataType::tSortType sort;
        long key; // -1: the text's address
    } cases[] = {
        {"string", "Hello", "Hello", tMLDataType::SORT_STRING, -1},
        {"CAPSstring", "mixed Case", "MIXED CASE", tMLDataType::SORT_STRING, -1},
        {"sortString", "Bname", "name", tMLDataType::SORT_INTEGER, 'B'},
        {"sortString", "", "", tMLDataType::SORT_INTEGER, 0},
        {"sortStringWide", "0000001Fname", "name", tMLDataType::SORT_INTEGER, 31},
        {"sortStringWide", "ffffffffx", "x", tMLDataType::SORT_INTEGER, -1L},
        // A key shorter than eight digits: nothing read beyond the string, the missing digits count as invalid.
        {"sortStringWide", "12", "", tMLDataType::SORT_INTEGER, static_cast<long>(static_cast<int32_t>(0xFFFFFFFFu))},
    };
    for (const tCase& c : cases)
    {
        m_Vars.SetString(ID_STRING, c.value);
        tFakeControl control(m_Vars, ID_STRING, c.type);
        control.Update();
        EXPECT_EQ(control.Text(), c.text) << c.type << " " << c.value;
        EXPECT_FALSE(control.Update()) << c.type << " " << c.value;
        // SORT_NONE is not expected by any case here, so a sort type left unwritten is caught.
        tMLDataType::tSortType sort = tMLDataType::SORT_NONE;
        const long key = tMLDataType::GetSort(&control, &sort);
        EXPECT_EQ(sort, c.sort) << c.type;
        // The choice goes by the sort type, not by a key of -1, because -1 is also a real key of
        // sortStringWide.
        const long expected = c.sort == tMLDataType::SORT_STRING
                                  ? static_cast<long>(reinterpret_cast<intptr_t>(control.GetDataText()))
                                  : c.key;
        EXPECT_EQ(key, expected) << c.type << " " << c.value;
    }
}

TEST_F(MLDataTypeTest, StringArraysAndMissingStrings)
{
    // Element 0 gets a different text, so a control that ignored its array index would show "zero"
    // and fail.
    m_Vars.SetString(ID_NAMES, "zero", 0u);
    m_Vars.SetString(ID_NAMES, "one", 1u);
    tFakeControl control(m_Vars, ID_NAMES, "string");
    control.m_ArrayIndex = 1;
    EXPECT_TRUE(control.Update());
    EXPECT_EQ(control.Text(), "one");

    // A string that goes away empties the text.
    m_Vars.SetString(ID_STRING, "x");
    tFakeControl gone(m_Vars, ID_STRING, "sortString");
    // "x" is all key, so the text stays empty here; "xy" below has the same key but leaves "y" to
    // show.
    gone.Update();
    m_Vars.SetString(ID_STRING, "xy");
    EXPECT_TRUE(gone.Update());
    EXPECT_EQ(gone.Text(), "y");
    m_Vars.SetString(ID_STRING, nullptr);
    EXPECT_TRUE(gone.Update());
    EXPECT_EQ(gone.Text(), "");
    // The missing string has been cached too: it counts as a change once, not on each refresh.
    EXPECT_FALSE(gone.Update());
    tMLDataType::tSortType sort;
    tFakeControl wide(m_Vars, ID_STRING, "sortStringWide");
    // The variable still has no string, so there are no digits to read: the key is 0 and an assert
    // is raised.
    EXPECT_EQ(tMLDataType::GetSort(&wide, &sort), 0);
    EXPECT_TRUE(m_Asserts.Saw("oh crap"));
}

TEST_F(MLDataTypeTest, LongCapitalisedTextIsCutAndTerminated)
{
    // Must stay longer than the capitals buffer, or nothing is cut and both the length and the
    // assert checks fail.
    const std::string text(3000, 'a');
    m_Vars.SetString(ID_STRING, text.c_str());
    tFakeControl control(m_Vars, ID_STRING, "CAPSstring");
    EXPECT_TRUE(control.Update());
    // One byte of the buffer goes to the terminator, hence one character less than its size.
    EXPECT_EQ(control.Text(), std::string(tMLDataType::CAPSBUFFERSIZE - 1, 'A'));
    EXPECT_TRUE(m_Asserts.Saw("CAPSSTRING too long - string has been truncated"));
}

TEST_F(MLDataTypeTest, HiddenTextChangesWaitForTheFadeOut)
{
    m_Vars.SetString(ID_STRING, "old");
    tFakeControl control(m_Vars, ID_STRING, "string");
    control.m_HideWhenTextChanges = true;
    // The hide flag alone does not delay a text: this control is not flagged transition-hidden, so
    // "old" is written at once.
    EXPECT_TRUE(control.Update());
    EXPECT_EQ(control.Text(), "old");

    // Shown and flagged transition-hidden: the old text fades out first.
    control.m_Transition = 200;
    control.m_TransitionHidden = true;
    m_Vars.SetString(ID_STRING, "new");
    // False means the text was not replaced. Instead, the control is told to hide, the change is
    // marked as pending, and one more update is asked for so that the new text is not forgotten.
    EXPECT_FALSE(control.Update());
    EXPECT_EQ(control.Text(), "old");
    EXPECT_TRUE(control.m_TextChanging);
    EXPECT_FALSE(control.m_Visible);
    EXPECT_EQ(control.m_UpdatesRequested, 1);

    // Once hidden the new text is written and the show transition starts from hidden.
    control.m_TransitionHidden = false;
    EXPECT_TRUE(control.Update());
    EXPECT_EQ(control.Text(), "new");
    // Reset from 200, so the new text fades in from nothing instead of appearing partly shown.
    EXPECT_EQ(control.m_Transition, 0);
    EXPECT_FALSE(control.m_TextChanging);
}

TEST_F(MLDataTypeTest, OtherAnswersOfTheTypes)
{
    // Each row gives the type's three yes/no answers, one variable type it takes and one it
    // refuses. TYPE_NUMOF in the last column means there is no refusal to check, as for "blank".
    struct tCase
    {
        const char* type;
        bool noStore, xmlOnly, slow;
        tVar::tType accepted, refused;
    } cases[] = {
        {"blank", false, false, false, tVar::TYPE_MATRIX44, tVar::TYPE_NUMOF},
        {"integer", false, false, false, tVar::TYPE_INTEGERARRAY, tVar::TYPE_FLOAT},
        {"decimal1", false, false, false, tVar::TYPE_FLOAT, tVar::TYPE_INTEGER},
        {"menu", true, false, true, tVar::TYPE_INTEGER, tVar::TYPE_INTEGERARRAY},
        {"SetWidth", false, false, false, tVar::TYPE_FLOAT, tVar::TYPE_STRING},
        {"sortString", false, false, false, tVar::TYPE_STRING, tVar::TYPE_CONSTPSTRINGARRAY},
        {"string", false, true, false, tVar::TYPE_CONSTPSTRINGARRAY, tVar::TYPE_INTEGER},
        {"CAPSstring", false, true, false, tVar::TYPE_CONSTPSTRING, tVar::TYPE_FLOAT},
    };
    for (const tCase& c : cases)
    {
        const tMLDataType* type = tMLDataType::GetDataType(tMLDataType::Find(c.type));
        EXPECT_EQ(type->AllowNoDataStore(), c.noStore) << c.type;
        EXPECT_EQ(type->AllowNoDataStoreInXMLOnly(), c.xmlOnly) << c.type;
        EXPECT_EQ(type->TextUpdateIsSlow(), c.slow) << c.type;
        EXPECT_TRUE(type->CanUseVariableType(c.accepted)) << c.type;
        if (c.refused != tVar::TYPE_NUMOF)
        {
            EXPECT_FALSE(type->CanUseVariableType(c.refused)) << c.type;
        }
    }
    // "menu" asks the control for its menu text; its sort key is none.
    tFakeControl menu(m_Vars, ID_INT, "menu");
    EXPECT_TRUE(menu.Update());
    EXPECT_EQ(menu.m_MenuRefreshes, 1);
    tMLDataType::tSortType sort;
    // The variable is not used for the key here: both the 0 and SORT_NONE say there is nothing to
    // sort by.
    EXPECT_EQ(tMLDataType::GetSort(&menu, &sort), 0);
    EXPECT_EQ(sort, tMLDataType::SORT_NONE);
    // The base key is the plain integer.
    m_Vars.SetInteger(ID_INT, 42);
    tFakeControl integer(m_Vars, ID_INT, "integer");
    EXPECT_EQ(tMLDataType::GetSort(&integer, &sort), 42);
    EXPECT_EQ(sort, tMLDataType::SORT_INTEGER);
}

TEST_F(MLDataTypeTest, ValuesByVariableType)
{
    // Elements 0 and 2 differ, so reading the first instead of the chosen one would give 11.
    m_Vars.SetInteger(ID_ARRAY, 11, 0u);
    m_Vars.SetInteger(ID_ARRAY, 22, 2u);
    tFakeControl array(m_Vars, ID_ARRAY, "integer");
    array.m_ArrayIndex = 2;
    EXPECT_EQ(tMLDataType::GetInteger(&array), 22);
    SetFloat(-3.9f);
    tFakeControl fromFloat(m_Vars, ID_FLOAT, "integer");
    // GetInteger goes by the variable's type, not the control's: a float is cut towards zero, so
    // -3.9 gives -3.
    EXPECT_EQ(tMLDataType::GetInteger(&fromFloat), -3);
    SetFloat(std::nanf(""));
    // A cast of NaN to an integer is undefined, so it has to be caught first and becomes 0.
    EXPECT_EQ(tMLDataType::GetInteger(&fromFloat), 0);
    tFakeControl fromString(m_Vars, ID_STRING, "integer");
    EXPECT_EQ(tMLDataType::GetInteger(&fromString), 0);

    const char digits[] = "09afAFg";
    const long values[] = {0, 9, 10, 15, 10, 15, -1};
    // Bounded by the seven values, because the digits array has an eighth element, its terminator.
    // Both letter cases give 10 to 15, and "g" gives -1 with the assert checked below.
    for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i)
        EXPECT_EQ(MLDataType_ValForHex(digits[i]), values[i]) << digits[i];
    EXPECT_TRUE(m_Asserts.Saw("Invalid character"));
}
} // namespace
