// The disc file system over the handle-based disc layer, its folder listing, and the file start-up.
#include "ZQFile/ZQFileLegacy.h"

#include "ZODov/ZODov.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSys/ZQSys.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// Valid only for handles made by ZQFile_Legacy_Create; a disc handle is a different structure
// behind the same integer type.
std::FILE* Stream(unsigned long FileHandle)
{
    return reinterpret_cast<std::FILE*>(FileHandle);
}
} // namespace

// ---- tWIILegacyFileSystem --------------------------------------------------------------------------------------

tWIILegacyFileSystem::tWIILegacyFileSystem()
{
    // By now the object is a tWIILegacyFileSystem, so virtual calls made from here reach this
    // class's overrides. From the base constructor they would not.
    CreateFileHandles();
    CreateFindHandles();
}

tFileSystem::tFileHandle* tWIILegacyFileSystem::CreateFileHandle()
{
    return ZQNEW(tZODov::NORMAL) tLegacyFileHandle(this);
}

tFileSystem::tFindHandle* tWIILegacyFileSystem::CreateFindHandle()
{
    return ZQNEW(tZODov::NORMAL) tWIINativeFindHandle(this);
}

bool tWIILegacyFileSystem::FSFileExists(const char* pFilename)
{
    // Looks the name up in the disc's file table without opening it, so no handle is used. An
    // empty result, from an empty or overlong name, counts as not found.
    const char* pPath = MSFile_ProcessPath(pFilename);
    return *pPath && DVDConvertPathToEntrynum(pPath) != -1;
}

// ---- tLegacyFileHandle -----------------------------------------------------------------------------------------

tWIILegacyFileSystem::tLegacyFileHandle::tLegacyFileHandle(tFileSystem* pFileSystem)
    : tFileHandle(pFileSystem), m_LegacyHandle(0), m_bCreate(false), m_Priority(FSPRIORITY_Normal)
{
}

bool tWIILegacyFileSystem::tLegacyFileHandle::OpenRead(const char* pFilename, unsigned long)
{
    // m_bCreate says what m_LegacyHandle holds: a disc handle when false, a stdio stream when
    // true. The two must be set together, since the other methods choose their calls by it. An
    // earlier handle is overwritten here, not closed, so CloseFile comes first.
    m_LegacyHandle = ZQFile_Legacy_Open(pFilename);
    m_bCreate = false;
    return IsOpen();
}

bool tWIILegacyFileSystem::tLegacyFileHandle::OpenWrite(const char* pFilename, unsigned long Flag)
{
    // Only the low two bits choose. Flags 2 and 6 both give 2 and go to ZQFile_Legacy_OpenCreate,
    // which returns 0 for any name, so the open fails; 0, 1 and 3 create a file.
    m_LegacyHandle = (Flag & 3) == 2 ? ZQFile_Legacy_OpenCreate(pFilename, false) : ZQFile_Legacy_Create(pFilename);
    m_bCreate = true;
    return IsOpen();
}

void tWIILegacyFileSystem::tLegacyFileHandle::CloseFile()
{
    // Each kind of handle must go to its own close function. Both ignore 0, so closing twice or
    // after a failed open does nothing.
    if (m_bCreate)
        ZQFile_Legacy_CloseCreate(m_LegacyHandle);
    else
        ZQFile_Legacy_Close(m_LegacyHandle);
    m_LegacyHandle = 0;
}

// A file being written measures as far as it has been written.
long tWIILegacyFileSystem::tLegacyFileHandle::Length() const
{
    if (m_bCreate)
        return m_LegacyHandle ? std::ftell(Stream(m_LegacyHandle)) : 0;
    return ZQFile_Legacy_GetSize(m_LegacyHandle);
}

long tWIILegacyFileSystem::tLegacyFileHandle::Position() const
{
    if (m_bCreate)
        return m_LegacyHandle ? std::ftell(Stream(m_LegacyHandle)) : 0;
    return ZQFile_Legacy_GetCurrentPtr(m_LegacyHandle);
}

bool tWIILegacyFileSystem::tLegacyFileHandle::SeekForward(long Offset)
{
    if (m_bCreate || !m_LegacyHandle)
        return false;
    return ZQFile_Legacy_AdvancePtr(m_LegacyHandle, Offset) != 0;
}

bool tWIILegacyFileSystem::tLegacyFileHandle::SeekEnd()
{
    return m_bCreate ? ZQFile_Legacy_ForwardCreate(m_LegacyHandle) : false;
}

long tWIILegacyFileSystem::tLegacyFileHandle::Read(void* pDest, long Bytes)
{
    if (m_bCreate || !m_LegacyHandle)
        return 0;
    // A file opened for writing never gets here, as its stream must not be taken for a disc
    // handle.
    return ZQFile_Legacy_ReadBytes(m_LegacyHandle, pDest, Bytes, m_Priority);
}

long tWIILegacyFileSystem::tLegacyFileHandle::Write(const void* pSource, long Bytes)
{
    if (!m_bCreate || !m_LegacyHandle)
        return 0;
    // Turns the layer's 1 or 0 into a byte count, so the caller sees all of Bytes or 0, never a
    // part.
    return ZQFile_Legacy_WriteBytes(m_LegacyHandle, pSource, Bytes) == 1 ? Bytes : 0;
}

// ---- tWIINativeFindHandle --------------------------------------------------------------------------------------

tWIILegacyFileSystem::tWIINativeFindHandle::tWIINativeFindHandle(tFileSystem* pFileSystem)
    : tFindHandle(pFileSystem), m_SearchFormat(), m_bValid(false), m_DVDDir(), m_Flags(0)
{
}

