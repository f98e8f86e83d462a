// Moving and trimming tracked material bands: the band edit's clamps and snapping as a table,
// then press, move and release on the real timeline canvas with a fake tracker behind the store.

#include "timeline/TimelineBandGestures.h"
#include "timeline/TimelineCanvasView.h"
#include "timeline/TimelinePanel.h"

#include "../store/StoreTestSupport.h"
#include "pitch/PitchSpaceTracking.h"
#include "store/EditorStore.h"
#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace timeline_band_gestures_test {

using Kind = TimelineSnapPoint::Kind;

TimelineSnapPoint point(double time, Kind kind) {
    return TimelineSnapPoint{.time = time, .kind = kind};
}

// Each case makes one call with a duration of 10 s and a minimum length of 0.1 s. Times are in
// seconds and the scale in points per second, which turns the snapping reach of 8 points into
// time: at a scale of 100 it is 0.08 s.
TEST(TimelineBandEditTest, ClampsAndSnaps) {
    // In the first case the start goes to 1 + 0.42 = 1.42, which is 0.08 s or exactly 8 points
    // from 1.5, so the limit itself still snaps. With 0.4199 the distance is 8.01 points and the
    // start stays at 1.4199. A move by 50 stops at 10 - 1 = 9, the last start that keeps the 1 s
    // band inside the duration.
    const struct {
        const char* name;
        TimeRange original;
        double delta;
        // -1 drags the start, 1 the end, and 0 moves the whole band with its length kept.
        int edge;
        std::vector<TimelineSnapPoint> points;
        double scale;
        // Empty when the edit is expected to be refused altogether.
        std::optional<TimeRange> range;
        // Empty when the range is expected to stay where the delta and the clamps put it.
        std::optional<double> snap;
    } cases[] = {
        {"8 points away snaps",
         {1, 2},
         0.42,
         0,
         {point(1.5, Kind::clipBoundary)},
         100,
         TimeRange{1.5, 2.5},
         1.5},
        {"8.01 points away does not",
         {1, 2},
         0.4199,
         0,
         {point(1.5, Kind::clipBoundary)},
         100,
         TimeRange{1.4199, 2.4199},
         std::nullopt},
        {"start stops one minimum before the end", {1, 2}, 5, -1, {}, 100, TimeRange{1.9, 2}, std::nullopt},
        {"end stops one minimum after the start", {1, 2}, -5, 1, {}, 100, TimeRange{1, 1.1}, std::nullopt},
        {"a move stays inside the duration", {1, 2}, 50, 0, {}, 100, TimeRange{9, 10}, std::nullopt},
        {"a longer band is cut to the duration", {0, 20}, 3, 0, {}, 100, TimeRange{0, 10}, std::nullopt},
        {"no scale: no snapping",
         {1, 2},
         0.42,
         0,
         {point(1.5, Kind::clipBoundary)},
         0,
         TimeRange{1.42, 2.42},
         std::nullopt},
        {"an empty band is unusable", {2, 2}, 1, 0, {}, 100, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto edit = timelineBandEdit(c.original, c.delta, c.edge, 10, c.points, c.scale, 0.1);
        // A failed ASSERT leaves the whole test, not just this case. After it passes, the
        // `continue` below is reached only by cases that expect a refusal.
        ASSERT_EQ(edit.has_value(), c.range.has_value());
        if (!edit) continue;
        EXPECT_NEAR(edit->range.lower, c.range->lower, 1e-9);
        EXPECT_NEAR(edit->range.upper, c.range->upper, 1e-9);
        EXPECT_EQ(edit->snapPoint.has_value(), c.snap.has_value());
        if (edit->snapPoint && c.snap) {
            EXPECT_DOUBLE_EQ(edit->snapPoint->time, *c.snap);
        }
    }
    // Near tie: a marker 0.03 s before the proposed start and a clip boundary 0.0300000001 s after
    // it: the marker; a clip boundary 0.02 s away against a marker 0.03 s away: the boundary.
    auto tie = timelineBandEdit(
        {1, 3}, 0.5, -1, 10, {point(1.5300000001, Kind::clipBoundary), point(1.47, Kind::marker)}, 100, 0.1);
    // The proposed start is 1 + 0.5 = 1.5, with both points about 3 screen points away and so
    // within reach. The boundary is listed first in both calls, so the marker's win here does not
    // come from the order of the list.
    ASSERT_TRUE(tie && tie->snapPoint);
    EXPECT_EQ(tie->snapPoint->kind, Kind::marker);
    tie = timelineBandEdit({1, 3}, 0.5, -1, 10, {point(1.52, Kind::clipBoundary), point(1.47, Kind::marker)},
                           100, 0.1);
    ASSERT_TRUE(tie && tie->snapPoint);
    EXPECT_EQ(tie->snapPoint->kind, Kind::clipBoundary);
}

// A 10 s clip of 30 fps footage at 10 points per second; the ring follows a player over source
// frames 60…180, so its band runs from x = 36 to x ≈ 76 in the first material row.
struct TimelineBandGestureCanvasTest : ::testing::Test {
    test::StoreFixture fixture;
    // Declared before the panel, so the panel is destroyed while the store it was built on still
    // exists.
    std::unique_ptr<EditorStore> store = fixture.make();
    std::unique_ptr<TimelinePanel> panel;
    Media m = test::footage(30, 3000);
    Segment clip = test::videoClip(m, 0, 300);
    // Both ends of the track have the same position, so the ring stands still and only its time
    // range matters. Frame 60 is 2 s into the clip, which puts the band's left end at 16 + 2 * 10
    // = 36.
    Graphic ring =
        test::trackedGraphic(GraphicKind::ring, test::straightTrack(60, {0.3, 0.5}, 180, {0.3, 0.5}));
    // What the store asked the fake tracker for. An empty list shows that an edit managed with the
    // samples already recorded.
    std::vector<TrackingRunRequest> requests;

    void SetUp() override {
        clip.graphics = {ring};
        store->project = test::withHolds(test::timeline({m}, {clip}));
        store->setShowingProjectStart(false);
        store->showingIntro = false;
        store->normalize();
        store->choose(0);
        // Starts the history empty, so that a size of 1 later means exactly one step taken by the
        // gesture.
        store->undoStack.clear();
        // Stands in for the real analysis: it records the request and answers with a track that
        // stays at the anchor. A request may run backwards in time, with its end before its start,
        // so the frames are put in ascending order for straightTrack.
        store->trackingRunner = [this](const TrackingRunRequest& r, RingTrackingJob&,
                                       const EditorStore::AnalysisProgress&) {
            requests.push_back(r);
            return test::straightTrack(std::min(r.start, r.end), r.anchor, std::max(r.start, r.end),
                                       r.anchor);
        };
        panel = std::make_unique<TimelinePanel>(*store);
        panel->resize(1000, 330);
        panel->show();
        panel->setZoom(std::log2(10.0));
        QApplication::processEvents();
    }
    TimelineCanvas& canvas() { return panel->canvas(); }
    QRectF band() { return canvas().layout().bands().at(0).frame; }
    // The band is about 40 points wide, so this point lies some 15 points from its left end and 25
    // from its right: far enough from both for a press to take the whole band.
    QPointF body() { return band().center() + QPointF(-5, 0); }
    void mouse(QEvent::Type type, QPointF at, Qt::KeyboardModifiers mods = {}) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        // The tests work in canvas points, while Qt wants widget points, so the scroll origin is
        // taken off.
        const QPointF widget = at - canvas().origin();
        QMouseEvent e(type, widget, canvas().mapToGlobal(widget), Qt::LeftButton, buttons, mods);
        QApplication::sendEvent(&canvas(), &e);
    }
    // Looks the track up in the project on every call, so it shows the current state after an
    // edit. It requires the first graphic to have a ring track.
    const RingTrack& track() { return *store->project.segments[0].graphics[0].ringTrack; }
    // Runs pending events before grabbing, so the picture shows the latest change. It is also
    // saved as a PNG when ZB_TIMELINE_SHOTS names a folder.
    QImage render(const char* name) {
        QApplication::processEvents();
        QImage image = canvas().grab().toImage();
        if (const QByteArray dir = qgetenv("ZB_TIMELINE_SHOTS"); !dir.isEmpty())
            image.save(QDir(QString::fromUtf8(dir)).filePath(QString(name) + ".png"));
        return image;
    }
};

