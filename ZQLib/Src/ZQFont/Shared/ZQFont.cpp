// Font files, the character map, kerning and the measurements of text.
#include "ZQFont/ZQFont.h"

#include "ZODov/ZODov.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFile/ZQFile.h"
#include "ZQFont/Shared/ZQFontInternal.h"
#include "ZQText/ZQFontEncode.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

// Turns a font file held in memory into one claimed block, maps characters to its glyphs and
// measures text with them. Loading parses and checks the bytes, attaches the glyph bitmaps and
// then applies the current character replacement to the new font. Measuring decodes text into
// codes, each a glyph index plus 32, and adds up advances from the kerning table or the glyph
// widths. The replacement settings, the default font and the link count are shared by all calls,
// and nothing here locks them. A replacement should be set before fonts are loaded, because
// setting it changes no glyphs of fonts already loaded.
msfont_globals gMSFont = {nullptr, nullptr, 32, 0, 100, nullptr, nullptr, 1.0f, "corvane/def_font", 0};

namespace
{
// 0 means no replacement is set.
uint16_t s_ReplacementChar = 0;
// A list ended by a 0 character. Only the pointer is kept, so the caller's array must stay valid
// while it is set.
const uint16_t* s_pTreatAsUnmapped = nullptr;
long s_NumLinks = 0;

// Where one part of the font's block starts, each aligned for what it holds.
constexpr size_t AlignUp(size_t n, size_t a)
{
    // Rounds n up to a multiple of a: 13 with alignment 8 gives 20 / 8 * 8 = 16, and 16 stays 16.
    // The alignment must not be 0.
    return (n + a - 1) / a * a;
}

// Little-endian fields of a file held in memory, every read checked against its end.
class tReader
{
  public:
    tReader(const uint8_t* p, size_t size) : m_p(p), m_Size(size) {}
    // m_Pos never passes m_Size, so the subtraction cannot wrap. Testing m_Pos + n instead could
    // overflow for a huge n.
    bool Has(size_t n) const { return n <= m_Size - m_Pos; }
    size_t Left() const { return m_Size - m_Pos; }
    bool U8(uint8_t& v)
    {
        if (!Has(1))
            return false;
        v = m_p[m_Pos++];
        return true;
    }
    bool U32(uint32_t& v)
    {
        if (!Has(4))
            return false;
        // Built byte by byte, so the result depends on neither the machine's byte order nor the
        // alignment of the data: 78 56 34 12 gives 0x12345678.
        v = static_cast<uint32_t>(m_p[m_Pos]) | (static_cast<uint32_t>(m_p[m_Pos + 1]) << 8) |
            (static_cast<uint32_t>(m_p[m_Pos + 2]) << 16) | (static_cast<uint32_t>(m_p[m_Pos + 3]) << 24);
        m_Pos += 4;
        return true;
    }
    bool S32(int32_t& v)
    {
        uint32_t u = 0;
        if (!U32(u))
            return false;
        v = static_cast<int32_t>(u);
        return true;
    }
    bool F32(float& v)
    {
        uint32_t u = 0;
        if (!U32(u))
            return false;
        // Copies the bit pattern; a conversion from the integer would change the value. Infinities
        // and NaN pass through here and are left to the caller to refuse.
        std::memcpy(&v, &u, 4);
        return true;
    }
    bool S16(int16_t& v)
    {
        if (!Has(2))
            return false;
        // Goes through the unsigned type so the top bit becomes the sign: FF FF gives -1, which
        // the character map uses as a missing glyph.
        v = static_cast<int16_t>(static_cast<uint16_t>(m_p[m_Pos] | (m_p[m_Pos + 1] << 8)));
        m_Pos += 2;
        return true;
    }
    bool Bytes(uint8_t* pDest, size_t n)
    {
        if (!Has(n))
            return false;
        // An empty file's vector may hand out a null pointer, which memcpy must not get even for 0
        // bytes.
        if (n > 0)
            std::memcpy(pDest, m_p + m_Pos, n);
        m_Pos += n;
        return true;
    }
    bool Skip(size_t n)
    {
        if (!Has(n))
            return false;
        m_Pos += n;
        return true;
    }

