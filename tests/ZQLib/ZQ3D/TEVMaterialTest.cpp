// The konstant allocator, layer blends, the generator order and the light-buffer copy.
#include "ZQ3D/TEV.h"
#include "ZQMaterial/ZQMaterial.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/TEVInputs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Packs a colour as red, green, blue, alpha from the top byte down, so that {10, 20, 30, 40} reads
// as 0x0A141E28 and a whole konstant is checked by one literal.
uint32_t Word(GXColor c)
{
    // The casts come before the shifts because a uint8_t promotes to int, where a red of 128 or
    // more shifted by 24 would reach the sign bit.
    return static_cast<uint32_t>(c.r) << 24 | static_cast<uint32_t>(c.g) << 16 | static_cast<uint32_t>(c.b) << 8 | c.a;
}

// Runs lists of 8-bit values through AddKonstant8 and checks where each one lands. Within a
// konstant the components are claimed in the order alpha, red, green, blue, and a new konstant is
// opened only when no component is free.
TEST(TEVKonstants, EightBitValuesShareComponents)
{
    // One call and what it must leave behind. The steps of a case share one tTEV, so each
    // expectation depends on the steps before it.
    struct Step
    {
        uint8_t value;
        bool ok;
        // One number serves for both selectors, because the colour and alpha enums number the
        // fixed fractions and the single components alike: 28 is konstant 0's alpha in both, 16
        // its red, 20 its green and 24 its blue, and adding 1 moves to the next konstant. It is
        // not compared when ok is false.
        uint32_t selector;
        // Counts konstants opened, not components claimed: values 1 to 4 leave it at 1, the fifth
        // makes it 2, and finding 3 again leaves it at 2.
        int32_t konstants; // counted afterwards
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"a fixed fraction takes no register", {{128, true, GX_TEV_KCSEL_1_2, 0}, {255, true, 0, 0}, {32, true, 7, 0}}},
        {"alpha, red, green, blue, then the next konstant",
         {{1, true, 28, 1}, {2, true, 16, 1}, {3, true, 20, 1}, {4, true, 24, 1}, {5, true, 29, 2}, {3, true, 20, 2}}},
        {"a value held is found again", {{7, true, 28, 1}, {7, true, 28, 1}, {8, true, 16, 1}, {7, true, 28, 1}}},
        {"sixteen values fill the four konstants",
         {{1, true, 28, 1},
          {2, true, 16, 1},
          {3, true, 20, 1},
          {4, true, 24, 1},
          {5, true, 29, 2},
          {6, true, 17, 2},
          {7, true, 21, 2},
          {8, true, 25, 2},
          {9, true, 30, 3},
          {10, true, 18, 3},
          {11, true, 22, 3},
          {12, true, 26, 3},
          {13, true, 31, 4},
          {14, true, 19, 4},
          {15, true, 23, 4},
          {16, true, 27, 4},
          {17, false, 0, 4},
          {16, true, 27, 4}}},
    };
    for (const Case& k : cases)
    {
        // A fresh object for each case, since claimed components would otherwise carry over and
        // shift the selectors of the next case.
        tTEV tev;
        int n = 0;
        for (const Step& s : k.steps)
        {
            // 99 is no selector that a successful step expects, so it shows both that a success
            // writes the selector and that a refusal leaves it alone.
            GXTevKColorSel colour = static_cast<GXTevKColorSel>(99);
            GXTevKAlphaSel alpha = static_cast<GXTevKAlphaSel>(99);
            // The last case fills all sixteen components, so 17 is refused, yet 16 succeeds
            // straight afterwards: the search for a held value comes before the need for a free
            // component.
            EXPECT_EQ(tev.AddKonstant8(s.value, &colour, &alpha), s.ok) << k.name << ", step " << n;
            if (s.ok)
            {
                EXPECT_EQ(static_cast<uint32_t>(colour), s.selector) << k.name << ", step " << n;
                EXPECT_EQ(static_cast<uint32_t>(alpha), s.selector) << k.name << ", step " << n;
            }
            else
                EXPECT_EQ(static_cast<uint32_t>(colour), 99u) << "nothing written";
            EXPECT_EQ(tev.GetNumKonstants(), s.konstants) << k.name << ", step " << n;
            ++n;
        }
    }
    // Konstant 0 after 1, 2, 3, 4: every component claimed, holding (red 2, green 3, blue 4, alpha 1).
    tTEV tev;
    // Null selector pointers are accepted when the caller only wants the value claimed. The fifth
    // value is there to open konstant 1.
    for (uint8_t v : {1, 2, 3, 4, 5})
        tev.AddKonstant8(v, nullptr, nullptr);
    EXPECT_EQ(Word(tev.GetKonstant(0)), 0x02030401u);
    // The mask words put alpha in the top byte, unlike Word, which puts it in the bottom one. A
    // konstant with only its alpha claimed therefore has the mask 0xFF000000, and one with only
    // its colour claimed 0x00FFFFFF.
    EXPECT_EQ(tev.GetKonstantMask(0), 0xFFFFFFFFu);
    EXPECT_EQ(tev.GetKonstantMask(1), 0xFF000000u) << "a new konstant's mask word is written whole";
    EXPECT_EQ(tev.GetKonstant(1).a, 5);
}

