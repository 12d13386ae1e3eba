// Texture decoding against textures tiled in the test from the layout rules (tests/support/GXTestTiler.h); mip
// levels follow each other, each padded to whole tiles.
#include "Platform/GX/GXTexture.h"

#include "tests/support/GXTestTiler.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace
{
using Rgba = std::array<uint8_t, 4>;

// One texel value paired with its expected colour. The test tiles raw into a texture, decodes it,
// and compares the result with rgba channel by channel in the order red, green, blue, alpha.
struct Golden
{
    // The width in use depends on the format: four bits for I4, up to all 32 for RGBA8, where
    // alpha sits in the top byte, so 0xFF112233 means red 0x11, green 0x22, blue 0x33, alpha 0xFF.
    uint32_t raw; // the texel's bits as the format stores them
    Rgba rgba;    // what it must decode to
};

using gxtest::Tile;

struct FormatCase
{
    const char* name;
    uint32_t format;
    std::vector<Golden> golden;
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter, so it
// has to stay in the namespace of FormatCase. Without it a failing case would be shown as a dump
// of the object's bytes.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.name;
}

// Palette of the indexed cases: RGB5A3 entries, big-endian.
const std::vector<uint16_t> kPalette = {0x8000, 0xFC00, 0x83E0, 0x801F, 0x7FFF, 0x3A5F, 0x0000, 0xFFFF, 0x4123};
std::vector<uint8_t> PaletteBytes()
{
    // The high byte goes first whatever the host's byte order is: entry 0xFC00 becomes the bytes
    // FC 00. Copying the vector's memory would give the wrong order on a little-endian host.
    std::vector<uint8_t> bytes;
    for (uint16_t e : kPalette)
    {
        bytes.push_back(static_cast<uint8_t>(e >> 8));
        bytes.push_back(static_cast<uint8_t>(e));
    }
    return bytes;
}
// Here raw is an index into kPalette and the colour is that entry decoded as RGB5A3. Index 5
// selects 0x3A5F: the top bit is clear, so the next three bits are alpha (3, widened to 0x6D) and
// the nibbles A, 5, F become 0xAA, 0x55, 0xFF. The palette has nine entries, so index 11 is out of
// range and must give transparent black.
const std::vector<Golden> kIndexedGolden = {
    {0, {0, 0, 0, 255}},   {1, {255, 0, 0, 255}},     {2, {0, 255, 0, 255}},
    {3, {0, 0, 255, 255}}, {4, {255, 255, 255, 255}}, {5, {0xAA, 0x55, 0xFF, 0x6D}},
    {6, {0, 0, 0, 0}},     {7, {255, 255, 255, 255}}, {8, {0x11, 0x22, 0x33, 0x92}},
    {11, {0, 0, 0, 0}}, // past the palette's end
};

// Narrow channels widen by repeating their top bits: RGB565 0x8410 has red 16, giving 16 * 8 + 16
// / 4 = 0x84, and green 32, giving 32 * 4 + 32 / 16 = 0x82. The depth formats show their most
// significant depth byte in all four channels, and Z24X8 ignores the top byte of the word. C14X2
// ignores the top two bits, so 0xC002 is index 2. The C4 row copies kIndexedGolden, which
// therefore has to be defined before this table.
const std::vector<FormatCase> kCases = {
    {"I4",
     GX_TF_I4,
     {{0x0, {0, 0, 0, 0}},
      {0x7, {0x77, 0x77, 0x77, 0x77}},
      {0xA, {0xAA, 0xAA, 0xAA, 0xAA}},
      {0xF, {0xFF, 0xFF, 0xFF, 0xFF}},
      {0x1, {0x11, 0x11, 0x11, 0x11}}}},
    {"I8",
     GX_TF_I8,
     {{0x00, {0, 0, 0, 0}},
      {0x5A, {0x5A, 0x5A, 0x5A, 0x5A}},
      {0xFF, {255, 255, 255, 255}},
      {0x81, {0x81, 0x81, 0x81, 0x81}}}},
    {"A8", GX_TF_A8, {{0x00, {0, 0, 0, 0}}, {0x3C, {0x3C, 0x3C, 0x3C, 0x3C}}, {0xFE, {0xFE, 0xFE, 0xFE, 0xFE}}}},
    {"IA4",
     GX_TF_IA4,
     {{0xF3, {0x33, 0x33, 0x33, 0xFF}},
      {0x0C, {0xCC, 0xCC, 0xCC, 0x00}},
      {0x81, {0x11, 0x11, 0x11, 0x88}},
      {0x00, {0, 0, 0, 0}}}},
    {"IA8",
     GX_TF_IA8,
     {{0x8040, {0x40, 0x40, 0x40, 0x80}},
      {0xFF00, {0, 0, 0, 0xFF}},
      {0x00FF, {0xFF, 0xFF, 0xFF, 0x00}},
      {0x1234, {0x34, 0x34, 0x34, 0x12}}}},
    {"RGB565",
     GX_TF_RGB565,
     {{0xF800, {255, 0, 0, 255}},
      {0x07E0, {0, 255, 0, 255}},
      {0x001F, {0, 0, 255, 255}},
      {0x8410, {0x84, 0x82, 0x84, 255}},
      {0x0000, {0, 0, 0, 255}},
      {0x0821, {0x08, 0x04, 0x08, 255}}}},
    {"RGB5A3",
     GX_TF_RGB5A3,
     {{0xFFFF, {255, 255, 255, 255}},
      {0x8000, {0, 0, 0, 255}},
      {0xFC00, {255, 0, 0, 255}},
      {0x7FFF, {255, 255, 255, 255}},
      {0x3A5F, {0xAA, 0x55, 0xFF, 0x6D}},
      {0x0000, {0, 0, 0, 0}},
      {0x1F00, {0xFF, 0x00, 0x00, 0x24}},
      {0x8421, {0x08, 0x08, 0x08, 255}}}},
    {"RGBA8",
     GX_TF_RGBA8,
     {{0xFF112233, {0x11, 0x22, 0x33, 0xFF}},
      {0x00FFFFFF, {255, 255, 255, 0}},
      {0x80402010, {0x40, 0x20, 0x10, 0x80}},
      {0x7F000000, {0, 0, 0, 0x7F}}}},
    {"Z8", GX_TF_Z8, {{0x00, {0, 0, 0, 0}}, {0x9C, {0x9C, 0x9C, 0x9C, 0x9C}}}},
    {"Z16", GX_TF_Z16, {{0xABCD, {0xAB, 0xAB, 0xAB, 0xAB}}, {0x00FF, {0, 0, 0, 0}}}},
    {"Z24X8", GX_TF_Z24X8, {{0x00ABCDEF, {0xAB, 0xAB, 0xAB, 0xAB}}, {0xFF123456, {0x12, 0x12, 0x12, 0x12}}}},
    {"C4", GX_TF_C4, kIndexedGolden},
    {"C8",
     GX_TF_C8,
     {{0, {0, 0, 0, 255}},
      {3, {0, 0, 255, 255}},
      {5, {0xAA, 0x55, 0xFF, 0x6D}},
      {8, {0x11, 0x22, 0x33, 0x92}},
      {200, {0, 0, 0, 0}}}},
    {"C14X2",
     GX_TF_C14X2,
     {{1, {255, 0, 0, 255}},
      {0xC002, {0, 255, 0, 255}},
      {8, {0x11, 0x22, 0x33, 0x92}},
      {0x3FFF, {0, 0, 0, 0}},
      {0x4005, {0xAA, 0x55, 0xFF, 0x6D}}}},
};

// Which golden entry sits at (x, y) of a level: a pattern that differs per level and per neighbour.
size_t EntryAt(uint32_t x, uint32_t y, uint32_t level, size_t count)
{
    // The modulo keeps the result a valid index, so count must not be zero. With eight entries,
    // texel (2, 1) of level 1 gives 14 + 3 + 5 = 22, which is entry 6. Tiling and checking both
    // call this function, so a change to the pattern reaches both sides at once.
    return (x * 7 + y * 3 + level * 5) % count;
}

// Empty on purpose: it exists to give TEST_P its parameter type, and the test keeps its whole
// state in local variables.
class GXTextureFormat : public ::testing::TestWithParam<FormatCase>
{
};

// Works in two passes over the same chain of sizes. The first tiles four levels into one buffer
// and notes where each starts; the second decodes each level from its offset and compares it with
// the golden colours. The size function is checked between the two against the bytes the tiler
// produced.
TEST_P(GXTextureFormat, EveryLevelDecodesToTheGoldenColours)
{
    const FormatCase& c = GetParam();
    const std::vector<uint8_t> palette = PaletteBytes();
    // The palette size is given in entries, not bytes: 9 here for 18 bytes. The structure points
    // into the local vector, which must outlive the decodes below. Direct colour formats receive
    // the same palette although their texels hold no index.
    const GXHostPalette pal{palette.data(), static_cast<uint32_t>(kPalette.size()), GX_TL_RGB5A3};

    // Sizes chosen to need padding in some formats: 12 x 10, then 6 x 5, 3 x 2 and 1 x 1.
    const uint32_t levels = 4;
    std::vector<uint8_t> all;
    std::vector<size_t> offsets;
    uint32_t w = 12, h = 10;
    for (uint32_t level = 0; level < levels; ++level)
    {
        // Taken before the level is appended, so offsets[1] is also the size of level 0, which the
        // check without mips relies on.
        offsets.push_back(all.size());
        const std::vector<uint8_t> tiled =
            Tile(c.format, w, h,
                 [&](uint32_t x, uint32_t y) { return c.golden[EntryAt(x, y, level, c.golden.size())].raw; });
        all.insert(all.end(), tiled.begin(), tiled.end());
        // Integer halving gives 12, 6, 3, 1 across and 10, 5, 2, 1 down. The lower bound of 1
        // stops a longer chain from reaching a size of zero.
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    // For I4, with 32-byte tiles of 8 x 8, the levels take 128, 32, 32 and 32 bytes, 224 in total.
    EXPECT_EQ(GXGetTexBufferSize(12, 10, c.format, GX_TRUE, levels), all.size());
    // Without mips the level count must be ignored, so the answer is level 0 alone although four
    // levels are passed.
    EXPECT_EQ(GXGetTexBufferSize(12, 10, c.format, GX_FALSE, levels), offsets[1]);

    // Back to the top size, so that the second pass meets the same sizes in the same order as the
    // offsets were recorded.
    w = 12;
    h = 10;
    for (uint32_t level = 0; level < levels; ++level)
    {
        // No golden colour has a channel of 0xEE, so a texel the decoder fails to write cannot
        // pass by chance.
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0xEE);
        // The size passed is all that remains of the buffer, more than the level needs except at
        // the last one, so the decoder has to accept surplus data. At the last level the size fits
        // exactly.
        ASSERT_TRUE(GXHost_DecodeTexture(all.data() + offsets[level], all.size() - offsets[level], w, h, c.format, &pal,
                                         rgba.data()))
            << c.name << " level " << level;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
            {
                const Rgba& want = c.golden[EntryAt(x, y, level, c.golden.size())].rgba;
                // The decoded image is row by row with no tile padding: a row is w texels of four
                // bytes, even where the tiled level was padded.
                const uint8_t* got = &rgba[(static_cast<size_t>(y) * w + x) * 4];
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_EQ(got[ch], want[ch])
                        << c.name << " level " << level << " at " << x << "," << y << " channel " << ch;
            }
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
}

// The format name becomes the test's suffix, so names in kCases must be unique and made of letters
// and digits, as GoogleTest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(AllFormats, GXTextureFormat, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// A CMPR tile holds four DXT1 blocks: top-left, top-right, bottom-left, bottom-right, each with big-endian
// colours and two index bits per texel, the first texel in the top bits of each row's byte.
TEST(GXTextureCMPR, BlocksDecodeInBothModesAndTileOrder)
{
    struct Block
    {
        uint16_t c0, c1;
        // One byte per row of four texels. 0x1B is 00 01 10 11 in binary, so it selects indices 0,
        // 1, 2, 3 from left to right.
        uint8_t rows[4];
    };
    // Four-colour mode: red over blue; three-colour mode: blue under red, index 3 transparent.
    const Block blocks[4] = {
        {0xF800, 0x001F, {0x1B, 0xE4, 0x00, 0xFF}}, // indices 0 1 2 3 / 3 2 1 0 / 0 0 0 0 / 3 3 3 3
        {0x001F, 0xF800, {0x1B, 0xE4, 0x55, 0xAA}},
        {0x07E0, 0x07E0, {0x1B, 0x1B, 0x1B, 0x1B}}, // equal colours: three-colour mode
        {0xFFFF, 0x0000, {0x27, 0x27, 0x27, 0x27}}, // 0 2 1 3
    };
    std::vector<uint8_t> tile;
    for (const Block& b : blocks)
    {
        // The colours are held as host integers and written high byte first; four blocks of eight
        // bytes make the 32-byte tile.
        tile.push_back(b.c0 >> 8);
        tile.push_back(b.c0 & 0xFF);
        tile.push_back(b.c1 >> 8);
        tile.push_back(b.c1 & 0xFF);
        tile.insert(tile.end(), b.rows, b.rows + 4);
    }
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    // A first colour greater than the second selects four-colour mode. Index 2 is then two thirds
    // of the first and one third of the second: red 255 * 2 / 3 = 170, blue 255 / 3 = 85. Index 3
    // swaps the weights.
    const Rgba pal4[4] = {red, blue, {170, 0, 85, 255}, {85, 0, 170, 255}};
    // With the first colour not greater than the second, index 2 is the average, 255 / 2 rounded
    // down to 127, and index 3 keeps that colour with alpha 0.
    const Rgba pal3[4] = {blue, red, {127, 0, 127, 255}, {127, 0, 127, 0}};
    const Rgba green{0, 255, 0, 255};
    const Rgba palGreen[4] = {green, green, green, {0, 255, 0, 0}};
    const Rgba palBw[4] = {{255, 255, 255, 255}, {0, 0, 0, 255}, {170, 170, 170, 255}, {85, 85, 85, 255}};
    const Rgba* palettes[4] = {pal4, pal3, palGreen, palBw};

    std::vector<uint8_t> rgba(8 * 8 * 4);
    ASSERT_TRUE(GXHost_DecodeTexture(tile.data(), tile.size(), 8, 8, GX_TF_CMPR, nullptr, rgba.data()));
    for (int b = 0; b < 4; ++b)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
            {
                // The first texel is in the top two bits, so the shift runs 6, 4, 2, 0. For 0x27
                // and x = 1, the shift by 4 leaves 2.
                const int index = (blocks[b].rows[y] >> (6 - 2 * x)) & 3;
                // Blocks run left to right, then down: block 2 starts at texel (0, 4) and block 3
                // at (4, 4).
                const int px = (b % 2) * 4 + x;
                const int py = (b / 2) * 4 + y;
                const uint8_t* got = &rgba[(py * 8 + px) * 4];
                for (int ch = 0; ch < 4; ++ch)
                    EXPECT_EQ(got[ch], palettes[b][index][ch]) << "block " << b << " texel " << x << "," << y;
            }
}

TEST(GXTextureCMPR, MipLevelsPadToWholeTiles)
{
    // 16 x 16 with 3 levels: 4 tiles, then 1 tile (8 x 8), then 1 tile padded (4 x 4).
    EXPECT_EQ(GXGetTexBufferSize(16, 16, GX_TF_CMPR, GX_TRUE, 3), 4 * 32u + 32 + 32);
    EXPECT_EQ(GXGetTexBufferSize(16, 16, GX_TF_CMPR, GX_FALSE, 3), 128u);
}

// The byte counts are written out by hand, independent of the tiler. In the RGB565 row the levels
// from 64 x 64 to 4 x 4 fill whole tiles at two bytes a texel, while 2 x 2 and 1 x 1 are each
// padded to 32 bytes.
TEST(GXTextureSize, TableOfBufferSizes)
{
    struct Case
    {
        uint16_t w, h;
        uint32_t format;
        GXBool mip;
        uint8_t levels;
        uint32_t bytes;
    } cases[] = {
        {8, 8, GX_TF_I4, GX_FALSE, 0, 32},
        {640, 480, GX_TF_RGBA8, GX_FALSE, 0, 640 * 480 * 4},
        {320, 240, GX_TF_I8, GX_FALSE, 0, 320 * 240},
        {64, 64, GX_TF_RGB565, GX_TRUE, 7, (4096 + 1024 + 256 + 64 + 16) * 2 + 32 + 32},
        {1024, 1024, GX_TF_CMPR, GX_FALSE, 0, 1024 * 1024 / 2},
        {1, 1, GX_TF_RGBA8, GX_TRUE, 4, 64}, // no level below 1 x 1
        {3, 3, GX_TF_C8, GX_FALSE, 0, 32},   // padded to one tile
        {16, 4, GX_TF_C14X2, GX_TRUE, 2, 128 + 64},
        {4, 4, GX_CTF_R8, GX_FALSE, 0, 32}, // copy formats take their texel size
        {4, 4, GX_CTF_RA8, GX_FALSE, 0, 32},
        {4, 4, 0x3F, GX_FALSE, 0, 0}, // no such format
    };
    for (const Case& c : cases)
        EXPECT_EQ(GXGetTexBufferSize(c.w, c.h, c.format, c.mip, c.levels), c.bytes)
            << c.w << "x" << c.h << " format " << c.format;
}

TEST(GXTextureDecode, RefusesShortDataUnknownFormatsAndMissingPalettes)
{
    // An 8 x 8 I4 texture needs 32 bytes, so this is one byte short.
    std::vector<uint8_t> data(31, 0);
    std::vector<uint8_t> rgba(8 * 8 * 4, 0x5A);
    EXPECT_FALSE(GXHost_DecodeTexture(data.data(), data.size(), 8, 8, GX_TF_I4, nullptr, rgba.data()));
    // Now the size is enough for I4 and C4 alike, which leaves the unknown format and the missing
    // palette as the reasons for the next two refusals.
    data.resize(32);
    EXPECT_FALSE(GXHost_DecodeTexture(data.data(), data.size(), 8, 8, 0x3F, nullptr, rgba.data()));
    EXPECT_FALSE(GXHost_DecodeTexture(data.data(), data.size(), 8, 8, GX_TF_C4, nullptr, rgba.data()));
    for (uint8_t b : rgba)
        ASSERT_EQ(b, 0x5A) << "a refused decode must leave the output untouched";
    // The same call as the first, with the one missing byte added, must succeed.
    EXPECT_TRUE(GXHost_DecodeTexture(data.data(), data.size(), 8, 8, GX_TF_I4, nullptr, rgba.data()));
}

TEST(GXTextureDecode, DepthFormatsGiveTheirFullValues)
{
    // The unused top byte is set to 0xFF to show that it is dropped. The largest depth, at (3, 3),
    // is 0x330609, so the sums stay within 24 bits.
    const std::vector<uint8_t> z24 =
        Tile(GX_TF_Z24X8, 4, 4, [](uint32_t x, uint32_t y) { return 0xFF000000u | (x * 0x010203u + y * 0x100000u); });
    std::vector<uint32_t> depth(16);
    ASSERT_TRUE(GXHost_DecodeDepth(z24.data(), z24.size(), 4, 4, GX_TF_Z24X8, depth.data()));
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            EXPECT_EQ(depth[y * 4 + x], (x * 0x010203u + y * 0x100000u) & 0xFFFFFF);
    const std::vector<uint8_t> z16 = Tile(GX_TF_Z16, 4, 4, [](uint32_t x, uint32_t y) { return 0x1000u * y + x; });
    ASSERT_TRUE(GXHost_DecodeDepth(z16.data(), z16.size(), 4, 4, GX_TF_Z16, depth.data()));
    // Texel (2, 3) holds 0x3000 + 2. The low byte must survive here, unlike in the colour decode
    // of Z16, which keeps the top byte alone.
    EXPECT_EQ(depth[3 * 4 + 2], 0x3002u);
    // A colour format has no depth to give, so it is refused even though the data is long enough.
    EXPECT_FALSE(GXHost_DecodeDepth(z16.data(), z16.size(), 4, 4, GX_TF_RGB565, depth.data()));
}
// Copies out of the frame buffer, every frame, in the formats kept as textures: whole tiles (several rows and columns
// of them) and sizes ending in part of a tile lay their texels out as the tiling rules do, and 565 keeps each
// colour's top bits.
TEST(GXTextureEncode, CopyFormatsLayTexelsInTiles)
{
    // The casts wrap modulo 256, so larger coordinates still give valid bytes: at x = 15, y = 0
    // alpha is 600 - 512 = 88.
    const auto pixelAt = [](uint32_t x, uint32_t y)
    { return Rgba{uint8_t(17 * x + 3 * y), uint8_t(255 - 13 * y - x), uint8_t(x * y * 7 + 5), uint8_t(40 * x + y)}; };
    struct Case
    {
        uint32_t format, width, height;
    };
    for (const Case& c : {Case{GX_TF_RGB565, 8, 8}, Case{GX_TF_RGB565, 6, 5}, Case{GX_TF_RGBA8, 8, 4},
                          Case{GX_TF_RGBA8, 16, 8}, Case{GX_TF_RGBA8, 7, 6}})
    {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height);
        std::vector<uint8_t> rgba;
        for (uint32_t y = 0; y < c.height; ++y)
            for (uint32_t x = 0; x < c.width; ++x)
                for (uint8_t b : pixelAt(x, y))
                    rgba.push_back(b);
        const std::vector<uint8_t> expected = Tile(c.format, c.width, c.height,
                                                   [&](uint32_t x, uint32_t y)
                                                   {
                                                       // Packs the pixel into the raw layout Tile expects.
                                                       // Pixel (1, 0) is 17, 254, 5, 40, which becomes
                                                       // 0x2811FE05 for RGBA8 and, with red 2, green 63 and
                                                       // blue 0, 0x17E0 for RGB565.
                                                       const Rgba p = pixelAt(x, y);
                                                       if (c.format == GX_TF_RGBA8)
                                                           return uint32_t(p[3]) << 24 | p[0] << 16 | p[1] << 8 | p[2];
                                                       return uint32_t(p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3;
                                                   });
        std::vector<uint8_t> out(expected.size(), 0xA5);
        ASSERT_TRUE(GXHost_EncodeTexture(rgba.data(), nullptr, c.width, c.height, c.format, out.data()));
        // Compares the whole buffer, so for 6 x 5 and 7 x 6 the padding texels must also match
        // what the tiler puts there.
        EXPECT_EQ(out, expected);
    }
}
} // namespace
