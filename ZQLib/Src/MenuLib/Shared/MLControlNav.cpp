// Highlight navigation: which controls take a user's highlight, the neighbour of the highlight in each direction
// (walking the tree line by line, with text links as stops of their own), the first highlight of a subtree, and
// scrolling the scrolling areas so that the highlight comes into view.
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHooks.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"

#include <cstdlib>

// Share of a scrolling window, 3/7, kept as a margin at the edge a move heads for. In a window of
// 210 the margin is about 90, so a downward move begins to scroll past about 120.
float tMLBaseControl::m_VScrollMargin = 0.42857143f;
// Multiplies the margin when UpDown works out how far a page move may reach.
float tMLBaseControl::PageUpPercent = 2.0f;
// Shared by all controls: AcceptUserTest writes it before its callback and reads it afterwards.
bool tMLBaseControl::m_IgnoreAcceptHighlight = false;

namespace
{
// Start value for nearest-distance searches. A candidate must be closer than this to be taken at
// all.
constexpr long kFar = 16384;

short NavInTop(const tMLBaseControl* c)
{
    return c->GetStyle() != nullptr ? c->GetStyle()->GetInternalTop() : 0;
}
short NavInHeight(const tMLBaseControl* c)
{
    return c->GetStyle() != nullptr ? c->GetStyle()->GetInternalHeight(c->GetHeight()) : c->GetHeight();
}
bool StyleAccepts(const tMLBaseControl* c)
{
    return c->GetStyle() != nullptr && c->GetStyle()->GetAcceptHighlight();
}
long StyleAction(const tMLBaseControl* c)
{
    return c->GetStyle() != nullptr ? c->GetStyle()->GetShortCutAction()
                                    : static_cast<long>(tMLStyle::SHORTCUTACTION_NONE);
}
bool HasLinks(const tMLBaseControl* c)
{
    // Both tests are needed: the count alone does not prove that there is an array to index.
    return c->GetNumLinks() != 0 && c->GetLinks() != nullptr;
}
long NavNumLinks(const tMLBaseControl* c)
{
    // The count may be negative, so its magnitude is the number of links.
    return std::labs(static_cast<long>(c->GetNumLinks()));
}
bool IsLineStart(const tMLBaseControl* c)
{
    // The layout writes -1 into the line height of flowed controls that do not open a line.
    return c->GetLineHeightLaidOut() != -1;
}
tMLBaseControl* LineFirst(tMLBaseControl* c)
{
    // Stops at the first sibling even if it carries no line mark, so the result is not null.
    while (!IsLineStart(c) && c->GetPrev() != nullptr)
        c = c->GetPrev();
    return c;
}
tMLBaseControl* LineLast(tMLBaseControl* c)
{
    while (c->GetNext() != nullptr && !IsLineStart(c->GetNext()))
        c = c->GetNext();
    return c;
}
// The line next to c's in the direction: downward its first control, upward its last; null at the parent's end.
tMLBaseControl* NextLine(tMLBaseControl* c, bool Up)
{
    // Stepping off either end of the line lands in the neighbouring line, at the control nearest
    // to this one in sibling order.
    return Up ? LineFirst(c)->GetPrev() : LineLast(c)->GetNext();
}
// A y of the root's coordinates in the window of scrolling area S (0 is the top of its visible inner area).
long WindowY(tMLBaseControl* S, long ScreenY)
{
    return ScreenY - S->GetScreenY() - NavInTop(S);
}
long MaxOffset(const tMLBaseControl* S)
{
    // Content that fits in the window gives 0, so such an area cannot be scrolled.
    const long m = S->GetTotalHeight() - NavInHeight(S);
    return m > 0 ? m : 0;
}
long Clamp(long v, long lo, long hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}
// Whether area S lies inside area A (or is A).
bool Inside(tMLBaseControl* S, tMLBaseControl* A)
{
    for (; S != nullptr; S = S->GetParent())
        if (S == A)
            return true;
    return false;
}
tMLBaseControl* OuterScrollParent(tMLBaseControl* S)
{
    // Starts at the parent because FindScrollParent also tests the control it is called on.
    // Starting at S would return S again, and the loops that climb from area to area would not
    // end.
    return S->GetParent() != nullptr ? S->GetParent()->FindScrollParent() : nullptr;
}
} // namespace

// ---- accepting the highlight -----------------------------------------------------------------------------------

bool tMLBaseControl::AcceptUserTest(long User)
{
    // The flag is left as the last test leaves it, so a refusal earlier never refuses a later control.
    m_IgnoreAcceptHighlight = User >= 0 && User < 32 && (tMenuLib::Get().GetIgnoreUserMask() >> User & 1u) != 0;
    // The callback runs between writing and reading the flag, so what it leaves there decides.
    // User -1 stands for no particular user: the mask does not apply and no callback is made. The
    // range test above also keeps the shift below 32 bits.
    if (User != -1)
        CallSelectFn(nullptr, ACTION_PREGAINFOCUS, User);
    return !m_IgnoreAcceptHighlight;
}

bool tMLBaseControl::NoScrollJumpAllows(long ScrollDir) const
{
    // The restriction concerns only scrolling areas that ask for it.
    if (!GetScrollV() || !GetNoScrollJumpTopBot())
        return true;
    // At the top the area may be entered only by a downward move. Otherwise it must stand at its
    // bottom and the move must not go down; an area scrolled to the middle is refused both ways.
    if (m_VertOffset == 0 && ScrollDir != 0)
        return ScrollDir > 0;
    return (m_Flags & FLAG_SCROLLATBOTTOM) != 0 && ScrollDir <= 0;
}

// ScrollCounts makes a scrolling area a candidate on its own account. The searches pass Recurse
// here, so an area found this way can then be entered.
bool tMLBaseControl::OffersItself(bool IncludeMouseOnly, bool ScrollCounts) const
{
    if (StyleAccepts(this) || HasLinks(this))
        return true;
    if (IncludeMouseOnly && m_pStyle != nullptr && m_pStyle->GetMouseOnly())
        return true;
    return ScrollCounts && GetScrollV();
}

