/*
 * Converts texels between the graphics processor's tiled layouts and plain row-by-row RGBA bytes
 * or depth values, in both directions. The decoders and the encoder take their tile dimensions
 * from GXHost_TileShape. Decoding checks the pointers and the data size first, then ForEachTile
 * hands each tile to a lambda, which drops the texels that fall outside the image. The decoders
 * switch on BaseFormat, since only the texel layout matters to them, while the encoder switches on
 * the format itself, because copy formats with the same layout take different channels. Nothing is
 * kept between calls, so they need no particular order.
 */
#include "Platform/GX/GXTexture.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
// Copy formats are stored as the base format of their texel size.
uint32_t BaseFormat(uint32_t format)
{
    // Folding loses which channels a copy took: a texture encoded as GX_CTF_RG8 decodes through
    // the IA8 path, with red in alpha and green in the three colour channels. It also turns
    // GX_CTF_Z4 into GX_TF_I4, so GXHost_IsDepthFormat has to be asked about the format before
    // folding, not after.
    switch (format)
    {
    case GX_CTF_R4:
    case GX_CTF_Z4:
        return GX_TF_I4;
    case GX_CTF_A8:
    case GX_CTF_R8:
    case GX_CTF_G8:
    case GX_CTF_B8:
    case GX_CTF_Z8M:
    case GX_CTF_Z8L:
        return GX_TF_I8;
    case GX_CTF_RA4:
        return GX_TF_IA4;
    case GX_CTF_RA8:
    case GX_CTF_RG8:
    case GX_CTF_GB8:
        return GX_TF_IA8;
    case GX_CTF_Z16L:
        return GX_TF_Z16;
    case GX_CTF_YUVA8:
        return GX_TF_RGBA8;
    default:
        return format;
    }
}

// The Expand functions widen a value to 8 bits by repeating its own bits in the low places, so 0
// stays 0 and the largest value becomes 255. Here 5 (binary 101) gives 160 | 20 | 2 = 182. The
// argument must already fit its 3, 4, 5 or 6 bits; the callers mask or shift it down first.
inline uint8_t Expand3(uint32_t v)
{
    return static_cast<uint8_t>((v << 5) | (v << 2) | (v >> 1));
}
inline uint8_t Expand4(uint32_t v)
{
    return static_cast<uint8_t>((v << 4) | v);
}
inline uint8_t Expand5(uint32_t v)
{
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}
inline uint8_t Expand6(uint32_t v)
{
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}
// Built from single bytes, so the result does not depend on the host's byte order and p needs no
// alignment.
inline uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
inline void Put(uint8_t* px, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    px[0] = r;
    px[1] = g;
    px[2] = b;
    px[3] = a;
}

// 0xFC08 splits into red 31, green 32 and blue 8, which widen to 255, 130 and 66.
void Decode565(uint16_t v, uint8_t* px)
{
    Put(px, Expand5(v >> 11), Expand6((v >> 5) & 0x3F), Expand5(v & 0x1F), 255);
}

// The top bit chooses the layout of the other 15. Set, they are three 5-bit colours and the texel
// is opaque; clear, they are 3 bits of alpha and three 4-bit colours. 0x3F00 has alpha 3 and red
// 15, so it becomes red 255, green 0, blue 0, alpha 109.
void Decode5A3(uint16_t v, uint8_t* px)
{
    if (v & 0x8000)
        Put(px, Expand5((v >> 10) & 0x1F), Expand5((v >> 5) & 0x1F), Expand5(v & 0x1F), 255);
    else
        Put(px, Expand4((v >> 8) & 0xF), Expand4((v >> 4) & 0xF), Expand4(v & 0xF), Expand3((v >> 12) & 0x7));
}

// Walks the tiles of a level: fn(tileData, x0, y0) for each tile, in storage order.
template <typename Fn>
void ForEachTile(const uint8_t* data, uint32_t width, uint32_t height, const GXHostTileShape& s, Fn fn)
{
    // Rounded up, so a partly covered tile at the right or bottom edge is visited too. An image 10
    // texels wide in tiles of 8 has two per row, and the second starts at x0 = 8 with only its
    // first two columns inside the image.
    const uint32_t tilesX = (width + s.width - 1) / s.width;
    const uint32_t tilesY = (height + s.height - 1) / s.height;
    for (uint32_t ty = 0; ty < tilesY; ++ty)
        for (uint32_t tx = 0; tx < tilesX; ++tx)
        {
            // data moves on by whole tiles with no end check of its own; the callers compare the
            // buffer size with GXHost_TexLevelSize before they start the walk.
            fn(data, tx * s.width, ty * s.height);
            data += s.bytes;
        }
}

