/*
 * Mounts an archive as a file system: the constructor reads its header and table of contents into
 * a tree of folders and files, and an open looks its name up there and reads the entry from the
 * archive. A plain entry is read straight through an archive handle, a packed one is unpacked
 * whole at open and then read from memory. One archive handle stays open between uses and is lent
 * to one entry at a time, by a flag guarded by a mutex; an open that finds it lent opens the
 * archive again for itself. The tree is complete before m_bMounted is set, and lookups take no
 * lock.
 */
#include "ZQWad/ZQWad.h"

#include "ZODov/ZODov.h"
#include "ZQCompress/ZQCompress.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQDebug/ZQDebugReport.h"
#include "ZQStream/ZQHvStream.h"

#include <cstdio>
#include <cstring>

namespace
{
// Both hold the same two 32-bit words, in opposite byte orders. The one that matches tells
// ReadHeader whether the numbers after it need swapping.
const unsigned char MAGIC_LITTLE[8] = {0x47, 0x57, 0x41, 0x44, 0x00, 0x1A, 0xEA, 0x61};
const unsigned char MAGIC_BIG[8] = {0x44, 0x41, 0x57, 0x47, 0x61, 0xEA, 0x1A, 0x00};

// The claim flag of unpacked entries: placed high in the heap, away from long-lived blocks.
constexpr uint32_t DECOMPRESSION_CLAIM = tZODov::TOP;

// The most bytes a packed stream can unpack to: its longest token gives 65535 bytes for 5 bytes and two flag bits.
int64_t MostUnpackedBytes(int64_t packed)
{
    // Rounds up to whole tokens, so a short tail counts as a full one: 5 packed bytes allow 65535,
    // 6 allow 131070. The 64-bit type keeps the product from overflowing for large packed sizes.
    return (packed + 4) / 5 * 65535;
}

char lower(char c)
{
    // Folds only A to Z, independent of the locale; other bytes compare exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// Holds the mutex for the length of a scope, so an early return, as in CloseWAD, unlocks it too.
// It cannot be copied, since a copy would unlock a second time.
class tMutexLock
{
  public:
    explicit tMutexLock(tZQMutex& rMutex) : m_rMutex(rMutex) { m_rMutex.Lock(); }
    ~tMutexLock() { m_rMutex.Unlock(); }
    tMutexLock(const tMutexLock&) = delete;
    tMutexLock& operator=(const tMutexLock&) = delete;

  private:
    tZQMutex& m_rMutex;
};
} // namespace

// ---- Folders -----------------------------------------------------------------------------------------------------

bool tWadFileSystem::tWadFolder::NameCompare(const char* pA, long LengthA, const char* pB, long LengthB)
{
    // Lengths are passed in because a name taken from the middle of a path ends at a separator,
    // not at a zero byte.
    if (LengthA != LengthB)
        return false;
    for (long i = 0; i < LengthA; ++i)
        if (lower(pA[i]) != lower(pB[i]))
            return false;
    return true;
}

tWadFileSystem::tWadFolder* tWadFileSystem::tWadFolder::GetFolderN(const char* pName, long Length) const
{
    // Children are tried in the order of the archive's table, so of two names that differ only in
    // case the first one wins.
    for (tWadFolder* pChild = m_pChild; pChild; pChild = pChild->m_pNext)
        if (NameCompare(pChild->m_pName, static_cast<long>(std::strlen(pChild->m_pName)), pName, Length))
            return pChild;
    return nullptr;
}

tWadFileSystem::tWadFile* tWadFileSystem::tWadFolder::GetFileN(const char* pName, long Length) const
{
    for (tWadFile* pFile = m_pFile; pFile; pFile = pFile->m_pNext)
        if (NameCompare(pFile->m_pName, static_cast<long>(std::strlen(pFile->m_pName)), pName, Length))
            return pFile;
    return nullptr;
}

// ---- The file system -------------------------------------------------------------------------------------------

tWadFileSystem* tWadFileSystem::Mount(const char* pWadFilename)
{
    ZQDebug_Printf("MountWAD: %s\n", pWadFilename ? pWadFilename : "");
    tWadFileSystem* pWad = ZQNEW(tZODov::NORMAL) tWadFileSystem(pWadFilename);
    ZQASSERT(pWad != nullptr, "Failed to claim wad file system");
    if (pWad == nullptr)
        return nullptr;
    // The constructor cannot return a failure, so m_bMounted carries the verdict. An object whose
    // mount failed is complete enough for its destructor to run.
    if (!pWad->Mounted())
    {
        delete pWad;
        return nullptr;
    }
    return pWad;
}

tWadFileSystem::tWadFileSystem(const char* pWadFilename)
    : m_pGlobalWADHandle(nullptr), m_GlobalWADHandleInUse(false), m_GlobalWADHandleMutex("WadGlobalFileHandleMutex"),
      m_pWadFilename(nullptr), m_bMounted(false), m_Header{0, 0}, m_pRoot(nullptr), m_Version(0), m_TocSize(0),
      m_ArchiveSize(0), m_bAllowRetry(false), m_bAllowRestart(false), m_pTitleMessage(nullptr),
      m_pReinsertMessage(nullptr), m_pRetryButton(nullptr), m_pRestartButton(nullptr)
{
    CreateFileHandles();
    CreateFindHandles();
    if (pWadFilename == nullptr)
        return;

    // Not mounted yet, so this file system answers no name and the open reaches those below it.
    tHvFileStream stream(pWadFilename);
    if (!stream.IsOpen())
    {
        ZQDebug_Printf("Could not mount '%s' - File could not be opened\n", pWadFilename);
        return;
    }

    // The archive is opened again by name long after the mount, so the name is copied. It must be
    // set before ReadHeader, whose version report prints it.
    const size_t length = std::strlen(pWadFilename);
    char* pClone = ZQNEW(tZODov::NORMAL) char[length + 1];
    ZQASSERT(pClone != nullptr, "pClone");
    if (pClone == nullptr)
        return;
    std::memcpy(pClone, pWadFilename, length + 1);
    m_pWadFilename = pClone;
    ZQDebug_Printf("Mounting %s\n", pWadFilename);

    // Need measures every read of the table against this size, so it is set before the header is
    // read.
    m_ArchiveSize = stream.GetSize();
    if (!ReadHeader(stream))
    {
        ZQREPORTF(("6ZX;WAD File %s has a corrupt header", pWadFilename));
        return;
    }
    m_pRoot = ZQNEW(tZODov::NORMAL) tWadFolder;
    if (m_pRoot == nullptr || !ReadFolderBody(stream, m_pRoot, 0))
    {
        // Nothing of a bad table is kept.
        ZQREPORTF(("6ZX;WAD File %s has a corrupt TOC", pWadFilename));
        FreeFolder(m_pRoot);
        m_pRoot = nullptr;
        return;
    }
    // Until here GetFile and GetFolder answer null, so a table that was read only in part is never
    // searched.
    m_bMounted = true;
    stream.Close();
}

tWadFileSystem::~tWadFileSystem()
{
    // Cleared first, so that a lookup made during the teardown finds nothing.
    m_bMounted = false;
    if (m_pGlobalWADHandle != nullptr)
        m_pGlobalWADHandle->Close();
    m_pGlobalWADHandle = nullptr;
    delete[] m_pWadFilename;
    FreeFolder(m_pRoot);
}

// Frees a folder with everything below it, and accepts null for a root that was never claimed.
// Each link is read before its node is deleted. The recursion is no deeper than the tree, which
// ReadFolderBody limits through MAX_DEPTH.
void tWadFileSystem::FreeFolder(tWadFolder* pFolder)
{
    if (pFolder == nullptr)
        return;
    for (tWadFolder* pChild = pFolder->m_pChild; pChild;)
    {
        tWadFolder* pNext = pChild->m_pNext;
        FreeFolder(pChild);
        pChild = pNext;
    }
    for (tWadFile* pFile = pFolder->m_pFile; pFile;)
    {
        tWadFile* pNext = pFile->m_pNext;
        delete[] pFile->m_pName;
        delete pFile;
        pFile = pNext;
    }
    delete[] pFolder->m_pName;
    delete pFolder;
}

tFileSystem::tFileHandle* tWadFileSystem::CreateFileHandle()
{
    return ZQNEW(tZODov::NORMAL) tWadFileHandle(this);
}

tFileSystem::tFindHandle* tWadFileSystem::CreateFindHandle()
{
    return ZQNEW(tZODov::NORMAL) tWadFindHandle(this);
}

void tWadFileSystem::SetRetryPolicy(bool bAllowRetry, bool bAllowRestart, const char* pTitleMessage,
                                    const char* pReinsertMessage, const char* pRetryButton, const char* pRestartButton)
{
    // Only the pointers are kept, not the text, so the strings must stay valid for as long as the
    // policy can be asked for.
    m_bAllowRetry = bAllowRetry;
    m_bAllowRestart = bAllowRestart;
    m_pTitleMessage = pTitleMessage;
    m_pReinsertMessage = pReinsertMessage;
    m_pRetryButton = pRetryButton;
    m_pRestartButton = pRestartButton;
}

bool tWadFileSystem::GetRetryPolicy(bool& rbAllowRetry, bool& rbAllowRestart, const char*& rpTitleMessage,
                                    const char*& rpReinsertMessage, const char*& rpRetryButton,
                                    const char*& rpRestartButton)
{
    // Before any SetRetryPolicy the caller gets two false flags and null strings, and still a
    // result of true.
    rbAllowRetry = m_bAllowRetry;
    rbAllowRestart = m_bAllowRestart;
    rpTitleMessage = m_pTitleMessage;
    rpReinsertMessage = m_pReinsertMessage;
    rpRetryButton = m_pRetryButton;
    rpRestartButton = m_pRestartButton;
    return true;
}

// ---- Reading the table of contents -------------------------------------------------------------------------------

bool tWadFileSystem::Need(tHvStream& rStream, int64_t Bytes) const
{
    // True if that many bytes remain between the read position and the end of the archive. With a
    // size of 100 and a position of 96, 4 passes and 5 does not. Subtracting the position, rather
    // than adding Bytes to it, leaves no sum that could overflow.
    return Bytes >= 0 && Bytes <= static_cast<int64_t>(m_ArchiveSize) - rStream.GetPosition();
}

bool tWadFileSystem::ReadHeader(tHvStream& rStream)
{
    unsigned char magic[8];
    // The 12 bytes are the eight of the signature and the four of the version.
    if (!Need(rStream, 12) || rStream.Read(magic, 8) != 8)
        return false;
    // Built by shifts, so the two words hold the bytes in file order whatever the byte order of
    // the machine.
    m_Header[0] = (static_cast<uint32_t>(magic[0]) << 24) | (static_cast<uint32_t>(magic[1]) << 16) |
                  (static_cast<uint32_t>(magic[2]) << 8) | magic[3];
    m_Header[1] = (static_cast<uint32_t>(magic[4]) << 24) | (static_cast<uint32_t>(magic[5]) << 16) |
                  (static_cast<uint32_t>(magic[6]) << 8) | magic[7];
    // The byte order must be set before the first number is read. The signature itself is compared
    // as raw bytes and needs no swapping.
    if (std::memcmp(magic, MAGIC_LITTLE, 8) == 0)
        rStream.SwapEndian(true);
    else if (std::memcmp(magic, MAGIC_BIG, 8) == 0)
        rStream.SwapEndian(false);
    else
        return false;
    m_Version = rStream.ReadSint32();
    // Versions this reader does not know are read as the nearest it does (the layout of 256 below, of 258 above),
    // but said: their entries may be laid out otherwise.
    if (m_Version < FIRST_VERSION || m_Version > LAST_VERSION)
        ZQREPORTF(("6ZX;WAD File %s has version %d, which is not one of %d to %d: it is read as version %d",
                   m_pWadFilename, static_cast<int>(m_Version), FIRST_VERSION, LAST_VERSION,
                   m_Version < FIRST_VERSION ? FIRST_VERSION : LAST_VERSION));
    // From version 258 on the size of the table follows the version. For older archives nothing is
    // read here and m_TocSize stays 0.
    if (m_Version >= 258)
    {
        if (!Need(rStream, 4))
            return false;
        m_TocSize = rStream.ReadSint32();
    }
    return true;
}

// A name up to its zero byte, which must lie inside the archive; longer names are cut to MAX_NAME characters.
bool tWadFileSystem::ReadName(tHvStream& rStream, char*& rpName)
{
    char name[MAX_NAME + 1];
    long length = 0;
    [[maybe_unused]] bool bCut = false;
    // The loop runs on to the zero byte even when the name is already full. Stopping at MAX_NAME
    // would leave the rest of the name to be read as the next field.
    for (;;)
    {
        if (!Need(rStream, 1))
            return false;
        const char c = rStream.ReadChar();
        if (c == 0)
            break;
        if (length < MAX_NAME)
            name[length++] = c;
        else
            bCut = true;
    }
    name[length] = 0;
    ZQASSERT(!bCut, "2^ZX;Provided buffer was insufficient for string");
    // Claimed at its exact length and handed to the folder or file, which FreeFolder later frees
    // together with its name.
    rpName = ZQNEW(tZODov::NORMAL) char[length + 1];
    if (rpName == nullptr)
        return false;
    std::memcpy(rpName, name, static_cast<size_t>(length) + 1);
    return true;
}

// Reads one folder's body: two counts, the names of its child folders, its file entries, and then
// the bodies of those children in the same order. A false return leaves a partly filled tree,
// which the constructor frees from the root.
bool tWadFileSystem::ReadFolderBody(tHvStream& rStream, tWadFolder* pFolder, long Depth)
{
    // The depth limit bounds the recursion, which a table could otherwise drive until the stack
    // runs out.
    if (Depth > MAX_DEPTH || !Need(rStream, 8))
        return false;
    const int32_t numFolders = rStream.ReadSint32();
    const int32_t numFiles = rStream.ReadSint32();
    // Each child folder takes at least its name's zero byte and its two counts, each file its fields and a zero.
    const int64_t entryBytes = (m_Version < 257 ? 16 : 20) + 1;
    // Refuses impossible counts before anything is claimed for them. At version 257, 3 folders and
    // 2 files need at least 3 * 9 + 2 * 21 = 69 bytes. The sum is in 64 bits because counts near
    // INT32_MAX would overflow 32.
    if (numFolders < 0 || numFiles < 0 ||
        !Need(rStream, static_cast<int64_t>(numFolders) * 9 + static_cast<int64_t>(numFiles) * entryBytes))
        return false;

    // Points at the link to fill next, so each child is appended at the tail. The list must keep
    // the table's order, because the bodies read at the end carry no names to match them by.
    tWadFolder** ppNextFolder = &pFolder->m_pChild;
    for (int32_t i = 0; i < numFolders; ++i)
    {
        tWadFolder* pChild = ZQNEW(tZODov::NORMAL) tWadFolder;
        if (pChild == nullptr)
            return false;
        pChild->m_pParent = pFolder;
        *ppNextFolder = pChild; // linked first, so a failure below frees it with the tree
        ppNextFolder = &pChild->m_pNext;
        if (!ReadName(rStream, pChild->m_pName))
            return false;
    }

    tWadFile** ppNextFile = &pFolder->m_pFile;
    for (int32_t i = 0; i < numFiles; ++i)
    {
        tWadFile* pFile = ZQNEW(tZODov::NORMAL) tWadFile;
        if (pFile == nullptr)
            return false;
        pFile->m_pParent = pFolder;
        *ppNextFile = pFile;
        ppNextFile = &pFile->m_pNext;

        // Checked again for each file, since the count check above allowed only one byte for each
        // name and longer names have used up more.
        if (!Need(rStream, entryBytes))
            return false;
        const int32_t uncompressed = rStream.ReadSint32();
        int32_t compressed = rStream.ReadSint32();
        // From version 257 the offset is stored in 64 bits, of which only the low 32 hold it.
        const int64_t offset = m_Version < 257 ? rStream.ReadSint32() : static_cast<int32_t>(rStream.ReadSint64());
        // A zero in this field marks an entry stored plain. Its compressed size becomes 0, which
        // the checks below take to mean not packed.
        if (rStream.ReadUint32() == 0)
            compressed = 0;
        if (!ReadName(rStream, pFile->m_pName))
            return false;

        // The number of bytes the entry occupies in the archive. Adding it to the 64-bit offset
        // cannot overflow, so the range check below holds for any values read.
        const int64_t stored = compressed != 0 ? compressed : uncompressed;
        if (uncompressed < 0 || compressed < 0 || offset < 0 || offset + stored > m_ArchiveSize)
            return false;
        // Unpack relies on these limits. The first keeps its buffer size within 32 bits, the
        // second keeps the packed bytes from starting before the buffer, and the third refuses a
        // size the stream could never reach, such as 70000 bytes from 5 packed ones, before memory
        // is claimed for it.
        if (compressed != 0 &&
            (uncompressed > INT32_MAX - DECOMPRESSION_SPARE || compressed > uncompressed + DECOMPRESSION_SPARE ||
             uncompressed > MostUnpackedBytes(compressed)))
            return false;
        pFile->m_UncompressedSize = uncompressed;
        pFile->m_CompressedSize = compressed;
        pFile->m_Offset = static_cast<int32_t>(offset);
    }

    // The children's bodies follow only after all names and files of this folder, so they need a
    // pass of their own.
    for (tWadFolder* pChild = pFolder->m_pChild; pChild; pChild = pChild->m_pNext)
        if (!ReadFolderBody(rStream, pChild, Depth + 1))
            return false;
    return true;
}

// ---- Looking up names --------------------------------------------------------------------------------------------

tWadFileSystem::tWadFile* tWadFileSystem::GetFile(const char* pPath) const
{
    if (!m_bMounted || pPath == nullptr)
        return nullptr;
    // Leading separators are dropped, so a path with and without them names the same entry,
    // counted from the root.
    while (IsSeparator(*pPath))
        ++pPath;
    const tWadFolder* pFolder = m_pRoot;
    for (;;)
    {
        const char* pEnd = pPath;
        while (*pEnd && !IsSeparator(*pEnd))
            ++pEnd;
        const long length = static_cast<long>(pEnd - pPath);
        // The last part of the path is looked up among files, those before it among folders: for
        // Data/Maps/a.bin the walk goes to Data, then Maps, and asks there for the file a.bin.
        if (*pEnd == 0)
            return pFolder->GetFileN(pPath, length);
        pFolder = pFolder->GetFolderN(pPath, length);
        if (pFolder == nullptr)
            return nullptr;
        pPath = pEnd + 1;
    }
}

tWadFileSystem::tWadFolder* tWadFileSystem::GetFolder(const char* pPath) const
{
    if (!m_bMounted || pPath == nullptr)
        return nullptr;
    while (IsSeparator(*pPath))
        ++pPath;
    if (*pPath == 0)
        return nullptr;
    tWadFolder* pFolder = m_pRoot;
    for (;;)
    {
        const char* pEnd = pPath;
        while (*pEnd && !IsSeparator(*pEnd))
            ++pEnd;
        // Unlike in GetFile, the last part is a folder name too, so the walk steps down first and
        // then tests for the end.
        pFolder = pFolder->GetFolderN(pPath, static_cast<long>(pEnd - pPath));
        if (pFolder == nullptr || *pEnd == 0)
            return pFolder;
        pPath = pEnd + 1;
    }
}

// ---- The shared archive handle -----------------------------------------------------------------------------------

#if ZQ_DEVTOOLS
tFileSystem::tFileHandle* tWadFileSystem::UseGlobalWADHandle(const char*, long Offset, bool& rGranted)
#else
tFileSystem::tFileHandle* tWadFileSystem::UseGlobalWADHandle(long Offset, bool& rGranted)
#endif
{
    {
        // Test and set happen under one lock, so of two opens at once only one is granted. The
        // flag is true afterwards in either case; rGranted tells whether this caller was the one
        // to set it.
        tMutexLock lock(m_GlobalWADHandleMutex);
        rGranted = !m_GlobalWADHandleInUse;
        m_GlobalWADHandleInUse = true;
    }
    // Null has two meanings for the caller. Without the grant it opens an archive handle of its
    // own; with the grant it does so too, but then offers it through EnsureGlobalWADHandleSet or,
    // on failure, gives the grant back.
    if (!rGranted || m_pGlobalWADHandle == nullptr)
        return nullptr;

    // Only the holder of the in-use flag moves the shared handle.
    const long distance = Offset - m_pGlobalWADHandle->Position();
    const bool bMoved =
        distance == 0 || (distance > 0 ? m_pGlobalWADHandle->SeekForward(distance) : m_pGlobalWADHandle->Seek(Offset));
    if (bMoved)
        return m_pGlobalWADHandle;
    // A handle that will not seek is given up for good. The caller keeps the grant and opens a
    // replacement. The pointer is cleared under the lock because CloseWAD compares against it on
    // behalf of other entries, and the close itself runs outside the lock.
    tFileHandle* pDropped = m_pGlobalWADHandle;
    {
        tMutexLock lock(m_GlobalWADHandleMutex);
        m_pGlobalWADHandle = nullptr;
    }
    pDropped->Close();
    return nullptr;
}

void tWadFileSystem::EnsureGlobalWADHandleSet(tFileHandle* pHandle)
{
    // Takes the handle over only if there is none yet. From then on it belongs to the file system,
    // and CloseWAD no longer closes it.
    tMutexLock lock(m_GlobalWADHandleMutex);
    if (m_pGlobalWADHandle == nullptr)
        m_pGlobalWADHandle = pHandle;
}

void tWadFileSystem::ReleaseGrant()
{
    // For a grant that never led to an archive handle. Otherwise CloseWAD clears the flag when it
    // gets the shared handle back.
    tMutexLock lock(m_GlobalWADHandleMutex);
    m_GlobalWADHandleInUse = false;
}

void tWadFileSystem::CloseWAD(tFileHandle* pParent)
{
    ZQASSERT(pParent != nullptr, "6;No parent but trying to close file");
    if (pParent == nullptr)
        return;
    {
        // The shared handle is not closed but only marked free, at its present position, from
        // which the next user seeks.
        tMutexLock lock(m_GlobalWADHandleMutex);
        if (pParent == m_pGlobalWADHandle)
        {
            m_GlobalWADHandleInUse = false;
            return;
        }
    }
    // An entry's own archive handle, or the memory file of an unpacked entry, is closed for real.
    pParent->Close();
}

// ---- Entries -----------------------------------------------------------------------------------------------------

tWadFileSystem::tWadFileHandle::tWadFileHandle(tFileSystem* pFileSystem)
    : tFileHandle(pFileSystem), m_pWad(static_cast<tWadFileSystem*>(pFileSystem)), m_pParent(nullptr),
      m_pWadFile(nullptr), m_Length(0), m_Position(0), m_Offset(0), m_pDecompressionBuffer(nullptr), m_bGranted(false)
{
}

tWadFileSystem::tWadFileHandle::~tWadFileHandle()
{
    delete[] m_pDecompressionBuffer;
}

bool tWadFileSystem::tWadFileHandle::IsOpen() const
{
    // Needs both a handle below and that handle still being open.
    return m_pParent != nullptr && m_pParent->IsOpen();
}

void tWadFileSystem::tWadFileHandle::CloseFile()
{
    // The parent goes before the buffer, since after Unpack it is a memory file reading from that
    // buffer. The fields are cleared as they are given up, so a second call has nothing left to
    // release.
    if (m_pParent != nullptr)
        m_pWad->CloseWAD(m_pParent);
    else if (m_bGranted)
        m_pWad->ReleaseGrant(); // granted, but no archive handle came of it
    m_pParent = nullptr;
    m_bGranted = false;
    delete[] m_pDecompressionBuffer;
    m_pDecompressionBuffer = nullptr;
}

bool tWadFileSystem::tWadFileHandle::Fail()
{
    CloseFile();
    return false;
}

bool tWadFileSystem::tWadFileHandle::OpenRead(const char* pFilename, unsigned long Flag)
{
    // Looked up before anything is taken, so a name the archive lacks returns without a grant or a
    // handle to give back.
    m_pWadFile = m_pWad->GetFile(pFilename);
    if (m_pWadFile == nullptr)
        return false;
    m_Length = m_pWadFile->GetUncompressedSize();
    m_Position = 0;
    m_Offset = m_pWadFile->GetOffset();

#if ZQ_DEVTOOLS
    m_pParent = m_pWad->UseGlobalWADHandle(pFilename, m_Offset, m_bGranted);
#else
    m_pParent = m_pWad->UseGlobalWADHandle(m_Offset, m_bGranted);
#endif
    if (m_pParent == nullptr)
    {
        tFileHandle* pArchive = tFileSystem::OpenRead(m_pWad->GetWadFilename(), Flag, m_pWad->GetNextFileSystem());
        if (pArchive == nullptr)
        {
            ZQASSERTF(false, ("6ZX;Failed to open parent wad file '%s'", m_pWad->GetWadFilename()));
            return Fail();
        }
        pArchive->SetPolicyFileSystem(m_pWad);
        // A new handle stands at the start of the archive, so seeking forward by the offset
        // reaches the entry.
        if (m_Offset > 0 && !pArchive->SeekForward(m_Offset))
        {
            ZQASSERT(false, "Failed to seek within parent wad file");
            // m_pParent is not set yet, so Fail cannot reach this handle; it has to be closed
            // here, and Fail then only gives back the grant.
            pArchive->Close();
            return Fail();
        }
        // Only the holder of the grant may offer its handle for sharing. One opened without the
        // grant stays private to this entry and is closed with it.
        if (m_bGranted)
            m_pWad->EnsureGlobalWADHandleSet(pArchive);
        m_pParent = pArchive;
    }

    // A plain entry reads on from the archive handle, which now stands at its first byte. If that
    // is the shared one, it stays lent until CloseFile.
    if (!m_pWadFile->IsCompressed())
        return true;
    return Unpack(Flag);
}

// Reads the packed bytes into the end of a buffer that holds the unpacked entry and DECOMPRESSION_SPARE bytes
// more, unpacks them towards its start (the decoder moves packed bytes aside should the output catch up with
// them), gives the archive handle back, and reads on from the buffer as a memory file.
bool tWadFileSystem::tWadFileHandle::Unpack(unsigned long Flag)
{
    const int32_t unpacked = m_pWadFile->m_UncompressedSize;
    const int32_t packed = m_pWadFile->m_CompressedSize;
    const int32_t bufferSize = unpacked + DECOMPRESSION_SPARE;
    m_pDecompressionBuffer = ZQNEW(DECOMPRESSION_CLAIM) unsigned char[static_cast<size_t>(bufferSize)];
    if (m_pDecompressionBuffer == nullptr)
    {
        ZQASSERT(false, "6;Failed to claim for decompressed wad file entry");
        return Fail();
    }
    // With 1000 bytes unpacked and 600 packed, the packed ones fill the last 600 bytes of the
    // buffer, from 400 + DECOMPRESSION_SPARE on. The sizes were checked in ReadFolderBody, so this
    // never points before the buffer.
    unsigned char* pPacked = m_pDecompressionBuffer + bufferSize - packed;
    if (m_pParent->Read(pPacked, packed) != packed)
    {
        ZQASSERT(false, "Failed to read from parent file");
        return Fail();
    }
    // Two tests are needed: the result tells whether enough bytes came out, bEnded whether the
    // stream was finished by then. A size recorded too small passes the first and fails only the
    // second.
    bool bEnded = false;
    const int32_t result = ZQCompress_DecompressGT(pPacked, m_pDecompressionBuffer, packed, unpacked, bEnded);
    if (result != unpacked)
    {
        // Whatever the buffer holds is not the entry; the file systems below the archive may still have it.
        ZQREPORTF(("6;Decompression size unexpected\nExpected %d, Got %d (entry '%s' of %s)",
                   static_cast<int>(unpacked), static_cast<int>(result), m_pWadFile->GetName(),
                   m_pWad->GetWadFilename()));
        return Fail();
    }
    if (!bEnded)
    {
        // The stream goes on past the entry's size: the size is too small, and what fitted is only part of the file.
        ZQREPORTF(("6;Entry '%s' of %s unpacks to more than its size of %d bytes: it is not read from the archive",
                   m_pWadFile->GetName(), m_pWad->GetWadFilename(), static_cast<int>(unpacked)));
        return Fail();
    }
    // Given back as soon as the packed bytes are used, so other entries can borrow the shared
    // handle while this one stays open. Both fields are cleared because a failure below runs
    // CloseFile, which must not release a grant that another entry may hold by then.
    m_pWad->CloseWAD(m_pParent);
    m_pParent = nullptr;
    m_bGranted = false;

    char path[tMemoryFileSystem::MEMPATH_SIZE];
    // The memory file reads from the buffer in place, so the buffer stays with this handle until
    // CloseFile has closed the file.
    ZQFile_CreateMemPath(m_pDecompressionBuffer, unpacked, path);
    m_pParent = tFileSystem::OpenRead(path, Flag, m_pWad->GetNextFileSystem());
    ZQFile_ReleaseMemPath(path); // the open file reads on
    if (m_pParent == nullptr)
    {
        ZQASSERT(false, "6ZX;Failed to open memfile");
        return Fail();
    }
    return true;
}

long tWadFileSystem::tWadFileHandle::Read(void* pDest, long Bytes)
{
    if (m_pParent == nullptr)
        return 0;
    // Reads are cut at the entry's end, because behind it the archive goes on with other data. At
    // position 90 of 100, a request for 50 bytes reads 10. A seek past the end makes this
    // negative, and the request then becomes 0 bytes.
    const long left = m_Length - m_Position;
    const long count = m_pParent->Read(pDest, Bytes < left ? Bytes : (left > 0 ? left : 0));
    m_Position += count;
    return count;
}

bool tWadFileSystem::tWadFileHandle::SeekForward(long Offset)
{
    // The position moves only once the parent has moved, so the two stay in step when a seek
    // fails.
    if (m_pParent == nullptr || !m_pParent->SeekForward(Offset))
        return false;
    m_Position += Offset;
    return true;
}

// ---- Directory search ----------------------------------------------------------------------------------------------

tWadFileSystem::tWadFindHandle::tWadFindHandle(tFileSystem* pFileSystem)
    : tFindHandle(pFileSystem), m_pSearchFolder(nullptr), m_pFolder(nullptr), m_pFile(nullptr), m_Flags(0), m_Spec{}
{
}

// The pointers lead into the mounted tree, which the file system owns, so there is nothing to
// free.
void tWadFileSystem::tWadFindHandle::CloseFind()
{
    m_pSearchFolder = nullptr;
    m_pFolder = nullptr;
    m_pFile = nullptr;
}

bool tWadFileSystem::tWadFindHandle::Find(const char* pSpec, unsigned long Flags)
{
    // The handle is reused, so what an earlier search left behind is dropped before the first
    // check can return.
    CloseFind();
    m_bResult = false;
    if (pSpec == nullptr)
        return false;
    const size_t specLength = std::strlen(pSpec);
    // The copy below needs room for the spec and its zero byte in MAX_PATH characters.
    if (specLength >= static_cast<size_t>(MAX_PATH))
    {
        ZQASSERT(false, "7;Overflow");
        return false;
    }
    char folder[MAX_PATH];
    std::memcpy(folder, pSpec, specLength + 1);
    char* pLast = nullptr;
    for (char* p = folder; *p; ++p)
        if (IsSeparator(*p))
            pLast = p;

    tWadFileSystem* pWad = static_cast<tWadFileSystem*>(m_pFileSystem);
    if (pLast == nullptr)
    {
        m_pSearchFolder = pWad->Mounted() ? pWad->m_pRoot : nullptr;
        m_Spec[0] = 0; // a pattern from an earlier search of this pooled handle must not apply
    }
    else
    {
        const char* pPattern = pLast + 1;
        if (std::strlen(pPattern) >= static_cast<size_t>(SPEC_SIZE))
            return false;
        const bool bEverything =
            std::strlen(pPattern) == 3 && pPattern[0] == '*' && pPattern[1] == '.' && pPattern[2] == '*';
        std::strcpy(m_Spec, bEverything ? "" : pPattern);
        *pLast = 0;
        m_pSearchFolder = pWad->GetFolder(folder);
    }
    if (m_pSearchFolder == nullptr)
        return false;
    m_Flags = Flags;
    // A kind that was not asked for starts at null, so Next passes over its loop at once.
    m_pFolder = (Flags & FIND_FOLDERS) ? m_pSearchFolder->m_pChild : nullptr;
    m_pFile = (Flags & FIND_FILES) ? m_pSearchFolder->m_pFile : nullptr;
    // The first result comes from the same code as the later ones, so a search without a match
    // already returns false here.
    return Next();
}

// Delivers one result a call, all folders before the first file. The position lives in m_pFolder
// and m_pFile, which are moved on before the name is tested, so the next call starts behind the
// entry just returned.
bool tWadFileSystem::tWadFindHandle::Next()
{
    while (m_pFolder != nullptr)
    {
        tWadFolder* pFolder = m_pFolder;
        m_pFolder = pFolder->m_pNext;
        if (NameMatch(pFolder->m_pName, m_Spec))
        {
            // A name longer than the result's field is cut, and still ends in a zero byte.
            std::snprintf(m_Result.m_Name, sizeof m_Result.m_Name, "%s", pFolder->m_pName);
            m_Result.m_DateTime = 0;
            m_Result.m_Size = 0;
            m_Result.m_bDirectory = true;
            m_bResult = true;
            return true;
        }
    }
    while (m_pFile != nullptr)
    {
        tWadFile* pFile = m_pFile;
        m_pFile = pFile->m_pNext;
        if (NameMatch(pFile->m_pName, ""))
        {
            std::snprintf(m_Result.m_Name, sizeof m_Result.m_Name, "%s", pFile->m_pName);
            // The table of contents holds no times, so the date is given as 0.
            m_Result.m_DateTime = 0;
            // The size after unpacking, which is also the length an open of this entry reads.
            m_Result.m_Size = pFile->m_UncompressedSize;
            m_Result.m_bDirectory = false;
            m_bResult = true;
            return true;
        }
    }
    // Both lists are used up. With the pointers cleared, a further call returns false again.
    CloseFind();
    return false;
}