// With Recurse the question is whether anything in the subtree takes the highlight; without it,
// whether this control does so itself. UpDown and LeftRight use the first to pick a branch and the
// second to know when to stop descending.
bool tMLBaseControl::GetAcceptHighlight(bool Recurse, long Group, bool QuickNav, bool IncludeMouseOnly, long User)
{
    if (!GetVisibleIgnoringTransition() || GetDisabled() || GetHideScrollBar())
        return false;
    // Reaching a quick-navigation area meets the demand, so controls below it are tested as in a
    // normal move.
    if (QuickNav && GetQuickNav())
        QuickNav = false;
    bool childAccepts = false;
    if (Recurse || GetScrollV())
        for (tMLBaseControl* c = m_pChild; c != nullptr && !childAccepts; c = c->m_pNext)
            childAccepts = c->GetAcceptHighlight(true, Group, QuickNav, IncludeMouseOnly, User);
    // Asked after the children, whose own tests rewrite the shared flag; the answer is kept in a
    // local for the tests below.
    const bool userOK = AcceptUserTest(User);
    const bool groupOK = Group == 0 || m_RadioGroup == Group;
    // A scrolling area takes the highlight itself only if nothing inside it can, so that plain
    // content can still be scrolled.
    if (GetScrollV() && !Recurse)
        return !childAccepts && userOK && !QuickNav && groupOK;
    if (OffersItself(IncludeMouseOnly, Recurse) && !QuickNav && groupOK && userOK)
        return true;
    return childAccepts;
}

// Like the form above, but only a quick-navigation area with the given short-cut action meets the
// demand, and mouse-only controls do not count.
bool tMLBaseControl::GetAcceptHighlight(bool Recurse, long Group, bool QuickNav, long QuickNavAction, long User)
{
    if (!GetVisibleIgnoringTransition() || GetDisabled() || GetHideScrollBar())
        return false;
    if (QuickNav && GetQuickNav() && StyleAction(this) == QuickNavAction)
        QuickNav = false;
    bool childAccepts = false;
    if (Recurse || GetScrollV())
        for (tMLBaseControl* c = m_pChild; c != nullptr && !childAccepts; c = c->m_pNext)
            childAccepts = c->GetAcceptHighlight(true, Group, QuickNav, QuickNavAction, User);
    const bool userOK = AcceptUserTest(User);
    const bool groupOK = Group == 0 || m_RadioGroup == Group;
    if (GetScrollV() && !Recurse)
        return !childAccepts && userOK && !QuickNav && groupOK;
    if (OffersItself(false, Recurse) && !QuickNav && groupOK && userOK)
        return true;
    return childAccepts;
}

bool tMLBaseControl::GetAcceptHighlight(bool Recurse, long Group, bool QuickNav, long ScrollDir, long QuickNavAction,
                                        long User)
{
    if (!GetVisibleIgnoringTransition() || GetDisabled() || GetHideScrollBar())
        return false;
    if (QuickNav && GetQuickNav() && StyleAction(this) == QuickNavAction)
        QuickNav = false;
    const bool groupOK = Group == 0 || m_RadioGroup == Group;
    // The user test stands last, so its callback runs only for a control that has passed the other
    // conditions.
    if (OffersItself(false, Recurse) && !QuickNav && groupOK)
        return NoScrollJumpAllows(ScrollDir) && AcceptUserTest(User);
    // An area that refuses this direction hides its whole subtree from the search, so the children
    // are not asked.
    if (!NoScrollJumpAllows(ScrollDir))
        return false;
    bool childAccepts = false;
    if (Recurse || GetScrollV())
        for (tMLBaseControl* c = m_pChild; c != nullptr && !childAccepts; c = c->m_pNext)
            childAccepts = c->GetAcceptHighlight(true, Group, QuickNav, ScrollDir,
                                                 static_cast<long>(tMLStyle::SHORTCUTACTION_NONE), User);
    if (GetScrollV() && !Recurse)
        return !childAccepts && AcceptUserTest(User);
    return childAccepts && AcceptUserTest(User);
}

// Besides accepting, reports through rInRange whether the accepted control lies wholly between
// RangeTop and RangeBottom. LeftRight uses this to prefer what is on view. rInRange is not written
// when nothing accepts.
bool tMLBaseControl::GetAcceptHighlight(long Group, bool& rInRange, long RangeTop, long RangeBottom, long User)
{
    if (!GetVisibleIgnoringTransition() || GetDisabled())
        return false;
    if ((Group == 0 || m_RadioGroup == Group) && AcceptUserTest(User))
    {
        if (StyleAccepts(this))
        {
            rInRange = m_Y >= RangeTop && m_Y + m_Height <= RangeBottom;
            return true;
        }
        if (HasLinks(this))
        {
            EnsureLinksLaidOut();
            rInRange = false;
            // One link wholly within the range is enough for the control to count as on view.
            for (long i = 0; i < NavNumLinks(this); ++i)
            {
                tZQ2DBox box;
                GetLinkRect(i, &box);
                if (static_cast<long>(box.TopLeft.Y) >= RangeTop && static_cast<long>(box.BotRight.Y) <= RangeBottom)
                    rInRange = true;
            }
            return true;
        }
    }
    // Into the children's coordinates: below this control's inner top, scrolled by its offset.
    const long shift = m_Y + NavInTop(this) - m_VertOffset;
    // The range moves instead of the children: y 50, inner top 4 and offset 20 give a shift of 34,
    // so 100 to 200 becomes 66 to 166. The first child that accepts settles both answers.
    for (tMLBaseControl* c = m_pChild; c != nullptr; c = c->m_pNext)
        if (c->GetAcceptHighlight(Group, rInRange, RangeTop - shift, RangeBottom - shift, User))
            return true;
    return false;
}

// ---- scrolling areas -------------------------------------------------------------------------------------------

tMLBaseControl* tMLBaseControl::FindScrollParent()
{
    // The search includes this control, so a scrolling area is its own scroll parent.
    for (tMLBaseControl* c = this; c != nullptr; c = c->m_pParent)
        if (c->GetScrollV())
            return c;
    return nullptr;
}

bool tMLBaseControl::GetQuickNav() const
{
    return m_pStyle != nullptr && m_pStyle->GetQuickNavDefault();
}

void tMLBaseControl::ScrollVTo(short Offset)
{
    // Hands the target to the scroll animation and does not write m_VertOffset here. If no
    // animation is returned, nothing is scrolled.
    if (tMLAnim2DVec* pAnim = tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_SCROLL, this, true))
        pAnim->SetTarget(m_HorizOffset, Offset, 0.01f);
}

