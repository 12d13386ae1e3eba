// The handle-based disc layer under the disc file system: its buffered, aligned transfers, its handles, memory
// blocks, written files and folder searches.
#include "ZQFileTestSupport.h"

#include "ZODov/ZODov.h"
#include "ZQFile/ZQFileLegacy.h"

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
using LegacyTest = tFileTest;
using tTransfer = std::pair<int32_t, int32_t>; // offset, length

// Global because RecordTransfer, the observer, gets no context argument through which it could
// reach a test's own list.
std::vector<tTransfer> g_Transfers;

void RecordTransfer(int32_t offset, int32_t length)
{
    g_Transfers.emplace_back(offset, length);
}

// The bytes repeat every 251 places, which does not divide any power of two. Data taken from a
// wrong buffer unit therefore differs: offset 0 holds 0, while offset 0x18000 holds 98304 % 251 =
// 163.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// Finds the disc file system by its type code, not by its place, so it still works when something
// else has joined the chain. The result is null when there is none. The downcast rests on the code
// belonging to this one class.
tWIILegacyFileSystem* Disc()
{
    tFileSystem* pFS = tFileSystem::GetRootFileSystem();
    while (pFS && pFS->GetType() != ZQFile_FourCC("WiLe"))
        pFS = pFS->GetNextFileSystem();
    return static_cast<tWIILegacyFileSystem*>(pFS);
}

TEST_F(LegacyTest, DiscReadsGoThroughTheHandleBufferInAlignedWholeUnits)
{
    struct tCase
    {
        size_t fileSize;
        long advance;
        std::vector<long> reads;
        // The offset is the position rounded down to a multiple of 4. The length is what remains
        // of the file, rounded up to a multiple of 32, and at most 0x18000.
        std::vector<tTransfer> transfers;
    };
    // In the first case position 5 starts at 4, and the 16 bytes left become 32. Reading all
    // 200000 bytes takes two units of 0x18000, 196608 bytes together, and a last one of 3392,
    // which is already 106 times 32. Position 0x17ffe starts at 0x17ffc, so 4 bytes across the
    // first unit's end still need one transfer. Reads of 60 and 40 share the single transfer of
    // 128.
    const tCase cases[] = {
        {20, 5, {10}, {{4, 32}}},
        {20, 5, {3, 4, 3, 5}, {{4, 32}}}, // small reads come from the buffer
        {200000, 5, {10}, {{4, 0x18000}}},
        {200000, 0, {200000}, {{0, 0x18000}, {0x18000, 0x18000}, {0x30000, 3392}}},
        {200000, 0x17ffe, {4}, {{0x17ffc, 0x18000}}},
        {100, 0, {60, 40}, {{0, 128}}},
    };
    DVDHost_SetReadObserver(RecordTransfer);
    for (const tCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.fileSize) + " bytes from " + std::to_string(c.advance));
        const std::string bytes = Pattern(c.fileSize);
        m_Root.Write("Big.bin", bytes);
        // Emptied for each case, so the comparison at the end sees the transfers of this file
        // alone.
        g_Transfers.clear();
        const unsigned long file = ZQFile_Legacy_Open("big.BIN");
        ASSERT_NE(file, 0ul);
        EXPECT_EQ(ZQFile_Legacy_GetSize(file), static_cast<long>(c.fileSize));
        if (c.advance)
        {
            // Unlike ZQFile_AdvancePtr, which answers true or false, this returns the new
            // position.
            EXPECT_EQ(ZQFile_Legacy_AdvancePtr(file, c.advance), c.advance);
        }
        long position = c.advance;
        for (long count : c.reads)
        {
            std::string got(static_cast<size_t>(count), '\0');
            ASSERT_EQ(ZQFile_Legacy_ReadBytes(file, got.data(), count, tFileSystem::FSPRIORITY_Normal), count);
            // The expected text is cut from the pattern at a position the test counts itself, so a
            // read from a wrong place in the buffer shows even when its length is right.
            EXPECT_EQ(got, bytes.substr(static_cast<size_t>(position), static_cast<size_t>(count)));
            position += count;
        }
        EXPECT_EQ(ZQFile_Legacy_GetCurrentPtr(file), position);
        EXPECT_EQ(g_Transfers, c.transfers);
        ZQFile_Legacy_Close(file);
    }
    // The observer is global and would go on recording in later tests.
    DVDHost_SetReadObserver(nullptr);
}

