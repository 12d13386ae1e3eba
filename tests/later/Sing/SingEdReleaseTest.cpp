// The release build's sing controller on a virtual clock and movie: the clock pulled to the movie outside -300/+150
// ms, the kit paused beyond 150 ms ahead and resumed within it, sought beyond 300 ms behind, a stalled frame
// dropped, the song's end at its own end, the pause that pauses the kit, a driver replaced after a microphone
// failed to open, another screen over the song's, the group's audience, the mix's change of stage and the remotes
// kept awake.
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/support/FileStartUp.h"

#include "Code/Audio/SoundCrowd.h"
#include "Code/VoiceKit/SongGraph.h"
#include "Platform/NMIC/NMICHost.h"
#include "Platform/AX/AXHost.h"
#include "Platform/WPAD/WPADHost.h"
#include "ZQAsset/ZQAsset.h"
#include "ZQBitmap/WIIBitmap.h"
#include "ZQBitmap/ZQBitmap.h"
#include "ZQSnd/ZQSnd.h"

#include <cstdio>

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
    void SetUp() override
    {
        // The sound system as start-up has it before the kit, made once a program (the group's audience plays in
        // it; made by the first case that had one, it came after the kit and the playback voice's frame callback
        // was lost with the voice library it started). On the stepped voice library, the voice's requests are
        // carried out by the frames a case steps.
        static bool s_bSound = false;
        if (!s_bSound)
        {
            s_bSound = true;
            AXHost_SetStepped(true);
            static_cast<void>(tZQSnd::Get());
        }
        tSingTest::SetUp();
    }
    void TearDown() override
    {
        tSingTest::TearDown();
        // The voice's stop, asked for when the case's controller went, carried out as the next audio frame would.
        AXHost_StepFrames(1);
    }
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
    // The first player's lag as the controller reads it.
    static inline float s_Lag = 0.0f;
    static void SetLag(float Lag)
    {
        s_Lag = Lag;
        tSingServices::Get().pProfileLag = [] { return s_Lag; };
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
    SetLag(LagFor(Sing, -150));
    Step(Sing);
    EXPECT_EQ(KaraokeEngine::GetEngineState(), E_STARTED) << "150 ms ahead is left alone";
    SetLag(LagFor(Sing, -151));
    Step(Sing);
    ASSERT_EQ(KaraokeEngine::GetEngineState(), E_PAUSED) << "151 ms ahead pauses the kit";

    // The paused kit waits while it is more than 150 ms ahead of the clock less the lag.
    const long Kit = long(Sing.GetTivrelMgr()->GetTime());
    SetLag(float(long(Sing.GetGameTime()) + 16 - Kit + 151));
    Step(Sing);
    EXPECT_EQ(KaraokeEngine::GetEngineState(), E_PAUSED);
    EXPECT_EQ(long(Sing.GetTivrelMgr()->GetTime()), Kit) << "a paused kit keeps its time";
    SetLag(float(long(Sing.GetGameTime()) + 16 - Kit + 150));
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
        SetLag(float(Lag));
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
        SetLag(0.0f);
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

// What the controller asked of the screens around it, as the tests answer.
struct tAround
{
    inline static bool s_bOtherScreen = false;
    inline static int s_FatalErrors = 0;
    inline static int s_EndCrowds = 0;
    inline static unsigned long s_EndCrowdAt = 0;
    inline static std::vector<const tTivrelBase*> s_Lyrics;
    inline static tSingEd* s_pSing = nullptr;
    inline static bool s_bEarlyExit = false;
    inline static long s_Stage = -1;
    inline static int s_Shown = 0, s_Going = 0, s_Loaded = 0;

    static void Reset()
    {
        s_bOtherScreen = false;
        s_FatalErrors = s_EndCrowds = 0;
        s_EndCrowdAt = 0;
        s_Lyrics.clear();
        s_pSing = nullptr;
        s_bEarlyExit = false;
        s_Stage = -1;
        s_Shown = s_Going = s_Loaded = 0;
        tSingServices& r = tSingServices::Get();
        r.pOtherScreenOnTop = [] { return s_bOtherScreen; };
        r.pFatalMicrophoneError = [] { ++s_FatalErrors; };
        r.pEndCrowd = []
        {
            ++s_EndCrowds;
            s_EndCrowdAt = s_pSing != nullptr ? s_pSing->GetGameTime() : 0;
        };
        r.pShowLyrics = [](const tTivrelBase* pDriver) { s_Lyrics.push_back(pDriver); };
        r.pPartyFrame = [](unsigned long, long, bool Running) { return s_bEarlyExit || !Running; };
        r.pMixStage = [] { return s_Stage; };
        r.pShowNextMixSong = [] { ++s_Shown; };
        r.pNextMixSong = [](char* pPath, unsigned long Size, unsigned long& rVideo, unsigned long& rTivrel)
        {
            ++s_Stage;
            std::snprintf(pPath, Size, "/songs/t");
            rVideo = rTivrel = 0;
            return true;
        };
        r.pMixSongGoing = [] { ++s_Going; };
        r.pMixSongLoaded = [] { ++s_Loaded; };
    }
};

// A movie's picture that the asset pool makes and lets go of.
tZQBitmap* MoviePicture(long, long)
{
    return tZQBitmap::CreateBitmap("//FMV", 16, 16, BITMAP_MOVIE, 2, nullptr, nullptr, 0, 0);
}

class SingEdAround : public SingEdRelease
{
  protected:
    void SetUp() override
    {
        tWIIBitmap::Initialise();
        SingEdRelease::SetUp();
        tAround::Reset();
    }
    void TearDown() override
    {
        tAround::Reset();
        for (int i = 0; i < 3; ++i)
            tZQAsset::DoQueuedSafeReleases(nullptr, nullptr);
        SingEdRelease::TearDown();
    }
};

TEST_F(SingEdAround, AnotherScreenPausesTheSongWithAReplayUntilTheSongsScreenIsBack)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    Play(Sing);
    while (Sing.GetGameTime() < 6000)
        Step(Sing);
    const unsigned long At = Sing.GetGameTime();
    const size_t Streams = tWorld::s_Streams.size();
    tAround::s_bOtherScreen = true;
    for (int i = 0; i < 10; ++i)
        Step(Sing);
    EXPECT_TRUE(Sing.IsPaused());
    EXPECT_EQ(Sing.GetGameTime(), At - 4000) << "the song goes back 4 seconds for the replay, and waits";
    EXPECT_EQ(KaraokeEngine::GetEngineState(), E_PAUSED);
    ASSERT_EQ(tWorld::s_Streams.size(), Streams + 1) << "the movie is opened again once, at the replay's start";
    EXPECT_EQ(tWorld::Movie()->GetState(), tZQFMV::PAUSED);

    tAround::s_bOtherScreen = false;
    Frame(Sing);
    EXPECT_FALSE(Sing.IsPaused());
    // The replay runs, and the kit joins it where it was paused.
    for (int i = 0; i < 400 && KaraokeEngine::GetEngineState() != E_STARTED; ++i)
        Step(Sing);
    EXPECT_EQ(KaraokeEngine::GetEngineState(), E_STARTED);
    EXPECT_GE(Sing.GetGameTime(), At - 300);
    EXPECT_FALSE(Sing.IsExit());
}

