// The console bitmap's image and palette chunks. Console chunks are read as they are; chunks written for other
// platforms are converted into the console's formats and cut into its texture tiles. Every size a chunk claims is
// checked against the bitmap's fields and the chunk before anything is claimed; a refused chunk sets the reader's
// error text, and the bitmap keeps no image or palette (tWIIBitmap::EndLoad).
#include "ZQBitmap/WIIBitmap.h"

#include "Platform/OS/OSCache.h"
#include "ZODov/ZODov.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQDebug/ZQDebug.h"

#include <cstring>
#include <vector>

namespace
{
// Both the image and the palette loaders claim their final blocks with these flags; the converted
// image adds ZERO to them.
constexpr uint32_t CLAIM_ALIGNED = tZODov::NORMAL | (5u << 8);
// The console's 14-bit index format addresses this many palette entries.
constexpr long MAX_CONSOLE_CLUT = 1L << 14;

// Returns false in every case, so a loader can record the reason and fail in a single return
// statement.
bool Refuse(const char* pText)
{
    tZQAssetErr::Set(pText);
    return false;
}

// Clearing the lowest set bit leaves 0 only for a power of two: 64 & 63 is 0, while 96 & 95 is 64.
// The range test comes first because 0 would pass the bit test as well.
bool IsPowerOfTwo(long Size)
{
    return Size >= 1 && Size <= tZQBitmap::MAX_SIZE && (Size & (Size - 1)) == 0;
}

// Writes byte by byte, so the result depends neither on the processor's byte order nor on the
// alignment of p: 0x1234 becomes 12 34.
void PutBE16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// A texel held as 0xAARRGGBB lands in memory as A, R, G, B. CutIntoTiles relies on that order when
// it splits 32-bit texels.
void PutBE32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// Cuts plain rows of texels (Depth bits each, rows of ceil(Width x Depth / 8) bytes, 16- and 32-bit texels
// big-endian) into the console's tiles; texels outside the image are 0.
void CutIntoTiles(const uint8_t* pPlain, uint8_t* pTiles, long Width, long Height, int Depth)
{
    // Rounds up to whole bytes: 5 texels of 4 bits are 20 bits and take 3 bytes. The plain buffer
    // must use the same row length.
    const long rowBytes = (Width * Depth + 7) / 8;
    // A 32-bit tile is 4 x 4 texels in 64 bytes, stored as two halves: 32 bytes of alpha and red
    // pairs, then 32 bytes of green and blue pairs. It therefore can't go through the row-by-row
    // copy used for the smaller depths.
    if (Depth == 32)
    {
        const long across = (Width + 3) / 4;
        const long down = (Height + 3) / 4;
        for (long ty = 0; ty < down; ++ty)
            for (long tx = 0; tx < across; ++tx)
            {
                uint8_t* pTile = pTiles + (ty * across + tx) * 64;
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                    {
                        const long x = tx * 4 + c;
                        const long y = ty * 4 + r;
                        uint8_t argb[4] = {0, 0, 0, 0};
                        // Sizes that are no multiple of 4 still fill whole tiles; the test keeps
                        // the copy from reading beyond the plain rows and leaves such texels 0.
                        if (x < Width && y < Height)
                            std::memcpy(argb, pPlain + y * rowBytes + x * 4, 4);
                        // The texel's place within each half. Row 1, column 2 gives i = 12, so
                        // alpha and red go to bytes 12 and 13, green and blue to bytes 44 and 45.
                        const int i = (r * 4 + c) * 2;
                        pTile[i] = argb[0];
                        pTile[i + 1] = argb[1];
                        pTile[32 + i] = argb[2];
                        pTile[32 + i + 1] = argb[3];
                    }
            }
        return;
    }
    // Tiles are 8 x 8 texels at 4 bits, 8 x 4 at 8 bits and 4 x 4 at 16 bits, which makes each of
    // them 32 bytes. The caller turns 24-bit texels into 32-bit ones before coming here.
    const long tileW = Depth == 4 ? 8 : Depth == 8 ? 8 : 4;
    const long tileH = Depth == 4 ? 8 : 4;
    const long tileRowBytes = tileW * Depth / 8;
    const long across = (Width + tileW - 1) / tileW;
    const long down = (Height + tileH - 1) / tileH;
    // Tiles follow one another without gaps, left to right and then down, so the output pointer
    // only ever moves forward. The caller must supply across x down x 32 bytes.
    uint8_t* pOut = pTiles;
    for (long ty = 0; ty < down; ++ty)
        for (long tx = 0; tx < across; ++tx)
            for (long r = 0; r < tileH; ++r)
                for (long k = 0; k < tileRowBytes; ++k)
                {
                    const long y = ty * tileH + r;
                    // The horizontal position is counted in bytes, not texels, so one comparison
                    // with rowBytes serves 4, 8 and 16 bits alike.
                    const long xb = tx * tileRowBytes + k;
                    *pOut++ = (y < Height && xb < rowBytes) ? pPlain[y * rowBytes + xb] : 0;
                }
}

// The transparent form of RGB5A3 for a value of A1 R5 G5 B5 with alpha 0: alpha 0 and the top four bits of each
// component.
uint16_t TransparentRGB5A3(uint16_t p)
{
    // The top bit of the result is 0, which selects the form with 3 alpha and 4 bits for each
    // component. Each shift drops a component's lowest bit and closes the gap: 0x7FFF becomes
    // 0x0FFF, and pure red 0x7C00 becomes 0x0F00.
    return static_cast<uint16_t>(((p >> 1) & 0x000F) | ((p >> 2) & 0x00F0) | ((p >> 3) & 0x0F00));
}

// The result includes the article because it is put straight into the log sentences. Null means
// the code is not one of the foreign platforms, and LoadForeign uses that as its test for an
// unknown one.
const char* ForeignName(uint32_t Code)
{
    switch (Code)
    {
    case tWIIBitmap::PLATFORM_PC:
        return "a PC";
    case tWIIBitmap::PLATFORM_PS2:
        return "a PS2";
    case tWIIBitmap::PLATFORM_XBOX:
        return "an XBox";
    case tWIIBitmap::PLATFORM_PSP:
        return "a PSP";
    default:
        return nullptr;
    }
}
} // namespace

