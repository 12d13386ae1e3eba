// A control's text: measuring it for the layout, laying it out inside the control's inner area, drawing it with
// its links, and the selection that a highlighted link redirects ("{name}" a select function, "{FGoTo<screen>}"
// and "{FSOpen<screen>}" a screen, each optionally followed by a space and a hexadecimal parameter).
#include "MenuLib/MLBaseControl.h"

#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "ZODov/ZODov.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"

#include <cmath>
#include <cstdio>
#include <cstring>

const char* const tMLBaseControl::HYPERLINK_STYLE = "//Screens/Main/SHyperlink";
// One value shared by all controls: GetSelectFn overwrites it whenever it parses a highlighted
// link's target, so it describes the last target parsed, not a particular control.
int32_t tMLBaseControl::m_HyperLinkParam = 0;
// Extra format flags that Render adds to the style's own; the layout-only pass passes 0 instead.
uint32_t tMLBaseControl::m_TextFormat = 0;
// Both offsets are added to the text's position only while drawing, so they shift what is plotted
// without influencing any measuring.
short tMLBaseControl::m_RenderOffsetX = 0;
short tMLBaseControl::m_RenderOffsetY = 0;
// Borrowed pointer: Render gives its reference back at once, so ResetHyperLinkStyle has to run
// before the style goes away.
tMLStyle* tMLBaseControl::s_pHyperLinkStyle = nullptr;
// Set even when the lookup finds nothing, so that a missing style is not searched for again on
// each Render.
bool tMLBaseControl::s_bHyperLinkStyleLooked = false;

namespace
{
// The limit comes from m_NumLinks, an int8_t that stores the count both as it is and negated: 127
// and -127 both fit.
constexpr long MAXLINKS = 127;
// A link target's name and parameter fit this buffer; longer targets are cut at its end.
constexpr size_t LINKTARGETSIZE = 256;

bool Vertical(const tMLStyle* pStyle)
{
    // Bit 0 tells the quarter turns (1 and 3) from 0 and 2; on a quarter turn the text runs along
    // the control's height.
    return (pStyle->GetRotation() & 1) != 0;
}

// The style's one font-style record for measuring: its font-size state, set 0, white, no highlight.
const zqfontstyle* MeasuringFontStyle(const tMLStyle* pStyle)
{
    return pStyle->GetZQFontStyle(pStyle->GetFontSizeState(), 0, 0xFFFFFFFF, 0.0f);
}
} // namespace

// Pointer and flag have to be cleared together: with the flag left set, Render would not look the
// style up again and would go on without it.
void tMLBaseControl::ResetHyperLinkStyle()
{
    s_pHyperLinkStyle = nullptr;
    s_bHyperLinkStyleLooked = false;
}

long tMLBaseControl::GetTextBufferSize() const
{
    return m_pData != nullptr ? GetMainSize() : 0;
}

// The capacity only grows; the records are not carried over (the next formatting pass fills them).
void tMLBaseControl::GrowLinks(long Count)
{
    if (Count > MAXLINKS)
        Count = MAXLINKS;
    if (Count > m_MaxNumLinks)
    {
        // The old array goes before the new one is claimed, so nothing may hold a pointer to a
        // link record across this call.
        tZODov::Release(m_pLinks);
        m_pLinks = static_cast<tZQFontLink*>(
            tZODov::Claim(static_cast<long>(sizeof(tZQFontLink)) * (Count + 1), tZODov::NORMAL, __LINE__, __FILE__));
        // A failed claim leaves capacity 0 beside the null array, so a later call with any links
        // tries again.
        m_MaxNumLinks = static_cast<uint8_t>(m_pLinks != nullptr ? Count : 0);
    }
    // A negative count marks the links as counted but not laid out: three links are stored as -3
    // until CalculateFormatting replaces it with 3. Zero links need no layout, so 0 is up to date
    // already.
    m_NumLinks = static_cast<int8_t>(-Count);
}

