// The inner nodes of blend graphs: their records, instances and the two evaluation passes.
#include "ZQAnimBlender/ZQBlendNodes.h"

#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQDebug/ZQDebug.h"

#include <algorithm>
#include <cmath>

namespace
{
// Node capacity of the m_TempDF frames in this file. BuildActiveNodes also takes it as the
// smallest mask length, so the masks follow when this value changes.
constexpr unsigned long TEMP_NODES = 100;
constexpr long TEMP_MATERIALS = 4;
// Bytes of an input reference in a record: a 32-byte name and a four-character type.
constexpr long INPUT_BYTES = 36;

// A smoothstep curve, flat at both ends: 0, 0.5 and 1 map to themselves and 0.25 gives 0.15625.
// The argument is not clamped and the curve falls again beyond 1 (1.5 gives 0), so callers keep b
// within 0 to 1.
float Ease(float b)
{
    return 3.0f * b * b - 2.0f * b * b * b;
}

// Translates the operation stored in a record into the frame's blend mode. For a value outside the
// three cases it returns false and leaves rMode unwritten, so callers test the result before they
// read the mode.
bool DisplayBlendMode(tBlendOperation op, tZQDisplayFrame::tBlendMode& rMode)
{
    switch (op)
    {
    case BlendOp_Normal:
        rMode = tZQDisplayFrame::BLEND_NORMAL;
        return true;
    case BlendOp_Add:
        rMode = tZQDisplayFrame::BLEND_ADD;
        return true;
    case BlendOp_Subtract:
        rMode = tZQDisplayFrame::BLEND_SUBTRACT;
        return true;
    }
    return false;
}

bool ReadOperation(tZQAssetFile& File, tBlendOperation& rOp)
{
    int32_t v = 0;
    if (!File.Get32(&v))
        return false;
    // The value is stored without a range check. A number that names no operation still loads;
    // DisplayBlendMode turns it down later and the pose blend is then skipped.
    rOp = static_cast<tBlendOperation>(v);
    return true;
}

// Guards the divisions by a duration: zero, negative, infinite and NaN values are refused, NaN
// because its comparison with 0 is false.
bool UsableDuration(float d)
{
    return d > 0.0f && std::isfinite(d);
}

// The second pose blended into the first by Value, with the locator velocity interpolated.
void BlendSecondPose(tZQDisplayFrame* pFrame, tZQDisplayFrame& rSecond, float Value, tBlendOperation Op)
{
    tZQDisplayFrame::tBlendMode mode;
    // pFrame is both the first source and the result. With an unknown operation the pose stays as
    // the first input left it, while the velocity below is still interpolated.
    if (DisplayBlendMode(Op, mode))
        pFrame->Blend(pFrame, &rSecond, Value, mode, nullptr, nullptr);
    // The result goes through a local so that the output of Interpolate never aliases one of its
    // inputs. The velocity is interpolated by Value in the add and subtract modes too.
    tZQAnimVelocity v;
    tZQAnimVelocity::Interpolate(&pFrame->m_LocatorVelocity, &rSecond.m_LocatorVelocity, Value, &v);
    pFrame->m_LocatorVelocity = v;
}
} // namespace

// Defines the registration members that a node class declares. The type object is a function-local
// static, built on first use and once per class, so GetAssetType can be called at any time during
// start-up. Nothing reaches the pool until the class's Initialise is called.
#define ZQ_GRAPH_NODE_REGISTRY(Class, TypeName)                                                                        \
    Class::tType::tType() : tZQAsset::tType(TypeID(), TypeName) {}                                                     \
    tZQAsset::tType& Class::GetAssetType()                                                                             \
    {                                                                                                                  \
        static tType s_Type;                                                                                           \
        return s_Type;                                                                                                 \
    }                                                                                                                  \
    void Class::Initialise()                                                                                           \
    {                                                                                                                  \
        tZQAssetPool::RegisterAssetType(GetAssetType());                                                               \
    }

ZQ_GRAPH_NODE_REGISTRY(tZQBlendNode, "BlendNode")
ZQ_GRAPH_NODE_REGISTRY(tZQMultiBlendNode, "MultiBlendNode")
ZQ_GRAPH_NODE_REGISTRY(tZQFeatherBlendNode, "FeatherBlendNode")
ZQ_GRAPH_NODE_REGISTRY(tZQOutputNode, "OutputNode")
ZQ_GRAPH_NODE_REGISTRY(tZQControlVarsNode, "ControlVarsNode")
ZQ_GRAPH_NODE_REGISTRY(tZQOperationNode, "OperationNode")
ZQ_GRAPH_NODE_REGISTRY(tZQDirectionChangeNode, "DirectionChangeNode")
ZQ_GRAPH_NODE_REGISTRY(tZQRandomizeNode, "RandomizeNode")

// ---- Blend -----------------------------------------------------------------------------------------------------

tZQBlendNode::tZQBlendNode(const char* pName) : tZQGraphNode(pName)
{
    // The second input needs a frame of its own because the first one occupies the caller's. Since
    // the frame belongs to the node, a blend nested below writes its result here and keeps its own
    // intermediate pose in its own m_TempDF. The -1 allows as many sub-animations as nodes.
    m_TempDF.Initialise(TEMP_NODES, -1, TEMP_MATERIALS);
}

tZQBlendNode::~tZQBlendNode()
{
    tZQBlendNode::Reset();
}

