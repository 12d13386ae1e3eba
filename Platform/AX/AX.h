// Host implementation of the console's voice library: 96 voices mixed in software at 32000 Hz, in frames of 3 ms
// (96 samples), handed to the audio interface (Platform/AI).
//
// Voices
//   A voice plays 16-bit PCM or DSP-ADPCM from audio memory, one-shot or looped, with an optional sample-rate
//   conversion and an optional biquad filter, into the main stereo mix and, when switched on, into the mixes of
//   the four Wii Remote speakers. Its levels come from the mixer library (Platform/MIX) or the articulation library
//   (Platform/AXART); a voice nobody has given levels to is silent.
//
// Addresses
//   Audio memory is the emulated console memory (Platform/OS/OSArena.h). A voice's addresses are 32-bit numbers in
//   units of its format: 16-bit samples for PCM16 (physical byte address / 2) and 4-bit nibbles for DSP-ADPCM
//   (physical byte address * 2). The mixer writes the current address (and the ADPCM decoder state) back into the
//   voice's parameter block after every frame; read it with interrupts disabled, or with AXGetVoiceCurrentAddr.
//   An address outside audio memory stops the voice, as the end of its data would.
//
// The mix of one voice, per frame
//   1. Source samples are fetched from the current address. DSP-ADPCM: 8-byte frames, each a header byte
//      (predictor index << 4 | scale) and 14 four-bit samples, high nibble first; the nibble addresses of a frame
//      are 16k (header) to 16k + 15, a current address on a header nibble reads the header and moves on by 2. A
//      sample decodes as clamp16((((n << scale) << 11) + c1 * yn1 + c2 * yn2 + 1024) >> 11) with n the signed
//      nibble and (c1, c2) the predictor's pair of the 16 coefficients. After the sample at the end address a
//      looped voice goes on at the loop address (DSP-ADPCM: with the loop's predictor/scale, and for a normal
//      voice also the loop's history; a stream voice keeps its history); a one-shot voice stops (state stop) with
//      its current address one past the end address, and the rest of the frame is silence.
//   2. Sample-rate conversion: none (one source sample per output sample), or with a 16.16 ratio (source samples
//      per output sample, at most 8.0): out = s0 + (((s1 - s0) * frac) >> 16) between the two latest source
//      samples s0 (older) and s1, then frac += ratio, fetching a source sample each time frac passes 1.0.
//   3. Biquad, when on: y = clamp16((b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2) >> 14), coefficients in Q14.
//   4. Mixing: each output channel adds (y * gain) >> 15 with the voice's gain for it (Q15, 32768 = 0 dB); the sums
//      are clamped to 16 bits.
//
// Frames and the interrupt lock
//   The mixer makes a frame with interrupts disabled (OSDisableInterrupts, the host's process-wide interrupt lock),
//   then calls the registered frame callback, still holding the lock; so code that changes voices with interrupts
//   disabled changes them between two frames, never during one. Voice calls take the lock themselves and may be
//   made from the frame callback. By default frames are made on a mixer thread of this library, paced by the output
//   device or the host clock; a test can step them instead (AXHost.h).
#pragma once

#include <cstdint>

constexpr uint32_t AX_SAMPLE_RATE = 32000;
constexpr uint32_t AX_FRAME_SAMPLES = 96; // 3 ms
constexpr uint32_t AX_MAX_VOICES = 96;
// Size of the block a caller hands to AXInitSpecifyMem (recorded; the host keeps its own state).
constexpr uint32_t AX_MEM_SIZE = 71424;

// Voice priorities: 0 is a free voice, 1 the lowest and 31 the highest an acquirer can ask for.
constexpr uint32_t AX_PRIORITY_FREE = 0;
constexpr uint32_t AX_PRIORITY_LOWEST = 1;
constexpr uint32_t AX_PRIORITY_HIGHEST = 31;

// Voice states.
constexpr uint16_t AX_PB_STATE_STOP = 0;
constexpr uint16_t AX_PB_STATE_RUN = 1;

// Voice types: a stream voice keeps its ADPCM history when it loops.
constexpr uint16_t AX_PB_TYPE_NORMAL = 0;
constexpr uint16_t AX_PB_TYPE_STREAM = 1;

// Sample formats.
constexpr uint16_t AX_PB_FORMAT_ADPCM = 0;
constexpr uint16_t AX_PB_FORMAT_PCM16 = 10;

// Sample-rate conversion types.
constexpr uint32_t AX_SRC_TYPE_NONE = 0;
constexpr uint32_t AX_SRC_TYPE_RATIO = 1;
constexpr uint32_t AX_SRC_MAX_RATIO = 8u << 16;

// Output modes (AXSetMode): recorded; the fold-down to the host's stereo is the mixer library's sound mode.
constexpr uint32_t AX_MODE_STEREO = 0;
constexpr uint32_t AX_MODE_SURROUND = 1;
constexpr uint32_t AX_MODE_DPL2 = 2;

constexpr int32_t AX_MAX_REMOTES = 4;
// The Wii Remote speakers' mix: 6000 samples a second, 18 per frame.
constexpr uint32_t AX_RMT_SAMPLE_RATE = 6000;
constexpr uint32_t AX_RMT_FRAME_SAMPLES = 18;

// Addresses are split into high and low 16-bit halves.
struct AXPBADDR
{
    uint16_t loopFlag; // 1: go on at the loop address after the end address
    uint16_t format;   // AX_PB_FORMAT_*
    uint16_t loopAddressHi;
    uint16_t loopAddressLo;
    uint16_t endAddressHi; // the last sample played
    uint16_t endAddressLo;
    uint16_t currentAddressHi; // the next sample to play
    uint16_t currentAddressLo;
};

