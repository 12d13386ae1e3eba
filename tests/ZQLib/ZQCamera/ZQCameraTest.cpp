// The camera: axes and view matrix, projection with an off-centre screen centre, screen vectors, world-to-screen
// mapping (plain and wide-screen squashed), cameras that keep their matrices, reflections, and the fog switch.
#include "ZQCamera/ZQCamera.h"
#include "Platform/GX/GXState.h"
#include "ZQCull/ZQCull.h"
#include "tests/support/GXCallLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
class ZQCameraTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The screen is set up before the camera is initialised, because initialising takes the
        // aspect ratio from the display. Each test starts with 640 x 480 at 4:3 and no squash.
        __ZQScreen = tMSScreen{};
        __ZQScreen.Width = 640;
        __ZQScreen.Height = 480;
        MSScreenHost_SetWideScreen(false, false);
        ZQCamera_Initialise(&m_Camera);
    }
    // The wide-screen setting is global and outlives the fixture, so it is put back for whatever
    // test runs next.
    void TearDown() override { MSScreenHost_SetWideScreen(false, false); }

    static void ExpectVector(const zqvector& v, float x, float y, float z, float tolerance, const char* what)
    {
        EXPECT_NEAR(v.X, x, tolerance) << what;
        EXPECT_NEAR(v.Y, y, tolerance) << what;
        EXPECT_NEAR(v.Z, z, tolerance) << what;
    }

    zqcamera m_Camera;
};

