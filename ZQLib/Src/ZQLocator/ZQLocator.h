// An object's placement kept as optional parts (position, Euler angles or a quaternion, scale), with its local
// matrix built lazily by the builder that computes only the terms the absent parts and zero angles leave.
#pragma once

#include "ZQMatrix/ZQMatrix.h"
#include "ZQQuat/ZQQuat.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

// A matrix whose accessors use the engine's transposed names: Mrc is element (c, r) of the msmatrix, so M30,
// M31 and M32 are the translation column.
class tMatrixOpt
{
  public:
    msmatrix m_Matrix;

    tMatrixOpt();

#define ZQ_MATRIXOPT_ACCESS(r, c)                                                                                      \
    float GetM##r##c() const                                                                                           \
    {                                                                                                                  \
        return m_Matrix.m44[c][r];                                                                                     \
    }                                                                                                                  \
    void SetM##r##c(float f)                                                                                           \
    {                                                                                                                  \
        m_Matrix.m44[c][r] = f;                                                                                        \
    }
#define ZQ_MATRIXOPT_SET(r, c)                                                                                         \
    void SetM##r##c(float f)                                                                                           \
    {                                                                                                                  \
        m_Matrix.m44[c][r] = f;                                                                                        \
    }
    ZQ_MATRIXOPT_ACCESS(0, 0)
    ZQ_MATRIXOPT_ACCESS(0, 1)
    ZQ_MATRIXOPT_ACCESS(0, 2)
    ZQ_MATRIXOPT_ACCESS(1, 0)
    ZQ_MATRIXOPT_ACCESS(1, 1)
    ZQ_MATRIXOPT_ACCESS(1, 2)
    ZQ_MATRIXOPT_ACCESS(2, 0)
    ZQ_MATRIXOPT_ACCESS(2, 1)
    ZQ_MATRIXOPT_ACCESS(2, 2)
    ZQ_MATRIXOPT_SET(3, 0)
    ZQ_MATRIXOPT_SET(3, 1)
    ZQ_MATRIXOPT_SET(3, 2)
#undef ZQ_MATRIXOPT_ACCESS
#undef ZQ_MATRIXOPT_SET
};

// The builders. The rotation families are indexed by the rotate mask (4 = X zero, 2 = Y zero, 1 = Z zero):
// XYZ, XY0, X0Z, X00, 0YZ, 0Y0, 00Z, 000. Each computes R = Rz.Ry.Rx (with S.R for the scaled families: row i
// times the i-th scale) leaving out the terms of the zero angles. CreateIR, CreateIRS and CreateIS write the 3x3
// part only; the others write rows 0 to 2. None writes row 3.
typedef void (*tCreateIRFn)(tMatrixOpt* pM, int32_t X, int32_t Y, int32_t Z);
typedef void (*tCreateIRSFn)(tMatrixOpt* pM, int32_t X, int32_t Y, int32_t Z, float sx, float sy, float sz);
typedef void (*tCreateIRTFn)(tMatrixOpt* pM, int32_t X, int32_t Y, int32_t Z, float tx, float ty, float tz);
typedef void (*tCreateIRSTFn)(tMatrixOpt* pM, int32_t X, int32_t Y, int32_t Z, float sx, float sy, float sz, float tx,
                              float ty, float tz);
extern const tCreateIRFn CreateIR[8];
extern const tCreateIRSFn CreateIRS[8];
extern const tCreateIRTFn CreateIRT[8];
extern const tCreateIRSTFn CreateIRST[8];
void CreateIS(tMatrixOpt* pM, float sx, float sy, float sz);
void CreateIT(tMatrixOpt* pM, float tx, float ty, float tz);
void CreateIST(tMatrixOpt* pM, float sx, float sy, float sz, float tx, float ty, float tz);

class tZQLocator
{
  public:
    enum : uint32_t
    {
        STATE_MATRIXVALID = 0x0010,
        STATE_EULERVALID = 0x0020,
        STATE_POSITIONVALID = 0x0040,
        STATE_SCALEVALID = 0x0080,
        STATE_QUATERNIONVALID = 0x0100,
        STATE_NOSCALE = 0x0200,
        STATE_NOPOSITION = 0x0400,
        STATE_NOROTATION = 0x0800,
        STATE_WORLDCALCULATED = 0x1000,
    };
    // The rotate mask's bits: which Euler angles are zero.
    enum : uint32_t
    {
        ROTATE_ZEROX = 4,
        ROTATE_ZEROY = 2,
        ROTATE_ZEROZ = 1,
    };

    tZQLocator();
    tZQLocator& operator=(const tZQLocator&) = default;

    void Initialise();
    void SetPosition(float x, float y, float z);
    void SetNoPosition();
    void SetEulerAngles(int32_t X, int32_t Y, int32_t Z);
    void SetNoEulerAngles();
    void SetScale(float x, float y, float z);
    void SetNoScale();
    // The position, recovered from the matrix when only that is known; null when neither is.
    zqvector* GetPosition();
    // The matrix becomes the source of truth; Flags 0x200, 0x400 and 0x800 say the scale, position and angles
    // are the defaults, 0 that nothing is known about them.
    void SetMatrix(const msmatrix* pMatrix, uint32_t Flags);
    // The local matrix, built when something changed; null when it cannot be built.
    tMatrixOpt* GetMatrix();
    // pResult = pParent . local matrix.
    msmatrix* CalculateWorld(msmatrix* pResult, const msmatrix* pParent);
    uint32_t GetState() const { return m_State; }

    zqvector m_Position;
    zqvector m_Scale;
    zqquat m_Quaternion;
    sintVector m_Rotation;
    uint32_t m_State;
    uint32_t m_RotateMask;
    tMatrixOpt m_Matrix;
};