// Drops the inputs and brings the node back to an empty state. It runs from the destructor and at
// the start of a load, so it must cope with a node that is already empty: the count of 0 and the
// null array make a second call harmless here.
void tZQBlendNode::Reset()
{
    for (long i = 0; i < m_nInputs; ++i)
        ReleaseInput(m_pInputs[i].m_pInputNode);
    delete[] m_pInputs;
    m_pInputs = nullptr;
    m_nInputs = 0;
    // These point into m_pInputs, which has just been deleted; left set, they would dangle in the
    // next Evaluate.
    m_pActive[0] = m_pActive[1] = nullptr;
    tZQGraphNode::Reset();
}

// Reads the input count, the input references (from version 7 each with its mapping range), the
// weight variable's index, the ease flag from version 7 and the two blend modes from version 6.
// The order is that of the record and must not change. A false return leaves the inputs read so
// far in the node, to be released by the next Reset or the destructor.
bool tZQBlendNode::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    Reset();
    if (!tZQGraphNode::StartLoad(File, DataSize, Version))
        return false;
    // The node's own record version sits above the low 8 bits: 0x0703 gives 7.
    const long derived = Version >> 8;
    if (derived < 5)
    {
        ZQASSERTF(false, ("Blend node %s: version %ld is too old", GetName(), derived));
        return false;
    }
    int32_t inputs = 0;
    if (!File.Get32(&inputs))
        return false;
    // From version 7 a reference is followed by two 4-byte range limits, which makes 44 bytes per
    // input instead of 36.
    const long perInput = INPUT_BYTES + (derived >= 7 ? 8 : 0);
    // Checked before the allocation, so a damaged count cannot ask for a huge array. With 1000
    // bytes left, a version 7 record can hold at most 22 inputs and an older one 27. Dividing the
    // remainder also avoids the overflow that multiplying the count could cause.
    if (inputs < 0 || inputs > ZQGraph_Remaining(File) / perInput)
    {
        ZQASSERTF(false, ("Blend node %s: %d inputs do not fit its record", GetName(), static_cast<int>(inputs)));
        return false;
    }
    // Array and count are stored before the entries are read, so Reset can clean up after a
    // failure. It then walks the entries the loop never reached as well, which relies on a new
    // tInput holding a pointer that ReleaseInput accepts.
    m_pInputs = inputs > 0 ? new tInput[static_cast<size_t>(inputs)] : nullptr;
    m_nInputs = inputs;
    bool ok = true;
    for (long i = 0; i < m_nInputs && ok; ++i)
    {
        m_pInputs[i].m_pInputNode = LoadInput(File, ok);
        CheckInput(m_pInputs[i].m_pInputNode);
        if (ok && derived >= 7)
            ok = File.Get32(&m_pInputs[i].m_Mapping.m_fStart) && File.Get32(&m_pInputs[i].m_Mapping.m_fEnd);
    }
    if (!ok)
        return false;
    // Older records carry no ranges, so they are spread evenly here. This needs m_nInputs and the
    // array in place.
    if (derived < 7)
        CalculateDefaultInputMapping();
    int32_t index = 0;
    if (!File.Get32(&index))
        return false;
    m_WeightVarIndex = index;
    // The ease flag comes before the blend modes although it joined the record in a later version.
    // A member that the record lacks keeps the value it had.
    if (derived >= 7 && !File.GetBool(&m_bEaseInOut))
        return false;
    if (derived >= 6 && (!ReadOperation(File, m_NodeBlendMode) || !ReadOperation(File, m_MorphBlendMode)))
        return false;
    return true;
}

// Makes this node a working copy of rFromAsset, which must be a tZQBlendNode as the cast is
// unchecked. Settings are copied, but the inputs are looked up through FindLike instead of sharing
// the source's pointers. The per-instance state starts afresh.
bool tZQBlendNode::StartReference(tZQAsset& rFromAsset, unsigned long Flags)
{
    if (!tZQGraphNode::StartReference(rFromAsset, Flags))
        return false;
    const tZQBlendNode& from = static_cast<const tZQBlendNode&>(rFromAsset);
    for (long i = 0; i < m_nInputs; ++i)
        ReleaseInput(m_pInputs[i].m_pInputNode);
    delete[] m_pInputs;
    m_nInputs = from.m_nInputs;
    m_pInputs = m_nInputs > 0 ? new tInput[static_cast<size_t>(m_nInputs)] : nullptr;
    for (long i = 0; i < m_nInputs; ++i)
    {
        m_pInputs[i].m_pInputNode = FindLike(from.m_pInputs[i].m_pInputNode);
        m_pInputs[i].m_Mapping.m_fStart = from.m_pInputs[i].m_Mapping.m_fStart;
        m_pInputs[i].m_Mapping.m_fEnd = from.m_pInputs[i].m_Mapping.m_fEnd;
    }
    m_WeightVarIndex = from.m_WeightVarIndex;
    m_bEaseInOut = from.m_bEaseInOut;
    m_NodeBlendMode = from.m_NodeBlendMode;
    m_MorphBlendMode = from.m_MorphBlendMode;
    // The active entries belonged to the deleted array, and a choice made by the source says
    // nothing about this instance.
    m_pActive[0] = m_pActive[1] = nullptr;
    m_fBlendValue = 0.0f;
    return true;
}

