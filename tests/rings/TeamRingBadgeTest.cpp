/*
 * Checks where the numbered badges of a team ring are placed, which badge a press reaches and how
 * a badge is painted. The layout tests pass a Graphic, a clip, a frame and a view size to
 * TeamRingBadgeGeometry::layouts and compare the badges, given as fractions of the canvas, with
 * distances worked out in canvas units. The store test installs layouts as a canvas service and
 * presses on a computed badge. The drawing test paints two hand-made badges and reads pixels back.
 * A badge carries its member index apart from its place in the list, and several tests depend on
 * that.
 */
#include "rings/TeamRingBadgeDrawing.h"
#include "rings/TeamRingBadgeGeometry.h"

#include "canvas/CanvasDrag.h"
#include "canvas/CanvasTestSupport.h"
#include "rings/TeamRingEditing.h"
#include "support/ProjectFixtures.h"
#include "support/TimelineFixtures.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zb {
namespace team_ring_badge_test {

// Positions are fractions of the canvas: at this size 0.5 is 640 units across and 360 down.
const QSizeF kCanvas(1280, 720);

Graphic teamRing(const std::vector<Point>& points) {
    Graphic g = test::graphic(GraphicKind::teamRing);
    g.points = points;
    return g;
}

Segment freezeOf() {
    return test::freezeClip(test::medium(30, 1000), 10, 5);
}

// The badge centre in canvas units.
QPointF centre(const TeamRingBadge& b) {
    return {b.center.x * kCanvas.width(), b.center.y * kCanvas.height()};
}

void expectNear(QPointF a, QPointF b) {
    EXPECT_NEAR(a.x(), b.x(), 1e-9);
    EXPECT_NEAR(a.y(), b.y(), 1e-9);
}

TEST(TeamRingBadgeGeometry, ALoneRingTakesTheFirstSpotUnlessTheEdgePushesIt) {
    // Size 1 on 1280 × 720: the keep-out half extents are 41.04 down and 96.08 across.
    const auto middle =
        TeamRingBadgeGeometry::layouts(teamRing({{0.5, 0.5}}), freezeOf(), 0, kCanvas, std::nullopt);
    ASSERT_EQ(middle.size(), 1u);
    // The first spot is 22 to the right and a full vertical keep-out below, 720 × 0.032 + 18 =
    // 41.04, which gives (662, 401.04).
    expectNear(centre(middle[0]), {640 + 22, 360 + 41.04});
    EXPECT_EQ(middle[0].handle, (Point{0.5, 0.5}));

    // On the lower edge of the inner rectangle the spots below are pushed up onto the ring;
    // right-and-slightly-high wins.
    const auto edge =
        TeamRingBadgeGeometry::layouts(teamRing({{0.5, 1.0}}), freezeOf(), 0, kCanvas, std::nullopt);
    ASSERT_EQ(edge.size(), 1u);
    // The anchor keeps the true ring position, while the handle is moved into the inner rectangle:
    // 720 − 12 = 708.
    EXPECT_EQ(edge[0].anchor, (Point{0.5, 1.0}));
    EXPECT_NEAR(edge[0].handle.y * 720, 708, 1e-9);
    expectNear(centre(edge[0]), {640 + 96.08, 708 - 18});

    // A larger ring keeps its badge further out.
    Graphic big = teamRing({{0.5, 0.5}});
    // Size 2 doubles the ring's part of the distance but not the fixed 18: 2 × 23.04 + 18 = 64.08,
    // so the badge lies at y 424.08.
    big.teamRingSizes = std::vector<double>{2};
    const auto large = TeamRingBadgeGeometry::layouts(big, freezeOf(), 0, kCanvas, std::nullopt);
    expectNear(centre(large[0]), {640 + 22, 360 + 2 * 720 * 0.032 + 18});
}

TEST(TeamRingBadgeGeometry, BadgesOfCloseRingsAvoidEachOther) {
    // The rings are 12.8 units apart, so their first spots would nearly coincide, at x 662 and
    // 674.8.
    const auto badges = TeamRingBadgeGeometry::layouts(teamRing({{0.5, 0.5}, {0.51, 0.5}}), freezeOf(), 0,
                                                       kCanvas, std::nullopt);
    ASSERT_EQ(badges.size(), 2u);
    const QPointF first = centre(badges[0]), second = centre(badges[1]);
    const QPointF rings[] = {{640, 360}, {652.8, 360}};
    // The loop below checks both badges against both rings, since a badge must also stay clear of
    // its neighbour's ring.
    EXPECT_GE(std::hypot(first.x() - second.x(), first.y() - second.y()), 26);
    for (const QPointF& badge : {first, second})
        for (const QPointF& ring : rings)
            EXPECT_GE(std::hypot(badge.x() - ring.x(), badge.y() - ring.y()), 24);
}

TEST(TeamRingBadgeGeometry, MembersWithoutAPositionGetNoBadgeAndKeepTheOthersNumbers) {
    // Tracked: member 1's track starts after the frame.
    Graphic tracked = teamRing({{0.2, 0.5}, {0.5, 0.5}, {0.8, 0.5}});
    tracked.ringTrack = test::straightTrack(0, {0.2, 0.5}, 100, {0.2, 0.5});
    // teamTracks holds the members after the first, so its entry 0 is member 1.
    tracked.teamTracks = std::vector<RingTrack>{test::straightTrack(50, {0.5, 0.5}, 100, {0.5, 0.5}),
                                                test::straightTrack(0, {0.8, 0.4}, 100, {0.8, 0.6})};
    const Segment video = test::videoClip(test::medium(30, 1000), 0, 100);
    // Frame 25 is before member 1 begins and a quarter of the way through member 2's run: 0.4 +
    // 0.25 × 0.2 = 0.45.
    auto badges = TeamRingBadgeGeometry::layouts(tracked, video, 25, kCanvas, std::nullopt);
    ASSERT_EQ(badges.size(), 2u);
    EXPECT_EQ(badges[0].memberIndex, 0);
    EXPECT_EQ(badges[1].memberIndex, 2);
    EXPECT_NEAR(badges[1].anchor.y, 0.45, 1e-9); // evaluated at the frame

    // Untracked: a point with a NaN coordinate is neither a badge nor a ring for the others.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    badges = TeamRingBadgeGeometry::layouts(teamRing({{nan, 0.5}, {0.5, 0.5}}), freezeOf(), 0, kCanvas,
                                            std::nullopt);
    ASSERT_EQ(badges.size(), 1u);
    EXPECT_EQ(badges[0].memberIndex, 1);
    // The same spot as for a lone ring in the middle, so the NaN point pushed nothing aside.
    expectNear(centre(badges[0]), {662, 401.04});
}

