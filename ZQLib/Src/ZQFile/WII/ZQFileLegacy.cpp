// The handle-based disc layer. Every disc transfer goes through the handle's own buffer, starts at a 4-byte
// aligned file offset and has a length in whole 32-byte units, as the drive requires; small reads are served from
// the buffer without touching the disc.
#include "ZQFile/ZQFileLegacy.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQFMV/ZQFMV.h"
#include "ZQSys/ZQSys.h"
#include "ZQThread/ZQThread.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
// The handle's header ahead of its buffer; a multiple of 32, so the buffer keeps the block's alignment.
constexpr long kHeaderSize = 96;
// The buffer begins kHeaderSize bytes into the block, so a handle that outgrew 96 bytes would have
// its last fields overwritten by disc data. If it grows, raise kHeaderSize in steps of 32.
static_assert(sizeof(tZQFileHandle) <= kHeaderSize, "the disc handle fits its header");
// Header and buffer share one claim, so a single release frees both.
constexpr long kBlockSize = kHeaderSize + ZQFILE_BUFFER_SIZE;
constexpr uint32_t kAlign32 = 5u << 8;
constexpr uint32_t kPermanentClaim = tZODov::NORMAL | kAlign32;
constexpr uint32_t kTemporaryClaim = tZODov::NORMAL | tZODov::TOP | kAlign32;
constexpr size_t kPathSize = 256;

// A slot stays null when its claim failed, which is why the search in ZQFile_Legacy_Open tests the
// pointer before the flags.
tZQFileHandle* s_pFileHandles[ZQFILE_PERMANENT_HANDLES] = {};
// Counts disc files only: opens from memory return before the increment, and the close skips them
// to match.
long s_nOpenFiles = 0;
// One buffer per thread, so two threads can convert paths at once. A converted path lasts until
// the same thread calls MSFile_ProcessPath again.
thread_local char s_FilePath[kPathSize];

// Guards the handles' in-use bits.
tZQMutex& LegacyFileMutex()
{
    // Built on first use, so it is ready whichever static object or thread asks for it first.
    static tZQMutex s_FileMutex("FileMutex");
    return s_FileMutex;
}

tZQFileHandle* LegacyHandle(unsigned long hFile)
{
    return reinterpret_cast<tZQFileHandle*>(hFile);
}

std::FILE* LegacyStream(unsigned long FileHandle)
{
    return reinterpret_cast<std::FILE*>(FileHandle);
}

void EmptyBuffer(tZQFileHandle* pFile)
{
    pFile->BytesRemaining = 0;
    pFile->pBufferCurrent = pFile->pBufferEnd;
}

// Gives back a handle whose file is closed or whose open failed. A permanent handle is free for the next open the
// moment its in-use bit goes, on whatever thread opens: it is emptied first, so that open never has its fresh file
// emptied under it. A claimed one is found by nobody else and goes at once.
void GiveBack(tZQFileHandle* pFile)
{
    // Read before the release, because a claimed handle is zeroed and freed there and its flags
    // cannot be looked at afterwards.
    const bool bPermanent = (pFile->Flags & tZQFileHandle::PERMANENT) != 0;
    MSFile_ReleaseHandle(pFile);
    if (!bPermanent)
        return;
    tZQMutex& mutex = LegacyFileMutex();
    mutex.Lock();
    // Keeps PERMANENT and drops INUSE and MEMORY together. A MEMORY bit left behind would stop the
    // next disc file on this handle from ever refilling its buffer.
    pFile->Flags &= tZQFileHandle::PERMANENT;
    mutex.Unlock();
}

int32_t QueuePriority(tFileSystem::tFSPriority Priority)
{
    // The enumerator's value goes to the drive unchanged, so the enum's order and numbers must
    // stay in step with the drive's priorities.
    if (Priority >= tFileSystem::FSPRIORITY_Highest && Priority <= tFileSystem::FSPRIORITY_Low)
        return static_cast<int32_t>(Priority);
    ZQASSERTF(false, ("Unhandled queue priority (%d)", static_cast<int>(Priority)));
    return 2;
}

