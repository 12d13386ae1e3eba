// The graphics processor's enumerations as the engine names them. The numbers are those the processor itself
// uses in its registers and command stream, so display lists written by the engine decode with the same values.
#pragma once

#include <cstdint>

// Gives the plain numbers that GX calls and display lists share. The enums are unscoped with a
// fixed 32-bit base, so they convert to integers on their own and can be compared with raw bytes,
// as the display list decoder does, while the way back from an integer needs a cast. Values from
// several enums also serve as array indices, shift positions or bit masks, so reordering or
// inserting a name changes how command bytes are read.
typedef uint8_t GXBool;
constexpr GXBool GX_FALSE = 0;
constexpr GXBool GX_TRUE = 1;
constexpr GXBool GX_DISABLE = 0;
constexpr GXBool GX_ENABLE = 1;

// The low three bits stay clear because the command byte carries the vertex format there. Decode
// takes a byte with 0x80 set as a draw and masks it with 0xF8, so 0x98 to 0x9F all give
// GX_TRIANGLESTRIP.
enum GXPrimitive : uint32_t
{
    GX_QUADS = 0x80,
    GX_TRIANGLES = 0x90,
    GX_TRIANGLESTRIP = 0x98,
    GX_TRIANGLEFAN = 0xA0,
    GX_LINES = 0xA8,
    GX_LINESTRIP = 0xB0,
    GX_POINTS = 0xB8,
};

// Must fit three bits, as LoadCP takes the format from reg & 7. Fetch and CurrentSource read the
// entry of GX_VTXFMT0.
enum GXVtxFmt : uint32_t
{
    GX_VTXFMT0 = 0,
    GX_VTXFMT1,
    GX_VTXFMT2,
    GX_VTXFMT3,
    GX_VTXFMT4,
    GX_VTXFMT5,
    GX_VTXFMT6,
    GX_VTXFMT7,
    GX_MAX_VTXFMT
};

// The order is relied on: Decode reads a vertex's indices from GX_VA_POS up to GX_VA_TEX7, and
// LoadCP derives shifts from the distance to GX_VA_POS or GX_VA_TEX0. GX_VA_NRM, for example, is
// one past GX_VA_POS, so its type sits at bit 9 + 2 * 1 = 11.
enum GXAttr : uint32_t
{
    GX_VA_PNMTXIDX = 0,
    GX_VA_TEX0MTXIDX,
    GX_VA_TEX1MTXIDX,
    GX_VA_TEX2MTXIDX,
    GX_VA_TEX3MTXIDX,
    GX_VA_TEX4MTXIDX,
    GX_VA_TEX5MTXIDX,
    GX_VA_TEX6MTXIDX,
    GX_VA_TEX7MTXIDX,
    GX_VA_POS = 9,
    GX_VA_NRM,
    GX_VA_CLR0,
    GX_VA_CLR1,
    GX_VA_TEX0,
    GX_VA_TEX1,
    GX_VA_TEX2,
    GX_VA_TEX3,
    GX_VA_TEX4,
    GX_VA_TEX5,
    GX_VA_TEX6,
    GX_VA_TEX7,
    GX_POS_MTX_ARRAY,
    GX_NRM_MTX_ARRAY,
    GX_TEX_MTX_ARRAY,
    GX_LIGHT_ARRAY,
    // LoadCP stores a format given for this attribute under GX_VA_NRM, so the fetch of normals
    // finds it there.
    GX_VA_NBT = 25,
    // Sizes the per-attribute tables of tSource: 26 entries, indices 0 to 25. GX_VA_NULL lies
    // outside them.
    GX_VA_MAX_ATTR,
    GX_VA_NULL = 0xFF
};

// Two bits per attribute in the descriptor registers. A low register value of 0x400 gives (0x400
// >> 9) & 3 = 2, so positions use GX_INDEX8. Decode refuses a list whose position, normal, colour
// or texture attribute is GX_DIRECT.
enum GXAttrType : uint32_t
{
    GX_NONE = 0,
    GX_DIRECT,
    GX_INDEX8,
    GX_INDEX16
};

