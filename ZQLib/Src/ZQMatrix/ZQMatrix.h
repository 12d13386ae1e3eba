// The engine's matrices: msmatrix in the graphics processor's layout and zqmatrix, its transposed form.
//
// msmatrix: vectors are columns multiplied from the right (v' = M.v); row i holds the i-th components of the
// transformed X, Y and Z axes and, in column 3, of the translation; row 3 is (0, 0, 0, 1) where the engine
// writes it. The platform calls read and write rows 0 to 2 only.
#pragma once

#include "Platform/MTX/MTX.h"

// The platform's named form: mab is row b, column a; X, Y, Z are the translation.
struct gcmatrix
{
    float m00, m10, m20, X;
    float m01, m11, m21, Y;
    float m02, m12, m22, Z;
    float m03, m13, m23, W;
};

union msmatrix
{
    gcmatrix gc;
    float m44[4][4]; // element (r, c)
    Mtx m34;         // rows 0 to 2, as the platform calls take them

    msmatrix() = default;
    msmatrix(const msmatrix& o) = default;
    // Copies all 16 floats.
    msmatrix& operator=(const msmatrix& o) = default;
};
static_assert(sizeof(msmatrix) == 64, "msmatrix is 16 floats");

// Row r is the image of axis r and row 3 the translation (row vectors multiplied from the left).
struct zqmatrix
{
    float M00, M01, M02, M03;
    float M10, M11, M12, M13;
    float M20, M21, M22, M23;
    float M30, M31, M32, M33;
};
static_assert(sizeof(zqmatrix) == 64, "zqmatrix is 16 floats");

// A constant identity matrix.
const msmatrix* ZQMatrix_GetUnity();
// Copies rows 0 to 2.
msmatrix* ZQMatrix_Copy(msmatrix* pDst, const msmatrix* pSrc);
// Inverse of the affine 3x4 part; a singular matrix leaves pOut unchanged.
msmatrix* ZQMatrix_Invert(msmatrix* pOut, const msmatrix* pIn);
// pOut = pA.pB (pB applied first), rows 0 to 2.
msmatrix* ZQMatrix_Multiply(msmatrix* pOut, const msmatrix* pA, const msmatrix* pB);
// pA applied first, then pB.
msmatrix* ZQMatrix_MultiplyLogicalOrder(msmatrix* pOut, const msmatrix* pA, const msmatrix* pB);
// Translation and scale matrices, rows 0 to 2.
void ZQMatrix_CreateIT(msmatrix* pM, float x, float y, float z);
void ZQMatrix_CreateIS(msmatrix* pM, float x, float y, float z);
// Rotation Rz.Ry.Rx from integer angles (4096 per turn), all 16 floats.
void ZQMatrix_CreateIR(msmatrix* pM, int32_t X, int32_t Y, int32_t Z);
// The rotation with (tx, ty, tz) in column 3, all 16 floats.
void ZQMatrix_CreateIRT(msmatrix* pM, int32_t X, int32_t Y, int32_t Z, float tx, float ty, float tz);
// Rotation, then scale along the parent's axes (row i times the i-th scale), then translation; all 16 floats.
void ZQMatrix_CreateIRST(msmatrix* pM, int32_t X, int32_t Y, int32_t Z, float sx, float sy, float sz, float tx,
                         float ty, float tz);
// msmatrix from a zqmatrix by transposition. pOut may share its storage with pIn.
void ZQMatrix_ZQToMS(msmatrix* pOut, const zqmatrix* pIn);
