/*
 * Checks the time queries and the edits of a Project's list of segments. The first tests ask for
 * durations, source frames, offsets, boundaries and story times. The later ones split clips,
 * insert or duplicate freezes and delete ranges, then compare frame ranges, ids, graphics and
 * marker owners. Frame ranges are half-open throughout: a clip of 100 to 400 shows frame 399 last.
 * Where an edit is refused, the whole project is compared with a copy taken before, so a partial
 * change also fails the test.
 */
#include "model/Model.h"
#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace zb {
namespace timeline_edits_test {

using test::freezeClip;
using test::markerOn;
using test::medium;
using test::timeline;
using test::videoClip;

// NaN compares false with every number, so a plain range check can let it through. The tables
// below fix which fallback it gets.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Clips of 10 s (25 fps video), 5 s (freeze) and 20 s (30 fps video): each clip's length must
// come from its own medium.
struct ThreeClips {
    // The media are declared before the project because member initializers run in declaration
    // order and the project's initializer reads both.
    Media pal = medium(25);
    Media ntsc = medium(30);
    // 250 frames at 25 fps give 10 s, the hold gives 5 s and 600 frames at 30 fps give 20 s. The
    // clips therefore start at 0, 10 and 15 s and the timeline ends at 35 s. Measured at 25 fps,
    // the last clip would wrongly take 24 s.
    Project project =
        timeline({pal, ntsc}, {videoClip(pal, 0, 250), freezeClip(pal, 40, 5), videoClip(ntsc, 600, 1200)});
};

// Leaves out the ids, since edits give new pieces fresh ones that an expected list can't name in
// advance.
std::vector<std::pair<std::int64_t, std::int64_t>> ranges(const Project& p) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (const Segment& s : p.segments)
        out.emplace_back(s.startFrame, s.endFrame);
    return out;
}

std::vector<GraphicKind> kinds(const Segment& s) {
    std::vector<GraphicKind> out;
    for (const Graphic& g : s.graphics)
        out.push_back(g.kind);
    return out;
}

// Keeps the order of the graphics, so one comparison checks both which of them survived and how
// they are stacked in the list.
std::vector<Uuid> ids(const Segment& s) {
    std::vector<Uuid> out;
    for (const Graphic& g : s.graphics)
        out.push_back(g.id);
    return out;
}

// A video clip lasts its frame count divided by the frame rate and by the speed: 300 frames at 30
// fps are 10 s, so 20 s at half speed and 5 s at double speed. The rate is the one passed in, as
// the 29.97 case on a 30 fps medium shows.
TEST(TimelineTiming, SegmentDuration) {
    const Media m = medium(30);
    EXPECT_DOUBLE_EQ(videoClip(m, 100, 400, 0.5).duration(30), 20);
    EXPECT_DOUBLE_EQ(videoClip(m, 100, 400, 2).duration(30), 5);
    EXPECT_DOUBLE_EQ(videoClip(m, 0, 3003, 1).duration(29.97), 3003 / 29.97);
    // A freeze lasts its hold whatever the frame rate.
    EXPECT_DOUBLE_EQ(freezeClip(m, 100, 3.5).duration(30), 3.5);
    // The hold is stored in seconds, so a frame rate of 0 must not reach a division here.
    EXPECT_DOUBLE_EQ(freezeClip(m, 100, 3.5).duration(0), 3.5);
}

// The expected frame is start + time * fps * speed, held between the start frame and the last
// frame, end - 1. For slow motion that is 100 + 2 * 30 * 0.5 = 130.
TEST(TimelineTiming, SourceFrame) {
    struct Case {
        const char* name;
        double time;
        double fps;
        double speed;
        // The end is exclusive: with 100 to 400 the highest frame that may be returned is 399,
        // even at exactly the clip's length.
        std::int64_t start, end;
        std::int64_t expected;
    };
    // In floating point 4.1 * 30 falls just below 123, so plain truncation would show frame 122.
    // Unusable rates, speeds outside 0.1 to 8 and NaN give the start frame, while an infinite time
    // counts as past the end and gives the last one. An empty or inverted range has no last frame
    // to clamp to and also gives its start.
    const Case cases[] = {
        {"rounding error absorbed at 4.1 s", 4.1, 30, 1, 0, 1000, 123},
        {"offset by start frame", 1, 30, 1, 100, 400, 130},
        {"slow motion", 2, 30, 0.5, 100, 400, 130},
        {"fast motion", 2, 30, 2, 100, 400, 220},
        {"negative time", -3, 30, 1, 100, 400, 100},
        {"past the end", 1000, 30, 1, 100, 400, 399},
        {"infinite time", inf, 30, 1, 100, 400, 399},
        {"exactly the clip length", 10, 30, 1, 100, 400, 399},
        {"time not a number", nan, 30, 1, 100, 400, 100},
        {"fps zero", 2, 0, 1, 100, 400, 100},
        {"fps not finite", 2, inf, 1, 100, 400, 100},
        {"speed below 0.1", 2, 30, 0.09, 100, 400, 100},
        {"speed 0.1 accepted", 10, 30, 0.1, 100, 400, 130},
        {"speed 8 accepted", 1, 30, 8, 100, 400, 340},
        {"speed above 8", 1, 30, 8.5, 100, 400, 100},
        {"speed not a number", 1, 30, nan, 100, 400, 100},
        {"empty range", 1, 30, 1, 100, 100, 100},
        {"inverted range", 1, 30, 1, 400, 100, 400},
    };
    const Media m = medium(30);
    for (const Case& c : cases) {
        Segment s = videoClip(m, c.start, c.end, c.speed);
        EXPECT_EQ(s.sourceFrame(c.time, c.fps), c.expected) << c.name;
    }
    // A freeze stays on its own frame however much time has passed; a video clip would have moved
    // on by 90 frames.
    EXPECT_EQ(freezeClip(m, 77, 5).sourceFrame(3, 30), 77);
}

