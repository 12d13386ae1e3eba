// The time from starting the development program, headless and paced like a console, to its first interactive
// frame: the moment start-up hands over to the main loop ("-- Start Main Loop --"), with the first screen up and the
// remotes read. On the demo data, beside the same start-up on an empty data folder, where nothing loads and start-up
// shows the fewest loading frames it can: the loading screen's minimum. The ratio is printed at the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// Runs the program for one frame; the seconds until it said the main loop starts, or a negative time when it
// never did.
double TimeToFirstFrame(const std::string& data, const std::string& out)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1.0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = {KARAOKE_DBG, "--frames", "1", "--data", data, "--out", out};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, KARAOKE_DBG, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0)
    {
        close(fds[0]);
        return -1.0;
    }
    std::string output;
    double seconds = -1.0;
    char buffer[4096];
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;)
    {
        output.append(buffer, static_cast<size_t>(got));
        if (seconds < 0.0 && output.find("-- Start Main Loop --") != std::string::npos)
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return seconds;
}

void BM_StartUp(benchmark::State& state, bool demoData)
{
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("karaoke-startup-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch / "empty");
    const std::string data = demoData ? std::string(KARAOKE_DATA) : (scratch / "empty").string();
    for (auto _ : state)
    {
        const double seconds = TimeToFirstFrame(data, (scratch / "out").string());
        if (seconds < 0.0)
        {
            state.SkipWithError("the program did not reach its main loop");
            break;
        }
        state.SetIterationTime(seconds);
    }
    std::filesystem::remove_all(scratch);
}

BENCHMARK_CAPTURE(BM_StartUp, demo_data, true)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StartUp, nothing_to_load, false)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Keeps each start-up's time for the summary.
class tSummary : public benchmark::ConsoleReporter
{
  public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                seconds[run.benchmark_name()] = run.GetAdjustedRealTime() / 1e3;
        ConsoleReporter::ReportRuns(runs);
    }
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    tSummary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    benchmark::Shutdown();
    const auto demo = summary.seconds.find("BM_StartUp/demo_data/iterations:5/manual_time");
    const auto minimum = summary.seconds.find("BM_StartUp/nothing_to_load/iterations:5/manual_time");
    if (demo != summary.seconds.end() && minimum != summary.seconds.end() && minimum->second > 0.0)
        std::printf("\nstart-up to the first interactive frame: %.0f ms on the demo data, %.0f ms with nothing to load "
                    "(the loading screen's minimum): %.2fx\n",
                    demo->second * 1e3, minimum->second * 1e3, demo->second / minimum->second);
    return 0;
}
