// Shadow buffers: the casters' extents, the shadow camera fitted to them (directional, point and spot lights),
// the viewer-frustum helpers, and switching the frame's drawing into and out of the three light buffers on the
// headless graphics device. The fitted cameras are checked by where they put the casters' corners, not by their
// matrices' entries. The switching tests need the headless device (EGL, Mesa) and fail without it.
#include "ZQLight/WIILight.h"

#include "Platform/GX/GX.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/SC/SC.h"
#include "Platform/VI/VI.h"
#include "ZQ3D/TEV.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQLight/WIILightManager.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
int CountOf(const tAssertCapture& capture, const std::string& text)
{
    int n = 0;
    for (const std::string& m : capture.Messages())
        n += m.find(text) != std::string::npos;
    return n;
}

struct Ndc
{
    float x, y;
};

// Where the shadow camera puts a world point: through its view and projection, divided by w.
Ndc Project(zqcamera& camera, const zqvector& p)
{
    const msmatrix& v = camera.MSCamera.ViewMatrix;
    const auto& m = camera.MSCamera.ProjMatrix.m44;
    float c[4];
    for (int r = 0; r < 3; ++r)
        c[r] = v.m44[r][0] * p.X + v.m44[r][1] * p.Y + v.m44[r][2] * p.Z + v.m44[r][3];
    c[3] = 1.0f;
    float o[4];
    for (int r = 0; r < 4; ++r)
        o[r] = m[r][0] * c[0] + m[r][1] * c[1] + m[r][2] * c[2] + m[r][3] * c[3];
    return {o[0] / o[3], o[1] / o[3]};
}

// Where the shadow texture matrix puts a world point in the map: (s, t) / q.
Ndc MapUV(const msmatrix& m, const zqvector& p)
{
    float o[3];
    for (int r = 0; r < 3; ++r)
        o[r] = m.m44[r][0] * p.X + m.m44[r][1] * p.Y + m.m44[r][2] * p.Z + m.m44[r][3];
    return {o[0] / o[2], o[1] / o[2]};
}

std::vector<zqvector> Corners(const zqvector& lo, const zqvector& hi)
{
    std::vector<zqvector> out;
    for (int k = 0; k < 8; ++k)
        out.emplace_back((k & 1) ? hi.X : lo.X, (k & 2) ? hi.Y : lo.Y, (k & 4) ? hi.Z : lo.Z);
    return out;
}

class ShadowFit : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ZQTrig_Initialise();
        __ZQScreen = tMSScreen{};
        __ZQScreen.Width = 640;
        __ZQScreen.Height = 480;
        zqcamera camera;
        ZQCamera_Initialise(&camera);
        ZQCamera_SetCurrent(nullptr, &camera);
        g_bFrustumClipShadows = false;
    }
    void TearDown() override { g_bFrustumClipShadows = false; }

    // A light at the origin whose casters span the box lo..hi: two casters of radius 0 at its corners.
    static std::unique_ptr<tWIILight> Light(tZQLight::tLightType type, zqvector direction, zqvector lo, zqvector hi)
    {
        auto light = std::make_unique<tWIILight>("light");
        light->SetType(type);
        light->SetShadowType(type);
        light->SetDirection(direction);
        light->SetPosition(0.0f, 0.0f, 0.0f);
        light->ResetShadowExtents();
        light->SetShadowExtents(&lo, 0.0f);
        light->SetShadowExtents(&hi, 0.0f);
        return light;
    }
};

