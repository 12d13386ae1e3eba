// The engine's save-game layer: one file at a time in the game's own directory of the console's internal storage,
// the save banner "banner.bin" beside it, and the free space. Every operation is asynchronous: a call registers
// the operation and runs its first step; the caller then polls ZQSavedG_Sync until it reports completion and reads
// the outcome from ZQSavedG_GetLastError. Only one operation is registered at a time; a call made while one is
// registered is refused with 1 and changes nothing. The save utility (Code/SaveGame) is the only user.
//
// Every storage error ends the running operation at once with result 0 (except "no free entries", code 10, which
// is only recorded), closes an open file and leaves its codes for ZQSavedG_GetLastError and
// ZQSavedG_GetLastErrorEx. Writing goes through the storage's whole-file replacement (Platform/NAND), so a save or
// banner that is interrupted leaves the previous one whole.
//
// The banner is built from the registry's "mcardassetpath" (the asset group, "//" by default), "mcardiconpath"
// and "mcardbannerpath" (asset files, "_16_9" or "_4_3" appended by the screen's shape; none by default) and
// "mcardiconspeed" (1, 2 or 3; 2 by default). Icons are 48 x 48 and the banner picture 192 x 64 RGB5A3 bitmaps.
#pragma once

#include "Platform/NAND/NAND.h"

#include <cstdint>

class tZQDLList;

enum ZQSavedG_FileMode
{
    FileMode_Read = 1,
    FileMode_Write = 2,
};

// The extended error of the last outcome.
enum ZQSavedG_ErrorEx
{
    ZQSavedG_ErrorEx_Success = 0,
    ZQSavedG_ErrorEx_Failure = 1,
    ZQSavedG_ErrorEx_WrongDevice = 2,
    ZQSavedG_ErrorEx_NoCard = 3,
    ZQSavedG_ErrorEx_NoFile = 4,
    ZQSavedG_ErrorEx_IOError = 5,
    ZQSavedG_ErrorEx_Broken = 6,
    ZQSavedG_ErrorEx_Exist = 7,
    ZQSavedG_ErrorEx_NoEnt = 8,
    ZQSavedG_ErrorEx_InsSpace = 9,
    ZQSavedG_ErrorEx_NoPerm = 10,
    ZQSavedG_ErrorEx_Limit = 11,
    ZQSavedG_ErrorEx_FatalError = 12,
    ZQSavedG_ErrorEx_Unknown = 13,
};

// The plain error codes of ZQSavedG_GetLastError. The layer never produces 6, 8, 9 or 11.
enum : unsigned long
{
    ZQSavedG_NoError = 0,
    ZQSavedG_NoCard = 1,
    ZQSavedG_CardNotFormatted = 2, // a damaged or unformatted medium
    ZQSavedG_NoFile = 3,
    ZQSavedG_IOFailure = 4,
    ZQSavedG_InsufficientSpace = 5,
    ZQSavedG_NotPS2Card = 6, // a medium of the wrong kind
    ZQSavedG_Failure = 7,
    ZQSavedG_FatalFailure = 8,
    ZQSavedG_SleepFail = 9,
    ZQSavedG_NoFreeEntries = 10,
    ZQSavedG_NotOwner = 11,
};

// The single device: its banner image and the command block of every request.
struct _sdsgdevice
{
    NANDBanner Banner;
    NANDCommandBlock CommandBlock;
};

// The single file record. Comment1 and Comment2 are the 64-byte description kept at the start of every file
// (read from it when opened for reading, written to it when opened for writing and again at close when changed).
struct _sdsgfile
{
    char Filename[64];
    char Comment1[32];
    char Comment2[32];
    ZQSavedG_FileMode eMode;
    NANDFileInfo FileInfo;
    bool bActive;      // the file is open
    bool bWriteHeader; // the description changed and is written back at close
};

// ---- Set-up ----------------------------------------------------------------------------------------------------

