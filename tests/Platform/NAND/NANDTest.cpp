// The storage over a host folder: names, whole-file replacement on close, the listing, free space, the injected
// faults and the asynchronous requests.
#include "Platform/NAND/NAND.h"

#include "Platform/DVD/DVD.h"
#include "Platform/Host/HostOptions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// A completion recorder for the asynchronous calls.
struct tDone
{
    // Carries the recorder's own address, which Callback reads back from userData. A recorder must
    // therefore stay in place until its request has completed.
    NANDCommandBlock Block{this};
    // Starts at 1, not NAND_RESULT_OK, so a check for success fails if the callback has not run.
    std::atomic<int32_t> Result{1};
    std::atomic<int> Calls{0};
    // Not atomic: Callback writes it before the two atomics, and tests read it only after waiting
    // for the worker.
    std::thread::id Thread;

    static void Callback(int32_t result, NANDCommandBlock* block)
    {
        tDone* done = static_cast<tDone*>(block->userData);
        done->Thread = std::this_thread::get_id();
        done->Result = result;
        ++done->Calls;
    }
    int32_t Wait()
    {
        // Waits until the worker has nothing left to do, so requests queued earlier have completed
        // too, not just this one.
        NANDHost_WaitIdle();
        return Result.load();
    }
};

// Gives each test a fresh temporary folder as the storage. Put, Get and Exists go to the host
// folder directly, past the NAND calls, so a test can prepare files and see what has really
// reached the disk.
class NANDTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "zqnand-XXXXXX").string();
        // mkdtemp writes the unique name over the X characters in place, so it needs the string's
        // own writable buffer.
        m_Folder = mkdtemp(pattern.data());
        // Reset must come before SetSaveRoot, because it also forgets the save root.
        NANDHost_Reset();
        NANDHost_SetSaveRoot(m_Folder.c_str());
        ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
    }
    void TearDown() override
    {
        // Drops the root, any set free space and any remaining faults, so that the next test does
        // not inherit them.
        NANDHost_Reset();
        std::error_code ignored;
        // The overload with an error code does not throw, so a failed clean-up does not fail the
        // test.
        fs::remove_all(m_Folder, ignored);
    }

    void Put(const std::string& name, const std::string& bytes) const
    {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before the next call opens it.
        std::ofstream(fs::path(m_Folder) / name, std::ios::binary) << bytes;
    }
    std::string Get(const std::string& name) const
    {
        // A missing file reads as an empty string, just like an empty file; Exists tells the two
        // apart.
        std::ifstream in(fs::path(m_Folder) / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& name) const { return fs::exists(fs::path(m_Folder) / name); }

    // Opens an existing file for writing and writes `bytes` at `offset`; the file is left open. The result of the
    // first step that fails, else the bytes written.
    static int32_t WriteAt(NANDFileInfo& file, const std::string& name, int32_t offset, const std::string& bytes);

    std::string m_Folder;
};

