// Control layout: minimum widths bottom-up, widths and line breaking top-down, then vertical positions with
// percentage heights and automatic vertical scrolling. Sizes are 16-bit pixels of the 640x480 virtual screen.
// Between SetHorizontalSize and SetVerticalPosition a flowed child's m_Y holds its line index.
#include "MenuLib/MLBaseControl.h"

#include "MenuLib/MLStyle.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQDebug/ZQDebug.h"

namespace
{
// A requested size below -1 is a percentage weight.
bool IsPercent(short Requested)
{
    // Zero and up are pixels and -1 asks for the natural size, so the first percentage is -2: -30
    // means 30 percent.
    return Requested < -1;
}
// Returns a long so that products such as weight times space are worked out beyond 16 bits. Call
// it only when IsPercent holds.
long Percent(short Requested)
{
    return -static_cast<long>(Requested);
}
// Saturates instead of wrapping: 40000 becomes 32767, where a bare cast would give a negative
// size.
short Clamp16(long v)
{
    return static_cast<short>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}
} // namespace

// ---- frame helpers ---------------------------------------------------------------------------------------------

short tMLBaseControl::GetInternalWidth(short w) const
{
    return m_pStyle != nullptr ? m_pStyle->GetInternalWidth(w) : w;
}
short tMLBaseControl::GetInternalHeight(short h) const
{
    return m_pStyle != nullptr ? m_pStyle->GetInternalHeight(h) : h;
}
// GetExternalWidth(0) gives the frame's own width, which the width pass uses as the start of each
// line.
short tMLBaseControl::GetExternalWidth(short w) const
{
    return m_pStyle != nullptr ? m_pStyle->GetExternalWidth(w) : w;
}
short tMLBaseControl::GetExternalHeight(short h) const
{
    return m_pStyle != nullptr ? m_pStyle->GetExternalHeight(h) : h;
}
short tMLBaseControl::GetInternalLeft() const
{
    return m_pStyle != nullptr ? m_pStyle->GetInternalLeft() : 0;
}
short tMLBaseControl::GetInternalTop() const
{
    return m_pStyle != nullptr ? m_pStyle->GetInternalTop() : 0;
}
short tMLBaseControl::GetParentVertOffset() const
{
    return m_pParent != nullptr ? m_pParent->GetVertOffset() : 0;
}

void tMLBaseControl::GetRect(tZQ2DBox* pBox) const
{
    // Only the direct parent's vertical offset is applied; x is the laid-out m_X.
    const float y = static_cast<float>(m_Y - GetParentVertOffset());
    pBox->Set(static_cast<float>(m_X), y, static_cast<float>(m_X + m_Width), y + static_cast<float>(m_Height));
}

// A CONTROL3 parent places its children in 3D: their positions are not scrolled.
short tMLBaseControl::GetScreenX() const
{
    if (m_pParent == nullptr || m_pParent->GetCtrlType() == CTRLTYPE_CONTROL3)
        return m_X;
    return static_cast<short>(m_X - m_pParent->GetHorizOffset());
}
short tMLBaseControl::GetScreenY() const
{
    if (m_pParent == nullptr || m_pParent->GetCtrlType() == CTRLTYPE_CONTROL3)
        return m_Y;
    return static_cast<short>(m_Y - m_pParent->GetVertOffset());
}
void tMLBaseControl::SetScreenX(short X)
{
    // Inverse of GetScreenX: with a parent offset of 40, setting 100 stores 140, and GetScreenX
    // then gives 100 again.
    if (m_pParent == nullptr || m_pParent->GetCtrlType() == CTRLTYPE_CONTROL3)
        m_X = X;
    else
        m_X = static_cast<short>(X + m_pParent->GetHorizOffset());
}
long tMLBaseControl::GetCentreX() const
{
    // The centre is that of the inner area, cut to whole pixels: screen x 10, inner left 4 and
    // inner width 21 give 24.5, returned as 24.
    const float x = static_cast<float>(GetScreenX()) + static_cast<float>(GetInternalLeft());
    return static_cast<long>(x + static_cast<float>(GetInternalWidth(m_Width)) * 0.5f);
}
long tMLBaseControl::GetCentreY() const
{
    const float y = static_cast<float>(GetScreenY()) + static_cast<float>(GetInternalTop());
    return static_cast<long>(y + static_cast<float>(GetInternalHeight(m_Height)) * 0.5f);
}

