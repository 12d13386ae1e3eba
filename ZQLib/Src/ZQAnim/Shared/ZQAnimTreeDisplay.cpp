// The asset browser's display of an animation tree: the hierarchy drawn as a tree with connector lines and boxes,
// and the interactive menu that walks the groups and shows, for the highlighted animation, its skeleton roots and
// its event tracks.
#include "ZQ2D/ZQ2D.h"
#include "ZQAnim/ZQAnim.h"
#include "ZQAnim/ZQAnimTree.h"
#include "ZQFont/ZQFont.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQInput/ZQInput.h"
#include "ZQScreen/ZQScreen.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr float LINE = 14.0f;
constexpr float TOP = 20.0f;
constexpr float VISIBLE = 378.0f; // trunc((400 - 20) / 14) x 14
// The selected row may stand 20 rows down before the picture begins to scroll.
constexpr float CUTOFF = 280.0f;  // trunc(0.75 x 378 / 14) x 14

void Line(float x0, float y0, float x1, float y1)
{
    ZQ2D_PlotLine(tZQ2DCoord{x0, y0}, tZQ2DCoord{x1, y1}, 0xFFFFFFFFu, 1.0f);
}

void Text(float x, float y, uint32_t Colour, const char* pText)
{
    const zqfontstyle style(Colour);
    ZQFont_Plot(&style, 640.0f, x, y, pText, true, nullptr);
}
} // namespace

// ---- The tree picture ------------------------------------------------------------------------------------------

void tZQAnimTree::Draw2DPoly(float x, float y, float w, float h, unsigned long color)
{
    tZQ2DCoordCol c[4];
    const auto col = static_cast<uint32_t>(color);
    // A strip shares an edge between its two triangles, so the corners run left to right along the
    // top and then along the bottom. Going round the outline would leave part of the rectangle
    // uncovered.
    c[0].Set(x, y, col);
    c[1].Set(x + w, y, col);
    c[2].Set(x, y + h, col);
    c[3].Set(x + w, y + h, col);
    ZQ2D_PlotStrip(c, 4, static_cast<tZQ2DPlotType>(1));
}

// Lays out the rows without drawing: stores each row's y and returns the y below the last one. A
// root at 0 with two leaf children puts them at 14 and 28 and returns 42. A collapsed group takes
// one row, and the groups under it keep the y they had.
float tZQAnimGroup::FindLength(float y)
{
    m_Y = y;
    float next = y + LINE;
    if (m_Expand)
        for (tZQAnimGroup* c = m_pChildren; c != nullptr; c = c->m_pNext)
            next = c->FindLength(next);
    return next;
}

// The flag goes to this group alone; the groups below it are hidden even when bVisible is true, as
// the recursion passes false.
void tZQAnimGroup::SetVisibility(bool bVisible)
{
    m_Visible = bVisible;
    for (tZQAnimGroup* c = m_pChildren; c != nullptr; c = c->m_pNext)
        c->SetVisibility(false);
}

// Draws this group and then its children, each a row further down and 20 to the right, and returns
// the next free row. The position is stored because the children and the next sibling start their
// connector lines from it.
float tZQAnimGroup::Display(float x, float y)
{
    m_X = x;
    m_Y = y;
    m_Visible = true;
    // The children are drawn whatever this flag held, so setting it makes the next FindLength
    // count the same rows.
    m_Expand = true;
    char text[96];
    if (!m_Selected)
        Text(x, y, 0xDCDCDCFFu, m_Descrip);
    else
    {
        // The position of a leaf's animation is shown counting from 1: a selected index of 0 among
        // five reads "1 of 5".
        if (m_pChildren != nullptr)
            std::snprintf(text, sizeof text, "%s", m_Descrip);
        else if (NumAnims() > 0)
            std::snprintf(text, sizeof text, "%s : %ld of %ld", m_Descrip, m_SelectedAnimID + 1, NumAnims());
        else
            std::snprintf(text, sizeof text, "%s : no anims", m_Descrip);
        Text(x, y, 0xFF2828FFu, text);
    }
    // Cleared first and set again with the box, since the next sibling reads it to start its line
    // below the box.
    m_Boxed = false;
    if (m_pParent != nullptr)
    {
        // The line comes down from the middle of the previous sibling's row, 4 lower if that has a
        // box, or from the row below the parent for a first child. Siblings are drawn in order, so
        // m_pPrev already holds this frame's values.
        const float x0 = m_pParent->m_X + 8.0f;
        float y0 = m_pPrev != nullptr ? m_pPrev->m_Y + 7.0f + (m_pPrev->m_Boxed ? 3.0f + 1.0f : 0.0f)
                                      : m_pParent->m_Y + LINE;
        // In a scrolled tree the sibling or parent can lie above the picture; the line then starts
        // at its top edge and not over the file name.
        y0 = std::max(y0, TOP);
        Line(x0, y0, x0, y + 7.0f);
        Line(x0, y + 7.0f, x - 2.0f, y + 7.0f);
        if (m_pChildren != nullptr || NumAnims() > 0)
        {
            // A child stands 20 to the right of its parent, so x - 12 is the connector's x0, and
            // taking off 3 more puts the box around the line.
            tZQAnimTree::Draw2DPoly(x - 12.0f - 3.0f, y + 7.0f - 3.0f, 7.0f, 7.0f,
                                    m_pChildren != nullptr ? 0x141480FFu : 0xFFFF28FFu);
            m_Boxed = true;
        }
    }
    float next = y + LINE;
    for (tZQAnimGroup* c = m_pChildren; c != nullptr; c = c->m_pNext)
        next = c->Display(x + 20.0f, next);
    return next;
}

