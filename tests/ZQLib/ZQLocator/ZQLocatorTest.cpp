/*
 * Checks the matrix builders and the locator that uses them to turn position, rotation and scale
 * into a matrix. The builders come in tables indexed by a mask of the angles that are zero, and
 * each is compared with the general formula. The locator keeps state bits that say which parts are
 * present and which are up to date: setters clear the matrix bit, and GetMatrix rebuilds when it
 * is needed. CalculateWorld then combines that matrix with a parent's. When the needed parts are
 * unknown, or the output pointer is unusable, the call reports an assertion and returns null.
 */
#include "ZQLocator/ZQLocator.h"

#include "ZQDebug/ZQDebug.h"
#include "ZQTrig/ZQTrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace
{
class ZQLocatorTest : public ::testing::Test
{
  protected:
    void SetUp() override { ZQTrig_Initialise(); }
};

// Lies far outside what the builders produce from the inputs used here, so an element that still
// holds it was not written.
constexpr float SENTINEL = -777.0f;

tMatrixOpt Sentinel()
{
    tMatrixOpt m;
    for (auto& row : m.m_Matrix.m44)
        for (float& f : row)
            f = SENTINEL;
    return m;
}

// The comparison is exact, so a specialised builder has to give the same floats as the general one
// and not just close ones. A zero of either sign passes, since 0 and -0 compare equal.
void ExpectSame3x3(const msmatrix& a, const msmatrix& b)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(a.m44[r][c], b.m44[r][c]) << r << "," << c;
}

void ExpectColumn3(const msmatrix& m, float x, float y, float z)
{
    EXPECT_EQ(m.m44[0][3], x);
    EXPECT_EQ(m.m44[1][3], y);
    EXPECT_EQ(m.m44[2][3], z);
}

// The builders fill rows 0 to 2 at most. Whoever calls them on a fresh matrix has to supply row 3.
void ExpectRow3Untouched(const msmatrix& m)
{
    for (float f : m.m44[3])
        EXPECT_EQ(f, SENTINEL);
}
} // namespace

// Every member of every family against the full formula, with the mask's angles zero and the others random.
TEST_F(ZQLocatorTest, BuildersMatchTheFullFormula)
{
    // The fixed seed repeats the same numbers on each run with a given library, so a failure can
    // be reproduced.
    std::mt19937 rng(21);
    // Zero is left out of the range so that an angle is zero just when its mask bit says so.
    std::uniform_int_distribution<int32_t> angle(1, 4095);
    std::uniform_real_distribution<float> value(-4.0f, 4.0f);
    for (uint32_t mask = 0; mask < 8; ++mask)
    {
        for (int n = 0; n < 50; ++n)
        {
            // Bit 4 stands for X, bit 2 for Y and bit 1 for Z. Mask 5, for example, zeroes X and Z
            // and leaves a rotation about Y alone.
            const int32_t X = (mask & 4) ? 0 : angle(rng);
            const int32_t Y = (mask & 2) ? 0 : angle(rng);
            const int32_t Z = (mask & 1) ? 0 : angle(rng);
            const float sx = value(rng), sy = value(rng), sz = value(rng);
            const float tx = value(rng), ty = value(rng), tz = value(rng);

            msmatrix full, fullT, fullST;
            ZQMatrix_CreateIR(&full, X, Y, Z);
            ZQMatrix_CreateIRT(&fullT, X, Y, Z, tx, ty, tz);
            ZQMatrix_CreateIRST(&fullST, X, Y, Z, sx, sy, sz, tx, ty, tz);
            // The translation has no effect on the upper 3x3, so the scaled reference without
            // translation can be taken from the full one.
            msmatrix fullS = fullST;
            fullS.m44[0][3] = fullS.m44[1][3] = fullS.m44[2][3] = SENTINEL;

            tMatrixOpt m = Sentinel();
            CreateIR[mask](&m, X, Y, Z);
            ExpectSame3x3(m.m_Matrix, full);
            // A builder without translation must leave column 3 as it found it; the locator has to
            // deal with any old position there.
            ExpectColumn3(m.m_Matrix, SENTINEL, SENTINEL, SENTINEL);
            ExpectRow3Untouched(m.m_Matrix);

            m = Sentinel();
            CreateIRS[mask](&m, X, Y, Z, sx, sy, sz);
            ExpectSame3x3(m.m_Matrix, fullS);
            ExpectColumn3(m.m_Matrix, SENTINEL, SENTINEL, SENTINEL);
            ExpectRow3Untouched(m.m_Matrix);

            m = Sentinel();
            CreateIRT[mask](&m, X, Y, Z, tx, ty, tz);
            ExpectSame3x3(m.m_Matrix, fullT);
            ExpectColumn3(m.m_Matrix, tx, ty, tz);
            ExpectRow3Untouched(m.m_Matrix);

            m = Sentinel();
            CreateIRST[mask](&m, X, Y, Z, sx, sy, sz, tx, ty, tz);
            ExpectSame3x3(m.m_Matrix, fullST);
            ExpectColumn3(m.m_Matrix, tx, ty, tz);
            ExpectRow3Untouched(m.m_Matrix);
        }
    }
}

