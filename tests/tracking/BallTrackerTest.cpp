#include "tracking/BallTracker.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

namespace zb {
namespace ball_tracker_test {

// Plain grass 1280 wide (creation searches ±7 pixels, radii 2 to 5) with white balls of radius 4
// centred on the given pixels.
QImage field(const std::vector<QPoint>& balls, int width = 1280, int height = 240) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(70, 140, 55));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(242, 242, 242));
    for (const QPoint& b : balls)
        p.drawEllipse(QPointF(b.x() + 0.5, b.y() + 0.5), 4.0, 4.0);
    return image;
}

TEST(BallTracker, IsCreatedOnTheBallNearTheClickAndNotOnGrass) {
    const auto tracker = BallTracker::make(field({{400, 120}}), QPointF(403, 118));
    ASSERT_TRUE(tracker);
    // On the ball, pulled a pixel towards the click by the distance term of the score.
    EXPECT_NEAR(tracker->center.x(), 400, 1);
    EXPECT_NEAR(tracker->center.y(), 120, 1);
    EXPECT_GE(tracker->radius, 2);
    EXPECT_LE(tracker->radius, 5);
    EXPECT_EQ(tracker->confidence, 1);
    EXPECT_EQ(tracker->velocity, QPointF(0, 0));
    EXPECT_EQ(tracker->age, 0);
    EXPECT_FALSE(BallTracker::make(field({{400, 120}}), QPointF(700, 120)));  // plain grass
    EXPECT_FALSE(BallTracker::make(field({{400, 120}}), QPointF(1280, 120))); // outside
    EXPECT_FALSE(BallTracker::make(field({{400, 120}}), QPointF(400, -1)));
}

TEST(BallTracker, FollowsTheBallAndSmoothsItsVelocityAfterTheFirstMove) {
    auto tracker = BallTracker::make(field({{400, 120}}), QPointF(400, 120));
    ASSERT_TRUE(tracker);
    EXPECT_EQ(tracker->advance(field({{406, 120}})), QPointF(406, 120));
    EXPECT_EQ(tracker->velocity, QPointF(6, 0)); // the first move is taken whole
    EXPECT_EQ(tracker->advance(field({{416, 120}})), QPointF(416, 120));
    EXPECT_NEAR(tracker->velocity.x(), 0.65 * 10 + 0.35 * 6, 1e-12);
    EXPECT_EQ(tracker->age, 2);
    EXPECT_GT(tracker->confidence, 0.5);
}

TEST(BallTracker, ATwinFarAwayMakesTheFrameAmbiguousButOneCloseByDoesNot) {
    auto far = BallTracker::make(field({{400, 120}}), QPointF(400, 120));
    ASSERT_TRUE(far);
    const BallTracker before = *far;
    // Equally far from the prediction on both sides, more than 3·r + 2 apart.
    EXPECT_FALSE(far->advance(field({{390, 120}, {410, 120}})));
    EXPECT_EQ(far->confidence, 0);
    EXPECT_EQ(far->center, before.center);
    EXPECT_EQ(far->age, 0);

    auto near = BallTracker::make(field({{400, 120}}), QPointF(400, 120));
    ASSERT_TRUE(near);
    const auto found = near->advance(field({{396, 120}, {405, 120}}));
    EXPECT_TRUE(found);
}

TEST(BallTracker, AFrameOfAnotherSizeChangesNothing) {
    auto tracker = BallTracker::make(field({{400, 120}}), QPointF(400, 120));
    ASSERT_TRUE(tracker);
    EXPECT_FALSE(tracker->advance(field({{400, 120}}, 1280, 241)));
    EXPECT_EQ(tracker->confidence, 1);
    EXPECT_EQ(tracker->center, QPointF(400, 120));
}

} // namespace ball_tracker_test
} // namespace zb