void tZQAnimTree::DisplayTree(float X, float, float ExtraX, float ExtraY)
{
    // Laid out from zero, so the y values can be compared with the window sizes. With 40 rows the
    // length is 560. A selection at 420 has 140 left below it, more than 98, and is held at the
    // cutoff by an offset of -140. One at 476 has 84 left, so the offset is 378 - 560 = -182 and
    // the last row sits at the bottom.
    const float length = FindLength(0.0f);
    const tZQAnimGroup* pSelected = GetSelectGroup();
    const float selectedY = pSelected != nullptr ? pSelected->m_Y : 0.0f;
    float offset = 0.0f;
    if (length < VISIBLE || selectedY <= CUTOFF)
        offset = 0.0f;
    else if (length - selectedY <= VISIBLE - CUTOFF)
        offset = VISIBLE - length;
    else
        offset = CUTOFF - selectedY;
    Text(X + ExtraX, TOP - LINE, 0xFFFFFFFFu, m_Filename);
    m_Visible = true;
    if (m_pSelectGroup != nullptr)
        m_pSelectGroup->m_Visible = true;
    // Replaces the y values of the layout with screen positions, which is why the offset had to be
    // worked out before.
    Display(X + ExtraX, offset + TOP + ExtraY);
}

void tZQAnimTree::Preview(float& X, float& Y)
{
    DisplayTree(0.0f, 0.0f, X, Y);
}

void tZQAnimTree::DebugSelectAsset(tZQAssetDebugList& rList)
{
    // The tree goes along as user data, which the static DisplayTree casts back.
    rList.AddRow(nullptr, DisplayTree, this, nullptr, "Display Tree");
}

// ---- The interactive menu --------------------------------------------------------------------------------------

bool ZQAnimTree_InGroup(tZQAnim* pAnim, tZQAnimGroup* pGroup)
{
    if (pAnim == nullptr || pGroup == nullptr)
        return false;
    // The search needs room for the path it writes, though just the found group matters here.
    char path[tZQAnimGroup::PATH_SIZE];
    tZQAnimGroup* pFound = nullptr;
    // A group's search goes on through its following siblings; the answer counts only for the group itself.
    return pGroup->FindAnim(pAnim, path, &pFound) != -1 && pFound == pGroup;
}

namespace
{
// Whether the level lists animations of its own: its first lies directly in it.
bool HasOwnAnims(tZQAnimGroup* pLevel)
{
    return pLevel->NumAnims() > 0 && ZQAnimTree_InGroup(pLevel->GetAnim(0), pLevel);
}

// Gives null for a level without children, which SelectPrev takes as nowhere to go.
tZQAnimGroup* LastChild(tZQAnimGroup* pLevel)
{
    tZQAnimGroup* p = pLevel->GetChildren();
    while (p != nullptr && p->GetNext() != nullptr)
        p = p->GetNext();
    return p;
}

// The highlight has two forms: a group with an ID of -1, or a null group with an animation's ID.
// This switches to the second, so the level must have at least one animation.
void HighlightFirstAnim(tMenuAnimTree& rMenu)
{
    rMenu.m_pHighlightGroup = nullptr;
    rMenu.m_HighlightAnim = rMenu.m_pCurrentLevel->GetAnimID(0);
}
} // namespace

// Steps down through the child groups and then through the level's own animations, and stays put
// at the end.
void ZQAnimTree_SelectNext(tMenuAnimTree& rMenu, tZQAnimTree*)
{
    tZQAnimGroup* pLevel = rMenu.m_pCurrentLevel;
    if (pLevel == nullptr)
        return;
    if (rMenu.m_pHighlightGroup != nullptr)
    {
        if (rMenu.m_pHighlightGroup->GetNext() != nullptr)
            rMenu.m_pHighlightGroup = rMenu.m_pHighlightGroup->GetNext();
        else if (HasOwnAnims(pLevel))
            HighlightFirstAnim(rMenu);
        return;
    }
    if (rMenu.m_HighlightAnim < 0 || !HasOwnAnims(pLevel))
        return;
    // The highlight is kept as an ID, so its position is its distance from the level's first ID:
    // 42 in a level that begins at 40 is position 2. This relies on the IDs of a level being
    // consecutive.
    const long position = rMenu.m_HighlightAnim - pLevel->GetAnimID(0);
    if (position + 1 < pLevel->NumAnims())
        rMenu.m_HighlightAnim = pLevel->GetAnimID(position + 1);
}

