// A bench's figures beside the same bench built from an earlier commit. ZQ_BENCH_BEFORE names the build folder of
// that commit with this bench folder in it (e.g. a `git archive` of the commit whose bench/ is this one); the
// counterpart program at the same place in that folder runs with the same arguments after this one's benchmarks,
// and each of its counters (and its time) is printed beside this one's for the benchmark of the same name, with the
// ratio now / before. Both run on the same machine in the same minute, under the same load.
//
// A program uses BENCH_MAIN_WITH_BEFORE() instead of BENCHMARK_MAIN(). Without ZQ_BENCH_BEFORE it is the plain main.
#pragma once

#include "bench/support/RunsReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace BenchBefore
{
// The cells of one CSV line as Google Benchmark writes them (names quoted, quotes doubled inside).
inline std::vector<std::string> SplitCsv(const std::string& line)
{
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i)
    {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
        {
            cells.back() += '"';
            ++i;
        }
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            cells.emplace_back();
        else
            cells.back() += c;
    }
    return cells;
}

// A row of the earlier program's table: its time per iteration in its unit and its counters.
struct Row
{
    double realTime = 0.0;
    std::string unit;
    std::map<std::string, double> counters;
};

// Runs the program with the arguments and the CSV format, and reads back its rows by benchmark name; empty (with
// a note on stderr) when it cannot be run.
inline std::map<std::string, Row> RunEarlier(const std::string& program, const std::vector<std::string>& arguments)
{
    std::map<std::string, Row> rows;
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    args.push_back("--benchmark_format=csv");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return rows;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // The earlier program prints its own table and compares with nothing.
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("ZQ_BENCH_BEFORE=", 0) != 0)
            env.push_back(*e);
    env.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0)
    {
        close(fds[0]);
        std::fprintf(stderr, "the earlier bench %s cannot be run\n", program.c_str());
        return rows;
    }
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<std::string> header;
    size_t at = 0;
    while (at < text.size())
    {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::vector<std::string> cells = SplitCsv(text.substr(at, end - at));
        at = end + 1;
        if (header.empty())
        {
            if (!cells.empty() && cells[0] == "name")
                header = cells;
            continue;
        }
        if (cells.size() != header.size())
            continue;
        Row row;
        for (size_t i = 1; i < cells.size(); ++i)
        {
            if (cells[i].empty())
                continue;
            if (header[i] == "real_time")
                row.realTime = std::atof(cells[i].c_str());
            else if (header[i] == "time_unit")
                row.unit = cells[i];
            else if (header[i] != "iterations" && header[i] != "cpu_time" && header[i] != "label" &&
                     header[i] != "error_occurred" && header[i] != "error_message")
                row.counters[header[i]] = std::atof(cells[i].c_str());
        }
        rows[cells[0]] = row;
    }
    return rows;
}

inline void PrintRatio(const char* name, double now, double before)
{
    if (before != 0.0)
        std::printf("  %-22s %12.4g %12.4g %8.3f\n", name, now, before, now / before);
    else
        std::printf("  %-22s %12.4g %12.4g %8s\n", name, now, before, "-");
}

// A filter that picks the benchmark of that whole name alone.
inline std::string WholeNamePattern(const std::string& name)
{
    std::string pattern = "^";
    for (const char c : name)
    {
        if (c != '\0' && std::strchr(".^$|()[]{}*+?\\", c) != nullptr)
            pattern += '\\';
        pattern += c;
    }
    return pattern + "$";
}

// The program's place under its build folder, from the running program's path; empty when it lies elsewhere.
inline std::string PlaceInBuild()
{
#ifdef ZQ_BENCH_BUILD_DIR
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    self[n] = '\0';
    const std::string path(self), root(ZQ_BENCH_BUILD_DIR);
    if (path.compare(0, root.size(), root) != 0 || path.size() <= root.size() + 1)
        return {};
    return path.substr(root.size() + 1);
#else
    return {};
#endif
}

inline int Main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const char* pBefore = std::getenv("ZQ_BENCH_BEFORE");
    if (pBefore == nullptr || *pBefore == '\0')
    {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    tRunsReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const std::string place = PlaceInBuild();
    if (place.empty())
    {
        std::fprintf(stderr, "this bench's place in its build folder is unknown: no earlier figures\n");
        return 0;
    }
    const std::string program = std::string(pBefore) + "/" + place;
    std::printf("\nBeside the earlier build (%s):\n", program.c_str());
    std::fflush(stdout);
    // One run of the earlier program for each benchmark that ran here, filtered to it: its CSV table's columns are
    // the first benchmark's counters, and the table gives up at a later benchmark with counters of its own.
    std::map<std::string, Row> before;
    std::vector<std::string> asked;
    for (const tRunsReporter::Run& run : reporter.Runs())
    {
        const std::string name = run.run_name.str();
        if (std::find(asked.begin(), asked.end(), name) != asked.end())
            continue;
        asked.push_back(name);
        std::vector<std::string> filtered = arguments;
        filtered.push_back("--benchmark_filter=" + WholeNamePattern(name));
        before.merge(RunEarlier(program, filtered));
    }
    std::printf("%-24s %12s %12s %8s\n", "benchmark / figure", "now", "before", "ratio");
    for (const tRunsReporter::Run& run : reporter.Runs())
    {
        const std::string name = run.benchmark_name();
        const auto found = before.find(name);
        std::printf("%s\n", name.c_str());
        if (found == before.end())
        {
            std::printf("  (not in the earlier build)\n");
            continue;
        }
        const Row& earlier = found->second;
        const double now = run.GetAdjustedRealTime();
        if (earlier.unit == benchmark::GetTimeUnitString(run.time_unit))
            PrintRatio((std::string("time_") + earlier.unit).c_str(), now, earlier.realTime);
        for (const auto& [counter, value] : run.counters)
        {
            const auto other = earlier.counters.find(counter);
            if (other != earlier.counters.end())
                PrintRatio(counter.c_str(), value.value, other->second);
        }
    }
    return 0;
}
} // namespace BenchBefore

#define BENCH_MAIN_WITH_BEFORE()                                                                                       \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        return BenchBefore::Main(argc, argv);                                                                          \
    }
