#pragma once

// What drawing code needs beyond plain QPainter: transparency layers, drop shadows, gradients
// that stop at their ends, dash lengths in drawing units and stroke-outlined text.
//
// Every function here leaves the painter's state (transform, pen, brush, opacity, composition
// mode, clip, hints) as it found it.
//
// Units. "User units" are the painter's current coordinates (canvas units inside the renderer).
// Shadow offsets and blurs are in *base units* instead: like drop shadows in most 2D libraries
// they ignore the painter's transform, so a shadow falls the same way under a rotated or scaled
// drawing. A base unit is one logical pixel of the device (device pixels ÷ the device's
// devicePixelRatio). An image composed at another size than the 1280×720 canvas keeps its
// shadows in proportion when its devicePixelRatio is set to its width ÷ 1280 and the painter is
// not scaled to the canvas; with devicePixelRatio 1 a base unit is one pixel of the image.

#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRegion>

#include <memory>
#include <optional>
#include <span>

class QPainterPath;
class QPen;
class QTextLayout;

namespace zb {

struct StyledText;

struct LayerBuffer; // pooled pixels behind a transparency layer

// A drop shadow: the alpha of what is drawn, blurred, tinted with `color` and laid under it.
struct Shadow {
    QPointF offset; // base units, y downwards
    // Base units. The blur is a Gaussian with standard deviation blur ÷ 2 (a shadow reaches about
    // 1.5 × blur beyond the shape's edge); 0 gives a hard-edged shadow.
    double blur = 0;
    QColor color = Qt::transparent; // its alpha scales the shadow; transparent means no shadow

    // False for a transparent colour or a non-finite offset or blur: nothing to draw.
    bool visible() const;
};

// A frame-sized image kept from frame to frame (a layer, a mask, a kept picture) is read and
// written row by row together with other frame-sized images; on small pages that costs a
// page-table walk every few rows. Its pixels are placed on whole 2 MiB pages the system may back
// with huge pages. Uninitialised; null when the size is empty or cannot be allocated.
QImage frameSizedImage(QSize size, QImage::Format format);

// The smallest rectangle within `area` of a premultiplied 32-bit image holding every pixel that
// is not fully transparent; null when there is none. Layers are often device-sized around a
// small drawing: compositing, cutting or blurring only what was drawn keeps their cost
// proportional to the drawing.
QRect paintedBounds(const QImage& image, const QRect& area);

// An offscreen layer: what is drawn through painter() is composited onto the target once, as a
// whole, at `opacity` × the target's opacity, with the target's composition mode and clip, and
// over its shadow when one is given. Overlapping shapes inside the layer therefore do not show
// through each other, and the opacity of a material is applied exactly once.
//
//     {
//         TransparencyLayer layer(painter, opacity, bounds);
//         layer.painter().drawPath(...);
//     } // composited here
//
// The layer painter starts with the target's transform, pen, brush, font and render hints, full
// opacity and normal (source-over) composition. `bounds`, in the target's user units, limits
// the layer to where drawing happens: anything drawn outside it is dropped. A null rectangle means
// the whole device. Tight bounds make a layer much cheaper; the buffers behind layers are kept
// per thread and reused, so a layer allocates nothing once the first frames are drawn.
//
// The shadow is one shadow of the layer's content as a whole (overlapping shapes cast one
// shadow), not one per drawing operation.
class TransparencyLayer {
  public:
    TransparencyLayer(QPainter& target, double opacity, const QRectF& bounds = QRectF(),
                      const Shadow& shadow = Shadow());
    ~TransparencyLayer();
    TransparencyLayer(const TransparencyLayer&) = delete;
    TransparencyLayer& operator=(const TransparencyLayer&) = delete;

    // Where the content is drawn. Not to be used after end().
    QPainter& painter() { return painter_; }

    // Composites the layer now instead of at destruction; later calls do nothing.
    void end();

    // Tells the layer that nothing outside `pixels` (pixels of the layer's own image, the
    // painter's device) has been or will be painted, so compositing does not search the layer
    // for what was painted. Without a shadow only; a null rectangle means nothing was painted.
    void setPaintedBounds(const QRect& pixels);
    // With a shadow: tells the layer that nothing outside `pixels` (of the layer's own image) has
    // been or will be painted, so that only they are read for the shadow and only they and the
    // shadow are laid on the target. A thin outline around a large empty inside then costs what
    // the outline covers, not the layer's whole rectangle.
    void setPaintedRegion(const QRegion& pixels);

    // Where the layer's pixel (0, 0) lies on the target's device pixels.
    QPoint targetOffset() const { return deviceRect_.topLeft() - redirection_; }

    // Tells the layer that the caller has laid what it painted on the target itself and cleared
    // those pixels: compositing then does nothing, and the pixels serve the next layer as they are.
    void setLaidAndCleared() { laidAndCleared_ = true; }

  private:
    void composite();

