// The finish-song cheats against the HUD singing a song (compiled once for each build): the sequence pressed on the
// first remote and followed by the main loop's cheat step ends the HUD's song with the cheat's result in every
// singing slot in the development build, and changes nothing in the release build; once the HUD has let the song go,
// the cheats no longer reach its statistics.
#include "Code/Cheat/Cheat.h"
#include "Code/HUD/ScreenHUD.h"
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/ZQLib/MenuLib/MenuLibTestSupport.h"
#include "tests/support/FileStartUp.h"

#include <vector>

using namespace singtest;

uint32_t singtest::tWorld::s_Now = 0;
std::vector<std::unique_ptr<tFakeStream>> singtest::tWorld::s_Streams;

namespace
{
constexpr bool kCheats = ZQ_DEVTOOLS != 0;

class HUDCheat : public tSingTest
{
  protected:
    void SetUp() override
    {
        tSingTest::SetUp();
        g_MenuTestTime = 5000;
        m_pInput = new tFakeInput;
        tCheat::Get()->Initialise();
        tScreenHUD::InitialisePreLoad();
        tScreenHUD::ResetServices();
        tScreenHUD::Services().PlaySound = [](const char*, bool) -> tSoundEntity* { return nullptr; };
    }
    void TearDown() override
    {
        tScreenHUD::ReleaseSong();
        tScreenHUD::ResetServices();
        delete m_pInput;
        tSingTest::TearDown();
    }
    // Each step held for a frame and let go the next, the cheats stepped once a frame as the main loop steps them.
    void Press(tCheat::Cheats Cheat)
    {
        const uint32_t* pSteps = tCheat::GetSequence(Cheat);
        for (long n = 0; n < tCheat::STEPS; ++n)
            for (uint32_t held : {pSteps[n], 0u})
            {
                m_pInput->User(0).Hold(held);
                tCheat::Get()->Update();
            }
    }
    // A song on slots 1 and 3 of total rating weight 100 each, two lines rated in each.
    void SingAndRate()
    {
        ASSERT_TRUE(tScreenHUD::StartSong("/songs/t", 1, 0b0101, 0, tTivrelBase::DIFFICULTY_EASY));
        ASSERT_NE(tScreenHUD::GetSing(), nullptr);
        StartSong(*tScreenHUD::GetSing());
        ASSERT_TRUE(tScreenHUD::GetSing()->IsPlaying());
        for (long Slot : {0L, 2L})
        {
            tScreenHUD::m_MaxRating[Slot] = 60;
            tScreenHUD::m_TotalMaxRating[Slot] = 40;
            tScreenHUD::Score(Slot, tGestureSet::RATING_OK, 100, 1500, 0);
            tScreenHUD::Score(Slot, tGestureSet::RATING_PERFECT, 300, 2500, 0);
        }
    }
    tFakeInput* m_pInput = nullptr;
};

TEST_F(HUDCheat, TheFinishSongCheatEndsTheHUDsSongWithItsResult)
{
    SingAndRate();
    Press(tCheat::CHEAT_FINISH_SONG_100_PERCENT);
    EXPECT_EQ(tScreenHUD::GetSing()->IsPlaying(), !kCheats);
    for (long Slot : {0L, 2L})
    {
        // A song of weight 100 finished at 100 percent: 25 perfect lines, 10000 points, a rating of 10.
        EXPECT_EQ(tScreenHUD::m_NumOK[Slot], kCheats ? 0 : 1) << Slot;
        EXPECT_EQ(tScreenHUD::m_NumGood[Slot], 0) << Slot;
        EXPECT_EQ(tScreenHUD::m_NumPerfect[Slot], kCheats ? 25 : 1) << Slot;
        EXPECT_EQ(tScreenHUD::m_BestRun[Slot], kCheats ? 0 : 1) << Slot;
        EXPECT_EQ(tScreenHUD::m_BestScore[Slot], kCheats ? 10000 : 400) << Slot;
        EXPECT_EQ(static_cast<long>(tScreenHUD::m_DisplayScore[Slot]), kCheats ? 10000 : 0) << Slot;
        EXPECT_EQ(tScreenHUD::m_Rating[Slot], kCheats ? 10 : 5) << Slot;
    }
    // The slots nobody sings in keep nothing.
    EXPECT_EQ(tScreenHUD::m_NumPerfect[1], 0);
    EXPECT_EQ(tScreenHUD::m_BestScore[3], 0);
}

// The 5 percent cheat on the same song, and the cheat that stops the song as it stands.
TEST_F(HUDCheat, TheOtherFinishSongCheatsWriteTheirsOrNothing)
{
    SingAndRate();
    Press(tCheat::CHEAT_FINISH_SONG_5_PERCENT);
    EXPECT_EQ(tScreenHUD::GetSing()->IsPlaying(), !kCheats);
    EXPECT_EQ(tScreenHUD::m_NumOK[0], kCheats ? 5 : 1);
    EXPECT_EQ(tScreenHUD::m_BestScore[0], kCheats ? 10000 : 400);
    EXPECT_EQ(static_cast<long>(tScreenHUD::m_DisplayScore[0]), kCheats ? 500 : 0);
    EXPECT_EQ(tScreenHUD::m_Rating[0], kCheats ? 1 : 5);

    tScreenHUD::ReleaseSong();
    SingAndRate();
    Press(tCheat::CHEAT_FINISH_SONG_AS_IS);
    EXPECT_EQ(tScreenHUD::GetSing()->IsPlaying(), !kCheats);
    EXPECT_EQ(tScreenHUD::m_NumOK[0], 1);
    EXPECT_EQ(tScreenHUD::m_NumPerfect[0], 1);
    EXPECT_EQ(tScreenHUD::m_BestRun[0], kCheats ? 0 : 1) << "as it stands but for the best run";
    EXPECT_EQ(tScreenHUD::m_BestScore[0], 400);
    EXPECT_EQ(tScreenHUD::m_Rating[0], 5);
}

// The HUD that let its song go hands nothing over any more: the cheat leaves the statistics the results read.
TEST_F(HUDCheat, AfterTheSongTheCheatsReachNothing)
{
    SingAndRate();
    tScreenHUD::ReleaseSong();
    Press(tCheat::CHEAT_FINISH_SONG_100_PERCENT);
    EXPECT_EQ(tScreenHUD::GetSing(), nullptr);
    EXPECT_EQ(tScreenHUD::m_NumPerfect[0], 1);
    EXPECT_EQ(tScreenHUD::m_BestScore[0], 400);
}
} // namespace
