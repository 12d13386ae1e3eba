// The release build's sing controller on a virtual clock and movie: the clock pulled to the movie outside -300/+150
// ms, the kit paused beyond 150 ms ahead and resumed within it, sought beyond 300 ms behind, a stalled frame
// dropped, the song's end at its own end, the pause that pauses the kit, and a driver replaced after a microphone
// failed to open.
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/support/FileStartUp.h"

#include "Code/VoiceKit/SongGraph.h"

using namespace singtest;
using Tivrel::VoiceMelodyScoring::E_PAUSED;
using Tivrel::VoiceMelodyScoring::E_STARTED;
using Tivrel::VoiceMelodyScoring::KaraokeEngine;

uint32_t singtest::tWorld::s_Now = 0;
std::vector<std::unique_ptr<tFakeStream>> singtest::tWorld::s_Streams;

namespace
{
class SingEdRelease : public tSingTest
{
  protected:
    // Loaded, started, and run for a second with the movie level with the clock.
    void Play(tSingEd& rSing)
    {
        ASSERT_TRUE(rSing.Load("/songs/t", 0, 0));
        ASSERT_TRUE(rSing.IsLoadDone());
        ASSERT_FALSE(rSing.IsLoadFailed());
        StartSong(rSing);
        Frame(rSing);
        for (int i = 0; i < 60; ++i)
            Step(rSing);
        ASSERT_EQ(KaraokeEngine::GetEngineState(), E_STARTED);
    }
    // One frame of 16 ms with the movie where the clock will be.
    void Step(tSingEd& rSing)
    {
        tWorld::Movie()->m_Time = static_cast<uint32_t>(rSing.GetGameTime() + 16);
        Frame(rSing);
    }
    // The lag that puts the kit D ms behind the clock less the lag on the next frame of 16 ms (negative: ahead).
    static float LagFor(const tSingEd& rSing, long D)
    {
        const long Kit = long(rSing.GetTivrelMgr()->GetTime());
        return float(long(rSing.GetGameTime()) + 16 - Kit - D);
    }
};

TEST_F(SingEdRelease, TheClockFollowsTheMovieOutsideThreeHundredBehindAndOneHundredFiftyAhead)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    Play(Sing);
    const struct
    {
        long drift; // the clock ahead of the movie
        bool corrected;
    } Cases[] = {{-299, false}, {150, false}, {-300, false}, {-301, true}, {151, true}, {300, true}};
    for (const auto& c : Cases)
    {
        const unsigned long Next = Sing.GetGameTime() + 16;
        tWorld::Movie()->m_Time = static_cast<uint32_t>(long(Next) - c.drift);
        Frame(Sing);
        EXPECT_EQ(Sing.GetGameTime(), c.corrected ? tWorld::Movie()->m_Time : Next) << "drift " << c.drift;
        for (int i = 0; i < 30; ++i)
            Step(Sing);
    }
}

TEST_F(SingEdRelease, AKitAheadIsPausedUntilTheClockComesWithinOneHundredFiftyOfIt)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    Play(Sing);
    tSingServices& rServices = tSingServices::Get();
    rServices.ProfileLag = LagFor(Sing, -150);
    Step(Sing);
    EXPECT_EQ(KaraokeEngine::GetEngineState(), E_STARTED) << "150 ms ahead is left alone";
    rServices.ProfileLag = LagFor(Sing, -151);
    Step(Sing);
    ASSERT_EQ(KaraokeEngine::GetEngineState(), E_PAUSED) << "151 ms ahead pauses the kit";

    // The paused kit waits while it is more than 150 ms ahead of the clock less the lag.
    const long Kit = long(Sing.GetTivrelMgr()->GetTime());
    rServices.ProfileLag = float(long(Sing.GetGameTime()) + 16 - Kit + 151);
    Step(Sing);
    EXPECT_EQ(KaraokeEngine::GetEngineState(), E_PAUSED);
    EXPECT_EQ(long(Sing.GetTivrelMgr()->GetTime()), Kit) << "a paused kit keeps its time";
    rServices.ProfileLag = float(long(Sing.GetGameTime()) + 16 - Kit + 150);
    Step(Sing);
    EXPECT_EQ(KaraokeEngine::GetEngineState(), E_STARTED) << "resumed 150 ms ahead";
    EXPECT_EQ(Sing.GetPauseTime(), 0u);
}

