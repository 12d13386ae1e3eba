/*
 * Puts libogg and libvorbis on the engine heap: the ZQOgg_ functions pass on to the claim
 * functions above them, and a free goes to tZODov::Release. A size the heap cannot express gives a
 * null result, just like a claim that failed for want of memory.
 */
#include "ZQVorbisAlloc.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdint>
#include <cstring>

namespace
{
// MEM1, 32-byte aligned, from the heap's high end; the zeroed claim adds the fill.
constexpr uint32_t OGG_CLAIM_FLAGS = 0x200520;
constexpr uint32_t OGG_ZEROED_FLAGS = 0x300520;

// The engine heap takes sizes as 32-bit signed numbers.
bool SizeFits(uint64_t size)
{
    // A size of 0x80000000 or more would turn negative in the int32_t cast at the claim.
    return size <= static_cast<uint64_t>(INT32_MAX);
}
} // namespace

void* WII_OGG_MALLOC(unsigned long size, long line, const char* file)
{
    void* p = SizeFits(size)
                  ? tZODov::Claim(static_cast<int32_t>(size), OGG_CLAIM_FLAGS, static_cast<int32_t>(line), file)
                  : nullptr;
    ZQASSERTF(p, ("8; VORBIS ERROR: Failed to claim memory! Out of mem on Heap %d?", 32));
    return p;
}

void* WII_OGG_CALLOC(unsigned long count, unsigned long size)
{
    // Where unsigned long has 64 bits the product can wrap, and the division below finds it: 2^33
    // times 2^31 gives 0, and 0 / size is not count.
    const uint64_t total = static_cast<uint64_t>(count) * size;
    // A product that wraps or passes the heap's size limit is refused rather than claimed short.
    void* p = (size == 0 || total / size == count) && SizeFits(total)
                  ? tZODov::Claim(static_cast<int32_t>(total), OGG_ZEROED_FLAGS, __LINE__, "os_types")
                  : nullptr;
    ZQASSERTF(p, ("8; VORBIS ERROR: Failed to claim memory! Out of mem on Heap %d?", 32));
    return p;
}

void* ZERIS_SUPER_OGG_REALLOC(void* block, unsigned long size)
{
    if (!SizeFits(size))
        return nullptr;
    // The old block stays untouched until the new claim has succeeded, so after a null return the
    // caller still owns it. Growing from 100 to 150 bytes copies 100, shrinking to 40 copies 40.
    void* p = tZODov::Claim(static_cast<int32_t>(size), OGG_CLAIM_FLAGS, __LINE__, __FILE__);
    if (!p)
        return nullptr;
    if (block)
    {
        const int32_t old = tZODov::GetSize(block);
        const unsigned long keep = old < 0 ? 0 : (static_cast<unsigned long>(old) < size ? old : size);
        std::memcpy(p, block, keep);
        tZODov::Release(block);
    }
    return p;
}

extern "C"
{
    void* ZQOgg_malloc(size_t size)
    {
        return WII_OGG_MALLOC(size, 0, "libogg/libvorbis");
    }
    void* ZQOgg_calloc(size_t count, size_t size)
    {
        return WII_OGG_CALLOC(count, size);
    }
    void* ZQOgg_realloc(void* block, size_t size)
    {
        return ZERIS_SUPER_OGG_REALLOC(block, size);
    }
    void ZQOgg_free(void* block)
    {
        if (block)
            tZODov::Release(block);
    }
}
