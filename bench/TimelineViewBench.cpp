// The timeline view must cost what is visible, not the match's length:
//  - one repaint of the visible timeline of a 500-clip project against the same repaint of a
//    10-clip project, same widget size and zoom (goal ≤ 1.5);
//  - one filmstrip picture against one random-access read of a full-size frame of the same
//    1080p movie (goal ≤ 1).
#include "BenchSupport.h"

#include "platform/media/FrameGenerator.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/TestMovies.h"
#include "support/TimelineFixtures.h"
#include "timeline/FilmstripCache.h"
#include "timeline/TimelineCanvasView.h"
#include "timeline/TimelinePanel.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <random>

namespace {

constexpr int kFrames = 120;

// Clips lie back to back in source frames: clip 2 covers 1800 to 2700 and its ring is tracked from
// 1830 to 2100. The count must be at least 1, because the marker goes on the first clip.
zb::Project clips(int count) {
    zb::Media demo = zb::test::footage(30, 200'000);
    demo.path.reset(); // drawn pictures, so the filmstrip needs no file
    zb::Project p = zb::Project::makeNew();
    p.media.push_back(demo);
    for (int i = 0; i < count; ++i) {
        zb::Segment s = zb::test::videoClip(demo, i * 900, i * 900 + 900); // 30 s each
        s.hold = 5;
        s.graphics.push_back(zb::test::trackedGraphic(
            zb::GraphicKind::ring,
            zb::test::straightTrack(s.startFrame + 30, {0.2, 0.5}, s.startFrame + 300, {0.6, 0.5})));
        p.segments.push_back(std::move(s));
    }
    p.markers.push_back(zb::test::markerOn(p.segments.front(), 60));
    return p;
}

// One timeline with a given number of clips. Widget size, zoom and target image are the same for
// each count, so two views differ only in the length of the project.
struct View {
    zb::test::StoreFixture fixture;
    std::unique_ptr<zb::EditorStore> store = fixture.make();
    std::unique_ptr<zb::TimelinePanel> panel;
    QImage target{1200, 260, QImage::Format_ARGB32_Premultiplied};

    explicit View(int count) {
        store->project = clips(count);
        store->setShowingProjectStart(false);
        store->showingIntro = false;
        store->normalize();
        panel = std::make_unique<zb::TimelinePanel>(*store);
        panel->resize(1200, 330);
        // The zoom is given as a base-2 logarithm: log2(8) is 3.
        panel->setZoom(std::log2(8.0));
        panel->canvas().resize(1200, 260);
        // Let the visible filmstrip pictures arrive so both sides draw the same tiles.
        for (int i = 0; i < 50; ++i) {
            // Painting comes before each wait, so pictures that a later paint asks for are waited
            // for too; once nothing is pending, the remaining rounds only repaint.
            paint();
            zb::test::waitUntil([&] { return panel->canvas().filmstrip().pendingCount() == 0; }, 2000);
        }
    }
    // Draws straight into the image, without a window or paint events, so the timing holds the
    // timeline's own drawing and the set-up of one painter.
    void paint() {
        QPainter painter(&target);
        panel->canvas().paintTimeline(painter);
    }
};

// Built on the first call, which the benchmark makes ahead of its timed loop. It is never deleted,
// so no widget is destroyed after the application object.
View& small() {
    static View* v = new View(10);
    return *v;
}
View& large() {
    static View* v = new View(500);
    return *v;
}

void BM_RepaintTenClips(benchmark::State& state) {
    View& v = small();
    for (auto _ : state)
        v.paint();
}
BENCHMARK(BM_RepaintTenClips)->Unit(benchmark::kMicrosecond);

void BM_RepaintFiveHundredClips(benchmark::State& state) {
    View& v = large();
    for (auto _ : state)
        v.paint();
}
BENCHMARK(BM_RepaintFiveHundredClips)->Unit(benchmark::kMicrosecond);

// QTemporaryDir deletes its directory when destroyed, so it is kept on the heap for as long as the
// benchmarks read the movie.
QTemporaryDir* folder = nullptr;
// Writes the movie on the first call and returns the same path afterwards. With a keyframe every
// 30 frames, a random frame can lie up to 29 frames after the one decoding has to start from.
std::string movie() {
    static std::string path;
    if (path.empty()) {
        folder = new QTemporaryDir;
        path = folder->filePath("match.mp4").toStdString();
        zb::test::TestMovieOptions options;
        options.width = 1920;
        options.height = 1080;
        options.rateNumerator = 30;
        options.frames = kFrames;
        options.keyframeInterval = 30;
        zb::test::writeIndexMovie(path, options);
    }
    return path;
}

void BM_FilmstripTile(benchmark::State& state) {
    zb::Media m = zb::test::footage(30, kFrames, movie());
    const auto maker = zb::FilmstripCache::standardMaker();
    // The same seed as in the full-frame benchmark, so both ask for the same sequence of frame
    // numbers.
    std::mt19937 random(7);
    for (auto _ : state)
        benchmark::DoNotOptimize(maker(m, std::int64_t(random() % kFrames)));
}
BENCHMARK(BM_FilmstripTile)->Unit(benchmark::kMillisecond);

void BM_RandomAccessFullFrame(benchmark::State& state) {
    // Opened once outside the loop, so only the reads are timed. Frame numbers become seconds at
    // 30 fps: frame 45 is read at 1.5 s.
    zb::media::FrameGenerator generator(movie());
    std::mt19937 random(7);
    for (auto _ : state)
        benchmark::DoNotOptimize(generator.image(double(random() % kFrames) / 30.0, {1920, 1080}));
}
BENCHMARK(BM_RandomAccessFullFrame)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        auto ratio = [&](const char* name, const char* a, const char* b, double goal) {
            // A ratio is printed only when both of its benchmarks ran, since at() would throw on a
            // missing name.
            if (t.contains(a) && t.contains(b)) zb::bench::printRatio(name, t.at(a) / t.at(b), "<=", goal);
        };
        ratio("timeline-repaint-500-vs-10-clips", "BM_RepaintFiveHundredClips", "BM_RepaintTenClips", 1.5);
        ratio("filmstrip-tile-vs-full-frame-read", "BM_FilmstripTile", "BM_RandomAccessFullFrame", 1);
    });
}