// The numbers repeat, so a count means something only together with its attribute: 0 is two
// components for a position, three for a normal and one for a texture coordinate.
enum GXCompCnt : uint32_t
{
    GX_POS_XY = 0,
    GX_POS_XYZ = 1,
    GX_NRM_XYZ = 0,
    GX_NRM_NBT = 1,
    GX_NRM_NBT3 = 2,
    GX_CLR_RGB = 0,
    GX_CLR_RGBA = 1,
    GX_TEX_S = 0,
    GX_TEX_ST = 1
};

// Two overlapping sets: GX_U8 to GX_F32 for numeric components, GX_RGB565 to GX_RGBA8 for colours.
// Fetch has to test for a colour attribute first, since 1 is GX_S8 or GX_RGB8. Integer components
// are scaled by 2 to the power of -frac, so a GX_S16 of 256 with frac 8 becomes 1.0; GX_F32
// ignores frac.
enum GXCompType : uint32_t
{
    GX_U8 = 0,
    GX_S8,
    GX_U16,
    GX_S16,
    GX_F32,
    GX_RGB565 = 0,
    GX_RGB8,
    GX_RGBX8,
    GX_RGBA4,
    GX_RGBA6,
    GX_RGBA8
};

// Matrix n is numbered 3 * n because the id is a row address and a matrix takes three rows. The
// ten matrices fill rows 0 to 29, and GXTexMtx goes on at 30.
enum GXPosNrmMtx : uint32_t
{
    GX_PNMTX0 = 0,
    GX_PNMTX1 = 3,
    GX_PNMTX2 = 6,
    GX_PNMTX3 = 9,
    GX_PNMTX4 = 12,
    GX_PNMTX5 = 15,
    GX_PNMTX6 = 18,
    GX_PNMTX7 = 21,
    GX_PNMTX8 = 24,
    GX_PNMTX9 = 27
};

enum GXTexMtx : uint32_t
{
    GX_TEXMTX0 = 30,
    GX_TEXMTX1 = 33,
    GX_TEXMTX2 = 36,
    GX_TEXMTX3 = 39,
    GX_TEXMTX4 = 42,
    GX_TEXMTX5 = 45,
    GX_TEXMTX6 = 48,
    GX_TEXMTX7 = 51,
    GX_TEXMTX8 = 54,
    GX_TEXMTX9 = 57,
    GX_IDENTITY = 60
};

// Matrix n is 64 + 3 * n, up to 121 for n = 19. The identity is 125, not the 124 that the step
// would give, so it can't be computed from an index.
enum GXPTTexMtx : uint32_t
{
    GX_PTTEXMTX0 = 64,
    GX_PTTEXMTX1 = 67,
    GX_PTTEXMTX2 = 70,
    GX_PTTEXMTX3 = 73,
    GX_PTTEXMTX4 = 76,
    GX_PTTEXMTX5 = 79,
    GX_PTTEXMTX6 = 82,
    GX_PTTEXMTX7 = 85,
    GX_PTTEXMTX8 = 88,
    GX_PTTEXMTX9 = 91,
    GX_PTTEXMTX10 = 94,
    GX_PTTEXMTX11 = 97,
    GX_PTTEXMTX12 = 100,
    GX_PTTEXMTX13 = 103,
    GX_PTTEXMTX14 = 106,
    GX_PTTEXMTX15 = 109,
    GX_PTTEXMTX16 = 112,
    GX_PTTEXMTX17 = 115,
    GX_PTTEXMTX18 = 118,
    GX_PTTEXMTX19 = 121,
    GX_PTIDENTITY = 125
};

enum GXTexMtxType : uint32_t
{
    GX_MTX3x4 = 0,
    GX_MTX2x4
};

enum GXProjectionType : uint32_t
{
    GX_PERSPECTIVE = 0,
    GX_ORTHOGRAPHIC
};

