// The frustum of the current camera and the box, corner-box and sphere tests against it.
#include "ZQCull/ZQCull.h"
#include "CullTestSupport.h"
#include "ZQCamera/ZQCamera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using culltest::kHalfH;
using culltest::kHalfW;
constexpr auto Name = culltest::ResultName;

// Every test starts with the same 640 x 480 screen and the default camera made current, so
// expected values can be worked out by hand. A test that changes m_Camera makes it current again,
// as the reflected one does.
class ZQCullTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Cleared first, so no screen setting left by an earlier test shapes the view.
        __ZQScreen = tMSScreen{};
        __ZQScreen.Width = 640;
        __ZQScreen.Height = 480;
        MSScreenHost_SetWideScreen(false, false);
        ZQCamera_Initialise(&m_Camera);
        ZQCamera_SetCurrent(nullptr, &m_Camera);
    }

    static tZQCullBox Box(float x0, float y0, float z0, float x1, float y1, float z1)
    {
        tZQCullBox b;
        b.m_Min = zqvector(x0, y0, z0);
        b.m_Max = zqvector(x1, y1, z1);
        return b;
    }

    // The move sits in the last column, so the matrix multiplies points as columns. Translation(0,
    // 0, 0) doubles as an identity matrix.
    static msmatrix Translation(float x, float y, float z)
    {
        msmatrix m;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m.m44[r][c] = r == c ? 1.0f : 0.0f;
        m.m44[0][3] = x;
        m.m44[1][3] = y;
        m.m44[2][3] = z;
        return m;
    }

    zqcamera m_Camera;
};

TEST_F(ZQCullTest, PlanesOfTheDefaultCamera)
{
    const zqcullplanes& p = ZQCull_GetScreenPlanes()->Planes;
    const float lw = std::sqrt(1 + kHalfW * kHalfW), lh = std::sqrt(1 + kHalfH * kHalfH);
    struct Case
    {
        const char* name;
        // Normals point out of the view and W is kept in pad: a point is inside a plane while N.p
        // + W is below zero. At (0, 50, 0) the near plane gives -50 + 32 = -18, inside.
        float x, y, z, w;
        // The expected indices fit weights 4, 2 and 1 for X, Y and Z, each added where the
        // normal's component is not positive: right (+, -, 0) gives 2 + 1 = 3, far (0, +, 0) gives
        // 4 + 1 = 5. The corner numbers in BoxBoundsAndCorners run the other way, with X as bit 0.
        int32_t nvertex;
    } cases[] = {
        {"left", -1 / lw, -kHalfW / lw, 0, 0, 7},
        {"right", 1 / lw, -kHalfW / lw, 0, 0, 3},
        {"top", 0, -kHalfH / lh, 1 / lh, 0, 6},
        {"bottom", 0, -kHalfH / lh, -1 / lh, 0, 7},
        {"near", 0, -1, 0, 32, 7},
        {"far", 0, 1, 0, -80000, 5},
    };
    for (int i = 0; i < 6; ++i)
    {
        const Case& k = cases[i];
        EXPECT_NEAR(p.Normal[i].X, k.x, 1e-5f) << k.name;
        EXPECT_NEAR(p.Normal[i].Y, k.y, 1e-5f) << k.name;
        EXPECT_NEAR(p.Normal[i].Z, k.z, 1e-5f) << k.name;
        // Floats near 80000 are about 0.008 apart, so for the far plane this tolerance accepts
        // only the exact value.
        EXPECT_NEAR(p.Normal[i].pad, k.w, 1e-3f) << k.name;
        EXPECT_EQ(p.NVertex[i], k.nvertex) << k.name;
    }
    EXPECT_EQ(ZQCull_GetScreenPlanes()->GuardBand, 0);
}

