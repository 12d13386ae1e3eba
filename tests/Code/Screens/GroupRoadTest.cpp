// The group career in the development program, headless: an input script plays the first remote from the title
// through the main menu's "Group" to the group chooser, where a new group is named on the keyboard and chosen, the
// player setup's singer, and two rounds sung to their ends, each judged and handed over to the round's end, the
// second reached from the first's "Next". The singer's microphone holds a steady tone. The frames follow one
// another unpaced (--fast), each counted as one 60 Hz frame, so the run repeats exactly.
#include "tests/support/ProgramWalk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// A data root of the demo data whose catalogue holds the walk's short song alone: every round of the career sings
// the catalogue's last single song when none has the round's group number, so both rounds sing it.
std::string ShortCareerDataRoot(const tScratch& scratch)
{
    const std::string root = WalkDataRoot(scratch);
    const std::string list = root + "/Songs/List.csv";
    std::ifstream in(list);
    std::stringstream kept;
    bool heading = false;
    for (std::string line; std::getline(in, line);)
        if (line.rfind('#', 0) == 0 || !heading || line.find("HotCrossBuns") != std::string::npos)
        {
            heading = heading || line.rfind('#', 0) != 0;
            kept << line << '\n';
        }
    in.close();
    // The catalogue is a link to the build's own: a new file takes its place.
    std::filesystem::remove(list);
    std::ofstream(list) << kept.str();
    return root;
}

const char* const kScript = "0 0 connect\n"
                            "100 0 hold A\n101 0 hold\n"   // the title's prompt
                            "140 0 hold A\n141 0 hold\n"   // the warning's OK
                            "180 0 hold A\n181 0 hold\n"   // "Group": the group chooser
                            "220 0 hold A\n221 0 hold\n"   // the new group's row: the keyboard
                            "260 0 hold A\n261 0 hold\n"   // types "1"
                            "280 0 hold PLUS\n281 0 hold\n" // the name is done
                            "320 0 hold A\n321 0 hold\n"   // the group is chosen: the player setup
                            "360 0 hold A\n361 0 hold\n"   // slot 1 takes a singer
                            "366 0 hold DOWN\n367 0 hold\n"
                            "372 0 hold DOWN\n373 0 hold\n"
                            "378 0 hold DOWN\n379 0 hold\n"
                            "384 0 hold DOWN\n385 0 hold\n"
                            "390 0 hold RIGHT\n391 0 hold\n" // to "Continue"
                            "400 0 hold A\n401 0 hold\n";    // the round's poster while it loads
constexpr int kFrames = 3000;
} // namespace

TEST(GroupRoad, ANewGroupSingsTwoJudgedRoundsEachHandedToItsEnd)
{
    tScratch scratch;
    const std::string data = ShortCareerDataRoot(scratch);
    WriteToneWav(scratch.Path() + "/tone.wav", 330.0, 90.0);
    const std::string script = scratch.Write("group.txt", kScript);
    const tRun run = RunProgram(Arguments(scratch, script, kFrames, true, data) + " --mic 1 " + scratch.Path() +
                                "/tone.wav");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(MenuReports(run.Output), (std::vector<std::string>{})) << run.Output;
    EXPECT_EQ(run.Output.find("ssertion"), std::string::npos) << run.Output;
}