// Gives each input a range centred on its even position and reaching to its neighbours' centres.
// Three inputs have a step of 0.5 and get 0 to 0.5, 0 to 1 and 0.5 to 1, so neighbours overlap and
// a value between two centres lies in both ranges. A single input gets an infinite step with IEEE
// floats, which the clamps turn into 0 to 1.
void tZQBlendNode::CalculateDefaultInputMapping()
{
    const float step = 1.0f / static_cast<float>(m_nInputs - 1);
    float centre = 0.0f;
    for (long i = 0; i < m_nInputs; ++i)
    {
        m_pInputs[i].m_Mapping.m_fStart = std::clamp(centre - step, 0.0f, 1.0f);
        m_pInputs[i].m_Mapping.m_fEnd = std::clamp(centre + step, 0.0f, 1.0f);
        centre += step;
    }
}

// The first of the two passes. It picks at most two inputs for the current weight value, fills
// pWarp with their timing and leaves the choice in m_pActive and m_fBlendValue for Evaluate, which
// must therefore run afterwards. When no range holds the value, pWarp is not touched.
void tZQBlendNode::CalculateAnimationDuration(tZQBlendArgs& rArgs, tZQTimeWarp* pWarp)
{
    // The guard is a named object so that it lives until the method returns and covers the
    // recursive calls below. If it is not Ok, this branch of the graph ends here.
    const tDepth depth;
    if (!depth.Ok())
        return;
    const float v = rArgs.GetNormalisedValue(m_WeightVarIndex);
    m_pActive[0] = m_pActive[1] = nullptr;
    int found = 0;
    // An entry whose node was not found can show nothing: it is never chosen.
    for (long i = 0; i < m_nInputs && found < 2; ++i)
        if (m_pInputs[i].m_pInputNode != nullptr && m_pInputs[i].m_Mapping.m_fStart <= v &&
            v <= m_pInputs[i].m_Mapping.m_fEnd)
            m_pActive[found++] = &m_pInputs[i];
    if (found == 0)
        return;
    if (found == 2)
    {
        // The overlap of the two ranges. Ranges that merely touch have no width to divide by, so
        // the first of the two is then used alone.
        const float span = m_pActive[0]->m_Mapping.m_fEnd - m_pActive[1]->m_Mapping.m_fStart;
        if (span <= 0.0f)
        {
            m_pActive[1] = nullptr;
            found = 1;
        }
        else
        {
            tZQTimeWarp a, b;
            m_pActive[0]->m_pInputNode->CalculateAnimationDuration(rArgs, &a);
            m_pActive[1]->m_pInputNode->CalculateAnimationDuration(rArgs, &b);
            // Both ranges contain v, so t stays within 0 to 1. With the three default ranges and v
            // = 0.75, the second and third inputs are active, the overlap is 0.5 to 1 and t =
            // (0.75 - 0.5) / 0.5 = 0.5.
            float t = (v - m_pActive[1]->m_Mapping.m_fStart) / span;
            if (m_bEaseInOut)
                t = Ease(t);
            m_fBlendValue = t;
            // The timing is blended by the same eased t as the pose, which keeps length and pose
            // in step.
            pWarp->Blend(&a, &b, t);
            return;
        }
    }
    m_fBlendValue = 1.0f;
    m_pActive[0]->m_pInputNode->CalculateAnimationDuration(rArgs, pWarp);
}

// The second pass: the first chosen input builds its pose straight into pFrame, the second into
// m_TempDF, and the two are combined in pFrame. With no chosen input pFrame keeps what the caller
// had in it.
void tZQBlendNode::Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs)
{
    const tDepth depth;
    if (!depth.Ok())
        return;
    m_bActive = true;
    if (m_pActive[0] == nullptr)
        return;
    tZQGraphNode* pFirst = m_pActive[0]->m_pInputNode;
    pFirst->m_fWeight = 1.0f - m_fBlendValue;
    pFirst->Evaluate(pFrame, rArgs);
    // At a blend value of 0 the second pose would be wasted work, so that subtree is not evaluated
    // and its nodes are not marked active from here.
    if (m_pActive[1] != nullptr && m_fBlendValue > 0.0f)
    {
        tZQGraphNode* pSecond = m_pActive[1]->m_pInputNode;
        // The share within this node; it is not multiplied by the node's own m_fWeight. It is set
        // before the call so that it is in place while the subtree is evaluated.
        pSecond->m_fWeight = m_fBlendValue;
        pSecond->Evaluate(&m_TempDF, rArgs);
        BlendSecondPose(pFrame, m_TempDF, m_fBlendValue, m_NodeBlendMode);
    }
}

// ---- Feather blend ---------------------------------------------------------------------------------------------

tZQFeatherBlendNode::tZQFeatherBlendNode(const char* pName) : tZQGraphNode(pName)
{
    m_TempDF.Initialise(TEMP_NODES, -1, TEMP_MATERIALS);
}

tZQFeatherBlendNode::~tZQFeatherBlendNode()
{
    tZQFeatherBlendNode::Reset();
}

