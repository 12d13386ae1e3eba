#include "Code/Screens/ScreenResults.h"

#include "Code/HUD/ScreenHUD.h"

#include <cstdlib>
#include <cstring>

tScreenResults::tPerformance tScreenResults::m_Performance;
float tScreenResults::m_Stat[ROWS][STAT_NUMSTATS] = {};
float tScreenResults::m_DisplayStat[ROWS][STAT_NUMSTATS] = {};
bool tScreenResults::m_PersonalBest[ROWS] = {};
long tScreenResults::m_RevealStat = STAT_OK;
long tScreenResults::m_MaxScore = 0;
bool tScreenResults::m_CheckedHighScores = false;
uint32_t tScreenResults::m_DisplayTeamWinsTime = 0;
long tScreenResults::m_TeamWin[2] = {};
tScreenResults::tStage tScreenResults::m_Stage = STAGE_FIRSTRESULTS;
uint32_t tScreenResults::m_StageStartTime = 0;
char tScreenResults::WinMessage[128] = {};
unsigned long tScreenResults::m_SlotWin = 0;
bool tScreenResults::m_ShowWinLose = false;
bool tScreenResults::m_ShowDraw = false;
bool tScreenResults::m_AllowContinue = false;
bool tScreenResults::m_AllowReplay = false;

namespace
{
tScreenResults::tHost* s_pHost = nullptr;
// Whether the winner of this screen has been decided (its time may be any value of the clock, 0 included).
bool s_bTeamWinsTimed = false;

bool DecidedDuringTheSong(long Sub)
{
    return Sub == tScreenResults::SUBGAMEMODE_LASTMANSTANDING || Sub == tScreenResults::SUBGAMEMODE_TUGOFWAR ||
           Sub == tScreenResults::SUBGAMEMODE_PASSTHEBOMB;
}

bool DecidedByScore(long Sub)
{
    return Sub == tScreenResults::SUBGAMEMODE_CLASSIC || Sub == tScreenResults::SUBGAMEMODE_MIX;
}
} // namespace

tScreenResults::tHost& tScreenResults::Host()
{
    return s_pHost != nullptr ? *s_pHost : ScreenResults_GameHost();
}

void tScreenResults::SetHost(tHost* pHost)
{
    s_pHost = pHost;
}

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
    return 100.0f * (OK + 2.0f * Good + 4.0f * Perfect) / Max;
}

void tScreenResults::CalculateStats()
{
    tHost& h = Host();
    const long Root = h.RootGameMode();
    const long Sub = h.SubGameMode();
    m_Stage = STAGE_FIRSTRESULTS;
    if (DecidedDuringTheSong(Sub))
    {
        m_Stage = STAGE_WINLOSEDRAW;
        for (long Team = 0; Team < 2; ++Team)
            h.SetTeamWins(Team, h.GetTeamWins(Team) + m_TeamWin[Team]);
    }
    long Active = 0;
    for (long s = 0; s < 4; ++s)
        Active += h.IsActive(s) ? 1 : 0;
    if (Active <= 1 || Root == ROOTGAMEMODE_REHEARSE)
    {
        m_Stage = STAGE_WINLOSEDRAW;
        NextStage(1);
    }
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
            m_DisplayStat[s][i] = IsActive ? -1.0f : 0.0f;
            m_Stat[s][i] = 0.0f;
        }
        m_Stat[s][STAT_BESTRUN] = 0.0f;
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
            for (long i = 0; i < STAT_NUMSTATS; ++i)
                m_Stat[s][i] = static_cast<float>((s + 1) * i);
            f.DisplayScore = static_cast<float>((s + 1) * 10000);
            Candidate = (s + 1) * 10000;
        }
        if (Candidate > m_MaxScore)
            m_MaxScore = Candidate;
        m_Stat[s][STAT_SCORE] = std::floor(f.DisplayScore);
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
        m_Stat[Row][STAT_SCORE] = static_cast<float>(m_Performance.TeamScore[Team]);
        m_Stat[Row][STAT_ACCURACY] = static_cast<float>(m_Performance.TeamRating[Team]);
        m_PersonalBest[Row] = false;
    }
    m_StageStartTime = h.Now();
}

void tScreenResults::NextStage(long Delta)
{
    if (m_Stage == STAGE_LASTRESULTS)
        return;
    tHost& h = Host();
    m_StageStartTime = h.Now();
    m_Stage = static_cast<tStage>(m_Stage + Delta);
    m_ShowWinLose = m_Stage == STAGE_WINLOSEDRAW && m_TeamWin[0] != m_TeamWin[1];
    m_ShowDraw = m_Stage == STAGE_WINLOSEDRAW && m_TeamWin[0] == m_TeamWin[1];
    if (m_Stage == STAGE_WINLOSEDRAW)
        h.PlaySound("winning");
}

