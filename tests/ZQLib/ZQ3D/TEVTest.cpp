// The TEV state object itself: defaults, additions within and past the limits, the setters and what they mark
// as modified, the first-stage rule and the stage presets.
#include "ZQ3D/TEV.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/TEVInputs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// One object goes through all the steps in turn: construction, filling to the limit, then Reset.
// The checks near the end therefore rely on what was added before them, and the count checks must
// come before the first addition.
TEST(TEVObject, DefaultsAfterConstruction)
{
    tTEV tev;
    EXPECT_TRUE(tev.IsModified());
    EXPECT_EQ(tev.GetNumStages(), 0);
    EXPECT_EQ(tev.GetNumTextures(), 0);
    EXPECT_EQ(tev.GetNumTexGens(), 0);
    // Table 0 exists from construction and passes the channels straight through. Loops that fill
    // the swap tables therefore start at 1 and add three to reach the limit of four.
    EXPECT_EQ(tev.GetNumSwapTables(), 1);
    EXPECT_EQ(tev.GetNumKonstants(), 0);
    // With nothing added yet, the remaining counts equal the limits themselves: 15 stages, 8
    // generators, 7 textures and 3 indirect stages.
    EXPECT_EQ(tev.GetNumRemainingStages(), 15);
    EXPECT_EQ(tev.GetNumRemainingTexGens(), 8);
    EXPECT_EQ(tev.GetNumRemainingTextures(), 7);
    EXPECT_EQ(tev.GetNumRemainingIndirectStages(), 3);
    EXPECT_EQ(tev.GetSpecularMtxID(), static_cast<uint32_t>(GX_IDENTITY));
    EXPECT_EQ(tev.GetReflectionMtxID(), static_cast<uint32_t>(GX_IDENTITY));
    EXPECT_FALSE(tev.IsAlphaTest());
    const tTEV::tSwapTable* table = tev.GetSwapTable(0);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->m_Red, GX_CH_RED);
    EXPECT_EQ(table->m_Alpha, GX_CH_ALPHA);

    // Every stage carries its own number; a new stage passes the previous colour on.
    for (int i = 0; i < tTEV::MAX_STAGES; ++i)
    {
        tTEV::tStage* stage = tev.AddStage();
        ASSERT_NE(stage, nullptr);
        EXPECT_EQ(stage->GetStageID(), i);
        EXPECT_EQ(stage->m_TexCoord, GX_TEXCOORD_NULL);
        EXPECT_EQ(stage->m_TexMap, GX_TEXMAP_NULL);
        EXPECT_EQ(stage->m_ColourChannel, GX_COLOR0A0);
        EXPECT_EQ(stage->m_TevKColorSel, GX_TEV_KCSEL_8_8);
    }
    // The combiner yields d + (1 - c) * a + c * b, so with a, b and c at zero the result is d
    // alone. Stage 0 has no stage before it and takes the rasterised colour there, while stage 3
    // takes the previous result.
    ExpectInputs(tev.GetStage(0)->m_ColorIn, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC}, "stage 0");
    ExpectInputs(tev.GetStage(3)->m_ColorIn, {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV}, "stage 3");

    tTEV::tIndirectStage* ind = tev.AddIndirectStage();
    ASSERT_NE(ind, nullptr);
    EXPECT_EQ(ind->m_TevStage, tTEV::NO_TEV_STAGE);
    EXPECT_EQ(ind->m_TexCoord, GX_TEXCOORD_NULL);
    EXPECT_EQ(ind->m_ScaleS, GX_ITS_1);
    tTEV::tIndirectMatrix* m = tev.AddIndirectMatrix();
    ASSERT_NE(m, nullptr);
    // The matrix is scaled by two to the power of the exponent, so 0.5 on the diagonal with
    // exponent 1 gives 0.5 * 2 = 1, an unscaled offset.
    EXPECT_FLOAT_EQ(m->m_OffsetMtx[0][0], 0.5f);
    EXPECT_FLOAT_EQ(m->m_OffsetMtx[1][1], 0.5f);
    EXPECT_FLOAT_EQ(m->m_OffsetMtx[0][1], 0.0f);
    EXPECT_EQ(m->m_ScaleExp, 1);

    // Reset forgets everything but the stage numbers.
    tev.Reset();
    // The object held 15 stages here, so an addition that succeeds and gets number 0 shows that
    // numbering starts over from the front.
    EXPECT_EQ(tev.GetNumStages(), 0);
    EXPECT_EQ(tev.GetNumIndirectStages(), 0);
    EXPECT_EQ(tev.AddStage()->GetStageID(), 0);
}

