/*
 * Runs the results page after a song: figures that count up, the announcement of the winner, the
 * high scores and the way on. Open has CalculateStats prepare the shared static state and then
 * enters the page; after that each frame runs Update followed by Publish, and SetIndex hands the
 * layout one row at a time. Final figures and shown figures sit in two parallel tables, with rows
 * 0 to 3 for the slots and rows 4 and 5 for the teams. NextStage moves from the first results to
 * the announcement and on to the last results, where saving takes place and continue and replay
 * are allowed. Facts about the game come through Host(), which SetHost can replace.
 */
#include "Code/Screens/ScreenResults.h"

#include "Code/HUD/DanceMix.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Main.h"
#include "Code/Screens/ScreenLoadingInGame.h"
#include "Code/Screens/ScreenUtil.h"
#include "Code/Sing/SingEd.h"
#include "MenuLib/MLBaseControl.h"
#include "MenuLib/MLHistory.h"
#include "MenuLib/MLScreen.h"
#include "MenuLib/MenuLib.h"
#include "ZQDebug/ZQDebug.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// HasSong decides how the rest is read: without a song, CalculateStats makes up figures so that
// the page can still be shown.
tScreenResults::tPerformance tScreenResults::m_Performance;
// The final values the count is heading for. m_DisplayStat holds what is on show at the moment,
// and a row has finished a statistic when the two are equal.
float tScreenResults::m_Stat[ROWS][STAT_NUMSTATS] = {};
float tScreenResults::m_DisplayStat[ROWS][STAT_NUMSTATS] = {};
bool tScreenResults::m_PersonalBest[ROWS] = {};
// The statistic being counted up now. It is shared by all rows, so the slowest row holds back the
// others.
long tScreenResults::m_RevealStat = STAT_OK;
long tScreenResults::m_MaxScore = 0;
// Set once the scores have been stored; from then on Update no longer reaches the code that
// decides and saves.
bool tScreenResults::m_CheckedHighScores = false;
uint32_t tScreenResults::m_DisplayTeamWinsTime = 0;
// One flag for each team, for this round only; the running totals are kept by the host. Equal
// flags mean a draw.
long tScreenResults::m_TeamWin[2] = {};
tScreenResults::tStage tScreenResults::m_Stage = STAGE_FIRSTRESULTS;
uint32_t tScreenResults::m_StageStartTime = 0;
char tScreenResults::WinMessage[128] = {};
unsigned long tScreenResults::m_SlotWin = 0;
bool tScreenResults::m_ShowWinLose = false;
bool tScreenResults::m_ShowDraw = false;
bool tScreenResults::m_AllowContinue = false;
bool tScreenResults::m_AllowReplay = false;
bool tScreenResults::m_ShowTeamWins = false;
tScreenResults::tScreenResultsDS* tScreenResults::m_pScreenResultsDS = nullptr;
tMLScreen* tScreenResults::m_pScreen = nullptr;
unsigned long tScreenResults::m_WinColour = 0;
const char* tScreenResults::m_pWinRoundOrFinal = "";