TEST_F(ZQCullTest, BoxesAgainstTheFrustum)
{
    // At 1000 ahead the left plane lies at x = -552.3.
    struct Case
    {
        // A box is culled when a single plane has all eight corners outside it. From 990 to 1010
        // ahead the left plane runs from x = -546.8 to -557.8, so -600 to -500 straddles it and
        // -700 to -600 lies wholly outside.
        const char* name;
        tZQCullBox box;
        tZQCullResult expected;
    } cases[] = {
        {"straddles the left plane", Box(-600, 990, -10, -500, 1010, 10), ZQCULL_SCISSORED},
        {"moved inside", Box(-100, 990, -10, 0, 1010, 10), ZQCULL_ONSCREEN},
        {"moved fully left", Box(-700, 990, -10, -600, 1010, 10), ZQCULL_CULLED},
        {"behind the eye", Box(-10, -100, -10, 10, -50, 10), ZQCULL_CULLED},
        {"straddles the near plane", Box(-1, 20, -1, 1, 40, 1), ZQCULL_SCISSORED},
        {"beyond the far plane", Box(-1, 80001, -1, 1, 80010, 1), ZQCULL_CULLED},
        // Corners outside the left and the right plane, but no plane rejects all eight.
        {"wider than the view", Box(-2000, 990, -10, 2000, 1010, 10), ZQCULL_SCISSORED},
        {"around the eye", Box(-50, -50, -50, 50, 50, 50), ZQCULL_SCISSORED},
    };
    for (const Case& k : cases)
        EXPECT_STREQ(Name(ZQCull_BoxInFrustum(ZQMatrix_GetUnity(), &k.box, 0)), Name(k.expected)) << k.name;

    // The world matrix places the box: the same box moved 1000 to the left is culled.
    const msmatrix left = Translation(-1000, 0, 0);
    const tZQCullBox inside = Box(-100, 990, -10, 0, 1010, 10);
    EXPECT_EQ(ZQCull_BoxInFrustum(&left, &inside, 0), ZQCULL_CULLED);
    EXPECT_EQ(ZQCull_BoxInFrustum(ZQMatrix_GetUnity(), &inside, 0), ZQCULL_ONSCREEN);
}

TEST_F(ZQCullTest, CornerBoxesAndPointsOnAPlane)
{
    // Bit 0 of the corner number picks X and bit 1 picks Z. Bit 2 is not used, so corners 4 to 7
    // repeat 0 to 3 and the box is a flat square.
    tZQCullBoxNAA box;
    // All eight corners on the near plane (N.p + W = 0): outside it.
    for (int k = 0; k < 8; ++k)
        box.m_Vertex[k] = zqvector(k & 1 ? 1.0f : -1.0f, 32.0f, k & 2 ? 1.0f : -1.0f);
    EXPECT_EQ(ZQCull_NAABoxInFrustum(ZQMatrix_GetUnity(), &box, 0), ZQCULL_CULLED);
    for (int k = 0; k < 8; ++k)
        box.m_Vertex[k].Y = 32.01f;
    EXPECT_EQ(ZQCull_NAABoxInFrustum(ZQMatrix_GetUnity(), &box, 0), ZQCULL_ONSCREEN);
    // Under a matrix the corners are transformed; under the unity matrix they are taken as they are.
    const msmatrix back = Translation(0, -0.02f, 0);
    // 32.01 - 0.02 = 31.99, just short of the near plane at 32.
    EXPECT_EQ(ZQCull_NAABoxInFrustum(&back, &box, 0), ZQCULL_CULLED);
    // Equal in value to the unity matrix but another object, so this covers an ordinary matrix
    // that changes nothing.
    const msmatrix identity = Translation(0, 0, 0);
    EXPECT_EQ(ZQCull_NAABoxInFrustum(&identity, &box, 0), ZQCULL_ONSCREEN);
}

