// The heap behind tZODov: block headers and their feature word, memory types (normal memory with its free list and
// fast pointers; bypass and slow memory, which this host does not support), the small-block pools, budgets and the
// debugging reports.
//
// Every word of a block header that holds an address keeps the console's 32-bit size: it holds the address's
// physical form (Platform/OS/OSArena.h), 0 for null. Source file names and budget descriptions, which live outside the
// arenas, are kept in header words as handles of the name table. So header sizes and every threshold derived from
// them are the console's.
#pragma once

#include "Platform/OS/OSArena.h"
#include "ZODov/ZODov.h"

#include <atomic>
#include <cstdint>

class tZODov_HeapI;
class tZODov_MemType;
class tZODov_NormMem;
struct tZODov_Block;

// A 32-bit word holding an address inside the arenas.
template <typename T> struct tZODovAddr
{
    uint32_t m_Physical;

    T* Get() const { return m_Physical != 0 ? static_cast<T*>(OSPhysicalToCached(m_Physical)) : nullptr; }
    operator T*() const { return Get(); }
    T* operator->() const { return Get(); }
    tZODovAddr& operator=(T* p)
    {
        m_Physical = p != nullptr ? OSCachedToPhysical(p) : 0;
        return *this;
    }
};

// A 32-bit word naming a text kept outside the arenas (a source file name or a budget description); 0 is null.
struct tZODovName
{
    uint32_t m_Handle;

    const char* Get() const;
    void Set(const char* text);
};

// Optional sections of a claimed block, in the order they follow the fixed header.
struct tZODov_BlockEnd
{
    tZODovAddr<uint8_t> m_pEnd;
};
struct tZODov_FragPtrs
{
    tZODovAddr<tZODov_Block> m_pNext;
    uint32_t m_pPrev; // physical address; bit 0 set when a block claimed before it has been released

    tZODov_Block* GetPrev() const { return tZODovAddr<tZODov_Block>{m_pPrev & ~1u}.Get(); }
};
struct tZODov_Constant
{
    int32_t m_CRC;
};
struct tZODov_ClaimNum
{
    int32_t m_ClaimNum;
};
struct tZODov_Cookies
{
    tZODovAddr<uint8_t> m_pPostCookie;
};
struct tZODov_Descriptor
{
    int32_t m_ID;       // source line
    tZODovName m_pName; // source file
    int8_t m_BudgetID;
    uint8_t m_Padding;
    int16_t m_BudgetSubID;
    tZODovName m_pBudgetString;
};
static_assert(sizeof(tZODov_FragPtrs) == 8 && sizeof(tZODov_Descriptor) == 16, "console section sizes");

// The feature word of a block (a copy of its memory type's word when the block was set up) or of a memory type.
struct tZODov_Flags
{
    enum : uint32_t
    {
        FRAGMENTATION = 0x1,
        CONSTANT = 0x2,
        CLAIMNUM = 0x4,
        COOKIES = 0x8,
        DESCRIPTOR = 0x10,
        CLEARCLAIM = 0x20,
        CLEARRELEASE = 0x40,
        AUTOCHECK = 0x80,
        THOROUGHCHECK = 0x100,
        FRAGCHECK = 0x200,
        LAZYCHECKS = 0x400,
        FEATUREMASK = 0x7FF,
        CLAIMEDNEW = 0x8000,
        CLAIMEDNEWARRAY = 0x10000,
        MARKED = 0x1000000,
        BLOCKEND = 0x40000000,
        EMPTY = 0x80000000,
        SECTIONMASK = FRAGMENTATION | CONSTANT | CLAIMNUM | COOKIES | DESCRIPTOR | BLOCKEND,
        CONSTRUCTED = 0x4F8, // cookies, descriptor, clear claim, clear release, auto check, lazy checks
    };
    static constexpr int32_t m_NumPreCookies = 1;
    static constexpr int32_t m_NumPostCookies = 1;
    static constexpr int32_t FIXEDHEADER = 20; // the five words of tZODov_Block
    static constexpr int32_t FREEHEADER = 28;  // the fixed header and the two free-list links

    uint32_t m_Value;

    bool Has(uint32_t bits) const { return (m_Value & bits) != 0; }
    bool IsEmpty() const { return Has(EMPTY); }
    void SetEmpty(bool empty) { m_Value = empty ? (m_Value | EMPTY) : (m_Value & ~EMPTY); }
    bool IsMarked() const { return Has(MARKED); }
    void SetMark(bool mark) { m_Value = mark ? (m_Value | MARKED) : (m_Value & ~MARKED); }
    void SetBlockEnd(bool blockEnd) { m_Value = blockEnd ? (m_Value | BLOCKEND) : (m_Value & ~BLOCKEND); }

