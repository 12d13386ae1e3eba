// Four singers sing the longest demo song to its results through the whole program, headless, in the default
// arenas: the party's classic song (the longest of the demo catalogue, put first in it), the player setup's four slots
// each on a microphone singing one of the song's takes (on pitch, an octave low, a semitone sharp, white noise), the
// loading page, the HUD and the results. The takes are long recordings held by the microphones, not by the game, and
// nothing the song needs is refused for want of memory. Built for both programs (KARAOKE_DBG names the one run). The
// frames are unpaced (--fast) and none is written out: the run is long enough as it is.
#include "tests/support/ProgramWalk.h"
#include "tests/support/StoredBests.h"
#include "tools/score_song/ScoreSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The first remote: the title's prompt, the auto-save warning, Party, 1 round, classic, the cursor, "Sing this song";
// on the player setup each of the four slots takes a singer, then "Continue" (the bottom row's right-hand button)
// starts the loading page with the song the selection rests on, the catalogue's first.
const char* const kScript = "0 0 connect\n"
                            "100 0 hold A\n101 0 hold\n"
                            "140 0 hold A\n141 0 hold\n"
                            "180 0 hold DOWN\n181 0 hold\n"
                            "190 0 hold A\n191 0 hold\n"
                            "230 0 hold A\n231 0 hold\n"
                            "270 0 hold A\n271 0 hold\n"
                            "300 0 hold UP\n301 0 hold\n"
                            "310 0 hold A\n311 0 hold\n"
                            "340 0 hold A\n341 0 hold\n"
                            "346 0 hold DOWN\n347 0 hold\n"
                            "352 0 hold A\n353 0 hold\n"
                            "358 0 hold DOWN\n359 0 hold\n"
                            "364 0 hold A\n365 0 hold\n"
                            "370 0 hold DOWN\n371 0 hold\n"
                            "376 0 hold A\n377 0 hold\n"
                            "382 0 hold DOWN\n383 0 hold\n"
                            "388 0 hold RIGHT\n389 0 hold\n"
                            "400 0 hold A\n401 0 hold\n";
// The player setup listens to the microphones from its opening (frame 311) to "Continue" (frame 400).
constexpr size_t kPlayerSetupSamples = 90 * 800;
const char* const kTakes[4] = {"onpitch", "octavelow", "sharp", "noise"};
constexpr long kMediumDifficulty = 1;
// The results open at frame 7079, after the song and its fade-out. The development build's store the bests at once,
// and the run ends a second later; the release build's once they have counted up, and its run ends 15 s later.
#ifndef FOUR_SINGERS_RELEASE
constexpr int kResultsFrame = 7140;
#else
constexpr int kResultsFrame = 7980;
#endif

struct tCatalogueSong
{
    std::string NameID;
    long ID = -1;
    int Seconds = 0;
};

// The demo catalogue's longest song ("title","artist",mm:ss,NameID,ID,...), the random entry left aside.
tCatalogueSong LongestSong(const std::string& catalogue)
{
    std::ifstream in(catalogue);
    tCatalogueSong longest;
    for (std::string line; std::getline(in, line);)
    {
        // The quoted title and artist may hold commas: the fields that count follow the artist's closing quote.
        const size_t artistEnd = line.find("\",", line.find("\",\"") + 3);
        if (line.empty() || line[0] != '"' || artistEnd == std::string::npos)
            continue;
        std::istringstream fields(line.substr(artistEnd + 2));
        std::string length, name, id;
        std::getline(fields, length, ',');
        std::getline(fields, name, ',');
        std::getline(fields, id, ',');
        int minutes = 0, seconds = 0;
        if (std::sscanf(length.c_str(), "%d:%d", &minutes, &seconds) == 2 && minutes * 60 + seconds > longest.Seconds)
            longest = {name, std::stol(id), minutes * 60 + seconds};
    }
    return longest;
}

// The demo data in the scratch folder (hard links where the file system allows) with the catalogue's rows in their
// order but for the given song, put first; the demo catalogue itself is left alone.
std::string DataRootWithFirst(const tScratch& scratch, const std::string& nameID)
{
    namespace fs = std::filesystem;
    const fs::path root = fs::path(scratch.Path()) / "data", demo(KARAOKE_DATA);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(demo))
    {
        const fs::path relative = entry.path().lexically_relative(demo);
        if (entry.is_directory())
            fs::create_directories(root / relative);
        else if (entry.is_regular_file() && relative != fs::path("Songs/List.csv"))
        {
            std::error_code error;
            fs::create_hard_link(entry.path(), root / relative, error);
            if (error)
                fs::copy_file(entry.path(), root / relative);
        }
    }
    std::ifstream in(demo / "Songs" / "List.csv");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l[0] == '"'; });
    const auto chosen =
        std::find_if(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find("," + nameID + ",") != std::string::npos; });
    EXPECT_TRUE(first != lines.end() && chosen != lines.end()) << nameID;
    if (first != lines.end() && chosen != lines.end())
        std::rotate(first, chosen, chosen + 1);
    std::ofstream out(root / "Songs" / "List.csv");
    for (const std::string& line : lines)
        out << line << '\n';
    return root.string();
}
} // namespace

TEST(FourSingersProgram, FourSingersSingTheLongestDemoSongToItsResults)
{
    const tCatalogueSong song = LongestSong(std::string(KARAOKE_DATA) + "/Songs/List.csv");
    ASSERT_FALSE(song.NameID.empty());
    ASSERT_GE(song.Seconds, 100) << "the longest demo song is over a minute and a half";
    tScratch scratch;
    const std::string data = DataRootWithFirst(scratch, song.NameID);
    const std::string script = scratch.WriteScript("four.txt", kScript);
    std::vector<std::string> takes;
    std::string arguments = "--fast --frames " + std::to_string(kIntroFrames + kResultsFrame) + " --data " + data +
                            " --out " + scratch.Path() + "/out --input " + script;
    for (int slot = 0; slot < 4; ++slot)
    {
        takes.push_back(std::string(DEMO_TAKES) + "/" + song.NameID + "_" + kTakes[slot] + ".wav");
        arguments += " --mic " + std::to_string(slot + 1) + " " +
                     TakeAfterSilence(scratch, takes.back(), kPlayerSetupSamples, kTakes[slot]);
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
        << ::testing::PrintToString(bests) << "\n" << run.Output;

#ifndef FOUR_SINGERS_RELEASE
    // The development build reports the song, the results and each slot's score; each singer's is within 2 % of
    // score_song's on the same take, the song's end as far as the noise.
    const std::vector<std::string> reports = MenuReports(run.Output);
    EXPECT_NE(std::find(reports.begin(), reports.end(), "menus: the HUD sings '" + song.NameID + "'"), reports.end())
        << run.Output;
    EXPECT_EQ(reports.empty() ? "" : reports.back(), "menus: screen 'results' opened") << run.Output;
    ScoreSong::Options options;
    options.songPath = std::string(KARAOKE_DATA) + "/Songs/" + song.NameID + "_lead_backing.trla";
    options.wavPaths = takes;
    options.difficulty = 2.0f;
    const ScoreSong::Result offline = ScoreSong::Run(options);
    ASSERT_EQ(offline.code, 0u) << offline.error;
    ASSERT_EQ(offline.singers.size(), 4u);
    for (int slot = 0; slot < 4; ++slot)
    {
        SCOPED_TRACE(kTakes[slot]);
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
