#include "ZQAlgebra/ZQAlgebra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

// The state steps as s * 1103515245 + 1079528463 modulo 2^32 and every draw takes the whole state modulo 131071.
// These figures were worked out independently of the code: from seed 0 the states are 1079528463, 800538738
// (the product wrapped), 825063577, 717833012, 4173054259 (above 2^31) and 3180927174.
TEST(ZQAlgebraRandom, SequenceFromSeedZero)
{
    ZQAlgebra_SetRand(0);
    const uint32_t draws[] = {27707, 88141, 102703, 88216, 15761, 96146};
    for (uint32_t expected : draws)
        EXPECT_EQ(ZQAlgebra_Rnd(1000000), static_cast<int32_t>(expected));
}

TEST(ZQAlgebraRandom, ModuloAndSeeding)
{
    ZQAlgebra_SetRand(0);
    EXPECT_EQ(ZQAlgebra_Rnd(100), 7); // 27707 mod 100

    ZQAlgebra_SetRand(12345);
    const int32_t draws[] = {470, 850, 237, 188, 288};
    for (int32_t expected : draws)
        EXPECT_EQ(ZQAlgebra_Rnd(1000), expected);
}

TEST(ZQAlgebraRandom, ZeroModulusNeitherDrawsNorAdvances)
{
    ZQAlgebra_SetRand(0);
    EXPECT_EQ(ZQAlgebra_Rnd(0), 0);
    EXPECT_EQ(ZQAlgebra_Rnd(0), 0);
    EXPECT_EQ(ZQAlgebra_Rnd(1000000), 27707); // still the first draw of the sequence
}

TEST(ZQAlgebraRandom, FloatDrawScalesTheSameDraw)
{
    ZQAlgebra_SetRand(0);
    EXPECT_FLOAT_EQ(ZQAlgebra_RndF(10.0f), 10.0f * 27707.0f / 131071.0f);
    EXPECT_FLOAT_EQ(ZQAlgebra_RndF(1.0f), 88141.0f / 131071.0f);
    // The largest draw is 131070, so the result stays below the maximum.
    for (int i = 0; i < 1000; ++i)
        EXPECT_LT(ZQAlgebra_RndF(3.0f), 3.0f);
}

TEST(ZQAlgebraScalar, MinMaxClampsAndPrefersTheUpperBound)
{
    struct
    {
        int32_t a, b, c, expected;
    } cases[] = {{5, 10, 3, 3}, {5, 0, 3, 3}, {-2, 0, 3, 0}, {2, 0, 3, 2}, {3, 3, 3, 3}};
    for (const auto& t : cases)
    {
        EXPECT_EQ(ZQAlgebra_MinMax(t.a, t.b, t.c), t.expected) << t.a << " " << t.b << " " << t.c;
        EXPECT_EQ(ZQAlgebra_MinMax(float(t.a), float(t.b), float(t.c)), float(t.expected));
    }
}

TEST(ZQAlgebraScalar, MinAndMaxInEveryForm)
{
    EXPECT_EQ(ZQAlgebra_Min(-3, 2), -3);
    EXPECT_EQ(ZQAlgebra_Max(-3, 2), 2);
    // Unsigned comparison: 0xFFFFFFFF is the largest, not -1.
    EXPECT_EQ(ZQAlgebra_Min(0xFFFFFFFFu, 1u), 1u);
    EXPECT_EQ(ZQAlgebra_Max(0xFFFFFFFFu, 1u), 0xFFFFFFFFu);
    EXPECT_EQ(ZQAlgebra_Min(1.5f, -2.5f), -2.5f);
    EXPECT_EQ(ZQAlgebra_Max(1.5f, -2.5f), 1.5f);
    // Equal values: A - B >= 0, so Min answers B and Max answers A.
    EXPECT_TRUE(std::signbit(ZQAlgebra_Min(-0.0f, 0.0f)) == false);
    EXPECT_TRUE(std::signbit(ZQAlgebra_Max(-0.0f, 0.0f)) == true);
}

TEST(ZQAlgebraScalar, AbsSquareZeroAndRoot)
{
    EXPECT_EQ(ZQAlgebra_Abs(-7), 7);
    EXPECT_EQ(ZQAlgebra_Abs(std::numeric_limits<int32_t>::min()), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(ZQAlgebra_AbsF(-2.5f), 2.5f);
    EXPECT_EQ(ZQAlgebra_Sqr(-12), 144);
    EXPECT_EQ(ZQAlgebra_Sqr(1.5f), 2.25f);

    EXPECT_TRUE(ZQAlgebra_IsZero(0.0009f));
    EXPECT_TRUE(ZQAlgebra_IsZero(-0.0009f));
    EXPECT_FALSE(ZQAlgebra_IsZero(0.001f));
    EXPECT_FALSE(ZQAlgebra_IsZero(-0.5f));

    EXPECT_EQ(ZQAlgebra_SqrRootF(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(ZQAlgebra_SqrRootF(16.0f), 4.0f);
    EXPECT_FLOAT_EQ(ZQAlgebra_SqrRootF(2.0f), 1.4142135f);
}

// The engine's float square root is ZQAlgebra_SqrRootF: a zero of either sign gives +0, where the runtime keeps
// the sign.
TEST(ZQAlgebraScalar, TheEnginesFloatSquareRootIsItsOwn)
{
    EXPECT_TRUE(std::signbit(std::sqrt(-0.0f)));
    EXPECT_FALSE(std::signbit(ZQMath::sqrt(-0.0f)));
    EXPECT_EQ(ZQMath::sqrt(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(ZQMath::sqrt(2.0f), 1.4142135f);
    EXPECT_FLOAT_EQ(ZQMath::sqrt(6.25f), 2.5f);
}