TEST_F(ZQLocatorTest, ScaleAndTranslationBuilders)
{
    tMatrixOpt m = Sentinel();
    CreateIS(&m, 2, 3, 4);
    EXPECT_EQ(m.GetM00(), 2.0f);
    EXPECT_EQ(m.GetM11(), 3.0f);
    EXPECT_EQ(m.GetM22(), 4.0f);
    EXPECT_EQ(m.GetM01(), 0.0f);
    ExpectColumn3(m.m_Matrix, SENTINEL, SENTINEL, SENTINEL);

    m = Sentinel();
    CreateIT(&m, 5, 6, 7);
    ExpectSame3x3(m.m_Matrix, *ZQMatrix_GetUnity());
    ExpectColumn3(m.m_Matrix, 5, 6, 7);

    m = Sentinel();
    CreateIST(&m, 2, 3, 4, 5, 6, 7);
    EXPECT_EQ(m.GetM22(), 4.0f);
    EXPECT_EQ(m.GetM12(), 0.0f);
    ExpectColumn3(m.m_Matrix, 5, 6, 7);
    ExpectRow3Untouched(m.m_Matrix);
}

TEST_F(ZQLocatorTest, TransposedAccessorNames)
{
    tMatrixOpt m;
    // The accessor names give the column first: M12 is m44[2][1], and M31 is m44[1][3], the Y of
    // the translation.
    m.SetM12(5.0f);
    EXPECT_EQ(m.m_Matrix.m44[2][1], 5.0f);
    EXPECT_EQ(m.GetM12(), 5.0f);
    m.SetM31(9.0f);
    EXPECT_EQ(m.m_Matrix.gc.Y, 9.0f);
}

TEST_F(ZQLocatorTest, NewLocatorIsTheIdentity)
{
    tZQLocator loc;
    // The matrix of a new locator is valid from the start, so the GetMatrix call below has nothing
    // to build and the state reads the same afterwards. A rotate mask of 7 means that all three
    // angles are zero.
    EXPECT_EQ(loc.GetState(), 0x0FF0u);
    EXPECT_EQ(loc.m_RotateMask, 7u);
    tMatrixOpt* m = loc.GetMatrix();
    ASSERT_NE(m, nullptr);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m->m_Matrix.m44[r][c], r == c ? 1.0f : 0.0f);
    EXPECT_EQ(loc.GetState(), 0x0FF0u);
}

TEST_F(ZQLocatorTest, SettersInvalidateAndTheRightBuilderRuns)
{
    tZQLocator loc;
    loc.SetEulerAngles(0, 1024, 0);
    // With only Y set, the bits for X (4) and Z (1) remain, which picks the Y-only builder.
    EXPECT_EQ(loc.m_RotateMask, 5u);
    EXPECT_EQ(loc.GetState() & 0x1910u, 0u);
    EXPECT_TRUE(loc.GetState() & tZQLocator::STATE_EULERVALID);
    EXPECT_FALSE(loc.GetState() & tZQLocator::STATE_MATRIXVALID);
    const msmatrix& m = loc.GetMatrix()->m_Matrix;
    msmatrix full;
    ZQMatrix_CreateIR(&full, 0, 1024, 0);
    ExpectSame3x3(m, full);
    ExpectColumn3(m, 0, 0, 0);
    EXPECT_TRUE(loc.GetState() & tZQLocator::STATE_MATRIXVALID);

    loc.SetNoEulerAngles();
    loc.SetPosition(1, 2, 3);
    EXPECT_EQ(loc.GetState() & (tZQLocator::STATE_NOPOSITION | tZQLocator::STATE_MATRIXVALID), 0u);
    ExpectSame3x3(loc.GetMatrix()->m_Matrix, *ZQMatrix_GetUnity());
    ExpectColumn3(loc.GetMatrix()->m_Matrix, 1, 2, 3);

    msmatrix world;
    loc.CalculateWorld(&world, ZQMatrix_GetUnity());
    ExpectColumn3(world, 1, 2, 3);
    ExpectSame3x3(world, *ZQMatrix_GetUnity());
    EXPECT_TRUE(loc.GetState() & tZQLocator::STATE_WORLDCALCULATED);
    // A change to any one part makes the world matrix out of date, so its flag has to go as well.
    loc.SetScale(2, 2, 2);
    EXPECT_FALSE(loc.GetState() & tZQLocator::STATE_WORLDCALCULATED);
}

