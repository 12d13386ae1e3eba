/*
 * Renders a TrueType font into distance-field glyph pages, metrics, a character map and pair
 * advances, and writes them as a font file and an asset file. BuildFromTrueType fills the
 * tFontFile and the pages together; glyph positions refer to those pages, so the two belong
 * together. WriteFont serialises the first with FontFileBytes and hands the text from
 * PagesDescription to AstCompile for the second. Glyphs are rendered oversampled, reduced to
 * inside and outside cells, and measured by SquaredDistance, which runs DistanceTransform1D over
 * columns and then rows.
 */
#include "FontWriter.h"

#include "AstWriter.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace fontwriter
{
namespace
{
void Put8(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
}

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Writes the float's bit pattern, not a converted number: 1.0f goes out as 00 00 80 3F.
void PutFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t v = 0;
    std::memcpy(&v, &f, 4);
    Put32(out, v);
}

// The 1D squared distance transform of a sampled function (lower envelope of parabolas).
void DistanceTransform1D(const std::vector<double>& f, std::vector<double>& d)
{
    // v lists the roots of the parabolas on the envelope from left to right. Parabola v[i] is the
    // lowest from z[i] to z[i + 1], hence the extra element in z. f must hold at least one value,
    // since v[0] and z[1] are set without a check.
    const int n = static_cast<int>(f.size());
    std::vector<int> v(static_cast<size_t>(n));
    std::vector<double> z(static_cast<size_t>(n) + 1);
    int k = 0;
    v[0] = 0;
    z[0] = -std::numeric_limits<double>::infinity();
    z[1] = std::numeric_limits<double>::infinity();
    for (int q = 1; q < n; ++q)
    {
        double s = 0;
        while (true)
        {
            const int p = v[static_cast<size_t>(k)];
            // Where the parabolas rooted at q and p cross. With p = 0, q = 4 and both heights 0
            // this is 16 / 8 = 2, halfway between them.
            s = ((f[static_cast<size_t>(q)] + q * q) - (f[static_cast<size_t>(p)] + p * p)) / (2.0 * q - 2.0 * p);
            if (s > z[static_cast<size_t>(k)] || k == 0)
                break;
            // The new parabola crosses the last one before that one's span begins, so the last one
            // is nowhere lowest and is dropped.
            --k;
        }
        if (s <= z[static_cast<size_t>(k)])
        {
            v[0] = q;
            z[0] = -std::numeric_limits<double>::infinity();
            z[1] = std::numeric_limits<double>::infinity();
            k = 0;
            continue;
        }
        ++k;
        v[static_cast<size_t>(k)] = q;
        z[static_cast<size_t>(k)] = s;
        z[static_cast<size_t>(k) + 1] = std::numeric_limits<double>::infinity();
    }
    k = 0;
    d.assign(static_cast<size_t>(n), 0.0);
    for (int q = 0; q < n; ++q)
    {
        // The spans are sorted and q only grows, so k never has to move back.
        while (z[static_cast<size_t>(k) + 1] < q)
            ++k;
        const int p = v[static_cast<size_t>(k)];
        d[static_cast<size_t>(q)] = (q - p) * (q - p) + f[static_cast<size_t>(p)];
    }
}

// Squared distance from every cell to the nearest cell where bTarget holds.
std::vector<double> SquaredDistance(const std::vector<uint8_t>& inside, int w, int h, bool bTarget)
{
    // Far above any squared distance in a glyph's grid, yet finite: infinities would make the
    // crossing in DistanceTransform1D infinity minus infinity, which is not a number.
    const double kFar = 1e12;
    std::vector<double> grid(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = (inside[i] != 0) == bTarget ? 0.0 : kFar;
    std::vector<double> f, d;
    // Squared distances add up per axis, so one pass over columns and one over rows give the exact
    // result. A lone target 4 rows and 3 columns away counts 16 after the first pass and 16 + 9 =
    // 25 after the second.
    for (int x = 0; x < w; ++x)
    {
        f.resize(static_cast<size_t>(h));
        for (int y = 0; y < h; ++y)
            f[static_cast<size_t>(y)] = grid[static_cast<size_t>(y) * w + x];
        DistanceTransform1D(f, d);
        for (int y = 0; y < h; ++y)
            grid[static_cast<size_t>(y) * w + x] = d[static_cast<size_t>(y)];
    }
    for (int y = 0; y < h; ++y)
    {
        f.assign(grid.begin() + static_cast<long>(y) * w, grid.begin() + static_cast<long>(y + 1) * w);
        DistanceTransform1D(f, d);
        std::copy(d.begin(), d.end(), grid.begin() + static_cast<long>(y) * w);
    }
    return grid;
}

// The characters every built font holds after ASCII.
std::vector<uint16_t> ExtraCharacters()
{
    std::vector<uint16_t> chars;
    for (uint16_t c = 160; c < 384; ++c)
        chars.push_back(c);
    for (uint16_t c : {0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2026, 0x20AC, 0x2122})
        chars.push_back(c);
    return chars;
}

// Cells per page pixel along each axis, so a texel averages 4 x 4 = 16 cells. Sizes read from
// FreeType have to be divided by it.
constexpr int kOversample = 4;
} // namespace

// The high byte picks a page through MapTable and the low byte an entry in it: U+2013 is entry
// 0x13 of the page for 0x20. A new page is filled with -1, meaning no glyph. Mapping a character
// again replaces its glyph.
void tFontFile::Map(uint16_t Char, int16_t Glyph)
{
    const int high = Char >> 8;
    if (MapTable[static_cast<size_t>(high)] == 255)
    {
        std::array<int16_t, 256> page;
        page.fill(-1);
        MapTable[static_cast<size_t>(high)] = static_cast<uint8_t>(Pages.size());
        Pages.push_back(page);
    }
    Pages[MapTable[static_cast<size_t>(high)]][Char & 0xFF] = Glyph;
}

// The order of the writes is the file's layout. The two overrides change only the counts written;
// the glyphs and map pages themselves still go out in full.
std::vector<uint8_t> FontFileBytes(const tFontFile& Font)
{
    std::vector<uint8_t> out;
    Put8(out, Font.Height);
    Put8(out, Font.ShiftChars);
    Put8(out, Font.BaseLine);
    Put8(out, Font.Version);
    const int32_t chars =
        Font.NoOfCharsOverride >= 0 ? Font.NoOfCharsOverride : static_cast<int32_t>(Font.Glyphs.size());
    Put32(out, static_cast<uint32_t>(chars));
    Put32(out, static_cast<uint32_t>(Font.ExtraLineHeight));
    if (Font.Version >= 4)
        Put32(out, static_cast<uint32_t>(Font.GlyphSpacing));
    if (Font.Version >= 5)
        Put32(out, static_cast<uint32_t>(Font.GlyphRenderBorder));
    Put32(out, 0);
    Put32(out, Font.Kerning.empty() ? Font.KerningFlag : 1);
    Put32(out, 0);
    out.insert(out.end(), Font.CharLookUp, Font.CharLookUp + 256);
    Put32(out, static_cast<uint32_t>(Font.NoOfTextures));
    Put32(out, 0);
    for (const auto& g : Font.Glyphs)
        for (float v : g)
            PutFloat(out, v);
    Put32(out, static_cast<uint32_t>(Font.MappingsOverride >= 0 ? Font.MappingsOverride
                                                                : static_cast<int32_t>(Font.Pages.size())));
    out.insert(out.end(), Font.MapTable.begin(), Font.MapTable.end());
    for (const auto& page : Font.Pages)
        for (int16_t v : page)
            Put16(out, static_cast<uint16_t>(v));
    out.insert(out.end(), Font.Kerning.begin(), Font.Kerning.end());
    return out;
}

std::string PagesDescription(const std::vector<tPage>& Pages)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::ostringstream s;
    s << "set order=big\n";
    for (size_t i = 0; i < Pages.size(); ++i)
    {
        s << "asset BMAP page" << i << " version=4\n";
        s << "data i16:" << kPageSize << " i16:" << kPageSize << " i16:" << kPageSize << " i16:" << kPageSize
          << " i16:0 i16:0\n";
        // powers, bilinear, no compression, 32 bits over one channel (the intensity format), alpha, clamped,
        // distance-field type, no mip-maps
        s << "data u8:8 u8:8 u8:1 u8:0 u8:32 u8:1 u8:1 u8:1 u8:11 u8:0 u8:0 u8:0 u8:128\n";
        s << "data u8:1 u8:0 u8:0 u8:0\n";
        s << "chunk IMAG id=1\ndata id:Rev hex:";
        // Tiles of 8 x 4 texels, left to right, top to bottom.
        const tPage& page = Pages[i];
        // ty and tx step from tile to tile while y and x walk inside one, so the 32 texels of a
        // tile are written together. Texel (9, 0) is the second of the second tile and lands at
        // byte 33.
        for (int ty = 0; ty < kPageSize; ty += 4)
            for (int tx = 0; tx < kPageSize; tx += 8)
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < 8; ++x)
                    {
                        const uint8_t v = page[static_cast<size_t>(ty + y) * kPageSize + tx + x];
                        s << kHex[v >> 4] << kHex[v & 15];
                    }
        s << "\n";
    }
    return s.str();
}

