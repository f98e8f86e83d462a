#pragma once

// Two looks drawn from the picture or from fixed shapes: the colour spot, which greys the
// frame except the spotted players, and the broadcast ring, a TV-graphics ring made of bands.

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

class QPainter;

namespace zb {

struct Graphic;
struct Segment;

namespace ColorSpotEffect {

// Draws the spotted picture of the clip's `colorSpot` materials at source frame `frame` over the
// canvas, aspect-fitted like the frame itself. On a video clip only spots whose track has a
// position at the frame take part. Nothing without a base image or without spots.
void draw(QPainter& c, const QImage* base, const Segment& segment, std::int64_t frame);

// The picture `base` greyed and darkened except the players of `graphics` (colour-spot
// materials with canvas points), at the base image's own size. None for no graphics or when the
// picture cannot be made. The last result is kept: the same base image object with equal
// graphics returns it without recomputing the cut-outs. Safe to call from several threads.
std::optional<QImage> image(const QImage& base, const std::vector<Graphic>& graphics);

// The grey picture before darkening and cut-outs: saturation, brightness and contrast adjusted
// as the usual colour-controls filter does (saturation about the luma, brightness added,
// contrast about mid-grey). Premultiplied ARGB32 of the same size.
QImage colorControls(const QImage& image, double saturation, double brightness, double contrast);

} // namespace ColorSpotEffect

namespace BroadcastRing {

// A `ring` in the `broadcast` style: a white band, a tinted band inside it and three ticks at
// the front, around the foot point and turned by `rotation`. Leaves the painter's state as it
// found it.
void draw(QPainter& c, const Graphic& graphic, const Segment& segment);

} // namespace BroadcastRing
} // namespace zb
