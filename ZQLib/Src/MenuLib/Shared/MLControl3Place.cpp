// The 3D control's place in 3D: its world node positioned and scaled from the layout box, its bounding box, the
// plane its children are drawn and hit-tested on, the separate drawing of its content into its screen rectangle,
// and the cursor ray tested against the control.
#include "MenuLib/MLControl3.h"

#include "MenuLib/MLCursorInfo.h"
#include "MenuLib/MLStyle.h"
#include "MenuLib/MenuLib.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQSys/ZQSys.h"
#include "ZQWorld/ZQWorldNode.h"
#include "ZQWorld/ZQWorldVolumes.h"

#include <algorithm>

namespace
{
// The result is null for a null node and for one whose process API is not a bounding box, so
// callers have to test it.
tZQWorldAPI_BoundingBox* BoxOf(tZQWorldNode_List* pNode)
{
    return pNode != nullptr ? dynamic_cast<tZQWorldAPI_BoundingBox*>(pNode->GetZQWorldProcessAPI()) : nullptr;
}

// The box is centred on the node's origin: a W of 200 runs from -100 to 100. Nodes without a
// bounding box are left as they are.
void SetBox(tZQWorldNode_List* pNode, float W, float H, float D)
{
    if (tZQWorldAPI_BoundingBox* pBox = BoxOf(pNode))
    {
        pBox->GetBoundBox().m_Min = zqvector(-0.5f * W, -0.5f * H, -0.5f * D);
        pBox->GetBoundBox().m_Max = zqvector(0.5f * W, 0.5f * H, 0.5f * D);
    }
}
} // namespace

// On false, pOut has not been written. The product of world matrix and m_Negate is formed the same
// way in Draw and TransformCursor; change all three together, or drawing and hit testing will use
// different planes.
bool tMLControl3::GetNodeMatrix(tMLBaseControl* pControl, msmatrix* pOut)
{
    if (pControl == nullptr || pControl->GetCtrlType() != CTRLTYPE_CONTROL3)
        return false;
    auto* c = static_cast<tMLControl3*>(pControl);
    if (c->m_Node == NODE_NONE)
        return false;
    // Screen space is decided before the node is looked up, so such a control needs no node
    // pointer here.
    if (c->m_ScreenSpace)
    {
        *pOut = *tMenuLib::GetScreenSpaceMatrix(50.0f);
        return true;
    }
    tZQWorldNode_List* pNode = c->m_Node == NODE_ANIM ? c->m_pAnimNode : c->m_pWorldNode;
    const msmatrix* pWorld = pNode != nullptr ? pNode->GetWorldMatrix() : nullptr;
    if (pWorld == nullptr)
        return false;
    ZQMatrix_Multiply(pOut, pWorld, &m_Negate);
    return true;
}

// A dimension of zero counts as not given, and CalculateScale derives it from the layout box.
void tMLControl3::SetInternalSize(float W, float H, float D)
{
    m_InternalWidth = W;
    m_InternalHeight = H;
    m_InternalDepth = D;
    CalculateScale();
}

// Fits the internal size to the layout box and sizes the bounding box in unscaled units, so that
// box times scale gives the layout size. For a 200 by 100 control with only an internal width of
// 50, sx is 4, sy copies it, H becomes 25, and with no initial depth D is 100 at scale 1.
void tMLControl3::CalculateScale()
{
    const float w = static_cast<float>(GetWidth());
    const float h = static_cast<float>(GetHeight());
    float sx = 1.0f, sy = 1.0f, sz = 1.0f;
    float W = m_InternalWidth, H = m_InternalHeight, D = m_InternalDepth;
    if (m_InternalWidth != 0.0f)
        sx = w / m_InternalWidth;
    else
        W = w;
    if (m_InternalHeight != 0.0f)
    {
        sy = h / m_InternalHeight;
        if (m_InternalWidth == 0.0f)
        {
            // With only a height given, its scale is used across as well, keeping proportions: 200
            // by 100 with an internal height of 20 gives a scale of 5 and a W of 40.
            sx = sy;
            W = w / sx;
        }
    }
    else
    {
        // If neither width nor height was given, sx is still 1 here and H is simply the layout
        // height.
        sy = sx;
        H = h / sy;
    }
    const float controlDepth = m_InitialDepth != 0.0f ? m_InitialDepth : std::min(w, h);
    if (m_InternalDepth != 0.0f)
    {
        sz = controlDepth / m_InternalDepth;
        if (m_InternalWidth == 0.0f && m_InternalHeight == 0.0f)
        {
            // Depth is the only size given, so its scale replaces the 1 held by the other two
            // axes, and W and H are recomputed to match.
            sy = sx = sz;
            H = h / sy;
            W = w / sx;
        }
    }
    else
        D = controlDepth;
    // A nested control's parent already flipped y and z.
    const float negate = GetParentControl3() != nullptr ? 1.0f : -1.0f;
    if (m_pWorldNode != nullptr)
        m_pWorldNode->GetLocator().SetScale(sx, negate * sy, negate * sz);
    SetBox(m_pWorldNode, W, H, D);
}

