#pragma once

// The flat overlay kinds of material: straight simple arrows, tactical arrows that are neither
// curved nor drawn by their own effect, lines, spaces, spotlights, the light cone, the hand-off of
// the other tactical tools to the GPU, and text boxes.
//
// Every function draws one material on the 1280×720 canvas with the painter's current opacity
// as the material's alpha (set by the caller) and leaves the painter as it found it. Points are
// taken from the graphic and mapped onto the canvas by Renderer::canvasPoint. Values that
// cannot be drawn (non-finite points, missing colours) draw less, never garbage.

#include "model/GraphicKind.h"
#include "render/PixelRows.h"

#include <QPointF>

#include <optional>
#include <span>
#include <vector>

class QPainter;
class QPainterPath;

namespace zb {

struct Graphic;
struct Segment;

namespace OverlayDrawing {

// A cap of length `head` with its tip at `tip`; `direction` (radians, canvas y down) points
// away from the shaft for a start cap and along it for an end cap. Drawn with the painter's pen
// and brush colour: the wings are the tip pulled back by `head` at ±0.45 rad.
void cap(QPainter& painter, ArrowEnd end, QPointF tip, double direction, double head);

// Where a polyline drawn up to a progress ends.
struct PolylineReach {
    QPointF end;          // the last point reached
    double direction = 0; // radians, of the whole last segment visited
};

// The path through `points` up to `progress` (0…1, spread evenly over the segments, not over
// length), and where it ends. One point: an empty move to it, direction 0.
QPainterPath partialPolyline(std::span<const QPointF> points, double progress, PolylineReach& reach);

// `qvrSpotlight`: a cone of light falling onto the player, transparent at the feet and
// densest 55 % of the way down.
void lightCone(QPainter& painter, const Graphic& graphic, const Segment& segment);
// `teamFill`, `teamRings`, `visionCone`, `loftedArc`: the GPU marker over the whole canvas;
// nothing without an image.
void qvrTools(QPainter& painter, const Graphic& graphic, const Segment& segment, double time,
              double progress);
// `simpleArrow` (straight): shaft from the first to the second point with its caps.
void simpleArrow(QPainter& painter, const Graphic& graphic, const Segment& segment);
// `arrow` (straight): the moving arrow, else the GPU arrow, else a glowing polyline with a
// chevron head revealed up to `progress`.
void movingArrow(QPainter& painter, const Graphic& graphic, const Segment& segment, double time,
                 double progress);
// `space`: filled, hatched unless solid, outlined, and its travelling perimeter glow.
void space(QPainter& painter, const Graphic& graphic, const Segment& segment, double time);
// `line`: the dashed or solid polyline drawing itself in over 1.5 s of `time`, with an end cap.
void line(QPainter& painter, const Graphic& graphic, const Segment& segment, double time);
// `spotlight`: the frame darkened except for an ellipse around the player. `laid` is darkness
// already on the pixels, as spotlightDarkness gave it for this painter: the spotlight then draws
// only the edge of its hole and its outline.
void spotlight(QPainter& painter, const Graphic& graphic, const Segment& segment,
               const PixelRows::Darkness* laid = nullptr);
// The darkness the spotlight would lay on the painter's pixels itself, outside the box of its
// hole's edge; nothing when it leaves all of its drawing to Qt.
std::optional<PixelRows::Darkness> spotlightDarkness(QPainter& painter, const Graphic& graphic,
                                                     const Segment& segment);
// `text`: the plate and the laid-out text, the first point at the text's top left.
void textBox(QPainter& painter, const Graphic& graphic, const Segment& segment);

} // namespace OverlayDrawing
} // namespace zb
