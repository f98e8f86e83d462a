// Anchoring a space to a clip's recorded pitch: the track a polygon gets from the recording, and
// the store command that applies it to the selected space.

#include "canvas/CanvasTestSupport.h"

#include "canvas/CanvasClick.h"
#include "canvas/CanvasTools.h"
#include "pitch/PitchSpaceEditing.h"
#include "pitch/PitchSpaceTracker.h"
#include "support/ProjectFixtures.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace pitch_anchoring_test {

using test::CanvasFixture;

const std::vector<Point> kQuad{{0.3, 0.4}, {0.7, 0.4}, {0.75, 0.8}, {0.25, 0.8}};

// The camera at a source frame: a pan to the left with a growing perspective, in canvas units.
QTransform camera(std::int64_t frame) {
    const double t = double(frame - 100) / 100;
    return QTransform(1, 0, 0.08 * t, 0, 1, 0, -0.2 * t, 0.03 * t, 1);
}

Point through(const QTransform& m, Point p) {
    const QPointF q = m.map(QPointF(p.x, p.y));
    return {q.x(), q.y()};
}

void expectNear(const std::vector<Point>& a, const std::vector<Point>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, 1e-9);
        EXPECT_NEAR(a[i].y, b[i].y, 1e-9);
    }
}

// A quadrilateral recorded at 100, 102, …, 200, moving as the camera does.
PitchSpaceTrack recording(const std::vector<Point>& polygon = kQuad, bool lost = false) {
    PitchSpaceTrack r{.requestedEnd = 210, .lost = lost};
    for (std::int64_t f = 100; f <= 200; f += 2) {
        PitchSpaceSample s{f, {}};
        for (const Point& p : polygon)
            s.points.push_back(through(camera(f), p));
        r.samples.push_back(s);
    }
    return r;
}

