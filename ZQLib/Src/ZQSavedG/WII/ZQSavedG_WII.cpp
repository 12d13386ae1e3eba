// The save layer's operations over the console's internal storage (Platform/NAND). Each operation is a step
// function: the first step runs when the operation is registered, the others from ZQSavedG_Sync; every step
// issues at most one storage request and moves on only once the request before it has completed.
#include "ZQSavedG/ZQSavedG.h"

#include "Platform/NAND/NAND.h"
#include "ZODov/ZODov.h"
#include "ZQCallback/ZQCallback.h"
#include "ZQDLList/ZQDLList.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSavedG/Shared/ZQSavedGInternal.h"
#include "ZQSys/ZQSys.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

using namespace ZQSavedGState;

namespace
{
// The description takes the first 64 bytes of each save file, ahead of the caller's data. Opening
// a file writes or reads it, which leaves the position at byte 64, and the two size operations
// subtract it again.
constexpr unsigned long DESCRIPTION_SIZE = 64;
// Bounds the file list: StepGetFiles refuses a directory whose names, at 13 bytes apiece rounded
// up to 32, would come to 768 bytes or more.
constexpr unsigned long NAME_AREA_SIZE = 768;
constexpr unsigned long NAME_ENTRY_SIZE = 13;
constexpr const char* BANNER_NAME = "banner.bin";
// Claims 32-byte aligned, as the storage's transfers want them.
constexpr uint32_t CLAIM_ALIGN32 = tZODov::NORMAL | (5u << 8);

// Outputs of the requests, written by the storage before it completes them.
uint32_t s_FreeBlocks = 0;
uint32_t s_FreeEntries = 0;
uint32_t s_Length = 0;
uint32_t s_DirCount = 0;
// Set by StepGetSize itself from the result of its tell, and kept here because the seek that
// restores it is issued two steps later.
int32_t s_Position = 0;
// Claimed in one step of StepGetFiles and read in the next, so it has to outlive the step that
// claims it. Null when no listing is under way.
char* s_pDirBuffer = nullptr;
// The names of the last file list.
char s_NameArea[NAME_AREA_SIZE];
// A file the operation opens besides the file record: the file measured by FileSize, or the banner.
NANDFileInfo s_SideFile = {-1, 0, false, 0, 0, {}};

// All requests here share this one command block, which is why a step must not issue a request
// while another is still out.
NANDCommandBlock* Block()
{
    return &s_Device.CommandBlock;
}

// Issues a request: the previous completion is forgotten first.
template <typename tCall> void Request(tCall Call)
{
    // Both flags are set before the call, because the completion can arrive on the worker before
    // Call returns. Clearing the finished flag afterwards could wipe out that completion, and the
    // operation would wait for it without end.
    s_bRequestOut = true;
    s_NANDAsyncFinished.store(false, std::memory_order_relaxed);
    Issue(Call());
}

// Takes a completed request's result through the error mapping; false when that ended the operation.
bool Passed(int32_t Result)
{
    // Success and "no free entries" both leave the operation running, so true does not prove that
    // the request succeeded. A step that needs the difference must look at the result itself, as
    // StepOpenFile does after its create.
    MapLastError(FromNAND(Result));
    return !s_AsyncFinished;
}

// Reads, writes and seeks report a count or a position; only a failure is mapped.
bool Counted(int32_t Result)
{
    // A read of 100 bytes completes with 100, which is a count and no result number, so values
    // from 0 up skip the mapping.
    return Result >= 0 || Passed(Result);
}

// Closes at once instead of through a request, for the failure paths and the reset, where no later
// step would take the completion. A negative fd marks the record as not open and makes the call do
// nothing.
void CloseSideFile()
{
    if (s_SideFile.fd >= 0)
        NANDClose(&s_SideFile);
}

// Clears the pointer as well, so that ZQSavedG_Reset can call this whether or not a listing was
// under way.
void ReleaseDirBuffer()
{
    if (s_pDirBuffer)
        tZODov::Release(s_pDirBuffer);
    s_pDirBuffer = nullptr;
}

// The guard at the head of the steps that use storage requests. On the first step no request lies
// behind, so Completed is not asked and rResult keeps the caller's 0; StepOpenFile relies on that
// 0 when it opens for reading.
bool Waiting(bool bFirst, int32_t& rResult)
{
    return !bFirst && !Completed(rResult);
}

// ---- The operations --------------------------------------------------------------------------------------------

void StepGetDevice(bool bFirst)
{
    // Needs no storage request: the first step records success and the next one ends the operation
    // with the device's address as its result.
    if (bFirst)
    {
        MapLastError(ZQSavedG_ErrorEx_Success);
        return;
    }
    Finish(reinterpret_cast<unsigned long>(&s_Device));
}

void StepGetFreeSpace(bool bFirst)
{
    int32_t result = 0;
    if (Waiting(bFirst, result))
        return;
    if (bFirst)
    {
        Request([] { return NANDGetAvailableAreaAsync(&s_FreeBlocks, &s_FreeEntries, NANDCallback, Block()); });
        return;
    }
    if (!Passed(result))
        return;
    const unsigned long bytes = static_cast<unsigned long>(s_FreeBlocks) * NAND_BLOCK_SIZE;
    // A save takes two entries, its own file and the banner that StepCloseFile creates after it.
    // With fewer than two left the byte count is still the result, so the caller has to read the
    // last error as well. The error is set before Finish so that it is in place when the operation
    // ends.
    if (s_FreeEntries < 2)
        ZQSavedG_SetLastError(ZQSavedG_NoFreeEntries);
    Finish(bytes);
}

void StepFileSize(bool bFirst)
{
    int32_t result = 0;
    if (Waiting(bFirst, result))
        return;
    // The stage moves on before the case runs, so each case handles the completion of the request
    // issued by the case above it. A case that issues no new request has ended the operation,
    // either through Finish or through the error mapping inside Passed.
    switch (s_AsyncData.Stage++)
    {
    case 0:
        Request(
            [] { return NANDOpenAsync(s_AsyncData.P.Filename, &s_SideFile, NAND_ACCESS_READ, NANDCallback, Block()); });
        break;
    case 1:
        if (Passed(result))
            Request([] { return NANDGetLengthAsync(&s_SideFile, &s_Length, NANDCallback, Block()); });
        break;
    case 2:
        // The side file is open by now and the failure has ended the operation, so no later stage
        // would close it.
        if (!Passed(result))
        {
            CloseSideFile();
            break;
        }
        Request([] { return NANDCloseAsync(&s_SideFile, NANDCallback, Block()); });
        break;
    default:
        // A file of 1064 bytes reports 1000. One of 64 bytes or fewer reports 0, where a plain
        // subtraction would wrap round to a huge unsigned number.
        if (Passed(result))
            Finish(s_Length > DESCRIPTION_SIZE ? s_Length - DESCRIPTION_SIZE : 0);
        break;
    }
}

void StepGetFiles(bool bFirst)
{
    int32_t result = 0;
    if (Waiting(bFirst, result))
        return;
    switch (s_AsyncData.Stage++)
    {
    case 0:
        // A null name buffer asks for the number of entries alone; the names are fetched by a
        // second request, once there is a buffer of the right size.
        Request([] { return NANDReadDirAsync(s_SaveDirectory, nullptr, &s_DirCount, NANDCallback, Block()); });
        break;
    case 1:
    {
        if (!Passed(result))
            break;
        // Rounded up to whole 32-byte units for the transfer: 5 names need 65 bytes and claim 96.
        const unsigned long size = (s_DirCount * NAME_ENTRY_SIZE + 31) / 32 * 32;
        // 56 names come to 728 bytes, rounded to 736, and pass; 57 come to 741, rounded to 768,
        // and are refused. This keeps the copy into s_NameArea within its bounds.
        if (size >= NAME_AREA_SIZE)
        {
            ZQASSERT(false, "7XJ;Too many files in game directory");
            MapLastError(ZQSavedG_ErrorEx_FatalError);
            break;
        }
        // An empty directory ends here with a null list, before a claim of zero bytes is
        // attempted.
        if (s_DirCount == 0)
        {
            Finish(0);
            break;
        }
        s_pDirBuffer = static_cast<char*>(ZQCLAIM(static_cast<int32_t>(size), CLAIM_ALIGN32));
        if (!s_pDirBuffer)
        {
            MapLastError(ZQSavedG_ErrorEx_Failure);
            break;
        }
        Request([] { return NANDReadDirAsync(s_SaveDirectory, s_pDirBuffer, &s_DirCount, NANDCallback, Block()); });
        break;
    }
    default:
    {
        // The error mapping knows nothing of the directory buffer, so it has to be released here
        // before the operation is left.
        if (!Passed(result))
        {
            ReleaseDirBuffer();
            break;
        }
        // The storage wrote at most the names it counted first, each within 13 bytes with its terminator.
        const unsigned long used = s_DirCount * NAME_ENTRY_SIZE;
        // The list nodes point at the names without copying them, so the names move to static
        // storage before the buffer goes. The next listing overwrites them, which makes the names
        // of an earlier list invalid.
        std::memcpy(s_NameArea, s_pDirBuffer, used < NAME_AREA_SIZE ? used : NAME_AREA_SIZE);
        ReleaseDirBuffer();
        tZQDLList* pFirst = nullptr;
        tZQDLList* pLast = nullptr;
        const char* pName = s_NameArea;
        // Without a prefix the length is 0, and a comparison of zero characters matches, so every
        // name is taken. An empty prefix behaves the same way.
        const size_t prefixLength = s_AsyncData.P.bHasPrefix ? std::strlen(s_AsyncData.P.Prefix) : 0;
        for (uint32_t i = 0; i < s_DirCount && pName < s_NameArea + NAME_AREA_SIZE; ++i)
        {
            const size_t length = strnlen(pName, static_cast<size_t>(s_NameArea + NAME_AREA_SIZE - pName));
            // A name whose terminator does not lie inside the area ends the scan, so no node can
            // point at an unterminated string.
            if (pName + length >= s_NameArea + NAME_AREA_SIZE)
                break;
            if (std::strncmp(pName, s_AsyncData.P.Prefix, prefixLength) == 0)
            {
                // Each match gets a newly allocated node, and none of them is freed in this
                // function; the result hands over the first one.
                tZQDLList* pNode = ZQNEW(tZODov::NORMAL) tZQDLList(pLast, nullptr, 0);
                pNode->LinkData(const_cast<char*>(pName), false);
                if (!pFirst)
                    pFirst = pNode;
                pLast = pNode;
            }
            // The names lie back to back: after "save1" at offset 0 the next name begins at offset
            // 6, past the terminator.
            pName += length + 1;
        }
        // The result is the first node's address, or 0 when no name matched, which looks the same
        // to the caller as an empty directory. The last error tells either from a failure.
        Finish(reinterpret_cast<unsigned long>(pFirst));
        break;
    }
    }
}

// For writing, the stages are create, open, write the description, finish; for reading, the create
// is skipped and the description is read instead. The result is the address of the one file
// record, or 0 on failure.
void StepOpenFile(bool bFirst)
{
    int32_t result = 0;
    if (Waiting(bFirst, result))
        return;
    const bool bWrite = s_AsyncData.P.eMode == FileMode_Write;
    switch (s_AsyncData.Stage++)
    {
    case 0:
        std::snprintf(s_TheFile.Filename, sizeof s_TheFile.Filename, "%s", s_AsyncData.P.Filename);
        s_TheFile.eMode = s_AsyncData.P.eMode;
        if (bWrite)
        {
            Request(
                []
                {
                    return NANDCreateAsync(s_TheFile.Filename,
                                           NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE | NAND_PERM_GROUP_READ, 0,
                                           NANDCallback, Block());
                });
            break;
        }
        // Reading has nothing to create and runs straight on into the open. The switch has already
        // moved the stage to 1; this makes it 2, so that the next step takes up the open's
        // completion and does not open again. The result is still 0 here and passes the check
        // below.
        ++s_AsyncData.Stage;
        [[fallthrough]];
    case 1:
        // An existing file is as good as a created one. A file that cannot be made for want of a free entry ends
        // the operation there, so that the want is what the caller reads (not the missing file of the open).
        if (!Passed(result == NAND_RESULT_EXISTS ? NAND_RESULT_OK : result))
            break;
        if (result == NAND_RESULT_MAXFILES)
        {
            Finish(0);
            break;
        }
        Request(
            [bWrite]
            {
                return NANDOpenAsync(s_TheFile.Filename, &s_TheFile.FileInfo,
                                     bWrite ? NAND_ACCESS_WRITE : NAND_ACCESS_READ, NANDCallback, Block());
            });
        break;
    case 2:
        if (!Passed(result))
            break;
        // The description is written at once, whatever the record holds, to reserve the first 64
        // bytes. The caller's data then follows it, and a description set later can be written
        // over it in place on closing.
        if (bWrite)
            Request(
                [] {
                    return NANDWriteAsync(&s_TheFile.FileInfo, s_TheFile.Comment1, DESCRIPTION_SIZE, NANDCallback,
                                          Block());
                });
        else
        {
            // Cleared first, so that a file shorter than the description leaves zeros behind the
            // bytes read and not remnants of an earlier file.
            std::memset(s_TheFile.Comment1, 0, DESCRIPTION_SIZE);
            Request(
                [] {
                    return NANDReadAsync(&s_TheFile.FileInfo, s_TheFile.Comment1, DESCRIPTION_SIZE, NANDCallback,
                                         Block());
                });
        }
        break;
    default:
        // A short count is accepted here: a file with fewer than 64 bytes still opens.
        if (!Counted(result))
            break;
        ZQASSERT(s_TheFile.FileInfo.fd >= 0, "File is not open");
        // Marked active after the last request has come through; ZQSavedG_CloseFile and
        // ZQSavedG_GetSize assert on this flag.
        s_TheFile.bActive = true;
        // Record and file hold the same description at this point. ZQSavedG_SetDescription raises
        // the flag again, and StepCloseFile then rewrites the description.
        s_TheFile.bWriteHeader = false;
        Finish(reinterpret_cast<unsigned long>(&s_TheFile));
        break;
    }
}

// The stages are set by number because the path branches. A written file with a changed
// description runs through 0 to 7: seek, write, close, then create, open, write and close the
// banner. With an unchanged description it goes from 0 to 3. A file opened for reading ends at 3,
// without a banner.
void StepCloseFile(bool bFirst)
{
    int32_t result = 0;
    if (Waiting(bFirst, result))
        return;
    // Read from the record anew on every step, so the record must keep its mode until the last
    // stage; clearing it earlier would lose the branch to the banner.
    const bool bWrite = s_TheFile.eMode == FileMode_Write;
    constexpr uint8_t perm = NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE | NAND_PERM_GROUP_READ;
    switch (s_AsyncData.Stage)
    {
    case 0: // the description again when it changed, then the file
        if (bWrite && s_TheFile.bWriteHeader)
        {
            s_AsyncData.Stage = 1;
            Request([] { return NANDSeekAsync(&s_TheFile.FileInfo, 0, NAND_SEEK_SET, NANDCallback, Block()); });
        }
        else
        {
            s_AsyncData.Stage = 3;
            Request([] { return NANDCloseAsync(&s_TheFile.FileInfo, NANDCallback, Block()); });
        }
        break;
    case 1:
        s_AsyncData.Stage = 2;
        if (Counted(result))
            Request(
                [] {
                    return NANDWriteAsync(&s_TheFile.FileInfo, s_TheFile.Comment1, DESCRIPTION_SIZE, NANDCallback,
                                          Block());
                });
        break;
    case 2:
        s_AsyncData.Stage = 3;
        if (Counted(result))
            Request([] { return NANDCloseAsync(&s_TheFile.FileInfo, NANDCallback, Block()); });
        break;
    case 3: // the file is closed; a written save is followed by its banner
        s_AsyncData.Stage = 4;
        if (!Passed(result))
            break;
        if (!bWrite)
        {
            // The close request has completed by now; the call is needed to clear the record, so
            // that it no longer counts as active.
            CloseTheFileNow();
            Finish(0);
            break;
        }
        Request([] { return NANDCreateAsync(BANNER_NAME, perm, 0, NANDCallback, Block()); });
        break;
    case 4:
        s_AsyncData.Stage = 5;
        if (Passed(result == NAND_RESULT_EXISTS ? NAND_RESULT_OK : result))
            Request([] { return NANDOpenAsync(BANNER_NAME, &s_SideFile, NAND_ACCESS_WRITE, NANDCallback, Block()); });
        break;
    case 5:
    {
        s_AsyncData.Stage = 6;
        if (!Passed(result))
            break;
        char description[DESCRIPTION_SIZE];
        std::memcpy(description, s_TheFile.Comment1, DESCRIPTION_SIZE);
        // Encoded just before the write, so that the banner's comment lines carry the description
        // of the save just closed. It has to come before the request, which reads the banner image
        // until it completes.
        EncodeComments(description);
        Request(
            [] {
                // The length covers the icons that ZQSavedG_LoadResources put in and leaves out
                // the unused slots, so the resources must be loaded before a written save is
                // closed.
                return NANDWriteAsync(&s_SideFile, &s_Device.Banner, static_cast<uint32_t>(s_HeaderSize), NANDCallback,
                                      Block());
            });
        break;
    }
    case 6:
        s_AsyncData.Stage = 7;
        // A failed write ends the operation with the banner still open, so it is closed here.
        if (!Counted(result))
        {
            CloseSideFile();
            break;
        }
        Request([] { return NANDCloseAsync(&s_SideFile, NANDCallback, Block()); });
        break;
    default:
        // The record is cleared last, because the banner stages still needed its mode and
        // description.
        if (Passed(result))
        {
            CloseTheFileNow();
            Finish(0);
        }
        break;
    }
}

void StepDeleteFile(bool bFirst)
{
    int32_t result = 0;
    if (Waiting(bFirst, result))
        return;
    if (bFirst)
    {
        Request([] { return NANDDeleteAsync(s_AsyncData.P.Filename, NANDCallback, Block()); });
        return;
    }
    // Success gives 1 and a failure gives 0 through the error mapping, so the result alone tells
    // the caller whether the file has gone.
    if (Passed(result))
        Finish(1);
}

// Measures the open file by moving its position: tell, seek to the end, seek back. With the
// position at 164 and the end at 1064 it reports 1000 and leaves the position at 164, so a read or
// write that follows carries on where it was.
void StepGetSize(bool bFirst)
{
    int32_t result = 0;
    if (Waiting(bFirst, result))
        return;
    switch (s_AsyncData.Stage++)
    {
    case 0:
        Request([] { return NANDTellAsync(&s_TheFile.FileInfo, NANDCallback, Block()); });
        break;
    case 1:
        if (!Counted(result))
            break;
        s_Position = result;
        Request([] { return NANDSeekAsync(&s_TheFile.FileInfo, 0, NAND_SEEK_END, NANDCallback, Block()); });
        break;
    case 2:
        if (!Counted(result))
            break;
        s_Length = static_cast<uint32_t>(result);
        Request([] { return NANDSeekAsync(&s_TheFile.FileInfo, s_Position, NAND_SEEK_SET, NANDCallback, Block()); });
        break;
    default:
        if (Counted(result))
            Finish(s_Length > DESCRIPTION_SIZE ? s_Length - DESCRIPTION_SIZE : 0);
        break;
    }
}

// One request moves the data straight between the storage and the caller's buffer, so the buffer
// must stay valid until the operation has finished. The file's mode, not the function called,
// decides the direction.
void StepReadWrite(bool bFirst)
{
    int32_t result = 0;
    if (Waiting(bFirst, result))
        return;
    if (bFirst)
    {
        const uint32_t size = static_cast<uint32_t>(s_AsyncData.P.Size);
        if (s_TheFile.eMode == FileMode_Read)
            Request([size]
                    { return NANDReadAsync(&s_TheFile.FileInfo, s_AsyncData.P.pBuffer, size, NANDCallback, Block()); });
        else
            Request(
                [size]
                { return NANDWriteAsync(&s_TheFile.FileInfo, s_AsyncData.P.pBuffer, size, NANDCallback, Block()); });
        return;
    }
    // The result is the count the storage reports, which can be less than was asked for. Counted
    // may let a failure through when the mapping does not end the operation; that is reported as 0
    // bytes and not as a huge unsigned number.
    if (Counted(result))
        Finish(result < 0 ? 0 : static_cast<unsigned long>(result));
}

// The result points into the file record itself, so the text is good until the record is cleared
// on closing.
void StepGetDescription(bool bFirst)
{
    if (!bFirst)
        Finish(reinterpret_cast<unsigned long>(s_TheFile.Comment1));
}

void StepSetDescription(bool bFirst)
{
    if (bFirst)
    {
        // Copies a full 64 bytes whatever the text's length, so the source must be that large. The
        // copy is made in the first step, while the caller is still inside
        // ZQSavedG_SetDescription, so the pointer is not needed afterwards.
        std::memcpy(s_TheFile.Comment1, s_AsyncData.P.pDescription, DESCRIPTION_SIZE);
        // Nothing reaches the storage yet: StepCloseFile sees the flag and writes the description
        // over the start of the file.
        s_TheFile.bWriteHeader = true;
        return;
    }
    Finish(0);
}

// Unlike the other storage operations this one uses blocking calls, so each of its two steps
// completes its work before returning. The first compares the stored banner with the image in
// memory, and the second writes the image if they differ.
void StepCheckBanner(bool bFirst)
{
    if (bFirst)
    {
        ZQASSERT(s_HeaderSize != 0, "Header size is uninitialised");
        // Each check looks at the file anew: a banner found right earlier may since have gone or changed.
        s_bBannerValid = false;
        // Must come before the comparison, which covers the comment lines too: a stored banner
        // with another description counts as different and is rewritten.
        EncodeComments(s_AsyncData.P.pDescription);
        NANDFileInfo file{};
        int32_t result = NANDOpen(BANNER_NAME, &file, NAND_ACCESS_READ);
        if (result != NAND_RESULT_OK)
        {
            ZQDebug_Printf("Could not open banner file (%d)\n", static_cast<int>(result));
            return;
        }
        uint32_t length = 0;
        bool bWrongSize = false;
        result = NANDGetLength(&file, &length);
        if (result != NAND_RESULT_OK)
            ZQDebug_Printf("Could not get file length. Result = %d\n", static_cast<int>(result));
        else if (length != s_HeaderSize)
        {
            ZQDebug_Printf("Banner is not the correct size\n");
            bWrongSize = true;
        }
        else
        {
            // The read length is rounded up to a multiple of 32, so 100 bytes would be asked for
            // as 128. The file ends at s_HeaderSize, so the count below is compared with that and
            // not with the rounded length.
            const uint32_t rounded = static_cast<uint32_t>((s_HeaderSize + 31) / 32 * 32);
            void* pData = ZQCLAIM(static_cast<int32_t>(rounded), CLAIM_ALIGN32);
            // A failed claim is turned into a negative result, so that the branch for a short read
            // reports it and the null buffer is not compared.
            const int32_t read = pData ? NANDRead(&file, pData, rounded) : NAND_RESULT_ALLOC_FAILED;
            if (read < static_cast<int32_t>(s_HeaderSize))
                ZQDebug_Printf("Could not read banner. ReadLength returned %d\n", static_cast<int>(read));
            else if (std::memcmp(pData, &s_Device.Banner, s_HeaderSize) != 0)
                ZQDebug_Printf("Banner data does not match expected data\n");
            else
                s_bBannerValid = true;
            if (pData)
                tZODov::Release(pData);
        }
        // Reached on all paths once the open has succeeded, and placed before the delete below so
        // that the file is not removed while still open.
        result = NANDClose(&file);
        if (result != NAND_RESULT_OK)
            ZQDebug_Printf("Failed to close banner file (%i)\n", static_cast<int>(result));
        // Written over in place, a longer banner would keep its tail: it goes, and the next step makes it anew.
        if (bWrongSize && (result = NANDDelete(BANNER_NAME)) != NAND_RESULT_OK)
            ZQDebug_Printf("Could not delete the wrong banner (%d)\n", static_cast<int>(result));
        return;
    }
    // Skipped when the first step found an identical banner, which saves a write to the storage.
    if (!s_bBannerValid)
    {
        ZQASSERT(s_HeaderSize != 0, "Banner data not loaded");
        // An existing file is expected here: a banner of the right size but with other contents
        // was left in place and is written over.
        int32_t result =
            NANDCreate(BANNER_NAME, NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE | NAND_PERM_GROUP_READ, 0);
        ZQASSERTF(result == NAND_RESULT_OK || result == NAND_RESULT_EXISTS,
                  ("Failed to create new banner file (%d)", static_cast<int>(result)));
        NANDFileInfo file{};
        result = NANDOpen(BANNER_NAME, &file, NAND_ACCESS_WRITE);
        ZQASSERTF(result == NAND_RESULT_OK, ("Failed to open banner.bin file (%d)", static_cast<int>(result)));
        if (result == NAND_RESULT_OK)
        {
            result = NANDWrite(&file, &s_Device.Banner, static_cast<uint32_t>(s_HeaderSize));
            ZQASSERTF(result == static_cast<int32_t>(s_HeaderSize),
                      ("Failed to write banner.bin file (%d != %d)", static_cast<int>(result),
                       static_cast<int>(s_HeaderSize)));
            result = NANDClose(&file);
            ZQASSERTF(result == NAND_RESULT_OK, ("Failed to close banner.bin file (%d)", static_cast<int>(result)));
        }
        s_bBannerValid = true;
    }
    Finish(0);
}

// The braces zero the whole structure, and the Stage of 0 is what makes a step function begin at
// its first case. The name is copied, so the caller's string need not outlive the call; it is cut
// at 63 characters.
tAsyncData Arguments(const char* pFilename = nullptr)
{
    tAsyncData data{};
    if (pFilename)
        std::snprintf(data.P.Filename, sizeof data.P.Filename, "%s", pFilename);
    return data;
}
} // namespace

