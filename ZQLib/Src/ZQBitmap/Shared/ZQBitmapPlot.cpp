// Bitmaps drawn through the 2D layer: at a point, as a background, a texel subset, scaled (plain, three-patch or
// nine-patch by the guidelines), with corner colours, and the two border forms.
#include "ZQ2D/ZQ2D.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"

#include <algorithm>
#include <cstdint>

namespace
{
// Room for 128 quads in one strip: the first takes 5 vertices and each later one 6, so 5 + 127 * 6
// = 767 entries are used.
constexpr int32_t kOutlineCoords = 768;

// These vertex buffers are static, one for each plotting form that builds its own vertices, so two
// overlapping calls of the same form would overwrite each other.
tZQ2DCoordColUV s_SubSetCoords[4];
tZQ2DCoordColUV s_ScaledCoords[24];
tZQ2DCoordColUV s_ColouredCoords[24];
tZQ2DCoordColUV s_TiledOutlineCoords[kOutlineCoords];
tZQ2DCoordColUV s_CornerOutlineCoords[kOutlineCoords];

// The cast maps by number, so the two enums must keep matching values.
tZQ2DPlotType ToPlotType(tZQBitmap::tPlotType PlotType)
{
    return static_cast<tZQ2DPlotType>(PlotType);
}

void CheckValid(const tZQBitmap& rBitmap)
{
    ZQASSERT(rBitmap.IsValid(), "7;Attempting to plot an invalid bitmap");
    (void)rBitmap;
}

// Tells the plotting methods whether a slice can be drawn; they skip one that cannot and go on
// with the next. Null and two particular addresses are ruled out first, because IsValid is called
// through the pointer.
bool CheckSlice(const tZQBitmap* pSlice)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(pSlice);
    const bool valid = pSlice != nullptr && address != 0xFFFFFFFFu && address != 0xA110CCEDu;
    ZQASSERTF(valid, ("Invalid Pointer '%s' = 0x%08X", "*ppSlice", static_cast<unsigned>(address)));
    return valid && pSlice->IsValid();
}

// Guideline positions in texels, by how many guidelines the bitmap has.
struct tGuides
{
    int32_t Count = 0;
    int16_t Position[4] = {};
    int16_t Orientation0 = 0;
};

// Count stays 0 without the flag or the list, which callers take as no guidelines. It holds the
// true number even above 4, while at most four positions are stored, so Position must not be
// indexed up to Count.
tGuides ReadGuides(const tZQBitmap& rBitmap)
{
    tGuides g;
    const tZQBitmap::tExtraInfo* pInfo = rBitmap.GetExtraInfo();
    if ((rBitmap.GetExtraInfoFlags() & tZQBitmap::EXTRA_GUIDELINES) == 0 || pInfo == nullptr)
        return g;
    g.Count = pInfo->m_NumGuidelines;
    for (int32_t i = 0; i < std::min<int32_t>(g.Count, 4); ++i)
    {
        int16_t orientation = 0;
        pInfo->GetGuideline(i, &g.Position[i], &orientation);
        if (i == 0)
            g.Orientation0 = orientation;
    }
    return g;
}

// Texture coordinates of the sprite's far edges: the image may be padded to a texture size.
struct tExtent
{
    float W, H, SprW, SprH, UMax, VMax;
};

// A 100-texel sprite in a 128-texel texture gives UMax = 100 / 128 = 0.78125. A texture size of
// zero gives 1 instead of a division by zero.
tExtent Extent(const tZQBitmap& rBitmap)
{
    tExtent e;
    e.W = rBitmap.GetWidth();
    e.H = rBitmap.GetHeight();
    e.SprW = rBitmap.GetSpriteWidth();
    e.SprH = rBitmap.GetSpriteHeight();
    e.UMax = e.W > 0.0f ? e.SprW / e.W : 1.0f;
    e.VMax = e.H > 0.0f ? e.SprH / e.H : 1.0f;
    return e;
}

// A strip of quads joined by repeated vertices: each quad writes its first and last vertex twice (the strip's
// first quad its first vertex once). A border too long for the buffer is drawn as several strips.
class tQuadStrip
{
  public:
    // The buffer is borrowed and must hold kOutlineCoords vertices. Nothing is drawn on
    // destruction, so the caller has to end with Flush or the last quads are lost.
    tQuadStrip(tZQ2DCoordColUV* pBuffer, const tZQBitmap* pBitmap, tZQ2DPlotType PlotType, uint32_t Colour)
        : m_pBuffer(pBuffer), m_pBitmap(pBitmap), m_PlotType(PlotType), m_Colour(Colour)
    {
    }

