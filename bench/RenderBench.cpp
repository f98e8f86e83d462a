// Frame composition next to the decode of the source frame it is drawn from. Playback composes
// every frame it decodes, so drawing the materials of a video frame must cost at most half of
// decoding the 1080p source frame, and a freeze with a person mask and a full set of materials at
// most as much as that decode. The reference decodes a second of a synthetic 1080p match encoded
// once in memory with libx264 at its default settings; both sides run on one thread, their
// repetitions interleaved (see main).
//
// The video frame is drawn from a 1280×720 source at 1280×720 (what the preview reader hands the
// viewer) and from a 1920×1080 source at 1920×1080 (the export); freezes are read with detail, so
// their source is 1920×1080 at both sizes.
#include "BenchSupport.h"
#include "DecodeReference.h"

#include "model/Model.h"
#include "render/MovingArrowEffect.h"
#include "render/Renderer.h"

#include "support/SyntheticMatch.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <QGuiApplication>
#include <QPainter>
#include <QThreadPool>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

constexpr int kClipFrames = 25;

const zb::test::SyntheticMatch& match() {
    static const zb::test::SyntheticMatch clip([] {
        zb::test::SyntheticMatchOptions o;
        o.width = 1920;
        o.height = 1080;
        o.frameCount = kClipFrames;
        o.panPerFrame = 3;
        return o;
    }());
    return clip;
}

void BM_Decode1080Frame(benchmark::State& state) {
    static const auto packets = zb::bench::encodeMatch(match(), kClipFrames);
    zb::bench::decodeBenchmark(state, packets, kClipFrames);
}
BENCHMARK(BM_Decode1080Frame)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------------
// The frames

constexpr std::int64_t kFrame = 12;

zb::RingTrack trackAt(zb::Point p) {
    zb::RingTrack track;
    for (std::int64_t f = 0; f < 300; ++f)
        track.samples.push_back({f, {p.x + 0.0004 * f, p.y}, std::nullopt});
    track.requestedEnd = 299;
    return track;
}

zb::Graphic material(zb::GraphicKind kind, std::vector<zb::Point> points) {
    zb::Graphic g = zb::Graphic::make(kind, 1);
    g.points = std::move(points);
    return g;
}

// Three tracked rings, a tracked arrow between two players and a tracked spotlight.
zb::Segment videoClip() {
    zb::Segment clip;
    clip.id = zb::Uuid::random();
    clip.kind = zb::Segment::Kind::video;
    clip.endFrame = 300;
    clip.playerMask = true;
    for (const zb::Point p : {zb::Point{0.3, 0.6}, zb::Point{0.5, 0.55}, zb::Point{0.7, 0.65}}) {
        zb::Graphic ring = material(zb::GraphicKind::ring, {p});
        ring.ringTrack = trackAt(p);
        clip.graphics.push_back(ring);
    }
    zb::Graphic arrow = material(zb::GraphicKind::arrow, {{0.3, 0.6}, {0.5, 0.55}});
    arrow.ringTrack = trackAt({0.3, 0.6});
    arrow.teamTracks = std::vector<zb::RingTrack>{trackAt({0.5, 0.55})};
    clip.graphics.push_back(arrow);
    zb::Graphic spotlight = material(zb::GraphicKind::spotlight, {{0.7, 0.65}});
    spotlight.ringTrack = trackAt({0.7, 0.65});
    clip.graphics.push_back(spotlight);
    return clip;
}

// Six materials with shadows and layers: half-transparent spaces, a ring, a dashed line, a
// text plate with its shadow, a name callout and an arrow, over a person mask.
zb::Segment freezeClip() {
    zb::Segment clip;
    clip.id = zb::Uuid::random();
    clip.kind = zb::Segment::Kind::freeze;
    clip.startFrame = kFrame;
    clip.endFrame = kFrame + 1;
    clip.hold = 3;
    clip.playerMask = true;
    zb::Graphic space = material(zb::GraphicKind::space, {{0.55, 0.4}, {0.85, 0.7}});
    space.spaceShape = zb::SpaceShape::ellipse;
    space.opacity = 0.8;
    clip.graphics.push_back(space);
    zb::Graphic ring = material(zb::GraphicKind::ring, {{0.4, 0.6}});
    clip.graphics.push_back(ring);
    zb::Graphic line = material(zb::GraphicKind::line, {{0.1, 0.8}, {0.4, 0.7}, {0.6, 0.75}});
    line.linePattern = zb::LinePattern::shortDash;
    line.opacity = 0.9;
    clip.graphics.push_back(line);
    zb::Graphic arrow = material(zb::GraphicKind::simpleArrow, {{0.2, 0.3}, {0.45, 0.45}});
    arrow.shadowOpacity = 0.6;
    clip.graphics.push_back(arrow);
    zb::Graphic name = material(zb::GraphicKind::name, {{0.4, 0.6}});
    name.text = "No. 10";
    clip.graphics.push_back(name);
    zb::Graphic text = material(zb::GraphicKind::text, {{0.06, 0.08}});
    text.shadowOpacity = 0.5;
    clip.graphics.push_back(text);
    return clip;
}

