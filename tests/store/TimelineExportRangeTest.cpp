/*
 * Runs tables of inputs to check how two optional marks and a duration become an export range, and
 * how seconds become a text of minutes, seconds and thirtieths.
 */
#include "store/TimelineSelection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zb {
namespace {

TEST(TimelineExportRangeTest, SelectionFromMarks) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::optional<double> in, out;
        double duration;
        std::optional<TimelineExportRange> expected;
    };
    // One missing mark falls back to 0 or to the duration; with both missing there is no range at
    // all.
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
    // 61.5 s is 1845 thirtieths, so 01:01:15. Half a thirtieth (1/60 s) rounds up, and 3599.99 s
    // rounds to 108000 thirtieths, which carries into 60 minutes.
    for (const Case c : {Case{0, "00:00:00"}, Case{-3, "00:00:00"}, Case{5 + 1.0 / 30, "00:05:01"},
                         Case{1.0 / 60, "00:00:01"}, Case{61.5, "01:01:15"}, Case{3599.99, "60:00:00"}})
        EXPECT_EQ(TimelineExportRange::timecode(c.seconds), c.text) << c.seconds;
}

} // namespace
} // namespace zb
