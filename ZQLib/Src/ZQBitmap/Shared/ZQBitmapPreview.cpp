// The previews the asset browser shows of bitmaps: an information panel with the picture, the image chunk's
// interactive viewer (zoom, mip level, pan), the palette chunk's colour and alpha swatches, and the six faces of a
// cube map.
#include "ZQBitmap/WIIBitmap.h"
#include "ZQBitmap/ZQBitmap.h"

#include "ZQ2D/ZQ2D.h"
#include "ZQFont/ZQFont.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQInput/ZQInput.h"
#include "ZQMaterial/ZQMaterial.h"
#include "ZQScreen/ZQScreen.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The viewer's state, kept from one call to the next.
struct tViewer
{
    // Zoom as the caption prints it. It must stay at 1 or more, because tIMAG::Preview divides the
    // pan by it. PreviewMap receives a sixteenth of it as the half extent per texel, so at 16 a
    // bitmap 64 wide covers 128 screen units.
    int32_t Zoom = 16;
    int32_t Mip = 0;
    // Pan in screen units, added as it stands to the picture's position.
    tZQ2DCoord Offset{0.0f, 0.0f};
    // Starts set, so a shoulder button already held when the viewer opens does nothing until it is
    // let go.
    bool Debounce = true;
};
// One state serves whichever image chunk is shown, so zoom, level and pan carry over from one
// bitmap to the next until ZQBitmap_ResetPreviewViewer restores the defaults.
tViewer s_Viewer;

// The cube's corner directions, each axis 0 or 255 in the red, green or blue byte: top-left, top-right,
// bottom-left, bottom-right of each face.
struct tFace
{
    const char* pLabel;
    // Corner[k] goes to quad[k] in DrawCubeFaces, so the two orders must match.
    uint32_t Corner[4];
};
// Packs a direction into the upper three bytes and leaves the alpha byte 0: RGB(255, 0, 255) gives
// 0xFF00FF00.
constexpr uint32_t RGB(uint32_t r, uint32_t g, uint32_t b)
{
    return (r << 24) | (g << 16) | (b << 8);
}
// The index of an entry is also the number of its cell in the picture, so reordering the table
// would pair labels and directions with the wrong cells. On +X the red byte is 255 at all four
// corners, on -X it is 0.
const tFace kFaces[6] = {
    {"+X", {RGB(255, 0, 0), RGB(255, 255, 0), RGB(255, 0, 255), RGB(255, 255, 255)}},
    {"-X", {RGB(0, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255), RGB(0, 255, 255)}},
    {"+Y", {RGB(0, 255, 0), RGB(255, 255, 0), RGB(0, 255, 255), RGB(255, 255, 255)}},
    {"-Y", {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 0, 255), RGB(255, 0, 255)}},
    {"+Z", {RGB(0, 0, 255), RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)}},
    {"-Z", {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0)}},
};

// Textured plots go through a preview material while it is in scope.
class tPreviewMaterial
{
  public:
    // The material in force is read before the body replaces it, and the destructor puts it back.
    // Scopes can therefore nest, each restoring what it found.
    explicit tPreviewMaterial(tZQMaterial* pMaterial) : m_pSaved(ZQ2D_GetTexturedMaterial())
    {
        ZQ2D_SetTexturedMaterial(pMaterial);
    }
    ~tPreviewMaterial() { ZQ2D_SetTexturedMaterial(m_pSaved); }
    // A copy would restore the saved material a second time, at the end of its own life.
    tPreviewMaterial(const tPreviewMaterial&) = delete;
    tPreviewMaterial& operator=(const tPreviewMaterial&) = delete;

  private:
    tZQMaterial* m_pSaved;
};

