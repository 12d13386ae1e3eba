/*
 * Records the GX texture-combiner and pixel state that a draw needs and sends it to the hardware,
 * leaving out much of what is already there. Callers fill a tTEV through its Add and Set methods,
 * which raise m_bModified, and Apply then sends the parts in a fixed order. One shadow tTEV and a
 * few file statics, shared by all objects, record what was last sent. An unchanged object applied
 * twice running costs only its per-draw matrices. State sent to GX by other code goes unseen here
 * until SetDirty is called.
 */
#include "ZQ3D/TEV.h"

#include "Platform/MTX/MTX.h"
#include "Platform/OS/OSCache.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQLight/WIILightManager.h"
#include "ZQLight/ZQLight.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQModel/ZQModel.h"

#include <cmath>
#include <cstring>

namespace
{
// What the hardware holds, as far as Apply knows.
const tTEV* s_pLastTEV = nullptr;
// Starts true because the shadow object is constructed with defaults that were never sent, so the
// first Apply must not trust a comparison with it.
bool s_bDirty = true;
// The bias in force after the last full Apply. It is stored after the cases that drop the bias to
// 0, so it can differ from the one the caller asked for.
long s_BiasZ = 0;
// 1 compares depth before texturing, 0 after it.
uint8_t s_ZCompLoc = 1;

// The depth-bias pass reads an 8 x 8 texture of zero depths, so that only the Z texture's bias is added.
alignas(32) uint8_t s_DepthBiasTexels[64] = {};
GXTexObj s_DepthBiasTexObj;
bool s_bDepthBiasBuilt = false;

// The default texture of empty slots: looked up on first need, once per run.
tWIIBitmap* s_pDefaultBitmap = nullptr;
// Separates "not looked up yet" from "looked up and not found", since s_pDefaultBitmap is null in
// both cases.
bool s_bDefaultLookedUp = false;
// The asset block of the default textures, loaded once at start-up and kept for the run.
tZQAssetBlock* s_pDefaultBitmaps = nullptr;

// The shadow copy of the hardware state, built on first use. Only Apply writes to it, field by
// field as values are sent, so its counts include the extra generator and stage of the depth-bias
// pass.
tTEV& State()
{
    static tTEV s_State;
    return s_State;
}

// Runs its body once; later calls return at once. Both Reset(true) and a biased Apply call it, so
// a bias works even if no full reset came first.
void BuildDepthBiasTexture()
{
    if (s_bDepthBiasBuilt)
        return;
    // The graphics processor reads textures from main memory, not through the CPU's data cache, so
    // the zeros must be written back first. Z8 takes one byte a texel, so 8 x 8 fills exactly the
    // 64 bytes flushed.
    DCFlushRange(s_DepthBiasTexels, sizeof s_DepthBiasTexels);
    GXInitTexObj(&s_DepthBiasTexObj, s_DepthBiasTexels, 8, 8, GX_TF_Z8, GX_CLAMP, GX_CLAMP, GX_FALSE);
    GXInitTexObjLOD(&s_DepthBiasTexObj, GX_NEAR, GX_NEAR, 0.0f, 0.0f, 0.0f, GX_FALSE, GX_FALSE, GX_ANISO_1);
    s_bDepthBiasBuilt = true;
}

tWIIBitmap* DefaultBitmap()
{
    if (!s_bDefaultLookedUp)
    {
        // Set before the search, so that a missing texture is not searched for again at every
        // empty slot.
        s_bDefaultLookedUp = true;
        s_pDefaultBitmap = static_cast<tWIIBitmap*>(tZQBitmap::Find("//Corvane/Default"));
    }
    return s_pDefaultBitmap;
}

// Compares the address as a number and never reads through it. The result is returned as well as
// asserted, so callers can leave early when the assertion does not stop the program.
bool ValidPointer(const void* p, const char* pName)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const bool valid = p != nullptr && address != 0xFFFFFFFFu && address != 0xA110CCEDu;
    ZQASSERTF(valid, ("Invalid Pointer '%s' = 0x%08X", pName, static_cast<unsigned>(address)));
    return valid;
}

// The first-stage rule: stage 0 has no previous stage, so its previous-register inputs read the rasterised
// colour and alpha.
uint8_t FirstStageColour(uint8_t arg)
{
    if (arg == GX_CC_CPREV)
        return GX_CC_RASC;
    if (arg == GX_CC_APREV)
        return GX_CC_RASA;
    return arg;
}

// Alpha inputs have one previous-register choice to replace, whereas colour inputs can read either
// the previous colour or the previous alpha.
uint8_t FirstStageAlpha(uint8_t arg)
{
    return arg == GX_CA_APREV ? static_cast<uint8_t>(GX_CA_RASA) : arg;
}
} // namespace

// ---- tStage ----------------------------------------------------------------------------------------------------

void tTEV::tStage::Reset()
{
    // m_StageID is left alone: it is the slot number given by the tTEV constructor, and both the
    // first-stage rule and Apply depend on it.
    m_TevKColorSel = GX_TEV_KCSEL_8_8;
    m_TevKAlphaSel = GX_TEV_KASEL_8_8;
    m_TexCoord = GX_TEXCOORD_NULL;
    m_TexMap = GX_TEXMAP_NULL;
    m_ColourChannel = GX_COLOR0A0;
    m_Swap_Ras = 0;
    m_Swap_Tex = 0;
    // Fills the inputs and operations, so a fresh stage hands on the previous result, or the
    // rasterised colour on stage 0.
    SetTevOp(GX_PASSCLR);
}

// The hardware computes d plus or minus the mix a * (1 - c) + b * c, then applies bias and scale.
// On stage 0 the inputs are rewritten here, when stored, so a later read of m_ColorIn shows
// GX_CC_RASC where the caller passed GX_CC_CPREV.
void tTEV::tStage::SetTevColorIn(GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d)
{
    m_ColorIn = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c), static_cast<uint8_t>(d)};
    if (m_StageID == 0)
    {
        m_ColorIn.a = FirstStageColour(m_ColorIn.a);
        m_ColorIn.b = FirstStageColour(m_ColorIn.b);
        m_ColorIn.c = FirstStageColour(m_ColorIn.c);
        m_ColorIn.d = FirstStageColour(m_ColorIn.d);
    }
}

// The same mix as for colour, with its own four inputs, so colour and alpha can follow different
// formulas within one stage.
void tTEV::tStage::SetTevAlphaIn(GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d)
{
    m_AlphaIn = {static_cast<uint8_t>(a), static_cast<uint8_t>(b), static_cast<uint8_t>(c), static_cast<uint8_t>(d)};
    if (m_StageID == 0)
    {
        m_AlphaIn.a = FirstStageAlpha(m_AlphaIn.a);
        m_AlphaIn.b = FirstStageAlpha(m_AlphaIn.b);
        m_AlphaIn.c = FirstStageAlpha(m_AlphaIn.c);
        m_AlphaIn.d = FirstStageAlpha(m_AlphaIn.d);
    }
}

