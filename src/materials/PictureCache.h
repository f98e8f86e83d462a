#pragma once

// The decoded pictures of image materials, shared by every thread that draws frames (preview,
// export, thumbnails) for the life of the process. A picture is decoded once per content, not
// per frame and not per copy of the project; a copy scaled near the size it is drawn at is kept
// beside it, so a large picture is not filtered down from full size on every frame. Decoded
// pictures and their copies share one budget of 64 MiB; the least recently drawn go first.

#include "model/Blob.h"

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <optional>
#include <vector>

namespace zb::PictureCache {

// Columns [first, end) of one row of a picture; the rest of the row is fully transparent.
struct RowSpan {
    int first = 0;
    int end = 0;
};

// What to draw for a part of a picture: `image`'s `source` rectangle shows the part asked for.
// A turned copy also tells, per row of `image`, where it is not transparent.
struct Drawable {
    QImage image;
    QRectF source;
    std::vector<RowSpan> rows;
};

// The pixel size of the picture the bytes hold, decoding them on first use (outside the lock,
// so other threads keep drawing). None for bytes that are not a picture, and for a picture
// above 4,096 pixels a side, which is refused from its header without decoding and remembered
// as refused.
std::optional<QSize> pictureSize(const Blob& png);

// The part `crop` (pixels) of the picture, for drawing at `deviceSize` pixels: the part as it is
// when drawn at its size or larger, else a smoothly scaled copy of it at least as large as
// `deviceSize` and at most a little larger. None when the bytes are refused.
//
// `largest`, when given, is the largest size in pixels the whole picture is ever drawn at by
// this caller (a material's largest key on the present canvas). A picture drawn whole and only
// smaller than its own size is then reduced once to that size and kept so, the decoded picture
// freed: a 1600 × 1000 crest drawn at a third of it holds a tenth of the memory. The reduction
// is the copy the largest drawing makes, pixel for pixel; smaller copies are scaled from it, a
// second smooth scaling that differs from one scaling of the whole picture by rounding at sharp
// edges only (above 40 dB PSNR). A later request the reduction cannot serve (a crop, a larger
// size) decodes the picture again and keeps it whole from then on.
std::optional<Drawable> drawable(const Blob& png, QRect crop, QSizeF deviceSize, QSizeF largest = {});

// The part `crop` of the picture scaled to `deviceSize` (rounded) and turned `degrees` clockwise
// about its centre, on a transparent square of its bounds, drawn as it is: a turned picture that
// stays still costs a copy per frame, not a filtered turn. A new turn or size makes a new copy.
// `largest` as for drawable().
std::optional<Drawable> turned(const Blob& png, QRect crop, QSizeF deviceSize, double degrees,
                               QSizeF largest = {});

// The part `crop` of the picture scaled to `largest` (rounded), the largest size the caller ever
// draws it at, inside a one-pixel transparent frame: `source` is the part, within `image`. For
// a picture the painter turns and scales straight onto the frame: one copy serves every size
// and turn up to the largest, and smooth filtering across the frame fades the turned edges as
// antialiasing would, without the painter's slow path for antialiased shapes. `largest` as for
// drawable() reduces the decoded picture.
std::optional<Drawable> framed(const Blob& png, QRect crop, QSizeF largest);

// How many times pictures were decoded, and the budget in use; for tests and benchmarks.
std::int64_t decodeCount();
std::int64_t cost();
// Forgets every picture (tests).
void clear();

} // namespace zb::PictureCache