void ZQAnimTree_SelectPrev(tMenuAnimTree& rMenu, tZQAnimTree*)
{
    tZQAnimGroup* pLevel = rMenu.m_pCurrentLevel;
    if (pLevel == nullptr)
        return;
    if (rMenu.m_pHighlightGroup != nullptr)
    {
        if (rMenu.m_pHighlightGroup->m_pPrev != nullptr)
            rMenu.m_pHighlightGroup = rMenu.m_pHighlightGroup->m_pPrev;
        return;
    }
    if (rMenu.m_HighlightAnim < 0)
        return;
    const long position = rMenu.m_HighlightAnim - pLevel->GetAnimID(0);
    // From the first animation, or from an ID outside the level, the highlight moves up to the
    // last child group. In a level without children it stays where it is.
    if (position > 0 && position < pLevel->NumAnims())
        rMenu.m_HighlightAnim = pLevel->GetAnimID(position - 1);
    else if (tZQAnimGroup* pLast = LastChild(pLevel))
    {
        rMenu.m_pHighlightGroup = pLast;
        rMenu.m_HighlightAnim = -1;
    }
}

// A tree without groups starts with nothing highlighted, and both step functions then leave the
// menu as it is.
void ZQAnimTree_MenuStart(tMenuAnimTree& rMenu, tZQAnimTree* pTree)
{
    rMenu.m_pCurrentLevel = pTree;
    rMenu.m_pHighlightGroup = pTree->GetChildren();
    rMenu.m_HighlightAnim = -1;
}

// Acts on one action per call, the first that matches in this order. It returns false for BACK at
// a level without a parent, and that ends the display loop.
bool ZQAnimTree_MenuAction(tMenuAnimTree& rMenu, tZQAnimTree* pTree, uint32_t Pressed)
{
    if (Pressed & tZQInput::ACTION_BACK)
    {
        tZQAnimGroup* pParent = rMenu.m_pCurrentLevel != nullptr ? rMenu.m_pCurrentLevel->GetParent() : nullptr;
        if (pParent == nullptr)
            return false;
        rMenu.m_pCurrentLevel = pParent;
        // Going back highlights the first child of the parent, not the group just left.
        rMenu.m_pHighlightGroup = pParent->GetChildren();
        rMenu.m_HighlightAnim = -1;
    }
    else if (Pressed & tZQInput::ACTION_DOWN)
        ZQAnimTree_SelectNext(rMenu, pTree);
    else if (Pressed & tZQInput::ACTION_UP)
        ZQAnimTree_SelectPrev(rMenu, pTree);
    else if (Pressed & tZQInput::ACTION_WINGRIGHT)
        for (int i = 0; i < 10; ++i)
            ZQAnimTree_SelectNext(rMenu, pTree);
    else if (Pressed & tZQInput::ACTION_WINGLEFT)
        for (int i = 0; i < 10; ++i)
            ZQAnimTree_SelectPrev(rMenu, pTree);
    else if (Pressed & tZQInput::ACTION_SELECT)
    {
        // Null while an animation is highlighted, so SELECT does nothing there. A group with
        // neither children nor animations cannot be entered either.
        tZQAnimGroup* pGroup = rMenu.m_pHighlightGroup;
        if (pGroup != nullptr && (pGroup->GetChildren() != nullptr || pGroup->NumAnims() > 0))
        {
            rMenu.m_pCurrentLevel = pGroup;
            if (pGroup->GetChildren() != nullptr)
            {
                rMenu.m_pHighlightGroup = pGroup->GetChildren();
                rMenu.m_HighlightAnim = -1;
            }
            else
                HighlightFirstAnim(rMenu);
        }
    }
    return true;
}

