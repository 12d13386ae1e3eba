// The release flavour: with the assertions compiled out, refused operations must still do nothing harmful.
#include "VarsTestSupport.h"

using tVar = tZQVars::tVar;

namespace
{
using ZQVarsRelease = tVarsTest;
}

TEST_F(ZQVarsRelease, OverflowingCreateVarChangesNothing)
{
    tZQVars vars;
    ASSERT_TRUE(vars.CreateVars(2, 2 * 4));
    ASSERT_NE(vars.CreateVar(0, tVar::TYPE_INTEGER, "A", 1, 0, nullptr, 0), nullptr);
    vars.SetInteger(1, 11);
    // A vector of 4 words does not fit in the one word left.
    EXPECT_EQ(vars.CreateVar(1, tVar::TYPE_VECTOR4, "B", 2, 0, nullptr, 0), nullptr);
    EXPECT_EQ(vars.GetVar(1)->GetVarType(), tVar::TYPE_INVALID);
    EXPECT_EQ(vars.FindVar("B"), nullptr);
    // An array larger than the space, and an index outside the store.
    EXPECT_EQ(vars.CreateVar(1, tVar::TYPE_INTEGERARRAY, "C", 3, 0, nullptr, 5), nullptr);
    EXPECT_EQ(vars.CreateVar(2, tVar::TYPE_INTEGER, "D", 4, 0, nullptr, 0), nullptr);
    EXPECT_EQ(vars.CreateVar(-1, tVar::TYPE_INTEGER, "D", 4, 0, nullptr, 0), nullptr);
    ASSERT_NE(vars.CreateVar(1, tVar::TYPE_INTEGER, "E", 5, 0, nullptr, 0), nullptr);
    EXPECT_EQ(vars.GetInteger(1), 11);
}

TEST_F(ZQVarsRelease, RecreatingAVariableKeepsTheOthersInPlace)
{
    const tZQVars::tVarCreationItemVariableSize items[] = {
        {tVar::TYPE_STRING, "S", 1, 0, 0},
        {tVar::TYPE_INTEGER, "I", 2, 0, 0},
        {tVar::TYPE_INVALID, nullptr, 0, 0, 0},
    };
    tZQVars vars;
    ASSERT_TRUE(vars.CreateVarsFromList(items));
    vars.SetString(1, "text");
    vars.SetInteger(2, 9);
    // The string becomes an integer of the same size: its text is let go, the neighbour stays.
    ASSERT_NE(vars.CreateVar(0, tVar::TYPE_INTEGER, "S", 1, 0, nullptr, 0), nullptr);
    EXPECT_EQ(vars.GetInteger(1), 0);
    EXPECT_EQ(vars.GetInteger(2), 9);
}

TEST_F(ZQVarsRelease, TypeMismatchesNeitherReadNorWriteOutsideTheValue)
{
    const tZQVars::tVarCreationItem items[] = {
        {tVar::TYPE_INTEGER, "I", 1, 0},
        {tVar::TYPE_INVALID, nullptr, 0, 0},
    };
    tZQVars vars;
    ASSERT_TRUE(vars.CreateVarsFromList(items));
    msmatrix m = {};
    vars.SetMSMatrix(1, &m);     // 64 bytes into a 4-byte value: refused
    vars.SetInteger(1, 3, 100u); // not an array: refused
    vars.SetString(1, "x", 0u);
    EXPECT_EQ(vars.GetInteger(1, 7u), 0);
    EXPECT_EQ(vars.GetString(1, 7u), nullptr);
    vars.GetMSMatrix(&m, 1);
    EXPECT_EQ(vars.GetInteger(1), 0);
    EXPECT_EQ(vars.GetInteger(99), 0); // missing
}
