/*
 * Checks what a paste does to a project. Payload::capture takes the selected clips or bands out of
 * one project, and applying() puts them into a destination at a time in seconds, returning the
 * resulting project, the new selection and its primary item. Clips go between existing clips or
 * split one; bands, which are graphics copied without their clip, go onto the clip shown at that
 * time or onto a clip pasted along with them. The fixture's source clip starts at frame 1000,
 * which tells pasted frames from the destination's 0 to 360.
 */
#include "timeline/TimelineClipboardPayload.h"

#include "TimelineTestSupport.h"
#include "titles/TitleTiming.h"

#include <functional>

namespace zb {
namespace timeline_paste_test {

using test::footage;
using test::freezeClip;
using test::markerOn;
using test::straightTrack;
using test::timeline;
using test::trackedGraphic;
using test::videoClip;
using Item = TimelineSelectionID;
using Payload = TimelineClipboardPayload;
using Case = Payload::ClipboardError::Case;

// Returns the case of the error a paste throws. When nothing is thrown, the failure recorded here
// still fails the test, even one that expects the returned invalid.
Case caseOf(const std::function<void()>& paste) {
    try {
        paste();
    } catch (const Payload::ClipboardError& e) {
        return e.which();
    }
    ADD_FAILURE() << "no ClipboardError";
    return Case::invalid;
}

// The destination: a 4 s video clip (frames 0–120), a 2 s freeze, a 2 s video clip (frames 300–360).
struct TimelinePasteTest : ::testing::Test {
    Media m = footage(30, 10'000);
    Segment video = videoClip(m, 0, 120);
    Segment freeze = freezeClip(m, 50, 2);
    Segment tail = videoClip(m, 300, 360);
    Project destination;
    // What is copied: a clip with a marker and a tracked ring 2 s into it.
    Segment copied = videoClip(m, 1000, 1150);
    Graphic ring = trackedGraphic(GraphicKind::ring, straightTrack(1060, {0.2, 0.5}, 1090, {0.4, 0.5}));
    Project source;

    void SetUp() override {
        destination = test::withHolds(timeline({m}, {video, freeze, tail}));
        // The ring goes in before the source is built, because the braces copy the clip: a later
        // change to copied would not reach the project.
        copied.graphics = {ring};
        source = test::withHolds(timeline({m}, {copied}));
        source.markers = {markerOn(copied, 1100)};
    }
    Payload payload(const std::set<Item>& selection, const Project& from) const {
        return Payload::capture(from, selection).value();
    }
    Payload clipPayload() const { return payload({Item::segment(copied.id)}, source); }
    Payload bandPayload() const { return payload({Item::graphic(copied.id, ring.id)}, source); }
    std::vector<Uuid> order(const Project& p) const {
        std::vector<Uuid> ids;
        for (const Segment& s : p.segments)
            ids.push_back(s.id);
        return ids;
    }
};

TEST_F(TimelinePasteTest, ClipsGoToTheNearestBoundaryOrSplitTheVideoClipThere) {
    struct Case {
        double time;
        std::size_t index;     // where the pasted clip lands
        std::size_t clipCount; // 4, or 5 after a split
    };
    // Half a microsecond off a boundary counts as on it, and 1/60 s, half a frame in, does not
    // split either. 4.5 s is inside the freeze, which stays whole, and the clip lands behind it.
    // 1.5 s is inside the video clip, which is split around the paste. Times before the start or
    // past the end go to that end.
    for (const Case c : {Case{0.0000005, 0, 4}, Case{4 - 0.0000005, 1, 4}, Case{4.5, 2, 4}, Case{1.5, 1, 5},
                         Case{1 / 60.0, 0, 4}, Case{-3, 0, 4}, Case{99, 3, 4}}) {
        const TimelinePasteResult r = clipPayload().applying(destination, c.time);
        ASSERT_EQ(r.project.segments.size(), c.clipCount) << c.time;
        const Segment& pasted = r.project.segments[c.index];
        EXPECT_EQ(pasted.startFrame, 1000) << c.time;
        EXPECT_EQ(r.selection, (std::set{Item::segment(pasted.id)}));
        EXPECT_EQ(r.primary, Item::segment(pasted.id));
        if (c.clipCount == 5) { // split at frame 45, shown at 1.5 s
            // endFrame is exclusive, so halves that meet at 45 neither lose nor repeat a frame.
            EXPECT_EQ(r.project.segments[0].endFrame, 45);
            EXPECT_EQ(r.project.segments[2].startFrame, 45);
        }
    }
    // The marker follows with a new id; the medium is reused.
    const TimelinePasteResult r = clipPayload().applying(destination, 0);
    EXPECT_EQ(r.project.media.size(), 1u);
    ASSERT_EQ(r.project.markers.size(), 1u);
    EXPECT_EQ(r.project.markers[0].segmentID, r.project.segments[0].id);
    EXPECT_NE(r.project.markers[0].id, source.markers[0].id);
    EXPECT_NE(r.project.segments[0].id, copied.id);
    EXPECT_NE(r.project.segments[0].graphics[0].id, ring.id);
    // Track frames count in the source file, and the pasted clip shows the same frames, so the
    // track stays as it was.
    EXPECT_EQ(r.project.segments[0].graphics[0].ringTrack, ring.ringTrack);
}

TEST_F(TimelinePasteTest, AnEmptyProjectTakesClipsButNotBands) {
    const Project empty = Project::makeNew();
    const TimelinePasteResult r = clipPayload().applying(empty, 5);
    ASSERT_EQ(r.project.segments.size(), 1u);
    EXPECT_EQ(r.project.media.size(), 1u);
    // A band cannot stand alone: with no clip to sit on it is refused, while the clip above
    // brought its medium along.
    EXPECT_EQ(caseOf([&] { bandPayload().applying(empty, 0); }), Case::videoRequired);
}

TEST_F(TimelinePasteTest, PastingTwiceGivesIndependentCopiesSharingMedia) {
    const Uuid story = Uuid::random();
    // Both freezes get the same story and the same graphic. The two video clips hold that graphic
    // too, but are given no story, which is what makes their copies differ below.
    Segment f1 = freezeClip(m, 10, 2, story);
    Segment f2 = freezeClip(m, 10, 2, story);
    const Graphic shared = test::graphic(GraphicKind::arrow);
    f1.graphics = {shared};
    f2.graphics = {shared};
    Segment v1 = videoClip(m, 0, 30);
    Segment v2 = videoClip(m, 30, 60);
    v1.graphics = {shared};
    v2.graphics = {shared};
    MotionAsset movie{.id = Uuid::random(),
                      .name = "ring",
                      .path = "/rings/ring.mov",
                      .fps = 30,
                      .frameCount = 30,
                      .crop = {0, 0, 1, 1}};
    Graphic withMovie = test::graphic(GraphicKind::ring);
    withMovie.movie = movie;
    // Fresh graphic ids, so that the movie is what these two rings share.
    withMovie.id = Uuid::random();
    v1.graphics.push_back(withMovie);
    withMovie.id = Uuid::random();
    v2.graphics.push_back(withMovie);
    const Project from = test::withHolds(timeline({m}, {f1, f2, v1, v2}));
    const Payload p = payload(
        {Item::segment(f1.id), Item::segment(f2.id), Item::segment(v1.id), Item::segment(v2.id)}, from);

    const TimelinePasteResult once = p.applying(destination, 0);
    const TimelinePasteResult twice = p.applying(once.project, 0);
    // 3 + 4 + 4 clips: 0 to 3 are the second paste, 4 to 7 the first, 8 to 10 the destination's
    // own.
    ASSERT_EQ(twice.project.segments.size(), 11u);
    EXPECT_EQ(twice.project.media.size(), 1u);
    const auto& s = twice.project.segments;
    // The second paste went in front of the first.
    EXPECT_EQ(s[0].graphics[0].id, s[1].graphics[0].id);               // one story: one graphic
    EXPECT_NE(s[2].graphics[0].id, s[3].graphics[0].id);               // two video clips: two graphics
    EXPECT_EQ(s[2].graphics[1].movie->id, s[3].graphics[1].movie->id); // identical movies: one new id
    EXPECT_NE(s[2].graphics[1].movie->id, movie.id);
    EXPECT_EQ(s[0].storyID, s[1].storyID);
    EXPECT_NE(s[0].storyID, story);
    // A new story id is made once per paste: shared within it, different from the other paste's.
    EXPECT_NE(s[0].storyID, s[4].storyID);
    EXPECT_NE(s[0].graphics[0].id, s[4].graphics[0].id);
    EXPECT_EQ(twice.selection.size(), 4u);
}

TEST_F(TimelinePasteTest, BandsKeepTheirDistanceAndStartAtTheFrameShown) {
    // Two rings starting 2 s and 5 s into a clip.
    Segment clip = videoClip(m, 1000, 1300);
    Graphic early = trackedGraphic(GraphicKind::ring, straightTrack(1060, {0.2, 0.5}, 1090, {0.4, 0.5}));
    Graphic late = trackedGraphic(GraphicKind::ring, straightTrack(1150, {0.2, 0.5}, 1160, {0.4, 0.5}));
    clip.graphics = {early, late};
    const Project from = test::withHolds(timeline({m}, {clip}));
    const Payload p = payload({Item::graphic(clip.id, early.id), Item::graphic(clip.id, late.id)}, from);

    const TimelinePasteResult r = p.applying(destination, 0.5); // frame 15 of the first clip
    const auto& graphics = r.project.segments[0].graphics;
    ASSERT_EQ(graphics.size(), 2u);
    // The earlier band goes to the frame shown, 0.5 * 30 = 15. The other keeps its distance of
    // 1150 - 1060 = 90 frames and so starts at 105.
    EXPECT_EQ(graphics[0].ringTrack->samples.front().frame, 15);
    EXPECT_EQ(graphics[1].ringTrack->samples.front().frame, 105);
    EXPECT_EQ(graphics[0].points.front(), (Point{0.2, 0.5}));
    EXPECT_EQ(r.primary, Item::graphic(video.id, graphics[0].id));
    EXPECT_EQ(r.selection.size(), 2u);

    // With a clip, bands land on the pasted clip from its first frame; the clip is primary.
    const Payload both = payload({Item::segment(clip.id), Item::graphic(copied.id, ring.id)},
                                 test::withHolds(timeline({m}, {clip, copied})));
    const TimelinePasteResult r2 = both.applying(destination, 4);
    const Segment& landed = r2.project.segments[1];
    ASSERT_EQ(landed.graphics.size(), 3u);
    // The clip's own two graphics come first, so the pasted ring is the third. Its start moves
    // from 1060 to the clip's first frame, 1000.
    EXPECT_EQ(landed.graphics[2].ringTrack->samples.front().frame, 1000);
    EXPECT_EQ(r2.primary, Item::segment(landed.id));
    // The clip and the ring; the graphics that came inside the clip are not selected.
    EXPECT_EQ(r2.selection.size(), 2u);
}

TEST_F(TimelinePasteTest, BandsThatDoNotFitAreRefused) {
    EXPECT_EQ(caseOf([&] { bandPayload().applying(destination, 4.5); }), Case::videoRequired); // a freeze
    EXPECT_EQ(caseOf([&] { bandPayload().applying(destination, 8); }), Case::outsideClip);     // the very end
    EXPECT_EQ(caseOf([&] { bandPayload().applying(destination, std::nan("")); }), Case::invalid);
}

TEST_F(TimelinePasteTest, TitlesAreCutToTheRoomLeft) {
    // A 5 s title and a spanning 5 s title on a 10 s clip.
    Segment clip = videoClip(m, 1000, 1300);
    Graphic title = test::openingTitle(1030, false);
    Graphic spanning = test::openingTitle(1030, true);
    clip.graphics = {title, spanning};
    const Project from = test::withHolds(timeline({m}, {clip}));

    // The result needs a name because the reference taken next points into it.
    const TimelinePasteResult onVideo =
        payload({Item::graphic(clip.id, title.id)}, from).applying(destination, 1);
    const OpeningTitleSettings& placed = *onVideo.project.segments[0].graphics.back().openingTitle;
    EXPECT_EQ(placed.startFrame, 30);
    EXPECT_DOUBLE_EQ(placed.duration, 3); // to the clip's end at 4 s

    const TimelinePasteResult onFreeze =
        payload({Item::graphic(clip.id, title.id)}, from).applying(destination, 4.5);
    const OpeningTitleSettings& frozen = *onFreeze.project.segments[1].graphics.back().openingTitle;
    // On a freeze the title's start is a time within the clip, 4.5 - 4, instead of a frame. The
    // title is cut at the freeze's end: 6 - 4.5 = 1.5.
    EXPECT_EQ(frozen.localStartTime, 0.5);
    EXPECT_DOUBLE_EQ(frozen.duration, 1.5);

    const TimelinePasteResult across =
        payload({Item::graphic(clip.id, spanning.id)}, from).applying(destination, 5);
    const OpeningTitleSettings& spans = *across.project.segments[1].graphics.back().openingTitle;
    // 5 s is 1 s into the freeze. A spanning title is not cut where the freeze ends at 6 s but
    // runs on over the next clip.
    EXPECT_EQ(spans.localStartTime, 1.0);
    EXPECT_DOUBLE_EQ(spans.duration, 3); // to the timeline's end at 8 s
}

} // namespace timeline_paste_test
} // namespace zb
