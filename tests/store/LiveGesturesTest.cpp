// Gestures that run across pointer events, as the store sees them: restoring the history or
// replacing the document ends every one first, and Escape undoes only a step the gesture took.

#include "store/LiveGestures.h"

#include "StoreTestSupport.h"
#include "store/EditorStore.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace zb {
namespace live_gestures_test {

// Each test starts from one clip and an empty history, so step counts begin at zero. The table
// tests call SetUp() again after each case to get the same start.
struct LiveGesturesTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();

    void SetUp() override {
        const Media m = test::medium(25, 1000);
        store->project = test::withHolds(test::timeline({m}, {test::videoClip(m, 0, 100)}));
        store->setShowingProjectStart(false);
        store->normalize();
        // Cleared last, so that nothing done while setting up counts as an undo step.
        store->undoStack.clear();
    }
    // One step of an ordinary command.
    void edit(const std::string& name) {
        // The checkpoint comes before the change, so undoing it brings back the name from before
        // the edit.
        store->checkpoint();
        store->project.name = name;
    }
};

TEST_F(LiveGesturesTest, RestoringTheHistoryEndsEveryRunningGesture) {
    struct Case {
        const char* name;
        std::function<void(EditorStore&)> restore;
    };
    const Case cases[] = {
        {"undo", [](EditorStore& s) { s.undo(); }},
        {"redo", [](EditorStore& s) { s.redo(); }},
        {"another document", [](EditorStore& s) { s.startDemo(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit("earlier");
        edit("later");
        store->undo(); // something to redo
        LiveGesture trim, marquee;
        // Counters and not flags, so that an end callback run twice for one gesture would fail the
        // test.
        int trimEnds = 0, marqueeEnds = 0;
        trim.begin(*store, [&] { ++trimEnds; });
        marquee.begin(*store, [&] { ++marqueeEnds; });
        // Only trim takes a step. The marquee has none and must be ended all the same.
        ASSERT_TRUE(trim.checkpoint());
        store->project.name = "trimmed";
        EXPECT_EQ(store->liveGestures.count(), 2u);

        c.restore(*store);
        EXPECT_EQ(trimEnds, 1);
        EXPECT_EQ(marqueeEnds, 1);
        EXPECT_FALSE(trim.running());
        EXPECT_FALSE(marquee.running());
        EXPECT_EQ(store->liveGestures.count(), 0u);
        // An ended gesture takes no step and may change nothing.
        const std::size_t steps = store->undoStack.size();
        EXPECT_FALSE(trim.checkpoint());
        EXPECT_EQ(store->undoStack.size(), steps);
        EXPECT_FALSE(trim.cancel());
        EXPECT_EQ(store->undoStack.size(), steps);
        SetUp();
    }
}

TEST_F(LiveGesturesTest, EscapeUndoesOnlyTheGesturesOwnStep) {
    struct Case {
        const char* name;
        std::function<void(EditorStore&, LiveGesture&)> during;
        bool undoes;
    };
    // In the first case the checkpoint keeps "earlier", the name becomes "trimmed", and cancel
    // brings "earlier" back. In the third the newest step belongs to edit("marked"), so cancel
    // leaves "marked" alone. In the last the undo has already restored "earlier", and a second
    // undo would take that edit away too.
    const Case cases[] = {
        {"its own step is the newest",
         [](EditorStore& s, LiveGesture& g) {
             g.checkpoint();
             s.project.name = "trimmed";
         },
         true},
        {"it took none", [](EditorStore&, LiveGesture&) {}, false},
        {"another command took one since",
         [this](EditorStore& s, LiveGesture& g) {
             g.checkpoint();
             s.project.name = "trimmed";
             edit("marked");
         },
         false},
        {"the step was undone under it",
         [](EditorStore& s, LiveGesture& g) {
             g.checkpoint();
             s.project.name = "trimmed";
             s.undo();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit("earlier");
        LiveGesture gesture;
        gesture.begin(*store, [] {});
        c.during(*store, gesture);
        // Read after the case has acted and before cancel, as the name that must survive when
        // cancel undoes nothing.
        const std::string before = store->project.name;
        EXPECT_EQ(gesture.cancel(), c.undoes);
        // Cancel ends the gesture whether or not it undid a step.
        EXPECT_FALSE(gesture.running());
        EXPECT_EQ(store->project.name, c.undoes ? "earlier" : before);
        SetUp();
    }
}

TEST_F(LiveGesturesTest, OneCheckpointPerGestureAndAGestureGoneUnregisters) {
    {
        LiveGesture drag;
        drag.begin(*store, [] {});
        EXPECT_TRUE(drag.checkpoint());
        // True means that the gesture has its step, not that a new one was added, so a drag can
        // ask before every change and the history still grows by one.
        EXPECT_TRUE(drag.checkpoint());
        EXPECT_TRUE(drag.tookCheckpoint());
        EXPECT_EQ(store->undoStack.size(), 1u);
        // Beginning again finishes the first gesture: the next one takes its own step.
        drag.begin(*store, [] {});
        EXPECT_FALSE(drag.tookCheckpoint());
        EXPECT_TRUE(drag.checkpoint());
        EXPECT_EQ(store->undoStack.size(), 2u);
        // Beginning twice leaves one registration, not two.
        EXPECT_EQ(store->liveGestures.count(), 1u);
    }
    // The gesture was still running when its scope closed. Its destruction has to unregister it,
    // or the undo below would try to end an object that is gone.
    EXPECT_EQ(store->liveGestures.count(), 0u);
    store->undo(); // nothing left to end
    EXPECT_EQ(store->undoStack.size(), 1u);
}

} // namespace live_gestures_test
} // namespace zb
