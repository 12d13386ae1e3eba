/*
 * Orders unsigned words and reverses their bytes in place.
 */
#include "ZQSys/ZQSys.h"

int ZQSort_Cmpuint32(const void* a, const void* b)
{
    const uint32_t x = *static_cast<const uint32_t*>(a), y = *static_cast<const uint32_t*>(b);
    // A subtraction would misorder 0 and 0xFFFFFFFF.
    return x < y ? -1 : (x > y ? 1 : 0);
}

void ZQSys_Reverse32(uint32_t* words, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const uint32_t w = words[i];
        // 0x11223344 becomes 0x44332211.
        words[i] = (w >> 24) | ((w >> 8) & 0xFF00) | ((w << 8) & 0xFF0000) | (w << 24);
    }
}
