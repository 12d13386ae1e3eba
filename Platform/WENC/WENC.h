// Host implementation of the encoder for the Wii Remote speaker's stream: 16-bit samples in, 4 bits a sample out.
// The coding is adaptive differential PCM with the common 89-step table (each code a sign bit and three magnitude
// bits; the step moves down one place for magnitudes 0 to 3 and up 2, 4, 6 or 8 places for 4 to 7). Two codes
// make a byte, the earlier sample in the high nibble. The host's speaker (WPADHost.h) decodes with
// WENCHost_Decode, which mirrors the encoder step by step.
#pragma once

#include <cstdint>

// The encoder's state, carried from packet to packet. Zero-filled it is the state of a new stream.
struct WENCInfo
{
    int32_t predictor; // the last sample as the decoder will have it
    int32_t stepIndex; // 0 to 88
    uint8_t reserved[24];
};
static_assert(sizeof(WENCInfo) == 32, "the encoder state is 32 bytes");

constexpr uint32_t WENC_FLAG_FIRST = 0; // the first packet of a stream: the state starts afresh
constexpr uint32_t WENC_FLAG_CONT = 1;  // a later packet: the state carries on

// Encodes `samples` samples (an even number; an odd last one is dropped) into samples / 2 bytes of `out`. Returns
// the number of bytes written (0 for bad arguments).
int32_t WENCGetEncodeData(WENCInfo* info, uint32_t flag, const int16_t* pcm, int32_t samples, uint8_t* out);

// ---- Host only -------------------------------------------------------------------------------------------------
// The speaker's decoder state; zero-filled at the start of a stream.
struct WENCHostDecoder
{
    int32_t predictor;
    int32_t stepIndex;
};

// Decodes `bytes` bytes into 2 * bytes samples.
void WENCHost_Decode(WENCHostDecoder* decoder, const uint8_t* data, int32_t bytes, int16_t* pcm);
