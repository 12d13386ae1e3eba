// What the dance controller draws: the song's movie in its box, the move strips of the time lines and the matcher's
// graphs; and the controller's movie, which the play frame shows and the tools seek.
#include "Code/Dance/DanceEd.h"
#include "Code/Dance/Graph.h"
#include "Code/Dance/TimeLine.h"

#include "ZQ2D/ZQ2D.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQScreen/ZQScreen.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
tMoveStripHooks s_StripHooks;

// Distance on the strip per unit of song time: a move 500 units ahead sits 100 above the current
// box.
constexpr float STRIP_SCALE = 0.2f;
constexpr float CLIP_Y = 2048.0f;
// An icon is mirrored when its set's flip flag differs from this. With true, a set that does not
// ask for a flip is mirrored, and so is a move without a set.
constexpr bool FLIP_ICONS = true;
// Together with SCORE_SCALE, 0.325, this ends the tester's list about 1538 time units in the past.
constexpr float CLIP_SCORE_Y = -500.0f;
constexpr float SCORE_SCALE = 1.625f * STRIP_SCALE;
// Column positions across the glow as shares of its width. The first two columns take the left
// colour and the last two the right, so the colours blend only between 0.45 and 0.55.
constexpr float INTERP_X[4] = {0.0f, 0.45f, 0.55f, 1.0f};
constexpr const char* ICON_FALLBACK_NEXT = "//gui/dance_icons/next_vestri_knee_up";
constexpr const char* ICON_FALLBACK_CURRENT = "//gui/dance_icons/current_vestri_knee_up";
constexpr const char* GLOW_BITMAP = "//gui/hud/icon_glow";

// The glow colours of the two slots of a strip, kept between frames like the HUD keeps them.
uint32_t s_GlowLeft = 0xFFFFFFFF;
uint32_t s_GlowRight = 0xFFFFFFFF;

uint32_t WithAlpha(uint32_t Colour, long Alpha)
{
    // Alpha is the lowest byte of a colour, so a value outside 0 to 255 would spill into the other
    // channels or lose its top bits.
    Alpha = Alpha < 0 ? 0 : (Alpha > 255 ? 255 : Alpha);
    return (Colour & 0xFFFFFF00u) | static_cast<uint32_t>(Alpha);
}

bool StripSlotActive(long Slot)
{
    // Without a hook every slot counts as active.
    return s_StripHooks.pIsSlotActive == nullptr || s_StripHooks.pIsSlotActive(Slot);
}

uint32_t SlotColour(long Slot)
{
    return s_StripHooks.pSlotColour != nullptr ? s_StripHooks.pSlotColour(Slot) : 0xFFFFFFFF;
}

void Text(const char* pText, float X, float Y, float Scale, uint32_t Colour, uint32_t Format = 0)
{
    ZQFont_PlotI(nullptr, Format, Colour, pText, X, Y, nullptr, Scale, Scale);
}

void StripText(const char* pText, float X, float Y, float Scale, uint32_t Colour)
{
    if (s_StripHooks.pShowText != nullptr)
        s_StripHooks.pShowText(pText, X, Y, Scale, Colour);
    else
        Text(pText, X, Y, Scale, Colour);
}

// A picture stretched over the box, mirrored left to right when asked.
void PlotIcon(const tZQBitmap* pBitmap, const tZQ2DBox& Box, uint32_t Colour, bool bMirror)
{
    // The sprite may fill only part of its bitmap, so the texture coordinates stop at the used
    // share: 48 of 64 pixels gives 0.75. Mirroring swaps the two horizontal ends and leaves the
    // box as it is.
    const float u = pBitmap->GetWidth() > 0 ? float(pBitmap->GetSpriteWidth()) / float(pBitmap->GetWidth()) : 1.0f;
    const float v = pBitmap->GetHeight() > 0 ? float(pBitmap->GetSpriteHeight()) / float(pBitmap->GetHeight()) : 1.0f;
    const float u0 = bMirror ? u : 0.0f;
    const float u1 = bMirror ? 0.0f : u;
    tZQ2DCoordColUV quad[4];
    quad[0].Set(Box.TopLeft.X, Box.TopLeft.Y, u0, 0.0f, Colour);
    quad[1].Set(Box.BotRight.X, Box.TopLeft.Y, u1, 0.0f, Colour);
    quad[2].Set(Box.TopLeft.X, Box.BotRight.Y, u0, v, Colour);
    quad[3].Set(Box.BotRight.X, Box.BotRight.Y, u1, v, Colour);
    ZQ2D_PlotTexturedQuad(pBitmap, quad, ZQ2D_PLOTMODULATEALPHA);
}

