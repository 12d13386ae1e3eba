// The developer's model and skeleton viewers on the headless device: their menus, light file, flag names and label
// layout, and scripted sessions opened from the asset browser's rows whose frames are compared with golden PNGs of
// tests/fixtures/zqmodel that have been looked at.
#include "../ZQ2D/ZQ2DTestScreen.h"
#include "../ZQAnim/AnimTestSupport.h"
#include "../ZQMaterial/MaterialTestSupport.h"
#include "ModelTestSupport.h"
#include "Platform/GX/GXHostArrays.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQLight/WIILightManager.h"
#include "ZQLight/ZQLight.h"
#include "ZQModel/ZQModelViewer.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/FreshProcessChecks.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{
namespace MV = ZQModelViewer;
using tData = tZQInput::tReadData;

tData Idle()
{
    tData d;
    std::memset(&d, 0, sizeof d);
    return d;
}
tData Press(uint32_t Actions)
{
    tData d = Idle();
    d.m_Pressed = Actions;
    for (long i = 0; i < tZQInput::NUM_INDICES && i < 32; ++i)
        if (Actions & (1u << i))
            d.m_AnalogueValues[i] = 1.0f;
    return d;
}

class ViewerTest : public ModelTest
{
  protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        ASSERT_TRUE(zq2dtest::StartScreen());
        GXHost_ForgetDisplayLists();
        ZQTrig_Initialise();
        tZQLight::Initialise();
        tZQBinSort::SetSortBin(&m_Bins);
        tZQModel::tMesh::SetNumSortBins(5);
        tZQAssetPool::CreateGroup("//Corvane/Lights", true);
        for (const char* p : {"Default01", "Default02"})
            if (tZQAsset* pLight = tZQAssetPool::Find(p, tZQLight::TypeID(), true))
                m_Lights.push_back(pLight);
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        tZQLight::SetGlobalAmbient(0x404040FF);
        tZQLight::SetGlobalMultiplier(1.0f);
        s_pTest = this;
        m_Frame = 0;
        // The settings every session starts from.
        MV::s_CameraMode = 0, MV::s_DrawBox = 1, MV::s_DrawSphere = 0, MV::s_DrawPivot = 0, MV::s_FixedLOD = 0;
        MV::s_Precise = 0, MV::s_Profile = 0, MV::s_LightMode = 0, MV::s_Screenshot = 0, MV::s_DisplayNum = 1;
        MV::s_PreviewAngles[0] = MV::s_PreviewAngles[1] = MV::s_PreviewAngles[2] = 0, MV::s_BoundsAngle = 0;
    }
    void TearDown() override
    {
        tZQViewerHooks::s_fnInput = nullptr;
        tZQViewerHooks::s_fnEndFrame = nullptr;
        s_pTest = nullptr;
        tZQLight::ClearLights();
        tZQBinSort::SetSortBin(nullptr);
        zq2dtest::StopScreen();
        for (tZQAsset* p : m_Lights)
            p->Release();
        m_Lights.clear();
        ModelTest::TearDown();
    }

    // A demo model as the build writes it, loaded into its group with its materials.
    tZQModel* LoadDemo(const char* pName, const char* pGroup)
    {
        tZQAssetPool::CreateGroup(pGroup, true);
        for (const std::string& file : {std::string(pName) + "_materials", std::string(pName)})
        {
            std::ifstream in(std::string(ZQ_DATA_DIR) + "/Models/" + file + ".ast", std::ios::binary);
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_FALSE(bytes.empty()) << file;
            EXPECT_TRUE(LoadBytes(bytes, file.c_str()));
        }
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
        return Model((std::string(pGroup) + "/" + pName).c_str());
    }
    // The arm of the skinned-model fixture: its skeleton of three bones.
    tZQSkeleton* LoadArmBones()
    {
        std::ifstream in(std::string(ZQ_TEST_FIXTURES) + "/zqmodel/arm.txt");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        tWIIMaterial* pSkin = static_cast<tWIIMaterial*>(tZQMaterial::Create("//Mat/ArmSkin"));
        pSkin->Process();
        EXPECT_TRUE(LoadModels(text, "arm"));
        return tZQSkeleton::Find("ArmBones");
    }

    // Runs the asset browser's row of that text for the asset with the script; each golden is captured at the end
    // of its frame.
    void RunRow(tZQAsset& rAsset, const char* pText, std::vector<tData> script,
                std::vector<std::pair<size_t, std::string>> goldens)
    {
        m_Script = std::move(script);
        m_Goldens = std::move(goldens);
        m_Frame = 0;
        tZQViewerHooks::s_fnInput = [] { return s_pTest->Next(); };
        tZQViewerHooks::s_fnEndFrame = [] { s_pTest->EndFrame(); };
        tZQAssetDebugList list;
        tZQAssetDebug::BuildAssetList(list, &rAsset);
        tZQAssetDebugList::tRow* pRow = nullptr;
        for (tZQAssetDebugList::tRow* p = list.GetRows(); p != nullptr; p = p->m_pNext)
            if (std::strcmp(p->GetString(0), pText) == 0)
                pRow = p;
        ASSERT_NE(pRow, nullptr) << pText;
        EXPECT_EQ(pRow->m_pSelectFn(pRow->m_pUserData), tZQAssetDebugList::RETTYPE_NONE);
        EXPECT_EQ(m_Frame, m_Script.size()) << "the viewer left where the script ends";
    }
    const tData* Next()
    {
        if (m_Frame >= m_Script.size())
            return nullptr;
        return &m_Script[m_Frame++];
    }
    void EndFrame()
    {
        for (const auto& [frame, golden] : m_Goldens)
            if (frame + 1 == m_Frame)
                gxgolden::Compare("zqmodel/" + golden, gxgolden::Capture(0, 0, 640, 480), 640, 480);
    }
    // Presses separated by frames with nothing pressed, as a hand would.
    static void Tap(std::vector<tData>& rScript, uint32_t Actions, int Times = 1)
    {
        for (int i = 0; i < Times; ++i)
        {
            rScript.push_back(Press(Actions));
            rScript.push_back(Idle());
        }
    }

    tZQBinSort m_Bins;
    std::vector<tZQAsset*> m_Lights;
    std::vector<tData> m_Script;
    std::vector<std::pair<size_t, std::string>> m_Goldens;
    size_t m_Frame = 0;
    static inline ViewerTest* s_pTest = nullptr;
};

