// Small save chunks for tests of the save system: a 32-bit word per chunk with its own reset value, kept in the
// file big-endian, as the options and fitness screens keep theirs.
#pragma once

#include "Code/SaveGame/SaveSystem.h"

#include <cstdint>

struct tWordChunk
{
    int32_t Value = 0;
    int32_t ResetValue = 0;
    int Loads = 0;

    static void Reset(void* pUser)
    {
        tWordChunk* p = static_cast<tWordChunk*>(pUser);
        p->Value = p->ResetValue;
    }
    static void Save(void* pData, unsigned long, void* pUser)
    {
        const uint32_t v = static_cast<uint32_t>(static_cast<tWordChunk*>(pUser)->Value);
        uint8_t* p = static_cast<uint8_t*>(pData);
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
    }
    static bool Load(const void* pData, unsigned long, void* pUser)
    {
        const uint8_t* p = static_cast<const uint8_t*>(pData);
        tWordChunk* pChunk = static_cast<tWordChunk*>(pUser);
        pChunk->Value = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                             static_cast<uint32_t>(p[2]) << 8 | p[3]);
        ++pChunk->Loads;
        return true;
    }
};

// A save system holding the two small chunks of the front end: 40, the option flags, and 50, the fitness
// profile (checked to be -1 to 9).
struct tSmallSave
{
    tSaveSystem System{1, 14, "KTRV"};
    tWordChunk Options{0, static_cast<int32_t>(0xFFFFFFE2)};
    tWordChunk Fitness{0, -1};

    // bCommit false leaves room for more chunks before the caller commits.
    explicit tSmallSave(bool bCommit = true)
    {
        System.RegisterSaveData(tSaveSystem::SID_ShapeUp, 4, 1, nullptr, tWordChunk::Reset, tWordChunk::Save,
                                tWordChunk::Load, "Options", false, &Fitness, tSaveSystem::ValidateProfileIndexChunk);
        System.RegisterSaveData(tSaveSystem::SID_Options, 4, 1, nullptr, tWordChunk::Reset, tWordChunk::Save,
                                tWordChunk::Load, "Options", false, &Options);
        if (bCommit)
            System.Commit();
    }
};
