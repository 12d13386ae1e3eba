// Lights: range and intensity, visibility, the frame's scene-light table and the choice of lights for an object.
#include "ZQLight/ZQLight.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/AssertCapture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The fixture prepares what lights depend on: the trigonometry set-up, a 640 by 480 screen and a
// current camera for the visibility tests. The scene-light table is static, so it is emptied on
// both sides of a test to keep one test's lights out of the next.
class ZQLightTest : public ::testing::Test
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
        tZQLight::ClearLights();
    }
    // googletest calls TearDown before it destroys the fixture, so the table drops its pointers
    // while the lights in m_Lights still exist.
    void TearDown() override { tZQLight::ClearLights(); }

    // The fixture owns the light through m_Lights, and the returned pointer stays good when the
    // vector grows because only the owning pointers move. With l and q left at zero the light has
    // the same intensity, 1 / c, at any distance.
    tZQLight* Make(tZQLight::tLightType type, zqvector position, float c, float l = 0, float q = 0)
    {
        m_Lights.push_back(std::make_unique<tZQLight>("light"));
        tZQLight* light = m_Lights.back().get();
        light->SetType(type);
        light->SetPosition(position);
        light->SetConstantAttenuation(c);
        light->SetLinearAttenuation(l);
        light->SetQuadraticAttenuation(q);
        return light;
    }

    static tZQCullSphere Sphere(float x, float y, float z, float r)
    {
        tZQCullSphere s;
        s.m_Centre = zqvector(x, y, z);
        s.m_Radius = r;
        return s;
    }

    std::vector<std::unique_ptr<tZQLight>> m_Lights;
};

TEST_F(ZQLightTest, ConstructionDefaults)
{
    const tZQLight light("default");
    EXPECT_EQ(light.GetLightType(), tZQLight::DIRECTION);
    EXPECT_EQ(light.GetLightShadowType(), tZQLight::DIRECTION);
    // 2048 is half a turn in 4096ths, and the scale is 1024 divided by the cut-off, hence 0.5
    // below.
    EXPECT_EQ(light.GetSpotCutOff(), 2048);
    EXPECT_FLOAT_EQ(light.GetAngleScale(), 0.5f);
    EXPECT_FLOAT_EQ(light.GetSpotExponent(), 0.0f);
    EXPECT_FLOAT_EQ(light.GetConstantAttenuation(), 1.0f);
    EXPECT_EQ(light.GetUserGroups(), 0xFFFFFFFFu);
    EXPECT_TRUE(light.CastShadows());
    EXPECT_FLOAT_EQ(light.GetDiffuse().m_R, 0.0f);
    const zqvector p = light.GetPosition();
    EXPECT_FLOAT_EQ(p.X + p.Y + p.Z, 0.0f);

    // The frame is the matrix: direction in column 2, position in column 3.
    tZQLight moved("moved");
    moved.SetPosition(1, 2, 3);
    moved.SetDirection(zqvector(0, 0, -1));
    EXPECT_FLOAT_EQ(moved.GetMatrix()->m44[1][3], 2.0f);
    EXPECT_FLOAT_EQ(moved.GetMatrix()->m44[2][2], -1.0f);
    // A cut-off of zero would make 1024 / cut-off a division by zero, so the scale is expected to
    // be 0 there. At 512 it is 1024 / 512 = 2.
    moved.SetSpotCutOff(0);
    EXPECT_FLOAT_EQ(moved.GetAngleScale(), 0.0f);
    moved.SetSpotCutOff(512);
    EXPECT_FLOAT_EQ(moved.GetAngleScale(), 2.0f);

    // Colour assignment copies red, green and blue only.
    tZQLight::tColour a, b;
    b.m_R = 0.25f;
    b.m_A = 0.75f;
    a = b;
    EXPECT_FLOAT_EQ(a.m_R, 0.25f);
    EXPECT_FLOAT_EQ(a.m_A, 0.0f);
}