bool tMLControl3::SetVerticalPosition()
{
    const bool r = tMLBaseControl::SetVerticalPosition();
    CheckLinkedToScrenWorldNode();
    // With a matrix source the node stays at the origin at unit size, with y and z flipped, and
    // the internal size plays no part.
    if (m_pDS[VAR_MATRIX] != nullptr)
    {
        if (m_pWorldNode != nullptr)
        {
            m_pWorldNode->GetLocator().SetPosition(0.0f, 0.0f, 0.0f);
            m_pWorldNode->GetLocator().SetScale(1.0f, -1.0f, -1.0f);
        }
        SetBox(m_pWorldNode, static_cast<float>(GetWidth()), static_cast<float>(GetHeight()), 1.0f);
    }
    else
    {
        UpdatePosition();
        CalculateScale();
    }
    return r;
}

void tMLControl3::UpdatePosition()
{
    if (m_bUpdatePosition && m_pWorldNode != nullptr)
    {
        tZQLocator& l = m_pWorldNode->GetLocator();
        if (m_pDS[VAR_MATRIX] != nullptr)
        {
            l.SetPosition(0.0f, 0.0f, 0.0f);
            l.SetScale(1.0f, -1.0f, -1.0f);
        }
        else
        {
            // The layout supplies only x and y; the z already in the locator is kept.
            const zqvector* pPos = l.GetPosition();
            const float z = pPos != nullptr ? pPos->Z : 0.0f;
            float X = static_cast<float>(GetScreenX());
            float Y = static_cast<float>(GetScreenY());
            const float w = static_cast<float>(GetWidth());
            const float h = static_cast<float>(GetHeight());
            // Nested controls are placed from the parent's centre with y reversed. In a 400 by 300
            // parent, a 100 by 50 child at 20, 30 gets X = -180 and Y = 70, so its centre lands at
            // -130, 95.
            if (tMLBaseControl* P = GetParentControl3())
            {
                X = X - static_cast<float>(P->GetWidth() / 2);
                Y = static_cast<float>(P->GetHeight() / 2) - Y - h;
            }
            l.SetPosition(X + 0.5f * w, Y + 0.5f * h, z);
        }
        m_pWorldNode->SetDirty();
    }
    tMLBaseControl::UpdatePosition();
    // Set even when the node was not moved; Draw holds back RenderModel until then.
    m_PositionSet = true;
}

