// The sing controller on a virtual clock and movie: a song that cannot be read, the lead-in and page snapping,
// the clock and kit kept in step with the movie (300 ms left alone, 301 ms corrected), the pause (its button, or a
// microphone plugged in) and its 4-second rewind, and the end 500 ms before the sung range's end.
#include "Code/Particles/ParticleSystem.h"
#include "ZQInput/ZQInput.h"
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/support/AssertCapture.h"
#include "tests/support/FileStartUp.h"

using namespace singtest;

uint32_t singtest::tWorld::s_Now = 0;
std::vector<std::unique_ptr<tFakeStream>> singtest::tWorld::s_Streams;

namespace
{
class SingEd : public tSingTest
{
  protected:
    // Frames of 16 ms with the movie in step with the clock.
    void InStep(tSingEd& rSing, int Frames)
    {
        for (int i = 0; i < Frames; ++i)
        {
            tWorld::Movie()->m_Time = rSing.GetGameTime() + 16;
            Frame(rSing);
        }
    }
};

bool Reported(const tAssertCapture& Asserts, const std::string& Text)
{
    for (const std::string& m : Asserts.Messages())
        if (m.find(Text) != std::string::npos)
            return true;
    return false;
}
} // namespace

TEST_F(SingEd, ASongWithoutItsAnnotationsFailsToLoadWithAReport)
{
    tAssertCapture Asserts;
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    EXPECT_FALSE(Sing.Load("/songs/missing", 0, 0));
    EXPECT_TRUE(Sing.IsLoadFailed());
    EXPECT_FALSE(Sing.GetTivrelMgr()->IsKaraokeSongLoaded());
    EXPECT_EQ(Sing.GetTivrelMgr()->GetCurrentSong(), nullptr);
    EXPECT_TRUE(tWorld::s_Streams.empty()) << "no movie is opened for a song that cannot be sung";
    EXPECT_TRUE(Reported(Asserts, "Failed to find trla file")) << "the file is named in the report";
    EXPECT_TRUE(Reported(Asserts, "/songs/missing_lead_backing.trla"));
}

TEST_F(SingEd, APathTooLongForItsBufferIsRefused)
{
    tAssertCapture Asserts;
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    const std::string Path = "/songs/" + std::string(300, 'x');
    EXPECT_FALSE(Sing.Load(Path.c_str(), 0, 0));
    EXPECT_TRUE(Sing.IsLoadFailed());
    EXPECT_LT(std::string(Sing.GetPath()).size(), 255u);
}

TEST_F(SingEd, TheRangeSnapsToPagesAndTheMovieOpensFourSecondsAhead)
{
    const struct
    {
        const char* what;
        unsigned long start, end;
        unsigned long songTime, songEnd, movieAt, intro;
    } Cases[] = {
        {"whole song: sung from the start, no lead-in", 0, tSingServices::WHOLE_SONG_END, 0, 12000, 0, 0},
        {"inside the third page: snapped to its start", 7500, 12000, 7000, 12000, 3000, 3000},
        {"inside the second page: less than 4 s in, sung from the start", 3500, 12000, 0, 12000, 0, 0},
        {"an end inside the last page moves back to the page before's end", 7500, 11000, 7000, 7000, 3000, 3000},
    };
    for (const auto& c : Cases)
    {
        tWorld::s_Streams.clear();
        tSingServices::Get().RootGameMode = tSingServices::ROOTGAMEMODE_REHEARSE;
        tSingServices::Get().RehearseStart = c.start;
        tSingServices::Get().RehearseEnd = c.end;
        tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
        ASSERT_TRUE(Sing.Load("/songs/t", 0, 0)) << c.what;
        EXPECT_EQ(Sing.GetSongTime(), c.songTime) << c.what;
        EXPECT_EQ(Sing.GetSongEnd(), c.songEnd) << c.what;
        ASSERT_NE(tWorld::Movie(), nullptr);
        EXPECT_EQ(tWorld::Movie()->m_Opened, c.movieAt) << c.what;
        EXPECT_EQ(tWorld::Movie()->GetState(), tZQFMV::PAUSED) << c.what;
        StartSong(Sing);
        EXPECT_EQ(Sing.GetGameTime(), c.intro) << c.what;
        EXPECT_EQ(Sing.GetSongStart(), c.intro) << c.what;
        EXPECT_EQ(Sing.IsCountDown(), c.songTime != 0) << c.what;
        EXPECT_EQ(Sing.GetPauseTime(), c.songTime) << c.what;
    }
}