namespace
{
tScreenResults::tHost* s_pHost = nullptr;
// Whether the winner of this screen has been decided (its time may be any value of the clock, 0 included).
bool s_bTeamWinsTimed = false;

// In these modes the winner is already known when the page opens, through SetWinningSlots, so the
// announcement comes before the figures.
bool DecidedDuringTheSong(long Sub)
{
    return Sub == tScreenResults::SUBGAMEMODE_LASTMANSTANDING || Sub == tScreenResults::SUBGAMEMODE_TUGOFWAR ||
           Sub == tScreenResults::SUBGAMEMODE_PASSTHEBOMB;
}

// In these modes Update compares the team scores and overwrites m_TeamWin. A mode in neither group
// keeps the flags that SetWinningSlots left.
bool DecidedByScore(long Sub)
{
    return Sub == tScreenResults::SUBGAMEMODE_CLASSIC || Sub == tScreenResults::SUBGAMEMODE_MIX;
}

using tDS = tScreenResults::tScreenResultsDS;
using tVar = tZQVars::tVar;
// The ten statistics have their numbers as ids; the rest four-character codes.
const tZQVars::tVarCreationItem kVars[] = {
    {tVar::TYPE_INTEGER, "Ok", tScreenResults::STAT_OK, 0},
    {tVar::TYPE_INTEGER, "Good", tScreenResults::STAT_GOOD, 0},
    {tVar::TYPE_INTEGER, "Perfect", tScreenResults::STAT_PERFECT, 0},
    {tVar::TYPE_INTEGER, "Accuracy", tScreenResults::STAT_ACCURACY, 0},
    {tVar::TYPE_INTEGER, "ShapeUpPercent", tScreenResults::STAT_SHAPEUP, 0},
    {tVar::TYPE_INTEGER, "BestRun", tScreenResults::STAT_BESTRUN, 0},
    {tVar::TYPE_INTEGER, "Score", tScreenResults::STAT_SCORE, 0},
    {tVar::TYPE_INTEGER, "ScoreSlider", tScreenResults::STAT_SCORESLIDER, 0},
    {tVar::TYPE_INTEGER, "PersonalBest", tScreenResults::STAT_PERSONALBEST, 0},
    {tVar::TYPE_INTEGER, "GoldNotes", tScreenResults::STAT_GOLDS, 0},
    {tVar::TYPE_INTEGER, "RatingMinus", tDS::VAR_RATM, 0},
    {tVar::TYPE_INTEGER, "RatingPlus", tDS::VAR_RATP, 0},
    {tVar::TYPE_INTEGER, "Controller", tDS::VAR_CONT, 0},
    {tVar::TYPE_INTEGER, "SlotActive", tDS::VAR_SACT, 0},
    {tVar::TYPE_INTEGER, "SlotColour", tDS::VAR_SCOL, 0},
    {tVar::TYPE_INTEGER, "ControllerColour", tDS::VAR_CCOL, 0},
    {tVar::TYPE_INTEGER, "SlotColourID", tDS::VAR_SCID, 0},
    {tVar::TYPE_STRING, "Name", tDS::VAR_NAME, 0},
    {tVar::TYPE_INTEGER, "AllowContinue", tDS::VAR_ALLO, 0},
    {tVar::TYPE_INTEGER, "AllowReplay", tDS::VAR_ALLR, 0},
    {tVar::TYPE_INTEGER, "IsPersonalBest", tDS::VAR_BEST, 0},
    {tVar::TYPE_INTEGER, "ShowController", tDS::VAR_SCON, 0},
    {tVar::TYPE_INTEGER, "ShowAsTeamPlayer", tDS::VAR_STEA, 0},
    {tVar::TYPE_INTEGER, "ShowTeamWins", tDS::VAR_STWI, 0},
    {tVar::TYPE_INTEGER, "TeamAWins", tDS::VAR_AWIN, 0},
    {tVar::TYPE_INTEGER, "TeamBWins", tDS::VAR_BWIN, 0},
    {tVar::TYPE_INTEGER, "ShowResults", tDS::VAR_SRES, 0},
    {tVar::TYPE_INTEGER, "ShowDraw", tDS::VAR_SDRA, 0},
    {tVar::TYPE_INTEGER, "ShowWinLose", tDS::VAR_SWLO, 0},
    {tVar::TYPE_CONSTPSTRING, "WinMessage", tDS::VAR_WMES, 0},
    {tVar::TYPE_CONSTPSTRING, "WinRoundOrFinal", tDS::VAR_WROF, 0},
    {tVar::TYPE_INTEGER, "WinColour", tDS::VAR_WCOL, 0},
    {tVar::TYPE_INTEGER, "DisplayAvatars", tDS::VAR_DAVA, 0},
    {tVar::TYPE_INVALID, nullptr, 0, 0},
};

// Cuts towards zero: 87.9 becomes 87, and the -1 of a statistic not yet counted stays -1.
int32_t Whole(float Value)
{
    return static_cast<int32_t>(Value);
}

// The screens the results go back to.
constexpr const char* kSelectSong = "//MenuLib/Main/selectsong";
constexpr const char* kMainMenu = "//MenuLib/Main/mainmenu";
constexpr const char* kParty = "//MenuLib/Main/party";
constexpr const char* kGroup = "//MenuLib/Main/group";
constexpr const char* kDance = "//MenuLib/Main/dance";
constexpr const char* kWellDone = "//MenuLib/Main/well_done";
} // namespace

tScreenResults::tHost& tScreenResults::Host()
{
    return s_pHost != nullptr ? *s_pHost : ScreenResults_GameHost();
}

// Null brings back the game's own host. The object is only pointed to and is not deleted here, so
// the caller must keep it alive while it is set.
void tScreenResults::SetHost(tHost* pHost)
{
    s_pHost = pHost;
}

// Bits 0 and 1 are the slots of team 0, bits 2 and 3 those of team 1. A mask of 5 holds slots 0
// and 2, so both teams get a win and the round is a draw.
void tScreenResults::SetWinningSlots(int Mask)
{
    m_SlotWin = static_cast<unsigned long>(Mask);
    m_TeamWin[0] = (Mask & 3) != 0 ? 1 : 0;
    m_TeamWin[1] = (Mask & 12) != 0 ? 1 : 0;
}

void tScreenResults::EmptyWinMessage()
{
    std::memset(WinMessage, 0, sizeof WinMessage);
}

// The party is over when the lead is larger than the number of rounds still to come. With 5 rounds
// and GetRound() at 2, two are left: 3 wins to 0 ends it, 2 to 0 does not. Level teams never
// finish, even after the last round. This round's wins must already be added, and NextRound must
// not have been called yet.
bool tScreenResults::PartyFinished()
{
    tHost& h = Host();
    return std::labs(h.GetTeamWins(0) - h.GetTeamWins(1)) > h.GetNumRounds() - (h.GetRound() + 1);
}

float tScreenResults::Accuracy(float OK, float Good, float Perfect, float Max)
{
    // Nothing to have sung (a slot without rated lines) is no accuracy, not a division by zero.
    if (Max == 0.0f)
        return 0.0f;
    // A good counts twice and a perfect four times as much as an ok, and Max is in the same units.
    // With 4 ok, 3 good, 5 perfect and a Max of 40, that is 30 of 40, or 75.
    return 100.0f * (OK + 2.0f * Good + 4.0f * Perfect) / Max;
}