// Draws the content through the base class on the node's plane. The 3D matrix, render offset and
// clip zone are shared drawing state, so each one changed here must be put back before returning.
uint8_t tMLControl3::Draw(tMLBaseControl* pHighlighted, unsigned char Alpha, unsigned long Colour)
{
    if (m_Node == NODE_NONE)
        return tMLBaseControl::Draw(pHighlighted, Alpha, Colour);
    msmatrix saved3D;
    // The matrix is copied by value because the pointer may refer to the storage that ZQ2D_Set3D
    // changes. A null pointer is remembered too and restored as null.
    const msmatrix* pSaved = ZQ2D_Get3D();
    if (pSaved != nullptr)
        saved3D = *pSaved;
    const short savedX = GetRenderOffsetX(), savedY = GetRenderOffsetY();
    const float w = static_cast<float>(GetWidth()), h = static_cast<float>(GetHeight());
    const float il = GetStyle() != nullptr ? static_cast<float>(GetStyle()->GetInternalLeft()) : 0.0f;
    const float it = GetStyle() != nullptr ? static_cast<float>(GetStyle()->GetInternalTop()) : 0.0f;
    // Cancels the control's relative position and style inset, then moves back half its size, so
    // the content is centred on the matrix origin. Relative x 30, inset 4 and width 100 give -84.
    SetRenderOffset(static_cast<short>(static_cast<long>((-static_cast<float>(GetRelativeX()) - il) - 0.5f * w)),
                    static_cast<short>(static_cast<long>(-static_cast<float>(GetRelativeY()) - 0.5f * h - it)));

    msmatrix M = *ZQMatrix_GetUnity();
    tZQWorldNode_List* pNode = m_Node == NODE_WORLD ? m_pWorldNode : m_pAnimNode;
    if (m_ScreenSpace)
        M = *tMenuLib::GetScreenSpaceMatrix(50.0f);
    else if (pNode != nullptr)
        ZQMatrix_Multiply(&M, pNode->GetWorldMatrix(), &m_Negate);
    msmatrix use = M;
    // Applies only when both matrix and origin variables are present. Content 100 wide spans -50
    // to 50; horizontal origin 0 shifts it by 50, to 0 to 100, and origin 2 by -50, to -100 to 0.
    // Other values leave it centred.
    if (m_pVariable[VAR_MATRIX] != nullptr && m_pVariable[VAR_ORIGIN] != nullptr)
    {
        float jx = 0.0f, jy = 0.0f;
        if (m_Origin.GetHoriz() == 0)
            jx = 0.5f * w;
        else if (m_Origin.GetHoriz() == 2)
            jx = -0.5f * w;
        if (m_Origin.GetVert() == 0)
            jy = 0.5f * h;
        else if (m_Origin.GetVert() == 2)
            jy = -0.5f * h;
        msmatrix T;
        ZQMatrix_CreateIT(&T, jx, jy, 0.0f);
        ZQMatrix_Multiply(&use, &M, &T);
    }
    ZQ2D_Set3D(&use);

    tZQ2DBox savedClip{};
    const bool clip = GetSoftwareClip();
    if (clip)
    {
        savedClip = GetClipZone();
        SetClipZone(nullptr);
    }
    const uint8_t r = tMLBaseControl::Draw(pHighlighted, Alpha, Colour);
    ZQ2D_Set3D(pSaved != nullptr ? &saved3D : nullptr);
    if (clip)
        SetClipZone(&savedClip);
    SetRenderOffset(savedX, savedY);
    // The model is drawn last, after the previous matrix, clip zone and offset are back.
    if (m_SeperateWorldPlot && m_PositionSet)
        RenderModel();
    return r;
}

// Only the node's centre is projected; the size comes from the layout, so the rectangle does not
// shrink with distance. Without a node, the world origin is used.
void tMLControl3::GetScreenBounds(tZQ2DBox* pBox)
{
    zqvector centre(0.0f, 0.0f, 0.0f, 1.0f);
    if (m_pWorldNode != nullptr)
    {
        const msmatrix* m = m_pWorldNode->GetWorldMatrix();
        centre = zqvector(m->m44[0][3], m->m44[1][3], m->m44[2][3], 1.0f);
    }
    zqvector S;
    float invW = 0.0f;
    ZQCamera_WorldToScreen(&centre, &S, &invW);
    const float Wv = tMenuLib::GetVirtualWidth();
    const float aspect = ZQSys_RestoreScreenAspect(ZQSYS_SCREENASPECT_NOTSUPPORTED) == ZQSYS_SCREENASPECT_WIDESCREEN
                             ? 0.5625f
                             : 0.75f;
    // Converts virtual units to pixels. If the virtual width is 640, a widescreen height is 360,
    // and on a 1280 by 720 screen both factors are 2.
    const float Hv = Wv * aspect;
    const float W = static_cast<float>(__ZQScreen.Width), H = static_cast<float>(__ZQScreen.Height);
    const float sw = (W / Wv) * static_cast<float>(GetWidth());
    const float sh = (H / Hv) * static_cast<float>(GetHeight());
    pBox->Set(S.X - 0.5f * sw, S.Y - 0.5f * sh, S.X + 0.5f * sw, S.Y + 0.5f * sh);
}

void tMLControl3::RenderModel()
{
    tZQ2DBox r;
    GetScreenBounds(&r);
    const long W = __ZQScreen.Width, H = __ZQScreen.Height;
    // The visible area is centred on 320, 240: a 1280 by 720 screen spans -320 to 960 and -120 to
    // 600.
    const float left = static_cast<float>(320 - W / 2), right = static_cast<float>(320 + W / 2);
    const float top = static_cast<float>(240 - H / 2), bottom = static_cast<float>(240 + H / 2);
    // Horizontally any overlap will do; vertically the rectangle must lie within the visible area.
    if (r.BotRight.X < left + 1.0f || r.TopLeft.X > right || r.BotRight.Y > bottom + 1.0f || r.TopLeft.Y < top)
        return;
    // The region is cleared even when there is no animation node to draw.
    ZQ2D_ClearRegion(&r, 0, 12);
    if (m_pAnimNode == nullptr)
        return;
    ZQCamera_SetCurrent(nullptr, ZQCamera_GetCurrent());
    m_pAnimNode->GetWorldMatrix();
    tZQBinSort* pSaved = tZQBinSort::GetSortBin();
    // The control's own bin must stay current through both ProcessWorld and SortMeshList;
    // restoring the old one earlier would make the sort work on the wrong bin.
    tZQBinSort::SetSortBin(&m_SortBin);
    m_pAnimNode->ProcessWorld(ZQCamera_GetCurrent(), false);
    tZQBinSort::SortMeshList(31);
    tZQBinSort::SetSortBin(pSaved);
}

