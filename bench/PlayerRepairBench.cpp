// Ground repair of erased players next to the decode of the 1080p frame it repairs. A patch is
// made once per frame and cut-out (then the cache serves every redraw), typically while the
// preview stands on a freeze; making it must stay within a few decodes, and drawing a freeze with
// a cached patch within one.
//
// - Patch on a miss: a runner whose box is about 60 × 100 canvas units on a 1080p freeze with
//   mowing stripes, lines and shadows, his cut-out drawn from his silhouette; every iteration
//   names another frame, so each one searches for a donor. Also shown (info, no goal): the
//   largest region the engine accepts (512 × 312 working pixels).
// - Composition: the 1080p freeze with one erased player (patch cached) and the players in front,
//   the repairs looked up and the frame drawn at 1920 × 1080.
// - Pitch cover on a miss: a cover of half the frame's width and height on a 1080p frame.
// - Reference (the goals' divisor): one frame of the shared 1080p decode reference clip.
#include "BenchSupport.h"
#include "DecodeReference.h"
#include "PlayersLayer.h"

#include "model/Graphic.h"
#include "model/Model.h"
#include "render/Renderer.h"
#include "repair/PlayerGroundRepair.h"
#include "repair/PlayerPitchCoverRaster.h"
#include "repair/PlayerRepairComposition.h"

#include "support/SyntheticMatch.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QGuiApplication>
#include <QPainter>
#include <QThreadPool>

#include <cstdio>

namespace {

constexpr int kFrame = 0;

struct Freeze {
    QImage frame;
    QImage players; // the players cut out, as the person mask yields them
    QImage sprite;
    zb::Graphic erase;
    std::vector<QRectF> boxes;
};

// A 1080p freeze with the default crowd and one runner to erase, standing on open grass.
const Freeze& freeze() {
    static const Freeze f = [] {
        zb::test::SyntheticMatchOptions o;
        o.width = 1920;
        o.height = 1080;
        zb::test::SyntheticMatch all(o), alone(o);
        auto runner = zb::test::SyntheticMatch::straightRunner({480, 760}, {0, 0}, true);
        runner.height = 150; // 100 canvas units
        auto runners = all.runners();
        runners.push_back(runner);
        all.setRunners(runners);
        alone.setRunners({runner});
        Freeze out;
        out.frame = all.frame(kFrame);
        const QImage mask = all.playerMask(kFrame), silhouette = alone.playerMask(kFrame);
        out.players = zb::bench::playersLayer(out.frame, mask);
        const QPointF centre = alone.players(kFrame)[0].box.center();
        const QRect box(int(centre.x() - 45), int(centre.y() - 75), 90, 150); // 60 × 100 canvas units
        out.sprite = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < box.height(); ++y)
            for (int x = 0; x < box.width(); ++x) {
                const int a = silhouette.constScanLine(box.y() + y)[box.x() + x];
                const QRgb c = out.frame.pixel(box.x() + x, box.y() + y);
                out.sprite.setPixel(x, y,
                                    qRgba(qRed(c) * a / 255, qGreen(c) * a / 255, qBlue(c) * a / 255, a));
            }
        out.erase = zb::Graphic::make(zb::GraphicKind::playerErase, 1);
        out.erase.points = {{box.left() / 1920.0, box.top() / 1080.0},
                            {(box.right() + 1) / 1920.0, (box.bottom() + 1) / 1080.0},
                            {0.5, 0.5}};
        out.erase.eraseOriginal = true;
        // The other players' boxes (his own box is the source, 60 × 100 around his centre).
        auto others = all.players(kFrame);
        others.pop_back();
        for (const auto& p : others)
            out.boxes.emplace_back(p.box.x() / 1.5, p.box.y() / 1.5, p.box.width() / 1.5,
                                   p.box.height() / 1.5);
        return out;
    }();
    return f;
}

void BM_Decode1080Frame(benchmark::State& state) {
    zb::bench::decodeReferenceClip(state);
}
BENCHMARK(BM_Decode1080Frame)->Unit(benchmark::kMillisecond);

