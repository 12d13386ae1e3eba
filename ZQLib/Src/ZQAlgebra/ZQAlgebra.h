// The engine's shared pseudo-random generator and small scalar functions.
#pragma once

#include <cstdint>

// The generator is one global state shared by every caller (and every thread: draws interleave).
void ZQAlgebra_SetRand(uint32_t Seed);
// 0 for a ModValue of 0 (the state is not advanced); otherwise the next draw modulo ModValue.
int32_t ZQAlgebra_Rnd(uint32_t ModValue);
// From 0 up to just below MaxValue.
float ZQAlgebra_RndF(float MaxValue);

int32_t ZQAlgebra_Min(int32_t A, int32_t B);
uint32_t ZQAlgebra_Min(uint32_t A, uint32_t B);
float ZQAlgebra_Min(float A, float B);
int32_t ZQAlgebra_Max(int32_t A, int32_t B);
uint32_t ZQAlgebra_Max(uint32_t A, uint32_t B);
float ZQAlgebra_Max(float A, float B);
// A clamped to [B, C]; C when B > C.
int32_t ZQAlgebra_MinMax(int32_t A, int32_t B, int32_t C);
float ZQAlgebra_MinMax(float A, float B, float C);
int32_t ZQAlgebra_Abs(int32_t A);
float ZQAlgebra_AbsF(float A);
int32_t ZQAlgebra_Sqr(int32_t A);
float ZQAlgebra_Sqr(float A);
// True when the absolute value is below 0.001.
bool ZQAlgebra_IsZero(float A);
float ZQAlgebra_SqrRootF(float V);

// The engine's single-precision square root, called as ZQMath::sqrt (see ZQMath::sin in ZQTrig/ZQTrig.h for why
// it is not a global overload). A double argument is refused rather than narrowed.
namespace ZQMath
{
inline float sqrt(float V)
{
    return ZQAlgebra_SqrRootF(V);
}
float sqrt(double) = delete;
} // namespace ZQMath