// ---- Image chunk -------------------------------------------------------------------------------------------------

tWIIBitmap::tIMAG::tType& tWIIBitmap::tIMAG::GetChunkType()
{
    // One type object serves all image chunks. It is built on the first call, so it doesn't depend
    // on the order in which static objects of other files are constructed.
    static tType s_Type;
    return s_Type;
}

tZQAsset::tChunk* tWIIBitmap::tIMAG::tType::DoCreate(int32_t LocalID, tZQAsset& rParent)
{
    return new tIMAG(LocalID, rParent);
}

const tZQAsset::tChunk::tType* tWIIBitmap::tIMAG::GetType() const
{
    return &GetChunkType();
}

long tWIIBitmap::tIMAG::DoGetSize()
{
    return static_cast<long>(sizeof(tIMAG));
}

unsigned long tWIIBitmap::tIMAG::StartReference(tZQAsset&, tZQAsset&, unsigned long)
{
    return 7;
}

// Shares the image instead of copying it. The new bitmap drops what it held, takes the pointer and
// is marked as not owning it, so the block stays the source's to release and the source must
// outlive this use. TransferIMAG comes last, when the type and format are already in place.
bool tWIIBitmap::tIMAG::EndReference(tZQAsset& rNew, unsigned long, tZQAsset::tChunk*)
{
    tWIIBitmap& source = static_cast<tWIIBitmap&>(*GetParent());
    tWIIBitmap& bitmap = static_cast<tWIIBitmap&>(rNew);
    bitmap.DropImage();
    bitmap.m_pImage = source.m_pImage;
    bitmap.m_OwnImage = false;
    bitmap.m_ImageType = source.m_ImageType;
    bitmap.m_Format = source.m_Format;
    bitmap.TransferIMAG();
    return true;
}

// Reads the platform code, drops the old image and hands the remaining bytes to one of two
// loaders. Both set m_pImage only once the new block is complete, so a refusal on the way never
// leaves a half-filled image in the bitmap.
bool tWIIBitmap::tIMAG::Load(tZQAssetFile& rFile, long DataSize, long)
{
    tWIIBitmap& bitmap = static_cast<tWIIBitmap&>(*GetParent());
    uint32_t code = 0;
    if (DataSize < 4 || !rFile.Get32(&code))
        return Refuse("Image chunk without its platform code");
    // Must be set before the dispatch below, because LoadForeign takes the platform from this
    // field and not from a parameter.
    bitmap.m_ImageType = code;
    bitmap.DropImage();
    // The code's own 4 bytes are part of DataSize and must not be counted as texels.
    const long data = DataSize - 4;
    return code == PLATFORM_WII ? LoadConsole(bitmap, rFile, data) : LoadForeign(bitmap, rFile, data);
}

