// The fast polynomials behind the radian sine and cosine.
#include "ZQTrig/ZQTrig.h"

namespace
{
constexpr float PI = 3.1415927f;
constexpr float HALF_PI = 1.5707964f;
constexpr float THREE_HALF_PI = 4.712389f;
constexpr float TWO_PI = 6.2831855f;

// q(t) = ((0.00761 t^2 - 0.16605) t^2 + 1) t
float SinPoly(float t)
{
    const float t2 = t * t;
    return ((0.00761f * t2 - 0.16605f) * t2 + 1.0f) * t;
}

// p(t) = (0.03705 t^2 - 0.4967) t^2 + 1
float CosPoly(float t)
{
    const float t2 = t * t;
    return (0.03705f * t2 - 0.4967f) * t2 + 1.0f;
}

// The angle folded into [0, pi/2] and the signs of the sine and cosine in its quadrant.
struct tFold
{
    float y;
    float sinSign;
    float cosSign;
};

tFold Fold(float x)
{
    if (x <= HALF_PI)
        return {x, 1.0f, 1.0f};
    if (x <= PI)
        return {PI - x, 1.0f, -1.0f};
    if (x < THREE_HALF_PI)
        return {x - PI, -1.0f, -1.0f};
    return {TWO_PI - x, -1.0f, 1.0f};
}
} // namespace

float sinf_f(float x)
{
    const tFold f = Fold(x);
    return f.sinSign * SinPoly(f.y);
}

float cosf_f(float x)
{
    const tFold f = Fold(x);
    return f.cosSign * CosPoly(f.y);
}

void sincosf_f(float x, float* pResults)
{
    const tFold f = Fold(x);
    pResults[0] = f.sinSign * SinPoly(f.y);
    pResults[1] = f.cosSign * CosPoly(f.y);
}
