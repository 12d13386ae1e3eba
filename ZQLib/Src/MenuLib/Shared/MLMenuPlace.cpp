/*
 * Works out where a pop-up menu goes next to its anchor, and how far it must scroll to stay on the
 * layout rectangle. PositionMenu handles sound, level flags and fade time and calls
 * CalcMenuPosition, which hangs the menu under a shared temporary parent to measure it, fills a
 * tMLMenuPlace and runs Calc. Calc does plain arithmetic on that structure; its results are then
 * applied to the menu. The order matters: the menu must be measured before Calc and laid out again
 * after any scrolling is set.
 */
#include "MenuLib/MLMenuPlace.h"

#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

#include <algorithm>

int32_t tMLMenuPlace::ResolveDirection(long Direction, long StyleArrow)
{
    long resolved = Direction;
    if (Direction == DIR_FROMSTYLE || Direction == DIR_FROMSTYLE_OR_DOWN)
    {
        resolved = StyleArrow;
        // A style that asks for centring is overruled here, so the menu drops down from its
        // anchor.
        if (Direction == DIR_FROMSTYLE_OR_DOWN && resolved == DIR_CENTRE)
            resolved = DIR_DOWN;
    }
    // The style's field has room for codes 6 and 7, which name no direction (nor a fade the drawing knows).
    if (resolved < DIR_CENTRE || resolved > DIR_CENTRE_NOFADE)
        resolved = DIR_DOWN;
    return static_cast<int32_t>(resolved);
}

void tMLMenuPlace::Calc()
{
    const int32_t right = ScreenX + ScreenW;
    const int32_t bottom = ScreenY + ScreenH;
    const int32_t w = Width;
    const int32_t h = Height;
    // A local copy, because an upward menu without room is handled as a drop-down further on while
    // Direction stays as given.
    int32_t dir = Direction < DIR_CENTRE || Direction > DIR_CENTRE_NOFADE ? DIR_DOWN : Direction;
    FadeType = dir;
    ScrollV = false;
    ScrollRoom = -1;
    X = Left;
    Y = Bottom;

    auto scroll = [this](int32_t Room)
    {
        ScrollV = true;
        ScrollRoom = Room;
    };

    if (dir == DIR_CENTRE || dir == DIR_CENTRE_NOFADE)
    {
        FadeType = dir == DIR_CENTRE ? DIR_CENTRE : FADE_NONE;
        // On a 640 by 480 screen at 0,0 a 200 by 100 menu lands at 220,190.
        X = ScreenX + (ScreenW - w) / 2;
        Y = ScreenY + (ScreenH - h) / 2;
    }
    else
    {
        // Horizontal.
        if (dir == DIR_LEFT)
        {
            // No room on the left: try the right side, else start at the screen's left edge. With
            // Left 50, Right 150, width 100 and a screen from 0 to 640, the menu moves to X 150
            // and fades to the right.
            if (Left - w < ScreenX)
            {
                if (Right + w > right)
                    X = ScreenX;
                else
                {
                    X = Right;
                    FadeType = DIR_RIGHT;
                }
            }
            else
                X = Left - w;
        }
        else if (dir == DIR_RIGHT)
        {
            if (Right + w > right)
            {
                if (Left - w < ScreenX)
                    X = right - w;
                else
                {
                    X = Left - w;
                    FadeType = DIR_LEFT;
                }
            }
            else
                X = Right;
        }

        // Vertical.
        bool placed = false;
        if (dir == DIR_UP)
        {
            if (Top - h < ScreenY)
            {
                FadeType = DIR_DOWN;
                if (Bottom + h > bottom)
                    dir = DIR_DOWN; // room neither above nor below: placed as a drop-down
                else
                {
                    Y = Bottom;
                    scroll(bottom - Bottom);
                    placed = true;
                }
            }
            else
            {
                Y = Top - h;
                placed = true;
            }
        }
        if (!placed)
        {
            // Side menus line up with the anchor's top; the others start at its bottom edge.
            const bool side = dir == DIR_LEFT || dir == DIR_RIGHT;
            int32_t y0 = side ? Top : Bottom;
            if (y0 + h > bottom)
            {
                bool done = false;
                // Flipping upward is considered only when there is more space above than below.
                // For a drop-down on a screen from 0 to 480 with Top 400, Bottom 420 and height
                // 100, Y becomes 300, so the menu ends at the anchor's top.
                if (y0 - ScreenY > bottom - y0)
                {
                    const int32_t y1 = side ? Bottom : Top;
                    if (y1 - h >= ScreenY)
                    {
                        Y = y1 - h;
                        if (FadeType == DIR_DOWN)
                            FadeType = DIR_UP;
                        done = true;
                    }
                    else
                    {
                        // Neither side holds the whole menu, so compare by how much each would
                        // overflow and start from the better edge.
                        const int32_t overAbove = h - (Top - ScreenY);
                        const int32_t overBelow = Bottom + h - bottom;
                        y0 = overAbove > overBelow ? (side ? Top : Bottom) : y1;
                    }
                }
                if (!done)
                {
                    if (dir == DIR_DOWN)
                    {
                        const int32_t overAbove = h - (Top - ScreenY);
                        const int32_t overBelow = Bottom + h - bottom;
                        // The side that overflows less wins, and the menu scrolls within it. With
                        // a screen from 0 to 480, Top 300, Bottom 320 and height 400, the overflow
                        // is 100 above and 240 below, so the menu starts at 0 with a scroll room
                        // of 300.
                        if (overAbove < overBelow)
                        {
                            Y = ScreenY;
                            scroll(y0 - ScreenY);
                            FadeType = DIR_UP;
                        }
                        else
                        {
                            Y = y0;
                            scroll(bottom - y0);
                        }
                    }
                    else if (h > ScreenH)
                    {
                        Y = ScreenY;
                        scroll(ScreenH);
                    }
                    else
                        Y = bottom - h;
                }
            }
            else
                Y = y0;
        }
    }

    // Last checks once laid out where it goes.
    if (X + w > right && w < ScreenW)
        X = right - w;
    if (Y + ShownHeight() > bottom)
        Y = ScreenY + (ScreenH - ShownHeight()) / 2;

    // Whatever the anchor and the sizes, the menu ends up inside the layout rectangle: an anchor outside it, or a
    // menu larger than it, would otherwise leave the menu (or a negative scroll room) off the screen.
    if (ScrollV)
        ScrollRoom = std::clamp(ScrollRoom, 0, ScreenH);
    if (ShownHeight() > ScreenH)
    {
        Y = ScreenY;
        scroll(ScreenH);
    }
    // std::clamp needs a lower bound no greater than the upper one, so a menu as wide as the
    // screen or wider is pinned to the left edge instead. The height is limited just above for the
    // same reason.
    X = w >= ScreenW ? ScreenX : std::clamp(X, ScreenX, right - w);
    Y = std::clamp(Y, ScreenY, bottom - ShownHeight());
}