// The casters of a directional light fill 90% of the map on both axes, wherever the box is and whatever its
// shape, and the texture matrix puts them between 0.05 and 0.95.
TEST_F(ShadowFit, DirectionalCastersFillNinetyPercentOfTheMap)
{
    struct Case
    {
        zqvector direction, lo, hi;
    };
    const float s = 1.0f / std::sqrt(2.0f);
    const Case cases[] = {
        {zqvector(0, 0, 1), zqvector(-5, -5, -5), zqvector(5, 5, 5)}, // a box 10 units wide, straight down
        {zqvector(0, 0, -1), zqvector(100, 200, 1), zqvector(110, 240, 4)},
        {zqvector(s, 0, s), zqvector(-30, 5, 2), zqvector(-10, 9, 40)},
        {zqvector(0, 1, 0), zqvector(1, 1, 1), zqvector(2, 3, 4)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.direction.X << " " << c.direction.Y << " " << c.direction.Z);
        auto light = Light(tZQLight::DIRECTION, c.direction, c.lo, c.hi);
        zqcamera* camera = light->SetupShadowCamera(0, 32.0f, 80000.0f);
        ASSERT_EQ(camera, light->GetCamera());
        float maxX = 0, maxY = 0;
        float minS = 1, maxS = 0, minT = 1, maxT = 0;
        for (const zqvector& p : Corners(c.lo, c.hi))
        {
            const Ndc n = Project(*camera, p);
            maxX = std::max(maxX, std::fabs(n.x));
            maxY = std::max(maxY, std::fabs(n.y));
            const Ndc uv = MapUV(*light->GetShadowUVMatrix(0), p);
            minS = std::min(minS, uv.x), maxS = std::max(maxS, uv.x);
            minT = std::min(minT, uv.y), maxT = std::max(maxT, uv.y);
        }
        EXPECT_NEAR(maxX, 0.9f, 1e-4f);
        EXPECT_NEAR(maxY, 0.9f, 1e-4f);
        EXPECT_NEAR(minS, 0.05f, 1e-4f);
        EXPECT_NEAR(maxS, 0.95f, 1e-4f);
        EXPECT_NEAR(minT, 0.05f, 1e-4f);
        EXPECT_NEAR(maxT, 0.95f, 1e-4f);
    }
}

// The shadow camera's up vector: (0, 1, 0) for a light pointing up (z >= 0.9), (0, -1, 0) for one pointing down
// (z <= -0.9), the camera's default otherwise.
TEST_F(ShadowFit, UpVectorFollowsSteepDirections)
{
    zqcamera defaults;
    ZQCamera_Initialise(&defaults);
    struct Case
    {
        float z;
        zqvector up;
    };
    const Case cases[] = {
        {1.0f, zqvector(0, 1, 0)},   {0.9f, zqvector(0, 1, 0)}, {0.89f, defaults.Up}, {-1.0f, zqvector(0, -1, 0)},
        {-0.9f, zqvector(0, -1, 0)}, {-0.89f, defaults.Up},     {0.0f, defaults.Up},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.z);
        const float side = std::sqrt(1.0f - c.z * c.z);
        auto light = Light(tZQLight::DIRECTION, zqvector(side, 0, c.z), zqvector(1, 1, 1), zqvector(3, 3, 3));
        light->SetupShadowCamera(0, 32.0f, 80000.0f);
        const zqvector& up = light->GetCamera()->Up;
        EXPECT_FLOAT_EQ(up.X, c.up.X);
        EXPECT_FLOAT_EQ(up.Y, c.up.Y);
        EXPECT_FLOAT_EQ(up.Z, c.up.Z);
    }
}

