// Host implementation of the console disc calls the engine makes: drive and command status, the disc's files and
// folders, and the host's output folder for the files the program writes.
//
// The disc is a read-only data root folder ("data/" by default; the environment variable ZQ_DATA_ROOT or the
// program option --data DIR name another). The folder is indexed once, case-blind, on first use: disc names
// compare without regard to the case of A to Z, '\' and '/' both separate, a leading '|' is dropped, and a
// leading separator, empty components and "." stay at the same place. No name reaches outside the root: a name
// with a ".." component, and a symbolic link that leads outside the root, are refused with a message naming the
// file; host files that differ only by case are reported and the first in byte order is used.
//
// Drive faults are injected for tests through the DVDHost_ calls; reads complete at once.
#pragma once

#include <cstdint>
#include <cstdio>

// Drive and command states, as the console reports them.
enum : int32_t
{
    DVD_STATE_FATAL_ERROR = -1,
    DVD_STATE_END = 0,
    DVD_STATE_BUSY = 1,
    DVD_STATE_WAITING = 2,
    DVD_STATE_COVER_CLOSED = 3,
    DVD_STATE_NO_DISK = 4,
    DVD_STATE_COVER_OPEN = 5,
    DVD_STATE_WRONG_DISK = 6,
    DVD_STATE_MOTOR_STOPPED = 7,
    DVD_STATE_PAUSING = 8,
    DVD_STATE_IGNORED = 9,
    DVD_STATE_CANCELED = 10,
    DVD_STATE_RETRY = 11,
};

struct DVDCommandBlock
{
    volatile int32_t state;   // DVD_STATE_ of the command; DVD_STATE_END once it has completed
    uint32_t transferredSize; // bytes the last read delivered
};

// An open disc file.
struct DVDFileInfo
{
    DVDCommandBlock cb;
    uint32_t length;
    int32_t hostFile; // host: the open file's descriptor, -1 when closed
};

using DVDCallback = void (*)(int32_t result, DVDFileInfo* fileInfo);

// A folder being listed.
struct DVDDir
{
    int32_t entryNum;   // the folder
    int32_t location;   // the next of its entries to report
    uint32_t indexTurn; // the index the listing started on; a rebuilt index ends it
};

struct DVDDirEntry
{
    int32_t entryNum;
    bool isDir;
    char name[256]; // the entry's name as the host spells it
};

// The drive's state now: DVD_STATE_END while the drive is idle and ready.
int32_t DVDGetDriveStatus();
// The state of one command.
int32_t DVDGetCommandBlockStatus(const DVDCommandBlock* block);

// ---- Files and folders -----------------------------------------------------------------------------------------

void DVDInit();
void DVDSetAutoFatalMessaging(bool enable);
// The entry number of a file or folder (the root folder is 0), or -1 when the disc has no such name or refuses it.
int32_t DVDConvertPathToEntrynum(const char* path);
// Opens a file by entry number; false for folders, unknown numbers and files the host cannot open.
bool DVDFastOpen(int32_t entryNum, DVDFileInfo* fileInfo);
bool DVDClose(DVDFileInfo* fileInfo);
// Reads `length` bytes from `offset` into `address`. As on the console, the address is 32-byte aligned, the length
// a multiple of 32 and the offset a multiple of 4; other requests are refused (false). A read running past the end
// of the file delivers the bytes up to the end. The callback, when given, runs before the call returns.
bool DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* address, int32_t length, int32_t offset, DVDCallback callback,
                      int32_t priority);
// Bytes delivered by the file's last read.
int32_t DVDGetTransferredSize(DVDFileInfo* fileInfo);
// Reads name their offset, so a seek only completes.
bool DVDSeekAsyncPrio(DVDFileInfo* fileInfo, int32_t offset, DVDCallback callback, int32_t priority);

// Synchronous calls of the movie reader. DVDOpen opens a file by name (false as DVDFastOpen). DVDReadPrio reads up
// to `length` bytes at `offset`, at any alignment, and returns the bytes read (fewer at the end of the file), or -1
// for a closed file, a bad request or a host read error. DVDSeekPrio returns 0, or -1 for a closed file or a
// negative offset.
bool DVDOpen(const char* path, DVDFileInfo* fileInfo);
int32_t DVDReadPrio(DVDFileInfo* fileInfo, void* address, int32_t length, int32_t offset, int32_t priority);
int32_t DVDSeekPrio(DVDFileInfo* fileInfo, int32_t offset, int32_t priority);

bool DVDOpenDir(const char* path, DVDDir* dir);
// The folder's next entry, folders and files in byte order of their names; false at the end.
bool DVDReadDir(DVDDir* dir, DVDDirEntry* entry);
bool DVDCloseDir(DVDDir* dir);

// ---- Host only -------------------------------------------------------------------------------------------------

// Drive fault injection. The drive reports the queued states first, one per DVDGetDriveStatus call, then the
// steady state (DVD_STATE_END unless set otherwise). Reset restores a ready drive with an empty queue.
void DVDHost_SetDriveStatus(int32_t steadyStatus);
void DVDHost_QueueDriveStatus(const int32_t* statuses, int32_t count);
void DVDHost_Reset();

// The data root. Null restores the default (ZQ_DATA_ROOT, else "data/"). Setting it drops the index.
void DVDHost_SetDataRoot(const char* path);
const char* DVDHost_GetDataRoot();
// Indexes the data root again on next use, for tests that add files to a root in use.
void DVDHost_RescanDataRoot();
// Whether DVDInit has been called.
bool DVDHost_IsInitialised();
// Called with the offset and length of every disc read (null for none).
void DVDHost_SetReadObserver(void (*observer)(int32_t offset, int32_t length));

// The output root, the only folder the program writes into ("out/" by default; the environment variable
// ZQ_OUTPUT_ROOT or the program option --out DIR name another). Null restores the default.
void DVDHost_SetOutputRoot(const char* path);
const char* DVDHost_GetOutputRoot();
// Opens a file under the output root with a C stream mode ("wb", "a+", ...), creating the root and the name's
// folders on demand. Names are read as disc names are; a ".." component, a symbolic link on the way, and a file
// the host cannot create are refused with a message naming the file, and give null.
std::FILE* DVDHost_OpenOutputFile(const char* name, const char* mode);
// Whether anything exists under the output root by that name (read as DVDHost_OpenOutputFile reads names, and
// without following links on the way): what a program that numbers its files skips, so that no earlier run's file
// is written over.
bool DVDHost_OutputFileExists(const char* name);
