// The results after every song: each player's figures counted up one after another (OK, good and perfect lines,
// best run, shape-up percentage, score, personal best, gold notes), the winning team or player decided and named,
// the round added to the party's tally, new personal bests stored in the players' profiles per song, part and
// difficulty, achievements unlocked and the progress saved at once.
//
// The HUD hands the finished performance over (SetPerformance) and sets the winners (SetWinningSlots) before
// opening the results. What the results reach outside themselves for (the clock, the modes and rounds, the team
// tally, profiles, achievements, the save, sounds and the player setup) goes through tScreenResults::tHost; the
// game's own is tResultsGameHost (ScreenResultsHost.cpp), tests script one.
//
// Rows 0 to 3 are the player slots, row 4 team A (slots 0 and 1), row 5 team B (slots 2 and 3).
#pragma once

#include "Code/Main/GameModes.h"

#include <cstdint>

class tScreenResults
{
  public:
    enum tStats : long
    {
        STAT_OK = 1,
        STAT_FIRSTSTAT = STAT_OK,
        STAT_GOOD = 2,
        STAT_PERFECT = 3,
        STAT_ACCURACY = 4,
        STAT_BESTRUN = 5,
        STAT_SHAPEUP = 6,
        STAT_SCORE = 7,
        STAT_SCORESLIDER = 8,
        STAT_PERSONALBEST = 9,
        STAT_GOLDS = 10,
        STAT_NUMSTATS = 11,
    };
    enum tStage : long
    {
        STAGE_FIRSTRESULTS = 0, // the count-up
        STAGE_WINLOSEDRAW = 1,  // the winner announced
        STAGE_LASTRESULTS = 2,  // the final table, continue and replay
    };
    static constexpr int ROWS = 6;
    // The figures count up with the HUD's easing (tScreenHUD::UpdateValue) at these speeds.
    static constexpr float STAT_SPEED = 0.2f;
    static constexpr float SCORE_SPEED = 10000.0f;
    static constexpr uint32_t ANNOUNCE_MS = 4000;
    using enum tGameModes::tRootGameMode;
    using enum tGameModes::tSubGameMode;
    // The achievements the results unlock (tTrophies' ids).
    static constexpr long ACH_PITCH_PERFECT = 8;
    static constexpr long ACH_PRACTICE_MAKES_PERFECT = 17;
    static constexpr long ACH_TAVU_GET_STARTED = 20;
    static constexpr long ACH_PARTY_ON = 21;
    static constexpr long ACH_KNOW_YOUR_SONG = 22;

    // One slot's figures from the HUD at the song's end.
    struct tSlotFigures
    {
        long NumOK = 0, NumGood = 0, NumPerfect = 0, NumGolds = 0, BestRun = 0;
        long BestScore = 0;        // the highest score the slot could have reached
        float DisplayScore = 0.0f; // the score shown at the end
        long MaxRating = 0, TotalMaxRating = 0;
    };
    // The finished performance. Without a song (a development path) the results show made-up figures.
    struct tPerformance
    {
        bool HasSong = false;
        tSlotFigures Slot[4];
        long TeamScore[2] = {};
        long TeamRating[2] = {};
    };

    class tHost
    {
      public:
        virtual ~tHost() = default;
        virtual uint32_t Now() = 0;
        virtual long RootGameMode() = 0;
        virtual long SubGameMode() = 0;
        virtual bool InDanceMix() = 0;
        virtual long GetRound() = 0;
        virtual long GetNumRounds() = 0;
        virtual long GetTeamWins(long Team) = 0;
        virtual void SetTeamWins(long Team, long Wins) = 0;
        virtual long GetDifficulty() = 0;
        virtual long GetSongID() = 0; // -1 without a song
        virtual bool IsActive(long Slot) = 0;
        virtual bool IsBacking(long Slot) = 0;
        // The slot's player profile (its first member): whether there is one and it is in use, its stored best for
        // a song, part and difficulty, its shape-up figure for today (-1 without a programme day).
        virtual bool HasActiveProfile(long Slot) = 0;
        virtual long GetProfileScore(long Slot, long SongID, bool Backing, long Difficulty) = 0;
        virtual void SetProfileScoreAndPercent(long Slot, long SongID, bool Backing, long Difficulty, long Score,
                                               long Percent) = 0;
        virtual void SetBackingAndLeadCompleted(long Slot, long SongID) = 0;
        virtual long GetShapeUpPercent(long Slot) = 0;
        virtual bool RehearsingWholeSong() = 0;
        virtual void Unlock(long Achievement) = 0;
        virtual void SaveProgress() = 0;
        virtual void PlaySound(const char* pName) = 0;
        virtual void StartCountUpSound() = 0;
        virtual void StopCountUpSound() = 0;
        virtual bool BlurAtTarget() = 0;
    };

    // ---- set-up and hand-over ----
    static void SetHost(tHost* pHost); // null: the game's
    static void SetPerformance(const tPerformance& rPerformance) { m_Performance = rPerformance; }
    static void SetWinningSlots(int Mask);
    static void EmptyWinMessage();

    // ---- the count-up ----
    static void CalculateStats();
    static void NextStage(long Delta);
    // One frame of the screen (its pre-frame handler).
    static void Update();
    static bool UpdateHighScores(long Slot, bool Write);
    static bool PartyFinished();

    // ---- what the rows show ----
    static float GetStat(long Row, long Stat) { return m_Stat[Row][Stat]; }
    static float GetDisplayStat(long Row, long Stat) { return m_DisplayStat[Row][Stat]; }
    static bool IsPersonalBest(long Row) { return m_PersonalBest[Row]; }
    static tStage GetStage() { return m_Stage; }
    static long GetRevealStat() { return m_RevealStat; }
    static long GetMaxScore() { return m_MaxScore; }
    static bool GetTeamWin(long Team) { return m_TeamWin[Team & 1] != 0; }
    static unsigned long GetSlotWin() { return m_SlotWin; }
    static bool HighScoresChecked() { return m_CheckedHighScores; }
    static bool ShowWinLose() { return m_ShowWinLose; }
    static bool ShowDraw() { return m_ShowDraw; }
    static bool AllowContinue() { return m_AllowContinue; }
    static bool AllowReplay() { return m_AllowReplay; }
    static const char* GetWinMessage() { return WinMessage; }

    // 100 x (OK + 2 good + 4 perfect) / the most the lines could have given; 0 when nothing could be given.
    static float Accuracy(float OK, float Good, float Perfect, float Max);

  private:
    static tHost& Host();
    static void UpdateRow(long Slot, float Speed, bool& rDone);

    static tPerformance m_Performance;
    static float m_Stat[ROWS][STAT_NUMSTATS];
    static float m_DisplayStat[ROWS][STAT_NUMSTATS];
    static bool m_PersonalBest[ROWS];
    static long m_RevealStat;
    static long m_MaxScore;
    static bool m_CheckedHighScores;
    static uint32_t m_DisplayTeamWinsTime;
    static long m_TeamWin[2];
    static tStage m_Stage;
    static uint32_t m_StageStartTime;
    static char WinMessage[128];
    static unsigned long m_SlotWin;
    static bool m_ShowWinLose, m_ShowDraw, m_AllowContinue, m_AllowReplay;
};

// The game's host of the results.
tScreenResults::tHost& ScreenResults_GameHost();
// The player profile a slot sings with (its first member), -1 for none: the player setup tells the results whose
// best scores to compare and store.
void ScreenResults_SetSlotProfile(long Slot, long ProfileIndex);
