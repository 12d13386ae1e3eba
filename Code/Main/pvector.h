// The game's small maths layer over the engine's vector and quaternion: a 3-D vector, a rotation quaternion and a
// 2-D vector, in single precision. Every pvector made or stored by these operations has W 0.
#pragma once

#include "ZQQuat/ZQQuat.h"
#include "ZQVector/ZQVector.h"

class pquat;

class pvector : public zqvector
{
  public:
    pvector() : zqvector(0.0f, 0.0f, 0.0f, 0.0f) {}
    pvector(const float& x, const float& y, const float& z) : zqvector(x, y, z, 0.0f) {}
    pvector(const zqvector& v) : zqvector(v.X, v.Y, v.Z, 0.0f) {}
    pvector(const pvector& v) = default;

    pvector& operator=(const pvector& v);
    pvector& operator=(const zqvector& v);

    pvector operator+(const pvector& v) const { return pvector(X + v.X, Y + v.Y, Z + v.Z); }
    pvector operator+(const zqvector& v) const { return pvector(X + v.X, Y + v.Y, Z + v.Z); }
    pvector operator-(const pvector& v) const { return pvector(X - v.X, Y - v.Y, Z - v.Z); }
    pvector operator-(const zqvector& v) const { return pvector(X - v.X, Y - v.Y, Z - v.Z); }
    pvector& operator+=(const pvector& v);
    pvector& operator-=(const pvector& v);
    pvector operator*(float f) const { return pvector(X * f, Y * f, Z * f); }
    pvector& operator*=(float f);
    // The dot product.
    float operator*(const pvector& v) const { return X * v.X + Y * v.Y + Z * v.Z; }
    // The cross product.
    pvector operator^(const pvector& v) const
    {
        return pvector(Y * v.Z - Z * v.Y, Z * v.X - X * v.Z, X * v.Y - Y * v.X);
    }

    float Magnitude() const;
    float MagnitudeSQR() const { return X * X + Y * Y + Z * Z; }
    // Makes the vector one long (a zero vector stays zero); returns the length it had.
    float Normalise();
    // Moves each of X, Y and Z the fraction t of the way to the target.
    void InterpTo(const pvector& target, float t);
    // Rotates by q: the vector part of q.(0, v).~q.
    void Rotate(const pquat& q);
    // Rotates by angle radians about the axis.
    void Rotate(const pvector& axis, float angle);
    // Rotates X and Y by a radians about the Z axis; Z stays.
    void RotateByRad(float a);
    // The rotation that turns the direction of from into that of to: about from ^ to by the angle between them.
    static pquat GetRotation(const pvector& from, const pvector& to);
};

pvector operator-(const zqvector& a, const zqvector& b);
pvector operator*(const zqvector& v, float f);
pvector operator+(const zqvector& a, const pvector& b);

class pquat : public zqquat
{
  public:
    // Left unset.
    pquat() = default;
    // The scalar part first.
    pquat(float w, float x, float y, float z)
    {
        W = w;
        X = x;
        Y = y;
        Z = z;
    }
    pquat(const pquat& q) = default;
    pquat& operator=(const pquat& q) = default;

    // The Hamilton product.
    pquat operator*(const pquat& q) const;
    // The product with the pure quaternion (0, v).
    pquat operator*(const pvector& v) const;
    // The conjugate (w, -x, -y, -z).
    pquat operator~() const { return pquat(W, -X, -Y, -Z); }
    // The rotation by angle radians about the axis (normalised here).
    void Set(const pvector& axis, float angle);
    void Set(float x, float y, float z, float angle) { Set(pvector(x, y, z), angle); }
};

class pvector2d
{
  public:
    float X;
    float Y;

    pvector2d() : X(0.0f), Y(0.0f) {}
    pvector2d(const float& x, const float& y) : X(x), Y(y) {}
    explicit pvector2d(pvector& v) : X(v.X), Y(v.Y) {}

    float GetX() const { return X; }
    float GetY() const { return Y; }
    pvector2d operator+(const pvector2d& v) const { return pvector2d(X + v.X, Y + v.Y); }
    pvector2d operator-(const pvector2d& v) const { return pvector2d(X - v.X, Y - v.Y); }
    pvector2d& operator-=(const pvector2d& v)
    {
        X -= v.X;
        Y -= v.Y;
        return *this;
    }
    // The dot product.
    float operator*(const pvector2d& v) const { return X * v.X + Y * v.Y; }
    float MagnitudeSQR() const { return X * X + Y * Y; }
    // Makes the vector one long when it has a length; returns the length it had.
    float Normalise();
    // The signed angle in radians from a's direction to b's: positive turning from X towards Y.
    static float SRadianDiff(const pvector2d& a, const pvector2d& b);
};

extern const pvector pvector_zero;  // (0, 0, 0)
extern const pvector pvector_unity; // (1, 1, 1)
extern const pvector pvector_x;     // (1, 0, 0)
extern const pvector pvector_y;     // (0, 1, 0)
extern const pvector pvector_z;     // (0, 0, 1)
extern const pvector2d pvector2d_zero;
extern const pvector2d pvector2d_unity;
extern const pvector2d pvector2d_x;
extern const pvector2d pvector2d_y;