// out_reg is the register that receives the result. A following stage sees it through GX_CC_CPREV
// only if it is GX_TEVPREV, which is also the register the last stage has to write for the pixel
// to show it.
void tTEV::tStage::SetTevColorOp(GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out_reg)
{
    m_ColorOp = {static_cast<uint8_t>(op), static_cast<uint8_t>(bias), static_cast<uint8_t>(scale),
                 static_cast<uint8_t>(clamp ? 1 : 0), static_cast<uint8_t>(out_reg)};
}

void tTEV::tStage::SetTevAlphaOp(GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out_reg)
{
    m_AlphaOp = {static_cast<uint8_t>(op), static_cast<uint8_t>(bias), static_cast<uint8_t>(scale),
                 static_cast<uint8_t>(clamp ? 1 : 0), static_cast<uint8_t>(out_reg)};
}

// Pairs a generator with a texture map. The numbers are the indices that AddTexCoordGen and
// AddTexture return, because Apply sends each entry under its own index.
void tTEV::tStage::SetTevOrder(GXTexCoordID coord, GXTexMapID map, GXChannelID color)
{
    m_TexCoord = static_cast<uint8_t>(coord);
    m_TexMap = static_cast<uint8_t>(map);
    m_ColourChannel = static_cast<uint8_t>(color);
}

// Replaces all inputs and operations of the stage with a preset, so any custom inputs or
// operations must be set after this call, not before. Order, swap tables and konstant selections
// stay as they are.
void tTEV::tStage::SetTevOp(GXTevMode mode)
{
    // The presets read the previous stage's result where the graphics library's own reads the rasterised colour;
    // the first-stage rule makes the two agree on stage 0.
    switch (mode)
    {
    case GX_MODULATE:
        // With a and d zero, the mix leaves b * c: previous colour times texel. For example 0.5 *
        // 0.5 gives 0.25.
        m_ColorIn = {GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO};
        m_AlphaIn = {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO};
        break;
    case GX_DECAL:
        // Texture alpha picks between the two colours: at 0 the previous colour stays, at 1 the
        // texel replaces it. The alpha result is the previous alpha, unaffected by the texture.
        m_ColorIn = {GX_CC_CPREV, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO};
        m_AlphaIn = {GX_CA_APREV, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO};
        break;
    case GX_BLEND:
        // Mixes from the previous colour towards white by the texel, channel by channel: a
        // previous value of 0.2 and a texel of 0.5 give 0.2 * 0.5 + 1 * 0.5 = 0.6.
        m_ColorIn = {GX_CC_CPREV, GX_CC_ONE, GX_CC_TEXC, GX_CC_ZERO};
        m_AlphaIn = {GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO};
        break;
    case GX_REPLACE:
        // With c at zero the mix is just a, the texel.
        m_ColorIn = {GX_CC_TEXC, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO};
        m_AlphaIn = {GX_CA_TEXA, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO};
        break;
    case GX_PASSCLR:
        // The mix of a, b and c is zero, so d passes through untouched.
        m_ColorIn = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV};
        m_AlphaIn = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV};
        break;
    default:
        // An unknown mode leaves the stage exactly as it was, operations included.
        return;
    }
    // Plain addition without bias at scale 1, clamped, into the previous register, so that the
    // next stage's preset can pick the result up.
    m_ColorOp = {GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV};
    m_AlphaOp = {GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV};
    if (m_StageID == 0)
    {
        uint8_t* colour[4] = {&m_ColorIn.a, &m_ColorIn.b, &m_ColorIn.c, &m_ColorIn.d};
        uint8_t* alpha[4] = {&m_AlphaIn.a, &m_AlphaIn.b, &m_AlphaIn.c, &m_AlphaIn.d};
        for (int i = 0; i < 4; ++i)
        {
            // Only the previous colour needs replacing here, as no preset feeds the previous alpha
            // into a colour input. GX_MODULATE on stage 0 thus becomes zero, GX_CC_RASC,
            // GX_CC_TEXC, zero.
            if (*colour[i] == GX_CC_CPREV)
                *colour[i] = GX_CC_RASC;
            *alpha[i] = FirstStageAlpha(*alpha[i]);
        }
    }
}

// Sends the whole stage without comparing it with the shadow copy. The caller, tTEV::Apply, sets
// the number of active stages itself, and the indirect settings of a stage come from
// tIndirectStage.
void tTEV::tStage::Apply() const
{
    const GXTevStageID stage = static_cast<GXTevStageID>(m_StageID);
    GXSetTevColorIn(stage, static_cast<GXTevColorArg>(m_ColorIn.a), static_cast<GXTevColorArg>(m_ColorIn.b),
                    static_cast<GXTevColorArg>(m_ColorIn.c), static_cast<GXTevColorArg>(m_ColorIn.d));
    GXSetTevAlphaIn(stage, static_cast<GXTevAlphaArg>(m_AlphaIn.a), static_cast<GXTevAlphaArg>(m_AlphaIn.b),
                    static_cast<GXTevAlphaArg>(m_AlphaIn.c), static_cast<GXTevAlphaArg>(m_AlphaIn.d));
    GXSetTevColorOp(stage, static_cast<GXTevOp>(m_ColorOp.op), static_cast<GXTevBias>(m_ColorOp.bias),
                    static_cast<GXTevScale>(m_ColorOp.scale), m_ColorOp.clamp,
                    static_cast<GXTevRegID>(m_ColorOp.out_reg));
    GXSetTevAlphaOp(stage, static_cast<GXTevOp>(m_AlphaOp.op), static_cast<GXTevBias>(m_AlphaOp.bias),
                    static_cast<GXTevScale>(m_AlphaOp.scale), m_AlphaOp.clamp,
                    static_cast<GXTevRegID>(m_AlphaOp.out_reg));
    GXSetTevOrder(stage, static_cast<GXTexCoordID>(m_TexCoord), m_TexMap, static_cast<GXChannelID>(m_ColourChannel));
    GXSetTevSwapMode(stage, static_cast<GXTevSwapSel>(m_Swap_Ras), static_cast<GXTevSwapSel>(m_Swap_Tex));
    GXSetTevKColorSel(stage, static_cast<GXTevKColorSel>(m_TevKColorSel));
    GXSetTevKAlphaSel(stage, static_cast<GXTevKAlphaSel>(m_TevKAlphaSel));
}

// ---- tTexGen, tSwapTable, tIndirectStage, tIndirectMatrix ------------------------------------------------------

