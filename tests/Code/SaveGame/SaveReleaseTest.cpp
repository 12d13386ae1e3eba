// The release build's save path, where assertions are compiled out: a round trip through a storage folder, a file
// that cannot be read holding saving, and a file with a value out of range refused.
#include "Code/SaveGame/SaveSystem.h"

#include "SaveTestSupport.h"
#include "tests/support/SaveChunks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
TEST(SaveRelease, ASaveGoesThroughTheFolderAndBadFilesAreKeptAndRefused)
{
    tSaveClock clock;
    tSaveFolder folder;
    auto pSave = std::make_unique<tSmallSave>();
    tSaveSystem& system = pSave->System;
    system.SetSavingEnabled(true, 0);
    EXPECT_EQ(LoadNow(system), tSaveUtil::RES_FileNotFound);
    pSave->Options.Value = 0x1D;
    pSave->Fitness.Value = 3;
    ASSERT_EQ(SaveNow(system), tSaveUtil::RES_Success);
    EXPECT_EQ(folder.Get("KTRV").size(), 128u);
    EXPECT_TRUE(folder.Exists("banner.bin"));
    pSave->Options.Value = 0;
    EXPECT_EQ(LoadNow(system), tSaveUtil::RES_Success);
    EXPECT_EQ(pSave->Options.Value, 0x1D);

    const std::string good = folder.Get("KTRV");
    NANDHost_InjectFault(NANDHOST_READ, NAND_RESULT_CORRUPT, 1, "KTRV");
    EXPECT_EQ(LoadNow(system), tSaveUtil::RES_FatalBroken);
    EXPECT_FALSE(system.IsSavingEnabled());
    system.TriggerAutosave(true);
    RunUntilIdle(system);
    EXPECT_TRUE(folder.Get("KTRV") == good) << "not saved over";

    // The fitness profile 10, with the check word made to match.
    std::string bad = good;
    bad[111] = 10;
    std::vector<uint8_t> buffer(bad.begin() + 64, bad.end());
    const uint32_t check = static_cast<uint32_t>(tSaveUtil::CalcCRC(buffer.data() + 4, buffer.size() - 4));
    for (int i = 0; i < 4; ++i)
        bad[64 + i] = static_cast<char>(check >> (24 - 8 * i));
    folder.Put("KTRV", bad);
    pSave->Fitness.Value = 7;
    EXPECT_EQ(LoadNow(system), tSaveUtil::RES_FileInvalid);
    EXPECT_EQ(pSave->Fitness.Value, 7);
}
} // namespace
