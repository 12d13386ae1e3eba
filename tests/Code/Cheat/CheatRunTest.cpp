// The star-changing sequence pressed on the first remote of each program: the development program switches it on,
// the release program does nothing.
#include "tests/support/IntroFrames.h"
#include "tests/support/RunCommand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

TEST(CheatRun, OnlyTheDevelopmentProgramFollowsTheSequences)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "cheatrun-XXXXXX").string();
    const std::string folder = mkdtemp(pattern.data());
    const std::string script = folder + "/input.txt";
    // LEFT, LEFT, RIGHT, RIGHT, UP, A: each held one frame, after the demo data's intro screens.
    std::ofstream(script) << AfterIntros(
        "0 0 connect\n10 0 hold LEFT\n11 0 hold\n14 0 hold LEFT\n15 0 hold\n18 0 hold RIGHT\n"
        "19 0 hold\n22 0 hold RIGHT\n23 0 hold\n26 0 hold UP\n27 0 hold\n30 0 hold A\n31 0 hold\n");
    for (const bool development : {true, false})
    {
        const tRun run =
            RunCommand(std::string(development ? KARAOKE_DBG : KARAOKE_REL) + " --fast --frames 40 --data " +
                       KARAOKE_DATA + " --out " + folder + "/out --input " + script);
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        EXPECT_EQ(run.Output.find("cheat: change stars") != std::string::npos, development) << run.Output;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