// Prepares everything for a fresh run of the page: first the stage, then both tables. It works
// from m_Performance, which must hold the song's figures by now.
void tScreenResults::CalculateStats()
{
    tHost& h = Host();
    m_AllowContinue = m_AllowReplay = false;
    const long Root = h.RootGameMode();
    const long Sub = h.SubGameMode();
    // The stage is set back before NextStage is called, because NextStage does nothing once the
    // last stage has been reached.
    m_Stage = STAGE_FIRSTRESULTS;
    if (DecidedDuringTheSong(Sub))
    {
        m_Stage = STAGE_WINLOSEDRAW;
        // These wins are booked here. Update books them only for modes decided by score, and no
        // mode is in both groups, so within one run of the page a round is added once.
        for (long Team = 0; Team < 2; ++Team)
            h.SetTeamWins(Team, h.GetTeamWins(Team) + m_TeamWin[Team]);
    }
    long Active = 0;
    for (long s = 0; s < 4; ++s)
        Active += h.IsActive(s) ? 1 : 0;
    // With one singer or a rehearsal there is nobody to beat, so the page steps past the
    // announcement. NextStage sets the stage itself, and the win and draw flags stay down.
    if (Active <= 1 || Root == ROOTGAMEMODE_REHEARSE)
    {
        m_Stage = STAGE_WINLOSEDRAW;
        NextStage(1);
    }
    // A step of zero keeps the stage but still sets the flags, names the winner and plays the
    // sound, which a page that opens on the announcement needs.
    NextStage(0);

    m_AllowContinue = m_AllowReplay = false;
    m_DisplayTeamWinsTime = 0;
    s_bTeamWinsTimed = false;
    m_CheckedHighScores = false;
    m_RevealStat = STAT_OK;
    m_MaxScore = 0;
    for (long s = 0; s < 4; ++s)
    {
        const bool IsActive = h.IsActive(s);
        for (long i = 0; i < STAT_NUMSTATS; ++i)
        {
            // An active slot starts at -1, so that even a final 0 is counted up to. An empty slot
            // is not counted and must be 0, because the team rows add up their two slots and a -1
            // would lower the sum.
            m_DisplayStat[s][i] = IsActive ? -1.0f : 0.0f;
            m_Stat[s][i] = 0.0f;
        }
        m_Stat[s][STAT_BESTRUN] = 0.0f;
        // -1 stands for no percentage and remains for a slot without a profile.
        m_Stat[s][STAT_SHAPEUP] = -1.0f;
        if (IsActive && h.HasActiveProfile(s))
            m_Stat[s][STAT_SHAPEUP] = static_cast<float>(h.GetShapeUpPercent(s));
        tSlotFigures& f = m_Performance.Slot[s];
        long Candidate;
        if (m_Performance.HasSong)
        {
            m_Stat[s][STAT_BESTRUN] = static_cast<float>(f.BestRun);
            m_Stat[s][STAT_OK] = static_cast<float>(f.NumOK);
            m_Stat[s][STAT_GOOD] = static_cast<float>(f.NumGood);
            m_Stat[s][STAT_PERFECT] = static_cast<float>(f.NumPerfect);
            m_Stat[s][STAT_GOLDS] = static_cast<float>(f.NumGolds);
            Candidate = f.BestScore;
        }
        else
        {
            // Made-up figures that differ in every row, to show the page without a song: slot 1
            // gets 6 for statistic 3 and a score of 20000.
            for (long i = 0; i < STAT_NUMSTATS; ++i)
                m_Stat[s][i] = static_cast<float>((s + 1) * i);
            f.DisplayScore = static_cast<float>((s + 1) * 10000);
            Candidate = (s + 1) * 10000;
        }
        // The highest score sets the full length of the sliders for all rows.
        if (Candidate > m_MaxScore)
            m_MaxScore = Candidate;
        // The count aims at the figure cut to a whole number and is then compared for exact
        // equality. A fraction left in here would keep the score from ever being reached, and the
        // page would wait for it.
        m_Stat[s][STAT_SCORE] = std::floor(f.DisplayScore);
        // s ^ 1 is the other slot of the same team: 0 and 1, or 2 and 3. If slot 2 sings without
        // slot 3, its 4300 becomes 8600.
        if (Root == ROOTGAMEMODE_PARTY && !h.IsActive(s ^ 1))
            m_Stat[s][STAT_SCORE] *= 2.0f; // a lone singer plays for a team of two
        m_PersonalBest[s] = false;
    }
    for (long Team = 0; Team < 2; ++Team)
    {
        const long Row = 4 + Team;
        for (long i = 0; i < STAT_NUMSTATS; ++i)
        {
            m_DisplayStat[Row][i] = -1.0f;
            m_Stat[Row][i] = 0.0f;
        }
        // The team's score and accuracy are taken from m_Performance, not added up from the slots;
        // the other team figures are summed in Update.
        m_Stat[Row][STAT_SCORE] = static_cast<float>(m_Performance.TeamScore[Team]);
        m_Stat[Row][STAT_ACCURACY] = static_cast<float>(m_Performance.TeamRating[Team]);
        m_PersonalBest[Row] = false;
    }
    m_StageStartTime = h.Now();
}