// Fills the empty buffer from the read position; false when the disc delivers nothing new.
bool Refill(tZQFileHandle* pFile, tFileSystem::tFSPriority Priority)
{
    // BytesRead is the caller's position, not the drive's. ZQFile_Legacy_ReadBytes calls here only
    // while it is below Size, so the subtraction cannot wrap or give 0.
    const uint32_t left = pFile->Size - pFile->BytesRead;
    const uint32_t chunk = left < static_cast<uint32_t>(ZQFILE_BUFFER_SIZE) ? left : ZQFILE_BUFFER_SIZE;
    // The read starts up to 3 bytes early to reach an aligned offset. At position 10 of a 100-byte
    // file, left is 90 and misalign 2, so the read starts at 8 and its length is (90 + 2 + 31) /
    // 32 * 32 = 96.
    const uint32_t misalign = pFile->BytesRead % 4;
    uint32_t length = (chunk + misalign + 31) / 32 * 32;
    // A full chunk with a misaligned start can round up past the buffer. The bytes cut off here
    // are fetched by the next refill, since the position moves only by what is copied out.
    if (length > static_cast<uint32_t>(ZQFILE_BUFFER_SIZE))
        length = ZQFILE_BUFFER_SIZE;
    if (!DVDReadAsyncPrio(&pFile->ioFileInfo, pFile->pBufferStart, static_cast<int32_t>(length),
                          static_cast<int32_t>(pFile->BytesRead - misalign), nullptr, QueuePriority(Priority)))
        return false;
    // The read runs in the background with no callback, so neither the buffer nor the transferred
    // size may be used before this wait ends.
    MSSys_DVDReadAsyncWait(&pFile->ioFileInfo);
    uint32_t transferred = static_cast<uint32_t>(DVDGetTransferredSize(&pFile->ioFileInfo));
    // Rounding up can bring in bytes beyond the file's end. In the example above, 96 transferred
    // bytes are cut to 92, which leaves 90 for the caller.
    if (transferred > chunk + misalign)
        transferred = chunk + misalign;
    // Nothing arrived beyond the lead-in bytes, which lie before the read position. Returning
    // false ends the caller's loop; returning true with 0 bytes would make it spin.
    if (transferred <= misalign)
        return false;
    pFile->BytesRemaining = transferred - misalign;
    pFile->pBufferCurrent = pFile->pBufferStart + misalign;
    return true;
}
} // namespace

tZQFileHandle* MSFile_ClaimHandle(uint32_t Flags)
{
    void* pBlock = ZQCLAIM(static_cast<int32_t>(kBlockSize),
                           (Flags & tZQFileHandle::PERMANENT) ? kPermanentClaim : kTemporaryClaim);
    ZQASSERTL(pBlock, ASSERT_FATAL, "pFile");
    if (!pBlock)
        return nullptr;
    // Only the header is initialised. The buffer keeps whatever the memory held, and nobody reads
    // it while BytesRemaining is 0.
    tZQFileHandle* pFile = new (pBlock) tZQFileHandle{};
    pFile->Flags = Flags;
    pFile->pBufferStart = static_cast<unsigned char*>(pBlock) + kHeaderSize;
    pFile->pBufferEnd = pFile->pBufferStart + ZQFILE_BUFFER_SIZE;
    pFile->ioFileInfo.hostFile = -1;
    EmptyBuffer(pFile);
    return pFile;
}

void MSFile_ReleaseHandle(tZQFileHandle* pFile)
{
    if (!pFile)
        return;
    // With Size and BytesRead both 0, a read through a released permanent handle ends at once with
    // 0 bytes.
    pFile->Size = 0;
    pFile->BytesRead = 0;
    EmptyBuffer(pFile);
    // A permanent handle still has its in-use bit here, so no open can take it until GiveBack
    // clears the bit under the mutex.
    if (!(pFile->Flags & tZQFileHandle::PERMANENT))
    {
        std::memset(static_cast<void*>(pFile), 0, sizeof *pFile);
        tZODov::Release(pFile);
    }
}

void MSFile_InitialiseHandles()
{
    // Filled slots are kept, so a repeated call claims only what is absent. The count is reset
    // regardless, so no disc file may be open at that time.
    for (tZQFileHandle*& pFile : s_pFileHandles)
        if (!pFile)
            pFile = MSFile_ClaimHandle(tZQFileHandle::PERMANENT);
    s_nOpenFiles = 0;
}

long MSFile_GetOpenCount()
{
    return s_nOpenFiles;
}

const char* MSFile_ProcessPath(const char* pPath)
{
    if (!pPath)
        pPath = "";
    // One leading bar is dropped and backslashes turn into slashes: "|data\a.bin" becomes
    // "data/a.bin".
    if (*pPath == '|')
        ++pPath;
    size_t used = 0;
    for (; *pPath; ++pPath)
    {
        // Up to 255 characters fit beside the terminator. A longer path becomes an empty string
        // instead of a shortened one that could name another file; open, create and the existence
        // test take empty as no file.
        if (used + 1 >= kPathSize)
        {
            s_FilePath[0] = '\0';
            return s_FilePath;
        }
        s_FilePath[used++] = *pPath == '\\' ? '/' : *pPath;
    }
    s_FilePath[used] = '\0';
    return s_FilePath;
}

