// Golden frames of what the TEV state object, the hardware light manager and the camera's fog draw on the headless
// device: every stage preset, colour and alpha input and operation, konstants, swap tables, the two-reference
// alpha compare, the depth bias, four lights of the scene-light table and fog. The goldens are PNGs of
// tests/fixtures/zq3d that have been looked at.
#include "Platform/GX/GX.h"
#include "Platform/MTX/MTX.h"
#include "Platform/OS/OSCache.h"
#include "ZQ3D/TEV.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQLight/WIILightManager.h"
#include "ZQLight/ZQLight.h"
#include "ZQTrig/ZQTrig.h"
#include "tests/support/GXGolden.h"
#include "tests/support/GXTestTiler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr uint32_t kCorners[4] = {0xFF0000FF, 0x00FF0080, 0x0000FFFF, 0xFFFFFF40}; // TL, TR, BR, BL

class TEVGolden : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(gxgolden::Begin());
        ZQTrig_Initialise();
        tTEV::SetDirty();
        tWIILightManager::Get().Reset();
        Set2D();
        gxgolden::Clear({0x20, 0x20, 0x28, 0xFF});
        VertexFormat();
        tWIILightManager::Get().DisableLights(GX_SRC_VTX);

        // 16 x 16 texels: red across, green down, blue 0x80, alpha in 4 x 4 checks of 0xFF and 0x40.
        m_Texels = gxtest::Tile(GX_TF_RGBA8, 16, 16,
                                [](uint32_t x, uint32_t y)
                                {
                                    const uint32_t a = ((x / 4 + y / 4) & 1) ? 0x40 : 0xFF;
                                    return a << 24 | (x * 17) << 16 | (y * 17) << 8 | 0x80;
                                });
        // A run-time bitmap of those texels, sampled nearest so that each texel shows as a block.
        tWIIBitmap::Initialise();
        tZQAssetPool::CreateGroup("//TEVGolden", false);
        m_pTexture =
            tWIIBitmap::CreateBitmap("//TEVGolden/Texture", 16, 16, GX_TF_RGBA8, false, m_Texels.data(), nullptr);
        ASSERT_NE(m_pTexture, nullptr);
        m_pTexture->SetFilterMode(FILTER_NONE);
        m_pTexture->TransferIMAG();
    }

    void TearDown() override
    {
        if (m_pTexture != nullptr)
            m_pTexture->Release();
    }

    static void Set2D()
    {
        Mtx44 ortho;
        C_MTXOrtho(ortho, 0, 480, 0, 640, 0, 1);
        GXSetProjection(ortho, GX_ORTHOGRAPHIC);
        Mtx identity;
        C_MTXIdentity(identity);
        GXLoadPosMtxImm(identity, GX_PNMTX0);
        GXLoadNrmMtxImm(identity, GX_PNMTX0);
        GXSetCurrentMtx(GX_PNMTX0);
        GXSetViewport(0, 0, 640, 480, 0, 1);
        GXSetScissor(0, 0, 640, 480);
        GXSetCullMode(GX_CULL_NONE);
    }

    static void VertexFormat()
    {
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    }

    // A quad at depth z (0 near, 1 far) with the four corner colours and the texture across it.
    static void Quad(float x, float y, float w, float h, const uint32_t colours[4], float z = 0.0f,
                     float zRight = -1.0f)
    {
        if (zRight < 0.0f)
            zRight = z;
        const float xs[4] = {x, x + w, x + w, x};
        const float ys[4] = {y, y, y + h, y + h};
        const float zs[4] = {z, zRight, zRight, z};
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        for (int i = 0; i < 4; ++i)
        {
            GXPosition3f32(xs[i], ys[i], -zs[i]);
            GXNormal3f32(0, 0, 1);
            GXColor1u32(colours[i]);
            GXTexCoord2f32(i == 1 || i == 2 ? 1.0f : 0.0f, i >= 2 ? 1.0f : 0.0f);
        }
        GXEnd();
    }

    // One cell of a grid of 36-pixel steps: the set-up is filled by the caller, applied, and a quad drawn.
    void Cell(int column, int row, const std::function<void(tTEV&)>& fill, bool textured = true)
    {
        tTEV tev;
        tev.SetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
        if (textured)
        {
            tev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
            tev.AddTexture(m_pTexture);
        }
        fill(tev);
        tev.Apply();
        Quad(4.0f + 36.0f * column, 4.0f + 36.0f * row, 32, 32, kCorners);
    }

    std::vector<uint8_t> m_Texels;
    tWIIBitmap* m_pTexture = nullptr;
};

