// The block encoder, byte for byte, on blocks whose results follow from its rules by hand.
#include "ZQBitmap/DXT1Encoder.h"

#include "Platform/GX/GXTexture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace
{
using Bytes = std::array<uint8_t, 8>;

Bytes Encode(const uint32_t* texels)
{
    uint32_t c0 = 0, c1 = 0;
    ChooseReferenceColours(texels, c0, c1);
    tDXT1Tile tile;
    EncodeBlock(texels, c0, c1, tile);
    Bytes out;
    for (int i = 0; i < 8; ++i)
        out[i] = tile.bytes[i];
    return out;
}

TEST(DXT1Encoder, BlocksEncodeByteExact)
{
    struct Case
    {
        const char* name;
        std::array<uint32_t, 16> texels;
        Bytes expected;
    };
    std::array<uint32_t, 16> uniform;
    uniform.fill(0x204060FF);
    std::array<uint32_t, 16> oneClear;
    oneClear.fill(0xFF0000FF);
    oneClear[0] = 0x0000FFFF;
    oneClear[5] = 0x00FF0000;
    std::array<uint32_t, 16> allClear{};
    allClear[0] = 0x11223300;
    allClear[1] = 0x44556600;
    const Case cases[] = {
        // Equal texels: the colour and its complement, larger (the complement) first; four colours, index 1.
        {"uniform", uniform, {0xDD, 0xF3, 0x22, 0x0C, 0x55, 0x55, 0x55, 0x55}},
        // One texel not opaque: three-colour mode, smaller colour first, that texel index 3.
        {"one transparent", oneClear, {0x00, 0x1F, 0xF8, 0x00, 0x15, 0x75, 0x55, 0x55}},
        // Nothing opaque: texels 0 and 1 with alpha forced, every index 3.
        {"all transparent", allClear, {0x11, 0x06, 0x42, 0xAC, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encode(c.texels.data()), c.expected) << c.name;
}

TEST(DXT1Encoder, ReferenceColoursAreOrderedByMode)
{
    std::array<uint32_t, 16> texels;
    texels.fill(0x808080FF);
    texels[3] = 0x000000FF;
    texels[9] = 0xFFFFFFFF;
    uint32_t c0 = 0, c1 = 0;
    ChooseReferenceColours(texels.data(), c0, c1);
    EXPECT_EQ(c0, 0xFFFFFFFFu);
    EXPECT_EQ(c1, 0x000000FFu);
    texels[12] = 0x12345678; // not opaque
    ChooseReferenceColours(texels.data(), c0, c1);
    EXPECT_EQ(c0, 0x000000FFu);
    EXPECT_EQ(c1, 0xFFFFFFFFu);
}

TEST(DXT1Encoder, TexelsHalfwayTakeTheLowerIndex)
{
    // Palette red 6, 0, 4, 2: red 5 lies between entries 0 and 2, red 3 between 2 and 3, red 1 between 1 and 3.
    std::array<uint32_t, 16> texels;
    texels.fill(0x060000FF);
    texels[0] = 0x050000FF;
    texels[1] = 0x030000FF;
    texels[2] = 0x010000FF;
    tDXT1Tile tile;
    EncodeBlock(texels.data(), 0x060000FF, 0x000000FF, tile);
    const Bytes expected{0x00, 0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(tile.bytes[i], expected[i]) << "byte " << i;
}

TEST(DXT1Encoder, ColourHelpers)
{
    EXPECT_EQ(InterpolateColour(0xFF0000FF, 0x000000FF, 1, 3) >> 24, 170u);
    EXPECT_EQ(InterpolateColour(0x10203000, 0x30201000, 1, 2), 0x202020FFu);
    EXPECT_EQ(GetColourMagnitudeSquared(0x0A0000FF, 0x00030400), 100u + 9u + 16u);
    EXPECT_EQ(MSRGBA_To_RGB565(0xFFFFFF00), 0xFFFFu);
    EXPECT_EQ(MSRGBA_To_RGB565(0x07030700), 0x0000u);
    EXPECT_EQ(MSRGBA_To_RGB565(0x08040800), 0x0821u);
}

TEST(DXT1Encoder, SizesAndRefusals)
{
    EXPECT_EQ(GetCompressedSizeRGB888(64, 32), 1024);
    EXPECT_EQ(GetCompressedSizeRGB888(8, 8), 32);
    EXPECT_EQ(GetCompressedSizeRGB888(12, 4), 64); // counted in whole 8 x 8 tiles
    EXPECT_EQ(GetCompressedSizeRGB888(0, 8), 0);
    EXPECT_EQ(GetCompressedSizeRGB888(-8, 8), 0);

    std::vector<uint8_t> source(64 * 32 * 4, 0xFF);
    std::vector<uint8_t> dest(1024, 0xAB);
    EXPECT_FALSE(CompressRGB888(dest.data(), 1023, source.data(), 64, 32));
    EXPECT_EQ(dest[0], 0xAB) << "a refused encode writes nothing";
    EXPECT_FALSE(CompressRGB888(dest.data(), 1024, source.data(), 12, 8));
    EXPECT_TRUE(CompressRGB888(dest.data(), 1024, source.data(), 64, 32));
}

// A 16 x 8 texture of 8 source tiles (4 x 4 texels each, one colour per tile) gives two output tiles; the
// second output tile's blocks come from source tiles 2, 3, 6 and 7.
TEST(DXT1Encoder, TextureWalksSourceTilesInOutputTileOrder)
{
    std::vector<uint8_t> source(16 * 8 * 4);
    auto tileColour = [](int k)
    { return 0x10000000u * static_cast<uint32_t>(k + 1) + 0x00300000u + 0x00002000u * k + 0xFF; };
    for (int k = 0; k < 8; ++k)
    {
        const uint32_t c = tileColour(k);
        uint8_t* tile = &source[k * 64];
        for (int i = 0; i < 16; ++i)
        {
            tile[2 * i] = c & 0xFF;
            tile[2 * i + 1] = c >> 24;
            tile[32 + 2 * i] = (c >> 16) & 0xFF;
            tile[32 + 2 * i + 1] = (c >> 8) & 0xFF;
        }
    }
    std::vector<uint8_t> dest(64, 0);
    ASSERT_TRUE(CompressRGB888(dest.data(), 64, source.data(), 16, 8));
    const int sourceTileOfBlock[8] = {0, 1, 4, 5, 2, 3, 6, 7};
    for (int b = 0; b < 8; ++b)
    {
        std::array<uint32_t, 16> block;
        block.fill(tileColour(sourceTileOfBlock[b]));
        const Bytes want = Encode(block.data());
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(dest[b * 8 + i], want[i]) << "block " << b << " byte " << i;
    }

    // The graphics layer's decoder reads the encoded texture back to the source colours (within RGB565).
    std::vector<uint8_t> rgba(16 * 8 * 4);
    ASSERT_TRUE(GXHost_DecodeTexture(dest.data(), dest.size(), 16, 8, GX_TF_CMPR, nullptr, rgba.data()));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const uint32_t c = tileColour((y / 4) * 4 + x / 4);
            const uint8_t* px = &rgba[(y * 16 + x) * 4];
            EXPECT_NEAR(px[0], c >> 24, 8);
            EXPECT_NEAR(px[1], (c >> 16) & 0xFF, 4);
            EXPECT_NEAR(px[2], (c >> 8) & 0xFF, 8);
            EXPECT_EQ(px[3], 255);
        }
}
} // namespace
