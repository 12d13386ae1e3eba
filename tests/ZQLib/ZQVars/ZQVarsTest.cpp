// Stores built in code: layout, accessors, strings and inheritance.
#include "VarsTestSupport.h"

#include "ZQDebug/ZQDebug.h"

#include <cstring>
#include <string>

using tVar = tZQVars::tVar;

namespace
{
// Counts the engine assertions that fail during its lifetime, by difference from a snapshot of the
// global counter. Create it directly before the operations to be counted: failures from earlier
// set-up then stay out. A failed assertion does not stop the test, so the refused call's fallback
// result can be checked as well.
class tAsserts
{
  public:
    tAsserts() : m_Before(g_TotalAssertFails) {}
    long Fired() const { return g_TotalAssertFails - m_Before; }

  private:
    long m_Before;
};

using ZQVarsCreate = tVarsTest;
using ZQVarsStrings = tVarsTest;
using ZQVarsInherit = tVarsTest;
} // namespace

TEST_F(ZQVarsCreate, ListLayoutAlignsEachType)
{
    const tZQVars::tVarCreationItem items[] = {
        {tVar::TYPE_INTEGER, "A", FourCC("AAAA"), 0},
        {tVar::TYPE_VECTOR3, "B", FourCC("BBBB"), 0},
        {tVar::TYPE_FLOAT, "C", FourCC("CCCC"), 0},
        {tVar::TYPE_INVALID, nullptr, 0, 0},
    };
    tZQVars vars;
    ASSERT_TRUE(vars.CreateVarsFromList(items));
    // The integer takes word 0, the vector is aligned to a multiple of 4 and takes words 4 to 6,
    // and the float takes word 7. Words 1 to 3 are padding, and they count towards the 8.
    EXPECT_EQ(vars.m_LocalVarSpace, 8);
    EXPECT_EQ(vars.GetSpaceRequired(), 8);
    ASSERT_EQ(vars.GetNumVars(), 3);
    EXPECT_EQ(vars.GetVar(0)->m_DataIndex, 0);
    EXPECT_EQ(vars.GetVar(1)->m_DataIndex, 4);
    EXPECT_EQ(vars.GetVar(2)->m_DataIndex, 7);
    EXPECT_EQ(vars.GetVar(1)->GetVarType(), tVar::TYPE_VECTOR3);
    EXPECT_EQ(vars.FindVar("b"), vars.GetVar(1));
    EXPECT_EQ(vars.FindVar(FourCC("CCCC")), vars.GetVar(2));
}

TEST_F(ZQVarsCreate, VariableSizeItemsAndArrayBounds)
{
    const tZQVars::tVarCreationItemVariableSize items[] = {
        {tVar::TYPE_INTEGERARRAY, "Slots", FourCC("Slot"), 0, 5},
        {tVar::TYPE_INTEGER, "After", FourCC("Aftr"), 0, 0},
        {tVar::TYPE_INVALID, nullptr, 0, 0, 0},
    };
    tZQVars vars;
    ASSERT_TRUE(vars.CreateVarsFromList(items));
    // The array needs 6 words, a count and 5 elements, and the integer after it makes 7.
    EXPECT_EQ(vars.m_LocalVarSpace, 7);
    EXPECT_EQ(vars.GetValues()[0].m_Integer, 5); // the count word
    EXPECT_EQ(vars.GetVar(1)->m_DataIndex, 6);

    vars.SetInteger(FourCC("Aftr"), 99);
    for (uint32_t i = 0; i < 5; ++i)
        vars.SetInteger(FourCC("Slot"), static_cast<int32_t>(10 * i), i);
    EXPECT_EQ(vars.GetInteger(FourCC("Slot"), 4u), 40);
    EXPECT_EQ(vars.GetInteger(FourCC("Slot")), 0); // element 0

    tAsserts asserts;
    // Element i lies at word i + 1, so element 5 would be word 6, the value of "After". That is
    // why the neighbour is set to 99 beforehand and checked at the end.
    EXPECT_EQ(vars.GetInteger(FourCC("Slot"), 5u), 0);
    vars.SetInteger(FourCC("Slot"), 7, 5u);
    // Adding 1 for the count word wraps this index to 0, which would hit the count itself; the
    // index has to be checked before the addition.
    vars.SetInteger(FourCC("Slot"), 7, 0xFFFFFFFFu);
    EXPECT_EQ(asserts.Fired(), 3);
    EXPECT_EQ(vars.GetInteger(FourCC("Aftr")), 99); // the neighbour is untouched
}

