// A 3D control in a screen on the headless device: a textured cube whose texture the control replaces from a
// replacement string, turned by its highlight trigger and pushed back by its press trigger, drawn through the sort
// bins from the screen's scene graph; and the pointer's ray hitting the control. The goldens are PNGs of
// tests/fixtures/menulib that have been looked at.
#include "../ZQ2D/ZQ2DTestScreen.h"
#include "../ZQAnim/AnimTestSupport.h"
#include "../ZQMaterial/MaterialTestSupport.h"
#include "../ZQModel/ModelTestSupport.h"
#include "../ZQParticle/ParticleTestSupport.h"
#include "MenuLibTestSupport.h"
#include "MenuLib/MLAnimControl.h"
#include "MenuLib/MLControl3.h"
#include "MenuLib/MLCursorInfo.h"
#include "Platform/GX/GXHostArrays.h"
#include "ZQAnim/ZQAnimTree.h"
#include "ZQLight/WIILight.h"
#include "ZQLight/WIILightManager.h"
#include "ZQLight/ZQLight.h"
#include "ZQMaterial/ZQShader.h"
#include "ZQModel/WIIModelData.h"
#include "ZQParticle/ZQParticleEmitters.h"
#include "ZQWorld/ZQWorldNode.h"
#include "ZQWorld/ZQWorldVolumes.h"
#include "tests/support/NamedMemoryFiles.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <list>
#include <memory>