// Moves on by Delta, restarts the stage's clock and works out what the new stage shows. The last
// stage is final: further calls return before anything changes.
void tScreenResults::NextStage(long Delta)
{
    if (m_Stage == STAGE_LASTRESULTS)
        return;
    tHost& h = Host();
    m_StageStartTime = h.Now();
    m_Stage = static_cast<tStage>(m_Stage + Delta);
    // The two flags are only up during the announcement and exclude each other. Equal team flags
    // make a draw, whether both teams won or neither did.
    m_ShowWinLose = m_Stage == STAGE_WINLOSEDRAW && m_TeamWin[0] != m_TeamWin[1];
    m_ShowDraw = m_Stage == STAGE_WINLOSEDRAW && m_TeamWin[0] == m_TeamWin[1];
    if (m_ShowWinLose)
        NameWinner();
    if (m_Stage == STAGE_WINLOSEDRAW)
        h.PlaySound("winning");
    Publish();
}

// Builds the announcement's text and colour. In a party a team wins; otherwise the first active
// slot in m_SlotWin does.
void tScreenResults::NameWinner()
{
    tHost& h = Host();
    long ColourID = 5;
    if (h.RootGameMode() == ROOTGAMEMODE_PARTY)
    {
        const bool Blue = m_TeamWin[1] != 0;
        ColourID = Blue ? 6 : 5;
        // The team's name is a message of its own; the copy keeps it past the next message looked up.
        char Team[64];
        std::snprintf(Team, sizeof Team, "%s", h.Message(Blue ? "Blue_Team" : "Red_Team", nullptr));
        std::snprintf(WinMessage, sizeof WinMessage, "%s", h.Message("TeamWins$0", Team));
        // This round's win is already in the totals here, so the caption turns to the final one on
        // the very round that settles the party.
        m_pWinRoundOrFinal = PartyFinished() ? "results_final_score" : "results_round_score";
    }
    else
    {
        const char* pName = nullptr;
        // The search ends at the first match: with a mask of 6 and slot 1 empty, slot 2 is named.
        // A profile without a name becomes an empty text, because a null would let the loop run on
        // to another winner.
        for (long s = 0; s < 4 && pName == nullptr; ++s)
            if (h.IsActive(s) && (m_SlotWin & (1ul << s)) != 0)
            {
                ColourID = h.ControllerColourID(s);
                pName = h.ProfileName(s);
                if (pName == nullptr)
                    pName = "";
            }
        // If no active slot is marked, the team message stands in, with the colour id 5 set at the
        // top.
        if (pName == nullptr)
            pName = "Red_Team";
        char Name[128];
        std::snprintf(Name, sizeof Name, "%s", h.Message(pName, nullptr));
        std::snprintf(WinMessage, sizeof WinMessage, "%s", h.Message("PlayerWins$0", Name));
    }
    m_WinColour = h.ColourFromID(ColourID);
}

// Copies the page's state into the store; the figures of the rows come from SetIndex instead.
// Without a store it returns at once, so calls before InitialisePreLoad do no harm.
void tScreenResults::Publish()
{
    tDS* pDS = m_pScreenResultsDS;
    if (pDS == nullptr)
        return;
    tHost& h = Host();
    const bool Party = h.RootGameMode() == ROOTGAMEMODE_PARTY;
    pDS->SetInteger(tDS::VAR_SRES, m_Stage != STAGE_WINLOSEDRAW ? 1 : 0);
    pDS->SetInteger(tDS::VAR_SWLO, m_ShowWinLose ? 1 : 0);
    pDS->SetInteger(tDS::VAR_SDRA, m_ShowDraw ? 1 : 0);
    // Only the first results of a party hide the controllers, since the teams are listed there.
    pDS->SetInteger(tDS::VAR_SCON, m_Stage == STAGE_FIRSTRESULTS && Party ? 0 : 1);
    pDS->SetInteger(tDS::VAR_ALLO, m_AllowContinue ? 1 : 0);
    pDS->SetInteger(tDS::VAR_ALLR, m_AllowReplay ? 1 : 0);
    pDS->SetInteger(tDS::VAR_STWI, m_ShowTeamWins ? 1 : 0);
    pDS->SetInteger(tDS::VAR_AWIN, static_cast<int32_t>(h.GetTeamWins(0)));
    pDS->SetInteger(tDS::VAR_BWIN, static_cast<int32_t>(h.GetTeamWins(1)));
    pDS->SetInteger(tDS::VAR_WCOL, static_cast<int32_t>(m_WinColour));
    pDS->SetString(tDS::VAR_WMES, WinMessage);
    // The caption is kept in a buffer of the screen's: a message's text may not outlive the next message.
    static char s_RoundOrFinal[64];
    std::snprintf(s_RoundOrFinal, sizeof s_RoundOrFinal, "%s", h.Message(m_pWinRoundOrFinal, nullptr));
    pDS->SetString(tDS::VAR_WROF, s_RoundOrFinal);
}

