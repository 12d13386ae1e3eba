// The engine's new forms and the global new and delete operators.
//
// Engine objects are claimed with the placed forms (flags, line, file) and destroyed with plain delete, so every
// plain delete hands a pointer into the arenas back to the heap and any other pointer to the host allocator.
//
// The plain new and delete operators are defined together, here and strongly: a runtime that brings its own
// replaceable operators (a sanitizer's, linked statically) must supply both halves or neither, never new without the
// matching delete. Where plain new claims is decided by ZODov_PlainNew: the host allocator by default (tests and
// tools), the heap in the programs, which link ZODovGlobalNew.cpp with the strong definition; inside a host memory
// scope (OSArena.h) always the host allocator.
#include "Platform/OS/OS.h"
#include "Platform/OS/OSArena.h"
#include "ZODov/ZODov.h"
#include "ZODov/ZODovHeap.h"

#include <cstdint>
#include <cstdlib>
#include <new>

namespace
{
int32_t ClaimSize(std::size_t size)
{
    return size > static_cast<std::size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(size);
}

void Dispose(void* data, bool array)
{
    if (data == nullptr)
        return;
    if (tZODov_HeapI::CheckGlobalAddress(data))
        tZODov::DeleteRelease(data, array);
    else
        std::free(data);
}

void* HostClaim(std::size_t size, std::size_t alignment, bool mayFail)
{
    if (size == 0)
        size = 1;
    void* data = nullptr;
    if (alignment <= alignof(std::max_align_t))
        data = std::malloc(size);
    else if (posix_memalign(&data, alignment, size) != 0)
        data = nullptr;
    if (data == nullptr && !mayFail)
        OSPanic(__FILE__, __LINE__, "Out of host memory claiming %zu bytes", size);
    return data;
}
} // namespace

void* operator new(std::size_t size, uint32_t flags, int32_t line, const char* file) noexcept
{
    return tZODov::Claim(ClaimSize(size), flags | tZODov::NEW, line, file);
}

void* operator new[](std::size_t size, uint32_t flags, int32_t line, const char* file) noexcept
{
    return tZODov::Claim(ClaimSize(size), flags | tZODov::NEWARRAY, line, file);
}

void operator delete(void* data, uint32_t, int32_t, const char*) noexcept
{
    Dispose(data, false);
}

void operator delete[](void* data, uint32_t, int32_t, const char*) noexcept
{
    Dispose(data, true);
}

__attribute__((weak)) void* ZODov_PlainNew(std::size_t size, bool, std::size_t alignment, bool mayFail)
{
    return HostClaim(size, alignment, mayFail);
}

namespace
{
// A host device's work claims host memory wherever plain new claims otherwise (OSArena.h).
void* PlainNew(std::size_t size, bool array, std::size_t alignment, bool mayFail)
{
    return OSInHostMemoryScope() ? HostClaim(size, alignment, mayFail)
                                 : ZODov_PlainNew(size, array, alignment, mayFail);
}
} // namespace

void* operator new(std::size_t size)
{
    return PlainNew(size, false, 0, false);
}
void* operator new[](std::size_t size)
{
    return PlainNew(size, true, 0, false);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return PlainNew(size, false, 0, true);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return PlainNew(size, true, 0, true);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return PlainNew(size, false, static_cast<std::size_t>(alignment), false);
}
void* operator new[](std::size_t size, std::align_val_t alignment)
{
    return PlainNew(size, true, static_cast<std::size_t>(alignment), false);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return PlainNew(size, false, static_cast<std::size_t>(alignment), true);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return PlainNew(size, true, static_cast<std::size_t>(alignment), true);
}

void operator delete(void* data) noexcept
{
    Dispose(data, false);
}
void operator delete[](void* data) noexcept
{
    Dispose(data, true);
}
void operator delete(void* data, std::size_t) noexcept
{
    Dispose(data, false);
}
void operator delete[](void* data, std::size_t) noexcept
{
    Dispose(data, true);
}
void operator delete(void* data, const std::nothrow_t&) noexcept
{
    Dispose(data, false);
}
void operator delete[](void* data, const std::nothrow_t&) noexcept
{
    Dispose(data, true);
}
void operator delete(void* data, std::align_val_t) noexcept
{
    Dispose(data, false);
}
void operator delete[](void* data, std::align_val_t) noexcept
{
    Dispose(data, true);
}
void operator delete(void* data, std::size_t, std::align_val_t) noexcept
{
    Dispose(data, false);
}
void operator delete[](void* data, std::size_t, std::align_val_t) noexcept
{
    Dispose(data, true);
}
void operator delete(void* data, std::align_val_t, const std::nothrow_t&) noexcept
{
    Dispose(data, false);
}
void operator delete[](void* data, std::align_val_t, const std::nothrow_t&) noexcept
{
    Dispose(data, true);
}
