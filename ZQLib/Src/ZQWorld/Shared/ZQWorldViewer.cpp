/*
 * Describes a scene node as lines of text and runs an interactive picture of the node hierarchy
 * below it. The browser row leads to Run, which records visibility, copies the hierarchy into a
 * separate tree and loops over frames until the back action. Each frame reads zoom and pan, pushes
 * sibling branches apart, draws the lines and then the labels. The copy keeps pointers to the live
 * nodes and queries them while drawing, so they must outlive the viewer. Zoom, pan and focus are
 * static, so a single viewer can run at a time and its view carries over to the next run.
 */
#include "ZQWorld/ZQWorldViewer.h"

#include "ZQ2D/ZQ2D.h"
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQCamera/ZQCamera.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFont.h"
#include "ZQFont/ZQFontPlot.h"
#include "ZQScreen/ZQScreen.h"
#include "ZQSys/ZQSys.h"
#include "ZQWorld/ZQWorldNode.h"

#include <cstdio>

float tZQWorldTreeViewer::WorldScale = 1.0f;
float tZQWorldTreeViewer::ScaleFactor = 0.4f;
float tZQWorldTreeViewer::WorldPosScale = 16.0f;
zqvector tZQWorldTreeViewer::WorldPos(0.0f, 0.0f, 0.0f, 0.0f);
zqvector tZQWorldTreeViewer::SWorldPos(0.0f, 0.0f, 0.0f, 0.0f);
// The focus point is the middle of the 640 by 480 virtual screen, whose origin is its top left corner.
zqvector tZQWorldTreeViewer::ScreenCtr(320.0f, 240.0f, 0.0f, 0.0f);
// Distance from the screen centre, in virtual pixels, within which the nearest node is taken as
// focused.
float tZQWorldTreeViewer::FocusRadius = 40.0f;
float tZQWorldTreeViewer::Closest = 10000.0f;
_SCD_Tree* tZQWorldTreeViewer::FocusNode = nullptr;
int tZQWorldTreeViewer::TreeKick = 0;
// Levels count from 0 at the root, so a value of 4 draws up to five levels.
int tZQWorldTreeViewer::s_MaxDepth = 4;
// While this is 0, childless nodes are not drawn and do not push their siblings.
int tZQWorldTreeViewer::s_DrawLeaves = 0;
uint32_t tZQWorldTreeViewer::LastFrame = 0;

namespace
{
constexpr uint32_t CLEAR_COLOUR = 0x00000088;

const char* CullName(tZQCullResult Cull)
{
    switch (Cull)
    {
    case ZQCULL_CULLED:
        return "ZQCULL_CULLED";
    case ZQCULL_SCISSORED:
        return "ZQCULL_SCISSORED";
    case ZQCULL_UNSCISSORED:
        return "ZQCULL_UNSCISSORED";
    case ZQCULL_ONSCREEN:
        return "ZQCULL_ONSCREEN";
    default:
        return "ZQCULL_UNDEFINED";
    }
}

// A random direction of the layout: (r1, r2) / 1000 with r1, r2 in [0, 10000), less Offset on both.
zqvector RandomVector(float Offset)
{
    const float r1 = static_cast<float>(ZQAlgebra_Rnd(10000));
    const float r2 = static_cast<float>(ZQAlgebra_Rnd(10000));
    return zqvector(r1 / 1000.0f - Offset, r2 / 1000.0f - Offset, 0.0f, 0.0f);
}

tZQ2DCoord Coord(const zqvector& v)
{
    return tZQ2DCoord{v.X, v.Y};
}

void Label(const char* pText, float X, float Y, uint32_t Colour)
{
    ZQFont_PlotI(nullptr, 0, Colour, pText, X, Y, nullptr, 1.0f, 1.0f);
}
} // namespace

// ---- The container's page in the browser -----------------------------------------------------------------------

