// Animation trees ('ATRE'): named groups of the animations of the animation list of the same name. A tree is its
// own root group ("Root"); groups hold a slice of the root's animation-ID table and are found by name paths
// ("Walk Fast") through the name indexes that the root and its children keep for all their descendants.
#pragma once

#include "ZQAsset/Debug/ZQAssetDebug.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQIndex/ZQIndex.h"

#include <cstdint>

class tZQAnim;
class tZQAnimList;

class tZQAnimGroup
{
  public:
    tZQAnimGroup();
    virtual ~tZQAnimGroup();
    tZQAnimGroup(const tZQAnimGroup&) = delete;
    tZQAnimGroup& operator=(const tZQAnimGroup&) = delete;

    // Index -1: any animation of the group (none, the only one, or a pseudo-random pick).
    virtual tZQAnim* GetAnim(long index);
    // -1 outside the group.
    virtual long GetAnimID(long index);
    virtual long NumAnims() { return m_NumAnimIDs; }
    // Position of pAnim within the first leaf group found to hold it (this group, its subtree, its following
    // siblings), or -1; pAnimName gets that group's path with the root, ppAnimGroup the group.
    virtual long FindAnim(tZQAnim* pAnim, char* pAnimName, tZQAnimGroup** ppAnimGroup);
    virtual void Clear();

    void AddChild(tZQAnimGroup* pGroup);
    long CountChildren(long n) const;
    void CreateIndexes();
    void ReleaseIndexes();
    // The group named by the path from this group or an indexed ancestor; 0 (with a report unless AllowFail) when
    // none is.
    tZQAnimGroup* Get(const char* pDescrip, bool AllowFail);
    // The names from the top down to this group, separated by spaces; the root's only with bWithRoot.
    void GetAnimGroupPath(char* pBuffer, long Size, bool bWithRoot) const;
    // pDst (256 characters) = pSrc1 + " " + pSrc2; false, with "Buffer overrun" reported and pDst emptied, when
    // that does not fit. pDst may be either source.
    static bool StrCatWithSpace(char* pDst, const char* pSrc1, const char* pSrc2);

    // The development display of the hierarchy (ZQAnimTreeDisplay.cpp). Display draws the group and its subtree
    // from (x, y), expanding it, and returns the y below its last line; FindLength lays the subtree out from y
    // without drawing; SetVisibility sets this group's flag and clears its descendants'.
    float Display(float x, float y);
    float FindLength(float y);
    void SetVisibility(bool bVisible);

    const char* GetDescrip() const { return m_Descrip; }
    tZQAnimGroup* GetParent() const { return m_pParent; }
    tZQAnimGroup* GetChildren() const { return m_pChildren; }
    tZQAnimGroup* GetNext() const { return m_pNext; }
    long GetGeneration() const { return m_Generation; }
    bool HasIndex() const { return m_pIndex != nullptr; }

    static constexpr long PATH_SIZE = 256;

    bool m_Expand;
    float m_X, m_Y;
    bool m_Boxed;
    bool m_Selected;
    long m_SelectedAnimID;
    long m_Index; // position in the tree's group array; -1 for the root
    bool m_Visible;
    long m_Generation;
    char m_Descrip[32];
    zqindex* m_pIndex;
    tZQAnimList* m_pAnimList;
    tZQAnimGroup* m_pNext;
    tZQAnimGroup* m_pPrev;
    tZQAnimGroup* m_pChildren;
    tZQAnimGroup* m_pParent;
    long m_EnumID;
    const int16_t* m_pAnimIDs;
    long m_NumAnimIDs;
    long m_NumGroupIDs;

  protected:
    // The name indexes keep a group as its array position + 2 (1 for the root), resolved through the root.
    tZQAnimGroup* m_pRootGroup;
    tZQAnimGroup* m_pGroupArray; // the root's: the tree's groups
    uint32_t IndexValue() const { return static_cast<uint32_t>(m_Index + 2); }
    tZQAnimGroup* Resolve(uint32_t Value) const;

    friend class tZQAnimTree;
};