// Measures the text in the style's font and widens the result to the style's external width. As a
// side effect it counts the links and makes room for their records, which the later formatting
// pass fills.
long tMLBaseControl::GetMinWidth()
{
    if (GetMinWidthIsWidth())
        return m_InitialWidth > 0 ? m_InitialWidth : 0;
    if (m_pStyle == nullptr)
        return m_InitialWidth > 0 ? m_InitialWidth : 0;
    const char* pText = GetTextBufferSize() > 0 ? GetText() : nullptr;
    const zqfontstyle* pFS = MeasuringFontStyle(m_pStyle);
    // Text on a quarter turn takes one font height across the control, whatever its length; its
    // length is accounted for in GetMinHeight.
    if (Vertical(m_pStyle))
    {
        long width = 0;
        if (m_pData != nullptr)
            width = static_cast<long>(ZQFont_GetHeight(pFS, true));
        if (m_InitialWidth > 0 && m_InitialWidth > width)
            width = m_InitialWidth;
        return m_pStyle->GetExternalWidth(static_cast<short>(width));
    }
    float width = 0.0f;
    float word = 0.0f;
    if (pText != nullptr && *pText != 0)
    {
        width = ZQFont_GetWidth(pFS, pText, &word);
        const long count = ZQFont_GetNumLinks();
        // A special first character sits centred in a cell of its own width, so half the spare
        // room is added: a cell of 40 and a character of 24 give a margin of 8. A character wider
        // than its cell adds nothing.
        if (m_pStyle->GetState(MLSTATE_NORMAL, 0).m_FirstCharColour != 0)
        {
            // The width call gets the address of this copy, so pText still points at the start of
            // the text whatever happens to p.
            const char* p = pText;
            const float margin =
                (static_cast<float>(m_pStyle->GetFirstCharWidth()) - ZQFont_GetOneCharWidth(pFS, &p)) * 0.5f;
            if (margin > 0.0f)
            {
                width += margin;
                word += margin;
            }
        }
        // Rounded up because the conversion to long below drops the fraction: 50.2 has to become
        // 51, or the text would be wider than its control.
        width = std::ceil(width);
        word = std::ceil(word);
        GrowLinks(count);
    }
    else
        m_NumLinks = 0;
    // A multi-line style can break between words, so it needs no more than the word width; a
    // single line needs the full width.
    long result = static_cast<long>(m_pStyle->GetMultiLine() ? word : width);
    // With horizontal scrolling on, the initial width is no lower bound, since text wider than the
    // control can be scrolled.
    if (m_InitialWidth > 0 && m_InitialWidth > result && GetScrollH() == SCROLLH_OFF)
        result = m_InitialWidth;
    return m_pStyle->GetExternalWidth(static_cast<short>(result));
}

// The style decides how the height is found: the text's length on a quarter turn, the box of a
// trial layout where the height has to be calculated, otherwise one font height. It stays 0 when
// the style uses its minimum height.
long tMLBaseControl::GetMinHeight(short)
{
    if (m_pStyle == nullptr || GetTextBufferSize() <= 0)
        return 0;
    const char* pText = GetText();
    float height = 0.0f;
    if (Vertical(m_pStyle))
    {
        if (*pText != 0)
        {
            height = ZQFont_GetWidth(MeasuringFontStyle(m_pStyle), pText, nullptr);
            GrowLinks(ZQFont_GetNumLinks());
        }
    }
    else if (!m_pStyle->GetUseMinHeight())
    {
        if (*pText != 0 && m_pStyle->NeedToCalculateHeight())
        {
            // A copy, because the flag added next must not end up in the style's own record.
            zqfontstyle fs = *m_pStyle->GetZQFontStyle(m_pStyle->GetFontSizeState(), m_StateSet, 0xFFFFFFFF, 0.0f);
            fs.Format |= ZQFONT_MIDDLE;
            const tZQ2DBox* pBox =
                ZQFont_Plot(&fs, m_pStyle->GetInternalWidth(m_Width), 0.0f, 0.0f, pText, false, nullptr);
            // Only the difference of the two edges counts, so the vertical alignment of the trial
            // layout does not affect the height.
            if (pBox != nullptr)
                height = pBox->BotRight.Y - pBox->TopLeft.Y;
        }
        else
            height = ZQFont_GetHeight(MeasuringFontStyle(m_pStyle), true);
    }
    return static_cast<long>(height);
}

