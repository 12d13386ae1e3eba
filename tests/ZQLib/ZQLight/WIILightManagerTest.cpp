// The hardware light manager: how lights become hardware lights, what Apply and DisableLights send and when they
// send nothing, the scaled ambient, and the refusal of a fifth light. The GX state is read back after the calls.
#include "ZQLight/WIILightManager.h"
#include "Platform/GX/GXState.h"
#include "ZQ3D/ZQ3D.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQLight/ZQLight.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/GXCallLog.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Runs the one shared light manager through its whole cycle: lights are built by Make, handed over
// with AddLight, converted there into hardware form, and sent by Apply. Because the manager is a
// singleton, whatever one test leaves in it would reach the next, so SetUp puts the lights,
// ambient, multiplier and camera back to known values each time. The tests check the converted
// lights through GetLight, the calls through the GX log, and the resulting registers through the
// host's GX state.
class WIILightManagerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        __ZQScreen = tMSScreen{};
        __ZQScreen.Width = 640;
        __ZQScreen.Height = 480;
        // Lights reach the hardware in view space, so the values expected after Apply hold only
        // for this default camera.
        zqcamera camera;
        ZQCamera_Initialise(&camera);
        ZQCamera_SetCurrent(nullptr, &camera);
        Manager().Reset();
        Manager().SetAmbient({0x80, 0x80, 0x80, 0x00});
        // The multiplier outlives a test: the ambient test's last case leaves it at 0, which would
        // black out the ambient here.
        Manager().SetMultiplier(1.0f);
    }

    static tWIILightManager& Manager() { return tWIILightManager::Get(); }

    // Position and direction are both set whatever the type, so a test can show which of them the
    // manager ignores. The fixture keeps ownership; the pointer returned is borrowed.
    tZQLight* Make(tZQLight::tLightType type, zqvector position, zqvector direction)
    {
        m_Lights.push_back(std::make_unique<tZQLight>("light"));
        tZQLight* light = m_Lights.back().get();
        light->SetType(type);
        light->SetPosition(position);
        light->SetDirection(direction);
        return light;
    }

    // Held by pointer so that a light's address stays the same when the vector grows, since the
    // manager and the tests keep raw pointers to them.
    std::vector<std::unique_ptr<tZQLight>> m_Lights;
};

TEST_F(WIILightManagerTest, LightsBecomeHardwareLights)
{
    tZQLight* sun = Make(tZQLight::DIRECTION, zqvector(5, 5, 5), zqvector(0, -1, 0));
    sun->SetDiffuse(1.2f, 0.5f, -0.1f);
    tZQLight* lamp = Make(tZQLight::POSITION, zqvector(1, 2, 3), zqvector(0, 0, -1));
    lamp->SetConstantAttenuation(0.5f);
    lamp->SetLinearAttenuation(0.25f);
    lamp->SetQuadraticAttenuation(0.125f);
    tZQLight* spot = Make(tZQLight::SPOT, zqvector(0, 0, 10), zqvector(0, 0, -1));
    // Angles are in 4096ths of a turn: 512 * 360 / 4096 gives the 45 degrees expected below.
    spot->SetSpotCutOff(512);
    spot->SetSpecular(0, 0, 0.5f);
    tZQLight* second = Make(tZQLight::POSITION, zqvector(0, 0, 0), zqvector(0, 0, 1));
    second->SetSpecular(1, 1, 1);
    // The order of adding fixes the indices: sun 0, lamp 1, spot 2, second 3.
    for (tZQLight* l : {sun, lamp, spot, second})
        Manager().AddLight(l);
    ASSERT_EQ(Manager().GetNumLights(), 4);

    const tWIILightManager::tLight& s = Manager().GetLight(0);
    // The light's own position (5, 5, 5) is ignored: the direction (0, -1, 0) is negated and
    // scaled by 1e18, giving y = 1e18 and x = 0.
    EXPECT_FLOAT_EQ(s.GetPosition()[1], 1.0e18f) << "far away against its direction";
    EXPECT_FLOAT_EQ(s.GetPosition()[0], 0.0f);
    EXPECT_FLOAT_EQ(s.GetDirection()[1], -1.0f);
    EXPECT_EQ(s.GetSpotFn(), GX_SP_OFF);
    // K0 = 1 with K1 = 0 keeps the brightness from falling off with distance, which matters for a
    // light placed 1e18 away.
    EXPECT_FLOAT_EQ(s.GetK0(), 1.0f);
    EXPECT_FLOAT_EQ(s.GetK1(), 0.0f);
    const GXColor d = s.GetDiffuse();
    // Components are clamped to 0..1, then scaled by 255 and truncated: 1.2 becomes 255, 0.5
    // becomes 127 (from 127.5) and -0.1 becomes 0.
    EXPECT_EQ(d.r, 255);
    EXPECT_EQ(d.g, 127);
    EXPECT_EQ(d.b, 0);
    EXPECT_EQ(d.a, 255);

    const tWIILightManager::tLight& l = Manager().GetLight(1);
    EXPECT_FLOAT_EQ(l.GetPosition()[2], 3.0f);
    EXPECT_FLOAT_EQ(l.GetK0(), 0.5f);
    EXPECT_FLOAT_EQ(l.GetK1(), 0.25f);
    EXPECT_FLOAT_EQ(l.GetK2(), 0.125f);
    EXPECT_EQ(l.GetSpotFn(), GX_SP_OFF);

    const tWIILightManager::tLight& p = Manager().GetLight(2);
    EXPECT_FLOAT_EQ(p.GetCutOffAngle(), 45.0f);
    EXPECT_EQ(p.GetSpotFn(), GX_SP_COS2);

    // The order of adding decides, not brightness: spot has only 0.5 of blue, yet it comes before
    // the fully white second.
    EXPECT_EQ(Manager().GetFirstSpecularLight(), spot) << "the first light with a specular colour";
}