// The bump types are consecutive, one for each of the eight lights, so light n is GX_TG_BUMP0 + n.
// GX_TG_SRTG makes the coordinate from the red and green of a colour channel.
enum GXTexGenType : uint32_t
{
    GX_TG_MTX3x4 = 0,
    GX_TG_MTX2x4,
    GX_TG_BUMP0,
    GX_TG_BUMP1,
    GX_TG_BUMP2,
    GX_TG_BUMP3,
    GX_TG_BUMP4,
    GX_TG_BUMP5,
    GX_TG_BUMP6,
    GX_TG_BUMP7,
    GX_TG_SRTG
};

enum GXTexGenSrc : uint32_t
{
    GX_TG_POS = 0,
    GX_TG_NRM,
    GX_TG_BINRM,
    GX_TG_TANGENT,
    GX_TG_TEX0,
    GX_TG_TEX1,
    GX_TG_TEX2,
    GX_TG_TEX3,
    GX_TG_TEX4,
    GX_TG_TEX5,
    GX_TG_TEX6,
    GX_TG_TEX7,
    GX_TG_TEXCOORD0,
    GX_TG_TEXCOORD1,
    GX_TG_TEXCOORD2,
    GX_TG_TEXCOORD3,
    GX_TG_TEXCOORD4,
    GX_TG_TEXCOORD5,
    GX_TG_TEXCOORD6,
    GX_TG_COLOR0,
    GX_TG_COLOR1
};

enum GXTexCoordID : uint32_t
{
    GX_TEXCOORD0 = 0,
    GX_TEXCOORD1,
    GX_TEXCOORD2,
    GX_TEXCOORD3,
    GX_TEXCOORD4,
    GX_TEXCOORD5,
    GX_TEXCOORD6,
    GX_TEXCOORD7,
    GX_MAX_TEXCOORD,
    GX_TEXCOORD_NULL = 0xFF
};

enum GXTexMapID : uint32_t
{
    GX_TEXMAP0 = 0,
    GX_TEXMAP1,
    GX_TEXMAP2,
    GX_TEXMAP3,
    GX_TEXMAP4,
    GX_TEXMAP5,
    GX_TEXMAP6,
    GX_TEXMAP7,
    GX_MAX_TEXMAP,
    GX_TEXMAP_NULL = 0xFF,
    // A flag above the low byte, to be combined with a map id: the stage keeps its map number
    // while the lookup is off.
    GX_TEX_DISABLE = 0x100
};

enum GXChannelID : uint32_t
{
    GX_COLOR0 = 0,
    GX_COLOR1,
    GX_ALPHA0,
    GX_ALPHA1,
    // Selects colour and alpha of channel 0 together, where GX_COLOR0 and GX_ALPHA0 select one
    // half.
    GX_COLOR0A0,
    GX_COLOR1A1,
    GX_COLOR_ZERO,
    GX_ALPHA_BUMP,
    GX_ALPHA_BUMPN,
    GX_COLOR_NULL = 0xFF
};

enum GXColorSrc : uint32_t
{
    GX_SRC_REG = 0,
    GX_SRC_VTX
};

// Bits of a mask, not indices: light n is 1 << n, and lights 0 and 2 together are 0x05.
// GX_MAX_LIGHT is the bit after the last light, not a count.
enum GXLightID : uint32_t
{
    GX_LIGHT_NULL = 0,
    GX_LIGHT0 = 0x01,
    GX_LIGHT1 = 0x02,
    GX_LIGHT2 = 0x04,
    GX_LIGHT3 = 0x08,
    GX_LIGHT4 = 0x10,
    GX_LIGHT5 = 0x20,
    GX_LIGHT6 = 0x40,
    GX_LIGHT7 = 0x80,
    GX_MAX_LIGHT = 0x100
};

enum GXDiffuseFn : uint32_t
{
    GX_DF_NONE = 0,
    GX_DF_SIGN,
    GX_DF_CLAMP
};

// Zero is specular attenuation here, so a cleared value does not mean GX_AF_NONE.
enum GXAttnFn : uint32_t
{
    GX_AF_SPEC = 0,
    GX_AF_SPOT,
    GX_AF_NONE
};

enum GXSpotFn : uint32_t
{
    GX_SP_OFF = 0,
    GX_SP_FLAT,
    GX_SP_COS,
    GX_SP_COS2,
    GX_SP_SHARP,
    GX_SP_RING1,
    GX_SP_RING2
};

