/*
 * Checks the JSON form and the validity limits of a motion made of a flag and a list of keys, each
 * with a time, a position, a scale and an optional rotation. Reading problems surface as
 * DecodeError from decode(), while values out of range are read normally and are left for valid()
 * to report.
 */
#include "titles/OverlayMotion.h"

#include "model/JsonCodec.h"

#include <gtest/gtest.h>

namespace zb {
namespace overlay_motion_test {

OverlayMotion decode(std::string_view text) {
    OverlayMotion v;
    fromJson(json::parse(text), v);
    return v;
}

TEST(OverlayMotion, RoundTripAndRequiredKeys) {
    OverlayMotion m{true, {{0, {0.5, 0.5}, 1, std::nullopt}, {2, {3, -3}, 4, 90.0}}};
    Json j;
    toJson(j, m);
    EXPECT_EQ(decode(json::dump(j)), m);
    EXPECT_EQ(decode(R"({"autoKeyframe": false, "keys": []})"), OverlayMotion{});
    // The texts in turn lack the list, lack the flag, give a number for the flag, and hold a key
    // with only a time and a scale.
    for (const char* text :
         {R"({"autoKeyframe": true})", R"({"keys": []})", R"({"autoKeyframe": 1, "keys": []})",
          R"({"autoKeyframe": true, "keys": [{"time": 0, "scale": 1}]})"})
        EXPECT_THROW(decode(text), json::DecodeError) << text;
}

TEST(OverlayMotion, Validity) {
    struct Case {
        const char* name;
        ImageTransformKey key;
        bool valid;
    } cases[] = {
        {"time -0", {-0.0, {0, 0}, 1, std::nullopt}, true},
        {"time -0.001", {-0.001, {0, 0}, 1, std::nullopt}, false},
        {"scale 0.2", {0, {0, 0}, 0.2, std::nullopt}, true},
        {"scale 4", {0, {0, 0}, 4, std::nullopt}, true},
        {"scale 0.19", {0, {0, 0}, 0.19, std::nullopt}, false},
        {"scale 4.01", {0, {0, 0}, 4.01, std::nullopt}, false},
        {"rotation 360", {0, {0, 0}, 1, 360.0}, true},
        {"rotation -360", {0, {0, 0}, 1, -360.0}, true},
        {"rotation 360.5", {0, {0, 0}, 1, 360.5}, false},
        {"position (3, -3)", {0, {3, -3}, 1, std::nullopt}, true},
        {"position (3.01, 0)", {0, {3.01, 0}, 1, std::nullopt}, false},
    };
    for (const auto& c : cases) {
        // The auto-keyframe flag plays no part.
        for (const bool flag : {false, true})
            EXPECT_EQ((OverlayMotion{flag, {c.key}}.valid()), c.valid) << c.name;
    }
    const ImageTransformKey at1{1.0, {0, 0}, 1, std::nullopt};
    // Each key is fine alone, but two keys may not share a time.
    EXPECT_FALSE((OverlayMotion{false, {at1, at1}}.valid()));

    // The times are all different, so only the count decides: 10'000 keys pass and one more fails.
    OverlayMotion many;
    for (int i = 0; i < 10'000; ++i)
        many.keys.push_back({static_cast<double>(i), {0, 0}, 1, std::nullopt});
    EXPECT_TRUE(many.valid());
    many.keys.push_back({10'000.0, {0, 0}, 1, std::nullopt});
    EXPECT_FALSE(many.valid());
}

} // namespace overlay_motion_test
} // namespace zb
