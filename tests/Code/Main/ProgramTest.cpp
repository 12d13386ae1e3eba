// Runs the programs headless and ends them the ways a host ends them: a frame limit, SIGTERM, SIGINT.
#include "tests/support/SpawnProgram.h"
#include "tests/support/WavFile.h"

#include <csignal>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace
{
// Starts the program; once it says it is running, sends the signal (0: none), then reads to the end.
tProgramRun RunProgram(const char* program, std::vector<std::string> args, int signal)
{
    bool signalled = signal == 0;
    tProgramRun run = SpawnProgram(program, std::move(args),
                                             [&](pid_t pid, const std::string& output)
                                             {
                                                 if (!signalled &&
                                                     output.find("karaoke: running headless") != std::string::npos)
                                                 {
                                                     kill(pid, signal);
                                                     signalled = true;
                                                 }
                                             });
    if (!run.bStarted)
        ADD_FAILURE() << "cannot start " << program;
    return run;
}

TEST(Program, EndsCleanlyAfterItsFrames)
{
    for (const char* program : {KARAOKE_DBG, KARAOKE_REL})
    {
        SCOPED_TRACE(program);
        const tProgramRun run = RunProgram(program, {"--frames", "3", "--data", KARAOKE_DATA}, 0);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_NE(run.Output.find("running headless for 3 frames"), std::string::npos) << run.Output;
    }
}

TEST(Program, TheDevelopmentBuildMountsTheDemoDataArchive)
{
    const tProgramRun run = RunProgram(KARAOKE_DBG, {"--frames", "1", "--data", KARAOKE_DATA}, 0);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_NE(run.Output.find("Mounting tavu.wad"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("corrupt"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("Could not mount"), std::string::npos) << run.Output;
}

TEST(Program, TheTerminationSignalsShutItDownThroughTheEngine)
{
    for (int signal : {SIGTERM, SIGINT})
    {
        SCOPED_TRACE(signal);
        const tProgramRun run = RunProgram(KARAOKE_DBG, {"--data", KARAOKE_DATA}, signal);
        EXPECT_EQ(run.ExitCode, 0);
        // The development build prints where the console would have gone.
        EXPECT_NE(run.Output.find("OSShutdownSystem()"), std::string::npos) << run.Output;
        EXPECT_EQ(RunProgram(KARAOKE_REL, {"--data", KARAOKE_DATA}, signal).ExitCode, 0);
    }
}

// The release build has no assertions, but the author of the data still hears of its faults; and without its first
// screen, the title, the game has nothing to show: it says so and ends with exit code 1 rather than run on a black
// screen. The development build ends the same way on a data folder without any screen.
TEST(Program, TheReleaseBuildReportsBadDataAndEndsWithoutItsFirstScreen)
{
    std::string folder = (std::filesystem::temp_directory_path() / "zqreldata-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    std::filesystem::copy_file(std::filesystem::path(KARAOKE_DATA) / "ZQ.reg",
                               std::filesystem::path(folder) / "ZQ.reg");
    std::ofstream(std::filesystem::path(folder) / "Config.ini") << "; settings\n[config\nVirtualWidth = 640\n";
    const tProgramRun run = RunProgram(KARAOKE_REL, {"--frames", "3", "--data", folder}, 0);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Output.find("Missing closing ] on line 2 of Config.ini"), std::string::npos) << run.Output;
    const char kNoTitle[] = "menus: the first screen \"Main/startmenu\" (Screens/startmenu.xml) could not be loaded; "
                            "the game cannot start";
    EXPECT_NE(run.Output.find(kNoTitle), std::string::npos) << run.Output;

    std::string empty = (std::filesystem::temp_directory_path() / "zqnodata-XXXXXX").string();
    ASSERT_NE(mkdtemp(empty.data()), nullptr);
    const tProgramRun dbg = RunProgram(KARAOKE_DBG, {"--fast", "--frames", "5", "--data", empty, "--out", empty + "/out"}, 0);
    std::filesystem::remove_all(empty);
    EXPECT_EQ(dbg.ExitCode, 1) << dbg.Output;
    EXPECT_NE(dbg.Output.find(kNoTitle), std::string::npos) << dbg.Output;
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

    const tProgramRun run = RunProgram(KARAOKE_DBG, {"--frames", "3", "--data", folder}, 0);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.ExitCode, 0); // a level 4 report: the run goes on
    const size_t report =
        run.Output.find("\"Missing closing ] on line 1 of Config.ini\"\nCallstack (symbol data loaded)\n");
    ASSERT_NE(report, std::string::npos) << run.Output;
    // From the assertion site out to the program's entry, innermost first.
    size_t at = report;
    for (const char* function :
         {" tZQIni::Parse()\n", " tZQIni::tZQIni(char const*)\n", " ZQSys_Main(int, char**)\n", " main\n"})
    {
        const size_t found = run.Output.find(function, at);
        EXPECT_NE(found, std::string::npos) << function << run.Output;
        at = found == std::string::npos ? at : found;
    }
    EXPECT_NE(run.Output.find("running headless for 3 frames"), std::string::npos);
}
} // namespace