TEST_F(ZQVarsCreate, ValuesOfEveryKindThroughTheStore)
{
    const tZQVars::tVarCreationItem items[] = {
        {tVar::TYPE_INTEGER, "Int", 1, 0},    {tVar::TYPE_FLOAT, "Float", 2, 0}, {tVar::TYPE_MATRIX44, "Matrix", 3, 0},
        {tVar::TYPE_VECTOR4, "Vector", 4, 0}, {tVar::TYPE_ZQ2DBOX, "Box", 5, 0}, {tVar::TYPE_INTEGER, "Last", 6, 0},
        {tVar::TYPE_INVALID, nullptr, 0, 0},
    };
    tZQVars vars;
    ASSERT_TRUE(vars.CreateVarsFromList(items));
    vars.SetInteger(1, -5);
    // GetVar takes a position, not an ID: position 1 is "Float", whose ID is 2. A descriptor holds
    // no value, so the store's value block is passed in.
    vars.GetVar(1)->SetFloat(vars.GetValues(), 2.5f);
    msmatrix m;
    for (int i = 0; i < 16; ++i)
        m.m44[i / 4][i % 4] = float(i);
    vars.SetMSMatrix(3, &m);
    vars.SetInteger(6, 77);

    EXPECT_EQ(vars.GetInteger(1), -5);
    EXPECT_EQ(vars.GetInteger("int"), -5);
    EXPECT_EQ(vars.GetFloat(2), 2.5f);
    msmatrix out;
    vars.GetMSMatrix(&out, 3);
    // Reading transposes the stored matrix, so an identical round trip means writing transposes it
    // too.
    EXPECT_EQ(std::memcmp(&out, &m, sizeof m), 0);
    tVar::tValue* v = vars.GetValues();
    const tVar* vec = vars.FindVar(4);
    for (int i = 0; i < 4; ++i)
        v[vec->m_DataIndex + i].m_Float = float(i + 1);
    const zqvector z = vars.GetZQVector(4);
    EXPECT_EQ(z.X, 1.0f);
    EXPECT_EQ(z.GetW(), 4.0f);
    // The box accessor returns a pointer into the value block, not a copy, so it is good only as
    // long as that block is.
    EXPECT_EQ(reinterpret_cast<void*>(vars.FindVar(5)->GetZQ2DBox(v)),
              reinterpret_cast<void*>(&v[vars.FindVar(5)->m_DataIndex]));

    // Wrong types are reported and touch nothing outside their value.
    tAsserts asserts;
    (void)vars.GetFloat(1);
    vars.SetMSMatrix(1, &m);   // an integer is no matrix: not written
    vars.GetMSMatrix(&out, 6); // nor read
    EXPECT_EQ(vars.FindVar(1)->GetZQ2DBox(v), nullptr);
    EXPECT_EQ(vars.GetZQVector(1).X, 0.0f);
    EXPECT_EQ(vars.GetString(1), nullptr);
    // One report for each of the six mismatched calls above, the reads as well as the write.
    EXPECT_EQ(asserts.Fired(), 6);
    EXPECT_EQ(vars.GetInteger(1), -5);
    EXPECT_EQ(vars.GetInteger(6), 77);
    EXPECT_EQ(vars.GetFloat(2), 2.5f);
}

TEST_F(ZQVarsCreate, MissingVariablesAndIndicesAreReported)
{
    const tZQVars::tVarCreationItem items[] = {{tVar::TYPE_INTEGER, "Int", 1, 0}, {tVar::TYPE_INVALID, nullptr, 0, 0}};
    tZQVars vars;
    ASSERT_TRUE(vars.CreateVarsFromList(items));
    tAsserts asserts;
    EXPECT_EQ(vars.GetInteger(42), 0);
    EXPECT_EQ(vars.GetInteger("nope"), 0);
    vars.SetInteger(42, 1);
    vars.SetString(42, "x");
    // With one variable, 0 is the only valid position, so 1 is the first one past the end.
    EXPECT_EQ(vars.GetVar(1), nullptr);
    EXPECT_EQ(vars.GetVar(-1), nullptr);
    // Each of the six calls reports once: a missing variable must not be reported again by the
    // accessor that looked it up.
    EXPECT_EQ(asserts.Fired(), 6);

    tZQVars empty;
    EXPECT_EQ(empty.GetInteger(1), 0);
    EXPECT_EQ(empty.GetNumVars(), 0);
}