TEST_F(WIILightManagerTest, AFifthLightOrAnUnknownTypeIsRefused)
{
    tAssertCapture asserts;
    std::vector<tZQLight*> lights;
    for (int i = 0; i < 5; ++i)
        lights.push_back(Make(tZQLight::POSITION, zqvector(static_cast<float>(i), 0, 0), zqvector(0, 0, 1)));
    for (tZQLight* l : lights)
        Manager().AddLight(l);
    EXPECT_EQ(Manager().GetNumLights(), 4);
    EXPECT_TRUE(asserts.Saw("tWIILightManager : Too many lights!"));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Manager().GetLight(i).GetZQLight(), lights[static_cast<size_t>(i)]) << "light " << i << " stays";

    // Makes room again, so that the next refusal can only come from the type and not from a full
    // manager.
    Manager().Reset();
    tZQLight* odd = Make(static_cast<tZQLight::tLightType>(7), zqvector(0, 0, 0), zqvector(0, 0, 1));
    Manager().AddLight(lights[0]);
    Manager().AddLight(odd);
    EXPECT_EQ(Manager().GetNumLights(), 1);
    EXPECT_TRUE(asserts.Saw("Invalid pZQLight->GetLightType() (7)"));
}

TEST_F(WIILightManagerTest, ApplySendsOnlyWhatChanged)
{
    Manager().AddLight(Make(tZQLight::POSITION, zqvector(0, 100, 0), zqvector(0, 0, 1)));
    Manager().AddLight(Make(tZQLight::DIRECTION, zqvector(0, 0, 0), zqvector(0, 0, -1)));
    // The same point as the first light, so the vector between light and object has no length and
    // the manager must fall back on a fixed direction.
    const zqvector object(0, 100, 0);
    tGXCallLog log;
    Manager().Apply(GX_SRC_REG, GX_SRC_REG, &object);
    EXPECT_EQ(log.Count("GXLoadLightObjImm"), 2u);
    EXPECT_EQ(log.Count("GXSetNumChans"), 1u);
    EXPECT_EQ(log.Count("GXSetChanCtrl"), 4u);
    const GXHostState& st = GXHost_GetState();
    EXPECT_EQ(st.numChans, 2);
    // One bit for each light added: light 0 is 0x1 and light 1 is 0x2, together 0x3.
    EXPECT_EQ(st.chan[GX_COLOR0].lightMask, 0x3u);
    EXPECT_EQ(st.chan[GX_COLOR0].enable, 1);
    EXPECT_EQ(st.chan[GX_COLOR0].diffFn, GX_DF_CLAMP);
    EXPECT_EQ(st.chan[GX_COLOR0].attnFn, GX_AF_SPOT);
    EXPECT_EQ(st.chan[GX_COLOR1].lightMask, 0u);
    EXPECT_EQ(st.chan[GX_ALPHA0].enable, 0);
    // A positional light at the object's own position points along (0, 0, -1), rotated into view space, where
    // the default camera's world -Z is its -Y; its position is 100 straight ahead.
    EXPECT_NEAR(st.lights[0].dir[0], 0.0f, 1e-6f);
    EXPECT_NEAR(st.lights[0].dir[1], -1.0f, 1e-6f);
    EXPECT_NEAR(st.lights[0].dir[2], 0.0f, 1e-6f);
    EXPECT_NEAR(st.lights[0].pos[2], -100.0f, 1e-4f);

    log.Clear();
    Manager().Apply(GX_SRC_REG, GX_SRC_REG, &object);
    EXPECT_TRUE(log.Calls().empty()) << log.Text();

    // Only the second source differs from the last call. The log was just shown to be empty, so
    // the counts below belong to this call alone.
    Manager().Apply(GX_SRC_REG, GX_SRC_VTX, &object);
    EXPECT_EQ(log.Count("GXLoadLightObjImm"), 0u) << "the lights stay";
    EXPECT_EQ(log.Count("GXSetChanCtrl"), 4u);
    EXPECT_EQ(GXHost_GetState().chan[GX_COLOR1].matSrc, GX_SRC_VTX);

    log.Clear();
    // The Apply that follows repeats the previous arguments, so only the dirty mark can make it
    // send.
    tWIILightManager::SetDirty();
    Manager().Apply(GX_SRC_REG, GX_SRC_VTX, &object);
    EXPECT_EQ(log.Count("GXLoadLightObjImm"), 2u) << "made dirty: everything again";

    // Unlit drawing, sent once; lighting afterwards re-sends the lights.
    log.Clear();
    Manager().DisableLights(GX_SRC_VTX);
    Manager().DisableLights(GX_SRC_VTX);
    EXPECT_EQ(log.Count("GXSetNumChans"), 1u) << log.Text();
    EXPECT_EQ(GXHost_GetState().numChans, 1);
    EXPECT_EQ(GXHost_GetState().chan[GX_COLOR0].enable, 0);
    EXPECT_EQ(GXHost_GetState().chan[GX_COLOR0].matSrc, GX_SRC_VTX);
    Manager().DisableLights(GX_SRC_REG);
    // The log has not been cleared since the first DisableLights, so this is that one call plus
    // one for the changed source.
    EXPECT_EQ(log.Count("GXSetNumChans"), 2u) << "another source";
    log.Clear();
    // These are the arguments of the last Apply; the lights go out again only because
    // DisableLights came between.
    Manager().Apply(GX_SRC_REG, GX_SRC_VTX, &object);
    EXPECT_EQ(log.Count("GXLoadLightObjImm"), 2u);
}

