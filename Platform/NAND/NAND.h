// Host implementation of the console's internal-storage calls that the engine's save layer (ZQSavedG) makes: the
// game's own storage directory is a host folder, "save/" under the output root by default (the program option
// --save DIR or NANDHost_SetSaveRoot name another). It is made when NANDInit first runs.
//
// Names: a file of the game's directory is named by 1 to 12 characters of A-Z, a-z, 0-9, '.', '_' and '-', other
// than "." and ".."; any other name is refused with NAND_RESULT_INVALID, so no name reaches outside the folder. The
// folder holds nothing else the game sees: host files with other names are not listed and cannot be opened.
//
// Writing never changes a file in place. Opening a file for writing makes a private copy of it beside it (under a
// name no game name can take); the writes go to the copy, and closing the file flushes the copy to the disk and
// renames it over the file, then flushes the folder. A file that is never closed, because the program ended or
// was killed, is left exactly as it was; the copy left behind is replaced by the next open for writing. A file one
// of whose writes failed is not replaced either: closing it drops the copy and reports the write's failure.
//
// Asynchronous requests run one after another on a worker thread ("NAND"); each completion callback runs on that
// thread, after the request's results (bytes read, lengths, names) have been stored. The synchronous calls run on
// the calling thread. Sizes and free space are counted in the console's blocks of 16 KiB; free space and free
// entries come from the host file system unless a test sets them. Storage faults are injected for tests through
// the NANDHost_ calls.
#pragma once

#include <cstdint>

// Results of every call, as the console reports them; 0 or more is success (a byte count or a position for some).
enum : int32_t
{
    NAND_RESULT_OK = 0,
    NAND_RESULT_ACCESS = -1,       // no permission
    NAND_RESULT_ALLOC_FAILED = -2, // the request could not be queued
    NAND_RESULT_BUSY = -3,
    NAND_RESULT_CORRUPT = -4,  // the storage is damaged
    NAND_RESULT_ECC_CRIT = -5, // the data could not be read or written (input/output error)
    NAND_RESULT_EXISTS = -6,
    NAND_RESULT_INVALID = -8,   // a bad name or argument
    NAND_RESULT_MAXBLOCKS = -9, // no free blocks
    NAND_RESULT_MAXFD = -10,    // too many open files
    NAND_RESULT_MAXFILES = -11, // no free entries
    NAND_RESULT_NOEXISTS = -12,
    NAND_RESULT_NOTEMPTY = -13,
    NAND_RESULT_OPENFD = -14,
    NAND_RESULT_AUTHENTICATION = -15,
    NAND_RESULT_UNKNOWN = -64,
    NAND_RESULT_FATAL_ERROR = -128,
};

// Access of an open file.
enum : uint8_t
{
    NAND_ACCESS_READ = 1,
    NAND_ACCESS_WRITE = 2,
    NAND_ACCESS_RW = 3,
};

// Where a seek counts from.
enum : int32_t
{
    NAND_SEEK_SET = 0,
    NAND_SEEK_CUR = 1,
    NAND_SEEK_END = 2,
};

// Permission bits of a created file (kept for the caller's sake; the host file gets the user's usual mode).
enum : uint8_t
{
    NAND_PERM_OTHER_READ = 0x01,
    NAND_PERM_OTHER_WRITE = 0x02,
    NAND_PERM_GROUP_READ = 0x04,
    NAND_PERM_GROUP_WRITE = 0x08,
    NAND_PERM_OWNER_READ = 0x10,
    NAND_PERM_OWNER_WRITE = 0x20,
};

constexpr uint32_t NAND_BLOCK_SIZE = 16384;
// The longest name of a file, without its terminator.
constexpr int NAND_MAX_NAME = 12;
// The game's directory as NANDGetCurrentDir reports it; NANDReadDir lists it under this name or ".".
constexpr const char* NAND_GAME_DIR = "/save";

// An open file.
struct NANDFileInfo
{
    int32_t fd;                   // host descriptor, -1 when closed
    uint8_t accType;              // NAND_ACCESS_
    bool replaceOnClose;          // writes go to the private copy that replaces the file when it is closed
    int32_t writeError;           // the failure of a write since the file was opened; 0 when none
    uint32_t openLength;          // the file's length when it was opened: what it already occupies
    char name[NAND_MAX_NAME + 1]; // the file's name in the game's directory
};

struct NANDCommandBlock;
using NANDAsyncCallback = void (*)(int32_t result, NANDCommandBlock* block);

// The state of one asynchronous request; the caller keeps it alive until the callback has run.
struct NANDCommandBlock
{
    void* userData;
};

// The save banner: the first bytes of "banner.bin", every field in the file's big-endian byte order. A banner
// with N icons is the first 24736 + 4608 x N bytes of this record.
struct NANDBanner
{
    uint8_t signature[4];
    uint8_t flag[4];
    uint8_t iconSpeed[2]; // 2 bits per icon, icon i in bits 2i and 2i+1
    uint8_t reserved[22];
    uint8_t comment[2][64];       // two lines of 32 UTF-16 characters: the title, then the comment
    uint8_t bannerTexture[24576]; // 192 x 64 texels, RGB5A3
    uint8_t iconTexture[8][4608]; // 48 x 48 texels each, RGB5A3
};
static_assert(sizeof(NANDBanner) == 61600, "the banner's layout is the file's");

constexpr uint32_t NAND_BANNER_SIZE_NO_ICONS = 24736;
constexpr uint32_t NAND_BANNER_ICON_SIZE = 4608;
// What NANDInitBanner puts in the signature field.
constexpr uint32_t NAND_BANNER_SIGNATURE = 0x4B42414E; // "KBAN"

