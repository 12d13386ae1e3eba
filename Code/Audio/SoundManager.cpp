/*
 * Plays named effects for the game and the menus through a fixed pool of entities, and brings in
 * the bank of interface sounds. Create makes the one manager, hooks it to the menu library and
 * queues the bank; Poll later sees the bank arrive and switches to the title music. A play request
 * runs from PlaySound through PreCacheSound to ClaimSound, which pairs a free entity with an
 * engine handle. The sound starts at once when its data is ready, otherwise Poll starts it. The
 * pool is static, so it outlives any one manager.
 */
#include "Code/Audio/SoundManager.h"

#include "Code/Audio/MusicManager.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MLStyle.h"
#include "ZODov/ZODov.h"
#include "ZQDebug/ZQDebug.h"
#include "ZQMatrix/ZQMatrix.h"
#include "ZQThread/ZQThread.h"

#include <cstring>

tSoundManager* tSoundManager::m_pSM = nullptr;
tSoundEntity tSoundManager::m_SoundEntities[tSoundManager::NUM_SOUND_ENTITIES];
tMusicManager tSoundManager::m_MusicManager;
tSoundMixLevels tSoundManager::m_SoundMixLevels;

namespace
{
// The interface channels: the menus' effects and the music's.
constexpr int32_t kFirstChannel = 0;
constexpr int32_t kChannels = 4;
constexpr float kStartVolume = 0.7f;

// A missing effect is reported once by name, not at every attempt to play it (a highlight sound would otherwise
// report at every move). The names are remembered by their CRC; once the table is full, later names go unreported.
constexpr int32_t kReportedNames = 64;
uint32_t s_ReportedNames[kReportedNames];
int32_t s_NumReportedNames = 0;

void ReportMissingEffect(const char* pName)
{
    // Two names with the same CRC count as one here, so the second of them would go unreported.
    const uint32_t crc = tZODov::CalcCRC(pName, static_cast<int32_t>(std::strlen(pName)));
    for (int32_t i = 0; i < s_NumReportedNames; ++i)
        if (s_ReportedNames[i] == crc)
            return;
    if (s_NumReportedNames == kReportedNames)
        return;
    s_ReportedNames[s_NumReportedNames++] = crc;
    ZQASSERTF(false, ("3@;SOUND ERROR: No effect \"%s\" is loaded - it plays as silence", pName));
}

} // namespace

tSoundManager::tSoundManager() : m_pUI_MUSIC(nullptr), m_bInitialised(false), m_bInHomeScreen(false)
{
    // The constructor runs before Create has stored m_pSM, so nothing called from here may rely on
    // Get().
    tZQSnd* pSnd = tZQSnd::Get();
    for (int32_t c = kFirstChannel; c < kFirstChannel + kChannels; ++c)
    {
        pSnd->SetGlobalVolume(c, kStartVolume);
        pSnd->SetGlobalVolume_Automated(c, kStartVolume);
    }
    tMLScreen::SetPlaySoundCallback(PlayMenuSound);
    tMLScreen::SetStopSoundCallback(StopMenuSound);
}

tSoundManager::~tSoundManager()
{
    // Each callback is cleared only while it is still this manager's own, so a player that someone
    // else has installed since stays in place.
    if (tMLScreen::GetPlaySoundCallback() == PlayMenuSound)
        tMLScreen::SetPlaySoundCallback(nullptr);
    if (tMLScreen::GetStopSoundCallback() == StopMenuSound)
        tMLScreen::SetStopSoundCallback(nullptr);
    if (m_pUI_MUSIC != nullptr)
        m_pUI_MUSIC->DecRef();
}

void tSoundManager::Create()
{
    if (m_pSM != nullptr)
    {
        ZQASSERT(false, "SOUND ERROR: Sound Manager Already Initialised! You cannot create another instance!");
        return;
    }
    // The pointer is stored before the loading tasks run, and they are skipped when the allocation
    // gives null.
    m_pSM = ZQNEW(tZODov::NORMAL | 0x400) tSoundManager;
    if (m_pSM != nullptr)
        m_pSM->PerformInitalLoadingTasks();
}

tSoundManager* tSoundManager::Get()
{
    ZQASSERT(m_pSM != nullptr,
             "SOUND ERROR: Sound Manager not created yet. Use tSoundManager::Create() first to create an instance!");
    return m_pSM;
}

void tSoundManager::Destroy()
{
    // The entities are static members, which deleting the manager does not touch, so they are
    // reset by hand. This comes before the bank is deleted, because their handles may belong to
    // effects in it.
    for (tSoundEntity& entity : m_SoundEntities)
        entity.Reset();
    // The interface bank goes with the manager, so that the next one loads it afresh.
    if (m_pSM != nullptr && m_pSM->m_pUI_MUSIC != nullptr && !m_pSM->m_pUI_MUSIC->IsPending() &&
        m_pSM->m_pUI_MUSIC->GetLoadResult() == LM_RESULT_LOADED)
        delete reinterpret_cast<tZQSnd_Block*>(m_pSM->m_pUI_MUSIC->GetFileData());
    // The destructor drops the bank's request, so the block's pointer had to be read out of that
    // request before this point.
    delete m_pSM;
    m_pSM = nullptr;
    // With the count at 0 the old CRCs are no longer looked at, and a missing effect is reported
    // afresh under the next manager.
    s_NumReportedNames = 0;
}