TEST_F(ZQLightTest, RangeAndIntensity)
{
    // Intensity is 1 / (c + l * d + q * d * d), and the range is the distance at which it has
    // dropped to 0.01. Linear 1 gives 1 + d = 100, so 99; quadratic 0.01 gives the square root of
    // 9900. With a constant alone the range is FLT_MAX. In the last case the quadratic term would
    // pull the range down to about 98.5, so 99 shows that it is ignored.
    struct Case
    {
        const char* name;
        float c, l, q;
        float range;
        float distance, intensity;
    } cases[] = {
        {"unattenuated", 1, 0, 0, FLT_MAX, 1000, 1},
        {"quadratic", 1, 0, 0.01f, 99.498744f, 10, 0.5f},
        {"linear", 1, 1, 0, 99, 4, 0.2f},
        {"constant 4", 4, 0, 0, FLT_MAX, 50, 0.25f},
        {"tiny quadratic left out", 1, 1, 0.00005f, 99, 9, 0.1f},
    };
    for (const Case& k : cases)
    {
        tZQLight* light = Make(tZQLight::POSITION, zqvector(0, 0, 0), k.c, k.l, k.q);
        // FLT_MAX marks an unlimited range and is compared exactly, as a tolerance of a thousandth
        // means nothing at that size.
        if (k.range == FLT_MAX)
            EXPECT_EQ(light->GetRange(), FLT_MAX) << k.name;
        else
            EXPECT_NEAR(light->GetRange(), k.range, 1e-3f) << k.name;
        EXPECT_NEAR(light->GetIntensity(k.distance, 1.0f), k.intensity, 1e-6f) << k.name;
    }
    // A spot light's intensity carries the angle term raised to its exponent.
    tZQLight* spot = Make(tZQLight::SPOT, zqvector(0, 0, 0), 2);
    spot->SetSpotExponent(2);
    // At distance 0 the attenuation is 1 / 2, and the angle term is 0.5 squared, 0.25, so the
    // product is 0.125.
    EXPECT_FLOAT_EQ(spot->GetIntensity(0, 0.5f), 0.125f);
}

// The expected results show the camera looking along +Y from near the origin. The light at -500
// reaches to about -400.5 and stays out of view, while the one at -50 reaches to about 49.5, past
// the eye. A directional light counts as visible wherever it is placed.
TEST_F(ZQLightTest, VisibilityAndTheSceneTable)
{
    tZQLight* sun = Make(tZQLight::DIRECTION, zqvector(0, 0, 0), 1);
    tZQLight* ahead = Make(tZQLight::POSITION, zqvector(0, 500, 0), 1, 0, 0.01f);   // range 99.5, in view
    tZQLight* behind = Make(tZQLight::POSITION, zqvector(0, -500, 0), 1, 0, 0.01f); // its range ends behind the eye
    tZQLight* near = Make(tZQLight::POSITION, zqvector(0, -50, 0), 1, 0, 0.01f);    // reaches into the view
    EXPECT_EQ(sun->IsVisible(ZQCULL_UNDEFINED, nullptr), ZQCULL_UNSCISSORED);
    EXPECT_EQ(ahead->IsVisible(ZQCULL_UNDEFINED, nullptr), ZQCULL_UNSCISSORED);
    EXPECT_EQ(behind->IsVisible(ZQCULL_UNDEFINED, nullptr), ZQCULL_CULLED);
    EXPECT_EQ(near->IsVisible(ZQCULL_UNDEFINED, nullptr), ZQCULL_UNSCISSORED);

    // Plot leaves the culled light out, so the others close up in call order: sun 0, ahead 1, near
    // 2. A light's ID is its index in this table.
    for (tZQLight* light : {sun, ahead, behind, near})
        light->Plot();
    ASSERT_EQ(tZQLight::GetNumSceneLights(), 3);
    EXPECT_EQ(tZQLight::GetSceneLight(0)->m_pLight, sun);
    EXPECT_EQ(tZQLight::GetSceneLight(2)->m_pLight, near);
    EXPECT_EQ(near->GetID(), 2);
    EXPECT_NEAR(tZQLight::GetSceneLight(1)->m_Range, 99.498744f, 1e-3f);
    tZQLight::ClearLights();
    EXPECT_EQ(tZQLight::GetNumSceneLights(), 0);

    // The table holds 64 lights; the 65th is refused with a report.
    tAssertCapture asserts;
    // The same light is entered again and again, since the table does not look for duplicates.
    // Process returns 1 even for the call that finds the table full, so the return value does not
    // tell whether the light got in.
    for (int i = 0; i < 65; ++i)
        EXPECT_EQ(sun->Process(nullptr, ZQCULL_UNSCISSORED), 1);
    EXPECT_EQ(tZQLight::GetNumSceneLights(), 64);
    EXPECT_TRUE(asserts.Saw("Max lights (64) exceeded"));
}