TEST(TimelineTiming, MediaForTakesTheFirstMatchAndToleratesAMissingMedium) {
    Media a = medium(25);
    // The copy shares the id and differs only in its frame rate, so a lookup by id finds two
    // candidates and list order has to decide.
    Media twin = a;
    twin.fps = 50;
    Project p = timeline({medium(30), a, twin}, {videoClip(a, 0, 10)});
    ASSERT_NE(p.mediaFor(p.segments[0]), nullptr);
    // Compares addresses, because the result points into the project's own media list. Such a
    // pointer doesn't survive a change to that list, so the lookup is repeated after the clear
    // below.
    EXPECT_EQ(p.mediaFor(p.segments[0]), &p.media[1]);

    p.media.clear();
    EXPECT_EQ(p.mediaFor(p.segments[0]), nullptr);
    // A clip without its medium must not poison the timeline's sums.
    EXPECT_EQ(p.duration(), 0);
}

// An offset is the sum of the durations before the index. Index 3, one past the last clip, gives
// the full 35 s, and larger indexes give the same instead of reading beyond the list.
TEST(TimelineTiming, OffsetAndDuration) {
    const ThreeClips t;
    EXPECT_DOUBLE_EQ(t.project.offset(0), 0);
    EXPECT_DOUBLE_EQ(t.project.offset(1), 10);
    EXPECT_DOUBLE_EQ(t.project.offset(2), 15);
    EXPECT_DOUBLE_EQ(t.project.offset(3), 35);
    EXPECT_DOUBLE_EQ(t.project.offset(99), 35);
    EXPECT_DOUBLE_EQ(t.project.duration(), 35);
    EXPECT_EQ(Project::makeNew().duration(), 0);
}

TEST(TimelineTiming, Location) {
    struct Case {
        double time;
        std::size_t index;
        double local;
    };
    // Local time counts from the start of the clip found: 12 s lies 2 s into the clip that starts
    // at 10 s. Past the end it stops at that clip's 20 s, so 40 s doesn't become 25 s. NaN selects
    // the last clip too, but at local time 0.
    const Case cases[] = {
        {12, 1, 2},  // inside the second clip
        {10, 1, 0},  // a boundary belongs to the later clip
        {0, 0, 0},   //
        {40, 2, 20}, // past the end: the last clip at its full length
        {35, 2, 20}, //
        {-3, 0, 0},  // before the start
        {nan, 2, 0}, //
    };
    const ThreeClips t;
    for (const Case& c : cases) {
        const auto loc = t.project.location(c.time);
        ASSERT_TRUE(loc) << c.time;
        EXPECT_EQ(loc->index, c.index) << c.time;
        EXPECT_DOUBLE_EQ(loc->localTime, c.local) << c.time;
    }
    // With no clips there is nothing to point at, so the result is empty and callers have to test
    // it before use.
    EXPECT_FALSE(Project::makeNew().location(0));
}

// The boundaries of the three clips are 0, 10, 15 and 35 s. A step goes to the next one strictly
// beyond the starting time, and at either end of the timeline it stays where it is.
TEST(TimelineTiming, Boundary) {
    struct Case {
        double from;
        bool forward;
        double expected;
    };
    // 9.99995 is 0.00005 s short of 10 and counts as standing on it, so forward gives 15. Without
    // the tolerance, a time that is slightly off through rounding would land on the same boundary
    // again. Times outside the timeline step back in to its nearest end.
    const Case cases[] = {
        {10, true, 15},       {15, false, 10}, {35, true, 35}, {0, false, 0},
        {9.99995, true, 15},  // within the tolerance of a boundary: move on past it
        {10.00005, false, 0}, //
        {12, true, 15},       {12, false, 10}, {-5, true, 0},  {100, false, 35},
    };
    const ThreeClips t;
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(t.project.boundary(c.from, c.forward), c.expected)
            << c.from << (c.forward ? " fwd" : " back");
    const Project empty = Project::makeNew();
    EXPECT_EQ(empty.boundary(3, true), 0);
    EXPECT_EQ(empty.boundary(3, false), 0);
}

