/*
 * Checks the matrix builders, products, inverse and format conversion against hand-worked points
 * and an independently computed rotation. Matrices act on column vectors, with translation in
 * column 3. Row 3 is the recurring concern: rotation builders write it, while the translation,
 * scale, copy, invert and multiply calls are expected to leave it alone. Tests therefore prefill
 * results with a sentinel, or compare just the first three rows.
 */
#include "ZQMatrix/ZQMatrix.h"

#include "ZQTrig/ZQTrig.h"
#include "ZQVector/ZQVector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace
{
class ZQMatrixTest : public ::testing::Test
{
  protected:
    // gtest runs this before each test body, so the trig module is ready before an angle is turned
    // into a matrix.
    void SetUp() override { ZQTrig_Initialise(); }
};

// Exactly representable as a float, so an untouched element can be checked with EXPECT_EQ.
constexpr float SENTINEL = 12345.0f;

msmatrix Filled(float value)
{
    msmatrix m;
    for (auto& row : m.m44)
        for (float& f : row)
            f = value;
    return m;
}

zqvector Apply(const msmatrix& m, const zqvector& v)
{
    zqvector out(0, 0, 0);
    ZQVector_TransformCoord(&out, &v, &m);
    return out;
}

// Elementary rotations built from the angle directly, composed by plain 3x3 products: an independent form of
// Rz.Ry.Rx to hold the closed formula against.
void Rot3(int axis, float a, float out[3][3])
{
    const float s = std::sin(a), c = std::cos(a);
    // The other two axes in cyclic order give the sign of a right-handed turn: axis 1 yields i =
    // 2, j = 0, so +s lands in out[0][2] and Z turns towards X.
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    // The size is spelled out because out is a pointer here, and sizeof(out) would not cover the
    // nine floats.
    std::memset(out, 0, sizeof(float) * 9);
    out[axis][axis] = 1;
    out[i][i] = c;
    out[i][j] = -s;
    out[j][i] = s;
    out[j][j] = c;
}

void Mul3(const float a[3][3], const float b[3][3], float out[3][3])
{
    // The result is written while the operands are still being read, so out must not be a or b.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
}

// Three rows by default, because row 3 of a product or inverse is not written and may hold
// anything.
void ExpectRowsNear(const msmatrix& a, const msmatrix& b, float tolerance, int rows = 3)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(a.m44[r][c], b.m44[r][c], tolerance) << r << "," << c;
}
} // namespace

TEST_F(ZQMatrixTest, UnityIsTheFullIdentity)
{
    const msmatrix* u = ZQMatrix_GetUnity();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(u->m44[r][c], r == c ? 1.0f : 0.0f);
    // A second call must return the same address, not a fresh copy.
    EXPECT_EQ(ZQMatrix_GetUnity(), u);
}

TEST_F(ZQMatrixTest, QuarterTurnsMapTheAxes)
{
    msmatrix m;
    // A full turn is 4096 units, so 1024 is 90 degrees.
    ZQMatrix_CreateIR(&m, 1024, 0, 0);
    zqvector v = Apply(m, zqvector(0, 1, 0));
    EXPECT_NEAR(v.X, 0.0f, 1e-6f);
    EXPECT_NEAR(v.Y, 0.0f, 1e-6f);
    EXPECT_NEAR(v.Z, 1.0f, 1e-6f);

    ZQMatrix_CreateIR(&m, 0, 0, 1024);
    v = Apply(m, zqvector(1, 0, 0));
    EXPECT_NEAR(v.X, 0.0f, 1e-6f);
    EXPECT_NEAR(v.Y, 1.0f, 1e-6f);
    EXPECT_NEAR(v.Z, 0.0f, 1e-6f);

    ZQMatrix_CreateIR(&m, 0, 1024, 0);
    v = Apply(m, zqvector(0, 0, 1));
    EXPECT_NEAR(v.X, 1.0f, 1e-6f);
    EXPECT_NEAR(v.Z, 0.0f, 1e-6f);
}

