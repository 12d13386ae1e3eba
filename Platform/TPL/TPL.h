// Texture palette files: several textures (and their palettes) in one file, bound once and then handed to the
// graphics layer as texture objects. All numbers are big-endian:
//   0   magic 0x0020AF30
//   4   image count N (1 to 1024)
//   8   offset of the image table
//   table: N entries of (image header offset, palette header offset or 0)
//   image header: height u16, width u16, format u32, data offset u32, wrap S u32, wrap T u32, minification
//                 filter u32, magnification filter u32, LOD bias f32, edge LOD u8, minimum LOD u8, maximum LOD u8,
//                 unpacked u8
//   palette header: entry count u16, unpacked u8, pad u8, format u32, data offset u32
// Texel data is in the graphics processor's layouts (GXTexture.h); mip levels follow when the maximum LOD is
// above 0. The console bound a file by rewriting its offsets into pointers in place; here the file stays as it
// is and binding checks it whole against its size, since a 32-bit offset cannot hold a host pointer.
#pragma once

#include "Platform/GX/GX.h"

#include <cstdint>
#include <string>
#include <vector>

struct TPLDescriptor
{
    uint16_t width;
    uint16_t height;
    uint32_t format;
    const uint8_t* texels;
    uint32_t wrapS, wrapT, minFilter, magFilter;
    float lodBias;
    uint8_t edgeLod, minLod, maxLod;
    const uint8_t* palette; // null when the image has none
    uint16_t paletteEntries;
    uint32_t paletteFormat;
};

struct TPLPalette
{
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    std::vector<TPLDescriptor> images;
};

// Checks the file of size bytes at data and fills pal. False, with the reason in error (when given), for a file
// that is not a texture palette or whose headers, texels or palettes lie outside it; pal is left empty then. The
// data must stay in place while the palette is used.
bool TPLBind(TPLPalette* pal, const void* data, uint32_t size, std::string* error = nullptr);
uint32_t TPLGetNumImages(const TPLPalette* pal);
const TPLDescriptor* TPLGet(const TPLPalette* pal, uint32_t id);
// The texture object of image id with its wrap, filter and LOD settings. False for an id the file lacks.
bool TPLGetGXTexObjFromPalette(const TPLPalette* pal, GXTexObj* texObj, uint32_t id);
// The same for a colour-index image, with its palette object tied to the palette slot tlut.
bool TPLGetGXTexObjFromPaletteCI(const TPLPalette* pal, GXTexObj* texObj, GXTlutObj* tlutObj, uint32_t tlut,
                                 uint32_t id);
