// The blend-graph framework: time warps, control values, evaluation arguments, the node base, the animation leaf,
// graphs and animation graphs, and the registration of the fourteen types.
#include "ZQAnimBlender/ZQGraph.h"

#include "ZQ2D/ZQ2D.h"
#include "ZQAnim/ZQAnim.h"
#include "ZQAnim/ZQAnimList.h"
#include "ZQAnimBlender/ZQBlendNodes.h"
#include "ZQAnimBlender/ZQStateGraph.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFontPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

// ---- Registration ----------------------------------------------------------------------------------------------

void ZQAnimBlender_Initialise()
{
    // Every type used by name lookup is registered here, the two base types included, although
    // their DoCreate makes no object and returns null.
    tZQGraphNode::Initialise();
    tZQAnimationNode::Initialise();
    tZQBlendNode::Initialise();
    tZQMultiBlendNode::Initialise();
    tZQOutputNode::Initialise();
    tZQControlVarsNode::Initialise();
    tZQFeatherBlendNode::Initialise();
    tZQStateNode::Initialise();
    tZQDirectionChangeNode::Initialise();
    tZQRandomizeNode::Initialise();
    tZQOperationNode::Initialise();
    tZQGraph::Initialise();
    tZQAnimationGraph::Initialise();
    tZQStateGraph::Initialise();
}

// LoadInput casts whatever the pool returns to tZQGraphNode, so only IDs of concrete node classes
// may pass. Graph types and the bare node base are refused. A new node class has to be added to
// this list before a file can refer to it.
bool tZQGraphNode::IsNodeType(uint32_t ID)
{
    for (uint32_t t : {tZQAnimationNode::TypeID(), tZQBlendNode::TypeID(), tZQMultiBlendNode::TypeID(),
                       tZQOutputNode::TypeID(), tZQControlVarsNode::TypeID(), tZQFeatherBlendNode::TypeID(),
                       tZQStateNode::TypeID(), tZQDirectionChangeNode::TypeID(), tZQRandomizeNode::TypeID(),
                       tZQOperationNode::TypeID()})
        if (t == ID)
            return true;
    return false;
}

// ---- Reading ---------------------------------------------------------------------------------------------------

bool ZQGraph_ReadName(tZQAssetFile& File, char (&rName)[32])
{
    // A failed read leaves an empty string, so the buffer can still be used as text. After a good
    // read the last byte is overwritten with zero, which limits a name to 31 characters even if
    // the record has no terminator.
    if (!File.Get8s(reinterpret_cast<uint8_t*>(rName), 32))
    {
        rName[0] = 0;
        return false;
    }
    rName[31] = 0;
    return true;
}

long ZQGraph_Remaining(tZQAssetFile& File)
{
    // A negative read limit stands for none, and the file size then takes its place. The loaders
    // divide the result by the size of one entry to test a count before they allocate for it.
    const long limit = File.GetReadLimit() >= 0 ? File.GetReadLimit() : File.GetSize();
    return std::max(0L, limit - File.GetCurrentPtr());
}

// ---- Time warps ------------------------------------------------------------------------------------------------

void tZQTimeWarp::Blend(const tZQTimeWarp* a, const tZQTimeWarp* b, float t)
{
    // Linear from a at t = 0 to b at t = 1: durations of 1000 and 2000 with t = 0.25 give 1250.
    // The number of events is taken from b and clamped to the array size.
    m_fDurationMS = a->m_fDurationMS + t * (b->m_fDurationMS - a->m_fDurationMS);
    const long n = std::clamp(b->m_nEvents, 0L, MAX_EVENTS);
    for (long i = 0; i < n; ++i)
        m_fEvents[i] = a->m_fEvents[i] + t * (b->m_fEvents[i] - a->m_fEvents[i]);
    m_nEvents = n;
}

// Finds the pair of neighbouring master events around Offset and returns the point at the same
// fraction between this warp's matching events. With master events 0.2 and 0.6, own events 0.1 and
// 0.5 and Offset 0.4, the fraction is 0.5 and the result 0.3. This keeps clips of different rhythm
// in step.
float tZQTimeWarp::MapTo(const tZQTimeWarp* pMaster, float Offset) const
{
    const long n = std::min(pMaster->m_nEvents, MAX_EVENTS);
    // Both warps need the same events for the segments to correspond.
    if (n <= 0 || m_nEvents < n)
        return Offset;
    const float* m = pMaster->m_fEvents;
    bool bWrapped = false;
    // A position before the first event belongs to the segment that runs from the last event over
    // the end of the cycle. It is moved one cycle on so that the range test below can find it
    // there.
    if (m[0] < m[n - 1] && Offset < m[0])
    {
        Offset += 1.0f;
        bWrapped = true;
    }
    for (long i = 0; i < n; ++i)
    {
        const float s = m[i];
        const long j = (i + 1) % n;
        float e = m[j];
        // The last segment closes the cycle, so its end lies one cycle later. With events 0.2 and
        // 0.6 it runs from 0.6 to 1.2. An Offset of 0.16, moved to 1.16, is about 0.93 of the way
        // through it.
        if (!(e > s))
            e += 1.0f;
        if (!(s <= Offset && Offset < e))
            continue;
        const float t = (Offset - s) / (e - s);
        float d = m_fEvents[j] - m_fEvents[i];
        // The same closing step for this warp: own events 0.1 and 0.5 give -0.4, which becomes
        // 0.6. The position in the example above is then 0.5 + 0.56 = 1.06, returned as 0.06.
        if (d <= 0.0f)
            d += 1.0f;
        const float r = m_fEvents[i] + d * t;
        // Exactly 1 becomes 0 only if Offset was moved on a cycle, because it then means the
        // start. Otherwise 1 is kept, so a clip that has run to its end stays on its last frame
        // instead of jumping to its first.
        if (r > 1.0f || (r == 1.0f && bWrapped))
            return r - 1.0f;
        return r;
    }
    // No segment contains Offset, so it is used unmapped.
    return Offset;
}