// Y is the edge to reveal, measured from the top of the window. The offset moves until that edge
// meets the margin. The answer is false when the distance was cut to one page, which tells UpDown
// to leave the highlight where it was.
bool tMLBaseControl::Scroll(bool Up, long Y, tMLBaseControl** ppScroll, tMLBaseControl* pHighlight,
                            bool AllowMoreThanPage)
{
    const float W = NavInHeight(this);
    const long M = MaxOffset(this);
    const long O = m_VertOffset;
    long offset = O;
    bool answer = true;
    // When the area itself holds the highlight, both of its arrows are lit rather than just the
    // one in the direction of the move.
    const bool holds = pHighlight == this;
    auto light = [&](bool up, bool down)
    {
        if (ppScroll != nullptr)
            *ppScroll = this;
        SetScrollHighlight(up, down);
    };
    if (Up && Y < W * m_VScrollMargin)
    {
        offset = Clamp(static_cast<long>((O + Y) - W * m_VScrollMargin), 0, M);
        if (!AllowMoreThanPage && O - offset > W * (1.0f - m_VScrollMargin))
        {
            offset = static_cast<long>(O - W * (1.0f - m_VScrollMargin));
            answer = false;
            light(true, holds);
        }
        else if (holds)
            light(true, true);
    }
    else if (!Up && Y > W * (1.0f - m_VScrollMargin))
    {
        // With a window of 210, offset 0 and Y at 300, the wanted offset is about 180. One step is
        // limited to about 120, so without AllowMoreThanPage the area stops there and the answer
        // is false.
        offset = Clamp(static_cast<long>((O + Y) - W * (1.0f - m_VScrollMargin)), 0, M);
        if (!AllowMoreThanPage && offset - O > W * (1.0f - m_VScrollMargin))
        {
            offset = static_cast<long>(O + W * (1.0f - m_VScrollMargin));
            answer = false;
            light(holds, true);
        }
        else if (holds)
            light(true, true);
    }
    // Clamped once more because an offset that no branch touched may lie beyond content that has
    // become shorter.
    ScrollVTo(static_cast<short>(Clamp(offset, 0, M)));
    return answer;
}

// Gives the number of pixels by which the control sticks out of its scrolling window; 0 means that
// it is in view or has no scrolling parent. FindHighlightableRecurse uses it as a distance.
long tMLBaseControl::HowVisible(bool AllowPartly)
{
    tMLBaseControl* pArea = m_pParent != nullptr ? m_pParent->FindScrollParent() : nullptr;
    if (pArea == nullptr)
        return 0;
    long y = WindowY(pArea, GetScreenY());
    long h = m_Height;
    if (m_HighlightedLink >= 0 && HasLinks(this) && m_HighlightedLink < NavNumLinks(this))
    {
        ZQASSERT(false, "This code needs to be changed to take into account relative coordinates");
        tZQ2DBox box;
        GetLinkRect(m_HighlightedLink, &box);
        h = static_cast<long>(box.BotRight.Y - box.TopLeft.Y);
        y = WindowY(pArea, GetLinkCentreY(m_HighlightedLink) - h / 2);
    }
    const long W = NavInHeight(pArea);
    // With AllowPartly the edges change places, so any overlap counts as visible. In a window of
    // 200, y 180 with height 40 gives 20 normally and 0 when partly is enough.
    const long top = AllowPartly ? y + h : y;
    const long bottom = AllowPartly ? y : y + h;
    if (top < 0)
        return -top;
    if (bottom > W)
        return bottom - W;
    return 0;
}

// Scrolls the enclosing areas until this control shows, with pOther beside it where both fit.
// Without Recentre the area moves by the least amount needed; with it the span goes to the middle
// of the window.
void tMLBaseControl::EnsureVisible(tMLBaseControl* pOther, bool Recentre)
{
    tMLBaseControl* pArea = m_pParent != nullptr ? m_pParent->FindScrollParent() : nullptr;
    if (pArea == nullptr)
        return;
    if (pOther != nullptr && pOther != this)
    {
        tMLBaseControl* pOtherArea = pOther->m_pParent != nullptr ? pOther->m_pParent->FindScrollParent() : nullptr;
        // Controls in different areas cannot share one window, so the other is brought into view
        // separately and then dropped from the span.
        if (pOtherArea != pArea)
        {
            pOther->EnsureVisible(nullptr, Recentre);
            pOther = nullptr;
        }
    }
    // The span in the area's content (window coordinates plus the offset).
    const long O = pArea->m_VertOffset;
    // Adding the offset undoes the area's scrolling, so the span can be compared with O and O + W
    // whatever the current position.
    long top = WindowY(pArea, GetScreenY()) + O;
    long bottom = top + m_Height;
    if (m_HighlightedLink >= 0 && HasLinks(this) && m_HighlightedLink < NavNumLinks(this))
    {
        ZQASSERT(false, "This code needs to be changed to take into account relative coordinates");
        tZQ2DBox box;
        GetLinkRect(m_HighlightedLink, &box);
        const long h = static_cast<long>(box.BotRight.Y - box.TopLeft.Y);
        bottom = WindowY(pArea, GetLinkCentreY(m_HighlightedLink) + h / 2) + O;
        top = bottom - h;
    }
    const long W = NavInHeight(pArea);
    if (pOther != nullptr && pOther != this)
    {
        const long otop = WindowY(pArea, pOther->GetScreenY()) + O;
        const long obottom = otop + pOther->m_Height;
        const long utop = otop < top ? otop : top;
        const long ubottom = obottom > bottom ? obottom : bottom;
        // If the two together are taller than the window, only this control is kept in view.
        if (ubottom - utop <= W)
        {
            top = utop;
            bottom = ubottom;
        }
    }
    // The area may leave its bottom now, and a stale flag would mislead the quick-navigation test
    // in UpDown.
    pArea->m_Flags &= ~FLAG_SCROLLATBOTTOM;
    const long M = MaxOffset(pArea);
    long offset = O;
    if (Recentre)
    {
        // In a window of 200 over 600 of content, a span from 300 to 340 has its centre at 320 and
        // gives offset 220. Centres below 100 give 0, and those from 500 on give the maximum of
        // 400.
        const long centre = (top + bottom) / 2;
        if (centre < W / 2)
            offset = 0;
        else if (centre >= pArea->m_TotalHeight - W / 2)
            offset = M;
        else
            offset = centre - W / 2;
    }
    else if (top <= O)
        offset = top;
    else if (bottom >= O + W)
        offset = bottom - W;
    pArea->ScrollVTo(static_cast<short>(Clamp(offset, 0, M)));
    // The area may itself lie scrolled out of an outer one, so the call climbs until no scrolling
    // parent remains.
    pArea->EnsureVisible(nullptr, true);
}

// Writes the offsets of the whole subtree directly, without going through the animation of
// ScrollVTo.
void tMLBaseControl::ResetScrollPositions()
{
    m_VertOffset = 0;
    m_HorizOffset = GetScrollH() == SCROLLH_ALLWAYS && m_pStyle != nullptr
                        ? static_cast<int16_t>(-m_pStyle->GetInternalWidth(0))
                        : 0;
    m_Flags &= ~FLAG_SCROLLATBOTTOM;
    for (tMLBaseControl* c = m_pChild; c != nullptr; c = c->m_pNext)
        c->ResetScrollPositions();
}

