// Blend graphs: a pose made from several animations of one animation list. Leaf nodes play animations, inner nodes
// (ZQBlendNodes.h) combine the poses of their inputs under named control values, and the output node delivers the
// result. Every node is an asset of its own type in the graph's asset file; a graph names its list and its nodes.
// A state graph (ZQStateGraph.h) holds animation graphs as states.
//
// Evaluation has two passes over the tree below the output node: the duration pass chooses what each node shows and
// reports its time warp (the blended duration and the event positions the animations are synchronised on), then
// the pose pass builds the pose at the evaluation's offset. Nothing here drives a graph from frame to frame: a caller
// sets the arguments' elapsed time and calls Evaluate.
//
// Records name their inputs by name and four-character type; an input must be loaded before the node that uses it,
// and a node that is not found (or whose type is not a node type) is left out. A graph's instance
// (CreateReference) gets its own copy of every node in a group "<instance name>Data", so instances blend
// independently.
#pragma once

#include "ZQAnim/ZQDisplayFrame.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQAsset/ZQAssetFile.h"

#include <cstdint>

class tZQAnim;
class tZQAnimList;
class tZQGraph;
class tZQAnimationGraph;

// Registers the fourteen graph and node asset types. Once at start-up, after the animation module.
void ZQAnimBlender_Initialise();

// The timing of an animation or of a blend of animations.
class tZQTimeWarp
{
  public:
    static constexpr long MAX_EVENTS = 10;

    float m_fDurationMS = 0.0f;
    long m_nEvents = 0;
    float m_fEvents[MAX_EVENTS] = {};

    // Duration and events interpolated from a to b by t; the event count becomes b's.
    void Blend(const tZQTimeWarp* a, const tZQTimeWarp* b, float t);
    // The position in this warp that corresponds to Offset in the master warp, segment by segment between events.
    float MapTo(const tZQTimeWarp* pMaster, float Offset) const;
};

// A named control value of a state graph, read by the blends of its animation graphs.
class tZQGraphValue
{
  public:
    char m_Name[32] = {};
    float m_fMinValue = 0.0f;
    float m_fMaxValue = 0.0f;
    float m_fValue = 0.0f;

    const char* Name() const { return m_Name; }
    float MinValue() const { return m_fMinValue; }
    float& Value() { return m_fValue; }
    float Range() const { return m_fMaxValue - m_fMinValue; }
    // Clamped into the range; an inverted range (max below min) keeps the value between max and min.
    void SetValue(float fValue);
    // The record: one ignored word, the 32-byte name, minimum, maximum and value.
    bool Load(tZQAssetFile& File);
};

// The arguments of one evaluation.
class tZQBlendArgs
{
  public:
    tZQBlendArgs() { Reset(); }

    void Reset();
    // The control value i; reported and 0.0 when there is no such value.
    float GetValue(long i) const;
    // (value - min) / range, or the minimum itself for an empty range; reported and 0.0 when there is no such value.
    float GetNormalisedValue(long i) const;
    // Shows the offset the previous evaluation computed and computes the next one from the elapsed time and the
    // blended duration; wraps when looping, else stops at the end and sets m_bFinished.
    void UpdateAnimOffset(bool bLoop);

    float m_fAnimationOffset;
    float m_fNextOffset;
    float m_fElapsedTime; // milliseconds per evaluation
    float m_fTime;
    tZQTimeWarp m_TimeWarp;
    unsigned char* m_pActiveNodes;
    bool m_bFinished;
    bool m_bLoop;
    bool m_bLoopTick = false;
    bool m_bReset;
    long m_nEvents;
    const char* m_pEventTrackName;
    long m_nVariables;
    tZQGraphValue* m_pVariables;
};

// A connection point of a node in the graph editor.
struct tZQNodePlug
{
    float m_fX;
    float m_fY;
};