bool tWIILegacyFileSystem::tWIINativeFindHandle::Find(const char* pSpec, unsigned long Flags)
{
    // Ends an earlier search first, because opening a folder below reuses m_DVDDir.
    CloseFind();
    if (!pSpec)
        return false;
    // Splits at the last slash of either kind: "data\*.pak" searches folder "data" for "*.pak".
    // Without a slash the whole text is the folder and the pattern is "*.*", so a bare "*.pak" is
    // taken as a folder name.
    const char* pSlash = std::strrchr(pSpec, '\\');
    if (const char* pForward = std::strrchr(pSpec, '/'); pForward && (!pSlash || pForward > pSlash))
        pSlash = pForward;
    char folder[256];
    int written;
    if (pSlash)
    {
        written = std::snprintf(m_SearchFormat, sizeof m_SearchFormat, "%s", pSlash + 1);
        std::snprintf(folder, sizeof folder, "%.*s", static_cast<int>(pSlash - pSpec), pSpec);
    }
    else
    {
        written = std::snprintf(m_SearchFormat, sizeof m_SearchFormat, "%s", "*.*");
        std::snprintf(folder, sizeof folder, "%s", pSpec);
    }
    // A cut-off pattern or folder could match the wrong entries, so text that does not fit fails
    // before the disc is asked. Folder names of up to 255 characters pass.
    if (written < 0 || static_cast<size_t>(written) >= sizeof m_SearchFormat ||
        (pSlash && pSlash - pSpec >= static_cast<long>(sizeof folder)) ||
        (!pSlash && std::strlen(pSpec) >= sizeof folder))
        return false;
    if (!DVDOpenDir(MSFile_ProcessPath(folder), &m_DVDDir))
        return false;
    // Set only once the folder is open, as CloseFind closes m_DVDDir on the strength of it.
    m_bValid = true;
    m_Flags = Flags;
    // Moves straight to the first match, so false means either no such folder or nothing in it
    // that fits.
    return Next();
}

bool tWIILegacyFileSystem::tWIINativeFindHandle::Next()
{
    if (!m_bValid)
        return false;
    // Pattern and entry names are both split at their first dot: "a.tar.gz" has base "a" and
    // extension "tar.gz". A pattern without a dot finds nothing.
    const char* pDot = std::strchr(m_SearchFormat, '.');
    if (!pDot)
    {
        ZQASSERT(false, "Find file requires . between file and extension");
        return false;
    }
    const size_t baseLength = static_cast<size_t>(pDot - m_SearchFormat);
    const char* pExtension = pDot + 1;
    DVDDirEntry entry;
    // The folder stays open between calls, so each search step goes on after the last match.
    while (DVDReadDir(&m_DVDDir, &entry))
    {
        // Folders and files each need their own flag; with neither set, every entry is passed
        // over.
        if (entry.isDir ? !(m_Flags & FIND_FOLDERS) : !(m_Flags & FIND_FILES))
            continue;
        // A star is a wildcard only when it is the whole base. Any other base is compared letter
        // by letter, ignoring case, over the pattern's length.
        const bool bAnyBase = baseLength == 1 && m_SearchFormat[0] == '*';
        if (!bAnyBase && strncasecmp(entry.name, m_SearchFormat, baseLength) != 0)
            continue;
        const char* pEntryDot = std::strchr(entry.name, '.');
        // An entry without a dot has an empty extension, so it fits "*.*" or a pattern ending in
        // its dot, but not "*.pak".
        const char* pEntryExtension = pEntryDot ? pEntryDot + 1 : "";
        if (pExtension[0] != '*' && strcasecmp(pExtension, pEntryExtension) != 0)
            continue;
        std::snprintf(m_Result.m_Name, sizeof m_Result.m_Name, "%s", entry.name);
        m_Result.m_bDirectory = entry.isDir;
        // Date and size are reported as 0 for every entry, so callers cannot rely on them.
        m_Result.m_DateTime = 0;
        m_Result.m_Size = 0;
        m_bResult = true;
        return true;
    }
    // At the end of the folder the search closes itself, and further calls to Next return false
    // without touching the disc.
    CloseFind();
    return false;
}

void tWIILegacyFileSystem::tWIINativeFindHandle::CloseFind()
{
    if (m_bValid)
        DVDCloseDir(&m_DVDDir);
    m_bValid = false;
}

// ---- Start-up --------------------------------------------------------------------------------------------------

bool ZQFile_Initialise()
{
    static bool s_bInitialised = false;
    if (s_bInitialised)
        return true;
    // Set before the work below, so a call made from one of the mount callbacks returns at once
    // instead of building everything twice.
    s_bInitialised = true;

    // The console type comes from the registry; before it has been read the answer is not known yet, and asking
    // would settle it for the whole run.
    if (!(__ZQSys.pRegistry && ZQSys_GetDevSystem() == ZQSYS_DEBUG))
    {
        DVDInit();
        DVDSetAutoFatalMessaging(true);
    }
    // Comes before the file systems and callbacks, so that any file they open finds the permanent
    // handles instead of claiming temporary ones.
    MSFile_InitialiseHandles();

    // Each links itself at the head: name replacement, multi-resolution, memory, disc.
    ZQNEW(tZODov::NORMAL) tWIILegacyFileSystem();
    // The pointers are not kept, because the list is what reaches these objects. Creation runs in
    // reverse of the list's order, so swapping these lines changes which system stands ahead of
    // which.
    ZQNEW(tZODov::NORMAL) tMemoryFileSystem();
    ZQNEW(tZODov::NORMAL) tMultiresSystem();
    ZQNEW(tZODov::NORMAL) tNameReplaceSystem();

    // Runs last, when the handles and the four built-in systems exist for the callbacks to use.
    g_ZQCB_MountExtendedFileSystems.CallFns(nullptr);
    return true;
}
