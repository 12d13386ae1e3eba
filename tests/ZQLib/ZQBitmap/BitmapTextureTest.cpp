// Image and palette chunks through the reader (console data and the conversions of other platforms' data), the
// PlayStation 2 unswizzling, texture objects and binding, run-time bitmaps and compression.
#include "BitmapTestSupport.h"

#include "ZQBitmap/DXT1Encoder.h"

#include <set>
#include <thread>

namespace
{
// Writes bitmap records and their chunks as text, loads them through the pool's reader, and
// compares the resulting bytes, formats, palettes and texture objects with values worked out by
// hand or by a reference tiler. The helpers here produce test bytes, print words as data
// statements and read big-endian results back. A further Load releases the block of the one
// before, so tests that load repeatedly fetch the bitmap again each time. The unswizzling
// functions are also called directly on plain buffers, and the last tests create bitmaps at run
// time, where the test itself releases what it made.
std::vector<uint8_t> Pattern(size_t n)
{
    std::vector<uint8_t> v(n);
    // The step 7 is odd, so the values (3, 10, 17 and so on) do not repeat within 256 bytes, and a
    // byte that lands in the wrong place shows up in a comparison.
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

std::string Words16(const std::vector<uint16_t>& values)
{
    // The values go out as numbers rather than bytes, so the order set at the top of the
    // description decides how they are stored. Each item ends in a space, which lets further
    // statements follow.
    std::string s;
    for (uint16_t v : values)
        s += "u16:" + std::to_string(v) + " ";
    return s;
}

std::string Words32(const std::vector<uint32_t>& values)
{
    std::string s;
    for (uint32_t v : values)
        s += "u32:" + std::to_string(v) + " ";
    return s;
}

uint16_t BE16(const void* p, size_t index)
{
    // The index counts 16-bit units, not bytes: index 5 reads bytes 10 and 11. Joining two single
    // bytes gives the same answer whatever the byte order of the machine running the test.
    const uint8_t* b = static_cast<const uint8_t*>(p) + index * 2;
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}
} // namespace

// ---- Console chunks ----------------------------------------------------------------------------------------------

TEST_F(BitmapTest, ConsoleImageWithEveryLevelIsTakenAsItIs)
{
    tRecord r;
    r.Mips = 1; // 8 x 8 RGB565 (128 bytes) and its 4 x 4 level (32 bytes)
    const std::vector<uint8_t> texels = Pattern(160);
    ASSERT_TRUE(Load(r.Text("Both") + Chunk("IMAG", "Rev", "hex:" + Hex(texels)), "little"));
    tWIIBitmap* p = Get("Both");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetNumMipMaps(), 1);
    EXPECT_EQ(p->GetImageType(), tWIIBitmap::PLATFORM_WII);
    EXPECT_EQ(Image(p), texels); // bytes as stored, whatever the file's word order
    EXPECT_TRUE(p->IsValid());
    // The texture object must point at the bitmap's own image, not at a second copy.
    EXPECT_EQ(p->GetTexObj().data, p->GetImageData());
    EXPECT_EQ(p->GetTexObj().format, GX_TF_RGB565);
    EXPECT_EQ(p->GetTexObj().mipmap, 1);
}

TEST_F(BitmapTest, ConsoleImageOfTheWrongSizeKeepsTheBaseLevelOrFails)
{
    // At 64 x 64 and 16 bits the base level takes 64 * 64 * 2 = 8192 bytes and the 32 x 32 level
    // 2048, together 10240. The three chunks hold both levels, exactly the base level, and less
    // than the base level.
    tRecord r;
    r.Width = r.Height = 64;
    r.Mips = 1;
    ASSERT_TRUE(Load(r.Text("Full") + Chunk("IMAG", "Rev", "zero:10240") + r.Text("BaseOnly") +
                     Chunk("IMAG", "Rev", "zero:8192") + r.Text("Short") + Chunk("IMAG", "Rev", "zero:4000")));
    tWIIBitmap* pFull = Get("Full");
    ASSERT_NE(pFull, nullptr);
    EXPECT_EQ(pFull->GetNumMipMaps(), 1);
    EXPECT_EQ(pFull->GetImageSize(true), 10240);
    tWIIBitmap* pBase = Get("BaseOnly");
    ASSERT_NE(pBase, nullptr);
    // The record asked for one extra level, but the count drops to what the chunk really holds, so
    // no later size or texture object counts a level that is absent.
    EXPECT_EQ(pBase->GetNumMipMaps(), 0);
    EXPECT_NE(pBase->GetImageData(), nullptr);
    EXPECT_EQ(pBase->GetImageSize(true), 8192);
    tWIIBitmap* pShort = Get("Short");
    ASSERT_NE(pShort, nullptr);
    // The bitmap whose image was refused still exists and can be found, and the set as a whole
    // still loaded.
    EXPECT_EQ(pShort->GetImageData(), nullptr);
    EXPECT_EQ(m_Reports.Count("less than the bitmap's base level"), 1);
}