bool tZQWorldNode_List::FormatPreviewLine(int32_t Line, char* pBuffer, int32_t Size) const
{
    // Output longer than the buffer is cut off by snprintf and still ends in a null. The false
    // returned past the last line is what stops Preview, so line numbers must stay without gaps.
    const size_t size = static_cast<size_t>(Size);
    switch (Line)
    {
    case 0:
        std::snprintf(pBuffer, size, "Interface");
        return true;
    case 1:
    {
        tZQAsset* pAsset = m_ObjectToRender != nullptr ? m_ObjectToRender->GetAsset() : nullptr;
        std::snprintf(pBuffer, size, "\tAsset:\t%s", pAsset != nullptr ? pAsset->GetName() : "NULL");
        return true;
    }
    case 2:
        if (m_pParent != nullptr)
            std::snprintf(pBuffer, size, "\tParent:\t%s", m_pParent->GetName());
        else
            std::snprintf(pBuffer, size, "\tParent:\tNONE");
        return true;
    case 3:
        std::snprintf(pBuffer, size, "\tVis Relationship: %s",
                      (m_Flags & FLAG_INHERITS) ? "Inherits Visibility" : "Independent Visibility");
        return true;
    case 4:
        std::snprintf(pBuffer, size, "\tSpace Relationship: %s",
                      (m_Flags & FLAG_LOCAL_SPACE) ? "Local Space" : "World Space");
        return true;
    case 5:
        std::snprintf(pBuffer, size, "\tProcessing Enabled: %s", (m_Flags & FLAG_OBJECT_NOT_PROCESSED) ? "No" : "Yes");
        return true;
    case 6:
        std::snprintf(pBuffer, size, "State");
        return true;
    case 7:
        std::snprintf(pBuffer, size, "\tVisibility:\t%s%s", CullName(m_Visibility),
                      m_Visibility == ZQCULL_UNDEFINED ? "(See Parent)" : "");
        return true;
    case 8:
        std::snprintf(pBuffer, size, "\t%d\tChildren (No Inherit Visibility)",
                      static_cast<int>(GetNumChildren(LIST_NOINHERIT)));
        return true;
    case 9:
        std::snprintf(pBuffer, size, "\t%d\tChildren (Inherit Visibility)",
                      static_cast<int>(GetNumChildren(LIST_INHERIT)));
        return true;
    case 10:
        std::snprintf(pBuffer, size, "\t%d\tChildren (Hidden)", static_cast<int>(GetNumChildren(LIST_HIDDEN)));
        return true;
    default:
        return false;
    }
}

void tZQWorldNode_List::Preview(float& X, float& Y)
{
    char line[256];
    // Y takes the value returned for each line, so the caller gets back the position below the
    // text.
    for (int32_t i = 0; FormatPreviewLine(i, line, sizeof line); ++i)
        Y = ZQFont_DrawString(X, Y, "%s", line);
}

void tZQWorldNode_List::DebugSelectAsset(tZQAssetDebugList& rList)
{
    // The node itself travels as the user data, and DisplayTree casts it back to exactly this
    // type.
    rList.AddRow(nullptr, DisplayTree, this, nullptr, "Display Tree");
}

tZQAssetDebugList::RetType tZQWorldNode_List::DisplayTree(void* pUserData)
{
    // This does not return until the viewer is closed.
    tZQWorldTreeViewer::Run(static_cast<tZQWorldNode_List*>(pUserData));
    return tZQAssetDebugList::RETTYPE_NONE;
}

void tZQWorldNode_List::PreserveInvisInfoForDebug(zqcamera* pCamera)
{
    // An undefined visibility means the parent decides. The parent is settled before its children
    // are visited, so the value passes down through several inheriting levels. It is written into
    // the live node, not into a copy.
    if (m_Visibility == ZQCULL_UNDEFINED && m_pParent != nullptr)
        m_Visibility = m_pParent->GetVisibility();
    // A root that is still undefined is not counted as culled, so its snapshot flag is cleared
    // unless it is hidden.
    if (!(m_Flags & FLAG_HIDDEN) && m_Visibility != ZQCULL_CULLED)
        m_Flags &= ~static_cast<uint32_t>(FLAG_SNAPSHOT_HIDDEN);
    else
        m_Flags |= FLAG_SNAPSHOT_HIDDEN;
    // Children on the hidden list are not visited, so their flags stay as they were.
    for (int list : {LIST_NOINHERIT, LIST_INHERIT})
    {
        for (tLink* p = m_pList[list]->GetNext(); p != nullptr; p = p->GetNext())
        {
            // Following a link back to this node would recurse without end, so it is reported and
            // skipped.
            if (p->m_Data == this)
            {
                ZQASSERTF(false, ("Node <%s> has itself as a parent", GetName()));
                continue;
            }
            static_cast<tZQWorldNode_List*>(p->m_Data)->PreserveInvisInfoForDebug(pCamera);
        }
    }
}