// Each block starts from an empty tTEV and follows one way in which colours share konstants with
// 8-bit values. The selectors are declared outside the blocks, so a block must write them before
// it compares them.
TEST(TEVKonstants, ColoursAndColoursWithAlpha)
{
    GXTevKColorSel colour = GX_TEV_KCSEL_8_8;
    GXTevKAlphaSel alpha = GX_TEV_KASEL_8_8;
    {
        tTEV tev; // a grey colour claims one component
        // The alpha of 7 plays no part in the choice: red, green and blue are equal, so 90 is
        // stored as a single 8-bit value, which takes alpha first.
        EXPECT_TRUE(tev.AddKonstant24({90, 90, 90, 7}, &colour));
        EXPECT_EQ(colour, GX_TEV_KCSEL_K0_A);
        EXPECT_EQ(tev.GetNumKonstants(), 1);
        EXPECT_EQ(tev.GetKonstantMask(0), 0xFF000000u);
    }
    {
        tTEV tev; // a colour takes a new konstant whole, and is found again
        EXPECT_TRUE(tev.AddKonstant24({10, 20, 30, 40}, &colour));
        EXPECT_EQ(colour, GX_TEV_KCSEL_K0);
        EXPECT_EQ(tev.GetKonstantMask(0), 0x00FFFFFFu);
        // The alpha of 40 (0x28) is stored with the colour although the mask leaves alpha
        // unclaimed, so a later 8-bit value may still overwrite it.
        EXPECT_EQ(Word(tev.GetKonstant(0)), 0x0A141E28u);
        // Only red, green and blue are compared when looking for a held colour; an alpha of 99
        // against the stored 40 still matches.
        EXPECT_TRUE(tev.AddKonstant24({10, 20, 30, 99}, &colour));
        EXPECT_EQ(colour, GX_TEV_KCSEL_K0);
        EXPECT_EQ(tev.GetNumKonstants(), 1);
        // The free alpha takes an 8-bit value.
        EXPECT_TRUE(tev.AddKonstant8(77, nullptr, &alpha));
        EXPECT_EQ(alpha, GX_TEV_KASEL_K0_A);
    }
    {
        tTEV tev; // a konstant with only its alpha claimed lends red, green and blue
        tev.AddKonstant8(9, nullptr, nullptr);
        EXPECT_TRUE(tev.AddKonstant24({1, 2, 3, 0}, &colour));
        EXPECT_EQ(colour, GX_TEV_KCSEL_K0);
        EXPECT_EQ(tev.GetNumKonstants(), 1);
        // The alpha stays at the 9 claimed earlier; the 0 passed with the colour must not replace
        // it, or the stage that selected that component would change.
        EXPECT_EQ(Word(tev.GetKonstant(0)), 0x01020309u);
    }
    {
        tTEV tev; // optimised: equal components are an 8-bit value; others a colour and an 8-bit alpha
        // 64 is the fixed fraction 2/8, so both selectors name the fraction and no konstant is
        // opened.
        EXPECT_TRUE(tev.AddKonstant32({64, 64, 64, 64}, &colour, &alpha, true));
        EXPECT_EQ(colour, GX_TEV_KCSEL_2_8);
        EXPECT_EQ(alpha, GX_TEV_KASEL_2_8);
        EXPECT_EQ(tev.GetNumKonstants(), 0);
        // The colour takes red, green and blue of konstant 0, then 200 goes into its free alpha,
        // so both parts end in one konstant with all four components claimed.
        EXPECT_TRUE(tev.AddKonstant32({1, 2, 3, 200}, &colour, &alpha, true));
        EXPECT_EQ(colour, GX_TEV_KCSEL_K0);
        EXPECT_EQ(alpha, GX_TEV_KASEL_K0_A);
        EXPECT_EQ(tev.GetKonstantMask(0), 0xFFFFFFFFu);
    }
    {
        tTEV tev; // not optimised: a konstant each, until there are four
        for (int i = 0; i < 4; ++i)
        {
            // The same colour is added four times on purpose: without optimising there is no
            // search for an equal konstant, so each call opens the next one.
            EXPECT_TRUE(tev.AddKonstant32({0, 0, 0, 0}, &colour, &alpha, false));
            EXPECT_EQ(colour, GX_TEV_KCSEL_K0 + static_cast<uint32_t>(i));
            EXPECT_EQ(alpha, GX_TEV_KASEL_K0_A + static_cast<uint32_t>(i));
        }
        // Set to a value the call would not return, so that the check after the refusal shows that
        // the selector was left untouched.
        colour = GX_TEV_KCSEL_1_8;
        EXPECT_FALSE(tev.AddKonstant32({1, 2, 3, 4}, &colour, &alpha, false));
        EXPECT_EQ(colour, GX_TEV_KCSEL_1_8);
        EXPECT_FALSE(tev.AddKonstant24({1, 2, 3, 4}, &colour));
        tev.ClearKonstants();
        EXPECT_TRUE(tev.AddKonstant8(5, nullptr, &alpha));
        EXPECT_EQ(alpha, GX_TEV_KASEL_K0_A) << "konstant 0 again after clearing";
        // Clearing must reset the claims as well as the count; with the old mask left in place
        // this would still read as fully claimed.
        EXPECT_EQ(tev.GetKonstantMask(0), 0xFF000000u);
    }
}

