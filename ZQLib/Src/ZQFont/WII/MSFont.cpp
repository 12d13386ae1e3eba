// Drawing text: the layout's lines as glyph quads per texture page, each page in up to three passes (shadow,
// outline, text) through one texture environment that reads the glyph page's alpha as a distance field; embedded
// sprites, backgrounds, borders, ellipses and highlighted links through the 2D layer; and the built-in fallback
// font for when no font file could be loaded.
#include "Platform/GX/GX.h"
#include "ZODov/ZODov.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQ3D/TEV.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/Shared/ZQFontLayoutState.h"
#include "ZQFont/ZQFont.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQLight/WIILightManager.h"
#include "ZQMaterial/WIIMaterial.h"
#include "ZQScreen/WII/WIIScreen.h"
#include "ZQScreen/ZQScreen.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The drawing works on the layout in place, not on a copy, so whatever ZQFont_DoPlot changes here,
// such as the text colour for a link, has to be put back before the next run is drawn.
tZQFontLayout& L = g_ZQFontLayout;
tTEV s_TEV_FontPlot;
bool s_bTEVBuilt = false;
// Stays zero until the vertex array has really been claimed, which leaves VertexCapacity at zero
// and makes AddQuad refuse to write.
int32_t s_ClaimedVertices = 0;
// Vertices of the batch being built: PlotRun sets it to zero for each run and page, and AddQuad
// moves it on by four.
long s_NumVertices = 0;
// The dots belong to no line of the layout, so they have records of their own, refilled for each
// line that needs them. PlotRun recognises them by their address within this array.
msfont_charpos s_Ellipsis[3];
// The clip rectangle widening of the 16:9 squash, worked out once.
float s_WideExtra = -1.0f;

// Null covers a missing font, a font without an asset block, an index out of range and an asset
// that is not there; PlotRun then draws nothing for that page.
const tZQBitmap* Page(const msfont* pFont, long Index)
{
    if (pFont == nullptr || pFont->pAssetBlock == nullptr || Index < 0 || Index >= pFont->NoOfTextures)
        return nullptr;
    const tZQAsset* pAsset = pFont->pAssetBlock->GetAsset(Index);
    return pAsset != nullptr ? static_cast<const tZQBitmap*>(pAsset) : nullptr;
}

// Room for quads: what was claimed, never more than the latest length allows.
long VertexCapacity()
{
    const long latest = static_cast<long>(gMSFont.MaxChars) * 4;
    return latest < s_ClaimedVertices ? latest : s_ClaimedVertices;
}

// A point in text space: X runs along the line and Y down from it, before the style's origin is
// added and any quarter turn is made.
struct tPoint
{
    float X, Y;
};

// Writes one glyph's quad (top-left, top-right, bottom-left, bottom-right), placing text-space points with Place.
template <class tPlace>
bool AddQuad(const zqfontstyle* pFS, float X, float Y, const msfont_charpos& c, float PageW, float PageH,
             long PageIndex, tPlace Place)
{
    const msfont* pFont = pFS->pFont;
    // Checked before anything is written, so a quad goes in whole or not at all. False makes
    // PlotRun stop collecting, but the quads gathered so far are still drawn.
    if (s_NumVertices + 4 > VertexCapacity())
    {
        ZQASSERTL(false, ASSERT_DEFAULT, "8XJ;Font plotting buffer overflow");
        return false;
    }
    const msfontchar& g = *c.pChar;
    // The border widens the quad on each side, in the texture as on screen, so that the distance
    // field around the glyph is there for outlines and blur. With a width of 10 and a border of 2
    // the quad is 14 wide and starts 2 scaled units further left.
    const float b = static_cast<float>(pFont->GlyphRenderBorder);
    const float s = pFS->GetTotalXScale(), t = pFS->GetTotalYScale();
    const float i = pFS->m_Italic * s;
    const float w = g.Width + 2.0f * b, h = g.Height + 2.0f * b;
    // The character's position is added as it stands, while the glyph's own offset, border and
    // size are multiplied by the scale here.
    const float base = X + c.Position + (g.HOffset - b) * s;
    const float top = Y + (g.VOffset - b) * t;
    const float u0 = (g.TopLeftU - b) / PageW;
    // TopLeftV counts down through all the pages as if they were stacked, so the pages above are
    // taken off first. With pages 512 high, a glyph at 600 on page 1 and a border of 2, v0 is (600
    // - 2 - 512) / 512, about 0.168.
    const float v0 = (g.TopLeftV - b - static_cast<float>(PageIndex) * PageH) / PageH;
    const float u1 = u0 + w / PageW, v1 = v0 + h / PageH;
    // The slant moves the top edge right by i against the bottom edge, and both edges are w * s +
    // i long. With a scaled width of 10 and i at 2, the top runs from 2 to 14 and the bottom from
    // 0 to 12.
    const tPoint corners[4] = {
        {base + i, top}, {base + 2.0f * i + w * s, top}, {base, top + h * t}, {base + i + w * s, top + h * t}};
    const float us[4] = {u0, u1, u0, u1};
    const float vs[4] = {v0, v0, v1, v1};
    tZQ2DCoordColUV* pV = gMSFont.m_pVertexArray + s_NumVertices;
    for (int k = 0; k < 4; ++k)
    {
        // Only the position is turned; each corner keeps its texture coordinates, so the glyph's
        // picture turns with the quad.
        const tPoint p = Place(corners[k]);
        pV[k].Set(p.X, p.Y, us[k], vs[k], pFS->FGColour);
    }
    s_NumVertices += 4;
    return true;
}