    QPainter& target_;
    double opacity_;
    Shadow shadow_;
    QRect deviceRect_;  // the layer's pixels in the target device; empty when nothing can show
    QRect contentRect_; // the part of deviceRect_ where content may be, relative to deviceRect_
    double ratio_ = 1;  // the target device's devicePixelRatio
    // Where the target's device pixels lie on what the painter really paints: a widget painted
    // inside its window paints into the window's backing store, offset by its position there.
    QPoint redirection_;
    std::unique_ptr<LayerBuffer> buffer_; // pixels behind image_, taken from a per-thread pool
    QImage image_;
    QPainter painter_;
    bool ended_ = false;
    std::optional<QRect> painted_; // where content is, when the caller knows
    std::optional<QRegion> paintedRegion_;
    bool laidAndCleared_ = false;
};

// Drawing with a drop shadow under it: a transparency layer at full opacity.
//
//     { ShadowLayer shadowed(painter, {QPointF(0, 2), 6, QColor(0, 0, 0, 204)}, bounds);
//       shadowed.painter().drawText(...); }
class ShadowLayer : public TransparencyLayer {
  public:
    ShadowLayer(QPainter& target, const Shadow& shadow, const QRectF& bounds = QRectF())
        : TransparencyLayer(target, 1, bounds, shadow) {}
};

// Which sides of a gradient are continued with its end colours. Qt continues both (pads);
// without the flags nothing is drawn before the start or after the end.
struct GradientExtent {
    bool beforeStart = false;
    bool afterEnd = false;
};

// Fills `area` (user units) with a linear gradient from `start` to `end`, only between the lines
// through start and end perpendicular to the axis unless the extent says otherwise. Colours are
// interpolated component by component, alpha included. Stop positions outside 0…1 are clamped;
// nothing is drawn for no stops, coincident or non-finite ends.
void fillLinearGradient(QPainter& painter, const QPainterPath& area, const QGradientStops& stops,
                        const QPointF& start, const QPointF& end, GradientExtent extent = {});
// The same over everything the painter can reach (its clip, else its device).
void fillLinearGradient(QPainter& painter, const QGradientStops& stops, const QPointF& start,
                        const QPointF& end, GradientExtent extent = {});

// Fills `area` with a radial gradient that runs from the start circle (position 0) to the end
// circle (position 1). Without extension it covers the circles in between only: outside the end
// circle and inside the start circle stay untouched. Exact when one circle contains the other
// (the usual glow and spot case); for other pairs the covered area is the convex hull of the two
// circles less the start circle. Nothing is drawn for no stops, negative or non-finite values.
void fillRadialGradient(QPainter& painter, const QPainterPath& area, const QGradientStops& stops,
                        const QPointF& startCenter, double startRadius, const QPointF& endCenter,
                        double endRadius, GradientExtent extent = {});
void fillRadialGradient(QPainter& painter, const QGradientStops& stops, const QPointF& startCenter,
                        double startRadius, const QPointF& endCenter, double endRadius,
                        GradientExtent extent = {});

// Dash lengths given in user units (alternately drawn and skipped, cycling) as QPen wants them:
// in multiples of the line width. An odd number of lengths repeats once, as the cycle implies.
// Zero lengths become a hair above zero so that, with round or square caps, they still draw as
// dots. Empty for no lengths, a negative or non-finite length or a pattern of zero total length
// (a solid line). A line width of zero or less counts as 1 (Qt's cosmetic pen).
QList<qreal> dashPattern(std::span<const double> lengths, double lineWidth);
// Sets `pen`'s dash from lengths and a phase in user units, for the pen's current width (set the
// width first); a solid line when dashPattern() gives nothing.
void setDash(QPen& pen, std::span<const double> lengths, double phase = 0);

// The area QPainter::strokePath covers for the polyline `points` with a solid pen of `width`
// (user units), round caps and round joins, for polylines that turn gently at every point (such
// as a finely divided arc): there a mitred join differs from a round one by far less than a
// hundredth of a pixel, so the outline is built directly instead of by Qt's stroker, which
// spends most of a ring's drawing time on round joins. Fill it with the pen's brush (winding
// rule). `pixelsPerUnit` sets how finely the caps are divided. Empty when a turn is sharper than
// about 30 degrees, a segment has no length or a value is not finite: stroke the path instead.
QPainterPath gentleStrokeOutline(std::span<const QPointF> points, double width, double pixelsPerUnit);

// The outlines of every glyph of a laid-out text drawn at `origin`, where QTextLayout::draw
// would put them (the layout's own position is added, as draw adds it).
QPainterPath glyphOutlines(const QTextLayout& layout, const QPointF& origin);
// Draws a text laid out by TextLayout::layOut from `styled` at `origin`, as QTextLayout::draw:
// - strokeWidth 0: glyphs filled with `color`;
// - strokeWidth < 0: glyphs filled with `color`, then their outlines stroked with `outlineColor`
//   (else `color`) at |strokeWidth| percent of the font size, centred on the outline;
// - strokeWidth > 0: outlines stroked only, the glyphs left hollow.
// Outlines are stroked with round joins so thick strokes do not spike at sharp corners.
void drawStyledText(QPainter& painter, const QTextLayout& layout, const StyledText& styled,
                    const QPointF& origin);

} // namespace zb