// The output image of a decode. It does not own rgba, which must hold width x height x 4 bytes.
struct Writer
{
    uint8_t* rgba;
    uint32_t width;
    uint32_t height;
    // Null for a texel of tile padding. The decode loops rely on this to skip such texels, which
    // would otherwise land in the next row or past the end of the buffer.
    inline uint8_t* At(uint32_t x, uint32_t y) const
    {
        return (x < width && y < height) ? rgba + (static_cast<size_t>(y) * width + x) * 4 : nullptr;
    }
};

// Decodes 8 bytes: two 565 colours, then one byte of 2-bit palette indices for each row. x0 and y0
// are the block's place in the image, and parts outside it are dropped by Writer::At.
void DecodeDXT1Block(const uint8_t* block, const Writer& w, uint32_t x0, uint32_t y0)
{
    const uint16_t c0 = Be16(block);
    const uint16_t c1 = Be16(block + 2);
    uint8_t pal[4][4];
    Decode565(c0, pal[0]);
    Decode565(c1, pal[1]);
    // The order of the two raw colour values selects the mode: first greater means four opaque
    // colours, otherwise (equal included) three colours and a transparent one. The comparison has
    // to use the 16-bit values, not the widened colours.
    if (c0 > c1)
    {
        // Two mixes at one third and two thirds, rounded down: channel values 255 and 0 give 170
        // and 85.
        for (int c = 0; c < 3; ++c)
        {
            pal[2][c] = static_cast<uint8_t>((2 * pal[0][c] + pal[1][c]) / 3);
            pal[3][c] = static_cast<uint8_t>((pal[0][c] + 2 * pal[1][c]) / 3);
        }
        pal[2][3] = pal[3][3] = 255;
    }
    else
    {
        for (int c = 0; c < 3; ++c)
            pal[2][c] = static_cast<uint8_t>((pal[0][c] + pal[1][c]) / 2);
        pal[2][3] = 255;
        // The transparent entry keeps the middle colour, so filtering at its edges does not darken.
        std::memcpy(pal[3], pal[2], 3);
        pal[3][3] = 0;
    }
    for (uint32_t y = 0; y < 4; ++y)
    {
        // The leftmost texel is in the top two bits: 0x1B (00 01 10 11) picks palette entries 0,
        // 1, 2, 3 from left to right.
        const uint8_t bits = block[4 + y];
        for (uint32_t x = 0; x < 4; ++x)
            if (uint8_t* px = w.At(x0 + x, y0 + y))
                std::memcpy(px, pal[(bits >> (6 - 2 * x)) & 3], 4);
    }
}
} // namespace

bool GXHost_TileShape(uint32_t format, GXHostTileShape* shape)
{
    // Switching on the base format covers the copy formats without listing them here. When the
    // result is false, *shape is left unset, so callers must not read it.
    switch (BaseFormat(format))
    {
    case GX_TF_I4:
    case GX_TF_C4:
    case GX_TF_CMPR:
        *shape = {8, 8, 32};
        return true;
    case GX_TF_I8:
    case GX_TF_IA4:
    case GX_TF_C8:
    case GX_TF_Z8:
        *shape = {8, 4, 32};
        return true;
    case GX_TF_IA8:
    case GX_TF_RGB565:
    case GX_TF_RGB5A3:
    case GX_TF_C14X2:
    case GX_TF_Z16:
        *shape = {4, 4, 32};
        return true;
    case GX_TF_RGBA8:
    case GX_TF_Z24X8:
        *shape = {4, 4, 64};
        return true;
    default:
        return false;
    }
}

uint32_t GXHost_TexLevelSize(uint32_t width, uint32_t height, uint32_t format)
{
    GXHostTileShape s;
    if (!GXHost_TileShape(format, &s))
        return 0;
    // Both divisions round up to whole tiles: 10 x 10 texels in RGB565 take 3 x 3 tiles of 32
    // bytes, 288 in all.
    return ((width + s.width - 1) / s.width) * ((height + s.height - 1) / s.height) * s.bytes;
}

