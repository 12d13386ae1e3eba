// The menu world: its two containers, each screen's container going in and out of the world with the stack, the
// light list over it (following the lights of a 3D control whose content changes), and the frame's processing and
// drawing of the world through the frame's sort-bin set and, above a full-screen effect point, the menus' own set.
#include "MenuLib/MLControl3.h"
#include "MenuLib/MLDS.h"
#include "MenuLibTestSupport.h"
#include "ZQLight/ZQLight.h"
#include "ZQModel/ZQBinSort.h"
#include "ZQModel/ZQModel.h"
#include "ZQWorld/ZQWorldNode.h"
#include "ZQWorld/ZQWorldVolumes.h"

#include <memory>
#include <string>
#include <vector>

namespace MenuLibWorldTests
{
std::vector<std::string> g_WorldLog;

// An object of the scene graph that notes its processing (and through which set) and its drawing from the bins.
class tNotedObject : public tZQWorldProcessAPI, public tZQSortBinAPI
{
  public:
    explicit tNotedObject(std::string Name) : m_Name(std::move(Name)) { ZQMatrix_CreateIT(&m_Matrix, 0.0f, 0.0f, 0.0f); }
    long GetStackSize() override { return 1; }
    msmatrix* GetStack() override { return &m_Matrix; }
    tZQCullResult IsVisible(tZQCullResult, zqcamera*) override { return ZQCULL_ONSCREEN; }
    long Process(zqcamera*, tZQCullResult) override
    {
        const bool apart = tZQBinSort::GetSortBin() == &tMenuLib::GetSecondarySortBin();
        g_WorldLog.push_back(m_Name + (apart ? " queued apart" : " queued"));
        tZQBinSort::AddAPISortCall(0, this, nullptr, 0, 0);
        return 1;
    }
    void ProcessSortBin(void*, long) override { g_WorldLog.push_back(m_Name + " drawn"); }
    long GetHighOrderSort(void*, int16_t& rHigh) override
    {
        rHigh = 0;
        return 0;
    }

  private:
    std::string m_Name;
    msmatrix m_Matrix;
};

// A root control that draws nothing.
class tBlankControl : public tMLBaseControl
{
  public:
    explicit tBlankControl(const char* pName) : tMLBaseControl(pName, CTRLTYPE_BASE, true) {}
    uint8_t Draw(tMLBaseControl*, unsigned char, unsigned long) override { return 1; }
};

void WorldEffect()
{
    g_WorldLog.push_back("effect");
}

class MenuLibWorldTest : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        tZQWorldNode_List::Initialise();
        tZQWorldAPI_BoundingBox::Initialise();
        tZQLight::Initialise();
        tMenuLib::Get().Initialise(nullptr, false);
        m_Asserts.Clear(); // no default ini file here
        tZQAssetPool::SetGroup(m_pGroup);
        tZQBinSort::InitSort(tZQModel::tMesh::GetNumSortBins(), 256, 2048);
        tMenuLib::SetEdgeSmoothing(false);
        g_WorldLog.clear();
    }
    void TearDown() override
    {
        tMenuLib::Get().DisableFullScreenEffectAfterScreen();
        tMenuLib::SetEdgeSmoothing(true);
        // Before the test's group goes, which would free them whatever their holders.
        for (tZQWorldNode_List* pNode : m_Nodes)
            pNode->Release();
        tMenuLibTest::TearDown();
        tZQBinSort::Release();
    }
    // A container under the screen's own, carrying the object.
    tZQWorldNode_List* Hang(tMLScreen* pScreen, tZQWorldProcessAPI* pObject, const char* pName)
    {
        tZQWorldNode_List* pNode = tZQAssetPool::FindOrCreate<tZQWorldNode_List>(pName);
        m_Nodes.push_back(pNode);
        pNode->SetFlags(tZQWorldNode_Base::FLAG_LOCAL_SPACE);
        pNode->SetZQWorldProcessAPI(pObject, true);
        pScreen->GetWorldNode()->AddChildAtEnd(pNode);
        return pNode;
    }
    static long Children(tZQWorldNode_List* pNode)
    {
        long n = 0;
        for (tZQWorldNode_Base* p = pNode->GetFirst(); p != nullptr; p = pNode->GetNext())
            ++n;
        return n;
    }
    tMLScreen* BlankScreen(const char* pName)
    {
        tMLScreen* pScreen = MakeScreen(pName, false);
        tBlankControl* pRoot = new tBlankControl((std::string(pName) + "_root").c_str());
        m_Owned.push_back(pRoot);
        pScreen->SetRoot(pRoot);
        return pScreen;
    }
    static void Stack(tMLScreen* pScreen)
    {
        tMenuLib::Get().DoInsertScreen(pScreen, tMLScreen::INSERT_LAST, 0, nullptr, false, false);
    }
    std::vector<tZQWorldNode_List*> m_Nodes;
};