TEST_F(ZQLocatorTest, ScaleDoublesEveryRotationElement)
{
    tZQLocator loc;
    loc.SetEulerAngles(1024, 1024, 1024);
    // Copied by value, because the next GetMatrix rebuilds the locator's own matrix in place and a
    // reference would then show the scaled one.
    msmatrix rotation = loc.GetMatrix()->m_Matrix;
    loc.SetScale(2, 2, 2);
    const msmatrix& scaled = loc.GetMatrix()->m_Matrix;
    // Doubling a float is exact here, so the elements can be compared without a tolerance.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(scaled.m44[r][c], 2.0f * rotation.m44[r][c]);
    EXPECT_EQ(scaled.m44[3][3], 1.0f);
}

TEST_F(ZQLocatorTest, NoPositionClearsAStaleTranslation)
{
    // The four cases lead to different builders, with and without rotation and scale. Those
    // without translation do not touch column 3, so unless the locator clears it, the old 5, 6, 7
    // would remain after SetNoPosition.
    struct
    {
        bool rotate, scale;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const auto& t : cases)
    {
        tZQLocator loc;
        if (t.rotate)
            loc.SetEulerAngles(100, 0, 300);
        if (t.scale)
            loc.SetScale(2, 3, 4);
        loc.SetPosition(5, 6, 7);
        ExpectColumn3(loc.GetMatrix()->m_Matrix, 5, 6, 7);
        loc.SetNoPosition();
        EXPECT_FALSE(loc.GetState() & tZQLocator::STATE_MATRIXVALID);
        ExpectColumn3(loc.GetMatrix()->m_Matrix, 0, 0, 0);
    }
}

TEST_F(ZQLocatorTest, NoPartCallsOnAnAbsentPartKeepTheMatrix)
{
    tZQLocator loc;
    loc.GetMatrix();
    // There is no position or scale to remove yet, so nothing changes and the matrix stays valid.
    // Once a scale has been set, the same SetNoScale call does invalidate it.
    loc.SetNoPosition();
    loc.SetNoScale();
    EXPECT_TRUE(loc.GetState() & tZQLocator::STATE_MATRIXVALID);
    loc.SetScale(2, 2, 2);
    loc.GetMatrix();
    loc.SetNoScale();
    EXPECT_FALSE(loc.GetState() & tZQLocator::STATE_MATRIXVALID);
    EXPECT_EQ(loc.GetMatrix()->GetM00(), 1.0f);
}

TEST_F(ZQLocatorTest, MatrixAsTheSourceOfTruth)
{
    msmatrix m;
    ZQMatrix_CreateIRT(&m, 100, 200, 300, 4, 5, 6);
    tZQLocator loc;
    // Flags of 0 claim nothing about the parts, so position, rotation and scale become unknown and
    // the matrix is the one source. GetPosition can still answer by reading column 3, and marks
    // the position valid.
    loc.SetMatrix(&m, 0);
    EXPECT_EQ(loc.GetState() & 0x0EE0u, 0u);
    // Twelve floats are the first three rows; row 3 is not compared.
    EXPECT_EQ(std::memcmp(loc.GetMatrix()->m_Matrix.m44, m.m44, sizeof(float) * 12), 0);
    zqvector* p = loc.GetPosition();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->X, 4.0f);
    EXPECT_EQ(p->Z, 6.0f);
    EXPECT_TRUE(loc.GetState() & tZQLocator::STATE_POSITIONVALID);
    EXPECT_FALSE(loc.GetState() & tZQLocator::STATE_NOPOSITION);

    tZQLocator flagged;
    flagged.SetScale(3, 3, 3);
    // The flags state that the matrix has no scale and no rotation, so those parts are known
    // without being worked out: the old scale of 3 goes back to 1. Position is not flagged and so
    // stays unknown.
    flagged.SetMatrix(&m, tZQLocator::STATE_NOSCALE | tZQLocator::STATE_NOROTATION);
    EXPECT_EQ(flagged.m_Scale.X, 1.0f);
    EXPECT_TRUE(flagged.GetState() & tZQLocator::STATE_SCALEVALID);
    EXPECT_TRUE(flagged.GetState() & tZQLocator::STATE_EULERVALID);
    EXPECT_FALSE(flagged.GetState() & tZQLocator::STATE_POSITIONVALID);
}