TEST_F(TimelineBandGestureCanvasTest, MovingTheBodyShowsTheLiveBandAndReTracksOnRelease) {
    const QRectF before = band();
    EXPECT_NEAR(before.left(), 36, 1e-9);
    const QPointF from = body();
    mouse(QEvent::MouseButtonPress, from);
    // The gesture exists from the press on, while `dragged` stays false until the pointer has
    // passed the threshold.
    ASSERT_TRUE(canvas().trackingBandGesture);
    EXPECT_EQ(canvas().trackingBandGesture->edge, 0);
    mouse(QEvent::MouseMove, from + QPointF(3, 0)); // not past the threshold
    EXPECT_FALSE(canvas().dragged);
    mouse(QEvent::MouseMove, from + QPointF(20, 0)); // 2 s = 60 source frames later
    EXPECT_TRUE(canvas().dragged);
    EXPECT_NEAR(band().left(), 56, 1e-6);
    EXPECT_NEAR(band().width(), before.width(), 1e-6);
    EXPECT_EQ(store->project.segments[0].graphics[0], ring); // nothing changes while dragging
    // The band is drawn at its live place: where it was is empty, where it lands is coloured.
    const QImage image = render("band-move-live");
    // Three points inside the live band's right end, at about x 93. The band used to end at about
    // x 76, so colour here can only come from the moved band.
    const QPointF landed = band().center() - canvas().origin() + QPointF(band().width() / 2 - 3, 0);
    // x 41 lay inside the old band but is left of the live one, which starts at 56. Both samples
    // are taken at the same height.
    const QColor empty =
        image.pixelColor(QPoint(int(before.left() + 5 - canvas().origin().x()), int(landed.y())));
    const QColor filled = image.pixelColor(landed.toPoint());
    EXPECT_GT(filled.red() + filled.green() + filled.blue(),
              empty.red() + empty.green() + empty.blue() + 200);

    mouse(QEvent::MouseButtonRelease, from + QPointF(20, 0));
    EXPECT_FALSE(canvas().trackingBandGesture);
    // The release only starts the tracking. The requests and the new samples are read after the
    // job has gone.
    ASSERT_TRUE(test::waitUntil([&] { return !store->trackingJob; }));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].start, 180); // forward from the old last sample
    // The moved band covers source frames 120…240. Frames 120…180 are already recorded, so only
    // the stretch from 180 to 240 is requested.
    EXPECT_EQ(requests[0].end, 240);
    EXPECT_EQ(track().samples.front().frame, 120);
    EXPECT_EQ(track().samples.back().frame, 240);
    // The move and the tracking that completes it later make up a single undo step.
    EXPECT_EQ(store->undoStack.size(), 1u);
}