    // Offset of the section of the given bit from the block start, or 0 when absent or the block is free.
    template <uint32_t BIT> int32_t Offset() const
    {
        if (IsEmpty() || !Has(BIT))
            return 0;
        int32_t offset = FIXEDHEADER;
        if (BIT == BLOCKEND)
            return offset;
        offset += Has(BLOCKEND) ? 4 : 0;
        if (BIT == FRAGMENTATION)
            return offset;
        offset += Has(FRAGMENTATION) ? 8 : 0;
        if (BIT == CONSTANT)
            return offset;
        offset += Has(CONSTANT) ? 4 : 0;
        if (BIT == CLAIMNUM)
            return offset;
        offset += Has(CLAIMNUM) ? 4 : 0;
        if (BIT == COOKIES)
            return offset;
        offset += Has(COOKIES) ? 4 : 0;
        return offset; // DESCRIPTOR
    }
    // Header size: from the block start to the data, without an alignment gap. The name is not used.
    int32_t GetSize(const char* name = nullptr) const;
    int32_t GetPostSize() const { return (Has(COOKIES) && !IsEmpty()) ? 4 * m_NumPostCookies : 0; }

    tZODov_Block* GetBlock() const;
    tZODov_FragPtrs* GetFragPtrs() const;
    tZODov_BlockEnd* GetBlockEnd() const;
    tZODov_Constant* GetConstant() const;
    tZODov_ClaimNum* GetClaimNum() const;
    tZODov_Cookies* GetCookies() const;
    tZODov_Descriptor* GetDescriptor() const;

    bool SetFragPtrs(tZODov_Block* previousClaim, tZODov_Block* nextClaim);
    void SetClaimNum(int32_t number);
    void SetDescriptor(int32_t size, int32_t line, const char* file);
    // Returns the address of the back-pointer word.
    uint32_t* SetCookies(tZODov_Block* block, uint8_t* endOfData);
    bool CheckCookies() const;
    void SetConstant(bool on);
    bool CheckConstant() const;
    int32_t CalcCRC() const;
};

// The header at the start of every block of a memory type, claimed or free.
struct tZODov_Block
{
    static constexpr uint32_t m_InitMemoryValue = 0xA110CCED;

    tZODovAddr<tZODov_Block> m_pNext;
    tZODovAddr<tZODov_Block> m_pPrev;
    tZODovAddr<uint8_t> m_pData;
    tZODovAddr<tZODov_MemType> m_pMType;
    tZODov_Flags m_Flags;

    void SetUpClaimed(tZODov_Block* previous, tZODov_Block* next, int32_t size, uint8_t* data, tZODov_MemType* memType,
                      uint32_t claimFlags, int32_t line, const char* file, int32_t bytesInPlace);
    void SetUpEmpty(tZODov_Block* previous, tZODov_Block* next, tZODov_MemType* memType, tZODov_Block* previousFree,
                    tZODov_Block* nextFree);

    // The free-list links that follow a free block's header.
    tZODovAddr<tZODov_Block>* GetPrevFreeAddress()
    {
        return reinterpret_cast<tZODovAddr<tZODov_Block>*>(reinterpret_cast<uint8_t*>(this) + 20);
    }
    tZODovAddr<tZODov_Block>* GetNextFreeAddress()
    {
        return reinterpret_cast<tZODovAddr<tZODov_Block>*>(reinterpret_cast<uint8_t*>(this) + 24);
    }
    tZODov_Block* GetPrevFree() { return *GetPrevFreeAddress(); }
    tZODov_Block* GetNextFree() { return *GetNextFreeAddress(); }
    void SetPrevFree(tZODov_Block* block) { *GetPrevFreeAddress() = block; }
    void SetNextFree(tZODov_Block* block) { *GetNextFreeAddress() = block; }

    bool IsEmpty() const { return m_Flags.IsEmpty(); }
    // From the header to the next block (or the block end); 0 for a memory type's end block.
    int32_t GetSize() const
    {
        if (m_Flags.Has(tZODov_Flags::BLOCKEND))
            return GetSizeFromBlockEnd();
        return m_pNext.m_Physical != 0 ? static_cast<int32_t>(reinterpret_cast<const uint8_t*>(m_pNext.Get()) -
                                                              reinterpret_cast<const uint8_t*>(this))
                                       : 0;
    }
    int32_t GetSizeFromBlockEnd() const;
    // A claimed block without cookies or a block end (the release build's) has its data up to the next block; that
    // case, which every claim and release asks for, is answered here without the section look-ups.
    int32_t GetDataSize() const
    {
        if ((m_Flags.m_Value & (tZODov_Flags::EMPTY | tZODov_Flags::COOKIES | tZODov_Flags::BLOCKEND)) == 0)
            return static_cast<int32_t>(reinterpret_cast<const uint8_t*>(m_pNext.Get()) - m_pData.Get());
        return GetDataSizeFromSections();
    }
    int32_t GetDataSizeFromSections() const;
    uint8_t* GetEnd() const { return reinterpret_cast<uint8_t*>(const_cast<tZODov_Block*>(this)) + GetSize(); }
    bool IsValid(const tZODov_HeapI* heap) const;
    void PrintBlock() const;
    const char* GetDebugString() const;
};
static_assert(sizeof(tZODov_Block) == 20, "the console's fixed header");

