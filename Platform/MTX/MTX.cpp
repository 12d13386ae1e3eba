/*
 * Matrix, quaternion and vector arithmetic in plain floats. An Mtx is three rows of four with the
 * translation in column 3 and an implied fourth row of 0 0 0 1; vectors are columns multiplied
 * from the right. Matrix results are mostly built in a local array and copied out by Store, so the
 * output may be the same object as an input. The projections fill a full 4x4, and the light
 * variants fold a texture scale and offset into three rows. No state is kept between calls.
 */
#include "Platform/MTX/MTX.h"

#include <cmath>
#include <cstring>

namespace
{
void Store(const float (&src)[3][4], Mtx dst)
{
    std::memcpy(dst, src, sizeof src);
}
} // namespace

void C_MTXIdentity(Mtx m)
{
    const float unity[3][4] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    Store(unity, m);
}

void C_MTXCopy(const Mtx src, Mtx dst)
{
    if (src != dst)
        std::memmove(dst, src, sizeof(float) * 12);
}

// The product applies b first, then a.
void C_MTXConcat(const Mtx a, const Mtx b, Mtx ab)
{
    float r[3][4];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 4; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        // b's implied fourth row is 0 0 0 1, so a's translation enters column 3 alone.
        r[i][3] += a[i][3];
    }
    Store(r, ab);
}

// Returns 0 and leaves inv untouched when the determinant is exactly zero.
uint32_t C_MTXInverse(const Mtx src, Mtx inv)
{
    // The 3x3 part inverts through its adjugate; the translation follows as -R^-1.t.
    float r[3][4];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
        {
            // The wrapped indices give each cofactor its sign, and using i and j swapped
            // transposes in the same step: r[0][1] is src[2][1] * src[0][2] - src[2][2] *
            // src[0][1].
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3, i1 = (i + 1) % 3, i2 = (i + 2) % 3;
            r[i][j] = src[j1][i1] * src[j2][i2] - src[j1][i2] * src[j2][i1];
        }
    }
    const float det = src[0][0] * r[0][0] + src[0][1] * r[1][0] + src[0][2] * r[2][0];
    if (det == 0.0f)
        return 0;
    const float d = 1.0f / det;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r[i][j] *= d;
    // Needs the 3x3 part already divided by the determinant. A pure move by 5 along x gives -5
    // here.
    for (int i = 0; i < 3; ++i)
        r[i][3] = -(r[i][0] * src[0][3] + r[i][1] * src[1][3] + r[i][2] * src[2][3]);
    Store(r, inv);
    return 1;
}

void C_MTXTrans(Mtx m, float x, float y, float z)
{
    C_MTXIdentity(m);
    m[0][3] = x;
    m[1][3] = y;
    m[2][3] = z;
}

void C_MTXScale(Mtx m, float x, float y, float z)
{
    const float scale[3][4] = {{x, 0.0f, 0.0f, 0.0f}, {0.0f, y, 0.0f, 0.0f}, {0.0f, 0.0f, z, 0.0f}};
    Store(scale, m);
}

void C_MTXQuat(Mtx m, const Quaternion* q)
{
    const float norm = q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w;
    // Dividing by the squared length lets q have any length, and an all-zero q gives the identity.
    // With z and w 1 and the rest 0, norm is 2 and s is 1: a quarter turn about z.
    const float s = norm > 0.0f ? 2.0f / norm : 0.0f;
    const float xs = q->x * s, ys = q->y * s, zs = q->z * s;
    const float wx = q->w * xs, wy = q->w * ys, wz = q->w * zs;
    const float xx = q->x * xs, xy = q->x * ys, xz = q->x * zs;
    const float yy = q->y * ys, yz = q->y * zs, zz = q->z * zs;
    const float r[3][4] = {{1.0f - (yy + zz), xy - wz, xz + wy, 0.0f},
                           {xy + wz, 1.0f - (xx + zz), yz - wx, 0.0f},
                           {xz - wy, yz + wx, 1.0f - (xx + yy), 0.0f}};
    Store(r, m);
}

// Expects a pure rotation in the 3x3 part, as scale is not taken out; column 3 is ignored.
void C_QUATMtx(Quaternion* r, const Mtx m)
{
    // Take the root of the largest of the four diagonal combinations, which keeps the division well conditioned.
    const float trace = m[0][0] + m[1][1] + m[2][2];
    Quaternion q;
    if (trace > 0.0f)
    {
        // For a rotation, trace + 1 is four times w squared, so s is 2w: the identity has trace 3,
        // s 2 and w 1.
        const float s = std::sqrt(trace + 1.0f);
        q.w = 0.5f * s;
        const float t = 0.5f / s;
        q.x = (m[2][1] - m[1][2]) * t;
        q.y = (m[0][2] - m[2][0]) * t;
        q.z = (m[1][0] - m[0][1]) * t;
    }
    else
    {
        int i = 0;
        if (m[1][1] > m[0][0])
            i = 1;
        if (m[2][2] > m[i][i])
            i = 2;
        // j and k follow i in cyclic order, which keeps the signs right. A half turn about x has
        // the diagonal 1, -1, -1, so i is 0, s is 2 and x is 1.
        const int j = (i + 1) % 3;
        const int k = (j + 1) % 3;
        const float s = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.0f);
        float v[3];
        v[i] = 0.5f * s;
        const float t = s != 0.0f ? 0.5f / s : 0.0f;
        q.w = (m[k][j] - m[j][k]) * t;
        v[j] = (m[j][i] + m[i][j]) * t;
        v[k] = (m[k][i] + m[i][k]) * t;
        q.x = v[0];
        q.y = v[1];
        q.z = v[2];
    }
    *r = q;
}

