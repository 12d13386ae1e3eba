#include "ZQTrig/ZQTrig.h"

#include "ZODov/ZODov.h"

#include <cmath>

zqtrig_globals gZQTrig = {nullptr, nullptr, nullptr};

namespace
{
constexpr int32_t SIN_ENTRIES = 5120;
constexpr int32_t ATAN_ENTRIES = 2049;
constexpr float INV_TWO_PI = 0.15915494f;
constexpr float TWO_PI = 6.2831855f;

// Every claim of this module goes through here: normal memory, 16-byte alignment. The tables live until the
// program ends.
void* ClaimTable(int32_t bytes)
{
    return ZQCLAIM(bytes, tZODov::NORMAL | 0x400);
}

// Values this close to zero are stored as exact zeros, so the table holds exact zeros at 0, pi and 2pi.
float ClampSmall(float v)
{
    return (v > -0.0001f && v < 0.0001f) ? 0.0f : v;
}

float ReduceAngle(float A)
{
    return A - TWO_PI * std::floor(A * INV_TWO_PI);
}

// Index 2048 * Num / Den with Num <= Den, both non-negative.
int32_t ATanLookup(float Num, float Den)
{
    // The index is at most 2048 by construction; a NaN from infinite inputs reads the first entry.
    float index = 2048.0f * Num / Den;
    if (!(index >= 0.0f))
        index = 0.0f;
    if (index > 2048.0f)
        index = 2048.0f;
    return gZQTrig.pATan2Table[static_cast<int32_t>(index)];
}
} // namespace

bool ZQTrig_Initialise()
{
    if (gZQTrig.pSinTable == nullptr)
    {
        float* table = static_cast<float*>(ClaimTable(SIN_ENTRIES * static_cast<int32_t>(sizeof(float))));
        const float pi = 3.1415927f;
        for (int32_t i = 0; i < SIN_ENTRIES; ++i)
        {
            const float angle = pi * static_cast<float>(2 * i) / 4096.0f;
            table[i] = ClampSmall(std::sin(angle));
        }
        gZQTrig.pSinTable = table;
        gZQTrig.pCosTable = table + 1024;
    }
    if (gZQTrig.pATan2Table == nullptr)
    {
        int32_t* table = static_cast<int32_t*>(ClaimTable(ATAN_ENTRIES * static_cast<int32_t>(sizeof(int32_t))));
        for (int32_t i = 1; i <= 2048; ++i)
        {
            const float radians = static_cast<float>(std::atan2(static_cast<double>(i), 2048.0));
            const float units = ClampSmall(4096.0f * radians / TWO_PI);
            table[i - 1] = static_cast<int32_t>(units);
        }
        table[2048] = 512;
        gZQTrig.pATan2Table = table;
    }
    return true;
}

int32_t ZQTrig_ATan2(float Y, float X)
{
    if (X == 0.0f)
    {
        if (Y > 0.0f)
            return 1024;
        if (Y < 0.0f)
            return 3072;
        return 0;
    }

    int32_t base = 0;
    if (X < 0.0f)
    {
        X = -X;
        if (Y >= 0.0f)
        {
            base = 2048;
        }
        else
        {
            base = 3072;
            Y = -Y;
        }
    }
    else if (Y < 0.0f)
    {
        base = 4096;
        Y = -Y;
    }

    const int32_t a = (Y > X) ? 1024 - ATanLookup(X, Y) : ATanLookup(Y, X);

    int32_t result;
    if (base == 0)
        result = a;
    else if (base == 3072)
        result = a + 2048;
    else
        result = base - a;
    return result & ZQTRIG_ANGLE_MASK;
}

float ZQTrig_PreciseSin(float A)
{
    return sinf_f(ReduceAngle(A));
}

float ZQTrig_PreciseCos(float A)
{
    return cosf_f(ReduceAngle(A));
}

void ZQTrig_PreciseSinCos(float* pResults, float fAngle)
{
    sincosf_f(ReduceAngle(fAngle), pResults);
}
