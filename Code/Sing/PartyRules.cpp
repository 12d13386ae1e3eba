/*
 * Keeps the rules of the party modes: lives, the tug-of-war rope, the judges' meter and the bomb.
 * Score turns a line's rating into lives, momentum or a pass of the bomb; the updates then move
 * the meter, the rope or the fuse, and GameModeEarlyExit tells whether the song should end. Clock,
 * random numbers, sounds and the screen are reached through m_rHost. Bomb play needs
 * InitPassTheBomb first and has its own updates, UpdatePassTheBomb and AnimateTheBomb, as
 * UpdateTime leaves that mode out. Last man standing and tug of war share m_Won and m_WinTime.
 */
#include "Code/Sing/PartyRules.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The judges' momentum per rating (miss, OK, good, an unused index 3, perfect) for each group round: later rounds
// punish misses harder and reward good lines less.
constexpr float kMomentumChangePerLevel[tPartyRules::JUDGE_ROUNDS][5] = {
    {-6.0f, -2.0f, 2.0f, 0.0f, 6.0f},  {-8.0f, -3.0f, 2.0f, 0.0f, 5.0f},  {-8.0f, -3.0f, 1.0f, 0.0f, 5.0f},
    {-8.0f, -4.0f, 1.0f, 0.0f, 4.0f},  {-8.0f, -4.0f, 1.0f, 0.0f, 4.0f},  {-8.0f, -4.0f, 1.0f, 0.0f, 3.0f},
    {-8.0f, -4.0f, 1.0f, 0.0f, 3.0f},  {-10.0f, -4.0f, 1.0f, 0.0f, 3.0f}, {-12.0f, -6.0f, 0.0f, 0.0f, 3.0f},
    {-16.0f, -8.0f, 0.0f, 0.0f, 3.0f},
};

// Both dampings apply once per update, whatever time has passed: at 0.999 the rope's momentum
// halves in about 693 updates, at 0.994 the judges' in about 115.
constexpr float kTOWDamping = 0.999f;
// Momentum between -0.5 and 0.5 counts as nobody pulling. The kick of 0.7 lies outside that band
// and needs about 337 updates to decay into it; a kick inside the band would be drawn anew at
// every update.
constexpr float kTOWKickRegion = 0.5f;
constexpr float kTOWKickSize = 0.7f;
constexpr float kTOWMarkerScale = 0.025f;
constexpr float kJudgeDamping = 0.994f;
// The most the shown momentum moves per update, so a jump of 6 is spread over dozens of updates.
constexpr float kJudgeDisplayStep = 0.1f;
constexpr long kJudgeFrameCap = 50;
constexpr long kJudgeCrossGrace = 10000;
const char* const kTeamColour[2] = {"red", "blue"};
const char* const kBombTexture = "\\\\gui\\hud\\bomb_%02d";
const char* const kExplosionTexture = "\\\\gui\\hud\\bomb_exp_%02d";

// Engine angles: 4096 steps a turn.
float TableSin(long Angle)
{
    return std::sin(static_cast<float>(Angle & 4095) * (6.28318530718f / 4096.0f));
}
float TableCos(long Angle)
{
    return std::cos(static_cast<float>(Angle & 4095) * (6.28318530718f / 4096.0f));
}
} // namespace

tPartyRules::tPartyRules(tHost& rHost) : m_rHost(rHost)
{
    std::memset(m_TeamIcon, 0, sizeof m_TeamIcon);
    std::memset(m_BombTexture, 0, sizeof m_BombTexture);
    std::memset(m_ExplosionTexture, 0, sizeof m_ExplosionTexture);
    std::memset(m_szNextPlayerString, 0, sizeof m_szNextPlayerString);
    m_nNextPlayerColour = 0;
    std::memset(m_TeamPlayers, -1, sizeof m_TeamPlayers);
    m_DebugEarlyExit = false;
    // This call and InitJudges already ask the host for active slots and a random number, so the
    // host must be ready before the rules are made.
    ResetScores();
    InitJudges(0);
    m_nBombLives[0] = m_nBombLives[1] = 0;
    m_nNumTeamPlayers[0] = m_nNumTeamPlayers[1] = 0;
    m_nNextBombPlayer[0] = m_nNextBombPlayer[1] = 0;
    m_nCurrentBombSlot = 0;
    m_bExplodingBomb = false;
    m_nPassBombTimeRemaining = BOMB_TIME_MS;
    m_nLastPassTheBombUpdate = 0;
    m_BombAnimTime = 0.0f;
    m_BombVisible[0] = m_BombVisible[1] = 0;
    m_ExplosionVisible[0] = m_ExplosionVisible[1] = 0;
    m_nBombFrame = m_nExplosionFrame = 1;
    m_nBombFrameTimeRemaining = m_nFrameTimeRemaining = 0;
}

