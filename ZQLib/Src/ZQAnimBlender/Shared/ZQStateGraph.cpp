// State graphs and state nodes: records, instances, the pool of running states, commands and the debug view.
#include "ZQAnimBlender/ZQStateGraph.h"

#include "ZQCursor/ZQCursor.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFont/ZQFontPlot.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

// ---- State nodes -----------------------------------------------------------------------------------------------

tZQStateNode::tType::tType() : tZQAsset::tType(TypeID(), "StateNode") {}

tZQAsset::tType& tZQStateNode::GetAssetType()
{
    // The function-local static is built on the first call and lives on, so RegisterAssetType and
    // later callers get the address of one and the same object.
    static tType s_Type;
    return s_Type;
}

void tZQStateNode::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tZQStateNode::~tZQStateNode()
{
    // The qualified call runs this class's own cleanup; the base destructor follows only after the
    // graph and transitions have been let go.
    tZQStateNode::Reset();
}

// Gives up the graph and transitions by ownership. A node made by StartReference borrows its
// source's transition array, so only an unshared node deletes it, and the source has to outlive
// such nodes. The base reset comes last because both branches above still read m_bShared. Also run
// at the start of a load, so fields left by a load that broke off are cleaned up here.
void tZQStateNode::Reset()
{
    if (m_pGraph != nullptr)
    {
        // An instance's graph is its own.
        if (m_bShared)
            m_pGraph->Release();
        else
            m_pGraph->DecRef();
    }
    m_pGraph = nullptr;
    if (!m_bShared)
        delete[] m_pTransitions;
    m_pTransitions = nullptr;
    m_nTransitions = 0;
    m_pDefaultTransition = nullptr;
    m_DefaultTransition[0] = 0;
    tZQGraphNode::Reset();
}

// Reads the graph name, then the parts the record is new enough to have. The bits above the low
// byte of Version decide this: 0x0302 >> 8 is 3, so both transitions and the default transition
// are read, while 0x0102 gives 1 and stops after the graph name. A false return may leave the node
// half filled, which the next Reset clears.
bool tZQStateNode::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    Reset();
    if (!tZQGraphNode::StartLoad(File, DataSize, Version))
        return false;
    const long derived = Version >> 8;
    char graphName[32];
    if (!ZQGraph_ReadName(File, graphName))
        return false;
    m_pGraph = graphName[0] != 0 ? tZQAnimationGraph::Find(graphName) : nullptr;
    // A graph that plays this state (a record loaded over an earlier one) would hold the node that holds it.
    if (m_pGraph != nullptr)
        for (long i = 0; i < m_pGraph->GetNumNodes(); ++i)
            if (Reaches(m_pGraph->GetNode(i), this, nullptr))
            {
                ZQASSERTF(false, ("State node %s: graph %s plays the state itself and is left out", GetName(), graphName));
                // The node holds a reference on the graph it found, so turning the graph down
                // needs the same DecRef that Reset uses for an unshared node.
                m_pGraph->DecRef();
                m_pGraph = nullptr;
                break;
            }
    if (derived >= 2)
    {
        int32_t count = 0;
        if (!File.Get32(&count))
            return false;
        // The bytes one transition takes in the file, 80 in all: a skipped integer, the name, the
        // time, the two modes and the destination. Dividing the remaining bytes by it bounds count
        // before the array is allocated. With 170 bytes left, 170 / 80 is 2, so a count of 3 is
        // refused.
        constexpr long RECORD = 4 + 32 + 4 + 4 + 4 + 32;
        if (count < 0 || count > ZQGraph_Remaining(File) / RECORD)
        {
            ZQASSERTF(false, ("State node %s: %d transitions do not fit its record", GetName(), static_cast<int>(count)));
            return false;
        }
        m_pTransitions = count > 0 ? new tTransition[static_cast<size_t>(count)] : nullptr;
        m_nTransitions = count;
        for (long i = 0; i < m_nTransitions; ++i)
        {
            tTransition& t = m_pTransitions[i];
            // The value is not kept, but it has to be read so that the name after it starts at the
            // right byte.
            int32_t ignored = 0;
            if (!File.Get32(&ignored) || !ZQGraph_ReadName(File, t.m_Name) || !File.Get32(&t.m_fTransitionTime) ||
                !File.Get32(&t.m_FromMode) || !File.Get32(&t.m_ToMode) || !ZQGraph_ReadName(File, t.m_DestinationState))
                return false;
        }
    }
    if (derived >= 3)
    {
        int32_t loop = 0;
        if (!File.Get32(&loop) || !ZQGraph_ReadName(File, m_DefaultTransition))
            return false;
        if (m_pGraph != nullptr)
            m_pGraph->SetLoop(loop != 0);
        // The lookup needs the transitions loaded above. A name that matches none of them leaves
        // the pointer null while the name itself is kept.
        if (m_DefaultTransition[0] != 0)
            m_pDefaultTransition = GetTransition(m_DefaultTransition);
    }
    return true;
}

