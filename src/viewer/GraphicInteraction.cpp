/*
 * Decides whether a screen point falls on a material and where the material's handles stand. The
 * hit test tries frozen ghost replays, transform overlays, kinds measured on the layout and team
 * rings in that order, and leaves the remaining areas, lines and single-anchor kinds for last,
 * taking the point to the pitch plane where the kind needs it. Handles run the other way: they
 * start in the material's plane, are projected to the screen and may then be clamped for display.
 */
#include "viewer/GraphicInteraction.h"

#include "ghost/GhostReplayRenderer.h"
#include "ghost/PlayerMovement.h"
#include "ghost/PlayerMovementRoute.h"
#include "materials/FrontmostMaterial.h"
#include "materials/ImageTransform.h"
#include "model/TextLayout.h"
#include "render/ArrowCurve.h"
#include "render/MaterialEffects.h"
#include "render/NameCallout.h"
#include "render/RendererGeometry.h"
#include "scoreboard/Scoreboard.h"
#include "titles/OpeningTitleRenderer.h"
#include "titles/OpeningTitleStyle.h"
#include "titles/OverlayAccess.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zb::GraphicInteraction {

namespace {

constexpr double W = Renderer::canvasWidth;
constexpr double H = Renderer::canvasHeight;

QPointF toView(Point p, const QSizeF& size) {
    return QPointF(p.x * size.width(), p.y * size.height());
}

// Measures to the nearest point of the segment by limiting the projection t to 0…1. The floor of
// 0.001 prevents a division by zero when both ends coincide. For p (5, 3) and a segment from (0,
// 0) to (10, 0), t is 0.5 and the distance 3.
double segmentDistance(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double t =
        std::clamp(QPointF::dotProduct(p - a, ab) / std::max(QPointF::dotProduct(ab, ab), 0.001), 0.0, 1.0);
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

// `points` in view points; strictly closer than `threshold` to any segment.
bool nearPolyline(QPointF p, std::span<const QPointF> points, double threshold, bool closed) {
    // A lone point is treated as a dot with the same grab distance; an empty list falls through to
    // false.
    if (points.size() == 1) return segmentDistance(p, points[0], points[0]) < threshold;
    for (std::size_t i = 1; i < points.size(); ++i)
        if (segmentDistance(p, points[i - 1], points[i]) < threshold) return true;
    // With two points the closing edge would only repeat the one already tested.
    if (closed && points.size() > 2 && segmentDistance(p, points.back(), points.front()) < threshold)
        return true;
    return false;
}

bool isLineKind(GraphicKind kind) {
    switch (kind) {
    case GraphicKind::lineAndSpace:
    case GraphicKind::simpleArrow:
    case GraphicKind::teamRings:
    case GraphicKind::visionCone:
    case GraphicKind::loftedArc:
    case GraphicKind::arrow:
    case GraphicKind::line:
        return true;
    default:
        return false;
    }
}

// Grab margin around an overlay's rectangle, in canvas units.
constexpr double kOverlayGrab = 12;
// The rotation handle sits this far right of an image's centre at most (canvas units), nearer
// on a small image so that it stays on the picture.
constexpr double kRotationReach = 60;

// The flag `decided` separates a miss from a kind that is not handled here. It stays true for each
// kind listed in the switch, and only the default case clears it, which tells the caller to go on
// with its own tests.
bool containsOnLayout(Point point, const Graphic& g, const Segment& segment, const QSizeF& size,
                      bool& decided) {
    decided = true;
    const QPointF c(point.x * W, point.y * H);
    const double s = g.size;
    switch (g.kind) {
    case GraphicKind::openingTitle: {
        // The lines as drawn, fully shown; the box around the anchor where no line is hit.
        Graphic shown = g;
        if (shown.openingTitle) shown.openingTitle->animationEnabled = false;
        for (const OpeningTitleRenderer::TextRegion& line : OpeningTitleRenderer::textRegions(shown, 0))
            if (line.rect.contains(c)) return true;
        bool corner = false;
        if (g.openingTitle) corner = isCornerTitle(g.openingTitle->style);
        // These are half extents in canvas units: at size 0.5 a title outside the corner styles is
        // caught 265 to either side and 70 above and below its anchor.
        const double hw = (corner ? 220 : 530) * s;
        const double hh = (corner ? 55 : 140) * s;
        const QPointF o(g.points[0].x * W, g.points[0].y * H);
        return std::abs(c.x() - o.x()) < hw && std::abs(c.y() - o.y()) < hh;
    }
    case GraphicKind::scoreboard:
        return ScoreboardEffect::bounds(g).contains(c);
    case GraphicKind::playerGlow: {
        const double grow = g.glowWidth.value_or(4);
        const QRectF r = PlayerGlowEffect::bounds(g).adjusted(-grow, -grow, grow, grow);
        return r.contains(c);
    }
    case GraphicKind::laserWall: {
        const std::vector<QPointF> corners = LaserWallGeometry::corners(g, segment, 1);
        if (corners.size() < 3) return false;
        std::vector<Point> polygon;
        std::vector<QPointF> view;
        // The corners are kept twice, normalised for the inside test and in view points for the 10
        // point edge distance. The edge test keeps a wall pickable when it is seen so flat that it
        // encloses almost no area.
        for (const QPointF& q : corners) {
            polygon.push_back({q.x() / W, q.y() / H});
            view.push_back(toView(polygon.back(), size));
        }
        return polygonContains(point, polygon) || nearPolyline(toView(point, size), view, 10, true);
    }
    case GraphicKind::name: {
        const auto layout = NameCalloutGeometry::layout(g, segment);
        if (!layout) return false;
        // The label's margin is in canvas units and grows with the picture, while the leader's 9
        // points are measured on screen.
        if (layout->body.adjusted(-5, -5, 5, 5).contains(c)) return true;
        std::vector<QPointF> leader;
        for (const QPointF& q : layout->leader)
            leader.push_back(toView({q.x() / W, q.y() / H}, size));
        return !leader.empty() && nearPolyline(toView(point, size), leader, 9, false);
    }
    case GraphicKind::playerMove: {
        if (g.points.size() < 3) return false;
        const double ms = g.moveScale.value_or(1);
        const Point p0 = g.points[0], p1 = g.points[1], p2 = g.points[2];
        // The first two points span the player's box and the third places it. Scaling keeps the
        // bottom edge still: with h 0.2, a scale of 1.5 and p2.y 0.6, the box runs from 0.4 to
        // 0.7. The floor of 0.015 leaves a narrow box at least 0.03 wide to grab.
        const double w = std::abs(p0.x - p1.x), h = std::abs(p0.y - p1.y);
        return std::abs(point.x - p2.x) <= std::max(w * ms / 2, 0.015) && point.y >= p2.y + h / 2 - ms * h &&
               point.y <= p2.y + h / 2;
    }
    case GraphicKind::playerErase:
        // A freeze has no timeline band for its materials, so the erased player's box is the
        // one place to pick the material again.
        return g.points.size() >= 3 && PlayerMovement::sourceRect(g).contains(c);
    default:
        decided = false;
        return false;
    }
}

// Tries the fill, then each member, then the line through the members. A member is tested as a
// ring of its own, so the grab area of single rings applies here too, with its size multiplied by
// its entry in the size list, or by 1 where the list has none.
bool containsTeamRing(Point point, const Graphic& g, const Segment& segment, const QSizeF& size) {
    if (g.teamFill.value_or(false) && polygonContains(plane(point, g, segment), g.points)) return true;
    for (std::size_t i = 0; i < g.points.size(); ++i) {
        Graphic member = g;
        member.kind = GraphicKind::ring;
        member.points = {g.points[i]};
        double factor = 1;
        if (g.teamRingSizes && i < g.teamRingSizes->size()) factor = (*g.teamRingSizes)[i];
        member.size = g.size * factor;
        if (contains(point, member, segment, size)) return true;
    }
    // Without a fill or a line there is nothing to grab between the members of this kind. The
    // other kinds go on to the line, which is tested open, without an edge from the last member to
    // the first.
    if (g.kind == GraphicKind::teamRing && !g.teamFill.value_or(false) && !g.teamLine.value_or(false))
        return false;
    std::vector<QPointF> line;
    for (const Point& p : g.points)
        line.push_back(toView(screen(p, g, segment), size));
    return nearPolyline(toView(point, size), line, 12, false);
}

} // namespace

bool isPitchDrawn(GraphicKind kind) {
    switch (kind) {
    case GraphicKind::colorSpot:
    case GraphicKind::openingTitle:
    case GraphicKind::scoreboard:
    case GraphicKind::spotlight:
    case GraphicKind::text:
    case GraphicKind::zoom:
    case GraphicKind::playerGlow:
    case GraphicKind::playerMove:
    case GraphicKind::playerErase:
        return false;
    default:
        return true;
    }
}

Point plane(Point point, const Graphic& graphic, const Segment& segment) {
    if (!segment.perspective || !isPitchDrawn(graphic.kind)) return point;
    return Renderer::unproject(point, segment.pitch, segment.kind == Segment::Kind::video);
}

Point screen(Point point, const Graphic& graphic, const Segment& segment) {
    if (!segment.perspective || !isPitchDrawn(graphic.kind)) return point;
    return Renderer::project(point, segment.pitch);
}

// Counts the edges crossed to the right of the point; an odd count is inside. Comparing both ends
// with the same strict test counts a shared vertex once and skips horizontal edges, so the
// division never meets a zero height. In the unit square, (0.5, 0.5) has the right edge alone on
// its right and is inside.
bool polygonContains(Point point, std::span<const Point> polygon) {
    if (polygon.size() < 3) return false;
    bool inside = false;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Point a = polygon[i == 0 ? polygon.size() - 1 : i - 1];
        const Point b = polygon[i];
        if ((a.y > point.y) != (b.y > point.y)) {
            const double x = a.x + (point.y - a.y) / (b.y - a.y) * (b.x - a.x);
            if (point.x < x) inside = !inside;
        }
    }
    return inside;
}