// ---- Set-up ----------------------------------------------------------------------------------------------------

void ZQSavedG_Initialise(const char*)
{
    // A second call changes nothing, which also keeps the shutdown callback from being added
    // twice. ZQSavedG_Reset lowers the flag, so the layer can be set up again.
    if (s_bInitialised)
        return;
    const int32_t initialised = NANDInit();
    ZQASSERT(initialised == NAND_RESULT_OK, "NANDInit failed");
    const int32_t directory = NANDGetCurrentDir(s_SaveDirectory);
    ZQASSERT(directory == NAND_RESULT_OK, "NANDGetCurrentDir failed");
    static_cast<void>(initialised);
    static_cast<void>(directory);
    s_pAssetBrowserPath = ZQSys_GetRegString("mcardassetpath", "//");
    s_pIconBlockPath = ZQSys_GetRegString("mcardiconpath", "");
    s_pBannerBlockPath = ZQSys_GetRegString("mcardbannerpath", "");
    s_IconSpeed = static_cast<long>(ZQSys_GetRegInt("mcardiconspeed", 2));
    ZQASSERT(s_IconSpeed >= 1 && s_IconSpeed <= 3,
             "Invalid mcardiconspeed: should be 1, 2 or 3 (fast, medium or slow)");
    // Falls back to the middle speed if the assertion did not stop the program.
    // ZQSavedG_LoadResources packs the speed into two bits per icon, so three icons at speed 2
    // give 0x2A.
    if (s_IconSpeed < 1 || s_IconSpeed > 3)
        s_IconSpeed = 2;
    std::memset(&s_Device, 0, sizeof s_Device);
    CloseTheFileNow();
    s_bRegistered = false;
    // With no operation registered the state reads as finished, with nothing left to wait for.
    s_AsyncFinished = true;
    s_AsyncReturn = 0;
    s_bRequestOut = false;
    s_LastError = ZQSavedG_NoError;
    s_LastErrorEx = ZQSavedG_ErrorEx_Success;
    g_ZQCB_Shutdown.AddFn(ZQSavedG_Shutdown_Callback, nullptr);
    s_bInitialised = true;
}

