// Shadow instances of the console's models: made at the end of the caster's load below the highest quality, the box
// stretched from the caster along each light, a caster off screen whose shadow is seen, and the queueing of the
// instance's meshes once per casting light into the light bin.
#include "ModelTestSupport.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQLight/WIILight.h"
#include "ZQModel/WIIModelData.h"
#include "ZQScreen/ZQScreen.h"

#include <memory>
#include <set>
#include <tuple>

namespace WIIShadowTests
{
class ShadowTest : public ModelTest
{
  protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        m_Screen = __ZQScreen;
        tZQModel::SetShadowQuality(tZQModel::SHADOW_QUALITY_LOW);
        tZQBinSort::SetSortBin(&m_Bins);
        tZQBinSort::InitSort(5, 256, 64);
        tZQLight::ClearLights();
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

    void Look(const zqvector& From, const zqvector& At, const zqvector& Up)
    {
        // The frustum follows the screen's shape.
        __ZQScreen.Width = 640;
        __ZQScreen.Height = 480;
        ZQCamera_Initialise(&m_Camera);
        m_Camera.Location = From;
        m_Camera.Target = At;
        m_Camera.Up = Up;
        ZQCamera_UpdateMatrices(&m_Camera);
        ZQCamera_SetCurrent(nullptr, &m_Camera);
    }
    // A directional light casting shadows along Direction, added to the frame's scene lights.
    tWIILight* AddLight(const zqvector& Direction)
    {
        m_Lights.push_back(std::make_unique<tWIILight>("sun"));
        tWIILight* p = m_Lights.back().get();
        p->SetType(tZQLight::DIRECTION);
        p->SetShadowType(tZQLight::DIRECTION);
        p->SetDirection(Direction.Normalised());
        p->SetDiffuse(1, 1, 1);
        p->SetConstantAttenuation(1);
        p->SetCastShadows(true);
        p->Plot();
        return p;
    }
    // A self-shadowing cube whose bounds sphere has radius 10 about its origin, placed at Where.
    tWIIModel* Caster(const zqvector& Where)
    {
        EXPECT_TRUE(LoadModels("model Caster version=7 shadow=caster\nlod id=1 distance=100000 meshes=1\n"
                               "mesh id=1 material=m data=1\nbox id=1 size=10,10,10\n"));
        auto* p = static_cast<tWIIModel*>(Model("Caster"));
        if (p == nullptr)
            return nullptr;
        p->GetBound()->m_Centre = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
        p->GetBound()->m_Radius = 10.0f;
        p->GetMatrixStack()[0].m44[0][3] = Where.X;
        p->GetMatrixStack()[0].m44[1][3] = Where.Y;
        p->GetMatrixStack()[0].m44[2][3] = Where.Z;
        return p;
    }
    // Every queued entry of a bin: (drawer, mesh, high key).
    std::set<std::tuple<const void*, const void*, int>> Queued(long Bin) const
    {
        std::set<std::tuple<const void*, const void*, int>> out;
        const tZQBinSort::tMeshBin* pBin = m_Bins.GetBin(Bin);
        for (long k = 0; pBin != nullptr && pBin->m_Used && k < m_Bins.GetBinSize(); ++k)
            for (const tZQBinSort::tSortEntry* e = pBin->m_pChain[k]; e != nullptr; e = e->m_pNext)
                out.emplace(static_cast<const void*>(e->API), e->m_Param, e->m_HighOrderSort);
        return out;
    }

