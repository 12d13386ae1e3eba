// mcs_encode: turns 16-bit PCM WAV files into MCS0 sample files of DSP-ADPCM channel data, laid out one channel
// after another (resident and pre-cached effects) or interleaved in 16 KiB chunks (streamed effects).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace McsEncode
{
struct Pcm
{
    uint32_t rate = 0;
    uint32_t channels = 0;
    std::vector<int16_t> samples; // interleaved
    size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// A RIFF WAVE image of 16-bit PCM with 1 to 6 channels. False, with `error` saying why, for anything else.
bool ParseWav(const uint8_t* data, size_t size, Pcm& out, std::string& error);

// One channel as DSP-ADPCM: the 96-byte big-endian header, then 8-byte frames of 14 samples.
std::vector<uint8_t> EncodeChannel(const int16_t* samples, size_t count, size_t stride, uint32_t rate);

constexpr uint32_t kStreamChunk = 16384;

// The whole MCS0 file (version 2).
std::vector<uint8_t> WriteMcs(const Pcm& pcm, bool streamed);
} // namespace McsEncode
