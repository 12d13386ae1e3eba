// The inner nodes of a blend graph (ZQGraph.h): cross-fades by a control value (blend, multi-blend, feather blend
// with a weight per skeleton node), the output, the stand-in for the control values, adding or subtracting poses,
// turning the locator by a control value, and playing one of several inputs picked at random.
//
// Each node that combines two poses writes the first into the frame it is given and the second into a display frame
// of its own (100 nodes, 4 materials). A node whose input was not found leaves that input out: a blend or randomize
// entry without a node is never chosen, and a feather blend without its first input shows nothing.
#pragma once

#include "ZQAnimBlender/ZQGraph.h"

// How a second pose is combined with the first.
enum tBlendOperation : int32_t
{
    BlendOp_Normal = 0,
    BlendOp_Add = 1,
    BlendOp_Subtract = 2,
};

// Declares the registry entry, type ID and creation of a node class.
#define ZQ_GRAPH_NODE_TYPE(Class, Code)                                                                                \
    class tType : public tZQAsset::tType                                                                               \
    {                                                                                                                  \
      public:                                                                                                          \
        tType();                                                                                                       \
        tZQAsset* DoCreate(const char* pName) override { return new Class(pName); }                                    \
    };                                                                                                                 \
    static uint32_t TypeID() { return ZQAsset_FourCC(Code); }                                                         \
    static tZQAsset::tType& GetAssetType();                                                                            \
    static void Initialise();                                                                                          \
    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }                                       \
    long DoGetSize() override { return static_cast<long>(sizeof(*this)); }

// A cross-fade of the (up to) two inputs whose ranges hold the control value.
class tZQBlendNode : public tZQGraphNode
{
  public:
    ZQ_GRAPH_NODE_TYPE(tZQBlendNode, "NDBL")

    struct tInput
    {
        tZQGraphNode* m_pInputNode = nullptr;
        struct
        {
            float m_fStart = 0.0f;
            float m_fEnd = 1.0f;
        } m_Mapping;
    };

    explicit tZQBlendNode(const char* pName);
    ~tZQBlendNode() override;
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    void Reset() override;
    long GetNumInputs() const override { return m_nInputs; }
    tZQGraphNode* GetInput(long i) const override { return m_pInputs[i].m_pInputNode; }

    const char* GetNodeDescription() const override { return "ZQBlendNode"; }
    void CalculateAnimationDuration(tZQBlendArgs& rArgs, tZQTimeWarp* pWarp) override;
    void Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs) override;
    // Evenly spaced ranges, each overlapping its neighbours by one step.
    virtual void CalculateDefaultInputMapping();

    long m_nInputs = 0;
    tInput* m_pInputs = nullptr;
    long m_WeightVarIndex = 0;
    bool m_bEaseInOut = true;
    tInput* m_pActive[2] = {};
    float m_fBlendValue = 0.0f;
    tBlendOperation m_NodeBlendMode = BlendOp_Normal;
    tBlendOperation m_MorphBlendMode = BlendOp_Normal;
    tZQDisplayFrame m_TempDF;
};

class tZQMultiBlendNode : public tZQBlendNode
{
  public:
    ZQ_GRAPH_NODE_TYPE(tZQMultiBlendNode, "NDMB")
    explicit tZQMultiBlendNode(const char* pName) : tZQBlendNode(pName) {}
    const char* GetNodeDescription() const override { return "ZQMultiBlendNode"; }
};

// A cross-fade of two inputs with a weight per skeleton node of the second; the first input's timing wins.
class tZQFeatherBlendNode : public tZQGraphNode
{
  public:
    ZQ_GRAPH_NODE_TYPE(tZQFeatherBlendNode, "NDFT")

    explicit tZQFeatherBlendNode(const char* pName);
    ~tZQFeatherBlendNode() override;
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    void Reset() override;
    long GetNumInputs() const override { return 2; }
    tZQGraphNode* GetInput(long i) const override { return m_pInputs[i]; }

    const char* GetNodeDescription() const override { return "ZQFeatherBlendNode"; }
    void CalculateAnimationDuration(tZQBlendArgs& rArgs, tZQTimeWarp* pWarp) override;
    void Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs) override;

    tZQGraphNode* m_pInputs[2] = {};
    long m_WeightVarIndex = 0;
    bool m_bEaseInOut = true;
    long m_nNodeChannels = 0;
    float* m_pNodeChannels = nullptr;
    long m_nMorphChannels = 0;
    float* m_pMorphChannels = nullptr;
    tBlendOperation m_NodeBlendMode = BlendOp_Normal;
    tBlendOperation m_MorphBlendMode = BlendOp_Normal;
    // One byte per node channel, 1 when its weight is above 0; at least as long as a temporary frame's nodes.
    unsigned char* m_pActiveNodes = nullptr;
    float m_fBlendValue = 0.0f;
    tZQDisplayFrame m_TempDF;

  private:
    void BuildActiveNodes();
};

// The graph's result: its input passed through.
class tZQOutputNode : public tZQGraphNode
{
  public:
    ZQ_GRAPH_NODE_TYPE(tZQOutputNode, "NDOU")
    explicit tZQOutputNode(const char* pName) : tZQGraphNode(pName) {}
    ~tZQOutputNode() override;
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    void Reset() override;
    long GetNumInputs() const override { return 1; }
    tZQGraphNode* GetInput(long) const override { return m_pInput; }

