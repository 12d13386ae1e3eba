/*
 * Builds, copies, inverts and combines matrices. Copy, inverse, product and the plain translation
 * and scale go through the platform calls, which leave row 3 of the output as it was, so that row
 * must be set elsewhere before such a result is read as a full 4x4. The rotation builders share
 * BuildRotation, which fills all 16 floats, and then scale or fill in the translation on top.
 */
#include "ZQMatrix/ZQMatrix.h"

#include "ZQTrig/ZQTrig.h"

#include <cstring>

namespace
{
const msmatrix s_Unity = []
{
    msmatrix m;
    std::memset(&m, 0, sizeof m);
    m.m44[0][0] = m.m44[1][1] = m.m44[2][2] = m.m44[3][3] = 1.0f;
    return m;
}();

// The full rotation R = Rz.Ry.Rx into the 3x3 part, the rest of the matrix cleared and (3, 3) = 1.
void BuildRotation(msmatrix* pM, int32_t X, int32_t Y, int32_t Z)
{
    // With X = Y = 0 and Z = 1024, a quarter turn, sZ is 1 and cZ is 0, so m[0][1] = -1 and
    // m[1][0] = 1: the X axis turns onto Y.
    const float sX = ZQTrig_TableSin(X), cX = ZQTrig_TableCos(X);
    const float sY = ZQTrig_TableSin(Y), cY = ZQTrig_TableCos(Y);
    const float sZ = ZQTrig_TableSin(Z), cZ = ZQTrig_TableCos(Z);
    float(*m)[4] = pM->m44;
    m[0][0] = cZ * cY;
    m[0][1] = cZ * sX * sY - sZ * cX;
    m[0][2] = sZ * sX + cZ * cX * sY;
    m[0][3] = 0.0f;
    m[1][0] = sZ * cY;
    m[1][1] = cZ * cX + sZ * sX * sY;
    m[1][2] = sZ * cX * sY - cZ * sX;
    m[1][3] = 0.0f;
    m[2][0] = -sY;
    m[2][1] = cY * sX;
    m[2][2] = cY * cX;
    m[2][3] = 0.0f;
    m[3][0] = 0.0f;
    m[3][1] = 0.0f;
    m[3][2] = 0.0f;
    m[3][3] = 1.0f;
}
} // namespace

const msmatrix* ZQMatrix_GetUnity()
{
    return &s_Unity;
}

msmatrix* ZQMatrix_Copy(msmatrix* pDst, const msmatrix* pSrc)
{
    C_MTXCopy(pSrc->m34, pDst->m34);
    return pDst;
}

msmatrix* ZQMatrix_Invert(msmatrix* pOut, const msmatrix* pIn)
{
    C_MTXInverse(pIn->m34, pOut->m34);
    return pOut;
}

msmatrix* ZQMatrix_Multiply(msmatrix* pOut, const msmatrix* pA, const msmatrix* pB)
{
    C_MTXConcat(pA->m34, pB->m34, pOut->m34);
    return pOut;
}

msmatrix* ZQMatrix_MultiplyLogicalOrder(msmatrix* pOut, const msmatrix* pA, const msmatrix* pB)
{
    // The right-hand matrix acts on a column vector first, so the operands are swapped.
    return ZQMatrix_Multiply(pOut, pB, pA);
}

void ZQMatrix_CreateIT(msmatrix* pM, float x, float y, float z)
{
    C_MTXTrans(pM->m34, x, y, z);
}

void ZQMatrix_CreateIS(msmatrix* pM, float x, float y, float z)
{
    C_MTXScale(pM->m34, x, y, z);
}

void ZQMatrix_CreateIR(msmatrix* pM, int32_t X, int32_t Y, int32_t Z)
{
    BuildRotation(pM, X, Y, Z);
}

void ZQMatrix_CreateIRT(msmatrix* pM, int32_t X, int32_t Y, int32_t Z, float tx, float ty, float tz)
{
    BuildRotation(pM, X, Y, Z);
    pM->m44[0][3] = tx;
    pM->m44[1][3] = ty;
    pM->m44[2][3] = tz;
}

void ZQMatrix_CreateIRST(msmatrix* pM, int32_t X, int32_t Y, int32_t Z, float sx, float sy, float sz, float tx,
                         float ty, float tz)
{
    BuildRotation(pM, X, Y, Z);
    const float scale[3] = {sx, sy, sz};
    // Runs before the translation is written and stops at column 2, so tx, ty and tz stay
    // unscaled.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            pM->m44[r][c] *= scale[r];
    pM->m44[0][3] = tx;
    pM->m44[1][3] = ty;
    pM->m44[2][3] = tz;
}

void ZQMatrix_ZQToMS(msmatrix* pOut, const zqmatrix* pIn)
{
    float in[4][4];
    // Transposing through a local copy keeps elements from being overwritten before they are read
    // when pOut and pIn share storage.
    std::memcpy(in, pIn, sizeof in);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            pOut->m44[c][r] = in[r][c];
}
