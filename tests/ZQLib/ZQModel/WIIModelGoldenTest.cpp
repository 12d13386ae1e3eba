// Golden frames of models drawn through the sort bins on the headless device: a lit, textured rigid cube, cubes by
// position, matrix and colour instancing, cards moving their texture by UV instancing, a billboard, a see-through
// model in bin 3 and the menus' curtain morphing, a skinned arm posed two ways by its animation, the demo's tube
// dancer skinned and morphed, and a crate's shadow received by the floor. The goldens are PNGs of
// tests/fixtures/zqmodel that have been looked at.
#include "../ZQ2D/ZQ2DTestScreen.h"
#include "ModelTestSupport.h"
#include "Platform/GX/GXHostArrays.h"
#include "ZQAnim/ZQAnimList.h"
#include "ZQAnim/ZQDisplayFrame.h"
#include "ZQLight/WIILight.h"
#include "ZQLight/WIILightManager.h"
#include "ZQLight/ZQLight.h"
#include "ZQMaterial/ZQShader.h"
#include "ZQModel/WIIModelData.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/NamedMemoryFiles.h"

#include <fstream>
#include <memory>

namespace
{
// The default textures, loaded once per test program.
class tDefaultTextures : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        std::ifstream in(std::string(ZQ_DATA_DIR) + "/Corvane/Def_txtr.ast", std::ios::binary);
        m_Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(m_Bytes.empty()) << "data/Corvane/Def_txtr.ast";
        tNamedMemoryFiles::Register("Corvane/Def_txtr.ast", m_Bytes.data(), static_cast<long>(m_Bytes.size()));
        ZQTrig_Initialise();
        tWIIBitmap::Initialise();
        tTEV::Initialise();
        tWIIMaterial::Initialise();
        tWIIShader::Initialise();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    }
    void TearDown() override { tNamedMemoryFiles::Forget("Corvane/Def_txtr.ast"); }

  private:
    std::vector<uint8_t> m_Bytes;
};
const auto* const s_pDefaultTextures = ::testing::AddGlobalTestEnvironment(new tDefaultTextures);

class ModelGolden : public ModelTest
{
  protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        ASSERT_TRUE(zq2dtest::StartScreen());
        GXHost_ForgetDisplayLists();
        ZQCamera_Initialise(&m_Camera);
        m_Camera.Location = zqvector(260, -420, 260);
        m_Camera.Target = zqvector(0, 0, 0);
        m_Camera.Up = zqvector(0, 0, 1);
        ZQCamera_SetCurrent(nullptr, &m_Camera);
        tZQBinSort::SetSortBin(&m_Bins);
        tWIIModel::Initialise(); // the game's five sort bins
        tZQBinSort::InitSort(5, 256, 64);
        // A key light from above left and a dim blue fill.
        const auto add = [&](zqvector direction, float r, float g, float b)
        {
            m_Lights.push_back(std::make_unique<tZQLight>("light"));
            tZQLight& light = *m_Lights.back();
            light.SetType(tZQLight::DIRECTION);
            light.SetDirection(direction.Normalised());
            light.SetDiffuse(r, g, b);
            light.SetConstantAttenuation(1);
        };
        add(zqvector(0.5f, 0.8f, -1.0f), 1.0f, 0.95f, 0.85f);
        add(zqvector(-0.8f, -0.2f, 0.3f), 0.15f, 0.2f, 0.45f);
        tZQLight::ClearLights();
        for (auto& l : m_Lights)
            l->Plot();
        tZQLight::SetGlobalAmbient(0x303030FF);
        tZQLight::SetGlobalMultiplier(1.0f);
        tZQAssetPool::CreateGroup("//Mat", true);
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    }
    void TearDown() override
    {
        tZQLight::ClearLights();
        tZQBinSort::Release();
        tZQBinSort::SetSortBin(nullptr);
        zq2dtest::StopScreen();
        // The models and materials go; the default textures stay for the next test.
        m_Block.Release();
        tZQAsset::FlushFinaliseList();
        ForceReleaseAssets([](const tZQAsset& a) { return a.GetTypeID() == tZQModel::TypeID(); });
        ForceReleaseAssets([](const tZQAsset& a) { return a.GetTypeID() == tZQMaterial::TypeID(); });
        m_Files.clear();
        DropAssetGroup("//Mat");
        m_Lights.clear();
        tWIILightManager::Get().Reset();
    }

    // A material "//Mat/NAME" of the built-in textured kind over the default bitmap.
    static tWIIMaterial* Material(const char* pName, uint32_t Diffuse = 0xFFFFFFFF, bool bTransparent = false)
    {
        const std::string path = std::string("//Mat/") + pName;
        auto* p = static_cast<tWIIMaterial*>(tZQMaterial::Create(path.c_str()));
        p->ClaimData(1);
        const char* maps[1] = {tWIIBitmap::DEFAULT_BITMAP};
        const long streams[3] = {tZQMaterial::DATA_POSXYZ, tZQMaterial::DATA_UV, tZQMaterial::DATA_END};
        p->AddEffect("TEXTURED", 1, maps, streams, nullptr);
        p->SetDiffuse(Diffuse);
        p->SetTransparent(bTransparent);
        p->Process();
        return p;
    }

    // Queues the model's meshes as the scene graph does and draws the bins.
    void Draw(tZQModel* pModel)
    {
        const tZQCullResult cull = pModel->IsVisible(ZQCULL_ONSCREEN, &m_Camera);
        ASSERT_NE(cull, ZQCULL_CULLED);
        pModel->Process(&m_Camera, cull);
    }
    void Finish(const char* pGolden)
    {
        tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_KEEP_LIGHTS);
        gxgolden::Compare(std::string("zqmodel/") + pGolden, gxgolden::Capture(0, 0, 640, 480), 640, 480);
    }
    tWIIModel* Load(const std::string& rText, const char* pName)
    {
        EXPECT_TRUE(LoadModels(rText, pName));
        return static_cast<tWIIModel*>(Model(pName));
    }

    zqcamera m_Camera;
    tZQBinSort m_Bins;
    std::vector<std::unique_ptr<tZQLight>> m_Lights;
};
} // namespace

