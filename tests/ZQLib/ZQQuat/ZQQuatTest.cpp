/*
 * Checks the quaternion routines in three ways: against products worked by hand, against matrices
 * built from the same rotation, and by turning a quaternion into a matrix and back. W is the
 * scalar part, so no turn at all is (0, 0, 0, 1). Random inputs come from generators with fixed
 * seeds. Where a routine may return either of the two quaternions of one rotation,
 * ExpectSameRotation does the comparing. The fixture runs the trig library's start-up before each
 * test body.
 */
#include "ZQQuat/ZQQuat.h"

#include "ZQTrig/ZQTrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
class ZQQuatTest : public ::testing::Test
{
  protected:
    void SetUp() override { ZQTrig_Initialise(); }
};

zqquat Q(float x, float y, float z, float w)
{
    zqquat q;
    q.X = x;
    q.Y = y;
    q.Z = z;
    q.W = w;
    return q;
}

// q and -q are the same rotation.
void ExpectSameRotation(const zqquat& a, const zqquat& b, float tolerance)
{
    const float dot = a.X * b.X + a.Y * b.Y + a.Z * b.Z + a.W * b.W;
    // The sign of the dot product picks whichever of b and -b lies nearer to a. For a = (0, 0, 0,
    // 1) and b = (0, 0, 0, -1) the dot is -1, b is negated and the two match.
    const float s = dot < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(a.X, s * b.X, tolerance);
    EXPECT_NEAR(a.Y, s * b.Y, tolerance);
    EXPECT_NEAR(a.Z, s * b.Z, tolerance);
    EXPECT_NEAR(a.W, s * b.W, tolerance);
}

zqquat RandomUnit(std::mt19937& rng)
{
    // Four independent normal draws favour no direction in four dimensions, so after the division
    // by the length the rotations are spread evenly. Draws from a cube would crowd towards its
    // corners.
    std::normal_distribution<float> n;
    zqquat q = Q(n(rng), n(rng), n(rng), n(rng));
    const float l = std::sqrt(q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W);
    return Q(q.X / l, q.Y / l, q.Z / l, q.W / l);
}
} // namespace

TEST_F(ZQQuatTest, IdentityConjugateAndHamiltonProduct)
{
    zqquat q = Q(1, 2, 3, 4);
    ZQQuat_Identity(&q);
    EXPECT_EQ(q.X, 0.0f);
    EXPECT_EQ(q.W, 1.0f);
    zqquat c;
    // The assignment inside the argument gives q its new value before the call. The vector part
    // changes sign and the scalar stays: (1, -2, 3, 4) becomes (-1, 2, -3, 4).
    ZQQuat_Conjugate(&(q = Q(1, -2, 3, 4)), &c);
    EXPECT_EQ(c.X, -1.0f);
    EXPECT_EQ(c.Y, 2.0f);
    EXPECT_EQ(c.W, 4.0f);

    struct
    {
        zqquat a, b, expected;
    } cases[] = {
        {Q(1, 0, 0, 0), Q(0, 1, 0, 0), Q(0, 0, 1, 0)},  // i j = k
        {Q(0, 1, 0, 0), Q(1, 0, 0, 0), Q(0, 0, -1, 0)}, // j i = -k
        {Q(1, 0, 0, 0), Q(1, 0, 0, 0), Q(0, 0, 0, -1)}, // i i = -1
        {Q(1, 2, 3, 4), Q(5, 6, 7, 8), Q(24, 48, 48, -6)},
    };
    // Small whole numbers are exact in a float, so the results are compared without a tolerance.
    // In the last row X = 4 x 5 + 1 x 8 + 2 x 7 - 3 x 6 = 24 and W = 4 x 8 - 5 - 12 - 21 = -6.
    for (const auto& t : cases)
    {
        zqquat out;
        ZQQuat_Multiply(&t.a, &t.b, &out);
        EXPECT_EQ(out.X, t.expected.X);
        EXPECT_EQ(out.Y, t.expected.Y);
        EXPECT_EQ(out.Z, t.expected.Z);
        EXPECT_EQ(out.W, t.expected.W);
    }
}

TEST_F(ZQQuatTest, QuarterTurnAboutZRotatesXToY)
{
    // A quaternion holds the sine and cosine of half the angle, and for 90 degrees both are the
    // square root of a half.
    const float h = std::sqrt(0.5f);
    const zqquat q = Q(0, 0, h, h);
    const zqvector v(1, 0, 0, 7);
    zqvector out;
    ZQQuat_Multiply(&q, &v, &out);
    EXPECT_NEAR(out.X, 0.0f, 1e-6f);
    EXPECT_NEAR(out.Y, 1.0f, 1e-6f);
    EXPECT_NEAR(out.Z, 0.0f, 1e-6f);
    EXPECT_NEAR(out.GetW(), 0.0f, 1e-6f); // the product's scalar part, not the input's W

    // The same rotation through its matrix.
    msmatrix m;
    ZQQuat_CreateMatrix(&q, &m);
    zqvector viaMatrix;
    ZQVector_TransformCoord(&viaMatrix, &v, &m);
    EXPECT_NEAR(viaMatrix.Y, 1.0f, 1e-6f);
    EXPECT_EQ(m.m44[0][3], 0.0f);
}

