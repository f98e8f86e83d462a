/*
 * Computes the geometry of a player movement's route and draws its editing guide. Points are
 * stored as fractions of the frame; anchors puts the source centre, the waypoints in use and the
 * destination in order, and route turns them into canvas units as straight legs or a sampled
 * spline. A Route pairs each point with its distance from the start, so positions can be asked for
 * by share of the way. The arrow route is the same shape shifted to the arrow's own ends.
 */
#include "ghost/PlayerMovementRoute.h"

#include "ghost/PlayerMovement.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace zb::PlayerMovementPath {

namespace {

// Fractions are scaled by this size before measuring, because the axes differ: 0.1 across is 128
// units, 0.1 down is 72.
constexpr double W = 1280;
constexpr double H = 720;
// The cyan of the route guide: apart from the white and orange handles drawn over it.
const QColor guideCyan(50, 173, 230);

// Points may lie outside the frame, but no further than three frame sizes from the origin on
// either axis.
double clamp3(double v) {
    return std::clamp(v, -3.0, 3.0);
}

Point clamped(Point p) {
    return {clamp3(p.x), clamp3(p.y)};
}

bool finite(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

QPointF canvas(Point p) {
    return {p.x * W, p.y * H};
}

double canvasDistance(Point a, Point b) {
    return std::hypot((b.x - a.x) * W, (b.y - a.y) * H);
}

bool isStraight(const Graphic& g) {
    return g.movePathStyle.value_or(PlayerMovePathStyle::straight) == PlayerMovePathStyle::straight;
}

QPointF bezier(QPointF p1, QPointF c1, QPointF c2, QPointF p2, double u) {
    const double v = 1 - u;
    return v * v * v * p1 + 3 * v * v * u * c1 + 3 * v * u * u * c2 + u * u * u * p2;
}

// A uniform Catmull-Rom spline through every point, one cubic per leg, about one sample per 8
// canvas units (24 to 96 per leg).
std::vector<QPointF> catmullRom(const std::vector<QPointF>& a) {
    // Needs at least one point. Each leg adds its samples without its own start, so a joint is not
    // stored twice.
    std::vector<QPointF> out{a.front()};
    const std::size_t n = a.size();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const QPointF p1 = a[i], p2 = a[i + 1];
        // An end leg has no neighbour on its outer side, so its own end point stands in for it.
        const QPointF p0 = a[i == 0 ? 0 : i - 1], p3 = a[std::min(i + 2, n - 1)];
        // The tangent at a point is half the difference of its neighbours, and a Bezier handle is
        // a third of the tangent, hence the sixth.
        const QPointF c1 = p1 + (p2 - p0) / 6, c2 = p2 - (p3 - p1) / 6;
        const double legLength = std::hypot(p2.x() - p1.x(), p2.y() - p1.y());
        // A leg of 400 units gets 50 steps; one of 100 gives 12 and is raised to 24, one of 1000
        // gives 125 and is cut to 96.
        const int steps = std::clamp(int(std::trunc(legLength * 0.125)), 24, 96);
        for (int j = 1; j <= steps; ++j)
            out.push_back(bezier(p1, c1, c2, p2, double(j) / steps));
    }
    return out;
}

} // namespace

// Keeps lengths parallel to points as running distances: (0,0), (3,4), (3,4), (3,10) become three
// points with lengths 0, 5, 11. Dropping repeated points matters because point() divides by the
// length of a leg.
Route::Route(const std::vector<QPointF>& raw) {
    for (const QPointF& p : raw) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) continue;
        if (!points.empty() && std::hypot(p.x() - points.back().x(), p.y() - points.back().y()) < 1e-6)
            continue;
        lengths.push_back(points.empty() ? 0
                                         : lengths.back() + std::hypot(p.x() - points.back().x(),
                                                                       p.y() - points.back().y()));
        points.push_back(p);
    }
    // At least one point must exist, since point() returns the first one for a route without
    // length.
    if (points.empty()) {
        points = {QPointF(0, 0)};
        lengths = {0};
    }
}

