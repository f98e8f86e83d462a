// What opening a project costs against the size of its file, in memory and in time.
//
// Memory: the peak resident size of `zbtool check` on a season review of 300 clips and 1,000
// materials, less the peak of checking an empty project (the program's own libraries and start),
// divided by the size of project.json. The same figure for files padded under a key no record
// knows (100 MB of zeros; 12 MB each of empty objects, small objects, one-letter strings and
// empty lists, every one of which costs the parse far more than its bytes) shows what a hostile
// file costs before it is refused.
//
// The window: the peak resident size of the program's window (zb_window_open_app: the
// application object with the desktop's own services on the offscreen platform) opening a
// project of ten rings each tracked through 72,000 samples without boxes (137 MB as written;
// 18,000 with --quick) over a movie of its own and drawing it,
// against the peak of `zbtool check` on the same file, both whole processes: what the window
// holds beside the document (its copies for drawing, what the read left behind) shows here.
//
// Time: opening the text of a project (the bounded parse and the records' decoding) against a
// plain parse of the same bytes, for a project padded with a list of small objects and for a
// coach's project of ten rings each tracked through 72,000 samples (18,000 with --quick); and
// the open of four times the objects against the open of one time, which a parse linear in the
// file keeps near 4 (a little above, as the larger tree outgrows the processor's cache) and one
// that looked back over what it had read would take to 16.

#include "BenchSupport.h"
#include "LargeProject.h"

#include "model/JsonCodec.h"
#include "support/BuildPaths.h"
#include "support/ProjectFixtures.h"
#include "support/TestMovies.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

// Runs `args` as a child of its own, its standard output discarded, so its peak is its alone;
// `offscreen` runs a window on the offscreen platform, its notes discarded too.
Check childPeak(const std::vector<std::string>& args, bool offscreen = false) {
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout); // or the child's copy of what is buffered would print once more
    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        if (offscreen) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
            if (!freopen("/dev/null", "w", stderr)) _exit(127); // the platform's notes
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) throw std::runtime_error("wait4 failed");
    return {status, double(usage.ru_maxrss) * 1024}; // ru_maxrss counts KiB
}

// `zbtool check file`.
Check checkPeak(const fs::path& file) {
    return childPeak({test::zbtoolPath(), "check", file.string()});
}

// The program's window opening `file` and drawing it (zb_window_open_app), on the offscreen
// platform.
Check windowPeak(const fs::path& file) {
    return childPeak({ZB_WINDOW_OPEN_APP, file.string(), ZB_RESOURCES_DIR}, true);
}

struct Shape {
    const char* name;
    test::Padding padding;
    std::size_t items; // 12 MB of them
};
constexpr Shape kShapes[] = {
    {"empty-objects", test::Padding::emptyObjects, 4'000'000},
    {"small-objects", test::Padding::smallObjects, 1'500'000},
    {"short-strings", test::Padding::shortStrings, 3'000'000},
    {"empty-lists", test::Padding::emptyLists, 4'000'000},
};

struct Files {
    QTemporaryDir folder;
    fs::path empty, review, padded;
    std::vector<fs::path> shapes;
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
        for (const Shape& shape : kShapes) {
            shapes.push_back(root / (std::string(shape.name) + ".json"));
            std::ofstream(shapes.back(), std::ios::binary)
                << test::paddedProjectText(Project::makeNew().toJsonText(), shape.padding, shape.items);
        }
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

bool quick = false;
constexpr std::size_t kObjects = 75'000;

const std::string& objectsText(std::size_t objects) {
    static std::map<std::size_t, std::string> texts;
    auto& text = texts[objects];
    if (text.empty())
        text = test::paddedProjectText(Project::makeNew().toJsonText(), test::Padding::smallObjects, objects);
    return text;
}

const std::string& longTracksText() {
    static const std::string text = test::longTracksProjectText(10, quick ? 18'000 : 72'000);
    return text;
}

void open(benchmark::State& state, const std::string& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Project::fromJsonText(text));
}

void plainParse(benchmark::State& state, const std::string& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(Json::parse(text));
}

void BM_OpenObjects(benchmark::State& state) {
    open(state, objectsText(std::size_t(state.range(0))));
}
BENCHMARK(BM_OpenObjects)->Arg(kObjects)->Arg(4 * kObjects)->Unit(benchmark::kMillisecond);

void BM_PlainParseObjects(benchmark::State& state) {
    plainParse(state, objectsText(4 * kObjects));
}
BENCHMARK(BM_PlainParseObjects)->Unit(benchmark::kMillisecond);

void BM_OpenLongTracks(benchmark::State& state) {
    open(state, longTracksText());
}
BENCHMARK(BM_OpenLongTracks)->Unit(benchmark::kMillisecond);

