// Fonts and text: bitmap fonts read from ".fnt" files with their glyph pages (an asset file of bitmaps of the same
// name), the mapping of 16-bit characters to glyphs, kerning, every measurement of text, the layout of a string
// into lines (wrap, hyphens, justification, alignment, ellipsis, links, embedded sprites, rotation) and the drawing
// of that layout in up to three passes (shadow, outline, text) that read the glyph pages' alpha as a distance field.
//
// Strings are in the engine's multi-byte encoding (ZQText/ZQFontEncode.h). Inside the font code a character is
// carried as a code equal to its glyph index plus 32: ASCII bytes 32 to 127 are their own codes, and codes above
// 127 stand for mapped glyphs.
//
// Tags inside a string: "{name}" an embedded sprite (the bitmap asset of that name; "{name#}" tinted with the text
// colour), "{#...}" ignored, "[...]" hidden text, a tag ending in '/' opens a link that the next brace tag closes;
// "{{" and "[[" stand for the character itself.
//
// Main thread only: the layout and its buffers are single static instances.
#pragma once

#include "ZQScreen/ZQScreen.h"

#include <cstdint>

class tZQAssetBlock;
class tZQMaterial;
class tZQBitmap;

// One glyph, in pixels. The pages are stacked vertically: TopLeftV divided by the page height is the page.
struct msfontchar
{
    float TopLeftU;
    float TopLeftV;
    float Width;
    float Height;
    float HOffset;
    float VOffset;
};

// The page of glyph indices for each high byte of a 16-bit character (255: none); each page holds a glyph index
// per low byte (negative: not in the font).
struct MappingTable
{
    int32_t Mappings;
    uint8_t MapTable[256];
    int16_t (*Unicode_Fixup)[256];
};

// A loaded font: one claimed block holding this record, the glyph records, the character map and the kerning
// table.
struct msfont
{
    uint8_t Height;     // line height in pixels
    uint8_t ShiftChars; // log2 of the kerning table's row stride
    uint8_t BaseLine;   // from a line's top to its baseline
    uint8_t Version;
    int32_t NoOfChars;
    int32_t ExtraLineHeight;
    int32_t GlyphSpacing;      // added to a glyph's width when no kerning entry applies
    int32_t GlyphRenderBorder; // texture drawn around every glyph quad
    tZQAssetBlock* pAssetBlock;
    uint8_t* pKerning;
    // Set at run time: its first pass draws the glyphs instead of the font's own set-up. A font file holding
    // anything but 0 here is refused.
    tZQMaterial* pCustomMaterial;
    uint8_t CharLookUp[256];
    int32_t NoOfTextures;
    MappingTable* pMappingTable;
    msfontchar* Characters;
    // Bytes of the kerning table (rows of 1 << ShiftChars bytes).
    int32_t KerningSize;
};

// A laid-out character: its pen position from the line's start and its glyph; for an embedded sprite the bitmap's
// address with bit 0 set when the sprite is tinted.
struct msfont_charpos
{
    float Position;
    const msfontchar* pChar;
};

struct msfont_line
{
    msfont_charpos* m_pFirstChar;
    float m_LineOffset; // x added by the alignment
    float m_Height;
    float m_YOffset;
    float m_YPos; // the line's top
    msfont_charpos* m_EndChar;
    float m_MaxXPos; // the line's width
    bool m_EmbededSpritesFound;
};

struct zqfontstyle;
using tZQFontRenderFn = void (*)(const zqfontstyle* pFS, float X, float Y, msfont_charpos* pFirst, msfont_charpos* pEnd,
                                 long CurrentTexture);

// Format flags: the horizontal group and the vertical group each hold alternatives.
enum : uint32_t
{
    ZQFONT_RIGHT = 0x1,
    ZQFONT_CENTRE = 0x2,
    ZQFONT_FULL = 0x4,
    ZQFONT_FULLSPACE = 0x8,
    ZQFONT_TOP = 0x10,
    ZQFONT_BOTTOM = 0x20,
    ZQFONT_MIDDLE = 0x40,
    ZQFONT_BASELINE = 0x80,
    ZQFONT_SINGLELINE = 0x100,
    ZQFONT_CUSTOMRENDER = 0x200,
    ZQFONT_BORDER = 0x400,
    ZQFONT_ROTATE_CW90 = 0x1000,
    ZQFONT_ROTATE_MASK = 0x3000,
    ZQFONT_ROTATE_CCW90 = 0x3000,
    ZQFONT_ELLIPSIS_BOTTOM = 0x4000,
    ZQFONT_ELLIPSIS_RIGHT = 0x8000,
    ZQFONT_NOSPRITES = 0x10000,
};

struct zqfontstyle
{
    msfont* pFont;         // null: the default font at the default scale
    uint32_t FGColour;     // alpha 0: no text pass
    uint32_t BGColour;     // background box; 0: none
    uint32_t ShadowColour; // alpha 0: no shadow
    uint32_t Format;
    int32_t LineSpacing;
    tZQFontRenderFn fnRender; // ZQFONT_CUSTOMRENDER
    float BorderWidth;
    uint32_t BorderColour;
    float m_OriginX;
    float m_OriginY;
    float m_XScale; // layout scale (also scales sprites)
    float m_YScale;
    float m_XTextScale; // glyph scale
    float m_YTextScale;
    bool m_UseRGBForImages;
    uint32_t m_FirstCharBGColour;
    int16_t m_FirstCharWidth;
    int16_t m_FirstGapWidth;
    float m_ShadowXOffset;
    float m_ShadowYOffset;
    float m_TextBlur;
    float m_ShadowBlur;
    float m_Italic; // shear in pixels; widens every advance by a fifth of it
    float m_OutlineWidth;
    uint32_t m_OutlineColour;