// The two flags are diagnostics and not protection: each write raises one assertion and the value
// changes all the same.
TEST_F(ZQVarsCreate, ReadOnlyAndWriteBreakAreReportedButWritten)
{
    const tZQVars::tVarCreationItem items[] = {
        {tVar::TYPE_INTEGER, "Locked", 1, tZQVars::VARFLAG_READONLY},
        {tVar::TYPE_INTEGER, "Watched", 2, tZQVars::VARFLAG_WRITEBREAK},
        {tVar::TYPE_INVALID, nullptr, 0, 0},
    };
    tZQVars vars;
    ASSERT_TRUE(vars.CreateVarsFromList(items));
    EXPECT_EQ(vars.GetVar(0)->GetFlags(), (tVar::TYPE_INTEGER << 12) | tZQVars::VARFLAG_READONLY);
    tAsserts asserts;
    vars.SetInteger(1, 5);
    vars.SetInteger(2, 6);
    EXPECT_EQ(asserts.Fired(), 2);
    EXPECT_EQ(vars.GetInteger(1), 5);
    EXPECT_EQ(vars.GetInteger(2), 6);
}

TEST_F(ZQVarsCreate, ZeroVarsClearsValuesAndKeepsVariables)
{
    const tZQVars::tVarCreationItemVariableSize items[] = {
        {tVar::TYPE_INTEGER, "Int", 1, 0, 0},
        {tVar::TYPE_STRING, "Owned", 2, 0, 0},
        {tVar::TYPE_CONSTPSTRINGARRAY, "Texts", 3, 0, 2},
        {tVar::TYPE_INVALID, nullptr, 0, 0, 0},
    };
    tZQVars vars;
    ASSERT_TRUE(vars.CreateVarsFromList(items));
    vars.SetInteger(1, 8);
    vars.SetString(2, "copy me");
    vars.SetString(3, "shared", 1);
    // Two texts are live at this point, the owned copy and the one in array element 1. Zeroing has
    // to release both before clearing their words, or the fixture would find them leaked.
    const size_t live = ZQVarsText::LiveCount();
    vars.ZeroVars();
    EXPECT_EQ(ZQVarsText::LiveCount(), live - 2);
    EXPECT_EQ(vars.GetInteger(1), 0);
    EXPECT_EQ(vars.GetString(2), nullptr);
    EXPECT_EQ(vars.GetNumVars(), 3);
    // The descriptors survive the clearing, so the variables can be set again without being
    // created anew.
    vars.SetInteger(1, 9);
    EXPECT_EQ(vars.GetInteger(1), 9);
}

TEST_F(ZQVarsStrings, OwnedTextIsCopiedAndReleased)
{
    const tZQVars::tVarCreationItem items[] = {
        {tVar::TYPE_STRING, "Owned", 1, 0},
        {tVar::TYPE_CONSTPSTRING, "Lent", 2, 0},
        {tVar::TYPE_INVALID, nullptr, 0, 0},
    };
    tZQVars vars;
    ASSERT_TRUE(vars.CreateVarsFromList(items));
    char buffer[] = "first";
    const size_t live = ZQVarsText::LiveCount();

    vars.SetString(1, buffer);
    vars.SetString(2, buffer);
    // "later" is as long as "first", so it fits the buffer. The change tells a copy from a
    // borrowed pointer.
    std::strcpy(buffer, "later");
    EXPECT_STREQ(vars.GetString(1), "first"); // an own copy
    // A TYPE_CONSTPSTRING variable copies nothing, so whoever sets it must keep the text alive
    // while the store may read it.
    EXPECT_EQ(vars.GetString(2), buffer);     // the caller's text itself
    // Both kinds take an entry in the text table, the borrowed text too, so both must be given
    // back; setting null does that below.
    EXPECT_EQ(ZQVarsText::LiveCount(), live + 2);

    // Set from its own text: the new copy is taken before the old one goes.
    vars.SetString(1, vars.GetString(1));
    EXPECT_STREQ(vars.GetString(1), "first");

    vars.SetString(1, nullptr);
    EXPECT_EQ(vars.GetString(1), nullptr);
    vars.SetString(2, nullptr);
    EXPECT_EQ(ZQVarsText::LiveCount(), live);
}

