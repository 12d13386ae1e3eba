// A small save file kept as a fixture: the program writes exactly its bytes, reads back its values, and refuses
// every file that differs from it in one byte of what the check word covers, leaving the game's data alone.
#include "Code/SaveGame/SaveSystem.h"

#include "SaveTestSupport.h"
#include "tests/support/SaveChunks.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char* const GOLDEN = ZQ_TEST_FIXTURES "/savegame/small_save.bin";

std::string ReadGolden()
{
    std::ifstream in(GOLDEN, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class GoldenSaveTest : public ::testing::Test
{
  protected:
    // The values the fixture holds.
    static constexpr int32_t OPTIONS = 0x0000001D;
    static constexpr int32_t FITNESS = 3;

    void SetUp() override
    {
        m_Save = std::make_unique<tSmallSave>();
        m_Save->System.SetSavingEnabled(true, 0);
        LoadNow(m_Save->System);
    }

    tSaveClock m_Clock;
    tSaveFolder m_Folder;
    std::unique_ptr<tSmallSave> m_Save;
};

TEST_F(GoldenSaveTest, TheProgramWritesTheFixtureAndReadsItBack)
{
    const std::string golden = ReadGolden();
    ASSERT_EQ(golden.size(), 128u) << GOLDEN;
    m_Save->Options.Value = OPTIONS;
    m_Save->Fitness.Value = FITNESS;
    ASSERT_EQ(SaveNow(m_Save->System), tSaveUtil::RES_Success);
    EXPECT_EQ(m_Folder.Get("KTRV"), golden) << "the file's layout or its check word changed";

    m_Folder.Remove("KTRV");
    m_Folder.Put("KTRV", golden);
    m_Save->Options.Value = 0;
    m_Save->Fitness.Value = 0;
    EXPECT_EQ(LoadNow(m_Save->System), tSaveUtil::RES_Success);
    EXPECT_EQ(m_Save->Options.Value, OPTIONS);
    EXPECT_EQ(m_Save->Fitness.Value, FITNESS);
}

// Every byte of the buffer the save layer hands over (the file after its 64-byte description), changed to each of
// its 255 other values, goes through the check the program runs on a read file.
TEST_F(GoldenSaveTest, EverySingleByteChangeIsRefusedAndTheGameDataStays)
{
    const std::string golden = ReadGolden();
    ASSERT_EQ(golden.size(), 128u);
    tSaveSystem& system = m_Save->System;
    ASSERT_EQ(system.GetSaveFileSize(), golden.size() - 64);
    m_Save->Options.Value = 111;
    m_Save->Fitness.Value = 5;
    const int loads = m_Save->Options.Loads + m_Save->Fitness.Loads;
    std::vector<uint8_t> buffer(golden.begin() + 64, golden.end());
    long refused = 0;
    for (size_t at = 0; at < buffer.size(); ++at)
        for (int value = 0; value < 256; ++value)
        {
            std::vector<uint8_t> changed = buffer;
            if (value == changed[at])
                continue;
            changed[at] = static_cast<uint8_t>(value);
            const bool bTaken = system.ProcessRestoredData(changed.data(), static_cast<unsigned long>(changed.size()));
            if (bTaken)
                ADD_FAILURE() << "byte " << at + 64 << " as " << value << " was taken";
            refused += bTaken ? 0 : 1;
        }
    EXPECT_EQ(refused, static_cast<long>(buffer.size()) * 255);
    EXPECT_EQ(m_Save->Options.Value, 111);
    EXPECT_EQ(m_Save->Fitness.Value, 5);
    EXPECT_EQ(m_Save->Options.Loads + m_Save->Fitness.Loads, loads) << "no chunk was handed anything";
    EXPECT_TRUE(system.ProcessRestoredData(buffer.data(), static_cast<unsigned long>(buffer.size())))
        << "the unchanged buffer is taken";
    EXPECT_EQ(m_Save->Options.Value, OPTIONS);
}

// The same through the whole load from the storage, for a byte in each part: the load ends with the file invalid.
TEST_F(GoldenSaveTest, AChangedFileEndsTheLoadAsInvalid)
{
    const std::string golden = ReadGolden();
    const struct
    {
        const char* part;
        size_t at;
    } cases[] = {{"check word", 64},    {"content size", 71}, {"major version", 73},
                 {"minor version", 75}, {"pre-cookie", 79},   {"chunk ID", 83},
                 {"chunk data", 95},    {"post-cookie", 112}, {"padding", 127}};
    for (const auto& c : cases)
    {
        std::string changed = golden;
        changed[c.at] = static_cast<char>(changed[c.at] ^ 0x01);
        m_Folder.Put("KTRV", changed);
        m_Save->Options.Value = 111;
        EXPECT_EQ(LoadNow(m_Save->System), tSaveUtil::RES_FileInvalid) << c.part;
        EXPECT_EQ(m_Save->Options.Value, 111) << c.part;
    }
    // The description is the storage's label of the file, shown by the console, not part of the game's data: a
    // changed one reads the same data.
    std::string relabelled = golden;
    relabelled[3] = 'X';
    m_Folder.Put("KTRV", relabelled);
    EXPECT_EQ(LoadNow(m_Save->System), tSaveUtil::RES_Success);
    EXPECT_EQ(m_Save->Options.Value, OPTIONS);
    // A file one byte longer or shorter is of another size.
    for (const std::string& sized : {golden + '\0', golden.substr(0, 127)})
    {
        m_Folder.Put("KTRV", sized);
        EXPECT_EQ(LoadNow(m_Save->System), tSaveUtil::RES_FileInvalid) << sized.size();
    }
}
} // namespace
