// Runs the programs headless and ends them the ways a host ends them: a frame limit, SIGTERM, SIGINT.
#include "tests/support/WavFile.h"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
struct tRun
{
    int exitCode = -1;
    std::string output;
};

// Starts the program; once it says it is running, sends the signal (0: none), then reads to the end.
tRun RunProgram(const char* program, std::vector<std::string> args, int signal)
{
    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    tRun run;
    if (spawned != 0)
    {
        close(pipeFds[0]);
        ADD_FAILURE() << "cannot start " << program;
        return run;
    }
    char buffer[4096];
    bool signalled = signal == 0;
    for (;;)
    {
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        run.output.append(buffer, static_cast<size_t>(got));
        if (!signalled && run.output.find("karaoke: running headless") != std::string::npos)
        {
            kill(pid, signal);
            signalled = true;
        }
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

TEST(Program, EndsCleanlyAfterItsFrames)
{
    for (const char* program : {KARAOKE_DBG, KARAOKE_REL})
    {
        SCOPED_TRACE(program);
        const tRun run = RunProgram(program, {"--frames", "3", "--data", KARAOKE_DATA}, 0);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.output.find("running headless for 3 frames"), std::string::npos) << run.output;
    }
}

TEST(Program, TheDevelopmentBuildMountsTheDemoDataArchive)
{
    const tRun run = RunProgram(KARAOKE_DBG, {"--frames", "1", "--data", KARAOKE_DATA}, 0);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("Mounting tavu.wad"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("corrupt"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Could not mount"), std::string::npos) << run.output;
}

TEST(Program, TheTerminationSignalsShutItDownThroughTheEngine)
{
    for (int signal : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(signal);
        const tRun run = RunProgram(KARAOKE_DBG, {"--data", KARAOKE_DATA}, signal);
        EXPECT_EQ(run.exitCode, 0);
        // The development build prints where the console would have gone.
        EXPECT_NE(run.output.find("OSShutdownSystem()"), std::string::npos) << run.output;
        EXPECT_EQ(RunProgram(KARAOKE_REL, {"--data", KARAOKE_DATA}, signal).exitCode, 0);
    }
}

// The release build has no assertions, but the author of the data still hears of its faults; and without its first
// screen the game has nothing to show: it says so and ends with exit code 1 rather than run on a black screen (the
// development build's ending is walked in MenuWalkTest.cpp).
TEST(Program, TheReleaseBuildReportsBadDataAndEndsWithoutItsFirstScreen)
{
    std::string folder = (std::filesystem::temp_directory_path() / "zqreldata-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    std::filesystem::copy_file(std::filesystem::path(KARAOKE_DATA) / "ZQ.reg",
                               std::filesystem::path(folder) / "ZQ.reg");
    std::ofstream(std::filesystem::path(folder) / "Config.ini") << "; settings\n[config\nVirtualWidth = 640\n";
    const tRun run = RunProgram(KARAOKE_REL, {"--frames", "3", "--data", folder}, 0);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("Missing closing ] on line 2 of Config.ini"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("the first screen \"main\" (Screens/main.xml) could not be loaded"), std::string::npos)
        << run.output;
}

TEST(Program, AnAssertionInAHeadlessRunPrintsAStackTraceWithFunctionNames)
{
    // A game data folder whose "Config.ini" has a section heading without its ']'.
    std::string folder = (std::filesystem::temp_directory_path() / "zqassert-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    std::filesystem::copy_file(std::filesystem::path(KARAOKE_DATA) / "ZQ.reg",
                               std::filesystem::path(folder) / "ZQ.reg");
    std::ofstream(std::filesystem::path(folder) / "Config.ini") << "[config\nVirtualWidth = 640\n";
    // The game's first screen, without which it does not start.
    std::filesystem::copy(std::filesystem::path(KARAOKE_DATA) / "Screens", std::filesystem::path(folder) / "Screens");

    const tRun run = RunProgram(KARAOKE_DBG, {"--frames", "3", "--data", folder}, 0);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.exitCode, 0); // a level 4 report: the run goes on
    const size_t report =
        run.output.find("\"Missing closing ] on line 1 of Config.ini\"\nCallstack (symbol data loaded)\n");
    ASSERT_NE(report, std::string::npos) << run.output;
    // From the assertion site out to the program's entry, innermost first.
    size_t at = report;
    for (const char* function :
         {" tZQIni::Parse()\n", " tZQIni::tZQIni(char const*)\n", " ZQSys_Main(int, char**)\n", " main\n"})
    {
        const size_t found = run.output.find(function, at);
        EXPECT_NE(found, std::string::npos) << function << run.output;
        at = found == std::string::npos ? at : found;
    }
    EXPECT_NE(run.output.find("running headless for 3 frames"), std::string::npos);
}
} // namespace

namespace
{
TEST(Program, WithAudioOutTheSoundGoesToAWavFileInRealTime)
{
    const std::string path = ::testing::TempDir() + "karaoke-program-sound.wav";
    const tRun run = RunProgram(KARAOKE_DBG, {"--frames", "30", "--data", KARAOKE_DATA, "--audio-out", path}, 0);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const tWavFile wav = tWavFile::Read(path);
    std::remove(path.c_str());
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 32000u);
    // 30 frames at 60 a second: half a second of sound, give or take the start-up and the host's timing.
    const double seconds = static_cast<double>(wav.samples.size() / 2) / wav.rate;
    EXPECT_GT(seconds, 0.3);
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(wav.samples.size() % (2 * 96), 0u) << "whole frames of 3 ms (96 samples)";
}
} // namespace

