#include "ZQAlgebra/ZQAlgebra.h"

#include <cmath>

namespace
{
uint32_t s_Rand = 0;

// The draws take the whole 32-bit state modulo 0x1FFFF.
constexpr uint32_t RAND_MODULUS = 131071;

uint32_t NextRand()
{
    s_Rand = s_Rand * 1103515245u + 1079528463u;
    return s_Rand % RAND_MODULUS;
}
} // namespace

void ZQAlgebra_SetRand(uint32_t Seed)
{
    s_Rand = Seed;
}

int32_t ZQAlgebra_Rnd(uint32_t ModValue)
{
    if (ModValue == 0)
        return 0;
    return static_cast<int32_t>(NextRand() % ModValue);
}

float ZQAlgebra_RndF(float MaxValue)
{
    const uint32_t draw = NextRand();
    return MaxValue * static_cast<float>(draw) / 131071.0f;
}

int32_t ZQAlgebra_Min(int32_t A, int32_t B)
{
    return A < B ? A : B;
}

uint32_t ZQAlgebra_Min(uint32_t A, uint32_t B)
{
    return A < B ? A : B;
}

float ZQAlgebra_Min(float A, float B)
{
    return (A - B >= 0.0f) ? B : A;
}

int32_t ZQAlgebra_Max(int32_t A, int32_t B)
{
    return A > B ? A : B;
}

uint32_t ZQAlgebra_Max(uint32_t A, uint32_t B)
{
    return A > B ? A : B;
}

float ZQAlgebra_Max(float A, float B)
{
    return (A - B >= 0.0f) ? A : B;
}

int32_t ZQAlgebra_MinMax(int32_t A, int32_t B, int32_t C)
{
    return ZQAlgebra_Min(ZQAlgebra_Max(A, B), C);
}

float ZQAlgebra_MinMax(float A, float B, float C)
{
    return ZQAlgebra_Min(ZQAlgebra_Max(A, B), C);
}

int32_t ZQAlgebra_Abs(int32_t A)
{
    // Two's complement negation: the most negative value stays itself, as on the console.
    return A < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(A)) : A;
}

float ZQAlgebra_AbsF(float A)
{
    return std::fabs(A);
}

int32_t ZQAlgebra_Sqr(int32_t A)
{
    return static_cast<int32_t>(static_cast<uint32_t>(A) * static_cast<uint32_t>(A));
}

float ZQAlgebra_Sqr(float A)
{
    return A * A;
}

bool ZQAlgebra_IsZero(float A)
{
    return std::fabs(A) < 0.001f;
}

float ZQAlgebra_SqrRootF(float V)
{
    // The console took the reciprocal of its reciprocal-root estimate; the host's root is exact.
    if (V == 0.0f)
        return 0.0f;
    return std::sqrt(V);
}