// Neighbouring freezes form one story when story id, frame and medium all agree. Story time adds
// the holds of the earlier steps to the local time: 3 + 4 + 1.5 = 8.5 s for the last freeze. The
// leading video clip doesn't count, so the first step keeps its 1.5 s.
TEST(TimelineTiming, PreviousFreezeAndStoryTime) {
    const Media m = medium(30);
    const Uuid story = Uuid::random();
    Project p = timeline({m}, {videoClip(m, 0, 300), freezeClip(m, 120, 3, story),
                               freezeClip(m, 120, 4, story), freezeClip(m, 120, 5, story)});
    EXPECT_DOUBLE_EQ(p.storyTime(3, 1.5), 8.5);
    EXPECT_DOUBLE_EQ(p.storyTime(1, 1.5), 1.5);
    EXPECT_EQ(p.previousFreeze(0), nullptr);
    EXPECT_EQ(p.previousFreeze(1), nullptr); // after a video clip
    EXPECT_EQ(p.previousFreeze(2), &p.segments[1]);

    struct Case {
        const char* name;
        // Each function breaks a single condition of the link and leaves the others intact, so a
        // failing case names the condition that was ignored. A plain function pointer is enough
        // because the lambdas capture nothing.
        void (*breakStory)(Segment& previous, const Media& other);
    };
    const Case cases[] = {
        {"other story", [](Segment& s, const Media&) { s.storyID = Uuid::random(); }},
        {"no story", [](Segment& s, const Media&) { s.storyID.reset(); }},
        {"other frame", [](Segment& s, const Media&) { s.startFrame = 121, s.endFrame = 122; }},
        {"other medium", [](Segment& s, const Media& other) { s.mediaID = other.id; }},
        {"video clip", [](Segment& s, const Media&) { s.kind = Segment::Kind::video; }},
    };
    const Media other = medium(30);
    for (const Case& c : cases) {
        Project broken = p;
        // The second medium is added to the project so that the changed clip still finds one. The
        // link must then break because the ids differ, not because a lookup failed.
        broken.media.push_back(other);
        // Changes the middle freeze and then asks the one after it. The chain has to stop right
        // there, so the story time falls back from 8.5 to the local 1.5 s, without the 3 s of the
        // first freeze either.
        c.breakStory(broken.segments[2], other);
        EXPECT_EQ(broken.previousFreeze(3), nullptr) << c.name;
        EXPECT_DOUBLE_EQ(broken.storyTime(3, 1.5), 1.5) << c.name;
    }
    // Both sides without a story are not one story.
    Project storyless = p;
    // Two empty optionals compare equal, so comparing the story ids alone would join these
    // freezes.
    storyless.segments[2].storyID.reset();
    storyless.segments[3].storyID.reset();
    EXPECT_EQ(storyless.previousFreeze(3), nullptr);
}

// A cut has to lie strictly inside a video clip so that both halves keep at least one frame. For
// 100 to 400, cutting at 100 would leave the left half empty and cutting at 400 the right one.
TEST(TimelineEdits, SplitRefusalsLeaveTheProjectUnchanged) {
    struct Case {
        const char* name;
        std::size_t index;
        std::int64_t frame;
    };
    const Case cases[] = {
        {"first frame", 0, 100},    {"end frame", 0, 400}, {"before the clip", 0, 50},
        {"after the clip", 0, 500}, {"freeze", 1, 120},    {"index past the end", 2, 200},
    };
    const Media m = medium(30);
    const Project original = timeline({m}, {videoClip(m, 100, 400), freezeClip(m, 120, 3)});
    for (const Case& c : cases) {
        // Working on a copy keeps the random ids equal to the original's, which makes the
        // comparison of whole projects meaningful.
        Project p = original;
        EXPECT_FALSE(p.split(c.index, c.frame)) << c.name;
        EXPECT_EQ(p, original) << c.name;
    }
}

