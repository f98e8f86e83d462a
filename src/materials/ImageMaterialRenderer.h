#pragma once

// Drawing of still-image materials placed through the title machinery.

#include "model/Graphic.h"

class QPainter;

namespace zb::ImageMaterialRenderer {

// Draws an image material `time` seconds into it at `alpha`. Draws nothing until image
// materials are built.
void draw(QPainter& c, const Graphic& graphic, double time, double alpha);

} // namespace zb::ImageMaterialRenderer
