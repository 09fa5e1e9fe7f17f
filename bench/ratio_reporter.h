// A console reporter that keeps every benchmark's seconds per iteration, so that
// a benchmark program can print ratios of the runs side by side after the table.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <set>
#include <string>
#include <vector>

// Seconds per iteration of every benchmark, for the ratios: the median when it runs
// repeatedly (--benchmark_repetitions), else its one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.iterations <= 0)
                continue;
            // The registered name, without the "/real_time" that UseRealTime() appends.
            const std::string& name = run.run_name.function_name;
            const double perIteration = run.real_accumulated_time / double(run.iterations);
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                seconds[name] = perIteration;
            else if (run.run_type == Run::RT_Iteration && !medians.count(name))
                seconds[name] = perIteration;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double of(const std::string& name) const
    {
        const auto it = seconds.find(name);
        return it == seconds.end() ? 0.0 : it->second;
    }

private:
    std::set<std::string> medians;
};

// Time of the reference / time of ours (above 1: ours is faster); 0 when either is missing.
inline double ratio(const RatioReporter& r, const std::string& reference, const std::string& ours)
{
    const double a = r.of(reference), b = r.of(ours);
    return a > 0 && b > 0 ? a / b : 0.0;
}
