// The engine's save layer over a storage folder: operations and their results, the outcome codes of every storage
// failure, the banner with its icons and description, and the storage size calculation.
#include "ZQSavedG/ZQSavedG.h"

#include "Platform/NAND/NAND.h"
#include "Platform/VI/VI.h"
#include "SpriteWriter.h"
#include "ZODov/ZODov.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQDLList/ZQDLList.h"
#include "ZQSys/ZQSys.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"
#include "tests/support/SaveFolder.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Runs a registered operation to its end; its result.
unsigned long Finish(unsigned long Registered)
{
    // A refusal is reported but does not stop the helper. Passing 0 by hand drives an operation
    // that the test registered earlier.
    EXPECT_EQ(Registered, 0u) << "the operation was refused";
    // The starting value comes back only when no sync stored a result, which sets it apart from
    // the 0 of a failed operation.
    unsigned long result = 0xDEAD;
    for (int i = 0; i < 1000; ++i)
    {
        // Waiting for the storage before each sync makes the limit of 1000 a count of steps and
        // not of time. An operation made of several storage requests can need several passes.
        NANDHost_WaitIdle();
        if (ZQSavedG_Sync(true, &result) == 1)
            return result;
    }
    ADD_FAILURE() << "the operation never finished";
    return result;
}

_sdsgdevice* Device()
{
    // Results of all kinds travel as an unsigned long, pointers included, so the helpers cast them
    // back. This needs an unsigned long as wide as a pointer.
    return reinterpret_cast<_sdsgdevice*>(Finish(ZQSavedG_GetDevice(0)));
}

// Writes a file of the given description and content through the layer.
void WriteFile(const char* pName, const std::string& description, const std::string& content)
{
    _sdsgdevice* pDevice = Device();
    _sdsgfile* pFile = reinterpret_cast<_sdsgfile*>(Finish(ZQSavedG_OpenFile(pDevice, pName, FileMode_Write, nullptr)));
    // A failed ASSERT leaves this helper only; the test that called it carries on.
    ASSERT_NE(pFile, nullptr);
    char text[64] = {};
    // At most 64 characters are copied into the zeroed buffer. A shorter description is padded
    // with zeros, and one of the full 64 has no terminator.
    std::memcpy(text, description.data(), std::min<size_t>(description.size(), 64));
    Finish(ZQSavedG_SetDescription(pFile, text));
    // The count returned is of the content alone, without the 64 bytes of the description.
    EXPECT_EQ(Finish(ZQSavedG_Write(pFile, content.data(), content.size())), content.size());
    EXPECT_EQ(Finish(ZQSavedG_CloseFile(pFile)), 0u);
    EXPECT_EQ(ZQSavedG_GetLastError(), 0u);
}

// The banner's comment line as 8-bit text (the UTF-16 characters below 256).
std::string CommentLine(const std::string& banner, int line)
{
    std::string text;
    for (int i = 0; i < 32; ++i)
    {
        const unsigned char high = static_cast<unsigned char>(banner[32 + 64 * line + 2 * i]);
        const unsigned char low = static_cast<unsigned char>(banner[32 + 64 * line + 2 * i + 1]);
        if (high == 0 && low == 0)
            break;
        // A character of 256 or above shows as '?', so it makes a comparison fail instead of
        // passing for its low byte.
        text += high == 0 ? static_cast<char>(low) : '?';
    }
    return text;
}

class ZQSavedGTest : public ::testing::Test
{
  protected:
    void SetUp() override { ZQSavedG_LoadResources(); }
    void TearDown() override { ZQSavedG_ReleaseResources(); }
    // As a member the folder is made before SetUp and destroyed after TearDown, so the layer's
    // resources are loaded and released while its storage is there.
    tSaveFolder m_Folder;
};