uint32_t GXGetTexBufferSize(uint16_t width, uint16_t height, uint32_t format, GXBool mipmap, uint8_t maxLod)
{
    uint32_t w = width;
    uint32_t h = height;
    // maxLod is a number of levels here, not the index of the last one.
    const uint32_t levels = (mipmap && maxLod > 1) ? maxLod : 1;
    uint32_t total = 0;
    for (uint32_t level = 0; level < levels; ++level)
    {
        total += GXHost_TexLevelSize(w, h, format);
        // No level follows 1 x 1, so a larger maxLod adds nothing. 8 x 8 in RGB565 takes 128 + 32
        // + 32 + 32 = 224 bytes for maxLod 4 and for maxLod 10 alike; the small levels still cost
        // a whole tile each.
        if (w == 1 && h == 1)
            break;
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return total;
}

bool GXHost_IsIndexedFormat(uint32_t format)
{
    return format == GX_TF_C4 || format == GX_TF_C8 || format == GX_TF_C14X2;
}

bool GXHost_IsDepthFormat(uint32_t format)
{
    switch (format)
    {
    case GX_TF_Z8:
    case GX_TF_Z16:
    case GX_TF_Z24X8:
    case GX_CTF_Z4:
    case GX_CTF_Z8M:
    case GX_CTF_Z8L:
    case GX_CTF_Z16L:
        return true;
    default:
        return false;
    }
}

void GXHost_DecodePaletteEntry(uint16_t v, uint32_t format, uint8_t rgba[4])
{
    // For IA8 the high byte is alpha and the low byte intensity: 0x80FF is white with alpha 128. A
    // format that is neither IA8 nor RGB565 is read as RGB5A3.
    switch (format)
    {
    case GX_TL_IA8:
        Put(rgba, v & 0xFF, v & 0xFF, v & 0xFF, v >> 8);
        break;
    case GX_TL_RGB565:
        Decode565(v, rgba);
        break;
    default:
        Decode5A3(v, rgba);
        break;
    }
}

bool GXHost_DecodeTexture(const uint8_t* data, size_t size, uint32_t width, uint32_t height, uint32_t format,
                          const GXHostPalette* palette, uint8_t* rgba)
{
    GXHostTileShape s;
    // This and the next two checks stand before the first write, which keeps the output untouched
    // on failure.
    if (!data || !rgba || !GXHost_TileShape(format, &s))
        return false;
    if (size < GXHost_TexLevelSize(width, height, format))
        return false;
    const bool indexed = GXHost_IsIndexedFormat(format);
    // A palette with no entries is accepted even when its pointer is null; then each index is past
    // the end and reads transparent black.
    if (indexed && (!palette || (!palette->entries && palette->count > 0)))
        return false;

    const Writer w{rgba, width, height};
    // The palette is converted once; an index past its end reads transparent black.
    std::vector<uint32_t> colours;
    if (indexed)
    {
        // Each entry holds its four RGBA bytes in memory order and is copied out again with
        // memcpy, so the numeric value of the uint32_t, which differs with host byte order, is
        // never used.
        colours.resize(palette->count);
        for (uint32_t i = 0; i < palette->count; ++i)
            GXHost_DecodePaletteEntry(Be16(palette->entries + 2 * i), palette->format,
                                      reinterpret_cast<uint8_t*>(&colours[i]));
    }
    auto paletteColour = [&](uint32_t index, uint8_t* px)
    {
        const uint32_t c = index < colours.size() ? colours[index] : 0u;
        std::memcpy(px, &c, 4);
    };

    switch (BaseFormat(format))
    {
    case GX_TF_I4:
    case GX_TF_C4:
        ForEachTile(data, width, height, s,
                    [&](const uint8_t* t, uint32_t x0, uint32_t y0)
                    {
                        for (uint32_t i = 0; i < 64; ++i)
                            if (uint8_t* px = w.At(x0 + i % 8, y0 + i / 8))
                            {
                                // Two texels share a byte, the left one in the high half: 0x3F
                                // gives 3, then 15. As I4 these widen to 51 and 255; as C4 they
                                // are used unwidened as palette indices.
                                const uint32_t v = (t[i / 2] >> ((i & 1) ? 0 : 4)) & 0xF;
                                if (indexed)
                                    paletteColour(v, px);
                                else
                                    Put(px, Expand4(v), Expand4(v), Expand4(v), Expand4(v));
                            }
                    });
        return true;
    case GX_TF_I8:
    case GX_TF_C8:
    case GX_TF_Z8:
        ForEachTile(data, width, height, s,
                    [&](const uint8_t* t, uint32_t x0, uint32_t y0)
                    {
                        for (uint32_t i = 0; i < 32; ++i)
                            if (uint8_t* px = w.At(x0 + i % 8, y0 + i / 8))
                            {
                                if (indexed)
                                    paletteColour(t[i], px);
                                else
                                    Put(px, t[i], t[i], t[i], t[i]);
                            }
                    });
        return true;
    case GX_TF_IA4:
        ForEachTile(data, width, height, s,
                    [&](const uint8_t* t, uint32_t x0, uint32_t y0)
                    {
                        for (uint32_t i = 0; i < 32; ++i)
                            if (uint8_t* px = w.At(x0 + i % 8, y0 + i / 8))
                            {
                                // Intensity is in the low half of the byte and alpha in the high
                                // half, matching what the encoder writes for IA4.
                                const uint8_t in = Expand4(t[i] & 0xF);
                                Put(px, in, in, in, Expand4(t[i] >> 4));
                            }
                    });
        return true;
    case GX_TF_IA8:
        ForEachTile(data, width, height, s,
                    [&](const uint8_t* t, uint32_t x0, uint32_t y0)
                    {
                        // Each texel is an alpha byte followed by an intensity byte.
                        for (uint32_t i = 0; i < 16; ++i)
                            if (uint8_t* px = w.At(x0 + i % 4, y0 + i / 4))
                                Put(px, t[2 * i + 1], t[2 * i + 1], t[2 * i + 1], t[2 * i]);
                    });
        return true;
    case GX_TF_RGB565:
    case GX_TF_RGB5A3:
    case GX_TF_C14X2:
    case GX_TF_Z16:
    {
        // These four formats share the 4 x 4 walk and the big-endian read, and differ only in how
        // the 16 bits are turned into a colour. Z16 shows just its high byte; GXHost_DecodeDepth
        // gives the full value.
        const uint32_t base = BaseFormat(format);
        ForEachTile(data, width, height, s,
                    [&](const uint8_t* t, uint32_t x0, uint32_t y0)
                    {
                        for (uint32_t i = 0; i < 16; ++i)
                            if (uint8_t* px = w.At(x0 + i % 4, y0 + i / 4))
                            {
                                const uint16_t v = Be16(t + 2 * i);
                                if (base == GX_TF_RGB565)
                                    Decode565(v, px);
                                else if (base == GX_TF_RGB5A3)
                                    Decode5A3(v, px);
                                else if (base == GX_TF_C14X2)
                                    paletteColour(v & 0x3FFF, px);
                                else
                                    Put(px, v >> 8, v >> 8, v >> 8, v >> 8);
                            }
                    });
        return true;
    }
    case GX_TF_RGBA8:
        ForEachTile(data, width, height, s,
                    [&](const uint8_t* t, uint32_t x0, uint32_t y0)
                    {
                        // Texel i has alpha and red at 2 * i and green and blue 32 bytes further
                        // on, so both halves of the tile are read for each texel.
                        for (uint32_t i = 0; i < 16; ++i)
                            if (uint8_t* px = w.At(x0 + i % 4, y0 + i / 4))
                                Put(px, t[2 * i + 1], t[32 + 2 * i], t[32 + 2 * i + 1], t[2 * i]);
                    });
        return true;
    case GX_TF_Z24X8:
        ForEachTile(data, width, height, s,
                    [&](const uint8_t* t, uint32_t x0, uint32_t y0)
                    {
                        // Only the top 8 of the 24 depth bits are shown. The byte before them, at
                        // 2 * i, carries no depth and is skipped.
                        for (uint32_t i = 0; i < 16; ++i)
                            if (uint8_t* px = w.At(x0 + i % 4, y0 + i / 4))
                                Put(px, t[2 * i + 1], t[2 * i + 1], t[2 * i + 1], t[2 * i + 1]);
                    });
        return true;
    case GX_TF_CMPR:
        ForEachTile(data, width, height, s,
                    [&](const uint8_t* t, uint32_t x0, uint32_t y0)
                    {
                        // Each block is 8 bytes and covers one 4 x 4 quarter of the tile.
                        DecodeDXT1Block(t, w, x0, y0);
                        DecodeDXT1Block(t + 8, w, x0 + 4, y0);
                        DecodeDXT1Block(t + 16, w, x0, y0 + 4);
                        DecodeDXT1Block(t + 24, w, x0 + 4, y0 + 4);
                    });
        return true;
    default:
        return false;
    }
}

bool GXHost_DecodeDepth(const uint8_t* data, size_t size, uint32_t width, uint32_t height, uint32_t format,
                        uint32_t* depth)
{
    GXHostTileShape s;
    // The depth test sees the format as passed in, because GX_CTF_Z4 and the Z8 copy formats fold
    // to intensity formats that a test on the base would refuse.
    if (!data || !depth || !GXHost_IsDepthFormat(format) || !GXHost_TileShape(format, &s))
        return false;
    if (size < GXHost_TexLevelSize(width, height, format))
        return false;
    const uint32_t base = BaseFormat(format);
    ForEachTile(data, width, height, s,
                [&](const uint8_t* t, uint32_t x0, uint32_t y0)
                {
                    const uint32_t count = s.width * s.height;
                    for (uint32_t i = 0; i < count; ++i)
                    {
                        const uint32_t x = x0 + i % s.width;
                        const uint32_t y = y0 + i / s.width;
                        if (x >= width || y >= height)
                            continue;
                        // The stored bits are returned unscaled, so their meaning depends on the
                        // format. A depth of 0x123456 encoded and read back gives 0x1 for Z4, 0x12
                        // for Z8, 0x34 for Z8M, 0x56 for Z8L, 0x1234 for Z16, 0x3456 for Z16L and
                        // the whole value for Z24X8.
                        uint32_t v;
                        if (base == GX_TF_I4)
                            v = (t[i / 2] >> ((i & 1) ? 0 : 4)) & 0xF;
                        else if (base == GX_TF_I8 || base == GX_TF_Z8)
                            v = t[i];
                        else if (base == GX_TF_Z16)
                            v = Be16(t + 2 * i);
                        else
                            v = (static_cast<uint32_t>(t[2 * i + 1]) << 16) |
                                (static_cast<uint32_t>(t[32 + 2 * i]) << 8) | t[32 + 2 * i + 1];
                        depth[static_cast<size_t>(y) * width + x] = v;
                    }
                });
    return true;
}

namespace
{
// Luma of the processor's colour-to-intensity conversion (studio range).
inline uint8_t Luma(const uint8_t* px)
{
    // The 128 rounds the division to the nearest whole number. White gives 56228 / 256 + 16 = 235
    // and black gives 16, so an intensity copy of black is not 0: in I4 it is stored as 1.
    const uint32_t y = (66u * px[0] + 129u * px[1] + 25u * px[2] + 128u) / 256u + 16u;
    return static_cast<uint8_t>(y > 255 ? 255 : y);
}
} // namespace

bool GXHost_EncodeTexture(const uint8_t* rgba, const uint32_t* depth, uint32_t width, uint32_t height, uint32_t format,
                          uint8_t* dest)
{
    GXHostTileShape s;
    // CMPR is refused by name because it has a tile shape and would pass the last test. rgba is
    // required even for depth formats, and dest must have room for GXHost_TexLevelSize bytes,
    // which is not checked here.
    if (!rgba || !dest || GXHost_IsIndexedFormat(format) || format == GX_TF_CMPR || !GXHost_TileShape(format, &s))
        return false;
    const bool isDepth = GXHost_IsDepthFormat(format);
    if (isDepth && !depth)
        return false;
    const uint32_t tilesX = (width + s.width - 1) / s.width;
    const uint32_t tilesY = (height + s.height - 1) / s.height;
    // Whole 4 x 4 tiles of the copies a frame makes most often (a full-screen capture in RGBA8, the blur's chain of
    // halvings in RGB565), without the general texel switch.
    const auto wholeTiles = [&](uint32_t tileBytes, const auto& put)
    {
        uint8_t* tile = dest;
        for (uint32_t ty = 0; ty < tilesY; ++ty)
            for (uint32_t tx = 0; tx < tilesX; ++tx, tile += tileBytes)
                for (uint32_t row = 0; row < 4; ++row)
                {
                    const uint8_t* px = rgba + (static_cast<size_t>(ty * 4 + row) * width + tx * 4) * 4;
                    for (uint32_t column = 0; column < 4; ++column, px += 4)
                        put(tile, row * 4 + column, px);
                }
        return true;
    };
    if (width % 4 == 0 && height % 4 == 0 && (format == GX_TF_RGBA8 || format == GX_CTF_YUVA8))
    {
#if defined(__SSE2__)
        // The full-screen capture is re-encoded every frame that changes: two rows of a tile at a time, each texel
        // turned into its alpha-red and green-blue pairs in 32-bit lanes, sign-extended so that the signed
        // narrowing to 16 bits leaves them as they are.
        const __m128i redUp = _mm_set1_epi32(0xFF00);
        const auto alphaRed = [&](__m128i p)
        {
            // Gives alpha in the low byte and red above it, which is stored as alpha, then red.
            // Without the sign extension below, a pair of 255s would be 65535 and the narrowing
            // would clamp it to 0x7FFF; as -1 it comes out as 0xFFFF.
            const __m128i v = _mm_or_si128(_mm_srli_epi32(p, 24), _mm_and_si128(_mm_slli_epi32(p, 8), redUp));
            return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
        };
        // The left shift pushes alpha out, and the arithmetic right shift leaves green in the low
        // byte and blue above it, already sign-extended.
        const auto greenBlue = [](__m128i p) { return _mm_srai_epi32(_mm_slli_epi32(p, 8), 16); };
        uint8_t* tile = dest;
        for (uint32_t ty = 0; ty < tilesY; ++ty)
            for (uint32_t tx = 0; tx < tilesX; ++tx, tile += 64)
                for (uint32_t row = 0; row < 4; row += 2)
                {
                    const uint8_t* px = rgba + (static_cast<size_t>(ty * 4 + row) * width + tx * 4) * 4;
                    const __m128i upper = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
                    // The same four columns one image row further down.
                    const __m128i lower = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + 4 * width));
                    // A row of four texels takes 8 bytes in each half of the tile, so two rows
                    // fill one 16-byte store: rows 0 and 1 at offset 0, rows 2 and 3 at offset 16.
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(tile + 8 * row),
                                     _mm_packs_epi32(alphaRed(upper), alphaRed(lower)));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(tile + 32 + 8 * row),
                                     _mm_packs_epi32(greenBlue(upper), greenBlue(lower)));
                }
        return true;
