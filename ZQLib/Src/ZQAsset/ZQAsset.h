// Assets: named, reference-counted objects of registered types that live in a tree of groups and carry typed data
// chunks. The pool finds and creates them by path and four-character type ID, relative to a current group kept per
// thread; the asset-file reader (ZQAssetFile.h) fills them.
//
// Names keep at most 31 lower-case characters per path segment and compare with their hash first. A segment that
// does not fit is refused (the name becomes empty and a path resolves to no group) rather than cut short, so that
// two long names can never become one.
//
// Threads: assets are loaded on the loading thread and used on the main thread. Reference counts and flags are
// atomic, and the group tree (buckets, children, counts) is guarded by one recursive lock, "AssetPoolMutex", held
// only for a search, an insertion or a removal, never across a file read.
#pragma once

#include <atomic>
#include <cstdint>

class tZQAssetGroup;
class tZQAssetFile;
class tZQAssetDebugList;
class tZQWorldProcessAPI;
class tZQAssetEx;
class tZQAssetReferenceable;
class tZQMutex;

constexpr uint32_t ZQAsset_FourCC(const char (&code)[5])
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

// ---- Names -----------------------------------------------------------------------------------------------------

class tZQAssetName
{
  public:
    static constexpr int MAX_CHARS = 31;

    tZQAssetName();
    explicit tZQAssetName(const char* pName);
    // Resolves the path from *ppGroup (see SetName).
    tZQAssetName(const char* pName, tZQAssetGroup** ppGroup, bool CreateGroupIfNotExist);

    // The last segment of the text, lower-cased and hashed. False (and the empty name) when a segment is longer
    // than MAX_CHARS.
    bool SetName(const char* pName);
    // As above, and moves *ppGroup along the path's group segments ("//" the root, ".." the parent, "." itself),
    // creating missing groups when asked. *ppGroup becomes null when resolution fails (a missing group, ".." at the
    // root, a segment starting with '.', a segment that is too long). A null ppGroup resolves nothing.
    bool SetName(const char* pName, tZQAssetGroup** ppGroup, bool CreateGroupIfNotExist);

    // 0 when equal, else -1 or 1: the hash, then the characters four at a time, as signed words.
    long Compare(const tZQAssetName& rOther) const;
    int32_t GetHash() const { return m_Hash; }
    const char* GetName() const { return m_Name; }

  private:
    int32_t m_Hash;
    char m_Name[MAX_CHARS + 1];
};

// ---- Assets ----------------------------------------------------------------------------------------------------

class tZQAsset
{
  public:
    class tChunk;
    class tType;

    enum : uint8_t
    {
        FLAG_VALID = 0x02,
        FLAG_SAFE_TO_RELOAD = 0x04,
        FLAG_RELEASE = 0x08,
        FLAG_SELF_REFERENCE = 0x10,
        FLAG_IGNORE_RELOAD = 0x20,
        FLAG_SAFE_RELEASE_QUEUED = 0x40,
    };

    class tChunk
    {
      public:
        enum : uint16_t
        {
            FLAG_OLD = 0x01,
            FLAG_VALID = 0x02,
            FLAG_REFERENCING = 0x04,
        };

        class tType
        {
          public:
            tType(int32_t ID, const char* pName);
            virtual ~tType();
            tType(const tType&) = delete;
            tType& operator=(const tType&) = delete;

            virtual tChunk* DoCreate(int32_t LocalID, tZQAsset& rParent) = 0;

            int32_t GetID() const { return m_ChunkID; }
            const char* GetName() const { return m_pTypeName; }
            tType* Find(int32_t ID);

            int32_t m_NumOf;
            bool m_KeepAfterLoad;

          private:
            friend class tZQAsset::tType;
            int32_t m_ChunkID;
            const char* m_pTypeName;
            tType* m_pNext;
        };

        tChunk(int32_t UniqueID, tZQAsset& rParent);
        tChunk(const tChunk&) = delete;
        tChunk& operator=(const tChunk&) = delete;