TEST_F(ZQLocatorTest, QuaternionPlacement)
{
    tZQLocator loc;
    loc.SetMatrix(ZQMatrix_GetUnity(), 0); // parts unknown
    loc.SetPosition(1, 2, 3);
    loc.SetScale(2, 2, 2);
    // A turn by an angle has the sine and cosine of its half in Z and W. For a quarter turn the
    // half is 45 degrees, and both are the square root of 0.5.
    const float h = std::sqrt(0.5f);
    loc.m_Quaternion.X = 0;
    loc.m_Quaternion.Y = 0;
    loc.m_Quaternion.Z = h;
    loc.m_Quaternion.W = h;
    // The quaternion is written directly to the fields, so its valid bit has to be set by hand.
    // Without it, GetMatrix would have no known rotation to build from.
    loc.m_State |= tZQLocator::STATE_QUATERNIONVALID;
    const tMatrixOpt* m = loc.GetMatrix();
    ASSERT_NE(m, nullptr);
    // A quarter turn about Z, scaled by 2: axis X goes to 2Y (M01) and axis Y to -2X (M10).
    EXPECT_NEAR(m->GetM01(), 2.0f, 1e-5f);
    EXPECT_NEAR(m->GetM10(), -2.0f, 1e-5f);
    ExpectColumn3(m->m_Matrix, 1, 2, 3);
}

TEST_F(ZQLocatorTest, FailuresAreReportedAndAnsweredWithNull)
{
    tZQLocator loc;
    loc.SetMatrix(ZQMatrix_GetUnity(), 0);
    loc.SetPosition(1, 1, 1);
    long before = g_TotalAssertFails;
    EXPECT_EQ(loc.GetMatrix(), nullptr); // no valid rotation or scale, and no quaternion
    EXPECT_EQ(g_TotalAssertFails, before + 1);

    tZQLocator unknown;
    unknown.SetMatrix(ZQMatrix_GetUnity(), 0);
    unknown.SetScale(1, 1, 1); // invalidates the matrix; the position is still unknown
    before = g_TotalAssertFails;
    EXPECT_EQ(unknown.GetPosition(), nullptr);
    EXPECT_EQ(g_TotalAssertFails, before + 1);

    tZQLocator ok;
    // None of these can be written to, so CalculateWorld has to reject them by their value before
    // it touches the memory.
    for (msmatrix* bad : {static_cast<msmatrix*>(nullptr), reinterpret_cast<msmatrix*>(uintptr_t{0xFFFFFFFF}),
                          reinterpret_cast<msmatrix*>(uintptr_t{0xA110CCED})})
    {
        before = g_TotalAssertFails;
        EXPECT_EQ(ok.CalculateWorld(bad, ZQMatrix_GetUnity()), nullptr);
        EXPECT_EQ(g_TotalAssertFails, before + 1);
    }
}

TEST_F(ZQLocatorTest, WorldIsParentTimesLocal)
{
    // The point (1, 0, 0) turns a quarter about Z to (0, 1, 0), moves by the local position to (1,
    // 1, 0), and is then lifted by the parent to (1, 1, 10).
    tZQLocator loc;
    loc.SetEulerAngles(0, 0, 1024);
    loc.SetPosition(1, 0, 0);
    msmatrix parent, world;
    ZQMatrix_CreateIT(&parent, 0, 0, 10);
    loc.CalculateWorld(&world, &parent);
    const zqvector v(1, 0, 0);
    zqvector out;
    ZQVector_TransformCoord(&out, &v, &world);
    EXPECT_NEAR(out.X, 1.0f, 1e-6f);
    EXPECT_NEAR(out.Y, 1.0f, 1e-6f);
    EXPECT_NEAR(out.Z, 10.0f, 1e-6f);
}
