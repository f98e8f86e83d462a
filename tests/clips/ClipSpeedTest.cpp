/*
 * Checks the speed of video clips at two levels: the plain calculations, parsing and labels, and
 * then setClipSpeed on a store with its undo history. The rule behind most of it is that a speed
 * change keeps the playhead on the same source frame, so the local time has to be recomputed from
 * the frame, on undo and redo as well. Speeds are given in percent at the input and stored as a
 * factor, so 50 becomes 0.5. The store tests share a 25 fps project with a freeze between two
 * video clips.
 */
#include "clips/ClipSpeed.h"
#include "clips/ClipSpeedEditing.h"

#include "model/Localization.h"
#include "store/EditorStore.h"
#include "timeline/TimelineEditing.h"

#include "store/StoreTestSupport.h"
#include "support/LanguageScope.h"
#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zb {
namespace clip_speed_test {

using test::freezeClip;
using test::medium;
using test::timeline;
using test::videoClip;

constexpr double inf = std::numeric_limits<double>::infinity();
// NaN compares unequal to everything, itself included, so it slips past naive range and equality
// checks; the tests below rely on that.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Converts each source frame to a local time and back, and must land on the same frame. The
// fractional rate 29.97 and the uneven speeds bring out rounding errors that round numbers would
// hide.
TEST(ClipSpeedTest, LocalTimeInvertsSourceFrameAtEverySpeed) {
    const Media m = medium(29.97);
    for (const double percent : {10.0, 50.0, 100.0, 150.0, 800.0}) {
        const Segment clip = videoClip(m, 120, 420, percent / 100);
        for (std::int64_t f = clip.startFrame; f < clip.endFrame; ++f)
            ASSERT_EQ(clip.sourceFrame(ClipSpeed::localTime(f, clip, m.fps), m.fps), f)
                << percent << "% frame " << f;
        // Frames outside the clip land on its ends.
        EXPECT_EQ(ClipSpeed::localTime(0, clip, m.fps), 0);
        // The end frame 420 is exclusive, so the last frame is 419, which is 299 frames after the
        // start at 120.
        EXPECT_DOUBLE_EQ(ClipSpeed::localTime(10'000, clip, m.fps), 299 / m.fps / clip.speed);
    }
    const Segment freeze = freezeClip(m, 40, 2);
    // Cases without a usable mapping give 0: a freeze shows a single frame, a factor of 9 is above
    // the 800% limit, and a rate of 0 cannot be divided by.
    EXPECT_EQ(ClipSpeed::localTime(40, freeze, m.fps), 0);
    EXPECT_EQ(ClipSpeed::localTime(130, videoClip(m, 120, 420, 9), m.fps), 0);
    EXPECT_EQ(ClipSpeed::localTime(130, videoClip(m, 120, 420), 0), 0);
}

TEST(ClipSpeedTest, PercentLabelsAndTypedPercents) {
    // A default-constructed QLocale copies the current default, so this keeps it for restoring.
    // The labels need a fixed locale because the decimal sign depends on it.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(ClipSpeed::percentLabel(50), "50%");
    EXPECT_EQ(ClipSpeed::percentLabel(12.5), "12.5%");
    EXPECT_EQ(ClipSpeed::percentLabel(100.0 / 3), "33.33%");
    EXPECT_EQ(ClipSpeed::percentLabel(100), "100%");
    EXPECT_EQ(ClipSpeed::percentLabel(inf), "—");
    QLocale::setDefault(saved);

    // Full-width digits and percent signs, outer spaces, a plus sign and exponents are accepted,
    // so "1e2" is 100. At most one percent sign may follow, a comma is no decimal sign, and values
    // outside 10 to 800 give no result.
    const struct {
        const char* text;
        std::optional<double> percent;
    } cases[] = {
        {"１５０％", 150}, {" 150 % ", 150}, {"150%", 150}, {"150", 150}, {"１２．５", 12.5}, {"10", 10},
        {"800", 800},      {"+150", 150},    {"150%%", {}}, {"12,5", {}}, {"", {}},           {"9.99", {}},
        {"９.９９", {}},   {"800.5", {}},    {"inf", {}},   {"nan", {}},  {"%", {}},          {"1e2", 100},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClipSpeedInput::percent(c.text), c.percent) << c.text;

    EXPECT_EQ(ClipSpeedInput::duration(75.3), "01:15.3");
    // Rounding to tenths must carry into the minutes: 59.96 s becomes 01:00.0 and not 00:60.0.
    EXPECT_EQ(ClipSpeedInput::duration(59.96), "01:00.0");
    // 300 frames at 30 fps last 10 s, which half speed stretches to 20 s.
    EXPECT_EQ(ClipSpeedInput::duration(300 / 30.0 / 0.5), "00:20.0");
    EXPECT_EQ(ClipSpeedInput::duration(300 / 30.0 / 4), "00:02.5");
    EXPECT_EQ(ClipSpeedInput::duration(0), "00:00.0");
    // Negative zero shows no minus sign, while a really negative duration gives the dash.
    EXPECT_EQ(ClipSpeedInput::duration(-0.0), "00:00.0");
    EXPECT_EQ(ClipSpeedInput::duration(-1), "—");
    EXPECT_EQ(ClipSpeedInput::duration(nan), "—");

    test::LanguageScope english(DisplayLanguage::en);
    EXPECT_EQ(ClipSpeedInput::label(25), "Slow");
    EXPECT_EQ(ClipSpeedInput::label(100), "Normal");
    EXPECT_EQ(ClipSpeedInput::label(nan), "Normal");
    EXPECT_EQ(ClipSpeedInput::label(400), "Fast");
}

TEST(ClipSpeedTest, RetimeIsASpeedChangeOfTheSameVideoClip) {
    const Media m = medium(25);
    const Media other = medium(25);
    Project before = timeline({m, other}, {videoClip(m, 0, 100), freezeClip(m, 10, 2)});
    Project after = before;
    EXPECT_FALSE(ClipSpeed::containsRetime(before, after));
    after.segments[1].speed = 2; // a freeze's speed means nothing
    EXPECT_FALSE(ClipSpeed::containsRetime(before, after));
    // Speed and medium change together here, which counts as another clip and not as a retime.
    after.segments[0].mediaID = other.id;
    after.segments[0].speed = 2;
    EXPECT_FALSE(ClipSpeed::containsRetime(before, after));
    after.segments[0].mediaID = m.id;
    EXPECT_TRUE(ClipSpeed::containsRetime(before, after));
    after.segments[0].speed = nan;
    // Both sides now hold NaN, yet NaN never equals NaN, so the comparison still reports a change.
    before.segments[0].speed = nan;
    EXPECT_TRUE(ClipSpeed::containsRetime(before, after));
}

// Clips: video 0..250 (10 s at 25 fps), a freeze, video 250..500.
struct ClipSpeedStoreTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    Media m = medium(25, 1000);

    void SetUp() override {
        Segment freeze = freezeClip(m, 40, 2.0);
        freeze.graphics.push_back(test::graphic(GraphicKind::ring));
        Segment first = videoClip(m, 0, 250);
        first.graphics.push_back(test::graphic(GraphicKind::spotlight));
        store->project = test::withHolds(timeline({m}, {first, freeze, videoClip(m, 250, 500)}));
        store->setShowingProjectStart(false);
        store->normalize();
    }
    // Looks the clip up afresh on each call, so no test keeps a reference into a project that an
    // undo or redo may replace.
    const Segment& clip(std::size_t i) const { return store->project.segments[i]; }
};

TEST_F(ClipSpeedStoreTest, SpeedChangeKeepsThePlayheadOnTheSameSourceFrame) {
    test::LanguageScope english(DisplayLanguage::en);
    const Uuid id = clip(0).id;
    const Uuid material = clip(0).graphics[0].id;
    store->localTime = 2;
    store->setSelectedGraphic(material);
    // 2 s at 25 fps is frame 50. At 50% that frame shows at 50 / 25 / 0.5 = 4 s, and at 200% at 1
    // s.
    const std::int64_t frame = store->frame();
    ASSERT_EQ(frame, 50);

    ASSERT_TRUE(setClipSpeed(*store, 50, id));
    EXPECT_EQ(clip(0).speed, 0.5);
    EXPECT_DOUBLE_EQ(store->localTime, 4);
    EXPECT_EQ(store->frame(), frame);
    EXPECT_EQ(store->selectedGraphic(), material);
    EXPECT_EQ(store->status, "Video speed changed to 50% • Ctrl+Z to undo");
    EXPECT_EQ(store->undoStack.size(), 1u);

    // Passing through 100 gives the history the speeds 1, 0.5, 1 and 2. The first undo therefore
    // leads to 1, the second to 0.5, and two redos back to 2.
    ASSERT_TRUE(setClipSpeed(*store, 100, id));
    ASSERT_TRUE(setClipSpeed(*store, 200, id));
    EXPECT_DOUBLE_EQ(store->localTime, 1);
    EXPECT_EQ(store->frame(), frame);

    // Undo and redo of a speed change keep the source frame too.
    store->undo();
    EXPECT_EQ(clip(0).speed, 1);
    EXPECT_EQ(store->frame(), frame);
    EXPECT_DOUBLE_EQ(store->localTime, 2);
    EXPECT_EQ(store->selectedGraphic(), material);
    store->undo();
    EXPECT_EQ(clip(0).speed, 0.5);
    EXPECT_EQ(store->frame(), frame);
    store->redo();
    store->redo();
    EXPECT_EQ(clip(0).speed, 2);
    EXPECT_EQ(store->frame(), frame);
    EXPECT_DOUBLE_EQ(store->localTime, 1);
}

TEST_F(ClipSpeedStoreTest, RoundTripsAtEveryListedSpeedThroughUndo) {
    const Uuid id = clip(0).id;
    // At 10% this frame lies at 33.2 s and at 800% at 0.415 s, so the conversion is tried on long
    // and very short times.
    store->localTime = 3.32; // source frame 83
    for (const double percent : {10.0, 50.0, 150.0, 800.0}) {
        ASSERT_TRUE(setClipSpeed(*store, percent, id));
        EXPECT_EQ(store->frame(), 83) << percent;
        store->undo();
        EXPECT_EQ(store->frame(), 83) << percent;
        store->redo();
        EXPECT_EQ(store->frame(), 83) << percent;
        // Leaves the clip at normal speed, so each percentage starts from the same state.
        store->undo();
    }
}

TEST_F(ClipSpeedStoreTest, RefusalsChangeNothing) {
    test::LanguageScope english(DisplayLanguage::en);
    const Uuid id = clip(0).id;
    // The limits themselves are accepted; the values just outside them are refused in the loop
    // below.
    EXPECT_TRUE(setClipSpeed(*store, 10, id));
    EXPECT_TRUE(setClipSpeed(*store, 800, id));
    const std::size_t steps = store->undoStack.size();
    for (const double percent : {9.99, 800.01, inf, nan}) {
        store->status.clear();
        EXPECT_FALSE(setClipSpeed(*store, percent, id)) << percent;
        EXPECT_EQ(store->status, "Enter a playback speed from 10% to 800%.");
    }
    // The same speed again: true, no step, no message.
    store->status.clear();
    EXPECT_TRUE(setClipSpeed(*store, 800, id));
    EXPECT_EQ(store->status, "");
    EXPECT_EQ(store->undoStack.size(), steps);
    // A freeze, an unknown clip, a locked timeline: silent.
    EXPECT_FALSE(canSetClipSpeed(*store, clip(1).id));
    EXPECT_FALSE(setClipSpeed(*store, 50, clip(1).id));
    EXPECT_FALSE(setClipSpeed(*store, 50, Uuid::random()));
    // Exporting and picking a tracking target each lock the timeline. These refusals leave the
    // status empty, unlike a percentage out of range.
    store->exporting = true;
    EXPECT_FALSE(canSetClipSpeed(*store, id));
    store->exporting = false;
    store->trackingPicking = true;
    EXPECT_FALSE(setClipSpeed(*store, 50, id));
    store->trackingPicking = false;
    EXPECT_EQ(store->undoStack.size(), steps);
    EXPECT_EQ(store->status, "");
    EXPECT_EQ(clip(0).speed, 8);
}

TEST_F(ClipSpeedStoreTest, GhostPreparationDecidesWhenItAnswers) {
    std::vector<std::size_t> asked;
    // Captured by reference, so the test changes the hook's answer between calls: false refuses
    // the change, true means the hook has taken it over and the speed stays for now, and no value
    // lets the usual change go ahead.
    std::optional<bool> answer = false;
    store->prepareGhostsForClipSpeed = [&](std::size_t index, double speed, double percent) {
        asked.push_back(index);
        EXPECT_EQ(speed, 0.5);
        EXPECT_EQ(percent, 50);
        return answer;
    };
    EXPECT_FALSE(setClipSpeed(*store, 50, clip(2).id));
    answer = true;
    EXPECT_TRUE(setClipSpeed(*store, 50, clip(2).id));
    EXPECT_EQ(clip(2).speed, 1); // the rebuild applies it later
    EXPECT_TRUE(store->undoStack.empty());
    answer.reset();
    EXPECT_TRUE(setClipSpeed(*store, 50, clip(2).id));
    EXPECT_EQ(clip(2).speed, 0.5);
    // The hook was asked exactly once per call, with the index of the clip to change and not that
    // of the selected one.
    EXPECT_EQ(asked, (std::vector<std::size_t>{2, 2, 2}));
}

TEST_F(ClipSpeedStoreTest, ChangingAnotherClipKeepsTheSelectedOne) {
    store->choose(1);
    const Uuid ring = clip(1).graphics[0].id;
    store->localTime = 1.5;
    store->setSelectedGraphic(ring);
    // The changed clip is part of the multiple selection but not the chosen one. Playhead, graphic
    // and selection all belong to other state that the speed change must leave alone.
    store->timelineSelection = {TimelineSelectionID::segment(clip(1).id),
                                TimelineSelectionID::segment(clip(2).id)};
    const auto selection = store->timelineSelection;
    ASSERT_TRUE(setClipSpeed(*store, 400, clip(2).id));
    EXPECT_EQ(store->selected(), 1);
    EXPECT_DOUBLE_EQ(store->localTime, 1.5);
    EXPECT_EQ(store->selectedGraphic(), ring);
    EXPECT_EQ(store->timelineSelection, selection);
    // The undo brings the speed back without moving off the freeze.
    store->undo();
    EXPECT_EQ(clip(2).speed, 1);
    EXPECT_EQ(store->selected(), 1);
    EXPECT_DOUBLE_EQ(store->localTime, 1.5);
}

TEST_F(ClipSpeedStoreTest, UndoOfOtherEditsTakesTheUsualPath) {
    store->localTime = 2;
    // Records the state before the rename, so the undo has an ordinary edit to take back. No speed
    // differs, so the playhead is not kept on its frame and goes to 0.
    store->checkpoint();
    store->project.name = "renamed";
    store->undo();
    EXPECT_EQ(store->localTime, 0); // normalised as always
    // A project compared with itself contains no speed change, so there is no clip to focus on.
    EXPECT_FALSE(clipSpeedHistoryFocus(*store, store->project));
}

} // namespace clip_speed_test
} // namespace zb