TEST_F(MenuLibWorldTest, TheWorldHasItsRootAndTheNonScreenContainer)
{
    tZQWorldNode_List* pRoot = tMenuLib::GetWorldRoot();
    ASSERT_NE(pRoot, nullptr);
    tZQWorldNode_List* pFound = tZQAssetPool::Find<tZQWorldNode_List>("//Menulib/World");
    EXPECT_EQ(pFound, pRoot);
    if (pFound != nullptr)
        pFound->DecRef();
    tZQWorldNode_List* pNonScreen = tMenuLib::GetWorldNonScreen();
    ASSERT_NE(pNonScreen, nullptr);
    EXPECT_STRCASEEQ(pNonScreen->GetName(), "WorldNonScreen");
    EXPECT_EQ(pNonScreen->GetParent(), pRoot);
    EXPECT_EQ(pNonScreen->GetFlags(), 0x10u);
    for (auto [pNode, pBoxName] : {std::pair{pRoot, "//MenuLib/WorldBBox"}, {pNonScreen, "//MenuLib/WorldNonScreenBBox"}})
    {
        tZQWorldAPI_BoundingBox* pBox = tZQAssetPool::Find<tZQWorldAPI_BoundingBox>(pBoxName);
        EXPECT_NE(pBox, nullptr) << pBoxName;
        EXPECT_EQ(pNode->GetZQWorldProcessAPI(), pBox) << pBoxName;
        if (pBox != nullptr)
            pBox->DecRef();
    }

    // A second initialisation keeps the world and the menus' sort bins as they are.
    tMenuLib::Get().Initialise(nullptr, false);
    m_Asserts.Clear();
    EXPECT_EQ(tMenuLib::GetWorldRoot(), pRoot);
    EXPECT_EQ(Children(pRoot), 1);
    const tZQBinSort& rSet = tMenuLib::GetSecondarySortBin();
    EXPECT_TRUE(rSet.IsInitialised());
    EXPECT_EQ(rSet.GetNumBins(), tZQModel::tMesh::GetNumSortBins());
    EXPECT_EQ(rSet.GetBinSize(), 256);
    EXPECT_EQ(rSet.GetMaxMeshEntries(), 2048);

    // Content of no screen hangs under the non-screen container.
    tZQWorldNode_List* pLoose = tZQAssetPool::FindOrCreate<tZQWorldNode_List>("loose");
    m_Nodes.push_back(pLoose);
    tMenuLib::AddNodeNonScreen(pLoose);
    EXPECT_EQ(pLoose->GetParent(), pNonScreen);
    pNonScreen->RemoveChild(pLoose);
    EXPECT_TRUE(m_Asserts.Messages().empty()) << (m_Asserts.Messages().empty() ? "" : m_Asserts.Messages()[0]);
}

TEST_F(MenuLibWorldTest, AScreensContainerIsInTheWorldWhileTheScreenIsStacked)
{
    tMLScreen* pA = MakeScreen("a");
    tMLScreen* pB = MakeScreen("b");
    tZQWorldNode_List* pNode = pA->GetWorldNode();
    ASSERT_NE(pNode, nullptr);
    EXPECT_STREQ(pNode->GetName(), "a");
    EXPECT_EQ(pNode->GetFlags(), 0x10u);
    tZQWorldAPI_BoundingBox* pBox = tZQAssetPool::Find<tZQWorldAPI_BoundingBox>("a");
    EXPECT_NE(pBox, nullptr);
    EXPECT_EQ(pNode->GetZQWorldProcessAPI(), pBox);
    if (pBox != nullptr)
        pBox->DecRef();
    EXPECT_EQ(pNode->GetParent(), nullptr);

    tZQWorldNode_List* pRoot = tMenuLib::GetWorldRoot();
    Stack(pA);
    Stack(pB);
    EXPECT_EQ(pNode->GetParent(), pRoot);
    EXPECT_EQ(pB->GetWorldNode()->GetParent(), pRoot);
    EXPECT_EQ(Children(pRoot), 3);

    tMenuLib::Get().RemoveScreen(pA, nullptr);
    EXPECT_EQ(pNode->GetParent(), nullptr);
    EXPECT_EQ(Children(pRoot), 2);
    // Stacked again after leaving: it goes back, once.
    Stack(pA);
    EXPECT_EQ(pNode->GetParent(), pRoot);
    tMenuLib::Get().Reset();
    EXPECT_EQ(Children(pRoot), 1) << "the non-screen container stays";
    EXPECT_TRUE(m_Asserts.Messages().empty()) << (m_Asserts.Messages().empty() ? "" : m_Asserts.Messages()[0]);
}

