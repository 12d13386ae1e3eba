// Which control lies under a menu user's pointer, the geometry of a control's text links and the step from one
// row of links to the next, a control's place in the tree (offsets, 3D plane, areas), focus and select-function
// registration.
//
// Link rectangles are kept in the root's coordinates (as the text was last laid out with no render offset);
// GetLinkRect hands them out in the coordinates of the control's own box (its parent's scrolled content), the
// space in which HitTest sees the cursor.
#include "MenuLib/MLAnim.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLControl3.h"
#include "MenuLib/MLCursorInfo.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLMenu.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "ZQCursor/ZQCursor.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"

#include <cmath>
#include <cstdlib>

// ---- cursor info -----------------------------------------------------------------------------------------------

tMLCursorInfo::tMLCursorInfo()
    : m_vStart(0.0f, 0.0f, 0.0f), m_vEnd(0.0f, 0.0f, 0.0f), m_pOriginalCursor(nullptr), m_fPosX(0.0f), m_fPosY(0.0f),
      m_OffsetX(0.0f), m_OffsetY(0.0f)
{
}

bool tMLCursorInfo::InitCursor(tZQCursor* pCursor)
{
    // A null cursor returns false before anything is written, so the fields keep their earlier
    // values.
    if (pCursor == nullptr)
        return false;
    zqvector start(0.0f, 0.0f, 0.0f), end(0.0f, 0.0f, 0.0f);
    pCursor->GetPosition3DLine(start, end, tMenuLib::Get().GetCamera());
    return InitRay(start, end);
}

bool tMLCursorInfo::InitRay(const zqvector& Start, const zqvector& End)
{
    // The offsets must start at zero because TransformCursor later subtracts them. The self
    // pointer marks this object as the original; copies carry the same pointer, so the original
    // has to outlive them for ResetCursor to work.
    m_OffsetX = m_OffsetY = 0.0f;
    m_pOriginalCursor = this;
    m_vStart = Start;
    m_vEnd = End;
    return IntersectCursorLine(m_fPosX, m_fPosY);
}

// Finds where the ray crosses the plane z = 0. From (0, 0, -10) to (20, 10, 10), dz is 20 and t is
// 0.5, which gives x = 10 and y = 5. t is not limited to 0..1, so the plane may lie beyond either
// end point.
bool tMLCursorInfo::IntersectCursorLine(float& x, float& y) const
{
    const float dx = m_vEnd.X - m_vStart.X, dy = m_vEnd.Y - m_vStart.Y, dz = m_vEnd.Z - m_vStart.Z;
    // A ray almost parallel to the plane has no usable crossing, and dividing by dz would blow up.
    // x and y are left as they were.
    if (std::fabs(dz) < 0.001f)
        return false;
    const float t = -m_vStart.Z / dz;
    x = m_vStart.X + t * dx;
    y = m_vStart.Y + t * dy;
    return true;
}

bool tMLCursorInfo::TransformCursor(const msmatrix* pM)
{
    // Undoes the 2D shifts gathered so far, which also brings both offsets back to zero, so the
    // matrix is applied to the unshifted ray. Offsets added afterwards count from the new space.
    AddOffset(-m_OffsetX, -m_OffsetY);
    msmatrix inverse;
    ZQMatrix_Invert(&inverse, pM);
    zqvector s = m_vStart, e = m_vEnd;
    ZQVector_TransformCoord(&m_vStart, &s, &inverse);
    ZQVector_TransformCoord(&m_vEnd, &e, &inverse);
    return IntersectCursorLine(m_fPosX, m_fPosY);
}

void tMLCursorInfo::AddOffset(float dx, float dy)
{
    // Both ends move by the same amount, so the direction is unchanged and the crossing point
    // moves by exactly dx, dy. That saves intersecting again.
    m_vStart.X += dx;
    m_vStart.Y += dy;
    m_vEnd.X += dx;
    m_vEnd.Y += dy;
    m_fPosX += dx;
    m_fPosY += dy;
    m_OffsetX += dx;
    m_OffsetY += dy;
}

void tMLCursorInfo::ResetCursor()
{
    // Copies everything back, offsets included. The original itself and an info that was never
    // initialised are left alone.
    if (m_pOriginalCursor != nullptr && m_pOriginalCursor != this)
        *this = *m_pOriginalCursor;
}

