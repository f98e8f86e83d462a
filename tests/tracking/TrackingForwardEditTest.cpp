#include "tracking/TrackingForwardEdit.h"

#include <gtest/gtest.h>

#include <set>

namespace zb {
namespace tracking_forward_edit_test {

using namespace TrackingForwardEdit;

RingTrackSample sample(std::int64_t frame, double x, double y = 0.5,
                       std::optional<NormalizedRect> box = std::nullopt) {
    return {frame, {x, y}, box};
}

RingTrack track(std::vector<RingTrackSample> samples, std::int64_t requestedEnd) {
    RingTrack t;
    t.samples = std::move(samples);
    t.requestedEnd = requestedEnd;
    return t;
}

std::vector<std::int64_t> framesOf(const std::vector<RingTrackSample>& samples) {
    std::vector<std::int64_t> out;
    for (const auto& s : samples)
        out.push_back(s.frame);
    return out;
}

const NormalizedRect boxA{0.1, 0.1, 0.2, 0.4};
const NormalizedRect boxB{0.5, 0.1, 0.2, 0.4};

TEST(TrackingForwardEdit, BakedSamplesFollowTheCorrectedPath) {
    const auto plain = track({sample(0, 0.5, 0.5, boxA), sample(100, 0.5, 0.5, boxB)}, 100);
    EXPECT_EQ(bakedSamples(plain), plain.samples);
    EXPECT_TRUE(bakedSamples(track({}, 0)).empty());

    // A correction with no raw position adds no key; the samples come out as they were.
    auto outside = plain;
    outside.corrections = std::vector{sample(150, 0.9)};
    EXPECT_EQ(bakedSamples(outside), plain.samples);

    auto corrected = plain;
    corrected.corrections = std::vector{sample(50, 0.6)};
    const auto baked = bakedSamples(corrected);
    EXPECT_EQ(framesOf(baked), (std::vector<std::int64_t>{0, 50, 100}));
    EXPECT_EQ(baked[1].foot, (Point{0.6, 0.5}));
    EXPECT_EQ(baked[1].bodyBox, boxB); // halfway: the later sample's box

    // Straight lines between the baked samples give the corrected path at every frame.
    const auto bakedTrack = track(baked, 100);
    for (std::int64_t f = 0; f <= 100; ++f) {
        EXPECT_NEAR(bakedTrack.rawPosition(f)->x, corrected.position(f)->x, 1e-12) << f;
    }

    // Frames inside a break gap have no position and give no sample.
    auto broken = track({sample(0, 0.5), sample(10, 0.5), sample(20, 0.5)}, 20);
    broken.breaks = std::vector<std::int64_t>{20};
    broken.corrections = std::vector{sample(5, 0.6), sample(15, 0.9)};
    EXPECT_EQ(framesOf(bakedSamples(broken)), (std::vector<std::int64_t>{0, 5, 10, 20}));
}

TEST(TrackingForwardEdit, BakedSamplesKeepTheClampAtTheEdge) {
    // Offset 0.0037 per frame from a correction at the last sample: the corrected x runs
    // 0.6 → 1.085 (frame 50) → 0.97 and is clamped at 1 from frame 41.24 to 86.96.
    auto t = track({sample(0, 0.6), sample(50, 0.9), sample(100, 0.6)}, 100);
    t.corrections = std::vector{sample(100, 0.97)};
    const auto baked = bakedSamples(t);
    EXPECT_EQ(framesOf(baked), (std::vector<std::int64_t>{0, 41, 42, 50, 86, 87, 100}));
    EXPECT_LT(baked[1].foot.x, 1);
    EXPECT_EQ(baked[2].foot.x, 1);
    EXPECT_EQ(baked[3].foot.x, 1);
    EXPECT_EQ(baked[4].foot.x, 1);
    EXPECT_LT(baked[5].foot.x, 1);
    EXPECT_NEAR(baked.back().foot.x, 0.97, 1e-12);
    // Lines between them stay within a frame's worth of the clamped path.
    const auto bakedTrack = track(baked, 100);
    for (std::int64_t f = 0; f <= 100; ++f)
        EXPECT_NEAR(bakedTrack.rawPosition(f)->x, t.position(f)->x, 0.01) << f;
}

TEST(TrackingForwardEdit, NearestBodyBox) {
    const auto t = track({sample(0, 0.5, 0.5, boxA), sample(10, 0.5, 0.5, boxB), sample(20, 0.5)}, 20);
    const struct {
        double frame;
        std::optional<NormalizedRect> box;
    } cases[] = {
        {-3, boxA}, {0, boxA},    {4.9, boxA},        {5, boxB} /* a tie goes to the later sample */,
        {6, boxB},  {14.9, boxB}, {15, std::nullopt}, {25, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bodyBox(t, c.frame), c.box) << c.frame;
    EXPECT_EQ(bodyBox(track({}, 0), 3), std::nullopt);
}

TEST(TrackingForwardEdit, Preview) {
    auto t = track({sample(0, 0.5, 0.5, boxA), sample(100, 0.5, 0.5, boxB)}, 120);
    t.lost = true;
    t.breaks = std::vector<std::int64_t>{};
    t.lastBox = boxB;

    const RingTrack dragged = preview(t, 50, {0.7, 0.4});
    EXPECT_EQ(framesOf(dragged.samples), (std::vector<std::int64_t>{0, 49, 50, 100}));
    EXPECT_EQ(dragged.samples[1], sample(49, 0.5, 0.5, boxA)); // pinned where it was
    EXPECT_EQ(dragged.samples[2], sample(50, 0.7, 0.4, boxB));
    EXPECT_EQ(dragged.corrections, std::vector{sample(50, 0.7, 0.4)});
    EXPECT_EQ(dragged.requestedEnd, 120);
    EXPECT_TRUE(dragged.lost);
    EXPECT_EQ(dragged.breaks, t.breaks);
    EXPECT_FALSE(dragged.lastBox);
    EXPECT_TRUE(dragged.valid());
    // The correction sits on its own sample, so it shifts nothing.
    for (const std::int64_t f : {25, 49, 50, 75})
        EXPECT_EQ(dragged.position(f), dragged.rawPosition(f)) << f;

    // At the first frame there is nothing to pin; where there is no position nothing changes.
    EXPECT_EQ(framesOf(preview(t, 0, {0.7, 0.4}).samples), (std::vector<std::int64_t>{0, 100}));
    EXPECT_EQ(preview(t, 101, {0.7, 0.4}), t);

    // A second drag bakes the first one in.
    const RingTrack again = preview(dragged, 80, {0.5, 0.5});
    EXPECT_EQ(framesOf(again.samples), (std::vector<std::int64_t>{0, 49, 50, 79, 80, 100}));
    EXPECT_EQ(again.position(50), (Point{0.7, 0.4}));
}

TEST(TrackingForwardEdit, Merging) {
    auto original = track({sample(0, 0.5), sample(50, 0.5), sample(60, 0.3), sample(100, 0.7)}, 100);
    original.breaks = std::vector<std::int64_t>{60, 90};
    auto retracked = track({sample(65, 0.2), sample(70, 0.3), sample(80, 0.35), sample(90, 0.95)}, 120);
    retracked.lost = true;
    retracked.breaks = std::vector<std::int64_t>{65, 80};
    retracked.lastBox = boxA;

    const RingTrack merged = merging(original, 70, retracked, {0.4, 0.6});
    EXPECT_EQ(framesOf(merged.samples), (std::vector<std::int64_t>{0, 50, 60, 69, 70, 80, 90}));
    EXPECT_NEAR(merged.samples[3].foot.x, 0.39, 1e-12); // the original at 69, pinned
    // The tail is shifted by (0.1, 0.1) so that it starts at the anchor, and clamped.
    EXPECT_NEAR(merged.samples[4].foot.x, 0.4, 1e-12);
    EXPECT_NEAR(merged.samples[4].foot.y, 0.6, 1e-12);
    EXPECT_NEAR(merged.samples[5].foot.x, 0.45, 1e-12);
    EXPECT_EQ(merged.samples[6].foot.x, 1);
    EXPECT_EQ(merged.breaks, (std::vector<std::int64_t>{60, 80}));
    EXPECT_EQ(merged.corrections, std::vector{sample(70, 0.4, 0.6)});
    EXPECT_EQ(merged.requestedEnd, 120);
    EXPECT_TRUE(merged.lost);
    EXPECT_EQ(merged.lastBox, boxA);
    EXPECT_FALSE(merged.manualKeys);

    // Nothing re-tracked from the frame on: the drag preview.
    const auto early = track({sample(10, 0.2), sample(20, 0.2)}, 20);
    EXPECT_EQ(merging(original, 70, early, {0.4, 0.6}), preview(original, 70, {0.4, 0.6}));
}

TEST(TrackingForwardEdit, RepairingBreaksAcrossAGap) {
    const auto original = track({sample(0, 0.5), sample(50, 0.5)}, 60);
    const auto replacement = [](std::int64_t from) {
        auto r = track({sample(from, 0.2), sample(from + 40, 0.3)}, from + 40);
        r.lastBox = boxB;
        return r;
    };
    const struct {
        std::int64_t frame;
        std::optional<std::vector<std::int64_t>> breaks;
    } cases[] = {
        {80, std::vector<std::int64_t>{80}}, // the head ends well before: no line across the gap
        {52, std::vector<std::int64_t>{52}},
        {51, std::vector<std::int64_t>{}}, // the frame right after the end joins on
    };
    for (const auto& c : cases) {
        const RingTrack repaired = repairing(original, c.frame, replacement(c.frame));
        EXPECT_EQ(repaired.breaks, c.breaks) << c.frame;
        EXPECT_EQ(framesOf(repaired.samples), (std::vector<std::int64_t>{0, 50, c.frame, c.frame + 40}))
            << c.frame;
        EXPECT_EQ(repaired.samples[2].foot, (Point{0.2, 0.5})) << c.frame; // not shifted
        EXPECT_FALSE(repaired.corrections) << c.frame;
        EXPECT_EQ(repaired.lastBox, boxB) << c.frame;
        EXPECT_TRUE(repaired.valid()) << c.frame;
        if (c.frame > 51) {
            EXPECT_FALSE(repaired.position(c.frame - 1)) << c.frame;
        }
    }
    // Existing breaks stay, sorted with the new one.
    auto broken = original;
    broken.samples.push_back(sample(55, 0.5));
    broken.breaks = std::vector<std::int64_t>{55};
    EXPECT_EQ(repairing(broken, 80, replacement(80)).breaks, (std::vector<std::int64_t>{55, 80}));
    EXPECT_EQ(repairing(original, 80, track({}, 0)), original);
}

} // namespace tracking_forward_edit_test
} // namespace zb
