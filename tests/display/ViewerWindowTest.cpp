// The viewer in the editor window: zoomed to 150 % with a selected arrow whose head lies outside
// the visible part. Checked by the viewer's geometry and a few pixels of a screenshot; with
// ZB_SHOT_DIR set the screenshots are also written there (English and Japanese) for a person to
// look at.

#include "viewer/CanvasView.h"

#include "canvas/CanvasTools.h"

#include "../store/StoreTestSupport.h"
#include "editor/EditorView.h"
#include "store/EditorStore.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QTest>

#include "support/ScreenProbes.h"

#include <gtest/gtest.h>

namespace zb {
namespace viewer_window_test {

bool isOrange(QRgb c) {
    return qRed(c) > 150 && qRed(c) > qGreen(c) + 40 && qBlue(c) < 90;
}

struct Shot {
    QImage image;
    QRect viewer;   // the viewer's rectangle in the image
    QPointF handle; // where the arrow head's handle is held, in viewer coordinates
};

Shot screenshotAt150(DisplayLanguage language) {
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

    EditorView editor(*store);
    editor.resize(EditorView::defaultSize);
    editor.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));
    QApplication::processEvents();
    auto* view = editor.viewerWidget()->findChild<CanvasView*>();
    EXPECT_NE(view, nullptr);
    if (!view) return {};
    const QPointF centre = QRectF(view->rect()).center();
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, centre,
                              centre, view->mapToGlobal(centre), 0.5, QPointF());
    QApplication::sendEvent(view, &pinch);
    EXPECT_DOUBLE_EQ(view->viewport().scale, 1.5);
    QApplication::processEvents();
    const QPointF head =
        ViewerCanvasGeometry(QRectF(view->rect())).viewPoint({0.97, 0.38}, view->editingViewport());
    return {editor.grab().toImage().convertToFormat(QImage::Format_RGB32),
            QRect(view->mapTo(&editor, QPoint(0, 0)), view->size()), QPointF(view->width() - 8, head.y())};
}

TEST(ViewerWindow, EditorViewerAt150ShowsBadgeAndOffViewHandle) {
    for (const DisplayLanguage language : {DisplayLanguage::en, DisplayLanguage::ja}) {
        const Shot shot = screenshotAt150(language);
        ASSERT_EQ(shot.image.size(), EditorView::defaultSize);
        const QRect v = shot.viewer;
        EXPECT_GT(v.width(), 700);
        EXPECT_GT(v.height(), 400);
        if (const QByteArray dir = qgetenv("ZB_SHOT_DIR"); !dir.isEmpty())
            shot.image.save(QDir(QString::fromLocal8Bit(dir))
                                .filePath(language == DisplayLanguage::en ? "editor-viewer-150-en.png"
                                                                          : "editor-viewer-150-ja.png"));
        const auto pixel = [&](int x, int y) { return shot.image.pixel(v.left() + x, v.top() + y); };

        // The badge: a dark box at the top right of the viewer, 282 wide, 290 from its right edge.
        EXPECT_LT(qGray(pixel(v.width() - 285, 14)), 80);
        // The picture fills the viewer at 150 %: no grey border at the bottom corner.
        const QRgb corner = pixel(5, v.height() - 5);
        EXPECT_GT(qGreen(corner), qRed(corner) + 10);
        // The arrow's head lies beyond the right edge: its handle is held 8 points inside the edge
        // as an orange square, with a leader towards it.
        bool orangeAtEdge = false;
        const QPoint h = shot.handle.toPoint();
        for (int x = h.x() - 6; x <= h.x() + 6; ++x)
            for (int y = h.y() - 6; y <= h.y() + 6; ++y)
                orangeAtEdge = orangeAtEdge || isOrange(pixel(x, y));
        EXPECT_TRUE(orangeAtEdge);
    }
}

void sendMouse(CanvasView* view, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, view->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
}

bool whiteNear(const QImage& image, QPoint at, int radius) {
    for (int x = at.x() - radius; x <= at.x() + radius; ++x)
        for (int y = at.y() - radius; y <= at.y() + radius; ++y)
            if (QRect(QPoint(), image.size()).contains(x, y) && qGray(image.pixel(x, y)) > 200) return true;
    return false;
}

// An arrow placed with two clicks of the armed tool in the editor's viewer, then dragged by its
// body: each is one undo step, and the handles are drawn where the arrow now is.
TEST(ViewerWindow, PlacingAndDraggingAnArrowInTheEditor) {
    for (const DisplayLanguage language : {DisplayLanguage::en, DisplayLanguage::ja}) {
        test::LanguageScope scope(language);
        test::StoreFixture fixture;
        auto store = fixture.make();
        Media media = test::medium(30, 300);
        media.path.reset();
        store->project = test::withHolds(test::timeline({media}, {test::freezeClip(media, 10, 5)}));
        store->setShowingProjectStart(false);
        store->normalize();
        store->choose(0);
        store->undoStack.clear();

        EditorView editor(*store);
        editor.resize(EditorView::defaultSize);
        editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        QApplication::processEvents();
        auto* view = editor.viewerWidget()->findChild<CanvasView*>();
        ASSERT_NE(view, nullptr);
        const ViewerCanvasGeometry geometry(QRectF(view->rect()));
        const auto at = [&](Point p) { return geometry.viewPoint(p, view->editingViewport()); };
        const QString suffix = language == DisplayLanguage::en ? "-en.png" : "-ja.png";
        const auto shoot = [&](const QString& name) {
            QApplication::processEvents();
            const QImage image = editor.grab().toImage().convertToFormat(QImage::Format_RGB32);
            test::keepShot(image, name + suffix);
            return image;
        };
        const QPoint origin = view->mapTo(&editor, QPoint(0, 0));

        activate(*store, GraphicKind::arrow);
        sendMouse(view, QEvent::MouseButtonPress, at({0.3, 0.7}), Qt::LeftButton);
        sendMouse(view, QEvent::MouseButtonRelease, at({0.3, 0.7}), Qt::NoButton);
        shoot("arrow-first-point");
        sendMouse(view, QEvent::MouseButtonPress, at({0.6, 0.4}), Qt::LeftButton);
        sendMouse(view, QEvent::MouseButtonRelease, at({0.6, 0.4}), Qt::NoButton);
        ASSERT_EQ(store->project.segments[0].graphics.size(), 1u);
        EXPECT_EQ(store->undoStack.size(), 1u);
        const QImage placed = shoot("arrow-placed");
        EXPECT_TRUE(whiteNear(placed, origin + at({0.3, 0.7}).toPoint(), 12));

        // Drag the arrow by its middle a tenth of the frame to the right.
        const QPointF from = at({0.45, 0.55});
        const QPointF to = at({0.55, 0.55});
        sendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
        sendMouse(view, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        sendMouse(view, QEvent::MouseMove, to, Qt::LeftButton);
        shoot("arrow-dragging");
        sendMouse(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
        const Graphic& arrow = store->project.segments[0].graphics[0];
        EXPECT_NEAR(arrow.points[0].x, 0.4, 1e-6);
        EXPECT_NEAR(arrow.points[1].x, 0.7, 1e-6);
        EXPECT_EQ(store->undoStack.size(), 2u);
        const QImage dragged = shoot("arrow-dragged");
        // The head's handle moved with the arrow (the tail's lies under the quick-edit bar).
        EXPECT_TRUE(whiteNear(dragged, origin + at({0.7, 0.4}).toPoint(), 8));
        EXPECT_FALSE(whiteNear(placed, origin + at({0.7, 0.4}).toPoint(), 8));
    }
}

} // namespace viewer_window_test
} // namespace zb