void tMLCursorInfo::GetDirection(zqvector* pOut) const
{
    *pOut = zqvector(m_vEnd.X - m_vStart.X, m_vEnd.Y - m_vStart.Y, m_vEnd.Z - m_vStart.Z);
}

// ---- offsets ---------------------------------------------------------------------------------------------------

namespace
{
short InTop(const tMLBaseControl* c)
{
    // Without a style the insets are zero and the inner size equals the full size; the next three
    // helpers follow the same rule.
    return c->GetStyle() != nullptr ? c->GetStyle()->GetInternalTop() : 0;
}
short InLeft(const tMLBaseControl* c)
{
    return c->GetStyle() != nullptr ? c->GetStyle()->GetInternalLeft() : 0;
}
short InWidth(const tMLBaseControl* c, short w)
{
    return c->GetStyle() != nullptr ? c->GetStyle()->GetInternalWidth(w) : w;
}
short InHeight(const tMLBaseControl* c, short h)
{
    return c->GetStyle() != nullptr ? c->GetStyle()->GetInternalHeight(h) : h;
}
long NumLinks(const tMLBaseControl* c)
{
    // A negative count means the links await a layout, as EnsureLinksLaidOut tests, so the
    // magnitude is used wherever a plain count is needed.
    return std::labs(static_cast<long>(c->GetNumLinks()));
}
// Shared by every GetMatrix call. The pointer it returns is overwritten by the next call on any
// control, so a caller that needs two matrices must copy the first.
msmatrix s_ResultMatrix;
} // namespace

// Turns a y of the root's coordinates (or of the nearest 3D control's plane) into a y of this control's scrolled
// content: the layout's screen positions, the hit test's cursor and the navigation's windows all rest on it.
long tMLBaseControl::GetVertOffset() const
{
    // The result is added to a y. With a root at 0, no scrolling and no insets there, a child with
    // m_Y 50 and an inner top of 5 gets -55, so root y 60 becomes 5 in its content.
    long v = m_VertOffset;
    // The sum stops below a 3D control because its children are measured on its own plane, not in
    // the root's coordinates.
    if (m_pParent != nullptr && m_pParent->GetCtrlType() != CTRLTYPE_CONTROL3)
        v += m_pParent->GetVertOffset();
    return v - static_cast<int16_t>(m_Y + InTop(this));
}

long tMLBaseControl::GetHorizOffset() const
{
    long v = m_HorizOffset;
    if (m_pParent != nullptr && m_pParent->GetCtrlType() != CTRLTYPE_CONTROL3)
        v += m_pParent->GetHorizOffset();
    return v - static_cast<int16_t>(m_X + InLeft(this));
}

// ---- hit testing -----------------------------------------------------------------------------------------------

tMLBaseControl::tInside tMLBaseControl::IsPointInside(const tMLCursorInfo& Cursor)
{
    // Cursor and box are both in the parent's scrolled content. Left and top edges belong to the
    // box, right and bottom do not, so two touching controls never both claim a point on their
    // common edge.
    const float x = Cursor.GetX(), y = Cursor.GetY();
    const float l = m_X, t = m_Y, r = static_cast<float>(m_X + m_Width), b = static_cast<float>(m_Y + m_Height);
    if (x < l || x >= r || y < t || y >= b)
        return INSIDE_False;
    const float il = static_cast<float>(m_X + InLeft(this)), it = static_cast<float>(m_Y + InTop(this));
    const float ir = il + InWidth(this, m_Width), ib = it + InHeight(this, m_Height);
    if (x >= il && x < ir && y >= it && y < ib)
        return INSIDE_Internals;
    return INSIDE_Padding;
}

void tMLBaseControl::TransformCursor(tMLCursorInfo& Cursor)
{
    // The same step that GetVertOffset and GetHorizOffset add for one level. The two must stay in
    // agreement, or links would be hit away from where they are laid out.
    Cursor.AddOffset(static_cast<float>(m_HorizOffset - m_X - InLeft(this)),
                     static_cast<float>(m_VertOffset - m_Y - InTop(this)));
}

