// Four singers sing the longest demo song to its results through the whole program, headless, in the default
// arenas: the party's classic song (the longest of the demo catalogue, put first in it), the player setup's four slots
// each on a microphone singing one of the song's takes (on pitch, an octave low, a semitone sharp, white noise), the
// loading page, the HUD and the results. The takes are long recordings held by the microphones, not by the game, and
// nothing the song needs is refused for want of memory. Built for both programs (KARAOKE_DBG names the one run). The
// frames are unpaced (--fast) and none is written out: the run is long enough as it is.
#include "tests/support/FourSingerRoad.h"
#include "tests/support/ProgramWalk.h"
#include "tests/support/StoredBests.h"
#include "tools/score_song/ScoreSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr long kMediumDifficulty = 1;
// The results open at frame 7079, after the song and its fade-out; both builds store the bests once the results have
// counted up, under the saving notice, and the run ends 15 s later.
constexpr int kResultsFrame = 7980;
} // namespace

TEST(FourSingersProgram, FourSingersSingTheLongestDemoSongToItsResults)
{
    tScratch scratch;
    const tCatalogueSong song = DemoDataWithLongestSongFirst(KARAOKE_DATA, scratch.Path() + "/data");
    ASSERT_FALSE(song.NameID.empty());
    ASSERT_GE(song.Seconds, 100) << "the longest demo song is over a minute and a half";
    const std::string script = scratch.WriteScript("four.txt", kFourSingerScript);
    std::vector<std::string> takes;
    std::string arguments = "--fast --frames " + std::to_string(kIntroFrames + kResultsFrame) + " --data " +
                            scratch.Path() + "/data --out " + scratch.Path() + "/out --input " + script;
    for (int slot = 0; slot < 4; ++slot)
    {
        // Each take is preceded by the silence the player setup hears before its "Continue".
        takes.push_back(std::string(DEMO_TAKES) + "/" + song.NameID + "_" + kFourSingerTakes[slot] + ".wav");
        arguments += " --mic " + std::to_string(slot + 1) + " " +
                     TakeAfterSilence(scratch, takes.back(), kFourSingerSetupFrames * 800, kFourSingerTakes[slot]);
    }
    const tRun run = RunProgram(arguments);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output.find("Insufficient memory"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;

    // The results stored the three singers' bests for the song's lead at medium difficulty; white noise scores
    // nothing and leaves none.
    std::string problem;
    const std::vector<long> bests =
        StoredLeadBests(scratch.Path() + "/out/save/KTRV", song.ID, kMediumDifficulty, &problem);
    ASSERT_EQ(bests.size(), 10u) << problem;
    EXPECT_EQ(std::count_if(bests.begin(), bests.end(), [](long best) { return best > 0; }), 3)
        << ::testing::PrintToString(bests) << "\n"
        << run.Output;

#ifndef FOUR_SINGERS_RELEASE
    // The development build reports the song, the results and each slot's score; each singer's is within 2 % of
    // score_song's on the same take, the song's end as far as the noise.
    const std::vector<std::string> reports = MenuReports(run.Output);
    EXPECT_NE(std::find(reports.begin(), reports.end(), "menus: the HUD sings '" + song.NameID + "'"), reports.end())
        << run.Output;
    EXPECT_NE(std::find(reports.begin(), reports.end(), "menus: screen 'results' opened"), reports.end()) << run.Output;
    ScoreSong::Options options;
    options.songPath = std::string(KARAOKE_DATA) + "/Songs/" + song.NameID + "_lead_backing.trla";
    options.wavPaths = takes;
    options.difficulty = 2.0f;
    const ScoreSong::Result offline = ScoreSong::Run(options);
    ASSERT_EQ(offline.code, 0u) << offline.error;
    ASSERT_EQ(offline.singers.size(), 4u);
    for (int slot = 0; slot < 4; ++slot)
    {
        SCOPED_TRACE(kFourSingerTakes[slot]);
        long shown = -1, kit = -1;
        const std::string prefix = "menus: slot " + std::to_string(slot + 1) + " scored ";
        for (const std::string& report : reports)
            if (report.rfind(prefix, 0) == 0)
                std::sscanf(report.c_str() + prefix.size(), "%ld (the kit's score %ld)", &shown, &kit);
        const double expected = offline.singers[slot].finalScore;
        EXPECT_NEAR(kit, expected, 0.02 * expected + 1.0) << run.Output;
    }
#endif
}