TEST_F(BitmapTest, ConsoleThirtyTwoBitImageOfFewerChannelsIsIntensity)
{
    // The record says 32 bits, yet the chunk sizes follow the channel count: 64 texels take 128
    // bytes with two channels and 64 bytes with one. The depth reported afterwards is that of the
    // real format, 16 or 8.
    tRecord two;
    two.Depth = 32;
    two.Channels = 2;
    tRecord one = two;
    one.Channels = 1;
    ASSERT_TRUE(
        Load(two.Text("IA") + Chunk("IMAG", "Rev", "zero:128") + one.Text("I") + Chunk("IMAG", "Rev", "zero:64")));
    ASSERT_NE(Get("IA"), nullptr);
    EXPECT_EQ(Get("IA")->GetImageFormat(), GX_TF_IA8);
    EXPECT_EQ(Get("IA")->GetColourDepth(), 16);
    ASSERT_NE(Get("I"), nullptr);
    EXPECT_EQ(Get("I")->GetImageFormat(), GX_TF_I8);
    EXPECT_EQ(Get("I")->GetColourDepth(), 8);
    EXPECT_NE(Get("I")->GetImageData(), nullptr);
}

TEST_F(BitmapTest, ConsolePaletteIsBoundToTheSlotAsked)
{
    tRecord r;
    r.Depth = 8; // the 8-bit index format, 8 x 4 texels a tile
    r.Height = 4;
    const std::vector<uint16_t> palette = {0x8000, 0xFC00, 0x83E0, 0x0F0F};
    ASSERT_TRUE(Load(r.Text("Indexed") + Chunk("IMAG", "Rev", "hex:" + Hex(std::vector<uint8_t>(32, 1))) +
                     Chunk("CLUT", "Rev", Words16(palette), 2)));
    tWIIBitmap* p = Get("Indexed");
    ASSERT_NE(p, nullptr);
    // The palette size counts entries, so the four 16-bit words give 4 here and 8 bytes in the
    // slot below.
    ASSERT_EQ(p->GetClutSize(), 4);
    EXPECT_TRUE(p->OwnsCLUT());
    EXPECT_EQ(BE16(p->GetCLUT(), 1), 0xFC00);
    EXPECT_EQ(p->GetTexObj().indexed, 1);
    // Map 1 and slot 2 have different numbers on purpose in this check: mixing up the two
    // arguments would leave the wrong slot recorded.
    p->UseTexture(GX_TEXMAP1, GX_TLUT2);
    EXPECT_EQ(GXHost_GetState().texMap[1].tlut, GX_TLUT2);
    const std::vector<uint8_t>& slot = GXHost_GetState().tlut[2].entries;
    ASSERT_EQ(slot.size(), 8u);
    // Entry 1 occupies bytes 2 and 3 of the slot, high byte first.
    EXPECT_EQ((slot[2] << 8) | slot[3], 0xFC00);
    // Every texel is index 1: opaque red.
    const std::vector<uint8_t> rgba = Decode(p);
    EXPECT_EQ(rgba[0], 255);
    EXPECT_EQ(rgba[1], 0);
    EXPECT_EQ(rgba[3], 255);
}

// ---- Chunks of other platforms -----------------------------------------------------------------------------------

TEST_F(BitmapTest, ForeignTwentyFourBitTexelsBecomeOpaqueRGBA8Tiles)
{
    for (const char* code : {"PC", "XBOX", "PSP"})
    {
        tRecord r; // 8 x 8 crosses four 4 x 4 tiles
        r.Depth = 24;
        std::vector<uint8_t> texels;
        // The three channels hold i, 2i and 3i, so swapped channels and misplaced texels both
        // show. The largest value is 3 * 63 = 189, which fits in a byte.
        for (int i = 0; i < 64; ++i)
            texels.insert(texels.end(),
                          {static_cast<uint8_t>(i), static_cast<uint8_t>(2 * i), static_cast<uint8_t>(3 * i)});
        // Five spare bytes follow the 192 the texels need; surplus data must neither fail the
        // chunk nor alter the image.
        ASSERT_TRUE(Load(r.Text("Rgb") + Chunk("IMAG", code, "hex:" + Hex(texels) + " zero:5")));
        tWIIBitmap* p = Get("Rgb");
        ASSERT_NE(p, nullptr) << code;
        EXPECT_EQ(p->GetColourDepth(), 32);
        EXPECT_EQ(p->GetImageFormat(), GX_TF_RGBA8);
        const std::vector<uint8_t> expected =
            gxtest::Tile(GX_TF_RGBA8, 8, 8,
                         [](uint32_t x, uint32_t y)
                         {
                             // Undoes the tiling for the reference: texel (x, y) came from
                             // position y * 8 + x of the linear source, and its third stored byte,
                             // 3i, becomes red.
                             const uint32_t i = y * 8 + x;
                             return 0xFF000000u | ((3 * i & 0xFF) << 16) | ((2 * i & 0xFF) << 8) | i;
                         });
        EXPECT_EQ(Image(p), expected) << code;
    }
    // A 24-bit texel is stored blue first: the bytes 0x10, 0x20, 0x30 read back as red 0x30, green 0x20, blue 0x10.
    tRecord one;
    one.Depth = 24;
    one.Width = one.Height = 1;
    ASSERT_TRUE(Load(one.Text("One") + Chunk("IMAG", "PC", "hex:102030")));
    const std::vector<uint8_t> rgba = Decode(Get("One"));
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 4), (std::vector<uint8_t>{0x30, 0x20, 0x10, 0xFF}));
}