TEST(PitchAnchoring, FollowsTheRecordingFromTheAnchorFrame) {
    const std::vector<Point> space{{0.4, 0.5}, {0.6, 0.5}, {0.6, 0.7}};
    const struct {
        std::int64_t at;
        std::int64_t firstFrame;
        std::int64_t secondFrame;
        std::size_t count;
    } cases[] = {
        {150, 150, 152, 26}, // at a recorded sample
        {151, 151, 152, 26}, // between two: the anchor frame comes first
        {100, 100, 102, 51},
        {200, 200, 200, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        const auto track = recording().anchoring(space, c.at);
        ASSERT_TRUE(track);
        ASSERT_EQ(track->samples.size(), c.count);
        EXPECT_EQ(track->samples.front().frame, c.firstFrame);
        // Mapped through the fit of the recording onto itself, or inserted as given.
        expectNear(track->samples.front().points, space);
        EXPECT_EQ(track->samples.back().frame, 200);
        EXPECT_EQ(track->requestedEnd, 210);
        EXPECT_FALSE(track->lost);
        if (c.count < 2) continue;
        EXPECT_EQ(track->samples[1].frame, c.secondFrame);
        // A recorded frame carries the space as the camera carried the ground; between samples
        // the recording is interpolated, so only at recorded frames is the mapping exact.
        if (c.at % 2 == 0)
            for (const auto& s : track->samples)
                for (std::size_t i = 0; i < space.size(); ++i) {
                    const Point expected = through(camera(c.at).inverted() * camera(s.frame), space[i]);
                    EXPECT_NEAR(s.points[i].x, expected.x, 1e-9);
                    EXPECT_NEAR(s.points[i].y, expected.y, 1e-9);
                }
    }
    EXPECT_TRUE(recording(kQuad, true).anchoring(space, 150)->lost);
}

// Recordings of four points and of more carry a space the same way, as the camera moved, whatever
// the quadrilateral's shape: concave, or with a corner close to a side.
TEST(PitchAnchoring, FourPointsCarryASpaceAsMorePointsDo) {
    const std::vector<Point> space{{0.4, 0.5}, {0.6, 0.5}, {0.6, 0.7}, {0.45, 0.65}};
    const std::vector<std::vector<Point>> quads{
        kQuad,
        {{0.1, 0.1}, {0.9, 0.15}, {0.6, 0.3}, {0.2, 0.9}}, // concave
        {{0.3, 0.4}, {0.7, 0.4}, {0.5, 0.41}, {0.5, 0.8}}, // a corner close to a side
    };
    for (const auto& quad : quads) {
        std::vector<Point> five = quad;
        five.push_back({0.52, 0.61});
        const auto fromFour = recording(quad).anchoring(space, 150);
        const auto fromFive = recording(five).anchoring(space, 150);
        ASSERT_TRUE(fromFour && fromFive) << quad[2].x;
        ASSERT_EQ(fromFour->samples.size(), fromFive->samples.size());
        for (std::size_t k = 0; k < fromFour->samples.size(); ++k) {
            const auto& s = fromFour->samples[k];
            EXPECT_EQ(s.frame, fromFive->samples[k].frame);
            std::vector<Point> truth;
            for (const Point& p : space)
                truth.push_back(through(camera(150).inverted() * camera(s.frame), p));
            expectNear(s.points, fromFive->samples[k].points);
            expectNear(s.points, truth);
        }
    }
}

TEST(PitchAnchoring, RefusesWhatTheRecordingCannotCarry) {
    const std::vector<Point> space{{0.4, 0.5}, {0.6, 0.5}, {0.6, 0.7}};
    PitchSpaceTrack invalid = recording();
    invalid.requestedEnd = 150;
    // The camera's growing perspective carries x = −2.9 to about −4 by frame 200.
    const std::vector<Point> far{{0.4, 0.5}, {-2.9, 0.5}, {0.6, 0.7}};
    const struct {
        const char* name;
        PitchSpaceTrack recording;
        std::vector<Point> polygon;
        std::int64_t at;
    } cases[] = {
        {"before the recording", recording(), space, 99},
        {"after the recording", recording(), space, 201},
        {"a triangle recording", recording({{0.3, 0.4}, {0.7, 0.4}, {0.5, 0.8}}), space, 150},
        {"an invalid recording", invalid, space, 150},
        {"a corner carried beyond 3", recording(), far, 100},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(c.recording.anchoring(c.polygon, c.at)) << c.name;
}

// The second clip (frames 0…299 at 30 fps) with a recording over frames 20…120 and the playhead
// on frame 30.
struct ApplyRecordedPitchTest : ::testing::Test {
    CanvasFixture f;
    EditorStore& s = *f.store;

    void SetUp() override {
        s.choose(1);
        s.localTime = 1;
        PitchSpaceTrack r{.requestedEnd = 120};
        for (std::int64_t frame = 20; frame <= 120; frame += 2) {
            PitchSpaceSample sample{frame, {}};
            for (const Point& p : kQuad)
                sample.points.push_back({p.x - 0.001 * double(frame - 20), p.y});
            r.samples.push_back(sample);
        }
        f.clip(1).pitchRecording = r;
    }
    const Graphic& place(SpaceShape shape, std::vector<Point> points) {
        Graphic g = test::graphic(GraphicKind::space);
        g.spaceShape = shape;
        g.points = std::move(points);
        f.clip(1).graphics.push_back(g);
        s.setSelectedGraphic(g.id);
        s.undoStack.clear();
        return f.clip(1).graphics.back();
    }
    const Graphic& stored() { return f.clip(1).graphics.at(0); }
};

// One case of a table, set up as the fixture is.
struct ApplyRecordedPitchTestCase : ApplyRecordedPitchTest {
    void TestBody() override {}
};

TEST_F(ApplyRecordedPitchTest, AnEllipseBecomesAnAnchoredPolygonInOneUndoStep) {
    const Graphic before = place(SpaceShape::ellipse, {{0.4, 0.5}, {0.6, 0.7}});
    applyRecordedPitch(s);
    EXPECT_EQ(s.status, "記録したピッチへ固定しました");
    const Graphic& g = stored();
    ASSERT_TRUE(g.pitchTrack);
    EXPECT_EQ(g.spaceShape, SpaceShape::polygon);
    EXPECT_EQ(g.points.size(), 72u);
    EXPECT_EQ(g.points, g.pitchTrack->samples.front().points);
    EXPECT_EQ(g.pitchTrack->samples.front().frame, 30);
    EXPECT_EQ(g.pitchTrack->samples.back().frame, 120);
    // The recording moves left by 0.001 a frame: so does the space.
    EXPECT_NEAR(g.pitchTrack->samples.back().points[0].x, g.points[0].x - 0.09, 1e-9);
    EXPECT_EQ(s.undoStack.size(), 1u);

    // The polygon it became anchors again.
    s.localTime = 2;
    applyRecordedPitch(s);
    EXPECT_EQ(stored().pitchTrack->samples.front().frame, 60);
    EXPECT_EQ(stored().points.size(), 72u);

    s.undo();
    s.undo();
    EXPECT_EQ(stored().points, before.points);
    EXPECT_EQ(stored().spaceShape, SpaceShape::ellipse);
    EXPECT_FALSE(stored().pitchTrack);
}

// A space dragged out where the clip's pitch is recorded follows the camera from its placement:
// the placement and the anchoring are one undo step, so one undo takes the space away rather than
// leaving an ellipse that no longer follows the camera.
TEST_F(ApplyRecordedPitchTest, ASpacePlacedWhereThePitchIsRecordedIsAnchoredInItsPlacementsStep) {
    int analysed = 0;
    s.canvasServices.anchorToRecordedPitch = anchorToRecordedPitch;
    s.canvasServices.trackPitchSpace = [&](EditorStore&, const Uuid&) { ++analysed; };
    s.undoStack.clear();
    activate(s, GraphicKind::space);
    s.spaceShape = SpaceShape::ellipse;
    canvasClick(s, {0.4, 0.5});
    canvasClick(s, {0.6, 0.7});
    ASSERT_EQ(f.clip(1).graphics.size(), 1u);
    const Graphic& g = stored();
    ASSERT_TRUE(g.pitchTrack);
    EXPECT_EQ(g.spaceShape, SpaceShape::polygon);
    EXPECT_EQ(g.pitchTrack->samples.front().frame, 30);
    EXPECT_EQ(s.selectedGraphic(), g.id);
    EXPECT_EQ(s.status, "記録したピッチへ固定しました");
    EXPECT_EQ(analysed, 0);
    EXPECT_EQ(s.undoStack.size(), 1u);
    s.undo();
    EXPECT_TRUE(f.clip(1).graphics.empty());

    // Past the recording the new space is analysed on its own, as before.
    s.localTime = 5;
    activate(s, GraphicKind::space);
    s.spaceShape = SpaceShape::ellipse;
    canvasClick(s, {0.4, 0.5});
    canvasClick(s, {0.6, 0.7});
    ASSERT_EQ(f.clip(1).graphics.size(), 1u);
    EXPECT_FALSE(stored().pitchTrack);
    EXPECT_EQ(analysed, 1);
}

TEST_F(ApplyRecordedPitchTest, RefusalsChangeNothingAndSaySo) {
    const struct {
        const char* name;
        std::function<void(ApplyRecordedPitchTest&)> arrange;
    } cases[] = {
        {"exporting", [](auto& t) { t.s.exporting = true; }},
        {"busy", [](auto& t) { t.s.setProjectBusy(true); }},
        {"analysing", [](auto& t) { t.s.trackingJob = std::make_shared<RingTrackingJob>(); }},
        {"no recording", [](auto& t) { t.f.clip(1).pitchRecording.reset(); }},
        {"before the recording", [](auto& t) { t.s.localTime = 0.5; }},
        {"after the recording", [](auto& t) { t.s.localTime = 5; }},
        {"not a space", [](auto& t) { t.f.clip(1).graphics[0].kind = GraphicKind::arrow; }},
        {"nothing selected", [](auto& t) { t.s.setSelectedGraphic(std::nullopt); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApplyRecordedPitchTestCase t;
        t.SetUp();
        t.place(SpaceShape::rectangle, {{0.4, 0.5}, {0.6, 0.7}});
        c.arrange(t);
        const Project before = t.s.project;
        applyRecordedPitch(t.s);
        EXPECT_EQ(t.s.status, "記録した区間内でスペースを選択してください。最初の記録には四角形を使います。");
        EXPECT_EQ(t.s.project, before);
        EXPECT_TRUE(t.s.undoStack.empty());
        t.s.trackingJob.reset();
    }
}

} // namespace pitch_anchoring_test
} // namespace zb