  private:
    const uint8_t* m_p;
    size_t m_Size;
    size_t m_Pos = 0;
};

// Glyph positions beyond this are no page of any font; it keeps every later conversion to a page number defined.
constexpr float kMaxGlyphValue = 1.0e6f;

// Always returns false, so a caller that needs a null pointer returns that itself, in places
// through the comma operator.
bool Refuse(const char* pPath, const char* pWhy)
{
    ZQDebug_Printf("Font file '%s' refused: %s\n", pPath, pWhy);
    ZQASSERTF(false, ("Font file '%s' refused: %s", pPath, pWhy));
    return false;
}

// The header fields of a font file, in file order.
struct tHeader
{
    uint8_t Height, ShiftChars, BaseLine, Version;
    int32_t NoOfChars, ExtraLineHeight, GlyphSpacing, GlyphRenderBorder;
    uint32_t Kerning, CustomMaterial;
    uint8_t CharLookUp[256];
    int32_t NoOfTextures;
};

// Reads and checks the whole font from the file's bytes into one claimed block; null (with the report) when any
// part does not fit the file or names something outside it.
msfont* ParseFont(const uint8_t* pData, size_t Size, const char* pPath)
{
    // Everything that decides the block's size is checked before the block is claimed, so the
    // early refusals have nothing to release. After the claim, every refusal must release the
    // block first.
    tReader r(pData, Size);
    tHeader h{};
    uint32_t placeholder = 0;
    if (!r.U8(h.Height) || !r.U8(h.ShiftChars) || !r.U8(h.BaseLine) || !r.U8(h.Version))
        return Refuse(pPath, "the header is cut short"), nullptr;
    if (h.Version < 3)
    {
        Refuse(pPath, "there is no support for legacy fonts - reexport required");
        return nullptr;
    }
    if (!r.S32(h.NoOfChars) || !r.S32(h.ExtraLineHeight))
        return Refuse(pPath, "the header is cut short"), nullptr;
    // Version 3 files hold neither field and keep these defaults, version 4 adds the spacing, and
    // version 5 and later hold both.
    h.GlyphSpacing = 1;
    h.GlyphRenderBorder = 0;
    if ((h.Version >= 4 && !r.S32(h.GlyphSpacing)) || (h.Version >= 5 && !r.S32(h.GlyphRenderBorder)))
        return Refuse(pPath, "the header is cut short"), nullptr;
    // The two placeholder words are read only to keep the position right. The kerning word serves
    // just as a flag: any value but 0 means a table follows the character map.
    if (!r.U32(placeholder) || !r.U32(h.Kerning) || !r.U32(h.CustomMaterial) || !r.Bytes(h.CharLookUp, 256) ||
        !r.S32(h.NoOfTextures) || !r.U32(placeholder))
        return Refuse(pPath, "the header is cut short"), nullptr;
    if (h.NoOfChars < 1 || h.NoOfChars > 63999)
        return Refuse(pPath, "corrupt font or your platform endian is incorrect (glyph count)"), nullptr;
    if (h.NoOfTextures < 0 || h.NoOfTextures > 255)
        return Refuse(pPath, "the page count is out of range"), nullptr;
    if (h.CustomMaterial != 0)
        return Refuse(pPath, "the material word is not 0 (a font's material is given at run time)"), nullptr;
    const size_t chars = static_cast<size_t>(h.NoOfChars);
    // A glyph record is six 4-byte floats, 24 bytes.
    if (!r.Has(chars * 24))
        return Refuse(pPath, "the glyph records are cut short"), nullptr;
    // The glyphs are read after the block is claimed; the map's size comes after them.
    tReader glyphs = r;
    r.Skip(chars * 24);
    int32_t mappings = 0;
    if (!r.S32(mappings))
        return Refuse(pPath, "the character map is cut short"), nullptr;
    if (mappings < 0 || mappings > 255)
        return Refuse(pPath, "the character map's page count is out of range"), nullptr;
    // Indexed by a character's high byte. 255 marks a range without a page, which is why at most
    // 255 pages, numbered 0 to 254, are accepted.
    uint8_t mapTable[256];
    if (!r.Bytes(mapTable, 256) || !r.Has(static_cast<size_t>(mappings) * 512))
        return Refuse(pPath, "the character map is cut short"), nullptr;
    for (int i = 0; i < 256; ++i)
        if (mapTable[i] != 255 && mapTable[i] >= mappings)
            return Refuse(pPath, "the character map names a page it does not hold"), nullptr;
    tReader fixups = r;
    // Cannot fail, because the room for all pages, 256 entries of 2 bytes each, was tested above.
    r.Skip(static_cast<size_t>(mappings) * 512);
    // Kerning covers at most the first 128 glyphs, and fewer when the font is smaller.
    const size_t rows = chars < 128 ? chars : 128;
    size_t stride = 0;
    if (h.Kerning != 0)
    {
        if (h.ShiftChars > 15)
            return Refuse(pPath, "the kerning table's row stride is out of range"), nullptr;
        // A shift of 7 gives rows of 128 bytes, enough for any font. A shift of 6 gives 64, which
        // a font of 100 glyphs is refused for.
        stride = size_t{1} << h.ShiftChars;
        // A row shorter than the glyphs that take part would put pairs in the next row.
        if (stride < rows)
            return Refuse(pPath, "issue with number of kerning chars"), nullptr;
        if (!r.Has(rows * stride))
            return Refuse(pPath, "the kerning table is cut short"), nullptr;
    }

    // The block, sized from its layout: record, glyphs, map with its pages, kerning rows.
    const size_t glyphsAt = AlignUp(sizeof(msfont), alignof(msfontchar));
    const size_t mapAt = AlignUp(glyphsAt + chars * sizeof(msfontchar), alignof(MappingTable));
    const size_t pagesAt = AlignUp(mapAt + sizeof(MappingTable), alignof(int16_t));
    const size_t kerningAt = pagesAt + static_cast<size_t>(mappings) * 512;
    // Without kerning the stride is still 0, so the table adds nothing to the size.
    const size_t total = kerningAt + rows * stride;
    // One claim holds all the parts, so releasing the font's pointer frees the glyphs, the map and
    // the kerning too. None of them may be released alone.
    void* pBlock = ZQCLAIM(static_cast<int32_t>(total), tZODov::NORMAL | tZODov::ZERO);
    if (pBlock == nullptr)
        return Refuse(pPath, "no memory for the font"), nullptr;
    uint8_t* pBytes = static_cast<uint8_t*>(pBlock);
    msfont* pFont = new (pBlock) msfont{};
    pFont->Height = h.Height;
    pFont->ShiftChars = h.ShiftChars;
    pFont->BaseLine = h.BaseLine;
    pFont->Version = h.Version;
    pFont->NoOfChars = h.NoOfChars;
    pFont->ExtraLineHeight = h.ExtraLineHeight;
    pFont->GlyphSpacing = h.GlyphSpacing;
    pFont->GlyphRenderBorder = h.GlyphRenderBorder;
    std::memcpy(pFont->CharLookUp, h.CharLookUp, 256);
    pFont->NoOfTextures = h.NoOfTextures;
    pFont->Characters = reinterpret_cast<msfontchar*>(pBytes + glyphsAt);
    for (size_t i = 0; i < chars; ++i)
    {
        msfontchar& g = pFont->Characters[i];
        float* pField[6] = {&g.TopLeftU, &g.TopLeftV, &g.Width, &g.Height, &g.HOffset, &g.VOffset};
        for (float* pValue : pField)
        {
            // The result can be ignored, as the room for all records was tested before the copy of
            // the reader was made. Only the values themselves remain to be checked.
            glyphs.F32(*pValue);
            if (!std::isfinite(*pValue) || std::fabs(*pValue) > kMaxGlyphValue)
            {
                tZODov::Release(pBlock);
                return Refuse(pPath, "a glyph record holds a value out of range"), nullptr;
            }
        }
    }
    MappingTable* pMap = new (pBytes + mapAt) MappingTable{};
    pMap->Mappings = mappings;
    std::memcpy(pMap->MapTable, mapTable, 256);
    pMap->Unicode_Fixup = reinterpret_cast<int16_t(*)[256]>(pBytes + pagesAt);
    for (int32_t page = 0; page < mappings; ++page)
        for (int i = 0; i < 256; ++i)
        {
            int16_t& entry = pMap->Unicode_Fixup[page][i];
            fixups.S16(entry);
            // Negative entries are let through on purpose of the map: Lookup answers them as
            // unmapped. Only an index past the last glyph is refused.
            if (entry >= h.NoOfChars)
            {
                tZODov::Release(pBlock);
                return Refuse(pPath, "the character map names a glyph the font does not hold"), nullptr;
            }
        }
    pFont->pMappingTable = pMap;
    if (h.Kerning != 0)
    {
        pFont->pKerning = pBytes + kerningAt;
        pFont->KerningSize = static_cast<int32_t>(rows * stride);
        // Rows of K bytes, each followed by the rest of its stride.
        for (size_t row = 0; row < rows; ++row)
            r.Bytes(pFont->pKerning + row * stride, stride);
    }
    return pFont;
}

// The replacement applied to glyph Dest: glyph Src's record and kerning.
void CopyGlyph(msfont* pFont, long Dest, long Src)
{
    // Equal or out-of-range indices change nothing, so callers need not test them.
    if (Dest == Src || Dest < 0 || Src < 0 || Dest >= pFont->NoOfChars || Src >= pFont->NoOfChars)
        return;
    pFont->Characters[Dest] = pFont->Characters[Src];
    ZQFont_ReplaceKernedWidth(pFont, Dest, Src);
}

// Finds a glyph in two steps: the high byte picks a page and the low byte an entry in it, so
// 0x0153 reads entry 0x53 of page MapTable[1]. Returns -1 for a missing font, map, page or glyph.
long Lookup(const msfont* pFont, uint16_t c)
{
    const MappingTable* pMap = pFont != nullptr ? pFont->pMappingTable : nullptr;
    if (pMap == nullptr)
        return -1;
    const uint8_t page = pMap->MapTable[c >> 8];
    if (page >= 255 || page >= pMap->Mappings)
        return -1;
    const int16_t glyph = pMap->Unicode_Fixup[page][c & 0xFF];
    return glyph >= 0 && glyph < pFont->NoOfChars ? glyph : -1;
}

// Tries the character, then the replacement, then gives NotFound. It calls itself at most once:
// the second call has c equal to r, and both branches that recurse test for that. Dropping either
// test would recurse without end when the replacement has no glyph.
long FixupWith(const msfont* pFont, uint16_t c, long NotFound)
{
    const uint16_t r = s_ReplacementChar;
    // A listed character goes to the replacement even when the font has a glyph for it.
    if (r != 0 && c != r && IsCharToTreatAsUnmapped(c))
        return FixupWith(pFont, r, NotFound);
    const long glyph = Lookup(pFont, c);
    if (glyph >= 0)
        return glyph;
    if (r != 0 && c != r)
        return FixupWith(pFont, r, NotFound);
    return NotFound;
}
} // namespace

