// Moving and stretching a title's band on the real timeline canvas: across a cut into the
// clip before, the shortest band, Escape, and the duplicating drag.

#include "timeline/TimelineCanvasView.h"
#include "timeline/TimelinePanel.h"

#include "../store/StoreTestSupport.h"
#include "store/EditorStore.h"
#include "support/TimelineFixtures.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace timeline_title_band_drag_test {

// Two 10-s clips at 10 points a second; a 5-s title 2 s into the second (12 … 17 s).
struct TimelineTitleBandDragTest : ::testing::Test {
    test::StoreFixture fixture;
    // Declared after the fixture that makes it and before the panel that refers to it, so the
    // panel is destroyed first.
    std::unique_ptr<EditorStore> store = fixture.make();
    std::unique_ptr<TimelinePanel> panel;
    Media m = test::footage(30, 3000);
    // Frames count in the footage, not from the clip's start: the second clip begins at frame 300,
    // so 360 is 2 s into it.
    Graphic title = test::openingTitle(360, false);

    void SetUp() override {
        Segment second = test::videoClip(m, 300, 600);
        second.graphics = {title};
        store->project = test::withHolds(test::timeline({m}, {test::videoClip(m, 0, 300), second}));
        store->setShowingProjectStart(false);
        store->showingIntro = false;
        store->normalize();
        store->choose(0);
        // Cleared last, so that the undo counts in the tests cover the gesture alone.
        store->undoStack.clear();
        panel = std::make_unique<TimelinePanel>(*store);
        panel->resize(1000, 330);
        panel->show();
        // The zoom is a base-2 logarithm of the scale, so log2(10) gives 10 points a second.
        panel->setZoom(std::log2(10.0));
        // Lets the pending show and resize events run before any position is read.
        QApplication::processEvents();
    }
    TimelineCanvas& canvas() { return panel->canvas(); }
    // Read afresh from the layout at each call, so during a drag it gives the live band. at()
    // throws if there is no band.
    QRectF band() { return canvas().layout().bands().at(0).frame; }
    void mouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers mods = {}) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        // Points are given in content coordinates, and the scroll origin is taken off to get
        // widget ones.
        const QPointF widget = at - canvas().origin();
        QMouseEvent e(type, widget, canvas().mapToGlobal(widget), Qt::LeftButton, buttons, mods);
        QApplication::sendEvent(&canvas(), &e);
    }
    void drag(QPointF from, QPointF to, Qt::KeyboardModifiers mods = {}) {
        mouse(QEvent::MouseButtonPress, from, mods);
        mouse(QEvent::MouseMove, to, mods);
        mouse(QEvent::MouseButtonRelease, to, mods);
    }
    // Every title with the title's id, with its clip index.
    std::vector<std::pair<std::size_t, Graphic>> titles() const {
        // Titles are picked by kind, so a duplicate with a new id is found as well. The copies
        // stay valid when the project changes later.
        std::vector<std::pair<std::size_t, Graphic>> out;
        for (std::size_t i = 0; i < store->project.segments.size(); ++i)
            for (const Graphic& g : store->project.segments[i].graphics)
                if (g.kind == GraphicKind::openingTitle) out.emplace_back(i, g);
        return out;
    }
};

TEST_F(TimelineTitleBandDragTest, TheBodyMovesAcrossTheCutLiveAndOnRelease) {
    const QRectF before = band();
    // The content starts 16 points in, and 12 s at 10 points a second adds 120.
    EXPECT_NEAR(before.left(), 16 + 120, 1e-6);
    const QPointF from = before.center();
    mouse(QEvent::MouseButtonPress, from);
    ASSERT_TRUE(canvas().titleBandGesture);
    EXPECT_EQ(canvas().titleBandGesture->edge, 0);
    mouse(QEvent::MouseMove, from - QPointF(3, 0)); // not past the threshold
    EXPECT_FALSE(canvas().dragged);
    mouse(QEvent::MouseMove, from - QPointF(50, 0)); // 5 s earlier: 7 … 12 s
    EXPECT_NEAR(band().left(), 16 + 70, 1e-6);
    EXPECT_NEAR(band().width(), before.width(), 1e-6);
    EXPECT_EQ(titles().at(0).second, title); // nothing changes while dragging
    mouse(QEvent::MouseButtonRelease, from - QPointF(50, 0));
    EXPECT_FALSE(canvas().titleBandGesture);
    const auto moved = titles();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].first, 0u);
    // The title now starts at 7 s, inside the first clip, whose footage starts at frame 0: 7 × 30
    // = 210.
    EXPECT_EQ(moved[0].second.openingTitle->startFrame, 210);
    EXPECT_DOUBLE_EQ(moved[0].second.openingTitle->duration, 5);
    // It was created with this off; at 7 to 12 s it crosses the cut at 10 s.
    EXPECT_EQ(moved[0].second.openingTitle->spansClips, true);
    EXPECT_EQ(store->undoStack.size(), 1u);
}

