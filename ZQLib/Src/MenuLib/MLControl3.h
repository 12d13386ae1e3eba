// The 3D control ("control3"): a control of a screen's tree that shows 3D content inside a layout. Its content is
// the models, lights and particle emitters of its asset group whose names start with a prefix, hung under two
// containers of its own: the world node (named like the control), which the layout places and scales, and the anim
// node ("Anim_<name>") under it, which container animations move. Up to 50 triggers play animations on the
// content by the control's state; replacement strings give its models other textures; child controls may live on
// the control's plane in 3D.
//
// Ownership: the control holds one reference on each container, bounding box and content object it attaches, owns
// its prefix and replacement strings, both animation controllers and the materials texture replacement made.
// Main thread only.
#pragma once

#include "MenuLib/MLAnimControl.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLFunc.h"
#include "MenuLib/MLStyle.h"
#include "ZQ2D/ZQ2D.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQCull/ZQCull.h"
#include "ZQMatrix/ZQMatrix.h"
#include "ZQModel/ZQBinSort.h"
#include "ZQVars/ZQVars.h"

#include <cstdint>

class tMLCursorInfo;
class tMLXML;
class tZQAnimGroup;
class tZQAnimTree;
class tZQLocator;
class tZQWorldNode_List;
class tZQWorldProcessAPI;

class tMLControl3 : public tMLBaseControl
{
  public:
    enum tNode : int32_t
    {
        NODE_NONE = 0,
        NODE_WORLD = 1,
        NODE_ANIM = 2,
    };
    enum tVarName : int32_t
    {
        VAR_MODELS = 0,
        VAR_MATRIX = 1,
        VAR_REPLACE_TEXTURE = 2,
        VAR_UVS = 3,
        VAR_ORIGIN = 4,
        VAR_MAX = 5,
    };
    static const char* const Control3XMLTags[VAR_MAX + 1];

    static constexpr long MAX_TRIGGERS = 50;

    // One trigger: an animation group to play from and the control states in which it applies.
    class tTrigger
    {
      public:
        enum : uint32_t
        {
            FLAG_LOGICMASK = 0xF,
            FLAG_ANIMATEMODELS = 0x20,
            FLAG_STATESHIFT = 6,
            FLAG_STATEMASK = 0x1FC0,
            FLAG_OWNPARAM = 0x2000,
            FLAG_BLENDSHIFT = 14,
            FLAG_BLENDMASK = 0xBC000,
            FLAG_EMPTY = 0x100000,
        };
        // The state mask's bits.
        enum : uint32_t
        {
            STATE_NORM = 1,
            STATE_OVER = 2,
            STATE_CLIC = 4,
            STATE_DISA = 8,
            STATE_CHEC = 16,
            STATE_NOTCHECKED = 32,
            STATE_ON = 64,
        };

        tTrigger();
        tTrigger(const tTrigger&) = delete;
        tTrigger& operator=(const tTrigger& o);