// The box of a layout control of the HUD, or false.
bool ControlBox(const char* pName, tZQ2DBox& rBox)
{
    return s_StripHooks.pControlBox != nullptr && s_StripHooks.pControlBox(pName, &rBox);
}
} // namespace

// ---- Move strips --------------------------------------------------------------------------------------------------

void tTimeLine::SetStripHooks(const tMoveStripHooks& Hooks)
{
    // The hooks are copied, and each use in this code has a fallback for a null one, so an empty
    // set is allowed.
    s_StripHooks = Hooks;
}

// Draws the upcoming moves above the current box, then the move being danced with its fading glow,
// then the tester's figures. The walks rely on m_Instances being in order of start time.
void tTimeLine::PlotGameTimeLine(long CurrentTime, long IgnoreUpTo, bool Right, int SlotLeft, int SlotRight,
                                 long Alpha)
{
    if (m_Instances.empty() || (s_StripHooks.pPictograms != nullptr && !s_StripHooks.pPictograms()))
        return;
    Alpha = Alpha < 0 ? 0 : (Alpha > 255 ? 255 : Alpha);
    // With both slots active each half of the glow has its own colour, and with one active both
    // halves take that one's. With neither, the colours of the last frame stay.
    if (StripSlotActive(SlotLeft))
    {
        s_GlowLeft = s_GlowRight = SlotColour(SlotLeft);
        if (StripSlotActive(SlotRight))
            s_GlowRight = SlotColour(SlotRight);
    }
    else if (StripSlotActive(SlotRight))
        s_GlowLeft = s_GlowRight = SlotColour(SlotRight);

    // The HUD's matrix applies to everything drawn from here on and is taken off at the end, so a
    // return added in between must take it off too.
    const msmatrix* pMatrix = s_StripHooks.pHUDMatrix != nullptr ? s_StripHooks.pHUDMatrix() : nullptr;
    if (pMatrix != nullptr)
        ZQ2D_Set3D(pMatrix);

    const char* pSide = Right ? "right" : "left";
    char name[128];
    std::snprintf(name, sizeof name, "//menulib/main/hud_classic/icon_current_%s", pSide);
    tZQ2DBox current;
    if (!ControlBox(name, current))
    {
        ZQASSERTF(false, ("Can't find control to get x coordinate of GameTimeLine from '%s'", name));
        current.Set(0.0f, 0.0f, 64.0f, 64.0f);
    }
    // The backing part's icons sit in a group of their own.
    const bool bBacking = Right && m_pGesturePool != nullptr && m_bBackingIcons;
    const char* pPrefix = bBacking ? "backing/" : "";

    // Forwards while the moves are within reach of the strip's top.
    size_t last = 0;
    float y = 0.0f;
    // Moves already started leave y at 0. The first move at 2048 or more ends the loop but is
    // still counted in last, so the walk back begins with it.
    for (size_t i = 0; i < m_Instances.size() && y < CLIP_Y; ++i)
    {
        if (m_Instances[i]->m_StartTime > CurrentTime)
            y = STRIP_SCALE * float(m_Instances[i]->m_StartTime - CurrentTime);
        last = i;
    }

    // Backwards: the upcoming moves rise towards the current box; the walk stops at the move being danced.
    const tInstance* pCurrent = nullptr;
    long currentIconTime = 0;
    // Testing k before lowering it lets the unsigned index reach 0 without wrapping. Going from
    // the latest move to the earliest paints nearer icons over farther ones.
    for (size_t k = last + 1; k-- > 0;)
    {
        const tInstance* pMove = m_Instances[k];
        const tGestureSet* pSet = pMove->m_pGestureSet;
        const long iconOffset = pSet != nullptr ? pSet->GetIconOffset() : 0;
        const long t = pMove->m_StartTime + iconOffset;
        // A move that ends exactly at IgnoreUpTo is left out as well.
        if (pMove->GetEnd() <= IgnoreUpTo)
            continue;
        if (t > CurrentTime)
        {
            const float rise = STRIP_SCALE * float(t - CurrentTime);
            tZQ2DBox box = current;
            box.TopLeft.Y -= rise;
            box.BotRight.Y -= rise;
            const char* pIcon = pSet != nullptr ? pSet->GetIconName() : "";
            std::snprintf(name, sizeof name, "//gui/dance_icons/%scurrent_%s", pPrefix, pIcon);
            tZQBitmap* pBitmap = tZQBitmap::Find(name);
            if (pBitmap == nullptr)
                pBitmap = tZQBitmap::Find(ICON_FALLBACK_NEXT);
            // Upcoming icons get about half the strip's alpha: 255 becomes 127 and 128 becomes 63.
            const uint32_t colour = WithAlpha(0xFFFFFFFF, Alpha * 127 / 255);
            const bool bMirror = (pSet != nullptr && pSet->GetFlipIcon()) != FLIP_ICONS;
            if (pBitmap != nullptr)
            {
                PlotIcon(pBitmap, box, colour, bMirror);
                pBitmap->DecRef();
            }
            else
                StripText(pIcon, box.TopLeft.X, box.TopLeft.Y + 64.0f, 1.0f, colour);
        }
        else if (CurrentTime < t + pMove->m_Duration)
        {
            pCurrent = pMove;
            currentIconTime = t;
            break;
        }
    }

    if (pCurrent != nullptr)
    {
        const tGestureSet* pSet = pCurrent->m_pGestureSet;
        const long iconOffset = pSet != nullptr ? pSet->GetIconOffset() : 0;
        // A move no longer than its icon's lead has no time to fade over: it shows at full glow.
        const long fade = pCurrent->m_Duration - iconOffset;
        // Glow falls from 255 as the move goes on: 250 units into a fade of 1000 gives 255 - 63 =
        // 192. With a positive icon offset the fade is shorter than the move, so the value would
        // drop below 0 near the end without the clamp.
        long glow = fade > 0 ? 255 - (CurrentTime - currentIconTime) * 255 / fade : 255;
        glow = glow < 0 ? 0 : (glow > 255 ? 255 : glow);
        glow = glow * Alpha / 255;

        std::snprintf(name, sizeof name, "//menulib/main/hud_classic/icon_glow_%s", pSide);
        tZQ2DBox glowBox;
        // The bitmap is looked up before the control, so the one DecRef below serves both the
        // drawn case and the one where the control is missing.
        tZQBitmap* pGlow = tZQBitmap::Find(GLOW_BITMAP);
        if (!ControlBox(name, glowBox))
            ZQASSERTF(false, ("Can't find control to get x coordinate of Glow from '%s'", name));
        else if (pGlow != nullptr)
        {
            const float uUsed = pGlow->GetWidth() > 0 ? float(pGlow->GetSpriteWidth()) / float(pGlow->GetWidth()) : 1;
            const float vUsed =
                pGlow->GetHeight() > 0 ? float(pGlow->GetSpriteHeight()) / float(pGlow->GetHeight()) : 1;
            const float width = glowBox.BotRight.X - glowBox.TopLeft.X;
            // Four columns of a top and a bottom point each, in strip order.
            tZQ2DCoordColUV strip[8];
            for (int column = 0; column < 4; ++column)
            {
                const uint32_t colour = WithAlpha(column < 2 ? s_GlowLeft : s_GlowRight, glow);
                const float x = glowBox.TopLeft.X + width * INTERP_X[column];
                strip[2 * column].Set(x, glowBox.TopLeft.Y, INTERP_X[column] * uUsed, 0.0f, colour);
                strip[2 * column + 1].Set(x, glowBox.BotRight.Y, INTERP_X[column] * uUsed, vUsed, colour);
            }
            ZQ2D_PlotTexturedStrip(pGlow, strip, 8, ZQ2D_PLOTMODULATEALPHA);
        }
        if (pGlow != nullptr)
            pGlow->DecRef();

        const char* pIcon = pSet != nullptr ? pSet->GetIconName() : "";
        std::snprintf(name, sizeof name, "//gui/dance_icons/%scurrent_%s", pPrefix, pIcon);
        tZQBitmap* pBitmap = tZQBitmap::Find(name);
        if (pBitmap == nullptr)
            pBitmap = tZQBitmap::Find(ICON_FALLBACK_CURRENT);
        const uint32_t colour = WithAlpha(0xFFFFFFFF, glow);
        const bool bMirror = (pSet != nullptr && pSet->GetFlipIcon()) != FLIP_ICONS;
        if (pBitmap != nullptr)
        {
            PlotIcon(pBitmap, current, colour, bMirror);
            pBitmap->DecRef();
        }
        else
            StripText(pIcon, current.TopLeft.X, current.TopLeft.Y + 64.0f, 1.0f, colour);
    }

    // The tester's view: each recent move's error statistics and the players' ratings beside it.
    bool bTester = false;
    for (long slot = 0; slot < NUM_SLOTS && s_StripHooks.pIsTestProfile != nullptr; ++slot)
        bTester = bTester || (StripSlotActive(slot) && s_StripHooks.pIsTestProfile(slot));
    if (bTester && pCurrent != nullptr)
    {
        const float x = current.TopLeft.X;
        // The list begins with the move before the current one and goes back in time.
        const tInstance* pMove = GetPrev(pCurrent);
        for (; pMove != nullptr; pMove = GetPrev(pMove))
        {
            const tGestureSet* pSet = pMove->m_pGestureSet;
            const long t = pMove->m_StartTime + (pSet != nullptr ? pSet->GetIconOffset() : 0);
            if (t >= CurrentTime + m_Margin)
                continue;
            // For past moves dy is negative, and subtracting it puts older moves lower on the
            // screen: 1000 units ago is 325 below the box's top. Since the moves are in time
            // order, the first one out of range ends the list.
            const float dy = SCORE_SCALE * float(t - CurrentTime);
            if (dy < CLIP_SCORE_Y)
                break;
            if (pSet != nullptr)
            {
                // A set with no moves counted shows an average of 0, which avoids a division by
                // zero.
                const long average =
                    pSet->m_NumMovesSoFar > 0 ? long(pSet->m_TotalError / float(pSet->m_NumMovesSoFar)) : 0;
                std::snprintf(name, sizeof name, "%d %ld %d", pSet->m_SmallestError, average, pSet->m_LargestError);
                StripText(name, x, current.TopLeft.Y - dy, 3.0f, WithAlpha(0xFFFFFFFF, Alpha));
            }
            // The left strip covers slots 0 and 1, the right one 2 and 3. The even slot's figures
            // go 16 to the left and the odd one's 16 to the right.
            for (long slot = 2 * (Right ? 1 : 0); slot < 2 * (Right ? 1 : 0) + 2; ++slot)
            {
                if (!StripSlotActive(slot))
                    continue;
                const tInstance::tSlot& record = pMove->m_Slots[slot];
                std::snprintf(name, sizeof name, "%d %d", static_cast<int>(record.m_Rating),
                              static_cast<int>(100.0f * record.m_MatchError));
                const float side = (slot & 1) != 0 ? 16.0f : -16.0f;
                StripText(name, x + side, current.TopLeft.Y - dy + 15.0f, 1.0f, WithAlpha(0xFFFFFFFF, Alpha));
            }
        }
    }
    if (pMatrix != nullptr)
        ZQ2D_Set3D(nullptr);
}

