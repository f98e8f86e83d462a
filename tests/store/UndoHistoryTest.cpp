/*
 * Exercises the editor store's undo and redo on a project of three clips: how many snapshots are
 * kept, what undo does to the selection, the playhead and a running drag, and which commands take
 * a step. The fixture puts a normalized project in the store before each test; the test then edits
 * it directly or through commands and reads back the project and the two stacks. Direct edits that
 * are to be undone follow a checkpoint(), which saves the state undo() returns to. Snapshots share
 * unedited elements with the document, so some tests also compare element addresses and older
 * snapshots.
 */
#include "store/EditorStore.h"

#include "StoreTestSupport.h"
#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace zb {
namespace undo_history_test {

using test::freezeClip;
using test::medium;
using test::timeline;
using test::videoClip;

// A 25 fps medium with a video clip (frames 0..100), a freeze at frame 40 and a second video
// clip (frames 100..200).
Project threeClips() {
    const Media m = medium(25, 1000);
    Segment freeze = freezeClip(m, 40, 2.0);
    // The tests that choose clip 1 copy, select or resize this ring as graphics[0].
    freeze.graphics.push_back(test::graphic(GraphicKind::ring));
    return timeline({m}, {videoClip(m, 0, 100), freeze, videoClip(m, 100, 200)});
}

struct UndoHistoryTest : ::testing::Test {
    test::StoreFixture fixture;
    // Members are initialized in the order they are declared, so the fixture has to stay above the
    // store it makes.
    std::unique_ptr<EditorStore> store = fixture.make();

