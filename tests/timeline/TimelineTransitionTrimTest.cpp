// Transitions on the timeline's cuts: block geometry, the identity of a cut across edits, the
// trim rule, and pressing, dragging, releasing, Escape and Delete on the real canvas.

#include "timeline/TimelineTransitionTrim.h"

#include "TimelineCanvasFixture.h"
#include "clips/ClipTransitions.h"
#include "editor/KeyboardMonitor.h"
#include "support/LanguageScope.h"

#include <QTest>

namespace zb {
namespace timeline_transition_trim_test {

const Media footage = test::footage(30, 3000);

// Clips of the given lengths in frames (30 fps) with a transition of `duration` at boundary k.
Project cuts(std::vector<std::int64_t> frames, std::ptrdiff_t k, double duration) {
    std::vector<Segment> clips;
    for (const std::int64_t f : frames)
        clips.push_back(test::videoClip(footage, 0, f));
    Project p = test::timeline({footage}, clips);
    setTransition(p, ClipTransition{TransitionStyle::dissolve, duration}, k);
    return p;
}

TEST(TransitionBlocks, SitOverTheirCutsAtLeast18PointsWide) {
    // Inner 0.6 s at scale 8: 4.8 points widened to 18, centred on the cut at 10 s (x 96).
    auto blocks = transitionBlocks(cuts({300, 300}, 1, 0.6), 8, 1, std::nullopt);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].rect, QRectF(96 - 9, 88, 18, 24));
    // 1 s on a cut at 10 s at scale 100 spans 966…1066; two title lanes move it down by 22.
    blocks = transitionBlocks(cuts({300, 300}, 1, 1), 100, 2, std::nullopt);
    EXPECT_EQ(blocks[0].rect, QRectF(966, 110, 100, 24));
    // The first block starts at the timeline's start, the last ends at its end.
    blocks = transitionBlocks(cuts({300, 300}, 0, 1), 100, 1, std::nullopt);
    EXPECT_EQ(blocks[0].rect.left(), 16);
    blocks = transitionBlocks(cuts({300, 300}, 2, 1), 100, 1, std::nullopt);
    EXPECT_DOUBLE_EQ(blocks[0].rect.right(), 20 * 100 + 16);
    // A short neighbour limits the block and the boundary's maximum.
    const Project shortClip = cuts({300, 30}, 1, 3);
    EXPECT_DOUBLE_EQ(transitionBlocks(shortClip, 100, 1, std::nullopt)[0].duration, 1.0);
    EXPECT_DOUBLE_EQ(maximumTransitionDuration(shortClip, 1), 1.0);
    EXPECT_DOUBLE_EQ(maximumTransitionDuration(cuts({300, 300}, 1, 1), 1), 3.0);
}

TEST(TransitionBoundaryIdentity, FollowsItsCutAcrossEditsElsewhere) {
    Project p = cuts({90, 90, 90}, 2, 0.5);
    const TransitionBoundaryID id = TransitionBoundaryID::at(p, 2);
    EXPECT_EQ(id.left, p.segments[1].id);
    EXPECT_EQ(id.right, p.segments[2].id);
    EXPECT_FALSE(TransitionBoundaryID::at(p, 0).left);
    EXPECT_FALSE(TransitionBoundaryID::at(p, 3).right);
    p.segments.insert(p.segments.begin(), test::videoClip(footage, 0, 30));
    EXPECT_EQ(id.index(p), 3);
    p.segments.erase(p.segments.begin() + 2); // one of its clips goes
    EXPECT_FALSE(id.index(p));
}

TEST(TransitionTrimRule, WholeFramesBetweenATenthAndTheMaximum) {
    const Project p = cuts({90, 90}, 1, 0.5); // cut at 3 s
    const auto trim = [&](std::ptrdiff_t n, int edge, double original, double dx) {
        TransitionTrimGesture g;
        g.edge = edge;
        g.originalEffective = original;
        g.anchorX = 100;
        return trimmedTransitionDuration(p, g, n, 100 + dx, 100);
    };
    struct Case {
        std::ptrdiff_t boundary;
        int edge;
        double dx;
        double expected;
    } cases[] = {
        {1, 1, 20, 0.9},         // inner: both sides grow, 0.5 + 2 × 0.2
        {1, -1, 20, 0.1},        // the left edge moving right shrinks it, to the 0.1 s floor
        {1, 1, 0.85, 16.0 / 30}, // raw 0.517 s → 16 frames
        {1, 1, -1000, 0.1},      // far left stops at 0.1 s
        {1, 1, 1000, 3.0},       // far right stops at the boundary's maximum
        {0, 1, 1000, 1.5},       // half the first clip at the timeline's start
        {0, -1, -50, 0.5},       // the first block's left edge is the timeline's start
        {0, 1, 20, 0.7},         // its right edge moves the whole change
        {2, 1, 20, 0.5},         // the last block's right edge is the timeline's end
        {2, -1, -20, 0.7},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(trim(c.boundary, c.edge, 0.5, c.dx), c.expected, 1e-9)
            << "boundary " << c.boundary << " edge " << c.edge << " dx " << c.dx;
    }
}

