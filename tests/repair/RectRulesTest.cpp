/*
 * Pins the edge rules of the rectangle helpers with tables of exact values: near edges belong to a
 * rectangle, far edges do not, and an overlap without area is no rectangle.
 */
#include "repair/RectRules.h"

#include <gtest/gtest.h>

namespace zb {
namespace rect_rules_test {

TEST(RectRules, ContainsWithoutTheFarEdges) {
    const QRectF r(10, 20, 30, 40);
    struct Case {
        QPointF point;
        bool inside;
    };
    // With x = 10 and width 30 the far edge is 40, so 39.999 is inside and 40 is outside.
    const Case cases[] = {
        {{10, 20}, true},  {{39.999, 59.999}, true}, {{40, 30}, false},
        {{20, 60}, false}, {{9.999, 30}, false},     {{20, 19.999}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectRules::contains(r, c.point), c.inside) << c.point.x() << "," << c.point.y();
    EXPECT_FALSE(RectRules::contains(QRectF(5, 5, 0, 10), {5, 6})) << "an empty rectangle holds nothing";
}

TEST(RectRules, IntegralGrowsOutwardsAndIntersectionsMayBeNone) {
    // x runs from -0.5 to 1.6 and widens to -1 and 2, hence width 3; rounding the width 2.1 alone
    // would not show this.
    EXPECT_EQ(RectRules::integral(QRectF(-0.5, 1.2, 2.1, 0.5)), QRectF(-1, 1, 3, 1));
    EXPECT_EQ(RectRules::integral(QRectF(2, 3, 4, 5)), QRectF(2, 3, 4, 5));

    struct Case {
        QRectF a, b;
        std::optional<QRectF> expected;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, QRectF(5, 5, 5, 5)},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, std::nullopt}, // touching edges
        {{0, 0, 10, 10}, {-30, 0, 5, 5}, std::nullopt},
        {{-30, 290, 60, 80}, {0, 0, 1280, 720}, QRectF(0, 290, 30, 80)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RectRules::intersection(c.a, c.b), c.expected);
    // Integer rectangles follow the same rule: -5 + 5 = 0 only touches, while width 8 reaches 3.
    EXPECT_EQ(RectRules::intersection(QRect(-5, 0, 5, 5), QRect(0, 0, 10, 10)), std::nullopt);
    EXPECT_EQ(RectRules::intersection(QRect(-5, 0, 8, 5), QRect(0, 0, 10, 10)), QRect(0, 0, 3, 5));
}

} // namespace rect_rules_test
} // namespace zb
