// The rules that turn a song into a contest: lives in last man standing, the rope of tug of war, the judges' meter
// and crosses of the judged and group co-op rounds, the bomb passed between two teams, and who has won when a song
// ends (early or at its end). Classic, mix and know your song have no rule here beyond the highest shown score
// winning.
//
// The rules are logic over numbers: the HUD owns one tPartyRules, hands it each rated line (Score) and each frame
// (UpdateTime, UpdatePassTheBomb, AnimateTheBomb), asks it whether the song is to stop (GameModeEarlyExit) and
// publishes what it exposes (lives, icons, rope and meter positions, bomb textures) in its data store. Everything
// the rules reach outside themselves for (the clock, the random numbers, sounds, the players, the kit driver, the
// crowd, the results screen and the HUD's controls) goes through tPartyRules::tHost, which the HUD implements and
// tests script.
//
// Teams: A is slots 0 and 1, B is slots 2 and 3. Times are milliseconds: system time from the host's clock, game
// time as handed in by the sing controller.
#pragma once

#include "Code/Main/GameModes.h"

#include <cstdint>

class tPartyRules
{
  public:
    using enum tGameModes::tRootGameMode;
    using enum tGameModes::tSubGameMode;

    static constexpr long MAX_LIVES = 10;
    static constexpr unsigned long DECIDED_END_MS = 3000; // a decided game ends this long after the decision
    static constexpr float TOW_WIN_POSITION = 300.0f;
    static constexpr float JUDGE_MAX_POSITION = 10000.0f;
    static constexpr long JUDGE_ROUNDS = 10; // rows of the judges' momentum table; later rounds play the last
    static constexpr long BOMB_LIVES = 3;
    static constexpr unsigned long BOMB_TIME_MS = 30000;       // a bomb burns 30 s ...
    static constexpr unsigned long BOMB_TIME_RANGE_MS = 15000; // ... plus up to 15 s more
    static constexpr unsigned long BOMB_FRAME_MS = 60;
    static constexpr long BOMB_FRAMES = 7;
    static constexpr long EXPLOSION_FRAMES = 14;
    static constexpr int TEXTURE_SIZE = 256;

    // The placement of a bar and its marker, in layout units; the HUD fills it from its controls.
    struct tBar
    {
        long MarkerX = 0, MarkerWidth = 0; // the fixed marker (rope) or the moving marker (meter)
        long BarX = 0, BarWidth = 0;       // the moving control (rope) or the bar (meter)
        long RangeWidth = 0;               // the rope's in-play range
    };

    // What the rules need of the game around them.
    class tHost
    {
      public:
        virtual ~tHost() = default;
        virtual uint32_t Now() = 0;          // the system clock
        virtual long Random(long Range) = 0; // 0 to Range - 1
        virtual void PlaySound(const char* pName) = 0;
        virtual long RootGameMode() = 0;
        virtual long SubGameMode() = 0;
        virtual bool IsActive(long Slot) = 0;
        virtual long GetNumMembers(long Slot) = 0;
        virtual long SlotColourID(long Slot) = 0;  // the slot's colour id (5 red team, 6 blue team in a party)
        virtual long GetShownScore(long Slot) = 0; // the HUD's displayed score
        virtual long GetGroupRound() = 0;
        virtual bool HasSingController() = 0;
        virtual bool IsPaused() = 0;      // the sing controller's pause
        virtual bool LeadLineShown() = 0; // the current lead lyric line is not empty
        // The length of the current lyric page plus the span to the end of the next page of the slot's part; -1
        // without a sing controller and kit driver.
        virtual long InvincibleSpan(long Slot) = 0;
        virtual unsigned long FirstMoveStarts() = 0; // game time of the song's first line
        virtual void SetWinningSlots(int Mask) = 0;
        virtual void OpenResults() = 0;
        virtual void SetSingingSlot(long Slot) = 0; // -1: nobody
        virtual void RestScoring() = 0;             // the controller's scoring waits after an explosion
        virtual void EndCrowd(long Level) = 0;
        virtual void UpdateCrowd(float Fraction, long Direction) = 0;
        virtual bool BitmapExists(const char* pName) = 0;
        virtual void AllowTOWAnim(bool Allow) = 0;
        virtual void ProcessScreen() = 0;
        virtual void DebugEarlyExitForces() = 0; // the fitness totals' early-exit boost
        // The rope's and the meter's controls: false when any of them is missing.
        virtual bool GetRope(tBar& rBar) = 0;
        virtual void SetRopeX(long x) = 0;
        virtual bool GetMeter(tBar& rBar) = 0;
        virtual void SetMeterX(long x) = 0;
        virtual void PlaceBomb(long Team, long x, long y) = 0;
        virtual void GetBombPosition(long Team, float& rx, float& ry) = 0;
        virtual float ScreenHeight() = 0;
    };