// SetKonstant32 and SetKonstantColour8 may write only components that an Add call has claimed.
// Refused writes return false and raise an assert message, which the capture object collects.
TEST(TEVKonstants, SettingClaimedComponents)
{
    tAssertCapture asserts;
    tTEV tev;
    tev.AddKonstant32({1, 2, 3, 4}, nullptr, nullptr, false); // konstant 0, all claimed
    tev.AddKonstant32({5, 6, 7, 8}, nullptr, nullptr, false); // konstant 1, all claimed
    tev.AddKonstant8(9, nullptr, nullptr);                    // no free component: konstant 2's alpha
    // A selector for a whole konstant writes all four components, alpha included.
    EXPECT_TRUE(tev.SetKonstant32({0xA0, 0xB0, 0xC0, 0xD0}, GX_TEV_KCSEL_K1));
    EXPECT_EQ(Word(tev.GetKonstant(1)), 0xA0B0C0D0u);
    // A component selector picks the matching component of the colour passed in: K0_R takes 0x11
    // and K0_A, below, takes 0x44. The other three bytes are ignored.
    EXPECT_TRUE(tev.SetKonstant32({0x11, 0x22, 0x33, 0x44}, GX_TEV_KCSEL_K0_R));
    EXPECT_EQ(Word(tev.GetKonstant(0)), 0x11020304u) << "red alone";
    EXPECT_TRUE(tev.SetKonstant32({0x11, 0x22, 0x33, 0x44}, GX_TEV_KCSEL_K0_A));
    EXPECT_EQ(Word(tev.GetKonstant(0)), 0x11020344u);
    // The 8-bit form writes its value to whichever component the selector names, here green,
    // turning 0xA0B0C0D0 into 0xA055C0D0.
    EXPECT_TRUE(tev.SetKonstantColour8(0x55, GX_TEV_KCSEL_K1_G));
    EXPECT_EQ(Word(tev.GetKonstant(1)), 0xA055C0D0u);
    EXPECT_TRUE(asserts.Messages().empty());

    // Konstant 2 has only its alpha: red was never claimed.
    const uint32_t before = Word(tev.GetKonstant(2));
    // Had this write gone through, a later AddKonstant8 could hand the same red to another user,
    // since its mask bits are still clear.
    EXPECT_FALSE(tev.SetKonstantColour8(0x66, GX_TEV_KCSEL_K2_R));
    EXPECT_EQ(Word(tev.GetKonstant(2)), before);
    EXPECT_TRUE(asserts.Saw("SetKonstant: Konstant has not been added to TEV"));
    // The whole konstant: alpha is set, the three unclaimed components are refused.
    EXPECT_FALSE(tev.SetKonstant32({0x10, 0x20, 0x30, 0x40}, GX_TEV_KCSEL_K2));
    // The write is not all or nothing: the claimed alpha is changed although the call returned
    // false, so false does not mean that the konstant is as it was.
    EXPECT_EQ(tev.GetKonstant(2).a, 0x40);
    EXPECT_EQ(tev.GetKonstant(2).r, static_cast<uint8_t>(before >> 24));
    asserts.Clear();
    // 3/8 is a fixed fraction with no register behind it, so there is nothing to write. The
    // messages were cleared first so that the match can only come from this call.
    EXPECT_FALSE(tev.SetKonstant32({1, 1, 1, 1}, GX_TEV_KCSEL_3_8));
    EXPECT_TRUE(asserts.Saw("SetKonstant: Invalid Register (READONLY)"));
}