void tZQFeatherBlendNode::Reset()
{
    ReleaseInput(m_pInputs[0]);
    ReleaseInput(m_pInputs[1]);
    // An instance made by StartReference uses the channel arrays of its source, so they are
    // deleted only by a node that is not shared. The active-node mask below is built per node and
    // is always its own.
    if (!m_bShared)
    {
        delete[] m_pNodeChannels;
        delete[] m_pMorphChannels;
    }
    m_pNodeChannels = nullptr;
    m_pMorphChannels = nullptr;
    m_nNodeChannels = 0;
    m_nMorphChannels = 0;
    delete[] m_pActiveNodes;
    m_pActiveNodes = nullptr;
    tZQGraphNode::Reset();
}

void tZQFeatherBlendNode::BuildActiveNodes()
{
    delete[] m_pActiveNodes;
    // The second input's leaves read one byte per skeleton node they build, up to a temporary frame's size,
    // whatever the number of channels.
    const long size = std::max(m_nNodeChannels, static_cast<long>(TEMP_NODES));
    m_pActiveNodes = new unsigned char[static_cast<size_t>(size)]();
    for (long i = 0; i < m_nNodeChannels; ++i)
        m_pActiveNodes[i] = m_pNodeChannels[i] > 0.0f ? 1 : 0;
}

// Reads the two inputs, the weight variable's index, the node channels, the morph channels and,
// from version 6, the blend modes. The mask is built last, once the channels are complete.
bool tZQFeatherBlendNode::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    Reset();
    if (!tZQGraphNode::StartLoad(File, DataSize, Version))
        return false;
    const long derived = Version >> 8;
    if (derived < 5)
    {
        ZQASSERTF(false, ("Feather blend node %s: version %ld is too old", GetName(), derived));
        return false;
    }
    bool ok = true;
    m_pInputs[0] = LoadInput(File, ok);
    // The references follow one another in the record; after a failed first one the read position
    // can no longer be relied on, so the second is not tried.
    if (ok)
        m_pInputs[1] = LoadInput(File, ok);
    CheckInput(m_pInputs[0]);
    CheckInput(m_pInputs[1]);
    int32_t index = 0;
    if (!ok || !File.Get32(&index))
        return false;
    m_WeightVarIndex = index;
    for (int pass = 0; pass < 2; ++pass)
    {
        int32_t count = 0;
        if (!File.Get32(&count))
            return false;
        // A channel takes 36 bytes, a 32-byte name and a float weight. The count is tested against
        // the rest of the record before memory is taken for it.
        if (count < 0 || count > ZQGraph_Remaining(File) / 36)
        {
            ZQASSERTF(false, ("Feather blend node %s: %d channels do not fit its record", GetName(),
                              static_cast<int>(count)));
            return false;
        }
        float* pWeights = count > 0 ? new float[static_cast<size_t>(count)] : nullptr;
        (pass == 0 ? m_pNodeChannels : m_pMorphChannels) = pWeights;
        (pass == 0 ? m_nNodeChannels : m_nMorphChannels) = count;
        for (long i = 0; i < count; ++i)
        {
            // The name is read to move past it and then dropped: weights are matched to skeleton
            // nodes by their position alone.
            char name[32];
            if (!ZQGraph_ReadName(File, name) || !File.Get32(&pWeights[i]))
                return false;
        }
    }
    if (derived >= 6 && (!ReadOperation(File, m_NodeBlendMode) || !ReadOperation(File, m_MorphBlendMode)))
        return false;
    BuildActiveNodes();
    return true;
}

// Copies the settings but takes the channel arrays by pointer, so the source must outlive this
// instance. The inputs are found through FindLike and the mask is rebuilt, as those belong to the
// instance.
bool tZQFeatherBlendNode::StartReference(tZQAsset& rFromAsset, unsigned long Flags)
{
    if (!tZQGraphNode::StartReference(rFromAsset, Flags))
        return false;
    const tZQFeatherBlendNode& from = static_cast<const tZQFeatherBlendNode&>(rFromAsset);
    ReleaseInput(m_pInputs[0]);
    ReleaseInput(m_pInputs[1]);
    m_pInputs[0] = FindLike(from.m_pInputs[0]);
    m_pInputs[1] = FindLike(from.m_pInputs[1]);
    m_WeightVarIndex = from.m_WeightVarIndex;
    m_nNodeChannels = from.m_nNodeChannels;
    m_pNodeChannels = from.m_pNodeChannels;
    m_nMorphChannels = from.m_nMorphChannels;
    m_pMorphChannels = from.m_pMorphChannels;
    m_NodeBlendMode = from.m_NodeBlendMode;
    m_MorphBlendMode = from.m_MorphBlendMode;
    BuildActiveNodes();
    return true;
}

// Timing comes from the first input alone. The weight is eased without a flag here, unlike in
// tZQBlendNode.
void tZQFeatherBlendNode::CalculateAnimationDuration(tZQBlendArgs& rArgs, tZQTimeWarp* pWarp)
{
    const tDepth depth;
    if (!depth.Ok())
        return;
    m_fBlendValue = Ease(rArgs.GetNormalisedValue(m_WeightVarIndex));
    ZQASSERT(m_pInputs[0] != nullptr, "Invalid input in blend graph, NULL pointer.");
    ZQASSERT(m_pInputs[1] != nullptr, "Invalid input in blend graph, NULL pointer.");
    if (m_pInputs[0] != nullptr)
        m_pInputs[0]->CalculateAnimationDuration(rArgs, pWarp);
    // The same test as in Evaluate, so the second input is evaluated only in a pass where it has
    // also made its choices.
    if (m_pInputs[1] != nullptr && m_fBlendValue > 0.0f)
    {
        // Computed for the choices the second input makes; the first input's timing is kept.
        tZQTimeWarp dropped;
        m_pInputs[1]->CalculateAnimationDuration(rArgs, &dropped);
    }
}

