/*
 * Exercises the timeline's selection commands on a store holding a three-clip project. Two kinds
 * of state are checked together: the set of selected items, which may span clips, and the focus,
 * made of the current clip, the selected graphic and the playhead. Some commands change the set
 * alone, some move the focus alone, and a plain click does both. Each test opens the project, sets
 * a starting state, runs a command and compares both kinds, since a command may rightly leave one
 * of them untouched.
 */
#include "timeline/TimelineEditing.h"

#include "TimelineTestSupport.h"

namespace zb {
namespace timeline_selection_test {

using test::footage;
using test::freezeClip;
using test::straightTrack;
using test::timeline;
using test::trackedGraphic;
using test::videoClip;
using Item = TimelineSelectionID;

struct TimelineSelectionTest : test::TimelineStoreTest {
    Media m = footage();
    // A: video with two tracked rings and a static arrow; B: freeze with static materials;
    // C: video with one tracked ring.
    Segment a = videoClip(m, 0, 300);
    // B holds its frame for 5 s, so on the timeline A runs 0 to 10 s, B 10 to 15 s and C starts at
    // 15 s.
    Segment b = freezeClip(m, 10, 5);
    Segment c = videoClip(m, 300, 600);
    Graphic ring1 = trackedGraphic(GraphicKind::ring, straightTrack(60, {0.2, 0.5}, 120, {0.4, 0.5}));
    Graphic arrow = test::graphic(GraphicKind::arrow);
    Graphic ring2 = trackedGraphic(GraphicKind::ring, straightTrack(150, {0.5, 0.5}, 200, {0.6, 0.5}));
    Graphic ring3 = trackedGraphic(GraphicKind::ring, straightTrack(330, {0.5, 0.5}, 400, {0.6, 0.5}));