void tScreenResults::UpdateRow(long s, float Speed, bool& rDone)
{
    tHost& h = Host();
    const long r = m_RevealStat;
    m_DisplayStat[s][r] = tScreenHUD::UpdateValue(static_cast<long>(m_Stat[s][r]), m_DisplayStat[s][r], Speed);
    if (m_DisplayStat[s][r] != m_Stat[s][r])
        rDone = false;
    const tSlotFigures& f = m_Performance.Slot[s];
    const float Max = m_Performance.HasSong ? static_cast<float>(f.MaxRating + f.TotalMaxRating) : 100.0f;
    m_DisplayStat[s][STAT_ACCURACY] =
        Accuracy(m_DisplayStat[s][STAT_OK], m_DisplayStat[s][STAT_GOOD], m_DisplayStat[s][STAT_PERFECT], Max);
    m_Stat[s][STAT_ACCURACY] = Accuracy(m_Stat[s][STAT_OK], m_Stat[s][STAT_GOOD], m_Stat[s][STAT_PERFECT], Max);
    // Nobody scored: an empty slider rather than a division by zero.
    m_DisplayStat[s][STAT_SCORESLIDER] =
        m_MaxScore != 0 ? 1000.0f * m_DisplayStat[s][STAT_SCORE] / static_cast<float>(m_MaxScore) : 0.0f;
    if (r != STAT_SCORE)
        return;
    bool Best = true;
    if (m_Performance.HasSong)
        Best = !h.InDanceMix() && UpdateHighScores(s, false);
    if (Best && !m_PersonalBest[s])
        h.PlaySound("thumbup");
    m_PersonalBest[s] = Best;
}

void tScreenResults::Update()
{
    tHost& h = Host();
    const uint32_t Now = h.Now();
    if (m_Stage == STAGE_WINLOSEDRAW)
    {
        if (Now - m_StageStartTime > ANNOUNCE_MS)
            NextStage(1);
        return;
    }
    if (!h.BlurAtTarget())
        return;
    bool Done = true;
    const float Speed = m_RevealStat < STAT_SCORE ? STAT_SPEED : SCORE_SPEED;
    for (long s = 0; s < 4; ++s)
    {
        if (m_Performance.HasSong && !h.IsActive(s))
            continue;
        UpdateRow(s, Speed, Done);
    }
    for (long i = STAT_FIRSTSTAT; i < STAT_NUMSTATS; ++i)
    {
        if (i == STAT_ACCURACY || i == STAT_SCORE)
            continue;
        m_DisplayStat[4][i] = m_DisplayStat[0][i] + m_DisplayStat[1][i];
        m_DisplayStat[5][i] = m_DisplayStat[2][i] + m_DisplayStat[3][i];
    }
    for (long Team = 0; Team < 2; ++Team)
    {
        const long Row = 4 + Team, a = 2 * Team, b = 2 * Team + 1;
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
        m_DisplayStat[Row][STAT_ACCURACY] *= 0.5f;
        m_DisplayStat[Row][STAT_SCORESLIDER] *= 0.5f;
    }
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

    if (m_RevealStat <= STAT_SCORE || m_CheckedHighScores)
        return;
    const long Sub = h.SubGameMode();
    const bool Party = h.RootGameMode() == ROOTGAMEMODE_PARTY;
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
        if (static_cast<int32_t>(Now - m_DisplayTeamWinsTime) < static_cast<int32_t>(ANNOUNCE_MS))
            return;
        if (DecidedByScore(Sub))
            for (long Team = 0; Team < 2; ++Team)
                h.SetTeamWins(Team, h.GetTeamWins(Team) + m_TeamWin[Team]);
        if (Party && PartyFinished())
            h.Unlock(ACH_PARTY_ON);
        NextStage(1);
    }
    else if (m_Stage == STAGE_LASTRESULTS)
    {
        m_AllowReplay = !(Party && PartyFinished());
        m_AllowContinue = true;
        bool Any = false;
        for (long s = 0; s < 4; ++s)
            if (h.IsActive(s) && !h.InDanceMix())
                Any = UpdateHighScores(s, true) || Any;
        if (Any)
            h.SaveProgress();
        m_CheckedHighScores = true;
    }
}

bool tScreenResults::UpdateHighScores(long Slot, bool Write)
{
    tHost& h = Host();
    bool Lead = false, Backing = false;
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
        if (!h.RehearsingWholeSong())
            return false;
        if (h.HasActiveProfile(Slot) && Lead && Backing)
            h.SetBackingAndLeadCompleted(Slot, ID);
    }
    if (!h.HasActiveProfile(Slot))
        return false;
    const bool SlotBacking = h.IsBacking(Slot);
    const long Best = m_Performance.HasSong ? h.GetProfileScore(Slot, ID, SlotBacking, h.GetDifficulty()) : Slot * 5000;
    const long Score = static_cast<long>(m_DisplayStat[Slot][STAT_SCORE]);
    const long Percent = static_cast<long>(m_DisplayStat[Slot][STAT_ACCURACY]);
    if (Lead && Backing)
        h.SetBackingAndLeadCompleted(Slot, ID);
    if (h.SubGameMode() == SUBGAMEMODE_KNOWYOURSONG && Percent >= 50 && Lead)
        h.Unlock(ACH_KNOW_YOUR_SONG);
    if (Percent == 100 && !SlotBacking)
        h.Unlock(ACH_PITCH_PERFECT);
    if (Score <= Best)
        return false;
    if (Write && m_Performance.HasSong)
        h.SetProfileScoreAndPercent(Slot, ID, SlotBacking, h.GetDifficulty(), Score, Percent);
    return true;
}
