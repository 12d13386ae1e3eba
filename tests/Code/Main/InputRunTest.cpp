// The development program run headless with an input script: scripted remotes and soak-test input reach user 0,
// which the program reports frame by frame.
#include "tests/support/RunCommand.h"
#include "tests/support/TempDataRoot.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace
{
tRun RunProgram(const std::string& arguments)
{
    return RunCommand(std::string(KARAOKE_DBG) + " " + arguments);
}

// The root gets the game's first screen, without which the program ends at start-up.
std::string Arguments(const tTempDataRoot& root, int frames)
{
    root.WriteFirstScreen();
    return "--frames " + std::to_string(frames) + " --data " + root.Path() + " --input " + root.Path() + "/input.txt";
}
} // namespace

TEST(InputRun, ScriptedRemotesReachUserZero)
{
    tTempDataRoot root;
    // Poll n is read in frame n + 1.
    root.Write("input.txt", "0 0 connect\n10 0 hold A\n20 0 hold\n");
    const tRun run = RunProgram(Arguments(root, 40));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("frame 11: user 0 holds 0x00400010 (remote connected)"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("frame 21: user 0 holds 0x00000000 (remote connected)"), std::string::npos) << run.Output;
}

TEST(InputRun, SoakTestInputDrivesUserZeroWithoutARemote)
{
    tTempDataRoot root;
    root.Write("ZQ.reg", "\"soaktest\"=dword:00000000\r\n");
    root.Write("input.txt", "0 1 connect\n0 1 hold A\n"); // a remote on channel 1 only
    const tRun run = RunProgram(Arguments(root, 150));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    // The buttons come from the soak test's own fixed sequence; its directions also draw on the engine's
    // generator, seeded from the clock.
    int held = 0;
    const std::string report = "user 0 holds 0x";
    for (size_t at = run.Output.find(report); at != std::string::npos; at = run.Output.find(report, at + 1))
    {
        unsigned actions = 0;
        char remote[16] = {};
        ASSERT_EQ(std::sscanf(run.Output.c_str() + at + report.size(), "%8x (remote %15[a-z])", &actions, remote), 2);
        EXPECT_STREQ(remote, "none");
        if (actions != 0)
            ++held;
    }
    EXPECT_GT(held, 0) << run.Output;

    // Without the key, nothing reaches user 0.
    root.Write("ZQ.reg", "\"warninglevel\"=\"normal\"\r\n");
    const tRun quiet = RunProgram(Arguments(root, 100));
    EXPECT_EQ(quiet.ExitCode, 0);
    EXPECT_EQ(quiet.Output.find("user 0 holds"), std::string::npos) << quiet.Output;
}

TEST(InputRun, ARefusedScriptIsReportedAndTheProgramRunsWithoutRemotes)
{
    tTempDataRoot root;
    root.Write("input.txt", "0 0 connect\n5 0 hold Q\n");
    const tRun run = RunProgram(Arguments(root, 20));
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_NE(run.Output.find("input script refused: " + root.Path() + "/input.txt: line 2: unknown button 'Q'"),
              std::string::npos)
        << run.Output;
    EXPECT_EQ(run.Output.find("user 0 holds"), std::string::npos) << run.Output;
}
