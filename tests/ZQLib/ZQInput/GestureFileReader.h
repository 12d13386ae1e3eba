// Reads back a gesture file (".ges") as the tests check them: big-endian, the sample count, the three axis words,
// then each sample's included axes as IEEE single floats.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace gesturefile
{
inline uint32_t Word(const uint8_t* p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline float FloatWord(const uint8_t* p)
{
    const uint32_t bits = Word(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct tGesture
{
    uint32_t Count = 0;
    bool Axes[3] = {};
    std::vector<std::array<float, 3>> Samples; // axes left out read as 0
};

// False when the file is not a whole gesture file.
inline bool Read(const std::vector<uint8_t>& file, tGesture& rOut)
{
    if (file.size() < 16)
        return false;
    rOut = tGesture();
    rOut.Count = Word(file.data());
    size_t axes = 0;
    for (int a = 0; a < 3; ++a)
    {
        const uint32_t flag = Word(file.data() + 4 + 4 * a);
        if (flag > 1)
            return false;
        rOut.Axes[a] = flag == 1;
        axes += flag;
    }
    if (rOut.Count > 64 || file.size() != 16 + 4 * axes * rOut.Count)
        return false;
    const uint8_t* p = file.data() + 16;
    for (uint32_t i = 0; i < rOut.Count; ++i)
    {
        std::array<float, 3> sample = {};
        for (int a = 0; a < 3; ++a)
            if (rOut.Axes[a])
            {
                sample[a] = FloatWord(p);
                p += 4;
            }
        rOut.Samples.push_back(sample);
    }
    return true;
}
} // namespace gesturefile
