// The chain of file systems, their handle pools, the base behaviour of handles and searches, and the chain-wide
// operations (open, size, whole-file read, existence).
#include "ZQFile/ZQFile.h"

#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"
#include "ZQThread/ZQThread.h"

#include <climits>
#include <cstring>

// Keeps the linked list of file systems and offers each name to them in turn until one opens it. A
// file system links itself in when constructed and owns a fixed pool of handles; an open takes a
// free handle, lets it try the name, and gives it back through Close if it fails. A successful
// open hands the handle to the caller, who must Close it to return it to the pool. One mutex
// guards the links and the in-use marks and is released before a handle does its work, since
// opening one name may open another through the chain.
tFileSystem* tFileSystem::s_pRootFileSystem = nullptr;
tFileSystem::tFind tFileSystem::s_Find[tFileSystem::MAX_FIND];
long tFileSystem::s_NumFind = 0;

namespace
{
// Guards the chain's links and every pool; held only for a search or a test-and-set.
tZQMutex& FileMutex()
{
    // Built on first use, so a file system constructed during static initialisation elsewhere can
    // lock it whatever order the source files are initialised in.
    static tZQMutex s_FileMutex("tFileSystem Mutex");
    return s_FileMutex;
}

class tFileLock
{
  public:
    // Unlocks in the destructor, so a return from inside a locked loop, as in GetNextFindHandle,
    // still releases the mutex.
    tFileLock() { FileMutex().Lock(); }
    ~tFileLock() { FileMutex().Unlock(); }
    tFileLock(const tFileLock&) = delete;
    tFileLock& operator=(const tFileLock&) = delete;
};

void LogAccess(const char* pWhat, const char* pFilename)
{
    if (ZQSys_GetRegInt("SuppressFileAccessLogs", 0) != 0)
        return;
    ZQDebug_SetTTYColour(0xFFFF);
    ZQDebug_Printf("%s", pWhat);
    ZQDebug_Printf("%s\n", pFilename);
    ZQDebug_ResetTTYColour();
}

// Converts the caller's name into the chain's form; a name that does not fit is reported and opens nothing.
bool ChainName(const char* pFilename, char* pOut)
{
    if (!pFilename)
        return false;
    // pOut must hold MAX_PATH characters. The limit applies to the converted name, so a longer
    // input can still fit once its repeated slashes are merged.
    if (tFileSystem::ConvertFileName(pFilename, pOut))
        return true;
    ZQDebug_Printf("File name of %d characters refused (at most %d): %.64s...\n",
                   static_cast<int>(std::strlen(pFilename)), static_cast<int>(tFileSystem::MAX_PATH - 1), pFilename);
    return false;
}

bool SameIgnoringCase(const char* a, const char* aEnd, const char* b, const char* bEnd)
{
    // The ends are passed as pointers because a base name or extension is a slice of a longer
    // string with no terminator of its own. Only ASCII letters are folded.
    if (aEnd - a != bEnd - b)
        return false;
    for (; a < aEnd; ++a, ++b)
    {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
    }
    return true;
}

// One half of a find pattern against one half of a name: "*" matches anything, other text the same text.
bool PartMatches(const char* pPattern, const char* pPatternEnd, const char* pName, const char* pNameEnd)
{
    // Only a lone "*" is a wildcard; "a*" or "?" asserts and matches nothing.
    if (pPatternEnd - pPattern == 1 && *pPattern == '*')
        return true;
    for (const char* p = pPattern; p < pPatternEnd; ++p)
        if (*p == '*' || *p == '?')
        {
            ZQASSERT(false, "5;Currently no pattern matching in tFindHandle");
            return false;
        }
    return SameIgnoringCase(pPattern, pPatternEnd, pName, pNameEnd);
}
} // namespace

// ---- tFileHandle -----------------------------------------------------------------------------------------------