// The last stage's colour becomes its alpha as grey, so that alpha results can be seen.
void ShowAlpha(tTEV& tev)
{
    tTEV::tStage* show = tev.AddStage();
    show->SetTevColorIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_APREV);
    show->SetTevAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
}

// Stages that fill the registers with distinct values: REG0 the texture, REG1 the rasterised colour, REG2
// konstant 0 (alpha 0x60), PREV texture times rasterised colour.
void FillRegisters(tTEV& tev)
{
    GXTevKColorSel kc;
    GXTevKAlphaSel ka;
    tev.AddKonstant32({0x30, 0xC0, 0x90, 0x60}, &kc, &ka, false);
    const struct
    {
        GXTevColorArg c[4];
        GXTevAlphaArg a[4];
        GXTevRegID out;
    } stages[] = {
        {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC},
         {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA},
         GX_TEVREG0},
        {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC},
         {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA},
         GX_TEVREG1},
        {{GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST},
         {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST},
         GX_TEVREG2},
        {{GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO},
         {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO},
         GX_TEVPREV},
    };
    for (const auto& s : stages)
    {
        tTEV::tStage* stage = tev.AddStage();
        stage->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        stage->SetTevKColorSel(kc);
        stage->SetTevKAlphaSel(ka);
        stage->SetTevColorIn(s.c[0], s.c[1], s.c[2], s.c[3]);
        stage->SetTevAlphaIn(s.a[0], s.a[1], s.a[2], s.a[3]);
        stage->SetTevColorOpOutput(s.out);
        stage->SetTevAlphaOpOutput(s.out);
    }
}