QPointF Route::point(double fraction) const {
    const double total = length();
    if (points.size() < 2 || !(total > 0)) return points.front();
    // A negative or non-finite fraction stays at the start, infinity included; 1 or more gives the
    // end.
    double d = 0;
    if (std::isfinite(fraction) && fraction >= 1)
        d = total;
    else if (std::isfinite(fraction) && fraction >= 0)
        d = fraction * total;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (d <= lengths[i]) {
            // With lengths 0, 100, 300 and fraction 0.5, d is 150, which falls in the second leg
            // at f = 50 / 200 = 0.25.
            const double f = (d - lengths[i - 1]) / (lengths[i] - lengths[i - 1]);
            return points[i - 1] + (points[i] - points[i - 1]) * f;
        }
    }
    return points.back();
}

std::vector<QPointF> Route::prefix(double fraction) const {
    const double total = length();
    if (points.size() < 2 || !(total > 0)) return points;
    const double e = std::isfinite(fraction) ? std::max(fraction, 0.0) : 0.0;
    if (e >= 1) return points;
    std::vector<QPointF> out;
    // Takes the points strictly before the cut, then the cut itself. For lengths 0, 100, 300 and
    // fraction 0.5 these are the points at 0 and 100 and one at 150; fraction 0 gives just the
    // start.
    for (std::size_t i = 0; i < points.size() && lengths[i] < total * e; ++i)
        out.push_back(points[i]);
    out.push_back(point(e));
    return out;
}

Point sourceCenter(const Graphic& graphic) {
    const QRectF r = PlayerMovement::sourceRect(graphic);
    return {r.center().x() / W, r.center().y() / H};
}

std::vector<Point> waypoints(const Graphic& graphic) {
    // A straight route ignores its stored waypoints but does not delete them.
    if (isStraight(graphic) || !graphic.moveWaypoints) return {};
    std::vector<Point> list = *graphic.moveWaypoints;
    if (list.size() > maxWaypoints) list.resize(maxWaypoints);
    return list;
}

std::vector<Point> anchors(const Graphic& graphic) {
    // The third point is the destination; without it there is no route.
    if (graphic.points.size() < 3) return {};
    std::vector<Point> list{sourceCenter(graphic)};
    for (const Point& w : waypoints(graphic))
        list.push_back(w);
    list.push_back(graphic.points[2]);
    return list;
}

std::vector<Point> arrowPoints(const Graphic& graphic) {
    if (graphic.moveArrowPoints) return *graphic.moveArrowPoints;
    if (graphic.points.size() < 3) return {};
    const QRectF r = PlayerMovement::sourceRect(graphic);
    const Point destination = graphic.points[2];
    // Without stored arrow points, the arrow runs from the bottom centre of the source, held at
    // the frame's lower edge, to half the source height below the destination. Dividing by 1440
    // halves and normalises at once: a height of 144 gives 0.1.
    return {{r.center().x() / W, std::min(r.bottom() / H, 1.0)},
            clamped({destination.x, destination.y + r.height() / 1440})};
}

std::vector<Point> defaultWaypoints(const Graphic& graphic, PlayerMovePathStyle style) {
    if (style == PlayerMovePathStyle::straight || graphic.points.size() < 3) return {};
    const Point s = sourceCenter(graphic), c = graphic.points[2];
    if (style == PlayerMovePathStyle::polyline) return {clamped({c.x, s.y})};
    const double dx = (c.x - s.x) * W, dy = (c.y - s.y) * H;
    const double h = std::hypot(dx, dy);
    // The bulge is 22 percent of the distance within limits: 400 units give 88, 100 give 48, 1000
    // give 112.
    const double m = std::clamp(0.22 * h, 48.0, 112.0);
    const Point middle{(s.x + c.x) / 2, (s.y + c.y) / 2};
    // The middle moves at right angles to the line from start to destination, so a movement to the
    // right bends downwards and one to the left upwards.
    if (h > 0.001) return {clamped({middle.x - dy / h * m / W, middle.y + dx / h * m / H})};
    // Start and destination coincide, so there is no direction to turn from; the point goes
    // straight up.
    return {clamped({middle.x, middle.y - m / H})};
}

