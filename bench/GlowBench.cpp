// The player glow turns a cut-out player into an outline-and-halo raster once per sprite and
// settings (then the cache serves every frame). A new raster is made when a cut-out or the glow's
// settings change, typically while the preview stands on a paused frame; making it must not cost
// more than reading that frame.
//
// - Glow raster: a 2-megapixel cut-out (1000 × 2000, a player silhouette with soft edges) for a
//   glow rectangle large enough that the raster reaches its cap of about two million pixels,
//   the worst case; the cache is emptied before every iteration so each one makes the raster.
// - Reference (the goal's divisor): decoding one 1080p H.264 frame at random, as the preview reads
//   a paused frame: seek to the keyframe before it and decode forward, with the decoder options
//   the application uses. The clip is a synthetic match (noise, stripes, moving players, a
//   panning camera) encoded with libx264 at CRF 18 with B-frames and a keyframe every second;
//   the frames asked for lie halfway between keyframes.
// - Also shown ("info" line, no goal): the cost of one frame of sequential decoding (playback),
//   which frame threading makes several times cheaper than a random access.

#include "BenchSupport.h"

#include "model/Graphic.h"
#include "model/Model.h"
#include "render/MaterialEffects.h"
#include "render/SequentialFrames.h"
#include "support/SyntheticMatch.h"
#include "support/TestMovies.h"

#include "platform/media/FrameGenerator.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

constexpr int kFrames = 50;
constexpr double kFps = 25;

std::unique_ptr<QTemporaryDir> folder;
std::string movie;

void makeMovie() {
    folder = std::make_unique<QTemporaryDir>();
    movie = folder->filePath("match-1080p.mp4").toStdString();
    zb::test::SyntheticMatchOptions match;
    match.width = 1920;
    match.height = 1080;
    match.frameCount = kFrames;
    match.fps = kFps;
    match.panPerFrame = 3;
    const zb::test::SyntheticMatch clip(match);
    zb::test::TestMovieOptions options;
    options.width = 1920;
    options.height = 1080;
    options.frames = kFrames;
    options.bFrames = 2;
    options.keyframeInterval = 25;
    zb::test::TestMovieWriter writer(movie, options);
    for (int i = 0; i < kFrames; ++i)
        writer.add(clip.frame(i));
    writer.finish();
}

zb::Media medium() {
    zb::Media m;
    m.id = zb::Uuid::random();
    m.path = movie;
    m.fps = kFps;
    m.frameCount = kFrames;
    return m;
}

void BM_DecodeSequentialFrame(benchmark::State& state) {
    const zb::Media m = medium();
    zb::Segment whole;
    whole.mediaID = m.id;
    whole.endFrame = m.frameCount;
    for (auto _ : state) {
        state.PauseTiming();
        zb::SequentialFrames frames(m, whole, {1920, 1080});
        benchmark::DoNotOptimize(frames.frame(0)); // opening and the first frame are not the steady cost
        state.ResumeTiming();
        for (std::int64_t n = 1; n < m.frameCount; ++n)
            benchmark::DoNotOptimize(frames.frame(double(n) / m.fps));
    }
    state.counters["frames"] = double(m.frameCount - 1); // decoded per iteration
}
BENCHMARK(BM_DecodeSequentialFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeRandomAccessFrame(benchmark::State& state) {
    zb::media::FrameGenerator generator(movie);
    int step = 0;
    for (auto _ : state) {
        // Halfway into each of the two seconds in turn, so that no request continues the last.
        const int frame = (step++ % 2 == 0) ? 12 : 37;
        benchmark::DoNotOptimize(generator.image(frame / kFps, {1920, 1080}));
    }
}
BENCHMARK(BM_DecodeRandomAccessFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// A standing player seen close: head, body, arms and legs, antialiased against transparency.
QImage cutOut() {
    QImage sprite(1000, 2000, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    QPainter p(&sprite);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(30, 60, 200));
    p.drawEllipse(QPointF(500, 230), 150, 170);
    QPainterPath body;
    body.addRoundedRect(QRectF(280, 400, 440, 760), 120, 120);
    p.drawPath(body);
    p.save();
    p.translate(300, 470);
    p.rotate(20);
    p.drawRoundedRect(QRectF(-80, 0, 110, 650), 50, 50);
    p.restore();
    p.save();
    p.translate(700, 470);
    p.rotate(-25);
    p.drawRoundedRect(QRectF(-30, 0, 110, 650), 50, 50);
    p.restore();
    p.drawRoundedRect(QRectF(320, 1100, 150, 860), 60, 60);
    p.save();
    p.translate(560, 1100);
    p.rotate(-12);
    p.drawRoundedRect(QRectF(0, 0, 150, 860), 60, 60);
    p.restore();
    return sprite;
}

void BM_GlowRaster(benchmark::State& state) {
    const QImage sprite = cutOut();
    zb::Graphic glow;
    glow.kind = zb::GraphicKind::playerGlow;
    // 700 × 1400 canvas units around the middle of the canvas.
    glow.points = {{0.2, 0.1}, {0.2 + 700.0 / 1280, 0.1 + 1400.0 / 720}, {0.5, 0.5}};
    std::int64_t pixels = 0;
    for (auto _ : state) {
        state.PauseTiming();
        zb::PlayerGlowEffect::clearCache();
        state.ResumeTiming();
        const auto raster = zb::PlayerGlowEffect::raster(sprite, glow);
        if (!raster) {
            state.SkipWithError("no raster");
            return;
        }
        pixels = raster->image.width() * std::int64_t(raster->image.height());
        benchmark::DoNotOptimize(raster->image.constBits());
    }
    state.counters["raster_mpx"] = double(pixels) / 1e6;
}
BENCHMARK(BM_GlowRaster)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        makeMovie();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glow: cannot make the 1080p clip: %s\n", e.what());
        return 1;
    }
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& times) {
        const auto glow = times.find("BM_GlowRaster/real_time");
        if (glow == times.end()) return;
        if (const auto decode = times.find("BM_DecodeRandomAccessFrame/real_time"); decode != times.end())
            zb::bench::printRatio("glow-raster-vs-decode", glow->second / decode->second, "<=", 1.0);
        if (const auto sequential = times.find("BM_DecodeSequentialFrame/real_time");
            sequential != times.end())
            std::printf("info glow-raster-vs-sequential-frame %.4g\n",
                        glow->second / (sequential->second / (kFrames - 1)));
    });
}
