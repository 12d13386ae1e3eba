// Immediate-mode 2D drawing in the fixed 640 by 480 virtual screen: lines, triangle strips, quads and sprites, each
// drawn with a plot type that picks one of the preset texture environments; a hardware clip zone (the scissor), a
// software clip zone for strips of axis-aligned quads, the TV-safe zone, a movable origin, and an optional world
// matrix that places 2D drawing in the 3D scene.
//
// The virtual screen is centred on the frame buffer: with offX = (640 - Width) / 2 and offY = (480 - Height) / 2
// (integer division), the virtual point (x, y) lands at frame-buffer pixel (x + origin.X - offX,
// y + origin.Y - offY). On a 640 x 528 buffer the virtual rows -24 to 504 are visible.
//
// Main (graphics) thread only; nothing here claims memory while drawing.
#pragma once

#include "ZQ2D/ZQ2DTypes.h"
#include "ZQMatrix/ZQMatrix.h"

#include <cstdint>

class tTEV;
class tZQBitmap;
class tZQMaterial;

enum tZQ2DPlotType : int32_t
{
    ZQ2D_INVALID = 0,
    ZQ2D_PLOTSOLID = 1,            // the texture as it is, blended by its alpha; untextured: the colour, opaque
    ZQ2D_PLOTMODULATE = 2,         // texture times colour, opaque colour alpha
    ZQ2D_PLOTMODULATEALPHA = 3,    // texture times colour, blended by the product's alpha
    ZQ2D_PLOTADDMODULATE = 4,      // added to what is drawn, scaled by alpha
    ZQ2D_PLOTADDMODULATEALPHA = 5, // as 4
    ZQ2D_PLOTMODULATERGB = 6,      // no preset: nothing is drawn
    ZQ2D_PLOTSUBMODULATE = 7,      // subtracted from what is drawn, scaled by alpha
    ZQ2D_PLOTSUBMODULATEALPHA = 8, // as 7
    ZQ2D_NUMPLOTTYPES = 9,
};
// Plot types without a preset (0, 6, and 9 up) draw nothing; the development build reports them. The type is a
// 32-bit integer so that any number from data is a value of it, to be refused, rather than undefined.

// ClearRegion flag bits.
constexpr uint32_t ZQ2D_CLEAR_COLOUR = 1;
constexpr uint32_t ZQ2D_CLEAR_ALPHA = 2;
constexpr uint32_t ZQ2D_CLEAR_DEPTH = 4;

// ---- Set-up and state ------------------------------------------------------------------------------------------
// Origin (0, 0), clip zone the whole screen, the safe-zone fractions for the display's aspect, and the presets.
// Start-up calls it once, after the screen is set up.
void ZQ2D_Initialise();
// Added to every plotted point.
void ZQ2D_SetOrigin(float XPos, float YPos);
tZQ2DCoord* ZQ2D_GetOrigin();
// The hardware clip zone in virtual units (the origin does not apply); null: the whole visible frame buffer. The
// scissor is widened to even positions and sizes, so that an odd first pixel is still inside.
void ZQ2D_SetClipZone(const tZQ2DBox* pBox);
// A copy of the clip zone, held in a static box.
tZQ2DBox* ZQ2D_GetClipZone();
// Strips of axis-aligned quads are cut to this box (inclusive), texture coordinates following; null: none.
void ZQ2D_SetSoftwareClipZone(const tZQ2DBox* pBox);
// The software clip zone, or null when none is set.
tZQ2DBox* ZQ2D_GetSoftwareClipZone();
// The visible frame buffer in virtual units.
void ZQ2D_GetScreenRect(tZQ2DBox* pBox);
// The screen rectangle moved inward by the parts of the picture a television may hide.
void ZQ2D_GetSafeZone(tZQ2DBox* pBox);
// A matrix places 2D drawing in the 3D scene (the current camera's view times this matrix); null: back to the
// 2D projection.
void ZQ2D_Set3D(const msmatrix* pMatrix);
void MS2D_Set3D(const msmatrix* pMatrix);
// The world matrix while 2D is placed in 3D, else null.
const msmatrix* ZQ2D_Get3D();
const msmatrix* MS2D_Get3D();
// Depth test (LEQUAL, no writes) of 2D drawn in 3D.
void ZQ2D_SetDepthTest(bool Flag);
bool ZQ2D_GetDepthTest();
// Textured plots draw through the material's first pass (the plot's bitmap in its texture 0) instead of the plot
// type's preset; null: the presets again.
void ZQ2D_SetTexturedMaterial(tZQMaterial* pMaterial);
tZQMaterial* ZQ2D_GetTexturedMaterial();
// Binds a bitmap to a further texture of the textured material's passes, counted across them from pass 0 (texture 0
// of pass 0 is the plot's own bitmap).
void ZQ2D_SetExtraBitmap(unsigned long Index, tZQBitmap* pBitmap);

