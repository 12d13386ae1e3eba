// WAD archives: one file holding a tree of folders and files, each file stored plain or LZ-compressed, mounted as
// a read-only file system at the head of the chain. The table of contents is read once when the archive is
// mounted; opening a name inside it becomes a read of a range of the archive file, through one archive handle
// shared by consecutive opens, and a compressed entry is unpacked whole and read as a memory file.
//
// Archive: an 8-byte magic that gives the byte order (47 57 41 44 00 1A EA 61: little-endian numbers; each 4-byte
// group reversed, 44 41 57 47 61 EA 1A 00: big-endian), the version, the size of the table of contents from
// version 258 on, then the root folder's body: the counts of child folders and of files, the child folders' names,
// the file entries (uncompressed size, compressed size, offset: 4 bytes before version 257 and 8 from it,
// compressed flag, name), and the child folders' bodies. Names are zero-terminated, at most MAX_NAME characters
// kept. Every count, size and offset is checked against the archive when it is mounted: a bad archive is not
// mounted, with a report naming it, and the file systems below it go on serving its names.
#pragma once

#include "ZQFile/ZQFile.h"
#include "ZQThread/ZQThread.h"

#include <cstdint>

class tHvStream;

class tWadFileSystem : public tFileSystem
{
  public:
    static constexpr long MAX_NAME = 1023;
    // The versions whose layout this reader knows.
    static constexpr int32_t FIRST_VERSION = 256;
    static constexpr int32_t LAST_VERSION = 258;
    // Deeper folders than a name of MAX_PATH characters could reach are refused.
    static constexpr long MAX_DEPTH = MAX_PATH / 2;
    static constexpr long SPEC_SIZE = 32;
    // Room behind a compressed entry's unpacked bytes, where its packed bytes are read.
    static constexpr int32_t DECOMPRESSION_SPARE = 1024;

    class tWadFile;

    class tWadFolder
    {
      public:
        tWadFolder* GetFolderN(const char* pName, long Length) const;
        tWadFile* GetFileN(const char* pName, long Length) const;
        // Same length, and equal with A to Z compared as lower case.
        static bool NameCompare(const char* pA, long LengthA, const char* pB, long LengthB);
        tWadFolder* GetChild() const { return m_pChild; }
        tWadFile* GetFile() const { return m_pFile; }
        tWadFolder* GetNext() const { return m_pNext; }
        tWadFolder* GetParent() const { return m_pParent; }
        const char* GetName() const { return m_pName; }

      private:
        friend class tWadFileSystem;
        char* m_pName = nullptr; // null for the root
        tWadFolder* m_pParent = nullptr;
        tWadFolder* m_pChild = nullptr;
        tWadFolder* m_pNext = nullptr;
        tWadFile* m_pFile = nullptr;
    };

    class tWadFile
    {
      public:
        tWadFile* GetNext() const { return m_pNext; }
        const char* GetName() const { return m_pName; }
        long GetOffset() const { return m_Offset; }
        long GetUncompressedSize() const { return m_UncompressedSize; }
        long GetCompressedSize() const { return m_CompressedSize; }
        bool IsCompressed() const { return m_CompressedSize != 0; }

      private:
        friend class tWadFileSystem;
        char* m_pName = nullptr;
        int32_t m_UncompressedSize = 0;
        int32_t m_CompressedSize = 0; // 0: stored plain
        int32_t m_Offset = 0;
        tWadFile* m_pNext = nullptr;
        tWadFolder* m_pParent = nullptr;
    };

    class tWadFileHandle : public tFileHandle
    {
      public:
        explicit tWadFileHandle(tFileSystem* pFileSystem);
        ~tWadFileHandle() override;
        void CloseFile() override;
        bool OpenRead(const char* pFilename, unsigned long Flag) override;
        long Length() const override { return m_Length; }
        long Position() const override { return m_Position; }
        bool SeekForward(long Offset) override;
        bool IsOpen() const override;
        // Reads at most the bytes left in the entry.
        long Read(void* pDest, long Bytes) override;

      private:
        bool Fail();
        bool Unpack(unsigned long Flag);

        tWadFileSystem* m_pWad;
        tFileHandle* m_pParent; // the archive, or the memory file of an unpacked entry
        tWadFile* m_pWadFile;
        long m_Length;
        long m_Position;
        long m_Offset;
        unsigned char* m_pDecompressionBuffer;
        bool m_bGranted; // this entry holds the shared archive handle's in-use flag
    };

