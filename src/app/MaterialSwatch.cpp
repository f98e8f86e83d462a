/*
 * Paints the small pictures that stand for graphic kinds, as vectors over a dark rounded tile.
 * MaterialSwatch holds only a kind and a highlight flag; its paint event asks materialSwatchPixmap
 * for a picture, which comes from Qt's pixmap cache or is drawn once by drawMaterialSwatch and
 * stored there. The drawing itself is a short-lived SwatchPainter that picks a shape by kind and
 * places it by fractions of the swatch's width and height, while pen widths stay in logical
 * pixels. Glows are stroked on a separate image, blurred there and laid down before the sharp
 * stroke that covers them.
 */
#include "app/MaterialSwatch.h"

#include "app/StudioDesign.h"
#include "render/DrawingToolkit.h"
#include "render/PainterState.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <array>
#include <cmath>
#include <vector>

namespace zb {

namespace {

// Blurs a premultiplied image with a Gaussian of standard deviation `sigma` pixels (separable,
// direct convolution: swatch glows are a few dozen pixels across).
void gaussianBlur(QImage& image, double sigma) {
    if (sigma <= 0.01) return;
    // Three deviations hold nearly all of the curve's weight. A sigma of 1.4 gives ceil(4.2) = 5,
    // so 11 weights; two passes read 22 pixels where a square kernel would read 121.
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> kernel(2 * radius + 1);
    float sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[i + radius] = std::exp(-0.5f * float(i * i) / float(sigma * sigma));
    // Scaled to a sum of 1, so that the blur spreads the light without adding any and no channel
    // can pass 255.
    for (float& k : kernel)
        k /= sum;

    const int w = image.width(), h = image.height();
    std::vector<std::array<float, 4>> line(std::max(w, h));
    // One pass blurs along rows or along columns. `pixel` hides the direction, and its cast to
    // QRgb needs an image of 32 bits per pixel.
    const auto pass = [&](bool horizontal) {
        const int count = horizontal ? h : w;
        const int length = horizontal ? w : h;
        for (int n = 0; n < count; ++n) {
            const auto pixel = [&](int i) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(n))[i]
                                  : reinterpret_cast<QRgb*>(image.scanLine(i))[n];
            };
            for (int i = 0; i < length; ++i) {
                std::array<float, 4> acc{};
                for (int k = -radius; k <= radius; ++k) {
                    const int j = i + k;
                    // Pixels beyond the edge count as transparent and the weights are not
                    // rescaled, so a glow that reaches the border fades there instead of piling
                    // up.
                    if (j < 0 || j >= length) continue;
                    const QRgb c = pixel(j);
                    const float f = kernel[k + radius];
                    acc[0] += f * qRed(c);
                    acc[1] += f * qGreen(c);
                    acc[2] += f * qBlue(c);
                    acc[3] += f * qAlpha(c);
                }
                line[i] = acc;
            }
            // Written back only when the whole line is done, because pixels further along still
            // need the unblurred values of those before them. Colour and alpha share the same
            // weights, so no colour rises above its alpha and the image stays validly
            // premultiplied.
            for (int i = 0; i < length; ++i) {
                const auto& a = line[i];
                pixel(i) = qRgba(int(a[0] + 0.5f), int(a[1] + 0.5f), int(a[2] + 0.5f), int(a[3] + 0.5f));
            }
        }
    };
    pass(true);
    pass(false);
}

// The recipe for a glow. `blur` and `width` are in logical pixels, and `opacity` multiplies the
// ink's own alpha.
struct Glow {
    double blur;
    double opacity;
    double width;
    Qt::PenCapStyle cap;
    Qt::PenJoinStyle join;
};
constexpr Glow figureGlow{1.4, 0.55, 3.6, Qt::RoundCap, Qt::RoundJoin};
constexpr Glow outlineGlow{2.3, 0.75, 3.5, Qt::RoundCap, Qt::RoundJoin};
constexpr Glow wallGlow{1.8, 0.65, 3.0, Qt::FlatCap, Qt::MiterJoin};

// Draws one swatch with its top left corner at the painter's origin. Made for a single draw()
// call: it keeps a reference to the painter, which must outlive it, and the size and ink colour
// are fixed at construction.
class SwatchPainter {
  public:
    SwatchPainter(QPainter& painter, QSizeF size, bool highlighted)
        : p_(painter), W(size.width()), H(size.height()),
          ink_(highlighted ? Studio::selection() : QColor::fromRgbF(0.68f, 0.75f, 0.70f)) {}

    void draw(GraphicKind kind);

