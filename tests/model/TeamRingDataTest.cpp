/*
 * Exercises the rules for a graphic that holds several ring members: counting, colouring, sizing,
 * adding and removing them, and picking those shown at a frame. A member is spread over parallel
 * data. The track of member 0 is ringTrack and that of member i is teamTracks[i - 1], while
 * points, colours, sizes and size keys are indexed by member and may be shorter than the member
 * count. Helpers build untracked, automatic and manual rings, and the tests then compare these
 * arrays after a call. A refused edit must leave the graphic equal to what it was.
 */
#include "model/Graphic.h"
#include "support/ProjectFixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace zb {
namespace team_ring_data_test {

// NaN compares false with everything, so it slips through range checks that only look for values
// too low or too high.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// These colours are spelled out here instead of being taken from the model, so a changed default
// there shows up as a failure.
const RGB kWhite{1, 1, 1};
const RGB kManToManRed{1, 0.12, 0.08};
const RGB kMint{0.7, 1, 0.22}; // a rotating ring without a movie

// Both samples have the same foot, so the position stays constant and only the frame range
// matters. The order of from and to is not checked, which lets a test build an invalid track with
// track(50, 10).
RingTrack track(std::int64_t from, std::int64_t to, Point foot = {0.5, 0.5}, bool manual = false) {
    RingTrack t;
    t.samples = {{from, foot, std::nullopt}, {to, foot, std::nullopt}};
    t.requestedEnd = to;
    // Has to follow the filling of samples, or the key list would be present but empty. The
    // presence of these keys is what makes a track manual in these tests.
    if (manual) t.manualKeys = t.samples;
    return t;
}

RingTrack manualTrack(std::int64_t from, std::int64_t to, Point foot = {0.5, 0.5}) {
    return track(from, to, foot, true);
}

Graphic teamRing(std::vector<Point> points) {
    Graphic g = test::graphic(GraphicKind::teamRing);
    // Replaces whatever points the fixture brings, so an untracked ring has exactly as many
    // members as the list has points.
    g.points = std::move(points);
    return g;
}

// Needs at least one track, since front() on an empty vector is undefined. Each point is the start
// of its member's track, so points and tracks agree from the outset.
Graphic trackedTeamRing(std::vector<RingTrack> tracks) {
    Graphic g = teamRing({});
    for (const auto& t : tracks)
        g.points.push_back(t.samples.front().foot);
    g.ringTrack = tracks.front();
    // With a single track the range is empty, and the team list is then present but empty, which
    // is not the same as absent.
    g.teamTracks = std::vector<RingTrack>(tracks.begin() + 1, tracks.end());
    return g;
}

TEST(TeamRingData, MemberCount) {
    EXPECT_EQ(test::graphic(GraphicKind::ring).teamRingCount(), 0);
    EXPECT_EQ(teamRing(std::vector<Point>(5, {0.5, 0.5})).teamRingCount(), 5);
    Graphic tracked = trackedTeamRing({track(0, 10), track(0, 10), track(0, 10)});
    // Five points against three tracks: once a ring is tracked, the tracks decide the count. An
    // untracked ring is counted by its points, and a man-to-man pair counts as two even without
    // tracks.
    tracked.points = std::vector<Point>(5, {0.5, 0.5});
    EXPECT_EQ(tracked.teamRingCount(), 3);
    EXPECT_EQ(test::graphic(GraphicKind::manToMan).teamRingCount(), 2);
}

TEST(TeamRingData, MemberColours) {
    Graphic pair = test::graphic(GraphicKind::manToMan);
    EXPECT_EQ(pair.memberRingColor(0), kWhite);
    EXPECT_EQ(pair.memberRingColor(1), kManToManRed);
    // A tint replaces the built-in white of member 0 as long as no member colours are stored.
    pair.ringTintRGB = RGB{0, 0, 1};
    EXPECT_EQ(pair.memberRingColor(0), (RGB{0, 0, 1}));

    Graphic ring = teamRing({{0.1, 0.1}, {0.2, 0.2}});
    EXPECT_EQ(ring.memberRingColor(1), kMint);
    ring.memberRingColors = std::vector<RGB>{RGB{1, 0, 0}}; // shorter than the members
    EXPECT_EQ(ring.memberRingColor(0), (RGB{1, 0, 0}));
    EXPECT_EQ(ring.memberRingColor(1), kMint);
    // A negative index falls back to the default like one past the end, instead of reading outside
    // the list.
    EXPECT_EQ(ring.memberRingColor(-1), kMint);
}

TEST(TeamRingData, MemberSizeFollowsItsKeys) {
    Graphic g = teamRing({{0.1, 0.1}, {0.2, 0.2}});
    g.teamRingSizes = std::vector<double>{1.5};
    // Member 1 grows from 1.0 at frame 100 to 2.0 at frame 200. Between keys the size is linear,
    // so frame 125.5 gives 1 + 25.5 / 100 = 1.255. Before the first key and after the last, the
    // nearest key's size holds.
    g.teamRingSizeKeys = std::vector<std::vector<TrackingSizeKey>>{{}, {{100, 1.0}, {200, 2.0}}};
    struct Case {
        std::int64_t member;
        std::optional<double> frame;
        double size;
    } cases[] = {
        {0, std::nullopt, 1.5}, {0, 150.0, 1.5}, // no keys: the static size
        {1, std::nullopt, 1.0},                  // no static entry: 1
        {1, 150.0, 1.5},        {1, 90.0, 1.0},  {1, 250.0, 2.0}, {1, 100.0, 1.0},
        {1, 125.5, 1.255},      {1, kNaN, 1.0},  {5, 150.0, 1.0},
    };
    // The -1 only labels a case without a frame in the failure message.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(g.teamRingScale(c.member, c.frame), c.size)
            << c.member << " at " << c.frame.value_or(-1);
}

TEST(TeamRingData, AppendRefusals) {
    const RingTrack automatic = track(0, 100);
    // The table covers four rules. A ring holds at most 64 members. An untracked point may lie
    // somewhat outside the frame, so -2 passes and -4 does not, while a tracked one must lie
    // inside. Members are either all tracked or all untracked, apart from the first, which
    // decides. Manual and automatic tracks do not mix.
    struct Case {
        const char* name;
        Graphic graphic;
        Point point;
        std::optional<RingTrack> track;
        bool added;
    } cases[] = {
        {"64th member", teamRing(std::vector<Point>(63, {0.5, 0.5})), {0.5, 0.5}, std::nullopt, true},
        {"65th member", teamRing(std::vector<Point>(64, {0.5, 0.5})), {0.5, 0.5}, std::nullopt, false},
        {"untracked x = -2", teamRing({{0.5, 0.5}}), {-2, 0.5}, std::nullopt, true},
        {"untracked x = -4", teamRing({{0.5, 0.5}}), {-4, 0.5}, std::nullopt, false},
        {"untracked NaN", teamRing({{0.5, 0.5}}), {kNaN, 0.5}, std::nullopt, false},
        {"tracked member to an untracked ring", teamRing({{0.5, 0.5}}), {0.5, 0.5}, automatic, false},
        {"first member with a track", teamRing({}), {0.5, 0.5}, automatic, true},
        {"tracked point off frame", teamRing({}), {1.5, 0.5}, automatic, false},
        {"untracked member to a tracked ring", trackedTeamRing({automatic}), {0.5, 0.5}, std::nullopt, false},
        {"invalid track", trackedTeamRing({automatic}), {0.5, 0.5}, track(50, 10), false},
        {"manual track to an automatic ring",
         trackedTeamRing({automatic}),
         {0.5, 0.5},
         manualTrack(0, 100),
         false},
        {"automatic track to a manual ring",
         trackedTeamRing({manualTrack(0, 100)}),
         {0.5, 0.5},
         automatic,
         false},
        {"manual track to a manual ring",
         trackedTeamRing({manualTrack(0, 100)}),
         {0.5, 0.5},
         manualTrack(5, 50),
         true},
        {"member of a man-to-man pair",
         test::graphic(GraphicKind::manToMan),
         {0.5, 0.5},
         std::nullopt,
         false},
    };
    for (auto& c : cases) {
        // The call works on a copy, so c.graphic stays as the state before it.
        Graphic g = c.graphic;
        // After a refusal the whole graphic is compared, not just its count, so a point or colour
        // stored before the refusal was decided would be noticed.
        EXPECT_EQ(g.appendTeamRing(c.point, c.track), c.added) << c.name;
        if (c.added)
            EXPECT_EQ(g.teamRingCount(), c.graphic.teamRingCount() + 1) << c.name;
        else
            EXPECT_EQ(g, c.graphic) << c.name;
    }
}

TEST(TeamRingData, AppendKeepsTheMemberArraysInStep) {
    Graphic g = teamRing({{0.1, 0.1}, {0.2, 0.2}});
    g.ringTintRGB = RGB{0, 1, 0};
    g.memberRingColors = std::vector<RGB>{RGB{1, 0, 0}};
    ASSERT_TRUE(g.appendTeamRing({0.3, 0.3}, std::nullopt));
    EXPECT_EQ(g.points.size(), 3u);
    // One colour was stored for two members. Member 1 is filled in with the tint it was already
    // showing, and the new member gets the tint too, which makes three entries for three members.
    EXPECT_EQ(g.memberRingColors, (std::vector<RGB>{{1, 0, 0}, {0, 1, 0}, {0, 1, 0}}));
    // No sizes were stored before, so each of the three members gets the neutral size 1.
    EXPECT_EQ(g.teamRingSizes, (std::vector<double>{1, 1, 1}));
    EXPECT_FALSE(g.teamRingSizeKeys.has_value()); // every list empty: stored as absent
    EXPECT_FALSE(g.ringTrack.has_value());

    // The first tracked member makes the ring tracked, with an empty (not absent) team list.
    Graphic empty = teamRing({});
    ASSERT_TRUE(empty.appendTeamRing({0.4, 0.6}, track(0, 50)));
    EXPECT_EQ(empty.ringTrack, track(0, 50));
    EXPECT_EQ(empty.teamTracks, std::vector<RingTrack>{});
    EXPECT_EQ(empty.points, (std::vector<Point>{{0.4, 0.6}}));

    // Tracked members without a stored point take the start of their track.
    Graphic tracked = trackedTeamRing({track(0, 50, {0.1, 0.2}), track(10, 50, {0.3, 0.4})});
    tracked.points = {{0.9, 0.9}};
    tracked.teamRingSizeKeys = std::vector<std::vector<TrackingSizeKey>>{{{0, 2}}};
    // The ring starts with two tracks, one point and one key list. The append has to fill the gaps
    // of member 1 before adding member 2, or the new point would land in the place of member 1.
    ASSERT_TRUE(tracked.appendTeamRing({0.5, 0.5}, track(20, 50)));
    EXPECT_EQ(tracked.points, (std::vector<Point>{{0.9, 0.9}, {0.3, 0.4}, {0.5, 0.5}}));
    EXPECT_EQ(tracked.tracks().size(), 3u);
    EXPECT_EQ(tracked.teamTracks->back(), track(20, 50));
    EXPECT_EQ(tracked.teamRingSizeKeys, (std::vector<std::vector<TrackingSizeKey>>{{{0, 2}}, {}, {}}));
}

TEST(TeamRingData, RemoveRefusals) {
    // A ring keeps at least one member and a pair keeps both of its own. With two members, index 2
    // is the first one past the end.
    struct Case {
        const char* name;
        Graphic graphic;
        std::int64_t member;
    } cases[] = {
        {"the only member", teamRing({{0.5, 0.5}}), 0},
        {"a man-to-man member", test::graphic(GraphicKind::manToMan), 0},
        {"past the last member", teamRing({{0.1, 0.1}, {0.2, 0.2}}), 2},
        {"negative index", teamRing({{0.1, 0.1}, {0.2, 0.2}}), -1},
    };
    for (auto& c : cases) {
        Graphic g = c.graphic;
        EXPECT_FALSE(g.removeTeamRing(c.member)) << c.name;
        EXPECT_EQ(g, c.graphic) << c.name;
    }
}

TEST(TeamRingData, RemoveShiftsEveryMemberArray) {
    Graphic g =
        trackedTeamRing({track(0, 100, {0.1, 0.1}), track(0, 100, {0.2, 0.2}), track(0, 100, {0.3, 0.3})});
    g.points.resize(2); // member 2 has no stored point
    g.memberRingColors = std::vector<RGB>{RGB{1, 0, 0}};
    g.teamRingSizes = std::vector<double>{2, 3};
    // Member 0 has its track in ringTrack, so removing it must move the first team track there as
    // well as shorten the list.
    ASSERT_TRUE(g.removeTeamRing(0));
    EXPECT_EQ(g.ringTrack, track(0, 100, {0.2, 0.2})); // the former member 1
    EXPECT_EQ(g.teamTracks, std::vector{track(0, 100, {0.3, 0.3})});
    EXPECT_EQ(g.points, (std::vector<Point>{{0.2, 0.2}, {0.3, 0.3}}));
    // The only stored colour belonged to the removed member. The two that remain had none and are
    // filled with the default.
    EXPECT_EQ(g.memberRingColors, (std::vector<RGB>{kMint, kMint}));
    // The sizes 2 and 3 covered members 0 and 1, and member 2 counted as 1. Without member 0 that
    // leaves 3 and 1.
    EXPECT_EQ(g.teamRingSizes, (std::vector<double>{3, 1}));

    // Indices have shifted, so this removes the former member 2 and leaves the former member 1 as
    // the whole ring.
    ASSERT_TRUE(g.removeTeamRing(1));
    EXPECT_EQ(g.teamTracks, std::vector<RingTrack>{}); // one track left: an empty list
    EXPECT_EQ(g.teamRingCount(), 1);
}

TEST(TeamRingData, RemoveLimitsTheSizeKeysToTheRemainingTracks) {
    Graphic g = trackedTeamRing({manualTrack(40, 200), manualTrack(60, 300)});
    // One flat list for the whole ring, unlike teamRingSizeKeys, which has a list for each member.
    // Removing the track that runs to 300 leaves the range 40 to 200, so the keys at 250 and 300
    // fall outside it.
    g.trackingSizeKeys = std::vector<TrackingSizeKey>{{40, 1}, {250, 2}, {300, 3}};
    g.teamRingSizeKeys = std::vector<std::vector<TrackingSizeKey>>{{}, {{60, 2}}};
    ASSERT_TRUE(g.removeTeamRing(1));
    ASSERT_TRUE(g.trackingSizeKeys.has_value());
    // An assertion, because the lines below index into the list.
    ASSERT_EQ(g.trackingSizeKeys->size(), 2u);
    EXPECT_EQ((*g.trackingSizeKeys)[0], (TrackingSizeKey{40, 1}));
    EXPECT_EQ((*g.trackingSizeKeys)[1].frame, 200);
    // Frame 200 lies 160 of the 210 frames from the key at 40 to the key at 250, so the new end
    // key has a size of about 1.76. Simply dropping the later keys would have left the size at 1
    // up to the end.
    EXPECT_DOUBLE_EQ((*g.trackingSizeKeys)[1].size, 1 + 160.0 / 210.0); // the size there before
    EXPECT_FALSE(g.teamRingSizeKeys.has_value());                       // only the removed member had keys

    // A key list that starts inside the remaining range gets a key at its start.
    Graphic late = trackedTeamRing({manualTrack(40, 200), manualTrack(10, 300)});
    late.trackingSizeKeys = std::vector<TrackingSizeKey>{{10, 1}, {100, 3}, {300, 3}};
    ASSERT_TRUE(late.removeTeamRing(1));
    ASSERT_EQ(late.trackingSizeKeys->size(), 3u);
    EXPECT_EQ((*late.trackingSizeKeys)[0].frame, 40);
    // Frame 40 lies 30 of the 90 frames between the keys at 10 and 100, while the size grows by 2,
    // which gives about 1.67. The key at 100 stays, and the one at 300 is replaced by one at 200.
    EXPECT_DOUBLE_EQ((*late.trackingSizeKeys)[0].size, 1 + 2 * 30.0 / 90.0);
    EXPECT_EQ((*late.trackingSizeKeys)[2], (TrackingSizeKey{200, 3}));
}

TEST(TeamRingData, SetScale) {
    Graphic g = teamRing({{0.1, 0.1}, {0.2, 0.2}});
    // A refused size must not even create the list. The limits lie between these values and the
    // 0.2 and 4 accepted below.
    for (const double bad : {0.1, 5.0, kNaN}) {
        g.setTeamRingScale(bad, 0, std::nullopt);
        EXPECT_FALSE(g.teamRingSizes.has_value()) << bad;
    }
    g.setTeamRingScale(2, 2, std::nullopt); // no member 2
    EXPECT_FALSE(g.teamRingSizes.has_value());
    g.setTeamRingScale(4, 1, std::nullopt);
    // Member 0 is filled in with 1, the size it had without an entry, so giving member 1 a size
    // does not change its neighbour.
    EXPECT_EQ(g.teamRingSizes, (std::vector<double>{1, 4}));

    // With a frame on an automatically tracked ring the static size changes.
    Graphic automatic = trackedTeamRing({track(0, 100), track(0, 100)});
    automatic.setTeamRingScale(0.2, 0, 50);
    EXPECT_EQ(automatic.teamRingSizes, (std::vector<double>{0.2, 1}));
    EXPECT_FALSE(automatic.teamRingSizeKeys.has_value());
}

TEST(TeamRingData, SetScaleAtAFrameOfAManualTrackMakesKeys) {
    Graphic g = trackedTeamRing({manualTrack(0, 300), manualTrack(40, 300)});
    g.teamRingSizes = std::vector<double>{1, 1.2};
    g.setTeamRingScale(2.0, 1, 100);
    // The first key of a member brings a second one at the start of its track, frame 40, holding
    // the static size 1.2. With the key at 100 alone, the new size would apply to the earlier
    // frames too.
    const std::vector<std::vector<TrackingSizeKey>> expected{{}, {{40, 1.2}, {100, 2.0}}};
    EXPECT_EQ(g.teamRingSizeKeys, expected);
    EXPECT_EQ(g.teamRingSizes, (std::vector<double>{1, 1.2})); // the static size stays
    // Frame 70 is halfway from 40 to 100, so the size is halfway from 1.2 to 2.0. After the last
    // key its size holds.
    EXPECT_DOUBLE_EQ(g.teamRingScale(1, 70), 1.6);
    EXPECT_DOUBLE_EQ(g.teamRingScale(1, 250), 2.0);

    // A key at the same frame is replaced; keys stay sorted.
    g.setTeamRingScale(3.0, 1, 100);
    g.setTeamRingScale(1.5, 1, 60);
    EXPECT_EQ(g.teamRingSizeKeys->at(1), (std::vector<TrackingSizeKey>{{40, 1.2}, {60, 1.5}, {100, 3.0}}));

    // Frames outside the member's track change nothing.
    const Graphic before = g;
    // The track runs from 40 to 300, so 39 and 301 are the nearest frames outside it at either
    // end.
    g.setTeamRingScale(2.0, 1, 39);
    g.setTeamRingScale(2.0, 1, 301);
    EXPECT_EQ(g, before);
}

TEST(TeamRingData, SetColour) {
    Graphic g = teamRing({{0.1, 0.1}, {0.2, 0.2}, {0.3, 0.3}});
    // Four refusals: too few components, a component above 1, a component that is NaN, and index 3
    // in a ring of three. None of them may create the colour list.
    g.setMemberRingColor(RGB{1, 0}, 0);
    g.setMemberRingColor(RGB{1.2, 0, 0}, 0);
    g.setMemberRingColor(RGB{kNaN, 0, 0}, 0);
    g.setMemberRingColor(RGB{1, 0, 0}, 3);
    EXPECT_FALSE(g.memberRingColors.has_value());
    g.setMemberRingColor(RGB{0, 0, 1}, 1);
    // The other members are stored with the default they were already showing, so their look does
    // not change. The pair below is filled in the same way with its own red.
    EXPECT_EQ(g.memberRingColors, (std::vector<RGB>{kMint, {0, 0, 1}, kMint}));

    Graphic pair = test::graphic(GraphicKind::manToMan);
    pair.setMemberRingColor(RGB{0, 1, 0}, 0);
    EXPECT_EQ(pair.memberRingColors, (std::vector<RGB>{{0, 1, 0}, kManToManRed}));
    Graphic ring = test::graphic(GraphicKind::ring);
    // A plain ring has no members, so the call stores nothing.
    ring.setMemberRingColor(RGB{0, 1, 0}, 0);
    EXPECT_FALSE(ring.memberRingColors.has_value());
}

TEST(TeamRingData, RenderedTeamRingShowsTheMembersOnScreen) {
    Graphic g =
        trackedTeamRing({track(0, 200, {0.1, 0.1}), track(0, 100, {0.2, 0.2}), track(0, 200, {0.3, 0.3})});
    g.teamLine = true;
    g.teamFill = true;
    g.teamRingSizes = std::vector<double>{1, 2, 3};
    g.memberRingColors = std::vector<RGB>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    const Graphic all = g.renderedTeamRing(50);
    // At frame 50 all three tracks are running, so nothing is left out and line and fill stay on.
    EXPECT_EQ(all.points.size(), 3u);
    EXPECT_EQ(all.teamLine, true);
    EXPECT_EQ(all.teamFill, true);

    const Graphic two = g.renderedTeamRing(150); // member 1's track has ended
    EXPECT_EQ(two.points, (std::vector<Point>{{0.1, 0.1}, {0.3, 0.3}}));
    // Sizes and colours are picked by member and not by position: the third member keeps its size
    // 3 and its blue although it is now the second point.
    EXPECT_EQ(two.teamRingSizes, (std::vector<double>{1, 3}));
    EXPECT_EQ(two.memberRingColors, (std::vector<RGB>{{1, 0, 0}, {0, 0, 1}}));
    // With a member missing, line and fill are switched off in the returned copy. The graphic
    // itself keeps them, as the method can be called on a const object.
    EXPECT_EQ(two.teamLine, false);
    EXPECT_EQ(two.teamFill, false);
    EXPECT_FALSE(two.teamRingSizeKeys.has_value());

    // A man-to-man pair always gets its colours; a team ring without stored colours none.
    Graphic pair = test::graphic(GraphicKind::manToMan);
    pair.ringTrack = track(0, 10, {0.1, 0.1});
    pair.teamTracks = std::vector{track(0, 10, {0.2, 0.2})};
    EXPECT_EQ(pair.renderedTeamRing(5).memberRingColors, (std::vector<RGB>{kWhite, kManToManRed}));
    g.memberRingColors.reset();
    EXPECT_FALSE(g.renderedTeamRing(50).memberRingColors.has_value());
    // Past the end of every track no points remain. The members do not linger at their last
    // position.
    EXPECT_TRUE(g.renderedTeamRing(500).points.empty());

    // Untracked members are returned as they are.
    const Graphic still = teamRing({{0.1, 0.1}});
    EXPECT_EQ(still.renderedTeamRing(5).points, still.points);
}

TEST(TeamRingData, TwoPointEndpoints) {
    Graphic arrow = test::graphic(GraphicKind::simpleArrow);
    arrow.ringTrack = track(0, 100, {0.1, 0.1});
    // The second end stops at frame 50, so frame 20 has both ends and frame 80 only the first. A
    // lone end gives no points at all, since two are needed.
    arrow.teamTracks = std::vector{track(0, 50, {0.9, 0.9})};
    EXPECT_EQ(arrow.renderedTwoPointTracking(20).points, (std::vector<Point>{{0.1, 0.1}, {0.9, 0.9}}));
    EXPECT_TRUE(arrow.renderedTwoPointTracking(80).points.empty()); // one end has left

    arrow.teamTracks->push_back(track(0, 100));
    EXPECT_TRUE(arrow.renderedTwoPointTracking(20).points.empty()); // not exactly two tracks

    const Graphic untracked = test::graphic(GraphicKind::simpleArrow);
    // Without tracks the frame plays no part, and the stored points come back unchanged.
    EXPECT_EQ(untracked.renderedTwoPointTracking(20).points, untracked.points);
}

TEST(TeamRingData, LightOffset) {
    Graphic light = test::graphic(GraphicKind::spotlight);
    light.trackedLightOffset = Point{0.1, -0.2};
    EXPECT_EQ(light.lightVisualOffset(), (Point{0, 0})); // not tracked
    light.ringTrack = track(0, 10);
    EXPECT_EQ(light.lightVisualOffset(), (Point{0.1, -0.2}));
    light.trackedLightOffset.reset();
    // A tracked light without a stored offset counts as not displaced.
    EXPECT_EQ(light.lightVisualOffset(), (Point{0, 0}));

    Graphic ring = test::graphic(GraphicKind::ring);
    ring.ringTrack = track(0, 10);
    ring.trackedLightOffset = Point{0.1, -0.2};
    // This ring has both a track and an offset and still yields zero, so the kind of graphic
    // decides as well.
    EXPECT_EQ(ring.lightVisualOffset(), (Point{0, 0}));
}

} // namespace team_ring_data_test
} // namespace zb