        void SetEmpty(bool b) { SetBit(FLAG_EMPTY, b); }
        bool GetEmpty() const { return (m_Flags & FLAG_EMPTY) != 0; }
        // Comma-separated state names ("Norm,Over,On"); false when a name is not one of them.
        bool SetStates(const char* pText);
        // The mask written as it is given, unmasked, from bit 6 up.
        void SetStates(unsigned long Mask) { m_Flags |= static_cast<uint32_t>(Mask) << FLAG_STATESHIFT; }
        uint32_t GetStates() const { return (m_Flags & FLAG_STATEMASK) >> FLAG_STATESHIFT; }
        void SetLogic(tLogic Logic) { m_Flags = (m_Flags & ~FLAG_LOGICMASK) | (static_cast<uint32_t>(Logic) & 0xF); }
        tLogic GetLogic() const { return static_cast<tLogic>(m_Flags & FLAG_LOGICMASK); }
        // A store path; false when it names no variable.
        bool SetVariable(const char* pText);
        void SetAnimateModels(bool b) { SetBit(FLAG_ANIMATEMODELS, b); }
        bool GetAnimateModels() const { return (m_Flags & FLAG_ANIMATEMODELS) != 0; }
        void SetBlendType(tMLAnimControlBase::tBlendFlags Type)
        {
            m_Flags = (m_Flags & ~FLAG_BLENDMASK) | ((static_cast<uint32_t>(Type) << FLAG_BLENDSHIFT) & FLAG_BLENDMASK);
        }
        tMLAnimControlBase::tBlendFlags GetBlendType() const
        {
            return static_cast<tMLAnimControlBase::tBlendFlags>((m_Flags & FLAG_BLENDMASK) >> FLAG_BLENDSHIFT);
        }
        void SetBlendDuration(long ms) { m_BlendDuration = static_cast<float>(ms); }
        long GetBlendDuration() const { return static_cast<long>(m_BlendDuration); }
        void SetStartFrame(float f) { m_StartFrame = f; }
        float GetStartFrame() const { return m_StartFrame; }
        void SetSelectFnParam(long p)
        {
            m_SelectFnParam = static_cast<int32_t>(p);
            m_Flags |= FLAG_OWNPARAM;
        }
        void SetOverrideSelectParam(bool b) { SetBit(FLAG_OWNPARAM, b); }
        long GetSelectFnParam(tMLBaseControl* pOwner) const
        {
            return (m_Flags & FLAG_OWNPARAM) != 0 ? m_SelectFnParam : pOwner->GetSelectFnParam();
        }
        // Looks the animation path ("tree:group path") up in the owner's group; false when it gives no animation.
        bool LookUpAnim(tMLBaseControl* pOwner, const char* pPath, bool Quiet);
        // Whether the trigger applies to the owner now.
        bool TestTrigger(tMLBaseControl* pOwner);

        tZQAnimGroup* GetAnimGroup() const { return m_pAnimGroups; }
        tZQAnimTree* GetAnimTree() const { return m_pAnimTrees; }
        long GetAnimIndex() const { return m_nAnimIndex; }
        void SetAnimIndex(long i) { m_nAnimIndex = static_cast<int32_t>(i); }
        long GetNumAnims() const { return m_NumAnims; }
        uint32_t GetFlags() const { return m_Flags; }

        tZQAnimGroup* m_pAnimGroups;
        int32_t m_nAnimIndex;
        int32_t m_NumAnims;
        tZQAnimTree* m_pAnimTrees;
        tMLDS* m_pDS;
        tZQVars::tVar* m_pVariable;
        float m_BlendDuration;
        uint32_t m_Flags;
        float m_StartFrame;
        int32_t m_SelectFnParam;

      private:
        void SetBit(uint32_t Bit, bool b) { m_Flags = b ? m_Flags | Bit : m_Flags & ~Bit; }
    };

    // What the select function gets for an animation event (ACTION_ANIMEVENTTRIGGER).
    struct tEventInfo
    {
        int32_t m_TriggerIndex;
        int32_t m_EventIndex;
        const char* m_pEventTrackName;
    };

    using tAnimCtrlFactory = tMLAnimControlBase* (*)();

    // Once, from the menu library's start-up.
    static void Initialise();
    static void SetAnimControllerFactory(tAnimCtrlFactory Fn) { s_pAnimCtrlFactory = Fn; }
    static tAnimCtrlFactory GetAnimControllerFactory() { return s_pAnimCtrlFactory; }
    static const msmatrix* GetNegateMatrix() { return &m_Negate; }
    static tZQBinSort& GetSortBin() { return m_SortBin; }
    static const tEventInfo& GetEventInfo() { return s_EventInfo; }
    static long GetSequenceNum() { return s_SequenceNum; }
    // The layout's "control3" and "trigger" tags.
    static tMLBaseControl* ParseXML(tMLXML* pXML, char* pContents, tMLBaseControl* pParent);
    static void ParseTriggerTag(tMLXML* pXML, char* pContents, tMLControl3* pOwner);
    // The matrix of the plane a 3D control hosts its children on (screen space, or its node times the negate
    // matrix); false for a control that is not a 3D control or hosts none.
    static bool GetNodeMatrix(tMLBaseControl* pControl, msmatrix* pOut);

