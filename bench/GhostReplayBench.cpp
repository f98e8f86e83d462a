// Ghost replays against the time of the play they show and against decoding: building the
// ghosts of 5 s of a tracked player on a 1080p 30 fps clip with the real frame reader and
// cut-outs must take at most those 5 s (shares of decode, camera, cut-out and PNG printed), and
// drawing a four-ghost replay with its sprites cached into a 720p frame at most a quarter of
// decoding one 1080p frame.

#include "BenchSupport.h"
#include "DecodeReference.h"

#include "ghost/GhostReplayBuilder.h"
#include "ghost/GhostReplayRenderer.h"
#include "model/Graphic.h"
#include "repair/StoredPng.h"
#include "store/AnalysisJob.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"

#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

using namespace zb;

constexpr double kFps = 30;
constexpr double kSeconds = 5;

struct Clip {
    QTemporaryDir dir;
    Media media;
    std::unique_ptr<test::SyntheticMatch> match;
    RingTrack track;
};

// A panning 1080p match of 5 s and the track of its largest player who stays in the picture.
const Clip& clip() {
    static const auto made = [] {
        auto c = std::make_unique<Clip>();
        test::SyntheticMatchOptions o;
        o.width = 1920;
        o.height = 1080;
        o.fps = kFps;
        o.frameCount = int(kSeconds * kFps) + 1;
        o.groundTexture = true;
        o.camera = test::SyntheticMatch::movingCamera(QSizeF(1920, 1080), {2.4, 0.45}, 0.0003, 0.0001);
        c->match = std::make_unique<test::SyntheticMatch>(o);
        const QRectF frame(0, 0, o.width, o.height);
        std::size_t chosen = 0;
        double tallest = -1;
        for (std::size_t k = 0; k < c->match->players(0).size(); ++k) {
            bool inside = true;
            for (int i = 0; i < o.frameCount && inside; i += 10)
                inside = frame.contains(c->match->players(i)[k].box);
            const double h = c->match->players(0)[k].box.height();
            if (inside && h > tallest) {
                tallest = h;
                chosen = k;
            }
        }
        for (int i = 0; i < o.frameCount; ++i) {
            const test::SyntheticPlayer p = c->match->players(i)[chosen];
            const QRectF b = p.box;
            c->track.samples.push_back(
                {.frame = i,
                 .foot = {std::clamp(p.feet.x() / o.width, 0.0, 1.0),
                          std::clamp(p.feet.y() / o.height, 0.0, 1.0)},
                 .bodyBox = NormalizedRect{b.x() / o.width, 1 - b.bottom() / o.height, b.width() / o.width,
                                           b.height() / o.height}});
        }
        c->track.requestedEnd = o.frameCount - 1;
        const std::string path = c->dir.filePath("ghost-1080p.mp4").toStdString();
        test::TestMovieOptions movie;
        movie.width = o.width;
        movie.height = o.height;
        movie.rateNumerator = int(kFps);
        movie.frames = o.frameCount;
        movie.keyframeInterval = 50;
        movie.bFrames = 2;
        test::TestMovieWriter writer(path, movie);
        for (int i = 0; i < o.frameCount; ++i)
            writer.add(c->match->frame(i));
        writer.finish();
        c->media = Media{
            .id = Uuid::random(), .name = "ghost", .path = path, .fps = kFps, .frameCount = o.frameCount};
        return c;
    }();
    return *made;
}

GhostReplayBuilder::StageSeconds gStages;
double gBuildSeconds = 0;
std::optional<GhostReplayData> gBuilt;

// The most memory one step of a fast pan takes while its ghosts are built (info, no goal): at 8x
// speed, 240 fps footage is sampled every 480th frame, and the camera is followed through the
// 479 frames between. Frames of 480 x 270 come from the synthetic match, as a reader gives them.
double fastPanStepPeakBytes() {
    test::SyntheticMatchOptions o;
    o.width = 480;
    o.height = 270;
    o.fps = 240;
    o.frameCount = 481;
    o.players = 0;
    o.ball = false;
    o.groundTexture = true;
    o.camera = test::SyntheticMatch::movingCamera(QSizeF(480, 270), {0.5, 0.1}, 0, 0);
    const test::SyntheticMatch match(o);
    RingTrack track;
    for (std::int64_t f = 0; f <= 480; f += 4)
        track.samples.push_back(
            {.frame = f, .foot = {0.5, 0.7}, .bodyBox = NormalizedRect{0.45, 0.3, 0.06, 0.2}});
    track.requestedEnd = 480;
    const double before = bench::allocatedBytes();
    double peak = before;
    GhostReplayBuilder::Engines engines;
    engines.frame = [&](std::int64_t f) -> std::optional<QImage> {
        peak = std::max(peak, bench::allocatedBytes());
        return match.frame(int(f));
    };
    engines.passing = engines.frame;
    RingTrackingJob job;
    try {
        GhostReplayBuilder::build(Media{.id = Uuid::random(), .name = "fast", .fps = 240, .frameCount = 481},
                                  track, job, 8, {}, engines);
    } catch (const std::exception&) {
        // No cut-out methods, so no poses: the run ends with that message after the camera.
    }
    return peak - before;
}