// Once only (later calls do nothing); the argument is not used. Brings the storage up, reads the registry keys and
// adds the layer's shutdown callback.
void ZQSavedG_Initialise(const char*);
bool ZQSavedG_IsInitialised();
// Builds the banner image from the registry's assets (in the group "mcardassetpath").
void ZQSavedG_LoadResources();
// Releases the banner's assets and clears the banner image.
void ZQSavedG_ReleaseResources();
// With a non-null pData 0; otherwise 1 while an operation is unfinished or registered or a file is open.
long ZQSavedG_Shutdown_Callback(void* pData, void*);

// ---- Operations: 0 when registered and started, 1 when refused ------------------------------------------------

// Result: the device.
unsigned long ZQSavedG_GetDevice(unsigned long DeviceNo);
// Result: free bytes (free blocks x 16384); fewer than 2 free entries record code 10.
unsigned long ZQSavedG_GetFreeSpace(_sdsgdevice* pDevice);
// Result: the file's length without its 64-byte description.
unsigned long ZQSavedG_FileSize(_sdsgdevice* pDevice, const char* pFilename);
// Result: the first node of a list of the names beginning with pPrefix (every name without one), or null. The
// nodes are the caller's to release (tZQDLList::ReleaseList); the names stay valid until the next file list.
unsigned long ZQSavedG_GetFiles(_sdsgdevice* pDevice, const char* pPrefix);
// Result: the file record. Opening for writing creates the file when it is missing.
unsigned long ZQSavedG_OpenFile(_sdsgdevice* pDevice, const char* pFilename, ZQSavedG_FileMode eMode, const char*);
// Result 0. Closing a file opened for writing also writes "banner.bin" with the file's description.
unsigned long ZQSavedG_CloseFile(_sdsgfile* pFile);
// Result 1.
unsigned long ZQSavedG_DeleteFile(_sdsgdevice* pDevice, const char* pFilename);
// Result: the open file's length without its description.
unsigned long ZQSavedG_GetSize(_sdsgfile* pFile);
// Result: the bytes read or written, at the current position (after the description).
unsigned long ZQSavedG_Read(_sdsgfile* pFile, void* pDst, unsigned long Size);
unsigned long ZQSavedG_Write(_sdsgfile* pFile, const void* pSrc, unsigned long Size);
// Result: the address of the file's 64 description bytes.
unsigned long ZQSavedG_GetDescription(_sdsgfile* pFile);
// Result 0; the 64 bytes are written at close.
unsigned long ZQSavedG_SetDescription(_sdsgfile* pFile, const char* pDescription);
// Result 0. Puts the description into the banner image, then rewrites "banner.bin" unless it already holds that
// image. Its first step works synchronously.
unsigned long ZQSavedG_CheckBanner(_sdsgdevice* pDevice, const char* pDescription);

// ---- Completion and outcomes -----------------------------------------------------------------------------------
// A result that is the address of the device, the file record or a list travels in an unsigned long, which holds
// a whole address on this host.
static_assert(sizeof(unsigned long) >= sizeof(void*), "results carry addresses");

// 0 not finished, 1 finished (the result stored in *pResult and the operation unregistered), 2 nothing registered
// and no pResult. With nothing registered the last result is stored and 1 returned. Non-blocking runs one step;
// blocking runs steps until the operation has finished.
unsigned long ZQSavedG_Sync(bool NonBlocking, unsigned long* pResult);
unsigned long ZQSavedG_GetLastError();
ZQSavedG_ErrorEx ZQSavedG_GetLastErrorEx();
// Records a plain code (and the extended error it stands for).
void ZQSavedG_SetLastError(unsigned long ErrorCode);
bool ZQSavedG_CanRegisterFunction();
// Storage needed for a file of Size bytes: the banner rounded up to whole blocks (unless accumulating onto the
// previous total) plus Size rounded up to whole blocks of 16384 bytes.
unsigned long ZQSavedG_CalcSize(long Size, bool bAccumulate);

// Tests only: forgets everything (initialisation, registered operation, banner and its validity, errors), as at
// program start. Waits for the storage's queued requests.
void ZQSavedG_Reset();