TEST_F(ZQVarsStrings, StringArraysHoldPointers)
{
    const tZQVars::tVarCreationItemVariableSize items[] = {
        {tVar::TYPE_CONSTPSTRINGARRAY, "Names", 1, 0, 3},
        {tVar::TYPE_INTEGER, "After", 2, 0, 0},
        {tVar::TYPE_INVALID, nullptr, 0, 0, 0},
    };
    tZQVars vars;
    ASSERT_TRUE(vars.CreateVarsFromList(items));
    static const char* const names[] = {"Ann", "Bob", "Cy"};
    for (uint32_t i = 0; i < 3; ++i)
        vars.SetString(1, names[i], i);
    // Compares addresses, not letters: array elements refer to the caller's text, as a single
    // TYPE_CONSTPSTRING does.
    EXPECT_EQ(vars.GetString(1, 2u), names[2]);
    EXPECT_EQ(vars.GetString(1), names[0]);
    vars.SetString(1, "Dee"); // element 0
    EXPECT_STREQ(vars.GetString(1, 0u), "Dee");

    tAsserts asserts;
    EXPECT_EQ(vars.GetString(1, 3u), nullptr);
    vars.SetString(1, "x", 3u);
    vars.SetString(2, "not an array", 0u);
    // A read past the end, a write past the end and an indexed write to a variable that is no
    // array: one report each.
    EXPECT_EQ(asserts.Fired(), 3);
    EXPECT_EQ(vars.GetInteger(2), 0);
}

// A text variable's word is a handle with a reference behind it. Overwriting it with a number
// would lose that reference and later release something that was never a handle, so here a
// mismatched write is refused.
TEST_F(ZQVarsStrings, TextWordsAreNeverOverwrittenByOtherKinds)
{
    const tZQVars::tVarCreationItem items[] = {{tVar::TYPE_STRING, "Owned", 1, 0}, {tVar::TYPE_INVALID, nullptr, 0, 0}};
    tZQVars vars;
    ASSERT_TRUE(vars.CreateVarsFromList(items));
    vars.SetString(1, "kept");
    tAsserts asserts;
    vars.SetInteger(1, 12345); // reported, and the text's handle stays whole
    vars.GetVar(0)->SetFloat(vars.GetValues(), 1.0f);
    EXPECT_EQ(asserts.Fired(), 2);
    EXPECT_STREQ(vars.GetString(1), "kept");
}

TEST_F(ZQVarsInherit, ChildCopiesParentValuesAndLooksInTheParentFirst)
{
    const tZQVars::tVarCreationItemVariableSize parentItems[] = {
        {tVar::TYPE_INTEGER, "Level", FourCC("Levl"), 0, 0},
        {tVar::TYPE_STRING, "Title", FourCC("Titl"), 0, 0},
        {tVar::TYPE_CONSTPSTRINGARRAY, "Names", FourCC("Nams"), 0, 2},
        {tVar::TYPE_INVALID, nullptr, 0, 0, 0},
    };
    tZQVars parent;
    ASSERT_TRUE(parent.CreateVarsFromList(parentItems));
    parent.SetInteger(FourCC("Levl"), 3);
    parent.SetString(FourCC("Titl"), "parent title");
    // The index 1 leaves element 0 unset, so the copy into the child also has to cope with an
    // empty text.
    parent.SetString(FourCC("Nams"), "Ann", 1u);
    const size_t live = ZQVarsText::LiveCount();
    {
        tChildVars child(&parent);
        const tZQVars::tVarCreationItem childItems[] = {
            {tVar::TYPE_VECTOR3, "Where", FourCC("Wher"), 0},
            {tVar::TYPE_INVALID, nullptr, 0, 0},
        };
        // Creating the child's variables is what copies the parent's values, so the parent is
        // filled first. The parent's words come at the start of the child's block, which lets the
        // parent's descriptors work on the child's values.
        ASSERT_TRUE(child.CreateVarsFromList(childItems));
        // The parent takes 5 words (1 + 1 + 3); the vector is aligned to word 8.
        EXPECT_EQ(child.GetSpaceRequired(), 11);
        EXPECT_EQ(child.GetVar(0)->m_DataIndex, 8);
        // One own variable and three inherited ones; the own one is at position 0 and the parent's
        // begin at position 1.
        EXPECT_EQ(child.GetNumVars(), 4);
        EXPECT_EQ(child.GetVar(1), parent.GetVar(0));
        EXPECT_EQ(child.FindVar("title"), parent.GetVar(1));

        EXPECT_EQ(child.GetInteger(FourCC("Levl")), 3);
        EXPECT_STREQ(child.GetString(FourCC("Titl")), "parent title");
        EXPECT_STREQ(child.GetString(FourCC("Nams"), 1u), "Ann");
        // The live count is of texts, not of references, so sharing a text leaves it unchanged.
        EXPECT_EQ(ZQVarsText::LiveCount(), live); // shared texts, one more reference each

        // Each store changes its own copy.
        child.SetString(FourCC("Titl"), "child title");
        child.SetInteger(FourCC("Levl"), 4);
        EXPECT_STREQ(parent.GetString(FourCC("Titl")), "parent title");
        EXPECT_EQ(parent.GetInteger(FourCC("Levl")), 3);
        EXPECT_STREQ(child.GetString(FourCC("Titl")), "child title");
    }
    // The child let go of its references only: the parent's texts are alive and released once, later.
    EXPECT_EQ(ZQVarsText::LiveCount(), live);
    EXPECT_STREQ(parent.GetString(FourCC("Titl")), "parent title");
    EXPECT_STREQ(parent.GetString(FourCC("Nams"), 1u), "Ann");
}

