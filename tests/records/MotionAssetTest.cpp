/*
 * Tests the stored form and the validity rules of MotionAsset. The cases start from the same
 * complete asset and change at most one field, so a failing row names the rule that broke.
 */
#include "rings/MotionAssets.h"

#include "support/RecordTestSupport.h"

#include <limits>

namespace zb {
namespace motion_asset_test {

using test::encoded;

// Each call draws a new random id, so the results of two calls differ even though the other fields
// match.
MotionAsset asset() {
    return {Uuid::random(),       "オレンジ", "/home/coach/Rings/オレンジ.mov", 29.97, 90,
            {0.1, 0.2, 0.5, 0.6}, true};
}

TEST(MotionAsset, JsonRoundTripAndEveryKeyRequired) {
    const auto a = asset();
    const auto j = encoded(a);
    EXPECT_EQ(j.size(), 7u);
    EXPECT_EQ(j["crop"], Json::parse("[0.1, 0.2, 0.5, 0.6]"));
    EXPECT_EQ(test::roundTrip(a), a);
    test::expectRequired<MotionAsset>(j, {"id", "name", "path", "fps", "frameCount", "crop", "removeGreen"});
    // Two inspections of one file are different assets.
    auto again = a;
    again.id = Uuid::random();
    EXPECT_NE(again, a);
}

TEST(MotionAsset, Validity) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Edits a fresh asset and returns it, so that the table can hold finished values. The lambda
    // is generic, which lets each row pass an edit of its own type.
    const auto with = [](auto edit) {
        auto a = asset();
        edit(a);
        return a;
    };
    const struct {
        const char* what;
        MotionAsset a;
        bool valid;
    } cases[] = {
        {"inspected", asset(), true},
        {"240 fps", with([](auto& a) { a.fps = 240; }), true},
        {"241 fps", with([](auto& a) { a.fps = 241; }), false},
        {"0 fps", with([](auto& a) { a.fps = 0; }), false},
        {"NaN fps", with([nan](auto& a) { a.fps = nan; }), false},
        {"no frames", with([](auto& a) { a.frameCount = 0; }), false},
        {"whole frame", with([](auto& a) {
             a.crop = {0, 0, 1, 1};
         }),
         true},
        {"three crop values", with([](auto& a) {
             // A crop needs exactly four values. The third and fourth are width and height, as the
             // zero rows below show, and both must be above 0.
             a.crop = {0, 0, 1};
         }),
         false},
        {"crop 1.2", with([](auto& a) {
             a.crop = {0, 0, 1.2, 1};
         }),
         false},
        {"zero width", with([](auto& a) {
             a.crop = {0, 0, 0, 1};
         }),
         false},
        {"zero height", with([](auto& a) {
             a.crop = {0, 0, 1, 0};
         }),
         false},
        {"past the edge is not checked", with([](auto& a) {
             a.crop = {0.9, 0.9, 0.5, 0.5};
         }),
         true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.a.valid(), c.valid) << c.what;
}

} // namespace motion_asset_test
} // namespace zb
