#pragma once

// Shared main for the benchmark programs: runs the registered Google Benchmark cases, then
// prints one line per goal, "ratio <name> <value> goal <op> <target>", computed from the times
// measured in this same run. "--quick" shortens every case and warms each one up first.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zb::bench {

// Seconds per iteration of each case that ran, by benchmark name: with repetitions, the median
// of the repetitions.
using Times = std::map<std::string, double>;

// Prints what Google Benchmark prints, except that of a repeated case only the median is shown.
class RecordingReporter : public ::benchmark::ConsoleReporter {
public:
    // Plain text (no colour codes), so scripts can read the ratio lines.
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration) {
                if (run.iterations > 0)
                    samples_[run.benchmark_name()].push_back(run.real_accumulated_time / double(run.iterations));
                if (run.repetitions <= 1) shown.push_back(run);
            } else if (run.aggregate_name == "median") {
                shown.push_back(run);
            }
        }
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
    }
    Times times() const {
        Times result;
        for (auto [name, values] : samples_) {
            std::sort(values.begin(), values.end());
            const std::size_t n = values.size();
            result[name] = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        }
        return result;
    }

private:
    std::map<std::string, std::vector<double>> samples_;
};

// The bytes the process has allocated just now (glibc's in-use count), for memory figures.
inline double allocatedBytes() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd);
}

// The footage benches measure the people no constant was tuned on only when ZB_FOOTAGE_HELD_OUT is
// set (scripts/bench --held-out): a figure printed in every run is tuned on by whoever reads it.
inline bool heldOutAsked() {
    const char* asked = std::getenv("ZB_FOOTAGE_HELD_OUT");
    return asked && *asked && std::strcmp(asked, "0") != 0;
}

inline void printRatio(const char* name, double value, const char* op, double target) {
    std::printf("ratio %s %.4g goal %s %g\n", name, value, op, target);
}

// Runs the cases with `defaults` (Google Benchmark flags) before the command line's own, which
// override them, then prints the ratios computed from the times.
inline int runAll(int argc, char** argv, const std::function<void(const Times&)>& ratios,
                  std::vector<std::string> defaults = {}) {
    std::vector<char*> args(argv, argv + std::min(argc, 1));
    for (auto& d : defaults)
        args.push_back(d.data());
    args.insert(args.end(), argv + std::min(argc, 1), argv + argc);
    // Quick runs time each case briefly, after running it untimed for as long: a case whose first
    // iteration decodes its clip or fills a cache would otherwise time that alone, skewing one
    // side of a ratio.
    static char quickTime[] = "--benchmark_min_time=0.05";
    static char quickWarmUp[] = "--benchmark_min_warmup_time=0.05";
    bool quick = false;
    for (auto& a : args)
        if (std::strcmp(a, "--quick") == 0) {
            a = quickTime;
            quick = true;
        }
    if (quick) args.push_back(quickWarmUp);
    int n = static_cast<int>(args.size());
    ::benchmark::Initialize(&n, args.data());
    RecordingReporter reporter;
    ::benchmark::RunSpecifiedBenchmarks(&reporter);
    ::benchmark::Shutdown();
    ratios(reporter.times());
    return 0;
}

} // namespace zb::bench