  private:
    // Scales the ink's alpha instead of replacing it, so an ink that is itself translucent keeps
    // its proportion.
    QColor ink(double opacity = 1) const {
        QColor c = ink_;
        c.setAlphaF(float(c.alphaF() * opacity));
        return c;
    }
    // Fractions of the swatch to logical pixels: at(0.5, 0.25) in a 60 × 40 swatch is (30, 10).
    // Shapes stretch with a swatch of other proportions; those that must stay round take both
    // diameters from W.
    QPointF at(double x, double y) const { return {x * W, y * H}; }
    QRectF rect(double x, double y, double w, double h) const { return {x * W, y * H, w * W, h * H}; }

    void stroke(const QPainterPath& path, const QColor& color, double width,
                Qt::PenCapStyle cap = Qt::FlatCap, Qt::PenJoinStyle join = Qt::MiterJoin,
                std::vector<double> dash = {}) {
        QPen pen(color, width, Qt::SolidLine, cap, join);
        if (!dash.empty()) setDash(pen, dash);
        p_.strokePath(path, pen);
    }
    void fill(const QPainterPath& path, const QBrush& brush) { p_.fillPath(path, brush); }
    void dot(QPointF centre, double diameter, const QColor& color) {
        QPainterPath path;
        path.addEllipse(centre, diameter / 2, diameter / 2);
        fill(path, color);
    }
    // A blurred stroke of `path` drawn on a layer of its own, under what follows.
    void glow(const QPainterPath& path, const Glow& recipe) {
        // The layer has the device's pixels, or the glow would be coarse on a dense screen. The
        // blur is scaled by the same ratio to look equally wide everywhere: 1.4 at ratio 2 becomes
        // a sigma of 2.8 pixels. The layer ends at the swatch's edges, and so does the glow.
        const double ratio = p_.device() ? p_.device()->devicePixelRatioF() : 1.0;
        QImage layer(QSize(int(std::ceil(W * ratio)), int(std::ceil(H * ratio))),
                     QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            // Scoped so that this painter has finished with the layer before the blur writes to
            // its pixels directly.
            QPainter lp(&layer);
            lp.setRenderHint(QPainter::Antialiasing);
            lp.scale(ratio, ratio);
            lp.strokePath(path,
                          QPen(ink(recipe.opacity), recipe.width, Qt::SolidLine, recipe.cap, recipe.join));
        }
        gaussianBlur(layer, recipe.blur * ratio);
        p_.drawImage(QRectF(0, 0, W, H), layer);
    }
    void text(const QString& string, const QFont& font, QPointF centre) {
        PainterState state(p_);
        p_.setFont(font);
        p_.setPen(ink());
        // A box twice the swatch's size around `centre`: the alignment alone places the text, and
        // a string wider than the swatch still sits centred.
        const QRectF box(centre.x() - W, centre.y() - H, 2 * W, 2 * H);
        p_.drawText(box, Qt::AlignCenter, string);
    }
    QPainterPath polygon(std::initializer_list<QPointF> points, bool closed) const {
        QPainterPath path;
        bool first = true;
        for (const QPointF& point : points) {
            if (first)
                path.moveTo(point);
            else
                path.lineTo(point);
            first = false;
        }
        if (closed) path.closeSubpath();
        return path;
    }
    QPainterPath ellipse(const QRectF& r) const {
        QPainterPath path;
        path.addEllipse(r);
        return path;
    }
    QPainterPath ellipseAround(QPointF centre, double width, double height) const {
        return ellipse(QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height));
    }
    // The gradient spans the swatch's full height, not the shape's, so a shape that starts lower
    // down starts part-way through the blend.
    QLinearGradient vertical(const QColor& top, const QColor& bottom) const {
        QLinearGradient g(at(0.5, 0), at(0.5, 1));
        g.setColorAt(0, top);
        g.setColorAt(1, bottom);
        return g;
    }

    void spot();
    void ghostReplay();
    void scoreboard();
    void lineAndSpace();
    void playerGlow();
    void laserWall();
    void trail();
    void zoom();
    void rings(std::initializer_list<double> centres);
    void manToMan();
    void arrow(GraphicKind kind);

    QPainter& p_;
    const double W, H;
    const QColor ink_;
};