// The faces of a cube map are the six cells of its picture, three across and two down, in the order +X, -X, +Y, -Y,
// +Z, -Z. They are drawn as squares of side Side in two rows of three from (X, Y), the columns Side + 4 apart, each
// with its label at the middle of its top edge, through the cube-map preview material: each quad carries its cell's
// texture coordinates, and its corner colours the directions of the cube's corners.
void DrawCubeFaces(tZQBitmap& rCube, float X, float Y, float Side)
{
    const float width = static_cast<float>(rCube.GetWidth()), height = static_cast<float>(rCube.GetHeight());
    // The picture may fill only part of a padded texture, so the cells divide the sprite's share
    // of it. A sprite 96 wide in a texture 128 wide gives uMax 0.75, and face 4 (column 1, row 1)
    // then spans u 0.25 to 0.5. A zero size gives 0 instead of a division by zero.
    const float uMax = width > 0.0f ? static_cast<float>(rCube.GetSpriteWidth()) / width : 0.0f;
    const float vMax = height > 0.0f ? static_cast<float>(rCube.GetSpriteHeight()) / height : 0.0f;
    for (int32_t i = 0; i < 6; ++i)
    {
        const float x = X + static_cast<float>(i % 3) * (Side + 4.0f);
        // The rows are 20 units apart, against 4 for the columns, which leaves room for the lower
        // row's labels.
        const float y = Y + static_cast<float>(i / 3) * (Side + 20.0f);
        const float u0 = uMax * static_cast<float>(i % 3) / 3.0f, u1 = uMax * static_cast<float>(i % 3 + 1) / 3.0f;
        const float v0 = vMax * static_cast<float>(i / 3) / 2.0f, v1 = vMax * static_cast<float>(i / 3 + 1) / 2.0f;
        tZQ2DCoordColUV quad[4];
        quad[0].Set(x, y, u0, v0, kFaces[i].Corner[0]);
        quad[1].Set(x + Side, y, u1, v0, kFaces[i].Corner[1]);
        quad[2].Set(x, y + Side, u0, v1, kFaces[i].Corner[2]);
        quad[3].Set(x + Side, y + Side, u1, v1, kFaces[i].Corner[3]);
        {
            // The inner block ends the material's scope before the label is plotted, so the text
            // does not go through the cube-map shader.
            const tPreviewMaterial material(rCube.GetCubeMapPreview());
            ZQ2D_PlotTexturedQuad(&rCube, quad, ZQ2D_PLOTMODULATE);
        }
        ZQFont_PlotI(nullptr, ZQFONT_CENTRE | ZQFONT_BOTTOM, 0xFFFFFFFF, kFaces[i].pLabel, x + Side * 0.5f, y, nullptr,
                     1.0f, 1.0f);
    }
}

// A preview material: one effect of the shader over the default bitmap, colour and UV streams, averaged blend, both
// sides drawn, white colours. Made once; later calls find it again by name. The shaders are scripts of the data
// root ("MShader/MSTexturePreview.tev" and "MShader/MSCubeMapPreview.tev"): an effect names a script by its "MS"
// name, the way the material's load end recognises one (a script is no built-in kind to add pass by pass).
tZQMaterial* PreviewMaterial(const char* pPath, const char* pShader)
{
    // Finding the material first means the effect is added once, however often a preview is drawn.
    // The pointer returned carries no reference for the caller to give back.
    if (tZQMaterial* pFound = tZQMaterial::Find(pPath, false))
    {
        // The reference taken when it was made keeps it.
        pFound->DecRef();
        return pFound;
    }
    tZQMaterial* pMaterial = tZQMaterial::Create(pPath);
    if (pMaterial == nullptr)
        return nullptr;
    const char* maps[1] = {"//Corvane/Default"};
    const long streams[] = {tZQMaterial::DATA_RGBA, tZQMaterial::DATA_UV, tZQMaterial::DATA_END};
    const long blends[] = {tMaterialBlend::BLEND_AVERAGED, 0, tMaterialBlend::BLEND_NONE, 0};
    pMaterial->ClaimData(1);
    pMaterial->AddEffect(pShader, 1, maps, streams, blends);
    pMaterial->SetCullMode(tZQMaterial::CULL_NONE);
    pMaterial->SetDiffuse(0xFFFFFFFF);
    pMaterial->SetAmbient(0xFFFFFFFF);
    pMaterial->SetSpecular(0xFFFFFFFF);
    pMaterial->Process();
    pMaterial->SetFlags(pMaterial->GetFlags() | tZQMaterial::FLAG_PREVIEW);
    pMaterial->PrimeForRendering();
    return pMaterial;
}

// The bitmap a chunk belongs to.
tWIIBitmap& BitmapOf(tZQAsset::tChunk& rChunk)
{
    // The cast is unchecked: it holds only for chunks whose parent is a tWIIBitmap, as for the
    // image and palette chunks that call it.
    return static_cast<tWIIBitmap&>(*rChunk.GetParent());
}
} // namespace