// ---- Style -----------------------------------------------------------------------------------------------------

zqfontstyle::zqfontstyle()
{
    // Clears every byte, pFont included, so a member that needs its own constructor or a virtual
    // method would be damaged by this.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    // A scale left at 0 would make embedded sprites measure as nothing.
    m_XScale = m_YScale = m_XTextScale = m_YTextScale = 1.0f;
}

// ---- Files -----------------------------------------------------------------------------------------------------

msfont* ZQFont_LoadFont(const char* pFilePath)
{
    if (pFilePath == nullptr)
        return nullptr;
    char path[512];
    // The 5 covers the '.', "fnt" and the terminator, so 507 characters is the longest path taken.
    // The test has to come first, because ZQFile_AddExtension is not told the buffer's size.
    if (std::strlen(pFilePath) + 5 > sizeof path)
    {
        Refuse(pFilePath, "the path is too long");
        return nullptr;
    }
    ZQFile_AddExtension(pFilePath, "fnt", path);
    std::vector<uint8_t> bytes;
    {
        tZQAssetFile file;
        if (!file.Open(path))
        {
            ZQASSERTF(false, ("Failed to load FNT file '%s'", path));
            return nullptr;
        }
        file.SetPathName(path);
        const long size = file.GetSize();
        // The limit is 64 MiB, which also keeps the conversion to a 32-bit count below in range.
        if (size < 0 || size > (64 << 20))
        {
            Refuse(path, "the file's size is out of range");
            return nullptr;
        }
        bytes.resize(static_cast<size_t>(size));
        if (size > 0 && !file.Get8s(bytes.data(), static_cast<int32_t>(size)))
        {
            Refuse(path, "the file could not be read");
            return nullptr;
        }
        file.Close();
    }
    // From here the font is owned by this method, and each failure below has to release it.
    msfont* pFont = ParseFont(bytes.data(), bytes.size(), path);
    if (pFont == nullptr)
        return nullptr;
    // Takes the caller's name, not the one with the "fnt" extension.
    tZQAssetBlock* pBlock = ZQBitmap_LoadMaps(pFilePath);
    if (pBlock == nullptr)
    {
        ZQASSERTF(false, ("Failed to load font texture file '%s'", pFilePath));
        tZODov::Release(pFont);
        return nullptr;
    }
    // Every page the glyphs are drawn from must be a bitmap of the block.
    bool bPagesOk = pFont->NoOfTextures <= pBlock->GetNumIndicesInBlock();
    for (long i = 0; bPagesOk && i < pFont->NoOfTextures; ++i)
    {
        const tZQAsset* pAsset = pBlock->GetAsset(i);
        // The type is compared before the casts, which check nothing themselves.
        bPagesOk = pAsset != nullptr && pAsset->GetTypeID() == tZQBitmap::TypeID() &&
                   static_cast<const tZQBitmap*>(pAsset)->GetWidth() > 0 &&
                   static_cast<const tZQBitmap*>(pAsset)->GetHeight() > 0;
    }
    if (!bPagesOk)
    {
        Refuse(path, "the glyph pages do not match the font");
        ZQBitmap_ReleaseMaps(pBlock);
        tZODov::Release(pFont);
        return nullptr;
    }
    // Hands the bitmaps to the font; ZQFont_ReleaseFont releases them through this pointer.
    pFont->pAssetBlock = pBlock;
    // Rewrites the new font's empty and listed glyphs, so text that reaches them directly by code
    // shows the replacement as well.
    if (s_ReplacementChar != 0)
        ZQFont_SetUnmappedCharReplacement(pFont, s_ReplacementChar);
    return pFont;
}