// ---- Control values and arguments ------------------------------------------------------------------------------

void tZQGraphValue::SetValue(float fValue)
{
    // std::clamp needs its lower bound first, so it serves only a range with the maximum above the
    // minimum. The branches after it handle limits given the other way round: with minimum 1 and
    // maximum -1, a value of 2 becomes 1 and -3 becomes -1. Equal limits pin the value.
    if (m_fMaxValue > m_fMinValue)
        m_fValue = std::clamp(fValue, m_fMinValue, m_fMaxValue);
    else if (fValue < m_fMaxValue)
        m_fValue = m_fMaxValue;
    else if (fValue > m_fMinValue)
        m_fValue = m_fMinValue;
    else
        m_fValue = fValue;
}

bool tZQGraphValue::Load(tZQAssetFile& File)
{
    // The record starts with a word that isn't kept; it is read only to reach the name behind it.
    int32_t ignored = 0;
    return File.Get32(&ignored) && ZQGraph_ReadName(File, m_Name) && File.Get32(&m_fMinValue) &&
           File.Get32(&m_fMaxValue) && File.Get32(&m_fValue);
}

void tZQBlendArgs::Reset()
{
    m_fElapsedTime = 0.0f;
    m_fTime = 0.0f;
    m_fAnimationOffset = 0.0f;
    m_fNextOffset = 0.0f;
    // The pointers are only dropped here, never freed, since the arguments borrow them. The event
    // track name, for example, points into the graph that was evaluated last.
    m_pActiveNodes = nullptr;
    m_pEventTrackName = nullptr;
    m_pVariables = nullptr;
    m_bFinished = false;
    m_nEvents = 0;
    m_nVariables = 0;
    m_bReset = true;
    m_bLoop = false;
}

float tZQBlendArgs::GetValue(long i) const
{
    // A bad index is reported and yields 0, so evaluation can go on with a harmless number.
    if (m_pVariables == nullptr || i < 0 || i >= m_nVariables)
    {
        ZQASSERT(false, "Control variable out of range in animation blend graph.");
        return 0.0f;
    }
    return m_pVariables[i].m_fValue;
}

float tZQBlendArgs::GetNormalisedValue(long i) const
{
    if (m_pVariables == nullptr || i < 0 || i >= m_nVariables)
    {
        ZQASSERT(false, "Control variable out of range in animation blend graph.");
        return 0.0f;
    }
    const tZQGraphValue& v = m_pVariables[i];
    const float range = v.Range();
    // With a minimum of 10, a range of 20 and a value of 15 the result is 0.25. A range of zero
    // would divide by zero, so the minimum itself is returned, which need not lie between 0 and 1.
    return range == 0.0f ? v.m_fMinValue : (v.m_fValue - v.m_fMinValue) / range;
}

// Moves playback on by one step. m_TimeWarp must already hold this step's duration, which is why
// the graph calculates durations first. The position shown is the one prepared by the previous
// call, and the new one waits in m_fNextOffset: with 0.95 waiting, 100 ms elapsed and a duration
// of 1000 ms, this step shows 0.95 and prepares 0.05 with the loop tick set.
void tZQBlendArgs::UpdateAnimOffset(bool bLoop)
{
    m_fAnimationOffset = m_fNextOffset;
    m_bLoopTick = false;
    const float duration = m_TimeWarp.m_fDurationMS;
    // A graph that shows nothing (or an animation with a broken frame rate) has no usable duration: it holds its
    // place rather than jumping to infinity or losing the offset to NaN.
    if (!(duration > 0.0f) || !std::isfinite(duration))
        return;
    // Offsets are fractions of the whole duration, so a change of blended duration alters the
    // speed but not the place in the cycle.
    m_fNextOffset += m_fElapsedTime / duration;
    if (bLoop)
    {
        // Exactly 1 is not wrapped and sets no tick. Trunc removes all whole cycles at once, so a
        // step longer than the animation still lands inside it.
        if (m_fNextOffset > 1.0f)
        {
            m_fNextOffset = m_fNextOffset - std::trunc(m_fNextOffset);
            m_bLoopTick = true;
        }
        else if (m_fNextOffset < 0.0f)
        {
            // Reached when time runs backwards. Trunc rounds towards zero and leaves a negative
            // fraction, which is counted back from the end: -0.25 and -1.25 both give 0.75.
            m_fNextOffset = 1.0f + (m_fNextOffset - std::trunc(m_fNextOffset));
            m_bLoopTick = true;
        }
    }
    else if (m_fNextOffset > 1.0f)
    {
        // Without looping the offset stays at the end and the finished flag is raised; this method
        // never lowers it again, but Reset does. Running backwards stops at 0 and does not count
        // as finished.
        m_fNextOffset = 1.0f;
        m_bFinished = true;
    }
    else if (m_fNextOffset < 0.0f)
        m_fNextOffset = 0.0f;
}

// ---- Node base -------------------------------------------------------------------------------------------------

float tZQGraphNode::m_fDisplayScale = 0.75f;

tZQGraphNode::tType::tType() : tZQAsset::tType(TypeID(), "GraphNode") {}

tZQAsset* tZQGraphNode::tType::DoCreate(const char*)
{
    // The base type exists for registration only; objects are made through the derived types.
    ZQASSERT(false, "Should not be creating base type.");
    return nullptr;
}