TEST(TimelineEdits, SplitCopiesEverythingButIdAndInnerTransitions) {
    const Media m = medium(30);
    // The clip gets many optional fields, so that one lost in the split shows up in the comparison
    // with the expected right half.
    Segment clip = videoClip(m, 100, 400, 0.75);
    clip.transitionIn = ClipTransition{};
    clip.transitionOut = ClipTransition{};
    clip.clipTransform = ClipTransform{};
    clip.storyID = Uuid::random();
    clip.groundRGB = RGB{0.1, 0.6, 0.2};
    clip.perspective = true;
    clip.titleCard = true;
    clip.graphics = {
        test::trackedGraphic(GraphicKind::ring, test::straightTrack(100, {0.1, 0.5}, 399, {0.9, 0.5})),
        test::graphic(GraphicKind::text)};
    Segment after = videoClip(m, 0, 50);
    Project p = timeline({m}, {clip, after});
    // Frames 249 and 250 sit on either side of the cut. The marker on the other clip has frame
    // 300, which lies in the right half's range, yet it must stay: ownership goes by segment id
    // first and by frame only within the clip that was split.
    p.markers = {markerOn(clip, 100), markerOn(clip, 249), markerOn(clip, 250), markerOn(clip, 399),
                 markerOn(after, 300)};

    ASSERT_TRUE(p.split(0, 250));
    ASSERT_EQ(ranges(p), (decltype(ranges(p)){{100, 250}, {250, 400}, {0, 50}}));
    // These references are taken after the split, since inserting into the vector may move its
    // elements and leave earlier ones dangling.
    const Segment& left = p.segments[0];
    const Segment& right = p.segments[1];
    EXPECT_EQ(left.id, clip.id);
    EXPECT_NE(right.id, clip.id);
    EXPECT_EQ(left.transitionIn, clip.transitionIn);
    EXPECT_FALSE(left.transitionOut);
    EXPECT_FALSE(right.transitionIn);
    EXPECT_EQ(right.transitionOut, clip.transitionOut);
    // Starting from the original clip and changing just the three expected fields also checks the
    // fields not named here, as far as the comparison of segments covers them.
    Segment expectedRight = clip;
    expectedRight.id = right.id;
    expectedRight.startFrame = 250;
    expectedRight.transitionIn.reset();
    EXPECT_EQ(right, expectedRight); // graphics with their ids and tracks, story, key and pitch data
    EXPECT_EQ(left.graphics, clip.graphics);

    const std::vector<Uuid> owners{p.markers[0].segmentID, p.markers[1].segmentID, p.markers[2].segmentID,
                                   p.markers[3].segmentID, p.markers[4].segmentID};
    EXPECT_EQ(owners, (std::vector<Uuid>{left.id, left.id, right.id, right.id, after.id}));
}

// A title that spans clips must end up in one half, or it would run twice. Its start frame
// decides: with a cut at 250, a start of 250 goes right because that frame is the right half's
// first. Titles that don't span go to both halves.
TEST(TimelineEdits, SplitDividesSpanningTitlesByTheirStart) {
    struct Case {
        const char* name;
        Graphic title;
        bool onLeft, onRight;
    };
    const Case cases[] = {
        {"starts before the cut", test::openingTitle(150), true, false},
        {"starts exactly at the cut", test::openingTitle(250), false, true},
        {"starts after the cut", test::openingTitle(300), false, true},
        {"not spanning", test::openingTitle(300, false), true, true},
        {"spanning not set", test::openingTitle(300, std::nullopt), true, true},
        // After a live trim a title may start outside the clip: it stays with the half on its side.
        {"starts before the clip", test::openingTitle(50), true, false},
        {"starts after the clip", test::openingTitle(450), false, true},
    };
    const Media m = medium(30);
    for (const Case& c : cases) {
        Segment clip = videoClip(m, 100, 400);
        // The ring stands in front as a control: it must reach both halves in every case, whatever
        // happens to the title behind it.
        clip.graphics = {test::graphic(GraphicKind::ring), c.title};
        Project p = timeline({m}, {clip});
        ASSERT_TRUE(p.split(0, 250)) << c.name;
        const auto titleCount = [](const Segment& s) {
            return std::ranges::count(kinds(s), GraphicKind::openingTitle);
        };
        EXPECT_EQ(titleCount(p.segments[0]), c.onLeft ? 1 : 0) << c.name;
        EXPECT_EQ(titleCount(p.segments[1]), c.onRight ? 1 : 0) << c.name;
        EXPECT_EQ(p.segments[0].graphics.front(), clip.graphics.front()) << c.name;
        EXPECT_EQ(p.segments[1].graphics.front(), clip.graphics.front()) << c.name;
    }
}