bool contains(Point point, const Graphic& g, const Segment& segment, const QSizeF& size) {
    if (g.points.empty()) return false;

    if (g.kind == GraphicKind::ghostReplay && segment.kind == Segment::Kind::freeze) {
        // The player himself, then the after-images around him.
        const std::int64_t frame = g.ghostReplayData && g.ghostReplayData->frozenFrame
                                       ? *g.ghostReplayData->frozenFrame
                                       : segment.startFrame;
        if (g.ringTrack)
            if (const auto at = g.ringTrack->position(frame)) {
                const QPointF d = toView(point, size) - toView(*at, size);
                // The reach is 60 canvas units but at least 18 view points: a frame shown at half
                // the canvas width gives 30, at a quarter the 15 is raised to 18.
                if (std::hypot(d.x(), d.y()) < std::max(60 * size.width() / W, 18.0)) return true;
            }
        const double fps = g.ghostReplayData ? g.ghostReplayData->fps : 30;
        const double speed = g.ghostReplayData ? g.ghostReplayData->playbackSpeed : 1;
        for (const GhostReplayRenderer::Pose& pose : GhostReplayRenderer::poses(g, frame, fps, speed))
            if (ghostPoseContains(pose, point, size)) return true;
        // The answer is final here; a frozen replay does not go on to the overlay or kind tests.
        return false;
    }

    if (hasTransformOverlay(g)) {
        // Turned back by the image's rotation, the point is tested against the upright rectangle.
        const Point upright = rotatedImagePoint(g, point, true);
        const QRectF grab = imageRect(g).adjusted(-kOverlayGrab, -kOverlayGrab, kOverlayGrab, kOverlayGrab);
        return grab.contains(QPointF(upright.x * W, upright.y * H));
    }

    bool decided = false;
    const bool layoutHit = containsOnLayout(point, g, segment, size, decided);
    if (decided) return layoutHit;

    if (isTeamRingMaterial(g.kind)) return containsTeamRing(point, g, segment, size);

    // For kinds that are not drawn on the pitch this is the point itself, so the tests below need
    // no case for perspective.
    const Point q = plane(point, g, segment);
    const Point p0 = g.points[0];
    const double s = g.size;

    if (g.kind == GraphicKind::teamFill) return polygonContains(q, g.points);

    if (g.kind == GraphicKind::space) {
        const SpaceShape shape = g.spaceShape.value_or(SpaceShape::rectangle);
        // A polygon uses all its vertices; the other shapes take the first two points as opposite
        // corners, in either order.
        if (g.spaceShape == SpaceShape::polygon) return polygonContains(q, g.points);
        if (g.points.size() < 2) return false;
        const Point p1 = g.points[1];
        const Point c{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2};
        // The floor keeps a shape that was drawn flat or as a dot pickable, and keeps the ellipse
        // test from dividing by zero.
        const Point e{std::max(std::abs(p1.x - p0.x) / 2, 0.003), std::max(std::abs(p1.y - p0.y) / 2, 0.003)};
        if (shape == SpaceShape::ellipse) {
            const double dx = (q.x - c.x) / e.x, dy = (q.y - c.y) / e.y;
            // A limit of 1.15 instead of 1 widens the radius by about 7 percent as a grab margin.
            return dx * dx + dy * dy <= 1.15;
        }
        return std::abs(q.x - c.x) <= e.x + 0.01 && std::abs(q.y - c.y) <= e.y + 0.01;
    }

    if (isLineKind(g.kind)) {
        // A curved arrow is tested along its curve, since a straight line between its stored
        // points would miss the bend.
        const std::vector<Point> source = ArrowCurve::isCurved(g) ? ArrowCurve::points(g) : g.points;
        std::vector<QPointF> line;
        for (const Point& p : source)
            line.push_back(toView(screen(p, g, segment), size));
        // The line is compared on screen, so its tolerance does not shrink in the far part of the
        // pitch. At size 1 and half the canvas width, 22 becomes 11 and the floor of 12 takes
        // over.
        return nearPolyline(toView(point, size), line, std::max(22 * s * size.width() / W, 12.0), false);
    }

    // Offset from the anchor in canvas units; y grows downwards, so a negative value lies above
    // the anchor.
    const QPointF d((q.x - p0.x) * W, (q.y - p0.y) * H);
    switch (g.kind) {
    case GraphicKind::colorSpot: {
        // The ellipse is centred 35 units above the anchor. At size 1 it reaches from 105 above to
        // 35 below, before the margin given by the limit of 1.1.
        const double a = d.x() / (65 * s), b = (d.y() + 35 * s) / (70 * s);
        return a * a + b * b <= 1.1;
    }
    case GraphicKind::zoom:
        return std::hypot(d.x(), d.y()) <= g.zoomRadius.value_or(90) * s;
    case GraphicKind::qvrSpotlight: {
        // Only the default width and height follow the size; stored values are used as they are.
        const double lw = g.lightWidth.value_or(100 * s);
        const double lh = g.lightHeight.value_or(220 * s);
        // The light stands on its anchor, so the area extends upwards from it, with 5 units below
        // for a press at the foot.
        return std::abs(d.x()) < lw / 2 && d.y() > -lh && d.y() <= 5;
    }
    case GraphicKind::ring:
        // A box stands in for the ring, so a press in its middle counts as well. The floor of 22
        // applies below a size of about 0.63.
        return std::abs(d.x()) <= 85 * s && std::abs(d.y()) <= std::max(35 * s, 22.0);
    case GraphicKind::spotlight: {
        // The light's offset is normalised and must be scaled to canvas units before it is taken
        // off.
        const Point o = g.lightVisualOffset();
        const double a = (d.x() - o.x * W) / (65 * s), b = (d.y() - o.y * H) / (70 * s);
        return a * a + b * b <= 1.1;
    }
    case GraphicKind::text: {
        const double w = TextLayout::wrapWidth(g);
        // The anchor is the top left of the text, so the area runs right and down from it, with a
        // small margin on each side.
        return d.x() >= -20 && d.x() <= w + 14 && d.y() >= -12 && d.y() <= TextLayout::height(g) + 8;
    }
    default:
        return false;
    }
}

