/*
 * Draws lines, strips, sprites and clears through GX, in a virtual space of 640 by 480.
 * ZQ2D_Initialise fills a set of shared TEV presets and must run before plotting. A plotter looks
 * up the preset of its plot type, binds it together with the render matrix, sets the vertex
 * format, then sends points shifted by the origin and the screen offset. The origin, clip zones,
 * 3D matrix, depth flag and textured material are shared state: a setter changes what later draws
 * do. Strips can also be clipped in software on the way, moving texture coordinates with the
 * points.
 */
#include "ZQ2D/ZQ2D.h"

#include "Platform/GX/GX.h"
#include "ZQ3D/TEV.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQLight/WIILightManager.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQScreen/ZQScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
tZQ2DCoord s_Origin = {0.0f, 0.0f};
// Kept in virtual coordinates as the caller gave it, before it is cut to the screen for the
// scissor.
tZQ2DBox s_ClipZone = {{0.0f, 0.0f}, {640.0f, 480.0f}};
tZQ2DBox s_ClipZoneCopy;
tZQ2DBox s_SoftwareClipZone;
bool s_bSoftwareClip = false;
float s_SafeZoneX = 0.844f;
float s_SafeZoneY = 0.808f;
bool s_b3D = false;
msmatrix s_WorldMatrix = *ZQMatrix_GetUnity();
bool s_bDepthTest = false;
tZQMaterial* s_pTexturedMaterial = nullptr;

// The presets every plot type shares; empty until ZQ2D_Initialise fills them.
tTEV s_TEV_Clear;
tTEV s_TEV_Tex_Solid;
tTEV s_TEV_Tex_Modulate;
tTEV s_TEV_Tex_AddModulate;
tTEV s_TEV_Tex_AddModulateAlpha;
tTEV s_TEV_Tex_SubModulate;
tTEV s_TEV_Tex_SubModulateAlpha;
tTEV s_TEV_UTex_Solid;
tTEV s_TEV_UTex_Modulate;
tTEV s_TEV_UTex_ModulateAlpha;
tTEV s_TEV_UTex_AddModulate;
tTEV s_TEV_UTex_AddModulateAlpha;
tTEV s_TEV_UTex_SubModulate;
tTEV s_TEV_UTex_SubModulateAlpha;

// Pairs a preset with the bits its plotters OR into each vertex colour. 0xFF forces alpha to
// opaque, 0xFFFFFFFF forces opaque white, and 0 leaves the colour alone.
struct tPreset
{
    tTEV* pTEV;
    uint32_t Mask;
};

// By plot type; a null preset marks a plot type that draws nothing.
const tPreset kTextured[ZQ2D_NUMPLOTTYPES] = {
    {nullptr, 0},
    {&s_TEV_Tex_Solid, 0xFFFFFFFF},
    {&s_TEV_Tex_Modulate, 0xFF},
    {&s_TEV_Tex_Modulate, 0},
    {&s_TEV_Tex_AddModulate, 0},
    {&s_TEV_Tex_AddModulateAlpha, 0},
    {nullptr, 0},
    {&s_TEV_Tex_SubModulate, 0},
    {&s_TEV_Tex_SubModulateAlpha, 0},
};
const tPreset kUntextured[ZQ2D_NUMPLOTTYPES] = {
    {nullptr, 0},
    {&s_TEV_UTex_Solid, 0xFF},
    {&s_TEV_UTex_Modulate, 0xFF},
    {&s_TEV_UTex_ModulateAlpha, 0},
    {&s_TEV_UTex_AddModulate, 0},
    {&s_TEV_UTex_AddModulateAlpha, 0},
    {nullptr, 0},
    {&s_TEV_UTex_SubModulate, 0},
    {&s_TEV_UTex_SubModulateAlpha, 0},
};

// The result is returned as well as asserted, so that callers can leave early on a null pointer or
// on one of the two marker addresses.
bool ValidPointer(const void* p, const char* pName)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const bool valid = p != nullptr && address != 0xFFFFFFFFu && address != 0xA110CCEDu;
    ZQASSERTF(valid, ("Invalid Pointer '%s' = 0x%08X", pName, static_cast<unsigned>(address)));
    return valid;
}

// The preset of a plot type, or null (reported) for one without.
const tPreset* FindPreset(const tPreset* pTable, tZQ2DPlotType PlotType)
{
    // The range tests come first, so the table is never indexed with a plot type outside it.
    const bool known = PlotType >= 0 && PlotType < ZQ2D_NUMPLOTTYPES && pTable[PlotType].pTEV != nullptr;
    ZQASSERTF(known, ("3;No 2D preset for plot type %d", static_cast<int>(PlotType)));
    return known ? &pTable[PlotType] : nullptr;
}

// Half of what the screen lacks of the virtual width: a screen 608 wide gives (640 - 608) / 2 =
// 16, and one wider than 640 gives a negative offset.
int32_t OffsetX()
{
    return (640 - g_ZQScreen->Width) / 2;
}

int32_t OffsetY()
{
    return (480 - g_ZQScreen->Height) / 2;
}

// Where a virtual point goes in the frame buffer.
float MapX(float x)
{
    // With the origin at 0 and a screen 608 wide, virtual x 100 lands on 100 + 0 - 16 = 84.
    return x + s_Origin.X - static_cast<float>(OffsetX());
}

float MapY(float y)
{
    return y + s_Origin.Y - static_cast<float>(OffsetY());
}