TEST_F(ZQSavedGTest, AFileKeepsItsDescriptionBeforeItsContentAndIsMeasuredWithoutIt)
{
    const std::string content(1000, 'x');
    WriteFile("KTRV", "Heading", content);
    const std::string onDisk = m_Folder.Get("KTRV");
    // 64 bytes of description and 1000 of content.
    ASSERT_EQ(onDisk.size(), 1064u);
    EXPECT_EQ(onDisk.substr(0, 8), std::string("Heading\0", 8));
    EXPECT_EQ(onDisk.substr(64), content);

    _sdsgdevice* pDevice = Device();
    EXPECT_EQ(Finish(ZQSavedG_FileSize(pDevice, "KTRV")), 1000u);
    _sdsgfile* pFile = reinterpret_cast<_sdsgfile*>(Finish(ZQSavedG_OpenFile(pDevice, "KTRV", FileMode_Read, nullptr)));
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(Finish(ZQSavedG_GetSize(pFile)), 1000u);
    const char* pDescription = reinterpret_cast<const char*>(Finish(ZQSavedG_GetDescription(pFile)));
    EXPECT_STREQ(pDescription, "Heading");
    std::vector<char> read(1000);
    EXPECT_EQ(Finish(ZQSavedG_Read(pFile, read.data(), read.size())), 1000u) << "reading starts after the description";
    EXPECT_EQ(std::string(read.begin(), read.end()), content);
    EXPECT_EQ(Finish(ZQSavedG_CloseFile(pFile)), 0u);
    EXPECT_EQ(ZQSavedG_Shutdown_Callback(nullptr, nullptr), 0);

    EXPECT_EQ(Finish(ZQSavedG_DeleteFile(pDevice, "KTRV")), 1u);
    EXPECT_FALSE(m_Folder.Exists("KTRV"));
    // A missing file measures 0, as an empty one would; the last error is what tells them apart.
    EXPECT_EQ(Finish(ZQSavedG_FileSize(pDevice, "KTRV")), 0u);
    EXPECT_EQ(ZQSavedG_GetLastError(), static_cast<unsigned long>(ZQSavedG_NoFile));
}

TEST_F(ZQSavedGTest, OneOperationAtATime)
{
    _sdsgdevice* pDevice = Device();
    // The 0 means that the query was accepted, not that there is no space. It is left unfinished
    // so that the calls below meet a busy layer.
    EXPECT_EQ(ZQSavedG_GetFreeSpace(pDevice), 0u);
    EXPECT_FALSE(ZQSavedG_CanRegisterFunction());
    EXPECT_EQ(ZQSavedG_Shutdown_Callback(nullptr, nullptr), 1) << "an operation is under way";
    // A first argument that is not null gets 0 even while the query is under way.
    EXPECT_EQ(ZQSavedG_Shutdown_Callback(&m_Folder, nullptr), 0);
    // Here the 1 is the registering call's own refusal. In the test above, 1 was the result of a
    // finished delete, read through Finish.
    EXPECT_EQ(ZQSavedG_DeleteFile(pDevice, "KTRV"), 1u) << "refused while the first is registered";
    NANDHost_SetFreeSpace(7, 50);
    // Nothing new is registered: the 0 lets Finish drive the query from the top of the test. The
    // free space was changed while that query was under way, so the check asks for whole blocks
    // and not for a certain number.
    const unsigned long free = Finish(0);
    EXPECT_EQ(free % NAND_BLOCK_SIZE, 0u) << "the first operation completes as if alone";
    EXPECT_TRUE(ZQSavedG_CanRegisterFunction());
    unsigned long last = 0;
    EXPECT_EQ(ZQSavedG_Sync(true, &last), 1u) << "with nothing registered the last result comes back";
    EXPECT_EQ(last, free);
    // The same call without a place for the result answers 2 instead of 1.
    EXPECT_EQ(ZQSavedG_Sync(true, nullptr), 2u);
}

