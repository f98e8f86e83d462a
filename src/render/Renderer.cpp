// One material onto the canvas: the entrance wrapped around it and the dispatch to the drawing
// of its kind.

#include "render/Renderer.h"

#include "pitch/SpacePerimeterGlow.h"
#include "render/ArrowCurve.h"
#include "render/ColorSpotAndBroadcastRing.h"
#include "render/DrawingToolkit.h"
#include "render/Finite.h"
#include "render/MaterialEffects.h"
#include "render/MaterialEntranceEffects.h"
#include "render/MovingArrowEffect.h"
#include "render/NameCallout.h"
#include "render/OverlayDrawing.h"
#include "render/RingDrawing.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace zb::Renderer {

namespace {

class SavedState {
  public:
    explicit SavedState(QPainter& painter) : painter_(painter) { painter_.save(); }
    ~SavedState() { painter_.restore(); }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

  private:
    QPainter& painter_;
};

// What the built-in pop of the flash entrance does to a material at one moment.
struct Pop {
    double sizeFactor = 1;
    double alphaFactor = 1;
    Shadow shadow;
    std::optional<double> haloPhase; // rings and team rings: the phase their halo is drawn at
};

bool popsLikeRing(GraphicKind kind) {
    return kind == GraphicKind::ring || isTeamRingMaterial(kind);
}

Pop entrancePop(const Graphic& graphic, double t) {
    Pop pop;
    if (!hasEntrance(graphic.kind) || graphic.entranceEnabled != true) return pop;
    const bool ringLike = popsLikeRing(graphic.kind);
    const double duration = ringLike ? 0.7 : 0.45;
    double e = t / duration;
    // A time that is not a number cannot be placed in the entrance: show the material as it is.
    if (std::isnan(e)) return pop;
    e = std::max(e, 0.0);
    if (e >= 1) return pop;
    if (ringLike) {
        if (e < 0.62) {
            const double u = 1 - e / 0.62;
            pop.sizeFactor = 0.45 + 0.63 * (1 - u * u * u);
        } else {
            const double u = 1 - std::max((e - 0.62) / 0.38, 0.0);
            pop.sizeFactor = 1 + 0.08 * u * u;
        }
        if (graphic.kind == GraphicKind::ring || graphic.ringsVisible != false) pop.haloPhase = e;
        pop.shadow = {QPointF(0, 0), 22 * (1 - e), QColor::fromRgbF(1, 1, 1, 0.9 * (1 - e))};
        pop.alphaFactor = std::min(5 * e, 1.0);
    } else {
        pop.shadow = {QPointF(0, 0), 16 * (1 - e), QColor::fromRgbF(1, 1, 1, 0.9 * (1 - e))};
        pop.alphaFactor = std::min(4 * e, 1.0);
    }
    return pop;
}

// The kinds whose effect draws them whole, their entrance and opacity included (see graphic()).
bool drawnByItsEffect(GraphicKind kind) {
    return kind == GraphicKind::laserWall || kind == GraphicKind::playerGlow || kind == GraphicKind::lineAndSpace;
}

// A transparency layer only where it changes the result: an opacity below 1 or a shadow. At
// full opacity without a shadow, drawing straight onto the target gives the same pixels (source
// over is associative) and saves a full-frame buffer per material.
class OptionalLayer {
  public:
    OptionalLayer(QPainter& target, double opacity, const QRectF& bounds = QRectF(),
                  const Shadow& shadow = Shadow())
        : target_(target) {
        const bool needed = opacity < 1 || shadow.visible() || target.opacity() < 1 ||
                            target.compositionMode() != QPainter::CompositionMode_SourceOver;
        if (needed) layer_.emplace(target, std::clamp(opacity, 0.0, 1.0), bounds, shadow);
    }
    QPainter& painter() { return layer_ ? layer_->painter() : target_; }

