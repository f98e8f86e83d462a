/*
 * Checks how size keys and tracks of a graphic turn into plain values at one frame. Keys are
 * written with setTrackingSize and read with trackingSize. evaluatedTrackingGraphic puts the
 * resulting sizes into a copy that keeps its tracks, while frozenTrackingGraphic also fixes the
 * positions and removes the tracks, or returns nothing when too few positions are left. Stored
 * graphics are the input, and the tests compare the copies with them to see what was carried over.
 */
#include "tracking/TrackingEvaluation.h"

#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace zb {
namespace tracking_evaluation_test {

using test::straightTrack;
using test::trackedGraphic;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Keeps the pairs in the order given, so an expected list also checks that the keys are sorted by
// frame.
std::vector<TrackingSizeKey> keys(std::vector<std::pair<std::int64_t, double>> pairs) {
    std::vector<TrackingSizeKey> out;
    for (auto [frame, size] : pairs)
        out.push_back({.frame = frame, .size = size});
    return out;
}

// Between two keys the size changes linearly, and outside them the nearest key holds. At 12.5, a
// quarter of the way from 1 to 2, it is 1.25. NaN gives the first key's size.
TEST(TrackingEvaluation, TrackingSize) {
    Graphic g = trackedGraphic(GraphicKind::ring, straightTrack(0, {0.5, 0.5}, 100, {0.5, 0.5}));
    g.size = 1.7;
    EXPECT_EQ(trackingSize(g, 15), 1.7);
    // A list that is present but empty must act like a missing one, or the lookup would read a
    // first key that isn't there.
    g.trackingSizeKeys = std::vector<TrackingSizeKey>{};
    EXPECT_EQ(trackingSize(g, 15), 1.7);

    g.trackingSizeKeys = keys({{10, 1}, {20, 2}});
    const std::pair<double, double> cases[] = {
        {5, 1}, {10, 1}, {12.5, 1.25}, {15, 1.5}, {20, 2}, {25, 2}, {nan, 1},
    };
    for (auto [frame, size] : cases)
        EXPECT_DOUBLE_EQ(trackingSize(g, frame), size) << frame;

    // The frame falls in the second interval, halfway from 2 down to 0.5. Using the first pair for
    // every frame would give 2.
    g.trackingSizeKeys = keys({{10, 1}, {20, 2}, {40, 0.5}});
    EXPECT_DOUBLE_EQ(trackingSize(g, 30), 1.25);
}

// Keys are accepted from 0.2 to 4, both included, on manual tracks and within the track's span,
// whose first and last frames count too. A refused call leaves the graphic as it was.
TEST(TrackingEvaluation, SettingSizeKeys) {
    // A manual track from frame 10, held to 60.
    Graphic manual = trackedGraphic(GraphicKind::ring, RingTrack::manual(10, 60, {0.5, 0.5}));
    manual.size = 1.5;
    const Graphic automatic =
        trackedGraphic(GraphicKind::ring, straightTrack(10, {0.5, 0.5}, 60, {0.5, 0.5}));

    const struct {
        const char* name;
        // The untracked row binds this reference to a temporary. Brace initialization extends its
        // life to that of the array; passing it through a constructor would not.
        const Graphic& graphic;
        std::int64_t frame;
        double size;
    } refused[] = {
        {"below 0.2", manual, 50, 0.19},
        {"above 4", manual, 50, 4.01},
        {"NaN", manual, 50, nan},
        {"infinite", manual, 50, std::numeric_limits<double>::infinity()},
        {"before the track", manual, 9, 2},
        {"after the requested end", manual, 61, 2},
        {"automatic track", automatic, 50, 2},
        {"untracked", test::graphic(GraphicKind::ring), 50, 2},
    };
    for (const auto& c : refused) {
        Graphic g = c.graphic;
        EXPECT_FALSE(setTrackingSize(g, c.frame, c.size)) << c.name;
        EXPECT_EQ(g, c.graphic) << c.name;
    }

    // The first key also keys the stored size where the track starts, so nothing before the
    // new key changes; the stored size stays the base.
    Graphic g = manual;
    EXPECT_TRUE(setTrackingSize(g, 50, 4));
    EXPECT_EQ(g.trackingSizeKeys, keys({{10, 1.5}, {50, 4}}));
    EXPECT_EQ(g.size, 1.5);
    // Halfway between the keys at 10 and 50: 1.5 + 0.5 * (4 - 1.5) = 2.75.
    EXPECT_DOUBLE_EQ(trackingSize(g, 30), 2.75);

    EXPECT_TRUE(setTrackingSize(g, 30, 0.2)); // sorted in
    EXPECT_TRUE(setTrackingSize(g, 50, 2));   // replaces the key at its frame
    EXPECT_TRUE(setTrackingSize(g, 60, 1));   // the last frame of the span
    EXPECT_EQ(g.trackingSizeKeys, keys({{10, 1.5}, {30, 0.2}, {50, 2}, {60, 1}}));

    // A key at the first frame replaces the one standing for the stored size.
    Graphic atStart = manual;
    EXPECT_TRUE(setTrackingSize(atStart, 10, 3));
    // One key remains, not two at the same frame, which would leave an interval of length zero.
    EXPECT_EQ(atStart.trackingSizeKeys, keys({{10, 3}}));
}

// The allowed span runs from the earliest start to the latest end of the tracks, here 5 to 80, so
// frames 4 and 81 are refused. The key for the stored size goes to 5, where the second end starts,
// not to 20, where the main track does.
TEST(TrackingEvaluation, SizeKeySpanCoversEveryTrack) {
    // A manually tracked arrow: its ends start at 20 and 5 and are held to 40 and 80.
    Graphic arrow = trackedGraphic(GraphicKind::arrow, RingTrack::manual(20, 40, {0.2, 0.2}));
    arrow.teamTracks = std::vector<RingTrack>{RingTrack::manual(5, 80, {0.8, 0.8})};
    arrow.points = {{0.2, 0.2}, {0.8, 0.8}};
    arrow.size = 1;
    for (const std::int64_t frame : {4, 81}) {
        Graphic g = arrow;
        EXPECT_FALSE(setTrackingSize(g, frame, 2)) << frame;
    }
    Graphic g = arrow;
    EXPECT_TRUE(setTrackingSize(g, 80, 2));
    EXPECT_EQ(g.trackingSizeKeys, keys({{5, 1}, {80, 2}}));
}

TEST(TrackingEvaluation, SizeKeyLimit) {
    Graphic g = trackedGraphic(GraphicKind::ring, RingTrack::manual(0, 300'000, {0.5, 0.5}));
    std::vector<TrackingSizeKey> full;
    // Keys at even frames leave frame 1 free for a new key and put an existing one at frame 2, in
    // position 1. Both frames lie in the track's span, so the refusal can come only from the
    // limit.
    for (std::int64_t f = 0; f < static_cast<std::int64_t>(maxTrackingSizeKeys); ++f)
        full.push_back({2 * f, 1});
    g.trackingSizeKeys = full;
    const Graphic before = g;
    EXPECT_FALSE(setTrackingSize(g, 1, 2)); // one more would pass the limit
    EXPECT_EQ(g, before);
    EXPECT_TRUE(setTrackingSize(g, 2, 2)); // a key at an existing frame is replaced
    EXPECT_EQ(g.trackingSizeKeys->size(), maxTrackingSizeKeys);
    EXPECT_EQ((*g.trackingSizeKeys)[1], (TrackingSizeKey{2, 2}));
}

// The light grows by the ratio of the evaluated size to the stored size: 100 * 3 / 2 = 150. A
// light height that isn't set stays unset.
TEST(TrackingEvaluation, EvaluatedCopyScalesTheLightWithTheSize) {
    Graphic spot = trackedGraphic(GraphicKind::spotlight, straightTrack(0, {0.5, 0.5}, 100, {0.5, 0.5}));
    spot.size = 2;
    spot.lightWidth = 100;
    spot.trackingSizeKeys = keys({{0, 2}, {50, 3}});

    const Graphic at50 = evaluatedTrackingGraphic(spot, 50);
    EXPECT_DOUBLE_EQ(at50.size, 3);
    EXPECT_DOUBLE_EQ(*at50.lightWidth, 150);
    EXPECT_FALSE(at50.lightHeight);
    // Positions and keys stay: drawing places the copy itself.
    EXPECT_EQ(at50.points, spot.points);
    EXPECT_EQ(at50.trackingSizeKeys, spot.trackingSizeKeys);
    EXPECT_EQ(at50.ringTrack, spot.ringTrack);

    const Graphic at0 = evaluatedTrackingGraphic(spot, 0);
    // At frame 0 the key equals the stored size, so the ratio is 1 and nothing may differ.
    EXPECT_EQ(at0, spot);

    // A stored size of 0 gives no ratio to scale by.
    spot.size = 0;
    spot.lightHeight = 80;
    const Graphic zero = evaluatedTrackingGraphic(spot, 50);
    // Dividing by the stored 0 would make the light infinite, so both measures stay as stored.
    EXPECT_EQ(zero.lightWidth, 100);
    EXPECT_EQ(zero.lightHeight, 80);
}

TEST(TrackingEvaluation, EvaluatedTeamRingTakesMemberSizesAtTheFrame) {
    Graphic team = trackedGraphic(GraphicKind::teamRing, straightTrack(0, {0.2, 0.5}, 200, {0.2, 0.5}));
    team.teamTracks = std::vector<RingTrack>{straightTrack(0, {0.6, 0.5}, 200, {0.6, 0.5})};
    team.points = {{0.2, 0.5}, {0.6, 0.5}};
    team.teamRingSizes = std::vector<double>{1.5, 2};
    // One list of keys per member, in member order. The first list is empty, so that member keeps
    // its stored 1.5. The second goes from 1 to 2 and gives 1.5 at frame 150, in place of the
    // stored 2.
    team.teamRingSizeKeys = std::vector<std::vector<TrackingSizeKey>>{{}, keys({{100, 1}, {200, 2}})};

    const Graphic at150 = evaluatedTrackingGraphic(team, 150);
    EXPECT_EQ(at150.teamRingSizes, (std::vector<double>{1.5, 1.5}));
    // The member keys are dropped once their sizes are filled in, while a graphic's own size keys
    // stay on the evaluated copy.
    EXPECT_FALSE(at150.teamRingSizeKeys);

    // Other kinds keep their member fields as stored.
    Graphic ring = team;
    ring.kind = GraphicKind::ring;
    EXPECT_EQ(evaluatedTrackingGraphic(ring, 150).teamRingSizeKeys, team.teamRingSizeKeys);
}

TEST(TrackingEvaluation, FrozenCopy) {
    const RingTrack track = straightTrack(100, {0.2, 0.5}, 200, {0.4, 0.5}); // (0.3, 0.5) at 150
    const RingTrack other = straightTrack(100, {0.6, 0.3}, 200, {0.8, 0.3}); // (0.7, 0.3) at 150
    const RingTrack ended = straightTrack(100, {0.5, 0.9}, 120, {0.5, 0.9});

    // Takes the graphic by value, so each case changes its own copy. The points, one per track,
    // all get 0.5, 0.5, a place none of the tracks has at frame 150, so a point that was stored
    // rather than read from its track is noticed.
    const auto withTeamTracks = [](Graphic g, std::vector<RingTrack> more) {
        g.teamTracks = std::move(more);
        // Counts the stored tracks, because the parameter was moved from on the line before.
        g.points.resize(1 + g.teamTracks->size(), Point{0.5, 0.5});
        return g;
    };
    Graphic spot = trackedGraphic(GraphicKind::spotlight, track);
    spot.trackedLightOffset = Point{0.05, -0.1};

    struct Case {
        const char* name;
        Graphic graphic;
        std::optional<std::vector<Point>> points; // none: no frozen copy
    };
    // How many positions must remain depends on the kind. Arrow and line need both ends, space
    // still works with two points, and a team ring goes on with the members it has, in their
    // order. Trail and ghost replay get no frozen copy even when their track covers the frame.
    const Case cases[] = {
        {"untracked ring", test::graphic(GraphicKind::ring), std::nullopt},
        {"ring after its samples", trackedGraphic(GraphicKind::ring, ended), std::nullopt},
        {"ring on its track", trackedGraphic(GraphicKind::ring, track), std::vector<Point>{{0.3, 0.5}}},
        {"trail", trackedGraphic(GraphicKind::trail, track), std::nullopt},
        {"ghost replay", test::ghostReplay(track, 100, 200), std::nullopt},
        {"spotlight moved by its offset", spot, std::vector<Point>{{0.35, 0.4}}},
        {"arrow with both ends", withTeamTracks(trackedGraphic(GraphicKind::arrow, track), {other}),
         std::vector<Point>{{0.3, 0.5}, {0.7, 0.3}}},
        {"arrow with one end lost", withTeamTracks(trackedGraphic(GraphicKind::arrow, track), {ended}),
         std::nullopt},
        {"line with one end lost", withTeamTracks(trackedGraphic(GraphicKind::line, track), {ended}),
         std::nullopt},
        {"space with two of three points",
         withTeamTracks(trackedGraphic(GraphicKind::space, track), {ended, other}),
         std::vector<Point>{{0.3, 0.5}, {0.7, 0.3}}},
        {"team ring without a member",
         withTeamTracks(trackedGraphic(GraphicKind::teamRing, track), {ended, other}),
         std::vector<Point>{{0.3, 0.5}, {0.7, 0.3}}},
        {"team ring with no member left", trackedGraphic(GraphicKind::teamRing, ended), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto frozen = frozenTrackingGraphic(c.graphic, 150);
        ASSERT_EQ(frozen.has_value(), c.points.has_value()) << c.name;
        // The check above has shown that both are empty here, so there are no points to compare.
        if (!frozen) continue;
        ASSERT_EQ(frozen->points.size(), c.points->size()) << c.name;
        for (std::size_t i = 0; i < c.points->size(); ++i) {
            EXPECT_NEAR(frozen->points[i].x, (*c.points)[i].x, 1e-12) << c.name << " point " << i;
            EXPECT_NEAR(frozen->points[i].y, (*c.points)[i].y, 1e-12) << c.name << " point " << i;
        }
        EXPECT_EQ(frozen->id, c.graphic.id) << c.name;
        EXPECT_EQ(frozen->kind, c.graphic.kind) << c.name;
        EXPECT_FALSE(frozen->ringTrack) << c.name;
        EXPECT_FALSE(frozen->teamTracks) << c.name;
        // The offset is already part of the point, 0.3 + 0.05 and 0.5 - 0.1; leaving it set would
        // move the light twice.
        EXPECT_FALSE(frozen->trackedLightOffset) << c.name;
    }
}

// A frozen copy holds the size of its frame, 2 halfway between 1 and 3, and no keys that could
// change it. Trail and entrance are switched off explicitly, while the look, such as the opacity,
// is kept.
TEST(TrackingEvaluation, FrozenCopyNeitherMovesNorAnimates) {
    Graphic ring = trackedGraphic(GraphicKind::ring, straightTrack(100, {0.2, 0.5}, 200, {0.4, 0.5}));
    ring.size = 1;
    ring.trackingSizeKeys = keys({{100, 1}, {200, 3}});
    ring.trailEnabled = true;
    ring.entranceEnabled = true;
    ring.opacity = 0.7;

    const auto frozen = frozenTrackingGraphic(ring, 150);
    ASSERT_TRUE(frozen);
    EXPECT_DOUBLE_EQ(frozen->size, 2);
    EXPECT_FALSE(frozen->trackingSizeKeys);
    EXPECT_EQ(frozen->trailEnabled, false);
    EXPECT_EQ(frozen->entranceEnabled, false);
    EXPECT_EQ(frozen->opacity, 0.7);

    Graphic team = ring;
    team.kind = GraphicKind::teamRing;
    // This member's track ends at 140, so at frame 150 only the first member is left.
    team.teamTracks = std::vector<RingTrack>{straightTrack(100, {0.6, 0.3}, 140, {0.8, 0.3})};
    team.points = {{0.5, 0.5}, {0.5, 0.5}};
    team.teamLine = true;
    team.teamFill = true;
    team.teamRingSizeKeys = std::vector<std::vector<TrackingSizeKey>>{keys({{100, 1}, {200, 2}}), {}};
    const auto frozenTeam = frozenTrackingGraphic(team, 150);
    ASSERT_TRUE(frozenTeam);
    EXPECT_EQ(frozenTeam->points.size(), 1u);
    // The sizes shrink along with the points: one entry for the remaining member, 1.5 from its
    // keys of 1 and 2. An entry for the lost member would no longer match a point.
    EXPECT_EQ(frozenTeam->teamRingSizes, std::vector<double>{1.5});
    EXPECT_FALSE(frozenTeam->teamRingSizeKeys);
    // A missing member breaks the shape that joins them.
    EXPECT_EQ(frozenTeam->teamLine, false);
    EXPECT_EQ(frozenTeam->teamFill, false);
}

} // namespace tracking_evaluation_test
} // namespace zb
