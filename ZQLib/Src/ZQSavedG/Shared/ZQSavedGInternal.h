// The save layer's state, shared by its halves: the registered operation, its pending storage request, the
// outcome codes and the banner resources.
#pragma once

#include "ZQSavedG/ZQSavedG.h"

#include <atomic>
#include <cstdint>

class tZQAssetBlock;

namespace ZQSavedGState
{
// The registered operation: its step function (true on the first step) and its arguments.
struct tAsyncData
{
    void (*Function)(bool bFirst);
    struct
    {
        char Filename[64];
        ZQSavedG_FileMode eMode;
        const char* pDescription;
        void* pBuffer;
        unsigned long Size;
        char Prefix[64];
        bool bHasPrefix;
    } P;
    int Stage; // the step the operation has reached
};

extern bool s_bInitialised;
extern char s_SaveDirectory[64];
extern _sdsgdevice s_Device;
extern _sdsgfile s_TheFile;
extern tAsyncData s_AsyncData;
extern bool s_bRegistered;
extern bool s_AsyncFinished;
extern unsigned long s_AsyncReturn;
// Set by the storage's completion callback (on its worker) after the request's result; read by the steps.
extern std::atomic<bool> s_NANDAsyncFinished;
extern std::atomic<int32_t> s_NANDResult;
// A request has been issued and its completion not yet taken.
extern bool s_bRequestOut;
extern unsigned long s_LastError;
extern ZQSavedG_ErrorEx s_LastErrorEx;

extern const char* s_pAssetBrowserPath;
extern const char* s_pIconBlockPath;
extern const char* s_pBannerBlockPath;
extern long s_IconSpeed;
extern tZQAssetBlock* s_pIconBlock;
extern tZQAssetBlock* s_pBannerBlock;
extern long s_IconNumMaps;
extern unsigned long s_HeaderSize;
extern bool s_bBannerValid;

// The extended error of a storage result number.
ZQSavedG_ErrorEx FromNAND(int32_t Result);
// Records an outcome: the codes and the log line; a failure closes an open file and, unless it is "no free
// entries", ends the operation with result 0.
void MapLastError(ZQSavedG_ErrorEx Error);
// Ends the running operation with its result.
void Finish(unsigned long Result);
// Registers an operation and runs its first step; 1 when one is registered already.
unsigned long Register(void (*Function)(bool), const tAsyncData& Arguments);

// Issues one storage request through the device's command block.
void Issue(int32_t QueuedResult);
// True once the request issued last has completed (or when none is out), its result in rResult.
bool Completed(int32_t& rResult);
void NANDCallback(int32_t Result, NANDCommandBlock* pBlock);

// Closes the file record's storage file at once, if it is open, and clears the record.
void CloseTheFileNow();
// The two halves of a 64-byte description put into the banner image's comment lines as UTF-16.
void EncodeComments(const char* pDescription);
} // namespace ZQSavedGState