namespace
{
std::array<float, 4> AxisAngle(float x, float y, float z, float degrees)
{
    const float a = degrees * 3.14159265f / 180.0f;
    const float s = std::sin(a / 2.0f);
    return {x * s, y * s, z * s, std::cos(a / 2.0f)};
}

// One node, "box": "hi" turns it 35 degrees about y and tilts it 20 about x over 10 frames; "press" takes it 150
// units back (the world node flips z: away from the viewer) and turns it 10 degrees. Both play once and hold
// their last frame.
tAnimListDesc BoxMoves()
{
    tAnimListDesc d;
    tAnimSkelDesc s;
    s.Nodes = {{"box", -1, -1, {1, 1, 1}, {0, 0, 0}}};
    d.Skeletons.push_back(s);
    tAnimClipDesc hi = EmptyClip(1, 11, 0);
    tAnimClipDesc press = EmptyClip(1, 11, 1);
    std::vector<std::array<float, 4>> turn, still;
    std::vector<std::array<float, 3>> place, push;
    for (int f = 0; f < 11; ++f)
    {
        const float k = static_cast<float>(f) / 10.0f;
        const std::array<float, 4> qy = AxisAngle(0, 1, 0, 35.0f * k);
        const std::array<float, 4> qx = AxisAngle(1, 0, 0, 20.0f * k);
        // qx . qy
        turn.push_back({qx[3] * qy[0] + qx[0] * qy[3] + qx[1] * qy[2] - qx[2] * qy[1],
                        qx[3] * qy[1] - qx[0] * qy[2] + qx[1] * qy[3] + qx[2] * qy[0],
                        qx[3] * qy[2] + qx[0] * qy[1] - qx[1] * qy[0] + qx[2] * qy[3],
                        qx[3] * qy[3] - qx[0] * qy[0] - qx[1] * qy[1] - qx[2] * qy[2]});
        still.push_back(AxisAngle(0, 0, 1, 10.0f * k));
        place.push_back({0.0f, 0.0f, 0.0f});
        push.push_back({0.0f, 0.0f, -150.0f * k});
    }
    hi.Nodes[0].Channels = {Channel(0, AnimVectorKeys(place)), Channel(1, AnimQuatKeys(turn))};
    press.Nodes[0].Channels = {Channel(0, AnimVectorKeys(push)), Channel(1, AnimQuatKeys(still))};
    d.Clips.push_back(hi);
    d.Clips.push_back(press);
    d.Anims.push_back({1, tZQAnim::FLAG_ENGINE_ROTATIONS, -1, -1, 0});
    d.Anims.push_back({2, tZQAnim::FLAG_ENGINE_ROTATIONS, -1, -1, 1});
    return d;
}

// One node named like the control's spark emitter, still for 20 frames; its event track of the same name starts the
// emitter at frame 3 and stops it at frame 12. Played once, it holds its last frame.
tAnimListDesc SparkFx()
{
    tAnimListDesc d;
    tAnimSkelDesc s;
    s.Nodes = {{"c3_spark", -1, -1, {1, 1, 1}, {0, 0, 0}}};
    d.Skeletons.push_back(s);
    tAnimClipDesc clip = EmptyClip(1, 20, 0);
    tAnimTrackDesc track;
    track.Name = "c3_spark";
    track.Events = {{3.0f, 0.0f, 0.0f, 0.0f, "EmitStart"}, {12.0f, 0.0f, 0.0f, 0.0f, "EmitStop"}};
    clip.Tracks.push_back(track);
    d.Clips.push_back(clip);
    d.Anims.push_back({1, tZQAnim::FLAG_ENGINE_ROTATIONS, -1, -1, 0});
    return d;
}

tAnimTreeDesc SparkTree()
{
    tAnimTreeDesc t;
    t.AnimIDs = {0};
    t.Nodes.push_back({"burst", -1, 0, 0, 1, 0});
    return t;
}

tAnimTreeDesc BoxTree()
{
    tAnimTreeDesc t;
    t.AnimIDs = {0, 1};
    t.Nodes.push_back({"hi", -1, 0, 0, 1, 0});
    t.Nodes.push_back({"press", -1, 0, 1, 1, 0});
    return t;
}

class Control3Golden : public tMenuLibTest
{
  protected:
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        ASSERT_TRUE(zq2dtest::StartScreen());
        GXHost_ForgetDisplayLists();
        ZQAnim_Initialise();
        tZQModel::Initialise();
        tWIIMaterial::Initialise();
        tZQWorldNode_List::Initialise();
        tZQWorldAPI_BoundingBox::Initialise();
        tWIIModel::Initialise(); // the game's five sort bins
        tMLControl3::Initialise();
        tMLAnimControl::Init();
        tZQBinSort::SetSortBin(&m_Bins);
        tZQBinSort::InitSort(5, 256, 64);
        // The camera looks at the layout plane from in front of it: layout y grows down the screen.
        ZQCamera_Initialise(&m_Camera);
        m_Camera.Location = zqvector(320, 240, -700);
        m_Camera.Target = zqvector(320, 240, 0);
        m_Camera.Up = zqvector(0, -1, 0);
        ZQCamera_SetCurrent(nullptr, &m_Camera);
        m_Lights.push_back(std::make_unique<tZQLight>("key"));
        tZQLight& light = *m_Lights.back();
        light.SetType(tZQLight::DIRECTION);
        light.SetDirection(zqvector(0.4f, 0.5f, 1.0f).Normalised());
        light.SetDiffuse(1.0f, 0.95f, 0.85f);
        light.SetConstantAttenuation(1);
        tZQLight::ClearLights();
        for (auto& l : m_Lights)
            l->Plot();
        tZQLight::SetGlobalAmbient(0x404040FF);
        tZQLight::SetGlobalMultiplier(1.0f);
        tZQAssetPool::SetGroup(m_pGroup);
    }
    void TearDown() override
    {
        for (tZQAsset* p : m_Owned)
            p->Release();
        m_Owned.clear();
        for (int i = 0; i < 3; ++i)
            g_ZQCB_FrameSwap.CallFns(nullptr);
        m_Models.Release();
        for (auto& b : m_Blocks)
            b->Release();
        m_Blocks.clear();
        tZQAsset::FlushFinaliseList();
        for (tWIIBitmap* p : m_Bitmaps)
            p->Release();
        tZQLight::ClearLights();
        tZQBinSort::Release();
        tZQBinSort::SetSortBin(nullptr);
        zq2dtest::StopScreen();
        m_Lights.clear();
        tWIILightManager::Get().Reset();
        tMLControl3::SetAnimControllerFactory(nullptr);
        tMenuLib::SetVirtualWidth(1920.0f);
        tMenuLibTest::TearDown();
        m_Files.clear();
    }

