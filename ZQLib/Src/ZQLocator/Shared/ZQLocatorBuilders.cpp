// The 32 matrix builders. Each is one instantiation of the full rotation formula in which the sine of a zero
// angle is the constant tZero and its cosine the constant tOne; the operators on those constants drop the
// vanishing products at compile time, so every member computes only its non-trivial terms.
#include "ZQLocator/ZQLocator.h"

#include "ZQTrig/ZQTrig.h"

namespace
{
// Stands for a sine known to be 0. Being a distinct type, it steers overload choice at compile
// time, with no test at run time.
struct tZero
{
};
// Stands for a cosine known to be 1, so multiplying by it returns the other factor.
struct tOne
{
};

// Products.
inline tZero operator*(tZero, tZero)
{
    return {};
}
inline tZero operator*(tZero, tOne)
{
    return {};
}
inline tZero operator*(tOne, tZero)
{
    return {};
}
// The float is ignored, so even an infinity or NaN gives zero here, unlike ordinary float
// arithmetic.
inline tZero operator*(tZero, float)
{
    return {};
}
inline tZero operator*(float, tZero)
{
    return {};
}
inline tOne operator*(tOne, tOne)
{
    return {};
}
inline float operator*(tOne, float b)
{
    return b;
}
inline float operator*(float a, tOne)
{
    return a;
}

// Sums and differences.
inline tZero operator+(tZero, tZero)
{
    return {};
}
// Needed for e11 when X and Z are zero: cZ * cX is then tOne and the sine term tZero. No tOne +
// float is needed, because the same two zeros that make the first term tOne remove the second.
inline tOne operator+(tOne, tZero)
{
    return {};
}
inline float operator+(float a, tZero)
{
    return a;
}
inline float operator+(tZero, float b)
{
    return b;
}
inline tZero operator-(tZero, tZero)
{
    return {};
}
inline float operator-(float a, tZero)
{
    return a;
}
// Keeps the sign when the first term vanishes: with Y zero, e01 becomes -(sZ * cX).
inline float operator-(tZero, float b)
{
    return -b;
}
inline tZero operator-(tZero)
{
    return {};
}

// Turns a term into the float to store. Constants stay types until this point, so an element that
// vanishes costs one store.
inline float Value(float v)
{
    return v;
}
inline float Value(tZero)
{
    return 0.0f;
}
inline float Value(tOne)
{
    return 1.0f;
}

// Row scaling: a constant 1 becomes the scale itself, a constant 0 stays 0.
inline float Scaled(float v, float s)
{
    return v * s;
}
inline tZero Scaled(tZero, float)
{
    return {};
}
inline float Scaled(tOne, float s)
{
    return s;
}

// Chooses the source of sine and cosine. Both specialisations offer the same two functions but
// return different types, which is what lets one formula serve all masks.
template <bool Zero> struct tAngle;
template <> struct tAngle<true>
{
    static tZero Sin(int32_t) { return {}; }
    static tOne Cos(int32_t) { return {}; }
};
template <> struct tAngle<false>
{
    // The lookups are reached only for angles whose mask bit is clear; the other specialisation
    // ignores its argument.
    static float Sin(int32_t a) { return ZQTrig_TableSin(a); }
    static float Cos(int32_t a) { return ZQTrig_TableCos(a); }
};

// Writes S.R into the 3x3 part; with Scale false the scale is 1 and never multiplied in.
template <uint32_t Mask, bool Scale>
void Rotation(tMatrixOpt* pM, int32_t X, int32_t Y, int32_t Z, float sx, float sy, float sz)
{
    using AX = tAngle<(Mask & tZQLocator::ROTATE_ZEROX) != 0>;
    using AY = tAngle<(Mask & tZQLocator::ROTATE_ZEROY) != 0>;
    using AZ = tAngle<(Mask & tZQLocator::ROTATE_ZEROZ) != 0>;
    // These must be auto, since each is either a float or a constant type depending on Mask.
    const auto sX = AX::Sin(X);
    const auto cX = AX::Cos(X);
    const auto sY = AY::Sin(Y);
    const auto cY = AY::Cos(Y);
    const auto sZ = AZ::Sin(Z);
    const auto cZ = AZ::Cos(Z);

    // Rz.Ry.Rx multiplied out. With Mask 6 only Z remains: e00 and e11 reduce to cZ, e01 to -sZ,
    // e10 to sZ, e22 to 1 and the rest to 0.
    const auto e00 = cZ * cY;
    const auto e01 = cZ * sX * sY - sZ * cX;
    const auto e02 = sZ * sX + cZ * cX * sY;
    const auto e10 = sZ * cY;
    const auto e11 = cZ * cX + sZ * sX * sY;
    const auto e12 = sZ * cX * sY - cZ * sX;
    const auto e20 = -sY;
    const auto e21 = cY * sX;
    const auto e22 = cY * cX;

    float(*m)[4] = pM->m_Matrix.m44;
    if constexpr (Scale)
    {
        // Each row has its own scale factor, so the scale acts after the rotation, along the axes
        // of the result.
        m[0][0] = Value(Scaled(e00, sx));
        m[0][1] = Value(Scaled(e01, sx));
        m[0][2] = Value(Scaled(e02, sx));
        m[1][0] = Value(Scaled(e10, sy));
        m[1][1] = Value(Scaled(e11, sy));
        m[1][2] = Value(Scaled(e12, sy));
        m[2][0] = Value(Scaled(e20, sz));
        m[2][1] = Value(Scaled(e21, sz));
        m[2][2] = Value(Scaled(e22, sz));
    }
    else
    {
        m[0][0] = Value(e00);
        m[0][1] = Value(e01);
        m[0][2] = Value(e02);
        m[1][0] = Value(e10);
        m[1][1] = Value(e11);
        m[1][2] = Value(e12);
        m[2][0] = Value(e20);
        m[2][1] = Value(e21);
        m[2][2] = Value(e22);
    }
}

// Writes column 3 of rows 0 to 2, which Rotation leaves alone, so the two together fill all three
// rows.
void Translation(tMatrixOpt* pM, float tx, float ty, float tz)
{
    pM->m_Matrix.m44[0][3] = tx;
    pM->m_Matrix.m44[1][3] = ty;
    pM->m_Matrix.m44[2][3] = tz;
}

template <uint32_t Mask> void BuildIR(tMatrixOpt* pM, int32_t X, int32_t Y, int32_t Z)
{
    // The three scale arguments are ignored when Scale is false.
    Rotation<Mask, false>(pM, X, Y, Z, 1.0f, 1.0f, 1.0f);
}

template <uint32_t Mask> void BuildIRS(tMatrixOpt* pM, int32_t X, int32_t Y, int32_t Z, float sx, float sy, float sz)
{
    Rotation<Mask, true>(pM, X, Y, Z, sx, sy, sz);
}

template <uint32_t Mask> void BuildIRT(tMatrixOpt* pM, int32_t X, int32_t Y, int32_t Z, float tx, float ty, float tz)
{
    Rotation<Mask, false>(pM, X, Y, Z, 1.0f, 1.0f, 1.0f);
    Translation(pM, tx, ty, tz);
}

template <uint32_t Mask>
void BuildIRST(tMatrixOpt* pM, int32_t X, int32_t Y, int32_t Z, float sx, float sy, float sz, float tx, float ty,
               float tz)
{
    Rotation<Mask, true>(pM, X, Y, Z, sx, sy, sz);
    // The translation is stored as given: a tx of 5 stays 5 even with a scale of 2.
    Translation(pM, tx, ty, tz);
}
} // namespace