tFileSystem::tFileHandle::tFileHandle(tFileSystem* pFileSystem)
    : m_pFileSystem(pFileSystem), m_bInUse(false), m_pPolicyFileSystem(nullptr)
{
}

tFileSystem::tFileHandle::~tFileHandle() = default;

bool tFileSystem::tFileHandle::OpenWrite(const char*, unsigned long)
{
    return false;
}

bool tFileSystem::tFileHandle::SeekStart()
{
    return false;
}

bool tFileSystem::tFileHandle::Seek(long)
{
    return false;
}

bool tFileSystem::tFileHandle::SeekEnd()
{
    // Built on SeekForward, so a handle without absolute seeking still supports it: at position 40
    // of 100 it moves forward 60.
    return SeekForward(Length() - Position());
}

long tFileSystem::tFileHandle::Write(const void*, long)
{
    return 0;
}

uint32_t tFileSystem::tFileHandle::FileTime()
{
    return 0;
}

bool tFileSystem::tFileHandle::GetSize(const char* pFilename, long& rSize)
{
    // Uses CloseFile rather than Close, so the handle stays marked in use; tFileSystem::GetSize,
    // which took it from the pool, releases it.
    if (!OpenRead(pFilename, 0))
        return false;
    rSize = Length();
    CloseFile();
    return true;
}

void tFileSystem::tFileHandle::SetPriority(tFSPriority) {}

bool tFileSystem::tFileHandle::IsInMemory()
{
    return false;
}

bool tFileSystem::tFileHandle::Disconnect()
{
    return false;
}

bool tFileSystem::tFileHandle::Reconnect()
{
    return false;
}

bool tFileSystem::tFileHandle::IsValid()
{
    return true;
}

void tFileSystem::tFileHandle::Close()
{
    // A handle whose open failed is closed this way too. The IsOpen test keeps CloseFile from
    // running on a handle that holds nothing, where some handles assert.
    if (IsOpen())
        CloseFile();
    ReleaseHandle();
}

void tFileSystem::tFileHandle::ReleaseHandle()
{
    m_pFileSystem->ReleaseHandle(this);
}

// ---- tFindHandle, tFind, tStringCache --------------------------------------------------------------------------

tFileSystem::tFindHandle::tFindHandle(tFileSystem* pFileSystem)
    : m_pFileSystem(pFileSystem), m_bInUse(false), m_Result(), m_bResult(false)
{
}

tFileSystem::tFindHandle::~tFindHandle() = default;

void tFileSystem::tFindHandle::Close()
{
    CloseFind();
    m_pFileSystem->ReleaseFindHandle(this);
}

bool tFileSystem::tFindHandle::NameMatch(const char* pName, const char* pSpec)
{
    if (!pName || std::strcmp(pName, ".") == 0 || std::strcmp(pName, "..") == 0)
        return false;
    // An empty pattern accepts every name except the "." and ".." entries refused above.
    if (!pSpec || !*pSpec)
        return true;
    const char* pSpecDot = std::strchr(pSpec, '.');
    if (!pSpecDot)
    {
        ZQASSERT(false, "Find file requires . between file and extension");
        return false;
    }
    const char* pNameEnd = pName + std::strlen(pName);
    // Both texts are split at their first dot, so "a.b.txt" has the extension "b.txt" and does not
    // match "*.txt". A name without a dot has an empty extension, which "*.*" accepts.
    const char* pNameDot = std::strchr(pName, '.');
    const char* pBaseEnd = pNameDot ? pNameDot : pNameEnd;
    const char* pExtension = pNameDot ? pNameDot + 1 : pNameEnd;
    return PartMatches(pSpec, pSpecDot, pName, pBaseEnd) &&
           PartMatches(pSpecDot + 1, pSpecDot + std::strlen(pSpecDot), pExtension, pNameEnd);
}

void tFileSystem::tStringCache::Reset()
{
    for (tBuffer* pBuffer = m_pRoot; pBuffer;)
    {
        // The link is read before the release, as it lies inside the buffer being freed.
        tBuffer* pNext = pBuffer->m_pNext;
        tZODov::Release(pBuffer);
        pBuffer = pNext;
    }
    m_pRoot = nullptr;
    m_pLast = nullptr;
}

