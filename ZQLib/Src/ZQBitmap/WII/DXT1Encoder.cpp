/*
 * Compresses tiled 32-bit RGBA texels into the console's CMPR texture layout, at half a byte a
 * texel. CompressRGB888 checks the sizes, then walks the image in tiles of 8 by 8, each made of
 * four blocks of 4 by 4. For each block, ChooseReferenceColours picks two end colours and
 * EncodeBlock turns them and the sixteen texels into 8 bytes. The order of the two end colours
 * carries the block's mode from one to the other, so they must not be swapped on the way. Colours
 * are 0xRRGGBBAA throughout, and no state is kept between calls.
 */
#include "ZQBitmap/DXT1Encoder.h"

#include "ZQDebug/ZQDebug.h"

namespace
{
inline uint32_t Channel(uint32_t colour, int shift)
{
    return (colour >> shift) & 0xFF;
}
// Only full alpha counts as opaque; 254 is already treated as transparent.
inline bool IsOpaque(uint32_t colour)
{
    return (colour & 0xFF) == 0xFF;
}
// High byte first whatever the host's byte order, as the graphics processor reads the block.
inline void PutBe16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
} // namespace

// Squared distance over red, green and blue; the shifts start at 8, so alpha is ignored. The
// largest result is 3 * 255 * 255 = 195075.
uint32_t GetColourMagnitudeSquared(uint32_t a, uint32_t b)
{
    uint32_t sum = 0;
    for (int shift = 8; shift <= 24; shift += 8)
    {
        const int d = static_cast<int>(Channel(a, shift)) - static_cast<int>(Channel(b, shift));
        sum += static_cast<uint32_t>(d * d);
    }
    return sum;
}

// Mixes each channel as a weighted mean and sets alpha to 255. The numerator must not exceed the
// denominator, or the unsigned subtraction wraps. One third of the way from 255 to 0 is (255 * 2 +
// 0 * 1) / 3 = 170; fractions are dropped.
uint32_t InterpolateColour(uint32_t c0, uint32_t c1, uint32_t numerator, uint32_t denominator)
{
    ZQASSERTL(denominator != 0 && numerator <= denominator, ASSERT_DEFAULT,
              "5QJX interpolation ratio must be less than 1");
    if (denominator == 0)
        return c0 | 0xFF;
    uint32_t result = 0xFF;
    for (int shift = 8; shift <= 24; shift += 8)
    {
        const uint32_t x =
            (Channel(c0, shift) * (denominator - numerator) + Channel(c1, shift) * numerator) / denominator;
        result |= (x & 0xFF) << shift;
    }
    return result;
}

