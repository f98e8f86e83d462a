// The tracking status of a tracked material: its keyframes as the union of every key the user
// recorded, the rows of a manual and an automatic track, and the re-tracking buttons, which
// wait while a tracking job runs and hand over to the tracking pick mode.

#include "inspector/TrackingStatusSection.h"
#include "inspector/SectionTestSupport.h"
#include "store/AnalysisJob.h"

#include <QPushButton>

namespace zb {
namespace tracking_status_section_test {

using test::SectionPage;

// Builds a track keyed by hand: one sample per frame, all at the same foot point, with the samples
// copied into manualKeys. The list must not be empty and its last frame should be the latest,
// because requestedEnd is read from back(): {10, 30} gives two keys and an end of 30.
RingTrack manualTrack(std::vector<std::int64_t> frames) {
    RingTrack t;
    for (std::int64_t f : frames)
        t.samples.push_back(RingTrackSample{.frame = f, .foot = {0.5, 0.6}});
    t.requestedEnd = frames.back();
    t.manualKeys = t.samples;
    return t;
}

TEST(TrackingStatusSection, KeyframesAreTheUnionOfTrackKeysSizeKeysAndMemberSizeKeys) {
    const struct {
        const char* name;
        std::function<void(Graphic&)> keys;
        std::set<std::int64_t> frames;
    } cases[] = {
        {"keys at 10 and 20 and a size key at 20",
         [](Graphic& g) {
             // Frame 20 is both a track key and a size key, yet it counts once because the result
             // is a set.
             g.ringTrack = manualTrack({10, 20});
             g.trackingSizeKeys = std::vector<TrackingSizeKey>{{.frame = 20, .size = 1.5}};
         },
         {10, 20}},
        {"member keys and member size keys add theirs",
         [](Graphic& g) {
             // Frame 15 comes only from the member's track and frame 5 only from the member size
             // keys, so dropping either source would fail this case. Frame 20 occurs in three
             // places and still counts once.
             g.ringTrack = manualTrack({10, 20});
             g.teamTracks = std::vector<RingTrack>{manualTrack({15, 20})};
             g.teamRingSizeKeys = std::vector<std::vector<TrackingSizeKey>>{{{.frame = 5, .size = 1}},
                                                                            {{.frame = 20, .size = 2}}};
         },
         {5, 10, 15, 20}},
        {"an automatic track has no keys of its own",
         [](Graphic& g) {
             // The track has samples but the expected set is empty: samples alone are not
             // keyframes.
             g.ringTrack = test::straightTrack(0, {0.4, 0.6}, 100, {0.6, 0.6});
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Graphic g = test::graphic(GraphicKind::teamRing);
        c.keys(g);
        EXPECT_EQ(TrackingStatusSection::keyframes(g), c.frames);
    }
}

TEST(TrackingStatusSection, AManualTrackTellsWhetherThePlayheadIsOnAKeyframe) {
    Graphic g = test::graphic(GraphicKind::ring);
    g.ringTrack = manualTrack({10, 30});
    // The size key shares frame 30 with a track key, which is why the count below is 2 and not 3.
    g.trackingSizeKeys = std::vector<TrackingSizeKey>{{.frame = 30, .size = 1.2}};
    {
        // The inner block destroys this page and its language scope before the English page is
        // built.
        SectionPage p(g, 1, DisplayLanguage::ja); // the playhead on frame 30
        EXPECT_EQ(p.text("trackingStatus"), QString::fromUtf8("◆ 手動追跡"));
        EXPECT_EQ(p.text("trackingKeyframeMark"), QString::fromUtf8("◆ このフレームに記録済み"));
        EXPECT_EQ(p.text("trackingKeyframeCount"), QString::fromUtf8("キーフレーム 2 · ← → で1フレーム移動"));
        EXPECT_FALSE(p.shown("trackingOutsideRange"));
        EXPECT_FALSE(p.shown("trackingRestartHere"));
    }
    SectionPage p(g, 1);
    p.s.localTime = 2; // frame 60, after the last key
    // localTime is written straight to the store, so settle() has to mark the change and run the
    // events before the rows are read.
    p.settle();
    EXPECT_EQ(p.text("trackingKeyframeMark"), QString::fromUtf8("◇ Edit this frame to record"));
    EXPECT_EQ(p.text("trackingKeyframeCount"), "2 keyframes · ← → to move one frame");
    EXPECT_TRUE(p.shown("trackingOutsideRange"));
}

TEST(TrackingStatusSection, AnAutomaticTrackOffersReTrackingThatWaitsForARunningJob) {
    Graphic team =
        test::trackedGraphic(GraphicKind::teamRing, test::straightTrack(0, {0.4, 0.6}, 200, {0.6, 0.6}));
    RingTrack lost = test::straightTrack(0, {0.3, 0.6}, 100, {0.5, 0.6});
    // One lost member is enough for the whole material to read as lost.
    lost.lost = true;
    team.teamTracks = std::vector<RingTrack>{lost};
    // The added point lies where the member's track starts.
    team.points.push_back({0.3, 0.6});
    SectionPage p(team, 1);
    EXPECT_EQ(p.text("trackingResult"), "Tracking lost");
    EXPECT_EQ(p.child<QPushButton>("trackingRestartHere")->text(), "Restart tracking here");
    auto* restart = p.child<QPushButton>("trackingRestartHere");
    auto* resume = p.child<QPushButton>("trackingContinueFromEnd");

    // The job is never started here; its presence in the store is what disables both buttons.
    p.s.trackingJob = std::make_shared<RingTrackingJob>();
    p.settle();
    EXPECT_FALSE(restart->isEnabled());
    EXPECT_FALSE(resume->isEnabled());
    p.s.trackingJob.reset();
    p.settle();
    // Stops the test here if the button is still disabled, since click() on a disabled button does
    // nothing.
    ASSERT_TRUE(restart->isEnabled());

    restart->click();
    p.settle();
    EXPECT_TRUE(p.s.trackingPicking);
    EXPECT_EQ(p.s.trackingRepairID, std::optional<Uuid>(team.id));
    // Leaves the pick mode and selects the material again, so that the checks after the second
    // click can't pass on state left by the first.
    p.s.cancelTracking();
    p.s.setSelectedGraphic(team.id);
    p.settle();

    // Continuing starts from the end of the lost member's track.
    resume->click();
    p.settle();
    EXPECT_TRUE(p.s.trackingPicking);
    // The playhead moves from frame 30 to 100, where the member's track ends, not to 200, where
    // the material's own track ends.
    EXPECT_EQ(p.s.frame(), 100);
    // The lost track is at index 0 of teamTracks, but its member number is 1.
    EXPECT_EQ(p.s.trackingRepairMember, 1);
}

TEST(TrackingStatusSection, TwoPointKindsReTrackTheirSelectedEndpoint) {
    const struct {
        GraphicKind kind;
        const char* wording;
    } cases[] = {
        {GraphicKind::simpleArrow, "Retrack selected endpoint here"},
        {GraphicKind::manToMan, "Retrack selected endpoint here"},
        {GraphicKind::spotlight, "Restart tracking here"},
    };
    // The spotlight is the contrast case: it keeps the general wording, while the result text is
    // the same for all three kinds.
    for (const auto& c : cases) {
        SCOPED_TRACE(displayName(c.kind));
        SectionPage p(test::trackedGraphic(c.kind, test::straightTrack(0, {0.4, 0.6}, 200, {0.6, 0.6})), 1);
        EXPECT_EQ(p.child<QPushButton>("trackingRestartHere")->text(), c.wording);
        EXPECT_EQ(p.text("trackingResult"), "Tracked");
    }
}

} // namespace tracking_status_section_test
} // namespace zb
