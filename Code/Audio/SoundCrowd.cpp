/*
 * Runs the audience sounds from a per-frame update. The ambience and intro are started first, and
 * reactions are held back until the intro has finished. Each reaction slot then goes round from
 * playing to empty and waiting, with excitement and trend choosing the sample. Sounds are kept as
 * pointers, and a null pointer means the sound may be started.
 */
#include "Code/Audio/SoundCrowd.h"

#include "Code/Audio/SoundManager.h"
#include "Platform/AXART/AXART.h"
#include "ZQAlgebra/ZQAlgebra.h"
#include "ZQSnd/ZQSnd.h"
#include "ZQSys/ZQSys.h"

#include <cstdio>

namespace
{
const char* const kBanks[tSoundCrowd::NUM_LEVELS] = {"/Sound/InGame/Small", "/Sound/InGame/Medium",
                                                     "/Sound/InGame/Large", "/Sound/InGame/Arena"};
// The crowd is heard the same wherever its reactions are placed: no distance fall-off, no Doppler shift.
constexpr float kNoDistanceEffects = 100000000.0f;
constexpr float kReactionVolume = 0.4f;

uint32_t NextWait()
{
    return tSoundCrowd::WAIT_MS + static_cast<uint32_t>(ZQAlgebra_Rnd(tSoundCrowd::WAIT_RANDOM_MS));
}
} // namespace

const char* tSoundCrowd::GetBankName(long Level)
{
    return kBanks[Level < 0 ? 0 : (Level >= NUM_LEVELS ? NUM_LEVELS - 1 : Level)];
}

long tSoundCrowd::Intensity(float ExciteLevel, long Dir, float Random)
{
    const long intensity = static_cast<long>(5.0f * ExciteLevel + static_cast<float>(Dir) * Random);
    return intensity < 1 ? 1 : (intensity > 5 ? 5 : intensity);
}

tSoundCrowd::tSoundCrowd(long Level)
    : m_pAmbient(nullptr), m_pIntro(nullptr), m_pOutro(nullptr), m_pSimultaneousEntities{}, m_EndedTime{},
      m_StartAfter{}, m_pSndBlock(nullptr), m_Level(Level < 0 ? 0 : (Level >= NUM_LEVELS ? NUM_LEVELS - 1 : Level))
{
    m_pSndBlock = tZQSnd::Get()->LoadSoundBlock(GetBankName(Level));
    const uint32_t now = ZQSys_GetTime();
    for (int32_t slot = 0; slot < NUM_SLOTS; ++slot)
    {
        // Each slot begins as if a reaction had just ended in it.
        m_EndedTime[slot] = now;
        m_StartAfter[slot] = NextWait();
    }
}

tSoundCrowd::~tSoundCrowd()
{
    Reset();
    delete m_pSndBlock;
}

// Takes the pointer by reference to null it, so a second call does nothing and the sound can be
// started anew.
void tSoundCrowd::Silence(tSoundEntity*& rpEntity)
{
    if (rpEntity == nullptr)
        return;
    rpEntity->Stop();
    rpEntity->Reset();
    rpEntity = nullptr;
}

void tSoundCrowd::UpdateCrowd(float ExciteLevel, long Dir)
{
    // The release build's audience is silent: no ambience and no reactions.
    if (ZQ_LATER)
        return;
    AXARTSet3DDistanceScale(kNoDistanceEffects);
    AXARTSet3DDopplerScale(kNoDistanceEffects);
    // Every sound of the crowd is kept, so that it can be given back before the bank goes.
    if (m_pAmbient == nullptr)
        m_pAmbient = tSoundManager::PlaySound("crowd_ambient", nullptr, true, true, 0.0f, 1.0f);
    if (m_pIntro == nullptr)
        m_pIntro = tSoundManager::PlaySound("crowd_intro", false, true, 1.0f);
    // The finished intro stays held until Reset, which keeps this test passing and the intro from
    // playing again. If it could not be started, the next update retries.
    if (m_pIntro == nullptr || !m_pIntro->GetFinished(false))
        return;

    const uint32_t now = ZQSys_GetTime();
    int32_t idle = 0;
    for (int32_t slot = 0; slot < NUM_SLOTS; ++slot)
    {
        tSoundEntity*& rpReaction = m_pSimultaneousEntities[slot];
        if (rpReaction != nullptr)
        {
            if (rpReaction->GetFinished(false))
            {
                Silence(rpReaction);
                m_EndedTime[slot] = now;
                m_StartAfter[slot] = NextWait();
            }
            continue;
        }
        ++idle;
        // Only the first empty slot in a pass observes its wait; further empty ones start at once.
        // With all three empty, slot 0 waits while 1 and 2 play. The unsigned difference stays
        // right when the time wraps.
        if (idle < 2 && now - m_EndedTime[slot] < m_StartAfter[slot])
            continue;
        const long intensity = Intensity(ExciteLevel, Dir, ZQAlgebra_RndF(1.0f));
        const long variation = 1 + ZQAlgebra_Rnd(3);
        char name[32];
        std::snprintf(name, sizeof name, "crowd_e%ldv%ld", intensity, variation);
        // Each draw over 0 to 2 is shifted to -1 to 1, on a plane with z at 0.
        const zqvector position(ZQAlgebra_RndF(2.0f) - 1.0f, ZQAlgebra_RndF(2.0f) - 1.0f, 0.0f);
        rpReaction = tSoundManager::PlaySound(name, &position, false, true, 0.0f, kReactionVolume);
    }
}

void tSoundCrowd::EndCrowd(long Ending)
{
    // Nor an end cheer.
    if (ZQ_LATER)
        return;
    char name[32];
    std::snprintf(name, sizeof name, "crowd_end%ld", Ending < 1 ? 1L : (Ending > 4 ? 4L : Ending));
    // An earlier cheer is given back first, as its pointer is about to be overwritten.
    Silence(m_pOutro);
    m_pOutro = tSoundManager::PlaySound(name, false, true, 1.0f);
}

void tSoundCrowd::Reset()
{
    Silence(m_pAmbient);
    Silence(m_pIntro);
    Silence(m_pOutro);
    for (tSoundEntity*& rpReaction : m_pSimultaneousEntities)
        Silence(rpReaction);
}
