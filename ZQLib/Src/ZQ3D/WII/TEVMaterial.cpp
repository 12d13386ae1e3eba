// The set-ups of materials, fonts and meshes beyond single fields: the konstant allocator, layer blends, the order
// of the coordinate generators and the light-buffer copy.
#include "ZQ3D/TEV.h"

#include "ZQDebug/ZQDebug.h"
#include "ZQMaterial/ZQMaterial.h"

namespace
{
// The fixed fractions of selectors 0 to 7.
const uint8_t s_FixedKonstant[8] = {255, 224, 192, 160, 128, 96, 64, 32};

// Konstant components: the selector base (plus the konstant's number), the mask byte and the colour byte.
enum tComponent
{
    // This order is the index into kSelectorBase and kMask, and SetKonstantColour8 gets a
    // component back by dividing a selector by 4, so the values must stay red, green, blue, alpha
    // from 0.
    COMP_RED,
    COMP_GREEN,
    COMP_BLUE,
    COMP_ALPHA,
};
// Each component owns four consecutive selectors, one per konstant, so base plus konstant number
// names a single byte: green of konstant 2 is GX_TEV_KCSEL_K0_G + 2.
const uint32_t kSelectorBase[4] = {GX_TEV_KCSEL_K0_R, GX_TEV_KCSEL_K0_G, GX_TEV_KCSEL_K0_B, GX_TEV_KCSEL_K0_A};
// One byte of m_KonstantMask per component. A set byte means the component is claimed and its
// value is in use; a konstant with all four claimed reads 0xFFFFFFFF.
const uint32_t kMask[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
// Components are searched and claimed alpha first.
const tComponent kClaimOrder[4] = {COMP_ALPHA, COMP_RED, COMP_GREEN, COMP_BLUE};

// Returns a reference so that the allocator can write through it; whatever is not red, green or
// blue falls to alpha.
uint8_t& Component(GXColor& c, tComponent which)
{
    switch (which)
    {
    case COMP_RED:
        return c.r;
    case COMP_GREEN:
        return c.g;
    case COMP_BLUE:
        return c.b;
    default:
        return c.a;
    }
}

// The cast is only to reuse the switch above: the byte is read and returned by value, never
// written.
uint8_t Component(const GXColor& c, tComponent which)
{
    return Component(const_cast<GXColor&>(c), which);
}

// The same number serves colour and alpha because both selector sets number the fixed fractions
// and single components alike. The whole-colour selectors from GX_TEV_KCSEL_K0 have no alpha twin,
// so callers pass null for pAlpha with those.
void WriteSelectors(uint32_t selector, GXTevKColorSel* pColour, GXTevKAlphaSel* pAlpha)
{
    if (pColour)
        *pColour = static_cast<GXTevKColorSel>(selector);
    if (pAlpha)
        *pAlpha = static_cast<GXTevKAlphaSel>(selector);
}
} // namespace

// Looks only at claimed components, since an unclaimed byte may hold a leftover value that a later
// claim overwrites. The lowest konstant wins, and *pSelector is left alone on a miss.
bool tTEV::FindComponent(uint8_t Value, uint32_t* pSelector) const
{
    for (int32_t k = 0; k < m_NumKonstants; ++k)
        for (tComponent c : kClaimOrder)
            if ((m_KonstantMask[k] & kMask[c]) && Component(m_Konstants[k], c) == Value)
            {
                *pSelector = kSelectorBase[c] + static_cast<uint32_t>(k);
                return true;
            }
    return false;
}

// Tries the cheapest source first: a fixed fraction, an equal byte already claimed, a free byte of
// a konstant in use, then a new konstant. An equal byte is shared, so rewriting it later through
// SetKonstantColour8 changes each stage that selects it. False means that no byte is left.
bool tTEV::AddKonstant8(uint8_t Value, GXTevKColorSel* pTevKColorSel, GXTevKAlphaSel* pTevKAlphaSel)
{
    // The table index is itself the selector: 128 sits at index 4 and gives selector 4, using no
    // konstant.
    for (uint32_t i = 0; i < 8; ++i)
        if (s_FixedKonstant[i] == Value)
        {
            WriteSelectors(i, pTevKColorSel, pTevKAlphaSel);
            return true;
        }
    uint32_t selector = 0;
    if (FindComponent(Value, &selector))
    {
        WriteSelectors(selector, pTevKColorSel, pTevKAlphaSel);
        return true;
    }
    for (int32_t k = 0; k < m_NumKonstants; ++k)
    {
        if (m_KonstantMask[k] == 0xFFFFFFFFu)
            continue;
        for (tComponent c : kClaimOrder)
            if (!(m_KonstantMask[k] & kMask[c]))
            {
                Component(m_Konstants[k], c) = Value;
                m_KonstantMask[k] |= kMask[c];
                m_bModified = true;
                WriteSelectors(kSelectorBase[c] + static_cast<uint32_t>(k), pTevKColorSel, pTevKAlphaSel);
                return true;
            }
    }
    if (m_NumKonstants < MAX_KONSTANTS)
    {
        const int32_t k = m_NumKonstants++;
        // Only alpha is written and claimed; the other three bytes stay open for later calls.
        m_Konstants[k].a = Value;
        m_KonstantMask[k] = kMask[COMP_ALPHA];
        m_bModified = true;
        WriteSelectors(GX_TEV_KCSEL_K0_A + static_cast<uint32_t>(k), pTevKColorSel, pTevKAlphaSel);
        return true;
    }
    return false;
}

// Places red, green and blue in one konstant, as a whole-colour selector reads all three from the
// same register. The alpha of rColour is not part of the request.
bool tTEV::AddKonstant24(const GXColor& rColour, GXTevKColorSel* pTevKColorSel)
{
    // A single-component selector feeds its byte to all three channels, so a grey such as (90, 90,
    // 90) costs one byte at most instead of three.
    if (rColour.r == rColour.g && rColour.r == rColour.b)
        return AddKonstant8(rColour.r, pTevKColorSel, nullptr);
    const uint32_t rgb = kMask[COMP_RED] | kMask[COMP_GREEN] | kMask[COMP_BLUE];
    for (int32_t k = 0; k < m_NumKonstants; ++k)
    {
        const GXColor& c = m_Konstants[k];
        // All three bytes must be claimed before their values count as a match.
        if ((m_KonstantMask[k] & rgb) == rgb && c.r == rColour.r && c.g == rColour.g && c.b == rColour.b)
        {
            WriteSelectors(GX_TEV_KCSEL_K0 + static_cast<uint32_t>(k), pTevKColorSel, nullptr);
            return true;
        }
    }
    // Needs a konstant with no colour byte claimed. One that holds only an alpha qualifies, which
    // is why single values claim alpha first: claiming red first would shut whole colours out.
    for (int32_t k = 0; k < m_NumKonstants; ++k)
        if ((m_KonstantMask[k] & rgb) == 0)
        {
            m_Konstants[k].r = rColour.r;
            m_Konstants[k].g = rColour.g;
            m_Konstants[k].b = rColour.b;
            m_KonstantMask[k] |= rgb;
            m_bModified = true;
            WriteSelectors(GX_TEV_KCSEL_K0 + static_cast<uint32_t>(k), pTevKColorSel, nullptr);
            return true;
        }
    if (m_NumKonstants < MAX_KONSTANTS)
    {
        const int32_t k = m_NumKonstants++;
        // The alpha is copied along but not claimed, so AddKonstant8 may still overwrite it.
        m_Konstants[k] = rColour;
        m_KonstantMask[k] = rgb;
        m_bModified = true;
        WriteSelectors(GX_TEV_KCSEL_K0 + static_cast<uint32_t>(k), pTevKColorSel, nullptr);
        return true;
    }
    return false;
}

// With bOptimiseRegisters the colour and the alpha are placed separately and may end up in
// different konstants. Without it they take one new konstant together. If the alpha finds no room,
// the colour placed before it stays claimed although the result is false.
bool tTEV::AddKonstant32(const GXColor& rColour, GXTevKColorSel* pTevKColorSel, GXTevKAlphaSel* pTevKAlphaSel,
                         bool bOptimiseRegisters)
{
    if (bOptimiseRegisters)
    {
        // Four equal components need one byte, which both selectors then read.
        if (rColour.r == rColour.g && rColour.r == rColour.b && rColour.r == rColour.a)
            return AddKonstant8(rColour.r, pTevKColorSel, pTevKAlphaSel);
        if (!AddKonstant24(rColour, pTevKColorSel))
            return false;
        return AddKonstant8(rColour.a, nullptr, pTevKAlphaSel);
    }
    // This path neither searches for an equal colour nor fills free bytes: it takes a new konstant
    // or fails.
    if (m_NumKonstants >= MAX_KONSTANTS)
        return false;
    const int32_t k = m_NumKonstants++;
    m_Konstants[k] = rColour;
    m_KonstantMask[k] = 0xFFFFFFFFu;
    m_bModified = true;
    if (pTevKColorSel)
        *pTevKColorSel = static_cast<GXTevKColorSel>(GX_TEV_KCSEL_K0 + static_cast<uint32_t>(k));
    if (pTevKAlphaSel)
        *pTevKAlphaSel = static_cast<GXTevKAlphaSel>(GX_TEV_KASEL_K0_A + static_cast<uint32_t>(k));
    return true;
}

// Rewrites the value of a component that an Add call has claimed; the selector stays the same, so
// stages need no change. Fixed fractions and whole-colour selectors are refused because they do
// not name a single byte.
bool tTEV::SetKonstantColour8(uint8_t Value, GXTevKColorSel TevKColorSel)
{
    const uint32_t selector = static_cast<uint32_t>(TevKColorSel);
    if (selector < GX_TEV_KCSEL_K0_R || selector > GX_TEV_KCSEL_K3_A)
    {
        ZQASSERT(false, "6^; SetKonstant: Invalid Register (READONLY)");
        return false;
    }
    // K0_R is 0x10, a multiple of 4, so the low two bits are the konstant. For 0x16 they give
    // konstant 2, and (0x16 - 0x10) / 4 is 1, green.
    const int32_t k = static_cast<int32_t>(selector & 3);
    const tComponent c = static_cast<tComponent>((selector - GX_TEV_KCSEL_K0_R) / 4);
    if (!(m_KonstantMask[k] & kMask[c]))
    {
        ZQASSERT(false, "6^; SetKonstant: Konstant has not been added to TEV");
        return false;
    }
    Component(m_Konstants[k], c) = Value;
    return true;
}

// Accepts a whole-colour selector, which writes all four components, or a single-component one,
// which takes just the matching component of rColour.
bool tTEV::SetKonstant32(const GXColor& rColour, GXTevKColorSel TevKColorSel)
{
    const uint32_t selector = static_cast<uint32_t>(TevKColorSel);
    if (selector >= GX_TEV_KCSEL_K0 && selector <= GX_TEV_KCSEL_K3)
    {
        const uint32_t k = selector - GX_TEV_KCSEL_K0;
        bool ok = true;
        // The call stands before "&& ok" so that a failure does not stop the remaining components
        // from being written; the result is false if one of them was unclaimed.
        for (tComponent c : {COMP_RED, COMP_GREEN, COMP_BLUE, COMP_ALPHA})
            ok = SetKonstantColour8(Component(rColour, c), static_cast<GXTevKColorSel>(kSelectorBase[c] + k)) && ok;
        return ok;
    }
    if (selector >= GX_TEV_KCSEL_K0_R && selector <= GX_TEV_KCSEL_K3_A)
        return SetKonstantColour8(Component(rColour, static_cast<tComponent>((selector - GX_TEV_KCSEL_K0_R) / 4)),
                                  TevKColorSel);
    ZQASSERT(false, "6^; SetKonstant: Invalid Register (READONLY)");
    return false;
}

// Sets one stage to combine a layer with the result so far. The hardware computes d + (1 - c) * a
// + c * b, or d minus the mix with GX_TEV_SUB, and the cases below choose a to d for it. Each
// failure returns before the stage is touched.
bool tTEV::SetBlendSettings(tStage* pStage, const tMaterialBlend* pBlend, GXTevColorArg PrevC, GXTevColorArg TexC,
                            GXTevColorArg TexA, GXTevRegID OutputReg)
{
    if (!pStage || !pBlend)
        return false;
    // 0.25 becomes 64 and 0.5 becomes 128, while 1.0 gives 256 and is held at 255. The negated
    // test sends NaN to 0 as well as negatives.
    const float scaled = 256.0f * pBlend->m_BlendValue;
    const uint8_t value = !(scaled > 0.0f) ? 0 : (scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled));
    const GXTevAlphaArg ta = m_NumTextures > 0 ? GX_CA_TEXA : GX_CA_RASA;