void SwatchPainter::spot() {
    const QPainterPath shape = ellipse(rect(0.25, 0.16, 0.50, 0.68));
    // The radius, 0.4 H, goes beyond the ellipse's half height of 0.34 H, so the fill has not
    // faded out at the top: 0.34 / 0.4 = 0.85 of the way leaves an opacity of about 0.12.
    QRadialGradient gradient(at(0.5, 0.5), 0.4 * H);
    gradient.setColorAt(0, ink(0.7));
    gradient.setColorAt(1, ink(0.02));
    fill(shape, gradient);
    stroke(shape, ink(), 0.8);
}

// Three figures, fainter to the left. They are drawn in order, so the last, at full opacity and
// the only one with a glow, lies over the others.
void SwatchPainter::ghostReplay() {
    const std::array<std::pair<double, double>, 3> figures{{{0.25, 0.22}, {0.47, 0.48}, {0.70, 1.0}}};
    for (const auto& [x, opacity] : figures) {
        const QColor color = ink(opacity);
        fill(ellipse(QRectF((x - 0.055) * W, 0.16 * H, 0.11 * W, 0.11 * W)), color);
        // The trunk, arms and legs are separate subpaths, so no stroke joins them and one call
        // strokes the lot.
        QPainterPath body = polygon({at(x, 0.39), at(x, 0.60)}, false);
        body.addPath(polygon({at(x - 0.095, 0.54), at(x, 0.41), at(x + 0.095, 0.52)}, false));
        body.addPath(polygon({at(x - 0.08, 0.82), at(x, 0.58), at(x + 0.09, 0.82)}, false));
        if (opacity == 1.0) glow(body, figureGlow);
        stroke(body, color, 1.7, Qt::RoundCap, Qt::RoundJoin);
    }
}

void SwatchPainter::scoreboard() {
    const QRectF r = rect(0.07, 0.23, 0.86, 0.54);
    const QPainterPath board = Studio::continuousRoundedRect(r, 2);
    fill(board, ink(0.16));
    stroke(board, ink(), 1);
    // Two bars of 0.37 of the board's width leave a gap of 0.26 between them.
    const double bar = 0.37 * r.width();
    p_.fillRect(QRectF(r.left(), r.bottom() - 2, bar, 2), ink());
    p_.fillRect(QRectF(r.right() - bar, r.bottom() - 2, bar, 2), ink(0.45));
    text(QStringLiteral("1 : 0"),
         Studio::font(std::min(0.4 * H, 0.27 * W), QFont::Black, Studio::FontDesign::monospaced),
         at(0.5, 0.49));
}

void SwatchPainter::lineAndSpace() {
    const QRectF r = rect(0.12, 0.15, 0.76, 0.70);
    p_.fillRect(r, ink(0.32));
    // Darkens towards the right edge. Left of 0.47 W the gradient holds its first colour, which
    // covers the corner of the shaded area that reaches back to 0.40 W.
    QLinearGradient shade(at(0.47, 0.5), QPointF(r.right(), 0.5 * H));
    shade.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.12f));
    shade.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.9f));
    fill(polygon({QPointF(0.59 * W, r.top()), r.topRight(), r.bottomRight(), QPointF(0.40 * W, r.bottom())},
                 true),
         shade);
    // The same two points as the shaded area's slanted side, so the line runs exactly along its
    // edge; keep them in step.
    const QPointF top(0.59 * W, r.top()), bottom(0.40 * W, r.bottom());
    stroke(polygon({top, bottom}, false), ink(), 1.5, Qt::RoundCap);
    QPainterPath outline;
    outline.addRect(r);
    stroke(outline, ink(0.3), 0.7);
    dot(top, 3, ink());
    dot(bottom, 3, ink());
}

void SwatchPainter::playerGlow() {
    QPainterPath silhouette = ellipse(rect(0.425, 0.11, 0.15, 0.19));
    silhouette.addPath(
        polygon({at(0.42, 0.35), at(0.58, 0.35), at(0.70, 0.56), at(0.63, 0.62), at(0.57, 0.51),
                 at(0.60, 0.87), at(0.51, 0.87), at(0.50, 0.65), at(0.45, 0.87), at(0.36, 0.84),
                 at(0.43, 0.51), at(0.35, 0.62), at(0.29, 0.55)},
                true));
    glow(silhouette, outlineGlow);
    stroke(silhouette, ink(), 1.2, Qt::RoundCap, Qt::RoundJoin);
}

