// Drawing a material's pass, read back from the GX state: the model's alpha switching the blend, the blend table,
// the alpha test, the cull table, konstants and matrices set at run time, the shadow stages of a receiver, UV
// transforms on the generators, and the passes a scripted shader gives a material.
#include "MaterialTestSupport.h"

#include "ZQ2D/ZQ2D.h"
#include "ZQLight/WIILight.h"
#include "tests/support/GXCallLog.h"

namespace
{
// Each test sets something on a material or model, applies pass 0 and compares what the headless
// GX then holds. The expected values are therefore register contents and not the material's own
// fields, unless a test reads those directly.
class MaterialPassTest : public MaterialTest
{
  protected:
    void Apply(tWIIMaterial* pMaterial, tWIIModel* pModel, bool shadowReceiver = false, long biasZ = 0)
    {
        // Marks the TEV state as stale before each apply, so that the checks read what this apply
        // sent and not what an earlier one left behind.
        tTEV::SetDirty();
        pMaterial->ApplyPass(0, biasZ, pModel, &m_ModelView, shadowReceiver);
    }
    // A copy of the unit matrix, because ApplyPass is given the address of a matrix the test owns.
    msmatrix m_ModelView = *ZQMatrix_GetUnity();
};

// One material goes through the steps in order. The last step repeats the first after two blended
// ones, which shows that the opaque state is restored and not merely the starting state.
TEST_F(MaterialPassTest, ModelAlphaBelowOpaqueBlendsThePassAndOpaqueRestoresIt)
{
    tWIIMaterial* pOpaque = Make("Opaque", {{"TEXTURED", {B}}});
    ASSERT_NE(pOpaque, nullptr);
    EXPECT_FALSE(pOpaque->IsTransparent());
    const GXHostState& st = GXHost_GetState();
    tWIIModel model;
    struct Step
    {
        long Alpha;
        // Below 255 the pass blends by source alpha and stops writing depth, while the depth test
        // stays on with the same function. The material colour carries the model's alpha through
        // unchanged.
        int Mode, Src, Dst, ZUpdate, MatAlpha;
    } steps[] = {
        {255, GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, 1, 255},
        {128, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, 0, 128},
        {64, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, 0, 64},
        {255, GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, 1, 255},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE("alpha " + std::to_string(s.Alpha));
        model.SetAlpha(s.Alpha);
        Apply(pOpaque, &model);
        EXPECT_EQ(st.blendMode, s.Mode);
        EXPECT_EQ(st.blendSrc, s.Src);
        EXPECT_EQ(st.blendDst, s.Dst);
        EXPECT_EQ(st.zUpdate, s.ZUpdate);
        EXPECT_EQ(st.zEnable, 1);
        EXPECT_EQ(st.zFunc, GX_LEQUAL);
        EXPECT_EQ(st.matColor[0].a, s.MatAlpha);
        // The answer follows the last applied alpha and not the loaded blend: true after 128 and
        // 64, false again after 255.
        EXPECT_EQ(pOpaque->IsTransparent(), s.Alpha < 255);
    }
}

// Here the loaded blend is already BLEND_BLENDED, so the model's alpha changes only its value. The
// loaded 64 is replaced on the first apply.
TEST_F(MaterialPassTest, BlendedMaterialTakesTheModelsAlphaAsItsBlendValue)
{
    tWIIMaterial* pBlended = Make("Blended", {{"TEXTURED", {A}, {tMaterialBlend::BLEND_BLENDED, 64}}});
    ASSERT_NE(pBlended, nullptr);
    EXPECT_TRUE(pBlended->IsTransparent());
    EXPECT_TRUE(pBlended->GetOverrideAlpha());
    EXPECT_EQ(pBlended->GetLoadedBlendType(), tMaterialBlend::BLEND_BLENDED);
    tWIIModel model;
    const tMaterialBlend* pBlend = pBlended->GetEffect(0)->GetBlend(0);
    model.SetAlpha(128);
    Apply(pBlended, &model);
    EXPECT_EQ(pBlend->m_BlendType, tMaterialBlend::BLEND_BLENDED);
    // The model's alpha is divided by 255, so that 255 gives exactly 1. Values given to AddEffect
    // are divided by 256 instead, where 128 becomes 0.5.
    EXPECT_FLOAT_EQ(pBlend->m_BlendValue, 128.0f / 255.0f);
    model.SetAlpha(255);
    Apply(pBlended, &model);
    EXPECT_EQ(pBlend->m_BlendType, tMaterialBlend::BLEND_BLENDED);
    EXPECT_FLOAT_EQ(pBlend->m_BlendValue, 1.0f);
    // At full alpha the material still counts as transparent and still leaves depth alone, unlike
    // the opaque material of the test before.
    EXPECT_TRUE(pBlended->IsTransparent());
    EXPECT_EQ(GXHost_GetState().zUpdate, 0);
}

// The rows share one material and their order matters. The modulate row expects the factors of the
// row before it, so moving it changes what it must expect.
TEST_F(MaterialPassTest, BlendTypesProgramTheBlendTable)
{
    tWIIMaterial* pMaterial = Make("Table", {{"TEXTURED", {B}}});
    ASSERT_NE(pMaterial, nullptr);
    const GXHostState& st = GXHost_GetState();
    struct Row
    {
        long Type;
        int Mode, Src, Dst;
    } rows[] = {
        {tMaterialBlend::BLEND_ADDITIVE, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE},
        {tMaterialBlend::BLEND_SUBTRACTIVE, GX_BM_SUBTRACT, GX_BL_SRCALPHA, GX_BL_ONE},
        {tMaterialBlend::BLEND_AVERAGED, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA},
        {tMaterialBlend::BLEND_BLENDED, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA},
        {tMaterialBlend::BLEND_LIGHTMAP, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA},
        {tMaterialBlend::BLEND_MODULATEADD, GX_BM_BLEND, GX_BL_ONE, GX_BL_SRCALPHA},
        // Modulate leaves the pass as it was.
        {tMaterialBlend::BLEND_MODULATE, GX_BM_BLEND, GX_BL_ONE, GX_BL_SRCALPHA},
        {tMaterialBlend::BLEND_NONE, GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE("blend " + std::to_string(r.Type));
        pMaterial->SetBlendMode(r.Type);
        // The loaded type follows SetBlendMode for modulate too, although that type programs
        // nothing new.
        EXPECT_EQ(pMaterial->GetLoadedBlendType(), r.Type);
        // Without a model there is no alpha to override the blend, so the state comes from the
        // material alone.
        Apply(pMaterial, nullptr);
        EXPECT_EQ(st.blendMode, r.Mode);
        EXPECT_EQ(st.blendSrc, r.Src);
        EXPECT_EQ(st.blendDst, r.Dst);
        EXPECT_EQ(st.logicOp, GX_LO_NOOP);
    }
}

// 0x1A0 is cut to its low byte 0xA0. GX_NEVER and GX_ALWAYS compare with nothing, so their
// reference is sent as 0 although 0x55 was given.
TEST_F(MaterialPassTest, AlphaTestTakesTheLowByteForComparingFunctions)
{
    tWIIMaterial* pMaterial = Make("AlphaTest", {{"TEXTURED", {B}}});
    ASSERT_NE(pMaterial, nullptr);
    const GXHostState& st = GXHost_GetState();
    struct Row
    {
        unsigned long Ref, Func;
        int Comp, Value;
    } rows[] = {
        {0x1A0, GX_GREATER, GX_GREATER, 0xA0},
        {0x80, GX_LESS, GX_LESS, 0x80},
        {0x55, GX_NEVER, GX_NEVER, 0},
        {0x55, GX_ALWAYS, GX_ALWAYS, 0},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE("function " + std::to_string(r.Func));
        pMaterial->SetAlphaTest(r.Ref, r.Func);
        Apply(pMaterial, nullptr);
        EXPECT_EQ(st.alphaComp0, r.Comp);
        EXPECT_EQ(st.alphaRef0, r.Value);
        // GX joins two comparisons. With the second one passing every pixel and the two joined by
        // AND, the first alone decides.
        EXPECT_EQ(st.alphaOp, GX_AOP_AND);
        EXPECT_EQ(st.alphaComp1, GX_ALWAYS);
        EXPECT_EQ(st.alphaRef1, 0);
    }
    // A function beyond "always" is reported and programs nothing.
    pMaterial->SetAlphaTest(0x10, 9);
    EXPECT_EQ(m_Reports.Count("Unexpected AlphaFunc (9)"), 1);
    Apply(pMaterial, nullptr);
    // Still the function of the last table row, which shows that the refused call left the earlier
    // test in place.
    EXPECT_EQ(st.alphaComp0, GX_ALWAYS);
}

// Map A has alpha and map B has none. Without a blend, A's pass drops pixels whose alpha is below
// 9; the same map drawn additively keeps them, as does the map without alpha.
TEST_F(MaterialPassTest, OpaqueMapWithAlphaGetsTheAlphaCutOut)
{
    tWIIMaterial* pCutOut = Make("CutOut", {{"TEXTURED", {A}}});
    tWIIMaterial* pSolid = Make("Solid", {{"TEXTURED", {B}}});
    tWIIMaterial* pAdded = Make("Added", {{"TEXTURED", {A}, {tMaterialBlend::BLEND_ADDITIVE, 0}}});
    const GXHostState& st = GXHost_GetState();
    const struct
    {
        tWIIMaterial* pMaterial;
        int Comp, Ref;
    } rows[] = {{pCutOut, GX_GEQUAL, 9}, {pSolid, GX_ALWAYS, 0}, {pAdded, GX_ALWAYS, 0}};
    for (const auto& r : rows)
    {
        ASSERT_NE(r.pMaterial, nullptr);
        SCOPED_TRACE(r.pMaterial->GetName());
        Apply(r.pMaterial, nullptr);
        EXPECT_EQ(st.alphaComp0, r.Comp);
        EXPECT_EQ(st.alphaRef0, r.Ref);
    }
}

// The mirror switch exchanges front and back, because a mirrored view turns the winding of each
// triangle round. The two modes that draw both sides are the same either way.
TEST_F(MaterialPassTest, CullModesFollowTheTableAndTheMirrorSwitch)
{
    tWIIMaterial* pMaterial = Make("Cull", {{"TEXTURED", {B}}});
    ASSERT_NE(pMaterial, nullptr);
    struct Row
    {
        long Mode;
        bool Mirrored;
        int Cull;
    } rows[] = {
        {tZQMaterial::CULL_NONE, false, GX_CULL_NONE},   {tZQMaterial::CULL_CW, false, GX_CULL_FRONT},
        {tZQMaterial::CULL_CCW, false, GX_CULL_BACK},    {tZQMaterial::CULL_INVALID, false, GX_CULL_NONE},
        {tZQMaterial::CULL_NONE, true, GX_CULL_NONE},    {tZQMaterial::CULL_CW, true, GX_CULL_BACK},
        {tZQMaterial::CULL_CCW, true, GX_CULL_FRONT},    {tZQMaterial::CULL_INVALID, true, GX_CULL_NONE},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE("mode " + std::to_string(r.Mode) + (r.Mirrored ? " mirrored" : ""));
        pMaterial->SetCullMode(r.Mode);
        // The switch is a static shared by all materials, so each row sets it along with the mode
        // and does not depend on the row before.
        tWIIMaterial::m_bReverseCullMode = r.Mirrored;
        Apply(pMaterial, nullptr);
        EXPECT_EQ(GXHost_GetState().cullMode, static_cast<uint32_t>(r.Cull));
    }
    // A cull mode no table row holds is reported and draws both sides.
    pMaterial->SetCullMode(9);
    Apply(pMaterial, nullptr);
    EXPECT_EQ(m_Reports.Count("Invalid m_CullMode (9)"), 1);
    EXPECT_EQ(GXHost_GetState().cullMode, static_cast<uint32_t>(GX_CULL_NONE));
}

TEST_F(MaterialPassTest, ConstantDataSetsKonstantsAndMatrices)
{
    tWIIMaterial* pMaterial = Make("Konst", {{"TEXTURED", {B}}});
    ASSERT_NE(pMaterial, nullptr);
    // The four registers, claimed as a shader script's pass claims them.
    for (int k = 0; k < 4; ++k)
    {
        // AddKonstant32 hands the selectors back through these pointers. The test needs only the
        // claimed registers, so it does not read them.
        GXTevKColorSel colour;
        GXTevKAlphaSel alpha;
        ASSERT_TRUE(pMaterial->GetPass(0)->AddKonstant32({0, 0, 0, 0}, &colour, &alpha, false));
    }
    const GXHostState& st = GXHost_GetState();
    float half = 0.5f;
    // The fourth argument tells floats (1) from integers (2) and the fifth gives the number of
    // values. A single float fills all four channels: 0.5 * 255 = 127.5, cut to 127.
    pMaterial->SetConstantData(0, 2, &half, 1, 1, false, 0);
    uint32_t word = 0x11223344;
    // A single integer is a packed colour, red in the highest byte, so 0x11223344 gives 0x11,
    // 0x22, 0x33, 0x44.
    pMaterial->SetConstantData(0, 1, &word, 2, 1, false, 0);
    int32_t bytes[4] = {1, 2, 3, 255};
    // Four integers are taken one per channel. This call counts konstants from register 12, so 15
    // lands in konstant 3.
    pMaterial->SetMShaderConstant(0, 12 + 3, bytes, 2, 4, false, 0);
    // The konstants are checked only after the pass is applied; the matrices further down go to GX
    // within the call itself.
    Apply(pMaterial, nullptr);
    const auto rgba = [](GXColor c) { return std::vector<int>{c.r, c.g, c.b, c.a}; };
    EXPECT_EQ(rgba(st.kColor[2]), (std::vector<int>{127, 127, 127, 127}));
    EXPECT_EQ(rgba(st.kColor[1]), (std::vector<int>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(rgba(st.kColor[3]), (std::vector<int>{1, 2, 3, 255}));

    // Rows of four floats: a matrix loaded at once into matrix slot Reg + 12; integers are refused.
    {
        // The log lives only in this block, so it counts just the loads made by the three calls
        // below.
        tGXCallLog log;
        float rows[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        // Eight floats are two rows, and twelve in the next call are three. The register numbers 0
        // and 1 here mean matrix slots 12 and 13, not konstants: the number of values decides
        // which.
        pMaterial->SetConstantData(0, 0, rows, 1, 8, false, 0);
        pMaterial->SetConstantData(0, 1, rows, 1, 12, false, 0);
        pMaterial->SetConstantData(0, 2, rows, 2, 12, false, 0);
        EXPECT_EQ(log.Count("GXLoadTexMtxImm", 12), 1u);
        EXPECT_EQ(log.Count("GXLoadTexMtxImm", 13), 1u);
        // The total closes the gap left by the two counts above: the refused integer matrix was
        // not loaded into some other slot either.
        EXPECT_EQ(log.Count("GXLoadTexMtxImm"), 2u);
        EXPECT_EQ(m_Reports.Count("Matrices must have floating point values"), 1);
    }

    // Each bad call is reported and changes nothing.
    struct Bad
    {
        // Each row breaks one rule: values must be given, 2 is not a usable count, the material
        // has only effect 0, and konstants run from 0 to 3.
        long Reg;
        void* pValues;
        unsigned long Size;
        long Effect;
        const char* Report;
    } bad[] = {
        {0, nullptr, 1, 0, "pValues cannot be NULL"},
        {0, &half, 2, 0, "Size does not match supported inputs"},
        {0, &half, 1, 1, "Invalid effect index"},
        {4, &half, 1, 0, "Invalid Register (4)"},
    };
    for (const Bad& b : bad)
    {
        m_Reports.Clear();
        pMaterial->SetConstantData(0, b.Reg, b.pValues, 1, b.Size, false, b.Effect);
        EXPECT_EQ(m_Reports.Count(b.Report), 1) << b.Report;
    }
    Apply(pMaterial, nullptr);
    // Konstant 2 still holds the value set at the start, after four refused calls and another
    // apply.
    EXPECT_EQ(rgba(st.kColor[2]), (std::vector<int>{127, 127, 127, 127}));
}

// A receiver's pass gains one darkening stage per light that casts onto it, after the pass's own stages.
TEST_F(MaterialPassTest, ShadowReceiverGetsAStagePerCastingLight)
{
    tWIIMaterial* pMaterial = Make("Receiver", {{"TEXTURED", {B}}});
    ASSERT_NE(pMaterial, nullptr);
    // The lights differ in one respect each: "casting" has a target, an occluder and a matrix of
    // the shadow range, "idle" lacks the occluder, "noTarget" the target, and "unset" has a matrix
    // outside the range.
    tWIILight casting("casting"), idle("idle"), noTarget("noTarget"), unset("unset");
    for (tWIILight* p : {&casting, &idle, &unset})
        p->SetRenderTarget(Bitmap(C));
    casting.IncOccluderCount();
    unset.IncOccluderCount();
    casting.SetTextureMatrixReg(GX_TEXMTX7);
    idle.SetTextureMatrixReg(GX_TEXMTX8);
    noTarget.SetTextureMatrixReg(GX_TEXMTX8);
    unset.SetTextureMatrixReg(GX_TEXMTX0);
    const GXHostState& st = GXHost_GetState();

    struct Row
    {
        const char* Name;
        std::vector<tWIILight*> Lights;
        bool Receiver;
        long Bias;
        long Quality;
        std::vector<uint32_t> Matrices; // of the shadow stages, in order
        const char* Report;
    } rows[] = {
        {"one casting light", {&casting}, true, 0, 0, {GX_TEXMTX7}, nullptr},
        {"not a receiver", {&casting}, false, 0, 0, {}, nullptr},
        {"depth-biased pass", {&casting}, true, 1, 0, {}, nullptr},
        {"light without occluders", {&idle, &casting}, true, 0, 0, {GX_TEXMTX7}, nullptr},
        {"every light at the top quality", {&idle, &casting}, true, 0, 3, {GX_TEXMTX8, GX_TEXMTX7}, nullptr},
        {"light without a target", {&noTarget}, true, 0, 3, {}, nullptr},
        {"matrix outside the shadow range", {&unset}, true, 0, 0, {}, "Light texture matrix register not setup"},
    };
    tWIIModel model;
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.Name);
        m_Reports.Clear();
        // Built anew for each row. It lives until the end of the loop body, so it is still there
        // when Apply reads the model's lights.
        std::vector<tWIIModel::tLightInfo> infos;
        for (tWIILight* p : r.Lights)
            infos.push_back({p, 100.0f, 1.0f});
        model.SetLights(infos.data(), static_cast<long>(infos.size()));
        // A static of the model class. At 3 a light gets its stage even without occluders, so
        // "idle" counts there and is passed over at 0. It still needs a render target.
        tZQModel::SetShadowQuality(r.Quality);
        Apply(pMaterial, &model, r.Receiver, r.Bias);
        // The pass's own counts are where the shadow stages begin. These stages are added to the
        // GX state only; the pass object does not count them, so the numbers are right even when
        // read after the apply.
        const int own = pMaterial->GetPass(0)->GetNumStages();
        const int gens = pMaterial->GetPass(0)->GetNumTexGens();
        const int maps = pMaterial->GetPass(0)->GetNumTextures();
        if (r.Bias != 0)
        {
            // The depth-bias pass takes a stage and a generator of its own; none reads the light's matrix.
            for (int g = 0; g < st.numTexGens; ++g)
                EXPECT_NE(st.texGen[g].mtx, static_cast<uint32_t>(GX_TEXMTX7));
            continue;
        }
        // Asserted because the loop below indexes the stages by these counts. With "idle" and
        // "casting" at quality 3, stage own reads GX_TEXMTX8 and stage own + 1 reads GX_TEXMTX7.
        ASSERT_EQ(st.numTevStages, own + static_cast<int>(r.Matrices.size()));
        EXPECT_EQ(st.numTexGens, gens + static_cast<int>(r.Matrices.size()));
        for (size_t k = 0; k < r.Matrices.size(); ++k)
        {
            const GXHostTevStage& t = st.tev[own + static_cast<int>(k)];
            EXPECT_EQ(t.texCoord, gens + static_cast<int>(k));
            EXPECT_EQ(t.texMap, maps + static_cast<int>(k));
            // The zero channel makes the rasterised colour black, which the colour inputs below
            // rely on.
            EXPECT_EQ(t.channel, GX_COLOR_ZERO);
            // A TEV stage gives d + (1 - c) * a + c * b. With b black and d zero this is the
            // previous colour times (1 - shadow texel): a black texel leaves the pixel alone, a
            // white one makes it black.
            EXPECT_EQ((std::vector<int>{t.colorIn.a, t.colorIn.b, t.colorIn.c, t.colorIn.d}),
                      (std::vector<int>{GX_CC_CPREV, GX_CC_RASC, GX_CC_TEXC, GX_CC_ZERO}));
            EXPECT_EQ(t.colorOp.reg, GX_TEVPREV);
            const GXHostTexGen& g = st.texGen[gens + static_cast<int>(k)];
            // The light's matrix turns the vertex position into texture coordinates. The 3x4 form
            // yields a third coordinate to divide by, which a projected map needs.
            EXPECT_EQ(g.type, GX_TG_MTX3x4);
            EXPECT_EQ(g.src, GX_TG_POS);
            EXPECT_EQ(g.mtx, r.Matrices[k]);
        }
        if (r.Report != nullptr)
        {
            EXPECT_EQ(m_Reports.Count(r.Report), 1);
        }
    }
    // The quality is static and would otherwise carry over into later tests.
    tZQModel::SetShadowQuality(0);
    // The next plain apply sends the pass's own stage count again.
    model.SetLights(nullptr, 0);
    // Still a receiver, but with no lights: the stages added by the rows before must not linger in
    // the stage count.
    Apply(pMaterial, &model, true);
    EXPECT_EQ(st.numTevStages, pMaterial->GetPass(0)->GetNumStages());
}

TEST_F(MaterialPassTest, UVTransformsMoveTheGeneratorsAndLoadTheirMatrices)
{
    const long add = tMaterialBlend::BLEND_ADDITIVE;
    tWIIMaterial* pMaterial = Make("Scroll", {{"DUALPASS", {A, B}, {add, 0, add, 0}}});
    ASSERT_NE(pMaterial, nullptr);
    tTEV* pPass = pMaterial->GetPass(0);
    // Finds the generator through the stage's coordinate ID, so the test does not assume that
    // stage and generator have the same number.
    const auto genOf = [&](int stage) { return pPass->GetTexGen(pPass->GetStage(stage)->GetTexCoordID()); };

    // Only map B's stage follows the transform of B.
    const tZQBitmap* only[] = {Bitmap(B)};
    // The result tells whether any generator changed. That is why the same call made again returns
    // false, and so does one naming only a bitmap this material does not use.
    EXPECT_TRUE(pMaterial->SetTransformUV(true, only, 1, false));
    EXPECT_EQ(genOf(0)->GetMtxID(), static_cast<uint32_t>(GX_IDENTITY));
    EXPECT_EQ(genOf(1)->GetMtxID(), static_cast<uint32_t>(GX_TEXMTX2));
    EXPECT_FALSE(pMaterial->SetTransformUV(true, only, 1, false)) << "nothing changed";
    pMaterial->SetTransformUVParam(0, 0.25f, 0.5f, 2.0f, 1.0f, nullptr);
    Apply(pMaterial, nullptr);
    // GX numbers its texture matrices by rows, three to a matrix, so the distance from GX_TEXMTX0
    // is divided by 3: GX_TEXMTX2 is index 2.
    const float(*m)[4] = GXHost_GetState().texMtx[(GX_TEXMTX2 - GX_TEXMTX0) / 3];
    // The offsets 0.25 and 0.5 land in the last column and the scales 2 and 1 on the diagonal.
    EXPECT_EQ((std::vector<float>{m[0][0], m[0][3], m[1][1], m[1][3]}), (std::vector<float>{2.0f, 0.25f, 1.0f, 0.5f}));
    EXPECT_TRUE(pMaterial->SetTransformUV(false, nullptr, 0, false));
    EXPECT_EQ(genOf(1)->GetMtxID(), static_cast<uint32_t>(GX_IDENTITY));
    EXPECT_EQ(pMaterial->GetTransformUV(), nullptr);

    // Bitmaps no effect uses change nothing.
    const tZQBitmap* unused[] = {Bitmap(D)};
    EXPECT_FALSE(pMaterial->SetTransformUV(true, unused, 1, false));
}

TEST_F(MaterialPassTest, UVTransformsFromVertexPositionsReturnToTheFirstSet)
{
    tWIIMaterial* pMaterial = Make("Projected", {{"TEXTURED", {A}}});
    ASSERT_NE(pMaterial, nullptr);
    tTEV* pPass = pMaterial->GetPass(0);
    // Kept across the calls below on purpose: the transform changes the generator in place, so the
    // same pointer shows both the switch and the return.
    const tTEV::tTexGen* pGen = pPass->GetTexGen(pPass->GetStage(0)->GetTexCoordID());
    // The last argument takes the coordinates from the vertex position, which needs the 3x4
    // function as well as another source. No bitmap list is given, and the stage is changed all
    // the same.
    EXPECT_TRUE(pMaterial->SetTransformUV(true, nullptr, 1, true));
    EXPECT_EQ(pGen->m_Func, GX_TG_MTX3x4);
    EXPECT_EQ(pGen->GetSrcParam(), GX_TG_POS);
    EXPECT_EQ(pGen->GetMtxID(), static_cast<uint32_t>(GX_TEXMTX2));
    Apply(pMaterial, nullptr);
    EXPECT_EQ(GXHost_GetState().texGen[0].src, GX_TG_POS);
    // Switching off must undo all three parts, function, source and matrix. Leaving one behind
    // would keep the map projected.
    EXPECT_TRUE(pMaterial->SetTransformUV(false, nullptr, 0, true));
    EXPECT_EQ(pGen->m_Func, GX_TG_MTX2x4);
    EXPECT_EQ(pGen->GetSrcParam(), GX_TG_TEX0);
    EXPECT_EQ(pGen->GetMtxID(), static_cast<uint32_t>(GX_IDENTITY));
}

TEST_F(MaterialPassTest, ReflectionBecomesThePlainFirstSet)
{
    tWIIMaterial* pShiny = Make("Shiny", {{"REFLECTION", {A}}});
    tWIIMaterial* pPlain = Make("Plain", {{"TEXTURED", {A}}});
    ASSERT_TRUE(pShiny != nullptr && pPlain != nullptr);
    pShiny->ConvertReflectionToDiffuse(0);
    tTEV* pPass = pShiny->GetPass(0);
    EXPECT_EQ(pPass->GetReflectionMtxID(), static_cast<uint32_t>(GX_IDENTITY));
    const tTEV::tTexGen* pGen = pPass->GetTexGen(pPass->GetStage(0)->GetTexCoordID());
    EXPECT_EQ(pGen->m_Func, GX_TG_MTX2x4);
    EXPECT_EQ(pGen->GetSrcParam(), GX_TG_TEX0);
    EXPECT_EQ(pGen->GetMtxID(), static_cast<uint32_t>(GX_IDENTITY));
    Apply(pShiny, nullptr);
    // The stage must also read the vertex colour channel, since it now stands for an ordinary
    // diffuse map.
    EXPECT_EQ(GXHost_GetState().tev[0].channel, GX_COLOR0A0);
    EXPECT_EQ(GXHost_GetState().texGen[0].src, GX_TG_TEX0);
    EXPECT_TRUE(m_Reports.All().empty()) << m_Reports.All().front();
    // This material has no reflection stage to convert, so the call reports it. The report shows
    // the name in lower case, as the material keeps it.
    pPlain->ConvertReflectionToDiffuse(0);
    EXPECT_EQ(m_Reports.Count("Failed to find reflection stage specified in XML (Material: plain)"), 1);
}

// The script reader of these tests: "glow" has two passes, the first binding the first map, the specular lookup
// and an entry out of sequence, the second the second map, and asks for counter-clockwise culling; "empty" opens
// no pass; any other name has no script.
bool ReadTestScript(const char* pName, tWIIShader& rShader)
{
    // Compared as a string, because comparing the plain pointers would not compare the letters.
    const std::string name = pName;
    // True with no pass added means that a script was read and is empty, which is not the same as
    // false, no script at all.
    if (name == "empty")
        return true;
    if (name != "glow")
        return false;
    tWIIShader::tTEVPass* pFirst = rShader.AddPass();
    pFirst->TEV.AddStage()->SetTevOp(GX_MODULATE);
    // The entries are set by hand and nTextures says how many count. Each is an index into the
    // effect's maps or one of the special values below it.
    pFirst->nTextures = 3;
    pFirst->TextureIndex[0] = 0;
    pFirst->TextureIndex[1] = tWIIShader::tTEVPass::TEXTURE_SPECULAR;
    // No map belongs to this slot. The material fills it with the default bitmap and reports the
    // gap, as the merging test checks.
    pFirst->TextureIndex[2] = tWIIShader::tTEVPass::TEXTURE_NONE;
    tWIIShader::tTEVPass* pSecond = rShader.AddPass();
    pSecond->TEV.AddStage()->SetTevOp(GX_REPLACE);
    pSecond->nTextures = 1;
    // Slot 0 of this pass takes map 1: the index counts the effect's maps and starts afresh
    // neither per pass nor per slot.
    pSecond->TextureIndex[0] = 1;
    rShader.SetCullMode(tZQMaterial::CULL_CCW);
    return true;
}

class ScriptedMaterialTest : public MaterialTest
{
  protected:
    void SetUp() override
    {
        MaterialTest::SetUp();
        tWIIShader::SetScriptReader(ReadTestScript);
    }
    void TearDown() override
    {
        MaterialTest::TearDown();
        // The reader is a static of tWIIShader, so it is taken out again and later tests do not
        // find "glow".
        tWIIShader::SetScriptReader(nullptr);
    }
};

TEST_F(ScriptedMaterialTest, NamedScriptMergesTheEffectsAndCopiesItsPasses)
{
    // The part after the $ names the script. The two effects become one with 2 + 1 = 3 maps in
    // their order, A, B, C.
    tWIIMaterial* pMaterial = Make("Lamp$glow", {{"TEXTURED", {A, B}}, {"TEXTURED", {C}}});
    ASSERT_NE(pMaterial, nullptr);
    ASSERT_EQ(pMaterial->GetNumEffects(), 1);
    const tZQMaterial::tEffect* pMerged = pMaterial->GetEffect(0);
    ASSERT_NE(pMerged, nullptr);
    EXPECT_STREQ(pMerged->GetShader()->GetName(), "glow");
    ASSERT_EQ(pMerged->GetNumMaps(), 3u);
    EXPECT_EQ((std::vector<const tZQBitmap*>{pMerged->GetBitmap(0), pMerged->GetBitmap(1), pMerged->GetBitmap(2)}),
              (std::vector<const tZQBitmap*>{Bitmap(A), Bitmap(B), Bitmap(C)}));
    // Positions once, every UV stream kept.
    std::vector<std::pair<int, int>> streams;
    // Bounded by MAX_STREAMS as well, since a full list need not hold a DATA_END.
    for (long i = 0; i < tZQMaterial::MAX_STREAMS && pMerged->GetStream(i)->m_StreamType != tZQMaterial::DATA_END; ++i)
        streams.emplace_back(pMerged->GetStream(i)->m_StreamType, pMerged->GetStream(i)->m_StreamID);
    EXPECT_EQ(streams, (std::vector<std::pair<int, int>>{
                           {tZQMaterial::DATA_POSXYZ, 0}, {tZQMaterial::DATA_UV, 0}, {tZQMaterial::DATA_UV, 0}}));

    ASSERT_EQ(pMaterial->GetNumPasses(), 2);
    tTEV* pFirst = pMaterial->GetPass(0);
    ASSERT_EQ(pFirst->GetNumTextures(), 3);
    EXPECT_EQ(pFirst->GetTexture(0), Bitmap(A));
    // The script asked for the specular lookup here, so map B is not in this pass at all; it turns
    // up in the second one.
    EXPECT_EQ(pFirst->GetTexture(1), Specular());
    EXPECT_EQ(pFirst->GetTexture(2), Bitmap("//Corvane/Default"));
    EXPECT_EQ(m_Reports.Count("Non sequential texture definitions"), 1);
    ASSERT_EQ(pMaterial->GetPass(1)->GetNumTextures(), 1);
    EXPECT_EQ(pMaterial->GetPass(1)->GetTexture(0), Bitmap(B));
    EXPECT_EQ(pMaterial->GetCullMode(), tZQMaterial::CULL_CCW);
}

TEST_F(ScriptedMaterialTest, ShaderNamesStartingWithMsAreScriptsOnlyWhenTheFileExists)
{
    static const char kScript[] = "<Shader/>";
    // Only the presence of the file matters, as the test reader ignores its text. The size leaves
    // out the literal's closing zero. The file is named in lower case although the effect is
    // spelled MSglow.
    tNamedMemoryFiles::Register("MShader/msglow.tev", kScript, sizeof kScript - 1);
    tWIIMaterial* pScripted = Make("ByFile", {{"MSglow", {A, B}}});
    tNamedMemoryFiles::Forget("MShader/msglow.tev");
    ASSERT_NE(pScripted, nullptr);
    // Two passes prove that the reader was asked for "glow", without the leading letters, because
    // it knows no "msglow".
    EXPECT_EQ(pScripted->GetNumPasses(), 2);
    EXPECT_EQ(pScripted->GetCullMode(), tZQMaterial::CULL_CCW);

    // Without the file the effect is one of the built-in path, whose kinds do not know the name.
    m_Reports.Clear();
    tWIIMaterial* pUnknown = Make("NoFile", {{"MSnowhere", {A}}});
    ASSERT_NE(pUnknown, nullptr);
    EXPECT_EQ(pUnknown->GetEffect(0)->GetShader()->GetName(), std::string("msnowhere"));
    EXPECT_EQ(m_Reports.Count("Unsupported shader type 'msnowhere'"), 3) << "made, then tried on two passes";
    EXPECT_EQ(m_Reports.Count("Couldn't add effect to TEV-block!"), 1);
    EXPECT_EQ(pUnknown->GetPass(0)->GetNumStages(), 0);
}

TEST_F(ScriptedMaterialTest, ScriptWithoutPassesGivesNoPasses)
{
    tWIIMaterial* pMaterial = Make("Bare$empty", {{"TEXTURED", {A}}});
    ASSERT_NE(pMaterial, nullptr);
    EXPECT_EQ(pMaterial->GetNumEffects(), 1);
    // An empty script is still a script: the material does not fall back to the built-in passes.
    EXPECT_EQ(pMaterial->GetNumPasses(), 0);
    EXPECT_EQ(pMaterial->GetCullMode(), tZQMaterial::CULL_CW) << "the script set none";
}

// Textured 2D plots take the textured material's first pass with the plot's bitmap in texture 0 and no colour mask;
// further bitmaps are counted across the passes' textures from pass 0.
TEST_F(ScriptedMaterialTest, TwoDBindsTheTexturedMaterialsPassesAndExtraBitmaps)
{
    tWIIMaterial* pMaterial = Make("Plot$glow", {{"TEXTURED", {A, B}}});
    ASSERT_NE(pMaterial, nullptr);
    ASSERT_EQ(pMaterial->GetNumPasses(), 2);
    pMaterial->SetCullMode(tZQMaterial::CULL_CCW);
    // No textured material is set yet, so there is no pass to bind into and the call only reports.
    ZQ2D_SetExtraBitmap(1, Bitmap(C));
    EXPECT_EQ(m_Reports.Count("Expected textured material to be setup when using ZQ2D_SetExtraBitmap"), 1);

    ZQ2D_SetTexturedMaterial(pMaterial);
    EXPECT_EQ(ZQ2D_BindTEVTextured(ZQ2D_PLOTMODULATEALPHA, Bitmap(D)), 0u);
    // The plot's bitmap goes into the material's own pass, replacing map A there, and not into a
    // copy.
    EXPECT_EQ(pMaterial->GetPass(0)->GetTexture(0), Bitmap(D));
    EXPECT_EQ(GXHost_GetState().cullMode, static_cast<uint32_t>(GX_CULL_BACK));
    struct Row
    {
        unsigned long Index;
        // Pass 0 has three textures and pass 1 has one, so index 3 is 3 - 3 = slot 0 of pass 1 and
        // index 4 is past the end. Index 0 is refused because it belongs to the plot's own bitmap.
        long Pass, Slot; // -1: nothing bound
        const char* Report;
    } rows[] = {
        {1, 0, 1, nullptr},
        {2, 0, 2, nullptr},
        {3, 1, 0, nullptr},
        {0, -1, -1, "Do not set 0 Index"},
        {4, -1, -1, "Invalid Index"},
        {1024, -1, -1, "Invalid Index (1024)"},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE("index " + std::to_string(r.Index));
        m_Reports.Clear();
        ZQ2D_SetExtraBitmap(r.Index, Bitmap(C));
        if (r.Pass >= 0)
        {
            EXPECT_EQ(pMaterial->GetPass(r.Pass)->GetTexture(r.Slot), Bitmap(C));
        }
        if (r.Report != nullptr)
        {
            EXPECT_EQ(m_Reports.Count(r.Report), 1);
        }
        else
        {
            EXPECT_TRUE(m_Reports.All().empty()) << m_Reports.All().front();
        }
        // Put back what the script bound, so that each row shows its own slot.
        pMaterial->GetPass(0)->SetTexture(1, Specular());
        pMaterial->GetPass(0)->SetTexture(2, Bitmap("//Corvane/Default"));
        pMaterial->GetPass(1)->SetTexture(0, Bitmap(B));
    }
    // The 2D code keeps this setting between calls, so it is dropped before the test ends and its
    // material goes away.
    ZQ2D_SetTexturedMaterial(nullptr);
}
} // namespace
