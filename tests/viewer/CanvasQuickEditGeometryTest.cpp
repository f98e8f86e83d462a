/*
 * Pins down where a bar of a given size goes for an anchor point and a view: centred on the anchor
 * across, 30 below it or 30 above it, and 8 in from the edges.
 */
#include "viewer/CanvasQuickEditGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zb {
namespace canvas_quick_edit_geometry_test {

TEST(CanvasQuickEditGeometry, PlacesTheBarBesideTheAnchorInsideTheView) {
    const QRectF bounds(0, 0, 1000, 600);
    const QSizeF bar(310, 50);
    struct Case {
        const char* name;
        QPointF anchor;
        QRectF expected;
    };
    // Worked from a 310 by 50 bar: x is 500 - 155 = 345. At y 560 the bar would end at 640, past
    // 600, so it sits at 560 - 30 - 50 = 480.
    const Case cases[] = {
        {"below", {500, 100}, {345, 130, 310, 50}},
        {"above near the bottom", {500, 560}, {345, 480, 310, 50}},
        {"kept off the left edge", {20, 100}, {8, 130, 310, 50}},
        {"kept off the right edge", {995, 100}, {682, 130, 310, 50}},
        {"non-finite anchor counts as the centre", {std::nan(""), 100}, {345, 130, 310, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanvasQuickEditGeometry::frame(c.anchor, bounds, bar), c.expected) << c.name;
}

TEST(CanvasQuickEditGeometry, SmallAndEmptyViews) {
    // Too low for either side: the side with more room, then kept inside.
    const QRectF low = CanvasQuickEditGeometry::frame({100, 30}, QRectF(0, 0, 400, 100), {224, 50});
    EXPECT_EQ(low, QRectF(8, 42, 224, 50));
    const QRectF narrow = CanvasQuickEditGeometry::frame({50, 50}, QRectF(0, 0, 120, 300), {310, 50});
    // The bar shrinks to 120 - 2 * 8 = 104.
    EXPECT_DOUBLE_EQ(narrow.width(), 104);
    EXPECT_DOUBLE_EQ(narrow.x(), 8);
    EXPECT_TRUE(CanvasQuickEditGeometry::frame({1, 1}, QRectF(0, 0, 0, 100), {224, 50}).isNull());
}

} // namespace canvas_quick_edit_geometry_test
} // namespace zb
