/*
 * Checks the integer-angle sine, cosine and arctangent tables and the float polynomials against
 * the runtime's functions. The fixture initialises the shared global gZQTrig before each test,
 * because the table look-ups read it. Angles for the table functions are counted in 4096 steps a
 * turn, so 1024 is a right angle, while the polynomial functions take radians. The later tests
 * move from the fast polynomials, fed angles within one turn, to the Precise functions and the
 * ZQMath ones, which reduce any angle first.
 */
#include "ZQTrig/ZQTrig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
class ZQTrigTest : public ::testing::Test
{
  protected:
    // Runs before each test in the process, so repeated initialisation has to be harmless.
    void SetUp() override { ZQTrig_Initialise(); }
};

constexpr double PI = 3.14159265358979323846;
} // namespace

TEST_F(ZQTrigTest, TablesHoldExactZerosAndUnitsAtTheRightAngles)
{
    const float* sinT = gZQTrig.pSinTable;
    const float* cosT = gZQTrig.pCosTable;
    EXPECT_EQ(sinT[0], 0.0f);
    EXPECT_EQ(sinT[2048], 0.0f);
    EXPECT_EQ(sinT[4096], 0.0f);
    EXPECT_EQ(sinT[1024], 1.0f);
    EXPECT_EQ(cosT[0], 1.0f);
    EXPECT_EQ(cosT[2048], -1.0f);
    EXPECT_EQ(cosT, sinT + 1024);
    // The arctangent table is indexed by a ratio scaled to 2048: entry 2048 is a ratio of 1, which
    // is 45 degrees or 512 steps.
    EXPECT_EQ(gZQTrig.pATan2Table[2048], 512);
    EXPECT_EQ(gZQTrig.pATan2Table[0], 0);
}

TEST_F(ZQTrigTest, SineTableFollowsTheSineWithoutTinyValues)
{
    // 5120 is a full turn of 4096 plus a quarter: the cosine pointer starts 1024 entries in, so
    // cosine entry 4095 is sine entry 5119.
    for (int i = 0; i < 5120; ++i)
    {
        const float v = gZQTrig.pSinTable[i];
        EXPECT_NEAR(v, std::sin(2.0 * PI * i / 4096.0), 1e-6) << i;
        // The smallest true step is sin(2*PI/4096), about 0.0015, so a smaller non-zero entry
        // could only be rounding residue at a zero crossing.
        EXPECT_FALSE(v != 0.0f && std::fabs(v) < 0.0001f) << i;
    }
}

TEST_F(ZQTrigTest, SecondInitialiseKeepsTheTables)
{
    const zqtrig_globals before = gZQTrig;
    EXPECT_TRUE(ZQTrig_Initialise());
    EXPECT_EQ(gZQTrig.pSinTable, before.pSinTable);
    EXPECT_EQ(gZQTrig.pATan2Table, before.pATan2Table);
}

TEST_F(ZQTrigTest, TableLookUpWrapsAnyInteger)
{
    // Wrapping is modulo 4096: -1024 becomes 3072, three quarters of a turn.
    EXPECT_EQ(ZQTrig_TableSin(-1024), -1.0f);
    EXPECT_EQ(ZQTrig_TableSin(1024 + 4096 * 3), 1.0f);
    EXPECT_EQ(ZQTrig_TableCos(-2048), -1.0f);
}

// A steep slope uses the swapped ratio: for (2, 1), atan(1/2) is about 302 steps and the result is
// 1024 - 302 = 722. A tiny negative y with positive x must give 0, not 4096.
TEST_F(ZQTrigTest, ATan2Cases)
{
    struct
    {
        float y, x;
        int32_t expected;
    } cases[] = {
        {1, 1, 512},       {0, -1, 2048}, {-1, 0, 3072},       {-1, 1, 3584},      {0, 0, 0},
        {1e-9f, -1, 2048}, {1, 0, 1024},  {0, 1, 0},           {-1e-9f, 1, 0},     {1, -1, 1536},
        {-1, -1, 2560},    {-0.0f, 2, 0}, {1e30f, 1e30f, 512}, {2, 1, 1024 - 302},
    };
    for (const auto& t : cases)
        EXPECT_EQ(ZQTrig_ATan2(t.y, t.x), t.expected) << t.y << ", " << t.x;
}

TEST_F(ZQTrigTest, ATan2InvertsTheTablesAllRoundTheCircle)
{
    for (int32_t a = 0; a < 4096; a += 7)
    {
        const int32_t back = ZQTrig_ATan2(ZQTrig_TableSin(a), ZQTrig_TableCos(a));
        // The mask and the fold below give the signed shortest distance, so a result of 0 for a =
        // 4095 counts as 1 step off, not 4095.
        int32_t diff = (back - a) & 0xFFF;
        if (diff > 2048)
            diff -= 4096;
        EXPECT_LE(std::abs(diff), 1) << a;
        EXPECT_GE(back, 0);
        EXPECT_LT(back, 4096);
    }
}