TEST_F(ZQVarsInherit, ParentDestroyedAfterChildWithSharedOwnedText)
{
    const tZQVars::tVarCreationItem parentItems[] = {{tVar::TYPE_STRING, "Title", 1, 0},
                                                     {tVar::TYPE_INVALID, nullptr, 0, 0}};
    // Both stores are on the heap so that the test fixes the order of destruction. The child keeps
    // a plain pointer to its parent and uses its descriptors, so the parent has to go last.
    auto* parent = new tZQVars;
    ASSERT_TRUE(parent->CreateVarsFromList(parentItems));
    parent->SetString(1, "only once");
    auto* child = new tChildVars(parent);
    // Even with no variables of its own, the child needs this call to get its copy of the parent's
    // values.
    ASSERT_TRUE(child->CreateVars(0, 0));
    EXPECT_STREQ(child->GetString(1), "only once");
    delete child;
    EXPECT_STREQ(parent->GetString(1), "only once");
    delete parent; // under the sanitizers, a second release of the text would stop here
}

TEST_F(ZQVarsCreate, CreateVarWithInitialValuesAndNoNames)
{
    tZQVars vars;
    // The second argument is in bytes. The padding must be counted: words 0 and 1 hold the first
    // vector, 4 to 7 the second and 8 the integer, so with 7 words the last variables would not
    // fit.
    ASSERT_TRUE(vars.CreateVars(3, 9 * 4)); // 2, padding 2, 4, 1
    tVar::tValue initial[4];
    initial[0].m_Float = 1.0f;
    initial[1].m_Float = 2.0f;
    initial[2].m_Float = 3.0f;
    initial[3].m_Float = 4.0f;
    // A two-component vector takes just the first two of the four initial words. Its name is null,
    // so it can be found by ID or position, and a search by name has to cope with it.
    ASSERT_NE(vars.CreateVar(0, tVar::TYPE_VECTOR2, nullptr, 10, 0, initial, 0), nullptr);
    ASSERT_NE(vars.CreateVar(1, tVar::TYPE_VECTOR4, "V4", 11, 0, initial, 0), nullptr);
    ASSERT_NE(vars.CreateVar(2, tVar::TYPE_INTEGER, "I", 12, 0, nullptr, 0), nullptr);
    EXPECT_EQ(vars.GetVar(1)->m_DataIndex, 4);
    EXPECT_EQ(vars.GetZQVector(11).GetW(), 4.0f);
    EXPECT_EQ(vars.GetValues()[1].m_Float, 2.0f);
    EXPECT_EQ(vars.FindVar(10), vars.GetVar(0));
    EXPECT_EQ(vars.FindVar("v4"), vars.GetVar(1));
}