tZQAsset::tType& tZQGraphNode::GetAssetType()
{
    // Built on the first call and the same object from then on, so the reference handed to the
    // pool stays good until the program ends. The other GetAssetType methods work alike.
    static tType s_Type;
    return s_Type;
}

void tZQGraphNode::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tZQGraphNode::tZQGraphNode(const char* pName) : tZQAssetReferenceable(pName) {}

tZQGraphNode::~tZQGraphNode()
{
    // A reference node borrows its source's plug array, and freeing it here would pull it from
    // under the source.
    if (!m_bShared)
        delete[] m_pPlugs;
}

bool tZQGraphNode::LoadBase(tZQAssetFile& File, long Version)
{
    // The version packs two numbers. The low byte is that of this shared part, and the bits above
    // it belong to the derived class: 0x0101 means version 1 of both.
    if ((Version & 0xFF) < 1)
    {
        ZQASSERTF(false, ("Graph node %s: base version %ld is too old", GetName(), Version & 0xFF));
        return false;
    }
    int32_t plugs = 0;
    if (!File.Get32(&m_fX) || !File.Get32(&m_fY) || !File.Get32(&m_fWidth) || !File.Get32(&m_fHeight) ||
        !File.Get32(&plugs))
        return false;
    // A plug takes two 4-byte values, so 80 remaining bytes allow at most 10. Checking before the
    // allocation keeps a damaged count from requesting a huge array.
    if (plugs < 0 || plugs > ZQGraph_Remaining(File) / 8)
    {
        ZQASSERTF(false, ("Graph node %s: %d plugs do not fit its record", GetName(), static_cast<int>(plugs)));
        return false;
    }
    if (!m_bShared)
        delete[] m_pPlugs;
    // From here on the array is this node's own. If a read below fails, the partly filled array is
    // still freed by Reset or the destructor.
    m_bShared = false;
    m_pPlugs = plugs > 0 ? new tZQNodePlug[static_cast<size_t>(plugs)] : nullptr;
    m_nPlugs = plugs;
    for (long i = 0; i < m_nPlugs; ++i)
    {
        // The stored position is measured from the middle of the box. Adding half the size gives
        // the distance from the corner at m_fX, m_fY, which Preview needs: -50 in a box 100 wide
        // becomes 0, the left edge.
        if (!File.Get32(&m_pPlugs[i].m_fX) || !File.Get32(&m_pPlugs[i].m_fY))
            return false;
        // Plugs are kept relative to the box centre.
        m_pPlugs[i].m_fX += 0.5f * m_fWidth;
        m_pPlugs[i].m_fY += 0.5f * m_fHeight;
    }
    return true;
}

bool tZQGraphNode::StartLoad(tZQAssetFile& File, long, long Version)
{
    return LoadBase(File, Version);
}

// Reads 36 bytes, a name of 32 and a type of 4, and looks the node up. Null has two meanings: rOk
// is cleared only if the read failed, while an empty name, an unlisted type or a node that isn't
// found leaves it alone. It is never set to true here, so the caller must start with true.
tZQGraphNode* tZQGraphNode::LoadInput(tZQAssetFile& File, bool& rOk)
{
    char name[32];
    uint32_t type = 0;
    if (!ZQGraph_ReadName(File, name) || !File.Get32(&type))
    {
        rOk = false;
        return nullptr;
    }
    if (name[0] == 0 || !IsNodeType(type))
        return nullptr;
    return static_cast<tZQGraphNode*>(tZQAssetPool::Find(name, type, false));
}

// Walks everything below pFrom depth first, with its own stack instead of recursion. True means
// the link must be refused: pNode was met, a state node plays pGraph, a cycle exists, or a bound
// was passed. Either target may be null, which turns that test off. A null pFrom reaches nothing.
bool tZQGraphNode::Reaches(const tZQGraphNode* pFrom, const tZQGraphNode* pNode, const tZQAnimationGraph* pGraph)
{
    // Real graphs hold tens of nodes a few levels deep. A structure past these bounds counts as reached, so that a
    // hostile file can neither make each check cost the whole pool nor build chains that evaluation, and their
    // release, would have to follow further than the stack allows.
    constexpr size_t MAX_VISITS = 4096;
    struct tStep
    {
        const tZQGraphNode* p;
        long next;
        long height; // levels below the node explored so far
    };
    // The nodes from pFrom down to the one being explored, in order, so its size is also the depth
    // of the next node entered.
    std::vector<tStep> path;
    std::unordered_map<const tZQGraphNode*, long> heights; // of the nodes fully explored
    // True when entering p ends the search; a node explored before only raises its parent's height.
    auto enter = [&](const tZQGraphNode* p)
    {
        if (p == nullptr)
            return false;
        // An input shared by several nodes is explored once. Its stored height still has to be
        // added to the present depth, because this route to it may be longer than the first: with
        // MAX_DEPTH - 2 nodes on the path, a known height of 2 is refused.
        const auto known = heights.find(p);
        if (known != heights.end())
        {
            if (!path.empty())
                path.back().height = std::max(path.back().height, known->second + 1);
            return static_cast<long>(path.size()) + known->second >= MAX_DEPTH;
        }
        if (p == pNode || static_cast<long>(path.size()) >= MAX_DEPTH || heights.size() > MAX_VISITS)
            return true;
        if (pGraph != nullptr && p->GetTypeID() == tZQStateNode::TypeID() &&
            static_cast<const tZQStateNode*>(p)->GetGraph() == pGraph)
            return true;
        // Only finished nodes are in the height table, so a node met again while on the path is
        // its own ancestor.
        for (const tStep& s : path)
            if (s.p == p)
                return true; // a cycle already there
        path.push_back({p, 0, 0});
        return false;
    };
    if (enter(pFrom))
        return true;
    while (!path.empty())
    {
        tStep& top = path.back();
        if (top.next < top.p->GetNumInputs())
        {
            // The index moves on before enter is called, since enter may push to the vector and
            // leave the reference top dangling. Nothing touches top after that; the loop fetches
            // it again.
            const tZQGraphNode* pChild = top.p->GetInput(top.next++);
            if (enter(pChild))
                return true;
            continue;
        }
        // Copied because pop_back destroys the element that top refers to.
        const tStep finished = top;
        heights[finished.p] = finished.height;
        path.pop_back();
        // The parent is at least one level higher than the child just finished. A leaf has height
        // 0, so its parent gets 1 or more.
        if (!path.empty())
            path.back().height = std::max(path.back().height, finished.height + 1);
    }
    return false;
}

