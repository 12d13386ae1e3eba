// The results after every song: each player's figures counted up one after another (OK, good and perfect lines,
// best run, shape-up percentage, score, personal best, gold notes), the winning team or player decided and named,
// the round added to the party's tally, new personal bests stored in the players' profiles per song, part and
// difficulty, achievements unlocked and the progress saved at once.
//
// The HUD hands the finished performance over (SetPerformance) and sets the winners (SetWinningSlots) before
// opening the results (Open). What the results reach outside themselves for (the clock, the modes and rounds, the
// team tally, profiles, achievements, the save, sounds, texts and the player setup) goes through
// tScreenResults::tHost; the game's own is tResultsGameHost (ScreenResultsHost.cpp), tests script one.
//
// The screen is "//MenuLib/Main/Results" (data/Screens/Results.xml); its rows and switches come from the data store
// tScreenResultsDS, refreshed every frame. Continue goes back to the mode's screen (the party's next round, the dance
// choice, the main menu or the song selection), replay sings the song again; Back does nothing here.
//
// Rows 0 to 3 are the player slots, row 4 team A (slots 0 and 1), row 5 team B (slots 2 and 3).
#pragma once

#include "Code/Main/GameModes.h"
#include "MenuLib/MLDS.h"

#include <cstdint>

class tMLScreen;
class tMLBaseControl;
enum tAction : int32_t;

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
    static constexpr const char* SCREEN_NAME = "//MenuLib/Main/Results";
    static constexpr int ROWS = 6;
    // The figures count up with the HUD's easing (tScreenHUD::UpdateValue) at these speeds.
    static constexpr float STAT_SPEED = 0.2f;
    static constexpr float SCORE_SPEED = 10000.0f;
    static constexpr uint32_t ANNOUNCE_MS = 4000;
    using enum tGameModes::tRootGameMode;
    using enum tGameModes::tSubGameMode;
#include "MenuLib/MLDS.h"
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
        // ---- what the rows and the winner's message show ----
        // The name of the slot's first member (null: none), its controller, its controller's colour and colour id,
        // and the slot's colour id (5 red, 6 blue in the party mode).
        virtual const char* ProfileName(long Slot) = 0;
        virtual long ControllerNumber(long Slot) = 0;
        virtual unsigned long ControllerColour(long Slot) = 0;
        virtual long ControllerColourID(long Slot) = 0;
        virtual long SlotColourID(long Slot) = 0;
        virtual unsigned long ColourFromID(long ColourID) = 0;
        // The text of a message key with pArg as its "$0" (null: none); a key without a text comes back as it
        // stands. Valid until the next call.
        virtual const char* Message(const char* pKey, const char* pArg) = 0;
        // The player setup's part name of the slot ("Lead" or "Backing") into its store, for the row to show.
        virtual void SetRoleVar(long Slot) = 0;
        virtual void NextRound() = 0;
        // The closing page of a finished party is the group career's: its quit button is not the party's.
        virtual void HideGroupQuitButton() = 0;
    };

    // The rows of the result table and the screen's switches.
    class tScreenResultsDS : public tMLDS
    {
      public:
        static constexpr int32_t VAR_RATM = MLDS_ID("RatM"), VAR_RATP = MLDS_ID("RatP"), VAR_CONT = MLDS_ID("Cont"),
                                 VAR_SACT = MLDS_ID("SAct"), VAR_SCOL = MLDS_ID("SCol"), VAR_CCOL = MLDS_ID("CCol"),
                                 VAR_SCID = MLDS_ID("SCID"), VAR_NAME = MLDS_ID("Name"), VAR_ALLO = MLDS_ID("Allo"),
                                 VAR_ALLR = MLDS_ID("AllR"), VAR_BEST = MLDS_ID("Best"), VAR_SCON = MLDS_ID("SCon"),
                                 VAR_STEA = MLDS_ID("STea"), VAR_STWI = MLDS_ID("STWi"), VAR_AWIN = MLDS_ID("AWin"),
                                 VAR_BWIN = MLDS_ID("BWin"), VAR_SRES = MLDS_ID("SRes"), VAR_SDRA = MLDS_ID("SDra"),
                                 VAR_SWLO = MLDS_ID("SWLo"), VAR_WMES = MLDS_ID("WMes"), VAR_WROF = MLDS_ID("WROF"),
                                 VAR_WCOL = MLDS_ID("WCol"), VAR_DAVA = MLDS_ID("DAva");
        explicit tScreenResultsDS(const char* pName);
        ~tScreenResultsDS() override;
        // The six rows in the party's count-up (the slots, then the teams), else the four slots.
        long GetNumIndices(long) override;
        void SetIndex(long Row, tMLTableR* pRow) override;
    };

    // ---- set-up and hand-over ----
    static void SetHost(tHost* pHost); // null: the game's
    // Before the layouts load: the data store and the named functions. After: the screen's handlers, when the
    // screen is there.
    static long InitialisePreLoad();
    static long InitialisePostLoad();
    // Shows the results of the song just ended.
    static void Open();
    static tScreenResultsDS* GetDataStore() { return m_pScreenResultsDS; }
    static tMLScreen* GetScreen() { return m_pScreen; }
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

    // ---- the screen's handlers and named functions ----
    static void* ScreenResultsUpdate(tMLScreen* pScreen, long Param, void*, void*);
    // Back is taken out of every menu user's buttons: the results are left with continue or replay only.
    static void* ScreenResultsPostReadInput(tMLScreen* pScreen, long Param, void*, void*);
    static void* ScreenResultsLeave(tMLScreen* pScreen, long Param, void*, void*);
    static void ContinueFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void ReplayFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void Debug_ReshowFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);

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
    static bool ShowResults() { return m_Stage != STAGE_WINLOSEDRAW; }
    static const char* GetWinMessage() { return WinMessage; }
    static unsigned long GetWinColour() { return m_WinColour; }

    // 100 x (OK + 2 good + 4 perfect) / the most the lines could have given; 0 when nothing could be given.
    static float Accuracy(float OK, float Good, float Perfect, float Max);

  private:
    static tHost& Host();
    static void UpdateRow(long Slot, float Speed, bool& rDone);
    // Names the winner in WinMessage and its colour.
    static void NameWinner();
    // The screen's switches and the tally into the data store.
    static void Publish();
    // Back through the history to the screen of that name; false when it is not in the game.
    static bool BackTo(const char* pName);

    static tScreenResultsDS* m_pScreenResultsDS;
    static tMLScreen* m_pScreen;
    static unsigned long m_WinColour;
    static const char* m_pWinRoundOrFinal;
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
    static bool m_ShowWinLose, m_ShowDraw, m_AllowContinue, m_AllowReplay, m_ShowTeamWins;
};

// The game's host of the results.
tScreenResults::tHost& ScreenResults_GameHost();
// The player profile a slot sings with (its first member), -1 for none: the player setup tells the results whose
// best scores to compare and store.
void ScreenResults_SetSlotProfile(long Slot, long ProfileIndex);