TEST_F(TimelineBandGestureCanvasTest, DraggingTheEndEdgeTrimsAtOnce) {
    // Two points inside the right end, close enough for the press to take the end edge instead of
    // the body.
    const QPointF edge(band().right() - 2, band().center().y());
    mouse(QEvent::MouseButtonPress, edge);
    ASSERT_TRUE(canvas().trackingBandGesture);
    EXPECT_EQ(canvas().trackingBandGesture->edge, 1);
    mouse(QEvent::MouseMove, edge - QPointF(10, 0)); // 1 s = 30 frames earlier
    // The band reaches to the end of its last frame: with the last sample at 150 it ends at 151 /
    // 30 s, or x ≈ 66.3, which is 10 points left of where it was.
    EXPECT_NEAR(band().right(), 16 + 151.0 / 30 * 10, 1e-6);
    mouse(QEvent::MouseButtonRelease, edge - QPointF(10, 0));
    // Shortening only drops samples, so the result is in the project right after the release, with
    // no job to wait for.
    EXPECT_FALSE(store->trackingJob);
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(track().samples.back().frame, 150);
    EXPECT_EQ(store->undoStack.size(), 1u);
    EXPECT_EQ(store->status, "追跡素材の時間を変更しました • Ctrl+Zで戻せます");
}

