#pragma once

// Three materials drawn by effect code of their own:
// - player glow: an outline and soft glow around a cut-out player, made from the player's
//   sprite once and kept in a process-wide cache;
// - line and space: a line between two players, with the space on one side shaded darker the
//   further it lies from the line;
// - laser wall: a translucent wall rising from a line on the ground, with glowing edges.
//
// Canvas points are on the 1280×720 reference canvas (origin top left, y down). The geometry
// functions are pure and also serve hit-testing, handles and entrance effects. Everything here
// may be called from several threads at once.

#include "model/Primitives.h"

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QPainter;

namespace zb {

struct Graphic;
struct Segment;

namespace PlayerGlowEffect {

// A glow image and where it goes: `rect` is in canvas units relative to the glow's centre
// point; the caller offsets it by the centre point × (1280, 720) and draws the image into it.
struct Raster {
    QImage image; // Format_ARGB32_Premultiplied
    QRectF rect;
};

inline constexpr std::size_t maxCachedRasters = 48;
inline constexpr std::int64_t maxCachedBytes = 32'000'000;

// The glow rectangle in canvas units: the sprite rectangle spanned by the first two points,
// scaled by the graphic's size about the third point (the glow centre). Zero with fewer than
// three points.
QRectF bounds(const Graphic& graphic);

// The glow raster of `sprite` (the cut-out player, transparent around him) for `graphic`: an
// outline of `glowWidth` canvas pixels with a soft halo of `glowIntensity`, in the graphic's
// colour, around the sprite's opaque shape and never over it. None when `bounds` has no area,
// the sprite is null or the image cannot be made.
//
// Rasters are cached by the sprite's identity (QImage::cacheKey) and the settings, least
// recently used out first, at most maxCachedRasters images and maxCachedBytes bytes.
std::optional<Raster> raster(const QImage& sprite, const Graphic& graphic);

// The cache as it stands, for diagnostics and tests. `isCached` does not count as a use.
std::size_t cachedRasterCount();
std::int64_t cachedByteCount();
bool isCached(const QImage& sprite, const Graphic& graphic);
void clearCache();

} // namespace PlayerGlowEffect

namespace LineAndSpaceGeometry {

// The line's two ends in canvas units (fewer when the graphic has fewer points), mapped through
// the clip's pitch when it has perspective.
std::vector<QPointF> endpoints(const Graphic& graphic, const Segment& segment);
// The shaded space of a four-point material: the convex quadrilateral of the two line ends and
// the two further corners (in whichever order makes it convex), or empty.
std::vector<QPointF> polygon(const Graphic& graphic, const Segment& segment);
// The unit vector (canvas, y down) pointing to the shaded side of the line; none for a line
// without two ends or shorter than 0.0001 canvas units.
std::optional<QPointF> normal(const Graphic& graphic, const Segment& segment);

} // namespace LineAndSpaceGeometry

namespace LineAndSpaceEffect {

// The shade (over the space's polygon, else over the half-plane on the normal's side) and the
// line, at `alpha` × the graphic's opacity. Leaves the painter as it found it.
void draw(QPainter& c, const Graphic& graphic, const Segment& segment, double alpha);

} // namespace LineAndSpaceEffect

namespace LaserWallGeometry {

// The wall's base points (mapped through `quad` when one is given; empty: no perspective) and
// top points, normalised: B0, B1, T0, T1. Empty with fewer than two points.
std::vector<Point> screenPoints(const Graphic& graphic, std::span<const Point> quad = {});
// The wall risen to `reveal` (0…1) in canvas units, in perimeter order: base b0, b1, then the
// top from the second end back to the first. Empty unless the graphic has its two base points.
std::vector<QPointF> corners(const Graphic& graphic, const Segment& segment, double reveal);

} // namespace LaserWallGeometry

namespace LaserWallEffect {

// The duration of the wall's rise when it comes on screen, in seconds of material time.
inline constexpr double riseDuration = 0.55;

// The wall at material `time` (rising over riseDuration unless its entrance is off) and
// `alpha`. Leaves the painter as it found it.
void draw(QPainter& c, const Graphic& graphic, const Segment& segment, double time, double alpha);

} // namespace LaserWallEffect

} // namespace zb