TEST(TeamRingBadgeGeometry, UnusableInputsGiveNoBadges) {
    const Graphic g = teamRing({{0.5, 0.5}});
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Graphic other = g;
    other.kind = GraphicKind::ring;
    EXPECT_TRUE(TeamRingBadgeGeometry::layouts(other, freezeOf(), 0, kCanvas, std::nullopt).empty());
    // NaN needs its own case because it fails every ordered comparison, so a plain test for "zero
    // or less" would let it through.
    for (QSizeF size : {QSizeF(0, 720), QSizeF(1280, -1), QSizeF(nan, 720)})
        EXPECT_TRUE(TeamRingBadgeGeometry::layouts(g, freezeOf(), 0, size, std::nullopt).empty());
    for (QRectF visible : {QRectF(0.2, 0.2, 0, 0.5), QRectF(0.2, 0.2, 0.5, -0.1), QRectF(nan, 0, 1, 1)})
        EXPECT_TRUE(TeamRingBadgeGeometry::layouts(g, freezeOf(), 0, kCanvas, visible).empty());
}

TEST(TeamRingBadgeGeometry, ThinVisibleAreaIsInsetByHalfItsHeight) {
    // A visible strip 10 units high: inset by 5, every spot lands on its middle line.
    const QRectF strip(0, 300.0 / 720, 1, 10.0 / 720);
    // The ring at y 72 lies above the strip, which spans 300 to 310. An inset of 12 would turn so
    // thin a strip inside out, so half its height is taken: 300 + 5 = 305.
    const auto badges = TeamRingBadgeGeometry::layouts(teamRing({{0.5, 0.1}}), freezeOf(), 0, kCanvas, strip);
    ASSERT_EQ(badges.size(), 1u);
    EXPECT_NEAR(badges[0].handle.y * 720, 305, 1e-9);
    EXPECT_NEAR(badges[0].center.y * 720, 305, 1e-9);
}

TEST(TeamRingBadgeGeometry, SixtyFourMembersStayInsideAZoomedView) {
    std::vector<Point> points;
    for (int i = 0; i < 64; ++i)
        points.push_back({(i % 8) / 7.0 * 1.2 - 0.1, (i / 8) / 7.0 * 1.2 - 0.1}); // some off the canvas
    const QRectF visible(0.25, 0.3, 0.5, 0.4);
    const QSizeF zoomed(2560, 1440);
    // The view spans x 640 to 1920 and y 432 to 1008. Less the inset, centres and handles must
    // fall within 652 to 1908 and 444 to 996.
    const auto badges = TeamRingBadgeGeometry::layouts(teamRing(points), freezeOf(), 0, zoomed, visible);
    // No member is dropped for lack of room or for lying outside the view.
    ASSERT_EQ(badges.size(), 64u);
    const double inset = 12;
    for (const TeamRingBadge& b : badges)
        for (const Point& p : {b.center, b.handle}) {
            EXPECT_GE(p.x * zoomed.width(), visible.left() * zoomed.width() + inset - 1e-9);
            EXPECT_LE(p.x * zoomed.width(), visible.right() * zoomed.width() - inset + 1e-9);
            EXPECT_GE(p.y * zoomed.height(), visible.top() * zoomed.height() + inset - 1e-9);
            EXPECT_LE(p.y * zoomed.height(), visible.bottom() * zoomed.height() - inset + 1e-9);
        }
}