TEST_F(ViewerTest, FlagNamesAreJoinedAndUnnamedBitsIgnored)
{
    const char* names[3] = {"A", "B", "C"};
    const struct
    {
        unsigned long flags;
        long num;
        const char* text;
    } cases[] = {{0x5, 3, "A, C"}, {0x0, 3, "NONE"}, {0x8, 3, "NONE"}, {0x7, 2, "A, B"}};
    for (const auto& c : cases)
        EXPECT_STREQ(MV::MakeFlagDesc(c.flags, names, c.num), c.text) << c.flags;
    tZQModel* pModel = LoadDemo("cursor", "//Cursor");
    ASSERT_NE(pModel, nullptr);
    const uint32_t saved = pModel->GetModelFlags();
    pModel->SetModelFlags(0x81);
    EXPECT_STREQ(pModel->GetModelFlagDescription(), "NOTSHADOWED, BILLBOARD");
    pModel->SetModelFlags(0x10000);
    EXPECT_STREQ(pModel->GetModelFlagDescription(), "NONE");
    pModel->SetModelFlags(saved);
}

TEST_F(ViewerTest, TheLightFileSetsTheLightsByTheFirstCharactersOfItsKeys)
{
    tZQModel* pModel = LoadDemo("cursor", "//Cursor");
    ASSERT_NE(pModel, nullptr);
    const struct
    {
        const char* text;
        long* pValue;
        long expected;
    } cases[] = {
        {"light1r 256", &MV::s_Light[0].Col[0], 100},
        {"LIGHT1R 128 ; capitals", &MV::s_Light[0].Col[0], 50},
        {"lightmult 3", &MV::s_AmbientCol[3], 511},
        {"lightmult 0.5", &MV::s_AmbientCol[3], 128},
        {"light1heightandmore 30", &MV::s_Light[0].Height, 30},
        {"light2angle 90", &MV::s_Light[1].Angle, 90},
        {"ambientb 7", &MV::s_AmbientCol[2], 7},
        {"colour 5 light2g 256", &MV::s_Light[1].Col[1], 100},
        {"light2b", &MV::s_Light[1].Col[2], 128}, // a key without its value changes nothing
        {"", &MV::s_Light[0].Col[0], 192},        // the defaults
    };
    for (const auto& c : cases)
    {
        const std::string text = c.text;
        if (!text.empty())
            tNamedMemoryFiles::Register("lights.txt", text.data(), static_cast<long>(text.size()));
        MV::MenuInit(pModel);
        EXPECT_EQ(*c.pValue, c.expected) << c.text;
        tNamedMemoryFiles::Forget("lights.txt");
    }
    EXPECT_EQ(MV::s_Light[1].Angle, 128);
    EXPECT_EQ(MV::s_Light[0].Height, 25);
    EXPECT_EQ(MV::s_AmbientCol[0], 0x40) << "the engine's ambient";
}

