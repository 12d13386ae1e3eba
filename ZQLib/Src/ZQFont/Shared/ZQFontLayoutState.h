// The layout that ZQFont_Plot leaves for ZQFont_DoPlot, shared by the layout (Shared) and the drawing (WII).
#pragma once

#include "ZQFont/Shared/ZQFontInternal.h"
#include "ZQFont/ZQFont.h"

#include <cstdint>

struct tZQFontLayout
{
    static constexpr long MAX_LINES = 100;
    static constexpr long MAX_LINKS = 100;
    static constexpr long MAX_DUMMIES = 10;

    struct tLinkRange
    {
        const char* pLink;
        msfont_charpos* pFirst;
        msfont_charpos* pLast;
        long Line;
    };

    zqfontstyle FS; // the caller's style, adjusted
    msfont* pFont;  // the font in use
    tZQFontLink* pLinkArray;
    float YOffset;    // vertical alignment
    tZQ2DBox ClipBox; // relative to the text origin, turned with the text
    tZQ2DBox Result;  // the bounding box handed back
    bool bVisible;    // the box meets the clip rectangle
    msfont_line* pLines;
    long NumLines;
    msfont_charpos* pNext; // the next character record
    msfont_charpos* pEnd;  // one past the last record the buffers hold
    bool bCut;             // the text did not fit the buffers
    bool bLastWasLast;
    tLinkRange Links[MAX_LINKS];
    long NumLinks;
    long LinksDropped;
    bool bLinkOpen;
    tLinkRange OpenLink;
    char SpriteName[256];
};
extern tZQFontLayout g_ZQFontLayout;

// Whether a character record holds one of the font's glyphs (else a sprite).
bool ZQFontLayout_IsGlyph(const msfontchar* p);
// A record's width before the total X scale (a sprite's laid-out width divided by the glyph scale).
float ZQFontLayout_CharWidth(const msfont_charpos& c);
tZQBitmap* ZQFontLayout_Sprite(const msfont_charpos& c);
bool ZQFontLayout_IsTinted(const msfont_charpos& c);
// Makes the clip rectangle (virtual-screen units) relative to the text origin (ox, oy), turned with the text.
void ZQFontLayout_SetClipRect(const tZQ2DBox& rScreenClip, float OriginX, float OriginY);
// The layout proper, given the clip rectangle and the 2D origin that ZQFont_Plot reads from the 2D layer.
tZQ2DBox* ZQFontLayout_Run(const zqfontstyle* pFS, float MaxWidth, float orgX, float orgY, const char* pString,
                           bool DoPlot, tZQFontLink* pLinks, const tZQ2DBox& rScreenClip, float Origin2DX,
                           float Origin2DY);
// The fallback renderer's box (drawn when asked), for when no font could be loaded at all.
tZQ2DBox* ZQFontLayout_Fallback(const zqfontstyle* pFS, float MaxWidth, float orgX, float orgY, const char* pString,
                                bool DoPlot);
// Builds the font TEV and claims the vertex array (once).
void MSFont_Initialise(long MaxLength);