TEST_F(BitmapTest, ForeignSixteenBitValuesAreRewrittenByAlphaDepth)
{
    struct
    {
        // Each row gives the source platform, the record's alpha depth, one stored value, the
        // value expected after conversion and the texture format that results. RGB5A3 has two
        // forms: with the top bit set, five bits a colour; with it clear, three bits of alpha and
        // four a colour. So 0x7C00, red 31 with its alpha bit clear, becomes 0x0F00, and the alpha
        // 15 of 0xF0F0 shrinks to 7, giving 0x70F0.
        const char* pCode;
        int Alpha;
        uint16_t In, Out;
        uint32_t Format;
    } const cases[] = {
        {"PC", 1, 0x7C00, 0x0F00, GX_TF_RGB5A3}, // transparent red
        {"PC", 1, 0xFC00, 0xFC00, GX_TF_RGB5A3}, // opaque stays
        {"PC", 4, 0xF0F0, 0x70F0, GX_TF_RGB5A3}, // A4 R4 G4 B4 to the translucent form
        {"XBOX", 0, 0x1234, 0x1234, GX_TF_RGB565},
        {"PS2", 0, 0x801F, 0xF800, GX_TF_RGB565}, // blue to red, top bit dropped
        {"PS2", 1, 0x001F, 0x0F00, GX_TF_RGB5A3}, // transparent, red and blue exchanged
        {"PS2", 1, 0xFC00, 0x801F, GX_TF_RGB5A3}, // opaque, exchanged
    };
    for (const auto& c : cases)
    {
        tRecord r; // 8 x 8: four 4 x 4 tiles; texel i holds In when i is even, else i
        r.Alpha = c.Alpha;
        std::vector<uint16_t> values(64);
        // The odd texels carry their own index with the top bit set, so texel 9 holds 0x8009 and
        // can be recognised after tiling.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = i % 2 == 0 ? c.In : static_cast<uint16_t>(i | 0x8000);
        ASSERT_TRUE(Load(r.Text("Sixteen") + Chunk("IMAG", c.pCode, Words16(values)), "little"));
        tWIIBitmap* p = Get("Sixteen");
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->GetImageFormat(), static_cast<int32_t>(c.Format));
        const std::vector<uint8_t> image = Image(p);
        ASSERT_EQ(image.size(), 128u);
        EXPECT_EQ(BE16(image.data(), 0), c.Out) << c.pCode << " " << std::hex << c.In;
        // Texel (4, 0) starts the second tile; texel (1, 1) is entry 5 of the first.
        EXPECT_EQ(BE16(image.data(), 16), c.Out);
        // Texel 9 keeps its value just where conversion leaves 0x8009 alone: 565 data, or 1555
        // data with the opaque bit set. PS2 rows exchange red and blue, and the four-bit alpha row
        // repacks the value, so both are left out.
        if (std::string(c.pCode) != "PS2" && c.Alpha != 4)
        {
            EXPECT_EQ(BE16(image.data(), 5), 9 | 0x8000);
        }
    }
}

TEST_F(BitmapTest, ForeignThirtyTwoBitValues)
{
    // A 4 x 4 image is exactly one RGBA8 tile of 64 bytes: sixteen alpha and red pairs in the
    // first 32, then sixteen green and blue pairs.
    tRecord r;
    r.Depth = 32;
    r.Width = r.Height = 4;
    std::vector<uint32_t> values(16, 0x80102030u);
    // The second texel differs in alpha alone, so the output shows 0x80 widened to 0xFF and 0x40
    // to 0x80 side by side.
    values[1] = 0x40102030u;
    ASSERT_TRUE(Load(r.Text("Ps2") + Chunk("IMAG", "PS2", Words32(values))));
    // Image copies the bytes into a vector, so they do not depend on the bitmap, which the next
    // Load replaces.
    std::vector<uint8_t> image = Image(Get("Ps2"));
    ASSERT_EQ(image.size(), 64u);
    // Alpha and red pairs first, then green and blue: 0xFF302010 and 0x80302010.
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 4), (std::vector<uint8_t>{0xFF, 0x30, 0x80, 0x30}));
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 32, image.begin() + 36),
              (std::vector<uint8_t>{0x20, 0x10, 0x20, 0x10}));

    // PC words are already alpha, red, green, blue from the top, so 0x11223344 is merely split
    // between the halves of the tile: 11 22 at byte 0 and 33 44 at byte 32.
    values.assign(16, 0x11223344u);
    ASSERT_TRUE(Load(r.Text("Pc") + Chunk("IMAG", "PC", Words32(values))));
    image = Image(Get("Pc"));
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + 2), (std::vector<uint8_t>{0x11, 0x22}));
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 32, image.begin() + 34), (std::vector<uint8_t>{0x33, 0x44}));
}