// ---- The viewer ------------------------------------------------------------------------------------------------

_SCD_Tree* tZQWorldTreeViewer::GatherTreeInfo(_SCD_Tree* pParent, tZQWorldNode_Base* pNode)
{
    _SCD_Tree* pTree = new _SCD_Tree{};
    pTree->AssetID = pNode->GetTypeID();
    pTree->Name = pNode->GetName();
    // With offset 0 neither component is negative, so all starting directions lie in one quarter
    // of the plane until the layout forces spread them.
    zqvector v = RandomVector(0.0f);
    ZQVector_Normalise(&v);
    pTree->Vector = v;
    pTree->Position = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
    pTree->Force = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
    pTree->DrawPos = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
    pTree->Cull = ZQCULL_UNDEFINED;
    // A node whose live test answers none of the four results keeps the legend's unused colour.
    pTree->LineColor = static_cast<long>(UnusedColor);
    pTree->pParent = pParent;
    pTree->SceneNode = pNode;
    int count = 0;
    // The children are walked twice, first to size the array and then to fill it, because GetFirst
    // and GetNext move a cursor kept in the node.
    for (tZQWorldNode_Base* p = pNode->GetFirst(); p != nullptr; p = pNode->GetNext())
        ++count;
    pTree->NumConnections = count;
    pTree->Nodes = count > 0 ? new _SCD_Tree*[static_cast<size_t>(count)] : nullptr;
    // Each child's own gathering walks the child's cursor, not this node's.
    int i = 0;
    for (tZQWorldNode_Base* p = pNode->GetFirst(); p != nullptr && i < count; p = pNode->GetNext())
        pTree->Nodes[i++] = GatherTreeInfo(pTree, p);
    // If the second walk ends early, the smaller number keeps later loops away from array slots
    // that were never set.
    pTree->NumConnections = i;
    return pTree;
}

void tZQWorldTreeViewer::DeleteTree(_SCD_Tree* pTree)
{
    if (pTree == nullptr)
        return;
    // Only the copied tree is freed. The scene nodes it refers to are left alone.
    for (int i = 0; i < pTree->NumConnections; ++i)
        DeleteTree(pTree->Nodes[i]);
    delete[] pTree->Nodes;
    delete pTree;
}

