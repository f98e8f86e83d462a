#pragma once

// The last step of a drop shadow: its blurred alpha, a small plane at a reduced resolution,
// enlarged smoothly, tinted and laid under what a layer holds. Done here in one pass over the
// pixels the shadow reaches, on the calling thread; the raster painter would first tint the
// whole plane, then enlarge all four channels, and hands such spans to its thread pool, whose
// start-up costs more than the work on a busy machine.

#include <QPoint>
#include <QPointF>
#include <QRegion>
#include <QRgb>

#include <cstdint>
#include <span>
#include <vector>

class QImage;

namespace zb::ShadowRows {

// Lays `plane` (w × h alpha values; its outermost ring is zero), enlarged by `factor` with its
// top left corner at `corner` + `shift` (device pixels of `image`; the shift is a fraction of a
// pixel), under the pixels of `image` within
// `reach`: each pixel's alpha a is sampled bilinearly from the plane at the pixel's centre, as
// the raster painter samples an enlarged image (a plane not enlarged is laid at the nearest
// whole pixel, as the painter lays it), and `color` (not premultiplied) at a / 255 of
// its alpha, premultiplied, goes under the pixel (destination-over). `image` is premultiplied
// ARGB32.
void layUnder(QImage& image, const std::uint8_t* plane, int w, int h, QPoint corner, QPointF shift,
              int factor, QRgb color, const QRegion& reach);

// The columns from…to (inclusive) of a row of a plane outside which the row holds only zeros;
// none when from > to.
struct RowSpan {
    int from = 0, to = -1;
    bool operator==(const RowSpan&) const = default;
};

// Where each of the h rows of a w × h plane holds something other than zero.
void findRowSpans(const std::uint8_t* plane, int w, int h, std::span<RowSpan> spans);

// One box pass along the rows of a w × h plane (radius r, zero outside), several rows at once:
// a running sum along a row depends on its previous step, so rows side by side keep the vector
// lanes busy where one row alone waits on each addition. With `spans` (one per row, where the
// rows of `in` may hold something) only those columns and the r around them are blurred and the
// rest of `out` is zeroed, which gives the same plane; they are then set to where the rows of
// `out` may hold something. A glow along a thin line costs the band around the line, not its box.
void boxRows(const std::uint8_t* in, std::uint8_t* out, int w, int h, int r, std::span<RowSpan> spans = {});

// The same pass along the columns, all columns at once so that memory is read row by row, with
// `sums` as work space.
void boxColumns(const std::uint8_t* in, std::uint8_t* out, int w, int h, int r,
                std::vector<std::uint32_t>& sums, std::span<RowSpan> spans = {});

} // namespace zb::ShadowRows
