// Host implementation of the console's mixer library: each voice's channel holds its levels (in tenths of a
// decibel), pan and span, and turns them into the gains the voice library mixes the voice with (AXHost.h).
//
// Levels: 0 is full level, -904 and below silent (callers pass -960 for "off"), at most +60. A channel's main level
// is input + fader; the auxiliary sends have no effects to feed on this host and are recorded only.
// Pan 0 is left, 64 the centre, 127 right; span 127 is the front, 64 halfway, 0 the rear (both 0 to 127, clamped).
// Pan and span are constant-power: at the centre each side gets cos(pi/4) (-3.0 dB).
// Sound modes: mono gives both outputs the main level (no pan); stereo pans (span is ignored); surround pans and
// spans, and folds the rear into the front of the same side 3.0 dB down, since the host's output is stereo.
// Wii Remote speakers: a voice's mix for remote k is input + the remote's main level (MIXRmtSetVolumes; the
// auxiliary levels are recorded only); silent until set.
//
// MIXInitChannel applies at once; the other changes apply at the next MIXUpdateSettings (once per frame, from the
// frame callback), so that a frame never mixes half of a group of changes. A channel belongs to the holder that
// initialised it: once the voice is freed or taken by another acquirer, calls for the old channel do nothing.
#pragma once

#include "Platform/AX/AX.h"

#include <cstdint>

constexpr uint32_t MIX_MEM_SIZE = 71424;

constexpr int32_t MIX_LEVEL_OFF = -960;
constexpr int32_t MIX_LEVEL_SILENT = -904; // this and below are silent
constexpr int32_t MIX_LEVEL_MAX = 60;

constexpr uint32_t MIX_SOUND_MODE_MONO = 0;
constexpr uint32_t MIX_SOUND_MODE_STEREO = 1;
constexpr uint32_t MIX_SOUND_MODE_SURROUND = 2;

// The block (MIX_MEM_SIZE bytes) is recorded only. Channels start released; the sound mode stereo.
void MIXInitSpecifyMem(void* memory);
// `mode` (the console's auxiliary-send routing) is recorded only.
void MIXInitChannel(AXVPB* voice, uint32_t mode, int32_t input, int32_t auxA, int32_t auxB, int32_t auxC, int32_t pan,
                    int32_t span, int32_t fader);
// The voice is silent afterwards.
void MIXReleaseChannel(AXVPB* voice);
void MIXSetInput(AXVPB* voice, int32_t input);
void MIXRmtSetVolumes(AXVPB* voice, uint32_t mode, int32_t main0, int32_t main1, int32_t main2, int32_t main3,
                      int32_t aux0, int32_t aux1, int32_t aux2, int32_t aux3);
// 0 mono, 1 stereo, 2 surround; other values are taken as surround. Applies to every channel at the next update.
void MIXSetSoundMode(uint32_t mode);
uint32_t MIXGetSoundMode();
void MIXUpdateSettings();

// ---- Host only -------------------------------------------------------------------------------------------------
// The Q15 gain of a level in tenths of a decibel: round(32768 * 10^(level / 200)), 0 at MIX_LEVEL_SILENT and below,
// the gain of MIX_LEVEL_MAX above it.
int32_t MIXHost_LevelToGain(int32_t level);
// The left and right gains of a main level with a pan and span under the current sound mode.
void MIXHost_MainGains(int32_t level, int32_t pan, int32_t span, int32_t gains[2]);
// Releases every channel and sets the sound mode back to stereo.
void MIXHost_Quit();
