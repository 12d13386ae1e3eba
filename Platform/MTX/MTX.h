// Host implementation of the console's matrix and quaternion calls.
//
// A Mtx is three rows of four floats: the 3x3 rotation and scale part in columns 0 to 2 and the translation in
// column 3. Vectors are columns multiplied from the right (v' = M.v). Every call reads and writes those twelve
// floats only, so a 4x4 matrix handed over by its first row keeps its fourth row untouched.
// A result may be the same matrix or quaternion as a source.
#pragma once

#include <cstdint>

typedef float Mtx[3][4];
typedef float (*MtxPtr)[4];
// A projection: four rows of four floats.
typedef float Mtx44[4][4];
typedef float (*Mtx44Ptr)[4];

struct Vec
{
    float x, y, z;
};

struct Quaternion
{
    float x, y, z, w;
};

void C_MTXIdentity(Mtx m);
void C_MTXCopy(const Mtx src, Mtx dst);
// ab = a.b: b is applied first.
void C_MTXConcat(const Mtx a, const Mtx b, Mtx ab);
// Inverse of an affine 3x4 matrix. Returns 0 and leaves inv unchanged when the matrix cannot be inverted.
uint32_t C_MTXInverse(const Mtx src, Mtx inv);
void C_MTXTrans(Mtx m, float x, float y, float z);
void C_MTXScale(Mtx m, float x, float y, float z);

// Rotation matrix of a quaternion (normalised on the way), translation 0.
void C_MTXQuat(Mtx m, const Quaternion* q);
// Unit quaternion of the rotation part of a matrix.
void C_QUATMtx(Quaternion* r, const Mtx m);
// pq = p.q (Hamilton product).
void C_QUATMultiply(const Quaternion* p, const Quaternion* q, Quaternion* pq);
// Spherical linear interpolation from p (t = 0) to q (t = 1), along the shorter arc.
void C_QUATSlerp(const Quaternion* p, const Quaternion* q, Quaternion* r, float t);

// Inverse transpose of the 3x3 part (for normals), translation 0. Returns 0 and leaves the result unchanged when
// the matrix cannot be inverted.
uint32_t C_MTXInvXpose(const Mtx src, Mtx invXpose);
// Transpose of the 3x3 part, translation 0.
void C_MTXTranspose(const Mtx src, Mtx xPose);
// Rotation by rad radians about the axis (normalised on the way; a zero axis gives the identity).
void C_MTXRotAxisRad(Mtx m, const Vec* axis, float rad);
// dst = m.src with translation; MultVecSR without it (rotation and scale only); the array form over count vectors.
void C_MTXMultVec(const Mtx m, const Vec* src, Vec* dst);
void C_MTXMultVecSR(const Mtx m, const Vec* src, Vec* dst);
void PSMTXMultVecArray(const Mtx m, const Vec* srcBase, Vec* dstBase, uint32_t count);

// Projections for the graphics layer: eye space looks down -z; clip depth runs from -w at the near plane to 0 at
// the far plane.
void C_MTXOrtho(Mtx44 m, float t, float b, float l, float r, float n, float f);
void C_MTXFrustum(Mtx44 m, float t, float b, float l, float r, float n, float f);
// fovY in degrees, aspect = width / height.
void C_MTXPerspective(Mtx44 m, float fovY, float aspect, float n, float f);
// dst = diag(x, y, z, 1).src: the first three rows scaled.
void C_MTX44ScaleApply(const Mtx44 src, Mtx44 dst, float x, float y, float z);

// Texture projections (3x4) that map eye space into texture coordinates 0 to 1 across the volume, scaled by
// scaleS/scaleT and moved by transS/transT; the frustum and perspective forms divide by the third coordinate.
void C_MTXLightFrustum(Mtx m, float t, float b, float l, float r, float n, float scaleS, float scaleT, float transS,
                       float transT);
void C_MTXLightPerspective(Mtx m, float fovY, float aspect, float scaleS, float scaleT, float transS, float transT);
void C_MTXLightOrtho(Mtx m, float t, float b, float l, float r, float scaleS, float scaleT, float transS, float transT);

// Vectors. A zero vector normalises to itself.
void C_VECNormalize(const Vec* src, Vec* unit);
float C_VECSquareMag(const Vec* v);
float C_VECDotProduct(const Vec* a, const Vec* b);
void C_VECCrossProduct(const Vec* a, const Vec* b, Vec* axb);
// The unit vector half way between the reversed directions of a and b: normalise(-unit(a) - unit(b)); zero when
// they cancel.
void C_VECHalfAngle(const Vec* a, const Vec* b, Vec* half);