// Point and spot lights look from their position along their direction; the frustum hugs the casters, but is no
// wider than the cut-off allows (a cut-off of 0 counting as 512, an eighth of a turn).
TEST_F(ShadowFit, PointAndSpotFrustumsHugTheCastersWithinTheCutOff)
{
    struct Case
    {
        tZQLight::tLightType type;
        int32_t cutOff;
        zqvector lo, hi;
        float edge;  // the largest |x| and |y| of the casters' corners on the map (1: they touch its edges)
        float limit; // the half-width of the map, as a ratio of sideways distance to distance ahead
    };
    const Case cases[] = {
        // Casters well inside the cut-off touch the map's edges.
        {tZQLight::SPOT, 512, zqvector(-10, 100, -5), zqvector(10, 120, 5), 1.0f, 0.0f},
        {tZQLight::POSITION, 2048, zqvector(-3, 50, -8), zqvector(6, 70, 2), 1.0f, 0.0f},
        // Wide casters are cut at the limit: 45 degrees / 32 for cut-offs 0 and 512, 90 / 32 for 1024.
        {tZQLight::SPOT, 0, zqvector(-50, 10, -50), zqvector(50, 30, 50), 0.0f, 45.0f / 32.0f},
        {tZQLight::SPOT, 512, zqvector(-50, 10, -50), zqvector(50, 30, 50), 0.0f, 45.0f / 32.0f},
        {tZQLight::SPOT, 1024, zqvector(-50, 10, -50), zqvector(50, 30, 50), 0.0f, 90.0f / 32.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " cut-off " << c.cutOff);
        auto light = Light(c.type, zqvector(0, 1, 0), c.lo, c.hi);
        light->SetSpotCutOff(c.cutOff);
        zqcamera* camera = light->SetupShadowCamera(0, 32.0f, 80000.0f);
        if (c.limit == 0.0f)
        {
            float maxX = 0, maxY = 0;
            for (const zqvector& p : Corners(c.lo, c.hi))
            {
                const Ndc n = Project(*camera, p);
                maxX = std::max(maxX, std::fabs(n.x));
                maxY = std::max(maxY, std::fabs(n.y));
            }
            EXPECT_NEAR(maxX, c.edge, 1e-4f);
            EXPECT_NEAR(maxY, c.edge, 1e-4f);
        }
        else
        {
            // A point ahead at the limit's slope lies on the map's edge, on each of the four sides.
            const float d = 20.0f;
            EXPECT_NEAR(Project(*camera, zqvector(c.limit * d, d, 0)).x, 1.0f, 1e-4f);
            EXPECT_NEAR(Project(*camera, zqvector(-c.limit * d, d, 0)).x, -1.0f, 1e-4f);
            EXPECT_NEAR(Project(*camera, zqvector(0, d, c.limit * d)).y, 1.0f, 1e-4f);
            EXPECT_NEAR(Project(*camera, zqvector(0, d, -c.limit * d)).y, -1.0f, 1e-4f);
        }
        // The texture matrix maps the map's range -1 .. 1 onto 0 .. 1 (t downwards).
        const zqvector ahead(0, 40, 0);
        const Ndc uv = MapUV(*light->GetShadowUVMatrix(0), ahead);
        const Ndc n = Project(*camera, ahead);
        EXPECT_NEAR(uv.x, 0.5f + 0.5f * n.x, 1e-4f);
        EXPECT_NEAR(uv.y, 0.5f - 0.5f * n.y, 1e-4f);
    }
}

// A spot light whose frustum would reach beyond what the viewer sees is narrowed to the viewer's frustum when
// g_bFrustumClipShadows is on: here the viewer looks straight down on a thin column in front of the light, so the
// sideways spread shrinks and the vertical one (which the column covers) stays.
TEST_F(ShadowFit, FrustumClippingNarrowsToTheViewersFrustum)
{
    zqcamera viewer;
    ZQCamera_Initialise(&viewer);
    viewer.Location = zqvector(0, 40, 1000);
    viewer.Target = zqvector(0, 40, 0);
    viewer.Up = zqvector(0, 1, 0);
    viewer.FarPlane = 1100.0f;
    ZQCamera_SetFovf(&viewer, 0.005f);
    viewer.bUpdateMatrices = true;
    ZQCamera_SetCurrent(nullptr, &viewer);

    const zqvector lo(-40, 20, -10), hi(40, 60, 10);
    auto light = Light(tZQLight::SPOT, zqvector(0, 1, 0), lo, hi);
    light->SetSpotCutOff(512);
    zqcamera* camera = light->SetupShadowCamera(0, 32.0f, 80000.0f);
    const float wideX = camera->MSCamera.ProjMatrix.m44[0][0];
    const float wideY = camera->MSCamera.ProjMatrix.m44[1][1];

    g_bFrustumClipShadows = true;
    light->ResetShadowExtents();
    light->SetShadowExtents(&lo, 0.0f);
    light->SetShadowExtents(&hi, 0.0f);
    camera = light->SetupShadowCamera(0, 32.0f, 80000.0f);
    EXPECT_GT(camera->MSCamera.ProjMatrix.m44[0][0], 3.0f * wideX) << "narrowed sideways to the column";
    EXPECT_FLOAT_EQ(camera->MSCamera.ProjMatrix.m44[1][1], wideY) << "the column covers the casters' height";
}