void tSoundManager::PerformInitalLoadingTasks()
{
    m_bInitialised = false;
    m_pUI_MUSIC = PerformLoadBlock("SOUND/UI_MUSIC");
    tZQSnd::Get()->InitialisePreallocatedMemory(0, 0x132000);
}

tLMFile* tSoundManager::PerformLoadBlock(const char* pFilename)
{
    tLoadingManager* pLM = tLoadingManager::Get();
    if (pLM == nullptr)
    {
        ZQASSERTF(false, ("SOUND ERROR: No loading manager to load the bank %s", pFilename));
        return nullptr;
    }
    // The request carries LMLoadBlock as its loader, so the sound interface reads the bank and the
    // loading manager only schedules it.
    tLMFile* pFile = pLM->LoadFileCustom(pFilename, nullptr, nullptr, LMLoadBlock, nullptr, nullptr, nullptr);
    if (pFile != nullptr)
        pFile->SetDoNotCache();
    return pFile;
}

tLMFileResult tSoundManager::LMLoadBlock(tLMCustomLoadParams& rParams)
{
    tZQSnd_Block* pBlock = tZQSnd::Get()->LoadSoundBlock(rParams.m_pFilename);
    ZQDebug_Printf("Audio: Completed load of block %s\n", rParams.m_pFilename);
    // The bank stays registered for the program's life; the request only carries it.
    rParams.m_pData = reinterpret_cast<unsigned char*>(pBlock);
    // The data is a block object and not a buffer of file bytes, hence the size of 0 and no
    // release with the request. Destroy deletes the block itself.
    rParams.m_DataBytes = 0;
    rParams.m_bReleaseData = false;
    // A bank that fails to load ends as LM_RESULT_NO_FILE. Poll then never sees LM_RESULT_LOADED,
    // so the title music is not asked for and m_bInitialised stays false.
    return pBlock != nullptr ? LM_RESULT_LOADED : LM_RESULT_NO_FILE;
}

void tSoundManager::Poll()
{
    // m_bInitialised makes this a single event: without it the title music would be switched on
    // again at every poll.
    if (!m_bInitialised && m_pUI_MUSIC != nullptr && m_pUI_MUSIC->IsReady() &&
        m_pUI_MUSIC->GetLoadResult() == LM_RESULT_LOADED)
    {
        GetMusicManager()->SwitchMusic(tMusicManager::tMusic_TITLE);
        m_bInitialised = true;
    }
    tZQSnd* pSnd = tZQSnd::Get();
    for (int32_t listener = 0; listener < tZQSnd::NUM_LISTENERS; ++listener)
        pSnd->SetListener(listener, ZQMatrix_GetUnity());

    for (tSoundEntity& entity : m_SoundEntities)
    {
        if (entity.GetHandle() != nullptr)
        {
            // A sound that becomes ready while the HOME menu is open keeps its flag and starts at
            // the first poll after the menu closes.
            if (entity.GetIsReady() && entity.GetFlagSet(tSoundEntity::SE_AUTOSTART_WHEN_READY) && !entity.Started() &&
                !m_bInHomeScreen)
                entity.Start();
            // An entity flagged SE_NO_AUTO_RESET belongs to its caller and is left alone even
            // after its sound has ended; recycling it would hand the caller's pointer to another
            // sound.
            if (!entity.GetFlagSet(tSoundEntity::SE_NO_AUTO_RESET) && entity.RunFinishedCheck(false))
                entity.Reset();
        }
        else if (!entity.IsFree() && !entity.GetFlagSet(tSoundEntity::SE_NO_AUTO_RESET))
            entity.Reset();
    }
    tMusicManager::Get()->PollBackgroundSongs();
}

void tSoundManager::SetIsInHomeScreen(bool bInHomeScreen)
{
    m_bInHomeScreen = bInHomeScreen;
    tZQSnd* pSnd = tZQSnd::Get();
    // Only the automated volume moves here. The global volume that the constructor set to
    // kStartVolume is a separate setting and keeps its value.
    for (int32_t c = kFirstChannel; c < kFirstChannel + kChannels; ++c)
        pSnd->SetGlobalVolume_Automated(c, bInHomeScreen ? 0.0f : 1.0f);
}

tMusicManager* tSoundManager::GetMusicManager()
{
    return &m_MusicManager;
}

float tSoundManager::LookUpMixLevel(const char* pName)
{
    return m_SoundMixLevels.GetMixLevel(pName);
}

