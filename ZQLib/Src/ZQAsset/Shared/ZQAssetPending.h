// PENDING: stand-ins for the services of other subsystems that the asset reader calls, until those exist. Each
// names the call it stands for; when the service lands, its call replaces the stand-in's body at this one place,
// and the stand-in goes.
#pragma once

#include <cstdint>

// An open file of the chain of file systems (tFileSystem::tFileHandle).
class tZQAssetFileSource
{
  public:
    virtual ~tZQAssetFileSource() = default;
    virtual long Read(void* pDest, long Bytes) = 0;
    virtual long Position() = 0;
    virtual long Length() = 0;
    virtual bool SeekForward(long Bytes) = 0;
};

namespace ZQAssetPending
{
// tFileSystem::OpenRead(pPath, 0, null) (file-system chain): until the chain exists, only files registered here
// open. Null when the path names none.
tZQAssetFileSource* OpenRead(const char* pPath);
// tFileHandle::Close (file-system chain).
void Close(tZQAssetFileSource* pFile);
// Registers a block of memory under a name (the chain's memory files); the caller keeps it alive.
void RegisterFile(const char* pPath, const void* pData, long Size);
void ForgetFile(const char* pPath);
} // namespace ZQAssetPending