// Reads texels that are already in the console's tiles straight into their final block, without an
// intermediate buffer. The format and compression fields are settled first, since the expected
// size is worked out from the bitmap afterwards.
bool tWIIBitmap::tIMAG::LoadConsole(tWIIBitmap& rBitmap, tZQAssetFile& rFile, long Data)
{
    // An RGBA8 bitmap with only one or two channels really holds 8-bit intensity or 16-bit
    // intensity and alpha. Format and depth are changed together, before the size check, so that
    // both describe the narrower data.
    if (rBitmap.GetImageFormat() == GX_TF_RGBA8)
    {
        if (rBitmap.m_NumChannels == 2)
        {
            rBitmap.m_Format = GX_TF_IA8;
            rBitmap.m_ColourDepth = 16;
        }
        else if (rBitmap.m_NumChannels == 1)
        {
            rBitmap.m_Format = GX_TF_I8;
            rBitmap.m_ColourDepth = 8;
        }
    }
    // Loading goes on as if the data were uncompressed, and the size check below then decides
    // whether the chunk fits. Foreign chunks are refused outright in the same case.
    if (rBitmap.m_CompressionType != COMPRESSION_NONE && rBitmap.m_CompressionType != COMPRESSION_DXT1 &&
        rBitmap.m_CompressionType != COMPRESSION_S3TC)
    {
        ZQASSERT(false, "Unsupported compression type in tWIIBitmap::tIMAG::Load");
        rBitmap.m_CompressionType = COMPRESSION_NONE;
    }
    long expected = rBitmap.GetImageSize(true);
    if (expected <= 0)
        return Refuse("Image chunk of a bitmap whose size or format has no texture layout");
    // A wrong size is not fatal as long as the base level is there. If 2688 bytes are expected
    // with mipmaps and the base level needs 2048, a chunk of 2048 bytes loads without mipmaps, and
    // one of 2000 is refused.
    if (Data != expected)
    {
        ZQDebug_Printf("Incorrect image data on texture \"%s\" in file \"%s\".\nExpected %d Bytes but got %d Bytes, %d "
                       "Mipmaps, Width %d, Height %d\n",
                       rBitmap.GetName(), rFile.GetPathName() != nullptr ? rFile.GetPathName() : "",
                       static_cast<int>(expected), static_cast<int>(Data), rBitmap.m_NumMipMaps, rBitmap.m_Width,
                       rBitmap.m_Height);
        expected = rBitmap.GetImageSize(false);
        if (expected > Data)
            return Refuse("Image chunk holds less than the bitmap's base level");
        // Only the base level will be claimed and read, so the bitmap must not go on announcing
        // levels that have no memory behind them.
        rBitmap.m_NumMipMaps = 0;
    }
    void* pBlock = ZQCLAIM(static_cast<int32_t>(expected), CLAIM_ALIGNED);
    if (pBlock == nullptr)
        return Refuse("No memory for a bitmap image");
    // Surplus bytes are skipped so that the reader ends up behind the chunk's data. The block is
    // still only local here, so both failures have to release it.
    if (!rFile.Get8s(static_cast<uint8_t*>(pBlock), static_cast<int32_t>(expected)) ||
        (Data > expected && !rFile.Skip(Data - expected)))
    {
        tZODov::Release(pBlock);
        return Refuse("Image chunk cut short");
    }
    rBitmap.m_pImage = pBlock;
    rBitmap.m_OwnImage = true;
    // The graphics chip reads main memory and not the processor's cache, so the texels must be
    // written back before the texture is used.
    DCFlushRange(pBlock, static_cast<uint32_t>(expected));
    return true;
}

