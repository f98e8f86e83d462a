#pragma once

// Telling the pitch from what stands on it by colour, and the raw pixel access that keying,
// cut-outs, ground repair and pitch analysis share.
//
// Colours are [r, g, b] in 0…1 (byte / 255, premultiplied as stored). Keying compares
// chromaticities (r, g, b) / max(r + g + b, 0.06): brightness does not count, so mowing stripes
// and shadows stay ground, while the floor keeps near-black pixels from taking arbitrary
// chromaticities. Tolerances and softnesses are distances between chromaticities.
//
// Positions come in three spaces: normalised video points (0…1, top left), the 1280 × 720
// canvas, where the frame sits at Renderer::fit of the image, and image pixels. Every position
// turned into a pixel coordinate is truncated toward zero.
//
// Everything here is stateless and may run on any thread at the same time, except the
// keyed-foreground cache, which has one lock held over each whole cachedForeground() call.
// Failures throw RenderError with a message already in the display language.

#include "model/Primitives.h"

#include <QImage>
#include <QPointF>
#include <QRectF>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zb::GroundKey {

using Color = std::array<double, 3>;

// The pixels of an image: premultiplied, top row first. It wraps the image's own rows when the
// image already is Format_ARGB32_Premultiplied (every frame of the editor is) and converts
// otherwise; like QImage it is a value, copies are independent.
class Pixels {
  public:
    explicit Pixels(const QImage& image);

    std::int64_t width = 0;
    std::int64_t height = 0;

    // One row of premultiplied 0xAARRGGBB values, 0 ≤ y < height.
    const QRgb* row(std::int64_t y) const {
        return reinterpret_cast<const QRgb*>(image_.constScanLine(int(y)));
    }
    // The premultiplied pixel at (x, y), which must lie inside.
    QRgb at(std::int64_t x, std::int64_t y) const { return row(y)[x]; }
    // The colour at (x, y), bytes / 255 premultiplied as stored, with x clamped into
    // 0…width − 1 and y into 0…height − 1.
    Color rgb(std::int64_t x, std::int64_t y) const;
    // The buffer in byte order red, green, blue, alpha, rows without padding (a copy).
    std::vector<std::uint8_t> bytes() const;
    // The pixels as a Format_ARGB32_Premultiplied image (shared, not copied).
    const QImage& image() const { return image_; }

  private:
    QImage image_;
};

// An image over a copy of `bytes`: red, green, blue, alpha premultiplied, 4 · width bytes a row,
// rows top to bottom; Format_ARGB32_Premultiplied like every frame.
QImage image(std::span<const std::uint8_t> bytes, std::int64_t width, std::int64_t height);

// A colour of the document (a list of numbers) as a key colour; missing components count 0.
Color color(const RGB& rgb);
// And back.
RGB rgbList(const Color& color);

// (r, g, b) / max(r + g + b, 0.06).
Color chromaticity(const Color& color);

// How far `pixel` lies from `ground`: 0 within `tolerance` (ground), rising to 1 at 0.045 beyond.
double alpha(const Color& pixel, const Color& ground, double tolerance);

// The image with every pixel multiplied by how far it lies from the nearest key colour: within
// `tolerance` transparent, from `tolerance` + `softness` on unchanged, a smooth fade between.
// A softness below 0.005 acts as 0.005. No key colour returns the image unchanged. The rows of a
// large image are keyed by this thread and a free thread of Qt's global pool together.
QImage foreground(const QImage& image, std::span<const Color> colors, double tolerance, double softness);

// The ground colour under a click of the viewer (normalised video point): the per-channel
// median of the 5 × 5 pixels around it; none when the click is outside the frame.
std::optional<Color> sample(const QImage& image, Point click);

// An estimate of the ground colour around a player standing at pixel (x, y): the per-channel
// median of the green-dominant pixels of a grid around the player's body, or the pixel at
// (x + 25, y + 15) when none is green.
Color automaticColor(const Pixels& pixels, std::int64_t x, std::int64_t y);

// The connected region of non-ground pixels around `seed` (pixel position) inside `region`
// (pixels), grown across gaps of one pixel: pixel indexes y · width + x, the start first, in
// visiting order. Fails when no non-ground pixel lies within 8 pixels of the seed, or when the
// region has 4 pixels or fewer.
std::vector<std::int64_t> connected(const Pixels& pixels, const QRectF& region, QPointF seed,
                                    const Color& color, double tolerance);

struct Detection {
    QRectF box;  // the player's box on the canvas
    Color color; // the ground colour used
};

// The box of the player under a click (normalised video point); with no colour given, the
// ground colour is estimated around the click. Fails outside the video and when what was found
// is not shaped like a standing player.
Detection detect(const QImage& image, Point click, std::optional<Color> color, double tolerance);

// The player grown from `seed` (normalised video point) cut out of the canvas rectangle `rect`,
// soft-edged on transparency; covers the part of the rectangle inside the frame, widened to
// whole pixels. Fails when the rectangle does not meet the frame.
QImage cutout(const QImage& image, const QRectF& rect, Point seed, const Color& color, double tolerance);

// foreground() through the process-wide keyed-foreground cache: at most 9 frames, emptied whole
// when a new one would not fit. `id` names the frame (the medium and its source frame); the
// size, colours, tolerance and softness complete the key.
QImage cachedForeground(const QImage& frame, const std::string& id, std::span<const Color> colors,
                        double tolerance, double softness);
// The number of frames in the cache (for tests and diagnostics).
std::size_t cacheCount();

} // namespace zb::GroundKey