// Hamilton product: the result turns by q first, then by p.
void C_QUATMultiply(const Quaternion* p, const Quaternion* q, Quaternion* pq)
{
    Quaternion r;
    r.x = p->w * q->x + p->x * q->w + p->y * q->z - p->z * q->y;
    r.y = p->w * q->y + p->y * q->w + p->z * q->x - p->x * q->z;
    r.z = p->w * q->z + p->z * q->w + p->x * q->y - p->y * q->x;
    r.w = p->w * q->w - p->x * q->x - p->y * q->y - p->z * q->z;
    *pq = r;
}

void C_QUATSlerp(const Quaternion* p, const Quaternion* q, Quaternion* r, float t)
{
    float cosTheta = p->x * q->x + p->y * q->y + p->z * q->z + p->w * q->w;
    float sign = 1.0f;
    // q and -q are the same rotation, so a negative dot product is flipped to take the shorter way
    // round. At t = 1 the result is then -q.
    if (cosTheta < 0.0f)
    {
        cosTheta = -cosTheta;
        sign = -1.0f;
    }
    float tp, tq;
    // The limit keeps acos from a value rounded above 1 and the division from a sine near 0. For
    // unit quaternions with dot product 0, t = 0.5 gives both weights 0.7071.
    if (cosTheta < 0.9999f)
    {
        const float theta = std::acos(cosTheta);
        const float invSin = 1.0f / std::sin(theta);
        tp = std::sin((1.0f - t) * theta) * invSin;
        tq = std::sin(t * theta) * invSin;
    }
    else
    {
        // Nearly the same rotation: the arc is a straight line to single precision.
        tp = 1.0f - t;
        tq = t;
    }
    tq *= sign;
    Quaternion out;
    out.x = tp * p->x + tq * q->x;
    out.y = tp * p->y + tq * q->y;
    out.z = tp * p->z + tq * q->z;
    out.w = tp * p->w + tq * q->w;
    *r = out;
}

// For normals. The translation drops out in C_MTXTranspose, and a singular src returns 0 with
// invXpose unwritten.
uint32_t C_MTXInvXpose(const Mtx src, Mtx invXpose)
{
    Mtx inv;
    if (!C_MTXInverse(src, inv))
        return 0;
    C_MTXTranspose(inv, invXpose);
    return 1;
}

void C_MTXTranspose(const Mtx src, Mtx xPose)
{
    float r[3][4];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            r[i][j] = src[j][i];
        r[i][3] = 0.0f;
    }
    Store(r, xPose);
}

void C_MTXRotAxisRad(Mtx m, const Vec* axis, float rad)
{
    Vec a;
    C_VECNormalize(axis, &a);
    // C_VECNormalize leaves a zero axis at zero. Without this case the result would be cos(rad)
    // times the identity, not a rotation.
    if (a.x == 0.0f && a.y == 0.0f && a.z == 0.0f)
    {
        C_MTXIdentity(m);
        return;
    }
    const float c = std::cos(rad), s = std::sin(rad), t = 1.0f - c;
    const float r[3][4] = {{t * a.x * a.x + c, t * a.x * a.y - s * a.z, t * a.x * a.z + s * a.y, 0.0f},
                           {t * a.x * a.y + s * a.z, t * a.y * a.y + c, t * a.y * a.z - s * a.x, 0.0f},
                           {t * a.x * a.z - s * a.y, t * a.y * a.z + s * a.x, t * a.z * a.z + c, 0.0f}};
    Store(r, m);
}

void C_MTXMultVec(const Mtx m, const Vec* src, Vec* dst)
{
    const Vec v = *src;
    dst->x = m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z + m[0][3];
    dst->y = m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z + m[1][3];
    dst->z = m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z + m[2][3];
}

// Leaves column 3 out, for directions, which a translation must not move.
void C_MTXMultVecSR(const Mtx m, const Vec* src, Vec* dst)
{
    const Vec v = *src;
    dst->x = m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z;
    dst->y = m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z;
    dst->z = m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z;
}

// Working in place is fine when both bases are equal, since C_MTXMultVec copies each vector before
// writing it.
void PSMTXMultVecArray(const Mtx m, const Vec* srcBase, Vec* dstBase, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        C_MTXMultVec(m, srcBase + i, dstBase + i);
}

