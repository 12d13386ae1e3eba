// How 3D controls animate their models. A small tree of blend nodes: leaves that each step through one engine
// animation (tBlendAnim) under a queue (tBlendFIFO) that cross-fades from the animation that plays to the one asked
// for last; the tree flattens into a list of weighted leaves from which one pose is built. tMLAnimControl drives
// such a queue for one set of models, binding the animation skeleton's roots to the children of a scene-graph
// container by name and writing the blended node matrices into those children, skinned models, instanced models
// and particle emitters.
//
// Main thread only: the pose builder shares one scratch pose between all calls.
#pragma once

#include "ZQAnim/ZQDisplayFrame.h"
#include "ZQMatrix/ZQMatrix.h"
#include "ZQQuat/ZQQuat.h"
#include "ZQVector/ZQVector.h"

#include <cstdint>

class tZQAnim;
class tZQAnimGroup;
class tZQAnimSkel;
class tZQAsset;
class tZQModel;
class tZQWorldNode_Base;
class tZQWorldNode_List;
class msnodedata;

// The interface through which 3D controls animate their content; controllers come from a factory (tMLControl3).
class tMLAnimControlBase
{
  public:
    enum tBlendFlags : int32_t
    {
        BLEND_CONTINUOUS = 1,
        BLEND_PAUSE_NEW = 2,
        BLEND_PAUSE_OLD = 4,
        BLEND_PAUSE_BOTH = 8,
        BLEND_SMOOTH = 32,
        BLEND_CONTINUOUS_SMOOTH = 33,
        BLEND_PAUSE_NEW_SMOOTH = 34,
        BLEND_PAUSE_OLD_SMOOTH = 36,
        BLEND_PAUSE_BOTH_SMOOTH = 40,
    };

    virtual ~tMLAnimControlBase() = default;
    virtual void Release() = 0;
    virtual bool IsInitialised() = 0;
    virtual void InitialiseAnimation(tZQAnim* pAnim, tZQWorldNode_Base* pWorldNode, bool IsContainer) = 0;
    virtual void SetAnim(tZQAnim* pAnim, tZQWorldNode_Base* pWorldNode, bool IsContainer, float StartFrame,
                         tBlendFlags BlendType, long BlendTimeMS, long NumAnimsInGroup, tZQAnimGroup* pGroup,
                         float Speed, unsigned long Mode) = 0;
    virtual void SetUnityAnimation(bool UseIdle) = 0;
    virtual void Animate(tZQWorldNode_List* pList, float TimeStepMS) = 0;
    virtual void SetTransitionFrame(tZQAnim* pAnim, uint8_t Position) = 0;
    virtual void SetPosition(const zqvector& v) = 0;
    virtual void SetRotation(const zqquat& q) = 0;
    virtual void SetSpeedMultiplier(float f) = 0;
    virtual float GetSpeedMultiplier() const = 0;
    virtual bool SetVisible(bool Visible) = 0;
    virtual void ClearBlendQueue() = 0;
    virtual bool IsComplete() = 0;
    virtual long GetEventTriggered(long Track) = 0;
    virtual bool IsAnimInQueue(tZQAnim* pAnim) = 0;
    virtual float GetPlaybackPercentForLastChild() = 0;
};

class tBlendAnim;

// A node of the blend tree. Weights run from 0 to 1.
class tBlendNode
{
  public:
    // The flattened tree: up to 20 weighted leaves (not owned).
    class tAnimList
    {
      public:
        static constexpr long MAX_ANIMS = 20;
        tAnimList() { Reset(); }
        void Reset() { m_NumAnims = 0; }
        void Add(tBlendAnim* pAnim);
        long GetNumAnims() const { return m_NumAnims; }
        tBlendAnim* GetAnim(long i) const { return m_pAnims[i]; }
        // Builds pDF from the leaves, each weighted by its share; pPositionDelta receives the blended root motion
        // of the last step. Returns the blended heading as a rotation about z.
        zqquat BuildDF(tZQDisplayFrame* pDF, zqvector* pPositionDelta, bool Rotate90);

        int32_t m_NumAnims;
        tBlendAnim* m_pAnims[MAX_ANIMS];
    };

    tBlendNode();
    explicit tBlendNode(const char* pDescrip);
    virtual ~tBlendNode() = default;
    virtual bool IsAnimation() const = 0;
    virtual void Flatten(float CurrentWeight, tAnimList* pList) = 0;
    virtual void Animate(float TimeStepMS) = 0;
    virtual void SetDirection(float Direction) = 0;

    void SetDescrip(const char* pDescrip);
    const char* GetDescrip() const { return m_Descrip; }
    void SetPause(bool b) { m_Pause = b ? 1u : 0u; }
    bool GetPause() const { return m_Pause != 0; }
    float GetBlendWeight() const { return m_BlendWeight; }
    void SetBlendWeight(float w) { m_BlendWeight = w; }

  protected:
    uint32_t m_Pause : 1;
    uint32_t m_Spare : 31;
    float m_BlendWeight;
    char m_Descrip[32];
};