TEST_F(ModelGolden, ALitTexturedCube)
{
    Material("Crate");
    tWIIModel* p = Load("model Cube version=7\nlod id=1 distance=1000 meshes=1\nmesh id=1 material=//Mat/Crate data=1\n"
                        "box id=1 size=200,200,200\n",
                        "Cube");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->FlagIsSet(tWIIModel::FLAG_LIT));
    Draw(p);
    Finish("lit_cube");
}

TEST_F(ModelGolden, InstancesByPositionMatrixAndColour)
{
    Material("Block");
    // One file: a load into the block releases what an earlier load put there.
    ASSERT_TRUE(LoadModels("model Row version=7\ninstances count=3 streams=POSITION,COLOURMOD\n"
                           "instancedata POSITION -220 0 0 0 0 0 220 0 0\n"
                           "instancedata COLOURMOD 4278190335 16711935 65535\n"
                           "lod id=1 distance=1000 meshes=1\nmesh id=1 material=//Mat/Block data=1\n"
                           "box id=1 size=80,80,80\nbounds min=-300,-300,-300 max=300,300,300\n"
                           "model Tilted version=7\ninstances count=2 streams=MATRIX\n"
                           "instancedata MATRIX 1 0 0 -120 0 0.7 -0.7 0 0 0.7 0.7 160 0 0 0 1 "
                           "0.7 -0.7 0 120 0.7 0.7 0 0 0 0 1 160 0 0 0 1\n"
                           "lod id=1 distance=1000 meshes=1\nmesh id=1 material=//Mat/Block data=1\n"
                           "box id=1 size=60,60,60\nbounds min=-300,-300,-300 max=300,300,300\n",
                           "Instances"));
    tWIIModel* pPos = static_cast<tWIIModel*>(Model("Row"));
    tWIIModel* pMtx = static_cast<tWIIModel*>(Model("Tilted"));
    ASSERT_NE(pPos, nullptr);
    ASSERT_NE(pMtx, nullptr);
    Draw(pPos);
    Draw(pMtx);
    Finish("instances");
}