TEST_F(SingEd, ASongWhoseFirstPageBeginsLateIsSungFromItsStart)
{
    // The first page begins at 3 s and the next at 7 s: sung whole, the range starts at the first page (within
    // the lead-in, so from the song's start), not at the second.
    std::string Song = SmallSong();
    const std::string Pages = "\t\t<Interval t1=\"0\" t2=\"2.8\" value=\"\" />\n"
                              "\t\t<Interval t1=\"2.8\" t2=\"7\" value=\"\" />\n";
    ASSERT_NE(Song.find(Pages), std::string::npos);
    Song.replace(Song.find(Pages), Pages.size(), "\t\t<Interval t1=\"3\" t2=\"7\" value=\"\" />\n");
    m_Root.Write("songs/late_lead_backing.trla", Song);
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    ASSERT_TRUE(Sing.Load("/songs/late", 0, 0));
    EXPECT_EQ(Sing.GetSongTime(), 0u);
    EXPECT_EQ(Sing.GetSongEnd(), 12000u);
    ASSERT_NE(tWorld::Movie(), nullptr);
    EXPECT_EQ(tWorld::Movie()->m_Opened, 0u);
}

TEST_F(SingEd, TheLeadInCountsDownFourSecondsBeforeTheKitResumes)
{
    tSingServices::Get().RootGameMode = tSingServices::ROOTGAMEMODE_REHEARSE;
    tSingServices::Get().RehearseStart = 7500;
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    StartSong(Sing);
    Frame(Sing);
    EXPECT_EQ(tWorld::Movie()->GetState(), tZQFMV::PLAYING) << "the movie starts at the intro time";
    using namespace Tivrel::VoiceMelodyScoring;
    EXPECT_EQ(KaraokeEngine::GetEngineState(), E_PAUSED) << "the kit waits, paused, for the clock";
    EXPECT_EQ(Sing.GetTivrelMgr()->GetTime(), 7000u);
    while (Sing.GetGameTime() < 7000 - 16)
    {
        tWorld::Movie()->m_Time = 3000 + (Sing.GetGameTime() - 3000);
        Frame(Sing);
        ASSERT_EQ(KaraokeEngine::GetEngineState(), E_PAUSED) << "at " << Sing.GetGameTime();
        EXPECT_TRUE(Sing.IsCountDown());
    }
    for (int i = 0; i < 3; ++i)
    {
        tWorld::Movie()->m_Time = Sing.GetGameTime();
        Frame(Sing);
    }
    EXPECT_EQ(KaraokeEngine::GetEngineState(), E_STARTED) << "resumed once the clock passed the kit's time";
    EXPECT_FALSE(Sing.IsCountDown());
}

TEST_F(SingEd, ADriftOfThreeHundredMillisecondsIsLeftAloneAndOneMoreIsCorrected)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    StartSong(Sing);
    Frame(Sing);
    for (int i = 0; i < 60; ++i)
    {
        tWorld::Movie()->m_Time = Sing.GetGameTime() + 16;
        Frame(Sing);
    }
    const struct
    {
        long drift; // the clock ahead of the movie
        bool corrected;
    } Cases[] = {{300, false}, {-300, false}, {301, true}, {-301, true}};
    for (const auto& c : Cases)
    {
        const unsigned long Next = Sing.GetGameTime() + 16;
        tWorld::Movie()->m_Time = static_cast<uint32_t>(long(Next) - c.drift);
        Frame(Sing);
        EXPECT_EQ(Sing.GetGameTime(), c.corrected ? tWorld::Movie()->m_Time : Next) << "drift " << c.drift;
        tWorld::Movie()->m_Time = Sing.GetGameTime() + 16;
        Frame(Sing);
    }
}

TEST_F(SingEd, TheKitIsSoughtWhenItLagsOrLeadsTheClockByMoreThanThreeHundredMilliseconds)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    StartSong(Sing);
    Frame(Sing);
    InStep(Sing, 120);
    // The movie (and with it the clock) jumps 2 s ahead of the kit: the kit is sought 300 ms beyond the clock.
    const unsigned long Kit = Sing.GetTivrelMgr()->GetTime();
    tWorld::Movie()->m_Time = static_cast<uint32_t>(Kit + 2000);
    Frame(Sing);
    EXPECT_EQ(Sing.GetGameTime(), Kit + 2000);
    EXPECT_EQ(Sing.GetTivrelMgr()->GetSeekTime().GetMilliSecondsAsFloat(), float(Kit + 2000 + 300));
    // And back 2 s: the kit, now ahead, is sought to the clock itself.
    const unsigned long Back = Sing.GetGameTime() - 2000;
    tWorld::Movie()->m_Time = static_cast<uint32_t>(Back);
    Frame(Sing);
    EXPECT_EQ(Sing.GetTivrelMgr()->GetSeekTime().GetMilliSecondsAsFloat(), float(Back));
}