// A node of the claim breakdown tree.
struct tTreeSize
{
    const tZODov_Descriptor* m_pDesc;
    int32_t m_Length;
    int32_t m_Size;
    int32_t m_NumClaims;
    int32_t m_MaxClaimSize;
    tTreeSize* m_pChild;
    tTreeSize* m_pNext;

    static void Init();
    static void Destroy(tTreeSize* node);
    static void Insert(tTreeSize* parent, tTreeSize* node, int32_t depth);
    const char* GetName() const;
};

// The budget store that descriptors charge.
struct tZODov_Budget
{
    struct tEntry
    {
        uint8_t m_BudgetID;
        uint8_t m_Padding;
        uint16_t m_SubID;
        const char* m_pDesc;
    };
    static constexpr int32_t STACKSIZE = 32;
    static constexpr int32_t NUMBUDGETS = 64;

    static tEntry m_Budget[STACKSIZE];
    static int32_t m_StackPosition;
    static const char* m_BudgetNames[NUMBUDGETS];
    static uint32_t m_BudgetLimit[NUMBUDGETS];
    static int32_t s_BudgetUse[NUMBUDGETS];
    static bool m_Initialised;

    static void Push(int32_t budget, int32_t subID, const char* description);
    static void Pop();
    static void SetDescriptor(int32_t size, tZODov_Descriptor* descriptor);
    static void ClearDescriptor(int32_t size, int32_t budget);
    static void SetBudgetID(int32_t budget, const char* name, uint32_t limit);
    static int32_t GetBudgetUse(int32_t budget);
    static const char* GetName(int32_t budget);
};

// Pointers to the live counters of one memory type, for the heap view.
struct tZODov_DebugVarsPerType
{
    int32_t* m_pAmountFree;
    int32_t* m_pAmountClaimed;
    int32_t* m_pCurClaimNum;
    int32_t* m_pStopOnClaim;
    int32_t* m_pCurReallocNum;
    int32_t* m_pStopOnRealloc;
    int32_t* m_pCurReleaseNum;
    int32_t* m_pStopOnRelease;
    int32_t* m_pNumClaimedBlocks;
    int32_t* m_pNumFreeBlocks;
    int32_t* m_pCheckFrequency;
    int32_t* m_pStopOnClaimSize;
};

// The base of the three memory types of a heap.
class tZODov_MemType
{
  public:
    enum tCheckType
    {
        CTCLAIM = 0,
        CTRELEASE = 1,
        CTREALLOC = 2,
        CTUSER = 3,
    };

    tZODov_HeapI* m_pHeap = nullptr;
    tZODov_Block* m_pStart = nullptr;
    tZODov_Block* m_pEnd = nullptr;
    tZODov_Block* m_pCheckedClaim = nullptr;
    tCheckType m_CheckedType = CTUSER;
    int32_t m_CheckedNum = 0;
    tZODov_Block* m_pLastFragClaim = nullptr;
    tZODov_Block* m_pFirstClaim = nullptr;
    int32_t m_CurClaimNum = 1;
    int32_t m_StopOnClaimNum = 0;
    int32_t m_CurReallocNum = 1;
    int32_t m_StopOnReallocNum = 0;
    int32_t m_CurReleaseNum = 1;
    int32_t m_StopOnReleaseNum = 0;
    int32_t m_StopOnClaimSize = -1;
    tZODov_Flags m_Flags{tZODov_Flags::CONSTRUCTED};
    tZODov_Flags m_EmptyFlags{tZODov_Flags::CONSTRUCTED | tZODov_Flags::EMPTY};
    int32_t m_NumFreeBlocks = 1;
    int32_t m_CheckFrequency = 10000;
    int32_t m_CheckCounter = 0;
    int32_t m_ClaimedInclusive = 0;
    int32_t m_ClaimedUser = 0;
    int32_t m_ClaimedBlocks = 0;
    const char* m_pMemTypeName = "";

    virtual ~tZODov_MemType() = default;
    virtual tZODov_Block* Claim(int32_t size, uint32_t flags, int32_t alignment, int32_t bank, int32_t line,
                                const char* file, const void* oldData, int32_t oldDataSize) = 0;
    virtual void Release(tZODov_Block* block) = 0;
    virtual bool CheckAddress(const void* p) const;
    virtual int32_t LargestBlock(int32_t alignment, int32_t bank);
    virtual int32_t AmountFree(bool inclusive) const;
    virtual tZODov_Block* Resize(tZODov_Block* block, int32_t size);
    virtual tZODov_Block* Realloc(tZODov_Block* block, int32_t size, uint32_t flags, int32_t alignment, int32_t bank,
                                  int32_t line, const char* file);
    virtual bool CheckMemTypeData(bool thorough);
    virtual void SetDebugVars(tZODov_DebugVarsPerType* vars);
    virtual int32_t FreeMem() const;

