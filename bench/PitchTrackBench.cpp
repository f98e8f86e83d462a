// How fast the pitch tracker keeps up with video: seconds of a 1080p 25 fps clip (a camera that
// pans, tilts and zooms slightly over textured grass, players running across) followed per
// second of wall time, forwards (goal: a 3 s recording ready in under a second) and backwards.
// Each run also prints the share of its time spent decoding, building rasters and matching.
// "--samples FILE" writes the tracked corners of both runs to FILE, every digit kept, so that two
// builds can be shown to track alike (compare the files byte for byte). "--clip FILE" takes the
// clip from FILE, writing it there first when there is none, so that runs comparing builds skip
// making it again (a file kept by a run of the same length: --quick makes a shorter clip).

#include "BenchSupport.h"
#include "PanningClip.h"

#include "pitch/PitchSpaceTracker.h"
#include "store/AnalysisJob.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int gSeconds = 6;
constexpr double kFps = 25;

struct Run {
    zb::PitchSpaceTracker::Stages stages;
    double total = 0;
    double cpu = 0; // of every thread of the process
    bool lost = false;
    zb::PitchSpaceTrack track;
};
Run gForward, gBackward;

using zb::bench::PanningClip;

std::string gClipFile;

const zb::Media& clip() {
    static const auto made = [] {
        const int frames = int(gSeconds * kFps) + 1;
        std::unique_ptr<PanningClip> c;
        if (gClipFile.empty() || !QFileInfo::exists(QString::fromStdString(gClipFile))) {
            c = zb::bench::makePanningClip(frames, kFps);
            if (!gClipFile.empty())
                QFile::copy(QString::fromStdString(*c->media.path), QString::fromStdString(gClipFile));
        }
        auto media = c ? c->media
                       : zb::Media{.id = zb::Uuid::random(),
                                   .name = "pan",
                                   .path = gClipFile,
                                   .fps = kFps,
                                   .frameCount = frames};
        return std::make_pair(std::move(c), media);
    }();
    return made.second;
}

double processSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

const std::vector<zb::Point> kQuad{{0.33, 0.42}, {0.67, 0.4}, {0.72, 0.78}, {0.28, 0.8}};

void track(benchmark::State& state, bool forwards, Run& result) {
    const zb::Media& media = clip();
    const std::int64_t last = std::int64_t(gSeconds * kFps);
    for (auto _ : state) {
        Run run;
        zb::RingTrackingJob job;
        const auto t = Clock::now();
        const double cpu = processSeconds();
        const auto tracked = zb::PitchSpaceTracker::run(media, forwards ? 0 : last, forwards ? last : 0,
                                                        kQuad, job, {}, &run.stages);
        run.total = std::chrono::duration<double>(Clock::now() - t).count();
        run.cpu = processSeconds() - cpu;
        run.lost = tracked.lost;
        run.track = tracked;
        state.counters["samples"] = double(tracked.samples.size());
        state.counters["lost"] = tracked.lost ? 1 : 0;
        result = run;
    }
}

void BM_PitchTrackForward1080p(benchmark::State& state) {
    track(state, true, gForward);
}
BENCHMARK(BM_PitchTrackForward1080p)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_PitchTrackBackward1080p(benchmark::State& state) {
    track(state, false, gBackward);
}
BENCHMARK(BM_PitchTrackBackward1080p)->Unit(benchmark::kMillisecond)->Iterations(1);

void printShares(const char* name, const Run& r) {
    if (r.total <= 0) return;
    const auto& s = r.stages;
    const double rest = std::max(0.0, r.total - s.decode - s.raster - s.matching);
    // Shares of the wall time, which overlap: the stages run on threads of their own. The CPU time
    // of all threads tells whether a run kept its cores busy.
    std::printf("%s: %.2f s%s · cpu %.2f s · first raster %.0f ms · %d pictures decoded · "
                "decode %.0f%% · raster %.0f%% · matching %.0f%% · other %.0f%%\n",
                name, r.total, r.lost ? " (lost)" : "", r.cpu, 1000 * s.firstRaster, s.picturesDecoded,
                100 * s.decode / r.total, 100 * s.raster / r.total, 100 * s.matching / r.total,
                100 * rest / r.total);
}

bool writeSamples(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    for (const auto* run : {&gForward, &gBackward}) {
        std::fprintf(file, "%s%s\n", run == &gForward ? "forwards" : "backwards",
                     run->track.lost ? " lost" : "");
        for (const auto& sample : run->track.samples) {
            std::fprintf(file, "%lld", static_cast<long long>(sample.frame));
            for (const auto& p : sample.points)
                std::fprintf(file, " %.17g,%.17g", p.x, p.y);
            std::fprintf(file, "\n");
        }
    }
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string samples;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) gSeconds = 3;
        if (std::strcmp(argv[i], "--samples") == 0 && i + 1 < argc) {
            samples = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--clip") == 0 && i + 1 < argc) {
            gClipFile = argv[++i];
            continue;
        }
        args.push_back(argv[i]);
    }
    return zb::bench::runAll(int(args.size()), args.data(), [&](const zb::bench::Times&) {
        if (!samples.empty() && !writeSamples(samples))
            std::fprintf(stderr, "cannot write %s\n", samples.c_str());
        printShares("pitch forwards 1080p", gForward);
        printShares("pitch backwards 1080p", gBackward);
        if (gForward.total > 0)
            zb::bench::printRatio("pitch-track-realtime-forward", gSeconds / gForward.total, ">=", 4);
        if (gBackward.total > 0)
            zb::bench::printRatio("pitch-track-realtime-backward", gSeconds / gBackward.total, ">=", 3);
    });
}