// Lays the second pose over the first with a weight per node. Locator velocity is not interpolated
// here as BlendSecondPose does it.
void tZQFeatherBlendNode::Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs)
{
    const tDepth depth;
    if (!depth.Ok())
        return;
    // Kept so that an enclosing feather node's mask is back in force once the second input has
    // been evaluated; the first input still runs under that outer mask.
    unsigned char* pSaved = rArgs.m_pActiveNodes;
    m_bActive = true;
    // Without its first input there is no pose to feather into.
    if (m_pInputs[0] == nullptr)
        return;
    m_pInputs[0]->m_fWeight = 1.0f - m_fBlendValue;
    m_pInputs[0]->Evaluate(pFrame, rArgs);
    if (m_pInputs[1] != nullptr && m_fBlendValue > 0.0f)
    {
        rArgs.m_pActiveNodes = m_pActiveNodes;
        m_pInputs[1]->m_fWeight = m_fBlendValue;
        m_pInputs[1]->Evaluate(&m_TempDF, rArgs);
        tZQDisplayFrame::tBlendMode mode;
        // Blend is handed one weight per channel, so the used node count must match the channel
        // count exactly; otherwise the second pose is dropped. The mask kept unweighted nodes out
        // of the build, so they may hold old transforms in m_TempDF.
        if (m_TempDF.GetNumNodesUsed() == m_nNodeChannels && DisplayBlendMode(m_NodeBlendMode, mode))
            pFrame->Blend(pFrame, &m_TempDF, m_fBlendValue, mode, m_pNodeChannels, nullptr);
    }
    rArgs.m_pActiveNodes = pSaved;
}

// ---- Output and control values ---------------------------------------------------------------------------------

tZQOutputNode::~tZQOutputNode()
{
    tZQOutputNode::Reset();
}

void tZQOutputNode::Reset()
{
    ReleaseInput(m_pInput);
    tZQGraphNode::Reset();
}

bool tZQOutputNode::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    Reset();
    if (!tZQGraphNode::StartLoad(File, DataSize, Version))
        return false;
    bool ok = true;
    m_pInput = LoadInput(File, ok);
    CheckInput(m_pInput);
    return ok;
}

bool tZQOutputNode::StartReference(tZQAsset& rFromAsset, unsigned long Flags)
{
    if (!tZQGraphNode::StartReference(rFromAsset, Flags))
        return false;
    ReleaseInput(m_pInput);
    m_pInput = FindLike(static_cast<const tZQOutputNode&>(rFromAsset).m_pInput);
    return true;
}

void tZQOutputNode::CalculateAnimationDuration(tZQBlendArgs& rArgs, tZQTimeWarp* pWarp)
{
    const tDepth depth;
    if (!depth.Ok())
        return;
    if (m_pInput != nullptr)
        m_pInput->CalculateAnimationDuration(rArgs, pWarp);
}

// The end of the graph: nothing blends this node further, so it gives itself the full weight that
// other nodes receive from their parent.
void tZQOutputNode::Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs)
{
    const tDepth depth;
    if (!depth.Ok())
        return;
    m_bActive = true;
    m_fWeight = 1.0f;
    if (m_pInput != nullptr)
        m_pInput->Evaluate(pFrame, rArgs);
}

bool tZQControlVarsNode::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    if (!tZQGraphNode::StartLoad(File, DataSize, Version))
        return false;
    // This node has no inputs of its own to load; the check just refuses records older than
    // version 2.
    if ((Version >> 8) < 2)
    {
        ZQASSERTF(false, ("Control values node %s: version %ld is too old", GetName(), Version >> 8));
        return false;
    }
    return true;
}

// ---- Operation -------------------------------------------------------------------------------------------------

tZQOperationNode::tZQOperationNode(const char* pName) : tZQGraphNode(pName)
{
    m_TempDF.Initialise(TEMP_NODES, -1, TEMP_MATERIALS);
}

tZQOperationNode::~tZQOperationNode()
{
    tZQOperationNode::Reset();
}

void tZQOperationNode::Reset()
{
    ReleaseInput(m_pInputA);
    ReleaseInput(m_pInputB);
    tZQGraphNode::Reset();
}

bool tZQOperationNode::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    Reset();
    if (!tZQGraphNode::StartLoad(File, DataSize, Version))
        return false;
    // The operation came with version 2 and stands before the inputs. For an older record
    // m_Operation keeps its value.
    if ((Version >> 8) >= 2 && !File.Get32(&m_Operation))
        return false;
    bool ok = true;
    m_pInputA = LoadInput(File, ok);
    if (ok)
        m_pInputB = LoadInput(File, ok);
    CheckInput(m_pInputA);
    CheckInput(m_pInputB);
    return ok;
}

bool tZQOperationNode::StartReference(tZQAsset& rFromAsset, unsigned long Flags)
{
    if (!tZQGraphNode::StartReference(rFromAsset, Flags))
        return false;
    const tZQOperationNode& from = static_cast<const tZQOperationNode&>(rFromAsset);
    ReleaseInput(m_pInputA);
    ReleaseInput(m_pInputB);
    m_pInputA = FindLike(from.m_pInputA);
    m_pInputB = FindLike(from.m_pInputB);
    m_Operation = from.m_Operation;
    return true;
}