TEST_F(SingEdAround, AFailedMicrophonesDriverIsReplacedWhenTheSongsScreenIsBackWithItsLyricsShown)
{
    // Slot 1 sings too, but only one microphone is plugged in.
    tSingServices::Get().Active[1] = true;
    for (int Slot : {1, 2, 3})
        HostMicrophones::DetachMicrophone(Slot);
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    StartSong(Sing);
    const tTivrelBase* pFirst = Sing.GetTivrelMgr();
    ASSERT_TRUE(pFirst->NeedsRestart());
    tAround::s_bOtherScreen = true;
    Frame(Sing);
    EXPECT_EQ(Sing.GetTivrelMgr(), pFirst) << "nothing is replaced while the other screen is up";
    HostMicrophones::VirtualMicrophoneSpec Spec;
    Spec.source = HostMicrophones::SourceKind::Silence;
    Spec.pacing = HostMicrophones::Pacing::PerFrame;
    ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(1, Spec, nullptr));
    tAround::s_bOtherScreen = false;
    Frame(Sing);
    const tTivrelBase* pNew = Sing.GetTivrelMgr();
    ASSERT_NE(pNew, nullptr);
    EXPECT_FALSE(pNew->NeedsRestart());
    EXPECT_TRUE(pNew->IsStarted());
    // The lines shown were the old driver's: they are let go of before it goes, and the new one's shown.
    ASSERT_EQ(tAround::s_Lyrics.size(), 2u);
    EXPECT_EQ(tAround::s_Lyrics[0], nullptr);
    EXPECT_EQ(tAround::s_Lyrics[1], pNew);
}

