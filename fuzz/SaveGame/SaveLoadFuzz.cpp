// The save loader over any input, two ways, chosen by the input's first byte:
//  - even: the rest is the save file itself, read from the storage by the save utility's load (sizes, description,
//    check word, chunks) for a save of the front end's two small chunks;
//  - odd: the rest patches a good save of the game's own data (profiles, motion recording, the small chunks), at
//    an offset the next four bytes give, in the part that is read back; bit 1 of the first byte has the check
//    word recomputed so that the checks of the chunks and the profiles' values are reached, bit 2 puts the patch
//    in the tail instead of the head, bit 3 hands over a buffer one byte short. A file that is taken must leave
//    profiles every later use can read.
#include "Code/SaveGame/SaveGameHooks.h"
#include "Code/SaveGame/SaveSystem.h"
#include "Platform/NAND/NAND.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQSavedG/ZQSavedG.h"
#include "ZQSys/ZQSys.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace
{
struct tWord
{
    int32_t Value = 0;
    int32_t Reset = 0;
    static void ResetFn(void* p) { static_cast<tWord*>(p)->Value = static_cast<tWord*>(p)->Reset; }
    static void SaveFn(void* pData, unsigned long, void* p)
    {
        const uint32_t v = static_cast<uint32_t>(static_cast<tWord*>(p)->Value);
        const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                  static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        std::memcpy(pData, bytes, 4);
    }
    static bool LoadFn(const void* pData, unsigned long, void* p)
    {
        const uint8_t* b = static_cast<const uint8_t*>(pData);
        static_cast<tWord*>(p)->Value =
            static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
                                 static_cast<uint32_t>(b[2]) << 8 | b[3]);
        return true;
    }
};

tZQRTC s_Date;

struct tState
{
    char Folder[64] = "/tmp/zqsavefuzz-XXXXXX";
    tWord SmallOptions, SmallFitness, Options, Fitness;
    tSaveSystem* pSmall = nullptr;
    tSaveSystem* pGame = nullptr;
    std::vector<uint8_t> Good; // a good buffer of the game's save
    std::vector<uint8_t> Work; // the same, patched for one input and put back afterwards
    void* Ballast = nullptr;

    static void Register(tSaveSystem& rSystem, tWord& rOptions, tWord& rFitness)
    {
        rFitness.Reset = -1;
        rOptions.Reset = static_cast<int32_t>(0xFFFFFFE2);
        rSystem.RegisterSaveData(tSaveSystem::SID_Options, 4, 1, nullptr, tWord::ResetFn, tWord::SaveFn, tWord::LoadFn,
                                 "Options", false, &rOptions);
        rSystem.RegisterSaveData(tSaveSystem::SID_ShapeUp, 4, 1, nullptr, tWord::ResetFn, tWord::SaveFn, tWord::LoadFn,
                                 "Options", false, &rFitness, tSaveSystem::ValidateProfileIndexChunk);
        rSystem.Commit();
    }

    bool SetUp()
    {
        if (!mkdtemp(Folder))
            return false;
        // The log line of every step would be most of the time spent.
        ZQDebug_SetWarningLevel(ZQWARNING_OFF);
        // Most of the engine heap taken, as in the game: under the sanitizers a claim opens up the whole free block
        // it is cut from, which for an empty heap is most of the run's time.
        const int32_t spare = 16 * 1024 * 1024;
        const int32_t largest = tZODov::LargestBlock(tZODov::NORMAL);
        if (largest > 2 * spare)
            Ballast = ZQCLAIM(largest - spare, tZODov::NORMAL);
        s_Date.m_Year = 2024;
        s_Date.m_Month = 6;
        s_Date.m_Day = 15;
        s_Date.m_DayOfYear = 166;
        s_Date.m_DayOfWeek = 6;
        tSaveGameHooks hooks;
        hooks.pGetDate = [] { return &s_Date; };
        hooks.pGetTime = [] { return 0u; };
        SaveGame_SetHooks(hooks);
        NANDHost_SetSaveRoot(Folder);
        ZQSavedG_Initialise(nullptr);
        pSmall = new tSaveSystem(1, 14, "KTRV");
        Register(*pSmall, SmallOptions, SmallFitness);
        pSmall->SetSavingEnabled(true, 0);
        pGame = new tSaveSystem();
        Register(*pGame, Options, Fitness);
        pGame->GetProfile(tSaveSystem::PROFILE_PLAYER, 2)->SetProgram(1, 0, 500, 7, 3, 2, 2);
        pGame->GetProfile(tSaveSystem::PROFILE_PLAYER, 2)->GetFutureDay(9)->m_SessionTrackIDs[0] = 12;
        pGame->SetupBuffer(true);
        const uint8_t* pBuffer = static_cast<const uint8_t*>(pGame->GetBuffer());
        Good.assign(pBuffer, pBuffer + pGame->GetSaveFileSize());
        Work = Good;
        std::atexit([] { std::filesystem::remove_all(s_pState->Folder); });
        return true;
    }