// Lays the text out and records the link boxes. With bRender and no highlighted link it also draws
// the text; with one, the drawing is left to Render, which first has to put the highlight behind
// it. Without bRender nothing is drawn.
void tMLBaseControl::CalculateFormatting(bool bRender, uint32_t ExtraFormat, uint32_t Modulate, float HighlightAmount)
{
    // Cleared first, so that each early return leaves no links behind that belong to an older
    // text.
    m_NumLinks = 0;
    const char* pText = GetTextBufferSize() > 0 ? GetText() : nullptr;
    if (pText == nullptr || m_pStyle == nullptr)
        return;
    const tMLState state = GetRenderState();
    zqfontstyle fs = *m_pStyle->GetZQFontStyle(state, m_StateSet, Modulate, HighlightAmount);
    fs.Format |= ExtraFormat;
    if (GetHideScrollBar())
        fs.Format |= ZQFONT_ELLIPSIS_BOTTOM;
    const bool scrollH = GetScrollH() != SCROLLH_OFF;
    const bool vertical = Vertical(m_pStyle);
    short W;
    // The length available to a line: the inner height on a quarter turn, the inner width of the
    // control normally, and that of the whole content when it is wider than the control and
    // scrolls horizontally.
    if (vertical)
        W = m_pStyle->GetInternalHeight(m_Height);
    else if (m_TotalWidth <= m_Width || !scrollH)
        W = m_pStyle->GetInternalWidth(m_Width);
    else
        W = m_pStyle->GetInternalWidth(m_TotalWidth);
    // The font positions text relative to an anchor, so x is the anchor and not the left edge: for
    // W = 200 it is 0 for left, 100 for centred and 200 for right alignment.
    float x = 0.0f;
    if ((fs.Format & ZQFONT_CENTRE) != 0)
        x = static_cast<float>(W >> 1);
    else if ((fs.Format & ZQFONT_RIGHT) != 0)
        x = static_cast<float>(W);
    float maxWidth = static_cast<float>(W);
    // A single line that scrolls must not be wrapped or cut at the control's edge, hence a width
    // far beyond a normal line.
    if (scrollH && !m_pStyle->GetMultiLine())
        maxWidth = 10000.0f;
    long highlight = 0;
    if (bRender)
        highlight = (state & 3) == MLSTATE_NORMAL ? -1 : m_HighlightedLink;
    const short U = m_TotalWidth > m_Width && scrollH ? m_TotalWidth : m_Width;
    float y = 0.0f;
    // On a quarter turn the anchor along the line becomes the vertical position, measured from the
    // top for 1 and back from the bottom for 3, while x moves to the middle of the inner width.
    switch (m_pStyle->GetRotation() & 3)
    {
    case 1:
        fs.Format |= ZQFONT_ROTATE_CW90;
        y = x + static_cast<float>(m_pStyle->GetInternalTop());
        x = static_cast<float>(m_pStyle->GetInternalWidth(U) / 2);
        break;
    case 3:
        fs.Format |= ZQFONT_ROTATE_CCW90;
        y = static_cast<float>(m_Height + m_pStyle->GetInternalTop()) - x;
        x = static_cast<float>(m_pStyle->GetInternalWidth(U) / 2);
        break;
    default:
        if ((fs.Format & ZQFONT_TOP) == 0)
        {
            const short h = m_pStyle->GetInternalHeight(m_Height);
            // With an inner height of 60, middle alignment gives 30 and bottom alignment 60; top
            // alignment keeps 0.
            y = static_cast<float>((fs.Format & ZQFONT_MIDDLE) != 0 ? h >> 1 : h);
        }
        break;
    }
    if (bRender)
    {
        x += static_cast<float>(m_RenderOffsetX);
        y += static_cast<float>(m_RenderOffsetY);
    }
    // The flag draws the text at once. It has to agree with the highlight test in Render, or the
    // text would be drawn twice or not at all.
    ZQFont_Plot(&fs, maxWidth, x, y, pText, bRender && highlight < 0, m_pLinks);
    if (m_pLinks != nullptr)
    {
        long count = ZQFont_GetNumLinks();
        if (count > m_MaxNumLinks)
        {
            ZQASSERT(false, "Memory overwrite detected! Tell QJ");
            // The records past the capacity were never written to this control's array: only those it holds
            // are used.
            count = m_MaxNumLinks;
        }
        // Storing a count of zero or more also marks the links as up to date for
        // LayoutLinksIfOutOfDate.
        m_NumLinks = static_cast<int8_t>(count);
    }
}