// Inserting inside a clip splits it at the frame and puts the freeze between the halves, so the
// new index is one above the clip's. Only the two outer transitions survive, as with a plain
// split.
TEST(TimelineEdits, InsertFreezeIntoAClip) {
    const Media m = medium(30);
    Segment clip = videoClip(m, 100, 400, 0.5);
    clip.transitionIn = ClipTransition{};
    clip.transitionOut = ClipTransition{};
    clip.clipTransform = ClipTransform{};
    // The values from here on fall into two groups. Mask, key and protected players belong to the
    // picture and must reach the freeze; pitch, perspective, layer order version, title card and
    // story must not.
    clip.playerMask = false;
    clip.groundRGB = RGB{0.1, 0.6, 0.2};
    clip.keyTolerance = 0.3;
    clip.groundKeyEnabled = true;
    clip.protectedPlayers = std::vector<std::vector<Point>>{{{0.1, 0.1}, {0.2, 0.2}, {0.1, 0.3}}};
    clip.pitch = {{0.1, 0.1}, {0.9, 0.1}, {0.9, 0.9}, {0.1, 0.9}};
    clip.perspective = true;
    clip.pitchRecording = PitchSpaceTrack{};
    clip.materialLayerOrderVersion = 2;
    clip.titleCard = true;
    clip.storyID = Uuid::random();
    Project p = timeline({m}, {clip});

    ASSERT_EQ(p.insertFreeze(0, 250), 1u);
    // The freeze occupies the single frame 250 and the right half starts at 250 again, so the
    // video resumes where it stopped and no frame is lost.
    ASSERT_EQ(ranges(p), (decltype(ranges(p)){{100, 250}, {250, 251}, {250, 400}}));
    EXPECT_FALSE(p.segments[0].transitionOut);
    EXPECT_TRUE(p.segments[0].transitionIn);
    EXPECT_FALSE(p.segments[2].transitionIn);
    EXPECT_NE(p.segments[2].id, clip.id);

    const Segment& f = p.segments[1];
    EXPECT_NE(f.id, clip.id);
    EXPECT_NE(f.id, p.segments[2].id);
    EXPECT_EQ(f.kind, Segment::Kind::freeze);
    EXPECT_EQ(f.mediaID, m.id);
    EXPECT_FALSE(f.transitionIn);
    EXPECT_FALSE(f.transitionOut);
    EXPECT_EQ(f.clipTransform, clip.clipTransform);
    EXPECT_EQ(f.speed, 1.0);
    EXPECT_EQ(f.hold, 5.0);
    ASSERT_TRUE(f.storyID);
    // A fresh story id keeps the freeze from being tied to whatever story the clip already
    // belonged to.
    EXPECT_NE(f.storyID, clip.storyID);
    EXPECT_EQ(f.playerMask, false);
    EXPECT_EQ(f.groundRGB, clip.groundRGB);
    EXPECT_EQ(f.keyTolerance, clip.keyTolerance);
    EXPECT_EQ(f.groundKeyEnabled, clip.groundKeyEnabled);
    EXPECT_EQ(f.protectedPlayers, clip.protectedPlayers);
    // The clip's pitch differs from the default, so this fails if the corners are copied along
    // with the key settings.
    EXPECT_EQ(f.pitch, defaultPitchQuad());
    EXPECT_FALSE(f.perspective);
    EXPECT_FALSE(f.pitchRecording);
    EXPECT_EQ(f.materialLayerOrderVersion, 1);
    EXPECT_FALSE(f.titleCard);
    // Each half has 150 frames, 5 s at 30 fps and 10 s at half speed. With the 5 s hold the
    // timeline lasts 25 s.
    EXPECT_DOUBLE_EQ(p.duration(), 150 / 30.0 / 0.5 + 5 + 150 / 30.0 / 0.5);
}

TEST(TimelineEdits, InsertFreezePlacement) {
    struct Case {
        const char* name;
        std::size_t index; // into [video 100–400, freeze at 500]
        std::int64_t frame;
        std::size_t expectedIndex;
        std::vector<std::pair<std::int64_t, std::int64_t>> expectedRanges;
    };
    // At the first frame a split would leave an empty left half, so the freeze goes in front of
    // the uncut clip. At 399 the split works and leaves a tail of one frame. A freeze can't be
    // split at all, so the new one goes beside it, on the side its frame decides.
    const Case cases[] = {
        {"first frame of a clip: before it", 0, 100, 0, {{100, 101}, {100, 400}, {500, 501}}},
        {"last frame: a one-frame tail", 0, 399, 1, {{100, 399}, {399, 400}, {399, 400}, {500, 501}}},
        {"into a freeze at its frame: before it", 1, 500, 1, {{100, 400}, {500, 501}, {500, 501}}},
        {"into a freeze at another frame: after it", 1, 450, 2, {{100, 400}, {500, 501}, {450, 451}}},
    };
    const Media m = medium(30);
    const Uuid story = Uuid::random();
    const Project original = timeline({m}, {videoClip(m, 100, 400), freezeClip(m, 500, 3, story)});
    for (const Case& c : cases) {
        Project p = original;
        const std::size_t at = p.insertFreeze(c.index, c.frame);
        EXPECT_EQ(at, c.expectedIndex) << c.name;
        EXPECT_EQ(ranges(p), c.expectedRanges) << c.name;
        // Stops the test before an index outside the list is used on the next line.
        ASSERT_LT(at, p.segments.size());
        const Segment& f = p.segments[at];
        EXPECT_EQ(f.kind, Segment::Kind::freeze) << c.name;
        // A new freeze starts a story of its own, even next to a freeze of the same frame.
        EXPECT_NE(f.storyID, story) << c.name;
        // Asks the segment after the new freeze, or the new freeze itself when it is last. In the
        // third case both neighbours are freezes of frame 500 on one medium, so only the different
        // story keeps them apart.
        EXPECT_EQ(p.previousFreeze(at + 1 < p.segments.size() ? at + 1 : at), nullptr) << c.name;
    }
}