// ---- vertical moves --------------------------------------------------------------------------------------------

tMLBaseControl* tMLBaseControl::UpDown(bool Up, short RefX, long Group, tMLBaseControl** ppScroll, tQuickNav Mode,
                                       long User)
{
    if (ppScroll != nullptr)
        *ppScroll = nullptr;
    tMLBaseControl* const C = this;
    // Mode changes as the search leaves and enters areas, while the scrolling at the end depends
    // on what the caller asked for.
    const tQuickNav startMode = Mode;
    long L = m_HighlightedLink;
    tMLBaseControl* R = nullptr;
    long RLink = -1;
    tMLBaseControl* F = nullptr;
    long FLink = -1;
    tMLBaseControl* P = nullptr;
    if (Mode != NORMALNAV)
        L = -1;
    // Quick navigation inside an area that can still scroll in this direction becomes a page move.
    // Only when the area has reached its end does the move leave for the next quick-navigation
    // area. The link is restored because a page move may stop at links.
    if (Mode == QUICKNAV)
    {
        P = FindScrollParent();
        if (P != nullptr && (Up ? P->m_VertOffset != 0 : (P->m_Flags & FLAG_SCROLLATBOTTOM) == 0))
        {
            Mode = PAGEUPDOWN;
            L = m_HighlightedLink;
        }
    }
    if (m_pStyle != nullptr && m_pStyle->GetJumpInWithoutScroll() && Mode == NORMALNAV)
    {
        // P bounds the search here: controls in its present window are preferred, and the search
        // may continue outside only after P is used up.
        Mode = ENTERWITHOUTSCROLL;
        P = this;
    }

    const long dir = Up ? -1 : 1;
    long required = -1; // the short-cut action of the quick-navigation area the move must stay in
    bool wrapped = false;
    tMLScreen* pScreen = GetScreen();

    // Links first: the next row of the current control's text.
    if (L >= 0 && (Mode == NORMALNAV || Mode == PAGEUPDOWN || Mode == ENTERWITHOUTSCROLL) && HasLinks(this))
    {
        EnsureLinksLaidOut();
        const long next = FindQuickNavLink(L, true, Up, Mode, P);
        // A further row of links in the same text wins over other controls. Setting R to C keeps
        // the search loop below from starting.
        if (next >= 0)
        {
            R = C;
            RLink = next;
        }
    }

    tMLBaseControl* cur = C;        // the control whose line the search moves away from
    tMLBaseControl* line = nullptr; // the next line to scan, when already known (entering a control)
    const long noAction = static_cast<long>(tMLStyle::SHORTCUTACTION_NONE);
    // Each round climbs to the next line if none is known, scans lines for R, then enters R if it
    // is only a container. F holds a fallback, used when the search reaches the edge of P or the
    // root without a better result.
    while (R == nullptr || R != C)
    {
        if (R == nullptr && line == nullptr)
        {
            // Climbing to the next line in the direction.
            bool pastRoot = false;
            while (line == nullptr && R == nullptr)
            {
                // At the edge of the page area the fallback found inside wins. With none, a
                // no-scroll entry goes on as a normal move and a page move as quick navigation.
                if (P != nullptr && cur == P)
                {
                    // Leaving the page area.
                    if (F != nullptr)
                    {
                        R = F;
                        RLink = FLink;
                        F = nullptr;
                        if (Mode == PAGEUPDOWN)
                            Mode = NORMALNAV;
                        break;
                    }
                    Mode = Mode == ENTERWITHOUTSCROLL ? NORMALNAV : QUICKNAV;
                    P = nullptr;
                }
                line = NextLine(cur, Up);
                if (line != nullptr)
                    break;
                // The parent's children are used up, so the search goes on from the parent's own
                // line.
                tMLBaseControl* par = cur->m_pParent;
                if (par == nullptr)
                {
                    pastRoot = true;
                    break;
                }
                // Leaving a quick-navigation area meets a quick move's demand, so the next
                // ordinary control will do. For a normal move under the restriction, the area left
                // behind fixes the action that the next area must have.
                if (par->GetQuickNav())
                {
                    if (Mode == QUICKNAV)
                        Mode = NORMALNAV;
                    else if (Mode == NORMALNAV && tMenuLib::GetRestrictMovementByQuickNav())
                        required = StyleAction(par);
                }
                cur = par;
            }
            if (pastRoot)
            {
                if (F != nullptr)
                {
                    R = F;
                    RLink = FLink;
                    F = nullptr;
                }
                else if (!wrapped && pScreen != nullptr && pScreen->GetWrapHighlightVertically() &&
                         pScreen->GetRoot() != nullptr)
                {
                    // Wrapping happens once; without this flag a screen where nothing accepts
                    // would be searched forever. The root is scanned as a line of its own and then
                    // entered from the end that the direction calls for.
                    wrapped = true;
                    line = pScreen->GetRoot();
                }
                else
                    break;
            }
        }

        // Line scan: line after line until a result is found or the lines run out.
        while (R == nullptr && line != nullptr)
        {
            // Reset for each line, so any candidate in a nearer line beats a better aligned one
            // further away.
            long best = kFar;
            tMLBaseControl* first = Up ? LineLast(line) : LineFirst(line);
            tMLBaseControl* last = Up ? LineFirst(line) : LineLast(line);
            for (tMLBaseControl* c = first;; c = Up ? c->m_pPrev : c->m_pNext)
            {
                const bool qn = Mode == QUICKNAV || required >= 0;
                if (c->GetAcceptHighlight(true, Group, qn, dir, required >= 0 ? required : noAction, User))
                {
                    const long x = c->GetScreenX();
                    // Distance from RefX to the control's horizontal span. For x 100 and width 50,
                    // a RefX of 90 gives 10, 120 gives 0 and 150 gives 1, as the right edge lies
                    // outside.
                    const long d = RefX < x ? x - RefX : RefX >= x + c->m_Width ? RefX - (x + c->m_Width) + 1 : 0;
                    if (d < best)
                    {
                        best = d;
                        // A normal or quick move stops at this line. A top or bottom move keeps
                        // replacing F line after line, so F ends at the furthest one.
                        if (Mode == NORMALNAV || Mode == QUICKNAV)
                            R = c;
                        else if (Mode == TOPBOTTOMNAV)
                            F = c;
                        else if (Mode == PAGEUPDOWN && P != nullptr)
                        {
                            const float H = NavInHeight(P);
                            const long sy = c->GetScreenY();
                            // Single-precision thresholds, truncated: 1/7 and 8/7 of the window with the defaults.
                            const long T = Up ? static_cast<long>(H * (1.0f - m_VScrollMargin * PageUpPercent))
                                              : static_cast<long>(H * (2.0f - m_VScrollMargin * PageUpPercent));
                            // The page move walks on until a control passes the limit and then
                            // takes the last one before it. If there was none, it takes the
                            // control beyond, so a tall gap cannot hold the move back.
                            const bool beyond = Up ? WindowY(P, sy) < -T : WindowY(P, sy + c->m_Height) > T;
                            if (beyond)
                            {
                                R = F != nullptr ? F : c;
                                F = nullptr;
                                break;
                            }
                            F = c;
                        }
                        else if (Mode == ENTERWITHOUTSCROLL && P != nullptr)
                        {
                            const long sy = c->GetScreenY();
                            // A control wholly on the near side of the window's edge is taken at
                            // once. The first one beyond it is only remembered, in case nothing in
                            // the window accepts.
                            const bool inView = Up ? WindowY(P, sy) >= 0 : WindowY(P, sy + c->m_Height) <= NavInHeight(P);
                            if (inView)
                            {
                                R = c;
                                F = nullptr;
                            }
                            else if (F == nullptr)
                                F = c;
                        }
                    }
                }
                if (c == last)
                    break;
            }
            cur = Up ? last : LineLast(line);
            if (R != nullptr && (Mode == NORMALNAV || Mode == QUICKNAV || Mode == ENTERWITHOUTSCROLL))
                break;
            // Page and top or bottom moves pass here even after finding candidates, because they
            // have filled F and not R.
            line = R == nullptr ? NextLine(cur, Up) : nullptr;
        }
        if (R == nullptr)
        {
            // The siblings are used up; the next round climbs from cur, the last line scanned.
            line = nullptr;
            continue;
        }

        // Entering the result: a control that takes the highlight itself is the answer, others are searched.
        if (R == C || (required < 0 && R->GetAcceptHighlight(false, Group, false, dir, noAction, User)))
            break;
        // Going into a quick-navigation area meets the demand of a quick move, and an area with
        // the required action lifts the restriction for what lies inside.
        if (R->GetQuickNav())
        {
            if (Mode == QUICKNAV)
                Mode = NORMALNAV;
            if (required >= 0 && required == StyleAction(R))
                required = -1;
        }
        if (R->m_pStyle != nullptr && R->m_pStyle->GetJumpInWithoutScroll() && Mode == NORMALNAV)
        {
            Mode = ENTERWITHOUTSCROLL;
            P = R;
        }
        // An upward move enters a container from its last line, a downward move from its first. A
        // container without children leaves line null, so the search climbs on from it.
        tMLBaseControl* pIn = R->m_pChild;
        if (Up && pIn != nullptr)
            while (pIn->m_pNext != nullptr)
                pIn = pIn->m_pNext;
        cur = R;
        R = nullptr;
        // The fallback belonged to the level outside R and must not compete with what is found
        // inside.
        F = nullptr;
        line = pIn;
    }
    if (Mode == TOPBOTTOMNAV && R == nullptr && F != nullptr)
        R = F;

    // Choosing the link of a result with text links.
    if (R != nullptr && HasLinks(R) && !(R == C && RLink < 0))
    {
        R->EnsureLinksLaidOut();
        const long n = NavNumLinks(R);
        // Prefers the row already found, then the current link of the starting control, then the
        // end of the text that the move meets first.
        long start = RLink >= 0 ? RLink : (R == C && L >= 0 ? L : (Up ? n - 1 : 0));
        if (RLink < 0)
        {
            const long refined = R->FindQuickNavLink(start, false, Up, NORMALNAV, nullptr);
            if (refined >= 0)
                start = refined;
        }
        const float rowTop = R->m_pLinks[start].m_Box.TopLeft.Y;
        long bestLink = start;
        long bestD = kFar;
        // Links in one row have exactly equal tops. The scan runs from start to the end of its row
        // and keeps the link horizontally nearest to RefX.
        for (long i = start; i < n && R->m_pLinks[i].m_Box.TopLeft.Y == rowTop; ++i)
        {
            const tZQ2DBox& b = R->m_pLinks[i].m_Box;
            const long l = static_cast<long>(b.TopLeft.X), r = static_cast<long>(b.BotRight.X);
            const long d = RefX < l ? l - RefX : RefX >= r ? RefX - r + 1 : 0;
            if (d < bestD)
            {
                bestD = d;
                bestLink = i;
            }
        }
        RLink = bestLink;
    }

    if (R == nullptr)
    {
        // With nowhere to go the highlight stays, yet the scrolling below may still reveal more
        // content.
        R = C;
        RLink = m_HighlightedLink;
        if (GetAcceptHighlight(false, 0, false, true, -1) && HasLinks(this) && L < 0)
            RLink = Up ? 0 : NavNumLinks(this) - 1;
    }

    // Scrolling the areas so that the result comes into view.
    tMLBaseControl* A = C->FindScrollParent();
    // A is the area the move starts in and B the one it ends in; either may be the control itself
    // or null.
    tMLBaseControl* B = R->FindScrollParent();
    auto leading = [&](tMLBaseControl* X, long link, tMLBaseControl* area) -> long
    {
        // When the area itself holds the highlight there is no inner edge to aim at. A value just
        // outside the content makes it scroll in the direction of the move.
        if (area == X)
            return Up ? -1 : X->m_TotalHeight + 1;
        long top, bottom;
        if (link >= 0 && HasLinks(X))
        {
            tZQ2DBox box;
            X->GetLinkRect(link, &box);
            top = static_cast<long>(box.TopLeft.Y) - (X->m_pParent != nullptr ? X->m_pParent->GetVertOffset() : 0);
            bottom = static_cast<long>(box.BotRight.Y) - (X->m_pParent != nullptr ? X->m_pParent->GetVertOffset() : 0);
        }
        else
        {
            top = X->GetScreenY();
            bottom = top + X->m_Height;
        }
        // The edge facing the direction of the move decides, since it is the last part of the
        // control to come into view.
        const long edge = Up ? top : bottom;
        return area != nullptr ? WindowY(area, edge) : edge;
    };
    const long cLead = leading(C, L, A);
    long targetY = leading(R, RLink, B);
    if (A == B)
    {
        if (A != nullptr)
        {
            // The current highlight has been scrolled out of view. The move first scrolls towards
            // it and keeps the highlight there, rather than jumping to a control the user has not
            // seen.
            const bool beyond = Up ? cLead < 0 : cLead > NavInHeight(A);
            if (beyond)
            {
                A->Scroll(Up, cLead, ppScroll, C, Mode == TOPBOTTOMNAV);
                R = C;
                RLink = L;
            }
            else
            {
                // Nothing further takes the highlight in this area, so the move aims for the end
                // of the content and plain text after the last control can still be read.
                if (R == C && startMode == NORMALNAV)
                    targetY = Up ? 0 : A->m_TotalHeight;
                // The result lies more than one page away, so the area scrolls one step and the
                // highlight waits on C. Repeating the move brings the result closer.
                if (!A->Scroll(Up, targetY, ppScroll, R, startMode == TOPBOTTOMNAV))
                {
                    R = C;
                    RLink = m_HighlightedLink;
                }
            }
        }
    }
    else if (A != nullptr && !Inside(B, A) && startMode == NORMALNAV &&
             (Up ? A->m_VertOffset > 0 : A->m_VertOffset < A->m_TotalHeight - NavInHeight(A)))
    {
        // The move would leave an area that is not yet scrolled to its end. It is scrolled there
        // first and the highlight stays, so a later move can leave it.
        A->Scroll(Up, Up ? 0 : A->m_TotalHeight, ppScroll, R, true);
        A->SetScrollHighlight(false, false);
        if (ppScroll != nullptr)
            *ppScroll = A;
        A->SetScrollHighlight(Up, !Up);
        R = C;
        RLink = L;
    }
    else if (B != nullptr && (B->m_pStyle == nullptr || !B->m_pStyle->GetJumpInWithoutScroll()))
    {
        // Prepares the areas being entered, from the innermost outwards up to the starting one.
        // Going down they begin at the top and going up at the bottom, so the content appears from
        // the side it is entered.
        for (tMLBaseControl* S = B; S != nullptr && S != A; S = OuterScrollParent(S))
        {
            if (!Up || startMode == TOPBOTTOMNAV)
            {
                S->ScrollVTo(0);
                if (targetY < NavInHeight(S) && ppScroll != nullptr)
                {
                    *ppScroll = S;
                    S->SetScrollHighlight(S == R, true);
                }
            }
            else
            {
                const long end = MaxOffset(S);
                S->ScrollVTo(static_cast<short>(end));
                if (targetY > end && ppScroll != nullptr)
                {
                    *ppScroll = S;
                    S->SetScrollHighlight(true, S == R);
                }
            }
        }
    }
    // Outer areas keep the result's leading edge inside their margins.
    if (B != nullptr)
    {
        const long edgeY = R->GetScreenY() + (Up ? 0 : R->m_Height);
        // B has been dealt with above; this loop covers only the areas around it. They move just
        // enough to keep the edge out of the margin, and not when already at the end in that
        // direction.
        for (tMLBaseControl* S = OuterScrollParent(B); S != nullptr; S = OuterScrollParent(S))
        {
            const long W = NavInHeight(S);
            const long ty = WindowY(S, edgeY);
            const long O = S->m_VertOffset;
            if (Up && O != 0 && ty < W * m_VScrollMargin)
                S->ScrollVTo(
                    static_cast<short>(Clamp(static_cast<long>(O + ty - W * m_VScrollMargin), 0, MaxOffset(S))));
            else if (!Up && O < MaxOffset(S) && ty > W * (1.0f - m_VScrollMargin))
                S->ScrollVTo(static_cast<short>(
                    Clamp(static_cast<long>(O + ty - W * (1.0f - m_VScrollMargin)), 0, MaxOffset(S))));
        }
    }
    // The link index is stored in 8 bits; -1 means that no link is highlighted.
    R->m_HighlightedLink = static_cast<int8_t>(RLink);
    return R;
}