// Depth comes out as -1 at z = -n and 0 at z = -f. Each pair (l and r, t and b, n and f) must
// differ, as its difference is a divisor.
void C_MTXOrtho(Mtx44 m, float t, float b, float l, float r, float n, float f)
{
    std::memset(m, 0, sizeof(float) * 16);
    m[0][0] = 2.0f / (r - l);
    m[0][3] = -(r + l) / (r - l);
    m[1][1] = 2.0f / (t - b);
    m[1][3] = -(t + b) / (t - b);
    m[2][2] = -1.0f / (f - n);
    m[2][3] = -f / (f - n);
    m[3][3] = 1.0f;
}

void C_MTXFrustum(Mtx44 m, float t, float b, float l, float r, float n, float f)
{
    std::memset(m, 0, sizeof(float) * 16);
    m[0][0] = 2.0f * n / (r - l);
    m[0][2] = (r + l) / (r - l);
    m[1][1] = 2.0f * n / (t - b);
    m[1][2] = (t + b) / (t - b);
    m[2][2] = -n / (f - n);
    m[2][3] = -(f * n) / (f - n);
    // Makes w equal to -z. Depth after the division is -1 at z = -n and 0 at z = -f.
    m[3][2] = -1.0f;
}

void C_MTXPerspective(Mtx44 m, float fovY, float aspect, float n, float f)
{
    // fovY is the full vertical angle in degrees: 90 gives 1.
    const float cot = 1.0f / std::tan(fovY * 0.5f * 3.14159265358979f / 180.0f);
    std::memset(m, 0, sizeof(float) * 16);
    m[0][0] = cot / aspect;
    m[1][1] = cot;
    m[2][2] = -n / (f - n);
    m[2][3] = -(f * n) / (f - n);
    m[3][2] = -1.0f;
}

// Scales whole rows, so the scale acts after src; the fourth row keeps its values.
void C_MTX44ScaleApply(const Mtx44 src, Mtx44 dst, float x, float y, float z)
{
    const float scale[4] = {x, y, z, 1.0f};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            dst[i][j] = src[i][j] * scale[i];
}

void C_MTXLightFrustum(Mtx m, float t, float b, float l, float r, float n, float scaleS, float scaleT, float transS,
                       float transT)
{
    // The third row yields the divisor -z, so the offset is subtracted here to come out added
    // after the division. With scale and offset both 0.5, the range -1 to 1 becomes 0 to 1.
    const float rows[3][4] = {{2.0f * n / (r - l) * scaleS, 0.0f, (r + l) / (r - l) * scaleS - transS, 0.0f},
                              {0.0f, 2.0f * n / (t - b) * scaleT, (t + b) / (t - b) * scaleT - transT, 0.0f},
                              {0.0f, 0.0f, -1.0f, 0.0f}};
    Store(rows, m);
}

void C_MTXLightPerspective(Mtx m, float fovY, float aspect, float scaleS, float scaleT, float transS, float transT)
{
    const float cot = 1.0f / std::tan(fovY * 0.5f * 3.14159265358979f / 180.0f);
    const float rows[3][4] = {
        {cot / aspect * scaleS, 0.0f, -transS, 0.0f}, {0.0f, cot * scaleT, -transT, 0.0f}, {0.0f, 0.0f, -1.0f, 0.0f}};
    Store(rows, m);
}

void C_MTXLightOrtho(Mtx m, float t, float b, float l, float r, float scaleS, float scaleT, float transS, float transT)
{
    // The third row yields a constant 1, so nothing is divided by depth and the offset is added
    // directly.
    const float rows[3][4] = {{2.0f / (r - l) * scaleS, 0.0f, 0.0f, -(r + l) / (r - l) * scaleS + transS},
                              {0.0f, 2.0f / (t - b) * scaleT, 0.0f, -(t + b) / (t - b) * scaleT + transT},
                              {0.0f, 0.0f, 0.0f, 1.0f}};
    Store(rows, m);
}

void C_VECNormalize(const Vec* src, Vec* unit)
{
    const float mag = std::sqrt(C_VECSquareMag(src));
    if (mag == 0.0f)
    {
        *unit = *src;
        return;
    }
    *unit = {src->x / mag, src->y / mag, src->z / mag};
}

float C_VECSquareMag(const Vec* v)
{
    return v->x * v->x + v->y * v->y + v->z * v->z;
}

float C_VECDotProduct(const Vec* a, const Vec* b)
{
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

void C_VECCrossProduct(const Vec* a, const Vec* b, Vec* axb)
{
    const Vec r{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    *axb = r;
}

// Both inputs are negated, so the result points back against them: (0, 0, -1) given twice yields
// (0, 0, 1). Inputs that cancel exactly give a zero vector.
void C_VECHalfAngle(const Vec* a, const Vec* b, Vec* half)
{
    Vec ua, ub;
    C_VECNormalize(a, &ua);
    C_VECNormalize(b, &ub);
    const Vec sum{-ua.x - ub.x, -ua.y - ub.y, -ua.z - ub.z};
    if (C_VECSquareMag(&sum) == 0.0f)
    {
        *half = {0.0f, 0.0f, 0.0f};
        return;
    }
    C_VECNormalize(&sum, half);
}