int32_t NANDTest::WriteAt(NANDFileInfo& file, const std::string& name, int32_t offset, const std::string& bytes)
{
    const int32_t opened = NANDOpen(name.c_str(), &file, NAND_ACCESS_WRITE);
    if (opened != NAND_RESULT_OK)
        return opened;
    tDone seek;
    // A seek completes with the new position, so success means a result equal to offset. Waiting
    // here also keeps the recorder alive until its callback has run.
    if (NANDSeekAsync(&file, offset, NAND_SEEK_SET, tDone::Callback, &seek.Block) != NAND_RESULT_OK ||
        seek.Wait() != offset)
        return seek.Result;
    return NANDWrite(&file, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

TEST_F(NANDTest, NamesOutsideTheGameDirectoryOrItsCharacterSetAreRefused)
{
    Put("host-file-with-a-long-name", "x");
    // The limit is 12 characters: ABCDEFGHIJKL passes and one letter more does not. Path
    // separators, a tilde, a space, the empty name and the two dot names are refused as well.
    const struct
    {
        const char* name;
        bool valid;
    } cases[] = {
        {"KTRV", true},
        {"banner.bin", true},
        {"ABCDEFGHIJKL", true},
        {"a_b-c.d", true},
        {"ABCDEFGHIJKLM", false},
        {"", false},
        {".", false},
        {"..", false},
        {"../x", false},
        {"sub/file", false},
        {"~KTRV.new", false},
        {"sp ace", false},
        {"host-file-with-a-long-name", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t created = NANDCreate(c.name, NAND_PERM_OWNER_READ | NAND_PERM_OWNER_WRITE, 0);
        // Compares two truths, so a valid name may give any result but INVALID, and a bad name
        // must give exactly that.
        EXPECT_EQ(created == NAND_RESULT_INVALID, !c.valid) << created;
        NANDFileInfo file{};
        const int32_t opened = NANDOpen(c.name, &file, NAND_ACCESS_READ);
        EXPECT_EQ(opened == NAND_RESULT_OK, c.valid) << opened;
        if (opened == NAND_RESULT_OK)
            EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
        else
            EXPECT_EQ(opened, NAND_RESULT_INVALID);
        // Also removes the file a valid name has just created, so the folder is left as it was for
        // the next case.
        EXPECT_EQ(NANDDelete(c.name), c.valid ? NAND_RESULT_OK : NAND_RESULT_INVALID);
    }
    // The long name was tried with create, open and delete, yet the host's own file is untouched.
    EXPECT_EQ(Get("host-file-with-a-long-name"), "x");
    EXPECT_EQ(NANDCreate(nullptr, 0, 0), NAND_RESULT_INVALID);
}

TEST_F(NANDTest, CreateOpenReadWriteAndDeleteAFile)
{
    EXPECT_EQ(NANDCreate("KTRV", 0, 0), NAND_RESULT_OK);
    EXPECT_EQ(NANDCreate("KTRV", 0, 0), NAND_RESULT_EXISTS);
    EXPECT_EQ(Get("KTRV"), "");

    NANDFileInfo file{};
    ASSERT_EQ(NANDOpen("KTRV", &file, NAND_ACCESS_WRITE), NAND_RESULT_OK);
    EXPECT_EQ(NANDWrite(&file, "hello world", 11), 11);
    char scratch[4];
    // The access mode given at opening is enforced: a file opened for writing cannot be read, nor
    // the other way round below.
    EXPECT_EQ(NANDRead(&file, scratch, 4), NAND_RESULT_ACCESS);
    uint32_t length = 0;
    // The length includes the 11 bytes written so far, although the file in the folder is still
    // empty.
    EXPECT_EQ(NANDGetLength(&file, &length), NAND_RESULT_OK);
    EXPECT_EQ(length, 11u);
    EXPECT_EQ(Get("KTRV"), "") << "nothing reaches the file before it is closed";
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
    // Closing sets fd to -1, which marks the structure as closed; closing it a second time gives
    // INVALID.
    EXPECT_EQ(file.fd, -1);
    EXPECT_EQ(Get("KTRV"), "hello world");

    ASSERT_EQ(NANDOpen("KTRV", &file, NAND_ACCESS_READ), NAND_RESULT_OK);
    EXPECT_EQ(NANDWrite(&file, "x", 1), NAND_RESULT_ACCESS);
    // Zeroed, so the 11 bytes read are followed by a terminator for the string comparison.
    char read[32] = {};
    EXPECT_EQ(NANDRead(&file, read, sizeof read), 11) << "a read past the end delivers what there is";
    EXPECT_STREQ(read, "hello world");
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_INVALID);

    EXPECT_EQ(NANDOpen("MISSING", &file, NAND_ACCESS_READ), NAND_RESULT_NOEXISTS);
    EXPECT_EQ(NANDOpen("MISSING", &file, NAND_ACCESS_WRITE), NAND_RESULT_NOEXISTS) << "opening never creates";
    EXPECT_EQ(NANDDelete("KTRV"), NAND_RESULT_OK);
    EXPECT_FALSE(Exists("KTRV"));
    EXPECT_EQ(NANDDelete("KTRV"), NAND_RESULT_NOEXISTS);
}

TEST_F(NANDTest, WritesLandAsInPlaceButOnlyWhenTheFileIsClosed)
{
    Put("KTRV", "0123456789");
    NANDFileInfo file{};
    // Replaces bytes 4 and 5 only; the file must be carried over whole for the others to survive
    // the replacement.
    ASSERT_EQ(WriteAt(file, "KTRV", 4, "ab"), 2);
    EXPECT_EQ(Get("KTRV"), "0123456789");
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
    EXPECT_EQ(Get("KTRV"), "0123ab6789") << "bytes not written keep their values";

    // A file never closed (the program ended while writing) keeps what it held; the copy left behind is neither
    // listed nor in the way of the next write.
    NANDFileInfo abandoned{};
    ASSERT_EQ(WriteAt(abandoned, "KTRV", 0, "zzzzzzzzzzzzzzzz"), 16);
    // Closes the host descriptor without NANDClose, so the step that puts the new contents in
    // place never runs, as when a program ends early.
    close(abandoned.fd);
    EXPECT_EQ(Get("KTRV"), "0123ab6789");
    // A value no correct listing gives here, so the check below shows that the call stored a
    // count.
    uint32_t count = 99;
    tDone listed;
    ASSERT_EQ(NANDReadDirAsync(".", nullptr, &count, tDone::Callback, &listed.Block), NAND_RESULT_OK);
    EXPECT_EQ(listed.Wait(), NAND_RESULT_OK);
    EXPECT_EQ(count, 1u);
    // The new write starts from the file's own contents: had it picked up the abandoned copy, z
    // characters would show in the result.
    ASSERT_EQ(WriteAt(file, "KTRV", 8, "YZ"), 2);
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
    EXPECT_EQ(Get("KTRV"), "0123ab67YZ");
}

TEST_F(NANDTest, TheListingNamesOnlyGameFilesInByteOrder)
{
    // Four of these names are allowed. Byte order puts capitals before small letters: KTRV, Zeta,
    // a, banner.bin.
    for (const char* name : {"KTRV", "banner.bin", "Zeta", "a", "way-too-long-for-a-game", "~KTRV.new"})
        Put(name, "x");
    // Directories and symbolic links are left out of the listing even when their names would be
    // allowed.
    fs::create_directory(fs::path(m_Folder) / "folder");
    fs::create_symlink("/etc/passwd", fs::path(m_Folder) / "link");

    uint32_t count = 0;
    tDone counted;
    // Without a name buffer the call only counts the files.
    ASSERT_EQ(NANDReadDirAsync(NAND_GAME_DIR, nullptr, &count, tDone::Callback, &counted.Block), NAND_RESULT_OK);
    EXPECT_EQ(counted.Wait(), NAND_RESULT_OK);
    EXPECT_EQ(count, 4u);

    char names[64];
    // The filler shows where the call stopped writing.
    std::memset(names, '#', sizeof names);
    // Goes in as the most names wanted and comes back as the number delivered.
    uint32_t wanted = 3;
    tDone listed;
    ASSERT_EQ(NANDReadDirAsync(".", names, &wanted, tDone::Callback, &listed.Block), NAND_RESULT_OK);
    EXPECT_EQ(listed.Wait(), NAND_RESULT_OK);
    EXPECT_EQ(wanted, 3u) << "no more names than asked for";
    // The three names take 5 + 5 + 2 = 12 bytes with their terminators, and the next six must
    // still be filler. The explicit length keeps the zeros inside the string.
    EXPECT_EQ(std::string(names, 18), std::string("KTRV\0Zeta\0a\0", 12) + "######")
        << "names follow one another, each with its terminator";

    tDone elsewhere;
    // A wrong directory is not refused at once: the request is accepted and its callback receives
    // INVALID.
    ASSERT_EQ(NANDReadDirAsync("/other", nullptr, &count, tDone::Callback, &elsewhere.Block), NAND_RESULT_OK);
    EXPECT_EQ(elsewhere.Wait(), NAND_RESULT_INVALID);
}

TEST_F(NANDTest, FreeSpaceComesInBlocksFromTheHostUnlessSet)
{
    uint32_t blocks = 0, entries = 0;
    tDone host;
    ASSERT_EQ(NANDGetAvailableAreaAsync(&blocks, &entries, tDone::Callback, &host.Block), NAND_RESULT_OK);
    EXPECT_EQ(host.Wait(), NAND_RESULT_OK);
    const fs::space_info space = fs::space(m_Folder);
    // Other programs may use the disk between the two measurements, hence the slack of 5 percent
    // plus 64 blocks.
    EXPECT_NEAR(static_cast<double>(blocks), static_cast<double>(space.available / NAND_BLOCK_SIZE),
                space.available / NAND_BLOCK_SIZE * 0.05 + 64);
    EXPECT_GT(entries, 1u);

    NANDHost_SetFreeSpace(3, 7);
    tDone set;
    ASSERT_EQ(NANDGetAvailableAreaAsync(&blocks, &entries, tDone::Callback, &set.Block), NAND_RESULT_OK);
    EXPECT_EQ(set.Wait(), NAND_RESULT_OK);
    EXPECT_EQ(blocks, 3u);
    EXPECT_EQ(entries, 7u);

    // Room for three more blocks: a file of one block may grow to 64 KiB, not beyond; rewriting what exists needs
    // none.
    Put("KTRV", std::string(100, 'a'));
    // Written from offset 100, this ends exactly at the fourth block's end: one block the file
    // already has plus the three free ones.
    std::vector<char> data(4 * NAND_BLOCK_SIZE - 100, 'b');
    NANDFileInfo file{};
    ASSERT_EQ(WriteAt(file, "KTRV", 100, std::string(data.begin(), data.end())), static_cast<int32_t>(data.size()));
    // The first byte of a fifth block, which the set free space does not allow.
    EXPECT_EQ(NANDWrite(&file, "c", 1), NAND_RESULT_MAXBLOCKS);
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_MAXBLOCKS) << "a file whose write failed is not put in place";
    // Compared inside EXPECT_TRUE, so a mismatch does not print the whole contents.
    EXPECT_TRUE(Get("KTRV") == std::string(100, 'a'));
    NANDHost_SetFreeSpace(0, 7);
    // The file is 100 bytes long but occupies a whole block, so it can grow to the block's end
    // with nothing free.
    ASSERT_EQ(WriteAt(file, "KTRV", 0, std::string(NAND_BLOCK_SIZE, 'd')), static_cast<int32_t>(NAND_BLOCK_SIZE));
    EXPECT_EQ(NANDWrite(&file, "e", 1), NAND_RESULT_MAXBLOCKS) << "one more byte needs a second block";
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_MAXBLOCKS);
    ASSERT_EQ(WriteAt(file, "KTRV", 50, "ee"), 2) << "bytes inside the file's blocks need none";
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
    EXPECT_EQ(Get("KTRV").substr(48, 6), "aaeeaa");

    // Blocks are free but no directory entries are, so creating a file fails with MAXFILES rather
    // than MAXBLOCKS.
    NANDHost_SetFreeSpace(10, 0);
    EXPECT_EQ(NANDCreate("NEW", 0, 0), NAND_RESULT_MAXFILES);
    EXPECT_FALSE(Exists("NEW"));
}