TEST_F(TEVGolden, OperationsAndInputs)
{
    // Row 0: the presets on a textured quad.
    int column = 0;
    for (GXTevMode mode : {GX_MODULATE, GX_DECAL, GX_BLEND, GX_REPLACE, GX_PASSCLR})
        Cell(column++, 0,
             [&](tTEV& tev)
             {
                 tTEV::tStage* s = tev.AddStage();
                 s->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
                 s->SetTevOp(mode);
             });
    // Row 1: each colour input as the d input of a last stage after the registers are filled.
    for (int arg = 0; arg <= static_cast<int>(GX_CC_ZERO); ++arg)
        Cell(arg, 1,
             [&](tTEV& tev)
             {
                 FillRegisters(tev);
                 tTEV::tStage* s = tev.AddStage();
                 s->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
                 s->SetTevKColorSel(GX_TEV_KCSEL_K0);
                 s->SetTevColorIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, static_cast<GXTevColorArg>(arg));
             });
    // Row 2: each alpha input, shown as grey.
    for (int arg = 0; arg <= static_cast<int>(GX_CA_ZERO); ++arg)
        Cell(arg, 2,
             [&](tTEV& tev)
             {
                 FillRegisters(tev);
                 tTEV::tStage* s = tev.AddStage();
                 s->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
                 s->SetTevKAlphaSel(GX_TEV_KASEL_K0_A);
                 s->SetTevAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, static_cast<GXTevAlphaArg>(arg));
                 ShowAlpha(tev);
             });
    // Row 3: operations, biases, scales and clamping on (texture, rasterised colour, c, 0).
    struct Op
    {
        GXTevOp op;
        GXTevBias bias;
        GXTevScale scale;
        GXBool clamp;
        GXTevColorArg c;
    } ops[] = {
        {GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_CC_HALF},
        {GX_TEV_ADD, GX_TB_ADDHALF, GX_CS_SCALE_1, GX_TRUE, GX_CC_HALF},
        {GX_TEV_ADD, GX_TB_SUBHALF, GX_CS_SCALE_1, GX_TRUE, GX_CC_HALF},
        {GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, GX_TRUE, GX_CC_HALF},
        {GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_4, GX_TRUE, GX_CC_HALF},
        {GX_TEV_ADD, GX_TB_ZERO, GX_CS_DIVIDE_2, GX_TRUE, GX_CC_HALF},
        {GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_CC_ONE},
        {GX_TEV_SUB, GX_TB_ADDHALF, GX_CS_SCALE_1, GX_FALSE, GX_CC_ONE},
        {GX_TEV_COMP_R8_GT, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_CC_ONE},
        {GX_TEV_COMP_R8_EQ, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_CC_ONE},
        {GX_TEV_COMP_GR16_GT, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_CC_ONE},
        {GX_TEV_COMP_GR16_EQ, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_CC_ONE},
        {GX_TEV_COMP_BGR24_GT, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_CC_ONE},
        {GX_TEV_COMP_BGR24_EQ, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_CC_ONE},
        {GX_TEV_COMP_RGB8_GT, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_CC_ONE},
        {GX_TEV_COMP_RGB8_EQ, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_CC_ONE},
    };
    column = 0;
    for (const Op& o : ops)
        Cell(column++, 3,
             [&](tTEV& tev)
             {
                 tTEV::tStage* s = tev.AddStage();
                 s->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
                 s->SetTevColorIn(GX_CC_TEXC, GX_CC_RASC, o.c, GX_CC_ZERO);
                 s->SetTevColorOp(o.op, o.bias, o.scale, o.clamp, GX_TEVPREV);
                 s->SetTevAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
             });
    // Row 4: an unclamped negative result carried in a register into the next stage, and the same clamped.
    column = 0;
    for (GXBool clamp : {GX_FALSE, GX_TRUE})
        Cell(column++, 4,
             [&](tTEV& tev)
             {
                 tTEV::tStage* s0 = tev.AddStage();
                 s0->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
                 s0->SetTevColorIn(GX_CC_ZERO, GX_CC_RASC, GX_CC_ONE, GX_CC_TEXC); // texture - rasterised
                 s0->SetTevColorOp(GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, clamp, GX_TEVREG0);
                 tTEV::tStage* s1 = tev.AddStage();
                 s1->SetTevColorIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0);
                 s1->SetTevColorOp(GX_TEV_ADD, GX_TB_ADDHALF, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
             });

    const std::vector<uint8_t> frame = gxgolden::Capture(0, 0, 580, 184);
    gxgolden::Compare("zq3d/tev_operations", frame, 580, 184);
}

