// The engine's quaternion and the operations on it; angles given as integers use 4096 units per turn.
#pragma once

#include "ZQMatrix/ZQMatrix.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

class zqquat
{
  public:
    float X;
    float Y;
    float Z;
    float W;

    void SetW(float f) { W = f; }
    float GetW() const { return W; }
};
static_assert(sizeof(zqquat) == 16, "zqquat is four floats");

void ZQQuat_Initialise();
// (0, 0, 0, 1).
void ZQQuat_Identity(zqquat* q);
// pOut = pA.pB (Hamilton product).
void ZQQuat_Multiply(const zqquat* pA, const zqquat* pB, zqquat* pOut);
// Rotates v by q: all four components of q.(v, 0).q* go to out (its W gets the scalar part, about 0).
void ZQQuat_Multiply(const zqquat* q, const zqvector* v, zqvector* out);
// (-X, -Y, -Z, W).
void ZQQuat_Conjugate(const zqquat* pIn, zqquat* pOut);
// Rotation matrix of q, rows 0 to 2, translation 0.
void ZQQuat_CreateMatrix(const zqquat* q, msmatrix* pM);
// Quaternion of the rotation in pM.
void ZQQuat_CreateQuat(const msmatrix* pM, zqquat* q);
// Spherical linear interpolation from pA (t = 0) to pB (t = 1).
void ZQQuat_Interpolate(const zqquat* pA, const zqquat* pB, float t, zqquat* pOut);
// From integer Euler angles.
void ZQQuat_EulerToQuat(zqquat* q, int32_t X, int32_t Y, int32_t Z);
// From an axis and an angle in radians; an axis longer than 0.01 is normalised in place.
void ZQQuat_Set(zqquat* q, zqvector* axis, float angle);
