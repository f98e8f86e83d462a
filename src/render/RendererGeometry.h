#pragma once

// The geometry every frame is composed with, and the mask that keeps ground-level materials
// under the players.
//
// Three coordinate spaces meet here:
// - normalised video points (model Point): 0…1 across the video frame, origin top left (points
//   may lie outside); material points, protected players, protection strokes and pitch quads;
// - the reference canvas (QPointF): 1280 × 720 units, origin top left, y down; every frame is
//   composed on it;
// - the unit pitch square: 0…1 on both axes inside a clip's pitch quad, whose corners p0, p1,
//   p2, p3 stand for (0, 0), (1, 0), (1, 1) and (0, 1).
//
// Everything here is stateless and may be called from any thread.

#include "model/GraphicKind.h"
#include "model/Primitives.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>
#include <span>

class QPainter;

namespace zb {

struct Graphic;
struct Segment;

namespace Renderer {

inline constexpr double canvasWidth = 1280;
inline constexpr double canvasHeight = 720;
inline const QRectF canvasRect{0, 0, canvasWidth, canvasHeight};

// Where an image of `imageSize` pixels is drawn inside `rect`: aspect-fitted and centred. An
// empty or non-finite size gives an empty rectangle at the centre (nothing is drawn).
QRectF fit(const QSizeF& imageSize, const QRectF& rect);
// The same for an image's pixel size.
QRectF fit(const QImage& image, const QRectF& rect);

// The video point of a point of the unit pitch square in `quad`. Never fails: a quad that is not
// four finite points or is degenerate, or a non-finite point, gives the point itself; points on
// or beyond the quad's horizon go to ±8. Coordinates are always within −8…8 (NaN becomes 0).
Point project(Point point, std::span<const Point> quad);
// The point of the unit pitch square that `point` (a video point) shows in `quad`, within 0…1
// when `clamped`, else within −3…3. Never fails: where no answer exists (bad quad, non-finite
// point, singular mapping) the point itself is returned within those bounds (NaN becomes 0).
Point unproject(Point point, std::span<const Point> quad, bool clamped);

// The canvas point of a material point: mapped through the clip's pitch quad first when the
// clip has perspective (except for spotlights and text, which stay on the screen plane).
QPointF canvasPoint(const Segment& segment, const Graphic& graphic, Point point);

// The demo players of a source frame, drawn in canvas units; they sway sideways with the frame.
void players(QPainter& painter, std::int64_t frame);
// The demo pitch that stands in for footage, with or without the demo players.
void pitch(QPainter& painter, std::int64_t frame, bool withPlayers);

// True when materials of this kind pass under the players (hidden where the mask is opaque);
// false for the kinds drawn over them (titles, texts, names, spotlights, player effects, zoom).
bool materialUsesPlayerProtection(GraphicKind kind);

// A ground patch over an erased or moved player as the protection mask sees it: the patch's
// coverage, where it goes on the canvas and how strongly it shows.
struct ProtectionRepair {
    QImage mask; // coverage: the alpha channel, or the grey level of a Format_Grayscale8 image
    QRectF rect; // canvas units
    double opacity = 1;
};

// The mask of the players that ground-level materials pass under, `size` pixels large with the
// canvas stretched over it: opaque white where a player is, transparent where materials show.
// Made of, in order, the person layer (the person cut-out `foreground` aspect-fitted on the
// canvas, or the demo players when there is no `base` frame; only when the clip's player mask
// is on), the clip's protected players (ellipses) and protection strokes (restore adds, erase
// removes), and finally the repairs, which open the mask again where a player is painted over
// with ground. `foreground` may be a cut-out with alpha (player opaque) or a Format_Grayscale8
// mask (255 = player).
//
// None when nothing needs protecting (no person layer, no protected players or strokes) or
// when the size is not finite or beyond 16384 pixels a side. The result is
// Format_ARGB32_Premultiplied; only its alpha matters to the composition.
//
// A non-null `within` (mask pixels) limits the work to that area, for callers that only need
// where materials were painted: pixels outside it are left undefined.
std::optional<QImage> materialProtectionMask(const QSizeF& size, const Segment& segment,
                                             std::int64_t sourceFrame, const std::optional<QImage>& base,
                                             const std::optional<QImage>& foreground,
                                             std::span<const ProtectionRepair> repairs,
                                             const QRect& within = QRect());

} // namespace Renderer
} // namespace zb