TEST_F(TEVGolden, Konstants)
{
    // Row 0: the fixed fractions, as 8-bit values that take no register.
    int column = 0;
    for (uint8_t value : {255, 224, 192, 160, 128, 96, 64, 32})
        Cell(column++, 0,
             [&](tTEV& tev)
             {
                 GXTevKColorSel sel;
                 ASSERT_TRUE(tev.AddKonstant8(value, &sel, nullptr));
                 tTEV::tStage* s = tev.AddStage();
                 s->SetTevKColorSel(sel);
                 s->SetTevColorIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST);
             });
    // Row 1: sixteen 8-bit values in the four konstants' components, each shown by its selection; one set-up
    // holds them all, so the components must keep their values side by side.
    for (int i = 0; i < 16; ++i)
        Cell(i, 1,
             [&](tTEV& tev)
             {
                 GXTevKColorSel sel = GX_TEV_KCSEL_8_8;
                 for (int v = 0; v <= i; ++v)
                     ASSERT_TRUE(tev.AddKonstant8(static_cast<uint8_t>(20 + v * 13), &sel, nullptr));
                 for (int v = 15; v > i; --v)
                 {
                     GXTevKColorSel unused;
                     ASSERT_TRUE(tev.AddKonstant8(static_cast<uint8_t>(20 + v * 13), &unused, nullptr));
                 }
                 tTEV::tStage* s = tev.AddStage();
                 s->SetTevKColorSel(sel);
                 s->SetTevColorIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST);
             });
    // Row 2: colours as konstants (one konstant each), and a colour rewritten after it was added.
    const GXColor colours[] = {
        {0xE0, 0x30, 0x30, 0xFF}, {0x30, 0xE0, 0x30, 0xFF}, {0x30, 0x30, 0xE0, 0xFF}, {0xE0, 0xC0, 0x20, 0xFF}};
    column = 0;
    for (const GXColor& colour : colours)
        Cell(column++, 2,
             [&](tTEV& tev)
             {
                 GXTevKColorSel sel;
                 ASSERT_TRUE(tev.AddKonstant24({1, 2, 3, 0}, &sel)); // konstant 0 is taken first
                 ASSERT_TRUE(tev.AddKonstant24(colour, &sel));
                 tTEV::tStage* s = tev.AddStage();
                 s->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
                 s->SetTevKColorSel(sel);
                 s->SetTevColorIn(GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_ZERO); // texture times konstant
             });
    Cell(column++, 2,
         [&](tTEV& tev)
         {
             GXTevKColorSel sel;
             ASSERT_TRUE(tev.AddKonstant24({0x10, 0x10, 0x80, 0}, &sel));
             ASSERT_TRUE(tev.SetKonstant32({0xF0, 0x80, 0x10, 0}, GX_TEV_KCSEL_K0_R));
             tTEV::tStage* s = tev.AddStage();
             s->SetTevKColorSel(sel);
             s->SetTevColorIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST);
         });
    // Row 3: colours with alpha; the alpha selections shown as grey, blending the vertex colour by them.
    const uint8_t alphas[] = {0x20, 0x60, 0xA0, 0xE0};
    column = 0;
    for (uint8_t a : alphas)
        for (bool optimise : {false, true})
            Cell(
                column++, 3,
                [&](tTEV& tev)
                {
                    GXTevKColorSel kc;
                    GXTevKAlphaSel ka;
                    ASSERT_TRUE(tev.AddKonstant32({0xF0, 0x70, 0x20, a}, &kc, &ka, optimise));
                    tTEV::tStage* s = tev.AddStage();
                    s->SetTevKColorSel(kc);
                    s->SetTevKAlphaSel(ka);
                    s->SetTevColorIn(GX_CC_RASC, GX_CC_KONST, GX_CC_HALF, GX_CC_ZERO);
                    s->SetTevAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
                    tTEV::tStage* mix = tev.AddStage();
                    mix->SetTevColorIn(GX_CC_CPREV, GX_CC_ONE, GX_CC_APREV, GX_CC_ZERO);
                },
                false);

    const std::vector<uint8_t> frame = gxgolden::Capture(0, 0, 580, 148);
    gxgolden::Compare("zq3d/tev_konstants", frame, 580, 148);
}

TEST_F(TEVGolden, SwapTables)
{
    // Tables 1 to 3 after the identity: rotate the colours, reverse them, and alpha into red, green and blue.
    const auto tables = [](tTEV& tev)
    {
        tev.AddSwapTable(GX_CH_GREEN, GX_CH_BLUE, GX_CH_RED, GX_CH_ALPHA);
        tev.AddSwapTable(GX_CH_BLUE, GX_CH_GREEN, GX_CH_RED, GX_CH_ALPHA);
        tev.AddSwapTable(GX_CH_ALPHA, GX_CH_ALPHA, GX_CH_ALPHA, GX_CH_RED);
    };
    for (int table = 0; table < 4; ++table)
    {
        // Row 0: the rasterised colour through the table; row 1: the texture through it; row 2: the texture's
        // alpha through it (red for table 3), as grey.
        Cell(table, 0,
             [&](tTEV& tev)
             {
                 tables(tev);
                 tTEV::tStage* s = tev.AddStage();
                 s->SetColorSwapTableID(static_cast<GXTevSwapSel>(table));
                 s->SetTevColorIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC);
             });
        Cell(table, 1,
             [&](tTEV& tev)
             {
                 tables(tev);
                 tTEV::tStage* s = tev.AddStage();
                 s->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
                 s->SetTextureSwapTableID(static_cast<GXTevSwapSel>(table));
                 s->SetTevColorIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
             });
        Cell(table, 2,
             [&](tTEV& tev)
             {
                 tables(tev);
                 tTEV::tStage* s = tev.AddStage();
                 s->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
                 s->SetTextureSwapTableID(static_cast<GXTevSwapSel>(table));
                 s->SetTevAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
                 ShowAlpha(tev);
             });
    }
    const std::vector<uint8_t> frame = gxgolden::Capture(0, 0, 148, 112);
    gxgolden::Compare("zq3d/tev_swap_tables", frame, 148, 112);
}