  private:
    QPainter& target_;
    std::optional<TransparencyLayer> layer_;
};

void playerGlow(const Graphic& graphic, const Segment& segment, QPainter& c, double alpha, double t,
                const QImage* sprite);

// The bounding box of `points` grown by `margin`; a null rectangle when a coordinate is not
// finite.
QRectF grownBox(const std::vector<QPointF>& points, double margin) {
    if (points.empty() || !finite(margin)) return {};
    double left = points.front().x(), right = left, top = points.front().y(), bottom = top;
    for (const QPointF& p : points) {
        if (!finite(p.x()) || !finite(p.y())) return {};
        left = std::min(left, p.x());
        right = std::max(right, p.x());
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
    }
    return QRectF(QPointF(left - margin, top - margin), QPointF(right + margin, bottom + margin));
}

// Where a material can draw, in canvas units, for the kinds whose extent is plain; a null
// rectangle (anywhere) for every other case. Antialiasing reaches a pixel further; a few canvas
// units more cover any scale.
//   - a space without its perimeter glow: its outline and half its stroke;
//   - a straight line: its points, half its width and its end's head;
//   - a simple arrow: its two ends, half its stroke and the heads at either end;
//   - a rotating ring: the arcs of its ellipse (60 × 20 canvas units at size 1) and half its glow;
//   - a plain ring: its ellipse of radius 80 at size 1 turned any way, and half its stroke;
//   - a name callout: its panel, portrait, leader and the marker on the player;
//   - a moving arrow: its chord with the band of ±60 × size it is kept within, and its revealed
//     part never reaches past the chord's end.
// A transparency layer or a cut limited to this costs in proportion to the material instead of
// the frame.
QRectF drawingBounds(const Graphic& graphic, const Segment& segment, const Pop& pop) {
    if (pop.sizeFactor != 1 || pop.shadow.visible() || pop.haloPhase) return {};
    if (graphic.movie || ArrowCurve::isCurved(graphic) || !finite(graphic.size)) return {};
    const double s = std::abs(graphic.size);
    constexpr double antialiasing = 4;
    const bool projected = segment.perspective && graphic.kind != GraphicKind::spotlight &&
                           graphic.kind != GraphicKind::text;
    switch (graphic.kind) {
    case GraphicKind::space:
        if (graphic.spaceGlowEnabled.value_or(false)) return {};
        return grownBox(SpacePerimeterGlow::outline(graphic, segment), 2 * s + antialiasing);
    case GraphicKind::line: {
        std::vector<QPointF> points;
        for (const Point& p : graphic.points)
            points.push_back(canvasPoint(segment, graphic, p));
        const double width = graphic.lineWidth.value_or(4 * graphic.size);
        const double head = graphic.headSize.value_or(20);
        if (!finite(width) || !finite(head)) return {};
        return grownBox(points, std::abs(width) / 2 + std::abs(head) + antialiasing);
    }
    case GraphicKind::simpleArrow: {
        if (graphic.points.size() < 2) return {};
        const double head = graphic.headSize.value_or(20);
        if (!finite(head)) return {};
        const std::vector<QPointF> ends{canvasPoint(segment, graphic, graphic.points[0]),
                                        canvasPoint(segment, graphic, graphic.points[1])};
        return grownBox(ends, 2 * s + std::abs(head) + antialiasing);
    }
    case GraphicKind::ring: {
        // The ring's ellipse is placed through the pitch mapping point by point; with it, the
        // ellipse's points can land anywhere the mapping sends them.
        if (projected || graphic.points.empty()) return {};
        const QPointF foot = canvasPoint(segment, graphic, graphic.points[0]);
        const RingStyle style = graphic.ringStyle.value_or(RingStyle::rotating);
        if (style == RingStyle::plain) return grownBox({foot}, 82 * s + antialiasing);
        if (style != RingStyle::rotating) return {};
        if (!finite(foot.x()) || !finite(foot.y())) return {};
        // Arcs of 0.047 × 0.028 of the canvas at size 1, a glow 12 × size wide, the foot's mark.
        const double rx = std::max(0.047 * canvasWidth * s + 6 * s, 5.0) + antialiasing;
        const double ry = std::max(0.028 * canvasHeight * s + 6 * s, 3.0) + antialiasing;
        return QRectF(foot.x() - rx, foot.y() - ry, 2 * rx, 2 * ry);
    }
    case GraphicKind::name: {
        // The panel and its lines, any portrait, the leader and the marker on the player; the
        // text is laid inside the panel, fitted or cut to it.
        const auto callout = NameCalloutGeometry::layout(graphic, segment);
        if (!callout) return {};
        std::vector<QPointF> points{callout->body.topLeft(), callout->body.bottomRight()};
        if (callout->portrait) points.insert(points.end(), {callout->portrait->topLeft(), callout->portrait->bottomRight()});
        points.insert(points.end(), callout->leader.begin(), callout->leader.end());
        if (callout->style != NameStyle::tag)
            points.insert(points.end(), {callout->anchor - QPointF(7 * s, 7 * s), callout->anchor + QPointF(7 * s, 7 * s)});
        return grownBox(points, 2 * s + antialiasing);
    }
    case GraphicKind::arrow: {
        if (!MovingArrowEffect::handles(graphic) || graphic.points.size() < 2) return {};
        const std::vector<QPointF> chord{canvasPoint(segment, graphic, graphic.points[0]),
                                         canvasPoint(segment, graphic, graphic.points[1])};
        return grownBox(chord, 60 * s + antialiasing);
    }
    default:
        return {};
    }
}

} // namespace