// Makes a node that plays on its own: the graph is instanced, with its loop setting carried over,
// while the transitions are only pointed to. m_pDefaultTransition can be copied as it is because
// it points into that same borrowed array. If no graph instance can be made, the node stays
// without a graph and evaluates nothing.
bool tZQStateNode::StartReference(tZQAsset& rFromAsset, unsigned long Flags)
{
    if (!tZQGraphNode::StartReference(rFromAsset, Flags))
        return false;
    const tZQStateNode& from = static_cast<const tZQStateNode&>(rFromAsset);
    if (from.m_pGraph != nullptr)
    {
        m_pGraph = static_cast<tZQAnimationGraph*>(from.m_pGraph->CreateReference());
        if (m_pGraph != nullptr)
            m_pGraph->SetLoop(from.m_pGraph->GetLoop());
    }
    m_nTransitions = from.m_nTransitions;
    m_pTransitions = from.m_pTransitions;
    m_pDefaultTransition = from.m_pDefaultTransition;
    std::memcpy(m_DefaultTransition, from.m_DefaultTransition, sizeof m_DefaultTransition);
    return true;
}

long tZQStateNode::GetNumInputs() const
{
    return m_pGraph != nullptr ? m_pGraph->GetNumNodes() : 0;
}

// There is no check here: i must be below GetNumInputs(), which is 0 for a node without a graph,
// so a loop over the inputs never gets here with a null graph.
tZQGraphNode* tZQStateNode::GetInput(long i) const
{
    return m_pGraph->GetNode(i);
}

// Compares without regard to case, and the first match wins when names repeat. The pointer leads
// into the transition array and is void once the owning node is reset.
tZQStateNode::tTransition* tZQStateNode::GetTransition(const char* pName) const
{
    for (long i = 0; i < m_nTransitions; ++i)
        if (strcasecmp(m_pTransitions[i].m_Name, pName) == 0)
            return &m_pTransitions[i];
    return nullptr;
}

void tZQStateNode::Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs)
{
    // Stays in scope during the nested Evaluate call below. When it is not Ok, the function
    // returns and leaves pFrame as it was.
    const tDepth depth;
    if (!depth.Ok())
        return;
    if (m_pGraph != nullptr)
        m_pGraph->Evaluate(pFrame, rArgs);
}

// ---- State graphs ----------------------------------------------------------------------------------------------

tZQAnimationGraph* tZQStateGraph::tState::GetGraph() const
{
    return m_pStateNode != nullptr ? m_pStateNode->GetGraph() : nullptr;
}

tZQStateGraph::tType::tType() : tZQAsset::tType(TypeID(), "StateGraph") {}

tZQAsset::tType& tZQStateGraph::GetAssetType()
{
    static tType s_Type;
    return s_Type;
}

void tZQStateGraph::Initialise()
{
    tZQAssetPool::RegisterAssetType(GetAssetType());
}

tZQStateGraph::tZQStateGraph(const char* pName) : tZQGraph(pName)
{
    m_TempDF.Initialise(100, -1, 4);
}

tZQStateGraph::~tZQStateGraph()
{
    tZQStateGraph::Reset();
}

// Clears the users before what they use: pool entries point to state nodes and to the control
// values, and m_pEditValue points into the control values. The nodes go with the base reset and
// the values are deleted last.
void tZQStateGraph::Reset()
{
    for (tState& s : m_StatePool)
        s = tState();
    std::fill(std::begin(m_pStateList), std::end(m_pStateList), nullptr);
    m_nStatesInList = 0;
    m_pEditValue = nullptr;
    tZQGraph::Reset();
    delete[] m_pVariables;
    m_pVariables = nullptr;
    m_nVariables = 0;
}

