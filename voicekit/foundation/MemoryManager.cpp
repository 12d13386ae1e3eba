/*
 * Forwards claims and releases to two function pointers, which are set statically to the default
 * pair, so kit code can claim memory before the host calls Init.
 */
#include "voicekit/foundation/MemoryManager.h"

#include <cstdlib>

namespace Tivrel::Foundation
{

MemoryManager::AllocationFunction MemoryManager::s_pAllocationFunction = &MemoryManager::DefaultAllocationFunction;
MemoryManager::FreeFunction MemoryManager::s_pFreeFunction = &MemoryManager::DefaultFreeFunction;

void MemoryManager::Init(AllocationFunction alloc, FreeFunction free)
{
    s_pAllocationFunction = alloc;
    s_pFreeFunction = free;
}

void* MemoryManager::Alloc(uint32_t size, uint32_t alignment)
{
    return s_pAllocationFunction(size, alignment);
}

void MemoryManager::Free(void* p)
{
    s_pFreeFunction(p);
}

// Stands in for the console's expandable heap until the host installs its hooks.
void* MemoryManager::DefaultAllocationFunction(uint32_t size, uint32_t alignment)
{
    // posix_memalign accepts only powers of two that are multiples of the pointer size. With
    // 8-byte pointers, a request for 4 becomes 8 and one for 20 becomes 32.
    std::size_t align = sizeof(void*);
    while (align < alignment)
        align <<= 1;
    void* p = nullptr;
    if (posix_memalign(&p, align, size == 0 ? 1 : size) != 0)
        return nullptr;
    return p;
}

void MemoryManager::DefaultFreeFunction(void* p)
{
    std::free(p);
}

} // namespace Tivrel::Foundation