// The order matters: the layout comes first because it yields the link boxes, then underlines and
// the highlight's background, and last the text that was held back, so that it lies on top of the
// background.
void tMLBaseControl::Render(uint32_t Modulate, float HighlightAmount)
{
    if (GetTextBufferSize() <= 0 || GetText() == nullptr || m_pStyle == nullptr)
        return;
    if (!s_bHyperLinkStyleLooked)
    {
        s_bHyperLinkStyleLooked = true;
        s_pHyperLinkStyle = tMLStyle::Find(HYPERLINK_STYLE, false);
        // The layouts keep the style; the lookup's own reference is not held.
        if (s_pHyperLinkStyle != nullptr)
            s_pHyperLinkStyle->DecRef();
    }
    const tMLState state = GetRenderState();
    const long highlight = (state & 3) != MLSTATE_NORMAL ? m_HighlightedLink : -1;
    CalculateFormatting(true, m_TextFormat, Modulate, HighlightAmount);
    if (m_pLinks != nullptr && m_NumLinks > 0)
    {
        const uint32_t colour = tMLStyle::Modulate(m_pStyle->GetFontColour(state, m_StateSet), Modulate);
        const bool vertical = Vertical(m_pStyle);
        for (long i = m_NumLinks - 1; i >= 0; --i)
        {
            const tZQ2DBox& box = m_pLinks[i].m_Box;
            if (i == highlight && s_pHyperLinkStyle != nullptr)
            {
                tMLStyle* h = s_pHyperLinkStyle;
                // The style's frame is placed around the link: with a box from x 100 to 160, an
                // internal left of 4 and an external width of 8 for no content, it starts at 96
                // and is 68 wide.
                const short left = static_cast<short>(static_cast<long>(box.TopLeft.X) - h->GetInternalLeft());
                const short top = static_cast<short>(static_cast<long>(box.TopLeft.Y) - h->GetInternalTop());
                const short w =
                    static_cast<short>(static_cast<long>(box.BotRight.X - box.TopLeft.X) + h->GetExternalWidth(0));
                const short hh =
                    static_cast<short>(static_cast<long>(box.BotRight.Y - box.TopLeft.Y) + h->GetExternalHeight(0));
                h->Draw(left, top, w, hh, state, 0, 0.0f, Modulate, true);
                continue;
            }
            // Links without the highlight get a line one unit inside the box: along the bottom
            // edge, or along the right edge for text on a quarter turn.
            tZQ2DCoordCol a{};
            tZQ2DCoordCol b{};
            a.Colour = b.Colour = colour;
            if (vertical)
            {
                a.X = b.X = box.BotRight.X - 1.0f;
                a.Y = box.TopLeft.Y;
                b.Y = box.BotRight.Y;
                ZQ2D_PlotLine(&a, &b, ZQ2D_PLOTSOLID);
            }
            else
            {
                a.X = box.TopLeft.X;
                b.X = box.BotRight.X;
                a.Y = b.Y = box.BotRight.Y - 1.0f;
                ZQ2D_PlotLine(&a, &b, ZQ2D_PLOTADDMODULATEALPHA);
            }
        }
    }
    if (highlight >= 0 && s_pHyperLinkStyle != nullptr)
        ZQFont_DoPlot(highlight, tMLStyle::Modulate(s_pHyperLinkStyle->GetFontColour(state, 0), Modulate));
}

void tMLBaseControl::LayoutLinksIfOutOfDate()
{
    if (m_NumLinks < 0)
        CalculateFormatting(false, 0, 0xFFFFFFFF, 1.0f);
}

