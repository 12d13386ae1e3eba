// The save layer's portable half: its state, the registration and completion of operations, the outcome codes,
// the storage size calculation and the shutdown check.
#include "ZQSavedG/ZQSavedG.h"

#include "Platform/NAND/NAND.h"
#include "Platform/VI/VI.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSavedG/Shared/ZQSavedGInternal.h"

#include <cstring>

namespace ZQSavedGState
{
bool s_bInitialised = false;
char s_SaveDirectory[64] = {};
_sdsgdevice s_Device;
// The record starts closed: a descriptor of 0 would be standard input's, which closing the record would close.
_sdsgfile s_TheFile = {{}, {}, {}, ZQSavedG_FileMode{}, {-1, 0, false, 0, 0, {}}, false, false};
tAsyncData s_AsyncData;
bool s_bRegistered = false;
// True while idle, so that the shutdown check does not take a fresh start for a running operation.
bool s_AsyncFinished = true;
unsigned long s_AsyncReturn = 0;
// Set by NANDCallback and read by Completed. The flag is stored with release after the result and
// loaded with acquire before it, so whoever sees the flag set also sees the matching result.
std::atomic<bool> s_NANDAsyncFinished{true};
std::atomic<int32_t> s_NANDResult{0};
bool s_bRequestOut = false;
unsigned long s_LastError = ZQSavedG_NoError;
ZQSavedG_ErrorEx s_LastErrorEx = ZQSavedG_ErrorEx_Success;

const char* s_pAssetBrowserPath = nullptr;
const char* s_pIconBlockPath = nullptr;
const char* s_pBannerBlockPath = nullptr;
long s_IconSpeed = 2;
tZQAssetBlock* s_pIconBlock = nullptr;
tZQAssetBlock* s_pBannerBlock = nullptr;
long s_IconNumMaps = 0;
unsigned long s_HeaderSize = 0;
bool s_bBannerValid = false;

// Values not listed, positive ones included, come out as Failure, so a byte count must be dealt
// with before it gets here.
ZQSavedG_ErrorEx FromNAND(int32_t Result)
{
    switch (Result)
    {
    case NAND_RESULT_OK:
        return ZQSavedG_ErrorEx_Success;
    case NAND_RESULT_ACCESS:
        return ZQSavedG_ErrorEx_NoPerm;
    case NAND_RESULT_CORRUPT:
        return ZQSavedG_ErrorEx_Broken;
    case NAND_RESULT_ECC_CRIT:
    case NAND_RESULT_AUTHENTICATION:
        return ZQSavedG_ErrorEx_IOError;
    case NAND_RESULT_EXISTS:
        return ZQSavedG_ErrorEx_Exist;
    case NAND_RESULT_INVALID:
    case NAND_RESULT_OPENFD:
    case NAND_RESULT_FATAL_ERROR:
        return ZQSavedG_ErrorEx_FatalError;
    case NAND_RESULT_MAXBLOCKS:
        return ZQSavedG_ErrorEx_InsSpace;
    case NAND_RESULT_MAXFD:
        return ZQSavedG_ErrorEx_Limit;
    case NAND_RESULT_MAXFILES:
        return ZQSavedG_ErrorEx_NoEnt;
    case NAND_RESULT_NOEXISTS:
        return ZQSavedG_ErrorEx_NoFile;
    case NAND_RESULT_UNKNOWN:
        return ZQSavedG_ErrorEx_Unknown;
    default:
        return ZQSavedG_ErrorEx_Failure;
    }
}

// Records an outcome and, for an error, also closes the open file and ends the running operation
// with result 0. ZQSavedG_NoFreeEntries is the exception: the file is closed but the operation
// goes on, so its step function still has to call Finish.
void MapLastError(ZQSavedG_ErrorEx Error)
{
    struct tMapping
    {
        unsigned long Code;
        const char* pLog;
    };
    // Indexed directly by the ZQSavedG_ErrorEx value, so the rows must stay in the enum's order,
    // and a new code needs a row here as well as a new upper bound in the check below.
    static const tMapping s_Mappings[] = {
        {ZQSavedG_NoError, nullptr},                          // Success
        {ZQSavedG_Failure, "ZQSavedG: Unknown Failure\n"},    // Failure
        {ZQSavedG_Failure, "ZQSavedG: WRONGDEVICE\n"},        // WrongDevice
        {ZQSavedG_NoCard, "ZQSavedG: NOCARD\n"},              // NoCard
        {ZQSavedG_NoFile, "ZQSavedG: NOFILE\n"},              // NoFile
        {ZQSavedG_IOFailure, "ZQSavedG: IOERROR\n"},          // IOError
        {ZQSavedG_CardNotFormatted, "ZQSavedG: BROKEN\n"},    // Broken
        {ZQSavedG_IOFailure, "ZQSavedG: EXIST\n"},            // Exist
        {ZQSavedG_NoFreeEntries, "ZQSavedG: NOENT\n"},        // NoEnt
        {ZQSavedG_InsufficientSpace, "ZQSavedG: INSSPACE\n"}, // InsSpace
        {ZQSavedG_IOFailure, "ZQSavedG: NOPERM\n"},           // NoPerm
        {ZQSavedG_InsufficientSpace, "LIMIT\n"},              // Limit
        {ZQSavedG_Failure, "ZQSavedG: FATAL_ERROR\n"},        // FatalError
        {ZQSavedG_Failure, "ZQSavedG: UNKNOWN_ERROR\n"},      // Unknown
    };
    const bool bKnown = Error >= ZQSavedG_ErrorEx_Success && Error <= ZQSavedG_ErrorEx_Unknown;
    const tMapping& mapping = s_Mappings[bKnown ? Error : ZQSavedG_ErrorEx_Failure];
    s_LastErrorEx = bKnown ? Error : ZQSavedG_ErrorEx_Failure;
    s_LastError = mapping.Code;
    if (mapping.pLog)
        ZQDebug_Printf("%s", mapping.pLog);
    if (s_LastError == ZQSavedG_NoError)
        return;
    CloseTheFileNow();
    if (s_LastError != ZQSavedG_NoFreeEntries)
        Finish(0);
}

// Ends the operation but does not free its slot: s_bRegistered stays set until ZQSavedG_Sync
// collects the result.
void Finish(unsigned long Result)
{
    s_AsyncReturn = Result;
    s_AsyncFinished = true;
}

// Takes the single operation slot: returns 1 and changes nothing when it is occupied, 0 when the
// operation was accepted. The arguments are copied, with whatever Function and Stage they held
// replaced.
unsigned long Register(void (*Function)(bool), const tAsyncData& Arguments)
{
    ZQASSERT(s_bInitialised, "s_bInitialised");
    if (s_bRegistered)
        return 1;
    s_AsyncData = Arguments;
    s_AsyncData.Function = Function;
    s_AsyncData.Stage = 0;
    s_bRegistered = true;
    s_AsyncFinished = false;
    s_bRequestOut = false;
    // The first step runs at once and may already call Finish, so all the state above has to be
    // set before it; clearing s_AsyncFinished afterwards would lose that completion.
    Function(true);
    return 0;
}

// Acts only on refusal. For an accepted request the flag is left alone, since the callback may
// already have set it.
void Issue(int32_t QueuedResult)
{
    // A request the storage refused at once completes at once with that result.
    if (QueuedResult != NAND_RESULT_OK)
    {
        s_NANDResult.store(QueuedResult, std::memory_order_relaxed);
        s_NANDAsyncFinished.store(true, std::memory_order_release);
    }
}

// Returns false while the request is still out; rResult means something only on true. A finished
// request is reported once: after that, or with no request out, the answer is true with
// NAND_RESULT_OK.
bool Completed(int32_t& rResult)
{
    rResult = NAND_RESULT_OK;
    if (!s_bRequestOut)
        return true;
    // Where frames wait for the work they need, the request is done by the step after the one that issued it.
    if (!s_NANDAsyncFinished.load(std::memory_order_acquire) && VIHost_GetWaitForWorkers())
        NANDHost_WaitIdle();
    if (!s_NANDAsyncFinished.load(std::memory_order_acquire))
        return false;
    s_bRequestOut = false;
    rResult = s_NANDResult.load(std::memory_order_relaxed);
    return true;
}

void NANDCallback(int32_t Result, NANDCommandBlock*)
{
    s_NANDResult.store(Result, std::memory_order_relaxed);
    s_NANDAsyncFinished.store(true, std::memory_order_release);
}

// Can be called repeatedly, since a negative descriptor skips the close. The memset leaves the
// descriptor at 0, which counts as open, hence the -1 after it.
void CloseTheFileNow()
{
    if (s_TheFile.FileInfo.fd >= 0)
        NANDClose(&s_TheFile.FileInfo);
    std::memset(&s_TheFile, 0, sizeof s_TheFile);
    s_TheFile.FileInfo.fd = -1;
}
} // namespace ZQSavedGState