// Moves one slot's current statistic a step towards its final value and works out the figures that
// depend on it. rDone is only ever cleared, so a single unfinished row is enough to hold the
// reveal back.
void tScreenResults::UpdateRow(long s, float Speed, bool& rDone)
{
    tHost& h = Host();
    const long r = m_RevealStat;
    m_DisplayStat[s][r] = tScreenHUD::UpdateValue(static_cast<long>(m_Stat[s][r]), m_DisplayStat[s][r], Speed);
    if (m_DisplayStat[s][r] != m_Stat[s][r])
        rDone = false;
    const tSlotFigures& f = m_Performance.Slot[s];
    const float Max = m_Performance.HasSong ? static_cast<float>(f.MaxRating + f.TotalMaxRating) : 100.0f;
    // Accuracy is worked out from the counts now on show, so it climbs with them and needs no turn
    // of its own. The final value uses the same formula, so the two meet when the counts do.
    m_DisplayStat[s][STAT_ACCURACY] =
        Accuracy(m_DisplayStat[s][STAT_OK], m_DisplayStat[s][STAT_GOOD], m_DisplayStat[s][STAT_PERFECT], Max);
    m_Stat[s][STAT_ACCURACY] = Accuracy(m_Stat[s][STAT_OK], m_Stat[s][STAT_GOOD], m_Stat[s][STAT_PERFECT], Max);
    // Nobody scored: an empty slider rather than a division by zero.
    m_DisplayStat[s][STAT_SCORESLIDER] =
        m_MaxScore != 0 ? 1000.0f * m_DisplayStat[s][STAT_SCORE] / static_cast<float>(m_MaxScore) : 0.0f;
    // The rest concerns the record, which is only looked at while the score is counting.
    if (r != STAT_SCORE)
        return;
    bool Best = true;
    // The check compares the score on show, so the mark appears as the count passes the old
    // record: with a best of 6000 it comes on above 6000, not at the end. Songs in a mix set no
    // records.
    if (m_Performance.HasSong)
        Best = !h.InDanceMix() && UpdateHighScores(s, false);
    // The flag still holds the last frame's answer here, so the sound plays once, when the record
    // falls, and not on every frame after it.
    if (Best && !m_PersonalBest[s])
        h.PlaySound("thumbup");
    m_PersonalBest[s] = Best;
}

void tScreenResults::Update()
{
    tHost& h = Host();
    const uint32_t Now = h.Now();
    // Nothing counts during the announcement. It stays up until more than ANNOUNCE_MS has passed,
    // then the last results follow.
    if (m_Stage == STAGE_WINLOSEDRAW)
    {
        // The unsigned difference stays right when the clock wraps: a start of 4294967291 and a
        // Now of 5 give 10.
        if (Now - m_StageStartTime > ANNOUNCE_MS)
            NextStage(1);
        return;
    }
    // The count waits for the blur to settle, so the start of it is not lost behind the change of
    // screen.
    if (!h.BlurAtTarget())
        return;
    bool Done = true;
    const float Speed = m_RevealStat < STAT_SCORE ? STAT_SPEED : SCORE_SPEED;
    for (long s = 0; s < 4; ++s)
    {
        // Empty slots are passed over with a real song; the made-up figures fill all four.
        if (m_Performance.HasSong && !h.IsActive(s))
            continue;
        UpdateRow(s, Speed, Done);
    }
    for (long i = STAT_FIRSTSTAT; i < STAT_NUMSTATS; ++i)
    {
        // Accuracy and score are left out of the sums, because the code below gives the teams
        // their own values for both.
        if (i == STAT_ACCURACY || i == STAT_SCORE)
            continue;
        m_DisplayStat[4][i] = m_DisplayStat[0][i] + m_DisplayStat[1][i];
        m_DisplayStat[5][i] = m_DisplayStat[2][i] + m_DisplayStat[3][i];
    }
    for (long Team = 0; Team < 2; ++Team)
    {
        const long Row = 4 + Team, a = 2 * Team, b = 2 * Team + 1;
        // The team's accuracy rises in step with its members. If they show 60 of a final 120 and
        // the team's figure is 150, the result is 75, halved below to 37.5.
        const float Shown = m_DisplayStat[a][STAT_ACCURACY] + m_DisplayStat[b][STAT_ACCURACY];
        const float Final = m_Stat[a][STAT_ACCURACY] + m_Stat[b][STAT_ACCURACY];
        // Two members without an accuracy give the team none.
        m_DisplayStat[Row][STAT_ACCURACY] = Final != 0.0f ? Shown / Final * m_Stat[Row][STAT_ACCURACY] : 0.0f;
        if (m_RevealStat == STAT_SCORE)
        {
            m_DisplayStat[Row][STAT_SCORE] = tScreenHUD::UpdateValue(static_cast<long>(m_Stat[Row][STAT_SCORE]),
                                                                     m_DisplayStat[Row][STAT_SCORE], Speed);
            if (m_DisplayStat[Row][STAT_SCORE] != m_Stat[Row][STAT_SCORE])
                Done = false;
        }
        m_DisplayStat[Row][STAT_SCORESLIDER] =
            m_MaxScore != 0 ? 1000.0f * m_DisplayStat[Row][STAT_SCORE] / static_cast<float>(m_MaxScore) : 0.0f;
        // Halving puts a team of two on the scale of one singer: 8000 points with a maximum of
        // 5000 give 1600, shown as 800. Both values are worked out afresh each frame, so the
        // halving does not build up.
        m_DisplayStat[Row][STAT_ACCURACY] *= 0.5f;
        m_DisplayStat[Row][STAT_SCORESLIDER] *= 0.5f;
    }
    // The next statistic starts only when every row has reached the present one. Accuracy and the
    // slider are stepped over because they follow from other figures; the counting sound begins
    // with the score and stops as the reveal moves past it.
    if (Done && m_RevealStat < STAT_GOLDS)
    {
        long Next = m_RevealStat + 1;
        if (Next == STAT_ACCURACY)
            ++Next;
        if (Next == STAT_SCORESLIDER)
        {
            ++Next;
            h.StopCountUpSound();
        }
        if (Next == STAT_SCORE)
            h.StartCountUpSound();
        m_RevealStat = Next;
    }

    // Before the score has been counted there is no winner to decide, and after the records are
    // stored there is nothing left to do.
    if (m_RevealStat <= STAT_SCORE || m_CheckedHighScores)
        return;
    const long Sub = h.SubGameMode();
    const bool Party = h.RootGameMode() == ROOTGAMEMODE_PARTY;
    // Runs once for each time the page is prepared. The score row is complete by now, so the shown
    // team scores are final: 8200 against 7900 gives team 0 the win.
    if (!s_bTeamWinsTimed)
    {
        s_bTeamWinsTimed = true;
        m_DisplayTeamWinsTime = Now;
        if (DecidedByScore(Sub))
        {
            // A draw counts as a win for both.
            m_TeamWin[0] = m_DisplayStat[4][STAT_SCORE] >= m_DisplayStat[5][STAT_SCORE] ? 1 : 0;
            m_TeamWin[1] = m_DisplayStat[5][STAT_SCORE] >= m_DisplayStat[4][STAT_SCORE] ? 1 : 0;
        }
    }
    if (m_Stage == STAGE_FIRSTRESULTS)
    {
        // The signed difference makes a time slightly ahead of Now count as not yet elapsed, where
        // an unsigned one would look like a very long wait.
        if (static_cast<int32_t>(Now - m_DisplayTeamWinsTime) < static_cast<int32_t>(ANNOUNCE_MS))
            return;
        // The wins go in first, because both the check for a finished party and the caption chosen
        // in NextStage depend on them.
        if (DecidedByScore(Sub))
            for (long Team = 0; Team < 2; ++Team)
                h.SetTeamWins(Team, h.GetTeamWins(Team) + m_TeamWin[Team]);
        if (Party && PartyFinished())
            h.Unlock(ACH_PARTY_ON);
        NextStage(1);
    }
    else if (m_Stage == STAGE_LASTRESULTS)
    {
        // A party that is settled has no round left to replay, so only continue is offered.
        m_AllowReplay = !(Party && PartyFinished());
        m_AllowContinue = true;
        bool Any = false;
        // The call stands on the left of the || so that it runs for every slot. The other way
        // round, the first new record would stop the remaining scores from being stored.
        for (long s = 0; s < 4; ++s)
            if (h.IsActive(s) && !h.InDanceMix())
                Any = UpdateHighScores(s, true) || Any;
        // Progress is saved once after all slots, and only if a record fell.
        if (Any)
            h.SaveProgress();
        m_CheckedHighScores = true;
    }
}