// Keeps the top 5, 6 and 5 bits and drops alpha: 0xFF8040FF gives 31, 32 and 8, packed as 0xFC08.
uint16_t MSRGBA_To_RGB565(uint32_t rgba)
{
    const uint32_t r = Channel(rgba, 24) >> 3;
    const uint32_t g = Channel(rgba, 16) >> 2;
    const uint32_t b = Channel(rgba, 8) >> 3;
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

// Tries the pairs of opaque texels and keeps the one furthest apart, the first found winning a
// tie. One texel that is not opaque is enough to switch the whole block to the mode with a
// transparent index.
void ChooseReferenceColours(const uint32_t* source, uint32_t& c0, uint32_t& c1)
{
    uint32_t bestI = 0;
    uint32_t bestJ = 1;
    uint32_t bestDistance = 0;
    bool transparent = false;
    for (uint32_t i = 0; i < 16; ++i)
    {
        if (!IsOpaque(source[i]))
        {
            transparent = true;
            continue;
        }
        for (uint32_t j = i; j < 16; ++j)
        {
            if (!IsOpaque(source[j]))
            {
                transparent = true;
                continue;
            }
            const uint32_t distance = GetColourMagnitudeSquared(source[i], source[j]);
            if (distance > bestDistance)
            {
                bestDistance = distance;
                bestI = i;
                bestJ = j;
            }
        }
    }
    const uint32_t a = source[bestI] | 0xFF;
    uint32_t b = source[bestJ] | 0xFF;
    // A block of one colour still needs two different ends, as the mode is read from their order.
    // The complement always differs: 0xFF0000FF pairs with 0x00FFFF00.
    if (a == b)
        b = ~a;
    const uint32_t smaller = a < b ? a : b;
    const uint32_t larger = a < b ? b : a;
    // Larger first asks EncodeBlock for four colours, smaller first for three and a transparent
    // index.
    c0 = transparent ? smaller : larger;
    c1 = transparent ? larger : smaller;
}

// Builds the palette the two ends imply, then gives each texel the index of its nearest entry.
void EncodeBlock(const uint32_t* source, uint32_t c0, uint32_t c1, tDXT1Tile& tile)
{
    const bool fourColours = c0 > c1;
    uint32_t palette[4] = {c0, c1, 0, 0};
    if (fourColours)
    {
        // Entries 2 and 3 lie one third and two thirds of the way from c0 to c1; with three
        // colours, entry 2 is the midpoint.
        palette[2] = InterpolateColour(c0, c1, 1, 3);
        palette[3] = InterpolateColour(c0, c1, 2, 3);
    }
    else
        palette[2] = InterpolateColour(c0, c1, 1, 2);
    // With three colours, index 3 means transparent, so its palette slot is kept out of the
    // nearest-colour search.
    const uint32_t entries = fourColours ? 4 : 3;

    uint32_t indices = 0;
    for (uint32_t t = 0; t < 16; ++t)
    {
        uint32_t index = 3;
        if (fourColours || IsOpaque(source[t]))
        {
            index = 0;
            uint32_t best = GetColourMagnitudeSquared(source[t], palette[0]);
            for (uint32_t e = 1; e < entries; ++e)
            {
                const uint32_t d = GetColourMagnitudeSquared(source[t], palette[e]);
                // The strict comparison leaves a tie with the lower index.
                if (d < best)
                {
                    best = d;
                    index = e;
                }
            }
        }
        // Texel 0 takes the top two bits (shift 30) and texel 15 the lowest (shift 0).
        indices |= index << (30 - 2 * t);
    }
    PutBe16(tile.bytes, MSRGBA_To_RGB565(c0));
    PutBe16(tile.bytes + 2, MSRGBA_To_RGB565(c1));
    tile.bytes[4] = static_cast<uint8_t>(indices >> 24);
    tile.bytes[5] = static_cast<uint8_t>(indices >> 16);
    tile.bytes[6] = static_cast<uint8_t>(indices >> 8);
    tile.bytes[7] = static_cast<uint8_t>(indices);
}

// Rounds both sides up to multiples of 8 and takes half a byte a texel: 12 by 20 counts as 16 by
// 24, or 192 bytes. Sizes outside 1 to 0x8000 give 0; the largest gives 536870912, which still
// fits the result.
int32_t GetCompressedSizeRGB888(int32_t width, int32_t height)
{
    if (width < 1 || height < 1 || width > 0x8000 || height > 0x8000)
        return 0;
    const int64_t w = (static_cast<int64_t>(width) + 7) / 8 * 8;
    const int64_t h = (static_cast<int64_t>(height) + 7) / 8 * 8;
    return static_cast<int32_t>(w * h / 2);
}

bool CompressRGB888(void* pDest, int32_t DestSize, const void* pSource, int32_t Width, int32_t Height)
{
    const int32_t needed = GetCompressedSizeRGB888(Width, Height);
    // The size function rounds up, but compression does not pad, so sizes off the 8-texel grid are
    // refused here.
    if (needed == 0 || Width % 8 != 0 || Height % 8 != 0 || !pDest || !pSource)
    {
        ZQASSERTL(false, ASSERT_DEFAULT, "^7;Texture sizes must be positive multiples of 8 for compression!");
        return false;
    }
    if (needed > DestSize)
    {
        ZQASSERTL(false, ASSERT_DEFAULT, "^7;Supplied destination buffer is too small for compression!");
        return false;
    }
    auto* dest = static_cast<uint8_t*>(pDest);
    const auto* src = static_cast<const uint8_t*>(pSource);
    // Bytes in one row of 4 by 4 source blocks, at 64 bytes a block: a width of 16 gives 4 blocks,
    // 256 bytes.
    const size_t sourceTileRow = static_cast<size_t>(Width) / 4 * 64;
    // The tile's blocks in output order: top left, top right, bottom left, bottom right.
    const size_t blockOffsets[4] = {0, 64, sourceTileRow, sourceTileRow + 64};
    for (int32_t ty = 0; ty < Height / 8; ++ty)
    {
        for (int32_t tx = 0; tx < Width / 8; ++tx)
        {
            // A tile is two blocks wide (128 bytes) and two block rows high. At width 16, tile (1,
            // 1) starts at 512 + 128 = 640.
            const uint8_t* tileStart =
                src + static_cast<size_t>(ty) * 2 * sourceTileRow + static_cast<size_t>(tx) * 128;
            for (size_t offset : blockOffsets)
            {
                const uint8_t* block = tileStart + offset;
                uint32_t texels[16];
                for (int i = 0; i < 16; ++i)
                {
                    // A source block holds 16 alpha and red pairs in its first 32 bytes and 16
                    // green and blue pairs in the next 32.
                    const uint32_t a = block[2 * i];
                    const uint32_t r = block[2 * i + 1];
                    const uint32_t g = block[32 + 2 * i];
                    const uint32_t b = block[32 + 2 * i + 1];
                    texels[i] = (r << 24) | (g << 16) | (b << 8) | a;
                }
                uint32_t c0;
                uint32_t c1;
                ChooseReferenceColours(texels, c0, c1);
                tDXT1Tile tile;
                EncodeBlock(texels, c0, c1, tile);
                for (int i = 0; i < 8; ++i)
                    dest[i] = tile.bytes[i];
                dest += 8;
            }
        }
    }
    return true;
}