void tZQWorldTreeViewer::BalanceTree(int Level, _SCD_Tree* pTree)
{
    // Branches get shorter with depth. At level 2 a node with three children gets 120 / 3 = 40,
    // and one with a single child gets 20 / 3, about 6.7.
    pTree->MaxRadius = (pTree->NumConnections > 1 ? 120.0f : 20.0f) / static_cast<float>(1 + Level);
    for (int b = 0; b < pTree->NumConnections; ++b)
    {
        _SCD_Tree* pB = pTree->Nodes[b];
        pB->Force = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
        for (int s = 0; s < pTree->NumConnections; ++s)
        {
            _SCD_Tree* pS = pTree->Nodes[s];
            // Leaves that are not drawn exert no force, so they leave no unexplained gaps in the
            // picture.
            if (s == b || (pS->NumConnections == 0 && s_DrawLeaves == 0))
                continue;
            // A kick replaces the direction instead of adding a force. Offset 5 puts both
            // components in [-5, 5), so any direction can come up, and AffectTree brings it back
            // to unit length in the same frame.
            if (TreeKick)
            {
                pB->Vector = RandomVector(5.0f);
                continue;
            }
            zqvector d(0.0f);
            ZQVector_Sub(&d, &pS->Vector, &pB->Vector);
            const float length = ZQVector_Length(&d);
            ZQVector_Normalise(&d);
            // Siblings with children of their own push harder than leaves. Settled directions have
            // unit length and so differ by at most 2, which keeps the strength positive.
            const float strength = (pS->NumConnections > 0 ? 8.0f : 4.0f) - length;
            pB->Force.X += d.X * strength;
            pB->Force.Y += d.Y * strength;
        }
        if (pTree->pParent != nullptr)
        {
            // This turns children towards their parent's own direction, so branches grow outwards.
            // For a parent at (1, 0), d is (-1, 0) and the force is -15 in X. AffectTree subtracts
            // a hundredth of it, which moves the child's X by +0.15.
            zqvector d(-pTree->Vector.X, -pTree->Vector.Y, 0.0f, 0.0f);
            const float length = ZQVector_Length(&pTree->Vector);
            ZQVector_Normalise(&d);
            pB->Force.X += d.X * (16.0f - length);
            pB->Force.Y += d.Y * (16.0f - length);
        }
    }
    for (int b = 0; b < pTree->NumConnections; ++b)
        BalanceTree(Level + 1, pTree->Nodes[b]);
}

void tZQWorldTreeViewer::AffectTree(_SCD_Tree* pTree)
{
    for (int b = 0; b < pTree->NumConnections; ++b)
    {
        _SCD_Tree* pB = pTree->Nodes[b];
        // The force is subtracted, so a child moves against it. The small factor spreads the
        // movement over many frames.
        pB->Vector.X -= pB->Force.X * 0.01f;
        pB->Vector.Y -= pB->Force.Y * 0.01f;
        pB->Vector.Z = 0.0f;
        // Vector holds only a direction. The drawn distance comes from the parent-independent
        // MaxRadius and the zoom.
        ZQVector_Normalise(&pB->Vector);
        AffectTree(pB);
    }
}

void tZQWorldTreeViewer::ClearDrawn(_SCD_Tree* pTree)
{
    // DrawTreeLines sets the flag only on nodes it reaches, so it has to be cleared over the whole
    // tree first.
    pTree->Drawn = false;
    for (int b = 0; b < pTree->NumConnections; ++b)
        ClearDrawn(pTree->Nodes[b]);
}

void tZQWorldTreeViewer::DrawTreeLines(int Level, const zqvector& RootPos, _SCD_Tree* pTree)
{
    if (Level > s_MaxDepth || (pTree->NumConnections == 0 && s_DrawLeaves == 0))
        return;
    tZQWorldProcessAPI* pAPI = pTree->SceneNode->GetZQWorldProcessAPI();
    // The node is asked afresh each frame, with ZQCULL_UNDEFINED so that no result is assumed from
    // its parent. A node without this interface keeps the colour it had.
    pTree->Cull = pAPI != nullptr ? pAPI->IsVisible(ZQCULL_UNDEFINED, ZQCamera_GetCurrent()) : ZQCULL_UNDEFINED;
    switch (pTree->Cull)
    {
    case ZQCULL_ONSCREEN:
        pTree->LineColor = static_cast<long>(OnScreenColor);
        break;
    case ZQCULL_UNSCISSORED:
        pTree->LineColor = static_cast<long>(UnscisoredColor);
        break;
    case ZQCULL_SCISSORED:
        pTree->LineColor = static_cast<long>(ScisoredColor);
        break;
    case ZQCULL_CULLED:
        pTree->LineColor = static_cast<long>(CulledColor);
        break;
    default:
        break;
    }
    // The minus sign places a node opposite to its Vector. This holds at every level, so the
    // outward push in BalanceTree still works.
    const float length = -pTree->MaxRadius * WorldScale;
    pTree->Position = zqvector(pTree->Vector.X * length, pTree->Vector.Y * length, 0.0f, 0.0f);
    pTree->DrawPos = zqvector(RootPos.X + pTree->Position.X, RootPos.Y + pTree->Position.Y, 0.0f, 0.0f);
    pTree->Drawn = true;
    ZQ2D_PlotLine(Coord(RootPos), Coord(pTree->DrawPos), static_cast<uint32_t>(pTree->LineColor), 2.0f);
    zqvector d(0.0f);
    ZQVector_Sub(&d, &pTree->DrawPos, &ScreenCtr);
    d.Z = 0.0f;
    const float distance = ZQVector_Length(&d);
    // The strict comparison leaves the focus with the first node drawn when two are equally near.
    if (distance < Closest)
    {
        Closest = distance;
        FocusNode = pTree;
    }
    for (int b = 0; b < pTree->NumConnections; ++b)
        DrawTreeLines(Level + 1, pTree->DrawPos, pTree->Nodes[b]);
}

