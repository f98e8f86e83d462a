// How fast the tracking engines keep up with video: seconds of footage analysed per second of
// wall time, for a player followed through 720p30 footage (goal: a 3 s track ready in under a
// second) and the ball through 1080p30 footage. Each run also prints the share of its time
// spent decoding, detecting and tracking.
#include "BenchSupport.h"

#include "platform/vision/ObjectTracker.h"
#include "platform/vision/PersonDetector.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"
#include "tracking/RingTracker.h"

#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

// Must hold its final value before playerClip or ballClip is first called: each builds its movie
// once, at the length read then, and run and the speed ratios use the same number.
int gSeconds = 10;

// Wall time in seconds. The three stage fields add up over many calls, while total is measured
// once around the whole run, so work outside the stopwatches shows only as the difference.
struct Stages {
    double decode = 0, detect = 0, track = 0, total = 0;
};

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// A synthetic match written out as a real movie, so that tracking has to decode it. The match is
// kept beside the file because the benchmarks take their starting point from its known positions.
// The temporary folder has to live as long as the media, whose path points into it.
struct MovieClip {
    QTemporaryDir dir;
    zb::Media media;
    zb::test::SyntheticMatch match;
    explicit MovieClip(zb::test::SyntheticMatch clip) : match(std::move(clip)) {
        const auto& options = match.options();
        const std::string path = dir.filePath("match.mp4").toStdString();
        zb::test::TestMovieOptions movie;
        movie.width = options.width;
        movie.height = options.height;
        movie.rateNumerator = 30;
        movie.frames = options.frameCount;
        movie.keyframeInterval = 60;
        zb::test::TestMovieWriter writer(path, movie);
        for (int i = 0; i < options.frameCount; ++i)
            writer.add(match.frame(i));
        writer.finish();
        media = zb::Media{.id = zb::Uuid::random(),
                          .name = "match",
                          .path = path,
                          .fps = 30,
                          .frameCount = options.frameCount};
    }
};

// The standard engines with a stopwatch on each stage.
zb::RingTrackerServices timed(Stages& stages) {
    // Each standard engine is wrapped and its results are passed on unchanged. The wrappers keep a
    // pointer or reference to the caller's stages, which must therefore outlive the returned
    // services.
    const auto& standard = zb::RingTrackerServices::standard();
    struct TimedDetector : zb::vision::PersonDetector {
        std::shared_ptr<zb::vision::PersonDetector> inner;
        Stages* stages;
        std::vector<zb::vision::PersonDetection> detect(const QImage& image, const QRect& region,
                                                        const zb::vision::PersonSearch& search) override {
            const auto t = Clock::now();
            auto result = inner->detect(image, region, search);
            stages->detect += since(t);
            return result;
        }
    };
    struct TimedTracker : zb::vision::ObjectTracker {
        std::unique_ptr<zb::vision::ObjectTracker> inner;
        Stages* stages;
        void start(const QImage& image, const QRectF& box) override {
            const auto t = Clock::now();
            inner->start(image, box);
            stages->track += since(t);
        }
        std::optional<zb::vision::TrackedObject> update(const QImage& image) override {
            const auto t = Clock::now();
            auto result = inner->update(image);
            stages->track += since(t);
            return result;
        }
        // Not timed: whatever this costs ends up in the remainder that printShares adds to
        // tracking.
        void accept() override { inner->accept(); }
    };
    auto detector = std::make_shared<TimedDetector>();
    detector->inner = standard.detector;
    detector->stages = &stages;
    return {.detector = detector,
            .makeTracker =
                [&stages, make = standard.makeTracker] {
                    auto t = std::make_unique<TimedTracker>();
                    t->inner = make();
                    t->stages = &stages;
                    return std::unique_ptr<zb::vision::ObjectTracker>(std::move(t));
                },
            .openFrames =
                [&stages, open = standard.openFrames](const zb::Media& m, QSize size) {
                    // Opening the reader is outside the decode stopwatch; only the frame requests
                    // below are counted.
                    auto frames = open(m, size);
                    return std::function<std::optional<QImage>(std::int64_t)>(
                        [&stages, frames](std::int64_t f) {
                            const auto t = Clock::now();
                            auto image = frames(f);
                            stages.decode += since(t);
                            return image;
                        });
                }};
}

// Filled by run and read by the report in main. A total still at 0 means that the benchmark did
// not run, for example because a filter left it out.
Stages gPlayer, gBall;

