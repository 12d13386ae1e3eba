/*
 * Keeps a placement as separate parts and turns them into a matrix only when one is asked for. The
 * setters store a part and adjust the bits in m_State; GetMatrix reads those bits to decide
 * whether the cached matrix still holds, and if not, which builder suits the parts. SetMatrix runs
 * the other way: the matrix is given, and GetPosition can read the position back out of it.
 * CalculateWorld combines the local matrix with a parent's. Code that writes a part directly
 * bypasses the bits, so the cached matrix would not follow.
 */
#include "ZQLocator/ZQLocator.h"

#include "ZQDebug/ZQDebug.h"

#include <cstdint>
#include <cstring>

tMatrixOpt::tMatrixOpt()
{
    // The builders never write row 3; it holds (0, 0, 0, 1) from here on.
    std::memset(&m_Matrix, 0, sizeof m_Matrix);
    m_Matrix.m44[3][3] = 1.0f;
}

tZQLocator::tZQLocator()
{
    Initialise();
}

// No field has a default initialiser, so every one must be set here. The state and the values have
// to agree: the matrix is unity and each part holds its default.
void tZQLocator::Initialise()
{
    m_Scale = zqvector(1.0f, 1.0f, 1.0f);
    m_Rotation = sintVector{0, 0, 0};
    m_RotateMask = ROTATE_ZEROX | ROTATE_ZEROY | ROTATE_ZEROZ;
    m_Position = zqvector(0.0f, 0.0f, 0.0f);
    ZQMatrix_Copy(&m_Matrix.m_Matrix, ZQMatrix_GetUnity());
    ZQQuat_Identity(&m_Quaternion);
    // Sets the bits from 0x0010 to 0x0800: matrix, angles, position, scale and quaternion are
    // valid, and scale, position and rotation are marked as defaults. STATE_WORLDCALCULATED stays
    // clear.
    m_State = 0x0FF0;
}

void tZQLocator::SetPosition(float x, float y, float z)
{
    // Dropping the matrix means the next GetMatrix needs all parts. After SetMatrix with Flags 0,
    // a position alone is not enough: rotation and scale must be set too.
    m_State = (m_State & ~(STATE_WORLDCALCULATED | STATE_NOPOSITION | STATE_MATRIXVALID)) | STATE_POSITIONVALID;
    ZQVector_Set(&m_Position, x, y, z);
}

void tZQLocator::SetNoPosition()
{
    // If the position is already marked absent, a valid matrix is kept, so repeated calls do not
    // force a rebuild.
    if ((m_State & STATE_MATRIXVALID) && !(m_State & STATE_NOPOSITION))
        m_State &= ~(STATE_WORLDCALCULATED | STATE_MATRIXVALID);
    m_State |= STATE_NOPOSITION | STATE_POSITIONVALID;
    ZQVector_Set(&m_Position, 0.0f, 0.0f, 0.0f);
}

void tZQLocator::SetEulerAngles(int32_t X, int32_t Y, int32_t Z)
{
    // The quaternion no longer matches the new angles, so it is invalidated together with the
    // matrix.
    m_State &= ~(STATE_WORLDCALCULATED | STATE_NOROTATION | STATE_QUATERNIONVALID | STATE_MATRIXVALID);
    m_State |= STATE_EULERVALID;
    m_Rotation = sintVector{X, Y, Z};
    // Only an angle of exactly 0 sets its bit. Angles (0, 100, 0) give 4 | 1 = 5, which picks the
    // builder that computes only the Y terms.
    m_RotateMask = (X == 0 ? ROTATE_ZEROX : 0u) | (Y == 0 ? ROTATE_ZEROY : 0u) | (Z == 0 ? ROTATE_ZEROZ : 0u);
}

void tZQLocator::SetNoEulerAngles()
{
    m_State |= STATE_NOROTATION | STATE_EULERVALID;
    m_State &= ~(STATE_WORLDCALCULATED | STATE_QUATERNIONVALID | STATE_MATRIXVALID);
    m_Rotation = sintVector{0, 0, 0};
    m_RotateMask = ROTATE_ZEROX | ROTATE_ZEROY | ROTATE_ZEROZ;
}