// Gathers the glyphs of [pFirst, pEnd) that lie on one texture page and draws them as a single
// batch. A run that spans several pages therefore needs one call for each page, which is what the
// page loop in ZQFont_DoPlot provides.
template <class tPlace>
void PlotRun(const zqfontstyle* pFS, float X, float Y, msfont_charpos* pFirst, msfont_charpos* pEnd, long Texture,
             tPlace Place)
{
    const msfont* pFont = pFS != nullptr ? pFS->pFont : nullptr;
    // A null style gives a null font and so a null page, which ends the call before AddQuad would
    // read through the style.
    const tZQBitmap* pPage = Page(pFont, Texture);
    if (pPage == nullptr || gMSFont.m_pVertexArray == nullptr)
        return;
    const float pageW = pPage->GetWidth(), pageH = pPage->GetHeight();
    s_NumVertices = 0;
    for (msfont_charpos* c = pFirst; c < pEnd; ++c)
    {
        // Sprites are drawn by the layer above; only the font's glyphs on this page give quads.
        if (!ZQFontLayout_IsGlyph(c->pChar) && !(c >= s_Ellipsis && c < s_Ellipsis + 3))
            continue;
        // The page follows from the stacked V: 600 with pages 512 high gives 1. Glyphs of other
        // pages are left for the call that draws their page.
        const float page = std::floor(c->pChar->TopLeftV / pageH);
        if (page != static_cast<float>(Texture))
            continue;
        if (!AddQuad(pFS, X, Y, *c, pageW, pageH, Texture, Place))
            break;
    }
    if (s_NumVertices > 0)
        MSFont_PlotCharacterQuads(pFS, pPage, s_NumVertices);
}

// Colours are packed with red in the top byte and alpha in the lowest, as ToGX unpacks them:
// 0xFF000080 is red at alpha 128.
uint8_t Alpha(uint32_t Colour)
{
    return static_cast<uint8_t>(Colour & 0xFF);
}

GXColor ToGX(uint32_t c)
{
    return GXColor{static_cast<uint8_t>(c >> 24), static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8),
                   static_cast<uint8_t>(c)};
}

// ---- The fallback font -------------------------------------------------------------------------------------------

// 3 x 5 cells a glyph: '#' solid, '+' faint, '.' empty. Letters, digits, then / : " _ ' - . ( ) , *. The zero is
// square so that it is not read as the round O.
constexpr const char* kFallbackGlyphs[47] = {
    ".#.#+##.##+##.#", "##.#.###.#.###.", ".###..#..#...##", "##.#.##.##.###.", "####..##.#..###", "####..##.#..#..",
    ".###..#.##.#.##", "#.##.#####.##.#", "###.#..#..#.###", "..#..#..##.#.#.", "#.##.###.#.##.#", "#..#..#..#..###",
    "#.#####+##.##.#", "##.#.##.##.##.#", ".#.#.##.##.#.#.", "##.#.###.#..#..", ".#.#.##.##+#.+#", "##.#.###.#.##.#",
    ".###...#...###.", "###.#..#..#..#.", "#.##.##.##.####", "#.##.##.#+#+.#.", "#.##.##.#####.#", "#.##.#.#.#.##.#",
    "#.##.#.#..#..#.", "###..#.#.#..###", "####.##.##.####", ".#.##..#..#..#.", "##...#.#.#..###", "##...#.#...###.",
    "#.##.####..#..#", "####..##...###.", ".###..##.#.#.#.", "###..#..#.#..#.", ".#.#.#.#.#.#.#.", ".#.#.#.##..#.#.",
    "..#..#.#.#..#..", "....#.....#....", "#.##.#.........", "............###", ".#..#..........", "......###......",
    ".............#.", "..#.#.#..#...#.", "#...#..#.#.#...", "..........#..#.", "#.#.#.#.#.#....",
};
constexpr int kGlyphCount = static_cast<int>(std::size(kFallbackGlyphs));
// The narrow i is numbered after the table: sharing a number with one of its glyphs would draw that character
// (the asterisk, last of them) as the narrow i.
constexpr int kNarrowI = kGlyphCount;
constexpr const char* kNarrowIPattern = ".#.....#..#..#.";

// The plotter reads 15 cells a glyph; a pattern one cell short draws a different letter.
constexpr bool AllGlyphsHaveFifteenCells()
{
    for (const char* p : kFallbackGlyphs)
    {
        int n = 0;
        while (p[n] != 0)
            ++n;
        if (n != 15)
            return false;
    }
    return std::char_traits<char>::length(kNarrowIPattern) == 15;
}
// A pattern of the wrong length stops the build instead of drawing a wrong letter.
static_assert(AllGlyphsHaveFifteenCells());
// A glyph is 3 by 5 cells, so 6 by 10 units. The advance of 8 leaves a gap of 2, and a line of 14
// holds the 3 units that MSFont_RenderString leaves above the glyph and 1 below.
constexpr float kCell = 2.0f;
constexpr float kAdvance = 8.0f;
constexpr float kLineHeight = 14.0f;

// Gives the index into kFallbackGlyphs: letters of either case 0 to 25, digits 26 to 35,
// punctuation 36 to 46, and -1 for the rest, including the space. The order of pPunct must match
// the end of the table.
int FallbackGlyph(char c)
{
    if (c >= 'a' && c <= 'z')
        return c - 'a';
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= '0' && c <= '9')
        return 26 + (c - '0');
    const char* pPunct = "/:\"_'-.(),*";
    // strchr also finds the terminator, so without this test a zero character would give 36 + 11 =
    // 47, which is the number of the narrow i.
    const char* p = c != 0 ? std::strchr(pPunct, c) : nullptr;
    return p != nullptr ? 36 + static_cast<int>(p - pPunct) : -1;
}

// The corners go in zigzag order, top pair and then bottom pair, so that the strip's two triangles
// cover the rectangle.
void Strip(float x0, float y0, float x1, float y1, uint32_t Colour)
{
    tZQ2DCoordCol strip[4];
    strip[0].Set(x0, y0, Colour);
    strip[1].Set(x1, y0, Colour);
    strip[2].Set(x0, y1, Colour);
    strip[3].Set(x1, y1, Colour);
    ZQ2D_PlotStrip(strip, 4, ZQ2D_PLOTMODULATEALPHA);
}
} // namespace

// ---- Set-up ------------------------------------------------------------------------------------------------------