// The base of every node. The version word of a node record holds the base part's version in its low byte and the
// node class's version in the bits above.
class tZQGraphNode : public tZQAssetReferenceable
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType();
        tZQAsset* DoCreate(const char* pName) override;
    };
    static uint32_t TypeID() { return ZQAsset_FourCC("GRND"); }
    static tZQAsset::tType& GetAssetType();
    static void Initialise();
    // Whether the type ID is that of a node class that can be created (not the base).
    static bool IsNodeType(uint32_t TypeID);

    explicit tZQGraphNode(const char* pName);
    ~tZQGraphNode() override;

    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    long DoGetSize() override { return static_cast<long>(sizeof(*this)); }
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    void Reset() override;
    void Preview(float& X, float& Y) override;

    virtual void Start(tZQBlendArgs&) {}
    virtual void End() {}
    virtual const char* GetNodeDescription() const = 0;
    virtual void CalculateAnimationDuration(tZQBlendArgs& rArgs, tZQTimeWarp* pWarp) = 0;
    virtual void Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs) = 0;
    virtual float GetValue(long) { return 0.0f; }
    virtual float GetNormalisedValue(long) { return 0.0f; }
    // An instance of this node in the current group, under the same name; null when it cannot be made.
    virtual tZQGraphNode* CreateReference();

    float m_fX = 0.0f;
    float m_fY = 0.0f;
    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
    long m_nPlugs = 0;
    tZQNodePlug* m_pPlugs = nullptr;
    float m_fWeight = 0.0f;
    bool m_bActive = false;

    // The editor boxes' scale in previews.
    static float m_fDisplayScale;
    // A rectangle in the 2D screen: a filled strip or an outline of four lines.
    static void DrawRect(float x, float y, float w, float h, uint32_t Colour, bool bFilled);

    // A 32-byte name and a four-character type; the node of that name and type in the current group, with a
    // reference the caller keeps, or null.
    static tZQGraphNode* LoadInput(tZQAssetFile& File, bool& rOk);
    // The instance's counterpart of a source input: the node of the same name and type in the current group.
    static tZQGraphNode* FindLike(const tZQGraphNode* pSource);
    static void ReleaseInput(tZQGraphNode*& rpNode);

    // The nodes this node's pose is made from (a state node: its graph's output node).
    virtual long GetNumInputs() const { return 0; }
    virtual tZQGraphNode* GetInput(long) const { return nullptr; }
    // Whether pNode, or a state node playing pGraph, lies on or below pFrom. A graph too large to search counts as
    // reached.
    static bool Reaches(const tZQGraphNode* pFrom, const tZQGraphNode* pNode, const tZQAnimationGraph* pGraph);

    // Passes into the inputs count their depth: past MAX_DEPTH nothing is evaluated (reported).
    static constexpr int MAX_DEPTH = 64;
    class tDepth
    {
      public:
        tDepth();
        ~tDepth() { --s_Depth; }
        tDepth(const tDepth&) = delete;
        tDepth& operator=(const tDepth&) = delete;
        bool Ok() const { return m_bOk; }

      private:
        bool m_bOk;
        static thread_local int s_Depth;
    };

  protected:
    // The base part of a record; false when its version (the low byte) is below 1 or the record is short.
    bool LoadBase(tZQAssetFile& File, long Version);
    // Releases an input below which this node already lies (a record naming a node that uses it), reported: a pose
    // cannot be made from itself.
    void CheckInput(tZQGraphNode*& rpInput);
    // Whether this node shares its arrays with the node it was made from.
    bool m_bShared = false;
};

// A fixed 32-byte name field, kept zero-terminated.
bool ZQGraph_ReadName(tZQAssetFile& File, char (&rName)[32]);
// The bytes left before the end of the record being read.
long ZQGraph_Remaining(tZQAssetFile& File);

