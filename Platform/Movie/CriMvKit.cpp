// The kit's global services: the error callback, the heap calls and the allocator base of its objects.
#include "Platform/Movie/CriMv.h"

extern "C"
{
#include <libavutil/log.h>
}

#include <atomic>
#include <cstring>

namespace
{
std::atomic<CriErrCbFunc> s_ErrorCallback{nullptr};

// Every object claimed through CriAllocator carries the heap it came from in front of it.
constexpr std::size_t kHeaderSize = 16;
} // namespace

CriError CriMv::ErrorContainer = CRIERR_OK;

void CriMv::Initialize(CriError& err)
{
    // The kit reports what goes wrong itself, naming the file; the libraries' own messages would only repeat it.
    av_log_set_level(AV_LOG_FATAL);
    err = CRIERR_OK;
}

void criErr_SetCallback(CriErrCbFunc callback)
{
    s_ErrorCallback.store(callback);
}

void criErr_Notify(const char* text)
{
    if (CriErrCbFunc callback = s_ErrorCallback.load())
        callback(text);
}

void criHeap_Initialize() {}

void* criHeap_AllocFix(CriHeap heap, long size, const char* name, long align)
{
    if (!heap || !heap->functions || !heap->functions->AllocFix || size <= 0)
        return nullptr;
    return heap->functions->AllocFix(heap, size, name, align);
}

void* criHeap_AllocTemp(CriHeap heap, long size, const char* name, long align)
{
    if (!heap || !heap->functions || !heap->functions->AllocTemp || size <= 0)
        return nullptr;
    return heap->functions->AllocTemp(heap, size, name, align);
}

long criHeap_Free(CriHeap heap, void* ptr)
{
    if (!heap || !heap->functions || !heap->functions->Free || !ptr)
        return 0;
    return heap->functions->Free(heap, ptr);
}

void* CriAllocator::operator new(std::size_t size, CriHeap heap, const char* name, long align) noexcept
{
    const long header = align > static_cast<long>(kHeaderSize) ? align : static_cast<long>(kHeaderSize);
    if (size > static_cast<std::size_t>(0x7FFFFFFF - header))
        return nullptr;
    const long total = static_cast<long>(size) + header;
    auto* block = static_cast<unsigned char*>(criHeap_AllocFix(heap, total, name, header));
    if (!block)
        return nullptr;
    std::memset(block, 0, static_cast<std::size_t>(total));
    unsigned char* object = block + header;
    // The heap and the distance back to the block's start sit right before the object.
    std::memcpy(object - sizeof(CriHeap), &heap, sizeof(CriHeap));
    std::memcpy(object - sizeof(CriHeap) - sizeof(long), &header, sizeof(long));
    return object;
}

void CriAllocator::operator delete(void* ptr)
{
    if (!ptr)
        return;
    auto* object = static_cast<unsigned char*>(ptr);
    CriHeap heap;
    long header;
    std::memcpy(&heap, object - sizeof(CriHeap), sizeof(CriHeap));
    std::memcpy(&header, object - sizeof(CriHeap) - sizeof(long), sizeof(long));
    criHeap_Free(heap, object - header);
}

void CriAllocator::operator delete(void* ptr, CriHeap, const char*, long)
{
    operator delete(ptr);
}