bool tZQStateGraph::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    Reset();
    if (!tZQGraph::StartLoad(File, DataSize, Version))
        return false;
    // Here the low byte is the version that counts, unlike in the state node: 0x0102 gives 2 and
    // passes, 0x0201 gives 1 and is refused.
    if ((Version & 0xFF) < 2)
    {
        ZQASSERTF(false, ("State graph %s: version %ld is too old", GetName(), Version & 0xFF));
        return false;
    }
    int32_t count = 0;
    if (!File.Get32(&count))
        return false;
    // A control value is counted as 48 bytes, so with 100 bytes left at most 2 are accepted. This
    // keeps a bad count from driving the allocation.
    if (count < 0 || count > ZQGraph_Remaining(File) / 48)
    {
        ZQASSERTF(false, ("State graph %s: %d control values do not fit its record", GetName(), static_cast<int>(count)));
        return false;
    }
    m_pVariables = count > 0 ? new tZQGraphValue[static_cast<size_t>(count)] : nullptr;
    m_nVariables = count;
    for (long i = 0; i < m_nVariables; ++i)
        if (!m_pVariables[i].Load(File))
            return false;
    return true;
}

bool tZQStateGraph::EndLoad(bool ErrorOccured)
{
    const bool r = tZQGraph::EndLoad(ErrorOccured);
    // Node 0 is the starting state, entered without a blend. The L suffix matters: a plain 0 would
    // fit the index and the pointer overloads equally well and would not compile. If node 0 is
    // absent or is not a state node, nothing starts.
    ChangeState(0L, 0.0f);
    return r;
}

bool tZQStateGraph::StartReference(tZQAsset& rFromAsset, unsigned long Flags)
{
    if (!tZQGraph::StartReference(rFromAsset, Flags))
        return false;
    const tZQStateGraph& from = static_cast<const tZQStateGraph&>(rFromAsset);
    delete[] m_pVariables;
    m_nVariables = from.m_nVariables;
    // Each instance gets its own copy of the control values, unlike the transitions of a state
    // node, so changing one instance leaves the others alone. EndReference starts the first state
    // after this, so that state is handed the new array.
    m_pVariables = m_nVariables > 0 ? new tZQGraphValue[static_cast<size_t>(m_nVariables)] : nullptr;
    std::copy(from.m_pVariables, from.m_pVariables + m_nVariables, m_pVariables);
    return true;
}

bool tZQStateGraph::EndReference(tZQAsset& rFromAsset, unsigned long Flags, bool ErrorOccured)
{
    const bool r = tZQGraph::EndReference(rFromAsset, Flags, ErrorOccured);
    if (r)
        ChangeState(0L, 0.0f);
    return r;
}

tZQStateNode* tZQStateGraph::GetStateNode(long i) const
{
    // The type test is what makes the cast below valid, since a graph can hold nodes of other
    // kinds. Callers get null for those, as for empty slots and indices out of range.
    if (i < 0 || i >= m_nNodes || m_pNodes[i] == nullptr || m_pNodes[i]->GetTypeID() != tZQStateNode::TypeID())
        return nullptr;
    return static_cast<tZQStateNode*>(m_pNodes[i]);
}

tZQStateNode* tZQStateGraph::GetStateNode(const char* pName) const
{
    for (long i = 0; i < m_nNodes; ++i)
        if (tZQStateNode* p = GetStateNode(i))
            if (strcasecmp(p->GetName(), pName) == 0)
                return p;
    return nullptr;
}

// Takes a free pool entry and appends it to the running list; states already running are left in
// place to be blended with. A null node, a full list or a pool without a free entry gives null,
// and the list is touched only after all three tests.
tZQStateGraph::tState* tZQStateGraph::StartState(tZQStateNode* pNode, float BlendTime)
{
    if (pNode == nullptr || m_nStatesInList >= POOL_SIZE)
        return nullptr;
    tState* pState = nullptr;
    for (tState& s : m_StatePool)
        if (s.m_bFree)
        {
            pState = &s;
            break;
        }
    if (pState == nullptr)
        return nullptr;
    m_pStateList[m_nStatesInList++] = pState;
    pState->m_pReturnStateNode = nullptr;
    pState->m_pStateNode = pNode;
    pState->m_Args.Reset();
    // Without this the next StartState would pick the same entry again and list it twice.
    pState->m_bFree = false;
    pState->m_bStart = true;
    pState->m_fBlendDuration = BlendTime;
    pState->m_fBlendTime = 0.0f;
    pState->m_bPlayBackwards = false;
    pState->m_bPause = false;
    // Set after m_Args.Reset() so that the reset cannot undo it. The state points at the graph's
    // own values, so a later change to one is seen without copying.
    pState->m_Args.m_nVariables = m_nVariables;
    pState->m_Args.m_pVariables = m_pVariables;
    return pState;
}

