// State graphs: a set of states, each a state node playing one animation graph, with named transitions between
// them. A command names a transition of the current state and starts its destination with the transition's blend
// time. Up to 10 states run at once (a pool of 10), the last one started being the current state; nothing here
// advances, retires or blends the running states: a per-frame driver works with the fields they keep. The state
// graph owns the control values its animation graphs read; each instance has its own copy.
#pragma once

#include "ZQAnimBlender/ZQGraph.h"

class tZQAnimationGraph;

class tZQStateNode : public tZQGraphNode
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType();
        tZQAsset* DoCreate(const char* pName) override { return new tZQStateNode(pName); }
    };
    static uint32_t TypeID() { return ZQAsset_FourCC("NDST"); }
    static tZQAsset::tType& GetAssetType();
    static void Initialise();

    class tTransition
    {
      public:
        char m_Name[32] = {};
        float m_fTransitionTime = 0.0f;
        int32_t m_FromMode = 0;
        int32_t m_ToMode = 0;
        char m_DestinationState[32] = {};

        const char* Name() const { return m_Name; }
        const char* DestinationName() const { return m_DestinationState; }
        float TransitionTime() const { return m_fTransitionTime; }
    };

    explicit tZQStateNode(const char* pName) : tZQGraphNode(pName) {}
    ~tZQStateNode() override;
    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    long DoGetSize() override { return static_cast<long>(sizeof(*this)); }
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    void Reset() override;
    void Preview(float&, float&) override {}
    // A state's pose is made by the nodes of its graph.
    long GetNumInputs() const override;
    tZQGraphNode* GetInput(long i) const override;

    const char* GetNodeDescription() const override { return "ZQStateNode"; }
    void CalculateAnimationDuration(tZQBlendArgs&, tZQTimeWarp*) override {}
    void Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs) override;

    long GetNumTransitions() const { return m_nTransitions; }
    tTransition* GetTransition(long i) const { return &m_pTransitions[i]; }
    // The first transition of that name, case ignored, or null.
    tTransition* GetTransition(const char* pName) const;
    tZQAnimationGraph* GetGraph() const { return m_pGraph; }
    tTransition* GetDefaultTransition() const { return m_pDefaultTransition; }

    tZQAnimationGraph* m_pGraph = nullptr;
    long m_nTransitions = 0;
    tTransition* m_pTransitions = nullptr;
    char m_DefaultTransition[32] = {};
    tTransition* m_pDefaultTransition = nullptr;
};

class tZQStateGraph : public tZQGraph
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType();
        tZQAsset* DoCreate(const char* pName) override { return new tZQStateGraph(pName); }
    };
    static uint32_t TypeID() { return ZQAsset_FourCC("SGPH"); }
    static tZQAsset::tType& GetAssetType();
    static void Initialise();

    static constexpr long POOL_SIZE = 10;

    class tState
    {
      public:
        tZQStateNode* GetStateNode() const { return m_pStateNode; }
        tZQAnimationGraph* GetGraph() const;

        tZQBlendArgs m_Args;
        tZQStateNode* m_pStateNode = nullptr;
        float m_fBlendDuration = 0.0f;
        float m_fBlendTime = 0.0f;
        float m_fBlendWeight = 0.0f;
        bool m_bFree = true;
        bool m_bStart = false;
        bool m_bPlayBackwards = false;
        bool m_bPause = false;
        tZQStateNode* m_pReturnStateNode = nullptr;
    };

    explicit tZQStateGraph(const char* pName);
    ~tZQStateGraph() override;
    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    long DoGetSize() override { return static_cast<long>(sizeof(*this)) + tZQGraph::DoGetSize(); }
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    // Starts the first state node without blend.
    bool EndLoad(bool ErrorOccured) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    bool EndReference(tZQAsset& rFromAsset, unsigned long Flags, bool ErrorOccured) override;
    void Reset() override;
    void Debug(float x, float y) override;

    // Makes the current state's transition of that name (case ignored) happen; reported when there is none.
    void Command(const char* pName);
    // Start a state; false for a missing node or a full list.
    bool ChangeState(tZQStateNode* pNode, float BlendTime);
    bool ChangeState(long Index, float BlendTime);
    bool ChangeState(tZQStateNode::tTransition* pTransition);
    tState* GetLastState() const { return m_nStatesInList > 0 ? m_pStateList[m_nStatesInList - 1] : nullptr; }
    long GetNumStatesInList() const { return m_nStatesInList; }
    tState* GetStateInList(long i) const { return i >= 0 && i < m_nStatesInList ? m_pStateList[i] : nullptr; }

    long GetNumStateNodes() const { return m_nNodes; }
    // The state node at an index; null for a node of another type or an index outside the nodes.
    tZQStateNode* GetStateNode(long i) const;
    // The first state node whose name equals pName, case ignored, or null.
    tZQStateNode* GetStateNode(const char* pName) const;

    long GetNumVariables() const { return m_nVariables; }
    tZQGraphValue* GetVariable(long i) const { return i >= 0 && i < m_nVariables ? &m_pVariables[i] : nullptr; }
    // The transition buttons, the running states' weights and the control values, editable with the cursor.
    void DisplayControlVars(float x, float y);

    tState m_StatePool[POOL_SIZE];
    tState* m_pStateList[POOL_SIZE] = {};
    long m_nStatesInList = 0;
    tZQDisplayFrame m_TempDF;
    bool m_bDebugEdit = false;
    long m_nVariables = 0;
    tZQGraphValue* m_pVariables = nullptr;
    tZQGraphValue* m_pEditValue = nullptr;

  private:
    tState* StartState(tZQStateNode* pNode, float BlendTime);
};
