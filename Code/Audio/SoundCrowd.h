// The audience of a performance: a looping ambience, an intro cheer, up to three reactions at a time whose
// intensity follows how excited the crowd is, placed at random around the listener, and a closing cheer. The
// crowd's level (0 to 3) chooses its bank: "/Sound/InGame/Small", "Medium", "Large" or "Arena", each holding
// "crowd_ambient", "crowd_intro", "crowd_e<1-5>v<1-3>" and "crowd_end<1-4>".
//
// The crowd keeps every sound it plays and gives them all back when it is reset or destroyed, before its bank goes.
// Main thread only.
#pragma once

#include <cstdint>

class tSoundEntity;
class tZQSnd_Block;

class tSoundCrowd
{
  public:
    static constexpr int32_t NUM_SLOTS = 3;
    static constexpr int32_t NUM_LEVELS = 4;
    // Reactions wait this long plus a random part after the last one of their slot.
    static constexpr uint32_t WAIT_MS = 2000;
    static constexpr uint32_t WAIT_RANDOM_MS = 5000;

    // Loads the bank of the level (kept to 0-3) at once.
    explicit tSoundCrowd(long Level);
    ~tSoundCrowd();
    tSoundCrowd(const tSoundCrowd&) = delete;
    tSoundCrowd& operator=(const tSoundCrowd&) = delete;

    // Each frame of the performance: ExciteLevel 0-1, Dir the trend (-1, 0 or 1). The ambience and intro start on
    // the first update; reactions only once the intro has finished.
    void UpdateCrowd(float ExciteLevel, long Dir);
    // The closing cheer, Ending kept to 1-4.
    void EndCrowd(long Ending);
    // Silences the crowd and gives its sounds back.
    void Reset();

    // The bank name of a level (kept to 0-3).
    static const char* GetBankName(long Level);
    // The reaction intensity 1-5 for the excitement, the trend and a random fraction 0-1.
    static long Intensity(float ExciteLevel, long Dir, float Random);

    // The level the crowd was made for, kept to 0-3.
    long GetLevel() const { return m_Level; }
    tZQSnd_Block* GetBank() const { return m_pSndBlock; }
    tSoundEntity* GetAmbient() const { return m_pAmbient; }
    tSoundEntity* GetIntro() const { return m_pIntro; }
    tSoundEntity* GetOutro() const { return m_pOutro; }
    tSoundEntity* GetReaction(int32_t Slot) const
    {
        return Slot >= 0 && Slot < NUM_SLOTS ? m_pSimultaneousEntities[Slot] : nullptr;
    }

  private:
    static void Silence(tSoundEntity*& rpEntity);

    tSoundEntity* m_pAmbient;
    tSoundEntity* m_pIntro;
    tSoundEntity* m_pOutro;
    tSoundEntity* m_pSimultaneousEntities[NUM_SLOTS];
    uint32_t m_EndedTime[NUM_SLOTS];
    uint32_t m_StartAfter[NUM_SLOTS];
    tZQSnd_Block* m_pSndBlock;
    long m_Level;
};
