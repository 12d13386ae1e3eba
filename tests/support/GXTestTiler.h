// Lays texels out in the graphics processor's tiles, written from the layout rules alone (not from the layer's
// decoder): a tile of 32 bytes holds 8 x 8 texels of 4 bits, 8 x 4 of 8 bits or 4 x 4 of 16 bits; the 32-bit
// formats keep 4 x 4 texels in 64 bytes, alpha and red pairs first, then green and blue pairs; tiles run left to
// right, then down. Raw 32-bit texels are 0xAARRGGBB.
#pragma once

#include "Platform/GX/GXEnum.h"

#include <cstdint>
#include <vector>

namespace gxtest
{
struct Shape
{
    uint32_t bits, tileW, tileH;
};

inline Shape ShapeOf(uint32_t format)
{
    switch (format)
    {
    case GX_TF_I4:
    case GX_TF_C4:
        return {4, 8, 8};
    case GX_TF_I8:
    case GX_TF_IA4:
    case GX_TF_C8:
    case GX_TF_Z8:
    case GX_TF_A8:
        return {8, 8, 4};
    case GX_TF_RGBA8:
    case GX_TF_Z24X8:
        return {32, 4, 4};
    default:
        return {16, 4, 4};
    }
}

template <typename RawAt> std::vector<uint8_t> Tile(uint32_t format, uint32_t width, uint32_t height, RawAt rawAt)
{
    const Shape s = ShapeOf(format);
    const uint32_t tilesX = (width + s.tileW - 1) / s.tileW;
    const uint32_t tilesY = (height + s.tileH - 1) / s.tileH;
    const uint32_t tileBytes = s.bits == 32 ? 64 : 32;
    std::vector<uint8_t> out(static_cast<size_t>(tilesX) * tilesY * tileBytes, 0);
    for (uint32_t ty = 0; ty < tilesY; ++ty)
        for (uint32_t tx = 0; tx < tilesX; ++tx)
        {
            uint8_t* tile = &out[(static_cast<size_t>(ty) * tilesX + tx) * tileBytes];
            for (uint32_t i = 0; i < s.tileW * s.tileH; ++i)
            {
                const uint32_t x = tx * s.tileW + i % s.tileW;
                const uint32_t y = ty * s.tileH + i / s.tileW;
                const uint32_t v = (x < width && y < height) ? rawAt(x, y) : 0;
                switch (s.bits)
                {
                case 4:
                    tile[i / 2] |= static_cast<uint8_t>((i % 2 == 0) ? (v << 4) : v);
                    break;
                case 8:
                    tile[i] = static_cast<uint8_t>(v);
                    break;
                case 16:
                    tile[2 * i] = static_cast<uint8_t>(v >> 8);
                    tile[2 * i + 1] = static_cast<uint8_t>(v);
                    break;
                default:
                    tile[2 * i] = static_cast<uint8_t>(v >> 24);
                    tile[2 * i + 1] = static_cast<uint8_t>(v >> 16);
                    tile[32 + 2 * i] = static_cast<uint8_t>(v >> 8);
                    tile[32 + 2 * i + 1] = static_cast<uint8_t>(v);
                    break;
                }
            }
        }
    return out;
}
} // namespace gxtest