tMLBaseControl* tMLBaseControl::HitTest(const tMLCursorInfo& Cursor, bool RequireAllowHighlight, long User)
{
    // An invisible control ends the search for its whole subtree.
    if (!GetVisibleIgnoringTransition())
        return nullptr;
    // Only noted here and acted on after the children have been asked, so a child lying outside
    // its parent's box can still be hit.
    const tInside inside = IsPointInside(Cursor);
    const long X = static_cast<long>(Cursor.GetX()), Y = static_cast<long>(Cursor.GetY());
    // A copy is shifted for the children, since the caller passes the same cursor on to this
    // control's siblings.
    tMLCursorInfo inner = Cursor;
    TransformCursor(inner);
    tMLBaseControl* pFound = nullptr;
    // Later siblings are drawn over earlier ones, so the last that answers wins.
    for (tMLBaseControl* c = m_pChild; c != nullptr; c = c->m_pNext)
        if (tMLBaseControl* p = c->HitTest(inner, RequireAllowHighlight, User))
            pFound = p;
    if (pFound != nullptr)
        return pFound;
    if (inside == INSIDE_False)
        return nullptr;
    if (!RequireAllowHighlight || GetAcceptHighlight(false, 0, false, true, User))
    {
        // A positive HowVisible rejects the control. It is asked here for the control as a whole
        // and again below once a link has been chosen.
        if (HowVisible(true) > 0)
            return nullptr;
        EnsureLinksLaidOut();
        // Without links the whole box answers, padding included.
        if (m_NumLinks == 0 || m_pLinks == nullptr)
            return this;
        // Runs from last to first, so where link boxes overlap the later link is tried first.
        for (long i = NumLinks(this) - 1; i >= 0; --i)
        {
            tZQ2DBox box;
            GetLinkRect(i, &box);
            if (static_cast<long>(box.TopLeft.X) <= X && X < static_cast<long>(box.BotRight.X) &&
                static_cast<long>(box.TopLeft.Y) <= Y && Y < static_cast<long>(box.BotRight.Y))
            {
                // The hit test records the link as a side effect. The record is made before
                // HowVisible is asked again, and it stays when that answer sends the search on to
                // earlier links.
                m_HighlightedLink = static_cast<int8_t>(i);
                if (HowVisible(true) <= 0)
                    return this;
            }
        }
        // A control with links is hit only on a link; the gaps between them count as a miss.
        return nullptr;
    }
    // The scroll-bar strip of a scrolling control that refuses the highlight.
    if (GetScrollV())
    {
        // With m_X 10, width 200, no style and a bar 16 wide, edge is 194, so X from 195 to 209
        // hits. With the bar hidden only the padding right of the inner area is left.
        long edge = m_X + InLeft(this) + InWidth(this, m_Width);
        if (!GetHideScrollBar())
            edge -= GetVScrollBarWidth();
        if (X > edge)
            return this;
    }
    return nullptr;
}

// ---- text links ------------------------------------------------------------------------------------------------

void tMLBaseControl::EnsureLinksLaidOut()
{
    if (m_NumLinks < 0)
        CalculateFormatting(false, 0, 0xFFFFFFFFu, 1.0f);
}

void tMLBaseControl::SetHighlightedLink(long LinkNo)
{
    // Too large a number becomes the last link: with three links, 7 becomes 2. With no links the
    // result is -1, and negative numbers pass through unchanged.
    const long n = NumLinks(this);
    if (LinkNo >= n)
        LinkNo = n - 1;
    m_HighlightedLink = static_cast<int8_t>(LinkNo);
}

void tMLBaseControl::CheckIfLinkNeedsToBeHighlighted()
{
    const long n = NumLinks(this);
    // Only controls whose style does not accept the highlight are handled, and only if they have
    // links; their index is then forced into 0..n-1.
    if ((m_pStyle != nullptr && m_pStyle->GetAcceptHighlight()) || n <= 0)
        return;
    if (m_HighlightedLink < 0)
        m_HighlightedLink = 0;
    else if (m_HighlightedLink >= n)
        m_HighlightedLink = static_cast<int8_t>(n - 1);
}

long tMLBaseControl::GetLinkCentreX(long LinkNo)
{
    EnsureLinksLaidOut();
    // Stays in the root's coordinates, unlike GetLinkRect. LinkNo is not checked, so callers must
    // pass an existing link. A box from 10 to 31 gives 20.
    const tZQ2DBox& b = m_pLinks[LinkNo].m_Box;
    return static_cast<long>((b.TopLeft.X + b.BotRight.X) * 0.5f);
}