tFileSystem::tFind::tFind()
    : m_pFileSystem(nullptr), m_pFindHandle(nullptr), m_bCombineFileSystems(false), m_bResult(false), m_Result(),
      m_SearchSpec(), m_Flags(0), m_bInUse(false)
{
}

void tFileSystem::tFind::Close()
{
    m_NameCache.Reset();
    if (m_pFindHandle)
    {
        // Closing the find handle takes the file mutex itself in ReleaseFindHandle, so it happens
        // before the lock below.
        m_pFindHandle->Close();
        m_pFindHandle = nullptr;
    }
    m_pFileSystem = nullptr;
    m_bResult = false;
    tFileLock lock;
    // The test lets Close be called twice without lowering s_NumFind twice.
    if (m_bInUse)
    {
        m_bInUse = false;
        --s_NumFind;
    }
}

void tFileSystem::ReleaseFind(tFind* pFind)
{
    if (pFind)
        pFind->Close();
}

// ---- tFileSystem -----------------------------------------------------------------------------------------------

tFileSystem::tFileSystem()
    : m_NumHandles(0), m_pFileHandles(), m_NumFindHandles(0), m_pFindHandles(), m_pPrev(nullptr), m_pNext(nullptr)
{
    // The pools are still all null here. A virtual call from this constructor would not reach the
    // derived class's CreateFileHandle, so derived constructors call CreateFileHandles themselves.
    LinkFileSystem(this);
}

tFileSystem::~tFileSystem()
{
    // Leaves the chain before its handles are deleted, so a search that starts afterwards cannot
    // reach them.
    UnlinkFileSystem(this);
    for (tFileHandle*& pHandle : m_pFileHandles)
    {
        delete pHandle;
        pHandle = nullptr;
    }
    for (tFindHandle*& pHandle : m_pFindHandles)
    {
        delete pHandle;
        pHandle = nullptr;
    }
}

tFileSystem::tFindHandle* tFileSystem::CreateFindHandle()
{
    // A file system that keeps this default has a pool of nulls, and GetNextFindHandle then
    // returns null for it.
    return nullptr;
}

void tFileSystem::SetRetryPolicy(bool, bool, const char*, const char*, const char*, const char*) {}

bool tFileSystem::GetRetryPolicy(bool& rbAllowRetry, bool& rbAllowRestart, const char*& rpTitleMessage,
                                 const char*& rpReinsertMessage, const char*& rpRetryButton,
                                 const char*& rpRestartButton)
{
    // Every output is set even though there is no policy, so a caller that ignores the result
    // reads no uninitialised values.
    rbAllowRetry = false;
    rbAllowRestart = false;
    rpTitleMessage = nullptr;
    rpReinsertMessage = nullptr;
    rpRetryButton = nullptr;
    rpRestartButton = nullptr;
    return false;
}

bool tFileSystem::DoCreatePath(const char*)
{
    return false;
}

bool tFileSystem::FSFileExists(const char* pFilename)
{
    tFileHandle* pHandle = GetNextHandle();
    if (!pHandle)
        return false;
    const bool bOpened = pHandle->OpenRead(pFilename, 0);
    // Runs whether or not the open succeeded: it closes what was opened and returns the handle to
    // the pool.
    pHandle->Close();
    return bOpened;
}

void tFileSystem::CreateFileHandles()
{
    for (tFileHandle*& pHandle : m_pFileHandles)
        pHandle = CreateFileHandle();
}

void tFileSystem::CreateFindHandles()
{
    for (tFindHandle*& pHandle : m_pFindHandles)
        pHandle = CreateFindHandle();
}