void ZQSavedG_Reset()
{
    // Must come first: a request still out writes to the statics and buffers released below, and
    // its callback sets the completion state from the worker.
    NANDHost_WaitIdle();
    ZQSavedG_ReleaseResources();
    CloseTheFileNow();
    CloseSideFile();
    ReleaseDirBuffer();
    // Asked before the flag is lowered, since the callback was added only if ZQSavedG_Initialise
    // ran.
    if (s_bInitialised)
        g_ZQCB_Shutdown.RemoveFn(ZQSavedG_Shutdown_Callback, nullptr);
    s_bInitialised = false;
    s_bRegistered = false;
    s_AsyncFinished = true;
    s_AsyncReturn = 0;
    s_bRequestOut = false;
    s_LastError = ZQSavedG_NoError;
    s_LastErrorEx = ZQSavedG_ErrorEx_Success;
    // With a size of 0 the assertions in StepCheckBanner catch a banner check made before the
    // resources are loaded again.
    s_HeaderSize = 0;
    s_bBannerValid = false;
    std::memset(&s_Device, 0, sizeof s_Device);
}

// ---- Operations ------------------------------------------------------------------------------------------------

unsigned long ZQSavedG_GetDevice(unsigned long DeviceNo)
{
    ZQASSERT(DeviceNo == 0, "DeviceNo == 0");
    // As with the functions below, the return value is Register's: it says whether the operation
    // was accepted, not how it came out. The outcome is kept in the shared state once the steps
    // have finished.
    return Register(StepGetDevice, Arguments());
}

