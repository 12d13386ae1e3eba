// The menu lights: the ambient word the engine receives, the blend's 17 updates at 60 Hz, the fill light casting
// the shadows and the shadow step's aim of it, menus without their lights going on unlit, and the lighting handed
// back to the engine while a screen the menus do not light is up.
#include "Code/Main/Lights.h"
#include "Code/Main/Main.h"
#include "MenuLib/MenuLib.h"
#include "ZQMatrix/ZQMatrix.h"
#include "ZQWorld/ZQWorldNode.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"

#include <cmath>
#include <string>

namespace
{
class LightsTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        tZQAssetPool::RegisterAssetType(tZQLight::GetAssetType());
        tZQAssetPool::RegisterAssetType(tZQWorldNode_List::GetAssetType());
        m_pCursorGroup = tZQAssetPool::CreateGroup("//Cursor", true);
        m_pNode = static_cast<tZQWorldNode_List*>(
            tZQAssetPool::Find("//MLTest/cursor_0", tZQWorldNode_List::TypeID(), true));
    }
    void TearDown() override
    {
        tLightsManager::DestroyLights();
        if (m_pNode != nullptr)
            m_pNode->Release();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        DropAssetGroup("//Cursor");
        tMenuLibTest::TearDown();
    }
    // A light in "//Cursor" with its diffuse colour.
    tZQLight* Light(const char* pName, float r, float g, float b)
    {
        auto* p = static_cast<tZQLight*>(
            tZQAssetPool::Find((std::string("//Cursor/") + pName).c_str(), tZQLight::TypeID(), true));
        if (p != nullptr)
        {
            p->SetDiffuse(r, g, b);
            p->DecRef();
        }
        return p;
    }

    tZQAssetGroup* m_pCursorGroup = nullptr;
    tZQWorldNode_List* m_pNode = nullptr;
};

TEST_F(LightsTest, TheAmbientWordCarries90_90_120_0EveryFrameWithoutABlend)
{
    tZQLight* fill = Light("light_fill", 1.0f, 0.9f, 0.8f);
    Light("light_back", 0.5f, 0.5f, 0.5f);
    tLightsManager::CreateLights(m_pNode);
    tLightsManager* m = tLightsManager::GetLightsManager();
    ASSERT_NE(m, nullptr);
    for (int frame = 0; frame < 3; ++frame)
    {
        tZQLight::SetGlobalAmbient(0);
        m->Update();
        EXPECT_EQ(tZQLight::GetGlobalAmbient(), 0x5A5A7800u) << frame;
    }
    // Both lights hang under the cursor's node, and without custom lights the fill light casts the shadows.
    ASSERT_NE(m->GetFillLightNode(), nullptr);
    EXPECT_EQ(m->GetShadowCastingLight(), fill);
    EXPECT_TRUE(fill->CastShadows());
    EXPECT_EQ(fill->GetShadowParams().m_Size, 1024);
    EXPECT_EQ(fill->GetShadowParams().m_Type, tZQLight::SHADOW_TYPE_DISTATT);
    EXPECT_FALSE(m_Asserts.Saw("not found"));
}

TEST_F(LightsTest, ABlendFromZeroReachesItsTargetOnThe17thUpdateAt60Hz)
{
    tLightsManager::CreateLights(m_pNode);
    tLightsManager* m = tLightsManager::GetLightsManager();
    tZQLight::tColour target;
    target.m_R = 1.0f;
    target.m_G = 0.0f;
    target.m_B = 0.0f;
    m->BlendAmbientTo(target);
    int updates = 0;
    do
    {
        m->Update();
        ++updates;
    } while (tZQLight::GetGlobalAmbient() != 0xFF000000u && updates < 100);
    EXPECT_EQ(updates, 17);
    // The blend is over: the target is the steady colour.
    m->Update();
    EXPECT_EQ(tZQLight::GetGlobalAmbient(), 0xFF000000u);
}

