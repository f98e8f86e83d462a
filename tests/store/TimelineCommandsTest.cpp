/*
 * Runs the timeline commands of a real EditorStore on small hand-made timelines: markers, In and
 * Out marks, trimming, cutting, selecting clips and choosing a frame rate. A test opens a project,
 * places the playhead through localTime or sets the frame marks directly, calls a command, then
 * reads the project, the status line and the undo stack. Clips run at 30 frames per second unless
 * a test says otherwise, so seconds times 30 gives the expected frames. Status texts are compared
 * in Japanese, or in English where the test first stores that language.
 */
#include "store/EditorStore.h"

#include "StoreTestSupport.h"
#include "model/Localization.h"
#include "platform/settings/Settings.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

namespace zb {
namespace timeline_commands_test {

using test::freezeClip;
using test::medium;
using test::timeline;
using test::videoClip;

struct TimelineCommandsTest : ::testing::Test {
    test::StoreFixture fixture;
    std::unique_ptr<EditorStore> store = fixture.make();
    Media m = medium(30, 10'000);

    // Replaces the project and leaves the start screen. The dirty flag and undo stack are reset
    // last, after normalize(), so that whatever a test finds there comes from its own commands. It
    // can be called again within a test to start the next case.
    void open(Project p) {
        store->project = test::withHolds(std::move(p));
        store->setShowingProjectStart(false);
        store->normalize();
        store->dirty = false;
        store->undoStack.clear();
    }
    // The language setting would otherwise carry over into tests that expect Japanese texts.
    void TearDown() override { settings::remove(L10n::languageSettingKey); }
};

// At 2.0 s the playhead is on frame 60. The second mark finds a marker there and names it in the
// status instead of adding another. On a video clip the frame is enough to place a marker, so its
// localTime stays empty.
TEST_F(TimelineCommandsTest, MarkTwiceOnOneFrameNamesTheExistingMarker) {
    settings::setValue(L10n::languageSettingKey, "en");
    open(timeline({m}, {videoClip(m, 0, 300)}));
    store->localTime = 2.0;
    store->mark();
    store->mark();
    ASSERT_EQ(store->project.markers.size(), 1u);
    EXPECT_EQ(store->project.markers[0].name, "M1");
    EXPECT_EQ(store->project.markers[0].frame, 60);
    EXPECT_FALSE(store->project.markers[0].localTime);
    EXPECT_EQ(store->status, "Marker: M1");
    // The second mark still took an undo step, which restores an identical project.
    ASSERT_EQ(store->undoStack.size(), 2u);
    EXPECT_EQ(store->undoStack.back(), store->project);
}

// All marks on a freeze share one source frame, here 40, so the time within the hold decides.
// Marks 0.02 s apart, less than a frame of 1/30 s, count as one; 0.05 s apart they are two.
TEST_F(TimelineCommandsTest, MarksOnAFreezeAreTellApartByTheirTimeInTheHold) {
    struct Case {
        double first, second;
        std::size_t markers;
    };
    for (const Case c :
         {Case{1.00, 1.02, 1}, Case{1.00, 1.05, 2}, Case{4.0, 9.0, 1} /* both clamp to 3 s */}) {
        open(timeline({m}, {freezeClip(m, 40, 3.0)}));
        store->localTime = c.first;
        store->mark();
        store->localTime = c.second;
        store->mark();
        EXPECT_EQ(store->project.markers.size(), c.markers) << c.first << " / " << c.second;
    }
}

TEST_F(TimelineCommandsTest, MarkerNamesCountTheProjectsMarkers) {
    Project p = timeline({m}, {videoClip(m, 0, 300)});
    for (int i = 0; i < 5; ++i)
        p.markers.push_back(test::markerOn(p.segments[0], 200 + i));
    // The new name comes from the count, not from the highest number in use: four markers are
    // left, so the next is M5.
    p.markers.erase(p.markers.begin() + 2); // four left
    open(p);
    store->mark();
    EXPECT_EQ(store->project.markers.back().name, "M5");
    EXPECT_EQ(store->status, "候補マーカーを追加");
}

// In at 12 s is frame 360. Out at 5 s is on frame 150 but is stored as 151, one past the frame
// shown, so that this frame belongs to the range. With Out before In, the two swap roles: the
// range runs from 151/30 s to 12 s. Marking is no edit, so it neither dirties the project nor
// takes an undo step.
TEST_F(TimelineCommandsTest, InAndOutInEitherOrderMakeARange) {
    settings::setValue(L10n::languageSettingKey, "en");
    open(timeline({m}, {videoClip(m, 0, 900)}));
    store->localTime = 12;
    store->setIn();
    EXPECT_EQ(store->inFrame, 360);
    store->localTime = 5;
    store->setOut();
    EXPECT_EQ(store->outFrame, 151);
    const auto range = store->exportTimeRange();
    ASSERT_TRUE(range);
    EXPECT_NEAR(range->start, 5 + 1.0 / 30, 1e-9);
    EXPECT_NEAR(range->end, 12, 1e-9);
    EXPECT_EQ(store->exportRangeSummary(), "Range 00:05:01 – 00:12:00");
    EXPECT_EQ(store->status, "OUT 00:05:01 • Range 00:05:01 – 00:12:00");
    EXPECT_FALSE(store->dirty);
    EXPECT_TRUE(store->undoStack.empty());
}

// Frame 89 is the last of 90, and Out lies one past it: 90/30 = 3.0 s, exactly the end of the
// timeline.
TEST_F(TimelineCommandsTest, OutAtTheLastFrameIsClampedToTheTimeline) {
    open(timeline({m}, {videoClip(m, 0, 90)}));
    store->localTime = 89.0 / 30;
    store->setOut();
    EXPECT_DOUBLE_EQ(*store->exportOutTime, 3.0);
}

TEST_F(TimelineCommandsTest, InOnAFreezeSetsOnlyTheExportTime) {
    open(timeline({m}, {videoClip(m, 0, 90), freezeClip(m, 40, 2)}));
    store->choose(1);
    // Set after choose(), which clears the frame marks. The freeze starts at 3 s and choose() puts
    // the playhead 0.7 s into it, hence an export In of 3.7 s, while the frame mark keeps its 7.
    store->inFrame = 7;
    store->setIn();
    EXPECT_NEAR(*store->exportInTime, 3.7, 1e-9);
    EXPECT_EQ(store->inFrame, 7);
}

TEST_F(TimelineCommandsTest, ExportRangeSummaryWithoutMarks) {
    open(timeline({m}, {videoClip(m, 0, 90)}));
    EXPECT_EQ(store->exportRangeSummary(), "I / O で書き出す範囲を選択");
    EXPECT_FALSE(store->hasExportRangeMarks());
}

// Out is exclusive, so of the markers at 150, 200 and 300 the last falls outside the kept range.
// The frame marks are used up and the playhead returns to the start of the clip.
TEST_F(TimelineCommandsTest, KeepRangeTrimsTheClipAndItsMarkers) {
    Project p = timeline({m}, {videoClip(m, 100, 400)});
    p.markers = {test::markerOn(p.segments[0], 150), test::markerOn(p.segments[0], 200),
                 test::markerOn(p.segments[0], 300)};
    open(p);
    store->inFrame = 150;
    store->outFrame = 300;
    store->keepRange();
    EXPECT_EQ(store->project.segments[0].startFrame, 150);
    EXPECT_EQ(store->project.segments[0].endFrame, 300);
    ASSERT_EQ(store->project.markers.size(), 2u);
    EXPECT_FALSE(store->inFrame);
    EXPECT_FALSE(store->outFrame);
    EXPECT_EQ(store->localTime, 0);
}

// Marks that do not overlap the clip once clamped would make an empty or inverted clip that no
// save accepts afterwards: refused like missing marks, without an undo step.
TEST_F(TimelineCommandsTest, KeepRangeRefusesMarksThatLeaveNothing) {
    struct Case {
        std::int64_t in, out;
        bool kept;
        std::int64_t start, end;
    };
    // The clip spans 100 to 400 and marks are clamped to it. 10 and 60 both become 100, and 450
    // and 500 both become 400, which leaves nothing to keep. 50 and 200 become 100 and 200, and
    // 300 and 900 become 300 and 400, so these two trim the clip.
    for (const Case c :
         {Case{100, 50, false, 100, 400}, Case{10, 60, false, 100, 400}, Case{450, 500, false, 100, 400},
          Case{50, 200, true, 100, 200}, Case{300, 900, true, 300, 400}}) {
        open(timeline({m}, {videoClip(m, 100, 400)}));
        store->inFrame = c.in;
        store->outFrame = c.out;
        store->keepRange();
        EXPECT_EQ(store->project.segments[0].startFrame, c.start) << c.in << "…" << c.out;
        EXPECT_EQ(store->project.segments[0].endFrame, c.end) << c.in << "…" << c.out;
        EXPECT_EQ(store->undoStack.size(), c.kept ? 1u : 0u) << c.in << "…" << c.out;
        if (!c.kept) {
            EXPECT_EQ(store->status, "Iで開始、Oで終了を指定してください");
            EXPECT_FALSE(store->dirty);
        }
        // Holds for refused and accepted marks alike: the project must stay one that can be saved.
        EXPECT_NO_THROW(store->project.validate());
    }
}

// Removing 100 to 200 from the middle splits the clip in two, 0 to 100 and 200 to 300.
TEST_F(TimelineCommandsTest, DeleteRangeRemovesTheMarkedFrames) {
    open(timeline({m}, {videoClip(m, 0, 300)}));
    store->inFrame = 100;
    store->outFrame = 200;
    store->deleteSelectedRange();
    ASSERT_EQ(store->project.segments.size(), 2u);
    EXPECT_EQ(store->project.segments[0].endFrame, 100);
    EXPECT_EQ(store->project.segments[1].startFrame, 200);
    EXPECT_EQ(store->status, "指定範囲を削除しました • Ctrl+Zで戻せます");
    EXPECT_FALSE(store->inFrame);
}

TEST_F(TimelineCommandsTest, CutSelectsThePartAfterTheCut) {
    open(timeline({m}, {videoClip(m, 0, 300)}));
    // 4 s is frame 120, where the second part begins.
    store->localTime = 4;
    store->cut();
    ASSERT_EQ(store->project.segments.size(), 2u);
    EXPECT_EQ(store->selected(), 1);
    EXPECT_EQ(store->project.segments[1].startFrame, 120);
    EXPECT_EQ(store->status, "カットしました • 不要なクリップを選んでDelete（Ctrl+Zで戻す）");
}

TEST_F(TimelineCommandsTest, ChooseResetsThePlayheadAndCanvasModes) {
    open(timeline({m}, {videoClip(m, 0, 90), freezeClip(m, 40, 2)}));
    store->choose(1);
    EXPECT_DOUBLE_EQ(store->localTime, 0.7);
    // Read after the first choose(), so the checks below count only the resets caused by the later
    // calls.
    const auto resets = store->viewerResetRequest;
    store->setTool(GraphicKind::arrow);
    store->setCalibration(true);
    store->inFrame = 3;
    store->choose(1); // the same clip: no viewer reset, everything else reset
    EXPECT_EQ(store->viewerResetRequest, resets);
    EXPECT_FALSE(store->tool());
    EXPECT_FALSE(store->calibration());
    EXPECT_FALSE(store->inFrame);
    EXPECT_TRUE(store->renderedKey.empty());
    store->choose(0);
    EXPECT_EQ(store->viewerResetRequest, resets + 1);
    EXPECT_EQ(store->localTime, 0);
}

TEST_F(TimelineCommandsTest, ChoosingNoClipOnlyStopsAnAnalysis) {
    open(timeline({m}, {videoClip(m, 0, 90), freezeClip(m, 40, 2)}));
    store->choose(1);
    // The indexes just outside the two clips, one on each side. Selection and playhead stay where
    // they were.
    for (int index : {-1, 2}) {
        // The test keeps its own reference, so the job can still be asked whether it was stopped
        // after the store has let go of it.
        auto job = std::make_shared<RingTrackingJob>();
        store->trackingJob = job;
        store->choose(index);
        EXPECT_TRUE(job->stopped());
        EXPECT_FALSE(store->trackingJob);
        EXPECT_EQ(store->selected(), 1);
        EXPECT_DOUBLE_EQ(store->localTime, 0.7);
    }
}

TEST_F(TimelineCommandsTest, SelectionReactionsDropPendingCanvasWork) {
    open(timeline({m}, {videoClip(m, 0, 90), freezeClip(m, 40, 2)}));
    const Uuid request = store->cutoutRequestID;
    store->pitchCoverCropping = true;
    store->playerRepairPreparedKey = "k";
    // Goes through setSelected() rather than choose(): these reactions belong to the change of
    // selection itself.
    store->setSelected(1);
    EXPECT_NE(store->cutoutRequestID, request);
    EXPECT_FALSE(store->pitchCoverCropping);
    EXPECT_TRUE(store->playerRepairPreparedKey.empty());
    // Assigning false to a canvas mode changes nothing else.
    store->pitchCoverAdjusting = true;
    store->setPickingGround(false);
    EXPECT_TRUE(store->pitchCoverAdjusting);
    // Turning one canvas mode on ends the other.
    store->setPickingGround(true);
    EXPECT_FALSE(store->pitchCoverAdjusting);
}

TEST_F(TimelineCommandsTest, FrameRateChoices) {
    Media titleCard = m;
    titleCard.titleBackground = true;
    Media footage = medium(29.97);
    footage.path = "/footage.mp4";
    open(timeline({titleCard, footage}, {videoClip(titleCard, 0, 90)}));
    store->setFrameRate(FrameRate{60, 1});
    EXPECT_EQ(store->project.frameRateSettings, (FrameRateSettings{false, FrameRate{60, 1}}));
    // No rate means automatic. The title card is skipped, although it comes first and is the only
    // clip on the timeline, and the footage decides: its 29.97 becomes the exact fraction
    // 30000/1001.
    store->setFrameRate(std::nullopt);
    EXPECT_EQ(store->project.frameRateSettings, (FrameRateSettings{true, FrameRate{30000, 1001}}));

    // With only a title card there is no footage to take a rate from, so automatic stays without
    // one and the label says it is waiting for video.
    open(timeline({titleCard}, {videoClip(titleCard, 0, 90)}));
    store->setFrameRate(std::nullopt);
    EXPECT_EQ(frameRateLabel(store->project.frameRateSettings), "AUTO · 映像待ち");

    // During an export the rate is locked. The undo stack is emptied first, so an entry could only
    // come from the refused call.
    store->exporting = true;
    store->undoStack.clear();
    store->setFrameRate(FrameRate{25, 1});
    EXPECT_TRUE(store->undoStack.empty());
    EXPECT_EQ(store->project.frameRateSettings, (FrameRateSettings{true, std::nullopt}));
}

} // namespace timeline_commands_test
} // namespace zb
