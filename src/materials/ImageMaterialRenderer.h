#pragma once

// Drawing of still-image materials placed through the title machinery.

#include "model/Graphic.h"

#include <QRectF>

class QPainter;

namespace zb::ImageMaterialRenderer {

// Draws an image material `time` seconds into it (its keys applied) at `alpha`, on the
// 1280 × 720 canvas the painter's transform maps: cropped, turned and blended as the material
// says. Nothing outside 0 ..< its title duration (5 s without title settings), for an invalid
// material or bytes that are no picture of at most 4,096 pixels a side. The painter's state is
// as it was afterwards.
void draw(QPainter& c, const Graphic& graphic, double time, double alpha);

// Where draw() can put pixels at `time`, in canvas units: the turned rectangle of the picture
// with a little room for its smooth edges; an empty rectangle when it draws nothing.
QRectF extent(const Graphic& graphic, double time);

} // namespace zb::ImageMaterialRenderer