// ---- Set-up ----------------------------------------------------------------------------------------------------

// Makes the save folder when it is missing; NAND_RESULT_OK, or a failure when the folder cannot be made or opened.
int32_t NANDInit();
// The game's directory (NAND_GAME_DIR) into a buffer of at least 64 characters.
int32_t NANDGetCurrentDir(char path[64]);
// Clears the banner, writes the signature and the flag, and the title and the comment (UTF-16, up to 32
// characters each and a 0 ends them; null for none) into the two comment lines.
void NANDInitBanner(NANDBanner* banner, uint32_t flag, const uint16_t* title, const uint16_t* comment);

// ---- Synchronous calls -----------------------------------------------------------------------------------------

int32_t NANDCreate(const char* path, uint8_t perm, uint8_t attr);
int32_t NANDOpen(const char* path, NANDFileInfo* info, uint8_t accType);
// Closing a file opened for writing puts what was written in place of the file (see above), unless a write to it
// failed: then the file stays as it was and the close returns that write's failure.
int32_t NANDClose(NANDFileInfo* info);
// The bytes read or written, or a failure.
int32_t NANDRead(NANDFileInfo* info, void* buffer, uint32_t length);
int32_t NANDWrite(NANDFileInfo* info, const void* buffer, uint32_t length);
int32_t NANDGetLength(NANDFileInfo* info, uint32_t* length);
int32_t NANDDelete(const char* path);

// ---- Asynchronous calls ----------------------------------------------------------------------------------------
// Each returns NAND_RESULT_OK once the request is queued (the outcome comes through the callback), or a failure,
// in which case the callback is never called. Output pointers must stay valid until the callback has run.

int32_t NANDCreateAsync(const char* path, uint8_t perm, uint8_t attr, NANDAsyncCallback cb, NANDCommandBlock* block);
int32_t NANDOpenAsync(const char* path, NANDFileInfo* info, uint8_t accType, NANDAsyncCallback cb,
                      NANDCommandBlock* block);
int32_t NANDCloseAsync(NANDFileInfo* info, NANDAsyncCallback cb, NANDCommandBlock* block);
// The callback's result is the byte count.
int32_t NANDReadAsync(NANDFileInfo* info, void* buffer, uint32_t length, NANDAsyncCallback cb, NANDCommandBlock* block);
int32_t NANDWriteAsync(NANDFileInfo* info, const void* buffer, uint32_t length, NANDAsyncCallback cb,
                       NANDCommandBlock* block);
// The callback's result is the new position.
int32_t NANDSeekAsync(NANDFileInfo* info, int32_t offset, int32_t whence, NANDAsyncCallback cb,
                      NANDCommandBlock* block);
// The callback's result is the position.
int32_t NANDTellAsync(NANDFileInfo* info, NANDAsyncCallback cb, NANDCommandBlock* block);
int32_t NANDGetLengthAsync(NANDFileInfo* info, uint32_t* length, NANDAsyncCallback cb, NANDCommandBlock* block);
int32_t NANDDeleteAsync(const char* path, NANDAsyncCallback cb, NANDCommandBlock* block);
// Names the files of the game's directory (path NAND_GAME_DIR or "."), in byte order. With a null nameList only
// *num is set, to the number of files. Otherwise at most *num names are written one after another, each with its
// terminator (13 bytes a name at most), and *num becomes the number written.
int32_t NANDReadDirAsync(const char* path, char* nameList, uint32_t* num, NANDAsyncCallback cb,
                         NANDCommandBlock* block);
// Free blocks of 16 KiB and free entries (files that can still be created).
int32_t NANDGetAvailableAreaAsync(uint32_t* freeBlocks, uint32_t* freeEntries, NANDAsyncCallback cb,
                                  NANDCommandBlock* block);

// ---- Host only -------------------------------------------------------------------------------------------------

// The save folder. Null restores the default, "save/" under the output root (Platform/DVD).
void NANDHost_SetSaveRoot(const char* path);
const char* NANDHost_GetSaveRoot();

// The kinds of request a fault can be injected into.
enum tNANDHostCall : int32_t
{
    NANDHOST_ANY = 0,
    NANDHOST_CREATE,
    NANDHOST_OPEN,
    NANDHOST_CLOSE,
    NANDHOST_READ,
    NANDHOST_WRITE,
    NANDHOST_SEEK, // seeks and tells
    NANDHOST_LENGTH,
    NANDHOST_DELETE,
    NANDHOST_READDIR,
    NANDHOST_AREA,
};

// The next `count` requests of that kind (of any kind for NANDHOST_ANY; count -1: every one until reset) on the
// named file (on any file, and the requests on no file, for a null name) fail with `result` without touching the
// folder: NAND_RESULT_CORRUPT for damaged storage, NAND_RESULT_ECC_CRIT for an input/output error,
// NAND_RESULT_ACCESS for a refused permission. A close that fails leaves the file as it was.
void NANDHost_InjectFault(tNANDHostCall call, int32_t result, int32_t count, const char* name = nullptr);
// The free blocks and free entries the storage reports; -1 takes that figure from the host file system. While
// set, a write that needs more new blocks than the figure fails with NAND_RESULT_MAXBLOCKS, and creating a file
// with no free entry left fails with NAND_RESULT_MAXFILES: a full storage, or one without entries.
void NANDHost_SetFreeSpace(int64_t freeBlocks, int64_t freeEntries);
// No faults, free space from the host, the default save folder; waits for queued requests to finish.
void NANDHost_Reset();
// Waits until every queued request has completed.
void NANDHost_WaitIdle();