// ---- horizontal moves ------------------------------------------------------------------------------------------

tMLBaseControl* tMLBaseControl::LeftRight(bool Left, short RefY, bool&, long Group, tMLBaseControl** ppScroll,
                                          bool QuickNav, long User)
{
    // ppScroll works both ways. On entry it may name a scrolling area from which the move starts
    // in place of this control; before the return it is cleared and set again only if an arrow is
    // lit.
    tMLBaseControl* const pPassedArea = ppScroll != nullptr ? *ppScroll : nullptr;
    tMLBaseControl* const S = pPassedArea != nullptr && pPassedArea->GetScrollV() ? pPassedArea : this;
    const long startLink = S->m_HighlightedLink;
    long L = startLink;
    tMLBaseControl* R = nullptr;
    long RLink = -1;

    // Links on the same row.
    if (L >= 0 && !QuickNav && HasLinks(S) && L < NavNumLinks(S))
    {
        S->EnsureLinksLaidOut();
        const long next = L + (Left ? -1 : 1);
        // Equal tops mean the same row. At the end of a row the move leaves the text instead of
        // going on to the next row.
        if (next >= 0 && next < NavNumLinks(S) && S->m_pLinks[next].m_Box.TopLeft.Y == S->m_pLinks[L].m_Box.TopLeft.Y)
        {
            R = S;
            RLink = next;
        }
    }
    if (R == nullptr)
        L = -1;
    // A hooks control may name where a sideways move from it goes.
    if (R == nullptr && GetCtrlType() == CTRLTYPE_HOOKS)
        R = static_cast<const tMLHooks*>(this)->PreMove(Left ? tMLHooks::MOVE_Left : tMLHooks::MOVE_Right);

    // Siblings, climbing to the parents when a parent's siblings (or line) run out.
    long required = -1;
    bool wrapped = false;
    tMLBaseControl* cur = S;
    // Runs only when neither a link nor a hooks control has supplied a result. Each round tries
    // the siblings on one level and then climbs to the parent.
    while (R == nullptr)
    {
        tMLBaseControl* par = cur->m_pParent;
        const bool autoPos = par != nullptr && par->GetAutoPositionChildren();
        for (tMLBaseControl* sib = cur; par != nullptr;)
        {
            if (Left)
            {
                // In a flowed parent a sideways move stays within its line. Going left, the line's
                // first control has nothing before it; going right, a sibling that opens a line is
                // already outside. Parents that do not flow have no lines, so all further siblings
                // count in chain order.
                if (autoPos && IsLineStart(sib))
                    break;
                sib = sib->m_pPrev;
            }
            else
            {
                sib = sib->m_pNext;
                if (sib != nullptr && autoPos && IsLineStart(sib))
                    break;
            }
            if (sib == nullptr)
                break;
            // With a required action the sibling must hold a matching quick-navigation area;
            // otherwise the caller's QuickNav decides.
            const bool accepts = required >= 0 ? sib->GetAcceptHighlight(true, Group, true, required, User)
                                               : sib->GetAcceptHighlight(true, Group, QuickNav, false, User);
            if (accepts)
            {
                R = sib;
                break;
            }
        }
        if (R != nullptr)
            break;
        if (par == nullptr)
        {
            // Past the root the move may wrap: the root becomes the result and the descent below
            // picks a control in it.
            tMLScreen* pScreen = GetScreen();
            if (!wrapped && pScreen != nullptr && pScreen->GetWrapHighlightHorizontally() &&
                pScreen->GetRoot() != nullptr &&
                pScreen->GetRoot()->GetAcceptHighlight(true, Group, QuickNav, false, User))
            {
                wrapped = true;
                R = pScreen->GetRoot();
            }
            break;
        }
        // Having left a quick-navigation area, a normal move may only go into areas with the same
        // short-cut action.
        if (tMenuLib::GetRestrictMovementByQuickNav() && par->GetQuickNav() && !QuickNav)
            required = StyleAction(par);
        cur = par;
    }

    // Entering: the child line nearest to the reference y, preferring controls in the visible window.
    while (R != nullptr && !R->GetAcceptHighlight(false, Group, false, false, User))
    {
        // Each round goes down one level until a control takes the highlight itself. Adding the
        // offset turns the reference y into a position in R's scrolled content, where the
        // children's m_Y can be compared with it.
        const long y = RefY + R->GetVertOffset();
        long rangeTop = -30000, rangeBottom = 30000;
        if (tMLBaseControl* pArea = R->FindScrollParent())
        {
            rangeTop = pArea->GetScreenY() + NavInTop(pArea) + R->GetVertOffset();
            rangeBottom = rangeTop + NavInHeight(pArea);
        }
        long best = 0x7FFFFFFF;
        tMLBaseControl* pBest = nullptr;
        for (tMLBaseControl* line = R->m_pChild; line != nullptr; line = LineLast(line)->m_pNext)
        {
            const long top = line->m_Y, bottom = line->m_Y + line->m_Height;
            // Vertical distance to the line's first control, 0 inside its span. A line at 100 with
            // height 20 gives 10 for y 90 and 1 for y 120.
            const long dist = y < top ? top - y : y >= bottom ? y - bottom + 1 : 0;
            bool counted = false;
            for (tMLBaseControl* c = LineFirst(line);; c = c->m_pNext)
            {
                bool inRange = false;
                // Going right, the line's first accepted control stands and the others are
                // skipped. Going left all are tried, and the <= below lets a later equal one
                // replace it, so the line is entered from its right end.
                if ((Left || !counted) && c->GetAcceptHighlight(Group, inRange, rangeTop, rangeBottom, User))
                {
                    // The penalty outweighs ordinary distances, so a control outside the window
                    // wins only when none inside it accepts.
                    const long d = dist + (inRange ? 0 : 10000);
                    if (d <= best)
                    {
                        best = d;
                        pBest = c;
                        counted = true;
                    }
                }
                if (c == LineLast(line))
                    break;
            }
        }
        // Nothing below takes the highlight in this search, so R stays as it is and the descent
        // ends.
        if (pBest == nullptr)
            break;
        R = pBest;
    }

    // A result with links and none chosen: the row nearest the reference y.
    if (R != nullptr && RLink < 0 && HasLinks(R))
    {
        R->EnsureLinksLaidOut();
        tMLBaseControl* pArea = R->m_pParent != nullptr ? R->m_pParent->FindScrollParent() : nullptr;
        long best = 0x7FFFFFFF;
        const long n = NavNumLinks(R);
        for (long i = 0; i < n; ++i)
        {
            const tZQ2DBox& b = R->m_pLinks[i].m_Box;
            const long top = static_cast<long>(b.TopLeft.Y), bottom = static_cast<long>(b.BotRight.Y);
            long d = RefY < top ? top - RefY : RefY >= bottom ? RefY - bottom + 1 : 0;
            // The same penalty as for controls: links outside the window are a last choice.
            if (pArea != nullptr && (WindowY(pArea, top) < 0 || WindowY(pArea, bottom) > NavInHeight(pArea)))
                d += 10000;
            if (d < best)
            {
                best = d;
                RLink = i;
            }
        }
        // The strict comparison above keeps the first link of the nearest row; a move to the left
        // must enter the row at its last link.
        if (Left)
            while (RLink + 1 < n && R->m_pLinks[RLink + 1].m_Box.TopLeft.Y == R->m_pLinks[RLink].m_Box.TopLeft.Y)
                ++RLink;
    }

    if (R == nullptr)
    {
        R = S;
        RLink = startLink;
    }
    // The caller's area stood in for this control as the start, so ending on it means the
    // highlight has not moved.
    if (R == pPassedArea)
        R = this;
    if (ppScroll != nullptr)
        *ppScroll = nullptr;
    // Light the arrow of a scrolling area whose window the result lies beyond.
    if (tMLBaseControl* B = R->m_pParent != nullptr ? R->m_pParent->FindScrollParent() : nullptr)
    {
        const long top = WindowY(B, R->GetScreenY());
        if (top < 0 || top + R->m_Height > NavInHeight(B))
        {
            if (ppScroll != nullptr)
                *ppScroll = B;
            // The result is not scrolled into view here; the arrow only shows on which side of the
            // window it lies.
            B->SetScrollHighlight(top < 0, top >= 0);
        }
    }
    R->m_HighlightedLink = static_cast<int8_t>(RLink);
    return R;
}