TEST_F(ZQLightTest, GetLightsRanksTheLightsThatReachAnObject)
{
    // A spot at the origin pointing along +Y with a 45-degree cut-off (512), exponent 1.
    const auto spot = [&](float exponent)
    {
        tZQLight* light = Make(tZQLight::SPOT, zqvector(0, 0, 0), 1);
        light->SetDirection(zqvector(0, 1, 0));
        light->SetSpotCutOff(512);
        light->SetSpotExponent(exponent);
        return light;
    };
    const float s30 = 0.5f, c30 = 0.8660254f, s60 = 0.8660254f, c60 = 0.5f;
    // Distance is measured to the sphere's near surface. At 100 with radius 1 that is 99, equal to
    // the range, and the light is left out; radius 1.5 gives 98.5 and an intensity of 1 / (1 +
    // 98.5). A light inside the sphere counts as distance 0. For a spot, a sphere of radius 50 at
    // 100 spans 30 degrees to each side, so from 60 degrees off it reaches into the 45-degree
    // cone. Its angle is held at 512, doubled to 1024, and the cosine is 0, yet the light is still
    // counted.
    struct Case
    {
        const char* name;
        int kind; // 0 direction, 1 position (linear 1: range 99), 2 spot exponent 1
        tZQCullSphere sphere;
        uint32_t groups; // the light's user groups
        int count;
        float intensity;
    } cases[] = {
        {"directional", 0, Sphere(0, 0, 0, 1), 0xFFFFFFFF, 1, 1.0f},
        {"no shared user group", 0, Sphere(0, 0, 0, 1), 0x2, 0, 0},
        {"range ends at the near surface", 1, Sphere(100, 0, 0, 1), 0xFFFFFFFF, 0, 0},
        {"range reaches past the near surface", 1, Sphere(100, 0, 0, 1.5f), 0xFFFFFFFF, 1, 1.0f / 99.5f},
        {"position light inside the sphere", 1, Sphere(2, 0, 0, 5), 0xFFFFFFFF, 1, 1.0f},
        {"spot on its axis", 2, Sphere(0, 100, 0, 1), 0xFFFFFFFF, 1, 1.0f},
        // 30 degrees off the axis: angle 341, scaled by 2 into the quarter turn: cos of 682.
        {"spot 30 degrees off", 2, Sphere(100 * s30, 100 * c30, 0, 1), 0xFFFFFFFF, 1, 0.50092f},
        {"spot: 60 degrees off, small", 2, Sphere(100 * s60, 100 * c60, 0, 1), 0xFFFFFFFF, 0, 0},
        // A large sphere 60 degrees off reaches into the cone: the angle is limited to the cut-off.
        {"spot: 60 degrees off, touching", 2, Sphere(100 * s60, 100 * c60, 0, 50), 0xFFFFFFFF, 1, 0.0f},
        {"spot behind, outside the cone", 2, Sphere(0, -100, 0, 1), 0xFFFFFFFF, 0, 0},
        {"spot inside the sphere", 2, Sphere(0, 0, 5, 10), 0xFFFFFFFF, 1, 0.0f},
    };
    for (const Case& k : cases)
    {
        tZQLight::ClearLights();
        tZQLight* light = k.kind == 0   ? Make(tZQLight::DIRECTION, zqvector(0, 0, 0), 1)
                          : k.kind == 1 ? Make(tZQLight::POSITION, zqvector(0, 0, 0), 1, 1)
                                        : spot(1);
        light->SetUserGroups(k.groups);
        light->Process(nullptr, ZQCULL_UNSCISSORED);
        tZQLight::tLightInfo* found[4] = {};
        // The request mask is 0x1, so a light whose groups are 0x2 shares no bit with it and is
        // passed over.
        const long count = tZQLight::GetLights(&k.sphere, 4, found, 0x1);
        EXPECT_EQ(count, k.count) << k.name;
        // The count check above lets the test carry on after a mismatch, so found[0] is read only
        // when one light was both expected and returned.
        if (count == 1 && k.count == 1)
        {
            EXPECT_EQ(found[0], tZQLight::GetSceneLight(0)) << k.name;
            EXPECT_NEAR(found[0]->m_Intensity, k.intensity, 1e-4f) << k.name;
        }
    }
    // Exponent 0: the cut-off edge keeps full intensity.
    tZQLight::ClearLights();
    // The angle term at the cone's edge is 0, and 0 raised to the power 0 counts as 1, so the same
    // sphere that got intensity 0 with exponent 1 gets 1 here.
    spot(0)->Process(nullptr, ZQCULL_UNSCISSORED);
    const tZQCullSphere edge = Sphere(100 * s60, 100 * c60, 0, 50);
    tZQLight::tLightInfo* found[1] = {};
    ASSERT_EQ(tZQLight::GetLights(&edge, 1, found, 0x1), 1);
    EXPECT_FLOAT_EQ(found[0]->m_Intensity, 1.0f);
}