TEST_F(ZQQuatTest, VectorRotationAgreesWithTheMatrix)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-5, 5);
    for (int n = 0; n < 100; ++n)
    {
        const zqquat q = RandomUnit(rng);
        const zqvector v(u(rng), u(rng), u(rng));
        msmatrix m;
        ZQQuat_CreateMatrix(&q, &m);
        zqvector a, b;
        ZQQuat_Multiply(&q, &v, &a);
        ZQVector_TransformCoord(&b, &v, &m);
        EXPECT_NEAR(a.X, b.X, 1e-4f);
        EXPECT_NEAR(a.Y, b.Y, 1e-4f);
        EXPECT_NEAR(a.Z, b.Z, 1e-4f);
    }
}

TEST_F(ZQQuatTest, MatrixRoundTrips)
{
    std::mt19937 rng(5);
    for (int n = 0; n < 500; ++n)
    {
        const zqquat q = RandomUnit(rng);
        msmatrix m;
        ZQQuat_CreateMatrix(&q, &m);
        zqquat back;
        ZQQuat_CreateQuat(&m, &back);
        ExpectSameRotation(back, q, 1e-5f);
    }
    // Half turns have a negative trace and take the other branches.
    const zqquat halfTurns[] = {Q(1, 0, 0, 0), Q(0, 1, 0, 0), Q(0, 0, 1, 0), Q(0.6f, 0.8f, 0, 0)};
    // With W = 0 the trace, 4W² - 1, is -1. The first three axes put the largest diagonal element
    // in each place in turn; (0.6, 0.8, 0) has the diagonal -0.28, 0.28, -1 and needs a second
    // component recovered as well.
    for (const zqquat& q : halfTurns)
    {
        msmatrix m;
        ZQQuat_CreateMatrix(&q, &m);
        zqquat back;
        ZQQuat_CreateQuat(&m, &back);
        ExpectSameRotation(back, q, 1e-6f);
    }
}

TEST_F(ZQQuatTest, InterpolateRunsAlongTheArc)
{
    zqquat a, b, out;
    ZQQuat_Identity(&a);
    zqvector axis(0, 0, 2);
    ZQQuat_Set(&b, &axis, 3.14159265f / 2);
    ZQQuat_Interpolate(&a, &b, 0.0f, &out);
    ExpectSameRotation(out, a, 1e-6f);
    ZQQuat_Interpolate(&a, &b, 1.0f, &out);
    ExpectSameRotation(out, b, 1e-6f);
    ZQQuat_Interpolate(&a, &b, 0.5f, &out);
    zqquat eighth;
    zqvector z(0, 0, 1);
    ZQQuat_Set(&eighth, &z, 3.14159265f / 4);
    ExpectSameRotation(out, eighth, 2e-3f); // the halves come from the fast polynomials
    // The shorter arc: -b is the same rotation as b.
    const zqquat negB = Q(-b.X, -b.Y, -b.Z, -b.W);
    // Without the change to the nearer sign, halfway to -b would be a turn of -135 degrees about Z
    // instead of 45.
    ZQQuat_Interpolate(&a, &negB, 0.5f, &out);
    ExpectSameRotation(out, eighth, 2e-3f);
}

TEST_F(ZQQuatTest, SetNormalisesTheCallersAxis)
{
    zqvector axis(0, 0, 3);
    zqquat q;
    ZQQuat_Set(&q, &axis, 3.14159265f);
    EXPECT_NEAR(axis.Z, 1.0f, 1e-6f);
    EXPECT_NEAR(q.Z, 1.0f, 1e-3f);
    EXPECT_NEAR(q.W, 0.0f, 1e-3f);

    // A very short axis is left as it is.
    zqvector tiny(0, 0.005f, 0);
    ZQQuat_Set(&q, &tiny, 1.0f);
    EXPECT_EQ(tiny.Y, 0.005f);
}

TEST_F(ZQQuatTest, EulerQuaternionTurnsTheOtherWay)
{
    // Its matrix is the rotation of the negated angles: Rz(-Z).Ry(-Y).Rx(-X).
    std::mt19937 rng(9);
    std::uniform_int_distribution<int32_t> angle(-4096, 4096);
    for (int n = 0; n < 200; ++n)
    {
        // Clearing the lowest bit makes each angle even, so half of it is still a whole number; -3
        // becomes -4.
        const int32_t X = angle(rng) & ~1, Y = angle(rng) & ~1, Z = angle(rng) & ~1;
        zqquat q;
        ZQQuat_EulerToQuat(&q, X, Y, Z);
        EXPECT_NEAR(q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W, 1.0f, 1e-5f);
        msmatrix fromQuat, fromAngles;
        ZQQuat_CreateMatrix(&q, &fromQuat);
        ZQMatrix_CreateIR(&fromAngles, -X, -Y, -Z);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(fromQuat.m44[r][c], fromAngles.m44[r][c], 1e-5f) << X << " " << Y << " " << Z;
    }
    zqquat q;
    ZQQuat_EulerToQuat(&q, 0, 0, 0);
    EXPECT_EQ(q.W, 1.0f);
    // -0.0f compares equal to 0.0f, so a zero of either sign passes.
    EXPECT_EQ(q.X, -0.0f);
}