TEST_F(ZQSavedGTest, FreeSpaceIsInBlocksAndTooFewEntriesAreRecordedWithoutEndingTheQuery)
{
    // The first number is free blocks and the second free entries. Two entries are enough for the
    // query to report no error; with one, the space still comes back but the error is set.
    NANDHost_SetFreeSpace(5, 2);
    EXPECT_EQ(Finish(ZQSavedG_GetFreeSpace(Device())), 5u * 16384);
    EXPECT_EQ(ZQSavedG_GetLastError(), 0u);
    NANDHost_SetFreeSpace(5, 1);
    EXPECT_EQ(Finish(ZQSavedG_GetFreeSpace(Device())), 5u * 16384);
    EXPECT_EQ(ZQSavedG_GetLastError(), static_cast<unsigned long>(ZQSavedG_NoFreeEntries));
    EXPECT_EQ(ZQSavedG_GetLastErrorEx(), ZQSavedG_ErrorEx_NoEnt);
}

// Where frames wait for the work they need (headless runs), a storage request is done by the step after the one that
// issued it, however long the storage takes: here the storage's worker is held 100 ms by a request ahead of the
// layer's, and the first sync still ends the query with its result.
TEST_F(ZQSavedGTest, WhereFramesWaitForWorkersARequestIsDoneByTheNextStep)
{
    struct tWaiting
    {
        // The destructor switches the waiting off again even when an ASSERT leaves the test early,
        // so later tests do not inherit it.
        tWaiting() { VIHost_SetWaitForWorkers(true); }
        ~tWaiting() { VIHost_SetWaitForWorkers(false); }
    } waiting;
    _sdsgdevice* pDevice = Device();
    NANDHost_SetFreeSpace(9, 50);
    // These are static because the worker may still write to them after a failed assertion has
    // ended the test.
    static uint32_t s_Blocks = 0, s_Entries = 0;
    static NANDCommandBlock s_Block;
    ASSERT_EQ(NANDGetAvailableAreaAsync(&s_Blocks, &s_Entries,
                                        [](int32_t, NANDCommandBlock*)
                                        { std::this_thread::sleep_for(std::chrono::milliseconds(100)); },
                                        &s_Block),
              NAND_RESULT_OK);
    ASSERT_EQ(ZQSavedG_GetFreeSpace(pDevice), 0u);
    unsigned long free = 0;
    // Sync is called directly because Finish would first wait for the storage to be idle and so
    // hide a result that came late.
    EXPECT_EQ(ZQSavedG_Sync(true, &free), 1u) << "finished at the first sync";
    EXPECT_EQ(free, 9u * NAND_BLOCK_SIZE);
}

