// Post-process texture set-ups, built once at start-up: the bloom passes. Reading keeps what is brighter than a
// threshold, doubled; writing spreads a texture over 8 taps (one texture coordinate set each) and blends the sum
// over the target; plotting adds a texture onto the frame. Each set-up's konstant 0 holds its parameters, which
// the caller sets with SetKonstant32(colour, GX_TEV_KCSEL_K0): the threshold for reading, the weight of the taps
// after the first for writing (its alpha, the blend of one bloom pass, is set here). Nothing in the engine applies
// them yet. Main thread only.
#pragma once

#include "ZQ3D/TEV.h"

#include <cstdint>

enum tMSPostProcessPreset : int32_t
{
    MSPOSTPROCESS_BLOOM_READ = 0,
    MSPOSTPROCESS_BLOOM_WRITE,
    MSPOSTPROCESS_BLOOM_PLOT,
    MSPOSTPROCESS_NUM_PRESETS,
};

// Bloom passes that add up to one full bloom: each write blends by 0.85 of a quarter.
constexpr int32_t MSPOSTPROCESS_BLOOM_ITERATIONS = 4;
constexpr int32_t MSPOSTPROCESS_BLOOM_TAPS = 8;

// Builds the set-ups (again, when called again).
void MSPostProcess_Initialise();
tTEV* MSPostProcess_GetPreset(tMSPostProcessPreset Preset);