TEST(TimelineEdits, InsertFreezeCarriesMaterials) {
    const Media m = medium(25);
    // The track moves evenly from x 0.2 at frame 100 to 0.6 at frame 300, so the ring stands at
    // 0.4 when frozen at 200. The shorter track ends at 150 and has no position there.
    const RingTrack track = test::straightTrack(100, {0.2, 0.5}, 300, {0.6, 0.5});
    const RingTrack shortTrack = test::straightTrack(100, {0.2, 0.5}, 150, {0.3, 0.5});

    Graphic ring = test::trackedGraphic(GraphicKind::ring, track);
    ring.trailEnabled = true;
    ring.entranceEnabled = true;
    Graphic lostRing = test::trackedGraphic(GraphicKind::ring, shortTrack);
    Graphic scoreboard = test::graphic(GraphicKind::scoreboard);
    scoreboard.scoreboard = ScoreboardSettings{};
    Graphic ghost = test::ghostReplay(track, 100, 300);
    // Its range ends at 150, before the frozen frame, so unlike the ghost above it must not reach
    // the freeze.
    Graphic ghostWithoutCamera = test::ghostReplay(track, 100, 150);
    Graphic trail = test::trackedGraphic(GraphicKind::trail, track);
    Graphic staticText = test::graphic(GraphicKind::text);

    Segment clip = videoClip(m, 100, 400, 0.5);
    // Of these seven, three reach the freeze. The static text, the ring that lost its track, the
    // second ghost and the trail stay behind on the video pieces.
    clip.graphics = {staticText, ring, lostRing, scoreboard, ghost, ghostWithoutCamera, trail};
    Project p = timeline({m}, {clip});
    const std::size_t at = p.insertFreeze(0, 200);
    const Segment& f = p.segments[at];

    // In source order: the frozen ring, the scoreboard as it was, the ghost kept as itself.
    ASSERT_EQ(kinds(f), (std::vector<GraphicKind>{GraphicKind::ring, GraphicKind::scoreboard,
                                                  GraphicKind::ghostReplay}));
    const Graphic& frozenRing = f.graphics[0];
    EXPECT_EQ(frozenRing.id, ring.id);
    // One fixed point replaces the track. The id stays the same, so the frozen ring can still be
    // matched to the one in the video.
    ASSERT_EQ(frozenRing.points.size(), 1u);
    EXPECT_DOUBLE_EQ(frozenRing.points[0].x, 0.4);
    EXPECT_DOUBLE_EQ(frozenRing.points[0].y, 0.5);
    EXPECT_FALSE(frozenRing.ringTrack);
    EXPECT_EQ(frozenRing.trailEnabled, false);
    EXPECT_EQ(frozenRing.entranceEnabled, false);

    EXPECT_EQ(f.graphics[1], scoreboard);

    // The ghost keeps its track and range and additionally records the clip's speed and the frame
    // at which it was frozen, which the freeze's own speed of 1 no longer tells.
    Graphic expectedGhost = ghost;
    expectedGhost.ghostReplayData->playbackSpeed = 0.5;
    expectedGhost.ghostReplayData->frozenFrame = 200;
    EXPECT_EQ(f.graphics[2], expectedGhost);

    // The video pieces keep every material untouched.
    EXPECT_EQ(p.segments[0].graphics, clip.graphics);
    EXPECT_EQ(p.segments[2].graphics, clip.graphics);
}