TEST_F(BitmapTest, ForeignPalettesBecomeRGB5A3)
{
    tRecord r;
    r.Depth = 8;
    r.Height = 4;
    // One tile of zero indices is enough, as this test looks at the palette and not at the texels.
    const std::string indices = "hex:" + Hex(std::vector<uint8_t>(32, 0));
    // PC: A B G R from the most significant byte.
    ASSERT_TRUE(Load(r.Text("Pc") + Chunk("IMAG", "PC", indices) +
                     Chunk("CLUT", "PC", Words32({0xFF0000FFu, 0x800000FFu, 0x00FF8040u}), 2)));
    tWIIBitmap* p = Get("Pc");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetClutSize(), 3);
    // 0xFF0000FF is opaque red and takes the five-bit form. Alpha 0x80 keeps its top three bits,
    // 4, giving 0x4F00. 0x00FF8040 has alpha 0, blue 0xFF, green 0x80 and red 0x40, whose top four
    // bits each give 0x048F.
    EXPECT_EQ(BE16(p->GetCLUT(), 0), 0xFC00);
    EXPECT_EQ(BE16(p->GetCLUT(), 1), 0x4F00);
    EXPECT_EQ(BE16(p->GetCLUT(), 2), 0x048F);
    // The type still names the platform the palette came from, although its entries have been
    // rewritten.
    EXPECT_EQ(p->GetCLUTType(), tWIIBitmap::PLATFORM_PC);

    // PS2: alpha 0x80 is opaque, 0x40 becomes 159 (alpha bits 4); 8-bit palettes exchange the second and third
    // groups of eight in every 32 entries.
    std::vector<uint32_t> entries(256);
    // Red sits in the low byte and holds the first index of the entry's group of eight, so a
    // converted entry tells which group it came from. The low three bits are clear, so cutting red
    // to five bits loses nothing: entry 16 gives 16 >> 3 = 2, and 2 << 10 equals 16 << 7.
    for (uint32_t i = 0; i < 256; ++i)
        entries[i] = (i == 1 ? 0x40u : 0x80u) << 24 | (i & 0xF8);
    ASSERT_TRUE(Load(r.Text("Ps2") + Chunk("IMAG", "PS2", indices) + Chunk("CLUT", "PS2", Words32(entries), 2)));
    p = Get("Ps2");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->GetClutSize(), 256);
    // Entry 1 lies in the first group, which is not moved, so its alpha is found at the same
    // index. The mask leaves the colour bits out of the comparison.
    EXPECT_EQ(BE16(p->GetCLUT(), 1) & 0xF000, 0x4000);
    EXPECT_EQ(BE16(p->GetCLUT(), 8), 0x8000 | (16 << 7));  // from entry 16
    EXPECT_EQ(BE16(p->GetCLUT(), 16), 0x8000 | (8 << 7));  // from entry 8
    EXPECT_EQ(BE16(p->GetCLUT(), 40), 0x8000 | (48 << 7)); // the same in the second 32: from entry 48
}

// Chunks refused whole: the bitmap stays, without image or palette, and the reader reports the refusal.
struct tBadChunk
{
    // The record supplies the fixed part, and the chunk text is appended to it unchanged, so a
    // case may hold several chunks in the order it needs.
    tRecord Record;
    std::string Chunks;
    // Words looked for in the reports, which tie the refusal to its expected reason rather than to
    // some other failure.
    const char* pReport;
};

class BadChunkTest : public BitmapTest, public ::testing::WithParamInterface<tBadChunk>
{
};

TEST_P(BadChunkTest, LeavesTheBitmapWithoutImageOrPalette)
{
    // The load itself must succeed: a refused chunk costs the bitmap its image and palette, not
    // its place in the set.
    ASSERT_TRUE(Load(GetParam().Record.Text("Bad") + GetParam().Chunks));
    tWIIBitmap* p = Get("Bad");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetImageData(), nullptr);
    EXPECT_EQ(p->GetCLUT(), nullptr);
    EXPECT_GE(m_Reports.Count(GetParam().pReport), 1) << GetParam().pReport;
}

// Names the fields the bad cases vary; the rest keep the defaults of tRecord, such as version 4
// and no extra levels.
tRecord Rec(int depth, int alpha = 0, int width = 8, int height = 8, int compression = 0)
{
    tRecord r;
    r.Depth = depth;
    r.Alpha = alpha;
    r.Width = width;
    r.Height = height;
    r.Compression = compression;
    return r;
}

// Several sizes sit right at a limit. 1028 bytes are 257 palette entries of four bytes, one too
// many, and 2 bytes do not make one entry. 255 bytes are one short of 8 * 8 * 4 = 256. The 1024 x
// 1024 case needs 3145728 bytes and has 16. In the last case the palette is good, but 10 bytes of
// image do not reach the 64 of the base level, so the palette must go as well.
INSTANTIATE_TEST_SUITE_P(
    Bitmap, BadChunkTest,
    ::testing::Values(
        tBadChunk{Rec(8), Chunk("IMAG", "PC", "zero:64") + Chunk("CLUT", "PC", "zero:1028", 2), "more than 256"},
        tBadChunk{Rec(8), Chunk("IMAG", "PC", "zero:64") + Chunk("CLUT", "PC", "zero:2", 2), "no entries"},
        tBadChunk{Rec(8), Chunk("IMAG", "PC", "zero:64") + Chunk("CLUT", "PSP", "zero:64", 2), "unknown platform"},
        tBadChunk{Rec(16), Chunk("IMAG", "PSP", "zero:128"), "only at 24 bits"},
        tBadChunk{Rec(16), Chunk("IMAG", "N64", "zero:128"), "unknown platform"},
        tBadChunk{Rec(32), Chunk("IMAG", "PC", "zero:255"), "fewer texels"},
        tBadChunk{Rec(24, 0, 1024, 1024), Chunk("IMAG", "PC", "zero:16"), "fewer texels"},
        tBadChunk{Rec(8, 0, 12, 8), Chunk("IMAG", "PS2", "zero:96"), "power-of-two"},
        tBadChunk{Rec(4), Chunk("IMAG", "PC", "zero:32"), "only supposed to exist for the PS2"},
        tBadChunk{Rec(16, 0, 8, 8, 1), Chunk("IMAG", "PC", "zero:128"), "Compressed foreign"},
        tBadChunk{Rec(16, 2), Chunk("IMAG", "PC", "zero:128"), "Illegal alpha-depth"},
        tBadChunk{Rec(12), Chunk("IMAG", "PC", "zero:128"), "Unknown bit-depth"},
        tBadChunk{Rec(12), Chunk("IMAG", "Rev", "zero:128"), "no texture layout"},
        // A palette that loaded goes too when the image after it fails.
        tBadChunk{Rec(8), Chunk("CLUT", "Rev", "zero:32", 2) + Chunk("IMAG", "Rev", "zero:10"), "base level"}),
    [](const ::testing::TestParamInfo<tBadChunk>& info) { return "Case" + std::to_string(info.index); });