TEST_F(SingEdAround, AMicrophoneBrokenForGoodShowsTheFatalErrorAndRestartsTheDriver)
{
    struct tBroken : NMICHost::Device
    {
        const char* Name() const override { return "broken"; }
        bool IsBroken() const override { return true; }
    } Broken;
    tSingServices::Get().Active[1] = true;
    HostMicrophones::DetachMicrophone(1);
    NMICHost::Attach(1, &Broken, true);
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    StartSong(Sing);
    EXPECT_EQ(tAround::s_FatalErrors, 1);
    EXPECT_TRUE(Sing.GetTivrelMgr()->NeedsRestart());
    NMICHost::Detach(1);
}

// The group's audience: its size follows the round, and rounds past the table keep the largest; the end-of-song
// crowd sound is asked for once, 10 seconds before the end.
TEST_F(SingEdAround, TheGroupsAudienceIsSizedByTheRoundAndCheersOnceTenSecondsBeforeTheEnd)
{
    for (const char* pMembers : {"1P", "2P", "3P", "4P"})
        m_Root.Write(std::string("songs/t_") + pMembers + ".trla", SmallSong());
    tSingServices::Get().RootGameMode = tSingServices::ROOTGAMEMODE_GROUP;
    const struct
    {
        long round, level;
    } Cases[] = {{-3, 0}, {0, 0}, {4, 1}, {5, 2}, {12, 3}, {13, 3}, {400, 3}};
    for (const auto& c : Cases)
    {
        tSingServices::Get().GroupRound = c.round;
        tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
        ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
        ASSERT_NE(Sing.GetCrowd(), nullptr) << c.round;
        EXPECT_EQ(Sing.GetCrowd()->GetLevel(), c.level) << "round " << c.round;
    }

    tSingServices::Get().GroupRound = 2;
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    tAround::s_pSing = &Sing;
    Play(Sing);
    while (!Sing.IsExit() && Sing.GetGameTime() < 13000)
    {
        EXPECT_EQ(tAround::s_EndCrowds, Sing.GetGameTime() + 10000 >= Sing.GetSongEnd() ? 1 : 0)
            << Sing.GetGameTime();
        Step(Sing);
    }
    EXPECT_EQ(tAround::s_EndCrowds, 1);
    EXPECT_TRUE(Sing.IsCrowdEnd());
    EXPECT_GE(tAround::s_EndCrowdAt + 10000, Sing.GetSongEnd());
    EXPECT_LT(tAround::s_EndCrowdAt + 10000, Sing.GetSongEnd() + 16) << "on the first frame at or past the time";
}