// Falls back to the whole control's rectangle when no link is highlighted or the highlighted index
// has no record, so pBox is filled in each case.
void tMLBaseControl::GetHighlightRect(tZQ2DBox* pBox)
{
    if (m_HighlightedLink < 0)
    {
        GetRect(pBox);
        return;
    }
    if (m_NumLinks < 0)
        ZQASSERT(false, "Please tell QJ this function does actually get called (2).");
    LayoutLinksIfOutOfDate();
    if (m_pLinks == nullptr || m_HighlightedLink >= m_NumLinks)
    {
        GetRect(pBox);
        return;
    }
    *pBox = m_pLinks[m_HighlightedLink].m_Box;
    // The link box ignores how far the parents are scrolled: a top edge at 250 with an offset of
    // 100 is reported as 150.
    const float offset = static_cast<float>(GetParentVertOffset());
    pBox->TopLeft.Y -= offset;
    pBox->BotRight.Y -= offset;
}

// Delivers a function as the result or a screen through ppScreen, not both. Without a highlighted
// link it is the control's own function; a highlighted link replaces that one even if its target
// cannot be resolved.
tMLSelectFn* tMLBaseControl::GetSelectFn(tMLScreen** ppScreen)
{
    if (ppScreen != nullptr)
        *ppScreen = nullptr;
    if (m_HighlightedLink < 0)
        return m_pSelectFn;
    LayoutLinksIfOutOfDate();
    if (m_pLinks == nullptr || m_HighlightedLink >= m_NumLinks || m_pLinks[m_HighlightedLink].m_pLink == nullptr)
        return nullptr;
    // The target is copied from here up to the closing brace and looked up as it stands, so the
    // record has to point just behind the opening brace.
    const char* pStart = m_pLinks[m_HighlightedLink].m_pLink;
    const char* pEnd = std::strchr(pStart, '}');
    if (pEnd == nullptr)
    {
        ZQASSERT(false, "Badly formed link has no closing brace");
        return nullptr;
    }
    char name[LINKTARGETSIZE];
    size_t length = static_cast<size_t>(pEnd - pStart);
    if (length >= sizeof name)
    {
        ZQASSERTF(false, ("Link target of %s longer than %zu characters is cut short", GetName(), sizeof name - 1));
        length = sizeof name - 1;
    }
    std::memcpy(name, pStart, length);
    name[length] = 0;
    m_HyperLinkParam = 0;
    // Splitting at the last space leaves earlier spaces in the name: "FGoToMain 1F" gives
    // "FGoToMain" and 31. Text that is not hexadecimal is dropped as well and leaves the parameter
    // 0.
    if (char* pSpace = std::strrchr(name, ' '))
    {
        unsigned int param = 0;
        if (std::sscanf(pSpace + 1, "%x", &param) == 1)
            m_HyperLinkParam = static_cast<int32_t>(param);
        *pSpace = 0;
    }
    // Functions are tried first, so a registered function whose name starts with "FGoTo" or
    // "FSOpen" wins over the screen.
    if (tMLSelectFn* pFn = tMLSelectFn::Find(name, false))
    {
        // The function stays registered; the lookup's reference is not kept.
        pFn->DecRef();
        return pFn;
    }
    if (ppScreen != nullptr)
    {
        const char* pScreen = nullptr;
        if (std::strncmp(name, "FGoTo", 5) == 0)
            pScreen = name + 5;
        else if (std::strncmp(name, "FSOpen", 6) == 0)
            pScreen = name + 6;
        if (pScreen != nullptr)
        {
            *ppScreen = tMLScreen::Find(pScreen, true);
            // The screen stays in its group; the lookup's reference is not kept.
            if (*ppScreen != nullptr)
                (*ppScreen)->DecRef();
        }
    }
    return nullptr;
}

// True means the action was consumed, not that the function succeeded: its outcome is not passed
// on.
bool tMLBaseControl::CallSelectFn(long UserValue, tMLBaseControl* pFrom, tAction Action)
{
    tMLScreen* pScreen = nullptr;
    tMLSelectFn* pFn = GetSelectFn(&pScreen);
    if (pScreen != nullptr)
    {
        // A link to a screen reacts to the main action alone; the others are reported as not
        // handled.
        if (Action != ACTION_MAINACTION)
            return false;
        tMenuLib::Get().GoTo(pScreen, m_HyperLinkParam, false);
        return true;
    }
    if (pFn == nullptr)
        return false;
    pFn->Call(this, pFrom, Action, UserValue);
    return true;
}
