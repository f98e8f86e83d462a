// The viewer repaints on every pointer move of a drag and every zoom or pan step, while the
// preview frame stays the same: a repaint must cost about what showing the frame costs.
//
// - Viewer paint: a published 1280 × 720 frame in a viewer widget of 1100 × 620 with one selected
//   arrow whose handles and off-view leaders are drawn, painted into an image of the widget's
//   size (the frame composed once and reused, as between two store publications).
// - Reference (the goal's divisor): QPainter::drawImage of the same frame into the same content
//   rectangle of an image of the same size.

#include "BenchSupport.h"

#include "store/EditorStore.h"
#include "store/StoreTestSupport.h"
#include "support/TimelineFixtures.h"
#include "viewer/CanvasView.h"
#include "viewer/ViewerViewport.h"

#include <QApplication>
#include <QPainter>

#include <memory>

namespace {

const QSize widgetSize(1100, 620);

QImage publishedFrame() {
    QImage frame(1280, 720, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&frame);
    p.fillRect(frame.rect(), QColor(40, 120, 50));
    p.setPen(QPen(Qt::white, 4));
    for (int x = 0; x < 1280; x += 160)
        p.drawLine(x, 0, x + 300, 720);
    return frame;
}

struct Setup {
    zb::test::StoreFixture fixture;
    std::unique_ptr<zb::EditorStore> store;
    std::unique_ptr<zb::CanvasView> view;

    Setup() {
        store = fixture.make();
        zb::Media media = zb::test::medium(30, 300);
        zb::Segment clip = zb::test::freezeClip(media, 10, 5);
        zb::Graphic arrow = zb::Graphic::make(zb::GraphicKind::arrow, 1);
        arrow.points = {{0.3, 0.6}, {1.3, 0.4}}; // its head off to the right
        clip.graphics = {arrow};
        store->project = zb::test::withHolds(zb::test::timeline({media}, {clip}));
        store->setShowingProjectStart(false);
        store->normalize();
        store->choose(0);
        store->setSelectedGraphic(arrow.id);
        store->base = publishedFrame();
        view = std::make_unique<zb::CanvasView>(store.get());
        view->resize(widgetSize);
        // The frame is composed once when it is published; what is measured is every repaint after.
        QImage first(widgetSize, QImage::Format_ARGB32_Premultiplied);
        view->render(&first);
    }
};

std::unique_ptr<Setup> setup;

void BM_ViewerPaint(benchmark::State& state) {
    QImage target(widgetSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        setup->view->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ViewerPaint)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DrawImageReference(benchmark::State& state) {
    const QImage frame = *setup->store->base;
    QImage target(widgetSize, QImage::Format_ARGB32_Premultiplied);
    const QRectF content = zb::ViewerCanvasGeometry::fittedContentRect(QRectF(QPointF(), QSizeF(widgetSize)));
    for (auto _ : state) {
        QPainter p(&target);
        p.drawImage(content, frame);
        p.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_DrawImageReference)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setup = std::make_unique<Setup>();
    const int result = zb::bench::runAll(argc, argv, [](const zb::bench::Times& times) {
        const auto paint = times.find("BM_ViewerPaint/real_time");
        const auto reference = times.find("BM_DrawImageReference/real_time");
        if (paint != times.end() && reference != times.end())
            zb::bench::printRatio("viewer-paint-vs-draw-image", paint->second / reference->second, "<=", 2.0);
    });
    setup.reset();
    return result;
}
