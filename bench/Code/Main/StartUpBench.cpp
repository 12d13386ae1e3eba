// The time from starting the development program, headless and paced like a console, to its first interactive
// frame: the moment start-up hands over to the main loop ("-- Start Main Loop --"), with the first screen up and the
// remotes read. On the demo data, beside the same start-up on a data folder holding only the smallest first screen
// (a layout whose root draws nothing, without which the game does not start), where next to nothing loads and
// start-up shows the fewest loading frames it can: the loading screen's minimum. The ratio is printed at the end.
#include "tests/support/SpawnProgram.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace
{
// Runs the program for one frame; the seconds until it said the main loop starts, or a negative time when it
// never did.
double TimeToFirstFrame(const std::string& data, const std::string& out)
{
    double seconds = -1.0;
    const auto start = std::chrono::steady_clock::now();
    SpawnProgram(KARAOKE_DBG, {"--frames", "1", "--data", data, "--out", out},
                 [&](pid_t, const std::string& output)
                 {
                     if (seconds < 0.0 && output.find("-- Start Main Loop --") != std::string::npos)
                         seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                 });
    return seconds;
}

void BM_StartUp(benchmark::State& state, bool demoData)
{
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path() / ("karaoke-startup-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch / "minimal" / "Screens");
    std::ofstream(scratch / "minimal" / "Screens" / "main.xml")
        << "<MenuLib><style Id='S'/><basectrl Id='croot' Style='S'/></MenuLib>\n";
    const std::string data = demoData ? std::string(KARAOKE_DATA) : (scratch / "minimal").string();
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