TEST_F(TimelineBandGestureCanvasTest, TheStartEdgeSnapsToTheClipStart) {
    const QPointF edge(band().left() + 2, band().center().y());
    mouse(QEvent::MouseButtonPress, edge);
    ASSERT_EQ(canvas().trackingBandGesture->edge, -1);
    // The left end goes from 36 to 19, which is 3 points from the clip's start at x 16, so it
    // snaps there.
    mouse(QEvent::MouseMove, edge - QPointF(17, 0)); // start 0.3 s: within 8 points of 0
    ASSERT_TRUE(canvas().titleSnapPoint);
    EXPECT_EQ(canvas().titleSnapPoint->time, 0);
    EXPECT_NEAR(band().left(), 16, 1e-6);
    // With Alt held the edge follows the pointer instead.
    mouse(QEvent::MouseMove, edge - QPointF(17, 0), Qt::AltModifier);
    EXPECT_FALSE(canvas().titleSnapPoint);
    EXPECT_NEAR(band().left(), 19, 1e-6);
}

TEST_F(TimelineBandGestureCanvasTest, EscapeRestoresTheBandAndSelection) {
    // Copied before the press, because this is the state that Escape has to bring back.
    const auto selection = store->timelineSelection;
    const QPointF from = body();
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, from + QPointF(20, 0));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&canvas(), &escape);
    EXPECT_FALSE(canvas().trackingBandGesture);
    EXPECT_NEAR(band().left(), 36, 1e-9);
    EXPECT_EQ(store->timelineSelection, selection);
    // The button is still down when Escape is pressed, so a release follows. It must not commit
    // the cancelled move.
    mouse(QEvent::MouseButtonRelease, from + QPointF(20, 0));
    EXPECT_EQ(store->project.segments[0].graphics[0], ring);
    EXPECT_TRUE(store->undoStack.empty());
    EXPECT_FALSE(store->trackingJob);
}

TEST_F(TimelineBandGestureCanvasTest, AltDraggingTheBodyDuplicatesWithoutTouchingTheBand) {
    const QRectF before = band();
    const QPointF from = body();
    // Alt at the press on the body chooses duplication, whereas Alt during an edge drag turns
    // snapping off.
    mouse(QEvent::MouseButtonPress, from, Qt::AltModifier);
    ASSERT_TRUE(canvas().duplicateDrag);
    // The distance counts in both directions here: 2 across and 3 down make √13 ≈ 3.6 points,
    // although 2 points sideways alone would be less than the 3 that did not start a move above.
    mouse(QEvent::MouseMove, from + QPointF(2, 3), Qt::AltModifier); // 3.6 points away: a duplicate drag
    EXPECT_TRUE(canvas().dragged);
    mouse(QEvent::MouseMove, from + QPointF(30, 3), Qt::AltModifier);
    EXPECT_EQ(band(), before);
    const QImage image = render("band-duplicate-live");
    // The copy's preview is drawn 3 s (90 frames) later, 30 points right.
    const QPointF copy = before.center() + QPointF(30, 0) - canvas().origin();
    // The original ends at about x 76 and the copy would run from 66 to about 106, so a point 20
    // right of the original's end, near x 96, shows the preview alone.
    const QColor preview =
        image.pixelColor(QPoint(int(before.right() + 20 - canvas().origin().x()), int(copy.y())));
    EXPECT_GT(preview.red(), preview.blue() + 30);
    mouse(QEvent::MouseButtonRelease, from + QPointF(30, 3), Qt::AltModifier);
    ASSERT_EQ(store->project.segments[0].graphics.size(), 2u);
    // The original keeps its place at index 0 and is unchanged; the copy is the additional
    // graphic.
    EXPECT_EQ(store->project.segments[0].graphics[0], ring);
    EXPECT_EQ(store->undoStack.size(), 1u);
}