    // Four vertices (x, y, u, v) in strip order.
    void Quad(const float (&v)[4][4])
    {
        // Six is the most one quad adds, so this test keeps Put inside the buffer whether or not a
        // joint is needed.
        if (m_Count + 6 > kOutlineCoords)
        {
            ZQASSERTL(false, ASSERT_CONDITION, "Index < MaxCoords");
            Flush();
        }
        // The repeated vertices give triangles of no area between quads, so the joints do not
        // show. Each quad proper starts at an even index (0, 6, 12), which keeps the winding the
        // same from quad to quad.
        if (m_Count > 0)
            Put(v[0]);
        Put(v[0]);
        Put(v[1]);
        Put(v[2]);
        Put(v[3]);
        Put(v[3]);
    }
    // The corners (xa, ya) and (xb, yb) in row order, or in column order.
    void Box(float xa, float ya, float xb, float yb, float ua, float va, float ub, float vb, bool bColumns = false)
    {
        if (bColumns)
            Quad({{xa, ya, ua, va}, {xa, yb, ua, vb}, {xb, ya, ub, va}, {xb, yb, ub, vb}});
        else
            Quad({{xa, ya, ua, va}, {xb, ya, ub, va}, {xa, yb, ua, vb}, {xb, yb, ub, vb}});
    }
    void Flush()
    {
        if (m_Count > 0)
            ZQ2D_PlotTexturedStrip(m_pBitmap, m_pBuffer, m_Count, m_PlotType);
        m_Count = 0;
    }

  private:
    void Put(const float (&v)[4]) { m_pBuffer[m_Count++].Set(v[0], v[1], v[2], v[3], m_Colour); }

    tZQ2DCoordColUV* m_pBuffer;
    const tZQBitmap* m_pBitmap;
    tZQ2DPlotType m_PlotType;
    uint32_t m_Colour;
    int32_t m_Count = 0;
};

// Steps along an edge of tiles of one length from Start to End; the last tile is cut short. A tile of no length
// (guidelines that leave an empty edge, or no texel size) becomes one stretched tile instead of an endless loop.
template <typename TFn> void Tiles(float Start, float End, float Tile, bool bStretch, TFn&& Fn)
{
    // Fn gets the tile's start, its end and the share of it that fits. From 0 to 25 with tiles of
    // 10, it is called for 0 to 10 and 10 to 20 with part 1, then for 20 to 25 with part 0.5. A
    // Start at or past End calls nothing.
    for (float p = Start; p < End;)
    {
        // Written as !(Tile > 0) so that a NaN length is stretched too.
        float next = bStretch || !(Tile > 0.0f) ? End : p + Tile;
        float part = 1.0f;
        if (next > End)
        {
            part = (End - p) / Tile;
            next = End;
        }
        Fn(p, next, part);
        // A tile too small to change p in float arithmetic leaves next equal to p, and the loop
        // would not move on.
        if (!(next > p))
            break;
        p = next;
    }
}

// Byte-wise weighted sum of the four corner colours.
uint32_t Bilinear(const uint32_t (&corners)[4], const float (&weights)[4])
{
    // Each byte is blended alone, whatever channel it holds. The weights are expected to add up to
    // 1; the clamp catches rounding before the sum is cut to a whole number.
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i)
            sum += weights[i] * static_cast<float>((corners[i] >> shift) & 0xFF);
        out |= (static_cast<uint32_t>(std::clamp(sum, 0.0f, 255.0f)) & 0xFF) << shift;
    }
    return out;
}