    GXTevColorArg colour[4];
    // Unless a case replaces it, the alpha result is the previous alpha times the layer's alpha.
    GXTevAlphaArg alpha[4] = {GX_CA_ZERO, GX_CA_APREV, ta, GX_CA_ZERO};
    GXTevOp colourOp = GX_TEV_ADD;
    bool konst = false;
    GXTevKColorSel konstSel = GX_TEV_KCSEL_8_8;
    switch (pBlend->m_BlendType)
    {
    case tMaterialBlend::BLEND_NONE:
        // With b and c zero the mix is just a, so the layer replaces the colour; the previous
        // alpha passes through d.
        colour[0] = TexC, colour[1] = GX_CC_ZERO, colour[2] = GX_CC_ZERO, colour[3] = GX_CC_ZERO;
        alpha[0] = GX_CA_ZERO, alpha[1] = GX_CA_ZERO, alpha[2] = GX_CA_ZERO, alpha[3] = GX_CA_APREV;
        break;
    case tMaterialBlend::BLEND_ADDITIVE:
        colour[0] = TexC, colour[1] = GX_CC_ZERO, colour[2] = GX_CC_ZERO, colour[3] = PrevC;
        break;
    case tMaterialBlend::BLEND_SUBTRACTIVE:
        colour[0] = TexC, colour[1] = GX_CC_ZERO, colour[2] = GX_CC_ZERO, colour[3] = PrevC;
        // The mix is taken from d, so the result is the previous colour minus the layer, clamped
        // at 0.
        colourOp = GX_TEV_SUB;
        break;
    case tMaterialBlend::BLEND_AVERAGED:
        // A layer that is only the rasterised colour has no texture alpha to mix by, so it is
        // output directly.
        if (TexC == GX_CC_RASC)
            colour[0] = TexC, colour[1] = GX_CC_ZERO, colour[2] = GX_CC_ZERO, colour[3] = GX_CC_ZERO;
        else
        {
            // The texture's alpha is the weight: at 0 the previous colour stays, at full the
            // texture covers it. The previous alpha is kept.
            colour[0] = PrevC, colour[1] = TexC, colour[2] = TexA, colour[3] = GX_CC_ZERO;
            alpha[0] = GX_CA_APREV, alpha[1] = GX_CA_ZERO, alpha[2] = GX_CA_ZERO, alpha[3] = GX_CA_ZERO;
        }
        break;
    case tMaterialBlend::BLEND_BLENDED:
        colour[0] = PrevC, colour[1] = TexC, colour[3] = GX_CC_ZERO;
        // The hardware has its own inputs for none, half and full, so these three weights need no
        // konstant selector.
        if (value == 0)
            colour[2] = GX_CC_ZERO;
        else if (value == 128)
            colour[2] = GX_CC_HALF;
        else if (value == 255)
            colour[2] = GX_CC_ONE;
        else
        {
            // Not every call takes a konstant: a value of 64 matches a fixed fraction.
            if (!AddKonstant8(value, &konstSel, nullptr))
                return false;
            konst = true;
            colour[2] = GX_CC_KONST;
        }
        break;
    case tMaterialBlend::BLEND_LIGHTMAP:
        // With a and d zero only c * b is left, the previous colour times the layer.
        colour[0] = GX_CC_ZERO, colour[1] = PrevC, colour[2] = TexC, colour[3] = GX_CC_ZERO;
        break;
    case tMaterialBlend::BLEND_MODULATEADD:
        // The previous colour is scaled by the texture's alpha, then the texture's colour is added
        // through d.
        colour[0] = GX_CC_ZERO, colour[1] = PrevC, colour[2] = TexA, colour[3] = TexC;
        break;
    default:
        return false;
    }
    if (konst)
        pStage->SetTevKColorSel(konstSel);
    pStage->SetTevColorIn(colour[0], colour[1], colour[2], colour[3]);
    pStage->SetTevAlphaIn(alpha[0], alpha[1], alpha[2], alpha[3]);
    pStage->SetTevColorOp(colourOp, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, OutputReg);
    pStage->SetTevAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, OutputReg);
    return true;
}

