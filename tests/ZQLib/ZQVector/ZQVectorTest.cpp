/*
 * Exercises the vector type through its member operators and through the ZQVector_ free functions,
 * mostly with small whole numbers so that results can be compared exactly. The rule running
 * through the cases concerns the fourth component, W: in-place operators and free functions write
 * X, Y and Z and leave the destination's W alone, while the vectors returned by Min, Abs and
 * Normalised carry W as 0. Inputs are therefore given distinctive W values that would show up if
 * they leaked into a result. Zero-length vectors and outputs that are also operands are covered
 * too.
 */
#include "ZQVector/ZQVector.h"

#include "ZQDebug/ZQDebug.h"
#include "ZQMatrix/ZQMatrix.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ZQVector, ConstructorsAndScalarAssignment)
{
    const zqvector a(1, 2, 3);
    EXPECT_EQ(a.GetW(), 0.0f);
    zqvector b(5);
    EXPECT_EQ(b.X, 5.0f);
    EXPECT_EQ(b.GetW(), 5.0f);
    // Assigning a scalar sets only X, Y and Z, so W keeps the 5 it got from the scalar
    // constructor.
    b = 7.0f;
    EXPECT_EQ(b.X, 7.0f);
    EXPECT_EQ(b.Y, 7.0f);
    EXPECT_EQ(b.Z, 7.0f);
    EXPECT_EQ(b.GetW(), 5.0f);
    const zqvector c(1, 2, 3, 4);
    zqvector d = c;
    EXPECT_EQ(d.GetW(), 4.0f);
}

TEST(ZQVector, MemberArithmeticLeavesW)
{
    zqvector v(1, 2, 3, 9);
    // X runs 1+1-0 = 2, doubled 4, +1 = 5, -0.5 = 4.5, and ChangeX adds 10 for 14.5. The operands'
    // W of 100 must not reach v, whose W stays 9.
    v += zqvector(1, 1, 1, 100);
    v -= zqvector(0, 1, 2, 100);
    v *= 2.0f;
    v += 1.0f;
    v -= 0.5f;
    v.ChangeX(10.0f);
    EXPECT_EQ(v.X, 14.5f);
    EXPECT_EQ(v.Y, 4.5f);
    EXPECT_EQ(v.Z, 4.5f);
    EXPECT_EQ(v.GetW(), 9.0f);
    EXPECT_EQ(zqvector(1, 2, 3).Dot(zqvector(4, -5, 6)), 12.0f);
    EXPECT_EQ(zqvector(3, 0, 4).Length(), 5.0f);

    const zqvector a(-1, 5, -3, 7), b(2, -6, 0, 8);
    const zqvector mn = a.Min(b), mx = a.Max(b), ab = a.Abs();
    EXPECT_EQ(mn.X, -1.0f);
    EXPECT_EQ(mn.Y, -6.0f);
    EXPECT_EQ(mn.Z, -3.0f);
    EXPECT_EQ(mx.X, 2.0f);
    EXPECT_EQ(mx.Y, 5.0f);
    EXPECT_EQ(mx.Z, 0.0f);
    EXPECT_EQ(ab.X, 1.0f);
    EXPECT_EQ(ab.Z, 3.0f);
    EXPECT_EQ(mn.GetW(), 0.0f);
    EXPECT_EQ(ab.GetW(), 0.0f);
}

TEST(ZQVector, NormalisedOfZeroAssertsAndGivesZero)
{
    const zqvector n = zqvector(0, 3, 4, 9).Normalised();
    EXPECT_FLOAT_EQ(n.Y, 0.6f);
    EXPECT_FLOAT_EQ(n.Z, 0.8f);
    EXPECT_EQ(n.GetW(), 0.0f);

    // The counter runs on across cases, so only its growth is checked: exactly one assertion for
    // the zero vector.
    const long before = g_TotalAssertFails;
    const zqvector z = zqvector(0, 0, 0).Normalised();
    EXPECT_EQ(g_TotalAssertFails, before + 1);
    EXPECT_EQ(z.X, 0.0f);
    EXPECT_EQ(z.Y, 0.0f);
    EXPECT_EQ(z.Z, 0.0f);
}

