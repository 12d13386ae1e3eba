// The console's model in the frame the scene graph runs: culling (instanced models by their group's volume), the
// nearest lights gathered for drawing, what Process queues (nothing for a culled model, nothing but casters during
// the shadow pass) and the drawing-mode switches.
#include "ModelTestSupport.h"
#include "Platform/GX/GXState.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQLight/WIILight.h"
#include "ZQModel/WIIModelData.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQWorld/ZQWorldNode.h"

#include <memory>
#include <set>

namespace WIIModelTests
{
class WIIModelTest : public ModelTest
{
  protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        m_Screen = __ZQScreen;
        __ZQScreen.Width = 640;
        __ZQScreen.Height = 480;
        tZQBinSort::SetSortBin(&m_Bins);
        tZQBinSort::InitSort(5, 256, 64);
        tZQLight::ClearLights();
        Look(zqvector(0, -600, 0), zqvector(0, 0, 0));
    }
    void TearDown() override
    {
        tZQLight::ClearLights();
        tZQBinSort::Release();
        tZQBinSort::SetSortBin(nullptr);
        ModelTest::TearDown();
        m_Lights.clear();
        tZQModel::SetShadowQuality(tZQModel::SHADOW_QUALITY_LOW);
        __ZQScreen = m_Screen;
    }

    void Look(const zqvector& From, const zqvector& At)
    {
        ZQCamera_Initialise(&m_Camera);
        m_Camera.Location = From;
        m_Camera.Target = At;
        m_Camera.Up = zqvector(0, 0, 1);
        ZQCamera_UpdateMatrices(&m_Camera);
        ZQCamera_SetCurrent(nullptr, &m_Camera);
    }
    tWIILight* AddLight(const char* pName, const zqvector& Direction)
    {
        m_Lights.push_back(std::make_unique<tWIILight>(pName));
        tWIILight* p = m_Lights.back().get();
        p->SetType(tZQLight::DIRECTION);
        p->SetDirection(Direction.Normalised());
        p->SetDiffuse(1, 1, 1);
        p->SetConstantAttenuation(1);
        p->Plot();
        return p;
    }
    tWIIModel* Load(const std::string& rText, const char* pName)
    {
        EXPECT_TRUE(LoadModels(rText));
        return static_cast<tWIIModel*>(Model(pName));
    }
    // The entries queued in all bins since the last draw.
    long Queued() const
    {
        long n = 0;
        for (long b = 0; b < m_Bins.GetNumBins(); ++b)
        {
            const tZQBinSort::tMeshBin* pBin = m_Bins.GetBin(b);
            for (long k = 0; pBin != nullptr && pBin->m_Used && k < m_Bins.GetBinSize(); ++k)
                for (const tZQBinSort::tSortEntry* e = pBin->m_pChain[k]; e != nullptr; e = e->m_pNext)
                    ++n;
        }
        return n;
    }
    void Clear()
    {
        tZQBinSort::SortMeshList(tZQBinSort::SORT_CLEAR | tZQBinSort::SORT_END_SCENE | tZQBinSort::SORT_KEEP_LIGHTS);
    }

    zqcamera m_Camera;
    tZQBinSort m_Bins;
    std::vector<std::unique_ptr<tWIILight>> m_Lights;
    tMSScreen m_Screen;
};