using namespace ZQSavedGState;

bool ZQSavedG_IsInitialised()
{
    return s_bInitialised;
}

long ZQSavedG_Shutdown_Callback(void* pData, void*)
{
    if (pData != nullptr)
        return 0;
    // An operation that has finished but has not been collected by ZQSavedG_Sync still counts as
    // busy.
    return (!s_AsyncFinished || s_TheFile.bActive || s_bRegistered) ? 1 : 0;
}

// Returns 0 while the operation is still running and 1 when it is done. With nothing registered it
// gives the last result again, or returns 2 if there is no pResult to put it in.
unsigned long ZQSavedG_Sync(bool NonBlocking, unsigned long* pResult)
{
    if (!s_bRegistered)
    {
        if (!pResult)
            return 2;
        *pResult = s_AsyncReturn;
        return 1;
    }
    if (!NonBlocking && s_AsyncFinished)
        return 1;
    // A non-blocking call runs at most one step, so it has to be repeated, for instance once a
    // frame; a blocking call keeps stepping until Finish has been called.
    do
    {
        if (!s_AsyncFinished)
            s_AsyncData.Function(false);
    } while (!NonBlocking && !s_AsyncFinished);
    if (!s_AsyncFinished)
        return 0;
    if (pResult)
        *pResult = s_AsyncReturn;
    // Frees the slot, after which Register accepts the next operation.
    s_bRegistered = false;
    return 1;
}

