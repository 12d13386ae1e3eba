// The party modes as the program runs them: lines rated through the HUD's scoring, the frames the sing controller
// hands the HUD (tSingServices::pPartyFrame), the HUD's frame handlers and the song's end, with the winners the
// rules decide reaching the hand-over to the results and the judges' crosses and meter reaching the group round's
// end. The menu tests' clock is the system clock; sounds and hand-overs are watched through the service table.
#include "Code/HUD/HUDParty.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Main/Main.h"
#include "Code/Sing/PartyRules.h"
#include "Code/VoiceKit/SingServices.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using R = tGestureSet::tRating;
constexpr R M = tGestureSet::RATING_MISS, G = tGestureSet::RATING_GOOD, P = tGestureSet::RATING_PERFECT;

// The lambdas put in by SetUp capture nothing, so what they see goes into these globals. They
// outlive each test's fixture, which is why SetUp empties them.
std::vector<std::string> g_Sounds;
std::vector<int> g_ResultsWinners; // the winners at each opening of the results
std::vector<long> g_RoundCrosses;
// What the HUD is told through GroupRound. A test sets it before StartSong, since the judges'
// meter read straight after the start already depends on the round.
long g_Round = 0;

class HUDParty : public tMenuLibTest
{
  protected:
    // ResetServices runs before the lambdas go in, and the records are emptied after the
    // initialisation, so a test counts only what its own song asks for.
    void SetUp() override
    {
        tMenuLibTest::SetUp();
        tSingServices::Reset();
        tScreenHUD::InitialisePreLoad();
        tScreenHUD::InitialisePostLoad();
        tScreenHUD::ResetServices();
        tScreenHUDServices& s = tScreenHUD::Services();
        s.PlaySound = [](const char* p, bool) -> tSoundEntity*
        {
            g_Sounds.push_back(p);
            return nullptr;
        };
        s.Unlock = [](long) {};
        // The winners are read at the moment the results open, so a test sees what the rules had
        // decided by the hand-over, not what they may say later.
        s.OpenResults = [] { g_ResultsWinners.push_back(HUDParty_GetWinningSlots()); };
        s.EndGroupRound = [](long Crosses) { g_RoundCrosses.push_back(Crosses); };
        s.GroupRound = [] { return g_Round; };
        g_Sounds.clear();
        g_ResultsWinners.clear();
        g_RoundCrosses.clear();
        g_Round = 0;
        g_MenuTestTime = 1000;
    }
    void TearDown() override
    {
        tScreenHUD::ResetServices();
        tSingServices::Reset();
        tMenuLibTest::TearDown();
    }
    // A song of the sub-mode sung by the slots of the mask.
    static void StartSong(long Root, long Sub, unsigned Slots)
    {
        // The modes and the active slots go in before ResetScores because the song's starting
        // values follow from them: the lives, for one, are 10 in an active slot and 0 in an
        // inactive one.
        tSingServices& s = tSingServices::Get();
        s.RootGameMode = Root;
        s.SubGameMode = Sub;
        // Bit n of the mask stands for slot n, so 0b0101 has slots 0 and 2 singing.
        for (long Slot = 0; Slot < 4; ++Slot)
            s.Active[Slot] = (Slots >> Slot) & 1;
        tScreenHUD::ResetScores();
    }
    // One frame of the sing controller at game time Time, 16 ms of system time later.
    static bool Frame(long Time, bool Running = true)
    {
        // The system clock moves before the call, so the frame already sees the new time. It is
        // independent of Time: a test may jump 2000 ms of game time in a frame while this clock
        // moves 16.
        g_MenuTestTime += 16;
        // The game time of the call before goes in as the frame's previous time, and the result
        // tells whether the song is to stop.
        const bool Stop = tSingServices::Get().pPartyFrame(static_cast<unsigned long>(Time), s_Last, Running);
        s_Last = Time;
        return Stop;
    }
    static long DS(int32_t Id) { return tScreenHUD::GetDataStore()->GetInteger(Id); }
    static long Count(const char* pSound) { return std::count(g_Sounds.begin(), g_Sounds.end(), pSound); }
    static inline long s_Last = 0;
};

TEST_F(HUDParty, TheSingControllersFrameRunsTheRules)
{
    ASSERT_NE(tSingServices::Get().pPartyFrame, nullptr) << "the HUD puts its party frame in place at start-up";
}