TEST_F(ZQLightTest, GetLightsKeepsTheStrongestInTheirSlots)
{
    // Constant attenuations 5, 1/0.9 and 2: intensities 0.2, 0.9 and 0.5 at any distance.
    for (float c : {5.0f, 1.0f / 0.9f, 2.0f})
        Make(tZQLight::POSITION, zqvector(0, 0, 0), c)->Process(nullptr, ZQCULL_UNSCISSORED);
    const tZQCullSphere object = Sphere(10, 0, 0, 1);
    tZQLight::tLightInfo* found[3] = {};
    // With two slots, 0.2 and 0.9 fill them in table order, and 0.5 then takes the place of the
    // weakest. The result is not sorted by strength, so callers must not take slot 0 for the
    // brightest. The pointers lead into the scene table itself, where the intensity is stored.
    ASSERT_EQ(tZQLight::GetLights(&object, 2, found, 0xFFFFFFFF), 2);
    EXPECT_NEAR(found[0]->m_Intensity, 0.5f, 1e-6f) << "0.5 replaced 0.2 in slot 0";
    EXPECT_NEAR(found[1]->m_Intensity, 0.9f, 1e-6f);
    EXPECT_EQ(found[0], tZQLight::GetSceneLight(2));
    ASSERT_EQ(tZQLight::GetLights(&object, 3, found, 0xFFFFFFFF), 3);
    EXPECT_EQ(found[0], tZQLight::GetSceneLight(0)) << "table order while slots are free";

    // More than 16 asked for: a report, and 16 at most.
    for (int i = 0; i < 20; ++i)
        Make(tZQLight::DIRECTION, zqvector(0, 0, 0), 1)->Process(nullptr, ZQCULL_UNSCISSORED);
    tAssertCapture asserts;
    tZQLight::tLightInfo* many[20] = {};
    EXPECT_EQ(tZQLight::GetLights(&object, 20, many, 0xFFFFFFFF), 16);
    EXPECT_TRUE(asserts.Saw("Request for more than 16 lights in tZQLight::GetLights"));
}
} // namespace

