// A demo song sung from its singer takes through the sing controller and the kit driver: the on-pitch take in the
// first slot, silence in the second, the WAV microphones paced a game frame at a time and the kit's clock on the
// same virtual time. The first slot scores what `score_song` gives for the same take and song (within 2 %), the
// silent one nothing, and the pages' ratings are those of the fixture.
//
// The song is TwinkleStar cut after its fourth lyric page (three pages end before the controller's early end and
// are rated), which keeps the run short under the sanitizers.
#include "tests/Code/Sing/SingTestSupport.h"
#include "tests/support/FileStartUp.h"
#include "tools/score_song/ScoreSong.h"
#include "voicekit/foundation/TickSource.h"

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
};
} // namespace

TEST_F(SungTake, TheOnPitchTakeScoresAsScoreSongGivesAndSilenceScoresNothing)
{
    const std::string Song = Excerpt(ReadFile(std::string(KARAOKE_DATA) + "/Songs/" + kSong + "_lead_backing.trla"),
                                     kPages);
    ASSERT_FALSE(Song.empty());
    const std::string Take = std::string(ZQ_SONG_TAKES) + "/" + kSong + "_onpitch.wav";

    // What score_song gives: the same song file, the same take, the hardest tolerance as the game's hard level.
    m_Root.Write("songs/take_lead_backing.trla", Song);
    ScoreSong::Options Options;
    Options.songPath = m_Root.Path() + "/songs/take_lead_backing.trla";
    Options.wavPaths = {Take};
    const ScoreSong::Result Reference = ScoreSong::Run(Options);
    ASSERT_EQ(Reference.code, 0u) << Reference.error;
    ASSERT_EQ(Reference.singers.size(), 1u);
    const uint32_t Expected = Reference.singers[0].runningScore;
    ASSERT_GT(Expected, 0u);

    // The game: slot 1 sings the take, slot 2 is silent.
    tSingServices::Get().Active[1] = true;
    tSingServices::Get().pScore = Collect;
    s_Ratings.clear();
    HostMicrophones::VirtualMicrophoneSpec Spec;
    Spec.source = HostMicrophones::SourceKind::WavFile;
    Spec.wavPath = Take;
    Spec.pacing = HostMicrophones::Pacing::PerFrame;
    Spec.samplesPerFrame = 48000 / 60;
    std::string Error;
    ASSERT_TRUE(HostMicrophones::AttachVirtualMicrophone(0, Spec, &Error)) << Error;
    Tivrel::Foundation::SetTickSource(VirtualTicks);

    unsigned long Driver[2] = {}, Kit[2] = {};
    {
        tSingEd Sing(tTivrelBase::DIFFICULTY_HARD);
        ASSERT_TRUE(Sing.Load("/songs/take", 0, 0));
        StartSong(Sing);
        // Sixty frames a second on the virtual clock; the movie keeps time with it.
        const uint32_t Start = tWorld::s_Now;
        for (uint32_t n = 1; !Sing.IsExit() && n < 60 * 60; ++n)
        {
            const uint32_t Ms = Start + n * 1000 / 60 - tWorld::s_Now;
            if (tWorld::Movie() != nullptr)
                tWorld::Movie()->m_Time = static_cast<uint32_t>(Sing.GetGameTime() + Ms);
            Frame(Sing, Ms);
        }
        ASSERT_TRUE(Sing.IsExit());
        for (unsigned char p = 0; p < 2; ++p)
        {
            Driver[p] = Sing.GetPlayerVocalData(p)->nGlobalScore;
            Kit[p] = Sing.GetTivrelMgr()->GetKaraokeEngine()->GetGlobalScore(p + 1);
        }
    }
    Tivrel::Foundation::SetTickSource(nullptr);

    std::printf("slot 1: driver %lu, kit %lu, score_song %u\n", Driver[0], Kit[0], Expected);
    EXPECT_NEAR(double(Driver[0]), double(Expected), 0.02 * Expected)
        << "the driver's score of slot 1; the kit's own: " << Kit[0];
    EXPECT_EQ(Driver[1], 0u);
    EXPECT_EQ(Kit[1], 0u);

    std::string Log;
    for (const std::string& Line : s_Ratings)
        Log += Line + "\n";
    const std::string Fixture = std::string(ZQ_TEST_FIXTURES) + "/sing/TwinkleStar_onpitch_ratings.txt";
    // The take is rated perfect on every page (a page's gain can pass its maximum: notes that follow each other
    // without a gap count only the first one's maximum), the silent slot misses every page with nothing gained.
    EXPECT_EQ(Log, ReadFile(Fixture)) << "the page ratings of the on-pitch take (fixture " << Fixture << ")";
}