void ZQFont_ReleaseFont(msfont* pFont)
{
    if (pFont == nullptr)
        return;
    // Cleared so that later measurements without a font do not use freed memory. Styles that still
    // point to this font are not touched and must not be used again.
    if (gMSFont.pDefaultFont == pFont)
        gMSFont.pDefaultFont = nullptr;
    // Has to come before the font's release, since the pointer is read from the font's block.
    ZQBitmap_ReleaseMaps(pFont->pAssetBlock);
    tZODov::Release(pFont);
}

void ZQFont_SetDefault(const char* pName, float Scale)
{
    // A null name keeps the current path, while the scale is set either way. No font is loaded
    // here.
    if (pName != nullptr)
        gMSFont.m_pPath = pName;
    gMSFont.m_DefaultFontScale = Scale;
}

// ---- Characters ------------------------------------------------------------------------------------------------

void ZQFont_SetUnmappedCharReplacement(uint16_t UnicodeChar, const uint16_t* pTreatAsUnmappedUnicodeChars)
{
    // Takes effect at once for lookups through the character map. Glyph records are changed only
    // by the overload that takes a font.
    s_ReplacementChar = UnicodeChar;
    s_pTreatAsUnmapped = pTreatAsUnmappedUnicodeChars;
}

bool IsCharToTreatAsUnmapped(uint16_t UnicodeChar)
{
    for (const uint16_t* p = s_pTreatAsUnmapped; p != nullptr && *p != 0; ++p)
        if (*p == UnicodeChar)
            return true;
    return false;
}

