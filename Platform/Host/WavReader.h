// Reads the RIFF WAVE files that virtual microphones play: 16-bit PCM, 1 to 8 channels, 8000 to 192000 Hz,
// turned into the microphone's 48000 Hz mono. Every header field is checked against the data; a bad file is
// refused with a message that says what is wrong (a file cut short says "truncated"), and nothing is kept of it.
// Files of streaming writers, whose RIFF and data sizes are 0 or 0xFFFFFFFF, are read to their end; whatever
// follows the audio (bytes after the RIFF chunk, a broken chunk after the data) is not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace HostAudio
{

struct WavAudio
{
    std::vector<int16_t> samples; // 48000 Hz mono
    uint32_t sourceRate = 0;
    uint16_t sourceChannels = 0;
    uint32_t sourceFrames = 0;
};

constexpr uint32_t kWavOutputRate = 48000;
// Longest audio kept (at 48000 Hz), and the largest file read.
constexpr uint32_t kWavMaxSeconds = 30 * 60;
constexpr uint64_t kWavMaxFileBytes = 512ull * 1024 * 1024;

// The whole file in memory. On failure out is left empty and error says why.
bool DecodeWav(const uint8_t* data, size_t size, WavAudio& out, std::string& error);
// Reads the file and decodes it; the message names the file.
bool ReadWavFile(const std::string& path, WavAudio& out, std::string& error);

// Writes 16-bit PCM mono (tests, tools). False when the file cannot be written.
bool WriteWavFile(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate);

} // namespace HostAudio