namespace
{
TEST(Program, WithAudioOutTheSoundGoesToAWavFileInRealTime)
{
    // The temporary folder is shared by every suite running on the machine: the name is this run's own.
    const std::string path = ::testing::TempDir() + "karaoke-program-sound-" + std::to_string(getpid()) + ".wav";
    const auto started = std::chrono::steady_clock::now();
    const tProgramRun run = RunProgram(KARAOKE_DBG, {"--frames", "30", "--data", KARAOKE_DATA, "--audio-out", path}, 0);
    const double runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    const tWavFile wav = tWavFile::Read(path);
    std::remove(path.c_str());
    ASSERT_TRUE(wav.valid);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.rate, 32000u);
    // 30 frames at 60 a second: at least half a second of sound, more while start-up shows its loading frames, but
    // never more than the time the run took.
    const double seconds = static_cast<double>(wav.samples.size() / 2) / wav.rate;
    EXPECT_GT(seconds, 0.3);
    EXPECT_LT(seconds, runSeconds);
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
        const tProgramRun run = RunProgram(KARAOKE_DBG, {"--frames", "5", "--fast", "--data", KARAOKE_DATA, "--out", out,
                                                  "--settings", settings},
                                    0);
        std::remove(settings.c_str());
        std::filesystem::remove_all(out);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_NE(run.Output.find("menus: screen 'startmenu' opened"), std::string::npos) << run.Output;
        EXPECT_EQ(run.Output.find("fired at line"), std::string::npos) << run.Output;
        EXPECT_EQ(run.Output.find("does not have a translation"), std::string::npos) << run.Output;
    }
}

// The default font comes from the program itself: a data folder without any font (only the smallest screen set and
// title, without which the game does not start) still has one, unreported.
TEST(Program, TheDefaultFontNeedsNoDataFile)
{
    std::string folder = (std::filesystem::temp_directory_path() / "karaoke-nofont-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    std::filesystem::create_directories(std::filesystem::path(folder) / "Screens");
    std::ofstream(std::filesystem::path(folder) / "Screens" / "main.xml")
        << "<MenuLib><style Id='S'/><basectrl Id='croot' Style='S'/><loadscreen Screen='startmenu'/></MenuLib>\n";
    std::ofstream(std::filesystem::path(folder) / "Screens" / "startmenu.xml")
        << "<MenuLib><style Id='S'/><basectrl Id='croot' Style='S'/></MenuLib>\n";
    const tProgramRun run = RunProgram(KARAOKE_DBG, {"--frames", "2", "--fast", "--data", folder, "--out", folder + "/out"}, 0);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output.find("Failed to load FNT"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Output.find("font texture"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("Open file: fonts\\header_480.fnt"), std::string::npos) << run.Output;
}

// The programs are tens of megabytes: read in one go, not byte by byte through stream iterators in this unoptimised,
// sanitized unit (which took most of a minute).
bool FileHolds(const char* path, const std::string& text)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    std::vector<char> bytes(file ? static_cast<size_t>(file.tellg()) : 0);
    file.seekg(0);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(!bytes.empty() && file) << path;
    return std::string_view(bytes.data(), bytes.size()).find(text) != std::string_view::npos;
}

// The built-in name that unlocks the group screen's star-rating test is the development build's alone.
TEST(Program, TheReleaseBuildCarriesNoBuiltInCheatName)
{
    EXPECT_TRUE(FileHolds(KARAOKE_DBG, "Kv3rPx9Dq"));
    EXPECT_FALSE(FileHolds(KARAOKE_REL, "Kv3rPx9Dq"));
}
} // namespace
