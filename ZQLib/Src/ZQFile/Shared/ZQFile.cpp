// The ZQFile_ functions: the file interface the rest of the program uses, over the chain of file systems. Before
// each blocking access a background load gets the chance to yield; memory files never block.
#include "ZQFile/ZQFile.h"

#include "LoadingManager/LoadingManager.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdio>
#include <cstring>

namespace
{
// Callers hold tFileHandle pointers carried in an unsigned long, so that type must be as wide as a
// pointer. Nothing is checked here: each caller tests for 0 first.
tFileSystem::tFileHandle* Handle(unsigned long FileHandle)
{
    return reinterpret_cast<tFileSystem::tFileHandle*>(FileHandle);
}

// A null pointer becomes 0, the value the functions below take as no file.
unsigned long Value(tFileSystem::tFileHandle* pHandle)
{
    return reinterpret_cast<unsigned long>(pHandle);
}

// A leading '*' marks a memory file. A null name does not count as one, so it still goes through
// the suspend check.
bool IsMemoryPath(const char* pFilename)
{
    return pFilename && pFilename[0] == '*';
}

// Lets a suspended background load yield to the main thread before a blocking disc access.
void SuspendCheck()
{
    tLoadingManager::LoadingSuspendedCheck(tLoadingManager::SUSPEND_CHECK_OTHER);
}

void SuspendCheckUnlessMemory(const char* pFilename)
{
    if (!IsMemoryPath(pFilename))
        SuspendCheck();
}
} // namespace

unsigned long ZQFile_Open(const char* pFilename)
{
    SuspendCheckUnlessMemory(pFilename);
    return Value(tFileSystem::OpenRead(pFilename, 0, nullptr));
}

// Gives -1 on failure, which keeps it apart from an empty file's 0; the overload that takes a
// handle gives 0 when there is no handle.
long ZQFile_GetSize(const char* pFilename)
{
    SuspendCheckUnlessMemory(pFilename);
    long size = 0;
    return tFileSystem::GetSize(pFilename, size) ? size : -1;
}

long ZQFile_GetSize(unsigned long FileHandle)
{
    return FileHandle ? Handle(FileHandle)->Length() : 0;
}

long ZQFile_ReadAll(const char* pFilename, long MemType, void** ppAddress, long ExtraSpace)
{
    SuspendCheckUnlessMemory(pFilename);
    // The caller's pointer works both ways: its value goes in as the buffer, and whatever pBuffer
    // holds after ReadAll is stored back, also when the read fails.
    void* pBuffer = ppAddress ? *ppAddress : nullptr;
    const long size = tFileSystem::ReadAll(pFilename, static_cast<unsigned long>(MemType), pBuffer, ExtraSpace);
    if (ppAddress)
        *ppAddress = pBuffer;
    return size;
}

long ZQFile_ReadBytes(unsigned long FileHandle, void* pDest, long Bytes)
{
    if (!FileHandle)
        return 0;
    tFileSystem::tFileHandle* pHandle = Handle(FileHandle);
    if (!pHandle->IsInMemory())
        SuspendCheck();
    const long length = pHandle->Length();
    const long position = pHandle->Position();
    ZQASSERT(position <= length, "7;File position is greater than file size");
    const long remaining = length - position;
    // With a length of 100 and a position of 90, a request for 32 bytes is cut to the remaining
    // 10. At position 110 the remainder is -10, which the test below turns into 0 bytes read.
    const long count = Bytes < remaining ? Bytes : remaining;
    // A negative count (asked for, or left by a position past the end) reads nothing.
    if (count < 0)
    {
        ZQASSERT(false, "7;Trying to read negative number of bytes");
        return 0;
    }
    return pHandle->Read(pDest, count);
}

bool ZQFile_AdvancePtr(unsigned long FileHandle, long Size)
{
    if (!FileHandle)
        return false;
    tFileSystem::tFileHandle* pHandle = Handle(FileHandle);
    if (!pHandle->IsInMemory())
        SuspendCheck();
    return pHandle->SeekForward(Size);
}

long ZQFile_GetCurrentPtr(unsigned long FileHandle)
{
    return FileHandle ? Handle(FileHandle)->Position() : 0;
}

void ZQFile_Close(unsigned long FileHandle)
{
    if (FileHandle)
        Handle(FileHandle)->Close();
}

// Opening for writing, and the writes that follow, make no suspend check, unlike the reading
// functions.
unsigned long ZQFile_Create(const char* pFilename)
{
    return Value(tFileSystem::OpenWrite(pFilename, 1, nullptr));
}

long ZQFile_WriteBytes(unsigned long FileHandle, const void* pAddress, long Size)
{
    return FileHandle ? Handle(FileHandle)->Write(pAddress, Size) : 0;
}

void ZQFile_CloseCreate(unsigned long FileHandle)
{
    if (FileHandle)
        Handle(FileHandle)->Close();
}

bool ZQFile_Exists(const char* pFilename)
{
    SuspendCheckUnlessMemory(pFilename);
    return tFileSystem::FileExists(pFilename);
}

// pResult may be the same buffer as pFilename. It needs room for both strings, the dot and the
// terminator: "data" with "bin" takes 4 + 1 + 3 + 1 = 9 bytes.
void ZQFile_AddExtension(const char* pFilename, const char* pExtension, char* pResult)
{
    ZQASSERTL(pFilename, ASSERT_CONDITION, "pFilename");
    ZQASSERTL(pExtension, ASSERT_CONDITION, "pExtension");
    ZQASSERTL(pResult, ASSERT_CONDITION, "pResult");
    if (!pResult)
        return;
    if (!pFilename || !pExtension)
    {
        pResult[0] = '\0';
        return;
    }
    if (std::strchr(pFilename, '.'))
    {
        if (pResult != pFilename)
            std::memmove(pResult, pFilename, std::strlen(pFilename) + 1);
        return;
    }
    // Both lengths are taken before anything is written, since in place the dot overwrites the
    // name's terminator.
    const size_t nameLength = std::strlen(pFilename), extensionLength = std::strlen(pExtension);
    std::memmove(pResult, pFilename, nameLength);
    pResult[nameLength] = '.';
    std::memmove(pResult + nameLength + 1, pExtension, extensionLength + 1);
}