// Meant for an input that has just been assigned. A refused one is released and its slot set to
// null, so the node stays usable without it.
void tZQGraphNode::CheckInput(tZQGraphNode*& rpInput)
{
    if (rpInput == nullptr || !Reaches(rpInput, this, nullptr))
        return;
    ZQASSERTF(false, ("Graph node %s: input %s leads back to it or lies too deep, and is left out", GetName(),
                      rpInput->GetName()));
    // Comes after the message, which still needs the input's name.
    ReleaseInput(rpInput);
}

// One counter per thread, so graphs evaluated side by side don't add to each other's depth.
thread_local int tZQGraphNode::tDepth::s_Depth = 0;

// The count rises even when the limit is passed. Callers have to ask Ok() and turn back if it is
// false, as tZQAnimationGraph::Evaluate does.
tZQGraphNode::tDepth::tDepth() : m_bOk(++s_Depth <= MAX_DEPTH)
{
    ZQASSERT(m_bOk, "Blend graph is nested too deeply; its lower nodes are left out.");
}

// Looks up a node by the source's name and type instead of taking the source pointer itself. This
// works because CreateReference gives a copy the same name and type.
tZQGraphNode* tZQGraphNode::FindLike(const tZQGraphNode* pSource)
{
    if (pSource == nullptr)
        return nullptr;
    return static_cast<tZQGraphNode*>(tZQAssetPool::Find(pSource->GetName(), pSource->GetTypeID(), false));
}

// Takes the slot by reference and clears it, so a second release of the same slot does nothing.
void tZQGraphNode::ReleaseInput(tZQGraphNode*& rpNode)
{
    if (rpNode != nullptr)
        rpNode->DecRef();
    rpNode = nullptr;
}

bool tZQGraphNode::StartReference(tZQAsset& rFromAsset, unsigned long)
{
    // The casts here and in the derived versions rely on this test for equal types.
    if (rFromAsset.GetTypeID() != GetTypeID())
        return false;
    const tZQGraphNode& from = static_cast<const tZQGraphNode&>(rFromAsset);
    m_fX = from.m_fX;
    m_fY = from.m_fY;
    m_fWidth = from.m_fWidth;
    m_fHeight = from.m_fHeight;
    if (!m_bShared)
        delete[] m_pPlugs;
    m_nPlugs = from.m_nPlugs;
    // The plug array is shared, not copied. The source must therefore keep it for as long as this
    // node uses it, and m_bShared stops this node from deleting it.
    m_pPlugs = from.m_pPlugs;
    m_bShared = true;
    return true;
}

void tZQGraphNode::Reset()
{
    if (!m_bShared)
        delete[] m_pPlugs;
    m_pPlugs = nullptr;
    m_nPlugs = 0;
    m_bShared = false;
}

tZQGraphNode* tZQGraphNode::CreateReference()
{
    tZQAsset* p = tZQAssetPool::Reference(GetName(), GetTypeID(), *this, 0);
    return static_cast<tZQGraphNode*>(p);
}

void tZQGraphNode::DrawRect(float x, float y, float w, float h, uint32_t Colour, bool bFilled)
{
    if (bFilled)
    {
        tZQ2DCoordCol c[4];
        // A strip needs the corners in zigzag order, top pair and then bottom pair. Going round
        // the box, as the outline below does, would leave a folded shape.
        c[0].Set(x, y, Colour);
        c[1].Set(x + w, y, Colour);
        c[2].Set(x, y + h, Colour);
        c[3].Set(x + w, y + h, Colour);
        ZQ2D_PlotStrip(c, 4, ZQ2D_PLOTMODULATEALPHA);
        return;
    }
    const tZQ2DCoord a{x, y}, b{x + w, y}, c{x + w, y + h}, d{x, y + h};
    ZQ2D_PlotLine(a, b, Colour);
    ZQ2D_PlotLine(b, c, Colour);
    ZQ2D_PlotLine(c, d, Colour);
    ZQ2D_PlotLine(d, a, Colour);
}

void tZQGraphNode::Preview(float& X, float& Y)
{
#if ZQ_DEVTOOLS
    const float s = m_fDisplayScale;
    const float x = X + m_fX * s;
    const float y = Y + m_fY * s;
    const float w = m_fWidth * s;
    const float h = m_fHeight * s;
    // The highlight shows the nodes reached by the latest evaluation, as the graph clears the flag
    // on all its nodes before each one.
    if (m_bActive)
        DrawRect(x, y, w, h, 0x3050A0C0u, true);
    DrawRect(x, y, w, h, 0xE0E0E0FFu, false);
    // Plug positions scale with the layout, but the marks stay 4 units wide, and the offset of 2
    // centres them on the plug.
    for (long i = 0; i < m_nPlugs; ++i)
        DrawRect(x + m_pPlugs[i].m_fX * s - 2.0f, y + m_pPlugs[i].m_fY * s - 2.0f, 4.0f, 4.0f, 0xFFC040FFu, true);
    ZQFont_PlotI(nullptr, 0, 0xFFFFFFFFu, GetName(), x + 2.0f, y + 2.0f, nullptr, s, s);
#else
    (void)X;
    (void)Y;
#endif
}

