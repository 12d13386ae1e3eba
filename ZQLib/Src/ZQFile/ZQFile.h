// Files: every file the engine and the game read or write goes through one chain of file systems. A file system
// links itself at the head of the chain when it is made, so the newest is asked first; a file system that cannot
// open a name answers false and the next is tried. The ZQFile_ functions name files by path and hand out file
// handles as unsigned long values (0: none).
//
// Names: '/' and '\' both separate (the chain hands '\' to the file systems, doubled separators collapsed) and
// letters compare without regard to case. A name of more than MAX_PATH - 1 characters opens nothing.
//
// Built-in file systems, newest first after start-up: name replacement (a registered list of names redirected to
// others), multi-resolution (names beginning with '!' tried in resolution variants), memory (blocks the program
// registered, named "*<key>,<size>") and the disc (the data root; writes go to the output root).
#pragma once

#include <cstdint>

constexpr uint32_t ZQFile_FourCC(const char (&code)[5])
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

class tFileSystem
{
  public:
    static constexpr long MAX_FILE_HANDLES = 32;
    static constexpr long MAX_FIND_HANDLES = 16;
    static constexpr long MAX_FIND = 16;
    static constexpr long MAX_PATH = 260;

    // GetFileSystemFlags bits.
    enum : uint32_t
    {
        FSFLAG_READ = 1,   // searched by the reading operations
        FSFLAG_WRITE = 2,  // accepts OpenWrite
        FSFLAG_NATIVE = 4, // set by the archive and disc file systems; tested nowhere
        FSFLAG_ASYNC = 16, // serves asynchronous opens (with FSFLAG_READ)
    };

    // Find flags.
    enum : unsigned long
    {
        FIND_FILES = 1,
        FIND_FOLDERS = 2,
    };

    // A fixed 32-bit type: a priority word outside the four is a value that is reported, not undefined behaviour.
    enum tFSPriority : int32_t
    {
        FSPRIORITY_Highest = 0,
        FSPRIORITY_High = 1,
        FSPRIORITY_Normal = 2,
        FSPRIORITY_Low = 3,
    };

    struct tFindResult
    {
        char m_Name[MAX_PATH];
        uint32_t m_DateTime; // always the zero file time
        int32_t m_Size;      // 0 for folders
        bool m_bDirectory;
    };

    class tFileHandle;
    using tOpenCallback = void (*)(tFileHandle* pHandle, void* pUser);
    using tCountCallback = void (*)(tFileHandle* pHandle, void* pUser, long Value);
    using tCloseCallback = void (*)(void* pUser);

    // An open file. Handles belong to their file system's pool; opening and closing only moves them in and out of
    // use. The asynchronous operations queue a job for the "AsyncFile" worker, which calls the callback on its
    // own thread when the job has run.
    class tFileHandle
    {
      public:
        explicit tFileHandle(tFileSystem* pFileSystem);
        tFileHandle(const tFileHandle&) = delete;
        tFileHandle& operator=(const tFileHandle&) = delete;

        virtual void CloseFile() = 0;
        virtual bool OpenRead(const char* pFilename, unsigned long Flag) = 0;
        virtual void OpenReadAsync(const char* pFilename, tOpenCallback pCallback, void* pUser, unsigned long Flag);
        virtual bool OpenWrite(const char* pFilename, unsigned long Flag);
        virtual long Length() const = 0;
        virtual void LengthAsync(tCountCallback pCallback, void* pUser);
        virtual long Position() const = 0;
        virtual bool SeekForward(long Offset) = 0;
        virtual void SeekForwardAsync(long Offset, tCountCallback pCallback, void* pUser);
        virtual bool SeekStart();
        virtual bool Seek(long Offset);
        virtual bool SeekEnd();
        virtual bool IsOpen() const = 0;
        virtual long Read(void* pDest, long Bytes) = 0;
        virtual void ReadAsync(void* pDest, long Bytes, tCountCallback pCallback, void* pUser);
        virtual long Write(const void* pSource, long Bytes);
        virtual uint32_t FileTime();
        virtual bool GetSize(const char* pFilename, long& rSize);
        virtual void SetPriority(tFSPriority Priority);
        virtual bool IsInMemory();
        virtual void CloseAsync(tCloseCallback pCallback, void* pUser);
        virtual bool Disconnect();
        virtual bool Reconnect();
        virtual bool IsValid();
        virtual ~tFileHandle();

        // Closes the file when it is open and gives the handle back to its pool.
        void Close();
        void ReleaseHandle();
        void SetInUse(bool bInUse) { m_bInUse = bInUse; }
        bool GetInUse() const { return m_bInUse; }
        tFileSystem* GetParentFileSystem() const { return m_pFileSystem; }
        void SetPolicyFileSystem(tFileSystem* pFileSystem) { m_pPolicyFileSystem = pFileSystem; }
        tFileSystem* GetPolicyFileSystem() const { return m_pPolicyFileSystem; }