// Casters' spheres grow the extents; after a reset (which beginning a buffer does) the next one replaces them.
TEST_F(ShadowFit, ExtentsGrowAndAreReplacedAfterAReset)
{
    tWIILight light("light");
    const zqvector a(0, 0, 0), b(10, -4, 2), c(100, 100, 100);
    light.ResetShadowExtents();
    light.SetShadowExtents(&a, 1.0f);
    light.SetShadowExtents(&b, 2.0f);
    EXPECT_FLOAT_EQ(light.GetShadowExtents().Min.X, -1.0f);
    EXPECT_FLOAT_EQ(light.GetShadowExtents().Min.Y, -6.0f);
    EXPECT_FLOAT_EQ(light.GetShadowExtents().Min.Z, -1.0f);
    EXPECT_FLOAT_EQ(light.GetShadowExtents().Max.X, 12.0f);
    EXPECT_FLOAT_EQ(light.GetShadowExtents().Max.Y, 1.0f);
    EXPECT_FLOAT_EQ(light.GetShadowExtents().Max.Z, 4.0f);
    light.ResetShadowExtents();
    light.SetShadowExtents(&c, 5.0f);
    EXPECT_FLOAT_EQ(light.GetShadowExtents().Min.X, 95.0f);
    EXPECT_FLOAT_EQ(light.GetShadowExtents().Max.Z, 105.0f);
}

TEST_F(ShadowFit, MisuseIsReported)
{
    struct Case
    {
        zqvector centre;
        float radius;
        const char* message;
    };
    const Case cases[] = {
        {zqvector(0, 0, 0), 999999.0f, "Large radius"},
        {zqvector(-1e6f, 0, 0), 1.0f, "Large centre x position"},
        {zqvector(0, 999999.0f, 0), 1.0f, "Large centre y position"},
        {zqvector(0, 0, 2e6f), 1.0f, "Large centre z position"},
    };
    for (const Case& c : cases)
    {
        tAssertCapture capture;
        tWIILight light("light");
        light.SetShadowExtents(&c.centre, c.radius);
        EXPECT_EQ(CountOf(capture, c.message), 1) << c.message;
    }
    {
        tAssertCapture capture;
        tWIILight light("light"); // no casters: the extents are zero
        light.SetupShadowCamera(0, 32.0f, 80000.0f);
        EXPECT_EQ(CountOf(capture, "Invalid shadow bounds"), 1);
    }
    {
        tAssertCapture capture;
        auto light = Light(tZQLight::DIRECTION, zqvector(0, 0, 1), zqvector(1, 1, 1), zqvector(2, 2, 2));
        light->SetShadowType(static_cast<tZQLight::tLightType>(7));
        light->SetupShadowCamera(0, 32.0f, 80000.0f);
        EXPECT_EQ(CountOf(capture, "Invalid light type for shadows (7)"), 1);
    }
}

// The viewer's frustum corners lie on the screen's corners at the near plane and at the far plane.
TEST_F(ShadowFit, ViewFrustumPointsAndEdges)
{
    zqcamera viewer;
    ZQCamera_Initialise(&viewer);
    viewer.Location = zqvector(10, -20, 5);
    viewer.Target = zqvector(40, 30, 0);
    viewer.FarPlane = 1000.0f;
    viewer.bUpdateMatrices = true;
    ZQCamera_SetCurrent(nullptr, &viewer);
    const zqcamera* current = ZQCamera_GetCurrent();

    tZQLightShadow helper;
    helper.SetScreenSize(640.0f, 480.0f);
    zqvector points[8];
    helper.CreateViewFrustumPoints(points, current);
    const float screen[4][2] = {{0, 0}, {640, 0}, {640, 480}, {0, 480}};
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        zqvector s, c;
        float inverseW = 0;
        ZQCamera_WorldToScreen(&points[i], &s, &inverseW);
        EXPECT_NEAR(s.X, screen[i % 4][0], 0.05f);
        EXPECT_NEAR(s.Y, screen[i % 4][1], 0.05f);
        ZQCamera_WorldToCamera(&points[i], &c);
        EXPECT_NEAR(-c.Z, i < 4 ? current->NearPlane : current->FarPlane, i < 4 ? 0.01f : 1.0f);
    }

    tZQLightShadow::tEdge edges[24];
    tZQLightShadow::CreateViewFrustumEdges(edges, points);
    // Every edge joins two corners of one face; each of the frustum's 12 edges appears twice (once per face).
    int counts[8][8] = {};
    for (const auto& e : edges)
    {
        int a = -1, b = -1;
        for (int i = 0; i < 8; ++i)
        {
            if (std::memcmp(&e.End[0], &points[i], sizeof(float) * 3) == 0)
                a = i;
            if (std::memcmp(&e.End[1], &points[i], sizeof(float) * 3) == 0)
                b = i;
        }
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        ++counts[std::min(a, b)][std::max(a, b)];
    }
    const int box[12][2] = {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {4, 5}, {5, 6},
                            {6, 7}, {4, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& e : box)
        EXPECT_EQ(counts[e[0]][e[1]], 2) << e[0] << "-" << e[1];
}