// ---- Animation leaf --------------------------------------------------------------------------------------------

tZQAnimationNode::tType::tType() : tZQAsset::tType(TypeID(), "AnimationNode") {}

tZQAsset::tType& tZQAnimationNode::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

void tZQAnimationNode::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

bool tZQAnimationNode::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    if (!tZQGraphNode::StartLoad(File, DataSize, Version))
        return false;
    int32_t id = 0;
    // Records whose upper version part is 0 carry no animation number, and 0 is used for them.
    if ((Version >> 8) >= 1 && !File.Get32(&id))
        return false;
    m_AnimID = id;
    return true;
}

bool tZQAnimationNode::StartReference(tZQAsset& rFromAsset, unsigned long Flags)
{
    if (!tZQGraphNode::StartReference(rFromAsset, Flags))
        return false;
    const tZQAnimationNode& from = static_cast<const tZQAnimationNode&>(rFromAsset);
    m_AnimID = from.m_AnimID;
    m_pAnim = from.m_pAnim;
    // Goes through the setter so that this node holds a reference to the list of its own. m_pAnim
    // is a plain pointer into that list and isn't counted.
    SetAnimList(from.m_pAnimList);
    return true;
}

tZQAnimationNode::~tZQAnimationNode()
{
    tZQAnimationNode::Reset();
}

void tZQAnimationNode::Reset()
{
    SetAnimList(nullptr);
    m_pAnim = nullptr;
    tZQGraphNode::Reset();
}

void tZQAnimationNode::SetAnimList(tZQAnimList* pList)
{
    // The new list gains its reference before the old one loses its own. If both are the same list
    // and this node holds the last reference, the other order could destroy it in between.
    if (pList != nullptr)
        pList->IncRef();
    if (m_pAnimList != nullptr)
        m_pAnimList->DecRef();
    m_pAnimList = pList;
}

namespace
{
// The node's animation as its list holds it now.
void Rebind(tZQAnimationNode& rNode)
{
    // Without a list the present pointer is left as it is.
    if (rNode.m_pAnimList == nullptr)
        return;
    const long id = rNode.m_AnimID;
    // Called before each use of m_pAnim, so a pointer taken from an earlier state of the list
    // isn't followed. An invalid list or a number out of range gives null, and the node then shows
    // nothing.
    rNode.m_pAnim = rNode.m_pAnimList->IsValid() && id >= 0 && id < rNode.m_pAnimList->GetNumAnims()
                        ? rNode.m_pAnimList->GetAnim(id)
                        : nullptr;
}
} // namespace

// Fills m_TimeWarp and hands out a copy. Evaluate maps with the node's own events from it, so this
// has to run first in each step. A node with no animation passes on the warp it already has.
void tZQAnimationNode::CalculateAnimationDuration(tZQBlendArgs& rArgs, tZQTimeWarp* pWarp)
{
    Rebind(*this);
    if (m_pAnim != nullptr)
    {
        const long frames = m_pAnim->NumFrames();
        if (frames == 0)
        {
            ZQASSERTF(false, ("Animation %s has no frames (animation id %d) .", GetName(), static_cast<int>(m_AnimID)));
            m_TimeWarp.m_fDurationMS = 1000.0f;
        }
        else
        {
            // 60 frames at 30 per second give 2000 ms. A rate of zero gives an infinite result,
            // which UpdateAnimOffset refuses to step by.
            m_TimeWarp.m_fDurationMS = 1000.0f * (static_cast<float>(frames) / m_pAnim->Fps());
            const tZQAnimEventTrack* pTrack = nullptr;
            if (rArgs.m_pEventTrackName != nullptr && m_pAnim->GetRawAnim() != nullptr)
                pTrack = m_pAnim->GetRawAnim()->GetEventTrack(rArgs.m_pEventTrackName);
            // Events are used only if the track has just as many as the graph asks for and they
            // fit the array. In all other cases the count becomes 0, and Evaluate plays the leaf
            // at the unmapped offset.
            if (pTrack != nullptr && pTrack->GetNumEvents() == rArgs.m_nEvents &&
                rArgs.m_nEvents <= tZQTimeWarp::MAX_EVENTS)
            {
                for (long i = 0; i < rArgs.m_nEvents; ++i)
                    m_TimeWarp.m_fEvents[i] = pTrack->GetEvent(i)->m_fOffset;
                m_TimeWarp.m_nEvents = rArgs.m_nEvents;
            }
            else
                m_TimeWarp.m_nEvents = 0;
        }
    }
    *pWarp = m_TimeWarp;
}