      protected:
        tFileSystem* m_pFileSystem;
        bool m_bInUse;
        tFileSystem* m_pPolicyFileSystem;
    };

    // One directory search of one file system.
    class tFindHandle
    {
      public:
        explicit tFindHandle(tFileSystem* pFileSystem);
        tFindHandle(const tFindHandle&) = delete;
        tFindHandle& operator=(const tFindHandle&) = delete;

        virtual void CloseFind() = 0;
        // Fills the result with the next entry; false at the end, after CloseFind.
        virtual bool Next() = 0;
        // Starts a search (FIND_FILES, FIND_FOLDERS) and returns the first Next.
        virtual bool Find(const char* pSpec, unsigned long Flags) = 0;
        virtual ~tFindHandle();

        void Close();
        const tFindResult& GetResult() const { return m_Result; }
        bool HasResult() const { return m_bResult; }
        void SetInUse(bool bInUse) { m_bInUse = bInUse; }
        bool GetInUse() const { return m_bInUse; }

        // A pattern is a base, a '.' and an extension, "*" standing for anything in either; both compare without
        // regard to case. "." and ".." never match; a null or empty pattern matches everything else.
        static bool NameMatch(const char* pName, const char* pSpec);

      protected:
        tFileSystem* m_pFileSystem;
        bool m_bInUse;
        tFindResult m_Result;
        bool m_bResult;
    };

    // Names kept by a search across file systems.
    class tStringCache
    {
      public:
        tStringCache() = default;
        tStringCache(const tStringCache&) = delete;
        tStringCache& operator=(const tStringCache&) = delete;
        ~tStringCache() { Reset(); }
        void Reset();

      private:
        struct tBuffer
        {
            long m_Used;
            long m_Free;
            tBuffer* m_pNext;
            char* m_Data;
        };
        tBuffer* m_pRoot = nullptr;
        tBuffer* m_pLast = nullptr;
    };

    // A search across file systems; the pool exists to be closed at shutdown.
    class tFind
    {
      public:
        tFind();
        void Close();

        tFileSystem* m_pFileSystem;
        tFindHandle* m_pFindHandle;
        bool m_bCombineFileSystems;
        bool m_bResult;
        tFindResult m_Result;
        char m_SearchSpec[MAX_PATH];
        unsigned long m_Flags;
        tStringCache m_NameCache;
        bool m_bInUse;
    };

    tFileSystem(const tFileSystem&) = delete;
    tFileSystem& operator=(const tFileSystem&) = delete;

    virtual uint32_t GetType() const = 0;
    virtual tFileHandle* CreateFileHandle() = 0;
    virtual tFindHandle* CreateFindHandle();
    // Unlinks the file system and deletes its handles.
    virtual ~tFileSystem();
    virtual void SetRetryPolicy(bool bAllowRetry, bool bAllowRestart, const char* pTitleMessage,
                                const char* pReinsertMessage, const char* pRetryButton, const char* pRestartButton);
    virtual bool GetRetryPolicy(bool& rbAllowRetry, bool& rbAllowRestart, const char*& rpTitleMessage,
                                const char*& rpReinsertMessage, const char*& rpRetryButton,
                                const char*& rpRestartButton);
    virtual bool DoCreatePath(const char* pPath);
    // Whether this file system alone can open the name: the base opens it with a handle of its own and closes it.
    virtual bool FSFileExists(const char* pFilename);
    virtual uint32_t GetFileSystemFlags() const = 0;

    // ---- The chain ----
    static void LinkFileSystem(tFileSystem* pFileSystem);
    static void UnlinkFileSystem(tFileSystem* pFileSystem);
    static tFileSystem* GetRootFileSystem() { return s_pRootFileSystem; }
    tFileSystem* GetNextFileSystem() const { return m_pNext; }