// The cut made for a freeze divides spanning titles as a plain split does. With the cut at 250,
// starts of 50 and 150 go left and 450 goes right, although 50 and 450 lie outside the clip. None
// may be lost for lack of a half that contains its start.
TEST(TimelineEdits, InsertFreezeKeepsSpanningTitlesThatStartOutsideTheClip) {
    const Media m = medium(30);
    const Graphic early = test::openingTitle(50), late = test::openingTitle(450),
                  inside = test::openingTitle(150);
    Segment clip = videoClip(m, 100, 400);
    clip.graphics = {early, late, inside};
    Project p = timeline({m}, {clip});

    ASSERT_EQ(p.insertFreeze(0, 250), 1u);
    ASSERT_EQ(p.segments.size(), 3u);
    EXPECT_EQ(ids(p.segments[0]), (std::vector<Uuid>{early.id, inside.id}));
    EXPECT_EQ(ids(p.segments[2]), (std::vector<Uuid>{late.id}));
}

// The copy goes directly behind its source and keeps everything but the id and the spanning title,
// including both transitions and the story id. Sharing the story makes it the next step of the
// same story.
TEST(TimelineEdits, DuplicateFreeze) {
    const Media m = medium(30);
    Segment freeze = freezeClip(m, 120, 4);
    freeze.transitionIn = ClipTransition{};
    freeze.transitionOut = ClipTransition{};
    freeze.graphics = {test::graphic(GraphicKind::ring), test::openingTitle(120),
                       test::openingTitle(120, false)};
    const Project original = timeline({m}, {videoClip(m, 0, 120), freeze, videoClip(m, 120, 300)});

    // Indexes 0 and 2 are video clips and 3 is one past the end; each has to be refused without a
    // change.
    for (std::size_t i : {std::size_t{0}, std::size_t{2}, std::size_t{3}}) {
        Project p = original;
        EXPECT_FALSE(p.duplicateFreeze(i)) << i;
        EXPECT_EQ(p, original) << i;
    }

    Project p = original;
    ASSERT_EQ(p.duplicateFreeze(1), 2u);
    ASSERT_EQ(p.segments.size(), 4u);
    EXPECT_EQ(p.segments[1], freeze);
    Segment expected = freeze;
    expected.id = p.segments[2].id;
    expected.graphics = {freeze.graphics[0],
                         freeze.graphics[2]}; // the spanning title stays on the first step
    EXPECT_NE(expected.id, freeze.id);
    EXPECT_EQ(p.segments[2], expected);
    EXPECT_EQ(p.previousFreeze(2), &p.segments[1]);
    // The first step's hold of 4 s plus 1 s of local time.
    EXPECT_DOUBLE_EQ(p.storyTime(2, 1), 5);
}

TEST(TimelineEdits, DeleteRange) {
    // Pieces as (start, end, keeps the clip's id); markers by frame → index of their piece, or -1
    // when deleted.
    struct Piece {
        std::int64_t start, end;
        // The piece before the cut keeps the id. A piece after it gets a new one, even when it is
        // the only piece left, as in the "head" case.
        bool keepsId;
    };
    struct Case {
        const char* name;
        std::int64_t from, to;
        std::vector<Piece> pieces;
        std::map<std::int64_t, int> markers;
    };
    // The range is half-open and is clipped to the clip. Deleting 150 to 200 keeps frame 149 and
    // frame 200 but removes 150, and 50 to 200 removes just what the clip has, from 100 on.
    const Case cases[] = {
        {"middle",
         150,
         200,
         {{100, 150, true}, {200, 400, false}},
         {{100, 0}, {149, 0}, {150, -1}, {170, -1}, {200, 1}, {300, 1}}},
        {"head",
         50,
         200,
         {{200, 400, false}},
         {{100, -1}, {149, -1}, {150, -1}, {170, -1}, {200, 0}, {300, 0}}},
        {"tail", 300, 500, {{100, 300, true}}, {{100, 0}, {149, 0}, {150, 0}, {170, 0}, {200, 0}, {300, -1}}},
        {"whole clip", 0, 1000, {}, {{100, -1}, {149, -1}, {150, -1}, {170, -1}, {200, -1}, {300, -1}}},
        {"exactly the clip",
         100,
         400,
         {},
         {{100, -1}, {149, -1}, {150, -1}, {170, -1}, {200, -1}, {300, -1}}},
    };
    const Media m = medium(30);
    // The clip sits between two others, which shifts its pieces by one in the list. That is why
    // the checks below add 1 to the piece index.
    Segment clip = videoClip(m, 100, 400);
    clip.transitionIn = ClipTransition{};
    clip.transitionOut = ClipTransition{};
    clip.titleCard = true;
    const Segment before = videoClip(m, 0, 50);
    const Segment after = freezeClip(m, 20, 2);

    for (const Case& c : cases) {
        Project p = timeline({m}, {before, clip, after});
        std::vector<Uuid> markerIds;
        for (const auto& [frame, piece] : c.markers) {
            p.markers.push_back(markerOn(clip, frame));
            // Ids are noted in map order, by rising frame. The check further down walks the same
            // map, so its counter picks the matching id.
            markerIds.push_back(p.markers.back().id);
        }
        p.markers.push_back(markerOn(before, 170)); // same frame on another clip: untouched
        // A copy rather than a reference, since deleting markers moves the elements of the vector.
        const Marker foreign = p.markers.back();

        ASSERT_TRUE(p.deleteRange(1, c.from, c.to)) << c.name;
        ASSERT_EQ(p.segments.size(), c.pieces.size() + 2) << c.name;
        EXPECT_EQ(p.segments.front(), before) << c.name;
        EXPECT_EQ(p.segments.back(), after) << c.name;
        for (std::size_t k = 0; k < c.pieces.size(); ++k) {
            const Segment& s = p.segments[k + 1];
            const Piece& want = c.pieces[k];
            EXPECT_EQ(s.startFrame, want.start) << c.name << " piece " << k;
            EXPECT_EQ(s.endFrame, want.end) << c.name << " piece " << k;
            EXPECT_EQ(s.id == clip.id, want.keepsId) << c.name << " piece " << k;
            // Only the cut sides lose their transitions.
            EXPECT_EQ(s.transitionIn.has_value(), want.start == clip.startFrame) << c.name << " piece " << k;
            EXPECT_EQ(s.transitionOut.has_value(), want.end == clip.endFrame) << c.name << " piece " << k;
            EXPECT_EQ(s.titleCard, clip.titleCard) << c.name;
        }

        std::size_t k = 0;
        for (const auto& [frame, piece] : c.markers) {
            // Looks markers up by id, because removing some of them shifts the positions of the
            // rest.
            const auto it = std::ranges::find(p.markers, markerIds[k++], &Marker::id);
            if (piece < 0) {
                EXPECT_EQ(it, p.markers.end()) << c.name << " marker at " << frame;
            } else {
                ASSERT_NE(it, p.markers.end()) << c.name << " marker at " << frame;
                EXPECT_EQ(it->segmentID, p.segments[static_cast<std::size_t>(piece) + 1].id)
                    << c.name << " marker at " << frame;
                // Marker frames count in the source medium, so cutting out earlier frames must not
                // shift them.
                EXPECT_EQ(it->frame, frame) << c.name;
            }
        }
        EXPECT_NE(std::ranges::find(p.markers, foreign), p.markers.end()) << c.name;
    }
}