long tMLBaseControl::GetLinkCentreY(long LinkNo)
{
    EnsureLinksLaidOut();
    const tZQ2DBox& b = m_pLinks[LinkNo].m_Box;
    return static_cast<long>((b.TopLeft.Y + b.BotRight.Y) * 0.5f);
}

void tMLBaseControl::GetLinkRect(long LinkNo, tZQ2DBox* pBox)
{
    EnsureLinksLaidOut();
    *pBox = m_pLinks[LinkNo].m_Box;
    // A control without a parent is already in the right coordinates. Otherwise the parent's
    // offset is added: with -55, a link top at root y 80 comes out as 25.
    if (m_pParent != nullptr)
    {
        const float dx = static_cast<float>(m_pParent->GetHorizOffset());
        const float dy = static_cast<float>(static_cast<int16_t>(m_pParent->GetVertOffset()));
        pBox->TopLeft.X += dx;
        pBox->BotRight.X += dx;
        pBox->TopLeft.Y += dy;
        pBox->BotRight.Y += dy;
    }
}

long tMLBaseControl::FindQuickNavLink(long LinkNum, bool SkipFirstLine, bool Up, tQuickNav QuickNav,
                                      tMLBaseControl* pPageScroll)
{
    // The layout has to come first, as it may change both the link array and the count tested
    // below. -1 is the answer for "no link" throughout.
    EnsureLinksLaidOut();
    const long n = NumLinks(this);
    if (m_pLinks == nullptr || LinkNum < 0 || LinkNum >= n)
        return -1;
    // The window of the scrolling area, in the root's coordinates as the link boxes are.
    long W0 = 0, H = 0;
    if (pPageScroll != nullptr)
    {
        W0 = static_cast<int16_t>(pPageScroll->GetScreenY() + InTop(pPageScroll));
        H = InHeight(pPageScroll, pPageScroll->m_Height);
    }
    const tZQFontLink& from = m_pLinks[LinkNum];
    const long fromTop = static_cast<long>(from.m_Box.TopLeft.Y);
    // Pieces of one link broken over several rows share m_pLink, so they are skipped together with
    // the row being left.
    auto sameRowOrLink = [&](long i)
    {
        const tZQFontLink& k = m_pLinks[i];
        const bool row =
            Up ? k.m_Box.TopLeft.Y == static_cast<float>(fromTop) : static_cast<long>(k.m_Box.TopLeft.Y) == fromTop;
        return row || k.m_pLink == from.m_pLink;
    };
    // L is the link being tried and P the fallback, which is used when the loop ends without an
    // answer.
    long L = LinkNum;
    long P = -1;
    long answer = -1;
    bool answered = false;
    bool first = true;
    while (Up ? L >= 0 : L < n)
    {
        // Without SkipFirstLine the first pass tries LinkNum itself. With it, that pass jumps over
        // the whole starting row; later passes move a single link at a time.
        if (!first || SkipFirstLine)
        {
            L += Up ? -1 : 1;
            while ((Up ? L >= 0 : L < n) && first && sameRowOrLink(L))
                L += Up ? -1 : 1;
        }
        first = false;
        const bool left = Up ? L < 0 : L >= n;
        // The first candidate is taken whatever its position. If it has run off either end, the
        // range check after the loop turns it into -1.
        if (QuickNav == NORMALNAV)
        {
            answer = L;
            answered = true;
            break;
        }
        if (pPageScroll == nullptr || (QuickNav != ENTERWITHOUTSCROLL && QuickNav != PAGEUPDOWN))
        {
            ZQASSERT(false, "Bug!. Tell QJ!");
            if (left)
                break;
            continue;
        }
        if (QuickNav == ENTERWITHOUTSCROLL)
        {
            if (left)
                break;
            const tZQ2DBox& b = m_pLinks[L].m_Box;
            // Going up, the link's bottom must not be below the window's bottom; going down, its
            // top must not be above the window's top. With W0 100 and H 200, an upward link ending
            // at 320 gives 220 and is passed over, while one ending at 290 gives 190 and is taken.
            const long Y = Up ? static_cast<int16_t>(static_cast<long>(b.BotRight.Y)) - W0
                              : static_cast<int16_t>(static_cast<long>(b.TopLeft.Y)) - W0;
            if (Up ? Y <= H : Y >= 0)
            {
                answer = L;
                answered = true;
                break;
            }
            // Keeps the first link tried, the nearest one, in case none satisfies the window test.
            if (P == -1)
                P = L;
            continue;
        }
        // PAGEUPDOWN: about a page further.
        if (Up)
        {
            // The first candidate is accepted untested, so paging up moves at least one row when
            // there is one.
            if (P < 0)
            {
                P = L;
                continue;
            }
            if (left)
                break;
            const long Y = static_cast<int16_t>(static_cast<long>(m_pLinks[L].m_Box.TopLeft.Y)) - W0;
            // If the margin product were 0.25 and H 200, T would be 150: a link starting more than
            // 150 above the window's top is too far, and the one tried before it is the answer.
            const long T = static_cast<long>(static_cast<float>(H) * (1.0f - m_VScrollMargin * PageUpPercent));
            if (Y < -T)
            {
                answer = P;
                answered = true;
                break;
            }
            P = L;
        }
        else
        {
            // Running off the end sets P to n, which becomes -1 below. Paging up differs: it keeps
            // the last link tried.
            if (left)
            {
                P = L;
                break;
            }
            const long Y = static_cast<int16_t>(static_cast<long>(m_pLinks[L].m_Box.BotRight.Y)) - W0;
            // With the same numbers T is 350, measured from the window's top, which is again 150
            // beyond its edge.
            const long T = static_cast<long>(static_cast<float>(H) * (2.0f - m_VScrollMargin * PageUpPercent));
            if (Y > T)
            {
                answer = P;
                answered = true;
                break;
            }
            P = L;
        }
    }
    if (!answered)
        answer = P;
    if (answer < 0 || answer >= n)
        return -1;
    // The first link of the answer's row.
    const float top = static_cast<float>(static_cast<long>(m_pLinks[answer].m_Box.TopLeft.Y));
    // Going up reaches a row at its last link, so the index has to walk back: if links 4 to 6
    // share a top, 6 becomes 4.
    while (answer > 0 && m_pLinks[answer - 1].m_Box.TopLeft.Y == top)
        --answer;
    return answer;
}