void tZQAnimationNode::Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs)
{
    // Set before the tests below, so a node that was reached but has nothing to show is still
    // marked.
    m_bActive = true;
    Rebind(*this);
    if (m_pAnim == nullptr || m_pAnim->NumFrames() == 0)
        return;
    float offset = rArgs.m_fAnimationOffset;
    // Offset is a position in the blended warp. It is converted to this clip's own timing only if
    // both have the same number of events.
    if (rArgs.m_TimeWarp.m_nEvents > 0 && rArgs.m_TimeWarp.m_nEvents == m_TimeWarp.m_nEvents)
        offset = m_TimeWarp.MapTo(&rArgs.m_TimeWarp, offset);
    // Offset 1 falls on the last frame, not one past it: with 61 frames, 0.5 gives frame 30. A
    // single frame gives 0 throughout.
    const float last = static_cast<float>(m_pAnim->NumFrames() - 1);
    float frame = offset * last;
    // Event offsets come from the file: a frame outside the animation is held at its ends.
    if (!std::isfinite(frame))
        frame = 0.0f;
    // Clamp would let NaN through, which is why the finite test comes before it.
    frame = std::clamp(frame, 0.0f, last);
    m_fFrame = frame;
    pFrame->Build(m_pAnim, frame, rArgs.m_pActiveNodes);
}

void tZQAnimationNode::Preview(float& X, float& Y)
{
#if ZQ_DEVTOOLS
    tZQGraphNode::Preview(X, Y);
    Rebind(*this);
    if (m_pAnim == nullptr || m_pAnim->NumFrames() == 0)
        return;
    const float s = m_fDisplayScale;
    const float fraction = m_fFrame / static_cast<float>(m_pAnim->NumFrames());
    DrawRect(X + m_fX * s, Y + (m_fY + m_fHeight) * s - 3.0f, m_fWidth * s * fraction, 3.0f, 0x40FF40FFu, true);
#else
    (void)X;
    (void)Y;
#endif
}

// ---- Graphs ----------------------------------------------------------------------------------------------------

tZQGraph::tType::tType() : tZQAsset::tType(TypeID(), "Graph") {}

tZQAsset* tZQGraph::tType::DoCreate(const char*)
{
    ZQASSERT(false, "Should not be creating base type.");
    return nullptr;
}

tZQAsset::tType& tZQGraph::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

void tZQGraph::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tZQGraph::tZQGraph(const char* pName) : tZQAssetReferenceable(pName) {}

tZQGraph::~tZQGraph()
{
    tZQGraph::Reset();
}

long tZQGraph::DoGetSize()
{
    // Counts the object and its pointer array. The nodes are assets of their own and aren't
    // included.
    return static_cast<long>(sizeof(tZQGraph)) + m_nNodes * static_cast<long>(sizeof(tZQGraphNode*));
}

bool tZQGraph::StartLoad(tZQAssetFile& File, long, long Version)
{
    if (Version < 1)
    {
        ZQASSERTF(false, ("Graph %s: version %ld is too old", GetName(), Version));
        return false;
    }
    // A repeated load first lets go of the old nodes and list, which the new values would
    // otherwise overwrite.
    tZQGraph::Reset();
    int32_t nodes = 0;
    if (!ZQGraph_ReadName(File, m_AnimationListAssetName) || !File.Get32(&nodes))
        return false;
    // An entry is a 32-byte name and a 4-byte type, as LoadInput reads them.
    if (nodes < 0 || nodes > ZQGraph_Remaining(File) / 36)
    {
        ZQASSERTF(false, ("Graph %s: %d nodes do not fit its record", GetName(), static_cast<int>(nodes)));
        return false;
    }
    // The trailing parentheses set every slot to null. Reset may have to walk the array after a
    // load that stopped halfway.
    m_pNodes = nodes > 0 ? new tZQGraphNode*[static_cast<size_t>(nodes)]() : nullptr;
    m_nNodes = nodes;
    bool ok = true;
    // Only a plain animation graph can be the target of the self-check; for other graph types
    // pSelf is null and the check is skipped.
    const tZQAnimationGraph* pSelf =
        GetTypeID() == tZQAnimationGraph::TypeID() ? static_cast<const tZQAnimationGraph*>(this) : nullptr;
    for (long i = 0; i < m_nNodes && ok; ++i)
    {
        m_pNodes[i] = tZQGraphNode::LoadInput(File, ok);
        // A node that plays this graph through a state node would hold the graph that holds it.
        if (pSelf != nullptr && m_pNodes[i] != nullptr && tZQGraphNode::Reaches(m_pNodes[i], nullptr, pSelf))
        {
            ZQASSERTF(false, ("Animation graph %s: node %s plays the graph itself and is left out", GetName(),
                              m_pNodes[i]->GetName()));
            tZQGraphNode::ReleaseInput(m_pNodes[i]);
        }
    }
    return ok;
}

bool tZQGraph::EndLoad(bool)
{
    // A list that isn't found doesn't fail the load. The graph still becomes valid, but its leaves
    // get no list from it.
    if (m_pAnimList == nullptr && m_AnimationListAssetName[0] != 0)
        m_pAnimList = static_cast<tZQAnimList*>(
            tZQAssetPool::Find(m_AnimationListAssetName, tZQAnimList::TypeID(), false));
    if (m_pAnimList != nullptr)
        for (long i = 0; i < m_nNodes; ++i)
        {
            tZQGraphNode* p = m_pNodes[i];
            if (p == nullptr || p->GetTypeID() != tZQAnimationNode::TypeID())
                continue;
            tZQAnimationNode* pLeaf = static_cast<tZQAnimationNode*>(p);
            const long id = pLeaf->GetAnimID();
            pLeaf->SetAnimList(m_pAnimList);
            // A number out of range is reported, yet the leaf keeps the list. Rebind later turns
            // its animation into null, so only this leaf stays empty.
            if (id >= 0 && id < m_pAnimList->GetNumAnims())
                pLeaf->SetAnim(m_pAnimList->GetAnim(id));
            else
                ZQASSERTF(false, ("Graph %s: animation node %s plays animation %ld of %ld", GetName(),
                                  pLeaf->GetName(), id, m_pAnimList->GetNumAnims()));
        }
    SetFlagBits(FLAG_VALID, true);
    return true;
}