    zqcamera m_Camera;
    tZQBinSort m_Bins;
    std::vector<std::unique_ptr<tWIILight>> m_Lights;
    tMSScreen m_Screen;
};

void ExpectNear(const zqvector& a, const zqvector& b)
{
    EXPECT_NEAR(a.X, b.X, 1e-3f);
    EXPECT_NEAR(a.Y, b.Y, 1e-3f);
    EXPECT_NEAR(a.Z, b.Z, 1e-3f);
}

TEST_F(ShadowTest, TheCastersLoadMakesAnUnlitInstanceInTheLightBin)
{
    tWIIModel* p = Caster(zqvector(0, 0, 50));
    ASSERT_NE(p, nullptr);
    auto* pShadow = static_cast<tWIIModel*>(p->GetShadowModel());
    ASSERT_NE(pShadow, nullptr);
    EXPECT_TRUE(pShadow->IsShadow());
    EXPECT_FALSE(p->IsShadow());
    EXPECT_EQ(pShadow->GetCastor(), p);
    EXPECT_TRUE(p->GetModelFlags() & tZQModel::MODELFLAG_CASTS_SHADOW);
    EXPECT_TRUE(pShadow->GetModelFlags() & tZQModel::MODELFLAG_NOTRENDERABLE);
    EXPECT_FALSE(pShadow->FlagIsSet(tWIIModel::FLAG_LIT));
    EXPECT_EQ(pShadow->GetShadowModel(), nullptr) << "an instance casts no shadow of its own";
    EXPECT_EQ(pShadow->GetStack(), p->GetStack());
    // The instance's meshes are its own, in the light bin; the caster's stay where they were.
    const tZQModel::tMesh* pMine = p->GetLOD(0)->GetMesh(0);
    const tZQModel::tMesh* pTheirs = pShadow->GetLOD(0)->GetMesh(0);
    ASSERT_NE(pTheirs, nullptr);
    EXPECT_NE(pMine, pTheirs);
    EXPECT_EQ(pTheirs->GetSortBin(), 0);
    EXPECT_NE(pMine->GetSortBin(), 0);
}

// An asset name holds 31 characters: the instance's name ("NAME_shadow_") keeps only the start of a long name. Two
// casters whose names start alike still get one instance each, and both go cleanly.
TEST_F(ShadowTest, CastersWhoseLongNamesStartAlikeGetAnInstanceEach)
{
    const std::string body = "lod id=1 distance=100000 meshes=1\nmesh id=1 material=m data=1\nbox id=1 size=10,10,10\n";
    ASSERT_TRUE(LoadModels("model ThisCasterHasAVeryLongNameA version=7 shadow=ThisCasterHasAVeryLongNameA\n" + body +
                           "model ThisCasterHasAVeryLongNameB version=7 shadow=ThisCasterHasAVeryLongNameB\n" + body +
                           "model Short version=7 shadow=Short\n" + body));
    const char* const names[] = {"ThisCasterHasAVeryLongNameA", "ThisCasterHasAVeryLongNameB", "Short"};
    std::set<const tZQModel*> instances;
    std::set<std::string> instanceNames;
    for (const char* pName : names)
    {
        SCOPED_TRACE(pName);
        auto* p = static_cast<tWIIModel*>(Model(pName));
        ASSERT_NE(p, nullptr);
        auto* pShadow = static_cast<tWIIModel*>(p->GetShadowModel());
        ASSERT_NE(pShadow, nullptr);
        EXPECT_EQ(pShadow->GetCastor(), p);
        EXPECT_EQ(pShadow->GetReferenceCount(), 1);
        instances.insert(pShadow);
        instanceNames.insert(pShadow->GetName());
    }
    EXPECT_EQ(instances.size(), 3u);
    EXPECT_EQ(instanceNames.size(), 3u);
    EXPECT_EQ(instanceNames.count("short_shadow_"), 1u) << "a name that fits is kept whole";
    m_Block.Release();
    tZQAsset::FlushFinaliseList();
    EXPECT_EQ(m_Reports.Count("negative reference count"), 0);
    EXPECT_EQ(Model("ThisCasterHasAVeryLongNameA"), nullptr);
}

TEST_F(ShadowTest, TheHighestQualityMakesNoInstance)
{
    tZQModel::SetShadowQuality(tZQModel::SHADOW_QUALITY_HIGHEST);
    tWIIModel* p = Caster(zqvector(0, 0, 50));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetShadowModel(), nullptr);
}

// The shadow model is another model: the instance is a reference of it drawn in the caster's pose, so the shadow
// model's own pose is left alone.
TEST_F(ShadowTest, AnInstanceOfAnotherModelSharesTheCastersStacks)
{
    ASSERT_TRUE(LoadModels("model Blob version=7\nlod id=1 distance=1000 meshes=1\nmesh id=1 material=m data=1\n"
                           "box id=1 size=4,4,4\n"
                           "model Walker version=7 shadow=Blob\nlod id=1 distance=1000 meshes=1\n"
                           "mesh id=1 material=m data=1\nbox id=1 size=10,10,10\n"));
    tZQModel* pBlob = Model("Blob");
    tZQModel* pWalker = Model("Walker");
    ASSERT_NE(pWalker, nullptr);
    tZQModel* pShadow = pWalker->GetShadowModel();
    ASSERT_NE(pShadow, nullptr);
    EXPECT_EQ(pShadow->GetFromModel(), pBlob);
    EXPECT_EQ(pShadow->GetStack(), pWalker->GetStack());
    EXPECT_NE(pBlob->GetStack(), pWalker->GetStack());
}