tSoundEntity* tSoundManager::ClaimSound(const char* pName, bool bLoop, float Volume)
{
    // The free entity is looked for before a handle is claimed, so a full pool cannot leave an
    // engine handle without an owner.
    tSoundEntity* pEntity = nullptr;
    for (tSoundEntity& entity : m_SoundEntities)
        if (entity.IsFree())
        {
            pEntity = &entity;
            break;
        }
    if (pEntity == nullptr)
    {
        ZQASSERT(false, "SOUND ERROR: Failed to claim sound entity!");
        return nullptr;
    }
    tZQSnd* pSnd = tZQSnd::Get();
    // The mix level scales the caller's volume: 0.6 with a level of 0.5 claims at 0.3.
    tZQSnd_Handle* pHandle = pSnd->Claim(pName, Volume * LookUpMixLevel(pName), bLoop ? uint32_t{tZQSnd::FLAG_REPEAT} : 0u);
    if (pHandle == nullptr)
    {
        // Silence: the entity stays free. A pool of handles that is full is the engine's to report.
        if (pSnd->FindEffect(pName) == nullptr)
            ReportMissingEffect(pName);
        return nullptr;
    }
    // Only Use takes the entity out of the free ones. Nothing needs undoing when the claim above
    // fails.
    pEntity->Use(pHandle);
    return pEntity;
}

tSoundEntity* tSoundManager::PreCacheSound(const char* pName, bool bLoop, bool bBlock, float Volume)
{
    if (pName == nullptr || pName[0] == 0)
    {
        ZQASSERT(false, "SOUND ERROR: Effect Reference Name is invalid!");
        return nullptr;
    }
    // The size counts the terminator: a name of 63 characters gives 64 and passes, one of 64 gives
    // 65 and is refused.
    const size_t size = std::strlen(pName) + 1;
    if (size > static_cast<size_t>(MAX_NAME_SIZE))
    {
        ZQASSERTF(false, ("SOUND ERROR: Effect Reference Name too long at %d, max is %d", static_cast<int>(size),
                          static_cast<int>(MAX_NAME_SIZE)));
        return nullptr;
    }
    tSoundEntity* pEntity = ClaimSound(pName, bLoop, Volume);
    if (pEntity != nullptr && bBlock)
        BlockUntilPrecacheComplete(pEntity);
    return pEntity;
}

bool tSoundManager::BlockUntilPrecacheComplete(tSoundEntity* pSE)
{
    if (pSE == nullptr)
        return false;
    // This holds up the calling thread. Readiness is tested first, and the validity test inside
    // the loop keeps a handle that has gone bad from being waited on for ever.
    while (!pSE->GetIsReady())
    {
        if (!pSE->GetIsValid())
            return false;
        tZQThread::Sleep(10);
    }
    return true;
}

tSoundEntity* tSoundManager::PlaySound(const char* pName, const zqvector* pPosition, bool bLoop, bool bNoAutoReset,
                                       float fPitchShiftSemiTone, float Volume)
{
    tSoundEntity* pEntity = PreCacheSound(pName, bLoop, false, Volume);
    if (pEntity == nullptr)
        return nullptr;
    // Position, pitch and flags are set before the start, so the sound does not begin without
    // them.
    if (pPosition != nullptr)
        pEntity->SetPosition(pPosition);
    // A shift of 0 or below leaves the pitch untouched, so this call cannot pitch a sound down.
    if (fPitchShiftSemiTone > 0.0f)
        pEntity->SetPitchShiftSemiTone(fPitchShiftSemiTone);
    if (bNoAutoReset)
        pEntity->SetFlag(tSoundEntity::SE_NO_AUTO_RESET);
    // Data that has not arrived leaves only a flag behind, and Poll does the start on a later
    // frame.
    if (pEntity->GetIsReady())
        pEntity->Start();
    else
        pEntity->SetFlag(tSoundEntity::SE_AUTOSTART_WHEN_READY);
    return pEntity;
}

tSoundEntity* tSoundManager::PlaySound(const char* pName, bool bLoop, bool bNoAutoReset, float Volume)
{
    return PlaySound(pName, nullptr, bLoop, bNoAutoReset, 0.0f, Volume);
}

void* tSoundManager::PlayMenuSound(const char* pName, bool bLoop)
{
    // The entity travels through the menu library as a plain void pointer, and StopMenuSound casts
    // it back to the same type. Passing false for bNoAutoReset lets Poll recycle it once it has
    // ended.
    return PlaySound(pName, bLoop, false, MENU_SOUND_VOLUME);
}

void tSoundManager::StopMenuSound(void* pSound, unsigned long FadeTimeMS)
{
    if (pSound == nullptr)
        return;
    auto* pEntity = static_cast<tSoundEntity*>(pSound);
    // A fade time of 0 asks for no automated stop, any other for a linear one of that length. It
    // is set first because it governs the Stop that follows.
    pEntity->SetAutomateStop(FadeTimeMS != 0, FadeTimeMS, tZQSnd::AUTOMATION_LIN);
    pEntity->Stop();
}