uint32_t tZQWorldTreeViewer::LabelColour(const _SCD_Tree* pTree)
{
    return pTree == FocusNode ? SelectedColor : static_cast<uint32_t>(pTree->LineColor);
}

void tZQWorldTreeViewer::DrawTreeText(int Level, _SCD_Tree* pTree)
{
    // This is the same test as in DrawTreeLines, so labels are placed only at positions computed
    // in this frame.
    if (Level > s_MaxDepth || (pTree->NumConnections == 0 && s_DrawLeaves == 0))
        return;
    zqfontstyle style;
    const float w = ZQFont_GetWidth(&style, pTree->Name, nullptr);
    const float h = ZQFont_GetHeight(&style, true);
    const float x = pTree->DrawPos.X - w / 2.0f, y = pTree->DrawPos.Y - h / 2.0f;
    // A black copy one unit up and to the left goes first, as an edge that keeps the label
    // readable over the lines.
    Label(pTree->Name, x - 1.0f, y - 1.0f, BlackColor);
    Label(pTree->Name, x, y, LabelColour(pTree));
    for (int b = 0; b < pTree->NumConnections; ++b)
        DrawTreeText(Level + 1, pTree->Nodes[b]);
}

void tZQWorldTreeViewer::DrawLegend()
{
    const struct
    {
        const char* pText;
        uint32_t Colour;
    } lines[] = {{"OnScreen", OnScreenColor},  {"UnscisoredColor", UnscisoredColor}, {"ScisoredColor", ScisoredColor},
                 {"CulledColor", CulledColor}, {"UnusedColor", UnusedColor},         {"SelectedColor", SelectedColor}};
    float y = 256.0f;
    for (const auto& line : lines)
    {
        Label(line.pText, 20.0f, y, line.Colour);
        y += 16.0f;
    }
}

void tZQWorldTreeViewer::ProcessTreeFrame(_SCD_Tree* pTree)
{
    // The cross reaches 40 units each way, equal to the starting FocusRadius, but it does not
    // follow that value if it is changed.
    ZQ2D_PlotLine(tZQ2DCoord{ScreenCtr.X - 40.0f, ScreenCtr.Y}, tZQ2DCoord{ScreenCtr.X + 40.0f, ScreenCtr.Y},
                  0xFF4040FF, 2.0f);
    ZQ2D_PlotLine(tZQ2DCoord{ScreenCtr.X, ScreenCtr.Y - 40.0f}, tZQ2DCoord{ScreenCtr.X, ScreenCtr.Y + 40.0f},
                  0xFF4040FF, 2.0f);
    // All forces are worked out before any is applied, so the result does not depend on the order
    // in which siblings are moved.
    BalanceTree(0, pTree);
    AffectTree(pTree);
    // A zero vector gives the root a zero offset, so it is drawn exactly at the panned centre.
    pTree->Vector = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
    const zqvector root(ScreenCtr.X + SWorldPos.X, ScreenCtr.Y + SWorldPos.Y, 0.0f, 0.0f);
    Closest = 10000.0f;
    FocusNode = nullptr;
    ClearDrawn(pTree);
    DrawTreeLines(0, root, pTree);
    // The focus has to be final before the labels are drawn, because LabelColour compares each
    // node with it.
    if (Closest > FocusRadius)
        FocusNode = nullptr;
    DrawTreeText(0, pTree);
    DrawLegend();
}

