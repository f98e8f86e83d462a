/*
 * Builds the shifted copy of a material for a drag from one point to another. `moved` chooses the
 * route: a material with tracks, a pitch track or ghost replay data goes to `translatedTracking`,
 * which measures all its positions first, limits the offset once and then applies that single
 * offset everywhere. Other materials are handled by kind, with `CanvasServices` doing the drag and
 * the conversion to plane coordinates where needed. No state is kept and the input is not changed,
 * so repeated calls with a fixed `from` must start from the same original, not from the previous
 * result.
 */
#include "canvas/CanvasDuplicateGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zb::CanvasDuplicateGeometry {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The smallest and largest coordinate seen on one axis; empty until a point arrives.
struct Extent {
    // The reversed start values let the first point set both ends, and keep `empty()` true until
    // then.
    double low = kInf;
    double high = -kInf;
    void add(double v) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    bool empty() const { return low > high; }
};

struct Extents {
    Extent x, y;
    void add(Point p) {
        x.add(p.x);
        y.add(p.y);
    }
};

// The offset kept so that the core points stay inside 0…1 and the ghost points inside −3…3.
// An axis with no points bounds nothing on that axis.
double clampedOffset(double d, const Extent& core, const Extent& ghost) {
    // Core points from 0.2 to 0.9 allow offsets from −0.2 to 0.1, so a drag of 0.3 becomes 0.1.
    // Ghost points can narrow that range further but never widen it.
    double low = -kInf, high = kInf;
    if (!core.empty()) {
        low = std::max(low, -core.low);
        high = std::min(high, 1 - core.high);
    }
    if (!ghost.empty()) {
        low = std::max(low, -3 - ghost.low);
        high = std::min(high, 3 - ghost.high);
    }
    // The upper limit is applied last because the range can be reversed when the points span more
    // than their band, and `std::clamp` is undefined for that. Points from −0.1 to 1.2 give low
    // 0.1 and high −0.2, and the result is −0.2.
    return std::min(std::max(d, low), high);
}

RingTrack translated(RingTrack track, double dx, double dy) {
    const auto move = [&](std::vector<RingTrackSample>& samples) {
        for (RingTrackSample& s : samples) {
            s.foot = {s.foot.x + dx, s.foot.y + dy};
            // The body box describes the old place, so it is dropped instead of being shifted;
            // `lastBox` below is dropped too.
            s.bodyBox.reset();
        }
    };
    move(track.samples);
    if (track.corrections) move(*track.corrections);
    if (track.manualKeys) move(*track.manualKeys);
    track.lastBox.reset();
    return track;
}

// Must visit the same three lists that `translated` moves, or a foot could be shifted without
// having limited the offset.
void addTrack(Extents& e, const RingTrack& track) {
    for (const auto& s : track.samples)
        e.add(s.foot);
    if (track.corrections)
        for (const auto& s : *track.corrections)
            e.add(s.foot);
    if (track.manualKeys)
        for (const auto& s : *track.manualKeys)
            e.add(s.foot);
}

// The matrix is written row by row, with the offset in the third column.
GhostReplayTransform translation(double dx, double dy) {
    return GhostReplayTransform{{1, 0, dx, 0, 1, dy, 0, 0, 1}};
}

Graphic dragged(const CanvasServices& services, const Graphic& g, Point from, Point to,
                std::optional<std::vector<Point>> wallQuad = std::nullopt) {
    // Without a drag service the graphic comes back unmoved.
    if (!services.moved) return g;
    return services.moved(
        GraphicDrag{.original = g, .anchor = from, .handle = std::nullopt, .wallQuad = wallQuad}, to);
}

Point clamp3(Point p) {
    return {std::clamp(p.x, -3.0, 3.0), std::clamp(p.y, -3.0, 3.0)};
}

} // namespace