// ---- PlayStation 2 unswizzling -----------------------------------------------------------------------------------

TEST(PS2Unswizzle, BlockConversionsPlaceBytesAndNibblesByTheirTables)
{
    unsigned char in[256], out[256];
    // Each input byte holds its own index, so an output byte names the position it was taken from.
    for (int i = 0; i < 256; ++i)
        in[i] = static_cast<unsigned char>(i);
    PS2_BlockConv8to32(in, out);
    const int firstPlaces[8] = {0, 36, 8, 44, 1, 37, 9, 45};
    for (int n = 0; n < 8; ++n)
        EXPECT_EQ(out[firstPlaces[n]], n) << n;
    // 256 different values in 256 places mean that no source byte was lost or written twice.
    EXPECT_EQ(std::set<unsigned char>(out, out + 256).size(), 256u);

    std::fill(in, in + 256, 0);
    in[0] = 0x21; // low nibble 1 to nibble 0, high nibble 2 to nibble 68
    in[1] = 0x43; // 3 to nibble 8, 4 to nibble 76
    PS2_BlockConv4to32(in, out);
    // Nibbles are counted low half first, so nibble 68 is the low half of byte 34 and nibble 76
    // that of byte 38. Comparing whole bytes also requires the other half to stay zero.
    EXPECT_EQ(out[0], 0x01);
    EXPECT_EQ(out[34], 0x02);
    EXPECT_EQ(out[4], 0x03);
    EXPECT_EQ(out[38], 0x04);
}

// Where each source position lands: bit b of every source position's index is converted as a plane of its own,
// and the planes read back give each destination's source index.
template <typename Conv>
std::vector<uint32_t> SourceOf(uint32_t Positions, int Bits, bool Nibbles, size_t Bytes, Conv conv)
{
    // A texel of four or eight bits cannot hold an index of 14 or 15 bits, so the index is
    // gathered over several passes. Position 5, binary 101, is marked in passes 0 and 2, and
    // wherever it lands, bits 0 and 2 are put together as 5 again.
    std::vector<uint32_t> source(Positions, 0);
    std::vector<uint8_t> in(Bytes), out(Bytes);
    for (int b = 0; b < Bits; ++b)
    {
        // The planes must start empty, because the marks are added with OR and those of the
        // previous bit would remain.
        std::fill(in.begin(), in.end(), 0);
        for (uint32_t p = 0; p < Positions; ++p)
            if ((p >> b) & 1)
                in[Nibbles ? p / 2 : p] |= static_cast<uint8_t>(Nibbles ? (p % 2 ? 0x10 : 0x01) : 1);
        conv(in.data(), out.data());
        for (uint32_t q = 0; q < Positions; ++q)
        {
            // Reads the output with the same nibble order the input was written in: even positions
            // in the low half, odd ones in the high half.
            const uint8_t v = Nibbles ? ((out[q / 2] >> (q % 2 ? 4 : 0)) & 0xF) : out[q];
            source[q] |= static_cast<uint32_t>(v & 1) << b;
        }
    }
    return source;
}

TEST(PS2Unswizzle, WholePagesArePermutations)
{
    // 8-bit: two by two pages of 128 x 64; 4-bit: one page of 128 x 128 texels.
    const std::vector<uint32_t> eight =
        SourceOf(256 * 128, 15, false, 256 * 128, [](uint8_t* i, uint8_t* o) { PS2_Conv8to32(256, 128, i, o); });
    // The set drops repeats, so equal sizes mean that no two destinations share a source. With
    // 32768 places on both sides, described by 15 bits, each source is then used exactly once.
    EXPECT_EQ(std::set<uint32_t>(eight.begin(), eight.end()).size(), eight.size());
    const std::vector<uint32_t> four =
        SourceOf(128 * 128, 14, true, 128 * 64, [](uint8_t* i, uint8_t* o) { PS2_Conv4to32(128, 128, i, o); });
    EXPECT_EQ(std::set<uint32_t>(four.begin(), four.end()).size(), four.size());
}

TEST(PS2Unswizzle, SmallAndNarrowSizesStayInsideTheirBuffers)
{
    // Under the sanitizers a read or write past either buffer fails the test.
    for (unsigned long w : {1ul, 2ul, 4ul, 16ul, 128ul, 256ul})
        for (unsigned long h : {1ul, 2ul, 8ul, 64ul, 256ul})
        {
            // The buffers are exactly as large as the image, with no slack to hide a stray access.
            std::vector<uint8_t> in8(w * h, 7), out8(w * h);
            PS2_Conv8to32(w, h, in8.data(), out8.data());
            // Two texels share a byte, and rounding up leaves one byte for the 1 x 1 image, where
            // plain division would give none.
            std::vector<uint8_t> in4((w * h + 1) / 2, 7), out4((w * h + 1) / 2);
            PS2_Conv4to32(w, h, in4.data(), out4.data());
        }
}

