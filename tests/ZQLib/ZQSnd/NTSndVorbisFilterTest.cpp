// The Vorbis voices' low-pass coefficients: the table row a cut-off selects, and the computed (Butterworth-form)
// coefficients against values worked out by hand.
#include "ZQSnd/WII/NTSnd_VorbisFilter.h"
#include "ZQTrig/ZQTrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

TEST(NTSndVorbisFilterTest, CutOffSelectsTheRowAtOrBelowIt)
{
    const struct
    {
        unsigned long cutOff;
        uint32_t rowHz;
    } rows[] = {{100000, 16000}, {16000, 16000}, {15999, 12800}, {12800, 12800}, {12799, 10240}, {1000, 1000},
                {999, 800},      {81, 80},       {80, 80},       {79, 80},       {0, 80}};
    for (const auto& r : rows)
        EXPECT_EQ(NTSnd_LookUpLPFTable(r.cutOff).uFrequencyHz, r.rowHz) << r.cutOff;
    const tNTSnd_BiquadCoef& row12 = NTSnd_LookUpLPFTable(1000);
    EXPECT_EQ(row12.b0, 197);
    EXPECT_EQ(row12.a1, 27950);
    EXPECT_EQ(row12.a2, -12400);
}

TEST(NTSndVorbisFilterTest, ComputedCoefficientsMatchHandWorkedValues)
{
    const struct
    {
        float cutOff;
        int b0, b1, b2, a1, a2;
    } rows[] = {
        {1000.0f, 157, 314, 157, 32138, -16104},
        {8000.0f, 8192, 16384, 8192, 0, -14147},
        // above 15000 the cut-off is held at 15000, below 80 at 80
        {15000.0f, 16226, 32453, 16226, -32138, -10904},
        {20000.0f, 16226, 32453, 16226, -32138, -10904},
    };
    // Worked with exact sines and cosines; the engine's own come from a polynomial, whose cosine at these cut-offs is
    // about 1.2e-4 off: 2 units of 1 - c and 4 of 2c in the fixed point.
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.cutOff);
        tNTSnd_BiquadCoef c = {};
        NTSnd_CalcBiquadCoeffs(&c, r.cutOff);
        EXPECT_LE(std::abs(c.b0 - r.b0), 1);
        EXPECT_LE(std::abs(c.b1 - r.b1), 2);
        EXPECT_LE(std::abs(c.b2 - r.b2), 1);
        EXPECT_LE(std::abs(c.a1 - r.a1), 4);
        EXPECT_LE(std::abs(c.a2 - r.a2), 1);
    }
    tNTSnd_BiquadCoef low = {}, at80 = {};
    NTSnd_CalcBiquadCoeffs(&low, 10.0f);
    NTSnd_CalcBiquadCoeffs(&at80, 80.0f);
    EXPECT_EQ(low.a1, at80.a1);
    EXPECT_EQ(low.a2, at80.a2);
    EXPECT_GT(at80.a1, 32000); // 2 cos w close to 2.0, still inside 16 bits
}

// The sine and cosine are the engine's own (the same on every host), not the runtime's: at cut-offs where the two
// differ in the last place that survives the fixed point, the coefficients are the engine's.
TEST(NTSndVorbisFilterTest, CoefficientsUseTheEnginesSineAndCosine)
{
    int differing = 0;
    for (int hz = 80; hz <= 15000; hz += 7)
    {
        const float w = 2.0f * static_cast<float>(M_PI) * static_cast<float>(hz) / 32000.0f;
        float engine[2];
        ZQTrig_PreciseSinCos(engine, w);
        const int16_t engineA1 = NTSnd_ConvertToWiiFixedPoint(2.0f * engine[1]);
        const int16_t runtimeA1 = NTSnd_ConvertToWiiFixedPoint(2.0f * std::cos(w));
        const int16_t engineB1 = NTSnd_ConvertToWiiFixedPoint(1.0f - engine[1]);
        const int16_t runtimeB1 = NTSnd_ConvertToWiiFixedPoint(1.0f - std::cos(w));
        if (engineA1 == runtimeA1 && engineB1 == runtimeB1)
            continue;
        ++differing;
        tNTSnd_BiquadCoef c = {};
        NTSnd_CalcBiquadCoeffs(&c, static_cast<float>(hz));
        EXPECT_EQ(c.a1, engineA1) << hz << " Hz";
        EXPECT_EQ(c.b1, engineB1) << hz << " Hz";
    }
    EXPECT_GT(differing, 0) << "cut-offs where the engine's cosine and the runtime's give different coefficients";
}

TEST(NTSndVorbisFilterTest, FixedPointTruncatesAndSaturates)
{
    EXPECT_EQ(NTSnd_ConvertToWiiFixedPoint(1.0f), 16384);
    EXPECT_EQ(NTSnd_ConvertToWiiFixedPoint(-0.99999f), -16383);
    EXPECT_EQ(NTSnd_ConvertToWiiFixedPoint(1.99999f), 32767);
    EXPECT_EQ(NTSnd_ConvertToWiiFixedPoint(2.5f), 32767);
    EXPECT_EQ(NTSnd_ConvertToWiiFixedPoint(-2.5f), -32768);
}
