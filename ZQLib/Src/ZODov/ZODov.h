// The engine's memory interface: every block of the engine and the game is claimed here with a claim flag word, the
// claiming code's source line and file, and released by the operation that matches its claim.
//
// Engine code claims objects with ZQNEW(flags) and raw memory with ZQCLAIM(size, flags); both record the caller's
// line and file. Objects from ZQNEW are destroyed with plain delete / delete[], which hand engine blocks back to the
// heap (and other pointers to the host allocator).
#pragma once

#include <cstddef>
#include <cstdint>

class tZODov_Heap;
struct tTreeSize;

class tZODov
{
  public:
    // The claim flag word.
    enum : uint32_t
    {
        BANKMASK = 0xF,     // data at or above bank x 4 MiB (never binds on this host)
        HEAPMASK = 0xF0,    // heap number + 1; 0 = the calling thread's current heap
        ALIGNMASK = 0x1F00, // alignment of the data as a power of two (value >> 8)
        NOLOCK = 0x4000,    // the caller already holds the heap mutex
        NEW = 0x8000,       // claimed by operator new
        NEWARRAY = 0x10000, // claimed by operator new[]
        ZERO = 0x100000,    // zero-fill the data (never from a small-block pool)
        TOP = 0x200000,     // place the block at the highest suitable address
        MEMTYPEMASK = 0x87000000,
        NORMAL = 0x80000000,
        DEFAULT = 0x84000000, // normal memory, as the plain global operators ask for it
        BYPASS = 0x81000000,  // unsupported here: such claims fall back to normal memory
        SLOW = 0x82000000,    // unsupported here: such claims fall back to normal memory
    };

    static void* Claim(int32_t size, uint32_t flags, int32_t line, const char* file);
    static void Release(void* data);
    // For blocks of operator new (array false) or operator new[] (array true). The release build makes no check.
    static void DeleteRelease(void* data, bool array);
    // Flags 0: resize in place only.
    static void* Realloc(void* data, int32_t size, uint32_t flags, int32_t line, const char* file);
    static int32_t GetSize(const void* data);
    static bool CheckAddress(const void* p);
    static bool CheckIntegrity(bool thorough, uint32_t flags);
    static int32_t UsedMem(uint32_t flags, bool inclusive);
    static int32_t FreeMem(uint32_t flags);
    static int32_t AmountFree(uint32_t flags, bool inclusive);
    static int32_t LargestBlock(uint32_t flags);
    static void Lock(bool lock, bool markedOnly);
    // Runs the on-screen heap view over the calling thread's current heap until the user leaves it (nothing when no
    // view is installed, see ZODov_SetHeapView).
    static void Debug();
    static tTreeSize* CalcTreeBreakdown(bool unmarkedOnly);
    static void Mark(bool mark);
    static void DumpClaimList(bool unmarkedOnly);
    static tZODov_Heap* GetHeap(uint32_t flags);
    static tZODov_Heap* GetGlobalHeap();
    static void SetCurrentHeap(int32_t heap);
    static int32_t GetCurrentHeap();
    static int32_t GetHeapNumberLastUsed();
    static void Clear(void* data, int32_t size, int32_t value);
    static void Copy(void* destination, const void* source, int32_t count);
    static int32_t Compare(const void* a, const void* b, int32_t count);
    static uint32_t CalcCRC(const void* data, int32_t length);

    // Heap 0, set once when it is built; not read by the engine.
    static tZODov_Heap* m_pGlobalHeap_DoNotUseInCode;
};

// The engine's new: claims through tZODov::Claim with the flag of new or new[] added. They return null when the claim
// fails (release build), in which case nothing is constructed.
void* operator new(std::size_t size, uint32_t flags, int32_t line, const char* file) noexcept;
void* operator new[](std::size_t size, uint32_t flags, int32_t line, const char* file) noexcept;
// Called only if a constructor of an object placed by the forms above leaves by an exception (never in this program).
void operator delete(void* data, uint32_t flags, int32_t line, const char* file) noexcept;
void operator delete[](void* data, uint32_t flags, int32_t line, const char* file) noexcept;

// Where the plain global new operators claim: the host allocator, unless the program links the object that routes
// them to the heap (ZODovGlobalNew). Null only when mayFail; the throwing forms never return null.
void* ZODov_PlainNew(std::size_t size, bool array, std::size_t alignment, bool mayFail);

#define ZQNEW(flags) new (static_cast<uint32_t>(flags), static_cast<int32_t>(__LINE__), __FILE__)
#define ZQCLAIM(size, flags) tZODov::Claim((size), static_cast<uint32_t>(flags), __LINE__, __FILE__)
#define ZQREALLOC(data, size, flags) tZODov::Realloc((data), (size), static_cast<uint32_t>(flags), __LINE__, __FILE__)