// ---- passes ----------------------------------------------------------------------------------------------------

void tMLBaseControl::LayoutPasses(bool bKeepOwnSize)
{
    // Taken before the passes, because CalcMinHorizontalSize and SetHorizontalSize overwrite both
    // sizes.
    const short savedWidth = m_Width;
    const short savedHeight = m_Height;
    // SetVerticalPosition answers true when a scroll bar was switched on or off. That changes the
    // width left for the children, so the lines must be broken again. The limit of two passes
    // stops a bar that flips every time from looping.
    for (int pass = 0; pass < 2; ++pass)
    {
        const bool keep = bKeepOwnSize && pass == 0;
        CalcMinHorizontalSize();
        // No parent shares out space here, so 100 percent means the size held before. The width
        // must be put back before SetHorizontalSize, which flows the children into it.
        if (keep || m_InitialWidth == -100)
            m_Width = savedWidth;
        SetHorizontalSize();
        // The height comes back after SetHorizontalSize, which sets m_Height from the content, and
        // before the vertical pass, which shares it out.
        if (keep || m_InitialHeight == -100)
            m_Height = savedHeight;
        if (!SetVerticalPosition())
            break;
    }
}

void tMLBaseControl::CalcPositions()
{
    LayoutPasses(false);
}

// Keeps the control's own size in the first pass and lays out its children inside it. A second
// pass computes the size anew, except where 100 percent was requested.
void tMLBaseControl::CalcChildPositions()
{
    LayoutPasses(true);
}

// Works bottom-up: a child's m_Width is valid only after its own call, so the recursion comes
// before the width is read. The result is a minimum that SetHorizontalSize of the parent may
// widen.
void tMLBaseControl::CalcMinHorizontalSize()
{
    if (!GetVisibleIgnoringColumn())
    {
        m_Width = 0;
        if (GetScrollH() != SCROLLH_OFF)
            m_TotalWidth = 0;
        return;
    }
    // A control without a style is laid out without a frame: a missing style is a layout file's fault, and a
    // menu that shows without its decoration is better than a game that stops.
    if (m_pStyle == nullptr)
        ZQASSERTF(false, ("7QJ;GetStyle() returned NULL (%s)", GetName()));
    // The request acts as a floor. A request of 200 stays 200 for content of 150 and grows to 260
    // for content of 260; a negative request loses to any real content.
    long width = m_InitialWidth;
    if (GetAutoPositionChildren())
    {
        // Children without a break between them must share a line, so the minimum is the widest
        // such run. With a frame of 8 and children of 50, 30 and a breakable 60, the runs are 88
        // and 68, and the width is 88.
        long line = GetExternalWidth(0);
        for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
        {
            p->CalcMinHorizontalSize();
            if (!p->GetVisible())
                continue;
            if (p->GetBreak() != NOBREAK)
            {
                if (line > width)
                    width = line;
                line = GetExternalWidth(0);
            }
            line += p->m_Width;
        }
        if (line > width)
            width = line;
    }
    else
    {
        // Starts far to the left, so that a control without visible children does not gain width
        // from this branch.
        long right = -32767;
        for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
        {
            p->CalcMinHorizontalSize();
            if (p->GetVisible() && p->m_X + p->m_Width > right)
                right = p->m_X + p->m_Width;
        }
        const long external = GetExternalWidth(Clamp16(right));
        if (external > width)
            width = external;
    }
    const long minWidth = GetMinWidth();
    if (minWidth > width)
        width = minWidth;
    if (m_pStyle != nullptr && m_pStyle->GetDefaultWidth() > width)
        width = m_pStyle->GetDefaultWidth();
    if (m_pStyle != nullptr && m_pStyle->GetIgnoreContentsSize())
        width = m_InitialWidth;
    // When the style ignores the contents, width may still be a negative request. Adding the bar
    // to it would turn -1 into a real pixel width.
    if (GetScrollV() && !GetHideScrollBar() && width >= 0)
        width += m_VScrollBarWidth;
    m_Width = Clamp16(width);
    m_TotalWidth = m_Width;
    if (GetScrollH() != SCROLLH_OFF && !(GetScrollH() == SCROLLH_CLIP && m_State >= 3))
    {
        // m_TotalWidth keeps the full content width while m_Width becomes the window: content of
        // 300 with a request of 200 gives 300 and 200. Natural and percentage requests shrink to
        // 1, which a percentage share can widen later.
        if (m_InitialWidth < 2)
            m_Width = 1;
        else if (m_Width > m_InitialWidth)
            m_Width = m_InitialWidth;
    }
}