TEST_F(WIILightManagerTest, AmbientIsScaledByTheMultiplier)
{
    // The ambient from SetUp is 0x80 (128): times 2.5 is 320, held at 0xFF; times 0.5 is 64, or
    // 0x40.
    struct Case
    {
        float multiplier;
        uint8_t expected;
    } cases[] = {{1.0f, 0x80}, {2.5f, 0xFF}, {0.5f, 0x40}, {0.0f, 0x00}};
    for (const Case& k : cases)
    {
        tZQLight::SetGlobalMultiplier(k.multiplier);
        // Each round passes Apply the same arguments, so the dirty mark makes sure the new ambient
        // is sent.
        tWIILightManager::SetDirty();
        Manager().Apply(GX_SRC_REG, GX_SRC_REG, nullptr);
        const GXHostState& st = GXHost_GetState();
        EXPECT_EQ(st.ambColor[0].r, k.expected) << k.multiplier;
        EXPECT_EQ(st.ambColor[0].b, k.expected) << k.multiplier;
        EXPECT_EQ(st.ambColor[0].a, 0) << k.multiplier;
        EXPECT_EQ(st.ambColor[1].r, 0) << k.multiplier;
    }
}

TEST_F(WIILightManagerTest, GlobalAmbientFromTheRegistryAndSetLights)
{
    ZQ3D_Initialise();
    EXPECT_EQ(tZQLight::GetGlobalAmbient(), 0x80808000u) << "the default without a registry";
    EXPECT_FLOAT_EQ(tZQLight::GetGlobalMultiplier(), 1.0f);
    // Packed with red in the top byte and alpha in the lowest. The three-value getter leaves alpha
    // out, so it is read from the manager, which shows that the setter reaches it.
    tZQLight::SetGlobalAmbient(0x102030FF);
    long r = 0, g = 0, b = 0;
    tZQLight::GetGlobalAmbient(r, g, b);
    EXPECT_EQ(r, 0x10);
    EXPECT_EQ(g, 0x20);
    EXPECT_EQ(b, 0x30);
    EXPECT_EQ(Manager().GetAmbient().a, 0xFF);

    // SetLights empties the manager and adds each light chosen.
    tZQLight::tLightInfo a{Make(tZQLight::POSITION, zqvector(0, 0, 0), zqvector(0, 0, 1)), 1, 1};
    tZQLight::tLightInfo c{Make(tZQLight::SPOT, zqvector(0, 0, 0), zqvector(0, 0, 1)), 1, 1};
    tZQLight::tLightInfo* chosen[2] = {&a, &c};
    // A light already present makes the emptying visible: without it SetLights would end with
    // three lights, not two.
    Manager().AddLight(a.m_pLight);
    tZQLight::SetLights(nullptr, 2, chosen);
    ASSERT_EQ(Manager().GetNumLights(), 2);
    EXPECT_EQ(Manager().GetLight(1).GetZQLight(), c.m_pLight);
    EXPECT_TRUE(Manager().IsDirty());
}
} // namespace