// Three cards by position instancing, each moving and scaling the quadrant texture by its own UV offset and scale:
// the left card as the texture is, the middle one moved by half its width (its right half the clamped yellow edge),
// the right one showing the middle half of it both ways (the four quadrants without their frame).
TEST_F(ModelGolden, InstancesMoveAndScaleTheirTexture)
{
    zq2dtest::tBitmaps bitmaps;
    ASSERT_NE(bitmaps.Make("Quad", 8, 8, [](uint32_t x, uint32_t y) { return zq2dtest::Quadrants(x, y, 8, 8); }),
              nullptr);
    auto* pMaterial = static_cast<tWIIMaterial*>(tZQMaterial::Create("//Mat/Quad"));
    pMaterial->ClaimData(1);
    const char* maps[1] = {"//ZQ2DTest/Quad"};
    const long streams[3] = {tZQMaterial::DATA_POSXYZ, tZQMaterial::DATA_UV, tZQMaterial::DATA_END};
    pMaterial->AddEffect("TEXTURED", 1, maps, streams, nullptr);
    pMaterial->Process();
    ASSERT_TRUE(LoadModels("model Cards version=7\ninstances count=3 streams=POSITION,UVOFFSET,UVSCALE\n"
                           "instancedata POSITION -210 0 0 0 0 0 210 0 0\n"
                           "instancedata UVOFFSET 0 0 0.5 0 0.25 0.25\n"
                           "instancedata UVSCALE 1 1 1 1 0.5 0.5\n"
                           "lod id=1 distance=1000 meshes=1\nmesh id=1 material=//Mat/Quad data=1\n"
                           "box id=1 size=180,4,180\nbounds min=-400,-300,-300 max=400,300,300\n",
                           "Cards"));
    tWIIModel* p = static_cast<tWIIModel*>(Model("Cards"));
    ASSERT_NE(p, nullptr);
    m_Camera.Location = zqvector(0, -700, 0);
    m_Camera.Target = zqvector(0, 0, 0);
    m_Camera.Up = zqvector(0, 0, 1);
    ZQCamera_SetCurrent(nullptr, &m_Camera);
    Draw(p);
    Finish("instances_uv");
    EXPECT_NE(pMaterial->GetTransformUV(), nullptr) << "the UV streams switched the material's transform on";
}

TEST_F(ModelGolden, ABillboardAndASeeThroughModel)
{
    Material("Sign");
    Material("Glass");
    Material("Back");
    // A card in the model's x-z plane: as a billboard it faces the camera, its z axis upward on the screen. A
    // sphere at half opacity in front of a cube.
    ASSERT_TRUE(LoadModels("model Sign version=7 flags=0x80\nlod id=1 distance=1000 meshes=1\n"
                           "mesh id=1 material=//Mat/Sign data=1\nbox id=1 size=160,4,100\n"
                           "model Glass version=7\nlod id=1 distance=1000 meshes=1\n"
                           "mesh id=1 material=//Mat/Glass data=1\nsphere id=1 radius=90 segments=16\n"
                           "model Back version=7\nlod id=1 distance=1000 meshes=1\n"
                           "mesh id=1 material=//Mat/Back data=1\nbox id=1 size=120,120,120\n",
                           "Shapes"));
    tWIIModel* pSign = static_cast<tWIIModel*>(Model("Sign"));
    tWIIModel* pGlass = static_cast<tWIIModel*>(Model("Glass"));
    tWIIModel* pBack = static_cast<tWIIModel*>(Model("Back"));
    ASSERT_NE(pSign, nullptr);
    ASSERT_NE(pGlass, nullptr);
    ASSERT_NE(pBack, nullptr);
    pSign->GetMatrixStack()->m44[0][3] = -200;
    pSign->GetMatrixStack()->m44[2][3] = 80;
    Draw(pSign);
    pGlass->SetAlpha(128);
    auto* pMesh = static_cast<tWIIModel::tMesh*>(pGlass->GetLOD(0)->GetMesh(0));
    EXPECT_EQ(pMesh->GetSortBin(), 3) << "a model that is not opaque is drawn far to near";
    pGlass->GetMatrixStack()->m44[0][3] = 100;
    Draw(pGlass);
    pBack->GetMatrixStack()->m44[0][3] = 180;
    pBack->GetMatrixStack()->m44[1][3] = 200;
    Draw(pBack);
    Finish("billboard_and_glass");
}