// ---- the screen's side: preparing, laying out and placing the menu control ----------------------------------

tMLBaseControl* tMLScreen::m_spTempMenuParent = nullptr;

void tMLScreen::ReleaseMenuPlacementParent()
{
    if (m_spTempMenuParent != nullptr)
        m_spTempMenuParent->Release();
    // Cleared so that the next CalcMenuPosition creates a new parent.
    m_spTempMenuParent = nullptr;
}

namespace
{
// The control's rectangle on the layout, from its position in its parents.
void ControlRect(const tMLBaseControl* pCtrl, tMLMenuPlace& rPlace)
{
    // Positions are relative to the parent, so adding them up to the root gives layout
    // coordinates.
    int32_t x = 0, y = 0;
    for (const tMLBaseControl* p = pCtrl; p != nullptr; p = p->GetParent())
    {
        x += p->GetRelativeX();
        y += p->GetRelativeY();
    }
    rPlace.Left = x;
    rPlace.Top = y;
    rPlace.Right = x + pCtrl->GetWidth();
    rPlace.Bottom = y + pCtrl->GetHeight();
}

bool CentresOnHighlight(const tMLBaseControl* pCtrl)
{
    for (const tMLBaseControl* p = pCtrl; p != nullptr; p = p->GetParent())
        if (p->GetStyle() != nullptr && p->GetStyle()->GetCentreOnHighlight())
            return true;
    return false;
}
} // namespace

void tMLScreen::PositionMenu(tMLBaseControl* pMenu, tMLBaseControl* pParent, long Direction, tMLBaseControl* pAnchor,
                             long MinWidth)
{
    if (pMenu == nullptr)
        return;
    pMenu->ResetNonVisibleTransitions(false);
    m_sPlayCloseMenu = false;
    tMLScreen::MuteReleaseSound();
    if (!m_sMuteOpenMenu && s_pPlaySoundCallback != nullptr)
        s_pPlaySoundCallback("OpenMenu", false);
    // The level flags live in arrays of MAXMENUS: a level beyond them is never written.
    ZQASSERT(m_sNumOpenMenus < MAXMENUS, "Maximum number of menus open on this screen");
    // The level also serves as array index and shift count below, so it is checked here as well as
    // in the assertion.
    if (m_sNumOpenMenus < 0 || m_sNumOpenMenus >= MAXMENUS)
        return;
    m_sUseLRAsSelBack[m_sNumOpenMenus] = false;
    m_sAutoCloseMenu |= 1u << m_sNumOpenMenus;
    CalcMenuPosition(pMenu, pParent, Direction, pAnchor, MinWidth);
    // Taken after the placement, so the time spent on layout does not eat into the fade.
    m_sMenuFadeTime = ZQSys_GetTime();
}