// Where the coloured form's box splits along one axis. t0, t1: the box's texture coordinates at its two ends;
// p0, p1: its screen ends; g0, g1: the guide lines in texels; size: the texture size.
int32_t Split(bool bSplit, float t0, float t1, float p0, float p1, float g0, float g1, float size, float (&t)[4],
              float (&p)[4])
{
    // The return value says how many entries of t and p are filled: 2 for no split, 3 for one
    // guide crossed, 4 for both. Entries past that count are not set.
    t[0] = t0;
    t[1] = t1;
    p[0] = p0;
    p[1] = p1;
    if (!bSplit || size <= 0.0f)
        return 2;
    const float tA = g0 / size; // the near guide
    const float tB = g1 / size; // the far guide
    // Borders keep one texel to one screen unit, less what the box leaves out. With size 64 and g0
    // 8, tA is 0.125: t0 = 0 gives a border of 8, and t0 = 0.0625 gives 4. A guide on the
    // texture's edge gives no border and no division by zero.
    const float nearBorder = tA > 0.0f ? g0 * (tA - t0) / tA : 0.0f;
    const float farBorder = tB < 1.0f ? (t1 - tB) / (1.0f - tB) * (size - g1) : 0.0f;
    // With guides 8 and 56, size 64 and a box from 0 to 200 showing 0 to 1, p becomes 0, 8, 192,
    // 200, so the middle band alone is stretched.
    if (t0 < tA && t1 > tB)
    {
        const float tt[4] = {t0, tA, tB, t1};
        const float pp[4] = {p0, p0 + nearBorder, p1 - farBorder, p1};
        std::copy(tt, tt + 4, t);
        std::copy(pp, pp + 4, p);
        return 4;
    }
    // A mirrored box runs from high to low coordinates, so it meets the far guide first and the
    // bands come in reverse order.
    if (t1 < tA && t0 > tB)
    {
        const float tt[4] = {t0, tB, tA, t1};
        const float pp[4] = {p0, p0 + (1.0f - tB) * size, p1 - tA * size, p1};
        std::copy(tt, tt + 4, t);
        std::copy(pp, pp + 4, p);
        return 4;
    }
    // Crossing both guides has been ruled out, so this box ends at or before the far one: a
    // border, then a stretched band.
    if (t0 < tA && t1 > tA)
    {
        t[1] = tA;
        t[2] = t1;
        p[1] = p0 + nearBorder;
        p[2] = p1;
        return 3;
    }
    // The box starts at or past the near guide here, so the stretched band comes first and the
    // border is measured back from p1.
    if (t0 < tB && t1 > tB)
    {
        t[1] = tB;
        t[2] = t1;
        p[1] = p1 - farBorder;
        p[2] = p1;
        return 3;
    }
    // What remains lies within one band, or is mirrored without crossing both guides, and is drawn
    // as one stretched piece.
    return 2;
}
} // namespace

// Blends from Col1 at ratio 0 to Col2 at ratio 1, byte by byte in 16.16 fixed point. PlotSubSet
// uses it for a corner's colour where an edge has been cut.
uint32_t ClipColour(uint32_t Col1, uint32_t Col2, float Ratio)
{
    // A ratio outside 0 to 1 (a subset given right to left) would not convert to an unsigned weight.
    const uint32_t k = static_cast<uint32_t>(std::clamp(Ratio, 0.0f, 1.0f) * 65536.0f);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const uint32_t c1 = (Col1 >> shift) & 0xFF;
        const uint32_t c2 = (Col2 >> shift) & 0xFF;
        // c2 - c1 wraps when c2 is smaller, and the sum wraps back in 32 bits: 200 and 100 at
        // ratio 0.5 give 13107200 - 3276800 = 9830400, and the shift by 16 makes that 150.
        out |= ((c1 * 65536u + k * (c2 - c1)) >> 16 & 0xFF) << shift;
    }
    return out;
}

// Places the bitmap's origin at X, Y. A bitmap with slices and no grid draws those instead of
// itself, and returns true if at least one was drawn.
bool tZQBitmap::Plot(float X, float Y, tPlotType PlotType, unsigned long CombinerValue) const
{
    CheckValid(*this);
    const float x = X - m_OriginX;
    const float y = Y - m_OriginY;
    const uint32_t colour = static_cast<uint32_t>(CombinerValue);
    if ((m_ExtraInfo & EXTRA_SLICES) != 0 && (m_ExtraInfo & (EXTRA_SCREEN_GRID | EXTRA_GRID_SIZE)) == 0)
    {
        bool drawn = false;
        for (int32_t i = 0; m_pExtraInfo != nullptr && i < m_pExtraInfo->m_NumSlices; ++i)
        {
            const tZQBitmap* pSlice = m_pExtraInfo->GetSlice(i);
            if (!CheckSlice(pSlice))
                continue;
            // The slice's own origin is taken off on top of the whole bitmap's, so an origin of
            // -30 puts the slice 30 units to the right.
            ZQ2D_SpritePlot(pSlice, x - pSlice->m_OriginX, y - pSlice->m_OriginY, ToPlotType(PlotType), colour);
            drawn = true;
        }
        return drawn;
    }
    ZQ2D_SpritePlot(this, x, y, ToPlotType(PlotType), colour);
    return true;
}

// Centres the sprite on (320, 240): a 640 by 480 sprite goes to (0, 0). Plot still subtracts the
// origin from that.
bool tZQBitmap::PlotAsBG(tPlotType PlotType, unsigned long CombinerValue)
{
    return Plot(static_cast<float>(320 - m_SpriteWidth / 2), static_cast<float>(240 - m_SpriteHeight / 2), PlotType,
                CombinerValue);
}