TEST_F(ZQCullTest, SpheresAgainstTheFrustum)
{
    msmatrix scale2 = Translation(0, 0, 0);
    scale2.m44[0][0] = scale2.m44[1][1] = scale2.m44[2][2] = 2.0f;
    const msmatrix* unity = ZQMatrix_GetUnity();
    struct Case
    {
        const char* name;
        const msmatrix* matrix;
        zqvector centre;
        // A sphere is culled when its centre is outside a plane by more than the radius. The
        // factor 1.1413 turns a distance at right angles to the left plane into an offset along X.
        // In the scaled rows the radius has to exceed 14032: 2 x 9999 = 19998 does, an unscaled
        // 10000 does not.
        float radius;
        tZQCullResult expected;
    } cases[] = {
        {"a point 50 ahead", unity, zqvector(0, 50, 0), 0, ZQCULL_ONSCREEN},
        {"a point 80001 ahead", unity, zqvector(0, 80001, 0), 0, ZQCULL_CULLED},
        {"a point 79999 ahead", unity, zqvector(0, 79999, 0), 0, ZQCULL_ONSCREEN},
        // 10 outside the left plane (x = -552.3 at 1000) with radius 20.
        {"centre outside by less than the radius", unity, zqvector(-552.28f - 10 * 1.1413f, 1000, 0), 20,
         ZQCULL_SCISSORED},
        {"centre outside by more than the radius", unity, zqvector(-552.28f - 30 * 1.1413f, 1000, 0), 20,
         ZQCULL_CULLED},
        {"inside, clear of every plane", unity, zqvector(0, 1000, 0), 20, ZQCULL_ONSCREEN},
        // The scale doubles the centre's distance behind the near plane to 14032 and a radius below 10000.
        {"scaled radius reaches in", &scale2, zqvector(0, -7000, 0), 9999, ZQCULL_SCISSORED},
        {"radius 10000 stays unscaled", &scale2, zqvector(0, -7000, 0), 10000, ZQCULL_CULLED},
    };
    for (const Case& k : cases)
    {
        tZQCullSphere sphere;
        sphere.m_Centre = k.centre;
        sphere.m_Radius = k.radius;
        EXPECT_STREQ(Name(ZQCull_SphereInFrustum(k.matrix, &sphere, 0)), Name(k.expected)) << k.name;
    }
}

TEST_F(ZQCullTest, ReflectedCameraContainsTheReflectedView)
{
    // 100 above the mirror plane z = 0, looking along +Y: the reflected eye stands at z = -100.
    m_Camera.Location = zqvector(0, 0, 100);
    m_Camera.Target = zqvector(0, 100, 100);
    m_Camera.bReflect = true;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m_Camera.Reflection.m44[r][c] = r == c ? (r == 2 ? -1.0f : 1.0f) : 0.0f;
    ZQCamera_SetCurrent(nullptr, &m_Camera);
    struct Case
    {
        const char* name;
        // At 1000 ahead the reflected view reaches down to z = -100 - 414.2 = -514.2, so the
        // sphere at -500 is inside. From the real eye it would be 600 down, and culled.
        zqvector centre;
        tZQCullResult expected;
    } cases[] = {
        {"ahead of the reflected eye", zqvector(0, 100, -100), ZQCULL_ONSCREEN},
        {"ahead of the real eye only", zqvector(0, 100, 100), ZQCULL_CULLED},
        {"low in the reflected view", zqvector(0, 1000, -100 - 0.4f * 1000), ZQCULL_ONSCREEN},
        {"right of the reflected view", zqvector(600, 1000, -100), ZQCULL_CULLED},
    };
    for (const Case& k : cases)
    {
        tZQCullSphere sphere;
        sphere.m_Centre = k.centre;
        sphere.m_Radius = 1;
        EXPECT_STREQ(Name(ZQCull_SphereInFrustum(ZQMatrix_GetUnity(), &sphere, 0)), Name(k.expected)) << k.name;
    }
}

TEST_F(ZQCullTest, BoxBoundsAndCorners)
{
    const tZQCullBox box = Box(0, 0, 0, 2, 5, 3);
    // The longest side is expected, not the diagonal, which would be about 6.16.
    EXPECT_FLOAT_EQ(box.GetMaxBound(), 5.0f);
    EXPECT_FLOAT_EQ(Box(0, 0, 0, 4, 1, 4).GetMaxBound(), 4.0f);

    // A quarter turn about Z (x -> y, y -> -x) and a move by (10, 20, 30).
    msmatrix m = Translation(10, 20, 30);
    m.m44[0][0] = 0;
    m.m44[0][1] = -1;
    m.m44[1][0] = 1;
    m.m44[1][1] = 0;
    zqvector corners[8];
    box.GetRotatedCullBox(&m, corners);
    for (int k = 0; k < 8; ++k)
    {
        // Corner 3 is (2, 5, 0): the turn gives (-5, 2, 0) and the move (5, 22, 30).
        const float x = k & 1 ? 2.0f : 0.0f, y = k & 2 ? 5.0f : 0.0f, z = k & 4 ? 3.0f : 0.0f;
        EXPECT_FLOAT_EQ(corners[k].X, 10 - y) << "corner " << k;
        EXPECT_FLOAT_EQ(corners[k].Y, 20 + x) << "corner " << k;
        EXPECT_FLOAT_EQ(corners[k].Z, 30 + z) << "corner " << k;
    }
}
} // namespace
