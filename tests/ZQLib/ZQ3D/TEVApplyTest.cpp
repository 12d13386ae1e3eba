// What Apply sends, watched through the GX call recorder and read back from the GX state: nothing for the same
// unchanged object, everything after SetDirty, only the cached items that differ between objects, the depth-bias
// pass, the depth overrides of models and materials, the default texture, and the specular and reflection matrices.
#include "Platform/GX/GXState.h"
#include "ZQ3D/TEV.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQLight/WIILightManager.h"
#include "ZQLight/ZQLight.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQModel/ZQModel.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/GXCallLog.h"
#include "tests/support/NamedMemoryFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Start-up's texture step run over the data root's default texture file, before any test applies a set-up: the
// default texture is looked up once per run, so it has to be there before the first empty slot is bound.
class tDefaultTextures : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        std::ifstream in(std::string(ZQ_DATA_DIR) + "/Corvane/Def_txtr.ast", std::ios::binary);
        m_Bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(m_Bytes.empty()) << "data/Corvane/Def_txtr.ast";
        tNamedMemoryFiles::Register("Corvane/Def_txtr.ast", m_Bytes.data(), static_cast<long>(m_Bytes.size()));
        tWIIBitmap::Initialise();
        tTEV::Initialise();
        // The group of the tests' own bitmaps.
        tZQAssetPool::CreateGroup("//TEVApply", false);
    }
    void TearDown() override { tNamedMemoryFiles::Forget("Corvane/Def_txtr.ast"); }

  private:
    std::vector<char> m_Bytes;
};
::testing::Environment* const g_pDefaultTextures = ::testing::AddGlobalTestEnvironment(new tDefaultTextures);

class TEVApplyTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        __ZQScreen = {640, 480};
        zqcamera camera;
        ZQCamera_Initialise(&camera);
        ZQCamera_SetCurrent(nullptr, &camera);
        tTEV::SetDirty();
    }

    // A textured, konstant-coloured, blended set-up of two stages.
    static void Fill(tTEV& tev)
    {
        tev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
        tev.AddTexture(nullptr);
        tTEV::tStage* s0 = tev.AddStage();
        s0->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        s0->SetTevOp(GX_MODULATE);
        tTEV::tStage* s1 = tev.AddStage();
        GXTevKColorSel sel;
        tev.AddKonstant24({10, 20, 30, 0}, &sel);
        s1->SetTevKColorSel(sel);
        s1->SetTevColorIn(GX_CC_ZERO, GX_CC_CPREV, GX_CC_KONST, GX_CC_ZERO);
        tev.SetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
    }
};

// Calls that every full Apply makes whatever the mirror holds.
const char* const kAlwaysSent[] = {"GXSetTevDirect", "GXSetTexCoordGen2", "GXSetTevColorIn", "GXSetTevOrder"};
// Calls that a full Apply makes only when the hardware may differ.
const char* const kCachedItems[] = {
    "GXSetZMode",       "GXSetTevKColor",    "GXSetNumTexGens",      "GXSetNumIndStages", "GXSetNumTevStages",
    "GXSetZTexture",    "GXSetAlphaCompare", "GXSetZCompLoc",        "GXSetBlendMode",    "GXSetColorUpdate",
    "GXSetAlphaUpdate", "GXSetDstAlpha",     "GXSetTevSwapModeTable"};

TEST_F(TEVApplyTest, TheSameObjectTwiceSendsNothingAndSetDirtyEverything)
{
    tTEV tev;
    Fill(tev);
    tGXCallLog log;
    tev.Apply();
    for (const char* name : kCachedItems)
        EXPECT_GE(log.Count(name), 1u) << name << " is sent after SetDirty";
    EXPECT_EQ(log.Count("GXSetTevDirect"), 16u) << "indirect texturing off on every hardware stage";
    EXPECT_EQ(log.Count("GXSetTevColorIn"), 2u);
    const GXHostState& st = GXHost_GetState();
    EXPECT_EQ(st.numTevStages, 2);
    EXPECT_EQ(st.numTexGens, 1);
    EXPECT_EQ(st.kColor[0].g, 20);
    EXPECT_EQ(st.tev[1].kcsel, GX_TEV_KCSEL_K0);
    EXPECT_EQ(st.tev[0].colorIn.b, GX_CC_RASC);
    EXPECT_EQ(st.blendMode, GX_BM_BLEND);
    EXPECT_EQ(st.blendSrc, GX_BL_SRCALPHA);
    EXPECT_EQ(st.zCompBeforeTex, 1);
    EXPECT_EQ(st.zTexOp, GX_ZT_DISABLE);

    log.Clear();
    tev.Apply();
    EXPECT_TRUE(log.Calls().empty()) << log.Text();

    log.Clear();
    tTEV::SetDirty();
    tev.Apply();
    const std::vector<tGXCallLog::tCall> first = log.Calls();
    log.Clear();
    tTEV::SetDirty();
    tev.Apply();
    EXPECT_EQ(log.Calls().size(), first.size()) << "SetDirty: the whole state again";
    for (const char* name : kCachedItems)
        EXPECT_GE(log.Count(name), 1u) << name;

    // A different bias is a different set-up.
    log.Clear();
    tev.Apply(0x100);
    EXPECT_FALSE(log.Calls().empty());
}