TEST_F(LegacyTest, ReadsStopAtTheEndAndForwardMovesBeyondTheBufferSeek)
{
    const unsigned long file = ZQFile_Legacy_Open("Ten.bin");
    char buffer[16] = {};
    EXPECT_EQ(ZQFile_Legacy_ReadBytes(file, buffer, 16, tFileSystem::FSPRIORITY_Low), 10);
    EXPECT_EQ(ZQFile_Legacy_ReadBytes(file, buffer, 16, tFileSystem::FSPRIORITY_Low), 0);
    ZQFile_Legacy_Close(file);

    const unsigned long again = ZQFile_Legacy_Open("Ten.bin");
    // One byte is enough to bring the whole ten-byte file into the handle's buffer, which the next
    // steps rely on.
    EXPECT_EQ(ZQFile_Legacy_ReadBytes(again, buffer, 1, tFileSystem::FSPRIORITY_Highest), 1);
    EXPECT_EQ(ZQFile_Legacy_AdvancePtr(again, 2), 3);  // inside the buffer
    EXPECT_EQ(ZQFile_Legacy_AdvancePtr(again, -2), 3); // never backwards
    // 9 is not one of the priorities, but bytes 3 and 4 are already in the buffer, so the value is
    // not looked at.
    EXPECT_EQ(ZQFile_Legacy_ReadBytes(again, buffer, 2, static_cast<tFileSystem::tFSPriority>(9)), 2);
    EXPECT_EQ(std::string(buffer, 2), "34");
    EXPECT_EQ(Reports("Unhandled queue priority (9)"), 0); // served from the buffer: no transfer
    // The position was 5 after the last read, and 5 + 20 = 25 is accepted although the file has 10
    // bytes.
    EXPECT_EQ(ZQFile_Legacy_AdvancePtr(again, 20), 25);    // past the end: a seek, nothing left to read
    EXPECT_EQ(ZQFile_Legacy_ReadBytes(again, buffer, 2, tFileSystem::FSPRIORITY_Normal), 0);
    ZQFile_Legacy_Close(again);

    // A zero handle gives -1 for a move and 0 for a read, and each call reports it, which makes
    // the count 2.
    EXPECT_EQ(ZQFile_Legacy_AdvancePtr(0, 1), -1);
    EXPECT_EQ(ZQFile_Legacy_ReadBytes(0, buffer, 1, tFileSystem::FSPRIORITY_Normal), 0);
    EXPECT_EQ(Reports("hFile"), 2);

    const unsigned long odd = ZQFile_Legacy_Open("Ten.bin");
    // A fresh handle has an empty buffer, so the same priority now reaches a transfer. It is
    // reported, yet the byte is still read.
    EXPECT_EQ(ZQFile_Legacy_ReadBytes(odd, buffer, 1, static_cast<tFileSystem::tFSPriority>(9)), 1);
    EXPECT_EQ(Reports("Unhandled queue priority (9)"), 1);
    ZQFile_Legacy_Close(odd);
}