    tZODov_Block* StartClaim(int32_t size, uint32_t flags, int32_t alignment, int32_t bank, int32_t line,
                             const char* file, const void* oldData, int32_t oldDataSize);
    void StartRelease(tZODov_Block* block);
    bool NeedToCheck() const;
    void UpdateCheckCount() { ++m_CheckCounter; }
    bool CheckIntegrity(bool thorough);
    // Appends the text about the last passed check at pos (within a buffer ending at end); returns the new end.
    char* LastValidErrorMsg(char* pos, char* end) const;
    bool CheckForFragmentation() const;
    void PrintBreakDown(bool unmarkedOnly) const;
    tTreeSize* CalcTreeBreakdown(bool unmarkedOnly);
    void DumpClaimList(bool unmarkedOnly);
    tZODov_Flags GetFlags() const { return m_Flags; }
    // Records the check of the operation numbered number, resulting in block.
    void RecordCheck(tCheckType type, int32_t number, tZODov_Block* block);
};

// The index of normal memory's free blocks by address: a tree over the range, cut into 32-byte cells, each level
// holding for every group of 16 entries of the level below the largest of them, and the lowest level holding for
// every cell the size of the free block that starts in it (two free blocks always
// lie at least 56 bytes apart: a free block has at least its 28-byte header, and a claimed block of at least 28 bytes
// separates it from the next; so no two share a cell). The lowest or the highest free block of at least a size, after
// or before a given block, is found by climbing and descending the levels: logarithmic in the size of the range, one
// cache line per level. Each size class (blocks of at least 16 << k bytes) keeps where a search for it may start: no
// free block of the class lies below its first hint or above its second; a free block that grows or comes moves them,
// a search tightens them.
//
// The index lives in host memory beside the arena (reserved for the whole range, touched only where blocks have been
// free), so the arena's contents are exactly what they would be without it. An entry of the lowest level is twice the
// block's size plus the block's word offset in its cell (0 to 7), 0 for a cell where no free block starts: sizes are
// multiples of 4, so comparing entries with twice a size compares the sizes.
class tZODov_FreeIndex
{
  public:
    tZODov_FreeIndex() = default;
    ~tZODov_FreeIndex();
    tZODov_FreeIndex(const tZODov_FreeIndex&) = delete;
    tZODov_FreeIndex& operator=(const tZODov_FreeIndex&) = delete;

    // Covers blocks starting in [start, end); empty. Stops the program when the host has no memory for it.
    void Initialise(const void* start, const void* end);
    void Insert(const tZODov_Block* block, int32_t size);
    void Erase(const tZODov_Block* block);
    void SetSize(const tZODov_Block* block, int32_t size);
    // Takes from's place for to, a block of size between from and the next free block (or from itself).
    void Move(const tZODov_Block* from, const tZODov_Block* to, int32_t size);
    // The lowest free block of at least size above after (from the start when null), or null.
    tZODov_Block* First(int64_t size, const tZODov_Block* after) const;
    // The highest free block of at least size below before (from the end when null), or null.
    tZODov_Block* Last(int64_t size, const tZODov_Block* before) const;
    // The lowest free block above the address p, or null.
    tZODov_Block* Above(const void* p) const;
    // The size the index holds for a free block (0 when it does not hold the block), and the number of blocks held.
    int32_t SizeOf(const tZODov_Block* block) const;
    int32_t Count() const { return m_Count; }

  private:
    static constexpr int32_t CELLSHIFT = 5;
    static constexpr int32_t FANSHIFT = 4;
    static constexpr int32_t FAN = 1 << FANSHIFT;
    static constexpr int32_t MAXLEVELS = 8;
    static constexpr int32_t NUMCLASSES = 26;
    static constexpr int64_t NONE = -1;
    static constexpr int64_t NOLOW = INT64_MAX; // a first hint beyond every cell: the class has no free block

    size_t CellOf(const void* p) const
    {
        return static_cast<size_t>(static_cast<const uint8_t*>(p) - m_pBase) >> CELLSHIFT;
    }
    tZODov_Block* BlockAt(size_t cell) const
    {
        return reinterpret_cast<tZODov_Block*>(const_cast<uint8_t*>(m_pBase) + (cell << CELLSHIFT) +
                                               4 * (m_pLevels[0][cell] & 7));
    }
    uint32_t EntryFor(const tZODov_Block* block, int32_t size) const
    {
        return 2 * static_cast<uint32_t>(size) +
               static_cast<uint32_t>((reinterpret_cast<const uint8_t*>(block) - m_pBase) >> 2 & 7);
    }
    void Set(size_t cell, uint32_t entry);
    // The size class of an entry (the largest k with a size of at least 16 << k), and the entry of a class's least.
    static int32_t ClassOf(uint32_t entry)
    {
        const uint32_t sixteenths = entry >> 5; // entry / 2 / 16
        const int32_t k = sixteenths != 0 ? 31 - __builtin_clz(sixteenths) : 0;
        return k < NUMCLASSES ? k : NUMCLASSES - 1;
    }
    static uint32_t ClassEntry(int32_t k) { return uint32_t{32} << k; }
    // The lowest cell at or after entry index of level (the highest at or before) whose entry is at least entry, or
    // NONE.
    int64_t Next(uint32_t entry, int32_t level, size_t index) const;
    int64_t Previous(uint32_t entry, int32_t level, int64_t index) const;