void BM_DecodeReference(benchmark::State& state) {
    bench::decodeReferenceClip(state);
}
BENCHMARK(BM_DecodeReference)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GhostBuild5s1080p(benchmark::State& state) {
    const Clip& c = clip();
    for (auto _ : state) {
        RingTrackingJob job;
        GhostReplayBuilder::StageSeconds stages;
        const auto start = std::chrono::steady_clock::now();
        auto data = GhostReplayBuilder::build(c.media, c.track, job, 1, {},
                                              GhostReplayBuilder::standardEngines(c.media), &stages);
        gBuildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        gStages = stages;
        state.counters["poses"] = double(data.samples.size());
        gBuilt = std::move(data);
    }
}
BENCHMARK(BM_GhostBuild5s1080p)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Four ghosts of player-sized sprites cut from the match, the camera panning between them.
Graphic fourGhosts() {
    const test::SyntheticMatch& match = *clip().match;
    const QImage frame = match.frame(0);
    const QImage mask = match.playerMask(0);
    Graphic g = Graphic::make(GraphicKind::ghostReplay, 1);
    GhostReplayData data;
    const auto players = match.players(0);
    for (int k = 0; k < 4; ++k) {
        const QRect box = players[std::size_t(k)].box.toAlignedRect().intersected(frame.rect());
        QImage sprite = frame.copy(box).convertToFormat(QImage::Format_ARGB32);
        sprite.setAlphaChannel(mask.copy(box));
        const std::int64_t f = 15 * k;
        const Point foot{0.3 + 0.1 * k, 0.7};
        const double w = box.width() / 1920.0;
        const double h = box.height() / 1080.0;
        data.samples.push_back(
            {.frame = f,
             .foot = foot,
             .rect = {{foot.x - w / 2, foot.y - h}, {foot.x + w / 2, foot.y}},
             .png = *StoredPng::encode(sprite.convertToFormat(QImage::Format_ARGB32_Premultiplied))});
        data.camera.push_back({.frame = f, .values = {1, 0, 0.002 * k, 0, 1, 0, 0, 0, 1}});
    }
    data.camera.push_back({.frame = 62, .values = {1, 0, 0.01, 0, 1, 0, 0, 0, 1}});
    data.sampleStepFrames = 15;
    data.fps = kFps;
    g.ghostReplayData = data;
    return g;
}

void BM_GhostDraw720p(benchmark::State& state) {
    const Graphic g = fourGhosts();
    QImage canvas(1280, 720, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::darkGreen);
    const auto poses = GhostReplayRenderer::poses(g, 59, kFps, 1);
    state.counters["ghosts"] = double(poses.size());
    {
        QPainter warm(&canvas);
        GhostReplayRenderer::draw(warm, g, 59, kFps, 1, 1); // sprites and glows cached
    }
    for (auto _ : state) {
        QPainter p(&canvas);
        GhostReplayRenderer::draw(p, g, 59, kFps, 1, 1);
    }
}
BENCHMARK(BM_GhostDraw720p)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const double fastStep = fastPanStepPeakBytes();
    return bench::runAll(argc, argv, [fastStep](const bench::Times& times) {
        const auto at = [&](const char* name) {
            const auto it = times.find(name);
            return it == times.end() ? std::nan("") : it->second;
        };
        if (gBuildSeconds > 0) {
            const auto& s = gStages;
            const double rest = std::max(0.0, gBuildSeconds - s.decode - s.camera - s.cutout - s.png);
            std::printf(
                "ghost build 5 s 1080p: %.2f s · %zu poses · decode %.0f%% · camera %.0f%% · cut-out %.0f%% "
                "· png %.0f%% · other %.0f%%\n",
                gBuildSeconds, gBuilt ? gBuilt->samples.size() : 0, 100 * s.decode / gBuildSeconds,
                100 * s.camera / gBuildSeconds, 100 * s.cutout / gBuildSeconds, 100 * s.png / gBuildSeconds,
                100 * rest / gBuildSeconds);
            bench::printRatio("ghost-build-realtime", gBuildSeconds / kSeconds, "<=", 1);
        }
        std::printf("info ghost-build-fast-pan-step-peak-MB %.1f\n", fastStep / 1e6);
        const double frame = at("BM_DecodeReference/real_time") / bench::referenceFrames;
        bench::printRatio("ghost-draw-vs-decode", at("BM_GhostDraw720p/real_time") / frame, "<=", 0.25);
    });
}