    void SetUp() override { open(threeClips()); }
    void open(Project p) {
        store->project = test::withHolds(std::move(p));
        store->setShowingProjectStart(false);
        store->normalize();
        // Cleared after normalize(), so that a true seen later comes from the test's own steps.
        store->dirty = false;
    }
};

TEST_F(UndoHistoryTest, HistoryKeepsTheLastEightySnapshots) {
    std::vector<std::string> names;
    // Each round saves the state before renaming it, so the snapshots hold the opened name, then
    // "step 0" to "step 79". That is 81, one more than is kept.
    for (int i = 0; i < 81; ++i) {
        store->checkpoint();
        store->project.name = "step " + std::to_string(i);
    }
    EXPECT_EQ(store->undoStack.size(), 80u);
    for (int i = 0; i < 80; ++i)
        store->undo();
    // The oldest snapshot left is the one taken before step 1: the first was dropped.
    EXPECT_EQ(store->project.name, "step 0");
    EXPECT_TRUE(store->undoStack.empty());
    // With no snapshot left, another undo changes neither the project nor the redo stack.
    store->undo();
    EXPECT_EQ(store->project.name, "step 0");
    EXPECT_EQ(store->redoStack.size(), 80u);
}

TEST_F(UndoHistoryTest, CheckpointAfterUndoDropsRedo) {
    store->checkpoint();
    store->project.name = "A";
    store->undo();
    // Without a redo step here, the last check would pass even if checkpoint() cleared nothing.
    ASSERT_EQ(store->redoStack.size(), 1u);
    store->checkpoint();
    EXPECT_TRUE(store->redoStack.empty());
}

TEST_F(UndoHistoryTest, UndoAndRedoSwapWholeProjectsAndMarkDirty) {
    const Project before = store->project;
    const auto revision = store->trackingEditRevision;
    store->checkpoint();
    EXPECT_EQ(store->trackingEditRevision, revision + 1);
    store->project.segments.pop_back();
    const Project after = store->project;
    store->dirty = false; // as after a save
    store->undo();
    EXPECT_EQ(store->project, before);
    // The restored project no longer matches the one taken as saved, so undo has to set the flag
    // again.
    EXPECT_TRUE(store->dirty);
    store->redo();
    EXPECT_EQ(store->project, after);
    // Undo and redo do not count as new edits for background analyses.
    EXPECT_EQ(store->trackingEditRevision, revision + 1);
}

TEST_F(UndoHistoryTest, UndoToFewerClipsClampsTheSelectionAndRewindsThePlayhead) {
    store->checkpoint();
    store->project.segments.push_back(videoClip(store->project.media[0], 200, 300));
    store->choose(3);
    store->localTime = 1.5;
    store->undo();
    // Index 3 is gone once three clips are left, so the selection falls back to the last one,
    // index 2. The 1.5 s belonged to the removed clip, so the playhead goes to 0.
    EXPECT_EQ(store->selected(), 2);
    EXPECT_EQ(store->localTime, 0);
    EXPECT_FALSE(store->selectedGraphic());
    EXPECT_EQ(store->timelineSelection,
              std::set{TimelineSelectionID::segment(store->project.segments[2].id)});
}

TEST_F(UndoHistoryTest, UndoToAnEmptyProjectLeavesNothingSelected) {
    open(Project::makeNew());
    store->checkpoint();
    store->project = threeClips();
    store->choose(2);
    store->undo();
    // selected() is 0 for an empty project as well as for the first clip; the null segment() tells
    // the two apart.
    EXPECT_EQ(store->selected(), 0);
    EXPECT_EQ(store->localTime, 0);
    EXPECT_EQ(store->segment(), nullptr);
    EXPECT_TRUE(store->timelineSelection.empty());
}

TEST_F(UndoHistoryTest, UndoDuringADuplicationDragCancelsOnlyTheDrag) {
    store->choose(1);
    store->checkpoint(); // an earlier edit
    store->project.name = "renamed";
    const Graphic original = store->project.segments[1].graphics[0];
    // Taken after the rename and before the copy is added, so a match later shows that the copy
    // went and the rename stayed.
    const Project before = store->project;
    Graphic copy = original;
    copy.id = Uuid::random();
    store->project.segments[1].graphics.push_back(copy);
    // The drag is built by hand to fit the store as it is now: expected is the project with the
    // copy already in it, and sessionID is the current importEpoch.
    store->canvasDuplicateDrag = CanvasDuplicateDrag{.expected = store->project,
                                                     .ownerID = store->project.segments[1].id,
                                                     .displayedSegmentID = store->project.segments[1].id,
                                                     .original = original,
                                                     .copyID = copy.id,
                                                     .sessionID = store->importEpoch};
    const auto undos = store->undoStack.size();
    store->undo();
    EXPECT_FALSE(store->canvasDuplicateDrag);
    EXPECT_EQ(store->project, before);
    // Adding the copy took no step, so popping one here would undo the rename as well.
    EXPECT_EQ(store->undoStack.size(), undos);
    EXPECT_EQ(store->selectedGraphic(), original.id);
    EXPECT_EQ(store->status, "複製を取り消しました");
    // With the drag gone this is an ordinary undo, and it takes back the rename.
    store->undo();
    EXPECT_EQ(store->project.name, threeClips().name);
}

TEST_F(UndoHistoryTest, SnapshotsShareWhatAnEditDidNotTouch) {
    Project opened = test::withHolds(threeClips());
    opened.segments[1].graphics.push_back(test::graphic(GraphicKind::arrow));
    open(Project::fromJsonText(opened.toJsonText())); // as read from its file
    store->choose(1);
    store->setSelectedGraphic(std::as_const(store->project).segments[1].graphics[1].id);
    store->editGraphic([](Graphic& g) { g.size = 2; });

    // Const references keep the address checks to reading; mutable access has to prepare for a
    // write and may separate shared elements.
    const Project& document = store->project;
    const Project& snapshot = store->undoStack.back();
    EXPECT_EQ(snapshot.segments[1].graphics[1].size, 1);
    EXPECT_EQ(document.segments[1].graphics[1].size, 2);
    // Other clips, the other material of the clip and the media are the document's own.
    EXPECT_EQ(&snapshot.segments[0], &document.segments[0]);
    EXPECT_EQ(&snapshot.segments[2], &document.segments[2]);
    // The edited clip differs between the two, so only its untouched ring is compared by address.
    EXPECT_EQ(&snapshot.segments[1].graphics[0], &document.segments[1].graphics[0]);
    EXPECT_EQ(&snapshot.media[0], &document.media[0]);

    store->undo();
    EXPECT_EQ(store->project.segments[1].graphics[1].size, 1);
    store->redo();
    EXPECT_EQ(store->project.segments[1].graphics[1].size, 2);
}

TEST_F(UndoHistoryTest, AChangeWrittenThroughAClipTakenBeforeTheCheckpointIsUndone) {
    // As commands do: the clip is looked up, checked, then changed after the checkpoint.
    Segment& clip = *store->mutableSegment();
    const std::size_t materials = clip.graphics.size();
    store->checkpoint();
    // The reference is older than the snapshot, yet the write must reach the document alone. If
    // the snapshot shared this clip, undo would bring back a clip that already has the arrow.
    clip.graphics.push_back(test::graphic(GraphicKind::arrow));
    clip.hold = 9;
    store->undo();
    // The clip is looked up afresh, because undo() has put another project in the store since the
    // reference was taken.
    EXPECT_EQ(std::as_const(store->project).segments[0].graphics.size(), materials);
    EXPECT_EQ(std::as_const(store->project).segments[0].hold, 5);
    store->redo();
    EXPECT_EQ(std::as_const(store->project).segments[0].graphics.size(), materials + 1);
}

TEST_F(UndoHistoryTest, AWithdrawnStepLeavesTheEarlierSnapshotsAsTheyWere) {
    // A cancelled gesture takes its step back; the document then shares the elements of the
    // steps before it, which later edits must not reach.
    store->choose(1);
    store->setSelectedGraphic(std::as_const(store->project).segments[1].graphics[0].id);
    store->editGraphic([](Graphic& g) { g.size = 2; });
    store->checkpoint();
    store->mutableSegment()->graphics[0].size = 3;
    // Drops the size 3 together with its step: the document is back at 2, and only the step of the
    // first editGraphic() is left, holding size 1.
    store->withdrawCheckpoint();
    EXPECT_EQ(std::as_const(store->project).segments[1].graphics[0].size, 2);
    ASSERT_EQ(store->undoStack.size(), 1u);

    store->editGraphic([](Graphic& g) { g.size = 4; });
    // Written after the step that editGraphic() has just taken, so the next undo takes back this
    // hold and the size 4 together.
    store->mutableSegment()->hold = 9;
    EXPECT_EQ(store->undoStack.front().segments[1].graphics[0].size, 1);
    EXPECT_EQ(store->undoStack.back().segments[1].graphics[0].size, 2);
    store->undo();
    EXPECT_EQ(std::as_const(store->project).segments[1].graphics[0].size, 2);
    store->undo();
    EXPECT_EQ(std::as_const(store->project).segments[1].graphics[0].size, 1);
    EXPECT_EQ(std::as_const(store->project).segments[1].hold, test::withHolds(threeClips()).segments[1].hold);
}

// Every command that changes the document takes exactly one undo step, and editing state
// (marks, export range, selection) takes none.
struct CommandCase {
    // Also becomes part of the test's name, so it must stay unique once other characters are
    // replaced by underscores.
    const char* name;
    int clip;         // clip chosen first
    double localTime; // playhead inside it
    std::function<void(EditorStore&)> command;
    // Either 0 or 1: for a value other than 1 the test expects the project to be unchanged.
    std::size_t checkpoints;
};

class CommandCheckpointTest : public UndoHistoryTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(CommandCheckpointTest, TakesTheDocumentedNumberOfCheckpoints) {
    const CommandCase& c = GetParam();
    store->choose(c.clip);
    store->localTime = c.localTime;
    // Emptied after the clip is chosen, so that only steps taken by the command are counted.
    store->undoStack.clear();
    const Project before = store->project;
    c.command(*store);
    EXPECT_EQ(store->undoStack.size(), c.checkpoints) << c.name;
    if (c.checkpoints == 1) {
        EXPECT_TRUE(store->dirty) << c.name;
        // The snapshot must hold the state from before the command; a checkpoint taken after the
        // change would fail here.
        EXPECT_EQ(store->undoStack.back(), before) << c.name;
    } else {
        EXPECT_EQ(store->project, before) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandCheckpointTest,
    ::testing::Values(
        CommandCase{"cut", 0, 1.0, [](EditorStore& s) { s.cut(); }, 1},
        CommandCase{"cut at the first frame", 0, 0, [](EditorStore& s) { s.cut(); }, 0},
        CommandCase{"cut on a freeze", 1, 0.5, [](EditorStore& s) { s.cut(); }, 0},
        CommandCase{"freeze", 0, 1.0, [](EditorStore& s) { s.freeze(); }, 1},
        CommandCase{"freeze on a freeze duplicates", 1, 0.5, [](EditorStore& s) { s.freeze(); }, 1},
        CommandCase{"duplicate", 1, 0.5, [](EditorStore& s) { s.duplicate(); }, 1},
        CommandCase{"duplicate on video", 0, 0.5, [](EditorStore& s) { s.duplicate(); }, 0},
        CommandCase{"mark", 0, 1.0, [](EditorStore& s) { s.mark(); }, 1},
        CommandCase{"keep range", 0, 0,
                    [](EditorStore& s) {
                        // Both marks lie inside the first clip, which covers frames 0..100.
                        s.inFrame = 10;
                        s.outFrame = 50;
                        s.keepRange();
                    },
                    1},
        CommandCase{"keep range without marks", 0, 0, [](EditorStore& s) { s.keepRange(); }, 0},
        CommandCase{"delete range", 0, 0,
                    [](EditorStore& s) {
                        s.inFrame = 10;
                        s.outFrame = 50;
                        s.deleteSelectedRange();
                    },
                    1},
        CommandCase{"frame rate", 0, 0,
                    [](EditorStore& s) {
                        s.setFrameRate(FrameRate{25, 1});
                    },
                    1},
        CommandCase{"append media", 0, 0, [](EditorStore& s) { s.appendMedia(s.project.media[0]); }, 1},
        CommandCase{"edit material", 1, 0,
                    [](EditorStore& s) {
                        s.setSelectedGraphic(s.project.segments[1].graphics[0].id);
                        s.editGraphic([](Graphic& g) { g.size = 2; });
                    },
                    1},
        CommandCase{"edit material without change", 1, 0,
                    [](EditorStore& s) {
                        // The expected 0 covers this call too: selecting a material must not take
                        // a step either.
                        s.setSelectedGraphic(s.project.segments[1].graphics[0].id);
                        s.editGraphic([](Graphic&) {});
                    },
                    0},
        CommandCase{"set in and out", 0, 1.0,
                    [](EditorStore& s) {
                        s.setIn();
                        s.setOut();
                    },
                    0},
        CommandCase{"clear export range", 0, 0, [](EditorStore& s) { s.clearExportRange(); }, 0},
        CommandCase{"choose", 0, 0, [](EditorStore& s) { s.choose(2); }, 0}),
    [](const auto& info) {
        std::string name = info.param.name;
        // GoogleTest accepts only letters, digits and underscores here, so "cut on a freeze"
        // becomes "cut_on_a_freeze". The cast is needed because isalnum is undefined for negative
        // char values.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

} // namespace undo_history_test
} // namespace zb