    void SetUp() override {
        TimelineStoreTest::SetUp();
        // The arrow sits between the rings on purpose: it has no track and so no band, and the
        // item list has to skip it without disturbing the order around it.
        a.graphics = {ring1, arrow, ring2};
        b.graphics = {test::graphic(GraphicKind::text), test::graphic(GraphicKind::spotlight)};
        c.graphics = {ring3};
        // The project gets copies of the clips. A test that changes `a` afterwards has to open the
        // project again for the change to count.
        open(timeline({m}, {a, b, c}));
    }
};

TEST_F(TimelineSelectionTest, ItemsListEachClipThenItsBandsInOrder) {
    EXPECT_EQ(
        timelineItems(store->project),
        (std::vector<Item>{Item::segment(a.id), Item::graphic(a.id, ring1.id), Item::graphic(a.id, ring2.id),
                           Item::segment(b.id), Item::segment(c.id), Item::graphic(c.id, ring3.id)}));
    EXPECT_TRUE(timelineItems(Project::makeNew()).empty());
}

TEST_F(TimelineSelectionTest, SelectAllCountsEveryItem) {
    selectAllTimelineItems(*store);
    EXPECT_EQ(store->timelineSelection.size(), 6u);
    EXPECT_EQ(store->status, "Selected 6 timeline items");

    // Opening also clears the status, so the text checked below can only come from the second
    // call.
    open(Project::makeNew());
    selectAllTimelineItems(*store);
    EXPECT_TRUE(store->timelineSelection.empty());
    EXPECT_EQ(store->status, "Selected 0 timeline items");
}

TEST_F(TimelineSelectionTest, GuardedCommandsDoNothingWhileTheTimelineIsBusy) {
    const std::vector<std::function<void(EditorStore&, bool)>> flags{
        [](EditorStore& s, bool on) { s.exporting = on; },
        [](EditorStore& s, bool on) { s.setShowingProjectStart(on); },
        [](EditorStore& s, bool on) { s.setProjectBusy(on); },
        [](EditorStore& s, bool on) { s.reconnecting = on; },
        [](EditorStore& s, bool on) {
            s.cutoutEditorInstalled = true;
            s.setCutoutEditing(on);
        },
    };
    for (const auto& flag : flags) {
        // Runs before the flag is raised, so each pass starts from clip A whatever the pass before
        // it selected.
        store->choose(0);
        flag(*store, true);
        EXPECT_FALSE(canEditTimeline(*store));
        // Taken after the flag is raised, so a change made by raising it would not be blamed on
        // the commands.
        const auto before = store->timelineSelection;
        selectAllTimelineItems(*store);
        // The targets all differ from the current state: a command that got through would select C
        // or B, or move the focus to clip 2.
        selectTimelineItem(*store, Item::segment(c.id), false);
        focusTimelineItem(*store, Item::graphic(c.id, ring3.id));
        setTimelineSelection(*store, {Item::segment(b.id)});
        EXPECT_EQ(store->timelineSelection, before);
        EXPECT_EQ(store->selected(), 0);
        // The refusal is silent too; select all would otherwise have reported its count here.
        EXPECT_EQ(store->status, "");
        // Reset and selecting a material for editing are not refused.
        selectGraphicForEditing(*store, ring1.id);
        EXPECT_EQ(store->timelineSelection, (std::set{Item::graphic(a.id, ring1.id)}));
        store->resetTimelineSelection();
        EXPECT_EQ(store->timelineSelection, (std::set{Item::segment(a.id)}));
        flag(*store, false);
    }
}

TEST_F(TimelineSelectionTest, SetSelectionPausesAndDropsItemsThatDoNotExist) {
    store->setRate(1);
    // Two items are dropped for different reasons: the random id belongs to no clip, while the
    // arrow exists but has no band to select. B stays, yet the current clip remains A because
    // setting the set does not move the focus.
    setTimelineSelection(*store,
                         {Item::segment(b.id), Item::segment(Uuid::random()), Item::graphic(a.id, arrow.id)});
    EXPECT_EQ(store->timelineSelection, (std::set{Item::segment(b.id)}));
    EXPECT_EQ(store->rate(), 0);
    EXPECT_EQ(store->selected(), 0);
}

TEST_F(TimelineSelectionTest, TogglingOffTheOnlyItemKeepsClipAndPlayhead) {
    store->choose(2);
    // 1.5 s is neither C's start nor that of ring3 (frame 330, 1 s into C), so a jump to either
    // would show.
    store->localTime = 1.5;
    store->setSelectedGraphic(ring3.id);
    store->setRate(1);
    selectTimelineItem(*store, Item::segment(c.id), true);
    EXPECT_TRUE(store->timelineSelection.empty());
    EXPECT_EQ(store->rate(), 0);
    EXPECT_FALSE(store->selectedGraphic());
    EXPECT_EQ(store->selected(), 2);
    EXPECT_DOUBLE_EQ(store->localTime, 1.5);
}

TEST_F(TimelineSelectionTest, TogglingOffOneOfThreeFocusesTheFirstRemainingInDisplayOrder) {
    // Starting on B makes the move to A visible. In display order ring2 comes before C, so it
    // takes the focus once A is toggled off.
    store->choose(1);
    store->timelineSelection = {Item::graphic(a.id, ring2.id), Item::segment(a.id), Item::segment(c.id)};
    selectTimelineItem(*store, Item::segment(a.id), true);
    EXPECT_EQ(store->timelineSelection, (std::set{Item::graphic(a.id, ring2.id), Item::segment(c.id)}));
    EXPECT_EQ(store->selected(), 0);
    EXPECT_EQ(store->selectedGraphic(), ring2.id);
    EXPECT_NEAR(store->localTime, 5.0, 1e-9); // the band's start, frame 150 at 30 fps
}

TEST_F(TimelineSelectionTest, FocusingABandKeepsTheMultiSelection) {
    // The random id shows that focusing also prunes items that no longer exist, while ring3 gets
    // the focus without joining the set.
    store->timelineSelection = {Item::segment(a.id), Item::segment(b.id), Item::segment(Uuid::random())};
    focusTimelineItem(*store, Item::graphic(c.id, ring3.id));
    EXPECT_EQ(store->selected(), 2);
    EXPECT_EQ(store->selectedGraphic(), ring3.id);
    EXPECT_NEAR(store->localTime, 1.0, 1e-9); // frame 330 of a clip starting at 300
    EXPECT_EQ(store->timelineSelection, (std::set{Item::segment(a.id), Item::segment(b.id)}));

    // Clicking an item alone selects it and focuses it.
    selectTimelineItem(*store, Item::graphic(a.id, ring1.id), false);
    EXPECT_EQ(store->timelineSelection, (std::set{Item::graphic(a.id, ring1.id)}));
    EXPECT_EQ(store->selected(), 0);
    // ring1's track starts at frame 60 of A, and 60 / 30 is 2 s.
    EXPECT_NEAR(store->localTime, 2.0, 1e-9);
}

TEST_F(TimelineSelectionTest, SelectingForEditingSelectsTheBandOrTheClip) {
    selectGraphicForEditing(*store, ring2.id);
    EXPECT_EQ(store->selectedGraphic(), ring2.id);
    EXPECT_EQ(store->timelineSelection, (std::set{Item::graphic(a.id, ring2.id)}));
    selectGraphicForEditing(*store, arrow.id); // no band
    EXPECT_EQ(store->selectedGraphic(), arrow.id);
    EXPECT_EQ(store->timelineSelection, (std::set{Item::segment(a.id)}));
    store->pendingMaterialPresetID = Uuid::random();
    selectGraphicForEditing(*store, std::nullopt);
    EXPECT_FALSE(store->selectedGraphic());
    EXPECT_FALSE(store->pendingMaterialPresetID);
    EXPECT_EQ(store->timelineSelection, (std::set{Item::segment(a.id)}));
    // The current clip is still A, so ring3 is not looked up on C and the call ends with no
    // graphic selected.
    selectGraphicForEditing(*store, ring3.id); // on another clip: not found
    EXPECT_FALSE(store->selectedGraphic());
}

TEST_F(TimelineSelectionTest, ALaserWallOnAPausedFreezeIsShownWithinTheHold) {
    struct Case {
        double hold, before, rate, after;
    };
    // While paused, the playhead is brought to at least 0.7 s but no later than one frame before
    // the hold ends. From 4.99 s it goes back to 4.967 s, and a 0.5 s hold gives 0.467 s because
    // 0.7 s lies outside it. During playback it stays where it was.
    for (const Case k : {Case{5, 0, 0, 0.7}, Case{5, 4.99, 0, 5 - 1.0 / 30}, Case{0.5, 0, 0, 0.5 - 1.0 / 30},
                         Case{5, 0, 1, 0}}) {
        Segment freeze = freezeClip(m, 10, k.hold);
        const Graphic wall = test::graphic(GraphicKind::laserWall);
        freeze.graphics = {wall};
        open(timeline({m}, {freeze}));
        store->localTime = k.before;
        store->setRate(k.rate);
        selectGraphicForEditing(*store, wall.id);
        EXPECT_NEAR(store->localTime, k.after, 1e-9) << k.hold << " " << k.before << " " << k.rate;
    }
}

TEST_F(TimelineSelectionTest, ASpanningTitleIsSelectedFromTheClipsItReaches) {
    // A title on A from 8 s running 5 s, over the cut at 10 s into B.
    Graphic title = test::openingTitle(240, true);
    a.graphics = {title};
    // B is made current, so the title has to be found from a clip that does not own it. It covers
    // 8 to 13 s, which is the first 3 s of B.
    open(timeline({m}, {a, b, c}), 1);
    store->localTime = 2.0; // 12 s on the timeline
    selectGraphicForEditing(*store, title.id);
    EXPECT_EQ(store->selectedGraphic(), title.id);
    // The item still names A, the owner, although B is the current clip.
    EXPECT_EQ(store->timelineSelection, (std::set{Item::graphic(a.id, title.id)}));

    store->localTime = 3.5; // 13.5 s: past the title
    selectGraphicForEditing(*store, title.id);
    EXPECT_FALSE(store->selectedGraphic());
    // With the title out of reach, the selection falls back to the current clip, not to the
    // title's owner.
    EXPECT_EQ(store->timelineSelection, (std::set{Item::segment(b.id)}));
}

} // namespace timeline_selection_test
} // namespace zb
