// A demo song sung from its singer takes through the sing controller and the kit driver: the on-pitch take in the
// first slot, silence in the second, the WAV microphones paced a game frame at a time and the kit's clock on the
// same virtual time. The first slot scores what `score_song` gives for the same take and song (within 2 %), the
// silent one nothing, and the pages' ratings are those of the fixture.
//
// The song is TwinkleStar cut after its fourth lyric page (three pages end before the controller's early end and
// are rated), which keeps the run short under the sanitizers.
#include "Platform/Host/WavReader.h"
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/support/FileStartUp.h"
#include "tools/score_song/ScoreSong.h"
#include "voicekit/foundation/TickSource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace singtest;

uint32_t singtest::tWorld::s_Now = 0;
std::vector<std::unique_ptr<tFakeStream>> singtest::tWorld::s_Streams;

namespace
{
constexpr int kPages = 4;
const char* const kSong = "TwinkleStar";

// The song's on-pitch take.
std::string OnPitchTake()
{
    std::string Path = ZQ_SONG_TAKES "/";
    Path += kSong;
    Path += "_onpitch.wav";
    return Path;
}

// The song's annotation without the intervals that start after its first pages; a layer left empty is left out,
// as the kit takes an empty golden layer for a fault.
std::string Excerpt(const std::string& Text, int Pages)
{
    std::vector<double> PageEnds;
    std::string Layer;
    std::istringstream Lines(Text);
    for (std::string Line; std::getline(Lines, Line);)
    {
        const size_t Name = Line.find("name=\"");
        if (Name != std::string::npos)
            Layer = Line.substr(Name + 6, Line.find('"', Name + 6) - Name - 6);
        const size_t T2 = Line.find("t2=\"");
        if (Layer == "pages" && T2 != std::string::npos)
            PageEnds.push_back(std::atof(Line.c_str() + T2 + 4));
    }
    if (PageEnds.size() < static_cast<size_t>(Pages))
        return std::string();
    const double Cut = PageEnds[static_cast<size_t>(Pages) - 1];
    std::istringstream Again(Text);
    std::string Out, Block;
    bool Kept = false;
    for (std::string Line; std::getline(Again, Line);)
    {
        const size_t T1 = Line.find("t1=\"");
        if (Line.find("<IntervalLayer") != std::string::npos)
        {
            Block = Line + "\n";
            Kept = false;
        }
        else if (Line.find("</IntervalLayer>") != std::string::npos)
        {
            if (Kept)
                Out += Block + Line + "\n";
            Block.clear();
        }
        else if (T1 != std::string::npos)
        {
            if (std::atof(Line.c_str() + T1 + 4) < Cut)
            {
                Block += Line + "\n";
                Kept = true;
            }
        }
        else
            Out += Line + "\n";
    }
    return Out;
}

std::string ReadFile(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// The kit's tick counter on the test's clock, so that the scorer's frame timing sees the virtual time.
uint32_t VirtualTicks()
{
    return static_cast<uint32_t>(uint64_t(tWorld::s_Now) * (Tivrel::Foundation::kBusClock / 4u) / 1000u);
}

std::vector<std::string> s_Ratings;
void Collect(long Slot, long Rating, unsigned long Got, unsigned long Max, unsigned long Time, unsigned char Gold)
{
    char Line[128];
    std::snprintf(Line, sizeof Line, "slot %ld at %lu ms: rating %ld, %lu of %lu, %u golden", Slot, Time, Rating,
                  Got, Max, unsigned(Gold));
    s_Ratings.push_back(Line);
}

class SungTake : public tSingTest
{
  protected:
    // The excerpt written into the data root; its path for score_song.
    std::string WriteSong()
    {
        const std::string Song =
            Excerpt(ReadFile(KARAOKE_DATA "/Songs/" + std::string(kSong) + "_lead_backing.trla"), kPages);
        EXPECT_FALSE(Song.empty());
        m_Root.Write("songs/take_lead_backing.trla", Song);
        return m_Root.Path() + "/songs/take_lead_backing.trla";
    }
    // score_song's scores of the take on the song, at the hardest tolerance as the game's hard level.
    static ScoreSong::SingerResult Reference(const std::string& SongPath, const std::string& Take)
    {
        ScoreSong::Options Options;
        Options.songPath = SongPath;
        Options.wavPaths = {Take};
        const ScoreSong::Result Result = ScoreSong::Run(Options);
        EXPECT_EQ(Result.code, 0u) << Result.error;
        return Result.singers.size() == 1 ? Result.singers[0] : ScoreSong::SingerResult{};
    }
    struct tSung
    {
        unsigned long Driver[2] = {}, Kit[2] = {}, KitFinal[2] = {};
    };
    // The game: slot 1 sings the take, slot 2 is silent, sixty frames a second on the virtual clock, to the song's
    // end; the driver's and the kit's scores of both.
    tSung Sing(const std::string& Take)
    {
        tSung Sung;
        tSingServices::Get().Active[1] = true;
        tSingServices::Get().pScore = Collect;
        s_Ratings.clear();
        HostMicrophones::VirtualMicrophoneSpec Spec;
        Spec.source = HostMicrophones::SourceKind::WavFile;
        Spec.wavPath = Take;
        Spec.pacing = HostMicrophones::Pacing::PerFrame;
        Spec.samplesPerFrame = 48000 / 60;
        std::string Error;
        EXPECT_TRUE(HostMicrophones::AttachVirtualMicrophone(0, Spec, &Error)) << Error;
        Tivrel::Foundation::SetTickSource(VirtualTicks);
        {
            tSingEd Sing(tTivrelBase::DIFFICULTY_HARD);
            EXPECT_TRUE(Sing.Load("/songs/take", 0, 0));
            StartSong(Sing);
            // The movie keeps time with the clock.
            const uint32_t Start = tWorld::s_Now;
            for (uint32_t n = 1; !Sing.IsExit() && n < 60 * 60; ++n)
            {
                const uint32_t Ms = Start + n * 1000 / 60 - tWorld::s_Now;
                if (tWorld::Movie() != nullptr)
                    tWorld::Movie()->m_Time = static_cast<uint32_t>(Sing.GetGameTime() + Ms);
                Frame(Sing, Ms);
            }
            EXPECT_TRUE(Sing.IsExit());
            Tivrel::VoiceMelodyScoring::KaraokeEngine* pKit = Sing.GetTivrelMgr()->GetKaraokeEngine();
            for (unsigned char p = 0; p < 2; ++p)
            {
                Sung.Driver[p] = Sing.GetPlayerVocalData(p)->nGlobalScore;
                Sung.Kit[p] = pKit->GetGlobalScore(p + 1);
                uint32_t Final = 0;
                if (const auto* pPlayer = pKit->GetPlayer(p + 1))
                    pPlayer->ComputeGlobalScore(Final, pKit->GetCurrentKaraokeTime());
                Sung.KitFinal[p] = Final;
            }
        }
        Tivrel::Foundation::SetTickSource(nullptr);
        return Sung;
    }
};
} // namespace

TEST_F(SungTake, TheOnPitchTakeScoresAsScoreSongGivesAndSilenceScoresNothing)
{
    const std::string Take = OnPitchTake();
    const uint32_t Expected = Reference(WriteSong(), Take).runningScore;
    ASSERT_GT(Expected, 0u);
    const tSung Sung = Sing(Take);

    std::printf("slot 1: driver %lu, kit %lu, score_song %u\n", Sung.Driver[0], Sung.Kit[0], Expected);
    EXPECT_NEAR(double(Sung.Driver[0]), double(Expected), 0.02 * Expected)
        << "the driver's score of slot 1; the kit's own: " << Sung.Kit[0];
    EXPECT_EQ(Sung.Driver[1], 0u);
    EXPECT_EQ(Sung.Kit[1], 0u);

    std::string Log;
    for (const std::string& Line : s_Ratings)
        Log += Line + "\n";
    const std::string Fixture = ZQ_TEST_FIXTURES "/sing/TwinkleStar_onpitch_ratings.txt";
    // The take is rated perfect on every page, each page against the maxima of all its notes; the silent slot
    // misses every page with nothing gained.
    EXPECT_EQ(Log, ReadFile(Fixture)) << "the page ratings of the on-pitch take (fixture " << Fixture << ")";
}

// A singer who stops half-way: the on-pitch take silent from the middle of the excerpt on scores as score_song
// scores that same recording, within 2 %, as the whole take does.
TEST_F(SungTake, ATakeThatFallsSilentHalfWayScoresAsScoreSongGives)
{
    HostAudio::WavAudio Wav;
    std::string Error;
    ASSERT_TRUE(HostAudio::ReadWavFile(OnPitchTake(), Wav, Error))
        << Error;
    const std::string SongPath = WriteSong();
    const ScoreSong::SingerResult Whole =
        Reference(SongPath, OnPitchTake());
    // Silent from the middle of the third page (the pages end at 10, 15, 20 and 24.5 s).
    const size_t Cut = size_t(17.5 * 48000);
    ASSERT_GT(Wav.samples.size(), Cut);
    std::fill(Wav.samples.begin() + Cut, Wav.samples.end(), int16_t(0));
    const std::string Take = m_Root.Path() + "/half.wav";
    ASSERT_TRUE(HostAudio::WriteWavFile(Take, Wav.samples, 48000));
    const ScoreSong::SingerResult Half = Reference(SongPath, Take);
    ASSERT_GT(Half.finalScore, 0u);
    ASSERT_LT(Half.finalScore, Whole.finalScore * 9 / 10) << "the silence costs the singer";

    const tSung Sung = Sing(Take);
    std::printf("half-silent slot 1: driver %lu, kit %lu (final %lu), score_song %u (final %u)\n", Sung.Driver[0],
                Sung.Kit[0], Sung.KitFinal[0], Half.runningScore, Half.finalScore);
    EXPECT_NEAR(double(Sung.KitFinal[0]), double(Half.finalScore), 0.02 * Half.finalScore);
    EXPECT_NEAR(double(Sung.Driver[0]), double(Half.runningScore), 0.02 * Half.runningScore);
}