void tZQOperationNode::CalculateAnimationDuration(tZQBlendArgs& rArgs, tZQTimeWarp* pWarp)
{
    const tDepth depth;
    if (!depth.Ok())
        return;
    // Both inputs must run because both make their choices here, and they share pWarp. A goes last
    // so that its timing stands over B's; with A missing, B's remains.
    if (m_pInputB != nullptr)
        m_pInputB->CalculateAnimationDuration(rArgs, pWarp);
    if (m_pInputA != nullptr)
        m_pInputA->CalculateAnimationDuration(rArgs, pWarp);
}

// Combines two whole poses, A plus or minus B, without a blend value. A is the base: without it
// nothing is written, and without B the pose of A passes unchanged.
void tZQOperationNode::Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs)
{
    const tDepth depth;
    if (!depth.Ok())
        return;
    m_bActive = true;
    if (m_pInputA == nullptr)
        return;
    m_pInputA->Evaluate(pFrame, rArgs);
    if (m_pInputB == nullptr)
        return;
    m_pInputB->Evaluate(&m_TempDF, rArgs);
    // Any value other than Mode_Subtract adds, including numbers from a record that name no mode.
    if (m_Operation != Mode_Subtract)
        pFrame->Add(&m_TempDF);
    else
        pFrame->Subtract(&m_TempDF);
}

// ---- Direction change ------------------------------------------------------------------------------------------

tZQDirectionChangeNode::~tZQDirectionChangeNode()
{
    tZQDirectionChangeNode::Reset();
}

void tZQDirectionChangeNode::Reset()
{
    ReleaseInput(m_pInput);
    tZQGraphNode::Reset();
}

bool tZQDirectionChangeNode::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    Reset();
    if (!tZQGraphNode::StartLoad(File, DataSize, Version))
        return false;
    const long derived = Version >> 8;
    if (derived < 5)
    {
        ZQASSERTF(false, ("Direction change node %s: version %ld is too old", GetName(), derived));
        return false;
    }
    // Version 5 holds a float where later versions hold the mode. It is read to keep the following
    // fields aligned, and m_Mode stays as it was.
    if (derived == 5)
    {
        float ignored = 0.0f;
        if (!File.Get32(&ignored))
            return false;
    }
    else if (!File.Get32(&m_Mode))
        return false;
    bool ok = true;
    m_pInput = LoadInput(File, ok);
    CheckInput(m_pInput);
    int32_t index = 0;
    if (!ok || !File.Get32(&index))
        return false;
    m_WeightVarIndex = index;
    return true;
}

bool tZQDirectionChangeNode::StartReference(tZQAsset& rFromAsset, unsigned long Flags)
{
    if (!tZQGraphNode::StartReference(rFromAsset, Flags))
        return false;
    const tZQDirectionChangeNode& from = static_cast<const tZQDirectionChangeNode&>(rFromAsset);
    ReleaseInput(m_pInput);
    m_pInput = FindLike(from.m_pInput);
    m_WeightVarIndex = from.m_WeightVarIndex;
    m_Mode = from.m_Mode;
    m_fDegreesPS = from.m_fDegreesPS;
    return true;
}

void tZQDirectionChangeNode::CalculateAnimationDuration(tZQBlendArgs& rArgs, tZQTimeWarp* pWarp)
{
    const tDepth depth;
    if (!depth.Ok())
        return;
    if (m_pInput != nullptr)
        m_pInput->CalculateAnimationDuration(rArgs, pWarp);
}

// Passes the input's pose through and adds a turn to its locator velocity. The input must be
// evaluated first, since the turn is added to the velocity it leaves in pFrame.
void tZQDirectionChangeNode::Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs)
{
    const tDepth depth;
    if (!depth.Ok())
        return;
    if (m_pInput == nullptr)
        return;
    m_pInput->Evaluate(pFrame, rArgs);
    m_bActive = true;
    // The factor is pi / 180, from degrees to radians.
    float angle = rArgs.GetValue(m_WeightVarIndex) * 0.017453292f;
    if (m_Mode == PerLoop)
    {
        // A turn per loop needs the loop's length.
        if (!UsableDuration(rArgs.m_TimeWarp.m_fDurationMS))
            return;
        // Turns an angle per loop into one per second: 90 degrees (1.5708) over a loop of 2000 ms
        // gives 0.7854.
        angle = angle * 1000.0f / rArgs.m_TimeWarp.m_fDurationMS;
    }
    pFrame->m_LocatorVelocity.m_Q.W += angle;
}

// ---- Randomize -------------------------------------------------------------------------------------------------

tZQRandomizeNode::tZQRandomizeNode(const char* pName) : tZQGraphNode(pName)
{
    m_TempDF.Initialise(TEMP_NODES, -1, TEMP_MATERIALS);
}

tZQRandomizeNode::~tZQRandomizeNode()
{
    tZQRandomizeNode::Reset();
}