void tPartyRules::ResetScores()
{
    for (long s = 0; s < 4; ++s)
    {
        m_DisplayLives[s] = m_rHost.IsActive(s) ? MAX_LIVES : 0;
        m_InvincibleUntil[s] = 0;
        m_CurentlyInvincible[s] = false;
        m_DisplayInvincible[s] = 0;
    }
    m_LastLoseLifeTime = -1;
    m_Won = m_AWin = m_BWin = 0;
    m_WinTime = 0;
    m_WinAnimPlayed = false;
    m_TOW_Momentum = m_TOW_Position = 0.0f;
    // Crosses are cleared here and not in InitJudges, so setting up a round alone keeps them.
    m_Crosses = 0;
    m_rHost.AllowTOWAnim(false);
}

long tPartyRules::ActivePlayers()
{
    long n = 0;
    for (long s = 0; s < 4; ++s)
        n += m_rHost.IsActive(s) ? 1 : 0;
    return n;
}

// ---- judges ----

void tPartyRules::InitJudges(long Round)
{
    // The round indexes a table of ten rows and scales the meter, the crowd level and the tolerance: a later round
    // plays the last row's rules instead of reading past the table or giving a tolerance below zero.
    if (Round < 0)
        Round = 0;
    if (Round >= JUDGE_ROUNDS)
        Round = JUDGE_ROUNDS - 1;
    m_Judge_Momentum = m_Judge_DisplayMomentum = 0.0f;
    // In hundredths of the meter, so that round 5's level is 3500 and not a float's 3499.
    const long Max = static_cast<long>(JUDGE_MAX_POSITION);
    // The meter starts at 50% in round 0 and 86% in round 9, while the level to stay above rises
    // from 10% to 55% and the largest tolerance falls from 10000 to 4600.
    m_Judge_Position = static_cast<float>(Max * (50 + 4 * Round) / 100);
    m_Judge_AcceptableCrowdLevel = Max * (10 + 5 * Round) / 100;
    m_Judge_MaxTollerance = 10000 - 600 * Round;
    const long Half = m_Judge_MaxTollerance / 2;
    m_Judge_Tollerance = Half + m_rHost.Random(Half);
    m_Judge_InvincibleUntil = 0;
    for (int i = 0; i < 5; ++i)
        m_Judge_MomentumChange[i] = kMomentumChangePerLevel[Round][i];
    m_bJudgeUpdated = false;
    m_LastJudgeUpdate = 0;
}