// DSP-ADPCM decoder state.
struct AXPBADPCM
{
    int16_t coefs[16];  // eight predictor pairs (c1, c2), Q11
    uint16_t gain;      // not used
    uint16_t predScale; // predictor index << 4 | scale of the frame being played
    int16_t yn1;        // the last two samples decoded
    int16_t yn2;
};

// What a looped DSP-ADPCM voice takes up at its loop address.
struct AXPBADPCMLOOP
{
    uint16_t loopPredScale;
    int16_t loopYn1;
    int16_t loopYn2;
};

struct AXPBSRC
{
    uint16_t ratioHi; // 16.16 source samples per output sample
    uint16_t ratioLo;
    uint16_t currentAddressFrac;
    int16_t lastSamples[4]; // [0] the older, [1] the newer source sample the output lies between; [2], [3] unused
};

struct AXPBBIQUAD
{
    uint16_t on;
    int16_t xn1; // the last two inputs and outputs
    int16_t xn2;
    int16_t yn1;
    int16_t yn2;
    int16_t b0; // Q14
    int16_t b1;
    int16_t b2;
    int16_t a1;
    int16_t a2;
};

// A voice's parameter block: everything the mixer plays it by.
struct AXPB
{
    uint16_t state;   // AX_PB_STATE_*; the mixer stops a one-shot voice at its end
    uint16_t type;    // AX_PB_TYPE_*
    uint16_t srcType; // AX_SRC_TYPE_*
    uint16_t rmtOn;   // also feeds the Wii Remote speakers' mixes
    AXPBADDR addr;
    AXPBADPCM adpcm;
    AXPBADPCMLOOP adpcmLoop;
    AXPBSRC src;
    AXPBBIQUAD biquad;
};

// Called when a voice is taken away for an acquirer of higher priority, inside that acquirer's AXAcquireVoice
// and with interrupts disabled. The argument is the voice (an AXVPB*); its userContext still names the holder
// that loses it. The voice belongs to the new acquirer afterwards: the callback must not free it.
using AXVoiceCallback = void (*)(void* voice);
// The frame callback: once per frame, with interrupts disabled.
using AXFrameCallback = void (*)();

struct AXVPB
{
    uint32_t index;    // 0 to AX_MAX_VOICES - 1
    uint32_t priority; // AX_PRIORITY_FREE while free
    AXVoiceCallback callback;
    void* userContext; // the acquirer's user pointer
    AXPB pb;
};

// ---- Start-up ---------------------------------------------------------------------------------------------------
// Makes `voices` voices (at most AX_MAX_VOICES) ready and starts making frames. The block (AX_MEM_SIZE bytes) is
// recorded only. Later calls do nothing until AXHost_Quit.
void AXInitSpecifyMem(uint32_t voices, void* memory);
bool AXIsInit();
// The console's output compressor: recorded only (no compressor).
void AXSetCompressorTable(const uint16_t* table, uint32_t frames);
void AXSetMode(uint32_t mode);
uint32_t AXGetMode();
// Replaces the frame callback and returns the one it replaces; a caller that wants both runs the old one from its
// own.
AXFrameCallback AXRegisterCallback(AXFrameCallback callback);

// ---- Voices -----------------------------------------------------------------------------------------------------
// A free voice with a stopped, silent, zeroed parameter block; when none is free, the voice of the lowest priority
// below `priority` (the longest held among equals) after its holder's callback has run; null when there is none.
AXVPB* AXAcquireVoice(uint32_t priority, AXVoiceCallback callback, void* userContext);
void AXFreeVoice(AXVPB* voice);
void AXSetVoiceState(AXVPB* voice, uint16_t state);
void AXSetVoiceType(AXVPB* voice, uint16_t type);
void AXSetVoiceAddr(AXVPB* voice, const AXPBADDR* addr);
void AXSetVoiceAdpcm(AXVPB* voice, const AXPBADPCM* adpcm);
void AXSetVoiceAdpcmLoop(AXVPB* voice, const AXPBADPCMLOOP* loop);
// Choosing a type resets the conversion's fraction and history.
void AXSetVoiceSrcType(AXVPB* voice, uint32_t type);
// A ratio above AX_SRC_MAX_RATIO plays at AX_SRC_MAX_RATIO.
void AXSetVoiceSrc(AXVPB* voice, const AXPBSRC* src);
void AXSetVoiceRmtOn(AXVPB* voice, uint16_t on);
void AXSetVoiceBiquad(AXVPB* voice, const AXPBBIQUAD* biquad);
// New coefficients; the filter's history and on flag stay.
void AXSetVoiceBiquadCoefs(AXVPB* voice, int16_t b0, int16_t b1, int16_t b2, int16_t a1, int16_t a2);
// The voice's current address (both halves read together).
uint32_t AXGetVoiceCurrentAddr(const AXVPB* voice);

// ---- Wii Remote speakers ----------------------------------------------------------------------------------------
// Up to `samples` of the remote's mix (6000 Hz, 16-bit) from the shared read position; returns how many were copied.
// The read position is the same for the four remotes and moves only with AXRmtAdvancePtr.
int32_t AXRmtGetSamples(int32_t remote, int16_t* buffer, int32_t samples);
// Moves the shared read position on by up to `samples` (no further than what has been mixed); returns by how many.
int32_t AXRmtAdvancePtr(int32_t samples);
