/*
 * Checks the handle that resizes a manually tracked ring: where it is placed, how a drag becomes a
 * size and when there is no handle. make() returns an optional, so each test asserts that a handle
 * exists before reading it. A drag is measured from the anchor, which is the player's position in
 * the view, relative to the press point.
 */
#include "viewer/ManualTrackingResizeHandle.h"

#include <gtest/gtest.h>

namespace zb {
namespace manual_tracking_resize_handle_test {

Graphic manualRing(Point at, double size = 1) {
    Graphic g;
    g.id = Uuid::random();
    g.kind = GraphicKind::ring;
    g.points = {at};
    g.size = size;
    // The track spans 0 to 100, so the 10 used by handleIn() is inside it and the later 500 is
    // not.
    g.ringTrack = RingTrack::manual(0, 100, at);
    return g;
}

std::optional<ManualTrackingResizeHandle> handleIn(const Graphic& g, QSizeF content, ViewerViewport v = {}) {
    return ManualTrackingResizeHandle::make(g, 10, content, v, {0, 0}, QRectF(QPointF(), content));
}

TEST(ManualTrackingResizeHandle, SitsAtTheUpperRightCornerOfTheBox) {
    struct Case {
        QSizeF content;
        double scale;
        QPointF offsetFromPlayer;
    };
    // Offsets scale with the content until a minimum applies: at half size 30 becomes 15 and is
    // raised to 20, and at quarter size 85 becomes 21.25 and is raised to 28.
    const Case cases[] = {
        {{1280, 720}, 1, {85, -30}},
        {{640, 360}, 1, {42.5, -20}}, // the vertical minimum of 20
        {{320, 180}, 1, {28, -20}},   // both minimums
    };
    for (const Case& c : cases) {
        const auto h = handleIn(manualRing({0.5, 0.5}), c.content);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->anchor, QPointF(c.content.width() / 2, c.content.height() / 2));
        EXPECT_NEAR(h->center.x() - h->anchor.x(), c.offsetFromPlayer.x(), 1e-9);
        EXPECT_NEAR(h->center.y() - h->anchor.y(), c.offsetFromPlayer.y(), 1e-9);
        EXPECT_DOUBLE_EQ(h->size, 1);
    }
}

TEST(ManualTrackingResizeHandle, FlipsNearEdgesAndKeepsClearOfThem) {
    const QSizeF content(1280, 720);
    // The player is at x 1267.2, so 85 further right would leave the 1280-wide content.
    const auto right = handleIn(manualRing({0.99, 0.5}), content);
    ASSERT_TRUE(right);
    EXPECT_NEAR(right->center.x(), right->anchor.x() - 85, 1e-9);
    const auto top = handleIn(manualRing({0.5, 0.01}), content);
    ASSERT_TRUE(top);
    EXPECT_NEAR(top->center.y(), top->anchor.y() + 30, 1e-9);
    const auto corner = handleIn(manualRing({0.999, 0.999}, 0.05), content);
    ASSERT_TRUE(corner);
    // The gap of 12 matches the reach of hit(), which keeps the whole grab area inside the
    // content.
    EXPECT_LE(corner->center.x(), 1280 - 12);
    EXPECT_LE(corner->center.y(), 720 - 12);
}

TEST(ManualTrackingResizeHandle, DragScalesWithDistanceFromThePlayer) {
    const auto h = handleIn(manualRing({0.5, 0.5}), {1280, 720});
    ASSERT_TRUE(h);
    const QPointF press = h->center;
    const QPointF twice = h->anchor + 2 * (press - h->anchor);
    EXPECT_NEAR(h->draggedSize(press, twice), 2, 1e-9);
    // Ten times the distance is capped at size 3, and no distance at all gives the floor of 0.2.
    EXPECT_DOUBLE_EQ(h->draggedSize(press, h->anchor + 10 * (press - h->anchor)), 3);
    EXPECT_DOUBLE_EQ(h->draggedSize(press, h->anchor), 0.2);
    // A position that is not a number leaves the starting size in place.
    EXPECT_DOUBLE_EQ(h->draggedSize(press, {std::nan(""), 0}), 1);
    // This diagonal offset is about 16.8 long, so the grab area is a square, not a circle of
    // radius 12.
    EXPECT_TRUE(h->hit(press + QPointF(11.9, -11.9)));
    EXPECT_FALSE(h->hit(press + QPointF(12.5, 0)));
}

TEST(ManualTrackingResizeHandle, NoneWithoutAVisibleManualTrack) {
    Graphic automatic = manualRing({0.5, 0.5});
    // The track itself remains; losing its manual keys is enough to remove the handle.
    automatic.ringTrack->manualKeys.reset();
    EXPECT_FALSE(handleIn(automatic, {1280, 720}));
    EXPECT_FALSE(handleIn(manualRing({0.5, 0.5}), {0, 0}));
    ViewerViewport zoomed;
    zoomed.scale = 4;
    zoomed.offset = {0, 0}; // the player at the centre of the frame is far off to the right
    EXPECT_FALSE(handleIn(manualRing({0.5, 0.5}), {1280, 720}, zoomed));
    EXPECT_FALSE(ManualTrackingResizeHandle::make(manualRing({0.5, 0.5}), 500, {1280, 720}, {}, {0, 0},
                                                  QRectF(0, 0, 1280, 720))); // past the track
}

} // namespace manual_tracking_resize_handle_test
} // namespace zb