TEST(TeamRingBadgeGeometry, PressPicksTheNearestBadgeWithinFourteenUnits) {
    // The order is member, anchor, handle, centre. Anchor and handle stay empty because a press is
    // measured to the centre.
    const auto at = [](double x, double y, std::int64_t member) {
        return TeamRingBadge{member, {}, {}, {x / 1280, y / 720}};
    };
    // Members 0, 3 and 5 sit at list positions 0, 1 and 2, so returning a position instead of a
    // member would fail below.
    const std::vector<TeamRingBadge> badges{at(100, 100, 0), at(120, 100, 3), at(140, 100, 5)};
    const auto press = [&](double x, double y) {
        return TeamRingBadgeGeometry::memberAt(badges, {x / 1280, y / 720}, kCanvas);
    };
    EXPECT_EQ(press(100, 114), 0);
    EXPECT_EQ(press(100, 114.01), std::nullopt);
    EXPECT_EQ(press(110, 100), 0); // equal distances: the earlier badge
    // 131 is 9 units from member 5 and 11 from member 3: both are in reach and the nearer one
    // wins.
    EXPECT_EQ(press(131, 100), 5);
    EXPECT_EQ(press(154.01, 100), std::nullopt);
}

TEST(TeamRingBadgeGeometry, StorePressOnABadgeChoosesItsMember) {
    test::CanvasFixture f;
    EditorStore& s = *f.store;
    s.canvasServices.teamRingBadges = TeamRingBadgeGeometry::layouts;
    // Member 1 has no point at the frame's track; the press must reach member 2, not the second badge.
    Graphic g = teamRing({{0.2, 0.5}, {0.5, 0.5}, {0.8, 0.5}});
    g.ringTrack = test::straightTrack(0, {0.2, 0.5}, 200, {0.2, 0.5});
    g.teamTracks = std::vector<RingTrack>{test::straightTrack(150, {0.5, 0.5}, 200, {0.5, 0.5}),
                                          test::straightTrack(0, {0.8, 0.5}, 200, {0.8, 0.5})};
    f.clip(1).graphics = {g};
    s.setSelected(1);
    // One second is frame 30, well before member 1's track starts at 150.
    s.localTime = 1;
    s.setSelectedGraphic(g.id);
    const auto badges = TeamRingBadgeGeometry::layouts(g, f.clip(1), s.frame(), kCanvas, std::nullopt);
    ASSERT_EQ(badges.size(), 2u);
    beginGraphicDrag(s, badges[1].center, kCanvas, std::nullopt, false);
    EXPECT_EQ(selectedTeamRing(s), 2);
    EXPECT_EQ(s.trackingDragIndex, 2);
    endGraphicDrag(s);
}

TEST(TeamRingBadgeDrawing, ChosenBadgeIsOrangeWithABlackLabelOthersDark) {
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 140, 60));
    const TeamRingBadge chosen{0, {}, {0.25, 0.2}, {0.25, 0.5}};
    const TeamRingBadge other{1, {}, {0.75, 0.2}, {0.75, 0.5}};
    {
        // The painter lives in this block so that painting has ended before the pixels are read.
        QPainter p(&image);
        TeamRingBadgeDrawing::draw(p, chosen, "1", true, QSizeF(400, 200), 2);
        TeamRingBadgeDrawing::draw(p, other, "2", false, QSizeF(400, 200), 2);
    }
    // Disc radius 20 around (100, 100) and (300, 100): sample inside the disc but off the label.
    const QColor orange = image.pixelColor(100 - 14, 100);
    // An exact match is possible because the sample lies 14 from the centre, clear of the
    // antialiased rim at 20.
    EXPECT_EQ(orange, QColor(255, 149, 0));
    const QColor dark = image.pixelColor(300 - 14, 100);
    EXPECT_LT(dark.red() + dark.green() + dark.blue(), 100);
    // The label: black ink in the orange disc, white ink in the dark one.
    int black = 0, white = 0;
    // Each comparison adds 0 or 1, so the sums count pixels in a box of 20 × 24 around the disc's
    // centre.
    for (int y = 88; y < 112; ++y)
        for (int x = 90; x < 110; ++x)
            black += image.pixelColor(x, y).lightness() < 40;
    for (int y = 88; y < 112; ++y)
        for (int x = 290; x < 310; ++x)
            white += image.pixelColor(x, y).lightness() > 220;
    EXPECT_GT(black, 10);
    EXPECT_GT(white, 10);
    // The leader runs from the ring centre towards the disc, and the ring centre is marked.
    EXPECT_NE(image.pixelColor(100, 60), QColor(40, 140, 60));
    // y 60 lies between the ring centre at 0.2 × 200 = 40 and the disc's upper edge at 100 − 20 =
    // 80, where the leader passes.
    EXPECT_NE(image.pixelColor(300, 60), QColor(40, 140, 60));
    EXPECT_EQ(image.pixelColor(100, 40), QColor(40, 140, 60)); // inside the centre mark's ring
}

} // namespace team_ring_badge_test
} // namespace zb
