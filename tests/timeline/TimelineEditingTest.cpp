/*
 * Checks the edits and seeks of the timeline against a store holding five one-second clips. The
 * tests set the selection, current clip and local time, call one operation and then look at clip
 * order, markers, playhead, status text and undo stack. An edit that changes something leaves a
 * single undo step, and one that changes nothing leaves neither a step nor a status. Trimming
 * differs: the gesture takes its own checkpoint and edits the project directly, and finishTrim()
 * tidies up afterwards.
 */
#include "timeline/TimelineEditing.h"

#include "TimelineTestSupport.h"

namespace zb {
namespace timeline_editing_test {

using test::footage;
using test::freezeClip;
using test::markerOn;
using test::straightTrack;
using test::timeline;
using test::trackedGraphic;
using test::videoClip;
using Item = TimelineSelectionID;

// Five one-second clips A B C D E of one medium.
struct TimelineEditingTest : test::TimelineStoreTest {
    Media m = footage();
    // The fixture's own copy of the clips, which edits to the store do not touch. Tests may
    // replace entries, but must then call open() again for the store to see them.
    std::vector<Segment> clips;

    void SetUp() override {
        TimelineStoreTest::SetUp();
        for (int i = 0; i < 5; ++i)
            clips.push_back(videoClip(m, i * 30, i * 30 + 30));
        open(timeline({m}, clips));
    }
    // Turns positions into clip ids, reading clips at the time of the call, so replaced entries
    // are picked up.
    std::vector<Uuid> ids(std::initializer_list<int> order) const {
        std::vector<Uuid> out;
        for (int i : order)
            out.push_back(clips[static_cast<std::size_t>(i)].id);
        return out;
    }
};

// Positions in clips, also passed to open() as the index of the current clip.
constexpr int A = 0, B = 1, C = 2, D = 3, E = 4;

TEST_F(TimelineEditingTest, ReorderMovesTheSelectedClipsAsOneBlockInOneUndoStep) {
    struct Case {
        std::vector<int> selected;
        // Names a gap in the order before the move, from 0 in front of A to 5 behind E; values
        // outside are clamped.
        std::ptrdiff_t index;
        std::vector<Uuid> expected;
        const char* status;
    };
    // For {B, D} and gap 2, the gap lies before C. Taking out B and D leaves A C E, and the block
    // goes back in front of C: A B D C E. B alone has two gaps that leave it in place, 1 before it
    // and 2 behind it.
    const Case cases[] = {
        {{B, D}, 5, ids({A, C, E, B, D}), "Reordered 2 clips • Ctrl+Z to undo"},
        {{B, D}, 0, ids({B, D, A, C, E}), "Reordered 2 clips • Ctrl+Z to undo"},
        {{B, D}, 2, ids({A, B, D, C, E}), "Reordered 2 clips • Ctrl+Z to undo"},
        {{B, D}, 99, ids({A, C, E, B, D}), "Reordered 2 clips • Ctrl+Z to undo"},
        {{D}, -4, ids({D, A, B, C, E}), "Reordered 1 clips • Ctrl+Z to undo"},
        {{B}, 1, ids({A, B, C, D, E}), ""}, // the same place: nothing happens
        {{B}, 2, ids({A, B, C, D, E}), ""},
    };
    for (const Case& c : cases) {
        open(timeline({m}, clips));
        std::set<Item> selection;
        for (int i : c.selected)
            selection.insert(Item::segment(clips[static_cast<std::size_t>(i)].id));
        store->timelineSelection = selection;
        reorderTimelineSelection(*store, c.index);
        EXPECT_EQ(clipOrder(), c.expected) << c.index;
        EXPECT_EQ(store->status, c.status) << c.index;
        EXPECT_EQ(store->undoStack.size(), c.expected == ids({A, B, C, D, E}) ? 0u : 1u) << c.index;
        EXPECT_EQ(store->timelineSelection, selection);
        // In the last two cases there is no step to undo, so this also shows that undo() on an
        // empty stack leaves the order alone.
        store->undo();
        EXPECT_EQ(clipOrder(), ids({A, B, C, D, E}));
    }
}

TEST_F(TimelineEditingTest, ReorderKeepsThePlayheadOnTheSameFrameOfTheSameClip) {
    clips[D] = freezeClip(m, 5, 2);
    Graphic ring = trackedGraphic(GraphicKind::ring, straightTrack(60, {0.2, 0.5}, 80, {0.3, 0.5}));
    clips[C] = videoClip(m, 0, 300);
    clips[C].graphics = {ring};
    open(timeline({m}, clips), C);
    // The clip starts at 2 s, so the playhead is at 5 s on the timeline. After the move to the
    // front it is at 3 s, but the local time stays the same.
    store->localTime = 3.0;
    store->setSelectedGraphic(ring.id);
    store->timelineSelection = {Item::segment(clips[C].id), Item::graphic(clips[C].id, ring.id)};
    reorderTimelineSelection(*store, 0);
    EXPECT_EQ(store->selected(), 0);
    EXPECT_DOUBLE_EQ(store->localTime, 3.0);
    EXPECT_EQ(store->selectedGraphic(), ring.id);
    EXPECT_EQ(store->timelineSelection.size(), 2u);

    open(timeline({m}, clips), D);
    // The freeze lasts 2 s, so this is its very end. As E now comes before it and it is last, the
    // playhead is drawn back to the start of its last frame, 2 - 1/30 s.
    store->localTime = 2.0;
    store->timelineSelection = {Item::segment(clips[D].id)};
    reorderTimelineSelection(*store, 5);
    EXPECT_EQ(store->selected(), 4);
    EXPECT_NEAR(store->localTime, 2 - 1.0 / 30, 1e-9);
}

TEST_F(TimelineEditingTest, BandsAloneAreNotReordered) {
    Graphic ring = trackedGraphic(GraphicKind::ring, straightTrack(40, {0.2, 0.5}, 50, {0.3, 0.5}));
    clips[B].graphics = {ring};
    open(timeline({m}, clips));
    store->timelineSelection = {Item::graphic(clips[B].id, ring.id)};
    reorderTimelineSelection(*store, 5);
    EXPECT_EQ(clipOrder(), ids({A, B, C, D, E}));
    EXPECT_TRUE(store->undoStack.empty());
}

TEST_F(TimelineEditingTest, DeleteRemovesClipsMarkersAndBandsInOneUndoStep) {
    Graphic ringB = trackedGraphic(GraphicKind::ring, straightTrack(40, {0.2, 0.5}, 50, {0.3, 0.5}));
    Graphic ringC = trackedGraphic(GraphicKind::ring, straightTrack(65, {0.2, 0.5}, 80, {0.3, 0.5}));
    Graphic arrow = test::graphic(GraphicKind::arrow);
    clips[B].graphics = {ringB};
    clips[C].graphics = {arrow, ringC};
    Project p = timeline({m}, clips);
    p.markers = {markerOn(clips[A], 5), markerOn(clips[B], 40), markerOn(clips[C], 70),
                 markerOn(clips[E], 130)};
    open(p, C);
    // The whole project is kept, so that one undo can be shown to bring back clips, markers and
    // bands together.
    const Project before = store->project;
    store->localTime = 0.5;
    // B and its own band count as two items and the band of C as the third; the unknown id is not
    // counted. The arrow on C stays, and so does C's marker, since the clip itself remains.
    store->timelineSelection = {Item::segment(clips[B].id), Item::graphic(clips[B].id, ringB.id),
                                Item::graphic(clips[C].id, ringC.id), Item::segment(Uuid::random())};
    deleteTimelineSelection(*store);
    EXPECT_EQ(clipOrder(), ids({A, C, D, E}));
    EXPECT_EQ(store->project.segments[1].graphics, std::vector{arrow});
    ASSERT_EQ(store->project.markers.size(), 3u);
    EXPECT_EQ(store->project.markers[0].segmentID, clips[A].id);
    EXPECT_EQ(store->project.markers[1].segmentID, clips[C].id);
    EXPECT_EQ(store->status, "Deleted 3 items • Ctrl+Z to undo together");
    EXPECT_TRUE(store->timelineSelection.empty());
    EXPECT_FALSE(store->selectedGraphic());
    // The current clip C survives, yet its playhead goes from 0.5 s back to the clip's start.
    EXPECT_EQ(store->localTime, 0);
    EXPECT_EQ(store->undoStack.size(), 1u);
    store->undo();
    EXPECT_EQ(store->project, before);

    // Deleting the last clips leaves the current index on the new last clip; deleting all
    // leaves an empty timeline.
    open(timeline({m}, clips), E);
    // The current clip E goes, leaving A, B and C, so the index has to drop from 4 to 2 to stay
    // valid.
    store->timelineSelection = {Item::segment(clips[D].id), Item::segment(clips[E].id)};
    deleteTimelineSelection(*store);
    EXPECT_EQ(store->selected(), 2);
    selectAllTimelineItems(*store);
    deleteTimelineSelection(*store);
    EXPECT_TRUE(store->project.segments.empty());
    EXPECT_EQ(store->status, "Deleted 5 items • Ctrl+Z to undo together"); // A, B and C with two bands
}

TEST_F(TimelineEditingTest, NothingToDeleteOrAnExportRunningChangesNothing) {
    store->timelineSelection = {Item::segment(Uuid::random())};
    deleteTimelineSelection(*store);
    // From here on the selection is a real clip, so the export flag is what blocks both edits.
    store->timelineSelection = {Item::segment(clips[A].id)};
    store->exporting = true;
    deleteTimelineSelection(*store);
    reorderTimelineSelection(*store, 5);
    EXPECT_EQ(clipOrder(), ids({A, B, C, D, E}));
    EXPECT_TRUE(store->undoStack.empty());
    EXPECT_EQ(store->status, "");
}

TEST_F(TimelineEditingTest, SeekingCancelsPlacementAndPlaybackAndKeepsOnlyAManualTrack) {
    // Sets up a half-finished placement and running playback, which the seek has to end along with
    // moving the playhead.
    store->setTool(GraphicKind::arrow);
    store->pendingPoints = {{0.5, 0.5}};
    store->setRate(1);
    timelineSeek(*store, 2.5);
    EXPECT_FALSE(store->tool());
    EXPECT_TRUE(store->pendingPoints.empty());
    EXPECT_EQ(store->rate(), 0);
    EXPECT_EQ(store->selected(), C);
    EXPECT_NEAR(store->localTime, 0.5, 1e-9);

    Graphic manual = test::graphic(GraphicKind::ring);
    manual.ringTrack = RingTrack::manual(0, 200, {0.5, 0.5});
    Graphic sampled = trackedGraphic(GraphicKind::ring, straightTrack(0, {0.2, 0.5}, 20, {0.3, 0.5}));
    // A now lasts 10 s, so a seek to 4 s stays inside it and one to 12 s leaves it. The manual
    // ring keeps its selection for the first; the sampled ring loses it even then.
    clips[A] = videoClip(m, 0, 300);
    clips[A].graphics = {manual, sampled};
    struct Case {
        Uuid graphic;
        double to;
        bool kept;
    };
    for (const Case c : {Case{manual.id, 4, true}, Case{manual.id, 12, false}, Case{sampled.id, 4, false}}) {
        open(timeline({m}, clips));
        store->setSelectedGraphic(c.graphic);
        timelineSeek(*store, c.to);
        EXPECT_EQ(store->selectedGraphic().has_value(), c.kept) << c.to;
    }
}

TEST_F(TimelineEditingTest, BoundaryStepsStopAtTheEnds) {
    struct Case {
        double from;
        bool forward;
        double expected;
    };
    // The boundaries lie at 0, 1, 2, 3, 4 and 5 s. A time of 2.00005 s counts as being on the
    // boundary at 2, so stepping back goes to 1. Without that tolerance, a tiny rounding error
    // would hold the playhead in place.
    for (const Case c : {Case{4.2, true, 5}, Case{5, true, 5}, Case{2.00005, false, 1}, Case{2.5, false, 2},
                         Case{0, false, 0}}) {
        timelineSeek(*store, c.from);
        seekBoundary(*store, c.forward);
        EXPECT_NEAR(store->timelineTime(), c.expected, 1e-9) << c.from;
    }
}

TEST_F(TimelineEditingTest, InsertMediaClampsItsIndexAndRefusesTitleBackgrounds) {
    Media other = footage(25, 500, "/footage/wide.mov");
    Media background = footage(30, 1);
    background.path.reset();
    background.titleBackground = true;
    // Unlike the medium above, this one has no titleBackground flag. It is used by the title card
    // clip, and isTitleBackground() must recognise it all the same.
    Media card = footage(30, 1);
    card.path.reset();
    Segment title = freezeClip(card, 0, 3);
    title.titleCard = true;
    open(timeline({m, other, background, card}, {clips[A], clips[B], title}));

    // Index -3 is clamped to 0, and the new clip takes in all 500 frames. Index 40 then goes to
    // the end, as the fifth clip with index 4.
    insertMedia(*store, other.id, -3);
    EXPECT_EQ(store->project.segments.front().mediaID, other.id);
    EXPECT_EQ(store->project.segments.front().endFrame, 500);
    EXPECT_EQ(store->selected(), 0);
    EXPECT_EQ(store->undoStack.size(), 1u);
    insertMedia(*store, other.id, 40);
    EXPECT_EQ(store->project.segments.back().mediaID, other.id);
    EXPECT_EQ(store->selected(), 4);
    store->undo();
    EXPECT_EQ(store->project.segments.size(), 4u);

    // Emptied so that a single step left by one of the refused inserts would show.
    store->undoStack.clear();
    for (const Uuid& refused : {background.id, card.id, Uuid::random()})
        insertMedia(*store, refused, 0);
    store->exporting = true;
    insertMedia(*store, other.id, 0);
    store->appendMedia(other);
    EXPECT_EQ(store->project.segments.size(), 4u);
    EXPECT_TRUE(store->undoStack.empty());
    EXPECT_TRUE(isTitleBackground(store->project, card.id));
    EXPECT_FALSE(isTitleBackground(store->project, m.id));
}

TEST_F(TimelineEditingTest, FinishingATrimDropsMarkersOutsideTheClipAndClampsThePlayhead) {
    Segment freeze = freezeClip(m, 10, 8);
    // A freeze shows a single source frame, so its markers cannot be told apart by frame and get
    // their local time set directly.
    auto markerAt = [&](const Segment& s, double local) {
        Marker marker = markerOn(s, s.startFrame);
        marker.localTime = local;
        return marker;
    };
    Project p = timeline({m}, {clips[A], freeze, clips[C]});
    // Shortening the freeze to 3 s drops its markers at 4 and 7 s. The one at exactly 3 s stays,
    // so the end belongs to the range for markers, while the playhead must stop one frame earlier.
    p.markers = {markerAt(freeze, 4), markerOn(clips[A], 10), markerAt(freeze, 3), markerAt(freeze, 7),
                 markerOn(clips[C], 65)};
    open(p, 1);
    store->localTime = 6;
    // finishTrim() adds no step of its own, which the count of one below confirms.
    store->checkpoint(); // the trim gesture's own step
    store->project.segments[1].hold = 3;
    finishTrim(*store, freeze.id);
    ASSERT_EQ(store->project.markers.size(), 3u);
    EXPECT_EQ(store->project.markers[1].localTime, 3.0);
    EXPECT_NEAR(store->localTime, 3 - 1.0 / 30, 1e-9);
    EXPECT_EQ(store->status, "Clip duration changed • Ctrl+Z to undo");
    EXPECT_EQ(store->undoStack.size(), 1u);

    // A video clip's start trimmed past a marker: that marker goes, the others stay.
    store->project.segments[2].startFrame = 70;
    finishTrim(*store, clips[C].id);
    ASSERT_EQ(store->project.markers.size(), 2u);
    EXPECT_EQ(store->project.markers[0].segmentID, clips[A].id);
}

} // namespace timeline_editing_test
} // namespace zb