// Draws a rectangle of texels into pBox with a colour at each corner. What lies outside the sprite
// is cut off, and position and colours move with each cut, so the rest looks as it would in the
// full drawing.
bool tZQBitmap::PlotSubSet(const tSubSet* pSubSet, const tZQ2DBox* pBox, tPlotType PlotType)
{
    CheckValid(*this);
    if (pSubSet == nullptr || pBox == nullptr)
        return false;
    // The cuts change a copy, so the caller's subset stays as it is. Its texels are relative to
    // the origin, and adding that gives positions in the sprite.
    tSubSet s = *pSubSet;
    s.m_LeftTexel += m_OriginX;
    s.m_RightTexel += m_OriginX;
    s.m_TopTexel += m_OriginY;
    s.m_BottomTexel += m_OriginY;
    // Screen units per texel, from the uncut subset; the cuts below change the texel range but
    // must keep this scale.
    const float sx = (pBox->BotRight.X - pBox->TopLeft.X) / (pSubSet->m_RightTexel - pSubSet->m_LeftTexel);
    const float sy = (pBox->BotRight.Y - pBox->TopLeft.Y) / (pSubSet->m_BottomTexel - pSubSet->m_TopTexel);
    float x0 = pBox->TopLeft.X;
    float y0 = pBox->TopLeft.Y;

    if ((m_ExtraInfo & EXTRA_SLICES) != 0)
    {
        bool drawn = false;
        for (int32_t i = 0; m_pExtraInfo != nullptr && i < m_pExtraInfo->m_NumSlices; ++i)
        {
            tZQBitmap* pSlice = m_pExtraInfo->GetSlice(i);
            // The subset goes on with this bitmap's origin already added; the slice adds its own
            // and cuts to its own size. The call stands before ||, so a slice is drawn even when
            // an earlier one succeeded.
            if (CheckSlice(pSlice))
                drawn = pSlice->PlotSubSet(&s, pBox, PlotType) || drawn;
        }
        return drawn;
    }

    const float sprW = m_SpriteWidth;
    const float sprH = m_SpriteHeight;
    if (!(s.m_LeftTexel < sprW) || s.m_RightTexel < 0.0f || !(s.m_TopTexel < sprH) || s.m_BottomTexel < 0.0f)
        return false;
    // Take texels -10 to 30 on a 20-texel sprite, in a box 80 wide at 0: sx is 2 and t is 0.25, so
    // x0 becomes 20 and the left colours move a quarter of the way to the right ones.
    if (s.m_LeftTexel < 0.0f)
    {
        const float t = -s.m_LeftTexel / (s.m_RightTexel - s.m_LeftTexel);
        x0 -= s.m_LeftTexel * sx;
        s.m_LeftTexel = 0.0f;
        s.m_TopLeftCombiner = ClipColour(s.m_TopLeftCombiner, s.m_TopRightCombiner, t);
        s.m_BottomLeftCombiner = ClipColour(s.m_BottomLeftCombiner, s.m_BottomRightCombiner, t);
    }
    // This works from the left edge and colours as already cut. The same subset is now 0 to 30, so
    // t = 20 / 30, and x1 comes out as 20 + 2 * 20 = 60.
    if (s.m_RightTexel > sprW)
    {
        const float t = (sprW - s.m_LeftTexel) / (s.m_RightTexel - s.m_LeftTexel);
        s.m_RightTexel = sprW;
        s.m_TopRightCombiner = ClipColour(s.m_TopLeftCombiner, s.m_TopRightCombiner, t);
        s.m_BottomRightCombiner = ClipColour(s.m_BottomLeftCombiner, s.m_BottomRightCombiner, t);
    }
    // The vertical cuts blend corner colours that the horizontal ones have already moved, so a
    // corner cut both ways gets the colour of its final place.
    if (s.m_TopTexel < 0.0f)
    {
        const float t = -s.m_TopTexel / (s.m_BottomTexel - s.m_TopTexel);
        y0 -= s.m_TopTexel * sy;
        s.m_TopTexel = 0.0f;
        s.m_TopLeftCombiner = ClipColour(s.m_TopLeftCombiner, s.m_BottomLeftCombiner, t);
        s.m_TopRightCombiner = ClipColour(s.m_TopRightCombiner, s.m_BottomRightCombiner, t);
    }
    if (s.m_BottomTexel > sprH)
    {
        const float t = (sprH - s.m_TopTexel) / (s.m_BottomTexel - s.m_TopTexel);
        s.m_BottomTexel = sprH;
        s.m_BottomLeftCombiner = ClipColour(s.m_TopLeftCombiner, s.m_BottomLeftCombiner, t);
        s.m_BottomRightCombiner = ClipColour(s.m_TopRightCombiner, s.m_BottomRightCombiner, t);
    }
    const float x1 = x0 + sx * (s.m_RightTexel - s.m_LeftTexel);
    const float y1 = y0 + sy * (s.m_BottomTexel - s.m_TopTexel);
    const float w = m_Width, h = m_Height;
    const float uL = s.m_LeftTexel / w, uR = s.m_RightTexel / w, vT = s.m_TopTexel / h, vB = s.m_BottomTexel / h;
    s_SubSetCoords[0].Set(x0, y0, uL, vT, s.m_TopLeftCombiner);
    s_SubSetCoords[1].Set(x0, y1, uL, vB, s.m_BottomLeftCombiner);
    s_SubSetCoords[2].Set(x1, y0, uR, vT, s.m_TopRightCombiner);
    s_SubSetCoords[3].Set(x1, y1, uR, vB, s.m_BottomRightCombiner);
    ZQ2D_PlotTexturedQuad(this, s_SubSetCoords, ToPlotType(PlotType));
    return true;
}