// Steps grow with the zoom: 1 below 16, 2 below 64, 4 below 128, and 128 is the ceiling. From the
// starting 16 the steps land exactly on 64 and 128.
int32_t ZQBitmap_PreviewZoomIn(int32_t Zoom)
{
    if (Zoom < 16)
        return Zoom + 1;
    if (Zoom < 64)
        return Zoom + 2;
    if (Zoom < 128)
        return Zoom + 4;
    return 128;
}

// Steps down by the band the zoom is in now and stops at 1. Because the band's edge belongs to the
// larger step, 16 goes to 14 and 64 to 60, while zooming in reaches them from 15 and 62.
int32_t ZQBitmap_PreviewZoomOut(int32_t Zoom)
{
    if (Zoom < 2)
        return 1;
    if (Zoom < 16)
        return Zoom - 1;
    if (Zoom < 64)
        return Zoom - 2;
    return Zoom - 4;
}

// Rows of 16 swatches needed for the palette, rounded up and held to 16: 17 entries need 2 rows, 0
// entries none, and more than 256 still give 16.
int32_t ZQBitmap_PreviewClutRows(int32_t ClutSize)
{
    int32_t rows = 0;
    for (int32_t r = 1; r <= 16; ++r)
        if (16 * (r - 1) < ClutSize)
            rows = r;
    return rows;
}

// The top bit chooses the layout: set, three 5-bit channels and full alpha; clear, 3-bit alpha and
// three 4-bit channels. The result is packed as 0xRRGGBBAA.
uint32_t ZQBitmap_DecodeRGB5A3(uint16_t Entry)
{
    uint32_t r, g, b, a;
    if (Entry & 0x8000)
    {
        r = (Entry >> 10) & 31;
        g = (Entry >> 5) & 31;
        b = Entry & 31;
        // Repeating the high bits in the low ones stretches 5 bits over the whole byte, so 31
        // becomes 255 and not 248. Entry 0xFC00 gives 0xFF0000FF.
        r = (r << 3) | (r >> 2);
        g = (g << 3) | (g >> 2);
        b = (b << 3) | (b >> 2);
        a = 255;
    }
    else
    {
        r = (Entry >> 8) & 15;
        g = (Entry >> 4) & 15;
        b = Entry & 15;
        r = (r << 4) | r;
        g = (g << 4) | g;
        b = (b << 4) | b;
        const uint32_t a3 = (Entry >> 12) & 7;
        // Three alpha bits are repeated to fill eight: 3 becomes 96 + 12 + 1 = 109, so entry
        // 0x3F00 gives 0xFF00006D, and 7 becomes 255.
        a = (a3 << 5) | (a3 << 2) | (a3 >> 1);
    }
    return (r << 24) | (g << 16) | (b << 8) | a;
}

int32_t ZQBitmap_GetPreviewZoom()
{
    return s_Viewer.Zoom;
}

int32_t ZQBitmap_GetPreviewMip()
{
    return s_Viewer.Mip;
}

void ZQBitmap_ResetPreviewViewer()
{
    // Sets the debounce again as well, so a button held across the reset is ignored until
    // released.
    s_Viewer = tViewer{};
}

tZQMaterial* tZQBitmap::GetMapPreview()
{
    return PreviewMaterial("//Corvane/TexturePreview", "MSTexturePreview");
}

tZQMaterial* tZQBitmap::GetCubeMapPreview()
{
    return PreviewMaterial("//Corvane/CubeMapPreview", "MSCubeMapPreview");
}