    tMLControl3(const char* pName, tMLStyle* pStyle);
    ~tMLControl3() override;
    long DoGetSize() override { return static_cast<long>(sizeof(*this)); }

    void Init(tMLStyle* pStyle, bool Recurse);

    // ---- content ----
    void SetModelPrefix(const char* pPrefix, bool Force);
    const char* GetModelPrefix() const { return m_pModelPrefix; }
    void SetIncludeLights(bool b);
    bool GetIncludeLights() const { return m_IncludeLights; }
    void SetDoSeperateWorldPlot(bool b);
    bool GetDoSeperateWorldPlot() const { return m_SeperateWorldPlot; }
    void SetScreenSpace(bool b) { m_ScreenSpace = b; }
    bool GetScreenSpace() const { return m_ScreenSpace; }
    void SetResizeToFullScreen(bool b) { m_ResizeToFullScreen = b; }
    bool GetResizeToFullScreen() const { return m_ResizeToFullScreen; }
    void SetControl3Node(tNode Node) { m_Node = Node; }
    tNode GetControl3Node() const { return m_Node; }
    void SetRenderFn(tMLRenderFn* pFn) { m_pRender = pFn; }
    void SetControl3Variable(tVarName Var, const char* pText);
    tZQWorldNode_List* GetWorldNode() const { return m_pWorldNode; }
    tZQWorldNode_List* GetAnimNode() const { return m_pAnimNode; }
    tZQWorldNode_List* GetChildNode() const { return m_Node == NODE_ANIM ? m_pAnimNode : m_pWorldNode; }
    tZQLocator* GetLocator() const;
    long GetNumFirstModels() const { return m_NumFirstModels; }
    tZQModel* GetFirstModel(long i) const { return i >= 0 && i < m_NumFirstModels ? m_pFirstModels[i] : nullptr; }
    tMLAnimControlBase* GetContainerController() const { return m_pAnimCtrl_Container; }
    tMLAnimControlBase* GetModelsController() const { return m_pAnimCtrl_Models; }
    const tZQAssetBlock& GetMaterials() const { return m_Materials; }
    tMLJustification GetOrigin() const { return m_Origin; }

    // ---- triggers ----
    tTrigger* AddTrigger(const char* pAnimPath, long Id);
    tTrigger* GetTrigger(long i) { return i >= 0 && i < MAX_TRIGGERS ? &m_Triggers[i] : nullptr; }
    long GetNumTriggers() const { return m_NumTriggers; }
    long GetCurrentAnimType() const { return m_CurrentAnimType; }
    void ReleaseAnims();
    void CopyTriggers(tMLControl3* pSrc);
    void PlayAnim(long Index);
    void Animate(float Milliseconds);

    // ---- placement, drawing and hit testing ----
    void SetInternalSize(float W, float H, float D);
    void CalculateScale();
    void SetInitialDepth(float d) { m_InitialDepth = d; }
    float GetInitialDepth() const { return m_InitialDepth; }
    bool GetPositionSet() const { return m_PositionSet; }
    void RenderModel();
    void GetScreenBounds(tZQ2DBox* pBox);
    static bool IntersectLineBox(const zqvector* pStart, const zqvector* pDirection, const tZQCullBox& Box);

