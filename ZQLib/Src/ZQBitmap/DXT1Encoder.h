// The block encoder that turns a 32-bit texture in the graphics processor's RGBA8 tile layout into its compressed
// format (GX_TF_CMPR: DXT1 blocks with big-endian words, four blocks to an 8 x 8 tile).
//
// Colours inside the encoder are 0xRRGGBBAA words; a texel is opaque when its alpha is 255.
#pragma once

#include <cstdint>

// One compressed 4 x 4 block as it lies in memory: colour 0 and colour 1 (RGB565) and the index word, each
// big-endian; texel 0 (top-left) sits in the index word's two most significant bits, texel 15 in its lowest two.
union tDXT1Tile
{
    uint8_t bytes[8];
    uint32_t words[2];
};

// Bytes the compressed texture of width x height texels needs (8 per 4 x 4 block). The encoder works in whole
// 8 x 8 tiles, so other sizes are counted as rounded up to the next multiple of 8; 0 for sizes below 1.
int32_t GetCompressedSizeRGB888(int32_t width, int32_t height);

// Encodes the texture tile by tile into pDest. False, with nothing written, when DestSize is smaller than
// GetCompressedSizeRGB888 or when the sizes are not positive multiples of 8 (the source would be read past its
// last whole tile).
bool CompressRGB888(void* pDest, int32_t DestSize, const void* pSource, int32_t Width, int32_t Height);

// The two reference colours of a block of 16 texels: the farthest apart opaque pair, ordered for the
// three-colour mode (smaller first) when the block has a texel that is not opaque, else larger first.
void ChooseReferenceColours(const uint32_t* source, uint32_t& c0, uint32_t& c1);
// One block: palette from c0 and c1 (four colours when c0 > c1, else three and transparent), each texel the
// nearest entry, ties to the lower index.
void EncodeBlock(const uint32_t* source, uint32_t c0, uint32_t c1, tDXT1Tile& tile);
// Red, green and blue of (c0 x (denominator - numerator) + c1 x numerator) / denominator, rounded down; alpha 255.
uint32_t InterpolateColour(uint32_t c0, uint32_t c1, uint32_t numerator, uint32_t denominator);
// Squared distance of two colours over red, green and blue.
uint32_t GetColourMagnitudeSquared(uint32_t a, uint32_t b);
// The top 5, 6 and 5 bits of red, green and blue.
uint16_t MSRGBA_To_RGB565(uint32_t rgba);