// Draws the picture against the right edge of the clip zone and the lines of text from (X, Y). Y
// is passed by reference and comes back below the last line, so that an override such as
// tWIIBitmap::Preview can carry on from there.
void tZQBitmap::Preview(float& X, float& Y)
{
    // Copied by value, since the zone is cleared next and the copy is what gets restored at the
    // end. An early return in between would leave the caller without its clip zone.
    const tZQ2DBox savedClip = *ZQ2D_GetClipZone();
    ZQ2D_SetClipZone(nullptr);
    const float clipRight = savedClip.BotRight.X;
    const float width = static_cast<float>(GetWidth());
    const float height = static_cast<float>(GetHeight());
    const float x = clipRight - width;
    const float y = Y;
    char text[128];
    // Full size only when both sides are under three quarters of the screen. On a screen 640 wide,
    // a bitmap 479 wide passes and one 480 wide is drawn at half size.
    if (GetWidth() * 100 < g_ZQScreen->Width * 75 && GetHeight() * 100 < g_ZQScreen->Height * 75)
    {
        if (IsCube())
            PreviewCubeMap(x, y);
        else
        {
            const tPreviewMaterial material(GetMapPreview());
            Plot(x + static_cast<float>(GetOriginX()), y + static_cast<float>(GetOriginY()), PLOTMODULATEALPHA,
                 0xFFFFFFFF);
        }
        std::snprintf(text, sizeof text, "%dx%d", static_cast<int>(GetWidth()), static_cast<int>(GetHeight()));
        ZQFont_PlotI(nullptr, ZQFONT_CENTRE, 0xFFFFFFFF, text, x + width / 2.0f, y + height + 5.0f, nullptr, 1.0f,
                     1.0f);
    }
    else
    {
        if (IsCube())
            PreviewCubeMap(x, y);
        else
        {
            tZQ2DBox box;
            box.Set(clipRight - width / 2.0f, Y, clipRight, Y + height / 2.0f);
            const tPreviewMaterial material(GetMapPreview());
            PlotScaled(&box, PLOTMODULATEALPHA, 0xFFFFFFFF, 1.0f);
        }
        std::snprintf(text, sizeof text, "%dx%d (zoom x 0.5)", static_cast<int>(GetWidth()),
                      static_cast<int>(GetHeight()));
        // The half-size picture spans width / 2 back from the clip edge, so its middle lies width
        // / 4 from that edge.
        ZQFont_PlotI(nullptr, ZQFONT_CENTRE, 0xFFFFFFFF, text, clipRight - width / 4.0f, Y + height / 2.0f + 5.0f,
                     nullptr, 1.0f, 1.0f);
    }

    if (GetBitmapType() == BITMAP_SPRITE)
    {
        Y = ZQFont_DrawString(X, Y, "Width:\t\t%d (Padded to %d)", static_cast<int>(GetSpriteWidth()),
                              static_cast<int>(GetWidth()));
        Y = ZQFont_DrawString(X, Y, "Height:\t\t%d (Padded to %d)", static_cast<int>(GetSpriteHeight()),
                              static_cast<int>(GetHeight()));
    }
    else
    {
        Y = ZQFont_DrawString(X, Y, "Width:\t\t%d", static_cast<int>(GetWidth()));
        Y = ZQFont_DrawString(X, Y, "Height:\t\t%d", static_cast<int>(GetHeight()));
    }
    Y = ZQFont_DrawString(X, Y, "Depth:\t\t%d", static_cast<int>(GetColourDepth()));
    Y = ZQFont_DrawString(X, Y, "Alpha:\t\t%d", static_cast<int>(GetAlpha()));
    Y = ZQFont_DrawString(X, Y, "Type:\t\t%s", GetTypeName(GetBitmapType()));
    Y = ZQFont_DrawString(X, Y, IsDynamic() ? "Dynamic:\tYes" : "Dynamic:\tNo");
    Y = ZQFont_DrawString(X, Y, "Filter mode:\t%s", GetFilterModeName(GetFilterMode()));
    // The name is looked up only for types 0 to 17; other values are printed as numbers.
    if (GetCompressionType() >= 18 || GetCompressionType() < 0)
        Y = ZQFont_DrawString(X, Y, "Compression:\tUNKNOWN(%d)!", static_cast<int>(GetCompressionType()));
    else
        Y = ZQFont_DrawString(X, Y, "Compression:\t%s", GetCompressionName());
#if ZQ_LATER
    Y = ZQFont_DrawString(X, Y, "Bitmap type:\t%s", GetTypeName(GetBitmapType()));
#endif
    Y = ZQFont_DrawString(X, Y, "Clamp X:\t%d", GetClampX());
    Y = ZQFont_DrawString(X, Y, "Clamp Y:\t%d", GetClampY());
    Y = ZQFont_DrawString(X, Y, "Mipmaps:\t%d", static_cast<int>(GetNumMipMaps()));
    Y = ZQFont_DrawString(X, Y, "Size:\t\t%.1f Kb", static_cast<double>(GetDataSize()) / 1024.0);
    if (GetNumMipMaps() > 0)
    {
        Y = ZQFont_DrawString(X, Y, "Mip mode:\t%s", GetFilterModeName(GetMipMapMode()));
        Y = ZQFont_DrawString(X, Y, "Mip bias:\t%d", static_cast<int>(GetMipMapWidth()));
    }
    Y = ZQFont_DrawString(X, Y, "Num Channels:\t%d", static_cast<int>(GetNumChannels()));
    ZQ2D_SetClipZone(&savedClip);
}