void MSFont_Initialise(long MaxLength)
{
    // The array and the texture environment are set up independently. A call made while
    // m_ClaimedChars is still zero, or one whose claim fails, leaves the pointer null, and a later
    // call tries again.
    if (gMSFont.m_pVertexArray == nullptr && gMSFont.m_ClaimedChars > 0)
    {
        const int32_t vertices = gMSFont.m_ClaimedChars * 4;
        gMSFont.m_pVertexArray = static_cast<tZQ2DCoordColUV*>(
            ZQCLAIM(static_cast<int32_t>(vertices * sizeof(tZQ2DCoordColUV)), tZODov::NORMAL | tZODov::ZERO));
        s_ClaimedVertices = gMSFont.m_pVertexArray != nullptr ? vertices : 0;
    }
    if (s_bTEVBuilt)
        return;
    s_bTEVBuilt = true;
    tTEV& t = s_TEV_FontPlot;
    t.Reset();
    // Reserves texture slot 0, which MSFont_PlotQuads fills with the glyph page before each draw.
    t.AddTexture(nullptr);
    t.AddTexCoordGen(GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);
    tTEV::tStage* p0 = t.AddStage();
    p0->SetTevOrder(GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    p0->SetTevColorIn(GX_CC_ZERO, GX_CC_CPREV, GX_CC_ONE, GX_CC_ZERO);
    p0->SetTevColorOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    // With the subtraction below, alpha becomes the texel's alpha minus the constant, clamped at
    // zero. At a constant of 116 a texel of 128 leaves 12 and one of 100 leaves nothing, which
    // cuts the glyph's shape out of the distance field.
    p0->SetTevAlphaIn(GX_CA_KONST, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    p0->SetTevAlphaOp(GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    for (int k = 0; k < 2; ++k)
    {
        tTEV::tStage* p = t.AddStage();
        p->SetTevOrder(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
        p->SetTevColorIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
        p->SetTevColorOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
        // Adds the previous alpha to itself, the constant being one, and then applies the stage's
        // scale: times 4 at SCALE_2, times 2 at SCALE_1, unchanged at DIVIDE_2. MSFont_ApplyBlur
        // sets the scales of these two stages to choose how steep the glyph's edge is.
        p->SetTevAlphaIn(GX_CA_ZERO, GX_CA_APREV, GX_CA_KONST, GX_CA_APREV);
        p->SetTevAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, GX_TRUE, GX_TEVPREV);
        p->SetTevKAlphaSel(GX_TEV_KASEL_1);
    }
    tTEV::tStage* p3 = t.AddStage();
    p3->SetTevOrder(GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    p3->SetTevColorIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
    p3->SetTevColorOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    // Multiplies the shape's alpha by the alpha of the vertex or register colour, so a half
    // transparent colour fades the whole glyph evenly.
    p3->SetTevAlphaIn(GX_CA_ZERO, GX_CA_APREV, GX_CA_RASA, GX_CA_ZERO);
    p3->SetTevAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, GX_TEVPREV);
    t.SetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_NOOP);
    t.SetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    // Must come after the stages have been added, since MSFont_ApplyBlur returns without effect on
    // fewer than three.
    MSFont_ApplyBlur(&t, 0.0f, 0.0f);
}

tTEV* MSFont_GetTEV()
{
    return &s_TEV_FontPlot;
}

// Turns blur and size into the settings of the first three stages: Size moves the cut-off in the
// distance field, and Blur chooses the gain of the two stages after it. The values hold until the
// next call, so each pass sets its own.
void MSFont_ApplyBlur(tTEV* pTEV, float Blur, float Size)
{
    if (pTEV == nullptr || pTEV->GetNumStages() < 3)
        return;
    // A lower threshold lets texels further from the glyph's middle through, so the shape grows.
    // With a Size of 16 it is 100, and a texel of 105, cut away in plain text, leaves 5.
    const float threshold = 116.0f - Size;
    // Clamped before the cast, because converting a float outside the range of the byte is
    // undefined.
    const uint8_t k = static_cast<uint8_t>(threshold > 0.0f ? (threshold < 255.0f ? threshold : 255.0f) : 0.0f);
    // Without clearing, each pass would add one more constant to the same environment.
    pTEV->ClearKonstants();
    GXTevKColorSel kc = GX_TEV_KCSEL_1;
    GXTevKAlphaSel ka = GX_TEV_KASEL_1;
    pTEV->AddKonstant8(k, &kc, &ka);
    pTEV->GetStage(0)->SetTevKAlphaSel(ka);
    // Together the two stages multiply alpha by 16, 8, 4, 2 or 1 as Blur passes 0.1, 0.2, 0.4 and
    // 0.7. The 12 left by a texel of 128 at threshold 116 becomes 192 at the sharpest setting and
    // stays 12 at the softest, so edges turn from steep to gradual.
    GXTevScale s1 = GX_CS_DIVIDE_2, s2 = GX_CS_DIVIDE_2;
    if (Blur < 0.1f)
        s1 = s2 = GX_CS_SCALE_2;
    else if (Blur < 0.2f)
        s1 = GX_CS_SCALE_2, s2 = GX_CS_SCALE_1;
    else if (Blur < 0.4f)
        s1 = s2 = GX_CS_SCALE_1;
    else if (Blur < 0.7f)
        s1 = GX_CS_SCALE_1, s2 = GX_CS_DIVIDE_2;
    pTEV->GetStage(1)->SetTevAlphaOp(GX_TEV_ADD, GX_TB_ZERO, s1, GX_TRUE, GX_TEVPREV);
    pTEV->GetStage(2)->SetTevAlphaOp(GX_TEV_ADD, GX_TB_ZERO, s2, GX_TRUE, GX_TEVPREV);
}

// ---- Quads -------------------------------------------------------------------------------------------------------

void MSFont_ClipVertexArray(long NumVertices)
{
    // Cuts the quads to the software clip zone in place, moving the texture coordinates along with
    // the corners. The passes for shadow, outline and text share the array, so a later pass meets
    // quads that are already cut; they then lie inside the zone and are left as they are.
    const tZQ2DBox* pZone = ZQ2D_GetSoftwareClipZone();
    if (pZone == nullptr || gMSFont.m_pVertexArray == nullptr)
        return;
    const tZQ2DCoord* pOrigin = ZQ2D_GetOrigin();
    // The vertices do not contain the 2D origin yet, so the zone is moved into their space
    // instead.
    const float left = pZone->TopLeft.X - pOrigin->X, right = pZone->BotRight.X - pOrigin->X;
    const float top = pZone->TopLeft.Y - pOrigin->Y, bottom = pZone->BotRight.Y - pOrigin->Y;
    for (long q = 0; q + 3 < NumVertices; q += 4)
    {
        tZQ2DCoordColUV* v = gMSFont.m_pVertexArray + q;
        const float x0 = v[0].X, x1 = v[1].X, y0 = v[0].Y, y1 = v[2].Y;
        const float w = x1 - x0, h = y1 - y0;
        auto keep = [](float inside, float span)
        {
            if (span <= 0.0f)
                return inside >= 0.0f ? 1.0f : 0.0f;
            return inside <= 0.0f ? 0.0f : (inside >= span ? 1.0f : inside / span);
        };
        // Each value is the share of the quad left by one edge, from 0 to 1. For a quad from 10 to
        // 30 and a left edge at 15, kl is 15 / 20 = 0.75, so the left corners move 5 units right
        // and a quarter of the way through U.
        const float kl = keep(x1 - left, w), kr = keep(right - x0, w);
        const float kt = keep(y1 - top, h), kb = keep(bottom - y0, h);
        // A quad wholly outside is moved far off screen, not removed, so the vertex count and the
        // places of the others stay valid. Its height is then zero, and the zero-span case of keep
        // rejects it again in the next pass.
        if (kl == 0.0f || kr == 0.0f || kt == 0.0f || kb == 0.0f)
        {
            for (int k = 0; k < 4; ++k)
                v[k].Y = -1000000000.0f;
            continue;
        }
        if (kl == 1.0f && kr == 1.0f && kt == 1.0f && kb == 1.0f)
            continue;
        const float du = v[1].U - v[0].U, dv = v[2].V - v[0].V;
        if (kl < 1.0f)
            for (int k : {0, 2})
                v[k].X += (1.0f - kl) * w, v[k].U += (1.0f - kl) * du;
        if (kr < 1.0f)
            for (int k : {1, 3})
                v[k].X -= (1.0f - kr) * w, v[k].U -= (1.0f - kr) * du;
        if (kt < 1.0f)
            for (int k : {0, 1})
                v[k].Y += (1.0f - kt) * h, v[k].V += (1.0f - kt) * dv;
        if (kb < 1.0f)
            for (int k : {2, 3})
                v[k].Y -= (1.0f - kb) * h, v[k].V -= (1.0f - kb) * dv;
    }
}

// Draws the quads in the vertex array once. A null pColour takes the colour of each vertex;
// otherwise the one colour given serves for all of them, which lets the same vertices be drawn
// again as shadow or outline.
void MSFont_PlotQuads(const msfont* pFont, const tZQBitmap* pGlyph, long NumVertices, float Blur, float Size,
                      const uint32_t* pColour, float XOffset, float YOffset)
{
    if (NumVertices < 4 || pGlyph == nullptr)
        return;
    MS2D_SetRenderMatrix(nullptr);
    MSScreen_SetCullMode(GX_CULL_NONE);
    // The colour source must agree with the vertex description set further down: register colour
    // means that no colour is sent with the vertices.
    tWIILightManager::Get().DisableLights(pColour != nullptr ? GX_SRC_REG : GX_SRC_VTX);
    // A font with a material of its own is drawn by the material's first pass (every material is the console's);
    // one without passes (reported) is drawn as any other font.
    tTEV* pTEV = pFont != nullptr && pFont->pCustomMaterial != nullptr
                     ? static_cast<const tWIIMaterial*>(pFont->pCustomMaterial)->GetPass(0)
                     : nullptr;
    if (pTEV == nullptr)
    {
        pTEV = &s_TEV_FontPlot;
        // A blurred pass uses the blur as its size as well, so Size counts only when Blur is zero.
        // A Blur of 0.5 gives a threshold of 115.5, stored as 115, and a gain of 2. A material's
        // own pass keeps its settings and takes neither value.
        MSFont_ApplyBlur(pTEV, Blur, Blur > 0.0f ? Blur : Size);
    }
    tTEV& t = *pTEV;
    // Set for every draw, since the environment keeps the mode of the draw before. Text in a 3D
    // plot can be hidden by nearer objects, but it does not write depth in either case. This has
    // to come before Apply.
    if (ZQ2D_Get3D() != nullptr && ZQ2D_GetDepthTest())
        t.SetZMode(GX_TRUE, GX_LEQUAL, GX_FALSE);
    else
        t.SetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
    if (t.GetNumTextures() > 0)
        t.SetTexture(0, static_cast<tWIIBitmap*>(const_cast<tZQBitmap*>(pGlyph)));
    t.Apply();
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_F32, 0);
    if (pColour == nullptr)
    {
        GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
        GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    }
    else
        GXSetChanMatColor(GX_COLOR0A0, ToGX(*pColour));
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    const tZQ2DCoord* pOrigin = ZQ2D_GetOrigin();
    // Besides the 2D origin, half the difference between the screen and 640 by 480 is taken off: a
    // screen 608 wide moves everything 16 to the left.
    const float offX = pOrigin->X - static_cast<float>((640 - g_ZQScreen->Width) / 2) + XOffset;
    const float offY = pOrigin->Y - static_cast<float>((480 - g_ZQScreen->Height) / 2) + YOffset;
    // Done before the offsets are added, because the clipping expects vertices relative to the 2D
    // origin.
    if (ZQ2D_GetSoftwareClipZone() != nullptr)
        MSFont_ClipVertexArray(NumVertices);
    // Rounded down to whole quads, so the count given to GXBegin matches the vertices sent below;
    // a mismatch would upset the graphics command stream.
    const long quads = NumVertices / 4;
    GXBegin(GX_QUADS, GX_VTXFMT0, static_cast<uint16_t>(quads * 4));
    // The array holds corners in zigzag order, whereas GX_QUADS wants them around the edge, so the
    // last two are swapped. Without this each quad would fold into a bow tie.
    for (long q = 0; q < quads; ++q)
        for (int k : {0, 1, 3, 2})
        {
            const tZQ2DCoordColUV& v = gMSFont.m_pVertexArray[q * 4 + k];
            GXPosition2f32(v.X + offX, v.Y + offY);
            // Sent between position and texture coordinate, as GX requires, and under the same
            // condition that enabled the colour attribute above.
            if (pColour == nullptr)
                GXColor1u32(v.Colour);
            GXTexCoord2f32(v.U, v.V);
        }
    GXEnd();
}

// Draws one batch up to three times, from back to front, so the text covers the outline and the
// outline covers the shadow. A pass whose colour has zero alpha is skipped. The outline is the
// same glyph cut at a lower threshold, not a larger quad.
void MSFont_PlotCharacterQuads(const zqfontstyle* pFS, const tZQBitmap* pGlyph, long NumVertices)
{
    const msfont* pFont = pFS->pFont;
    if (Alpha(pFS->ShadowColour) != 0)
        MSFont_PlotQuads(pFont, pGlyph, NumVertices, pFS->m_ShadowBlur, 0.0f, &pFS->ShadowColour, pFS->m_ShadowXOffset,
                         pFS->m_ShadowYOffset);
    if (Alpha(pFS->m_OutlineColour) != 0)
        MSFont_PlotQuads(pFont, pGlyph, NumVertices, 0.0f, pFS->m_OutlineWidth, &pFS->m_OutlineColour, 0.0f, 0.0f);
    // No colour is passed here, since AddQuad has already put FGColour in every vertex.
    if (Alpha(pFS->FGColour) != 0)
        MSFont_PlotQuads(pFont, pGlyph, NumVertices, pFS->m_TextBlur, 0.0f, nullptr, 0.0f, 0.0f);
}

void ZQFont_PlotCharacters(const zqfontstyle* pFS, float X, float Y, msfont_charpos* pFirst, msfont_charpos* pEnd,
                           long CurrentTexture)
{
    const float ox = pFS->m_OriginX, oy = pFS->m_OriginY;
    PlotRun(pFS, X, Y, pFirst, pEnd, CurrentTexture, [&](tPoint p) { return tPoint{ox + p.X, oy + p.Y}; });
}

void ZQFont_PlotCharactersCCW90(const zqfontstyle* pFS, float X, float Y, msfont_charpos* pFirst, msfont_charpos* pEnd,
                                long CurrentTexture)
{
    const float ox = pFS->m_OriginX, oy = pFS->m_OriginY;
    // X along the line becomes movement up the screen: with the origin at (100, 100), the text
    // point (10, 2) lands on (102, 90).
    PlotRun(pFS, X, Y, pFirst, pEnd, CurrentTexture, [&](tPoint p) { return tPoint{ox + p.Y, oy - p.X}; });
}

void ZQFont_PlotCharactersCW90(const zqfontstyle* pFS, float X, float Y, msfont_charpos* pFirst, msfont_charpos* pEnd,
                               long CurrentTexture)
{
    const float ox = pFS->m_OriginX, oy = pFS->m_OriginY;
    // X along the line becomes movement down the screen: with the origin at (100, 100), the text
    // point (10, 2) lands on (98, 110).
    PlotRun(pFS, X, Y, pFirst, pEnd, CurrentTexture, [&](tPoint p) { return tPoint{ox - p.Y, oy + p.X}; });
}

// Built-in and custom render functions are called alike, once for each run and texture page.
// Despite its name, pLastChar points one past the last record.
void ZQFont_CallRenderFn(tZQFontRenderFn pRenderFn, const zqfontstyle* pFS, float XPos, float YPos,
                         msfont_charpos* pFirstChar, msfont_charpos* pLastChar, long CurrentTexture)
{
    pRenderFn(pFS, XPos, YPos, pFirstChar, pLastChar, CurrentTexture);
}

// ---- The layout on screen ----------------------------------------------------------------------------------------

tZQ2DBox* ZQFont_Plot(const zqfontstyle* pFS, float MaxWidth, float orgX, float orgY, const char* pString, bool DoPlot,
                      tZQFontLink* pLinks)
{
    tZQ2DBox clip;
    // In a 3D plot the software clip zone counts, or, when there is none, a box so large that in
    // practice nothing is cut; otherwise it is the 2D layer's own clip zone.
    if (ZQ2D_Get3D() != nullptr)
    {
        const tZQ2DBox* pZone = ZQ2D_GetSoftwareClipZone();
        clip = pZone != nullptr ? *pZone : tZQ2DBox{{-99999.0f, -99999.0f}, {99999.0f, 99999.0f}};
    }
    else
        clip = *ZQ2D_GetClipZone();
    if (MSScreen_GetWideScreenSquashEnabled() && MSScreen_IsWideScreen())
    {
        // A negative value means not yet worked out. A screen 640 wide gives 320 / 3, about 106.7
        // on each side, so the clip rectangle grows to 4/3 of its width, about 853.
        if (s_WideExtra < 0.0f)
            s_WideExtra = static_cast<float>(g_ZQScreen->Width / 2) / 3.0f;
        clip.TopLeft.X -= s_WideExtra;
        clip.BotRight.X += s_WideExtra;
    }
    const tZQ2DCoord* pOrigin = ZQ2D_GetOrigin();
    return ZQFontLayout_Run(pFS, MaxWidth, orgX, orgY, pString, DoPlot, pLinks, clip, pOrigin->X, pOrigin->Y);
}

namespace
{
// Draws the sprites embedded in one line; h is the line's height, in which upright sprites are
// centred. Glyph records are passed over, as PlotRun passes over the sprites.
void DrawSprites(const msfont_line& line, float h)
{
    const zqfontstyle& fs = L.FS;
    const uint32_t rotation = fs.Format & ZQFONT_ROTATE_MASK;
    const float clipRight = std::trunc(L.ClipBox.BotRight.X);
    for (msfont_charpos* c = line.m_pFirstChar; c < line.m_EndChar; ++c)
    {
        tZQBitmap* pSprite = ZQFontLayout_Sprite(*c);
        if (pSprite == nullptr)
            continue;
        if ((fs.Format & ZQFONT_NOSPRITES) != 0)
            continue;
        const float sw = pSprite->GetSpriteWidth(), sh = pSprite->GetSpriteHeight();
        // With an ellipsis style, a sprite that would reach past the right edge is left out whole
        // instead of being cut by it.
        if ((fs.Format & (ZQFONT_ELLIPSIS_BOTTOM | ZQFONT_ELLIPSIS_RIGHT)) != 0 &&
            line.m_LineOffset + c->Position + sw + 1.0f > clipRight)
            continue;
        // An untinted sprite keeps its own colours through white but takes the text's alpha, so it
        // fades along with the text: 0x20408080 becomes 0xFFFFFF80.
        const uint32_t colour = ZQFontLayout_IsTinted(*c) ? fs.FGColour : (0xFFFFFF00u | Alpha(fs.FGColour));
        const float top = line.m_YPos - L.YOffset;
        if (rotation == ZQFONT_ROTATE_CW90)
            ZQ2D_SpritePlot(pSprite, fs.m_OriginX + top + (h - sh) * 0.5f,
                            fs.m_OriginY + line.m_LineOffset + c->Position, ZQ2D_PLOTMODULATEALPHA, colour, 1);
        else if (rotation == ZQFONT_ROTATE_CCW90)
            ZQ2D_SpritePlot(pSprite, fs.m_OriginX + top - (h - sh) * 0.5f,
                            fs.m_OriginY - line.m_LineOffset - c->Position - sw, ZQ2D_PLOTMODULATEALPHA, colour, 3);
        else if (fs.m_XScale == 1.0f && fs.m_YScale == 1.0f)
            ZQ2D_SpritePlot(pSprite, fs.m_OriginX + line.m_LineOffset + c->Position,
                            fs.m_OriginY + top + (h - sh) * 0.5f, ZQ2D_PLOTMODULATEALPHA, colour);
        else
        {
            const float w = sw * fs.m_XScale, hh = sh * fs.m_YScale;
            const float x = fs.m_OriginX + line.m_LineOffset + c->Position;
            const float y = fs.m_OriginY + top + (h - hh) * 0.5f;
            const tZQ2DBox box{{x, y}, {x + w, y + hh}};
            ZQ2D_SpriteScale(pSprite, &box, ZQ2D_PLOTMODULATEALPHA, colour);
        }
    }
}

void DrawBackground(float h)
{
    const zqfontstyle& fs = L.FS;
    // This also decides about the border: without one of the two background colours the function
    // ends here and no border is drawn.
    if (fs.BGColour == 0 && fs.m_FirstCharBGColour == 0)
        return;
    // A copy, because the border widens it and L.Result is the box handed back to the caller.
    tZQ2DBox box = L.Result;
    if ((fs.Format & ZQFONT_BORDER) != 0)
    {
        box.TopLeft.X -= fs.BorderWidth;
        box.TopLeft.Y -= fs.BorderWidth;
        box.BotRight.X += fs.BorderWidth;
        box.BotRight.Y += fs.BorderWidth;
    }
    if (fs.BGColour != 0)
        Strip(box.TopLeft.X, box.TopLeft.Y, box.BotRight.X, box.BotRight.Y, fs.BGColour);
    // The box behind the first character is 10/7 as high as it is wide, so a width of 14 gives a
    // height of 20, and it is centred on the line's height.
    if (fs.m_FirstCharBGColour != 0 && L.NumLines > 0)
    {
        const msfont_line& line = L.pLines[0];
        const msfont_charpos& first = *line.m_pFirstChar;
        const float glyphW = ZQFontLayout_IsGlyph(first.pChar) ? first.pChar->Width : 0.0f;
        const float w = fs.m_FirstCharWidth * fs.m_XScale;
        const float bh = 10.0f * w / 7.0f;
        // Half the difference between box and glyph is taken off to centre the box on the
        // character: 14 against a glyph of 8 at scale 1 starts 3 to the left. A sprite counts as
        // having no width.
        const float left = fs.m_OriginX + line.m_LineOffset + first.Position -
                           (fs.m_FirstCharWidth - glyphW * fs.m_XTextScale) / 2.0f * fs.m_XScale;
        const float top = fs.m_OriginY + line.m_YPos - L.YOffset + (h - bh) / 2.0f;
        Strip(left, top, left + w, top + bh, fs.m_FirstCharBGColour);
    }
    if ((fs.Format & ZQFONT_BORDER) != 0)
    {
        // Moves the lines just outside the filled area, which has already been drawn with the
        // border's width included.
        box.TopLeft.X -= 1.0f;
        box.TopLeft.Y -= 1.0f;
        box.BotRight.X += 0.5f;
        box.BotRight.Y += 0.5f;
        const tZQ2DCoord tl = box.TopLeft, br = box.BotRight;
        const tZQ2DCoord tr{br.X, tl.Y}, bl{tl.X, br.Y};
        ZQ2D_PlotLine(tl, tr, fs.BorderColour, 1.0f);
        ZQ2D_PlotLine(tr, br, fs.BorderColour, 1.0f);
        ZQ2D_PlotLine(br, bl, fs.BorderColour, 1.0f);
        ZQ2D_PlotLine(bl, tl, fs.BorderColour, 1.0f);
    }
}

// A stretch of one line's characters drawn in one colour, with pEnd one past the last; bLink
// selects the link colour.
struct tRun
{
    msfont_charpos* pFirst;
    msfont_charpos* pEnd;
    bool bLink;
};
} // namespace

// Draws the layout left by the last ZQFont_Plot, and nothing when that has no font or no lines.
// LinkIndex chooses the link shown in LinkColour; an index out of range, such as -1, highlights
// none.
void ZQFont_DoPlot(long LinkIndex, uint32_t LinkColour)
{
    msfont* pFont = L.pFont;
    if (pFont == nullptr || L.pLines == nullptr)
        return;
    zqfontstyle& fs = L.FS;
    const uint32_t rotation = fs.Format & ZQFONT_ROTATE_MASK;
    tZQFontRenderFn render = ZQFont_PlotCharacters;
    if (rotation == ZQFONT_ROTATE_CCW90)
        render = ZQFont_PlotCharactersCCW90;
    else if (rotation == ZQFONT_ROTATE_CW90)
        render = ZQFont_PlotCharactersCW90;
    // Comes after the choice by rotation, so a custom function replaces the turned versions too
    // and has to deal with rotation itself.
    if ((fs.Format & ZQFONT_CUSTOMRENDER) != 0 && fs.fnRender != nullptr)
        render = fs.fnRender;
    const float h = ZQFont_GetHeight(&fs, true);
    const bool bUpright = rotation != ZQFONT_ROTATE_CW90 && rotation != ZQFONT_ROTATE_CCW90;
    // Drawn before the lines so that it lies behind them; turned text gets no background or
    // border.
    if (bUpright)
        DrawBackground(h);
    const tZQFontLayout::tLinkRange* pLink = LinkIndex >= 0 && LinkIndex < L.NumLinks ? &L.Links[LinkIndex] : nullptr;
    const float s = fs.GetTotalXScale();
    const float clipRight = std::trunc(L.ClipBox.BotRight.X);
    const float clipBottom = std::trunc(L.ClipBox.BotRight.Y);
    const float clipTop = std::trunc(L.ClipBox.TopLeft.Y);
    const bool bEllipsis = (fs.Format & (ZQFONT_ELLIPSIS_BOTTOM | ZQFONT_ELLIPSIS_RIGHT)) != 0;
    // The distance from one dot to the next, kerning between two dots included, in scaled units.
    const float dot = (static_cast<float>(ZQFont_GetKernedWidth(pFont, '.', '.')) + fs.GetItalicKerning()) * s;
    const msfontchar* pDot = ZQFont_GetGlyph(pFont, '.');

    for (long n = 0; n < L.NumLines; ++n)
    {
        msfont_line& line = L.pLines[n];
        // Sprites come before the vertical test and the ellipsis cut below, so neither applies to
        // them; DrawSprites makes its own test at the right edge.
        if (line.m_EmbededSpritesFound)
            DrawSprites(line, h);
        msfont_charpos* pFirst = line.m_pFirstChar;
        msfont_charpos* pEnd = line.m_EndChar;
        const long count = static_cast<long>(pEnd - pFirst);
        ZQASSERT(count < gMSFont.MaxChars, "Line longer than 255 characters plotted by ZQFont");
        const float top = line.m_YPos - L.YOffset;
        // Lines that lie wholly above or below the clip box, or merely touch its edge, are
        // skipped.
        if (!(top < clipBottom && top + h > clipTop))
            continue;
        const float offset = line.m_LineOffset;
        long dots = 0;
        float dotAt = 0.0f;
        // The dots replace or follow characters, so a line of fewer than two is left as it is, as
        // is any line when the font has no full stop.
        if (bEllipsis && count >= 2 && pDot != nullptr)
        {
            const msfont_charpos& last = pEnd[-1];
            const float lastW = ZQFontLayout_CharWidth(last) * s;
            // The right edge of the line's last character with one unit of gap, measured like the
            // clip box from the text origin.
            const float e = offset + last.Position + 1.0f + lastW;
            bool bDone = false;
            if ((fs.Format & ZQFONT_ELLIPSIS_BOTTOM) != 0)
            {
                // In this style a line that does not fit completely is dropped, not cut through.
                if (top + h > clipBottom)
                    continue;
                // The last line that fits carries the dots if another follows that does not. With
                // a height of 20, a bottom edge at 50 and lines at 0, 20 and 40, the second line
                // gets them, because the third would end at 60.
                const bool bNextOut = n + 1 < L.NumLines && L.pLines[n + 1].m_YPos - L.YOffset + h > clipBottom;
                if (bNextOut)
                {
                    bDone = true;
                    dots = 3;
                    if (e + 3.0f * dot <= clipRight)
                        dotAt = last.Position + 1.0f + lastW;
                    else
                    {
                        // Without room after the text, the dots take the place of the last three
                        // characters; a line of three or fewer becomes just the dots.
                        msfont_charpos* pCut = count > 3 ? pEnd - 3 : pFirst;
                        dotAt = pCut->Position;
                        pEnd = pCut;
                    }
                }
            }
            if (!bDone && e > clipRight)
            {
                // The furthest position at which three dots still fit. With the edge at 200, dots
                // 4 apart and an offset of 10 it is 178. The loop walks back to a character
                // starting no later than that and puts the dots in its place, but it keeps at
                // least the first character.
                const float limit = std::trunc(clipRight - 3.0f * dot - offset);
                msfont_charpos* pCut = pEnd - 1;
                while (pCut > pFirst + 1 && pCut->Position > limit)
                    --pCut;
                dots = 3;
                dotAt = pCut->Position;
                pEnd = pCut;
            }
        }
        // Characters outside the clip's sides.
        while (pFirst + 1 < pEnd && pFirst[1].Position < L.ClipBox.TopLeft.X - offset)
            ++pFirst;
        // Judged by where a character starts, so one that straddles the right edge stays. The run
        // may end up empty, and is then skipped when drawing.
        while (pEnd > pFirst && pEnd[-1].Position > L.ClipBox.BotRight.X - offset)
            --pEnd;
        for (long k = 0; k < dots; ++k)
            s_Ellipsis[k] = msfont_charpos{dotAt + static_cast<float>(k) * dot, pDot};

        tRun runs[3];
        int numRuns = 0;
        // The link is drawn if it is on this line and overlaps what is left after cutting and
        // trimming. pLast is the link's last character itself, hence the + 1 wherever an end is
        // needed.
        if (pLink != nullptr && L.pLines + pLink->Line == &line && pLink->pFirst < pEnd && pLink->pLast >= pFirst)
        {
            // Limited to the visible characters, so the highlight cannot bring back any that the
            // ellipsis or the clipping removed. For characters 0 to 9 and a link on 3 to 5 the
            // runs are 0 to 2, 6 to 9 and 3 to 5.
            msfont_charpos* pLinkFirst = pLink->pFirst > pFirst ? pLink->pFirst : pFirst;
            msfont_charpos* pLinkEnd = pLink->pLast + 1 < pEnd ? pLink->pLast + 1 : pEnd;
            runs[numRuns++] = tRun{pFirst, pLinkFirst, false};
            runs[numRuns++] = tRun{pLinkEnd, pEnd, false};
            runs[numRuns++] = tRun{pLinkFirst, pLinkEnd, true};
        }
        else
            runs[numRuns++] = tRun{pFirst, pEnd, false};
        const float y = line.m_YPos - L.YOffset;
        // Each batch uses one texture, so all runs are offered for every page and the built-in
        // functions pick out the glyphs that belong to it.
        for (long page = 0; page < pFont->NoOfTextures; ++page)
        {
            for (int r = 0; r < numRuns; ++r)
            {
                if (runs[r].pFirst >= runs[r].pEnd)
                    continue;
                // The colour is changed in the shared layout style, which the render function
                // reads; restoring it keeps the link colour out of the next run and the dots.
                const uint32_t saved = fs.FGColour;
                if (runs[r].bLink)
                    fs.FGColour = LinkColour;
                ZQFont_CallRenderFn(render, &fs, offset, y, runs[r].pFirst, runs[r].pEnd, page);
                fs.FGColour = saved;
            }
            if (dots > 0)
                ZQFont_CallRenderFn(render, &fs, offset, y, s_Ellipsis, s_Ellipsis + dots, page);
        }
    }
}

// ---- Fallback ----------------------------------------------------------------------------------------------------

void MSFont_RenderChar(float X, float Y, long Char, uint32_t Col)
{
    // Any number that is neither in the table nor the narrow i, such as the -1 of FallbackGlyph,
    // draws nothing.
    const char* pPattern =
        Char == kNarrowI ? kNarrowIPattern : (Char >= 0 && Char < kGlyphCount ? kFallbackGlyphs[Char] : nullptr);
    if (pPattern == nullptr)
        return;
    const uint32_t faint = 0xFFFFFF00u | ((((Col >> 24) & 0xFF) * 40) / 100);
    const size_t cells = std::strlen(pPattern);
    for (int col = 0; col < 3; ++col)
    {
        // Equal cells below each other are joined into one strip to save draws. The upright of the
        // L, five solid cells, is a single strip 10 units high. A change between solid and faint
        // ends the strip, as the two have different colours.
        int row = 0;
        while (row < 5)
        {
            const size_t i = static_cast<size_t>(row * 3 + col);
            const char cell = i < cells ? pPattern[i] : '.';
            if (cell == '.')
            {
                ++row;
                continue;
            }
            int end = row + 1;
            while (end < 5 && static_cast<size_t>(end * 3 + col) < cells && pPattern[end * 3 + col] == cell)
                ++end;
            Strip(X + col * kCell, Y + row * kCell, X + (col + 1) * kCell, Y + end * kCell, cell == '#' ? Col : faint);
            row = end;
        }
    }
}

// Measures the string, and draws it if asked, one line at a time with the built-in glyphs. Width
// counts characters and not words, so a line can break inside a word.
tZQ2DBox* MSFont_RenderString(const zqfontstyle* pFS, float Width, float X, float Y, const char* pString, bool bDraw)
{
    // The returned box is shared by all calls, so the next call overwrites it.
    static tZQ2DBox s_Box;
    const float x = std::trunc(X), y0 = std::trunc(Y);
    // Left and right start the wrong way round, so that the lines can pull them out to the real
    // extent.
    s_Box = tZQ2DBox{{640.0f, y0}, {0.0f, y0}};
    const uint32_t colour = pFS != nullptr ? pFS->FGColour : 0xFFFFFFFFu;
    const uint32_t format = pFS != nullptr ? pFS->Format : 0;
    const char* p = pString != nullptr ? pString : "";
    float y = y0;
    while (*p != 0)
    {
        // The width is tested before a character is added, so a line may run over by less than one
        // advance: at a Width of 20 it takes three characters, 24 units.
        const char* pStart = p;
        float w = 0.0f;
        // Each line takes at least one character, so a width narrower than a glyph cannot stall the walk.
        while (*p != 0 && *p != '\n' && (w < Width || p == pStart))
        {
            w += kAdvance;
            ++p;
        }
        float left = x;
        if ((format & ZQFONT_CENTRE) != 0)
            left -= w * 0.5f;
        else if ((format & ZQFONT_RIGHT) != 0)
            left -= w;
        float pen = left;
        for (const char* c = pStart; c < p; ++c)
        {
            // The i's of "Wii" use the narrow glyph.
            const bool bWii = *c == 'i' && ((c > pStart && c[-1] == 'W' && c[1] == 'i') ||
                                            (c - 2 >= pStart && c[-2] == 'W' && c[-1] == 'i'));
            if (bWii)
            {
                // The narrow i has its cells in the middle column, so moving it 2 left puts them
                // right at the pen, and half an advance is enough for it.
                if (bDraw)
                    MSFont_RenderChar(pen - 2.0f, y + 3.0f, kNarrowI, colour);
                pen += kAdvance * 0.5f;
                continue;
            }
            // A character without a glyph, such as a space, still moves the pen on.
            const int g = FallbackGlyph(*c);
            if (g >= 0 && bDraw)
                MSFont_RenderChar(pen, y + 3.0f, g, colour);
            pen += kAdvance;
        }
        if (left < s_Box.TopLeft.X)
            s_Box.TopLeft.X = left;
        if (pen > s_Box.BotRight.X)
            s_Box.BotRight.X = pen;
        // An empty line takes its full height too, because a newline at the start of a line comes
        // straight here.
        y += kLineHeight;
        // A newline right after a full line is used up here, so it does not add a blank line.
        if (*p == '\n')
            ++p;
    }
    s_Box.BotRight.Y = y;
    // With no lines the sides are still the wrong way round; the box then becomes an empty one at
    // x.
    if (s_Box.BotRight.X < s_Box.TopLeft.X)
        s_Box.TopLeft.X = s_Box.BotRight.X = x;
    return &s_Box;
}

tZQ2DBox* ZQFontLayout_Fallback(const zqfontstyle* pFS, float MaxWidth, float orgX, float orgY, const char* pString,
                                bool DoPlot)
{
    return MSFont_RenderString(pFS, MaxWidth, orgX, orgY, pString, DoPlot);
}

// ---- Conveniences --------------------------------------------------------------------------------------------------

float ZQFont_PlotI(msfont* pFont, uint32_t Format, uint32_t Colour, const char* pString, float X, float Y,
                   tZQFontRenderFn pFn, float XScale, float YScale)
{
    // Fields not set here keep the defaults of zqfontstyle. pFn takes effect only if Format
    // contains ZQFONT_CUSTOMRENDER, which ZQFont_DoPlot tests.
    zqfontstyle style;
    style.pFont = pFont;
    style.Format = Format;
    style.FGColour = Colour;
    style.fnRender = pFn;
    style.m_XScale = XScale;
    style.m_YScale = YScale;
    const float width = static_cast<float>(g_ZQScreen->Width - 64);
    const tZQ2DBox* pBox = ZQFont_Plot(&style, width, X, Y, pString, true, nullptr);
    // The return value is the width of the bounding box, not a position.
    return pBox->BotRight.X - pBox->TopLeft.X;
}

float ZQFont_DrawString(float x, float y, const char* pFormat, ...)
{
    // Holds 1023 characters and the terminator; vsnprintf cuts off longer text. The buffer is
    // shared, so each call overwrites the text of the one before.
    static char s_Buffer[1024];
    va_list args;
    va_start(args, pFormat);
    std::vsnprintf(s_Buffer, sizeof s_Buffer, pFormat, args);
    va_end(args);
    zqfontstyle style;
    style.FGColour = 0xFFFFFFFFu;
    // Black at alpha 128, a half transparent backing behind the white text.
    style.BGColour = 0x80;
    style.Format = 0;
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    // Leaves a margin of 32 at the right: with the screen's edge at 640 and x at 32 the text may
    // be 576 wide.
    const float width = std::trunc(screen.BotRight.X - 32.0f - x);
    // Returns the bottom of the text, which a caller can use as the y of the next string.
    return ZQFont_Plot(&style, width, x, y, s_Buffer, true, nullptr)->BotRight.Y;
}