// Clipping keeps the part of each edge on the inner side of every plane and drops edges wholly outside.
TEST_F(ShadowFit, ClipEdgesToPlanes)
{
    // Planes x <= 10 and y >= 0 (normal out, offset): (1, 0, 0, -10) and (0, -1, 0, 0).
    const zqvector planes[2] = {zqvector(1, 0, 0, -10), zqvector(0, -1, 0, 0)};
    struct Case
    {
        zqvector a, b;
        bool kept;
        zqvector ka, kb;
    };
    const Case cases[] = {
        {zqvector(0, 1, 0), zqvector(5, 2, 0), true, zqvector(0, 1, 0), zqvector(5, 2, 0)},       // inside
        {zqvector(0, 1, 0), zqvector(20, 1, 0), true, zqvector(0, 1, 0), zqvector(10, 1, 0)},     // second end out
        {zqvector(20, 4, 0), zqvector(0, 4, 0), true, zqvector(10, 4, 0), zqvector(0, 4, 0)},     // first end out
        {zqvector(20, -10, 0), zqvector(0, 10, 0), true, zqvector(10, 0, 0), zqvector(0, 10, 0)}, // both planes
        {zqvector(11, 1, 0), zqvector(30, 1, 0), false, {}, {}},                                  // outside
        {zqvector(0, -1, 0), zqvector(5, -3, 0), false, {}, {}},                                  // outside the 2nd
    };
    tZQLightShadow::tEdge edges[6];
    for (int i = 0; i < 6; ++i)
        edges[i].End[0] = cases[i].a, edges[i].End[1] = cases[i].b;
    zqvector* out[12];
    const long n = tZQLightShadow::ClipEdgesToPlanes(out, edges, 6, planes, 2);
    ASSERT_EQ(n, 8);
    int o = 0;
    for (int i = 0; i < 6; ++i)
    {
        if (!cases[i].kept)
            continue;
        SCOPED_TRACE(i);
        EXPECT_EQ(out[o], &edges[i].End[0]);
        EXPECT_EQ(out[o + 1], &edges[i].End[1]);
        for (int k = 0; k < 2; ++k)
        {
            const zqvector& want = k == 0 ? cases[i].ka : cases[i].kb;
            EXPECT_NEAR(out[o + k]->X, want.X, 1e-4f);
            EXPECT_NEAR(out[o + k]->Y, want.Y, 1e-4f);
        }
        o += 2;
    }

    zqvector lo, hi;
    tZQLightShadow::CreateAABB(&lo, &hi, out, n);
    EXPECT_FLOAT_EQ(lo.X, 0.0f);
    EXPECT_FLOAT_EQ(lo.Y, 0.0f);
    EXPECT_FLOAT_EQ(hi.X, 10.0f);
    EXPECT_FLOAT_EQ(hi.Y, 10.0f);
    tZQLightShadow::CreateAABB(&lo, &hi, out, 0);
    EXPECT_EQ(lo.X, FLT_MAX);
    EXPECT_EQ(hi.X, -FLT_MAX);
}

// ---- Switching on the headless device ----------------------------------------------------------------------------

std::unique_ptr<tGXHostDevice> s_Device;