TEST_F(TEVApplyTest, AnotherObjectSendsOnlyTheCachedItemsThatDiffer)
{
    tTEV a, b;
    Fill(a);
    Fill(b);
    a.Apply();
    tGXCallLog log;
    b.Apply();
    // Another object: its stages, generators and textures go again, the cached items do not.
    for (const char* name : kAlwaysSent)
        EXPECT_GE(log.Count(name), 1u) << name;
    for (const char* name : kCachedItems)
        EXPECT_EQ(log.Count(name), 0u) << name << " holds already:\n" << log.Text();

    struct Case
    {
        const char* name;
        void (*change)(tTEV&);
        std::vector<std::string> sent;
    } cases[] = {
        {"depth function", [](tTEV& t) { t.SetZMode(GX_TRUE, GX_LESS, GX_TRUE); }, {"GXSetZMode"}},
        {"blend factor",
         [](tTEV& t) { t.SetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_INVSRCALPHA, GX_LO_NOOP); },
         {"GXSetBlendMode"}},
        {"logic op unused by blending",
         [](tTEV& t) { t.SetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_XOR); },
         {}},
        {"colour writes", [](tTEV& t) { t.SetColourUpdate(GX_FALSE); }, {"GXSetColorUpdate"}},
        {"destination alpha", [](tTEV& t) { t.SetDstAlpha(GX_TRUE, 0x80); }, {"GXSetDstAlpha"}},
        {"alpha compare",
         [](tTEV& t) { t.SetAlphaCompare(GX_GREATER, 1, GX_AOP_AND, GX_ALWAYS, 0); },
         {"GXSetAlphaCompare", "GXSetZCompLoc"}},
        {"konstant colour",
         [](tTEV& t) {
             t.SetKonstant32({1, 20, 30, 0}, GX_TEV_KCSEL_K0_R);
         },
         {"GXSetTevKColor"}},
        {"swap tables",
         [](tTEV& t) { t.AddSwapTable(GX_CH_BLUE, GX_CH_GREEN, GX_CH_RED, GX_CH_ALPHA); },
         {"GXSetTevSwapModeTable", "GXSetTevSwapModeTable"}},
        {"a third stage", [](tTEV& t) { t.AddStage(); }, {"GXSetNumTevStages"}},
    };
    for (const Case& k : cases)
    {
        tTEV::SetDirty();
        a.Apply();
        tTEV changed = b;
        k.change(changed);
        log.Clear();
        changed.Apply();
        for (const char* name : kCachedItems)
        {
            size_t expected = 0;
            for (const std::string& s : k.sent)
                expected += s == name ? 1 : 0;
            EXPECT_EQ(log.Count(name), expected) << k.name << ": " << name;
        }
    }
}