Graphic translatedTracking(const Graphic& g, double dx, double dy) {
    // This measuring pass has to cover everything the second half moves, and nothing is moved
    // until it is complete.
    Extents core, ghost;
    for (const Point& p : g.points)
        core.add(p);
    if (g.ringTrack) addTrack(core, *g.ringTrack);
    if (g.teamTracks)
        for (const RingTrack& t : *g.teamTracks)
            addTrack(core, t);
    if (g.ghostReplayData)
        for (const auto& s : g.ghostReplayData->samples) {
            // Feet share the strict 0…1 limit with the points, while the rectangle corners get the
            // looser −3…3 limit and so may reach outside the frame.
            core.add(s.foot);
            for (const Point& p : s.rect)
                ghost.add(p);
        }
    if (g.pitchTrack)
        for (const auto& s : g.pitchTrack->samples)
            for (const Point& p : s.points)
                core.add(p);
    // One offset per axis serves all the data, which keeps the points, tracks and ghosts in the
    // same relation to each other. Reaching a limit on x does not shorten the move on y.
    const double ox = clampedOffset(dx, core.x, ghost.x);
    const double oy = clampedOffset(dy, core.y, ghost.y);

    Graphic r = g;
    for (Point& p : r.points)
        p = {p.x + ox, p.y + oy};
    if (r.ringTrack) r.ringTrack = translated(*r.ringTrack, ox, oy);
    if (r.teamTracks)
        for (RingTrack& t : *r.teamTracks)
            t = translated(t, ox, oy);
    if (r.pitchTrack)
        for (auto& s : r.pitchTrack->samples.edit())
            for (Point& p : s.points)
                p = {p.x + ox, p.y + oy};
    // The camera matrices need more than an added offset, because a zoom must keep its fixed point
    // on the player. A scale by 2 that held x = 0 still, moved by 0.1, becomes 2(x − 0.1) + 0.1,
    // which holds x = 0.1 still.
    if (r.ghostReplayData) {
        for (auto& s : r.ghostReplayData->samples) {
            s.foot = {s.foot.x + ox, s.foot.y + oy};
            for (Point& p : s.rect)
                p = {p.x + ox, p.y + oy};
        }
        // The camera motion is expressed around the moved player: T(d)·H·T(−d).
        for (auto& c : r.ghostReplayData->camera)
            c.values = translation(ox, oy)
                           .multiplied(GhostReplayTransform{c.values}.multiplied(translation(-ox, -oy)))
                           .values;
    }
    return r;
}

Graphic moved(const Graphic& g, Point from, Point to, const Segment& segment,
              const CanvasServices& services) {
    // A NaN or infinite target would otherwise spread into every coordinate of the copy.
    if (!std::isfinite(to.x) || !std::isfinite(to.y)) return g;
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    // Tested before the kind, so a material with motion data never reaches the cases below,
    // whatever its kind.
    if (!g.tracks().empty() || g.pitchTrack || g.ghostReplayData) return translatedTracking(g, dx, dy);

    switch (g.kind) {
    case GraphicKind::laserWall:
        return dragged(services, g, from, to,
                       segment.perspective ? std::optional(segment.pitch) : std::nullopt);
    case GraphicKind::playerErase: {
        // The player's box (its first two points) stays inside the frame.
        Extents box;
        // With one or two points all of them limit the move; with more, only the first two do, and
        // the rest follow by the same offset even past the edge.
        const std::size_t n = g.points.size() < 3 ? g.points.size() : 2;
        for (std::size_t i = 0; i < n; ++i)
            box.add(g.points[i]);
        const double ox = clampedOffset(dx, box.x, Extent{});
        const double oy = clampedOffset(dy, box.y, Extent{});
        Graphic r = g;
        for (Point& p : r.points)
            p = {p.x + ox, p.y + oy};
        if (r.playerSeed) r.playerSeed = Point{r.playerSeed->x + ox, r.playerSeed->y + oy};
        // The cutout and its strokes belong to the image at the old place, so the copy starts
        // without them.
        r.playerCutoutPNG.reset();
        r.cutoutStrokes.reset();
        if (r.pitchCover) r.pitchCover->center = {r.pitchCover->center.x + ox, r.pitchCover->center.y + oy};
        return r;
    }
    case GraphicKind::playerMove: {
        Graphic r = dragged(services, g, from, to);
        if (g.points.size() < 3 || r.points.size() < 3) return r;
        // The waypoints follow the shift the third point really made, not the pointer's. If that
        // point stops at 1.0 after starting from 0.9, a drag of 0.3 moves them by only 0.1.
        const double rx = r.points[2].x - g.points[2].x;
        const double ry = r.points[2].y - g.points[2].y;
        if (g.moveWaypoints) {
            std::vector<Point> waypoints;
            for (const Point& p : *g.moveWaypoints)
                waypoints.push_back(clamp3({p.x + rx, p.y + ry}));
            r.moveWaypoints = std::move(waypoints);
        }
        if (g.moveArrowPoints) {
            std::vector<Point> arrow = *g.moveArrowPoints;
            // Starts at 1, so the arrow's first point stays as the drag service returned it.
            for (std::size_t i = 1; i < arrow.size(); ++i)
                arrow[i] = clamp3({arrow[i].x + rx, arrow[i].y + ry});
            r.moveArrowPoints = std::move(arrow);
        }
        return r;
    }
    default: {
        // Both ends are converted before the offset is taken, because under perspective equal
        // screen distances are not equal distances on the plane.
        const Point a = services.plane ? services.plane(from, g, segment) : from;
        const Point b = services.plane ? services.plane(to, g, segment) : to;
        return dragged(services, g, a, b);
    }
    }
}

} // namespace zb::CanvasDuplicateGeometry
