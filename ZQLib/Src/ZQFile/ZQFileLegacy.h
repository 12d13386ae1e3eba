// The disc at the bottom of the chain: the handle-based disc layer (ZQFile_Legacy_), which reads every disc file
// through a 96 KiB buffer of its handle in the drive's aligned transfers, and the file system that wraps it.
// Written files go to the output root through the runtime library's streams.
#pragma once

#include "Platform/DVD/DVD.h"
#include "ZQFile/ZQFile.h"

#include <cstdint>

// The read buffer of a disc handle, and the largest transfer.
constexpr long ZQFILE_BUFFER_SIZE = 0x18000;
// Handles claimed at start-up, never freed; a further open claims a handle for as long as it is open.
constexpr long ZQFILE_PERMANENT_HANDLES = 4;

struct tZQFileHandle
{
    enum : uint32_t
    {
        PERMANENT = 0x80000000u, // claimed at start-up
        INUSE = 0x40000000u,     // ZQFILE_INUSE
        MEMORY = 0x00000001u,    // maps a registered memory block instead of a disc file
    };

    uint32_t Flags;
    uint32_t Size;
    uint32_t BytesRead;      // the read position
    uint32_t BytesRemaining; // buffered bytes not yet handed out
    unsigned char* pBufferStart;
    unsigned char* pBufferEnd;
    unsigned char* pBufferCurrent;
    DVDFileInfo ioFileInfo;
};

unsigned long ZQFile_Legacy_Open(const char* pFilename);
void ZQFile_Legacy_Close(unsigned long hFile);
long ZQFile_Legacy_ReadBytes(unsigned long hFile, void* pDest, long Bytes, tFileSystem::tFSPriority Priority);
// Moves forward (a negative distance does not move); the new position, -1 for a null handle.
long ZQFile_Legacy_AdvancePtr(unsigned long hFile, long Bytes);
long ZQFile_Legacy_GetCurrentPtr(unsigned long hFile);
long ZQFile_Legacy_GetSize(unsigned long hFile);
// A stream of a new file under the output root, as an unsigned long; 0 when it cannot be created.
unsigned long ZQFile_Legacy_Create(const char* pFilename);
// 1 when all Size bytes were written, else 0.
long ZQFile_Legacy_WriteBytes(unsigned long FileHandle, const void* pAddress, long Size);
void ZQFile_Legacy_CloseCreate(unsigned long FileHandle);
bool ZQFile_Legacy_ForwardCreate(unsigned long FileHandle);
// Opening an existing file for writing is not supported: 0.
unsigned long ZQFile_Legacy_OpenCreate(const char* pFilename, bool bAppend);

tZQFileHandle* MSFile_ClaimHandle(uint32_t Flags);
void MSFile_ReleaseHandle(tZQFileHandle* pFile);
// The disc form of a path: one leading '|' dropped, '\' turned into '/'. The result (at most 255 characters; a
// longer path gives an empty one) is the calling thread's until its next conversion.
const char* MSFile_ProcessPath(const char* pPath);
// Claims the permanent handles; called by ZQFile_Initialise.
void MSFile_InitialiseHandles();
// Disc files open now.
long MSFile_GetOpenCount();

class tWIILegacyFileSystem : public tFileSystem
{
  public:
    tWIILegacyFileSystem();
    uint32_t GetType() const override { return ZQFile_FourCC("WiLe"); }
    tFileHandle* CreateFileHandle() override;
    tFindHandle* CreateFindHandle() override;
    bool FSFileExists(const char* pFilename) override;
    uint32_t GetFileSystemFlags() const override { return FSFLAG_READ | FSFLAG_WRITE | FSFLAG_NATIVE | FSFLAG_ASYNC; }

    class tLegacyFileHandle : public tFileHandle
    {
      public:
        explicit tLegacyFileHandle(tFileSystem* pFileSystem);
        void CloseFile() override;
        bool OpenRead(const char* pFilename, unsigned long Flag) override;
        bool OpenWrite(const char* pFilename, unsigned long Flag) override;
        long Length() const override;
        long Position() const override;
        bool SeekForward(long Offset) override;
        bool SeekEnd() override;
        bool IsOpen() const override { return m_LegacyHandle != 0; }
        long Read(void* pDest, long Bytes) override;
        // The bytes written: Bytes when all of them were, else 0.
        long Write(const void* pSource, long Bytes) override;
        void SetPriority(tFSPriority Priority) override { m_Priority = Priority; }

      private:
        unsigned long m_LegacyHandle;
        bool m_bCreate;
        tFSPriority m_Priority;
    };

    class tWIINativeFindHandle : public tFindHandle
    {
      public:
        explicit tWIINativeFindHandle(tFileSystem* pFileSystem);
        void CloseFind() override;
        bool Next() override;
        bool Find(const char* pSpec, unsigned long Flags) override;

      private:
        char m_SearchFormat[256];
        bool m_bValid;
        DVDDir m_DVDDir;
        unsigned long m_Flags;
    };
};