    // An RGBA8 bitmap of the test's group, 16 by 16, of two colours in a checker of 4-texel squares.
    tWIIBitmap* Checker(const char* pName, uint32_t A, uint32_t B)
    {
        m_Texels.push_back(gxtest::Tile(GX_TF_RGBA8, 16, 16,
                                        [A, B](uint32_t x, uint32_t y) { return ((x / 4 + y / 4) & 1) ? A : B; }));
        tWIIBitmap* p = tWIIBitmap::CreateBitmap((std::string("//MLTest/") + pName).c_str(), 16, 16, GX_TF_RGBA8,
                                                 false, m_Texels.back().data(), nullptr);
        EXPECT_NE(p, nullptr);
        if (p != nullptr)
        {
            p->SetFilterMode(FILTER_NONE);
            p->TransferIMAG();
            m_Bitmaps.push_back(p);
        }
        return p;
    }
    void Material(const char* pName, const char* pBitmap)
    {
        auto* p = static_cast<tWIIMaterial*>(tZQMaterial::Create((std::string("//MLTest/") + pName).c_str()));
        ASSERT_NE(p, nullptr);
        p->ClaimData(1);
        const std::string map = std::string("//MLTest/") + pBitmap;
        const char* maps[1] = {map.c_str()};
        const long streams[3] = {tZQMaterial::DATA_POSXYZ, tZQMaterial::DATA_UV, tZQMaterial::DATA_END};
        p->AddEffect("TEXTURED", 1, maps, streams, nullptr);
        p->Process();
        m_Owned.push_back(p);
    }
    bool LoadFile(std::vector<uint8_t> bytes, const std::string& name, tZQAssetBlock* pBlock)
    {
        m_Files.push_back(std::make_unique<tAssetFileImage>(name + ".ast", std::move(bytes)));
        return tZQAssetPool::Load(name.c_str(), pBlock, true);
    }
    bool LoadAnims()
    {
        std::vector<uint8_t> list, tree;
        std::string error;
        EXPECT_TRUE(AnimCompile(AnimListToAst("Moves", BoxMoves()), list, error)) << error;
        EXPECT_TRUE(AnimCompile(AnimTreeToAst("Moves", BoxTree()), tree, error)) << error;
        m_Blocks.push_back(std::make_unique<tZQAssetBlock>());
        m_Blocks.push_back(std::make_unique<tZQAssetBlock>());
        return LoadFile(list, "Moves_list", m_Blocks[0].get()) && LoadFile(tree, "Moves_tree", m_Blocks[1].get());
    }

    // The screen's world drawn through the sort bins.
    void DrawWorld(tMLScreen* pScreen)
    {
        tZQ2DBox screen;
        ZQ2D_GetScreenRect(&screen);
        ZQ2D_ClearRegion(&screen, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
        ZQCamera_SetCurrent(nullptr, &m_Camera);
        pScreen->GetWorldNode()->ProcessWorld(&m_Camera, false);
        tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_KEEP_LIGHTS);
    }

    zqcamera m_Camera;
    tZQBinSort m_Bins;
    tZQAssetBlock m_Models;
    std::vector<std::unique_ptr<tZQLight>> m_Lights;
    std::list<std::vector<uint8_t>> m_Texels;
    std::vector<tWIIBitmap*> m_Bitmaps;
    std::vector<std::unique_ptr<tZQAssetBlock>> m_Blocks;
    std::vector<std::unique_ptr<tAssetFileImage>> m_Files;
};
} // namespace