void patchOnMiss(benchmark::State& state, const QImage& sprite, const zb::Graphic& graphic) {
    const Freeze& f = freeze();
    static int frameName = 0;
    bool patched = false;
    for (auto _ : state) {
        const auto patch = zb::PlayerGroundRepair::cached(f.frame, sprite, graphic, f.boxes,
                                                          "bench:" + std::to_string(++frameName), nullptr);
        patched = bool(patch);
        benchmark::DoNotOptimize(patch);
    }
    state.counters["patched"] = patched;
}

void BM_PatchOnMiss(benchmark::State& state) {
    patchOnMiss(state, freeze().sprite, freeze().erase);
}
BENCHMARK(BM_PatchOnMiss)->Unit(benchmark::kMillisecond);

// The largest region: a box of 498 × 298 canvas units (512 × 312 working pixels with its margin).
void BM_PatchLargestRegion(benchmark::State& state) {
    QImage sprite(100, 60, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    {
        QPainter p(&sprite);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(200, 30, 40));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(0, 0, 100, 60));
    }
    zb::Graphic g = freeze().erase;
    g.points = {{20 / 1280.0, 20 / 720.0}, {518 / 1280.0, 318 / 720.0}, {0.5, 0.5}};
    patchOnMiss(state, sprite, g);
}
BENCHMARK(BM_PatchLargestRegion)->Unit(benchmark::kMillisecond);

void BM_ComposeRepairedFreeze1080(benchmark::State& state) {
    const Freeze& f = freeze();
    zb::Media media;
    media.path = "bench.mp4";
    zb::Segment clip;
    clip.kind = zb::Segment::Kind::freeze;
    clip.playerMask = true;
    clip.hold = 3;
    clip.graphics = {f.erase};
    const std::unordered_map<zb::Uuid, QImage> sprites{{f.erase.id, f.sprite}};
    QImage target(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const auto once = [&] {
        const auto repairs =
            zb::PlayerRepairComposition::repairs(media, kFrame, clip, nullptr, &f.frame, sprites);
        zb::Renderer::FrameInputs in;
        in.localTime = 1;
        in.animationTime = 1;
        in.sourceFrame = kFrame;
        in.sourceFPS = 25;
        in.base = &f.frame;
        in.foreground = &f.players;
        in.repairs = &repairs;
        QPainter painter(&target);
        zb::Renderer::draw(painter, QSizeF(1920, 1080), clip, in);
        return repairs.size();
    };
    if (once() != 1) state.SkipWithError("no patch"); // also fills the cache
    for (auto _ : state) {
        benchmark::DoNotOptimize(once());
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ComposeRepairedFreeze1080)->Unit(benchmark::kMillisecond);

void BM_PitchCoverOnMiss(benchmark::State& state) {
    const Freeze& f = freeze();
    zb::PlayerPitchCover cover;
    cover.source = {{0.1, 0.1}, {0.4, 0.5}};
    cover.center = {0.5, 0.5};
    cover.size = {0.5, 0.5};
    for (auto _ : state) {
        cover.feather += 1e-6; // another cover value: a miss
        benchmark::DoNotOptimize(zb::PlayerPitchCoverRaster::cached(f.frame, cover));
    }
}
BENCHMARK(BM_PitchCoverOnMiss)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    const auto ratios = [](const zb::bench::Times& t) {
        if (!t.contains("BM_Decode1080Frame")) return;
        const double decode = t.at("BM_Decode1080Frame") / zb::bench::referenceFrames;
        const auto ratio = [&](const char* name, const char* bench, double target) {
            if (t.contains(bench)) zb::bench::printRatio(name, t.at(bench) / decode, "<=", target);
        };
        ratio("repair-patch-miss-vs-decode", "BM_PatchOnMiss", 5);
        if (t.contains("BM_PatchLargestRegion"))
            std::printf("info repair-patch-largest-region-vs-decode %.4g\n",
                        t.at("BM_PatchLargestRegion") / decode);
        ratio("repair-compose-freeze-vs-decode", "BM_ComposeRepairedFreeze1080", 1.0);
        ratio("pitch-cover-miss-vs-decode", "BM_PitchCoverOnMiss", 2);
    };
    // Qt's raster engine hands large fills to the global thread pool unless it already runs on
    // one of the pool's threads, so the cases run on such a thread: both sides on one thread.
    int result = 0;
    QThreadPool::globalInstance()->start([&] {
        result = zb::bench::runAll(
            argc, argv, ratios, {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
    });
    QThreadPool::globalInstance()->waitForDone();
    return result;
}
