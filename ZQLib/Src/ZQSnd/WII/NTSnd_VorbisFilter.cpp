/*
 * Supplies the biquad coefficients of a low-pass filter in two ways: by picking a ready row of a
 * constant table, or by working them out from the cut-off. The calculation limits the cut-off
 * first, gets sine and cosine from the engine, and passes its five results through one shared Q14
 * conversion. No state is kept between calls.
 */
#include "NTSnd_VorbisFilter.h"

#include "ZQTrig/ZQTrig.h"

#include <algorithm>
#include <cmath>

const tNTSnd_BiquadCoef g_NTSnd_BiquadLPFCoefs[NTSND_LPF_TABLE_ROWS] = {
    {14074, 28148, 14074, -29625, -13622, 16000},
    {11248, 22496, 11248, -22169, -9104, 12800},
    {8305, 16611, 8305, -12921, -5884, 10240},
    {5949, 11899, 5949, -4291, -4532, 8000},
    {4365, 8730, 4365, 2307, -4416, 6400},
    {3161, 6323, 3161, 7918, -4929, 5120},
    {2174, 4348, 2174, 13100, -5928, 4000},
    {1525, 3050, 1525, 16955, -7033, 3200},
    {1055, 2109, 1055, 20118, -8202, 2560},
    {691, 1381, 691, 22926, -9467, 2000},
    {465, 931, 465, 24941, -10529, 1600},
    {311, 622, 311, 26551, -11483, 1280},
    {197, 394, 197, 27950, -12400, 1000},
    {130, 259, 130, 28941, -13106, 800},
    {85, 169, 85, 29727, -13701, 640},
    {53, 105, 53, 30407, -14246, 500},
    {34, 68, 34, 30889, -14649, 400},
    {22, 44, 22, 31271, -14980, 320},
    {14, 29, 14, 31575, -15251, 256},
    {9, 18, 9, 31839, -15492, 200},
    {6, 11, 6, 32027, -15666, 160},
    {4, 7, 4, 32176, -15807, 128},
    {2, 4, 2, 32306, -15931, 100},
    {1, 3, 1, 32399, -16021, 80},
};

// The search relies on the rows running from high to low frequency: 3000 passes over 4000 and 3200
// and stops at 2560. The reference is to the constant table itself.
const tNTSnd_BiquadCoef& NTSnd_LookUpLPFTable(unsigned long cutOff)
{
    for (const tNTSnd_BiquadCoef& row : g_NTSnd_BiquadLPFCoefs)
        if (row.uFrequencyHz <= cutOff)
            return row;
    return g_NTSnd_BiquadLPFCoefs[NTSND_LPF_TABLE_ROWS - 1];
}

int16_t NTSnd_ConvertToWiiFixedPoint(float value)
{
    // Saturated: a value outside the 16-bit range would otherwise wrap into a coefficient of the opposite sign.
    const float scaled = std::trunc(value * 16384.0f);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

void NTSnd_CalcBiquadCoeffs(tNTSnd_BiquadCoef* pCoefficients, float cutOff)
{
    // The lower limit also keeps the sine above zero, which the division w / s below needs.
    const float f = std::clamp(cutOff, 80.0f, 15000.0f);
    const float w = 2.0f * static_cast<float>(M_PI) * f / 32000.0f;
    // The engine's own sine and cosine, so that the coefficients are the same on every host.
    float sinCos[2];
    ZQTrig_PreciseSinCos(sinCos, w);
    const float s = sinCos[0];
    const float c = sinCos[1];
    // At 8000 Hz w is a quarter turn, so s is 1, c about 0 and alpha about 0.1365; a2 then becomes
    // about -14147.
    const float alpha = s * std::sinh(((std::log(2.0f) * 0.5f) * 0.25f) * (w / s));
    pCoefficients->b0 = NTSnd_ConvertToWiiFixedPoint((1.0f - c) * 0.5f);
    pCoefficients->b1 = NTSnd_ConvertToWiiFixedPoint(1.0f - c);
    pCoefficients->b2 = NTSnd_ConvertToWiiFixedPoint((1.0f - c) * 0.5f);
    pCoefficients->a1 = NTSnd_ConvertToWiiFixedPoint(2.0f * c);
    pCoefficients->a2 = NTSnd_ConvertToWiiFixedPoint(alpha - 1.0f);
    // The frequency kept is the limited one in whole hertz, so a request for 20 stores 80.
    pCoefficients->uFrequencyHz = static_cast<uint32_t>(f);
}