// Returns the handle's address as a number, or 0 on failure. Each failure after a handle has been
// taken must pass through GiveBack, or a permanent handle would stay in use for good and a claimed
// one would leak.
unsigned long ZQFile_Legacy_Open(const char* pFilename)
{
    if (!pFilename)
        return 0;
    ZQASSERT(tZQFMV::tStream::GetStreamCount() == 0, "4;Opening files during movie playback");

    tZQFileHandle* pFile = nullptr;
    // Finding a free handle and marking it happen under one lock, so two threads cannot pick the
    // same one.
    LegacyFileMutex().Lock();
    for (tZQFileHandle* pCandidate : s_pFileHandles)
        if (pCandidate && !(pCandidate->Flags & tZQFileHandle::INUSE))
        {
            pFile = pCandidate;
            pFile->Flags |= tZQFileHandle::INUSE;
            break;
        }
    LegacyFileMutex().Unlock();
    if (!pFile)
    {
        // With every permanent handle busy, the open claims a temporary block that lasts until its
        // close. No other thread knows of it yet, so its in-use bit needs no lock.
        pFile = MSFile_ClaimHandle(0);
        if (!pFile)
            return 0;
        pFile->Flags |= tZQFileHandle::INUSE;
    }

    if (pFilename[0] == '*')
    {
        // Only a block the program registered opens; the name never gives an address.
        const void* pAddress = nullptr;
        uint32_t size = 0;
        if (!tMemoryFileSystem::FindMemoryFile(pFilename, pAddress, size))
        {
            ZQASSERTF(false, ("Incorrect parameters to memory mapped file '%s'", pFilename));
            GiveBack(pFile);
            return 0;
        }
        // The whole file counts as already buffered, and pBufferCurrent points into the registered
        // block itself. Nothing is copied, so that block must stay in place until the close.
        // BytesRead plus BytesRemaining stays equal to Size for such a file.
        pFile->Flags |= tZQFileHandle::MEMORY;
        pFile->Size = size;
        pFile->BytesRead = 0;
        pFile->BytesRemaining = size;
        // The const is dropped only to fit the field: reads copy out of this pointer, and Refill
        // writes to pBufferStart alone.
        pFile->pBufferCurrent = static_cast<unsigned char*>(const_cast<void*>(pAddress));
        return reinterpret_cast<unsigned long>(pFile);
    }

    const char* pPath = MSFile_ProcessPath(pFilename);
    const int32_t entry = *pPath ? DVDConvertPathToEntrynum(pPath) : -1;
    if (entry < 0)
    {
        GiveBack(pFile);
        return 0;
    }
    if (!DVDFastOpen(entry, &pFile->ioFileInfo))
    {
        // A folder of that name is not a file; anything else the disc should have opened.
        DVDDir dir;
        if (!DVDOpenDir(pPath, &dir))
            ZQASSERTF(false, ("7XJ;Filesystem failure! '%s'", pPath));
        else
            DVDCloseDir(&dir);
        GiveBack(pFile);
        return 0;
    }
    pFile->Size = pFile->ioFileInfo.length;
    pFile->BytesRead = 0;
    EmptyBuffer(pFile);
    LegacyFileMutex().Lock();
    ++s_nOpenFiles;
    LegacyFileMutex().Unlock();
    return reinterpret_cast<unsigned long>(pFile);
}

void ZQFile_Legacy_Close(unsigned long hFile)
{
    tZQFileHandle* pFile = LegacyHandle(hFile);
    if (!pFile)
        return;
    // The bit test and the count change share one lock. A permanent handle closed twice with no
    // open in between fails the test, so the count is not lowered twice.
    LegacyFileMutex().Lock();
    const bool bInUse = (pFile->Flags & tZQFileHandle::INUSE) != 0;
    const bool bDisc = bInUse && !(pFile->Flags & tZQFileHandle::MEMORY);
    if (bDisc)
        --s_nOpenFiles;
    LegacyFileMutex().Unlock();
    if (!bInUse)
    {
        ZQASSERTL(false, ASSERT_CONDITION, "pFile->Flags & ZQFILE_INUSE");
        return;
    }
    // The file is closed before the handle is given back: an open on another thread (a stream closed on the file
    // worker while the next one opens) may take the handle as soon as it is free.
    if (bDisc)
        DVDClose(&pFile->ioFileInfo);
    GiveBack(pFile);
}

