// The plain global new operators of the programs: every C++ claim of the program goes to the heap, with the flag
// words of the plain operators (no source line or file). Linked into the programs only; tests and tools keep the host
// allocator for plain new (ZODovNew.cpp), while the engine's placed forms reach the heap everywhere. The operators
// themselves, with their delete counterparts, are defined in ZODovNew.cpp; this object decides where they claim.
//
// The standard forbids a null result from the throwing forms, so a claim the heaps cannot satisfy stops the program
// with a message here instead of handing null to a constructor.
#include "Platform/OS/OS.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"

#include <bit>
#include <cstdint>

namespace
{
constexpr uint32_t PLAIN_NEW = 0x84008000;
constexpr uint32_t PLAIN_NEWARRAY = 0x84010000;
} // namespace

void* ZODov_PlainNew(std::size_t size, bool array, std::size_t alignment, bool mayFail)
{
    if (array)
        ZQASSERT(size < 0x40000000, "Claiming more than 1Gb ???");
    uint32_t flags = array ? PLAIN_NEWARRAY : PLAIN_NEW;
    if (alignment > 4)
        flags |= static_cast<uint32_t>(std::countr_zero(alignment)) << 8;
    void* data = size > static_cast<std::size_t>(INT32_MAX)
                     ? nullptr
                     : tZODov::Claim(static_cast<int32_t>(size), flags, -1, nullptr);
    if (data == nullptr && !mayFail)
        OSPanic(__FILE__, __LINE__, "Insufficient memory for a claim of %zu bytes", size);
    return data;
}