enum GXDistAttnFn : uint32_t
{
    GX_DA_OFF = 0,
    GX_DA_GENTLE,
    GX_DA_MEDIUM,
    GX_DA_STEEP
};

enum GXTevStageID : uint32_t
{
    GX_TEVSTAGE0 = 0,
    GX_TEVSTAGE1,
    GX_TEVSTAGE2,
    GX_TEVSTAGE3,
    GX_TEVSTAGE4,
    GX_TEVSTAGE5,
    GX_TEVSTAGE6,
    GX_TEVSTAGE7,
    GX_TEVSTAGE8,
    GX_TEVSTAGE9,
    GX_TEVSTAGE10,
    GX_TEVSTAGE11,
    GX_TEVSTAGE12,
    GX_TEVSTAGE13,
    GX_TEVSTAGE14,
    GX_TEVSTAGE15,
    GX_MAX_TEVSTAGE
};

enum GXTevMode : uint32_t
{
    GX_MODULATE = 0,
    GX_DECAL,
    GX_BLEND,
    GX_REPLACE,
    GX_PASSCLR
};

// Zero selects the previous stage's colour; an unused input needs GX_CC_ZERO, which is 15. The
// alpha inputs have their own numbering, where zero is 7, so the two sets can't be swapped.
enum GXTevColorArg : uint32_t
{
    GX_CC_CPREV = 0,
    GX_CC_APREV,
    GX_CC_C0,
    GX_CC_A0,
    GX_CC_C1,
    GX_CC_A1,
    GX_CC_C2,
    GX_CC_A2,
    GX_CC_TEXC,
    GX_CC_TEXA,
    GX_CC_RASC,
    GX_CC_RASA,
    GX_CC_ONE,
    GX_CC_HALF,
    GX_CC_KONST,
    GX_CC_ZERO
};

enum GXTevAlphaArg : uint32_t
{
    GX_CA_APREV = 0,
    GX_CA_A0,
    GX_CA_A1,
    GX_CA_A2,
    GX_CA_TEXA,
    GX_CA_RASA,
    GX_CA_KONST,
    GX_CA_ZERO
};

// Comparisons have bit 3 set, and their lowest bit picks equal over greater. The A8 names share
// the RGB8 numbers: whether the colour or the alpha combiner is being set decides which is meant.
enum GXTevOp : uint32_t
{
    GX_TEV_ADD = 0,
    GX_TEV_SUB = 1,
    GX_TEV_COMP_R8_GT = 8,
    GX_TEV_COMP_R8_EQ = 9,
    GX_TEV_COMP_GR16_GT = 10,
    GX_TEV_COMP_GR16_EQ = 11,
    GX_TEV_COMP_BGR24_GT = 12,
    GX_TEV_COMP_BGR24_EQ = 13,
    GX_TEV_COMP_RGB8_GT = 14,
    GX_TEV_COMP_RGB8_EQ = 15,
    GX_TEV_COMP_A8_GT = GX_TEV_COMP_RGB8_GT,
    GX_TEV_COMP_A8_EQ = GX_TEV_COMP_RGB8_EQ
};

enum GXTevBias : uint32_t
{
    GX_TB_ZERO = 0,
    GX_TB_ADDHALF,
    GX_TB_SUBHALF
};

// Not a plain shift count: 0 to 2 multiply by 1 << n, but 3 halves.
enum GXTevScale : uint32_t
{
    GX_CS_SCALE_1 = 0,
    GX_CS_SCALE_2,
    GX_CS_SCALE_4,
    GX_CS_DIVIDE_2
};

// GX_TEVPREV takes 0, so GX_TEVREG0 is 1. The colour inputs GX_CC_C0 to GX_CC_C2 read GX_TEVREG0
// to GX_TEVREG2.
enum GXTevRegID : uint32_t
{
    GX_TEVPREV = 0,
    GX_TEVREG0,
    GX_TEVREG1,
    GX_TEVREG2
};