void tPartyRules::UpdateJudges(long Time, long LastScoredTime)
{
    const uint32_t Now = m_rHost.Now();
    long Elapsed = m_bJudgeUpdated ? static_cast<long>(Now - m_LastJudgeUpdate) : 0;
    if (Elapsed > kJudgeFrameCap)
        Elapsed = kJudgeFrameCap;
    // Kept up even while the meter stands still, so that the standstill is not charged to the
    // tolerance afterwards.
    m_LastJudgeUpdate = Now;
    m_bJudgeUpdated = true;

    const long Round = m_rHost.GetGroupRound();
    if (Time >= LastScoredTime && !(m_Crosses >= 4 && Round < 5))
    {
        m_Judge_Momentum *= kJudgeDamping;
        // The real momentum fades while the shown one follows in small steps; only the shown one
        // moves the meter, so a rating takes effect gradually.
        const float Gap = m_Judge_Momentum - m_Judge_DisplayMomentum;
        if (Gap > kJudgeDisplayStep)
            m_Judge_DisplayMomentum += kJudgeDisplayStep;
        else if (Gap < -kJudgeDisplayStep)
            m_Judge_DisplayMomentum -= kJudgeDisplayStep;
        else
            m_Judge_DisplayMomentum = m_Judge_Momentum;
        m_Judge_Position += m_Judge_DisplayMomentum;
        if (m_Judge_Position < 0.0f)
            m_Judge_Position = 0.0f;
        if (m_Judge_Position > JUDGE_MAX_POSITION)
            m_Judge_Position = JUDGE_MAX_POSITION;

        tBar Meter;
        if (m_rHost.GetMeter(Meter))
        {
            // Left and Right bound the marker's centre, so that its edges stay on the bar. With a
            // bar at 100, 400 wide, and a marker of 20 they are 110 and 490; at half the meter the
            // centre is 300 and the left edge 290.
            const long Left = Meter.BarX + Meter.MarkerWidth / 2;
            const long Right = Meter.BarX + Meter.BarWidth - Meter.MarkerWidth / 2;
            m_rHost.SetMeterX(
                Left + static_cast<long>(static_cast<float>(Right - Left) * m_Judge_Position / JUDGE_MAX_POSITION) -
                Meter.MarkerWidth / 2);
        }
        // At the bottom the remaining downward pull is dropped, so the next good line lifts the
        // meter without paying it off first.
        if (m_Judge_Position <= 0.0f)
            m_Judge_Momentum = m_Judge_DisplayMomentum = 0.0f;
        // Time below the level adds up: climbing above it stops the loss but does not refill the
        // tolerance, which only a cross or InitJudges does.
        if (m_Judge_Position < static_cast<float>(m_Judge_AcceptableCrowdLevel) && m_rHost.LeadLineShown() &&
            Time > m_Judge_InvincibleUntil)
        {
            m_Judge_Tollerance -= Elapsed;
            if (m_Judge_Tollerance <= 0)
            {
                m_Judge_Momentum = m_Judge_DisplayMomentum = 0.0f;
                const long Half = m_Judge_MaxTollerance / 2;
                m_Judge_Tollerance = Half + m_rHost.Random(Half);
                ++m_Crosses;
                m_Judge_InvincibleUntil = Time + kJudgeCrossGrace;
                // From round 5 on crosses still count but make no sound, and GameModeEarlyExit
                // does not cut those rounds short for them.
                if (Round < 5)
                    m_rHost.PlaySound("buzzer");
            }
        }
    }
    if (m_rHost.HasSingController())
        m_rHost.UpdateCrowd(m_Judge_Position / JUDGE_MAX_POSITION, m_Judge_Momentum < 0.0f ? -1 : 1);
}

void tPartyRules::SetCheatRating(long Stars)
{
    // Below 4 stars the terms cancel and Level is 1: 2 stars give 2 crosses and a meter at 60%. 4
    // stars give the same meter without crosses, 5 a full one; 6 or more put Level above 2 and
    // empty the meter.
    const long Crosses = Stars < 4 ? 4 - Stars : 0;
    const long Level = Stars - 3 + Crosses;
    if (Level == 2)
        m_Judge_Position = JUDGE_MAX_POSITION;
    else if (Level == 1)
        m_Judge_Position = 0.6f * JUDGE_MAX_POSITION;
    else
        m_Judge_Position = 0.0f;
    m_Crosses = Crosses;
}

// ---- per line ----

