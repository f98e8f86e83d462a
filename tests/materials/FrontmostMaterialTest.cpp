/*
 * Checks which material a click on the canvas picks, and the separate box test for ghost poses.
 * The tests fill a fixture's clips, set state on the store such as the selected clip and local
 * time, and then ask for a point; that state decides the answer, so it has to be set before the
 * call. Most tests swap the store's geometry for a probe, which leaves the choice of candidates
 * and of the tested point as the thing under test. The layer order test keeps the standard
 * geometry, and the ghost test needs no store.
 */
#include "materials/FrontmostMaterial.h"

#include "canvas/CanvasTestSupport.h"
#include "materials/MaterialLayerEditing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace zb {
namespace frontmost_material_test {

// A stand-in for the viewer's geometry: a material is hit within 0.05 of its anchor (a moved
// player's destination, anything else's first point). Every tested point is recorded by kind.
struct Probe {
    // One entry per kind: a second graphic of the same kind overwrites the first one's point.
    std::map<GraphicKind, Point> tested;
    bool everything = false; // hit whatever is asked
    // The comparison is strict, so a reach of 0 makes the probe miss even at the anchor itself.
    double reach = 0.05;

    // The installed function holds a pointer to this probe, so the probe must stay in place for as
    // long as the store is asked.
    void install(EditorStore& store) {
        store.canvasServices.contains = [this](Point q, const Graphic& g, const Segment&, QSizeF) {
            // Recorded before the decision, so that misses leave a point too; the zoom test reads
            // points of materials that are not hit.
            tested[g.kind] = q;
            if (everything) return true;
            if (g.points.empty()) return false;
            const Point a =
                g.kind == GraphicKind::playerMove && g.points.size() >= 3 ? g.points[2] : g.points[0];
            return std::hypot(a.x - q.x, a.y - q.y) < reach;
        };
    }
};

Graphic at(GraphicKind kind, Point p) {
    Graphic g = Graphic::make(kind, 1);
    g.points = {p};
    return g;
}

// Reduces the answer to a kind, which tells materials apart when their kinds differ; the layer
// order test compares ids instead.
std::optional<GraphicKind> hitKind(const EditorStore& store, Point p, QSizeF size = {1280, 720}) {
    const auto g = frontmostMaterial(store, p, size);
    return g ? std::optional(g->kind) : std::nullopt;
}

TEST(FrontmostMaterial, FollowsTheLayerOrder) {
    test::CanvasFixture f; // real geometry of the plain kind: a point within the material's reach
    f.store->canvasServices = CanvasServices::standard();
    const Graphic back = at(GraphicKind::spotlight, {0.5, 0.5});
    const Graphic front = at(GraphicKind::ring, {0.5, 0.5});
    // Later in the list is further in front, so the ring wins at the shared point until it is
    // moved to the back.
    f.clip(0).graphics = {back, front};
    f.store->setSelected(0);
    ASSERT_EQ(frontmostMaterial(*f.store, {0.5, 0.5}, {1280, 720})->id, front.id);
    f.store->setSelectedGraphic(front.id);
    moveMaterialLayer(*f.store, MaterialLayerAction::backmost);
    EXPECT_EQ(frontmostMaterial(*f.store, {0.5, 0.5}, {1280, 720})->id, back.id);
    EXPECT_FALSE(frontmostMaterial(*f.store, {0.05, 0.05}, {1280, 720}));
    f.store->setSelected(9);
    EXPECT_FALSE(frontmostMaterial(*f.store, {0.5, 0.5}, {1280, 720})); // no clip
}

// A title that runs past its own clip is still hit while a later clip is selected. The freeze
// starts at 10 s, so a title ending at 13 s covers its local times below 3: 2.99 finds the title,
// and 3 already finds the ring, as the end is exclusive.
TEST(FrontmostMaterial, SpanningTitleComesFirstWithinItsSpan) {
    test::CanvasFixture f;
    Probe probe;
    probe.install(*f.store);
    const Media m = test::CanvasFixture::generated();
    Segment video = test::videoClip(m, 0, 300);
    Graphic title = test::openingTitle(240); // 8 s … 13 s of the timeline
    title.points = {{0.5, 0.5}};
    video.graphics = {title};
    Segment freeze = test::freezeClip(m, 300, 5);
    freeze.graphics = {at(GraphicKind::ring, {0.5, 0.5})};
    f.open(test::withHolds(test::timeline({m}, {video, freeze})));
    f.store->setSelected(1);
    const struct {
        double localTime;
        GraphicKind hit;
    } cases[] = {{0.5, GraphicKind::openingTitle}, {2.99, GraphicKind::openingTitle}, {3, GraphicKind::ring}};
    for (const auto& c : cases) {
        f.store->localTime = c.localTime;
        EXPECT_EQ(hitKind(*f.store, {0.5, 0.5}), c.hit) << c.localTime;
    }
    // Before the span's start: the title starts 9 s into its own clip.
    f.store->project.segments[0].graphics[0].openingTitle->startFrame = 270;
    f.store->project.segments[0].graphics[0].openingTitle->duration = 1.5; // 9 s … 10.5 s
    // 0.2 s into the freeze is 10.2 s of the timeline, inside 9 s to 10.5 s but before 11 s, where
    // the title starts in the last check.
    f.store->localTime = 0.2;
    EXPECT_EQ(hitKind(*f.store, {0.5, 0.5}), GraphicKind::openingTitle);
    f.store->project.segments[0].graphics[0].openingTitle->startFrame = 330; // 11 s … 12.5 s
    EXPECT_EQ(hitKind(*f.store, {0.5, 0.5}), GraphicKind::ring);
}

// With a start of its own a title is hit from that start up to, but not at, start plus duration: 1
// to 3 here, on a title card as well. Without a start, a card's title is hit for the whole 5 s
// despite its duration of 2, and a title on an ordinary clip is not hit at 2.5.
TEST(FrontmostMaterial, TitleByItsClockAndShownLength) {
    test::CanvasFixture f(5);
    Probe probe;
    probe.install(*f.store);
    Graphic title = test::openingTitle(0, false);
    title.openingTitle->localStartTime = 1;
    title.openingTitle->duration = 2;
    f.clip(0).graphics = {title};
    const struct {
        bool card;
        std::optional<double> start;
        double localTime;
        bool hit;
    } cases[] = {
        {false, 1, 0.99, false}, {false, 1, 1, true},   {false, 1, 2.99, true},
        {false, 1, 3, false},    {true, 1, 3.5, false}, {true, {}, 0, true},
        {true, {}, 4.9, true},   {true, {}, 5, false},  {false, {}, 2.5, false},
    };
    for (const auto& c : cases) {
        f.clip(0).titleCard = c.card ? std::optional(true) : std::nullopt;
        f.clip(0).graphics[0].openingTitle->localStartTime = c.start;
        f.store->localTime = c.localTime;
        EXPECT_EQ(hitKind(*f.store, {0.5, 0.5}).has_value(), c.hit)
            << c.card << " " << c.start.value_or(-1) << " " << c.localTime;
    }
}

TEST(FrontmostMaterial, ZoomedClipTestsOutputKindsThroughTheTransform) {
    test::CanvasFixture f;
    Probe probe;
    probe.install(*f.store);
    f.clip(0).clipTransform = ClipTransform{2, 0, 0};
    // Both lie far from either tested point, so no hit ends the search before the other kind has
    // been tested.
    f.clip(0).graphics = {at(GraphicKind::text, {0.9, 0.9}), at(GraphicKind::ring, {0.9, 0.9})};
    const struct {
        Point click;
        Point text, ring;
    } cases[] = {{{0.5, 0.5}, {0.5, 0.5}, {0.5, 0.5}}, {{0.25, 0.25}, {0, 0}, {0.25, 0.25}}};
    for (const auto& c : cases) {
        // Without this, a kind that was skipped in the second round would still show its point
        // from the first.
        probe.tested.clear();
        EXPECT_FALSE(frontmostMaterial(*f.store, c.click, {1280, 720}));
        EXPECT_DOUBLE_EQ(probe.tested.at(GraphicKind::text).x, c.text.x);
        EXPECT_DOUBLE_EQ(probe.tested.at(GraphicKind::text).y, c.text.y);
        EXPECT_DOUBLE_EQ(probe.tested.at(GraphicKind::ring).x, c.ring.x);
        EXPECT_DOUBLE_EQ(probe.tested.at(GraphicKind::ring).y, c.ring.y);
    }
}

// The reach around a tracked foot is measured in canvas points and differs with the canvas: the
// limit lies between 17.5 and 18.5 at 320 wide, and between 59.5 and 60.5 at 1280 wide.
TEST(FrontmostMaterial, TrackedReachOnSmallAndFullCanvases) {
    test::CanvasFixture f;
    Probe probe;
    probe.install(*f.store);
    probe.reach = 0; // only the tracked reach counts
    // The track starts and ends at the same place, so the foot is at (0.5, 0.5) wherever the track
    // has a position.
    Graphic ring =
        test::trackedGraphic(GraphicKind::ring, test::straightTrack(0, {0.5, 0.5}, 100, {0.5, 0.5}));
    ring.points = {{0.1, 0.1}}; // stored where it was placed; the track says where it is
    f.clip(1).graphics = {ring};
    f.store->setSelected(1);
    f.store->localTime = 1;
    const struct {
        QSizeF canvas;
        double points; // to the right of the tracked foot
        bool hit;
    } cases[] = {
        {{320, 180}, 17.5, true},
        {{320, 180}, 18.5, false},
        {{1280, 720}, 59.5, true},
        {{1280, 720}, 60.5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hitKind(*f.store, {0.5 + c.points / c.canvas.width(), 0.5}, c.canvas).has_value(), c.hit)
            << c.canvas.width() << " " << c.points;
    // Where the track has no position the material is not there, even under its stored point.
    f.clip(1).graphics[0].ringTrack = test::straightTrack(200, {0.5, 0.5}, 250, {0.5, 0.5});
    // The probe now accepts any point, so a miss shows that the missing position alone rules the
    // material out.
    probe.everything = true;
    EXPECT_FALSE(hitKind(*f.store, {0.5, 0.5}));
    EXPECT_FALSE(hitKind(*f.store, {0.1, 0.1}));
}

// Before the move the player is hit at the centre of his box, afterwards at the third point. The
// click at (0.15, 0.2) is about 0.82 from the stored destination, so the hit at 0 s depends on the
// time being taken into account.
TEST(FrontmostMaterial, MovedPlayerIsHitWhereHeHasMoved) {
    test::CanvasFixture f;
    Probe probe;
    probe.install(*f.store);
    Graphic move = Graphic::make(GraphicKind::playerMove, 1);
    move.points = {{0.1, 0.1}, {0.2, 0.3}, {0.8, 0.7}}; // box centred at (0.15, 0.2)
    move.moveDuration = 1;
    f.clip(0).graphics = {move};
    const struct {
        double localTime;
        Point click;
        bool hit;
    } cases[] = {
        {0, {0.15, 0.2}, true}, {0, {0.8, 0.7}, false}, {3, {0.8, 0.7}, true}, {3, {0.15, 0.2}, false}};
    for (const auto& c : cases) {
        f.store->localTime = c.localTime;
        EXPECT_EQ(hitKind(*f.store, c.click).has_value(), c.hit) << c.localTime;
    }
}

// During a live presentation a material listed as static is hit when it is also listed as visible.
TEST(FrontmostMaterial, LiveStaticMaterialsOnlyWhereShown) {
    test::CanvasFixture f;
    Probe probe;
    probe.install(*f.store);
    const Graphic ring = at(GraphicKind::ring, {0.5, 0.5});
    f.clip(0).graphics = {ring};
    f.store->isLivePresentation = true;
    f.store->liveStaticIDs = {ring.id};
    EXPECT_FALSE(hitKind(*f.store, {0.5, 0.5}));
    f.store->visibleLiveStaticIDs = {ring.id};
    EXPECT_TRUE(hitKind(*f.store, {0.5, 0.5}));
    f.store->isLivePresentation = false;
    // The ring is still in liveStaticIDs and no longer visible there, yet it is hit: outside a
    // presentation these lists do not count.
    f.store->visibleLiveStaticIDs.clear();
    EXPECT_TRUE(hitKind(*f.store, {0.5, 0.5}));
}

TEST(FrontmostMaterial, GhostPoseBoxes) {
    GhostReplayRenderer::Pose pose;
    pose.sample.foot = {0.5, 0.9};
    pose.sample.rect = {{0.45, 0.6}, {0.55, 0.9}};
    pose.foot = {0.3, 0.9}; // drawn 0.2 to the left, at half size
    pose.scale = 0.5;
    const QSizeF canvas(1280, 720);
    const struct {
        double opacity;
        Point click;
        bool hit;
    } cases[] = {
        {1, {0.3, 0.8}, true},
        {1, {0.5, 0.8}, false},                // where the pose was cut from
        {1, {0.275 - 2.0 / 1280, 0.8}, true},  // inside the 3-point growth
        {1, {0.275 - 4.0 / 1280, 0.8}, false}, // beyond it
        {0.02, {0.3, 0.8}, false},             // faint poses are never hit
        {0.021, {0.3, 0.8}, true},
    };
    for (const auto& c : cases) {
        pose.opacity = c.opacity;
        EXPECT_EQ(ghostPoseContains(pose, c.click, canvas), c.hit) << c.opacity << " " << c.click.x;
    }
}

} // namespace frontmost_material_test
} // namespace zb
