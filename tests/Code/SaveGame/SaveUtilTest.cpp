// The save utility over a storage folder: the file it writes, its buffer sizes, loading, every storage fault and the
// result it ends in, the save that waits, refused requests, deleting, and a file that could not be read.
#include "Code/SaveGame/SaveUtil.h"

#include "Code/SaveGame/SaveSystem.h"
#include "SaveTestSupport.h"
#include "ZQCallback/ZQCallback.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/SaveChunks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace
{
// Reads four bytes as a big-endian number, the order in which the save file holds its words: bytes
// 12 34 56 78 give 0x12345678. The string must reach at least to at + 3, so the layout test
// asserts the file's size before it reads words.
uint32_t Word(const std::string& s, size_t at)
{
    // The cast through uint8_t comes first because char may be signed: a byte such as 0x9A would
    // otherwise widen to 0xFFFFFF9A and its upper bits would spoil the other three bytes in the
    // OR.
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}

// Gives a test its own clock, starting at 0 ms, its own folder and a small save with two values.
// The members' order matters: m_Save is declared last so that it goes first, while the clock's
// hooks and the folder are still there.
class SaveUtilTest : public ::testing::Test
{
  protected:
    void SetUp() override { m_Save = std::make_unique<tSmallSave>(); }
    void TearDown() override { m_Save.reset(); }

    tSaveSystem& System() { return m_Save->System; }
    // Saving on, the file looked for (and so the device found), as the start-of-game flow does.
    tSaveUtil::tResult Start()
    {
        // Saving has to be on before the load. With saving off an autoload reports success at once
        // without looking at the storage, so Start would return RES_Success even for an empty
        // folder.
        System().SetSavingEnabled(true, 0);
        return LoadNow(System());
    }
    // A saved file of these values, then the values changed in the game.
    void SaveValues(int32_t Options, int32_t Fitness)
    {
        m_Save->Options.Value = Options;
        m_Save->Fitness.Value = Fitness;
        // ASSERT_EQ returns from this helper only, not from the calling test. After a failed save
        // the two values therefore stay as they were and the test runs on with the failure
        // recorded.
        ASSERT_EQ(SaveNow(System()), tSaveUtil::RES_Success);
        // The zeros make a later load visible: a 7 that reappears came from the file, and a value
        // still at 0 shows that nothing was loaded.
        m_Save->Options.Value = 0;
        m_Save->Fitness.Value = 0;
    }

    tSaveClock m_Clock;
    tSaveFolder m_Folder;
    std::unique_ptr<tSmallSave> m_Save;
};

// Pins the file's layout byte by byte, with Options 0x12345678 and Fitness 3 as the sample. A
// change to an offset here means that files already saved can no longer be read the same way.
TEST_F(SaveUtilTest, TheFileIsTheDescriptionTheHeaderTheChunksTheTrailerAndPadding)
{
    EXPECT_EQ(Start(), tSaveUtil::RES_FileNotFound) << "no file yet, and room for one";
    SaveValues(0x12345678, 3);
    const std::string file = m_Folder.Get("KTRV");
    // 64 bytes of description, 16 of header, 2 x (12 + 4) of chunks, 4 of trailer, 12 of padding.
    ASSERT_EQ(file.size(), 128u);
    // The length is given because a string built from the literal alone would stop at the zero.
    // "savegame_heading" has 16 characters, so 17 also checks its terminator; the second text
    // starts at byte 32, halfway through the description.
    EXPECT_EQ(file.substr(0, 17), std::string("savegame_heading\0", 17));
    EXPECT_EQ(file.substr(32, 21), std::string("savegame_description\0", 21));
    // The checksum stands in the header's first word and covers what follows it, from byte 68 to
    // the end at 128, which is 60 bytes. The padding is included, the description and the checksum
    // itself are not.
    EXPECT_EQ(Word(file, 64), static_cast<uint32_t>(tSaveUtil::CalcCRC(file.data() + 68, 60)));
    // The data section's length: two chunks of 12 + 4 bytes make 32. Header, trailer and padding
    // are not counted.
    EXPECT_EQ(Word(file, 68), 32u);
    EXPECT_EQ(Word(file, 72), 0x0001000Eu) << "versions 1 and 14";
    EXPECT_EQ(Word(file, 76), tSaveUtil::PRE_COOKIE);
    EXPECT_EQ(Word(file, 80), 40u) << "chunks in ascending ID order";
    EXPECT_EQ(Word(file, 84), 4u);
    EXPECT_EQ(Word(file, 88), 1u);
    EXPECT_EQ(Word(file, 92), 0x12345678u);
    // The second chunk starts 16 bytes after the first, at 80 + 16 = 96, and its value follows its
    // three header words at 96 + 12 = 108.
    EXPECT_EQ(Word(file, 96), 50u);
    EXPECT_EQ(Word(file, 108), 3u);
    EXPECT_EQ(Word(file, 112), tSaveUtil::POST_COOKIE);
    EXPECT_EQ(file.substr(116), std::string(12, '\0'));
    EXPECT_TRUE(m_Folder.Exists("banner.bin"));
    // The reported size leaves out the 64 bytes of description: 128 - 64 = 64. Tests that compare
    // it with the size on the storage have to add them back.
    EXPECT_EQ(System().GetSaveFileSize(), 64u);

    EXPECT_EQ(LoadNow(System()), tSaveUtil::RES_Success);
    EXPECT_EQ(m_Save->Options.Value, 0x12345678);
    EXPECT_EQ(m_Save->Fitness.Value, 3);
}

// The twenty bytes are the 16 of header and 4 of trailer. The sizes sit on both sides of the
// rounding: a chunk of 32 gives 32 + 12 + 20 = 64, which fits exactly, and one of 33 gives 65,
// which goes up to 96.
TEST(SaveUtilSizes, TheBufferIsTheDataSectionAndTwentyBytesPaddedToThirtyTwo)
{
    tSaveClock clock;
    tSaveFolder folder;
    const struct
    {
        long chunk;           // bytes of the one chunk
        unsigned long buffer; // S = chunk + 12
    } cases[] = {{0, 32}, {1, 64}, {32, 64}, {33, 96}, {1000, 1056}};
    for (const auto& c : cases)
    {
        tSaveSystem system(1, 14, "KTRV");
        // One byte more than the chunk needs, so that the vector is not empty for a chunk of 0,
        // where data() could return null. The spare byte is not counted in the registered size.
        std::vector<uint8_t> data(static_cast<size_t>(c.chunk) + 1, 7);
        system.RegisterSaveData(
            tSaveSystem::SID_Options, c.chunk, 1, data.data(), [](void*) {}, nullptr, nullptr, "Data", false, nullptr);
        system.Commit();
        EXPECT_EQ(system.GetSaveFileSize(), c.buffer) << c.chunk;
        system.SetSavingEnabled(true, 0);
        // The result is not checked because it differs between passes: the folder outlives the
        // loop, so from the second pass on the previous case's file is found here. The save after
        // it has to succeed whatever was there.
        LoadNow(system);
        ASSERT_EQ(SaveNow(system), tSaveUtil::RES_Success);
        EXPECT_EQ(folder.Get("KTRV").size(), c.buffer + 64) << c.chunk;
    }
}

// Every storage fault ends its operation with the result the game's dialogs read.
TEST_F(SaveUtilTest, EachStorageFaultReachesItsResult)
{
    enum tOperation
    {
        LOAD,
        SAVE,
        FREESPACE,
        DELETE,
    };
    // A row is the starting point, the operation, the fault and the outcome. In the rows without
    // room, 2 free blocks are one short of the 3 that a new save takes, two for the banner and one
    // for the file.
    const struct
    {
        const char* name;
        bool bFile; // a saved file is there first
        tOperation operation;
        std::function<void()> fault;
        tSaveUtil::tResult result;
        bool bHeld; // saving is held afterwards
        // The fault is injected once the operation reaches this state (at its start for STATE_Idle), so that it
        // reaches the request it is meant for rather than an earlier one on the same file.
        tSaveUtil::tProcessState at = tSaveUtil::STATE_Idle;
    } cases[] = {
        {"reading a damaged storage", true, LOAD,
         [] { NANDHost_InjectFault(NANDHOST_READ, NAND_RESULT_CORRUPT, 1, "KTRV"); }, tSaveUtil::RES_FatalBroken, true},
        {"an input/output error reading", true, LOAD,
         [] { NANDHost_InjectFault(NANDHOST_READ, NAND_RESULT_ECC_CRIT, 1, "KTRV"); }, tSaveUtil::RES_FatalIOError,
         true},
        {"an unknown failure opening", true, LOAD,
         [] { NANDHost_InjectFault(NANDHOST_OPEN, NAND_RESULT_UNKNOWN, 1, "KTRV"); }, tSaveUtil::RES_FatalUnknown,
         true},
        {"a damaged directory", true, LOAD, [] { NANDHost_InjectFault(NANDHOST_READDIR, NAND_RESULT_CORRUPT, 1); },
         tSaveUtil::RES_FatalBroken, true},
        {"no permission to read", true, LOAD,
         [] { NANDHost_InjectFault(NANDHOST_OPEN, NAND_RESULT_ACCESS, 1, "KTRV"); }, tSaveUtil::RES_FileInvalid, false},
        {"no file and no room", false, LOAD, [] { NANDHost_SetFreeSpace(2, 10); }, tSaveUtil::RES_InsufficientSpace,
         false},
        {"no file and no entry", false, LOAD, [] { NANDHost_SetFreeSpace(100, 1); }, tSaveUtil::RES_InsufficientNodes,
         false},
        {"no file and room", false, LOAD, [] {}, tSaveUtil::RES_FileNotFound, false},
        {"a new file and no room", false, SAVE, [] { NANDHost_SetFreeSpace(2, 10); }, tSaveUtil::RES_InsufficientSpace,
         false},
        {"a new file and no entry", false, SAVE, [] { NANDHost_SetFreeSpace(100, 0); },
         tSaveUtil::RES_InsufficientNodes, false},
        {"an input/output error writing", true, SAVE,
         [] { NANDHost_InjectFault(NANDHOST_WRITE, NAND_RESULT_ECC_CRIT, 1, "KTRV"); }, tSaveUtil::RES_FatalIOError,
         false},
        {"the storage filling up while writing", true, SAVE,
         [] { NANDHost_InjectFault(NANDHOST_WRITE, NAND_RESULT_MAXBLOCKS, 1, "KTRV"); },
         tSaveUtil::RES_InsufficientSpace, false},
        {"a damaged storage measuring the file", true, SAVE,
         [] { NANDHost_InjectFault(NANDHOST_LENGTH, NAND_RESULT_CORRUPT, 1, "KTRV"); }, tSaveUtil::RES_FatalBroken,
         false},
        {"no permission to replace the file", true, SAVE,
         [] { NANDHost_InjectFault(NANDHOST_CLOSE, NAND_RESULT_ACCESS, 1, "KTRV"); }, tSaveUtil::RES_FileInvalid, false,
         tSaveUtil::STATE_WriteOpen},
        {"a damaged storage asked for room", true, FREESPACE,
         [] { NANDHost_InjectFault(NANDHOST_AREA, NAND_RESULT_CORRUPT, 1); }, tSaveUtil::RES_FatalBroken, false},
        {"room asked for without a file", false, FREESPACE, [] {}, tSaveUtil::RES_FileNotFound, false},
        {"room asked for with a file", true, FREESPACE, [] {}, tSaveUtil::RES_Success, false},
        {"no permission to delete", true, DELETE,
         [] { NANDHost_InjectFault(NANDHOST_DELETE, NAND_RESULT_ACCESS, 1, "KTRV"); }, tSaveUtil::RES_FileInvalid,
         false},
        {"deleting a file that is not there", false, DELETE, [] {}, tSaveUtil::RES_FileNotFound, false},
    };
    // The rows share one test body, so a pass has to clear what the last one left. An ASSERT that
    // fails in here ends the whole test and skips the remaining rows, while an EXPECT only marks
    // its own row.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new save system for the row: saving held by an earlier row's failed load would
        // otherwise carry over and stop the saves that prepare this one.
        m_Save = std::make_unique<tSmallSave>();
        m_Folder.Remove("KTRV");
        m_Folder.Remove("banner.bin");
        NANDHost_Reset();
        // The storage root is given again after the reset, here and at the end of the pass, so
        // that the next requests go to this test's folder.
        NANDHost_SetSaveRoot(m_Folder.Path().c_str());
        Start();
        if (c.bFile)
            SaveValues(7, 2);
        // Taken after the preparation and before the fault, so it is the state that a failing
        // operation has to preserve. In rows without a file it stands for the missing file.
        const std::string before = m_Folder.Get("KTRV");
        // Injected only now, since a fault set before Start or SaveValues would be met by the
        // preparation instead of by the operation under test.
        if (c.at == tSaveUtil::STATE_Idle)
            c.fault();
        switch (c.operation)
        {
        case LOAD:
            LoadNow(System());
            break;
        case SAVE:
            // Differs from the 7 in the prepared file, so a write that got through in spite of the
            // fault would change the bytes compared below.
            m_Save->Options.Value = 99;
            if (c.at != tSaveUtil::STATE_Idle)
            {
                System().TriggerAutosave(true);
                // Does the steps of RunUntilIdle by hand in order to stop in the middle of the
                // save. The state is tested before the poll, so the loop leaves as soon as the
                // wanted state is reached; 1000 polls bound it if that never happens.
                for (int polls = 0; System().GetProcessState() != c.at && polls < 1000; ++polls)
                {
                    System().Poll();
                    NANDHost_WaitIdle();
                }
                ASSERT_EQ(System().GetProcessState(), c.at);
                c.fault();
                RunUntilIdle(System());
            }
            else
                SaveNow(System());
            break;
        case FREESPACE:
            System().TriggerFreespace();
            RunUntilIdle(System());
            break;
        case DELETE:
            System().TriggerDelete();
            RunUntilIdle(System());
            break;
        }
        EXPECT_EQ(System().GetResult(), c.result) << tSaveUtil::GetResultName(System().GetResult());
        // Only a load that ends in one of the fatal results holds saving. The same
        // RES_FatalIOError from a write does not, and neither does a load refused with
        // RES_FileInvalid.
        EXPECT_EQ(System().IsSavingHeld(), c.bHeld);
        // Start turned saving on in every row, so a false here comes from the hold alone: saving
        // counts as enabled only while it is switched on and not held.
        EXPECT_EQ(System().IsSavingEnabled(), !c.bHeld);
        if (c.operation != DELETE)
        {
            EXPECT_TRUE(m_Folder.Get("KTRV") == before) << "a failed operation leaves the file as it was";
        }
        NANDHost_Reset();
        NANDHost_SetSaveRoot(m_Folder.Path().c_str());
    }
}

