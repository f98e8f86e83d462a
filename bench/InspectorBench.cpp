// The inspector column must settle within one display frame of a selection change and cost next
// to nothing while the playhead moves. Both are measured against the same reference: making and
// laying out a plain widget tree with as many label-and-slider rows as the column shows for the
// busiest of the selections cycled.
//
// inspector-select-vs-plain: cycling the selection through every kind with a section of its own
// (a tracked ring and trail, a scoreboard, a bent arrow, a space, a timeline text, a spotlight, a
// laser wall, a line-and-space, a lofted arc, a light, a line, a simple arrow, a zoom lens, a team
// ring, a name callout, a text, a colour spot, a vision cone), each change handled and the column
// laid out (240 × 900, offscreen).
// inspector-tick-vs-plain: one playback frame's signals (playhead moved, preview published) with
// a tracked ring selected on a video clip.
// Every clip keeps players in front on, as imported clips have.

#include "BenchSupport.h"

#include "inspector/InspectorColumn.h"
#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/TimelineFixtures.h"
#include "titles/OverlayMotion.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>

namespace {

using namespace zb;

struct Column {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    QScrollArea area;
    InspectorColumn* column = nullptr;
    std::vector<Uuid> cycle;
    int rows = 0; // labels and sliders shown for the busiest selection

    Column() {
        store->setShowingProjectStart(false);
        const Media m = test::medium(30, 1000);
        store->project = test::timeline({m}, {test::videoClip(m, 0, 300), test::freezeClip(m, 10, 5)});
        for (Segment& clip : store->project.segments.edit())
            clip.playerMask = true;
        Segment& freeze = store->project.segments[1];
        const auto add = [&](Graphic g) {
            freeze.graphics.push_back(g);
            cycle.push_back(g.id);
        };
        Graphic ring = Graphic::make(GraphicKind::ring, 1);
        ring.ringTrack = RingTrack::manual(0, 100, {0.5, 0.5});
        add(ring);
        add(Graphic::make(GraphicKind::scoreboard, 1));
        Graphic arrow = Graphic::make(GraphicKind::arrow, 1);
        arrow.arrowBend = 0.4;
        add(arrow);
        add(Graphic::make(GraphicKind::space, 1));
        Graphic text = Graphic::make(GraphicKind::openingTitle, 1);
        text.timelineText = OverlayMotion{};
        add(text);
        add(Graphic::make(GraphicKind::spotlight, 1));
        Graphic trail = Graphic::make(GraphicKind::trail, 1);
        trail.ringTrack = RingTrack::manual(0, 100, {0.5, 0.5});
        add(trail);
        for (const GraphicKind kind :
             {GraphicKind::laserWall, GraphicKind::lineAndSpace, GraphicKind::loftedArc,
              GraphicKind::qvrSpotlight, GraphicKind::line, GraphicKind::simpleArrow, GraphicKind::zoom,
              GraphicKind::teamRing, GraphicKind::name, GraphicKind::text, GraphicKind::colorSpot,
              GraphicKind::visionCone})
            add(Graphic::make(kind, 1));
        store->setSelected(1);

        area.setWidgetResizable(true);
        column = new InspectorColumn(*store, materialPanelRows());
        area.setWidget(column);
        area.resize(240, 900);
        area.show();
        for (const Uuid& id : cycle) {
            select(id);
            int shown = 0;
            for (QWidget* w : column->findChildren<QWidget*>())
                if ((qobject_cast<QLabel*>(w) || qobject_cast<QSlider*>(w)) && w->isVisible()) ++shown;
            rows = std::max(rows, shown / 2);
        }
    }
    void select(const Uuid& id) {
        store->setSelectedGraphic(id);
        Q_EMIT store->changed();
        settle();
    }
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
};

Column& column() {
    static Column* c = new Column; // never destroyed: it must not outlive the application object
    return *c;
}

void BM_InspectorSelectionChange(benchmark::State& state) {
    Column& c = column();
    std::size_t i = 0;
    for (auto _ : state) {
        c.select(c.cycle[i]);
        i = (i + 1) % c.cycle.size();
    }
    state.counters["rows"] = c.rows;
}
BENCHMARK(BM_InspectorSelectionChange)->Unit(benchmark::kMicrosecond);

void BM_InspectorPlaybackFrame(benchmark::State& state) {
    Column& c = column();
    // A tracked ring on the video clip.
    Segment& video = c.store->project.segments[0];
    if (video.graphics.empty()) {
        Graphic ring = Graphic::make(GraphicKind::ring, 1);
        ring.ringTrack = RingTrack::manual(0, 100, {0.5, 0.5});
        video.graphics.push_back(ring);
    }
    c.store->setSelected(0);
    c.select(video.graphics.front().id);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        c.store->localTime = flip ? 1.0 : 1.04;
        Q_EMIT c.store->playheadMoved();
        Q_EMIT c.store->previewPublished();
        Column::settle();
    }
    c.store->setSelected(1);
    c.select(c.cycle.front());
}
BENCHMARK(BM_InspectorPlaybackFrame)->Unit(benchmark::kMicrosecond);

// The reference: a plain tree of as many label-and-slider rows, made, laid out and removed.
void BM_PlainRows(benchmark::State& state) {
    Column& c = column();
    QWidget host;
    auto* hostLayout = new QVBoxLayout(&host);
    host.resize(240, 900);
    host.show();
    for (auto _ : state) {
        auto* tree = new QWidget(&host);
        auto* rows = new QVBoxLayout(tree);
        for (int i = 0; i < c.rows; ++i) {
            rows->addWidget(new QLabel(QStringLiteral("Row %1").arg(i), tree));
            rows->addWidget(new QSlider(Qt::Horizontal, tree));
        }
        hostLayout->addWidget(tree);
        tree->show();
        Column::settle();
        delete tree;
    }
    state.counters["rows"] = c.rows;
}
BENCHMARK(BM_PlainRows)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench::runAll(argc, argv, [](const bench::Times& t) {
        if (!t.contains("BM_PlainRows")) return;
        const double plain = t.at("BM_PlainRows");
        if (t.contains("BM_InspectorSelectionChange"))
            bench::printRatio("inspector-select-vs-plain", t.at("BM_InspectorSelectionChange") / plain,
                              "<=", 3);
        if (t.contains("BM_InspectorPlaybackFrame"))
            bench::printRatio("inspector-tick-vs-plain", t.at("BM_InspectorPlaybackFrame") / plain,
                              "<=", 0.1);
    });
}
