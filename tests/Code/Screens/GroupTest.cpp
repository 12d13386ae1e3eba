// The group career on its screens: the stars of a round (with the judges' meter the HUD hands over), the
// talent-show rounds lost on crosses, the newspaper rounds passed or failed on stars, the checkpoints saved in the
// group profile and the retries from them, the last round's best scores and the career's end on the high scores, and
// the round's song.
#include "Code/HUD/HUDParty.h"
#include "Code/HUD/ScreenHUD.h"
#include "Code/Screens/ScreenGroup.h"
#include "Code/Screens/ScreenMainMenu.h"
#include "Code/Screens/ScreenUtil.h"
#include "Code/Screens/ScreenYesNoDialog.h"
#include "Code/Sing/PartyRules.h"
#include "Code/VoiceKit/SingServices.h"
#include "tests/Code/Screens/FrontEndTestSupport.h"

namespace
{
using tSG = tScreenGroup;

// Puts a group career at a chosen round, ends that round with given scores, crosses and bar, and
// lets a test read the outcome from the store, the current screen and the group's profile. StandAt
// comes first, as it makes the career's checkpoint and starts it; Sing then ends the round and
// Next turns the newspaper's pages. Rounds count from 0 here, while the screens show them from 1.
class GroupTest : public tFrontEndTest
{
  protected:
    void SetUp() override
    {
        // The base set-up clears every profile, so the group's profile can be made only after it.
        tFrontEndTest::SetUp();
        tSingServices::Reset();
        tSingServices::Get().Active[0] = true;
        tSingServices::Get().Active[1] = true;
        tMain::Get().SetRootGameMode(tMain::ROOTGAMEMODE_GROUP);
        tMain::Get().SetSubGameMode(tMain::SUBGAMEMODE_CLASSIC);
        GetSaveData()->SetSavingEnabled(true, 0);
        // Drops a save request left over from earlier, so that a later ConsumeForcedSave reports
        // only what the test's own round asked for.
        ConsumeForcedSave();
        // Slot 3 is the index StandAt passes to Start; the two must stay the same.
        m_pGroup = MakeProfile(tSaveSystem::PROFILE_GROUP, 3, "The Larks");
        GoTo(tScreenMainMenu::SCREEN_NAME);
    }
    void TearDown() override
    {
        GetSaveData()->SetSavingEnabled(false, -1);
        tSingServices::Reset();
        // The HUD's scores are static and would otherwise carry over into the next test.
        for (float& score : tScreenHUD::m_fScore)
            score = 0.0f;
        tFrontEndTest::TearDown();
    }
    static bool ConsumeForcedSave()
    {
        // The flag is read before the pending save is dealt with, since that clears it. Each call
        // therefore answers for the time since the last one: a passed round gives true, and a
        // failed round straight after it gives false.
        const bool forced = GetSaveData()->IsForcedSavePending();
        GetSaveData()->CheckForPendingSave(true);
        return forced;
    }
    static long Var(int32_t id) { return tSG::GetDataStore()->GetInteger(id); }
    static std::string Text(int32_t id)
    {
        // A text the store does not hold reads as empty, because a std::string must not be built
        // from null.
        const char* p = tSG::GetDataStore()->GetString(id);
        return p != nullptr ? p : "";
    }
    // The group's career stands at Round with its running score, as a checkpoint leaves it.
    void StandAt(long Round, long Score)
    {
        // Progress and score go into the profile before Start, which takes the career up from
        // them. The score is kept under the progress ID, apart from the best career score under
        // the high score ID.
        m_pGroup->SetProgress(Round);
        m_pGroup->SetScoreAndPercent(ProgressID(), false, tMain::Get().GetDifficulty(), Score, 0);
        tSG::Start(3);
        Frame();
        if (Round != 0)
        {
            // Only a career past round 0 is asked about. A failed ASSERT in this helper leaves the
            // helper alone, and the calling test still runs on.
            ASSERT_EQ(Current(), "profile_confirmation") << "a career under way asks whether to carry on";
            Choose("//MenuLib/Main/profile_confirmation/BtnYes");
            Frame();
        }
        ASSERT_EQ(tSG::GetRound(), Round);
        ASSERT_EQ(Current(), "controllerassign");
    }
    // The round is sung: each of the two singers scores Each.
    void Sing(float Each, long Crosses, float Bar)
    {
        // The round adds both singers' scores to the running score: 250 each on a checkpoint of
        // 4000 makes 4500.
        tScreenHUD::m_fScore[0] = Each;
        tScreenHUD::m_fScore[1] = Each;
        tSG::ShowEndRoundScreen(Crosses, Bar);
        Frame();
    }
    void Next()
    {
        Choose("//menulib/main/newspaper/BtnPaperNext");
        Frame();
    }
    static long ProgressID() { return tMain::Get().GetSongs()->GetGroupProgressID(); }
    static long HiScoreID() { return tMain::Get().GetSongs()->GetGroupHiScoreSongID(); }
    long StoredScore() const { return m_pGroup->GetScore(ProgressID(), false, tMain::Get().GetDifficulty()); }
    long BestCareer(const tProfile* p) const { return p->GetScore(HiScoreID(), false, tMain::Get().GetDifficulty()); }