// A range that merely touches the clip, such as 400 to 500 or 0 to 100, shares no frame with it
// and is refused. The freeze is refused although the range covers its frame 120.
TEST(TimelineEdits, DeleteRangeRefusalsLeaveTheProjectUnchanged) {
    struct Case {
        const char* name;
        std::size_t index;
        std::int64_t from, to;
    };
    const Case cases[] = {
        {"range after the clip", 0, 400, 500},
        {"range before the clip", 0, 0, 100},
        {"empty range", 0, 200, 200},
        {"inverted range", 0, 300, 200},
        {"freeze", 1, 0, 1000},
        {"index past the end", 2, 0, 1000},
    };
    const Media m = medium(30);
    Project original = timeline({m}, {videoClip(m, 100, 400), freezeClip(m, 120, 3)});
    // Both clips carry a marker that a careless edit could remove, such as the one at 120 when the
    // range 0 to 1000 is aimed at the freeze.
    original.markers = {markerOn(original.segments[0], 150), markerOn(original.segments[1], 120)};
    for (const Case& c : cases) {
        Project p = original;
        EXPECT_FALSE(p.deleteRange(c.index, c.from, c.to)) << c.name;
        EXPECT_EQ(p, original) << c.name;
    }
}

// Deleting 150 to 200 leaves 100 to 150 and 200 to 400. The spanning title at 170 started in the
// removed part and goes with it, while those at 120 and 250 each stay on their own side. The title
// that doesn't span also starts at 170 but remains on both pieces.
TEST(TimelineEdits, DeleteRangeKeepsSpanningTitlesOnlyWhereTheyStart) {
    const Media m = medium(30);
    Segment clip = videoClip(m, 100, 400);
    const Graphic early = test::openingTitle(120);
    const Graphic removed = test::openingTitle(170);
    const Graphic late = test::openingTitle(250);
    const Graphic plain = test::openingTitle(170, false);
    const Graphic ring = test::graphic(GraphicKind::ring);
    clip.graphics = {early, removed, late, plain, ring};
    Project p = timeline({m}, {clip});

    ASSERT_TRUE(p.deleteRange(0, 150, 200));
    ASSERT_EQ(p.segments.size(), 2u);
    EXPECT_EQ(ids(p.segments[0]), (std::vector<Uuid>{early.id, plain.id, ring.id}));
    EXPECT_EQ(ids(p.segments[1]), (std::vector<Uuid>{late.id, plain.id, ring.id}));
}

} // namespace timeline_edits_test
} // namespace zb