TEST_F(SingEdRelease, AKitMoreThanThreeHundredBehindIsSoughtThreeHundredBeyondTheTarget)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    Play(Sing);
    for (long Behind : {300L, 301L, 700L})
    {
        // The movie jumps a second ahead and takes the clock with it; the lag puts the kit Behind ms back.
        const float SeekBefore = Sing.GetTivrelMgr()->GetSeekTime().GetMilliSecondsAsFloat();
        const long Movie = long(Sing.GetGameTime()) + 16 + 1000;
        const long Lag = Movie - long(Sing.GetTivrelMgr()->GetTime()) - Behind;
        ASSERT_GE(Lag, 0);
        tSingServices::Get().ProfileLag = float(Lag);
        tWorld::Movie()->m_Time = static_cast<uint32_t>(Movie);
        Frame(Sing);
        ASSERT_EQ(long(Sing.GetGameTime()), Movie);
        const float Seek = Sing.GetTivrelMgr()->GetSeekTime().GetMilliSecondsAsFloat();
        if (Behind > 300)
            EXPECT_FLOAT_EQ(Seek, float(Movie - Lag + 300)) << Behind << " behind";
        else
            EXPECT_FLOAT_EQ(Seek, SeekBefore) << Behind << " behind is left alone";
        EXPECT_EQ(KaraokeEngine::GetEngineState(), E_STARTED);
        // A kit sought 300 ms beyond the target runs ahead of it and waits, paused, for the clock.
        tSingServices::Get().ProfileLag = 0.0f;
        for (int i = 0; i < 10 || KaraokeEngine::GetEngineState() != E_STARTED; ++i)
        {
            ASSERT_LT(i, 200);
            Step(Sing);
        }
    }
}

TEST_F(SingEdRelease, AFrameOfOneHundredMillisecondsOrMoreIsNotAddedToTheClock)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    Play(Sing);
    const struct
    {
        uint32_t step;
        bool added;
    } Cases[] = {{99, true}, {100, false}, {16, true}, {2500, false}};
    for (const auto& c : Cases)
    {
        const unsigned long Before = Sing.GetGameTime();
        const unsigned long Expected = c.added ? Before + c.step : Before;
        tWorld::Movie()->m_Time = static_cast<uint32_t>(Expected);
        Frame(Sing, c.step);
        EXPECT_EQ(Sing.GetGameTime(), Expected) << c.step << " ms";
    }
}

TEST_F(SingEdRelease, TheSongEndsFiftyMillisecondsAfterItsLastPageAndKeepsItsVoice)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    Play(Sing);
    while (!Sing.IsExit() && Sing.GetGameTime() < 13000)
    {
        EXPECT_LT(Sing.GetGameTime(), 12050u + 16u);
        Step(Sing);
    }
    ASSERT_TRUE(Sing.IsExit());
    EXPECT_GE(Sing.GetGameTime(), 12050u) << "the development build ends 500 ms before the range's end";
    EXPECT_EQ(KaraokeEngine::GetEngineState(), E_PAUSED);
    Tivrel::tTivSoundPlayer* pPlayer = tTivrelBase::GetSoundPlayer();
    ASSERT_NE(pPlayer, nullptr);
    EXPECT_NE(pPlayer->GetState(), Tivrel::tTivSoundPlayer::STATE_STOP) << "the voice is stopped with the controller";
}

TEST_F(SingEdRelease, APausePausesTheKitInsteadOfSeekingItBack)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    Play(Sing);
    while (Sing.GetGameTime() < 6000)
        Step(Sing);
    const unsigned long At = Sing.GetGameTime();
    const unsigned long Kit = Sing.GetTivrelMgr()->GetTime();
    Sing.Paused(true, true);
    EXPECT_EQ(Sing.GetGameTime(), At - 4000);
    EXPECT_EQ(KaraokeEngine::GetEngineState(), E_PAUSED);
    EXPECT_EQ(Sing.GetTivrelMgr()->GetTime(), Kit) << "the kit keeps its time until the replay catches up";
    EXPECT_FALSE(Sing.IsPaused()) << "the pause menu alone is not a paused game in this build";
}

TEST_F(SingEdRelease, ASongThatCannotBeReadIsReportedWhenItsLoadIsDone)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    EXPECT_TRUE(Sing.Load("/songs/missing", 0, 0)) << "the failure comes with the load's end";
    EXPECT_TRUE(Sing.IsLoadDone());
    EXPECT_TRUE(Sing.IsLoadFailed());
    EXPECT_FALSE(Sing.IsLoaded());
    EXPECT_TRUE(tWorld::s_Streams.empty()) << "no movie is opened for a song that cannot be sung";
}

TEST_F(SingEdRelease, AMicrophoneThatFailsToOpenHasTheDriverReplacedWhenTheSongResumes)
{
    // Slot 1 sings too, but only one microphone is plugged in.
    tSingServices::Get().Active[1] = true;
    for (int Slot : {1, 2, 3})
        HostMicrophones::DetachMicrophone(Slot);
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    StartSong(Sing);
    const tTivrelBase* pFirst = Sing.GetTivrelMgr();
    EXPECT_TRUE(pFirst->NeedsRestart());
    Frame(Sing);
    // The microphone is plugged in while the song is paused; coming back replaces the driver.
    HostMicrophones::VirtualMicrophoneSpec Spec;
    Spec.source = HostMicrophones::SourceKind::Silence;
    Spec.pacing = HostMicrophones::Pacing::PerFrame;
    ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(1, Spec, nullptr));
    Sing.Resume();
    ASSERT_NE(Sing.GetTivrelMgr(), nullptr);
    EXPECT_FALSE(Sing.GetTivrelMgr()->NeedsRestart());
    EXPECT_TRUE(Sing.GetTivrelMgr()->IsKaraokeSongLoaded());
    EXPECT_TRUE(Sing.GetTivrelMgr()->IsStarted());
    EXPECT_EQ(Sing.GetTivrelMgr()->GetNumberOfActivePlayers(), 2u);
}
} // namespace