Graphic addingWaypoint(const Graphic& graphic) {
    Graphic copy = graphic;
    if (copy.points.size() < 3) return copy;
    // The style has to change first, because waypoints() and anchors() leave out the points of a
    // straight route. Its stored points are dropped, so the new one lies midway between start and
    // destination.
    if (isStraight(copy)) {
        copy.movePathStyle = PlayerMovePathStyle::polyline;
        copy.moveWaypoints = std::vector<Point>{};
    }
    std::vector<Point> list = waypoints(copy);
    if (list.size() >= maxWaypoints) return copy;
    const std::vector<Point> a = anchors(copy);
    std::size_t longest = 0;
    double best = -1;
    for (std::size_t j = 0; j + 1 < a.size(); ++j) {
        const double d = canvasDistance(a[j], a[j + 1]);
        // The strict comparison lets the first of several equally long legs win.
        if (d > best) {
            best = d;
            longest = j;
        }
    }
    const Point middle{(a[longest].x + a[longest + 1].x) / 2, (a[longest].y + a[longest + 1].y) / 2};
    // Anchor 0 is the source, so leg j ends at waypoint j and the new point goes in at that index.
    // With legs of 200, 500 and 100, index 1 puts it between the two existing waypoints.
    list.insert(list.begin() + std::ptrdiff_t(longest), middle);
    copy.moveWaypoints = list;
    return copy;
}

std::optional<std::size_t> waypointIndex(int handle, const Graphic& graphic) {
    // Waypoint handles follow the others, and a shown arrow takes two more numbers: handle 6 is
    // waypoint 1 with the arrow and waypoint 3 without. An absent setting counts as shown.
    const int first = graphic.moveArrow.value_or(true) ? 5 : 3;
    const int index = handle - first;
    if (index < 0 || std::size_t(index) >= waypoints(graphic).size()) return std::nullopt;
    return std::size_t(index);
}

Route route(const Graphic& graphic) {
    std::vector<QPointF> a;
    for (const Point& p : anchors(graphic))
        if (finite(p)) a.push_back(canvas(p));
    // A curve with fewer than three usable anchors has nothing to bend around and stays a straight
    // leg.
    if (graphic.movePathStyle == PlayerMovePathStyle::curve && a.size() >= 3) return Route(catmullRom(a));
    return Route(a);
}

Route arrowRoute(const Graphic& graphic) {
    const Route r = route(graphic);
    std::vector<QPointF> a;
    for (const Point& p : arrowPoints(graphic))
        a.push_back(canvas(p));
    if (r.points.size() > 1 && a.size() == 2) {
        const QPointF t = a[0] - r.points.front(), u = a[1] - r.points.back();
        const double total = r.length();
        std::vector<QPointF> bent;
        bent.reserve(r.points.size());
        for (std::size_t i = 0; i < r.points.size(); ++i) {
            // The shift blends from the start offset to the end offset by distance covered, so
            // both ends meet the arrow's points. With offsets of 60 and 40 down, the halfway point
            // moves 50.
            const double share = total > 0 ? r.lengths[i] / total : 0;
            bent.push_back(r.points[i] + (1 - share) * t + share * u);
        }
        return Route(bent);
    }
    return Route(a);
}

void drawEditingGuide(QPainter& painter, const Graphic& graphic, QSizeF size, double scale) {
    if (graphic.kind != GraphicKind::playerMove || isStraight(graphic)) return;
    const Route r = route(graphic);
    std::vector<QPointF> mapped;
    // The route is in canvas units and is fitted to the target size here, while waypoints below
    // are fractions and scale directly.
    for (const QPointF& p : r.points)
        mapped.push_back({p.x() * size.width() / W, p.y() * size.height() / H});
    if (mapped.size() < 2) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QColor line = guideCyan;
    line.setAlphaF(0.85);
    QPen pen(line, 1.25 * scale);
    // Qt dash lengths are in units of the pen width.
    pen.setDashPattern({5 / 1.25, 4 / 1.25});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(mapped.data(), int(mapped.size()));
    QFont font = painter.font();
    font.setBold(true);
    // Qt accepts only pixel sizes above zero, so a very small scale still gets 1.
    font.setPixelSize(std::max(1, int(std::lround(11 * scale))));
    painter.setFont(font);
    painter.setPen(guideCyan);
    int number = 1;
    // Counts the same list as the inspector rows, so each number matches its "Point" label.
    for (const Point& w : waypoints(graphic)) {
        const QPointF origin(w.x * size.width() + 8 * scale, w.y * size.height() - 4 * scale);
        painter.drawText(origin, QString::number(number++));
    }
    painter.restore();
}

} // namespace zb::PlayerMovementPath
