// Texture palette files made here field by field: binding, texture objects, and refusal of damaged files.
#include "Platform/TPL/TPL.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Builds a file in big-endian order. Offsets that are not known yet are written as 0, their
// position is kept, and Put32 fills them in once the data they point to has its place.
struct Writer
{
    std::vector<uint8_t> bytes;
    void U8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v)
    {
        // The high byte goes first, so 0x83E0 becomes 0x83, 0xE0; U8 drops the bits above the low
        // eight.
        U8(v >> 8);
        U8(v);
    }
    void U32(uint32_t v)
    {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    // Overwrites four bytes that are already there and does not grow the vector, so `at + 4` must
    // not exceed its size.
    void Put32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
};

// Two images: an 8 x 4 RGB565 texture with one mip level (8 x 4 then 4 x 2), and an 8 x 4 C8 texture with a
// palette of 3 RGB5A3 entries.
std::vector<uint8_t> MakeFile()
{
    // The finished file is 246 bytes: a 12-byte file header, the table at 12, image headers at 28
    // and 64, the palette header at 100, texels at 112 and 208, and palette entries at 240. The
    // damage cases further down use some of these offsets as plain numbers, so a field added here
    // moves their targets.
    Writer w;
    w.U32(0x0020AF30);
    w.U32(2);
    w.U32(12);
    const size_t table = w.bytes.size();
    // Two table entries of two words each, an image header offset and a palette header offset. The
    // second word stays 0 for image 0, which means that it has no palette.
    for (int i = 0; i < 4; ++i)
        w.U32(0);
    // image 0 header
    const size_t header0 = w.bytes.size();
    w.U16(4);            // height
    w.U16(8);            // width
    w.U32(GX_TF_RGB565); // format
    const size_t data0At = w.bytes.size();
    w.U32(0); // data offset, filled below
    w.U32(GX_REPEAT);
    w.U32(GX_MIRROR);
    w.U32(GX_LIN_MIP_NEAR);
    w.U32(GX_LINEAR);
    const float bias = 0.5f;
    uint32_t biasBits;
    // Copying the bits lets U32 store the float in big-endian order like the other fields; 0.5f
    // becomes 0x3F000000.
    std::memcpy(&biasBits, &bias, 4);
    w.U32(biasBits);
    w.U8(1);
    w.U8(0);
    w.U8(1); // maximum LOD 1: two levels
    w.U8(0);
    // image 1 header and palette header
    const size_t header1 = w.bytes.size();
    w.U16(4);
    w.U16(8);
    w.U32(GX_TF_C8);
    const size_t data1At = w.bytes.size();
    w.U32(0);
    w.U32(GX_CLAMP);
    w.U32(GX_CLAMP);
    w.U32(GX_NEAR);
    w.U32(GX_NEAR);
    w.U32(0);
    w.U8(0);
    w.U8(0);
    w.U8(0);
    w.U8(0);
    const size_t palette1 = w.bytes.size();
    w.U16(3);
    w.U8(0);
    w.U8(0);
    w.U32(GX_TL_RGB5A3);
    const size_t paletteDataAt = w.bytes.size();
    w.U32(0);
    // data
    w.Put32(data0At, static_cast<uint32_t>(w.bytes.size()));
    // A 4 x 4 tile of 16-bit texels takes 32 bytes. Level 0 needs two of them, 64 bytes, and the 4
    // x 2 level still fills a whole tile of 32.
    for (int i = 0; i < 64 + 32; ++i) // two 4 x 4 tiles, then one padded tile
        w.U8(0xF8);
    w.Put32(data1At, static_cast<uint32_t>(w.bytes.size()));
    // One C8 tile covers 8 x 4 texels at a byte each, the whole image. The remainder keeps each
    // index below the palette's 3 entries.
    for (int i = 0; i < 32; ++i)
        w.U8(i % 3);
    w.Put32(paletteDataAt, static_cast<uint32_t>(w.bytes.size()));
    // With the top bit set, an RGB5A3 entry is opaque with five bits per channel, so the three
    // entries are red, green and blue.
    w.U16(0xFC00);
    w.U16(0x83E0);
    w.U16(0x801F);
    w.Put32(table, static_cast<uint32_t>(header0));
    w.Put32(table + 8, static_cast<uint32_t>(header1));
    w.Put32(table + 12, static_cast<uint32_t>(palette1));
    return w.bytes;
}

