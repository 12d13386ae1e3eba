/*
 * Drags a thumb, together with the other thumbs of its radio group, inside their parent control.
 * StartDrag records where each thumb lies relative to the pointer, then repeated Poll calls move
 * the group while select is held and report to the thumb's select function. GetRatioX and SetTo
 * convert between a position and a fraction of the group's free travel. The state is static, so
 * one drag runs at a time.
 */
#include "Code/Main/Drag.h"

#include "MenuLib/MLAnim.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MenuLib.h"
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQInput/ZQInput.h"

tDrag::tDragState tDrag::m_DragState = tDrag::DRAGSTATE_NOTSTARTED;
tMLBaseControl* tDrag::m_pBounds = nullptr;
tMLBaseControl* tDrag::m_pCurrentColouringThumb = nullptr;
long tDrag::m_pRadioGroup = 0;
long tDrag::m_NumThumbs = 0;
long tDrag::m_StartX = 0;
long tDrag::m_StartY = 0;
long tDrag::m_MainThumbIndex = 0;
bool tDrag::m_Dragging = false;
tDrag::tColouringThumbInfo tDrag::m_pThumbs[tDrag::MAX_THUMBS] = {};
// Box around the group, measured from the dragged thumb's top left corner. It stays valid during a
// drag because the thumbs move together.
tZQ2DBox tDrag::m_ThumbBounds = {};

namespace
{
// A thumb of pThumb's group: a child of its parent in the same radio group with an even select parameter.
bool InGroup(const tMLBaseControl* pChild, const tMLBaseControl* pThumb)
{
    // The low bit must be clear: a parameter of 4 belongs to the group, 5 does not.
    return pChild->GetRadioGroup() == pThumb->GetRadioGroup() && (pChild->GetSelectFnParam() & 1) == 0;
}

// Calls fn on each thumb of pThumb's group, in child order, at most MAX_THUMBS of them.
template <typename tFn> void ForEachThumb(tMLBaseControl* pThumb, tFn fn)
{
    // Counts matching children only, so indices have no gaps. m_pThumbs relies on a thumb getting
    // the same index on each walk, which holds while the child list is unchanged.
    long count = 0;
    for (tMLBaseControl* pChild = pThumb->GetParent()->GetChild(); pChild != nullptr && count < tDrag::MAX_THUMBS;
         pChild = pChild->GetNext())
        if (InGroup(pChild, pThumb))
            fn(pChild, count++);
}

tZQInput::tReadData* MenuUserSample(long MenuUser)
{
    const long user = tMenuLib::Get().GetCurrentUser(MenuUser);
    // A negative user must stop here, since the cast below would turn it into a huge index.
    if (user < 0)
        return nullptr;
    tZQInput::tUser* pUser = tZQInput::Get()->GetUser(static_cast<uint32_t>(user));
    return pUser != nullptr ? pUser->ReadInput() : nullptr;
}
} // namespace

bool tDrag::StartDrag(tMLBaseControl* pThumbCtrl, long MenuUser)
{
    ZQASSERT(pThumbCtrl != nullptr && pThumbCtrl->GetParent() != nullptr, "pThumbCtrl->GetParent()");
    if (pThumbCtrl == nullptr || pThumbCtrl->GetParent() == nullptr || m_pCurrentColouringThumb != nullptr)
        return false;
    // Set before the walk below, which compares each child with it to find m_MainThumbIndex.
    m_pCurrentColouringThumb = pThumbCtrl;
    const tZQInput::tReadData* pSample = MenuUserSample(MenuUser);
    m_StartX = pSample != nullptr ? static_cast<long>(pSample->m_XCursor) : 0;
    m_StartY = pSample != nullptr ? static_cast<long>(pSample->m_YCursor) : 0;
    m_pBounds = pThumbCtrl->GetParent();
    m_pRadioGroup = pThumbCtrl->GetRadioGroup();
    m_NumThumbs = 0;
    m_MainThumbIndex = 0;
    ForEachThumb(pThumbCtrl,
                 [](tMLBaseControl* pChild, long index)
                 {
                     // Adding this offset to a later pointer position gives the thumb's new place
                     // without a jump: pointer 200 and thumb 150 give -50, so pointer 230 puts the
                     // thumb at 180.
                     m_pThumbs[index].m_OffsetX = pChild->GetRelativeX() - m_StartX;
                     m_pThumbs[index].m_OffsetY = pChild->GetRelativeY() - m_StartY;
                     if (pChild == m_pCurrentColouringThumb)
                         m_MainThumbIndex = index;
                     // Removes position animations that could move the thumb against the pointer.
                     // The loop ends once Find has none left for this child.
                     while (tMLAnim2DVec* pAnim = tMLAnim2DVec::Find(tMLAnim2DVec::ANIM_POSITION, pChild, false))
                         delete pAnim;
                     m_NumThumbs = index + 1;
                 });
    CalculateThumbBounds(m_ThumbBounds, pThumbCtrl);
    m_Dragging = true;
    // Stays on until Poll sees select released.
    tMenuLib::Get().SetIgnoreMouseMovement(true);
    return true;
}

