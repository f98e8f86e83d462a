// Title work in the window against the decode of one 1080p H.264 frame (bench/DecodeReference.h):
//  - one pointer update of a title band drag on a project of 200 clips with 20 materials each
//    (the snap points of the whole timeline and the band edit; goal ≤ 0.1);
//  - building the Titles tab with its 21 cards and painting it the first time, miniatures
//    included (goal ≤ 3).
// Every clip keeps its players in front, as every imported clip does. Both sides run on one
// thread.

#include "BenchSupport.h"
#include "DecodeReference.h"

#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/TimelineFixtures.h"
#include "timeline/TimelineCanvasView.h"
#include "timeline/TimelinePanel.h"
#include "titles/OpeningTitleEditing.h"
#include "titles/OpeningTitleLibraryPanel.h"
// The bench programs link the libraries only; the fixture's one source file is compiled in here.
#include "support/SyntheticMatch.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>
#include <stdexcept>

namespace {

constexpr int kClips = 200;
constexpr int kMaterials = 20; // per clip: 18 tracked rings and two titles

void BM_DecodeH264Frame(benchmark::State& state) {
    zb::bench::decodeReferenceClip(state);
}
BENCHMARK(BM_DecodeH264Frame)->Unit(benchmark::kMillisecond);

zb::Project matchDay() {
    zb::Media demo = zb::test::footage(30, 2'000'000);
    demo.path.reset();
    zb::Project p = zb::Project::makeNew();
    p.media.push_back(demo);
    for (int i = 0; i < kClips; ++i) {
        zb::Segment s = zb::test::videoClip(demo, i * 300, i * 300 + 300); // 10 s each
        s.hold = 5;
        s.playerMask = true;
        for (int k = 0; k < kMaterials - 2; ++k)
            s.graphics.push_back(zb::test::trackedGraphic(
                zb::GraphicKind::ring,
                zb::test::straightTrack(s.startFrame + k, {0.2, 0.5}, s.startFrame + 200, {0.6, 0.5})));
        for (int k = 0; k < 2; ++k) {
            zb::Graphic title = zb::test::openingTitle(s.startFrame + 30 + k * 120, false);
            title.openingTitle->duration = 3;
            s.graphics.push_back(title);
        }
        p.segments.push_back(std::move(s));
        if (i % 10 == 0) p.markers.push_back(zb::test::markerOn(p.segments.back(), i * 300 + 150));
    }
    return p;
}

struct BandDrag {
    zb::test::StoreFixture fixture;
    std::unique_ptr<zb::EditorStore> store = fixture.make();
    std::unique_ptr<zb::TimelinePanel> panel;
    QPointF from;

    BandDrag() {
        zb::installOpeningTitles(*store);
        store->project = matchDay();
        store->setShowingProjectStart(false);
        store->showingIntro = false;
        store->normalize();
        panel = std::make_unique<zb::TimelinePanel>(*store);
        panel->resize(1200, 330);
        panel->setZoom(std::log2(10.0));
        panel->show();
        QApplication::processEvents();
        // A title band in the middle of the visible timeline.
        zb::TimelineCanvas& c = canvas();
        // The layout is a value: the loop runs over a copy that outlives it.
        const zb::TimelineLayout layout = c.layout();
        for (const auto& band : layout.bands())
            if (band.graphic && band.graphic->kind == zb::GraphicKind::openingTitle &&
                c.visibleRect().contains(band.frame.center()) && band.frame.center().x() > 400) {
                from = band.frame.center();
                break;
            }
        if (from.isNull()) throw std::runtime_error("no title band in view");
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, from + QPointF(20, 0));
        if (!c.titleBandGesture || !c.dragged) throw std::runtime_error("the band drag did not start");
    }
    zb::TimelineCanvas& canvas() { return panel->canvas(); }
    void mouse(QEvent::Type type, QPointF at) {
        zb::TimelineCanvas& c = canvas();
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const QPointF widget = at - c.origin();
        QMouseEvent e(type, widget, c.mapToGlobal(widget), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&c, &e);
    }
};

void BM_TitleBandDragUpdate(benchmark::State& state) {
    static BandDrag* drag = new BandDrag;
    double step = 0;
    for (auto _ : state) {
        // Each update lands somewhere new, across cuts and markers.
        step = std::fmod(step + 7.3, 160);
        drag->mouse(QEvent::MouseMove, drag->from + QPointF(step - 80, 0));
    }
}
BENCHMARK(BM_TitleBandDragUpdate)->Unit(benchmark::kMicrosecond);

void BM_TitleLibraryOpen(benchmark::State& state) {
    static zb::test::StoreFixture* fixture = new zb::test::StoreFixture;
    static std::unique_ptr<zb::EditorStore> store = [] {
        auto s = fixture->make();
        s->project = matchDay();
        s->setShowingProjectStart(false);
        s->showingIntro = false;
        s->normalize();
        return s;
    }();
    QImage target(280, 4200, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        zb::OpeningTitleLibrary library(*store);
        library.resize(280, 4200);
        library.layout()->activate();
        library.render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_TitleLibraryOpen)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    av_log_set_level(AV_LOG_ERROR);
    return zb::bench::runAll(argc, argv, [](const zb::bench::Times& t) {
        const double decode = t.at("BM_DecodeH264Frame") / zb::bench::referenceFrames;
        if (t.contains("BM_TitleBandDragUpdate"))
            zb::bench::printRatio("title-band-drag-vs-decode", t.at("BM_TitleBandDragUpdate") / decode,
                                  "<=", 0.1);
        if (t.contains("BM_TitleLibraryOpen"))
            zb::bench::printRatio("title-library-open-vs-decode", t.at("BM_TitleLibraryOpen") / decode,
                                  "<=", 3);
    });
}
