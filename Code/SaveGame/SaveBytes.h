// The save file's byte order: every number in it is big-endian, whatever the host's order. The file buffer, the
// chunk headers and the profile records are all written and read through these.
#pragma once

#include <cstdint>

inline void SaveGame_PutWord(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline uint32_t SaveGame_GetWord(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

inline void SaveGame_PutHalf(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline uint16_t SaveGame_GetHalf(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