bool tZQGraph::StartReference(tZQAsset& rFromAsset, unsigned long)
{
    if (rFromAsset.GetTypeID() != GetTypeID())
        return false;
    const tZQGraph& from = static_cast<const tZQGraph&>(rFromAsset);
    tZQGraph::Reset();
    // Must follow the reset, which clears the flag, and come before any node is created, as Reset
    // uses it to choose how nodes are let go.
    m_bInstance = true;

    // The pool's current group is switched for the work below and put back before returning, on
    // failure too.
    tZQAssetGroup* pSaved = tZQAssetPool::GetCurrentGroup();
    tZQAssetPool::SetGroup(GetGroup());
    char groupName[64];
    std::snprintf(groupName, sizeof groupName, "%sData", GetName());
    m_pDataGroup = tZQAssetPool::CreateGroup(groupName, true);
    std::memcpy(m_AnimationListAssetName, from.m_AnimationListAssetName, sizeof m_AnimationListAssetName);
    // The list is borrowed without a new reference, and Reset skips the matching DecRef for an
    // instance. The source has to hold the list meanwhile.
    m_pAnimList = from.m_pAnimList;
    m_nNodes = from.m_nNodes;
    m_pNodes = m_nNodes > 0 ? new tZQGraphNode*[static_cast<size_t>(m_nNodes)]() : nullptr;
    // Without a data group no node is copied: the slots stay null and the reference fails.
    // Otherwise each copy takes the same index as its source, and gaps stay gaps.
    if (m_pDataGroup != nullptr)
        for (long i = 0; i < m_nNodes; ++i)
            if (from.m_pNodes[i] != nullptr)
                m_pNodes[i] = from.m_pNodes[i]->CreateReference();
    tZQAssetPool::SetGroup(pSaved);
    return m_pDataGroup != nullptr;
}

void tZQGraph::Reset()
{
    for (long i = 0; i < m_nNodes; ++i)
    {
        tZQGraphNode* p = m_pNodes[i];
        // The slot is emptied before the node is let go, so the array never holds a pointer to a
        // released node.
        m_pNodes[i] = nullptr;
        if (p == nullptr)
            continue;
        // An instance's nodes are its own; a loaded graph only holds the nodes of its file.
        if (m_bInstance)
            p->Release();
        else
            p->DecRef();
    }
    delete[] m_pNodes;
    m_pNodes = nullptr;
    m_nNodes = 0;
    if (!m_bInstance && m_pAnimList != nullptr)
        m_pAnimList->DecRef();
    m_pAnimList = nullptr;
    // The group goes after the nodes have been released, with the pool locked for the deletion.
    if (m_pDataGroup != nullptr)
    {
        tZQAssetPoolLock lock;
        m_pDataGroup->Delete(false);
    }
    m_pDataGroup = nullptr;
    // Cleared last, because the steps above depend on it for both the nodes and the list.
    m_bInstance = false;
}

tZQGraph* tZQGraph::CreateReference()
{
    return static_cast<tZQGraph*>(tZQAssetPool::Reference(nullptr, GetTypeID(), *this, 0));
}

void tZQGraph::Preview(float& X, float& Y)
{
#if ZQ_DEVTOOLS
    for (long i = 0; i < m_nNodes; ++i)
        if (m_pNodes[i] != nullptr)
            m_pNodes[i]->Preview(X, Y);
#else
    (void)X;
    (void)Y;
#endif
}

// ---- Animation graphs ------------------------------------------------------------------------------------------

tZQAnimationGraph::tType::tType() : tZQAsset::tType(TypeID(), "AnimationGraph") {}

tZQAsset::tType& tZQAnimationGraph::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

void tZQAnimationGraph::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tZQAnimationGraph* tZQAnimationGraph::Find(const char* pName)
{
    return static_cast<tZQAnimationGraph*>(tZQAssetPool::Find(pName, TypeID(), false));
}

bool tZQAnimationGraph::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    if (!tZQGraph::StartLoad(File, DataSize, Version))
        return false;
    // Cleared before the version test, so records below version 3, which have no event data, don't
    // keep values from an earlier load.
    m_EventTrackName[0] = 0;
    m_nExpectedEvents = 0;
    if (Version >= 3)
    {
        int32_t expected = 0;
        if (!ZQGraph_ReadName(File, m_EventTrackName) || !File.Get32(&expected))
            return false;
        // A time warp holds 10 events; a graph synchronised on more could not be played.
        if (expected > tZQTimeWarp::MAX_EVENTS)
        {
            ZQASSERTF(false, ("Animation graph %s expects %d events on track %s; at most %ld are supported", GetName(),
                              static_cast<int>(expected), m_EventTrackName, tZQTimeWarp::MAX_EVENTS));
            return false;
        }
        m_nExpectedEvents = expected;
    }
    // A name that starts with a space counts as no track, just like an empty one or an event count
    // of zero or less.
    m_bUseEventTrack = m_EventTrackName[0] != 0 && m_EventTrackName[0] != ' ' && m_nExpectedEvents > 0;
    return true;
}

// Caches plain pointers into m_pNodes, so it has to run again whenever the array is refilled. If a
// graph holds several nodes of one kind, the last one is used.
void tZQAnimationGraph::FindSpecialNodes()
{
    m_pOutputNode = nullptr;
    m_pControlVarsNode = nullptr;
    for (long i = 0; i < m_nNodes; ++i)
    {
        tZQGraphNode* p = m_pNodes[i];
        if (p == nullptr)
            continue;
        if (p->GetTypeID() == tZQOutputNode::TypeID())
            m_pOutputNode = static_cast<tZQOutputNode*>(p);
        else if (p->GetTypeID() == tZQControlVarsNode::TypeID())
            m_pControlVarsNode = static_cast<tZQControlVarsNode*>(p);
    }
}