TEST_F(Control3Golden, ACubeThatTurnsOnHighlightAndSinksOnPressWithItsTextureReplaced)
{
    // The cube's material and bitmap carry slot tag 1; "red" asks for "facered".
    Checker("face!1", 0xFF808080, 0xFFE0E0E0);
    Checker("facered", 0xFFD02020, 0xFFF0D040);
    Material("face!1", "face!1");
    ASSERT_TRUE(LoadFile(CompileModel("model c3_box version=7\nlod id=1 distance=5000 meshes=1\n"
                                      "mesh id=1 material=//MLTest/face!1 data=1\nbox id=1 size=120,120,120\n"),
                         "c3_models", &m_Models));
    tZQModel* pSource = tZQModel::Find("c3_box");
    ASSERT_NE(pSource, nullptr);
    ASSERT_TRUE(LoadAnims());

    tMLScreen* pScreen = MakeScreen("c3screen");
    auto* c = new tMLControl3("box3d", nullptr);
    m_Owned.push_back(c);
    c->AddControlInside(pScreen->GetRoot());
    c->LinkToScreen(pScreen);
    c->SetLaidOut(220, 140, 200, 200);
    c->SetVerticalPosition();
    ASSERT_EQ(c->GetWorldNode()->GetParent(), pScreen->GetWorldNode());
    c->SetReplaceTextureString("red", nullptr);
    c->SetModelPrefix("//MLTest/c3_", false);
    ASSERT_EQ(c->GetNumFirstModels(), 1);
    tZQModel* pShown = c->GetFirstModel(0);
    ASSERT_NE(pShown, pSource) << "a replacement string always shows a reference";
    ASSERT_NE(pShown->GetMaterial(0, 0), nullptr);
    EXPECT_STREQ(pShown->GetMaterial(0, 0)->GetName(), "facered");
    EXPECT_STREQ(pSource->GetMaterial(0, 0)->GetName(), "face!1") << "the shared model keeps its material";
    tMLControl3::tTrigger* hi = c->AddTrigger("Moves:hi", 1);
    ASSERT_NE(hi->GetAnimGroup(), nullptr);
    hi->SetStates("Over");
    tMLControl3::tTrigger* press = c->AddTrigger("Moves:press", 2);
    press->SetStates("Clic");
    c->SetTransition(255);

    // The pointer's ray through the cube's middle hits the control; one beside it does not.
    tMLCursorInfo on, off;
    ASSERT_TRUE(on.InitRay(zqvector(320.0f, 240.0f, -10.0f), zqvector(320.0f, 240.0f, 10.0f)));
    ASSERT_TRUE(off.InitRay(zqvector(600.0f, 240.0f, -10.0f), zqvector(600.0f, 240.0f, 10.0f)));
    EXPECT_EQ(c->IsPointInside(on), tMLBaseControl::INSIDE_Internals);
    EXPECT_EQ(c->IsPointInside(off), tMLBaseControl::INSIDE_False);

    for (int i = 0; i < 3; ++i)
        c->Animate(16.0f);
    DrawWorld(pScreen);
    gxgolden::Compare("menulib/control3_normal", gxgolden::Capture(0, 0, 640, 480), 640, 480);

    c->SetState(MLSTATE_OVER);
    for (int i = 0; i < 40; ++i)
        c->Animate(16.0f);
    DrawWorld(pScreen);
    gxgolden::Compare("menulib/control3_highlighted", gxgolden::Capture(0, 0, 640, 480), 640, 480);

    c->SetState(MLSTATE_CLICKED);
    for (int i = 0; i < 40; ++i)
        c->Animate(16.0f);
    DrawWorld(pScreen);
    gxgolden::Compare("menulib/control3_pressed", gxgolden::Capture(0, 0, 640, 480), 640, 480);

    // The texture restored: no token for the slot, and the shown model's mesh is back on the shared material.
    c->SetReplaceTextureString("", nullptr);
    ASSERT_EQ(c->GetNumFirstModels(), 1);
    EXPECT_STREQ(c->GetFirstModel(0)->GetMaterial(0, 0)->GetName(), "face!1");
    EXPECT_EQ(c->GetMaterials().GetNumAssetsInBlock(tZQMaterial::TypeID()), 0);
}

