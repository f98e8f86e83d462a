/*
 * Checks how a clip's scale and offset are edited through the store and read from JSON. The store
 * tests share a fixture with a video clip at index 0 and a freeze at index 1. They write with
 * setClipTransform or setClipTransformEditing, then read the outcome from the selected clip and,
 * where a step matters, from the undo stack. The record test at the end needs no store.
 */
#include "clips/ClipTransformEditing.h"

#include "model/JsonCodec.h"
#include "store/EditorStore.h"

#include "store/StoreTestSupport.h"
#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

#include <limits>

namespace zb {
namespace clip_transform_test {

struct ClipTransformStoreTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    void SetUp() override {
        const Media m = test::medium(25, 1000);
        Segment video = test::videoClip(m, 0, 100);
        video.graphics.push_back(test::graphic(GraphicKind::ring));
        store->project = test::withHolds(test::timeline({m}, {video, test::freezeClip(m, 10, 2)}));
        store->setShowingProjectStart(false);
        store->normalize();
    }
    // Dereferences the selected segment, so a clip must be selected when this is called.
    const std::optional<ClipTransform>& stored() const { return store->segment()->clipTransform; }
};

TEST_F(ClipTransformStoreTest, StoresValidTransformsAndDropsTheIdentity) {
    // Each value has one field outside its range: scale runs from 0.1 to 8 and the offsets from -4
    // to 4, with the ends accepted further down. Infinity and NaN are refused as well, and a
    // refusal leaves no undo step.
    const double inf = std::numeric_limits<double>::infinity();
    for (const ClipTransform bad :
         {ClipTransform{.scale = 0.09}, ClipTransform{.scale = 8.01}, ClipTransform{.x = 4.001},
          ClipTransform{.y = -4.001}, ClipTransform{.scale = inf}, ClipTransform{.x = std::nan("")}})
        setClipTransform(*store, bad);
    EXPECT_TRUE(store->undoStack.empty());
    EXPECT_FALSE(stored());

    for (const ClipTransform good : {ClipTransform{.scale = 0.1}, ClipTransform{.scale = 8},
                                     ClipTransform{.x = -4, .y = 4}, ClipTransform{.scale = 1.5, .x = 0.5}}) {
        setClipTransform(*store, good);
        EXPECT_EQ(stored(), good);
    }
    EXPECT_EQ(store->undoStack.size(), 4u);
    // The same value again is still a step.
    setClipTransform(*store, {.scale = 1.5, .x = 0.5});
    EXPECT_EQ(store->undoStack.size(), 5u);

    // The identity is stored as no transform at all, so the JSON has no key for it. Removing is
    // still a step, which undo reverts.
    setClipTransform(*store, {});
    EXPECT_FALSE(stored());
    EXPECT_FALSE(test::projectJson(store->project)["segments"][0].contains("clipTransform"));
    store->undo();
    EXPECT_EQ(stored(), (ClipTransform{.scale = 1.5, .x = 0.5}));
}

TEST_F(ClipTransformStoreTest, WhenTransformingIsPossible) {
    EXPECT_TRUE(canTransformClip(*store));
    store->choose(1);
    EXPECT_TRUE(canTransformClip(*store)); // a freeze as well
    // Each entry switches one blocking state on or off. A write tried while the state is on must
    // be ignored, which the empty undo stack after the loop confirms for all five.
    const std::vector<std::function<void(EditorStore&, bool)>> blockers{
        [](EditorStore& s, bool on) { s.protectionEditing = on; },
        [](EditorStore& s, bool on) { s.pitchCoverCropping = on; },
        [](EditorStore& s, bool on) { s.pitchCoverAdjusting = on; },
        [](EditorStore& s, bool on) {
            if (on)
                s.playerRepairPicking = Uuid::random();
            else
                s.playerRepairPicking.reset();
        },
        [](EditorStore& s, bool on) { s.exporting = on; },
    };
    for (std::size_t i = 0; i < blockers.size(); ++i) {
        blockers[i](*store, true);
        EXPECT_FALSE(canTransformClip(*store)) << i;
        setClipTransform(*store, {.scale = 2});
        blockers[i](*store, false);
    }
    EXPECT_TRUE(store->undoStack.empty());
    store->project.segments.clear();
    EXPECT_FALSE(canTransformClip(*store));
}

TEST_F(ClipTransformStoreTest, DragModeDisarmsToolAndMaterial) {
    // Selection, tool and playback are all set first, so the mode has something to clear.
    store->setSelectedGraphic(store->segment()->graphics[0].id);
    store->setTool(GraphicKind::arrow);
    store->setRate(1);
    setClipTransformEditing(*store, true);
    EXPECT_TRUE(store->clipTransformEditing);
    EXPECT_FALSE(store->selectedGraphic());
    EXPECT_FALSE(store->tool());
    EXPECT_EQ(store->rate(), 0);
    store->choose(1); // another clip ends the mode
    EXPECT_FALSE(store->clipTransformEditing);
}

TEST(ClipTransformRecordTest, AllThreeKeysAreRequired) {
    ClipTransform t;
    // The missing y makes decoding throw, whereas the unknown key in the next record is ignored.
    EXPECT_THROW(fromJson(Json::parse(R"({"scale": 2, "x": 0.5})"), t), json::DecodeError);
    fromJson(Json::parse(R"({"scale": 2, "x": 0.5, "y": -1, "other": 1})"), t);
    EXPECT_EQ(t, (ClipTransform{2, 0.5, -1}));
}

} // namespace clip_transform_test
} // namespace zb