TEST_F(LegacyTest, AFifthOpenFileGetsAHandleOfItsOwnThatIsFreedOnClose)
{
    // Four files take the four permanent handles, which the flag check confirms.
    std::vector<unsigned long> files;
    for (int i = 0; i < 4; ++i)
        files.push_back(ZQFile_Legacy_Open("Ten.bin"));
    for (unsigned long file : files)
        EXPECT_TRUE(reinterpret_cast<tZQFileHandle*>(file)->Flags & tZQFileHandle::PERMANENT);
    // Measured after the first four opens, so the difference below comes from the fifth alone. Its
    // claimed memory covers at least a buffer, and closing it must bring the figure back to this
    // value exactly.
    const int32_t usedBefore = tZODov::UsedMem(tZODov::NORMAL, true);
    const unsigned long fifth = ZQFile_Legacy_Open("Songs/List.csv");
    ASSERT_NE(fifth, 0ul);
    EXPECT_FALSE(reinterpret_cast<tZQFileHandle*>(fifth)->Flags & tZQFileHandle::PERMANENT);
    EXPECT_GE(tZODov::UsedMem(tZODov::NORMAL, true) - usedBefore, static_cast<int32_t>(ZQFILE_BUFFER_SIZE));
    EXPECT_EQ(MSFile_GetOpenCount(), 5);
    char buffer[sizeof kListCsv] = {};
    // Asks for more than the file holds, so the count is the text without its terminator. The
    // zeroed buffer has room for one byte more, which ends the string for the comparison.
    EXPECT_EQ(ZQFile_Legacy_ReadBytes(fifth, buffer, 100, tFileSystem::FSPRIORITY_Normal),
              static_cast<long>(sizeof kListCsv - 1));
    EXPECT_STREQ(buffer, kListCsv);
    ZQFile_Legacy_Close(fifth);
    EXPECT_EQ(tZODov::UsedMem(tZODov::NORMAL, true), usedBefore);

    // A permanent handle closed twice is reported the second time and stays free.
    ZQFile_Legacy_Close(files[0]);
    ZQFile_Legacy_Close(files[0]);
    EXPECT_EQ(Reports("pFile->Flags & ZQFILE_INUSE"), 1);
    // Starts at 1 because files[0] has been closed already.
    for (size_t i = 1; i < files.size(); ++i)
        ZQFile_Legacy_Close(files[i]);
    EXPECT_EQ(MSFile_GetOpenCount(), 0);
    EXPECT_EQ(ZQFile_Legacy_Open("Missing.bin"), 0ul);
}

// A stream's file is closed on the file worker while the next stream's opens on the game's thread: the open may take
// the permanent handle being closed only once its old file is closed and the handle emptied, or the close shuts or
// empties the file just opened in it.
TEST_F(LegacyTest, AHandleClosedOnAnotherThreadIsTakenByAnOpenOnlyOnceItsFileIsClosed)
{
    // With the other three permanent handles held, the one being closed is the only one an open can take.
    std::vector<unsigned long> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(ZQFile_Legacy_Open("Ten.bin"));
    // The overlap of close and open is short and depends on the scheduler, so it is tried many
    // times.
    for (int round = 0; round < 3000; ++round)
    {
        const unsigned long closing = ZQFile_Legacy_Open("Ten.bin");
        ASSERT_TRUE(reinterpret_cast<tZQFileHandle*>(closing)->Flags & tZQFileHandle::PERMANENT);
        // Holds the close back until this thread is about to start opening. Without it the close
        // could be over before the first open, and the two would not overlap.
        std::atomic<bool> go{false};
        std::thread closer(
            [&]
            {
                while (!go.load())
                {
                }
                ZQFile_Legacy_Close(closing);
            });
        go = true;
        // Opens take a claimed handle of their own until the permanent one is free: the first that takes it follows
        // the close as closely as this thread can.
        unsigned long file = 0;
        for (;;)
        {
            file = ZQFile_Legacy_Open("Songs/List.csv");
            // Getting the same number back means the permanent handle was taken again. Any other
            // handle is a claimed one, which is closed before the next try; 0 means the open
            // failed, and the check below reports that.
            if (file == 0 || file == closing)
                break;
            ZQFile_Legacy_Close(file);
        }
        // Joined before the ASSERT, which returns from the test on failure: destroying a thread
        // that is still joinable ends the program. It also lets the close finish completely, so
        // any late change it makes to the handle shows in the read below.
        closer.join();
        ASSERT_EQ(file, closing);
        char buffer[sizeof kListCsv] = {};
        EXPECT_EQ(ZQFile_Legacy_ReadBytes(file, buffer, 100, tFileSystem::FSPRIORITY_Normal),
                  static_cast<long>(sizeof kListCsv - 1))
            << "round " << round;
        EXPECT_STREQ(buffer, kListCsv) << "round " << round;
        ZQFile_Legacy_Close(file);
        // One bad round is enough to know; going on could repeat the same failure thousands of
        // times.
        if (HasFailure())
            break;
    }
    for (unsigned long file : held)
        ZQFile_Legacy_Close(file);
    EXPECT_EQ(MSFile_GetOpenCount(), 0);
}