        virtual long SaveExpanded(long (*pWrite)(void*, long), long* pSize);
        virtual void Preview(float& X, float& Y);
        virtual void DebugSelectChunk(tZQAssetDebugList& rList);
        virtual long DoGetSize();
        // How the new asset shares this chunk: 0 refuses; bits 0 and 1 both set give the new asset a counterpart
        // chunk; exactly 7 also links the counterpart as referencing this chunk.
        virtual unsigned long StartReference(tZQAsset& rNew, tZQAsset& rFrom, unsigned long Flags);
        virtual bool EndReference(tZQAsset& rNew, unsigned long Flags, tChunk* pRefChunk);
        virtual ~tChunk();
        virtual void Reset();
        virtual const tType* GetType() const = 0;
        virtual bool Load(tZQAssetFile& File, long Size, long Version) = 0;
        virtual void ResetToDefault();

        tChunk* Next() const { return m_pNext; }
        tZQAsset* GetParent() const { return m_pParent; }
        int32_t GetUniqueID() const { return m_UniqueID; }
        tChunk* ReferenceOf() const { return m_pRefParent; }
        tChunk* GetReference() const { return m_pRefChild; }
        tChunk* GetNextReference() const { return m_pRefSibling; }
        bool IsValid() const { return (m_Flags & FLAG_VALID) != 0; }
        void SetValid(bool bValid);
        bool IsOld() const { return (m_Flags & FLAG_OLD) != 0; }
        void MarkAsOld() { m_Flags |= FLAG_OLD; }
        void MarkAsCurrent() { m_Flags &= static_cast<uint16_t>(~FLAG_OLD); }
        uint16_t GetFlags() const { return m_Flags; }
        // From this chunk along the list: the first with that unique ID and chunk type.
        tChunk* Find(int32_t ID, int32_t ChunkTypeID);
        bool Reference(tZQAsset& rNew, tZQAsset& rFrom, unsigned long Flags);
        void StartReset();
        // False (kept) while other chunks reference it; else reset and destroyed.
        bool Release();

      private:
        friend class tZQAsset;
        tZQAsset* m_pParent;
        int32_t m_UniqueID;
        tChunk* m_pNext;
        tChunk* m_pRefChild;
        tChunk* m_pRefSibling;
        tChunk* m_pRefParent;
        uint16_t m_Flags;
    };

    // One static instance per asset class, registered with tZQAssetPool::RegisterAssetType.
    class tType
    {
      public:
        tType(uint32_t ID, const char* pName);
        virtual ~tType();
        tType(const tType&) = delete;
        tType& operator=(const tType&) = delete;

        virtual tZQAsset* DoCreate(const char* pName) = 0;

        uint32_t GetID() const { return m_ID; }
        const char* GetName() const { return m_pTypeName; }
        // This type or a later one in the registry with that ID, or null.
        tType* Find(uint32_t ID);
        void RegisterChunkType(tChunk::tType* pChunkType);
        tChunk::tType* FindChunkType(int32_t ID) const;
        // DoCreate, then inserted through tZQAssetPool::RegisterAsset; count 0.
        tZQAsset* Create(const char* pAssetName, const char* pPath);
        tType* GetNext() const { return m_pNext; }

      private:
        friend class tZQAssetPool;
        uint32_t m_ID;
        const char* m_pTypeName;
        tChunk::tType* m_pChunkTypes;
        tType* m_pNext;
    };

    explicit tZQAsset(const char* pName);
    tZQAsset(const tZQAsset&) = delete;
    tZQAsset& operator=(const tZQAsset&) = delete;

