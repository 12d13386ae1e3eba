// The texture environment, lighting, fog and depth texture as drawn: values read back from the frame buffer, and
// every kind of stage, generator and channel set-up compiled by the driver.
#include "Platform/GX/GX.h"
#include "Platform/GX/GXRenderer.h"
#include "Platform/GX/GXTexture.h"
#include "Platform/Host/Gfx/HostGfx.h"
#include "Platform/OS/OSCache.h"
#include "tests/Platform/GX/GXGoldenScene.h"
#include "tests/support/GXTestTiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Shared by all tests of the fixture: the first SetUp creates the device and later ones reuse it.
// If creation fails the pointer stays null, and the next test tries again.
std::unique_ptr<tGXHostDevice> s_TevDevice;
std::vector<uint8_t> s_TevFifo(256 * 1024);
std::vector<uint8_t> s_TevXfb(kGoldenXfbBytes);

// Gives each test a cleared frame buffer and a plain one-stage set-up that shows the vertex
// colour. A test changes only the state it is about, draws with Rect and reads pixels back.
class GXTev : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!s_TevDevice)
        {
            std::string error;
            s_TevDevice = HostGfx_CreateHeadless(&error);
            ASSERT_TRUE(s_TevDevice) << "the headless graphics device is needed: " << error;
        }
        // The device is set before GXInit, and the check after it stops the test if the renderer
        // did not come up on that device.
        GXHost_SetDevice(s_TevDevice.get());
        GXInit(s_TevFifo.data(), static_cast<uint32_t>(s_TevFifo.size()));
        ASSERT_TRUE(GXRenderer::IsReady());
        GXGoldenScene_Set2D();
        GXSetCopyClear({0, 0, 0, 0xFF}, 0xFFFFFF);
        // Depth writing is on during the clearing copy so that depth is reset to the far value
        // 0xFFFFFF along with the colour. It goes off again below, so tests that want depth must
        // turn it on.
        GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
        GXSetDispCopySrc(0, 0, 640, 480);
        GXSetDispCopyDst(640, 480);
        GXSetDispCopyYScale(1.0f);
        GXCopyDisp(s_TevXfb.data(), GX_TRUE);
        GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
        // Rect sends all four attributes for every vertex in this order, even where a test uses no
        // normal or texture. Changing the list here means changing Rect as well.
        GXClearVtxDesc();
        GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
        GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_NRM, GX_NRM_XYZ, GX_F32, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
        GXSetNumChans(1);
        GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
        GXSetNumTexGens(1);
        GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        // Comes last so that the counters a test reads hold its own draws and programs only.
        GXRenderer::ResetStats();
    }

    // Makes every test also a check that no generated program was refused, including those that
    // look at pixels alone.
    void TearDown() override { EXPECT_EQ(GXRenderer::GetStats().programsFailed, 0u); }

    // A quad at eye depth -z with a normal and a vertex colour.
    static void Rect(float x, float y, float w, float h, uint32_t colour, float z = 0.0f, float nz = 1.0f,
                     float nx = 0.0f)
    {
        GXBegin(GX_QUADS, GX_VTXFMT0, 4);
        const float xs[4] = {x, x + w, x + w, x};
        const float ys[4] = {y, y, y + h, y + h};
        for (int i = 0; i < 4; ++i)
        {
            // The eye looks along negative z and the projection runs from 0 to 1, so z = 0.5 ends
            // up at half depth.
            GXPosition3f32(xs[i], ys[i], -z);
            GXNormal3f32(nx, 0.0f, nz);
            GXColor1u32(colour);
            // Coordinates run from (0,0) at the top left to (1,1) at the bottom right, so the
            // whole texture covers the rectangle.
            GXTexCoord2f32(i == 1 || i == 2 ? 1.0f : 0.0f, i >= 2 ? 1.0f : 0.0f);
        }
        GXEnd();
    }

    // The result is packed as 0xAARRGGBB, unlike the vertex colours, which are 0xRRGGBBAA.
    static uint32_t Peek(int x, int y)
    {
        uint32_t argb = 0;
        GXPeekARGB(static_cast<uint16_t>(x), static_cast<uint16_t>(y), &argb);
        return argb;
    }

    // Compares blue, green and red in turn, each with its own tolerance, so a borrow between bytes
    // cannot hide or fake a difference. Alpha is not looked at.
    static void ExpectNear(uint32_t argb, uint32_t expected, int tolerance, const char* what)
    {
        for (int shift = 0; shift <= 16; shift += 8)
            EXPECT_NEAR(static_cast<int>((argb >> shift) & 0xFF), static_cast<int>((expected >> shift) & 0xFF),
                        tolerance)
                << what << ": 0x" << std::hex << argb << " against 0x" << expected;
    }
};

