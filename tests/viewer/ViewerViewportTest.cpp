/*
 * Checks the viewer's zoom and pan arithmetic with worked numbers, without opening a window.
 * ViewerCanvasGeometry fits a 16:9 video into the view and maps between view points and normalised
 * video points, where 0 to 1 spans the video. ViewerViewport adds a scale and an offset on top, so
 * a content point p shows at offset + scale * p. Most cases use 800 × 450 content, which is
 * exactly 16:9, so the expected offsets can be worked out by hand.
 */
#include "viewer/ViewerViewport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zb {
namespace viewer_viewport_test {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(ViewerCanvasGeometry, FitsSixteenByNineCentred) {
    struct Case {
        QRectF bounds;
        QRectF expected;
    };
    // The square is limited by its width: 1000 * 9 / 16 = 562.5 high, leaving 218.75 above and
    // below. The wide one is limited by its height: 500 * 16 / 9 = 888.8889 wide.
    const Case cases[] = {
        {{0, 0, 1000, 1000}, {0, 218.75, 1000, 562.5}},
        {{0, 0, 2000, 500}, {555.5556, 0, 888.8889, 500}},
        {{0, 0, 1280, 720}, {0, 0, 1280, 720}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const QRectF r = ViewerCanvasGeometry::fittedContentRect(c.bounds);
        EXPECT_NEAR(r.x(), c.expected.x(), 0.001);
        EXPECT_NEAR(r.y(), c.expected.y(), 0.001);
        EXPECT_NEAR(r.width(), c.expected.width(), 0.001);
        EXPECT_NEAR(r.height(), c.expected.height(), 0.001);
    }
}

TEST(ViewerViewport, MarginsToggleAndFallBackToIdentity) {
    ViewerViewport v;
    v.toggleMargins({800, 450});
    EXPECT_DOUBLE_EQ(v.scale, 0.75);
    // Centring leaves half the unused quarter on each side: 800 * 0.25 / 2 = 100 and 450 * 0.25 /
    // 2 = 56.25.
    EXPECT_EQ(v.offset, QPointF(100, 56.25));
    v.toggleMargins({800, 450});
    EXPECT_TRUE(v.isIdentity());
    v.scale = 2;
    v.toggleMargins({0, 450});
    EXPECT_TRUE(v.isIdentity());
}

TEST(ViewerViewport, PinchStaysWithinZoomLimitsAndKeepsPointUnderPointer) {
    ViewerViewport v;
    v.magnify(-2, {400, 225}, {800, 450});
    EXPECT_DOUBLE_EQ(v.scale, 0.4);
    for (int i = 0; i < 20; ++i)
        v.magnify(1, {100, 100}, {800, 450});
    EXPECT_DOUBLE_EQ(v.scale, 8);

    ViewerViewport z;
    z.magnify(1, {200, 100}, {800, 450}); // scale 2 about (200, 100): that point stays put
    EXPECT_DOUBLE_EQ(z.scale, 2);
    // Keeping the pointer fixed means offset = p - 2 * p, here 200 - 400 and 100 - 200.
    EXPECT_EQ(z.offset, QPointF(-200, -100));

    const ViewerViewport before = z;
    for (const double m : {nan, inf})
        z.magnify(m, {1, 1}, {800, 450});
    z.magnify(1, {nan, 1}, {800, 450});
    z.magnify(1, {1, 1}, {0, 450});
    // Unusable input leaves the viewport as it was, whereas toggleMargins and constrain fall back
    // to identity on empty content.
    EXPECT_EQ(z, before);
}

TEST(ViewerViewport, ConstrainCoversWhenZoomedInAndCentresWhenOut) {
    ViewerViewport v;
    v.scale = 2;
    v.offset = {50, -900};
    v.constrain({800, 450});
    // At scale 2 the content is 1600 × 900, so x may run from -800 to 0 and y from -450 to 0; each
    // axis is clamped separately.
    EXPECT_EQ(v.offset, QPointF(0, -450));
    v.offset = {-2000, 20};
    v.constrain({800, 450});
    EXPECT_EQ(v.offset, QPointF(-800, 0));

    v.scale = 0.5;
    v.offset = {-7, 9};
    v.constrain({800, 450});
    // Content smaller than the view ignores the old offset: (800 - 400) / 2 = 200 and (450 - 225)
    // / 2 = 112.5.
    EXPECT_EQ(v.offset, QPointF(200, 112.5));

    v.constrain({800, 0});
    EXPECT_TRUE(v.isIdentity());
}

TEST(ViewerViewport, ResizeKeepsTheCentredFramePoint) {
    ViewerViewport v;
    v.scale = 2;
    v.offset = {-200, -100};
    v.resize({800, 450}, {400, 225});
    EXPECT_DOUBLE_EQ(v.scale, 2);
    // The old centre shows x = (400 + 200) / 2 = 300 of 800, or 0.375. In the new size that point
    // stays central at 200 - 2 * 0.375 * 400 = -100.
    EXPECT_NEAR(v.offset.x(), -100, 1e-9);
    EXPECT_NEAR(v.offset.y(), -50, 1e-9);

    v.resize({0, 0}, {400, 225}); // nothing to keep: only constrained
    EXPECT_NEAR(v.offset.x(), -100, 1e-9);
    v.resize({400, 225}, {0, 0});
    EXPECT_TRUE(v.isIdentity());
}

TEST(ViewerCanvasGeometry, ConvertsBetweenViewAndNormalisedPoints) {
    const ViewerCanvasGeometry geometry(QRectF(0, 0, 1000, 450)); // video 800 × 450 at x 100
    ViewerViewport v;
    EXPECT_EQ(geometry.viewPoint({0.5, 0.5}, v), QPointF(500, 225));
    // This point lies in the left margin: (50 - 100) / 800 = -0.0625. The last argument chooses
    // whether it is clamped to the video's edge.
    const Point left = geometry.normalizedPoint({50, 225}, v, false);
    EXPECT_LT(left.x, 0);
    EXPECT_DOUBLE_EQ(geometry.normalizedPoint({50, 225}, v, true).x, 0);

    v.scale = 2;
    v.offset = {-400, -225};
    const Point centre = geometry.normalizedPoint({500, 225}, v, false);
    EXPECT_DOUBLE_EQ(centre.x, 0.5);
    EXPECT_DOUBLE_EQ(centre.y, 0.5);
    const QPointF back = geometry.viewPoint({0.3, 0.7}, v);
    const Point round = geometry.normalizedPoint(back, v, false);
    EXPECT_NEAR(round.x, 0.3, 1e-12);
    EXPECT_NEAR(round.y, 0.7, 1e-12);

    const ViewerCanvasGeometry empty(QRectF(0, 0, 0, 0));
    EXPECT_EQ(empty.normalizedPoint({5, 5}, {}, false), (Point{0, 0}));
}

TEST(ViewerCanvasGeometry, VisibleRectReachesIntoTheMargins) {
    const ViewerCanvasGeometry wide(QRectF(0, 0, 1000, 450));
    const QRectF r = wide.visibleNormalizedRect({}, 8);
    EXPECT_LT(r.x(), 0);
    EXPECT_GT(r.width(), 1);
    // The 8 is an inset in view pixels, so it becomes 8 / 450 of the video's height.
    EXPECT_NEAR(r.y(), 8.0 / 450, 1e-12);

    ViewerViewport zoomed;
    zoomed.scale = 2;
    zoomed.offset = {-800, -450}; // bottom-right quarter
    const QRectF q = ViewerCanvasGeometry(QRectF(0, 0, 800, 450)).visibleNormalizedRect(zoomed, 0);
    EXPECT_DOUBLE_EQ(q.x(), 0.5);
    EXPECT_DOUBLE_EQ(q.width(), 0.5);
}

TEST(ViewerCanvasGeometry, InsideVideoIsInclusiveAndRejectsNonFinite) {
    // NaN fails every ordered comparison, so a check that only rejects values below 0 or above 1
    // would let it through.
    const std::pair<Point, bool> cases[] = {
        {{0, 0}, true},      {{1, 1}, true},      {{1.0001, 0.5}, false}, {{0.5, -0.0001}, false},
        {{nan, 0.5}, false}, {{0.5, inf}, false}, {{-inf, 0}, false},
    };
    for (const auto& [point, inside] : cases)
        EXPECT_EQ(ViewerCanvasGeometry::isInsideVideo(point), inside) << point.x << "," << point.y;
}

TEST(ViewerViewport, EditingViewportFollowsTheClipTransform) {
    const QSizeF content(800, 450);
    EXPECT_EQ(editingViewport({}, content, std::nullopt), ViewerViewport{});
    const ViewerViewport zoomed = editingViewport({}, content, ClipTransform{2, 0, 0});
    EXPECT_DOUBLE_EQ(zoomed.scale, 2);
    EXPECT_EQ(zoomed.offset, QPointF(-400, -225));

    ViewerViewport user;
    user.scale = 2;
    user.offset = {-100, -50};
    const ViewerViewport shifted = editingViewport(user, content, ClipTransform{1, 0.25, -0.1});
    EXPECT_DOUBLE_EQ(shifted.scale, 2);
    // The clip's shift is a fraction of the content, enlarged by the user's zoom. The result, 300,
    // lies outside the range constrain allows at scale 2, so it must not be clamped here.
    EXPECT_DOUBLE_EQ(shifted.offset.x(), -100 + 2 * 800 * 0.25);
    EXPECT_DOUBLE_EQ(shifted.offset.y(), -50 + 2 * 450 * -0.1);
}

} // namespace viewer_viewport_test
} // namespace zb