    tProfile* m_pGroup = nullptr;
};

TEST_F(GroupTest, StarsAreThreeLessTheCrossesWithOneMoreAboveHalfTheBarAndAnotherAboveNineTenths)
{
    struct tCase
    {
        long Crosses;
        float Bar;
        long Stars;
    };
    // Both bar limits are exclusive, so exactly 0.5 and 0.9 earn nothing more. The result is held
    // between 1 and 5: five crosses with a full bar come to 3 - 5 + 2 = 0 and give 1, while -4
    // crosses come to 9 and give 5.
    const tCase cases[] = {{0, 0.0f, 3}, {0, 0.5f, 3}, {0, 0.51f, 4}, {0, 0.9f, 4},  {0, 0.91f, 5},
                           {1, 0.6f, 3}, {2, 0.4f, 1}, {3, 0.0f, 1}, {5, 1.0f, 1},  {-4, 1.0f, 5}};
    for (const tCase& c : cases)
        EXPECT_EQ(tSG::StarsFor(c.Crosses, c.Bar), c.Stars) << c.Crosses << " crosses, bar " << c.Bar;
}

// The HUD hands a judged round's end over with the judges' crosses and their meter: a full meter earns the two
// stars beyond the crosses' three that a newspaper round needs more of.
TEST_F(GroupTest, TheJudgesMeterOfTheHUDEarnsStarsBeyondTheCrosses)
{
    struct tCase
    {
        float Meter; // of the judges' 10000
        long Stars;
    };
    for (const tCase& c : {tCase{9500.0f, 5}, tCase{7000.0f, 4}, tCase{4000.0f, 3}})
    {
        SCOPED_TRACE(c.Meter);
        // Each pass sets the checkpoint anew, as a passed round moves the group's progress on to
        // 8.
        StandAt(7, 2000);
        tSingServices::Get().RootGameMode = tMain::ROOTGAMEMODE_GROUP;
        tSingServices::Get().SubGameMode = tMain::SUBGAMEMODE_JUDGED;
        // The reset sets the judges' meter for the round, so the test's own value has to be put in
        // after it.
        tScreenHUD::ResetScores();
        EXPECT_FLOAT_EQ(HUDParty_Rules().GetJudgePosition(), 7800.0f) << "round 7's judges set up from the career";
        HUDParty_Rules().SetJudgePosition(c.Meter);
        // No crosses are handed over, so the stars come from 3 and the meter alone: 7000 of 10000
        // is 0.7, above half but not nine tenths, which makes 4.
        tScreenHUD::Services().EndGroupRound(0);
        Frame();
        EXPECT_EQ(tSG::GetStars(), c.Stars);
        EXPECT_EQ(Current(), "newspaper");
        EXPECT_EQ(tSG::GetFailed(), c.Stars < tSG::STARS_REQUIRED[7]) << "round 7 needs four stars";
    }
}

TEST_F(GroupTest, ATalentShowRoundLostOnCrossesSavesNothingAndIsSungAgainFromTheCheckpoint)
{
    StandAt(2, 1500);
    EXPECT_EQ(Var(tSG::VAR_ROUNDNUMBER), 3);
    // Three crosses lose a talent-show round however high the bar is; two still pass, as the next
    // test shows. The 800 points sung here are dropped on the retry.
    Sing(400.0f, 3, 0.8f);
    EXPECT_EQ(Current(), "unlucky_round");
    EXPECT_TRUE(tSG::GetFailed());
    EXPECT_EQ(Var(tSG::VAR_WHICHPAPER), tSG::PAPER_FAILED);
    EXPECT_FALSE(ConsumeForcedSave());
    EXPECT_EQ(m_pGroup->GetProgress(), 2);
    Choose("//menulib/main/unlucky_round/BtnUnluckyNext");
    Frame();
    EXPECT_EQ(Current(), "next_round") << "the round is sung again, its poster shown while it loads";
    EXPECT_EQ(tSG::GetRound(), 2);
    EXPECT_EQ(tSG::GetScore(), 1500) << "from the checkpoint's score";
    EXPECT_FALSE(tSG::GetFailed());
}

TEST_F(GroupTest, ATalentShowRoundPassedIsACheckpointAndGoesOnToTheNextRound)
{
    StandAt(0, 0);
    Sing(500.0f, 2, 0.0f);
    EXPECT_EQ(Current(), "well_done");
    EXPECT_EQ(Text(tSG::VAR_MESSAGE), ScreenUtil_MainText("Well_Done_Tallent_1"));
    EXPECT_EQ(Var(tSG::VAR_DISPLAYNEXT), 1);
    EXPECT_TRUE(ConsumeForcedSave());
    EXPECT_EQ(m_pGroup->GetProgress(), 1);
    EXPECT_EQ(StoredScore(), 1000) << "both singers' scores";
    Choose("//menulib/main/well_done/BtnWellDoneNext");
    Frame();
    EXPECT_EQ(tSG::GetRound(), 1);
    EXPECT_EQ(Current(), "next_round");
    EXPECT_EQ(tMain::Get().GetSubGameMode(), tMain::SUBGAMEMODE_JUDGED) << "every career round is judged";
}

TEST_F(GroupTest, ANewspaperRoundPassesOnItsStarsOrFailsThroughTheSecondPageToARetry)
{
    StandAt(5, 4000);
    ASSERT_EQ(Text(tSG::VAR_NAME), "The Larks");
    // One cross and the bar at 0.6: three stars, enough for round 6.
    Sing(250.0f, 1, 0.6f);
    // Three stars are 3 less one cross plus one for a bar above half.
    EXPECT_EQ(Current(), "newspaper");
    EXPECT_EQ(tSG::GetStars(), 3);
    EXPECT_EQ(Var(tSG::VAR_NUMSTARS), 3);
    EXPECT_EQ(Var(tSG::VAR_WHICHPAPER), tSG::PAPER_FIRST);
    EXPECT_EQ(Text(tSG::VAR_HEADLINE), "The Larks win over the crowd");
    EXPECT_EQ(Text(tSG::VAR_STRAPLINE), "Featuring: The Larks");
    EXPECT_TRUE(ConsumeForcedSave());
    EXPECT_EQ(m_pGroup->GetProgress(), 6);
    EXPECT_EQ(StoredScore(), 4500);
    Next();
    ASSERT_EQ(tSG::GetRound(), 6);

    // Two crosses and the bar at 0.4: one star, failed: no save; the second page, then the retry.
    Sing(300.0f, 2, 0.4f);
    EXPECT_EQ(tSG::GetStars(), 1);
    EXPECT_TRUE(tSG::GetFailed());
    EXPECT_FALSE(ConsumeForcedSave());
    EXPECT_EQ(m_pGroup->GetProgress(), 6);
    // The failed round's second page is the same screen with the same button, so only the paper's
    // number and headline tell the pages apart.
    Next();
    EXPECT_EQ(Current(), "newspaper");
    EXPECT_EQ(Var(tSG::VAR_WHICHPAPER), tSG::PAPER_FAILED);
    EXPECT_EQ(Text(tSG::VAR_HEADLINE), "The Larks are sent back to rehearse");
    Next();
    EXPECT_EQ(Current(), "newspaperload") << "the round's newspaper poster while it loads again";
    EXPECT_EQ(tSG::GetRound(), 6);
    EXPECT_EQ(tSG::GetScore(), 4500);
}

TEST_F(GroupTest, TheLastRoundNeedsFiveStarsAndEndsTheCareerWithItsBestScores)
{
    // A rival group with a higher best lets the group's own record and the overall record come out
    // differently.
    tProfile* pOther = MakeProfile(tSaveSystem::PROFILE_GROUP, 0, "Rivals");
    pOther->SetScoreAndPercent(HiScoreID(), false, tMain::Get().GetDifficulty(), 9000, 0);
    m_pGroup->SetScoreAndPercent(HiScoreID(), false, tMain::Get().GetDifficulty(), 7000, 0);
    StandAt(9, 7500);
    // Four stars: failed.
    Sing(500.0f, 0, 0.6f);
    EXPECT_EQ(tSG::GetStars(), 4);
    EXPECT_TRUE(tSG::GetFailed());
    EXPECT_EQ(m_pGroup->GetProgress(), 9);
    Next();
    Next();
    // The retry starts from the checkpoint's 7500 again, so the failed attempt's 1000 points are
    // not in the final 8500.
    ASSERT_EQ(tSG::GetRound(), 9);
    // Five stars: the career is over, its progress cleared and its best stored.
    Sing(500.0f, 0, 0.95f);
    EXPECT_FALSE(tSG::GetFailed());
    EXPECT_TRUE(ConsumeForcedSave());
    // Finishing clears the checkpoint's progress and score, while the best score under its own ID
    // stays.
    EXPECT_EQ(m_pGroup->GetProgress(), 0);
    EXPECT_EQ(StoredScore(), 0);
    EXPECT_EQ(tSG::GetScore(), 8500);
    EXPECT_EQ(Var(tSG::VAR_SCORE), 8500);
    EXPECT_EQ(Var(tSG::VAR_ISGROUPBESTSCORE), 1) << "above the group's 7000";
    EXPECT_EQ(Var(tSG::VAR_ISOVERALLBESTSCORE), 0) << "below the rivals' 9000";
    EXPECT_EQ(BestCareer(m_pGroup), 8500);
    Next();
    EXPECT_EQ(Current(), "newspaper");
    EXPECT_EQ(Var(tSG::VAR_WHICHPAPER), tSG::PAPER_FINAL);
    EXPECT_EQ(Var(tSG::VAR_SHOWQUIT), 0);
    Next();
    Frame();
    EXPECT_EQ(Current(), "profile") << "the groups' high scores";
}

TEST_F(GroupTest, EachRoundSingsTheSongOfItsGroupNumberOrTheLastSingleSong)
{
    // Round n looks for a song of group n + 1. Round 7 would need group 8, which the test
    // catalogue lacks, so it gets the last single song, Gamma.
    const struct
    {
        long Round;
        const char* pTitle;
    } cases[] = {{0, "Alpha Song"}, {1, "Beta Song"}, {2, "Gamma Song"}, {7, "Gamma Song"}};
    for (const auto& c : cases)
    {
        StandAt(c.Round, 0);
        ASSERT_NE(tMain::Get().GetSong(), nullptr);
        EXPECT_STREQ(tMain::Get().GetSong()->GetTitle(), c.pTitle) << c.Round;
        EXPECT_EQ(Text(tSG::VAR_TRACK), c.pTitle);
        EXPECT_FALSE(tMain::Get().GetUseShortVersion());
        GoTo(tScreenMainMenu::SCREEN_NAME);
    }
}

TEST_F(GroupTest, ACareerUnderWayMayBeStartedAgainFromTheFirstRound)
{
    // StandAt is not used here because it would answer the first question with yes.
    m_pGroup->SetProgress(4);
    tSG::Start(3);
    Frame();
    ASSERT_EQ(Current(), "profile_confirmation");
    Choose("//MenuLib/Main/profile_confirmation/BtnNo");
    Frame();
    // The second question opens on the same screen as the first, so its title is what shows that
    // the question has changed. Progress is cleared once this one is answered with yes.
    ASSERT_EQ(Current(), "profile_confirmation");
    EXPECT_STREQ(tScreenYesNoDialog::GetTitleText(), ScreenUtil_MainText("question_group_restart_title"));
    Choose("//MenuLib/Main/profile_confirmation/BtnYes");
    Frame();
    EXPECT_EQ(m_pGroup->GetProgress(), 0);
    EXPECT_EQ(tSG::GetRound(), 0);
    EXPECT_EQ(Current(), "controllerassign");
}
} // namespace