    const uint8_t* m_pBase = nullptr;
    uint32_t* m_pLevels[MAXLEVELS] = {};
    size_t m_Sizes[MAXLEVELS] = {};              // entries of each level (each level's array is padded to whole groups)
    mutable int64_t m_LowHint[NUMCLASSES] = {};  // NOLOW: the class has no free block
    mutable int64_t m_HighHint[NUMCLASSES] = {}; // NONE: the class has no free block
    int32_t m_NumLevels = 0;
    void* m_pMapping = nullptr;
    size_t m_MappedSize = 0;
    int32_t m_Count = 0;
};

// The fast pointers of normal memory: for each size class k (blocks of at least 16 << k bytes), F[k] is the lowest
// free block of the class (the end block when there is none) and B[k] the highest (B[k - 1] when there is none; the
// end block when there is no free block at all). The index answers every search, so the pointers are a view of it,
// brought up to date by Refresh when a check or a report reads them.
class tZODov_FastPtrs
{
  public:
    static constexpr int32_t NUMCLASSES = 26;
    tZODov_Block* m_pPtrs[2 * NUMCLASSES];

    static int64_t GetSize(int32_t handle) { return int64_t{16} << (handle % NUMCLASSES); }
    void Refresh(const tZODov_FreeIndex& index, tZODov_Block* end);
    bool Check(const tZODov_HeapI* heap) const;
};

class tZODov_NormMem : public tZODov_MemType
{
  public:
    static constexpr int32_t SPLITTHRESHOLD = 16 + tZODov_Flags::FREEHEADER; // m_MinimumFreeSpace + free header

    tZODov_FastPtrs m_FastPtrs;
    uint8_t* m_pClearStart = nullptr;
    uint8_t* m_pClearEnd = nullptr;
    uint8_t* m_pClearGapStart = nullptr;
    uint8_t* m_pClearGapEnd = nullptr;
    int32_t m_InclusiveFree = 0;
    tZODov_FreeIndex m_FreeIndex;

    tZODov_Block* Claim(int32_t size, uint32_t flags, int32_t alignment, int32_t bank, int32_t line, const char* file,
                        const void* oldData, int32_t oldDataSize) override;
    void Release(tZODov_Block* block) override;
    bool CheckAddress(const void* p) const override
    {
        return p >= static_cast<const void*>(m_pStart) && p <= static_cast<const void*>(m_pEnd);
    }
    int32_t LargestBlock(int32_t alignment, int32_t bank) override;
    int32_t AmountFree(bool inclusive) const override;
    tZODov_Block* Resize(tZODov_Block* block, int32_t size) override;
    tZODov_Block* Realloc(tZODov_Block* block, int32_t size, uint32_t flags, int32_t alignment, int32_t bank,
                          int32_t line, const char* file) override;
    bool CheckMemTypeData(bool thorough) override;
    void SetDebugVars(tZODov_DebugVarsPerType* vars) override;
    int32_t FreeMem() const override;

    // Sets up the memory of [first, arena end): one free block and the end block.
    void Initialise(tZODov_Block* first, tZODov_Block* end);
    // Returns the free block the release made (merged with its free neighbours).
    tZODov_Block* DoRelease(tZODov_Block* block, bool clearNow);
    // The lowest and the highest free block (the end block when there is none).
    tZODov_Block* FirstFree() const;
    tZODov_Block* LastFree() const;
    // Brings the fast pointers up to date with the index.
    void RefreshFastPtrs();
    // True when the free-list links around a free block about to be taken agree; otherwise reports the bad link.
    bool FreeLinksIntact(tZODov_Block* block) const;
    void RemoveClearArea(uint8_t* start, uint8_t* end);
    // Fills the pending clear area, less its gap, with the release pattern and forgets it.
    void FlushClearArea();
    // Reports a free-list link outside this memory type (at the word link of block, found walking back or forward).
    void ReportBadLink(const void* link, const tZODov_Block* block, bool backward) const;
    bool InRange(const tZODov_Block* block) const { return block >= m_pStart && block <= m_pEnd; }

    // With AddressSanitizer, the bytes of normal memory that no claim owns (free blocks, headers, alignment gaps, post
    // words, and the bytes of a claim beyond the size asked) are poisoned, so that an access to them from outside the
    // heap is reported like one outside a malloc block. The heap's own sources are built without AddressSanitizer's
    // checks, so they read headers freely; only the runtime's checked copies and fills need the bytes opened first
    // (Expose). Each claim, release and resize opens or closes only the bytes whose state it changes, never a whole
    // free block: a claim cut from a large free block costs no more than a small one. Without AddressSanitizer these
    // do nothing.
    static void Poison(const void* start, const void* end);
    static void Expose(const void* start, const void* end);
};