// Works top-down: m_Width must already be final, as it decides the children's widths and line
// breaks, and through them m_Height.
bool tMLBaseControl::SetHorizontalSize()
{
    // Content wider than a horizontally scrolling window is laid out in its full width, not in the
    // window's.
    short inner = GetScrollH() != SCROLLH_OFF && m_TotalWidth > m_Width ? GetInternalWidth(m_TotalWidth)
                                                                        : GetInternalWidth(m_Width);
    if (GetScrollV() && !GetHideScrollBar())
        inner = static_cast<short>(inner - m_VScrollBarWidth);
    // The frame alone; the flow adds its line heights and spacings to this value.
    m_Height = GetExternalHeight(0);
    if (!GetAutoPositionChildren())
    {
        long lowest = -16384;
        for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
        {
            if (!p->GetVisible())
                continue;
            if (IsPercent(p->m_InitialWidth))
            {
                // The share is taken from the space right of the child's x: inner width 400, x 100
                // and 50 percent give 150. It can only widen the child beyond its minimum.
                const long share = Percent(p->m_InitialWidth) * (inner - p->m_X) / 100;
                if (share > p->m_Width)
                    p->m_Width = Clamp16(share);
            }
            p->SetHorizontalSize();
            if (p->GetVisible() && p->m_Y + p->m_Height > lowest)
                lowest = p->m_Y + p->m_Height;
        }
        const short external = GetExternalHeight(Clamp16(lowest));
        if (external > m_Height)
            m_Height = external;
    }
    else
        SetHorizontalSizeFlow(inner);

    if (m_pStyle != nullptr && m_pStyle->GetIgnoreContentsSize())
        m_Height = m_InitialHeight;
    else
    {
        // True for a control that scrolls now or may start to by itself; its height may therefore
        // stay below its content.
        const bool scrolls = GetScrollV() || !GetScrollVManual();
        // A natural or percentage height follows the content, capped for scrolling controls by
        // m_ScrollRequiredHeight. A pixel height is taken exactly by a scrolling control, while
        // others grow with their content: a request of 100 with content of 160 gives 100 or 160.
        if (m_InitialHeight < 0)
        {
            long content = GetExternalHeight(Clamp16(GetMinHeight(m_Width)));
            if (m_pStyle != nullptr && m_pStyle->GetDefaultHeight() > content)
                content = m_pStyle->GetDefaultHeight();
            if (content > m_Height)
                m_Height = Clamp16(content);
            if (scrolls && m_Height > GetExternalHeight(m_ScrollRequiredHeight))
                m_Height = GetExternalHeight(m_ScrollRequiredHeight);
        }
        else if (m_InitialHeight > m_Height || scrolls)
            m_Height = m_InitialHeight;
        // Applied last, so this minimum wins over the scrolling cap and the request above.
        const long minHeight = GetMinHeight(GetScrollH() != SCROLLH_OFF ? m_TotalWidth : m_Width);
        if (minHeight > m_Height)
            m_Height = Clamp16(minHeight);
    }
    return true;
}

