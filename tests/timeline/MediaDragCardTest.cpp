// The library's media card driving the timeline of its window: insertion marker while dragged,
// insertion at release, append on a double click, nothing while the project is busy or without a
// timeline.

#include "timeline/MediaDragCardView.h"

#include "../store/StoreTestSupport.h"
#include "store/EditorStore.h"
#include "support/TimelineFixtures.h"
#include "timeline/TimelineCanvasView.h"
#include "timeline/TimelinePanel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace media_drag_card_test {

// The card is handed only the store, its medium and the window, never the panel, so both widgets
// must sit in one window for a press to find the canvas. The window owns them as Qt children, and
// it is declared after the store so that it is destroyed first, while the store they were built on
// still exists.
struct MediaDragCardTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    Media m = test::footage(30, 3000);
    Media extra = test::footage(30, 600, "/footage/extra.mp4");
    Segment a = test::videoClip(m, 0, 300), b = test::videoClip(m, 0, 300), c = test::videoClip(m, 0, 300);
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    TimelinePanel* panel = nullptr;
    MediaDragCard* card = nullptr;

    void SetUp() override {
        // `extra` is in the media list but no clip uses it, so a segment carrying its id can only
        // have come from the card.
        store->project = test::withHolds(test::timeline({m, extra}, {a, b, c}));
        store->setShowingProjectStart(false);
        store->showingIntro = false;
        store->normalize();
        store->choose(0);
        auto* row = new QHBoxLayout(window.get());
        card = new MediaDragCard(*store, extra, window.get());
        card->setFixedWidth(200);
        panel = new TimelinePanel(*store, window.get());
        row->addWidget(card);
        row->addWidget(panel, 1);
        window->resize(1200, 330);
        window->show();
        // The zoom is the base-2 logarithm of points per second. At 10 points per second the
        // 300-frame clips of 10 s cover x 16…116, 116…216 and 216…316.
        panel->setZoom(std::log2(10.0)); // clips 100 points wide from x 16
        QApplication::processEvents();
    }
    TimelineCanvas& canvas() { return panel->canvas(); }
    // Sends a mouse event to the card with the pointer over a canvas point.
    void mouse(QEvent::Type type, QPointF canvasPoint) {
        // Takes the scroll origin off the canvas point and goes through global coordinates to card
        // coordinates. The event is sent to the card even when the pointer is over the canvas,
        // because Qt keeps delivering a drag to the widget that was pressed.
        const QPointF global = canvas().mapToGlobal(canvasPoint - canvas().origin());
        // `buttons` holds what is still down after the event, so a release reports none.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, card->mapFromGlobal(global), global, Qt::LeftButton, buttons, {});
        QApplication::sendEvent(card, &e);
    }
    double y() { return canvas().layout().clipRowTop() + 40; }
};

TEST_F(MediaDragCardTest, DraggedBetweenTheSecondAndThirdClipsInsertsAtTwo) {
    mouse(QEvent::MouseButtonPress, {20, 400}); // on the card (the point only picks the pointer)
    // The destination is already known at the press, before any movement.
    EXPECT_EQ(card->destination(), &canvas());
    mouse(QEvent::MouseMove, {200, y()}); // right of b's middle (166), left of c's (266)
    EXPECT_TRUE(card->dragging());
    // At x 200 the pointer has passed the middles of a (66) and b (166) but not that of c (266),
    // which gives index 2.
    EXPECT_EQ(canvas().insertion, 2u);
    mouse(QEvent::MouseButtonRelease, {200, y()});
    ASSERT_EQ(store->project.segments.size(), 4u);
    EXPECT_EQ(store->project.segments[2].mediaID, extra.id);
    // This tests for no value at all, since index 0 would be a valid place before the first clip.
    EXPECT_FALSE(canvas().insertion);
    EXPECT_FALSE(card->dragging());
}

TEST_F(MediaDragCardTest, OutsideTheTimelineOrWhileBusyNothingIsInserted) {
    mouse(QEvent::MouseButtonPress, {0, 0});
    mouse(QEvent::MouseMove, {200, y()});
    // The marker has to exist first, otherwise its absence after the next move would prove
    // nothing.
    EXPECT_TRUE(canvas().insertion);
    mouse(QEvent::MouseMove, {200, -300}); // above the visible part
    EXPECT_FALSE(canvas().insertion);
    mouse(QEvent::MouseButtonRelease, {200, -300});
    EXPECT_EQ(store->project.segments.size(), 3u);

    store->setProjectBusy(true);
    // The same press and move gave a marker above, so only the busy flag can account for its
    // absence here.
    mouse(QEvent::MouseButtonPress, {0, 0});
    mouse(QEvent::MouseMove, {200, y()});
    EXPECT_FALSE(canvas().insertion);
    mouse(QEvent::MouseButtonRelease, {200, y()});
    EXPECT_EQ(store->project.segments.size(), 3u);
}

TEST_F(MediaDragCardTest, ADoubleClickAppendsAtTheEnd) {
    mouse(QEvent::MouseButtonPress, {0, 0});
    mouse(QEvent::MouseButtonRelease, {0, 0});
    // Qt sends a double click as press, release, double click, release: the second press arrives
    // as MouseButtonDblClick. Exactly four segments afterwards means that the whole sequence
    // inserted once.
    mouse(QEvent::MouseButtonDblClick, {0, 0});
    mouse(QEvent::MouseButtonRelease, {0, 0});
    ASSERT_EQ(store->project.segments.size(), 4u);
    EXPECT_EQ(store->project.segments.back().mediaID, extra.id);
}

TEST(MediaDragCardAlone, AWindowWithoutATimelineDoesNothing) {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    const Media m = test::footage(30, 300);
    store->project = test::timeline({m}, {});
    // Without a parent the card is its own window, so there is no timeline in it to find.
    MediaDragCard card(*store, m);
    card.show();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), card.mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(&card, &press);
    // The pointer travels 495 points, so too short a movement cannot be why no drag starts.
    QMouseEvent drag(QEvent::MouseMove, QPointF(500, 5), card.mapToGlobal(QPointF(500, 5)), Qt::LeftButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&card, &drag);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(500, 5), card.mapToGlobal(QPointF(500, 5)),
                   Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(&card, &up);
    EXPECT_FALSE(card.destination());
    EXPECT_FALSE(card.dragging());
    EXPECT_TRUE(store->project.segments.empty());
}

} // namespace media_drag_card_test
} // namespace zb