enum GXTevSwapSel : uint32_t
{
    GX_TEV_SWAP0 = 0,
    GX_TEV_SWAP1,
    GX_TEV_SWAP2,
    GX_TEV_SWAP3,
    GX_MAX_TEVSWAP
};

enum GXTevColorChan : uint32_t
{
    GX_CH_RED = 0,
    GX_CH_GREEN,
    GX_CH_BLUE,
    GX_CH_ALPHA
};

enum GXTevKColorID : uint32_t
{
    GX_KCOLOR0 = 0,
    GX_KCOLOR1,
    GX_KCOLOR2,
    GX_KCOLOR3
};

// Konstant selections: 0 to 7 the fixed fractions 8/8 to 1/8; 12 + k konstant k's colour; 16 + k, 20 + k, 24 + k
// and 28 + k its red, green, blue and alpha.
enum GXTevKColorSel : uint32_t
{
    // Value n stands for (8 - n) / 8, so a larger number is a smaller fraction: 3 gives 5/8.
    GX_TEV_KCSEL_8_8 = 0x00,
    GX_TEV_KCSEL_7_8,
    GX_TEV_KCSEL_6_8,
    GX_TEV_KCSEL_5_8,
    GX_TEV_KCSEL_4_8,
    GX_TEV_KCSEL_3_8,
    GX_TEV_KCSEL_2_8,
    GX_TEV_KCSEL_1_8,
    GX_TEV_KCSEL_1 = GX_TEV_KCSEL_8_8,
    GX_TEV_KCSEL_3_4 = GX_TEV_KCSEL_6_8,
    GX_TEV_KCSEL_1_2 = GX_TEV_KCSEL_4_8,
    GX_TEV_KCSEL_1_4 = GX_TEV_KCSEL_2_8,
    GX_TEV_KCSEL_K0 = 0x0C,
    GX_TEV_KCSEL_K1,
    GX_TEV_KCSEL_K2,
    GX_TEV_KCSEL_K3,
    GX_TEV_KCSEL_K0_R = 0x10,
    GX_TEV_KCSEL_K1_R,
    GX_TEV_KCSEL_K2_R,
    GX_TEV_KCSEL_K3_R,
    GX_TEV_KCSEL_K0_G = 0x14,
    GX_TEV_KCSEL_K1_G,
    GX_TEV_KCSEL_K2_G,
    GX_TEV_KCSEL_K3_G,
    GX_TEV_KCSEL_K0_B = 0x18,
    GX_TEV_KCSEL_K1_B,
    GX_TEV_KCSEL_K2_B,
    GX_TEV_KCSEL_K3_B,
    GX_TEV_KCSEL_K0_A = 0x1C,
    GX_TEV_KCSEL_K1_A,
    GX_TEV_KCSEL_K2_A,
    GX_TEV_KCSEL_K3_A
};

// Numbered like GXTevKColorSel, but without 12 to 15, because alpha needs a single component and
// not a whole colour. Konstant k's component c, in the order red, green, blue, alpha, is 0x10 + 4
// * c + k: blue of konstant 2 is 0x10 + 8 + 2 = 0x1A.
enum GXTevKAlphaSel : uint32_t
{
    GX_TEV_KASEL_8_8 = 0x00,
    GX_TEV_KASEL_7_8,
    GX_TEV_KASEL_6_8,
    GX_TEV_KASEL_5_8,
    GX_TEV_KASEL_4_8,
    GX_TEV_KASEL_3_8,
    GX_TEV_KASEL_2_8,
    GX_TEV_KASEL_1_8,
    GX_TEV_KASEL_1 = GX_TEV_KASEL_8_8,
    GX_TEV_KASEL_3_4 = GX_TEV_KASEL_6_8,
    GX_TEV_KASEL_1_2 = GX_TEV_KASEL_4_8,
    GX_TEV_KASEL_1_4 = GX_TEV_KASEL_2_8,
    GX_TEV_KASEL_K0_R = 0x10,
    GX_TEV_KASEL_K1_R,
    GX_TEV_KASEL_K2_R,
    GX_TEV_KASEL_K3_R,
    GX_TEV_KASEL_K0_G = 0x14,
    GX_TEV_KASEL_K1_G,
    GX_TEV_KASEL_K2_G,
    GX_TEV_KASEL_K3_G,
    GX_TEV_KASEL_K0_B = 0x18,
    GX_TEV_KASEL_K1_B,
    GX_TEV_KASEL_K2_B,
    GX_TEV_KASEL_K3_B,
    GX_TEV_KASEL_K0_A = 0x1C,
    GX_TEV_KASEL_K1_A,
    GX_TEV_KASEL_K2_A,
    GX_TEV_KASEL_K3_A
};

