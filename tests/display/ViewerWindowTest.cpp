// The viewer in a real window: zoomed to 150 % with a selected arrow whose head lies outside the
// visible part. Checked by a few pixels of a screenshot; with ZB_SHOT_DIR set the screenshots are
// also written there (English and Japanese) for a person to look at.

#include "viewer/CanvasView.h"

#include "../store/StoreTestSupport.h"
#include "store/EditorStore.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <QApplication>
#include <QDir>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>

#include <gtest/gtest.h>

namespace zb {
namespace {

bool isOrange(QRgb c) {
    return qRed(c) > 200 && qGreen(c) > 90 && qGreen(c) < 190 && qBlue(c) < 80;
}

QImage screenshotAt150(DisplayLanguage language) {
    test::LanguageScope scope(language);
    test::StoreFixture fixture;
    auto store = fixture.make();
    Media media = test::medium(30, 300);
    media.path.reset(); // the demo pitch stands in for footage
    Segment clip = test::freezeClip(media, 10, 5);
    Graphic arrow = Graphic::make(GraphicKind::simpleArrow, 1);
    arrow.points = {{0.35, 0.62}, {0.97, 0.38}};
    clip.graphics = {arrow};
    store->project = test::withHolds(test::timeline({media}, {clip}));
    store->setShowingProjectStart(false);
    store->normalize();
    store->choose(0);
    store->setSelectedGraphic(arrow.id);

    CanvasView view(store.get());
    view.resize(1100, 620);
    view.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    const QPointF centre(550, 310);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, centre,
                              centre, view.mapToGlobal(centre), 0.5, QPointF());
    QApplication::sendEvent(&view, &pinch);
    EXPECT_DOUBLE_EQ(view.viewport().scale, 1.5);
    QApplication::processEvents();
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(ViewerWindow, ZoomedViewerShowsBadgeAndOffViewHandle) {
    for (const DisplayLanguage language : {DisplayLanguage::en, DisplayLanguage::ja}) {
        const QImage shot = screenshotAt150(language);
        ASSERT_EQ(shot.size(), QSize(1100, 620));
        if (const QByteArray dir = qgetenv("ZB_SHOT_DIR"); !dir.isEmpty())
            shot.save(
                QDir(QString::fromLocal8Bit(dir))
                    .filePath(language == DisplayLanguage::en ? "viewer-150-en.png" : "viewer-150-ja.png"));

        // The badge: a dark box at the top right, 282 wide from x 810.
        const QRgb badge = shot.pixel(815, 14);
        EXPECT_LT(qGray(badge), 80);
        // The picture fills the view at 150 %: no dark border at the corners.
        const QRgb corner = shot.pixel(5, 600);
        EXPECT_GT(qGreen(corner), qRed(corner) + 10);
        // The arrow's head lies beyond the right edge: its handle is held at the edge as an
        // orange square, with a leader towards it.
        bool orangeAtEdge = false;
        for (int x = 1070; x < 1100 && !orangeAtEdge; ++x)
            for (int y = 150; y < 450; ++y)
                if (isOrange(shot.pixel(x, y))) {
                    orangeAtEdge = true;
                    break;
                }
        EXPECT_TRUE(orangeAtEdge);
    }
}

} // namespace
} // namespace zb
