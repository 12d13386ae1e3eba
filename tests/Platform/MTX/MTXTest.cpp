#include "Platform/MTX/MTX.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(PlatformMTX, ConcatInverseAndAliasing)
{
    Mtx a, b, ab, inv, check;
    C_MTXTrans(a, 1, 2, 3);
    C_MTXScale(b, 2, 4, 8);
    C_MTXConcat(a, b, ab); // scale, then translate
    EXPECT_EQ(ab[0][0], 2.0f);
    EXPECT_EQ(ab[2][2], 8.0f);
    EXPECT_EQ(ab[1][3], 2.0f);
    ASSERT_EQ(C_MTXInverse(ab, inv), 1u);
    EXPECT_EQ(inv[0][0], 0.5f);
    EXPECT_EQ(inv[2][3], -3.0f / 8.0f);
    C_MTXConcat(inv, ab, check);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(check[r][c], r == c ? 1.0f : 0.0f, 1e-6f);
    C_MTXConcat(ab, ab, ab); // the result may be a source
    EXPECT_EQ(ab[0][0], 4.0f);
    EXPECT_EQ(ab[0][3], 1.0f + 2.0f * 1.0f);

    Mtx singular, out;
    C_MTXScale(singular, 0, 1, 1);
    C_MTXIdentity(out);
    EXPECT_EQ(C_MTXInverse(singular, out), 0u);
    EXPECT_EQ(out[0][0], 1.0f);
}

TEST(PlatformMTX, QuaternionMatrixNormalisesAndSlerpIsUnit)
{
    // A scaled quaternion gives the same rotation.
    const Quaternion q{0, 0, 2, 2};
    Mtx m;
    C_MTXQuat(m, &q);
    EXPECT_NEAR(m[0][1], -1.0f, 1e-6f);
    EXPECT_NEAR(m[1][0], 1.0f, 1e-6f);
    EXPECT_NEAR(m[2][2], 1.0f, 1e-6f);

    const Quaternion p{0, 0, 0, 1}, r{1, 0, 0, 0};
    for (float t = 0.0f; t <= 1.0f; t += 0.125f)
    {
        Quaternion s;
        C_QUATSlerp(&p, &r, &s, t);
        EXPECT_NEAR(s.x * s.x + s.y * s.y + s.z * s.z + s.w * s.w, 1.0f, 1e-5f);
        EXPECT_NEAR(s.x, std::sin(t * 3.14159265f / 2), 1e-5f);
    }
}
