// The storage operations themselves, shared by the synchronous calls (run on the caller's thread) and the
// asynchronous ones (run on the worker). Each returns the call's NAND result.
#pragma once

#include "Platform/NAND/NAND.h"

#include <functional>

namespace NANDImpl
{
int32_t Create(const char* path);
int32_t Open(const char* path, NANDFileInfo* info, uint8_t accType);
int32_t Close(NANDFileInfo* info);
int32_t Read(NANDFileInfo* info, void* buffer, uint32_t length);
int32_t Write(NANDFileInfo* info, const void* buffer, uint32_t length);
int32_t Seek(NANDFileInfo* info, int32_t offset, int32_t whence);
int32_t Tell(NANDFileInfo* info);
int32_t GetLength(NANDFileInfo* info, uint32_t* length);
int32_t Delete(const char* path);
int32_t ReadDir(const char* path, char* nameList, uint32_t* num);
int32_t GetAvailableArea(uint32_t* freeBlocks, uint32_t* freeEntries);

// Queues a request on the worker; false when it cannot be queued.
bool Queue(std::function<void()> request);
} // namespace NANDImpl
