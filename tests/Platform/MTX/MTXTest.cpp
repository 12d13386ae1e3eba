/*
 * Google Test cases that check the 3 by 4 and 4 by 4 matrix calls, the quaternion calls and the
 * vector calls against values worked out by hand. Results that floats hold exactly are compared
 * with EXPECT_EQ, and those that go through trigonometry or rounding with EXPECT_NEAR. The
 * projection cases share Project, which multiplies a point by the matrix and divides by w, so one
 * table of points can test two matrices built in different ways. The tests share no state and may
 * run in any order.
 */
#include "Platform/MTX/MTX.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(PlatformMTX, ConcatInverseAndAliasing)
{
    Mtx a, b, ab, inv, check;
    C_MTXTrans(a, 1, 2, 3);
    C_MTXScale(b, 2, 4, 8);
    // Row 1 gives 4y + 2: the translation stays 2 because the scale is applied before it.
    C_MTXConcat(a, b, ab); // scale, then translate
    EXPECT_EQ(ab[0][0], 2.0f);
    EXPECT_EQ(ab[2][2], 8.0f);
    EXPECT_EQ(ab[1][3], 2.0f);
    // An assertion, since inv holds nothing worth reading if the inverse fails.
    ASSERT_EQ(C_MTXInverse(ab, inv), 1u);
    EXPECT_EQ(inv[0][0], 0.5f);
    // The inverse takes the translation off first, then the scale: (z - 3) / 8 has the constant
    // -3/8.
    EXPECT_EQ(inv[2][3], -3.0f / 8.0f);
    C_MTXConcat(inv, ab, check);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(check[r][c], r == c ? 1.0f : 0.0f, 1e-6f);
    // Row 0 is 2x + 1, and applied twice it gives 4x + 3. Storing the new 4 over ab[0][0] before
    // the last column is worked out would give 5 instead of 3.
    C_MTXConcat(ab, ab, ab); // the result may be a source
    EXPECT_EQ(ab[0][0], 4.0f);
    EXPECT_EQ(ab[0][3], 1.0f + 2.0f * 1.0f);

    Mtx singular, out;
    C_MTXScale(singular, 0, 1, 1);
    C_MTXIdentity(out);
    // A zero scale has no inverse: the call returns 0 and out keeps the identity it held.
    EXPECT_EQ(C_MTXInverse(singular, out), 0u);
    EXPECT_EQ(out[0][0], 1.0f);
}

TEST(PlatformMTX, QuaternionMatrixNormalisesAndSlerpIsUnit)
{
    // A scaled quaternion gives the same rotation.
    const Quaternion q{0, 0, 2, 2};
    Mtx m;
    // The squared length is 8, so the factor is 2/8 and m[1][0] is 0.25 * 2 * 2 = 1: a quarter
    // turn about z.
    C_MTXQuat(m, &q);
    EXPECT_NEAR(m[0][1], -1.0f, 1e-6f);
    EXPECT_NEAR(m[1][0], 1.0f, 1e-6f);
    EXPECT_NEAR(m[2][2], 1.0f, 1e-6f);

    const Quaternion p{0, 0, 0, 1}, r{1, 0, 0, 0};
    // Steps of 0.125 are exact in binary, so t reaches 1.0 itself and both ends are tested.
    for (float t = 0.0f; t <= 1.0f; t += 0.125f)
    {
        Quaternion s;
        C_QUATSlerp(&p, &r, &s, t);
        EXPECT_NEAR(s.x * s.x + s.y * s.y + s.z * s.z + s.w * s.w, 1.0f, 1e-5f);
        // The two quaternions are at right angles, so the weight of r is sin(t * pi/2), for
        // example 0.7071 at t = 0.5.
        EXPECT_NEAR(s.x, std::sin(t * 3.14159265f / 2), 1e-5f);
    }
}

namespace
{
// Where a projection puts an eye-space point: normalised x, y and depth 0 (near) to 1 (far).
void Project(const Mtx44 p, float x, float y, float z, float out[3])
{
    float clip[4];
    for (int r = 0; r < 4; ++r)
        clip[r] = p[r][0] * x + p[r][1] * y + p[r][2] * z + p[r][3];
    out[0] = clip[0] / clip[3];
    out[1] = clip[1] / clip[3];
    // The matrices give z/w from -1 at the near plane to 0 at the far one; adding 1 makes that 0
    // to 1.
    out[2] = clip[2] / clip[3] + 1.0f;
}
} // namespace

TEST(PlatformMTX, ProjectionsMapTheVolumeToClipSpace)
{
    struct Case
    {
        const char* name;
        float eye[3];
        float expected[3];
    };
    Mtx44 ortho, persp, frustum;
    C_MTXOrtho(ortho, 0, 480, 0, 640, 0, 1); // the 2D set-up: y down, depth 0 to 1
    C_MTXPerspective(persp, 90.0f, 2.0f, 1.0f, 101.0f);
    // The same volume as persp: 90 degrees and aspect 2 give half-height 1 and half-width 2 at
    // depth 1, so both must pass the same cases.
    C_MTXFrustum(frustum, 1, -1, -2, 2, 1, 101);
    const Case orthoCases[] = {{"top-left", {0, 0, 0}, {-1, 1, 0}},
                               {"bottom-right far", {640, 480, -1}, {1, -1, 1}},
                               {"centre halfway", {320, 240, -0.5f}, {0, 0, 0.5f}}};
    // At depth 10 the edges lie at x = 20 and y = 10. The depth there is 101/100 * (1 - 1/10) =
    // 0.909, far from linear.
    const Case perspCases[] = {{"near centre", {0, 0, -1}, {0, 0, 0}},
                               {"far centre", {0, 0, -101}, {0, 0, 1}},
                               {"edge at 45 degrees", {20, 10, -10}, {1, 1, 0.9f * 101.0f / 100.0f}}};
    for (const Case& c : orthoCases)
    {
        float out[3];
        Project(ortho, c.eye[0], c.eye[1], c.eye[2], out);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-5f) << "ortho " << c.name << " component " << i;
    }
    for (const Mtx44* p : {&persp, &frustum})
        for (const Case& c : perspCases)
        {
            float out[3];
            Project(*p, c.eye[0], c.eye[1], c.eye[2], out);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(out[i], c.expected[i], 1e-5f) << c.name << " component " << i;
        }
    Mtx44 scaled;
    // Each of the first three rows is multiplied by its own factor; the row that yields w stays as
    // it was.
    C_MTX44ScaleApply(persp, scaled, 2, 3, 4);
    EXPECT_EQ(scaled[0][0], persp[0][0] * 2);
    EXPECT_EQ(scaled[2][3], persp[2][3] * 4);
    EXPECT_EQ(scaled[3][2], persp[3][2]);
}

