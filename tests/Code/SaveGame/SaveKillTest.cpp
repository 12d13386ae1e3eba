// A child process saves over and over and is killed with SIGKILL at random moments; after every kill the save on
// the storage is read with the program's own loader, and it is always the save before the one being written or
// that one, whole: never a mixture, and never nothing.
//
// The save is one chunk of 64 KiB, every word of which is the save's generation, so a file put together from two
// saves cannot pass for either. (The game's own save, at 1.3 MB in five chunks, makes each kill's fork and load
// several times slower on a busy machine without testing anything more of the storage.)
#include "Code/SaveGame/SaveSystem.h"

#include "SaveTestSupport.h"
#include "ZODov/ZODov.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// A block of words, all set to one value by the game and checked to be so when loaded.
struct tBulkChunk
{
    static constexpr long WORDS = 16384;
    int32_t Value = 0;
    bool bUniform = true; // the last load held one value throughout

    static void Reset(void* pUser) { static_cast<tBulkChunk*>(pUser)->Value = 0; }
    static void Save(void* pData, unsigned long, void* pUser)
    {
        const int32_t value = static_cast<tBulkChunk*>(pUser)->Value;
        int32_t* pWords = static_cast<int32_t*>(pData);
        for (long i = 0; i < WORDS; ++i)
            pWords[i] = value;
    }
    static bool Load(const void* pData, unsigned long, void* pUser)
    {
        tBulkChunk* pChunk = static_cast<tBulkChunk*>(pUser);
        const int32_t* pWords = static_cast<const int32_t*>(pData);
        pChunk->Value = pWords[0];
        pChunk->bUniform = true;
        for (long i = 1; i < WORDS; ++i)
            pChunk->bUniform = pChunk->bUniform && pWords[i] == pWords[0];
        return true;
    }
};

struct tKillSave
{
    tSaveSystem System{1, 14, "KTRV"};
    tBulkChunk Bulk;
    tKillSave()
    {
        System.RegisterSaveData(static_cast<tSaveSystem::tSaveID>(60), tBulkChunk::WORDS * 4, 1, nullptr,
                                tBulkChunk::Reset, tBulkChunk::Save, tBulkChunk::Load, "Bulk", false, &Bulk);
        System.Commit();
    }
};

// What the child tells the parent, one record per event: a save of a value started, or done.
struct tEvent
{
    char Kind; // 'S' started, 'D' done
    int32_t Value;
};

[[noreturn]] void SaveForever(tKillSave& rSave, int Kill, int Pipe)
{
    for (int32_t generation = 1;; ++generation)
    {
        const tEvent started{'S', Kill * 100000 + generation};
        rSave.Bulk.Value = started.Value;
        if (write(Pipe, &started, sizeof started) != sizeof started)
            _exit(1);
        if (SaveNow(rSave.System) == tSaveUtil::RES_Success)
        {
            const tEvent done{'D', started.Value};
            if (write(Pipe, &done, sizeof done) != sizeof done)
                _exit(1);
        }
    }
}

// Most of the engine heap taken for the test's length. Under the sanitizers a claim opens up the whole free block it
// is cut from, and after a fork every page of that bookkeeping is copied again: with the heap mostly in use, as in
// the game, that stays small.
class tHeapMostlyInUse
{
  public:
    tHeapMostlyInUse()
    {
        const int32_t spare = 8 * 1024 * 1024;
        const int32_t largest = tZODov::LargestBlock(tZODov::NORMAL);
        m_pBlock = largest > 2 * spare ? ZQCLAIM(largest - spare, tZODov::NORMAL) : nullptr;
    }
    ~tHeapMostlyInUse()
    {
        if (m_pBlock)
            tZODov::Release(m_pBlock);
    }
    tHeapMostlyInUse(const tHeapMostlyInUse&) = delete;
    tHeapMostlyInUse& operator=(const tHeapMostlyInUse&) = delete;

  private:
    void* m_pBlock;
};

TEST(SaveKill, ASaveKilledAtAnyMomentLeavesTheOldSaveOrTheNewOne)
{
    tHeapMostlyInUse heap;
    tSaveClock clock;
    // A folder in memory where there is one: a killed process, unlike a power cut, does not depend on the disk's
    // flushes, which would only slow every save down.
    std::error_code error;
    const bool bMemory = std::filesystem::is_directory("/dev/shm", error);
    tSaveFolder folder(bMemory ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path());
    auto pSave = std::make_unique<tKillSave>();
    pSave->System.SetSavingEnabled(true, 0);
    ASSERT_EQ(LoadNow(pSave->System), tSaveUtil::RES_FileNotFound);
    // A save's time here (a first save in a new child takes longer: its memory is still shared with this process).
    pSave->Bulk.Value = 0;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(SaveNow(pSave->System), tSaveUtil::RES_Success);
    const long saveUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    RecordProperty("SaveMicroseconds", static_cast<int>(saveUs));

    // Each child is killed once it has saved once, after a random part of half again a save's time, so that the
    // kills land in every step of its next save and between saves.
    std::mt19937 random(48);
    std::uniform_int_distribution<long> delayUs(0, saveUs * 3 / 2);
    int duringSave = 0, newOnes = 0;
    for (int kill = 1; kill <= 100; ++kill)
    {
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            close(pipeFds[0]);
            SaveForever(*pSave, kill, pipeFds[1]);
        }
        close(pipeFds[1]);
        int32_t started = -1, done = -1;
        tEvent event;
        while (done < 0 && read(pipeFds[0], &event, sizeof event) == sizeof event)
            (event.Kind == 'S' ? started : done) = event.Value;
        usleep(static_cast<useconds_t>(delayUs(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";
        ASSERT_GE(done, 0) << "kill " << kill << ": the child never saved";
        while (read(pipeFds[0], &event, sizeof event) == sizeof event)
            (event.Kind == 'S' ? started : done) = event.Value;
        close(pipeFds[0]);

        pSave->Bulk.Value = -1;
        ASSERT_EQ(LoadNow(pSave->System), tSaveUtil::RES_Success) << "kill " << kill << ": the save does not load";
        const int32_t loaded = pSave->Bulk.Value;
        EXPECT_TRUE(pSave->Bulk.bUniform) << "kill " << kill << ": parts of two saves";
        const int32_t old = done;
        const bool bMidSave = started > done;
        EXPECT_TRUE(loaded == old || (bMidSave && loaded == started))
            << "kill " << kill << ": loaded " << loaded << ", the old save " << old << ", being written " << started;
        duringSave += bMidSave ? 1 : 0;
        newOnes += bMidSave && loaded == started ? 1 : 0;
    }
    // Most kills land inside a save, the child doing nothing else. How many of those saves had already replaced
    // the file depends on the machine's speed; it is recorded, not required.
    EXPECT_GE(duringSave, 50);
    RecordProperty("KillsDuringASave", duringSave);
    RecordProperty("KilledSavesThatLanded", newOnes);
}
} // namespace
