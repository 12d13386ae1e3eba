// The bind skeleton that skinned models are made for: per bone a parent, a bind matrix and its inverse, a name and
// a length. A separate asset ('SKEL'), loaded before the models whose LODs name it.
#pragma once

#include "ZQAsset/Debug/ZQAssetDebug.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQAsset/ZQAssetFile.h"
#include "ZQMatrix/ZQMatrix.h"

#include <cstdint>

class tZQSkeleton : public tZQAssetReferenceable
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType();
        tZQAsset* DoCreate(const char* pName) override { return new tZQSkeleton(pName); }
    };

    // At most this many bones: a skeleton's bone count sizes every skinned model's matrix stacks.
    static constexpr int32_t MAX_BONES = 1024;

    static uint32_t TypeID() { return ZQAsset_FourCC("SKEL"); }
    static tZQAsset::tType& GetAssetType();
    // Links the type in (registers it with the pool).
    static void Initialise();
    // A loaded skeleton of that name in the current group, no creation; no reference is kept for the caller.
    static tZQSkeleton* Find(const char* pName);

    explicit tZQSkeleton(const char* pName);
    ~tZQSkeleton() override;

    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    void Reset() override;
    long DoGetSize() override;
    // False, with nothing kept, for a version it does not read, a short read, a bone count outside
    // 0..MAX_BONES, a name block that does not hold every name, or a parent that is neither -1 nor another
    // bone.
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    bool EndLoad(bool ErrorOccured) override;
    bool StartReference(tZQAsset& rFromAsset, unsigned long Flags) override;

    long GetNumBones() const { return m_NumBones; }
    long GetParent(long Bone) const { return Bone >= 0 && Bone < m_NumBones ? m_pParent[Bone] : -1; }
    const msmatrix* GetBone(long Bone) const;
    msmatrix* GetBone(long Bone);
    const msmatrix* GetInvBone(long Bone) const;
    const char* GetBoneName(long Bone) const;
    float GetLength(long Bone) const { return Bone >= 0 && Bone < m_NumBones ? m_pLength[Bone] : 0.0f; }
    // Bytes of the name block, as stored.
    long GetNameBlockSize() const { return m_NameBlockSize; }

    // ---- The developer's viewer (ZQModelViewer.h) ----
    // The largest extent of the box around the bones' bind positions.
    float GetMaxBound() const;
    // The bone count, and the skeleton from a turning camera.
    void Preview(float& X, float& Y) override;
    // The browser's row "Display Skeleton", which opens the viewer.
    void DebugSelectAsset(tZQAssetDebugList& rList) override;
    // The bones as crosses, with names, axes and parent links by the viewer's settings, through the current camera.
    void DrawSkeleton();
    // The viewer; returns the browser's "stay" (2).
    static tZQAssetDebugList::RetType DisplaySkeleton(void* pUserData);

  private:
    int32_t m_NumBones;
    int32_t* m_pParent;
    msmatrix* m_pMatrix; // bind matrices, then the inverses
    msmatrix* m_pInvMatrix;
    char** m_ppName;
    char* m_pName;
    float* m_pLength;
    int32_t m_NameBlockSize;
    bool m_bSharedNames; // a reference's names are its source's
};