// Two instances 1000 units either side of the model's origin: the camera sees only the right one. The model's own
// box and sphere lie around its origin, out of view; the group's hold both instances.
TEST_F(WIIModelTest, InstancedModelsAreCulledByTheirGroupsVolume)
{
    Look(zqvector(1000, -600, 0), zqvector(1000, 0, 0));
    const std::string body = "lod id=1 distance=100000 meshes=1\nmesh id=1 material=m data=1\nbox id=1 size=20,20,20\n";
    for (int flags : {0, 1})
    {
        SCOPED_TRACE(flags ? "box" : "sphere");
        const std::string bounds = "bounds min=-10,-10,-10 max=10,10,10 groupmin=-1010,-10,-10 groupmax=1010,10,10 "
                                   "flags=" +
                                   std::to_string(flags) + "\n";
        // The same model without instances is its own box at the origin.
        ASSERT_TRUE(LoadModels("model Pair version=7\ninstances count=2 streams=POSITION\n"
                               "instancedata POSITION -1000 0 0 1000 0 0\n" +
                               bounds + body + "model One version=7\n" + bounds + body));
        auto* pPair = static_cast<tWIIModel*>(Model("Pair"));
        auto* pOne = static_cast<tWIIModel*>(Model("One"));
        ASSERT_NE(pPair, nullptr);
        ASSERT_NE(pOne, nullptr);
        ASSERT_TRUE(pPair->GetModelFlags() & tZQModel::MODELFLAG_MULTIPLEINSTANCE);
        EXPECT_NE(pPair->IsVisible(ZQCULL_ONSCREEN, &m_Camera), ZQCULL_CULLED);
        EXPECT_EQ(pOne->IsVisible(ZQCULL_ONSCREEN, &m_Camera), ZQCULL_CULLED);
        // Turned away from both instances, the group is culled too.
        Look(zqvector(1000, -600, 0), zqvector(1000, -1200, 0));
        EXPECT_EQ(pPair->IsVisible(ZQCULL_ONSCREEN, &m_Camera), ZQCULL_CULLED);
        Look(zqvector(1000, -600, 0), zqvector(1000, 0, 0));
    }
}

// The lights a frame's processing gathers are the ones drawing, the material's shadow stages and the avatar read.
TEST_F(WIIModelTest, TheNearestLightsAreGatheredForTheModel)
{
    tWIIModel* p = Load("model Cube version=7\nlod id=1 distance=100000 meshes=1\nmesh id=1 material=m data=1\n"
                        "box id=1 size=20,20,20\n",
                        "Cube");
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->FlagIsSet(tWIIModel::FLAG_LIT));
    EXPECT_EQ(p->GetNumLights(), 0);
    tWIILight* pKey = AddLight("key", zqvector(0, 1, -1));
    tWIILight* pFill = AddLight("fill", zqvector(1, 0, 0));
    const tZQCullResult cull = p->IsVisible(ZQCULL_ONSCREEN, &m_Camera);
    ASSERT_NE(cull, ZQCULL_CULLED);
    p->Process(&m_Camera, cull);
    ASSERT_EQ(p->GetNumLights(), 2);
    EXPECT_EQ((std::set<const tWIILight*>{p->GetLight(0), p->GetLight(1)}), (std::set<const tWIILight*>{pKey, pFill}));
    EXPECT_EQ(p->GetLight(2), nullptr);
    // The next frame has one light: the list follows.
    Clear();
    tZQLight::ClearLights();
    pFill->Plot();
    p->Process(&m_Camera, p->IsVisible(ZQCULL_ONSCREEN, &m_Camera));
    ASSERT_EQ(p->GetNumLights(), 1);
    EXPECT_EQ(p->GetLight(0), pFill);
    // The light bin's key of the model: the first light's ID, an obsolete question that is reported.
    EXPECT_EQ(p->GetNearestLightID(), pFill->GetID());
    EXPECT_EQ(m_Reports.Count("Obsolete - this probably doesn't return what you want it to"), 1);
    Clear();
    tZQLight::ClearLights();
    p->Process(&m_Camera, p->IsVisible(ZQCULL_ONSCREEN, &m_Camera));
    EXPECT_EQ(p->GetNumLights(), 0);
    EXPECT_EQ(p->GetNearestLightID(), static_cast<long>(0xFFFFFFFFu));
}

// Process queues the meshes of a model that is seen; a model whose cull result says it is not queues nothing.
TEST_F(WIIModelTest, ACulledModelQueuesNothing)
{
    tWIIModel* p = Load("model Cube version=7\nlod id=1 distance=100000 meshes=1\nmesh id=1 material=m data=1\n"
                        "box id=1 size=20,20,20\n",
                        "Cube");
    ASSERT_NE(p, nullptr);
    p->Process(&m_Camera, ZQCULL_ONSCREEN);
    EXPECT_EQ(Queued(), 1);
    Clear();
    EXPECT_EQ(p->Process(&m_Camera, ZQCULL_CULLED), 1);
    EXPECT_EQ(Queued(), 0);
    EXPECT_EQ(m_Reports.Count("Calling process on a culled model - has IsVisible been queried?"), 1);
    // Off screen, the scene graph's order of questions gives the same.
    Look(zqvector(0, -600, 0), zqvector(0, -1200, 0));
    const tZQCullResult cull = p->IsVisible(ZQCULL_ONSCREEN, &m_Camera);
    EXPECT_EQ(cull, ZQCULL_CULLED);
    p->Process(&m_Camera, cull);
    EXPECT_EQ(Queued(), 0);
    // A model that is never drawn is not to be processed at all.
    p->SetModelFlags(p->GetModelFlags() | tZQModel::MODELFLAG_NOTRENDERABLE);
    p->Process(&m_Camera, ZQCULL_ONSCREEN);
    EXPECT_EQ(Queued(), 0);
    EXPECT_EQ(m_Reports.Count("Don't process a model that isn't renderable (cube)"), 1);
}