TEST_F(ZQCameraTest, DefaultCameraLooksAlongYWithZUp)
{
    const long dirtyBefore = MSScreenHost_GetSetDirtyCount();
    msmatrix view;
    EXPECT_TRUE(ZQCamera_SetCurrent(&view, &m_Camera));
    EXPECT_EQ(MSScreenHost_GetSetDirtyCount(), dirtyBefore + 1) << "the projection is sent again";
    const zqcamera& c = *ZQCamera_GetCurrent();
    // Z points against the view direction, which makes X, Y and Z a right-handed set. A point in
    // front of the camera therefore has a negative camera Z.
    ExpectVector(c.X, 1, 0, 0, 1e-6f, "X");
    ExpectVector(c.Y, 0, 0, 1, 1e-6f, "Y");
    ExpectVector(c.Z, 0, -1, 0, 1e-6f, "Z");
    ExpectVector(c.Direction, 0, 1, 0, 1e-6f, "Direction");
    EXPECT_FLOAT_EQ(c.AspectRatio, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(c.NearPlane, 32.0f);
    EXPECT_FLOAT_EQ(c.FarPlane, 80000.0f);
    EXPECT_EQ(std::memcmp(&view, &c.MSCamera.ViewMatrix, sizeof view), 0) << "the view matrix handed back";

    // World to camera space: X right, Y up, Z backwards.
    struct Case
    {
        zqvector location, target, world;
        float x, y, z;
    } cases[] = {
        {zqvector(0, 0, 0), zqvector(0, 1, 0), zqvector(0, 10, 0), 0, 0, -10},
        {zqvector(0, 0, 0), zqvector(0, 1, 0), zqvector(5, 10, 3), 5, 3, -10},
        {zqvector(100, 200, 300), zqvector(100, 300, 300), zqvector(100, 210, 300), 0, 0, -10},
        {zqvector(0, 0, 0), zqvector(1, 0, 0), zqvector(10, 2, 0), -2, 0, -10}, // looking along +X: +Y is left
    };
    // Each case starts from a freshly initialised camera, so only its location and target differ.
    // In the third case the offset from the camera is (100, 210, 300) - (100, 200, 300) = (0, 10,
    // 0), which gives the same result as the first case.
    for (const Case& k : cases)
    {
        ZQCamera_Initialise(&m_Camera);
        m_Camera.Location = k.location;
        m_Camera.Target = k.target;
        ZQCamera_SetCurrent(nullptr, &m_Camera);
        zqvector out(0.0f);
        ZQCamera_WorldToCamera(&k.world, &out);
        ExpectVector(out, k.x, k.y, k.z, 1e-4f, "world to camera");
    }
}

TEST_F(ZQCameraTest, ScreenVectorsSpanTheNearPlane)
{
    ZQCamera_SetCurrent(nullptr, &m_Camera);
    const zqcamera& c = *ZQCamera_GetCurrent();
    // Near 32, tan(22.5 degrees) = 0.41421357: half height 13.2548, half width 4/3 of it.
    const float halfH = 32.0f * 0.41421357f, halfW = halfH * 4.0f / 3.0f;
    ExpectVector(c.TopLeft, -halfW, 32, halfH, 1e-4f, "TopLeft");
    ExpectVector(c.TopVector, -halfW, 32, halfH, 1e-4f, "TopVector");
    // RightVector and DownVector are steps for one pixel: 35.346 / 640 and 26.510 / 480, both
    // about 0.05523. The tolerance is this tight because a ray multiplies the step by up to 640.
    ExpectVector(c.RightVector, 2 * halfW / 640, 0, 0, 1e-7f, "RightVector");
    ExpectVector(c.DownVector, 0, 0, -2 * halfH / 480, 1e-7f, "DownVector");
    // A ray through a frame-buffer pixel: TopVector + px RightVector + py DownVector.
    struct Case
    {
        float px, py, x, z; // direction at y 32
    } cases[] = {{320, 240, 0, 0}, {0, 0, -halfW, halfH}, {640, 480, halfW, -halfH}, {480, 120, halfW / 2, halfH / 2}};
    // For pixel (480, 120) the ray's x is -17.673 + 480 x 0.05523 = 8.837, half of halfW, and its
    // z is 13.255 - 120 x 0.05523 = 6.627, half of halfH.
    for (const Case& k : cases)
    {
        zqvector ray = c.TopVector, step(0.0f);
        ZQVector_Scale(&step, &c.RightVector, k.px);
        ray += step;
        ZQVector_Scale(&step, &c.DownVector, k.py);
        ray += step;
        ExpectVector(ray, k.x, 32, k.z, 1e-3f, "ray through a pixel");
    }
}

TEST_F(ZQCameraTest, WorldToScreen)
{
    // At 100 ahead the view is 2 x 55.2285 wide and 2 x 41.4214 high on a 4:3 display.
    const float w = 55.228475f, h = 41.421357f;
    // Screen Y grows downwards, so the point at (w / 2, -h / 2) lands at 320 + 160 = 480 and 240 +
    // 120 = 360. In 16:9 the view is 4/3 wider, so its edge lies at w x 4 / 3. With the squash,
    // 853.33 - 640 = 213.33 units stick out, half on each side: the left edge is at -106.67 and
    // the right one at 640 + 106.67 = 746.67.
    struct Case
    {
        const char* name;
        bool wide, squash;
        float cx, cy; // screen centre
        zqvector world;
        float sx, sy;
    } cases[] = {
        {"straight ahead", false, false, 320, 240, zqvector(0, 100, 0), 320, 240},
        {"right edge", false, false, 320, 240, zqvector(w, 100, 0), 640, 240},
        {"left edge", false, false, 320, 240, zqvector(-w, 100, 0), 0, 240},
        {"top edge", false, false, 320, 240, zqvector(0, 100, h), 320, 0},
        {"bottom-right quarter", false, false, 320, 240, zqvector(w / 2, 100, -h / 2), 480, 360},
        {"centre moved right", false, false, 400, 240, zqvector(0, 100, 0), 400, 240},
        {"centre moved down", false, false, 320, 300, zqvector(0, 100, 0), 320, 300},
        // 16:9 with the squash: the view's 853.33 units are centred on the 640.
        {"squashed left edge", true, true, 320, 240, zqvector(-w * 4 / 3, 100, 0), -106.66667f, 240},
        {"squashed right edge", true, true, 320, 240, zqvector(w * 4 / 3, 100, 0), 746.66667f, 240},
        {"wide without squash", true, false, 320, 240, zqvector(w * 4 / 3, 100, 0), 640, 240},
    };
    for (const Case& k : cases)
    {
        // The display mode has to be set before the camera is initialised, or the camera would
        // keep the aspect ratio of the previous case.
        MSScreenHost_SetWideScreen(k.wide, k.squash);
        ZQCamera_Initialise(&m_Camera);
        m_Camera.ScreenCentre = {k.cx, k.cy};
        ZQCamera_SetCurrent(nullptr, &m_Camera);
        zqvector s(0.0f);
        float inverseW = 0.0f;
        ZQCamera_WorldToScreen(&k.world, &s, &inverseW);
        EXPECT_NEAR(s.X, k.sx, 2e-3f) << k.name;
        EXPECT_NEAR(s.Y, k.sy, 2e-3f) << k.name;
        // The points are all 100 ahead, so their camera Z is -100 and the inverse is -0.01. The
        // sign is negative for points in front of the camera.
        EXPECT_FLOAT_EQ(inverseW, -0.01f) << k.name << ": 1 / z of the camera point";
    }
    // Depth: 1 on the near plane, 0 on the far plane.
    MSScreenHost_SetWideScreen(false, false);
    ZQCamera_Initialise(&m_Camera);
    ZQCamera_SetCurrent(nullptr, &m_Camera);
    for (const auto& [distance, depth] : {std::pair{32.0f, 1.0f}, std::pair{80000.0f, 0.0f}})
    {
        const zqvector world(0, distance, 0);
        zqvector s(0.0f);
        float inverseW = 0.0f;
        ZQCamera_WorldToScreen(&world, &s, &inverseW);
        EXPECT_NEAR(s.Z, depth, 1e-5f) << "at " << distance;
    }
}

TEST_F(ZQCameraTest, OffCentreProjectionShearsTheViewAxis)
{
    // The centre is moved 80 right of 320 and 60 above 240, a quarter of the half width and of the
    // half height.
    m_Camera.ScreenCentre = {400, 180};
    ZQCamera_UpdateMatrices(&m_Camera);
    const float(*p)[4] = m_Camera.MSCamera.ProjMatrix.m44;
    // This entry makes w equal to -z, so w is positive in front of the camera.
    EXPECT_FLOAT_EQ(p[3][2], -1.0f);
    // A point straight ahead has z = -d and w = d, so -0.25 here gives +0.25 after the divide: 320
    // + 0.25 x 320 = 400. In the row below, the same value moves the point up, to 240 - 0.25 x 240
    // = 180.
    EXPECT_FLOAT_EQ(p[0][2], -0.25f);
    EXPECT_FLOAT_EQ(p[1][2], -0.25f);
    EXPECT_FLOAT_EQ(p[1][1], 1.0f / 0.41421357f);
    // The horizontal scale is the vertical one divided by the aspect ratio 4/3, hence the 0.75.
    EXPECT_FLOAT_EQ(p[0][0], 1.0f / 0.41421357f * 0.75f);
}

TEST_F(ZQCameraTest, CameraWithoutUpdateKeepsItsMatricesAndTheFrustum)
{
    // An ordinary camera goes first, so that the frustum holds known planes to compare with
    // afterwards.
    ZQCamera_SetCurrent(nullptr, &m_Camera);
    zqcullfrustum before;
    std::memcpy(&before, ZQCull_GetScreenPlanes(), sizeof before);

    zqcamera fixed;
    ZQCamera_Initialise(&fixed);
    fixed.Location = zqvector(10, 0, 0);
    fixed.Target = zqvector(10, 0, 50);
    // This has to follow the initialising call, which sets the flag to true.
    fixed.bUpdateMatrices = false;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            // Every cell gets its own value, 0 to 15 here and 100 to 115 in the projection, so a
            // recomputed, transposed or swapped matrix cannot compare equal.
            fixed.MSCamera.ViewMatrix.m44[r][c] = static_cast<float>(r * 4 + c);
            fixed.MSCamera.ProjMatrix.m44[r][c] = static_cast<float>(100 + r * 4 + c);
        }
    msmatrix view;
    ZQCamera_SetCurrent(&view, &fixed);
    const zqcamera& c = *ZQCamera_GetCurrent();
    EXPECT_EQ(std::memcmp(&c.MSCamera.ViewMatrix, &fixed.MSCamera.ViewMatrix, sizeof(msmatrix)), 0);
    EXPECT_EQ(std::memcmp(&c.MSCamera.ProjMatrix, &fixed.MSCamera.ProjMatrix, sizeof(msmatrix)), 0);
    EXPECT_EQ(std::memcmp(&view, &fixed.MSCamera.ViewMatrix, sizeof(msmatrix)), 0);
    // The direction is still worked out without the matrix update: target minus location is (0, 0,
    // 50), left at length 50. The tolerance of 0 asks for an exact result.
    ExpectVector(c.Direction, 0, 0, 50, 0, "Direction, not normalised");
    EXPECT_EQ(std::memcmp(&before, ZQCull_GetScreenPlanes(), sizeof before), 0) << "the frustum stays";
}