enum GXIndTexStageID : uint32_t
{
    GX_INDTEXSTAGE0 = 0,
    GX_INDTEXSTAGE1,
    GX_INDTEXSTAGE2,
    GX_INDTEXSTAGE3,
    GX_MAX_INDTEXSTAGE
};

enum GXIndTexFormat : uint32_t
{
    GX_ITF_8 = 0,
    GX_ITF_5,
    GX_ITF_4,
    GX_ITF_3
};

// One bit per biased component: S is 1, T is 2, U is 4, so GX_ITB_SU is 5.
enum GXIndTexBiasSel : uint32_t
{
    GX_ITB_NONE = 0,
    GX_ITB_S,
    GX_ITB_T,
    GX_ITB_ST,
    GX_ITB_U,
    GX_ITB_SU,
    GX_ITB_TU,
    GX_ITB_STU
};

// The low two bits hold the matrix number plus one, and 4 or 8 is added for the S and T forms:
// GX_ITM_T2 is 8 + 3 = 11. That is why 4 and 8 are left out.
enum GXIndTexMtxID : uint32_t
{
    GX_ITM_OFF = 0,
    GX_ITM_0,
    GX_ITM_1,
    GX_ITM_2,
    GX_ITM_S0 = 5,
    GX_ITM_S1,
    GX_ITM_S2,
    GX_ITM_T0 = 9,
    GX_ITM_T1,
    GX_ITM_T2
};

enum GXIndTexWrap : uint32_t
{
    GX_ITW_OFF = 0,
    GX_ITW_256,
    GX_ITW_128,
    GX_ITW_64,
    GX_ITW_32,
    GX_ITW_16,
    GX_ITW_0
};

// Value n divides the coordinate by 1 << n, so GX_ITS_16 is 4.
enum GXIndTexScale : uint32_t
{
    GX_ITS_1 = 0,
    GX_ITS_2,
    GX_ITS_4,
    GX_ITS_8,
    GX_ITS_16,
    GX_ITS_32,
    GX_ITS_64,
    GX_ITS_128,
    GX_ITS_256
};

enum GXIndTexAlphaSel : uint32_t
{
    GX_ITBA_OFF = 0,
    GX_ITBA_S,
    GX_ITBA_T,
    GX_ITBA_U
};

// Three bits: 1 passes on less, 2 on equal, 4 on greater. GX_NEQUAL is 1 + 4 = 5 and GX_ALWAYS is
// 7.
enum GXCompare : uint32_t
{
    GX_NEVER = 0,
    GX_LESS,
    GX_EQUAL,
    GX_LEQUAL,
    GX_GREATER,
    GX_NEQUAL,
    GX_GEQUAL,
    GX_ALWAYS
};

enum GXAlphaOp : uint32_t
{
    GX_AOP_AND = 0,
    GX_AOP_OR,
    GX_AOP_XOR,
    GX_AOP_XNOR
};

enum GXBlendMode : uint32_t
{
    GX_BM_NONE = 0,
    GX_BM_BLEND,
    GX_BM_LOGIC,
    GX_BM_SUBTRACT
};

enum GXBlendFactor : uint32_t
{
    GX_BL_ZERO = 0,
    GX_BL_ONE,
    GX_BL_SRCCLR,
    GX_BL_INVSRCCLR,
    GX_BL_SRCALPHA,
    GX_BL_INVSRCALPHA,
    GX_BL_DSTALPHA,
    GX_BL_INVDSTALPHA,
    // Shares its number with GX_BL_SRCCLR: the factor names the other side's colour, the
    // destination's when used as source factor and the source's when used as destination factor.
    GX_BL_DSTCLR = GX_BL_SRCCLR,
    GX_BL_INVDSTCLR = GX_BL_INVSRCCLR
};