// Bypass memory: blocks outside the arena, which this host cannot supply; its claims always fail.
class tZODov_ByPassMem : public tZODov_MemType
{
  public:
    tZODov_Block* Claim(int32_t size, uint32_t flags, int32_t alignment, int32_t bank, int32_t line, const char* file,
                        const void* oldData, int32_t oldDataSize) override;
    void Release(tZODov_Block* block) override;
    tZODov_Block* Realloc(tZODov_Block* block, int32_t size, uint32_t flags, int32_t alignment, int32_t bank,
                          int32_t line, const char* file) override;
};

// Slow memory: unsupported; claims fail and releases do nothing.
class tZODov_SlowMem : public tZODov_MemType
{
  public:
    tZODov_Block* Claim(int32_t size, uint32_t flags, int32_t alignment, int32_t bank, int32_t line, const char* file,
                        const void* oldData, int32_t oldDataSize) override;
    void Release(tZODov_Block* block) override;
};

// The abstract heap that tZODov calls.
class tZODov_Heap
{
  public:
    using tDebugVarsPerType = tZODov_DebugVarsPerType;
    struct tDebugVars
    {
        tDebugVarsPerType m_Types[3]; // normal, bypass, slow
    };

    tDebugVars m_DebugVars{};

    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*) noexcept {}

    virtual ~tZODov_Heap() = default;
    virtual void* Claim(int32_t size, uint32_t flags, int32_t line, const char* file) = 0;
    virtual void Release(void* data) = 0;
    virtual void DeleteRelease(void* data, bool array) = 0;
    virtual void* Realloc(void* data, int32_t size, uint32_t flags, int32_t line, const char* file) = 0;
    virtual void PrintBreakDown(bool unmarkedOnly, unsigned long sort) = 0;
    virtual void Debug() = 0;
    virtual void Mark(bool mark) = 0;
    virtual void Mark(void* data, bool mark) = 0;
    virtual int32_t LargestBlock(uint32_t flags) = 0;
    virtual void SetConstant(void* data, bool constant) = 0;
    virtual int32_t UsedMem(uint32_t flags, bool inclusive) = 0;
    virtual int32_t FreeMem(uint32_t flags) = 0;
    virtual int32_t NumBlocks(uint32_t flags, bool claimed) = 0;
    virtual void Lock(bool lock, bool markedOnly) = 0;
    virtual bool CheckIntegrity(bool thorough, uint32_t flags) = 0;
    virtual bool CheckForFragmentation(uint32_t flags) = 0;
    virtual bool IsValid(const void* data) = 0;
    virtual int32_t GetSize(const void* data) = 0;
    virtual int32_t SetDebugFeatures(uint32_t features, uint32_t mask, uint32_t memType) = 0;
    virtual tZODov_HeapI* GetImpl() = 0;
    virtual int32_t AmountFree(uint32_t flags, bool inclusive) = 0;
    virtual void SetCurClaimNum(int32_t number, uint32_t flags) = 0;
    virtual void SetCurReleaseNum(int32_t number, uint32_t flags) = 0;
    virtual int32_t StopOnClaimNum(int32_t number, uint32_t flags) = 0;
    virtual int32_t StopOnReleaseNum(int32_t number, uint32_t flags) = 0;
    virtual tTreeSize* CalcTreeBreakdown(bool unmarkedOnly) = 0;
    virtual void DumpClaimList(bool unmarkedOnly) = 0;
    virtual bool CheckAddress(const void* p) = 0;
    virtual void PushBudget(int32_t budget, int32_t subID, const char* description) = 0;
    virtual void PopBudget() = 0;
    virtual void SetBudgetID(int32_t budget, const char* name, uint32_t limit) = 0;
    virtual int32_t GetBudgetUse(int32_t budget) = 0;
};

// The one heap implementation, built in place at the start of a memory range that it then manages.
class tZODov_HeapI : public tZODov_Heap
{
  public:
    using tZODov_Block = ::tZODov_Block;
    using tZODov_MemType = ::tZODov_MemType;
    using tBudget = ::tZODov_Budget;
    class tSmallAllocator;
    class tSmallAllocatorCollection;

    static constexpr int32_t m_MinimumAlignment = 2;
    static constexpr int32_t m_MinimumFreeSpace = 16;
    static constexpr uint32_t m_PreCookie = 0xC0081E00;
    static constexpr uint32_t m_PostCookie = 0xC0081EFF;
    static constexpr uint32_t m_ClearReleasedMemoryValue = 0xF8EEF8EE;
    // On this 64-bit host a block's data is also aligned to the largest power of two not above its size, up to this
    // power (16 bytes, as the host allocator gives), so that any object that fits is aligned for its type.
    static constexpr int32_t m_HostAlignment = 4;