// The scene graph's shadow pass processes casters only; the normal pass processes every model.
TEST_F(WIIModelTest, TheShadowPassProcessesOnlyCasters)
{
    tZQModel::SetShadowQuality(tZQModel::SHADOW_QUALITY_HIGHEST);
    ASSERT_TRUE(LoadModels("model Plain version=7\nlod id=1 distance=100000 meshes=1\nmesh id=1 material=m data=1\n"
                           "box id=1 size=20,20,20\n"
                           "model Caster version=7 shadow=Caster\nlod id=1 distance=100000 meshes=1\n"
                           "mesh id=1 material=m data=1\nbox id=1 size=20,20,20\n"));
    auto* pPlain = static_cast<tWIIModel*>(Model("Plain"));
    auto* pCaster = static_cast<tWIIModel*>(Model("Caster"));
    ASSERT_NE(pPlain, nullptr);
    ASSERT_NE(pCaster, nullptr);
    ASSERT_TRUE(pCaster->GetModelFlags() & tZQModel::MODELFLAG_CASTS_SHADOW);
    const struct
    {
        tWIIModel* pModel;
        bool bShadowPass;
        long Queued;
    } cases[] = {{pPlain, false, 1}, {pPlain, true, 0}, {pCaster, false, 1}, {pCaster, true, 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.pModel->GetName()) + (c.bShadowPass ? " in the shadow pass" : ""));
        tZQWorldNode_List node("node");
        node.SetZQWorldProcessAPI(c.pModel, true);
        node.ProcessWorld(&m_Camera, c.bShadowPass);
        EXPECT_EQ(Queued(), c.Queued);
        Clear();
        node.SetZQWorldProcessAPI(nullptr, true);
    }
    EXPECT_EQ(m_Reports.Count("Calling process on a culled model"), 0);
}

