// The console table as Google Benchmark prints it, with every run it printed kept, so that a benchmark's main() can
// print its figures beside a reference once all have run.
#pragma once

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

class tRunsReporter : public benchmark::ConsoleReporter
{
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        m_Runs.insert(m_Runs.end(), runs.begin(), runs.end());
        ConsoleReporter::ReportRuns(runs);
    }

    // Every run in the order reported: repetitions and aggregates (mean, median...) included.
    const std::vector<Run>& Runs() const { return m_Runs; }

    // The last run of that name (its benchmark_name(): an aggregate's ends in "_median" and the like) that keep
    // accepts, or null: with repetitions, the last repetition accepted.
    template <class tKeep> const Run* Find(const std::string& name, tKeep keep) const
    {
        for (auto it = m_Runs.rbegin(); it != m_Runs.rend(); ++it)
            if (it->benchmark_name() == name && keep(*it))
                return &*it;
        return nullptr;
    }
    const Run* Find(const std::string& name) const
    {
        return Find(name, [](const Run&) { return true; });
    }

    // The value of a user counter (items_per_second, bytes_per_second and the benchmark's own), or null.
    static const double* Counter(const Run& run, const std::string& name)
    {
        const auto it = run.counters.find(name);
        return it != run.counters.end() ? &it->second.value : nullptr;
    }

    // A run's real (or manual) time per iteration in seconds, whatever unit its table shows.
    static double RealSeconds(const Run& run)
    {
        return run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

  private:
    std::vector<Run> m_Runs;
};