void tZQRandomizeNode::Reset()
{
    for (long i = 0; i < m_nInputs; ++i)
        ReleaseInput(m_pInputs[i].m_pNode);
    delete[] m_pInputs;
    m_pInputs = nullptr;
    m_nInputs = 0;
    m_pActive[0] = m_pActive[1] = nullptr;
    // -1 stands for no input: no current one makes the next timing pass pick one, and no last one
    // means that no fade is running.
    m_CurrentInput = -1;
    m_LastInput = -1;
    m_StartingInput = -1;
    tZQGraphNode::Reset();
}

// Reads the starting input, the fade length, the no-repeat flag, the inputs with two weights each
// and the weight variable's index. The starting input is not checked against the count here; Start
// does that.
bool tZQRandomizeNode::StartLoad(tZQAssetFile& File, long DataSize, long Version)
{
    Reset();
    if (!tZQGraphNode::StartLoad(File, DataSize, Version))
        return false;
    const long derived = Version >> 8;
    if (derived < 5)
    {
        ZQASSERTF(false, ("Randomize node %s: version %ld is too old", GetName(), derived));
        return false;
    }
    int32_t starting = 0, inputs = 0;
    if (!File.Get32(&starting) || !File.Get32(&m_fBlendDuration) || !File.GetBool(&m_bNoRepeat) ||
        !File.Get32(&inputs))
        return false;
    m_StartingInput = starting;
    if (inputs < 0 || inputs > ZQGraph_Remaining(File) / (INPUT_BYTES + 8))
    {
        ZQASSERTF(false, ("Randomize node %s: %d inputs do not fit its record", GetName(), static_cast<int>(inputs)));
        return false;
    }
    m_pInputs = inputs > 0 ? new tInput[static_cast<size_t>(inputs)] : nullptr;
    m_nInputs = inputs;
    // The sums of both weight columns are gathered once, so SelectInput can interpolate the total
    // instead of adding up the entries on each pick.
    m_fWeight0Total = m_fWeight1Total = 0.0f;
    bool ok = true;
    for (long i = 0; i < m_nInputs && ok; ++i)
    {
        m_pInputs[i].m_pNode = LoadInput(File, ok);
        CheckInput(m_pInputs[i].m_pNode);
        ok = ok && File.Get32(&m_pInputs[i].m_fWeight0) && File.Get32(&m_pInputs[i].m_fWeight1);
        m_fWeight0Total += m_pInputs[i].m_fWeight0;
        m_fWeight1Total += m_pInputs[i].m_fWeight1;
    }
    int32_t index = 0;
    if (!ok || !File.Get32(&index))
        return false;
    m_WeightVarIndex = index;
    return true;
}

bool tZQRandomizeNode::StartReference(tZQAsset& rFromAsset, unsigned long Flags)
{
    if (!tZQGraphNode::StartReference(rFromAsset, Flags))
        return false;
    const tZQRandomizeNode& from = static_cast<const tZQRandomizeNode&>(rFromAsset);
    for (long i = 0; i < m_nInputs; ++i)
        ReleaseInput(m_pInputs[i].m_pNode);
    delete[] m_pInputs;
    m_nInputs = from.m_nInputs;
    m_pInputs = m_nInputs > 0 ? new tInput[static_cast<size_t>(m_nInputs)] : nullptr;
    for (long i = 0; i < m_nInputs; ++i)
    {
        m_pInputs[i].m_pNode = FindLike(from.m_pInputs[i].m_pNode);
        m_pInputs[i].m_fWeight0 = from.m_pInputs[i].m_fWeight0;
        m_pInputs[i].m_fWeight1 = from.m_pInputs[i].m_fWeight1;
    }
    m_WeightVarIndex = from.m_WeightVarIndex;
    m_bNoRepeat = from.m_bNoRepeat;
    m_fBlendDuration = from.m_fBlendDuration;
    m_StartingInput = from.m_StartingInput;
    m_fWeight0Total = from.m_fWeight0Total;
    m_fWeight1Total = from.m_fWeight1Total;
    // Playback state is not taken from the source: the instance makes its own first pick and has
    // no fade in progress.
    m_CurrentInput = m_LastInput = -1;
    m_fBlendTime = 0.0f;
    m_pActive[0] = m_pActive[1] = nullptr;
    return true;
}

// Gives null for -1, for an index outside the array and for an entry whose node is missing, so
// callers need one test for the three cases.
tZQGraphNode* tZQRandomizeNode::InputNode(long i) const
{
    return i >= 0 && i < m_nInputs ? m_pInputs[i].m_pNode : nullptr;
}

void tZQRandomizeNode::Start(tZQBlendArgs&)
{
    // A node that already has a current input goes on undisturbed, so repeated calls do not
    // restart it.
    if (m_CurrentInput != -1)
        return;
    // A starting input outside the array becomes -1, which leaves the first pick to the next
    // timing pass.
    m_CurrentInput = m_StartingInput >= 0 && m_StartingInput < m_nInputs ? m_StartingInput : -1;
    m_LastInput = -1;
    m_fBlendTime = 0.0f;
}