// ---- Drawing ---------------------------------------------------------------------------------------------------
// Clears the clip zone.
void ZQ2D_Clear(uint32_t Colour, uint32_t Flags);
// Writes Colour (and depth at the far plane) over the box, by the ZQ2D_CLEAR_ flags; 0 draws nothing.
void ZQ2D_ClearRegion(const tZQ2DBox* pBox, uint32_t Colour, uint32_t Flags);
// Width in pixels (at least one); blended when the colour's alpha byte is not 0, else opaque.
void ZQ2D_PlotLine(const tZQ2DCoord& Start, const tZQ2DCoord& End, uint32_t Colour, float Width = 1.0f);
void ZQ2D_PlotLine(const tZQ2DCoordCol* pStart, const tZQ2DCoordCol* pEnd, tZQ2DPlotType PlotType);
// Depth is -Z.
void ZQ2D_PlotLine(const tZQ2DCoordColZ* pStart, const tZQ2DCoordColZ* pEnd, tZQ2DPlotType PlotType);
// One triangle strip of Num points.
void ZQ2D_PlotStrip(const tZQ2DCoordCol* pCoords, int32_t Num, tZQ2DPlotType PlotType);
void ZQ2D_PlotTexturedStrip(const tZQBitmap* pBitmap, const tZQ2DCoordColUV* pCoords, int32_t Num,
                            tZQ2DPlotType PlotType);
// Four points in strip order: top-left, top-right, bottom-left, bottom-right for an upright quad.
void ZQ2D_PlotQuad(const tZQ2DCoordCol* pCoords, tZQ2DPlotType PlotType);
void ZQ2D_PlotTexturedQuad(const tZQBitmap* pBitmap, const tZQ2DCoordColUV* pCoords, tZQ2DPlotType PlotType);
// The sprite at (X, Y), its sprite size, upright.
void ZQ2D_SpritePlot(const tZQBitmap* pBitmap, float X, float Y, tZQ2DPlotType PlotType, uint32_t Colour);
// Rotate90 quarter turns clockwise (taken modulo 4); at 1 and 3 the box is the sprite's height wide.
void ZQ2D_SpritePlot(const tZQBitmap* pBitmap, float X, float Y, tZQ2DPlotType PlotType, uint32_t CombinerValue,
                     int32_t Rotate90);
// The sprite stretched over the box, drawn directly (the software clip zone does not apply).
void ZQ2D_SpriteScale(const tZQBitmap* pBitmap, const tZQ2DBox* pBox, tZQ2DPlotType PlotType, uint32_t Colour);
// The sprite turned Rotate90 quarter turns clockwise (modulo 4) and stretched over the box, through the strip
// plotter (the software clip zone applies).
void ZQ2D_SpriteScale(const tZQBitmap* pBitmap, const tZQ2DBox* pBox, tZQ2DPlotType PlotType, uint32_t Colour,
                      int32_t Rotate90);
// The box drawn directly with the caller's own TEV set-up (its textures set, each read through texture coordinate 0,
// which runs from 0 to 1 across the box as a render buffer's sprite does) and the colour at every corner: several
// textures combined in one pass where the presets would take a pass each.
void ZQ2D_PlotBoxWithTEV(tTEV& rTEV, const tZQ2DBox* pBox, uint32_t Colour);

// ---- Steps shared by the plotters --------------------------------------------------------------------------------
// Apply the preset of the plot type; the result is ORed into every vertex colour.
uint32_t ZQ2D_BindTEVUntextured(tZQ2DPlotType PlotType);
uint32_t ZQ2D_BindTEVTextured(tZQ2DPlotType PlotType, const tZQBitmap* pBitmap);
// The 2D projection (with the 16:9 squash), or the camera's view times the world matrix when 2D is in 3D; then the
// material's cull mode, when one is given.
void MS2D_SetRenderMatrix(const tZQMaterial* pMaterial);
// The software clip of the strip plotters: 0 when the strip's first and last points are both inside the
// software clip zone (the caller draws it unclipped), 1 when it drew the clipped strip.
int32_t MS2D_PlotClippedQuadStrip(const tZQ2DCoordCol* pCoords, int32_t Num, uint32_t ColourMask);
int32_t MS2D_PlotClippedQuadStrip(const tZQ2DCoordColUV* pCoords, int32_t Num, uint32_t ColourMask);
