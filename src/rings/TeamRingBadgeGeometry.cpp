/*
 * Turns the members of a selected material into badge positions and maps a press back to a member.
 * Normalised positions are scaled to canvas units, because the margins, offsets and radii are in
 * those units, and are divided by the canvas size again on output. Placement is greedy in member
 * order: a badge weighs the badges already placed and every ring, and is not moved afterwards.
 * memberAt measures against the centres that layouts returned, so both need the same canvas size.
 */
#include "rings/TeamRingBadgeGeometry.h"

#include "model/Model.h"
#include "render/Finite.h"
#include "tracking/TrackingEvaluation.h"
#include "viewer/GraphicInteraction.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zb::TeamRingBadgeGeometry {

namespace {

struct Vec {
    double x = 0;
    double y = 0;
};

double apart(Vec a, Vec b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

struct Box {
    double left, top, right, bottom;
    // Needs left <= right and top <= bottom. A NaN coordinate passes through unchanged, which is
    // how a bad size reaches the score test in layouts.
    Vec clamp(Vec v) const {
        return {std::min(std::max(v.x, left), right), std::min(std::max(v.y, top), bottom)};
    }
};

double square(double v) {
    return v * v;
}

} // namespace

std::vector<TeamRingBadge> layouts(const Graphic& graphic, const Segment& segment, std::int64_t frame,
                                   QSizeF canvasSize, std::optional<QRectF> visibleRect) {
    const double W = canvasSize.width();
    const double H = canvasSize.height();
    if (!isTeamRingMaterial(graphic.kind) || !std::isfinite(W) || !std::isfinite(H) || W <= 0 || H <= 0)
        return {};
    const QRectF visible = visibleRect.value_or(QRectF(0, 0, 1, 1));
    // Written as a negated comparison so that a NaN width or height is rejected too.
    if (!(visible.width() > 0) || !(visible.height() > 0)) return {};
    if (!std::isfinite(visible.left()) || !std::isfinite(visible.top()) || !std::isfinite(visible.right()) ||
        !std::isfinite(visible.bottom()))
        return {};

    const bool tracked = graphic.ringTrack.has_value();
    struct Member {
        std::int64_t index;
        Point position;
    };
    std::vector<Member> members;
    if (tracked) {
        const std::vector<RingTrack> tracks = graphic.tracks();
        for (std::size_t i = 0; i < tracks.size(); ++i)
            if (const auto p = tracks[i].position(frame))
                members.push_back({static_cast<std::int64_t>(i), *p});
    } else {
        const std::vector<Point> points = GraphicInteraction::rawCanvasHandles(graphic, segment);
        for (std::size_t i = 0; i < points.size(); ++i)
            members.push_back({static_cast<std::int64_t>(i), points[i]});
    }
    // Dropping a member here does not renumber the rest, since each carries its own index.
    std::erase_if(members, [](const Member& m) { return !finite(m.position); });

    const double vx = visible.left() * W, vy = visible.top() * H;
    const double vw = visible.width() * W, vh = visible.height() * H;
    // Capping the inset at half the smaller side keeps the box from turning inside out: a visible
    // height of 10 gives an inset of 5, so top and bottom meet in the middle.
    const double inset = std::min(12.0, std::min(vw, vh) / 2);
    const Box inner{vx + inset, vy + inset, vx + vw - inset, vy + vh - inset};

    // All rings are gathered before any badge is placed, so the first badge also keeps away from
    // the rings of later members.
    std::vector<Vec> rings;
    rings.reserve(members.size());
    for (const Member& m : members)
        rings.push_back(inner.clamp({m.position.x * W, m.position.y * H}));

    const double frameAt = static_cast<double>(frame);
    const double trackedSize = tracked ? trackingSize(graphic, frameAt) : graphic.size;
    std::vector<Vec> placed;
    placed.reserve(members.size());
    std::vector<TeamRingBadge> badges;
    badges.reserve(members.size());
    for (std::size_t k = 0; k < members.size(); ++k) {
        const Member& m = members[k];
        const double s = tracked ? graphic.teamRingScale(m.index, frameAt) * trackedSize
                                 : graphic.teamRingScale(m.index, std::nullopt) * graphic.size;
        // Offsets grow with the ring but have a floor: with s = 1 and H = 500, ry is 16 + 18 = 34,
        // while H = 300 would give 27.6 and so yields 30.
        const double ry = std::max(s * H * 0.032 + 18, 30.0);
        const double rx = std::max(s * W * 0.061 + 18, 34.0);
        // Order is preference, as each later entry costs 3 more points: first below the ring, then
        // beside it, above it, and last the farther spots.
        const std::array<Vec, 12> offsets{{{22, ry},
                                           {-22, ry},
                                           {rx, 18},
                                           {-rx, 18},
                                           {rx, -18},
                                           {-rx, -18},
                                           {22, -ry},
                                           {-22, -ry},
                                           {48, ry + 28},
                                           {-48, ry + 28},
                                           {48, -(ry + 28)},
                                           {-48, -(ry + 28)}}};
        const Vec ring = rings[k];
        std::optional<Vec> best;
        double bestScore = 0;
        for (std::size_t j = 0; j < offsets.size(); ++j) {
            const Vec wanted{ring.x + offsets[j].x, ring.y + offsets[j].y};
            const Vec spot = inner.clamp(wanted);
            double score = 2 * apart(spot, wanted) + 3 * static_cast<double>(j);
            // Penalties grow with the square of the overlap: a badge 16 units from another costs 8
            // * 10 * 10 = 800, far more than any place in the order.
            for (const Vec& other : placed)
                score += 8 * square(std::max(0.0, 26 - apart(spot, other)));
            for (const Vec& r : rings)
                score += 12 * square(std::max(0.0, 24 - apart(spot, r)));
            if (!best || score < bestScore) {
                // A NaN score can't become the first best, and later ones fail the comparison. If
                // all twelve are NaN, the member gets no badge.
                if (!best && std::isnan(score)) continue;
                best = spot;
                bestScore = score;
            }
        }
        if (!best) continue;
        placed.push_back(*best);
        badges.push_back({m.index, m.position, {ring.x / W, ring.y / H}, {best->x / W, best->y / H}});
    }
    return badges;
}

std::optional<std::int64_t> memberAt(const std::vector<TeamRingBadge>& badges, Point point,
                                     QSizeF canvasSize) {
    if (!finite(point)) return std::nullopt;
    std::optional<std::int64_t> member;
    double nearest = 0;
    for (const TeamRingBadge& badge : badges) {
        // Each axis is scaled on its own: offsets of 0.01 and 0.02 on a 1000 by 500 canvas are 10
        // and 10 units, so 14.14 apart and just a miss.
        const double d = std::hypot((badge.center.x - point.x) * canvasSize.width(),
                                    (badge.center.y - point.y) * canvasSize.height());
        if (d <= hitRadius && (!member || d < nearest)) {
            member = badge.memberIndex;
            nearest = d;
        }
    }
    return member;
}

} // namespace zb::TeamRingBadgeGeometry
