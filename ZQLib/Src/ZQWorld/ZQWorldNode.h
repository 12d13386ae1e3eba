// The scene graph: a tree of containers ('WLST' assets, type name "Container"). Each container places itself with
// a locator (in its parent's space or in the world), carries at most one object that it renders (see
// ZQWorldProcessAPI.h) and decides once a frame whether that object and its children are visible.
//
// Children live in three lists: those that inherit their parent's visibility (a non-zero inheritance mask), those
// that decide their own, and the hidden ones. A child takes its parent's last decision over without a test of its
// own when that decision is among the results of its mask. Children that decide their own visibility are processed
// before their parent decides, so they read the parent's decision of the previous frame.
//
// World matrices carry update stamps: a node recomputes its matrix only when it is dirty, its locator changed or
// its parent's stamp is newer than its own, so a clean graph costs a comparison per node.
//
// Links hold no references: a parent does not keep its children alive nor a child its parent. A container that is
// destroyed detaches its children, and a node that is destroyed leaves its parent's list. Main thread only.
#pragma once

#include "ZQAsset/Debug/ZQAssetDebug.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQDLList/ZQDLList.h"
#include "ZQLocator/ZQLocator.h"
#include "ZQWorld/ZQWorldProcessAPI.h"

#include <cstdint>

class tZQAssetFile;

class tZQWorldNode_Base : public tZQAsset
{
  public:
    enum : uint32_t
    {
        FLAG_INHERIT_MASK = 0x0F,         // the parent results taken over without a test
        FLAG_INHERITS = 0x01,             // "Inherits Visibility": decides the list an unhidden child returns to
        FLAG_LOCAL_SPACE = 0x10,          // placed in the parent's space
        FLAG_HIDDEN = 0x20,               // SetHidden
        FLAG_SNAPSHOT_HIDDEN = 0x40,      // hidden by the viewer's snapshot
        FLAG_OBJECT_NOT_PROCESSED = 0x80, // the object is processed elsewhere (lights, by the light list)
        FLAG_ALWAYS_ONSCREEN = 0x100,
    };
    using tLink = tZQTypedDLList<tZQWorldNode_Base*>;

    explicit tZQWorldNode_Base(const char* pName);
    // Leaves the parent's child list.
    ~tZQWorldNode_Base() override;

    // The record: version 0 or 1 (later versions are refused), the flag word, the local matrix and the parent.
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    void EndAssetBrowser() override { SetDirty(); }

    virtual void Process(zqcamera* pCamera) = 0;
    virtual void AddChild(tZQWorldNode_Base* pChild) = 0;
    virtual void HideChild(tZQWorldNode_Base* pChild) = 0;
    virtual void RemoveChild(tZQWorldNode_Base* pChild) = 0;
    virtual void UnHideChild(tZQWorldNode_Base* pChild) = 0;
    virtual msmatrix* GetWorldMatrix() = 0;
    virtual tZQCullResult IsVisible(tZQCullResult ParentCullState, zqcamera* pCamera) = 0;
    virtual tZQWorldNode_Base* GetFirst() = 0;
    virtual tZQWorldNode_Base* GetNext() = 0;
    // Marks the node and every child (hidden ones too) for a new world matrix.
    virtual void SetDirty() = 0;
    virtual tZQWorldProcessAPI* GetZQWorldProcessAPI() { return nullptr; }
    virtual void SetHidden(bool Hidden);
    // Replaces the low five bits (inheritance mask and local space); the higher bits stay.
    virtual void SetFlags(unsigned long Flags);

    // Processes the node as a root: its own inheritance bit 0x01 is cleared for the call (so a root always tests
    // its own object) and the shadow flag is ShadowPass; both are restored afterwards.
    void ProcessWorld(zqcamera* pCamera, bool ShadowPass);
    static bool IsShadowPass() { return m_RenderingShadows; }

    tZQLocator& GetLocator() { return m_Locator; }
    tZQWorldNode_Base** GetpParent() { return &m_pParent; }
    tZQWorldNode_Base* GetParent() const { return m_pParent; }
    tLink*& GetAnonymousData() { return m_AnonymousData; }
    unsigned long GetFlags() const { return m_Flags & 0x1F; }
    uint32_t GetAllFlags() const { return m_Flags; }
    bool GetHidden() const { return (m_Flags & (FLAG_HIDDEN | FLAG_SNAPSHOT_HIDDEN)) != 0; }
    unsigned long GetVisibilityInheritance() const { return m_Flags & FLAG_INHERIT_MASK; }
    void SetDirty(bool Dirty) { m_Dirty = Dirty; }
    bool GetDirty() const { return m_Dirty; }
    uint32_t& GetLastUpdate() { return m_LastUpdate; }
    static uint32_t& GetUpdateCounter() { return m_UpdateCounter; }
    tZQCullResult GetVisibility() const { return m_Visibility; }
    void SetVisibility(tZQCullResult Visibility) { m_Visibility = Visibility; }

  protected:
    // The base part of the record, read in full before anything is applied.
    struct tBaseRecord
    {
        uint32_t Flags;
        float Matrix[16];
        uint32_t ParentType;
        char ParentName[512];
    };
    static bool ReadBaseRecord(tZQAssetFile& File, tBaseRecord& rRecord);
    void ApplyBaseRecord(const tBaseRecord& rRecord);
    static bool CheckVersion(const char* pName, long Version);
    void SetAllFlags(uint32_t Flags) { m_Flags = Flags; }

    tLink* m_AnonymousData;
    uint32_t m_LastUpdate;
    tZQLocator m_Locator;
    bool m_Dirty;
    tZQWorldNode_Base* m_pParent;
    uint32_t m_Flags;
    tZQCullResult m_Visibility;

