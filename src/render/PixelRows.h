#pragma once

// Row operations on premultiplied 32-bit pixels that the composition runs over whole frames,
// where QPainter would take several passes or a layer for the same result.

#include <QRect>
#include <QRgb>

namespace zb::PixelRows {

// Black at `alpha` (0…255) over the premultiplied pixels [from, to), rounded as Qt's raster
// engine rounds: alpha plus each byte times (255 − alpha) / 255.
void darken(QRgb* from, QRgb* to, unsigned alpha);

// A darkening of a frame's pixels: black at `alpha` over every pixel of `pixels` except those of
// `kept` (a spotlight's darkness around its hole, whose edge Qt draws).
struct Darkness {
    QRect pixels;
    QRect kept;
    unsigned alpha = 0;
    bool operator==(const Darkness&) const = default;
};

// The darkness over row `y` of an image whose row starts at `row`.
void darken(QRgb* row, int y, const Darkness& darkness);

// Lays `n` premultiplied pixels of `from` over black on row `y` from column `x0`, as opaque
// pixels, darkened by `darkness` where it falls: one pass over the row.
void layOverBlack(const QRgb* from, QRgb* row, int x0, int n, int y, const Darkness* darkness = nullptr);

// A layer's pixels as they show under the darkness once laid on it: where the darkness falls,
// the colour channels of row `y`, pixels [x0, x1), are scaled by (255 − alpha) / 255 and the
// alpha is kept. `offset` is where the layer's pixel (0, 0) lies on the darkened image. Source
// over a darkened pixel then gives the darkened result of source over the pixel.
void shade(QRgb* row, int y, int x0, int x1, const Darkness& darkness, QPoint offset);

} // namespace zb::PixelRows