bool tPartyRules::Score(long Slot, long Rating, long CurrentTime, long PerfectRun, bool CountIn)
{
    // False means that the rating did not count: a slot Valid refuses, a decided game or, below, a
    // player without lives.
    if (!Valid(Slot) || m_Won != 0)
        return false;
    switch (m_rHost.SubGameMode())
    {
    case SUBGAMEMODE_LASTMANSTANDING:
        if (m_DisplayLives[Slot] <= 0)
            return false;
        // A miss costs a life unless the slot is invincible. CalcInvincibleDisplay refreshes that
        // flag, so the grace set below holds from the next UpdateTime on. Every third perfect line
        // of a run gives a life back, up to MAX_LIVES.
        if (Rating == 0 && !m_CurentlyInvincible[Slot])
        {
            --m_DisplayLives[Slot];
            if (m_DisplayLives[Slot] > 0)
            {
                if (m_LastLoseLifeTime != CurrentTime)
                    m_rHost.PlaySound("loselife");
                m_LastLoseLifeTime = CurrentTime;
                SetInvincible(Slot, CurrentTime);
            }
            else
                m_rHost.PlaySound("lifeover");
        }
        else if (Rating == 4 && PerfectRun > 0 && PerfectRun % 3 == 0 && m_DisplayLives[Slot] < MAX_LIVES)
            ++m_DisplayLives[Slot];
        return true;
    case SUBGAMEMODE_TUGOFWAR:
        if (Rating > 0)
        {
            const long Team = Slot / 2;
            // A lone player pulls double to match a pair, and team 0 pulls towards negative: slot
            // 2 alone with rating 3 adds 6, slot 0 with a partner and rating 4 adds -4.
            const bool Pair = m_rHost.IsActive(Team * 2) && m_rHost.IsActive(Team * 2 + 1);
            const float m = (Pair ? 1.0f : 2.0f) * (Team == 0 ? -1.0f : 1.0f);
            m_TOW_Momentum += m * static_cast<float>(Rating);
        }
        return true;
    case SUBGAMEMODE_JUDGED:
    case SUBGAMEMODE_GROUPCOOP:
        if (Rating >= 0 && Rating < 5)
        {
            // Each player brings an equal share, so a full group moves the meter no more than one
            // singer: in round 0 a miss by one of four costs 1.5.
            const long n = ActivePlayers();
            m_Judge_Momentum += m_Judge_MomentumChange[Rating] / static_cast<float>(n > 0 ? n : 1);
        }
        return true;
    case SUBGAMEMODE_PASSTHEBOMB:
        // A perfect line passes the bomb, but not in a count-in and not during an explosion, which
        // passes it on itself when it is over.
        if (Rating == 4 && !CountIn && !m_bExplodingBomb)
        {
            m_rHost.PlaySound("pass_bomb_next");
            PassTheBomb(true);
        }
        return true;
    default:
        return true;
    }
}

// ---- last man standing ----

void tPartyRules::SetInvincible(long Slot, long CurrentTime)
{
    if (!Valid(Slot))
        return;
    const long Span = m_rHost.InvincibleSpan(Slot);
    m_InvincibleUntil[Slot] = Span >= 0 ? static_cast<unsigned long>(CurrentTime + Span) : 0;
}

void tPartyRules::CalcInvincibleDisplay(unsigned long Now)
{
    for (long s = 0; s < 4; ++s)
    {
        m_CurentlyInvincible[s] = Now <= m_InvincibleUntil[s];
        if (!m_CurentlyInvincible[s])
        {
            m_DisplayInvincible[s] = 0;
            continue;
        }
        // The display blinks in its last second: 750 left gives 7, odd and shown; 650 gives 6,
        // even and hidden.
        const unsigned long Left = m_InvincibleUntil[s] - Now;
        m_DisplayInvincible[s] = Left > 999 ? 1 : static_cast<long>((Left / 100) & 1);
    }
}

// ---- tug of war ----

void tPartyRules::UpdateTOW(long Time, long LastScoredTime)
{
    if (m_Won == 0)
    {
        if (Time < LastScoredTime)
            return;
        m_TOW_Momentum *= kTOWDamping;
        if (Time > static_cast<long>(m_rHost.FirstMoveStarts()) && m_TOW_Momentum > -kTOWKickRegion &&
            m_TOW_Momentum < kTOWKickRegion)
        {
            // A rope nobody pulls hard is tugged by the crowd, mostly back towards the middle.
            m_rHost.AllowTOWAnim(true);
            float Direction = m_TOW_Position < 0.0f ? 1.0f : -1.0f;
            if (m_rHost.Random(1000) > 700)
                Direction = -Direction;
            m_TOW_Momentum = kTOWKickSize * Direction;
        }
        m_TOW_Position += m_TOW_Momentum;
        tBar Rope;
        if (m_rHost.GetRope(Rope))
        {
            // The rope is centred on the marker and shifted by its position; x is its left edge,
            // hence the half width taken off.
            const long x = Rope.MarkerX + Rope.MarkerWidth / 2 + static_cast<long>(m_TOW_Position * kTOWMarkerScale) -
                           Rope.BarWidth / 2;
            m_rHost.SetRopeX(x);
            if (x > Rope.RangeWidth / 2 || x < -(Rope.RangeWidth / 2))
                CalculateTOWWin();
        }
        return;
    }
    // Once decided, only the fall is played: a new picture every 100 ms up to the fifth, which
    // stays. 250 ms gives picture 3.
    const uint32_t Since = m_rHost.Now() - m_WinTime;
    long Frame = static_cast<long>(Since / 100) + 1;
    if (Frame > 5)
        Frame = 5;
    for (int Team = 0; Team < 2; ++Team)
    {
        char Name[TEXTURE_SIZE];
        std::snprintf(Name, sizeof Name, "//gui/hud/tow_fall_%s_%02ld", kTeamColour[Team], Frame);
        if (m_rHost.BitmapExists(Name))
            std::snprintf(m_TeamIcon[Team], sizeof m_TeamIcon[Team], "%s", Name);
    }
    if (Since > DECIDED_END_MS)
        m_WinAnimPlayed = true;
}