// Works in three steps: check everything that can be checked from the fields, turn the texels into
// plain rows in a temporary buffer, then cut those rows into tiles in the final block. Only the
// base level is converted.
bool tWIIBitmap::tIMAG::LoadForeign(tWIIBitmap& rBitmap, tZQAssetFile& rFile, long Data)
{
    const uint32_t code = rBitmap.m_ImageType;
    const char* pPlatform = ForeignName(code);
    const char* pPath = rFile.GetPathName() != nullptr ? rFile.GetPathName() : "";
    if (pPlatform == nullptr)
    {
        ZQASSERT(false, "Only support WII, PC, PS2 and XBox image chunks currently");
        return Refuse("Image chunk of an unknown platform");
    }
    ZQDebug_Printf("tWIIBitmap :: Loading %s bitmap image chunk (%s)\n", pPlatform, pPath);
    if (rBitmap.m_CompressionType != COMPRESSION_NONE)
    {
        ZQASSERT(false, "Compressed foreign textures are not supported.");
        return Refuse("Compressed foreign textures are not supported.");
    }
    const int depth = rBitmap.m_ColourDepth;
    if (depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
    {
        ZQASSERTF(false, ("Unknown bit-depth (%d) encountered.", depth));
        return Refuse("Unknown bit-depth");
    }
    if (depth == 4 && code != PLATFORM_PS2)
    {
        ZQASSERT(false, "4-bit textures are only supposed to exist for the PS2");
        return Refuse("4-bit textures are only supposed to exist for the PS2");
    }
    // PSP chunks carry texels this loader can convert only at 24 bits.
    if (code == PLATFORM_PSP && depth != 24)
        return Refuse("PSP image chunks are converted only at 24 bits");
    const long width = rBitmap.m_Width;
    const long height = rBitmap.m_Height;
    // The PS2 index formats are swizzled, and the unswizzling converts nothing for other sizes.
    // Without this check such an image would come out as index 0 throughout.
    if (code == PLATFORM_PS2 && depth <= 8 && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)))
        return Refuse("PS2 4- and 8-bit images must have power-of-two sizes");
    // 24-bit texels are widened to 32 bits, which suits only RGBA8 or a format that has not been
    // set (-1).
    if (rBitmap.m_Format != -1 && rBitmap.m_Format != GX_TF_RGBA8 && depth == 24)
        return Refuse("24-bit image chunk of a bitmap with another format");
    // The alpha depth chooses the 16-bit conversion further down: 0 passes the value through, 1
    // and 4 each have their own RGB5A3 form. PS2 texels only distinguish 0 from the rest.
    if (code != PLATFORM_PS2 && depth == 16 && rBitmap.m_Alpha != 0 && rBitmap.m_Alpha != 1 && rBitmap.m_Alpha != 4)
    {
        ZQASSERT(false, "Illegal alpha-depth!");
        return Refuse("Illegal alpha-depth!");
    }
    // Sizes count the base level alone: 64 x 64 texels at 24 bits need 12288 bytes. A longer chunk
    // is accepted and its remainder skipped at the end.
    const long texels = width * height;
    const long source = texels * depth / 8;
    if (source > Data)
        return Refuse("Image chunk holds fewer texels than the bitmap's size needs");

    // GetImageSize works from the bitmap's own fields, so depth and mipmap count are changed
    // before it is asked. The old values are kept to undo this if the size is refused or the read
    // fails.
    const int8_t oldDepth = rBitmap.m_ColourDepth;
    const int8_t oldMips = rBitmap.m_NumMipMaps;
    if (depth == 24)
        rBitmap.m_ColourDepth = 32;
    rBitmap.m_NumMipMaps = 0;
    const int outDepth = rBitmap.m_ColourDepth;
    const long tiled = rBitmap.GetImageSize(true);
    if (tiled <= 0)
    {
        rBitmap.m_ColourDepth = oldDepth;
        rBitmap.m_NumMipMaps = oldMips;
        return Refuse("Image chunk of a bitmap whose size or format has no texture layout");
    }

    // The plain rows, texels in the console's byte order.
    std::vector<uint8_t> plain(static_cast<size_t>((texels * outDepth + 7) / 8), 0);
    // A failed read is only noted here, so that the restoring of the fields stands in one place
    // after all the depth branches.
    bool bRead = true;
    if (depth <= 8)
    {
        std::vector<uint8_t> raw(static_cast<size_t>(source));
        bRead = source == 0 || rFile.Get8s(raw.data(), static_cast<int32_t>(source));
        if (bRead && code == PLATFORM_PS2)
            MSBitmap_UnTwiddlePS2(raw.data(), plain.data(), width, height, depth);
        else if (bRead)
            std::memcpy(plain.data(), raw.data(), raw.size());
    }
    else if (depth == 16)
    {
        std::vector<uint16_t> values(static_cast<size_t>(texels));
        bRead = texels == 0 || rFile.Get16s(values.data(), static_cast<int32_t>(texels));
        for (long i = 0; bRead && i < texels; ++i)
        {
            uint16_t p = values[static_cast<size_t>(i)];
            // PS2 texels have red in the low bits and blue above, so their ends are swapped first:
            // 0x001F becomes 0x7C00. Texels from other platforms already have red on top. With
            // alpha depth 4, three alpha bits are kept and the top bit cleared: 0xF123 becomes
            // 0x7123.
            if (code == PLATFORM_PS2)
            {
                p = static_cast<uint16_t>((p & 0x83E0) | ((p & 0x001F) << 10) | ((p >> 10) & 0x001F));
                // With alpha, an opaque texel already matches the RGB5A3 form whose top bit is 1
                // and stays as it is. Without alpha the result is RGB565: red and green move up
                // one bit and green's new lowest bit is 0, so 0x7FFF becomes 0xFFDF.
                if (rBitmap.m_Alpha != 0)
                    p = (p & 0x8000) ? p : TransparentRGB5A3(p);
                else
                    p = static_cast<uint16_t>(((p & 0x7FE0) << 1) | (p & 0x001F));
            }
            else if (rBitmap.m_Alpha == 1)
                p = (p & 0x8000) ? p : TransparentRGB5A3(p);
            else if (rBitmap.m_Alpha == 4)
                p = static_cast<uint16_t>(((p >> 1) & 0xF000) | (p & 0x0FFF));
            PutBE16(&plain[static_cast<size_t>(i) * 2], p);
        }
    }
    else if (depth == 24)
    {
        std::vector<uint8_t> raw(static_cast<size_t>(source));
        bRead = source == 0 || rFile.Get8s(raw.data(), static_cast<int32_t>(source));
        for (long i = 0; bRead && i < texels; ++i)
        {
            // The bytes come as blue, green, red. 10 20 30 (hex) becomes 0xFF302010, fully opaque,
            // and is stored as FF 30 20 10.
            const uint8_t* t = &raw[static_cast<size_t>(i) * 3];
            PutBE32(&plain[static_cast<size_t>(i) * 4],
                    0xFF000000u | (static_cast<uint32_t>(t[2]) << 16) | (static_cast<uint32_t>(t[1]) << 8) | t[0]);
        }
    }
    else
    {
        std::vector<uint32_t> values(static_cast<size_t>(texels));
        bRead = texels == 0 || rFile.Get32s(values.data(), static_cast<int32_t>(texels));
        for (long i = 0; bRead && i < texels; ++i)
        {
            uint32_t q = values[static_cast<size_t>(i)];
            if (code == PLATFORM_PS2)
            {
                // Swaps red and blue and keeps alpha and green in place: 0x80112233 becomes
                // 0x80332211.
                q = (q & 0xFF00FF00u) | ((q & 0xFF) << 16) | ((q >> 16) & 0xFF);
                // PS2 alpha counts 128 as fully opaque. Doubling stretches it to the console's
                // range, 64 to 128 and 127 to 254, and anything from 128 up becomes 255 instead of
                // overflowing the byte.
                const uint32_t a = q >> 24;
                q = (q & 0x00FFFFFFu) | ((a >= 128 ? 255u : a * 2) << 24);
            }
            PutBE32(&plain[static_cast<size_t>(i) * 4], q);
        }
    }
    if (!bRead)
    {
        rBitmap.m_ColourDepth = oldDepth;
        rBitmap.m_NumMipMaps = oldMips;
        return Refuse("Image chunk cut short");
    }

    // tiled was computed after the depth and mipmap count were changed, so it covers the padded
    // base level at the output depth, not at the depth of the chunk.
    uint8_t* pTiles = static_cast<uint8_t*>(ZQCLAIM(static_cast<int32_t>(tiled), CLAIM_ALIGNED | tZODov::ZERO));
    if (pTiles == nullptr)
        return Refuse("No memory for a bitmap image");
    CutIntoTiles(plain.data(), pTiles, width, height, outDepth);
    if (Data > source)
        rFile.Skip(Data - source);
    rBitmap.m_pImage = pTiles;
    rBitmap.m_OwnImage = true;
    DCFlushRange(pTiles, static_cast<uint32_t>(tiled));
    return true;
}

