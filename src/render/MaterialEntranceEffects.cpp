/*
 * Works out how far a material is into its entrance and draws it at that stage by handing an
 * altered copy to the caller's content callback. Control enters at draw, which screens the input,
 * prepares the copy and passes it to broadcastStep or traceStep. Those steps change fields of the
 * copy or set a transform or clip on the shared painter, then call content; space outlines and
 * team joining lines are stroked here directly. bounds and the point helpers supply the canvas
 * geometry for both. No progress is kept between calls: the phase comes from the time and style
 * passed in.
 */
#include "render/MaterialEntranceEffects.h"

#include "render/PainterState.h"

#include "model/Graphic.h"
#include "model/Model.h"
#include "model/TextLayout.h"
#include "pitch/SpacePerimeterGlow.h"
#include "render/ArrowCurve.h"
#include "render/Finite.h"
#include "render/MaterialEffects.h"
#include "render/NameCallout.h"
#include "render/RendererGeometry.h"
#include "rings/RingPalette.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zb::MaterialEntranceEffects {
namespace {

using Renderer::canvasHeight;
using Renderer::canvasWidth;

// A non-finite value becomes 0, and that includes +infinity, which gives 0 and not 1. A broken
// fade or fraction therefore shows nothing instead of passing NaN on to the painter.
double clamp01(double v) {
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0;
}

// (3 − 2u)·u² of u clamped to 0…1.
double smoothstep(double u) {
    // The clamp lets callers pass an unbounded ramp such as (phase − 0.3) / 0.7: below its start
    // the result stays 0, past its end it stays 1. Between them, 0.25 gives 2.5 × 0.0625 ≈ 0.156
    // and 0.5 gives 0.5.
    const double v = clamp01(u);
    return (3 - 2 * v) * v * v;
}

QRectF grown(const QRectF& r, double by) {
    return r.adjusted(-by, -by, by, by);
}

QPointF onCanvas(Point p) {
    return {p.x * canvasWidth, p.y * canvasHeight};
}

// Reads three components without checking, so callers test rgb.size() first. Opacity is left out
// of the colour because it is applied through the painter or a separate alpha.
QColor opaque(const RGB& rgb) {
    return QColor::fromRgbF(static_cast<float>(clamp01(rgb[0])), static_cast<float>(clamp01(rgb[1])),
                            static_cast<float>(clamp01(rgb[2])));
}

// The path is left open; a caller wanting a closed shape closes it or repeats the first point. A
// single point gives a path with a move and no line.
QPainterPath openPath(std::span<const QPointF> points) {
    QPainterPath path;
    if (points.empty()) return path;
    path.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    return path;
}

// The rectangle spanning several rectangles (Qt's union skips empty ones, which would drop a
// point-sized square of a ring at size 0).
QRectF spanning(std::span<const QRectF> rects) {
    // The first rectangle seeds the extremes, so an empty list has to leave before rects[0] is
    // read.
    if (rects.empty()) return {};
    double left = rects[0].left(), top = rects[0].top(), right = rects[0].right(), bottom = rects[0].bottom();
    for (const QRectF& r : rects) {
        left = std::min(left, r.left());
        top = std::min(top, r.top());
        right = std::max(right, r.right());
        bottom = std::max(bottom, r.bottom());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

// Kinds whose points each carry a member ring with a size of its own. teamRings is not among them,
// so memberScale gives 1 for it.
bool isTeamMaterial(GraphicKind kind) {
    return kind == GraphicKind::teamRing || kind == GraphicKind::manToMan;
}

// The canvas points a material is drawn through: a bent arrow's samples, else its points.
std::vector<QPointF> shapePoints(const Graphic& graphic, const Segment& segment) {
    std::vector<QPointF> points;
    // Sampling the curve here lets bounds include the bulge of a bent arrow, which the stored
    // points alone could miss.
    const std::vector<Point> stored =
        ArrowCurve::isCurved(graphic) ? ArrowCurve::points(graphic) : graphic.points;
    points.reserve(stored.size());
    for (const Point& p : stored)
        points.push_back(screenPoint(p, graphic, segment));
    return points;
}

// The factor on top of the graphic's size for one member. A missing size list, or one shorter than
// the points, leaves the remaining members at 1.
double memberScale(const Graphic& graphic, std::size_t member) {
    if (!isTeamMaterial(graphic.kind) || !graphic.teamRingSizes || member >= graphic.teamRingSizes->size())
        return 1;
    return (*graphic.teamRingSizes)[member];
}

// Takes both the untouched graphic and a copy: final values are read from the first and scaled
// into the second, so no factor is applied twice. The material reaches its normal look at phase 1.
void broadcastStep(QPainter& painter, const Graphic& graphic, Graphic copy, const Segment& segment,
                   double phase, double alpha, double drawProgress, const Content& content) {
    // Fast at first, then settling: phase 0.5 already gives 1 − 0.125 = 0.875. The fade is quicker
    // still and is complete at a third of the entrance.
    const double ease = 1 - std::pow(1 - phase, 3);
    const double fade = smoothstep(3 * phase);
    const double s = graphic.size;
    switch (graphic.kind) {
    // These two cover the whole canvas, so they fade in without moving or scaling.
    case GraphicKind::lineAndSpace:
    case GraphicKind::spotlight:
        break;
    case GraphicKind::name: {
        const Point o = NameCalloutGeometry::shownOffset(graphic, segment);
        // The callout rises into place from 14 canvas pixels below; at phase 0.5 it is 0.125 × 14
        // = 1.75 pixels low. Dividing by the canvas height turns that into the normalised units of
        // the offset.
        copy.nameOffset = Point{o.x, o.y + (1 - ease) * 14 / canvasHeight};
        break;
    }
    case GraphicKind::teamRing:
    case GraphicKind::manToMan:
    case GraphicKind::teamRings:
    case GraphicKind::ring:
        // The sine term adds a slight overshoot and vanishes at both ends. The factor is 0.72 at
        // phase 0, about 1.013 at phase 0.7 and 1 at phase 1, so the ring ends at its own size
        // without a jump.
        copy.size = s * (0.72 + 0.28 * ease + 0.025 * std::sin(std::numbers::pi * phase));
        break;
    case GraphicKind::qvrSpotlight:
        // The light's width and height are scaled instead of the size, since explicit dimensions
        // would not follow the size. Missing ones take the defaults that bounds uses too, 100 and
        // 220 times the size.
        copy.lightWidth = (0.72 + 0.28 * ease) * graphic.lightWidth.value_or(100 * s);
        copy.lightHeight = (0.84 + 0.16 * ease) * graphic.lightHeight.value_or(220 * s);
        break;
    default: {
        const QPointF mid = bounds(graphic, segment).center();
        const double k = 0.92 + 0.08 * ease;
        // Painter transforms apply to points in reverse order: the centre moves to the origin, the
        // scale acts there, then it moves back with the remaining drop. At phase 0.5 that is a
        // scale of 0.99 and a drop of 0.875 pixels. In another order the material would slide as
        // it grows.
        painter.translate(mid.x(), mid.y() + 7 * (1 - ease));
        painter.scale(k, k);
        painter.translate(-mid.x(), -mid.y());
        break;
    }
    }
    content(copy, alpha * fade, drawProgress);
}

void spaceTrace(QPainter& painter, const Graphic& copy, const Segment& segment, double phase, double ease,
                double alpha, double drawProgress, const Content& content, double baseOpacity) {
    // The fill and hatching fade in from 30 % of the entrance; the outline runs round meanwhile.
    Graphic body = copy;
    // The stroke is switched off in the body because the outline is drawn separately below;
    // otherwise the full outline would appear along with the fill.
    body.spaceStrokeOpacity = 0;
    const double h = smoothstep((phase - 0.3) / 0.7);
    if (h > 0) content(body, alpha * h, drawProgress);

    std::vector<QPointF> loop = spacePoints(copy, segment);
    if (loop.size() < 2 || !allFinite(loop)) return;
    // Repeating the first point makes the closing side part of the measured length, so the trace
    // runs all the way round.
    loop.push_back(loop.front());
    const std::vector<QPointF> outline = partialScreenPoints(loop, ease);
    static const RGB fallback{0.7, 1, 0.2};
    const RGB& rgb = copy.colorRGB ? *copy.colorRGB : fallback;
    // A colour without three components skips just the outline; the body has been drawn by now.
    if (rgb.size() != 3) return;

    PainterState saved(painter);
    // setOpacity replaces the painter's value instead of multiplying it, so the caller's opacity
    // has to be included. The graphic's own opacity is included as well, because content does not
    // draw this stroke.
    painter.setOpacity(baseOpacity * copy.opacity.value_or(1) * alpha * copy.spaceStrokeOpacity.value_or(1));
    painter.setPen(QPen(opaque(rgb), 4 * copy.size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(openPath(outline));
}

void traceStep(QPainter& painter, const Graphic& graphic, Graphic copy, const Segment& segment, double phase,
               double alpha, double drawProgress, const Content& content, double baseOpacity) {
    const double ease = 1 - std::pow(1 - phase, 3);
    const double fade = smoothstep(3 * phase);
    const double s = graphic.size;
    switch (graphic.kind) {
    case GraphicKind::lineAndSpace:
    case GraphicKind::spotlight:
        // With no path to follow, these fade in over the whole entrance by the eased phase, not
        // over the first third.
        content(copy, alpha * ease, drawProgress);
        return;
    case GraphicKind::loftedArc:
    case GraphicKind::arrow:
        // The smaller value wins, so the trace can hold back the progress the caller asked for but
        // not run ahead of it.
        content(copy, alpha * fade, std::min(ease, drawProgress));
        return;
    case GraphicKind::teamRing:
    case GraphicKind::manToMan:
        drawTeamTrace(painter, copy, segment, content, phase, ease, alpha, drawProgress);
        return;
    case GraphicKind::simpleArrow:
    case GraphicKind::line:
        // A curved line is traced through the draw progress, as its visible shape comes from curve
        // samples; cutting its stored points would alter the bend. A straight one has its points
        // shortened instead.
        if (ArrowCurve::isCurved(copy)) {
            content(copy, alpha * fade, std::min(ease, drawProgress));
            return;
        }
        copy.points = partialPoints(copy.points, ease, segment);
        content(copy, alpha * fade, drawProgress);
        return;
    case GraphicKind::ring: {
        // A pie from 12 o'clock sweeping clockwise on the canvas (increasing angle, y down).
        const QPointF centre = screenPoint(graphic.points[0], graphic, segment);
        // Larger than the 90 × size half-width that bounds gives a ring, so the pie's edge leaves
        // room around the ring.
        const double radius = 110 * s;
        if (!finite(centre) || !std::isfinite(radius)) return;
        const double sweep = ease * 2 * std::numbers::pi;
        // Keeps each step at 2° or less, so the rim stays close to a circle. An ease of 0.875
        // sweeps 315° in ceil(157.5) = 158 steps.
        const int steps = std::max(2, static_cast<int>(std::ceil(ease * 180)));
        QPainterPath pie;
        pie.setFillRule(Qt::WindingFill);
        pie.moveTo(centre);
        for (int i = 0; i <= steps; ++i) {
            const double a = -std::numbers::pi / 2 + sweep * i / steps;
            pie.lineTo(centre + QPointF(std::cos(a), std::sin(a)) * radius);
        }
        pie.closeSubpath();
        // Intersecting keeps any clip the caller has already set.
        painter.setClipPath(pie, Qt::IntersectClip);
        content(copy, alpha * fade, drawProgress);
        return;
    }
    case GraphicKind::space:
        spaceTrace(painter, copy, segment, phase, ease, alpha, drawProgress, content, baseOpacity);
        return;
    case GraphicKind::laserWall: {
        const std::span<const Point> quad =
            segment.perspective ? std::span<const Point>(segment.pitch) : std::span<const Point>();
        // Ordered base 0, base 1, top 0, top 1, so each top is paired with the base two places
        // before it.
        const std::vector<Point> q = LaserWallGeometry::screenPoints(graphic, quad);
        if (q.size() == 4) {
            const auto rise = [ease](Point base, Point top) {
                return Point{base.x + (top.x - base.x) * ease, base.y + (top.y - base.y) * ease};
            };
            // The tops start on the bases and climb with the ease: a base at y 0.6 and a top at
            // 0.4 give 0.425 at 0.875. The bases are the pitch-mapped ones, so the wall grows from
            // where it stands on screen.
            copy.wallTopPoints = std::vector<Point>{rise(q[0], q[2]), rise(q[1], q[3])};
        }
        content(copy, alpha * fade, drawProgress);
        return;
    }
    default: {
        // Kinds without a trace of their own are uncovered from left to right; the clip spans the
        // full height and widens with the ease.
        const QRectF b = bounds(graphic, segment);
        painter.setClipRect(QRectF(b.left(), b.top(), b.width() * ease, b.height()), Qt::IntersectClip);
        content(copy, alpha * fade, drawProgress);
        return;
    }
    }
}

} // namespace

// An unset entranceEnabled counts as off. Since draw clears that flag in its copy, a copy passed
// back in would not start the entrance a second time.
bool handles(const Graphic& graphic) {
    return hasEntrance(graphic.kind) && graphic.entranceEnabled.value_or(false) &&
           graphic.effectiveEntranceStyle() != MaterialEntranceStyle::flash;
}

void draw(QPainter& painter, const Graphic& graphic, const Segment& segment, double time, double alpha,
          double drawProgress, const Content& content) {
    if (!handles(graphic)) {
        content(graphic, alpha, drawProgress);
        return;
    }
    // Runs after the handles test, so graphics without an entrance reach content with their values
    // unchecked. The checks on size and points below also let the steps read points[0] freely.
    if (!std::isfinite(time) || !std::isfinite(alpha) || !std::isfinite(drawProgress) || alpha <= 0) return;
    if (!std::isfinite(graphic.size)) return; // no sensible extent to grow, wipe or trace
    if (graphic.points.empty() ||
        !std::all_of(graphic.points.begin(), graphic.points.end(),
                     [](const Point& p) { return std::isfinite(p.x) && std::isfinite(p.y); }))
        return;

    const MaterialEntranceStyle style = graphic.effectiveEntranceStyle();
    const double duration = style == MaterialEntranceStyle::broadcast ? broadcastDuration : traceDuration;
    // At 0.275 s a broadcast is at 0.275 / 0.55 = 0.5, while a trace is at about 0.34.
    double phase = time / duration;
    if (phase <= 0) return; // not on screen yet
    phase = std::min(phase, 1.0);

    Graphic copy = graphic;
    copy.entranceEnabled = false;
    if (style == MaterialEntranceStyle::trace) {
        // The trace replaces their own draw-in.
        if (copy.kind == GraphicKind::line) copy.lineAnimated = false;
        if (copy.kind == GraphicKind::simpleArrow) copy.arrowAnimated = false;
    }
    // The finished state still uses the prepared copy. With the original, a traced line or simple
    // arrow would have its own draw-in switched on again after the trace.
    if (phase >= 1) {
        content(copy, alpha, drawProgress);
        return;
    }

    // The copy keeps its opacity and the content applies it, in its own layer, exactly as once the
    // entrance is over: the content draws through the caller's painter, so a layer opened here
    // could not hold it. What this code strokes itself it scales by the opacity.
    const double baseOpacity = painter.opacity();
    PainterState saved(painter);
    if (style == MaterialEntranceStyle::broadcast)
        broadcastStep(painter, graphic, std::move(copy), segment, phase, alpha, drawProgress, content);
    else
        traceStep(painter, graphic, std::move(copy), segment, phase, alpha, drawProgress, content,
                  baseOpacity);
}

QRectF bounds(const Graphic& graphic, const Segment& segment) {
    const std::vector<QPointF> points = shapePoints(graphic, segment);
    if (points.empty()) return {};
    const QPointF p0 = points[0];
    const double s = graphic.size;
    switch (graphic.kind) {
    case GraphicKind::lineAndSpace:
    case GraphicKind::spotlight:
        return Renderer::canvasRect;
    case GraphicKind::playerGlow:
        return grown(PlayerGlowEffect::bounds(graphic), 140);
    // Measured with the wall fully risen, so the area does not change during the entrance.
    case GraphicKind::laserWall:
        return grown(unite(LaserWallGeometry::corners(graphic, segment, 1)), 24 * s);
    case GraphicKind::name:
        if (const std::optional<NameCalloutLayout> layout = NameCalloutGeometry::layout(graphic, segment)) {
            std::vector<QRectF> parts{layout->body};
            // Each leader point becomes a tiny rectangle so that it can be joined with the body.
            // Without a layout the case breaks out to the general margin at the end.
            for (const QPointF& p : layout->leader)
                parts.emplace_back(p, QSizeF(0.01, 0.01));
            return grown(spanning(parts), 10 * s);
        }
        break;
    case GraphicKind::zoom: {
        const QPointF centre = onCanvas(graphic.points[0]);
        // A size of 2 with the default radius gives 180, so the square is 368 wide with its margin
        // of 4. The centre skips the pitch mapping, as screenPoint does for this kind.
        const double r = s * graphic.zoomRadius.value_or(90);
        return grown(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 4);
    }
    case GraphicKind::teamRing:
    case GraphicKind::manToMan:
    case GraphicKind::teamRings:
    case GraphicKind::ring: {
        std::vector<QRectF> squares;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double q = 90 * s * memberScale(graphic, i);
            squares.emplace_back(points[i].x() - q, points[i].y() - q, 2 * q, 2 * q);
        }
        return spanning(squares);
    }
    case GraphicKind::qvrSpotlight: {
        const double w = graphic.lightWidth.value_or(100 * s);
        const double h = graphic.lightHeight.value_or(220 * s);
        // The light stands on its point: the box is centred on it across and reaches up by the
        // height, with 4 pixels to spare on each side. At size 1 the defaults give 108 × 228.
        return QRectF(p0.x() - w / 2 - 4, p0.y() - h - 4, w + 8, h + 8);
    }
    case GraphicKind::visionCone: {
        double r = 0;
        // The farthest point from the first sets the radius, and the square covers every direction
        // around it. Points at (100, 100) and (400, 500) give a radius of 500 and a side of 1024.
        for (std::size_t i = 1; i < points.size(); ++i)
            r = std::max(r, std::hypot(points[i].x() - p0.x(), points[i].y() - p0.y()));
        if (points.size() < 2) r = 120 * s;
        return QRectF(p0.x() - r - 12, p0.y() - r - 12, 2 * r + 24, 2 * r + 24);
    }
    case GraphicKind::loftedArc: {
        const QRectF u = unite(points);
        const double lift = graphic.arcHeight.value_or(173.33333333333334);
        // The lift is added above only, as the arc rises over its ends. Ends at y 500 with size 1
        // and the default lift give a box from about 257 down to 570.
        return QRectF(u.left() - 70 * s, u.top() - lift - 70 * s, u.width() + 140 * s,
                      u.height() + lift + 140 * s);
    }
    case GraphicKind::space:
        return grown(unite(spacePoints(graphic, segment)), 8 * s);
    case GraphicKind::text: {
        const double w = TextLayout::wrapWidth(graphic);
        const double h = TextLayout::height(graphic);
        return QRectF(p0.x() - 16, p0.y() - 10, w + 32, h + 20);
    }
    default:
        break;
    }
    // The margin follows the size but does not drop below 20 pixels, so small materials keep some
    // room: a size of 0.5 would give just 15.
    return grown(unite(points), std::max(30 * s, 20.0));
}

void drawTeamTrace(QPainter& painter, const Graphic& graphic, const Segment& segment, const Content& content,
                   double phase, double ease, double alpha, double drawProgress) {
    std::vector<QPointF> pts;
    pts.reserve(graphic.points.size());
    for (const Point& p : graphic.points)
        pts.push_back(screenPoint(p, graphic, segment));
    const bool manToMan = graphic.kind == GraphicKind::manToMan;
    const RGB fallback = manToMan ? RGB{1, 1, 1} : RGB{0.7, 1, 0.22};
    const RGB& rgb = graphic.colorRGB ? *graphic.colorRGB : fallback;
    // An unusable colour or a point that maps to no finite position stops everything, member rings
    // included.
    if (rgb.size() != 3 || pts.empty() || !allFinite(pts)) return;
    const std::size_t n = pts.size();
    const double s = graphic.size;
    const double baseOpacity = painter.opacity();
    const QColor color = opaque(rgb);
    const bool fill = graphic.teamFill.value_or(false);

    {
        // Held in its own block so that the opacity, pen and brush end before the member rings,
        // which go through content and get the graphic's opacity there.
        PainterState saved(painter);
        painter.setOpacity(baseOpacity * graphic.opacity.value_or(1) * alpha);
        if (!manToMan && fill && n > 2) {
            // The fill fades in over the last 60 % of the entrance.
            QPainterPath polygon = openPath(pts);
            polygon.closeSubpath();
            polygon.setFillRule(Qt::WindingFill);
            QColor tint = color;
            // Starts at phase 0.4 and peaks at 0.22 when the entrance ends; phase 0.7 gives half
            // of that, 0.11.
            tint.setAlphaF(static_cast<float>(0.22 * smoothstep((phase - 0.4) / 0.6)));
            painter.fillPath(polygon, tint);
        }
        // A filled team has its joining line even when teamLine is off, and man-to-man always has
        // one.
        const bool line = manToMan || graphic.teamLine.value_or(false) || fill;
        if (line && n > 1) {
            std::vector<QPointF> path = pts;
            // With a fill the line runs back to the first member, so that side is traced too;
            // otherwise the chain stays open.
            if (n > 2 && fill) path.push_back(pts.front());
            painter.setPen(QPen(color, 4 * s, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(openPath(partialScreenPoints(path, ease)));
        }
    }

    if (!graphic.ringsVisible.value_or(true)) return;
    static const RGB white{1, 1, 1}, red{1, 0.12, 0.08};
    for (std::size_t i = 0; i < n; ++i) {
        // Each member starts 0.32/n of the entrance after the previous one.
        const double grown =
            smoothstep((phase - 0.32 * static_cast<double>(i) / static_cast<double>(n)) / 0.45);
        if (grown <= 0) continue;
        Graphic member = graphic;
        member.kind = GraphicKind::ring;
        // The stored normalised point is passed on, not the mapped one in pts, so that the pitch
        // mapping is not applied twice.
        member.points = {graphic.points[i]};
        // The member scale is looked up on the team graphic: the member is a plain ring by now and
        // would get 1. Halfway through its growth a ring is at 0.88 of its final size.
        member.size = s * (0.76 + 0.24 * grown) * memberScale(graphic, i);
        const RGB& pairColor = i == 0 ? white : red;
        // A member's own colour comes first, then the shared tint, then the default: white for the
        // first and red for the others in man-to-man, the style's palette in a team. Without a
        // colour list a team ring keeps the tint it was copied with.
        if (graphic.memberRingColors) {
            if (i < graphic.memberRingColors->size())
                member.ringTintRGB = (*graphic.memberRingColors)[i];
            else if (graphic.ringTintRGB)
                member.ringTintRGB = graphic.ringTintRGB;
            else
                member.ringTintRGB =
                    manToMan ? pairColor : RingPalette::sourceRGB(graphic.ringStyle, graphic.movie);
        } else if (manToMan) {
            member.ringTintRGB = graphic.ringTintRGB ? *graphic.ringTintRGB : pairColor;
        }
        content(member, alpha * grown, drawProgress);
    }
}

std::vector<Point> partialPoints(std::span<const Point> points, double fraction, const Segment& segment) {
    std::vector<QPointF> screen;
    screen.reserve(points.size());
    for (Point p : points) {
        // The cut is measured on screen because perspective shortens distant parts; half the
        // length on the pitch would not look like half. The result is mapped back, as content
        // expects stored coordinates.
        if (segment.perspective) p = Renderer::project(p, segment.pitch);
        screen.push_back(onCanvas(p));
    }
    std::vector<Point> result;
    for (const QPointF& c : partialScreenPoints(screen, fraction)) {
        Point p{c.x() / canvasWidth, c.y() / canvasHeight};
        if (segment.perspective) p = Renderer::unproject(p, segment.pitch, false);
        result.push_back(p);
    }
    return result;
}

std::vector<QPointF> partialScreenPoints(std::span<const QPointF> points, double fraction) {
    if (points.size() < 2) return {points.begin(), points.end()};
    double total = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        total += std::hypot(points[i].x() - points[i - 1].x(), points[i].y() - points[i - 1].y());
    // Walks along the points using up this length. For (0,0), (100,0), (100,50) at 0.8 the target
    // is 120: the first piece takes 100 and the remaining 20 of 50 end the line at (100,20).
    double target = clamp01(fraction) * total;
    std::vector<QPointF> result{points[0]};
    for (std::size_t i = 1; i < points.size(); ++i) {
        const QPointF a = points[i - 1], b = points[i];
        const double length = std::hypot(b.x() - a.x(), b.y() - a.y());
        if (target >= length) {
            result.push_back(b);
            target -= length;
            continue;
        }
        // At fraction 0 this adds the first point again, so two or more points in still give at
        // least two out.
        result.push_back(a + (b - a) * (length > 0 ? target / length : 0));
        break;
    }
    return result;
}

std::vector<QPointF> spacePoints(const Graphic& graphic, const Segment& segment) {
    std::vector<QPointF> result;
    for (const Point& p : SpacePerimeterGlow::shape(graphic))
        result.push_back(screenPoint(p, graphic, segment));
    return result;
}

QPointF screenPoint(Point point, const Graphic& graphic, const Segment& segment) {
    // The kinds listed stay flat on the screen; the rest are projected when the clip has
    // perspective. The cases must agree with how the kinds are drawn, or traces and bounds would
    // drift from the material.
    switch (graphic.kind) {
    case GraphicKind::text:
    case GraphicKind::spotlight:
    case GraphicKind::zoom:
    case GraphicKind::playerGlow:
        break;
    default:
        if (segment.perspective) point = Renderer::project(point, segment.pitch);
        break;
    }
    return onCanvas(point);
}

QRectF unite(std::span<const QPointF> points) {
    if (points.empty()) return {};
    double left = points[0].x(), top = points[0].y(), right = left, bottom = top;
    for (const QPointF& p : points) {
        left = std::min(left, p.x());
        top = std::min(top, p.y());
        right = std::max(right, p.x());
        bottom = std::max(bottom, p.y());
    }
    // The minimum keeps the rectangle of a single point or an upright or level line from being
    // empty, which Qt would treat as no area when clipping or uniting.
    return QRectF(left, top, std::max(right - left, 0.01), std::max(bottom - top, 0.01));
}

} // namespace zb::MaterialEntranceEffects