// Bubble sort of the generators by m_Func. Others refer to a generator by its index, so each swap
// also renumbers those references at once; equal keys are not swapped, which keeps their order and
// ends the loop.
void tTEV::SortTexCoordGens()
{
    bool swapped = true;
    while (swapped)
    {
        swapped = false;
        for (int32_t j = 1; j < m_NumTexGens; ++j)
        {
            if (m_TexGens[j - 1].m_Func <= m_TexGens[j].m_Func)
                continue;
            const tTexGen held = m_TexGens[j - 1];
            m_TexGens[j - 1] = m_TexGens[j];
            m_TexGens[j] = held;
            swapped = true;
            // With a 1 and b 2, a stage on coordinate 2 moves to 1 and one on 1 moves to 2; a
            // value that is neither stays.
            const uint8_t a = static_cast<uint8_t>(j - 1), b = static_cast<uint8_t>(j);
            for (int32_t s = 0; s < m_NumStages; ++s)
            {
                uint8_t& coord = m_Stages[s].m_TexCoord;
                coord = coord == a ? b : (coord == b ? a : coord);
            }
            for (int32_t s = 0; s < m_NumIndirectStages; ++s)
            {
                uint8_t& coord = m_IndirectStages[s].m_TexCoord;
                coord = coord == a ? b : (coord == b ? a : coord);
            }
            // A generator may take the output of another as its source, numbered from
            // GX_TG_TEXCOORD0, so these references swap too, including those in the two that just
            // moved.
            const uint8_t srcA = static_cast<uint8_t>(GX_TG_TEXCOORD0 + a),
                          srcB = static_cast<uint8_t>(GX_TG_TEXCOORD0 + b);
            for (int32_t g = 0; g < m_NumTexGens; ++g)
            {
                uint8_t& src = m_TexGens[g].m_SrcParam;
                src = src == srcA ? srcB : (src == srcB ? srcA : src);
            }
        }
    }
}