void tMLScreen::CalcMenuPosition(tMLBaseControl* pMenu, tMLBaseControl* pParent, long Direction,
                                 tMLBaseControl* pAnchor, long MinWidth)
{
    if (pMenu == nullptr)
        return;
    // Created on first use and kept for later menus until ReleaseMenuPlacementParent.
    if (m_spTempMenuParent == nullptr)
    {
        tMLStyle* pStyle = tMLStyle::Find("//Menulib/SMenuParent", true);
        m_spTempMenuParent =
            new tMLBaseControl("//MenuLib/CTempMenuParent", pStyle, tMLBaseControl::CTRLTYPE_BASE, true);
        if (pStyle != nullptr)
            pStyle->DecRef();
    }
    tMLBaseControl* pTemp = m_spTempMenuParent;
    pTemp->SetPosition(0, 0);
    pMenu->Unlink();
    pMenu->AddControlInside(pTemp);

    if (pAnchor == nullptr)
        pAnchor = pParent;
    const long arrow = pAnchor != nullptr && pAnchor->GetStyle() != nullptr ? pAnchor->GetStyle()->GetMenuArrow() : 0;
    tMLMenuPlace place;
    place.Direction = tMLMenuPlace::ResolveDirection(Direction, arrow);
    place.ScreenX = m_sScreenX;
    place.ScreenY = m_sScreenY;
    place.ScreenW = m_sScreenW;
    place.ScreenH = m_sScreenH;
    // Scrolling left from an earlier placement is switched off so that the full height is
    // measured; menus with manual scrolling keep their setting.
    if (!pMenu->GetScrollVManual())
        pMenu->SetScrollV(false, false);
    // Texts affect the size, so they are refreshed before the layout.
    pMenu->SetTextFromData(true);

    const bool centred =
        place.Direction == tMLMenuPlace::DIR_CENTRE || place.Direction == tMLMenuPlace::DIR_CENTRE_NOFADE;
    if (centred || pAnchor == nullptr)
    {
        if (!centred)
            place.Direction = tMLMenuPlace::DIR_CENTRE; // nothing to open next to
        pTemp->SetWidth(m_sScreenW);
        pTemp->SetHeight(m_sScreenH);
    }
    else
    {
        pTemp->SetWidth(1024);
        pTemp->SetHeight(1024);
        ControlRect(pAnchor, place);
        if (CentresOnHighlight(pAnchor))
        {
            // Moves the anchor's vertical span to the middle of the screen and keeps its height:
            // on a screen from 0 to 480, a span of 100 to 140 becomes 220 to 260.
            const int32_t half = (place.Bottom - place.Top) / 2;
            const int32_t top = m_sScreenY + m_sScreenH / 2 - half;
            place.Bottom = top + (place.Bottom - place.Top);
            place.Top = top;
        }
        // Menus above or below take the anchor's width, but at least MinWidth and at most the
        // screen's: an anchor of 120 with MinWidth 200 gives 200.
        if (place.Direction == tMLMenuPlace::DIR_UP || place.Direction == tMLMenuPlace::DIR_DOWN)
            pMenu->SetWidth(static_cast<short>(
                std::clamp<long>(std::max<long>(place.Right - place.Left, MinWidth), 0, m_sScreenW)));
    }
    // This first pass gives the menu the size that Calc works from.
    pTemp->CalcPositions();
    place.Width = pMenu->GetWidth();
    place.Height = pMenu->GetHeight();
    place.Calc();

    if (place.ScrollV)
    {
        if (!pMenu->GetScrollVManual())
            pMenu->SetScrollV(true, false);
        const tMLStyle* pStyle = pMenu->GetStyle();
        const short room = static_cast<short>(place.ScrollRoom);
        // The room is for the whole menu, so the style converts it to the height inside; a
        // negative result becomes zero.
        pMenu->SetScrollMaxRequiredHeight(pStyle != nullptr ? std::max<short>(pStyle->GetInternalHeight(room), 0)
                                                            : room);
    }
    m_sMenuFadeType = place.FadeType;
    // The second pass lays the menu out with the scroll settings just made, while it still has its
    // parent.
    pTemp->CalcPositions();
    pMenu->Unlink();
    // Out of the temporary parent the menu stands alone, at the place computed.
    pMenu->SetPosition(place.X, place.Y);
}