unsigned long ZQSavedG_GetFreeSpace(_sdsgdevice* pDevice)
{
    ZQASSERT(pDevice == &s_Device, "pDevice == &s_Device");
    return Register(StepGetFreeSpace, Arguments());
}

unsigned long ZQSavedG_FileSize(_sdsgdevice* pDevice, const char* pFilename)
{
    ZQASSERT(pDevice == &s_Device && pFilename, "pDevice && pFilename");
    return Register(StepFileSize, Arguments(pFilename));
}

unsigned long ZQSavedG_GetFiles(_sdsgdevice* pDevice, const char* pPrefix)
{
    ZQASSERT(pDevice == &s_Device, "pDevice == &s_Device");
    tAsyncData data = Arguments();
    // Kept apart from the text, because the copied prefix alone could not tell a null pointer from
    // an empty string.
    data.P.bHasPrefix = pPrefix != nullptr;
    if (pPrefix)
        std::snprintf(data.P.Prefix, sizeof data.P.Prefix, "%s", pPrefix);
    return Register(StepGetFiles, data);
}

// The last argument is ignored; a description for the file is given through
// ZQSavedG_SetDescription while it is open.
unsigned long ZQSavedG_OpenFile(_sdsgdevice* pDevice, const char* pFilename, ZQSavedG_FileMode eMode, const char*)
{
    ZQASSERT(pDevice == &s_Device && pFilename, "pDevice && pFilename");
    ZQASSERT(eMode == FileMode_Read || eMode == FileMode_Write, "eMode == FileMode_Read || eMode == FileMode_Write");
    tAsyncData data = Arguments(pFilename);
    data.P.eMode = eMode;
    return Register(StepOpenFile, data);
}