TEST_F(ZQSavedGTest, EveryStorageFailureEndsTheOperationWithItsCodes)
{
    // The layer takes the first 64 of these 100 bytes as the description, which leaves 36 of
    // content. The size check at the end of the test relies on that.
    m_Folder.Put("KTRV", std::string(100, 'a'));
    const struct
    {
        // One storage result leads to two codes: ex is the finer one and plain the coarser.
        // Several finer errors share a plain code; NoPerm, Exist and IOError all read as 4.
        int32_t nand;
        ZQSavedG_ErrorEx ex;
        unsigned long plain;
    } cases[] = {
        {NAND_RESULT_ACCESS, ZQSavedG_ErrorEx_NoPerm, 4},
        {NAND_RESULT_ALLOC_FAILED, ZQSavedG_ErrorEx_Failure, 7},
        {NAND_RESULT_BUSY, ZQSavedG_ErrorEx_Failure, 7},
        {NAND_RESULT_CORRUPT, ZQSavedG_ErrorEx_Broken, 2},
        {NAND_RESULT_ECC_CRIT, ZQSavedG_ErrorEx_IOError, 4},
        {NAND_RESULT_EXISTS, ZQSavedG_ErrorEx_Exist, 4},
        {-7, ZQSavedG_ErrorEx_Failure, 7},
        {NAND_RESULT_INVALID, ZQSavedG_ErrorEx_FatalError, 7},
        {NAND_RESULT_MAXBLOCKS, ZQSavedG_ErrorEx_InsSpace, 5},
        {NAND_RESULT_MAXFD, ZQSavedG_ErrorEx_Limit, 5},
        {NAND_RESULT_MAXFILES, ZQSavedG_ErrorEx_NoEnt, 10},
        {NAND_RESULT_NOEXISTS, ZQSavedG_ErrorEx_NoFile, 3},
        {NAND_RESULT_NOTEMPTY, ZQSavedG_ErrorEx_Failure, 7},
        {NAND_RESULT_OPENFD, ZQSavedG_ErrorEx_FatalError, 7},
        {NAND_RESULT_AUTHENTICATION, ZQSavedG_ErrorEx_IOError, 4},
        {-16, ZQSavedG_ErrorEx_Failure, 7},
        {NAND_RESULT_UNKNOWN, ZQSavedG_ErrorEx_Unknown, 7},
        {NAND_RESULT_FATAL_ERROR, ZQSavedG_ErrorEx_FatalError, 7},
    };
    _sdsgdevice* pDevice = Device();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.nand);
        // A failure after the file was opened: it is closed and the operation ends with 0 (or goes on, for
        // the "no free entries" code, which is only recorded).
        _sdsgfile* pFile =
            reinterpret_cast<_sdsgfile*>(Finish(ZQSavedG_OpenFile(pDevice, "KTRV", FileMode_Read, nullptr)));
        // The file is opened anew for each case because the failure in the case before has closed
        // it.
        ASSERT_NE(pFile, nullptr);
        NANDHost_InjectFault(NANDHOST_READ, c.nand, 1);
        char buffer[16];
        EXPECT_EQ(Finish(ZQSavedG_Read(pFile, buffer, sizeof buffer)), 0u);
        EXPECT_EQ(ZQSavedG_GetLastErrorEx(), c.ex);
        EXPECT_EQ(ZQSavedG_GetLastError(), c.plain);
        // The record is read after the layer has closed the file, so it has to stay readable past
        // the close.
        EXPECT_FALSE(pFile->bActive) << "the failure closed the file";
        EXPECT_EQ(ZQSavedG_Shutdown_Callback(nullptr, nullptr), 0);
    }
    // Any other result number of a request that reports no count is a failure.
    NANDHost_InjectFault(NANDHOST_OPEN, 5, 1);
    EXPECT_EQ(Finish(ZQSavedG_OpenFile(pDevice, "KTRV", FileMode_Read, nullptr)), 0u);
    EXPECT_EQ(ZQSavedG_GetLastErrorEx(), ZQSavedG_ErrorEx_Failure);
    // 100 bytes on the storage less the 64 of the description.
    EXPECT_EQ(Finish(ZQSavedG_FileSize(pDevice, "KTRV")), 36u);
    EXPECT_EQ(ZQSavedG_GetLastError(), 0u) << "a success resets the codes";
}

TEST_F(ZQSavedGTest, PlainCodesSetTheirExtendedErrors)
{
    tAssertCapture asserts;
    const struct
    {
        unsigned long plain;
        ZQSavedG_ErrorEx ex;
        // What GetLastError gives back need not be the code that was set. Setting 6 or 8 stores
        // FatalError, which reads as 7, so a plain code does not always survive the trip through
        // the extended one.
        unsigned long reads;
    } cases[] = {
        {0, ZQSavedG_ErrorEx_Success, 0},    {1, ZQSavedG_ErrorEx_NoCard, 1},  {2, ZQSavedG_ErrorEx_Broken, 2},
        {3, ZQSavedG_ErrorEx_NoFile, 3},     {4, ZQSavedG_ErrorEx_IOError, 4}, {5, ZQSavedG_ErrorEx_InsSpace, 5},
        {6, ZQSavedG_ErrorEx_FatalError, 7}, {7, ZQSavedG_ErrorEx_Failure, 7}, {8, ZQSavedG_ErrorEx_FatalError, 7},
        {10, ZQSavedG_ErrorEx_NoEnt, 10},
    };
    for (const auto& c : cases)
    {
        ZQSavedG_SetLastError(c.plain);
        EXPECT_EQ(ZQSavedG_GetLastErrorEx(), c.ex) << c.plain;
        EXPECT_EQ(ZQSavedG_GetLastError(), c.reads) << c.plain;
    }
    // This comes before the invalid code is set, to show that none of the codes in the table
    // raised an assertion.
    EXPECT_TRUE(asserts.Messages().empty());
    ZQSavedG_SetLastError(11);
    EXPECT_TRUE(asserts.Saw("Invalid ErrorCode (11)"));
}