TEST_F(LegacyTest, PathsReachTheDiscWithSlashesAndWithoutTheLeadingBar)
{
    struct tCase
    {
        const char* pIn;
        const char* pOut;
    };
    // One leading bar is dropped and no more, so "||x" keeps its second bar and "|" alone becomes
    // empty.
    for (const tCase& c : {tCase{"|Songs\\List.csv", "Songs/List.csv"}, tCase{"a\\b/c", "a/b/c"}, tCase{"||x", "|x"},
                           tCase{"plain", "plain"}, tCase{"|", ""}})
    {
        SCOPED_TRACE(c.pIn);
        EXPECT_STREQ(MSFile_ProcessPath(c.pIn), c.pOut);
    }
    // 255 characters pass unchanged, while 256 give an empty path instead of a cut one.
    EXPECT_STREQ(MSFile_ProcessPath(std::string(255, 'a').c_str()), std::string(255, 'a').c_str());
    EXPECT_STREQ(MSFile_ProcessPath(std::string(256, 'a').c_str()), "");
    const unsigned long file = ZQFile_Legacy_Open("|songs\\LIST.CSV");
    EXPECT_NE(file, 0ul);
    ZQFile_Legacy_Close(file);
}

TEST_F(LegacyTest, OnlyRegisteredMemoryBlocksOpenAndTheyCannotBeReadOrMovedPastTheirEnd)
{
    static const char kBlock[] = "memory!";
    char path[tMemoryFileSystem::MEMPATH_SIZE];
    // The length 7 leaves out the terminator of the 8-byte array.
    ZQFile_CreateMemPath(kBlock, 7, path);
    const unsigned long file = ZQFile_Legacy_Open(path);
    ASSERT_NE(file, 0ul);
    EXPECT_EQ(ZQFile_Legacy_GetSize(file), 7);
    char buffer[16] = {};
    EXPECT_EQ(ZQFile_Legacy_AdvancePtr(file, 2), 2);
    // 2 + 9 = 11 lies past the 7 bytes, so the move is refused and the position stays 2. A disc
    // file, by contrast, accepts such a move.
    EXPECT_EQ(ZQFile_Legacy_AdvancePtr(file, 9), 2);
    EXPECT_EQ(Reports("Tried to seek past end of in-memory file"), 1);
    // Cut to the 7 - 2 = 5 bytes that remain.
    EXPECT_EQ(ZQFile_Legacy_ReadBytes(file, buffer, 16, tFileSystem::FSPRIORITY_Normal), 5);
    EXPECT_EQ(std::string(buffer, 5), "mory!");
    ZQFile_Legacy_Close(file);
    EXPECT_EQ(MSFile_GetOpenCount(), 0);
    ZQFile_ReleaseMemPath(path);

    // The text of the path is the same as before; releasing it took away its registration, and
    // with that the right to open it.
    EXPECT_EQ(ZQFile_Legacy_Open(path), 0ul);
    EXPECT_EQ(Reports("Incorrect parameters to memory mapped file"), 1);
}

TEST_F(LegacyTest, WrittenFilesReportTheBytesWrittenAndMeasureWhatTheyHold)
{
    tFileSystem::tFileHandle* pHandle = tFileSystem::OpenWrite("Logs/Run.txt", 1, nullptr);
    ASSERT_NE(pHandle, nullptr);
    // The count returned is the bytes written, and both the length and the position follow it.
    EXPECT_EQ(pHandle->Write("12345", 5), 5);
    EXPECT_EQ(pHandle->Length(), 5);
    EXPECT_EQ(pHandle->Position(), 5);
    EXPECT_TRUE(pHandle->SeekEnd());
    // A written file can move to its end but not forward, and reading from it gives nothing.
    EXPECT_FALSE(pHandle->SeekForward(1));
    char buffer[4];
    EXPECT_EQ(pHandle->Read(buffer, 4), 0);
    // Closed before the host file is compared, so that the written bytes have reached it.
    pHandle->Close();
    EXPECT_EQ(ReadHostFile(m_Out / "Logs" / "Run.txt"), "12345");

    // Opening an existing file for writing is not offered.
    EXPECT_EQ(tFileSystem::OpenWrite("Logs/Run.txt", 2, nullptr), nullptr);
    // The closed handle is back in the pool, and the refused open did not keep one.
    EXPECT_EQ(Disc()->GetNumHandles(), 0);
}