std::vector<Point> handles(const Graphic& g) {
    switch (g.kind) {
    case GraphicKind::playerErase:
    case GraphicKind::ghostReplay:
    case GraphicKind::trail:
        return {};
    case GraphicKind::playerGlow:
        if (g.points.size() < 3) return {};
        return {g.points[2]};
    case GraphicKind::playerMove: {
        // The destination, the arrow's ends while it is shown, then the waypoints in route order.
        if (g.points.size() < 3) return {};
        // The order is a contract with GraphicDrag, which numbers these positions from 2. With
        // both arrow ends listed the first waypoint is handle 5; with the arrow hidden it is
        // handle 3.
        std::vector<Point> list{g.points[2]};
        if (g.moveArrow.value_or(true))
            for (const Point& p : PlayerMovementPath::arrowPoints(g))
                list.push_back(p);
        for (const Point& p : PlayerMovementPath::waypoints(g))
            list.push_back(p);
        return list;
    }
    case GraphicKind::openingTitle:
    case GraphicKind::scoreboard:
    case GraphicKind::ring:
    case GraphicKind::text:
    case GraphicKind::name:
    case GraphicKind::colorSpot:
    case GraphicKind::spotlight:
    case GraphicKind::zoom:
        if (g.points.empty()) return {};
        return {g.points[0]};
    default:
        return g.points;
    }
}

