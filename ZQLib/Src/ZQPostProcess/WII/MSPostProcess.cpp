#include "ZQPostProcess/ZQPostProcess.h"

namespace
{
tTEV s_Presets[MSPOSTPROCESS_NUM_PRESETS];

// The alpha of every bloom write: 85% of the light spread over the passes.
constexpr uint8_t BLOOM_WRITE_ALPHA = static_cast<uint8_t>(255.0f * 0.85f / MSPOSTPROCESS_BLOOM_ITERATIONS);

// Konstant 0 claimed whole, so that the caller can change it without touching other components.
void ClaimKonstant0(tTEV& rTev, GXColor Colour, GXTevKColorSel* pColour, GXTevKAlphaSel* pAlpha)
{
    rTev.AddKonstant32(Colour, pColour, pAlpha, false);
}

// 2 x (texture - konstant), clamped; the texture's alpha; no depth test.
void BuildBloomRead(tTEV& rTev)
{
    rTev.Reset();
    GXTevKColorSel kc = GX_TEV_KCSEL_K0;
    GXTevKAlphaSel ka = GX_TEV_KASEL_K0_A;
    ClaimKonstant0(rTev, GXColor{0, 0, 0, 0}, &kc, &ka);
    rTev.AddTexture(nullptr);
    rTev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    tTEV::tStage* pStage = rTev.AddStage();
    pStage->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    pStage->SetTevKColorSel(kc);
    pStage->SetTevColorIn(GX_CC_KONST, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    pStage->SetTevColorOp(GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_2, GX_TRUE, GX_TEVPREV);
    pStage->SetTevAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    pStage->SetTevAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    rTev.SetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    rTev.SetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
}

// One texture read through 8 coordinate sets: the first tap, plus each further tap times the konstant colour;
// every stage's alpha is the konstant alpha; blended over the target by that alpha.
void BuildBloomWrite(tTEV& rTev)
{
    rTev.Reset();
    GXTevKColorSel kc = GX_TEV_KCSEL_K0;
    GXTevKAlphaSel ka = GX_TEV_KASEL_K0_A;
    ClaimKonstant0(rTev, GXColor{0, 0, 0, BLOOM_WRITE_ALPHA}, &kc, &ka);
    rTev.AddTexture(nullptr);
    for (int32_t i = 0; i < MSPOSTPROCESS_BLOOM_TAPS; ++i)
    {
        rTev.AddTexCoordGen(GX_TG_MTX2x4, static_cast<GXTexGenSrc>(GX_TG_TEX0 + i), GX_IDENTITY, GX_FALSE,
                            GX_PTIDENTITY);
        tTEV::tStage* pStage = rTev.AddStage();
        pStage->SetTevOrder(static_cast<GXTexCoordID>(GX_TEXCOORD0 + i), GX_TEXMAP0, GX_COLOR0A0);
        pStage->SetTevKColorSel(kc);
        pStage->SetTevKAlphaSel(ka);
        if (i == 0)
            pStage->SetTevColorIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
        else
            pStage->SetTevColorIn(GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV);
        pStage->SetTevColorOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        pStage->SetTevAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
        pStage->SetTevAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    }
    rTev.SetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    rTev.SetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
}

// The texture modulated by the rasterised colour, added onto the target by its alpha.
void BuildBloomPlot(tTEV& rTev)
{
    rTev.Reset();
    rTev.AddTexture(nullptr);
    rTev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    tTEV::tStage* pStage = rTev.AddStage();
    pStage->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    pStage->SetTevColorIn(GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
    pStage->SetTevColorOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    pStage->SetTevAlphaIn(GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
    pStage->SetTevAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    rTev.SetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_CLEAR);
    rTev.SetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
}
// Stage 0 keeps the sharp frame in register 0; stages 1 to 4 average the blurred taps into PREV; stage 5 looks the
// pixel's blur amount up in the focus ramp, the depth offsetting the ramp's coordinate through the indirect stage,
// and keeps it in PREV's alpha; stage 6 mixes the two frames by it.
void BuildDepthOfField(tTEV& rTev)
{
    rTev.Reset();
    for (int32_t i = 0; i < 4; ++i)
        rTev.AddTexture(nullptr);
    rTev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY); // sharp
    rTev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX1, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY); // depth
    rTev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX2, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY); // focus ramp
    for (int32_t i = 0; i < MSPOSTPROCESS_DOF_TAPS; ++i)
        rTev.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX3, GX_TEXMTX0 + 3 * i, GX_FALSE, GX_PTIDENTITY);

    tTEV::tStage* pSharp = rTev.AddStage();
    pSharp->SetTevOrder(GX_TEXCOORD0, static_cast<GXTexMapID>(MSPOSTPROCESS_DOF_SHARP), GX_COLOR_NULL);
    pSharp->SetTevColorIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    pSharp->SetTevColorOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVREG0);
    pSharp->SetTevAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
    pSharp->SetTevAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    for (int32_t i = 0; i < MSPOSTPROCESS_DOF_TAPS; ++i)
    {
        tTEV::tStage* pTap = rTev.AddStage();
        pTap->SetTevOrder(static_cast<GXTexCoordID>(GX_TEXCOORD3 + i),
                          static_cast<GXTexMapID>(MSPOSTPROCESS_DOF_BLURRED), GX_COLOR_NULL);
        pTap->SetTevKColorSel(GX_TEV_KCSEL_1_4);
        pTap->SetTevColorIn(GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, i == 0 ? GX_CC_ZERO : GX_CC_CPREV);
        pTap->SetTevColorOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        pTap->SetTevAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
        pTap->SetTevAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    }
    tTEV::tStage* pFocus = rTev.AddStage();
    pFocus->SetTevOrder(GX_TEXCOORD2, static_cast<GXTexMapID>(MSPOSTPROCESS_DOF_FOCUS), GX_COLOR_NULL);
    pFocus->SetTevColorIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
    pFocus->SetTevColorOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    pFocus->SetTevAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    pFocus->SetTevAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    tTEV::tStage* pMix = rTev.AddStage();
    pMix->SetTevOrder(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
    pMix->SetTevKAlphaSel(GX_TEV_KASEL_1);
    pMix->SetTevColorIn(GX_CC_C0, GX_CC_CPREV, GX_CC_APREV, GX_CC_ZERO);
    pMix->SetTevColorOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    pMix->SetTevAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
    pMix->SetTevAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);

    // The depth (0 to 255, in every component of an 8-bit texture) moves the ramp's coordinate by as many texels.
    tTEV::tIndirectStage* pDepth = rTev.AddIndirectStage();
    pDepth->SetIndTexOrder(GX_TEXCOORD1, static_cast<GXTexMapID>(MSPOSTPROCESS_DOF_DEPTH));
    pDepth->SetIndTexCoordScale(GX_ITS_1, GX_ITS_1);
    pDepth->SetTevIndirect(GX_TEVSTAGE5, GX_ITF_8, GX_ITB_NONE, GX_ITM_0, GX_ITW_OFF, GX_ITW_OFF, GX_FALSE, GX_FALSE,
                           GX_ITBA_OFF);
    const float depthToTexels[2][3] = {{0.5f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    rTev.AddIndirectMatrix()->SetParams(depthToTexels, 1);

    rTev.SetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
    rTev.SetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
}
} // namespace

void MSPostProcess_Initialise()
{
    BuildBloomRead(s_Presets[MSPOSTPROCESS_BLOOM_READ]);
    BuildBloomWrite(s_Presets[MSPOSTPROCESS_BLOOM_WRITE]);
    BuildBloomPlot(s_Presets[MSPOSTPROCESS_BLOOM_PLOT]);
    BuildDepthOfField(s_Presets[MSPOSTPROCESS_DEPTH_OF_FIELD]);
}

tTEV* MSPostProcess_GetPreset(tMSPostProcessPreset Preset)
{
    return Preset >= 0 && Preset < MSPOSTPROCESS_NUM_PRESETS ? &s_Presets[Preset] : nullptr;
}
