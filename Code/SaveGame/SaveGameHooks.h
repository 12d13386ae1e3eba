// What the save code takes from the rest of the game, in one place: the text tables, the game mode and the
// fitness screen's debug switch that the profiles read, the clocks, and the motion recorder whose recording the
// save holds. Start-up fills them in (SaveGame_SetHooks); until then the defaults below stand.
#pragma once

#include <cstdint>

class tZQText;
struct tZQRTC;

struct tSaveGameHooks
{
    // The main text table ("Player%d", "Group%d": the default profile names) and the system-message table
    // ("savegame_title", "savegame_heading", "savegame_description"). Null: each key stands for its own text.
    const tZQText* pMainText = nullptr;
    const tZQText* pTRCText = nullptr;
    // Whether the game's sub mode is the group co-op mode, whose best scores are the co-op ones. Null: never.
    bool (*pIsGroupCoop)() = nullptr;
    // Whether the fitness screen's debug switch is on, which keeps a calendar whose clock went back. Null: never.
    bool (*pIsFitnessDebug)() = nullptr;
    // The engine's clocks: milliseconds and the calendar date. Null: ZQSys_GetTime and ZQSys_GetDate.
    uint32_t (*pGetTime)() = nullptr;
    tZQRTC* (*pGetDate)() = nullptr;
    // Writes the first motion recorder's recording (the save's motion chunk, SaveGame_RAW_CHUNK_SIZE bytes) and
    // returns the bytes written. Null: the recording of a recorder that has recorded nothing.
    unsigned long (*pSaveMotionRecording)(unsigned char* pData) = nullptr;
};

void SaveGame_SetHooks(const tSaveGameHooks& Hooks);
const tSaveGameHooks& SaveGame_GetHooks();

// The hooks' answers, with their defaults.
const char* SaveGame_MainText(const char* pKey);
const char* SaveGame_TRCText(const char* pKey);
bool SaveGame_IsGroupCoop();
bool SaveGame_IsFitnessDebug();
uint32_t SaveGame_GetTime();
tZQRTC* SaveGame_GetDate();