// In these four tables the position of an entry must equal its Mask argument, because the locator
// indexes them with its rotate mask. An entry out of place would drop the terms of an angle that
// is not zero.
const tCreateIRFn CreateIR[8] = {BuildIR<0>, BuildIR<1>, BuildIR<2>, BuildIR<3>,
                                 BuildIR<4>, BuildIR<5>, BuildIR<6>, BuildIR<7>};
const tCreateIRSFn CreateIRS[8] = {BuildIRS<0>, BuildIRS<1>, BuildIRS<2>, BuildIRS<3>,
                                   BuildIRS<4>, BuildIRS<5>, BuildIRS<6>, BuildIRS<7>};
const tCreateIRTFn CreateIRT[8] = {BuildIRT<0>, BuildIRT<1>, BuildIRT<2>, BuildIRT<3>,
                                   BuildIRT<4>, BuildIRT<5>, BuildIRT<6>, BuildIRT<7>};
const tCreateIRSTFn CreateIRST[8] = {BuildIRST<0>, BuildIRST<1>, BuildIRST<2>, BuildIRST<3>,
                                     BuildIRST<4>, BuildIRST<5>, BuildIRST<6>, BuildIRST<7>};

void CreateIS(tMatrixOpt* pM, float sx, float sy, float sz)
{
    // Mask 7 leaves only the diagonal: scale (2, 3, 4) stores 2, 3 and 4 there and 0 elsewhere in
    // the 3x3 part.
    Rotation<7, true>(pM, 0, 0, 0, sx, sy, sz);
}

void CreateIT(tMatrixOpt* pM, float tx, float ty, float tz)
{
    // The unit 3x3 part has to be written as well, since the matrix may still hold an earlier
    // rotation or scale.
    Rotation<7, false>(pM, 0, 0, 0, 1.0f, 1.0f, 1.0f);
    Translation(pM, tx, ty, tz);
}

void CreateIST(tMatrixOpt* pM, float sx, float sy, float sz, float tx, float ty, float tz)
{
    Rotation<7, true>(pM, 0, 0, 0, sx, sy, sz);
    Translation(pM, tx, ty, tz);
}