bool tZQStateGraph::ChangeState(tZQStateNode* pNode, float BlendTime)
{
    return StartState(pNode, BlendTime) != nullptr;
}

bool tZQStateGraph::ChangeState(long Index, float BlendTime)
{
    return ChangeState(GetStateNode(Index), BlendTime);
}

bool tZQStateGraph::ChangeState(tZQStateNode::tTransition* pTransition)
{
    if (pTransition == nullptr)
        return false;
    // Read before StartState, which appends the new state to the list. The return node is stored
    // afterwards, because StartState clears that field. Going from A to B with a transition time
    // of 250 gives B's entry a blend duration of 250 and A as its return node.
    tState* pPrevious = GetLastState();
    tZQStateNode* pReturn = pPrevious != nullptr ? pPrevious->m_pStateNode : nullptr;
    tState* pState = StartState(GetStateNode(pTransition->DestinationName()), pTransition->TransitionTime());
    if (pState == nullptr)
        return false;
    pState->m_pReturnStateNode = pReturn;
    return true;
}

// Looks the name up among the transitions of the last state only, so the same command can lead to
// different places depending on the state. With no state running it does nothing; an unknown name
// is reported and changes nothing. A transition that cannot start is dropped silently.
void tZQStateGraph::Command(const char* pName)
{
    tState* pCurrent = GetLastState();
    if (pCurrent == nullptr || pCurrent->m_pStateNode == nullptr)
        return;
    if (tZQStateNode::tTransition* p = pCurrent->m_pStateNode->GetTransition(pName))
    {
        ChangeState(p);
        return;
    }
    ZQASSERTF(false, ("%s is not a valid command for the current state %s.", pName, pCurrent->m_pStateNode->GetName()));
}

// ---- Debug view (development build) ---------------------------------------------------------------------------

#if ZQ_DEVTOOLS
namespace
{
constexpr uint32_t DEBUG_BUTTON = 16;
constexpr float BUTTON_W = 160.0f;
constexpr float BUTTON_H = 14.0f;
constexpr float BAR_W = 160.0f;
uint32_t s_PrevButtons = 0;

bool Inside(float px, float py, float x, float y, float w, float h)
{
    // The right and bottom edges are excluded, so boxes that touch never both claim the cursor:
    // with x = 10 and w = 160, 10 is inside and 170 is not.
    return px >= x && px < x + w && py >= y && py < y + h;
}
} // namespace
#endif

void tZQStateGraph::Debug(float x, float y)
{
#if ZQ_DEVTOOLS
    m_bDebugEdit = false;
    float px = -1.0f, py = -1.0f;
    uint32_t buttons = 0;
    if (tZQCursor* pCursor = tZQCursor::Get())
    {
        pCursor->GetPosition(px, py);
        buttons = pCursor->GetButtons();
    }
    // True only in the call where the button goes down, so holding it does not send the command
    // again on each call.
    const bool bPressed = (buttons & DEBUG_BUTTON) != 0 && (s_PrevButtons & DEBUG_BUTTON) == 0;
    tState* pCurrent = GetLastState();
    float row = y;
    if (pCurrent != nullptr && pCurrent->m_pStateNode != nullptr)
    {
        tZQStateNode* pNode = pCurrent->m_pStateNode;
        for (long i = 0; i < pNode->GetNumTransitions(); ++i)
        {
            const char* pName = pNode->GetTransition(i)->Name();
            const bool bOver = Inside(px, py, x, row, BUTTON_W, BUTTON_H);
            tZQGraphNode::DrawRect(x, row, BUTTON_W, BUTTON_H, bOver ? 0x4060C0E0u : 0x202060C0u, true);
            tZQGraphNode::DrawRect(x, row, BUTTON_W, BUTTON_H, 0xFFFFFFFFu, false);
            ZQFont_PlotI(nullptr, 0, 0xFFFFFFFFu, pName, x + 4.0f, row, nullptr, 1.0f, 1.0f);
            if (bPressed && bOver)
            {
                char command[32];
                std::snprintf(command, sizeof command, "%s", pName);
                m_bDebugEdit = true;
                Command(command);
                // The list may have changed under the loop.
                break;
            }
            // Rows are 16 apart: with y = 100 and two transitions the buttons sit at 100 and 116,
            // and the state bars begin at 132 + 4 = 136.
            row += BUTTON_H + 2.0f;
        }
    }
    DisplayControlVars(x, row + 4.0f);
    s_PrevButtons = buttons;
    // Asked for again instead of using pCurrent, since a click above may have started another
    // state.
    if (tState* p = GetLastState())
        if (tZQAnimationGraph* pGraph = p->GetGraph())
            pGraph->Debug(x + BAR_W, y);
#else
    (void)x;
    (void)y;
#endif
}