void SwatchPainter::laserWall() {
    const QPointF a = at(0.17, 0.88), b = at(0.84, 0.66);
    const QPainterPath wall = polygon({a, b, at(0.84, 0.12), at(0.17, 0.34)}, true);
    fill(wall, vertical(ink(0.12), ink(0.4)));
    glow(wall, wallGlow);
    stroke(wall, ink(), 1.1, Qt::FlatCap, Qt::RoundJoin);
    // Posts at the quarter points of the base. Both sides of the wall are 0.54 H high (0.88 - 0.34
    // and 0.66 - 0.12), so posts of that height end on the top edge: at t = 0.5 the base is at
    // 0.77 H and the top at 0.23 H.
    for (const double t : {0.25, 0.5, 0.75}) {
        const QPointF base = a + t * (b - a);
        stroke(polygon({base, base - QPointF(0, 0.54 * H)}, false), ink(0.4), 0.7);
    }
    dot(a, 3.4, ink());
    dot(b, 3.4, ink());
}

void SwatchPainter::trail() {
    QPainterPath curve;
    curve.moveTo(at(0.10, 0.79));
    curve.cubicTo(at(0.12, 0.16), at(0.50, 0.88), at(0.75, 0.24));
    QLinearGradient shade(QPointF(0, H), QPointF(W, 0));
    shade.setColorAt(0, ink(0.12));
    shade.setColorAt(1, ink());
    // Stroked directly, since stroke() takes a plain colour and this pen needs the gradient that
    // brightens from the bottom left to the top right.
    p_.strokePath(curve, QPen(QBrush(shade), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin));
    const QRectF ball(0.71 * W, 0.10 * H, 0.2 * W, 0.2 * W);
    fill(ellipse(ball), ink());
    stroke(ellipse(ball.adjusted(-2.5, -2.5, 2.5, 2.5)), ink(0.3), 0.8);
}

void SwatchPainter::zoom() {
    stroke(ellipse(rect(0.20, 0.18, 0.50, 0.62)), ink(), 1.5);
    QPainterPath marks = polygon({at(0.65, 0.70), at(0.85, 0.90)}, false);
    marks.addPath(polygon({at(0.33, 0.49), at(0.58, 0.49)}, false));
    marks.addPath(polygon({at(0.455, 0.32), at(0.455, 0.66)}, false));
    stroke(marks, ink(), 1.5);
}

void SwatchPainter::rings(std::initializer_list<double> centres) {
    for (const double x : centres)
        stroke(ellipse(QRectF((x - 0.21) * W, 0.38 * H, 0.42 * W, 0.24 * H)), ink(), 1.8, Qt::FlatCap,
               Qt::MiterJoin, {4, 2});
}

// Uses fixed colours instead of the ink, so highlighting does not change this picture.
void SwatchPainter::manToMan() {
    const QPointF a = at(0.24, 0.64), b = at(0.76, 0.40);
    stroke(polygon({a, b}, false), QColor::fromRgbF(1, 1, 1, 0.85f), 1.1);
    stroke(ellipseAround(a, 0.38 * W, 0.22 * H), Qt::white, 1.8, Qt::FlatCap, Qt::MiterJoin, {4, 2});
    stroke(ellipseAround(b, 0.38 * W, 0.22 * H), QColor::fromRgbF(1.0f, 0.12f, 0.08f), 1.8, Qt::FlatCap,
           Qt::MiterJoin, {4, 2});
}

// The kinds share the start point and the head. The lofted arc alone has a curved shaft, and
// `arrow` alone a thick dashed one.
void SwatchPainter::arrow(GraphicKind kind) {
    QPainterPath shaft;
    shaft.moveTo(at(0.16, 0.76));
    if (kind == GraphicKind::loftedArc)
        shaft.quadTo(at(0.40, -0.10), at(0.85, 0.35));
    else
        shaft.lineTo(at(0.85, 0.28));
    if (kind == GraphicKind::arrow)
        stroke(shaft, ink(), 3.0, Qt::FlatCap, Qt::MiterJoin, {5, 2});
    else
        stroke(shaft, ink(), 1.7);
    stroke(polygon({at(0.65, 0.24), at(0.85, 0.28), at(0.78, 0.50)}, false), ink(), 1.5);
}