void tZQLocator::SetScale(float x, float y, float z)
{
    m_State |= STATE_SCALEVALID;
    m_State &= ~(STATE_WORLDCALCULATED | STATE_NOSCALE | STATE_MATRIXVALID);
    ZQVector_Set(&m_Scale, x, y, z);
}

void tZQLocator::SetNoScale()
{
    if ((m_State & STATE_MATRIXVALID) && !(m_State & STATE_NOSCALE))
        m_State &= ~(STATE_WORLDCALCULATED | STATE_MATRIXVALID);
    m_State |= STATE_NOSCALE | STATE_SCALEVALID;
    ZQVector_Set(&m_Scale, 1.0f, 1.0f, 1.0f);
}

zqvector* tZQLocator::GetPosition()
{
    ZQASSERT(m_State != 8, "Locator not initialised!");
    if (m_State & STATE_POSITIONVALID)
        return &m_Position;
    if (m_State & STATE_MATRIXVALID)
    {
        const float(*m)[4] = m_Matrix.m_Matrix.m44;
        // The translation is column 3 of rows 0 to 2. The result is cached as valid, and
        // NOPOSITION is cleared because the recovered position may be non-zero and a later rebuild
        // must include it.
        ZQVector_Set(&m_Position, m[0][3], m[1][3], m[2][3]);
        m_State = (m_State | STATE_POSITIONVALID) & ~STATE_NOPOSITION;
        return &m_Position;
    }
    ZQASSERT(false, "No position set in Locator!");
    return nullptr;
}

void tZQLocator::SetMatrix(const msmatrix* pMatrix, uint32_t Flags)
{
    ZQMatrix_Copy(&m_Matrix.m_Matrix, pMatrix);
    // The old quaternion says nothing about the new matrix, and a world result made from the old
    // matrix is out of date.
    m_State &= ~(STATE_WORLDCALCULATED | STATE_QUATERNIONVALID);
    m_State |= STATE_MATRIXVALID;
    if (Flags == 0)
    {
        // Clears the valid bits (0x00E0) and the default bits (0x0E00) of angles, position and
        // scale, leaving the matrix as the only source.
        m_State &= ~0x0EE0u;
        return;
    }
    // Each flag is handled on its own. Flags 0x600 resets scale and position to valid defaults and
    // marks the angles unknown.
    if (Flags & STATE_NOSCALE)
    {
        ZQVector_Set(&m_Scale, 1.0f, 1.0f, 1.0f);
        m_State |= STATE_SCALEVALID;
    }
    else
    {
        m_State &= ~STATE_SCALEVALID;
    }
    if (Flags & STATE_NOPOSITION)
    {
        ZQVector_Set(&m_Position, 0.0f, 0.0f, 0.0f);
        m_State |= STATE_POSITIONVALID;
    }
    else
    {
        m_State &= ~STATE_POSITIONVALID;
    }
    if (Flags & STATE_NOROTATION)
    {
        m_Rotation = sintVector{0, 0, 0};
        m_RotateMask = ROTATE_ZEROX | ROTATE_ZEROY | ROTATE_ZEROZ;
        m_State |= STATE_EULERVALID;
    }
    else
    {
        m_State &= ~STATE_EULERVALID;
    }
}

