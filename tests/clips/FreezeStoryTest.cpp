/*
 * Checks the steps of a freeze story and the helpers for viewing a repair. A story's steps are not
 * stored as a list: storySteps derives them from neighbouring clips, so inserting a copy next to
 * the selected freeze is enough to lengthen the run. The store tests select a clip, call
 * nextStoryStep and then look at the order, the selection and the playback state. The last test
 * covers pan limits and background names without a store.
 */
#include "clips/FreezeStory.h"
#include "clips/RepairViewport.h"

#include "model/Localization.h"
#include "store/EditorStore.h"

#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

namespace zb {
namespace freeze_story_test {

using test::freezeClip;
using test::medium;
using test::timeline;
using test::videoClip;
using Steps = std::vector<std::size_t>;

TEST(FreezeStoryTest, StepsAreTheAdjacentFreezesOfOneStoryAndFrame) {
    const Media m = medium(25);
    const Uuid story = Uuid::random();
    Segment titleCard = freezeClip(m, 10, 2, story);
    titleCard.titleCard = true;
    Segment loose = freezeClip(m, 10, 2);
    loose.storyID.reset();
    const Project p =
        timeline({m}, {freezeClip(m, 10, 2, story), freezeClip(m, 10, 2, story), freezeClip(m, 10, 2, story),
                       videoClip(m, 0, 100), freezeClip(m, 10, 2, story), freezeClip(m, 11, 2, story), loose,
                       titleCard});
    // Any member of a run gives the whole run in timeline order.
    EXPECT_EQ(storySteps(p, 1), (Steps{0, 1, 2}));
    EXPECT_EQ(storySteps(p, 0), (Steps{0, 1, 2}));
    EXPECT_EQ(storySteps(p, 4), (Steps{4})); // the video clip breaks the run
    EXPECT_EQ(storySteps(p, 5), (Steps{5})); // another frame is another run
    // A freeze without a story is a run of its own.
    EXPECT_EQ(storySteps(p, 6), (Steps{6}));
    // A video clip, a title card and an index past the end have no steps, even though the card
    // shares the story and frame.
    EXPECT_EQ(storySteps(p, 3), Steps{});
    EXPECT_EQ(storySteps(p, 7), Steps{});
    EXPECT_EQ(storySteps(p, 8), Steps{});
}

TEST(FreezeStoryTest, CaptionAndTitleSamplingTime) {
    {
        // The block ends the English scope before the Japanese one begins.
        test::LanguageScope english(DisplayLanguage::en);
        EXPECT_EQ(storyStepCaption(1, 3, 5), "1  ·  3 graphics  ·  5.0 sec");
    }
    test::LanguageScope japanese(DisplayLanguage::ja);
    // The tie at 1.25 is not rounded up.
    EXPECT_EQ(storyStepCaption(2, 0, 1.25), "2  ·  0 素材  ·  1.2秒");
    // The time is half the hold but at least 1 s, kept 0.01 s before the end and never below 0. A
    // hold of 1.5 gives 1.0 instead of 0.75, and 0.5 gives 0.49.
    EXPECT_DOUBLE_EQ(storyThumbnailTitleOffset(5), 2.5);
    EXPECT_DOUBLE_EQ(storyThumbnailTitleOffset(1.5), 1.0);
    EXPECT_DOUBLE_EQ(storyThumbnailTitleOffset(0.5), 0.49);
    EXPECT_DOUBLE_EQ(storyThumbnailTitleOffset(0.005), 0);
}

TEST(FreezeStoryTest, NextStepDuplicatesTheSelectedFreezeAfterItself) {
    test::StoreFixture fixture;
    auto store = fixture.make();
    const Media m = medium(25, 1000);
    const Uuid story = Uuid::random();
    store->project = test::withHolds(timeline({m}, {freezeClip(m, 10, 2, story), freezeClip(m, 10, 2, story),
                                                    freezeClip(m, 10, 2, story), videoClip(m, 0, 50)}));
    store->setShowingProjectStart(false);
    store->normalize();
    // Taken before the insertion, which moves this clip from index 2 to 3.
    const Uuid formerThird = store->project.segments[2].id;
    store->choose(1);
    nextStoryStep(*store);
    ASSERT_EQ(store->project.segments.size(), 5u);
    EXPECT_EQ(store->selected(), 2);
    EXPECT_EQ(store->project.segments[2].storyID, story);
    EXPECT_EQ(store->project.segments[3].id, formerThird);
    EXPECT_EQ(storySteps(store->project, 2), (Steps{0, 1, 2, 3}));
    EXPECT_EQ(store->undoStack.size(), 1u);

    store->choose(4); // a video clip: nothing, no undo step
    nextStoryStep(*store);
    EXPECT_EQ(store->project.segments.size(), 5u);
    EXPECT_EQ(store->undoStack.size(), 1u);
}

TEST(FreezeStoryTest, NextStepPausesPlaybackAsCtrlDDoes) {
    test::StoreFixture fixture;
    auto store = fixture.make();
    const Media m = medium(25, 1000);
    store->project =
        test::withHolds(timeline({m}, {freezeClip(m, 10, 2, Uuid::random()), videoClip(m, 0, 50)}));
    store->setShowingProjectStart(false);
    store->normalize();
    store->choose(0);
    store->setRate(1);
    store->movementPreviewID = Uuid::random();
    nextStoryStep(*store);
    EXPECT_EQ(store->rate(), 0);
    EXPECT_FALSE(store->movementPreviewID);
    EXPECT_EQ(store->project.segments.size(), 3u);
    EXPECT_EQ(store->selected(), 1);
}

TEST(RepairViewportTest, PanStopsTwelvePointsInsideTheView) {
    const QRectF view(0, 0, 800, 600);
    // The limit on each axis is half the excess over the view plus 12: (1600 - 800) / 2 + 12 = 412
    // and (900 - 600) / 2 + 12 = 162. It is 0 when the picture is at least 24 smaller than the
    // view, and a NaN size gives 0 for its axis.
    EXPECT_EQ(RepairViewport::clampedOffset({500, -200}, {1600, 900}, view), QPointF(412, -162));
    EXPECT_EQ(RepairViewport::clampedOffset({30, -30}, {776, 436}, view), QPointF(0, 0));
    EXPECT_EQ(RepairViewport::clampedOffset({100, 100}, {790, 700}, view), QPointF(7, 62));
    EXPECT_EQ(RepairViewport::clampedOffset({-5, 40}, {790, 700}, view), QPointF(-5, 40));
    EXPECT_EQ(RepairViewport::clampedOffset({5, 5}, {qQNaN(), 700}, view), QPointF(0, 5));

    // The lookup takes the Japanese names and refuses the English identifier, while label follows
    // the display language.
    EXPECT_EQ(repairBackground("市松"), RepairBackground::checker);
    EXPECT_EQ(repairBackground("白"), RepairBackground::white);
    EXPECT_FALSE(repairBackground("checker"));
    test::LanguageScope english(DisplayLanguage::en);
    EXPECT_EQ(label(RepairBackground::checker), "Checkerboard");
    EXPECT_EQ(label(RepairBackground::black), "Black");
}

} // namespace freeze_story_test
} // namespace zb