TEST_F(TEVGolden, TwoReferenceAlphaCompare)
{
    // Strips whose alpha rises from 0 at the left to 255 at the right, white over the dark background; the
    // compare keeps the pixels it passes.
    struct Case
    {
        GXCompare comp0;
        uint8_t ref0;
        GXAlphaOp op;
        GXCompare comp1;
        uint8_t ref1;
    } cases[] = {
        {GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0},       {GX_GREATER, 64, GX_AOP_AND, GX_LESS, 192},
        {GX_LESS, 64, GX_AOP_OR, GX_GREATER, 192},      {GX_GREATER, 64, GX_AOP_XOR, GX_GREATER, 192},
        {GX_GREATER, 64, GX_AOP_XNOR, GX_GREATER, 192}, {GX_GEQUAL, 128, GX_AOP_AND, GX_ALWAYS, 0},
        {GX_LEQUAL, 32, GX_AOP_OR, GX_NEVER, 0},        {GX_NEVER, 0, GX_AOP_OR, GX_NEQUAL, 0},
    };
    int row = 0;
    for (const Case& k : cases)
    {
        tTEV tev;
        tev.SetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
        tev.AddStage();
        tev.SetAlphaCompare(k.comp0, k.ref0, k.op, k.comp1, k.ref1);
        tev.Apply();
        const uint32_t strip[4] = {0xFFFFFF00, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFF00};
        Quad(4, 4.0f + 12.0f * row, 256, 10, strip);
        ++row;
    }
    const std::vector<uint8_t> frame = gxgolden::Capture(0, 0, 264, 100);
    gxgolden::Compare("zq3d/tev_alpha_compare", frame, 264, 100);
}

TEST_F(TEVGolden, DepthBias)
{
    // A blue wall at depth 0.5; in front of it quads at 0.4 raised by biases of 0, 1/16 and 1/8 of the range (the
    // last goes behind the wall), and quads tilted from 0.3 to 0.7 whose crossing with the wall moves with the bias.
    tTEV wall;
    wall.SetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    wall.AddStage();
    wall.Apply();
    const uint32_t blue[4] = {0x3050C0FF, 0x3050C0FF, 0x3050C0FF, 0x3050C0FF};
    Quad(0, 0, 300, 120, blue, 0.5f);
    const long biases[] = {0, 0x100000, 0x200000};
    int column = 0;
    for (long bias : biases)
    {
        tTEV tev;
        tev.SetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
        tev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
        tev.AddTexture(m_pTexture);
        tTEV::tStage* s = tev.AddStage();
        s->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        s->SetTevOp(GX_MODULATE);
        tev.Apply(bias);
        Quad(10.0f + 100.0f * column, 10, 40, 40, kCorners, 0.4f);
        const uint32_t orange[4] = {0xF0A020FF, 0xF0A020FF, 0xF0A020FF, 0xF0A020FF};
        tTEV plain;
        plain.SetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
        plain.AddStage();
        plain.Apply(bias);
        Quad(10.0f + 100.0f * column, 60, 80, 50, orange, 0.3f, 0.7f);
        ++column;
    }
    const std::vector<uint8_t> frame = gxgolden::Capture(0, 0, 300, 120);
    gxgolden::Compare("zq3d/tev_depth_bias", frame, 300, 120);
}

