// Reads back a 16-bit PCM WAV file that the program or a test wrote.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// A 16-bit PCM WAV file read back: its format fields and samples (interleaved).
struct tWavFile
{
    bool valid = false;
    uint16_t channels = 0;
    uint32_t rate = 0;
    uint32_t dataBytes = 0; // as the header says
    uint32_t riffBytes = 0; // the RIFF chunk's size: dataBytes + 36 in a file whose header is up to date
    std::vector<int16_t> samples;

    static uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
    static uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

    static tWavFile Read(const std::string& path)
    {
        tWavFile wav;
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
            std::memcmp(bytes.data() + 8, "WAVEfmt ", 8) != 0 || std::memcmp(bytes.data() + 36, "data", 4) != 0)
            return wav;
        // The data chunk's size is what counts: a program that ends at once may leave a frame more behind it.
        if (U16(&bytes[20]) != 1 || U16(&bytes[34]) != 16 || U32(&bytes[40]) > bytes.size() - 44)
            return wav;
        wav.channels = U16(&bytes[22]);
        wav.rate = U32(&bytes[24]);
        wav.dataBytes = U32(&bytes[40]);
        wav.riffBytes = U32(&bytes[4]);
        for (size_t i = 44; i + 1 < 44 + size_t{wav.dataBytes}; i += 2)
            wav.samples.push_back(static_cast<int16_t>(U16(&bytes[i])));
        wav.valid = true;
        return wav;
    }
};