TEST_F(GXTev, StageArithmetic)
{
    GXSetTevKColor(GX_KCOLOR0, {0x20, 0x30, 0xFE, 0xFF});
    GXSetTevKColor(GX_KCOLOR1, {0x60, 0x20, 0x00, 0xFF});
    GXSetTevKColor(GX_KCOLOR2, {0x90, 0x10, 0x40, 0xFF});
    // One row per stage set-up, all fed by K0 = 20 30 FE. Halving gives 10 18 7F; adding half
    // gives A0 B0 and a blue clamped to FF. The compare operations yield c or zero: red 20 > 0
    // sets all components, while the per-component form against half (80) passes blue alone.
    struct Case
    {
        const char* name;
        GXTevColorArg a, b, c, d;
        GXTevOp op;
        GXTevBias bias;
        GXTevScale scale;
        GXBool clamp;
        uint32_t expected; // 0xRRGGBB, from the stage formula d + (a (1 - c) + b c), biased, scaled, clamped
    } cases[] = {
        {"konst passed", GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1,
         0x2030FE},
        {"b times one", GX_CC_ZERO, GX_CC_KONST, GX_CC_ONE, GX_CC_ZERO, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1,
         0x2030FE},
        {"a times one minus zero", GX_CC_KONST, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_TEV_ADD, GX_TB_ZERO,
         GX_CS_SCALE_1, 1, 0x2030FE},
        {"scale 2 clamps", GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, 1,
         0x4060FF},
        {"scale 4", GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_4, 1,
         0x80C0FF},
        {"divide 2", GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST, GX_TEV_ADD, GX_TB_ZERO, GX_CS_DIVIDE_2, 1,
         0x10187F},
        {"add half", GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST, GX_TEV_ADD, GX_TB_ADDHALF, GX_CS_SCALE_1, 1,
         0xA0B0FF},
        {"subtract half clamps at 0", GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST, GX_TEV_ADD, GX_TB_SUBHALF,
         GX_CS_SCALE_1, 1, 0x00007E},
        {"d minus b", GX_CC_ZERO, GX_CC_HALF, GX_CC_ONE, GX_CC_KONST, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, 1,
         0x00007E},
        {"red greater: add c", GX_CC_KONST, GX_CC_ZERO, GX_CC_ONE, GX_CC_ZERO, GX_TEV_COMP_R8_GT, GX_TB_ZERO,
         GX_CS_SCALE_1, 1, 0xFFFFFF},
        {"red equal: nothing", GX_CC_KONST, GX_CC_ZERO, GX_CC_ONE, GX_CC_ZERO, GX_TEV_COMP_R8_EQ, GX_TB_ZERO,
         GX_CS_SCALE_1, 1, 0x000000},
        {"per component greater", GX_CC_KONST, GX_CC_HALF, GX_CC_ONE, GX_CC_ZERO, GX_TEV_COMP_RGB8_GT, GX_TB_ZERO,
         GX_CS_SCALE_1, 1, 0x0000FF},
    };
    int x = 0;
    for (const Case& c : cases)
    {
        GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
        GXSetTevColorIn(GX_TEVSTAGE0, c.a, c.b, c.c, c.d);
        // Alpha stays the vertex alpha throughout, so the cases differ in colour only.
        GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
        GXSetTevColorOp(GX_TEVSTAGE0, c.op, c.bias, c.scale, c.clamp, GX_TEVPREV);
        GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
        Rect(static_cast<float>(x), 0, 4, 4, 0xFFFFFFFF);
        // Each case has its own 4 x 4 square, 8 pixels from the next, and is read inside the
        // square, away from its edges.
        ExpectNear(Peek(x + 2, 2), c.expected, 1, c.name);
        x += 8;
    }
}