TEST_F(SingEd, APauseRewindsFourSecondsAndASecondPauseInTheReplayKeepsTheFirstResumePoint)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    StartSong(Sing);
    Frame(Sing);
    while (Sing.GetGameTime() < 6000)
    {
        tWorld::Movie()->m_Time = Sing.GetGameTime() + 16;
        Frame(Sing);
    }
    const unsigned long At = Sing.GetGameTime();
    const unsigned long Movie = tWorld::Movie()->m_Time;
    Sing.Paused(true, true);
    EXPECT_EQ(Sing.GetGameTime(), At - 4000);
    EXPECT_EQ(Sing.GetPauseTime(), At) << "scoring waits until the clock is back where it paused";
    EXPECT_EQ(Sing.GetVideoSeek(), Movie - 4000);
    EXPECT_TRUE(Sing.IsPaused());
    EXPECT_TRUE(Sing.IsCountDown());

    // The pause menu blurs in; then the movie reopens 4 s earlier, paused.
    for (int i = 0; i < 60 && tWorld::Movie()->m_Opened != Movie - 4000; ++i)
        Frame(Sing);
    EXPECT_EQ(tWorld::Movie()->m_Opened, Movie - 4000);
    Sing.Resume();
    Frame(Sing);
    EXPECT_EQ(tWorld::Movie()->GetState(), tZQFMV::PLAYING);
    InStep(Sing, 60);
    ASSERT_LT(Sing.GetGameTime(), At);
    Sing.Paused(true, true);
    EXPECT_EQ(Sing.GetGameTime(), At - 4000) << "back to the first resume point less the replay";
    EXPECT_EQ(Sing.GetPauseTime(), At);
}

TEST_F(SingEd, ThePauseButtonOrANewMicrophonePausesThePlayingSongWithItsReplay)
{
    const struct
    {
        const char* what;
        uint32_t held;
        bool newMic;
        bool pauses;
    } Cases[] = {
        {"nothing held", 0, false, false},
        {"A", tZQInput::ACTION_BUTTON1, false, false},
        {"B and the other side button", tZQInput::ACTION_BUTTON2 | tZQInput::ACTION_WINGLEFT, false, false},
        {"the pause button", tZQInput::ACTION_WINGRIGHT, false, true},
        {"the pause button with A", tZQInput::ACTION_WINGRIGHT | tZQInput::ACTION_BUTTON1, false, true},
        {"a microphone plugged in", 0, true, true},
    };
    for (const auto& c : Cases)
    {
        tWorld::s_Streams.clear();
        tWorld::s_Held = 0;
        tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
        ASSERT_TRUE(Sing.Load("/songs/t", 0, 0)) << c.what;
        StartSong(Sing);
        Frame(Sing);
        while (Sing.GetGameTime() < 6000)
        {
            tWorld::Movie()->m_Time = Sing.GetGameTime() + 16;
            Frame(Sing);
        }
        const unsigned long At = Sing.GetGameTime() + 16;
        tWorld::Movie()->m_Time = At;
        tWorld::s_Held = c.held;
        tSingServices::Get().NewMicConnected = c.newMic;
        Frame(Sing);
        EXPECT_EQ(Sing.IsPaused(), c.pauses) << c.what;
        EXPECT_FALSE(tSingServices::Get().NewMicConnected) << c.what;
        if (!c.pauses)
        {
            EXPECT_EQ(Sing.GetGameTime(), At) << c.what;
            EXPECT_FALSE(Sing.IsCountDown()) << c.what;
            continue;
        }
        EXPECT_EQ(Sing.GetGameTime(), At - 4000) << c.what << ": the clock steps back for the replay";
        EXPECT_EQ(Sing.GetPauseTime(), At) << c.what << ": scoring waits until the clock is back";
        EXPECT_EQ(Sing.GetVideoSeek(), At - 4000) << c.what;
        // Held on while the pause menu opens, the button neither pauses again nor moves the clock.
        tWorld::s_Held = tZQInput::ACTION_WINGRIGHT;
        for (int i = 0; i < 10; ++i)
            Frame(Sing);
        EXPECT_EQ(Sing.GetGameTime(), At - 4000) << c.what;
        EXPECT_EQ(Sing.GetPauseTime(), At) << c.what;
    }
}