// ---- Palette chunk -----------------------------------------------------------------------------------------------

tWIIBitmap::tCLUT::tType& tWIIBitmap::tCLUT::GetChunkType()
{
    static tType s_Type;
    return s_Type;
}

tZQAsset::tChunk* tWIIBitmap::tCLUT::tType::DoCreate(int32_t LocalID, tZQAsset& rParent)
{
    return new tCLUT(LocalID, rParent);
}

const tZQAsset::tChunk::tType* tWIIBitmap::tCLUT::GetType() const
{
    return &GetChunkType();
}

// Adds 2 bytes for each entry, but only for a palette the bitmap owns. A palette shared through
// EndReference is counted with its source alone.
long tWIIBitmap::tCLUT::DoGetSize()
{
    const tWIIBitmap& bitmap = static_cast<const tWIIBitmap&>(*GetParent());
    return static_cast<long>(sizeof(tCLUT)) +
           (bitmap.m_OwnCLUT && bitmap.m_pCLUT != nullptr ? bitmap.m_ClutSize * 2 : 0);
}

unsigned long tWIIBitmap::tCLUT::StartReference(tZQAsset&, tZQAsset&, unsigned long)
{
    return 7;
}

// Shares the palette in the same way as the image: the source keeps ownership and must outlive the
// new bitmap's use of it. A source without a palette leaves the new bitmap without one, and there
// is then nothing to transfer.
bool tWIIBitmap::tCLUT::EndReference(tZQAsset& rNew, unsigned long, tZQAsset::tChunk*)
{
    tWIIBitmap& source = static_cast<tWIIBitmap&>(*GetParent());
    tWIIBitmap& bitmap = static_cast<tWIIBitmap&>(rNew);
    bitmap.DropCLUT();
    bitmap.m_pCLUT = source.m_pCLUT;
    bitmap.m_ClutSize = source.m_ClutSize;
    bitmap.m_CLUTType = source.m_CLUTType;
    bitmap.m_OwnCLUT = 0;
    if (bitmap.m_pCLUT != nullptr)
        bitmap.TransferCLUT();
    return true;
}

