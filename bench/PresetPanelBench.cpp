// MY PRESETS re-reads the store on every store change, and playback changes the store on every
// frame. With a full library of 500 looks its work on a change that leaves the list alone (a
// playhead step) must stay a small part of composing one 720p frame (players in front on), so
// the section never costs a frame. Beside it: a change that reorders the list, as arming the last
// look does (the look moves to the top and its row lights up). That change is made on the store's
// list directly, so the figure is the section's work alone, not the library file's write.
// Both include what the change sets off before the next change: the relayout and the repaint of
// the section (240 × 900, offscreen).

#include "BenchSupport.h"

#include "materials/MaterialPresetViews.h"
#include "render/Renderer.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/SyntheticMatch.h"
#include "support/TimelineFixtures.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace {

using namespace zb;

constexpr std::int64_t kFrame = 12;

const test::SyntheticMatch& match() {
    static const test::SyntheticMatch clip([] {
        test::SyntheticMatchOptions o;
        o.width = 1280;
        o.height = 720;
        o.frameCount = kFrame + 1;
        o.panPerFrame = 3;
        return o;
    }());
    return clip;
}

RingTrack trackAt(Point p) {
    RingTrack track;
    for (std::int64_t f = 0; f < 300; ++f)
        track.samples.push_back({f, {p.x + 0.0004 * f, p.y}, std::nullopt});
    track.requestedEnd = 299;
    return track;
}

// Three tracked rings and a tracked spotlight on a video clip with players in front.
Segment videoClip() {
    Segment clip;
    clip.id = Uuid::random();
    clip.kind = Segment::Kind::video;
    clip.endFrame = 300;
    clip.playerMask = true;
    for (const Point p : {Point{0.3, 0.6}, Point{0.5, 0.55}, Point{0.7, 0.65}}) {
        Graphic ring = Graphic::make(GraphicKind::ring, 1);
        ring.points = {p};
        ring.ringTrack = trackAt(p);
        clip.graphics.push_back(ring);
    }
    Graphic spotlight = Graphic::make(GraphicKind::spotlight, 1);
    spotlight.points = {{0.7, 0.65}};
    spotlight.ringTrack = trackAt({0.7, 0.65});
    clip.graphics.push_back(spotlight);
    return clip;
}

// The players cut out of the frame, as the person mask yields them.
QImage players(const QImage& frame, const QImage& mask) {
    QImage out = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const auto* alpha = mask.constScanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            const int a = alpha[x];
            const QRgb p = row[x];
            row[x] = qRgba(qRed(p) * a / 255, qGreen(p) * a / 255, qBlue(p) * a / 255, a);
        }
    }
    return out;
}

void BM_Compose720Frame(benchmark::State& state) {
    static const Segment clip = videoClip();
    static const QImage base = match().frame(kFrame);
    static const QImage front = players(base, match().playerMask(kFrame));
    QImage target(1280, 720, QImage::Format_ARGB32_Premultiplied);
    Renderer::FrameInputs in;
    in.localTime = kFrame / 25.0;
    in.sourceFrame = kFrame;
    in.base = &base;
    in.foreground = &front;
    in.sourceFPS = 25;
    in.animationTime = in.localTime;
    const auto once = [&] {
        QPainter painter(&target);
        Renderer::draw(painter, QSizeF(1280, 720), clip, in);
    };
    once(); // the caches a playing preview has warm
    for (auto _ : state) {
        once();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_Compose720Frame)->Unit(benchmark::kMillisecond);

// A full library of looks of every kind a freeze lists, a few with shortcuts.
std::vector<MaterialPreset> fullLibrary() {
    std::vector<GraphicKind> kinds;
    for (const GraphicKind kind : allCases<GraphicKind>())
        if (supportsMaterialPreset(kind)) kinds.push_back(kind);
    std::vector<MaterialPreset> presets;
    for (std::size_t i = 0; i < MaterialPresetLibrary::maxPresets; ++i) {
        MaterialPreset p;
        p.id = Uuid::random();
        p.name = "Look " + std::to_string(i);
        if (i < 9) p.shortcut = std::int64_t(i + 1);
        p.style = MaterialPreset::appearance(Graphic::make(kinds[i % kinds.size()], 1));
        presets.push_back(std::move(p));
    }
    return presets;
}

struct Panel {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    std::unique_ptr<MaterialPresetLibraryView> view;
    Panel() {
        const Media m = test::medium(25, 10'000);
        store->project =
            test::withHolds(test::timeline({m}, {test::freezeClip(m, 10, 5), test::videoClip(m, 0, 600)}));
        store->setShowingProjectStart(false);
        store->normalize();
        store->materialPresets = fullLibrary();
        store->choose(0); // a freeze lists every look
        view = std::make_unique<MaterialPresetLibraryView>(*store);
        view->resize(240, 900);
        view->show();
        settle();
    }
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
};

Panel& panel() {
    static Panel* p = new Panel; // never destroyed: it must not outlive the application object
    return *p;
}

void BM_PresetSectionPlayheadChange(benchmark::State& state) {
    Panel& p = panel();
    // A freeze lists every look but the ghost replays.
    if (p.view->rows().size() < MaterialPresetLibrary::maxPresets * 9 / 10) {
        state.SkipWithError("the freeze does not list the library");
        return;
    }
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        p.store->localTime = flip ? 1.0 : 0.5;
        Q_EMIT p.store->changed();
        p.settle();
    }
}
BENCHMARK(BM_PresetSectionPlayheadChange)->Unit(benchmark::kMicrosecond);

void BM_PresetSectionArmTheLast(benchmark::State& state) {
    Panel& p = panel();
    auto& list = p.store->materialPresets;
    for (auto _ : state) {
        std::rotate(list.begin(), list.end() - 1, list.end());
        p.store->pendingMaterialPresetID = list.front().id;
        Q_EMIT p.store->changed();
        p.settle();
    }
    if (p.view->rows().front()->presetID() != list.front().id || !p.view->rows().front()->selected())
        state.SkipWithError("the armed look is not first and lit");
}
BENCHMARK(BM_PresetSectionArmTheLast)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runAll(argc, argv, [](const bench::Times& t) {
        if (!t.contains("BM_Compose720Frame")) return;
        const double frame = t.at("BM_Compose720Frame");
        if (t.contains("BM_PresetSectionPlayheadChange"))
            bench::printRatio("preset-section-vs-720p-frame", t.at("BM_PresetSectionPlayheadChange") / frame,
                              "<=", 0.2);
        if (t.contains("BM_PresetSectionArmTheLast"))
            std::printf("preset section reorder (arming the last of 500): %.1f us, %.3f of a 720p frame\n",
                        t.at("BM_PresetSectionArmTheLast") * 1e6, t.at("BM_PresetSectionArmTheLast") / frame);
    });
}
