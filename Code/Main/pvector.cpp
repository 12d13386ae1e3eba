/*
 * Does the vector and quaternion arithmetic behind turning and interpolating points. A rotation
 * about an axis is first made into a unit quaternion by pquat::Set and then applied by
 * pvector::Rotate as a product on both sides; turns about Z go straight through sine and cosine.
 * Angles between directions come from normalised copies, so the arguments stay as they were.
 */
#include "Code/Main/pvector.h"

#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQTrig/ZQTrig.h"

#include <cmath>

const pvector pvector_zero(0.0f, 0.0f, 0.0f);
const pvector pvector_unity(1.0f, 1.0f, 1.0f);
const pvector pvector_x(1.0f, 0.0f, 0.0f);
const pvector pvector_y(0.0f, 1.0f, 0.0f);
const pvector pvector_z(0.0f, 0.0f, 1.0f);
const pvector2d pvector2d_zero(0.0f, 0.0f);
const pvector2d pvector2d_unity(1.0f, 1.0f);
const pvector2d pvector2d_x(1.0f, 0.0f);
const pvector2d pvector2d_y(0.0f, 1.0f);

namespace
{
// Rounding can take the dot product of two unit vectors just past 1 or -1, where acos gives NaN.
float ClampedAcos(float cosine)
{
    return std::acos(ZQAlgebra_MinMax(cosine, -1.0f, 1.0f));
}
} // namespace

// ---- pvector ----

pvector& pvector::operator=(const pvector& v)
{
    Set(v.X, v.Y, v.Z, 0.0f);
    return *this;
}

pvector& pvector::operator=(const zqvector& v)
{
    Set(v.X, v.Y, v.Z, 0.0f);
    return *this;
}

pvector& pvector::operator+=(const pvector& v)
{
    Set(X + v.X, Y + v.Y, Z + v.Z, 0.0f);
    return *this;
}

pvector& pvector::operator-=(const pvector& v)
{
    Set(X - v.X, Y - v.Y, Z - v.Z, 0.0f);
    return *this;
}

pvector& pvector::operator*=(float f)
{
    Set(X * f, Y * f, Z * f, 0.0f);
    return *this;
}

float pvector::Magnitude() const
{
    return ZQVector_Length(this);
}

float pvector::Normalise()
{
    const float length = ZQVector_NormaliseLength(this);
    SetW(0.0f);
    return length;
}

void pvector::InterpTo(const pvector& target, float t)
{
    Set(X + t * (target.X - X), Y + t * (target.Y - Y), Z + t * (target.Z - Z), 0.0f);
}

void pvector::Rotate(const pquat& q)
{
    // q must have length 1, since nothing here divides by its length; a longer one would also
    // scale the vector.
    const pquat r = q * *this * ~q;
    Set(r.X, r.Y, r.Z, 0.0f);
}

void pvector::Rotate(const pvector& axis, float angle)
{
    pquat q;
    q.Set(axis, angle);
    Rotate(q);
}

void pvector::RotateByRad(float a)
{
    const float s = ZQTrig_PreciseSin(a);
    const float c = ZQTrig_PreciseCos(a);
    Set(c * X - s * Y, s * X + c * Y, Z, 0.0f);
}

pquat pvector::GetRotation(const pvector& from, const pvector& to)
{
    pvector a(from), b(to);
    a.Normalise();
    b.Normalise();
    // Equal directions give angle 0 and a zero axis, which pquat::Set turns into the identity (1,
    // 0, 0, 0).
    const float angle = ClampedAcos(a * b);
    const pvector axis = a ^ b;
    pquat q;
    q.Set(axis.X, axis.Y, axis.Z, angle);
    return q;
}

pvector operator-(const zqvector& a, const zqvector& b)
{
    return pvector(a.X - b.X, a.Y - b.Y, a.Z - b.Z);
}

pvector operator*(const zqvector& v, float f)
{
    return pvector(v.X * f, v.Y * f, v.Z * f);
}

pvector operator+(const zqvector& a, const pvector& b)
{
    return pvector(a.X + b.X, a.Y + b.Y, a.Z + b.Z);
}

// ---- pquat ----

pquat pquat::operator*(const pquat& q) const
{
    return pquat(W * q.W - X * q.X - Y * q.Y - Z * q.Z, W * q.X + X * q.W + Y * q.Z - Z * q.Y,
                 W * q.Y + Y * q.W + Z * q.X - X * q.Z, W * q.Z + Z * q.W + X * q.Y - Y * q.X);
}

pquat pquat::operator*(const pvector& v) const
{
    return *this * pquat(0.0f, v.X, v.Y, v.Z);
}

void pquat::Set(const pvector& axis, float angle)
{
    pvector unit(axis);
    unit.Normalise();
    // Half the angle, because Rotate applies the quaternion on both sides: 90 degrees about Z
    // gives W and Z of 0.707.
    const float s = std::sin(0.5f * angle);
    X = s * unit.X;
    Y = s * unit.Y;
    Z = s * unit.Z;
    W = std::cos(0.5f * angle);
}

// ---- pvector2d ----

float pvector2d::Normalise()
{
    const float length = ZQAlgebra_SqrRootF(X * X + Y * Y);
    if (length > 0.0f)
    {
        X /= length;
        Y /= length;
    }
    return length;
}

float pvector2d::SRadianDiff(const pvector2d& a, const pvector2d& b)
{
    pvector2d na(a), nb(b);
    na.Normalise();
    nb.Normalise();
    const float angle = ClampedAcos(na * nb);
    // acos gives only 0 to pi, so the cross product's sign tells the side: (0, 1) to (1, 0) has -1
    // and gives -pi/2. Opposite directions have 0 and give +pi.
    return a.X * b.Y - a.Y * b.X < 0.0f ? -angle : angle;
}