    const char* GetNodeDescription() const override { return "ZQOutputNode"; }
    void CalculateAnimationDuration(tZQBlendArgs& rArgs, tZQTimeWarp* pWarp) override;
    void Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs) override;

    tZQGraphNode* m_pInput = nullptr;
};

// Stands for the graph's control values in the editor; does nothing.
class tZQControlVarsNode : public tZQGraphNode
{
  public:
    ZQ_GRAPH_NODE_TYPE(tZQControlVarsNode, "NDCV")
    explicit tZQControlVarsNode(const char* pName) : tZQGraphNode(pName) {}
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;

    const char* GetNodeDescription() const override { return "ZQControlVarsNode"; }
    void CalculateAnimationDuration(tZQBlendArgs&, tZQTimeWarp*) override {}
    void Evaluate(tZQDisplayFrame*, tZQBlendArgs&) override {}
};

// Input B's pose added to or subtracted from input A's.
class tZQOperationNode : public tZQGraphNode
{
  public:
    ZQ_GRAPH_NODE_TYPE(tZQOperationNode, "NDOP")
    enum tOperationMode : int32_t
    {
        Mode_Subtract = 0,
        Mode_Add = 1,
    };

    explicit tZQOperationNode(const char* pName);
    ~tZQOperationNode() override;
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    void Reset() override;
    long GetNumInputs() const override { return 2; }
    tZQGraphNode* GetInput(long i) const override { return i == 0 ? m_pInputA : m_pInputB; }

    const char* GetNodeDescription() const override { return "ZQOperationNode"; }
    void CalculateAnimationDuration(tZQBlendArgs& rArgs, tZQTimeWarp* pWarp) override;
    void Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs) override;

    tZQGraphNode* m_pInputA = nullptr;
    tZQGraphNode* m_pInputB = nullptr;
    int32_t m_Operation = Mode_Subtract;
    tZQDisplayFrame m_TempDF;
};

// Its input's pose with the locator's turn increased by a control value in degrees, per second or per loop.
class tZQDirectionChangeNode : public tZQGraphNode
{
  public:
    ZQ_GRAPH_NODE_TYPE(tZQDirectionChangeNode, "NDDC")
    enum tDirectionChangeMode : int32_t
    {
        PerSecond = 0,
        PerLoop = 1,
    };

    explicit tZQDirectionChangeNode(const char* pName) : tZQGraphNode(pName) {}
    ~tZQDirectionChangeNode() override;
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    void Reset() override;
    long GetNumInputs() const override { return 1; }
    tZQGraphNode* GetInput(long) const override { return m_pInput; }

    const char* GetNodeDescription() const override { return "ZQDirectionChangeNode"; }
    void CalculateAnimationDuration(tZQBlendArgs& rArgs, tZQTimeWarp* pWarp) override;
    void Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs) override;

    tZQGraphNode* m_pInput = nullptr;
    long m_WeightVarIndex = 0;
    bool m_bEaseInOut = true;
    float m_fDegreesPS = 90.0f;
    int32_t m_Mode = PerSecond;
};

// Plays one input at a time, picked at random by weight, cross-fading to a new pick near each loop end.
class tZQRandomizeNode : public tZQGraphNode
{
  public:
    ZQ_GRAPH_NODE_TYPE(tZQRandomizeNode, "NDRD")

    struct tInput
    {
        tZQGraphNode* m_pNode = nullptr;
        float m_fWeight0 = 0.0f;
        float m_fWeight1 = 0.0f;
        float GetWeight(float v) const { return m_fWeight0 + v * (m_fWeight1 - m_fWeight0); }
    };

    explicit tZQRandomizeNode(const char* pName);
    ~tZQRandomizeNode() override;
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;
    void Reset() override;
    long GetNumInputs() const override { return m_nInputs; }
    tZQGraphNode* GetInput(long i) const override { return m_pInputs[i].m_pNode; }

    const char* GetNodeDescription() const override { return "ZQRandomizeNode"; }
    // A starting input outside the inputs starts nothing: the first pick then chooses.
    void Start(tZQBlendArgs& rArgs) override;
    void CalculateAnimationDuration(tZQBlendArgs& rArgs, tZQTimeWarp* pWarp) override;
    void Evaluate(tZQDisplayFrame* pFrame, tZQBlendArgs& rArgs) override;
    // An input index picked by weight; the playing one when nothing is picked.
    long SelectInput(tZQBlendArgs& rArgs);

    long m_nInputs = 0;
    tInput* m_pInputs = nullptr;
    long m_WeightVarIndex = 0;
    bool m_bEaseInOut = true;
    float m_fBlendTime = 0.0f;
    float m_fBlendValue = 0.0f;
    bool m_bNoRepeat = false;
    float m_fBlendDuration = 250.0f;
    long m_StartingInput = 0;
    float m_fLastAnimLength = 0.0f;
    long m_LastInput = -1;
    long m_CurrentInput = -1;
    tInput* m_pActive[2] = {};
    float m_fWeight0Total = 0.0f;
    float m_fWeight1Total = 0.0f;
    tZQDisplayFrame m_TempDF;

  private:
    // The node of an input index, or null for an index outside the inputs or an input whose node is missing.
    tZQGraphNode* InputNode(long i) const;
};
