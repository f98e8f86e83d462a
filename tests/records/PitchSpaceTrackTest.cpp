/*
 * Checks a tracked polygon: samples that each pair a frame with a list of points, plus the
 * requested end frame and a lost flag. The tests cover its JSON form, its validity limits, reading
 * points at a frame between samples, and replacing the tail of a track with a newer one. They also
 * check that copies share sample storage until one is changed through edit(). The last test covers
 * the pitch landmark strings and the check of four corners.
 */
#include "pitch/PitchSpaceTracking.h"

#include "model/JsonCodec.h"

#include <gtest/gtest.h>

#include <limits>

namespace zb {
namespace pitch_space_track_test {

// All points share one x, and y climbs by 0.01, so point 3 has y 0.03. They lie on a straight
// line, and tracks made of them still count as valid: the shape is not part of that check.
std::vector<Point> polygon(double x, std::size_t count = 4) {
    std::vector<Point> points;
    for (std::size_t i = 0; i < count; ++i)
        points.push_back({x, 0.01 * static_cast<double>(i)});
    return points;
}

// The frame is coded into x, so frame 20 gives 0.2 and a sample can be recognised by its points. A
// negative requestedEnd stands for the last sample's frame, so frames must not be empty in that
// case.
PitchSpaceTrack track(std::initializer_list<std::int64_t> frames, std::int64_t requestedEnd = -1) {
    PitchSpaceTrack t;
    for (const auto f : frames)
        t.samples.push_back({f, polygon(0.01 * static_cast<double>(f))});
    t.requestedEnd = requestedEnd >= 0 ? requestedEnd : t.samples.back().frame;
    return t;
}

TEST(PitchSpaceTrack, RoundTripAndRequiredKeys) {
    auto t = track({0, 5, 9}, 30);
    t.lost = true;
    Json j;
    toJson(j, t);
    PitchSpaceTrack back;
    fromJson(json::parse(json::dump(j)), back);
    EXPECT_EQ(back, t);

    for (const char* key : {"samples", "requestedEnd", "lost"}) {
        auto broken = j;
        broken.erase(key);
        EXPECT_THROW(fromJson(broken, back), json::DecodeError) << key;
    }
    for (const char* key : {"frame", "points"}) {
        auto broken = j;
        // Only the second sample is damaged, so the reader has to check each sample and not just
        // the first.
        broken["samples"][1].erase(key);
        EXPECT_THROW(fromJson(broken, back), json::DecodeError) << key;
    }
    auto broken = j;
    // The number 0 is not taken as false.
    broken["lost"] = 0;
    EXPECT_THROW(fromJson(broken, back), json::DecodeError);
}

TEST(PitchSpaceTrack, Validity) {
    using Edit = void (*)(PitchSpaceTrack&);
    struct Case {
        const char* name;
        Edit edit;
        bool valid;
    } cases[] = {
        {"three samples", [](PitchSpaceTrack&) {}, true},
        {"no samples", [](PitchSpaceTrack& t) { t.samples.clear(); }, false},
        {"repeated frame", [](PitchSpaceTrack& t) { t.samples.edit()[1].frame = t.samples[0].frame; }, false},
        {"first frame -1", [](PitchSpaceTrack& t) { t.samples.edit()[0].frame = -1; }, false},
        {"2 points",
         [](PitchSpaceTrack& t) {
             // Every sample is cut alike, so the count itself fails and not the rule that all
             // samples have equally many points. That rule has its own case below, where one
             // sample has 3 points and the others 4.
             for (auto& s : t.samples.edit())
                 s.points.resize(2);
         },
         false},
        {"3 points",
         [](PitchSpaceTrack& t) {
             for (auto& s : t.samples.edit())
                 s.points.resize(3);
         },
         true},
        {"128 points",
         [](PitchSpaceTrack& t) {
             // With 128 points y reaches 1.27, far below the coordinate limit of 3, so the count
             // alone decides.
             for (auto& s : t.samples.edit())
                 s.points = polygon(0.5, 128);
         },
         true},
        {"129 points",
         [](PitchSpaceTrack& t) {
             for (auto& s : t.samples.edit())
                 s.points = polygon(0.5, 129);
         },
         false},
        {"point counts differ", [](PitchSpaceTrack& t) { t.samples.edit()[2].points.resize(3); }, false},
        {"coordinate 3.0001", [](PitchSpaceTrack& t) { t.samples.edit()[1].points[0].y = 3.0001; }, false},
        {"coordinates -3 and 3",
         [](PitchSpaceTrack& t) {
             t.samples.edit()[1].points[0] = {-3, 3};
         },
         true},
        {"NaN",
         [](PitchSpaceTrack& t) {
             // NaN compares false with both limits, so a check that only looks for values outside
             // the range would let it through.
             t.samples.edit()[2].points[3].x = std::numeric_limits<double>::quiet_NaN();
         },
         false},
        {"requestedEnd before last frame",
         [](PitchSpaceTrack& t) { t.requestedEnd = t.samples.back().frame - 1; }, false},
        {"requestedEnd at last frame", [](PitchSpaceTrack& t) { t.requestedEnd = t.samples.back().frame; },
         true},
    };
    for (const auto& c : cases) {
        // The start is valid: frames 0, 10 and 20 with 25 requested. The end cases move that last
        // number to 19, which fails, and to 20, which passes.
        auto t = track({0, 10, 20}, 25);
        c.edit(t);
        EXPECT_EQ(t.valid(), c.valid) << c.name;
    }
}

TEST(PitchSpaceTrack, SampleCountLimit) {
    PitchSpaceTrack t;
    t.samples.reserve(100'001);
    for (std::int64_t f = 0; f < 100'000; ++f)
        t.samples.push_back({f, polygon(0.5, 3)});
    // This already covers frame 100'000, so the sample added below can fail only by the count.
    t.requestedEnd = 100'000;
    EXPECT_TRUE(t.valid());
    t.samples.push_back({100'000, polygon(0.5, 3)});
    EXPECT_FALSE(t.valid());
}

TEST(PitchSpaceTrack, PointsAtAFrame) {
    // Nothing is extended past the samples: one sample answers for its own frame only.
    const auto single = track({40});
    EXPECT_EQ(single.points(40), single.samples[0].points);
    EXPECT_FALSE(single.points(39));
    EXPECT_FALSE(single.points(41));
    EXPECT_FALSE(PitchSpaceTrack{}.points(0));

    // Between samples the points are blended linearly. Frame 11 is a quarter of the way from 10 to
    // 14, so x = 0.2 + 0.25 * 0.4 = 0.3.
    PitchSpaceTrack t;
    t.samples = {{10, polygon(0.2)}, {14, polygon(0.6)}};
    struct Case {
        std::int64_t frame;
        std::optional<double> x;
    } cases[] = {{9, std::nullopt}, {10, 0.2}, {11, 0.3}, {12, 0.4}, {14, 0.6}, {15, std::nullopt}};
    for (const auto& c : cases) {
        const auto points = t.points(c.frame);
        ASSERT_EQ(points.has_value(), c.x.has_value()) << c.frame;
        // After the assertion above, points and c.x are either both present or both absent, so
        // *c.x can be read below.
        if (!points) continue;
        ASSERT_EQ(points->size(), 4u);
        EXPECT_NEAR((*points)[0].x, *c.x, 1e-12) << c.frame;
        EXPECT_NEAR((*points)[3].y, 0.03, 1e-12) << c.frame;
    }

    // Only an invalid track has samples of different sizes: the smaller count wins.
    t.samples.edit()[1].points.resize(3);
    EXPECT_EQ(t.points(12)->size(), 3u);
}

TEST(PitchSpaceTrack, CopiesShareTheSamplesUntilOneChanges) {
    // A space anchored over a long clip holds a polygon for every few frames: undo snapshots and
    // inspector reads of the material copy it.
    const PitchSpaceTrack original = track({0, 10, 20, 30}, 40);
    PitchSpaceTrack copy = original;
    // Equal addresses show shared storage, which equal values would not. Reading through the
    // non-const copy must not separate it either.
    EXPECT_EQ(&copy.samples[2], &original.samples[2]);
    // edit() has to give the copy its own samples before the write, or the original would change
    // too.
    copy.samples.edit()[2].points[0].x = 0.9;
    EXPECT_NE(&copy.samples[2], &original.samples[2]);
    EXPECT_EQ(original.samples[2].points[0].x, track({0, 10, 20, 30}, 40).samples[2].points[0].x);
    EXPECT_EQ(copy.samples[2].points[0].x, 0.9);
}

TEST(PitchSpaceTrack, ReplacingSuffix) {
    const auto old = track({0, 10, 20, 30}, 40);
    auto tail = track({20, 25}, 60);
    tail.lost = true;
    // Samples of the old track from frame 20 on are dropped, so 20 and 30 go and the tail's 20 and
    // 25 follow 0 and 10. The requested end and the lost flag come from the tail.
    const auto spliced = old.replacingSuffix(20, tail);
    ASSERT_EQ(spliced.samples.size(), 4u);
    EXPECT_EQ(spliced.samples[0], old.samples[0]);
    EXPECT_EQ(spliced.samples[1], old.samples[1]);
    EXPECT_EQ(spliced.samples[2], tail.samples[0]);
    EXPECT_EQ(spliced.samples[3], tail.samples[1]);
    EXPECT_EQ(spliced.requestedEnd, 60);
    EXPECT_TRUE(spliced.lost);

    auto otherCount = track({20});
    otherCount.samples.edit()[0].points.resize(3);
    // The first tail starts at 21 instead of the cut at 20, the second is empty, and the third has
    // 3 points against 4. Each leaves the old track as it was.
    for (const auto& bad : {track({21}), PitchSpaceTrack{}, otherCount})
        EXPECT_EQ(old.replacingSuffix(20, bad), old);
    // An empty track has nothing to join the tail to and stays empty, even though the tail is
    // good.
    EXPECT_EQ(PitchSpaceTrack{}.replacingSuffix(20, tail), PitchSpaceTrack{});
}

TEST(PitchLandmark, RawStringsAndCorners) {
    const char* expected[] = {"penaltyArea", "goalArea", "halfPitch", "fullPitch", "free"};
    const auto cases = allCases<PitchLandmark>();
    ASSERT_EQ(cases.size(), std::size(expected));
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(rawValue(cases[i]), expected[i]);
    EXPECT_FALSE(enumFromRaw<PitchLandmark>("Free"));

    // Valid corners are four points of a convex shape, in either direction. The bow tie's sides
    // cross, and the concave case has (0.4, 0.4) inside the line from (1, 0) to (0, 1), since 0.4
    // + 0.4 < 1.
    struct Case {
        const char* name;
        std::vector<Point> corners;
        bool valid;
    } corners[] = {
        {"unit square", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, true},
        {"unit square reversed", {{0, 1}, {1, 1}, {1, 0}, {0, 0}}, true},
        {"bow tie", {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, false},
        {"three collinear", {{0, 0}, {0.5, 0}, {1, 0}, {0.5, 1}}, false},
        {"concave", {{0, 0}, {1, 0}, {0.4, 0.4}, {0, 1}}, false},
        {"five points", {{0, 0}, {1, 0}, {1, 1}, {0.5, 1.5}, {0, 1}}, false},
        {"three points", {{0, 0}, {1, 0}, {1, 1}}, false},
    };
    for (const auto& c : corners)
        EXPECT_EQ(validCorners(c.corners), c.valid) << c.name;
}

} // namespace pitch_space_track_test
} // namespace zb