// Reached from UpdateTOW when the rope leaves its range, or from GameModeEarlyExit when the song
// ends first. In the second case the rope may be short of TOW_WIN_POSITION on both sides: the game
// is then decided with no winner and an empty mask.
void tPartyRules::CalculateTOWWin()
{
    m_Won = 1;
    for (int Team = 0; Team < 2; ++Team)
    {
        char Name[TEXTURE_SIZE];
        std::snprintf(Name, sizeof Name, "//gui/hud/tow_win_icon_%s", kTeamColour[Team]);
        if (m_rHost.BitmapExists(Name))
            std::snprintf(m_TeamIcon[Team], sizeof m_TeamIcon[Team], "%s", Name);
    }
    m_AWin = m_TOW_Position <= -TOW_WIN_POSITION ? 1 : 0;
    m_BWin = m_TOW_Position >= TOW_WIN_POSITION ? 1 : 0;
    // The mask has one bit per slot and names a team by its first slot: 1 is slot 0, 4 is slot 2.
    m_rHost.SetWinningSlots((m_AWin != 0 ? 1 : 0) | (m_BWin != 0 ? 4 : 0));
    m_WinTime = m_rHost.Now();
    m_rHost.ProcessScreen();
    m_rHost.PlaySound("tugwin");
}

// ---- the frame and the end ----

void tPartyRules::UpdateTime(long Time, long LastScoredTime)
{
    switch (m_rHost.SubGameMode())
    {
    case SUBGAMEMODE_LASTMANSTANDING:
        CalcInvincibleDisplay(static_cast<unsigned long>(Time));
        break;
    case SUBGAMEMODE_TUGOFWAR:
        UpdateTOW(Time, LastScoredTime);
        break;
    case SUBGAMEMODE_JUDGED:
    case SUBGAMEMODE_GROUPCOOP:
        UpdateJudges(Time, LastScoredTime);
        break;
    default:
        break;
    }
}

