#pragma once

// Drawing of title-like materials: opening titles in their 21 styles, timeline texts and image
// materials. Titles are composed on the 1280 × 720 canvas with y down around their anchor; the
// caller's transform maps the canvas onto its output, so a title looks the same at every size.

#include "model/Graphic.h"
#include "model/Uuid.h"
#include "titles/OpeningTitleStyle.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace zb {

// A title that runs across clips, as the frame composition draws it at one frame.
struct RenderedTimelineTitle {
    Graphic graphic;
    Uuid ownerID;    // the clip that owns the title
    double time = 0; // seconds into the title at this frame
    bool operator==(const RenderedTimelineTitle&) const = default;
};

namespace OpeningTitleRenderer {

// One drawn text line of a title or text material.
struct TextRegion {
    QRectF rect; // canvas units of the 1280 × 720 canvas, output coordinates
    bool subtitle = false;
    double font = 0; // canvas-unit size
    RGB rgb{1, 1, 1};
};

// Told of every drawn line of the title or subtitle: its box mapped through the painter's
// transform, whether it is the subtitle, and the font and colour it was set in.
using TextRegionCallback =
    std::function<void(const QRectF& box, bool subtitle, const QFont& font, const QColor& color)>;

// How far a title is at one moment: each within 0…1.
struct Phase {
    double enter = 0;   // the entrance, 1 once it is over
    double opacity = 0; // the title's overall opacity
    double exit = 0;    // the exit, 0 until it begins, 1 at the end
    bool operator==(const Phase&) const = default;
};

// The phase `time` seconds into a title; none when the settings are not valid or the title does
// not show then (before 0, at or after its duration, or a time that is not a number).
std::optional<Phase> phase(double time, const OpeningTitleSettings& settings);

// Three components in 0…1 at `alpha`; white for a wrong number of components or a component
// that is not a number.
QColor color(const RGB& components, double alpha = 1);
// Dark ink on a light fill, white on a dark one (dark ink for anything but three components).
QColor contrastingInk(const RGB& components);
inline const QColor darkInk = QColor::fromRgbF(0.02f, 0.025f, 0.04f);
// Strokes the first `progress` of the rectangle's perimeter, clockwise on screen from its
// top-left corner.
void outline(QPainter& c, const QRectF& rect, double progress, const QColor& color, double width);

// Draws a title-like material `time` seconds into it at `alpha` on the 1280×720 canvas; when
// `textRegion` is given it is told of every text line drawn. An opening title held between its
// entrance and its exit on an image is drawn once and kept as a layer, which later frames lay
// (see render/KeptLayer.h).
void draw(QPainter& c, const Graphic& graphic, double time, double alpha,
          const TextRegionCallback* textRegion = nullptr);

// How many title layers are kept (for tests).
std::size_t keptTitleLayerCount();

// Where draw() can put pixels at `time`, in canvas units: an empty rectangle when it draws
// nothing; none for timeline texts, whose reach it does not know.
std::optional<QRectF> extent(const Graphic& graphic, double time);

// The text lines the material draws at `time`, in canvas units.
std::vector<TextRegion> textRegions(const Graphic& graphic, double time);

// The style's card picture: fully shown with sample texts on a dark canvas. Null for a width or
// height outside 1…4096.
QImage preview(OpeningTitleStyle style, int width, int height);

// Where a title of the style sits when it has no point of its own (normalised).
Point defaultAnchor(OpeningTitleStyle style);

} // namespace OpeningTitleRenderer
} // namespace zb
