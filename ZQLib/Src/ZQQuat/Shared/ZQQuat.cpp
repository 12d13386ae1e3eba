/*
 * Does the quaternion arithmetic by copying the engine's type into the platform's Quaternion,
 * calling the matrix library's C routines and copying the result back. Quaternion results are
 * built in a local first or written component by component, so an output may be the same object as
 * an input. Euler angles go through the integer sine table, the axis and angle form through the
 * precise sine and cosine.
 */
#include "ZQQuat/ZQQuat.h"

#include "ZQTrig/ZQTrig.h"

namespace
{
Quaternion ToPlatform(const zqquat* q)
{
    return Quaternion{q->X, q->Y, q->Z, q->W};
}

void FromPlatform(const Quaternion& p, zqquat* q)
{
    q->X = p.x;
    q->Y = p.y;
    q->Z = p.z;
    q->W = p.w;
}
} // namespace

void ZQQuat_Initialise() {}

void ZQQuat_Identity(zqquat* q)
{
    q->X = 0.0f;
    q->Y = 0.0f;
    q->Z = 0.0f;
    q->W = 1.0f;
}

void ZQQuat_Multiply(const zqquat* pA, const zqquat* pB, zqquat* pOut)
{
    const Quaternion a = ToPlatform(pA);
    const Quaternion b = ToPlatform(pB);
    Quaternion r;
    C_QUATMultiply(&a, &b, &r);
    FromPlatform(r, pOut);
}

// The first product is written out by hand because v has no scalar part, which drops a quarter of
// the terms. Both inputs are read before out is written, so out may be v.
void ZQQuat_Multiply(const zqquat* q, const zqvector* v, zqvector* out)
{
    // t = q.(v, 0)
    const float tX = q->W * v->X + q->Y * v->Z - q->Z * v->Y;
    const float tY = q->W * v->Y + q->Z * v->X - q->X * v->Z;
    const float tZ = q->W * v->Z + q->X * v->Y - q->Y * v->X;
    const float tW = -(q->X * v->X + q->Y * v->Y + q->Z * v->Z);
    // out = t.q*
    const Quaternion t{tX, tY, tZ, tW};
    const Quaternion conj{-q->X, -q->Y, -q->Z, q->W};
    Quaternion r;
    C_QUATMultiply(&t, &conj, &r);
    out->X = r.x;
    out->Y = r.y;
    out->Z = r.z;
    out->pad = r.w;
}

void ZQQuat_Conjugate(const zqquat* pIn, zqquat* pOut)
{
    pOut->X = -pIn->X;
    pOut->Y = -pIn->Y;
    pOut->Z = -pIn->Z;
    pOut->W = pIn->W;
}

void ZQQuat_CreateMatrix(const zqquat* q, msmatrix* pM)
{
    const Quaternion p = ToPlatform(q);
    C_MTXQuat(pM->m34, &p);
}

void ZQQuat_CreateQuat(const msmatrix* pM, zqquat* q)
{
    Quaternion p;
    C_QUATMtx(&p, pM->m34);
    FromPlatform(p, q);
}

void ZQQuat_Interpolate(const zqquat* pA, const zqquat* pB, float t, zqquat* pOut)
{
    const Quaternion a = ToPlatform(pA);
    const Quaternion b = ToPlatform(pB);
    Quaternion r;
    C_QUATSlerp(&a, &b, &r, t);
    FromPlatform(r, pOut);
}

void ZQQuat_EulerToQuat(zqquat* q, int32_t X, int32_t Y, int32_t Z)
{
    // A quaternion holds half angles: a quarter turn of 1024 units looks up 512. The division
    // drops the odd unit, so 5 and 4 give the same entry, and the mask brings negative angles into
    // the table.
    const int32_t hX = (X / 2) & ZQTRIG_ANGLE_MASK;
    const int32_t hY = (Y / 2) & ZQTRIG_ANGLE_MASK;
    const int32_t hZ = (Z / 2) & ZQTRIG_ANGLE_MASK;
    const float sX = ZQTrig_TableSin(hX), cX = ZQTrig_TableCos(hX);
    const float sY = ZQTrig_TableSin(hY), cY = ZQTrig_TableCos(hY);
    const float sZ = ZQTrig_TableSin(hZ), cZ = ZQTrig_TableCos(hZ);
    // This is qX.qY.qZ with its vector part negated, that is, its conjugate: positive angles turn
    // the opposite way to ZQQuat_Set's.
    q->W = cX * cY * cZ - sX * sY * sZ;
    q->X = -(sX * cY * cZ + cX * sY * sZ);
    q->Y = -(cX * sY * cZ - sX * cY * sZ);
    q->Z = -(cX * cY * sZ + sX * sY * cZ);
}

void ZQQuat_Set(zqquat* q, zqvector* axis, float angle)
{
    float sc[2];
    ZQTrig_PreciseSinCos(sc, 0.5f * angle);
    // 0.0001 is 0.01 squared; the test keeps a near-zero axis from being divided by its own
    // length.
    if (ZQVector_LengthSquared(axis) > 0.0001f)
        ZQVector_Normalise(axis);
    q->X = sc[0] * axis->X;
    q->Y = sc[0] * axis->Y;
    q->Z = sc[0] * axis->Z;
    q->W = sc[1];
}