TEST_F(Control3Golden, UVWindowOverReplacedTexturesAndStarredTokens)
{
    Checker("face!1", 0xFF808080, 0xFFE0E0E0);
    Checker("facered", 0xFFD02020, 0xFFF0D040);
    Material("face!1", "face!1");
    ASSERT_TRUE(LoadFile(CompileModel("model c3_box version=7\nlod id=1 distance=5000 meshes=1\n"
                                      "mesh id=1 material=//MLTest/face!1 data=1\nbox id=1 size=120,120,120\n"),
                         "c3_models", &m_Models));
    auto* c = new tMLControl3("uv3d", nullptr);
    m_Owned.push_back(c);
    c->SetModelPrefix("//MLTest/c3_", false);
    c->SetReplaceTextureString("red", nullptr);
    ASSERT_EQ(c->GetNumFirstModels(), 1);
    EXPECT_STREQ(c->GetFirstModel(0)->GetMaterial(0, 0)->GetName(), "facered");
    EXPECT_EQ(c->GetFirstModel(0)->GetMaterial(0, 0)->GetTransformUV(), nullptr);

    // A UV window: the content is rebuilt with materials that carry a transform.
    c->SetControl3Variable(tMLControl3::VAR_UVS, "0.25,0,0.75,0.5");
    EXPECT_TRUE(c->GetTransformUVs());
    tZQMaterial* pMat = c->GetFirstModel(0)->GetMaterial(0, 0);
    EXPECT_STREQ(pMat->GetName(), "facered_tfrm");
    ASSERT_NE(pMat->GetTransformUV(), nullptr);
    EXPECT_FLOAT_EQ(pMat->GetTransformUV()->Transform.m44[0][0], 0.5f);
    EXPECT_FLOAT_EQ(pMat->GetTransformUV()->Transform.m44[0][3], 0.25f);
    EXPECT_FLOAT_EQ(pMat->GetTransformUV()->Transform.m44[1][1], 0.5f);
    // Moving the window only rewrites the transform of the materials already made.
    c->SetControl3Variable(tMLControl3::VAR_UVS, "0,0.5,0.5,1");
    EXPECT_EQ(c->GetFirstModel(0)->GetMaterial(0, 0), pMat);
    EXPECT_FLOAT_EQ(pMat->GetTransformUV()->Transform.m44[0][3], 0.0f);
    EXPECT_FLOAT_EQ(pMat->GetTransformUV()->Transform.m44[1][3], 0.5f);

    // A starred token takes no transform, whatever the window. (The frame swaps let the earlier materials go, so
    // that the name is free again.)
    for (int i = 0; i < 3; ++i)
        g_ZQCB_FrameSwap.CallFns(nullptr);
    c->SetReplaceTextureString("*red", &c->GetUVTransform());
    EXPECT_STREQ(c->GetFirstModel(0)->GetMaterial(0, 0)->GetName(), "facered");
    EXPECT_EQ(c->GetFirstModel(0)->GetMaterial(0, 0)->GetTransformUV(), nullptr);
}