TEST(TPL, BindsAndMakesTextureObjects)
{
    const std::vector<uint8_t> file = MakeFile();
    TPLPalette pal;
    std::string error;
    ASSERT_TRUE(TPLBind(&pal, file.data(), static_cast<uint32_t>(file.size()), &error)) << error;
    ASSERT_EQ(TPLGetNumImages(&pal), 2u);

    GXTexObj obj;
    ASSERT_TRUE(TPLGetGXTexObjFromPalette(&pal, &obj, 0));
    EXPECT_EQ(obj.width, 8);
    EXPECT_EQ(obj.height, 4);
    EXPECT_EQ(obj.format, static_cast<uint32_t>(GX_TF_RGB565));
    EXPECT_EQ(obj.wrapS, GX_REPEAT);
    EXPECT_EQ(obj.wrapT, GX_MIRROR);
    EXPECT_EQ(obj.mipmap, 1);
    EXPECT_EQ(obj.minFilter, GX_LIN_MIP_NEAR);
    EXPECT_FLOAT_EQ(obj.maxLod, 1.0f);
    EXPECT_FLOAT_EQ(obj.lodBias, 0.5f);
    EXPECT_EQ(static_cast<const uint8_t*>(obj.data)[0], 0xF8);
    EXPECT_FALSE(TPLGetGXTexObjFromPalette(&pal, &obj, 1)) << "a colour-index image needs its palette";
    EXPECT_FALSE(TPLGetGXTexObjFromPalette(&pal, &obj, 2)) << "no image 2";

    GXTlutObj tlut;
    ASSERT_TRUE(TPLGetGXTexObjFromPaletteCI(&pal, &obj, &tlut, GX_TLUT3, 1));
    EXPECT_EQ(obj.indexed, 1);
    EXPECT_EQ(obj.tlut, static_cast<uint32_t>(GX_TLUT3));
    EXPECT_EQ(tlut.entries, 3);
    EXPECT_EQ(tlut.format, static_cast<uint32_t>(GX_TL_RGB5A3));
    // The bound image decodes through the palette: index 1 is green.
    const TPLDescriptor* d = TPLGet(&pal, 1);
    ASSERT_NE(d, nullptr);
    const GXHostPalette palette{d->palette, d->paletteEntries, d->paletteFormat};
    std::vector<uint8_t> rgba(8 * 4 * 4);
    ASSERT_TRUE(GXHost_DecodeTexture(d->texels, 32, 8, 4, d->format, &palette, rgba.data()));
    // Texel 1 has index 1 % 3 = 1 and starts at byte 4 of the RGBA output. Its entry 0x83E0 has
    // all five green bits set, which widen to 255, and no red.
    EXPECT_EQ(rgba[4 * 1 + 1], 255);
    EXPECT_EQ(rgba[4 * 1 + 0], 0);
}

TEST(TPL, DamagedFilesAreRefusedWhole)
{
    const std::vector<uint8_t> good = MakeFile();
    // Each case overwrites one word of a good file and may then shorten it, so a refusal can be
    // traced to a single kind of damage. The last case writes the correct magic back over itself,
    // which leaves the missing final byte as its only fault.
    struct Case
    {
        const char* name;
        size_t at;       // byte to change
        uint32_t value;  // new 32-bit value there (big-endian)
        size_t truncate; // or a shorter length (0: keep)
    } cases[] = {
        {"magic", 0, 0x12345678, 0},
        {"no images", 4, 0, 0},
        {"too many images", 4, 100000, 0},
        {"table past the end", 8, 0xFFFFFFF0, 0},
        {"header past the end", 12, static_cast<uint32_t>(good.size() - 4), 0},
        {"unknown format", 28 + 4, 0x3F, 0},
        {"colour-index image without palette", 24, 0, 0},
        {"palette past the end", 24, static_cast<uint32_t>(good.size() - 2), 0},
        {"file cut short", 0, 0x0020AF30, good.size() - 1},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bad = good;
        for (int i = 0; i < 4; ++i)
            bad[c.at + i] = static_cast<uint8_t>(c.value >> (24 - 8 * i));
        if (c.truncate)
            bad.resize(c.truncate);
        TPLPalette pal;
        std::string error;
        EXPECT_FALSE(TPLBind(&pal, bad.data(), static_cast<uint32_t>(bad.size()), &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_EQ(TPLGetNumImages(&pal), 0u) << c.name << ": nothing is left half-bound";
    }
}
} // namespace