// The 3D scenes: the camera's projection and view, and a 3D object drawn as a grid of quads with normals.
class SceneGolden : public TEVGolden
{
  protected:
    void SetUp() override
    {
        TEVGolden::SetUp();
        __ZQScreen = tMSScreen{};
        __ZQScreen.Width = 320;
        __ZQScreen.Height = 240;
        MSScreenHost_SetWideScreen(false, false);
        ZQCamera_Initialise(&m_Camera);
    }

    void UseCamera()
    {
        ZQCamera_SetCurrent(nullptr, &m_Camera);
        const zqcamera& c = *ZQCamera_GetCurrent();
        GXSetProjection(c.MSCamera.ProjMatrix.m44, GX_PERSPECTIVE);
        GXLoadPosMtxImm(c.MSCamera.ViewMatrix.m34, GX_PNMTX0);
        Mtx normal;
        C_MTXInvXpose(c.MSCamera.ViewMatrix.m34, normal);
        GXLoadNrmMtxImm(normal, GX_PNMTX0);
        GXSetCurrentMtx(GX_PNMTX0);
        GXSetViewport(0, 0, 320, 240, 0, 1);
        GXSetScissor(0, 0, 320, 240);
    }

    // A grid of n x n quads over the square of side 2 x half around centre, in the plane spanned by u and v,
    // facing along normal, in one colour.
    static void Grid(zqvector centre, zqvector u, zqvector v, zqvector normal, float half, int n, uint32_t colour)
    {
        const float step = 2.0f * half / static_cast<float>(n);
        for (int j = 0; j < n; ++j)
        {
            GXBegin(GX_QUADS, GX_VTXFMT0, static_cast<uint16_t>(4 * n));
            for (int i = 0; i < n; ++i)
            {
                const float cu[4] = {0, 1, 1, 0}, cv[4] = {0, 0, 1, 1};
                for (int k = 0; k < 4; ++k)
                {
                    const float a = -half + step * (static_cast<float>(i) + cu[k]);
                    const float b = -half + step * (static_cast<float>(j) + cv[k]);
                    GXPosition3f32(centre.X + a * u.X + b * v.X, centre.Y + a * u.Y + b * v.Y,
                                   centre.Z + a * u.Z + b * v.Z);
                    GXNormal3f32(normal.X, normal.Y, normal.Z);
                    GXColor1u32(colour);
                    GXTexCoord2f32(0, 0);
                }
            }
            GXEnd();
        }
    }

    zqcamera m_Camera;
};

