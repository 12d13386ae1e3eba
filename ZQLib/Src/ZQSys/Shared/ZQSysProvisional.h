// Provisional stand-ins, shared by the registry, ini and text-table readers, for two services that are not in
// the engine yet:
//  - ZQSys_ClaimBlock / ZQSys_ReleaseBlock stand for tZODov::Claim / tZODov::Release (claim flags kept so the
//    switch is mechanical);
//  - ZQSys_ReadAllFile stands for ZQFile_ReadAll over the disc's data root (Platform/DVD/DVDDataFile.h).
// When the memory manager and the file-system chain land, these bodies become one-line forwards, then go.
#pragma once

#include <cstdlib>
#include <cstring>

#include "Platform/DVD/DVDDataFile.h"

namespace ZQSysClaimFlags
{
constexpr long NORMAL = static_cast<long>(0x80000000u);
constexpr long TOP = 0x200000;
constexpr long ALIGN4 = 0x200;
} // namespace ZQSysClaimFlags

inline void* ZQSys_ClaimBlock(long size, long flags, long line, const char* file)
{
    (void)flags;
    (void)line;
    (void)file;
    return std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
}

inline void ZQSys_ReleaseBlock(void* data)
{
    std::free(data);
}

// Reads the whole file into a new block of its size plus extra bytes (zero-filled). Returns the size and the
// block; 0 and null when the file is missing or cannot be read whole. A file of 0 bytes gives 0 and a block.
inline long ZQSys_ReadAllFile(const char* name, long flags, void** buffer, long extra)
{
    *buffer = nullptr;
    const long size = DVDDataFile_GetSize(name);
    if (size < 0 || extra < 0)
        return 0;
    char* block = static_cast<char*>(ZQSys_ClaimBlock(size + extra, flags, __LINE__, __FILE__));
    if (!block)
        return 0;
    if (!DVDDataFile_Read(name, block, 0, size))
    {
        ZQSys_ReleaseBlock(block);
        return 0;
    }
    std::memset(block + size, 0, static_cast<size_t>(extra));
    *buffer = block;
    return size;
}