TEST_F(TimelineTitleBandDragTest, EdgesStretchOverTheCutAndStopAtAQuarterSecond) {
    struct Case {
        const char* name;
        double pressInset; // from the left edge; negative from the right
        double dx;
        std::size_t owner;
        std::int64_t startFrame;
        double duration;
    };
    // The title starts out at 12 to 17 s. Pulling its start 4 s earlier gives 8 to 17 s, owned by
    // the first clip. Its end moved 2.5 s later reaches 19.5 s and snaps to the timeline's end at
    // 20 s, so it lasts 8 s, while 1 s later lands on 18 s with nothing to catch it. Dragged 8 s
    // back, the end would pass the start, so the length stops at 0.25 s and the start stays put.
    const Case cases[] = {
        {"start over the cut", 2, -40, 0, 240, 9},
        {"end caught by the timeline's end", -2, 25, 1, 360, 8},
        {"end free of snap points", -2, 10, 1, 360, 6},
        {"end onto the start", -2, -80, 1, 360, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs the untouched title and an empty undo stack, so the project and panel
        // are built again.
        SetUp();
        const QRectF r = band();
        const QPointF at(c.pressInset > 0 ? r.left() + c.pressInset : r.right() + c.pressInset,
                         r.center().y());
        drag(at, at + QPointF(c.dx, 0));
        const auto now = titles();
        ASSERT_EQ(now.size(), 1u);
        EXPECT_EQ(now[0].first, c.owner);
        EXPECT_EQ(now[0].second.openingTitle->startFrame, c.startFrame);
        EXPECT_NEAR(now[0].second.openingTitle->duration, c.duration, 1e-9);
        EXPECT_EQ(store->undoStack.size(), 1u);
    }
}

TEST_F(TimelineTitleBandDragTest, EscapeLeavesTheTitleAndAltDragDuplicates) {
    const QPointF from = band().center();
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, from - QPointF(50, 0));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&canvas(), &escape);
    EXPECT_FALSE(canvas().titleBandGesture);
    // The button is still down when Escape arrives. This release, 5 s from the press, must not
    // commit the move that was dropped.
    mouse(QEvent::MouseButtonRelease, from - QPointF(50, 0));
    EXPECT_EQ(titles().at(0).second, title);
    EXPECT_TRUE(store->undoStack.empty());

    // The press point is still over the band because the title never moved.
    drag(from, from + QPointF(30, 0), Qt::AltModifier);
    ASSERT_EQ(titles().size(), 2u);
    // The original keeps its place and content; the copy is what lands elsewhere.
    EXPECT_EQ(titles().at(0).second, title);
    EXPECT_EQ(store->undoStack.size(), 1u);
}

TEST_F(TimelineTitleBandDragTest, ResettingTheGestureEndsALibraryTitleDragOnce) {
    int cancelled = 0;
    canvas().titleDropTarget = OpeningTitleDropTarget::insert(1);
    // Stands in for the drag's owner. The second reset below must find the callback already
    // dropped, or the count would reach 2.
    canvas().localTitleDragCancellation = [&] {
        EXPECT_FALSE(canvas().titleDropTarget); // the feedback is gone first
        ++cancelled;
    };
    canvas().resetDrag();
    canvas().resetDrag();
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(canvas().localTitleDragCancellation);
}

} // namespace timeline_title_band_drag_test
} // namespace zb