// One stage on channel COLOR0A0; textured stages read coordinate 0 and texture 0.
tTEV::tStage* AddPresetStage(tTEV& rTEV, bool bTextured)
{
    tTEV::tStage* pStage = rTEV.AddStage();
    pStage->SetTevOrder(bTextured ? GX_TEXCOORD0 : GX_TEXCOORD_NULL, bTextured ? GX_TEXMAP0 : GX_TEXMAP_NULL,
                        GX_COLOR0A0);
    return pStage;
}

void FillPreset(tTEV& rTEV, bool bTextured, GXTevMode Mode, GXBlendMode Blend, GXBlendFactor Src, GXBlendFactor Dst,
                GXLogicOp Op)
{
    // Starting from a reset lets ZQ2D_Initialise run again without piling up stages and textures.
    rTEV.Reset();
    if (bTextured)
    {
        // Holds slot 0 open with no bitmap; ZQ2D_BindTEVTextured puts the real one there at each
        // draw. The identity generator then passes the vertex's U and V on unchanged.
        rTEV.AddTexture(nullptr);
        rTEV.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    }
    AddPresetStage(rTEV, bTextured)->SetTevOp(Mode);
    rTEV.SetBlendMode(Blend, Src, Dst, Op);
    // Only a starting value: binding a preset sets the depth mode again through SetPresetZMode.
    rTEV.SetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
}

