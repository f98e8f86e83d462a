#include "timeline/TimelineExportRange.h"

#include "model/Model.h"
#include "support/TimelineFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zb {
namespace timeline_export_range_test {

TEST(TimelineExportRangeTest, SelectionFromMarks) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<double> in, out;
        double duration;
        std::optional<TimelineExportRange> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 10, std::nullopt},
        {2, std::nullopt, 10, TimelineExportRange{2, 10}},
        {std::nullopt, 4, 10, TimelineExportRange{0, 4}},
        {8, 3, 10, TimelineExportRange{3, 8}}, // either order
        {-5, 50, 10, TimelineExportRange{0, 10}},
        {4, 4, 10, std::nullopt},
        {12, 15, 10, std::nullopt}, // clamped to one point
        {nan, 3, 10, std::nullopt},
        {1, 3, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimelineExportRange::selection(c.in, c.out, c.duration), c.expected)
            << c.in.value_or(-99) << " " << c.out.value_or(-99) << " " << c.duration;
}

TEST(TimelineExportRangeTest, TimecodeRoundsToThirtiethsOfASecond) {
    struct Case {
        double seconds;
        const char* text;
    };
    for (const Case c : {Case{0, "00:00:00"}, Case{-3, "00:00:00"}, Case{5 + 1.0 / 30, "00:05:01"},
                         Case{1.0 / 60, "00:00:01"}, Case{61.5, "01:01:15"}, Case{3599.99, "60:00:00"},
                         Case{1.5, "00:01:15"}, Case{59.99, "01:00:00"}, Case{3725, "62:05:00"}})
        EXPECT_EQ(TimelineExportRange::timecode(c.seconds), c.text) << c.seconds;
}

// Whole seconds, then the fraction's frames truncated after a small addend; a frame field that
// reaches the rounded-up rate is the next second's first frame.
std::string wholeSecondsAndFrames(double seconds, const FrameRate& rate) {
    const double t = std::max(0.0, seconds), fps = double(rate.numerator) / rate.denominator;
    long long s = static_cast<long long>(t);
    long long f = static_cast<long long>(fps * (t - double(s)) + 0.0000001);
    if (f >= static_cast<long long>(std::ceil(fps))) ++s, f = 0;
    char text[72];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", s / 60, s % 60, f);
    return text;
}

TEST(TimelineExportRangeTest, TimecodeAtAFrameRateCountsTheFramesOfTheSecond) {
    struct Case {
        double seconds;
        FrameRate rate;
        const char* text;
    };
    for (const Case c : {
             Case{59.99, {30, 1}, "00:59:29"},
             Case{1.5, {30000, 1001}, "00:01:14"},
             Case{2 + 7.0 / 25, {25, 1}, "00:02:07"}, // an exact frame time is not one short
             Case{-1, {30, 1}, "00:00:00"},
             // A whole second starts its frame count afresh at every rate.
             Case{1.0, {30000, 1001}, "00:01:00"},
             Case{1.0005, {30000, 1001}, "00:01:00"},
             Case{33.4, {30000, 1001}, "00:33:11"},
             Case{3725, {30000, 1001}, "62:05:00"},
             // A hair before a whole second is that second's first frame (within the addend),
             // never frame 30 of the second before; a little more before it, its last frame.
             Case{23.9999999999, {30, 1}, "00:24:00"},
             Case{1 - 1e-12, {30, 1}, "00:01:00"},
             Case{23.99, {30, 1}, "00:23:29"},
             Case{24, {30, 1}, "00:24:00"},
             Case{119.99999999, {60, 1}, "01:59:59"},
             Case{0.9999, {30000, 1001}, "00:00:29"},
             // A rate no project holds counts at 30.
             Case{1.5, {30, 0}, "00:01:15"},
         })
        EXPECT_EQ(TimelineExportRange::timecode(c.seconds, c.rate), c.text)
            << c.seconds << " at " << c.rate.numerator << "/" << c.rate.denominator;

    // Through the first minute, at steps that fall on and between frames, the timecode is the
    // whole seconds and the frames of the fraction, its frame field below the rounded-up rate
    // and never going back.
    for (const FrameRate rate : {FrameRate{30, 1}, FrameRate{30000, 1001}}) {
        const double fps = rate.fps();
        std::string previous;
        for (int step = 0; step <= 60 * 1000; ++step) {
            for (const double t : {step / 1000.0, step / fps}) {
                const std::string text = TimelineExportRange::timecode(t, rate);
                ASSERT_EQ(text, wholeSecondsAndFrames(t, rate)) << t << " at " << fps;
                EXPECT_LT(std::stoi(text.substr(6)), std::ceil(fps)) << text;
            }
            const std::string text = TimelineExportRange::timecode(step / 1000.0, rate);
            EXPECT_LE(previous, text) << step << " at " << fps;
            previous = text;
        }
    }
}

TEST(TimelineExportRangeTest, NormalizedRangesLieInsideTheTimeline) {
    EXPECT_EQ((TimelineExportRange{-5, 10}.normalized(8)), (TimelineExportRange{0, 8}));
    EXPECT_EQ((TimelineExportRange{6, 2}.normalized(8)), (TimelineExportRange{2, 6}));
    EXPECT_EQ((TimelineExportRange{3, 3}.normalized(8)), std::nullopt);
    EXPECT_EQ((TimelineExportRange{1, 3}.normalized(std::nan(""))), std::nullopt);
}

TEST(TimelineExportRangeTest, AnExportNeedsTheMediaOfTheClipsItOverlaps) {
    const Media a = test::medium(30), b = test::medium(30), c = test::medium(30), unused = test::medium(30);
    const Project p = test::timeline(
        {a, b, c, unused}, {test::videoClip(a, 0, 30), test::videoClip(b, 0, 60), test::videoClip(c, 0, 30)});
    EXPECT_EQ(exportMediaIDs(p, std::nullopt), (std::set{a.id, b.id, c.id}));
    EXPECT_EQ(exportMediaIDs(p, TimelineExportRange{1.5, 2.5}), (std::set{b.id}));
    EXPECT_EQ(exportMediaIDs(p, TimelineExportRange{0, 1}), (std::set{a.id})); // ends where b starts
    EXPECT_EQ(exportMediaIDs(p, TimelineExportRange{9, 12}), std::set<Uuid>{});
}

} // namespace timeline_export_range_test
} // namespace zb