TEST_F(NANDTest, InjectedFaultsFailTheirRequestsAndLeaveTheFolderAlone)
{
    Put("KTRV", "old");
    // Each call is paired with the result it is made to fail with. NANDHOST_ANY strikes the first
    // call made, which is the open.
    const struct
    {
        tNANDHostCall call;
        int32_t result;
    } faults[] = {
        {NANDHOST_OPEN, NAND_RESULT_CORRUPT},   {NANDHOST_READ, NAND_RESULT_ECC_CRIT},
        {NANDHOST_WRITE, NAND_RESULT_ECC_CRIT}, {NANDHOST_CLOSE, NAND_RESULT_ACCESS},
        {NANDHOST_ANY, NAND_RESULT_CORRUPT},
    };
    for (const auto& f : faults)
    {
        SCOPED_TRACE(f.call);
        // The last argument is how many calls fail; with 1 the fault is used up within its own
        // round.
        NANDHost_InjectFault(f.call, f.result, 1);
        NANDFileInfo file{};
        // The steps run as a chain: open, read, write, close. Each runs only if the one before
        // succeeded, so result ends up as that of the first step that failed.
        int32_t result = NANDOpen("KTRV", &file, NAND_ACCESS_RW);
        // A read of no bytes into no buffer is enough to meet an injected read fault, and
        // otherwise gives 0, so the chain goes on.
        if (result == NAND_RESULT_OK)
            result = NANDRead(&file, nullptr, 0);
        if (result >= NAND_RESULT_OK)
            result = NANDWrite(&file, "new", 3);
        if (result >= NAND_RESULT_OK)
            result = NANDClose(&file);
        else if (file.fd >= 0)
        {
            EXPECT_EQ(NANDClose(&file), f.call == NANDHOST_WRITE ? f.result : NAND_RESULT_OK)
                << "only a failed write keeps the file from being replaced";
        }
        EXPECT_EQ(result, f.result);
        EXPECT_EQ(Get("KTRV"), "old");
    }
    NANDFileInfo file{};
    ASSERT_EQ(NANDOpen("KTRV", &file, NAND_ACCESS_WRITE), NAND_RESULT_OK) << "every fault was used up";
    EXPECT_EQ(NANDWrite(&file, "new", 3), 3);
    EXPECT_EQ(NANDClose(&file), NAND_RESULT_OK);
    EXPECT_EQ(Get("KTRV"), "new");
    // The folder holds KTRV and nothing else.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_Folder), fs::directory_iterator()), 1)
        << "no copy is left behind by a failed close";

    // A count of -1 does not run out: deletion keeps failing until the reset below.
    NANDHost_InjectFault(NANDHOST_DELETE, NAND_RESULT_ACCESS, -1);
    EXPECT_EQ(NANDDelete("KTRV"), NAND_RESULT_ACCESS);
    EXPECT_EQ(NANDDelete("KTRV"), NAND_RESULT_ACCESS);
    EXPECT_TRUE(Exists("KTRV"));
    NANDHost_Reset();
    // The reset dropped the save root along with the fault, so the folder has to be named again.
    NANDHost_SetSaveRoot(m_Folder.c_str());
    EXPECT_EQ(NANDDelete("KTRV"), NAND_RESULT_OK);
}