TEST_F(ZQTrigTest, ATan2OfInfinitiesStaysInTheTable)
{
    // inf / inf has no value: the look-up falls back to the first entry instead of reading outside the table.
    const float inf = INFINITY;
    EXPECT_EQ(ZQTrig_ATan2(inf, inf), 0);
    EXPECT_EQ(ZQTrig_ATan2(1.0f, inf), 0);
}

TEST_F(ZQTrigTest, FastPolynomialsFollowSineAndCosineByQuadrant)
{
    // The cosine polynomial is good to about 1.1e-3, the sine one to about 1e-4.
    for (int i = 0; i < 4000; ++i)
    {
        const float x = static_cast<float>(2.0 * PI * i / 4000.0);
        EXPECT_NEAR(sinf_f(x), std::sin(x), 2e-4) << x;
        EXPECT_NEAR(cosf_f(x), std::cos(x), 1.2e-3) << x;
        float both[2];
        sincosf_f(x, both);
        EXPECT_EQ(both[0], sinf_f(x));
        EXPECT_EQ(both[1], cosf_f(x));
    }
    // The quadrant signs.
    EXPECT_GT(sinf_f(2.0f), 0.0f);
    EXPECT_LT(cosf_f(2.0f), 0.0f);
    EXPECT_LT(sinf_f(4.0f), 0.0f);
    EXPECT_LT(cosf_f(4.0f), 0.0f);
    EXPECT_LT(sinf_f(5.0f), 0.0f);
    EXPECT_GT(cosf_f(5.0f), 0.0f);
    EXPECT_EQ(sinf_f(0.0f), 0.0f);
    EXPECT_EQ(cosf_f(0.0f), 1.0f);
}

TEST_F(ZQTrigTest, PreciseFunctionsReduceAnyAngle)
{
    EXPECT_NEAR(ZQTrig_PreciseSin(static_cast<float>(-PI / 2)), -1.0f, 1e-3);
    EXPECT_NEAR(ZQTrig_PreciseCos(static_cast<float>(3 * PI)), -1.0f, 1e-3);
    for (float a = -40.0f; a < 40.0f; a += 0.37f)
    {
        EXPECT_NEAR(ZQTrig_PreciseSin(a), std::sin(a), 2e-3) << a;
        EXPECT_NEAR(ZQTrig_PreciseCos(a), std::cos(a), 2e-3) << a;
        float both[2];
        // The output array comes first here, whereas sincosf_f takes the angle first.
        ZQTrig_PreciseSinCos(both, a);
        EXPECT_EQ(both[0], ZQTrig_PreciseSin(a));
        EXPECT_EQ(both[1], ZQTrig_PreciseCos(a));
    }
}

// The engine's float sine and cosine are the reduced polynomials, not the runtime's functions. At 0.7 the
// polynomials give y(1 - 0.16605y^2 + 0.00761y^4) = 0.6443239 and 1 - 0.4967y^2 + 0.03705y^4 = 0.7655127, about
// 1e-4 and 7e-4 away from the true sine and cosine.
TEST_F(ZQTrigTest, TheEnginesFloatSineAndCosineAreItsOwn)
{
    EXPECT_NEAR(ZQMath::sin(0.7f), 0.6443239f, 1e-6f);
    EXPECT_NEAR(ZQMath::cos(0.7f), 0.7655127f, 1e-6f);
    // These are lower bounds: they fail if the runtime's more exact functions are substituted.
    EXPECT_GT(std::fabs(ZQMath::sin(0.7f) - std::sin(0.7f)), 5e-5f);
    EXPECT_GT(std::fabs(ZQMath::cos(0.7f) - std::cos(0.7f)), 5e-4f);
    // Any angle is reduced first: a whole turn on, or negative, gives the same polynomial values.
    EXPECT_NEAR(ZQMath::sin(0.7f + static_cast<float>(2 * PI)), 0.6443239f, 1e-5f);
    // The tolerance is looser because adding whole turns in float already rounds away low bits of
    // 0.7.
    EXPECT_NEAR(ZQMath::cos(0.7f - static_cast<float>(4 * PI)), 0.7655127f, 1e-5f);
    EXPECT_NEAR(ZQMath::sin(static_cast<float>(-PI / 2)), -1.0f, 1e-3f);
    for (float a = -10.0f; a < 10.0f; a += 0.53f)
    {
        EXPECT_EQ(ZQMath::sin(a), ZQTrig_PreciseSin(a)) << a;
        EXPECT_EQ(ZQMath::cos(a), ZQTrig_PreciseCos(a)) << a;
    }
}