zb::test::SyntheticMatchOptions footage(int width, int height) {
    zb::test::SyntheticMatchOptions o;
    o.width = width;
    o.height = height;
    // One frame more than the duration, since run tracks from frame 0 up to gSeconds * 30: 10 s
    // gives 301 frames, numbered 0 to 300.
    o.frameCount = gSeconds * 30 + 1;
    o.fps = 30;
    o.players = 0;
    o.ball = false;
    o.panPerFrame = 1.5;
    return o;
}

const MovieClip& playerClip() {
    // Drawn and encoded on the first call, which BM_TrackPlayer720p makes before its timed loop.
    static const MovieClip clip([] {
        zb::test::SyntheticMatch match(footage(1280, 720));
        zb::test::SyntheticMatch::Runner r;
        r.start = {400, 520};
        r.velocity = {2.5, -0.4};
        r.wobble = 0;
        r.phase = 0.3;
        r.skin = QColor(224, 172, 138);
        r.shirt = QColor(200, 30, 40);
        r.shorts = QColor(245, 245, 245);
        r.socks = QColor(200, 30, 40);
        match.setRunners({r});
        return match;
    }());
    return clip;
}

const MovieClip& ballClip() {
    static const MovieClip clip([] {
        auto o = footage(1920, 1080);
        o.ball = true;
        return zb::test::SyntheticMatch(o);
    }());
    return clip;
}

void run(benchmark::State& state, const MovieClip& clip, zb::TrackingTarget target, zb::Point seed,
         Stages& result) {
    for (auto _ : state) {
        // Fresh for each iteration, so result ends up with the figures of the last run alone and
        // not a sum.
        Stages stages;
        const auto services = timed(stages);
        zb::RingTrackingJob job;
        const auto t = Clock::now();
        const auto track =
            zb::RingTracker::run(clip.media, 0, gSeconds * 30, seed, job, std::nullopt, target, {}, services);
        stages.total = since(t);
        benchmark::DoNotOptimize(track);
        result = stages;
        state.counters["samples"] = double(track.samples.size());
        state.counters["lost"] = track.lost ? 1 : 0;
    }
}

void BM_TrackPlayer720p(benchmark::State& state) {
    const auto& clip = playerClip();
    // The seed is a fraction of the frame, taken 70% of the way up the box from the feet so that
    // it lies on the body. With feet at y 520 and a box 100 high, that is 450 / 720 = 0.625.
    const auto p = clip.match.players(0)[0];
    run(state, clip, zb::TrackingTarget::player,
        {p.feet.x() / 1280, (p.feet.y() - 0.7 * p.box.height()) / 720}, gPlayer);
}
// Fixed at one iteration, as each one tracks the whole clip.
BENCHMARK(BM_TrackPlayer720p)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TrackBall1080p(benchmark::State& state) {
    const auto& clip = ballClip();
    const QPointF b = clip.match.ball(0);
    run(state, clip, zb::TrackingTarget::ball, {b.x() / 1920, b.y() / 1080}, gBall);
}
BENCHMARK(BM_TrackBall1080p)->Unit(benchmark::kMillisecond)->Iterations(1);

void printShares(const char* name, const Stages& s) {
    if (s.total <= 0) return;
    // The untimed remainder is counted as tracking: of 2 s with 0.8 decoding, 0.6 detecting and
    // 0.4 tracking, 0.2 is left, and the shares print as 40, 30 and 30%. The floor at 0 matters if
    // timed calls overlap and their sum exceeds the total.
    const double rest = std::max(0.0, s.total - s.decode - s.detect - s.track);
    std::printf("%s: %.2f s · decode %.0f%% · detection %.0f%% · tracking %.0f%%\n", name, s.total,
                100 * s.decode / s.total, 100 * s.detect / s.total, 100 * (s.track + rest) / s.total);
}

} // namespace

int main(int argc, char** argv) {
    // Read before runAll, because the benchmarks build their clips from gSeconds.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--quick") == 0) gSeconds = 3;
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times&) {
        printShares("player 720p", gPlayer);
        printShares("ball 1080p", gBall);
        // Seconds of footage per second of wall time: 10 s tracked in 2 s gives 5, against a bound
        // of 4. The check also avoids dividing by zero when this benchmark was not run.
        if (gPlayer.total > 0)
            zb::bench::printRatio("player-tracking-speed", gSeconds / gPlayer.total, ">=", 4);
        if (gBall.total > 0) zb::bench::printRatio("ball-tracking-speed", gSeconds / gBall.total, ">=", 1);
    });
}