// ---- first highlight -------------------------------------------------------------------------------------------

namespace
{
// The best control found so far for one slot, with its distance from the visible window; the
// smaller distance wins.
struct tCandidate
{
    tMLBaseControl* m_pCtrl;
    long m_Distance;
};
// As the ShortCut argument this value matches any short cut, so no area is left out.
constexpr long kShortCutAny = 55;
} // namespace

// Visits the subtree in order and fills the slots, an array of tCandidate that
// FindHighlightableControl owns. Slot 3 takes checked controls, slot 1 clicked ones and slot 0
// everything accepted that is not of low priority.
void tMLBaseControl::FindHighlightableRecurse(long User, bool PreferVisible, long Class, long ShortCut, void* pSlots)
{
    tCandidate* slots = static_cast<tCandidate*>(pSlots);
    if (!GetVisibleIgnoringTransition() || GetDisabled())
        return;
    const long own = GetDefaultCursor();
    // A control without a cursor class of its own takes its parent's, which is passed down to the
    // children in the same way.
    const long cls = own != 0 ? own : Class;
    const long sc = m_pStyle != nullptr ? m_pStyle->GetShortCut() : 0;
    if (GetAcceptHighlight(false, 0, false, false, User))
    {
        const bool inArea = ShortCut == kShortCutAny || sc == 0 ||
                            (sc == ShortCut && StyleAction(this) == tMLStyle::SHORTCUTACTION_AREA);
        if (inArea)
        {
            const long d = PreferVisible ? HowVisible(false) : 0;
            auto offer = [&](long slot)
            {
                // The strict comparison keeps the first control in tree order among equals, as
                // when PreferVisible is off and all distances are 0.
                if (d < slots[slot].m_Distance)
                {
                    slots[slot].m_pCtrl = this;
                    slots[slot].m_Distance = d;
                }
            };
            switch (cls)
            {
            case tMenuLib::DEFCURSOR_CHECKED:
                if (GetChecked())
                    offer(3);
                break;
            case tMenuLib::DEFCURSOR_NONE:
            case tMenuLib::DEFCURSOR_CLICKED:
                if (GetState() == MLSTATE_CLICKED)
                    offer(1);
                break;
            case tMenuLib::DEFCURSOR_ANY:
            case tMenuLib::DEFCURSOR_LOWPRIORITY:
                offer(cls);
                break;
            default:
                ZQASSERT(false, "Invalid tMenuLib::DEFCURSOR_");
                break;
            }
            if (cls != tMenuLib::DEFCURSOR_LOWPRIORITY)
                offer(0);
        }
    }
    // A subtree under another short cut belongs to a different area, so its controls must not
    // become the first highlight of this one.
    if (ShortCut != kShortCutAny && sc != 0 && sc != ShortCut)
        return;
    for (tMLBaseControl* c = m_pChild; c != nullptr; c = c->m_pNext)
        c->FindHighlightableRecurse(User, PreferVisible, cls, ShortCut, pSlots);
}