// The shadow step aims the fill light from 1500 in front of it (towards the camera) at the point 60 % of the way from
// the camera's target towards it, and turns the light's node so that the world matrix the node gives the light keeps
// that aim, however the cursor's model it hangs under is placed: by the model's turn-over (1, -1, -1) alone, which
// takes the direction as (x, -y, -z), or by the turn-over on a screen's plane that is tilted towards the camera and
// scaled, as the pointer's model hangs on the current screen's plane.
TEST_F(LightsTest, TheShadowStepKeepsTheFillLightsAimThroughTheCursorsPlacing)
{
    struct tCase
    {
        const char* pName;
        float TiltDegrees, Scale, X, Y;
    };
    const tCase cases[] = {
        {"the turn-over alone", 0.0f, 1.0f, 0.0f, 0.0f},
        {"the turn-over moved on the plane", 0.0f, 1.0f, 180.0f, -90.0f},
        {"on a plane tilted towards the camera", 19.0f, 1.0f, 40.0f, 60.0f},
        {"on a plane tilted away and scaled", -35.0f, 2.5f, -120.0f, 30.0f},
    };
    tZQLight* fill = Light("light_fill", 1.0f, 0.96f, 0.88f);
    ASSERT_NE(fill, nullptr);
    // The data's fill light, in the turned-over space of the cursor's model.
    fill->SetPosition(-1200.0f, 1500.0f, 2500.0f);
    fill->SetDirection(0.35f, -0.45f, -0.82f);
    Light("light_back", 0.5f, 0.5f, 0.5f);
    // The cursor's node with a world matrix of its own, as the model it carries gives it one.
    m_pNode->SetZQWorldProcessAPI(nullptr, false);
    m_pNode->SetFlags(tZQWorldNode_Base::FLAG_LOCAL_SPACE);
    tLightsManager::CreateLights(m_pNode);
    tLightsManager* m = tLightsManager::GetLightsManager();
    ASSERT_NE(m, nullptr);
    tZQWorldNode_List* node = m->GetFillLightNode();
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->GetLocator().GetMatrix(), nullptr);
    const msmatrix asLoaded = node->GetLocator().GetMatrix()->m_Matrix;
    zqcamera* camera = tMenuLib::Get().GetCamera();
    camera->Target = zqvector(30.0f, -20.0f, 0.0f);
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(c.pName);
        const float a = c.TiltDegrees * 3.14159265f / 180.0f;
        msmatrix plane = *ZQMatrix_GetUnity(), turned, world;
        plane.m44[0][0] = c.Scale;
        plane.m44[1][1] = c.Scale * std::cos(a);
        plane.m44[1][2] = -c.Scale * std::sin(a);
        plane.m44[2][1] = c.Scale * std::sin(a);
        plane.m44[2][2] = c.Scale * std::cos(a);
        plane.m44[0][3] = c.X;
        plane.m44[1][3] = c.Y;
        ZQMatrix_CreateIS(&turned, 1.0f, -1.0f, -1.0f);
        ZQMatrix_Multiply(&world, &plane, &turned);
        m_pNode->GetLocator().SetMatrix(&world, 0);
        node->GetLocator().SetMatrix(&asLoaded, 0);
        // The light takes its world matrix from its node, as the world's processing gives it each frame.
        node->GetWorldMatrix();
        const zqvector at = fill->GetPosition();
        const zqvector target(camera->Target.X + 0.6f * (at.X - camera->Target.X),
                              camera->Target.Y + 0.6f * (at.Y - camera->Target.Y), camera->Target.Z);
        zqvector aim(target.X - at.X, target.Y - at.Y, target.Z - (at.Z - 1500.0f));
        ZQVector_Normalise(&aim);

        tMain::Get().RenderShadows();

        if (c.TiltDegrees == 0.0f && c.Scale == 1.0f)
        {
            const msmatrix& local = node->GetLocator().GetMatrix()->m_Matrix;
            EXPECT_NEAR(local.m44[0][2], aim.X, 1e-5f);
            EXPECT_NEAR(local.m44[1][2], -aim.Y, 1e-5f);
            EXPECT_NEAR(local.m44[2][2], -aim.Z, 1e-5f);
        }
        const msmatrix* next = node->GetWorldMatrix();
        zqvector shines(next->m44[0][2], next->m44[1][2], next->m44[2][2]);
        ZQVector_Normalise(&shines);
        EXPECT_NEAR(shines.X, aim.X, 1e-4f);
        EXPECT_NEAR(shines.Y, aim.Y, 1e-4f);
        EXPECT_NEAR(shines.Z, aim.Z, 1e-4f);
        // Towards the screens, from the camera's side, and from where it was: the light is raised back.
        EXPECT_GT(shines.Z, 0.0f);
        EXPECT_NEAR(fill->GetPosition().X, at.X, 1e-2f);
        EXPECT_NEAR(fill->GetPosition().Y, at.Y, 1e-2f);
        EXPECT_NEAR(fill->GetPosition().Z, at.Z, 1e-2f);
    }
}