// What is drawn minus the texture times the colour (textured), or minus the colour; the blend then adds it scaled by
// its alpha.
void FillSubtractPreset(tTEV& rTEV, bool bTextured)
{
    FillPreset(rTEV, bTextured, GX_PASSCLR, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_NOOP);
    // The single stage that FillPreset has just added; its inputs and operations replace the
    // pass-colour mode given above.
    tTEV::tStage* pStage = rTEV.GetStage(0);
    if (bTextured)
    {
        pStage->SetTevColorIn(GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO);
        pStage->SetTevAlphaIn(GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO);
    }
    else
    {
        pStage->SetTevColorIn(GX_CC_CPREV, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO);
        pStage->SetTevAlphaIn(GX_CA_APREV, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
    }
    pStage->SetTevColorOp(GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    pStage->SetTevAlphaOp(GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
}

// Depth is tested only when a 3D matrix is set and the flag is on, and it is never written, so
// plotted shapes do not hide each other by depth. The presets are shared between 2D and 3D draws,
// hence the mode is set at each bind.
void SetPresetZMode(tTEV& rTEV)
{
    if (s_b3D && s_bDepthTest)
        rTEV.SetZMode(GX_TRUE, GX_LEQUAL, GX_FALSE);
    else
        rTEV.SetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
}

// The attributes described here must match what is sent between GXBegin and GXEnd: position,
// colour, then texture coordinate. With bDepth a position is three floats, without it two; a
// mismatch makes the hardware read the rest of the stream out of step.
void SetVertexFormat(bool bTextured, bool bDepth)
{
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, bDepth ? GX_POS_XYZ : GX_POS_XY, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    if (bTextured)
    {
        GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    }
}

void SendVertex(float x, float y, uint32_t colour)
{
    GXPosition2f32(MapX(x), MapY(y));
    GXColor1u32(colour);
}

void SendVertex(float x, float y, uint32_t colour, float u, float v)
{
    GXPosition2f32(MapX(x), MapY(y));
    GXColor1u32(colour);
    GXTexCoord2f32(u, v);
}

// The used part of the texture: a sprite's image is padded to a texture size.
void TextureExtent(const tZQBitmap* pBitmap, float* pUMax, float* pVMax)
{
    *pUMax = 1.0f;
    *pVMax = 1.0f;
    // Only sprites are padded. A sprite 100 wide in a texture 128 wide gives a U limit of 100 /
    // 128 = 0.78125. The size tests keep the divisions from a zero width or height.
    if (pBitmap->GetBitmapType() == BITMAP_SPRITE && pBitmap->GetWidth() > 0 && pBitmap->GetHeight() > 0)
    {
        *pUMax = static_cast<float>(pBitmap->GetSpriteWidth()) / static_cast<float>(pBitmap->GetWidth());
        *pVMax = static_cast<float>(pBitmap->GetSpriteHeight()) / static_cast<float>(pBitmap->GetHeight());
    }
}

// The edges count as inside, so a shape that exactly fills the box needs no clipping.
bool Inside(const tZQ2DBox& rBox, float x, float y)
{
    return x >= rBox.TopLeft.X && x <= rBox.BotRight.X && y >= rBox.TopLeft.Y && y <= rBox.BotRight.Y;
}

// Texture-coordinate gradients of one quad of a strip: how far U and V move along its x side and along its y side.
// An upright texture moves only U along x and V along y; a turned one (a sprite turned a quarter turn) the other
// way round, and a cut keeps the texture's scale either way.
struct tGradient
{
    float dX, dUx, dVx;
    float dY, dUy, dVy;
    // Offset from the quad's first point to its neighbour along x; the neighbour along y is then
    // at 3 minus this. It stays 0 when there is no next point.
    int32_t XNeighbour; // 1 or 2
};

// Measures the quad starting at point i. For (0,0), (100,0), (0,50), (100,50) the next point
// differs in X, so n is 1: dX is 100 from point 1, and dY is 50 from point 2. If the points run
// down first, (0,0), (0,50), (100,0), X is equal, n is 2 and the two neighbours swap roles.
tGradient QuadGradient(const tZQ2DCoordColUV* pCoords, int32_t Num, int32_t i)
{
    tGradient g{};
    if (i + 1 >= Num)
        return g;
    const int32_t n = pCoords[i + 1].X != pCoords[i].X ? 1 : 2;
    g.XNeighbour = n;
    // A neighbour past the end of the strip leaves its gradient at zero, which Follow takes as no
    // movement.
    if (i + n < Num)
    {
        g.dX = pCoords[i + n].X - pCoords[i].X;
        g.dUx = pCoords[i + n].U - pCoords[i].U;
        g.dVx = pCoords[i + n].V - pCoords[i].V;
    }
    if (i + 3 - n < Num)
    {
        g.dY = pCoords[i + 3 - n].Y - pCoords[i].Y;
        g.dUy = pCoords[i + 3 - n].U - pCoords[i].U;
        g.dVy = pCoords[i + 3 - n].V - pCoords[i].V;
    }
    return g;
}

// A texture coordinate moved with its position by d along one side; a side of no length moves nothing.
float Follow(float t, float d, float dPos, float dTex)
{
    // For example, a side 100 long over which U grows by 1, with the point moved by 10, gives 0 +
    // 1 * 10 / 100 = 0.1.
    return dPos != 0.0f ? t + dTex * d / dPos : t;
}
} // namespace

// ---- Set-up and state ------------------------------------------------------------------------------------------

void ZQ2D_Initialise()
{
    // The clip zone is worked out from g_ZQScreen and goes straight to the hardware, so the screen
    // must be set up before this is called.
    ZQ2D_SetOrigin(0.0f, 0.0f);
    ZQ2D_SetClipZone(nullptr);
    // The fractions are the share of the width and height that ZQ2D_GetSafeZone keeps.
    if (MSScreen_IsWideScreen())
    {
        s_SafeZoneX = 0.87f;
        s_SafeZoneY = 0.87f;
    }
    else
    {
        s_SafeZoneX = 0.844f;
        s_SafeZoneY = 0.808f;
    }

    FillPreset(s_TEV_Clear, false, GX_PASSCLR, GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);

    FillPreset(s_TEV_Tex_Solid, true, GX_REPLACE, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
    FillPreset(s_TEV_Tex_Modulate, true, GX_MODULATE, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
    FillPreset(s_TEV_Tex_AddModulate, true, GX_MODULATE, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_NOOP);
    FillPreset(s_TEV_Tex_AddModulateAlpha, true, GX_MODULATE, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_NOOP);
    FillSubtractPreset(s_TEV_Tex_SubModulate, true);
    FillSubtractPreset(s_TEV_Tex_SubModulateAlpha, true);

    FillPreset(s_TEV_UTex_Solid, false, GX_PASSCLR, GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
    FillPreset(s_TEV_UTex_Modulate, false, GX_PASSCLR, GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_NOOP);
    // The logic operation counts only in the logic blend mode, so GX_LO_CLEAR does not affect this
    // blended preset.
    FillPreset(s_TEV_UTex_ModulateAlpha, false, GX_PASSCLR, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA,
               GX_LO_CLEAR);
    FillPreset(s_TEV_UTex_AddModulate, false, GX_PASSCLR, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_NOOP);
    FillPreset(s_TEV_UTex_AddModulateAlpha, false, GX_PASSCLR, GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ONE, GX_LO_NOOP);
    FillSubtractPreset(s_TEV_UTex_SubModulate, false);
    FillSubtractPreset(s_TEV_UTex_SubModulateAlpha, false);
}

void ZQ2D_SetOrigin(float XPos, float YPos)
{
    // The origin moves plotted points and cleared regions, which go through MapX and MapY. It does
    // not move the scissor, which ZQ2D_SetClipZone works out without it.
    s_Origin.Set(XPos, YPos);
}

tZQ2DCoord* ZQ2D_GetOrigin()
{
    // This is the live origin, not a copy: writing through the pointer moves later draws.
    return &s_Origin;
}

// Sets the hardware scissor from a virtual box, or from the whole screen for null. The box is
// moved into frame buffer coordinates, cut to the screen and then widened to even numbers.
void ZQ2D_SetClipZone(const tZQ2DBox* pBox)
{
    const int32_t W = g_ZQScreen->Width;
    const int32_t H = g_ZQScreen->Height;
    int32_t left = 0, top = 0, width = W, height = H;
    if (pBox != nullptr)
    {
        s_ClipZone = *pBox;
        left = static_cast<int32_t>(pBox->TopLeft.X - static_cast<float>(OffsetX()));
        top = static_cast<int32_t>(pBox->TopLeft.Y - static_cast<float>(OffsetY()));
        width = static_cast<int32_t>(pBox->BotRight.X - pBox->TopLeft.X);
        height = static_cast<int32_t>(pBox->BotRight.Y - pBox->TopLeft.Y);
    }
    else
    {
        ZQ2D_GetScreenRect(&s_ClipZone);
    }
    // What lies left of the screen comes off the width. On a screen 608 wide, a box from x 8 to
    // 200 starts at 8 - 16 = -8 with width 192, and becomes left 0, width 184.
    if (left < 0)
    {
        width = std::max(width + left, 2);
        left = 0;
    }
    if (top < 0)
    {
        height = std::max(height + top, 2);
        top = 0;
    }
    // Left and top are no longer negative here, so only the far edges can still stick out.
    if (left + width > W)
        width = W - left;
    if (top + height > H)
        height = H - top;
    // A box wholly off the screen or upside down leaves nothing to draw in; the hardware takes no negative size.
    width = std::max(width, 0);
    height = std::max(height, 0);
    // Rounds outwards to even positions and sizes, so no requested pixel is lost: left 5 with
    // width 10 becomes left 4 with width (10 + 1 + 1) & ~1 = 12, covering 4 to 16 around the
    // wanted 5 to 15.
    GXSetScissor(static_cast<uint32_t>(left & ~1), static_cast<uint32_t>(top & ~1),
                 static_cast<uint32_t>((width + (left & 1) + 1) & ~1),
                 static_cast<uint32_t>((height + (top & 1) + 1) & ~1));
}

tZQ2DBox* ZQ2D_GetClipZone()
{
    // Callers get a copy, so changing it does not put the stored zone out of step with the
    // scissor. The next call overwrites it; a zone to be restored later must be copied out.
    s_ClipZoneCopy = s_ClipZone;
    return &s_ClipZoneCopy;
}

void ZQ2D_SetSoftwareClipZone(const tZQ2DBox* pBox)
{
    // Null turns software clipping off. The zone acts on strips and what is drawn through them;
    // lines, ZQ2D_PlotBoxWithTEV and the ZQ2D_SpriteScale without a rotation ignore it.
    s_bSoftwareClip = pBox != nullptr;
    if (pBox != nullptr)
        s_SoftwareClipZone = *pBox;
}

tZQ2DBox* ZQ2D_GetSoftwareClipZone()
{
    return s_bSoftwareClip ? &s_SoftwareClipZone : nullptr;
}

void ZQ2D_GetSafeZone(tZQ2DBox* pBox)
{
    ZQ2D_GetScreenRect(pBox);
    // Half of the share left out goes to each side, rounded down: a width of 640 at 0.844 gives
    // 320 * 0.156 = 49.92, so 49 on the left and on the right.
    const float insetX = std::floor(0.5f * static_cast<float>(g_ZQScreen->Width) * (1.0f - s_SafeZoneX));
    const float insetY = std::floor(0.5f * static_cast<float>(g_ZQScreen->Height) * (1.0f - s_SafeZoneY));
    pBox->TopLeft.X += insetX;
    pBox->TopLeft.Y += insetY;
    pBox->BotRight.X -= insetX;
    pBox->BotRight.Y -= insetY;
}

void ZQ2D_Set3D(const msmatrix* pMatrix)
{
    MS2D_Set3D(pMatrix);
}

void MS2D_Set3D(const msmatrix* pMatrix)
{
    s_b3D = pMatrix != nullptr;
    // The matrix is copied, so the caller's may change or go away afterwards; a new value needs
    // another call.
    s_WorldMatrix = pMatrix != nullptr ? *pMatrix : *ZQMatrix_GetUnity();
}

const msmatrix* ZQ2D_Get3D()
{
    return MS2D_Get3D();
}

const msmatrix* MS2D_Get3D()
{
    return s_b3D ? &s_WorldMatrix : nullptr;
}

void ZQ2D_SetDepthTest(bool Flag)
{
    // Takes effect at the next bind of a preset, and only in 3D. A textured material keeps its own
    // depth mode.
    s_bDepthTest = Flag;
}

bool ZQ2D_GetDepthTest()
{
    return s_bDepthTest;
}

void ZQ2D_SetTexturedMaterial(tZQMaterial* pMaterial)
{
    // Only the pointer is kept, so the material must outlive its use here or be replaced by null
    // first.
    s_pTexturedMaterial = pMaterial;
}

tZQMaterial* ZQ2D_GetTexturedMaterial()
{
    return s_pTexturedMaterial;
}

// Numbers the textures of the material through all its passes in turn. With passes of 2 and 3
// textures, index 3 skips the first pass, becomes 3 - 2 = 1 and sets texture 1 of the second.
// Index 0 is refused because ZQ2D_BindTEVTextured puts the plotted bitmap there.
void ZQ2D_SetExtraBitmap(unsigned long Index, tZQBitmap* pBitmap)
{
    ZQASSERT(s_pTexturedMaterial != nullptr, "Expected textured material to be setup when using ZQ2D_SetExtraBitmap");
    ZQASSERTF(Index < 1024, ("Invalid Index (%d)", static_cast<int>(Index)));
    ZQASSERT(Index != 0, "Do not set 0 Index, this is set through the ZQ2D_PlotTexturedX API");
    // Repeats the asserted conditions, so that a bad call changes nothing even where execution
    // goes on after an assert.
    if (s_pTexturedMaterial == nullptr || Index >= 1024 || Index == 0)
        return;
    // Every material is the console's.
    const tWIIMaterial* pMaterial = static_cast<const tWIIMaterial*>(s_pTexturedMaterial);
    for (long pass = 0; pass < pMaterial->GetNumPasses(); ++pass)
    {
        tTEV* pTEV = pMaterial->GetPass(pass);
        const unsigned long textures = static_cast<unsigned long>(pTEV->GetNumTextures());
        if (Index < textures)
        {
            pTEV->SetTexture(static_cast<int32_t>(Index), static_cast<tWIIBitmap*>(pBitmap));
            return;
        }
        Index -= textures;
    }
    ZQASSERTF(false, ("Invalid Index (%d)", static_cast<int>(Index)));
}

// ---- Binding ---------------------------------------------------------------------------------------------------

void MS2D_SetRenderMatrix(const tZQMaterial* pMaterial)
{
    if (s_b3D)
    {
        MSScreen_Set3D();
        msmatrix modelView;
        // Built at each bind from the current camera, so a camera or world matrix changed since
        // the last draw is picked up.
        ZQMatrix_Multiply(&modelView, &ZQCamera_GetCurrent()->MSCamera.ViewMatrix, &s_WorldMatrix);
        GXLoadPosMtxImm(modelView.m34, GX_PNMTX0);
        GXSetCurrentMtx(GX_PNMTX0);
        MSScreen_SetCullMode(GX_CULL_NONE);
    }
    else
    {
        MSScreen_Set2D(true, true);
    }
    // Comes last so that the material's cull mode overrides the one set above.
    if (pMaterial != nullptr)
        static_cast<const tWIIMaterial*>(pMaterial)->ApplyCullMode();
}

// Returns the bits to OR into the vertex colours. Zero is also a valid mask, so it does not tell a
// missing preset from a bound one; plotters that take a plot type call FindPreset beforehand.
uint32_t ZQ2D_BindTEVUntextured(tZQ2DPlotType PlotType)
{
    const tPreset* pPreset = FindPreset(kUntextured, PlotType);
    if (pPreset == nullptr)
        return 0;
    SetPresetZMode(*pPreset->pTEV);
    MS2D_SetRenderMatrix(nullptr);
    pPreset->pTEV->Apply();
    tWIILightManager::Get().DisableLights(GX_SRC_VTX);
    return pPreset->Mask;
}

uint32_t ZQ2D_BindTEVTextured(tZQ2DPlotType PlotType, const tZQBitmap* pBitmap)
{
    if (!ValidPointer(pBitmap, "pBitmap"))
        return 0;
    // A textured material's first pass replaces the presets, unchanged; a material without passes (reported) draws
    // as if none were set.
    const tWIIMaterial* pMaterial = static_cast<const tWIIMaterial*>(s_pTexturedMaterial);
    tTEV* pTEV = pMaterial != nullptr ? pMaterial->GetPass(0) : nullptr;
    uint32_t mask = 0;
    if (pTEV == nullptr)
    {
        // Forgets a material without passes, so that its cull mode is not applied to a preset
        // draw.
        pMaterial = nullptr;
        const tPreset* pPreset = FindPreset(kTextured, PlotType);
        if (pPreset == nullptr)
            return 0;
        // Only presets bring a mask and follow the depth flag. With a material the mask stays 0
        // and vertex colours go out as given.
        pTEV = pPreset->pTEV;
        mask = pPreset->Mask;
        SetPresetZMode(*pTEV);
    }
    MS2D_SetRenderMatrix(pMaterial);
    // Every bitmap is the console's; binding uploads its texture, which the plotter's const view does not change.
    if (pTEV->GetNumTextures() > 0)
        pTEV->SetTexture(0, static_cast<tWIIBitmap*>(const_cast<tZQBitmap*>(pBitmap)));
    // The bitmap and depth mode must be in the TEV by now, since this is what loads it for the
    // draw.
    pTEV->Apply();
    tWIILightManager::Get().DisableLights(GX_SRC_VTX);
    return mask;
}

// ---- Drawing ---------------------------------------------------------------------------------------------------

void ZQ2D_Clear(uint32_t Colour, uint32_t Flags)
{
    // Clears the zone as last given to ZQ2D_SetClipZone, or the screen rectangle if that was null.
    ZQ2D_ClearRegion(&s_ClipZone, Colour, Flags);
}

// Clears by drawing a quad, so the scissor limits it too. Flags choose which of colour, alpha and
// depth are written; with none of them set nothing is drawn.
void ZQ2D_ClearRegion(const tZQ2DBox* pBox, uint32_t Colour, uint32_t Flags)
{
    if (!ValidPointer(pBox, "pBox") || (Flags & (ZQ2D_CLEAR_COLOUR | ZQ2D_CLEAR_ALPHA | ZQ2D_CLEAR_DEPTH)) == 0)
        return;
    MSScreen_Set2D(false, true);
    const bool depth = (Flags & ZQ2D_CLEAR_DEPTH) != 0;
    s_TEV_Clear.SetColourUpdate((Flags & ZQ2D_CLEAR_COLOUR) != 0 ? GX_TRUE : GX_FALSE);
    s_TEV_Clear.SetAlphaUpdate((Flags & ZQ2D_CLEAR_ALPHA) != 0 ? GX_TRUE : GX_FALSE);
    // The depth compare has to be enabled for depth to be written at all; GX_ALWAYS then lets
    // every pixel through whatever was there before.
    s_TEV_Clear.SetZMode(depth ? GX_TRUE : GX_FALSE, GX_ALWAYS, depth ? GX_TRUE : GX_FALSE);
    // Without this a clear colour with zero alpha could be rejected by an alpha test.
    s_TEV_Clear.SetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
    s_TEV_Clear.Apply();
    // The colour comes from the material register, not from the vertices, which carry only a
    // position. It is unpacked as red, green, blue, alpha from the top byte down: 0x11223344 gives
    // red 0x11 and alpha 0x44.
    tWIILightManager::Get().DisableLights(GX_SRC_REG);
    GXSetChanMatColor(GX_COLOR0A0, {static_cast<uint8_t>(Colour >> 24), static_cast<uint8_t>(Colour >> 16),
                                    static_cast<uint8_t>(Colour >> 8), static_cast<uint8_t>(Colour)});
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    constexpr float z = -0.99999899f;
    const float x1 = MapX(pBox->TopLeft.X), y1 = MapY(pBox->TopLeft.Y);
    const float x2 = MapX(pBox->BotRight.X), y2 = MapY(pBox->BotRight.Y);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    GXPosition3f32(x1, y1, z);
    GXPosition3f32(x1, y2, z);
    GXPosition3f32(x2, y2, z);
    GXPosition3f32(x2, y1, z);
    GXEnd();
}

void ZQ2D_PlotLine(const tZQ2DCoord& Start, const tZQ2DCoord& End, uint32_t Colour, float Width)
{
    // A colour with zero alpha is drawn without blending, so a plain RGB value with no alpha still
    // gives a visible line.
    const tZQ2DPlotType type = (Colour & 0xFF) == 0 ? ZQ2D_PLOTMODULATE : ZQ2D_PLOTMODULATEALPHA;
    ZQ2D_BindTEVUntextured(type);
    SetVertexFormat(false, false);
    // GX measures line width in sixths of a pixel: width 2 gives 12, and the minimum of 6 is one
    // pixel. The value is passed as a byte, so Width has to stay at 42.5 or below.
    const int32_t sixths = std::max(static_cast<int32_t>(6.0f * Width), 6);
    GXSetLineWidth(static_cast<uint8_t>(sixths & 0xFF), GX_TO_ZERO);
    GXBegin(GX_LINES, GX_VTXFMT0, 2);
    SendVertex(Start.X, Start.Y, Colour);
    SendVertex(End.X, End.Y, Colour);
    GXEnd();
}

void ZQ2D_PlotLine(const tZQ2DCoordCol* pStart, const tZQ2DCoordCol* pEnd, tZQ2DPlotType PlotType)
{
    // Checked before binding, because a mask of 0 would not show that nothing was bound.
    if (FindPreset(kUntextured, PlotType) == nullptr)
        return;
    const uint32_t mask = ZQ2D_BindTEVUntextured(PlotType);
    SetVertexFormat(false, false);
    GXSetLineWidth(6, GX_TO_ZERO);
    GXBegin(GX_LINES, GX_VTXFMT0, 2);
    SendVertex(pStart->X, pStart->Y, pStart->Colour | mask);
    SendVertex(pEnd->X, pEnd->Y, pEnd->Colour | mask);
    GXEnd();
}

void ZQ2D_PlotLine(const tZQ2DCoordColZ* pStart, const tZQ2DCoordColZ* pEnd, tZQ2DPlotType PlotType)
{
    if (FindPreset(kUntextured, PlotType) == nullptr)
        return;
    const uint32_t mask = ZQ2D_BindTEVUntextured(PlotType);
    // Asks for three-float positions to match GXPosition3f32 below. Z is sent negated, so a larger
    // Z lies further along the negative axis.
    SetVertexFormat(false, true);
    GXSetLineWidth(6, GX_TO_ZERO);
    GXBegin(GX_LINES, GX_VTXFMT0, 2);
    GXPosition3f32(MapX(pStart->X), MapY(pStart->Y), -pStart->Z);
    GXColor1u32(pStart->Colour | mask);
    GXPosition3f32(MapX(pEnd->X), MapY(pEnd->Y), -pEnd->Z);
    GXColor1u32(pEnd->Colour | mask);
    GXEnd();
}

void ZQ2D_PlotStrip(const tZQ2DCoordCol* pCoords, int32_t Num, tZQ2DPlotType PlotType)
{
    // Fewer than three points make no triangle.
    if (pCoords == nullptr || Num < 3 || FindPreset(kUntextured, PlotType) == nullptr)
        return;
    const uint32_t mask = ZQ2D_BindTEVUntextured(PlotType);
    SetVertexFormat(false, false);
    // The clipped version sends vertices itself, so the preset and format must already be set. It
    // returns 0 without drawing when no clipping is needed, and the strip is then sent whole
    // below.
    if (s_bSoftwareClip && MS2D_PlotClippedQuadStrip(pCoords, Num, mask) != 0)
        return;
    GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, static_cast<uint16_t>(Num));
    for (int32_t i = 0; i < Num; ++i)
        SendVertex(pCoords[i].X, pCoords[i].Y, pCoords[i].Colour | mask);
    GXEnd();
}

void ZQ2D_PlotTexturedStrip(const tZQBitmap* pBitmap, const tZQ2DCoordColUV* pCoords, int32_t Num,
                            tZQ2DPlotType PlotType)
{
    // The plot type needs a preset even while a textured material is set, although the material
    // then replaces it.
    if (!ValidPointer(pBitmap, "pBitmap") || pCoords == nullptr || Num < 3 ||
        FindPreset(kTextured, PlotType) == nullptr)
        return;
    const uint32_t mask = ZQ2D_BindTEVTextured(PlotType, pBitmap);
    SetVertexFormat(true, false);
    if (s_bSoftwareClip && MS2D_PlotClippedQuadStrip(pCoords, Num, mask) != 0)
        return;
    GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, static_cast<uint16_t>(Num));
    for (int32_t i = 0; i < Num; ++i)
        SendVertex(pCoords[i].X, pCoords[i].Y, pCoords[i].Colour | mask, pCoords[i].U, pCoords[i].V);
    GXEnd();
}

void ZQ2D_PlotQuad(const tZQ2DCoordCol* pCoords, tZQ2DPlotType PlotType)
{
    // The four points are in strip order, left to right and then the next row, not around the
    // outline.
    ZQ2D_PlotStrip(pCoords, 4, PlotType);
}

void ZQ2D_PlotTexturedQuad(const tZQBitmap* pBitmap, const tZQ2DCoordColUV* pCoords, tZQ2DPlotType PlotType)
{
    ZQ2D_PlotTexturedStrip(pBitmap, pCoords, 4, PlotType);
}

// Returns 1 if it drew the strip, 0 if the caller must. Only the first and last points are tested,
// which is enough when they are opposite corners of an upright rectangle that holds all the
// others.
int32_t MS2D_PlotClippedQuadStrip(const tZQ2DCoordCol* pCoords, int32_t Num, uint32_t ColourMask)
{
    const tZQ2DBox& box = s_SoftwareClipZone;
    if (Inside(box, pCoords[0].X, pCoords[0].Y) && Inside(box, pCoords[Num - 1].X, pCoords[Num - 1].Y))
        return 0;
    ZQASSERTL(Num < 256, ASSERT_CONDITION, "Num < 256");
    // Each point is clipped as it is sent, so a strip of any length is drawn whole.
    GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, static_cast<uint16_t>(Num));
    for (int32_t i = 0; i < Num; ++i)
    {
        // The box must not be upside down, as std::clamp needs its lower limit no greater than its
        // upper one. Points are moved onto the edge but keep their colour, so a colour gradient is
        // squeezed rather than cut.
        const float x = std::clamp(pCoords[i].X, box.TopLeft.X, box.BotRight.X);
        const float y = std::clamp(pCoords[i].Y, box.TopLeft.Y, box.BotRight.Y);
        SendVertex(x, y, pCoords[i].Colour | ColourMask);
    }
    GXEnd();
    return 1;
}

// Like the untextured version, but U and V follow each moved point so that the image is cut at the
// edge and not squashed.
int32_t MS2D_PlotClippedQuadStrip(const tZQ2DCoordColUV* pCoords, int32_t Num, uint32_t ColourMask)
{
    const tZQ2DBox& box = s_SoftwareClipZone;
    if (Inside(box, pCoords[0].X, pCoords[0].Y) && Inside(box, pCoords[Num - 1].X, pCoords[Num - 1].Y))
        return 0;
    ZQASSERTL(Num < 256, ASSERT_CONDITION, "Num < 256");
    tGradient current = QuadGradient(pCoords, Num, 0);
    tGradient previous = current;
    GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, static_cast<uint16_t>(Num));
    for (int32_t i = 0; i < Num; ++i)
    {
        // A new quad starts at each even point except the last two, which have none after them. A
        // strip of four points therefore keeps the gradient of its single quad throughout.
        if (i > 0 && (i & 1) == 0 && i < Num - 2)
        {
            previous = current;
            current = QuadGradient(pCoords, Num, i);
        }
        tZQ2DCoordColUV p = pCoords[i];
        // When the next point is the x neighbour, the quads follow each other along y, so the x
        // side belongs to one quad alone. The y side is the same in the other case.
        const bool xFromCurrent = current.XNeighbour == 1;
        const bool yFromCurrent = current.XNeighbour == 2; // the y neighbour is the next point
        auto clipX = [&](float d)
        {
            const tGradient& g = xFromCurrent || d * current.dX > 0.0f ? current : previous;
            p.U = Follow(p.U, d, g.dX, g.dUx);
            p.V = Follow(p.V, d, g.dX, g.dVx);
        };
        auto clipY = [&](float d)
        {
            const tGradient& g = yFromCurrent || d * current.dY > 0.0f ? current : previous;
            p.U = Follow(p.U, d, g.dY, g.dUy);
            p.V = Follow(p.V, d, g.dY, g.dVy);
        };
        // A quad from x 0 to 100 with U from 0 to 1, clipped at 10, has d = 10: its left point
        // moves to 10 and U becomes 0.1. Both U and V are updated, because on a turned sprite it
        // is V that changes along x.
        float d = box.TopLeft.X - p.X;
        if (d > 0.0f)
        {
            p.X = box.TopLeft.X;
            clipX(d);
        }
        d = box.TopLeft.Y - p.Y;
        if (d > 0.0f)
        {
            p.Y = box.TopLeft.Y;
            clipY(d);
        }
        // Uses the position as already clipped. At a right edge of 90, a point at 100 with U 1 has
        // d = -10 and ends at 90 with U 0.9. A quad wholly outside collapses to no width.
        d = box.BotRight.X - p.X;
        if (d < 0.0f)
        {
            p.X = box.BotRight.X;
            clipX(d);
        }
        d = box.BotRight.Y - p.Y;
        if (d < 0.0f)
        {
            p.Y = box.BotRight.Y;
            clipY(d);
        }
        SendVertex(p.X, p.Y, p.Colour | ColourMask, p.U, p.V);
    }
    GXEnd();
    return 1;
}

// ---- Sprites ---------------------------------------------------------------------------------------------------

void ZQ2D_SpritePlot(const tZQBitmap* pBitmap, float X, float Y, tZQ2DPlotType PlotType, uint32_t Colour)
{
    // Goes through the rotating version with no turns, so it is drawn as a strip and obeys the
    // software clip zone.
    ZQ2D_SpritePlot(pBitmap, X, Y, PlotType, Colour, 0);
}

void ZQ2D_SpritePlot(const tZQBitmap* pBitmap, float X, float Y, tZQ2DPlotType PlotType, uint32_t CombinerValue,
                     int32_t Rotate90)
{
    ZQASSERTL(pBitmap != nullptr, ASSERT_DEFAULT, "Invalid Sprite");
    if (pBitmap == nullptr)
        return;
    // An odd number of quarter turns swaps the sides: a sprite of 32 by 16 at (10, 20) turned once
    // fills x 10 to 26 and y 20 to 52.
    const bool sideways = (Rotate90 & 1) != 0;
    const float w = pBitmap->GetSpriteWidth();
    const float h = pBitmap->GetSpriteHeight();
    tZQ2DBox box;
    box.Set(X, Y, X + (sideways ? h : w), Y + (sideways ? w : h));
    ZQ2D_SpriteScale(pBitmap, &box, PlotType, CombinerValue, Rotate90);
}

void ZQ2D_SpriteScale(const tZQBitmap* pBitmap, const tZQ2DBox* pBox, tZQ2DPlotType PlotType, uint32_t Colour,
                      int32_t Rotate90)
{
    ZQASSERTL(pBitmap != nullptr, ASSERT_DEFAULT, "Invalid Sprite");
    ZQASSERTL(pBox != nullptr, ASSERT_DEFAULT, "Invalid Box");
    if (pBitmap == nullptr || pBox == nullptr)
        return;
    float umax = 1.0f, vmax = 1.0f;
    TextureExtent(pBitmap, &umax, &vmax);
    const float x1 = pBox->TopLeft.X, y1 = pBox->TopLeft.Y, x2 = pBox->BotRight.X, y2 = pBox->BotRight.Y;
    // Where each corner of the texture goes, by quarter turns clockwise.
    const tZQ2DCoord kCorners[4][4] = {
        {{x1, y1}, {x2, y1}, {x1, y2}, {x2, y2}},
        {{x2, y1}, {x2, y2}, {x1, y1}, {x1, y2}},
        {{x2, y2}, {x1, y2}, {x2, y1}, {x1, y1}},
        {{x1, y2}, {x1, y1}, {x2, y2}, {x2, y1}},
    };
    // Counts turns modulo 4, so -1 is the same as 3. In each row the first and last corners are
    // opposite, as the quick test in MS2D_PlotClippedQuadStrip expects.
    const tZQ2DCoord* pCorners = kCorners[Rotate90 & 3];
    const float us[4] = {0.0f, umax, 0.0f, umax};
    const float vs[4] = {0.0f, 0.0f, vmax, vmax};
    tZQ2DCoordColUV quad[4];
    for (int i = 0; i < 4; ++i)
        quad[i].Set(pCorners[i].X, pCorners[i].Y, us[i], vs[i], Colour);
    ZQ2D_PlotTexturedStrip(pBitmap, quad, 4, PlotType);
}

// Draws with the caller's TEV as it stands: its textures, blending and depth mode must be set
// beforehand, and no mask is added to the colour. The box shows the full 0 to 1 range of the
// texture, padding included.
void ZQ2D_PlotBoxWithTEV(tTEV& rTEV, const tZQ2DBox* pBox, uint32_t Colour)
{
    ZQASSERTL(pBox != nullptr, ASSERT_DEFAULT, "Invalid Box");
    if (pBox == nullptr)
        return;
    MS2D_SetRenderMatrix(nullptr);
    rTEV.Apply();
    tWIILightManager::Get().DisableLights(GX_SRC_VTX);
    SetVertexFormat(true, false);
    const float x1 = pBox->TopLeft.X, y1 = pBox->TopLeft.Y, x2 = pBox->BotRight.X, y2 = pBox->BotRight.Y;
    // The corners in the order ZQ2D_SpriteScale sends them, so that both cover the same pixels.
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    SendVertex(x1, y1, Colour, 0.0f, 0.0f);
    SendVertex(x1, y2, Colour, 0.0f, 1.0f);
    SendVertex(x2, y2, Colour, 1.0f, 1.0f);
    SendVertex(x2, y1, Colour, 1.0f, 0.0f);
    GXEnd();
}

void ZQ2D_SpriteScale(const tZQBitmap* pBitmap, const tZQ2DBox* pBox, tZQ2DPlotType PlotType, uint32_t Colour)
{
    ZQASSERTL(pBitmap != nullptr, ASSERT_DEFAULT, "Invalid Sprite");
    ZQASSERTL(pBox != nullptr, ASSERT_DEFAULT, "Invalid Box");
    if (pBitmap == nullptr || pBox == nullptr || FindPreset(kTextured, PlotType) == nullptr)
        return;
    // Binding comes before the vertex format and GXBegin, since no state may be loaded between
    // GXBegin and GXEnd.
    const uint32_t colour = Colour | ZQ2D_BindTEVTextured(PlotType, pBitmap);
    SetVertexFormat(true, false);
    float umax = 1.0f, vmax = 1.0f;
    TextureExtent(pBitmap, &umax, &vmax);
    const float x1 = pBox->TopLeft.X, y1 = pBox->TopLeft.Y, x2 = pBox->BotRight.X, y2 = pBox->BotRight.Y;
    // Sent directly as a quad, so only the hardware scissor cuts it and not the software clip
    // zone.
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    SendVertex(x1, y1, colour, 0.0f, 0.0f);
    SendVertex(x1, y2, colour, 0.0f, vmax);
    SendVertex(x2, y2, colour, umax, vmax);
    SendVertex(x2, y1, colour, umax, 0.0f);
    GXEnd();
}