// Flows the visible children into lines of at most InnerWidth, cutting a line back to its last break, sharing
// the free width among percentage widths and justifying each line.
void tMLBaseControl::SetHorizontalSizeFlow(short InnerWidth)
{
    // The first visible control of a line also stores the line's data, m_LineHeight and
    // m_LineHeightPerecent, which SetVerticalPosition reads.
    tMLBaseControl* pStart = m_pChild;
    while (pStart != nullptr && !pStart->GetVisible())
        pStart = pStart->m_pNext;
    // Invisible children before the first visible one still carry line 0.
    for (tMLBaseControl* p = m_pChild; p != pStart; p = p->m_pNext)
        p->m_Y = 0;
    short lineIndex = 0;
    while (pStart != nullptr)
    {
        // free is the width left, sumP the sum of the percentages and sumA the minimum widths
        // already taken by those percentage controls.
        long free = InnerWidth;
        long sumP = 0;
        long sumA = 0;
        pStart->m_LineHeightPerecent = pStart->m_InitialLineHeight;
        long justify = 0;

        // Gathering.
        bool breakNoted = false;
        tMLBaseControl* pNext = pStart;
        bool first = true;
        while (pNext != nullptr)
        {
            if (pNext->GetVisible())
            {
                // A control that fills the line exactly still fits. The first control is taken
                // whatever its width; otherwise a child wider than the line would leave the line
                // empty and the loop would not advance.
                const bool fits = free - pNext->m_Width >= 0;
                const tMLBreak br = pNext->GetBreak();
                if (!first && (!fits || br == FORCEBREAK || br == PARAGRAPHBREAK))
                    break;
                if (!first && br != NOBREAK)
                    breakNoted = true;
                free -= pNext->m_Width;
                if (IsPercent(pNext->m_InitialWidth))
                {
                    // Marks a percentage width that is not settled yet. Line indices start at 0,
                    // so -1 cannot be mistaken for one.
                    pNext->m_Y = -1;
                    sumP += Percent(pNext->m_InitialWidth);
                    sumA += pNext->m_Width;
                }
                first = false;
            }
            pNext = pNext->m_pNext;
        }
        // If the control that did not fit may itself break, the line ends right before it. With no
        // break noted at all, the line is cut where the space ran out.
        if (pNext != nullptr && pNext->GetBreak() != NOBREAK)
            breakNoted = true;

        // Cutting back to the nearest break.
        if (breakNoted && pNext != nullptr)
        {
            // Walks back and returns the width of each control that leaves the line. In 100
            // pixels, 40, a breakable 30 and 20 leave 10 free; an unbreakable 30 does not fit, so
            // free goes to 30 and then 60, and the next line starts at the breakable control.
            tMLBaseControl* pEnd = pNext;
            while (pEnd != pStart && !(pEnd->GetVisible() && pEnd->GetBreak() != NOBREAK))
            {
                pEnd = pEnd->m_pPrev;
                if (pEnd->GetVisible())
                {
                    free += pEnd->m_Width;
                    if (IsPercent(pEnd->m_InitialWidth))
                    {
                        sumP -= Percent(pEnd->m_InitialWidth);
                        sumA -= pEnd->m_Width;
                    }
                }
            }
            // A line whose only break is its first control keeps everything it gathered.
            if (pEnd == pStart)
            {
                for (tMLBaseControl* p = pStart; p != pNext; p = p->m_pNext)
                    if (p != pStart && p->GetVisible())
                    {
                        free -= p->m_Width;
                        if (IsPercent(p->m_InitialWidth))
                        {
                            sumP += Percent(p->m_InitialWidth);
                            sumA += p->m_Width;
                        }
                    }
            }
            else
                pNext = pEnd;
        }

        // Percentage controls whose share would shrink them keep their minimum width.
        long space = sumA + free;
        // The space shared is the free width plus the minimums already taken. Settling one control
        // changes both space and sumP, so the scan starts again. With space 200, weights 30 and 70
        // and minimums 90 and 20, the first share of 60 is too small; it keeps 90 and the other
        // gets 110.
        for (bool again = sumP != 0; again && sumP != 0;)
        {
            again = false;
            for (tMLBaseControl* p = pStart; p != pNext; p = p->m_pNext)
            {
                if (!p->GetVisible() || !IsPercent(p->m_InitialWidth) || p->m_Y != -1)
                    continue;
                if (Percent(p->m_InitialWidth) * space / sumP < p->m_Width)
                {
                    p->m_Y = 0;
                    space -= p->m_Width;
                    sumP -= Percent(p->m_InitialWidth);
                    again = true;
                    break;
                }
            }
        }

        // Placement.
        long x = 0;
        pStart->m_LineHeight = 0;
        for (tMLBaseControl* p = pStart; p != pNext; p = p->m_pNext)
        {
            if (!p->GetVisible())
            {
                p->m_Y = lineIndex;
                continue;
            }
            if (IsPercent(p->m_InitialWidth) && p->m_Y == -1)
            {
                const long P = Percent(p->m_InitialWidth);
                // The last weight takes all that remains, so rounding leaves no gap: three weights
                // of 33 in 100 pixels get 33, 33 and 34.
                p->m_Width = Clamp16(P == sumP ? space : P * space / sumP);
                space -= p->m_Width;
                sumP -= P;
            }
            // Bit 0 of the state set follows the parity of the line, and the other bits are kept.
            if (p->m_pStyle != nullptr && p->m_pStyle->GetAlternateLines())
                p->m_StateSet = static_cast<uint8_t>((p->m_StateSet & ~1u) | (lineIndex & 1));
            p->m_Y = lineIndex;
            // While percentage widths are still to come, the space belongs to them, so the line is
            // shifted only once sumP has reached 0.
            if (sumP == 0 && p->m_pStyle != nullptr)
            {
                if (justify == 0)
                {
                    justify = p->m_pStyle->GetHorizFomattingType(0);
                    if (justify == 1)
                    {
                        // Half the space goes before this control and the rest is kept for a later
                        // one. Of 41 pixels, 20 are used here; a later control of type 2 moves on
                        // by the other 21 and ends at the right edge.
                        x += space / 2;
                        space -= space / 2;
                    }
                    else if (justify == 2)
                    {
                        x += space;
                        space = 0;
                    }
                }
                else if (justify == 1)
                {
                    justify = p->m_pStyle->GetHorizFomattingType(1);
                    if (justify == 2)
                    {
                        x += space;
                        space = 0;
                    }
                }
            }
            p->m_X = Clamp16(x);
            x += p->m_Width;
            // Must follow the final width, because the child's height depends on it and feeds the
            // line height below.
            p->SetHorizontalSize();
            if (p->m_Height > pStart->m_LineHeight)
                pStart->m_LineHeight = p->m_Height;
            if (p->m_InitialLineHeight > pStart->m_LineHeight)
                pStart->m_LineHeight = p->m_InitialLineHeight;
            // Percentages are negative, so the smallest value is the largest percentage of the
            // line.
            if (p->m_InitialLineHeight < pStart->m_LineHeightPerecent)
                pStart->m_LineHeightPerecent = p->m_InitialLineHeight;
        }

        m_Height = static_cast<short>(m_Height + pStart->m_LineHeight);
        // Spacing lies between lines only, so the last line adds none. The control that opens the
        // next line chooses the kind.
        if (pNext != nullptr && m_pStyle != nullptr)
            m_Height =
                static_cast<short>(m_Height + (pNext->GetBreak() == PARAGRAPHBREAK ? m_pStyle->GetLineSpacingP()
                                                                                   : m_pStyle->GetLineSpacing()));
        // The next line starts at the first visible control from D on; invisible ones between carry its index.
        ++lineIndex;
        pStart = pNext;
        while (pStart != nullptr && !pStart->GetVisible())
        {
            pStart->m_Y = lineIndex;
            pStart = pStart->m_pNext;
        }
    }
}

