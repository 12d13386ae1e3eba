// GLSL programs generated from the graphics state.
//
// The parts of the state that change the code (colour channels, coordinate generators, stages, indirect stages,
// swap tables, alpha-compare functions, fog type, depth texture) are packed into a shader configuration whose
// bytes are the cache key; values that only change numbers (matrices, colours, konstants, references, lights) are
// uniforms. The generated code works in the processor's integer colour units: 8-bit inputs, signed 11-bit
// registers, the stage formula d + lerp(a, b, c) with bias, scale and clamp.
#pragma once

#include "Platform/GX/GXState.h"

#include <cstdint>
#include <string>

// Bytes only, so the structure has no padding and its bytes are the key.
struct GXHostShaderConfig
{
    uint8_t numChans;
    struct Chan
    {
        uint8_t enable, ambSrc, matSrc, diffFn, attnFn, lightMask;
    } chan[4];
    uint8_t numTexGens;
    struct TexGen
    {
        uint8_t type, src, normalize, post;
    } texGen[GXH_MAX_TEXGENS];
    uint8_t numStages;
    struct Stage
    {
        GXHostTevInput colorIn, alphaIn;
        GXHostTevOp colorOp, alphaOp;
        uint8_t texCoord, texMap, channel, kcsel, kasel;
        uint8_t rasSwap[4], texSwap[4];
        GXHostIndirect ind;
        uint8_t indirect; // the stage reads an indirect offset
    } stage[GXH_MAX_STAGES];
    uint8_t numIndStages;
    uint8_t indCoord[GXH_MAX_IND], indMap[GXH_MAX_IND];
    uint8_t alphaComp0, alphaOp, alphaComp1;
    uint8_t fogType;
    uint8_t zTexOp;
    uint8_t zTexBytes; // 1, 2 or 3: bytes of depth in the z texture's format
    // 1 where the projection leaves w at 1 for every vertex (its last row is 0 0 0 1): the vertex stage's outputs
    // are then interpolated across the screen as they are, the values interpolating by w would give.
    uint8_t wIsOne;
    // 1 where the pixel leaves with alpha 255 whatever the stages leave in it (they still decide the alpha test).
    uint8_t alphaOne;
    // 1 where the program gives the texel of the one stage's map as it is, alpha included: the stages' colour is
    // that texel and their alpha a constant the blending takes in its place (GXHost_ColourIsTexel).
    uint8_t texelOnly;
};
static_assert(sizeof(GXHostShaderConfig) % 1 == 0 && alignof(GXHostShaderConfig) == 1);

// The configuration of the state; bytes not used by the state are zero, so equal states give equal keys.
void GXHost_BuildShaderConfig(const GXHostState& state, GXHostShaderConfig* config);

// The least and greatest value a component can take.
struct GXHostRange
{
    int16_t lo, hi;
};

// What a draw's stages read besides the configuration: the components (r, g, b, a, before the swap tables) of the
// rasterised colours of channels 0 and 1 and of the textures of the maps, and the konstant and register values.
struct GXHostValueRanges
{
    GXHostRange ras[2][4];
    GXHostRange tex[GXH_MAX_TEXMAPS][4];
    GXColor kColor[4];
    GXColorS10 tevReg[4];
};

// The range of the alpha the stages leave in the pixel (0 to 255): where it is always 255, blending by the source's
// alpha is no blending at all.
GXHostRange GXHost_PixelAlphaRange(const GXHostShaderConfig& config, const GXHostValueRanges& values);

// Whether the stages leave the texel of their one stage's map as it is in the pixel's colour, with no alpha test:
// a program reading the texel alone gives the same colour, for any texel.
bool GXHost_ColourIsTexel(const GXHostShaderConfig& config, const GXHostValueRanges& values);

struct GXHostShaderSource
{
    std::string vertex;
    std::string fragment;
};
GXHostShaderSource GXHost_GenerateShaders(const GXHostShaderConfig& config);

// Vertex attribute locations of the generated vertex shader.
enum GXHostAttribLocation
{
    GXH_ATTR_POS = 0,
    GXH_ATTR_NRM = 1,
    GXH_ATTR_CLR0 = 2,
    GXH_ATTR_CLR1 = 3,
    GXH_ATTR_TEX0 = 4, // to 11
    GXH_ATTR_COUNT = 12,
};

// The vertex attributes the program of a configuration reads, a bit per location: the generated vertex shader
// declares only these, and a draw's vertices need hold nothing else.
uint16_t GXHost_ReadAttributes(const GXHostShaderConfig& config);