void tZQStateGraph::DisplayControlVars(float x, float y)
{
#if ZQ_DEVTOOLS
    float px = -1.0f, py = -1.0f;
    uint32_t buttons = 0;
    if (tZQCursor* pCursor = tZQCursor::Get())
    {
        pCursor->GetPosition(px, py);
        buttons = pCursor->GetButtons();
    }
    char text[64];
    float row = y;
    for (long i = 0; i < m_nStatesInList; ++i)
    {
        const tState* s = m_pStateList[i];
        // Only the bar is clamped; the text shows the weight as it is, so a value outside 0 to 1
        // can still be read.
        tZQGraphNode::DrawRect(x, row, BAR_W * std::clamp(s->m_fBlendWeight, 0.0f, 1.0f), BUTTON_H, 0x40A040C0u, true);
        tZQGraphNode::DrawRect(x, row, BAR_W, BUTTON_H, 0xFFFFFFFFu, false);
        std::snprintf(text, sizeof text, "%s %6.2f", s->m_pStateNode != nullptr ? s->m_pStateNode->GetName() : "",
                      static_cast<double>(s->m_fBlendWeight));
        ZQFont_PlotI(nullptr, 0, 0xFFFFFFFFu, text, x + 4.0f, row, nullptr, 1.0f, 1.0f);
        row += BUTTON_H + 2.0f;
    }
    // Letting go of the button ends the drag. Until then m_pEditValue keeps the grabbed value, so
    // the cursor may leave its bar without losing it or catching another.
    if ((buttons & DEBUG_BUTTON) == 0)
        m_pEditValue = nullptr;
    for (long i = 0; i < m_nVariables; ++i)
    {
        tZQGraphValue& v = m_pVariables[i];
        const float range = v.Range();
        // The test avoids dividing by an empty range, which shows as an empty bar. With a minimum
        // of 10 and a range of 40, a value of 20 fills 0.25, or 40 of the 160 units.
        const float fill = range != 0.0f ? (v.m_fValue - v.m_fMinValue) / range : 0.0f;
        if ((buttons & DEBUG_BUTTON) != 0 && m_pEditValue == nullptr && Inside(px, py, x, row, BAR_W, BUTTON_H))
            m_pEditValue = &v;
        if (m_pEditValue == &v)
        {
            // The reverse of the fill: a cursor 40 units into the bar gives 40 / 160 = 0.25, and
            // 10 + 40 * 0.25 is 20. Clamping holds the value at an end when the cursor is dragged
            // past it.
            v.SetValue(v.m_fMinValue + range * std::clamp((px - x) / BAR_W, 0.0f, 1.0f));
            m_bDebugEdit = true;
        }
        tZQGraphNode::DrawRect(x, row, BAR_W * std::clamp(fill, 0.0f, 1.0f), BUTTON_H, 0xA04040C0u, true);
        tZQGraphNode::DrawRect(x, row, BAR_W, BUTTON_H, 0xFFFFFFFFu, false);
        std::snprintf(text, sizeof text, "%s %6.2f", v.Name(), static_cast<double>(v.m_fValue));
        ZQFont_PlotI(nullptr, 0, 0xFFFFFFFFu, text, x + 4.0f, row, nullptr, 1.0f, 1.0f);
        row += BUTTON_H + 2.0f;
    }
#else
    (void)x;
    (void)y;
#endif
}
