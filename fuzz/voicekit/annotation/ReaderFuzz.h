// The body shared by the annotation reader fuzz targets: reads the input into a file that already holds a
// layer, checks what a read promises (a refused text leaves the file as it was; every claim is given back),
// and walks, shifts and thins whatever was read.
#pragma once

#include "voicekit/annotation/AnnotationFile.h"
#include "voicekit/annotation/InstantLayer.h"
#include "voicekit/foundation/CRC32.h"
#include "voicekit/foundation/MemoryManager.h"

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace ReaderFuzz
{

using Tivrel::AnnotationLibrary::AnnotationFile;
using Tivrel::Foundation::MemoryManager;
using Tivrel::Foundation::TivDate;
using Tivrel::Foundation::TivString;

inline int64_t g_iLive = 0;

inline void* Claim(uint32_t size, uint32_t alignment)
{
    void* p = MemoryManager::DefaultAllocationFunction(size, alignment);
    if (p != nullptr)
        ++g_iLive;
    return p;
}

inline void Release(void* p)
{
    if (p != nullptr)
        --g_iLive;
    MemoryManager::DefaultFreeFunction(p);
}

inline void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

inline int Run(AnnotationFile::zrFileType type, const uint8_t* data, size_t size)
{
    static const bool s_bReady = (Tivrel::Foundation::CRC32::GenerateTab(), MemoryManager::Init(&Claim, &Release), true);
    (void)s_bReady;
    if (size > UINT32_MAX)
        return 0;
    const uint32_t length = static_cast<uint32_t>(size);
    {
        AnnotationFile file(TivString("fuzz"));
        auto* marker = ZR_NEW(Tivrel::AnnotationLibrary::InstantLayer<int32_t>, TivString("marker"), TivString(),
                              TivString());
        marker->AddInstant(TivDate(1, 0), 1);
        file.AddLayer(marker);

        const uint32_t result = file.Read(type, data, length);
        const auto count = std::distance(file.Begin(), file.End());
        Check(result == 0 || result == 1);
        Check(*file.Begin() == marker);
        if (result == 0)
            Check(count == 1);

        // A second read of the same text appends the same number of layers.
        const uint32_t again = file.Read(type, data, length);
        Check(again == result);
        Check(std::distance(file.Begin(), file.End()) == (result == 0 ? 1 : 2 * count - 1));

        for (auto it = file.Begin(); it != file.End(); ++it) {
            const Tivrel::AnnotationLibrary::AnnotationLayer* layer = *it;
            Check(!(layer->GetLastDate() < layer->GetFirstDate()));
            (void)layer->GetSize();
            (void)layer->GetDataTypeName();
        }
        const TivDate last = file.GetLastDate();
        file.Offset(TivDate(1, 500000000), 1);
        Check(!(file.GetLastDate() < last) || last.GetSeconds() > 0xFFFFFFF0u);
        file.Offset(TivDate(3, 0), 0);
        file.EraseLayer(TivString("pages"));
        file.EraseLayer(TivString("marker"));
        (void)file.GetLayer(TivString("lyrics"));
    }
    Check(g_iLive == 0);
    return 0;
}

} // namespace ReaderFuzz