TEST_F(BitmapTest, NonPowerOfTwoSizeIsReportedAndNothingConverted)
{
    // 96 is not a power of two. The output starts as 0xAB, which differs from the 0x11 of the
    // input, so even one converted byte would be noticed.
    std::vector<uint8_t> in(96 * 64 / 2, 0x11), out(96 * 64 / 2, 0xAB);
    PS2_Conv4to32(96, 64, in.data(), out.data());
    EXPECT_EQ(m_Reports.Count("width is not 2^n"), 1);
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xAB));
}

TEST_F(BitmapTest, PS2EightBitImageIsUnswizzledThenTiled)
{
    tRecord r;
    r.Depth = 8;
    r.Width = 16;
    r.Height = 4;
    const std::vector<uint8_t> raw = Pattern(64);
    ASSERT_TRUE(Load(r.Text("Ps2") + Chunk("IMAG", "PS2", "hex:" + Hex(raw))));
    std::vector<uint8_t> in = raw, plain(64);
    // The expected image goes through the same unswizzling function as the loader's data, so this
    // test covers the order of the two steps and the tiling; the block tables have their own test
    // above. The function takes a pointer to writable data, hence the copy of the raw bytes.
    PS2_Conv8to32(16, 4, in.data(), plain.data());
    const std::vector<uint8_t> expected =
        gxtest::Tile(GX_TF_C8, 16, 4, [&](uint32_t x, uint32_t y) { return plain[y * 16 + x]; });
    EXPECT_EQ(Image(Get("Ps2")), expected);
}

// ---- Texture objects ---------------------------------------------------------------------------------------------

struct tLodCase
{
    // The first five go into the record, and the rest are what the texture object should then
    // hold. Bias is stored around 128 in steps of 1/32: 160 gives (160 - 128) / 32 = 1 and 64
    // gives -2.
    int Filter, MipMode, Depth, Mips, Bias;
    uint8_t Min, Mag, Aniso;
    float MaxLod, LodBias;
};

TEST_F(BitmapTest, LevelOfDetailFollowsFilterMipModeAndDepth)
{
    // Anisotropy above one appears in the rows that have mip mode 2, an extra level and a depth of
    // 16 or 32. At 8 bits the blend between levels falls back to the nearest level and anisotropy
    // to one. Without extra levels the bias is dropped, as 200 gives 0, and filter 4 ends up as
    // plain nearest.
    const tLodCase cases[] = {
        {2, 2, 32, 1, 160, GX_LIN_MIP_LIN, GX_LINEAR, GX_ANISO_1, 1.0f, 1.0f},
        {4, 2, 32, 1, 128, GX_LIN_MIP_LIN, GX_LINEAR, GX_ANISO_2, 1.0f, 0.0f},
        {8, 2, 16, 1, 64, GX_LIN_MIP_LIN, GX_LINEAR, GX_ANISO_4, 1.0f, -2.0f},
        {8, 1, 32, 1, 128, GX_LIN_MIP_NEAR, GX_LINEAR, GX_ANISO_1, 1.0f, 0.0f},
        {4, 2, 8, 1, 128, GX_LIN_MIP_NEAR, GX_LINEAR, GX_ANISO_1, 1.0f, 0.0f},
        {0, 0, 32, 1, 128, GX_NEAR_MIP_NEAR, GX_NEAR, GX_ANISO_1, 1.0f, 0.0f},
        {1, 2, 32, 0, 200, GX_LINEAR, GX_LINEAR, GX_ANISO_1, 0.0f, 0.0f},
        {4, 2, 32, 0, 128, GX_NEAR, GX_NEAR, GX_ANISO_1, 0.0f, 0.0f},
    };
    for (const tLodCase& c : cases)
    {
        tRecord r;
        r.Filter = c.Filter;
        r.MipMode = c.MipMode;
        r.Depth = c.Depth;
        // Alpha 1 makes the 16-bit rows RGB5A3, the format used for their size below.
        r.Alpha = c.Depth == 16 ? 1 : 0;
        r.Mips = c.Mips;
        r.Bias = c.Bias;
        // Asks the graphics layer for the size, so the chunk holds exactly the levels the record
        // declares; the level count passed includes the base, hence Mips + 1.
        const long size =
            static_cast<long>(GXGetTexBufferSize(8, 8,
                                                 c.Depth == 32   ? uint32_t{GX_TF_RGBA8}
                                                 : c.Depth == 16 ? uint32_t{GX_TF_RGB5A3}
                                                                 : uint32_t{GX_TF_C8},
                                                 c.Mips ? GX_TRUE : GX_FALSE, static_cast<uint8_t>(c.Mips + 1)));
        std::string chunks = Chunk("IMAG", "Rev", "zero:" + std::to_string(size));
        // The 8-bit rows are indexed and get a full palette: 512 bytes are 256 entries.
        if (c.Depth == 8)
            chunks += Chunk("CLUT", "Rev", "zero:512", 2);
        ASSERT_TRUE(Load(r.Text("Lod") + chunks));
        tWIIBitmap* p = Get("Lod");
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->GetImageData(), nullptr);
        const GXTexObj& t = p->GetTexObj();
        EXPECT_EQ(t.minFilter, c.Min) << c.Filter << "/" << c.MipMode << "/" << c.Depth;
        EXPECT_EQ(t.magFilter, c.Mag) << c.Filter;
        EXPECT_EQ(t.maxAniso, c.Aniso) << c.Filter << "/" << c.Depth;
        EXPECT_FLOAT_EQ(t.maxLod, c.MaxLod);
        EXPECT_FLOAT_EQ(t.lodBias, c.LodBias);
        EXPECT_FLOAT_EQ(t.minLod, 0.0f);
        EXPECT_EQ(t.edgeLod, 1);
        EXPECT_EQ(t.biasClamp, 0);
    }
}

