// Texture layouts of the graphics processor and their conversion to plain RGBA on the host.
//
// Every format stores its texels in tiles of 32 bytes (64 for the 32-bit formats, which keep alpha and red in the
// first half of a tile and green and blue in the second), tiles left to right and then in rows from the top:
//   4-bit texels (I4, C4, CMPR, Z4)      tiles of 8 x 8
//   8-bit texels (I8, IA4, C8, Z8, A8)   tiles of 8 x 4
//   16-bit texels (IA8, RGB565, RGB5A3, C14X2, Z16)   tiles of 4 x 4
//   32-bit texels (RGBA8, Z24X8)         tiles of 4 x 4, 64 bytes
// CMPR tiles hold four DXT1 blocks of 4 x 4 (top-left, top-right, bottom-left, bottom-right) with big-endian
// colours. A size that is not a whole number of tiles is padded up to one. Mip levels follow each other, each
// half the size of the one before (at least 1), each padded to whole tiles.
#pragma once

#include "Platform/GX/GXEnum.h"

#include <cstddef>
#include <cstdint>

// Bytes of texel data of a texture, with maxLod levels when mipmap is set (0 or 1 level counts as one).
uint32_t GXGetTexBufferSize(uint16_t width, uint16_t height, uint32_t format, GXBool mipmap, uint8_t maxLod);

// The tile shape of a format; false for a value that names no texture format.
struct GXHostTileShape
{
    uint32_t width;  // texels
    uint32_t height; // texels
    uint32_t bytes;  // 32, or 64 for the 32-bit formats
};
bool GXHost_TileShape(uint32_t format, GXHostTileShape* shape);

// Bytes of one level of width x height texels (0 for an unknown format).
uint32_t GXHost_TexLevelSize(uint32_t width, uint32_t height, uint32_t format);

// True for the colour-index formats C4, C8 and C14X2.
bool GXHost_IsIndexedFormat(uint32_t format);
// True for the depth formats (Z8, Z16, Z24X8 and the depth copy formats).
bool GXHost_IsDepthFormat(uint32_t format);

// A palette as the processor holds it after GXLoadTlut: big-endian 16-bit entries in one of the palette formats.
struct GXHostPalette
{
    const uint8_t* entries; // 2 bytes per entry, big-endian
    uint32_t count;
    uint32_t format; // GXTlutFmt
};

// Converts one level of texels into width x height RGBA bytes (row by row from the top, 4 bytes a texel). Indexed
// formats read their colours from the palette; an index past its end reads transparent black. Intensity and depth
// formats give the value in all four channels; IA formats the intensity in red, green and blue. False, with the
// output untouched, for an unknown format, a missing palette or fewer than GXHost_TexLevelSize bytes of data.
bool GXHost_DecodeTexture(const uint8_t* data, size_t size, uint32_t width, uint32_t height, uint32_t format,
                          const GXHostPalette* palette, uint8_t* rgba);

// The values of one level of a depth texture, 24-bit depth units (Z8 and Z16 give their 8- and 16-bit value).
bool GXHost_DecodeDepth(const uint8_t* data, size_t size, uint32_t width, uint32_t height, uint32_t format,
                        uint32_t* depth);

// One palette entry as RGBA bytes.
void GXHost_DecodePaletteEntry(uint16_t entry, uint32_t format, uint8_t rgba[4]);

// The other way, for copies out of the embedded frame buffer: width x height RGBA bytes (and, for the depth
// formats, 24-bit depth values) written into dest in the format's tiles; texels of padding are 0. Intensity
// formats take the luma of red, green and blue; the copy formats take the channels they name. False for a format
// a copy cannot write (the colour-index formats, CMPR) or a missing depth buffer.
bool GXHost_EncodeTexture(const uint8_t* rgba, const uint32_t* depth, uint32_t width, uint32_t height, uint32_t format,
                          uint8_t* dest);