void tZQBitmap::PreviewCubeMap(float X, float Y)
{
    // Three faces of a third of the width plus two gaps of 4 take width + 8. Starting 8 further
    // left brings the right edge back to X + width, level with an ordinary picture's.
    DrawCubeFaces(*this, X - 8.0f, Y, static_cast<float>(GetWidth()) / 3.0f);
}

// The base panel moves Y on first, and the console's own lines follow it. The palette format
// appears only when there is a palette.
void tWIIBitmap::Preview(float& X, float& Y)
{
    tZQBitmap::Preview(X, Y);
    Y = ZQFont_DrawString(X, Y, "Image Format:\t%s", GetPlatformTypeName(m_ImageType));
    if (m_pCLUT != nullptr)
        Y = ZQFont_DrawString(X, Y, "CLUT Format:\t%s", GetPlatformTypeName(m_CLUTType));
}

// One frame of the viewer: read the pad, update s_Viewer, draw the picture unclipped with its
// caption, then list the controls in the text column.
void tWIIBitmap::tIMAG::Preview(float& X, float& Y)
{
    tWIIBitmap& rBitmap = BitmapOf(*this);
    tViewer& v = s_Viewer;
    const tZQInput::tReadData* pData = tZQInput::Get()->GetUser(0)->ReadInput();
    const uint32_t pressed = pData->m_Pressed;
    // Select is left out of the test because it is held as a modifier: with Select kept down,
    // letting go of the shoulder button is enough to allow the next step.
    if ((pressed & ~static_cast<uint32_t>(tZQInput::ACTION_SELECT)) == 0)
        v.Debounce = false;
    if (!v.Debounce)
    {
        const bool wingRight = pressed & tZQInput::ACTION_WINGRIGHT;
        const bool wingLeft = pressed & tZQInput::ACTION_WINGLEFT;
        if (pressed & tZQInput::ACTION_SELECT)
        {
            // The upper bound never falls below 0, so a bitmap without mipmaps stays at level 0.
            // With both shoulders down, the right one wins here and in the zoom below.
            if (wingRight)
                v.Mip = std::min<int32_t>(v.Mip + 1, std::max(0, rBitmap.GetNumMipMaps() - 1));
            else if (wingLeft)
                v.Mip = std::max(0, v.Mip - 1);
        }
        else if (wingRight)
            v.Zoom = ZQBitmap_PreviewZoomIn(v.Zoom);
        else if (wingLeft)
            v.Zoom = ZQBitmap_PreviewZoomOut(v.Zoom);
        // One step for each press: the flag blocks further steps until a call finds no button but
        // Select down.
        if (wingLeft || wingRight)
            v.Debounce = true;
    }
    // Dividing by the zoom makes the pan finer as the picture grows: a deflection of 1 moves it 8
    // units a call at zoom 16 and 1 unit at 128.
    v.Offset.X -= 128.0f * pData->m_XOffset / static_cast<float>(v.Zoom);
    v.Offset.Y += 128.0f * pData->m_YOffset / static_cast<float>(v.Zoom);

    const tZQ2DBox savedClip = *ZQ2D_GetClipZone();
    ZQ2D_SetClipZone(nullptr);
    if (rBitmap.IsCube())
        PreviewCubeMap(static_cast<float>(v.Zoom) / 6.0f, v.Offset, v.Mip);
    else
        PreviewMap(static_cast<float>(v.Zoom) / 16.0f, v.Offset, v.Mip);
    tZQ2DBox safe;
    ZQ2D_GetSafeZone(&safe);
    char text[128];
    std::snprintf(text, sizeof text, "%dx%d - mip%d - %dbit (Zoom x %d)", static_cast<int>(rBitmap.GetWidth()),
                  static_cast<int>(rBitmap.GetHeight()), static_cast<int>(v.Mip),
                  static_cast<int>(rBitmap.GetColourDepth()), static_cast<int>(v.Zoom));
    const float captionY = std::min(safe.BotRight.Y, 248.0f + static_cast<float>(v.Zoom) *
                                                                  (static_cast<float>(rBitmap.GetHeight()) / 2.0f));
    ZQFont_PlotI(nullptr, ZQFONT_CENTRE | ZQFONT_BOTTOM, 0xFFFFFFFF, text, 320.0f, captionY, nullptr, 1.0f, 1.0f);
    ZQ2D_SetClipZone(&savedClip);

    Y = ZQFont_DrawString(X, Y, "Zoom Out:\tLeft Shoulder");
    Y = ZQFont_DrawString(X, Y, "Zoom In:\t\tRight Shoulder");
    Y = ZQFont_DrawString(X, Y, "Next Mip:\t\tSelect + Left Shoulder");
    Y = ZQFont_DrawString(X, Y, "Prev Mip:\t\tSelect + Right Shoulder");
    Y = ZQFont_DrawString(X, Y, "Pan:\t\t\tAnalogue");
}

