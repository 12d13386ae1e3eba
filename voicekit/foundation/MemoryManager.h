// The kit's allocation: two hooks the host installs, and the helpers that create and destroy kit objects,
// arrays and container blocks through them. Nothing in the kit claims memory any other way (the value arrays
// of the annotation data types excepted).
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

namespace Tivrel::Foundation
{

class MemoryManager
{
  public:
    using AllocationFunction = void* (*)(uint32_t size, uint32_t alignment);
    using FreeFunction = void (*)(void* p);

    // Installs both hooks. Memory claimed under one pair must be given back under the same pair.
    static void Init(AllocationFunction alloc, FreeFunction free);
    // Whatever the allocation hook returns (null when it cannot claim).
    static void* Alloc(uint32_t size, uint32_t alignment);
    static void Free(void* p);

    // The hooks in force until the host installs its own: they claim from the host's allocator.
    static void* DefaultAllocationFunction(uint32_t size, uint32_t alignment);
    static void DefaultFreeFunction(void* p);

    static AllocationFunction s_pAllocationFunction;
    static FreeFunction s_pFreeFunction;
};

// Every kit object asks for 4-byte alignment; on this host an object holding pointers needs more, so the
// request never goes below the type's own alignment.
template <class T> constexpr uint32_t KitAlignment()
{
    return alignof(T) > 4 ? static_cast<uint32_t>(alignof(T)) : 4u;
}

// Claims room for one T through the hooks and constructs it there; null when the claim failed.
template <class T, class... Args> T* ZrNew(Args&&... args)
{
    static_assert(sizeof(T) <= std::numeric_limits<uint32_t>::max());
    void* p = MemoryManager::Alloc(static_cast<uint32_t>(sizeof(T)), KitAlignment<T>());
    if (p == nullptr)
        return nullptr;
    return ::new (p) T(std::forward<Args>(args)...);
}

// Destroys the object (through its virtual destructor when it has one), gives its memory back to the hooks and
// nulls the caller's pointer.
template <class T> void ZR_DELETE(T*& p)
{
    if (p == nullptr)
        return;
    void* block;
    if constexpr (std::is_polymorphic_v<T>)
        block = dynamic_cast<void*>(p); // the claim started at the most derived object
    else
        block = static_cast<void*>(const_cast<std::remove_cv_t<T>*>(p));
    p->~T();
    MemoryManager::Free(block);
    p = nullptr;
}

namespace Detail
{
// The element count sits in the 32-bit word just before the first element; the header is padded so that the
// elements keep their own alignment.
template <class T> constexpr uint32_t ArrayHeaderSize()
{
    return KitAlignment<T>() > sizeof(uint32_t) ? KitAlignment<T>() : static_cast<uint32_t>(sizeof(uint32_t));
}
} // namespace Detail

// n elements of T (scalars zeroed) behind a leading word that records n; null when the claim failed or the
// size does not fit the hooks' 32-bit size.
template <class T> T* ZrNewArray(uint32_t n)
{
    const uint64_t bytes = uint64_t(Detail::ArrayHeaderSize<T>()) + uint64_t(n) * sizeof(T);
    if (bytes > std::numeric_limits<uint32_t>::max())
        return nullptr;
    auto* block = static_cast<unsigned char*>(MemoryManager::Alloc(static_cast<uint32_t>(bytes), KitAlignment<T>()));
    if (block == nullptr)
        return nullptr;
    T* elements = reinterpret_cast<T*>(block + Detail::ArrayHeaderSize<T>());
    *reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(elements) - sizeof(uint32_t)) = n;
    for (uint32_t i = 0; i < n; ++i)
        ::new (static_cast<void*>(elements + i)) T();
    return elements;
}

// Destroys the elements recorded in the leading word, frees the block and nulls the caller's pointer.
template <class T> void ZR_DELETE_ARRAY(T*& p)
{
    if (p == nullptr)
        return;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(p);
    const uint32_t n = *reinterpret_cast<const uint32_t*>(bytes - sizeof(uint32_t));
    for (uint32_t i = n; i > 0; --i)
        p[i - 1].~T();
    MemoryManager::Free(bytes - Detail::ArrayHeaderSize<T>());
    p = nullptr;
}

// Routes the kit's standard containers through the hooks.
template <class T> class STLAllocator
{
  public:
    using value_type = T;

    STLAllocator() noexcept = default;
    template <class U> STLAllocator(const STLAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > max_size())
            return nullptr;
        return static_cast<T*>(MemoryManager::Alloc(static_cast<uint32_t>(n * sizeof(T)), KitAlignment<T>()));
    }
    void deallocate(T* p, std::size_t) noexcept { MemoryManager::Free(p); }
    std::size_t max_size() const noexcept { return std::numeric_limits<uint32_t>::max() / sizeof(T); }

    template <class U> bool operator==(const STLAllocator<U>&) const noexcept { return true; }
    template <class U> bool operator!=(const STLAllocator<U>&) const noexcept { return false; }
};

} // namespace Tivrel::Foundation

// ZR_NEW(T, constructor arguments...): one kit object claimed through the hooks, or null.
#define ZR_NEW(T, ...) ::Tivrel::Foundation::ZrNew<T>(__VA_ARGS__)
// ZR_NEW_ARRAY(T, n): n kit elements claimed through the hooks, or null; give back with ZR_DELETE_ARRAY.
#define ZR_NEW_ARRAY(T, n) ::Tivrel::Foundation::ZrNewArray<T>(n)