void tFileSystem::LinkFileSystem(tFileSystem* pFileSystem)
{
    tFileLock lock;
    // New file systems go to the front, so the last one constructed is asked first: constructing A
    // and then B gives B, A. Construction order therefore decides which one answers for a name
    // they both have.
    pFileSystem->m_pNext = s_pRootFileSystem;
    pFileSystem->m_pPrev = nullptr;
    if (s_pRootFileSystem)
        s_pRootFileSystem->m_pPrev = pFileSystem;
    s_pRootFileSystem = pFileSystem;
}

void tFileSystem::UnlinkFileSystem(tFileSystem* pFileSystem)
{
    tFileLock lock;
    if (pFileSystem->m_pPrev)
        pFileSystem->m_pPrev->m_pNext = pFileSystem->m_pNext;
    else
    {
        ZQASSERT(s_pRootFileSystem == pFileSystem, "7ZX;No previous filesystem, but we are not the root");
        // The test keeps a file system that is not in the chain from replacing the root with its
        // own null link.
        if (s_pRootFileSystem == pFileSystem)
            s_pRootFileSystem = pFileSystem->m_pNext;
    }
    if (pFileSystem->m_pNext)
        pFileSystem->m_pNext->m_pPrev = pFileSystem->m_pPrev;
    pFileSystem->m_pPrev = nullptr;
    pFileSystem->m_pNext = nullptr;
}

tFileSystem::tFileHandle* tFileSystem::GetNextHandle()
{
    tFileHandle* pFound = nullptr;
    long inUse = 0;
    {
        tFileLock lock;
        // Finding a free handle and marking it happen under one lock, so two threads cannot take
        // the same one. Null entries, left where no handle was created, are skipped.
        for (tFileHandle* pHandle : m_pFileHandles)
            if (pHandle && !pHandle->GetInUse())
            {
                pHandle->SetInUse(true);
                ++m_NumHandles;
                pFound = pHandle;
                break;
            }
        // Copied under the lock so that the asserts below can report it after the mutex is
        // released. The count includes the handle just taken: the 16th gives the first warning,
        // the 24th the stronger one.
        inUse = m_NumHandles;
    }
    if (!pFound)
    {
        ZQASSERTF(false, ("7;Out of file handles, all %d are in use\nAre files being closed properly when nolonger "
                          "needed?",
                          static_cast<int>(MAX_FILE_HANDLES)));
        return nullptr;
    }
    if (inUse >= 24)
        ZQASSERTF(false, ("6;Using %d out of %d file handles\nAre files being closed properly when no longer needed?",
                          static_cast<int>(inUse), static_cast<int>(MAX_FILE_HANDLES)));
    else if (inUse >= 16)
        ZQASSERTF(false, ("4;Using %d out of %d file handles\nAre files being closed properly when no longer needed?",
                          static_cast<int>(inUse), static_cast<int>(MAX_FILE_HANDLES)));
    return pFound;
}

void tFileSystem::ReleaseHandle(tFileHandle* pHandle)
{
    if (!pHandle)
        return;
    tFileLock lock;
    // Releasing a handle twice has no effect the second time, which keeps m_NumHandles equal to
    // the number of marked handles.
    if (pHandle->GetInUse())
    {
        pHandle->SetInUse(false);
        --m_NumHandles;
    }
}

tFileSystem::tFindHandle* tFileSystem::GetNextFindHandle()
{
    tFileLock lock;
    for (tFindHandle* pHandle : m_pFindHandles)
        if (pHandle && !pHandle->GetInUse())
        {
            pHandle->SetInUse(true);
            ++m_NumFindHandles;
            return pHandle;
        }
    return nullptr;
}

void tFileSystem::ReleaseFindHandle(tFindHandle* pHandle)
{
    if (!pHandle)
        return;
    tFileLock lock;
    if (pHandle->GetInUse())
    {
        pHandle->SetInUse(false);
        --m_NumFindHandles;
    }
}

long tFileSystem::GetNumHandles() const
{
    tFileLock lock;
    return m_NumHandles;
}

