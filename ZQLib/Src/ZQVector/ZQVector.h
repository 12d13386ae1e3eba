// The engine's vector and point type, and the free functions on it.
#pragma once

#include <cstdint>

union msmatrix;

// Euler angles in 4096ths of a turn.
struct sintVector
{
    int32_t X;
    int32_t Y;
    int32_t Z;
};

// Four floats; most operations use X, Y and Z only and leave the fourth (W) alone.
class zqvector
{
  public:
    float X;
    float Y;
    float Z;
    float pad; // W

    zqvector() = default;
    zqvector(const zqvector&) = default;
    zqvector& operator=(const zqvector&) = default;
    zqvector(float fX, float fY, float fZ) : X(fX), Y(fY), Z(fZ), pad(0.0f) {}
    zqvector(float fX, float fY, float fZ, float fW) : X(fX), Y(fY), Z(fZ), pad(fW) {}
    explicit zqvector(float f) : X(f), Y(f), Z(f), pad(f) {}

    // X, Y and Z take the value; W is kept.
    zqvector& operator=(float f)
    {
        X = Y = Z = f;
        return *this;
    }

    void Set(float fX, float fY, float fZ, float fW)
    {
        X = fX;
        Y = fY;
        Z = fZ;
        pad = fW;
    }
    void SetX(float f) { X = f; }
    void SetY(float f) { Y = f; }
    void SetZ(float f) { Z = f; }
    void SetW(float f) { pad = f; }
    float GetX() const { return X; }
    float GetY() const { return Y; }
    float GetZ() const { return Z; }
    float GetW() const { return pad; }
    void ChangeX(float fXDelta) { X += fXDelta; }
    void ChangeY(float fYDelta) { Y += fYDelta; }
    void ChangeZ(float fZDelta) { Z += fZDelta; }

    zqvector& operator+=(const zqvector& v)
    {
        X += v.X;
        Y += v.Y;
        Z += v.Z;
        return *this;
    }
    zqvector& operator-=(const zqvector& v)
    {
        X -= v.X;
        Y -= v.Y;
        Z -= v.Z;
        return *this;
    }
    zqvector& operator+=(float f)
    {
        X += f;
        Y += f;
        Z += f;
        return *this;
    }
    zqvector& operator-=(float f)
    {
        X -= f;
        Y -= f;
        Z -= f;
        return *this;
    }
    zqvector& operator*=(float f)
    {
        X *= f;
        Y *= f;
        Z *= f;
        return *this;
    }

    float Dot(const zqvector& v) const { return X * v.X + Y * v.Y + Z * v.Z; }
    float LengthSquared() const { return Dot(*this); }
    float Length() const;
    zqvector Abs() const;
    zqvector Min(const zqvector& v) const;
    zqvector Max(const zqvector& v) const;
    // Unit vector (W 0); a zero vector is reported and gives (0, 0, 0).
    zqvector Normalised() const;
    void Load4(const float* p)
    {
        X = p[0];
        Y = p[1];
        Z = p[2];
        pad = p[3];
    }
};

// Results go through the first pointer and touch X, Y and Z only.
zqvector* ZQVector_Set(zqvector* A, float fX, float fY, float fZ);
zqvector* ZQVector_Copy(zqvector* A, const zqvector* B);
zqvector* ZQVector_Add(zqvector* A, const zqvector* B, const zqvector* C);
zqvector* ZQVector_Sub(zqvector* A, const zqvector* B, const zqvector* C);
zqvector* ZQVector_Scale(zqvector* A, const zqvector* B, float s);
zqvector* ZQVector_Neg(zqvector* A);
float ZQVector_Dot(const zqvector* A, const zqvector* B);
float ZQVector_LengthSquared(const zqvector* A);
// Length through the refined reciprocal root; 0 for a zero length.
float ZQVector_Length(const zqvector* A);
// Scales A to unit length and returns the former length; a vector with X, Y and Z all 0 is left alone (0).
float ZQVector_NormaliseLength(zqvector* A);
zqvector* ZQVector_Normalise(zqvector* A);
// A = B x C.
zqvector* ZQVector_Cross(zqvector* A, const zqvector* B, const zqvector* C);
bool ZQVector_IsEqual(const zqvector* A, const zqvector* B);
// A = rows 0 to 2 of M applied to (B, 1): rotation, scale and translation.
zqvector* ZQVector_TransformCoord(zqvector* A, const zqvector* B, const msmatrix* M);
// A = the 3x3 part of M applied to B (no translation).
zqvector* ZQVector_TransformNorm(zqvector* A, const zqvector* B, const msmatrix* M);