unsigned long ZQSavedG_GetLastError()
{
    return s_LastError;
}

ZQSavedG_ErrorEx ZQSavedG_GetLastErrorEx()
{
    return s_LastErrorEx;
}

// More than a setter: it goes through MapLastError, so an error also closes the file and can end
// the running operation. Codes need not read back unchanged: ZQSavedG_FatalFailure becomes
// FatalError, whose row stores ZQSavedG_Failure.
void ZQSavedG_SetLastError(unsigned long ErrorCode)
{
    switch (ErrorCode)
    {
    case ZQSavedG_NoError:
        MapLastError(ZQSavedG_ErrorEx_Success);
        break;
    case ZQSavedG_NoCard:
        MapLastError(ZQSavedG_ErrorEx_NoCard);
        break;
    case ZQSavedG_CardNotFormatted:
        MapLastError(ZQSavedG_ErrorEx_Broken);
        break;
    case ZQSavedG_NoFile:
        MapLastError(ZQSavedG_ErrorEx_NoFile);
        break;
    case ZQSavedG_IOFailure:
        MapLastError(ZQSavedG_ErrorEx_IOError);
        break;
    case ZQSavedG_InsufficientSpace:
        MapLastError(ZQSavedG_ErrorEx_InsSpace);
        break;
    case ZQSavedG_NotPS2Card:
    case ZQSavedG_FatalFailure:
        MapLastError(ZQSavedG_ErrorEx_FatalError);
        break;
    case ZQSavedG_Failure:
        MapLastError(ZQSavedG_ErrorEx_Failure);
        break;
    case ZQSavedG_NoFreeEntries:
        MapLastError(ZQSavedG_ErrorEx_NoEnt);
        break;
    default:
        ZQASSERTF(false, ("Invalid ErrorCode (%d)", static_cast<int>(ErrorCode)));
        break;
    }
}

bool ZQSavedG_CanRegisterFunction()
{
    return !s_bRegistered;
}

// Adds up whole blocks over several calls: pass false for the first file, which restarts the total
// from the header, then true for each further one. A header of 1 byte and a file one byte longer
// than a block come to three blocks. A size of 0 or less adds nothing.
unsigned long ZQSavedG_CalcSize(long Size, bool bAccumulate)
{
    static unsigned long s_Total = 0;
    const auto roundUp = [](unsigned long bytes)
    { return (bytes + NAND_BLOCK_SIZE - 1) / NAND_BLOCK_SIZE * NAND_BLOCK_SIZE; };
    if (!bAccumulate)
        s_Total = roundUp(s_HeaderSize);
    s_Total += roundUp(Size > 0 ? static_cast<unsigned long>(Size) : 0);
    return s_Total;
}