TEST_F(GXTev, RegistersCarryUnclampedValuesBetweenStages)
{
    GXSetTevKColor(GX_KCOLOR0, {0x20, 0x20, 0x20, 0xFF});
    GXSetTevKColor(GX_KCOLOR1, {0x60, 0x60, 0x60, 0xFF});
    GXSetTevKColor(GX_KCOLOR2, {0x90, 0x90, 0x90, 0xFF});
    for (GXBool clamp : {GX_FALSE, GX_TRUE})
    {
        GXSetNumTevStages(3);
        // REG0 = K0 - K1 = -0x40 (kept when not clamped); REG1 = K2; PREV = REG1 + REG0.
        GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
        // With c zero the lerp yields a, which is zero, so b has no effect and the stage stores K0
        // in REG0.
        GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ONE, GX_CC_ZERO, GX_CC_KONST);
        GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVREG0);
        GXSetTevKColorSel(GX_TEVSTAGE1, GX_TEV_KCSEL_K1);
        GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_KONST, GX_CC_ONE, GX_CC_C0);
        // The only place where the two passes differ. Without the clamp a register keeps a signed
        // value, so 0x20 - 0x60 stays -0x40; with it, REG0 becomes 0.
        GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, clamp, GX_TEVREG0);
        GXSetTevKColorSel(GX_TEVSTAGE2, GX_TEV_KCSEL_K2);
        GXSetTevColorIn(GX_TEVSTAGE2, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0);
        // Stages 2 and 3 write their colour to REG1, which leaves the value in REG0 untouched
        // until stage 4 reads it.
        GXSetTevColorOp(GX_TEVSTAGE2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVREG1);
        for (int s = 0; s < 3; ++s)
        {
            GXSetTevOrder(static_cast<GXTevStageID>(s), GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
            GXSetTevAlphaIn(static_cast<GXTevStageID>(s), GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
            GXSetTevAlphaOp(static_cast<GXTevStageID>(s), GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
        }
        GXSetNumTevStages(4);
        GXSetTevOrder(GX_TEVSTAGE3, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevKColorSel(GX_TEVSTAGE3, GX_TEV_KCSEL_K2);
        GXSetTevColorIn(GX_TEVSTAGE3, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST);
        GXSetTevColorOp(GX_TEVSTAGE3, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVREG1);
        GXSetTevAlphaIn(GX_TEVSTAGE3, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
        GXSetTevAlphaOp(GX_TEVSTAGE3, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
        // The count is raised as stages are added; the draw below runs with five.
        GXSetNumTevStages(5);
        GXSetTevOrder(GX_TEVSTAGE4, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        GXSetTevColorIn(GX_TEVSTAGE4, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0);
        // The last stage writes GX_TEVPREV, where GX takes the pixel from.
        GXSetTevColorOp(GX_TEVSTAGE4, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
        GXSetTevAlphaIn(GX_TEVSTAGE4, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
        GXSetTevAlphaOp(GX_TEVSTAGE4, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV);
        // Stage 4 reads REG0 + K2 through d = C0 only, so fold K2 in: replace its inputs.
        GXSetTevKColorSel(GX_TEVSTAGE4, GX_TEV_KCSEL_K2);
        GXSetTevColorIn(GX_TEVSTAGE4, GX_CC_ZERO, GX_CC_KONST, GX_CC_ONE, GX_CC_C0);
        Rect(clamp ? 8.0f : 0.0f, 0, 4, 4, 0xFFFFFFFF);
        // Unclamped: 0x20 - 0x60 = -0x40, plus 0x90 = 0x50. Clamped: 0 + 0x90.
        ExpectNear(Peek(clamp ? 10 : 2, 2), clamp ? 0x909090u : 0x505050u, 1, clamp ? "clamped" : "signed");
    }
}

TEST_F(GXTev, VertexLightingInColourChannelZero)
{
    // Ambient and material both come from registers, so the white vertex colour plays no part. The
    // clamped diffuse function turns a negative normal-times-light product into zero, which leaves
    // the rectangle facing away with ambient light only.
    GXSetChanCtrl(GX_COLOR0A0, GX_TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0, GX_DF_CLAMP, GX_AF_SPOT);
    GXSetChanAmbColor(GX_COLOR0A0, {0x20, 0x20, 0x20, 0x00});
    GXSetChanMatColor(GX_COLOR0A0, {0x80, 0xFF, 0xFF, 0xFF});
    // A directional light shining into the screen, placed far away against its direction.
    GXLightObj light;
    GXInitLightDir(&light, 0.0f, 0.0f, -1.0f);
    GXInitLightPos(&light, 0.0f, 0.0f, 1.0e18f);
    GXInitLightColor(&light, {0x80, 0x40, 0x00, 0xFF});
    GXInitLightSpot(&light, 0.0f, GX_SP_OFF);
    // A constant term of 1 with no linear or quadratic part switches distance fall-off off, so the
    // huge distance does not dim the light. The spot light further down keeps these factors.
    GXInitLightAttnK(&light, 1.0f, 0.0f, 0.0f);
    GXLoadLightObjImm(&light, GX_LIGHT0);
    Rect(0, 0, 8, 8, 0xFFFFFFFF);                                  // facing the light
    Rect(16, 0, 8, 8, 0xFFFFFFFF, 0.0f, 0.70710678f, 0.70710678f); // at 45 degrees
    Rect(32, 0, 8, 8, 0xFFFFFFFF, 0.0f, -1.0f);                    // facing away: ambient only
    // material x clamp(ambient + diffuse x light colour)
    ExpectNear(Peek(4, 4), 0x506020u, 1, "lit head-on");
    // The cosine 0.707 scales the light's red 0x80 to 0x5A and its green 0x40 to 0x2D before
    // ambient is added.
    ExpectNear(Peek(20, 4), (0x80 * (0x20 + 0x5A) / 255) << 16 | (0x20 + 0x2D) << 8 | 0x20, 2, "lit at 45 degrees");
    ExpectNear(Peek(36, 4), 0x102020u, 1, "ambient only");

    // A spot light with the cosine-squared fall-off lights inside its cone only.
    GXInitLightPos(&light, 100.0f, 100.0f, 50.0f);
    GXInitLightDir(&light, 0.0f, 0.0f, -1.0f);
    GXInitLightSpot(&light, 20.0f, GX_SP_COS2);
    GXInitLightColor(&light, {0xFF, 0xFF, 0xFF, 0xFF});
    // The object is only a description; the new position, direction and cone reach the lighting
    // with this load.
    GXLoadLightObjImm(&light, GX_LIGHT0);
    // Without ambient, any light seen in the next two rectangles must come from the spot.
    GXSetChanAmbColor(GX_COLOR0A0, {0, 0, 0, 0});
    GXSetChanMatColor(GX_COLOR0A0, {0xFF, 0xFF, 0xFF, 0xFF});
    // Lighting is per vertex: the corners of a 20 x 20 quad under the light lie 15.8 degrees off its axis, cosine
    // 0.962 against the cut-off's 0.940, so the fall-off (cos^2 - 0.940 cos) / 0.060 gives 0.361, times the
    // diffuse 0.962: 89 of 255 at every corner and so across the quad.
    Rect(90, 90, 20, 20, 0xFFFFFFFF);
    EXPECT_NEAR(static_cast<int>(Peek(100, 100) & 0xFF), 89, 4) << "under the spot";
    // A quad whose corners all lie outside the cone stays black.
    Rect(200, 40, 40, 40, 0xFFFFFFFF);
    // The nearest corner, (200, 80), is about 102 units to the side of a light 50 units above the
    // plane, some 64 degrees off the axis against a cut-off of 20.
    EXPECT_EQ(Peek(220, 60) & 0xFFFFFF, 0u) << "outside the cone";
}

TEST_F(GXTev, LinearFogMixesByEyeDepth)
{
    // Fog starts at depth 0 and is complete at 1, so its share equals the eye depth. Red at 0.5
    // mixes evenly with the blue fog to 0x800080, and at 0 it stays red.
    GXSetFog(GX_FOG_LIN, 0.0f, 1.0f, 0.0f, 1.0f, {0x00, 0x00, 0xFF, 0xFF});
    Rect(0, 0, 8, 8, 0xFF0000FF, 0.5f);
    Rect(16, 0, 8, 8, 0xFF0000FF, 0.0f);
    ExpectNear(Peek(4, 4), 0x800080u, 2, "half way into the fog");
    ExpectNear(Peek(20, 4), 0xFF0000u, 1, "no fog at the start");
    GXSetFog(GX_FOG_NONE, 0, 0, 0, 0, {0, 0, 0, 0});
}

TEST_F(GXTev, DepthTextureRaisesEveryPixelsDepth)
{
    // An 8 x 4 texture of one byte per texel fills 32 bytes. As each texel is zero, the bias alone
    // decides how far the depth moves.
    std::vector<uint8_t> zeros(32, 0);
    DCFlushRange(zeros.data(), 32);
    GXTexObj z;
    GXInitTexObj(&z, zeros.data(), 8, 4, GX_TF_Z8, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjLOD(&z, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&z, GX_TEXMAP0);
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    Rect(0, 0, 32, 8, 0x0000FFFF, 0.5f); // depth 0.5 everywhere
    GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
    // The depth texture is the one looked up by the last stage, here stage 0. Its colour still
    // comes from the vertex, since the stage operation is unchanged.
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    // The depth test has to wait until after texturing. Tested earlier, the rectangle's own depth
    // would count and the bias would have no effect on the outcome.
    GXSetZCompLoc(GX_FALSE);
    GXSetZTexture(GX_ZT_ADD, GX_TF_Z8, 0x400000); // + 0.25
    // Without the bias 0.375 would pass against the stored 0.5. The blue left at (4, 4) therefore
    // shows that the test used 0.625.
    Rect(0, 0, 8, 8, 0xFF0000FF, 0.375f);         // 0.375 + 0.25 lies behind: hidden
    Rect(16, 0, 8, 8, 0x00FF00FF, 0.125f);        // 0.125 + 0.25 in front: drawn
    EXPECT_EQ(Peek(4, 4) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(Peek(20, 4) & 0xFFFFFF, 0x00FF00u);
    uint32_t depth = 0;
    GXPeekZ(20, 4, &depth);
    // The stored value is 0.125 + 0.25, not the rectangle's 0.125, so the raised depth is also
    // what gets written.
    EXPECT_NEAR(static_cast<double>(depth), 0.375 * 0xFFFFFF, 0x400);
    GXSetZTexture(GX_ZT_DISABLE, GX_TF_Z8, 0);
    GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
}

// A stage side as the processor works it out, on whole numbers: d +- lerp(a, b, c), rounded, clamped, then the
// pixel's 0 to 255.
int StageFormula(int a, int b, int c, int d, bool sub, bool clamp)
{
    // Stretches 0 to 255 onto 0 to 256, so that c = 255 selects b entirely instead of leaving
    // 1/256 of a.
    const int c1 = c + (c >> 7);
    const int lerp = a * (256 - c1) + b * c1;
    // Works with 8 fraction bits; adding 128 rounds to the nearest step. For a = 0, b = 200, c =
    // 128, d = 0: c1 is 129, the product 25800, and 25928 >> 8 gives 101. The shift rounds down
    // for negative sums as well.
    const int v = ((d << 8) + (sub ? -lerp : lerp) + 128) >> 8;
    // The inner clamp is the register's range, the outer one the pixel's. With 8-bit inputs v lies
    // between -255 and 510, so for a single stage both clamp settings end in the same pixel.
    return std::clamp(std::clamp(v, clamp ? 0 : -1024, clamp ? 255 : 1023), 0, 255);
}

// One-stage set-ups of the texture, the vertex colour and constants (the menus' and the HUD's) against the stage
// formula for every pair of an 8-bit texel and an 8-bit vertex colour component: no pixel a step apart, in a format
// with alpha and in the game's without (whose opaque draws write whole pixels, alpha copied as 255).
TEST_F(GXTev, OneStageSetUpsGiveTheStageFormulasPixelsForEveryInput)
{
    // Texel i of 256: every value in each component, in different orders.
    std::vector<uint8_t> texels = gxtest::Tile(GX_TF_RGBA8, 16, 16,
                                                     [](uint32_t x, uint32_t y)
                                                     {
                                                         const uint32_t i = y * 16 + x;
                                                         // The factors 91 and 37 are odd, so modulo 256 each
                                                         // component takes every value exactly once over the
                                                         // 256 texels. The word is packed as alpha, red,
                                                         // green, blue.
                                                         return ((i * 91) & 255) << 24 | i << 16 | (255 - i) << 8 |
                                                                ((i * 37) & 255);
                                                     });
    DCFlushRange(texels.data(), static_cast<uint32_t>(texels.size()));
    GXTexObj obj;
    GXInitTexObj(&obj, texels.data(), 16, 16, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjLOD(&obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    GXLoadTexObj(&obj, GX_TEXMAP0);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    // Used twice, for the GX register and for the expected values in the input function, so both
    // sides always agree.
    const GXColor konst = {0x5A, 0x81, 0xC3, 0x7F};
    GXSetTevKColor(GX_KCOLOR0, konst);
    GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
    GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_K0_A);
    // Vertex colour k of 256 (a quad of 16 x 16 pixels each, over the 16 x 16 texels).
    auto vertexColour = [](uint32_t k) { return k << 24 | ((k * 7) & 255) << 16 | ((k * 13 + 5) & 255) << 8 | (255 - k); };
    // The first four arguments feed the colour side and the next four the alpha side. Operation
    // and clamp are shared by both.
    struct Case
    {
        const char* name;
        GXTevColorArg a, b, c, d;
        GXTevAlphaArg aa, ab, ac, ad;
        GXTevOp op;
        GXBool clamp;
    } cases[] = {
        {"texture x vertex colour", GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA,
         GX_CA_ZERO, GX_TEV_ADD, 1},
        {"texture alone", GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO,
         GX_CA_TEXA, GX_TEV_ADD, 1},
        {"vertex colour alone, as a", GX_CC_RASC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CA_RASA, GX_CA_ZERO,
         GX_CA_ZERO, GX_CA_ZERO, GX_TEV_ADD, 1},
        {"vertex colour towards white by the texture", GX_CC_RASC, GX_CC_ONE, GX_CC_TEXC, GX_CC_ZERO, GX_CA_ZERO,
         GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO, GX_TEV_ADD, 1},
        {"lerp of both by the texture's alpha", GX_CC_TEXC, GX_CC_RASC, GX_CC_TEXA, GX_CC_ZERO, GX_CA_RASA,
         GX_CA_KONST, GX_CA_TEXA, GX_CA_ZERO, GX_TEV_ADD, 1},
        {"added to the vertex colour", GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_RASC, GX_CA_ZERO, GX_CA_TEXA,
         GX_CA_RASA, GX_CA_RASA, GX_TEV_ADD, 1},
        {"taken from the vertex colour, unclamped", GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_RASC, GX_CA_TEXA,
         GX_CA_ZERO, GX_CA_RASA, GX_CA_RASA, GX_TEV_SUB, 0},
        {"texture taken from konstant, whole", GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_KONST, GX_CA_ZERO,
         GX_CA_TEXA, GX_CA_ZERO, GX_CA_KONST, GX_TEV_SUB, 1},
        {"konstant x vertex colour", GX_CC_ZERO, GX_CC_KONST, GX_CC_RASC, GX_CC_TEXC, GX_CA_ZERO, GX_CA_KONST,
         GX_CA_RASA, GX_CA_ZERO, GX_TEV_ADD, 1},
    };
    // Works out one stage argument for one component as the formula's whole number. Colour and
    // alpha arguments are separate enumerations, hence the flag that says which one arg belongs
    // to.
    auto input = [&](int arg, bool alpha, const uint8_t tex[4], const uint8_t ras[4], int component)
    {
        const uint8_t k[4] = {konst.r, konst.g, konst.b, konst.a};
        if (alpha)
            return arg == GX_CA_TEXA ? tex[3] : arg == GX_CA_RASA ? ras[3] : arg == GX_CA_KONST ? k[3] : 0;
        switch (arg)
        {
        case GX_CC_TEXC:
            return static_cast<int>(tex[component]);
        // The alpha texel stands in for red, green and blue alike, so component is ignored here.
        case GX_CC_TEXA:
            return static_cast<int>(tex[3]);
        case GX_CC_RASC:
            return static_cast<int>(ras[component]);
        case GX_CC_ONE:
            return 255;
        case GX_CC_KONST:
            return static_cast<int>(k[component]);
        // Covers GX_CC_ZERO, and also any argument not listed above. A new case with a register or
        // a half input needs its own branch first, or it would be expected as 0.
        default:
            return 0;
        }
    };
    std::vector<uint8_t> tiled(GXGetTexBufferSize(256, 256, GX_TF_RGBA8, GX_FALSE, 0));
    std::vector<uint8_t> rgba(256 * 256 * 4);
    for (const GXPixelFmt format : {GX_PF_RGBA6_Z24, GX_PF_RGB8_Z24})
    for (const Case& c : cases)
    {
        // The expected colours are full 8-bit values in both formats; nothing is cut to 6 bits for
        // the one with alpha.
        const bool hasAlpha = format == GX_PF_RGBA6_Z24;
        GXSetPixelFmt(format, GX_ZC_LINEAR);
        GXSetTevColorIn(GX_TEVSTAGE0, c.a, c.b, c.c, c.d);
        GXSetTevAlphaIn(GX_TEVSTAGE0, c.aa, c.ab, c.ac, c.ad);
        GXSetTevColorOp(GX_TEVSTAGE0, c.op, GX_TB_ZERO, GX_CS_SCALE_1, c.clamp, GX_TEVPREV);
        GXSetTevAlphaOp(GX_TEVSTAGE0, c.op, GX_TB_ZERO, GX_CS_SCALE_1, c.clamp, GX_TEVPREV);
        // Colour 18 goes to x 32, y 16. Sixteen texels over sixteen pixels with nearest filtering
        // put one texel on each pixel, so the 256 squares show all 65536 pairs. They cover the
        // whole area without blending, which overwrites the case before.
        for (uint32_t k = 0; k < 256; ++k)
            Rect(static_cast<float>(k % 16 * 16), static_cast<float>(k / 16 * 16), 16, 16, vertexColour(k));
        // Copies the area one to one into a texture, so that all pixels are read in one go.
        GXSetTexCopySrc(0, 0, 256, 256);
        GXSetTexCopyDst(256, 256, GX_TF_RGBA8, GX_FALSE);
        GXCopyTex(tiled.data(), GX_FALSE);
        // The copy must have finished before the processor decodes the buffer.
        GXDrawDone();
        ASSERT_TRUE(GXHost_DecodeTexture(tiled.data(), tiled.size(), 256, 256, GX_TF_RGBA8, nullptr, rgba.data()));
        int wrong = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
            {
                // Recovers the pair from the position: pixel (37, 20) is texel 4 * 16 + 5 = 69
                // under vertex colour 1 * 16 + 2 = 18.
                const uint32_t i = static_cast<uint32_t>((y % 16) * 16 + x % 16);
                // Has to stay the same expression as in the texture above, since the expected
                // value is built from it.
                const uint32_t t = ((i * 91) & 255) << 24 | i << 16 | (255 - i) << 8 | ((i * 37) & 255);
                const uint32_t v = vertexColour(static_cast<uint32_t>((y / 16) * 16 + x / 16));
                // Reorders to red, green, blue, alpha, so that component 3 is alpha for the texel,
                // the vertex colour and the decoded pixel.
                const uint8_t tex[4] = {static_cast<uint8_t>(t >> 16), static_cast<uint8_t>(t >> 8),
                                        static_cast<uint8_t>(t), static_cast<uint8_t>(t >> 24)};
                const uint8_t ras[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                        static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
                for (int component = 0; component < 4; ++component)
                {
                    const bool alpha = component == 3;
                    const int expected = StageFormula(
                        input(alpha ? static_cast<int>(c.aa) : static_cast<int>(c.a), alpha, tex, ras, component),
                        input(alpha ? static_cast<int>(c.ab) : static_cast<int>(c.b), alpha, tex, ras, component),
                        input(alpha ? static_cast<int>(c.ac) : static_cast<int>(c.c), alpha, tex, ras, component),
                        input(alpha ? static_cast<int>(c.ad) : static_cast<int>(c.d), alpha, tex, ras, component), c.op == GX_TEV_SUB, c.clamp);
                    const int wanted = alpha && !hasAlpha ? 255 : expected;
                    const int got = rgba[(static_cast<size_t>(y) * 256 + static_cast<size_t>(x)) * 4 +
                                         static_cast<size_t>(component)];
                    // The counter rises for each wrong component, but only the first five are
                    // printed. The check after the loops reports the total.
                    if (got != wanted && ++wrong <= 5)
                        ADD_FAILURE() << c.name << (hasAlpha ? "" : " (no alpha)") << ": pixel " << x << "," << y
                                      << " component " << component << " is " << got << ", the formula gives "
                                      << wanted;
                }
            }
        EXPECT_EQ(wrong, 0) << c.name << (hasAlpha ? "" : " (no alpha)");
    }
}

// Every kind of stage input, operation, konstant, swap, indirect stage, generator, channel, fog and alpha
// compare is generated and must be taken by the driver.
TEST_F(GXTev, EveryKindOfSetUpCompiles)
{
    std::vector<uint8_t> texels(32 * 32 * 4, 0x80);
    DCFlushRange(texels.data(), static_cast<uint32_t>(texels.size()));
    GXTexObj tex;
    GXInitTexObj(&tex, texels.data(), 32, 32, GX_TF_RGBA8, GX_REPEAT, GX_REPEAT, GX_FALSE);
    // All eight maps hold the same texture, as the stages below pick maps by number and the
    // picture itself is not compared.
    for (int map = 0; map < 8; ++map)
        GXLoadTexObj(&tex, static_cast<GXTexMapID>(map));
    GXSetNumTexGens(8);
    const GXTexGenType types[] = {GX_TG_MTX3x4, GX_TG_MTX2x4, GX_TG_BUMP0, GX_TG_SRTG};
    const GXTexGenSrc sources[] = {GX_TG_POS, GX_TG_NRM, GX_TG_TEX0, GX_TG_TEXCOORD0, GX_TG_COLOR0};
    // Types repeat every 4 and sources every 5, so the eight generators are all different pairs. A
    // texture matrix takes three rows, hence the step of 3 * i; odd generators also normalise and
    // use a post matrix.
    for (int i = 0; i < 8; ++i)
        GXSetTexCoordGen2(static_cast<GXTexCoordID>(i), types[i % 4], sources[i % 5],
                          i % 3 == 0 ? GX_IDENTITY : GX_TEXMTX0 + 3 * i, i % 2 ? GX_TRUE : GX_FALSE,
                          i % 2 ? GX_PTTEXMTX0 : GX_PTIDENTITY);
    GXSetNumChans(2);
    // The masks name lights by bit: 0xF is lights 0 to 3, 0x3 lights 0 and 1, 0x80 light 7.
    GXSetChanCtrl(GX_COLOR0, GX_TRUE, GX_SRC_VTX, GX_SRC_REG, 0xF, GX_DF_SIGN, GX_AF_SPEC);
    GXSetChanCtrl(GX_ALPHA0, GX_TRUE, GX_SRC_REG, GX_SRC_VTX, 0x3, GX_DF_CLAMP, GX_AF_SPOT);
    GXSetChanCtrl(GX_COLOR1A1, GX_TRUE, GX_SRC_REG, GX_SRC_REG, 0x80, GX_DF_NONE, GX_AF_NONE);
    GXSetNumIndStages(3);
    for (int k = 0; k < 3; ++k)
    {
        GXSetIndTexOrder(static_cast<GXIndTexStageID>(k), static_cast<GXTexCoordID>(k), static_cast<GXTexMapID>(k));
        GXSetIndTexCoordScale(static_cast<GXIndTexStageID>(k), static_cast<GXIndTexScale>(k), GX_ITS_2);
        const float m[2][3] = {{0.5f, 0.0f, 0.1f}, {0.0f, 0.5f, -0.1f}};
        // The scale exponent runs through -1, 0 and 1, so both signs and zero occur.
        GXSetIndTexMtx(static_cast<GXIndTexMtxID>(GX_ITM_0 + k), m, static_cast<int8_t>(k - 1));
    }
    GXSetNumTevStages(16);
    const GXChannelID channels[] = {GX_COLOR0A0, GX_COLOR1A1, GX_COLOR_ZERO, GX_COLOR_NULL};
    for (int s = 0; s < 16; ++s)
    {
        const GXTevStageID st = static_cast<GXTevStageID>(s);
        // Stage 8 has no coordinate, and stages 4, 9 and 14 have no texture map, which brings in
        // the set-ups with one of the two absent.
        GXSetTevOrder(st, static_cast<GXTexCoordID>(s % 9 == 8 ? static_cast<int>(GX_TEXCOORD_NULL) : s % 8),
                      s % 5 == 4 ? static_cast<uint32_t>(GX_TEXMAP_NULL) : static_cast<uint32_t>(s % 8),
                      channels[s % 4]);
        // Over sixteen stages each of the 16 colour arguments appears once in every position; the
        // eight alpha arguments appear twice.
        GXSetTevColorIn(st, static_cast<GXTevColorArg>(s % 16), static_cast<GXTevColorArg>((s + 5) % 16),
                        static_cast<GXTevColorArg>((s + 9) % 16), static_cast<GXTevColorArg>((s + 13) % 16));
        GXSetTevAlphaIn(st, static_cast<GXTevAlphaArg>(s % 8), static_cast<GXTevAlphaArg>((s + 3) % 8),
                        static_cast<GXTevAlphaArg>((s + 5) % 8), static_cast<GXTevAlphaArg>((s + 7) % 8));
        const GXTevOp ops[] = {GX_TEV_ADD,          GX_TEV_SUB,          GX_TEV_COMP_R8_GT,    GX_TEV_COMP_R8_EQ,
                               GX_TEV_COMP_GR16_GT, GX_TEV_COMP_GR16_EQ, GX_TEV_COMP_BGR24_GT, GX_TEV_COMP_BGR24_EQ,
                               GX_TEV_COMP_RGB8_GT, GX_TEV_COMP_RGB8_EQ};
        // The colour side meets all ten operations in stages 0 to 9, and the alpha side runs three
        // ahead, so the two differ in every stage.
        GXSetTevColorOp(st, ops[s % 10], static_cast<GXTevBias>(s % 3), static_cast<GXTevScale>(s % 4), s % 2,
                        static_cast<GXTevRegID>(s % 4));
        GXSetTevAlphaOp(st, ops[(s + 3) % 10], static_cast<GXTevBias>((s + 1) % 3),
                        static_cast<GXTevScale>((s + 2) % 4), (s + 1) % 2, static_cast<GXTevRegID>((s + 1) % 4));
        // Selectors 0x08 to 0x0B are left out. Stages 8 to 15 give 0x0C, 0x0F, 0x12, 0x15, 0x18,
        // 0x1B, 0x1E and 0x0D.
        GXSetTevKColorSel(st, static_cast<GXTevKColorSel>(s < 8 ? s : 0x0C + (s - 8) * 3 % 20));
        GXSetTevKAlphaSel(st, static_cast<GXTevKAlphaSel>(s < 8 ? s : 0x10 + (s - 8) * 2));
        GXSetTevSwapMode(st, static_cast<GXTevSwapSel>(s % 4), static_cast<GXTevSwapSel>((s + 1) % 4));
        // Stages 1, 4, 7, 10 and 13 are indirect. As s % 3 is 1 for each, they share indirect
        // stage 1 and its matrix, while their formats cover all four values.
        if (s % 3 == 1)
            GXSetTevIndirect(st, static_cast<GXIndTexStageID>(s % 3), static_cast<GXIndTexFormat>(s % 4),
                             static_cast<GXIndTexBiasSel>(s % 8), static_cast<GXIndTexMtxID>(GX_ITM_0 + s % 3),
                             static_cast<GXIndTexWrap>(s % 7), static_cast<GXIndTexWrap>((s + 2) % 7), s % 2, 0,
                             GX_ITBA_OFF);
        else
            GXSetTevDirect(st);
    }
    for (int table = 0; table < 4; ++table)
        GXSetTevSwapModeTable(static_cast<GXTevSwapSel>(table), static_cast<GXTevColorChan>(table),
                              static_cast<GXTevColorChan>((table + 1) % 4), GX_CH_BLUE, GX_CH_ALPHA);
    const GXFogType fogs[] = {GX_FOG_NONE,         GX_FOG_PERSP_LIN,     GX_FOG_PERSP_EXP, GX_FOG_PERSP_EXP2,
                              GX_FOG_PERSP_REVEXP, GX_FOG_PERSP_REVEXP2, GX_FOG_ORTHO_LIN};
    const GXAlphaOp alphaOps[] = {GX_AOP_AND, GX_AOP_OR, GX_AOP_XOR, GX_AOP_XNOR};
    const GXZTexOp zops[] = {GX_ZT_DISABLE, GX_ZT_ADD, GX_ZT_REPLACE};
    // The lists have different lengths, so no two passes share a combination: pass 7 returns to
    // the first fog type but brings another compare, alpha operation and depth operation.
    for (int i = 0; i < 8; ++i)
    {
        GXSetFog(fogs[i % 7], 0.0f, 1.0f, 0.0f, 1.0f, {10, 20, 30, 40});
        GXSetAlphaCompare(static_cast<GXCompare>(i % 8), 10, alphaOps[i % 4], static_cast<GXCompare>((i + 3) % 8), 200);
        GXSetZTexture(zops[i % 3], i % 2 ? GX_TF_Z16 : GX_TF_Z24X8, 16);
        Rect(static_cast<float>(i) * 10.0f, 0, 8, 8, 0x80808080);
    }
    const GXRenderer::Stats stats = GXRenderer::GetStats();
    // Eight different set-ups must give eight programs. A lower count would mean that two of them
    // were taken for the same one, a higher count that a draw built more than one.
    EXPECT_EQ(stats.programsBuilt, 8u);
    EXPECT_EQ(stats.draws, 8u);
}
} // namespace
