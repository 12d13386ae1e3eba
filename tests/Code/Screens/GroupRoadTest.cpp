// The group career in the development program, headless: an input script plays the first remote from the title
// through the main menu's "Group" to the group chooser, where the first of a fresh save's groups is chosen, the
// player setup's singer, and two rounds sung to their ends, each judged (the crowd's panel on the HUD) and handed to
// the round's end, the second reached from the first's "Next". The singer's microphone holds a steady tone. The
// frames follow one another unpaced (--fast), each counted as one 60 Hz frame, so the run repeats exactly.
#include "tests/support/ProgramWalk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// A data root of the demo data and the walk's short song whose catalogue has no song for the first two rounds' group
// numbers (1 and 2) and the short song last: a round without a song of its own sings the catalogue's last single
// song, so both rounds sing the short song.
std::string ShortCareerDataRoot(const tScratch& scratch)
{
    const std::string root = WalkDataRoot(scratch);
    const std::string list = root + "/Songs/List.csv";
    std::ifstream in(list);
    std::stringstream kept;
    std::string shortSong;
    bool heading = false;
    for (std::string line; std::getline(in, line);)
    {
        if (line.empty())
            continue;
        if (line.rfind('#', 0) == 0 || !heading)
        {
            heading = heading || line.rfind('#', 0) != 0;
            kept << line << '\n';
            continue;
        }
        const std::string group = line.substr(line.find_last_of(',') + 1);
        if (line.find("HotCrossBuns") != std::string::npos)
            shortSong = line;
        else if (group != "1" && group != "2")
            kept << line << '\n';
    }
    EXPECT_FALSE(shortSong.empty()) << "the walk's catalogue holds its short song";
    kept << shortSong << '\n';
    in.close();
    // The catalogue is a link to the build's own: a new file takes its place.
    std::filesystem::remove(list);
    std::ofstream(list) << kept.str();
    return root;
}

// A fresh save holds ten groups, "Group1" to "Group10": the first is chosen. The player setup's first slot takes a
// singer; its "Continue" shows the round's poster while the song loads. Each round's end ("Well done!") offers
// "Quit" and "Next"; "Next" goes on to the next round's poster.
const char* const kScript = "0 0 connect\n"
                            "100 0 hold A\n101 0 hold\n" // the title's prompt
                            "140 0 hold A\n141 0 hold\n" // the warning's OK
                            "180 0 hold A\n181 0 hold\n" // "Group": the group chooser
                            "220 0 hold A\n221 0 hold\n" // "Group1": the player setup
                            "260 0 hold A\n261 0 hold\n" // slot 1 takes a singer
                            "270 0 hold DOWN\n271 0 hold\n"
                            "280 0 hold DOWN\n281 0 hold\n"
                            "290 0 hold DOWN\n291 0 hold\n"
                            "300 0 hold DOWN\n301 0 hold\n"
                            "310 0 hold RIGHT\n311 0 hold\n"   // to "Continue"
                            "320 0 hold A\n321 0 hold\n"       // the first round's poster
                            "1170 0 hold RIGHT\n1171 0 hold\n" // the first round's end: to "Next"
                            "1180 0 hold A\n1181 0 hold\n";    // the second round's poster
// The first round's end is up from frame 1119, the second's from frame 1979: each HUD goes on through its song's
// fade-out before it hands over.
constexpr int kFrames = 2050;
constexpr int kSecondRoundEndFrame = 2040;
constexpr int kSecondRoundHudFrame = 1600;

std::vector<std::string> FilesOpened(const std::string& output, const std::string& prefix)
{
    std::vector<std::string> files;
    const std::string marker = "Open file: " + prefix;
    for (size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1))
        files.push_back(output.substr(at + 11, output.find('\n', at) - at - 11));
    return files;
}
} // namespace

// The screens follow one another from the title through the group chooser and the player setup to two rounds, each
// its poster, the HUD singing the round's song and the round's end with the saving notice over it; each round's song
// has its audience, the second round's a size larger (the development build names each bank it opens), and no assertion
// is reported. The second round's end, the top rows (the development build's memory lines) left out, looks as looked
// at.
TEST(GroupRoad, ANewGroupSingsTwoJudgedRoundsEachHandedToItsEnd)
{
    tScratch scratch;
    const std::string data = ShortCareerDataRoot(scratch);
    WriteToneWav(scratch.Path() + "/tone.wav", 330.0, 40.0);
    const std::string script = scratch.WriteScript("group.txt", kScript);
    const tRun run =
        RunProgram(Arguments(scratch, script, kFrames, true, data) + " --mic 1 " + scratch.Path() + "/tone.wav");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    const std::vector<std::string> round = {"menus: screen 'next_round' opened", "menus: the HUD sings 'HotCrossBuns'",
                                            "menus: screen 'hud_classic' opened", "menus: screen 'well_done' opened",
                                            "menus: screen 'autosave' opened"};
    std::vector<std::string> expected = {
        "menus: screen 'background_home' opened",  "menus: screen 'series_shared' opened",
        "menus: screen 'title_logo' opened",       "menus: screen 'startmenu' opened",
        "menus: screen 'autosave_warning' opened", "menus: screen 'mainmenu' opened",
        "menus: screen 'profile' opened",          "menus: screen 'controllerassign' opened"};
    for (int r = 0; r < 2; ++r)
        expected.insert(expected.end(), round.begin(), round.end());
    EXPECT_EQ(MenuReports(run.Output), expected) << run.Output;
    EXPECT_EQ(
        FilesOpened(run.Output, "/Sound/InGame/"),
        (std::vector<std::string>{"/Sound/InGame/InGame.EID", "/Sound/InGame/Small.EID", "/Sound/InGame/Medium.EID"}))
        << "the performance's bank at start-up, then each round's audience";
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
    // The judges' panel of the second round's HUD, its meter left out (the kit's ratings vary a little between runs).
    CompareFrame(scratch, kSecondRoundHudFrame, "group_second_round_judges", {400, 48, 224, 76}, 3,
                 {{404, 68, 216, 28}});
    CompareFrame(scratch, kSecondRoundEndFrame, "group_second_round_end", {0, 96, 640, 384}, 3, {kSavingNotice});
}
