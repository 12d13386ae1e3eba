// One built pose of an animation skeleton: a transform, a visibility and morph-target weights per node, animated
// material constants, the locator velocity and the world placement. Poses are built by sampling an animation,
// combined by blending, adding or subtracting, and turned into one matrix per node.
#pragma once

#include "ZQAnim/ZQAnim.h"
#include "ZQAnim/ZQRotTransScale.h"
#include "ZQMatrix/ZQMatrix.h"

#include <cstdint>

struct tZQMorphDisplay
{
    static constexpr long MAX_TARGETS = 24;
    uint16_t m_NumTargets = 0;
    float m_pWeights[MAX_TARGETS] = {};
};

struct tZQMaterialDisplay
{
    static constexpr long MAX_ENTRIES = 8;
    struct tConstant
    {
        uint32_t DefaultBlend : 1;
        uint32_t VertexConstant : 1;
        uint32_t Size : 3;
        uint32_t ConstantNumber : 4;
        uint32_t Spare : 23;
        float fConstant[4];
    };
    uint32_t m_NumEntries = 0;
    tConstant m_Entries[MAX_ENTRIES] = {};
};

class tZQDisplayFrame
{
  public:
    enum tBlendMode
    {
        BLEND_SET = 0,
        BLEND_NORMAL = 1,
        BLEND_ADD = 2,
        BLEND_SUBTRACT = 3,
    };

    tZQDisplayFrame();
    ~tZQDisplayFrame();
    tZQDisplayFrame(const tZQDisplayFrame&) = delete;
    tZQDisplayFrame& operator=(const tZQDisplayFrame&) = delete;

    // MaxSubAnims -1: as many as MaxNodes. Arrays a frame already holds are released first.
    void Initialise(unsigned long MaxNodes, long MaxSubAnims, long MaxMaterials);
    void Release();

    // Samples pAnim at fFrame; nodes whose pActiveNodes byte is 0 keep their transform and visibility.
    void Build(const tZQAnim* pAnim, float fFrame, const unsigned char* pActiveNodes);
    void Blend(tZQDisplayFrame* pDisp0, tZQDisplayFrame* pDisp1, float fValue, tBlendMode mode,
               const float* pNodeWeights, const float* pMorphWeights);
    void Blend(tZQDisplayFrame* pDisp0, tZQDisplayFrame* pDisp1, float fValue, const float* pNodeWeights,
               const float* pMorphWeights)
    {
        Blend(pDisp0, pDisp1, fValue, BLEND_NORMAL, pNodeWeights, pMorphWeights);
    }
    void Add(const tZQDisplayFrame* pOther);
    void Subtract(const tZQDisplayFrame* pOther);

    void SetPosition(const msmatrix* pMatrix);
    void SetPosition(const zqvector* pPos, const zqquat* pRot);
    void SetPosition(const zqvector* pPos, const zqvector* pAngles);

    // The node matrices of one sub-animation into pStack (remapped through pRemap when given).
    void BuildMatrixStack(msmatrix* pStack, unsigned long SubAnim, const float* pScales, const long* pRemap);
    void BuildMatrixStack(msmatrix** ppStacks, const float* pScales, long** ppRemaps);

    tZQRotTransScale* PRSData() { return m_pPRS; }
    unsigned char* Visibility(long i) { return &m_pVisibility[i]; }
    tZQMorphDisplay* Morph(long i) { return &m_pMorph[i]; }
    tZQMaterialDisplay* Material(long i) { return &m_pMaterial[i]; }
    long GetNumMaterialsUsed() const { return m_MaterialsUsed; }
    const short* Parents() const { return m_pParents; }
    long GetNumNodesUsed() const { return static_cast<long>(m_NodesUsed); }
    long GetNumSubAnims() const { return static_cast<long>(m_nSubAnims); }
    long GetMaxNodes() const { return m_MaxNodes; }
    long GetSubAnimStart(long i) const;
    long GetNumSubAnimNodes(long i) const;
    void SetFlipFlag(bool b) { m_bFlip = b ? 1u : 0u; }
    bool GetFlipFlag() const { return m_bFlip != 0; }
    void SetBuildMask(const bool* pMask) { m_pBuildMask = pMask; }
    void SetOriginPosition(const msmatrix* pOrigin) { m_pOriginPosition = pOrigin; }
    const tZQAnimVelocity& GetLocatorVelocity() const { return m_LocatorVelocity; }

    static tZQDisplayFrame m_WorkingFrame;

    msmatrix m_WorldPosition;
    zqvector m_Position;
    zqquat m_RotationQuat;
    const msmatrix* m_pOriginPosition;
    tZQAnimVelocity m_LocatorVelocity;

  private:
    tZQMorphDisplay* m_pMorph;
    tZQMaterialDisplay* m_pMaterial;
    tZQAnimSkel* m_pSkeleton;
    tZQRotTransScale* m_pPRS;
    unsigned char* m_pVisibility;
    short* m_pParents;
    const bool* m_pBuildMask;
    uint32_t m_bFlip : 1;
    uint32_t m_NodesUsed : 16;
    uint32_t m_nSubAnims : 15;
    uint16_t m_MaxNodes;
    uint16_t m_MaxSubAnims;
    uint16_t m_MaxMaterials;
    uint16_t m_MaterialsUsed;
    uint16_t* m_pSubAnimStart;

    void BuildMaterials(const tZQAnim* pAnim, long numNodes, long frameA, long frameB, float fraction);
};