struct TransitionCanvasTest : test::TimelineCanvasFixture {
    double storedDuration(std::ptrdiff_t n) const { return transition(store->project, n)->duration; }
};

TEST_F(TransitionCanvasTest, DraggingTheRightEdgeTrimsInWholeFramesAndCommitsOnce) {
    open(cuts({90, 90}, 1, 0.5), 100); // block 291…341 at y 88…112
    ASSERT_EQ(canvas().origin(), QPointF(0, 0));
    const QRectF block = canvas().transitionRects().at(0).rect;
    ASSERT_EQ(block, QRectF(291, 88, 50, 24));
    store->timelineSelection = {TimelineSelectionID::segment(store->project.segments[0].id)};
    const double y = 100;

    mouse(QEvent::MouseButtonPress, {338, y});
    EXPECT_TRUE(canvas().hasSelectedTransition());
    EXPECT_TRUE(store->timelineSelection.empty());
    EXPECT_EQ(store->selected(), 1); // the clip after the cut
    ASSERT_TRUE(canvas().transitionTrim);
    EXPECT_EQ(canvas().transitionTrim->edge, 1);

    mouse(QEvent::MouseMove, {340, y}); // 2 points: nothing yet
    EXPECT_DOUBLE_EQ(canvas().transitionTrim->duration, 0.5);
    mouse(QEvent::MouseMove, {358, y}); // 20 points at scale 100
    EXPECT_NEAR(canvas().transitionTrim->duration, 0.9, 1e-9);
    EXPECT_DOUBLE_EQ(storedDuration(1), 0.5); // nothing written during the drag

    // The live block and its read-out: an orange block 90 points wide with the black tag above.
    test::LanguageScope english(DisplayLanguage::en);
    const QImage image = render("selected-transition-trim");
    EXPECT_NEAR(canvas().transitionRects().at(0).rect.width(), 90, 1e-9);
    const QColor orange = image.pixelColor(316 - 40, 100);
    EXPECT_GT(orange.red(), 200);
    EXPECT_LT(orange.blue(), 80);
    const QColor tag = image.pixelColor(316 - 30, 88 - 18);
    EXPECT_LT(tag.red() + tag.green() + tag.blue(), 60);

    mouse(QEvent::MouseMove, {338 - 1000, y});
    EXPECT_NEAR(canvas().transitionTrim->duration, 0.1, 1e-9); // stops at 0.1 s
    const std::size_t undoBefore = store->undoStack.size();
    mouse(QEvent::MouseButtonRelease, {358, y});
    EXPECT_NEAR(storedDuration(1), 0.9, 1e-9);
    EXPECT_EQ(store->undoStack.size(), undoBefore + 1);
    EXPECT_FALSE(canvas().transitionTrim);
    EXPECT_TRUE(canvas().hasSelectedTransition()); // the cut stays selected
    store->undo();
    EXPECT_DOUBLE_EQ(storedDuration(1), 0.5);
}

TEST_F(TransitionCanvasTest, BodyPressOnlySelectsAndEscapeDropsATrim) {
    open(cuts({90, 90}, 1, 0.5), 100);
    const std::size_t undoBefore = store->undoStack.size();
    // The body: selects, never changes the duration.
    mouse(QEvent::MouseButtonPress, {316, 100});
    EXPECT_EQ(canvas().transitionTrim->edge, 0);
    mouse(QEvent::MouseMove, {400, 100});
    mouse(QEvent::MouseButtonRelease, {400, 100});
    EXPECT_DOUBLE_EQ(storedDuration(1), 0.5);
    EXPECT_EQ(store->undoStack.size(), undoBefore);

    // A trim ended by Escape writes nothing and clears the cut's selection.
    mouse(QEvent::MouseButtonPress, {338, 100});
    mouse(QEvent::MouseMove, {380, 100});
    key(Qt::Key_Escape);
    EXPECT_FALSE(canvas().selectedTransitionID);
    EXPECT_FALSE(canvas().transitionTrim);
    mouse(QEvent::MouseButtonRelease, {380, 100});
    EXPECT_DOUBLE_EQ(storedDuration(1), 0.5);
    EXPECT_EQ(store->undoStack.size(), undoBefore);

    // Back within 1e-5 s of the start: no undo step, the item selection left alone.
    mouse(QEvent::MouseButtonPress, {338, 100});
    mouse(QEvent::MouseMove, {360, 100});
    mouse(QEvent::MouseMove, {338, 100});
    mouse(QEvent::MouseButtonRelease, {338, 100});
    EXPECT_EQ(store->undoStack.size(), undoBefore);
}

