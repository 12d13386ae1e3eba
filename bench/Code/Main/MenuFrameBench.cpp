// The release program on its main menu, left alone (a static menu), headless on the software rasteriser, frames
// following one another unpaced (--fast): the CPU time of all the program's threads for a frame, beside the target
// of 5 ms. An input script takes the program past the demo data's intros and the title to the main menu, as the
// whole-program tests do (the title's start press, then the auto-save notice's); the menu stands still from about
// frame 400. One iteration runs the program twice, for a short and a long run that both end on the main menu, and
// takes the difference, so that the start-up, the intros, the way to the menu and the closing fade count for
// nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
constexpr int kShortRun = 480;
constexpr int kLongRun = 720;
constexpr double kTargetMs = 5.0;

// The intros end at frame 242 (tests/support/IntroFrames.h); the title then waits for a start press and the
// auto-save notice for A, as in the whole-program tests' scripts.
constexpr const char* kToTheMainMenu = "0 0 connect\n340 0 hold A\n341 0 hold\n390 0 hold A\n391 0 hold\n";

// The CPU seconds (user and system, all threads) of a run of the given frames; below 0 when it fails.
double RunSeconds(int frames, const std::string& out, const std::string& input)
{
    std::vector<std::string> args = {KARAOKE_REL, "--fast", "--frames", std::to_string(frames), "--data",
                                     KARAOKE_DATA, "--out",  out,       "--input",              input};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, KARAOKE_REL, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1.0;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_StaticMenuFrame(benchmark::State& state)
{
    const std::string out = (std::filesystem::temp_directory_path() / ("menuframe-" + std::to_string(getpid())))
                                .string();
    const std::string input = out + "-input.txt";
    std::ofstream(input, std::ios::binary) << kToTheMainMenu;
    double total = 0.0;
    for (auto _ : state)
    {
        // Each run starts from a fresh storage, so that each finds no save file and shows the auto-save notice.
        std::error_code ignored;
        std::filesystem::remove_all(out, ignored);
        const double shortRun = RunSeconds(kShortRun, out, input);
        std::filesystem::remove_all(out, ignored);
        const double longRun = RunSeconds(kLongRun, out, input);
        if (shortRun < 0.0 || longRun < 0.0)
        {
            state.SkipWithError("the release program did not run to its end");
            break;
        }
        const double perFrame = (longRun - shortRun) / (kLongRun - kShortRun);
        state.SetIterationTime(perFrame);
        total += perFrame;
    }
    std::error_code ignored;
    std::filesystem::remove_all(out, ignored);
    std::filesystem::remove(input, ignored);
    const double ms = 1000.0 * total / static_cast<double>(state.iterations());
    state.counters["cpu_ms_per_frame"] = ms;
    state.counters["x_target"] = ms / kTargetMs;
}
BENCHMARK(BM_StaticMenuFrame)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