tMatrixOpt* tZQLocator::GetMatrix()
{
    if (m_State & STATE_MATRIXVALID)
        return &m_Matrix;

    // Angles take precedence over the quaternion when both are valid; the quaternion is used only
    // if the first set of parts is incomplete.
    const uint32_t parts = STATE_EULERVALID | STATE_POSITIONVALID | STATE_SCALEVALID;
    if ((m_State & parts) != parts)
    {
        const uint32_t quatParts = STATE_QUATERNIONVALID | STATE_POSITIONVALID | STATE_SCALEVALID;
        if ((m_State & quatParts) != quatParts)
        {
            ZQASSERT(false, "Locator has no valid rotation and/or scale info!");
            return nullptr;
        }
        msmatrix& m = m_Matrix.m_Matrix;
        ZQQuat_CreateMatrix(&m_Quaternion, &m);
        if (!(m_State & STATE_NOPOSITION))
        {
            m.m44[0][3] = m_Position.X;
            m.m44[1][3] = m_Position.Y;
            m.m44[2][3] = m_Position.Z;
        }
        if (!(m_State & STATE_NOSCALE))
        {
            // Scales by row, as the builders do, so both paths give S.R. The loop stops at column
            // 2, which leaves the translation unscaled.
            const float scale[3] = {m_Scale.X, m_Scale.Y, m_Scale.Z};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    m.m44[r][c] *= scale[r];
        }
        m_State |= STATE_MATRIXVALID;
        return &m_Matrix;
    }

    m_State |= STATE_MATRIXVALID;
    const bool noPosition = (m_State & STATE_NOPOSITION) != 0;
    const bool noRotation = (m_State & STATE_NOROTATION) != 0;
    const bool noScale = (m_State & STATE_NOSCALE) != 0;
    const int32_t X = m_Rotation.X, Y = m_Rotation.Y, Z = m_Rotation.Z;
    const zqvector& s = m_Scale;
    const zqvector& p = m_Position;

    // The builders without a position leave column 3 alone; a position set before must not linger there.
    if (noPosition)
    {
        m_Matrix.SetM30(0.0f);
        m_Matrix.SetM31(0.0f);
        m_Matrix.SetM32(0.0f);
    }

    // Picks the cheapest builder for the parts present. Position (1, 2, 3), angles (0, 100, 0) and
    // no scale lead to CreateIRT[5]. Masking with 7 keeps the index inside the eight entries.
    if (noPosition && noRotation && noScale)
        ZQMatrix_Copy(&m_Matrix.m_Matrix, ZQMatrix_GetUnity());
    else if (noPosition && noRotation)
        CreateIS(&m_Matrix, s.X, s.Y, s.Z);
    else if (noPosition && noScale)
        CreateIR[m_RotateMask & 7](&m_Matrix, X, Y, Z);
    else if (noPosition)
        CreateIRS[m_RotateMask & 7](&m_Matrix, X, Y, Z, s.X, s.Y, s.Z);
    else if (noRotation && noScale)
        CreateIT(&m_Matrix, p.X, p.Y, p.Z);
    else if (noRotation)
        CreateIST(&m_Matrix, s.X, s.Y, s.Z, p.X, p.Y, p.Z);
    else if (noScale)
        CreateIRT[m_RotateMask & 7](&m_Matrix, X, Y, Z, p.X, p.Y, p.Z);
    else
        CreateIRST[m_RotateMask & 7](&m_Matrix, X, Y, Z, s.X, s.Y, s.Z, p.X, p.Y, p.Z);
    return &m_Matrix;
}

msmatrix* tZQLocator::CalculateWorld(msmatrix* pResult, const msmatrix* pParent)
{
    // The local matrix is brought up to date before pResult is checked, so a rejected pointer
    // still leaves it built.
    if (!(m_State & STATE_MATRIXVALID))
        GetMatrix();
    const uintptr_t address = reinterpret_cast<uintptr_t>(pResult);
    const bool valid = pResult != nullptr && address != 0xFFFFFFFFu && address != 0xA110CCEDu;
    ZQASSERTF(valid, ("Invalid Pointer '%s' = 0x%08X", "pResult", static_cast<unsigned>(address)));
    if (!valid)
        return nullptr;
    ZQMatrix_Multiply(pResult, pParent, &m_Matrix.m_Matrix);
    // The bit records only that a product was made, not with which parent; the result lives in
    // pResult alone, so a moved parent needs a new call.
    m_State |= STATE_WORLDCALCULATED;
    return pResult;
}