TEST_F(TransitionCanvasTest, SelectionEndsWithItemsOrItsTransitionAndDeleteRemovesIt) {
    open(cuts({90, 90}, 1, 0.5), 100);
    mouse(QEvent::MouseButtonPress, {316, 100});
    mouse(QEvent::MouseButtonRelease, {316, 100});
    ASSERT_TRUE(canvas().hasSelectedTransition());
    // A press elsewhere (here a clip) clears it.
    mouse(QEvent::MouseButtonPress, {100, 120});
    mouse(QEvent::MouseButtonRelease, {100, 120});
    EXPECT_FALSE(canvas().selectedTransitionID);

    mouse(QEvent::MouseButtonPress, {316, 100});
    mouse(QEvent::MouseButtonRelease, {316, 100});
    store->timelineSelection = {TimelineSelectionID::segment(store->project.segments[0].id)};
    canvas().reconcileTransitionSelection(); // items selected: the cut lets go
    EXPECT_FALSE(canvas().selectedTransitionID);

    store->timelineSelection.clear();
    mouse(QEvent::MouseButtonPress, {316, 100});
    mouse(QEvent::MouseButtonRelease, {316, 100});
    const std::size_t undoBefore = store->undoStack.size();
    canvas().deleteSelectedTransition();
    EXPECT_FALSE(transition(store->project, 1));
    EXPECT_EQ(store->undoStack.size(), undoBefore + 1);
    EXPECT_FALSE(canvas().hasSelectedTransition());
    EXPECT_TRUE(canvas().transitionRects().empty());
}

TEST_F(TransitionCanvasTest, DeleteThroughTheKeyboardMapRemovesTheSelectedTransitionOnly) {
    open(cuts({90, 90}, 1, 0.5), 100);
    KeyboardMonitor monitor;
    installTimelineTransitionKeys(monitor.commands);
    monitor.setStore(store.get(), nullptr);
    qApp->installEventFilter(&monitor);
    panel->activateWindow();
    canvas().setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), &canvas());

    mouse(QEvent::MouseButtonPress, {316, 100});
    mouse(QEvent::MouseButtonRelease, {316, 100});
    const std::size_t clips = store->project.segments.size();
    QTest::keyClick(&canvas(), Qt::Key_Delete);
    EXPECT_FALSE(transition(store->project, 1));
    EXPECT_EQ(store->project.segments.size(), clips); // the clips stay
    qApp->removeEventFilter(&monitor);
}

TEST_F(TransitionCanvasTest, AnEditUnderTheTrimCancelsIt) {
    open(cuts({90, 90}, 1, 0.5), 100);
    mouse(QEvent::MouseButtonPress, {338, 100});
    mouse(QEvent::MouseMove, {358, 100});
    setTransition(*store, TransitionStyle::dissolve, 1, 1.0); // a checkpointed edit meanwhile
    mouse(QEvent::MouseMove, {368, 100});
    EXPECT_FALSE(canvas().transitionTrim);
    mouse(QEvent::MouseButtonRelease, {368, 100});
    EXPECT_DOUBLE_EQ(storedDuration(1), 1.0);
}

TEST_F(TransitionCanvasTest, CursorsFollowTheZoneUnderThePointer) {
    Project p = cuts({90, 90}, 1, 0.5);
    setTransition(p, ClipTransition{TransitionStyle::dissolve, 0.5}, 0);
    open(p, 100);
    const double clipY = canvas().layout().clipRowTop() + 60;
    struct Case {
        QPointF at;
        Qt::CursorShape shape;
    } cases[] = {
        {{316, 100}, Qt::PointingHandCursor}, // a block's body
        {{338, 100}, Qt::SizeHorCursor},      // its right edge
        {{18, 100}, Qt::PointingHandCursor},  // the first block's left edge cannot move
        {{60, 100}, Qt::SizeHorCursor},       // its right edge can
        {{20, clipY}, Qt::SizeHorCursor},     // a clip's start edge
        {{150, clipY}, Qt::ArrowCursor},      // a clip's body
        {{600, 20}, Qt::ArrowCursor},         // the ruler
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canvas().cursorAt(c.at), c.shape) << c.at.x() << "," << c.at.y();
        QMouseEvent hover(QEvent::MouseMove, c.at, canvas().mapToGlobal(c.at), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&canvas(), &hover);
        EXPECT_EQ(canvas().cursor().shape(), c.shape);
    }
}

} // namespace timeline_transition_trim_test
} // namespace zb