bool tZQWorldTreeViewer::Frame(_SCD_Tree* pTree, const tZQInput::tReadData& rInput, float Dt)
{
    const float* a = rInput.m_AnalogueValues;
    WorldScale += Dt * (a[tZQInput::INDEX_WINGLEFT] - a[tZQInput::INDEX_WINGRIGHT]) * ScaleFactor;
    // The lower limit also keeps the pan divisions below away from zero.
    if (WorldScale < 0.1f)
        WorldScale = 0.1f;
    if (WorldScale > 32.0f)
        WorldScale = 32.0f;
    // The offset is taken before this frame's pan is added, so a pan shows one frame later.
    SWorldPos = zqvector(WorldPos.X * WorldScale, WorldPos.Y * WorldScale, 0.0f, 0.0f);
    // Dividing by the zoom keeps the speed on screen constant. At scale 2 with full input and Dt
    // 0.5, WorldPos moves 4 and the picture moves 8.
    WorldPos.X += Dt * WorldPosScale * (a[tZQInput::INDEX_RIGHT] - a[tZQInput::INDEX_LEFT]) / WorldScale;
    WorldPos.Y += Dt * WorldPosScale * (a[tZQInput::INDEX_DOWN] - a[tZQInput::INDEX_UP]) / WorldScale;
    const uint32_t pressed = rInput.m_Pressed;
    // The kick lasts for one layout pass and is cleared after ProcessTreeFrame. If it stayed set,
    // the directions would be random in every frame.
    if (pressed & tZQInput::ACTION_BUTTON4)
        TreeKick = 1;
    if (pressed & tZQInput::ACTION_BUTTON3)
    {
        WorldPos = zqvector(0.0f, 0.0f, 0.0f, 0.0f);
        WorldScale = 1.0f;
    }
    if (pressed & tZQInput::ACTION_BACK)
        return false;
    static const char kTitle[] = "Scene Graph Viewer";
    zqfontstyle style;
    Label(kTitle, 320.0f - ZQFont_GetWidth(&style, kTitle, nullptr) / 2.0f, 20.0f, 0xFFFFFFFF);
    ProcessTreeFrame(pTree);
    TreeKick = 0;
    return true;
}

void tZQWorldTreeViewer::Run(tZQWorldNode_Base* pRoot)
{
    const uint32_t frequency = ZQSys_GetFastTimeFrequency();
    tZQInput::tUser* pUser = tZQInput::Get()->GetUser(0);
    // The press that chose the viewer is let go first.
    for (;;)
    {
        ZQScreen_Clear(CLEAR_COLOUR, 15, 15);
        const tZQInput::tReadData* pData = pUser->ReadInput();
        ZQScreen_Ready();
        if (pData->m_Pressed == 0)
            break;
    }
    // pRoot must really be a tZQWorldNode_List, since the cast is not checked. The snapshot of
    // visibility is taken once, before the loop starts.
    static_cast<tZQWorldNode_List*>(pRoot)->PreserveInvisInfoForDebug(ZQCamera_GetCurrent());
    _SCD_Tree* pTree = GatherTreeInfo(nullptr, pRoot);
    for (;;)
    {
        const uint32_t now = ZQSys_GetFastTime();
        // Time is counted in tenths of the frequency: at 1000 ticks, a frame of 50 ticks gives 50
        // / 100 = 0.5. The unsigned difference stays right when the counter wraps once, and a zero
        // frequency stops zoom and pan instead of dividing by zero.
        const float dt =
            frequency != 0 ? static_cast<float>(now - LastFrame) / (0.1f * static_cast<float>(frequency)) : 0.0f;
        LastFrame = now;
        ZQScreen_Clear(CLEAR_COLOUR, 15, 15);
        const tZQInput::tReadData* pData = pUser->ReadInput();
        if (!Frame(pTree, *pData, dt))
            break;
        ZQScreen_Ready();
    }
    DeleteTree(pTree);
}