// A node with up to 8 weighted children (not owned), oldest first.
class tBlendFunc : public tBlendNode
{
  public:
    static constexpr long MAX_CHILDREN = 8;
    struct tBlend
    {
        float m_Duration = 1.0f;
        int32_t m_Type = 33;
        float m_Time = 1.0f;
        float m_Value = 1.0f;
    };
    using tAddCallbackFn = void (*)(void* pData, tBlendFunc* pNode, float BlendTimeMS, unsigned long BlendType);

    explicit tBlendFunc(const char* pDescrip = "undefined");
    bool IsAnimation() const override { return false; }
    void Flatten(float CurrentWeight, tAnimList* pList) override;
    // Weights the children (the last one 0, the others 1) and animates them.
    void Animate(float TimeStepMS) override;
    void SetDirection(float Direction) override;
    virtual void AnimateChildren(float TimeStepMS);
    virtual void AddChild(tBlendNode* pNode, float BlendTimeMS, unsigned long BlendType);

    void RemoveChild(const tBlendNode* pNode);
    void RemoveAll() { m_NumChildren = 0; }
    long FindChild(const tBlendNode* pNode) const;
    tBlendNode* GetChild(long Index) const
    {
        return Index >= 0 && Index < m_NumChildren ? m_pChildren[Index] : nullptr;
    }
    long GetNumChildren() const { return m_NumChildren; }
    tBlendNode* GetLastChild() const { return m_NumChildren > 0 ? m_pChildren[m_NumChildren - 1] : nullptr; }
    const tBlend& GetBlend(long Index) const { return m_Blend[Index]; }
    void SetAddCallback(tAddCallbackFn pFn, void* pData)
    {
        m_pAddCallbackFn = pFn;
        m_pAddCallbackData = pData;
    }

  protected:
    void RemoveAt(long Index);

    int32_t m_NumChildren;
    tBlendNode* m_pChildren[MAX_CHILDREN];
    tBlend m_Blend[MAX_CHILDREN];
    tAddCallbackFn m_pAddCallbackFn;
    void* m_pAddCallbackData;
};

// A queue of children with a cross-fade from each child to the next. Immediate mode: a new child starts blending in
// at once. Queue mode: it waits, paused, until the oldest animation is about to end.
class tBlendFIFO : public tBlendFunc
{
  public:
    enum tMode : int32_t
    {
        tMode_Immediate = 0,
        tMode_Queue = 1,
    };
    tBlendFIFO(const char* pDescrip, tMode Mode);
    void Animate(float TimeStepMS) override;
    void AddChild(tBlendNode* pNode, float BlendTimeMS, unsigned long BlendType) override;
    static void AdvanceBlend(tBlend& rBlend, float TimeStepMS);
    tMode GetMode() const { return m_Mode; }

  private:
    static void SetPauses(tBlendNode* pOld, tBlendNode* pNew, long Type);
    tMode m_Mode;
};

// A leaf stepping through the frames of one animation.
class tBlendAnim : public tBlendNode
{
  public:
    tBlendAnim();
    bool IsAnimation() const override { return true; }
    void Flatten(float CurrentWeight, tAnimList* pList) override;
    void Animate(float TimeStepMS) override;
    void SetDirection(float Direction) override;

    void Reset();
    // AnimSpeed -1: the animation's own frame rate. Mode has no effect: looping follows the animation's flag.
    void SetAnim(tZQAnim* pAnim, float AnimSpeed, unsigned long Mode, long NumAnimsInGroup, tZQAnimGroup* pGroup);
    void SetFrame(float Frame);
    float Frame() const { return m_Frame; }
    float LastFrame() const { return m_LastFrame; }
    long NumFrames() const;
    tZQAnim* GetAnim() const { return m_pAnim; }
    uint32_t GetAnimMode() const { return m_AnimMode; }
    bool IsComplete() const { return (m_AnimMode & 0x100u) != 0; }
    float GetAnimRotation() const { return m_AnimRotation; }
    zqvector& GetAnimPosition() { return m_AnimPosition; }
    float GetAnimSpeed() const { return m_AnimSpeed; }
    float TimeRemainingMS() const;
    void GetLocator(float Frame, zqvector& rLocator, bool Flip) const;
    float AlignCLoc(const zqvector& ActorLoc, float AnimDirection, bool Flip);

  private:
    tZQAnim* m_pAnim;
    float m_Frame;
    float m_LastFrame;
    float m_AnimSpeed;
    uint32_t m_AnimMode;
    float m_AnimRotation;
    zqvector m_AnimPosition;
    int32_t m_NumAnimsInGroup;
    tZQAnimGroup* m_pAnimGroup;
};