// Returns true when the song should end; Running is false when it has run out. More than a query:
// it hands the winners or the crowd's ending to the host and can itself decide last man standing
// and tug of war.
bool tPartyRules::GameModeEarlyExit(bool Running)
{
    if (m_DebugEarlyExit)
    {
        Running = false;
        m_rHost.DebugEarlyExitForces();
        m_DebugEarlyExit = false;
    }
    switch (m_rHost.SubGameMode())
    {
    case SUBGAMEMODE_JUDGED:
    case SUBGAMEMODE_GROUPCOOP:
        if (!Running)
        {
            // Crosses outweigh a high meter: three of them give 2 even above 80%, which otherwise
            // gives 4. Level 1 is kept for a round cut short below.
            long Level = 3;
            if (m_Crosses >= 3)
                Level = 2;
            else if (m_Judge_Position / JUDGE_MAX_POSITION > 0.8f)
                Level = 4;
            m_rHost.EndCrowd(Level);
            return true;
        }
        if (m_Crosses >= 3 && m_rHost.GetGroupRound() < 5)
        {
            m_rHost.EndCrowd(1);
            return true;
        }
        return false;
    case SUBGAMEMODE_LASTMANSTANDING:
        if (m_Won == 0)
        {
            // The mask collects the leaders, ties included: lives of 2, 0, 2 and 1 give slots 0
            // and 2, so 5. First and Last suffice to see whether the survivors all sit in one
            // team's pair of slots.
            long First = -1, Last = -1, Count = 0, Most = 0;
            int Mask = 0;
            for (long s = 0; s < 4; ++s)
            {
                if (!m_rHost.IsActive(s) || m_DisplayLives[s] <= 0)
                    continue;
                if (First < 0)
                    First = s;
                Last = s;
                ++Count;
                if (m_DisplayLives[s] > Most)
                {
                    Most = m_DisplayLives[s];
                    Mask = 1 << s;
                }
                else if (m_DisplayLives[s] == Most)
                    Mask |= 1 << s;
            }
            // In a party the teams play: survivors all of one team have won.
            if (m_rHost.RootGameMode() == ROOTGAMEMODE_PARTY && Count > 0 && (First >= 2 || Last < 2))
                Count = 1;
            m_rHost.SetWinningSlots(Mask);
            // Deciding does not end a running song: later calls wait until DECIDED_END_MS has
            // passed since m_WinTime.
            if (Count <= 1 || !Running)
            {
                m_Won = 1;
                m_WinTime = m_rHost.Now();
            }
            return !Running;
        }
        return m_rHost.Now() - m_WinTime > DECIDED_END_MS;
    case SUBGAMEMODE_TUGOFWAR:
        if (m_Won == 0 && !Running)
            CalculateTOWWin();
        return m_WinAnimPlayed || !Running;
    default:
    {
        long Best = 0;
        // Lets the first active slot set Best whatever its score; from 0 alone, scores that are
        // all negative would leave no winner.
        bool Any = false;
        for (long s = 0; s < 4; ++s)
        {
            if (!m_rHost.IsActive(s))
                continue;
            const long Shown = m_rHost.GetShownScore(s);
            if (!Any || Shown > Best)
                Best = Shown;
            Any = true;
        }
        int Mask = 0;
        for (long s = 0; s < 4; ++s)
            if (m_rHost.IsActive(s) && m_rHost.GetShownScore(s) == Best)
                Mask |= 1 << s;
        m_rHost.SetWinningSlots(Mask);
        return !Running;
    }
    }
}

// ---- pass the bomb ----

long tPartyRules::ActiveTeamsRemaining() const
{
    return (m_nBombLives[0] > 0 ? 1 : 0) + (m_nBombLives[1] > 0 ? 1 : 0);
}

long tPartyRules::GetNextPlayerSlot(long Team) const
{
    Team &= 1;
    if (m_nNumTeamPlayers[Team] <= 0)
        return -1;
    return m_TeamPlayers[Team][m_nNextBombPlayer[Team]];
}

void tPartyRules::InitPassTheBomb()
{
    std::memset(m_TeamPlayers, -1, sizeof m_TeamPlayers);
    for (int Team = 0; Team < 2; ++Team)
    {
        m_nBombLives[Team] = BOMB_LIVES;
        m_nNumTeamPlayers[Team] = 0;
        m_nNextBombPlayer[Team] = 0;
        m_ExplosionVisible[Team] = 0;
    }
    for (long s = 0; s < 4; ++s)
    {
        // Active slots without members are left out of the lists. Slots 0 and 1 go to team 0, 2
        // and 3 to team 1.
        if (!m_rHost.IsActive(s) || m_rHost.GetNumMembers(s) < 1)
            continue;
        const long Team = s / 2;
        m_TeamPlayers[Team][m_nNumTeamPlayers[Team]++] = static_cast<signed char>(s);
    }
    m_bExplodingBomb = false;
    m_nPassBombTimeRemaining = BOMB_TIME_MS + static_cast<unsigned long>(m_rHost.Random(BOMB_TIME_RANGE_MS));
    m_nLastPassTheBombUpdate = m_rHost.Now();
    SetRandomStarter();
}

void tPartyRules::ShowBomb()
{
    m_BombVisible[m_nCurrentBombSlot] = 1;
    m_BombVisible[1 - m_nCurrentBombSlot] = 0;
}

void tPartyRules::EndBombGame()
{
    SetWinningTeamForPassTheBomb();
    m_rHost.OpenResults();
}

