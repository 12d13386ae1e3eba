// The calls through which start-up and the main loop bring the game's save system up and drive it.
#include "Code/SaveGame/SaveGameStartUp.h"

#include "Code/SaveGame/SaveSystem.h"
#include "SaveTestSupport.h"
#include "ZQCallback/ZQCallback.h"

#include <gtest/gtest.h>

namespace
{
TEST(SaveGameStartUp, StartUpQueriesTheStorageFromTheFrameSwapsThenTheMainLoopPolls)
{
    tSaveClock clock;
    tSaveFolder folder;
    // The storage library's state belongs to the process, so it is put back first for start-up to
    // find it uninitialised.
    ZQSavedG_Reset(); // as at program start
    tSaveSystem* pSave = GetSaveData();
    SaveGame_StartUp(SaveGame_GetHooks());
    EXPECT_STREQ(pSave->GetDisplayName(), "savegame_title");
    EXPECT_TRUE(ZQSavedG_IsInitialised());
    EXPECT_EQ(pSave->GetProcessState(), tSaveUtil::STATE_CheckFreespace);
    // Each frame swap polls the save system once, and the wait lets the storage finish what that
    // poll started. The limit of 100 turns a save system that never settles into a failed check
    // instead of a hang.
    for (int i = 0; i < 100 && pSave->Busy(); ++i)
    {
        g_ZQCB_FrameSwap.CallFns(nullptr);
        NANDHost_WaitIdle();
    }
    EXPECT_FALSE(pSave->Busy());
    EXPECT_EQ(pSave->GetResult(), tSaveUtil::RES_FileNotFound) << "no save file yet";

    SaveGame_CommitChunks();
    EXPECT_TRUE(pSave->IsCommitted());
    SaveGame_StartMainLoop();
    pSave->SetSavingEnabled(true, 0);
    pSave->TriggerAutoload();
    g_ZQCB_FrameSwap.CallFns(nullptr);
    EXPECT_EQ(pSave->GetProcessState(), tSaveUtil::STATE_Autoload) << "the frame swaps no longer poll";
    for (int i = 0; i < 100 && pSave->Busy(); ++i)
    {
        SaveGame_Update();
        NANDHost_WaitIdle();
    }
    EXPECT_EQ(pSave->GetResult(), tSaveUtil::RES_FileNotFound);
    pSave->TriggerAutosave(true);
    // The trigger only asks for a save, so the first update has to run whether or not the system
    // is busy yet.
    for (int i = 0; i < 100 && (i == 0 || pSave->Busy()); ++i)
    {
        SaveGame_Update();
        NANDHost_WaitIdle();
    }
    EXPECT_EQ(pSave->GetResult(), tSaveUtil::RES_Success);
    EXPECT_TRUE(folder.Exists("KTRV"));
    // The save system is the program's own and outlives this test's folder, so saving is switched
    // off again.
    pSave->SetSavingEnabled(false, -1);
}
} // namespace