// Related kinds share a picture. There is no default case, so a kind without a case of its own
// leaves only the background.
void SwatchPainter::draw(GraphicKind kind) {
    switch (kind) {
    case GraphicKind::colorSpot:
    case GraphicKind::openingTitle:
    case GraphicKind::spotlight:
        return spot();
    case GraphicKind::ghostReplay:
        return ghostReplay();
    case GraphicKind::scoreboard:
        return scoreboard();
    case GraphicKind::lineAndSpace:
        return lineAndSpace();
    case GraphicKind::playerGlow:
        return playerGlow();
    case GraphicKind::laserWall:
        return laserWall();
    case GraphicKind::trail:
        return trail();
    case GraphicKind::name:
    case GraphicKind::text:
        // The size is fixed at 17, so unlike the score this text does not shrink with the swatch.
        return text(QStringLiteral("Aa"), Studio::font(17, QFont::Bold), at(0.5, 0.5));
    case GraphicKind::zoom:
        return zoom();
    case GraphicKind::playerMove:
        return Studio::drawSymbol(p_, "figure.walk.motion", rect(0.30, 0.17, 0.42, 0.65), ink());
    case GraphicKind::playerErase:
        return Studio::drawSymbol(p_, "person.badge.minus", rect(0.20, 0.16, 0.62, 0.68), ink());
    case GraphicKind::teamRing:
    case GraphicKind::teamRings:
        return rings({0.25, 0.5, 0.75});
    case GraphicKind::ring:
        return rings({0.5});
    case GraphicKind::manToMan:
        return manToMan();
    case GraphicKind::simpleArrow:
    case GraphicKind::loftedArc:
    case GraphicKind::arrow:
        return arrow(kind);
    case GraphicKind::qvrSpotlight:
        return fill(polygon({at(0.46, 0.07), at(0.54, 0.07), at(0.72, 0.83), at(0.28, 0.83)}, true),
                    vertical(ink(0.8), ink(0.03)));
    case GraphicKind::teamFill: {
        const QPainterPath shape =
            polygon({at(0.15, 0.72), at(0.32, 0.28), at(0.85, 0.28), at(0.70, 0.72)}, true);
        fill(shape, ink(0.15));
        return stroke(shape, ink(), 1.5);
    }
    case GraphicKind::visionCone: {
        QPainterPath cone;
        cone.moveTo(at(0.18, 0.79));
        cone.lineTo(at(0.45, 0.12));
        cone.quadTo(at(0.86, 0.10), at(0.88, 0.66));
        cone.closeSubpath();
        fill(cone, ink(0.2));
        return stroke(cone, ink(), 1.5);
    }
    case GraphicKind::space: {
        QPainterPath box;
        box.addRect(rect(0.10, 0.23, 0.39, 0.53));
        for (const QPainterPath& shape : {box, ellipse(rect(0.55, 0.25, 0.36, 0.49))}) {
            fill(shape, ink(0.12));
            stroke(shape, ink(), 1.3);
        }
        return;
    }
    case GraphicKind::line: {
        const std::array<QPointF, 3> points{at(0.20, 0.65), at(0.48, 0.35), at(0.80, 0.55)};
        stroke(polygon({points[0], points[1], points[2]}, false), ink(), 1.0);
        for (const QPointF& point : points)
            dot(point, 4, ink());
        return;
    }
    }
}

} // namespace

// Draws at the painter's origin, so a caller who wants the swatch elsewhere translates the painter
// first.
void drawMaterialSwatch(QPainter& painter, const QSizeF& size, GraphicKind kind, bool highlighted) {
    if (size.isEmpty()) return;
    PainterState state(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    SwatchPainter(painter, size, highlighted).draw(kind);
}

QPixmap materialSwatchPixmap(GraphicKind kind, bool highlighted, QSize size, double devicePixelRatio) {
    if (size.isEmpty()) return {};
    // The key names the inputs the picture is drawn from. Anything further that comes to change
    // the drawing must join it, or an old picture would be returned.
    const QString key = QStringLiteral("zb.swatch.%1.%2.%3x%4@%5")
                            .arg(int(kind))
                            .arg(int(highlighted))
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) return pixmap;
    pixmap = QPixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    {
        // The painter ends before the pixmap is handed to the cache. Should the cache not keep it,
        // the picture is simply drawn again at the next request.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(Studio::continuousRoundedRect(QRectF(QPointF(), QSizeF(size)), 4),
                   QColor::fromRgbF(0, 0, 0, 0.2f));
        drawMaterialSwatch(p, QSizeF(size), kind, highlighted);
    }
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

MaterialSwatch::MaterialSwatch(GraphicKind kind, QWidget* parent) : QWidget(parent), kind_(kind) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void MaterialSwatch::setKind(GraphicKind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    update();
}

void MaterialSwatch::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    update();
}

void MaterialSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // A disabled swatch greys with the texts beside it.
    if (!isEnabled()) p.setOpacity(0.4);
    // The opacity is applied here and not in the pixmap, so enabled and disabled swatches share
    // one cached picture.
    p.drawPixmap(QPoint(), materialSwatchPixmap(kind_, highlighted_, size(), devicePixelRatioF()));
}

} // namespace zb