TEST_F(BitmapTest, ChangedClampRebuildsTheTextureObjectAtTheNextBind)
{
    tWIIBitmap* p = tWIIBitmap::CreateBitmap("//Bmp/Clamp", 8, 8, GX_TF_RGB565, false, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetTexObj().wrapS, GX_CLAMP);
    p->SetClamp(2, 0);
    // Setting the clamp does not touch the texture object yet; the old wrap mode stays readable
    // until the bitmap is next bound.
    EXPECT_EQ(p->GetTexObj().wrapS, GX_CLAMP);
    p->UseTexture(GX_TEXMAP2, GX_TLUT0);
    EXPECT_EQ(p->GetTexObj().wrapS, GX_MIRROR);
    EXPECT_EQ(p->GetTexObj().wrapT, GX_REPEAT);
    // The bound state must show the new mode too, so the rebuild has to come before the object is
    // loaded into the map.
    EXPECT_EQ(GXHost_GetState().texMap[2].wrapS, GX_MIRROR);
    p->SetClamp(5, 1); // not a mode: repeat, with a report
    p->UseTexture(GX_TEXMAP2, GX_TLUT0);
    EXPECT_EQ(p->GetTexObj().wrapS, GX_REPEAT);
    EXPECT_EQ(m_Reports.Count("Unsupported clamp type 5"), 1);
    p->Release();
}

TEST_F(BitmapTest, LoadOffTheGraphicsThreadWaitsForTheFinaliseList)
{
    tRecord r;
    tAssetFileImage file("Late.ast", "set order=big\n" + r.Text("Late") + Chunk("IMAG", "Rev", "zero:128"));
    tZQAssetPool::SetGroup("//Bmp");
    tZQAssetGroup* pGroup = tZQAssetPool::GetCurrentGroup();
    std::thread loader(
        [&]
        {
            // The worker selects the group itself, through the pointer taken on the test's thread,
            // so that the bitmap lands where Get looks for it.
            tZQAssetPool::SetGroup(pGroup);
            tZQAssetPool::Load("Late", &m_Block, true);
        });
    // Joining first means the checks below do not race with the loader.
    loader.join();
    tWIIBitmap* p = Get("Late");
    ASSERT_NE(p, nullptr);
    // The bitmap can already be found by name, but its texture object has no data until the
    // finalise list is flushed on this thread.
    EXPECT_FALSE(p->IsValid());
    EXPECT_EQ(p->GetTexObj().data, nullptr);
    EXPECT_TRUE(tZQAsset::IsAssetInFinaliseList(p));
    tZQAsset::FlushFinaliseList();
    EXPECT_TRUE(p->IsValid());
    EXPECT_EQ(p->GetTexObj().data, p->GetImageData());
}

// ---- Run-time bitmaps and compression ----------------------------------------------------------------------------

TEST_F(BitmapTest, CreateBitmapMakesADynamicBitmapOfAConsoleFormat)
{
    // 8 x 8 texels at four bits each fill 32 bytes, one whole tile.
    const std::vector<uint8_t> data = Pattern(32);
    tWIIBitmap* p =
        tWIIBitmap::CreateBitmap("//Bmp/White", 8, 8, GX_TF_I4, false, const_cast<uint8_t*>(data.data()), nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetImageSize(false), 32);
    EXPECT_EQ(Image(p), data);
    EXPECT_EQ(p->GetColourDepth(), 4);
    EXPECT_EQ(p->GetNumChannels(), 1);
    EXPECT_EQ(p->GetFilterMode(), FILTER_BILINEAR);
    EXPECT_EQ(p->IsDynamic(), 1);
    EXPECT_TRUE(p->IsValid());
    EXPECT_EQ(p->GetImageType(), tWIIBitmap::PLATFORM_WII);
    EXPECT_EQ(p->GetTexObj().format, GX_TF_I4);
    EXPECT_EQ(p->GetReferenceCount(), 1);
    // The same name finds the same bitmap and remakes it.
    tWIIBitmap* pAgain = tWIIBitmap::CreateBitmap("//Bmp/White", 16, 4, GX_TF_IA8, false, nullptr, nullptr);
    EXPECT_EQ(pAgain, p);
    EXPECT_EQ(p->GetImageSize(false), 128);
    EXPECT_EQ(p->GetAlpha(), 8);
    p->DecRef();

    tWIIBitmap* pIndexed = tWIIBitmap::CreateBitmap("//Bmp/Lookup", 16, 16, GX_TF_C8, true, nullptr, nullptr);
    ASSERT_NE(pIndexed, nullptr);
    // No palette was passed in, yet an indexed bitmap gets 256 entries of its own.
    EXPECT_EQ(pIndexed->GetClutSize(), 256);
    EXPECT_TRUE(pIndexed->OwnsCLUT());
    EXPECT_EQ(pIndexed->GetColourDepth(), 8);
    EXPECT_EQ(pIndexed->GetTexObj().indexed, 1);
    pIndexed->Release();

    // The hardware takes textures of at most 1024 texels a side. A refused size must answer null
    // and leave no bitmap behind under that name.
    EXPECT_EQ(tWIIBitmap::CreateBitmap("//Bmp/Huge", 2048, 8, GX_TF_I8, false, nullptr, nullptr), nullptr);
    EXPECT_EQ(Get("Huge"), nullptr);
}