void ZQFont_SetUnmappedCharReplacement(msfont* pFont, uint16_t r)
{
    if (pFont == nullptr || r == 0)
        return;
    // Up to 127 the glyph is the character less 32, so '?' (63) is glyph 31, and a control
    // character comes out negative and ends the call. Above that the map decides.
    const long g = r > 127 ? ZQFont_FixupUnicode(pFont, r) : static_cast<long>(r) - 32;
    if (g < 0 || g >= pFont->NoOfChars)
        return;
    for (long i = 0; i < pFont->NoOfChars; ++i)
    {
        const msfontchar& c = pFont->Characters[i];
        // A glyph under 1.001 in both directions counts as empty and is overwritten for good. The
        // replacement glyph itself is left out.
        if (i != g && c.Width < 1.001f && c.Height < 1.001f)
            CopyGlyph(pFont, i, g);
    }
    for (const uint16_t* p = s_pTreatAsUnmapped; p != nullptr && *p != 0; ++p)
    {
        // The lookup without replacement is needed here: the others would turn a listed character
        // into the replacement itself, and its own glyph would never be overwritten.
        const long glyph = ZQFont_FixupUnicodeWErrNoReplacement(pFont, *p);
        if (glyph >= 0)
            CopyGlyph(pFont, glyph, g);
    }
}

// Never reports a miss: a character with neither glyph nor replacement gives glyph 0, which is
// code 32.
long ZQFont_FixupUnicode(const msfont* pFont, uint16_t UnicodeChar)
{
    return FixupWith(pFont, UnicodeChar, 0);
}

// Like ZQFont_FixupUnicode, the replacement is tried first, but a miss gives -1.
long ZQFont_FixupUnicodeWErr(const msfont* pFont, uint16_t UnicodeChar)
{
    return FixupWith(pFont, UnicodeChar, -1);
}