// Fills pBox by the first form that applies: a plain stretch without extra information, then
// guidelines, then slices. Guidelines win when a bitmap has both.
bool tZQBitmap::PlotScaled(const tZQ2DBox* pBox, tPlotType PlotType, unsigned long CombinerValue, float TexelSize) const
{
    if (pBox == nullptr)
        return false;
    const uint32_t colour = static_cast<uint32_t>(CombinerValue);
    const tZQ2DPlotType type = ToPlotType(PlotType);
    const float L = pBox->TopLeft.X, T = pBox->TopLeft.Y, R = pBox->BotRight.X, B = pBox->BotRight.Y;
    const tExtent e = Extent(*this);
    const float s = TexelSize;
    tZQ2DCoordColUV* v = s_ScaledCoords;
    auto plain = [&]
    {
        v[0].Set(L, T, 0.0f, 0.0f, colour);
        v[1].Set(R, T, e.UMax, 0.0f, colour);
        v[2].Set(L, B, 0.0f, e.VMax, colour);
        v[3].Set(R, B, e.UMax, e.VMax, colour);
        ZQ2D_PlotTexturedQuad(this, v, type);
        return true;
    };
    if (m_ExtraInfo == 0)
        return plain();

    if ((m_ExtraInfo & EXTRA_GUIDELINES) != 0)
    {
        const tGuides g = ReadGuides(*this);
        // Box sizes are cut to whole units, so a box of 64.9 does not count as wider than a
        // 64-texel sprite.
        const float bw = static_cast<float>(static_cast<int32_t>(R - L));
        const float bh = static_cast<float>(static_cast<int32_t>(B - T));
        const bool wider = e.SprW < bw;
        const bool taller = e.SprH < bh;
        enum
        {
            PLAIN,
            ALONG_X,
            ALONG_Y,
            NINE
        } form = PLAIN;
        float x0 = 0.0f, x1 = e.W, y0 = 0.0f, y1 = e.H;
        // An axis is split if it has guides and the box is larger than the sprite along it.
        // Guideline counts other than 2 and 4 leave the form plain. With two, the first one's
        // orientation speaks for both.
        if (g.Count == 4)
        {
            x0 = g.Position[0];
            x1 = g.Position[1];
            y0 = g.Position[2];
            y1 = g.Position[3];
            form = taller ? (wider ? NINE : ALONG_Y) : (wider ? ALONG_X : PLAIN);
        }
        else if (g.Count == 2 && g.Orientation0 != 0)
        {
            y0 = g.Position[0];
            y1 = g.Position[1];
            form = taller ? ALONG_Y : PLAIN;
        }
        else if (g.Count == 2)
        {
            x0 = g.Position[0];
            x1 = g.Position[1];
            form = wider ? ALONG_X : PLAIN;
        }
        if (form == PLAIN)
            return plain();
        // Inner lines are measured from the nearer box edge, so borders keep their size: a
        // 64-texel sprite with guides 8 and 56, in a box from 100 to 300 at s = 1, gives X0 = 108
        // and X1 = 292.
        const float X0 = L + x0 * s, X1 = R - s * (e.SprW - x1), Y0 = T + y0 * s, Y1 = B - s * (e.SprH - y1);
        const float uL = x0 / e.W, uR = x1 / e.W, vT = y0 / e.H, vB = y1 / e.H;
        const float um = e.UMax, vm = e.VMax;
        int32_t n = 0;
        auto put = [&](float x, float y, float u, float vv) { v[n++].Set(x, y, u, vv, colour); };
        if (form == ALONG_Y)
        {
            put(L, T, 0, 0), put(R, T, um, 0), put(L, Y0, 0, vT), put(R, Y0, um, vT);
            put(L, Y1, 0, vB), put(R, Y1, um, vB), put(L, B, 0, vm), put(R, B, um, vm);
        }
        else if (form == ALONG_X)
        {
            put(L, T, 0, 0), put(L, B, 0, vm), put(X0, T, uL, 0), put(X0, B, uL, vm);
            put(X1, T, uR, 0), put(X1, B, uR, vm), put(R, T, um, 0), put(R, B, um, vm);
        }
        else
        {
            // The strip runs down the left column, up the middle and down the right, so each
            // column starts where the last one ended and one repeated vertex joins them. Three
            // columns of 8 vertices fill the 24 entries of the buffer.
            put(L, T, 0, 0), put(X0, T, uL, 0), put(L, Y0, 0, vT), put(X0, Y0, uL, vT);
            put(L, Y1, 0, vB), put(X0, Y1, uL, vB), put(L, B, 0, vm), put(X0, B, uL, vm);
            put(X0, B, uL, vm), put(X1, B, uR, vm), put(X0, Y1, uL, vB), put(X1, Y1, uR, vB);
            put(X0, Y0, uL, vT), put(X1, Y0, uR, vT), put(X0, T, uL, 0), put(X1, T, uR, 0);
            put(X1, T, uR, 0), put(R, T, um, 0), put(X1, Y0, uR, vT), put(R, Y0, um, vT);
            put(X1, Y1, uR, vB), put(R, Y1, um, vB), put(X1, B, uR, vm), put(R, B, um, vm);
        }
        ZQ2D_PlotTexturedStrip(this, v, n, type);
        return true;
    }

    if ((m_ExtraInfo & EXTRA_SLICES) != 0)
    {
        if ((m_ExtraInfo & (EXTRA_SCREEN_GRID | EXTRA_GRID_SIZE)) != 0)
        {
            ZQ2D_SpritePlot(this, L, T, type, colour);
            return true;
        }
        if (m_SpriteWidth <= 0 || m_SpriteHeight <= 0 || m_pExtraInfo == nullptr)
            return false;
        const float kx = (R - L) / e.SprW;
        const float ky = (B - T) / e.SprH;
        bool drawn = false;
        for (int32_t i = 0; i < m_pExtraInfo->m_NumSlices; ++i)
        {
            const tZQBitmap* pSlice = m_pExtraInfo->GetSlice(i);
            if (!CheckSlice(pSlice))
                continue;
            const float ox = pSlice->m_OriginX, oy = pSlice->m_OriginY;
            const float sw = pSlice->m_SpriteWidth, sh = pSlice->m_SpriteHeight;
            tZQ2DBox box;
            // A slice keeps its share of the whole: with a sprite 100 wide and a box 200 wide, kx
            // is 2, and a slice with origin -30 and width 40 covers L + 60 to L + 140.
            box.Set(L - ox * kx, T - oy * ky, L - (ox - sw) * kx, T - (oy - sh) * ky);
            ZQ2D_SpriteScale(pSlice, &box, type, colour);
            drawn = true;
        }
        return drawn;
    }
    return false;
}

