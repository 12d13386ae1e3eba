// Writes fonts: the ".fnt" file (versions 3 to 5, little-endian words) and the asset file of its glyph pages.
//
// A glyph page is an 8-bit intensity bitmap whose value is a distance field: 255 deep inside a glyph, falling by
// kDistanceScale for every pixel towards the outside and crossing kEdgeValue at the glyph's outline, so that the
// text passes draw thin, thick, outlined or blurred text from the same page.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fontwriter
{
constexpr int kEdgeValue = 120;
constexpr int kDistanceScale = 24;
constexpr int kPageSize = 256;

// A font file's contents as the game reads them.
struct tFontFile
{
    uint8_t Height = 0;
    uint8_t ShiftChars = 7;
    uint8_t BaseLine = 0;
    uint8_t Version = 5;
    int32_t ExtraLineHeight = 0;
    int32_t GlyphSpacing = 1;      // written from version 4
    int32_t GlyphRenderBorder = 0; // written from version 5
    uint32_t KerningFlag = 0;      // written as is; Kerning is written when it is not empty
    uint8_t CharLookUp[256] = {};
    int32_t NoOfTextures = 1;
    std::vector<std::array<float, 6>> Glyphs; // TopLeftU, TopLeftV, Width, Height, HOffset, VOffset
    std::array<uint8_t, 256> MapTable;        // page per high byte, 255 none
    std::vector<std::array<int16_t, 256>> Pages;
    std::vector<uint8_t> Kerning;   // rows of (1 << ShiftChars) bytes
    int32_t NoOfCharsOverride = -1; // when 0 or more, the count written instead of the glyphs' number
    int32_t MappingsOverride = -1;  // the same for the map's page count

    tFontFile() { MapTable.fill(255); }
    // Maps a 16-bit character to a glyph, adding the map page it needs.
    void Map(uint16_t Char, int16_t Glyph);
};

// The ".fnt" bytes.
std::vector<uint8_t> FontFileBytes(const tFontFile& Font);

// An 8-bit page of kPageSize x kPageSize texels, rows top to bottom.
using tPage = std::vector<uint8_t>;
// The ast tool's description of the asset file holding the pages as bitmaps "page0", "page1", ... (the console's
// intensity format, tiled as its texture units read it).
std::string PagesDescription(const std::vector<tPage>& Pages);

// Renders a TrueType font at PixelSize into glyphs, pages and kerning: the ASCII characters 32 to 127 as glyphs 0
// to 95, then Latin-1 and Latin Extended-A and a few punctuation marks. False with a message on failure.
bool BuildFromTrueType(const std::string& TtfPath, int PixelSize, int Border, tFontFile& rFont,
                       std::vector<tPage>& rPages, std::string& rError);

// Writes Stem.fnt and Stem.ast. False with a message on failure.
bool WriteFont(const std::string& Stem, const tFontFile& Font, const std::vector<tPage>& Pages, std::string& rError);
} // namespace fontwriter