// Looks only at the font's map and ignores both the replacement and the list.
long ZQFont_FixupUnicodeWErrNoReplacement(const msfont* pFont, uint16_t UnicodeChar)
{
    return Lookup(pFont, UnicodeChar);
}

const msfontchar* ZQFont_GetGlyph(const msfont* pFont, long Code)
{
    // 'A' (65) is glyph 33. Codes below 32, such as a line feed, have no glyph and give null.
    const long glyph = Code - 32;
    if (pFont == nullptr || glyph < 0 || glyph >= pFont->NoOfChars)
        return nullptr;
    return &pFont->Characters[glyph];
}

long ZQFont_GetKernedWidth(const msfont* pFont, long Char1, long Char2)
{
    // Code 128 is measured as a space on either side of the pair.
    if (Char1 == 128)
        Char1 = 32;
    if (Char2 == 128)
        Char2 = 32;
    if (Char1 < 32 || pFont == nullptr)
        return 0;
    const unsigned long a = static_cast<unsigned long>(Char1 - 32);
    // A second code below 32, such as the 0 at the end of the text, wraps to a huge value. It then
    // fails the range test and the fallback below is used.
    const unsigned long b = static_cast<unsigned long>(Char2 - 32);
    const unsigned long rows = pFont->NoOfChars < 128 ? static_cast<unsigned long>(pFont->NoOfChars) : 128;
    // Only pairs inside the table's rows take part; the rest fall back to width and spacing.
    if (pFont->pKerning != nullptr && a < 127 && b < 127 && a < rows && b < rows)
        return pFont->pKerning[(a << pFont->ShiftChars) + b];
    // The table holds whole advances, not corrections: with a shift of 7, 'A' then 'V' reads entry
    // 33 * 128 + 54 = 4278. Without an entry, a width of 7.8 and a spacing of 1 give 7 + 1 = 8.
    const msfontchar* pGlyph = ZQFont_GetGlyph(pFont, Char1);
    return pFont->GlyphSpacing + (pGlyph != nullptr ? static_cast<long>(pGlyph->Width) : 0);
}

void ZQFont_ReplaceKernedWidth(msfont* pFont, long Dest, long Src)
{
    if (pFont == nullptr || pFont->pKerning == nullptr || Dest >= 127 || Src >= 127 || Dest < 0 || Src < 0)
        return;
    // Stops at 127 glyphs, the same bound ZQFont_GetKernedWidth applies to both sides of a pair.
    const long n = pFont->NoOfChars < 127 ? pFont->NoOfChars : 127;
    const long stride = 1L << pFont->ShiftChars;
    if (n > stride)
    {
        ZQASSERT(false, "Issue with number of kerning chars");
        return;
    }
    if (Dest >= n || Src >= n)
        return;
    uint8_t* pK = pFont->pKerning;
    // The row holds the pairs that Dest begins, and the loop below copies the column of pairs it
    // ends. Both are needed for Dest to space like Src, and the pair of Dest with itself ends up
    // with Src's value for Src with itself.
    std::memmove(pK + Dest * stride, pK + Src * stride, static_cast<size_t>(n));
    for (long row = 0; row < n; ++row)
        pK[row * stride + Dest] = pK[row * stride + Src];
}

// ---- Measuring -------------------------------------------------------------------------------------------------

float ZQFont_GetHeight(const zqfontstyle* pFontStyle, bool bFontScaling)
{
    const msfont* pFont = pFontStyle != nullptr ? pFontStyle->pFont : nullptr;
    const bool bDefault = pFont == nullptr;
    if (bDefault)
        pFont = gMSFont.pDefaultFont;
    // 14 stands in when there is neither a font in the style nor a default one.
    float height = pFont != nullptr ? static_cast<float>(pFont->Height) : 14.0f;
    if (bFontScaling && pFontStyle != nullptr)
        height *= pFontStyle->GetTotalYScale();
    // The default font's own scale applies even when bFontScaling is false, but not when a style
    // names its font.
    if (bDefault && pFont != nullptr)
        height *= gMSFont.m_DefaultFontScale;
    return height;
}

long ZQFont_GetNumLinks()
{
    return s_NumLinks;
}

void ZQFontInternal_SetNumLinks(long Count)
{
    s_NumLinks = Count;
}

