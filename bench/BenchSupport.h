#pragma once

// Shared main for the benchmark programs: runs the registered Google Benchmark cases, then
// prints one line per goal, "ratio <name> <value> goal <op> <target>", computed from the times
// measured in this same run. "--quick" shortens every case.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zb::bench {

// Seconds per iteration of each case that ran, by benchmark name.
using Times = std::map<std::string, double>;

class RecordingReporter : public ::benchmark::ConsoleReporter {
public:
    // Plain text (no colour codes), so scripts can read the ratio lines.
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs)
            if (run.iterations > 0) times[run.benchmark_name()] = run.real_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    Times times;
};

inline void printRatio(const char* name, double value, const char* op, double target) {
    std::printf("ratio %s %.4g goal %s %g\n", name, value, op, target);
}

inline int runAll(int argc, char** argv, const std::function<void(const Times&)>& ratios) {
    std::vector<char*> args(argv, argv + argc);
    static char quickTime[] = "--benchmark_min_time=0.05";
    for (auto& a : args)
        if (std::strcmp(a, "--quick") == 0) a = quickTime;
    int n = static_cast<int>(args.size());
    ::benchmark::Initialize(&n, args.data());
    RecordingReporter reporter;
    ::benchmark::RunSpecifiedBenchmarks(&reporter);
    ::benchmark::Shutdown();
    ratios(reporter.times);
    return 0;
}

} // namespace zb::bench
