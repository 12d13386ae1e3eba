// Unlocking achievements: only while saving is on, and an achievement unlocked (or not tracked, as every one is
// until a profile's state is set) stays as it is.
#include "Code/Achievements/Trophies.h"

#include "Code/SaveGame/SaveSystem.h"
#include "tests/support/SaveFolder.h"

#include <gtest/gtest.h>

namespace
{
TEST(Trophies, UnlockingLeavesUntrackedAchievementsAsTheyAreWhetherOrNotSavingIsOn)
{
    tSaveFolder folder;
    tTrophies& trophies = tTrophies::Get();
    for (bool bSaving : {false, true, false})
    {
        GetSaveData()->SetSavingEnabled(bSaving, bSaving ? 0 : -1);
        for (int a = tTrophies::ACH_BASE; a < tTrophies::MAX_ACHIEVMENTS; ++a)
        {
            trophies.Unlock(static_cast<tTrophies::tAchievements>(a));
            trophies.Unlock(static_cast<tTrophies::tAchievements>(a));
        }
        for (int a = tTrophies::ACH_BASE; a < tTrophies::MAX_ACHIEVMENTS; ++a)
            EXPECT_EQ(trophies.GetState(static_cast<tTrophies::tAchievements>(a)), -1) << a;
        EXPECT_EQ(trophies.GetNumLocked(), 0) << "no count of locked ones below zero";
    }
    EXPECT_EQ(trophies.GetState(tTrophies::MAX_ACHIEVMENTS), -1);
}
} // namespace