TEST(TEVObject, AdditionsPastTheLimitsAreRefused)
{
    // Captured assertions let a refused call return, so both its result and its message can be
    // checked.
    tAssertCapture asserts;
    tTEV tev;
    for (int i = 0; i < tTEV::MAX_STAGES; ++i)
        ASSERT_NE(tev.AddStage(), nullptr);
    // An accepted addition answers the index of the new entry, counting up from 0, which leaves -1
    // free to mean refusal.
    for (int i = 0; i < tTEV::MAX_TEXCOORDS; ++i)
        EXPECT_EQ(tev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY), i);
    for (int i = 0; i < tTEV::MAX_TEXTURES; ++i)
        EXPECT_EQ(tev.AddTexture(nullptr), i);
    for (int i = 1; i < tTEV::MAX_SWAPTABLES; ++i)
        EXPECT_EQ(tev.AddSwapTable(GX_CH_ALPHA, GX_CH_BLUE, GX_CH_GREEN, GX_CH_RED), i);
    for (int i = 0; i < tTEV::MAX_INDIRECTSTAGES; ++i)
        ASSERT_NE(tev.AddIndirectStage(), nullptr);
    for (int i = 0; i < tTEV::MAX_INDIRECTMATRICES; ++i)
        ASSERT_NE(tev.AddIndirectMatrix(), nullptr);
    // Filling exactly up to a limit must raise nothing. This also ensures that the messages looked
    // for below come from the refused additions.
    EXPECT_TRUE(asserts.Messages().empty());

    // The six refused calls run once each, in order, while this array is being initialised. The
    // loop afterwards only reads stored results and searches the messages gathered from all of
    // them.
    struct Case
    {
        const char* name;
        bool refused;
        // The text of the asserted condition, so renaming a counter or a limit in the class means
        // changing it here too.
        const char* message;
    } cases[] = {
        {"stage", tev.AddStage() == nullptr, "m_NumStages < MAX_STAGES"},
        {"generator", tev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY) == -1,
         "m_NumTexGens < MAX_TEXCOORDS"},
        {"texture", tev.AddTexture(nullptr) == -1, "m_NumTextures < MAX_TEXTURES"},
        {"swap table", tev.AddSwapTable(GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_RED) == -1,
         "m_NumSwapTables < MAX_SWAPTABLES"},
        {"indirect stage", tev.AddIndirectStage() == nullptr, "m_NumIndirectStages < MAX_INDIRECTSTAGES"},
        {"indirect matrix", tev.AddIndirectMatrix() == nullptr, "m_NumIndirectMatrices < MAX_INDIRECTMATRICES"},
    };
    for (const Case& k : cases)
    {
        EXPECT_TRUE(k.refused) << k.name;
        EXPECT_TRUE(asserts.Saw(k.message)) << k.name;
    }
    // A refused addition must leave its counter at the limit. If it still counted up, the getters
    // would accept an index past the last entry.
    EXPECT_EQ(tev.GetNumStages(), 15);
    EXPECT_EQ(tev.GetNumTexGens(), 8);
    EXPECT_EQ(tev.GetNumTextures(), 7);
    EXPECT_EQ(tev.GetNumSwapTables(), 4);
    EXPECT_EQ(tev.GetNumIndirectStages(), 3);
    EXPECT_EQ(tev.GetNumIndirectMatrices(), 3);

    // Reads outside the ranges answer null.
    asserts.Clear();
    // An index equal to the count is the first one out of range: with 15 stages the last valid
    // index is 14. The stage getter is also tried below zero.
    EXPECT_EQ(tev.GetStage(15), nullptr);
    EXPECT_EQ(tev.GetStage(-1), nullptr);
    EXPECT_EQ(tev.GetTexGen(8), nullptr);
    EXPECT_EQ(tev.GetSwapTable(4), nullptr);
    EXPECT_EQ(tev.GetIndirectStage(3), nullptr);
    EXPECT_EQ(tev.GetIndirectMatrix(3), nullptr);
    EXPECT_EQ(tev.GetTexture(7), nullptr);
    EXPECT_TRUE(asserts.Saw("iStage >= 0 && iStage < m_NumStages"));
    EXPECT_TRUE(asserts.Saw("iCoord >= 0 && iCoord < m_NumTexGens"));
    EXPECT_TRUE(asserts.Saw("iTexture < m_NumTextures"));
}