TEST_F(SingEd, ThePauseButtonDoesNothingBeforeTheSongStarts)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    tWorld::s_Held = tZQInput::ACTION_WINGRIGHT;
    Sing.UpdateInput();
    EXPECT_FALSE(Sing.IsPaused());
    EXPECT_FALSE(Sing.IsPlaying());
    StartSong(Sing);
    Sing.UpdateInput();
    EXPECT_TRUE(Sing.IsPaused()) << "once started, the same button pauses";
}

// A movie that stops playing mid-song (not yet playing again after a seek) makes the kit wait where it stands; the
// development build reports after which of the kit's frames it paused and where it went on, which a replay of the
// kit's frames needs to follow it.
TEST_F(SingEd, AKitWaitingForItsMovieReportsAfterWhichFrameItPausedAndWhereItWentOn)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    StartSong(Sing);
    Frame(Sing);
    testing::internal::CaptureStdout();
    InStep(Sing, 100);
    using namespace Tivrel::VoiceMelodyScoring;
    ASSERT_EQ(KaraokeEngine::GetEngineState(), E_STARTED);
    const unsigned long Kit = Sing.GetTivrelMgr()->GetTime();
    tWorld::Movie()->m_State = tZQFMV::READY;
    Frame(Sing);
    EXPECT_EQ(KaraokeEngine::GetEngineState(), E_PAUSED);
    EXPECT_EQ(Sing.GetTivrelMgr()->GetTime(), Kit);
    for (int i = 0; i < 100 && KaraokeEngine::GetEngineState() == E_PAUSED; ++i)
    {
        tWorld::Movie()->m_Time = Sing.GetGameTime() + 16;
        Frame(Sing);
    }
    EXPECT_EQ(KaraokeEngine::GetEngineState(), E_STARTED);
    InStep(Sing, 60);
    const std::string Output = testing::internal::GetCapturedStdout();
    // The frames before the pause are all reported before it, and the numbering goes on after it.
    char Paused[96], WentOn[96];
    std::snprintf(Paused, sizeof Paused, "sing: the kit paused after its frame 100 at %.3f s of the song\n",
                  Kit / 1000.0);
    std::snprintf(WentOn, sizeof WentOn, "sing: the kit went on at %.3f s of the song\n", Kit / 1000.0);
    const size_t At = Output.find(Paused);
    ASSERT_NE(At, std::string::npos) << Output;
    EXPECT_NE(Output.rfind("sing: the kit's frames 61 to 100 ", At), std::string::npos) << Output;
    EXPECT_NE(Output.find(WentOn, At), std::string::npos) << Output;
    EXPECT_NE(Output.find("sing: the kit's frames 101 to ", At), std::string::npos) << Output;
    EXPECT_EQ(Output.find("sing: the kit paused", At + 1), std::string::npos) << "one pause: " << Output;
}

// A long frame at the song's very end puts the clock so far ahead of the kit that the kit would be sought past the
// song's end, a time the kit refuses: it goes to the song's end, not back to its start.
TEST_F(SingEd, AKitSoughtPastTheSongsEndStaysAtTheEnd)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    StartSong(Sing);
    Frame(Sing);
    InStep(Sing, 120);
    const unsigned long Kit = Sing.GetTivrelMgr()->GetTime();
    const auto End = static_cast<unsigned long>(
        Sing.GetTivrelMgr()->GetCurrentSong()->GetSongEnd().GetMilliSecondsAsFloat());
    ASSERT_GT(End, Kit + 400);
    tWorld::Movie()->m_Time = static_cast<uint32_t>(End - 100);
    Frame(Sing, 16);
    using namespace Tivrel::VoiceMelodyScoring;
    EXPECT_EQ(KaraokeEngine::GetEngineState(), E_STARTED);
    EXPECT_EQ(Sing.GetTivrelMgr()->GetTime(), End) << "the kit was at " << Kit;
}