// Checks the inputs, operations and konstant that SetBlendSettings gives a stage for each
// supported blend. A stage computes d plus, or for subtract minus, the mix (1 - c) x a + c x b;
// additive, for example, puts the layer in a, zero in c and the previous colour in d, which gives
// previous + layer.
TEST(TEVBlends, LayerBlendsProgramOneStage)
{
    struct Case
    {
        const char* name;
        int32_t type;
        // Read by the blended cases only. Weights of 0, 0.5 and 1 have stage inputs of their own
        // and need no konstant; others are scaled by 256 and go through the konstant allocator.
        float value;
        // Decides whether the layer's alpha comes from the texture or from the rasterised colour,
        // as the subtractive case shows with GX_CA_RASA.
        bool textured;
        // The layer's colour input. Passing the vertex colour instead of the texture changes the
        // averaged blend from a mix by texture alpha to a plain pass of the vertex colour.
        GXTevColorArg texC;
        bool ok;
        // Inputs in the order a, b, c, d. Alpha is usually previous x layer, built as b x c, while
        // the none and averaged blends pass the previous alpha through.
        tIn colour, alpha;
        uint8_t colourOp;
        // 0 where the stage takes no konstant input and its selector is left alone.
        uint32_t kcsel;
        int32_t konstants;
    } cases[] = {
        {"none",
         tMaterialBlend::BLEND_NONE,
         0,
         true,
         GX_CC_TEXC,
         true,
         {GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO},
         {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV},
         GX_TEV_ADD,
         0,
         0},
        {"additive",
         tMaterialBlend::BLEND_ADDITIVE,
         0,
         true,
         GX_CC_TEXC,
         true,
         {GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV},
         {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO},
         GX_TEV_ADD,
         0,
         0},
        {"subtractive",
         tMaterialBlend::BLEND_SUBTRACTIVE,
         0,
         false,
         GX_CC_TEXC,
         true,
         {GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV},
         {GX_CA_ZERO, GX_CA_APREV, GX_CA_RASA, GX_CA_ZERO},
         GX_TEV_SUB,
         0,
         0},
        {"averaged",
         tMaterialBlend::BLEND_AVERAGED,
         0,
         true,
         GX_CC_TEXC,
         true,
         {GX_CC_CPREV, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO},
         {GX_CA_APREV, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO},
         GX_TEV_ADD,
         0,
         0},
        {"averaged vertex colour",
         tMaterialBlend::BLEND_AVERAGED,
         0,
         true,
         GX_CC_RASC,
         true,
         {GX_CC_RASC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO},
         {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO},
         GX_TEV_ADD,
         0,
         0},
        {"blended 0.5",
         tMaterialBlend::BLEND_BLENDED,
         0.5f,
         true,
         GX_CC_TEXC,
         true,
         {GX_CC_CPREV, GX_CC_TEXC, GX_CC_HALF, GX_CC_ZERO},
         {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO},
         GX_TEV_ADD,
         0,
         0},
        {"blended 0",
         tMaterialBlend::BLEND_BLENDED,
         0.0f,
         true,
         GX_CC_TEXC,
         true,
         {GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO},
         {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO},
         GX_TEV_ADD,
         0,
         0},
        {"blended 1",
         tMaterialBlend::BLEND_BLENDED,
         1.0f,
         true,
         GX_CC_TEXC,
         true,
         {GX_CC_CPREV, GX_CC_TEXC, GX_CC_ONE, GX_CC_ZERO},
         {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO},
         GX_TEV_ADD,
         0,
         0},
        // 64 is the fixed fraction 2/8: selector 6, no register.
        {"blended 0.25",
         tMaterialBlend::BLEND_BLENDED,
         0.25f,
         true,
         GX_CC_TEXC,
         true,
         {GX_CC_CPREV, GX_CC_TEXC, GX_CC_KONST, GX_CC_ZERO},
         {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO},
         GX_TEV_ADD,
         GX_TEV_KCSEL_2_8,
         0},
        // 76 claims a konstant component.
        {"blended 0.3",
         tMaterialBlend::BLEND_BLENDED,
         0.3f,
         true,
         GX_CC_TEXC,
         true,
         {GX_CC_CPREV, GX_CC_TEXC, GX_CC_KONST, GX_CC_ZERO},
         {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO},
         GX_TEV_ADD,
         GX_TEV_KCSEL_K0_A,
         1},
        {"lightmap",
         tMaterialBlend::BLEND_LIGHTMAP,
         0,
         true,
         GX_CC_TEXC,
         true,
         {GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO},
         {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO},
         GX_TEV_ADD,
         0,
         0},
        {"modulate add",
         tMaterialBlend::BLEND_MODULATEADD,
         0,
         true,
         GX_CC_TEXC,
         true,
         {GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXA, GX_CC_TEXC},
         {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO},
         GX_TEV_ADD,
         0,
         0},
    };
    for (const Case& k : cases)
    {
        tTEV tev;
        // A null bitmap is enough, since the blend only needs the object to hold a texture and
        // nothing is drawn.
        if (k.textured)
            tev.AddTexture(nullptr);
        tev.AddStage();
        tTEV::tStage* stage = tev.AddStage(); // stage 1: previous-register inputs stay as given
        tMaterialBlend blend;
        blend.m_BlendType = k.type;
        blend.m_BlendValue = k.value;
        // Output goes to GX_TEVREG1 rather than the usual GX_TEVPREV, so that the register checks
        // below show that the argument is used.
        EXPECT_EQ(tev.SetBlendSettings(stage, &blend, GX_CC_CPREV, k.texC, GX_CC_TEXA, GX_TEVREG1), k.ok) << k.name;
        ExpectInputs(stage->m_ColorIn, k.colour, k.name);
        ExpectInputs(stage->m_AlphaIn, k.alpha, k.name);
        EXPECT_EQ(stage->m_ColorOp.op, k.colourOp) << k.name;
        // Alpha is added even in the subtractive blend; only the colour operation changes to
        // subtract.
        EXPECT_EQ(stage->m_AlphaOp.op, GX_TEV_ADD) << k.name;
        EXPECT_EQ(stage->m_ColorOp.out_reg, GX_TEVREG1) << k.name;
        EXPECT_EQ(stage->m_AlphaOp.out_reg, GX_TEVREG1) << k.name;
        EXPECT_EQ(stage->m_ColorOp.clamp, 1) << k.name;
        EXPECT_EQ(stage->m_TevKColorSel, k.kcsel) << k.name;
        EXPECT_EQ(tev.GetNumKonstants(), k.konstants) << k.name;
    }
    // 0.3: 256 x 0.3 = 76.8, taken as 76.
    tTEV tev;
    tMaterialBlend blend;
    blend.m_BlendType = tMaterialBlend::BLEND_BLENDED;
    blend.m_BlendValue = 0.3f;
    tev.SetBlendSettings(tev.AddStage(), &blend, GX_CC_CPREV, GX_CC_TEXC, GX_CC_TEXA, GX_TEVPREV);
    EXPECT_EQ(tev.GetKonstant(0).a, 76);
}