TEST(PlatformMTX, LightProjectionsMapToTextureSpace)
{
    // A point on the volume's edge lands on texture coordinate 0 or 1 once scaled by 0.5 and moved by 0.5.
    Mtx lf, lp, lo;
    // The negative t scale flips the image: the top edge, y = 1, goes to -0.5 + 0.5 = 0.
    C_MTXLightFrustum(lf, 1, -1, -1, 1, 1, 0.5f, -0.5f, 0.5f, 0.5f);
    C_MTXLightPerspective(lp, 90.0f, 1.0f, 0.5f, -0.5f, 0.5f, 0.5f);
    C_MTXLightOrtho(lo, 1, -1, -1, 1, 0.5f, -0.5f, 0.5f, 0.5f);
    const Vec corner{-3, 3, -3}; // left top at depth 3 (45 degrees)
    for (const Mtx* m : {&lf, &lp})
    {
        Vec t;
        C_MTXMultVec(*m, &corner, &t);
        // The third row yields the depth, so texture coordinates need this division.
        EXPECT_NEAR(t.x / t.z, 0.0f, 1e-6f);
        EXPECT_NEAR(t.y / t.z, 0.0f, 1e-6f);
    }
    const Vec right{1, -1, -7};
    Vec t;
    // No division here: t.z comes out as 1 although the point's z is -7.
    C_MTXMultVec(lo, &right, &t);
    EXPECT_NEAR(t.x, 1.0f, 1e-6f);
    EXPECT_NEAR(t.y, 1.0f, 1e-6f);
    EXPECT_NEAR(t.z, 1.0f, 1e-6f);
}

TEST(PlatformMTX, RotationsTransposesAndVectors)
{
    Mtx r, rt, inv, n;
    const Vec z{0, 0, 5};
    // The axis has length 5, so the call has to normalise it for the result to be a pure rotation.
    C_MTXRotAxisRad(r, &z, 3.14159265f / 2);
    const Vec x{1, 0, 0};
    Vec y;
    C_MTXMultVecSR(r, &x, &y);
    EXPECT_NEAR(y.x, 0.0f, 1e-6f);
    EXPECT_NEAR(y.y, 1.0f, 1e-6f);
    C_MTXTranspose(r, rt);
    ASSERT_EQ(C_MTXInverse(r, inv), 1u);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(rt[i][j], inv[i][j], 1e-6f) << "a rotation's transpose is its inverse";
    // The inverse transpose of a non-uniform scale keeps normals perpendicular to the scaled surface.
    Mtx s;
    C_MTXScale(s, 2, 1, 1);
    ASSERT_EQ(C_MTXInvXpose(s, n), 1u);
    EXPECT_EQ(n[0][0], 0.5f);
    Mtx singular;
    C_MTXScale(singular, 0, 1, 1);
    EXPECT_EQ(C_MTXInvXpose(singular, n), 0u);

    Mtx t;
    C_MTXTrans(t, 1, 2, 3);
    Vec pts[2] = {{0, 0, 0}, {1, 1, 1}};
    // Source and destination are the same array, so from here on pts[0] is (1, 2, 3).
    PSMTXMultVecArray(t, pts, pts, 2);
    EXPECT_EQ(pts[1].z, 4.0f);
    Vec sr;
    C_MTXMultVecSR(t, &pts[0], &sr);
    EXPECT_EQ(sr.x, 1.0f) << "rotation and scale only: no translation";

    const Vec a{3, 0, 0}, b{0, 4, 0};
    Vec c, h, u;
    C_VECCrossProduct(&a, &b, &c);
    EXPECT_EQ(c.z, 12.0f);
    EXPECT_EQ(C_VECDotProduct(&a, &b), 0.0f);
    EXPECT_EQ(C_VECSquareMag(&a), 9.0f);
    C_VECNormalize(&b, &u);
    EXPECT_EQ(u.y, 1.0f);
    // Both inputs are reversed and brought to unit length before they are added, so lengths 3 and
    // 4 carry no weight: (-1, -1) normalised.
    C_VECHalfAngle(&a, &b, &h);
    EXPECT_NEAR(h.x, -0.70710678f, 1e-6f);
    EXPECT_NEAR(h.y, -0.70710678f, 1e-6f);
    const Vec minusA{-3, 0, 0};
    // Opposite inputs cancel out, and the zero sum is returned as it is, not divided by its
    // length.
    C_VECHalfAngle(&a, &minusA, &h);
    EXPECT_EQ(C_VECSquareMag(&h), 0.0f);
}