class ShadowBuffers : public ShadowFit
{
  protected:
    void SetUp() override
    {
        if (!s_Device)
        {
            std::string error;
            s_Device = HostGfx_CreateHeadless(&error);
            ASSERT_TRUE(s_Device) << "the headless graphics device is needed: " << error;
        }
        GXHost_SetDevice(s_Device.get());
        SCHost_Reset();
        VIHost_SetPaced(false);
        VIHost_SetTvFormat(VI_EURGB60, 0);
        tWIIBitmap::Initialise();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        ShadowFit::SetUp();
        ZQScreen_Initialise(false); // after the camera's set-up, which sets the screen size by hand
        tZQLight::ClearLights();
        for (int i = 0; i < 3; ++i)
        {
            tWIIBitmap* p = Buffer(i);
            ASSERT_NE(p, nullptr);
            std::memset(p->GetImageData(), 0, static_cast<size_t>(p->GetImageSize(false)));
            p->DecRef();
        }
    }
    void TearDown() override
    {
        tZQLight::SetRenderingMode(tZQLight::NORMAL_RENDERING);
        tZQLight::ClearLights();
        MSScreenHost_Shutdown();
        SCHost_Reset();
        VIHost_SetPaced(true);
        GXHost_SetDevice(nullptr);
        ShadowFit::TearDown();
    }

    // Light buffer i with a reference for the caller.
    static tWIIBitmap* Buffer(int i)
    {
        const std::string name = "//Corvane/LightBuffer" + std::to_string(i);
        return static_cast<tWIIBitmap*>(tZQBitmap::Find(name.c_str()));
    }
    // The 8-bit intensity texel at (x, y) of light buffer i.
    static uint32_t Texel(int i, int x, int y)
    {
        tWIIBitmap* p = Buffer(i);
        const auto* data = static_cast<const uint8_t*>(p->GetImageData());
        const int tilesX = p->GetWidth() / 8;
        const uint32_t v = data[((y / 4) * tilesX + x / 8) * 32 + (y % 4) * 8 + x % 8];
        p->DecRef();
        return v;
    }

    // The whole frame buffer in one colour, as a light's casters would leave it.
    static void Fill(uint32_t rgba)
    {
        GXSetScissor(0, 0, 640, 480);
        GXSetViewport(0, 0, 640, 480, 0, 1);
        MSScreen_SetDirty();
        MSScreen_Set2D(false, true);
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetNumChans(1);
        GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
        GXSetNumTexGens(0);
        GXSetNumIndStages(0);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
        GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
        GXSetColorUpdate(GX_TRUE);
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        GXPosition2f32(0, 0);
        GXColor1u32(rgba);
        GXPosition2f32(640, 0);
        GXColor1u32(rgba);
        GXPosition2f32(640, 480);
        GXColor1u32(rgba);
        GXPosition2f32(0, 480);
        GXColor1u32(rgba);
        GXEnd();
        tTEV::SetDirty();
        tWIILightManager::SetDirty();
    }

    tWIILight* Add(bool castShadows)
    {
        m_Lights.push_back(
            Light(tZQLight::DIRECTION, zqvector(0, 0, -1), zqvector(-5, -5, -5), zqvector(5, 5, 5)).release());
        tWIILight* light = m_Lights.back();
        light->SetCastShadows(castShadows);
        light->Process(ZQCamera_GetCurrent(), ZQCULL_ONSCREEN);
        return light;
    }

    ~ShadowBuffers() override
    {
        for (tWIILight* p : m_Lights)
            delete p;
    }

    std::vector<tWIILight*> m_Lights;
};

