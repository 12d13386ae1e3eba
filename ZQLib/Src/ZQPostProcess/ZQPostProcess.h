// Post-process texture set-ups, built once at start-up: the bloom passes and the depth of field. Reading keeps what
// is brighter than a threshold, doubled; writing spreads a texture over 8 taps (one texture coordinate set each) and
// blends the sum over the target; plotting adds a texture onto the frame. Each bloom set-up's konstant 0 holds its
// parameters, which the caller sets with SetKonstant32(colour, GX_TEV_KCSEL_K0): the threshold for reading, the
// weight of the taps after the first for writing (its alpha, the blend of one bloom pass, is set here).
//
// The depth of field mixes the sharp frame with a blurred copy by how far each pixel lies from the focus. The
// caller sets its four textures with SetTexture:
//   MSPOSTPROCESS_DOF_SHARP    the frame                      read through coordinate set 0
//   MSPOSTPROCESS_DOF_BLURRED  a blurred copy of it           four taps, each through coordinate set 3 and one of
//                                                             the texture matrices GX_TEXMTX0 .. 3 (the caller
//                                                             loads them with the taps' offsets)
//   MSPOSTPROCESS_DOF_DEPTH    the frame's depth, 8 bits      read through coordinate set 1 as the indirect texture
//   MSPOSTPROCESS_DOF_FOCUS    the focus ramp, 256 texels     its alpha at texel d: how blurred depth d is (0 sharp,
//                              wide                           255 blurred); coordinate set 2 names its first texel
// Each pixel is sharp x (1 - a) + blurred x a, where a is the ramp's alpha at the pixel's depth; alpha 255.
//
// Nothing in the engine applies them yet. Main thread only.
#pragma once

#include "ZQ3D/TEV.h"

#include <cstdint>

enum tMSPostProcessPreset : int32_t
{
    MSPOSTPROCESS_BLOOM_READ = 0,
    MSPOSTPROCESS_BLOOM_WRITE,
    MSPOSTPROCESS_BLOOM_PLOT,
    MSPOSTPROCESS_DEPTH_OF_FIELD,
    MSPOSTPROCESS_NUM_PRESETS,
};

// The depth of field's texture slots.
enum tMSPostProcessDOFTexture : int32_t
{
    MSPOSTPROCESS_DOF_SHARP = 0,
    MSPOSTPROCESS_DOF_BLURRED,
    MSPOSTPROCESS_DOF_DEPTH,
    MSPOSTPROCESS_DOF_FOCUS,
};
constexpr int32_t MSPOSTPROCESS_DOF_TAPS = 4;
constexpr int32_t MSPOSTPROCESS_DOF_FOCUS_WIDTH = 256;

// Bloom passes that add up to one full bloom: each write blends by 0.85 of a quarter.
constexpr int32_t MSPOSTPROCESS_BLOOM_ITERATIONS = 4;
constexpr int32_t MSPOSTPROCESS_BLOOM_TAPS = 8;

// Builds the set-ups (again, when called again).
void MSPostProcess_Initialise();
tTEV* MSPostProcess_GetPreset(tMSPostProcessPreset Preset);