    virtual tZQWorldProcessAPI* GetProcessAPI();
    virtual void EndAssetBrowser();
    virtual tZQAssetEx* GetAssetEx();
    virtual tZQAssetReferenceable* GetAssetReferenceable();
    virtual long SaveExpanded(long (*pWrite)(void*, long), long* pSize);
    virtual void Preview(float& X, float& Y);
    virtual void DebugSelectAsset(tZQAssetDebugList& rList);
    virtual void Reset();
    virtual long DoGetSize();
    virtual bool StartLoad(tZQAssetFile& File, long DataSize, long Version);
    // True: finalise at once; false: wait for the graphics thread's flush of the finalise list. A record that load
    // end finds unusable sets the error text (tZQAssetErr): the reader then drops the asset as one whose StartLoad
    // failed, unfinalised.
    virtual bool EndLoad(bool ErrorOccured);
    virtual void Finalise();
    virtual const tType* GetType() const = 0;
    virtual ~tZQAsset();
    // Frees the asset when its count is 0 or below and it was released; keeps chunks that others reference.
    // Returns whether the asset was destroyed. Call with the pool locked (DecRef does).
    virtual bool DoRelease(tChunk* pReleasedChunk);
    virtual void StartReset();

    void IncRef();
    // True when the asset was freed.
    bool DecRef();
    void Release();
    // Released during the third frame swap after the call.
    void SafeRelease();
    int32_t GetReferenceCount() const { return m_References.load(); }
    bool FlaggedForRelease() const { return (GetFlags() & FLAG_RELEASE) != 0; }
    bool IsValid() const { return (GetFlags() & FLAG_VALID) != 0; }
    uint8_t GetFlags() const { return m_Flags.load(); }
    void SetFlags(uint8_t Flags) { m_Flags.store(Flags); }
    bool SafeToReload() const { return (GetFlags() & FLAG_SAFE_TO_RELOAD) != 0; }
    void SetSafeToReload(bool b);
    bool IgnoreReloads() const { return (GetFlags() & FLAG_IGNORE_RELOAD) != 0; }
    void SetIgnoreReload(bool b);

    const char* GetName() const { return m_Name.GetName(); }
    const tZQAssetName& GetAName() const { return m_Name; }
    tZQAssetGroup* GetGroup() const { return m_pGroup; }
    uint32_t GetTypeID() const { return GetType()->GetID(); }
    // The group's path followed by the name; returns the group path's length plus the name's.
    long GetPath(char* pPath, long Size, tZQAssetGroup* pRelative) const;
    long GetSize();

    tChunk* GetFirstChunk() const { return m_pChunks; }
    tChunk* FindChunk(int32_t ID, int32_t ChunkType, bool CreateIfNotFound);
    tChunk* CreateChunk(int32_t ChunkTypeID, int32_t LocalID);
    void DeleteChunk(tChunk* pChunk);
    void MarkChunksAsOld();
    void DeleteOldChunks();

    // The finalise list: assets whose EndLoad asked for the graphics thread.
    static void AddToFinaliseList(tZQAsset* pAsset);
    static bool IsAssetInFinaliseList(tZQAsset* pAsset);
    // On the graphics thread only, without waiting for the list's lock: finalises every listed asset, oldest first.
    static bool FlushFinaliseList();
    // A name of that type that is free: the name itself, or its base with 2, 3, ... appended. Shared buffer.
    static const char* GetUniqueName(const tZQAssetName& Name, uint32_t Type);
    // The bucket walks of the groups: the first asset from pFirst on whose name equals Name and whose type is Type
    // (any type for 0); the insertion of an asset before the first name not greater than its own.
    static tZQAsset* Find(tZQAsset* pFirst, const tZQAssetName& Name, uint32_t Type);
    static void InsertAsset(tZQAsset* pAsset, tZQAssetGroup* pGroup);
    // The frame-swap handler of the deferred releases (registered by the first SafeRelease).
    static long DoQueuedSafeReleases(void* pData, void* pUser);

    tZQAsset* GetPrevInBucket() const { return m_pPrev; }
    tZQAsset* GetNextInBucket() const { return m_pNext; }

  protected:
    void SetFlagBits(uint8_t Bits, bool bSet);
    // Unlinks the released chunks of the list up to pLast (all with null); true when chunks remain.
    bool ReleaseChunks(tChunk* pLast);

  private:
    friend class tZQAssetGroup;
    friend class tChunk;
    friend class tZQAssetReferenceable;
    void RemoveFromSafeRelease();
    void RemoveFromFinaliseList();
    void ReleaseMarkedChunks(bool bOnlyOld);