// Texture coordinates come from pBox here, so it can show part of the texture or mirror it. Split
// cuts each axis at the guidelines, and the resulting grid of points is drawn in strips.
bool tZQBitmap::PlotScaled(const tZQ2DBoxColUV* pBox, tPlotType PlotType) const
{
    CheckValid(*this);
    if (pBox == nullptr)
        return false;
    const tExtent e = Extent(*this);
    const tGuides g = ReadGuides(*this);
    bool splitRows = false, splitColumns = false;
    float x0 = 0.0f, x1 = e.W, y0 = 0.0f, y1 = e.H;
    if (g.Count == 2 && g.Orientation0 != 0)
    {
        splitRows = true;
        y0 = g.Position[0];
        y1 = g.Position[1];
    }
    else if (g.Count == 2)
    {
        splitColumns = true;
        x0 = g.Position[0];
        x1 = g.Position[1];
    }
    else if (g.Count == 4)
    {
        splitRows = splitColumns = true;
        x0 = g.Position[0];
        x1 = g.Position[1];
        y0 = g.Position[2];
        y1 = g.Position[3];
    }
    const float L = pBox->TopLeft.X, T = pBox->TopLeft.Y, R = pBox->BotRight.X, B = pBox->BotRight.Y;
    float V[4], Y[4], U[4], X[4];
    const int32_t nY = Split(splitRows, pBox->TopLeft.V, pBox->BotRight.V, T, B, y0, y1, e.H, V, Y);
    const int32_t nX = Split(splitColumns, pBox->TopLeft.U, pBox->BotRight.U, L, R, x0, x1, e.W, U, X);
    const float w = R - L, h = B - T;
    // The colour weights divide by the area, so an empty box draws nothing. The test also refuses
    // NaN and a box reversed on one axis, whose area is negative.
    if (!(w * h > 0.0f))
        return false;

    // Gives the colour at a screen point, with corners in the order top left, top right, bottom
    // left, bottom right. A quarter of the way along the top edge the weights are 0.75, 0.25, 0
    // and 0.
    auto colourAt = [&](float x, float y)
    {
        const float dx = x - L, dy = y - T;
        const float weights[4] = {(w - dx) * (h - dy) / (w * h), dx * (h - dy) / (w * h), (w - dx) * dy / (w * h),
                                  dx * dy / (w * h)};
        return Bilinear(pBox->m_Colour, weights);
    };
    const tZQ2DPlotType type = ToPlotType(PlotType);
    tZQ2DCoordColUV* v = s_ColouredCoords;
    // Strips run along the axis with more points, which makes fewer of them: 4 by 2 points take
    // one strip of 8 vertices instead of three of 4.
    if (nX > nY)
    {
        for (int32_t r = 0; r + 1 < nY; ++r)
        {
            int32_t n = 0;
            for (int32_t c = 0; c < nX; ++c)
            {
                v[n++].Set(X[c], Y[r], U[c], V[r], colourAt(X[c], Y[r]));
                v[n++].Set(X[c], Y[r + 1], U[c], V[r + 1], colourAt(X[c], Y[r + 1]));
            }
            ZQ2D_PlotTexturedStrip(this, v, n, type);
        }
    }
    else
    {
        const float su = e.W > 0.0f ? e.SprW / e.W : 1.0f;
        const float sv = e.H > 0.0f ? e.SprH / e.H : 1.0f;
        for (int32_t c = 0; c + 1 < nX; ++c)
        {
            int32_t n = 0;
            for (int32_t r = 0; r < nY; ++r)
            {
                v[n++].Set(X[c], Y[r], U[c] * su, V[r] * sv, colourAt(X[c], Y[r]));
                v[n++].Set(X[c + 1], Y[r], U[c + 1] * su, V[r] * sv, colourAt(X[c + 1], Y[r]));
            }
            ZQ2D_PlotTexturedStrip(this, v, n, type);
        }
    }
    return true;
}