TEST_F(ModelGolden, TheCurtainMorphs)
{
    std::ifstream in(std::string(ZQ_DATA_DIR) + "/Models/curtain.ast", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    Material("Cloth");
    ASSERT_TRUE(LoadBytes(bytes, "curtain"));
    auto* p = static_cast<tWIIModel*>(Model("curtain"));
    ASSERT_NE(p, nullptr);
    // The curtain's material is named by the file; draw it with the cloth.
    tZQMaterial* pCloth = tZQMaterial::Find("//Mat/Cloth", false);
    ASSERT_NE(pCloth, nullptr);
    p->ChangeMaterial(0, 0, *pCloth);
    pCloth->DecRef();
    // The menu plane seen from in front: layout units, y down.
    m_Camera.Location = zqvector(320, 240, 700);
    m_Camera.Target = zqvector(320, 240, 0);
    m_Camera.Up = zqvector(0, -1, 0);
    ZQCamera_SetCurrent(nullptr, &m_Camera);
    const float shape[2] = {1.0f, 0.6f};
    p->Morph(shape);
    Draw(p);
    Finish("curtain_morph");

    // The same shape again: the list's decoded vertices serve, nothing is fetched again.
    const GXDisplayListStats first = GXHost_GetDisplayListStats();
    Draw(p);
    tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_KEEP_LIGHTS);
    const GXDisplayListStats same = GXHost_GetDisplayListStats();
    EXPECT_EQ(same.decoded, first.decoded);
    EXPECT_EQ(same.verticesRefetched, first.verticesRefetched);
    EXPECT_GT(same.reused, first.reused);
    // A new shape: the morph rewrites the delta records and only the vertices read from them are fetched again.
    const float flat[2] = {0.0f, 0.0f};
    p->Morph(flat);
    Draw(p);
    tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_KEEP_LIGHTS);
    const GXDisplayListStats changed = GXHost_GetDisplayListStats();
    EXPECT_EQ(changed.decoded, first.decoded);
    EXPECT_GT(changed.verticesRefetched, first.verticesRefetched);
    EXPECT_EQ(changed.refused, 0u);
}

// The arm of the model tool's fixture, posed by its animation list's frames 1 and 2 and drawn through the sort bins:
// the skin bends smoothly around the elbow and the wrist, the second pose skinned afresh from the same model.
TEST_F(ModelGolden, ASkinnedArmBentTwoWays)
{
    std::ifstream in(std::string(ZQ_TEST_FIXTURES) + "/zqmodel/arm.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    ZQAnim_Initialise();
    Material("ArmSkin", 0xE8B898FF);
    ASSERT_TRUE(LoadModels(text, "Arm"));
    auto* p = static_cast<tWIIModel*>(Model("Arm"));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->FlagIsSet(tWIIModel::FLAG_SKIN));
    tZQAnimList* pMoves = tZQAnimList::Find("ArmMoves");
    ASSERT_NE(pMoves, nullptr);
    ASSERT_NE(pMoves->GetAnim(0), nullptr);
    m_Camera.Location = zqvector(60, -520, 180);
    m_Camera.Target = zqvector(40, 0, 130);
    ZQCamera_SetCurrent(nullptr, &m_Camera);

    tZQDisplayFrame frame;
    frame.Initialise(3, -1, 1);
    const auto pose = [&](float fFrame)
    {
        frame.Build(pMoves->GetAnim(0), fFrame, nullptr);
        frame.SetPosition(ZQMatrix_GetUnity());
        frame.BuildMatrixStack(p->GetMatrixStack(), 0, nullptr, nullptr);
    };
    pose(1.0f);
    Draw(p);
    Finish("arm_bent");
    // The next frame starts from a cleared screen.
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    ZQ2D_ClearRegion(&screen, 0x202028FF, ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH);
    pose(2.0f);
    Draw(p);
    Finish("arm_bent_back");
}