tMLBaseControl* tMLBaseControl::FindHighlightableControl(long User, bool PreferVisible, tMenuLib::tDefaultCursor Class)
{
    tCandidate slots[8];
    // Distances start at kFar, so a control that far outside its window is not offered at all.
    for (tCandidate& s : slots)
        s = {nullptr, kFar};
    long shortCut = m_pStyle != nullptr ? m_pStyle->GetShortCut() : 0;
    if (shortCut == 0)
        shortCut = tMLStyle::SHORTCUT_BUTTON4;
    const long cls = Class != 0 ? static_cast<long>(Class) : static_cast<long>(GetDefaultCursor());
    FindHighlightableRecurse(User, PreferVisible, cls, shortCut, slots);
    // The order sets the priority: a checked control first, then slot 2, then a clicked one, then
    // any ordinary one, and slot 4 last.
    for (long slot : {3, 2, 1, 0, 4})
        if (slots[slot].m_pCtrl != nullptr)
            return slots[slot].m_pCtrl;
    return nullptr;
}

// ---- searches --------------------------------------------------------------------------------------------------

tMLBaseControl* tMLBaseControl::FindNextPrevMenuOpen(bool Next, bool AllowParents, bool CheckSelf)
{
    // Tests a control and, failing that, its children. The inner call may not use parents, which
    // would lead back up here, and it checks its own start, because the first child has not been
    // tested yet.
    auto test = [&](tMLBaseControl* x) -> tMLBaseControl*
    {
        if (!x->GetVisibleIgnoringTransition() || x->GetDisabled())
            return nullptr;
        if (x->OpensAMenu() != nullptr)
            return x;
        return x->m_pChild != nullptr ? x->m_pChild->FindNextPrevMenuOpen(Next, false, true) : nullptr;
    };
    if (CheckSelf)
        if (tMLBaseControl* p = test(this))
            return p;
    for (tMLBaseControl* cur = this;;)
    {
        tMLBaseControl* nxt = Next ? cur->m_pNext : cur->m_pPrev;
        if (nxt == nullptr)
        {
            // At the end of the chain the parent's level is tried before wrapping round, with
            // CheckSelf false so the parent does not search its own subtree first. Under the
            // movement restriction, a quick-navigation parent with an action closes this way.
            tMLBaseControl* par = m_pParent;
            if (AllowParents && par != nullptr &&
                !(tMenuLib::GetRestrictMovementByQuickNav() && par->GetQuickNav() &&
                  StyleAction(par) != tMLStyle::SHORTCUTACTION_NONE))
                if (tMLBaseControl* p = par->FindNextPrevMenuOpen(Next, true, false))
                    return p;
            // Round to the other end of the chain.
            nxt = cur;
            while ((Next ? nxt->m_pPrev : nxt->m_pNext) != nullptr)
                nxt = Next ? nxt->m_pPrev : nxt->m_pNext;
        }
        // The walk has gone full circle through the siblings without a match.
        if (nxt == this)
            return nullptr;
        if (tMLBaseControl* p = test(nxt))
            return p;
        cur = nxt;
    }
}