    tZQAssetGroup* m_pGroup;
    tZQAsset* m_pPrev;
    tZQAsset* m_pNext;
    tZQAssetName m_Name;
    tChunk* m_pChunks;
    tChunk* m_pLastChunk;
    std::atomic<int16_t> m_References;
    std::atomic<uint8_t> m_Flags;
};

// An asset that may share another asset's data (be made its reference) or be shared.
class tZQAssetReferenceable : public tZQAsset
{
  public:
    explicit tZQAssetReferenceable(const char* pName);

    tZQAssetReferenceable* GetAssetReferenceable() override { return this; }
    bool DoRelease(tChunk* pReleasedChunk) override;
    void StartReset() override;
    // Asked before this asset becomes a reference of rFromAsset; the base refuses.
    virtual bool StartReference(tZQAsset& rFromAsset, unsigned long Flags);
    virtual bool EndReference(tZQAsset& rFromAsset, unsigned long Flags, bool ErrorOccured);
    virtual bool LoadReferenceData(tZQAssetFile& File, long SetWord);

    bool Reference(tZQAssetReferenceable& rFrom, unsigned long Flags);
    tZQAssetReferenceable* SelfReference(const char* pName, unsigned long Flags);
    tZQAssetReferenceable* ReferenceOf() const { return m_pRefParent; }
    tZQAssetReferenceable* GetReference() const { return m_pRefChild; }
    tZQAssetReferenceable* GetNextReference() const { return m_pRefSibling; }
    uint8_t GetRefFlags() const { return m_RefFlags; }

  private:
    uint8_t m_RefFlags;
    tZQAssetReferenceable* m_pRefChild;
    tZQAssetReferenceable* m_pRefSibling;
    tZQAssetReferenceable* m_pRefParent;
};

// Walks an asset's chunks, all of them or those of one chunk type.
class tZQAssetChunkIteratorBase
{
  public:
    explicit tZQAssetChunkIteratorBase(const tZQAsset* pAsset);
    tZQAssetChunkIteratorBase(const tZQAsset* pAsset, int32_t ChunkTypeID);
    void GoToStart();
    tZQAsset::tChunk* GetNext();

  private:
    void SkipToWanted();
    const tZQAsset* m_pAsset;
    tZQAsset::tChunk* m_pNext;
    int32_t m_ChunkTypeID;
};

template <class T> class tZQAssetChunkIterator : public tZQAssetChunkIteratorBase
{
  public:
    using tZQAssetChunkIteratorBase::tZQAssetChunkIteratorBase;
    T* GetNext() { return static_cast<T*>(tZQAssetChunkIteratorBase::GetNext()); }
};

// ---- Groups ----------------------------------------------------------------------------------------------------

class tZQAssetGroup
{
  public:
    static constexpr int NUM_BUCKETS = 64;

    // Links the group as the parent's first child.
    tZQAssetGroup(const tZQAssetName& Name, tZQAssetGroup* pParent, bool AutoDelete);
    ~tZQAssetGroup();
    tZQAssetGroup(const tZQAssetGroup&) = delete;
    tZQAssetGroup& operator=(const tZQAssetGroup&) = delete;

    tZQAssetGroup* CreateGroup(const tZQAssetName& rName, bool CheckedDoesNotExist, bool AutoDelete);
    tZQAssetGroup* FindGroup(const tZQAssetName& rName) const;
    // Both take a reference on the asset found.
    tZQAsset* FindAsset(const tZQAssetName& rName, uint32_t Type) const;
    tZQAsset* FindAsset(const char* pPath, uint32_t Type) const;
    void InsertAsset(tZQAsset& rAsset);
    // rOld leaves (pNew followed it in its bucket); an emptied automatically deleting group is destroyed.
    void RemoveAsset(tZQAsset& rOld, tZQAsset* pNew);
    // The length written including the terminator.
    long GetPath(char* pBuffer, long Length, const tZQAssetGroup* pRelativeTo) const;
    long GetAssetsSize(bool Refresh);
    long GetTotalSize(bool Refresh);
    // Deletes the empty parts of the subtree and the group when it is empty; otherwise the group becomes
    // automatically deleting. True when the group was destroyed.
    bool Delete(bool AssertOnError);