TEST_F(HUDParty, LastManStandingEndsThreeSecondsAfterTheDecisionWithTheSurvivorWinning)
{
    StartSong(tMain::ROOTGAMEMODE_PLAY, tMain::SUBGAMEMODE_LASTMANSTANDING, 0b0101);
    EXPECT_EQ(DS(HUDVar::Live[0]), 10);
    EXPECT_EQ(DS(HUDVar::Live[1]), 0) << "an inactive slot has no lives";
    EXPECT_EQ(DS(HUDVar::Live[2]), 10);
    long Time = 5000;
    for (int Line = 0; Line < 10; ++Line)
    {
        EXPECT_FALSE(Frame(Time += 2000)) << "line " << Line;
        tScreenHUD::Score(2, M, 0, Time, 0);
        tScreenHUD::Score(0, G, 100, Time, 0);
        EXPECT_EQ(DS(HUDVar::Live[2]), 9 - Line);
    }
    EXPECT_FALSE(Frame(Time += 16)) << "the decision's frame";
    // Ten lives went, but the last one has its own sound: nine times "loselife", then one
    // "lifeover".
    EXPECT_EQ(Count("loselife"), 9);
    EXPECT_EQ(Count("lifeover"), 1);
    EXPECT_EQ(DS(HUDVar::TWon), 1) << "one slot left standing decides the game";
    EXPECT_EQ(DS(HUDVar::Live[0]), 10);

    // A slot without lives scores nothing more, and nothing is scored once the game is decided.
    const long Good = tScreenHUD::m_NumGood[0];
    tScreenHUD::Score(2, P, 100, Time += 100, 0);
    tScreenHUD::Score(0, G, 100, Time, 0);
    EXPECT_EQ(tScreenHUD::m_NumPerfect[2], 0);
    EXPECT_EQ(tScreenHUD::m_NumGood[0], Good);

    // The song goes on for 3 s after the decision, then stops.
    const uint32_t Decided = g_MenuTestTime;
    // Frame adds 16 ms before it calls the rules, so the condition looks at the age the next frame
    // will have. With 3000 ms, 187 frames reach 2992 and must go on; the 188th, at 3008, is the
    // one that must stop.
    while (g_MenuTestTime + 16 - Decided <= tPartyRules::DECIDED_END_MS)
        ASSERT_FALSE(Frame(Time += 16));
    EXPECT_TRUE(Frame(Time += 16));
    tScreenHUD::SongOver();
    ASSERT_EQ(g_ResultsWinners.size(), 1u);
    EXPECT_EQ(g_ResultsWinners[0], 0b0001);
}

TEST_F(HUDParty, TheWinnersOfASongSungToItsEnd)
{
    // shown is written straight into the HUD's displayed scores, without singing for them; winners
    // is a mask with bit n for slot n.
    struct tCase
    {
        const char* what;
        long root, sub;
        unsigned slots;
        float shown[4];
        int winners;
    } const Cases[] = {
        {"classic: the highest shown score", tMain::ROOTGAMEMODE_PLAY, tMain::SUBGAMEMODE_CLASSIC, 0b0111,
         {300, 500, 400, 0}, 0b0010},
        {"classic: a tie, both win", tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_CLASSIC, 0b1001,
         {450, 900, 0, 450}, 0b1001},
        {"mix: inactive slots never win", tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_MIX, 0b0100, {900, 0, 10, 0},
         0b0100},
        {"know your song", tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_KNOWYOURSONG, 0b1100, {0, 0, 20, 30}, 0b1000},
        {"last man standing: most lives, not the score", tMain::ROOTGAMEMODE_PLAY,
         tMain::SUBGAMEMODE_LASTMANSTANDING, 0b0011, {0, 900, 0, 0}, 0b0001},
        {"tug of war at the middle: nobody", tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_TUGOFWAR, 0b0101,
         {900, 0, 0, 0}, 0},
    };
    for (const tCase& c : Cases)
    {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so that a size of 1 below means this case opened the results
        // exactly once.
        g_ResultsWinners.clear();
        StartSong(c.root, c.sub, c.slots);
        EXPECT_EQ(HUDParty_GetWinningSlots(), 15) << "every slot wins until the rules decide";
        Frame(2000);
        // One miss leaves slot 1 with 9 lives against slot 0's 10. Slot 1 also shows the 900
        // points, so slot 0 can win only if the lives count.
        if (c.sub == tMain::SUBGAMEMODE_LASTMANSTANDING)
            tScreenHUD::Score(1, M, 0, 3000, 0);
        // Written after the frame and the score above, so the last frame decides on these very
        // numbers.
        for (long Slot = 0; Slot < 4; ++Slot)
            tScreenHUD::m_DisplayScore[Slot] = c.shown[Slot];
        EXPECT_TRUE(Frame(10000, false)) << "a song at its end stops";
        tScreenHUD::SongOver();
        ASSERT_EQ(g_ResultsWinners.size(), 1u);
        EXPECT_EQ(g_ResultsWinners[0], c.winners);
    }
}