void tWIIBitmap::tIMAG::PreviewMap(const float Zoom, const tZQ2DCoord& Offset, long)
{
    tWIIBitmap& rBitmap = BitmapOf(*this);
    // The half extents are cut to whole units: at zoom 18 the factor is 1.125, and a width of 20
    // gives 22.5, drawn as 22.
    const float hw = static_cast<float>(static_cast<int32_t>(Zoom * static_cast<float>(rBitmap.GetWidth())));
    const float hh = static_cast<float>(static_cast<int32_t>(Zoom * static_cast<float>(rBitmap.GetHeight())));
    tZQ2DBox box;
    // Centred on (320, 240) and shifted by the pan.
    box.Set(320.0f - hw + Offset.X, 240.0f - hh + Offset.Y, 320.0f + hw + Offset.X, 240.0f + hh + Offset.Y);
    const tPreviewMaterial material(rBitmap.GetMapPreview());
    ZQ2D_SpriteScale(&rBitmap, &box, ZQ2D_PLOTMODULATEALPHA, 0xFFFFFFFF);
}

void tWIIBitmap::tIMAG::PreviewCubeMap(const float Zoom, const tZQ2DCoord& Offset, long)
{
    tWIIBitmap& rBitmap = BitmapOf(*this);
    // Each face takes a third of the picture's scaled width. At zoom 16 the factor is 16 / 6, so a
    // picture 96 wide gives faces about 85 units wide.
    const float side = Zoom * static_cast<float>(rBitmap.GetWidth()) / 3.0f;
    DrawCubeFaces(rBitmap, 320.0f - 1.5f * side + Offset.X, 240.0f - side + Offset.Y, side);
}

// Draws the palette twice, first its colours made opaque, then its alpha as greys, and moves Y
// below both grids.
void tWIIBitmap::tCLUT::Preview(float& X, float& Y)
{
    tWIIBitmap& rBitmap = BitmapOf(*this);
    const int32_t size = rBitmap.m_ClutSize;
    const uint16_t* pClut = rBitmap.m_pCLUT;
    const int32_t rows = ZQBitmap_PreviewClutRows(size);
    for (int32_t grid = 0; grid < 2; ++grid)
    {
        const float top = Y;
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < 16; ++c)
            {
                const int32_t entry = r * 16 + c;
                // Leaves the current row only. The row count comes from the same size, so just the
                // last row can be cut short, and without a palette nothing is drawn.
                if (pClut == nullptr || entry >= size)
                    break;
                const uint32_t colour = ZQBitmap_DecodeRGB5A3(pClut[entry]);
                const uint32_t a = colour & 0xFF;
                // The second grid copies the alpha into all three channels: alpha 0x6D shows as
                // 0x6D6D6DFF.
                const uint32_t shown = grid == 0 ? (colour | 0xFF) : ((a << 24) | (a << 16) | (a << 8) | 0xFF);
                const float x = X + 16.0f * static_cast<float>(c);
                const float y = top + 10.0f * static_cast<float>(r);
                tZQ2DCoordCol strip[4];
                // Strip order, top pair then bottom pair. Swatches of 14 by 8 in cells of 16 by 10
                // leave gaps of 2.
                strip[0].Set(x, y, shown);
                strip[1].Set(x + 14.0f, y, shown);
                strip[2].Set(x, y + 8.0f, shown);
                strip[3].Set(x + 14.0f, y + 8.0f, shown);
                ZQ2D_PlotStrip(strip, 4, ZQ2D_PLOTMODULATE);
            }
        // Moves on even when nothing was drawn: 256 entries take 176 units a grid, an empty
        // palette 16.
        Y += 10.0f * static_cast<float>(rows) + 16.0f;
    }
}