// ---- the tree and 3D -------------------------------------------------------------------------------------------

tMLBaseControl* tMLBaseControl::GetParentControl3()
{
    for (tMLBaseControl* p = m_pParent; p != nullptr; p = p->m_pParent)
        if (p->GetCtrlType() == CTRLTYPE_CONTROL3)
            return p;
    return nullptr;
}

msmatrix* tMLBaseControl::GetMatrix()
{
    // The search starts at the parent, so a 3D control gets the matrix of the plane it stands on,
    // not its own.
    for (tMLBaseControl* A = m_pParent; A != nullptr; A = A->m_pParent)
    {
        msmatrix M;
        if (tMLControl3::GetNodeMatrix(A, &M))
        {
            // The plane's origin is the 3D control's top-left corner; its centre lies at the node's origin.
            msmatrix T;
            // The halves are whole numbers: a width of 101 shifts by 50.
            ZQMatrix_CreateIT(&T, static_cast<float>(-(A->m_Width / 2)), static_cast<float>(-(A->m_Height / 2)), 0.0f);
            ZQMatrix_Multiply(&s_ResultMatrix, &M, &T);
            return &s_ResultMatrix;
        }
    }
    tMLScreen* pScreen = GetScreen();
    if (pScreen == nullptr)
        return nullptr;
    const msmatrix* pWorld = pScreen->GetMatrix();
    if (pWorld == nullptr)
        return nullptr;
    // Copied, so the caller never receives a pointer to the screen's own matrix.
    s_ResultMatrix = *pWorld;
    return &s_ResultMatrix;
}

tMLBaseControl* tMLBaseControl::FindParentArea()
{
    // The control itself is tested first, so an area returns itself.
    for (tMLBaseControl* c = this; c != nullptr; c = c->m_pParent)
        if (c->GetQuickNav() ||
            (c->m_pStyle != nullptr && c->m_pStyle->GetShortCutAction() == tMLStyle::SHORTCUTACTION_AREA))
            return c;
    return nullptr;
}