TEST_F(BitmapTest, SharedCreateBitmapMapsItsFormats)
{
    tZQBitmap* p =
        tZQBitmap::CreateBitmap("//Bmp/Shared", 4, 4, BITMAP_NORMAL, tZQBitmap::BTYPE_8888, nullptr, nullptr, 0, 0);
    ASSERT_NE(p, nullptr);
    // The shared call returns the base type, so the cast is needed to ask for the console format.
    EXPECT_EQ(static_cast<tWIIBitmap*>(p)->GetImageFormat(), GX_TF_RGBA8);
    p->Release();
    // A format with no mapping here gives null and one report instead of a bitmap in some nearby
    // format.
    EXPECT_EQ(
        tZQBitmap::CreateBitmap("//Bmp/Fifteen", 4, 4, BITMAP_NORMAL, tZQBitmap::BTYPE_1555, nullptr, nullptr, 0, 0),
        nullptr);
    EXPECT_EQ(m_Reports.Count("tZQBitmap::CreateBitmap Format not supported or platform not implemented."), 1);
}

TEST_F(BitmapTest, CompressTurnsRGBA8IntoTheCompressedFormat)
{
    // Left half red, right half blue: each 4 x 4 block is one colour, which the compressed format holds exactly.
    std::vector<uint8_t> tiles =
        gxtest::Tile(GX_TF_RGBA8, 8, 8, [](uint32_t x, uint32_t) { return x < 4 ? 0xFFFF0000u : 0xFF0000FFu; });
    tWIIBitmap* p = tWIIBitmap::CreateBitmap("//Bmp/Squeeze", 8, 8, GX_TF_RGBA8, false, tiles.data(), nullptr);
    ASSERT_NE(p, nullptr);
    p->Compress();
    EXPECT_EQ(p->GetCompressionType(), tZQBitmap::COMPRESSION_S3TC);
    EXPECT_EQ(p->GetImageFormat(), GX_TF_CMPR);
    // Four blocks of eight bytes replace the 256 bytes of RGBA8.
    EXPECT_EQ(p->GetImageSize(true), 32);
    EXPECT_EQ(p->GetTexObj().format, GX_TF_CMPR);
    const std::vector<uint8_t> rgba = Decode(p);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
        {
            // Decoded texels are four bytes each, in the order red, green, blue, alpha.
            const uint8_t* t = &rgba[(y * 8 + x) * 4];
            EXPECT_EQ(t[0], x < 4 ? 255 : 0) << x << "," << y;
            EXPECT_EQ(t[2], x < 4 ? 0 : 255) << x << "," << y;
            EXPECT_EQ(t[3], 255);
        }
    p->Compress(); // already compressed: left alone
    EXPECT_EQ(p->GetImageSize(true), 32);
    p->Release();

    tWIIBitmap* pSixteen = tWIIBitmap::CreateBitmap("//Bmp/Sixteen", 8, 8, GX_TF_RGB565, false, nullptr, nullptr);
    ASSERT_NE(pSixteen, nullptr);
    // The pointer is kept to show that a refused compression does not replace the image.
    const void* pBefore = pSixteen->GetImageData();
    pSixteen->Compress();
    EXPECT_EQ(m_Reports.Count("Compression for other colour depths not yet implemented"), 1);
    EXPECT_EQ(pSixteen->GetImageData(), pBefore);
    EXPECT_EQ(pSixteen->GetCompressionType(), tZQBitmap::COMPRESSION_NONE);
    pSixteen->Release();
}

TEST_F(BitmapTest, CompressOfAMipMappedBitmapKeepsOnlyTheLevelItCompressed)
{
    tRecord r;
    r.Depth = 32;
    r.Mips = 1; // 256 + 64 bytes
    ASSERT_TRUE(Load(r.Text("Mipped") + Chunk("IMAG", "Rev", "zero:320")));
    tWIIBitmap* p = Get("Mipped");
    ASSERT_NE(p, nullptr);
    p->Compress();
    EXPECT_EQ(p->GetImageFormat(), GX_TF_CMPR);
    EXPECT_EQ(p->GetNumMipMaps(), 0);
    // The size covers all counted levels. Had the count stayed at 1, the 4 x 4 level would add a
    // further 32-byte tile and the answer would be 64. The bitmap came from Get, which keeps no
    // reference, so unlike the created ones it is not released here.
    EXPECT_EQ(p->GetImageSize(true), 32); // no level the block does not hold
    EXPECT_EQ(p->GetTexObj().mipmap, 0);
}