    static const char* m_pValidError;
    static const void* m_pMemoryOverwrite;

    tZODov_SlowMem m_SlowMem;
    tZODov_ByPassMem m_ByPassMem;
    tZODov_NormMem m_NormMem;
    bool m_Lock = false;
    bool m_LockMarkedOnly = false;

    // Builds a heap over [this, this + size); the object must be placed at the range's start.
    tZODov_HeapI(tZODov_Heap* parent, int32_t size);
    ~tZODov_HeapI() override;

    void* Claim(int32_t size, uint32_t flags, int32_t line, const char* file) override;
    void Release(void* data) override;
    void DeleteRelease(void* data, bool array) override;
    void* Realloc(void* data, int32_t size, uint32_t flags, int32_t line, const char* file) override;
    void PrintBreakDown(bool unmarkedOnly, unsigned long sort) override;
    void Debug() override;
    void Mark(bool mark) override;
    void Mark(void* data, bool mark) override;
    int32_t LargestBlock(uint32_t flags) override;
    void SetConstant(void* data, bool constant) override;
    int32_t UsedMem(uint32_t flags, bool inclusive) override;
    int32_t FreeMem(uint32_t flags) override;
    int32_t NumBlocks(uint32_t flags, bool claimed) override;
    void Lock(bool lock, bool markedOnly) override;
    bool CheckIntegrity(bool thorough, uint32_t flags) override;
    bool CheckForFragmentation(uint32_t flags) override;
    bool IsValid(const void* data) override;
    int32_t GetSize(const void* data) override;
    int32_t SetDebugFeatures(uint32_t features, uint32_t mask, uint32_t memType) override;
    tZODov_HeapI* GetImpl() override;
    int32_t AmountFree(uint32_t flags, bool inclusive) override;
    void SetCurClaimNum(int32_t number, uint32_t flags) override;
    void SetCurReleaseNum(int32_t number, uint32_t flags) override;
    int32_t StopOnClaimNum(int32_t number, uint32_t flags) override;
    int32_t StopOnReleaseNum(int32_t number, uint32_t flags) override;
    tTreeSize* CalcTreeBreakdown(bool unmarkedOnly) override;
    void DumpClaimList(bool unmarkedOnly) override;
    bool CheckAddress(const void* p) override;
    void PushBudget(int32_t budget, int32_t subID, const char* description) override;
    void PopBudget() override;
    void SetBudgetID(int32_t budget, const char* name, uint32_t limit) override;
    int32_t GetBudgetUse(int32_t budget) override;

    // The block of a data pointer, or null; takes the heap mutex.
    tZODov_Block* GetBlock(const void* data) const;
    // The same for a caller that holds the heap mutex.
    tZODov_Block* FindBlock(const void* data) const;
    tZODov_MemType* GetMemType(uint32_t flags);
    void FragRelease(tZODov_Block* block);
    // The memory type after this one in the fallback cycle normal -> bypass -> slow -> normal.
    tZODov_MemType* NextMemType(tZODov_MemType* memType);

    // Every block look-up asks it several times: defined inline below, after spEnd.
    static bool CheckGlobalAddress(const void* p);
    static bool CheckNormalHeapAddress(const void* p) { return CheckGlobalAddress(p); }
    // True when p is a memory type of a heap that exists.
    static bool IsMemType(const void* p);
    // The alignment power a claim of the given (rounded) size and requested power gets.
    static int32_t AlignmentFor(int32_t roundedSize, int32_t requested);

    static void SetValidError(const char* error) { m_pValidError = error; }
    static void SetMemoryOverwrite(const void* address) { m_pMemoryOverwrite = address; }
    static const char* GetValidError() { return m_pValidError; }
    static const void* GetMemoryOverwrite() { return m_pMemoryOverwrite; }
};

// The small-block pools: 32 KiB pages of 4- or 8-byte blocks, shared by all heaps. Page and collection words that
// hold addresses keep the console's 32-bit size, like block headers.
class tZODov_HeapI::tSmallAllocator
{
  public:
    static constexpr uint32_t CHECKID = 0xFA87FA87;
    static constexpr int32_t PAGESIZE = 32768;
    static constexpr int32_t HEADERSIZE = 28;

    uint32_t m_CheckID;
    tZODovAddr<tZODovAddr<tSmallAllocator>> m_ppThis;
    tZODovAddr<tSmallAllocatorCollection> m_pCollection;
    tZODovAddr<uint8_t> m_pFirstBlock;
    tZODovAddr<uint8_t> m_pLastBlock;
    tZODovAddr<uint8_t> m_pFirstFree;
    int8_t m_BlockSize;
    uint8_t m_Padding;
    int16_t m_BlocksUsed;

    // A free run's record in its first slot.
    struct tRun
    {
        uint16_t m_Next; // first slot of the next run
        uint16_t m_End;  // one past this run's last slot
    };