void BM_PlainParseLongTracks(benchmark::State& state) {
    plainParse(state, longTracksText());
}
BENCHMARK(BM_PlainParseLongTracks)->Unit(benchmark::kMillisecond);

void BM_WeighLongTracks(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(json::weigh(longTracksText()));
}
BENCHMARK(BM_WeighLongTracks)->Unit(benchmark::kMillisecond);
void BM_DecodeLongTracks(benchmark::State& state) {
    const Json tree = Json::parse(longTracksText());
    for (auto _ : state)
        benchmark::DoNotOptimize(Project::fromJsonTree(Json(tree)));
}
BENCHMARK(BM_DecodeLongTracks)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (int i = 1; i < argc; ++i)
        quick = quick || std::string(argv[i]) == "--quick";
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
    std::vector<double> shapeRatios;
    for (std::size_t i = 0; i < std::size(kShapes); ++i) {
        const Check shape = checkPeak(f.shapes[i]);
        const double bytes = double(fs::file_size(f.shapes[i]));
        shapeRatios.push_back((shape.peakBytes - own.peakBytes) / bytes);
        std::printf("zbtool check: %s (%.1f MB file) %.1f MB peak, %s\n", kShapes[i].name, bytes / 1e6,
                    shape.peakBytes / 1e6, shape.status == 0 ? "opened" : "refused");
    }
    // The window against `zbtool check` on one long-track project, each measured as a child of its
    // own; this process holds none of the text while they run, as a forked child starts out
    // holding what its parent holds (the peak a child reports counts it).
    const fs::path window = fs::path(f.folder.path().toStdString()) / "window-long-tracks.json";
    const Check windowEmpty = windowPeak(f.empty);
    double windowFileBytes = 0;
    {
        // The clip's medium is a short movie of its own, so the viewer draws its frame with the
        // rings over it (a frame past its end shows as the last one).
        const fs::path movie = fs::path(f.folder.path().toStdString()) / "match.mp4";
        test::writeIndexMovie(movie.string(), {.frames = 25});
        std::string text = test::longTracksProjectText(10, quick ? 18'000 : 72'000, false);
        const std::string placeholder = "\"/footage/match.mp4\"";
        const auto at = text.find(placeholder);
        if (at == std::string::npos) throw std::runtime_error("the long tracks name no movie");
        text.replace(at, placeholder.size(), Json(movie.string()).dump());
        std::ofstream(window, std::ios::binary) << text;
        windowFileBytes = double(text.size());
    }
    malloc_trim(0); // what building the text took, or each child would start out holding it
    const Check windowOpen = windowPeak(window);
    const Check windowCheck = checkPeak(window);
    std::printf("window: empty project %.1f MB peak; ten long tracks (%.1f MB file) %.1f MB peak, %s, "
                "against %.1f MB in zbtool check, %s\n",
                windowEmpty.peakBytes / 1e6, windowFileBytes / 1e6, windowOpen.peakBytes / 1e6,
                windowOpen.status == 0 ? "opened" : "refused", windowCheck.peakBytes / 1e6,
                windowCheck.status == 0 ? "opened" : "refused");
    const double windowRatio = windowOpen.peakBytes / windowCheck.peakBytes;
    std::printf("long tracks: %.1f MB of project text\n", double(longTracksText().size()) / 1e6);
    return zb::bench::runAll(argc, argv, [&](const zb::bench::Times& t) {
        zb::bench::printRatio("project-open-peak-vs-file", reviewRatio, "<=", 8);
        zb::bench::printRatio("project-open-peak-vs-file-padded", paddedRatio, "<=", 8);
        if (windowOpen.status == 0 && windowCheck.status == 0)
            zb::bench::printRatio("project-open-window-peak-vs-check", windowRatio, "<=", 2);
        for (std::size_t i = 0; i < std::size(kShapes); ++i) {
            const std::string name = std::string("project-open-peak-vs-file-") + kShapes[i].name;
            zb::bench::printRatio(name.c_str(), shapeRatios[i], "<=", 8);
        }
        const std::string objects = "BM_OpenObjects/" + std::to_string(4 * kObjects);
        const std::string fewer = "BM_OpenObjects/" + std::to_string(kObjects);
        if (t.count(objects) && t.count("BM_PlainParseObjects"))
            zb::bench::printRatio("project-open-objects-vs-plain-parse",
                                  t.at(objects) / t.at("BM_PlainParseObjects"), "<=", 2);
        if (t.count(objects) && t.count(fewer))
            zb::bench::printRatio("project-open-objects-4x-vs-1x", t.at(objects) / t.at(fewer), "<=", 6);
        if (t.count("BM_OpenLongTracks") && t.count("BM_PlainParseLongTracks"))
            zb::bench::printRatio("project-open-long-tracks-vs-plain-parse",
                                  t.at("BM_OpenLongTracks") / t.at("BM_PlainParseLongTracks"), "<=", 2);
    });
}