// The value is the truth table of the operation: bit 0 is the result for source 1 and destination
// 1, bit 1 for 1 and 0, bit 2 for 0 and 1, bit 3 for 0 and 0. GX_LO_XOR sets bits 1 and 2, which
// gives 6.
enum GXLogicOp : uint32_t
{
    GX_LO_CLEAR = 0,
    GX_LO_AND,
    GX_LO_REVAND,
    GX_LO_COPY,
    GX_LO_INVAND,
    GX_LO_NOOP,
    GX_LO_XOR,
    GX_LO_OR,
    GX_LO_NOR,
    GX_LO_EQUIV,
    GX_LO_INV,
    GX_LO_REVOR,
    GX_LO_INVCOPY,
    GX_LO_INVOR,
    GX_LO_NAND,
    GX_LO_SET
};

enum GXCullMode : uint32_t
{
    GX_CULL_NONE = 0,
    GX_CULL_FRONT,
    GX_CULL_BACK,
    GX_CULL_ALL
};

// An orthographic type is its perspective counterpart plus 8, as 2 and 10 for linear. The short
// names mean the perspective forms.
enum GXFogType : uint32_t
{
    GX_FOG_NONE = 0,
    GX_FOG_PERSP_LIN = 2,
    GX_FOG_PERSP_EXP = 4,
    GX_FOG_PERSP_EXP2 = 5,
    GX_FOG_PERSP_REVEXP = 6,
    GX_FOG_PERSP_REVEXP2 = 7,
    GX_FOG_ORTHO_LIN = 10,
    GX_FOG_ORTHO_EXP = 12,
    GX_FOG_ORTHO_EXP2 = 13,
    GX_FOG_ORTHO_REVEXP = 14,
    GX_FOG_ORTHO_REVEXP2 = 15,
    GX_FOG_LIN = GX_FOG_PERSP_LIN,
    GX_FOG_EXP = GX_FOG_PERSP_EXP,
    GX_FOG_EXP2 = GX_FOG_PERSP_EXP2,
    GX_FOG_REVEXP = GX_FOG_PERSP_REVEXP,
    GX_FOG_REVEXP2 = GX_FOG_PERSP_REVEXP2
};

// Texture formats. Values from 0x20 up are copy formats of the embedded frame buffer; as textures they read as
// the base format of the same texel size.
enum GXTexFmt : uint32_t
{
    GX_TF_I4 = 0x0,
    GX_TF_I8 = 0x1,
    GX_TF_IA4 = 0x2,
    GX_TF_IA8 = 0x3,
    GX_TF_RGB565 = 0x4,
    GX_TF_RGB5A3 = 0x5,
    GX_TF_RGBA8 = 0x6,
    GX_TF_CMPR = 0xE,
    // Depth formats add 0x10 to the colour format of equal texel size: 0x13 is 0x10 + GX_TF_IA8,
    // 16 bits each.
    GX_TF_Z8 = 0x11,
    GX_TF_Z16 = 0x13,
    GX_TF_Z24X8 = 0x16,
    GX_CTF_R4 = 0x20,
    GX_CTF_RA4 = 0x22,
    GX_CTF_RA8 = 0x23,
    GX_CTF_YUVA8 = 0x26,
    GX_CTF_A8 = 0x27,
    GX_CTF_R8 = 0x28,
    GX_CTF_G8 = 0x29,
    GX_CTF_B8 = 0x2A,
    GX_CTF_RG8 = 0x2B,
    GX_CTF_GB8 = 0x2C,
    GX_CTF_Z4 = 0x30,
    GX_CTF_Z8M = 0x39,
    GX_CTF_Z8L = 0x3A,
    GX_CTF_Z16L = 0x3C,
    GX_TF_A8 = GX_CTF_A8
};