    static int32_t Create(tZODovAddr<tSmallAllocator>* slot, int32_t blockSize, tSmallAllocatorCollection* collection);
    void* Claim();
    void Release(void* block);
    static tSmallAllocator* GetSmallAllocator(const void* p);
    bool Check() const;

    int32_t NumSlots() const
    {
        return static_cast<int32_t>((m_pLastBlock.Get() - m_pFirstBlock.Get()) / m_BlockSize) + 1;
    }
    uint8_t* Slot(int32_t index) const { return m_pFirstBlock.Get() + index * m_BlockSize; }
    tRun* Run(int32_t index) const { return reinterpret_cast<tRun*>(Slot(index)); }
    int32_t IndexOf(const void* p) const
    {
        return static_cast<int32_t>((static_cast<const uint8_t*>(p) - m_pFirstBlock.Get()) / m_BlockSize);
    }
};
static_assert(sizeof(tZODov_HeapI::tSmallAllocator) == tZODov_HeapI::tSmallAllocator::HEADERSIZE,
              "the console's page header");

class tZODov_HeapI::tSmallAllocatorCollection
{
  public:
    static constexpr int32_t NUMALLOCATORS = 64;

    int16_t m_CurAllocator;
    int16_t m_NumAllocators;
    int8_t m_BlockSize;
    uint8_t m_Padding;
    tZODovAddr<tZODovAddr<tSmallAllocator>> m_ppAllocators;
    int16_t m_BlocksPerAllocator;

    static tSmallAllocatorCollection* m_spCollections[2];

    static void Initialise();
    explicit tSmallAllocatorCollection(int32_t blockSize);
    // A block, or null when every page is full and no slot is left for another (the claim then goes to normal
    // memory). The caller holds the heap mutex and the pool mutex, in that order: a new page is claimed from the heap.
    void* Claim();
    // The same from the pages that exist, for a caller that holds only the pool mutex; when they are all full,
    // emptySlot is the first slot left for a new page (-1: none), which Claim would make.
    void* ClaimFromPages(int32_t& emptySlot);
    // The claim of the heap's small-block path: a block of the collection of the rounded size (4 or 8), or null. Takes
    // the pool mutex, and the heap mutex before it when a page must be made.
    static void* ClaimSmall(int32_t size, int32_t roundedSize);
    static bool Check();
    tSmallAllocator* GetAllocator(int32_t index) const { return m_ppAllocators.Get()[index]; }
};

// Walks every block of a heap: normal memory, then bypass memory.
class tZODov_Iterator
{
  public:
    tZODov_Block* m_pCurrent;
    tZODov_HeapI* m_pHeap;

    explicit tZODov_Iterator(tZODov_Heap* heap);
    tZODov_Block* GetAndProgress();
    bool End() const { return m_pCurrent == nullptr; }
};

// The mutex that serialises every operation on every heap (recursive). A thread that finds it held spins briefly
// before it sleeps: heap operations are short.
void ZODov_LockHeapMutex();
void ZODov_UnlockHeapMutex();
// The mutex of the small-block pools (recursive, spinning the same way): it alone guards the pages' runs, the
// collections' page slots and current pages. A thread that holds both took the heap mutex first; so a pool claim that
// needs a new page lets the pool mutex go and takes the heap mutex before it takes the pool mutex again.
void ZODov_LockPoolMutex();
void ZODov_UnlockPoolMutex();

// Heap 1 and the physical bounds of the MEM2 arena, set when the heaps are built (platform half).
extern tZODov_Heap* g_pWIIGlobalHeap;
extern tZODov_Heap* g_pWIIArena1Heap;
// Written once by whichever thread builds the global heap, read by every release (of host blocks too) without the
// mutex.
extern std::atomic<uint32_t> spStart;
extern std::atomic<uint32_t> spEnd;

inline bool tZODov_HeapI::CheckGlobalAddress(const void* p)
{
    return OSCachedToPhysical(p) < spEnd.load(std::memory_order_acquire);
}
// The heap of a heap number (1: the arena-1 heap, any other: the global heap), building the heaps on first use.
tZODov_Heap* ZODov_GetHeapByNumber(int32_t number);
// The same for the claim and release paths: a heap that is built (a pointer set once) is read here, without a call.
inline tZODov_Heap* ZODov_HeapByNumber(int32_t number)
{
    tZODov_Heap* const heap = std::atomic_ref<tZODov_Heap*>(number == 1 ? g_pWIIArena1Heap : g_pWIIGlobalHeap)
                                  .load(std::memory_order_acquire);
    return heap != nullptr ? heap : ZODov_GetHeapByNumber(number);
}
// The on-screen heap view that tZODov_HeapI::Debug runs over the heap's normal memory (null: Debug does nothing).
// The view lives with the development screens, above the heap; start-up installs it.
using tZODovHeapViewFn = void (*)(tZODov_MemType& memory);
void ZODov_SetHeapView(tZODovHeapViewFn view);
// Gives a newly built heap its debug features (development build) or none (release build).
void tZODov_SetDebugFeatures(tZODov_Heap* heap);