// Draws a border just inside pBox and leaves the middle empty: corners are scaled by TexelSize and
// the edges between them repeat. Without exactly four guidelines, PlotScaled does the drawing.
bool tZQBitmap::PlotTiledOutline(const tZQ2DBox* pBox, tPlotType PlotType, unsigned long CombinerValue,
                                 float TexelSize) const
{
    const tGuides g = ReadGuides(*this);
    const bool fourGuides = (m_ExtraInfo & EXTRA_GUIDELINES) != 0 && g.Count == 4;
    ZQASSERT(fourGuides, "Bitmap must contain 2 vertical and 2 horizontal guides");
    if (!fourGuides)
        return PlotScaled(pBox, PlotType, CombinerValue, TexelSize);
    if (pBox == nullptr)
        return false;
    const tExtent e = Extent(*this);
    const float s = TexelSize;
    const float L = pBox->TopLeft.X, T = pBox->TopLeft.Y, R = pBox->BotRight.X, B = pBox->BotRight.Y;
    const float x0 = g.Position[0], x1 = g.Position[1], y0 = g.Position[2], y1 = g.Position[3];
    const float X0 = L + x0 * s, X1 = R - s * (e.SprW - x1), Y0 = T + y0 * s, Y1 = B - s * (e.SprH - y1);
    const float uL = x0 / e.W, uR = x1 / e.W, vT = y0 / e.H, vB = y1 / e.H;
    const float um = e.UMax, vm = e.VMax;

    tQuadStrip strip(s_TiledOutlineCoords, this, ToPlotType(PlotType), static_cast<uint32_t>(CombinerValue));
    strip.Box(L, T, X0, Y0, 0.0f, 0.0f, uL, vT);
    // A tile is the band between the guides: with guides 8 and 56 at s = 1 it is 48 long, so an
    // edge of 100 takes two whole tiles and a piece of 4.
    Tiles(Y0, Y1, s * (y1 - y0), false,
          [&](float y, float ny, float part)
          {
              // The last tile shows just the share of the texture that fits, so the pattern is cut
              // off and not squeezed.
              const float bottom = vT + part * (vB - vT);
              strip.Box(L, y, X0, ny, 0.0f, vT, uL, bottom);
              strip.Box(X1, y, R, ny, uR, vT, um, bottom);
          });
    strip.Box(L, Y1, X0, B, 0.0f, vB, uL, vm);
    Tiles(X0, X1, s * (x1 - x0), false,
          [&](float x, float nx, float part)
          {
              const float right = uL + part * (uR - uL);
              strip.Box(x, T, nx, Y0, uL, 0.0f, right, vT, true);
              strip.Box(x, Y1, nx, B, uL, vB, right, vm, true);
          });
    strip.Box(X1, T, R, Y0, uR, 0.0f, um, vT);
    strip.Box(X1, Y1, R, B, uR, vB, um, vm);
    strip.Flush();
    return true;
}