// Reads one code and moves the string past it. At the end it returns 0 and stays on the
// terminator, so reading again is harmless. ASCII is returned as it stands without consulting the
// map; other characters become their glyph plus 32, so glyph 100 gives 132.
long ZQFontInternal_ReadCode(const msfont* pFont, const char** ppString)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*ppString);
    if (*p == 0)
        return 0;
    if (*p < 0x80)
    {
        ++*ppString;
        return *p;
    }
    const uint16_t c = static_cast<uint16_t>(ZQFont_DecodeChar(&p));
    *ppString = reinterpret_cast<const char*>(p);
    return ZQFont_FixupUnicode(pFont, c) + 32;
}

// Moves only its own copy of the pointer, so the caller's position stays.
long ZQFontInternal_PeekCode(const msfont* pFont, const char* pString)
{
    return ZQFontInternal_ReadCode(pFont, &pString);
}

const char* ZQFontInternal_ReadTag(const char* p, char* pName, size_t NameSize, bool* pClosed)
{
    // p is just after the opening character; the tag ends at the matching closing one (the opener plus 2).
    const char closing = static_cast<char>(p[-1] + 2);
    // A name longer than the buffer is cut, yet the tag is still read to its end so that none of
    // it is measured as text. NameSize must be at least 1 for the terminator. An unclosed tag runs
    // to the end of the text.
    size_t n = 0;
    while (*p != 0 && *p != closing)
    {
        if (n + 1 < NameSize)
            pName[n++] = *p;
        ++p;
    }
    pName[n] = 0;
    *pClosed = *p == closing;
    return *p == closing ? p + 1 : p;
}