TEST_F(SceneGolden, FourLightsFromTheSceneTable)
{
    // A floor seen from above and behind, lit by a dim directional light, a red and a white point light and a
    // green spot light, chosen for the floor from the frame's scene lights (a fifth, far light loses out).
    m_Camera.Location = zqvector(0, -420, 300);
    m_Camera.Target = zqvector(0, 0, 0);
    UseCamera();

    std::vector<std::unique_ptr<tZQLight>> lights;
    const auto add = [&](tZQLight::tLightType type, zqvector position, zqvector direction, float r, float g, float b,
                         float c, float l, float q)
    {
        lights.push_back(std::make_unique<tZQLight>("light"));
        tZQLight& light = *lights.back();
        light.SetType(type);
        light.SetPosition(position);
        light.SetDirection(direction.Normalised());
        light.SetDiffuse(r, g, b);
        light.SetConstantAttenuation(c);
        light.SetLinearAttenuation(l);
        light.SetQuadraticAttenuation(q);
        return &light;
    };
    add(tZQLight::DIRECTION, zqvector(0, 0, 0), zqvector(0.4f, 0.3f, -1), 0.15f, 0.15f, 0.35f, 1, 0, 0);
    add(tZQLight::POSITION, zqvector(-110, -40, 40), zqvector(0, 0, -1), 1.0f, 0.2f, 0.1f, 1, 0, 0.0004f);
    tZQLight* spot = add(tZQLight::SPOT, zqvector(90, 60, 160), zqvector(0, 0, -1), 0.2f, 1.0f, 0.3f, 1, 0, 0);
    spot->SetSpotCutOff(300);
    add(tZQLight::POSITION, zqvector(40, -140, 25), zqvector(0, 0, -1), 0.9f, 0.9f, 0.8f, 1, 0.015f, 0);
    add(tZQLight::POSITION, zqvector(0, 5000, 40), zqvector(0, 0, -1), 1.0f, 1.0f, 1.0f, 1, 0, 0.01f);

    tZQLight::ClearLights();
    for (auto& l : lights)
        l->Plot();
    tZQCullSphere floor;
    floor.m_Centre = zqvector(0, 0, 0);
    floor.m_Radius = 300;
    tZQLight::tLightInfo* chosen[4] = {};
    const long count = tZQLight::GetLights(&floor, 4, chosen, 0xFFFFFFFF);
    ASSERT_EQ(count, 4);
    tZQLight::SetLights(&floor.m_Centre, count, chosen);
    tZQLight::SetGlobalAmbient(0x181818FF);
    tZQLight::SetGlobalMultiplier(1.0f);
    GXSetChanMatColor(GX_COLOR0A0, {0xFF, 0xFF, 0xFF, 0xFF});
    tWIILightManager::Get().Apply(GX_SRC_REG, GX_SRC_REG, &floor.m_Centre);

    tTEV tev;
    tTEV::tStage* s = tev.AddStage();
    s->SetTevOrder(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    tev.Apply();
    Grid(zqvector(0, 0, 0), zqvector(1, 0, 0), zqvector(0, 1, 0), zqvector(0, 0, 1), 220, 48, 0xFFFFFFFF);
    tZQLight::ClearLights();

    const std::vector<uint8_t> frame = gxgolden::Capture(0, 0, 320, 240);
    gxgolden::Compare("zq3d/four_lights", frame, 320, 240);
}

TEST_F(SceneGolden, FogByDistance)
{
    // A floor running away from the eye and walls at increasing distances, through fog from 300 to 2400: the
    // floor fades into the fog colour pixel by pixel, the walls by their distance.
    m_Camera.Location = zqvector(0, -100, 60);
    m_Camera.Target = zqvector(0, 1000, 60);
    m_Camera.Fog = 1;
    m_Camera.FogStart = 300;
    m_Camera.FogEnd = 2400;
    m_Camera.FogColour = 0x8090A0FF;
    UseCamera();
    ZQCamera_ActivateFog(&m_Camera, false);
    ZQCamera_ActivateFog(&m_Camera, true);

    tTEV tev;
    tev.AddStage();
    tev.Apply();
    Grid(zqvector(0, 1500, 0), zqvector(1, 0, 0), zqvector(0, 1, 0), zqvector(0, 0, 1), 1500, 1, 0xD0C8B0FF);
    const uint32_t colours[] = {0xE04040FF, 0x40E040FF, 0x4040E0FF, 0xE0E040FF, 0xE040E0FF, 0x40E0E0FF};
    for (int i = 0; i < 6; ++i)
    {
        // Each wall the same size on screen, side by side.
        const float y = 250.0f + 420.0f * static_cast<float>(i);
        const float scale = y + 100.0f;
        const float x = (-0.75f + 0.3f * static_cast<float>(i)) * 0.55f * scale;
        Grid(zqvector(x, y, 60), zqvector(1, 0, 0), zqvector(0, 0, 1), zqvector(0, -1, 0), 0.07f * scale, 1,
             colours[i]);
    }
    ZQCamera_ActivateFog(&m_Camera, false);

    const std::vector<uint8_t> frame = gxgolden::Capture(0, 0, 320, 240);
    gxgolden::Compare("zq3d/fog", frame, 320, 240);
}
} // namespace