TEST_F(TEVApplyTest, DepthBiasTakesOneMoreGeneratorMapAndStage)
{
    tTEV tev;
    tev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    tev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    tev.AddTexture(nullptr);
    tev.AddStage()->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    tev.Apply(0x100);
    const GXHostState& st = GXHost_GetState();
    EXPECT_EQ(st.numTexGens, 3);
    EXPECT_EQ(st.numTevStages, 2);
    EXPECT_EQ(st.texGen[2].type, GX_TG_MTX2x4);
    EXPECT_EQ(st.texGen[2].src, GX_TG_POS);
    EXPECT_EQ(st.texGen[2].mtx, static_cast<uint32_t>(GX_IDENTITY));
    EXPECT_EQ(st.tev[1].texCoord, 2);
    EXPECT_EQ(st.tev[1].texMap, 1);
    EXPECT_EQ(st.tev[1].channel, GX_COLOR_NULL);
    EXPECT_EQ(st.tev[1].colorIn.d, GX_CC_CPREV);
    EXPECT_EQ(st.texMapLoaded[1], 1);
    EXPECT_EQ(st.texMap[1].format, static_cast<uint32_t>(GX_TF_Z8));
    EXPECT_EQ(st.zTexOp, GX_ZT_ADD);
    EXPECT_EQ(st.zTexBias, 0x100u);
    EXPECT_EQ(st.zCompBeforeTex, 0);

    // With the depth test off the bias is ignored.
    tev.SetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    tev.Apply(0x100);
    EXPECT_EQ(st.numTexGens, 2);
    EXPECT_EQ(st.numTevStages, 1);
    EXPECT_EQ(st.zTexOp, GX_ZT_DISABLE);
    EXPECT_EQ(st.zCompBeforeTex, 1);

    // An object using all eight generators cannot take the bias pass: it draws unbiased.
    tTEV full;
    for (int i = 0; i < 8; ++i)
        full.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    full.AddStage();
    full.Apply(0x100);
    EXPECT_EQ(st.numTexGens, 8);
    EXPECT_EQ(st.numTevStages, 1);
    EXPECT_EQ(st.zTexOp, GX_ZT_DISABLE);
}

TEST_F(TEVApplyTest, ObjectsWithoutStagesPassTheRasterisedColour)
{
    tTEV staged;
    staged.AddStage();
    staged.AddStage();
    staged.AddStage();
    staged.Apply();
    tTEV none;
    none.Apply();
    const GXHostState& st = GXHost_GetState();
    EXPECT_EQ(st.numTevStages, 1);
    EXPECT_EQ(st.tev[0].colorIn.d, GX_CC_RASC);
    EXPECT_EQ(st.tev[0].texMap, GX_TEXMAP_NULL);
    EXPECT_EQ(st.tev[0].channel, GX_COLOR0A0);
    none.Apply(0x40);
    EXPECT_EQ(st.numTevStages, 2) << "the bias pass follows the passing stage";
    EXPECT_EQ(st.tev[0].colorIn.d, GX_CC_RASC);
    EXPECT_EQ(st.tev[1].channel, GX_COLOR_NULL);
}

TEST_F(TEVApplyTest, ModelsAndMaterialsTurnTheDepthTestOff)
{
    tTEV tev;
    tev.AddStage();
    tWIIModel plain, noTest, noWrite;
    noTest.SetFlags(tWIIModel::FLAG_NO_DEPTH_TEST);
    noWrite.SetFlags(tWIIModel::FLAG_NO_DEPTH_WRITE);
    tWIIMaterial overlay("overlay");
    overlay.SetFlags(tZQMaterial::FLAG_NO_DEPTH_TEST);
    const GXHostState& st = GXHost_GetState();
    struct Case
    {
        const char* name;
        const tWIIModel* model;
        const tWIIMaterial* material;
        uint8_t enable, write;
    } cases[] = {
        {"plain", &plain, nullptr, 1, 1},
        {"model without depth test", &noTest, nullptr, 0, 1},
        {"plain again", &plain, nullptr, 1, 1},
        {"model without depth writes", &noWrite, nullptr, 1, 0},
        {"overlay material", &plain, &overlay, 0, 1},
    };
    // The same object each time: the depth the model asks for must still reach the hardware.
    for (const Case& k : cases)
    {
        tev.Apply(0, k.model, k.material);
        EXPECT_EQ(st.zEnable, k.enable) << k.name;
        EXPECT_EQ(st.zUpdate, k.write) << k.name;
    }
}

TEST_F(TEVApplyTest, EmptySlotsBindTheDefaultTextureFoundOnce)
{
    // The start-up step has loaded the default texture file of the data root (see tDefaultTextures).
    tZQBitmap* pDefault = tZQBitmap::Find("//Corvane/Default");
    ASSERT_NE(pDefault, nullptr) << "Corvane/Def_txtr loaded by tTEV::Initialise";
    pDefault->DecRef();
    tWIIBitmap* pOwn = tWIIBitmap::CreateBitmap("//TEVApply/Own", 4, 4, GX_TF_IA8, false, nullptr, nullptr);
    ASSERT_NE(pOwn, nullptr);

    tTEV tev;
    tev.AddTexture(pOwn);
    tev.AddTexture(nullptr);
    tev.AddStage();
    tGXCallLog log;
    tev.Apply();
    EXPECT_EQ(log.Count("GXLoadTexObj", 0), 1u);
    EXPECT_EQ(log.Count("GXLoadTexObj", 1), 1u);
    const GXHostState& st = GXHost_GetState();
    EXPECT_EQ(st.texMap[0].format, static_cast<uint32_t>(GX_TF_IA8));
    EXPECT_EQ(st.texMap[1].format, static_cast<uint32_t>(GX_TF_RGB5A3)) << "the default texture";
    EXPECT_EQ(st.texMap[1].width, 8u);
    // The lookup keeps the reference it took; looking it up again on every apply would take one each time.
    const int32_t references = pDefault->GetReferenceCount();
    for (int i = 0; i < 3; ++i)
    {
        tTEV::SetDirty();
        tev.Apply();
    }
    EXPECT_EQ(pDefault->GetReferenceCount(), references) << "looked up once";
    EXPECT_EQ(st.texMap[1].format, static_cast<uint32_t>(GX_TF_RGB5A3));
    // Filling the slot later binds the bitmap given.
    tev.SetTexture(1, pOwn);
    EXPECT_TRUE(tev.IsModified());
    tev.Apply();
    EXPECT_EQ(st.texMap[1].format, static_cast<uint32_t>(GX_TF_IA8));
    pOwn->Release();
}