// Tells whether the slot's shown score beats its profile's best for this song, part and
// difficulty. Write only decides whether the score is stored; the unlocks happen on either kind of
// call.
bool tScreenResults::UpdateHighScores(long Slot, bool Write)
{
    tHost& h = Host();
    bool Lead = false, Backing = false;
    // Notes which parts were sung by anyone, since completing both lead and backing depends on all
    // active slots and not just on this one.
    for (long s = 0; s < 4; ++s)
    {
        if (!h.IsActive(s))
            continue;
        (h.IsBacking(s) ? Backing : Lead) = true;
    }
    const long ID = m_Performance.HasSong ? h.GetSongID() : -1;
    if (h.RootGameMode() == ROOTGAMEMODE_PARTY)
        h.Unlock(ACH_TAVU_GET_STARTED);
    if (h.RootGameMode() == ROOTGAMEMODE_REHEARSE)
    {
        h.Unlock(ACH_PRACTICE_MAKES_PERFECT);
        // Rehearsing a part of the song is not a full performance, so it can set no record.
        if (!h.RehearsingWholeSong())
            return false;
        if (h.HasActiveProfile(Slot) && Lead && Backing)
            h.SetBackingAndLeadCompleted(Slot, ID);
    }
    if (!h.HasActiveProfile(Slot))
        return false;
    const bool SlotBacking = h.IsBacking(Slot);
    // The made-up best lies below the made-up scores, so without a song each slot with a profile
    // shows a new record.
    const long Best = m_Performance.HasSong ? h.GetProfileScore(Slot, ID, SlotBacking, h.GetDifficulty()) : Slot * 5000;
    const long Score = static_cast<long>(m_DisplayStat[Slot][STAT_SCORE]);
    const long Percent = static_cast<long>(m_DisplayStat[Slot][STAT_ACCURACY]);
    if (Lead && Backing)
        h.SetBackingAndLeadCompleted(Slot, ID);
    if (h.SubGameMode() == SUBGAMEMODE_KNOWYOURSONG && Percent >= 50 && Lead)
        h.Unlock(ACH_KNOW_YOUR_SONG);
    if (Percent == 100 && !SlotBacking)
        h.Unlock(ACH_PITCH_PERFECT);
    // Equalling the old best is not a new record.
    if (Score <= Best)
        return false;
    if (Write && m_Performance.HasSong)
        h.SetProfileScoreAndPercent(Slot, ID, SlotBacking, h.GetDifficulty(), Score, Percent);
    return true;
}

// ---- the data store ----