TEST_F(NANDTest, AsynchronousRequestsCompleteInOrderOnTheWorker)
{
    EXPECT_EQ(NANDCreate("KTRV", 0, 0), NAND_RESULT_OK);
    NANDFileInfo file{};
    tDone opened, written, told, seeked, length, closed;
    uint32_t bytes = 0;
    const char text[] = "0123456789";
    // The requests below are queued on file before the open has completed. That works because they
    // run in the order they were made, but file, text and bytes must stay alive until the worker
    // is idle.
    ASSERT_EQ(NANDOpenAsync("KTRV", &file, NAND_ACCESS_WRITE, tDone::Callback, &opened.Block), NAND_RESULT_OK);
    ASSERT_EQ(NANDWriteAsync(&file, text, 10, tDone::Callback, &written.Block), NAND_RESULT_OK);
    ASSERT_EQ(NANDTellAsync(&file, tDone::Callback, &told.Block), NAND_RESULT_OK);
    // Four back from the end of the 10 bytes written: position 6.
    ASSERT_EQ(NANDSeekAsync(&file, -4, NAND_SEEK_END, tDone::Callback, &seeked.Block), NAND_RESULT_OK);
    ASSERT_EQ(NANDGetLengthAsync(&file, &bytes, tDone::Callback, &length.Block), NAND_RESULT_OK);
    ASSERT_EQ(NANDCloseAsync(&file, tDone::Callback, &closed.Block), NAND_RESULT_OK);
    NANDHost_WaitIdle();
    EXPECT_EQ(opened.Result, NAND_RESULT_OK);
    EXPECT_EQ(written.Result, 10);
    EXPECT_EQ(told.Result, 10);
    EXPECT_EQ(seeked.Result, 6);
    EXPECT_EQ(length.Result, NAND_RESULT_OK);
    EXPECT_EQ(bytes, 10u);
    EXPECT_EQ(closed.Result, NAND_RESULT_OK);
    // Each callback must have run exactly once, and on a thread other than the one that made the
    // request.
    for (tDone* done : {&opened, &written, &told, &seeked, &length, &closed})
    {
        EXPECT_EQ(done->Calls, 1);
        EXPECT_NE(done->Thread, std::this_thread::get_id());
    }
    EXPECT_EQ(Get("KTRV"), "0123456789");

    tDone deleted;
    ASSERT_EQ(NANDDeleteAsync("KTRV", tDone::Callback, &deleted.Block), NAND_RESULT_OK);
    EXPECT_EQ(deleted.Wait(), NAND_RESULT_OK);
    EXPECT_EQ(NANDOpenAsync("KTRV", &file, NAND_ACCESS_READ, nullptr, &deleted.Block), NAND_RESULT_INVALID)
        << "a request without a callback is refused at once";
}