TEST(TEVObject, SettersMarkTheObjectModifiedOnlyWhenAValueChanges)
{
    tTEV tev;
    struct Case
    {
        const char* name;
        void (*set)(tTEV&);
        // Edits made through a stage or generator pointer, and clearing the konstants, are
        // expected to leave the flag alone, so IsModified does not reveal them. The blend mode
        // case is expected to set the flag, unlike the other cases labelled as held.
        bool modifies;
    } cases[] = {
        {"z mode as held", [](tTEV& t) { t.SetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE); }, false},
        {"z mode changed", [](tTEV& t) { t.SetZMode(GX_TRUE, GX_LESS, GX_TRUE); }, true},
        {"blend mode as held", [](tTEV& t) { t.SetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR); }, true},
        {"colour update as held", [](tTEV& t) { t.SetColourUpdate(GX_TRUE); }, false},
        {"colour update changed", [](tTEV& t) { t.SetColourUpdate(GX_FALSE); }, true},
        {"alpha update as held", [](tTEV& t) { t.SetAlphaUpdate(GX_FALSE); }, false},
        {"destination alpha value", [](tTEV& t) { t.SetDstAlpha(GX_FALSE, 3); }, true},
        {"alpha compare as held", [](tTEV& t) { t.SetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0); }, false},
        {"alpha compare reference", [](tTEV& t) { t.SetAlphaCompare(GX_ALWAYS, 9, GX_AOP_AND, GX_ALWAYS, 0); }, true},
        {"specular matrix", [](tTEV& t) { t.SetSpecularShader(GX_TEXMTX1); }, true},
        {"reflection matrix as held", [](tTEV& t) { t.SetReflectionShader(GX_IDENTITY); }, false},
        {"stage setter", [](tTEV& t) { t.GetStage(0)->SetTevOp(GX_MODULATE); }, false},
        {"generator setter", [](tTEV& t) { t.GetTexGen(0)->SetMtxID(GX_TEXMTX2); }, false},
        {"clearing konstants", [](tTEV& t) { t.ClearKonstants(); }, false},
    };
    // The stage and generator cases dereference entry 0, and the getters answer null for an index
    // that was never added.
    tev.AddStage();
    tev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    for (const Case& k : cases)
    {
        // Applying is what clears the flag (the GX calls only record the state here: no device is needed).
        tTEV probe = tev;
        // Each case works on its own copy, so a value changed by one case, such as GX_LESS for the
        // z mode, is not what the next one finds held.
        probe.Apply();
        // Stops the test if the flag is still set, because every case expecting true would then
        // pass without its setter doing anything.
        ASSERT_FALSE(probe.IsModified()) << k.name;
        k.set(probe);
        EXPECT_EQ(probe.IsModified(), k.modifies) << k.name;
    }
}

TEST(TEVObject, AlphaCompareCanRejectPixels)
{
    struct Case
    {
        GXCompare comp0;
        GXAlphaOp op;
        GXCompare comp1;
        // True when some alpha value can fail the combined test. GREATER or ALWAYS passes
        // everything, so false; ALWAYS xor LESS fails whenever LESS holds, so true; NEVER xnor
        // ALWAYS compares false with true and rejects every pixel, so true.
        bool test;
    } cases[] = {
        {GX_ALWAYS, GX_AOP_AND, GX_ALWAYS, false}, {GX_GREATER, GX_AOP_AND, GX_ALWAYS, true},
        {GX_ALWAYS, GX_AOP_XOR, GX_LESS, true},    {GX_GREATER, GX_AOP_OR, GX_ALWAYS, false},
        {GX_ALWAYS, GX_AOP_OR, GX_LESS, false},    {GX_GREATER, GX_AOP_OR, GX_LESS, true},
        {GX_NEVER, GX_AOP_XNOR, GX_ALWAYS, true},
    };
    for (const Case& k : cases)
    {
        tTEV tev;
        tev.SetAlphaCompare(k.comp0, 10, k.op, k.comp1, 20);
        EXPECT_EQ(tev.IsAlphaTest(), k.test) << k.comp0 << " op " << k.op << " " << k.comp1;
    }
}

