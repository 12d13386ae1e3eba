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
} // namespace

void MSPostProcess_Initialise()
{
    BuildBloomRead(s_Presets[MSPOSTPROCESS_BLOOM_READ]);
    BuildBloomWrite(s_Presets[MSPOSTPROCESS_BLOOM_WRITE]);
    BuildBloomPlot(s_Presets[MSPOSTPROCESS_BLOOM_PLOT]);
}

tTEV* MSPostProcess_GetPreset(tMSPostProcessPreset Preset)
{
    return Preset >= 0 && Preset < MSPOSTPROCESS_NUM_PRESETS ? &s_Presets[Preset] : nullptr;
}
