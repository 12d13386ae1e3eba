// A declarative table of awards, each a set of comparison rules over named game variables. Nothing in the game
// fills or evaluates it yet; it is the shape the awards are described in.
#pragma once

#include <map>
#include <string>

class tAchievementRules
{
  public:
    enum tAwardRuleType
    {
        Equals = 0,
        GreaterThan = 1,
        GreaterThanOrEqualTo = 2,
        LessThan = 3,
        LessThanOrEqualTo = 4,
    };

    enum tParamType
    {
        Invalid = 0,
        Int32 = 1,
        Boolean = 2,
    };

    struct tAwardRule
    {
        char m_Param1[64];
        char m_Param2[64];
        tAwardRuleType m_RuleType;
    };

    static constexpr long MAX_RULES = 20;
    static constexpr long MAX_AWARDS = 100;

    struct tAward
    {
        tAward();
        ~tAward();
        tAward(const tAward&) = delete;
        tAward& operator=(const tAward&) = delete;

        tAwardRule* m_pRules[MAX_RULES];
        long m_NumRules;
        long m_ID;
    };

    struct tAwardVariable
    {
        tParamType m_ReturnType;
        long m_Parameter;
        bool (*m_pBoolGetter)(long, long);
        long (*m_pLongGetter)(long, long);
    };

    tAchievementRules();
    // Deletes every award and the variables of the map.
    ~tAchievementRules();
    tAchievementRules(const tAchievementRules&) = delete;
    tAchievementRules& operator=(const tAchievementRules&) = delete;

    long GetNumAwards() const { return m_NumAwards; }

  private:
    long m_NumAwards;
    tAward* m_pAwards[MAX_AWARDS];
    std::map<std::string, tAwardVariable*> AwardVariables;

    static tAchievementRules m_Rules;
};
