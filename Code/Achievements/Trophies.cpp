/*
 * Tracks achievements as signed bytes, negative for nothing left to earn, beside a running count
 * of locked ones.
 */
#include "Code/Achievements/Trophies.h"

#include "Code/SaveGame/SaveSystem.h"

tTrophies tTrophies::m_Trophies;

tTrophies::tTrophies()
    : m_nNumOfLocked(0)
{
    for (signed char& state : m_nTrophies)
        state = -1;
}

tTrophies& tTrophies::Get()
{
    return m_Trophies;
}

signed char tTrophies::GetState(tAchievements a) const
{
    return a >= 0 && a < MAX_ACHIEVMENTS ? m_nTrophies[a] : -1;
}

void tTrophies::Unlock(tAchievements a)
{
    // The release build has no achievements to earn.
    if (ZQ_LATER)
        return;
    // Nothing earned while saving is off is kept.
    if (!tSaveSystem::Get()->IsSavingEnabled() || a < 0 || a >= MAX_ACHIEVMENTS)
        return;
    if (m_nTrophies[a] >= 0)
    {
        m_nTrophies[a] = -1;
        --m_nNumOfLocked;
    }
    // Platinum is in the count itself: with two locked, earning the other leaves 1, so platinum
    // goes too and the count ends at 0.
    if (m_nNumOfLocked == 1 && m_nTrophies[ACH_PLATINUM] >= 0)
    {
        m_nTrophies[ACH_PLATINUM] = -1;
        --m_nNumOfLocked;
    }
}