// The demo's tube dancer, skinned and morphed: on the left the model itself blown up (shape 1) and flung over by its
// moves' frame 1; on the right a reference with a morph of its own, squeezed (shape 2) and swaying by frame 2.
TEST_F(ModelGolden, TheDancerSwellsAndBends)
{
    std::ifstream in(std::string(ZQ_DATA_DIR) + "/Models/dancer.ast", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    ZQAnim_Initialise();
    tWIIMaterial* pSkin = Material("DancerSkin");
    tWIIMaterial* pOther = Material("OtherSkin");
    ASSERT_TRUE(LoadBytes(bytes, "dancer"));
    auto* p = static_cast<tWIIModel*>(Model("dancer"));
    ASSERT_NE(p, nullptr);
    p->ChangeMaterial(0, 0, *pSkin);
    auto* pOwn = static_cast<tWIIModel*>(tZQAssetPool::Reference("DancerOwn", tZQModel::TypeID(), *p, 0x04));
    ASSERT_NE(pOwn, nullptr);
    pOwn->ChangeMaterial(0, 0, *pOther);
    tZQAnimList* pMoves = tZQAnimList::Find("DancerMoves");
    ASSERT_NE(pMoves, nullptr);
    m_Camera.Location = zqvector(0, -760, 150);
    m_Camera.Target = zqvector(0, 0, 130);
    ZQCamera_SetCurrent(nullptr, &m_Camera);
    tZQDisplayFrame frame;
    frame.Initialise(4, -1, 1);
    const auto pose = [&](tZQModel* pModel, float fFrame, float X)
    {
        msmatrix at = *ZQMatrix_GetUnity();
        at.m44[0][3] = X;
        frame.Build(pMoves->GetAnim(0), fFrame, nullptr);
        frame.SetPosition(&at);
        frame.BuildMatrixStack(pModel->GetMatrixStack(), 0, nullptr, nullptr);
    };
    const float puffed[2] = {1.0f, 0.0f}, squeezed[2] = {0.0f, 1.0f};
    p->Morph(puffed);
    pOwn->Morph(squeezed);
    pose(p, 1.0f, -150.0f);
    pose(pOwn, 2.0f, 150.0f);
    Draw(p);
    Draw(pOwn);
    Finish("dancer_morphed");
    pOwn->Release();
}

// A crate above a floor in the sun: the crate's shadow instance is drawn into the sun's light buffer, and the floor,
// drawn after it, receives the shadow through the buffer's projection: the crate's box seen along the light, a
// hexagon. The crate itself is flagged as never shadowed (a buffer without depth would darken the caster too).
TEST_F(ModelGolden, ACrateShadowsTheFloor)
{
    ZQScreen_CreateLightBuffers();
    Material("Floor", 0xE0E0D0FF);
    Material("Crate");
    ASSERT_TRUE(LoadModels("model Floor version=7\nlod id=1 distance=100000 meshes=1\n"
                           "mesh id=1 material=//Mat/Floor data=1\ngrid id=1 size=700,700 cells=8,8\n"
                           "model Crate version=7 shadow=Crate flags=1\nlod id=1 distance=100000 meshes=1\n"
                           "mesh id=1 material=//Mat/Crate data=1\nbox id=1 size=120,120,120\n",
                           "Yard"));
    auto* pFloor = static_cast<tWIIModel*>(Model("Floor"));
    auto* pCrate = static_cast<tWIIModel*>(Model("Crate"));
    ASSERT_NE(pFloor, nullptr);
    ASSERT_NE(pCrate, nullptr);
    ASSERT_NE(pCrate->GetShadowModel(), nullptr);
    pCrate->GetMatrixStack()[0].m44[2][3] = 160.0f;
    m_Camera.Location = zqvector(420, -760, 560);
    m_Camera.Target = zqvector(60, 40, 40);
    ZQCamera_SetCurrent(nullptr, &m_Camera);
    // The sun alone, low in the sky behind the crate, throws its shadow towards the camera's right.
    tZQLight::ClearLights();
    m_Lights.push_back(std::make_unique<tWIILight>("sun"));
    tZQLight& sun = *m_Lights.back();
    sun.SetType(tZQLight::DIRECTION);
    sun.SetShadowType(tZQLight::DIRECTION);
    sun.SetDirection(zqvector(0.6f, 0.5f, -1.0f).Normalised());
    sun.SetDiffuse(1.0f, 0.95f, 0.85f);
    sun.SetConstantAttenuation(1);
    sun.SetCastShadows(true);
    sun.Plot();
    Draw(pCrate);
    Draw(pFloor);
    Finish("crate_shadow");
    EXPECT_EQ(pFloor->GetLight(0), &sun);
    EXPECT_NE(static_cast<tWIILight&>(sun).GetRenderTarget(), nullptr) << "the sun's buffer was drawn";
}

// Reflections and specular highlights take their texture coordinates from the normals: a mesh exported without them
// that is drawn with such a material is reported, naming the model and the material; with normals, or with a
// material that needs none (no reflection, no specular colour), nothing is.
TEST_F(ModelGolden, AMaterialThatNeedsNormalsOnAMeshWithoutThemIsReported)
{
    for (const char* pName : {"Shiny", "Plain"})
    {
        auto* p = static_cast<tWIIMaterial*>(tZQMaterial::Create((std::string("//Mat/") + pName).c_str()));
        p->ClaimData(1);
        const char* maps[1] = {tWIIBitmap::DEFAULT_BITMAP};
        const long streams[3] = {tZQMaterial::DATA_POSXYZ, tZQMaterial::DATA_UV, tZQMaterial::DATA_END};
        p->AddEffect(pName[0] == 'S' ? "REFLECTION" : "TEXTURED", 1, maps, streams, nullptr);
        // A specular colour is a highlight looked up by the normals too: the plain one has none.
        if (pName[0] == 'P')
            p->SetSpecular(0);
        p->Process();
    }
    // A triangle of positions and texture coordinates only (slots 0 and 1 name streams 0 and 1 of chunk 1).
    const auto bare = [](const char* pModel, const char* pMaterial)
    {
        std::string s = std::string("asset MDL ") + pModel +
                        " version=1\nchunk BND id=1 version=1\ndata f32:-50 f32:0 f32:0 f32:50 f32:0 f32:80 f32:0"
                        " f32:0 f32:40 f32:70\nchunk LOD id=1 version=2\ndata f32:100 rstr:\"\" i32:1 u32:1 i32:0"
                        " i32:0\n"
                        "chunk DATA id=1 version=1\ndata i32:0 i32:0 i32:20 i32:3 i8:1 i8:4 i8:-128 zero:13"
                        " f32:-50 f32:0 f32:0 f32:0 f32:0 f32:50 f32:0 f32:0 f32:1 f32:0 f32:0 f32:0 f32:80 f32:0 f32:1"
                        " i32:0\nchunk MESH id=1 version=5\ndata rstr:\"//Mat/" +
                        pMaterial +
                        "\" f32:-50 f32:0 f32:0 f32:50 f32:0 f32:80 i32:0 i32:3 i32:1 i32:0 f32:0 i32:0 i32:0"
                        " u32:1 i16:0 u8:0x82 u8:0x08 u32:1 i16:0 u8:0x82 u8:0x08";
        for (int i = 2; i < 16; ++i)
            s += " u32:0 i16:0 u8:0 u8:0";
        return s + " i32:1 i32:3 u16:0 u16:0 u16:1 u16:1 u16:2 u16:2\n";
    };
    // With them: a sphere from the model tool. One file, as a load into the block lets go of the one before.
    std::string round, error;
    ASSERT_TRUE(ModelToAst("model Round version=7\nlod id=1 distance=1000 meshes=1\n"
                           "mesh id=1 material=//Mat/Shiny data=1\nsphere id=1 radius=60 segments=8\n",
                           round, error))
        << error;
    ASSERT_TRUE(LoadAst(round + "\n" + bare("Bare", "Shiny") + bare("BarePlain", "Plain"), "Bare"));
    const struct
    {
        const char* pModel;
        int Reports;
    } cases[] = {{"Bare", 1}, {"BarePlain", 0}, {"Round", 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.pModel);
        m_Reports.Clear();
        tZQModel* p = Model(c.pModel);
        ASSERT_NE(p, nullptr);
        Draw(p);
        tZQBinSort::SortMeshList(tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_KEEP_LIGHTS);
        const std::string report = std::string("Mesh is using a material that requires normals, but none have been "
                                               "exported.\nRemember, specular and reflection effects require "
                                               "normals!\nModel: ") +
                                   p->GetName() + "\nMaterial: " + p->GetMaterial(0, 0)->GetName() +
                                   "\nCheck: Specular Colour/Power is disabled, and there is no Specular Mask";
        EXPECT_EQ(m_Reports.Count("requires normals"), c.Reports) << ::testing::PrintToString(m_Reports.All());
        EXPECT_EQ(m_Reports.Count(report.c_str()), c.Reports);
    }
}

// A light's shadow pass hands its light and camera to the meshes; the normal rendering mode takes them back.
TEST_F(ModelGolden, AShadowPassHandsItsLightAndCameraToTheMeshes)
{
    ZQScreen_CreateLightBuffers();
    tWIILight light("caster");
    light.SetType(tZQLight::DIRECTION);
    light.SetDirection(zqvector(0, 0, -1));
    zqcamera* pCamera = light.BeginShadowRendering(0, nullptr, tWIILight::SHADOW_NEAR, tWIILight::SHADOW_FAR);
    EXPECT_EQ(tWIIModel::tMesh::GetLightBufferLight(), &light);
    EXPECT_EQ(tWIIModel::tMesh::GetLightBufferCameraPtr(), pCamera);
    EXPECT_TRUE(tWIIModel::tMesh::GetLightBufferCamera());
    tZQLight::SetRenderingMode(tZQLight::NORMAL_RENDERING);
    EXPECT_EQ(tWIIModel::tMesh::GetLightBufferLight(), nullptr);
    EXPECT_FALSE(tWIIModel::tMesh::GetLightBufferCamera());
}
