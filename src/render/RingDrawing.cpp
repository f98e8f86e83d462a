/*
 * Draws the rings that mark players: a group's connecting shape with a ring for each member, an
 * ellipse outline, a movie frame, three turning arcs, and the halo shown while a ring enters.
 * Positions go through Renderer::canvasPoint, so the perspective of the clip's pitch quad applies
 * to them. A group is not drawn ring by ring here: each member becomes a one-point ring graphic
 * that is handed to Renderer::drawGraphic. Non-finite positions or sizes lead to a shape being
 * left out, not to partial drawing.
 */
#include "render/RingDrawing.h"

#include "model/Graphic.h"
#include "model/Model.h"
#include "render/DrawingToolkit.h"
#include "render/Finite.h"
#include "render/PainterState.h"
#include "render/Renderer.h"
#include "render/RendererGeometry.h"
#include "render/RingEntranceHalo.h"
#include "rings/RingPalette.h"
#include "tracking/RingTint.h"

#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace zb {
namespace {

constexpr double pi = std::numbers::pi;

// Non-finite values become 0, so even positive infinity gives 0 and not 1.
double component(double value) {
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

// A document colour as a QColor; `fallback` stands in for a colour without three components.
QColor color(const std::optional<RGB>& rgb, const RGB& fallback, double alpha = 1) {
    // The fallback is indexed without a check, so a caller passing an empty one must already know
    // that `rgb` has three components, as rotatingRing and ringEntranceHalo do.
    const RGB& c = rgb && rgb->size() == 3 ? *rgb : fallback;
    return QColor::fromRgbF(static_cast<float>(component(c[0])), static_cast<float>(component(c[1])),
                            static_cast<float>(component(c[2])), static_cast<float>(component(alpha)));
}

bool hasThreeComponents(const std::optional<RGB>& rgb) {
    return rgb && rgb->size() == 3;
}

QPen roundPen(const QColor& color, double width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Normalises to composed Unicode form, so that the same name stored with separate combining marks
// compares equal.
std::string composed(const std::string& text) {
    return QString::fromStdString(text).normalized(QString::NormalizationForm_C).toStdString();
}

// The canvas point of `offset` canvas units (turned by `theta` radians) away from the normalised
// point `centre`: the offset is applied on the screen plane and the sum mapped through the
// clip's pitch quad, so a ring lies flat on a pitch seen in perspective.
QPointF offsetPoint(const Segment& segment, const Graphic& graphic, Point centre, double x, double y,
                    double theta) {
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    // The turn is done in canvas units, before the division by the unequal canvas sides, so a
    // rotated ring keeps its shape. An offset of 80 units is 0.0625 across but 0.111 down.
    const Point p{centre.x + (x * c - y * s) / Renderer::canvasWidth,
                  centre.y + (x * s + y * c) / Renderer::canvasHeight};
    return Renderer::canvasPoint(segment, graphic, p);
}

// The tint a member's ring gets: none where the group's own ring movie already shows the
// member's colour, so the movie keeps its own shading instead of a flat recolour.
std::optional<RGB> memberTint(const Graphic& group, std::int64_t member) {
    // A team ring without colours per member uses the one group tint, which may be unset.
    if (group.kind == GraphicKind::teamRing && !group.memberRingColors) return group.ringTintRGB;
    RGB colour = group.memberRingColor(member);
    const RingStyle style = group.ringStyle.value_or(RingStyle::rotating);
    const bool movieOwnColours = style == RingStyle::fire || style == RingStyle::color ||
                                 (group.movie && RingPalette::choiceForMovie(group.movie->name));
    // True when the member's colour is merely what the movie already has. A tint set on the group
    // rules this out, so it is still applied.
    const bool showsSource =
        !group.ringTintRGB && group.movie && colour == RingPalette::sourceRGB(group.ringStyle, group.movie);
    if (movieOwnColours && showsSource) return std::nullopt;
    return colour;
}

} // namespace

void RingDrawing::teamRings(QPainter& c, const Graphic& graphic, const Segment& segment, double alpha,
                            double drawProgress, double time, const QImage* sprite) {
    PainterState state(c);
    std::vector<QPointF> pts;
    pts.reserve(graphic.points.size());
    for (const Point& p : graphic.points)
        pts.push_back(Renderer::canvasPoint(segment, graphic, p));
    // One non-finite point drops both the fill and the line, since either would be drawn through
    // it. The member rings below do not depend on this.
    const bool shapeDrawable = allFinite(pts);

    const bool team = graphic.kind == GraphicKind::teamRing;
    const RGB defaultColour = team ? RGB{0.7, 1, 0.22} : RGB{1, 1, 1};
    const bool fill = team && graphic.teamFill == true;
    if (shapeDrawable && fill && pts.size() >= 3) {
        QPainterPath polygon;
        // With the winding rule, areas where the polygon crosses itself, as in a five-pointed
        // star, are filled instead of left as holes.
        polygon.setFillRule(Qt::WindingFill);
        polygon.moveTo(pts[0]);
        for (std::size_t i = 1; i < pts.size(); ++i)
            polygon.lineTo(pts[i]);
        polygon.closeSubpath();
        c.fillPath(polygon, color(graphic.colorRGB, defaultColour, 0.22));
    }

    // A team's line follows the fill unless it is set on its own; the other kinds have their line
    // regardless.
    const bool line = !team || graphic.teamLine.value_or(fill);
    if (shapeDrawable && line && pts.size() >= 2) {
        QPainterPath path;
        path.moveTo(pts[0]);
        for (std::size_t i = 1; i < pts.size(); ++i)
            path.lineTo(pts[i]);
        // Closed just for a filled team: with the fill off, the line runs from the first to the
        // last member and stays open.
        if (team && pts.size() > 2 && fill) path.closeSubpath();
        c.strokePath(path, roundPen(color(graphic.colorRGB, defaultColour), 4 * graphic.size));
    }

    // An unset value is not equal to false, so rings show by default.
    if (graphic.ringsVisible == false) return;
    for (std::size_t m = 0; m < graphic.points.size(); ++m) {
        const auto index = static_cast<std::int64_t>(m);
        // A copy for each member: it keeps the group's style and movie, while its kind, point,
        // size and tint are replaced.
        Graphic member = graphic;
        member.kind = GraphicKind::ring;
        member.points = {graphic.points[m]};
        member.size = graphic.size * graphic.teamRingScale(index, std::nullopt);
        // Given the group and not the copy, because memberTint tests for the team kind that the
        // copy has just lost.
        member.ringTintRGB = memberTint(graphic, index);
        Renderer::drawGraphic(member, segment, c, alpha, drawProgress, time, sprite);
    }
}

void RingDrawing::plainRing(QPainter& c, const Graphic& graphic, const Segment& segment) {
    if (graphic.points.empty()) return;
    PainterState state(c);
    const double s = graphic.size;
    const double theta = graphic.rotation.value_or(0) * pi / 180;
    if (!std::isfinite(s) || !std::isfinite(theta)) return;
    QPainterPath path;
    // 129 points, the last one repeating the first at 2π. The outline is sampled, not drawn as an
    // ellipse, because each point has to pass through the perspective. At size 1 it measures 160 ×
    // 54 canvas units before that.
    for (int i = 0; i <= 128; ++i) {
        const double t = 2 * pi * i / 128;
        const QPointF p = offsetPoint(segment, graphic, graphic.points[0], 80 * s * std::cos(t),
                                      27 * s * std::sin(t), theta);
        if (!finite(p)) return;
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    c.strokePath(path, roundPen(color(graphic.ringTintRGB, {0.7, 1, 0.22}), 3 * s));
}

void RingDrawing::movieSprite(QPainter& c, const Graphic& graphic, const Segment& segment,
                              const QImage* sprite) {
    if (!sprite || sprite->isNull() || graphic.points.empty()) return;
    const QPointF p0 = Renderer::canvasPoint(segment, graphic, graphic.points[0]);
    const bool arrow = graphic.kind == GraphicKind::arrow;
    // The same width at size 1 as the ring of plainRing, twice its radius of 80.
    double w = 160 * graphic.size;
    double direction = 0;
    if (arrow && graphic.points.size() >= 2) {
        // Measured after both ends are mapped, so the arrow spans the distance seen on the canvas.
        // From (0.25, 0.5) to (0.5, 0.5) without perspective it is 320 units long with direction
        // 0.
        const QPointF d = Renderer::canvasPoint(segment, graphic, graphic.points[1]) - p0;
        w = std::hypot(d.x(), d.y());
        direction = std::atan2(d.y(), d.x()) * 180 / pi;
    }
    const double rotation = graphic.rotation.value_or(0);
    // Keeps the frame's proportions: a 400 × 100 sprite drawn 160 wide is 40 high. A non-null
    // image is at least one pixel wide, so the division holds.
    const double h = w * sprite->height() / sprite->width();
    if (!finite(p0) || !std::isfinite(w) || !std::isfinite(h) || !std::isfinite(direction) ||
        !std::isfinite(rotation))
        return;

    PainterState state(c);
    // Translating first makes p0 the pivot of both turns. The user's rotation is thus added to the
    // arrow's own direction.
    c.translate(p0);
    c.rotate(direction);
    c.rotate(rotation);
    // An arrow begins at its first point and extends along its direction; other sprites are
    // centred on the point.
    const QRectF rect(arrow ? 0 : -w / 2, -h / 2, w, h);
    std::optional<QImage> tinted;
    if (graphic.kind == GraphicKind::ring) {
        const RingStyle style = graphic.ringStyle.value_or(RingStyle::rotating);
        const bool preserveHighlights = style == RingStyle::fire || style == RingStyle::color;
        // Of the rotating style, just the movie with this name asks for its dark parts to be
        // recoloured.
        const bool recolorDark =
            style == RingStyle::rotating && graphic.movie && composed(graphic.movie->name) == "黒";
        tinted = RingTint::image(*sprite, graphic.ringTintRGB, preserveHighlights, recolorDark);
    }
    c.setRenderHint(QPainter::SmoothPixmapTransform);
    c.drawImage(rect, tinted ? *tinted : *sprite);
}

void RingDrawing::rotatingRing(QPainter& c, const Graphic& graphic, const Segment& segment, double alpha,
                               double time) {
    if (graphic.points.empty()) return;
    PainterState state(c);
    // Without a tint the painter's current pen colour is used, so the caller's pen matters, and it
    // must be read before setPen replaces it below.
    const QColor stroke =
        hasThreeComponents(graphic.ringTintRGB) ? color(graphic.ringTintRGB, {}) : c.pen().color();
    const double s = graphic.size;
    // Radians: the ring has gone round once when `time` has advanced by 2π ÷ 1.6, about 3.93.
    const double phi0 = std::isfinite(time) ? time * 1.6 : 0;
    const Point foot = graphic.points[0];
    if (!std::isfinite(s)) return;

    std::vector<std::vector<QPointF>> arcs(3);
    for (int k = 0; k < 3; ++k) {
        const double start = 2 * pi * k / 3 + phi0;
        std::vector<QPointF>& arc = arcs[static_cast<std::size_t>(k)];
        arc.reserve(41);
        for (int i = 0; i <= 40; ++i) {
            // Each arc spans 1.65 radians, about 95° of its 120° share, which leaves gaps of some
            // 25°.
            const double a = start + 1.65 * i / 40;
            // In canvas units the radii at size 1 are 0.047 × 1280 ≈ 60 and 0.028 × 720 ≈ 20,
            // before perspective.
            const QPointF p = Renderer::canvasPoint(
                segment, graphic, {foot.x + 0.047 * s * std::cos(a), foot.y + 0.028 * s * std::sin(a)});
            if (!finite(p)) return;
            arc.push_back(p);
        }
    }
    // A soft wide glow first, then the crisp ring over it. The arcs turn gently, so their round
    // strokes are filled outlines of our own (the stroker's round joins cost most of a ring).
    const QTransform toDevice = c.deviceTransform();
    // The determinant is the factor by which areas grow, so its root is the average length scale:
    // 1.5 both ways gives 2.25 and then 1.5.
    const double pixelsPerUnit = std::sqrt(std::abs(toDevice.determinant()));
    const struct {
        double width;
        double opacity;
    } passes[] = {{12 * s, 0.13 * alpha}, {3 * s, alpha}};
    for (const auto& pass : passes) {
        // setOpacity replaces the earlier value instead of multiplying it, which is why each pass
        // already includes `alpha`.
        c.setOpacity(pass.opacity);
        for (const std::vector<QPointF>& arc : arcs) {
            const QPainterPath outline = gentleStrokeOutline(arc, pass.width, pixelsPerUnit);
            // An empty outline means the quick way gave nothing for this arc, so the ordinary
            // stroker draws it.
            if (!outline.isEmpty()) {
                c.fillPath(outline, stroke);
                continue;
            }
            QPainterPath path(arc.front());
            for (std::size_t i = 1; i < arc.size(); ++i)
                path.lineTo(arc[i]);
            c.strokePath(path, roundPen(stroke, pass.width));
        }
    }

    const QPointF p0 = Renderer::canvasPoint(segment, graphic, foot);
    c.setOpacity(0.4 * alpha);
    c.setPen(roundPen(stroke, 1));
    c.setBrush(Qt::NoBrush);
    c.drawEllipse(QRectF(p0.x() - 4, p0.y() - 2, 8, 4));
}

void Renderer::ringEntranceHalo(const Graphic& graphic, const Segment& segment, QPainter& c, double phase,
                                double alpha, const QImage* sprite) {
    const double e = phase;
    // Rejects both ends of the entrance, and NaN as well, because the comparison is negated.
    if (!(e > 0 && e < 1)) return;
    // Zero at both ends and stronger early than late: about 0.63 at a quarter, 0.76 halfway and
    // 0.41 at three quarters.
    const double v = std::sin(pi * e) * std::pow(1 - e, 0.4);
    const RingStyle style = graphic.ringStyle.value_or(RingStyle::rotating);
    const bool haveSprite = sprite && !sprite->isNull() && sprite->width() > 0;
    const double aspect = !haveSprite || style == RingStyle::plain
                              ? 0.34
                              : std::clamp(double(sprite->height()) / sprite->width(), 0.16, 0.65);
    // Matches the ring underneath: 80 is the half width of plainRing and movieSprite at size 1,
    // and 62 is just outside the 60 of the arcs in rotatingRing.
    const double r0 = style != RingStyle::plain && !haveSprite ? 62 : 80;
    const double rotation = graphic.rotation.value_or(0); // degrees
    if (!std::isfinite(rotation) || !std::isfinite(graphic.size)) return;

    const bool teamMaterial = isTeamRingMaterial(graphic.kind);
    for (std::size_t i = 0; i < graphic.points.size(); ++i) {
        const auto index = static_cast<std::int64_t>(i);
        const QPointF centre = Renderer::canvasPoint(segment, graphic, graphic.points[i]);
        // Skips this member alone; the halos do not depend on one another.
        if (!finite(centre)) continue;
        const RGB c0 =
            teamMaterial && (graphic.kind == GraphicKind::manToMan || graphic.memberRingColors)
                ? graphic.memberRingColor(index)
                : (hasThreeComponents(graphic.ringTintRGB) ? *graphic.ringTintRGB : RGB{0.7, 1, 0.3});
        // Lifts each component into 0.65…1, so dark team colours still glow: 0 becomes 0.65 and
        // 0.3 becomes 0.755.
        const RGB haloRGB = c0.size() == 3
                                ? RGB{0.65 + 0.35 * component(c0[0]), 0.65 + 0.35 * component(c0[1]),
                                      0.65 + 0.35 * component(c0[2])}
                                : RGB{0.7, 1, 0.3};
        const QColor halo = color(haloRGB, {});
        double a = 1;
        if (teamMaterial && graphic.teamRingSizes && i < graphic.teamRingSizes->size()) {
            const double size = (*graphic.teamRingSizes)[i];
            // A missing, non-finite or non-positive member size leaves the factor at 1, so the
            // halo then has the graphic's own size.
            if (std::isfinite(size) && size > 0) a = size;
        }
        a *= graphic.size;

        // Belongs to a single turn of the loop, since the translation and rotation below must not
        // add up from member to member.
        PainterState state(c);
        c.translate(centre);
        c.rotate(rotation);
        c.setOpacity(alpha * v);
        // Grows from 0.55 to 1.45 times the base radius and passes exactly 1 halfway.
        const double r = r0 * a * (0.55 + 0.9 * e);
        // Room for the pens, which reach at most 1.5·a (half of the sparks' 3·a) beyond the
        // ellipse.
        const double margin = 3 * a;
        const QRectF bounds(-r - margin, -aspect * r - margin, 2 * (r + margin), 2 * (aspect * r + margin));
        QColor shadowColour = halo;
        shadowColour.setAlphaF(0.8f);
        ShadowLayer layer(c, {QPointF(0, 0), 12 * a, shadowColour}, bounds);
        // The halo and sparks go to the layer's painter, not to `c`, so that they take part in the
        // shadow. Declared after `state`, the layer is destroyed before it.
        QPainter& p = layer.painter();
        p.setBrush(Qt::NoBrush);
        p.setPen(roundPen(halo, 2.2 * a));
        p.drawEllipse(QRectF(-r, -aspect * r, 2 * r, 2 * aspect * r));
        // Two white sparks running round the halo as it grows.
        const QPen spark = roundPen(Qt::white, 3 * a);
        // The sparks start opposite each other and travel 1.5π, or 270°, during the entrance. Each
        // is 0.7 radians long and uses the halo's own radii, so it stays on the growing ellipse.
        for (const double start : {0.0, pi}) {
            QPainterPath arc;
            for (int j = 0; j <= 18; ++j) {
                const double t = start + 1.5 * pi * e + 0.7 * j / 18;
                const QPointF q(r * std::cos(t), aspect * r * std::sin(t));
                if (j == 0)
                    arc.moveTo(q);
                else
                    arc.lineTo(q);
            }
            p.strokePath(arc, spark);
        }
    }
}

} // namespace zb