// Lists the rows in the order in which the step functions walk them, so the highlight moves evenly
// down the screen.
void ZQAnimTree_DrawMenu(tMenuAnimTree& rMenu)
{
    tZQAnimGroup* pLevel = rMenu.m_pCurrentLevel;
    if (pLevel == nullptr)
        return;
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    const float h = ZQFont_GetHeight(nullptr, true);
    const float x = screen.TopLeft.X + 32.0f;
    float y = screen.TopLeft.Y + 32.0f;
    char path[tZQAnimGroup::PATH_SIZE];
    pLevel->GetAnimGroupPath(path, sizeof path, true);
    Text(x, y, 0xFFFFFFFFu, path);
    y += h;
    for (tZQAnimGroup* c = pLevel->GetChildren(); c != nullptr; c = c->GetNext())
    {
        Text(x + 32.0f, y, c == rMenu.m_pHighlightGroup ? 0xFFFF00FFu : 0xFFFFFFFFu, c->GetDescrip());
        y += h;
    }
    if (!HasOwnAnims(pLevel))
        return;
    char text[32];
    for (long i = 0; i < pLevel->NumAnims(); ++i)
    {
        const long id = pLevel->GetAnimID(i);
        std::snprintf(text, sizeof text, "Anim ID: %ld", id);
        Text(x + 32.0f, y,
             rMenu.m_pHighlightGroup == nullptr && id == rMenu.m_HighlightAnim ? 0xFFFF00FFu : 0x64FF64FFu, text);
        y += h;
    }
}

void ZQAnimTree_DrawAnimInfo(tZQAnim* pAnim)
{
    if (pAnim == nullptr)
        return;
    tZQ2DBox screen;
    ZQ2D_GetScreenRect(&screen);
    const float h = ZQFont_GetHeight(nullptr, true);
    const float x = screen.BotRight.X - 240.0f;
    float y = screen.TopLeft.Y + 32.0f;
    char text[96];
    if (const tZQAnimSkel* pSkel = pAnim->Skeleton())
        for (long r = 0; r < pSkel->NumRoots(); ++r)
        {
            std::snprintf(text, sizeof text, "Root: %ld", r);
            Text(x, y, 0xFFFFFFFFu, text);
            y += h;
            const long first = pSkel->RootOffset(r);
            // The second bound stops at the skeleton's last node, even if a root's size reaches
            // past it.
            for (long n = first; n < first + pSkel->RootSize(r) && n < pSkel->NumNodes(); ++n)
            {
                Text(x + 32.0f, y, 0xFFFFFFFFu, pSkel->Node(n)->Name());
                y += h;
            }
        }
    y += h;
    for (long t = 0; t < pAnim->GetNumEventTracks(); ++t)
    {
        const tZQAnimEventTrack* pTrack = pAnim->GetEventTrack(t);
        if (pTrack == nullptr)
            continue;
        std::snprintf(text, sizeof text, "Event: %s", pTrack->GetName());
        Text(x, y, 0xFFFFFFFFu, text);
        y += h;
        for (long e = 0; e < pTrack->GetNumEvents(); ++e)
        {
            const tZQAnimEventTrack::tEvent* pEvent = pTrack->GetEvent(e);
            // Values and formats are paired by index, so both arrays must keep the same order.
            const double values[3] = {pEvent->GetFrame(), pEvent->GetValue(), pEvent->GetDuration()};
            const char* formats[3] = {"Frame: %.1f", "Value: %.1f", "Duration: %.1f"};
            for (int i = 0; i < 3; ++i)
            {
                std::snprintf(text, sizeof text, formats[i], values[i]);
                Text(x + 32.0f, y, 0xFFFFFFFFu, text);
                y += h;
            }
            std::snprintf(text, sizeof text, "Name: %s", pEvent->GetName());
            Text(x + 32.0f, y, 0xFFFFFFFFu, text);
            y += h;
        }
    }
}

// Runs its own loop until BACK is pressed at the root. With no input or no first user the loop
// does not start and the call returns at once.
tZQAssetDebugList::RetType tZQAnimTree::DisplayTree(void* pUserData)
{
    auto* pTree = static_cast<tZQAnimTree*>(pUserData);
    tMenuAnimTree menu;
    ZQAnimTree_MenuStart(menu, pTree);
    tZQInput* pInput = tZQInput::Get();
    tZQInput::tUser* pUser = pInput != nullptr ? pInput->GetUser(0) : nullptr;
    uint32_t previous = 0;
    while (pUser != nullptr)
    {
        const tZQInput::tReadData* pData = pUser->ReadInput();
        const uint32_t pressed = pData != nullptr ? pData->m_Pressed : 0;
        // One step per press: nothing acts while an action was down in the frame before.
        if (previous == 0 && pressed != 0 && !ZQAnimTree_MenuAction(menu, pTree, pressed))
            break;
        previous = pressed;
        ZQAnimTree_DrawMenu(menu);
        // GetAnim wants a position in the level, so the first ID is taken off the highlighted one.
        if (menu.m_pHighlightGroup == nullptr && menu.m_HighlightAnim >= 0 && menu.m_pCurrentLevel != nullptr)
            ZQAnimTree_DrawAnimInfo(
                menu.m_pCurrentLevel->GetAnim(menu.m_HighlightAnim - menu.m_pCurrentLevel->GetAnimID(0)));
        ZQScreen_Ready();
    }
    return tZQAssetDebugList::RETTYPE_NONE;
}
