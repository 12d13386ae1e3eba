// The four inputs of a TEV stage's colour or alpha combiner, compared with what a test expects of them.
#pragma once

#include "ZQ3D/TEV.h"

#include <gtest/gtest.h>

#include <cstdint>

struct tIn
{
    uint8_t a, b, c, d;
};

inline void ExpectInputs(const tTEV::tInput& in, tIn expected, const char* what)
{
    EXPECT_EQ(in.a, expected.a) << what;
    EXPECT_EQ(in.b, expected.b) << what;
    EXPECT_EQ(in.c, expected.c) << what;
    EXPECT_EQ(in.d, expected.d) << what;
}
