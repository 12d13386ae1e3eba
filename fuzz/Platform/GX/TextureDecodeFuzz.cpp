// Texel data of any format and size, as asset files deliver it: the first bytes choose the format, the size and a
// palette; the decoder must refuse data shorter than the level and never read or write past either buffer.
#include "Platform/GX/GXTexture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    const uint32_t format = data[0] & 0x3F;
    const uint32_t width = 1u + (data[1] | (data[2] & 0x3) << 8);
    const uint32_t height = 1u + (data[3] | (data[4] & 0x3) << 8);
    const uint32_t paletteEntries = data[5];
    data += 6;
    size -= 6;
    const size_t paletteBytes = std::min<size_t>(2u * paletteEntries, size);
    const GXHostPalette palette{data, static_cast<uint32_t>(paletteBytes / 2), GX_TL_RGB5A3};
    data += paletteBytes;
    size -= paletteBytes;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    const bool decoded = GXHost_DecodeTexture(data, size, width, height, format, &palette, rgba.data());
    if (decoded && size < GXHost_TexLevelSize(width, height, format))
        __builtin_trap();
    std::vector<uint32_t> depth(static_cast<size_t>(width) * height);
    GXHost_DecodeDepth(data, size, width, height, format, depth.data());
    if (decoded && !GXHost_IsIndexedFormat(format) && format != GX_TF_CMPR)
    {
        std::vector<uint8_t> tiled(GXHost_TexLevelSize(width, height, format));
        GXHost_EncodeTexture(rgba.data(), depth.data(), width, height, format, tiled.data());
    }
    return 0;
}