TEST_F(SingEdAround, AMixStageEndingEarlyFadesOutAndLoadsTheNextStagesSongIntoTheController)
{
    static const tSingEd::tHooks kHooks = {tWorld::Now, tWorld::Open, MoviePicture, tWorld::NotPaused, tWorld::Held};
    tSingEd::SetHooks(&kHooks);
    tAround::s_Stage = 0;
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    Play(Sing);
    ASSERT_TRUE(Sing.GetTivrelMgr()->IsStarted());
    ASSERT_GT(Sing.GetTivrelMgr()->GetTime(), 0u);
    const size_t Streams = tWorld::s_Streams.size();

    tAround::s_bEarlyExit = true;
    Step(Sing);
    tAround::s_bEarlyExit = false;
    EXPECT_FALSE(Sing.IsExit()) << "a stage that is not the last goes on to the next";
    EXPECT_TRUE(Sing.IsLoadingMix());
    EXPECT_EQ(tAround::s_Shown, 1);
    // The picture fades out (a second) before the song goes; the clock waits meanwhile.
    const unsigned long Held = Sing.GetGameTime();
    int Frames = 0;
    while (tAround::s_Going == 0 && Frames < 200)
    {
        Step(Sing);
        ++Frames;
    }
    ASSERT_EQ(tAround::s_Going, 1);
    EXPECT_GT(Frames, 50);
    EXPECT_EQ(Sing.GetGameTime(), Held);
    EXPECT_EQ(tAround::s_Stage, 1);
    EXPECT_EQ(tWorld::s_Streams.size(), Streams + 1) << "the next song's movie is opened";
    EXPECT_TRUE(tWorld::s_Streams[Streams - 1]->m_bClosed) << "the stage's movie is closed";
    // A driver of its own for the next stage, not yet started: the stage's had played a second.
    ASSERT_NE(Sing.GetTivrelMgr(), nullptr);
    EXPECT_FALSE(Sing.GetTivrelMgr()->IsStarted());
    EXPECT_EQ(Sing.GetTivrelMgr()->GetTime(), 0u);
    // Loaded: the HUD is told, which starts the song.
    for (int i = 0; i < 5 && tAround::s_Loaded == 0; ++i)
        Frame(Sing);
    ASSERT_EQ(tAround::s_Loaded, 1);
    EXPECT_FALSE(Sing.IsLoadingMix());
    EXPECT_FALSE(Sing.IsPlaying());
    EXPECT_TRUE(Sing.GetTivrelMgr()->IsKaraokeSongLoaded());
    StartSong(Sing);
    Frame(Sing);
    EXPECT_TRUE(Sing.IsPlaying());

    // The last stage's early end ends the mix.
    tAround::s_Stage = 3;
    tAround::s_bEarlyExit = true;
    Step(Sing);
    EXPECT_TRUE(Sing.IsExit());
    EXPECT_FALSE(Sing.IsLoadingMix());
    EXPECT_EQ(tAround::s_Shown, 1);
}

// The movie's picture whichever comes first: asked for with the movie still paused (it stays paused until the
// song's first frame starts it), or only after the song's first frame has started the movie, as on a loaded
// machine where the loading thread is still ending its step when the HUD first asks.
TEST_F(SingEdAround, TheMoviesPictureIsTakenWhetherOrNotTheSongsFirstFrameStartedItAlready)
{
    static const tSingEd::tHooks kHooks = {tWorld::Now, tWorld::Open, MoviePicture, tWorld::NotPaused, tWorld::Held};
    tSingEd::SetHooks(&kHooks);
    for (const bool AskedFirst : {true, false})
    {
        tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
        ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
        ASSERT_TRUE(Sing.IsLoadDone());
        if (AskedFirst)
        {
            EXPECT_TRUE(Sing.IsLoaded());
            EXPECT_TRUE(tWorld::Movie()->GetState() == tZQFMV::PAUSED) << "held for the song's first frame";
        }
        StartSong(Sing);
        Frame(Sing);
        ASSERT_TRUE(tWorld::Movie()->GetState() == tZQFMV::PLAYING) << (AskedFirst ? "asked first" : "started first");
        EXPECT_TRUE(Sing.IsLoaded()) << (AskedFirst ? "asked first" : "started first");
        EXPECT_TRUE(tWorld::Movie()->GetState() == tZQFMV::PLAYING) << "a playing movie is not paused for its picture";
    }
}

TEST_F(SingEdAround, TheFirstRemoteIsKeptAwakeWhileTheSongPlays)
{
    struct tStill : tWPADHostDevice
    {
        int32_t Read(int32_t, KPADStatus* pSamples, int32_t) override
        {
            pSamples[0] = KPADStatus{};
            return 1;
        }
        bool GetInfo(int32_t, WPADInfo* pInfo) override
        {
            *pInfo = WPADInfo{};
            return true;
        }
    } Still;
    WPADHost_SetDevice(&Still);
    KPADStatus Sample[1];
    for (int i = 0; i < 5; ++i)
        KPADRead(0, Sample, 1);
    ASSERT_EQ(WPADHost_GetAutoSleepCount(0), 5u);
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    EXPECT_EQ(WPADHost_GetAutoSleepCount(0), 5u);
    StartSong(Sing);
    Frame(Sing);
    EXPECT_EQ(WPADHost_GetAutoSleepCount(0), 0u);
    WPADHost_SetDevice(nullptr);
}
} // namespace