TEST_F(ZQCameraTest, ReflectedCameraSeesTheMirroredScene)
{
    // A camera 100 above the mirror plane z = 0, looking along +Y.
    m_Camera.Location = zqvector(0, 0, 100);
    m_Camera.Target = zqvector(0, 100, 100);
    // The matrix filled in below is the identity with -1 for z, which mirrors world points in the
    // plane z = 0.
    m_Camera.bReflect = true;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m_Camera.Reflection.m44[r][c] = r == c ? (r == 2 ? -1.0f : 1.0f) : 0.0f;
    ZQCamera_SetCurrent(nullptr, &m_Camera);
    // The mirror image of a point ahead at the eye's height lies 100 below the plane, straight ahead.
    const zqvector mirrored(0, 100, -100);
    zqvector s(0.0f);
    float inverseW = 0.0f;
    ZQCamera_WorldToScreen(&mirrored, &s, &inverseW);
    // The point's z of -100 is mirrored to 100, the height of the eye, so it lands on the screen
    // centre.
    EXPECT_NEAR(s.X, 320, 1e-3f);
    EXPECT_NEAR(s.Y, 240, 1e-3f);
    // Above the plane, lower points appear higher on screen.
    const zqvector low(0, 100, -120);
    ZQCamera_WorldToScreen(&low, &s, &inverseW);
    // Here -120 is mirrored to 120, which is 20 above the eye at a distance of 100. With a half
    // height of 41.42 that is about 116 pixels above the centre, near y = 124.
    EXPECT_LT(s.Y, 240);
}