TEST_F(TEVApplyTest, ReflectionAndSpecularMatricesAreLoadedForEveryDraw)
{
    tTEV tev;
    tev.AddStage();
    tev.SetReflectionShader(GX_TEXMTX4);
    msmatrix modelView;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            modelView.m44[r][c] = r == c ? 2.0f : 0.0f; // a uniform scale by 2
    modelView.m44[0][3] = 50.0f;
    tev.Apply(0, nullptr, nullptr, &modelView);
    tGXCallLog log;
    tev.Apply(0, nullptr, nullptr, &modelView);
    EXPECT_EQ(log.Count("GXLoadTexMtxImm", GX_TEXMTX4), 1u) << "again on the skipped apply:\n" << log.Text();
    EXPECT_EQ(log.Count("GXLoadTexMtxImm", GX_PTTEXMTX0), 1u);
    EXPECT_EQ(log.Calls().size(), 2u);
    const GXHostState& st = GXHost_GetState();
    const float(*normal)[4] = st.texMtx[(GX_TEXMTX4 - GX_TEXMTX0) / 3];
    EXPECT_FLOAT_EQ(normal[0][0], 0.5f) << "the inverse transpose of the model-view";
    EXPECT_FLOAT_EQ(normal[2][2], 0.5f);
    EXPECT_FLOAT_EQ(normal[0][3], 0.0f);
    const float(*post)[4] = st.postMtx[0];
    const float expected[3][4] = {{0.5f, 0, 0, 0.5f}, {0, -0.5f, 0, 0.5f}, {0, 0, 0, 1.0f}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(post[r][c], expected[r][c]) << r << "," << c;

    // Specular: a directional light shining along the view axis (world +Y for the default camera) puts the
    // highlight's centre where the normal faces the eye.
    tZQLight light("sun");
    light.SetType(tZQLight::DIRECTION);
    light.SetDirection(zqvector(0, 1, 0));
    light.SetSpecular(1, 1, 1);
    tWIILightManager::Get().Reset();
    tWIILightManager::Get().AddLight(&light);
    tWIIModel model;
    tWIIMaterial material("material");
    material.SetSpecular(0xFFFFFFFF);
    material.SetShininess(0.5f);
    tTEV shiny;
    shiny.AddStage();
    shiny.SetSpecularShader(GX_TEXMTX1);
    shiny.Apply(0, &model, &material);
    const float(*m)[4] = st.texMtx[(GX_TEXMTX1 - GX_TEXMTX0) / 3];
    // A normal facing the eye (world -Y) maps to the texture's centre; one across it moves by the scale 4.
    const auto uv = [&](float nx, float ny, float nz, float* u, float* v)
    {
        *u = m[0][0] * nx + m[0][1] * ny + m[0][2] * nz + m[0][3];
        *v = m[1][0] * nx + m[1][1] * ny + m[1][2] * nz + m[1][3];
    };
    float u = 0, v = 0;
    uv(0, -1, 0, &u, &v);
    EXPECT_NEAR(u, 0.5f, 1e-5f);
    EXPECT_NEAR(v, 0.5f, 1e-5f);
    uv(0.1f, -1, 0, &u, &v);
    EXPECT_NEAR(u, 0.5f + 0.4f, 1e-4f) << "scale 0.5 + 7 x 0.5";

    // Without a specular colour the matrix is all zeros.
    material.SetSpecular(0x000000FF);
    shiny.Apply(0, &model, &material);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(m[r][c], 0.0f) << r << "," << c;
}
} // namespace