// Follows the hold through its life: a failed read sets it, saves and the on/off switch leave it
// in place, and a successful load or a delete lifts it.
TEST_F(SaveUtilTest, AFileThatCouldNotBeReadIsNotSavedOverUntilItIsDeleted)
{
    Start();
    SaveValues(7, 2);
    const std::string unreadable = m_Folder.Get("KTRV");
    NANDHost_InjectFault(NANDHOST_READ, NAND_RESULT_ECC_CRIT, 1, "KTRV");
    EXPECT_EQ(LoadNow(System()), tSaveUtil::RES_FatalIOError);
    EXPECT_TRUE(System().IsSavingHeld());
    EXPECT_FALSE(System().IsSavingEnabled());

    // The game goes on with its defaults and asks for saves: none is written.
    m_Save->Options.Value = 1;
    // SaveNow returns the last result there is. The refused request starts no operation, so this
    // is still the load's error and not one from a save.
    EXPECT_EQ(SaveNow(System()), tSaveUtil::RES_FatalIOError) << "nothing ran";
    // 1,000,000 ms is far beyond the 90 seconds an unforced save waits, so the unchanged file
    // shows that the request was refused and not merely still waiting.
    tSaveClock::SetTime(1000000);
    System().TriggerAutosave(false);
    RunUntilIdle(System());
    EXPECT_EQ(m_Folder.Get("KTRV"), unreadable);
    // Turning saving off and on again (the title screen) does not release it either.
    System().SetSavingEnabled(false, -1);
    System().SetSavingEnabled(true, 0);
    EXPECT_FALSE(System().IsSavingEnabled());

    // The file read at last releases it...
    EXPECT_EQ(LoadNow(System()), tSaveUtil::RES_Success);
    EXPECT_EQ(m_Save->Options.Value, 7);
    EXPECT_TRUE(System().IsSavingEnabled());
    // ... and so does deleting it, which is what the player chooses about a file that stays unreadable.
    NANDHost_InjectFault(NANDHOST_READ, NAND_RESULT_CORRUPT, 1, "KTRV");
    EXPECT_EQ(LoadNow(System()), tSaveUtil::RES_FatalBroken);
    EXPECT_FALSE(System().IsSavingEnabled());
    // A delete has to run while saving is held, as it is one of the ways out of the hold. It needs
    // the switch on but does not depend on IsSavingEnabled, which is false here.
    System().TriggerDelete();
    RunUntilIdle(System());
    EXPECT_EQ(System().GetResult(), tSaveUtil::RES_NoResult) << "a delete reports only its failures";
    EXPECT_TRUE(System().IsSavingEnabled());
    EXPECT_FALSE(m_Folder.Exists("KTRV"));
    EXPECT_EQ(SaveNow(System()), tSaveUtil::RES_Success);
}