// Angle and vector helpers of the blend tree (radians).
class tAnimUtil
{
  public:
    static void RotateByRad(zqvector& V, float Radians);
    static float RadianDiff(float From, float To);
    static float RadianInterp(float From, float To, float Blend);
    static void VectorLerp(zqvector& A, const zqvector& B, float Blend);
    static float EaseInOut(float Value);
    // The locator's translation at the frame, with its heading in W.
    static zqvector GetLocator(const tZQAnim* pAnim, float Frame, bool Flip);
    static zqvector GetLocator(const tZQAnim* pAnim, const msnodedata* pNode, float Frame, bool Flip);
    // The name without one level-of-detail ("_lodN"), bone ("_boneN") or "_pelvis" suffix.
    static char* GetNameNoPostFixes(char* pDest, const char* pSrc);
};

// The one controller: an immediate-mode queue of up to 8 leaves, bound to the children of a container.
class tMLAnimControl : public tMLAnimControlBase
{
  public:
    static constexpr long NUM_LEAVES = 8;

    tMLAnimControl();
    ~tMLAnimControl() override;
    tMLAnimControl(const tMLAnimControl&) = delete;
    tMLAnimControl& operator=(const tMLAnimControl&) = delete;

    // Start-up: the heap the controllers claim from, then the factory handed to the 3D controls.
    static void SetHeapToUse(long Heap) { m_HeapToUse = static_cast<int32_t>(Heap); }
    static long GetHeapToUse() { return m_HeapToUse; }
    static void Init();
    static tMLAnimControlBase* CreateAnimControlFn();

    void Release() override;
    bool IsInitialised() override { return m_Initialised; }
    void InitialiseAnimation(tZQAnim* pAnim, tZQWorldNode_Base* pWorldNode, bool IsContainer) override;
    void SetAnim(tZQAnim* pAnim, tZQWorldNode_Base* pWorldNode, bool IsContainer, float StartFrame,
                 tBlendFlags BlendType, long BlendTimeMS, long NumAnimsInGroup, tZQAnimGroup* pGroup, float Speed,
                 unsigned long Mode) override;
    void SetUnityAnimation(bool UseIdle) override;
    void Animate(tZQWorldNode_List* pList, float TimeStepMS) override;
    void SetTransitionFrame(tZQAnim* pAnim, uint8_t Position) override;
    void SetPosition(const zqvector& v) override { m_vAnimPosition = v; }
    void SetRotation(const zqquat& q) override { m_vAnimOrientation = q; }
    void SetSpeedMultiplier(float f) override { m_fSpeedMultiplier = f; }
    float GetSpeedMultiplier() const override { return m_fSpeedMultiplier; }
    bool SetVisible(bool Visible) override;
    void ClearBlendQueue() override;
    bool IsComplete() override;
    long GetEventTriggered(long Track) override;
    bool IsAnimInQueue(tZQAnim* pAnim) override;
    float GetPlaybackPercentForLastChild() override;

    long GetEventTrackByName(const char* pName);
    // The event's record, or null.
    const tZQAnimEventTrack::tEvent* GetEventTriggeredEx(long Track);

    // What the tests and the asset views read.
    tBlendFIFO* GetBlendQueue() const { return m_pBlendQueue; }
    tZQDisplayFrame& GetDisplayFrame() { return m_DisplayFrame; }
    long GetNumModels() const { return m_nModels; }
    long GetNumSubAnims() const { return m_nSubAnims; }
    tZQWorldNode_Base* GetBoundNode(long i) const { return m_pModelNodeBase != nullptr ? m_pModelNodeBase[i] : nullptr; }
    bool GetIsSkin(long Root) const { return m_bIsSkin != nullptr && m_bIsSkin[Root]; }
    const msmatrix* GetMatrix(long i) const { return &m_pMatrixStack[i]; }
    float GetTransitionFrame() const { return m_TransitionFrame; }
    const zqquat& GetOrientation() const { return m_vAnimOrientation; }
    const zqvector& GetPosition() const { return m_vAnimPosition; }

  private:
    void Update(msmatrix** ppStacks);
    void Bind(tZQWorldNode_Base* pNode);
    bool QueueHolds(const tZQAnim* pAnim) const;
    void QueueLeaf(tZQAnim* pAnim, float Speed, long NumAnimsInGroup, tZQAnimGroup* pGroup, float StartFrame,
                   float BlendTimeMS, unsigned long BlendType);
    tBlendAnim* NewestLeaf() const;

    tZQDisplayFrame m_DisplayFrame;
    tZQAnimSkel* m_pSkeleton;
    msmatrix* m_pMatrixStack;
    msmatrix** m_ppSubAnimStack;
    tZQAsset** m_ppModel; // a model or a particle emitter
    bool* m_bIsSkin;
    tZQWorldNode_Base** m_pModelNodeBase;
    int32_t m_nModels;
    int32_t m_nSubAnims;
    zqquat m_vAnimOrientation;
    zqvector m_vAnimPosition;
    bool m_Initialised;
    float m_fSpeedMultiplier;
    tBlendFIFO* m_pBlendQueue;
    tBlendAnim m_BlendAnim[NUM_LEAVES];
    uint32_t m_FreeQueueIndex;
    bool m_IsContainer;
    tZQAnim* m_pTransitionAnim;
    float m_TransitionFrame;

    static int32_t m_HeapToUse;
};