void tTEV::tTexGen::SetParams(GXTexGenType Func, GXTexGenSrc SrcParam, uint32_t MtxID, GXBool Normalise,
                              uint32_t PTMtxID)
{
    // Only stores the values; they reach the hardware in step 7 of Apply. MtxID and PTMtxID keep
    // their full width, while the flag is reduced to 0 or 1.
    m_Func = static_cast<uint8_t>(Func);
    m_SrcParam = static_cast<uint8_t>(SrcParam);
    m_MtxID = MtxID;
    m_Normalise = Normalise ? 1 : 0;
    m_PTMtxID = PTMtxID;
}

void tTEV::tSwapTable::SetParams(GXTevColorChan Red, GXTevColorChan Green, GXTevColorChan Blue, GXTevColorChan Alpha)
{
    // Each field names the source channel that feeds that output. Passing GX_CH_ALPHA for red,
    // green and blue, for instance, spreads a texture's alpha over the colour.
    m_Red = static_cast<uint8_t>(Red);
    m_Green = static_cast<uint8_t>(Green);
    m_Blue = static_cast<uint8_t>(Blue);
    m_Alpha = static_cast<uint8_t>(Alpha);
}

void tTEV::tIndirectStage::Reset()
{
    m_TexCoord = GX_TEXCOORD_NULL;
    m_TexMap = GX_TEXMAP_NULL;
    m_ScaleS = GX_ITS_1;
    m_ScaleT = GX_ITS_1;
    // Marks the stage as not attached: Apply still sends its order and scale, but no TEV stage
    // reads its offsets until SetTevIndirect names one.
    m_TevStage = NO_TEV_STAGE;
    m_IndTexMtx = m_Format = m_Bias = m_WrapS = m_WrapT = m_AddPrev = m_UTC_LOD = m_AlphaSel = 0;
}

void tTEV::tIndirectStage::SetIndTexOrder(GXTexCoordID coord, GXTexMapID map)
{
    m_TexCoord = static_cast<uint8_t>(coord);
    m_TexMap = static_cast<uint8_t>(map);
}

void tTEV::tIndirectStage::SetIndTexCoordScale(GXIndTexScale scale_s, GXIndTexScale scale_t)
{
    m_ScaleS = static_cast<uint8_t>(scale_s);
    m_ScaleT = static_cast<uint8_t>(scale_t);
}

// Attaches this indirect stage to one TEV stage, whose texture lookup it then offsets. A second
// call replaces the first, since only one m_TevStage is held.
void tTEV::tIndirectStage::SetTevIndirect(GXTevStageID tev_stage, GXIndTexFormat format, GXIndTexBiasSel bias,
                                          GXIndTexMtxID matrix, GXIndTexWrap wrap_s, GXIndTexWrap wrap_t,
                                          GXBool add_prev, GXBool utc_lod, GXIndTexAlphaSel alpha_sel)
{
    m_TevStage = static_cast<uint8_t>(tev_stage);
    m_Format = static_cast<uint8_t>(format);
    m_Bias = static_cast<uint8_t>(bias);
    m_IndTexMtx = static_cast<uint8_t>(matrix);
    m_WrapS = static_cast<uint8_t>(wrap_s);
    m_WrapT = static_cast<uint8_t>(wrap_t);
    m_AddPrev = add_prev ? 1 : 0;
    m_UTC_LOD = utc_lod ? 1 : 0;
    m_AlphaSel = static_cast<uint8_t>(alpha_sel);
}

void tTEV::tIndirectMatrix::Reset()
{
    // The hardware multiplies the matrix by 2 to the power of the exponent, and its entries must
    // stay below 1 in size. An identity is therefore written as 0.5 with exponent 1: 0.5 * 2 = 1.
    const float rows[2][3] = {{0.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.0f}};
    SetParams(rows, 1);
}

void tTEV::tIndirectMatrix::SetParams(const float pOffsetMtx[2][3], int8_t ScaleExp)
{
    // The size comes from the member, because an array parameter is only a pointer and its sizeof
    // would not cover the six floats.
    std::memcpy(m_OffsetMtx, pOffsetMtx, sizeof m_OffsetMtx);
    m_ScaleExp = ScaleExp;
}

// ---- Life cycle ------------------------------------------------------------------------------------------------

void tTEV::Initialise()
{
    // Remembered so that the caller's current asset group is put back at the end, whether or not
    // the group below could be created.
    tZQAssetGroup* pCurrent = tZQAssetPool::GetCurrentGroup();
    if (tZQAssetPool::CreateGroup("//Corvane", true) != nullptr)
    {
        // A repeated call reuses the first block instead of allocating another.
        if (s_pDefaultBitmaps == nullptr)
            s_pDefaultBitmaps = new tZQAssetBlock;
        // Without the file an empty slot binds nothing and the vertex colours alone show.
        tZQAssetPool::Load("Corvane/Def_txtr", s_pDefaultBitmaps, false);
    }
    tZQAssetPool::SetGroup(pCurrent);
    // The default texture is looked up again after each initialisation.
    s_bDefaultLookedUp = false;
    // Forgets the earlier result together with the flag, so a pointer found before this call is
    // not handed out again.
    s_pDefaultBitmap = nullptr;
}

tTEV::tTEV()
{
    // The numbers must be in place before Reset, which gives each stage its preset: SetTevOp reads
    // m_StageID to decide whether the first-stage rule applies.
    for (int32_t i = 0; i < MAX_STAGES; ++i)
        m_Stages[i].m_StageID = static_cast<uint8_t>(i);
    Reset(false);
}