// After a failure past the opening of the font, rFont and rPages hold a partly built result, to be
// used only when this returns true.
bool BuildFromTrueType(const std::string& TtfPath, int PixelSize, int Border, tFontFile& rFont,
                       std::vector<tPage>& rPages, std::string& rError)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
    {
        rError = "FreeType did not start";
        return false;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, TtfPath.c_str(), 0, &face) != 0)
    {
        FT_Done_FreeType(library);
        rError = "cannot read the font '" + TtfPath + "'";
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(PixelSize * kOversample));
    // FreeType gives these in 1/64 of an oversampled pixel: 2560 / 64 / 4 = 10 page pixels. The
    // descender is negative below the baseline, so subtracting it for Height adds the two extents.
    const double ascender = face->size->metrics.ascender / 64.0 / kOversample;
    const double descender = face->size->metrics.descender / 64.0 / kOversample;

    std::vector<uint16_t> chars;
    for (uint16_t c = 32; c < 128; ++c)
        chars.push_back(c);
    for (uint16_t c : ExtraCharacters())
        chars.push_back(c);

    rFont = tFontFile();
    rFont.Version = 5;
    rFont.BaseLine = static_cast<uint8_t>(std::lround(ascender));
    rFont.Height = static_cast<uint8_t>(std::lround(ascender - descender));
    rFont.GlyphRenderBorder = Border;
    rFont.GlyphSpacing = 1;
    rFont.ShiftChars = 7;
    rPages.clear();
    rPages.emplace_back(static_cast<size_t>(kPageSize) * kPageSize, 0);
    int penX = 0, penY = 0, rowHeight = 0;
    std::vector<double> advances;
    std::vector<FT_UInt> indices;

    // Each character adds exactly one entry to indices, advances and Glyphs, even when it stays
    // empty, so n is both the position in chars and the glyph number. The map, CharLookUp and the
    // kerning table rely on this.
    for (size_t n = 0; n < chars.size(); ++n)
    {
        const uint16_t c = chars[n];
        const FT_UInt index = FT_Get_Char_Index(face, c);
        indices.push_back(index);
        std::array<float, 6> glyph{0, 0, 0, 0, 0, 0};
        advances.push_back(0.0);
        // DEL and characters the TrueType font lacks stay empty (the game shows its replacement for them).
        if (c == 127 || (index == 0 && c != 32))
        {
            rFont.Glyphs.push_back(glyph);
            rFont.Map(c, static_cast<int16_t>(n));
            continue;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0)
        {
            rError = "FreeType cannot render character " + std::to_string(c);
            FT_Done_Face(face);
            FT_Done_FreeType(library);
            return false;
        }
        const FT_GlyphSlot slot = face->glyph;
        const double advance = slot->advance.x / 64.0 / kOversample;
        advances.back() = advance;
        const FT_Bitmap& bm = slot->bitmap;
        const int left = slot->bitmap_left, top = slot->bitmap_top;
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        if (bm.width == 0 || bm.rows == 0)
        {
            // A blank glyph (a space) keeps a box of its advance so that it is not taken for a missing one.
            x1 = std::max(2, static_cast<int>(std::lround(advance)) - rFont.GlyphSpacing);
            // Starting BaseLine above the baseline makes the stored vertical offset 0. An advance
            // of 8 gives a box of 7 x 2.
            y0 = -rFont.BaseLine;
            y1 = y0 + 2;
        }
        else
        {
            // Rounding outwards keeps the whole bitmap in the box; top counts upwards but y
            // downwards, hence the minus. With left 5 and width 18, x0 = floor(1.25) = 1 and x1 =
            // ceil(5.75) = 6.
            x0 = static_cast<int>(std::floor(left / static_cast<double>(kOversample)));
            y0 = static_cast<int>(std::floor(-top / static_cast<double>(kOversample)));
            x1 = static_cast<int>(std::ceil((left + static_cast<int>(bm.width)) / static_cast<double>(kOversample)));
            y1 = static_cast<int>(std::ceil((-top + static_cast<int>(bm.rows)) / static_cast<double>(kOversample)));
        }
        const int w = x1 - x0, h = y1 - y0;
        const int cellW = w + 2 * Border, cellH = h + 2 * Border;
        if (cellW + 1 > kPageSize || cellH + 1 > kPageSize)
        {
            rError = "a glyph is larger than a page";
            FT_Done_Face(face);
            FT_Done_FreeType(library);
            return false;
        }
        // Cells are packed in rows with an empty texel after each. At penX 200 a cell 60 wide
        // would need 261 texels, so it starts a new row below the tallest cell of this one.
        if (penX + cellW + 1 > kPageSize)
        {
            penX = 0;
            penY += rowHeight + 1;
            rowHeight = 0;
        }
        if (penY + cellH + 1 > kPageSize)
        {
            rPages.emplace_back(static_cast<size_t>(kPageSize) * kPageSize, 0);
            penX = penY = rowHeight = 0;
        }
        const int page = static_cast<int>(rPages.size()) - 1;

        // The glyph's coverage at the oversampled size, on a grid covering the cell.
        const int gw = cellW * kOversample, gh = cellH * kOversample;
        std::vector<uint8_t> inside(static_cast<size_t>(gw) * gh, 0);
        // Where the bitmap's first texel falls in the cell's grid, whose origin is Border pixels
        // outside the box. With Border 4, left 5 and x0 1, offX is 3 * 4 + 5 = 17: 16 cells of
        // border and the 1 cell gained by rounding x0 down.
        const int offX = (Border - x0) * kOversample + left, offY = (Border - y0) * kOversample - top;
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned col = 0; col < bm.width; ++col)
            {
                const int gx = offX + static_cast<int>(col), gy = offY + static_cast<int>(r);
                if (gx >= 0 && gy >= 0 && gx < gw && gy < gh)
                    inside[static_cast<size_t>(gy) * gw + gx] =
                        bm.buffer[r * static_cast<unsigned>(bm.pitch) + col] >= 128;
            }
        const std::vector<double> toInside = SquaredDistance(inside, gw, gh, true);
        const std::vector<double> toOutside = SquaredDistance(inside, gw, gh, false);
        tPage& texels = rPages.back();
        for (int ty = 0; ty < cellH; ++ty)
            for (int tx = 0; tx < cellW; ++tx)
            {
                double sum = 0.0;
                for (int sy = 0; sy < kOversample; ++sy)
                    for (int sx = 0; sx < kOversample; ++sx)
                    {
                        const size_t i = static_cast<size_t>(ty * kOversample + sy) * gw + tx * kOversample + sx;
                        // The outline runs between an inside cell and its outside neighbour, so
                        // half a cell is taken off: the two get 0.5 and -0.5, and the field passes
                        // through 0 at the outline.
                        sum += inside[i] ? std::sqrt(toOutside[i]) - 0.5 : -(std::sqrt(toInside[i]) - 0.5);
                    }
                const double d = sum / (kOversample * kOversample) / kOversample;
                // d is in page pixels, positive inside: one pixel inside gives 120 + 24 = 144. The
                // value reaches 0 at 5 pixels outside. A blank glyph has no inside cell, so its
                // distances are huge and its texels clamp to 0.
                const long v = std::lround(kEdgeValue + d * kDistanceScale);
                texels[static_cast<size_t>(penY + ty) * kPageSize + penX + tx] =
                    static_cast<uint8_t>(std::clamp(v, 0L, 255L));
            }
        // The position is that of the box without its border, with the pages counted as stacked
        // downwards: penY 10 on page 1 with Border 4 gives V = 256 + 10 + 4 = 270.
        glyph = {static_cast<float>(penX + Border),
                 static_cast<float>(page * kPageSize + penY + Border),
                 static_cast<float>(w),
                 static_cast<float>(h),
                 static_cast<float>(x0),
                 static_cast<float>(rFont.BaseLine + y0)};
        rFont.Glyphs.push_back(glyph);
        rFont.Map(c, static_cast<int16_t>(n));
        penX += cellW + 1;
        rowHeight = std::max(rowHeight, cellH);
    }
    rFont.NoOfTextures = static_cast<int32_t>(rPages.size());
    // Codes 32 to 127 give glyphs 0 to 95 and 160 to 255 give 96 to 191. Codes 128 to 159 are not
    // in chars and fall back to glyph 0, the space.
    for (int c = 32; c < 256; ++c)
    {
        const auto found = std::find(chars.begin(), chars.end(), static_cast<uint16_t>(c));
        rFont.CharLookUp[c] =
            found != chars.end() && found - chars.begin() < 256 ? static_cast<uint8_t>(found - chars.begin()) : 0;
    }

    // The advance of every pair among the first 128 glyphs, kerning included.
    const size_t rows = std::min<size_t>(rFont.Glyphs.size(), 128);
    const size_t stride = size_t{1} << rFont.ShiftChars;
    // Row a, column b holds the advance from glyph a when b follows: 'A' (33) before 'V' (54) is
    // at 33 * 128 + 54 = 4278.
    rFont.Kerning.assign(rows * stride, 0);
    const bool bKerns = FT_HAS_KERNING(face);
    for (size_t a = 0; a < rows; ++a)
        for (size_t b = 0; b < rows; ++b)
        {
            double advance = advances[a];
            FT_Vector kern{0, 0};
            if (bKerns && indices[a] != 0 && indices[b] != 0 &&
                FT_Get_Kerning(face, indices[a], indices[b], FT_KERNING_UNFITTED, &kern) == 0)
                advance += kern.x / 64.0 / kOversample;
            // An empty glyph has no advance, so its width plus the spacing is used instead, here 0
            // + 1 = 1.
            if (advances[a] == 0.0)
                advance = rFont.Glyphs[a][2] + rFont.GlyphSpacing;
            rFont.Kerning[a * stride + b] = static_cast<uint8_t>(std::clamp(std::lround(advance), 0L, 255L));
        }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}

bool WriteFont(const std::string& Stem, const tFontFile& Font, const std::vector<tPage>& Pages, std::string& rError)
{
    const std::vector<uint8_t> fnt = FontFileBytes(Font);
    std::vector<uint8_t> ast;
    // Compiled before either file is opened, so a failure here writes nothing.
    if (!AstCompile(PagesDescription(Pages), ast, rError))
        return false;
    for (const auto& [ext, bytes] : {std::pair<const char*, const std::vector<uint8_t>*>{".fnt", &fnt},
                                     std::pair<const char*, const std::vector<uint8_t>*>{".ast", &ast}})
    {
        const std::string path = Stem + ext;
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        out.close();
        // Tested after the close, so that a failure while flushing counts too. When the asset file
        // fails, the font file has already been written.
        if (!out)
        {
            rError = "cannot write '" + path + "'";
            return false;
        }
    }
    return true;
}
} // namespace fontwriter