TEST_F(ZQSavedGTest, TheFileListHoldsTheNamesWithThePrefixAndHasARoom)
{
    for (const char* name : {"KTRV", "KTRV2", "banner.bin", "other"})
        m_Folder.Put(name, "x");
    // The result is the head of a list whose nodes hold the names. The caller releases it with
    // ReleaseList.
    tZQDLList* pList = reinterpret_cast<tZQDLList*>(Finish(ZQSavedG_GetFiles(Device(), "KTRV")));
    std::vector<std::string> names;
    for (tZQDLList* pNode = pList; pNode; pNode = pNode->GetNext())
        names.push_back(static_cast<const char*>(pNode->GetData()));
    EXPECT_EQ(names, (std::vector<std::string>{"KTRV", "KTRV2"}));
    ASSERT_NE(pList, nullptr);
    pList->ReleaseList();
    // A null prefix lets all four names through, the banner among them.
    pList = reinterpret_cast<tZQDLList*>(Finish(ZQSavedG_GetFiles(Device(), nullptr)));
    long count = 0;
    for (tZQDLList* pNode = pList; pNode; pNode = pNode->GetNext())
        ++count;
    EXPECT_EQ(count, 4);
    pList->ReleaseList();

    // The names are read into 13 bytes each, rounded up to 32: 56 names take 736 bytes, 57 take 768, which is
    // more than the list area holds.
    for (int i = 0; i < 52; ++i)
        m_Folder.Put("F" + std::to_string(i), "x");
    // With F0 to F51 beside the first four there are now 56 files. A single name matches the
    // prefix, yet the names of all 56 have to fit: 56 x 13 = 728, rounded up to 736.
    pList = reinterpret_cast<tZQDLList*>(Finish(ZQSavedG_GetFiles(Device(), "F51")));
    ASSERT_NE(pList, nullptr);
    pList->ReleaseList();
    m_Folder.Put("F52", "x");
    tAssertCapture asserts;
    // The 57th file brings it to 57 x 13 = 741, rounded up to 768. The operation then ends with 0
    // and a fatal error and returns no shortened list.
    EXPECT_EQ(Finish(ZQSavedG_GetFiles(Device(), nullptr)), 0u);
    EXPECT_EQ(ZQSavedG_GetLastErrorEx(), ZQSavedG_ErrorEx_FatalError);
    EXPECT_TRUE(asserts.Saw("Too many files in game directory"));
}

TEST_F(ZQSavedGTest, AWrittenFileRewritesTheBannerWithItsDescription)
{
    char description[64] = "Karaoke";
    // The description is two halves of 32 bytes, and each half becomes one comment line of the
    // banner.
    std::strcpy(description + 32, "Profiles and scores");
    // The length is given because the text holds zeros between its halves; without it the string
    // would end after the first word.
    WriteFile("KTRV", std::string(description, 64), "data");
    const std::string banner = m_Folder.Get("banner.bin");
    ASSERT_EQ(banner.size(), static_cast<size_t>(NAND_BANNER_SIZE_NO_ICONS));
    EXPECT_EQ(CommentLine(banner, 0), "Karaoke");
    EXPECT_EQ(CommentLine(banner, 1), "Profiles and scores");

    // A missing banner comes back with the next written file, a wrong one with the next banner check.
    m_Folder.Remove("banner.bin");
    WriteFile("KTRV", "Other", "data");
    EXPECT_EQ(CommentLine(m_Folder.Get("banner.bin"), 0), "Other");
    m_Folder.Put("banner.bin", "not a banner");
    // The whole array is cleared first, otherwise the second line of the earlier description would
    // remain behind the new first line.
    std::memset(description, 0, sizeof description);
    std::strcpy(description, "Checked");
    EXPECT_EQ(Finish(ZQSavedG_CheckBanner(Device(), description)), 0u);
    EXPECT_EQ(m_Folder.Get("banner.bin").size(), static_cast<size_t>(NAND_BANNER_SIZE_NO_ICONS));
    EXPECT_EQ(CommentLine(m_Folder.Get("banner.bin"), 0), "Checked");
}

