// The pointer: each frame in which a user's pointer moved, the control under it becomes the user's highlight
// (unless a screen handler vetoes it). The highlight from before the pointer took over stays recorded, so that
// direction buttons continue from it.
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLCursorInfo.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQCursor/ZQCursor.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdint>

const tZQBitmap* tMLScreen::m_pMouseCursor = nullptr;

void tMLScreen::PlotMouseCursor()
{
    tZQCursor* pCursor = tMenuLib::Get().GetCursor(0);
    if (m_pMouseCursor == nullptr || pCursor == nullptr)
        return;
    float x = 0.0f, y = 0.0f;
    pCursor->GetPosition(x, y);
    ZQ2D_SpritePlot(m_pMouseCursor, x, y, ZQ2D_PLOTMODULATEALPHA, 0xFFFFFFFF);
}

namespace
{
bool MouseOnly(const tMLBaseControl* pCtrl)
{
    return pCtrl != nullptr && pCtrl->GetStyle() != nullptr && pCtrl->GetStyle()->GetMouseOnly();
}
// Whether the pointer reading is valid: the engine's cursor keeps the sample it polled; any other cursor (the
// game's pointers among them) is read from the input sample of the slot's input user, and a cursor fed by
// SetMousePosition counts while it is inside the screen.
bool ValidRead(tZQCursor* pCursor, long InputUser)
{
    if (auto* pInput = dynamic_cast<tZQCursorI*>(pCursor))
        return pInput->GetReadData().m_ValidCursorRead;
    if (InputUser >= 0 && InputUser < static_cast<long>(tZQInput::NUM_USERS) && tZQInput::Get() != nullptr)
        if (tZQInput::tUser* pUser = tZQInput::Get()->GetUser(static_cast<uint32_t>(InputUser)))
            if (const tZQInput::tReadData* pSample = pUser->ReadInput(); pSample != nullptr && pSample->m_ValidCursorRead)
                return true;
    return pCursor->GetInside();
}
} // namespace

void tMLScreen::PointerMovement(long User)
{
    tMenuLib& rLib = tMenuLib::Get();
    tZQCursor* pCursor = rLib.GetCursor(User);
    if (!rLib.GetMouseMoved(User) || pCursor == nullptr || rLib.GetDigitalLocked(User) || rLib.GetIgnoreInput() ||
        rLib.GetIgnoreMouseMovement())
        return;
    tMLBaseControl* pTree = m_pRoot;
    if (tMLBaseControl* h = m_pHighlighted[User])
    {
        tMLBaseControl* pRoot = h->GetRoot();
        if (IsMenuOpen(pRoot) >= 0)
            pTree = pRoot;
        else
            ZQASSERT(pRoot == m_pRoot, "5;Highlighted control's root control doesn't match the screen's root control");
    }
    tMLCursorInfo info;
    info.InitCursor(pCursor);
    tMLCursorInfo copy = info;
    float x = 0.0f, y = 0.0f;
    const msmatrix* pMatrix = GetMatrix();
    const bool meets = pMatrix != nullptr ? copy.TransformCursor(pMatrix) : copy.IntersectCursorLine(x, y);
    if (meets)
    {
        x = copy.GetX();
        y = copy.GetY();
        m_RCursorX[User] = static_cast<int16_t>(x);
        m_RCursorY[User] = static_cast<int16_t>(y);
    }
    tMLBaseControl* pHit = nullptr;
    if (pTree != nullptr && rLib.GetCurrentUser(User) >= 0 && ValidRead(pCursor, rLib.GetCurrentUser(User)))
        pHit = pTree->HitTest(copy, true, User);
    if (pHit != nullptr)
    {
        if (pHit->GetScrollV())
            ScrollingBarEntry(User) = pHit;
        else
        {
            ScrollingBarEntry(User) = nullptr;
            if (!MouseOver(User, pHit))
                pHit = nullptr;
        }
        if (pHit != nullptr && meets)
        {
            m_VCursorX[User] = static_cast<int16_t>(x);
            m_VCursorY[User] = static_cast<int16_t>(y);
        }
    }
    else
    {
        tMLBaseControl* pBefore = m_pHighlightBeforeMouseOver[User];
        SetHighlight(User, HIGHLIGHTCHANGE_MOUSE, nullptr, -1, true);
        m_pHighlightBeforeMouseOver[User] = pBefore;
    }
    rLib.SetMouseMoved(User, false);
}

bool tMLScreen::MouseOver(long User, tMLBaseControl* pControl)
{
    if (CallEvent(tMenuLib::EVENT_MOUSEHIGHLIGHT, User, pControl, m_pHighlightBeforeMouseOver[User]) != nullptr)
        return false;
    if (m_pHighlighted[User] == pControl)
        return true;
    tMLBaseControl* pOld = m_pHighlighted[User];
    tMLBaseControl* pOldBefore = m_pHighlightBeforeMouseOver[User];
    SetHighlight(User, HIGHLIGHTCHANGE_MOUSE, pControl, -1, true);
    if (pControl->GetStyle() != nullptr)
        pControl->GetStyle()->PlayOver();
    // A pointer-only control leaves direction buttons to continue from the last control they can reach.
    if (MouseOnly(pControl))
        m_pHighlightBeforeMouseOver[User] = pOld != nullptr && !MouseOnly(pOld) ? pOld : pOldBefore;
    return true;
}

void tMLScreen::ReceivedDigitalInput(long User)
{
    if (User < 0 || User >= tMenuLib::MAXUSERS)
        return;
    tMLBaseControl* pBefore = m_pHighlightBeforeMouseOver[User];
    if (pBefore != nullptr && pBefore != m_pHighlighted[User])
        SetHighlight(User, HIGHLIGHTCHANGE_CURSOR, pBefore, -1, true);
}

tMLBaseControl* tMLScreen::GetHighlightedBeforeMouseOver(long User) const
{
    return User >= 0 && User < tMenuLib::MAXUSERS ? m_pHighlightBeforeMouseOver[User] : nullptr;
}
