// A moved player on a freeze next to the decode of a 1080p frame. Every frame of a movement is
// composed anew while it plays (the sprite comes from the cache), so composing one must stay well
// within a decode; the first cut-out of a player is made once, when the material is placed or
// changed.
//
// - Composition: a 720p freeze of a synthetic match with the players in front, one player moved
//   half way along a curved route (the layer, the faded grey copy, the dashed arrow and the sprite
//   scaled to 1.5), drawn at 1280 × 720 with his sprite already cut out.
// - First extraction (info, no goal): the same player's sprite with both sprite caches emptied
//   before every iteration: the player keyed out of his box from the picked ground colour.
// - Cached sprite of a large stored cut-out (info, no goal): the sprite lookup a moving player
//   makes on every composed frame when his cut-out was stored as a PNG of megabytes.
// - Reference (the goal's divisor): one frame of the shared 1080p decode reference clip.

#include "BenchSupport.h"
#include "DecodeReference.h"
#include "PlayersLayer.h"

#include "ghost/PlayerSprites.h"
#include "model/Graphic.h"
#include "model/Model.h"
#include "render/Renderer.h"
#include "repair/StoredPng.h"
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
    QImage players; // the players cut out, as the players layer yields them
    zb::Media media;
    zb::Graphic move;
};

const Freeze& freeze() {
    static const Freeze f = [] {
        zb::test::SyntheticMatchOptions o;
        o.width = 1280;
        o.height = 720;
        const zb::test::SyntheticMatch match(o);
        Freeze out;
        out.frame = match.frame(kFrame);
        const QImage mask = match.playerMask(kFrame);
        out.players = zb::bench::playersLayer(out.frame, mask);
        out.media.id = zb::Uuid::random();
        out.media.path = "bench.mp4";
        const QRectF box = match.players(kFrame)[0].box.adjusted(-6, -6, 6, 6);
        out.move = zb::Graphic::make(zb::GraphicKind::playerMove, 1);
        out.move.points = {{box.left() / 1280, box.top() / 720},
                           {box.right() / 1280, box.bottom() / 720},
                           {std::min(box.center().x() + 400, 1200.0) / 1280, 0.7}};
        out.move.movePathStyle = zb::PlayerMovePathStyle::curve;
        out.move.moveWaypoints = std::vector<zb::Point>{
            {(box.center().x() + 200) / 1280, std::min(box.center().y() / 720 + 0.15, 0.95)}};
        // The grass beside him and a point on his chest, as a click with the ground colour picked
        // leaves them.
        const QColor grass = out.frame.pixelColor(int(box.left()) - 8, int(box.center().y()));
        out.move.groundRGB = zb::RGB{grass.redF(), grass.greenF(), grass.blueF()};
        out.move.playerSeed = zb::Point{box.center().x() / 1280, (box.top() + box.height() * 0.35) / 720};
        out.move.moveScale = 2;
        out.move.linePattern = zb::LinePattern::shortDash;
        return out;
    }();
    return f;
}

void BM_Decode1080Frame(benchmark::State& state) {
    zb::bench::decodeReferenceClip(state);
}
BENCHMARK(BM_Decode1080Frame)->Unit(benchmark::kMillisecond);

void BM_ComposeMovingPlayer720(benchmark::State& state) {
    const Freeze& f = freeze();
    zb::Segment clip;
    clip.kind = zb::Segment::Kind::freeze;
    clip.playerMask = true;
    clip.hold = 5;
    clip.graphics = {f.move};
    std::unordered_map<zb::Uuid, QImage> sprites;
    try {
        sprites.emplace(f.move.id, zb::PlayerMovement::extract(f.media, kFrame, f.move, f.frame));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        zb::Renderer::FrameInputs in;
        in.localTime = 1.25; // half way
        in.animationTime = 1.25;
        in.sourceFrame = kFrame;
        in.sourceFPS = 25;
        in.base = &f.frame;
        in.foreground = &f.players;
        in.sprites = &sprites;
        QPainter painter(&target);
        zb::Renderer::draw(painter, QSizeF(1280, 720), clip, in);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ComposeMovingPlayer720)->Unit(benchmark::kMillisecond);

void BM_CachedSpriteOfLargeCutout(benchmark::State& state) {
    const Freeze& f = freeze();
    zb::Graphic move = f.move;
    // Noise does not compress: a cut-out of 1,400 px a side stores as about 8 MB of PNG.
    QImage cutout(1400, 1400, QImage::Format_ARGB32);
    std::uint32_t seed = 1;
    for (int y = 0; y < cutout.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(cutout.scanLine(y));
        for (int x = 0; x < cutout.width(); ++x)
            row[x] = (seed = seed * 1664525u + 1013904223u);
    }
    move.playerCutoutPNG = zb::StoredPng::encode(cutout);
    try {
        zb::PlayerMovement::extract(f.media, kFrame, move, f.frame);
        for (auto _ : state)
            benchmark::DoNotOptimize(zb::PlayerMovement::extract(f.media, kFrame, move, f.frame));
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    state.counters["png_bytes"] = double(move.playerCutoutPNG ? move.playerCutoutPNG->size() : 0);
}
BENCHMARK(BM_CachedSpriteOfLargeCutout)->Unit(benchmark::kMillisecond);

void BM_FirstExtraction(benchmark::State& state) {
    const Freeze& f = freeze();
    for (auto _ : state) {
        zb::PlayerMovement::clearSpriteCaches();
        try {
            benchmark::DoNotOptimize(zb::PlayerMovement::extract(f.media, kFrame, f.move, f.frame));
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
    }
}
BENCHMARK(BM_FirstExtraction)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    const auto ratios = [](const zb::bench::Times& t) {
        if (!t.contains("BM_Decode1080Frame")) return;
        const double decode = t.at("BM_Decode1080Frame") / zb::bench::referenceFrames;
        if (t.contains("BM_ComposeMovingPlayer720"))
            zb::bench::printRatio("player-move-frame-vs-decode", t.at("BM_ComposeMovingPlayer720") / decode,
                                  "<=", 0.5);
        if (t.contains("BM_FirstExtraction"))
            std::printf("info player-move-first-extraction-vs-decode %.4g\n",
                        t.at("BM_FirstExtraction") / decode);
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