TEST_F(ZQSavedGTest, AWrongBannerIsReplacedWholeByTheCheckSoTheNextStartFindsItRight)
{
    // Written over in place, a banner longer than this game's would keep its tail and be found wrong, and
    // rewritten, at every start. Mended, it is of the size the next start's check expects.
    const struct
    {
        const char* what;
        // What the check finds in the file before it mends it. The last case has the right length,
        // so it is mended only if the check looks at the content as well as the size.
        std::string banner;
    } cases[] = {
        {"too short", "not a banner"},
        {"too long", std::string(NAND_BANNER_SIZE_NO_ICONS + 5000, 'x')},
        {"a block longer", std::string(NAND_BANNER_SIZE_NO_ICONS + NAND_BLOCK_SIZE, '\0')},
        {"of the right size", std::string(NAND_BANNER_SIZE_NO_ICONS, 'x')},
    };
    for (const auto& c : cases)
    {
        // One check after another in the same run: each looks at the file anew, whatever the one before found.
        WriteFile("KTRV", "Saved", "data");
        // The wrong banner is put in place after the save is written, since writing a file
        // rewrites the banner and would wipe it out.
        m_Folder.Put("banner.bin", c.banner);
        char description[64] = "Checked";
        EXPECT_EQ(Finish(ZQSavedG_CheckBanner(Device(), description)), 0u) << c.what;
        const std::string banner = m_Folder.Get("banner.bin");
        ASSERT_EQ(banner.size(), static_cast<size_t>(NAND_BANNER_SIZE_NO_ICONS)) << c.what;
        EXPECT_EQ(CommentLine(banner, 0), "Checked") << c.what;
        EXPECT_TRUE(m_Folder.Exists("KTRV")) << c.what << ": the save itself is left alone";
    }
}

TEST_F(ZQSavedGTest, AFileThatCannotBeMadeForWantOfAnEntryEndsTheOpenWithThatWant)
{
    // There is plenty of space and no free entry, so the failure can only come from the missing
    // entry.
    NANDHost_SetFreeSpace(100, 0);
    EXPECT_EQ(Finish(ZQSavedG_OpenFile(Device(), "KTRV", FileMode_Write, nullptr)), 0u);
    EXPECT_EQ(ZQSavedG_GetLastError(), static_cast<unsigned long>(ZQSavedG_NoFreeEntries));
    EXPECT_FALSE(m_Folder.Exists("KTRV"));
}

TEST_F(ZQSavedGTest, AFailedWriteLeavesTheOldFileWhole)
{
    WriteFile("KTRV", "Old", "old content");
    _sdsgfile* pFile =
        reinterpret_cast<_sdsgfile*>(Finish(ZQSavedG_OpenFile(Device(), "KTRV", FileMode_Write, nullptr)));
    ASSERT_NE(pFile, nullptr);
    // The fault is set after the file has been opened for writing, so the test also shows that
    // opening alone does not empty the old file.
    NANDHost_InjectFault(NANDHOST_WRITE, NAND_RESULT_ECC_CRIT, 1);
    const std::string content(5000, 'n');
    EXPECT_EQ(Finish(ZQSavedG_Write(pFile, content.data(), content.size())), 0u);
    EXPECT_EQ(ZQSavedG_GetLastErrorEx(), ZQSavedG_ErrorEx_IOError);
    EXPECT_FALSE(pFile->bActive);
    // Heading and content are checked apart, because a half-done write could replace the first and
    // leave the second.
    EXPECT_EQ(m_Folder.Get("KTRV").substr(64), "old content");
    EXPECT_EQ(m_Folder.Get("KTRV").substr(0, 3), "Old");
}