// Reduces the source to a single stage with at most one texture and one generator, keeping its
// alpha test. A pointer that fails the check leaves this TEV unchanged.
void tTEV::CopyLightBufferParams(const tTEV* pSrc)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pSrc);
    const bool valid = pSrc != nullptr && address != 0xFFFFFFFFu && address != 0xA110CCEDu;
    ZQASSERTF(valid, ("Invalid Pointer '%s' = 0x%08X", "pSrc", static_cast<unsigned>(address)));
    if (!valid)
        return;
    m_bModified = true;
    m_bAlphaTest = pSrc->m_bAlphaTest;
    m_AlphaTest_Comp0 = pSrc->m_AlphaTest_Comp0;
    m_AlphaTest_Ref0 = pSrc->m_AlphaTest_Ref0;
    m_AlphaTest_Op = pSrc->m_AlphaTest_Op;
    m_AlphaTest_Comp1 = pSrc->m_AlphaTest_Comp1;
    m_AlphaTest_Ref1 = pSrc->m_AlphaTest_Ref1;

    // The base stage: the first that reads texture map 0, or stage 0.
    int32_t base = 0;
    if (pSrc->m_NumTextures > 0)
        for (int32_t s = 0; s < pSrc->m_NumStages; ++s)
            if (pSrc->m_Stages[s].m_TexMap == GX_TEXMAP0)
            {
                base = s;
                break;
            }
    const tStage& stage = pSrc->m_Stages[base];

    // Its generator is usable unless it is the specular or the reflection generator.
    const bool readsGenerator = stage.m_TexCoord < pSrc->m_NumTexGens;
    bool usable = false;
    if (readsGenerator)
    {
        const uint32_t mtx = pSrc->m_TexGens[stage.m_TexCoord].m_MtxID;
        usable = mtx == GX_IDENTITY || (mtx != pSrc->m_SpecularMatrixID && mtx != pSrc->m_ReflectionMatrixID);
    }
    // The base stage was picked for reading map 0, so its texture is m_pTextures[0]. Without a
    // usable generator the texture is dropped as well, since nothing would give it coordinates.
    m_NumTextures = usable && pSrc->m_NumTextures > 0 ? 1 : 0;
    m_pTextures[0] = m_NumTextures ? pSrc->m_pTextures[0] : nullptr;
    m_NumTexGens = usable && pSrc->m_NumTexGens > 0 ? 1 : 0;
    if (m_NumTexGens)
        m_TexGens[0] = pSrc->m_TexGens[stage.m_TexCoord];

    ZQASSERT(pSrc->m_NumStages > 0, "Expected source TEV to have some stages!");
    m_NumStages = 1;
    m_Stages[0] = stage;
    m_Stages[0].m_StageID = 0;
    // The generator was copied into slot 0, whatever its number in the source, so the stage must
    // follow it.
    if (m_NumTexGens)
        m_Stages[0].m_TexCoord = GX_TEXCOORD0;
    if (m_NumTextures)
    {
        // Input c is the mix weight: texture alpha blends a towards b, and the zero in the other
        // branch leaves a + d.
        m_Stages[0].m_ColorIn.c = GX_CC_TEXA;
        m_Stages[0].m_AlphaIn.c = GX_CA_TEXA;
    }
    else
    {
        m_Stages[0].m_ColorIn.c = GX_CC_ZERO;
        m_Stages[0].m_AlphaIn.c = GX_CA_ZERO;
    }
    // It is now the first stage: its previous-register inputs read the rasterised colour.
    tInput& c = m_Stages[0].m_ColorIn;
    for (uint8_t* in : {&c.a, &c.b, &c.c, &c.d})
        if (*in == GX_CC_CPREV)
            *in = GX_CC_RASC;
    tInput& a = m_Stages[0].m_AlphaIn;
    for (uint8_t* in : {&a.a, &a.b, &a.c, &a.d})
        if (*in == GX_CA_APREV)
            *in = GX_CA_RASA;
}