tMLBaseControl* tMLBaseControl::FindCtrlInheritsRenderStateOfDataType(long Type)
{
    // Depth first, this control before its children. The search enters only children that inherit
    // the render state; the starting control's own flag is not asked.
    if (GetDataType() == Type)
        return this;
    for (tMLBaseControl* c = m_pChild; c != nullptr; c = c->m_pNext)
        if (c->GetInheritRenderState())
            if (tMLBaseControl* p = c->FindCtrlInheritsRenderStateOfDataType(Type))
                return p;
    return nullptr;
}

tMLBaseControl* tMLBaseControl::FindCtrlInheritsRenderStateEditable()
{
    if (GetEditable())
        return this;
    for (tMLBaseControl* c = m_pChild; c != nullptr; c = c->m_pNext)
        if (c->GetInheritRenderState())
            if (tMLBaseControl* p = c->FindCtrlInheritsRenderStateEditable())
                return p;
    return nullptr;
}

// ---- focus and functions ---------------------------------------------------------------------------------------

long tMLBaseControl::GainFocus(long User, bool ClosePreviewMenus)
{
    tMLBaseControl* R = GetRoot();
    // The cast relies on the type test before it; other control types have no submenu here.
    tMLBaseControl* pSub = GetCtrlType() == CTRLTYPE_MENUITEM ? static_cast<tMLMenuItem*>(this)->GetSubMenu() : nullptr;
    if (pSub != nullptr)
    {
        CallSelectFn(R, ACTION_OPENSUBMENU, -1);
        // An item without a select function of its own leaves the event to the root menu's
        // function, which receives the item as its first argument.
        if (m_pSelectFn == nullptr)
        {
            ZQASSERT(R->GetCtrlType() == CTRLTYPE_MENU, "7QJ;Expecting a menu");
            if (R->GetSelectFn() != nullptr)
                R->GetSelectFn()->Call(this, nullptr, ACTION_OPENSUBMENU, User);
        }
        // A pop-up menu's item belongs to no screen's tree: its preview opens on the screen being shown, whose
        // menu stack holds the item's menu.
        tMLScreen* pScreen = GetScreen();
        if (pScreen == nullptr)
            pScreen = tMLHistory::Get().GetCurrentScreen();
        if (pScreen != nullptr)
        {
            // One preview under a menu: the one shown for another item, or for this one on an earlier visit, goes
            // first, or the stack would gather a preview for every visit until it is full.
            const long k = tMLScreen::IsMenuOpen(R);
            // k is the root menu's place in the stack, and entry k - 1 is its preview only if it
            // was opened with R as parent. k must be at least 1 for that entry to exist.
            if (k >= 1 && tMLScreen::GetMenuParent(k - 1) == R)
                tMLScreen::ClosePreviewMenus(k, 0);
            // Muting covers just this opening and has to be switched off again straight after it,
            // or later menus would open muted too.
            tMLScreen::SetMuteOpenMenu(true);
            pScreen->OpenMenu(User, pSub, R, -1, nullptr, 0);
            tMLScreen::SetMuteOpenMenu(false);
        }
        // An item with a submenu ends here: it gets no ACTION_GAINEDFOCUS, and the
        // ClosePreviewMenus argument is not looked at.
        return 0;
    }
    if (ClosePreviewMenus)
        tMLScreen::ClosePreviewMenus(0, 0);
    CallSelectFn(R, ACTION_GAINEDFOCUS, User);
    return 0;
}

tMLSelectFn* tMLBaseControl::CreateFunction(const char* pPath,
                                            void (*Fn)(tMLBaseControl*, tMLBaseControl*, tAction, long, void*))
{
    // Looks for an existing entry first and passes true only when there is none, so the assertion
    // about an already assigned function can apply only to an entry that was there before.
    tMLSelectFn* pFunc = tMLSelectFn::Find(pPath, false);
    if (pFunc == nullptr)
        pFunc = tMLSelectFn::Find(pPath, true);
    else
        ZQASSERT(!pFunc->HasFunction(), "Warning creating tControlFunction when one already exists with a function "
                                        "pointer assigned!");
    if (pFunc == nullptr)
    {
        ZQASSERT(false, "Failed to create tControlFunction");
        return nullptr;
    }
    // Replaces whatever function the entry held, even after the warning above.
    pFunc->SetFn(Fn);
    return pFunc;
}
