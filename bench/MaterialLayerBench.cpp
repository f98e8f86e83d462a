// The viewer asks which material lies under every press, and the ON FRAME list rebuilds its
// front-to-back order on every store change while it shows. On a large project (200 clips of 20
// materials, 10 titles spanning into the shown clip) a click on empty picture, which tests every
// material, and one list update must each stay a small part of decoding one 1080p frame.

#include "BenchSupport.h"
#include "DecodeReference.h"

#include "materials/FrontmostMaterial.h"
#include "materials/MaterialLayerEditing.h"
#include "materials/MaterialLayerViews.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/TimelineFixtures.h"

#include <QApplication>

namespace {

using namespace zb;

constexpr int kClipFrames = 25;
constexpr int kClips = 200;
constexpr int kMaterials = 20;
constexpr int kSpanningTitles = 10;
constexpr std::size_t kShown = 150; // the clip the titles span into

const test::SyntheticMatch& match() {
    static const test::SyntheticMatch clip([] {
        test::SyntheticMatchOptions o;
        o.width = 1920;
        o.height = 1080;
        o.frameCount = kClipFrames;
        o.panPerFrame = 3;
        return o;
    }());
    return clip;
}

void BM_Decode1080Frame(benchmark::State& state) {
    static const auto packets = bench::encodeMatch(match(), kClipFrames);
    bench::decodeBenchmark(state, packets, kClipFrames);
}
BENCHMARK(BM_Decode1080Frame)->Unit(benchmark::kMillisecond);

// Materials of the kinds a coach stacks on a freeze, spread over the frame's upper part so a
// click low in the frame finds none of them.
Graphic material(int i) {
    static constexpr GraphicKind kinds[] = {
        GraphicKind::ring,  GraphicKind::simpleArrow, GraphicKind::arrow, GraphicKind::spotlight,
        GraphicKind::space, GraphicKind::text,        GraphicKind::line,  GraphicKind::zoom};
    const GraphicKind kind = kinds[i % std::size(kinds)];
    Graphic g = Graphic::make(kind, 1);
    const double x = 0.1 + 0.04 * (i % 20);
    g.points = {{x, 0.2}, {x + 0.05, 0.3}};
    if (kind == GraphicKind::space) g.points.push_back({x, 0.35});
    if (kind == GraphicKind::text) g.text = "Press here";
    return g;
}

Project largeProject() {
    Media media = test::medium(30, 200'000);
    media.path.reset();
    std::vector<Segment> clips;
    for (int c = 0; c < kClips; ++c) {
        const std::int64_t start = 300 * c;
        Segment clip = c % 2 ? test::freezeClip(media, start, 3) : test::videoClip(media, start, start + 300);
        for (int m = 0; m < kMaterials; ++m)
            clip.graphics.push_back(material(m));
        clips.push_back(std::move(clip));
    }
    // Ten video clips before the shown one each hold a title running on to past its end.
    for (int t = 0; t < kSpanningTitles; ++t) {
        Segment& owner = clips[kShown - 2 - 2 * static_cast<std::size_t>(t)];
        Graphic title = test::openingTitle(owner.startFrame + 10);
        title.openingTitle->duration = 400;
        title.points = {{0.8, 0.09}};
        title.openingTitle->style = OpeningTitleStyle::cornerSlash;
        owner.graphics.push_back(title);
    }
    return test::withHolds(test::timeline({media}, std::move(clips)));
}

struct Bench {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    Bench() {
        store->project = largeProject();
        store->setShowingProjectStart(false);
        store->normalize();
        store->choose(static_cast<int>(kShown));
    }
};

Bench& bench() {
    static Bench* b = new Bench; // never destroyed: it must not outlive the application object
    return *b;
}

void BM_FrontmostOnEmptyPicture(benchmark::State& state) {
    EditorStore& store = *bench().store;
    if (materialLayersFrontToBack(store).size() != kMaterials + kSpanningTitles) {
        state.SkipWithError("the titles do not span into the shown clip");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(frontmostMaterial(store, {0.5, 0.95}, QSizeF(1280, 720)));
}
BENCHMARK(BM_FrontmostOnEmptyPicture)->Unit(benchmark::kMicrosecond);

void BM_LayerListUpdate(benchmark::State& state) {
    EditorStore& store = *bench().store;
    MaterialLayerLibraryView list(store);
    list.resize(220, 1200);
    const DocumentList<Graphic>& own = store.segment()->graphics;
    bool flip = false;
    for (auto _ : state) {
        // A selection change, as a click makes it: every row is told its state again.
        flip = !flip;
        store.setSelectedGraphic(own[flip ? 0 : 1].id);
        Q_EMIT store.changed();
    }
    if (list.rows().size() != kMaterials + kSpanningTitles) state.SkipWithError("the list is incomplete");
}
BENCHMARK(BM_LayerListUpdate)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runAll(argc, argv, [](const bench::Times& t) {
        if (!t.contains("BM_Decode1080Frame")) return;
        const double decode = t.at("BM_Decode1080Frame") / kClipFrames;
        if (t.contains("BM_FrontmostOnEmptyPicture"))
            bench::printRatio("frontmost-hit-vs-decode", t.at("BM_FrontmostOnEmptyPicture") / decode,
                              "<=", 0.05);
        if (t.contains("BM_LayerListUpdate"))
            bench::printRatio("layer-list-vs-decode", t.at("BM_LayerListUpdate") / decode, "<=", 0.05);
    });
}