// Restores the defaults and empties all lists without touching the hardware's TEV state. Full adds
// only the building of the depth-bias texture; the constructor passes false, so merely
// constructing an object makes no such GX calls.
void tTEV::Reset(bool Full)
{
    m_bModified = true;
    m_BlendType = GX_BM_NONE;
    m_BlendSrcFactor = GX_BL_ONE;
    m_BlendDstFactor = GX_BL_ZERO;
    m_BlendLogicOp = GX_LO_CLEAR;
    m_ColourUpdate = 1;
    m_AlphaUpdate = 0;
    m_DstAlpha_Enable = 0;
    m_DstAlpha_Value = 0;
    m_ZTest_Enable = 1;
    m_ZTest_Func = GX_LEQUAL;
    m_ZTest_Write = 1;
    m_bAlphaTest = false;
    m_AlphaTest_Comp0 = GX_ALWAYS;
    m_AlphaTest_Ref0 = 0;
    m_AlphaTest_Op = GX_AOP_AND;
    m_AlphaTest_Comp1 = GX_ALWAYS;
    m_AlphaTest_Ref1 = 0;
    m_SpecularMatrixID = GX_IDENTITY;
    m_ReflectionMatrixID = GX_IDENTITY;
    // Table 0 always exists, because fresh stages select it for both the rasterised and the
    // texture colour.
    m_NumSwapTables = 1;
    for (tSwapTable& t : m_SwapTables)
        t.Reset();
    m_NumKonstants = 0;
    for (int32_t k = 0; k < MAX_KONSTANTS; ++k)
    {
        m_KonstantMask[k] = 0;
        m_Konstants[k] = {0, 0, 0, 0};
    }
    m_NumTextures = 0;
    // Only the pointers are dropped; the bitmaps themselves are not released here.
    for (tWIIBitmap*& p : m_pTextures)
        p = nullptr;
    m_NumTexGens = 0;
    for (tTexGen& g : m_TexGens)
        g.SetParams(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    m_NumStages = 0;
    for (tStage& s : m_Stages)
        s.Reset();
    m_NumIndirectStages = 0;
    for (tIndirectStage& s : m_IndirectStages)
        s.Reset();
    m_NumIndirectMatrices = 0;
    for (tIndirectMatrix& m : m_IndirectMatrices)
        m.Reset();
    if (Full)
        BuildDepthBiasTexture();
}

// Call this after other code has changed GX state that Apply tracks. The next Apply then skips its
// comparisons and sends everything it would otherwise hold back.
void tTEV::SetDirty()
{
    s_pLastTEV = nullptr;
    s_bDirty = true;
}

// ---- Adding ----------------------------------------------------------------------------------------------------

tTEV::tStage* tTEV::AddStage()
{
    ZQASSERTL(m_NumStages < MAX_STAGES, ASSERT_CONDITION, "m_NumStages < MAX_STAGES");
    // Checked again after the assertion, so a full list yields null rather than a write past the
    // array. The other Add methods do the same, with -1 where they return an index.
    if (m_NumStages >= MAX_STAGES)
        return nullptr;
    tStage* stage = &m_Stages[m_NumStages++];
    // The slot may still hold settings from earlier use, so it is cleared; its stage number
    // survives.
    stage->Reset();
    m_bModified = true;
    return stage;
}

// The returned index is also the GX texture map the bitmap is bound to. A null pointer is accepted
// and makes an empty slot, which Apply fills with the default texture.
int32_t tTEV::AddTexture(tWIIBitmap* pTexture)
{
    ZQASSERTL(m_NumTextures < MAX_TEXTURES, ASSERT_CONDITION, "m_NumTextures < MAX_TEXTURES");
    if (m_NumTextures >= MAX_TEXTURES)
        return -1;
    m_pTextures[m_NumTextures] = pTexture;
    m_bModified = true;
    return m_NumTextures++;
}

// The returned index is the GXTexCoordID to pass to SetTevOrder or SetIndTexOrder. Filling the
// last slot leaves no room for the depth-bias generator, and Apply then drops the bias.
int32_t tTEV::AddTexCoordGen(GXTexGenType Func, GXTexGenSrc SrcParam, uint32_t MtxID, GXBool Normalise,
                             uint32_t PTMtxID)
{
    ZQASSERTL(m_NumTexGens < MAX_TEXCOORDS, ASSERT_CONDITION, "m_NumTexGens < MAX_TEXCOORDS");
    if (m_NumTexGens >= MAX_TEXCOORDS)
        return -1;
    m_TexGens[m_NumTexGens].SetParams(Func, SrcParam, MtxID, Normalise, PTMtxID);
    m_bModified = true;
    return m_NumTexGens++;
}

// The first call returns 1, since Reset leaves table 0 in place. A stage uses the table by holding
// this index in m_Swap_Ras or m_Swap_Tex.
int32_t tTEV::AddSwapTable(GXTevColorChan Red, GXTevColorChan Green, GXTevColorChan Blue, GXTevColorChan Alpha)
{
    ZQASSERTL(m_NumSwapTables < MAX_SWAPTABLES, ASSERT_CONDITION, "m_NumSwapTables < MAX_SWAPTABLES");
    if (m_NumSwapTables >= MAX_SWAPTABLES)
        return -1;
    m_SwapTables[m_NumSwapTables].SetParams(Red, Green, Blue, Alpha);
    m_bModified = true;
    return m_NumSwapTables++;
}

tTEV::tIndirectStage* tTEV::AddIndirectStage()
{
    ZQASSERTL(m_NumIndirectStages < MAX_INDIRECTSTAGES, ASSERT_CONDITION, "m_NumIndirectStages < MAX_INDIRECTSTAGES");
    if (m_NumIndirectStages >= MAX_INDIRECTSTAGES)
        return nullptr;
    tIndirectStage* stage = &m_IndirectStages[m_NumIndirectStages++];
    stage->Reset();
    m_bModified = true;
    return stage;
}

// The matrix at index i is sent to GX_ITM_0 + i, so the first one added is the one that
// SetTevIndirect knows as GX_ITM_0. Until changed it acts as an identity.
tTEV::tIndirectMatrix* tTEV::AddIndirectMatrix()
{
    ZQASSERTL(m_NumIndirectMatrices < MAX_INDIRECTMATRICES, ASSERT_CONDITION,
              "m_NumIndirectMatrices < MAX_INDIRECTMATRICES");
    if (m_NumIndirectMatrices >= MAX_INDIRECTMATRICES)
        return nullptr;
    tIndirectMatrix* matrix = &m_IndirectMatrices[m_NumIndirectMatrices++];
    matrix->Reset();
    m_bModified = true;
    return matrix;
}

// ---- Getting ---------------------------------------------------------------------------------------------------

tTEV::tStage* tTEV::GetStage(int32_t iStage)
{
    // Only stages already added can be reached. Fetching one does not raise m_bModified, and
    // neither do the setters of tStage, so edits made through the pointer are sent with the next
    // full Apply.
    const bool valid = iStage >= 0 && iStage < m_NumStages;
    ZQASSERTL(valid, ASSERT_CONDITION, "iStage >= 0 && iStage < m_NumStages");
    return valid ? &m_Stages[iStage] : nullptr;
}

tTEV::tTexGen* tTEV::GetTexGen(int32_t iCoord)
{
    const bool valid = iCoord >= 0 && iCoord < m_NumTexGens;
    ZQASSERTL(valid, ASSERT_CONDITION, "iCoord >= 0 && iCoord < m_NumTexGens");
    return valid ? &m_TexGens[iCoord] : nullptr;
}

// Null has two meanings here: the index is out of range, or the slot is empty.
tWIIBitmap* tTEV::GetTexture(int32_t iTexture)
{
    ZQASSERTL(iTexture >= 0, ASSERT_CONDITION, "iTexture >= 0");
    ZQASSERTL(iTexture < m_NumTextures, ASSERT_CONDITION, "iTexture < m_NumTextures");
    return iTexture >= 0 && iTexture < m_NumTextures ? m_pTextures[iTexture] : nullptr;
}

tTEV::tSwapTable* tTEV::GetSwapTable(int32_t iTable)
{
    const bool valid = iTable >= 0 && iTable < m_NumSwapTables;
    ZQASSERTL(valid, ASSERT_CONDITION, "iTable >= 0 && iTable < m_NumSwapTables");
    return valid ? &m_SwapTables[iTable] : nullptr;
}

tTEV::tIndirectStage* tTEV::GetIndirectStage(int32_t iStage)
{
    const bool valid = iStage >= 0 && iStage < m_NumIndirectStages;
    ZQASSERTL(valid, ASSERT_CONDITION, "iStage >= 0 && iStage < m_NumIndirectStages");
    return valid ? &m_IndirectStages[iStage] : nullptr;
}

tTEV::tIndirectMatrix* tTEV::GetIndirectMatrix(int32_t iMatrix)
{
    const bool valid = iMatrix >= 0 && iMatrix < m_NumIndirectMatrices;
    ZQASSERTL(valid, ASSERT_CONDITION, "iMatrix >= 0 && iMatrix < m_NumIndirectMatrices");
    return valid ? &m_IndirectMatrices[iMatrix] : nullptr;
}

// ---- Setting ---------------------------------------------------------------------------------------------------

void tTEV::SetBlendMode(GXBlendMode Type, GXBlendFactor SrcFactor, GXBlendFactor DstFactor, GXLogicOp LogicOp)
{
    // Marks the object modified even when nothing changes. That costs one full Apply, but step 14
    // still compares before it sends the mode.
    m_BlendType = Type;
    m_BlendSrcFactor = SrcFactor;
    m_BlendDstFactor = DstFactor;
    m_BlendLogicOp = LogicOp;
    m_bModified = true;
}

void tTEV::SetColourUpdate(GXBool Update)
{
    // Reduced to 0 or 1 before comparing, so two different non-zero values do not count as a
    // change.
    const uint8_t v = Update ? 1 : 0;
    if (m_ColourUpdate != v)
    {
        m_ColourUpdate = v;
        m_bModified = true;
    }
}

void tTEV::SetAlphaUpdate(GXBool Update)
{
    const uint8_t v = Update ? 1 : 0;
    if (m_AlphaUpdate != v)
    {
        m_AlphaUpdate = v;
        m_bModified = true;
    }
}

void tTEV::SetDstAlpha(GXBool Enable, uint8_t Value)
{
    // The value is compared even while the feature is off, so a new value alone is enough to force
    // a full Apply.
    const uint8_t e = Enable ? 1 : 0;
    if (m_DstAlpha_Enable != e || m_DstAlpha_Value != Value)
    {
        m_DstAlpha_Enable = e;
        m_DstAlpha_Value = Value;
        m_bModified = true;
    }
}

// Sets what the object asks for. A model or material can still switch the test or the writing off
// in Apply, without altering these fields.
void tTEV::SetZMode(GXBool Enable, GXCompare CompareFn, GXBool Write)
{
    const uint8_t e = Enable ? 1 : 0, w = Write ? 1 : 0;
    if (m_ZTest_Enable != e || m_ZTest_Func != CompareFn || m_ZTest_Write != w)
    {
        m_ZTest_Enable = e;
        m_ZTest_Func = CompareFn;
        m_ZTest_Write = w;
        m_bModified = true;
    }
}

void tTEV::SetAlphaCompare(GXCompare Comp0, uint8_t Ref0, GXAlphaOp Op, GXCompare Comp1, uint8_t Ref1)
{
    // True when the compare can reject pixels. With GX_AOP_OR one GX_ALWAYS is enough to pass
    // everything, with GX_AOP_AND both must be. GX_ALWAYS paired with GX_GREATER therefore gives
    // false for OR and true for AND, and Apply uses the answer to place the depth compare.
    const bool test =
        Op == GX_AOP_OR ? !(Comp0 == GX_ALWAYS || Comp1 == GX_ALWAYS) : !(Comp0 == GX_ALWAYS && Comp1 == GX_ALWAYS);
    if (m_AlphaTest_Comp0 != Comp0 || m_AlphaTest_Ref0 != Ref0 || m_AlphaTest_Op != Op || m_AlphaTest_Comp1 != Comp1 ||
        m_AlphaTest_Ref1 != Ref1 || m_bAlphaTest != test)
    {
        m_AlphaTest_Comp0 = Comp0;
        m_AlphaTest_Ref0 = Ref0;
        m_AlphaTest_Op = Op;
        m_AlphaTest_Comp1 = Comp1;
        m_AlphaTest_Ref1 = Ref1;
        m_bAlphaTest = test;
        m_bModified = true;
    }
}

// Changes a slot that AddTexture has made. Unlike AddTexture it refuses null, so a filled slot
// cannot be emptied this way, only by Reset.
void tTEV::SetTexture(int32_t iTexture, tWIIBitmap* pTexture)
{
    const bool valid = iTexture >= 0 && iTexture < m_NumTextures;
    ZQASSERTL(valid, ASSERT_CONDITION, "iTexture >= 0 && iTexture < m_NumTextures");
    ZQASSERTL(pTexture, ASSERT_CONDITION, "pTexture");
    if (!valid || !pTexture)
        return;
    if (m_pTextures[iTexture] != pTexture)
    {
        m_pTextures[iTexture] = pTexture;
        m_bModified = true;
    }
}

// Any ID but GX_IDENTITY turns the highlight on: Apply then computes its matrix for every draw and
// loads it there. The caller must also add a generator that reads this same matrix.
void tTEV::SetSpecularShader(uint32_t mtxID)
{
    if (m_SpecularMatrixID != mtxID)
    {
        m_SpecularMatrixID = mtxID;
        m_bModified = true;
    }
}

// Works like SetSpecularShader, but the matrix comes from the pModelView passed to Apply, and a
// second one goes to the post-transform slot GX_PTTEXMTX0.
void tTEV::SetReflectionShader(uint32_t mtxID)
{
    if (m_ReflectionMatrixID != mtxID)
    {
        m_ReflectionMatrixID = mtxID;
        m_bModified = true;
    }
}

// Loads the matrix at once, outside the record that Apply keeps, so it is neither stored in the
// object nor sent again later.
void tTEV::SetTextureMtx(uint32_t id, GXTexMtxType type, const float mtx[][4])
{
    GXLoadTexMtxImm(mtx, id, type);
}

// ---- Applying --------------------------------------------------------------------------------------------------

void tTEV::Apply(long ZBias, const tWIIModel* pModel, const tWIIMaterial* pMaterial, const msmatrix* pModelView)
{
    // Every step below either compares with this shadow and updates it on sending, or sends
    // unconditionally and needs no record. A field updated without being sent would make later
    // objects skip a change they need.
    tTEV& st = State();

    // The depth mode the model and material leave: part of what the hardware must hold for the skip below.
    uint8_t zEnable = m_ZTest_Enable;
    // Model and material can only switch depth features off, never on. The result stays in locals
    // so the object can serve other models unchanged.
    uint8_t zWrite = m_ZTest_Write;
    if (pModel && pModel->FlagIsSet(tWIIModel::FLAG_NO_DEPTH_TEST))
        zEnable = 0;
    if (pModel && pModel->FlagIsSet(tWIIModel::FLAG_NO_DEPTH_WRITE))
        zWrite = 0;
    if (pMaterial && (pMaterial->GetFlags() & tZQMaterial::FLAG_NO_DEPTH_TEST))
        zEnable = 0;
    // Kept apart from m_bModified because the same unchanged object may be drawn with a model
    // whose flags give another depth mode.
    const bool zHeld = zEnable == st.m_ZTest_Enable && m_ZTest_Func == st.m_ZTest_Func && zWrite == st.m_ZTest_Write;

    // 1. The same unchanged object with the same bias: only the per-draw matrices.
    if (!s_bDirty && s_pLastTEV == this && ZBias == s_BiasZ && !m_bModified && zHeld)
    {
        // Even on the short path these depend on the camera, model and light, which may have moved
        // since the last draw. Comparing by address is sound for a new object placed where an old
        // one was, because construction sets m_bModified.
        if (m_SpecularMatrixID != GX_IDENTITY)
            SetupSpecularShader(pModel, pMaterial);
        if (m_ReflectionMatrixID != GX_IDENTITY)
            SetupReflectionShader(pModelView);
        return;
    }
    const bool dirty = s_bDirty;

    // 2. Indirect texturing off everywhere; the indirect stages below turn it on where they are used.
    for (uint32_t s = 0; s < GX_MAX_TEVSTAGE; ++s)
        GXSetTevDirect(static_cast<GXTevStageID>(s));

    // 3. Depth mode. Without a depth test there is nothing to bias.
    if (dirty || !zHeld)
    {
        GXSetZMode(zEnable, m_ZTest_Func, zWrite);
        st.m_ZTest_Enable = zEnable;
        st.m_ZTest_Func = m_ZTest_Func;
        st.m_ZTest_Write = zWrite;
    }
    if (!zEnable)
        ZBias = 0;
    // The bias pass takes one more generator: an object that uses all eight cannot have one.
    ZQASSERTL(ZBias == 0 || m_NumTexGens < MAX_TEXCOORDS, ASSERT_CONDITION,
              "^QJ;A depth bias needs a free texture coordinate generator");
    // The assertion only reports the clash; here the bias is given up so that none of the object's
    // own generators is overwritten.
    if (m_NumTexGens >= MAX_TEXCOORDS)
        ZBias = 0;

    // 4. Swap tables.
    if (dirty || m_NumSwapTables > 1)
    {
        for (int32_t i = 0; i < m_NumSwapTables; ++i)
        {
            const tSwapTable& t = m_SwapTables[i];
            // A different count resends all of this object's tables, not just those whose contents
            // differ.
            if (dirty || m_NumSwapTables != st.m_NumSwapTables || t != st.m_SwapTables[i])
            {
                GXSetTevSwapModeTable(static_cast<GXTevSwapSel>(i), static_cast<GXTevColorChan>(t.m_Red),
                                      static_cast<GXTevColorChan>(t.m_Green), static_cast<GXTevColorChan>(t.m_Blue),
                                      static_cast<GXTevColorChan>(t.m_Alpha));
                st.m_SwapTables[i] = t;
            }
        }
        st.m_NumSwapTables = m_NumSwapTables;
    }

    // 5. Konstants.
    for (int32_t i = 0; i < m_NumKonstants; ++i)
    {
        const GXColor& k = m_Konstants[i];
        const GXColor& held = st.m_Konstants[i];
        // Compared channel by channel. As with the swap tables, a change in the count alone
        // resends each konstant in use.
        if (dirty || m_NumKonstants != st.m_NumKonstants || k.r != held.r || k.g != held.g || k.b != held.b ||
            k.a != held.a)
        {
            GXSetTevKColor(static_cast<GXTevKColorID>(i), k);
            st.m_Konstants[i] = k;
        }
    }
    st.m_NumKonstants = m_NumKonstants;

    // 6. Textures; an empty slot takes the default texture.
    for (int32_t i = 0; i < m_NumTextures; ++i)
    {
        tWIIBitmap* bitmap = m_pTextures[i] ? m_pTextures[i] : DefaultBitmap();
        if (bitmap)
            bitmap->UseTexture(static_cast<GXTexMapID>(i), static_cast<uint32_t>(i));
    }

    // 7. Generators.
    const int32_t numTexGens = m_NumTexGens + (ZBias != 0 ? 1 : 0);
    if (dirty || numTexGens != st.m_NumTexGens)
        GXSetNumTexGens(static_cast<uint8_t>(numTexGens));
    for (int32_t i = 0; i < m_NumTexGens; ++i)
    {
        // Sent without comparison: the bias pass writes a generator slot that the shadow does not
        // record, so a comparison could miss the overwrite.
        const tTexGen& g = m_TexGens[i];
        GXSetTexCoordGen2(static_cast<GXTexCoordID>(i), static_cast<GXTexGenType>(g.m_Func),
                          static_cast<GXTexGenSrc>(g.m_SrcParam), g.m_MtxID, g.m_Normalise, g.m_PTMtxID);
    }
    st.m_NumTexGens = numTexGens;

    // 8. Indirect stages.
    if (dirty || m_NumIndirectStages != st.m_NumIndirectStages)
        GXSetNumIndStages(static_cast<uint8_t>(m_NumIndirectStages));
    for (int32_t i = 0; i < m_NumIndirectStages; ++i)
    {
        const tIndirectStage& s = m_IndirectStages[i];
        const GXIndTexStageID id = static_cast<GXIndTexStageID>(i);
        GXSetIndTexOrder(id, static_cast<GXTexCoordID>(s.m_TexCoord), static_cast<GXTexMapID>(s.m_TexMap));
        GXSetIndTexCoordScale(id, static_cast<GXIndTexScale>(s.m_ScaleS), static_cast<GXIndTexScale>(s.m_ScaleT));
        // Must follow step 2, which switched indirect lookups off for every TEV stage; in the
        // other order these settings would be lost.
        if (s.m_TevStage != NO_TEV_STAGE)
            GXSetTevIndirect(static_cast<GXTevStageID>(s.m_TevStage), id, static_cast<GXIndTexFormat>(s.m_Format),
                             static_cast<GXIndTexBiasSel>(s.m_Bias), static_cast<GXIndTexMtxID>(s.m_IndTexMtx),
                             static_cast<GXIndTexWrap>(s.m_WrapS), static_cast<GXIndTexWrap>(s.m_WrapT), s.m_AddPrev,
                             s.m_UTC_LOD, static_cast<GXIndTexAlphaSel>(s.m_AlphaSel));
    }
    st.m_NumIndirectStages = m_NumIndirectStages;

    // 9. Indirect matrices.
    for (int32_t i = 0; i < m_NumIndirectMatrices; ++i)
        GXSetIndTexMtx(static_cast<GXIndTexMtxID>(GX_ITM_0 + i), m_IndirectMatrices[i].m_OffsetMtx,
                       m_IndirectMatrices[i].m_ScaleExp);

    // 10. Stages. Without any, stage 0 passes the rasterised colour: it takes the place of a stage, so the bias
    // pass follows it.
    const int32_t usedStages = m_NumStages > 0 ? m_NumStages : 1;
    // Two stages with a bias give usedStages 2 and numStages 3, and the bias pass is stage 2. No
    // stages with a bias give 1 and 2, with the bias pass in stage 1.
    const int32_t numStages = usedStages + (ZBias != 0 ? 1 : 0);
    // 0 stands for an object without stages or bias, although the hardware then runs one stage.
    // Such objects in a row skip the count, while one with a single real stage sends it again.
    const int32_t recordedStages = m_NumStages > 0 || ZBias != 0 ? numStages : 0;
    if (dirty || recordedStages != st.m_NumStages)
        GXSetNumTevStages(static_cast<uint8_t>(numStages));
    if (m_NumStages > 0)
        for (int32_t i = 0; i < m_NumStages; ++i)
            m_Stages[i].Apply();
    else
    {
        GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    }
    st.m_NumStages = recordedStages;

    // 11. Depth bias: an extra pass reads the zero-depth texture through the Z texture's add, which raises every
    // pixel's depth by the bias; depth is then compared after texturing.
    uint8_t zCompLoc = 1;
    if (ZBias == 0)
    {
        // s_BiasZ still holds the previous draw's bias here, as it is updated only at the end. The
        // Z texture is thus switched off once, by the first unbiased draw after a biased one.
        if (dirty || s_BiasZ != 0)
            GXSetZTexture(GX_ZT_DISABLE, GX_TF_Z8, 0);
    }
    else
    {
        BuildDepthBiasTexture();
        // The first free map, generator and stage after the object's own. The hardware takes the Z
        // texture from the last active stage, so this pass has to come after all the others.
        const GXTexMapID map = static_cast<GXTexMapID>(m_NumTextures);
        const GXTexCoordID coord = static_cast<GXTexCoordID>(m_NumTexGens);
        const GXTevStageID stage = static_cast<GXTevStageID>(usedStages);
        GXLoadTexObj(&s_DepthBiasTexObj, map);
        GXSetZTexture(GX_ZT_ADD, GX_TF_Z8, static_cast<uint32_t>(ZBias));
        GXSetTexCoordGen2(coord, GX_TG_MTX2x4, GX_TG_POS, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
        // As this is never stage 0, the preset hands on the previous colour and alpha, and the
        // picture stays as the object's own stages made it.
        GXSetTevOp(stage, GX_PASSCLR);
        GXSetTevOrder(stage, coord, map, GX_COLOR_NULL);
        zCompLoc = 0;
    }

    // 12. Alpha compare; a compare that can reject pixels needs the texels first.
    if (dirty || m_bAlphaTest != st.m_bAlphaTest || m_AlphaTest_Comp0 != st.m_AlphaTest_Comp0 ||
        m_AlphaTest_Ref0 != st.m_AlphaTest_Ref0 || m_AlphaTest_Op != st.m_AlphaTest_Op ||
        m_AlphaTest_Comp1 != st.m_AlphaTest_Comp1 || m_AlphaTest_Ref1 != st.m_AlphaTest_Ref1)
    {
        GXSetAlphaCompare(m_AlphaTest_Comp0, m_AlphaTest_Ref0, m_AlphaTest_Op, m_AlphaTest_Comp1, m_AlphaTest_Ref1);
        st.m_bAlphaTest = m_bAlphaTest;
        st.m_AlphaTest_Comp0 = m_AlphaTest_Comp0;
        st.m_AlphaTest_Ref0 = m_AlphaTest_Ref0;
        st.m_AlphaTest_Op = m_AlphaTest_Op;
        st.m_AlphaTest_Comp1 = m_AlphaTest_Comp1;
        st.m_AlphaTest_Ref1 = m_AlphaTest_Ref1;
    }
    // Stands outside the block above because the location must be chosen on every pass, even when
    // the compare itself is unchanged. With an early depth compare, a pixel rejected by alpha
    // would already have written its depth.
    if (m_bAlphaTest)
        zCompLoc = 0;

    // 13. Depth compare location.
    if (dirty || zCompLoc != s_ZCompLoc)
    {
        GXSetZCompLoc(zCompLoc);
        s_ZCompLoc = zCompLoc;
    }

    // 14. Blending: only what the new mode reads counts as a change.
    bool sendBlend = dirty;
    // With GX_BM_NONE held, new blend factors are neither sent nor recorded. The shadow keeps the
    // factors last sent, and a later switch to GX_BM_BLEND is sent because the mode differs.
    if (!sendBlend)
    {
        const bool modeDiffers = m_BlendType != st.m_BlendType;
        switch (m_BlendType)
        {
        case GX_BM_BLEND:
            sendBlend =
                modeDiffers || m_BlendSrcFactor != st.m_BlendSrcFactor || m_BlendDstFactor != st.m_BlendDstFactor;
            break;
        case GX_BM_LOGIC:
            sendBlend = modeDiffers || m_BlendLogicOp != st.m_BlendLogicOp;
            break;
        default:
            // The remaining modes use neither the factors nor the logic operation, so only a
            // change of mode matters.
            sendBlend = modeDiffers;
            break;
        }
    }
    if (sendBlend)
    {
        GXSetBlendMode(m_BlendType, m_BlendSrcFactor, m_BlendDstFactor, m_BlendLogicOp);
        st.m_BlendType = m_BlendType;
        st.m_BlendSrcFactor = m_BlendSrcFactor;
        st.m_BlendDstFactor = m_BlendDstFactor;
        st.m_BlendLogicOp = m_BlendLogicOp;
    }

    // 15. Write masks and destination alpha.
    if (dirty || m_ColourUpdate != st.m_ColourUpdate)
    {
        GXSetColorUpdate(m_ColourUpdate);
        st.m_ColourUpdate = m_ColourUpdate;
    }
    if (dirty || m_AlphaUpdate != st.m_AlphaUpdate)
    {
        GXSetAlphaUpdate(m_AlphaUpdate);
        st.m_AlphaUpdate = m_AlphaUpdate;
    }
    if (dirty || m_DstAlpha_Enable != st.m_DstAlpha_Enable || m_DstAlpha_Value != st.m_DstAlpha_Value)
    {
        GXSetDstAlpha(m_DstAlpha_Enable, m_DstAlpha_Value);
        st.m_DstAlpha_Enable = m_DstAlpha_Enable;
        st.m_DstAlpha_Value = m_DstAlpha_Value;
    }

    // 16. The per-draw matrices.
    if (m_SpecularMatrixID != GX_IDENTITY)
        SetupSpecularShader(pModel, pMaterial);
    if (m_ReflectionMatrixID != GX_IDENTITY)
        SetupReflectionShader(pModelView);

    // 17.
    m_bModified = false;
    // Cleared only now that everything has been sent. The four assignments together let the next
    // Apply of this object take the short path.
    s_bDirty = false;
    s_pLastTEV = this;
    s_BiasZ = ZBias;
}

// Builds a texture matrix that turns normals into highlight coordinates: it takes the light's
// direction into view space, finds the half-way direction to the viewing axis, and rotates that
// onto the axis. Normals along it then land in the middle of the highlight texture. With a bad
// model or material nothing is loaded and the slot keeps its old matrix.
void tTEV::SetupSpecularShader(const tWIIModel* pModel, const tWIIMaterial* pMaterial)
{
    if (!ValidPointer(pModel, "pModel") || !ValidPointer(pMaterial, "pMaterial"))
        return;
    // The lowest byte of the specular colour is ignored: 0x000000FF counts as no highlight, and
    // the light manager is not asked.
    tZQLight* light =
        (pMaterial->GetSpecular() & 0xFFFFFF00u) != 0 ? tWIILightManager::Get().GetFirstSpecularLight() : nullptr;

    const msmatrix& view = ZQCamera_GetCurrent()->MSCamera.ViewMatrix;
    // The viewing direction in view space, where the camera looks down negative z.
    const Vec v = {0.0f, 0.0f, -1.0f};
    Vec d = {0.0f, 0.0f, 0.0f};
    float dot = -1.0f;
    if (light)
    {
        zqvector direction(0.0f);
        if (light->GetLightType() == tZQLight::POSITION)
        {
            // A model without a bounds chunk is lit from its origin.
            const zqvector origin(0.0f, 0.0f, 0.0f);
            const zqvector& local = pModel->GetBound() != nullptr ? pModel->GetBound()->GetCentre() : origin;
            zqvector centre(0.0f);
            // The centre is in the model's own space and has to go through the matrix stack before
            // it can be compared with the light's position.
            ZQVector_TransformCoord(&centre, &local, pModel->GetMatrixStack());
            const zqvector position = light->GetPosition();
            ZQVector_Sub(&direction, &centre, &position);
            ZQVector_Normalise(&direction);
        }
        else
            direction = light->GetDirection();
        zqvector inView(0.0f);
        // Transformed as a direction, so the camera's position plays no part.
        ZQVector_TransformNorm(&inView, &direction, &view);
        d = {inView.X, inView.Y, inView.Z};
        dot = C_VECDotProduct(&d, &v);
    }

    Mtx m;
    // Without a light, or with one pointing almost straight at the viewer, the half-way direction
    // has no usable value. The zero matrix sends every normal to coordinate 0, 0, so the highlight
    // does not move over the surface.
    if (!light || dot <= -0.999f)
        C_MTXScale(m, 0.0f, 0.0f, 0.0f);
    else
    {
        Vec h;
        C_VECHalfAngle(&d, &v, &h);
        // C_VECHalfAngle takes directions that run towards the surface and returns one pointing
        // away from it. Negating brings it back between d and v: when both are (0, 0, -1) it
        // returns (0, 0, 1), and h becomes (0, 0, -1).
        h = {-h.x, -h.y, -h.z};
        Mtx modelView, normal, rotation;
        C_MTXConcat(view.m34, pModel->GetMatrixStack()->m34, modelView);
        // Normals need the inverse transpose, or a model scaled unevenly would tilt them away from
        // the surface.
        C_MTXInvXpose(modelView, normal);
        // The light runs almost along the view, so h and v nearly coincide and their cross product
        // is too short to serve as an axis. No rotation is needed then.
        if (dot >= 0.999f)
            C_MTXIdentity(rotation);
        else
        {
            Vec axis;
            C_VECCrossProduct(&h, &v, &axis);
            float cosine = C_VECDotProduct(&v, &h);
            // Rounding can push the product of two unit vectors slightly past 1, for which acos
            // returns no number.
            cosine = cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine);
            C_MTXRotAxisRad(rotation, &axis, std::acos(cosine));
        }
        // Highlight texture coordinates: the rotated normal, scaled by the shininess and moved to the middle.
        const float s = 0.5f + 7.0f * pMaterial->GetShininess();
        Mtx scale, translate;
        C_MTXScale(scale, s, s, 1.0f);
        C_MTXTrans(translate, 0.5f, 0.5f, 0.0f);
        // Each later factor is multiplied on from the left, so a normal is first taken to view
        // space, then rotated, scaled and finally moved. Moving before scaling would shift the
        // highlight off the middle.
        C_MTXConcat(rotation, normal, m);
        C_MTXConcat(scale, m, m);
        C_MTXConcat(translate, m, m);
    }
    ZQASSERT(m_SpecularMatrixID != GX_IDENTITY, "8QJX; Invalid Specular Matrix ID");
    // Loading into GX_IDENTITY would overwrite the matrix that other generators use as their
    // identity.
    if (m_SpecularMatrixID == GX_IDENTITY)
        return;
    // Two rows are enough, as the highlight lookup needs only s and t.
    GXLoadTexMtxImm(m, m_SpecularMatrixID, GX_MTX2x4);
}

void tTEV::SetupReflectionShader(const msmatrix* pModelView)
{
    ZQASSERT(m_ReflectionMatrixID != GX_IDENTITY, "8QJX; Invalid Reflection Matrix ID");
    // Without a model-view matrix nothing is loaded, and both slots keep what an earlier draw put
    // there.
    if (m_ReflectionMatrixID == GX_IDENTITY || !pModelView)
        return;
    Mtx normal;
    // The inverse transpose keeps normals perpendicular to the surface under uneven scaling and
    // carries no translation, so the reflection depends on orientation alone.
    C_MTXInvXpose(pModelView->m34, normal);
    GXLoadTexMtxImm(normal, m_ReflectionMatrixID, GX_MTX3x4);
    // The sphere map: x and y from -1..1 into 0..1, y flipped, and the third coordinate 1.
    Mtx post, scale;
    C_MTXScale(scale, 0.5f, -0.5f, 0.0f);
    C_MTXTrans(post, 0.5f, 0.5f, 1.0f);
    // The scale is applied first, then the move: a normal of (0, 1, 0) becomes (0.5, 0, 1) and
    // (-1, 0, 0) becomes (0, 0.5, 1).
    C_MTXConcat(post, scale, post);
    // The slot is fixed, so the generator for the reflection has to name GX_PTTEXMTX0 as its
    // PTMtxID, and two objects with reflections overwrite each other's matrix with the same
    // values.
    GXLoadTexMtxImm(post, GX_PTTEXMTX0, GX_MTX3x4);
}