TEST(ZQSavedGSize, CalcSizeRoundsTheBannerAndTheFileUpToBlocks)
{
    tSaveFolder folder;
    ZQSavedG_LoadResources();
    // Banner and file are rounded up separately: 24736 bytes take two blocks and one byte takes a
    // third, 3 x 16384 = 49152.
    EXPECT_EQ(ZQSavedG_CalcSize(1, false), 49152u) << "24736 bytes of banner take two blocks";
    // A file of 16384 bytes fills one block exactly, yet with the flag true the total is four
    // blocks, the same as for 16385 bytes with it false.
    EXPECT_EQ(ZQSavedG_CalcSize(16384, true), 65536u);
    EXPECT_EQ(ZQSavedG_CalcSize(16385, false), 65536u);
    ZQSavedG_ReleaseResources();
}

// The banner's pictures come from the asset files the registry names.
class ZQSavedGBannerTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        tWIIBitmap::Initialise();
        // The paths carry no ending: the tests write the pictures for "Save/Icon" as
        // Save/Icon_4_3.ast. The file has to be in the temporary root before ReadConfig is called,
        // and the assets before a test loads the resources.
        m_Root.Write("ZQ.reg", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Karaoke]\n\"mcardassetpath\"=\"//SaveBanner\"\n"
                               "\"mcardiconpath\"=\"Save/Icon\"\n\"mcardbannerpath\"=\"Save/Banner\"\n"
                               "\"mcardiconspeed\"=dword:3\n");
        __ZQSys.pRegistry = ZQSys_ReadConfig(__ZQSys.NumRegs, "ZQ.reg");
        ASSERT_NE(__ZQSys.pRegistry, nullptr);
    }
    void TearDown() override
    {
        // The resources go first, then the asset group they were loaded into, and the registry
        // that named them last. Both registry fields are cleared so that no later test follows a
        // released pointer.
        ZQSavedG_ReleaseResources();
        tZQAssetPool::DeleteGroup("//SaveBanner", false);
        tZODov::Release(__ZQSys.pRegistry);
        __ZQSys.pRegistry = nullptr;
        __ZQSys.NumRegs = 0;
    }
    // A picture of one colour per texel row band, as the sprite tool writes it.
    static std::string Picture(const std::string& name, int width, int height, char fill)
    {
        std::string text = "sprite " + name + "\n";
        for (int y = 0; y < height; ++y)
            text += std::string(static_cast<size_t>(width), fill) + "\n";
        return text + "end\n";
    }
    void WriteAssets(const std::string& name, const std::string& description)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        // The colour lines put in front define the letters r and b, so these are the fills a
        // Picture can use here.
        ASSERT_TRUE(spritewriter::Compile("colour r FF0000FF\ncolour b 0000FFFF\n" + description, bytes, error))
            << error;
        m_Root.Write(name, std::string(bytes.begin(), bytes.end()));
    }
    tTempDataRoot m_Root;
};

TEST_F(ZQSavedGBannerTest, EightIconsAndABannerPictureFillTheBanner)
{
    std::string icons;
    // Only the last icon is blue, so an icon copied to the wrong place shows up in the colour
    // checks below.
    for (int i = 0; i < 8; ++i)
        icons += Picture("I" + std::to_string(i), 48, 48, i == 7 ? 'b' : 'r');
    WriteAssets("Save/Icon_4_3.ast", icons);
    WriteAssets("Save/Banner_4_3.ast", Picture("B", 192, 64, 'b'));
    tSaveFolder folder;
    // The resources are loaded after the assets are written and the folder is made, because the
    // pictures are read from those files.
    ZQSavedG_LoadResources();
    // The banner takes four blocks and 100000 bytes take seven: 11 x 16384 = 180224.
    EXPECT_EQ(ZQSavedG_CalcSize(100000, false), 180224u) << "61600 bytes of banner take four blocks";
    WriteFile("KTRV", "Karaoke", "data");
    const std::string banner = folder.Get("banner.bin");
    // 24736 bytes without icons and 8 x 4608 for the icons, where 4608 is 48 x 48 texels of two
    // bytes.
    ASSERT_EQ(banner.size(), 61600u);
    // Each icon has two bits of speed. Speed 3 sets both, so eight icons fill the 16 bits.
    EXPECT_EQ(banner.substr(8, 2), "\xFF\xFF") << "speed 3 for each of the eight icons";
    // The picture starts after the header and the two comment lines, 32 + 2 x 64 = 160. Opaque
    // blue in five bits a colour is 0x8000 + 31 = 0x801F.
    EXPECT_EQ(banner.substr(160, 4), "\x80\x1F\x80\x1F") << "the banner picture in blue";
    // The length is given because the bytes of red, 0xFC00, contain a zero that would end the
    // string.
    EXPECT_EQ(banner.substr(24736, 4), std::string("\xFC\x00\xFC\x00", 4)) << "the first icon in red";
    EXPECT_EQ(banner.substr(24736 + 7 * 4608, 2), "\x80\x1F") << "the eighth in blue";
}

