// A 720p frame inside a cross dissolve next to one plain 720p clip frame: the dissolve composes
// both clips' frames (with the same materials) and mixes them, so it should cost at most a
// little over twice the plain frame; it makes the two clips side by side where a second thread
// is free, as the viewer and the export do. Both read the same generated 1280×720 movie through a full-size
// frame reader whose decoded pictures and players' cut-outs are cached after the first iteration,
// so the ratio is that of the drawing. The clips keep their players in front, as imported clips
// do.
#include "BenchSupport.h"

#include "clips/ClipTransitions.h"
#include "clips/TransitionRenderer.h"
#include "model/Model.h"
#include "render/FrameReader.h"

#include "support/FakeSegmenter.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <memory>

namespace {

struct Fixture {
    QTemporaryDir dir;
    zb::Project project;
    std::unique_ptr<zb::FrameReader> reader;

    Fixture() {
        zb::test::TestMovieOptions o;
        o.width = 1280;
        o.height = 720;
        o.rateNumerator = 30;
        o.frames = 60;
        const std::string path = dir.filePath("bench.mp4").toStdString();
        zb::test::writeIndexMovie(path, o);
        zb::Media media = zb::test::medium(30, 60);
        media.path = path;
        std::vector<zb::Segment> clips;
        for (const auto& [from, to] : {std::pair{0, 30}, std::pair{30, 60}}) {
            zb::Segment clip = zb::test::videoClip(media, from, to);
            for (const zb::GraphicKind kind :
                 {zb::GraphicKind::ring, zb::GraphicKind::spotlight, zb::GraphicKind::arrow}) {
                zb::Graphic g = zb::Graphic::make(kind, 1);
                g.points = {{0.3, 0.5}, {0.6, 0.6}};
                clip.graphics.push_back(g);
            }
            clips.push_back(clip);
        }
        project = zb::test::timeline({media}, clips);
        zb::setTransition(project, zb::ClipTransition{zb::TransitionStyle::dissolve, 1}, 1);
        reader = std::make_unique<zb::FrameReader>(false, std::make_shared<zb::vision::FakeSegmenter>());
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_PlainFrame720(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            zb::TransitionRenderer::frame(f.project, 0, 0.5, QSizeF(1280, 720), *f.reader));
}
BENCHMARK(BM_PlainFrame720)->Unit(benchmark::kMillisecond);

void BM_DissolveFrame720(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            zb::TransitionRenderer::render(f.project, 1.0, QSizeF(1280, 720), *f.reader));
}
BENCHMARK(BM_DissolveFrame720)->Unit(benchmark::kMillisecond);

// The same played through: each iteration shows one second of frames in turn, decoding each
// one, from a decoder started afresh at its first frame, as playback does on entering the clip
// (the plain frames) or the transition (both of its clips). No ratio is drawn from these: they
// show what playing costs beside the drawing above.
constexpr int kPlayedFrames = 30;

void BM_PlainFramesPlayed720(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        for (int i = 0; i < kPlayedFrames; ++i)
            benchmark::DoNotOptimize(
                zb::TransitionRenderer::frame(f.project, 0, i / 30.0, QSizeF(1280, 720), *f.reader));
}
BENCHMARK(BM_PlainFramesPlayed720)->Unit(benchmark::kMillisecond);

void BM_DissolveFramesPlayed720(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state)
        for (int i = 0; i < kPlayedFrames; ++i)
            benchmark::DoNotOptimize(
                zb::TransitionRenderer::render(f.project, 0.5 + i / 30.0, QSizeF(1280, 720), *f.reader));
}
BENCHMARK(BM_DissolveFramesPlayed720)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The frames are bound by memory, which other programs share: repetitions of the cases taken
    // in turn put both sides of the ratio under the same conditions.
    return zb::bench::runAll(
        argc, argv,
        [](const zb::bench::Times& t) {
            if (t.contains("BM_PlainFrame720") && t.contains("BM_DissolveFrame720"))
                zb::bench::printRatio("dissolve-vs-plain-frame-720",
                                      t.at("BM_DissolveFrame720") / t.at("BM_PlainFrame720"), "<=", 2.2);
        },
        {"--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true"});
}