TEST_F(TimelineBandGestureCanvasTest, ARefusedPlanKeepsTheBandWhereItWas) {
    // A band over the whole clip cannot move.
    store->project.segments[0].graphics[0].ringTrack = test::straightTrack(0, {0.3, 0.5}, 299, {0.3, 0.5});
    store->markChanged();
    QApplication::processEvents();
    const QRectF before = band();
    const QPointF from = body();
    mouse(QEvent::MouseButtonPress, from);
    mouse(QEvent::MouseMove, from + QPointF(30, 0));
    // The gesture itself does start: the drag counts as begun although the band does not follow
    // the pointer.
    EXPECT_TRUE(canvas().dragged);
    EXPECT_EQ(band(), before);
    mouse(QEvent::MouseButtonRelease, from + QPointF(30, 0));
    EXPECT_TRUE(store->undoStack.empty());
    EXPECT_FALSE(store->trackingJob);
}

TEST_F(TimelineBandGestureCanvasTest, APitchAnchoredBandFollowsThePointerAndTrimsWithinItsRecording) {
    // A space anchored over the same source frames 60…180, sampled every 10 frames.
    PitchSpaceTrack recorded{.requestedEnd = 180};
    // Gives 13 samples, at 60, 70 and so on up to 180. All four corners drift right by 0.001 per
    // frame, from an offset of 0.06 at frame 60 to 0.18 at frame 180.
    for (std::int64_t f = 60; f <= 180; f += 10) {
        const double dx = 0.001 * double(f);
        recorded.samples.push_back(
            {f, {{0.2 + dx, 0.5}, {0.4 + dx, 0.5}, {0.45 + dx, 0.8}, {0.15 + dx, 0.8}}});
    }
    Graphic space = test::graphic(GraphicKind::space);
    space.spaceShape = SpaceShape::polygon;
    space.pitchTrack = recorded;
    // The shape's own points match the first sample, so the space and its track agree where the
    // band starts.
    space.points = recorded.samples.front().points;
    store->project.segments[0].graphics = {space};
    store->markChanged();
    QApplication::processEvents();
    EXPECT_NEAR(band().left(), 36, 1e-9);

    const QPointF edge(band().left() + 2, band().center().y());
    mouse(QEvent::MouseButtonPress, edge);
    ASSERT_TRUE(canvas().trackingBandGesture);
    EXPECT_EQ(canvas().trackingBandGesture->edge, -1);
    mouse(QEvent::MouseMove, edge + QPointF(10, 0)); // 1 s = 30 frames later
    // x 46 is 3 s into the clip, which is source frame 90.
    EXPECT_NEAR(band().left(), 46, 1e-6);
    EXPECT_EQ(store->project.segments[0].graphics[0], space); // nothing changes while dragging
    mouse(QEvent::MouseButtonRelease, edge + QPointF(10, 0));

    EXPECT_FALSE(store->trackingJob); // within the recorded frames: no analysis
    // Fetched from the project after the release, since `space` and `recorded` are copies that the
    // edit does not touch.
    const PitchSpaceTrack& trimmed = *store->project.segments[0].graphics[0].pitchTrack;
    // Frame 90 is itself one of the recorded samples, so the trimmed track can begin exactly
    // there.
    EXPECT_EQ(trimmed.samples.front().frame, 90);
    EXPECT_EQ(trimmed.samples.back().frame, 180);
    EXPECT_EQ(store->undoStack.size(), 1u);
    EXPECT_EQ(store->status, "スペースの表示時間を変更しました • Ctrl+Zで戻せます");
}

} // namespace timeline_band_gestures_test
} // namespace zb