// Console palettes are 16-bit entries that are only put into byte order; foreign ones are 32-bit
// colours that are reduced to RGB5A3. On both paths the bitmap's fields are set after the last
// step that can fail.
bool tWIIBitmap::tCLUT::Load(tZQAssetFile& rFile, long DataSize, long)
{
    tWIIBitmap& bitmap = static_cast<tWIIBitmap&>(*GetParent());
    uint32_t code = 0;
    if (DataSize < 4 || !rFile.Get32(&code))
        return Refuse("Palette chunk without its platform code");
    bitmap.m_CLUTType = code;
    bitmap.DropCLUT();
    const long data = DataSize - 4;

    if (code == PLATFORM_WII)
    {
        const long entries = data / 2;
        if (entries < 1 || entries > MAX_CONSOLE_CLUT)
            return Refuse("Palette chunk with no entries or more than the index formats address");
        uint16_t* pCLUT = static_cast<uint16_t*>(ZQCLAIM(static_cast<int32_t>(entries * 2), CLAIM_ALIGNED));
        if (pCLUT == nullptr)
            return Refuse("No memory for a palette");
        std::vector<uint16_t> values(static_cast<size_t>(entries));
        if (!rFile.Get16s(values.data(), static_cast<int32_t>(entries)))
        {
            tZODov::Release(pCLUT);
            return Refuse("Palette chunk cut short");
        }
        // The processor reads its palettes in its own byte order.
        for (long i = 0; i < entries; ++i)
            PutBE16(reinterpret_cast<uint8_t*>(pCLUT) + i * 2, values[static_cast<size_t>(i)]);
        bitmap.m_pCLUT = pCLUT;
        bitmap.m_ClutSize = static_cast<int32_t>(entries);
        bitmap.m_OwnCLUT = 1;
        DCFlushRange(pCLUT, static_cast<uint32_t>(entries * 2));
        return true;
    }
    // PSP palettes are refused too, although ForeignName knows that platform. Past this point
    // ForeignName can't return null.
    if (code != PLATFORM_PC && code != PLATFORM_PS2 && code != PLATFORM_XBOX)
    {
        ZQASSERT(false, "Only support WII, PC, PS2 and XBox CLUT chunks currently supported.");
        return Refuse("Palette chunk of an unknown platform");
    }
    ZQDebug_Printf("tWIIBitmap :: Loading %s bitmap CLUT chunk\n", ForeignName(code));
    const long entries = data / 4;
    if (entries < 1 || entries > MAX_LOADED_CLUT)
        return Refuse("Palette chunk with no entries or more than 256");
    // The zeros matter for short PS2 palettes. The reordering below can ask for an entry beyond
    // those read: with 16 entries in an 8-bit bitmap, i = 8 looks up entry 16 and gets 0.
    uint32_t table[MAX_LOADED_CLUT] = {};
    if (!rFile.Get32s(table, static_cast<int32_t>(entries)))
        return Refuse("Palette chunk cut short");
    uint16_t* pCLUT = static_cast<uint16_t*>(ZQCLAIM(static_cast<int32_t>(entries * 2), CLAIM_ALIGNED));
    if (pCLUT == nullptr)
        return Refuse("No memory for a palette");
    static const uint8_t s_IndexLUT[32] = {0, 1, 2,  3,  4,  5,  6,  7,  16, 17, 18, 19, 20, 21, 22, 23,
                                           8, 9, 10, 11, 12, 13, 14, 15, 24, 25, 26, 27, 28, 29, 30, 31};
    for (long i = 0; i < entries; ++i)
    {
        long j = i;
        // PS2 palettes for 8-bit images are stored with parts of each group of 32 entries
        // exchanged; 4-bit ones are in plain order. The upper bits of i keep the group and the
        // table moves the entry within it: i = 40 gives 32 + 16 = 48.
        if (code == PLATFORM_PS2 && bitmap.m_ColourDepth != 4)
            j = (i & 0xE0) + s_IndexLUT[i & 31];
        const uint32_t v = table[j];
        const uint32_t A = v >> 24;
        const uint32_t B = (v >> 16) & 0xFF;
        const uint32_t G = (v >> 8) & 0xFF;
        const uint32_t R = v & 0xFF;
        uint32_t a = A;
        if (code == PLATFORM_PS2)
        {
            // After doubling, 31 is added so that the cut to three bits rounds up. Alpha 0 gives
            // 31 and stays fully transparent, alpha 1 gives 33 and reaches the first visible step,
            // and 97 gives 225, which already counts as opaque.
            a = A >= 128 ? 255 : A * 2;
            a = a <= 224 ? a + 31 : 255;
        }
        // From 224 up the three alpha bits would all be set, so the opaque form loses no alpha and
        // gains a fifth bit for each colour. With R = 255, G = 0, B = 128, an alpha of 128 gives
        // 0x4F08 and an alpha of 255 gives 0xFC10.
        const uint16_t out = a < 224
                                 ? static_cast<uint16_t>(((a & 0xE0) << 7) | ((R & 0xF0) << 4) | (G & 0xF0) | (B >> 4))
                                 : static_cast<uint16_t>(0x8000 | ((R & 0xF8) << 7) | ((G & 0xF8) << 2) | (B >> 3));
        PutBE16(reinterpret_cast<uint8_t*>(pCLUT) + i * 2, out);
    }
    bitmap.m_pCLUT = pCLUT;
    bitmap.m_ClutSize = static_cast<int32_t>(entries);
    bitmap.m_OwnCLUT = 1;
    DCFlushRange(pCLUT, static_cast<uint32_t>(entries * 2));
    return true;
}

// ---- PlayStation 2 unswizzling -----------------------------------------------------------------------------------