void tPartyRules::SetRandomStarter()
{
    if (ActiveTeamsRemaining() < 2)
    {
        m_nCurrentBombSlot = 0;
        EndBombGame();
        return;
    }
    m_nCurrentBombSlot = m_rHost.Random(ActiveTeamsRemaining()) & 1;
    ShowBomb();
    // A team without players (nobody active on its side) hands the microphone to nobody: its bomb burns down.
    m_rHost.SetSingingSlot(GetNextPlayerSlot(m_nCurrentBombSlot));
    m_BombAnimTime = 0.0f;
    SetNextPlayerStr();
    InitBombTexture();
}

void tPartyRules::PassTheBomb(bool Animate)
{
    if (ActiveTeamsRemaining() < 2)
    {
        EndBombGame();
        return;
    }
    const long Previous = m_nCurrentBombSlot;
    m_nCurrentBombSlot = 1 - Previous;
    ShowBomb();
    if (Animate)
    {
        m_BombAnimTime = 1.0f;
        // A step of no time puts the bomb at the start of its flight at once.
        AnimateTheBomb(0.0f);
    }
    // The team giving the bomb away moves on to its next player now, so its partner sings when the
    // bomb returns: after slot 0 comes slot 1.
    SetNextPlayerForSlot(Previous);
    m_rHost.SetSingingSlot(GetNextPlayerSlot(m_nCurrentBombSlot));
    SetNextPlayerStr();
    InitBombTexture();
}

void tPartyRules::SetNextPlayerForSlot(long Team)
{
    Team &= 1;
    if (m_nNumTeamPlayers[Team] < 2)
        return;
    if (++m_nNextBombPlayer[Team] >= m_nNumTeamPlayers[Team])
        m_nNextBombPlayer[Team] = 0;
}

void tPartyRules::SetNextPlayerStr()
{
    if (ActiveTeamsRemaining() < 2)
    {
        std::snprintf(m_szNextPlayerString, sizeof m_szNextPlayerString, " ");
        return;
    }
    const long Slot = GetNextPlayerSlot(m_nCurrentBombSlot);
    if (Slot < 0)
        std::snprintf(m_szNextPlayerString, sizeof m_szNextPlayerString, " ");
    else
    {
        m_nNextPlayerColour = m_rHost.SlotColourID(Slot);
        std::snprintf(m_szNextPlayerString, sizeof m_szNextPlayerString, "%ld", Slot + 1);
    }
}

void tPartyRules::SetWinningTeamForPassTheBomb()
{
    if (m_rHost.SubGameMode() != SUBGAMEMODE_PASSTHEBOMB || m_nBombLives[0] == m_nBombLives[1])
        return;
    const long Team = m_nBombLives[0] > m_nBombLives[1] ? 0 : 1;
    int Mask = 0;
    for (long i = 0; i < m_nNumTeamPlayers[Team]; ++i)
        Mask |= 1 << m_TeamPlayers[Team][i];
    m_rHost.SetWinningSlots(Mask);
}

void tPartyRules::UpdatePassTheBomb()
{
    const uint32_t Now = m_rHost.Now();
    if (!m_rHost.HasSingController() || m_rHost.IsPaused() || !m_rHost.LeadLineShown())
    {
        // The fuse burns only while lines are being sung.
        m_nLastPassTheBombUpdate = Now;
        return;
    }
    const unsigned long dt = Now - m_nLastPassTheBombUpdate;
    m_nLastPassTheBombUpdate = Now;
    // The explosion is tested before the fuse, so the new fuse drawn at the blast does not burn
    // until the explosion is over.
    if (m_bExplodingBomb)
        UpdateExplosion(dt);
    else if (dt >= m_nPassBombTimeRemaining)
    {
        StartExplosion();
        m_nPassBombTimeRemaining = BOMB_TIME_MS + static_cast<unsigned long>(m_rHost.Random(BOMB_TIME_RANGE_MS));
    }
    else
    {
        m_nPassBombTimeRemaining -= dt;
        UpdateBombTexture(dt);
    }
}

void tPartyRules::InitBombTexture()
{
    m_nBombFrame = 1;
    m_nBombFrameTimeRemaining = BOMB_FRAME_MS;
    for (int Team = 0; Team < 2; ++Team)
        std::snprintf(m_BombTexture[Team], sizeof m_BombTexture[Team], kBombTexture, int(m_nBombFrame));
}