TEST_F(LightsTest, MissingLightsAreReportedAndTheMenusGoOnUnlit)
{
    tLightsManager::CreateLights(m_pNode);
    tLightsManager* m = tLightsManager::GetLightsManager();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m_Asserts.Saw("//Cursor/light_fill not found"));
    EXPECT_TRUE(m_Asserts.Saw("//Cursor/light_back not found"));
    EXPECT_EQ(m->GetFillLight(), nullptr);
    EXPECT_EQ(m->GetBackLight(), nullptr);
    EXPECT_EQ(m->GetShadowCastingLight(), nullptr);
    m->Update();
    EXPECT_EQ(tZQLight::GetGlobalAmbient(), 0x5A5A7800u);
    // A custom light flagged to cast the shadows takes over from the fill light.
    tZQLight* custom = Light("custom", 1.0f, 1.0f, 1.0f);
    m->SetCustomLight(2, custom, true);
    EXPECT_EQ(m->GetShadowCastingLight(), custom);
}

// While the menus do not light the world (the HUD is up), the engine's ambient from before the menus' comes back and
// stays, and the cursor's node with the two lights under it is out of the menu world and its light list; lit again,
// both come back.
TEST_F(LightsTest, HandedBackTheEnginesAmbientStaysAndTheLightsLeaveTheWorld)
{
    Light("light_fill", 1.0f, 0.9f, 0.8f);
    Light("light_back", 0.5f, 0.5f, 0.5f);
    tMenuLib::Get().Initialise(nullptr, false);
    tMenuLib::AddNodeNonScreen(m_pNode);
    tZQLight::SetGlobalAmbient(0x80808000u);
    tLightsManager::CreateLights(m_pNode);
    tLightsManager* m = tLightsManager::GetLightsManager();
    ASSERT_NE(m, nullptr);
    ASSERT_NE(tMenuLib::GetWorldLightList(), nullptr);
    EXPECT_EQ(tMenuLib::GetWorldLightList()->GetNumLights(), 2);
    m->Update();
    EXPECT_EQ(tZQLight::GetGlobalAmbient(), 0x5A5A7800u);

    m->SetMenusLit(false);
    EXPECT_FALSE(m->AreMenusLit());
    for (int frame = 0; frame < 3; ++frame)
    {
        m->Update();
        EXPECT_EQ(tZQLight::GetGlobalAmbient(), 0x80808000u) << frame;
    }
    EXPECT_EQ(m_pNode->GetParent(), nullptr);
    EXPECT_EQ(tMenuLib::GetWorldLightList()->GetNumLights(), 0);
    m->SetMenusLit(false); // twice changes nothing
    EXPECT_EQ(tZQLight::GetGlobalAmbient(), 0x80808000u);

    m->SetMenusLit(true);
    m->Update();
    EXPECT_EQ(tZQLight::GetGlobalAmbient(), 0x5A5A7800u);
    EXPECT_EQ(m_pNode->GetParent(), tMenuLib::GetWorldNonScreen());
    EXPECT_EQ(tMenuLib::GetWorldLightList()->GetNumLights(), 2);
    if (tZQWorldNode_Base* pParent = m_pNode->GetParent())
        static_cast<tZQWorldNode_List*>(pParent)->RemoveChild(m_pNode);
}
} // namespace