TEST(ZQSavedGGameBanner, TheGamesOwnPicturesMakeItsBanner)
{
    tWIIBitmap::Initialise();
    DVDHost_SetDataRoot(ZQ_DATA_DIR);
    __ZQSys.pRegistry = ZQSys_ReadConfig(__ZQSys.NumRegs, "ZQ.reg");
    ASSERT_NE(__ZQSys.pRegistry, nullptr);
    {
        // The inner scope destroys the folder and the assertion capture before the registry below
        // is released.
        tSaveFolder folder;
        tAssertCapture asserts;
        ZQSavedG_LoadResources();
        WriteFile("KTRV", "Karaoke", "data");
        const std::string banner = folder.Get("banner.bin");
        EXPECT_EQ(banner.size(), 24736u + 2 * 4608) << "two icons";
        // Speed 2 for two icons is binary 1010, which is 0x0A.
        EXPECT_EQ(banner.substr(8, 2), std::string("\x00\x0A", 2)) << "both at the middle speed";
        // The check asks only that some of the 24576 bytes (192 x 64 x 2) are set, so the game's
        // artwork can change without breaking the test.
        EXPECT_NE(banner.substr(160, 24576), std::string(24576, '\0')) << "a banner picture";
        EXPECT_TRUE(asserts.Messages().empty());
        ZQSavedG_ReleaseResources();
        tZQAssetPool::DeleteGroup("//SaveData", false);
    }
    tZODov::Release(__ZQSys.pRegistry);
    __ZQSys.pRegistry = nullptr;
    __ZQSys.NumRegs = 0;
    DVDHost_SetDataRoot(nullptr);
}

TEST_F(ZQSavedGBannerTest, PicturesOfAnotherSizeAreRefusedInsteadOfCopied)
{
    // The wrong icon comes first and is red, the right one second and blue, so the colour at the
    // first icon's place tells which of them was taken.
    WriteAssets("Save/Icon_4_3.ast", Picture("Small", 32, 32, 'r') + Picture("Right", 48, 48, 'b'));
    WriteAssets("Save/Banner_4_3.ast", Picture("B", 64, 64, 'b'));
    tSaveFolder folder;
    tAssertCapture asserts;
    ZQSavedG_LoadResources();
    EXPECT_TRUE(asserts.Saw("is not 48 x 48"));
    EXPECT_TRUE(asserts.Saw("is not 192 x 64"));
    // 24736 + 4608 = 29344 bytes take two blocks, and the file of one byte takes the third.
    EXPECT_EQ(ZQSavedG_CalcSize(1, false), 49152u) << "one icon taken: 29344 bytes of banner";
    WriteFile("KTRV", "Karaoke", "data");
    const std::string banner = folder.Get("banner.bin");
    ASSERT_EQ(banner.size(), 29344u);
    EXPECT_EQ(banner.substr(8, 2), std::string("\x00\x03", 2)) << "speed bits for the one icon only";
    // The refused picture's space stays in the banner, filled with zeros, so the icons still start
    // at byte 24736.
    EXPECT_EQ(banner.substr(160, 2), std::string(2, '\0')) << "no banner picture";
    // Blue at the first icon's place: the accepted icon moves up and the refused one leaves no
    // gap.
    EXPECT_EQ(banner.substr(24736, 2), "\x80\x1F");
}
} // namespace