// Only the first three casting lights of the scene-light table get a buffer, each its own with its own texture
// matrix register; the pass draws in a viewport leaving a 2-pixel border and ends back on the whole screen.
TEST_F(ShadowBuffers, TheFirstThreeCastingLightsGetBuffers)
{
    Add(true);  // scene light 0: buffer 0
    Add(false); // 1: casts no shadows
    Add(true);  // 2: buffer 1
    Add(true);  // 3: buffer 2
    Add(true);  // 4: the fourth casting light: none
    struct Case
    {
        long sceneLight;
        int buffer; // -1: none
    };
    const Case cases[] = {{0, 0}, {2, 1}, {3, 2}, {4, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sceneLight);
        tZQLight::SetRenderingMode(c.sceneLight);
        tWIILight* light = m_Lights[static_cast<size_t>(c.sceneLight)];
        if (c.buffer < 0)
        {
            EXPECT_EQ(light->GetRenderTarget(), nullptr);
            EXPECT_EQ(light->GetTextureMatrixReg(), 0u);
            continue;
        }
        tWIIBitmap* expected = Buffer(c.buffer);
        EXPECT_EQ(light->GetRenderTarget(), expected);
        expected->DecRef();
        EXPECT_EQ(light->GetTextureMatrixReg(), static_cast<uint32_t>(GX_TEXMTX7 + 3 * c.buffer));
        const GXHostState& state = GXHost_GetState();
        EXPECT_FLOAT_EQ(state.viewport[0], 2.0f);
        EXPECT_FLOAT_EQ(state.viewport[2], 636.0f);
        EXPECT_FLOAT_EQ(state.viewport[3], 476.0f);
    }
    tZQLight::SetRenderingMode(tZQLight::NORMAL_RENDERING);
    const GXHostState& state = GXHost_GetState();
    EXPECT_FLOAT_EQ(state.viewport[0], 0.0f);
    EXPECT_FLOAT_EQ(state.viewport[2], 640.0f);
}

// Switching from one buffer to the next copies the first at half size before beginning the next; switching to
// the same light again copies nothing; ending the pass copies the last one. Each copy clears the frame buffer.
TEST_F(ShadowBuffers, SwitchingCopiesTheBufferJustDrawn)
{
    Add(true);
    Add(true);
    tZQLight::SetRenderingMode(0);
    Fill(0xC80000FF); // red 200
    tZQLight::SetRenderingMode(1);
    EXPECT_EQ(Texel(0, 0, 0), 200u);
    EXPECT_EQ(Texel(0, 319, 239), 200u);
    EXPECT_EQ(Texel(1, 0, 0), 0u);
    uint32_t argb = 0;
    GXPeekARGB(320, 240, &argb);
    EXPECT_EQ(argb & 0xFFFFFF, 0u) << "the copy clears the frame buffer";

    Fill(0x640000FF); // red 100
    tZQLight::SetRenderingMode(1);
    EXPECT_EQ(Texel(1, 100, 100), 0u) << "the same light again: nothing copied";
    GXPeekARGB(320, 240, &argb);
    EXPECT_EQ(argb & 0xFFFFFF, 0u) << "... and its buffer begun afresh, cleared";
    Fill(0x640000FF);
    tZQLight::SetRenderingMode(tZQLight::NORMAL_RENDERING);
    EXPECT_EQ(Texel(1, 100, 100), 100u);
    EXPECT_EQ(Texel(0, 100, 100), 200u);
}

// Beginning a buffer resets the extents, so the next frame's first caster replaces them.
TEST_F(ShadowBuffers, BeginningABufferResetsTheExtents)
{
    tWIILight* light = Add(true);
    tZQCullBox box;
    box.m_Min = zqvector(-50, -50, -50);
    box.m_Max = zqvector(50, 50, 50);
    ASSERT_EQ(light->BeginShadowRendering(0, &box, 32.0f, 80000.0f), light->GetCamera());
    EXPECT_FLOAT_EQ(light->GetShadowExtents().Max.X, 50.0f) << "the cull box replaced the extents";
    const zqvector centre(1, 2, 3);
    light->SetShadowExtents(&centre, 1.0f);
    EXPECT_FLOAT_EQ(light->GetShadowExtents().Min.X, 0.0f);
    EXPECT_FLOAT_EQ(light->GetShadowExtents().Max.X, 2.0f);
    EXPECT_FLOAT_EQ(light->GetShadowExtents().Max.Z, 4.0f);
    light->EndShadowRendering();

    tAssertCapture capture;
    light->BeginShadowRendering(3, nullptr, 32.0f, 80000.0f);
    EXPECT_EQ(CountOf(capture, "Failed to locate light-buffer for light #3"), 1);
    EXPECT_EQ(CountOf(capture, "Setting texture matrix selector found index too high 3"), 1);
    EXPECT_EQ(light->GetRenderTarget(), nullptr);
    light->EndShadowRendering();
}
} // namespace