TEST_F(MenuLibWorldTest, AScreenThatGoesTakesItsContainerOutOfTheWorld)
{
    tMLScreen* pScreen = new tMLScreen("gone", false, true);
    pScreen->SetRoot(MakeControl("gone_root"));
    tZQWorldNode_List* pRoot = tMenuLib::GetWorldRoot();
    // Held from outside, the container outlives the screen, but out of the world and without the screen's box.
    tZQWorldNode_List* pNode = tZQAssetPool::Find<tZQWorldNode_List>("gone");
    ASSERT_EQ(pNode, pScreen->GetWorldNode());
    pRoot->AddChildAtEnd(pNode);
    pScreen->Release();
    EXPECT_EQ(pNode->GetParent(), nullptr);
    EXPECT_EQ(pNode->GetZQWorldProcessAPI(), nullptr);
    EXPECT_EQ(Children(pRoot), 1);
    tZQWorldAPI_BoundingBox* pBox = tZQAssetPool::Find<tZQWorldAPI_BoundingBox>("gone");
    EXPECT_EQ(pBox, nullptr) << "the box went with the screen";
    pNode->Release();
    EXPECT_EQ(tZQAssetPool::Find<tZQWorldNode_List>("gone"), nullptr) << "the container went with its last holder";
    EXPECT_TRUE(m_Asserts.Messages().empty()) << (m_Asserts.Messages().empty() ? "" : m_Asserts.Messages()[0]);
}

TEST_F(MenuLibWorldTest, TheLightListFollowsTheStackedScreensLights)
{
    tMLScreen* pScreen = MakeScreen("lit");
    tZQLight* pLight = tZQAssetPool::FindOrCreate<tZQLight>("lamp");
    ASSERT_NE(pLight, nullptr);
    tZQWorldNode_List* pLamp = Hang(pScreen, pLight->GetProcessAPI(), "lamp_node");
    EXPECT_EQ(tMenuLib::GetWorldLightList() != nullptr ? tMenuLib::GetWorldLightList()->GetNumLights() : 0, 0);

    Stack(pScreen);
    ASSERT_NE(tMenuLib::GetWorldLightList(), nullptr);
    EXPECT_EQ(tMenuLib::GetWorldLightList()->GetNumLights(), 1);
    EXPECT_NE(pLamp->GetAllFlags() & tZQWorldNode_Base::FLAG_OBJECT_NOT_PROCESSED, 0u)
        << "the light is processed by the list, ahead of the world";
    tMenuLib::Get().RemoveScreen(pScreen, nullptr);
    ASSERT_NE(tMenuLib::GetWorldLightList(), nullptr);
    EXPECT_EQ(tMenuLib::GetWorldLightList()->GetNumLights(), 0);

    pScreen->GetWorldNode()->RemoveChild(pLamp);
    pLight->Release();
    EXPECT_TRUE(m_Asserts.Messages().empty()) << (m_Asserts.Messages().empty() ? "" : m_Asserts.Messages()[0]);
}