// A refused blend must leave the stage byte for byte as it was, whether the type is unsupported or
// the konstants have run out.
TEST(TEVBlends, UnsupportedBlendsAndFullKonstantsLeaveTheStage)
{
    tTEV tev;
    tTEV::tStage* stage = tev.AddStage();
    // Four different inputs, none of them a default-looking zero, so that a partial write by a
    // refused blend shows in the comparison.
    stage->SetTevColorIn(GX_CC_C0, GX_CC_C1, GX_CC_C2, GX_CC_A0);
    const tTEV::tStage before = *stage;
    tMaterialBlend blend;
    blend.m_BlendType = tMaterialBlend::BLEND_MODULATE;
    EXPECT_FALSE(tev.SetBlendSettings(stage, &blend, GX_CC_CPREV, GX_CC_TEXC, GX_CC_TEXA, GX_TEVPREV));
    EXPECT_EQ(std::memcmp(&before, stage, sizeof before), 0);

    // Four unoptimised adds claim all sixteen components, so the 76 that a weight of 0.3 needs has
    // nowhere to go.
    for (int i = 0; i < 4; ++i)
        tev.AddKonstant32({1, 2, 3, 4}, nullptr, nullptr, false);
    blend.m_BlendType = tMaterialBlend::BLEND_BLENDED;
    // 0.3 is chosen because 0.25 or 0.5 would succeed here: they need no register.
    blend.m_BlendValue = 0.3f;
    // The konstant has to be obtained before any stage input is written; the other order would
    // leave a half-programmed stage on failure.
    EXPECT_FALSE(tev.SetBlendSettings(stage, &blend, GX_CC_CPREV, GX_CC_TEXC, GX_CC_TEXA, GX_TEVPREV));
    EXPECT_EQ(std::memcmp(&before, stage, sizeof before), 0);
}

