/*
 * Checks reordering the materials of the selected clip, both by one-step actions on the selected
 * material and by dragging one layer onto another. Graphics are stored back to front while the
 * layer list runs front to back, so the same three materials read "ABC" in the clip and "CBA" in
 * the list. A fixture puts them in a freeze clip, under a playhead that a title from the clip
 * before still covers. The tests follow an order change through to the undo stack, the status
 * text, the selection and the armed tool.
 */
#include "materials/MaterialLayerEditing.h"

#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace zb {
namespace material_layer_editing_test {

using A = MaterialLayerAction;

// The one-letter text serves as a label, so a whole layer order can be compared as a short string.
Graphic named(char name) {
    Graphic g = Graphic::make(GraphicKind::ring, 1);
    g.points = {{0.5, 0.5}};
    g.text = std::string(1, name);
    return g;
}

// Takes the stored graphics as well as the layer list and keeps the order it is given. A title is
// written as T, whatever its text.
std::string names(const auto& graphics) {
    std::string s;
    for (const Graphic& g : graphics)
        s += g.kind == GraphicKind::openingTitle ? "T" : g.text;
    return s;
}

// Clip 0: ten seconds of video holding a title that starts at 8 s and runs on for 5 s across
// the cut. Clip 1: a freeze of 3 s holding A, B, C (A at the back), current, with the playhead
// inside the title's span.
struct Fixture {
    // Declared before the store made from it: members are built in this order and destroyed in
    // reverse, so the store goes first.
    test::StoreFixture stores;
    std::unique_ptr<EditorStore> store = stores.make();
    // The video's ten seconds are given as 300, so 240 is the 8 s mark. This copy keeps the
    // title's id at hand for the tests that select it or drop onto it.
    Graphic title = test::openingTitle(240);