#else
        // Each tile holds its 16 texels' alpha and red, then their green and blue.
        return wholeTiles(64,
                          [](uint8_t* tile, uint32_t i, const uint8_t* px)
                          {
                              tile[2 * i] = px[3];
                              tile[2 * i + 1] = px[0];
                              tile[32 + 2 * i] = px[1];
                              tile[32 + 2 * i + 1] = px[2];
                          });
#endif
    }
    if (width % 4 == 0 && height % 4 == 0 && format == GX_TF_RGB565)
        // 16 big-endian texels a tile.
        return wholeTiles(32,
                          [](uint8_t* tile, uint32_t i, const uint8_t* px)
                          {
                              // Gives the same bits as the RGB565 case of the general switch. Red
                              // 255, green 128, blue 64 become 0xFC and 0x08.
                              tile[2 * i] = static_cast<uint8_t>((px[0] & 0xF8) | px[1] >> 5);
                              tile[2 * i + 1] = static_cast<uint8_t>((px[1] & 0x1C) << 3 | px[2] >> 3);
                          });
    // Needed for two reasons: put4 only ORs its half into a byte, and texels of padding are
    // skipped below and must read as 0.
    std::memset(dest, 0, static_cast<size_t>(tilesX) * tilesY * s.bytes);
    uint8_t* tile = dest;
    for (uint32_t ty = 0; ty < tilesY; ++ty)
        for (uint32_t tx = 0; tx < tilesX; ++tx, tile += s.bytes)
            for (uint32_t i = 0; i < s.width * s.height; ++i)
            {
                const uint32_t x = tx * s.width + i % s.width;
                const uint32_t y = ty * s.height + i / s.width;
                if (x >= width || y >= height)
                    continue;
                const size_t p = static_cast<size_t>(y) * width + x;
                const uint8_t* px = rgba + p * 4;
                // Anything above the 24 depth bits is dropped, so z >> 20 fits 4 bits and z >> 16
                // fits 8.
                const uint32_t z = isDepth ? depth[p] & 0xFFFFFF : 0;
                // Even texels go in the high half of the byte, the order in which the decoders
                // read them.
                auto put4 = [&](uint32_t v)
                { tile[i / 2] |= static_cast<uint8_t>((i & 1) ? (v & 0xF) : (v & 0xF) << 4); };
                auto put16 = [&](uint32_t v)
                {
                    tile[2 * i] = static_cast<uint8_t>(v >> 8);
                    tile[2 * i + 1] = static_cast<uint8_t>(v);
                };
                switch (format)
                {
                case GX_TF_I4:
                    put4(Luma(px) >> 4);
                    break;
                case GX_CTF_R4:
                    put4(px[0] >> 4);
                    break;
                case GX_CTF_Z4:
                    put4(z >> 20);
                    break;
                case GX_TF_I8:
                    tile[i] = Luma(px);
                    break;
                case GX_CTF_A8:
                    tile[i] = px[3];
                    break;
                case GX_CTF_R8:
                    tile[i] = px[0];
                    break;
                case GX_CTF_G8:
                    tile[i] = px[1];
                    break;
                case GX_CTF_B8:
                    tile[i] = px[2];
                    break;
                case GX_TF_Z8:
                    tile[i] = static_cast<uint8_t>(z >> 16);
                    break;
                case GX_CTF_Z8M:
                    tile[i] = static_cast<uint8_t>(z >> 8);
                    break;
                case GX_CTF_Z8L:
                    tile[i] = static_cast<uint8_t>(z);
                    break;
                case GX_TF_IA4:
                    tile[i] = static_cast<uint8_t>((px[3] & 0xF0) | (Luma(px) >> 4));
                    break;
                case GX_CTF_RA4:
                    tile[i] = static_cast<uint8_t>((px[3] & 0xF0) | (px[0] >> 4));
                    break;
                case GX_TF_IA8:
                    put16(static_cast<uint32_t>(px[3]) << 8 | Luma(px));
                    break;
                case GX_CTF_RA8:
                    put16(static_cast<uint32_t>(px[3]) << 8 | px[0]);
                    break;
                case GX_CTF_RG8:
                    put16(static_cast<uint32_t>(px[0]) << 8 | px[1]);
                    break;
                case GX_CTF_GB8:
                    put16(static_cast<uint32_t>(px[1]) << 8 | px[2]);
                    break;
                case GX_TF_RGB565:
                    put16((px[0] >> 3) << 11 | (px[1] >> 2) << 5 | (px[2] >> 3));
                    break;
                case GX_TF_RGB5A3:
                    // From 0xE0 up, alpha would be 7 in 3 bits, which decodes to 255 anyway, so
                    // the opaque layout loses nothing there and keeps 5 bits per colour. Below
                    // that, alpha 0x80 is stored as 4 and decodes to 146.
                    if (px[3] >= 0xE0)
                        put16(0x8000 | (px[0] >> 3) << 10 | (px[1] >> 3) << 5 | (px[2] >> 3));
                    else
                        put16((px[3] >> 5) << 12 | (px[0] >> 4) << 8 | (px[1] >> 4) << 4 | (px[2] >> 4));
                    break;
                case GX_TF_Z16:
                    put16(z >> 8);
                    break;
                case GX_CTF_Z16L:
                    put16(z & 0xFFFF);
                    break;
                case GX_TF_RGBA8:
                case GX_CTF_YUVA8:
                    tile[2 * i] = px[3];
                    tile[2 * i + 1] = px[0];
                    tile[32 + 2 * i] = px[1];
                    tile[32 + 2 * i + 1] = px[2];
                    break;
                case GX_TF_Z24X8:
                    // Filler in the place where RGBA8 keeps alpha; neither decoder reads it.
                    tile[2 * i] = 0xFF;
                    tile[2 * i + 1] = static_cast<uint8_t>(z >> 16);
                    tile[32 + 2 * i] = static_cast<uint8_t>(z >> 8);
                    tile[32 + 2 * i + 1] = static_cast<uint8_t>(z);
                    break;
                default:
                    return false;
                }
            }
    return true;
}