const QColor& mint() {
    static const QColor color = QColor::fromRgbF(0.7f, 1.0f, 0.22f);
    return color;
}

void graphic(const Graphic& graphic, const Segment& segment, QPainter& c, double alpha, double drawProgress,
             double time, const QImage* sprite, std::optional<double> entranceTime) {
    const double t = entranceTime.value_or(time);
    if (graphic.kind == GraphicKind::playerErase) return; // the repair composition shows it
    if (MaterialEntranceEffects::handles(graphic)) {
        // The effect hands back a copy with its entrance switched off, so this does not recurse
        // into the effect again.
        MaterialEntranceEffects::draw(c, graphic, segment, t, alpha, drawProgress,
                                      [&](const Graphic& changed, double a, double progress) {
                                          Renderer::graphic(changed, segment, c, a, progress, time, sprite,
                                                            entranceTime);
                                      });
        return;
    }
    switch (graphic.kind) {
    case GraphicKind::laserWall:
        LaserWallEffect::draw(c, graphic, segment, t, alpha);
        return;
    case GraphicKind::playerGlow:
        playerGlow(graphic, segment, c, alpha, t, sprite);
        return;
    case GraphicKind::lineAndSpace: {
        double strength = 1;
        if (graphic.entranceEnabled == true) {
            const double u = t / 0.45;
            strength = !(u >= 0) ? 0 : u < 1 ? std::min(4 * u, 1.0) : 1;
        }
        LineAndSpaceEffect::draw(c, graphic, segment, alpha * strength);
        return;
    }
    default:
        break;
    }

    const double opacity = graphic.opacity.value_or(1);
    if (std::isnan(opacity)) return; // no sensible strength to draw at
    SavedState saved(c);
    const Pop pop = entrancePop(graphic, t);
    OptionalLayer layer(c, opacity, drawingBounds(graphic, segment, pop));
    if (pop.haloPhase) ringEntranceHalo(graphic, segment, layer.painter(), *pop.haloPhase, alpha, sprite);
    const Graphic* drawn = &graphic;
    Graphic scaled;
    if (pop.sizeFactor != 1) {
        scaled = graphic;
        scaled.size *= pop.sizeFactor;
        drawn = &scaled;
    }
    const double a = alpha * pop.alphaFactor;
    if (pop.shadow.visible() && a > 0) {
        ShadowLayer shadowed(layer.painter(), pop.shadow);
        drawGraphic(*drawn, segment, shadowed.painter(), a, drawProgress, time, sprite);
    } else {
        drawGraphic(*drawn, segment, layer.painter(), a, drawProgress, time, sprite);
    }
}

std::optional<QRectF> extent(const Graphic& graphic, const Segment& segment, double time,
                             std::optional<double> entranceTime) {
    if (graphic.kind == GraphicKind::playerErase) return QRectF();
    if (MaterialEntranceEffects::handles(graphic) || drawnByItsEffect(graphic.kind)) return std::nullopt;
    if (std::isnan(graphic.opacity.value_or(1))) return QRectF();
    const QRectF bounds = drawingBounds(graphic, segment, entrancePop(graphic, entranceTime.value_or(time)));
    if (bounds.isNull()) return std::nullopt;
    return bounds;
}

bool drawsStraight(const Graphic& graphic, double time, std::optional<double> entranceTime) {
    if (graphic.kind == GraphicKind::playerErase || drawnByItsEffect(graphic.kind) ||
        MaterialEntranceEffects::handles(graphic) || graphic.opacity.value_or(1) != 1)
        return false;
    const Pop pop = entrancePop(graphic, entranceTime.value_or(time));
    return pop.sizeFactor == 1 && pop.alphaFactor == 1 && !pop.shadow.visible() && !pop.haloPhase;
}

