// The named mix-level table: a factor for each effect's volume, found by the effect's name. Blocks group elements
// under a name prefix; an element matches an effect whose name agrees with it over the shorter of the two lengths,
// each counted without a trailing '#' (so "crowd_e#" covers every "crowd_e..." and a family name covers its
// members).
//
// No data is loaded into the table yet: every effect plays at the volume its caller gives. Look-ups may come from
// any thread; the table's mutex serialises them.
#pragma once

#include <cstdint>

class tSoundMixLevels
{
  public:
    static constexpr int32_t NAME_SIZE = 64;

    struct tSoundMixLevels_Element
    {
        char m_Name[NAME_SIZE];
        tSoundMixLevels_Element* m_pNext;
        float m_fLevel;
    };
    struct tSoundMixLevels_Block
    {
        char m_Name[NAME_SIZE];
        tSoundMixLevels_Element* m_pElements;
        tSoundMixLevels_Block* m_pNext;
        uint32_t m_nEffectsInBlock;
    };

    tSoundMixLevels() = default;
    tSoundMixLevels(const tSoundMixLevels&) = delete;
    tSoundMixLevels& operator=(const tSoundMixLevels&) = delete;

    // 0.0 for a null or empty name; the first matching element's level; 1.0 without a table, without a match, or
    // when the table cannot be locked.
    float GetMixLevel(const char* pName);
    // The element rule above.
    static bool NamesMatch(const char* pElement, const char* pName);

  private:
    bool m_bInitialised = false;
    tSoundMixLevels_Block* m_pAudioLevelBlocks = nullptr;
};