// ---- Chain operations ------------------------------------------------------------------------------------------

bool tFileSystem::ConvertFileName(const char* pIn, char* pOut)
{
    long used = 0;
    for (const char* p = pIn; *p; ++p)
    {
        // Either slash becomes a backslash, and a run of them becomes one: "a//b/\c" gives
        // "a\b\c". A leading double slash is reduced to one as well.
        const char c = *p == '/' ? '\\' : *p;
        if (c == '\\' && used > 0 && pOut[used - 1] == '\\')
            continue;
        // One place is kept for the terminator. A name that is too long leaves pOut empty rather
        // than cut short, so a shortened name cannot open a different file.
        if (used >= MAX_PATH - 1)
        {
            pOut[0] = '\0';
            return false;
        }
        pOut[used++] = c;
    }
    pOut[used] = '\0';
    return true;
}

bool tFileSystem::ConvertForwardSlash(const char* pIn, char* pOut)
{
    return ConvertFileName(pIn, pOut);
}

tFileSystem::tFileHandle* tFileSystem::OpenRead(const char* pFilename, unsigned long Flag, tFileSystem* pBaseFilesystem)
{
    // Only searches of the whole chain are logged; one that starts at a given file system is not.
    if (pFilename && !pBaseFilesystem)
        LogAccess("Open file: ", pFilename);
    char name[MAX_PATH];
    if (!ChainName(pFilename, name))
        return nullptr;
    for (tFileSystem* pFS = pBaseFilesystem ? pBaseFilesystem : s_pRootFileSystem; pFS; pFS = pFS->m_pNext)
    {
        if (!(pFS->GetFileSystemFlags() & FSFLAG_READ))
            continue;
        tFileHandle* pHandle = pFS->GetNextHandle();
        // A file system with no free handle is passed over, so a file that only it holds is
        // reported as not found.
        if (!pHandle)
            continue;
        if (pHandle->OpenRead(name, Flag))
            return pHandle;
        pHandle->Close();
    }
    return nullptr;
}

void tFileSystem::OpenReadAsync(const char* pFilename, tOpenCallback pCallback, void* pUser, unsigned long Flag,
                                tFileSystem* pBaseFilesystem)
{
    if (pFilename && !pBaseFilesystem)
        LogAccess("Open file: ", pFilename);
    char name[MAX_PATH];
    if (ChainName(pFilename, name))
        for (tFileSystem* pFS = pBaseFilesystem ? pBaseFilesystem : s_pRootFileSystem; pFS; pFS = pFS->m_pNext)
        {
            const uint32_t flags = pFS->GetFileSystemFlags();
            // Both flags are needed, so the combined bits are compared instead of tested for being
            // non-zero.
            if ((flags & (FSFLAG_READ | FSFLAG_ASYNC)) != (FSFLAG_READ | FSFLAG_ASYNC))
                continue;
            tFileHandle* pHandle = pFS->GetNextHandle();
            if (!pHandle)
                continue;
            pHandle->OpenReadAsync(name, pCallback, pUser, Flag);
            // The first suitable file system with a free handle gets the request for good; later
            // ones are not tried if its open fails.
            return;
        }
    // With no taker, the callback runs with a null handle before this function returns, so callers
    // must be ready for it during the call.
    if (pCallback)
        pCallback(nullptr, pUser);
}

tFileSystem::tFileHandle* tFileSystem::OpenWrite(const char* pFilename, unsigned long Flag,
                                                 tFileSystem* pBaseFilesystem)
{
    if (pFilename && !pBaseFilesystem)
        LogAccess("Write file: ", pFilename);
    char name[MAX_PATH];
    if (!ChainName(pFilename, name))
        return nullptr;
    for (tFileSystem* pFS = pBaseFilesystem ? pBaseFilesystem : s_pRootFileSystem; pFS; pFS = pFS->m_pNext)
    {
        if (!(pFS->GetFileSystemFlags() & FSFLAG_WRITE))
            continue;
        tFileHandle* pHandle = pFS->GetNextHandle();
        if (!pHandle)
            continue;
        if (pHandle->OpenWrite(name, Flag))
            return pHandle;
        // Releases the handle without closing it, so an OpenWrite that returns false must leave
        // nothing open.
        pFS->ReleaseHandle(pHandle);
    }
    return nullptr;
}