// A receiver loads each of its nearest lights' shadow projection (the light's shadow matrix times the model's world
// matrix) into that light's texture-matrix register, when the light's buffer holds casters this frame or the
// quality draws every light's buffer; the model's flags can refuse shadows.
TEST_F(WIIModelTest, ReceiversProjectTheirLightsShadowBuffers)
{
    tWIIModel* p = Load("model Cube version=7\nlod id=1 distance=100000 meshes=1\nmesh id=1 material=m data=1\n"
                        "box id=1 size=20,20,20\n",
                        "Cube");
    ASSERT_NE(p, nullptr);
    p->GetMatrixStack()[0].m44[0][3] = 5.0f;
    p->GetMatrixStack()[0].m44[1][3] = 6.0f;
    p->GetMatrixStack()[0].m44[2][3] = 7.0f;
    auto* pMesh = static_cast<tWIIModel::tMesh*>(p->GetLOD(0)->GetMesh(0));
    tWIIBitmap buffer("buffer");
    const uint32_t flags = p->GetModelFlags();
    const struct
    {
        const char* pWhat;
        uint32_t Flags;
        long Quality;
        bool bOccluded, bTarget;
        uint32_t Register;
        bool bReceives;
        const char* pReport;
    } rows[] = {
        {"a light casting this frame", 0, tZQModel::SHADOW_QUALITY_LOW, true, true, GX_TEXMTX8, true, nullptr},
        {"a light with nothing to cast", 0, tZQModel::SHADOW_QUALITY_LOW, false, true, GX_TEXMTX8, false, nullptr},
        {"every buffer at the highest quality", 0, tZQModel::SHADOW_QUALITY_HIGHEST, false, true, GX_TEXMTX9, true,
         nullptr},
        {"a light without a buffer", 0, tZQModel::SHADOW_QUALITY_LOW, true, false, GX_TEXMTX8, false, nullptr},
        {"a model never shadowed", tZQModel::MODELFLAG_NOTSHADOWED, tZQModel::SHADOW_QUALITY_LOW, true, true,
         GX_TEXMTX8, false, nullptr},
        {"a model flagged 0x1000", tZQModel::MODELFLAG_RECEIVES_SHADOW, tZQModel::SHADOW_QUALITY_LOW, true, true,
         GX_TEXMTX8, false, nullptr},
        {"a register outside the shadow matrices", 0, tZQModel::SHADOW_QUALITY_LOW, true, true, GX_TEXMTX0, false,
         "Light texture matrix register not setup"},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.pWhat);
        m_Reports.Clear();
        Clear();
        tZQLight::ClearLights();
        m_Lights.clear();
        tWIILight* pSun = AddLight("sun", zqvector(0, 0, -1));
        pSun->SetRenderTarget(r.bTarget ? &buffer : nullptr);
        pSun->SetTextureMatrixReg(r.Register);
        if (r.bOccluded)
            pSun->IncOccluderCount();
        tZQModel::SetShadowQuality(r.Quality);
        p->SetModelFlags(flags | r.Flags);
        p->Process(&m_Camera, p->IsVisible(ZQCULL_ONSCREEN, &m_Camera));
        ASSERT_EQ(p->GetLight(0), pSun);
        // A register the light does not name keeps what it held.
        const float mark[3][4] = {{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}};
        GXLoadTexMtxImm(mark, r.Register, GX_MTX3x4);
        EXPECT_EQ(pMesh->CalculateLighting(p, &p->GetMatrixStack()[0]), r.bReceives);
        const float(&loaded)[3][4] = GXHost_GetState().texMtx[(r.Register - GX_TEXMTX0) / 3];
        // The light's shadow matrix is the identity until its buffer is first drawn: the model's world matrix.
        const float expected[3][4] = {{1, 0, 0, 5}, {0, 1, 0, 6}, {0, 0, 1, 7}};
        for (int row = 0; row < 3; ++row)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(loaded[row][c], r.bReceives ? expected[row][c] : mark[row][c]) << row << "," << c;
        EXPECT_EQ(m_Reports.Count("Light texture matrix register not setup"), r.pReport != nullptr ? 1 : 0);
    }
}

// The drawing-mode switches set the bits the texture-environment state reads when it applies the model's passes;
// they are the model's own slots, so a caller holding the shared model reaches them.
TEST_F(WIIModelTest, DrawingModeSwitches)
{
    tWIIModel* p = Load("model Card version=7\nlod id=1 distance=100000 meshes=1\nmesh id=1 material=m data=1\n"
                        "grid id=1 size=20,20\n",
                        "Card");
    ASSERT_NE(p, nullptr);
    tZQModel* pModel = p;
    ASSERT_TRUE(p->FlagIsSet(tWIIModel::FLAG_LIT)) << "the grid has normals";
    pModel->EnableLighting(false);
    EXPECT_FALSE(p->FlagIsSet(tWIIModel::FLAG_LIT));
    pModel->EnableLighting(true);
    EXPECT_TRUE(p->FlagIsSet(tWIIModel::FLAG_LIT));
    EXPECT_FALSE(p->FlagIsSet(tWIIModel::FLAG_NO_DEPTH_TEST | tWIIModel::FLAG_NO_DEPTH_WRITE));
    pModel->PlotAlways();
    EXPECT_EQ(p->GetFlags() & (tWIIModel::FLAG_NO_DEPTH_TEST | tWIIModel::FLAG_NO_DEPTH_WRITE),
              tWIIModel::FLAG_NO_DEPTH_TEST);
    pModel->NoZWrite();
    EXPECT_EQ(p->GetFlags() & (tWIIModel::FLAG_NO_DEPTH_TEST | tWIIModel::FLAG_NO_DEPTH_WRITE),
              tWIIModel::FLAG_NO_DEPTH_TEST | tWIIModel::FLAG_NO_DEPTH_WRITE);
    EXPECT_TRUE(p->FlagIsSet(tWIIModel::FLAG_LIT)) << "the other bits stay";
}

} // namespace WIIModelTests
