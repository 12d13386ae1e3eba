// Trigonometry: integer angles of 4096 units per turn through shared look-up tables, the arc-tangent back into
// such an angle, and sine and cosine of radian angles through fast polynomials.
#pragma once

#include <cstdint>

struct zqtrig_globals
{
    float* pSinTable;     // 5120 entries: one turn and a quarter
    float* pCosTable;     // pSinTable + 1024: the same block seen a quarter turn later
    int32_t* pATan2Table; // 2049 entries: entry k is the angle of atan((k + 1) / 2048); entry 2048 is 512
};

extern zqtrig_globals gZQTrig;

constexpr int32_t ZQTRIG_ANGLE_MASK = 0xFFF;

// Builds the tables once (a second call changes nothing). Always true.
bool ZQTrig_Initialise();

// Table sine and cosine of an integer angle; any integer wraps by the mask. The tables must be built.
inline float ZQTrig_TableSin(int32_t Angle)
{
    return gZQTrig.pSinTable[Angle & ZQTRIG_ANGLE_MASK];
}
inline float ZQTrig_TableCos(int32_t Angle)
{
    return gZQTrig.pCosTable[Angle & ZQTRIG_ANGLE_MASK];
}

// Direction of (X, Y) in 4096ths of a turn, 0 to 4095, counter-clockwise from the positive X axis.
int32_t ZQTrig_ATan2(float Y, float X);

// Sine and cosine of an angle in radians, reduced to [0, 2pi) and handed to the fast polynomials.
float ZQTrig_PreciseSin(float A);
float ZQTrig_PreciseCos(float A);
// pResults[0] receives the sine, pResults[1] the cosine.
void ZQTrig_PreciseSinCos(float* pResults, float fAngle);

// Fast polynomial sine and cosine for 0 <= x < 2pi, folded into [0, pi/2] by quadrant.
float sinf_f(float x);
float cosf_f(float x);
// Both at once from one fold: pResults[0] the sine, pResults[1] the cosine.
void sincosf_f(float x, float* pResults);

// The engine's single-precision sine and cosine of radian angles. Engine code calls them as ZQMath::sin and
// ZQMath::cos: as global overloads they would clash with the float overloads that <math.h> brings into the global
// namespace. A double argument is refused rather than narrowed; the runtime's functions serve doubles.
namespace ZQMath
{
inline float sin(float A)
{
    return ZQTrig_PreciseSin(A);
}
inline float cos(float A)
{
    return ZQTrig_PreciseCos(A);
}
float sin(double) = delete;
float cos(double) = delete;
} // namespace ZQMath