void tDrag::Poll()
{
    if (m_pCurrentColouringThumb == nullptr || !m_Dragging)
        return;
    const tZQInput::tReadData* pSample = MenuUserSample(0);
    // Returning here leaves the drag pending, so a later call with a usable sample continues it.
    if (pSample == nullptr || !pSample->IsHardwarePointer())
        return;
    tMLBaseControl* pThumb = m_pCurrentColouringThumb;
    if ((tMenuLib::Get().GetButtons(0) & tMenuLib::ACTION_SELECT) != 0)
    {
        const tColouringThumbInfo& main = m_pThumbs[m_MainThumbIndex];
        const float width = m_pBounds->GetWidth();
        const float height = m_pBounds->GetHeight();
        // Limits the main thumb so that the whole group stays inside the parent. With a width of
        // 300 and a box from -20 to 50, x is held between 20 and 250.
        const float x = ZQAlgebra_MinMax(pSample->m_XCursor + static_cast<float>(main.m_OffsetX),
                                         -m_ThumbBounds.TopLeft.X, width - m_ThumbBounds.BotRight.X);
        const float y = ZQAlgebra_MinMax(pSample->m_YCursor + static_cast<float>(main.m_OffsetY),
                                         -m_ThumbBounds.TopLeft.Y, height - m_ThumbBounds.BotRight.Y);
        ForEachThumb(pThumb,
                     [&](tMLBaseControl* pChild, long index)
                     {
                         // Thumbs beyond the number recorded at the start have no offset to use.
                         if (index >= m_NumThumbs)
                             return;
                         // Keeps the spacing from the start of the drag: with x at 250, a main
                         // offset of -10 and a thumb offset of 20, this thumb goes to 280.
                         pChild->SetRelativeX(
                             static_cast<short>(x - static_cast<float>(main.m_OffsetX - m_pThumbs[index].m_OffsetX)));
                         pChild->SetRelativeY(
                             static_cast<short>(y - static_cast<float>(main.m_OffsetY - m_pThumbs[index].m_OffsetY)));
                     });
        // Called after the whole group has moved, so the handler reads final positions.
        pThumb->CallSelectFn(nullptr, ACTION_DRAG, 0);
        return;
    }
    m_Dragging = false;
    tMenuLib::Get().SetIgnoreMouseMovement(false);
    // The current thumb is still set during this call, so the handler can pass null to GetRatioX
    // or SetTo.
    pThumb->CallSelectFn(nullptr, ACTION_DRAGEND, 0);
    // The drag-end handler may have started a new drag of the same thumb.
    if (!m_Dragging || m_pCurrentColouringThumb != pThumb)
        m_pCurrentColouringThumb = nullptr;
}

void tDrag::CalculateThumbBounds(tZQ2DBox& rBox, tMLBaseControl* pThumb)
{
    // Starting from zero keeps the top left at or below zero. For a thumb at 100, with others at
    // 80 and 130, all 20 wide, X runs from -20 to 50.
    rBox = tZQ2DBox{{0.0f, 0.0f}, {0.0f, 0.0f}};
    ForEachThumb(pThumb,
                 [&](tMLBaseControl* pChild, long)
                 {
                     const float dx = static_cast<float>(pChild->GetRelativeX() - pThumb->GetRelativeX());
                     const float dy = static_cast<float>(pChild->GetRelativeY() - pThumb->GetRelativeY());
                     rBox.TopLeft.X = ZQAlgebra_Min(rBox.TopLeft.X, dx);
                     rBox.TopLeft.Y = ZQAlgebra_Min(rBox.TopLeft.Y, dy);
                     rBox.BotRight.X = ZQAlgebra_Max(rBox.BotRight.X, dx + pChild->GetWidth());
                     rBox.BotRight.Y = ZQAlgebra_Max(rBox.BotRight.Y, dy + pChild->GetHeight());
                 });
}

float tDrag::GetRatioX(tMLBaseControl* pThumb)
{
    // The stored box serves the current thumb; another thumb gets its own, leaving the drag's box
    // untouched.
    tZQ2DBox box = m_ThumbBounds;
    if (pThumb == nullptr)
        pThumb = m_pCurrentColouringThumb;
    else if (pThumb != m_pCurrentColouringThumb)
        CalculateThumbBounds(box, pThumb);
    if (pThumb == nullptr || pThumb->GetParent() == nullptr)
        return 0.0f;
    // Travel is the room left once the group is placed. A parent 300 wide and a box from -20 to 50
    // leave 230, so a thumb at 135 gives (135 - 20) / 230 = 0.5.
    const float travel = pThumb->GetParent()->GetWidth() - (box.BotRight.X - box.TopLeft.X);
    return (pThumb->GetRelativeX() + box.TopLeft.X) / travel;
}

void tDrag::SetTo(float RatioX, float RatioY, tMLBaseControl* pThumb)
{
    if (pThumb == nullptr)
        pThumb = m_pCurrentColouringThumb;
    if (pThumb == nullptr || pThumb->GetParent() == nullptr)
        return;
    tZQ2DBox box;
    CalculateThumbBounds(box, pThumb);
    const tMLBaseControl* pParent = pThumb->GetParent();
    // Reverses GetRatioX: 0.5 of 230 puts the box at 115, and taking off its -20 offset puts the
    // thumb at 135.
    const float left = RatioX * (pParent->GetWidth() - (box.BotRight.X - box.TopLeft.X));
    const float top = RatioY * (pParent->GetHeight() - (box.BotRight.Y - box.TopLeft.Y));
    // The thumb sits at the box's start less the box's own offset; each other thumb keeps its offset from it.
    const float thumbX = left - box.TopLeft.X;
    const float thumbY = top - box.TopLeft.Y;
    // Saved before the walk because it moves pThumb too; reading its position afterwards would
    // spoil the spacing of the children that follow.
    const short fromX = pThumb->GetRelativeX();
    const short fromY = pThumb->GetRelativeY();
    ForEachThumb(pThumb,
                 [&](tMLBaseControl* pChild, long)
                 {
                     const float dx = static_cast<float>(pChild->GetRelativeX() - fromX);
                     const float dy = static_cast<float>(pChild->GetRelativeY() - fromY);
                     pChild->SetRelativeX(static_cast<short>(thumbX + dx));
                     pChild->SetRelativeY(static_cast<short>(thumbY + dy));
                 });
}
