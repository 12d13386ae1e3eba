// Memory files: blocks the program registers, opened by the key their registration handed out. The keys start at
// a random value, so a name that data makes up does not find a block by counting.
#include "ZQFile/ZQFile.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <unordered_map>

namespace
{
struct tBlock
{
    const void* pAddress;
    uint32_t Size;
};

std::mutex s_BlockMutex;
std::unordered_map<uint32_t, tBlock>& Blocks()
{
    static std::unordered_map<uint32_t, tBlock> s_Blocks;
    return s_Blocks;
}
uint32_t s_NextKey = 0;
bool s_bKeysSeeded = false;

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads 1 to 8 hexadecimal digits; the text after them is left to the caller.
bool ReadHex(const char*& p, uint32_t& value)
{
    value = 0;
    int digits = 0;
    for (int digit; (digit = HexDigit(*p)) >= 0; ++p)
    {
        if (++digits > 8)
            return false;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return digits > 0;
}

// The key and size of a memory path: '*', the key, ',' and the size; any text after the size is ignored, as a
// name that had an extension added to it still names its block.
bool ParseMemoryPath(const char* pPath, uint32_t& key, uint32_t& size)
{
    if (!pPath || *pPath != '*')
        return false;
    const char* p = pPath + 1;
    if (!ReadHex(p, key) || *p != ',')
        return false;
    ++p;
    return ReadHex(p, size);
}
} // namespace

char* tMemoryFileSystem::MakeMemoryFilePath(char* pResult, const void* pAddress, long Size)
{
    if (Size < 0 || Size > INT32_MAX || (!pAddress && Size > 0))
    {
        ZQASSERTF(false, ("6;A block of %ld bytes at %p cannot be a memory file", Size, pAddress));
        std::snprintf(pResult, MEMPATH_SIZE, "*");
        return pResult;
    }
    uint32_t key;
    {
        std::lock_guard<std::mutex> lock(s_BlockMutex);
        if (!s_bKeysSeeded)
        {
            s_NextKey = std::random_device()();
            s_bKeysSeeded = true;
        }
        do
            key = s_NextKey++;
        while (key == 0 || Blocks().count(key) != 0);
        Blocks()[key] = tBlock{pAddress, static_cast<uint32_t>(Size)};
    }
    std::snprintf(pResult, MEMPATH_SIZE, "*%08x,%x", static_cast<unsigned>(key), static_cast<unsigned>(Size));
    return pResult;
}

void tMemoryFileSystem::ForgetMemoryFilePath(const char* pPath)
{
    uint32_t key, size;
    if (!ParseMemoryPath(pPath, key, size))
        return;
    std::lock_guard<std::mutex> lock(s_BlockMutex);
    const auto found = Blocks().find(key);
    if (found != Blocks().end() && found->second.Size == size)
        Blocks().erase(found);
}

bool tMemoryFileSystem::FindMemoryFile(const char* pPath, const void*& rpAddress, uint32_t& rSize)
{
    uint32_t key, size;
    if (!ParseMemoryPath(pPath, key, size))
        return false;
    std::lock_guard<std::mutex> lock(s_BlockMutex);
    const auto found = Blocks().find(key);
    if (found == Blocks().end() || found->second.Size != size)
        return false;
    rpAddress = found->second.pAddress;
    rSize = found->second.Size;
    return true;
}

tMemoryFileSystem::tMemoryFileSystem()
{
    CreateFileHandles();
}

tFileSystem::tFileHandle* tMemoryFileSystem::CreateFileHandle()
{
    return ZQNEW(tZODov::NORMAL) tMemoryFileHandle(this);
}

tMemoryFileSystem::tMemoryFileHandle::tMemoryFileHandle(tFileSystem* pFileSystem)
    : tFileHandle(pFileSystem), m_pBase(nullptr), m_Length(0), m_Position(0)
{
}

void tMemoryFileSystem::tMemoryFileHandle::CloseFile()
{
    m_pBase = nullptr;
}

bool tMemoryFileSystem::tMemoryFileHandle::OpenRead(const char* pFilename, unsigned long)
{
    const void* pAddress = nullptr;
    uint32_t size = 0;
    if (!FindMemoryFile(pFilename, pAddress, size))
        return false;
    // An empty block still opens: a non-null base marks the handle open.
    static const unsigned char s_Empty = 0;
    m_pBase = pAddress ? static_cast<const unsigned char*>(pAddress) : &s_Empty;
    m_Length = size;
    m_Position = 0;
    return true;
}

bool tMemoryFileSystem::tMemoryFileHandle::SeekForward(long Offset)
{
    if (Offset < 0 || static_cast<unsigned long>(Offset) > m_Length - m_Position)
        return false;
    m_Position += static_cast<uint32_t>(Offset);
    return true;
}

long tMemoryFileSystem::tMemoryFileHandle::Read(void* pDest, long Bytes)
{
    if (!m_pBase || Bytes < 0 || static_cast<unsigned long>(Bytes) > m_Length - m_Position)
        return 0;
    if (Bytes > 0)
        std::memcpy(pDest, m_pBase + m_Position, static_cast<size_t>(Bytes));
    m_Position += static_cast<uint32_t>(Bytes);
    return Bytes;
}

char* ZQFile_CreateMemPath(const void* pAddress, long Size, char* pResult)
{
    return tMemoryFileSystem::MakeMemoryFilePath(pResult, pAddress, Size);
}

void ZQFile_ReleaseMemPath(const char* pPath)
{
    tMemoryFileSystem::ForgetMemoryFilePath(pPath);
}