// Returns the bytes copied, which is fewer than asked at the end of the file or when a refill
// fails. Priority matters only when the disc is needed.
long ZQFile_Legacy_ReadBytes(unsigned long hFile, void* pDest, long Bytes, tFileSystem::tFSPriority Priority)
{
    ZQASSERT(tZQFMV::tStream::GetStreamCount() == 0, "4;Reading files during movie playback");
    tZQFileHandle* pFile = LegacyHandle(hFile);
    if (!pFile)
    {
        ZQASSERT(false, "hFile");
        return 0;
    }
    unsigned char* pOut = static_cast<unsigned char*>(pDest);
    long copied = 0;
    while (Bytes > 0 && pFile->BytesRead < pFile->Size)
    {
        if (pFile->BytesRemaining == 0)
        {
            if (pFile->Flags & tZQFileHandle::MEMORY)
            {
                ZQASSERT(false, "ZQFile_ReadBytes :: Tried to read past end of in-memory file!");
                break;
            }
            if (!Refill(pFile, Priority))
                break;
        }
        // Each pass copies the smaller of the request and what is buffered. Asking for 100 with 40
        // buffered copies 40, refills, then copies 60.
        const uint32_t count = static_cast<unsigned long>(Bytes) < pFile->BytesRemaining ? static_cast<uint32_t>(Bytes)
                                                                                         : pFile->BytesRemaining;
        std::memcpy(pOut, pFile->pBufferCurrent, count);
        pFile->pBufferCurrent += count;
        pFile->BytesRemaining -= count;
        // The position moves with the copy, not with the refill; Refill relies on this to work out
        // its offset.
        pFile->BytesRead += count;
        pOut += count;
        copied += count;
        Bytes -= count;
    }
    return copied;
}

// Moves forward only and returns the new position. A refused move returns the old position, and a
// null handle gives -1.
long ZQFile_Legacy_AdvancePtr(unsigned long hFile, long Bytes)
{
    tZQFileHandle* pFile = LegacyHandle(hFile);
    if (!pFile)
    {
        ZQASSERT(false, "hFile");
        return -1;
    }
    // Keeps the position within a signed 32-bit offset, which is what the drive calls take. From
    // position 100 the largest move is 2147483547.
    if (Bytes < 0 || Bytes > static_cast<long>(INT32_MAX - pFile->BytesRead))
    {
        ZQASSERTF(false, ("6;Cannot move %ld bytes from position %u", Bytes, static_cast<unsigned>(pFile->BytesRead)));
        return pFile->BytesRead;
    }
    if (static_cast<unsigned long>(Bytes) <= pFile->BytesRemaining)
    {
        pFile->pBufferCurrent += Bytes;
        pFile->BytesRead += static_cast<uint32_t>(Bytes);
        pFile->BytesRemaining -= static_cast<uint32_t>(Bytes);
    }
    else if (pFile->Flags & tZQFileHandle::MEMORY)
        ZQASSERT(false, "ZQFile_AdvancePtr :: Tried to seek past end of in-memory file!");
    else
    {
        const uint32_t target = pFile->BytesRead + static_cast<uint32_t>(Bytes);
        // The seek only brings the drive near the target, rounded down to 4 bytes: 4099 seeks to
        // 4096, and Refill skips the other 3. Refill passes its own offset, so the new position
        // holds even if the seek is refused.
        if (DVDSeekAsyncPrio(&pFile->ioFileInfo, static_cast<int32_t>(target & ~3u), nullptr, 2))
            MSSys_DVDReadAsyncWait(&pFile->ioFileInfo);
        pFile->BytesRead = target;
        // The buffered bytes belong to the old position and would otherwise be handed out as data
        // from the new one.
        EmptyBuffer(pFile);
    }
    return pFile->BytesRead;
}

long ZQFile_Legacy_GetCurrentPtr(unsigned long hFile)
{
    return hFile ? static_cast<long>(LegacyHandle(hFile)->BytesRead) : 0;
}

long ZQFile_Legacy_GetSize(unsigned long hFile)
{
    return hFile ? static_cast<long>(LegacyHandle(hFile)->Size) : 0;
}

// The number returned is a stdio stream, not a tZQFileHandle. It belongs with
// ZQFile_Legacy_WriteBytes and ZQFile_Legacy_CloseCreate, never with the read functions or
// ZQFile_Legacy_Close.
unsigned long ZQFile_Legacy_Create(const char* pFilename)
{
    const char* pPath = MSFile_ProcessPath(pFilename);
    if (!*pPath)
        return 0;
    return reinterpret_cast<unsigned long>(DVDHost_OpenOutputFile(pPath, "wb"));
}

long ZQFile_Legacy_WriteBytes(unsigned long FileHandle, const void* pAddress, long Size)
{
    if (!FileHandle || Size < 0 || (!pAddress && Size > 0))
        return 0;
    // Written as one item of Size bytes, so the result is 1 for all of it or 0. A Size of 0 also
    // gives 0, because fwrite then reports no items.
    return std::fwrite(pAddress, static_cast<size_t>(Size), 1, LegacyStream(FileHandle)) == 1 ? 1 : 0;
}

void ZQFile_Legacy_CloseCreate(unsigned long FileHandle)
{
    if (FileHandle)
        std::fclose(LegacyStream(FileHandle));
}

bool ZQFile_Legacy_ForwardCreate(unsigned long)
{
    return true;
}

unsigned long ZQFile_Legacy_OpenCreate(const char*, bool)
{
    return 0;
}