void tPartyRules::UpdateBombTexture(unsigned long dt)
{
    // Without this test a fuse of 11000 or more would make the unsigned subtraction below wrap to
    // a huge speed.
    if (m_nPassBombTimeRemaining >= 10000 || m_bExplodingBomb)
        return;
    // The fuse runs faster as the explosion nears.
    const unsigned long Speed = (10 - m_nPassBombTimeRemaining / 1000) / 2;
    // Whole divisions make Speed 0 from 9000 up, 1 at 8000 and 5 under 1000. At most one picture
    // changes per call, and time left over is dropped.
    if (dt * Speed >= m_nBombFrameTimeRemaining)
    {
        m_nBombFrame = m_nBombFrame % BOMB_FRAMES + 1;
        m_nBombFrameTimeRemaining = BOMB_FRAME_MS;
        std::snprintf(m_BombTexture[m_nCurrentBombSlot], sizeof m_BombTexture[0], kBombTexture, int(m_nBombFrame));
    }
    else
        m_nBombFrameTimeRemaining -= dt * Speed;
}

void tPartyRules::StartExplosion()
{
    m_nExplosionFrame = 1;
    m_nFrameTimeRemaining = BOMB_FRAME_MS;
    m_bExplodingBomb = true;
    m_rHost.PlaySound("pass_bomb_explode");
    std::snprintf(m_ExplosionTexture, sizeof m_ExplosionTexture, kExplosionTexture, int(m_nExplosionFrame));
    m_BombVisible[m_nCurrentBombSlot] = 0;
    m_ExplosionVisible[m_nCurrentBombSlot] = 1;
    // The life goes as the blast starts, but the bomb stays with this team until UpdateExplosion
    // has played it out.
    if (m_nBombLives[m_nCurrentBombSlot] > 0)
        --m_nBombLives[m_nCurrentBombSlot];
}

void tPartyRules::UpdateExplosion(unsigned long dt)
{
    if (m_nFrameTimeRemaining == 0)
        return;
    if (dt < m_nFrameTimeRemaining)
    {
        m_nFrameTimeRemaining -= dt;
        return;
    }
    ++m_nExplosionFrame;
    m_nFrameTimeRemaining = BOMB_FRAME_MS;
    std::snprintf(m_ExplosionTexture, sizeof m_ExplosionTexture, kExplosionTexture, int(m_nExplosionFrame));
    if (m_nExplosionFrame <= EXPLOSION_FRAMES)
        return;
    m_nFrameTimeRemaining = 0;
    m_ExplosionVisible[0] = m_ExplosionVisible[1] = 0;
    m_bExplodingBomb = false;
    m_rHost.RestScoring();
    // With a single team left the game ends; otherwise the bomb appears at the other team's place
    // without a flight.
    if (ActiveTeamsRemaining() < 2)
        EndBombGame();
    else
        PassTheBomb(false);
}

void tPartyRules::AnimateTheBomb(float FrameSeconds)
{
    if (m_BombAnimTime <= 0.0f)
        return;
    // The time falls from 1 to 0 in a third of a second. The call that reaches 0 still places the
    // bomb, which sets it exactly at the holder's place.
    m_BombAnimTime -= 3.0f * FrameSeconds;
    if (m_BombAnimTime < 0.0f)
        m_BombAnimTime = 0.0f;
    float FromX, FromY, ToX, ToY;
    m_rHost.GetBombPosition(1 - m_nCurrentBombSlot, FromX, FromY);
    m_rHost.GetBombPosition(m_nCurrentBombSlot, ToX, ToY);
    // The bomb flies on an arc from the other team's place to the holder's, easing in and out.
    const long a = static_cast<long>(2048.0f * m_BombAnimTime);
    // At time 1, s is 1 and f is 0, the start. At 0.5 both are 0.5 and the arc is at its full 0.2
    // of the screen height. At 0, s is 0 and f is 1, the holder's place.
    const float s = a < 1024 ? 0.5f * TableSin(a) : 1.0f - 0.5f * TableSin(a);
    const long b = static_cast<long>(2048.0f * s);
    const float f = 0.5f * (1.0f + TableCos(b));
    const float x = FromX + (ToX - FromX) * f;
    const float y = FromY + (ToY - FromY) * f - 0.2f * m_rHost.ScreenHeight() * TableSin(b);
    m_rHost.PlaceBomb(m_nCurrentBombSlot, static_cast<long>(x), static_cast<long>(y));
}
