// Provisional stand-in, shared by the registry, ini and text-table readers, for a service that is not in the engine
// yet: ZQSys_ReadAllFile stands for ZQFile_ReadAll over the disc's data root (Platform/DVD/DVDDataFile.h). When the
// file-system chain lands, its body becomes a one-line forward, then goes.
#pragma once

#include <cstdint>
#include <cstring>

#include "Platform/DVD/DVDDataFile.h"
#include "ZODov/ZODov.h"

// Reads the whole file into a new block of its size plus extra bytes (zero-filled), claimed with the given claim
// flags. Returns the size and the block; 0 and null when the file is missing or cannot be read whole. A file of
// 0 bytes gives 0 and a block.
inline long ZQSys_ReadAllFile(const char* name, uint32_t flags, void** buffer, long extra)
{
    *buffer = nullptr;
    const long size = DVDDataFile_GetSize(name);
    if (size < 0 || extra < 0 || size + extra > INT32_MAX)
        return 0;
    char* block = static_cast<char*>(ZQCLAIM(static_cast<int32_t>(size + extra), flags));
    if (!block)
        return 0;
    if (!DVDDataFile_Read(name, block, 0, size))
    {
        tZODov::Release(block);
        return 0;
    }
    std::memset(block + size, 0, static_cast<size_t>(extra));
    *buffer = block;
    return size;
}