// A control whose content is plotted apart draws its model into its own rectangle on the screen when it is drawn,
// from its anim node alone (the screen's scene graph is not processed): the cube shows inside the rectangle and
// nothing outside it.
TEST_F(Control3Golden, AControlPlottedApartDrawsItsModelIntoItsOwnRectangle)
{
    Checker("face!1", 0xFF808080, 0xFFE0E0E0);
    Material("face!1", "face!1");
    ASSERT_TRUE(LoadFile(CompileModel("model c3_box version=7\nlod id=1 distance=5000 meshes=1\n"
                                      "mesh id=1 material=//MLTest/face!1 data=1\nbox id=1 size=120,120,120\n"),
                         "c3_models", &m_Models));
    // The layout measured in the 640-unit virtual screen, as the game's is.
    tMenuLib::SetVirtualWidth(640.0f);
    tMLScreen* pScreen = MakeScreen("apart");
    auto* c = new tMLControl3("apart3d", nullptr);
    m_Owned.push_back(c);
    c->AddControlInside(pScreen->GetRoot());
    c->LinkToScreen(pScreen);
    c->SetControl3Node(tMLControl3::NODE_ANIM);
    c->SetDoSeperateWorldPlot(true);
    c->SetModelPrefix("//MLTest/c3_", false);
    c->SetLaidOut(380, 60, 160, 160);
    c->SetTransition(255);
    ASSERT_EQ(c->GetNumFirstModels(), 1);
    EXPECT_FALSE(c->GetPositionSet());

    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    ZQ2D_ClearRegion(&screen, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
    tMLBaseControl::StartFrame(17);
    c->Draw(nullptr, 255, 0xFFFFFFFF);
    EXPECT_EQ(zq2dtest::Pixel(460, 140), 0x202028u) << "nothing before the control is placed";

    c->SetVerticalPosition();
    ASSERT_TRUE(c->GetPositionSet());
    tZQ2DBox r;
    c->GetScreenBounds(&r);
    c->Draw(nullptr, 255, 0xFFFFFFFF);
    tMLBaseControl::EndFrame();
    const int cx = static_cast<int>(0.5f * (r.TopLeft.X + r.BotRight.X));
    const int cy = static_cast<int>(0.5f * (r.TopLeft.Y + r.BotRight.Y));
    EXPECT_NE(zq2dtest::Pixel(cx, cy), 0x202028u) << "the cube in the middle of its rectangle";
    const int outside[][2] = {{static_cast<int>(r.TopLeft.X) - 30, cy},
                              {static_cast<int>(r.BotRight.X) + 30, cy},
                              {cx, static_cast<int>(r.TopLeft.Y) - 30},
                              {cx, static_cast<int>(r.BotRight.Y) + 30}};
    for (const auto& o : outside)
        EXPECT_EQ(zq2dtest::Pixel(o[0], o[1]), 0x202028u) << o[0] << "," << o[1];
    gxgolden::Compare("menulib/control3_apart", gxgolden::Capture(0, 0, 640, 480), 640, 480);
}

// An emitter picked up by a 3D control starts dormant; the models' animation wakes it and puts it to sleep again
// when playback crosses the events of the track named like it, and each crossing tells the control's function.
TEST_F(Control3Golden, TheModelsAnimationStartsAndStopsAnEmitterOnItsEventTrack)
{
    ZQParticle_Initialise();
    tZQEmitter::SetRandState(0);
    {
        std::vector<uint8_t> list, tree;
        std::string error;
        ASSERT_TRUE(AnimCompile(AnimListToAst("Fx", SparkFx()), list, error)) << error;
        ASSERT_TRUE(AnimCompile(AnimTreeToAst("Fx", SparkTree()), tree, error)) << error;
        m_Blocks.push_back(std::make_unique<tZQAssetBlock>());
        m_Blocks.push_back(std::make_unique<tZQAssetBlock>());
        ASSERT_TRUE(LoadFile(list, "Fx_list", m_Blocks[0].get()));
        ASSERT_TRUE(LoadFile(tree, "Fx_tree", m_Blocks[1].get()));
    }
    // A point emitter in the test's group, named with the control's prefix.
    m_Blocks.push_back(std::make_unique<tZQAssetBlock>());
    m_Files.push_back(std::make_unique<tAssetFileImage>(
        "c3_fx.ast", "set\nasset PRPT c3_spark version=3\n" + tEmitterRecord().Text() + PointTail()));
    ASSERT_TRUE(tZQAssetPool::Load("c3_fx", m_Blocks.back().get(), true));
    auto* pEmitter = static_cast<tZQEmitter*>(tZQAssetPool::Find("c3_spark", tZQPointEmitter::TypeID(), false));
    ASSERT_NE(pEmitter, nullptr);
    pEmitter->DecRef();

    tMLScreen* pScreen = MakeScreen("fxscreen");
    auto* c = new tMLControl3("fx3d", nullptr);
    m_Owned.push_back(c);
    c->AddControlInside(pScreen->GetRoot());
    c->LinkToScreen(pScreen);
    c->SetLaidOut(100, 100, 100, 100);
    // The content first, then the trigger, as a layout gives them: the models' controller binds on first play,
    // when the emitter's node is there to be found.
    c->SetModelPrefix("//MLTest/c3_", true);
    EXPECT_TRUE(pEmitter->GetDormant()) << "picked up asleep";
    tMLControl3::tTrigger* burst = c->AddTrigger("Fx:burst", 1);
    ASSERT_NE(burst->GetAnimGroup(), nullptr);
    burst->SetStates("Over");
    burst->SetAnimateModels(true);
    c->SetTransition(255);

    // The trigger plays on highlight; 30 frames a second of animation, about two frames per 66 ms step.
    c->SetState(MLSTATE_OVER);
    std::vector<bool> dormant;
    for (int i = 0; i < 12; ++i)
    {
        c->Animate(66.0f);
        dormant.push_back(pEmitter->GetDormant());
    }
    const auto woken = std::find(dormant.begin(), dormant.end(), false);
    ASSERT_NE(woken, dormant.end()) << "EmitStart woke it";
    EXPECT_GT(woken - dormant.begin(), 0) << "not before frame 3";
    const auto asleep = std::find(woken, dormant.end(), true);
    ASSERT_NE(asleep, dormant.end()) << "EmitStop put it to sleep";
    EXPECT_GE(asleep - woken, 3) << "about 9 frames later";
    EXPECT_TRUE(std::all_of(asleep, dormant.end(), [](bool b) { return b; })) << "held asleep at the last frame";
}