TEST_F(ViewerTest, MenusShowOnlyWhatTheModelHasAndTheHighlightSkipsHiddenLines)
{
    tZQModel* pModel = LoadDemo("cursor", "//Cursor");
    ASSERT_NE(pModel, nullptr);
    MV::MenuInit(pModel);
    std::vector<std::string> shown;
    for (long i = 0; i < MV::s_Menu.MaxOption; ++i)
        if (MV::OptionVisible(MV::s_Menu.Option[i]))
            shown.push_back(MV::s_Menu.Option[i].pTitle);
    // One level of detail, no morph targets; the cursor's two meshes offer their bounds.
    const std::vector<std::string> expected = {"Camera Mode:", "Precise:",     "Bounding Sphere:", "Bounding Box:",
                                               "Pivot:",       "Mesh bounds:", "Display all",      "Profile",
                                               "Set Lights",   "Screenshot"};
    EXPECT_EQ(shown, expected);

    // The light page: from "Ambient R:" up lands on "Back"; "Light Number:" wraps; the other light's lines are
    // skipped.
    MV::s_LightMode = 1;
    MV::s_MenuMode = 2;
    MV::s_LightNumber = 0;
    MV::s_LightMenu.CurrentOption = 0;
    const auto frame = [&](uint32_t actions)
    {
        MV::s_pdebug_Debounce = 20;
        MV::Menu(pModel, Press(actions));
    };
    const auto current = [&] { return std::string(MV::s_LightMenu.Option[MV::s_LightMenu.CurrentOption].pTitle); };
    frame(tZQInput::ACTION_UP);
    EXPECT_EQ(current(), "Back");
    frame(tZQInput::ACTION_DOWN);
    EXPECT_EQ(current(), "Ambient R:");
    for (int i = 0; i < 3; ++i)
        frame(tZQInput::ACTION_DOWN);
    EXPECT_EQ(current(), "Light Number:");
    frame(tZQInput::ACTION_RIGHT);
    EXPECT_EQ(MV::s_LightNumber, 1);
    frame(tZQInput::ACTION_RIGHT);
    EXPECT_EQ(MV::s_LightNumber, 0) << "wraps";
    frame(tZQInput::ACTION_LEFT);
    EXPECT_EQ(MV::s_LightNumber, 1);
    frame(tZQInput::ACTION_DOWN);
    EXPECT_EQ(current(), "Light Type:");
    EXPECT_EQ(MV::s_LightMenu.Option[MV::s_LightMenu.CurrentOption].pVar, &MV::s_Light[1].Type) << "light 1's line";

    // Holding RIGHT on "Light Radius:": one step on the press, then 5 a^2 a frame from the 21st frame, up to 1999.
    for (int i = 0; i < 6; ++i)
        frame(tZQInput::ACTION_DOWN);
    ASSERT_EQ(current(), "Light Radius:");
    MV::s_Light[1].Radius = 0;
    MV::s_pdebug_Debounce = 20;
    std::vector<long> radii;
    for (int i = 0; i < 23; ++i)
    {
        MV::Menu(pModel, Press(tZQInput::ACTION_RIGHT));
        radii.push_back(MV::s_Light[1].Radius);
    }
    EXPECT_EQ(radii[0], 1);
    EXPECT_EQ(radii[19], 1) << "nothing while the hold waits";
    EXPECT_EQ(radii[20], 6);
    EXPECT_EQ(radii[22], 16);
    MV::s_Light[1].Radius = 1998;
    MV::Menu(pModel, Press(tZQInput::ACTION_RIGHT));
    EXPECT_EQ(MV::s_Light[1].Radius, 1999);
    MV::s_LightMode = 0;
}