namespace {

// The corners of the rectangle clockwise from the top left; an image adds its rotation handle
// and turns all five about the centre. A timeline text keeps its corners upright.
std::vector<Point> overlayHandles(const Graphic& g) {
    const QRectF r = imageRect(g);
    std::vector<QPointF> canvas{r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
    if (g.imageMaterial) {
        // An image 100 wide has its handle 35 right of the centre; at 400 wide, 140 is cut to 60.
        canvas.emplace_back(r.center().x() + std::min(0.35 * r.width(), kRotationReach), r.center().y());
        // The turn is done in canvas units, because normalised x and y have different scales and
        // would skew the rectangle. With y pointing down, a positive angle turns clockwise.
        const double theta = g.rotation.value_or(0) * std::numbers::pi / 180;
        const QPointF c = r.center();
        for (QPointF& q : canvas) {
            const QPointF d = q - c;
            q = QPointF(c.x() + d.x() * std::cos(theta) - d.y() * std::sin(theta),
                        c.y() + d.x() * std::sin(theta) + d.y() * std::cos(theta));
        }
    }
    std::vector<Point> handles;
    for (const QPointF& q : canvas)
        handles.push_back({q.x() / W, q.y() / H});
    return handles;
}

} // namespace

// The position in the result is the handle's number, so the order must agree with the drag code.
// Overlays come first, as their rectangle's corners replace the handles of the kind. Laser walls
// and names supply screen points already and must not be projected a second time.
std::vector<Point> rawCanvasHandles(const Graphic& g, const Segment& segment) {
    if (hasTransformOverlay(g)) return overlayHandles(g);
    if (g.kind == GraphicKind::laserWall) {
        if (segment.perspective) return LaserWallGeometry::screenPoints(g, segment.pitch);
        return LaserWallGeometry::screenPoints(g);
    }
    if (g.kind == GraphicKind::name) return NameCalloutGeometry::screenHandles(g, segment);
    std::vector<Point> result;
    for (const Point& p : handles(g))
        result.push_back(screen(p, g, segment));
    return result;
}

std::vector<Point> canvasHandles(const Graphic& g, const Segment& segment,
                                 const std::optional<QRectF>& visible) {
    std::vector<Point> result = rawCanvasHandles(g, segment);
    if (visible) {
        for (Point& p : result) {
            // A handle beyond the edge is shown on the nearest edge: with 0.25…0.75 visible, an x
            // of 0.9 is shown at 0.75.
            p.x = std::min(std::max(p.x, visible->left()), visible->right());
            p.y = std::min(std::max(p.y, visible->top()), visible->bottom());
        }
    } else if (g.kind == GraphicKind::laserWall) {
        for (Point& p : result) {
            p.x = std::min(std::max(p.x, 0.012), 0.988);
            p.y = std::min(std::max(p.y, 0.012), 0.988);
        }
    }
    return result;
}

// Works on the raw handles, since clamped ones would never be outside. A handle exactly on the
// edge counts as inside.
bool handleIsOutside(const Graphic& g, const Segment& segment, std::size_t index, const QRectF& visible) {
    const std::vector<Point> raw = rawCanvasHandles(g, segment);
    if (index >= raw.size()) return false;
    const Point p = raw[index];
    return p.x < visible.left() || p.x > visible.right() || p.y < visible.top() || p.y > visible.bottom();
}

} // namespace zb::GraphicInteraction