// Measures up to MaxChars codes, or all of them when it is negative, and leaves the string after
// the last one read. A tag counts as one code, whatever its length. Returns the widest line;
// pMinWidth, when given, receives the widest single word, the least width the text can be wrapped
// to.
float ZQFont_GetWidthAndAdvance(const zqfontstyle* pFontStyle, const char** ppString, long MaxChars, float& Top,
                                float& Bottom, float* pMinWidth)
{
    // Counts calls in progress, because the name buffer and default style below are shared between
    // calls. Every return has to lower it again.
    static int s_Nesting = 0;
    static char s_SpriteName[256];
    ++s_Nesting;
    ZQASSERTL(s_Nesting == 1, ASSERT_DEFAULT,
              "6ZX;Function used recursively, was not expecting this\nSpriteName should not be static");
    static zqfontstyle s_DefaultStyle;
    const zqfontstyle* pStyle = pFontStyle;
    if (pStyle == nullptr || pStyle->pFont == nullptr)
    {
        if (gMSFont.pDefaultFont == nullptr)
        {
            Top = 0.0f;
            Bottom = ZQFont_GetHeight(pFontStyle, true);
            // With no font at all each byte counts as 8 wide, tags included, so "abc" gives 24.
            const float width = static_cast<float>(std::strlen(*ppString)) * 8.0f;
            --s_Nesting;
            return width;
        }
        // Rebuilt on each use, so a changed default font or scale is picked up. The scale goes
        // into the style because ZQFont_GetHeight leaves it out once a style names its font.
        s_DefaultStyle = zqfontstyle();
        s_DefaultStyle.pFont = gMSFont.pDefaultFont;
        s_DefaultStyle.m_XScale = s_DefaultStyle.m_YScale = gMSFont.m_DefaultFontScale;
        pStyle = &s_DefaultStyle;
    }
    const msfont* pFont = pStyle->pFont;
    const bool bKerning = pFont->pKerning != nullptr;
    const float xScale = pStyle->GetTotalXScale();
    Top = 0.0f;
    Bottom = ZQFont_GetHeight(pStyle, true);
    s_NumLinks = 0;
    float line = 0.0f, word = 0.0f, widestLine = 0.0f, widestWord = 0.0f;
    bool bInLink = false;
    long count = 0;
    while (MaxChars < 0 || count < MaxChars)
    {
        long code = ZQFontInternal_ReadCode(pFont, ppString);
        if (code == 0)
            break;
        ++count;
        if ((code == '{' || code == '[') && **ppString == static_cast<char>(code))
            ++*ppString; // written twice: the character itself
        else if (code == '{' || code == '[')
        {
            bool bClosed = false;
            *ppString = ZQFontInternal_ReadTag(*ppString, s_SpriteName, sizeof s_SpriteName, &bClosed);
            const size_t len = std::strlen(s_SpriteName);
            // A name ending in '/' opens a link. This is tested before the hidden text, so a tag
            // in square brackets can open one too.
            if (len > 0 && s_SpriteName[len - 1] == '/' && !bInLink)
            {
                bInLink = true;
                ++s_NumLinks;
                continue;
            }
            if (code == '[')
                continue; // hidden text
            // Inside a link the next tag in braces closes it, whatever its name, and takes no
            // width.
            if (bInLink)
            {
                bInLink = false;
                continue;
            }
            // A name starting with '#' takes no room. One that merely ends with it is a sprite
            // name once the '#' is cut off: "icon#" looks up "icon".
            if (s_SpriteName[0] == '#')
                continue;
            if (len > 0 && s_SpriteName[len - 1] == '#')
                s_SpriteName[len - 1] = 0;
            tZQBitmap* pSprite = tZQBitmap::Find(s_SpriteName);
            if (pSprite != nullptr)
            {
                // Sprites use the style's m_XScale and m_YScale directly, not the total scales
                // that text uses. Both sizes are read before the reference is given back.
                const float w = pSprite->GetSpriteWidth() * pStyle->m_XScale;
                const float h = pSprite->GetSpriteHeight() * pStyle->m_YScale;
                pSprite->DecRef();
                line += w;
                word += w;
                if (h > Bottom)
                    Bottom = h;
                continue;
            }
            // A tag that names no sprite is measured as a single '#'.
            code = '#';
        }
        // Each space or control character inside a link adds one to the count, so a link of three
        // words separated by single spaces counts as 3.
        if (bInLink && code <= 32)
            ++s_NumLinks;
        float advance = 0.0f;
        if (code >= 32)
        {
            float base;
            // The kerned advance depends on the following code, which is peeked at without being
            // consumed.
            if (bKerning)
                base =
                    static_cast<float>(ZQFont_GetKernedWidth(pFont, code, ZQFontInternal_PeekCode(pFont, *ppString)));
            else
            {
                const msfontchar* pGlyph = ZQFont_GetGlyph(pFont, code);
                base = 1.0f + (pGlyph != nullptr ? pGlyph->Width : 0.0f);
            }
            advance = (base + pStyle->GetItalicKerning()) * xScale;
        }
        line += advance;
        // A space ends the word. Its own advance goes to the line but not to any word.
        if (code <= 32)
        {
            if (word > widestWord)
                widestWord = word;
            word = 0.0f;
        }
        else
            word += advance;
        if (bKerning && code == 10)
        {
            if (line > widestLine)
                widestLine = line;
            line = 0.0f;
        }
    }
    const float h = ZQFont_GetHeight(pStyle, true);
    // A sprite taller than the text is centred on it: with text 20 high and a sprite of 30, Top
    // becomes -5 and Bottom 25.
    if (Bottom > h)
    {
        Top = 0.5f * (h - Bottom);
        Bottom = 0.5f * (h + Bottom);
    }
    // The last word has no space after it to record it, so it is compared here; the return does
    // the same for the last line.
    if (word > widestWord)
        widestWord = word;
    if (pMinWidth != nullptr)
        *pMinWidth = widestWord + pStyle->m_Italic;
    --s_Nesting;
    return (line > widestLine ? line : widestLine) + pStyle->m_Italic;
}

float ZQFont_GetWidth(const zqfontstyle* pFontStyle, const char* pString, float* pMinWidth)
{
    float top = 0.0f, bottom = 0.0f;
    // A negative count measures the whole string. The vertical extent is dropped, and the caller's
    // pointer does not move.
    return ZQFont_GetWidthAndAdvance(pFontStyle, &pString, -1, top, bottom, pMinWidth);
}

float ZQFont_GetOneCharWidth(const zqfontstyle* pFontStyle, const char** ppString)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(*ppString);
    // The string moves on even when there is no font to measure with, so a loop over the text
    // still advances.
    const uint16_t c = static_cast<uint16_t>(ZQFont_DecodeChar(&p));
    *ppString = reinterpret_cast<const char*>(p);
    if (pFontStyle == nullptr || pFontStyle->pFont == nullptr)
        return 0.0f;
    // The replacement is tried, but a character without either glyph measures 0 instead of taking
    // glyph 0's width. The result holds no kerning, spacing or slant, so adding these up does not
    // give ZQFont_GetWidth.
    const long glyph = ZQFont_FixupUnicodeWErr(pFontStyle->pFont, c);
    if (glyph < 0)
        return 0.0f;
    return pFontStyle->pFont->Characters[glyph].Width * pFontStyle->GetTotalXScale();
}