    static inline tState* s_pState = nullptr;
};

void RunUntilIdle(tSaveUtil& rUtil)
{
    for (int i = 0; i < 1000; ++i)
    {
        rUtil.Poll();
        NANDHost_WaitIdle();
        if (!rUtil.Busy())
            return;
    }
    std::abort();
}

void UseProfiles(tSaveSystem& rSystem)
{
    for (int type = 0; type < 2; ++type)
        for (long i = 0; i < tSaveSystem::NUM_PROFILES; ++i)
        {
            tProfile* p = rSystem.GetProfile(static_cast<tSaveSystem::tProfileType>(type), i);
            if (const char* pName = p->GetName())
                (void)std::strlen(pName);
            (void)p->GetToday();
            (void)p->GetEnergy(p->GetTodayInDaysSinceZero() - 3);
            long dir = 0;
            (void)p->SuggestProgram(dir);
            for (long song = 0; song < tProfile::MAX_SONGS; song += 7)
                (void)p->GetPercent(song, true, 2);
            if (tShapeUpDay* pDay = p->GetFutureDay(2))
                (void)pDay->m_SessionTrackIDs[7];
            long year = 0, month = 0, day = 0;
            p->GetDate(p->GetMaxDay(), year, month, day);
        }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static tState s_State;
    static const bool s_Ready = []
    {
        tState::s_pState = &s_State;
        return s_State.SetUp();
    }();
    if (!s_Ready || size < 1)
        return 0;
    const uint8_t mode = data[0];
    if ((mode & 1) == 0)
    {
        const std::string path = std::string(s_State.Folder) + "/KTRV";
        if (std::FILE* file = std::fopen(path.c_str(), "wb"))
        {
            if (size > 1)
                std::fwrite(data + 1, 1, size - 1, file);
            std::fclose(file);
        }
        s_State.pSmall->TriggerAutoload();
        RunUntilIdle(*s_State.pSmall);
        return 0;
    }
    if (size < 5)
        return 0;
    std::vector<uint8_t>& buffer = s_State.Work;
    // The head (header, chunk headers, both profile chunks and the motion chunk's header) or the tail (the small
    // chunks, the trailer and the padding): the motion recording's rings are never read back.
    const size_t head = 16 + 2 * (12 + 141410) + 12 + 20;
    const size_t tail = 64;
    const uint32_t offset = static_cast<uint32_t>(data[1]) << 24 | static_cast<uint32_t>(data[2]) << 16 |
                            static_cast<uint32_t>(data[3]) << 8 | data[4];
    const size_t at = (mode & 4) ? buffer.size() - tail + offset % tail : offset % head;
    const size_t end = std::min(buffer.size(), at + (size - 5));
    for (size_t i = at; i < end; ++i)
        buffer[i] ^= data[5 + (i - at)];
    if (mode & 2)
    {
        const uint32_t check = static_cast<uint32_t>(tSaveUtil::CalcCRC(buffer.data() + 4, buffer.size() - 4));
        const uint8_t word[4] = {static_cast<uint8_t>(check >> 24), static_cast<uint8_t>(check >> 16),
                                 static_cast<uint8_t>(check >> 8), static_cast<uint8_t>(check)};
        std::memcpy(buffer.data(), word, 4);
    }
    const unsigned long length = static_cast<unsigned long>(buffer.size()) - ((mode & 8) ? 1 : 0);
    if (s_State.pGame->ProcessRestoredData(buffer.data(), length))
        UseProfiles(*s_State.pGame);
    // The good buffer back for the next input.
    std::memcpy(buffer.data(), s_State.Good.data(), 4);
    if (end > at)
        std::memcpy(buffer.data() + at, s_State.Good.data() + at, end - at);
    return 0;
}
