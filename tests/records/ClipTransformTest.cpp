/*
 * Pins the JSON form of ClipTransform and the range of values it accepts. Encoding is compared
 * with literal JSON, decoding is tried on extra and mistyped members, and isValid is tested on its
 * own through a table.
 */
#include "clips/ClipTransform.h"

#include "support/RecordTestSupport.h"

#include <cmath>
#include <limits>

namespace zb {
namespace clip_transform_test {

using test::decoded;
using test::encoded;

TEST(ClipTransform, WritesAllThreeMembersAndReadsThemBack) {
    const ClipTransform t{2, -0.5, 0.25};
    const auto j = encoded(t);
    EXPECT_EQ(j, Json::parse(R"({"scale": 2, "x": -0.5, "y": 0.25})"));
    EXPECT_EQ(test::roundTrip(t), t);
    test::expectRequired<ClipTransform>(j, {"scale", "x", "y"});
}

TEST(ClipTransform, IgnoresUnknownMembersAndRefusesWrongTypes) {
    EXPECT_EQ(decoded<ClipTransform>(Json::parse(R"({"scale": 1.5, "x": 0, "y": 0, "rotation": 9})")),
              (ClipTransform{1.5, 0, 0}));
    EXPECT_THROW(decoded<ClipTransform>(Json::parse(R"({"scale": "2", "x": 0, "y": 0})")), json::DecodeError);
}

TEST(ClipTransform, ValidityLimits) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each limit appears with a value just past it: scale runs from 0.1 to 8, x and y from -4 to
    // 4, ends included. NaN needs its own row because it compares false with both limits, so a
    // check for values below or above the range would let it through.
    const struct {
        ClipTransform t;
        bool valid;
    } cases[] = {
        {{1, 0, 0}, true},       {{0.1, 0, 0}, true},  {{8, 0, 0}, true},    {{0.09, 0, 0}, false},
        {{8.01, 0, 0}, false},   {{1, -4, 4}, true},   {{1, 4, -4}, true},   {{1, 4.001, 0}, false},
        {{1, 0, -4.001}, false}, {{nan, 0, 0}, false}, {{1, inf, 0}, false}, {{1, 0, -inf}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.t.isValid(), c.valid) << c.t.scale << " " << c.t.x << " " << c.t.y;
}

} // namespace clip_transform_test
} // namespace zb
