// The HUD over a real sing controller and kit driver (a small song in a throw-away data root, silent paced
// microphones, the virtual clock): a song started on given slots, the kit's page ratings reaching the HUD's scoring,
// the microphone levels applied to the kit and hidden after ten seconds, the remaining time running down with the
// song's clock, and a broken layout reported once.
#include "Code/HUD/ScreenHUD.h"
#include "Code/Sing/SingEd.h"
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"

#include <algorithm>

extern uint32_t g_MenuTestTime;

using namespace singtest;

uint32_t singtest::tWorld::s_Now = 0;
std::vector<std::unique_ptr<tFakeStream>> singtest::tWorld::s_Streams;

namespace
{
long g_BackToSelection = 0;

class HUDSing : public tSingTest
{
  protected:
    void SetUp() override
    {
        tSingTest::SetUp();
        g_MenuTestTime = 5000;
        tScreenHUD::InitialisePreLoad();
        tScreenHUD::ResetServices();
        tScreenHUD::Services().PlaySound = [](const char*, bool) -> tSoundEntity* { return nullptr; };
        tScreenHUD::Services().BackToSongSelection = [] { ++g_BackToSelection; };
        g_BackToSelection = 0;
        for (long Slot = 0; Slot < 4; ++Slot)
            tScreenHUD::SetSlotLevel(Slot, -1);
    }
    void TearDown() override
    {
        tScreenHUD::ResetServices();
        tScreenHUD::SetSing(nullptr);
        tSingTest::TearDown();
    }
};

TEST_F(HUDSing, AStaveWithoutWidthIsReportedOnceAndGoesBackToTheSongSelection)
{
    tAssertCapture Asserts;
    ASSERT_TRUE(tScreenHUD::StartSong("/songs/t", 1, 0b0101, 0, tTivrelBase::DIFFICULTY_EASY));
    EXPECT_TRUE(tSingServices::Get().IsActive(0));
    EXPECT_FALSE(tSingServices::Get().IsActive(1));
    EXPECT_TRUE(tSingServices::Get().IsActive(2));
    tScreenHUD::ScreenHUDEnter(nullptr, 0, nullptr, nullptr);
    for (int f = 0; f < 5; ++f)
    {
        tScreenHUD::ScreenHUDPreFrame(nullptr, 0, nullptr, nullptr);
        tScreenHUD::ScreenHUDUpdate(nullptr, 0, nullptr, nullptr);
    }
    EXPECT_EQ(g_BackToSelection, 1);
    // Reported once, not at every frame (the test has no mixer, so the singers' playback voice reports too).
    EXPECT_EQ(std::count(Asserts.Messages().begin(), Asserts.Messages().end(),
                         std::string("pCtrlPitchLead is returning zero width!")),
              1);
    EXPECT_EQ(tScreenHUD::GetSing(), nullptr) << "the HUD no longer drives the song";
    EXPECT_FALSE(tScreenHUD::StartSong("/songs/missing", 1, 1, 0, tTivrelBase::DIFFICULTY_EASY));
}

TEST_F(HUDSing, LevelsApplyToTheKitAndTheControlHidesAfterTenSeconds)
{
    tSingServices::Get().Active[2] = true;
    tSingServices::Get().Members[2] = 1;
    tSingEd Sing(tTivrelBase::DIFFICULTY_EASY);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    tScreenHUD::SetSing(&Sing);
    tTivrelBase* pDriver = Sing.GetTivrelMgr();
    pDriver->SetMicrophoneSensitivity(pDriver->GetPlayerNumer(0), 0.6f);
    tScreenHUD::SetSlotLevel(1, 2); // an inactive slot's level is cleared
    tScreenHUD::OpenVolumeControl();
    tScreenHUD::UpdateVolumeControl(); // applies the levels
    EXPECT_EQ(tScreenHUD::GetSlotLevel(0), 2) << "0.6 is nearest above 0.75";
    EXPECT_FLOAT_EQ(pDriver->GetMicrophoneSensitivity(pDriver->GetPlayerNumer(0)), 0.75f);
    EXPECT_EQ(tScreenHUD::GetSlotLevel(1), -1);
    EXPECT_EQ(tScreenHUD::GetVolumeControlSlot(), 0);

    const long Level2 = tScreenHUD::GetSlotLevel(2);
    ASSERT_GE(Level2, 0) << "an active slot gets the kit's level";
    struct
    {
        void (*press)();
        long slot, level0, level2;
    } const Steps[] = {
        {tScreenHUD::IncreaseVolumeControl, 0, 3, Level2},
        {tScreenHUD::IncreaseVolumeControl, 0, 3, Level2}, // at the top: unchanged
        {tScreenHUD::SetNextMicForVolumeControl, 2, 3, Level2},
        {tScreenHUD::SetNextMicForVolumeControl, 2, 3, Level2}, // no active slot above 2
        {tScreenHUD::DecreaseVolumeControl, 2, 3, Level2 > 0 ? Level2 - 1 : 0},
        {tScreenHUD::SetPrevMicForVolumeControl, 0, 3, Level2 > 0 ? Level2 - 1 : 0}, // slot 1 is empty
        {tScreenHUD::DecreaseVolumeControl, 0, 2, Level2 > 0 ? Level2 - 1 : 0},
    };
    for (const auto& s : Steps)
    {
        s.press();
        EXPECT_EQ(tScreenHUD::GetVolumeControlSlot(), s.slot);
        EXPECT_EQ(tScreenHUD::GetSlotLevel(0), s.level0);
        EXPECT_EQ(tScreenHUD::GetSlotLevel(2), s.level2);
    }
    EXPECT_FLOAT_EQ(pDriver->GetMicrophoneSensitivity(pDriver->GetPlayerNumer(0)), 0.75f);
    EXPECT_EQ(tScreenHUD::GetBackingValue(0), 5);
    EXPECT_EQ(tScreenHUD::GetDataStore()->GetInteger(HUDVar::SVP[0]), 5);
    EXPECT_EQ(tScreenHUD::GetDataStore()->GetInteger(HUDVar::SLP[0]), 1);

    // Changing a level does not restart the ten seconds; only choosing a slot does.
    g_MenuTestTime += 6000;
    tScreenHUD::UpdateVolumeControl();
    tScreenHUD::IncreaseVolumeControl();
    g_MenuTestTime += 3999;
    tScreenHUD::UpdateVolumeControl();
    EXPECT_TRUE(tScreenHUD::IsVolumeControlShown());
    g_MenuTestTime += 1;
    tScreenHUD::UpdateVolumeControl();
    EXPECT_FALSE(tScreenHUD::IsVolumeControlShown());
    EXPECT_EQ(tScreenHUD::GetDataStore()->GetInteger(HUDVar::SLP[0]), 0);
    // The first press after hiding only shows the control.
    tScreenHUD::IncreaseVolumeControl();
    EXPECT_TRUE(tScreenHUD::IsVolumeControlShown());
    EXPECT_EQ(tScreenHUD::GetSlotLevel(0), 3);
}

TEST_F(HUDSing, TheKitsPageRatingsReachTheScoring)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_EASY);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    tScreenHUD::SetSing(&Sing);
    tScreenHUD::ResetScores();
    EXPECT_EQ(tScreenHUD::m_MaxRating[0], 4 * 3) << "three ratable pages";
    StartSong(Sing);
    for (int f = 0; f < 800 && !Sing.IsExit(); ++f)
        Frame(Sing);
    // Silence misses every page that ends before the controller's early end.
    EXPECT_GE(tScreenHUD::m_MovesDone[0], 2);
    EXPECT_EQ(tScreenHUD::m_Rating[0], 0);
    EXPECT_EQ(tScreenHUD::m_PerfectGoodOk[0], tGestureSet::RATING_MISS);
    EXPECT_EQ(tScreenHUD::m_MovesDone[1], 0) << "an inactive slot";
}
// The controller's frame moves the remaining time on: the small song's 12 s show 0:12 at its start and 0:09 once
// three whole seconds have gone; it ends half a second early, at 0:01, where the texts then stay.
TEST_F(HUDSing, TheRemainingTimeRunsDownWithTheSongsClock)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_EASY);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    ASSERT_EQ(Sing.GetSongEnd() / 1000, 12ul);
    tScreenHUD::SetSing(&Sing);
    tScreenHUD::ScreenSetup();
    tMLDS* pDS = tScreenHUD::GetDataStore();
    auto Shown = [&] { return std::string(pDS->GetString(HUDVar::Mins)) + ":" + pDS->GetString(HUDVar::Secs); };
    EXPECT_EQ(Shown(), "0:12");
    StartSong(Sing);
    while (Sing.GetGameTime() < 3100 && !Sing.IsExit())
        Frame(Sing);
    ASSERT_LT(Sing.GetGameTime(), 4000ul);
    EXPECT_EQ(Shown(), "0:09");
    while (!Sing.IsExit() && Sing.GetGameTime() < 20000)
        Frame(Sing);
    ASSERT_TRUE(Sing.IsExit());
    EXPECT_EQ(Shown(), "0:01");
    for (int f = 0; f < 120; ++f)
        Frame(Sing);
    EXPECT_EQ(Shown(), "0:01") << "the song is over";
}
} // namespace