tDS::tScreenResultsDS(const char* pName) : tMLDS(pName, true)
{
    CreateVarsFromList(kVars);
}

tDS::~tScreenResultsDS() = default;

// The first results of a party list the team rows as well; every other view has just the four
// slots.
long tDS::GetNumIndices(long)
{
    return Host().RootGameMode() == ROOTGAMEMODE_PARTY && m_Stage == STAGE_FIRSTRESULTS ? ROWS : 4;
}

// Fills the store for one row. Slots and teams share the same variables, so the flags that decide
// what is visible are written before an empty row returns.
void tDS::SetIndex(long Row, tMLTableR*)
{
    if (Row < 0 || Row >= ROWS)
        return;
    tHost& h = Host();
    for (long i = STAT_FIRSTSTAT; i < STAT_NUMSTATS; ++i)
        SetInteger(static_cast<int32_t>(i), Whole(m_DisplayStat[Row][i]));
    const bool Song = m_Performance.HasSong;
    const bool TeamView = h.RootGameMode() == ROOTGAMEMODE_PARTY && m_Stage == STAGE_FIRSTRESULTS;
    const bool Team = Row >= 4;
    // Team rows exist only in the team view. A slot's row needs an active singer, except with the
    // made-up figures, which show all four.
    const bool Shown = Team ? TeamView : !Song || h.IsActive(Row);
    // In the team view the team rows are the active ones and the singers are marked as team
    // players; in the final table each slot stands for itself and has its avatar.
    if (TeamView)
    {
        SetInteger(VAR_SACT, Team ? 1 : 0);
        SetInteger(VAR_STEA, !Team && Shown ? 1 : 0);
        SetInteger(VAR_DAVA, 0);
    }
    else
    {
        SetInteger(VAR_SACT, Shown ? 1 : 0);
        SetInteger(VAR_STEA, 0);
        SetInteger(VAR_DAVA, 1);
    }
    // The rows share the store's values: an empty row must not show the "New best!" of the row before it.
    SetInteger(VAR_BEST, 0);
    if (!Shown)
        return;
    // Team rows keep these defaults: rows 4 and 5 give the colour ids 5 and 6, the same two that
    // NameWinner uses for the teams.
    long Controller = Row + 1, ColourID = Row + 1;
    if (Song && !Team)
    {
        Controller = h.ControllerNumber(Row);
        ColourID = h.SlotColourID(Row);
    }
    SetInteger(VAR_SCID, static_cast<int32_t>(ColourID));
    SetInteger(VAR_SCOL, static_cast<int32_t>(h.ColourFromID(ColourID)));
    SetInteger(VAR_CCOL, static_cast<int32_t>(h.ControllerColour(Row)));
    SetInteger(VAR_CONT, static_cast<int32_t>(Controller));
    const int32_t Accuracy = Whole(m_DisplayStat[Row][STAT_ACCURACY]);
    // The two values frame the accuracy by two points on either side: 80 gives 78 and 82.
    SetInteger(VAR_RATM, Accuracy - 2);
    SetInteger(VAR_RATP, Accuracy + 2);
    if (Team)
    {
        SetString(VAR_NAME, h.Message(Row == 4 ? "Red_Team" : "Blue_Team", nullptr));
        SetInteger(VAR_BEST, 0);
        return;
    }
    const char* pName = Song ? h.ProfileName(Row) : "Debug Name";
    SetString(VAR_NAME, pName != nullptr ? pName : "");
    // In the team view a slot's row is hidden behind its team's: its new best waits for the final table.
    SetInteger(VAR_BEST, !TeamView && m_PersonalBest[Row] ? 1 : 0);
    h.SetRoleVar(Row);
}

// ---- the screen ----

long tScreenResults::InitialisePreLoad()
{
    if (m_pScreenResultsDS == nullptr)
    {
        // Created once and kept; a second call leaves the store alone and only binds the functions
        // again.
        m_pScreenResultsDS = new tScreenResultsDS("//Menulib/Main/Results/ResultsDS");
        m_pScreenResultsDS->SetString(tDS::VAR_WMES, WinMessage);
    }
    using tFn = void (*)(tMLBaseControl*, tMLBaseControl*, tAction, long, void*);
    const struct
    {
        const char* pName;
        tFn fn;
    } kFns[] = {{"//menulib/main/Results/Continue", ContinueFn},
                {"//menulib/main/Results/Debug_ReShow", Debug_ReshowFn},
                {"//menulib/main/Results/Replay", ReplayFn}};
    // As nothing here keeps the bound functions, each returned reference is released at once.
    for (const auto& f : kFns)
        if (tMLSelectFn* pFn = ScreenUtil_BindSelectFn(f.pName, f.fn))
            pFn->DecRef();
    return 1;
}

long tScreenResults::InitialisePostLoad()
{
    m_pScreen = ScreenUtil_FindScreen(SCREEN_NAME);
    // Without the layout the page has no events, but start-up still succeeds.
    if (m_pScreen == nullptr)
        return 1;
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_PREFRAME, ScreenResultsUpdate);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_CLOSESCREEN, ScreenResultsLeave);
    m_pScreen->CreateAndRegisterEvent(tMenuLib::EVENT_POSTREADINPUT, ScreenResultsPostReadInput);
    m_pScreen->AddUpdate(tMLScreen::UPDATE_TEXTALLWAYS);
    return 1;
}