    // ---- texture replacement ----
    void SetReplaceTextureString(const char* pString, const tZQ2DBox* pUVs);
    const char* GetReplaceTextureString() const { return m_pReplaceTextureString; }
    void ReplaceTextureString(const char* pString, const tZQ2DBox* pUVs);
    void UpdateUVs();
    static bool ReplaceMaterialName(char* pOut, const char* pName, const char* pReplace, bool* pIsBitmap);
    void GetModelPrefixAssetPath(char* pOut) const;
    const tZQ2DBox& GetUVTransform() const { return m_UVTransform; }
    bool GetTransformUVs() const { return m_TransformUVs; }

    // ---- overrides ----
    tInside IsPointInside(const tMLCursorInfo& Cursor) override;
    void ReleaseResources() override;
    void LinkToScreen(tMLScreen* pScreen) override;
    long GetMinWidth() override;
    long GetMinHeight(short Width) override;
    void Render(uint32_t Modulate, float HighlightAmount) override;
    bool SetVerticalPosition() override;
    void CopyFrom(tMLBaseControl* pSrc) override;
    tMLBaseControl* CreateCopy(const char* pName) override;
    void Unlink() override;
    void SetDeleted(bool b) override;
    void SetTextFromData(bool bForce) override;
    void VisibilityChanged(bool bVisible, bool bInstant) override;
    void UpdatePosition() override;
    bool AddControlAfter(tMLBaseControl* pAfter) override;
    bool AddControlBefore(tMLBaseControl* pBefore) override;
    bool AddControlInside(tMLBaseControl* pParent) override;
    uint8_t Draw(tMLBaseControl* pHighlighted, unsigned char Alpha, unsigned long Colour) override;
    void TransformCursor(tMLCursorInfo& Cursor) override;

  private:
    // True when it attached the asset.
    bool AddAssetsHelper(tZQAsset* pAsset, tZQWorldProcessAPI* pAPI, long PrefixLength, const char* pPrefix);
    // Each true when a light went or came.
    bool ReleaseContent();
    bool AttachContent(const char* pPrefix);
    void CheckLinkedToScrenWorldNode();
    void UnLinkFromScreen();
    void DoVisibilityChanged(bool Visible);
    tZQWorldNode_List* MakeNode(const char* pName);
    void ControllerFor(const tTrigger& rTrigger, tMLAnimControlBase** ppCtrl, tZQWorldNode_List** ppRoot) const;

    tMLRenderFn* m_pRender;
    tMLFuncFourParams<void, tMLBaseControl*, tMLBaseControl*, tAction, long>* m_pPreMove;
    float m_InternalWidth, m_InternalHeight, m_InternalDepth;
    float m_InitialDepth;
    bool m_IncludeLights;
    bool m_ScreenSpace;
    bool m_ResizeToFullScreen;
    bool m_SeperateWorldPlot;
    tMLJustification m_Origin;
    tZQModel* m_pFirstModels[4];
    int32_t m_NumFirstModels;
    int32_t m_CurrentAnimType;
    int32_t m_NumTriggers;
    tZQAssetBlock m_Materials;
    tMLDS* m_pDS[VAR_MAX];
    tZQVars::tVar* m_pVariable[VAR_MAX];
    tZQWorldNode_List* m_pWorldNode;
    tZQWorldNode_List* m_pAnimNode;
    bool m_bUpdatePosition;
    bool m_TransformUVs;
    bool m_PositionSet;
    tZQ2DBox m_UVTransform;
    float m_ScaleU, m_ScaleV;
    tMLBaseControl* m_pMoveDirection[4];
    tTrigger m_Triggers[MAX_TRIGGERS];
    char* m_pModelPrefix;
    char* m_pReplaceTextureString;
    tMLAnimControlBase* m_pAnimCtrl_Container;
    tMLAnimControlBase* m_pAnimCtrl_Models;
    tNode m_Node;

    static msmatrix m_Negate;
    static tZQBinSort m_SortBin;
    static tAnimCtrlFactory s_pAnimCtrlFactory;
    static long s_SequenceNum;
    static tEventInfo s_EventInfo;
};