    // Searches from pBaseFilesystem (the head when null) towards the tail; null when no file system opens it.
    static tFileHandle* OpenRead(const char* pFilename, unsigned long Flag, tFileSystem* pBaseFilesystem);
    // Queues the open with the first asynchronous file system that has a free handle and returns at once; the
    // callback gets the handle, or null when the open failed or no file system could take it.
    static void OpenReadAsync(const char* pFilename, tOpenCallback pCallback, void* pUser, unsigned long Flag,
                              tFileSystem* pBaseFilesystem);
    static tFileHandle* OpenWrite(const char* pFilename, unsigned long Flag, tFileSystem* pBaseFilesystem);
    static bool GetSize(const char* pFilename, long& rSize);
    // Reads a whole file. A non-zero MemType claims size + ExtraSpace bytes with those claim flags and stores the
    // block in rpBuffer (null on failure); MemType 0 fills the buffer rpBuffer points to. The ExtraSpace bytes
    // after the data are zeroed. Returns the size, 0 on failure.
    static long ReadAll(const char* pFilename, unsigned long MemType, void*& rpBuffer, long ExtraSpace);
    static bool FileExists(const char* pFilename);
    // Copies the name into pOut (MAX_PATH characters), '/' turned into '\' and doubled separators collapsed.
    // False, with pOut empty, when the name does not fit.
    static bool ConvertFileName(const char* pIn, char* pOut);
    static bool ConvertForwardSlash(const char* pIn, char* pOut);
    static void ReleaseFind(tFind* pFind);

    // ---- Pools ----
    // A free handle, or null when all MAX_FILE_HANDLES are in use.
    tFileHandle* GetNextHandle();
    void ReleaseHandle(tFileHandle* pHandle);
    tFindHandle* GetNextFindHandle();
    void ReleaseFindHandle(tFindHandle* pHandle);
    long GetNumHandles() const;

  protected:
    // Links the file system at the head of the chain; the derived constructor then fills the pools.
    tFileSystem();
    void CreateFileHandles();
    void CreateFindHandles();

  private:
    int8_t m_NumHandles;
    tFileHandle* m_pFileHandles[MAX_FILE_HANDLES];
    int8_t m_NumFindHandles;
    tFindHandle* m_pFindHandles[MAX_FIND_HANDLES];
    tFileSystem* m_pPrev;
    tFileSystem* m_pNext;

    static tFileSystem* s_pRootFileSystem;
    static tFind s_Find[MAX_FIND];
    static long s_NumFind;
};

// ---- Memory files ----------------------------------------------------------------------------------------------
// A block the program registers can be read as a file. Its name, "*<key>,<size>" in hexadecimal, holds an opaque
// key that the registration handed out, never an address: a name that data makes up opens nothing. The block is
// not copied; it stays valid while its file is open.
class tMemoryFileSystem : public tFileSystem
{
  public:
    // Room a memory path needs, terminator included.
    static constexpr long MEMPATH_SIZE = 20;

    tMemoryFileSystem();
    uint32_t GetType() const override { return ZQFile_FourCC("xMem"); }
    tFileHandle* CreateFileHandle() override;
    uint32_t GetFileSystemFlags() const override { return FSFLAG_READ; }

    // Registers the block and writes its path into pResult (MEMPATH_SIZE characters); returns pResult. A block
    // that cannot be registered (null with a size, a negative size) gets a path that opens nothing.
    static char* MakeMemoryFilePath(char* pResult, const void* pAddress, long Size);
    // Forgets the block of a path; files already open on it read on.
    static void ForgetMemoryFilePath(const char* pPath);
    // The block of a registered path; false for any other name.
    static bool FindMemoryFile(const char* pPath, const void*& rpAddress, uint32_t& rSize);

    class tMemoryFileHandle : public tFileHandle
    {
      public:
        explicit tMemoryFileHandle(tFileSystem* pFileSystem);
        void CloseFile() override;
        bool OpenRead(const char* pFilename, unsigned long Flag) override;
        long Length() const override { return static_cast<long>(m_Length); }
        long Position() const override { return static_cast<long>(m_Position); }
        bool SeekForward(long Offset) override;
        bool IsOpen() const override { return m_pBase != nullptr; }
        // Reads nothing and returns 0 when the bytes asked for run past the end.
        long Read(void* pDest, long Bytes) override;
        bool IsInMemory() override { return true; }

      private:
        const unsigned char* m_pBase;
        uint32_t m_Length;
        uint32_t m_Position;
    };
};

// ---- Multi-resolution ------------------------------------------------------------------------------------------
// A name beginning with '!' is tried in the resolution variants of "MultiRes/Res.txt" (and of
// ZQFile_MultiResAddPath), the best-suited first, and finally without the '!'.

struct tResolution
{
    int32_t m_X;
    int32_t m_Y;
    int32_t m_ID;        // -1 when not given
    int8_t m_Widescreen; // the variant is 16:9
    int8_t m_Postfix;    // the text goes into the file name before its extension, else it names a folder
    const char* m_pPath; // the variant's text (not copied)
};

class tMultiresSystem : public tFileSystem
{
  public:
    tMultiresSystem();
    uint32_t GetType() const override { return ZQFile_FourCC("xMul"); }
    tFileHandle* CreateFileHandle() override;
    uint32_t GetFileSystemFlags() const override { return FSFLAG_READ; }

