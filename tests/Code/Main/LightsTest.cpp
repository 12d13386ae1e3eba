// The menu lights: the ambient word the engine receives, the blend's 17 updates at 60 Hz, the fill light casting
// the shadows, menus without their lights going on unlit, and the lighting handed back to the engine while a screen
// the menus do not light is up.
#include "Code/Main/Lights.h"
#include "MenuLib/MenuLib.h"
#include "ZQWorld/ZQWorldNode.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"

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