TEST(TEVObject, FirstStageReadsTheRasterisedColourForThePrevious)
{
    tTEV tev;
    tTEV::tStage* first = tev.AddStage();
    tTEV::tStage* second = tev.AddStage();
    struct Case
    {
        GXTevMode mode;
        // Inputs in the order a, b, c, d. GX_MODULATE puts the previous colour in b and the
        // texture in c, giving previous * texture; GX_DECAL mixes from previous to texture by the
        // texture alpha and passes the previous alpha through.
        tIn colour, alpha; // on a later stage
    } cases[] = {
        {GX_MODULATE,
         {GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO},
         {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO}},
        {GX_DECAL,
         {GX_CC_CPREV, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO},
         {GX_CA_APREV, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO}},
        {GX_BLEND, {GX_CC_CPREV, GX_CC_ONE, GX_CC_TEXC, GX_CC_ZERO}, {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO}},
        {GX_REPLACE,
         {GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO},
         {GX_CA_TEXA, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO}},
        {GX_PASSCLR,
         {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV},
         {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV}},
    };
    // Derives the first-stage expectation from the later-stage row: {ZERO, CPREV, TEXC, ZERO}
    // becomes {ZERO, RASC, TEXC, ZERO}. The row arrives by value, so the table stays intact.
    // Previous alpha among the colour inputs is not handled, since no preset row uses it there.
    const auto onFirst = [](tIn in, bool alpha)
    {
        uint8_t* v[4] = {&in.a, &in.b, &in.c, &in.d};
        for (uint8_t* x : v)
            if (alpha ? *x == GX_CA_APREV : *x == GX_CC_CPREV)
                *x = alpha ? static_cast<uint8_t>(GX_CA_RASA) : static_cast<uint8_t>(GX_CC_RASC);
        return in;
    };
    for (const Case& k : cases)
    {
        // Moves every field of the colour operation away from what the preset should write.
        // Otherwise the checks on op, bias, scale, clamp and output register could pass on values
        // left from before.
        first->SetTevColorOp(GX_TEV_SUB, GX_TB_ADDHALF, GX_CS_SCALE_4, GX_FALSE, GX_TEVREG2);
        first->SetTevOp(k.mode);
        second->SetTevOp(k.mode);
        ExpectInputs(second->m_ColorIn, k.colour, "later stage colour");
        ExpectInputs(second->m_AlphaIn, k.alpha, "later stage alpha");
        ExpectInputs(first->m_ColorIn, onFirst(k.colour, false), "first stage colour");
        ExpectInputs(first->m_AlphaIn, onFirst(k.alpha, true), "first stage alpha");
        EXPECT_EQ(first->m_ColorOp.op, GX_TEV_ADD);
        EXPECT_EQ(first->m_ColorOp.bias, GX_TB_ZERO);
        EXPECT_EQ(first->m_ColorOp.scale, GX_CS_SCALE_1);
        EXPECT_EQ(first->m_ColorOp.clamp, 1);
        EXPECT_EQ(first->m_ColorOp.out_reg, GX_TEVPREV);
    }
    // Mode 5 is none of the presets: nothing changes.
    const tTEV::tStage before = *second;
    second->SetTevOp(static_cast<GXTevMode>(5));
    // Compares the whole stage, so a change to a field not named in this test is caught as well.
    EXPECT_EQ(std::memcmp(&before, second, sizeof before), 0);

    // The input setters follow the same rule, the alpha of the previous stage included in the colour inputs.
    first->SetTevColorIn(GX_CC_CPREV, GX_CC_APREV, GX_CC_C0, GX_CC_KONST);
    // Only the two previous-stage inputs are replaced; the register and konstant inputs pass
    // through as given.
    ExpectInputs(first->m_ColorIn, {GX_CC_RASC, GX_CC_RASA, GX_CC_C0, GX_CC_KONST}, "first stage setter");
    // Previous alpha is given in both a and d, to show that the replacement applies at each
    // position and not just the first match.
    first->SetTevAlphaIn(GX_CA_APREV, GX_CA_A0, GX_CA_KONST, GX_CA_APREV);
    ExpectInputs(first->m_AlphaIn, {GX_CA_RASA, GX_CA_A0, GX_CA_KONST, GX_CA_RASA}, "first stage alpha setter");
    second->SetTevColorIn(GX_CC_CPREV, GX_CC_APREV, GX_CC_C0, GX_CC_KONST);
    ExpectInputs(second->m_ColorIn, {GX_CC_CPREV, GX_CC_APREV, GX_CC_C0, GX_CC_KONST}, "later stage setter");

    // A copy keeps the stage numbers.
    tTEV copy;
    copy = tev;
    // A non-null stage 1 also shows that the stage count was copied, as the fresh object had no
    // stages of its own.
    EXPECT_EQ(copy.GetStage(1)->GetStageID(), 1);
    EXPECT_EQ(std::memcmp(copy.GetStage(0), tev.GetStage(0), sizeof(tTEV::tStage)), 0);
}
} // namespace
