// The game's sound manager: its front to the engine's sound interface (tZQSnd) for menu and game sound effects.
// It loads the interface bank "SOUND/UI_MUSIC" through the loading manager, sets the global volumes, mutes every
// channel while the HOME menu is open, and plays named effects through a fixed pool of 256 sound entities
// (SoundEntity.h), which its poll services once a frame: sounds whose data has arrived start, sounds that have
// ended go back to the pool. It is the menu library's sound player (the screens' and the styles' sound callbacks)
// and drives the music manager's poll (MusicManager.h).
//
// A missing effect, a full pool or a bad name is silence: the caller gets null and goes on. Playing a sound claims
// no memory: entities come from the pool, handles from the engine's.
//
// Main thread only, except the bank loader, which runs on the loading thread.
#pragma once

#include "Code/Audio/SoundEntity.h"
#include "Code/Audio/SoundMixLevels.h"
#include "LoadingManager/LoadingManager.h"
#include "ZQSnd/ZQSnd.h"

#include <cstdint>

class tMusicManager;

class tSoundManager
{
  public:
    static constexpr int32_t NUM_SOUND_ENTITIES = 256;
    // Effect names are at most 63 characters.
    static constexpr int32_t MAX_NAME_SIZE = 64;

    // Makes the one manager (reported when it exists already) and queues the interface bank's load. Once, from the
    // game's start-up, after the loading manager is up.
    static void Create();
    // The manager; null, with a report, before Create.
    static tSoundManager* Get();
    // True once Create has made the manager (never reports).
    static bool Exists() { return m_pSM != nullptr; }
    // Gives back every entity and forgets the manager and its interface bank, for the programs' tests, which make it
    // again.
    static void Destroy();

    // Once a frame from the main loop (and while the first screen is shown).
    void Poll();

    // Plays the named effect: at a position when given, pitched up by fPitchShiftSemiTone when above 0, looping
    // when asked. With bNoAutoReset the caller keeps the entity and gives it back (SafeAutomatedStopAndNull);
    // otherwise the pool recycles it once it has ended. Null when nothing plays.
    static tSoundEntity* PlaySound(const char* pName, const zqvector* pPosition, bool bLoop, bool bNoAutoReset,
                                   float fPitchShiftSemiTone, float Volume);
    static tSoundEntity* PlaySound(const char* pName, bool bLoop, bool bNoAutoReset, float Volume);
    // Claims the effect without starting it (null and a report for a null, empty or too long name); with bBlock
    // waits until its data is ready.
    static tSoundEntity* PreCacheSound(const char* pName, bool bLoop, bool bBlock, float Volume);
    // The first free entity with a handle of the named effect at Volume x its mix level; null when the pool is
    // full or no effect has the name (reported once per name).
    static tSoundEntity* ClaimSound(const char* pName, bool bLoop, float Volume);
    // Sleeps in 10 ms steps until the entity is ready; false when its handle becomes invalid first.
    static bool BlockUntilPrecacheComplete(tSoundEntity* pSE);
    static float LookUpMixLevel(const char* pName);

    // The menu library's sound player and stopper.
    // The volume of the menus' and screens' sounds, times their mix level: the later version plays them quieter.
    static constexpr float MENU_SOUND_VOLUME = ZQ_LATER ? 0.6f : 1.0f;
    static void* PlayMenuSound(const char* pName, bool bLoop);
    static void StopMenuSound(void* pSound, unsigned long FadeTimeMS);

    // The HOME menu's open and close: every channel ramps to silence while it is open and back to full level when
    // it closes; sounds waiting for their data do not start meanwhile.
    void SetIsInHomeScreen(bool bInHomeScreen);
    bool GetIsInHomeScreenSet() const { return m_bInHomeScreen; }
    static tMusicManager* GetMusicManager();

    // The pool, for the manager's own checks and tests.
    static tSoundEntity* GetEntity(int32_t Index)
    {
        return Index >= 0 && Index < NUM_SOUND_ENTITIES ? &m_SoundEntities[Index] : nullptr;
    }
    // The interface bank's load request (null when it could not be queued) and whether it has arrived.
    tLMFile* GetInterfaceBankRequest() const { return m_pUI_MUSIC; }
    bool IsInitialised() const { return m_bInitialised; }

    // The loading manager's loader of a bank: the sound interface reads and registers it; the bank becomes the
    // request's data.
    static tLMFileResult LMLoadBlock(tLMCustomLoadParams& rParams);

  private:
    tSoundManager();
    ~tSoundManager();
    tSoundManager(const tSoundManager&) = delete;
    tSoundManager& operator=(const tSoundManager&) = delete;

    void PerformInitalLoadingTasks();
    static tLMFile* PerformLoadBlock(const char* pFilename);

    tLMFile* m_pUI_MUSIC;  // the interface bank's request
    bool m_bInitialised;   // the interface bank has arrived and the title music was asked for
    bool m_bInHomeScreen;

    static tSoundManager* m_pSM;
    static tSoundEntity m_SoundEntities[NUM_SOUND_ENTITIES];
    static tMusicManager m_MusicManager;
    static tSoundMixLevels m_SoundMixLevels;
};