namespace
{
// Both tables take a block's position in a page, counted row by row, and give its block number.
// This one has 8 blocks a row, the 4-bit one below has 4.
const uint8_t s_BlockTable32[32] = {0, 1, 4,  5,  16, 17, 20, 21, 2,  3,  6,  7,  18, 19, 22, 23,
                                    8, 9, 12, 13, 24, 25, 28, 29, 10, 11, 14, 15, 26, 27, 30, 31};
const uint8_t s_BlockTable4[32] = {0,  2,  8,  10, 1,  3,  9,  11, 4,  6,  12, 14, 5,  7,  13, 15,
                                   16, 18, 24, 26, 17, 19, 25, 27, 20, 22, 28, 30, 21, 23, 29, 31};

// Holds, for each input byte or nibble of a 64-byte group, its place in the unswizzled group. The
// two halves serve even and odd groups, whose pattern differs only in which columns have bit 2 of
// the position flipped (e ^ 4).
struct tSwizzleTables
{
    uint8_t Lut8[128];
    uint8_t Lut4[256];
    tSwizzleTables()
    {
        for (int half = 0; half < 2; ++half)
        {
            for (int n = 0; n < 64; ++n)
            {
                const int r = n / 4, c = n % 4;
                const int base = 16 * (r / 8) + 8 * (c / 2), e = r % 8;
                const bool even = c % 2 == 0;
                // In the even half, byte 0 goes to place 0, byte 1 to 32 + 4 = 36 and byte 2 to 8.
                // Each half uses every place from 0 to 63 exactly once.
                Lut8[half * 64 + n] = static_cast<uint8_t>(half == 0 ? (even ? base + e : base + 32 + (e ^ 4))
                                                                     : (even ? base + (e ^ 4) : base + 32 + e));
            }
            for (int m = 0; m < 128; ++m)
            {
                const int r = m / 8, c = m % 8;
                const int base = 32 * (r / 8) + 8 * (c / 2), e = r % 8;
                const bool even = c % 2 == 0;
                // The same scheme in nibbles, 128 to a group: in the even half, nibble 1 goes to
                // 64 + 4 = 68.
                Lut4[half * 128 + m] = static_cast<uint8_t>(half == 0 ? (even ? base + e : base + 64 + (e ^ 4))
                                                                      : (even ? base + (e ^ 4) : base + 64 + e));
            }
        }
    }
};

const tSwizzleTables& Tables()
{
    static const tSwizzleTables s_Tables;
    return s_Tables;
}

// Copies Rows rows of Bytes bytes between strided buffers, touching no byte at or past either buffer's size.
void CopyRows(const uint8_t* pSrc, long SrcSize, long SrcOffset, long SrcStride, uint8_t* pDst, long DstSize,
              long DstOffset, long DstStride, long Rows, long Bytes)
{
    for (long row = 0; row < Rows; ++row)
    {
        const long s = SrcOffset + row * SrcStride;
        const long d = DstOffset + row * DstStride;
        for (long k = 0; k < Bytes; ++k)
        {
            if (d + k >= DstSize)
                break;
            // Missing source bytes are written as 0 and not left out, because the page buffer is
            // reused and would otherwise keep bytes of the page before.
            pDst[d + k] = s + k < SrcSize ? pSrc[s + k] : 0;
        }
    }
}

// One page of a PS2 texture; the page's input has 256 bytes a row. Blocks are BlockW x 16 texels.
void PageConv(const uint8_t* pInput, uint8_t* pOutput, long BlocksAcross, long BlocksDown, long OutRowBytes,
              const uint8_t* pBlockTable, void (*pConv)(unsigned char*, unsigned char*))
{
    // Goes through the output blocks in order, finds where each one lies in the swizzled page,
    // gathers its 256 bytes, lets pConv rearrange them and writes them as 16 rows of 16 bytes.
    for (long r = 0; r < BlocksDown; ++r)
        for (long q = 0; q < BlocksAcross; ++q)
        {
            const long idx = q + r * BlocksAcross;
            // The block tables have 32 entries, which is a whole page.
            if (idx >= 32)
                continue;
            const int b = pBlockTable[idx];
            int k = 0, c = 0;
            // Searches the 32-bit table backwards, from block number to position, as the input
            // page is laid out in 32-bit blocks. In a 4-bit page, position 1 holds block 2, which
            // the 32-bit table has at index 8, so k = 1 and c = 0.
            for (int t = 0; t < 32; ++t)
                if (s_BlockTable32[t] == b)
                {
                    k = t / 8;
                    c = t % 8;
                    break;
                }
            uint8_t block[256];
            uint8_t converted[256];
            for (int row = 0; row < 8; ++row)
                std::memcpy(block + row * 32, pInput + (k * 8 + row) * 256 + c * 32, 32);
            pConv(block, converted);
            for (int row = 0; row < 16; ++row)
                std::memcpy(pOutput + q * 16 + (r * 16 + row) * OutRowBytes, converted + row * 16, 16);
        }
}

// Checks both sides before returning, so a texture with two bad sides reports both. bNewline only
// changes the message text.
bool PS2SizesOk(unsigned long width, unsigned long height, bool bNewline)
{
    const bool wOk = width >= 1 && width <= 1024 && (width & (width - 1)) == 0;
    const bool hOk = height >= 1 && height <= 1024 && (height & (height - 1)) == 0;
    (void)bNewline;
    ZQASSERT(wOk, bNewline ? "4;Error : width is not 2^n\n" : "4;Error : width is not 2^n");
    ZQASSERT(hOk, bNewline ? "4;Error : height is not 2^n\n" : "4;Error : height is not 2^n");
    return wOk && hOk;
}
} // namespace

// Scatters each 64-byte group through the table, odd groups using its second half. Every output
// byte is written once, so the caller needn't clear the output, but the two buffers must not
// overlap.
void PS2_BlockConv8to32(unsigned char* p_input, unsigned char* p_output)
{
    const uint8_t* lut = Tables().Lut8;
    for (int g = 0; g < 4; ++g)
        for (int n = 0; n < 64; ++n)
            p_output[g * 64 + lut[(g & 1) * 64 + n]] = p_input[g * 64 + n];
}