TEST_F(ZQCameraTest, FogIsSentOnlyWhenItIsSwitched)
{
    // The on or off state outlasts a single camera, so the test forces it before the log starts.
    // Whatever this call sends is not counted.
    ZQCamera_ActivateFog(&m_Camera, false); // a known state: off
    tGXCallLog log;
    m_Camera.FogStart = 100;
    m_Camera.FogEnd = 900;
    m_Camera.FogColour = 0x11223344;
    ZQCamera_ActivateFog(&m_Camera, true);
    ZQCamera_ActivateFog(&m_Camera, true);
    // Only the change from off to on is sent. The second call finds fog already on and does
    // nothing.
    EXPECT_EQ(log.Count("GXSetFog"), 1u) << log.Text();
    const GXHostState& st = GXHost_GetState();
    EXPECT_EQ(st.fogType, GX_FOG_PERSP_LIN);
    EXPECT_FLOAT_EQ(st.fogStart, 100);
    EXPECT_FLOAT_EQ(st.fogEnd, 900);
    // The fog's near and far values are the camera's clipping planes, not fog settings of their
    // own.
    EXPECT_FLOAT_EQ(st.fogNear, 32);
    EXPECT_FLOAT_EQ(st.fogFar, 80000);
    // The colour is packed with red in the top byte and alpha in the lowest.
    EXPECT_EQ(st.fogColor.r, 0x11);
    EXPECT_EQ(st.fogColor.a, 0x44);
    // New parameters wait until fog has been off.
    m_Camera.FogEnd = 500;
    ZQCamera_ActivateFog(&m_Camera, true);
    EXPECT_FLOAT_EQ(GXHost_GetState().fogEnd, 900);
    ZQCamera_ActivateFog(&m_Camera, false);
    ZQCamera_ActivateFog(&m_Camera, false);
    // The two calls are the first switch on and the first switch off. Neither the changed end
    // distance nor the repeated switch off added one.
    EXPECT_EQ(log.Count("GXSetFog"), 2u) << log.Text();
    EXPECT_EQ(GXHost_GetState().fogType, GX_FOG_NONE);
    ZQCamera_ActivateFog(&m_Camera, true);
    EXPECT_FLOAT_EQ(GXHost_GetState().fogEnd, 500);
    // Fog is left off, so the next test does not inherit it.
    ZQCamera_ActivateFog(&m_Camera, false);
}

TEST_F(ZQCameraTest, InitialiseFollowsTheDisplaysAspect)
{
    MSScreenHost_SetWideScreen(true, false);
    ZQCamera_Initialise(&m_Camera);
    EXPECT_FLOAT_EQ(m_Camera.AspectRatio, 16.0f / 9.0f);
    // This is 45 degrees in radians. Half of it is the 22.5 degrees behind the screen sizes
    // expected in the tests above.
    EXPECT_FLOAT_EQ(m_Camera.GetFovf(), 0.7853982f);
    EXPECT_EQ(m_Camera.FogColour, 0x80808080u);
    EXPECT_FLOAT_EQ(m_Camera.FogEnd, 10000.0f);
    EXPECT_EQ(m_Camera.Fog, 0);
    EXPECT_TRUE(m_Camera.bUpdateMatrices);
    EXPECT_FALSE(m_Camera.bReflect);
}
} // namespace