    Fixture() {
        const Media match = test::footage();
        Segment video = test::videoClip(match, 0, 300);
        video.graphics = {title};
        Segment freeze = test::freezeClip(match, 300, 3);
        freeze.graphics = {named('A'), named('B'), named('C')};
        store->project = test::withHolds(test::timeline({match}, {video, freeze}));
        store->setSelected(1);
        store->localTime = 0.5;
    }
    // The reference points into the store's own graphics, so copy the id before an edit that may
    // replace them.
    const Graphic& own(char name) const {
        for (const Graphic& g : store->segment()->graphics)
            if (g.text[0] == name) return g;
        throw std::out_of_range("no such material");
    }
    void select(const Uuid& id) { store->setSelectedGraphic(id); }
    // Back to front: the last letter is the frontmost material.
    std::string order() const { return names(store->segment()->graphics); }
};

TEST(MaterialLayerEditing, AnyRunningOperationClosesLayerEditing) {
    const struct {
        const char* what;
        // Each row needs a fresh fixture, since some of these states would otherwise carry over
        // into the next case.
        void (*block)(EditorStore&);
    } cases[] = {
        {"no clip", [](EditorStore& s) { s.setSelected(7); }},
        {"save", [](EditorStore& s) { s.setProjectBusy(true); }},
        {"export", [](EditorStore& s) { s.exporting = true; }},
        {"relink", [](EditorStore& s) { s.reconnecting = true; }},
        {"cut-out",
         [](EditorStore& s) {
             s.cutoutEditorInstalled = true;
             s.setCutoutEditing(true);
         }},
        {"protection", [](EditorStore& s) { s.protectionEditing = true; }},
        {"analysis", [](EditorStore& s) { s.trackingJob = std::make_shared<RingTrackingJob>(); }},
    };
    for (const auto& c : cases) {
        Fixture f;
        const Uuid a = f.own('A').id, cID = f.own('C').id;
        f.select(a);
        const Uuid clip = f.store->segment()->id;
        // Editing must be possible first, or the refusals below would prove nothing about the
        // blocking state.
        ASSERT_TRUE(canEditMaterialLayers(*f.store)) << c.what;
        c.block(*f.store);
        EXPECT_FALSE(canEditMaterialLayers(*f.store)) << c.what;
        for (A action : allMaterialLayerActions)
            EXPECT_FALSE(canMoveMaterialLayer(*f.store, action)) << c.what;
        // Both ways of moving are tried, by action and by drag. Either would bring A to the front
        // if it were let through.
        moveMaterialLayer(*f.store, A::frontmost);
        moveMaterialLayer(*f.store, a, cID, true, clip);
        // The "no clip" row has selected an index with no clip, and order() reads the selected
        // one.
        f.store->setSelected(1);
        EXPECT_EQ(f.order(), "ABC") << c.what;
        EXPECT_TRUE(f.store->undoStack.empty()) << c.what;
    }
}

TEST(MaterialLayerEditing, SpanningTitleIsListedLastAtThePlayheadAndNeverMoves) {
    Fixture f;
    const struct {
        double duration, localTime;
        const char* listed;
    } cases[] = {{5, 0.5, "CBAT"}, {5, 2.9, "CBAT"}, {4, 1.99, "CBAT"}, {4, 2, "CBA"}, {4, 2.5, "CBA"}};
    for (const auto& c : cases) {
        // With 4 s the title ends at 12 s, which is 2 s into the freeze: it is listed at 1.99 and
        // gone at exactly 2. With 5 s it lasts to 13 s, so 2.9 still lists it.
        f.store->project.segments[0].graphics[0].openingTitle->duration = c.duration; // from 8 s on
        f.store->localTime = c.localTime;                                             // 10 s + local
        EXPECT_EQ(names(materialLayersFrontToBack(*f.store)), c.listed) << c.duration << " " << c.localTime;
    }
    f.store->project.segments[0].graphics[0].openingTitle->duration = 5;
    f.store->localTime = 0.5;

    f.select(f.title.id);
    // The title can be selected from the freeze although it belongs to the clip before, so the
    // refusals below are not for want of a selection.
    ASSERT_TRUE(f.store->graphic());
    for (A action : allMaterialLayerActions) {
        EXPECT_FALSE(canMoveMaterialLayer(*f.store, action));
        moveMaterialLayer(*f.store, action);
    }
    EXPECT_EQ(f.order(), "ABC");
    EXPECT_EQ(names(f.store->project.segments[0].graphics), "T");
    EXPECT_TRUE(f.store->undoStack.empty());

    // Its own clip lists it once, at its own place.
    f.store->setSelected(0);
    // 9 s lies inside the title's span, so it could be found both as the clip's own material and
    // as one under the playhead.
    f.store->localTime = 9;
    EXPECT_EQ(names(materialLayersFrontToBack(*f.store)), "T");
}

TEST(MaterialLayerEditing, OneStepAvailabilityFollowsThePosition) {
    Fixture f;
    for (A action : allMaterialLayerActions)
        EXPECT_FALSE(canMoveMaterialLayer(*f.store, action)) << "nothing selected";
    const struct {
        char selected;
        bool frontmost, forward, backward, backmost;
    } cases[] = {
        {'C', false, false, true, true}, {'A', true, true, false, false}, {'B', true, true, true, true}};
    // A is at the back, so it can go only forward; C is in front, so only backward; B can go both
    // ways.
    for (const auto& c : cases) {
        f.select(f.own(c.selected).id);
        EXPECT_EQ(canMoveMaterialLayer(*f.store, A::frontmost), c.frontmost) << c.selected;
        EXPECT_EQ(canMoveMaterialLayer(*f.store, A::forward), c.forward) << c.selected;
        EXPECT_EQ(canMoveMaterialLayer(*f.store, A::backward), c.backward) << c.selected;
        EXPECT_EQ(canMoveMaterialLayer(*f.store, A::backmost), c.backmost) << c.selected;
    }
    // A lone material is at the front and the back at once, which rules out all four actions.
    f.store->mutableSegment()->graphics = {named('A')};
    f.select(f.own('A').id);
    for (A action : allMaterialLayerActions)
        EXPECT_FALSE(canMoveMaterialLayer(*f.store, action)) << "single material";
}

TEST(MaterialLayerEditing, EachStepIsOneUndoStep) {
    Fixture f;
    // The status is compared as English text, so the display language is fixed for the test.
    test::LanguageScope english(DisplayLanguage::en);
    f.select(f.own('A').id);
    f.store->setTool(GraphicKind::arrow);
    // Playback is started so that the rate of 0 below shows that a step stops it.
    f.store->setRate(1);
    // One step swaps A with its neighbour in front: ABC, then BAC, then BCA.
    moveMaterialLayer(*f.store, A::forward);
    EXPECT_EQ(f.order(), "BAC");
    moveMaterialLayer(*f.store, A::forward);
    EXPECT_EQ(f.order(), "BCA");
    EXPECT_EQ(f.store->undoStack.size(), 2u);
    EXPECT_EQ(f.store->rate(), 0);
    EXPECT_EQ(f.store->status, "Layer order changed • Undo with Ctrl+Z");
    EXPECT_EQ(f.store->tool(), GraphicKind::arrow); // a step leaves the tool armed
    moveMaterialLayer(*f.store, A::frontmost);      // already in front: no step
    EXPECT_EQ(f.store->undoStack.size(), 2u);
    f.store->undo();
    EXPECT_EQ(f.order(), "BAC");
    f.store->undo();
    EXPECT_EQ(f.order(), "ABC");
}

TEST(MaterialLayerEditing, DragCommitSelectsAndDisarms) {
    Fixture f;
    test::LanguageScope english(DisplayLanguage::en);
    const Uuid clip = f.store->segment()->id;
    const Uuid a = f.own('A').id, b = f.own('B').id, c = f.own('C').id;
    const std::string status = f.store->status;
    // Onto its own place, onto the spanning title, for another clip: nothing at all.
    moveMaterialLayer(*f.store, b, b, true, clip);
    moveMaterialLayer(*f.store, c, f.title.id, false, clip);
    // This move would change the order if the clip id matched. A drag begun on one clip must not
    // reorder another.
    moveMaterialLayer(*f.store, a, c, true, Uuid::random());
    moveMaterialLayer(*f.store, b, a, true, clip); // already directly in front of A
    EXPECT_EQ(f.order(), "ABC");
    EXPECT_TRUE(f.store->undoStack.empty());
    EXPECT_EQ(f.store->status, status);

    f.store->setTool(GraphicKind::arrow);
    // A half-placed arrow, to show that a committed drag drops the points along with the tool,
    // where a single step keeps the tool.
    f.store->pendingPoints = {{0.1, 0.1}};
    // True places the dragged layer directly in front of the target: without A the order is BC,
    // and A goes in after C.
    moveMaterialLayer(*f.store, a, c, true, clip);
    EXPECT_EQ(f.order(), "BCA");
    EXPECT_EQ(f.store->undoStack.size(), 1u);
    // Nothing was selected before, so the selection comes from the drag itself.
    EXPECT_EQ(f.store->selectedGraphic(), a);
    EXPECT_FALSE(f.store->tool());
    EXPECT_TRUE(f.store->pendingPoints.empty());
    EXPECT_EQ(f.store->status, "Layer order changed · Top row is frontmost · Undo with Ctrl+Z");

    // Applying an order equal to the present one adds no undo step, so undo does not stop at a
    // change nobody can see.
    applyMaterialLayerOrder(*f.store, f.store->segment()->graphics.toVector(), a); // the same order
    EXPECT_EQ(f.store->undoStack.size(), 1u);
}

} // namespace material_layer_editing_test
} // namespace zb