TEST_F(SingEd, ASongEndsFiveHundredMillisecondsBeforeTheEndOfItsRange)
{
    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    ASSERT_EQ(Sing.GetSongEnd(), 12000u);
    StartSong(Sing);
    Frame(Sing);
    while (!Sing.IsExit() && Sing.GetGameTime() < 13000)
    {
        tWorld::Movie()->m_Time = Sing.GetGameTime() + 20;
        Frame(Sing, 20);
    }
    EXPECT_TRUE(Sing.IsExit());
    EXPECT_GE(Sing.GetGameTime(), 11500u);
    EXPECT_LT(Sing.GetGameTime(), 11500u + 20) << "the first frame that reaches it ends the song";
    // The blur runs out, then the song stops playing.
    for (int i = 0; i < 200 && Sing.IsPlaying(); ++i)
        Frame(Sing);
    EXPECT_FALSE(Sing.IsPlaying());
}

// The two particle effects are loaded with the first song and freed with the session: a second song of the same
// controller adds none, and none is left once the controller has let its song go or has ended.
TEST_F(SingEd, TheParticleEffectsAreLoadedOnceAndFreedWithTheSession)
{
    const std::string emitter = "<Item><Name>E</Name><Max>8</Max><Life>0.5</Life><Release>4</Release>"
                                "<On>true</On><V><a>1</a><b>1</b></V><C><a>1 1 1</a><b>0 0 0</b></C>"
                                "<A><a>1</a><b>0</b></A><S><a>4</a><b>0</b></S><R><a>0</a><b>0</b></R>"
                                "<M>0 0</M><B>spark</B><X/><P>Add</P><O>0 0</O><T>0</T></Item>";
    m_Root.Write(tSingEd::NORMAL_PARTICLE_FILE, "<Fx><List>" + emitter + "</List></Fx>");
    m_Root.Write(tSingEd::MULTIPLIER_PARTICLE_FILE, "<Fx><List>" + emitter + emitter + "</List></Fx>");
    ParticleSystem::tParticleManager& manager = ParticleSystem::tParticleManager::GetInstance();
    const long before = manager.GetNumEffects();
    {
        tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
        ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
        ASSERT_NE(Sing.GetNormalParticleFx(), nullptr);
        ASSERT_NE(Sing.GetMultiplierParticleFx(), nullptr);
        EXPECT_EQ(Sing.GetNormalParticleFx()->GetNumEmitters(), 1);
        EXPECT_EQ(Sing.GetMultiplierParticleFx()->GetNumEmitters(), 2);
        EXPECT_EQ(manager.GetNumEffects(), before + 2);
        ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
        EXPECT_EQ(manager.GetNumEffects(), before + 2) << "a second song adds no effects";
        Sing.Release();
        EXPECT_EQ(manager.GetNumEffects(), before);
        EXPECT_EQ(Sing.GetNormalParticleFx(), nullptr);
    }
    {
        tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
        ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
        EXPECT_EQ(manager.GetNumEffects(), before + 2);
    }
    EXPECT_EQ(manager.GetNumEffects(), before) << "the controller's end frees them";
}

// A group round's song comes with its audience, sized by the round (a small hall first, the arena at the end); any
// other song has none, and the audience goes with the song's movie.
TEST_F(SingEd, AGroupRoundsSongHasAnAudienceThatGrowsWithTheRounds)
{
    const long Levels[] = {0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3};
    for (long Round = 0; Round < 13; ++Round)
        EXPECT_EQ(tSingEd::CrowdLevel(Round), Levels[Round]) << Round;
    EXPECT_EQ(tSingEd::CrowdLevel(-1), 0);
    EXPECT_EQ(tSingEd::CrowdLevel(40), 3) << "rounds past the table play the arena";

    tSingEd Sing(tTivrelBase::DIFFICULTY_MEDIUM);
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    EXPECT_EQ(Sing.GetCrowd(), nullptr) << "a song outside the group career has no audience";
    Sing.UpdateCrowd(1.0f, 1);
    Sing.EndCrowd(4);

    // A group's song: its lead's pages are shared out among the members from the song's member files.
    for (const char* pMembers : {"1P", "2P", "3P", "4P"})
        m_Root.Write(std::string("songs/t_") + pMembers + ".trla", SmallSong());
    tSingServices::Get().RootGameMode = tSingServices::ROOTGAMEMODE_GROUP;
    tSingServices::Get().GroupRound = 6;
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    EXPECT_NE(Sing.GetCrowd(), nullptr);
    Sing.ReleaseVideo();
    EXPECT_EQ(Sing.GetCrowd(), nullptr) << "the audience goes with the movie";
    ASSERT_TRUE(Sing.Load("/songs/t", 0, 0));
    EXPECT_NE(Sing.GetCrowd(), nullptr) << "the round sung again has its audience again";
}