namespace
{
std::string SettingsFile(const std::string& name, const std::string& lines)
{
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << lines;
    return path;
}

// A new user's first run: the demo data, start-up and the first screen, in the console's language, without a single
// assertion report (each report names where it "fired").
TEST(Program, TheDemoDataReachesTheFirstScreenWithoutAnAssertionReport)
{
    const struct
    {
        const char* language;
        const char* settings;
    } consoles[] = {{"English", "language = english\n"}, {"French", "language = french\n"}};
    for (const auto& console : consoles)
    {
        SCOPED_TRACE(console.language);
        const std::string settings = SettingsFile(std::string("karaoke-console-") + console.language + ".txt",
                                                  console.settings);
        const std::string out = ::testing::TempDir() + "karaoke-first-run-out";
        const tRun run = RunProgram(KARAOKE_DBG, {"--frames", "5", "--fast", "--data", KARAOKE_DATA, "--out", out,
                                                  "--settings", settings},
                                    0);
        std::remove(settings.c_str());
        std::filesystem::remove_all(out);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.output.find("menus: screen 'main' opened"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("fired at line"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("does not have a translation"), std::string::npos) << run.output;
    }
}

// The default font comes from the program itself: a data folder without any font still has one, unreported.
TEST(Program, TheDefaultFontNeedsNoDataFile)
{
    std::string folder = (std::filesystem::temp_directory_path() / "karaoke-nofont-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const tRun run = RunProgram(KARAOKE_DBG, {"--frames", "2", "--fast", "--data", folder, "--out", folder + "/out"}, 0);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Failed to load FNT"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("font texture"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Open file: fonts\\header_480.fnt"), std::string::npos) << run.output;
}

bool FileHolds(const char* path, const std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << path;
    return bytes.find(text) != std::string::npos;
}

// The built-in name that unlocks the group screen's star-rating test is the development build's alone.
TEST(Program, TheReleaseBuildCarriesNoBuiltInCheatName)
{
    EXPECT_TRUE(FileHolds(KARAOKE_DBG, "Kv3rPx9Dq"));
    EXPECT_FALSE(FileHolds(KARAOKE_REL, "Kv3rPx9Dq"));
}
} // namespace