// Entry point after a song. The figures are prepared and published before the change of screen, so
// the page's first frame does not show the results of the song before.
void tScreenResults::Open()
{
    // The song's movie is done with; its frames would only hold memory behind the results.
    if (tSingEd* pSing = tScreenHUD::GetSing())
        pSing->ReleaseVideo();
    tHost& h = Host();
    m_AllowContinue = m_AllowReplay = false;
    // In the first round of a party there are no earlier wins to list, so the totals stay hidden.
    m_ShowTeamWins = h.RootGameMode() == ROOTGAMEMODE_PARTY && h.GetRound() != 0;
    m_pWinRoundOrFinal = "";
    CalculateStats();
    Publish();
    if (m_pScreen != nullptr)
        tMenuLib::Get().GoTo(m_pScreen, 0, false);
    tMain::Get().SetDefaultBlurBackIn();
}

// Update goes first, so the layout sees this frame's figures and not those of the frame before.
void* tScreenResults::ScreenResultsUpdate(tMLScreen*, long, void*, void*)
{
    Update();
    Publish();
    return nullptr;
}

// Back is swallowed both when held and when released, so the page can only be left through its own
// buttons.
void* tScreenResults::ScreenResultsPostReadInput(tMLScreen*, long, void*, void*)
{
    ScreenUtil_SwallowHeldBack();
    ScreenUtil_SwallowReleasedBack();
    return nullptr;
}

void* tScreenResults::ScreenResultsLeave(tMLScreen*, long, void*, void*)
{
    m_ShowWinLose = false;
    Publish();
    // The page may be left in the middle of the count, so the sound is stopped here too.
    Host().StopCountUpSound();
    // The page stays out of the way back: continue and replay lead on from it.
    return reinterpret_cast<void*>(static_cast<intptr_t>(-1));
}

// Returns false and stays where it is if the layout has no such screen.
bool tScreenResults::BackTo(const char* pName)
{
    tMLScreen* pScreen = ScreenUtil_FindScreen(pName);
    if (pScreen == nullptr)
        return false;
    tMLHistory::Prev(false, pScreen, false);
    return true;
}

void tScreenResults::ContinueFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long User, void*)
{
    // Only user 0 can move the highlight onto the button.
    if (Action == ACTION_PREGAINFOCUS && User != 0)
        tMLBaseControl::SetIgnoreAcceptHighlight(true);
    if (Action != ACTION_MAINACTION)
        return;
    tHost& h = Host();
    switch (h.RootGameMode())
    {
    case ROOTGAMEMODE_PARTY:
    {
        // Has to be read before NextRound. With 5 rounds, GetRound() at 2 and 2 wins to 0, the
        // party goes on; asked after the step, only one round would be left and it would look
        // finished.
        const bool Finished = PartyFinished();
        // A drawn round does not move the party on, so the same round is played again.
        if (m_TeamWin[0] != m_TeamWin[1])
            h.NextRound();
        if (!Finished)
        {
            BackTo(kParty);
            break;
        }
        tMenuLib::SetAllowNextPrevButtons(false);
        h.HideGroupQuitButton();
        // Without the party's closing page the finished party ends on the main menu.
        if (tMLScreen* pWellDone = ScreenUtil_FindScreen(kWellDone))
            tMenuLib::Get().GoTo(pWellDone, 0, false);
        else
            BackTo(kMainMenu);
        break;
    }
    case ROOTGAMEMODE_GROUP:
        h.NextRound();
        ZQASSERT(false, "Not considered yet");
        BackTo(kGroup);
        break;
    case ROOTGAMEMODE_DANCE:
        BackTo(kDance);
        break;
    case ROOTGAMEMODE_REHEARSE:
    {
        // A song started from the rehearse screen, or with nothing before it, returns to the main
        // menu; otherwise the song list is next. The names are compared without regard to case.
        const tMLScreen* pPrev = tMLHistory::GetPrevScreen();
        BackTo(pPrev == nullptr || strcasecmp(pPrev->GetName(), "rehearse") == 0 ? kMainMenu : kSelectSong);
        break;
    }
    case ROOTGAMEMODE_SHAPE:
        BackTo(kMainMenu);
        break;
    default:
        BackTo(kSelectSong);
        break;
    }
}

void tScreenResults::ReplayFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long User, void*)
{
    if (Action == ACTION_PREGAINFOCUS && User != 0)
        tMLBaseControl::SetIgnoreAcceptHighlight(true);
    if (Action != ACTION_MAINACTION)
        return;
    tHost& h = Host();
    // The mix goes back to its beginning so that the replay starts from there and not from where
    // it ended.
    if (tDanceMix* pMix = DanceMix_Get())
        pMix->ResetToStart();
    if (h.RootGameMode() == ROOTGAMEMODE_PARTY)
    {
        // The button is withheld from a settled party, and a press that still arrives is ignored
        // here before the round is moved on.
        if (PartyFinished())
            return;
        h.NextRound();
    }
    tScreenLoadingInGame::Open();
}

// Starts the page over from the same m_Performance without leaving the screen; the next frame
// begins counting again.
void tScreenResults::Debug_ReshowFn(tMLBaseControl*, tMLBaseControl*, tAction Action, long, void*)
{
    if (Action == ACTION_MAINACTION)
        CalculateStats();
}