// The leaf: plays one animation of the graph's list.
class tZQAnimationNode : public tZQGraphNode
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType();
        tZQAsset* DoCreate(const char* pName) override { return new tZQAnimationNode(pName); }
    };
    static uint32_t TypeID() { return ZQAsset_FourCC("NDAN"); }
    static tZQAsset::tType& GetAssetType();
    static void Initialise();

    explicit tZQAnimationNode(const char* pName) : tZQGraphNode(pName) {}
    ~tZQAnimationNode() override;
    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    long DoGetSize() override { return static_cast<long>(sizeof(*this)); }
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    void Preview(float& X, float& Y) override;

    const char* GetNodeDescription() const override { return "ZQAnimationNode"; }
    void CalculateAnimationDuration(tZQBlendArgs& rArgs, tZQTimeWarp* pWarp) override;
    void Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs) override;

    long GetAnimID() const { return m_AnimID; }
    void SetAnim(tZQAnim* pAnim) { m_pAnim = pAnim; }
    tZQAnim* GetAnim() const { return m_pAnim; }
    // The list the animation comes from, held: the animation is looked up in it again at each evaluation, so that
    // a list loaded again in place never leaves the node with an animation that is gone.
    void SetAnimList(tZQAnimList* pList);
    void Reset() override;

    long m_AnimID = 0;
    tZQAnim* m_pAnim = nullptr;
    tZQAnimList* m_pAnimList = nullptr;
    float m_fFrame = 0.0f;
    tZQTimeWarp m_TimeWarp;
};

// The base of graphs: an animation list and nodes.
class tZQGraph : public tZQAssetReferenceable
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType();
        tZQAsset* DoCreate(const char* pName) override;
    };
    static uint32_t TypeID() { return ZQAsset_FourCC("GRPH"); }
    static tZQAsset::tType& GetAssetType();
    static void Initialise();

    explicit tZQGraph(const char* pName);
    ~tZQGraph() override;

    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    long DoGetSize() override;
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    // Binds the animation list and gives each leaf its animation.
    bool EndLoad(bool ErrorOccured) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    void Reset() override;
    void Preview(float& X, float& Y) override;

    virtual long GetNumNodes() const { return m_nNodes; }
    virtual tZQGraphNode* GetNode(long i) const { return m_pNodes[i]; }
    virtual void Debug(float, float) {}
    // An instance of this graph under a generated name; null when it cannot be made.
    virtual tZQGraph* CreateReference();

    tZQAnimList* GetAnimList() const { return m_pAnimList; }
    // The group holding an instance's nodes (null for a loaded graph).
    tZQAssetGroup* GetDataGroup() const { return m_pDataGroup; }

    char m_AnimationListAssetName[32] = {};
    tZQAnimList* m_pAnimList = nullptr;
    long m_nNodes = 0;
    tZQGraphNode** m_pNodes = nullptr;

  protected:
    bool m_bInstance = false;
    tZQAssetGroup* m_pDataGroup = nullptr;
};

class tZQOutputNode;
class tZQControlVarsNode;

// A graph that builds one pose from its output node.
class tZQAnimationGraph : public tZQGraph
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType();
        tZQAsset* DoCreate(const char* pName) override { return new tZQAnimationGraph(pName); }
    };
    static uint32_t TypeID() { return ZQAsset_FourCC("AGPH"); }
    static tZQAsset::tType& GetAssetType();
    static void Initialise();
    // The loaded animation graph of that name, with a reference for the caller, or null.
    static tZQAnimationGraph* Find(const char* pName);

    explicit tZQAnimationGraph(const char* pName) : tZQGraph(pName) {}
    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    long DoGetSize() override { return static_cast<long>(sizeof(*this)) + tZQGraph::DoGetSize(); }
    // Refuses a graph that expects more events than a time warp holds.
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool EndLoad(bool ErrorOccured) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    bool EndReference(tZQAsset& rFromAsset, unsigned long Flags, bool ErrorOccured) override;
    void Reset() override;
    void Preview(float& X, float& Y) override;
    void Debug(float x, float y) override;

    void Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs);

    bool GetLoop() const { return m_bLoop; }
    void SetLoop(bool b) { m_bLoop = b; }
    const char* GetEventTrackName() const { return m_EventTrackName; }
    long GetNumEvents() const { return m_nExpectedEvents; }
    tZQOutputNode* GetOutputNode() const { return m_pOutputNode; }
    tZQControlVarsNode* GetControlVarsNode() const { return m_pControlVarsNode; }

    tZQOutputNode* m_pOutputNode = nullptr;
    tZQControlVarsNode* m_pControlVarsNode = nullptr;
    float m_fLoopDuration = 0.0f;
    bool m_bLoop = false;
    char m_EventTrackName[32] = {};
    long m_nExpectedEvents = 0;
    bool m_bUseEventTrack = false;

  private:
    void FindSpecialNodes();
};
