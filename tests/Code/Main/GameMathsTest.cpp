// The game's vectors and quaternions, interpolation, and the projections through the engine's current camera.
#include "Code/Main/Util.h"
#include "Code/Main/pvector.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQTrig/ZQTrig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
// The engine's sine and cosine are fast polynomials, good to a few ten-thousandths.
constexpr float kTrigTolerance = 1e-3f;

// Only X, Y and Z are compared, so a test that cares about W checks it on its own. A failure is
// reported at the lines in here, which is why the table-driven callers set a SCOPED_TRACE to name
// their case.
void ExpectVector(const zqvector& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.X, x, tolerance);
    EXPECT_NEAR(v.Y, y, tolerance);
    EXPECT_NEAR(v.Z, z, tolerance);
}

class GameMaths : public ::testing::Test
{
  protected:
    // Runs before each test, so none depends on an earlier one having set up the engine's
    // trigonometry.
    void SetUp() override { ZQTrig_Initialise(); }
};

// Whatever a pvector is built or stored from, its W is 0.
TEST_F(GameMaths, EveryVectorMadeOrStoredHasWZero)
{
    // The W of 9 is there to be lost: with a W of 0 in the source, a constructor or operator that
    // carried it over would go unnoticed.
    const zqvector source(1.0f, 2.0f, 3.0f, 9.0f);
    pvector a(source);
    pvector b(4.0f, 5.0f, 6.0f);
    pvector c;
    EXPECT_EQ(c.GetW(), 0.0f);
    ExpectVector(c, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(a.GetW(), 0.0f);
    EXPECT_EQ(b.GetW(), 0.0f);
    // Plain zqvector operands are mixed in because their W is not 0. A carried W would show as 9
    // in source + b and as 27 in source * 3; source - source cancels to 0 either way.
    pvector results[] = {a + b, a - b,           a + source,    a - source, a * 2.0f,
                         a ^ b, source - source, source * 3.0f, source + b};
    for (const pvector& r : results)
        EXPECT_EQ(r.GetW(), 0.0f);
    // Assignment is a separate path from construction, so it gets its own check with the same
    // non-zero W.
    c = source;
    EXPECT_EQ(c.GetW(), 0.0f);
    ExpectVector(c, 1.0f, 2.0f, 3.0f);
    // Each step works on c in place: (1, 2, 3) + (4, 5, 6) is (5, 7, 9), less a is (4, 5, 6),
    // doubled is (8, 10, 12).
    c += b;
    c -= a;
    c *= 2.0f;
    ExpectVector(c, 8.0f, 10.0f, 12.0f);
    EXPECT_EQ(c.GetW(), 0.0f);
    c.Normalise();
    EXPECT_EQ(c.GetW(), 0.0f);
}

// The expected cross product is a ^ b in that order; swapping the operands flips its sign, as the
// first two rows of the table show.
struct tVectorCase
{
    const char* name;
    pvector a, b;
    float dot;
    pvector cross;
};

TEST_F(GameMaths, DotAndCrossProducts)
{
    // The general row by hand: 4 + 10 + 18 is 32, and the cross product is (2*6 - 3*5, 3*4 - 1*6,
    // 1*5 - 2*4), which is (-3, 6, -3).
    const tVectorCase cases[] = {
        {"x and y", pvector_x, pvector_y, 0.0f, pvector_z},
        {"y and x", pvector_y, pvector_x, 0.0f, pvector(0.0f, 0.0f, -1.0f)},
        {"y and z", pvector_y, pvector_z, 0.0f, pvector_x},
        {"parallel", pvector(2.0f, 0.0f, 0.0f), pvector(3.0f, 0.0f, 0.0f), 6.0f, pvector_zero},
        {"general", pvector(1.0f, 2.0f, 3.0f), pvector(4.0f, 5.0f, 6.0f), 32.0f, pvector(-3.0f, 6.0f, -3.0f)},
    };
    for (const tVectorCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(c.a * c.b, c.dot);
        // In C++ ^ binds more loosely than +, - and ==, so a cross product inside a larger
        // expression needs its own brackets.
        const pvector cross = c.a ^ c.b;
        ExpectVector(cross, c.cross.X, c.cross.Y, c.cross.Z);
    }
    EXPECT_FLOAT_EQ(pvector(3.0f, 4.0f, 12.0f).Magnitude(), 13.0f);
    EXPECT_FLOAT_EQ(pvector(3.0f, 4.0f, 12.0f).MagnitudeSQR(), 169.0f);
    pvector n(0.0f, 3.0f, 4.0f);
    // Normalise scales the vector in place and returns the length it had before, here 5.
    EXPECT_NEAR(n.Normalise(), 5.0f, 1e-5f);
    ExpectVector(n, 0.0f, 0.6f, 0.8f);
    pvector zero;
    // A zero vector has no direction: it must come back unchanged with a length of 0, not as the
    // NaNs a division by that length would give.
    EXPECT_EQ(zero.Normalise(), 0.0f);
    ExpectVector(zero, 0.0f, 0.0f, 0.0f);
}

TEST_F(GameMaths, InterpolationMovesTheGivenFraction)
{
    pvector v(0.0f, 10.0f, -4.0f);
    // A quarter of the way on each axis: 0 + 10/4, 10 - 10/4 and -4 + 8/4.
    v.InterpTo(pvector(10.0f, 0.0f, 4.0f), 0.25f);
    ExpectVector(v, 2.5f, 7.5f, -2.0f);
    EXPECT_FLOAT_EQ(tUtil::LinearInterp(2.0f, 6.0f, 0.5f), 4.0f);
    // The fraction is not clamped: 1.5 runs past the end, 2 + 4 * 1.5 = 8.
    EXPECT_FLOAT_EQ(tUtil::LinearInterp(2.0f, 6.0f, 1.5f), 8.0f);
    // The pairs lie on the curve 3t^2 - 2t^3: at 0.25 that is 0.1875 - 0.03125 = 0.15625.
    const float ease[][2] = {{0.0f, 0.0f}, {0.25f, 0.15625f}, {0.5f, 0.5f}, {0.75f, 0.84375f}, {1.0f, 1.0f}};
    for (const auto& e : ease)
        EXPECT_FLOAT_EQ(tUtil::EaseInOut(e[0]), e[1]) << e[0];
}

// Angles are in radians, and the axis may have any length but zero.
struct tRotationCase
{
    const char* name;
    pvector axis;
    float angle;
    pvector in, out;
};

TEST_F(GameMaths, QuaternionsRotateAboutTheirAxis)
{
    pquat identity;
    identity.Set(pvector_z, 0.0f);
    EXPECT_FLOAT_EQ(identity.X, 0.0f);
    EXPECT_FLOAT_EQ(identity.Y, 0.0f);
    EXPECT_FLOAT_EQ(identity.Z, 0.0f);
    EXPECT_FLOAT_EQ(identity.W, 1.0f);

    // These rows fix the sense of a positive turn: about Z it takes X to Y, about X it takes Y to
    // Z. The axis of length 5 must turn without scaling, so (1, 2, 3) keeps its length.
    const tRotationCase cases[] = {
        {"x about z by a quarter", pvector_z, kPi / 2.0f, pvector_x, pvector_y},
        {"y about x by a quarter", pvector_x, kPi / 2.0f, pvector_y, pvector_z},
        {"about an unnormalised axis", pvector(0.0f, 0.0f, 5.0f), kPi, pvector(1.0f, 2.0f, 3.0f),
         pvector(-1.0f, -2.0f, 3.0f)},
        {"along the axis", pvector_y, 1.0f, pvector(0.0f, 2.0f, 0.0f), pvector(0.0f, 2.0f, 0.0f)},
    };
    for (const tRotationCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        pvector v(c.in);
        v.Rotate(c.axis, c.angle);
        ExpectVector(v, c.out.X, c.out.Y, c.out.Z);
        EXPECT_EQ(v.GetW(), 0.0f);
    }
    // The Hamilton product: two quarter turns are a half turn; the conjugate turns back.
    pquat quarter;
    quarter.Set(pvector_z, kPi / 2.0f);
    pvector v(pvector_x);
    v.Rotate(quarter * quarter);
    ExpectVector(v, -1.0f, 0.0f, 0.0f);
    // v still holds (-1, 0, 0) from the half turn, so one quarter back leaves it on +Y.
    v.Rotate(~quarter);
    ExpectVector(v, 0.0f, 1.0f, 0.0f);
    // The constructor takes W first. W of the product is 1*5 - 2*6 - 3*7 - 4*8 = -60. The order of
    // the operands matters: swapped, X would be 20 instead of 12.
    const pquat q(1.0f, 2.0f, 3.0f, 4.0f);
    const pquat r = q * pquat(5.0f, 6.0f, 7.0f, 8.0f);
    EXPECT_FLOAT_EQ(r.W, -60.0f);
    EXPECT_FLOAT_EQ(r.X, 12.0f);
    EXPECT_FLOAT_EQ(r.Y, 30.0f);
    EXPECT_FLOAT_EQ(r.Z, 24.0f);
}

TEST_F(GameMaths, GetRotationTurnsOneDirectionIntoTheOther)
{
    // Lengths differ within the second pair and the third is 60 degrees apart, so neither unit
    // length nor a right angle is taken for granted.
    const pvector pairs[][2] = {
        {pvector_x, pvector_y},
        {pvector(3.0f, 0.0f, 0.0f), pvector(0.0f, 0.0f, 2.0f)},
        {pvector(1.0f, 1.0f, 0.0f), pvector(0.0f, 1.0f, 1.0f)},
    };
    for (const auto& pair : pairs)
    {
        pvector v(pair[0]);
        v.Rotate(pvector::GetRotation(pair[0], pair[1]));
        pvector to(pair[1]);
        to.Normalise();
        // Only directions are compared, since a rotation keeps the length of the vector it turns:
        // (3, 0, 0) cannot become (0, 0, 2).
        v.Normalise();
        ExpectVector(v, to.X, to.Y, to.Z);
    }
    // The same direction: no turn at all.
    const pquat none = pvector::GetRotation(pvector_x, pvector(2.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(none.W, 1.0f);
    EXPECT_FLOAT_EQ(none.X * none.X + none.Y * none.Y + none.Z * none.Z, 0.0f);
}

TEST_F(GameMaths, RotateByRadTurnsInTheXYPlane)
{
    pvector v(1.0f, 0.0f, 7.0f);
    // A positive angle turns X towards Y, and Z stays at 7. The second call starts from the first
    // one's result, so 90 - 45 leaves 45 degrees.
    v.RotateByRad(kPi / 2.0f);
    ExpectVector(v, 0.0f, 1.0f, 7.0f, kTrigTolerance);
    v.RotateByRad(-kPi / 4.0f);
    ExpectVector(v, std::sqrt(0.5f), std::sqrt(0.5f), 7.0f, kTrigTolerance);
}

struct tAngleCase
{
    pvector2d a, b;
    float angle;
};

TEST_F(GameMaths, TwoDimensionalVectors)
{
    pvector2d zero;
    EXPECT_EQ(zero.Normalise(), 0.0f);
    EXPECT_EQ(zero.X, 0.0f);
    EXPECT_EQ(zero.Y, 0.0f);
    pvector2d v(3.0f, -4.0f);
    EXPECT_FLOAT_EQ(v.MagnitudeSQR(), 25.0f);
    EXPECT_FLOAT_EQ(v.Normalise(), 5.0f);
    EXPECT_FLOAT_EQ(v.X, 0.6f);
    EXPECT_FLOAT_EQ(v.Y, -0.8f);
    EXPECT_FLOAT_EQ(pvector2d(1.0f, 2.0f) * pvector2d(3.0f, 4.0f), 11.0f);
    pvector2d w = pvector2d(1.0f, 2.0f) + pvector2d(3.0f, 4.0f) - pvector2d(1.0f, 1.0f);
    // The sum before this is (3, 5), so taking (1, 1) away leaves (2, 4).
    w -= pvector2d_unity;
    EXPECT_FLOAT_EQ(w.GetX(), 2.0f);
    EXPECT_FLOAT_EQ(w.GetY(), 4.0f);

    // The angle is signed, from a to b, positive from X towards Y, and goes the shorter way round:
    // the last row is -135 degrees, not 225. Exactly opposite directions give +pi.
    const tAngleCase cases[] = {
        {pvector2d_x, pvector2d_y, kPi / 2.0f},
        {pvector2d_y, pvector2d_x, -kPi / 2.0f},
        {pvector2d(1.0f, 0.0f), pvector2d(3.0f, 0.0f), 0.0f},
        // Equal directions whose unit vectors round: as near 0 as single precision's arc cosine of 1 - 2^-24.
        {pvector2d(2.0f, 2.0f), pvector2d(5.0f, 5.0f), 0.0f},
        {pvector2d_x, pvector2d(-1.0f, 0.0f), kPi},
        {pvector2d(3.0f, 0.0f), pvector2d(-1.0f, -1.0f), -3.0f * kPi / 4.0f},
    };
    // The tolerance also covers the rounded row: the arc cosine of 1 - 2^-24 is about 0.00035.
    for (const tAngleCase& c : cases)
        EXPECT_NEAR(pvector2d::SRadianDiff(c.a, c.b), c.angle, kTrigTolerance)
            << c.a.X << "," << c.a.Y << " to " << c.b.X << "," << c.b.Y;
}

TEST_F(GameMaths, RotationalInterpTurnsAndScalesAboutTheOrigin)
{
    // The ends differ in angle, length and Z, so each part shows separately. A straight line
    // between them would pass through (1, 2) at half way, not the arc's (2.12, 2.12).
    pvector from(2.0f, 0.0f, 10.0f), to(0.0f, 4.0f, 20.0f), out;
    tUtil::RotationalInterp(out, from, to, 0.5f);
    // Half of the quarter turn, half way from length 2 to length 4, half way in Z.
    ExpectVector(out, 3.0f * std::cos(kPi / 4.0f), 3.0f * std::sin(kPi / 4.0f), 15.0f, kTrigTolerance);
    tUtil::RotationalInterp(out, from, to, 1.0f);
    ExpectVector(out, 0.0f, 4.0f, 20.0f, kTrigTolerance);
}

// A camera at the origin looking down +Z with a quarter-turn field of view, made current.
class GameMathsCamera : public GameMaths
{
  protected:
    void SetUp() override
    {
        GameMaths::SetUp();
        // The screen's size is engine-wide state that the projections read; the expected middle of
        // (320, 240) and the 240 pixels of half height follow from it.
        __ZQScreen.Width = 640;
        __ZQScreen.Height = 480;
        ZQCamera_Initialise(&m_Camera);
        m_Camera.Location = zqvector(0.0f, 0.0f, 0.0f);
        m_Camera.Target = zqvector(0.0f, 0.0f, 100.0f);
        m_Camera.Up = zqvector(0.0f, -1.0f, 0.0f);
        m_Camera.NearPlane = 1.0f;
        m_Camera.FarPlane = 1000.0f;
        ZQCamera_SetFovf(&m_Camera, kPi / 2.0f);
        // The fields above are written directly, so the matrices are marked out of date before the
        // camera is made current.
        m_Camera.bUpdateMatrices = true;
        ZQCamera_SetCurrent(nullptr, &m_Camera);
    }
    zqcamera m_Camera;
};

TEST_F(GameMathsCamera, SizesAndProjections)
{
    // At distance 1 with a 90 degree view, the screen's half height (240 pixels) spans one unit.
    EXPECT_NEAR(tUtil::ConvertSizeToPixels(1.0f, 1.0f), 240.0f, 1e-3f);
    // Pixels grow with size and shrink with distance: 240 * 2 / 4 = 120.
    EXPECT_NEAR(tUtil::ConvertSizeToPixels(2.0f, 4.0f), 120.0f, 1e-3f);

    // The point straight ahead is at the screen's middle; the ray through the middle goes straight ahead.
    pvector screen;
    // A null camera means the current one, which the fixture set; the result tells whether the
    // point is on the screen.
    EXPECT_TRUE(tUtil::ConvertTo2D(screen, pvector(0.0f, 0.0f, 50.0f), nullptr));
    EXPECT_NEAR(screen.X, 320.0f, 0.5f);
    EXPECT_NEAR(screen.Y, 240.0f, 0.5f);
    pvector point, direction;
    // The direction comes back with unit length, and the point lies 50 along it from the camera.
    tUtil::ConvertTo3D(320.0f, 240.0f, 50.0f, point, nullptr, &direction);
    ExpectVector(direction, 0.0f, 0.0f, 1.0f, 1e-3f);
    ExpectVector(point, 0.0f, 0.0f, 50.0f, 0.05f);
    // Round trip: a screen position taken into the scene comes back to the same position.
    tUtil::ConvertTo3D(100.0f, 400.0f, 30.0f, point, &m_Camera, nullptr);
    EXPECT_TRUE(tUtil::ConvertTo2D(screen, point, &m_Camera));
    EXPECT_NEAR(screen.X, 100.0f, 0.5f);
    EXPECT_NEAR(screen.Y, 400.0f, 0.5f);
    // Off the side of the screen, and behind the camera.
    EXPECT_FALSE(tUtil::ConvertTo2D(screen, pvector(500.0f, 0.0f, 50.0f), nullptr));
    // Dividing by the depth alone would put this point at the screen's middle, so being behind the
    // camera has to be caught by the sign of the depth.
    EXPECT_FALSE(tUtil::ConvertTo2D(screen, pvector(0.0f, 0.0f, -50.0f), nullptr));
}
} // namespace