// A held file that is gone when the game loads again (the storage changed, or the file was removed outside the
// game) leaves nothing to protect: the load that finds no file lets saving go on, and the next save writes a file.
TEST_F(SaveUtilTest, AFileThatCouldNotBeReadAndIsGoneAtTheNextLoadNoLongerHoldsSaving)
{
    Start();
    SaveValues(7, 2);
    NANDHost_InjectFault(NANDHOST_READ, NAND_RESULT_ECC_CRIT, 1, "KTRV");
    EXPECT_EQ(LoadNow(System()), tSaveUtil::RES_FatalIOError);
    ASSERT_TRUE(System().IsSavingHeld());
    m_Folder.Remove("KTRV");
    EXPECT_EQ(LoadNow(System()), tSaveUtil::RES_FileNotFound);
    EXPECT_FALSE(System().IsSavingHeld());
    EXPECT_TRUE(System().IsSavingEnabled());
    m_Save->Options.Value = 5;
    EXPECT_EQ(SaveNow(System()), tSaveUtil::RES_Success);
    EXPECT_TRUE(m_Folder.Exists("KTRV"));
}

// The buffer is kept from one operation to the next, so after a save it holds that save's image. A file cut short
// after its size was taken reads fewer bytes than asked: the load must judge what was read, not the buffer whole.
TEST_F(SaveUtilTest, AFileCutShortWhileItIsReadIsRefused)
{
    Start();
    SaveValues(7, 2);
    System().TriggerAutoload();
    // Polls up to the read state, by which time the file's size of 128 bytes has been taken.
    // Cutting the file earlier would only test the size check made before the read.
    for (int polls = 0; System().GetProcessState() != tSaveUtil::STATE_Read && polls < 1000; ++polls)
    {
        System().Poll();
        NANDHost_WaitIdle();
    }
    ASSERT_EQ(System().GetProcessState(), tSaveUtil::STATE_Read);
    // Only the description is left.
    std::filesystem::resize_file(std::filesystem::path(m_Folder.Path()) / "KTRV", tSaveUtil::DESCRIPTION_SIZE);
    // Output can be captured only once at a time, so the capture starts just before the polls that
    // print the refusal and is ended before anything is checked.
    testing::internal::CaptureStdout();
    RunUntilIdle(System());
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(System().GetResult(), tSaveUtil::RES_FileInvalid);
    // The last save's image had Options at 7. A load that judged the old buffer contents as if
    // they had been read would bring that 7 back.
    EXPECT_EQ(m_Save->Options.Value, 0) << "nothing was handed to the game";
    EXPECT_NE(output.find("The save file 'KTRV' is refused: it is not of the save's size"), std::string::npos)
        << output;
}

