// The drawing half of the font module: the render functions, the passes and the fallback font.
#pragma once

#include "ZQFont/ZQFont.h"

class tTEV;

// Render functions (a line's run of characters on one texture page): upright, turned a quarter counter-clockwise
// (text runs upwards) and clockwise (text runs downwards).
void ZQFont_PlotCharacters(const zqfontstyle* pFS, float X, float Y, msfont_charpos* pFirst, msfont_charpos* pEnd,
                           long CurrentTexture);
void ZQFont_PlotCharactersCCW90(const zqfontstyle* pFS, float X, float Y, msfont_charpos* pFirst, msfont_charpos* pEnd,
                                long CurrentTexture);
void ZQFont_PlotCharactersCW90(const zqfontstyle* pFS, float X, float Y, msfont_charpos* pFirst, msfont_charpos* pEnd,
                               long CurrentTexture);
void ZQFont_CallRenderFn(tZQFontRenderFn pRenderFn, const zqfontstyle* pFS, float XPos, float YPos,
                         msfont_charpos* pFirstChar, msfont_charpos* pLastChar, long CurrentTexture);
// The shadow, outline and text passes of the quads in the vertex array.
void MSFont_PlotCharacterQuads(const zqfontstyle* pFS, const tZQBitmap* pGlyph, long NumVertices);
// One pass: pColour null takes the vertex colours.
void MSFont_PlotQuads(const msfont* pFont, const tZQBitmap* pGlyph, long NumVertices, float Blur, float Size,
                      const uint32_t* pColour, float XOffset, float YOffset);
// Edge threshold (a larger size thickens the glyph) and sharpness (a larger blur softens it).
void MSFont_ApplyBlur(tTEV* pTEV, float Blur, float Size);
// Cuts the quads of the vertex array to the software clip zone.
void MSFont_ClipVertexArray(long NumVertices);
tTEV* MSFont_GetTEV();
// The fallback font: the box of the string (drawn when bDraw).
tZQ2DBox* MSFont_RenderString(const zqfontstyle* pFS, float Width, float X, float Y, const char* pString,
                              bool bDraw = true);
// One fallback glyph: 0-25 the letters, 26-35 the digits, 36-46 the punctuation, 47 the narrow i of "Wii".
void MSFont_RenderChar(float X, float Y, long Char, uint32_t Col);
// Plots with a default style; returns the plotted width.
float ZQFont_PlotI(msfont* pFont, uint32_t Format, uint32_t Colour, const char* pString, float X, float Y,
                   tZQFontRenderFn pFn, float XScale, float YScale);
// Formats and plots in white on a half-transparent black box; returns the box's bottom.
float ZQFont_DrawString(float x, float y, const char* pFormat, ...) __attribute__((format(printf, 3, 4)));