TEST_F(ViewerTest, BoneLabelsMoveAroundTheirPlaceUntilFree)
{
    const float expected[][2] = {{0, -1}, {1, 0}, {-1, 0}, {0, 2}, {0, -2}, {2, 0}, {-2, 0}, {0, 3}, {0, -3}};
    float step = 1.0f, dx = 0.0f, dy = 0.0f;
    for (long c = 1; c <= 9; ++c)
    {
        MV::LabelOffset(c, step, dx, dy);
        EXPECT_EQ(dx, expected[c - 1][0]) << c;
        EXPECT_EQ(dy, expected[c - 1][1]) << c;
    }
    // Past 10 the step grows by 2.
    step = 10.0f;
    MV::LabelOffset(3, step, dx, dy);
    EXPECT_EQ(step, 12.0f);
    tZQSkeleton* pBones = LoadArmBones();
    ASSERT_NE(pBones, nullptr);
    EXPECT_FLOAT_EQ(pBones->GetMaxBound(), 215.0f);
}

// The morph control keeps its direction and each target's weight from one opening of the viewer to the next, for
// the life of the process: the case runs in a fresh child process, where they have their first values.
TEST_F(ViewerTest, AutoDeltaMorphingDrivesEachTargetUpAndDownInTurn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunChecksAndExit(
                    [this]
                    {
                        tZQModel* pModel = LoadDemo("curtain", "//Backgrounds/series_shared");
                        ASSERT_NE(pModel, nullptr);
                        ASSERT_EQ(pModel->GetMorphType(), 1);
                        ASSERT_EQ(pModel->GetNumMorphTargets(), 2);
                        MV::MenuInit(pModel);
                        MV::s_MorphMode = 0;
                        MV::s_MorphSpeed = 85;
                        MV::s_MorphTarget = 0;
                        MV::s_MorphValue = 0;
                        const tData idle = Idle();
                        // Frame by frame: the target driven and its weight; 255 is reached, then passed and held before the way down,
                        // and 0 likewise before the next target's turn.
                        const struct
                        {
                            long target;
                            float weight;
                        } frames[] = {{0, 85 / 255.0f}, {0, 170 / 255.0f}, {0, 1.0f}, {0, 1.0f},       {0, 170 / 255.0f},
                                      {0, 85 / 255.0f}, {0, 0.0f},         {1, 0.0f}, {1, 85 / 255.0f}};
                        const float* pWeights = static_cast<tWIIModel*>(pModel)->GetMorph();
                        ASSERT_NE(pWeights, nullptr);
                        for (const auto& f : frames)
                        {
                            MV::MorphDebug(pModel, idle);
                            EXPECT_EQ(MV::s_MorphTarget, f.target);
                            EXPECT_FLOAT_EQ(pWeights[f.target], f.weight);
                        }
                        EXPECT_FLOAT_EQ(pWeights[0], 0.0f) << "left at 0 while the next target takes its turn";
                    }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(ViewerTest, ThePreviewCountsTheMeshesForTheProfilePage)
{
    tZQModel* pModel = LoadDemo("cursor", "//Cursor");
    ASSERT_NE(pModel, nullptr);
    MV::g_Prims = MV::g_MeshPolys = -1;
    float x = 20.0f, y = 40.0f;
    pModel->Preview(x, y);
    long prims = 0, polys = 0;
    for (long m = 0; m < pModel->GetNumMeshes(0); ++m)
    {
        prims += pModel->GetLOD(0)->GetMesh(m)->GetNumPrims();
        polys += pModel->GetLOD(0)->GetMesh(m)->m_MeshPolys;
    }
    EXPECT_EQ(MV::g_Prims, prims);
    EXPECT_EQ(MV::g_MeshPolys, polys);
    EXPECT_GT(prims, 0);
    // LODs, DATA and MESH chunks, five totals, the degenerate share and strip length, both flag words, the user
    // groups and the alpha: one line each at least.
    EXPECT_GT(y, 40.0f + 14.0f * 8.0f);
}

// The browser's picture of an animation tree: Root > Walk > {Fast, Slow}, Root > Idle, Root > Empty, with Slow
// selected (red, with its count), boxes for groups with children (blue) or animations (yellow), none for Empty.
TEST_F(ViewerTest, TheTreePreviewDrawsTheHierarchyWithItsConnectorsAndBoxes)
{
    ZQAnim_Initialise();
    tAnimListDesc list;
    list.Skeletons.push_back(ChainSkeleton(1));
    list.Clips.push_back(EmptyClip(1, 4));
    for (int i = 0; i < 6; ++i)
        list.Anims.push_back({100 + i, 0, 0, 0, 0});
    tAnimTreeDesc tree;
    tree.AnimIDs = {0, 1, 2, 3, 4, 5};
    tree.Nodes.push_back({"Walk", -1, 10, 0, 3, 0});
    tree.Nodes.push_back({"Fast", 0, 11, 0, 2, 0});
    tree.Nodes.push_back({"Slow", 0, 12, 2, 1, 0});
    tree.Nodes.push_back({"Idle", -1, 13, 3, 3, 0});
    tree.Nodes.push_back({"Empty", -1, 14, 6, 0, 0});
    for (const auto& [text, name] :
         {std::pair{AnimListToAst("Moves", list), "moves_list"}, std::pair{AnimTreeToAst("Moves", tree), "moves_tree"}})
    {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(AnimCompile(text, bytes, error)) << error;
        ASSERT_TRUE(LoadBytes(bytes, name));
    }
    tZQAnimTree* pTree = tZQAnimTree::Find("Moves");
    ASSERT_NE(pTree, nullptr);
    tZQAnimGroup* slow = pTree->GetGroup(2);
    slow->m_Selected = true;
    slow->m_SelectedAnimID = 0;
    pTree->SetSelectGroup(slow);
    float x = 40.0f, y = 40.0f;
    pTree->Preview(x, y);
    EXPECT_TRUE(pTree->GetGroup(1)->m_Boxed);
    EXPECT_TRUE(pTree->GetGroup(0)->m_Boxed);
    EXPECT_FALSE(pTree->GetGroup(4)->m_Boxed) << "neither children nor animations";
    gxgolden::Compare("zqmodel/anim_tree", gxgolden::Capture(0, 0, 640, 480), 640, 480);
}

// The cursor from the browser: the press that opened the viewer is let go, the camera orbits, the menu turns on the
// sphere and the pivot, and two backs leave. Then the arm's skeleton in its viewer.
TEST_F(ViewerTest, AScriptedSessionOrbitsTheCursorShowsItsOverlaysAndItsSkeleton)
{
    tZQModel* pModel = LoadDemo("cursor", "//Cursor");
    ASSERT_NE(pModel, nullptr);
    std::vector<tData> script;
    script.push_back(Press(tZQInput::ACTION_SELECT)); // still held from the browser: nothing happens
    script.push_back(Idle());
    for (int i = 0; i < 12; ++i)
    {
        tData turn = Idle();
        turn.m_AnalogueValues[tZQInput::INDEX_RIGHT] = 1.0f;
        turn.m_AnalogueValues[tZQInput::INDEX_DOWN] = 0.5f;
        turn.m_AnalogueValues[tZQInput::INDEX_WINGLEFT] = 0.2f;
        script.push_back(turn);
    }
    const size_t orbited = script.size() - 1;
    Tap(script, tZQInput::ACTION_SELECT);  // the menu
    Tap(script, tZQInput::ACTION_DOWN, 2); // "Bounding Sphere:"
    Tap(script, tZQInput::ACTION_RIGHT);   // on
    Tap(script, tZQInput::ACTION_DOWN, 2); // "Pivot:"
    Tap(script, tZQInput::ACTION_RIGHT);   // on
    const size_t overlays = script.size() - 1;
    Tap(script, tZQInput::ACTION_BACK);             // the menu dims
    script.push_back(Press(tZQInput::ACTION_BACK)); // and the viewer ends
    script.push_back(Idle());
    RunRow(*pModel, "Display Model", script, {{orbited, "viewer_orbit"}, {overlays, "viewer_overlays"}});
    EXPECT_EQ(MV::s_DrawSphere, 1);
    EXPECT_EQ(MV::s_DrawPivot, 1);
    EXPECT_EQ(MV::s_MenuMode, 0);
    EXPECT_EQ(tZQLight::GetNumSceneLights(), 0) << "the viewer's lights went with it";

    tZQSkeleton* pBones = LoadArmBones();
    ASSERT_NE(pBones, nullptr);
    std::vector<tData> bones;
    bones.push_back(Press(tZQInput::ACTION_SELECT));
    bones.push_back(Idle());
    for (int i = 0; i < 6; ++i)
    {
        tData turn = Idle();
        turn.m_AnalogueValues[tZQInput::INDEX_LEFT] = 1.0f;
        turn.m_AnalogueValues[tZQInput::INDEX_UP] = 1.0f;
        bones.push_back(turn);
    }
    const size_t skeleton = bones.size() - 1;
    Tap(bones, tZQInput::ACTION_BUTTON1); // mode 0: parent links only
    const size_t links = bones.size() - 1;
    bones.push_back(Press(tZQInput::ACTION_BACK));
    RunRow(*pBones, "Display Skeleton", bones, {{skeleton, "skeleton_viewer"}, {links, "skeleton_links"}});
    EXPECT_EQ(MV::s_Names, 0) << "names off again for the browser's preview";
    EXPECT_EQ(MV::s_Mode, 2);
}

// The asset browser on a model: the row "Display Model" shows the model's page (the browser's lines, then the model
// turning with its statistics), and every chunk row its chunk's page. A crate with an info and an R-tree chunk, and
// the skinned arm for its weights and its mesh posed by the bind skeleton. Golden PNGs of tests/fixtures/zqmodel
// that have been looked at.
TEST_F(ViewerTest, TheBrowserShowsAModelsPageAndEachChunkRowsPage)
{
    // Both skins of the built-in untextured kind, in their own colours.
    for (const auto& [pName, colour] :
         {std::pair{"//Mat/CrateSkin", 0xC89050FFu}, std::pair{"//Mat/ArmSkin", 0xE8B898FFu}})
    {
        auto* p = static_cast<tWIIMaterial*>(tZQMaterial::Create(pName));
        p->ClaimData(1);
        const long streams[3] = {tZQMaterial::DATA_POSXYZ, tZQMaterial::DATA_NORMXYZ, tZQMaterial::DATA_END};
        p->AddEffect("UNTEXTURED", 0, nullptr, streams, nullptr);
        p->SetDiffuse(colour);
        p->Process();
    }
    ASSERT_TRUE(LoadModels("model Crate version=7 flags=0x1 groups=0x5\n"
                           "lod id=1 distance=1000 meshes=1\n"
                           "mesh id=1 material=//Mat/CrateSkin data=1 biassort=2.5\n"
                           "box id=1 size=60,40,30\n"
                           "bounds min=-30,-20,-15 max=30,20,15 flags=1 padding=4\n"
                           "info date=2026-12-16 time=20:45 user=modeller exporter=\"model tool\" version=7 "
                           "comment=\"A crate for the browser's pages, with a comment long enough to run onto a "
                           "second line beside its label\"\n"
                           "rtree root=0\n"
                           "record index=0 min=-30,-20,-15 max=30,20,15 child=1\n"
                           "record index=1 min=-30,-20,-15 max=0,20,15\n",
                           "crate"));
    tZQModel* pCrate = Model("Crate");
    ASSERT_NE(pCrate, nullptr);
    // The previews light their models with the viewer's default lights, from a light manager as it starts.
    MV::MenuInit(pCrate);
    tZQLight::ClearLights();
    tWIILightManager::Get().Reset();
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    const auto clear = [&]
    { ZQ2D_ClearRegion(&screen, 0x203040FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH); };

    // The model's own list: its row shows the browser's asset page with the model's preview under it.
    tZQAssetDebugList rows;
    tZQAssetDebug::BuildAssetList(rows, pCrate);
    ASSERT_NE(rows.GetCurrentRow(), nullptr);
    ASSERT_STREQ(rows.GetCurrentRow()->GetString(0), "Display Model");
    EXPECT_EQ(rows.GetCurrentRow()->m_pCurrentFn, &tZQAssetDebug::DisplayAsset);
    clear();
    rows.Draw();
    // Below the memory line, whose figure depends on what the process has claimed.
    gxgolden::Compare("zqmodel/browser_model", gxgolden::Capture(0, 70, 640, 410), 640, 410);
    EXPECT_EQ(MV::g_Prims, pCrate->GetLOD(0)->GetMesh(0)->GetNumPrims()) << "the profile page's totals";
    EXPECT_EQ(MV::s_PreviewAngles[2], 8);

    // Each chunk row highlighted in turn (the list is sorted by type name): its type, and the golden of its page
    // (none where the empty name stands).
    const auto pages = [&](tZQModel& rModel, const std::vector<std::pair<std::string, std::string>>& expected)
    {
        tZQAssetDebugList chunks;
        tZQAssetDebug::BuildChunkList(chunks, &rModel);
        std::vector<std::string> types;
        for (const auto& [type, golden] : expected)
        {
            ASSERT_NE(chunks.GetCurrentRow(), nullptr);
            types.emplace_back(chunks.GetCurrentRow()->GetString(2));
            clear();
            chunks.Draw();
            if (!golden.empty() && types.back() == type)
                gxgolden::Compare("zqmodel/" + golden, gxgolden::Capture(0, 70, 640, 410), 640, 410);
            chunks.Process(Press(tZQInput::ACTION_DOWN));
            chunks.Process(Idle());
        }
        std::vector<std::string> wanted;
        for (const auto& e : expected)
            wanted.push_back(e.first);
        EXPECT_EQ(types, wanted);
        EXPECT_EQ(chunks.GetNumRows(), static_cast<int32_t>(expected.size()));
    };
    pages(*pCrate, {{"Bounding Box", "browser_bounds"},
                    {"Info", "browser_info"},
                    {"LOD", "browser_lod"},
                    {"Mesh", "browser_mesh"},
                    {"RTree", "browser_rtree"},
                    {"Vertex Data", "browser_data"}});
    EXPECT_EQ(MV::s_BoundsAngle, 5);

    // A model that is not drawn shows no mesh page at all.
    const float top = 40.0f;
    float x = 20.0f, y = top;
    pCrate->SetModelFlags(pCrate->GetModelFlags() | tZQModel::MODELFLAG_NOTRENDERABLE);
    pCrate->GetLOD(0)->GetMesh(0)->Preview(x, y);
    EXPECT_EQ(y, top);
    pCrate->SetModelFlags(pCrate->GetModelFlags() & ~static_cast<uint32_t>(tZQModel::MODELFLAG_NOTRENDERABLE));

    // The arm (its load replaces the crate's): its weights, and its mesh drawn in the bind pose.
    ZQAnim_Initialise();
    ASSERT_NE(LoadArmBones(), nullptr);
    tZQModel* pArm = Model("Arm");
    ASSERT_NE(pArm, nullptr);
    pages(*pArm, {{"Bounding Box", ""},
                  {"LOD", ""},
                  {"Mesh", "browser_arm_mesh"},
                  {"Vertex Data", ""},
                  {"Weights", "browser_arm_weights"}});

    // A mesh chunk's own list offers the viewer fixed on that mesh.
    tZQAssetDebugList meshRows;
    pArm->GetLOD(0)->GetMesh(0)->DebugSelectChunk(meshRows);
    ASSERT_EQ(meshRows.GetNumRows(), 1);
    EXPECT_STREQ(meshRows.GetRows()->GetString(0), "Display Mesh");
    EXPECT_EQ(meshRows.GetRows()->m_pSelectFn, &tZQModel::DisplayMesh);
}
} // namespace