// Colour-index texture formats (GXInitTexObjCI).
enum GXCITexFmt : uint32_t
{
    // These fill numbers that GXTexFmt leaves free, so both enums can share one format field
    // without a clash.
    GX_TF_C4 = 0x8,
    GX_TF_C8 = 0x9,
    GX_TF_C14X2 = 0xA
};

// Numbered apart from GXTexFmt: RGB565 is 1 here but 4 there, so a palette format can't be passed
// on as a texture format.
enum GXTlutFmt : uint32_t
{
    GX_TL_IA8 = 0,
    GX_TL_RGB565,
    GX_TL_RGB5A3
};

enum GXTlut : uint32_t
{
    GX_TLUT0 = 0,
    GX_TLUT1,
    GX_TLUT2,
    GX_TLUT3,
    GX_TLUT4,
    GX_TLUT5,
    GX_TLUT6,
    GX_TLUT7,
    GX_TLUT8,
    GX_TLUT9,
    GX_TLUT10,
    GX_TLUT11,
    GX_TLUT12,
    GX_TLUT13,
    GX_TLUT14,
    GX_TLUT15,
    GX_MAX_TLUT = 16
};

enum GXTexWrapMode : uint32_t
{
    GX_CLAMP = 0,
    GX_REPEAT,
    GX_MIRROR,
    GX_MAX_TEXWRAPMODE
};

// The first part of a name is the filter within a mip level, the last part the choice between
// levels. Magnification uses only GX_NEAR and GX_LINEAR.
enum GXTexFilter : uint32_t
{
    GX_NEAR = 0,
    GX_LINEAR,
    GX_NEAR_MIP_NEAR,
    GX_LIN_MIP_NEAR,
    GX_NEAR_MIP_LIN,
    GX_LIN_MIP_LIN
};

enum GXAnisotropy : uint32_t
{
    GX_ANISO_1 = 0,
    GX_ANISO_2,
    GX_ANISO_4,
    GX_MAX_ANISOTROPY
};

enum GXZTexOp : uint32_t
{
    GX_ZT_DISABLE = 0,
    GX_ZT_ADD,
    GX_ZT_REPLACE
};

enum GXPixelFmt : uint32_t
{
    GX_PF_RGB8_Z24 = 0,
    GX_PF_RGBA6_Z24,
    GX_PF_RGB565_Z16,
    GX_PF_Z24,
    GX_PF_Y8,
    GX_PF_U8,
    GX_PF_V8,
    GX_PF_YUV420
};

enum GXZFmt16 : uint32_t
{
    GX_ZC_LINEAR = 0,
    GX_ZC_NEAR,
    GX_ZC_MID,
    GX_ZC_FAR
};

enum GXGamma : uint32_t
{
    GX_GM_1_0 = 0,
    GX_GM_1_7,
    GX_GM_2_2
};

enum GXCopyClamp : uint32_t
{
    GX_CLAMP_NONE = 0,
    GX_CLAMP_TOP = 1,
    GX_CLAMP_BOTTOM = 2
};

// Same bits as GXCopyClamp, with the combination named: top 1 and bottom 2 give 3.
enum GXFBClamp : uint32_t
{
    GX_FB_CLAMP_NONE = 0,
    GX_FB_CLAMP_TOP,
    GX_FB_CLAMP_BOTTOM,
    GX_FB_CLAMP_TOP_BOTTOM
};

enum GXTexCacheSize : uint32_t
{
    GX_TEXCACHE_32K = 0,
    GX_TEXCACHE_128K,
    GX_TEXCACHE_512K,
    GX_TEXCACHE_NONE
};

// Zero enables clipping, the reverse of GX_ENABLE and GX_DISABLE, so a GXBool can't stand in for
// it.
enum GXClipMode : uint32_t
{
    GX_CLIP_ENABLE = 0,
    GX_CLIP_DISABLE = 1
};

enum GXTexOffset : uint32_t
{
    GX_TO_ZERO = 0,
    GX_TO_SIXTEENTH,
    GX_TO_EIGHTH,
    GX_TO_FOURTH,
    GX_TO_HALF,
    GX_TO_ONE
};