// The players cut out of the source frame, as the person mask yields them.
QImage cutOut(const QImage& frame, const QImage& players) {
    QImage out = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* mask = players.constScanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            const int a = mask[x];
            const QRgb p = row[x];
            row[x] = qRgba(qRed(p) * a / 255, qGreen(p) * a / 255, qBlue(p) * a / 255, a);
        }
    }
    return out;
}

void compose(benchmark::State& state, const zb::Segment& clip, const QImage& base, const QImage* foreground,
             QSize size, double localTime) {
    QImage target(size, QImage::Format_ARGB32_Premultiplied);
    zb::Renderer::FrameInputs in;
    in.localTime = localTime;
    in.sourceFrame = kFrame;
    in.base = &base;
    in.foreground = foreground;
    in.sourceFPS = 25;
    in.animationTime = localTime;
    const auto once = [&] {
        QPainter painter(&target);
        zb::Renderer::draw(painter, QSizeF(size), clip, in);
    };
    once(); // warms the caches a playing preview already has warm
    for (auto _ : state) {
        once();
        benchmark::DoNotOptimize(target.constBits());
    }
}

const QImage& source1080() {
    static const QImage image = match().frame(kFrame);
    return image;
}
const QImage& source720() {
    static const QImage image =
        source1080().scaled(1280, 720, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}
const QImage& players1080() {
    static const QImage image = cutOut(source1080(), match().playerMask(kFrame));
    return image;
}
const QImage& players720() {
    static const QImage image =
        players1080().scaled(1280, 720, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

void BM_RenderVideo720(benchmark::State& state) {
    static const zb::Segment clip = videoClip();
    compose(state, clip, source720(), &players720(), {1280, 720}, kFrame / 25.0);
}
BENCHMARK(BM_RenderVideo720)->Unit(benchmark::kMillisecond);

void BM_RenderFreeze720(benchmark::State& state) {
    static const zb::Segment clip = freezeClip();
    compose(state, clip, source1080(), &players1080(), {1280, 720}, 2);
}
BENCHMARK(BM_RenderFreeze720)->Unit(benchmark::kMillisecond);

// The composition's own share: the picture alone, and the picture with one material under
// players (the person mask and its cut).
void BM_RenderPicture720(benchmark::State& state) {
    zb::Segment clip = videoClip();
    clip.graphics.clear();
    compose(state, clip, source720(), &players720(), {1280, 720}, kFrame / 25.0);
}
BENCHMARK(BM_RenderPicture720)->Unit(benchmark::kMillisecond);

void BM_RenderOneRingUnderPlayers720(benchmark::State& state) {
    zb::Segment clip = videoClip();
    clip.graphics.erase(clip.graphics.begin() + 1, clip.graphics.end());
    compose(state, clip, source720(), &players720(), {1280, 720}, kFrame / 25.0);
}
BENCHMARK(BM_RenderOneRingUnderPlayers720)->Unit(benchmark::kMillisecond);

void BM_RenderOneRing720(benchmark::State& state) {
    zb::Segment clip = videoClip();
    clip.graphics.erase(clip.graphics.begin() + 1, clip.graphics.end());
    clip.playerMask = false;
    compose(state, clip, source720(), nullptr, {1280, 720}, kFrame / 25.0);
}
BENCHMARK(BM_RenderOneRing720)->Unit(benchmark::kMillisecond);

void BM_RenderVideo1080(benchmark::State& state) {
    static const zb::Segment clip = videoClip();
    compose(state, clip, source1080(), &players1080(), {1920, 1080}, kFrame / 25.0);
}
BENCHMARK(BM_RenderVideo1080)->Unit(benchmark::kMillisecond);

void BM_RenderFreeze1080(benchmark::State& state) {
    static const zb::Segment clip = freezeClip();
    compose(state, clip, source1080(), &players1080(), {1920, 1080}, 2);
}
BENCHMARK(BM_RenderFreeze1080)->Unit(benchmark::kMillisecond);

// The moving arrow of the video frame alone, as the composition draws it at 1080p: on a
// full-frame transparency layer with canvas units scaled 1.5 times.
void movingArrow1080(benchmark::State& state, zb::ArrowStyle style) {
    zb::Graphic arrow = material(zb::GraphicKind::arrow, {});
    arrow.arrowStyle = style;
    QImage layer(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    for (auto _ : state) {
        QPainter painter(&layer);
        painter.scale(1.5, 1.5);
        zb::MovingArrowEffect::draw(painter, arrow, {384, 432}, {640, 396}, kFrame / 25.0, 1);
        painter.end();
        benchmark::DoNotOptimize(layer.constBits());
    }
}
void BM_MovingArrowPassing1080(benchmark::State& state) {
    movingArrow1080(state, zb::ArrowStyle::passing);
}
BENCHMARK(BM_MovingArrowPassing1080)->Unit(benchmark::kMillisecond);
void BM_MovingArrowFlowing1080(benchmark::State& state) {
    movingArrow1080(state, zb::ArrowStyle::flowing);
}
BENCHMARK(BM_MovingArrowFlowing1080)->Unit(benchmark::kMillisecond);

// Single materials of those frames, drawn over the picture: the spotlight of the video frame and
// the space of the freeze, each at the painter scale of its frame size.
void drawMaterial(benchmark::State& state, const zb::Graphic& graphic, const QImage& base, QSize size) {
    QImage target = base.scaled(size).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const zb::Segment clip;
    const auto once = [&] {
        QPainter painter(&target);
        painter.scale(size.width() / 1280.0, size.height() / 720.0);
        zb::Renderer::graphic(graphic, clip, painter, 1, 1, 2, nullptr);
    };
    once();
    for (auto _ : state) {
        once();
        benchmark::DoNotOptimize(target.constBits());
    }
}

const zb::Graphic& videoSpotlight() {
    static const zb::Graphic graphic = videoClip().graphics.back();
    return graphic;
}
const zb::Graphic& freezeSpace() {
    static const zb::Graphic graphic = freezeClip().graphics.front();
    return graphic;
}

void BM_Spotlight720(benchmark::State& state) {
    drawMaterial(state, videoSpotlight(), source720(), {1280, 720});
}
BENCHMARK(BM_Spotlight720)->Unit(benchmark::kMillisecond);

void BM_Spotlight1080(benchmark::State& state) {
    drawMaterial(state, videoSpotlight(), source1080(), {1920, 1080});
}
BENCHMARK(BM_Spotlight1080)->Unit(benchmark::kMillisecond);

void BM_Space720(benchmark::State& state) {
    drawMaterial(state, freezeSpace(), source1080(), {1280, 720});
}
BENCHMARK(BM_Space720)->Unit(benchmark::kMillisecond);

void BM_Space1080(benchmark::State& state) {
    drawMaterial(state, freezeSpace(), source1080(), {1920, 1080});
}
BENCHMARK(BM_Space1080)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for texts and names
    av_log_set_level(AV_LOG_ERROR);
    const auto ratios = [](const zb::bench::Times& t) {
        if (!t.contains("BM_Decode1080Frame")) return;
        const double decode = t.at("BM_Decode1080Frame") / kClipFrames;
        // A filtered run prints the goals of the cases it ran.
        const auto ratio = [&](const char* name, const char* bench, double target) {
            if (t.contains(bench)) zb::bench::printRatio(name, t.at(bench) / decode, "<=", target);
        };
        ratio("render-video-vs-decode", "BM_RenderVideo720", 0.5);
        ratio("render-freeze-vs-decode", "BM_RenderFreeze720", 1.0);
        ratio("render-video-vs-decode-1080", "BM_RenderVideo1080", 0.5);
        ratio("render-freeze-vs-decode-1080", "BM_RenderFreeze1080", 1.0);
    };
    // Qt's raster engine hands large fills to the global thread pool unless it already runs on
    // one of the pool's threads, so the cases run on such a thread: both sides on one thread.
    int result = 0;
    // The machine's speed can change within a run, and memory-bound drawing feels it more than
    // decoding: each case is repeated five times, the repetitions of all cases interleaved in
    // random order, and the ratios taken between medians.
    QThreadPool::globalInstance()->start([&] {
        result = zb::bench::runAll(
            argc, argv, ratios, {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
    });
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