    int32_t GetNumAssets() const { return m_NumAssets; }
    int32_t GetNumGroups() const;
    bool IsEmpty() const { return m_NumAssets == 0 && m_pChild == nullptr; }
    const char* GetName() const { return m_Name.GetName(); }
    const tZQAssetName& GetAName() const { return m_Name; }
    tZQAssetGroup* GetParent() const { return m_pParent; }
    tZQAssetGroup* GetNext() const { return m_pNext; }
    tZQAssetGroup* GetChild() const { return m_pChild; }
    tZQAsset* GetBucket(int Index) const { return m_pAssets[Index]; }
    bool IsAutoDelete() const { return m_AutoDelete == 0; }

  private:
    friend class tZQAssetPool;
    friend class tZQAsset;

    int32_t m_NumAssets;
    int32_t m_TotalMem;
    int32_t m_AssetMem;
    tZQAssetName m_Name;
    tZQAsset* m_pAssets[NUM_BUCKETS];
    tZQAssetGroup* m_pNext;
    tZQAssetGroup* m_pPrev;
    tZQAssetGroup* m_pParent;
    tZQAssetGroup* m_pChild;
    int32_t m_AutoDelete;
};

// ---- Asset blocks ----------------------------------------------------------------------------------------------

// The assets one load produced, in load order; each filled slot holds one reference.
class tZQAssetBlock
{
  public:
    tZQAssetBlock();
    // Frees the slots and the name without releasing the assets.
    ~tZQAssetBlock();
    tZQAssetBlock(const tZQAssetBlock&) = delete;
    tZQAssetBlock& operator=(const tZQAssetBlock&) = delete;

    bool SetAssetBlock(long NumAssets, tZQAssetGroup* pGroup, const char* pName, long AutoGrow);
    bool ResizeAssetBlock(long NumAssets);
    void AddAsset(tZQAsset* pAsset);
    tZQAsset* GetAsset(long Index) const;
    void Release();
    void SafeRelease();
    // Appends the filled slots to rDest without touching counts; the caller then empties this block.
    void Move(tZQAssetBlock& rDest);
    // Forgets the slots without releasing their assets.
    void Empty();
    long GetNumIndicesInBlock() const { return m_NumAssets; }
    long GetNumAssetsInBlock(uint32_t ID) const;
    bool AreAssetsAllValid() const;
    const char* GetName() const { return m_pName; }
    tZQAssetGroup* GetGroup() const { return m_pGroup; }

  private:
    void Clear(bool bRelease, bool bSafe);
    long GetNumFilled() const;

    int32_t m_NumAssets;
    tZQAssetGroup* m_pGroup;
    char* m_pName;
    tZQAsset** m_ppAssets;
    tZQAsset** m_ppCurAsset;
    int32_t m_AutoGrow;
};

// ---- The pool --------------------------------------------------------------------------------------------------

class tZQAssetPool
{
  public:
    tZQAssetPool() = delete;

    // The asset with a reference for the caller, or null. Create makes missing groups and a missing asset of a
    // registered type.
    static tZQAsset* Find(const char* pPath, uint32_t TypeID, bool Create);
    template <class T> static T* Find(const char* pPath) { return static_cast<T*>(Find(pPath, T::TypeID(), false)); }
    template <class T> static T* FindOrCreate(const char* pPath)
    {
        return static_cast<T*>(Find(pPath, T::TypeID(), true));
    }
    template <class T> static void RegisterAssetType() { RegisterAssetType(T::GetAssetType()); }

    static tZQAssetGroup* GetCurrentGroup();
    static bool SetGroup(tZQAssetGroup* pGroup);
    static bool SetGroup(const char* pPath);
    static tZQAssetGroup* GetGroup(const char* pPath);
    static tZQAssetGroup* CreateGroup(const char* pPath, bool bSetCurrent);
    static bool DeleteGroup(const char* pPath, bool AssertOnError);
    static tZQAssetGroup* GetRoot();
    static void SetSecondarySearchGroup(tZQAssetGroup* pGroup);
    static tZQAssetGroup* GetSecondarySearchGroup();

