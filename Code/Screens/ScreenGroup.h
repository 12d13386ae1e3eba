// The group career: one group profile sings a run of ten rounds, one song a round, each sung as a judged round.
// After each round an end-of-round screen rates it: the talent-show rounds (0 to 4) pass unless the judges give
// three crosses ("unlucky_round" otherwise), and from round 5 on the stars the round earns must reach the round's
// requirement. A passed round is a checkpoint: the group's progress and running score are saved, and a failed round
// is sung again from the last checkpoint. The tenth round passed ends the career with its final newspaper page and
// the group's best career score. The class drives the screens "unlucky_round", "newspaper", "congratulations" and
// "well_done" and fills the group data store they read.
#pragma once

#include "MenuLib/MLDS.h"
#include "MenuLib/MLFunc.h"

#include <cstdint>

class tMLScreen;
class tMLBaseControl;
class tProfile;
enum tAction : int32_t;

class tScreenGroup
{
  public:
    static constexpr long NUM_ROUNDS = 10;
    static constexpr long NUM_TALENT_SHOW_ROUNDS = 5;
    static constexpr long ROUND_TEXT_SIZE = 54;
    static constexpr long MESSAGE_SIZE = 128;
    static constexpr unsigned long CHECKPOINT_MS = 4000;
    static constexpr unsigned long NEXT_MS = 4500;
    // The stars a round needs to be passed.
    static constexpr long STARS_REQUIRED[NUM_ROUNDS] = {0, 0, 0, 0, 0, 3, 3, 4, 5, 5};

    static constexpr int32_t VAR_ISGROUPBESTSCORE = MLDS_ID("GBes");
    static constexpr int32_t VAR_ISOVERALLBESTSCORE = MLDS_ID("OBes");
    static constexpr int32_t VAR_SCORE = MLDS_ID("Scor");
    static constexpr int32_t VAR_CHECKPOINT = MLDS_ID("Chec");
    static constexpr int32_t VAR_ROUNDNUMBER = MLDS_ID("RouN");
    static constexpr int32_t VAR_DISPLAYNEXT = MLDS_ID("Next");
    static constexpr int32_t VAR_NUMSTARS = MLDS_ID("Star");
    static constexpr int32_t VAR_WHICHPAPER = MLDS_ID("WPap");
    static constexpr int32_t VAR_NAME = MLDS_ID("Name");
    static constexpr int32_t VAR_ROUND = MLDS_ID("Roun");
    static constexpr int32_t VAR_TRACK = MLDS_ID("Trac");
    static constexpr int32_t VAR_MESSAGE = MLDS_ID("Mess");
    static constexpr int32_t VAR_HEADLINE = MLDS_ID("Head");
    static constexpr int32_t VAR_PAPERNAME = MLDS_ID("PNam");
    static constexpr int32_t VAR_STRAPLINE = MLDS_ID("Stra");
    static constexpr int32_t VAR_DATE = MLDS_ID("Date");
    static constexpr int32_t VAR_REPORTBY = MLDS_ID("Repo");
    static constexpr int32_t VAR_PICTURE = MLDS_ID("Pict");
    static constexpr int32_t VAR_TOPLINE1 = MLDS_ID("Top1");
    static constexpr int32_t VAR_SHOWQUIT = MLDS_ID("ShQu");
    // The round-passed page's trophy finish: the replacement string of its texture ("" keeps the gold).
    static constexpr int32_t VAR_FINISH = MLDS_ID("Fini");

    enum tPaper : long
    {
        PAPER_FIRST = 0, // the round's first page, or the well-done page
        PAPER_FAILED = 1,
        PAPER_FINAL = 2,
    };

    static constexpr const char* UNLUCKY_SCREEN = "//MenuLib/Main/unlucky_round";
    static constexpr const char* NEWSPAPER_SCREEN = "//MenuLib/Main/newspaper";
    static constexpr const char* CONGRATULATIONS_SCREEN = "//MenuLib/Main/congratulations";
    static constexpr const char* WELL_DONE_SCREEN = "//MenuLib/Main/well_done";
    static constexpr const char* DS_NAME = "//Menulib/Main/Group/GroupDS";

    static long InitialisePreLoad();
    static long InitialisePostLoad();

    // Begins a career for the group profile, or asks whether to go on with the one it left.
    static void Start(long GroupIndex);
    // A sung round is over: NumCrosses from the judges, BarPosition the judge bar over its maximum (0 to 1).
    static void ShowEndRoundScreen(long NumCrosses, float BarPosition);
    static long GetRound() { return m_Round; }
    static long GetNumRounds() { return NUM_ROUNDS; }
    static bool IsLastRound() { return m_Round == NUM_ROUNDS - 1; }
    static long GetGroupIdx() { return m_GroupIndex; }
    static long IsTalentShowIndex() { return m_Round < NUM_TALENT_SHOW_ROUNDS ? m_Round : -1; }
    static void HideQuitButton();
    static void ShowQuitButton();
    static long GetScore() { return m_Score; }
    static long GetStars() { return m_Stars; }
    static bool GetFailed() { return m_Failed; }
    static tMLDS* GetDataStore() { return m_pGroupDS; }
    // The stars of a round: 3 less a star per cross, one more above half the judge bar and another above 0.9.
    static long StarsFor(long NumCrosses, float BarPosition);

    static void ShowRoundScreen();
    static void SetUpRound();
    static void SetSong();
    static void SetupPaper(long Paper);
    static void ShowSuccess(long NumStars);
    static void SaveGroupBestScore();

    static void PlayRoundFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void NextRoundFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void QuitFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void AskThenQuitFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);
    static void ContinueQuestionAnsweredFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User,
                                           void*);
    static void RestartQuestionAnsweredFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User,
                                          void*);
    static void QuitQuestionAnsweredFn(tMLBaseControl* pControl, tMLBaseControl*, tAction Action, long User, void*);

    static void* EndRoundPostReadInput(tMLScreen* pScreen, long Param, void*, void*);
    // Returns -1: the history drops the end-of-round screen at the next change of screen.
    static void* CloseScreenRemoveFromHistory(tMLScreen* pScreen, long Param, void*, void*);

  private:
    static void Resume();
    static void BackToMainMenu();
    static long ProgressID();
    static long HiScoreID();
    static void SetFormatted(int32_t ID, char* pBuffer, long Size, const char* pKey, const char* pName);

    static tMLDS* m_pGroupDS;
    static long m_GroupIndex;
    static tProfile* m_pGroupProfile;
    static long m_Round;
    static long m_Score;
    static long m_Percent;
    static bool m_Failed;
    static unsigned long m_OpenTime;
    static long m_Stars;
    static char m_RoundText[ROUND_TEXT_SIZE];
    static char m_Message[MESSAGE_SIZE];
    static char m_StrapLine[MESSAGE_SIZE];
    static tMLSelectFn* m_pGroupContinueQuestionAnsweredCallBackFn;
    static tMLSelectFn* m_pGroupRestartQuestionAnsweredCallBackFn;
    static tMLSelectFn* m_pGroupQuitQuestionAnsweredCallBackFn;
};