TEST_F(ZQMatrixTest, RotationFormulaIsRzRyRx)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int32_t> angle(-8192, 8192);
    for (int n = 0; n < 200; ++n)
    {
        const int32_t X = angle(rng), Y = angle(rng), Z = angle(rng);
        // The sentinel shows that the rotation builder writes all sixteen elements, row 3 and
        // column 3 included.
        msmatrix m = Filled(SENTINEL);
        ZQMatrix_CreateIR(&m, X, Y, Z);
        const float k = 2.0f * 3.14159265f / 4096.0f;
        float rx[3][3], ry[3][3], rz[3][3], zy[3][3], r[3][3];
        // Masking wraps the angle into one turn, negatives too: -1024 & 0xFFF is 3072, or 270
        // degrees, the same rotation as -90.
        Rot3(0, k * (X & 0xFFF), rx);
        Rot3(1, k * (Y & 0xFFF), ry);
        Rot3(2, k * (Z & 0xFFF), rz);
        Mul3(rz, ry, zy);
        Mul3(zy, rx, r);
        for (int i = 0; i < 3; ++i)
        {
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(m.m44[i][j], r[i][j], 2e-5f);
            EXPECT_EQ(m.m44[i][3], 0.0f);
            EXPECT_EQ(m.m44[3][i], 0.0f);
        }
        EXPECT_EQ(m.m44[3][3], 1.0f);
    }
}

TEST_F(ZQMatrixTest, RotationTranslationAndScaleBuilders)
{
    msmatrix r, rt, rst;
    ZQMatrix_CreateIR(&r, 300, -700, 2000);
    ZQMatrix_CreateIRT(&rt, 300, -700, 2000, 1, 2, 3);
    ZQMatrix_CreateIRST(&rst, 300, -700, 2000, 2, 3, 4, 5, 6, 7);
    const float scale[3] = {2, 3, 4};
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            EXPECT_EQ(rt.m44[i][j], r.m44[i][j]);
            // Scale multiplies whole rows, so it acts after the rotation; the translation 5, 6, 7
            // stays unscaled.
            EXPECT_EQ(rst.m44[i][j], r.m44[i][j] * scale[i]);
        }
        EXPECT_EQ(rt.m44[i][3], float(i + 1));
        EXPECT_EQ(rst.m44[i][3], float(i + 5));
    }
    EXPECT_EQ(rst.m44[3][3], 1.0f);
    EXPECT_EQ(rst.m44[3][0], 0.0f);
}

TEST_F(ZQMatrixTest, PlatformCallsNeverTouchRowThree)
{
    msmatrix m = Filled(SENTINEL);
    ZQMatrix_CreateIT(&m, 1, 2, 3);
    // An exact 4 (1 + 3) with sentinels in row 3 also shows that the transform does not divide by
    // a w taken from that row.
    EXPECT_EQ(Apply(m, zqvector(1, 1, 1)).Z, 4.0f);
    ZQMatrix_CreateIS(&m, 2, 3, 4);
    // Reusing m proves the old translation is cleared: a leftover 2 in Y would give 5 instead of
    // 3.
    EXPECT_EQ(Apply(m, zqvector(1, 1, 1)).Y, 3.0f);
    msmatrix copy = Filled(SENTINEL);
    ZQMatrix_Copy(&copy, &m);
    msmatrix inv = Filled(SENTINEL);
    ZQMatrix_Invert(&inv, &m);
    msmatrix prod = Filled(SENTINEL);
    ZQMatrix_Multiply(&prod, &m, &inv);
    for (const msmatrix* p : {&m, &copy, &inv, &prod})
        for (float f : p->m44[3])
            EXPECT_EQ(f, SENTINEL);
    EXPECT_EQ(copy.m44[2][2], 4.0f);
}