    class tMultiresSystemFileHandle : public tFileHandle
    {
      public:
        explicit tMultiresSystemFileHandle(tFileSystem* pFileSystem);
        void CloseFile() override;
        bool OpenRead(const char* pFilename, unsigned long Flag) override;
        long Length() const override;
        long Position() const override;
        bool SeekForward(long Offset) override;
        bool IsOpen() const override;
        long Read(void* pDest, long Bytes) override;

      private:
        tFileHandle* m_pParent;
    };
};

// Reads "MultiRes/Res.txt" (again, when called after its first use) and orders the variants for the screen.
void ZQFile_InitMultiRes();
// Adds a variant, last in priority.
void ZQFile_MultiResAddPath(const char* pPath, long X, long Y, long ID, bool Widescreen, bool Postfix);
// Orders the variants for a display of that size.
void ZQFile_SetResolution(long X, long Y, bool widescreen, long ID);
// The candidate names of one open, on the calling thread: Start gives the first, Next each following one, the
// name without its '!' last, then null. A name without '!' is its own only candidate.
const char* ZQFile_StartMultiRes(const char* pPath);
const char* ZQFile_NextMultiRes(const char* pPath);
// The variants in priority order (for tests and debug pages); null past the end.
const tResolution* ZQFile_GetMultiRes(long Priority);

// ---- Name replacement ------------------------------------------------------------------------------------------

class tNameReplaceSystem : public tFileSystem
{
  public:
    static constexpr long MAX_REPLACEPAIRS = 32;

    tNameReplaceSystem();
    uint32_t GetType() const override { return ZQFile_FourCC("xNam"); }
    tFileHandle* CreateFileHandle() override;
    uint32_t GetFileSystemFlags() const override { return FSFLAG_READ; }

    class tNameReplaceFileHandle : public tFileHandle
    {
      public:
        explicit tNameReplaceFileHandle(tFileSystem* pFileSystem);
        void CloseFile() override;
        bool OpenRead(const char* pFilename, unsigned long Flag) override;
        long Length() const override;
        long Position() const override;
        bool SeekForward(long Offset) override;
        bool IsOpen() const override;
        long Read(void* pDest, long Bytes) override;

      private:
        tFileHandle* m_pParent;
    };
};

// Registers a null-terminated list of alternating from and to names (not copied). Unless Append, the table is
// emptied first; a null list only empties it.
void ZQFile_SetupNameRemapping(const char** pReplacePairs, bool Append);
// The replacement of a name, or the same pointer when it has none.
const char* ZQFile_CheckForRemappedName(const char* pFileName);
// Compares Length characters, ASCII letters folded to lower case and '\' taken as '/'; the first difference of
// the folded characters, 0 when equal.
long memicmp_slash(const char* pA, const char* pB, long Length);

// ---- The interface ---------------------------------------------------------------------------------------------

// Start-up: the disc, memory, multi-resolution and name-replacement file systems, then the callbacks of
// g_ZQCB_MountExtendedFileSystems. Returns true; a second call does nothing.
bool ZQFile_Initialise();

unsigned long ZQFile_Open(const char* pFilename);
// The size, or -1 when no file system has the file.
long ZQFile_GetSize(const char* pFilename);
long ZQFile_GetSize(unsigned long FileHandle);
long ZQFile_ReadAll(const char* pFilename, long MemType, void** ppAddress, long ExtraSpace);
// Reads at most the bytes left; returns the bytes read. A negative count reads nothing.
long ZQFile_ReadBytes(unsigned long FileHandle, void* pDest, long Bytes);
bool ZQFile_AdvancePtr(unsigned long FileHandle, long Size);
long ZQFile_GetCurrentPtr(unsigned long FileHandle);
void ZQFile_Close(unsigned long FileHandle);
// A file created for writing (under the output root), or 0.
unsigned long ZQFile_Create(const char* pFilename);
long ZQFile_WriteBytes(unsigned long FileHandle, const void* pAddress, long Size);
void ZQFile_CloseCreate(unsigned long FileHandle);
bool ZQFile_Exists(const char* pFilename);
// The name unchanged when it holds a '.', else "name.extension"; pResult must hold both and the '.'.
void ZQFile_AddExtension(const char* pFilename, const char* pExtension, char* pResult);
// Registers the block as a memory file and writes its path (tMemoryFileSystem::MEMPATH_SIZE characters).
char* ZQFile_CreateMemPath(const void* pAddress, long Size, char* pResult);
// Forgets the block of a path made by ZQFile_CreateMemPath.
void ZQFile_ReleaseMemPath(const char* pPath);
