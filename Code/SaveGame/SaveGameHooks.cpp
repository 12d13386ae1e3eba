/*
 * Keeps one file-wide copy of the hooks and answers each question through it, falling back to a
 * fixed default where a hook is null.
 */
#include "Code/SaveGame/SaveGameHooks.h"

#include "ZQSys/ZQSys.h"
#include "ZQText/ZQText.h"

namespace
{
tSaveGameHooks s_Hooks;
} // namespace

void SaveGame_SetHooks(const tSaveGameHooks& Hooks)
{
    // The whole table is replaced, so a hook left null here returns to its default even if it was
    // set before.
    s_Hooks = Hooks;
}

const tSaveGameHooks& SaveGame_GetHooks()
{
    return s_Hooks;
}

const char* SaveGame_MainText(const char* pKey)
{
    return s_Hooks.pMainText ? s_Hooks.pMainText->MessageLookUp(pKey) : pKey;
}

const char* SaveGame_TRCText(const char* pKey)
{
    return s_Hooks.pTRCText ? s_Hooks.pTRCText->MessageLookUp(pKey) : pKey;
}

bool SaveGame_IsGroupCoop()
{
    return s_Hooks.pIsGroupCoop && s_Hooks.pIsGroupCoop();
}

bool SaveGame_IsFitnessDebug()
{
    return s_Hooks.pIsFitnessDebug && s_Hooks.pIsFitnessDebug();
}

uint32_t SaveGame_GetTime()
{
    return s_Hooks.pGetTime ? s_Hooks.pGetTime() : ZQSys_GetTime();
}

tZQRTC* SaveGame_GetDate()
{
    return s_Hooks.pGetDate ? s_Hooks.pGetDate() : ZQSys_GetDate();
}