    explicit tPartyRules(tHost& rHost);

    // ---- the life of a song ----
    // Lives, the rope, the decision and the crosses back to the start (the HUD's Open).
    void ResetScores();
    // The judges of a group round; rounds past the momentum table's last play its last row.
    void InitJudges(long Round);
    void InitPassTheBomb();

    // ---- per line and per frame ----
    // A rated line of a slot (rating -1, 0, 1, 2 or 4). PerfectRun is the slot's run of perfect lines including
    // this one; CountIn is true during the count-in. False when the slot is no longer scored (out of lives) or the
    // game is decided.
    bool Score(long Slot, long Rating, long CurrentTime, long PerfectRun, bool CountIn);
    void UpdateTime(long Time, long LastScoredTime);
    // True when the song is to stop now; decides the winners.
    bool GameModeEarlyExit(bool Running);
    void UpdatePassTheBomb();
    // The fuse's clock starts again now: time that passed meanwhile does not burn it.
    void RestartBombClock() { m_nLastPassTheBombUpdate = m_rHost.Now(); }
    void AnimateTheBomb(float FrameSeconds);

    // ---- pieces the HUD and the cheats call ----
    void SetInvincible(long Slot, long CurrentTime);
    void CalcInvincibleDisplay(unsigned long Now);
    void CalculateTOWWin();
    void SetCheatRating(long Stars);
    void DebugEarlyExit() { m_DebugEarlyExit = true; }
    void PassTheBomb(bool Animate);
    void SetRandomStarter();
    long ActiveTeamsRemaining() const;
    // Pass the bomb's winners: the team with more lives (a tie leaves the winners as they were).
    void SetWinningTeamForPassTheBomb();