TEST_F(HUDParty, TugOfWarIsWonByTheTeamThatPullsTheRopePast300)
{
    // Team A sings as a pair, team B alone (pulling twice as hard a line).
    StartSong(tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_TUGOFWAR, 0b0111);
    long Time = 5000;
    for (int Line = 0; Line < 20; ++Line)
    {
        tScreenHUD::Score(0, P, 100, Time += 1000, 0);
        tScreenHUD::Score(1, P, 100, Time, 0);
        tScreenHUD::Score(2, G, 100, Time, 0);
        // Ten frames a line with the game time moving 1 ms each, well inside the 1000 ms to the
        // next line.
        for (int f = 0; f < 10; ++f)
            Frame(Time + f);
    }
    // The rope's position is negative on team A's side, hence the minus sign on the winning
    // distance.
    EXPECT_LE(HUDParty_Rules().GetTOWPosition(), -tPartyRules::TOW_WIN_POSITION)
        << "team A pulls 8 a line against team B's 4";
    EXPECT_EQ(DS(HUDVar::TWon), 0) << "without the rope's controls only the song's end decides";
    EXPECT_TRUE(Frame(Time += 20, false));
    EXPECT_EQ(DS(HUDVar::TWon), 1);
    EXPECT_EQ(DS(HUDVar::AWin), 1);
    EXPECT_EQ(DS(HUDVar::BWin), 0);
    EXPECT_EQ(Count("tugwin"), 1);
    tScreenHUD::SongOver();
    ASSERT_EQ(g_ResultsWinners.size(), 1u);
    // Team A's win comes out as bit 0 alone, although slot 1 sang for the team too.
    EXPECT_EQ(g_ResultsWinners[0], 0b0001);
}

TEST_F(HUDParty, TheJudgesOfAGroupRoundHandTheirCrossesAndMeterToTheRoundsEnd)
{
    g_Round = 5;
    StartSong(tMain::ROOTGAMEMODE_GROUP, tMain::SUBGAMEMODE_JUDGED, 0b0001);
    EXPECT_FLOAT_EQ(HUDParty_JudgeFraction(), 0.7f) << "round 5's meter starts at 7000 of 10000";
    EXPECT_EQ(DS(HUDVar::SThu), 1) << "rounds past the talent show show the thumbs";
    EXPECT_EQ(HUDParty_Rules().GetAcceptableCrowdLevel(), 3500);

    // Missed lines drain the meter below the crowd's level; lines being shown, the tolerance runs out into a cross.
    tScreenHUD::GetDataStore()->SetString(HUDVar::LLCu, "a line being sung");
    long Time = 5000;
    // Leaves at the first cross. The bound of 3000 frames, 48 s of game time, makes a cross that
    // never comes a failed check instead of an endless loop.
    for (int f = 0; f < 3000 && DS(HUDVar::NCro) == 0; ++f)
    {
        // One missed line every 50 frames, which is every 800 ms of game time.
        if (f % 50 == 0)
            tScreenHUD::Score(0, M, 0, Time, 0);
        Frame(Time += 16);
    }
    EXPECT_EQ(DS(HUDVar::NCro), 1);
    EXPECT_EQ(Count("buzzer"), 0) << "no buzzer past the talent show";
    const float Meter = HUDParty_JudgeFraction();
    // The crowd's level of 3500 out of 10000 is 0.35 as a fraction, so a meter that has earned a
    // cross must lie under it.
    EXPECT_LT(Meter, 0.35f);
    EXPECT_FALSE(Frame(Time += 16)) << "crosses end only the talent show's rounds early";
    EXPECT_TRUE(Frame(Time += 16, false));
    tScreenHUD::SongOver();
    ASSERT_EQ(g_RoundCrosses.size(), 1u);
    EXPECT_EQ(g_RoundCrosses[0], 1);
    EXPECT_TRUE(g_ResultsWinners.empty()) << "a group round goes to its own end, not the results";
}