    class tWadFindHandle : public tFindHandle
    {
      public:
        explicit tWadFindHandle(tFileSystem* pFileSystem);
        void CloseFind() override;
        bool Next() override;
        // "folder\pattern": the pattern (base '.' extension, '*' for anything; "*.*" or none for everything)
        // after the last separator, the folder before it; a spec without a separator lists the root. Specs of
        // MAX_PATH characters or more, and patterns of SPEC_SIZE or more, are refused.
        bool Find(const char* pSpec, unsigned long Flags) override;

      private:
        tWadFolder* m_pSearchFolder;
        tWadFolder* m_pFolder;
        tWadFile* m_pFile;
        unsigned long m_Flags;
        char m_Spec[SPEC_SIZE];
    };

    // Mounts the archive at the head of the chain; null (and nothing left behind) when it cannot be read.
    static tWadFileSystem* Mount(const char* pWadFilename);

    explicit tWadFileSystem(const char* pWadFilename);
    ~tWadFileSystem() override;

    uint32_t GetType() const override { return ZQFile_FourCC("xWad"); }
    tFileHandle* CreateFileHandle() override;
    tFindHandle* CreateFindHandle() override;
    void SetRetryPolicy(bool bAllowRetry, bool bAllowRestart, const char* pTitleMessage, const char* pReinsertMessage,
                        const char* pRetryButton, const char* pRestartButton) override;
    bool GetRetryPolicy(bool& rbAllowRetry, bool& rbAllowRestart, const char*& rpTitleMessage,
                        const char*& rpReinsertMessage, const char*& rpRetryButton,
                        const char*& rpRestartButton) override;
    bool FSFileExists(const char* pFilename) override { return GetFile(pFilename) != nullptr; }
    uint32_t GetFileSystemFlags() const override { return FSFLAG_READ | FSFLAG_NATIVE; }

    bool Mounted() const { return m_bMounted; }
    int32_t GetVersion() const { return m_Version; }
    int32_t GetTocSize() const { return m_TocSize; }
    const char* GetWadFilename() const { return m_pWadFilename; }
    const tWadFolder* GetRoot() const { return m_pRoot; }

    // '\' or '/' between names, letter case ignored, leading separators skipped; null when not found or when
    // the archive is not mounted.
    tWadFile* GetFile(const char* pPath) const;
    tWadFolder* GetFolder(const char* pPath) const;

    // The shared archive handle, moved to Offset, when no other entry is reading through it (rGranted tells
    // whether the caller now holds it); null when it is taken, missing, or could not be moved there (it is then
    // dropped, and the caller's own handle may take its place).
#if ZQ_DEVTOOLS
    tFileHandle* UseGlobalWADHandle(const char* pName, long Offset, bool& rGranted);
#else
    tFileHandle* UseGlobalWADHandle(long Offset, bool& rGranted);
#endif
    // Makes the handle the shared one when there is none.
    void EnsureGlobalWADHandleSet(tFileHandle* pHandle);
    // Gives back an entry's archive handle: the shared one stays open for the next entry, any other is closed.
    void CloseWAD(tFileHandle* pParent);

  private:
    bool ReadHeader(tHvStream& rStream);
    bool ReadFolderBody(tHvStream& rStream, tWadFolder* pFolder, long Depth);
    bool ReadName(tHvStream& rStream, char*& rpName);
    bool Need(tHvStream& rStream, int64_t Bytes) const;
    void ReleaseGrant();
    static void FreeFolder(tWadFolder* pFolder);

    tFileHandle* m_pGlobalWADHandle;
    bool m_GlobalWADHandleInUse;
    tZQMutex m_GlobalWADHandleMutex;
    char* m_pWadFilename;
    bool m_bMounted;
    uint32_t m_Header[2];
    tWadFolder* m_pRoot;
    int32_t m_Version;
    int32_t m_TocSize;
    long m_ArchiveSize;
    bool m_bAllowRetry;
    bool m_bAllowRestart;
    const char* m_pTitleMessage;
    const char* m_pReinsertMessage;
    const char* m_pRetryButton;
    const char* m_pRestartButton;
};