    static uint32_t m_UpdateCounter;
    static bool m_RenderingShadows;
};

class tZQWorldNode_List : public tZQWorldNode_Base
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType() : tZQAsset::tType(TypeID(), "Container") {}
        // A container with the shared null object.
        tZQAsset* DoCreate(const char* pName) override;
    };
    using tEnumerateFn = bool (*)(tZQWorldNode_List* pNode, void* pData);

    static uint32_t TypeID() { return ZQAsset_FourCC("WLST"); }
    static tType& GetAssetType();
    // Registers the type.
    static void Initialise();

    explicit tZQWorldNode_List(const char* pName);
    // Detaches the children (they are not released), frees the links and the matrix the container owns and lets
    // go of the object's asset.
    ~tZQWorldNode_List() override;

    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    long DoGetSize() override { return static_cast<long>(sizeof(tZQWorldNode_List)); }
    // The base record, then the object's type and name: 'NULL' for none. An object the pool cannot provide is
    // reported and the container renders nothing.
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    tZQWorldProcessAPI* GetProcessAPI() override { return m_ObjectToRender; }

    // ---- The asset browser's page and the scene-graph viewer (ZQWorldViewer.cpp) ----
    // The preview lines: object, parent, relationships, processing, visibility and the child counts.
    void Preview(float& X, float& Y) override;
    // Line Line of the preview, from 0; false past the last.
    bool FormatPreviewLine(int32_t Line, char* pBuffer, int32_t Size) const;
    static constexpr int32_t NUM_PREVIEW_LINES = 11;
    // The row "Display Tree", which runs the viewer on this container.
    void DebugSelectAsset(tZQAssetDebugList& rList) override;
    static tZQAssetDebugList::RetType DisplayTree(void* pUserData);
    // The visibility snapshot: from this node down, a node culled or hidden now is marked with flag 0x40 (and so
    // skipped by processing until a later snapshot finds it visible); a node still undefined takes its parent's.
    void PreserveInvisInfoForDebug(zqcamera* pCamera);

    // The object and where the world matrix lives: with UpdateMatrixStack the object's first stack matrix, else a
    // matrix the container owns. An asset the record's object held is let go.
    void SetZQWorldProcessAPI(tZQWorldProcessAPI* pAPI, bool UpdateMatrixStack);
    tZQWorldProcessAPI* GetZQWorldProcessAPI() override { return m_ObjectToRender; }
    // The asset the container holds for its object (null when it holds none).
    tZQAsset* GetObjectAsset() const { return m_pObjectAsset; }
    tZQCullResult IsVisible(tZQCullResult ParentCullState, zqcamera* pCamera) override;

    // At the front (AddChild) or the end (AddChildAtEnd) of the list the child's inheritance mask chooses. A child
    // attached elsewhere, or one that would become its own ancestor, is reported and left as it was.
    void AddChild(tZQWorldNode_Base* pChild) override { DoAddChild(pChild, false); }
    void AddChildAtEnd(tZQWorldNode_Base* pChild) { DoAddChild(pChild, true); }
    void RemoveChild(tZQWorldNode_Base* pChild) override;
    void HideChild(tZQWorldNode_Base* pChild) override;
    void UnHideChild(tZQWorldNode_Base* pChild) override;
    // Asks the parent to move the node, then sets or clears flag 0x20.
    void SetHidden(bool Hidden) override;

    // All children: the inherit list, then the no-inherit list, then the hidden list. One enumeration per
    // container at a time.
    tZQWorldNode_Base* GetFirst() override;
    tZQWorldNode_Base* GetNext() override;
    // Depth first: pFn on the node, then (unless it returned false) the no-inherit and the inherit children; hidden
    // children are not visited.
    static bool EnumerateNodes(tEnumerateFn pFn, tZQWorldNode_List* pRoot, void* pData);

    msmatrix* GetWorldMatrix() override;
    void SetDirty() override;
    using tZQWorldNode_Base::SetDirty;
    void Process(zqcamera* pCamera) override;

    long GetNumChildren(int List) const;

  private:
    enum
    {
        LIST_INHERIT = 0,
        LIST_NOINHERIT = 1,
        LIST_HIDDEN = 2,
    };
    void DoAddChild(tZQWorldNode_Base* pChild, bool AtEnd);
    static void RecResponse(tEnumerateFn pFn, tZQWorldNode_List* pNode, void* pData);

    tZQWorldProcessAPI* m_ObjectToRender;
    tLink m_InheritVisibilityChild;
    tLink m_NOInheritVisibilityChild;
    tLink m_HiddenChild;
    uint8_t m_ListNo;
    uint8_t m_FlagsWNList; // bit 0: the container owns m_pWorldMatrix
    tLink* m_pList[3];
    tLink* m_pLastItem;
    msmatrix* m_pWorldMatrix;
    // The asset of an object that a record named, held while the container renders it, so that a reload or a
    // refused record that releases the asset cannot leave the container pointing at it.
    tZQAsset* m_pObjectAsset;
};

// The light containers of one graph, processed ahead of the graph; the graph's own processing skips them.
class tZQWorldNode_LightList
{
  public:
    explicit tZQWorldNode_LightList(tZQWorldNode_List* pWorld);
    ~tZQWorldNode_LightList();
    tZQWorldNode_LightList(const tZQWorldNode_LightList&) = delete;
    tZQWorldNode_LightList& operator=(const tZQWorldNode_LightList&) = delete;

    // Each light that its own test does not cull, tested as if on screen.
    void Process(zqcamera* pCamera);
    long GetNumLights() const;

  private:
    void Add(tZQWorldNode_List* pNode);
    static bool EvaluateWorld(tZQWorldNode_List* pNode, void* pData);

    tZQDLList* m_pPreProcess;
};