namespace
{
// Collects the lines by asking for index 0, 1, 2 and so on until FormatPreviewLine returns false.
// A line's position in the result is therefore its index, which the checks below rely on: 9 is the
// intensity equation and 13 the shadow line.
std::vector<std::string> Preview(const tZQLight& light)
{
    std::vector<std::string> lines;
    char text[256];
    for (int32_t i = 0; light.FormatPreviewLine(i, text, sizeof text); ++i)
        lines.push_back(text);
    return lines;
}

TEST(ZQLightPreview, TheBrowsersLines)
{
    tZQLight light("spot");
    light.SetType(tZQLight::SPOT);
    light.SetAmbient(0.1f, 0.2f, 0.3f);
    light.SetDiffuse(1, 0.5f, 0.25f);
    light.SetPosition(1, 2, 3);
    light.SetDirection(0, 0, -1);
    light.SetLinearAttenuation(2);
    light.SetQuadraticAttenuation(0.01f);
    light.SetSpotCutOff(512);
    light.SetSpotExponent(1.5f);
    light.SetUserGroups(0x80000005u);
    light.SetCastShadows(false);
    // Two lines are derived values. The cut-off 512 is 512 * 360 / 4096 = 45 degrees. The groups
    // 0x80000005 have bits 0, 2 and 31 set, listed by bit number with a comma after each, the last
    // one included.
    const std::vector<std::string> expected = {
        "Type:\t\tSpotlight",
        "Ambient:\t(0.10, 0.20, 0.30)",
        "Diffuse:\t(1.00, 0.50, 0.25)",
        "Specular:\t(0.00, 0.00, 0.00)",
        "Position:\t(1.00, 2.00, 3.00)",
        "Direction:\t(0.00, 0.00, -1.00)",
        "Constant attenuation:\t1.000000",
        "Linear attenuation:\t2.000000",
        "Quadratic attenuation:\t0.010000",
        "Intensity equation:\tI = 1.0 / ( 1.0 + 2.0 * d + 0.0100 * d * d )",
        "Spot cutoff:\t\t45 degrees",
        "Spot exponent:\t1.50",
        "User groups:\t0,2,31,",
        "Cast shadows:\t\tNo",
    };
    EXPECT_EQ(Preview(light), expected);

    // The intensity equation's forms.
    struct Case
    {
        float c, l, q;
        const char* line;
    } cases[] = {
        {1, 0, 0, "Intensity equation:\tI = ( 1.0000 )"},
        {4, 0, 0, "Intensity equation:\tI = ( 0.2500 )"},
        {1, 1, 0, "Intensity equation:\tI = 1.0 / ( 1.0 + d )"},
        {0, 0, 1, "Intensity equation:\tI = 1.0 / ( d * d )"},
        {0, 0.5f, 2, "Intensity equation:\tI = 1.0 / ( 0.5 * d + 2.0000 * d * d )"},
        {0, 0, 0, "Intensity equation:\tI = 1.0 / (  )"},
    };
    for (const Case& k : cases)
    {
        tZQLight l("l");
        l.SetConstantAttenuation(k.c);
        l.SetLinearAttenuation(k.l);
        l.SetQuadraticAttenuation(k.q);
        EXPECT_EQ(Preview(l)[9], k.line);
    }
    tZQLight other("other");
    other.SetType(static_cast<tZQLight::tLightType>(9));
    EXPECT_EQ(Preview(other)[0], "Type:\t\tNo idea");
    EXPECT_EQ(Preview(other)[13], "Cast shadows:\t\tYes");
    char small[8];
    // The lines run from 0 to 13, so 14 is the first index past the end.
    EXPECT_FALSE(other.FormatPreviewLine(14, small, sizeof small));
    EXPECT_TRUE(other.FormatPreviewLine(0, small, sizeof small));
    // "Type:" and two tabs make 7 characters, which with the terminating zero fill the 8-byte
    // buffer. The call still returns true, so truncation is not signalled to the caller.
    EXPECT_STREQ(small, "Type:\t\t") << "cut to the buffer";
}
} // namespace
