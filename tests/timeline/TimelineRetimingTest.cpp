/*
 * Checks how tracks and size keys move onto another clip's frames when graphics are pasted. A
 * Retiming ties a source frame to a destination frame and holds both clips' rates, so frame f
 * lands at destination anchor + (f - source anchor) * destination rate / source rate. Ring tracks
 * are then rounded to whole frames, cut to the frames the target clip shows and given interpolated
 * values where the cut falls between samples or keys.
 */
#include "timeline/TimelineClipboardPayload.h"

#include "TimelineTestSupport.h"

namespace zb {
namespace timeline_retiming_test {

using test::footage;
using test::straightTrack;
using test::videoClip;
using Payload = TimelineClipboardPayload;
using Case = Payload::ClipboardError::Case;

RingTrackSample sample(std::int64_t frame, Point foot, std::optional<NormalizedRect> box = std::nullopt) {
    return {frame, foot, box};
}

struct TimelineRetimingTest : ::testing::Test {
    Media m = footage(30, 10'000);
    Segment source = videoClip(m, 0, 300);

    Payload::Retiming timing(const Segment& target, std::int64_t sourceAnchor,
                             double destinationAnchor) const {
        // 30 * speed is the number of source frames shown per second of timeline: 15 at half
        // speed, 60 at double.
        return {source, sourceAnchor, 30 * source.speed, target, destinationAnchor, 30 * target.speed};
    }
};

TEST_F(TimelineRetimingTest, TheSameFramesOfTheSameFileReproduceTheTrack) {
    const NormalizedRect box{0.1, 0.1, 0.1, 0.2};
    RingTrack track;
    track.samples = {sample(10, {0.1, 0.5}, box), sample(12, {0.2, 0.5}, box), sample(15, {0.3, 0.5}),
                     sample(20, {0.4, 0.5}, box)};
    track.requestedEnd = 25;
    track.lost = true;
    track.breaks = std::vector<std::int64_t>{15};
    track.corrections = std::vector{sample(12, {0.2, 0.6})};
    track.lastBox = box;

    const RingTrack same = Payload::retime(track, timing(source, 10, 10), true);
    RingTrack expected = track;
    // The correction's offset fades out towards the last sample: every sample between carries it.
    expected.corrections = std::vector{sample(12, {0.2, 0.6}), sample(15, {0.3, 0.5625})};
    EXPECT_EQ(same, expected);

    // Another file keeps neither body boxes nor the last box.
    const RingTrack other = Payload::retime(track, timing(source, 10, 10), false);
    EXPECT_FALSE(other.samples[0].bodyBox);
    EXPECT_FALSE(other.lastBox);
}

TEST_F(TimelineRetimingTest, HalfSpeedMergesFramesThatLandTogether) {
    RingTrack track;
    track.samples = {sample(100, {0.1, 0.5}), sample(101, {0.2, 0.5}), sample(102, {0.3, 0.5}),
                     sample(103, {0.4, 0.5})};
    track.requestedEnd = 103;
    const Segment slow = videoClip(m, 400, 700, 0.5);
    const RingTrack t = Payload::retime(track, timing(slow, 100, 500), false);
    // 100 → 500, 101 → 500.5 → 501, 102 → 501 (the later wins), 103 → 501.5 → 502.
    EXPECT_EQ(t.samples,
              (std::vector{sample(500, {0.1, 0.5}), sample(501, {0.3, 0.5}), sample(502, {0.4, 0.5})}));
    EXPECT_EQ(t.requestedEnd, 502);
}

TEST_F(TimelineRetimingTest, OnlyWhatFitsTheDestinationIsKept) {
    RingTrack track = straightTrack(0, {0.2, 0.5}, 100, {0.4, 0.5});
    track.lost = true;
    const RingTrack t = Payload::retime(track, timing(videoClip(m, 0, 10), 0, 0), false);
    ASSERT_EQ(t.samples.size(), 2u);
    EXPECT_EQ(t.samples[1].frame, 9);
    // The clip's last frame, 9, falls between the track's samples, so one is interpolated there:
    // 0.2 + 0.2 * 9 / 100.
    EXPECT_NEAR(t.samples[1].foot.x, 0.218, 1e-12);
    EXPECT_EQ(t.requestedEnd, 9);
    EXPECT_FALSE(t.lost); // the pasted part does not reach the end of the track

    // A break on the first kept frame has nothing to resume from.
    RingTrack broken;
    broken.samples = {sample(10, {0.1, 0.5}), sample(20, {0.2, 0.5}), sample(30, {0.3, 0.5})};
    broken.requestedEnd = 30;
    broken.breaks = std::vector<std::int64_t>{20};
    EXPECT_FALSE(Payload::retime(broken, timing(videoClip(m, 20, 300), 0, 0), false).breaks);

    EXPECT_EQ(
        [&] {
            try {
                Payload::retime(track, timing(videoClip(m, 500, 600), 0, 0), false);
            } catch (const Payload::ClipboardError& e) {
                return e.which();
            }
            // Reached when nothing was thrown, so that the comparison with outsideClip fails.
            return Case::invalid;
        }(),
        Case::outsideClip);
}

TEST_F(TimelineRetimingTest, AManualTrackCutInTheMiddleGetsKeysAtBothEnds) {
    RingTrack track = RingTrack::manual(0, 100, {0.1, 0.5});
    track.setManualPosition(50, {0.5, 0.5});
    track.setManualPosition(100, {0.9, 0.5});
    const RingTrack t = Payload::retime(track, timing(videoClip(m, 20, 80), 0, 0), false);
    ASSERT_TRUE(t.manualKeys);
    ASSERT_EQ(t.manualKeys->size(), 3u);
    // Neither 20 nor 79, the clip's first and last frames, had a key. Both get one interpolated
    // from the neighbouring keys, here 0.1 + 0.4 * 20 / 50 = 0.26, so the remaining motion stays
    // the same.
    EXPECT_EQ((*t.manualKeys)[0].frame, 20);
    EXPECT_NEAR((*t.manualKeys)[0].foot.x, 0.26, 1e-12);
    EXPECT_EQ((*t.manualKeys)[1], sample(50, {0.5, 0.5}));
    EXPECT_EQ((*t.manualKeys)[2].frame, 79);
    EXPECT_NEAR((*t.manualKeys)[2].foot.x, 0.5 + 0.4 * 29 / 50, 1e-12);
    EXPECT_EQ(t.requestedEnd, 79);
    EXPECT_TRUE(t.valid());
}

TEST_F(TimelineRetimingTest, PitchPolygonsFollowTheDestinationSpeed) {
    PitchSpaceTrack track;
    const std::vector<Point> a{{0.1, 0.1}, {0.2, 0.1}, {0.2, 0.2}};
    const std::vector<Point> b{{0.3, 0.1}, {0.4, 0.1}, {0.4, 0.2}};
    track.samples = {{10, a}, {20, b}};
    track.requestedEnd = 20;
    // At double speed the 10 source frames last 1/3 s, in which the target shows 20, so frame 20
    // lands on 100 + 20.
    const PitchSpaceTrack t = Payload::retimePitch(track, timing(videoClip(m, 100, 300, 2), 10, 100));
    EXPECT_EQ(t.samples, (std::vector<PitchSpaceSample>{{100, a}, {120, b}}));
    EXPECT_EQ(t.requestedEnd, 120);
}

TEST_F(TimelineRetimingTest, SizeKeysAreCutToThePastedSpanAndContinuousAtItsEnds) {
    Graphic g = test::graphic(GraphicKind::ring);
    g.trackingSizeKeys = std::vector<TrackingSizeKey>{{10, 1}, {30, 2}, {50, 3}};
    RingTrack pasted = straightTrack(20, {0.2, 0.5}, 40, {0.3, 0.5});
    // The pasted track, 20 to 40, sets the span. Its ends fall halfway between keys, so 1.5 and
    // 2.5 are added there and the outer keys at 10 and 50 are dropped.
    const auto keys = Payload::retimeSizes(g, {pasted}, timing(source, 0, 0));
    EXPECT_EQ(keys, (std::vector<TrackingSizeKey>{{20, 1.5}, {30, 2}, {40, 2.5}}));
    // Without a pasted track there is no span to cut the keys to.
    EXPECT_THROW(Payload::retimeSizes(g, {}, timing(source, 0, 0)), Payload::ClipboardError);
}

} // namespace timeline_retiming_test
} // namespace zb
