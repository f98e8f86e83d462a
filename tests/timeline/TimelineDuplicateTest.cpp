/*
 * Checks duplicating clips and material bands through the store, as a drag on the timeline would.
 * Clips go to an index between clips, while bands move by a time delta and must land where they
 * fit. Each test sets the store's selection first, because the functions read it from there, then
 * compares the project, status, error, selection and undo stack. A landing place that does not fit
 * gives an error message, whereas a call with nothing to do returns false and leaves no trace.
 */
#include "timeline/TimelineDuplicateEditing.h"
#include "timeline/TimelineEditing.h"

#include "TimelineTestSupport.h"

namespace zb {
namespace timeline_duplicate_test {

using test::footage;
using test::straightTrack;
using test::timeline;
using test::trackedGraphic;
using test::videoClip;
using Item = TimelineSelectionID;

// Two 4 s clips; the first carries two 2 s tracked rings (from 0.5 s and from 1 s) and a title
// spanning clips.
struct TimelineDuplicateTest : test::TimelineStoreTest {
    Media m = footage(30, 10'000);
    Segment a = videoClip(m, 0, 120);
    Segment b = videoClip(m, 300, 420);
    // At 30 fps ring1 runs from 0.5 to 2.5 s and ring2 from 1 to 3 s. The landing times in the
    // tests are these plus the delta.
    Graphic ring1 = trackedGraphic(GraphicKind::ring, straightTrack(15, {0.2, 0.5}, 74, {0.4, 0.5}));
    Graphic ring2 = trackedGraphic(GraphicKind::ring, straightTrack(30, {0.2, 0.5}, 89, {0.4, 0.5}));
    Graphic title = test::openingTitle(15, true);

    void SetUp() override {
        // GoogleTest calls just the most derived SetUp, so the base version has to be called by
        // hand before the store is used.
        TimelineStoreTest::SetUp();
        // Has to come before the next line, which copies the title into the clip.
        title.openingTitle->duration = 2;
        a.graphics = {ring1, ring2, title};
        open(timeline({m}, {a, b}));
    }
    Item band(const Graphic& g) const { return Item::graphic(a.id, g.id); }
};

TEST_F(TimelineDuplicateTest, ClipsAreDuplicatedAtAClipBoundary) {
    // The band is selected too but is not counted or copied: the status speaks of 1 item. Index 9
    // is clamped to the end, after the two clips.
    store->timelineSelection = {Item::segment(b.id), band(ring1)};
    EXPECT_TRUE(duplicateTimelineClips(*store, 9));
    ASSERT_EQ(store->project.segments.size(), 3u);
    EXPECT_EQ(store->project.segments[2].startFrame, 300);
    EXPECT_EQ(store->status, "Duplicated 1 items • Ctrl+Z to undo together");
    EXPECT_EQ(store->timelineSelection, (std::set{Item::segment(store->project.segments[2].id)}));
    EXPECT_EQ(store->selected(), 2);

    // The copy became the selection, so the original is selected again. Index -2 is clamped to the
    // front.
    store->timelineSelection = {Item::segment(b.id)};
    EXPECT_TRUE(duplicateTimelineClips(*store, -2));
    EXPECT_EQ(store->project.segments[0].startFrame, 300);
    EXPECT_EQ(store->undoStack.size(), 2u);
}

TEST_F(TimelineDuplicateTest, BandsAreDuplicatedByTheDraggedTimeAllOrNone) {
    store->timelineSelection = {band(ring1), band(ring2)};
    EXPECT_TRUE(duplicateTimelineMaterials(*store, band(ring2), 4));
    // Refers into the live project, so it must not be read after the undo() below. The second clip
    // had no graphics of its own, so the copies stand alone in it. Moved by 4 s, ring1 starts at
    // 4.5 s, which is 0.5 s into that clip: frame 300 + 15 = 315.
    const auto& copies = store->project.segments[1].graphics;
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].ringTrack->samples.front().frame, 315);
    EXPECT_EQ(copies[1].ringTrack->samples.front().frame, 330);
    EXPECT_EQ(store->status, "Duplicated 2 items • Ctrl+Z to undo together");
    EXPECT_EQ(store->selectedGraphic(), copies[1].id); // the dragged band's copy has the focus
    EXPECT_EQ(store->undoStack.size(), 1u);

    // The second band would end past its clip: neither is duplicated.
    store->undo();
    store->timelineSelection = {band(ring1), band(ring2)};
    // The dragged ring1 would fit, from 6 to 8 s, but ring2 would run from 6.5 to 8.5 s and the
    // timeline ends at 8 s.
    EXPECT_FALSE(duplicateTimelineMaterials(*store, band(ring1), 5.5));
    EXPECT_EQ(store->error,
              "Drag to a position where all selected materials fit. The originals are unchanged.");
    EXPECT_EQ(store->project.segments[1].graphics.size(), 0u);
    EXPECT_TRUE(store->undoStack.empty());
}

TEST_F(TimelineDuplicateTest, BandsMustFitTheirLandingClipUnlessTheySpanClips) {
    struct Case {
        Graphic graphic;
        double delta;
        bool fits;
    };
    // The 2 s ring from 0.5 s: landing 1.5 s before the end of a clip, before 0 s, past the end.
    for (const Case& c : {Case{ring1, 2, false}, Case{ring1, -0.6, false}, Case{ring1, 5.6, false},
                          Case{title, 2, true}, Case{title, -0.6, false}}) {
        // Reopening gives each case the original clips and an empty undo stack, on which the count
        // below relies.
        open(timeline({m}, {a, b}));
        store->timelineSelection = {band(c.graphic)};
        store->error.reset();
        EXPECT_EQ(duplicateTimelineMaterials(*store, band(c.graphic), c.delta), c.fits) << c.delta;
        EXPECT_EQ(store->error.has_value(), !c.fits) << c.delta;
        EXPECT_EQ(store->undoStack.size(), c.fits ? 1u : 0u);
    }
}

TEST_F(TimelineDuplicateTest, NothingToDuplicateIsSilent) {
    store->timelineSelection = {band(ring1)};
    EXPECT_FALSE(duplicateTimelineMaterials(*store, band(ring2), 1)); // the primary is not selected
    EXPECT_FALSE(duplicateTimelineMaterials(*store, band(ring1), std::nan("")));
    EXPECT_FALSE(duplicateTimelineClips(*store, 0)); // no clip selected
    store->timelineSelection = {Item::segment(a.id)};
    // A clip is selected by now, so the running export is what stops the call.
    store->exporting = true;
    EXPECT_FALSE(duplicateTimelineClips(*store, 0));
    EXPECT_FALSE(store->error);
    EXPECT_EQ(store->status, "");
    EXPECT_TRUE(store->undoStack.empty());
}

} // namespace timeline_duplicate_test
} // namespace zb
