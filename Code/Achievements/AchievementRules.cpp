/*
 * Starts the award table empty and, on destruction, frees each award with its rules, then the
 * map's variables.
 */
#include "Code/Achievements/AchievementRules.h"

tAchievementRules tAchievementRules::m_Rules;

tAchievementRules::tAward::tAward() : m_pRules(), m_NumRules(0), m_ID(0) {}

tAchievementRules::tAward::~tAward()
{
    // Goes over every slot, not just m_NumRules; unused slots are null, which delete ignores.
    for (tAwardRule*& pRule : m_pRules)
    {
        delete pRule;
        pRule = nullptr;
    }
}

tAchievementRules::tAchievementRules() : m_NumAwards(0), m_pAwards() {}

tAchievementRules::~tAchievementRules()
{
    for (tAward*& pAward : m_pAwards)
    {
        delete pAward;
        pAward = nullptr;
    }
    for (auto& variable : AwardVariables)
        delete variable.second;
    AwardVariables.clear();
}
