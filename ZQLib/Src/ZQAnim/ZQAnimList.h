// The animation list asset ('ALST'): the skeletons, the raw clips with their key data and the animations that play
// them, in the chunks 'SKEL', 'DATA' and 'LIST' (in that order in a file). A file written in the other byte order
// is refused: the key data is used in place. A DATA or LIST chunk of version 0 is not read, and the list keeps what
// its other chunks hold.
#pragma once

#include "ZQAnim/ZQAnim.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQAsset/ZQAssetFile.h"

#include <cstdint>

class tZQAnimList : public tZQAsset
{
  public:
    class tType : public tZQAsset::tType
    {
      public:
        tType();
        tZQAsset* DoCreate(const char* pName) override { return new tZQAnimList(pName); }
    };

    // A chunk bound to its list; its load returns false without one.
    class tChunkBase : public tZQAsset::tChunk
    {
      public:
        tChunkBase(int32_t LocalID, tZQAsset& rParent) : tChunk(LocalID, rParent) {}
        long DoGetSize() override { return static_cast<long>(sizeof(*this)); }

      protected:
        tZQAnimList* List() { return static_cast<tZQAnimList*>(GetParent()); }
    };
    class tSKEL : public tChunkBase
    {
      public:
        using tChunkBase::tChunkBase;
        const tType* GetType() const override;
        bool Load(tZQAssetFile& File, long DataSize, long Version) override;

      private:
        bool DoLoad(tZQAssetFile& File, long Version);
    };
    class tDATA : public tChunkBase
    {
      public:
        using tChunkBase::tChunkBase;
        const tType* GetType() const override;
        bool Load(tZQAssetFile& File, long DataSize, long Version) override;

      private:
        bool DoLoad(tZQAssetFile& File, long Version);
    };
    class tLIST : public tChunkBase
    {
      public:
        using tChunkBase::tChunkBase;
        const tType* GetType() const override;
        bool Load(tZQAssetFile& File, long DataSize, long Version) override;

      private:
        bool DoLoad(tZQAssetFile& File, long Version);
    };

    static uint32_t TypeID() { return ZQAsset_FourCC("ALST"); }
    static tZQAsset::tType& GetAssetType();
    static void Initialise();
    // The loaded list of that name, no creation; no reference is kept for the caller.
    static tZQAnimList* Find(const char* pName);

    explicit tZQAnimList(const char* pName);
    ~tZQAnimList() override;

    const tZQAsset::tType* GetType() const override { return &GetAssetType(); }
    void Preview(float&, float&) override {}
    void Reset() override;
    long DoGetSize() override;
    // Refuses a byte-swapped file with a report naming it.
    bool StartLoad(tZQAssetFile& File, long DataSize, long Version) override;
    // A list any of whose chunks was refused keeps nothing and is not made valid.
    bool EndLoad(bool ErrorOccured) override;
    void Finalise() override;

    long GetNumAnims() const { return static_cast<long>(m_nAnimations); }
    // Null, with a report, for an index outside the list.
    tZQAnim* GetAnim(long index) const;
    long GetNumRawAnims() const { return static_cast<long>(m_nRawAnimations); }
    tZQAnimRaw* GetRawAnim(long index) const;
    long GetNumSkeletons() const { return static_cast<long>(m_nSkeletons); }
    tZQAnimSkel* GetSkeleton(long index) const
    {
        return index >= 0 && index < GetNumSkeletons() ? &m_pSkeletons[index] : nullptr;
    }
    long GetMaxNodes() const { return m_nMaxNodes; }

  private:
    uint32_t m_nSkeletons;
    tZQAnimSkel* m_pSkeletons;
    long m_nMaxNodes;
    uint32_t m_nRawAnimations;
    tZQAnimRaw* m_pRawAnimations;
    uint32_t m_nAnimations;
    tZQAnim* m_pAnimations;
    bool m_bLoadFailed;
};