TEST_F(HUDParty, ATalentShowRoundEndsOnItsThirdCross)
{
    g_Round = 1;
    StartSong(tMain::ROOTGAMEMODE_GROUP, tMain::SUBGAMEMODE_JUDGED, 0b0001);
    tScreenHUD::GetDataStore()->SetString(HUDVar::LLCu, "a line being sung");
    long Time = 5000;
    bool Stopped = false;
    // Runs until the frame itself asks to stop rather than until a count of crosses, so the checks
    // below show that the stop came with the third cross, neither earlier nor later.
    for (int f = 0; f < 20000 && !Stopped; ++f)
    {
        if (f % 20 == 0)
            tScreenHUD::Score(0, M, 0, Time, 0);
        Stopped = Frame(Time += 16);
    }
    EXPECT_TRUE(Stopped);
    EXPECT_EQ(DS(HUDVar::NCro), 3);
    EXPECT_EQ(Count("buzzer"), 3);
}

TEST_F(HUDParty, PassTheBombHandsTheBombToARandomTeamAndWaitsForASungSong)
{
    // Gives every slot a different number, so the colour check below can tell the teams apart:
    // slot 0 gives 20 and slot 2 gives 22.
    tScreenHUD::Services().SlotColourID = [](long Slot) { return 20 + Slot; };
    StartSong(tMain::ROOTGAMEMODE_PARTY, tMain::SUBGAMEMODE_PASSTHEBOMB, 0b0101);
    tScreenHUD::Open();
    EXPECT_EQ(DS(HUDVar::DiBa), 0);
    EXPECT_EQ(DS(HUDVar::DBLy), 0);
    const int32_t Bomb[2] = {MLDS_ID("Bm1V"), MLDS_ID("Bm2V")};
    // The first holder is drawn at random, so the expectations below are written in terms of
    // Holder and hold for either team.
    const long Holder = HUDParty_Rules().GetBombTeam();
    EXPECT_EQ(DS(Bomb[Holder]), 1);
    EXPECT_EQ(DS(Bomb[1 - Holder]), 0);
    for (int32_t Id : {MLDS_ID("P1L1"), MLDS_ID("P1L2"), MLDS_ID("P1L3"), MLDS_ID("P2L1"), MLDS_ID("P2L2"),
                       MLDS_ID("P2L3")})
        EXPECT_EQ(DS(Id), 1);
    // The text is the holder's slot counted from one: team 0 sings in slot 0 and shows "1", team 1
    // in slot 2 and shows "3".
    EXPECT_STREQ(tScreenHUD::GetDataStore()->GetString(MLDS_ID("NxPS")), Holder == 0 ? "1" : "3");
    EXPECT_EQ(DS(MLDS_ID("NPCo")), 20 + Holder * 2) << "the holder's colour as the player setup gives it";

    // Without a song being sung a perfect line passes nothing and the fuse does not burn, however long the frames
    // run.
    tScreenHUD::Score(Holder * 2, P, 100, 7000, 0);
    EXPECT_EQ(HUDParty_Rules().GetBombTeam(), Holder);
    EXPECT_EQ(Count("pass_bomb_next"), 0);
    // 100 s of system time pass here, a second a frame.
    for (int f = 0; f < 100; ++f)
    {
        g_MenuTestTime += 1000;
        tScreenHUD::ScreenHUDUpdate(nullptr, 0, nullptr, nullptr);
    }
    EXPECT_EQ(Count("pass_bomb_explode"), 0);
    // Three lives a team make 6. The sum is checked because it would drop whichever team lost one.
    EXPECT_EQ(HUDParty_Rules().GetBombLives(0) + HUDParty_Rules().GetBombLives(1), 6);
}
} // namespace