void PS2_BlockConv4to32(unsigned char* p_input, unsigned char* p_output)
{
    const uint8_t* lut = Tables().Lut4;
    // Two nibbles are merged into each output byte with OR, so it has to start at 0.
    std::memset(p_output, 0, 256);
    for (int g = 0; g < 4; ++g)
        for (int n = 0; n < 64; ++n)
        {
            const uint8_t in = p_input[g * 64 + n];
            // The low nibble counts as the first of its byte, on input and output alike. For n = 0
            // the low nibble goes to place 0, the low half of byte 0, and the high one to place
            // 68, the low half of byte 34.
            const int nibbles[2] = {lut[(g & 1) * 128 + 2 * n], lut[(g & 1) * 128 + 2 * n + 1]};
            const uint8_t values[2] = {static_cast<uint8_t>(in & 0x0F), static_cast<uint8_t>(in >> 4)};
            for (int h = 0; h < 2; ++h)
            {
                uint8_t& out = p_output[g * 64 + nibbles[h] / 2];
                out |= (nibbles[h] % 2 == 0) ? values[h] : static_cast<uint8_t>(values[h] << 4);
            }
        }
}

void PS2_PageConv4to32(unsigned long width, unsigned long height, unsigned char* p_input, unsigned char* p_output)
{
    PageConv(p_input, p_output, static_cast<long>(width / 32), static_cast<long>(height / 16), 64, s_BlockTable4,
             PS2_BlockConv4to32);
}

// A full page of 128 x 64 texels gives 8 x 4 blocks and output rows of 128 bytes.
void PS2_PageConv8to32(unsigned long width, unsigned long height, unsigned char* p_input, unsigned char* p_output)
{
    PageConv(p_input, p_output, static_cast<long>(width / 16), static_cast<long>(height / 16), 128, s_BlockTable32,
             PS2_BlockConv8to32);
}

void PS2_Conv4to32(unsigned long width, unsigned long height, unsigned char* p_input, unsigned char* p_output)
{
    if (!PS2SizesOk(width, height, false))
        return;
    const long w = static_cast<long>(width), h = static_cast<long>(height);
    const long size = w * h / 2;
    const long px = (w - 1) / 128 + 1, py = (h - 1) / 128 + 1;
    // Row bytes and row count of one page, first for the swizzled source (sb, sr), then for the
    // output (db, dr). A full page is 8192 bytes on both sides. A single 64 x 64 page has sb = 128
    // and sr = 16, which is 2048 bytes, exactly its 4-bit size.
    long sb = 256, sr = 32, db = 64, dr = 128;
    if (px == 1)
        sr = w / 4, db = w / 2;
    if (py == 1)
        sb = h * 2, dr = h;
    std::vector<uint8_t> first(8192, 0), second(8192, 0);
    for (long j = 0; j < py; ++j)
        for (long i = 0; i < px; ++i)
        {
            CopyRows(p_input, size, j * px * sb * 32 + i * sb, px * sb, first.data(), 8192, 0, 256, sr, sb);
            PS2_PageConv4to32(128, 128, first.data(), second.data());
            CopyRows(second.data(), 8192, 0, 64, p_output, size, j * px * db * 128 + i * db, px * db, dr, db);
        }
}

void PS2_Conv8to32(unsigned long width, unsigned long height, unsigned char* p_input, unsigned char* p_output)
{
    // The conversion is defined for power-of-two sizes only; others convert nothing.
    if (!PS2SizesOk(width, height, true))
        return;
    const long w = static_cast<long>(width), h = static_cast<long>(height);
    const long size = w * h;
    const long px = (w - 1) / 128 + 1, py = (h - 1) / 64 + 1;
    // As in the 4-bit version, but a page is 128 x 64 texels and the two sides trade roles: the
    // width now shortens the source rows and the height reduces their number. A 64 x 32 texture
    // reads 16 rows of 128 bytes.
    long sb = 256, sr = 32, db = 128, dr = 64;
    if (px == 1)
        sb = w * 2, db = w;
    if (py == 1)
        sr = h / 2, dr = h;
    std::vector<uint8_t> first(8192, 0), second(8192, 0);
    for (long j = 0; j < py; ++j)
        for (long i = 0; i < px; ++i)
        {
            // Pages lie side by side, so a source row spans px pages. At 256 x 128, the page with
            // i = 1 and j = 1 starts at 2 x 256 x 32 + 256 = 16640 and its rows are 512 bytes
            // apart.
            CopyRows(p_input, size, j * px * sb * sr + i * sb, px * sb, first.data(), 8192, 0, 256, sr, sb);
            PS2_PageConv8to32(128, 64, first.data(), second.data());
            CopyRows(second.data(), 8192, 0, 128, p_output, size, j * px * db * 64 + i * db, px * db, dr, db);
        }
}

// Both buffers must hold Width x Height x BPP / 8 bytes. At 4 and 8 bits a refused size leaves
// pDest untouched; other depths are not swizzled here and are copied as they are.
void MSBitmap_UnTwiddlePS2(unsigned char* pSource, unsigned char* pDest, long Width, long Height, long BPP)
{
    if (BPP == 4)
        PS2_Conv4to32(static_cast<unsigned long>(Width), static_cast<unsigned long>(Height), pSource, pDest);
    else if (BPP == 8)
        PS2_Conv8to32(static_cast<unsigned long>(Width), static_cast<unsigned long>(Height), pSource, pDest);
    else if (Width > 0 && Height > 0 && BPP > 0)
        std::memcpy(pDest, pSource, static_cast<size_t>(Width * Height * BPP / 8));
}
