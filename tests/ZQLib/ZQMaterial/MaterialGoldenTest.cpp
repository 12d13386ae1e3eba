// Golden frames of materials on the headless device: a quad drawn through the first pass of a material of each
// built-in shader kind (with a lit, tilted normal field so that reflections and highlights show), and 2D drawing
// through a textured material with a further bitmap bound, beside a material's own 2D quad. The goldens are PNGs
// of tests/fixtures/zqmaterial that have been looked at.
#include "../ZQ2D/ZQ2DTestScreen.h"
#include "MaterialTestSupport.h"

#include "ZQLight/ZQLight.h"

#include <cmath>

namespace
{
class MaterialGolden : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(zq2dtest::StartScreen());
        ZQDebug_SetHaltFn([](tAssertLevel) {});
        ZQCamera_Initialise(&m_Camera);
        ZQCamera_SetCurrent(nullptr, &m_Camera);
        tZQAssetPool::CreateGroup("//Mat", true);
        // Red across, green down, and checks of full and quarter alpha.
        m_pChecker = m_Bitmaps.Make("Checker", 16, 16,
                                    [](uint32_t x, uint32_t y)
                                    {
                                        const uint32_t a = ((x / 4 + y / 4) & 1) ? 0x40 : 0xFF;
                                        return a << 24 | (x * 17) << 16 | (y * 17) << 8 | 0x40;
                                    });
        // Stripes across: opaque blue, and white at about a third.
        m_pStripes = m_Bitmaps.Make("Stripes", 16, 16,
                                    [](uint32_t, uint32_t y)
                                    { return (y / 2) % 2 ? 0x60FFFFFFu : 0xFF2040C0u; });
        // Bars down, without alpha: orange and dark teal.
        m_BarTexels = gxtest::Tile(GX_TF_RGB565, 16, 16,
                                   [](uint32_t x, uint32_t) { return (x / 4) % 2 ? 0xFC40u : 0x0A6Au; });
        m_pBars = tWIIBitmap::CreateBitmap("//Mat/Bars", 16, 16, GX_TF_RGB565, false, m_BarTexels.data(), nullptr);
        ASSERT_TRUE(m_pChecker != nullptr && m_pStripes != nullptr && m_pBars != nullptr);
        m_pBars->SetFilterMode(FILTER_NONE);
        m_pBars->TransferIMAG();
        tZQAssetPool::SetGroup(tZQAssetPool::GetRoot());
    }
    void TearDown() override
    {
        ZQ2D_SetTexturedMaterial(nullptr);
        ForceReleaseAssets([](const tZQAsset& a) { return a.GetTypeID() == tZQMaterial::TypeID(); });
        DropAssetGroup("//Mat");
        tWIILightManager::Get().Reset();
        zq2dtest::StopScreen();
        ZQDebug_SetHaltFn(nullptr);
    }

    static tWIIMaterial* Make(const char* pName, const std::vector<tEffectSpec>& effects, uint32_t specular = 0)
    {
        return MaterialTest::Make(pName, effects, specular);
    }

    // Draws a quad through pass 0 in 2D: positions, a normal field tilting outwards from the middle, the corner
    // colours and four UV sets (set 0 upright, set 1 mirrored across, set 2 upside down, set 3 both).
    void Quad(tWIIMaterial* pMaterial, float x, float y, float size)
    {
        MSScreen_Set2D(true, true);
        tWIIModel model;
        msmatrix modelView = *ZQMatrix_GetUnity();
        pMaterial->ApplyPass(0, 0, &model, &modelView, false);
        GXSetNumChans(2);
        GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
        GXSetChanCtrl(GX_COLOR1A1, GX_FALSE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
        GXClearVtxDesc();
        const GXAttr uv[4] = {GX_VA_TEX0, GX_VA_TEX1, GX_VA_TEX2, GX_VA_TEX3};
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        for (GXAttr a : uv)
            GXSetVtxDesc(a, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        for (GXAttr a : uv)
            GXSetVtxAttrFmt(GX_VTXFMT0, a, GX_TEX_ST, GX_F32, 0);
        // A grid of 8 x 8 quads, so that the normals vary over the face.
        constexpr int kSteps = 8;
        const uint32_t corners[4] = {0xFF8080FF, 0x80FF80FF, 0x8080FFFF, 0xFFFFFFFF};
        const auto vertex = [&](int i, int j)
        {
            const float u = static_cast<float>(i) / kSteps, v = static_cast<float>(j) / kSteps;
            float nx = (u - 0.5f) * 1.4f, ny = (v - 0.5f) * 1.4f, nz = 1.0f;
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            GXPosition3f32(x + u * size, y + v * size, 0.0f);
            GXNormal3f32(nx / length, -ny / length, nz / length);
            // Bilinear corner colours, byte by byte.
            uint32_t colour = 0;
            for (int shift = 0; shift < 32; shift += 8)
            {
                const auto c = [&](int k) { return static_cast<float>((corners[k] >> shift) & 0xFF); };
                const float top = c(0) + (c(1) - c(0)) * u, bottom = c(3) + (c(2) - c(3)) * u;
                colour |= static_cast<uint32_t>(top + (bottom - top) * v) << shift;
            }
            GXColor1u32(colour);
            for (int n = 0; n < 4; ++n)
                GXTexCoord2f32((n & 1) ? 1.0f - u : u, (n & 2) ? 1.0f - v : v);
        };
        GXBegin(GX_QUADS, GX_VTXFMT0, kSteps * kSteps * 4);
        for (int j = 0; j < kSteps; ++j)
            for (int i = 0; i < kSteps; ++i)
            {
                vertex(i, j);
                vertex(i + 1, j);
                vertex(i + 1, j + 1);
                vertex(i, j + 1);
            }
        GXEnd();
    }

    zqcamera m_Camera;
    zq2dtest::tBitmaps m_Bitmaps;
    tWIIBitmap* m_pChecker = nullptr;
    tWIIBitmap* m_pStripes = nullptr;
    std::vector<uint8_t> m_BarTexels;
    tWIIBitmap* m_pBars = nullptr;
};

// One cell per kind, in the kinds' order, with the effects the kinds that read another's result need before them.
TEST_F(MaterialGolden, EveryBuiltInKind)
{
    tZQLight sun("sun");
    sun.SetType(tZQLight::DIRECTION);
    sun.SetDirection(zqvector(0.3f, -0.3f, -1.0f));
    sun.SetSpecular(1, 1, 1);
    tWIILightManager::Get().AddLight(&sun);

    const char* checker = "//ZQ2DTest/Checker";
    const char* stripes = "//ZQ2DTest/Stripes";
    const char* bars = "//Mat/Bars";
    const long add = tMaterialBlend::BLEND_ADDITIVE, averaged = tMaterialBlend::BLEND_AVERAGED;
    struct Cell
    {
        const char* Name;
        std::vector<tEffectSpec> Effects;
        uint32_t Specular;
    } cells[] = {
        {"Untextured", {{"UNTEXTURED", {}}}, 0},
        {"TexturedQ", {{"TEXTUREDQ", {checker}}}, 0},
        {"Textured", {{"TEXTURED", {checker}, {averaged, 0}}}, 0},
        {"Reflection", {{"REFLECTION", {stripes}}}, 0},
        {"ReflectionMask",
         {{"TEXTURED", {bars}}, {"REFLECTION", {stripes}, {add, 0}}, {"REFLECTIONMASK", {checker}}},
         0},
        {"Bump", {{"TEXTURED", {bars}}, {"BUMP", {checker}}}, 0},
        {"DualPass", {{"DUALPASS", {checker, stripes}, {0, 256, averaged, 0}}}, 0},
        {"TriPass", {{"TRIPASS", {stripes, checker, stripes}, {0, 256, add, 0, averaged, 0}}}, 0},
        {"QuadPass", {{"QUADPASS", {stripes, checker, checker, stripes}, {0, 256, averaged, 0, add, 0, averaged, 0}}}, 0},
        {"SelfIllumination", {{"TEXTURED", {stripes}}, {"SELFILLUMINATION", {checker}, {add, 0}}}, 0},
        {"DepthShader", {{"DEPTHSHADER", {}}}, 0},
        {"SpecularMask", {{"TEXTURED", {bars}}, {"SPECULARMASK", {checker}}}, 0xFFFFFFFF},
        {"SpecularMaskDup", {{"TEXTURED", {checker}}, {"SPECULARMASKDUP", {bars}}}, 0xFFFFFFFF},
    };
    int i = 0;
    for (const Cell& c : cells)
    {
        SCOPED_TRACE(c.Name);
        tWIIMaterial* pMaterial = Make(c.Name, c.Effects, c.Specular);
        ASSERT_NE(pMaterial, nullptr);
        // Quads wound either way show; a broad highlight.
        pMaterial->SetCullMode(tZQMaterial::CULL_NONE);
        pMaterial->SetShininess(0.1f);
        ASSERT_EQ(pMaterial->GetNumPasses(), 1);
        Quad(pMaterial, 8.0f + 124.0f * static_cast<float>(i % 5), 8.0f + 124.0f * static_cast<float>(i / 5), 112.0f);
        ++i;
    }
    tWIILightManager::Get().Reset();
    gxgolden::Compare("zqmaterial/kinds", zq2dtest::Capture(0, 0, 628, 380), 628, 380);
}

// Textured 2D plots through a material's first pass: the plot's bitmap in texture 0, a further bitmap bound to
// texture 1 lit over it; then the plain preset again, and the material's own 2D quad.
TEST_F(MaterialGolden, TwoDThroughATexturedMaterial)
{
    tWIIMaterial* pGlow = Make("Glow", {{"TEXTURED", {tWIIBitmap::DEFAULT_BITMAP}},
                                        {"SELFILLUMINATION", {tWIIBitmap::DEFAULT_BITMAP}, {tMaterialBlend::BLEND_ADDITIVE, 0}}});
    ASSERT_NE(pGlow, nullptr);
    pGlow->SetCullMode(tZQMaterial::CULL_NONE);
    const auto quad = [](float x, float y, float w, float h, tZQ2DCoordColUV* q)
    {
        q[0].Set(x, y, 0.0f, 0.0f, 0xFFFFFFFF);
        q[1].Set(x + w, y, 1.0f, 0.0f, 0xFFFFFFFF);
        q[2].Set(x, y + h, 0.0f, 1.0f, 0xFFFFFFFF);
        q[3].Set(x + w, y + h, 1.0f, 1.0f, 0xFFFFFFFF);
    };
    tZQ2DCoordColUV q[4];
    ZQ2D_SetTexturedMaterial(pGlow);
    ZQ2D_SetExtraBitmap(1, m_pStripes);
    quad(10, 10, 128, 128, q);
    ZQ2D_PlotTexturedQuad(m_pChecker, q, ZQ2D_PLOTMODULATEALPHA);
    ZQ2D_SetTexturedMaterial(nullptr);
    quad(150, 10, 128, 128, q);
    ZQ2D_PlotTexturedQuad(m_pChecker, q, ZQ2D_PLOTMODULATEALPHA);

    tWIIMaterial* pPanel = Make("Panel", {{"TEXTURED", {"//ZQ2DTest/Stripes"}, {tMaterialBlend::BLEND_AVERAGED, 0}}});
    ASSERT_NE(pPanel, nullptr);
    pPanel->SetCullMode(tZQMaterial::CULL_NONE);
    pPanel->Render(290, 10, 128, 64);
    gxgolden::Compare("zqmaterial/textured_2d", zq2dtest::Capture(0, 0, 430, 150), 430, 150);
}
} // namespace