    zqfontstyle();
    // Plain text at unit scale in the given colours, for the development tools' overlays.
    explicit zqfontstyle(uint32_t FG, uint32_t BG = 0) : zqfontstyle() { FGColour = FG; BGColour = BG; }
    zqfontstyle(const zqfontstyle&) = default;
    zqfontstyle& operator=(const zqfontstyle&) = default;

    float GetTotalXScale() const { return m_XScale * m_XTextScale; }
    float GetTotalYScale() const { return m_YScale * m_YTextScale; }
    float GetItalicKerning() const { return 0.2f * m_Italic; }
};

// A link found in plotted text.
struct tZQFontLink
{
    const char* m_pLink; // the tag text inside the caller's string, just after the opening brace
    tZQ2DBox m_Box;      // the screen area of the link's characters
    struct
    {
        msfont_charpos* m_pFirst;
        msfont_charpos* m_pLast;
        msfont_line* m_pLine;
    } m_CharPos;
};

struct msfont_globals
{
    msfont* pDefaultFont;
    msfont_charpos* pCharacters;
    int32_t TabSize;
    int32_t MaxChars;
    int32_t m_MaxLines;
    msfont_line* m_pLines;
    struct tZQ2DCoordColUV* m_pVertexArray;
    float m_DefaultFontScale;
    const char* m_pPath;
    // What the buffers above were claimed for: the writes are bounded by these, whatever MaxChars says later.
    int32_t m_ClaimedChars;
};
extern msfont_globals gMSFont;

// ---- Files -----------------------------------------------------------------------------------------------------
// The font with its glyph pages, or null with a report naming the file: a file that cannot be opened, is cut short
// or whose counts, indices or values do not fit the file is refused whole.
msfont* ZQFont_LoadFont(const char* pFilePath);
void ZQFont_ReleaseFont(msfont* pFont);
// A non-null name replaces the default font's path; the scale always replaces the default scale.
void ZQFont_SetDefault(const char* pName, float Scale);

// ---- Characters ------------------------------------------------------------------------------------------------
// The replacement for characters a font lacks (0: none) and a zero-terminated list of characters to treat as
// lacking (kept, not copied); applied to fonts loaded afterwards.
void ZQFont_SetUnmappedCharReplacement(uint16_t UnicodeChar, const uint16_t* pTreatAsUnmappedUnicodeChars);
void ZQFont_SetUnmappedCharReplacement(msfont* pFont, uint16_t UnicodeChar);
bool IsCharToTreatAsUnmapped(uint16_t UnicodeChar);
// Glyph index of a 16-bit character: 0 when nothing maps; the WErr form -1; the last ignores the replacement.
long ZQFont_FixupUnicode(const msfont* pFont, uint16_t UnicodeChar);
long ZQFont_FixupUnicodeWErr(const msfont* pFont, uint16_t UnicodeChar);
long ZQFont_FixupUnicodeWErrNoReplacement(const msfont* pFont, uint16_t UnicodeChar);
// The advance from code Char1 to code Char2 (codes = glyph index + 32).
long ZQFont_GetKernedWidth(const msfont* pFont, long Char1, long Char2);
void ZQFont_ReplaceKernedWidth(msfont* pFont, long DestFontChar, long SrcFontChar);
// The glyph of a code, or null when the code names none of the font's glyphs.
const msfontchar* ZQFont_GetGlyph(const msfont* pFont, long Code);

// ---- Measuring -------------------------------------------------------------------------------------------------
float ZQFont_GetHeight(const zqfontstyle* pFontStyle, bool bFontScaling);
// The widest line of at most MaxChars characters (-1: all), advancing *ppString; Top and Bottom receive the
// vertical extent (a sprite taller than the font reaches above the line), pMinWidth the widest word.
float ZQFont_GetWidthAndAdvance(const zqfontstyle* pFontStyle, const char** ppString, long MaxChars, float& Top,
                                float& Bottom, float* pMinWidth);
float ZQFont_GetWidth(const zqfontstyle* pFontStyle, const char* pString, float* pMinWidth);
// The width of the next character's glyph, advancing *ppString.
float ZQFont_GetOneCharWidth(const zqfontstyle* pFontStyle, const char** ppString);
// The links counted by the last measurement or plot.
long ZQFont_GetNumLinks();

// ---- Layout and drawing ----------------------------------------------------------------------------------------
// Loads the default font when none is loaded and claims the layout buffers (kept at their first size).
void ZQFont_Initialise(long MaxLength);
// Lays the string out at (orgX, orgY) inside MaxWidth and draws it when asked; the bounding box is static, valid
// until the next call. pLinks, when given, receives the links.
tZQ2DBox* ZQFont_Plot(const zqfontstyle* pFS, float MaxWidth, float orgX, float orgY, const char* pString, bool DoPlot,
                      tZQFontLink* pLinks);
// Draws the most recent layout; link LinkIndex (-1: none) in LinkColour.
void ZQFont_DoPlot(long LinkIndex, uint32_t LinkColour);
// True when text at the current origin cannot touch the clip rectangle.
bool ZQFont_Clip(float MaxWidth);