TEST_F(NANDTest, TheBannerIsLaidOutBigEndian)
{
    NANDBanner banner;
    // Sixteen-bit characters ended by a zero. 0x263A has two different bytes, so a wrong byte
    // order would show.
    const uint16_t title[] = {'K', 0x263A, 0};
    // The four bytes of the second argument also differ from one another, so their order can be
    // checked at bytes 4 to 7.
    NANDInitBanner(&banner, 0x01020304, title, nullptr);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&banner);
    EXPECT_EQ(bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3], static_cast<int>(NAND_BANNER_SIGNATURE));
    EXPECT_EQ(bytes[4], 1);
    EXPECT_EQ(bytes[7], 4);
    // The title starts at byte 32 with two bytes a character, high byte first: 'K' is 0 and then
    // 'K'.
    EXPECT_EQ(bytes[32], 0);
    EXPECT_EQ(bytes[33], 'K');
    EXPECT_EQ(bytes[34], 0x26);
    EXPECT_EQ(bytes[35], 0x3A);
    EXPECT_EQ(bytes[36], 0);
    // The banner was not initialised above, so these zeros must come from the call: a null second
    // text leaves its place blank, not undefined.
    for (size_t i = 96; i < sizeof banner; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
}

TEST(NANDRoot, TheSaveFolderDefaultsToSaveUnderTheOutputRootAndTheProgramOptionNamesAnother)
{
    // Forgets any root set earlier; only then is the save folder derived from the output root.
    NANDHost_Reset();
    DVDHost_SetOutputRoot("/tmp/zq-out");
    EXPECT_STREQ(NANDHost_GetSaveRoot(), "/tmp/zq-out/save");
    // A trailing slash must not be doubled in the derived path.
    DVDHost_SetOutputRoot("/tmp/zq-out/");
    EXPECT_STREQ(NANDHost_GetSaveRoot(), "/tmp/zq-out/save");
    char program[] = "karaoke", option[] = "--save", value[] = "/tmp/elsewhere";
    char* argv[] = {program, option, value};
    // No value means the options were accepted; a --save with nothing after it gives 2 instead.
    EXPECT_EQ(HostOptions_Apply(3, argv), std::nullopt);
    EXPECT_STREQ(NANDHost_GetSaveRoot(), "/tmp/elsewhere");
    char* missing[] = {program, option};
    EXPECT_EQ(HostOptions_Apply(2, missing), 2);
    EXPECT_STREQ(NANDHost_GetSaveRoot(), "/tmp/elsewhere") << "a wrong command line changes nothing";
    // Both roots are global to the process, so they are put back for the tests that follow.
    NANDHost_Reset();
    DVDHost_SetOutputRoot(nullptr);
}

// A missing folder is reported as CORRUPT by creating and opening alike, which sets it apart from
// a missing file, NOEXISTS. The folder is not created on demand here.
TEST(NANDRoot, AStorageWhoseFolderIsGoneIsBroken)
{
    NANDHost_Reset();
    NANDHost_SetSaveRoot("/nonexistent-zq-folder/save");
    EXPECT_EQ(NANDCreate("KTRV", 0, 0), NAND_RESULT_CORRUPT);
    NANDFileInfo file{};
    EXPECT_EQ(NANDOpen("KTRV", &file, NAND_ACCESS_READ), NAND_RESULT_CORRUPT);
    NANDHost_Reset();
}
} // namespace