// The storage keeps a file's old bytes past the end of what is written over it, so a file of another size has to go
// before the save is written: a longer one would otherwise keep its tail and be refused by every later load.
TEST_F(SaveUtilTest, AFileOfAnotherSizeIsReplacedByTheSave)
{
    Start();
    SaveValues(7, 2);
    const std::string saved = m_Folder.Get("KTRV");
    ASSERT_EQ(saved.size(), 128u);
    // Against the 128 bytes of a proper save the files have 168, 100, 64, 0 and 128 bytes. The
    // last one has bytes 100 to 127 overwritten, which spoils the second chunk and the trailer but
    // leaves the size right, so it is written over without a delete.
    const struct
    {
        const char* name;
        std::string file;
        bool bReplaced; // the save deletes the file first
    } cases[] = {
        {"longer", saved + std::string(40, '\x5A'), true},
        {"shorter", saved.substr(0, 100), true},
        {"the description only", saved.substr(0, 64), true},
        {"empty", std::string(), true},
        {"of the save's size but damaged", saved.substr(0, 100) + std::string(28, '\x5A'), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Folder.Put("KTRV", c.file);
        // RES_FileInvalid does not hold saving, unlike the fatal results. That is why the save
        // below may replace the file without the player deleting it first.
        EXPECT_EQ(LoadNow(System()), tSaveUtil::RES_FileInvalid);
        EXPECT_EQ(m_Save->Options.Value, 0) << "nothing was handed to the game";

        // 11 and 4 differ from the 7 and 2 of the first save, so the load further down proves that
        // the new save was read and not remains of the old file.
        m_Save->Options.Value = 11;
        m_Save->Fitness.Value = 4;
        testing::internal::CaptureStdout();
        const tSaveUtil::tResult saving = SaveNow(System());
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(saving, tSaveUtil::RES_Success);
        // Compares two truths, so it checks both ways: the message must appear for a file of
        // another size and must be absent for the damaged one of the right size.
        EXPECT_EQ(output.find("it is deleted before the save is written") != std::string::npos, c.bReplaced) << output;
        EXPECT_EQ(m_Folder.Get("KTRV").size(), 128u);
        EXPECT_TRUE(m_Folder.Exists("banner.bin"));

        m_Save->Options.Value = 0;
        m_Save->Fitness.Value = 0;
        EXPECT_EQ(LoadNow(System()), tSaveUtil::RES_Success);
        EXPECT_EQ(m_Save->Options.Value, 11);
        EXPECT_EQ(m_Save->Fitness.Value, 4);
        // Back to zero for the next pass, whose first check expects that a refused load leaves
        // Options at 0.
        m_Save->Options.Value = 0;
        m_Save->Fitness.Value = 0;
    }

    // A file that cannot be deleted stays as it was, and the save says why.
    const std::string longer = saved + std::string(40, '\x5A');
    m_Folder.Put("KTRV", longer);
    NANDHost_InjectFault(NANDHOST_DELETE, NAND_RESULT_ACCESS, 1, "KTRV");
    // No load came between putting the longer file there and this save, so the save itself
    // measures the file. When the delete fails it stops before writing, and all 168 bytes stay.
    EXPECT_EQ(SaveNow(System()), tSaveUtil::RES_FileInvalid);
    EXPECT_EQ(m_Folder.Get("KTRV"), longer);
}

// The wait is counted from the end of the last operation, here the load at 1000 ms, and has to be
// exceeded: 91000 - 1000 = 90000 is not enough, 90001 is.
TEST_F(SaveUtilTest, ASaveOfProgressWaitsNinetySecondsAfterTheLastOperationAndAForcedOneDoesNot)
{
    tSaveClock::SetTime(1000);
    Start(); // idle from 1000 ms on
    const std::string before = m_Folder.Get("KTRV");
    tSaveClock::SetTime(31000);
    m_Save->Options.Value = 5;
    System().TriggerAutosave(false);
    System().Poll();
    EXPECT_FALSE(System().Busy()) << "30 s after the load";
    // The request is remembered while it waits even though the utility is not busy. Code that asks
    // only Busy() would take a waiting save for no save at all.
    EXPECT_TRUE(System().GetSaveStagesStarted());
    tSaveClock::SetTime(91000);
    System().Poll();
    EXPECT_FALSE(System().Busy()) << "exactly 90 s after";
    tSaveClock::SetTime(91001);
    System().Poll();
    EXPECT_TRUE(System().Busy());
    RunUntilIdle(System());
    EXPECT_EQ(System().GetResult(), tSaveUtil::RES_Success);

    tSaveClock::SetTime(92000);
    m_Save->Options.Value = 6;
    // Only a second has passed on the clock since the last save was started, so nothing but the
    // forced flag can let this one begin.
    System().TriggerAutosave(true);
    System().Poll();
    EXPECT_TRUE(System().Busy()) << "forced: at the next idle poll";
    RunUntilIdle(System());
    // Byte 92 is the Options value in the file, after 64 of description, 16 of header and 12 of
    // chunk header.
    EXPECT_EQ(Word(m_Folder.Get("KTRV"), 92), 6u);
}

TEST_F(SaveUtilTest, RequestsWhileSavingIsOffAreDropped)
{
    System().SetSavingEnabled(true, 0);
    LoadNow(System());
    System().SetSavingEnabled(false, -1);
    EXPECT_EQ(System().GetUser(), -1);
    System().TriggerAutosave(true);
    System().SetSavingEnabled(true, 2);
    // Polls at least once even when the utility is idle. A forced request that had been kept would
    // start at that poll and write the file, so its absence shows that the request was dropped.
    RunUntilIdle(System());
    EXPECT_FALSE(m_Folder.Exists("KTRV")) << "enabling saving writes nothing by itself";
    EXPECT_EQ(SaveNow(System()), tSaveUtil::RES_Success);
    EXPECT_TRUE(m_Folder.Exists("KTRV"));

    // With saving off there is nothing to load either: the load succeeds at once.
    System().SetSavingEnabled(false, -1);
    m_Save->Options.Value = 42;
    System().TriggerAutoload();
    // Checked without a poll in between: the result is set within the trigger itself. The 42 below
    // stays although a saved file exists, so that file was not read.
    EXPECT_FALSE(System().Busy());
    EXPECT_EQ(System().GetResult(), tSaveUtil::RES_Success);
    EXPECT_EQ(m_Save->Options.Value, 42);
}

TEST_F(SaveUtilTest, RequestsWhileBusyAreRefusedAndLeaveTheRunningResult)
{
    Start();
    SaveValues(7, 2);
    // Has to exist before the refused requests, since it collects the assert messages they raise.
    tAssertCapture asserts;
    NANDHost_InjectFault(NANDHOST_READ, NAND_RESULT_ECC_CRIT, 1, "KTRV");
    System().TriggerAutoload();
    System().Poll();
    NANDHost_WaitIdle();
    // The load must still be running here, or the three requests below would be accepted and the
    // test would show nothing.
    ASSERT_TRUE(System().Busy());
    System().TriggerFreespace();
    System().TriggerDelete();
    System().TriggerAutoload();
    EXPECT_TRUE(asserts.Saw("free space query will be ignored"));
    EXPECT_TRUE(asserts.Saw("delete request will be ignored"));
    EXPECT_TRUE(asserts.Saw("autoload request will be ignored"));
    RunUntilIdle(System());
    // An accepted free space query would have left its own result here, and a delete would have
    // removed the file, so both checks together show that the load ran on undisturbed.
    EXPECT_EQ(System().GetResult(), tSaveUtil::RES_FatalIOError) << "the load's own result";
    EXPECT_TRUE(m_Folder.Exists("KTRV")) << "no delete ran";
}

TEST_F(SaveUtilTest, DeletingRemovesTheFileThenTheBanner)
{
    Start();
    SaveValues(7, 2);
    System().TriggerDelete();
    RunUntilIdle(System());
    EXPECT_EQ(System().GetResult(), tSaveUtil::RES_NoResult) << "a delete reports only its failures";
    EXPECT_FALSE(m_Folder.Exists("KTRV"));
    EXPECT_FALSE(m_Folder.Exists("banner.bin"));

    // Writes both files again, banner included, because the delete above removed the two of them
    // and the failing delete needs something to leave behind.
    SaveValues(7, 2);
    NANDHost_InjectFault(NANDHOST_DELETE, NAND_RESULT_ACCESS, 1, "KTRV");
    System().TriggerDelete();
    RunUntilIdle(System());
    EXPECT_EQ(System().GetResult(), tSaveUtil::RES_FileInvalid);
    EXPECT_TRUE(m_Folder.Exists("KTRV"));
    // This is what shows the order: the banner is deleted only after the file has gone, so a
    // failure on the file ends the operation before the banner is touched.
    EXPECT_TRUE(m_Folder.Exists("banner.bin")) << "a failure deleting the file leaves the banner";
}

TEST_F(SaveUtilTest, TheFreeSpaceQueryMeasuresTheStorageAndTheFile)
{
    Start();
    SaveValues(7, 2);
    NANDHost_SetFreeSpace(100, 10);
    System().TriggerFreespace();
    RunUntilIdle(System());
    EXPECT_EQ(System().GetResult(), tSaveUtil::RES_Success);
    // Free space is set in blocks of 16384 bytes and reported in bytes: 100 blocks are 1,638,400.
    EXPECT_EQ(System().GetFreeDeviceSpace(), 100 * 16384);
    EXPECT_TRUE(System().GetExistingFileSet());
    EXPECT_EQ(System().GetExistingFileSize(), 64u);
    // Space is taken in whole blocks, so the file's 128 bytes count as 16384. With the banner's
    // 32768 that makes 49152, while the size reported above is the 64 bytes without description.
    EXPECT_EQ(System().GetRealActualSaveFileSize(), 32768u + 16384u) << "the banner's two blocks and the file's one";
}

TEST_F(SaveUtilTest, TheDescriptionReadFromAFileIsPrintedAsText)
{
    Start();
    SaveValues(7, 2);
    // A description of 64 bytes with no terminator, full of conversions.
    std::string file = m_Folder.Get("KTRV");
    const std::string hostile = "%s%n%s%n%x%x%x%x%p%p%p%p%s%s%s%s%n%n%n%n%d%d%d%d%s%s%s%s%s%s%s%s";
    ASSERT_EQ(hostile.size(), 64u);
    // Replaces exactly the 64 bytes of description, so the file keeps its 128 bytes and the size
    // check still passes.
    file.replace(0, 64, hostile);
    m_Folder.Put("KTRV", file);
    testing::internal::CaptureStdout();
    const tSaveUtil::tResult result = LoadNow(System());
    const std::string output = testing::internal::GetCapturedStdout();
    // The checksum starts at byte 68, behind the description, so changing the first 64 bytes does
    // not make the file invalid.
    EXPECT_EQ(result, tSaveUtil::RES_Success) << "the description is not part of what is checked";
    // The newline right after the text matters: it shows that printing stopped at 64 bytes without
    // a terminator, and the unchanged percent signs show that the text was not used as a format.
    EXPECT_NE(output.find("Description: " + hostile + "\n"), std::string::npos) << output;
}

TEST_F(SaveUtilTest, PollingFollowsTheFrameSwapsWhileAskedTo)
{
    System().PollViaFrameSwapCallback(true);
    System().SetSavingEnabled(true, 0);
    System().TriggerAutoload();
    // Does not call Poll: the frame swap callback is the only thing that moves the load on. The
    // limit of 200 ends the loop if the callback is not connected.
    for (int i = 0; i < 200 && System().Busy(); ++i)
    {
        g_ZQCB_FrameSwap.CallFns(nullptr);
        NANDHost_WaitIdle();
    }
    EXPECT_FALSE(System().Busy());
    EXPECT_EQ(System().GetResult(), tSaveUtil::RES_FileNotFound);
    System().PollViaFrameSwapCallback(false);
    System().TriggerFreespace();
    g_ZQCB_FrameSwap.CallFns(nullptr);
    // The trigger alone puts the utility into this state, and the swap before this check would
    // have moved it on if it were still connected. Direct polls then bring the operation to its
    // end.
    EXPECT_EQ(System().GetProcessState(), tSaveUtil::STATE_CheckFreespace) << "no longer polled by the frame swaps";
    RunUntilIdle(System());
}

TEST_F(SaveUtilTest, NothingRunsBeforeTheSaveLayerIsUp)
{
    // Takes the save layer down again after the fixture has set up its folder, so that the load is
    // requested before the layer is ready.
    ZQSavedG_Reset();
    System().SetSavingEnabled(true, 0);
    System().TriggerAutoload();
    System().Poll();
    // The request waits in its first state instead of failing, so the load goes on by itself once
    // the layer is initialised, with no second trigger.
    EXPECT_EQ(System().GetProcessState(), tSaveUtil::STATE_Autoload);
    ZQSavedG_Initialise(nullptr);
    RunUntilIdle(System());
    EXPECT_EQ(System().GetResult(), tSaveUtil::RES_FileNotFound);
}

TEST(SaveUtilNames, ResultsAndStatesHaveTheirNames)
{
    EXPECT_STREQ(tSaveUtil::GetResultName(tSaveUtil::RES_InsufficientNodes), "RES_InsufficientNodes");
    EXPECT_STREQ(tSaveUtil::GetResultName(tSaveUtil::RES_NotOwner), "unknown");
    EXPECT_STREQ(tSaveUtil::GetStateName(tSaveUtil::STATE_CloseComplete), "STATE_CloseComplete");
    // A value without a name gives the text "unknown", not a null pointer, so the name can be
    // printed without checking it first, as the fault table's message does.
    EXPECT_STREQ(tSaveUtil::GetStateName(static_cast<tSaveUtil::tProcessState>(47)), "unknown");
}
} // namespace