class tZQAnimTree : public tZQAsset, public tZQAnimGroup
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType();
        tZQAsset* DoCreate(const char* pName) override { return new tZQAnimTree(pName); }
    };
    class tTREE : public tZQAsset::tChunk
    {
      public:
        tTREE(int32_t LocalID, tZQAsset& rParent) : tChunk(LocalID, rParent) {}
        const tType* GetType() const override;
        long DoGetSize() override { return static_cast<long>(sizeof(*this)); }
        bool Load(tZQAssetFile& File, long DataSize, long Version) override;
    };
    class tDATA : public tZQAsset::tChunk
    {
      public:
        tDATA(int32_t LocalID, tZQAsset& rParent) : tChunk(LocalID, rParent) {}
        const tType* GetType() const override;
        long DoGetSize() override { return static_cast<long>(sizeof(*this)); }
        bool Load(tZQAssetFile& File, long DataSize, long Version) override;
    };

    // The tree block's fixed layout.
    static constexpr long HEADER_SIZE = 256;
    static constexpr long NODE_SIZE = 44;

    static uint32_t TypeID() { return ZQAsset_FourCC("ATRE"); }
    static tZQAsset::tType& GetAssetType();
    static void Initialise();
    static tZQAnimTree* Find(const char* pName);

    explicit tZQAnimTree(const char* pName);
    ~tZQAnimTree() override;

    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    void Reset() override;
    long DoGetSize() override;
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    // A tree whose chunk was refused keeps nothing and is not made valid.
    bool EndLoad(bool ErrorOccured) override;
    void Finalise() override;

    tZQAnim* GetAnim(long index) override;
    long GetAnimID(long index) override;
    long NumAnims() override;
    long FindAnim(tZQAnim* pAnim, char* pAnimName, tZQAnimGroup** ppAnimGroup) override;
    void Clear() override;
    // The old text form: always refused.
    bool Load(const char* pFileName);
    // Builds the hierarchy from a tree block of Size bytes. False, with a report and nothing kept, for a block
    // whose nodes, table, slices or parents do not fit it, or a parent chain that loops. A node name of 32
    // characters or more is reported and cut to 31.
    bool Load(const void* pData, long Size);

    // The asset browser's preview (the hierarchy as a tree) and its row "Display Tree" (the interactive menu).
    void Preview(float& X, float& Y) override;
    void DebugSelectAsset(tZQAssetDebugList& rList) override;
    void DisplayTree(float X, float Y, float ExtraX, float ExtraY);
    static tZQAssetDebugList::RetType DisplayTree(void* pTree);
    // A filled rectangle of one colour.
    static void Draw2DPoly(float x, float y, float w, float h, unsigned long color);
    const char* GetFilename() const { return m_Filename; }

    void BindTreeToAB();
    long GetNumGroups() const { return m_NumGroups; }
    tZQAnimGroup* GetGroup(long i) const { return i >= 0 && i < m_NumGroups ? &m_pGroups[i] : nullptr; }
    void SetSelectGroup(tZQAnimGroup* pGroup) { m_pSelectGroup = pGroup != nullptr ? pGroup : this; }
    tZQAnimGroup* GetSelectGroup() const { return m_pSelectGroup; }
    tZQAnimList* GetAnimList() const { return m_pAnimList; }

  private:
    char m_Filename[256];
    char* m_pAnimIDNames;
    tZQAnimGroup* m_pGroups;
    long m_NumGroups;
    tZQAnimGroup* m_pSelectGroup;
    char m_AnimBlockName[256];
    int16_t* m_pOwnAnimIDs;
    bool m_bLoadFailed;
};

// The interactive menu of a tree: the group whose content is listed, and the highlighted child group or animation.
struct tMenuAnimTree
{
    tZQAnimGroup* m_pHighlightGroup = nullptr;
    long m_HighlightAnim = -1; // the highlighted animation's ID, -1 for none
    tZQAnimGroup* m_pCurrentLevel = nullptr;
};

// Whether the group's FindAnim finds the animation in that very group.
bool ZQAnimTree_InGroup(tZQAnim* pAnim, tZQAnimGroup* pGroup);
void ZQAnimTree_SelectNext(tMenuAnimTree& rMenu, tZQAnimTree* pTree);
void ZQAnimTree_SelectPrev(tMenuAnimTree& rMenu, tZQAnimTree* pTree);
// The menu's start: the root listed, its first child highlighted.
void ZQAnimTree_MenuStart(tMenuAnimTree& rMenu, tZQAnimTree* pTree);
// One press of tZQInput actions; false when the menu is left.
bool ZQAnimTree_MenuAction(tMenuAnimTree& rMenu, tZQAnimTree* pTree, uint32_t Pressed);
void ZQAnimTree_DrawMenu(tMenuAnimTree& rMenu);
void ZQAnimTree_DrawAnimInfo(tZQAnim* pAnim);