// With the camera high above the ground looking down, the nearest plane behind the caster is the ground (z = 0).
TEST_F(ShadowTest, TheShadowBoxReachesTheGround)
{
    Look(zqvector(0, 0, 3000), zqvector(0, 0, 0), zqvector(0, 1, 0));
    tWIIModel* p = Caster(zqvector(0, 0, 50));
    ASSERT_NE(p, nullptr);
    const struct
    {
        zqvector Direction;
        float Length;
        zqvector Corner[4]; // 0 to 3; 4 to 7 are these moved by (length + radius) along the light
    } cases[] = {
        // Straight down: the auxiliary axis is x.
        {zqvector(0, 0, -1),
         60.0f,
         {zqvector(10, 10, 60), zqvector(10, -10, 60), zqvector(-10, 10, 60), zqvector(-10, -10, 60)}},
        // Slanted: the auxiliary axis is z; 60 high at a fall of 0.6 per unit is 100 along the light.
        {zqvector(0.8f, 0, -0.6f),
         100.0f,
         {zqvector(-2, 10, 64), zqvector(-2, -10, 64), zqvector(-14, 10, 48), zqvector(-14, -10, 48)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.Length);
        float length = 3.4028235e38f;
        const tZQCullBoxNAA* pBox = p->CreateShadowCullBox(p->GetMatrixStack(), &c.Direction, &length);
        ASSERT_NE(pBox, nullptr);
        EXPECT_NEAR(length, c.Length, 1e-3f);
        for (int k = 0; k < 4; ++k)
        {
            ExpectNear(pBox->m_Vertex[k], c.Corner[k]);
            const float e = c.Length + 10.0f;
            ExpectNear(pBox->m_Vertex[4 + k],
                       zqvector(c.Corner[k].X + e * c.Direction.X, c.Corner[k].Y + e * c.Direction.Y,
                                c.Corner[k].Z + e * c.Direction.Z));
        }
    }
}

// A caster behind the camera is off screen, but the sun throws its shadow forward onto the ground in view: the
// model is processed and its instance queued into the light bin under the light's ID.
TEST_F(ShadowTest, AShadowInViewRaisesACasterBehindTheCamera)
{
    Look(zqvector(0, -600, 150), zqvector(0, -300, 0), zqvector(0, 0, 1));
    tWIILight* pSun = AddLight(zqvector(0, 1, -0.5f));
    tWIIModel* p = Caster(zqvector(0, -800, 200));
    ASSERT_NE(p, nullptr);
    auto* pShadow = static_cast<tWIIModel*>(p->GetShadowModel());
    ASSERT_NE(pShadow, nullptr);

    const tZQCullResult cull = p->IsVisible(ZQCULL_ONSCREEN, &m_Camera);
    EXPECT_EQ(p->GetCullResult(), ZQCULL_CULLED) << "the caster itself is behind the camera";
    EXPECT_NE(p->GetShadowCullResult(), ZQCULL_CULLED);
    EXPECT_EQ(cull, p->GetShadowCullResult());
    EXPECT_EQ(pShadow->GetNumShadowLights(), 1);
    EXPECT_EQ(pShadow->GetShadowLight(0), pSun);
    EXPECT_EQ(pSun->GetOccluderCount(), 1);

    p->Process(&m_Camera, cull);
    const auto* pMesh = pShadow->GetLOD(0)->GetMesh(0);
    const std::set<std::tuple<const void*, const void*, int>> expected = {
        {static_cast<const tZQSortBinAPI*>(pShadow), pMesh, pSun->GetID()}};
    EXPECT_EQ(Queued(0), expected);
    EXPECT_EQ(m_Reports.Count("Calling process on a culled model"), 0);

    // Facing sideways, the caster and its shadow are both out of view.
    Look(zqvector(0, -600, 150), zqvector(600, -600, 150), zqvector(0, 0, 1));
    EXPECT_EQ(p->IsVisible(ZQCULL_ONSCREEN, &m_Camera), ZQCULL_CULLED);
    EXPECT_EQ(pShadow->GetNumShadowLights(), 0);
}

TEST_F(ShadowTest, OnlyTheTwoNearestLightsCarryTheShadow)
{
    Look(zqvector(0, 0, 3000), zqvector(0, 0, 0), zqvector(0, 1, 0));
    AddLight(zqvector(0, 0, -1));
    AddLight(zqvector(0.3f, 0, -1));
    AddLight(zqvector(-0.3f, 0, -1));
    tWIIModel* p = Caster(zqvector(0, 0, 50));
    ASSERT_NE(p, nullptr);
    auto* pShadow = static_cast<tWIIModel*>(p->GetShadowModel());
    ASSERT_NE(pShadow, nullptr);
    const tZQCullResult cull = p->IsVisible(ZQCULL_ONSCREEN, &m_Camera);
    ASSERT_NE(cull, ZQCULL_CULLED);
    EXPECT_EQ(pShadow->GetNumShadowLights(), 2);
    p->Process(&m_Camera, cull);
    EXPECT_EQ(Queued(0).size(), 2u);
    long occluded = 0;
    for (const auto& l : m_Lights)
        occluded += l->GetOccluderCount();
    EXPECT_EQ(occluded, 2);
}

} // namespace WIIShadowTests