void tMLControl3::TransformCursor(tMLCursorInfo& Cursor)
{
    msmatrix M;
    const float w = static_cast<float>(GetWidth()), h = static_cast<float>(GetHeight());
    if (m_ScreenSpace)
        M = *tMenuLib::GetScreenSpaceMatrix(50.0f);
    else
    {
        tZQWorldNode_List* pNode = m_Node == NODE_WORLD ? m_pWorldNode : m_Node == NODE_ANIM ? m_pAnimNode : nullptr;
        if (m_Node == NODE_NONE || pNode == nullptr)
        {
            tMLBaseControl::TransformCursor(Cursor);
            return;
        }
        ZQMatrix_Multiply(&M, pNode->GetWorldMatrix(), &m_Negate);
    }
    Cursor.ResetCursor();
    Cursor.TransformCursor(&M);
    // The matrix origin is the control's centre, so half the size is added to count from its
    // corner: in a 200 by 100 control the centre becomes 100, 50.
    Cursor.AddOffset(0.5f * w, 0.5f * h);
}

tMLBaseControl::tInside tMLControl3::IsPointInside(const tMLCursorInfo& Cursor)
{
    tZQWorldAPI_BoundingBox* pBox = BoxOf(m_pWorldNode);
    if (pBox == nullptr)
        return INSIDE_False;
    zqvector dir;
    Cursor.GetDirection(&dir);
    // IntersectLineBox tests a finite segment, so this factor sets how far the ray reaches.
    dir = zqvector(dir.X * 10.0f, dir.Y * 10.0f, dir.Z * 10.0f);
    // Works on a copy, since GetBoundBox gives access to the node's own box and the shifts below
    // must not alter it.
    tZQCullBox box = pBox->GetBoundBox();
    const float cx = static_cast<float>(GetRelativeX()) + 0.5f * static_cast<float>(GetWidth());
    const float cy = static_cast<float>(GetRelativeY()) + 0.5f * static_cast<float>(GetHeight());
    box.m_Min.X += cx;
    box.m_Max.X += cx;
    box.m_Min.Y += cy;
    box.m_Max.Y += cy;
    // Depth is replaced by a thin slab around the control's plane, so the model's depth does not
    // affect the hit.
    box.m_Min.Z = -1.0f;
    box.m_Max.Z = 1.0f;
    return IntersectLineBox(&Cursor.GetStart(), &dir, box) ? INSIDE_Internals : INSIDE_False;
}

// Looks for a face crossed between the start and start plus direction. A segment lying wholly
// inside the box crosses none and returns false.
bool tMLControl3::IntersectLineBox(const zqvector* pStart, const zqvector* pDirection, const tZQCullBox& Box)
{
    const float s[3] = {pStart->X, pStart->Y, pStart->Z};
    const float d[3] = {pDirection->X, pDirection->Y, pDirection->Z};
    const float lo[3] = {Box.m_Min.X, Box.m_Min.Y, Box.m_Min.Z};
    const float hi[3] = {Box.m_Max.X, Box.m_Max.Y, Box.m_Max.Z};
    // Faces in the order z, y, x; the maximum face of each axis first.
    for (int a : {2, 1, 0})
    {
        // A segment parallel to these two faces cannot cross them, and skipping avoids dividing by
        // zero; the other axes still check this coordinate.
        if (d[a] == 0.0f)
            continue;
        for (float c : {hi[a], lo[a]})
        {
            // t is the fraction of the segment at which the face is met: from z -5 with direction
            // 10, the face at 1 gives 0.6 and the one at -1 gives 0.4.
            const float t = (c - s[a]) * (1.0f / d[a]);
            if (t < 0.0f || t > 1.0f)
                continue;
            bool inside = true;
            for (int o = 0; o < 3 && inside; ++o)
            {
                if (o == a)
                    continue;
                const float p = s[o] + t * d[o];
                inside = p >= lo[o] && p <= hi[o];
            }
            if (inside)
                return true;
        }
    }
    return false;
}