void drawGraphic(const Graphic& graphic, const Segment& segment, QPainter& c, double alpha,
                 double drawProgress, double time, const QImage* sprite) {
    const GraphicKind kind = graphic.kind;
    if (!(alpha > 0) || kind == GraphicKind::playerErase || graphic.points.empty()) return;
    if (isTwoPointTracking(kind) && !isTeamRingMaterial(kind) && graphic.points.size() < 2) return;
    // A size that is not a number has no sensible line width or extent; nothing is drawn.
    if (!finite(graphic.size) || !finite(drawProgress) || !finite(time)) return;

    SavedState saved(c);
    c.setOpacity(std::min(alpha, 1.0));
    c.setRenderHint(QPainter::Antialiasing, true);
    c.setRenderHint(QPainter::SmoothPixmapTransform, true);
    c.setPen(QPen(mint(), 4 * graphic.size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    c.setBrush(mint());

    const bool hasMovie = graphic.movie.has_value();
    if (kind == GraphicKind::name) {
        NameCalloutRenderer::draw(c, graphic, segment);
    } else if (isTeamRingMaterial(kind)) {
        RingDrawing::teamRings(c, graphic, segment, alpha, drawProgress, time, sprite);
    } else if (kind == GraphicKind::ring && graphic.ringStyle == RingStyle::plain) {
        RingDrawing::plainRing(c, graphic, segment);
    } else if (kind == GraphicKind::ring && graphic.ringStyle == RingStyle::broadcast) {
        BroadcastRing::draw(c, graphic, segment);
    } else if (hasMovie) {
        RingDrawing::movieSprite(c, graphic, segment, sprite);
    } else if (kind == GraphicKind::qvrSpotlight) {
        OverlayDrawing::lightCone(c, graphic, segment);
    } else if (isQVR(kind)) {
        OverlayDrawing::qvrTools(c, graphic, segment, time, drawProgress);
    } else if (ArrowCurve::isCurved(graphic) && graphic.points.size() >= 2) {
        std::vector<QPointF> curve;
        for (const Point& p : ArrowCurve::points(graphic))
            curve.push_back(canvasPoint(segment, graphic, p));
        ArrowCurve::draw(c, graphic, curve, time, drawProgress);
    } else if (kind == GraphicKind::simpleArrow) {
        OverlayDrawing::simpleArrow(c, graphic, segment);
    } else if (kind == GraphicKind::ring) {
        RingDrawing::rotatingRing(c, graphic, segment, alpha, time);
    } else if (kind == GraphicKind::arrow) {
        OverlayDrawing::movingArrow(c, graphic, segment, time, drawProgress);
    } else if (kind == GraphicKind::space) {
        OverlayDrawing::space(c, graphic, segment, time);
    } else if (kind == GraphicKind::line) {
        OverlayDrawing::line(c, graphic, segment, time);
    } else if (kind == GraphicKind::spotlight) {
        OverlayDrawing::spotlight(c, graphic, segment);
    } else if (kind == GraphicKind::text) {
        OverlayDrawing::textBox(c, graphic, segment);
    }
    // The remaining kinds (colour spot, ghost replay, titles, scoreboard, trail, zoom, player
    // move, and the effects that own their drawing) are drawn by the frame composition itself.
}

namespace {

// The glow builds up from the player's feet over half a second unless its entrance is off.
void playerGlow(const Graphic& graphic, const Segment& segment, QPainter& c, double alpha, double t,
                const QImage* sprite) {
    (void)segment; // the glow stays on the screen plane
    if (!sprite || sprite->isNull() || graphic.points.size() < 3 || !(alpha > 0)) return;
    double reveal = 1;
    if (graphic.entranceEnabled != false) {
        const double q = 2 * t;
        if (!(q > 0)) return;
        reveal = std::min(q, 1.0);
    }
    const Point centre = graphic.points[2];
    if (!finite(centre.x) || !finite(centre.y)) return;
    const auto raster = PlayerGlowEffect::raster(*sprite, graphic);
    if (!raster || raster->image.isNull()) return;
    const QRectF rect = raster->rect.translated(centre.x * canvasWidth, centre.y * canvasHeight);
    if (!rect.isValid() || !finite(rect.x()) || !finite(rect.y()) || !finite(rect.width()) ||
        !finite(rect.height()))
        return;

    SavedState saved(c);
    const double opacity = alpha * graphic.opacity.value_or(1) * std::min(5 * reveal, 1.0);
    OptionalLayer layer(c, opacity);
    QPainter& p = layer.painter();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (reveal < 1) {
        const double u = 1 - reveal;
        const double h = rect.height() * (1 - u * u * u);
        p.setClipRect(QRectF(rect.left(), rect.bottom() - h, rect.width(), h), Qt::IntersectClip);
    }
    p.drawImage(rect, raster->image);
}

} // namespace

} // namespace zb::Renderer
