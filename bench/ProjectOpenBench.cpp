// What opening a project costs in memory against the size of its file: the peak resident size of
// `zbtool check` on a season review of 300 clips and 1,000 materials, less the peak of checking
// an empty project (the program's own libraries and start), divided by the size of project.json.
// The same figure for a file padded with 100 MB of a list under a key no record knows shows what
// a hostile file costs before it is refused. The timed case is one such check of the review.

#include "BenchSupport.h"
#include "LargeProject.h"

#include "support/BuildPaths.h"
#include "support/ProjectFixtures.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace zb;
namespace fs = std::filesystem;

struct Check {
    int status = -1;
    double peakBytes = 0;
};

// Runs `zbtool check file` as a child of its own, so its peak is its alone.
Check checkPeak(const fs::path& file) {
    const std::string tool = test::zbtoolPath();
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        execl(tool.c_str(), tool.c_str(), "check", file.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) throw std::runtime_error("wait4 failed");
    return {status, double(usage.ru_maxrss) * 1024}; // ru_maxrss counts KiB
}

struct Files {
    QTemporaryDir folder;
    fs::path empty, review, padded;
    double reviewBytes = 0, paddedBytes = 0;

    Files() {
        const fs::path root = folder.path().toStdString();
        empty = root / "empty.json";
        review = root / "review.json";
        padded = root / "padded.json";
        std::ofstream(empty, std::ios::binary) << Project::makeNew().toJsonText();
        const std::string text = bench::largeProjectText();
        std::ofstream(review, std::ios::binary) << text;
        reviewBytes = double(text.size());
        test::writePaddedProject(padded, text, 100);
        paddedBytes = double(fs::file_size(padded));
    }
};

// The median of a few runs: a peak of some 70 MB, mostly the libraries the tool maps, moves by
// a megabyte from run to run, as much as the review's own figure.
Check medianPeak(const fs::path& file) {
    std::vector<Check> runs;
    for (int i = 0; i < 7; ++i)
        runs.push_back(checkPeak(file));
    std::sort(runs.begin(), runs.end(),
              [](const Check& a, const Check& b) { return a.peakBytes < b.peakBytes; });
    return runs[runs.size() / 2];
}

Files& files() {
    static Files f;
    return f;
}

void BM_CheckSeasonReview(benchmark::State& state) {
    for (auto _ : state)
        if (checkPeak(files().review).status != 0) state.SkipWithError("zbtool check refused the review");
}
BENCHMARK(BM_CheckSeasonReview)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Files& f = files();
    const Check own = medianPeak(f.empty);
    const Check review = medianPeak(f.review);
    const Check padded = checkPeak(f.padded);
    const double reviewRatio = (review.peakBytes - own.peakBytes) / f.reviewBytes;
    const double paddedRatio = (padded.peakBytes - own.peakBytes) / f.paddedBytes;
    std::printf("zbtool check: empty project %.1f MB peak; season review (%.2f MB file) %.1f MB peak, %s; "
                "padded (%.0f MB file) %.1f MB peak, %s\n",
                own.peakBytes / 1e6, f.reviewBytes / 1e6, review.peakBytes / 1e6,
                review.status == 0 ? "opened" : "refused", f.paddedBytes / 1e6, padded.peakBytes / 1e6,
                padded.status == 0 ? "opened" : "refused");
    return zb::bench::runAll(argc, argv, [reviewRatio, paddedRatio](const zb::bench::Times&) {
        zb::bench::printRatio("project-open-peak-vs-file", reviewRatio, "<=", 8);
        zb::bench::printRatio("project-open-peak-vs-file-padded", paddedRatio, "<=", 8);
    });
}