unsigned long ZQSavedG_CloseFile(_sdsgfile* pFile)
{
    ZQASSERT(pFile == &s_TheFile, "pFile == &s_TheFile");
    ZQASSERT(s_TheFile.bActive, "s_TheFile.bActive");
    return Register(StepCloseFile, Arguments());
}

unsigned long ZQSavedG_DeleteFile(_sdsgdevice* pDevice, const char* pFilename)
{
    ZQASSERT(pDevice == &s_Device && pFilename, "pDevice && pFilename");
    return Register(StepDeleteFile, Arguments(pFilename));
}

unsigned long ZQSavedG_GetSize(_sdsgfile* pFile)
{
    ZQASSERT(pFile == &s_TheFile && s_TheFile.bActive, "pFile == &s_TheFile");
    return Register(StepGetSize, Arguments());
}

unsigned long ZQSavedG_Read(_sdsgfile* pFile, void* pDst, unsigned long Size)
{
    ZQASSERT(pFile == &s_TheFile && pDst, "pFile && pDst");
    ZQASSERT(s_TheFile.eMode == FileMode_Read, "s_TheFile.eMode == FileMode_Read");
    tAsyncData data = Arguments();
    // The pointer is kept, not the data: pDst must stay valid until the operation has finished.
    data.P.pBuffer = pDst;
    data.P.Size = Size;
    return Register(StepReadWrite, data);
}

