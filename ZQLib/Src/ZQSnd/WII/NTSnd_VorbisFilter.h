// The low-pass filter of the Vorbis voices: the mixer's biquad coefficients for a cut-off, from the fixed table of
// 24 cut-offs or computed (the Butterworth form). Coefficients are Q14 (16384 = 1.0) in the mixer's form
// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] + a1 y[n-1] + a2 y[n-2].
#pragma once

#include <cstdint>

struct tNTSnd_BiquadCoef
{
    int16_t b0;
    int16_t b1;
    int16_t b2;
    int16_t a1;
    int16_t a2;
    uint32_t uFrequencyHz;
};

constexpr int NTSND_LPF_TABLE_ROWS = 24;
extern const tNTSnd_BiquadCoef g_NTSnd_BiquadLPFCoefs[NTSND_LPF_TABLE_ROWS];

// The first row, from the highest cut-off down, whose cut-off is at most `cutOff`; the 80 Hz row below that.
const tNTSnd_BiquadCoef& NTSnd_LookUpLPFTable(unsigned long cutOff);
// trunc(value x 16384) as a 16-bit value.
int16_t NTSnd_ConvertToWiiFixedPoint(float value);
// The Butterworth-form coefficients for `cutOff` Hz (80 to 15000) at 32000 Hz, bandwidth a quarter octave.
void NTSnd_CalcBiquadCoeffs(tNTSnd_BiquadCoef* pCoefficients, float cutOff);