// A 3D control that includes lights, bound to a data-store variable, on a screen that stays stacked: when the
// variable changes, the control lets its old light's container go and takes the new light's. The light list follows,
// and the frames after the old container is freed process the new light only.
TEST_F(MenuLibWorldTest, TheLightListFollowsA3DControlsLightsWhileItsScreenStaysStacked)
{
    tMLControl3::Initialise();
    tMLDS* pStore = new tMLDS("LampStore", true);
    m_Owned.push_back(pStore);
    static const tZQVars::tVarCreationItemVariableSize s_Vars[] = {
        {tZQVars::tVar::TYPE_STRING, "Lamps", MLDS_ID("Lamp"), 0, 0},
        {tZQVars::tVar::TYPE_INVALID, nullptr, 0, 0, 0},
    };
    ASSERT_TRUE(pStore->CreateVarsFromList(s_Vars));
    pStore->SetString(MLDS_ID("Lamp"), "warm");

    // As a layout makes them: the screen's controls and its assets in a group named after the screen.
    tMLScreen* pScreen = MakeScreen("lamps", false);
    tZQAssetPool::CreateGroup("//MLTest/lamps", true);
    tZQAssetPool::SetGroup("//MLTest/lamps");
    tZQLight* pWarm = tZQAssetPool::FindOrCreate<tZQLight>("warm_lamp");
    tZQLight* pCold = tZQAssetPool::FindOrCreate<tZQLight>("cold_lamp");
    ASSERT_NE(pWarm, nullptr);
    ASSERT_NE(pCold, nullptr);
    pWarm->SetType(tZQLight::DIRECTION);
    pCold->SetType(tZQLight::DIRECTION);
    auto* pRoot = new tBlankControl("lamps_root");
    m_Owned.push_back(pRoot);
    pScreen->SetRoot(pRoot);
    auto* pControl = new tMLControl3("lamps3d", nullptr);
    pControl->AddControlInside(pRoot);
    pControl->SetIncludeLights(true);
    pControl->SetControl3Variable(tMLControl3::VAR_MODELS, "//MLTest/LampStore/Lamps");
    tZQAssetPool::SetGroup(m_pGroup);
    Stack(pScreen);
    ASSERT_EQ(pControl->GetScreen(), pScreen);
    auto update = [&]
    {
        pScreen->AddUpdate(tMLScreen::UPDATE_TEXTONEFRAME);
        pScreen->UpdateTextAndPosition();
    };
    // A frame: the world processed (lights first, into the frame's scene lights), then drawn.
    auto lights = [&]
    {
        std::vector<tZQLight*> seen;
        tZQLight::ClearLights();
        tMenuLib::Get().ProcessWorld(0);
        for (int32_t i = 0; i < tZQLight::GetNumSceneLights(); ++i)
            seen.push_back(tZQLight::GetSceneLight(i)->m_pLight);
        tMenuLib::Get().Render(false);
        return seen;
    };
    update();
    ASSERT_NE(tMenuLib::GetWorldLightList(), nullptr);
    EXPECT_EQ(tMenuLib::GetWorldLightList()->GetNumLights(), 1);
    EXPECT_EQ(lights(), std::vector<tZQLight*>{pWarm});

    // The screen stays; its control's content changes, and the old light's container goes with the frame swaps.
    pStore->SetString(MLDS_ID("Lamp"), "cold");
    update();
    for (int i = 0; i < 3; ++i)
        g_ZQCB_FrameSwap.CallFns(nullptr);
    EXPECT_EQ(tZQAssetPool::Find<tZQWorldNode_List>("warm_lamp"), nullptr) << "the old container is gone";
    ASSERT_NE(tMenuLib::GetWorldLightList(), nullptr);
    EXPECT_EQ(tMenuLib::GetWorldLightList()->GetNumLights(), 1);
    EXPECT_EQ(lights(), std::vector<tZQLight*>{pCold});
    EXPECT_EQ(lights(), std::vector<tZQLight*>{pCold}) << "and again the next frame";

    // Without lights the list is empty, and the frames go on.
    pControl->SetIncludeLights(false);
    for (int i = 0; i < 3; ++i)
        g_ZQCB_FrameSwap.CallFns(nullptr);
    EXPECT_EQ(tMenuLib::GetWorldLightList()->GetNumLights(), 0);
    EXPECT_TRUE(lights().empty());
    tMenuLib::Get().RemoveScreen(pScreen, nullptr);
    // The control's containers go with the frame swaps after it, before the test's group.
    pControl->Release();
    for (int i = 0; i < 3; ++i)
        g_ZQCB_FrameSwap.CallFns(nullptr);
    pWarm->Release();
    pCold->Release();
    EXPECT_TRUE(m_Asserts.Messages().empty()) << (m_Asserts.Messages().empty() ? "" : m_Asserts.Messages()[0]);
}

TEST_F(MenuLibWorldTest, TheFrameProcessesTheWorldAndDrawsWhatItQueued)
{
    tMLScreen* pLower = BlankScreen("lower");
    tMLScreen* pUpper = BlankScreen("upper");
    tNotedObject lowerModel("lower model");
    tNotedObject upperModel("upper model");
    Hang(pLower, &lowerModel, "lower_model");
    Hang(pUpper, &upperModel, "upper_model");
    Stack(pLower);
    Stack(pUpper);

    // One pass: the whole world is processed, then drawn from the frame's set and emptied.
    tMenuLib::Get().Render(false);
    EXPECT_EQ(g_WorldLog, (std::vector<std::string>{"lower model queued", "upper model queued", "lower model drawn",
                                                    "upper model drawn"}));
    EXPECT_EQ(tZQBinSort::GetSortBin()->GetNumMeshEntries(), 0);

    // With an effect after the lower screen, the upper screen's content is queued in the menus' own set and drawn
    // after the effect; the frame's set is current again afterwards.
    tZQBinSort* pFrameSet = tZQBinSort::GetSortBin();
    tMenuLib::Get().EnableFullScreenEffectAfterScreen(0, WorldEffect);
    g_WorldLog.clear();
    tMenuLib::Get().Render(false);
    EXPECT_EQ(g_WorldLog, (std::vector<std::string>{"lower model queued", "upper model queued apart",
                                                    "lower model drawn", "effect", "upper model drawn"}));
    EXPECT_EQ(tZQBinSort::GetSortBin(), pFrameSet);
    EXPECT_EQ(tMenuLib::GetSecondarySortBin().GetNumMeshEntries(), 0);
    EXPECT_TRUE(m_Asserts.Messages().empty()) << (m_Asserts.Messages().empty() ? "" : m_Asserts.Messages()[0]);
}

} // namespace MenuLibWorldTests
