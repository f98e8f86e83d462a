// One value a section slider delivers (a key step: the material edit with its undo snapshot, the
// store's signal and the inspector column's update) on a heavy project: a ghost replay holding
// 24,000,000 bytes of poses and a full undo history. Compared with decoding one 1080p frame, so
// a drag stays smooth however much the project holds.
#include "BenchSupport.h"
#include "DecodeReference.h"

#include "canvas/CanvasTestSupport.h"
#include "inspector/InspectorColumn.h"
#include "inspector/SectionControls.h"
#include "support/ProjectFixtures.h"

#include <QApplication>

#include <random>

namespace {

constexpr std::size_t kGhostBytes = 24'000'000;
constexpr int kGhostPoses = 24;

zb::Graphic heavyGhost() {
    zb::Graphic g = zb::test::ghostReplay(zb::test::straightTrack(0, {0.4, 0.6}, 200, {0.6, 0.6}), 0, 200);
    std::mt19937 random(7);
    for (int i = 0; i < kGhostPoses; ++i) {
        std::vector<std::uint8_t> bytes(kGhostBytes / kGhostPoses);
        for (auto& b : bytes)
            b = std::uint8_t(random());
        g.ghostReplayData->samples.push_back(zb::GhostReplaySample{.frame = i * 8,
                                                                   .foot = {0.5, 0.6},
                                                                   .rect = {{0.4, 0.3}, {0.6, 0.7}},
                                                                   .png = zb::Blob(std::move(bytes))});
    }
    return g;
}

struct Bench {
    zb::test::CanvasFixture f;
    zb::EditorStore& store = *f.store;
    std::unique_ptr<zb::InspectorColumn> page;
    zb::SectionSlider* slider = nullptr;

    Bench() {
        store.choose(1);
        store.localTime = 1;
        f.clip(1).graphics.push_back(heavyGhost());
        const zb::Graphic name = zb::test::graphic(zb::GraphicKind::name);
        f.clip(1).graphics.push_back(name);
        store.setSelectedGraphic(name.id);
        for (std::size_t i = 0; i < zb::EditorStore::historyLimit; ++i)
            store.checkpoint();
        page = std::make_unique<zb::InspectorColumn>(store, zb::materialPanelRows());
        page->resize(260, 1400);
        page->show();
        QCoreApplication::processEvents();
        slider = page->findChild<zb::SectionSlider*>("nameLift");
    }
};

// Kept for the whole run and never destroyed: it must not outlive the application object.
Bench& bench() {
    static Bench* b = new Bench;
    return *b;
}

void BM_DecodeH264Frame(benchmark::State& state) {
    zb::bench::decodeReferenceClip(state);
}
BENCHMARK(BM_DecodeH264Frame)->Unit(benchmark::kMillisecond);

void BM_SliderStep(benchmark::State& state) {
    Bench& b = bench();
    int step = 0;
    for (auto _ : state) {
        // Back and forth, so every value changes the material.
        b.slider->setValue(b.slider->value() + (step++ % 2 == 0 ? 1 : -1));
        b.store.markChanged();
        QCoreApplication::processEvents();
    }
    benchmark::DoNotOptimize(b.store.undoStack.size());
}
BENCHMARK(BM_SliderStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    bench();
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        const double decodePerFrame = t.at("BM_DecodeH264Frame") / zb::bench::referenceFrames;
        zb::bench::printRatio("slider-step-vs-decode", t.at("BM_SliderStep") / decodePerFrame, "<=", 0.1);
    });
}