bool tFileSystem::GetSize(const char* pFilename, long& rSize)
{
    char name[MAX_PATH];
    if (!ChainName(pFilename, name))
        return false;
    for (tFileSystem* pFS = s_pRootFileSystem; pFS; pFS = pFS->m_pNext)
    {
        if (!(pFS->GetFileSystemFlags() & FSFLAG_READ))
            continue;
        tFileHandle* pHandle = pFS->GetNextHandle();
        if (!pHandle)
            continue;
        const bool bFound = pHandle->GetSize(name, rSize);
        // The handle has already closed the file in its own GetSize, so only its place in the pool
        // is given back.
        pFS->ReleaseHandle(pHandle);
        if (bFound)
            return true;
    }
    return false;
}

// A non-zero MemType claims a buffer that the caller must release; zero reads into the caller's
// rpBuffer, which must hold the file plus ExtraSpace. A result of 0 means either failure or an
// empty file.
long tFileSystem::ReadAll(const char* pFilename, unsigned long MemType, void*& rpBuffer, long ExtraSpace)
{
    tFileHandle* pHandle = OpenRead(pFilename, 0, nullptr);
    if (!pHandle)
    {
        if (MemType)
            rpBuffer = nullptr;
        return 0;
    }
    const long size = pHandle->Length();
    // Compares by subtraction because size + ExtraSpace could itself overflow where long has 32
    // bits.
    if (size < 0 || ExtraSpace < 0 || size > INT32_MAX - ExtraSpace)
    {
        ZQASSERTF(false, ("7;File '%s' of %ld bytes and %ld more cannot be read whole", pFilename, size, ExtraSpace));
        pHandle->Close();
        if (MemType)
            rpBuffer = nullptr;
        return 0;
    }

    bool bClaimed = false;
    if (MemType)
    {
        rpBuffer =
            tZODov::Claim(static_cast<int32_t>(size + ExtraSpace), static_cast<uint32_t>(MemType), __LINE__, __FILE__);
        ZQASSERTF(rpBuffer,
                  ("Claim failed %u bytes + %d extra", static_cast<unsigned>(size), static_cast<int>(ExtraSpace)));
        // Remembers who owns the buffer: after a short read, only one claimed here is released,
        // and the caller's own is left alone.
        bClaimed = rpBuffer != nullptr;
    }
    else
        ZQASSERT(rpBuffer, "MemType was zero, but provided pointer is NULL");
    if (!rpBuffer)
    {
        pHandle->Close();
        return 0;
    }

    const long read = size > 0 ? pHandle->Read(rpBuffer, size) : 0;
    pHandle->Close();
    if (read != size)
    {
        ZQASSERTF(false, ("7ZX;Couldn't read whole file '%s'", pFilename));
        if (bClaimed)
        {
            tZODov::Release(rpBuffer);
            rpBuffer = nullptr;
        }
        return 0;
    }
    // The extra bytes are zeroed but not counted in the result. A 10-byte text read with
    // ExtraSpace 1 takes 11 bytes, ends in a zero and returns 10.
    if (ExtraSpace > 0)
        std::memset(static_cast<char*>(rpBuffer) + size, 0, static_cast<size_t>(ExtraSpace));
    return size;
}

bool tFileSystem::FileExists(const char* pFilename)
{
    char name[MAX_PATH];
    if (!ChainName(pFilename, name))
        return false;
    for (tFileSystem* pFS = s_pRootFileSystem; pFS; pFS = pFS->m_pNext)
        if (pFS->FSFileExists(name))
            return true;
    return false;
}
