/*
 * Passes the start-up and frame calls on to the one save system; the hooks go in first, because
 * the display name and the heading are looked up through them.
 */
#include "Code/SaveGame/SaveGameStartUp.h"

#include "Code/SaveGame/SaveGameHooks.h"
#include "Code/SaveGame/SaveSystem.h"
#include "ZQSavedG/ZQSavedG.h"

void SaveGame_StartUp(const tSaveGameHooks& Hooks)
{
    SaveGame_SetHooks(Hooks);
    tSaveSystem* pSave = GetSaveData();
    pSave->PollViaFrameSwapCallback(true);
    pSave->InitDisplayName();
    pSave->TriggerFreespace();
    ZQSavedG_Initialise(SaveGame_TRCText("savegame_heading"));
}

void SaveGame_CommitChunks()
{
    GetSaveData()->Commit();
}

void SaveGame_StartMainLoop()
{
    GetSaveData()->PollViaFrameSwapCallback(false);
}

void SaveGame_Update()
{
    GetSaveData()->Poll();
}
