#pragma once

// The pieces of the ground patch engine that work on pixels: the working raster, the ground
// colour test and estimate, the distance field and the lighting correction. Internal to the
// repair engine and the pitch-cover raster; exposed in a header so they are tested directly.

#include <QImage>
#include <QRectF>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace zb::PlayerGroundRepair {

// One colour, each channel a byte value divided by 255.
struct Color {
    double r = 0, g = 0, b = 0;
    double brightness() const { return (r + g + b) / 3; }
};

// An image resampled to a size (premultiplied ARGB32 words, rows top to bottom, no padding), or
// a part of it: `pixels` then holds the rectangle at (left, top) that is `stride` wide.
struct Raster {
    std::int64_t width = 0, height = 0;
    std::int64_t left = 0, top = 0, stride = 0;
    std::vector<QRgb> pixels;

    // `image` stretched over width × height (1…1280 × 1…720); none outside those limits.
    static std::optional<Raster> of(const QImage& image, int width, int height);
    // The same raster where only the pixels inside `part` (raster pixels) are read: they equal
    // the whole raster's, and only as much of it as they need is resampled where the scale
    // allows that exactly. Reading outside `part` (after clamping into the raster) is an error.
    static std::optional<Raster> of(const QImage& image, int width, int height, QRect part);
    QRgb pixel(std::int64_t x, std::int64_t y) const;  // clamped into the raster
    Color color(std::int64_t x, std::int64_t y) const; // clamped into the raster
    int alpha(std::int64_t x, std::int64_t y) const { return qAlpha(pixel(x, y)); }
    // Half the summed absolute brightness differences across the pixel, clamped reads.
    double gradient(std::int64_t x, std::int64_t y) const;
};

// Close enough to the ground colour in chromaticity (distance below 0.15) and in a brightness
// band around it wide enough for shade and sunlit stripes, but not for white lines or black kit.
bool isGround(const Color& pixel, const Color& ground);

// Light and nearly grey: a painted line, which a patch continues as it does a ground.
bool isLine(const Color& pixel);

// The ground colour around `box` (raster pixels) within `radius`, skipping `excluded` points: the
// per-channel median of the fullest chromaticity bin, grass-green preferred. None when too few
// usable colours are found.
std::optional<Color> estimateGround(const Raster& raster, const QRectF& box, double radius,
                                    const std::vector<QRectF>& excluded);

// The grounds a patch may be made of: those that border the hole, so that a hole on tarmac beside
// grass is filled with tarmac, and one across the edge of two grounds, or across a painted line,
// with both.
struct Grounds {
    std::vector<Color> colors;
    // The ground `pixel` belongs to (the first that it passes `isGround` against), -1 for none.
    int of(const Color& pixel) const;
    bool contains(const Color& pixel) const { return of(pixel) >= 0; }
};

// The grounds among `colors` (the pixels around a hole): each fullest chromaticity bin that holds
// at least `share` of them and 6 colours, its per-channel median, at most three grounds; a bin
// whose median passes as a ground already found belongs to that one. Near-black and near-white
// colours take no part. Empty when no bin is full enough.
Grounds groundsAmong(const std::vector<Color>& colors, double share);

// Two-pass 3 × 3 chamfer distance in place (0 at the seeds).
void distanceTransform(std::vector<float>& field, std::int64_t width, std::int64_t height);

// How much brighter the surroundings of the hole are than the donor at one boundary sample.
struct Anchor {
    double x = 0, y = 0;            // region-local
    std::array<double, 3> offset{}; // byte units
};

// The anchor of the boundary sample at region pixel (x, y): the weighted difference between the
// ground around it and the donor's ground at the same place, over the 7 × 7 pixels that are
// outside the hole, not `kept` (raster pixel) and of the same ground on both sides, and, when `openShare`
// is above 0, on neither side darker than that share of their ground's brightness nor brighter
// than it divided by the share (in the open, out of shadows). None when none count.
std::optional<Anchor> anchorAt(const Raster& raster, std::int64_t x, std::int64_t y, std::int64_t regionWidth,
                               std::int64_t regionHeight, std::int64_t originX, std::int64_t originY,
                               std::int64_t donorX, std::int64_t donorY, const std::vector<float>& distances,
                               double clearDistance, const std::function<bool(double, double)>& kept,
                               const Grounds& grounds, double openShare = 0);

// The anchors that agree with the boundary around them: within 14 byte units, on every channel,
// of the median of their 7 nearest anchors. What is left of the player beside the hole (a soft
// edge, a shoe the cut-out missed) gives a few anchors far off the lighting difference there,
// which would tint the whole patch; the edge of a stripe or a shade holds along the boundary.
std::vector<Anchor> agreeingAnchors(const std::vector<Anchor>& anchors);

// A smooth lighting correction over the region: a grid of nodes about two pixels apart.
struct Correction {
    std::int64_t width = 2, height = 2;
    double stepX = 1, stepY = 1;
    std::vector<std::array<double, 3>> values; // row-major
    std::array<double, 3> at(std::int64_t x, std::int64_t y) const;
};

// The correction field: a plane through the anchors, anchors themselves at the clear nodes near
// them, and the nodes inside the hole relaxed smoothly between them. All zero without anchors.
Correction illuminationCorrection(const std::vector<Anchor>& anchors, std::int64_t regionWidth,
                                  std::int64_t regionHeight, const std::vector<float>& distances,
                                  double clearDistance);

// The ground continued across the hole from its two sides: each hole pixel (distance below
// `clearDistance`) takes the colours found just beyond the hole on both sides of it along one of a
// few slopes (level first), mixed by how near each side is. The slope is the one whose two sides
// agree best, a steeper one only when it pays for its steepness, and sides that agree on what the
// border seldom shows count for more than sides that agree on its common ground: a painted line,
// the edge of two grounds or a kerb then runs on through the hole as it runs beside it, not cut by
// the runs across it that find the ground on both sides of it, and a hole across several
// grounds shows each where it borders the hole, where any one donor's copy of the ground would
// not line up with all of them. `sides` tells which pixels beyond the hole may be read: ground
// or a painted line, not another player nor what must stay filmed. A pixel with no two sides to
// read from along the level is left out (`filled` 0).
struct GroundAcross {
    std::vector<std::array<float, 3>> colors; // byte units, region-local, row-major
    std::vector<std::uint8_t> filled;
};
GroundAcross groundAcross(const Raster& raster, std::int64_t originX, std::int64_t originY,
                          std::int64_t regionWidth, std::int64_t regionHeight,
                          const std::vector<float>& distances, double clearDistance,
                          const std::vector<std::uint8_t>& sides);

// Rectangles with the geometric rules the engine's limits are stated in: a point lies inside
// when on or beyond the minimum edges and before the maximum ones; rectangles that only touch do
// not overlap; an integral rectangle is the smallest whole-pixel one around.
bool contains(const QRectF& r, double x, double y);
bool overlaps(const QRectF& a, const QRectF& b);
std::optional<QRectF> intersection(const QRectF& a, const QRectF& b);
QRectF grown(const QRectF& r, double d);
QRectF integral(const QRectF& r);

} // namespace zb::PlayerGroundRepair
