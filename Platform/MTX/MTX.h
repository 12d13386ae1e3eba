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