// SortTexCoordGens puts matrix generators before bump ones, and bump ones before GX_TG_SRTG.
// Moving a generator changes its coordinate number, so stages, indirect stages and bump sources
// that name it must be renumbered with it.
TEST(TEVOrder, SortingGeneratorsRepointsTheirReaders)
{
    tTEV tev;
    tev.AddTexCoordGen(GX_TG_BUMP0, GX_TG_TEXCOORD1, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY); // reads coordinate 1
    tev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX3, GX_FALSE, GX_PTIDENTITY);
    // The two generators trade places, so readers of coordinate 0 must end on 1 and readers of 1
    // on 0. Renumbering in two separate passes, 0 to 1 and then 1 to 0, would send both to 0.
    tev.AddStage()->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    tev.AddStage()->SetTevOrder(GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR0A0);
    // A stage without a coordinate must keep the null value through the renumbering.
    tev.AddStage()->SetTevOrder(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    tev.AddIndirectStage()->SetIndTexOrder(GX_TEXCOORD1, GX_TEXMAP2);
    tev.SortTexCoordGens();
    EXPECT_EQ(tev.GetTexGen(0)->GetFunc(), GX_TG_MTX2x4);
    EXPECT_EQ(tev.GetTexGen(0)->GetMtxID(), static_cast<uint32_t>(GX_TEXMTX3));
    EXPECT_EQ(tev.GetTexGen(1)->GetFunc(), GX_TG_BUMP0);
    EXPECT_EQ(tev.GetTexGen(1)->GetSrcParam(), GX_TG_TEXCOORD0) << "still reads the generator it read";
    EXPECT_EQ(tev.GetStage(0)->GetTexCoordID(), GX_TEXCOORD1);
    EXPECT_EQ(tev.GetStage(1)->GetTexCoordID(), GX_TEXCOORD0);
    EXPECT_EQ(tev.GetStage(2)->GetTexCoordID(), GX_TEXCOORD_NULL);
    EXPECT_EQ(tev.GetIndirectStage(0)->GetTexCoordID(), GX_TEXCOORD0);

    // Three out of order: sorted by repeated passes, stable for equal types.
    tTEV three;
    three.AddTexCoordGen(GX_TG_SRTG, GX_TG_COLOR0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    // Its source is the last generator, which moves from 2 to 0, while this one stays at 1; the
    // source must change although its own place does not.
    three.AddTexCoordGen(GX_TG_BUMP1, GX_TG_TEXCOORD2, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    three.AddTexCoordGen(GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX0, GX_TRUE, GX_PTIDENTITY);
    three.AddStage()->SetTexCoordID(GX_TEXCOORD2);
    three.SortTexCoordGens();
    EXPECT_EQ(three.GetTexGen(0)->GetFunc(), GX_TG_MTX3x4);
    EXPECT_EQ(three.GetTexGen(1)->GetFunc(), GX_TG_BUMP1);
    EXPECT_EQ(three.GetTexGen(1)->GetSrcParam(), GX_TG_TEXCOORD0);
    EXPECT_EQ(three.GetTexGen(2)->GetFunc(), GX_TG_SRTG);
    EXPECT_EQ(three.GetStage(0)->GetTexCoordID(), GX_TEXCOORD0);
}

// CopyLightBufferParams reduces a source to one stage: the one that reads texture map 0, with its
// generator and texture renumbered to 0. Inputs that refer to an earlier stage are replaced, since
// the copy has none.
TEST(TEVLightBuffer, CopiesTheBaseStage)
{
    // A source with a specular generator, a textured base stage reading map 0 through generator 1, and an alpha
    // test.
    tTEV src;
    src.AddTexture(nullptr);
    src.AddTexture(nullptr);
    // Generators that use this matrix count as specular. Generator 0 does, so the copy must pass
    // over it and take generator 1.
    src.SetSpecularShader(GX_TEXMTX5);
    src.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_NRM, GX_TEXMTX5, GX_FALSE, GX_PTIDENTITY);
    src.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX1, GX_TEXMTX2, GX_FALSE, GX_PTIDENTITY);
    tTEV::tStage* s0 = src.AddStage();
    s0->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP1, GX_COLOR0A0);
    tTEV::tStage* s1 = src.AddStage();
    // The base stage is deliberately not stage 0, and its coordinate is not 0, so the checks catch
    // a copy that takes the first stage or keeps the old numbers.
    s1->SetTevOrder(GX_TEXCOORD1, GX_TEXMAP0, GX_COLOR1A1);
    s1->SetTevColorIn(GX_CC_CPREV, GX_CC_TEXC, GX_CC_ONE, GX_CC_ZERO);
    s1->SetTevAlphaIn(GX_CA_APREV, GX_CA_TEXA, GX_CA_KONST, GX_CA_APREV);
    s1->SetTevKColorSel(GX_TEV_KCSEL_K2);
    src.SetAlphaCompare(GX_GREATER, 100, GX_AOP_AND, GX_ALWAYS, 0);

    tTEV copy;
    // Two stages are present beforehand to show that the copy replaces the target's stages instead
    // of adding to them.
    copy.AddStage();
    copy.AddStage();
    copy.CopyLightBufferParams(&src);
    EXPECT_TRUE(copy.IsModified());
    EXPECT_TRUE(copy.IsAlphaTest());
    ASSERT_EQ(copy.GetNumStages(), 1);
    ASSERT_EQ(copy.GetNumTextures(), 1);
    ASSERT_EQ(copy.GetNumTexGens(), 1);
    EXPECT_EQ(copy.GetTexGen(0)->GetSrcParam(), GX_TG_TEX1);
    EXPECT_EQ(copy.GetTexGen(0)->GetMtxID(), static_cast<uint32_t>(GX_TEXMTX2));
    const tTEV::tStage* stage = copy.GetStage(0);
    EXPECT_EQ(stage->GetStageID(), 0);
    EXPECT_EQ(stage->GetTexCoordID(), GX_TEXCOORD0);
    EXPECT_EQ(stage->GetTexMapID(), GX_TEXMAP0);
    EXPECT_EQ(stage->m_ColourChannel, GX_COLOR1A1);
    EXPECT_EQ(stage->m_TevKColorSel, GX_TEV_KCSEL_K2);
    // The previous colour becomes the rasterised colour, and input c becomes the texture's alpha
    // whatever it held, here GX_CC_ONE. The alpha inputs follow the same rule, with GX_CA_KONST
    // replaced in c.
    ExpectInputs(stage->m_ColorIn, {GX_CC_RASC, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO}, "colour");
    ExpectInputs(stage->m_AlphaIn, {GX_CA_RASA, GX_CA_TEXA, GX_CA_TEXA, GX_CA_RASA}, "alpha");

    // The base stage reading the specular generator: no texture and no generator.
    s1->SetTexCoordID(GX_TEXCOORD0);
    tTEV plain;
    plain.CopyLightBufferParams(&src);
    EXPECT_EQ(plain.GetNumTextures(), 0);
    EXPECT_EQ(plain.GetNumTexGens(), 0);
    // With no texture left to supply an alpha, c is zero, which reduces the stage to a + d.
    EXPECT_EQ(plain.GetStage(0)->m_ColorIn.c, GX_CC_ZERO);
    EXPECT_EQ(plain.GetStage(0)->m_AlphaIn.c, GX_CA_ZERO);

    // A source without textures: stage 0, nothing bound.
    tTEV untextured;
    untextured.AddStage()->SetTevColorIn(GX_CC_C0, GX_CC_C1, GX_CC_C2, GX_CC_KONST);
    tTEV third;
    third.CopyLightBufferParams(&untextured);
    EXPECT_EQ(third.GetNumTextures(), 0);
    EXPECT_EQ(third.GetNumStages(), 1);
    // Only c is replaced: the register inputs in a and b and the konstant in d come across
    // unchanged.
    ExpectInputs(third.GetStage(0)->m_ColorIn, {GX_CC_C0, GX_CC_C1, GX_CC_ZERO, GX_CC_KONST}, "untextured");
    EXPECT_EQ(third.GetStage(0)->m_AlphaIn.c, GX_CA_ZERO);

    tAssertCapture asserts;
    tTEV empty, target;
    target.CopyLightBufferParams(&empty);
    EXPECT_TRUE(asserts.Saw("Expected source TEV to have some stages!"));
    // An empty source raises the assert, yet the target still ends with one stage.
    EXPECT_EQ(target.GetNumStages(), 1);
    target.CopyLightBufferParams(nullptr);
    EXPECT_TRUE(asserts.Saw("Invalid Pointer 'pSrc'"));
}
} // namespace