// Builds the whole border from a sprite that holds one corner and a piece of the two edges leaving
// it, mirrored for the other sides.
bool tZQBitmap::PlotOutlineFromCorner(const tZQ2DBox* pBox, tPlotType PlotType, unsigned long CombinerValue,
                                      float TexelSize) const
{
    const tGuides g = ReadGuides(*this);
    // Three guidelines name no fourth value for the horizontal edge's height: nothing sensible can be drawn.
    const bool usable = (m_ExtraInfo & EXTRA_GUIDELINES) != 0 && (g.Count == 2 || g.Count >= 4);
    ZQASSERT(usable, "Bitmap must contain 2 vertical and 2 horizontal guides");
    if (!usable || pBox == nullptr)
        return false;
    const tExtent e = Extent(*this);
    const float s = TexelSize;
    const float L = pBox->TopLeft.X, T = pBox->TopLeft.Y, R = pBox->BotRight.X, B = pBox->BotRight.Y;
    // a and c are the thickness of the side and top edges; b and d are where the corner piece
    // ends. With two guidelines, thickness and corner size are the same value.
    const float a = g.Position[0];
    const float b = g.Count == 2 ? g.Position[0] : g.Position[1];
    const float c = g.Count == 2 ? g.Position[1] : g.Position[2];
    const float d = g.Count == 2 ? g.Position[1] : g.Position[3];
    const float ua = a / e.W, ub = b / e.W, vc = c / e.H, vd = d / e.H, um = e.UMax, vm = e.VMax;
    const float Xb = L + b * s, Xb2 = R - b * s, Yd = T + d * s, Yd2 = B - d * s;
    // An edge tile is what the sprite holds beyond the corner: with SprW 64, b 16 and s = 1 it is
    // 48, so a box 200 wide has 168 to fill, three whole tiles and half of one.
    const float ew = s * (e.SprW - b), eh = s * (e.SprH - d);
    const float as = a * s, cs = c * s;

    tQuadStrip strip(s_CornerOutlineCoords, this, ToPlotType(PlotType), static_cast<uint32_t>(CombinerValue));
    strip.Quad({{L, T, 0, 0}, {Xb, T, ub, 0}, {L, Yd, 0, vd}, {Xb, Yd, ub, vd}});
    // A clamp value of 1 stretches one tile over the edge instead of repeating it.
    Tiles(Yd, Yd2, eh, GetClampY() == 1,
          [&](float y, float ny, float part)
          {
              const float vb = vd + part * (vm - vd);
              strip.Quad({{L, y, 0, vd}, {L + as, y, ua, vd}, {L, ny, 0, vb}, {L + as, ny, ua, vb}});
              // The right side uses the same texels with u running from ua back to 0, which
              // mirrors the left side.
              strip.Quad({{R - as, y, ua, vd}, {R, y, 0, vd}, {R - as, ny, ua, vb}, {R, ny, 0, vb}});
          });
    // v runs from vd back to 0, so the corner is turned upside down for the bottom.
    strip.Quad({{L, Yd2, 0, vd}, {Xb, Yd2, ub, vd}, {L, B, 0, 0}, {Xb, B, ub, 0}});
    Tiles(Xb, Xb2, ew, GetClampX() == 1,
          [&](float x, float nx, float part)
          {
              const float ur = ub + part * (um - ub);
              strip.Quad({{x, T, ub, 0}, {x, T + cs, ub, vc}, {nx, T, ur, 0}, {nx, T + cs, ur, vc}});
              strip.Quad({{x, B - cs, ub, vc}, {x, B, ub, 0}, {nx, B - cs, ur, vc}, {nx, B, ur, 0}});
          });
    strip.Quad({{Xb2, T, ub, 0}, {R, T, 0, 0}, {Xb2, Yd, ub, vd}, {R, Yd, 0, vd}});
    // Mirrored on both axes: texture point 0, 0 lies at the box's outer corner R, B, as it does at
    // the outer point of the other three corners.
    strip.Quad({{Xb2, Yd2, ub, vd}, {R, Yd2, 0, vd}, {Xb2, B, ub, 0}, {R, B, 0, 0}});
    strip.Flush();
    return true;
}