// ---- Graphs -------------------------------------------------------------------------------------------------------

uint32_t tGraph::SeriesColour(unsigned long Graph)
{
    static constexpr uint32_t kColours[MAX_GRAPHS] = {
        0xff0000ff, 0x00ff00ff, 0x0000ffff, 0xffff00ff, 0xff00ffff, 0x00ffffff, 0xffffffff, 0x800000ff,
        0x008000ff, 0x80ff00ff, 0x000080ff, 0x8000ffff, 0x0080ffff, 0x80ffffff, 0x808000ff, 0x800080ff,
    };
    // The index wraps round the table, so any graph number gets a colour.
    return kColours[Graph % MAX_GRAPHS];
}

void tGraph::PlotGraph(long MinX, long MinY, long MaxX, long MaxY, unsigned long MaxLength) const
{
    // A MaxLength of 0, or one above the number of entries, shows them all.
    const unsigned long shown = MaxLength == 0 || MaxLength > m_NumEntries ? m_NumEntries : MaxLength;
    // Shifts the caller's pixel coordinates so that the screen's centre falls on 320, 240. On a
    // screen 1280 wide, dx is -320 and x 640 becomes 320.
    const float dx = 320.0f - float(g_ZQScreen->Width / 2);
    const float dy = 240.0f - float(g_ZQScreen->Height / 2);
    const float x0 = float(MinX) + dx, x1 = float(MaxX) + dx;
    const float y0 = float(MinY) + dy, y1 = float(MaxY) + dy;

    tZQ2DCoordCol panel[4];
    panel[0].Set(x0, y0, 0x00000080);
    panel[1].Set(x1, y0, 0x00000080);
    panel[2].Set(x0, y1, 0x00000080);
    panel[3].Set(x1, y1, 0x00000080);
    ZQ2D_PlotStrip(panel, 4, ZQ2D_PLOTMODULATEALPHA);

    float fMin = -1.0f, fMax = 1.0f;
    GetRange(shown, fMin, fMax);
    // When all values are equal the range is 0 wide, and a span of 1 keeps yOf from dividing by
    // zero.
    const float span = fMax - fMin > 0.0f ? fMax - fMin : 1.0f;
    // The smallest value lands on the bottom edge y1 and the largest on the top edge y0. In a
    // range of -1 to 1 over a height of 100, the value 0 lies 50 above the bottom.
    auto yOf = [&](float Value) { return y1 - (Value - fMin) * (y1 - y0) / span; };
    // A number of points has one gap fewer between them; a single point gets a step of 0 instead
    // of a division by zero.
    const float step = shown > 1 ? (x1 - x0) / float(shown - 1) : 0.0f;
    for (unsigned long g = 0; g < m_NumGraphs; ++g)
    {
        // The entries form a ring, and the last one drawn is the one before m_Entry. With 100
        // entries, m_Entry at 10 and 30 shown, drawing starts at 80 and wraps through 99 to 9.
        // Adding m_NumEntries first keeps the unsigned difference from going below 0.
        unsigned long e = (m_Entry[g] + m_NumEntries - shown) % m_NumEntries;
        tZQ2DCoord previous{x0, yOf(GetValue(g, e))};
        for (unsigned long k = 1; k < shown; ++k)
        {
            e = (e + 1) % m_NumEntries;
            const tZQ2DCoord next{x0 + step * float(k), yOf(GetValue(g, e))};
            ZQ2D_PlotLine(previous, next, SeriesColour(g), 1.0f);
            previous = next;
        }
    }
    // The zero line is held inside the panel: for a range of 2 to 5 it is drawn at 2, along the
    // bottom edge.
    const float origin = yOf(0.0f < fMin ? fMin : (0.0f > fMax ? fMax : 0.0f));
    ZQ2D_PlotLine(tZQ2DCoord{x0, origin}, tZQ2DCoord{x1, origin}, 0x808080ff, 1.0f);

    constexpr float kScale = 0.6f;
    char text[32];
    std::snprintf(text, sizeof text, "%2.2f", static_cast<double>(fMax));
    Text(text, x0 + 16.0f * kScale, y0 + 16.0f * kScale, kScale, 0xFFFFFFFF);
    std::snprintf(text, sizeof text, "%2.2f", static_cast<double>(fMin));
    Text(text, x0 + 16.0f * kScale, y1 - 32.0f * kScale, kScale, 0xFFFFFFFF);
    Text(m_Name, x0, y0 - 64.0f * kScale, kScale, 0xFFFFFFFF);
}