// Needs the line indices SetHorizontalSize left in m_Y and replaces them with pixel positions, so
// a flowed control needs a new horizontal pass before another call. Returns true when this control
// or a flowed descendant switched its scroll bar.
bool tMLBaseControl::SetVerticalPosition()
{
    long free = GetInternalHeight(m_Height);
    bool result = false;
    if (!GetAutoPositionChildren())
    {
        for (tMLBaseControl* p = m_pChild; p != nullptr; p = p->m_pNext)
        {
            if (!p->GetVisible())
                continue;
            if (IsPercent(p->m_InitialHeight))
            {
                // The percentage applies to the space below the child's y, and it can only make
                // the child taller.
                const long share = Percent(p->m_InitialHeight) * (free - p->m_Y) / 100;
                if (share > p->m_Height)
                    p->m_Height = Clamp16(share);
            }
            p->SetVerticalPosition();
        }
        return false;
    }

    auto firstVisibleFrom = [](tMLBaseControl* p)
    {
        while (p != nullptr && !p->GetVisible())
            p = p->m_pNext;
        return p;
    };
    // The first control of the line after the one starting at pLine: the first visible control of another index.
    auto nextLine = [](tMLBaseControl* pLine)
    {
        tMLBaseControl* p = pLine->m_pNext;
        while (p != nullptr && (!p->GetVisible() || p->m_Y == pLine->m_Y))
            p = p->m_pNext;
        return p;
    };
    auto spacing = [this](const tMLBaseControl* pLine) -> long
    {
        if (m_pStyle == nullptr)
            return 0;
        return pLine->GetBreak() == PARAGRAPHBREAK ? m_pStyle->GetLineSpacingP() : m_pStyle->GetLineSpacing();
    };

    // Measuring the lines.
    long sumQ = 0;
    long sumB = 0;
    tMLBaseControl* pFirst = firstVisibleFrom(m_pChild);
    for (tMLBaseControl* s = pFirst; s != nullptr;)
    {
        // The flag may remain from an earlier layout; it marks the lines that still wait for a
        // percentage share.
        s->m_Flags &= ~FLAG_LINEPERCENT;
        if (IsPercent(s->m_LineHeightPerecent))
        {
            sumQ += Percent(s->m_LineHeightPerecent);
            sumB += s->m_LineHeight;
            s->m_Flags |= FLAG_LINEPERCENT;
        }
        // Percentage lines are charged their content height as well, so that overflow is judged by
        // what the content really needs.
        free -= s->m_LineHeight;
        tMLBaseControl* n = nextLine(s);
        if (n != nullptr)
            free -= spacing(n);
        s = n;
    }

    // Content and scrolling.
    const bool ignore = m_pStyle != nullptr && m_pStyle->GetIgnoreContentsSize();
    if (free < 0 && !ignore)
    {
        // free is negative by the overflow: an inner height of 200 with 260 of lines gives -60 and
        // a total of 260.
        m_TotalHeight = Clamp16(GetInternalHeight(m_Height) - free);
        if (!GetScrollVManual() && !GetScrollV())
        {
            SetFlag2(FLAG2_SCROLLV, true);
            result = true;
        }
    }
    else if (free >= 0)
    {
        m_TotalHeight = GetInternalHeight(m_Height);
        // Gives back what the percentage lines were charged, so free is now the whole height they
        // share.
        free += sumB;
        if (!GetScrollVManual() && GetScrollV())
        {
            // The offset must go back to 0 with the bar, or the content would stay shifted with no
            // bar to move it.
            SetFlag2(FLAG2_SCROLLV, false);
            m_VertOffset = 0;
            result = true;
        }
    }

    // Percentage lines whose share would shrink them keep their height.
    for (tMLBaseControl* s = pFirst; s != nullptr && sumQ != 0;)
    {
        // This is the test P * free / sumQ < height, multiplied out so that no division rounds.
        // After an overflow free is negative, so the test holds for a percentage line and it keeps
        // its content height.
        if ((s->m_Flags & FLAG_LINEPERCENT) != 0 && Percent(s->m_LineHeightPerecent) * free < s->m_LineHeight * sumQ)
        {
            s->m_Flags &= ~FLAG_LINEPERCENT;
            sumQ -= Percent(s->m_LineHeightPerecent);
            free -= s->m_LineHeight;
            s = nextLine(pFirst);
            continue;
        }
        s = nextLine(s);
    }

    // Placement.
    long y = 0;
    long vjust = 0;
    for (tMLBaseControl* s = pFirst; s != nullptr;)
    {
        long L = s->m_LineHeight;
        if ((s->m_Flags & FLAG_LINEPERCENT) != 0)
        {
            const long P = Percent(s->m_LineHeightPerecent);
            // As with the widths, the last percentage line takes the remainder.
            L = P == sumQ ? free : P * free / sumQ;
            free -= L;
            sumQ -= P;
            s->m_Flags &= ~FLAG_LINEPERCENT;
        }
        long centre = y + L / 2;
        // Read before the loop, since placing the controls overwrites m_Y, the first control's
        // index included.
        const short index = s->m_Y;
        tMLBaseControl* p = s;
        for (; p != nullptr && (!p->GetVisible() || p->m_Y == index); p = p->m_pNext)
        {
            // -1 marks a control that does not start a line; the line's first control keeps the
            // real height.
            if (p != s)
                p->m_LineHeight = -1;
            if (!p->GetVisible())
                continue;
            if (IsPercent(p->m_InitialHeight))
            {
                const long want = p->m_InitialHeight == -100 ? L : Percent(p->m_InitialHeight) * L / 100;
                if (want > p->m_Height)
                    p->m_Height = Clamp16(want);
            }
            // Free height is handed out only when no percentage line remains, and an overflowing
            // content is not shifted.
            if (sumQ == 0 && free > 0 && p->m_pStyle != nullptr)
            {
                if (vjust == 0)
                {
                    vjust = p->m_pStyle->GetVertFomattingType(0);
                    if (vjust == 1)
                    {
                        centre += free / 2;
                        y += free / 2;
                        free -= free / 2;
                    }
                    else if (vjust == 2)
                    {
                        centre += free;
                        y += free;
                        free = 0;
                    }
                }
                else if (vjust == 1)
                {
                    vjust = p->m_pStyle->GetVertFomattingType(1);
                    if (vjust == 2)
                    {
                        centre += free;
                        free = 0;
                    }
                }
            }
            // A justification chosen for the lines applies to the controls that follow; until then
            // each style decides. For y 100, a line of 60 and a height of 20, type 1 gives 120,
            // type 2 gives 140 and others 100.
            const long type = vjust != 0 ? vjust : p->m_pStyle != nullptr ? p->m_pStyle->GetVertFomattingType(0) : 0;
            if (type == 1)
                p->m_Y = Clamp16(centre - p->m_Height / 2);
            else if (type == 2)
                p->m_Y = Clamp16(y + L - p->m_Height);
            else
                p->m_Y = Clamp16(y);
            // The child's height must be final here. Its answer is passed up, so a bar switched
            // deep in the tree makes LayoutPasses repeat the whole layout.
            if (p->SetVerticalPosition())
                result = true;
            p->PostVertPos();
        }
        y += L;
        tMLBaseControl* n = firstVisibleFrom(p);
        if (n != nullptr)
            y += spacing(n);
        s = n;
    }
    return result;
}
