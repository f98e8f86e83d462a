// One pointer move of a material drag and of a duplicating drag, on a project of 50 clips that
// holds 30 MB of images. A move rewrites one material of the document; it must cost pointer
// copies of the images, never a copy of their bytes.
#include "BenchSupport.h"

#include "canvas/CanvasDrag.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/ProjectFixtures.h"

#include <QCoreApplication>

namespace {

constexpr std::size_t kImageBytes = 30u * 1024 * 1024;
constexpr int kImages = 30;
constexpr int kClips = 50;
const QSizeF kView(1280, 720);

zb::Project heavyProject() {
    zb::Project p = zb::test::projectWithImages(kImageBytes, kImages);
    const zb::Segment first = p.segments[0];
    for (int i = 1; i < kClips; ++i) {
        zb::Segment clip = first;
        clip.id = zb::Uuid::random();
        clip.graphics = {first.graphics[static_cast<std::size_t>(i % kImages)]};
        clip.graphics[0].id = zb::Uuid::random();
        p.segments.push_back(std::move(clip));
    }
    zb::Graphic arrow = zb::test::graphic(zb::GraphicKind::arrow);
    arrow.points = {{0.1, 0.1}, {0.2, 0.1}};
    p.segments[0].graphics.push_back(arrow);
    return p;
}

struct Bench {
    zb::test::StoreFixture fixture;
    std::unique_ptr<zb::EditorStore> store = fixture.make();
    const zb::Project project = heavyProject();
    Bench() { store->setShowingProjectStart(false); }
    // Every run starts from the same document (a run is repeated while its time is estimated).
    zb::EditorStore& fresh() {
        // The plain geometry: the press lands on the arrow's end whatever its drawn shape.
        store->canvasServices = zb::CanvasServices::plainGeometry();
        store->project = project;
        store->normalize();
        store->undoStack.clear();
        fixture.worker->jobs.clear();
        return *store;
    }
};

Bench& bench() {
    static Bench* b = new Bench; // never destroyed: it must not outlive the application object
    return *b;
}

void BM_MaterialDragMove(benchmark::State& state) {
    auto& store = bench().fresh();
    zb::beginGraphicDrag(store, {0.1, 0.1}, kView, std::nullopt, false);
    if (!store.activeDrag) {
        state.SkipWithError("the press grabbed nothing");
        return;
    }
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        zb::updateGraphicDrag(store, {flip ? 0.3 : 0.4, 0.3});
    }
    zb::endGraphicDrag(store);
}
BENCHMARK(BM_MaterialDragMove);

void BM_DuplicateDragMove(benchmark::State& state) {
    auto& store = bench().fresh();
    zb::beginGraphicDrag(store, {0.1, 0.1}, kView, std::nullopt, true);
    if (!store.canvasDuplicateDrag) {
        state.SkipWithError("the press grabbed nothing");
        return;
    }
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        zb::updateGraphicDrag(store, {flip ? 0.5 : 0.6, 0.5});
    }
    store.cancelCanvasDuplicateDrag();
}
BENCHMARK(BM_DuplicateDragMove);

void BM_DeepCopyOfImageBytes(benchmark::State& state) {
    const zb::Project p = zb::test::projectWithImages(kImageBytes, kImages);
    std::vector<std::vector<std::uint8_t>> images;
    for (const auto& g : p.segments[0].graphics)
        images.push_back(g.portraitPNG->bytes());
    for (auto _ : state) {
        auto copy = images;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_DeepCopyOfImageBytes);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        const double copy = t.at("BM_DeepCopyOfImageBytes");
        zb::bench::printRatio("material-drag-move-vs-deep-copy", t.at("BM_MaterialDragMove") / copy,
                              "<=", 0.01);
        zb::bench::printRatio("duplicate-drag-move-vs-deep-copy", t.at("BM_DuplicateDragMove") / copy,
                              "<=", 0.01);
    });
}