tMLBaseControl* tMLBaseControl::FindNextCtrlType(tCtrlType Type, bool CheckedOnly)
{
    // Goes depth first through this control and its later siblings; earlier siblings and parents
    // are not searched. An invisible control hides its whole subtree.
    for (tMLBaseControl* x = this; x != nullptr; x = x->m_pNext)
    {
        if (!x->GetVisibleIgnoringTransition())
            continue;
        if (x->GetCtrlType() == Type && (!CheckedOnly || x->GetChecked()))
            return x;
        if (x->m_pChild != nullptr)
            if (tMLBaseControl* p = x->m_pChild->FindNextCtrlType(Type, CheckedOnly))
                return p;
    }
    return nullptr;
}

tMLBaseControl* tMLBaseControl::FindOverOrClicked(bool)
{
    if (!GetVisibleIgnoringTransition())
        return nullptr;
    // A match is returned before its children are looked at, so the outermost control in one of
    // these states wins over those nested in it.
    if (GetState() == MLSTATE_OVER || GetState() == MLSTATE_CLICKED)
        return this;
    for (tMLBaseControl* c = m_pChild; c != nullptr; c = c->m_pNext)
        if (tMLBaseControl* p = c->FindOverOrClicked(false))
            return p;
    return nullptr;
}

tMLBaseControl* tMLBaseControl::FindChecked(bool)
{
    if (!GetVisibleIgnoringTransition())
        return nullptr;
    // Only visibility and the check mark count here, so a disabled control can be returned as
    // well.
    if (GetChecked())
        return this;
    for (tMLBaseControl* c = m_pChild; c != nullptr; c = c->m_pNext)
        if (tMLBaseControl* p = c->FindChecked(false))
            return p;
    return nullptr;
}