TEST_F(LegacyTest, FolderSearchesMatchBaseAndExtensionWithoutRegardToCase)
{
    m_Root.Write("Songs/Listing.CSV", "x");
    m_Root.Write("Songs/Other.txt", "x");
    const auto search = [](const char* pSpec, unsigned long flags)
    {
        std::vector<std::string> names;
        tFileSystem::tFindHandle* pFind = Disc()->GetNextFindHandle();
        // Find() already delivers the first result, so it is stored before Next() moves on. A
        // false from either one ends the list.
        for (bool found = pFind->Find(pSpec, flags); found; found = pFind->Next())
            names.push_back(std::string(pFind->GetResult().m_bDirectory ? "d:" : "f:") + pFind->GetResult().m_Name);
        pFind->Close();
        return names;
    };
    using tNames = std::vector<std::string>;
    // The vectors are compared element by element, so the order of the results is checked as well
    // as their names.
    EXPECT_EQ(search("Songs\\*.csv", tFileSystem::FIND_FILES), (tNames{"f:List.csv", "f:Listing.CSV"}));
    // This also gives Listing.CSV: in a folder search the base list takes a longer name here,
    // whereas NameMatch below refuses Listing.csv for the pattern list.csv.
    EXPECT_EQ(search("songs/list.*", tFileSystem::FIND_FILES), (tNames{"f:List.csv", "f:Listing.CSV"}));
    EXPECT_EQ(search("Songs\\*.*", tFileSystem::FIND_FOLDERS), (tNames{"d:Pop"}));
    EXPECT_EQ(search("Songs\\*.*", tFileSystem::FIND_FILES | tFileSystem::FIND_FOLDERS),
              (tNames{"f:List.csv", "f:Listing.CSV", "f:Other.txt", "d:Pop"}));
    // A folder's name without a pattern lists the files in it.
    EXPECT_EQ(search("Songs", tFileSystem::FIND_FILES), (tNames{"f:List.csv", "f:Listing.CSV", "f:Other.txt"}));
    EXPECT_EQ(search("Missing\\*.*", tFileSystem::FIND_FILES), tNames{});
    // A star without a point is not a valid pattern: it finds nothing and makes the one report
    // counted below. The missing folder above finds nothing without that report.
    EXPECT_EQ(search("Songs\\*", tFileSystem::FIND_FILES), tNames{});
    EXPECT_EQ(Reports("Find file requires . between file and extension"), 1);
}

TEST(FindNames, APatternIsABaseAndAnExtensionWhereAStarStandsForAnything)
{
    struct tCase
    {
        const char* pName;
        const char* pSpec;
        bool bMatch;
    };
    // A name without a point counts as having an empty extension: List fits List.* but not *.csv.
    // The entries "." and ".." are refused whatever the pattern, while a null or empty pattern
    // takes other names.
    for (const tCase& c :
         {tCase{"List.csv", "*.csv", true}, tCase{"List.CSV", "list.csv", true}, tCase{"List.csv", "*.*", true},
          tCase{"Listing.csv", "list.csv", false}, tCase{"List.csv", "List.*", true}, tCase{"List", "List.*", true},
          tCase{"List", "*.csv", false}, tCase{".", "*.*", false}, tCase{"..", nullptr, false}, tCase{"Any", "", true},
          tCase{"Any", nullptr, true}})
    {
        // The null pattern is replaced for the trace, as appending a null pointer to a std::string
        // is undefined.
        SCOPED_TRACE(std::string(c.pName) + " " + (c.pSpec ? c.pSpec : "(null)"));
        EXPECT_EQ(tFileSystem::tFindHandle::NameMatch(c.pName, c.pSpec), c.bMatch);
    }
}
} // namespace