long tZQRandomizeNode::SelectInput(tZQBlendArgs& rArgs)
{
    const float v = rArgs.GetNormalisedValue(m_WeightVarIndex);
    float total = m_fWeight0Total + v * (m_fWeight1Total - m_fWeight0Total);
    long excluded = -1;
    if (m_bNoRepeat && m_nInputs > 1 && m_CurrentInput >= 0 && m_CurrentInput < m_nInputs)
    {
        excluded = m_CurrentInput;
        // The current entry's weight leaves the total and the loop skips it without advancing s,
        // so the remaining stretches stay joined and still fill the reduced total.
        total -= m_pInputs[excluded].GetWeight(v);
    }
    const float r = ZQAlgebra_RndF(total);
    float s = 0.0f;
    for (long i = 0; i < m_nInputs; ++i)
    {
        if (i == excluded)
            continue;
        const float w = m_pInputs[i].GetWeight(v);
        if (s <= r && r <= s + w)
            return i;
        s += w;
    }
    // Reached with no inputs or when rounding leaves r beyond the last stretch. The current input
    // is then kept, which can be -1.
    return m_CurrentInput;
}

// Makes the first pick when there is none, then sets up m_pActive and the fade value for Evaluate.
// During a fade the outgoing input is entry 0 and the incoming one entry 1, so the value rises
// towards the new input; otherwise the current input stands alone in entry 0.
void tZQRandomizeNode::CalculateAnimationDuration(tZQBlendArgs& rArgs, tZQTimeWarp* pWarp)
{
    const tDepth depth;
    if (!depth.Ok())
        return;
    if (m_CurrentInput == -1 || rArgs.m_bReset)
    {
        m_CurrentInput = SelectInput(rArgs);
        if (tZQGraphNode* p = InputNode(m_CurrentInput))
            p->Start(rArgs);
    }
    float b = 1.0f;
    // While a fade runs the ratio stays below 1, as Evaluate ends it on reaching the fade length.
    // A fade length of 0 skips the division and gives 1.
    if (m_fBlendDuration > 0.0f)
        b = std::min(1.0f, Ease(m_fBlendTime / m_fBlendDuration));
    m_fBlendValue = b;
    m_pActive[0] = m_pActive[1] = nullptr;
    if (m_LastInput != -1)
    {
        m_pActive[0] = m_LastInput >= 0 && m_LastInput < m_nInputs ? &m_pInputs[m_LastInput] : nullptr;
        m_pActive[1] = m_CurrentInput >= 0 && m_CurrentInput < m_nInputs ? &m_pInputs[m_CurrentInput] : nullptr;
        tZQTimeWarp a, c;
        if (tZQGraphNode* p = InputNode(m_LastInput))
            p->CalculateAnimationDuration(rArgs, &a);
        if (tZQGraphNode* p = InputNode(m_CurrentInput))
            p->CalculateAnimationDuration(rArgs, &c);
        // The outgoing input's own length, before blending; Evaluate needs it to advance the fade.
        m_fLastAnimLength = a.m_fDurationMS;
        pWarp->Blend(&a, &c, b);
    }
    else
    {
        m_pActive[0] = m_CurrentInput >= 0 && m_CurrentInput < m_nInputs ? &m_pInputs[m_CurrentInput] : nullptr;
        if (tZQGraphNode* p = InputNode(m_CurrentInput))
            p->CalculateAnimationDuration(rArgs, pWarp);
    }
}

// Builds the pose from the entries chosen in the timing pass, then advances the fade or starts the
// next one. Changes made in that last part show from the next timing pass on, as m_pActive is
// already set for this one.
void tZQRandomizeNode::Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs)
{
    const tDepth depth;
    if (!depth.Ok())
        return;
    m_bActive = true;
    if (m_pActive[0] != nullptr && m_pActive[0]->m_pNode != nullptr)
    {
        m_pActive[0]->m_pNode->m_fWeight = 1.0f - m_fBlendValue;
        m_pActive[0]->m_pNode->Evaluate(pFrame, rArgs);
    }
    if (m_pActive[1] != nullptr && m_pActive[1]->m_pNode != nullptr && m_fBlendValue > 0.0f)
    {
        m_pActive[1]->m_pNode->m_fWeight = m_fBlendValue;
        m_pActive[1]->m_pNode->Evaluate(&m_TempDF, rArgs);
        BlendSecondPose(pFrame, m_TempDF, m_fBlendValue, BlendOp_Normal);
    }
    const float duration = rArgs.m_TimeWarp.m_fDurationMS;
    // The point in the loop where a fade must start to be over by its end: with a fade of 200 and
    // a duration of 1000 it is 0.8.
    const float threshold = 1.0f - m_fBlendDuration / duration;
    if (m_LastInput != -1)
    {
        if (UsableDuration(duration))
            m_fBlendTime += rArgs.m_fElapsedTime * m_fLastAnimLength / duration;
        // Without a usable duration the fade cannot be timed: it ends at once.
        if (!UsableDuration(duration) || !(m_fBlendTime < m_fBlendDuration))
        {
            m_LastInput = -1;
            // Holds the ratio at exactly 1, where Ease gives 1; beyond that the curve would fall
            // again.
            m_fBlendTime = m_fBlendDuration;
        }
    }
    else if (!rArgs.m_bFinished && rArgs.m_bLoop && (rArgs.m_fAnimationOffset >= threshold || rArgs.m_bLoopTick))
    {
        // The current input becomes the outgoing one before the pick, which still reads
        // m_CurrentInput to exclude it. When repeats are allowed both may be the same node, which
        // is then evaluated twice in each pass of the fade.
        m_LastInput = m_CurrentInput;
        m_CurrentInput = SelectInput(rArgs);
        m_fBlendTime = 0.0f;
        if (tZQGraphNode* p = InputNode(m_CurrentInput))
            p->Start(rArgs);
    }
}