TEST(ZQVector, FreeFunctionsWriteXYZOnly)
{
    zqvector a(0, 0, 0, 42);
    const zqvector b(1, 2, 3, 1), c(4, 5, 6, 1);
    EXPECT_EQ(ZQVector_Add(&a, &b, &c), &a);
    EXPECT_EQ(a.X, 5.0f);
    EXPECT_EQ(a.Z, 9.0f);
    ZQVector_Sub(&a, &c, &b);
    EXPECT_EQ(a.Y, 3.0f);
    ZQVector_Scale(&a, &b, 2.0f);
    EXPECT_EQ(a.Z, 6.0f);
    ZQVector_Neg(&a);
    EXPECT_EQ(a.X, -2.0f);
    ZQVector_Copy(&a, &c);
    EXPECT_EQ(a.Y, 5.0f);
    ZQVector_Set(&a, 7, 8, 9);
    EXPECT_EQ(a.X, 7.0f);
    // Checked once, after all the writing calls, so a change to W by any of them, ZQVector_Copy
    // included, fails here.
    EXPECT_EQ(a.GetW(), 42.0f);
    // 4+10+18 = 32; counting the two W values of 1 would give 33.
    EXPECT_EQ(ZQVector_Dot(&b, &c), 32.0f);
    EXPECT_EQ(ZQVector_LengthSquared(&b), 14.0f);
}

TEST(ZQVector, CrossProduct)
{
    struct
    {
        zqvector b, c, expected;
    } cases[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
        {{1, 2, 3}, {4, 5, 6}, {-3, 6, -3}},
    };
    for (const auto& t : cases)
    {
        zqvector a(0, 0, 0, 3);
        ZQVector_Cross(&a, &t.b, &t.c);
        // a has W 3 and expected has W 0, so this also relies on ZQVector_IsEqual disregarding W.
        EXPECT_TRUE(ZQVector_IsEqual(&a, &t.expected));
        EXPECT_EQ(a.GetW(), 3.0f);
    }
    // The result may be one of the operands.
    zqvector b(1, 2, 3), c(4, 5, 6);
    // Storing X before Y is computed would spoil this: Y would become 3*4 - (-3)*6 = 30 instead of
    // 3*4 - 1*6 = 6.
    ZQVector_Cross(&b, &b, &c);
    const zqvector expected(-3, 6, -3);
    EXPECT_TRUE(ZQVector_IsEqual(&b, &expected));
}

TEST(ZQVector, LengthAndNormaliseThroughTheRefinedRoot)
{
    zqvector v(3, 0, 4, 11);
    EXPECT_NEAR(ZQVector_Length(&v), 5.0f, 1e-5f);
    EXPECT_NEAR(ZQVector_NormaliseLength(&v), 5.0f, 1e-5f);
    EXPECT_NEAR(v.X, 0.6f, 1e-6f);
    EXPECT_EQ(v.Y, 0.0f);
    EXPECT_NEAR(v.Z, 0.8f, 1e-6f);
    EXPECT_EQ(v.GetW(), 11.0f);

    zqvector zero(0, 0, 0, 2);
    EXPECT_EQ(ZQVector_Length(&zero), 0.0f);
    EXPECT_EQ(ZQVector_NormaliseLength(&zero), 0.0f);
    EXPECT_EQ(zero.X, 0.0f);
    EXPECT_EQ(zero.GetW(), 2.0f);

    zqvector big(1e3f, -2e3f, 5e2f);
    ZQVector_Normalise(&big);
    EXPECT_NEAR(ZQVector_LengthSquared(&big), 1.0f, 1e-6f);
}

TEST(ZQVector, TransformCoordAndNorm)
{
    msmatrix m;
    // Rotation of a quarter turn about Z, scale 2, translation (10, 20, 30).
    const float rows[4][4] = {{0, -2, 0, 10}, {2, 0, 0, 20}, {0, 0, 2, 30}, {0, 0, 0, 1}};
    // The translation sits in the last column, so X is 0*1 - 2*2 + 10 = 6. The point's W of 5 must
    // not scale it, or X would be 46. TransformNorm leaves the translation out and gives -4.
    std::memcpy(m.m44, rows, sizeof rows);
    const zqvector p(1, 2, 3, 5);
    zqvector out(0, 0, 0, 9);
    ZQVector_TransformCoord(&out, &p, &m);
    EXPECT_EQ(out.X, 6.0f);
    EXPECT_EQ(out.Y, 22.0f);
    EXPECT_EQ(out.Z, 36.0f);
    EXPECT_EQ(out.GetW(), 9.0f);
    ZQVector_TransformNorm(&out, &p, &m);
    EXPECT_EQ(out.X, -4.0f);
    EXPECT_EQ(out.Y, 2.0f);
    EXPECT_EQ(out.Z, 6.0f);
    // In place.
    zqvector q(1, 2, 3);
    ZQVector_TransformCoord(&q, &q, &m);
    EXPECT_EQ(q.X, 6.0f);
    EXPECT_EQ(q.Z, 36.0f);
}