TEST_F(ZQMatrixTest, MultiplyOrders)
{
    msmatrix t, r, out;
    ZQMatrix_CreateIT(&t, 5, 0, 0);
    ZQMatrix_CreateIR(&r, 0, 0, 1024);
    // Logical order: T first, then R: (1, 0, 0) -> (6, 0, 0) -> (0, 6, 0).
    ZQMatrix_MultiplyLogicalOrder(&out, &t, &r);
    zqvector v = Apply(out, zqvector(1, 0, 0));
    EXPECT_NEAR(v.X, 0.0f, 1e-5f);
    EXPECT_NEAR(v.Y, 6.0f, 1e-5f);
    // Multiply(T, R): R first, then T: (1, 0, 0) -> (0, 1, 0) -> (5, 1, 0).
    ZQMatrix_Multiply(&out, &t, &r);
    v = Apply(out, zqvector(1, 0, 0));
    EXPECT_NEAR(v.X, 5.0f, 1e-5f);
    EXPECT_NEAR(v.Y, 1.0f, 1e-5f);
    // The result may be an operand.
    ZQMatrix_Multiply(&t, &t, &r);
    // Twelve floats are rows 0 to 2; row 3 was never set in either matrix, so it stays out of the
    // comparison.
    EXPECT_EQ(std::memcmp(t.m44, out.m44, sizeof(float) * 12), 0);
}

TEST_F(ZQMatrixTest, InverseUndoesRandomAffineMatrices)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> angle(0, 4095);
    std::uniform_real_distribution<float> value(0.5f, 3.0f);
    for (int n = 0; n < 100; ++n)
    {
        msmatrix m, inv, prod;
        // Scales of at least 0.5 keep the determinant at 0.125 or more, well away from singular.
        // The order in which the arguments draw from rng is unspecified, so the cases may differ
        // between compilers.
        ZQMatrix_CreateIRST(&m, angle(rng), angle(rng), angle(rng), value(rng), value(rng), value(rng), value(rng),
                            -value(rng), value(rng));
        ZQMatrix_Invert(&inv, &m);
        ZQMatrix_Multiply(&prod, &inv, &m);
        ExpectRowsNear(prod, *ZQMatrix_GetUnity(), 1e-5f);
        ZQMatrix_Invert(&m, &m); // in place
        // Zero tolerance demands that the in-place inverse equals the separate one exactly.
        ExpectRowsNear(m, inv, 0.0f);
    }
    // A singular matrix leaves the result alone.
    msmatrix singular, out = Filled(SENTINEL);
    // The zero Y scale makes the determinant 0.
    ZQMatrix_CreateIS(&singular, 1, 0, 1);
    ZQMatrix_Invert(&out, &singular);
    EXPECT_EQ(out.m44[0][0], SENTINEL);
}

TEST_F(ZQMatrixTest, ZQToMSTransposes)
{
    zqmatrix z;
    // Walks the sixteen floats from M00 on, which relies on the members being contiguous. Each
    // gets a different value, so a misplaced element shows up.
    float* f = &z.M00;
    for (int i = 0; i < 16; ++i)
        f[i] = float(i);
    msmatrix m;
    ZQMatrix_ZQToMS(&m, &z);
    EXPECT_EQ(m.m44[0][1], z.M10);
    EXPECT_EQ(m.m44[1][0], z.M01);
    EXPECT_EQ(m.m44[3][2], z.M23);
    EXPECT_EQ(m.gc.X, z.M30); // the translation row becomes column 3
    EXPECT_EQ(m.gc.Z, z.M32);
    EXPECT_EQ(m.gc.m10, m.m44[0][1]); // gcmatrix names: mab is row b, column a
    // In place over the same 64 bytes.
    msmatrix same;
    std::memcpy(&same, &z, sizeof z);
    // Source and destination coincide, so the conversion must read both elements of a mirrored
    // pair before writing either.
    ZQMatrix_ZQToMS(&same, reinterpret_cast<const zqmatrix*>(&same));
    EXPECT_EQ(std::memcmp(&same, &m, sizeof m), 0);
}
