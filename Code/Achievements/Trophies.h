// The game's achievements and their state for the current profile. They are unlocked from where they are earned
// (profiles, the HUD, the results screen, the group mode, the jukebox) and only while saving is on; the last one
// but "platinum" to be unlocked unlocks "platinum" as well.
#pragma once

#include <cstdint>

class tTrophies
{
  public:
    enum tAchievements
    {
        ACH_PLATINUM = 0,
        ACH_BASE = ACH_PLATINUM,
        ACH_TINY_VOICE = 1,
        ACH_EASY_LISTENING = 2,
        ACH_WEDDING_SINGER = 3,
        ACH_CROONER = 4,
        ACH_YODELLER = 5,
        ACH_SCREAMER = 6,
        ACH_MARATHON = 7,
        ACH_PITCH_PERFECT = 8,
        ACH_MR_CONSISTENT = 9,
        ACH_FLAWLESS_VOICE = 10,
        ACH_PURE_TALENT = 11,
        ACH_ROAD_TO_FAME = 12,
        ACH_SUPERSTARS = 13,
        ACH_KARAOKE_KID = 14,
        ACH_GOLDEN_DISC = 15,
        ACH_MY_TV = 16,
        ACH_PRACTICE_MAKES_PERFECT = 17,
        ACH_TEAMWORK = 18,
        ACH_PERFECT_HARMONY = 19,
        ACH_TAVU_GET_STARTED = 20,
        ACH_PARTY_ON = 21,
        ACH_KNOW_YOUR_SONG = 22,
        MAX_ACHIEVMENTS = 23,
    };

    // Every entry unlocked (or not tracked), no locked songs.
    tTrophies();

    static tTrophies& Get();
    // Unlocks a locked achievement while saving is on; nothing otherwise.
    void Unlock(tAchievements a);

    // -1 when unlocked or not tracked, 0 or more while locked.
    signed char GetState(tAchievements a) const;
    signed char GetNumLocked() const { return m_nNumOfLocked; }

  private:
    signed char m_nTrophies[MAX_ACHIEVMENTS];
    signed char m_nNumOfLocked;

    static tTrophies m_Trophies;
};