unsigned long ZQSavedG_Write(_sdsgfile* pFile, const void* pSrc, unsigned long Size)
{
    ZQASSERT(pFile == &s_TheFile && pSrc, "pFile && pSrc");
    ZQASSERT(s_TheFile.eMode == FileMode_Write, "s_TheFile.eMode == FileMode_Write");
    tAsyncData data = Arguments();
    // The const is cast away to share the one buffer field with reading. StepReadWrite takes the
    // write branch for a file in write mode and passes the buffer as the source. It must stay
    // valid and unchanged until the operation ends.
    data.P.pBuffer = const_cast<void*>(pSrc);
    data.P.Size = Size;
    return Register(StepReadWrite, data);
}

unsigned long ZQSavedG_GetDescription(_sdsgfile* pFile)
{
    ZQASSERT(pFile == &s_TheFile, "pFile == &s_TheFile");
    return Register(StepGetDescription, Arguments());
}

unsigned long ZQSavedG_SetDescription(_sdsgfile* pFile, const char* pDescription)
{
    ZQASSERT(pFile == &s_TheFile && pDescription, "pFile && pDescription");
    tAsyncData data = Arguments();
    data.P.pDescription = pDescription;
    return Register(StepSetDescription, data);
}

unsigned long ZQSavedG_CheckBanner(_sdsgdevice* pDevice, const char* pDescription)
{
    ZQASSERT(pDevice == &s_Device && pDescription, "pDevice && pDescription");
    tAsyncData data = Arguments();
    // EncodeComments reads two halves of 32 bytes from this pointer, so it must offer 64 readable
    // bytes even for a short text. It is used in the first step alone, before this function
    // returns.
    data.P.pDescription = pDescription;
    return Register(StepCheckBanner, data);
}
