/*
 * Tests the records behind a ghost replay: the look settings, the recorded poses with their camera
 * track, and the 3×3 transforms in that track. The helpers build small data that is valid as it
 * stands, and the validity tables apply one edit to a fresh copy, so a failure points at a single
 * rule. Poses and camera samples are tied by frame and epoch. Later tests follow the same data
 * through lookup, trimming and frame remapping, and the last one covers the transform arithmetic.
 */
#include "ghost/GhostReplay.h"

#include "model/JsonCodec.h"
#include "support/RecordTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace zb {
namespace ghost_replay_test {

using test::decoded;
using test::encoded;

// Builds a blob of exactly size bytes that opens with the PNG signature and is zero after it. It
// isn't a real image, but valid() accepts it all the same, so the byte limits can be tested
// cheaply.
Blob pngBytes(std::size_t size) {
    std::vector<std::uint8_t> bytes(size, 0);
    const std::uint8_t signature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::copy(signature, signature + std::min<std::size_t>(8, size), bytes.begin());
    return Blob(std::move(bytes));
}

// Nine values in row order, so tx sits at index 2 and ty at index 5. The tests below read
// values[2] to see how far the camera has panned.
std::vector<double> translate(double tx, double ty) {
    return {1, 0, tx, 0, 1, ty, 0, 0, 1};
}

// rect holds two corners, left top first and right bottom second. The epoch has to equal that of
// the camera sample at the same frame for the data to be valid.
GhostReplaySample pose(std::int64_t frame, std::int64_t epoch) {
    return {frame, {0.5, 0.6}, {{0.4, 0.3}, {0.6, 0.7}}, pngBytes(64), epoch};
}

// Poses at 0, 4 and 8; the camera pans right between 0 and 4 and is lost at 8 (a new epoch).
GhostReplayData ghosts() {
    GhostReplayData d;
    d.samples = {pose(0, 0), pose(4, 0), pose(8, 1)};
    // Every pose frame has a camera sample with the same frame and epoch. The pan is 0.2 over 4
    // frames, so interpolated values move by 0.05 per frame.
    d.camera = {{0, translate(0, 0), 0}, {4, translate(0.2, 0), 0}, {8, translate(0, 0), 1}};
    d.sampleStepFrames = 4;
    d.fps = 25;
    d.playbackSpeed = 1;
    return d;
}

// n poses, one per frame, all in epoch 0.
GhostReplayData ghostsWith(std::size_t n) {
    GhostReplayData d = ghosts();
    d.samples.clear();
    d.camera.clear();
    for (std::size_t i = 0; i < n; ++i) {
        d.samples.push_back(pose(static_cast<std::int64_t>(i), 0));
        d.camera.push_back({static_cast<std::int64_t>(i), translate(0, 0), 0});
    }
    d.sampleStepFrames = 1;
    return d;
}

TEST(GhostReplaySettings, JsonAndValidity) {
    const GhostReplaySettings look;
    const auto j = encoded(look);
    EXPECT_EQ(j.size(), 5u);
    EXPECT_EQ(decoded<GhostReplaySettings>(json::parse(json::dump(j))), look);
    // Erasing one key at a time from a complete object shows that no member falls back to a
    // default.
    for (const auto& [key, value] : j.items()) {
        auto broken = j;
        broken.erase(key);
        EXPECT_THROW(decoded<GhostReplaySettings>(broken), json::DecodeError) << key;
    }
    auto broken = j;
    broken["count"] = 4.5;
    EXPECT_THROW(decoded<GhostReplaySettings>(broken), json::DecodeError);

    using Edit = void (*)(GhostReplaySettings&);
    // Each edit runs on fresh default settings. A count of 8 is the largest accepted, the interval
    // may not go down to 0.2 or up to 2.01, and opacity may be 0.1 but not 0.09.
    struct Case {
        const char* name;
        Edit edit;
        bool valid;
    } cases[] = {
        {"default look", [](GhostReplaySettings&) {}, true},
        {"count 8", [](GhostReplaySettings& s) { s.count = 8; }, true},
        {"count 9", [](GhostReplaySettings& s) { s.count = 9; }, false},
        {"count 0", [](GhostReplaySettings& s) { s.count = 0; }, false},
        {"interval 0.25", [](GhostReplaySettings& s) { s.intervalSeconds = 0.25; }, true},
        {"interval 0.2", [](GhostReplaySettings& s) { s.intervalSeconds = 0.2; }, false},
        {"interval 2.01", [](GhostReplaySettings& s) { s.intervalSeconds = 2.01; }, false},
        {"opacity 0.1", [](GhostReplaySettings& s) { s.opacity = 0.1; }, true},
        {"opacity 0.09", [](GhostReplaySettings& s) { s.opacity = 0.09; }, false},
        {"opacity NaN", [](GhostReplaySettings& s) { s.opacity = std::numeric_limits<double>::quiet_NaN(); },
         false},
        {"outline of 2",
         [](GhostReplaySettings& s) {
             s.outlineRGB = {1, 1};
         },
         false},
        {"outline 1.1",
         [](GhostReplaySettings& s) {
             s.outlineRGB = {1.1, 0, 0};
         },
         false},
    };
    for (const auto& c : cases) {
        GhostReplaySettings s;
        c.edit(s);
        EXPECT_EQ(s.valid(), c.valid) << c.name;
    }
}

TEST(GhostReplayData, RoundTripAndRequiredKeys) {
    auto d = ghosts();
    auto j = encoded(d);
    EXPECT_FALSE(j.contains("frozenFrame"));
    EXPECT_EQ(decoded<GhostReplayData>(json::parse(json::dump(j))), d);
    d.frozenFrame = 6;
    j = encoded(d);
    EXPECT_EQ(j["frozenFrame"], 6);
    EXPECT_EQ(decoded<GhostReplayData>(json::parse(json::dump(j))), d);

    for (const char* key : {"samples", "camera", "sampleStepFrames", "fps", "playbackSpeed"}) {
        auto broken = j;
        broken.erase(key);
        EXPECT_THROW(decoded<GhostReplayData>(broken), json::DecodeError) << key;
    }
    for (const char* key : {"frame", "foot", "rect", "png", "cameraEpoch"}) {
        auto broken = j;
        broken["samples"][0].erase(key);
        EXPECT_THROW(decoded<GhostReplayData>(broken), json::DecodeError) << key;
    }
    for (const char* key : {"frame", "values", "epoch"}) {
        auto broken = j;
        broken["camera"][2].erase(key);
        EXPECT_THROW(decoded<GhostReplayData>(broken), json::DecodeError) << key;
    }
}

TEST(GhostReplayData, Validity) {
    using Edit = void (*)(GhostReplayData&);
    // Each edit runs on a fresh ghosts(). The row with the first pose at -1 moves the camera
    // sample too, so that a missing partner isn't what fails. The singular camera has the row 1 0
    // 0 twice, which makes its determinant 0. A pose moved to frame 5 has no partner, since the
    // camera has samples at 0, 4 and 8.
    struct Case {
        const char* name;
        Edit edit;
        bool valid;
    } cases[] = {
        {"ghosts", [](GhostReplayData&) {}, true},
        {"no poses", [](GhostReplayData& d) { d.samples.clear(); }, false},
        {"step 0", [](GhostReplayData& d) { d.sampleStepFrames = 0; }, false},
        {"fps 240", [](GhostReplayData& d) { d.fps = 240; }, true},
        {"fps 0.05", [](GhostReplayData& d) { d.fps = 0.05; }, false},
        {"speed 8.5", [](GhostReplayData& d) { d.playbackSpeed = 8.5; }, false},
        {"pose frames repeat", [](GhostReplayData& d) { d.samples[1].frame = 0; }, false},
        {"first pose at -1", [](GhostReplayData& d) { d.samples[0].frame = -1, d.camera[0].frame = -1; },
         false},
        {"foot outside", [](GhostReplayData& d) { d.samples[0].foot.x = 1.01; }, false},
        {"rect of 3 points",
         [](GhostReplayData& d) {
             d.samples[0].rect.push_back({0.7, 0.8});
         },
         false},
        {"rect right edge left of left", [](GhostReplayData& d) { d.samples[0].rect[1].x = 0.3; }, false},
        {"rect bottom level with top", [](GhostReplayData& d) { d.samples[0].rect[1].y = 0.3; }, false},
        {"rect off frame within 3",
         [](GhostReplayData& d) {
             d.samples[0].rect = {{-3, -3}, {3, 3}};
         },
         true},
        {"png without signature",
         [](GhostReplayData& d) {
             d.samples[1].png = Blob({1, 2, 3, 4, 5, 6, 7, 8, 9});
         },
         false},
        {"png empty", [](GhostReplayData& d) { d.samples[1].png = Blob(); }, false},
        {"png 512,000", [](GhostReplayData& d) { d.samples[1].png = pngBytes(512'000); }, true},
        {"png 512,001", [](GhostReplayData& d) { d.samples[1].png = pngBytes(512'001); }, false},
        {"epoch differs from its camera sample", [](GhostReplayData& d) { d.samples[2].cameraEpoch = 0; },
         false},
        {"pose without camera sample", [](GhostReplayData& d) { d.samples[1].frame = 5; }, false},
        {"camera frames repeat", [](GhostReplayData& d) { d.camera[2].frame = 4; }, false},
        {"singular camera", [](GhostReplayData& d) { d.camera[1].values = {1, 0, 0, 1, 0, 0, 0, 0, 1}; },
         false},
        {"camera of 8 values", [](GhostReplayData& d) { d.camera[1].values.pop_back(); }, false},
        {"camera value of a million", [](GhostReplayData& d) { d.camera[1].values[2] = 1'000'000; }, false},
        {"frozen at the last camera frame", [](GhostReplayData& d) { d.frozenFrame = 8; }, true},
        {"frozen after the camera", [](GhostReplayData& d) { d.frozenFrame = 9; }, false},
    };
    for (const auto& c : cases) {
        auto d = ghosts();
        c.edit(d);
        EXPECT_EQ(d.valid(), c.valid) << c.name;
    }
}

TEST(GhostReplayData, CountAndByteLimits) {
    EXPECT_TRUE(ghostsWith(241).valid());
    EXPECT_FALSE(ghostsWith(242).valid());

    // 46 × 512,000 + 448,000 = 24,000,000 bytes exactly.
    auto d = ghostsWith(47);
    // With 47 poses the count limit is far off, and no image exceeds 512,000 bytes, so the one
    // extra byte below can only break the total.
    for (auto& s : d.samples)
        s.png = pngBytes(512'000);
    d.samples.back().png = pngBytes(448'000);
    EXPECT_TRUE(d.valid());
    d.samples.back().png = pngBytes(448'001);
    EXPECT_FALSE(d.valid());
}

TEST(GhostReplayData, CameraSampleAtAFrame) {
    const auto d = ghosts();
    EXPECT_EQ(d.cameraSample(0), d.camera[0]);
    EXPECT_EQ(d.cameraSample(8), d.camera[2]);
    EXPECT_FALSE(d.cameraSample(9));
    EXPECT_FALSE(d.cameraSample(-1));
    EXPECT_FALSE(GhostReplayData{}.cameraSample(0));

    const auto inside = d.cameraSample(1); // within epoch 0: interpolated
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->frame, 1);
    EXPECT_EQ(inside->epoch, 0);
    // Frame 1 is a quarter of the way from 0 to 4, so tx is 0.2 × 1/4 = 0.05.
    EXPECT_NEAR(inside->values[2], 0.05, 1e-12);

    const auto across = d.cameraSample(6); // between epochs 0 and 1: held at frame 4
    ASSERT_TRUE(across);
    EXPECT_EQ(across->frame, 6);
    EXPECT_EQ(across->epoch, 0);
    // Blending here would mix positions from before and after the camera was lost, so the result
    // carries frame 6 but the values and epoch of frame 4.
    EXPECT_EQ(across->values, d.camera[1].values);
}

TEST(GhostReplayData, Trimmed) {
    auto d = ghosts();
    d.samples.erase(d.samples.begin()); // first pose at frame 4
    // With poses at 4 and 8 only, a cut at frame 3 would leave none, and trimmed returns nothing
    // instead of data that valid() refuses.
    EXPECT_FALSE(d.trimmed(3));

    d = ghosts();
    d.frozenFrame = 8;
    // The cut falls between samples, so the camera gains an interpolated one at frame 2, with tx
    // 0.2 × 2/4 = 0.1, and the track still reaches the end. Only the pose at 0 remains,
    // frozenFrame is pulled back from 8 to 2, and the step stays 4.
    const auto inside = d.trimmed(2);
    ASSERT_TRUE(inside);
    ASSERT_EQ(inside->camera.size(), 2u);
    EXPECT_EQ(inside->camera.back().frame, 2);
    EXPECT_NEAR(inside->camera.back().values[2], 0.1, 1e-12);
    EXPECT_EQ(inside->samples.size(), 1u);
    EXPECT_EQ(inside->frozenFrame, 2);
    EXPECT_EQ(inside->sampleStepFrames, 4);

    const auto atEnd = d.trimmed(8);
    ASSERT_TRUE(atEnd);
    EXPECT_EQ(atEnd->camera, d.camera);
    EXPECT_EQ(*atEnd, d);
}

TEST(GhostReplayData, RemappingFrames) {
    auto d = ghosts();
    d.frozenFrame = 8;
    const auto halved = d.remappingFrames([](std::int64_t f) { return f / 2; });
    EXPECT_EQ(halved.sampleStepFrames, 2);
    ASSERT_EQ(halved.samples.size(), 3u);
    EXPECT_EQ(halved.samples[2].frame, 4);
    EXPECT_EQ(halved.frozenFrame, 4);

    // Two poses landing on one frame: the later one in the input wins; negative frames go.
    d.samples[0].foot = {0.1, 0.1};
    d.samples[1].foot = {0.9, 0.9};
    // Frames 0 and 4 both map to 4, and 8 maps to 6. The camera track merges the same way, leaving
    // two samples.
    const auto merged = d.remappingFrames([](std::int64_t f) { return f == 8 ? 6 : 4; });
    ASSERT_EQ(merged.samples.size(), 2u);
    EXPECT_EQ(merged.samples[0].frame, 4);
    EXPECT_EQ(merged.samples[0].foot, (Point{0.9, 0.9}));
    EXPECT_EQ(merged.samples[1].frame, 6);
    EXPECT_EQ(merged.camera.size(), 2u);

    // The frames become -5, -1 and 3, so only the last survives in both tracks.
    const auto dropped = d.remappingFrames([](std::int64_t f) { return f - 5; });
    ASSERT_EQ(dropped.samples.size(), 1u);
    EXPECT_EQ(dropped.samples[0].frame, 3);
    EXPECT_EQ(dropped.camera.size(), 1u);

    // Halving a step of 1 gives 0 in whole numbers, which valid() refuses, so the step is held at
    // 1.
    auto step1 = ghostsWith(4);
    EXPECT_EQ(step1.remappingFrames([](std::int64_t f) { return f / 2; }).sampleStepFrames, 1);

    // A step read from a file cannot overflow the frame arithmetic.
    step1.sampleStepFrames = std::numeric_limits<std::int64_t>::max();
    step1.camera[0].frame = 3;
    EXPECT_GE(step1.remappingFrames([](std::int64_t f) { return f; }).sampleStepFrames, 1);
}

TEST(GhostReplayTransform, Algebra) {
    // Eight values don't make a matrix. Such a transform doesn't throw: a product with it is the
    // identity, its determinant is 0, and map and inverse give nothing.
    const GhostReplayTransform eight{{1, 0, 0, 0, 1, 0, 0, 0}};
    const GhostReplayTransform shift{translate(0.25, -0.5)};
    EXPECT_EQ(shift.multiplied(eight), GhostReplayTransform::identity());
    EXPECT_EQ(eight.multiplied(shift), GhostReplayTransform::identity());
    EXPECT_EQ(eight.determinant(), 0);
    EXPECT_FALSE(eight.map({0, 0}));
    EXPECT_FALSE(eight.inverse());

    // Composition maps through the operand first.
    const GhostReplayTransform scale{{2, 0, 0, 0, 2, 0, 0, 0, 1}};
    // The shift takes (1, 1) to (1.25, 0.5) and the scale then doubles it to (2.5, 1). The other
    // order would give (2.25, 1.5).
    const auto p = scale.multiplied(shift).map({1, 1});
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->x, 2.5);
    EXPECT_DOUBLE_EQ(p->y, 1.0);

    // A product whose last entry is 0 comes back unscaled.
    const GhostReplayTransform a{{1, 0, 0, 0, 1, 0, 0, 1, 0}};
    EXPECT_EQ(a.multiplied(GhostReplayTransform::identity()), a);
    const GhostReplayTransform c{{1, 0, 0, 0, 1, 0, 0, 0, 2}};
    // Products are divided by their last entry, here 2, so that it becomes 1. Points still map as
    // before, since only the ratios between the entries count.
    EXPECT_EQ(c.multiplied(GhostReplayTransform::identity()).values,
              (std::vector<double>{0.5, 0, 0, 0, 0.5, 0, 0, 0, 1}));

    const auto inverse = shift.inverse();
    ASSERT_TRUE(inverse);
    const auto back = inverse->map(*shift.map({0.3, 0.7}));
    EXPECT_NEAR(back->x, 0.3, 1e-12);
    EXPECT_NEAR(back->y, 0.7, 1e-12);

    // A point sent to infinity has no image.
    const GhostReplayTransform projective{{1, 0, 0, 0, 1, 0, 1, 0, 0}};
    EXPECT_FALSE(projective.map({0, 0.5}));
    EXPECT_TRUE(projective.map({0.5, 0.5}));
    EXPECT_FALSE((GhostReplayTransform{{1, 0, 0, 0, 1, 0, 0, 0, 0}}.valid()));
}

} // namespace ghost_replay_test
} // namespace zb