    // ---- what the HUD shows ----
    long GetLives(long Slot) const { return Valid(Slot) ? m_DisplayLives[Slot] : 0; }
    long GetDisplayInvincible(long Slot) const { return Valid(Slot) ? m_DisplayInvincible[Slot] : 0; }
    bool IsInvincible(long Slot) const { return Valid(Slot) && m_CurentlyInvincible[Slot]; }
    bool IsDecided() const { return m_Won != 0; }
    long GetAWin() const { return m_AWin; }
    long GetBWin() const { return m_BWin; }
    const char* GetTeamIcon(long Team) const { return m_TeamIcon[Team & 1]; }
    float GetTOWPosition() const { return m_TOW_Position; }
    float GetTOWMomentum() const { return m_TOW_Momentum; }
    void SetTOWPosition(float p) { m_TOW_Position = p; }
    bool IsWinAnimPlayed() const { return m_WinAnimPlayed; }
    float GetJudgePosition() const { return m_Judge_Position; }
    void SetJudgePosition(float p) { m_Judge_Position = p; }
    float GetJudgeMomentum() const { return m_Judge_Momentum; }
    long GetAcceptableCrowdLevel() const { return m_Judge_AcceptableCrowdLevel; }
    long GetTollerance() const { return m_Judge_Tollerance; }
    long GetMaxTollerance() const { return m_Judge_MaxTollerance; }
    float GetMomentumChange(long Rating) const { return m_Judge_MomentumChange[Rating]; }
    long GetCrosses() const { return m_Crosses; }
    long GetBombLives(long Team) const { return m_nBombLives[Team & 1]; }
    long GetBombTeam() const { return m_nCurrentBombSlot; }
    bool IsExploding() const { return m_bExplodingBomb; }
    unsigned long GetBombTimeRemaining() const { return m_nPassBombTimeRemaining; }
    long GetBombFrame() const { return m_nBombFrame; }
    long GetBombVisible(long Team) const { return m_BombVisible[Team & 1]; }
    const char* GetBombTexture(long Team) const { return m_BombTexture[Team & 1]; }
    long GetExplosionVisible(long Team) const { return m_ExplosionVisible[Team & 1]; }
    const char* GetExplosionTexture() const { return m_ExplosionTexture; }
    long GetLifeIcon(long Team, long i) const { return m_nBombLives[Team & 1] >= i ? 1 : 0; }
    const char* GetNextPlayerString() const { return m_szNextPlayerString; }
    // The colour id of the slot who sings next with the bomb (0 until one does).
    long GetNextPlayerColour() const { return m_nNextPlayerColour; }
    long GetNextPlayerSlot(long Team) const;
    long GetTeamSize(long Team) const { return m_nNumTeamPlayers[Team & 1]; }

  private:
    static bool Valid(long Slot) { return Slot >= 0 && Slot < 4; }
    long ActivePlayers();
    void UpdateTOW(long Time, long LastScoredTime);
    void UpdateJudges(long Time, long LastScoredTime);
    void StartExplosion();
    void UpdateExplosion(unsigned long dt);
    void InitBombTexture();
    void UpdateBombTexture(unsigned long dt);
    void SetNextPlayerForSlot(long Team);
    void SetNextPlayerStr();
    void EndBombGame();
    void ShowBomb();

    tHost& m_rHost;

    // Last man standing.
    long m_DisplayLives[4];
    unsigned long m_InvincibleUntil[4];
    bool m_CurentlyInvincible[4];
    long m_DisplayInvincible[4];
    long m_LastLoseLifeTime;

    // A decided game.
    long m_Won, m_AWin, m_BWin;
    uint32_t m_WinTime;
    bool m_WinAnimPlayed;
    char m_TeamIcon[2][TEXTURE_SIZE];

    // Tug of war.
    float m_TOW_Momentum, m_TOW_Position;

    // Judges.
    float m_Judge_Position, m_Judge_Momentum, m_Judge_DisplayMomentum;
    long m_Judge_AcceptableCrowdLevel, m_Judge_Tollerance, m_Judge_MaxTollerance, m_Judge_InvincibleUntil;
    float m_Judge_MomentumChange[5];
    long m_Crosses;
    uint32_t m_LastJudgeUpdate;
    bool m_bJudgeUpdated;

    // Pass the bomb.
    long m_nBombLives[2];
    signed char m_TeamPlayers[2][8];
    long m_nNumTeamPlayers[2];
    long m_nNextBombPlayer[2];
    long m_nCurrentBombSlot;
    bool m_bExplodingBomb;
    unsigned long m_nPassBombTimeRemaining;
    uint32_t m_nLastPassTheBombUpdate;
    float m_BombAnimTime;
    char m_BombTexture[2][TEXTURE_SIZE];
    char m_ExplosionTexture[TEXTURE_SIZE];
    long m_BombVisible[2], m_ExplosionVisible[2];
    long m_nBombFrame, m_nExplosionFrame;
    unsigned long m_nBombFrameTimeRemaining, m_nFrameTimeRemaining;
    char m_szNextPlayerString[32];
    long m_nNextPlayerColour;

    bool m_DebugEarlyExit;
};
