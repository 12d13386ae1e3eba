#pragma once
// Steady tones as WAV files, for the virtual microphones of the tests.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>

// A mono 16-bit WAV file at 48000 Hz of a steady tone, for a virtual microphone. The kit hears a singer from a mean
// square of a tenth of full scale on: the default amplitude lies below that, so the tone scores but is never shown as
// singing.
inline void WriteToneWav(const std::string& path, double hz, double seconds, double amplitude = 8000.0)
{
    const uint32_t rate = 48000, count = static_cast<uint32_t>(rate * seconds), bytes = count * 2;
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (uint32_t i = 0; i < count; ++i)
        u16(static_cast<uint16_t>(static_cast<int16_t>(amplitude * std::sin(2.0 * M_PI * hz * i / rate))));
}