    static void RegisterAssetType(tZQAsset::tType& rAsset);
    static tZQAsset::tType* GetAssetTypes() { return m_pAssetTypes; }
    static void RegisterAsset(tZQAsset& rAsset, const char* pPath);
    // Finds or creates the named asset (a generated name without pName) and makes it a reference of rFrom.
    static tZQAsset* Reference(const char* pName, uint32_t TypeID, tZQAssetReferenceable& rFrom, unsigned long Flags);
    static bool GetReloading() { return false; }

    // The asset-file reader (ZQAssetLoad.cpp).
    static bool Load(const char* pPath, tZQAssetBlock* pBlock, bool bReportMissing);
    static bool LoadEx(const char* pPath, tZQAssetBlock* pBlock, bool bReportMissing);
    static bool GetUseMemLoad() { return m_bUseMemLoad; }

    // The lock of the group tree (recursive).
    static void Lock();
    static void Unlock();
    // Takes the lock only when it is free or already the caller's (then Unlock as usual); false when another
    // thread holds it. For code that must not wait, such as a screen shown while another thread may hold it.
    static bool TryLock();

    static bool m_CheckPlatformFlagsOnLoad;
    static bool m_bUseMemLoad;

  private:
    static tZQAsset* DoFind(const tZQAssetName& rName, tZQAssetGroup* pGroup, uint32_t TypeID, bool Create);
    static tZQAsset::tType* m_pAssetTypes;
    static tZQAssetGroup* m_pSecondSearchGroup;
};

// Holds the pool's lock for a scope.
class tZQAssetPoolLock
{
  public:
    tZQAssetPoolLock() { tZQAssetPool::Lock(); }
    ~tZQAssetPoolLock() { tZQAssetPool::Unlock(); }
    tZQAssetPoolLock(const tZQAssetPoolLock&) = delete;
    tZQAssetPoolLock& operator=(const tZQAssetPoolLock&) = delete;
};

// Visits the assets of a group (and its subtree when recursive), parents before children, buckets 0 to 63.
class tZQAssetIteratorBase
{
  public:
    tZQAssetIteratorBase(const tZQAssetGroup* pGroup, bool Recurse);
    tZQAssetIteratorBase(const tZQAssetGroup* pGroup, uint32_t AssetTypeID, bool Recurse);
    void GoToStart();
    void GoToStartOfGroup();
    tZQAsset* GetNext();

  private:
    bool Wanted(const tZQAsset* pAsset) const;
    // From the current bucket position on: the next wanted asset of the current group, or null.
    void Advance(tZQAsset* pFrom);
    bool NextGroup();

    const tZQAssetGroup* m_pStartGroup;
    tZQAsset* m_pAsset;
    uint32_t m_AssetTypeID[4];
    int32_t m_NumAssetTypesFinding;
    int32_t m_CurHashIndex;
    bool m_Recurse;
    const tZQAssetGroup* m_pCurrentGroup;
};

template <class T> class tZQAssetIterator : public tZQAssetIteratorBase
{
  public:
    using tZQAssetIteratorBase::tZQAssetIteratorBase;
    T* GetNext() { return static_cast<T*>(tZQAssetIteratorBase::GetNext()); }
};

// The type record of a class of named function assets, built on its first use (the menu library's classes
// provide T::TypeID() and T::TypeName() and derive from tZQAsset).
template <class T> class tZQAssetTemplated
{
  public:
    static tZQAsset::tType& GetAssetType()
    {
        static tTypeT s_Type;
        return s_Type;
    }

  private:
    class tTypeT : public tZQAsset::tType
    {
      public:
        tTypeT() : tZQAsset::tType(T::TypeID(), T::TypeName()) {}
        tZQAsset* DoCreate(const char* pName) override { return new T(pName); }
    };
};
