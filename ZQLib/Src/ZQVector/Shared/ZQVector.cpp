/*
 * Computes component-wise, length, product and matrix operations on vectors of X, Y and Z. The
 * member functions return new vectors, while the free functions generally write through their
 * first pointer and hand it back so that calls can be nested. Lengths come in two ways: the
 * members take a square root directly, and the free functions multiply the squared length by a
 * reciprocal root, so the last bit may differ.
 */
#include "ZQVector/ZQVector.h"

#include "ZQDebug/ZQDebug.h"
#include "ZQMatrix/ZQMatrix.h"

#include <cmath>

namespace
{
// One Newton step on the reciprocal-root estimate: r = e * 0.5 * (3 - L2 * e^2). The host's estimate is exact,
// so the step only settles the last bit as the console's refinement did.
float RefinedRecipRoot(float lengthSquared)
{
    // The argument must be above 0: for 0 the estimate is infinite and the step below turns it
    // into NaN.
    const float e = 1.0f / std::sqrt(lengthSquared);
    // For 4 the estimate is 0.5, and the step gives 0.5 * 0.5 * (3 - 4 * 0.25) = 0.5 again.
    return e * 0.5f * (3.0f - lengthSquared * (e * e));
}
} // namespace

float zqvector::Length() const
{
    // The runtime's single-precision root, not ZQMath::sqrt: the length is as exact as the library makes it.
    return std::sqrt(LengthSquared());
}

zqvector zqvector::Abs() const
{
    return zqvector(std::fabs(X), std::fabs(Y), std::fabs(Z));
}

zqvector zqvector::Min(const zqvector& v) const
{
    // Each component is chosen alone, so (1, 5, 0) and (3, 2, 0) give (1, 2, 0), which is neither
    // input.
    return zqvector(X < v.X ? X : v.X, Y < v.Y ? Y : v.Y, Z < v.Z ? Z : v.Z);
}

zqvector zqvector::Max(const zqvector& v) const
{
    return zqvector(X > v.X ? X : v.X, Y > v.Y ? Y : v.Y, Z > v.Z ? Z : v.Z);
}

zqvector zqvector::Normalised() const
{
    const float length = Length();
    // A NaN length fails this test too and takes the reported path.
    if (length > 0.0f)
    {
        const float inv = 1.0f / length;
        return zqvector(X * inv, Y * inv, Z * inv);
    }
    ZQASSERT(false, "Normalizing a zero vector");
    return zqvector(0.0f, 0.0f, 0.0f);
}

zqvector* ZQVector_Set(zqvector* A, float fX, float fY, float fZ)
{
    A->X = fX;
    A->Y = fY;
    A->Z = fZ;
    return A;
}

zqvector* ZQVector_Copy(zqvector* A, const zqvector* B)
{
    A->X = B->X;
    A->Y = B->Y;
    A->Z = B->Z;
    return A;
}

zqvector* ZQVector_Add(zqvector* A, const zqvector* B, const zqvector* C)
{
    A->X = B->X + C->X;
    A->Y = B->Y + C->Y;
    A->Z = B->Z + C->Z;
    return A;
}

zqvector* ZQVector_Sub(zqvector* A, const zqvector* B, const zqvector* C)
{
    A->X = B->X - C->X;
    A->Y = B->Y - C->Y;
    A->Z = B->Z - C->Z;
    return A;
}

zqvector* ZQVector_Scale(zqvector* A, const zqvector* B, float s)
{
    A->X = s * B->X;
    A->Y = s * B->Y;
    A->Z = s * B->Z;
    return A;
}

zqvector* ZQVector_Neg(zqvector* A)
{
    A->X = -A->X;
    A->Y = -A->Y;
    A->Z = -A->Z;
    return A;
}

float ZQVector_Dot(const zqvector* A, const zqvector* B)
{
    return A->X * B->X + A->Y * B->Y + A->Z * B->Z;
}

float ZQVector_LengthSquared(const zqvector* A)
{
    return A->X * A->X + A->Y * A->Y + A->Z * A->Z;
}

float ZQVector_Length(const zqvector* A)
{
    const float l2 = ZQVector_LengthSquared(A);
    if (l2 == 0.0f)
        return 0.0f;
    // L2 / sqrt(L2) is the length: (3, 4, 0) gives 25 * 0.2 = 5.
    return l2 * RefinedRecipRoot(l2);
}

float ZQVector_NormaliseLength(zqvector* A)
{
    if (A->X == 0.0f && A->Y == 0.0f && A->Z == 0.0f)
        return 0.0f;
    const float l2 = ZQVector_LengthSquared(A);
    const float r = RefinedRecipRoot(l2);
    A->X *= r;
    A->Y *= r;
    A->Z *= r;
    return l2 * r;
}

zqvector* ZQVector_Normalise(zqvector* A)
{
    ZQVector_NormaliseLength(A);
    return A;
}

zqvector* ZQVector_Cross(zqvector* A, const zqvector* B, const zqvector* C)
{
    // All three results are worked out before A is written, so A may be B or C. X cross Y gives Z.
    const float x = B->Y * C->Z - B->Z * C->Y;
    const float y = B->Z * C->X - B->X * C->Z;
    const float z = B->X * C->Y - B->Y * C->X;
    A->X = x;
    A->Y = y;
    A->Z = z;
    return A;
}

bool ZQVector_IsEqual(const zqvector* A, const zqvector* B)
{
    // Exact comparison without a tolerance: a NaN component makes the vectors unequal, and W is
    // ignored.
    return A->X == B->X && A->Y == B->Y && A->Z == B->Z;
}

zqvector* ZQVector_TransformCoord(zqvector* A, const zqvector* B, const msmatrix* M)
{
    // Rows are the first index and the translation is the fourth column. The locals let A be B.
    const float(*m)[4] = M->m44;
    const float x = m[0][0] * B->X + m[0][1] * B->Y + m[0][2] * B->Z + m[0][3];
    const float y = m[1][0] * B->X + m[1][1] * B->Y + m[1][2] * B->Z + m[1][3];
    const float z = m[2][0] * B->X + m[2][1] * B->Y + m[2][2] * B->Z + m[2][3];
    A->X = x;
    A->Y = y;
    A->Z = z;
    return A;
}

zqvector* ZQVector_TransformNorm(zqvector* A, const zqvector* B, const msmatrix* M)
{
    // The fourth column is left out, so a direction is not shifted, but a scale in M still changes
    // its length.
    const float(*m)[4] = M->m44;
    const float x = m[0][0] * B->X + m[0][1] * B->Y + m[0][2] * B->Z;
    const float y = m[1][0] * B->X + m[1][1] * B->Y + m[1][2] * B->Z;
    const float z = m[2][0] * B->X + m[2][1] * B->Y + m[2][2] * B->Z;
    A->X = x;
    A->Y = y;
    A->Z = z;
    return A;
}
