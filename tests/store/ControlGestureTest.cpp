// Gestures on inspector controls as the store sees them: what a control delivers within one
// gesture is one undo step of the material it began on, however the selection or the history
// changes under it, and a gesture that ended under it never leaves the store refusing edits.

#include "store/ControlGesture.h"

#include "StoreTestSupport.h"
#include "store/EditorStore.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace zb {
namespace control_gesture_test {

struct ControlGestureTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    Graphic first = Graphic::make(GraphicKind::spotlight, 1);
    Graphic second = Graphic::make(GraphicKind::spotlight, 1);

    void SetUp() override {
        const Media m = test::medium(30, 1000);
        store->project =
            test::withHolds(test::timeline({m}, {test::freezeClip(m, 10, 5), test::freezeClip(m, 20, 5)}));
        store->project.segments[0].graphics = {first, second};
        store->setShowingProjectStart(false);
        store->setSelected(0);
        store->setSelectedGraphic(first.id);
        store->undoStack.clear();
    }
    const Graphic& stored(const Graphic& g) const {
        for (const Graphic& candidate : store->project.segments[0].graphics)
            if (candidate.id == g.id) return candidate;
        throw std::runtime_error("no such material");
    }
    void setOpacity(double opacity) {
        store->editGraphic([opacity](Graphic& g) { g.opacity = opacity; });
    }
};

TEST_F(ControlGestureTest, WhatAGestureDeliversIsOneStepAndLaterEditsTakeTheirOwn) {
    ControlGesture slider;
    slider.begin(*store);
    for (double o : {0.9, 0.8, 0.7})
        setOpacity(o);
    EXPECT_TRUE(controlGestureRunning(*store));
    slider.finish();
    EXPECT_FALSE(controlGestureRunning(*store));
    EXPECT_EQ(store->undoStack.size(), 1u);
    setOpacity(0.6);
    setOpacity(0.5);
    EXPECT_EQ(store->undoStack.size(), 3u);
    store->undo();
    store->undo();
    store->undo();
    EXPECT_FALSE(stored(first).opacity.has_value());
}

// The ways a gesture ends under its control while it still delivers: what the control delivers
// after changes nothing, and once it lets go every edit is a step of its own again.
TEST_F(ControlGestureTest, AGestureEndedUnderItsControlChangesNothingAndReleasesTheStore) {
    const struct {
        const char* what;
        std::function<void(EditorStore&)> change;
    } cases[] = {
        {"an undo", [](EditorStore& s) { s.undo(); }},
        {"another material selected", [this](EditorStore& s) { s.setSelectedGraphic(second.id); }},
        {"playback into the next clip", [](EditorStore& s) { s.seekGlobal(7); }},
        {"the selection dropped", [](EditorStore& s) { s.setSelectedGraphic(std::nullopt); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ControlGesture slider;
        slider.begin(*store);
        setOpacity(0.7);
        c.change(*store);
        EXPECT_FALSE(slider.running());
        EXPECT_FALSE(controlGestureRunning(*store));
        // The material selected now (or the first again after an undo) is not the gesture's.
        store->setSelected(0);
        store->setSelectedGraphic(second.id);
        const std::size_t steps = store->undoStack.size();
        setOpacity(0.4);
        EXPECT_FALSE(stored(second).opacity.has_value()) << "written by a gesture that ended";
        EXPECT_EQ(store->undoStack.size(), steps);

        slider.finish(); // the release, or its control hiding
        setOpacity(0.4);
        EXPECT_EQ(stored(second).opacity, 0.4);
        EXPECT_EQ(store->undoStack.size(), steps + 1);
        store->undo();
        store->setSelected(0);
        store->setSelectedGraphic(second.id);
        setOpacity(0.3);
        EXPECT_EQ(stored(second).opacity, 0.3) << "an edit after an undo still applies";
    }
}

// An open colour panel delivers now and then: its picks are one step while nothing else changes
// the document, a change in between starts a new step for the picks after it, and it cannot go
// on once its material is no longer selected.
TEST_F(ControlGestureTest, AResumedGestureGoesOnInItsStepUntilSomethingElseTakesOne) {
    ControlGesture panel;
    panel.begin(*store);
    setOpacity(0.9);
    panel.release();
    ASSERT_TRUE(panel.resume());
    setOpacity(0.8);
    panel.release();
    EXPECT_EQ(store->undoStack.size(), 1u);

    store->editGraphic([](Graphic& g) { g.colorSpotDarkness = 0.5; }); // a toggle meanwhile
    EXPECT_EQ(store->undoStack.size(), 2u);
    ASSERT_TRUE(panel.resume());
    setOpacity(0.7);
    panel.release();
    EXPECT_EQ(store->undoStack.size(), 3u) << "undoing the picks must not take the toggle with them";
    store->undo();
    EXPECT_EQ(stored(first).opacity, 0.8);
    EXPECT_EQ(stored(first).colorSpotDarkness, 0.5);

    store->setSelectedGraphic(first.id);
    panel.begin(*store);
    store->setSelectedGraphic(second.id);
    EXPECT_FALSE(panel.resume());
    EXPECT_FALSE(controlGestureRunning(*store));
}

// Cancel takes the gesture's own step back without the undo's deselection; once another step
// followed it, it takes nothing.
TEST_F(ControlGestureTest, RevertTakesBackOnlyTheGesturesOwnNewestStep) {
    store->localTime = 2;
    ControlGesture panel;
    panel.begin(*store);
    setOpacity(0.5);
    setOpacity(0.4);
    EXPECT_TRUE(panel.revert());
    EXPECT_FALSE(stored(first).opacity.has_value());
    EXPECT_EQ(store->undoStack.size(), 0u);
    EXPECT_EQ(store->selectedGraphic(), first.id);
    EXPECT_EQ(store->localTime, 2);

    panel.begin(*store);
    setOpacity(0.5);
    panel.release();
    store->editGraphic([](Graphic& g) { g.colorSpotDarkness = 0.5; });
    EXPECT_FALSE(panel.revert());
    EXPECT_EQ(stored(first).opacity, 0.5);
    EXPECT_EQ(store->undoStack.size(), 2u);
}

} // namespace control_gesture_test
} // namespace zb