bool tZQAnimationGraph::EndLoad(bool ErrorOccured)
{
    const bool r = tZQGraph::EndLoad(ErrorOccured);
    FindSpecialNodes();
    return r;
}

bool tZQAnimationGraph::StartReference(tZQAsset& rFromAsset, unsigned long Flags)
{
    if (!tZQGraph::StartReference(rFromAsset, Flags))
        return false;
    const tZQAnimationGraph& from = static_cast<const tZQAnimationGraph&>(rFromAsset);
    // Only the event settings are copied. The source's output and control nodes must not be, since
    // they belong to the source; EndReference finds this graph's own copies.
    std::memcpy(m_EventTrackName, from.m_EventTrackName, sizeof m_EventTrackName);
    m_nExpectedEvents = from.m_nExpectedEvents;
    m_bUseEventTrack = from.m_bUseEventTrack;
    return true;
}

bool tZQAnimationGraph::EndReference(tZQAsset& rFromAsset, unsigned long Flags, bool ErrorOccured)
{
    FindSpecialNodes();
    return tZQGraph::EndReference(rFromAsset, Flags, ErrorOccured);
}

void tZQAnimationGraph::Reset()
{
    // Both point to nodes that the base Reset is about to let go.
    m_pOutputNode = nullptr;
    m_pControlVarsNode = nullptr;
    tZQGraph::Reset();
}

// Plays one step in three passes that depend on each other: durations run from the output node
// down to the leaves and come back blended in m_TimeWarp, the offset moves on by that duration,
// and the pose is built at the new offset. Without an output node nothing is built and time stands
// still.
void tZQAnimationGraph::Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs)
{
    // Lives until the method returns, so it also counts graphs evaluated from inside this one.
    const tZQGraphNode::tDepth depth;
    if (!depth.Ok())
        return;
    for (long i = 0; i < m_nNodes; ++i)
        if (m_pNodes[i] != nullptr)
            m_pNodes[i]->m_bActive = false;
    if (m_pOutputNode == nullptr)
        return;
    // Leaves read the track name while they calculate durations, so it has to be set or cleared
    // before that. An argument block used for another graph before would otherwise still carry
    // that graph's track.
    if (m_nExpectedEvents > 0)
    {
        rArgs.m_pEventTrackName = m_EventTrackName;
        rArgs.m_nEvents = m_nExpectedEvents;
    }
    else
        rArgs.m_pEventTrackName = nullptr;
    m_pOutputNode->CalculateAnimationDuration(rArgs, &rArgs.m_TimeWarp);
    rArgs.UpdateAnimOffset(m_bLoop);
    m_pOutputNode->Evaluate(pFrame, rArgs);
}

void tZQAnimationGraph::Preview(float& X, float& Y)
{
#if ZQ_DEVTOOLS
    bool bAny = false;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    for (long i = 0; i < m_nNodes; ++i)
    {
        const tZQGraphNode* p = m_pNodes[i];
        if (p == nullptr)
            continue;
        // The first node starts the bounding box; starting from zero would stretch it to the
        // origin.
        if (!bAny)
        {
            x0 = p->m_fX;
            y0 = p->m_fY;
            x1 = p->m_fX + p->m_fWidth;
            y1 = p->m_fY + p->m_fHeight;
            bAny = true;
        }
        x0 = std::min(x0, p->m_fX);
        y0 = std::min(y0, p->m_fY);
        x1 = std::max(x1, p->m_fX + p->m_fWidth);
        y1 = std::max(y1, p->m_fY + p->m_fHeight);
    }
    if (!bAny)
        return;
    // Fit the editor's layout into what is left of the screen below and right of (X, Y).
    const float saved = tZQGraphNode::m_fDisplayScale;
    // At least 1, so a layout without width or height can't cause a division by zero.
    const float w = std::max(1.0f, x1 - x0), h = std::max(1.0f, y1 - y0);
    // The tighter direction decides. From (20, 20), a layout 1200 wide and 400 high allows 0.5
    // across and 1.1 down, so 0.5 is used.
    const float fit = std::min((620.0f - X) / w, (460.0f - Y) / h);
    // If (X, Y) lies beyond the limits the fit is zero or negative, and the present scale stays.
    // The scale is only ever lowered, never raised.
    if (fit > 0.0f && std::isfinite(fit))
        tZQGraphNode::m_fDisplayScale = std::min(saved, fit);
    // Shifts the origin so that the leftmost node starts at X. With x0 = -100, a scale of 0.5 and
    // X = 20 the origin is 70, and that node is drawn at 70 - 50 = 20.
    float ox = X - x0 * tZQGraphNode::m_fDisplayScale;
    float oy = Y - y0 * tZQGraphNode::m_fDisplayScale;
    tZQGraph::Preview(ox, oy);
    // The scale is shared by all nodes, so it must be put back for other drawing.
    tZQGraphNode::m_fDisplayScale = saved;
#else
    (void)X;
    (void)Y;
#endif
}

void tZQAnimationGraph::Debug(float x, float y)
{
#if ZQ_DEVTOOLS
    tZQGraphNode::m_fDisplayScale = 0.3f;
    // Preview takes its position by reference and needs variables here. The base version is called
    // directly, so the layout is drawn at the fixed scale and not fitted to the screen.
    float px = x + 20.0f;
    float py = y;
    tZQGraph::Preview(px, py);
    tZQGraphNode::m_fDisplayScale = 0.75f;
#else
    (void)x;
    (void)y;
#endif
}
